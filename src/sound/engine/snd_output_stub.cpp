#include "sound/engine/snd_output.h"

#include "sound/snd_voice.h"

// Not built yet: the engine starts, plays nothing, and frees a voice the moment it is stopped.
namespace {
SndOutputRecord s_record = {0, 0, 0, 0, -1};
}  // namespace

bool SND_InitOutput() {
  s_record.inits++;
  return true;
}
void SND_ShutdownOutput() { s_record.shutdowns++; }
void SND_StopVoice(int voice, bool) {
  s_record.stops++;
  s_record.lastStopped = voice;
  g_snd.voices[voice].state = SND_VOICE_FREE;
}
void SND_StopVoiceNow(int voice) {
  s_record.stopsNow++;
  s_record.lastStopped = voice;
  g_snd.voices[voice].state = SND_VOICE_FREE;
}
const SndOutputRecord* SND_GetOutputRecord() { return &s_record; }
void SND_ClearOutputRecord() { s_record = {0, 0, 0, 0, -1}; }
