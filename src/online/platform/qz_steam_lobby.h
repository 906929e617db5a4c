#pragma once
// The Steam wrapper's platform lobby as the online layer leaves it, and its answers about
// lobbies found by a search.

#include <cstdint>

// Not built yet: whether Steam marks that lobby id bad.
bool QZSteam_IsLobbyIdBad(uint64_t lobbyId);
// Not built yet: the lobby's join lock (held while a pending join runs) and the leave, which
// does nothing while the lock is held.
bool QZSteam_IsLobbyJoinLocked();
void QZSteam_ClearLobbyJoinLock();
void QZSteam_LeaveLobby();
// Not built yet: joins the lobby the platform asked for; its entry sets the pending join
// processing.
void QZSteam_RejoinRequestedLobby();
