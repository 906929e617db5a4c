#pragma once
// The old menu system's top-level menu as the frame and the post-initialisation use it.

#include <cstdint>

// Menu commands, also the states UI_GetActiveMenu reports.
constexpr int UIMENU_NONE = 0;
constexpr int UIMENU_MAIN = 1;
constexpr int UIMENU_PAUSE = 2;  // the in-game pause menu toggle
constexpr int UIMENU_LOAD_ERROR = 3;
constexpr int UIMENU_REJECTED_4 = 4;
constexpr int UIMENU_INGAME = 5;  // never carried out; the state of UI_OpenIngameMenu
constexpr int UIMENU_ONLINE = 6;
constexpr int UIMENU_ONLINE_LOBBY = 7;
constexpr int UIMENU_PRIVATE_LOBBY = 8;
constexpr int UIMENU_REJECTED_9 = 9;
constexpr int UIMENU_HOST_MIGRATION = 10;
constexpr int UIMENU_SYSTEM_LINK_LOBBY = 11;
// The Lua UI's main menu, opened by the main-menu command.
constexpr char UI_LUA_MAIN_MENU[] = "mp_main_menu";

// The last menu command given (kept also when it was refused), or 5 after UI_OpenIngameMenu.
int UI_GetActiveMenu(int localClient);
// The lobby menu to return to, the main menu when there is none.
int UI_GetReturnMenuCommand();
// Switches the top-level menu of a local client: 1 when the command was carried out. With the
// Lua front end the command drives the Lua UI; without it old menus open.
int UI_SetActiveMenu(int localClient, int command);
// The map being loaded (63 characters each; an empty map name clears it).
void UI_SetLoadingMap(const char* mapName, const char* gameType);
bool UI_IsLoadingMap();
// The error the error recovery left, as a Lua popup of that name; 1 when one opened (an empty
// text or ";" opens none).
int UI_ShowPendingError(int localClient, const char* popupName);
// While a map loads: the old menu "connect" open, visible and taking the mouse.
void UI_OpenConnectMenu(int localClient);
// Whether the last game-menu close was handled.
bool UI_GetMenuStateHandled();
// The first-start popup settings.
void UI_RegisterActiveMenuDvars();
// "closemenu <name>": closes the old menu named by the arguments (63 characters at most).
void UI_CloseMenu_f();
// The popup that asks for the controller back: shown once (nothing while it is up), closed when
// the controller returns; pending while the primary client's profile still wants its gamepad.
void UI_ShowControllerRemovedPopup(int localClient);
void UI_CloseControllerRemovedPopup(int localClient);
bool UI_IsControllerRemovedPending(int localClient);
// Leaves a Lua menu while the client has the Lua UI's focus.
void UI_LeaveLUIMenu(int localClient, const char* name, bool immediate);
// The Lua UI takes the keys and warns before an invitation is accepted.
void UI_ShowAcceptInviteWarning(int localClient);
// The lobby party stops and the missing map is a drop error.
void UI_ErrorMissingMap();
// The state back to none, the loading map and the flags cleared: a UI start begins there.
void UI_ResetActiveMenuState();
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
// The connection screen. The status line by connection state (or the shader preload's share),
// null in the states that have none; the loading status is that line while a zone loads or a
// remote server is joined before its map is known, else null.
struct ClConnectionInfo;
const char* UI_GetConnectionStatusText(const ClConnectionInfo* connection);
const char* UI_GetLoadingStatusText(int localClient);
// While connecting (states 3 and 4), the server's message in centred lines under the middle.
void UI_DrawConnectionMessage(int localClient);
constexpr int UI_CONNECTION_LINE_BREAK_FROM = 42;
constexpr int UI_CONNECTION_LINE_MAX = 59;

struct FontHandle;
struct Material;
struct ScreenMapping;

// A menu rectangle: position and size in screen pixels and its two alignment modes.
struct UIRectDef {
  float x, y, w, h;
  uint8_t horzAlign, vertAlign;
};

// Not built yet: the UI font of that enumeration for the mapping (0 the default UI font).
const FontHandle* UI_GetFontHandle(const ScreenMapping* mapping, int fontEnum);
// The six UI fonts, once at UI start.
void UI_RegisterFonts();
// Whether any old menu on the open stack is visible.
bool UI_AnyMenuVisible(int localClient);
// Whether an open Lua UI menu wants input during gameplay.
bool UI_LUIWantsInputDuringGameplay(int localClient);
// Whether a Lua UI menu of that name is open and visible, or an old menu of that name is on the
// open stack and passes the visibility test.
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
// The menus' pending completion-resolve action: the named item's action runs unless it is
// disabled; the setting is cleared either way.
void UI_RunCompletionResolveAction(int localClient);
// The completion-resolve setting becomes empty and the Lua UI's resolve function is released.
void UI_ClearCompletionResolve();
// The playlist setting and the profile's choice kept within the playlists: one out of range
// takes the default playlist of the find-game tree.
void UI_ValidatePlaylistSelection();
