// The old-menu UI's start, clock and frame: the settings and shared materials registered, the
// code menus loaded, the frame rate over the last four frames, and once per screen update the
// menus, the build version and the mouse cursor drawn.

#include "ui/menus/ui_start.h"

#include <cstdlib>
#include <cstring>

#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "database/db_stringtable.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_info.h"
#include "ui/menus/ui_item_keys.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_services.h"
#include "ui/menus/ui_text.h"
#include "ui/menus/ui_uiscript.h"

namespace {

// What the UI start keeps beside its record: handles and settings registered at start.
struct UiStart {
  // These handles stay null from the clearing in UI_Init until UI_RegisterDvars and UI_LoadAssets
  // fill them, which is why several readers below test them first.
  const Material* white;
  const Material* cursor;
  const Material* decode;
  const Material* decodeGlow;
  const Dvar* versionPosition;
  const Dvar* versionScale;
  const Dvar* hudFlag;
  const Dvar* hideCursor;
};
UiStart s_ui;
// The UI context is a member of this record, so clearing the record clears the context with it.
UiInfo s_uiInfo;

constexpr int UI_RANDOM_MAX = 32767;
// Console commands keep their records for the program's life; UI starts do not clear them.
struct UiCommands {
  CmdFunction closeMenu, selectEntry;
};
UiCommands s_uiCommands;

const char* const kSharedMaterials[] = {
    "white", "ui_scrollbar", "ui_scrollbar", "ui_scrollbar_arrow_dwn_a", "ui_scrollbar_arrow_up_a",
    "ui_scrollbar_arrow_left", "ui_scrollbar_arrow_right", "ui_slider2", "ui_sliderbutt_1", "decode_characters",
    "decode_characters_glow", "gradient_slow_fadein", "ui_blur", "ui_cursor", "scrollbar_arrow_up",
    "scrollbar_arrow_up_over", "scrollbar_arrow_down", "scrollbar_arrow_down_over",
};

}  // namespace

UiInfo* UI_GetInfo() { return &s_uiInfo; }
UiContext* UI_GetUIContext() { return &s_uiInfo.uiDC; }

void UI_SelectStringTableEntry(const StringTable* table, int column, const char* dvarName, uint32_t timeMs) {
  // The C runtime's generator seeded with the clock, as the menus' content expects: one draw.
  const uint32_t seed = timeMs * 214013u + 2531011u;
  const int r = static_cast<int>((seed >> 16) & UI_RANDOM_MAX);
  // Scales r to the row count: r = 38 with 1000 rows gives 38000 / 32767 = row 1. The product is
  // taken in 64 bits because 32767 times more than 65538 rows would not fit an int.
  const int row = static_cast<int>(static_cast<int64_t>(StringTable_GetRowCount(table)) * r / UI_RANDOM_MAX);
  Dvar_SetFromStringByName(dvarName, StringTable_GetColumnValueForRow(table, row, column), DVAR_SOURCE_EXTERNAL);
}

void UI_SelectStringTableEntryInDvar() {
  // The count includes the command's own name, so 4 means three arguments. Fewer do nothing.
  if (Cmd_Argc() < 4) return;
  const StringTable* table = nullptr;
  StringTable_GetAsset(Cmd_GetArg(1), &table);
  // A column that is not a number reads as 0, the first column.
  UI_SelectStringTableEntry(table, atoi(Cmd_GetArg(2)), Cmd_GetArg(3), Sys_GetTimeMs());
}

// Runs again with each UI start through UI_RegisterDvars and hands over the same two records each
// time.
void UI_RegisterCommands() {
  Cmd_AddCommand("closemenu", UI_CloseMenu_f, &s_uiCommands.closeMenu);
  Cmd_AddCommand("selectStringTableEntryInDvar", UI_SelectStringTableEntryInDvar, &s_uiCommands.selectEntry);
}

