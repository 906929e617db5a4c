/*
 * Takes a start request from its parameters to a playing voice, or refuses it with -1.
 * SND_StartVoice turns away aliases that cannot play, fills in gain and distance terms, applies
 * the instance limits, finds or steals a slot, and starts the streamed or loaded sound in it. The
 * order matters: the limits and the stealing compare the newcomer's freshly computed terms with
 * the terms SND_InitVoice stored in the voices already there. Voices, their buses and their
 * audible volumes are parallel arrays in g_snd under one slot number, so they have to change
 * together.
 */
#include "sound/snd_voice_start.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/platform/com_error.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_alias.h"
#include "sound/env/snd_mute.h"
#include "sound/snd_client_game.h"
#include "sound/snd_helpers.h"
#include "sound/snd_speaker_map.h"
#include "sound/snd_system.h"
#include "sound/snd_virtual.h"
#include "sound/snd_voice_control.h"

namespace {

// At or below this level a sound counts as inaudible: such a newcomer steals nothing unless it is
// protected, and such a voice may be taken without looking further.
constexpr float SND_QUIET_LEVEL = 0.001f;
constexpr uint8_t SND_UNSTEALABLE_PRIORITY = 255;

float SND_Clamp01(float v) { return SND_Clamp(v, 0.0f, 1.0f); }

bool SND_IsAlias2D(const SndAlias* alias) { return alias->flags & SND_ALIAS_2D; }

bool SND_HasSubtitle(const SndAlias* alias) { return alias->subtitle && alias->subtitle[0]; }

// 0 up to minDist, 1 from maxDist on, linear between: with 100 and 500, a distance of 300 gives
// 0.5. The early return also means that equal limits never divide zero by zero.
float SND_NormalizedDistance(float d, float minDist, float maxDist) {
  if (d <= minDist) return 0.0f;
  const float t = (d - minDist) / (maxDist - minDist);
  return t > 1.0f ? 1.0f : t;
}

// A curve of fewer than two knots, or one that ends before t, gives -1: no attenuation then,
// never a negative volume.
float SND_FalloffAt(const SndCurve* curve, float t) {
  if (!curve) return 1.0f;
  const int count = curve->knotCount < SND_CURVE_MAX_KNOTS ? curve->knotCount : SND_CURVE_MAX_KNOTS;
  const float f = SND_EvalCurve(count, curve->knots, t);
  return f < 0.0f ? 1.0f : f;
}


// Step 4: the distance, falloff and smartpan attenuation of a spatialised sound.
void SND_ComputeDistanceTerms(SndVoiceStartParams* params) {
  const SndAlias* a = params->alias;
  if (SND_IsAlias2D(a)) {
    // Neutral values, so the products of these terms leave a 2D sound's level as it is.
    params->distance = 0.0f;
    params->falloff = 1.0f;
    params->smartpanAttenuation = 1.0f;
    return;
  }
  const SndAlias* b = params->blendAlias;
  const float w = params->blend;
  const float d = std::sqrt(SND_ListenerDistanceSq(params->origin));
  const float minDist = (1.0f - w) * a->dist_min + w * b->dist_min;
  const float maxDist = (1.0f - w) * a->dist_max + w * b->dist_max;
  const float f = SND_FalloffAt(a->volumeFalloffCurve, SND_NormalizedDistance(d, minDist, maxDist));
  const float s = SND_DistanceFraction(params->origin, a->smartpanDistance2d, a->smartpanDistance3d);
  params->distance = d;
  params->falloff = SND_BlendLevel(s, f);
  params->smartpanAttenuation = SND_BlendLevel(s, a->smartpanAttenuation3d);
}

// The streamed test comes first, so a streamed alias gets the stream range even when the virtual
// pool is asked for.
void SND_VoiceRange(const SndAlias* alias, bool virtualPool, int* first, int* count) {
  if (SND_IsStreamedAlias(alias)) {
    *first = SND_FIRST_STREAM_VOICE;
    *count = SND_STREAM_VOICE_COUNT;
  } else if (virtualPool) {
    *first = SND_FIRST_VIRTUAL_VOICE;
    *count = SND_VIRTUAL_VOICE_COUNT;
  } else if (!SND_IsAlias2D(alias)) {
    *first = SND_FIRST_3D_VOICE;
    *count = SND_3D_VOICE_COUNT;
  } else {
    *first = SND_FIRST_2D_VOICE;
    *count = SND_2D_VOICE_COUNT;
  }
}

// A voice that gives way: a looping newcomer lets it live on in the virtual range.
void SND_GiveWay(int voice, bool newLoops) {
  if (newLoops && SND_CanVirtualizeVoice(voice)) {
    SND_VirtualizeVoice(voice);
    SND_StopVoice(voice, true);
    return;
  }
  SND_StopVoice(voice, false);
}

// The same measure SND_UpdateAudibleVolume keeps for playing voices, so newcomer and voice compare
// on one scale; a protected start counts as full level.
float SND_NewSoundLevel(const SndVoiceStartParams* params) {
  if (params->protectMs) return 1.0f;
  return params->falloff * params->sharedGain * params->smartpanAttenuation;
}

// Used when the bus has room but the range has no free slot, so the victim may be on any bus.
// Levels are weighted by priority: a newcomer of priority 50 at level 0.5 sets the bar at 24.999,
// and a voice of priority 100 at level 0.2 scores 20 and can be replaced. Each weaker voice found
// lowers the bar, so the lowest score wins.
int SND_StealQuietestInRange(const SndVoiceStartParams* params, int first, int count) {
  float bar = params->alias->priority * SND_NewSoundLevel(params) - SND_QUIET_LEVEL;
  if (bar <= SND_QUIET_LEVEL) return -1;
  const bool newHasSubtitle = SND_HasSubtitle(params->alias);
  int candidate = -1;
  for (int v = first; v < first + count; v++) {
    const SndVoice& voice = g_snd.voices[v];
    if (voice.state == SND_VOICE_FREE || !voice.alias) continue;
    // Tested before the subtitle, priority and protection rules, so a finished voice can be taken
    // whatever its alias says.
    if (SND_VoiceHasEnded(v)) return v;
    if (SND_HasSubtitle(voice.alias) && !newHasSubtitle) continue;
    if (voice.state == SND_VOICE_START_REQUESTED || voice.alias->priority == SND_UNSTEALABLE_PRIORITY ||
        voice.protectMs > 0)
      continue;
    const float score = voice.alias->priority * voice.sharedGain * voice.falloff * voice.smartpanAttenuation;
    if (score <= SND_QUIET_LEVEL) return v;
    if (score < bar) {
      bar = score;
      candidate = v;
    }
  }
  return candidate;
}

// Looks only at voices on the full bus, since replacing one there keeps the bus within its limit.
// Priority plays no part here. An inaudible newcomer is refused under both policies unless it is
// protected.
int SND_StealInFullBus(const SndVoiceStartParams* params, int bus, uint32_t policy, int first, int count) {
  const float level = SND_NewSoundLevel(params);
  if (!params->protectMs && level <= SND_QUIET_LEVEL) return -1;
  const bool newHasSubtitle = SND_HasSubtitle(params->alias);
  const uint32_t now = g_snd.timeMs;
  int candidate = -1;
  uint32_t oldest = UINT32_MAX;
  float bar = level;
  for (int v = first; v < first + count; v++) {
    const SndVoice& voice = g_snd.voices[v];
    if (g_snd.voiceBus[v] != bus || !voice.alias || voice.state == SND_VOICE_FREE) continue;
    if (policy == SND_BUS_POLICY_REPLACE_OLDEST) {
      if (voice.createTime > now) continue;
      // With <= the first voice qualifies whatever its time, and of several created in the same
      // millisecond the highest slot is taken. Subtitles and protection are not considered under
      // this policy.
      if (voice.createTime <= oldest) {
        oldest = voice.createTime;
        candidate = v;
      }
      continue;
    }
    const float audible = g_snd.audibleVolume[v];
    // Equal levels pass, so a newcomer may replace a voice exactly as loud as itself. An ended
    // voice passes through the tiny level SND_UpdateAudibleVolume gives it.
    if (audible > bar) continue;
    if (SND_VoiceHasEnded(v)) return v;
    if (SND_HasSubtitle(voice.alias) && !newHasSubtitle) continue;
    bar = audible;
    if (audible <= SND_QUIET_LEVEL) return v;
    candidate = v;
  }
  return candidate;
}

// One instance count: the voices counted so far, the best replacement value and whether it
// has reached its limit.
struct SndPolyCount {
  int limit;  // SND_POLY_UNLIMITED: not counted
  // Mode 0 offers the oldest voice for replacement and mode 2 the farthest. Other modes only count
  // and offer none.
  uint8_t mode;
  int count;
  int32_t bestAge;
  float bestDistance;
  bool reached;
};

void SND_InitPolyCount(SndPolyCount* c, int limit, uint8_t mode, float distance) {
  c->limit = limit;
  c->mode = mode;
  c->count = 0;
  c->bestAge = INT32_MIN;
  // Starting from the newcomer's own distance means mode 2 offers only voices at least as far away
  // as the newcomer.
  c->bestDistance = distance;
  c->reached = false;
}

// Counts one voice; true when it improved the best value.
bool SND_CountPolyVoice(SndPolyCount* c, const SndVoice& voice) {
  bool improved = false;
  if (c->mode == 0) {
    // The unsigned difference taken as signed keeps ages right when the millisecond clock wraps.
    const int32_t age = static_cast<int32_t>(g_snd.timeMs - voice.createTime);
    if (age > c->bestAge) {
      c->bestAge = age;
      improved = true;
    }
  } else if (c->mode == 2 && voice.distance >= c->bestDistance) {
    c->bestDistance = voice.distance;
    improved = true;
  }
  // Counted after the comparison, so the voice that reaches the limit can itself be the one to
  // replace: with limit 2 and ages 500 and 900 in mode 0, the second is offered.
  if (++c->count >= c->limit) c->reached = true;
  return improved;
}

// Aliases without a name match nothing, not even each other.
bool SND_SameName(const SndAlias* a, const SndAlias* b) {
  return a->name && b->name && std::strcmp(a->name, b->name) == 0;
}

// The per-entity count takes voices of the same entity with the same positive polyGroup or the
// same name; the global count needs both key and name to match, on whatever entity. Both write to
// one candidate, so the latest improvement stands. skipVoice is left out of both counts.
void SND_ScanLimits(const SndVoiceStartParams* params, int first, int count, SndPolyCount* perEntity,
                    SndPolyCount* global, int* candidate) {
  const SndAlias* alias = params->alias;
  for (int v = first; v < first + count; v++) {
    const SndVoice& voice = g_snd.voices[v];
    if (voice.state == SND_VOICE_FREE || v == params->skipVoice || !voice.alias) continue;
    const SndAlias* other = voice.alias;
    const bool sameName = SND_SameName(alias, other);
    if (perEntity->limit != SND_POLY_UNLIMITED && voice.entityNumber == params->entityNumber &&
        ((alias->polyGroup > 0 && other->polyGroup == alias->polyGroup) || sameName)) {
      if (SND_CountPolyVoice(perEntity, voice)) *candidate = v;
    }
    if (global->limit != SND_POLY_UNLIMITED && other->globalPolyKey == alias->globalPolyKey && sameName) {
      if (SND_CountPolyVoice(global, voice)) *candidate = v;
    }
    if (perEntity->reached || global->reached) return;
  }
}

// The first occlusion trace is due at once and the fade starts at its target: a world sound's
// in the voice, another entity's in the entity's occlusion record.
void SND_BeginOcclusion(int slot) {
  SndVoice& v = g_snd.voices[slot];
  const uint32_t entity = v.entityNumber;
  if (entity == SND_WORLD_ENTITY) {
    v.nextOcclusionTrace = g_snd.timeMs;
    v.occlusionFade.current = v.occlusionFade.target;
    return;
  }
  v.occlusionFade = SndFade{};
  if (entity >= static_cast<uint32_t>(SND_OCCLUSION_ENTITY_COUNT)) return;
  const uint16_t index = g_snd.occlusionMap[entity];
  // The map entry counts only if the record it points to names this entity in return; otherwise
  // the entity has no record and there is nothing to start.
  if (index >= SND_MAX_OCCLUSION_RECORDS || g_snd.occlusion[index].entityNumber != entity) return;
  SndEntityOcclusion& rec = g_snd.occlusion[index];
  rec.nextTrace = g_snd.timeMs;
  rec.occlusionFade.current = rec.occlusionFade.target;
}

}  // namespace

