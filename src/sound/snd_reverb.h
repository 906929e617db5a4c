#pragma once
// The mixer's reverb: a feedback delay network of four lines over the send bus's four corner
// channels (front left, front right, surround left, surround right), replaced in place; the
// centre and LFE pass through. Its parameters glide, so room changes never jump.

#include <cstdint>

#include "sound/snd_mix_types.h"

constexpr int SND_REVERB_LINES = 4;
constexpr int SND_REVERB_LINE_SAMPLES = 32768;
constexpr int SND_REVERB_TAPS = 4;  // groups; each reads every line once

// Parameter words (f32 unless noted).
enum SndReverbWord {
  SND_RV_RATE = 0,
  SND_RV_FADE_MS = 1,    // u32; 0 glides by smoothing
  SND_RV_PRESET_ID = 2,  // u32; a change restarts the fade
  SND_RV_SMOOTHING = 3,
  SND_RV_EARLY_GAIN = 4,
  SND_RV_LATE_GAIN = 5,
  SND_RV_EARLY_OUT = 6,
  SND_RV_LATE_OUT = 7,
  SND_RV_LANE_GAIN = 8,  // 8..11
  SND_RV_WET = 12,
  SND_RV_EARLY_DAMP = 13,
  SND_RV_LATE_OUT_DAMP = 14,
  SND_RV_INPUT_DAMP = 15,
  SND_RV_LATE_DAMP = 16,
  SND_RV_EARLY_SHAPE = 17,  // 17..20
  SND_RV_DIRECT = 21,
  SND_RV_EARLY_SIZE = 22,
  SND_RV_LATE_SIZE = 23,
  SND_RV_LATE_ANGLE = 24,
  SND_RV_SURROUND_WET = 27,
};

struct alignas(16) SndReverbState {
  float earlyMatrix[SND_REVERB_TAPS][SND_REVERB_LINES];
  int32_t earlyDelay[SND_REVERB_TAPS][SND_REVERB_LINES];
  float lateMatrix[SND_REVERB_TAPS][SND_REVERB_LINES];
  int32_t lateDelay[SND_REVERB_TAPS][SND_REVERB_LINES];
  float input[4];      // A
  float early[4];      // B
  float output[4];     // C
  float late[4];       // D
  SndReverbParams glided;
  int32_t baseEarly[SND_REVERB_TAPS * SND_REVERB_LINES];
  int32_t baseLate[SND_REVERB_TAPS * SND_REVERB_LINES];
  uint32_t writeIndex;
  float fadeProgress;
  float fadeStep;
  uint32_t lastPresetId;
  float (*lines)[SND_REVERB_LINE_SAMPLES];
};

float SND_ReverbWordF(const SndReverbParams* p, int word);
void SND_SetReverbWordF(SndReverbParams* p, int word, float value);

void SND_GetDefaultReverbParams(SndReverbParams* params);
void SND_ClampReverbParams(SndReverbParams* params);
// lines: four lines of SND_REVERB_LINE_SAMPLES floats, cleared here.
void SND_ReverbInit(SndReverbState* state, float (*lines)[SND_REVERB_LINE_SAMPLES]);
void SND_ReverbUpdate(SndReverbParams* params, SndReverbState* state, int frames);
void SND_ReverbProcess(SndReverbParams* params, SndReverbState* state, int frames, float* fl, float* fr,
                       float* sl, float* sr);
// The same, answering the largest magnitude the pass wrote into the lines: a network fed silence
// whose lines held nothing above a level for a whole line's length has nothing left to give.
float SND_ReverbProcessTracked(SndReverbParams* params, SndReverbState* state, int frames, float* fl, float* fr,
                               float* sl, float* sr);
// The running values cleared (the lines are left as they are).
void SND_ReverbSilence(SndReverbState* state);
