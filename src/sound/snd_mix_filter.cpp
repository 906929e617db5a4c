/*
 * Filters and meters blocks of samples held as one plane per channel. For the voice chain,
 * SND_SetupFilterChain turns parameters into coefficients through SND_CalcBiquad, and
 * SND_ApplyFilterChain runs two rounds, each blending an A and a B stage by weight. A separate
 * single biquad takes its coefficients from SND_CalcLowPass and can run together with a level
 * meter, in one walk or in up to four lanes. Histories and meter levels live in the caller's
 * structures and carry over, so blocks must come in order.
 */
#include "sound/snd_mix_filter.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

// Keeps the chain's history out of denormals.
static constexpr float SND_FILTER_DC = 2.3283064e-10f;
// Half of ln 2, the factor in the usual formula that turns a bandwidth in octaves into a biquad's
// alpha.
static constexpr float SND_LN2_HALF = 0.3465736f;
static constexpr int SND_MAX_CHAIN_SAMPLES = 2 * SND_MIX_BLOCK_FRAMES;

static bool SND_SameParams(const SndFilterStage* s, const SndFilterParams* p) {
  return uint8_t(p->enabled) == uint8_t(s->enabled) && p->frequency == s->frequency &&
         p->gain == s->gain && p->q == s->q && p->type == s->type;
}

uint8_t SND_CalcBiquad(SndFilterStage* stage, const SndFilterParams* params, float rate) {
  uint8_t enabled = uint8_t(params->enabled);
  // Unchanged parameters keep both coefficients and history, so a steady filter runs on across
  // blocks without a break.
  if (SND_SameParams(stage, params)) return enabled;
  stage->type = params->type;
  stage->gain = params->gain;
  stage->frequency = params->frequency;
  stage->q = params->q;
  stage->enabled = params->enabled;
  float ratio = params->frequency / rate;
  // A low pass or high shelf set to 20000 Hz or more, or to at least half the sample rate, is not
  // run: 12000 Hz at a rate of 24000 gives a ratio of 0.5 and returns 0. Coefficients and history
  // stay old in that case, so the caller has to treat the stage as inactive.
  if ((params->type == 0 || params->type == 3) &&
      (params->frequency >= SND_FILTER_BYPASS_HZ || ratio >= 0.5f))
    return 0;
  float w0 = 2.0f * float(M_PI) * ratio;
  std::memset(stage->history, 0, sizeof(stage->history));
  float c = std::cos(w0), s = std::sin(w0);
  // q means two things: for type 0 it is a bandwidth in octaves, for the other types the usual Q.
  float alpha = params->type == 0 ? s * std::sinh(SND_LN2_HALF * params->q * w0 / s)
                                  : s / (2.0f * params->q);
  float A = 1.0f;
  // The shelves and the peak reach a gain of A squared, hence 40 rather than 20: 20 dB gives an A
  // of about 3.16, and its square is a tenfold level.
  if (params->type >= 2 && params->type <= 5) A = float(std::pow(10.0, double(params->gain) / 40.0));
  float sa = 2.0f * std::sqrt(A) * alpha;
  float b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  // By their formulas the types are 0 low pass, 1 high pass, 2 low shelf, 3 high shelf, 4 peak and
  // 5 band pass scaled by A. A type above 5 keeps the values set above, which pass the signal
  // unchanged.
  switch (params->type) {
    case 0:
      b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2;
      a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha;
      break;
    case 1:
      b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2;
      a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha;
      break;
    case 2:
      b0 = A * ((A + 1) - (A - 1) * c + sa); b1 = 2 * A * ((A - 1) - (A + 1) * c);
      b2 = A * ((A + 1) - (A - 1) * c - sa);
      a0 = (A + 1) + (A - 1) * c + sa; a1 = -2 * ((A - 1) + (A + 1) * c);
      a2 = (A + 1) + (A - 1) * c - sa;
      break;
    case 3:
      b0 = A * ((A + 1) + (A - 1) * c + sa); b1 = -2 * A * ((A - 1) + (A + 1) * c);
      b2 = A * ((A + 1) + (A - 1) * c - sa);
      a0 = (A + 1) - (A - 1) * c + sa; a1 = 2 * ((A - 1) - (A + 1) * c);
      a2 = (A + 1) - (A - 1) * c - sa;
      break;
    case 4:
      b0 = 1 + alpha * A; b1 = -2 * c; b2 = 1 - alpha * A;
      a0 = 1 + alpha / A; a1 = -2 * c; a2 = 1 - alpha / A;
      break;
    case 5:
      b0 = A * alpha; b1 = 0; b2 = -A * alpha;
      a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha;
      break;
    default:
      break;
  }
  stage->b0 = b0 / a0;
  stage->b1 = b1 / a0;
  stage->b2 = b2 / a0;
  stage->a1 = a1 / a0;
  stage->a2 = a2 / a0;
  return enabled;
}

