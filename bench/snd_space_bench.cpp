// The sound's placement in space: the reverb pass and the speaker panning of a frame's voices.
//
// Reverb: one 10 ms pass (480 frames) of the send bus's four corners through the engine's
// four-line network, against OpenAL Soft's EAX reverb on a loopback device (5.1 float at
// 48000 Hz) rendering 480 frames of one looping mono noise source whose only path is the send
// to an effect slot holding the default EAX reverb. OpenAL's figure also holds its mixing of
// that one source; the same source rendered dry, without the slot, is measured beside it so
// that the difference shows the reverb alone.
//
// Panning: the gains of 110 voices (the engine's real voices but the streamed ones: 55 mono,
// 55 stereo with spreads from 0 to 180 degrees) at directions around and above the listener,
// against a plain reference that computes the same gains from the same formulas in double
// precision, converting its decibel levels on every call.
#include <AL/al.h>
#include <AL/alc.h>
#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <AL/efx.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/snd_mix_kernels.h"
#include "sound/snd_pan.h"
#include "sound/snd_reverb.h"

namespace {

constexpr int N = SND_MIX_BLOCK_FRAMES;
constexpr int kPanVoices = 110;

float Noise(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return static_cast<float>(static_cast<int32_t>(*seed >> 8) - (1 << 23)) / float(1 << 24);
}

void BM_EngineReverbPass(benchmark::State& state) {
  static SndReverbState s_state;
  alignas(16) static float s_lines[SND_REVERB_LINES][SND_REVERB_LINE_SAMPLES];
  SND_ReverbInit(&s_state, s_lines);
  SndReverbParams params;
  SND_GetDefaultReverbParams(&params);
  std::vector<float> input(4 * N), work(4 * N);
  uint32_t seed = 7;
  for (float& x : input) x = Noise(&seed) * 0.25f;
  for (int i = 0; i < 50; i++) {
    work = input;
    SND_ReverbProcess(&params, &s_state, N, &work[0], &work[N], &work[2 * N], &work[3 * N]);
  }
  for (auto _ : state) {
    std::memcpy(work.data(), input.data(), sizeof(float) * work.size());
    SND_ReverbProcess(&params, &s_state, N, &work[0], &work[N], &work[2 * N], &work[3 * N]);
    benchmark::ClobberMemory();
  }
  double energy = 0.0;
  for (float x : work) energy += double(x) * x;
  if (!(energy > 0.0) || !std::isfinite(energy)) state.SkipWithError("the reverb left silence");
}
BENCHMARK(BM_EngineReverbPass)->Unit(benchmark::kMicrosecond);

struct OpenAlReverb {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint buffer = 0, source = 0, effect = 0, slot = 0, mute = 0;
  std::vector<float> out = std::vector<float>(N * 6);
  bool ready = false;

