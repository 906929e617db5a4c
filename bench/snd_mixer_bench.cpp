// The mixer's 10 ms pass against OpenAL Soft, and its kernels against SDL2's converters.
//
// Pass: 208 mono voices at 48000 Hz, each pitched (0.8..1.2), low-passed (one biquad, 2..10 kHz)
// and panned onto two or three of the 5.1 channels, mixed into the buses and through the
// master stage into one 480-frame interleaved 5.1 float block. OpenAL Soft renders the same:
// 208 looping mono 16-bit sources at the same pitches, each with a low-pass direct filter and
// its linear resampler (the engine's reader interpolates linearly), placed around the listener,
// 480 frames of 5.1 float from a loopback device at 48000 Hz. Both are warmed before timing.
// A pass's time over 10 ms is the share of the mixer thread's budget it takes.
//
// Few voices: the same pass and render with no voice or source, and with one.
//
// Real time: 110 of those voices for 60 s of sound (Q7_MIXER_SECONDS) on SDL's dummy driver,
// a thread running the mixer thread's loop over the engine's output device (room, pass, write,
// wait for the callback), against OpenAL Soft's null output device rendering the same 110
// sources in 10 ms periods for as long. Both sleep between periods; the process's CPU time over
// the run divided by the periods is the CPU per pass. The engine's side also reports its device
// underruns (reads the callback found short) and the wake-to-write latency: from the callback's
// wake to the next block in the ring.
//
// Kernels, on one pass's samples (480 frames x 6 channels): 16-bit to float and float to
// 16-bit against SDL_ConvertAudio (which converts in place, so both sides first copy the input
// into their working buffer), and the float add and a ramped-gain add against
// SDL_MixAudioFormat (float, full volume and half volume).
#include <AL/al.h>
#include <AL/alc.h>
#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#include <AL/efx.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "platform/audio_device.h"

#include "core/platform/sys_thread.h"
#include "sound/snd_mix_device_write.h"
#include "sound/snd_mix_kernels.h"
#include "sound/snd_mix_pass.h"
#include "sound/snd_mix_pool.h"

