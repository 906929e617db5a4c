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
  if (!scratch) {
    r->buffered -= count;
    return;
  }
  alignas(16) int16_t block[2 * N] = {};
  for (uint32_t k = 0; k < count; k++, pos = pos + 1 == cap ? 0 : pos + 1)
    for (uint32_t c = 0; c < ch; c++) block[k * ch + c] = ring[pos * ch + c];
  r->buffered -= count;
  if (ch == 2)
    SND_Int16StereoToFloat(N, block, scratch, scratch + N);
  else
    SND_Int16ToFloat(N, block, scratch);
}

// The walk of the reader: in 15-bit fixed point the k-th output frame lies (p + k s) >> 15
// frames past the read position with phase (p + k s) & 0x7fff, so the frames it touches are
// one run of the ring and the phases one arithmetic row. Both are converted on vector lanes
// first; the walk itself only picks and blends.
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
  uint32_t p0 = *phase;
  if (!scratch) {
    // Where the walk below would leave the reader, without its samples.
    const uint32_t q = p0 + count * s;
    *phase = q & 0x7fff;
    const int64_t left = int64_t(r->buffered) - int64_t(q >> 15);
    r->buffered = left < 3 || left > int64_t(cap) ? 0 : uint32_t(left);
    return;
  }
  // k s < (buffered - 1) 32768 for every k below count, so the sums stay in 32 bits.
  // At most buffered + 1 <= cap + 1 frames: the last following frame may wrap onto the first.
  uint32_t span = ((p0 + (count - 1) * s) >> 15) + 2;
  if (span > cap + 1) span = cap + 1;
  alignas(16) int16_t run[SND_VOICE_RING_SAMPLES + 16];
  alignas(16) float frames[SND_VOICE_RING_SAMPLES + 16];
  alignas(16) float fracs[N];
  uint32_t first = cap - pos < span ? cap - pos : span;
  std::memcpy(run, ring + pos * ch, sizeof(int16_t) * first * ch);
  std::memcpy(run + first * ch, ring, sizeof(int16_t) * (span - first) * ch);
  uint32_t samples = (span * ch + 7) / 8 * 8;
  for (uint32_t i = span * ch; i < samples; i++) run[i] = 0;
  for (uint32_t i = 0; i < samples; i += 8)
    for (uint32_t j = 0; j < 8; j++) frames[i + j] = float(run[i + j]) / 32767.0f;
  uint32_t groups = (count + 7) / 8 * 8;
  for (uint32_t k = 0; k < groups; k += 8)
    for (uint32_t j = 0; j < 8; j++)
      fracs[k + j] = float((p0 + (k + j) * s) & 0x7fff) / 32767.0f;
  // Within the frames produced every step lands at most on the last buffered frame, so the
  // following frame stays put from the first step that lands there (never the first).
  int64_t buffered = r->buffered;
  uint64_t last = uint64_t(buffered - 1) << 15;
  uint64_t toLast = last > p0 ? (last - p0 + s - 1) / s : 1;
  uint32_t split = toLast < 1 ? 1 : toLast > count ? count : uint32_t(toLast);
  uint32_t q = p0;
  if (ch == 1) {
    for (uint32_t k = 0; k < split; k++, q += s) {
      const float* at = frames + (q >> 15);
      scratch[k] = at[0] * (1.0f - fracs[k]) + at[1] * fracs[k];
    }
    for (uint32_t k = split; k < count; k++, q += s) {
      const float* at = frames + (q >> 15);
      scratch[k] = at[0] * (1.0f - fracs[k]) + at[0] * fracs[k];
    }
  } else {
    for (uint32_t k = 0; k < count; k++, q += s) {
      const float* at = frames + 2 * (q >> 15);
      const float* next = k < split ? at + 2 : at;
      scratch[k] = at[0] * (1.0f - fracs[k]) + next[0] * fracs[k];
      scratch[N + k] = at[1] * (1.0f - fracs[k]) + next[1] * fracs[k];
    }
  }
  *phase = q & 0x7fff;
  int64_t left = buffered - int64_t(q >> 15);
  r->buffered = left < 3 || left > int64_t(cap) ? 0 : uint32_t(left);
}

// A null scratch moves the reader on as a read would, without converting anything.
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

// One voice's pass, split where the filters run so that voices can be filtered side by side.
struct SndVoicePass {
  alignas(16) float scratch[3 * N];
  float dryGains[12];
  float sendGains[12];
  float* dry;
  int channels;
};

// Steps up to the filters; false when the voice adds nothing this pass.
static bool SND_BeginVoicePass(SndMixerVoice* voice, const SndVoiceMixParams* params,
                               SndMixBuses* buses, int16_t* ring, uint32_t* stopping,
                               SndVoicePass* pass) {
  if (!SND_VoiceMaySound(voice, params)) {
    if (*stopping) voice->fadeOutCount = 0;
    return false;
  }
  pass->dry = voice->source.directBus ? buses->direct : buses->main;
  std::memset(pass->scratch, 0, sizeof(pass->scratch));
  float step = float(voice->sourceRate) / 48000.0f * params->pitch;
  float factor = SND_FadeFactor(voice, *stopping != 0);
  for (int i = 0; i < 12; i++) {
    pass->dryGains[i] = params->dryGains[i] * factor;
    pass->sendGains[i] = params->sendGains[i] * factor;
  }
  if (!(step > 0.0f)) return false;
  if (!SND_FetchVoiceFrames(voice, step, &voice->resamplePhase, voice->framesMixed, ring,
                            pass->scratch))
    return false;
  voice->framesMixed += N;
  if (params->settingsVersion != voice->appliedVersion) {
    SND_SetupFilterChain(&voice->chain, params->filters, 48000.0f);
    if (params->extraLowPass != -1.0f)
      SND_CalcLowPass(&voice->extraLowPass, params->extraLowPass, 48000.0f);
    SND_SetLevelMeterTimes(&voice->meter, params->attackMs, params->releaseMs, 48000.0f);
    voice->appliedVersion = params->settingsVersion;
  }
  pass->channels = voice->channels == 2 ? 2 : 1;
  return true;
}

