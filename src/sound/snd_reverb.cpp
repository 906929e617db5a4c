/*
 * Runs a four-channel reverb in place over blocks of samples, built as a feedback network of four
 * circular delay lines. SND_ReverbInit must come first; each processing call then has
 * SND_ReverbUpdate move the glided parameters towards the caller's and rebuild matrices and
 * delays, before SND_ReverbRun filters the audio with them. SndReverbState carries the filter
 * memories, write position and glided values from block to block, while the line memory belongs to
 * the caller and must outlive the state.
 */
#include "sound/snd_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Works as a wrap-around only for a power of two, hence the assert. An unsigned index of 5 minus a
// delay of 941 masks to 936 samples before the line's end.
constexpr uint32_t kLineMask = SND_REVERB_LINE_SAMPLES - 1;
static_assert((SND_REVERB_LINE_SAMPLES & kLineMask) == 0);
static_assert(sizeof(SndReverbParams) == 28 * 4);

// Samples at size 1.0, by group and line.
constexpr int32_t kBaseEarly[SND_REVERB_TAPS][SND_REVERB_LINES] = {
    {941, 149, 673, 277}, {211, 797, 421, 577}, {751, 349, 1009, 173}, {499, 613, 239, 877}};
// The zeros sit where lateMatrix also has zeros, so those taps read a line but add nothing.
constexpr int32_t kBaseLate[SND_REVERB_TAPS][SND_REVERB_LINES] = {
    {1103, 1283, 0, 0}, {1439, 1619, 0, 0}, {0, 0, 1759, 1949}, {0, 0, 751, 941}};
// The longest tap at the largest size stays inside a line.
static_assert(1949 * 16 < SND_REVERB_LINE_SAMPLES);

// Words first to last, both included, are held between lo and hi.
struct SndReverbRange {
  int first, last;
  float lo, hi;
};
// Words 0 to 2, 25 and 26 are in no range and pass through unclamped.
constexpr SndReverbRange kRanges[] = {
    {3, 5, 0.0f, 1.0f},   {6, 12, 0.0f, 4.0f},  {13, 21, 0.0f, 1.0f},
    {22, 23, 0.1f, 16.0f}, {24, 24, 0.0f, 1.0f}, {27, 27, 0.0f, 1.0f},
};

// The target comes before the start value: t of 1 gives to, t of 0 gives from.
float SND_Lerp(float t, float to, float from) { return t * to + (1.0f - t) * from; }

}  // namespace

// Words hold either floats or integers; memcpy reads the bits as a float without breaking the
// aliasing rules.
float SND_ReverbWordF(const SndReverbParams* p, int word) {
  float v;
  std::memcpy(&v, &p->words[word], sizeof(v));
  return v;
}

void SND_SetReverbWordF(SndReverbParams* p, int word, float value) {
  std::memcpy(&p->words[word], &value, sizeof(value));
}

// The zeroed words include the fade time and preset id, so the defaults use smoothing instead of a
// timed fade.
void SND_GetDefaultReverbParams(SndReverbParams* params) {
  std::memset(params, 0, sizeof(*params));
  SND_SetReverbWordF(params, SND_RV_RATE, 48000.0f);
  SND_SetReverbWordF(params, SND_RV_SMOOTHING, 0.5f);
  SND_SetReverbWordF(params, SND_RV_EARLY_GAIN, 0.8f);
  SND_SetReverbWordF(params, SND_RV_LATE_GAIN, 0.8f);
  for (int w = SND_RV_EARLY_OUT; w <= SND_RV_WET; w++) SND_SetReverbWordF(params, w, 1.0f);
  for (int w = SND_RV_EARLY_SHAPE; w < SND_RV_EARLY_SHAPE + 4; w++) SND_SetReverbWordF(params, w, 0.5f);
  SND_SetReverbWordF(params, SND_RV_EARLY_SIZE, 1.0f);
  SND_SetReverbWordF(params, SND_RV_LATE_SIZE, 1.0f);
  SND_SetReverbWordF(params, SND_RV_LATE_ANGLE, 0.5f);
  SND_SetReverbWordF(params, SND_RV_SURROUND_WET, 1.0f);
}

// A NaN from a preset becomes the low end.
void SND_ClampReverbParams(SndReverbParams* params) {
  for (const SndReverbRange& r : kRanges) {
    for (int w = r.first; w <= r.last; w++) {
      const float v = SND_ReverbWordF(params, w);
      SND_SetReverbWordF(params, w, !(v >= r.lo) ? r.lo : std::min(v, r.hi));
    }
  }
}

void SND_ReverbInit(SndReverbState* state, float (*lines)[SND_REVERB_LINE_SAMPLES]) {
  std::memset(state, 0, sizeof(*state));
  std::memset(lines, 0, sizeof(float) * SND_REVERB_LINES * SND_REVERB_LINE_SAMPLES);
  state->lines = lines;
  std::memcpy(state->baseEarly, kBaseEarly, sizeof(state->baseEarly));
  std::memcpy(state->baseLate, kBaseLate, sizeof(state->baseLate));
  SND_GetDefaultReverbParams(&state->glided);
  // A copy, because the update writes to the glided values while reading its targets. The two
  // start equal, so this call mainly fills the matrices and delays.
  SndReverbParams params = state->glided;
  SND_ReverbUpdate(&params, state, 256);
}

