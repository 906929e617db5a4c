/*
 * Mixes, converts and scales samples in plain loops that keep no state, so smoothness between
 * blocks rests on the gains the caller passes. The ramp kernels add a source lane into several
 * output lanes while the gain moves across one block. Counts are rounded differently: some kernels
 * round up into padding, others round down and leave a tail untouched.
 */
#include "sound/snd_mix_kernels.h"

// Plain loops the compiler turns into four-wide operations; callers pad their lanes to the
// rounding each kernel states, so the rounded-up counts never leave the caller's buffer.

static int SND_RoundUp(int n, int multiple) { return (n + multiple - 1) / multiple * multiple; }

// Frame 0 gets oldGain and frame 479 gets newGain, hence the division by 479; a ramp from 0 to 1
// is at about 0.5 on frame 240.
void SND_MixRampLane(float oldGain, float newGain, const float* __restrict src,
                     float* __restrict dst) {
  const float last = float(SND_MIX_BLOCK_FRAMES - 1);
  for (int i = 0; i < SND_MIX_BLOCK_FRAMES; i++) {
    float t = float(i) / last;
    dst[i] += src[i] * (oldGain * (1.0f - t) + newGain * t);
  }
}

void SND_MixRampMono(int stride, int laneCount, const float* src, float* dst,
                     const float* oldGains, const float* newGains) {
  for (int n = 0; n < laneCount; n++) {
    // Both ends must be silent to skip the lane, since a fade from 0 to 0.5 still has audible
    // frames.
    if (oldGains[n] <= SND_MIX_SILENT_GAIN && newGains[n] <= SND_MIX_SILENT_GAIN) continue;
    SND_MixRampLane(oldGains[n], newGains[n], src, dst + n * stride);
  }
}

void SND_MixRampStereo(int stride, int laneCount, const float* src, float* dst,
                       const float* oldGains, const float* newGains) {
  SND_MixRampMono(stride, laneCount, src, dst, oldGains, newGains);
  // The gain arrays hold laneCount values for the first source lane, then laneCount for the
  // second; both sources add into the same output lanes.
  SND_MixRampMono(stride, laneCount, src + stride, dst, oldGains + laneCount,
                  newGains + laneCount);
}

void SND_Interleave(int channels, int frames, const float* __restrict planar,
                    float* __restrict interleaved) {
  for (int c = 0; c < channels; c++)
    for (int f = 0; f < frames; f++) interleaved[f * channels + c] = planar[c * frames + f];
}

void SND_Crossfade(const float* a, const float* b, const float* w, float* dst, int count) {
  int n = SND_RoundUp(count, 16);
  for (int i = 0; i < n; i++) dst[i] = a[i] * (1.0f - w[i]) + b[i] * w[i];
}

void SND_Int16ToFloat(int count, const int16_t* __restrict src, float* __restrict dst) {
  // Rounds down: a count of 20 converts 16 samples and leaves dst[16] to dst[19] as they were.
  int n = count / 8 * 8;
  for (int i = 0; i < n; i++) dst[i] = float(src[i]) / 32767.0f;
}

void SND_Int16StereoToFloat(int frames, const int16_t* __restrict src, float* __restrict left,
                            float* __restrict right) {
  int n = frames / 4 * 4;
  for (int i = 0; i < n; i++) {
    left[i] = float(src[2 * i]) / 32767.0f;
    right[i] = float(src[2 * i + 1]) / 32767.0f;
  }
}

void SND_ScaleSamples(int count, float factor, float* buf) {
  int n = SND_RoundUp(count, 4);
  for (int i = 0; i < n; i++) buf[i] *= factor;
}

void SND_ScaleBlocks(int count, float factor, float* buf) {
  int n = count / 32 * 32;
  for (int i = 0; i < n; i++) buf[i] *= factor;
}

void SND_AddSamples(int count, const float* __restrict src, float* __restrict dst) {
  int n = SND_RoundUp(count, 4);
  for (int i = 0; i < n; i++) dst[i] += src[i];
}