void UI_RegisterDvars() {
  UI_RegisterCommands();
  UI_RegisterPaintDvars();
  UI_RegisterActiveMenuDvars();
  UI_RegisterItemKeyDvars();
  UI_RegisterTextScrollDvars();
  FindGame_RegisterDvars();
  UI_RegisterUIScriptDvars();
  // The two values are the x and y that UI_DrawBuildVersion draws at; the limits apply to both.
  s_ui.versionPosition = Dvar_RegisterVec2(0xc1aeb63b, nullptr, -50.0f, 45.0f, -10000.0f, 10000.0f, 0);
  s_ui.versionScale = Dvar_RegisterFloat(0x98eb9f0b, nullptr, 0.23f, 0.0f, 1.0f, 0);
  s_ui.hudFlag = Dvar_RegisterBool(0x7026285c, nullptr, true, 1);
  // Looked up by its hash, not registered here like the three settings above.
  s_ui.hideCursor = Dvar_FindByHash(CL_DVAR_MENU_KEEPS_INPUT);
}

void UI_LoadAssets() {
  // Four of the handles are kept for drawing; the rest are registered without keeping the result.
  // The names compared below must stay in the list, or their handles remain null and, for
  // "ui_cursor", no cursor is drawn.
  for (const char* name : kSharedMaterials) {
    const Material* material = R_RegisterMaterial(name, 3);
    if (strcmp(name, "white") == 0) s_ui.white = material;
    if (strcmp(name, "ui_cursor") == 0) s_ui.cursor = material;
    if (strcmp(name, "decode_characters") == 0) s_ui.decode = material;
    if (strcmp(name, "decode_characters_glow") == 0) s_ui.decodeGlow = material;
  }
  UI_RegisterFonts();
}

// The order matters: what the last start left is released first, then the records are cleared,
// then settings, screen size, menus and materials are set up in the empty records. Closing the
// menus comes last, so the UI starts with none open.
void UI_Init(int localClient) {
  UiContext* context = UI_GetUIContext();
  memset(&s_ui, 0, sizeof(s_ui));
  // The menus of the last start are gone: nothing of theirs may keep the keys or the mouse.
  UI_SetEditingItem(nullptr);
  UI_SetBindingItem(nullptr);
  UI_ReleaseListBoxCapture();
  // The local variables hold strings of their own: released before the record is cleared.
  UiContext_Reset(context);
  memset(static_cast<void*>(&s_uiInfo), 0, sizeof(s_uiInfo));
  // Set after the clearing above, which would wipe it. The clearing also zeroes the clock and the
  // frame count that UI_UpdateTime builds on.
  context->localClientNum = localClient;
  UI_RegisterDvars();
  UI_ResetActiveMenuState();
  // A height of 0 gives an aspect of 0 instead of a division by zero.
  UI_SetScreenSize(context, g_clRuntime.screenWidth, g_clRuntime.screenHeight,
                   g_clRuntime.screenHeight ? static_cast<float>(g_clRuntime.screenWidth) /
                                                  static_cast<float>(g_clRuntime.screenHeight)
                                            : 0.0f);
  UI_AddMenu(context, UI_LoadMenuFile("ui_mp/code.txt"), 1);
  UI_LoadAssets();
  Menus_CloseAll(context);
}

void UI_SetScreenSize(UiContext* context, int width, int height, float aspect) {
  context->screenWidth = width;
  context->screenHeight = height;
  context->screenAspect = aspect;
  // Compares width / height with 640 / 480 by cross-multiplying, in 64 bits so that large sizes
  // cannot overflow. For 1920x1080, 921600 is above 691200 and the bias is (1920 - 1440) * 0.5 =
  // 240; for 1024x768 both sides are 491520 and it is 0.
  context->bias = static_cast<int64_t>(width) * 480 > static_cast<int64_t>(height) * 640
                      ? (static_cast<float>(width) - static_cast<float>(height) * 1.3333334f) * 0.5f
                      : 0.0f;
}

void UI_UpdateTime(int, int realTime) {
  UiContext* context = UI_GetUIContext();
  // Must be taken before realTime is replaced. On the first call after a start realTime is 0, so
  // the difference is the whole clock value.
  context->frameTime = realTime - context->realTime;
  context->realTime = realTime;
  s_uiInfo.frameTimes[s_uiInfo.frameCount % UI_FRAME_RING] = context->frameTime;
  s_uiInfo.frameCount++;
  // Waits until the ring has wrapped, so that the oversized first frame time is already
  // overwritten.
  if (s_uiInfo.frameCount > UI_FRAME_RING) {
    int sum = 0;
    for (int t : s_uiInfo.frameTimes) sum += t;
    // Four frames times 1000 milliseconds, divided by their total: four frames of 16 ms sum to 64
    // and give 62.5. A total of 0 is taken as 1.
    context->fps = 4000.0f / static_cast<float>(sum ? sum : 1);
  }
}

