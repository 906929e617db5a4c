#pragma once
// The old menu system's top-level menu as the frame and the post-initialisation use it.

#include <cstdint>

// Menu commands.
constexpr int UIMENU_NONE = 0;
constexpr int UIMENU_MAIN = 1;
constexpr int UIMENU_PAUSE = 2;  // the in-game pause menu toggle
constexpr int UIMENU_HOST_MIGRATION = 10;
// The Lua UI's main menu, opened by the main-menu command.
constexpr char UI_LUA_MAIN_MENU[] = "mp_main_menu";

// Not built yet: the active top-level menu of a local client.
int UI_GetActiveMenu(int localClient);
// Not built yet: the lobby menu to return to, the main menu when there is none.
int UI_GetReturnMenuCommand();
// Not built yet: switches the top-level menu of a local client.
void UI_SetActiveMenu(int localClient, int menu);
// Not built yet: the loading screen of a map, drawn every screen update while the client
// connects and loads.
void UI_DrawLoadingScreen();
// Whether the clan tag may be shown for the player (the decimal player id): a tag the reserved
// clan-tag table lists (owner, tag) only when the gamer-tag table lists (owner, player) with the
// same owner, compared with case; unlisted tags are allowed. False for an empty tag or player,
// or when either table is missing, empty or narrower than two columns.
constexpr char UI_CLAN_TAG_TABLE[] = "mp/tessalyclantags.csv";
constexpr char UI_GAMER_TAG_TABLE[] = "mp/tessalygamertags_pc.csv";
bool UI_IsClanTagAllowed(const char* tag, const char* player);
// Not built yet: the UI's status line of the connection in progress (empty when it has none).
const char* UI_GetConnectionStatusLine(int localClient);

struct FontHandle;
struct Material;
struct ScreenMapping;

// A menu rectangle: position and size in screen pixels and its two alignment modes.
struct UIRectDef {
  float x, y, w, h;
  uint8_t horzAlign, vertAlign;
};

// Not built yet: paints the menu owner draw of that number in the rectangle.
void UI_PaintOwnerDraw(int localClient, float x, float y, float w, float h, int horzAlign, int vertAlign,
                       int ownerDraw, const FontHandle* font, float textScale, const float* color,
                       const Material* material, int textStyle, const UIRectDef* rect, int textAlign);
// Not built yet: the UI font of that enumeration for the mapping (0 the default UI font).
const FontHandle* UI_GetFontHandle(const ScreenMapping* mapping, int fontEnum);
// The six UI fonts, once at UI start.
void UI_RegisterFonts();
// Not built yet: whether a legacy menu of the local client is visible.
bool UI_AnyMenuVisible(int localClient);
// Whether an open Lua UI menu wants input during gameplay.
bool UI_LUIWantsInputDuringGameplay(int localClient);
// Whether a Lua UI menu of that name is open and visible (the old menus are not built yet).
bool UI_IsMenuOpen(int localClient, const char* menu);
// Whether a menu takes the client's input: with the Lua UI's focus an active Lua menu, with the
// old menus' focus an open one.
bool UI_IsInMenu(int localClient);
// The name of the top menu of the UI context's open stack, null when it is empty.
const char* UI_GetTopMenuName(int localClient);
// Not built yet: the selected entry of the active menu's list, -1 when none.
int UI_GetSelectedListEntry(int localClient);
// The menus of a menu context painted: the main pass, and the late pass once after it.
struct UiContext;
void UI_DrawMenus(UiContext* context);
void UI_DrawMenusLate(UiContext* context);
// Not built yet: what the HUD menu files would draw while the HUD context holds no menu.
void UI_DrawHudMenuStandIn(int localClient);
// Not built yet: whether the local client's menu context has its refresh flag set; the refresh
// clears the flag and refreshes the context.
bool UI_IsMenuContextRefreshPending(int localClient);
void UI_RefreshMenuContext(int localClient);
// Not built yet: the menus' pending completion-resolve action: run, or cleared.
void UI_RunCompletionResolveAction();
// The completion-resolve setting becomes empty and the Lua UI's resolve function is released.
void UI_ClearCompletionResolve();
// Not built yet: the map and mode vote selection back to the current playlist entries.
void UI_ResetMapVoteSelection();
