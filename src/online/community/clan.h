#pragma once
// The user's clan.

#include <cstdint>

// Not built yet: the user's 64-bit clan id (0 when none).
uint64_t Clan_GetClanId(int controller);
// Not built yet: the user's clan-wars value for the node of the map (0 when none).
int Clan_GetWarsNodeValue(int controller, const char* mapName, int modeFlag);