// Wipes the voice before filling it, so a sound still in the slot must be stopped first, as
// SND_StartVoiceInSlot does. It must also run before the engine's start, whose results would
// otherwise be erased.
void SND_InitVoice(int slot, const SndVoiceStartParams* params) {
  SndVoice& v = g_snd.voices[slot];
  const SndAlias* alias = params->alias;
  const uint32_t now = g_snd.timeMs;
  std::memset(&v, 0, sizeof(v));
  v.voiceIndex = static_cast<uint32_t>(slot);
  v.entityNumber = params->entityNumber;
  if (params->entityNumber != SND_NO_ENTITY && !SND_IsAlias2D(alias))
    SND_EntityLocalOffset(params->entityNumber, params->origin, v.localOffset);
  for (int i = 0; i < 3; i++) v.origin[i] = params->origin[i];
  g_snd.voiceBus[slot] = alias->dsp_bus;

  v.mixVolume = params->mixVolume;
  v.sharedGain = params->sharedGain;
  v.falloff = params->falloff;
  v.distance = params->distance;
  v.smartpanAttenuation = params->smartpanAttenuation;
  v.smartpan = 1.0f;
  v.baseVolume = params->baseVolume;
  // A loop starts silent and rises to its volume over the loop fade-in time. The still fade at 0
  // has to be set first, as the starting point of that rise.
  if (SND_IsAliasLooping(alias)) {
    v.volumeFade = SND_StillFade(0.0f);
    SND_FadeVoiceVolume(slot, params->volume, SND_GetLoopFadeInMs());
  } else {
    v.volumeFade = SND_StillFade(params->volume);
  }
  v.basePitch = params->basePitch;
  v.pitchFade = SND_StillFade(params->pitch);

  v.alias = alias;
  v.blendAlias = params->blendAlias;
  v.aliasIndex = static_cast<uint32_t>(SND_GetAliasIndex(alias));
  v.blendAliasIndex = static_cast<uint32_t>(SND_GetAliasIndex(params->blendAlias));
  v.blend = params->blend;
  v.startDelayMs = params->startDelayMs;
  // A delay of 250 ms at clock 10000 gives a start time of 10250.
  v.startTime = params->startDelayMs + now;
  // Begins with the current stamp, as a renewed loop has, so that SND_ExpireLoopingVoices does not
  // take the new voice for one nobody asks for.
  v.keepAliveStamp = g_snd.keepAliveStamp;

  v.paused = g_snd.gamePaused && (alias->flags & SND_ALIAS_PAUSABLE);
  v.priority = params->priority;
  v.ducked = params->ducked;
  v.userValue = params->userValue;
  v.timescaleWeight = params->timescaleWeight;

  if (params->entityNumber != SND_NO_ENTITY && !SND_IsAlias2D(alias)) {
    v.entityNumber = params->entityNumber;
    SND_BeginOcclusion(slot);
  } else {
    v.occlusionFade = SndFade{};
  }
  v.notifyCount = 0;
  v.createTime = now;

  v.extraTime = params->extraTime;
  v.protectMs = params->protectMs;
  v.extraFlag = params->extraFlag;
  // The memset left 0 here, which is the play id of looping sounds; -1 says there is no link.
  v.secondaryPlayId = -1;
  v.groupId = -1;
  // Comes last because it reads the alias, the protection and the three level terms set above.
  SND_UpdateAudibleVolume(slot);
}

