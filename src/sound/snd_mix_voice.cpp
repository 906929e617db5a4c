#include <cmath>
#include <cstring>

#include "sound/snd_mix_pool.h"

static constexpr int N = SND_MIX_BLOCK_FRAMES;
static constexpr uint32_t SND_VOICE_START_FRAMES = 960;

static uint32_t SND_RingFrames(const SndMixerVoice* v) {
  return SND_VOICE_RING_SAMPLES / (v->channels == 2 ? 2 : 1);
}

static void SND_ReadPlain(SndMixerVoice* v, const int16_t* ring, uint32_t n, float* scratch) {
  SndVoiceRing* r = &v->ring;
  if (r->buffered <= 4) {
    r->buffered = 0;
    return;
  }
  uint32_t cap = SND_RingFrames(v), ch = v->channels == 2 ? 2 : 1;
  uint32_t pos = (r->writePos + cap - r->buffered % cap) % cap;
  uint32_t count = r->buffered < n ? r->buffered : n;
  alignas(16) int16_t block[2 * N] = {};
  for (uint32_t k = 0; k < count; k++, pos = pos + 1 == cap ? 0 : pos + 1)
    for (uint32_t c = 0; c < ch; c++) block[k * ch + c] = ring[pos * ch + c];
  r->buffered -= count;
  if (ch == 2)
    SND_Int16StereoToFloat(N, block, scratch, scratch + N);
  else
    SND_Int16ToFloat(N, block, scratch);
}

static void SND_ReadPitched(SndMixerVoice* v, const int16_t* ring, float step, uint32_t* phase,
                            uint32_t n, float* scratch) {
  SndVoiceRing* r = &v->ring;
  uint32_t cap = SND_RingFrames(v), ch = v->channels == 2 ? 2 : 1;
  uint32_t s = uint32_t(step * 32768.0f);
  if (s == 0) s = 1;
  uint64_t m = (uint64_t(r->buffered ? r->buffered - 1 : 0) * 32768u) / s;
  if (m <= 4) {
    r->buffered = 0;
    return;
  }
  uint32_t count = m < n ? uint32_t(m) : n;
  uint32_t pos = (r->writePos + cap - r->buffered % cap) % cap;
  uint32_t next = (pos + 1) % cap;
  uint32_t p = *phase;
  int64_t left = r->buffered;
  for (uint32_t k = 0; k < count; k++) {
    float f = float(p) / 32767.0f;
    for (uint32_t c = 0; c < ch; c++) {
      float a = float(ring[pos * ch + c]) / 32767.0f;
      float b = float(ring[next * ch + c]) / 32767.0f;
      scratch[c * N + k] = a * (1.0f - f) + b * f;
    }
    // Wrap by comparison first: a division per sample was most of the reader's time.
    uint32_t adv = (p + s) >> 15;
    pos += adv;
    if (pos >= cap) pos %= cap;
    left -= adv;
    if (left == 1) {
      next = pos;
    } else {
      next += adv;
      if (next >= cap) next %= cap;
    }
    p = (p + s) & 0x7fff;
  }
  *phase = p;
  r->buffered = left < 3 || left > int64_t(cap) ? 0 : uint32_t(left);
}

bool SND_FetchVoiceFrames(SndMixerVoice* voice, float step, uint32_t* phase,
                          uint64_t framesMixed, int16_t* ring, float* scratch) {
  uint32_t n = N;
  uint32_t before = voice->ring.buffered;
  if (uint32_t(float(before) / step) < N) {
    // A sound shorter than a pass has all its data already: waiting for more would keep it
    // silent and never let its ring drain.
    if (framesMixed == 0 && !voice->source.lastRequested) return false;
    n = uint32_t(float(before) / step);
  }
  if (std::fabs(1.0f - step) > 0.001f)
    SND_ReadPitched(voice, ring, step, phase, n, scratch);
  else
    SND_ReadPlain(voice, ring, n, scratch);
  uint32_t consumed = before - voice->ring.buffered;
  voice->playPosition = uint32_t((uint64_t(voice->playPosition) + consumed) % 0x7fffffffu);
  return true;
}

