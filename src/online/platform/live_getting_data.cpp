#include "online/platform/live_getting_data.h"

#include "online/platform/live_main.h"
#include "online/platform/live_status.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

namespace {
struct GettingDataGlobals {
  bool open;
};
GettingDataGlobals s_gettingData;
}  // namespace

bool Live_CanShowGettingDataPopup(int controller) {
  return (Live_GetOnlineStatusFlags(controller) & LIVE_ONLINE_PREREQUISITE_MASK) != 0;
}

bool Live_OpenGettingDataPopup() {
  if (Live_IsGettingDataPopupOpen() || UI_IsMenuOpen(0, "menu_splitscreensignin") || !UI_IsInMenu(0)) return false;
  LUI_OpenModalPopupMenu(0, LIVE_GETTING_DATA_POPUP, LUI_GetLuaState());
  s_gettingData.open = true;
  return true;
}

// The player may have left it: the menu stack decides.
bool Live_IsGettingDataPopupOpen() { return s_gettingData.open && LUI_IsMenuInStack(0, LIVE_GETTING_DATA_POPUP); }

void Live_CloseGettingDataPopup() {
  if (Live_IsOnlineGame() && (Live_GetOnlineStatusFlags(0) & LIVE_ONLINE_PREREQUISITE_MASK) != 0) return;
  if (!Live_IsGettingDataPopupOpen()) {
    s_gettingData.open = false;
    return;
  }
  UI_LeaveLUIMenu(0, LIVE_GETTING_DATA_POPUP, false);
  s_gettingData.open = false;
}