// A mono voice whose extra low-pass feeds the meter directly: it can share a vector walk.
static bool SND_FiltersSideBySide(const SndMixerVoice* voice, const SndVoiceMixParams* params,
                                  const SndVoicePass* pass) {
  return pass->channels == 1 && params->extraLowPass != -1.0f && !voice->chain.anyActive &&
         SND_MeterClampsByMinMax(&voice->meter);
}

static void SND_FilterVoicePass(SndMixerVoice* voice, const SndVoiceMixParams* params,
                                SndVoicePass* pass) {
  float* scratch = pass->scratch;
  int channels = pass->channels;
  if (params->extraLowPass != -1.0f && !voice->chain.anyActive) {
    // Nothing runs between the extra low-pass and the meter: one walk does both.
    SND_ApplyBiquadAndMeter(&voice->extraLowPass, &voice->meter, scratch, N, channels);
    return;
  }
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
}

static bool SND_AnyGain(const float* a, const float* b) {
  for (int i = 0; i < 12; i++)
    if (a[i] != 0.0f || b[i] != 0.0f) return true;
  return false;
}

// A ramp from zero gains to zero gains adds only zeros: the bus is left as it is (and clean).
static void SND_EndVoicePass(SndMixerVoice* voice, SndMixBuses* buses, const SndVoicePass* pass) {
  if (SND_AnyGain(voice->lastDryGains, pass->dryGains)) {
    SND_AddVoice(voice, pass->scratch, pass->dry, voice->lastDryGains, pass->dryGains);
    buses->written |= pass->dry == buses->direct ? SND_BUS_DIRECT : SND_BUS_MAIN;
  }
  if (SND_AnyGain(voice->lastSendGains, pass->sendGains)) {
    SND_AddVoice(voice, pass->scratch, buses->send, voice->lastSendGains, pass->sendGains);
    buses->written |= SND_BUS_SEND;
  }
  std::memcpy(voice->lastDryGains, pass->dryGains, sizeof(pass->dryGains));
  std::memcpy(voice->lastSendGains, pass->sendGains, sizeof(pass->sendGains));
}

// Without a device a pass moves the voice on as a mix would (what it reads, its fades, its
// clock), and leaves out everything that only shapes the sound: filters, meter and bus sums.
void SND_SkipVoicePass(SndMixerVoice* voice, const SndVoiceMixParams* params, uint32_t* stopping) {
  if (!SND_VoiceMaySound(voice, params)) {
    if (*stopping) voice->fadeOutCount = 0;
    return;
  }
  const float step = float(voice->sourceRate) / 48000.0f * params->pitch;
  SND_FadeFactor(voice, *stopping != 0);
  if (!(step > 0.0f)) return;
  if (!SND_FetchVoiceFrames(voice, step, &voice->resamplePhase, voice->framesMixed, nullptr, nullptr)) return;
  voice->framesMixed += N;
}

void SND_MixVoice(SndMixerVoice* voice, const SndVoiceMixParams* params, SndMixBuses* buses,
                  int16_t* ring, uint32_t* stopping) {
  SndVoicePass pass;
  if (!SND_BeginVoicePass(voice, params, buses, ring, stopping, &pass)) return;
  SND_FilterVoicePass(voice, params, &pass);
  SND_EndVoicePass(voice, buses, &pass);
}

// Each voice's own steps, but the mono low-passed ones filtered four at a time; the buses
// still take the voices in the order given, so the sums are those of one voice after another.
void SND_MixVoiceGroup(int count, SndMixerVoice* const* voices,
                       const SndVoiceMixParams* const* params, SndMixBuses* buses,
                       int16_t* const* rings, uint32_t* const* stopping) {
  if (count < 1 || count > SND_MIX_GROUP_VOICES) return;
  SndVoicePass passes[SND_MIX_GROUP_VOICES];
  bool live[SND_MIX_GROUP_VOICES];
  SndBiquad* lanes[SND_MIX_GROUP_VOICES];
  SndLevelMeter* meters[SND_MIX_GROUP_VOICES];
  float* samples[SND_MIX_GROUP_VOICES];
  int shared = 0;
  for (int i = 0; i < count; i++) {
    live[i] = SND_BeginVoicePass(voices[i], params[i], buses, rings[i], stopping[i], &passes[i]);
    if (!live[i]) continue;
    if (SND_FiltersSideBySide(voices[i], params[i], &passes[i])) {
      lanes[shared] = &voices[i]->extraLowPass;
      meters[shared] = &voices[i]->meter;
      samples[shared++] = passes[i].scratch;
    } else {
      SND_FilterVoicePass(voices[i], params[i], &passes[i]);
    }
  }
  if (shared == 1)
    SND_ApplyBiquadAndMeter(lanes[0], meters[0], samples[0], N, 1);
  else if (shared > 1)
    SND_ApplyBiquadAndMeterLanes(shared, lanes, meters, samples, N);
  for (int i = 0; i < count; i++)
    if (live[i]) SND_EndVoicePass(voices[i], buses, &passes[i]);
}
