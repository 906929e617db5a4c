#pragma once
#include <cstdint>

#include "sound/snd_mix_filter.h"

// The end of a pass: virtualised stereo, bus sum, LFE, gains, limiter and rate conversion.

constexpr int SND_MIX_OUT_MAX_FRAMES = 1920;
constexpr int SND_VIRT_LANES = 6;
constexpr int SND_VIRT_MAX_DELAY = 768;
constexpr uint32_t SND_HASH_VIRTUALIZE = 0xf4583488u;
constexpr uint32_t SND_HASH_SPEAKER_MODE = 0x3e0e201cu;
constexpr int SND_SPEAKER_MODE_VIRTUAL = 50;

struct SndLimiterState {
  double envelope;
  int32_t hold;
};

struct SndResampleState {
  float last[SND_MIX_CHANNELS];
  uint32_t phase;  // 15-bit fraction
};

struct SndVirtLane {
  int source;
  int target;
  int delay;
  float cutoff;
  float gain;
  float line[SND_VIRT_MAX_DELAY];
  SndBiquad lowPass;
};

struct SndMasterState {
  SndLimiterState limiter;
  SndResampleState resample;
  SndVirtLane lanes[SND_VIRT_LANES];
};

// The master output block: interleaved FL FR C LFE SL SR.
struct alignas(16) SndMixFrame {
  float samples[SND_MIX_OUT_MAX_FRAMES * SND_MIX_CHANNELS];
};

int SND_OutputFrames(uint32_t rate);
void SND_InitMasterState(SndMasterState* state);
void SND_MasterProcess(SndMixBuses* buses, float* out, const SndMixerParams* params,
                       SndMasterState* state);
// Whether the stage has a state of its own that silence still moves (the virtualiser's lanes):
// then silence goes through SND_MasterProcess like any block.
bool SND_MasterRingsOn();
// SND_MasterProcess of all-zero buses, without reading them: the same output and state.
void SND_MasterSilentBlock(float* out, const SndMixerParams* params, SndMasterState* state);
void SND_Limiter(float drive, double release, int32_t hold, SndLimiterState* state, float* block);
void SND_RedistributeLfe(int channels, int frames, const float* planar, float* out,
                         float lfeToMain, float lfeLevel);
void SND_ResampleOutput(float* block, SndResampleState* state, uint32_t rate, int outFrames);