void SND_SetupFilterChain(SndFilterChain* chain, const SndFilterParams* params, float rate) {
  uint8_t any = 0;
  for (int i = 0; i < 4; i++) {
    SndFilterStage* stage = &chain->stages[i];
    uint8_t active = 0;
    if (uint8_t(params[i].enabled)) active = SND_CalcBiquad(stage, &params[i], rate);
    // The low byte takes the result, not the request. A stage bypassed for its frequency thus
    // holds 0 while its parameters ask for it, so SND_SameParams fails on the next call and the
    // bypass test runs again; otherwise the early return would report the stage active.
    stage->enabled = (stage->enabled & ~0xFFu) | active;
    any |= active;
  }
  chain->anyActive = any;
}

void SND_ResetFilterChain(SndFilterChain* chain) {
  for (SndFilterStage& stage : chain->stages) {
    stage.type = 0;
    stage.gain = 1.0f;
    stage.frequency = SND_FILTER_BYPASS_HZ;
    stage.q = 1.0f;
    std::memset(stage.history, 0, sizeof(stage.history));
    // The coefficients stay as they are: with the active byte at 0, the next enabled parameters
    // differ from the stage and SND_CalcBiquad computes new ones.
    stage.enabled &= ~0xFFu;
  }
  chain->anyActive = 0;
}

void SND_DefaultFilterSettings(SndVoiceFilterSettings* settings) {
  for (SndFilterParams& p : settings->params) p = {0, 1.0f, SND_FILTER_BYPASS_HZ, 1.0f, 0};
  settings->weights[0] = settings->weights[1] = 0.0f;
  settings->extraLowPass = -1.0f;
  settings->attackMs = 60.0f;
  settings->releaseMs = 83.0f;
}

// One plane through five coefficients and a four-value history.
static void SND_RunBiquadPlane(float b0, float b1, float b2, float a1, float a2, float* h,
                               float* x, int n, float dc) {
  float x1 = h[0], x2 = h[1], y1 = h[2], y2 = h[3];
  for (int i = 0; i < n; i++) {
    // The offset goes in before the input is stored, so x1 and x2 carry it too. The single biquad
    // passes 0 for it.
    float in = x[i] + dc;
    float y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1; x1 = in; y2 = y1; y1 = y;
    x[i] = y;
  }
  h[0] = x1; h[1] = x2; h[2] = y1; h[3] = y2;
}

// Planes lie one block length apart, as in the voice's scratch block.
static void SND_RunStage(SndFilterStage* s, float* x, int frames, int channels) {
  for (int c = 0; c < channels; c++)
    SND_RunBiquadPlane(s->b0, s->b1, s->b2, s->a1, s->a2, s->history + 4 * c,
                       x + c * SND_MIX_BLOCK_FRAMES, frames, SND_FILTER_DC);
}

void SND_ApplyFilterChain(SndFilterChain* chain, const SndFilterBlock* block, float* samples,
                          int frames, int channels) {
  if (!chain->anyActive || (channels != 1 && channels != 2)) return;
  if (frames < 0 || frames > SND_MIX_BLOCK_FRAMES) return;
  // Whole planes are copied in and out whatever frames says, so samples must hold a full block for
  // each channel.
  int n = channels * SND_MIX_BLOCK_FRAMES;
  alignas(16) float x[SND_MAX_CHAIN_SAMPLES];
  alignas(16) float y[SND_MAX_CHAIN_SAMPLES];
  std::memcpy(x, samples, sizeof(float) * n);
  std::memcpy(y, samples, sizeof(float) * n);
  for (int i = 0; i < 2; i++) {
    float w = block->weights[i];
    SndFilterStage* a = &chain->stages[i];
    SndFilterStage* b = &chain->stages[i + 2];
    // A side with a share of 0.001 or less is not run, and its history stands still meanwhile.
    bool ranA = uint8_t(a->enabled) && w > 0.001f;
    bool ranB = uint8_t(b->enabled) && 1.0f - w > 0.001f;
    if (ranA) SND_RunStage(a, x, frames, channels);
    if (ranB) SND_RunStage(b, y, frames, channels);
    if (!ranA && !ranB) continue;
    // Both copies take the blend, so the next round feeds A and B the same input: a w of 0.25
    // makes each sample a quarter x and three quarters y. A side that did not run adds its
    // unfiltered input by its weight.
    for (int k = 0; k < n; k++) x[k] = y[k] = w * x[k] + (1.0f - w) * y[k];
  }
  std::memcpy(samples, x, sizeof(float) * n);
}

