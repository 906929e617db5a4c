#include <atomic>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/audio_device.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_decoder.h"
#include "sound/snd_init.h"
#include "sound/snd_mix_device_write.h"
#include "sound/snd_mix_pass.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_reverb.h"
#include "sound/snd_stream_job.h"
#include "sound/snd_stream_read.h"
#include "sound/snd_stream_thread.h"
#include "sound/snd.h"
#include "sound/snd_voice.h"

namespace {

constexpr uint32_t SND_DVAR_LIMITER_DRIVE = 0x5D496D36u;
constexpr uint32_t SND_DVAR_LIMITER_RELEASE_PASSES = 0xA5DFF5C2u;
constexpr uint32_t SND_DVAR_LIMITER_HOLD_PASSES = 0x50BD86C1u;
constexpr int SND_WAIT_SLEEPS = 50;
// Passes of silence, with no voice in use, before the device rests: the ring and the master's
// tails have played out by then.
constexpr uint32_t SND_REST_AFTER_SILENT_PASSES = 10;

struct SndMixerGlobals {
  uint32_t running;
  uint32_t exited;
  uint32_t passes;
  uint32_t cycles;  // turns of the thread's loop: each ends with a release of stopped voices
  uint32_t silentPasses;  // mixer thread only
  bool threadEnabled = true;
  bool threadStarted;
  bool up;
} s_mix;

template <typename T>
std::atomic_ref<T> SND_Atomic(T& x) {
  return std::atomic_ref<T>(x);
}

}  // namespace

uint32_t SND_GetMixerPassCount() { return SND_Atomic(s_mix.passes).load(); }

void SND_SetMixerThreadEnabled(bool enabled) { s_mix.threadEnabled = enabled; }
bool SND_IsMixerRunning() { return SND_Atomic(s_mix.running).load() && !SND_Atomic(s_mix.exited).load(); }

void SND_InitMixerState() { SND_InitMixPass(); }

SndMixerParams* SND_BuildMixerParams(SndMixerParams* record) {
  SND_GetDefaultReverbParams(&record->reverb);
  const SndReverbParams* current = SND_GetCurrentReverbParams();
  SND_SetReverbWordF(&record->reverb, SND_RV_RATE, 48000.0f);
  for (int w = SND_RV_FADE_MS; w <= SND_RV_LATE_ANGLE; w++) record->reverb.words[w] = current->words[w];
  record->reverb.words[SND_RV_SURROUND_WET] = current->words[SND_RV_SURROUND_WET];
  record->reverb.words[25] = record->reverb.words[26] = 0;
  const Dvar* drive = Dvar_FindByHash(SND_DVAR_LIMITER_DRIVE);
  const Dvar* release = Dvar_FindByHash(SND_DVAR_LIMITER_RELEASE_PASSES);
  const Dvar* hold = Dvar_FindByHash(SND_DVAR_LIMITER_HOLD_PASSES);
  const Dvar* preGain = Dvar_FindByHash(SND_DVAR_SPEAKER_GAIN);
  if (drive && release && hold && preGain) {
    record->limiterDrive = Dvar_GetFloat(drive);
    record->limiterRelease = static_cast<double>(Dvar_GetFloat(drive)) / (static_cast<double>(Dvar_GetFloat(release)) * 480.0);
    record->limiterHold = Dvar_GetInt(hold) * 480;
    record->outputPreGain = Dvar_GetFloat(preGain);
  } else {
    record->limiterDrive = 0.0f;
    record->limiterRelease = 0.0;
    record->limiterHold = 480;
    record->outputPreGain = 1.0f;
  }
  record->outputSampleRate = SND_GetOutputSampleRate();
  record->masterVolume = g_snd.outputGain;
  record->lfeToMain = g_snd.driver.lfeToMain;
  record->lfeLevel = g_snd.driver.lfeLevel;
  return record;
}

void SND_UpdateMixerParams() {
  if (SndMixerParams* record = SND_AcquireMixerParams()) SND_PublishMixerParams(SND_BuildMixerParams(record));
}

void SND_RunMixerPass() {
  SND_ReleaseVoices();
  SND_KickDecoder();
  SND_UpdateVoices();
  float* block = SND_GetMixFrame();
  // Without a device sounds still end in time, but nothing is mixed that nobody hears; the
  // device write then keeps the 10 ms pace.
  bool silent = true;
  if (!SND_DeviceIsOpen()) {
    SND_SkipMixPass();
  } else if (!SND_MixPass(block)) {
    std::memset(block, 0, sizeof(float) * SND_MIX_BLOCK_FRAMES * SND_MIX_CHANNELS);
  } else {
    silent = SND_WasMixPassSilent();
  }
  s_mix.silentPasses = silent ? s_mix.silentPasses + 1 : 0;
  SND_WriteDevice(block);
  SND_ReleaseVoices();
  SND_KickDecoder();
  SND_Atomic(s_mix.passes).fetch_add(1);
}

