#pragma once
// The bandwidth a host needs for its players.

// Not built yet: the required bandwidth in bits per second for the player count.
int Party_GetRequiredBandwidth(int players);
