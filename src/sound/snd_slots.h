#pragma once
// Music and ambience slots: 2-D aliases played outside the request path in six fixed slots so
// that a new track cross-fades with the old one. Slots 0 and 1 hold music (alternating); (2, 3)
// and (4, 5) are the ambience pairs, the first slot the ambience alias, the second its secondary.

#include <cstdint>

#include "sound/snd_types.h"

constexpr int SND_SLOT_COUNT = 6;
constexpr int SND_FIRST_AMBIENCE_SLOT = 2;

void SND_InitSlots();
void SND_PlayMusic(int localClient, const SndAlias* alias, float volume, int fadeMs, bool crossfade,
                   uint32_t userValue);
void SND_PlayAmbience(int localClient, const SndAlias* alias, float volume, int fadeMs, bool crossfade,
                      uint32_t userValue);
void SND_StopMusic(int fadeMs);
// Only the music slot that plays that alias fades out; the other track plays on.
void SND_StopMusicByName(const char* name, int fadeMs);
void SND_StopAmbience(int fadeMs);
void SND_StopAmbienceAlias(const char* name, int fadeMs);
bool SND_IsMusicPlaying(const char* name);
bool SND_IsAliasInSlot(const char* name, int slot);
// Slots 2 and 4 take their pair's second slot along.
void SND_FadeSlot(int slot, float volume, int ms);
// 0 ms stops at once; otherwise fades to 0 unless already fading there.
void SND_FadeOutSlot(int slot, int ms);
void SND_StartSlotVoice(int localClient, int slot, const SndAlias* alias, float volume, int fadeMs,
                        float startFraction, uint32_t userValue);
bool SND_IsSlotActive(int slot);
int SND_GetCurrentMusicSlot();
int SND_GetCurrentAmbiencePair();
