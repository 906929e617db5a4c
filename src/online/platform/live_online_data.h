#pragma once
// The online data a player waits for: when it does not come, the error that names what is
// missing.

#include <cstdint>

// The list of missing bits: one item per status bit 0-17, the letter 'A' + bit when set, '-'
// when not, each followed by ','.
constexpr int LIVE_MISSING_LIST_SIZE = 18 * 2 + 1;
void Live_FormatMissingDataList(uint32_t flags, char out[LIVE_MISSING_LIST_SIZE]);

// What the report asks of the layers above, installed by the start-up; unset does nothing.
struct LiveOnlineDataHooks {
  void (*giveUpImageOfTheDay)();  // its downloads flushed, no longer required
  void (*closeFindGamePopup)();
  void (*preparePlayerDataRead)(int controller);
  void (*sendUiEvent)(int controller, const char* name);  // with "controller" and "immediate"
  void (*openPopup)(int controller, const char* menu);
  bool (*isMenuOpen)(const char* menu);
  bool (*isPlayerDataResetPending)();
  int (*patchStreamerState)();  // 1 its check succeeded, 3 failed and needs a restart
  bool (*isClientInGame)();
  void (*openModalPopup)(int controller, const char* menu);
  void (*runCompletionResolve)();
  // Live storage's side of the find-game flow and of playlist updates.
  void (*continueGameSearch)(int controller);
  void (*checkNewerPlaylist)(int controller);
  bool (*isPlaylistUpdateApplied)();
  void (*applyPlaylists)(int controller);
  bool (*isPartyJoinInProgress)();
  bool (*isRestartPending)();  // the common frame's restart flag
};
void Live_SetOnlineDataHooks(const LiveOnlineDataHooks& hooks);

// Online data still missing after the player waited: "EXE_ERR_ONLINE_DATA" with the missing
// flags and their list as a level-1 error, parties and the join stopped; true when raised. A
// missing image of the day alone is given up instead.
bool Live_ReportMissingOnlineData(int controller, int32_t waitedMs);
// Both parties, the party join and the pending join stopped, the platform lobby left, and the
// text raised as a level-1 error shown as it is.
void Live_AbortOnlineFlow(int controller, const char* text);

// The online-data flow's setting of the messages module, answered with "gavelMessagesProcessed".
constexpr uint32_t LIVE_DVAR_GAVEL_MESSAGES_PENDING = 0x7BB2902E;
constexpr uint32_t LIVE_DVAR_ONLINE_DATA_CONTROLLER = 0xBC98AF9C;
// Lets a pending playlist update go on while the common frame restarts the local server.
constexpr uint32_t LIVE_DVAR_LOCAL_SERVER_STARTING = 0x0F2A5E83;
// The online flow's start: the "onPlayerQuit" command and the three settings above
// (live_onlineDataRequest 0..4, live_onlineDataController 0..1, live_gavelMessagesPending).
void Live_RegisterFlowSettings();
// "onPlayerQuit": the active controller's quit is recorded as one a migration may carry.
void Live_OnPlayerQuit();
// How long the getting-data popup may wait before the missing data is reported (ms).
constexpr int32_t LIVE_ONLINE_DATA_PATIENCE_MS = 60000;
// Reasons of the readiness check: keep waiting; the patch check failed and needs a restart.
constexpr int LIVE_REASON_KEEP_WAITING = 13;
constexpr int LIVE_REASON_NEEDS_RESTART = 18;

// Whether the controller's online data is all there (reason 0), still coming (13), or the patch
// check failed (18); a failed online check gives its own reason.
bool Live_CheckOnlineDataReady(int controller, int* reason);
bool Live_HasOnlineData(int controller);
bool Live_IsOnlineDataRequested(int controller);
bool Live_IsFindGameActive();
// Once an online frame while logged on: the UI flows waiting for data told when it came, and
// the missing data reported once the getting-data popup waited too long.
void Live_OnlineDataFrame(int controller);
// The online error of a reason code (variant 1 single player, 2 store, else the default): code 9
// asks for the deferred reconnect; the others with a message show it, as the pending error
// popup (show clear) or as the party-ended notice (show set).
void Live_ShowOnlineError(int controller, int code, bool show, int variant);
bool Live_IsSignInReason(int code);
// The message of a code and variant; null for a code without one.
const char* Live_GetOnlineErrorMessage(int code, int variant);

// Tests: the clock (null: the system's) and the popup's opening time forgotten.
void Live_SetOnlineDataClockForTest(uint32_t (*now)());
void Live_ResetOnlineDataForTest();
