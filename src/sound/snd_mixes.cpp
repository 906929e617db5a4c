/*
 * Keeps a fixed table of mixes, each with one value ramp per volume-mod group and a strength ramp
 * over them all. Starting, releasing or changing the strength of a mix only sets goals and steps;
 * SND_UpdateMixes moves the values, multiplies them into group levels and frees mixes that have
 * run out. A record goes from free to active to releasing and back to free, and a new start can
 * make a releasing one active again. The name's string reference is held from the first start
 * until the record is freed.
 */
#include "sound/snd_mixes.h"

#include <cstring>

#include "script/scr_stringlist.h"
#include "sound/snd_alias.h"
#include "sound/snd_system.h"
#include "sound/snd_types.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"

namespace {

struct SndMixes {
  SndMix mixes[SND_MAX_MIXES];
  uint32_t lastUpdateMs;
} s_mixes;

// A current value of 1.0 leaves a group's level as it is, so a newly started entry ramps away from
// no effect.
void SND_ClearMixEntry(SndMixEntry* e) { *e = SndMixEntry{SND_MIX_FREE, 0, 1.0f, 1.0f, 0.0f}; }

void SND_ClearMixRecord(SndMix* m) {
  m->name = 0;
  m->state = SND_MIX_FREE;
  for (SndMixEntry& e : m->groups) SND_ClearMixEntry(&e);
  m->strength = 1.0f;
  m->strengthGoal = 1.0f;
  m->strengthStep = 0.0f;
  m->hold = 0;
}

// The reference has to go first, since clearing the record zeroes the name.
void SND_FreeMixRecord(SndMix* m) {
  if (m->name) SL_RemoveRefToString(m->name);
  SND_ClearMixRecord(m);
}

// Change per millisecond: from 1.0 to 0.4 over 300 ms gives -0.002. Times of 1 or less, -1
// included, put the whole distance into one millisecond, so the next update lands on the goal.
float SND_MixStep(float goal, float current, int timeMs) {
  return (goal - current) / static_cast<float>(timeMs > 1 ? timeMs : 1);
}

// The ramp starts from the current value, so setting an entry again midway does not jump. Negative
// values become 0.
void SND_SetMixEntry(SndMixEntry* e, float value, int releaseMs, int timeMs) {
  e->state = SND_MIX_ACTIVE;
  e->releaseMs = static_cast<uint32_t>(releaseMs);
  e->goal = value > 0.0f ? value : 0.0f;
  e->step = SND_MixStep(e->goal, e->current, timeMs);
}

void SND_ReleaseMixEntry(SndMixEntry* e, int timeMs) {
  e->state = SND_MIX_RELEASING;
  e->goal = 1.0f;
  e->step = SND_MixStep(1.0f, e->current, timeMs);
}

// Groups that cannot be found or have a nonzero value3 are left alone by mixes.
bool SND_MixExempt(int group) {
  const SndVolModGroup* g = SND_GetVolModGroup(group);
  return !g || g->value3 != 0;
}

void SND_SetAllMixGroups(SndMix* m, float value, int releaseMs, int timeMs) {
  const int count = SND_GetVolModGroupCount();
  for (int g = 0; g < count; g++)
    if (!SND_MixExempt(g)) SND_SetMixEntry(&m->groups[g], value, releaseMs, timeMs);
}

// Moves current towards goal by step × elapsed, stopping at the goal.
void SND_AdvanceMixValue(float* current, float goal, float* step, float elapsed) {
  *current += *step * elapsed;
  // The step's sign tells which side of the goal is too far: 0.5 with step -0.002 over 100 ms
  // gives 0.3, which is put back to a goal of 0.4. The zeroed step marks the ramp as finished.
  if ((*step < 0.0f && *current < goal) || (*step > 0.0f && *current > goal)) {
    *current = goal;
    *step = 0.0f;
  }
}

SndMix* SND_FindMixInUse(uint32_t name) {
  if (!name) return nullptr;
  for (SndMix& m : s_mixes.mixes)
    if (m.state != SND_MIX_FREE && m.name == name) return &m;
  return nullptr;
}

// A releasing mix is not found here, so strength, hold and by-name release calls do nothing to it.
SndMix* SND_FindActiveMix(uint32_t name) {
  SndMix* m = SND_FindMixInUse(name);
  return m && m->state == SND_MIX_ACTIVE ? m : nullptr;
}

// Every active entry released with the given time, or its own release time at -1.
void SND_ReleaseMixRecord(SndMix* m, int timeMs) {
  m->state = SND_MIX_RELEASING;
  for (SndMixEntry& e : m->groups)
    if (e.state == SND_MIX_ACTIVE) SND_ReleaseMixEntry(&e, timeMs == -1 ? static_cast<int>(e.releaseMs) : timeMs);
}

}  // namespace

