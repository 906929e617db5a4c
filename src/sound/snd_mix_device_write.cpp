/*
 * Folds or spreads the mix block onto the device's channels, converts it to the device's sample
 * type and hands it over. SND_WriteDevice drives a pass: it maps the block into the staging buffer
 * with SND_MapDeviceFrames, gets a device buffer for the same number of frames, fills it with
 * 16-bit integers or floats and releases it. A missing format, staging buffer or device buffer
 * ends the pass with the block dropped.
 */
#include "sound/snd_mix_device_write.h"

#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/audio_device.h"
#include "sound/snd_mix_master.h"

// A mode of 0 or below takes the device's own count, and the result never exceeds that count: mode
// 8 on a stereo device gives 2.
int SND_EffectiveSpeakers(int deviceChannels, int speakerMode) {
  int e = speakerMode > 0 ? speakerMode : deviceChannels;
  if (e == SND_SPEAKER_MODE_VIRTUAL) e = 2;
  return e < deviceChannels ? e : deviceChannels;
}

// Where the surround pair goes: its own row positions when the device has them, otherwise the
// device's last two channels (quad's rear pair, 4.1's rear pair, 6.1's side pair).
static void SND_PutSurrounds(float* o, int d, int left, int right, float sl, float sr) {
  // Reached with four or more channels, so the last two never overlap the front pair: five
  // channels give 3 and 4.
  if (right >= d) {
    left = d - 2;
    right = d - 1;
  }
  o[left] += sl;
  o[right] += sr;
}

void SND_MapDeviceFrames(const float* block, int frames, int d, int speakerMode, float* staging) {
  if (d <= 0) return;
  // The clearing is needed: channels that a branch does not write must be silent, and
  // SND_PutSurrounds adds to what is there.
  std::memset(staging, 0, sizeof(float) * size_t(d) * size_t(frames));
  int e = SND_EffectiveSpeakers(d, speakerMode);
  for (int f = 0; f < frames; f++) {
    const float* in = block + f * SND_MIX_CHANNELS;
    float fl = in[0], fr = in[1], c = in[2], lfe = in[3], sl = in[4], sr = in[5];
    float* o = staging + f * d;
    if (d == 1 || e == 1) {
      o[0] = SND_LEVEL_M3DB * (fl + fr) + SND_LEVEL_M9DB * 2.0f * c + SND_LEVEL_M6DB * (sl + sr);
      if (d > 1) o[1] = o[0];
    } else if (e <= 3) {
      o[0] = fl + SND_LEVEL_M6DB * c + SND_LEVEL_M3DB * sl;
      o[1] = fr + SND_LEVEL_M6DB * c + SND_LEVEL_M3DB * sr;
    } else if (e <= 5) {
      o[0] = fl + SND_LEVEL_M6DB * c;
      o[1] = fr + SND_LEVEL_M6DB * c;
      SND_PutSurrounds(o, d, 4, 5, sl, sr);
    } else if (e <= 7 && d == 6) {
      std::memcpy(o, in, sizeof(float) * SND_MIX_CHANNELS);
    } else if (e <= 7) {
      o[0] = fl; o[1] = fr; o[2] = c; o[3] = lfe;
      SND_PutSurrounds(o, d, 6, 7, sl, sr);
    } else {
      o[0] = fl; o[1] = fr; o[2] = c; o[3] = lfe;
      // Channels 4 and 5 get the difference of the surrounds, 6 and 7 their sum: sl 1 with sr 0
      // gives about 0.5, -0.5, 0.5 and 0.5, while equal surrounds leave 4 and 5 at 0.
      o[4] = SND_LEVEL_M6DB * (sl - sr);
      o[5] = SND_LEVEL_M6DB * (sr - sl);
      o[6] = o[7] = SND_LEVEL_M6DB * (sl + sr);
    }
  }
}

static inline int16_t SND_SaturateToInt16(float x) {
  float v = x * 32767.0f;
  float c = v > -32768.0f ? v : -32768.0f;
  c = c > 32767.0f ? 32767.0f : c;
  // Tests v, not c: the first select has already turned a NaN into -32768.
  c = v != v ? 0.0f : c;
  return int16_t(int32_t(c));
}

// Saturates: a peak past full scale clips instead of wrapping to the opposite sign; NaN is
// silence. Selects rather than branches, in runs of a fixed length, so the loop runs on
// vector lanes.
void SND_ConvertToInt16(const float* __restrict src, int count, int16_t* __restrict dst) {
  constexpr int RUN = 8;
  int i = 0;
  for (; i + RUN <= count; i += RUN)
    for (int k = 0; k < RUN; k++) dst[i + k] = SND_SaturateToInt16(src[i + k]);
  for (; i < count; i++) dst[i] = SND_SaturateToInt16(src[i]);
}

void SND_WriteDevice(const float* block) {
  const SndNegotiated* fmt = SND_DeviceFormat();
  uint32_t rate = SND_GetOutputSampleRate();
  if (!fmt || rate < 8000 || rate > SND_DEVICE_MAX_RATE) {
    Sys_Sleep(10);
    return;
  }
  float* staging = SND_DeviceStaging();
  if (!staging) return;
  int frames = SND_OutputFrames(rate);
  const Dvar* mode = Dvar_FindByHash(SND_HASH_SPEAKER_MODE);
  SND_MapDeviceFrames(block, frames, fmt->channels, mode ? Dvar_GetInt(mode) : 0, staging);
  void* out = SND_DeviceGetBuffer(uint32_t(frames));
  if (!out) return;
  int count = frames * fmt->channels;
  if (fmt->integerOutput)
    SND_ConvertToInt16(staging, count, static_cast<int16_t*>(out));
  else
    std::memcpy(out, staging, sizeof(float) * size_t(count));
  SND_DeviceReleaseBuffer(uint32_t(frames));
}
