#include "sound/snd_helpers.h"

#include <cfloat>

#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "sound/snd_alias.h"
#include "sound/snd_request.h"
#include "sound/snd_voice.h"

namespace {

struct SndQueuedWorldSound {
  SndAliasList* list;
  float origin[3];
  float volume;
  float pitch;
};

struct SndHelperGlobals {
  SndQueuedWorldSound queue[SND_MAX_QUEUED_WORLD_SOUNDS];
  int queued;
} s_helpers;

constexpr float kSpeakerAngles[6] = {5.497787f, 0.7853982f, 0.0f, 0.0f, 3.9269907f, 2.3561945f};

}  // namespace

void SND_QueueWorldSound(SndAliasList* list, const float origin[3], float volume, float pitch) {
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  if (s_helpers.queued < SND_MAX_QUEUED_WORLD_SOUNDS)
    s_helpers.queue[s_helpers.queued++] = {list, {origin[0], origin[1], origin[2]}, volume, pitch};
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
}

void SND_PlayQueuedWorldSounds() {
  SndQueuedWorldSound taken[SND_MAX_QUEUED_WORLD_SOUNDS];
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  const int count = s_helpers.queued;
  for (int i = 0; i < count; i++) taken[i] = s_helpers.queue[i];
  s_helpers.queued = 0;
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
  if (!g_snd.listener.active) return;
  for (int i = 0; i < count; i++) {
    const SndAlias* alias = SND_PickSoundAlias(taken[i].list, SND_WORLD_ENTITY);
    if (alias) SND_PlaySoundAlias(alias, taken[i].volume, taken[i].pitch, SND_WORLD_ENTITY, taken[i].origin, 0, 1);
  }
}

float SND_ListenerDistanceSq(const float point[3]) {
  const SndListener& l = g_snd.listener;
  if (!l.active) return FLT_MAX;
  float d2 = 0.0f;
  for (int i = 0; i < 3; i++) d2 += (point[i] - l.origin[i]) * (point[i] - l.origin[i]);
  return d2;
}

const float* SND_GetSpeakerAngles() { return kSpeakerAngles; }

int32_t SND_FilterTypeFromName(const char* name) {
  static const char* const kNames[] = {"lowpass", "highpass", "lowshelf", "highshelf", "bell", "bandpass"};
  for (int32_t i = 0; i < 6; i++)
    if (name && I_stricmp(name, kNames[i]) == 0) return i;
  return 6;
}

float SND_GetVoiceOcclusion(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  if (v.entityNumber == SND_NO_ENTITY || !v.alias || (v.alias->flags & SND_ALIAS_2D)) return 0.0f;
  if (v.entityNumber == SND_WORLD_ENTITY) return v.occlusionFade.current;
  if (v.entityNumber >= SND_OCCLUSION_ENTITY_COUNT) return 0.0f;
  const uint16_t index = g_snd.occlusionMap[v.entityNumber];
  if (index >= SND_MAX_OCCLUSION_RECORDS || g_snd.occlusion[index].entityNumber != v.entityNumber) return 0.0f;
  return g_snd.occlusion[index].occlusionFade.current;
}