namespace {

constexpr int N = SND_MIX_BLOCK_FRAMES;
constexpr int C = SND_MIX_CHANNELS;
constexpr int kVoices = SND_MIXER_VOICES;
constexpr int kToneFrames = 48000;
constexpr int kRealtimeVoices = 110;

int RealtimeSeconds() {
  const char* s = std::getenv("Q7_MIXER_SECONDS");
  int n = s ? std::atoi(s) : 60;
  return n > 0 ? n : 60;
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

float VoicePitch(int v) { return 0.8f + 0.4f * float(v % 17) / 16.0f; }
float VoiceCutoff(int v) { return 2000.0f + 8000.0f * float(v % 13) / 12.0f; }
float VoiceAngle(int v) { return 6.2831853f * float(v) / float(kVoices); }

// A tone per voice, so neither side mixes the same data twice.
int16_t ToneSample(int v, int i) {
  double f = 220.0 + 7.0 * v;
  return int16_t(12000.0 * std::sin(6.283185307179586 * f * i / 48000.0));
}

// The gains a pan by angle leaves on FL FR C LFE SL SR: the two speakers around the angle.
void PanGains(int v, float* gains) {
  static const float kSpeakerAngles[5] = {0.5236f, -0.5236f, 0.0f, 1.9199f, -1.9199f};
  static const int kSpeakerChannels[5] = {0, 1, 2, 4, 5};
  float a = VoiceAngle(v);
  for (int i = 0; i < 12; i++) gains[i] = 0.0f;
  for (int s = 0; s < 5; s++) {
    float d = std::fabs(std::remainder(a - kSpeakerAngles[s], 6.2831853f));
    if (d < 1.4f) gains[kSpeakerChannels[s]] = 0.25f * std::cos(d * 1.1f);
  }
}

struct EngineMixer {
  std::unique_ptr<SndMixFrame> out = std::make_unique<SndMixFrame>();
  SndMixerVoice* voices[kVoices] = {};
  int count;

  explicit EngineMixer(int voiceCount = kVoices) : count(voiceCount) {
    SND_InitVoicePool();
    SND_InitMixPass();
    SndMixerParams* mp = SND_AcquireMixerParams();
    mp->outputPreGain = 1.0f;
    mp->masterVolume = 1.0f;
    mp->outputSampleRate = 48000;
    mp->lfeLevel = 1.0f;
    mp->limiterDrive = 0.0f;
    mp->limiterHold = 480;
    SND_PublishMixerParams(mp);
    for (int v = 0; v < count; v++) {
      SndMixerVoice* voice = SND_AllocVoice();
      voice->state = SND_MIXER_VOICE_PLAYING;
      voice->channels = 1;
      voice->sourceRate = 48000;
      for (int i = 0; i < SND_VOICE_RING_SAMPLES; i++) voice->ring.samples[i] = ToneSample(v, i);
      SndVoiceMixParams* p = SND_AllocParams();
      p->settingsVersion = 1;
      p->extraLowPass = VoiceCutoff(v);
      p->attackMs = 60.0f;
      p->releaseMs = 83.0f;
      p->pitch = VoicePitch(v);
      p->weights[0] = 1.0f;
      PanGains(v, p->dryGains);
      SND_SetFirstParams(voice, p);
      voices[v] = voice;
    }
    Refill();
  }
  // The decoder's share of a pass, kept out of the timing's work: every ring full again.
  void Refill() {
    for (int v = 0; v < count; v++) {
      SndMixerVoice* voice = voices[v];
      voice->ring.writePos = 0;
      voice->ring.buffered = SND_VOICE_RING_SAMPLES;
    }
  }
  bool Pass() {
    Refill();
    return SND_MixPass(out->samples);
  }
};

// OpenAL Soft reads its configuration once, at its first call: before any benchmark runs,
// its output device is the null one (it renders in real time and discards), in 5.1 at 48000 Hz
// in 480-frame periods, as the engine's device takes its blocks.
struct OpenAlConfig {
  std::string path;
  OpenAlConfig() {
    path = "/tmp/q7mp-bench-alsoft-" + std::to_string(getpid()) + ".conf";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs("[general]\ndrivers = null\nchannels = surround51\nfrequency = 48000\n"
                 "period_size = 480\nperiods = 2\nhrtf = false\n", f);
      std::fclose(f);
      setenv("ALSOFT_CONF", path.c_str(), 1);
    }
  }
  ~OpenAlConfig() { std::remove(path.c_str()); }
} s_openAlConfig;

struct OpenAlMixer {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint buffers[kVoices] = {};
  ALuint sources[kVoices] = {};
  ALuint filters[kVoices] = {};
  std::vector<float> out = std::vector<float>(N * C);
  int count;
  bool ready = false;

