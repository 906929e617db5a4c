#include "sound/snd_voice_control.h"

#include <cmath>

#include "core/config/dvar.h"
#include "sound/snd_voice.h"

void SND_FadeVoiceVolume(int voice, float value, int ms) {
  SndFade& fade = g_snd.voices[voice].volumeFade;
  if (ms < 1) {
    fade = SND_StillFade(value);
    return;
  }
  const float target = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  const float n = ms < 2 ? 1.0f : static_cast<float>(ms);
  const bool falling = target < fade.current;
  fade.target = target;
  fade.rate = falling ? -1.0f / n : 1.0f / n;
  fade.progress = falling ? 1.0f : 0.0f;
  fade.range = std::fabs(target - fade.current);
  fade.curved = 1;
}

int SND_GetLoopFadeInMs() {
  const Dvar* dvar = Dvar_FindByHash(SND_DVAR_LOOP_FADE_IN_MS);
  return dvar ? Dvar_GetInt(dvar) : 100;
}
