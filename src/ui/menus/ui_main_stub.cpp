#include "ui/menus/ui_main.h"

#include "cgame/cg_commands.h"
#include "cgame/cg_main.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "client/cl_controller.h"
#include "client/cl_gamemsg.h"
#include "client/cl_keys.h"
#include "client/cl_scrn.h"
#include "database/db_progress.h"
#include "render/resources/r_font.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_notify.h"
#include "ui/menus/ui_context.h"

// Not built yet: nothing is drawn, but the fraction the screen shows advances as it would.
void UI_DrawLoadingScreen() {
  DB_UpdateLoadProgress();
  // The connection menu's paint: the client game's waiting screen while a local server loads.
  CG_DrawServerLoadScreen(0);
}
// Not built yet (the HUD menu files are not in the content): while the HUD context holds no
// menu, of the HUD menu only its notices window (the client's game-message window 0), where the
// menu places it: the left edge, a third down, lines 18 units high, stacking down.
void UI_DrawHudMenuStandIn(int localClient) {
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (CG_GetHudContext(localClient)->menuCount > 0) return;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  CL_DrawGameMessageWindow(localClient, 0, 8.0f, 160.0f, SCREEN_ALIGN_TITLE_LEFT, SCREEN_ALIGN_TITLE_LEFT,
                           UI_GetFontHandle(mapping, 0), 0.375f, kWhite, 0x7FFFFFFF, 0, 0);
}
// Not built yet: no menu context asks for a refresh.
bool UI_IsMenuContextRefreshPending(int) { return false; }
// Not built yet: no menu context to refresh.
void UI_RefreshMenuContext(int) {}
// Not built yet: nothing is closed.
void UI_CloseIngameMenus(int) {}
// Not built yet: no list entry is selected.
int UI_GetSelectedListEntry(int) { return -1; }