  // Loopback: rendered on the caller's thread, pass by pass. Otherwise the null output device
  // renders on OpenAL's own thread in real time.
  explicit OpenAlMixer(bool loopback = true, int sourceCount = kVoices) : count(sourceCount) {
    device = loopback ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
    if (!device) return;
    const ALCint loopAttrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_5POINT1_SOFT, ALC_FORMAT_TYPE_SOFT,
                                ALC_FLOAT_SOFT, ALC_FREQUENCY, 48000, ALC_MONO_SOURCES, count,
                                ALC_STEREO_SOURCES, 0, ALC_HRTF_SOFT, ALC_FALSE, 0};
    const ALCint outAttrs[] = {ALC_FREQUENCY, 48000, ALC_REFRESH, 100, ALC_MONO_SOURCES, count,
                               ALC_STEREO_SOURCES, 0, ALC_HRTF_SOFT, ALC_FALSE, 0};
    context = alcCreateContext(device, loopback ? loopAttrs : outAttrs);
    if (!context || !alcMakeContextCurrent(context)) return;
    ALint linear = 0;
    ALint resamplers = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint i = 0; i < resamplers; i++) {
      const char* name = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
      if (name && std::strcmp(name, "Linear") == 0) linear = i;
    }
    alGenBuffers(count, buffers);
    alGenSources(count, sources);
    alGenFilters(count, filters);
    if (alGetError() != AL_NO_ERROR) return;
    std::vector<int16_t> tone(kToneFrames);
    for (int v = 0; v < count; v++) {
      for (int i = 0; i < kToneFrames; i++) tone[i] = ToneSample(v, i);
      alBufferData(buffers[v], AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), 48000);
      alFilteri(filters[v], AL_FILTER_TYPE, AL_FILTER_LOWPASS);
      alFilterf(filters[v], AL_LOWPASS_GAIN, 1.0f);
      alFilterf(filters[v], AL_LOWPASS_GAINHF, 0.3f + 0.7f * (VoiceCutoff(v) - 2000.0f) / 8000.0f);
      ALuint s = sources[v];
      alSourcei(s, AL_BUFFER, ALint(buffers[v]));
      alSourcei(s, AL_LOOPING, AL_TRUE);
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcei(s, AL_DIRECT_FILTER, ALint(filters[v]));
      alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, linear);
      alSourcef(s, AL_PITCH, VoicePitch(v));
      alSourcef(s, AL_GAIN, 0.25f);
      alSource3f(s, AL_POSITION, std::sin(VoiceAngle(v)), 0.0f, -std::cos(VoiceAngle(v)));
    }
    alSourcePlayv(count, sources);
    ready = alGetError() == AL_NO_ERROR;
  }
  ~OpenAlMixer() {
    if (context) {
      alSourceStopv(count, sources);
      alDeleteSources(count, sources);
      alDeleteFilters(count, filters);
      alDeleteBuffers(count, buffers);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
  void Pass() { alcRenderSamplesSOFT(device, out.data(), N); }
  bool AllPlaying() {
    for (int v = 0; v < count; v++) {
      ALint st = 0;
      alGetSourcei(sources[v], AL_SOURCE_STATE, &st);
      if (st != AL_PLAYING) return false;
    }
    return true;
  }
};

// One timed pass after another over the voices given; the pass must leave sound behind, or the
// figure times an empty mix (and no voice must leave silence).
void RunEnginePasses(benchmark::State& state, int voices) {
  Sys_InitMainThread();
  auto mixer = std::make_unique<EngineMixer>(voices);
  for (int i = 0; i < 20; i++) mixer->Pass();
  for (auto _ : state) {
    bool made = mixer->Pass();
    benchmark::DoNotOptimize(made);
    benchmark::ClobberMemory();
  }
  float energy = 0.0f;
  for (int i = 0; i < N * C; i++) energy += mixer->out->samples[i] * mixer->out->samples[i];
  if (voices > 0 && !(energy > 0.0f)) state.SkipWithError("the pass left silence");
  if (voices == 0 && energy != 0.0f) state.SkipWithError("no voice, yet the pass made sound");
}

void RunOpenAlPasses(benchmark::State& state, int sources) {
  OpenAlMixer mixer(true, sources);
  if (!mixer.ready) {
    state.SkipWithError("no OpenAL loopback device");
    return;
  }
  for (int i = 0; i < 20; i++) mixer.Pass();
  for (auto _ : state) {
    mixer.Pass();
    benchmark::ClobberMemory();
  }
  float energy = 0.0f;
  for (float s : mixer.out) energy += s * s;
  if (sources > 0 && !(energy > 0.0f)) state.SkipWithError("the render left silence");
}

void BM_EnginePass208Voices(benchmark::State& state) { RunEnginePasses(state, kVoices); }
BENCHMARK(BM_EnginePass208Voices)->Unit(benchmark::kMicrosecond);

void BM_OpenAlPass208Sources(benchmark::State& state) { RunOpenAlPasses(state, kVoices); }
BENCHMARK(BM_OpenAlPass208Sources)->Unit(benchmark::kMicrosecond);

// The same pass with almost nothing to mix, the usual state of a match between sounds: no voice,
// and one voice. OpenAL Soft renders the same number of sources into its loopback device.
void BM_EnginePassFewVoices(benchmark::State& state) { RunEnginePasses(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_EnginePassFewVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OpenAlPassFewSources(benchmark::State& state) { RunOpenAlPasses(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_OpenAlPassFewSources)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a real-time run of the engine's mixer loop leaves.
struct RealtimeRun {
  uint64_t passes = 0;
  uint64_t wakes = 0;
  double latencySumUs = 0.0;
  double latencyMaxUs = 0.0;
  double passMaxUs = 0.0;
  float energy = 0.0f;
};

double MicrosecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count();
}

// The mixer thread's loop (room, pass, device write; else wait for the callback) with the
// bench's voices: only the decoder's refill of their rings differs, as in the pass benchmark.
void RunEngineMixerLoop(EngineMixer* mixer, int seconds, RealtimeRun* run) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  bool woken = false;
  Clock::time_point wokenAt;
  while (Clock::now() < end) {
    if (SND_DeviceHasRoom()) {
      const Clock::time_point start = Clock::now();
      if (!mixer->Pass()) std::memset(mixer->out->samples, 0, sizeof(mixer->out->samples));
      SND_WriteDevice(mixer->out->samples);
      run->passMaxUs = std::max(run->passMaxUs, MicrosecondsSince(start));
      if (woken) {
        const double us = MicrosecondsSince(wokenAt);
        run->latencySumUs += us;
        run->latencyMaxUs = std::max(run->latencyMaxUs, us);
        run->wakes++;
        woken = false;
      }
      run->passes++;
    } else {
      SND_DeviceWait();
      woken = true;
      wokenAt = Clock::now();
    }
  }
  for (int i = 0; i < N * C; i++) run->energy += mixer->out->samples[i] * mixer->out->samples[i];
}

void BM_EngineRealtime110Voices(benchmark::State& state) {
  const int seconds = RealtimeSeconds();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Sys_InitMainThread();
  Dvar_Init();
  SND_DeviceOpen();
  if (!SND_DeviceIsOpen()) {
    state.SkipWithError("SDL's dummy audio device did not open");
    Dvar_Shutdown();
    return;
  }
  auto mixer = std::make_unique<EngineMixer>(kRealtimeVoices);
  RealtimeRun run;
  uint64_t underruns = 0;
  for (auto _ : state) {
    run = RealtimeRun{};
    const uint64_t underrunsBefore = SND_GetDeviceUnderruns();
    const double cpuBefore = ProcessCpuSeconds();
    std::thread mixerThread(RunEngineMixerLoop, mixer.get(), seconds, &run);
    mixerThread.join();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    underruns = SND_GetDeviceUnderruns() - underrunsBefore;
    state.SetIterationTime(run.passes ? cpu / double(run.passes) : 0.0);
  }
  SND_DeviceClose();
  Dvar_Shutdown();
  // Real time is 100 passes a second: far fewer means the device never paced the loop.
  if (run.passes < uint64_t(seconds) * 90) state.SkipWithError("the device did not run in real time");
  if (!(run.energy > 0.0f)) state.SkipWithError("the passes left silence");
  state.counters["passes"] = double(run.passes);
  state.counters["underruns"] = double(underruns);
  state.counters["wake_to_write_us"] = run.wakes ? run.latencySumUs / double(run.wakes) : 0.0;
  state.counters["wake_to_write_max_us"] = run.latencyMaxUs;
  state.counters["pass_max_us"] = run.passMaxUs;
}
BENCHMARK(BM_EngineRealtime110Voices)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_OpenAlRealtime110Sources(benchmark::State& state) {
  const int seconds = RealtimeSeconds();
  OpenAlMixer mixer(false, kRealtimeVoices);
  if (!mixer.ready) {
    state.SkipWithError("no OpenAL output device");
    return;
  }
  bool playing = true;
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    playing = mixer.AllPlaying();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    state.SetIterationTime(cpu / (double(seconds) * 100.0));
  }
  if (!playing) state.SkipWithError("OpenAL's sources stopped");
  state.counters["passes"] = double(seconds) * 100.0;
}
BENCHMARK(BM_OpenAlRealtime110Sources)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

constexpr int kSamples = N * C;

struct KernelBuffers {
  std::vector<int16_t> pcm = std::vector<int16_t>(kSamples);
  std::vector<float> floats = std::vector<float>(kSamples);
  std::vector<float> bus = std::vector<float>(kSamples);
  std::vector<uint8_t> work = std::vector<uint8_t>(kSamples * 8);
  KernelBuffers() {
    for (int i = 0; i < kSamples; i++) {
      pcm[i] = ToneSample(i % 208, i);
      floats[i] = float(pcm[i]) / 40000.0f;
      bus[i] = 0.0f;
    }
  }
};

SDL_AudioCVT BuildConverter(SDL_AudioFormat from, SDL_AudioFormat to, uint8_t* buf, int len) {
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, from, C, 48000, to, C, 48000);
  cvt.buf = buf;
  cvt.len = len;
  return cvt;
}