// Clamps the caller's parameters in place, so they may differ after the call.
void SND_ReverbUpdate(SndReverbParams* params, SndReverbState* state, int frames) {
  SND_ClampReverbParams(params);
  SndReverbParams* g = &state->glided;
  float t;
  const uint32_t fadeMs = params->words[SND_RV_FADE_MS];
  if (fadeMs) {
    g->words[SND_RV_RATE] = params->words[SND_RV_RATE];
    const float rate = SND_ReverbWordF(g, SND_RV_RATE);
    if (params->words[SND_RV_PRESET_ID] != state->lastPresetId) {
      state->fadeProgress = 0.0f;
      // The block's length as a share of the fade: 480 frames at 48000 are 10 ms, so a 1000 ms
      // fade steps by 0.01. The step is fixed when the preset changes. Since each glide starts
      // from the current value, the values close in faster than a straight line would.
      state->fadeStep = (static_cast<float>(frames) / rate) / (static_cast<float>(fadeMs) / 1000.0f);
      state->lastPresetId = params->words[SND_RV_PRESET_ID];
    } else {
      state->fadeProgress = std::min(state->fadeProgress + state->fadeStep, 1.0f);
    }
    t = state->fadeProgress;
  } else {
    const float rate = SND_ReverbWordF(g, SND_RV_RATE);
    // Larger blocks move further, so the glide depends little on block size. Smoothing 0.5 with
    // 480 frames at 48000 gives 0.5 / (100 / 10) = 0.05.
    t = (1.0f - SND_ReverbWordF(params, SND_RV_SMOOTHING)) / (rate / static_cast<float>(frames) / 10.0f);
  }
  auto glide = [&](int w) { SND_SetReverbWordF(g, w, SND_Lerp(t, SND_ReverbWordF(params, w), SND_ReverbWordF(g, w))); };
  for (int w = SND_RV_EARLY_GAIN; w <= SND_RV_LATE_OUT; w++) glide(w);
  for (int w = SND_RV_WET; w <= SND_RV_LATE_ANGLE; w++) glide(w);
  glide(SND_RV_SURROUND_WET);
  // Must follow the glide, whose late output level scales the lanes. The gains start from params
  // each time, so the scaling does not pile up from block to block.
  const float lateOut = SND_ReverbWordF(g, SND_RV_LATE_OUT);
  for (int i = 0; i < 4; i++)
    SND_SetReverbWordF(g, SND_RV_LANE_GAIN + i, SND_ReverbWordF(params, SND_RV_LANE_GAIN + i) * lateOut);
  g->words[26] = params->words[26];

  // Maps 0 to 1 onto 0 to 90 degrees. Each 2x2 block below is a reflection, so mixing a pair of
  // lines keeps its energy at any angle.
  const float angle = SND_ReverbWordF(g, SND_RV_LATE_ANGLE) * 1.5707964f;
  const float c = std::cos(angle), s = std::sin(angle);
  const float late[4][4] = {{c, s, 0, 0}, {s, -c, 0, 0}, {0, 0, -c, s}, {0, 0, s, c}};
  std::memcpy(state->lateMatrix, late, sizeof(late));
  float x[4];
  for (int k = 0; k < 4; k++)
    x[k] = std::max(0.0f, 0.707f + static_cast<float>(k) * 0.3535f * (SND_ReverbWordF(g, SND_RV_EARLY_SHAPE + k) - 1.0f));
  const float early[4][4] = {{x[0], x[3], x[2], x[1]}, {x[3], x[0], x[1], x[2]}, {x[2], x[1], x[0], x[3]}, {x[1], x[2], x[3], x[0]}};
  std::memcpy(state->earlyMatrix, early, sizeof(early));

  // Sizes come from params, not the glided copy, so delays change at once. Fractions are cut off:
  // 941 at size 0.5 becomes 470.
  const float earlySize = SND_ReverbWordF(params, SND_RV_EARLY_SIZE);
  const float lateSize = SND_ReverbWordF(params, SND_RV_LATE_SIZE);
  for (int i = 0; i < SND_REVERB_TAPS * SND_REVERB_LINES; i++) {
    state->earlyDelay[i / 4][i % 4] = static_cast<int32_t>(static_cast<float>(state->baseEarly[i]) * earlySize);
    state->lateDelay[i / 4][i % 4] = static_cast<int32_t>(static_cast<float>(state->baseLate[i]) * lateSize);
  }
}

