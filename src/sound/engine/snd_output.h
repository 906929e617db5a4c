#pragma once
// The output engine as the game side drives it: engine voices handed to the mixer, their
// per-frame update, stops, controls and position queries. Main thread, under the sound lock.

#include <cstdint>

#include "sound/snd_buses.h"
#include "sound/snd_mix_filter.h"
#include "sound/snd_mix_master.h"
#include "sound/snd_mix_types.h"

struct SndAlias;
struct SndSoundFile;
struct LoadedSound;
struct SndVoiceStartParams;
struct SndVoiceMixParams;
struct SndMixerVoice;

constexpr int SND_MIXED_VOICES = 110;  // engine voices 0..109 have mixer voices
constexpr uint32_t SND_DELAY_HANDED_OVER = 0xFFFFFFFFu;
constexpr uint32_t SND_HASH_MUSIC_MUTE = 0x377A7C00u;

// The game side's settings of one mixed voice; snapshots are taken from it.
struct SndVoiceMixSettings {
  uint32_t settingsVersion;
  SndFilterParams filters[4];
  float weights[2];
  float extraLowPass;  // -1: none
  float attackMs;
  float releaseMs;
  float dryGains[12];
  float sendGains[12];
  float pitch;
  uint32_t paused;
};

// Starts the engine (once); false when no output can play.
bool SND_InitOutput();
void SND_ShutdownOutput();
// Play id or -1 (the alias's bus is full); the voice's state becomes start requested (playing
// for a virtual one).
int32_t SND_StartLoadedVoice(const SndVoiceStartParams* params, int voice, int unused, bool virtualVoice);
int32_t SND_StartStreamVoice(const SndVoiceStartParams* params, int voice);
void SND_StopVoice(int voice, bool longFade);
void SND_StopVoiceNow(int voice);
void SND_SetVoiceOrigin(int voice, const float origin[3]);
void SND_PauseVoice(int voice);
void SND_ResumeVoice(int voice);
// The engine's per-frame update of one voice (streamed voices 96..109 have their own).
void SND_UpdateLoadedVoice(int voice, uint32_t msec);
void SND_UpdateStreamVoice(int voice, uint32_t msec);
void SND_SetVoicePitch(int voice, float pitch);
void SND_SetVoiceVolume(int voice, float volume);
void SND_SetVoiceVolumeScale(int voice, const float values[4]);
// gains: 6 per source channel; the dry and send volumes scale source channels 0 and 1.
void SND_SetVoiceGains(int voice, const float gains[12], float dry0, float dry1, float send0, float send1);
void SND_SetVoiceFilterSettings(int voice, const SndVoiceFilterSettings* block);
void SND_SetReverbParams(const SndReverbParams* params);
// How far the voice has played, 0..1 (wrapped into its length when wrap is set).
float SND_GetVoicePlaybackFraction(int voice, bool wrap);
uint32_t SND_GetSoundLengthMs(const SndAlias* alias);
uint32_t SND_GetSourceLengthMs(const SndSoundFile* sound);
uint32_t SND_GetStartOffsetMs(const SndVoiceStartParams* params);
// The start parameters the engine copied when the voice's start was asked for (voices 0..109).
const SndVoiceStartParams* SND_GetVoiceStartParams(int voice);
// ms into a frame count on a 128-frame grid inside the sound.
uint32_t SND_FramesForMs(uint32_t ms, uint32_t limit, uint32_t rate);
uint32_t SND_NameHash(const char* text);
// The mix always has six channels.
bool SND_IsSurroundOutput();
// The loaded sound behind an alias (kinds 1 and 3), or null.
const LoadedSound* SND_AliasLoadedSound(const SndAlias* alias);
void SND_SetVoiceState(int voice, uint32_t channels, uint32_t rate, uint32_t state);
bool SND_IsVoiceFree(int voice);
// The level meter of the voice's mixer voice (0 without one); the update keeps the level and
// a held peak that falls by 1.25 per second.
float SND_GetVoiceLevel(int voice);
void SND_UpdateVoiceLevel(int voice, uint32_t msec);

// The output engine's view of a mixed voice, for the frame update and tests.
const SndVoiceMixSettings* SND_GetVoiceMixSettings(int voice);
SndMixerVoice* SND_GetVoiceMixerVoice(int voice);
uint64_t SND_GetVoicePlayPosition(int voice);
float SND_GetVoiceVolumeScale(int voice);
SndVoiceMixParams* SND_BuildVoiceMixParams(int voice);
// Tests: where the mixer last said the voice was, in frames.
void SND_SetVoicePlayPosition(int voice, uint64_t frames);
const SndReverbParams* SND_GetCurrentReverbParams();

// The mixer thread and its parameters.
bool SND_InitMixer();
void SND_ShutdownMixer();
void SND_MixerThread(unsigned int slot);
void SND_WaitMixerPasses();
// Returns once voices stopped before the call are released by the mixer (or it has exited).
void SND_SyncWithMixer();
uint32_t SND_GetMixerCycleCount();
void SND_InitMixerState();
SndMixerParams* SND_BuildMixerParams(SndMixerParams* record);
void SND_UpdateMixerParams();
// One pass as the mixer thread runs it (tests run passes without the thread).
void SND_RunMixerPass();
// Off: the engine starts without the mixer thread and the device; passes run only when asked.
void SND_SetMixerThreadEnabled(bool enabled);
bool SND_IsMixerRunning();
