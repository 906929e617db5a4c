#include "sound/snd_mix_pass.h"

#include <atomic>
#include <memory>

#include "sound/snd_mix_pool.h"
#include "sound/snd_reverb.h"

// A reverb fed silence whose lines took nothing above this for a whole line's length (so every
// tap reads such values) is asleep: far below what a 16-bit output resolves.
constexpr float SND_REVERB_ASLEEP_LEVEL = 1e-9f;
constexpr uint32_t SND_REVERB_ASLEEP_PASSES = (SND_REVERB_LINE_SAMPLES + SND_MIX_BLOCK_FRAMES - 1) / SND_MIX_BLOCK_FRAMES;

struct SndMixPassGlobals {
  SndMixerParams records[SND_MIXER_PARAM_RECORDS];
  std::atomic<SndMixerParams*> pending;
  SndMixerParams* current;  // mixer thread only
  SndMixBuses buses;
  SndMasterState master;
  SndReverbState reverb;
  uint32_t quietReverbPasses;  // passes of silence in and next to nothing written
  bool silent;                 // the last pass wrote silence and nothing rings on
};

// The reverb's delay lines: they ring on across parameter changes.
alignas(16) static float s_reverbLines[SND_REVERB_LINES][SND_REVERB_LINE_SAMPLES];

static SndMixPassGlobals s_pass;

static std::atomic_ref<uint32_t> SND_InUse(SndMixerParams* r) {
  return std::atomic_ref<uint32_t>(r->inUse);
}

SndMixerParams* SND_AcquireMixerParams() {
  for (SndMixerParams& r : s_pass.records) {
    uint32_t expected = 0;
    if (SND_InUse(&r).compare_exchange_strong(expected, 1)) return &r;
  }
  return nullptr;  // the caller publishes nothing this frame
}

void SND_PublishMixerParams(SndMixerParams* record) {
  if (!record) return;
  SndMixerParams* old = s_pass.pending.exchange(record);
  if (old) SND_InUse(old).store(0);
}

void SND_InitMixPass() {
  for (SndMixerParams& r : s_pass.records) r = {};
  s_pass.pending.store(nullptr);
  s_pass.current = nullptr;
  s_pass.buses = {};
  s_pass.quietReverbPasses = 0;
  SND_InitMasterState(&s_pass.master);
  SND_ReverbInit(&s_pass.reverb, s_reverbLines);
}

void SND_RunReverb() {
  float* send = s_pass.buses.send;
  constexpr int N = SND_MIX_BLOCK_FRAMES;
  SndReverbParams* params = &s_pass.current->reverb;
  if (s_pass.buses.written & SND_BUS_SEND) {
    s_pass.quietReverbPasses = 0;
    SND_ReverbProcess(params, &s_pass.reverb, N, send, send + N, send + 4 * N, send + 5 * N);
    return;
  }
  // Nothing sent: the tail rings on until it has died away, then the reverb only follows its
  // parameters, and the send bus stays silent.
  if (s_pass.quietReverbPasses >= SND_REVERB_ASLEEP_PASSES) {
    SND_ReverbUpdate(params, &s_pass.reverb, N);
    return;
  }
  const float written = SND_ReverbProcessTracked(params, &s_pass.reverb, N, send, send + N, send + 4 * N, send + 5 * N);
  s_pass.buses.written |= SND_BUS_SEND;
  s_pass.quietReverbPasses = written < SND_REVERB_ASLEEP_LEVEL ? s_pass.quietReverbPasses + 1 : 0;
  if (s_pass.quietReverbPasses >= SND_REVERB_ASLEEP_PASSES) SND_ReverbSilence(&s_pass.reverb);
}

static void SND_AdoptMixerParams() {
  SndMixerParams* taken = s_pass.pending.exchange(nullptr);
  if (taken) {
    if (s_pass.current) SND_InUse(s_pass.current).store(0);
    s_pass.current = taken;
  }
}

bool SND_MixPass(float* output) {
  SND_AdoptMixerParams();
  SND_MixVoices(&s_pass.buses);
  s_pass.silent = false;
  if (!s_pass.current) return false;
  SND_RunReverb();
  s_pass.silent = !s_pass.buses.written && !SND_MasterRingsOn();
  if (s_pass.buses.written || SND_MasterRingsOn())
    SND_MasterProcess(&s_pass.buses, output, s_pass.current, &s_pass.master);
  else
    SND_MasterSilentBlock(output, s_pass.current, &s_pass.master);
  return true;
}

void SND_SkipMixPass() {
  SND_AdoptMixerParams();
  SND_SkipVoices();
}

bool SND_WasMixPassSilent() { return s_pass.silent; }
SndMixBuses* SND_MixPassBuses() { return &s_pass.buses; }
const SndMixerParams* SND_CurrentMixerParams() { return s_pass.current; }
const SndReverbState* SND_MixPassReverb() { return &s_pass.reverb; }
