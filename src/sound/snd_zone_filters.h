#pragma once
// The filter and underwater calls the client game's sound zones and water make: one filter group
// (alternative) off, one zone filter record into group 0 or 1, one occlusion record, the weight
// between the two groups, and the underwater filter on and off.

#include <cstdint>

// Both stages of that group off on every bus.
void SND_DisableFilterGroup(int group);
// Stage 1 of the group on the bus; nothing for the bus none (0xFFFFFFFF).
void SND_SetFilter(uint32_t bus, int group, uint32_t type, float gain, float frequency, float q);
// Stage 0 of group 0 on the bus; stage 0 of group 1 off there.
void SND_SetOcclusionFilter(uint32_t bus, float frequency, uint32_t type, float gain, float q);
// Weight of group 1 against group 0 (1 - the zone blend's fraction).
void SND_SetGlobalFilterScale(float scale);
// The underwater filter on its buses, fading in.
void SND_EnterUnderwater();
// The underwater filter fading back to none over 100 ms, when it is on.
void SND_EndUnderwater();
