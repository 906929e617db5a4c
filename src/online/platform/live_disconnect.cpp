/*
 * Notices a lobby connection that stays down, ends online play with a fitting message, and runs
 * the timed reconnect. The watchdog and the reconnect step are polled; each blocks further
 * reconnects before it hands a failure to the disconnect. They share s_disc, where the reconnect
 * goes from 0 to 1 on a request, to 2 in the step, and back to 0 on success or when the find-game
 * state is reset. Work for the layers above goes through hooks, and an unset hook is skipped.
 */
#include "online/platform/live_disconnect.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_time.h"
#include "online/platform/live_counters.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_online_data.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_session.h"
#include "online/platform/live_status.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_lobby_service.h"

namespace {

// Two separate timers live here: watchStart counts while watchActive is set, reconnectStart while
// reconnectState is 2. Both hold raw Now() values and are meant to be read through Since().
struct LiveDisconnectGlobals {
  bool watchActive;
  uint32_t watchStart;
  uint32_t lastStatus;
  uint32_t lastStatusChange;
  uint32_t reconnectState;
  int reconnectController = -1;
  uint32_t reconnectStart;
  LiveDisconnectHooks hooks;
  uint32_t (*clock)();
  int (*statusForTest)(int controller);
};
LiveDisconnectGlobals s_disc;

uint32_t Now() { return s_disc.clock ? s_disc.clock() : Sys_GetTimeMs(); }
// The unsigned difference read as signed survives the clock's wrap: from 0xFFFFFFF0 to 0x10 gives
// 32. It holds for spans below 2^31 ms, about 24 days.
int32_t Since(uint32_t then) { return static_cast<int32_t>(Now() - then); }

void Run(void (*hook)()) {
  if (hook) hook();
}
bool Ask(bool (*hook)()) { return hook && hook(); }

// The UI's pending error text: empty or ";" is none.
bool ErrorTextPending() {
  const Dvar* d = Dvar_FindByHash(COM_ERROR_MESSAGE_DVAR);
  const char* text = d ? Dvar_GetString(d) : "";
  return text && text[0] && strcmp(text, ";") != 0;
}

bool SystemLink() {
  const Dvar* d = Dvar_FindByHash(LIVE_DVAR_SYSTEM_LINK);
  return d && Dvar_GetBool(d);
}

bool ClientHosting() {
  const Dvar* d = Dvar_FindByHash(COM_DVAR_SERVER_RUNNING);
  return d && Dvar_GetBool(d);
}

int DvarInt(uint32_t hash, int fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetInt(d) : fallback;
}

// Online with its data: not offline, the fast file of the day and the publisher variables there.
bool HasOnlineData(int controller) {
  return !Live_IsOffline(controller) &&
         !(Live_GetOnlineStatusFlags(controller) & (LIVE_STATUS_NO_FFOTD | LIVE_STATUS_NO_PUBLISHER_VARIABLES));
}

bool Hosting() { return ClientHosting() || Live_IsLobbyHosting(); }

}  // namespace

void Live_SetDisconnectHooks(const LiveDisconnectHooks& hooks) { s_disc.hooks = hooks; }
void Live_SetDisconnectClockForTest(uint32_t (*now)()) { s_disc.clock = now; }
void Live_SetLobbyStatusForTest(int (*status)(int controller)) { s_disc.statusForTest = status; }
// The clock and the status source survive along with the hooks, so a test can install them once
// and reset between cases.
void Live_ResetDisconnectForTest() {
  LiveDisconnectGlobals fresh{};
  fresh.hooks = s_disc.hooks;
  fresh.clock = s_disc.clock;
  fresh.statusForTest = s_disc.statusForTest;
  s_disc = fresh;
}

// Status 2 is the connected one. The first change to another status starts the wait, and only a
// connection that holds status 2 long enough ends it.
void Live_WatchLobbyConnection(int controller) {
  if (!Live_IsInOnlineFlow()) return;
  if (!QZSteam_IsLoggedOn()) {
    // Time spent logged off the platform does not count against the lobby connection, as the wait
    // starts over here.
    s_disc.watchStart = Now();
    return;
  }
  (void)controller;  // one local user, one service
  const qvLobbyService* service = zqLobbyService_Peek();
  if (!service && !s_disc.statusForTest) return;
  const uint32_t status = s_disc.statusForTest ? static_cast<uint32_t>(s_disc.statusForTest(controller)) : service->getStatus();
  if (status != s_disc.lastStatus) {
    // An active watch keeps its first start time. Down at 0, up at 20000 and down again at 22000
    // still disconnects at 30001, so a flapping connection cannot put off the limit.
    if (status != 2 && !s_disc.watchActive) {
      s_disc.watchStart = Now();
      s_disc.watchActive = true;
    }
    s_disc.lastStatus = status;
    s_disc.lastStatusChange = Now();
  }
  if (status == 2 && Since(s_disc.lastStatusChange) > DvarInt(LIVE_DVAR_CONNECTION_STABLE_MS, 5000)) {
    s_disc.watchActive = false;
    return;
  }
  if (!s_disc.watchActive || status == 2) return;
  // While an error text is pending the watch stays active, so the disconnect follows on a later
  // frame once the text is gone.
  if (Since(s_disc.watchStart) >= LIVE_DISCONNECT_WATCH_MS && !ErrorTextPending()) {
    // Cleared first, so one outage disconnects once; the next watch needs a new change of status.
    s_disc.watchActive = false;
    LiveService_SetBlockReconnect(1);
    Live_HandleDisconnect(controller, nullptr);
  }
}

