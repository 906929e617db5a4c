#pragma once
// Platform presence values for maps and game types: what friends see the player doing.

#include <cstdint>

constexpr int LIVE_PRESENCE_ACTIVITY_IN_GAME = 1;
constexpr int LIVE_PRESENCE_ACTIVITY_IN_LOBBY = 3;
constexpr int LIVE_PRESENCE_ACTIVITY_IN_PARTY = 4;

// The map's presence value (case ignored), 0 for a map the table does not know.
uint32_t Live_GetMapPresence(const char* mapName);
// Exact, case-sensitive name and variant; 0 when no row matches.
uint32_t Live_GetGameTypePresence(const char* gameType, int variant);
// Both leave the presence alone while this machine runs the server.
void Live_SetMapPresence(const char* mapName);
void Live_SetGameTypePresence(int controller, const char* gameType, int variant);
void Live_SetLobbyPresence(int controller);
void Live_SetPartyPresence(int controller);
