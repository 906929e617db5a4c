#include "online/party/matchmaking.h"

// Not built yet: nothing searches, so there is nothing to start, stop or advertise.
void Matchmaking_Start(int) {}
void Matchmaking_StopQosProbes() {}
void Matchmaking_SetPlaylist(int, int) {}
void Matchmaking_SetPlaylistNumber(int, int) {}
void Matchmaking_RefreshLobbyValues(int) {}
