#pragma once
// The pending join: from the platform's request to join a lobby or a friend (an accepted
// invite) to the moment the party's join takes over.

#include <cstdint>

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
