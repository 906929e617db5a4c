#pragma once
#include <cstdint>

#include "sound/snd_mix_types.h"

// Biquads (direct form I, floats), the crossfaded voice filter chain and the level meter.

struct SndBiquad {
  float history[8];  // per channel: x1, x2, y1, y2
  float b0, b1, b2, a1, a2;
};

struct SndFilterStage {
  float b0, b1, b2, a1, a2;
  float history[8];
  uint32_t type;
  float gain;
  float frequency;
  float q;
  uint32_t enabled;  // the low byte is the active byte
};

struct SndFilterChain {
  SndFilterStage stages[4];  // stage 0 A, stage 1 A, stage 0 B, stage 1 B
  uint8_t anyActive;
};

// The filter part of a voice snapshot: four params, then one A-share per stage.
struct SndFilterBlock {
  SndFilterParams params[4];
  float weights[2];
};

struct SndLevelMeter {
  float rise;
  float fall;  // negative
  float level;
};

struct SndVoiceFilterSettings {
  SndFilterParams params[4];
  float weights[2];
  float extraLowPass;  // -1: none
  float attackMs;
  float releaseMs;
};

constexpr float SND_FILTER_BYPASS_HZ = 20000.0f;

uint8_t SND_CalcBiquad(SndFilterStage* stage, const SndFilterParams* params, float rate);
void SND_SetupFilterChain(SndFilterChain* chain, const SndFilterParams* params, float rate);
void SND_ResetFilterChain(SndFilterChain* chain);
void SND_DefaultFilterSettings(SndVoiceFilterSettings* settings);
void SND_ApplyFilterChain(SndFilterChain* chain, const SndFilterBlock* block, float* samples,
                          int frames, int channels);
void SND_InitBiquad(SndBiquad* biquad);
void SND_CalcLowPass(SndBiquad* biquad, float cutoff, float rate);
void SND_ApplyBiquad(SndBiquad* biquad, float* samples, int frames, int channels);
void SND_SetLevelMeterTimes(SndLevelMeter* meter, float attackMs, float releaseMs, float rate);
void SND_MeterMono(SndLevelMeter* meter, const float* samples, int count);
void SND_MeterStereo(SndLevelMeter* meter, const float* planar, int count);
// SND_ApplyBiquad then the mono or stereo meter over the same frames, in one pass.
void SND_ApplyBiquadAndMeter(SndBiquad* biquad, SndLevelMeter* meter, float* samples,
                             int frames, int channels);
// True when the meter's step can clamp by a min and a max (a rise above 0, a fall below 0).
bool SND_MeterClampsByMinMax(const SndLevelMeter* meter);
// SND_ApplyBiquadAndMeter on 1..4 mono blocks side by side; every meter clamps by min/max.
void SND_ApplyBiquadAndMeterLanes(int count, SndBiquad* const* biquads,
                                  SndLevelMeter* const* meters, float* const* samples,
                                  int frames);
