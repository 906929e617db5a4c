#pragma once
// Changing and ending sounds that already play: fades and their stepping, the master fade,
// volume by play id, stops by flags, entity, alias and play id, and the renewal rule that
// ends looping sounds nobody asks for any more.

#include <cstdint>

#include "sound/snd_buses.h"

constexpr uint32_t SND_DVAR_EFFECTS_VOLUME = 0x7E8B08DE;
constexpr uint32_t SND_DVAR_LOOP_FADE_IN_MS = 0xB998255A;

// SND_StopSounds flags.
constexpr int SND_STOP_KEEP_REVERB = 0x1;
constexpr int SND_STOP_KEEP_MUSIC = 0x2;
constexpr int SND_STOP_KEEP_AMBIENCE = 0x4;
constexpr int SND_STOP_ONLY_STREAMED = 0x8;

void SND_FadeStep(SndFade* fade, float msec);
// Linear towards clamp(value, lo, hi) over ms (1 below 2); the curved flag is kept.
void SND_SetFadeTarget(SndFade* fade, float value, float lo, float hi, int ms);
// The master fade along the curve; 0 over 0 ms stops everything at once.
void SND_FadeAllSounds(float target, int ms);
// Per frame: bus and group fades (held while the game is paused), the master fade, and the
// gains that follow the volume settings.
void SND_UpdateFades(float msec);
int SND_FadeVolModGroup(int group, float target, int ms);
// Below 1 ms the volume jumps to the value (unclamped); otherwise it follows the decibel curve
// to the value clamped to 0..1 over ms.
void SND_FadeVoiceVolume(int voice, float value, int ms);
int SND_GetLoopFadeInMs();
// Volume × the voice's base volume, linear over ms; 0 ms acts at once. False for ids 0 and -1
// and ids no voice has.
bool SND_SetSoundVolumeById(int32_t playId, float volume, int ms);
// The same, then along the secondary chain, each step taking the next time of the list unless
// it is negative; count is the list's length.
bool SND_SetSoundVolumeChain(int32_t playId, float volume, const int* msList, int count);

// The entity's overrides and scales, stored for its later sounds (not for entities 65535 and
// 2046) and applied at once to the voices it has.
void SND_SetEntPitch(uint32_t entity, float pitch, int ms);
void SND_SetEntPitchScale(uint32_t entity, float scale, int ms);
void SND_SetEntVolume(uint32_t entity, float volume, int ms);
void SND_SetEntVolumeScale(uint32_t entity, float scale, int ms);
// The entity's first voice of that alias (or blend alias) name fades to 0 with its secondary
// chain; a looping voice is left alone.
void SND_FadeOutSoundAliasOnEnt(uint32_t entity, const char* name, int ms);
// A music or ambience slot's voice: false when there is none or its fade rests at 0 (it is
// stopped then); otherwise its keep-alive stamp is renewed.
bool SND_RenewSlotVoice(int slot);
// The second voice of an ambience pair reads its position through the first while both
// share a start delay, so the halves stay in step; any other voice is its own partner.
int SND_GetSlotPartner(int voice);
// 1 when the voice's alias chains on, does not loop and has played to its end; the chain
// then plays.
int SND_CheckVoiceEnded(int voice);
// The voice stops; the chain list's alias picked for its entity plays where it was, unless
// it is the same alias.
void SND_PlayChainAlias(int voice);
void SND_PauseGame();
void SND_ResumeGame();

void SND_StopSounds(int flags);
// name null: every voice of the entity.
void SND_StopSoundAliasOnEnt(uint32_t entity, const char* name);
void SND_StopEntSounds(uint32_t entity);
bool SND_StopSoundById(int32_t playId);
bool SND_IsPlayIdPlaying(int32_t playId);
// Looping voices whose keep-alive stamp was not renewed since the last call stop.
void SND_ExpireLoopingVoices(bool paused);
// The game side of a stopped voice: its pending notifications are delivered with duration 0.
void SND_FreeVoiceRecord(int voice);
// Zone changes: each playing voice's alias and blend alias are remembered by list name and
// index before zones unload and found again after they load (an error when the list is gone).
void SND_SaveVoiceAliasRefs();
void SND_RestoreVoiceAliasRefs();
