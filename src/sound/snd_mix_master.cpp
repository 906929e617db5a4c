/*
 * Turns the mixed planar buses into one interleaved block at the output rate. SND_MasterProcess
 * works in a fixed order: cross-feed on the main bus, bus sum in place, interleaving with or
 * without LFE redistribution, pre-gain, limiter, volume and rate conversion. SndMasterState
 * carries delay lines, limiter envelope and resampler phase from block to block, so blocks must
 * pass through it in order. SND_MasterSilentBlock moves the limiter and resampler on without
 * reading the buses.
 */
#include "sound/snd_mix_master.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"

static constexpr int N = SND_MIX_BLOCK_FRAMES;
static constexpr int C = SND_MIX_CHANNELS;

struct SndVirtLaneConfig {
  int source, target, delay;
  float cutoff, gain;
};
// A delay of 384 frames is 8 ms at 48000 Hz; no delay may exceed SND_VIRT_MAX_DELAY, the length of
// a lane's line.
static constexpr SndVirtLaneConfig k_virtLanes[SND_VIRT_LANES] = {
    {0, 1, 768, 950.0f, 0.11f}, {1, 0, 768, 950.0f, 0.11f}, {4, 0, 384, 1200.0f, 0.9f},
    {5, 1, 384, 1200.0f, 0.9f}, {4, 1, 768, 950.0f, 0.31f}, {5, 0, 768, 950.0f, 0.31f},
};

// The multiplier is rounded up, so 48000 gives 491520 >> 10 = 480 and not 479; 44100 gives 441.
int SND_OutputFrames(uint32_t rate) {
  // 22.10 fixed point; 91625969 / 2^32 is 1024 / 48000.
  uint64_t fixed = (uint64_t(rate) * 480u * 91625969u) >> 32;
  return int(std::min<uint64_t>(fixed >> 10, SND_MIX_OUT_MAX_FRAMES));
}

void SND_InitMasterState(SndMasterState* state) {
  std::memset(state, 0, sizeof(*state));
  for (int i = 0; i < SND_VIRT_LANES; i++) {
    SndVirtLane* lane = &state->lanes[i];
    lane->source = k_virtLanes[i].source;
    lane->target = k_virtLanes[i].target;
    lane->delay = k_virtLanes[i].delay;
    lane->cutoff = k_virtLanes[i].cutoff;
    lane->gain = k_virtLanes[i].gain;
    SND_InitBiquad(&lane->lowPass);
    SND_CalcLowPass(&lane->lowPass, lane->cutoff, 48000.0f);
  }
}

// The line keeps the newest delay samples, oldest first. With a delay of 384, out takes the 384
// stored samples and ch[0..95], then ch[96..479] is stored. With 768, out takes 480 stored
// samples, the remaining 288 move to the front and the whole block is appended.
static void SND_DelayLane(SndVirtLane* lane, const float* ch, float* out) {
  int d = lane->delay;
  if (d <= N) {
    std::memcpy(out, lane->line, sizeof(float) * d);
    std::memcpy(out + d, ch, sizeof(float) * (N - d));
    std::memcpy(lane->line, ch + N - d, sizeof(float) * d);
  } else {
    std::memcpy(out, lane->line, sizeof(float) * N);
    std::memmove(lane->line, lane->line + N, sizeof(float) * (d - N));
    std::memcpy(lane->line + d - N, ch, sizeof(float) * N);
  }
}

static void SND_Virtualize(float* main, SndMasterState* state) {
  alignas(16) float lanes[SND_VIRT_LANES][N];
  for (int i = 0; i < SND_VIRT_LANES; i++) {
    SndVirtLane* lane = &state->lanes[i];
    SND_DelayLane(lane, main + lane->source * N, lanes[i]);
    SND_ApplyBiquad(&lane->lowPass, lanes[i], N, 1);
    SND_ScaleSamples(N, -lane->gain, lanes[i]);
  }
  // Channels 4 and 5 are cleared only after the lanes have copied them, as their sound now goes to
  // the front pair. The sums also wait for the copies, because lanes 0 and 1 read the channels
  // being added to.
  std::memset(main + 4 * N, 0, sizeof(float) * 2 * N);
  for (int i = 0; i < SND_VIRT_LANES; i++)
    SND_AddSamples(N, lanes[i], main + state->lanes[i].target * N);
}

static bool SND_VirtualizerOn() {
  const Dvar* on = Dvar_FindByHash(SND_HASH_VIRTUALIZE);
  const Dvar* mode = Dvar_FindByHash(SND_HASH_SPEAKER_MODE);
  return on && mode && Dvar_GetBool(on) && Dvar_GetInt(mode) == SND_SPEAKER_MODE_VIRTUAL;
}

void SND_RedistributeLfe(int channels, int frames, const float* planar, float* out,
                         float lfeToMain, float lfeLevel) {
  if (channels != C) return;
  for (int f = 0; f < frames; f++) {
    float l = planar[3 * frames + f];
    float a = lfeToMain * l;
    float* o = out + f * C;
    o[0] = planar[f] + a;
    o[1] = planar[frames + f] + a;
    o[2] = planar[2 * frames + f];
    o[3] = lfeLevel * l;
    o[4] = planar[4 * frames + f] + a;
    o[5] = planar[5 * frames + f] + a;
  }
}

