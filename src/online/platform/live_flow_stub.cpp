#include "online/platform/live_flow.h"

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/lui/lui_notify.h"

namespace {
int s_pendingJoinState;
}  // namespace

// Not built yet: no error popups, dialogs or presence; the pending join only as far as below.
void Live_ShowOnlineError(int, int, bool, int) {}
void Live_OpenOnlineServicesDialog(int) {}
void Live_ResetPendingJoin() { s_pendingJoinState = 0; }
void Live_BeginPendingJoin() {}
void Live_SetPendingJoinState(int state) { s_pendingJoinState = state; }
int Live_GetPendingJoinState() { return s_pendingJoinState; }
// Not built yet: of the join only its agreement step: a player who has not accepted the licence
// agreement is asked to (the UI's invitation event) unless its menu is already in the stack. The
// join itself waits for the platform's lobby host data, so the state stays "processing".
void Live_ProcessPendingJoin() {
  const int controller = CL_GetFirstActiveControllerIndex();
  s_pendingJoinState = 2;
  if (GamerProfile_HasAcceptedEULA(controller)) return;
  if (!LUI_IsMenuInStack(CL_GetLocalClientForController(controller), "EULA")) LUI_SendShowInviteEula(controller);
}
void Live_ApplyPlaylistUpdate() {}
void Live_OnlineDataFrame(int) {}
void Live_FindGameFrame(int) {}
void Live_PopupFrame() {}
void Live_ShowPartyEnded(const char*) {}
bool Live_IsLobbyHostingPreMatch() { return false; }
void Live_FlushPendingTasks() {}
void Presence_SetInParty(int) {}
void Presence_SetInLobby(int) {}
void Presence_SetActivity(int, int, uint32_t) {}
void Presence_SetContext(int, uint32_t) {}
void Live_LogServerTime(int) {}
