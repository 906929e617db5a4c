/*
 * Holds the level's exploders, loop sounds and interval sounds in fixed tables shared by the local
 * clients. Firing a number walks the whole exploder table, so entries with the same number go off
 * together: effects are handed on at once with their play time, while sounds not yet due wait in a
 * pending list. CG_PlayPendingExploderSounds and CG_UpdateAmbientSounds have to be called again
 * and again for waiting and ambient sounds to be heard.
 */
#include "cgame/art/cg_exploders.h"

#include <cstring>

#include "bgame/bg_player_util.h"
#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "core/math/math_quat.h"
#include "core/platform/sys_time.h"
#include "fx/fx_spawn.h"
#include "fx/fx_types.h"

namespace {

struct ExploderGlobals {
  int exploderCount;
  ExploderEntry exploders[CG_MAX_EXPLODERS];
  int loopCount;
  LoopSound loops[CG_MAX_LOOP_SOUNDS];
  int intervalCount;
  IntervalSound intervals[CG_MAX_INTERVAL_SOUNDS];
  PendingExploderSound pendingSounds[CG_MAX_PENDING_EXPLODER_SOUNDS];
  // Lets the per-frame call skip the pending list; it has to be true while an entry is waiting, or
  // that sound never plays.
  bool pending;
};

ExploderGlobals s_exploders;

void PlayAt(int localClient, int entityNum, const float* origin, SndAliasList* sound) {
  CG_PlaySoundAliasAt(localClient, entityNum, origin, sound);
}

// The entry must have an effect, since its name is read unchecked. The time may still lie ahead;
// the report and the effect get the same one.
void PlayEffect(int localClient, const ExploderEntry& e, int32_t time) {
  Mat33 axis;
  Math_AnglesToAxis(e.angles, axis);
  CgEventOutput out{};
  out.kind = CG_OUT_EFFECT;
  out.entityNum = -1;
  out.name = e.effect->name;
  memcpy(out.origin, e.origin, sizeof(out.origin));
  out.aux = time;
  out.value = static_cast<float>(e.exploder);
  CG_ReportEventOutput(out);
  // Tagged with the exploder id, so that stopping the exploder finds its effects.
  FX_PlayLevelEffect(localClient, e.effect, time, e.origin, axis, e.exploder);
}

// A time a delay on; the server's times are outside input, and the sum wraps as the game's
// clock does.
int32_t LaterTime(int32_t time, int32_t delay) {
  // Signed overflow is undefined in C++, so the sum is done unsigned. A negative delay still
  // works: 1000 and -200 give 800.
  return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(delay));
}

int32_t RandomDelay(const IntervalSound& s, uint32_t* seed) {
  // Equal or reversed bounds give the minimum and leave the seed as it was: 2000 and 2000 give
  // 2000.
  if (s.maxDelay <= s.minDelay) return s.minDelay;
  return BG_SeededRandomInt(s.minDelay, s.maxDelay, seed);
}

}  // namespace

void CG_ClearLevelEffectTables() { s_exploders = {}; }

// Loop and interval sounds stay; CG_ClearLevelEffectTables empties everything.
void CG_ClearExploders() {
  s_exploders.exploderCount = 0;
  memset(s_exploders.exploders, 0, sizeof(s_exploders.exploders));
  memset(s_exploders.pendingSounds, 0, sizeof(s_exploders.pendingSounds));
  s_exploders.pending = false;
}

void CG_ClearAmbientSounds() {
  s_exploders.loopCount = 0;
  s_exploders.intervalCount = 0;
  memset(s_exploders.pendingSounds, 0, sizeof(s_exploders.pendingSounds));
  s_exploders.pending = false;
}

int CG_GetExploderCount() { return s_exploders.exploderCount; }

const ExploderEntry* CG_GetExploder(int index) {
  return index >= 0 && index < s_exploders.exploderCount ? &s_exploders.exploders[index] : nullptr;
}

int CG_GetLoopSoundCount() { return s_exploders.loopCount; }

const LoopSound* CG_GetLoopSoundRecord(int index) {
  // Bounded by the table size, not the count, so null means the index is outside the table, not
  // that no sound was added there.
  return index >= 0 && index < CG_MAX_LOOP_SOUNDS ? &s_exploders.loops[index] : nullptr;
}

const IntervalSound* CG_GetIntervalSoundRecord(int index) {
  return index >= 0 && index < CG_MAX_INTERVAL_SOUNDS ? &s_exploders.intervals[index] : nullptr;
}

bool CG_AddExploderEntry(const ExploderEntry& entry) {
  if (s_exploders.exploderCount >= CG_MAX_EXPLODERS) return false;
  s_exploders.exploders[s_exploders.exploderCount++] = entry;
  return true;
}

