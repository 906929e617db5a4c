/*
 * Carries one join at a time from request to hand-over, with all its progress kept in s_join.
 * Live_ProcessPendingJoin is a polled chain of gates: each call starts again at the top and
 * returns at the first condition not yet met, so every step has to tolerate being repeated. Once
 * the gates pass, Live_ConnectToPotentialHost contacts the host, and Live_OnHostModeAnswer later
 * writes the reply into hostConnectState, where a following call finds it. HandOverToParty or
 * Live_AbortJoin then ends the join.
 */
#include "online/platform/live_pending_join.h"

#include <cstring>

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "net/net_loopback.h"
#include "net/net_peer.h"
#include "net/net_reliable.h"
#include "online/platform/live_online_data.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_session.h"
#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_status.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/lui/lui_notify.h"

namespace {

// The hooks share this struct with the join's progress, so a reset has to clear fields one by one;
// zeroing the whole struct would uninstall them.
struct LivePendingJoinGlobals {
  uint32_t state;
  uint64_t target;
  uint8_t kindFlag;
  uint8_t uiPrepared;
  uint8_t onlineGameAtJoin;
  // Holds either a LIVE_HOST_CONNECT_ value or the host's raw answer; IsModeAnswer tells them
  // apart.
  uint32_t hostConnectState;
  int32_t hostConnectStart;
  NetAdr hostAddress;
  LivePendingJoinHooks hooks;
};
LivePendingJoinGlobals s_join;

// An unset hook counts as "no".
bool Ask(bool (*hook)()) { return hook && hook(); }

bool ClientHosting() {
  const Dvar* d = Dvar_FindByHash(COM_DVAR_SERVER_RUNNING);
  return d && Dvar_GetBool(d);
}

// Step 2: a machine hosting a public online match for others hands its players over first.
bool HostsForOthers(int controller) {
  // A local server ends this step at once: nothing is handed over and the client is not
  // disconnected.
  if (CL_IsLocalServerRunning()) return false;
  if (ClientHosting() && Live_IsPublicOnlineMatch()) {
    // This runs again on each pass while the match is still hosted, so the command is added only
    // when no migration is reported under way. Returning true holds the join back until then.
    if (!Ask(s_join.hooks.isServerMigrating)) CmdBuf_AddText(CL_GetLocalClientForController(controller), "hostmigration_start\n");
    return true;
  }
  // With nobody to hand over, leaving the current game does not cost a pass: the join goes on in
  // the same call.
  if (Ask(s_join.hooks.isLocalClientConnected) && s_join.hooks.disconnectLocalClient) s_join.hooks.disconnectLocalClient();
  return false;
}

// Step 3: the licence agreement first.
bool NeedsAgreement(int controller) {
  if (GamerProfile_HasAcceptedEULA(controller)) return false;
  // The stack check keeps the repeated passes from sending the agreement again while it is already
  // open.
  if (!LUI_IsMenuInStack(CL_GetLocalClientForController(controller), "EULA")) LUI_SendShowInviteEula(controller);
  return true;
}

void Run(void (*hook)()) {
  if (hook) hook();
}

uint32_t Now() { return s_join.hooks.clock ? s_join.hooks.clock() : Sys_GetTimeMs(); }

bool MenuOpen(const char* menu) { return s_join.hooks.isMenuOpen && s_join.hooks.isMenuOpen(menu); }

int ActiveMenu(int localClient) { return s_join.hooks.getActiveMenu ? s_join.hooks.getActiveMenu(localClient) : 0; }

void SetMenu(int localClient, int menu) {
  if (s_join.hooks.setActiveMenu) s_join.hooks.setActiveMenu(localClient, menu);
}

bool PlayerDataReadPending() { return Ask(s_join.hooks.isPlayerDataReadPending); }

// The client's setting a join in flight holds; a join that ends, either way, lowers it.
constexpr uint32_t CL_DVAR_JOIN_IN_FLIGHT = 0xBE8267BD;
void LowerJoinInFlight() {
  // Nothing is written when the setting is not registered.
  if (Dvar_FindByHash(CL_DVAR_JOIN_IN_FLIGHT)) Dvar_SetBoolByHash(CL_DVAR_JOIN_IN_FLIGHT, "", false);
}

bool OnlineDataMissing(int controller) { return Live_GetOnlineStatusFlags(controller) & Live_GetOnlineDataMask(); }

// Step 7: once per join the menus start from the main menu, and from the private party when
// everything the party needs is there.
void PrepareJoinUi(int controller) {
  const int localClient = CL_GetLocalClientForController(controller);
  Run(s_join.hooks.stopCinematic);
  if (s_join.hooks.closeMenu) s_join.hooks.closeMenu(localClient, "FriendsMenu");
  SetMenu(localClient, 0);
  SetMenu(localClient, 1);
  // Read once so that the menu choice and the data request below act on the same answer.
  const bool missing = OnlineDataMissing(controller);
  if (!missing && !PlayerDataReadPending()) SetMenu(localClient, 6);
  s_join.onlineGameAtJoin = Live_IsOnlineGame();
  // Keeps later passes from resetting the menus again; Live_ClearJoinUi lowers it for the next
  // join.
  s_join.uiPrepared = 1;
  if (missing && Live_IsFindGameActive()) {
    Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST, "live_onlineDataRequest", 1);
    Dvar_SetIntByHash(LIVE_DVAR_ONLINE_DATA_CONTROLLER, "live_onlineDataController", controller);
  }
}

