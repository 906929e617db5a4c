#pragma once
// The game side's sound records: a request to play, the start parameters built from it, the
// voice slots the output engine and the mixer read, the listener, the per-entity overrides and
// occlusion, and the reverb levels. All live in fixed global tables.

#include <cstdint>

#include "sound/snd_buses.h"
#include "sound/snd_types.h"

// Voice ranges: 2-D loaded, spatialised loaded, streamed, virtual (kept in time, not mixed).
constexpr int SND_FIRST_2D_VOICE = 0;
constexpr int SND_FIRST_3D_VOICE = 32;
constexpr int SND_FIRST_STREAM_VOICE = 96;
constexpr int SND_FIRST_VIRTUAL_VOICE = 110;

constexpr uint32_t SND_WORLD_ENTITY = 2046;
constexpr uint32_t SND_FREE_ENTITY = 2047;
constexpr uint32_t SND_NO_ENTITY = 65535;
constexpr int SND_MAX_ENTITY_PARAMS = 110;
constexpr int SND_MAX_OCCLUSION_RECORDS = 128;
constexpr int SND_OCCLUSION_ENTITY_COUNT = 3360;
constexpr int SND_MAX_REVERB_LEVELS = 6;
constexpr int SND_REVERB_NAME_SIZE = 32;
constexpr int SND_MAX_VOICE_NOTIFIES = 3;

// playFlags of a request.
constexpr uint32_t SND_PLAY_RENEW_PITCH = 0x1;
constexpr uint32_t SND_PLAY_RENEW_VOLUME = 0x2;
constexpr uint32_t SND_PLAY_TIE_SECONDARY_VOLUME = 0x4;

enum SndVoiceState : uint32_t {
  SND_VOICE_FREE = 0,
  SND_VOICE_START_REQUESTED = 1,
  SND_VOICE_PLAYING = 2,
};

enum SndNotifyKind : uint32_t {
  SND_NOTIFY_SUBTITLE = 0,
  SND_NOTIFY_ENTITY_DURATION = 1,
  SND_NOTIFY_AMBIENT_ENDED = 2,
};

struct SndPlayRequest {
  const SndAlias* alias;
  const SndAlias* blendAlias;  // alias when not blending
  float blend;
  float volume;
  float pitch;
  uint32_t entityNumber;
  float origin[3];
  uint32_t startOffsetMs;
  uint8_t maxPriority;
  float timescaleWeight;
  uint32_t userValue;
  uint32_t playFlags;
  uint32_t extraTime;  // hundredths of a millisecond
  uint8_t extraFlag;
  uint32_t protectMs;
  int32_t groupId;  // -1: none
};

struct SndVoiceStartParams {
  const SndAlias* alias;
  const SndAlias* blendAlias;
  float blend;
  uint32_t entityNumber;
  float origin[3];
  float volume;
  float baseVolume;
  float basePitch;
  float mixVolume;
  float sharedGain;
  float falloff;
  float pitch;
  float distance;
  uint32_t startOffsetMs;
  float startFraction;
  uint32_t startDelayMs;
  float timescaleWeight;
  uint32_t userValue;
  uint8_t priority;
  float smartpanAttenuation;
  float ducked;
  uint32_t extraTime;
  uint8_t extraFlag;
  uint32_t protectMs;
  int32_t skipVoice;  // left out of instance counting; -1 none
};

struct SndVoiceNotify {
  uint32_t kind;
  uint64_t value;
};