// Drops no string references, so mixes in use have to go through SND_ClearMixes instead.
void SND_InitMixes() {
  for (SndMix& m : s_mixes.mixes) SND_ClearMixRecord(&m);
  s_mixes.lastUpdateMs = 0;
}

void SND_ClearMixes() {
  for (SndMix& m : s_mixes.mixes)
    if (m.state != SND_MIX_FREE) SND_FreeMixRecord(&m);
  s_mixes.lastUpdateMs = SND_GetTimeMs();
}

void SND_StartMix(uint32_t name, int timeMs, float scale, int overrideCount, const uint32_t* overrideGroups,
                  const float* overrideValues) {
  if (!name) return;
  const SoundSubmix* submix = SND_FindSoundSubmix(SL_ConvertToString(name));
  if (!overrideGroups || !overrideValues) overrideCount = 0;
  if (!submix && overrideCount <= 0 && timeMs == -1) return;
  // A mix already in use, even a releasing one, keeps its record with its current values, strength
  // and hold.
  SndMix* m = SND_FindMixInUse(name);
  if (!m) {
    for (SndMix& free : s_mixes.mixes)
      if (free.state == SND_MIX_FREE) {
        m = &free;
        break;
      }
    // With all 16 records taken the start is dropped.
    if (!m) return;
    m->name = name;
    SL_AddRefToString(name);
    m->hold = 0;
  }
  m->state = SND_MIX_ACTIVE;
  const int groupCount = SND_GetVolModGroupCount();
  if (submix && submix->entries && submix->entryCount > 0) {
    // The first all-groups entry is applied before the single groups, so that an entry for one
    // group replaces it whatever their order in the submix.
    for (int i = 0; i < submix->entryCount; i++) {
      const SoundSubmixEntry e = SND_GetSubmixEntry(submix, i);
      if (e.group != SND_SUBMIX_ALL_GROUPS) continue;
      SND_SetAllMixGroups(m, e.value * scale, e.releaseMs, timeMs == -1 ? e.attackMs : timeMs);
      break;
    }
    for (int i = 0; i < submix->entryCount; i++) {
      const SoundSubmixEntry e = SND_GetSubmixEntry(submix, i);
      if (e.group == SND_SUBMIX_ALL_GROUPS || e.group >= groupCount || SND_MixExempt(e.group)) continue;
      SND_SetMixEntry(&m->groups[e.group], e.value * scale, e.releaseMs, timeMs == -1 ? e.attackMs : timeMs);
    }
  }
  // Overrides come after the submix and replace its values, again with all groups first. The given
  // time serves as both attack and release time.
  for (int i = 0; i < overrideCount; i++) {
    if (overrideGroups[i] != SND_MIX_OVERRIDE_ALL_GROUPS) continue;
    SND_SetAllMixGroups(m, overrideValues[i] * scale, timeMs, timeMs);
    break;
  }
  for (int i = 0; i < overrideCount; i++) {
    const uint32_t g = overrideGroups[i];
    if (g == SND_MIX_OVERRIDE_ALL_GROUPS || g >= static_cast<uint32_t>(groupCount) || SND_MixExempt(static_cast<int>(g)))
      continue;
    SND_SetMixEntry(&m->groups[g], overrideValues[i] * scale, timeMs, timeMs);
  }
}