static bool SND_VoiceMaySound(const SndMixerVoice* v, const SndVoiceMixParams* params) {
  if (v->state != SND_MIXER_VOICE_PLAYING || v->finished || !params || params->paused)
    return false;
  return v->framesMixed != 0 || v->ring.buffered >= SND_VOICE_START_FRAMES || v->source.lastRequested;
}

static float SND_FadeFactor(SndMixerVoice* v, bool stopping) {
  if (stopping) {
    if (v->fadeOutCount > 0) v->fadeOutCount--;
    return v->fadeOutLength && v->fadeOutCount >= 1 ? float(v->fadeOutCount) / v->fadeOutLength
                                                     : 0.0f;
  }
  if (v->fadeInCount >= 1) {
    v->fadeInCount--;
    return v->fadeInLength ? 1.0f - float(v->fadeInCount) / v->fadeInLength : 0.0f;
  }
  return 1.0f;
}

static void SND_AddVoice(const SndMixerVoice* v, const float* scratch, float* bus,
                         const float* start, const float* end) {
  if (v->channels == 2)
    SND_MixRampStereo(N, SND_MIX_CHANNELS, scratch, bus, start, end);
  else
    SND_MixRampMono(N, SND_MIX_CHANNELS, scratch, bus, start, end);
}

void SND_MixVoice(SndMixerVoice* voice, const SndVoiceMixParams* params, SndMixBuses* buses,
                  int16_t* ring, uint32_t* stopping) {
  if (!SND_VoiceMaySound(voice, params)) {
    if (*stopping) voice->fadeOutCount = 0;
    return;
  }
  float* dry = voice->source.directBus ? buses->direct : buses->main;
  alignas(16) float scratch[3 * N] = {};
  float step = float(voice->sourceRate) / 48000.0f * params->pitch;
  float factor = SND_FadeFactor(voice, *stopping != 0);
  float dryGains[12], sendGains[12];
  for (int i = 0; i < 12; i++) {
    dryGains[i] = params->dryGains[i] * factor;
    sendGains[i] = params->sendGains[i] * factor;
  }
  if (!(step > 0.0f)) return;
  if (!SND_FetchVoiceFrames(voice, step, &voice->resamplePhase, voice->framesMixed, ring, scratch))
    return;
  voice->framesMixed += N;
  if (params->settingsVersion != voice->appliedVersion) {
    SND_SetupFilterChain(&voice->chain, params->filters, 48000.0f);
    if (params->extraLowPass != -1.0f)
      SND_CalcLowPass(&voice->extraLowPass, params->extraLowPass, 48000.0f);
    SND_SetLevelMeterTimes(&voice->meter, params->attackMs, params->releaseMs, 48000.0f);
    voice->appliedVersion = params->settingsVersion;
  }
  int channels = voice->channels == 2 ? 2 : 1;
  if (params->extraLowPass != -1.0f) SND_ApplyBiquad(&voice->extraLowPass, scratch, N, channels);
  SndFilterBlock block;
  std::memcpy(block.params, params->filters, sizeof(block.params));
  block.weights[0] = params->weights[0];
  block.weights[1] = params->weights[1];
  SND_ApplyFilterChain(&voice->chain, &block, scratch, N, channels);
  if (channels == 1)
    SND_MeterMono(&voice->meter, scratch, N);
  else
    SND_MeterStereo(&voice->meter, scratch, N);
  SND_AddVoice(voice, scratch, dry, voice->lastDryGains, dryGains);
  SND_AddVoice(voice, scratch, buses->send, voice->lastSendGains, sendGains);
  std::memcpy(voice->lastDryGains, dryGains, sizeof(dryGains));
  std::memcpy(voice->lastSendGains, sendGains, sizeof(sendGains));
}
