/*
 * Holds sounds that were asked for until they can be played, and answers small questions about
 * fly-bys, ambience texts, the listener and voices. World sounds and nearest sounds each go into a
 * fixed array under CRITSECT_SOUND; their play functions copy the array out, empty it and start
 * the sounds after leaving the lock. Fly-by data needs an order of calls: set the counts, reset
 * the bags, then pick. One static record holds the state of these services, while listener and
 * voice queries read g_snd.
 */
#include "sound/snd_helpers.h"

#include <algorithm>
#include <cfloat>

#include "core/math/math_random.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_request.h"
#include "sound/snd_voice.h"
#include "core/config/dvar.h"

namespace {


// An entry of the nearest list. The distance is the one measured when the sound was offered, so
// later listener movement does not reorder the list.
struct SndNearestSound {
  const SndAlias* alias;
  uint32_t entity;
  float origin[3];
  float distSq;
};

// Slots below remaining are still to be drawn, and those from remaining up to count have been
// drawn in this round.
struct SndFlybyBag {
  uint32_t count;
  uint32_t remaining;
  uint32_t bag[SND_FLYBY_BAG_SIZE];
};

// Three band limits followed by three lengths. They serve both as the static initial values and as
// what SND_InitHelpers restores.
constexpr float kFlybyDefaults[6] = {40.0f, 80.0f, 160.0f, 400.0f, 600.0f, 1000.0f};

struct SndHelperGlobals {
  SndQueuedWorldSound queue[SND_MAX_QUEUED_WORLD_SOUNDS];  // guarded by CRITSECT_SOUND
  int queued;
  // Also guarded by CRITSECT_SOUND: effects offer their sounds from the renderer's workers.
  SndNearestSound nearest[SND_MAX_NEAREST_SOUNDS];
  int nearestCount;
  // Read by the server's fly-by test without the sound system: valid before start-up too.
  float flyby[6] = {kFlybyDefaults[0], kFlybyDefaults[1], kFlybyDefaults[2],
                    kFlybyDefaults[3], kFlybyDefaults[4], kFlybyDefaults[5]};
  SndFlybyBag bags[SND_FLYBY_KINDS];
  SndAmbienceInfo ambience[SND_AMBIENCE_INFO_COUNT];
  uint32_t ambienceSequence;
} s_helpers;

// In degrees: 315, 45, 0, 0, 225 and 135.
constexpr float kSpeakerAngles[6] = {5.497787f, 0.7853982f, 0.0f, 0.0f, 3.9269907f, 2.3561945f};

bool SND_ValidFlybyKind(int kind) { return kind >= 0 && kind < SND_FLYBY_KINDS; }

}  // namespace

void SND_InitHelpers() {
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  s_helpers.queued = 0;
  s_helpers.nearestCount = 0;
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
  std::copy(kFlybyDefaults, kFlybyDefaults + 6, s_helpers.flyby);
  // With a count of 0, SND_PickFlybyIndex returns 0 until counts are set.
  for (SndFlybyBag& b : s_helpers.bags) b = {};
  for (SndAmbienceInfo& a : s_helpers.ambience) a = {};
  s_helpers.ambienceSequence = 0;
}

// The origin is copied, so the caller's array may go away at once. Only the pointer to the list is
// kept, so the list must stay valid until the queue is played.
void SND_QueueWorldSound(SndAliasList* list, const float origin[3], float volume, float pitch) {
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  if (s_helpers.queued < SND_MAX_QUEUED_WORLD_SOUNDS)
    s_helpers.queue[s_helpers.queued++] = {list, {origin[0], origin[1], origin[2]}, volume, pitch};
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
}

// The out array needs room for as many sounds as are queued, at most SND_MAX_QUEUED_WORLD_SOUNDS.
int SND_CopyQueuedWorldSounds(SndQueuedWorldSound* out) {
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  const int count = s_helpers.queued;
  for (int i = 0; i < count; i++) out[i] = s_helpers.queue[i];
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
  return count;
}

void SND_PlayQueuedWorldSounds() {
  SndQueuedWorldSound taken[SND_MAX_QUEUED_WORLD_SOUNDS];
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  const int count = s_helpers.queued;
  for (int i = 0; i < count; i++) taken[i] = s_helpers.queue[i];
  // Emptied before the listener test below, so sounds queued while no listener is active are
  // dropped instead of piling up for later.
  s_helpers.queued = 0;
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
  if (!g_snd.listener.active) return;
  for (int i = 0; i < count; i++) {
    const SndAlias* alias = SND_PickSoundAlias(taken[i].list, SND_WORLD_ENTITY);
    if (alias)
      SND_PlaySoundAliasInternal(alias, taken[i].volume, taken[i].pitch, SND_WORLD_ENTITY, taken[i].origin, 0, 1, false);
  }
}

