/*
 * Hands each call straight on to the bus filter functions with its arguments unchanged; it keeps
 * no state and checks nothing itself, so handling of groups, buses and ranges rests with the
 * functions called.
 */
#include "sound/snd_zone_filters.h"

#include "sound/env/snd_filters.h"
#include "sound/snd_helpers.h"

// The client game's names for the bus filters' own operations.
void SND_DisableFilterGroup(int group) { SND_DisableBusFilterAlternative(group); }

void SND_SetFilter(uint32_t bus, int group, uint32_t type, float gain, float frequency, float q) {
  SND_SetBusFilterStage1(bus, group, type, gain, frequency, q);
}

void SND_SetOcclusionFilter(uint32_t bus, float frequency, uint32_t type, float gain, float q) {
  SND_SetBusFilterMain(bus, frequency, type, gain, q);
}

void SND_SetGlobalFilterScale(float scale) { SND_SetFilterBlend(scale); }

void SND_EnterUnderwater() { SND_StartUnderwater(); }

void SND_EndUnderwater() { SND_StopUnderwater(); }
