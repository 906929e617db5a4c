#include "online/platform/qz_steam_lobby.h"

#include "online/platform/live_pending_join.h"

// Not built yet: no lobby is known bad, none is joined, so none is locked or left.
bool QZSteam_IsLobbyIdBad(uint64_t) { return false; }
bool QZSteam_IsLobbyJoinLocked() { return false; }
void QZSteam_ClearLobbyJoinLock() {}
void QZSteam_LeaveLobby() {}
// Not built yet: no lobby to enter; the join goes on as if it was entered.
void QZSteam_RejoinRequestedLobby() { Live_SetJoinProcessing(); }