// Step 10 with the host's answer: the mode switched to, then the party takes the join over.
void HandOverToParty(int controller, const SessionInfo* info) {
  // Taken before the reset hook runs, so the mode check uses the answer that led here.
  const uint32_t answer = s_join.hostConnectState;
  Run(s_join.hooks.resetPartyJoin);
  const int localClient = CL_GetLocalClientForController(controller);
  if (Com_GetLaunchModeForPartyMode(answer) == 0) {
    Live_AbortJoin("@XBOXLIVE_CANTJOINSESSION");
    return;
  }
  SetMenu(localClient, 0);
  Run(s_join.hooks.resetPartyJoin);
  Com_ExecSwitchToCoreConfig();
  SetMenu(localClient, 1);
  // Back to idle before the player-data check: if that read is still pending, the state stays at
  // processing and a later pass connects and sends "exe_check" again.
  s_join.hostConnectState = LIVE_HOST_CONNECT_IDLE;
  s_join.hostConnectStart = 0;
  if (PlayerDataReadPending()) return;
  if (ActiveMenu(localClient) == 1) SetMenu(localClient, 6);
  // The info lives on Live_ProcessPendingJoin's stack, so the hook must copy whatever it needs
  // after returning. The call also has to come before Live_ClearJoinUi, which zeroes the
  // onlineGameAtJoin passed here.
  if (s_join.hooks.acceptInvite) s_join.hooks.acceptInvite(controller, info, s_join.kindFlag, s_join.onlineGameAtJoin);
  Live_ClearJoinUi();
  s_join.state = LIVE_JOIN_NONE;
  if (QZSteam_IsLobbyJoinLocked()) QZSteam_ClearLobbyJoinLock();
  LowerJoinInFlight();
}

bool IsModeAnswer(uint32_t state) { return state == 3 || state == 5 || state == 7; }

// These two flags send the join to a reconnect, while the wider mask in OnlineDataMissing only
// makes it wait.
bool DataMissing(int controller) {
  return Live_GetOnlineStatusFlags(controller) & (LIVE_STATUS_NO_FFOTD | LIVE_STATUS_NO_PUBLISHER_VARIABLES);
}

}  // namespace

void Live_SetPendingJoinHooks(const LivePendingJoinHooks& hooks) { s_join.hooks = hooks; }

void Live_RequestJoin(uint64_t targetId, int controller, int kind) {
  s_join.target = targetId;
  s_join.kindFlag = kind == 1;
  s_join.state = LIVE_JOIN_NONE;
  // The popup path leaves the state at none, so nothing is processed until Live_BeginPendingJoin
  // is called.
  if (!CL_IsNotInGame() || !Ask(s_join.hooks.partyHasOtherMembers)) {
    Live_BeginPendingJoin();
    return;
  }
  if (s_join.hooks.openPopup) s_join.hooks.openPopup(controller, "acceptinvite_warning");
}

void Live_BeginPendingJoin() {
  // Lowers uiPrepared so that this join gets its own menu reset, even if an earlier one had
  // already done so.
  Live_ClearJoinUi();
  if (QZSteam_IsLoggedOn()) {
    QZSteam_RejoinRequestedLobby();
  } else {
    s_join.state = LIVE_JOIN_PROCESSING;
  }
}