namespace {

// The voice is filled before the engine starts it because SND_AssignPlayId, called when the engine
// accepts, reads the voice's alias and writes its play id and duration.
int32_t SND_StartVoiceInSlot(int slot, const SndVoiceStartParams* params, bool virtualPool) {
  if (g_snd.voices[slot].state != SND_VOICE_FREE) SND_StopVoice(slot, false);
  SND_InitVoice(slot, params);
  const int32_t playId = SND_IsStreamedAlias(params->alias)
                             ? SND_StartStreamVoice(params, slot)
                             : SND_StartLoadedVoice(params, slot, 0, virtualPool);
  SndVoice& v = g_snd.voices[slot];
  // Success is read from the state: a play id of 0 is a normal result for a loop.
  if (v.state != SND_VOICE_FREE) {
    if (virtualPool) SND_SetVirtualVoiceTime(slot, v.durationMs, params->startFraction);
    return playId;
  }
  // Refused by the engine: nothing of the request stays in the slot.
  std::memset(&v, 0, sizeof(v));
  // 0 would look like a looping sound's id, so an empty slot carries -1. The bus is reset as well,
  // so that no bus search matches the slot.
  v.playId = static_cast<uint32_t>(-1);
  g_snd.voiceBus[slot] = -1;
  g_snd.audibleVolume[slot] = 0.0f;
  return -1;
}

}  // namespace