// Binary search for the insert position in a list sorted by squared distance, then a shift to make
// room.
void SND_AddNearestSound(const SndAlias* alias, uint32_t entity, const float origin[3]) {
  const float d = SND_ListenerDistanceSq(origin);
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  int lo = 0, hi = s_helpers.nearestCount;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    // Strictly greater, so a sound at the same distance as a listed one goes after it and ties
    // keep the order in which they were offered.
    if (s_helpers.nearest[mid].distSq > d)
      hi = mid;
    else
      lo = mid + 1;
  }
  // A position of 32 means the list is full and no entry is farther than this sound, which is then
  // dropped.
  if (lo < SND_MAX_NEAREST_SOUNDS) {
    // With 5 entries last is 5 and the count becomes 6. With 32 entries last is 31, so the shift
    // overwrites the farthest entry and the count stays 32.
    const int last = std::min(s_helpers.nearestCount, SND_MAX_NEAREST_SOUNDS - 1);
    // Runs from the end down so that each entry is moved before its slot is overwritten.
    for (int i = last; i > lo; i--) s_helpers.nearest[i] = s_helpers.nearest[i - 1];
    s_helpers.nearest[lo] = {alias, entity, {origin[0], origin[1], origin[2]}, d};
    s_helpers.nearestCount = last + 1;
  }
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
}

void SND_PlayNearestSounds() {
  SndNearestSound taken[SND_MAX_NEAREST_SOUNDS];
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  const int count = s_helpers.nearestCount;
  std::copy(s_helpers.nearest, s_helpers.nearest + count, taken);
  s_helpers.nearestCount = 0;
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
  for (int i = 0; i < count; i++) SND_PlayEntSoundAlias(taken[i].alias, taken[i].entity, taken[i].origin, 0, 1, 0, nullptr);
}

void SND_ClearNearestSounds() {
  Sys_EnterCriticalSection(CRITSECT_SOUND);
  s_helpers.nearestCount = 0;
  Sys_LeaveCriticalSection(CRITSECT_SOUND);
}
int SND_GetNearestSoundCount() { return s_helpers.nearestCount; }
uint32_t SND_GetNearestSoundEntity(int i) {
  return i >= 0 && i < s_helpers.nearestCount ? s_helpers.nearest[i].entity : SND_NO_ENTITY;
}

float SND_GetFlybyBand(int i) { return i >= 0 && i < 6 ? s_helpers.flyby[i] : 0.0f; }
float SND_GetDistanceTableEntry(int index) { return SND_GetFlybyBand(index); }

void SND_SetFlybyBands(const float limits[3]) { std::copy(limits, limits + 3, s_helpers.flyby); }
void SND_SetFlybyLengths(const float lengths[3]) { std::copy(lengths, lengths + 3, s_helpers.flyby + 3); }

// Changes only the counts. SND_ResetFlybyBags must follow, since it writes the indices and the
// remaining number that match them.
void SND_SetFlybyCounts(const uint32_t counts[3]) {
  for (int k = 0; k < SND_FLYBY_KINDS; k++) s_helpers.bags[k].count = std::min(counts[k], SND_FLYBY_BAG_SIZE);
}

void SND_ResetFlybyBags() {
  for (SndFlybyBag& b : s_helpers.bags) {
    for (uint32_t i = 0; i < b.count; i++) b.bag[i] = i;
    b.remaining = b.count;
  }
}

uint32_t SND_GetFlybyCount(int kind) { return SND_ValidFlybyKind(kind) ? s_helpers.bags[kind].count : 0; }

// A span between two bands that is not positive gives the far end's length.
float SND_GetFlybyLength(int kind, float distance) {
  // With the default values, kind 0 at distance 20 gives 400 + 200 * 20 / 40 = 500, and kind 1 at
  // distance 60 gives 600 + 400 * 20 / 40 = 800. Kind 2 ignores the distance.
  const float* f = s_helpers.flyby;
  float length;
  if (kind == 2) {
    length = f[5];
  } else if (kind == 1) {
    const float span = f[1] - f[0];
    length = span > 0.0f ? f[4] + (f[5] - f[4]) * (distance - f[0]) / span : f[5];
  } else {
    length = f[0] > 0.0f ? f[3] + (f[4] - f[3]) * distance / f[0] : f[4];
  }
  // Only the lower end is limited. A distance past the band extrapolates: kind 1 at 100 gives 1200
  // with the defaults.
  return std::max(length, 0.0f);
}

