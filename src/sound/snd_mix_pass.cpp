#include "sound/snd_mix_pass.h"

#include <atomic>
#include <memory>

#include "sound/snd_mix_pool.h"
#include "sound/snd_reverb.h"

struct SndMixPassGlobals {
  SndMixerParams records[SND_MIXER_PARAM_RECORDS];
  std::atomic<SndMixerParams*> pending;
  SndMixerParams* current;  // mixer thread only
  SndMixBuses buses;
  SndMasterState master;
  SndReverbState reverb;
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
  SND_InitMasterState(&s_pass.master);
  SND_ReverbInit(&s_pass.reverb, s_reverbLines);
}

void SND_RunReverb() {
  float* send = s_pass.buses.send;
  constexpr int N = SND_MIX_BLOCK_FRAMES;
  SND_ReverbProcess(&s_pass.current->reverb, &s_pass.reverb, N, send, send + N, send + 4 * N, send + 5 * N);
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
  if (!s_pass.current) return false;
  SND_RunReverb();
  SND_MasterProcess(&s_pass.buses, output, s_pass.current, &s_pass.master);
  return true;
}

void SND_SkipMixPass() {
  SND_AdoptMixerParams();
  SND_SkipVoices();
}

SndMixBuses* SND_MixPassBuses() { return &s_pass.buses; }
const SndMixerParams* SND_CurrentMixerParams() { return s_pass.current; }
const SndReverbState* SND_MixPassReverb() { return &s_pass.reverb; }