bool SND_IsStreamedAlias(const SndAlias* alias) {
  const SndSoundFile* file = alias->soundFile;
  return file && (file->kind == SND_SOURCE_STREAMED || file->kind == SND_SOURCE_SOUND_FILE);
}

bool SND_IsAliasLooping(const SndAlias* alias) { return alias->flags & SND_ALIAS_LOOPING; }

// The playback fraction is asked for only when the voice is playing an alias that does not loop; a
// loop never counts as ended.
bool SND_VoiceHasEnded(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  return v.state == SND_VOICE_PLAYING && v.alias && !SND_IsAliasLooping(v.alias) &&
         SND_GetVoicePlaybackFraction(voice, false) >= 1.0f;
}

// Has to pass before the gain is computed, because the bus and group fades are looked up by these
// indices.
bool SND_AliasRoutingValid(const SndAlias* alias) {
  return alias->dsp_bus < SND_GetDspBusCount() && alias->vol_mod >= 0 && alias->vol_mod < SND_GetVolModGroupCount();
}

void SND_EntityLocalOffset(uint32_t entityNumber, const float origin[3], float out[3]) {
  float entOrigin[3];
  float axis[3][3];
  out[0] = out[1] = out[2] = 0.0f;
  if (!g_sndClientGame.soundEntityOrientation(0, static_cast<int>(entityNumber), entOrigin, axis)) return;
  const float delta[3] = {origin[0] - entOrigin[0], origin[1] - entOrigin[1], origin[2] - entOrigin[2]};
  // Each component is the dot product of the offset with one axis. For an entity turned so that
  // its first axis is (0, 1, 0), an offset of (0, 10, 0) becomes 10 along that first axis.
  for (int i = 0; i < 3; i++) out[i] = delta[0] * axis[i][0] + delta[1] * axis[i][1] + delta[2] * axis[i][2];
}