// The network over the frames; with kTrack, also the largest magnitude written into a line.
template <bool kTrack>
static float SND_ReverbRun(SndReverbState* state, int frames, float* fl, float* fr, float* sl, float* sr) {
  float written = 0.0f;
  const SndReverbParams* g = &state->glided;
  const float k13 = SND_ReverbWordF(g, SND_RV_EARLY_DAMP), k14 = SND_ReverbWordF(g, SND_RV_LATE_OUT_DAMP);
  const float k15 = SND_ReverbWordF(g, SND_RV_INPUT_DAMP), k16 = SND_ReverbWordF(g, SND_RV_LATE_DAMP);
  const float earlyGain = SND_ReverbWordF(g, SND_RV_EARLY_GAIN), lateGain = SND_ReverbWordF(g, SND_RV_LATE_GAIN);
  const float earlyOut = SND_ReverbWordF(g, SND_RV_EARLY_OUT), direct = SND_ReverbWordF(g, SND_RV_DIRECT);
  const float wet = SND_ReverbWordF(g, SND_RV_WET), surround = SND_ReverbWordF(g, SND_RV_SURROUND_WET);
  float laneGain[4], laneWet[4];
  for (int i = 0; i < 4; i++) {
    laneGain[i] = SND_ReverbWordF(g, SND_RV_LANE_GAIN + i);
    // Even lanes are the surround outputs, as the assignments at the end of the loop show.
    laneWet[i] = (i % 2 == 0 ? surround : 1.0f) * wet;
  }
  float A[4], B[4], C[4], D[4];
  std::memcpy(A, state->input, sizeof(A));
  std::memcpy(B, state->early, sizeof(B));
  std::memcpy(C, state->output, sizeof(C));
  std::memcpy(D, state->late, sizeof(D));
  float (*lines)[SND_REVERB_LINE_SAMPLES] = state->lines;
  uint32_t w = state->writeIndex & kLineMask;
  for (int n = 0; n < frames; n++) {
    // Inputs are copied before the outputs overwrite the same buffers. Their order differs from
    // that of the outputs, so a lane number does not mean the same speaker on both sides.
    const float X[4] = {fl[n], sr[n], fr[n], sl[n]};
    float HA[4], HB[4];
    for (int grp = 0; grp < 4; grp++) {
      float ha = 0.0f, hb = 0.0f;
      for (int l = 0; l < 4; l++) {
        // Taps are read before this frame's write at w, so a delay of d fetches the sample written
        // d frames ago.
        ha += lines[l][(w - static_cast<uint32_t>(state->earlyDelay[grp][l])) & kLineMask] * state->earlyMatrix[grp][l];
        hb += lines[l][(w - static_cast<uint32_t>(state->lateDelay[grp][l])) & kLineMask] * state->lateMatrix[grp][l];
      }
      HA[grp] = ha;
      HB[grp] = hb;
    }
    for (int i = 0; i < 4; i++) {
      // One-pole smoothing: a damping of 0 passes the new value straight through, and 1 would hold
      // the old one.
      A[i] = k15 * A[i] + (1.0f - k15) * X[i];
      B[i] = k13 * B[i] + (1.0f - k13) * earlyGain * HA[i];
      D[i] = k16 * D[i] + (1.0f - k16) * lateGain * HB[i];
    }
    const float E[4] = {0.707f * (D[2] + D[3]), 0.707f * (D[3] - D[2]), 0.707f * (D[0] - D[1]), 0.707f * (D[0] + D[1])};
    float out[4];
    for (int i = 0; i < 4; i++) {
      // The late mix and the damped input go back into the lines; the early reflections in B go
      // just to the output.
      lines[i][w] = E[i] + A[i];
      if constexpr (kTrack) written = std::max(written, std::fabs(lines[i][w]));
      C[i] = k14 * C[i] + (1.0f - k14) * E[i];
      out[i] = (C[i] * laneGain[i] + A[i] * direct + B[i] * earlyOut) * laneWet[i];
    }
    sl[n] = out[0];
    fr[n] = out[1];
    sr[n] = out[2];
    fl[n] = out[3];
    w = (w + 1) & kLineMask;
  }
  // The filter memories and write position must be saved, or the next block would start with a
  // jump.
  std::memcpy(state->input, A, sizeof(A));
  std::memcpy(state->early, B, sizeof(B));
  std::memcpy(state->output, C, sizeof(C));
  std::memcpy(state->late, D, sizeof(D));
  state->writeIndex = w;
  return written;
}

void SND_ReverbProcess(SndReverbParams* params, SndReverbState* state, int frames, float* fl, float* fr,
                       float* sl, float* sr) {
  SND_ReverbUpdate(params, state, frames);
  SND_ReverbRun<false>(state, frames, fl, fr, sl, sr);
}

// Same audio as SND_ReverbProcess, and returns the largest magnitude written into the delay lines
// during this block, not the output peak.
float SND_ReverbProcessTracked(SndReverbParams* params, SndReverbState* state, int frames, float* fl, float* fr,
                               float* sl, float* sr) {
  SND_ReverbUpdate(params, state, frames);
  return SND_ReverbRun<true>(state, frames, fl, fr, sl, sr);
}

// Clears the four filter memories; the delay lines, write position and glided parameters keep
// their contents.
void SND_ReverbSilence(SndReverbState* state) {
  std::memset(state->input, 0, sizeof(state->input));
  std::memset(state->early, 0, sizeof(state->early));
  std::memset(state->output, 0, sizeof(state->output));
  std::memset(state->late, 0, sizeof(state->late));
}
