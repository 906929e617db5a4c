#pragma once
#include <cstdint>

#include "sound/snd_mix_kernels.h"

// Records the mixer thread shares with the game side's snapshot builder.

struct SndFilterParams {
  uint32_t type;  // 0 low-pass .. 5 band-pass; anything else passes through
  float gain;     // dB, shelves, peaking and band-pass
  float frequency;
  float q;        // the low-pass reads it as a bandwidth in octaves
  uint32_t enabled;  // only the low byte is meaningful
};
static_assert(sizeof(SndFilterParams) == 20);

// Three planar six-channel buses of one pass, and which of them hold anything but zeros.
constexpr uint32_t SND_BUS_SEND = 1, SND_BUS_MAIN = 2, SND_BUS_DIRECT = 4;
struct alignas(16) SndMixBuses {
  float send[SND_MIX_CHANNELS * SND_MIX_BLOCK_FRAMES];
  float main[SND_MIX_CHANNELS * SND_MIX_BLOCK_FRAMES];
  float direct[SND_MIX_CHANNELS * SND_MIX_BLOCK_FRAMES];
  uint32_t written;  // SND_BUS_* of the buses written since they were last cleared
};

constexpr int SND_REVERB_PARAM_WORDS = 28;
struct SndReverbParams {
  uint32_t words[SND_REVERB_PARAM_WORDS];  // f32 or u32 per word; read by the reverb
};

struct SndMixerParams {
  SndReverbParams reverb;
  float outputPreGain;
  double limiterRelease;  // per sample
  float limiterDrive;     // the limiter works from 1.0
  int32_t limiterHold;    // samples
  uint32_t outputSampleRate;
  float masterVolume;
  uint32_t inUse;
  float lfeToMain;
  float lfeLevel;
};
