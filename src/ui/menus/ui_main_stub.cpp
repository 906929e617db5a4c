#include "ui/menus/ui_main.h"

#include "cgame/cg_commands.h"
#include "database/db_progress.h"
#include "render/resources/r_font.h"

// Not built yet: no menu is ever shown.
int UI_GetActiveMenu(int) { return UIMENU_NONE; }
int UI_GetReturnMenuCommand() { return UIMENU_MAIN; }
void UI_SetActiveMenu(int, int) {}
// Not built yet: nothing is drawn, but the fraction the screen shows advances as it would.
void UI_DrawLoadingScreen() {
  DB_UpdateLoadProgress();
  // The connection menu's paint: the client game's waiting screen while a local server loads.
  CG_DrawServerLoadScreen(0);
}
bool UI_IsClanTagAllowed(const char*, const char*) { return true; }
const char* UI_GetConnectionStatusLine(int) { return ""; }
// Not built yet: the menus load no fonts of their own; every enumeration is one plain font.
const FontHandle* UI_GetFontHandle(const ScreenMapping*, int) {
  return R_RegisterFont("fonts/fira_mono_regular.ttf", 24);
}
bool UI_AnyMenuVisible(int) { return false; }
void UI_DrawMenus(int) {}
// Not built yet: no owner draw paints anything.
void UI_PaintOwnerDraw(int, float, float, float, float, int, int, int, const FontHandle*, float, const float*,
                       const Material*, int, const UIRectDef*, int) {}
void UI_RunCompletionResolveAction() {}
void UI_ClearCompletionResolve() {}
void UI_ResetMapVoteSelection() {}
bool Menus_OpenByName(int, const char*) { return false; }
bool Menus_OpenByNameOnTop(int, const char*) { return false; }
const char* UI_GetTopMenuName(int) { return nullptr; }
