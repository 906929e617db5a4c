#include "online/party/matchmaking.h"

// Not built yet: the hosted session's playlist and lobby values are not kept.
void Matchmaking_SetPlaylist(int, int) {}
void Matchmaking_SetPlaylistNumber(int, int) {}
void Matchmaking_RefreshLobbyValues(int) {}