// ducked is the weight between full level and the ducked level: with duckLevel 0.5 and
// slavepercent 0.4, ducked 1 gives 0.2 and ducked 0.5 gives 0.1 + 0.5 = 0.6. Only this part is
// clamped; SND_StartVoice clamps the product itself. A start passes voice -1 because it has no
// slot yet to take a mute factor from.
float SND_ComputeVoiceGain(float ducked, const SndAlias* alias, int voice) {
  float f = 1.0f;
  if (ducked > 0.0f) f = SND_Clamp01((1.0f - g_snd.duckLevel) * alias->slavepercent * ducked + (1.0f - ducked));
  f *= SND_GetBusFade(alias->dsp_bus)->current * SND_GetGroupFade(alias->vol_mod)->current;
  if (voice >= 0) f *= SND_GetVoiceMuteFactor(voice);
  return f * (g_snd.masterFade.current * g_snd.effectsVolume);
}

// Ended is tested before protection, so a finished voice drops to the smallest positive normal
// float, far below SND_QUIET_LEVEL, even with protection time left.
void SND_UpdateAudibleVolume(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  float level;
  if (SND_VoiceHasEnded(voice))
    level = FLT_MIN;
  else if (v.protectMs >= 1)
    level = 1.0f;
  else
    level = v.sharedGain * v.falloff * v.smartpanAttenuation;
  g_snd.audibleVolume[voice] = level;
}

// A bus index out of range has no room. SND_FindVoiceSlot then asks for that bus's policy, so its
// callers must pass a valid index.
bool SND_BusHasRoom(int bus) {
  if (bus < 0 || bus >= SND_GetDspBusCount()) return false;
  const SndDspBus* b = SND_GetDspBus(bus);
  return b->activeVoices < b->maxVoices;
}

// Each count needs its matching SND_UncountBusVoice: a missing one leaves the bus looking full to
// SND_BusHasRoom.
void SND_CountBusVoice(int bus) {
  if (bus >= 0 && bus < SND_GetDspBusCount()) SND_GetDspBus(bus)->activeVoices++;
}

void SND_UncountBusVoice(int bus) {
  if (bus < 0 || bus >= SND_GetDspBusCount()) return;
  SndDspBus* b = SND_GetDspBus(bus);
  if (b->activeVoices > 0) b->activeVoices--;
}

// A loop gets id 0 and uses up no number; its duration is stored as 0 whatever was passed.
int32_t SND_AssignPlayId(int voice, int32_t durationMs) {
  SndVoice& v = g_snd.voices[voice];
  int32_t id = 0;
  if (SND_IsAliasLooping(v.alias)) {
    v.durationMs = 0;
  } else {
    v.durationMs = durationMs;
    id = static_cast<int32_t>(g_snd.nextPlayId);
    const int32_t next = static_cast<int32_t>(g_snd.nextPlayId + 1u);
    // After 2147483647 the next value turns negative as a signed number, so counting restarts at 1
    // and ids never run into 0 or -1.
    g_snd.nextPlayId = next > 0 ? static_cast<uint32_t>(next) : 1u;
  }
  v.playId = static_cast<uint32_t>(id);
  v.startedThisFrame = 1;
  return id;
}

