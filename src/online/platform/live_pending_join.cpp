#include "online/platform/live_pending_join.h"

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_status.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/lui/lui_notify.h"

namespace {

struct LivePendingJoinGlobals {
  uint32_t state;
  uint64_t target;
  uint8_t kindFlag;
  uint8_t uiPrepared;
  uint8_t onlineGameAtJoin;
  uint32_t hostConnectState;
  int32_t hostConnectStart;
  LivePendingJoinHooks hooks;
};
LivePendingJoinGlobals s_join;

bool Ask(bool (*hook)()) { return hook && hook(); }

bool ClientHosting() {
  const Dvar* d = Dvar_FindByHash(COM_DVAR_SERVER_RUNNING);
  return d && Dvar_GetBool(d);
}

// Step 2: a machine hosting a public online match for others hands its players over first.
bool HostsForOthers(int controller) {
  if (CL_IsLocalServerRunning()) return false;
  if (ClientHosting() && Live_IsPublicOnlineMatch()) {
    if (!Ask(s_join.hooks.isServerMigrating)) CmdBuf_AddText(CL_GetLocalClientForController(controller), "hostmigration_start\n");
    return true;
  }
  if (Ask(s_join.hooks.isLocalClientConnected) && s_join.hooks.disconnectLocalClient) s_join.hooks.disconnectLocalClient();
  return false;
}

// Step 3: the licence agreement first.
bool NeedsAgreement(int controller) {
  if (GamerProfile_HasAcceptedEULA(controller)) return false;
  if (!LUI_IsMenuInStack(CL_GetLocalClientForController(controller), "EULA")) LUI_SendShowInviteEula(controller);
  return true;
}

bool DataMissing(int controller) {
  return Live_GetOnlineStatusFlags(controller) & (LIVE_STATUS_NO_FFOTD | LIVE_STATUS_NO_PUBLISHER_VARIABLES);
}

}  // namespace

void Live_SetPendingJoinHooks(const LivePendingJoinHooks& hooks) { s_join.hooks = hooks; }

void Live_RequestJoin(uint64_t targetId, int controller, int kind) {
  s_join.target = targetId;
  s_join.kindFlag = kind == 1;
  s_join.state = LIVE_JOIN_NONE;
  if (!CL_IsNotInGame() || !Ask(s_join.hooks.partyHasOtherMembers)) {
    Live_BeginPendingJoin();
    return;
  }
  if (s_join.hooks.openPopup) s_join.hooks.openPopup(controller, "acceptinvite_warning");
}

void Live_BeginPendingJoin() {
  Live_ClearJoinUi();
  if (QZSteam_IsLoggedOn()) {
    QZSteam_RejoinRequestedLobby();
  } else {
    s_join.state = LIVE_JOIN_PROCESSING;
  }
}

// Steps 1 to 5; the platform lobby whose host data the later steps read is not built, so the
// join waits there.
void Live_ProcessPendingJoin() {
  const int controller = CL_GetFirstActiveControllerIndex();
  s_join.state = LIVE_JOIN_PROCESSING;
  if (Com_ErrorIsPending()) return;
  if (HostsForOthers(controller)) return;
  if (NeedsAgreement(controller)) return;
  if (Live_IsOffline(controller) || Live_GetReconnectState() == 2 || DataMissing(controller)) {
    Live_RequestReconnect(controller);
    return;
  }
}

bool Live_IsInvitePending() { return s_join.state == 1; }
void Live_SetJoinProcessing() { s_join.state = LIVE_JOIN_PROCESSING; }
void Live_ClearPendingJoin() { s_join.state = LIVE_JOIN_NONE; }
void Live_SetJoinRedirectedToSinglePlayer() { s_join.state = LIVE_JOIN_REDIRECTED_SP; }
bool Live_IsJoinInProgress() { return s_join.state == LIVE_JOIN_PROCESSING; }
bool Live_IsPreparedJoinInProgress() { return Live_IsJoinInProgress() && s_join.uiPrepared; }
uint32_t Live_GetPendingJoinState() { return s_join.state; }
uint64_t Live_GetJoinTarget() { return s_join.target; }
uint32_t Live_GetHostConnectState() { return s_join.hostConnectState; }
void Live_SetHostConnectState(uint32_t state) { s_join.hostConnectState = state; }
uint8_t Live_WasOnlineGameAtJoin() { return s_join.onlineGameAtJoin; }

void Live_ClearJoinUi() {
  s_join.uiPrepared = 0;
  s_join.onlineGameAtJoin = 0;
}

void Live_ResetPendingJoin() {
  s_join.hostConnectState = 0;
  s_join.hostConnectStart = 0;
  Live_ClearJoinUi();
  s_join.state = LIVE_JOIN_NONE;
}
