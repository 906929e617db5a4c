#include "online/platform/qz_steam_lobby.h"

// Not built yet: no lobby is known bad, none is joined, so none is locked or left.
bool QZSteam_IsLobbyIdBad(uint64_t) { return false; }
bool QZSteam_IsLobbyJoinLocked() { return false; }
void QZSteam_ClearLobbyJoinLock() {}
void QZSteam_LeaveLobby() {}