  explicit OpenAlReverb(bool reverb) {
    device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device) return;
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_5POINT1_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, 48000, ALC_HRTF_SOFT, ALC_FALSE, 0};
    context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) return;
    std::vector<int16_t> noise(48000);
    uint32_t seed = 7;
    for (int16_t& v : noise) v = static_cast<int16_t>(Noise(&seed) * 16000.0f);
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, noise.data(), ALsizei(noise.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, -1.0f);
    if (reverb) {
      alGenFilters(1, &mute);
      alFilteri(mute, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
      alFilterf(mute, AL_LOWPASS_GAIN, 0.0f);
      alSourcei(source, AL_DIRECT_FILTER, ALint(mute));
      alGenEffects(1, &effect);
      alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
      alGenAuxiliaryEffectSlots(1, &slot);
      alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
      alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, AL_FILTER_NULL);
    }
    alSourcePlay(source);
    ready = alGetError() == AL_NO_ERROR;
  }
  ~OpenAlReverb() {
    if (context) {
      alSourceStop(source);
      alDeleteSources(1, &source);
      alDeleteBuffers(1, &buffer);
      if (slot) alDeleteAuxiliaryEffectSlots(1, &slot);
      if (effect) alDeleteEffects(1, &effect);
      if (mute) alDeleteFilters(1, &mute);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
};

void OpenAlPass(benchmark::State& state, bool reverb) {
  OpenAlReverb al(reverb);
  if (!al.ready) {
    state.SkipWithError("no OpenAL loopback device with effects");
    return;
  }
  for (int i = 0; i < 50; i++) alcRenderSamplesSOFT(al.device, al.out.data(), N);
  for (auto _ : state) {
    alcRenderSamplesSOFT(al.device, al.out.data(), N);
    benchmark::ClobberMemory();
  }
  double energy = 0.0;
  for (float x : al.out) energy += double(x) * x;
  if (!(energy > 0.0)) state.SkipWithError("OpenAL rendered silence");
}
void BM_OpenAlEaxReverbPass(benchmark::State& state) { OpenAlPass(state, true); }
void BM_OpenAlDrySourcePass(benchmark::State& state) { OpenAlPass(state, false); }
BENCHMARK(BM_OpenAlEaxReverbPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAlDrySourcePass)->Unit(benchmark::kMicrosecond);

struct PanScene {
  float dir[kPanVoices][3];
  float spread[kPanVoices];
  PanScene() {
    for (int v = 0; v < kPanVoices; v++) {
      const double a = v * 2.0 * M_PI / kPanVoices;
      dir[v][0] = float(std::cos(a) * 100.0);
      dir[v][1] = float(std::sin(a) * 100.0);
      dir[v][2] = float((v % 7) * 10.0 - 30.0);
      spread[v] = float(v % 2 ? (v * 180) / kPanVoices : 45);
    }
  }
};

void BM_EnginePan110Voices(benchmark::State& state) {
  const PanScene scene;
  float gains[kPanVoices][12];
  for (auto _ : state) {
    for (int v = 0; v < kPanVoices; v++) {
      if (v < kPanVoices / 2)
        SND_PanMono(scene.dir[v], gains[v], 0.8f);
      else if (std::fabs(scene.spread[v] - 45.0f) < 1.0f)
        SND_PanStereo(scene.dir[v], gains[v], 0.8f);
      else
        SND_PanStereoSpread(scene.dir[v], gains[v], scene.spread[v], 0.8f);
    }
    benchmark::DoNotOptimize(gains);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EnginePan110Voices)->Unit(benchmark::kMicrosecond);

// The reference: the formulas as written, in double precision, levels converted per call.
double RefDb(double db) {
  const double g = std::pow(10.0, db / 20.0);
  return g < 1.52879e-5 ? 0.0 : g;
}
double RefRaise(const double d[3], double g, double s, double volume) {
  const double u = std::max(d[2] * s, 0.0), w = std::max(-d[2] * s, 0.0);
  g = std::min(std::max(g, u), 1.0);
  g = std::min(std::max(g, w), 1.0);
  return g * volume;
}
double RefOnto(const double d[3], double degrees) {
  const double a = degrees * M_PI / 180.0;
  return std::clamp(d[0] * std::cos(a) + d[1] * std::sin(a), 0.0, 1.0);
}
void RefDirection(const float in[3], double d[3]) {
  d[0] = in[0], d[1] = in[1], d[2] = -in[2];
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (l > 0.0)
    for (int i = 0; i < 3; i++) d[i] /= l;
}
void RefPan(const float dir[3], float spreadDegrees, bool mono, double volume, double gains[12]) {
  static const int kOut[4] = {0, 1, 4, 5};
  static const double kSpeaker[4] = {45, 315, 135, 225}, kLeft[4] = {0, 270, 90, 180}, kRight[4] = {90, 0, 180, 270};
  double d[3];
  RefDirection(dir, d);
  std::fill(gains, gains + 12, 0.0);
  if (mono) {
    for (int k = 0; k < 4; k++) gains[kOut[k]] = RefRaise(d, RefOnto(d, kSpeaker[k]), RefDb(-3.0), volume);
    return;
  }
  double a = 45.0 - std::min(spreadDegrees, 180.0f), t = 0.0;
  if (a > 45.0) a = 45.0, t = 1.0;
  else if (a > 0.0) t = a / 45.0;
  else if (a < -90.0) t = 1.0 - (a + 135.0) / 45.0;
  const double s = RefDb(-6.0 * t - 9.0 * (1.0 - t));
  const double v = volume * RefDb(-3.0) * RefDb(-3.0 * t);
  for (int k = 0; k < 4; k++) {
    double l = a + kLeft[k], r = kRight[k] - a;
    l += l < 0.0 ? 360.0 : (l > 360.0 ? -360.0 : 0.0);
    r += r < 0.0 ? 360.0 : (r > 360.0 ? -360.0 : 0.0);
    gains[kOut[k]] = RefRaise(d, RefOnto(d, l), s, v);
    gains[6 + kOut[k]] = RefRaise(d, RefOnto(d, r), s, v);
  }
}

void BM_ReferencePan110Voices(benchmark::State& state) {
  const PanScene scene;
  double gains[kPanVoices][12];
  for (auto _ : state) {
    for (int v = 0; v < kPanVoices; v++) RefPan(scene.dir[v], scene.spread[v], v < kPanVoices / 2, 0.8, gains[v]);
    benchmark::DoNotOptimize(gains);
    benchmark::ClobberMemory();
  }
  // Like with like: the reference must give the engine's gains.
  float engine[12];
  double worst = 0.0;
  for (int v = 0; v < kPanVoices; v++) {
    if (v < kPanVoices / 2)
      SND_PanMono(scene.dir[v], engine, 0.8f);
    else
      SND_PanStereoSpread(scene.dir[v], engine, scene.spread[v], 0.8f);
    for (int i = 0; i < (v < kPanVoices / 2 ? 6 : 12); i++) worst = std::max(worst, std::fabs(engine[i] - gains[v][i]));
  }
  state.counters["max_gain_difference"] = worst;
  if (worst > 1e-4) state.SkipWithError("the reference disagrees with the engine");
}
BENCHMARK(BM_ReferencePan110Voices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
