/*
 * Steers the blocking popup of local client 0 towards a wanted index. Live_PopupFrame has
 * Live_UpdatePopupState work out that index, swaps the shown popup once the last swap is old
 * enough, then opens the shown one again if it is gone. The getting-data popup has a flag besides
 * its place in the menu stack, so the code that closes it clears both.
 */
#include "online/platform/live_getting_data.h"

#include "core/platform/sys_time.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_status.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

namespace {
struct GettingDataGlobals {
  bool open;
  int wanted, shown;
  bool changed;  // the first change waits for nothing
  int32_t lastChange;
};
GettingDataGlobals s_gettingData;

// Indexed by popup number. Entry 0 is null, so an index must pass Named before its text is used.
constexpr const char* LIVE_POPUPS[LIVE_POPUP_COUNT] = {nullptr, "popup_acceptinginvite", LIVE_GETTING_DATA_POPUP,
                                                       "popup_connecting"};
static_assert(LIVE_POPUP_CONNECTING == 3);

bool Named(int index) { return index > 0 && index < LIVE_POPUP_COUNT; }

bool IsOpen(int index) {
  if (index == LIVE_POPUP_GETTING_DATA) return Live_IsGettingDataPopupOpen();
  return Named(index) && LUI_IsMenuInStack(0, LIVE_POPUPS[index]);
}

void Close(int index) {
  if (!Named(index)) return;
  if (IsOpen(index)) UI_LeaveLUIMenu(0, LIVE_POPUPS[index], false);
}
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
  // A popup the player already left has no menu to leave, but its flag is still cleared.
  if (!Live_IsGettingDataPopupOpen()) {
    s_gettingData.open = false;
    return;
  }
  UI_LeaveLUIMenu(0, LIVE_GETTING_DATA_POPUP, false);
  s_gettingData.open = false;
}

int Live_UpdatePopupState() {
  int wanted = Live_DeferredReconnectStep();
  if (!wanted && Live_IsPreparedJoinInProgress()) wanted = LIVE_POPUP_ACCEPTING_INVITE;
  s_gettingData.wanted = wanted;
  return wanted;
}

void Live_ShowPopup(int index, int32_t) {
  if (!Named(index) || IsOpen(index)) return;
  if (index == LIVE_POPUP_GETTING_DATA) {
    Live_OpenGettingDataPopup();
  } else {
    LUI_OpenPopupMenu(0, LIVE_POPUPS[index], true, LUI_GetLuaState());
  }
}

void Live_HidePopup(int, int index) {
  if (index == s_gettingData.wanted || index == s_gettingData.shown) return;
  Close(index);
  if (index == LIVE_POPUP_GETTING_DATA) s_gettingData.open = false;
}

void Live_PopupFrame() {
  const int wanted = Live_UpdatePopupState();
  const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
  // After a swap at 1000 ms, a new wanted index seen at 1200 waits until 1501, since the
  // difference must exceed 500. If the wanted index returns to the shown one before that, nothing
  // is swapped.
  if (s_gettingData.shown != wanted && (!s_gettingData.changed || now - s_gettingData.lastChange > LIVE_POPUP_CHANGE_MS)) {
    s_gettingData.changed = true;
    s_gettingData.lastChange = now;
    Close(s_gettingData.shown);
    if (s_gettingData.shown == LIVE_POPUP_GETTING_DATA) s_gettingData.open = false;
    Live_ShowPopup(wanted, now);
    s_gettingData.shown = wanted;
  }
  // Runs in every frame, so a popup that could not open at the swap, for example because no menu
  // was active, is tried again here.
  Live_ShowPopup(s_gettingData.shown, now);
}

int Live_GetShownPopup() { return s_gettingData.shown; }

void Live_ClearPopupState() {
  s_gettingData.wanted = s_gettingData.shown = 0;
  s_gettingData.changed = false;
  s_gettingData.lastChange = 0;
}