// The candidate means something only when the result is true: a scan below the limit may leave one
// behind. True with -1 means that the sound must not start.
bool SND_CheckInstanceLimits(const SndVoiceStartParams* params, int* outCandidate) {
  const SndAlias* alias = params->alias;
  *outCandidate = -1;
  if (params->entityNumber >= SND_LIMITED_ENTITY_COUNT) return false;
  if (alias->poly == SND_POLY_UNLIMITED && alias->globalPoly == SND_POLY_UNLIMITED) return false;
  SndPolyCount perEntity;
  SndPolyCount global;
  SND_InitPolyCount(&perEntity, alias->poly, alias->polyMode, params->distance);
  SND_InitPolyCount(&global, alias->globalPoly, alias->globalPolyMode, params->distance);
  int first;
  int count;
  SND_VoiceRange(alias, false, &first, &count);
  SND_ScanLimits(params, first, count, &perEntity, &global, outCandidate);
  // The virtual range continues with the same counters, so loops living on there still count
  // towards the limits.
  if (!perEntity.reached && !global.reached)
    SND_ScanLimits(params, SND_FIRST_VIRTUAL_VOICE, SND_VIRTUAL_VOICE_COUNT, &perEntity, &global, outCandidate);
  return perEntity.reached || global.reached;
}

// With room on the bus, a free slot is taken first and stealing is the fallback. On a full bus
// free slots are ignored, since using one would exceed maxVoices; a voice of that bus must go, or
// the start is refused.
int SND_FindVoiceSlot(const SndVoiceStartParams* params, int bus, int first, int count) {
  int slot;
  if (SND_BusHasRoom(bus)) {
    for (int v = first; v < first + count; v++) {
      if (g_snd.voices[v].state == SND_VOICE_FREE) return v;
    }
    slot = SND_StealQuietestInRange(params, first, count);
  } else {
    const uint32_t policy = SND_GetDspBus(bus)->policy;
    if (policy != SND_BUS_POLICY_REPLACE_QUIETER && policy != SND_BUS_POLICY_REPLACE_OLDEST) return -1;
    slot = SND_StealInFullBus(params, bus, policy, first, count);
  }
  if (slot >= 0) SND_GiveWay(slot, SND_IsAliasLooping(params->alias));
  return slot;
}

// Writes the computed gain and distance terms into params, so the caller's structure is changed
// even when the start is refused.
int32_t SND_StartVoice(SndVoiceStartParams* params, int* outVoice, bool virtualPool) {
  if (outVoice) *outVoice = -1;
  const SndAlias* alias = params->alias;
  const SndSoundFile* file = alias->soundFile;
  if (!file || !file->present) return -1;
  if (file->kind == SND_SOURCE_LOADED && (!file->loaded || file->loaded->location.kind != 0)) return -1;
  if (!SND_AliasRoutingValid(alias)) return -1;
  if (!SND_IsAlias2D(alias) && !g_snd.listener.active) {
    Com_Error(ERR_DROP,
              "Attempted to play spatialized alias '%s' while there is no active listener. Most likely this means you "
              "tried to play a spatialized sound while not in a level.\n",
              alias->name ? alias->name : "");
  }
  // Only the shared factors are clamped; the group's and the sound's own volume multiply in
  // afterwards. A gain of 0.8, a group volume of 0.5 and a volume of 1 give 0.4.
  const float gain = SND_Clamp01(SND_ComputeVoiceGain(params->ducked, alias, -1));
  params->mixVolume = params->sharedGain = gain * SND_GetVolModGroup(alias->vol_mod)->volume * params->volume;
  SND_ComputeDistanceTerms(params);

  int first;
  int count;
  SND_VoiceRange(alias, virtualPool, &first, &count);
  // Starts in the virtual pool skip the instance limits.
  if (!virtualPool) {
    int candidate;
    if (SND_CheckInstanceLimits(params, &candidate)) {
      if (candidate < 0) return -1;
      // The replaced voice gives way before the slot search, so that the search can use the place
      // it leaves.
      SND_GiveWay(candidate, SND_IsAliasLooping(alias));
    }
  }
  const int slot = SND_FindVoiceSlot(params, alias->dsp_bus, first, count);
  if (slot < 0) return -1;
  const int32_t playId = SND_StartVoiceInSlot(slot, params, virtualPool);
  if (playId < 0) return -1;
  if (outVoice) *outVoice = slot;
  return playId;
}
