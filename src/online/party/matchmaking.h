#pragma once
// Matchmaking as the lobby start tells it what the lobby plays and starts its search.

#include "online/party/matchmaking_state.h"

#include "online/party/matchmaking_search.h"

// Not built yet: the lobby's playlist entry and playlist number, and the three lobby values
// matchmaking advertises, refreshed.
void Matchmaking_SetPlaylist(int controller, int entry);
void Matchmaking_SetPlaylistNumber(int controller, int number);
void Matchmaking_RefreshLobbyValues(int controller);
// The setting matchmaking sets while it has assigned the player a non-zero server.
bool Matchmaking_ServerAssignedFlag();
