#pragma once
// What a host needs for a player count, and how many players this machine can host.

#include <cstdint>

// Upload bits per second a host needs for the player count.
int Party_GetRequiredBandwidth(int players);
// Processor capacity (maximum GHz times physical cores) a host needs for the player count.
float Party_GetRequiredCpuCapacity(int players);
// 2, 8, 12 or 18 by this machine's processor capacity.
int Party_GetHostablePlayerCount();
