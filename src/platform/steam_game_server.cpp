#include "platform/steam_game_server.h"

// The Linux build links no platform game-server library, so no callbacks are ever pending.
void SteamGameServer_RunCallbacks() {}