// The flow is sampled before the teardown. On system link only the controller's online state is
// reset, without a message.
void Live_HandleDisconnect(int controller, const char* text) {
  const bool inFlow = Live_IsInOnlineFlow();
  const bool systemLink = SystemLink();
  if (!systemLink) {
    Live_CancelPartyJoin();
    Live_StopParties();
    Run(s_disc.hooks.killLocalServer);
  }
  Live_ResetControllerOnline(controller);
  // A running reconnect counts as online even outside the flow. This must be tested before the
  // find-game reset below, which sets the state back to 0.
  if ((!inFlow && s_disc.reconnectState != 2) || systemLink) return;
  Live_ResetFindGameAndJoin();
  const char* message = text ? text : "EXE_NIMBREL_DISCONNECT";
  const zqLobbyConnection& connection = zqLobbyConnection_Get();
  if (connection.lost) {
    // A hosting client leaves through its own disconnect, and no error is raised here.
    if (ClientHosting()) {
      Run(s_disc.hooks.disconnectLocalClient);
      return;
    }
    message = connection.lostReason == ZQ_LOBBY_LOST_LOGIN_ELSEWHERE ? "EXE_NIMBREL_MULTIPLE_LOGINS"
                                                                      : "EXE_NIMBREL_MULTIPLE_LOGINS_GENERIC";
  } else if (zqLobbyConnection_GetAccountLocked() == 1 && DvarInt(LIVE_DVAR_REPORT_INVALID_PLAYER, 1)) {
    // Cleared before the error is raised, so that one lock is reported once.
    zqLobbyConnection_ClearAccountLocked();
    message = "PLATFORM_P2PAUTH_INVALID_PLAYER";
  }
  Live_RaiseError(ERR_DROP, message);
}

void Live_ResetControllerOnline(int controller) {
  // Without a service the whole reset is skipped, the hook and the counter tasks included.
  if (!zqLobbyService_Peek()) return;
  if (s_disc.hooks.resetControllerServices) s_disc.hooks.resetControllerServices(controller);
  LiveCounter_CancelTasks(controller);
  Live_CancelBandwidthTest();
  // The service's connection and state go with the singleton.
  zqLobbyService_Destroy();
}

void Live_ResetFindGameAndJoin() {
  Live_CancelPartyJoin();
  Live_ResetPendingJoin();
  Run(s_disc.hooks.clearCompletionResolve);
  Live_LeavePlatformLobby();
  Live_ClearReconnect();
}

// True means a reconnect is requested or already running; a repeated request keeps the first
// controller. It is refused when the data is already complete.
bool Live_RequestReconnect(int controller) {
  if (ErrorTextPending() || HasOnlineData(controller)) return false;
  if (s_disc.reconnectState == 1 || s_disc.reconnectState == 2) return true;
  s_disc.reconnectState = 1;
  s_disc.reconnectController = controller;
  return true;
}

// In a game or while hosting the state is left untouched, so a request waits until that ends.
int Live_DeferredReconnectStep() {
  if (Ask(s_disc.hooks.isClientInGame) || Hosting()) return 0;
  if (s_disc.reconnectState == 1) {
    // The step falls through after this change, so the popup can show in the same frame.
    s_disc.reconnectState = 2;
    s_disc.reconnectStart = Now();
    if (Dvar* d = Dvar_FindByHashAny(LIVE_DVAR_RECONNECT_CLEARED)) Dvar_SetString(d, "");
    LiveService_SetBlockReconnect(0);
    zqLobbyConnection_ResetAttempts();
  } else if (s_disc.reconnectState != 2) {
    return 0;
  }
  const int controller = s_disc.reconnectController;
  if (!Live_ReconnectStillWaiting(controller)) {
    s_disc.reconnectController = -1;
    s_disc.reconnectState = 0;
    Run(s_disc.hooks.runCompletionResolve);
    return 0;
  }
  if (!Live_ReconnectTimedOut(controller, Since(s_disc.reconnectStart))) return LIVE_POPUP_CONNECTING;
  Run(s_disc.hooks.clearCompletionResolve);
  LiveService_SetBlockReconnect(1);
  // The state is still 2 here, which lets the disconnect raise its message outside the online
  // flow.
  if (!Live_ReportMissingOnlineData(controller, Since(s_disc.reconnectStart))) Live_HandleDisconnect(controller, nullptr);
  return LIVE_POPUP_CONNECTING;
}

bool Live_ReconnectStillWaiting(int controller) {
  if (!HasOnlineData(controller)) return true;
  // Data that arrives after 400 ms still waits until 1500, which keeps the popup from flashing.
  return Since(s_disc.reconnectStart) < LIVE_RECONNECT_MIN_MS;
}

bool Live_ReconnectTimedOut(int controller, int32_t elapsed) {
  if (!HasOnlineData(controller) && elapsed > LIVE_RECONNECT_PATIENCE_MS) return true;
  // From here on only connection status 0 can time out. With 12000 ms elapsed, 6 attempts give up
  // and 2 do not; from 70001 ms one attempt is enough.
  if (zqLobbyConnection_GetStatus(controller) != 0) return false;
  const uint32_t attempts = zqLobbyConnection_GetAttemptCount();
  return attempts >= LIVE_RECONNECT_MAX_ATTEMPTS || (elapsed >= LIVE_RECONNECT_PATIENCE_MS + 1 && attempts >= 1);
}

void Live_CancelPartyJoin() { Run(s_disc.hooks.cancelPartyJoin); }

void Live_LeavePlatformLobby() {
  if (QZSteam_IsLobbyJoinLocked()) QZSteam_ClearLobbyJoinLock();
  QZSteam_LeaveLobby();
}

uint32_t Live_GetReconnectState() { return s_disc.reconnectState; }

// reconnectStart may keep its old value, as the step sets it anew when it moves from 1 to 2.
void Live_ClearReconnect() {
  s_disc.reconnectState = 0;
  s_disc.reconnectController = -1;
}