// One gain for the six channels keeps their balance. The envelope jumps to a louder peak at once:
// drive 2 on a sample of 0.8 gives 1.6, so that frame is scaled by 0.625 back to 1.0. Once the
// hold has counted down, the envelope falls by release per frame until it reaches 1.0.
void SND_Limiter(float drive, double release, int32_t hold, SndLimiterState* state, float* block) {
  // The negated test lets a NaN drive bypass the limiter too.
  if (!(drive >= 1.0f)) return;
  double env = state->envelope;
  int32_t count = state->hold;
  for (int f = 0; f < N; f++) {
    float* s = block + f * C;
    float peak = 0.0f;
    for (int c = 0; c < C; c++) {
      s[c] *= drive;
      peak = std::max(peak, std::fabs(s[c]));
    }
    if (peak > env) {
      env = peak;
      count = hold;
    }
    if (env > 1.0) {
      float k = float(1.0 / env);
      for (int c = 0; c < C; c++) s[c] *= k;
    }
    if (count > 0)
      count--;
    else
      env = std::max(env - release, 1.0);
  }
  state->envelope = env;
  state->hold = count;
}

static void SND_Lerp(const float* a, const float* b, uint32_t p, float* out) {
  float f = float(p) / 32767.0f;
  for (int c = 0; c < C; c++) out[c] = a[c] * (1.0f - f) + b[c] * f;
}

void SND_ResampleOutput(float* block, SndResampleState* state, uint32_t rate, int outFrames) {
  if (rate == 0) return;
  outFrames = std::clamp(outFrames, 0, SND_MIX_OUT_MAX_FRAMES);
  alignas(16) float in[N * C];
  // Output is written over block, so the input has to be copied first.
  std::memcpy(in, block, sizeof(in));
  // Step in 1/32768 of an input frame: 32000 Hz gives 49152, or 1.5 frames.
  uint32_t s = uint32_t(48000.0 / double(rate) * 32768.0);
  uint32_t p = state->phase;
  int count = 0;
  uint32_t carry = 0;
  while (count < outFrames && carry == 0) {
    SND_Lerp(state->last, in, p, block + count * C);
    count++;
    carry = (p + s) >> 15;
    p = (p + s) & 0x7fff;
  }
  // The carry that ended the seam says where in this block the next frame lies; starting at
  // frames 0 and 1 regardless would play one frame late whenever the seam carried two.
  int i = carry > 0 ? std::min(int(carry) - 1, N - 1) : 0;
  int j = std::min(i + 1, N - 1);
  while (count < outFrames) {
    SND_Lerp(in + i * C, in + j * C, p, block + count * C);
    count++;
    uint32_t c = (p + s) >> 15;
    i = std::min(i + int(c), N - 1);
    j = std::min(j + int(c), N - 1);
    p = (p + s) & 0x7fff;
  }
  std::memcpy(state->last, in + (N - 1) * C, sizeof(state->last));
  state->phase = p;
}

static void SND_RepeatFrames(float* block, int times) {
  // Runs from the last frame down: copies of frame f land at f * times or later, so frames still
  // to be read are not overwritten.
  for (int f = N - 1; f >= 0; f--)
    for (int r = times - 1; r >= 0; r--)
      std::memmove(block + (f * times + r) * C, block + f * C, sizeof(float) * C);
}

bool SND_MasterRingsOn() { return SND_VirtualizerOn(); }

// Silence through the stage: zeros out, and the limiter's envelope falls as zeros let it.
void SND_MasterSilentBlock(float* out, const SndMixerParams* params, SndMasterState* state) {
  std::memset(out, 0, sizeof(float) * C * N);
  if (params->limiterDrive >= 1.0f) {
    SndLimiterState* l = &state->limiter;
    for (int f = 0; f < N; f++) {
      if (l->hold > 0)
        l->hold--;
      else
        l->envelope = std::max(l->envelope - params->limiterRelease, 1.0);
    }
  }
  const int frames = SND_OutputFrames(params->outputSampleRate);
  switch (params->outputSampleRate) {
    case 48000: break;
    case 96000:
    case 192000: std::memset(out, 0, sizeof(float) * C * size_t(frames)); break;
    // Silence still passes the resampler, whose first frames blend from the last frame of the
    // block before and whose phase must advance.
    default: SND_ResampleOutput(out, &state->resample, params->outputSampleRate, frames); break;
  }
}

void SND_MasterProcess(SndMixBuses* buses, float* out, const SndMixerParams* params,
                       SndMasterState* state) {
  int frames = SND_OutputFrames(params->outputSampleRate);
  float* main = buses->main;
  // Read before the main bit is added. That bit gets main cleared before the next pass, which it
  // needs because the steps below change it in place.
  const uint32_t written = buses->written;
  buses->written |= SND_BUS_MAIN;
  if (SND_VirtualizerOn()) SND_Virtualize(main, state);
  // Buses nothing wrote hold zeros: adding them changes nothing.
  if (written & SND_BUS_DIRECT) SND_AddSamples(C * N, buses->direct, main);
  if (written & SND_BUS_SEND) SND_AddSamples(C * N, buses->send, main);
  if (params->lfeToMain > 0.0f || params->lfeLevel < 1.0f)
    SND_RedistributeLfe(C, N, main, out, params->lfeToMain, params->lfeLevel);
  else
    SND_Interleave(C, N, main, out);
  if (params->outputPreGain != 1.0f) SND_ScaleBlocks(C * N, params->outputPreGain, out);
  // Limiting before masterVolume keeps the volume setting from changing how hard the limiter
  // works.
  SND_Limiter(params->limiterDrive, params->limiterRelease, params->limiterHold, &state->limiter,
              out);
  if (params->masterVolume != 1.0f) SND_ScaleBlocks(C * N, params->masterVolume, out);
  switch (params->outputSampleRate) {
    case 48000: break;
    case 96000: SND_RepeatFrames(out, 2); break;
    case 192000: SND_RepeatFrames(out, 4); break;
    default: SND_ResampleOutput(out, &state->resample, params->outputSampleRate, frames); break;
  }
}