void SND_InitBiquad(SndBiquad* biquad) { std::memset(biquad->history, 0, sizeof(biquad->history)); }

void SND_CalcLowPass(SndBiquad* biquad, float cutoff, float rate) {
  float f = std::fmin(cutoff, SND_FILTER_BYPASS_HZ);
  f = std::fmin(f, rate * 0.5f);
  float w0 = 2.0f * float(M_PI) * f / rate;
  float c = std::cos(w0), s = std::sin(w0);
  // The alpha of type 0 with a bandwidth of one octave. Unlike SND_CalcBiquad, this leaves the
  // history alone, so the cutoff can move between blocks while the filter runs on; SND_InitBiquad
  // has to clear it before the first run.
  float alpha = s * std::sinh(SND_LN2_HALF * w0 / s);
  float a0 = 1 + alpha;
  biquad->b0 = biquad->b2 = (1 - c) / 2 / a0;
  biquad->b1 = (1 - c) / a0;
  biquad->a1 = -2 * c / a0;
  biquad->a2 = (1 - alpha) / a0;
}

void SND_ApplyBiquad(SndBiquad* biquad, float* samples, int frames, int channels) {
  if (channels != 1 && channels != 2) return;
  for (int c = 0; c < channels; c++)
    SND_RunBiquadPlane(biquad->b0, biquad->b1, biquad->b2, biquad->a1, biquad->a2,
                       biquad->history + 4 * c, samples + c * SND_MIX_BLOCK_FRAMES, frames, 0.0f);
}

void SND_SetLevelMeterTimes(SndLevelMeter* meter, float attackMs, float releaseMs, float rate) {
  // The steps are the largest change per sample. 60 ms at 48000 Hz is 2880 samples, so the level
  // climbs by at most 1/2880 and needs the full 60 ms from 0 to 1. A time of 0 gives an infinite
  // step, and the level follows the signal at once.
  meter->rise = 1.0f / (attackMs * 0.001f * rate);
  meter->fall = -1.0f / (releaseMs * 0.001f * rate);
}

// fmin/fmax by comparison (NaN rules kept) and the level in a register: library calls and
// reloads cost more than the step itself. With a rise above 0 and a fall below 0 the clamp is
// min(rise, d) then max(., fall), the same result (a NaN difference gives the fall) without a
// branch on the signal.
template <bool kMinMax>
static float SND_MeterStep(float level, float rise, float fall, float x) {
  float d = x - level;
  if (kMinMax) {
    // Both comparisons are false for a NaN difference, so up becomes the NaN and then the fall
    // wins. With the second one turned round, the NaN would enter the level and stay there.
    float up = rise < d ? rise : d;
    return level + (up > fall ? up : fall);
  }
  if (d > 0.0f)
    d = d > rise ? rise : d;
  else
    d = d < fall || d != d ? fall : d;
  return level + d;
}

// Without the right signs the two forms of the step part: with rise 1 and fall 0.5, a difference
// of 0.1 comes out as 0.5 by min and max but as 0.1 by branches. A NaN in either field also gives
// false.
bool SND_MeterClampsByMinMax(const SndLevelMeter* meter) {
  return meter->rise > 0.0f && meter->fall < 0.0f;
}

template <bool kMinMax>
static void SND_MeterMonoRun(SndLevelMeter* meter, const float* samples, int count) {
  float level = meter->level, rise = meter->rise, fall = meter->fall;
  for (int i = 0; i < count; i++)
    level = SND_MeterStep<kMinMax>(level, rise, fall, std::fabs(samples[i]));
  meter->level = level;
}

template <bool kMinMax>
static void SND_MeterStereoRun(SndLevelMeter* meter, const float* planar, int count) {
  float level = meter->level, rise = meter->rise, fall = meter->fall;
  for (int i = 0; i < count; i++) {
    // The right channel lies a full block after the left, however small count is. Two channels at
    // 1.0 read about 1.416, so the level can pass 1.
    float x = (std::fabs(planar[i]) + std::fabs(planar[SND_MIX_BLOCK_FRAMES + i])) * 0.70794576f;
    level = SND_MeterStep<kMinMax>(level, rise, fall, x);
  }
  meter->level = level;
}