void Live_ProcessPendingJoin() {
  const int controller = CL_GetFirstActiveControllerIndex();
  // Set before the gates, so a pass that returns early still counts as a join in progress.
  s_join.state = LIVE_JOIN_PROCESSING;
  if (Com_ErrorIsPending()) return;
  if (HostsForOthers(controller)) return;
  if (NeedsAgreement(controller)) return;
  if (Live_IsOffline(controller) || Live_GetReconnectState() == 2 || DataMissing(controller)) {
    Live_RequestReconnect(controller);
    return;
  }
  if (!Dvar_GetBoolByHash(LIVE_DVAR_SIGNED_IN) || !QZSteam_IsLoggedOn() || MenuOpen("menu_resetstats_warning")) return;
  Run(s_join.hooks.cancelPartyJoin);
  if (!s_join.uiPrepared) PrepareJoinUi(controller);
  if (OnlineDataMissing(controller)) return;
  // An unset hook, or any result but 1, keeps the join waiting without aborting it.
  if (!s_join.hooks.patchStreamerState || s_join.hooks.patchStreamerState() != 1) return;
  SessionInfo info;
  // The lobby's host data is copied byte for byte into SessionInfo, so the two types must keep the
  // same size.
  static_assert(sizeof(info) == sizeof(LobbyHostData));
  std::memcpy(&info, QZSteam_GetLobbyHostData(), sizeof(info));
  // False means the session could not be joined or gave no usable address. True covers a request
  // just sent as well as one already waiting or answered.
  if (!Live_ConnectToPotentialHost(controller, &info)) {
    Live_AbortJoin("@XBOXLIVE_CANTJOINSESSION");
    return;
  }
  if (!IsModeAnswer(s_join.hostConnectState)) {
    // Unsigned subtraction keeps the wait right when the millisecond clock wraps: a start of
    // 0xFFFFFF00 and a present time of 0x100 give 512. At exactly 20000 the join still waits;
    // 20001 aborts it.
    const int32_t waited = static_cast<int32_t>(Now() - static_cast<uint32_t>(s_join.hostConnectStart));
    // A refusal aborts at once. Another value that is no mode answer, such as 4, only runs out the
    // timeout.
    if (s_join.hostConnectState == LIVE_HOST_CONNECT_REFUSED || waited > LIVE_HOST_ANSWER_TIMEOUT_MS) {
      Live_AbortJoin("@XBOXLIVE_CANTJOINSESSION");
    }
    return;
  }
  HandOverToParty(controller, &info);
}

bool Live_ConnectToPotentialHost(int controller, const SessionInfo* info) {
  // Past idle the request is already out, so the polled calls neither rejoin the session nor send
  // "exe_check" twice.
  if (s_join.hostConnectState != LIVE_HOST_CONNECT_IDLE) return true;
  Run(s_join.hooks.refreshContentVersion);
  Run(s_join.hooks.resetPartyJoin);
  // The host's address is a peer address, which only the online peer network resolves; at the
  // main menu nothing else has started it.
  NET_StartPeerNetwork(!Live_IsSystemLink());
  NET_PeerNetworkFrame();
  // Starts as unresolved so that a join which succeeds without filling in an index is still caught
  // below.
  uint32_t index = NET_UNRESOLVED_REGISTRY_INDEX;
  uint16_t port = 0;
  if (!Session_JoinHost(controller, info, 46, 8, 0, Session_GetPartyJoinSession(), &index, &port)) return false;
  NetAdr host = {};
  if (index == NET_UNRESOLVED_REGISTRY_INDEX || !NET_AdrFromRegistryIndex(index, port, &host)) return false;
  // Stored because Live_IsPotentialHostAddress compares each answer's sender with it.
  s_join.hostAddress = host;
  NET_ReliableSendString(host, "exe_check", NET_SourceForLocalClient(CL_GetLocalClientForController(controller)));
  s_join.hostConnectState = LIVE_HOST_CONNECT_WAITING;
  s_join.hostConnectStart = static_cast<int32_t>(Now());
  return true;
}

void Live_AbortJoin(const char* reason) {
  Run(s_join.hooks.resetPartyJoin);
  Live_ResetPendingJoin();
  const int controller = CL_GetFirstActiveControllerIndex();
  const int localClient = CL_GetLocalClientForController(controller);
  // Has to be read before the menus are reset below, since those calls change the active menu.
  const bool inPrivateParty = ActiveMenu(localClient) == 6;
  LowerJoinInFlight();
  SetMenu(localClient, 0);
  SetMenu(localClient, 1);
  if (inPrivateParty) SetMenu(localClient, 6);
  if (s_join.hooks.showEndedPopup) s_join.hooks.showEndedPopup(reason);
  if (!inPrivateParty) return;
  // The old platform lobby is left before the command starts a new private party.
  Live_LeavePlatformLobby();
  CmdBuf_ExecuteBuffer(localClient, controller, "xstartprivateparty\n");
}

bool Live_IsPotentialHostAddress(const NetAdr& from) {
  // Only the waiting state accepts an answer. Once a 3 has been stored, for example, a second
  // answer from the same host is ignored.
  return s_join.hostConnectState == LIVE_HOST_CONNECT_WAITING && NET_CompareAdr(from, s_join.hostAddress);
}

void Live_SetPotentialHostForTest(const NetAdr& host) {
  s_join.hostAddress = host;
  s_join.hostConnectState = LIVE_HOST_CONNECT_WAITING;
}

void Live_OnHostModeAnswer(const NetAdr& from, uint32_t answer) {
  if (Live_IsPotentialHostAddress(from)) Live_SetHostConnectState(answer);
}

bool Live_IsInvitePending() { return s_join.state == 1; }
void Live_SetJoinProcessing() { s_join.state = LIVE_JOIN_PROCESSING; }
// Drops the state alone; the host connection and the menu flags stay, unlike in
// Live_ResetPendingJoin.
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

// The target, the kind flag and the installed hooks survive this reset.
void Live_ResetPendingJoin() {
  s_join.hostConnectState = 0;
  s_join.hostConnectStart = 0;
  s_join.hostAddress = {};
  Live_ClearJoinUi();
  s_join.state = LIVE_JOIN_NONE;
}
