#pragma once
#include <cstdint>

#include "sound/snd_mix_filter.h"

// The mixer's 208 voices and the recycled records that carry their gains and filters.

constexpr int SND_MIXER_VOICES = 208;
constexpr int SND_VOICE_PARAM_RECORDS = 416;
constexpr int SND_VOICE_RING_SAMPLES = 1920;
constexpr int SND_VOICE_ALLOC_ROUNDS = 4;

enum SndMixerVoiceState : uint32_t {
  SND_MIXER_VOICE_FREE = 0,
  SND_MIXER_VOICE_CLAIMED = 1,
  SND_MIXER_VOICE_PLAYING = 2,
  SND_MIXER_VOICE_RELEASING = 3,
};

struct SndVoiceMixParams {
  uint32_t inUse;
  SndVoiceMixParams* next;  // free-list link
  uint32_t settingsVersion;
  SndFilterParams filters[4];
  float weights[2];
  float extraLowPass;
  float attackMs;
  float releaseMs;
  float dryGains[12];
  float sendGains[12];
  float pitch;  // 0.001..2.0
  uint32_t paused;
};

struct SndVoiceRing {
  int16_t* samples;
  uint32_t writePos;  // frames
  uint32_t buffered;  // frames
};

struct SndStreamState;
struct SndDecoderInstance;

// Where a mixer voice's samples come from: a loaded sound in memory (streams have a state).
struct SndSource {
  uint32_t channels;
  uint32_t sampleRate;
  uint32_t frameCount;
  uint32_t dataSize;
  const uint8_t* data;
  SndStreamState* stream;  // null for a loaded sound
  uint32_t aliasNameHash;
  uint32_t primed;
  uint32_t looping;
  uint32_t ended;
  uint32_t lastRequested;  // the data that ends the sound has been handed to the decoder
  uint32_t headerKnown;
  uint32_t directBus;
  int32_t startOffsetMs;
  uint32_t basePosition;  // the frame at which the data was submitted
  uint32_t packFlag;
  uint32_t startDelay;  // frames of silence before the sound
};

struct SndMixerVoice {
  uint32_t state;
  uint32_t finished;
  uint32_t started;
  uint64_t framesMixed;
  uint32_t playPosition;
  uint32_t resamplePhase;
  SndSource source;
  SndDecoderInstance* decoder;
  SndVoiceRing ring;
  uint32_t appliedVersion;
  SndFilterChain chain;
  SndBiquad extraLowPass;
  SndLevelMeter meter;
  uint32_t channels;
  float lastDryGains[12];
  float lastSendGains[12];
  uint32_t sourceRate;
  uint16_t fadeOutCount, fadeOutLength, fadeInCount, fadeInLength;
};

struct SndAlias;

void SND_InitVoicePool();
// A voice playing the alias's loaded sound from startOffsetMs after delay hundredths of a
// millisecond of silence; null when no voice or no decoder could be had.
SndMixerVoice* SND_StartLoadedMixerVoice(uint32_t aliasNameHash, const SndAlias* alias, int32_t startOffsetMs,
                                         int32_t delay);
// A voice playing the alias's stream file on the stream slot; with a head (and no start offset)
// the format is known and the head plays at once, otherwise the first chunk's read parses the
// header. Null when no voice, no stream state or no decoder could be had.
SndMixerVoice* SND_StartStreamedMixerVoice(const SndAlias* alias, int slot, uint32_t slotGeneration,
                                           int32_t startOffsetMs, const uint8_t* head, uint32_t headSize,
                                           int32_t delay);
bool SND_VoiceSourceEnded(const SndMixerVoice* voice);
uint64_t SND_VoicePosition(const SndMixerVoice* voice);
// A loaded source hands its data to the decoder once; a streamed one pumps its chunks.
void SND_UpdateSource(SndSource* source, SndDecoderInstance* decoder);
void SND_ResetSource(SndSource* source);
bool SND_SourceEnded(const SndSource* source);
uint32_t SND_SourceChannels(const SndSource* source);
uint32_t SND_SourceTotalSize(const SndSource* source);
uint32_t SND_SourceFrameCount(const SndSource* source);
bool SND_SourceLoops(const SndSource* source);
bool SND_SourceFitsOneChunk(const SndSource* source);
// The voice's stopping flag (the mixer frees it once its fade has run out).
uint32_t* SND_VoiceStoppingFlag(SndMixerVoice* voice);
void SND_MixVoice(SndMixerVoice* voice, const SndVoiceMixParams* params, SndMixBuses* buses,
                  int16_t* ring, uint32_t* stopping);
// SND_MixVoice for up to this many voices at once, with the same results one by one.
constexpr int SND_MIX_GROUP_VOICES = 4;
void SND_MixVoiceGroup(int count, SndMixerVoice* const* voices,
                       const SndVoiceMixParams* const* params, SndMixBuses* buses,
                       int16_t* const* rings, uint32_t* const* stopping);
bool SND_FetchVoiceFrames(SndMixerVoice* voice, float step, uint32_t* phase,
                          uint64_t framesMixed, int16_t* ring, float* scratch);
SndVoiceMixParams* SND_AllocParams();
SndMixerVoice* SND_AllocVoice();
// Any voice claimed, playing or not yet released.
bool SND_IsAnyVoiceInUse();
void SND_SetFirstParams(SndMixerVoice* voice, SndVoiceMixParams* record);
void SND_PublishParams(SndMixerVoice* voice, SndVoiceMixParams* record);
bool SND_VoiceHasParams(const SndMixerVoice* voice);
void SND_StopMixerVoice(SndMixerVoice* voice);
void SND_UpdateVoices();
void SND_ReleaseVoices();
void SND_ReleaseAllVoices();
void SND_MixVoices(SndMixBuses* buses);
// A pass without a device: every voice moves on as SND_MixVoices would move it, nothing is mixed.
void SND_SkipVoicePass(SndMixerVoice* voice, const SndVoiceMixParams* params, uint32_t* stopping);
void SND_SkipVoices();
int SND_FreeParamCount();
const SndVoiceMixParams* SND_CurrentVoiceParams(const SndMixerVoice* voice);
