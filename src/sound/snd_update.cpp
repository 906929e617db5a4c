#include "sound/snd_update.h"

#include "core/platform/sys_thread.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_error.h"
#include "sound/snd_init.h"
#include "sound/snd_system.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"
#include "sound/snd_voice_start.h"

namespace {

struct SndFrame {
  bool inCall;  // the guard: set around each of the client's calls
} s_frame;

void SND_UpdateVoice(int voice, uint32_t msec) {
  if (voice >= SND_FIRST_STREAM_VOICE && voice < SND_FIRST_VIRTUAL_VOICE)
    SND_UpdateStreamVoice(voice, msec);
  else
    SND_UpdateLoadedVoice(voice, msec);
}

template <typename Call>
void SND_GuardedCall(Call call) {
  if (!SND_IsInitialised() || s_frame.inCall) return;
  Sys_EnterCriticalSection(CRITSECT_SOUND_MIX);
  s_frame.inCall = true;
  call();
  s_frame.inCall = false;
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

}  // namespace

void SND_ClearUpdateGuard() { s_frame.inCall = false; }

void SND_Update() {
  const uint32_t now = SND_GetTimeMs();
  const uint32_t msec = now - g_snd.timeMs;
  g_snd.timeMs = now;
  if (!SND_IsInitialised()) return;
  SND_UpdateFades(static_cast<float>(msec));
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    voice.startedThisFrame = 0;
    SND_UpdateVoice(v, msec);
    voice.protectMs = voice.protectMs > msec ? voice.protectMs - msec : 0;
  }
}

void SND_UpdateStartedVoices() {
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    if (!voice.startedThisFrame) continue;
    voice.startedThisFrame = 0;
    SND_UpdateVoice(v, 0);
  }
}

void SND_RunFrame(bool paused) {
  SND_GuardedCall([paused] {
    SND_ExpireLoopingVoices(paused);
    SND_Update();
  });
}

void SND_RunStartedVoices() { SND_GuardedCall([] { SND_UpdateStartedVoices(); }); }