bool CG_AddLoopSound(const float* origin, SndAliasList* sound, const float* angles) {
  if (s_exploders.loopCount >= CG_MAX_LOOP_SOUNDS) return false;
  LoopSound& l = s_exploders.loops[s_exploders.loopCount++];
  memcpy(l.origin, origin, sizeof(l.origin));
  l.sound = sound;
  for (int k = 0; k < 3; k++) l.angles[k] = angles ? angles[k] : 0.0f;
  return true;
}

bool CG_AddIntervalSound(const float* origin, SndAliasList* sound, int32_t minDelay, int32_t maxDelay,
                         const float* angles) {
  if (s_exploders.intervalCount >= CG_MAX_INTERVAL_SOUNDS) return false;
  IntervalSound& s = s_exploders.intervals[s_exploders.intervalCount++];
  memcpy(s.origin, origin, sizeof(s.origin));
  for (int k = 0; k < 3; k++) s.angles[k] = angles ? angles[k] : 0.0f;
  s.sound = sound;
  s.minDelay = minDelay;
  s.maxDelay = maxDelay;
  // Zero makes the first update only pick a time, so the sound is not heard as soon as it is
  // added.
  s.nextTime = 0;
  return true;
}

void CG_FireExploder(int localClient, const EntityState* es, int exploder) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg || !es) return;
  for (int i = 0; i < s_exploders.exploderCount; i++) {
    const ExploderEntry& e = s_exploders.exploders[i];
    if (e.exploder != exploder) continue;
    const int32_t playTime = LaterTime(es->time, e.delay);
    if (e.effect) PlayEffect(localClient, e, playTime);
    if (!e.sound) continue;
    // With an event time of 10000 and a delay of 500 the sound is due at 10500: it plays now if
    // the previous frame's time was 10600, and waits if that was 10400.
    if (playTime < cg->oldTime) {
      PlayAt(localClient, CG_WORLD_ENTITY, e.origin, e.sound);
      continue;
    }
    // Takes the first free entry. When all are in use the loop ends without storing the sound.
    for (PendingExploderSound& p : s_exploders.pendingSounds) {
      if (p.playTime != 0) continue;
      p = {localClient, CG_WORLD_ENTITY, {e.origin[0], e.origin[1], e.origin[2]}, e.sound, playTime};
      s_exploders.pending = true;
      break;
    }
  }
}

void CG_PlayPendingExploderSounds(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !s_exploders.pending) return;
  bool left = false;
  for (PendingExploderSound& p : s_exploders.pendingSounds) {
    if (p.playTime == 0 || p.localClient != localClient) {
      // Another client's entry is left for that client's own call, but still keeps the flag set so
      // that call does not return early.
      left = left || p.playTime != 0;
      continue;
    }
    if (p.playTime > cgs->time) {
      left = true;
      continue;
    }
    PlayAt(localClient, p.entityNum, p.origin, p.sound);
    // Frees the entry, so the sound plays once and its place can be used again.
    p.playTime = 0;
  }
  s_exploders.pending = left;
}

void CG_UpdateAmbientSounds(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  for (int i = 0; i < s_exploders.loopCount; i++) {
    // Each loop sound is played on every call under an entity number fixed by its index, so index
    // 3 is always 2053 and sounds do not share a number.
    PlayAt(localClient, CG_LOOP_SOUND_ENTITY + i, s_exploders.loops[i].origin, s_exploders.loops[i].sound);
  }
  // One seed serves the whole pass; each random draw is given its address, so sounds scheduled in
  // the same call need not get the same delay.
  uint32_t seed = Sys_GetTimeMs();
  BG_AdvanceSeed(&seed);
  const int32_t now = cgs->time;
  for (int i = 0; i < s_exploders.intervalCount; i++) {
    IntervalSound& s = s_exploders.intervals[i];
    if (s.nextTime == 0) {
      s.nextTime = LaterTime(now, RandomDelay(s, &seed));
    } else if (now >= s.nextTime) {
      // Counted from now, not from the time that was due, so a late frame causes no burst of
      // catching up: due at 8000, reached at 8100 with a delay of 3000, it is next due at 11100.
      s.nextTime = LaterTime(now, RandomDelay(s, &seed));
      PlayAt(localClient, CG_INTERVAL_SOUND_ENTITY + i, s.origin, s.sound);
    }
  }
}

const PendingExploderSound* CG_GetPendingExploderSounds(bool* pending) {
  *pending = s_exploders.pending;
  // Returns the start of the whole fixed array, free entries included; a reader has to skip those
  // whose playTime is 0.
  return s_exploders.pendingSounds;
}

// Unlike CG_GetIntervalSoundRecord, this checks against the count, so only sounds added since the
// last clear are returned.
const IntervalSound* CG_GetIntervalSound(int index) {
  return index >= 0 && index < s_exploders.intervalCount ? &s_exploders.intervals[index] : nullptr;
}