void BM_EngineInt16ToFloat(benchmark::State& state) {
  KernelBuffers b;
  auto* staged = reinterpret_cast<int16_t*>(b.work.data());
  for (auto _ : state) {
    std::memcpy(staged, b.pcm.data(), kSamples * sizeof(int16_t));
    SND_Int16ToFloat(kSamples, staged, b.floats.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EngineInt16ToFloat);

void BM_SdlConvertS16ToF32(benchmark::State& state) {
  KernelBuffers b;
  SDL_AudioCVT cvt = BuildConverter(AUDIO_S16SYS, AUDIO_F32SYS, b.work.data(), kSamples * 2);
  for (auto _ : state) {
    std::memcpy(b.work.data(), b.pcm.data(), kSamples * sizeof(int16_t));
    cvt.len = kSamples * 2;
    SDL_ConvertAudio(&cvt);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SdlConvertS16ToF32);

void BM_EngineFloatToInt16(benchmark::State& state) {
  KernelBuffers b;
  auto* staged = reinterpret_cast<float*>(b.work.data());
  for (auto _ : state) {
    std::memcpy(staged, b.floats.data(), kSamples * sizeof(float));
    SND_ConvertToInt16(staged, kSamples, b.pcm.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EngineFloatToInt16);

void BM_SdlConvertF32ToS16(benchmark::State& state) {
  KernelBuffers b;
  SDL_AudioCVT cvt = BuildConverter(AUDIO_F32SYS, AUDIO_S16SYS, b.work.data(), kSamples * 4);
  for (auto _ : state) {
    std::memcpy(b.work.data(), b.floats.data(), kSamples * sizeof(float));
    cvt.len = kSamples * 4;
    SDL_ConvertAudio(&cvt);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SdlConvertF32ToS16);

void BM_EngineAddSamples(benchmark::State& state) {
  KernelBuffers b;
  for (auto _ : state) {
    SND_AddSamples(kSamples, b.floats.data(), b.bus.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EngineAddSamples);

void BM_SdlMixF32FullVolume(benchmark::State& state) {
  KernelBuffers b;
  for (auto _ : state) {
    SDL_MixAudioFormat(reinterpret_cast<Uint8*>(b.bus.data()),
                       reinterpret_cast<const Uint8*>(b.floats.data()), AUDIO_F32SYS,
                       kSamples * sizeof(float), SDL_MIX_MAXVOLUME);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SdlMixF32FullVolume);

// One pass's six lanes, each added at a gain that ramps 0.5 -> 0.5 (held) over the block.
void BM_EngineRampLanesHalfGain(benchmark::State& state) {
  KernelBuffers b;
  for (auto _ : state) {
    for (int ch = 0; ch < C; ch++)
      SND_MixRampLane(0.5f, 0.5f, b.floats.data() + ch * N, b.bus.data() + ch * N);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EngineRampLanesHalfGain);

void BM_SdlMixF32HalfVolume(benchmark::State& state) {
  KernelBuffers b;
  for (auto _ : state) {
    SDL_MixAudioFormat(reinterpret_cast<Uint8*>(b.bus.data()),
                       reinterpret_cast<const Uint8*>(b.floats.data()), AUDIO_F32SYS,
                       kSamples * sizeof(float), SDL_MIX_MAXVOLUME / 2);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SdlMixF32HalfVolume);

}  // namespace

BENCHMARK_MAIN();
