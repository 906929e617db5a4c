#pragma once
// The pending join: from the platform's request to join a lobby or a friend (an accepted
// invite) to the moment the party's join takes over.

#include <cstdint>

#include "net/net_adr.h"
#include "online/platform/live_session.h"

// Pending-join states (1 is never set: the UI's query of it answers false).
constexpr uint32_t LIVE_JOIN_NONE = 0;
constexpr uint32_t LIVE_JOIN_PROCESSING = 2;
constexpr uint32_t LIVE_JOIN_REDIRECTED_SP = 3;

// What the join asks of the layers above, installed by the start-up; unset answers false or
// does nothing.
struct LivePendingJoinHooks {
  bool (*partyHasOtherMembers)();  // the party is active and holds another member
  void (*openPopup)(int controller, const char* menu);
  bool (*isServerMigrating)();
  bool (*isLocalClientConnected)();
  void (*disconnectLocalClient)();
  bool (*isMenuOpen)(const char* menu);  // for the active local client
  void (*cancelPartyJoin)();
  void (*resetPartyJoin)();  // the join state machine and the sessions it replaces
  void (*refreshContentVersion)();
  void (*stopCinematic)();
  void (*closeMenu)(int localClient, const char* menu);
  int (*getActiveMenu)(int localClient);
  void (*setActiveMenu)(int localClient, int menu);  // under the UI lock
  bool (*isPlayerDataReadPending)();
  int (*patchStreamerState)();  // 1: its check succeeded
  void (*acceptInvite)(int controller, const SessionInfo* info, bool isInvite, int onlineGameAtJoin);
  void (*showEndedPopup)(const char* reason);
  uint32_t (*clock)();  // Sys_GetTimeMs when unset
};
void Live_SetPendingJoinHooks(const LivePendingJoinHooks& hooks);

// Stores the target and kind; starts at once when the player is in a game or has nobody in the
// party to leave behind, else asks first ("acceptinvite_warning").
void Live_RequestJoin(uint64_t targetId, int controller, int kind);
// Asks the platform to join the requested lobby (its lobby callback sets processing), or sets
// processing at once when the user is not logged on.
void Live_BeginPendingJoin();
// One frame of the join being processed, run by the online frame.
void Live_ProcessPendingJoin();
void Live_SetJoinProcessing();
void Live_ClearPendingJoin();
void Live_SetJoinRedirectedToSinglePlayer();
bool Live_IsJoinInProgress();
// A join in progress whose menus were reset for it.
bool Live_IsPreparedJoinInProgress();
uint32_t Live_GetPendingJoinState();
uint64_t Live_GetJoinTarget();
uint32_t Live_GetHostConnectState();
void Live_SetHostConnectState(uint32_t state);
uint8_t Live_WasOnlineGameAtJoin();
void Live_ClearJoinUi();
void Live_ResetPendingJoin();

// A potential host has this long to answer "exe_check".
constexpr int32_t LIVE_HOST_ANSWER_TIMEOUT_MS = 20000;
// Host connect states besides the answers.
constexpr uint32_t LIVE_HOST_CONNECT_IDLE = 0;
constexpr uint32_t LIVE_HOST_CONNECT_WAITING = 1;
constexpr uint32_t LIVE_HOST_CONNECT_REFUSED = 2;

// Joins the host's session and asks it which mode it runs ("exe_check"); true while connecting.
bool Live_ConnectToPotentialHost(int controller, const SessionInfo* info);
// Ends the join: menus back where they were, the reason in the party-ended popup; from the
// private party the player gets a fresh one.
void Live_AbortJoin(const char* reason);
// Whether an answer from this address is the potential host's (only it may steer the join).
bool Live_IsPotentialHostAddress(const NetAdr& from);
// The host's answer to "exe_check": its launch mode's party-mode id, or a refusal.
void Live_OnHostModeAnswer(const NetAdr& from, uint32_t answer);
// Waits for this address's answer as if "exe_check" had gone to it.
void Live_SetPotentialHostForTest(const NetAdr& host);