void UI_DrawBuildVersion(int localClient) {
  static const float kColor[4] = {0.75f, 0.75f, 0.75f, 1.0f};
  // Null until the settings are registered; nothing is drawn before that.
  if (!s_ui.versionPosition) return;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  const DvarValue& at = s_ui.versionPosition->current;
  UI_DrawText(mapping, UI_GetBuildVersionString(), 64, UI_GetFontHandle(mapping, 0), at.vector[0], at.vector[1], 3, 0,
              Dvar_GetFloat(s_ui.versionScale), kColor, 0);
}

void UI_Refresh(int localClient) {
  UiContext* context = UI_GetUIContext();
  // The popup for a removed controller is raised for local client 0 alone, before the menus are
  // drawn.
  if (localClient == 0 && UI_IsControllerRemovedPending(localClient)) UI_ShowControllerRemovedPopup(localClient);
  if (context->menuCount > 0) {
    UI_DrawMenus(context);
    if (CL_GetConnectionState(localClient) == CA_DISCONNECTED) UI_DrawBuildVersion(localClient);
    // The cursor comes after the menus and the version text, so it lies on top of them.
    if (context->cursorActive && !Dvar_GetBool(s_ui.hideCursor) && CL_HasKeyFocus(localClient, CL_FOCUS_MENUS) &&
        s_ui.cursor) {
      const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
      // The size is 32 times the ratio of the two scales: a scale of 2 against a full scale of 3
      // gives about 21.3. A full scale of 0 is replaced by 1 to keep the division defined.
      const float w = 32.0f * m->scaleX / (m->fullScaleX ? m->fullScaleX : 1.0f);
      const float h = 32.0f * m->scaleY / (m->fullScaleY ? m->fullScaleY : 1.0f);
      // Half the size is taken off, so the image is centred on the cursor point.
      UI_DrawMaterial(m, context->cursorX - w * 0.5f, context->cursorY - h * 0.5f, w, h, 4, 4, s_ui.cursor, nullptr);
    }
  }
  // With no menu open the menus give up the keys. The mask clears their bit alone and leaves other
  // holders of the focus as they were. This stands outside the test above, so it also works when
  // no menus are loaded.
  if (context->openMenuCount == 0 && CL_HasKeyFocus(localClient, CL_FOCUS_MENUS)) {
    CL_MaskKeyFocus(localClient, ~CL_FOCUS_MENUS);
  }
}

void UI_DrawLoadingMenus() { UI_DrawMenusLate(UI_GetUIContext()); }

// Closes the menus while their local variables still exist, and releases the variables afterwards.
void UI_Shutdown() {
  UiContext* context = UI_GetUIContext();
  Menus_CloseAll(context);
  s_ui.white = nullptr;
  UI_ReleaseLocalVars(&context->localVars);
  UI_ClearRememberedMaterials();
}

void UI_ResetAfterError() {
  UI_ClearCompletionResolve();
  Menus_RemoveClosing(UI_GetUIContext());
}

// One context serves the whole UI, so the getters below ignore the client number they are given.
UiContext* UI_GetContext() { return UI_GetUIContext(); }
int UI_GetRealTime(int) { return UI_GetUIContext()->realTime; }
float UI_GetBlur(int) { return UI_GetUIContext()->blur; }
LocalVarTable* UI_GetLocalVarTable(int) { return &UI_GetUIContext()->localVars; }
// Answers true, the setting's own default, while it is not yet registered.
bool UI_GetHudFlag() { return s_ui.hudFlag ? Dvar_GetBool(s_ui.hudFlag) : true; }

// Both come back null until UI_LoadAssets has run.
void UI_GetTextEffectMaterials(const Material** glowA, const Material** glowB) {
  *glowA = s_ui.decode;
  *glowB = s_ui.decodeGlow;
}