void SND_StartMixByName(const char* name) {
  if (!name || !SND_FindSoundSubmix(name)) return;
  const uint32_t id = SL_GetString(name, 0);
  SND_StartMix(id, -1, 1.0f, 0, nullptr, nullptr);
  SL_RemoveRefToString(id);
}

void SND_SetMixStrength(uint32_t name, float strength, int timeMs) {
  SndMix* m = SND_FindActiveMix(name);
  if (!m) return;
  m->strengthGoal = strength;
  m->strengthStep = SND_MixStep(strength, m->strength, timeMs);
}

void SND_ReleaseAllMixes(int timeMs) {
  for (SndMix& m : s_mixes.mixes)
    if (m.state != SND_MIX_FREE && !m.hold) SND_ReleaseMixRecord(&m, timeMs);
}

void SND_ReleaseMix(uint32_t name, int timeMs) {
  SndMix* m = SND_FindActiveMix(name);
  if (m && !m->hold) SND_ReleaseMixRecord(m, timeMs);
}

void SND_ReleaseMixByName(const char* name) {
  if (!name) return;
  SND_ReleaseMix(SL_FindString(name), -1);
}

void SND_HoldMix(uint32_t name) {
  if (SndMix* m = SND_FindActiveMix(name)) m->hold = 1;
}

void SND_UnholdMix(uint32_t name) {
  if (SndMix* m = SND_FindActiveMix(name)) m->hold = 0;
}

// A pass that comes too early leaves lastUpdateMs alone, so its time counts towards the next one.
void SND_UpdateMixes() {
  const uint32_t now = g_snd.timeMs;
  const uint32_t elapsedMs = now - s_mixes.lastUpdateMs;
  if (elapsedMs < SND_MIX_UPDATE_MS) return;
  s_mixes.lastUpdateMs = now;
  const float elapsed = static_cast<float>(elapsedMs);
  const int groupCount = SND_GetVolModGroupCount();
  float levels[SND_MAX_VOLMOD_GROUPS];
  bool changed[SND_MAX_VOLMOD_GROUPS] = {};
  for (int g = 0; g < groupCount; g++) levels[g] = SND_GetVolModGroup(g)->level;
  for (SndMix& m : s_mixes.mixes) {
    if (m.state == SND_MIX_FREE) continue;
    SND_AdvanceMixValue(&m.strength, m.strengthGoal, &m.strengthStep, elapsed);
    bool inEffect = false;
    for (int g = 0; g < SND_MAX_VOLMOD_GROUPS; g++) {
      SndMixEntry& e = m.groups[g];
      if (e.state == SND_MIX_FREE) continue;
      // Read before the advance: the pass in which a release reaches 1.0 still sends that level to
      // the group, and the entry is cleared on the next pass.
      const bool moving = e.step != 0.0f;
      if (!moving && e.state == SND_MIX_RELEASING) {
        SND_ClearMixEntry(&e);
        continue;
      }
      if (moving) SND_AdvanceMixValue(&e.current, e.goal, &e.step, elapsed);
      if (e.state != SND_MIX_ACTIVE && !moving) continue;
      inEffect = true;
      if (g >= groupCount) continue;
      // Strength scales the distance from 1: a current value of 0.4 at strength 0.5 gives a factor
      // of 0.7, and strength 0 gives 1.
      levels[g] *= 1.0f - (1.0f - e.current) * m.strength;
      changed[g] = true;
    }
    if (!inEffect) SND_FreeMixRecord(&m);
  }
  for (int g = 0; g < groupCount; g++)
    if (changed[g]) SND_FadeVolModGroup(g, levels[g], SND_MIX_GROUP_FADE_MS);
}

const SndMix* SND_GetMix(int index) {
  return index >= 0 && index < SND_MAX_MIXES ? &s_mixes.mixes[index] : nullptr;
}