void SND_MeterMono(SndLevelMeter* meter, const float* samples, int count) {
  if (SND_MeterClampsByMinMax(meter))
    SND_MeterMonoRun<true>(meter, samples, count);
  else
    SND_MeterMonoRun<false>(meter, samples, count);
}

void SND_MeterStereo(SndLevelMeter* meter, const float* planar, int count) {
  if (SND_MeterClampsByMinMax(meter))
    SND_MeterStereoRun<true>(meter, planar, count);
  else
    SND_MeterStereoRun<false>(meter, planar, count);
}

// The single biquad and the meter in one walk over the block: each is a chain of dependent
// steps, and run side by side the two chains overlap instead of adding up. The same steps in
// the same order as SND_ApplyBiquad followed by SND_MeterMono or SND_MeterStereo.
template <bool kMinMax, bool kStereo>
static void SND_BiquadMeterRun(SndBiquad* biquad, SndLevelMeter* meter, float* samples,
                               int frames) {
  const float b0 = biquad->b0, b1 = biquad->b1, b2 = biquad->b2, a1 = biquad->a1,
              a2 = biquad->a2;
  // For stereo the left plane is filtered to its end first; the loop then filters the right one
  // and meters it together with samples[i], which by now holds the filtered left.
  if (kStereo) SND_RunBiquadPlane(b0, b1, b2, a1, a2, biquad->history, samples, frames, 0.0f);
  float* h = biquad->history + (kStereo ? 4 : 0);
  float* x = samples + (kStereo ? SND_MIX_BLOCK_FRAMES : 0);
  float x1 = h[0], x2 = h[1], y1 = h[2], y2 = h[3];
  float level = meter->level, rise = meter->rise, fall = meter->fall;
  for (int i = 0; i < frames; i++) {
    float in = x[i];
    float y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1; x1 = in; y2 = y1; y1 = y;
    x[i] = y;
    float m = kStereo ? (std::fabs(samples[i]) + std::fabs(y)) * 0.70794576f : std::fabs(y);
    level = SND_MeterStep<kMinMax>(level, rise, fall, m);
  }
  h[0] = x1; h[1] = x2; h[2] = y1; h[3] = y2;
  meter->level = level;
}

void SND_ApplyBiquadAndMeter(SndBiquad* biquad, SndLevelMeter* meter, float* samples,
                             int frames, int channels) {
  bool minMax = SND_MeterClampsByMinMax(meter);
  if (channels == 1 && minMax)
    SND_BiquadMeterRun<true, false>(biquad, meter, samples, frames);
  else if (channels == 1)
    SND_BiquadMeterRun<false, false>(biquad, meter, samples, frames);
  else if (channels == 2 && minMax)
    SND_BiquadMeterRun<true, true>(biquad, meter, samples, frames);
  else if (channels == 2)
    SND_BiquadMeterRun<false, true>(biquad, meter, samples, frames);
}