struct SndVoice {
  uint32_t state;
  uint32_t channelCount;
  uint32_t sampleRate;
  uint32_t entityNumber;
  uint32_t startDelayMs;
  uint32_t startTime;
  uint32_t keepAliveStamp;
  int32_t durationMs;  // -1 unknown, 0 looping
  uint32_t playId;
  SndVoiceNotify notifies[SND_MAX_VOICE_NOTIFIES];
  int32_t notifyCount;
  float baseVolume;
  float mixVolume;
  float sharedGain;
  float falloff;
  float distance;
  float smartpanAttenuation;
  float smartpan;
  SndFade volumeFade;
  float basePitch;
  SndFade pitchFade;
  const SndAlias* alias;
  const SndAlias* blendAlias;
  uint32_t voiceIndex;
  float mixLevel;
  float mixLevelHold;
  uint32_t aliasIndex;
  uint32_t blendAliasIndex;
  float blend;
  float origin[3];
  float localOffset[3];
  uint8_t paused;
  SndFade occlusionFade;
  uint32_t nextOcclusionTrace;
  float timescaleWeight;
  uint8_t priority;
  float ducked;
  float muteAmount;
  uint32_t userValue;
  uint32_t createTime;
  uint32_t extraTime;
  uint8_t extraFlag;
  int32_t secondaryPlayId;
  uint8_t startedThisFrame;
  uint32_t protectMs;
  int32_t groupId;
};

struct SndListener {
  float origin[3];
  float axis[3][3];
  float speed;
  uint32_t entityNumber;
  uint8_t active;
};

struct SndEntityParams {
  uint32_t entityNumber;  // SND_FREE_ENTITY when free
  float pitchOverride;    // -1: none
  float pitchScale;
  float volumeOverride;   // -1: none
  float volumeScale;
};

struct SndEntityOcclusion {
  uint32_t entityNumber;
  SndFade occlusionFade;
  int32_t lastStepTime;
  uint32_t nextTrace;
};

struct SndReverbLevel {
  char name[SND_REVERB_NAME_SIZE];
  float dryCurrent;
  float dryTarget;
  float dryRate;
  float wetCurrent;
  float wetTarget;
  float wetRate;
  uint8_t active;
};

// The driver globals asset's gains; all 0 when the asset is missing.
struct SndDriverGains {
  float master;
  float speakerA;  // speaker configuration 1
  float speakerB;  // configurations 2 and 50
  float speakerC;  // any other
  float lfeToMain;  // the mixer's two values
  float lfeLevel;
};

// The sound system's state beside the buses and groups.
struct SndGlobals {
  SndVoice voices[SND_MAX_VOICES];
  int32_t voiceBus[SND_MAX_VOICES];  // -1 when free
  float audibleVolume[SND_MAX_VOICES];
  SndListener listener;
  SndEntityParams entityParams[SND_MAX_ENTITY_PARAMS];
  SndEntityOcclusion occlusion[SND_MAX_OCCLUSION_RECORDS];
  uint16_t occlusionMap[SND_OCCLUSION_ENTITY_COUNT];
  uint32_t occlusionLastUse[SND_MAX_OCCLUSION_RECORDS];
  SndReverbLevel reverbLevels[SND_MAX_REVERB_LEVELS];
  int currentReverbLevel;
  SndFade masterFade;
  float effectsVolume;  // snd_effectsVolume as the voices read it
  SndDriverGains driver;
  float outputGain;  // driver master gain × snd_volume
  uint8_t gamePaused;
  uint32_t nextPlayId;
  int32_t groupIdCounter;
  uint8_t duckPriority;
  float duckLevel;
  float duckLoudness;
  int32_t slotVoices[6];  // the music and ambience slots' voices
  uint32_t timeMs;
  uint32_t keepAliveStamp;
};

extern SndGlobals g_snd;

// Everything back to start-up: no voices, fades at 1.0, reverb at its base level, the entity
// overrides cleared, play ids from 1; times at now.
void SND_ResetSoundState(uint32_t now);
void SND_ClearEntityParamTable();
// The entity's override slot, or null when it has none.
SndEntityParams* SND_FindEntityParams(uint32_t entityNumber);
// The entity's slot, taking the first free one; null when all are taken.
SndEntityParams* SND_GetEntityParams(uint32_t entityNumber);