uint32_t SND_PickFlybyIndex(int kind) {
  if (!SND_ValidFlybyKind(kind)) return 0;
  SndFlybyBag& b = s_helpers.bags[kind];
  if (b.count == 0) return 0;
  // A new round needs no refill of the array, because the swaps only reorder the indices. The last
  // index of one round can be the first of the next.
  if (b.remaining == 0) b.remaining = b.count;
  const uint32_t r = static_cast<uint32_t>(Math_RandomIntRange(0, static_cast<int32_t>(b.remaining)));
  const uint32_t end = b.remaining - 1;
  // Moves the drawn index out of the part still to be drawn. From {0, 1, 2} with r = 0 the bag
  // becomes {2, 1, 0}, 0 is returned, and the next draw is between 2 and 1.
  std::swap(b.bag[r], b.bag[end]);
  b.remaining = end;
  return b.bag[end];
}

const SndAmbienceInfo* SND_GetAmbienceInfo(int i) {
  return i >= 0 && i < SND_AMBIENCE_INFO_COUNT ? &s_helpers.ambience[i] : nullptr;
}

void SND_SetAmbienceInfo(int i, const char* text) {
  if (i < 0 || i >= SND_AMBIENCE_INFO_COUNT) return;
  I_strncpy(s_helpers.ambience[i].text, text ? text : "", SND_AMBIENCE_INFO_SIZE);
  // Both slots share the counter, so the sequence numbers show which text was set later. A null
  // text is stored as empty and still takes a number.
  s_helpers.ambience[i].sequence = s_helpers.ambienceSequence++;
}

int SND_PickAmbienceInfoSlot() { return 1; }

int32_t SND_FilterTypeFromName(const char* name) {
  // The position in this array is the returned type, so reordering the names changes the result.
  static const char* const kNames[] = {"lowpass", "highpass", "lowshelf", "highshelf", "bell", "bandpass"};
  for (int32_t i = 0; i < 6; i++)
    if (name && I_stricmp(name, kNames[i]) == 0) return i;
  return 6;
}

const float* SND_GetSpeakerAngles() { return kSpeakerAngles; }

bool SND_HasActiveListener() { return g_snd.listener.active != 0; }

float SND_ListenerDistanceSq(const float point[3]) {
  const SndListener& l = g_snd.listener;
  // Sounds offered to the nearest list without an active listener therefore all tie and stay in
  // offer order.
  if (!l.active) return FLT_MAX;
  float d2 = 0.0f;
  for (int i = 0; i < 3; i++) d2 += (point[i] - l.origin[i]) * (point[i] - l.origin[i]);
  return d2;
}

int32_t SND_NearestListener(const float point[3], float* outDistSq) {
  if (outDistSq) *outDistSq = SND_ListenerDistanceSq(point);
  return 0;
}

float SND_GetVoiceOcclusion(int voice) {
  const SndVoice& v = g_snd.voices[voice];
  if (v.entityNumber == SND_NO_ENTITY || !v.alias || (v.alias->flags & SND_ALIAS_2D)) return 0.0f;
  if (v.entityNumber == SND_WORLD_ENTITY) return v.occlusionFade.current;
  if (v.entityNumber >= SND_OCCLUSION_ENTITY_COUNT) return 0.0f;
  const uint16_t index = g_snd.occlusionMap[v.entityNumber];
  // The record must name the same entity as the voice; otherwise the map entry does not lead to
  // this entity's record and the voice counts as not occluded.
  if (index >= SND_MAX_OCCLUSION_RECORDS || g_snd.occlusion[index].entityNumber != v.entityNumber) return 0.0f;
  return g_snd.occlusion[index].occlusionFade.current;
}

bool SND_IsVoiceOccluded(int voice) { return SND_GetVoiceOcclusion(voice) > 0.0f; }

void SND_InitFade(SndFade* fade, float value) {
  fade->current = value;
  fade->target = value;
  fade->rate = 1.0f;
  fade->range = 0.0f;
}

bool SND_IsBusFilterEnabled() { return Dvar_GetBoolByHash(SND_DVAR_ENVIRONMENT_FILTER); }

void SND_DisableBusFilterAlternative(int alternative) {
  for (int bus = 0; bus < SND_MAX_DSP_BUSES; bus++)
    for (int stage = 0; stage < 2; stage++) SND_DisableBusFilter(bus, alternative, stage);
}

// SND_NO_BUS is accepted and does nothing, so a caller need not test for it.
void SND_SetBusFilterStage1(uint32_t bus, int alternative, uint32_t type, float gain, float frequency, float q) {
  if (bus != SND_NO_BUS) SND_SetBusFilter(static_cast<int>(bus), alternative, 1, type, gain, frequency, q);
}

void SND_SetBusFilterMain(uint32_t bus, float frequency, uint32_t type, float gain, float q) {
  SND_SetBusFilter(static_cast<int>(bus), 0, 0, type, gain, frequency, q);
  SND_DisableBusFilter(static_cast<int>(bus), 1, 0);
}