// Up to four mono biquad-and-meter walks, one per vector lane, four frames at a time turned
// across the lanes. Each lane does exactly the steps of SND_ApplyBiquadAndMeter; the meter's
// clamp is min(rise, d) then max(., fall), which is the same step when the rise is above 0 and
// the fall below 0 (SND_MeterClampsByMinMax), a NaN difference included.
void SND_ApplyBiquadAndMeterLanes(int count, SndBiquad* const* biquads,
                                  SndLevelMeter* const* meters, float* const* samples,
                                  int frames) {
  if (count < 1 || count > 4) return;
  // Unused lanes run on copies of entry 0 and a silent block, and their results are dropped. Each
  // used lane needs a biquad, meter and block of its own, since state is read once at the start
  // and stored at the end.
  SndBiquad spareBiquad = *biquads[0];
  SndLevelMeter spareMeter = *meters[0];
  alignas(16) float spareSamples[SND_MIX_BLOCK_FRAMES] = {};
  SndBiquad* bq[4];
  SndLevelMeter* mt[4];
  float* x[4];
  for (int l = 0; l < 4; l++) {
    bool used = l < count;
    bq[l] = used ? biquads[l] : &spareBiquad;
    mt[l] = used ? meters[l] : &spareMeter;
    x[l] = used ? samples[l] : spareSamples;
  }
  if (frames > SND_MIX_BLOCK_FRAMES) frames = SND_MIX_BLOCK_FRAMES;
  const __m128 b0 = _mm_setr_ps(bq[0]->b0, bq[1]->b0, bq[2]->b0, bq[3]->b0);
  const __m128 b1 = _mm_setr_ps(bq[0]->b1, bq[1]->b1, bq[2]->b1, bq[3]->b1);
  const __m128 b2 = _mm_setr_ps(bq[0]->b2, bq[1]->b2, bq[2]->b2, bq[3]->b2);
  const __m128 a1 = _mm_setr_ps(bq[0]->a1, bq[1]->a1, bq[2]->a1, bq[3]->a1);
  const __m128 a2 = _mm_setr_ps(bq[0]->a2, bq[1]->a2, bq[2]->a2, bq[3]->a2);
  const __m128 rise = _mm_setr_ps(mt[0]->rise, mt[1]->rise, mt[2]->rise, mt[3]->rise);
  const __m128 fall = _mm_setr_ps(mt[0]->fall, mt[1]->fall, mt[2]->fall, mt[3]->fall);
  // Only the sign bit is set, so andnot clears it and yields the absolute value.
  const __m128 sign = _mm_set1_ps(-0.0f);
  __m128 level = _mm_setr_ps(mt[0]->level, mt[1]->level, mt[2]->level, mt[3]->level);
  __m128 x1 = _mm_setr_ps(bq[0]->history[0], bq[1]->history[0], bq[2]->history[0], bq[3]->history[0]);
  __m128 x2 = _mm_setr_ps(bq[0]->history[1], bq[1]->history[1], bq[2]->history[1], bq[3]->history[1]);
  __m128 y1 = _mm_setr_ps(bq[0]->history[2], bq[1]->history[2], bq[2]->history[2], bq[3]->history[2]);
  __m128 y2 = _mm_setr_ps(bq[0]->history[3], bq[1]->history[3], bq[2]->history[3], bq[3]->history[3]);
  int whole = frames / 4 * 4;
  for (int i = 0; i < whole; i += 4) {
    __m128 f0 = _mm_loadu_ps(x[0] + i), f1 = _mm_loadu_ps(x[1] + i);
    __m128 f2 = _mm_loadu_ps(x[2] + i), f3 = _mm_loadu_ps(x[3] + i);
    _MM_TRANSPOSE4_PS(f0, f1, f2, f3);  // now fj holds frame i + j of every lane
    __m128* in[4] = {&f0, &f1, &f2, &f3};
    // Goes in frame order, as each frame needs the history the one before it left; the outputs
    // replace the inputs in f0 to f3.
    for (__m128* v : in) {
      __m128 y = _mm_add_ps(_mm_mul_ps(b0, *v), _mm_mul_ps(b1, x1));
      y = _mm_add_ps(y, _mm_mul_ps(b2, x2));
      y = _mm_sub_ps(y, _mm_mul_ps(a1, y1));
      y = _mm_sub_ps(y, _mm_mul_ps(a2, y2));
      x2 = x1; x1 = *v; y2 = y1; y1 = y;
      *v = y;
      __m128 d = _mm_sub_ps(_mm_andnot_ps(sign, y), level);
      // The operand order matters: on a NaN these instructions return their second operand, so min
      // hands on d and max turns it into the fall.
      level = _mm_add_ps(level, _mm_max_ps(_mm_min_ps(rise, d), fall));
    }
    _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
    _mm_storeu_ps(x[0] + i, f0); _mm_storeu_ps(x[1] + i, f1);
    _mm_storeu_ps(x[2] + i, f2); _mm_storeu_ps(x[3] + i, f3);
  }
  alignas(16) float h[4][4], lv[4];
  _mm_store_ps(h[0], x1); _mm_store_ps(h[1], x2); _mm_store_ps(h[2], y1); _mm_store_ps(h[3], y2);
  _mm_store_ps(lv, level);
  for (int l = 0; l < count; l++) {
    // Row k of h is one history slot across the lanes. History and level must be written back
    // before the scalar tail, which goes on from them: 510 frames leave it 2 after 508.
    for (int k = 0; k < 4; k++) bq[l]->history[k] = h[k][l];
    mt[l]->level = lv[l];
    // A block not a multiple of four finishes lane by lane.
    if (whole < frames) SND_ApplyBiquadAndMeter(bq[l], mt[l], x[l] + whole, frames - whole, 1);
  }
}