void SND_MixerThread(unsigned int) {
  SND_Atomic(s_mix.exited).store(0);
  while (SND_Atomic(s_mix.running).load()) {
    SND_DeviceUpdate();
    if (SND_DeviceHasRoom()) SND_RunMixerPass();
    if (s_mix.silentPasses >= SND_REST_AFTER_SILENT_PASSES && !SND_IsAnyVoiceInUse() &&
        SND_Atomic(s_mix.running).load()) {
      // Nothing to play: no pass and no read of the device until a voice is claimed.
      SND_DeviceRest([] { return !SND_IsAnyVoiceInUse() && SND_Atomic(s_mix.running).load() != 0; });
      s_mix.silentPasses = 0;
    } else if (!SND_DeviceHasRoom()) {
      SND_ReleaseVoices();
      SND_DeviceWait();
    }
    SND_ReleaseVoices();
    SND_Atomic(s_mix.cycles).fetch_add(1);
  }
  // The slot is left before the flag is raised: a shutdown that sees the flag may start the
  // next mixer thread in the same slot at once.
  Sys_ForgetSoundMixThreadSlot();
  SND_Atomic(s_mix.exited).store(1);
}

bool SND_InitMixer() {
  SND_InitMixerState();  // the master stage, its virtualiser lanes included
  SND_Atomic(s_mix.passes).store(1);  // 0 stays "no pass recorded" in decoder instances
  SND_Atomic(s_mix.exited).store(0);
  if (s_mix.threadEnabled) SND_DeviceOpen();
  if (s_mix.threadEnabled) {
    SND_SetStreamScratch();
    SND_StartStreamThread();
    SND_StartDecodeThread();
  } else {
    SND_InitDecoders();
  }
  SND_InitStreamReads();
  SND_InitVoicePool();
  SND_UpdateMixerParams();
  SND_Atomic(s_mix.running).store(1);
  s_mix.up = true;
  s_mix.threadStarted = s_mix.threadEnabled && Sys_StartSoundMixThreadSlot(SND_MixerThread);
  if (!s_mix.threadStarted) SND_Atomic(s_mix.exited).store(1);
  return true;
}

void SND_WaitMixerPasses() {
  const uint32_t start = SND_Atomic(s_mix.passes).load();
  for (int sleeps = 0; SND_Atomic(s_mix.passes).load() - start < 2; sleeps++) {
    // A resting mixer has nothing left to mix.
    if (SND_Atomic(s_mix.exited).load() || SND_IsDeviceResting() || sleeps >= SND_WAIT_SLEEPS) return;
    Sys_Sleep(1);
  }
}

// The caller has stopped the voices that read the data it is about to free: two turns of the
// mixer's loop later every one of them is released, however long a pass takes (each wait in
// the loop is bounded), so there is no give-up time.
void SND_SyncWithMixer() {
  if (!s_mix.up) return;
  const uint32_t start = SND_Atomic(s_mix.cycles).load();
  while (SND_Atomic(s_mix.cycles).load() - start < 2 && !SND_Atomic(s_mix.exited).load()) {
    // Each turn: a mixer at rest sleeps again after one.
    SND_WakeMixer();
    Sys_Sleep(1);
  }
}

uint32_t SND_GetMixerCycleCount() { return SND_Atomic(s_mix.cycles).load(); }

void SND_ShutdownMixer() {
  if (!s_mix.up) return;
  SND_WaitMixerPasses();
  SND_Atomic(s_mix.running).store(0);
  // The thread owns the voices and the device until it has left its loop: wait for it, however
  // long a pass takes (each wait in the loop is bounded).
  if (s_mix.threadStarted) {
    SND_WakeMixer();
    while (!SND_Atomic(s_mix.exited).load()) Sys_Sleep(1);
  }
  s_mix.threadStarted = false;
  SND_ReleaseAllVoices();
  SND_StopDecoders();
  SND_ShutdownStreamReads();
  if (s_mix.threadEnabled && Sys_StreamThreadExists()) {
    SND_FlushStreamThread();
    SND_ClearStreamScratch();
  }
  if (s_mix.threadEnabled) SND_DeviceClose();
  s_mix.up = false;
}
