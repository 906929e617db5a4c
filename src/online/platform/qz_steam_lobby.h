#pragma once
// The Steam wrapper's answers about lobbies found by a search and about its tickets.

#include <cstdint>

// Not built yet: whether Steam marks that lobby id bad; whether tickets can be created.
bool QZSteam_IsLobbyIdBad(uint64_t lobbyId);
bool QZSteam_CanCreateAuthTickets();
