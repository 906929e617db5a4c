#pragma once
// Slot changes that other server modules make: bots, drops and kicks, the game state and
// entering the world.

#include <cstdint>

#include "bgame/bg_pmove.h"

struct ServerClient;
struct GameEntity;

// Adds a bot client; its game entity, or null when no slot is free.
GameEntity* SV_AddBot(const char* name);
// Drops a client with the reason text, the client told.
void SV_DropClientNum(int clientNum, const char* reason);
// The game's kick: entities that refer to the client let go first.
void SV_KickClientNum(int clientNum, const char* reason);
// Not built yet: sends the client the game state (state 3 to 4).
void SV_SendClientGameState(ServerClient* client);
// Puts the client into the world with its first user command (state 5).
void SV_ClientEnterWorld(ServerClient* client, const UserCmd* cmd);
