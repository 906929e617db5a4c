/*
 * Brings effects forward to the system time. In a step, an effect first emits looping elements and
 * trail points between its previous and current frames, then moves its elements and trails and
 * frees what has finished, and only then takes the current frame as the previous one. The element
 * part can be deferred: elements are queued, and a later pass updates them from the effect's
 * lastUpdateTime, which the deferring step leaves unchanged. A separate group of functions works
 * out, up to a cap, how long a definition can last.
 */
#include "fx/fx_update.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_trajectory.h"
#include "core/math/math_quat.h"
#include "fx/fx_clouds.h"
#include "fx/fx_create.h"
#include "fx/fx_draw.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_motion.h"
#include "fx/fx_move.h"
#include "fx/fx_order.h"
#include "fx/fx_particle_sim.h"
#include "fx/fx_spawn.h"
#include "fx/fx_trail.h"
#include "fx/fx_vector_field.h"

namespace {

constexpr uint32_t FX_SPAWN_COUNT_UNLIMITED = 0x7FFFFFFF;
constexpr int32_t FX_TIME_OPEN = 0x7FFFFFFF;
constexpr int32_t FX_CATCH_UP_MS = 128;
// Definitions name each other through their event effects; a cycle of zero-length lives would
// otherwise recurse without end.
constexpr int FX_DURATION_MAX_DEPTH = 16;

int32_t FX_CapAdd(int64_t a, int64_t b, int32_t cap) { return a + b >= cap ? cap : static_cast<int32_t>(a + b); }

int32_t FX_ElemDuration(const EffectElemDef* e, bool withSpawnSpan, int32_t cap, int depth);

int32_t FX_DefDuration(const EffectDef* def, int32_t cap, int depth) {
  if (!def) return 0;
  // This function and FX_ElemDuration each add one to the depth, so sixteen levels are eight
  // nested effects. The cap is the answer for whatever cannot be bounded.
  if (depth >= FX_DURATION_MAX_DEPTH) return cap;
  int32_t best = 0;
  const int n = FX_ElemDefCount(def);
  for (int i = 0; i < n && best < cap; ++i) {
    const int32_t d = FX_ElemDuration(&def->elems[i], true, cap, depth + 1);
    if (d > best) best = d;
  }
  return best;
}

int32_t FX_ElemDuration(const EffectElemDef* e, bool withSpawnSpan, int32_t cap, int depth) {
  if (depth >= FX_DURATION_MAX_DEPTH || e->type == FX_ELEM_TYPE_TRAIL) return cap;
  // Takes the top of each random range, in 64 bits so that the sum cannot wrap. A delay of 100 +
  // 50 and a life of 500 + 200 give 850; with five spawns 40 ms apart, the last starts 160 later
  // and the total is 1010.
  int64_t l = int64_t{e->delayBase} + e->delayRange + e->lifeBase + e->lifeRange;
  if (withSpawnSpan) {
    const uint32_t count = e->spawnWords[1];
    if (count == FX_SPAWN_COUNT_UNLIMITED) return cap;
    if (count >= 1) l += int64_t{count - 1} * e->spawnWords[0];
  }
  if (l >= cap) return cap;
  const int32_t d = static_cast<int32_t>(l);
  int32_t best = d;
  if (e->type == FX_ELEM_TYPE_CHILD_EFFECT) {
    for (int v = 0; v < e->visualCount && best < cap; ++v) {
      const EffectVisual* visual = e->visualCount == 1 ? &e->visual : (e->visuals ? &e->visuals[v] : nullptr);
      if (!visual) break;
      const int32_t c = FX_DefDuration(visual->effect, cap, depth + 1);
      if (c > best) best = c;
    }
  }
  for (int k = 0; k < 3; ++k) {  // by index: the record may lie on 4 bytes
    const EffectDef* event = e->effects[k];
    if (!event || best >= cap) continue;
    // An event effect can start as late as the element's end, so its length is added to d.
    const int32_t c = FX_CapAdd(d, FX_DefDuration(event, cap, depth + 1), cap);
    if (c > best) best = c;
  }
  return best;
}

void FX_SpawnDeathEffect(EffectSystem* system, const FxEffect* effect, const EffectElemDef* e, const FxElem* elem,
                         int32_t time) {
  if (!e->effects[1]) return;
  FxElemFrame frame;
  FX_GetElemSpawnFrame(e, effect, &effect->previous, 0, &frame, &system->updateView);
  float world[3];
  // The element's origin is relative to its frame, while the child effect is placed in the world.
  FX_FramePoint(&frame, elem->origin, world);
  FX_PlayChildEffect(system->localClientNum, e->effects[1], time, effect->owner, world, frame.axis);
}

}  // namespace

// The element's life from its seed: minimum + (r16(17) x (range + 1)) >> 16.
int32_t FX_ElemLife(const EffectElemDef* e, uint32_t seed) {
  // Adding 1 to the range makes its top value reachable: with a base of 500 and a range of 200, a
  // random value of 65535 gives a life of 700 and 32768 gives 600. The product needs 64 bits.
  return static_cast<int32_t>(e->lifeBase + static_cast<uint32_t>((uint64_t{FX_Random16(seed, 17)} * (uint64_t{e->lifeRange} + 1)) >> 16));
}


int32_t FX_ElemDefMaxDuration(const EffectElemDef* elemDef, bool withSpawnSpan, int32_t cap) {
  return FX_ElemDuration(elemDef, withSpawnSpan, cap, 0);
}

int32_t FX_EffectDefMaxDuration(const EffectDef* def, int32_t cap) { return FX_DefDuration(def, cap, 0); }

int32_t FX_ElemDefMaxLife(const EffectElemDef* elemDef, int32_t cap) { return FX_ElemDuration(elemDef, false, cap, 0); }

// Returns 1 while the element lives and 0 once it has finished; freeing it is left to the caller.
// An element born or ending inside the step moves only for its share of it.
int FX_UpdateElem(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, FxElem* elem, uint32_t elemHandle,
                  int32_t msecFrom, int32_t msecTo) {
  const int defIndex = elem->defIndex & 63;
  const EffectElemDef* e = &effect->def->elems[defIndex];
  const int32_t begin = elem->spawnTime;
  if (msecTo < begin) return 1;
  FxUpdateElem u{};
  u.effectHandle = effectHandle;
  u.elemDefIndex = defIndex;
  u.effect = effect;
  u.elemDef = e;
  u.restByte = static_cast<uint8_t>(elem->value255 & 0xFF);
  u.sequence = elem->sequence;
  u.seed = FX_ElemSeed(elem->sequence, effect->randomSeed, e->seedOffset, static_cast<uint32_t>(begin));
  const int32_t life = FX_ElemLife(e, u.seed);
  u.life = static_cast<float>(life);
  u.reciprocalLife = life > 0 ? 1.0f / u.life : 0.0f;
  u.begin = begin;
  u.end = begin + life;
  u.position = elem->origin;
  u.velocity = elem->velocity;
  u.body = elem->physBody;
  u.contact = elem->physImpact;
  // Such an element still runs its last partial step after its end has passed, so that emission
  // covers the path up to the end. Others finish at once without moving.
  u.emitsAlongPath = e->effects[2] && !(e->flags & FX_ELEM_LIFE_EFFECT);
  int result = 1;
  bool moved = false;
  if (msecTo >= u.end && !u.emitsAlongPath) {
    result = 0;
  } else {
    u.updateEnd = msecTo < u.end ? msecTo : u.end;
    u.updateStart = msecFrom > begin ? msecFrom : begin;
    if (u.updateStart == u.updateEnd) return u.updateEnd < u.end ? 1 : 0;
    u.elapsed = static_cast<float>(u.updateEnd - begin);
    float before[3];
    std::memcpy(before, elem->origin, sizeof(before));
    result = FX_MoveElem(system, &u);
    moved = true;
    if (!FX_UpdateElemEmission(system, &u, elem, before)) result = 0;
    // An element that has landed and whose position is bit for bit the same after the step gets a
    // new rest byte.
    if (result && (e->flags & FX_ELEM_COLLIDE) && u.landed && u.restByte == FX_REST_MOVING &&
        std::memcmp(before, elem->origin, sizeof(before)) == 0) {
      u.restByte = FX_ElemRestByte(&u, u.updateEnd);
    }
    elem->value255 = static_cast<uint16_t>((elem->value255 & 0xFF00) | u.restByte);
  }
  if (e->type == FX_ELEM_TYPE_SOUND) {
    if (!moved) {  // finished without moving: where it lies now
      FX_GetElemSpawnFrame(e, effect, &effect->current, u.seed, &u.frame, &system->updateView);
      FX_FramePoint(&u.frame, elem->origin, u.world);
    }
    FX_PlayElemSound(system, e, u.seed, u.world, begin);
    // The sound plays once, because the element finishes here whatever life it has left.
    result = 0;
  }
  if (result == 1 && e->type == FX_ELEM_TYPE_SPARK_CLOUD && moved) FX_SampleSparkHistory(system, &u, elem, elemHandle);
  if (result == 1 && e->type == FX_ELEM_TYPE_PARTICLE_SIM && moved) FX_StepParticlePaths(system, &u, elem, elemHandle);
  if (result == 1 && e->type == FX_ELEM_TYPE_VECTOR_FIELD && moved)
    FX_UpdateVectorFieldElem(system, msecFrom, msecTo, effect, effectHandle, elemHandle, &u, e);
  // The death effect is timed at the beginning of the step, or at the element's birth if that is
  // later.
  if (result == 0) FX_SpawnDeathEffect(system, effect, e, elem, msecFrom > begin ? msecFrom : begin);
  return result;
}

int FX_UpdateListElem(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, FxElem* elem,
                             uint32_t elemHandle, int32_t msecFrom, int32_t msecTo) {
  FX_LoadElemFromFollowEntity(system, effect, elem);
  const int alive = FX_UpdateElem(system, effect, effectHandle, elem, elemHandle, msecFrom, msecTo);
  FX_StoreElemFollowOffset(system, effect, elem);
  return alive;
}

void FX_UpdateElemList(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, int list, int32_t msecFrom,
                       int32_t msecTo) {
  // Marks where the second walk stops: the first survivor of the elements that were here at the
  // start. With A, B, C in the list, if A spawns D and dies, the list becomes D, B, C and the mark
  // moves on to B, so the second walk visits D alone.
  uint32_t remembered = effect->firstElem[list];
  uint32_t h = remembered;
  // Each pass visits every element at most once; the pool bounds the walk.
  for (int n = 0; h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n) {
    const uint32_t index = h / FX_ELEM_HANDLE_SCALE;
    const uint32_t next = system->elemNext[index];
    if (!FX_UpdateListElem(system, effect, effectHandle, &system->elems[index], h, msecFrom, msecTo)) {
      if (remembered == h) remembered = next;
      FX_FreeElem(system, h, effect, effectHandle, list);
    }
    h = next;
  }
  // Elements linked in at the head during the walk (spawned by the updates) are updated too.
  h = effect->firstElem[list];
  for (int n = 0; h != FX_HANDLE_NONE && h != remembered && n < FX_ELEM_LIMIT; ++n) {
    const uint32_t index = h / FX_ELEM_HANDLE_SCALE;
    const uint32_t next = system->elemNext[index];
    if (!FX_UpdateListElem(system, effect, effectHandle, &system->elems[index], h, msecFrom, msecTo))
      FX_FreeElem(system, h, effect, effectHandle, list);
    h = next;
  }
}

void FX_EmitLoopingElemDef(EffectSystem* system, FxEffect* effect, uint32_t handle, int elemDefIndex,
                           const FxFrame* prev, const FxFrame* cur, int32_t begin, int32_t from, int32_t to) {
  const EffectElemDef* e = &effect->def->elems[elemDefIndex];
  const int32_t interval = static_cast<int32_t>(e->spawnWords[0]);
  // Trails get their points from FX_SpawnTrailPoints. An interval of zero would divide by zero
  // below and never advance t.
  if (e->type == FX_ELEM_TYPE_TRAIL || interval <= 0) return;
  int32_t start = from;
  if (to != FX_TIME_OPEN && int64_t{to} - from > FX_CATCH_UP_MS) {
    const int32_t life = FX_ElemDefMaxLife(e, to - from);
    // After a long gap, spawns that would already be dead are skipped. From 1000 to 5000 with a
    // longest life of 500, start becomes 4499. The life is capped at the gap, so longer lives skip
    // nothing.
    if (int64_t{to} - from > int64_t{life} + 1) start = to - (life + 1);
  }
  // The first spawn lies strictly after start, since the loop includes to and the next step begins
  // there. With begin 1000 and an interval of 50, a start of 1120 gives n = 3 at 1150, and a start
  // of 1150 gives n = 4 at 1200. Spawn 0, at begin itself, is not made here.
  const int64_t k = (int64_t{start} - begin) / interval;
  int64_t n = k + 1;
  const uint32_t count = e->spawnWords[1];
  // A huge stored count with an open end stops when the element pool runs dry.
  for (int64_t t = int64_t{begin} + int64_t{interval} * n; t <= to && n < count && system->freeElem != FX_HANDLE_NONE;
       t += interval, ++n) {
    // Measured from start and not from, so a shortened catch-up still spans prev to cur.
    const float f = to > start ? static_cast<float>(t - start) / static_cast<float>(to - start) : 1.0f;
    FxFrame placement;
    FX_LerpPlacement(prev, cur, f, &placement);
    FX_SpawnElem(system, 0, effect, handle, elemDefIndex, &placement, static_cast<int32_t>(t), static_cast<uint32_t>(n));
    FX_SetElemFollowOffset(system, effect, elemDefIndex);
  }
}

void FX_EmitAllFiniteLoopingElems(EffectSystem* system, FxEffect* effect) {
  const uint32_t handle = FX_EffectToHandle(system, effect);
  for (uint32_t i = 0; i < effect->def->elemCounts[0]; ++i) {
    // Against the open end, an unlimited count would run until the element pool is empty.
    if (effect->def->elems[i].spawnWords[1] == FX_SPAWN_COUNT_UNLIMITED) continue;
    FX_EmitLoopingElemDef(system, effect, handle, static_cast<int>(i), &effect->previous, &effect->current,
                          effect->beginTime, effect->lastUpdateTime, FX_TIME_OPEN);
  }
}

void FX_EmitLoopingElems(EffectSystem* system, FxEffect* effect, uint32_t handle, const FxFrame* prev,
                         const FxFrame* cur, int32_t begin, int32_t from, int32_t to, float distFrom, float distTo,
                         float turn) {
  // The looping definitions come first in elems, so an index below this count identifies one.
  const uint32_t looping = effect->def->elemCounts[0];
  for (uint32_t i = 0; i < looping; ++i)
    FX_EmitLoopingElemDef(system, effect, handle, static_cast<int>(i), prev, cur, begin, from, to);
  uint32_t t = effect->firstTrail;
  for (int n = 0; t != FX_HANDLE_NONE && n < FX_TRAIL_LIMIT; ++n) {
    FxTrail* trail = &system->trails[t / FX_TRAIL_HANDLE_SCALE];
    if (trail->defIndex < looping)
      FX_SpawnTrailPoints(system, effect, handle, trail, prev, cur, from, to, distFrom, distTo, turn);
    t = trail->next;
  }
}

void FX_UpdateEffectElems(EffectSystem* system, FxEffect* effect, int32_t from, int32_t to, float distFrom,
                          float distTo, float turn, const uint32_t* stopAt, int deferElems) {
  const uint32_t handle = FX_EffectToHandle(system, effect);
  if (effect->status.load() & FX_STATUS_LOOPING) {
    FX_EmitLoopingElems(system, effect, handle, &effect->previous, &effect->current, effect->beginTime, from, to,
                        distFrom, distTo, turn);
    // Comes after the emission, so the step that passes loopingLife still emits.
    if (int64_t{to} - effect->beginTime > effect->def->loopingLife) FX_ReleaseLoopRef(system, effect);
  }
  for (int list = 0; list < EFFECT_ELEM_KIND_COUNT; ++list) {
    if (!deferElems) {
      FX_UpdateElemList(system, effect, handle, list, from, to);
      continue;
    }
    // Elements are queued from the head of the list up to stopAt[list]; without stopAt the whole
    // list is queued.
    const uint32_t stop = stopAt ? stopAt[list] : FX_HANDLE_NONE;
    uint32_t h = effect->firstElem[list];
    for (int n = 0; h != FX_HANDLE_NONE && h != stop && n < FX_ELEM_LIMIT; ++n) {
      FX_AddNewElemAlways(system, handle, h);
      h = system->elemNext[h / FX_ELEM_HANDLE_SCALE];
    }
  }
  uint32_t t = effect->firstTrail;
  for (int n = 0; t != FX_HANDLE_NONE && n < FX_TRAIL_LIMIT; ++n) {
    FxTrail* trail = &system->trails[t / FX_TRAIL_HANDLE_SCALE];
    t = trail->next;
    FX_UpdateTrail(system, effect, handle, trail, from, to, distTo, FX_HANDLE_NONE, FX_HANDLE_NONE, &effect->current);
  }
  // Deferred updates still need the old value as the start of their step.
  if (!deferElems) effect->lastUpdateTime = to;
}

void FX_RunDeferredElemUpdates(EffectSystem* system) {
  FX_SetNewElemListEnabled(true);
  const int count = system->newElemCount < FX_ELEM_LIMIT ? system->newElemCount : FX_ELEM_LIMIT;
  for (int i = 0; i < count; ++i) {
    const FxNewElem& rec = system->newElems[i];
    const uint32_t index = rec.elemHandle / FX_ELEM_HANDLE_SCALE;
    // Records hold handles, and an element may have been freed since it was queued, so the ranges,
    // the in-use bit and the definition index are checked before the update.
    if (index >= FX_ELEM_LIMIT || rec.effectHandle / FX_EFFECT_HANDLE_SCALE >= FX_EFFECT_LIMIT) continue;
    FxElem* elem = &system->elems[index];
    if (!(elem->defIndex & FX_ELEM_IN_USE)) continue;
    FxEffect* effect = FX_EffectFromHandle(system, rec.effectHandle);
    if (!effect->def || (elem->defIndex & 63) >= FX_ElemDefCount(effect->def)) continue;
    const uint8_t type = effect->def->elems[elem->defIndex & 63].type;
    if (!FX_UpdateListElem(system, effect, rec.effectHandle, elem, rec.elemHandle, effect->lastUpdateTime,
                           system->time)) {
      FX_FreeElem(system, rec.elemHandle, effect, rec.effectHandle, FX_ElemListForType(type));
    }
  }
  FX_SetNewElemListEnabled(false);
  system->newElemCount = 0;
}

void FX_UpdateEffect(EffectSystem* system, FxEffect* effect, int deferElems) {
  if (!(effect->status.load() & FX_STATUS_REF_MASK) || !effect->def) return;
  // An effect that is already up to date still goes on while its lit bit is set, so that the light
  // sample below can be taken.
  if (effect->lastUpdateTime >= system->time && !(effect->status.load() & FX_STATUS_LIT)) return;
  float moved = 0;
  for (int k = 0; k < 3; ++k) {
    const float d = effect->current.origin[k] - effect->previous.origin[k];
    moved += d * d;
  }
  const float distance = effect->distanceTravelled + std::sqrt(moved);
  const float turn = effect->firstTrail != FX_HANDLE_NONE ? FX_TrailTurnAngle(&effect->previous, &effect->current) : 0;
  FX_UpdateEffectElems(system, effect, effect->lastUpdateTime, system->time, effect->distanceTravelled, distance, turn,
                       nullptr, deferElems);
  if (effect->def->flags & FX_DEF_GATHERS_VECTOR_FIELDS) {
    effect->vectorFieldCount = static_cast<uint32_t>(FX_FindVectorFieldsNear(
        effect->current.origin, effect->def->vectorFieldRadius, effect->vectorFields, FX_VECTOR_FIELDS_PER_EFFECT));
  }
  if (effect->def->flags & FX_DEF_LIT) {
    FX_SampleLightingAt(&effect->current, system->farFloat, effect->lighting);
    effect->status.fetch_and(~FX_STATUS_LIT);
  }
  effect->updateCount++;
  effect->distanceTravelled = distance;
  if (!deferElems) {
    FX_SortNewElems(system, effect);
    // Held back when deferring, because the death effects of queued elements are placed from
    // effect->previous.
    effect->previous = effect->current;
  }
}

void FX_UpdateEffectTrajectory(EffectSystem* system, FxEffect* effect) {
  const int32_t t = system->time < effect->trajectoryEndTime ? system->time : effect->trajectoryEndTime;
  BG_EvaluateTrajectory(&effect->trajectory, t, effect->current.origin);
  // Tests the last update and not the current time, so that an update can run at the end position
  // first. With an end at 2000 and a call ahead of each update at 1990, 2006 and 2022, the call at
  // 2006 goes on and the one at 2022 stops the effect.
  if (effect->lastUpdateTime > effect->trajectoryEndTime) {
    effect->flags &= static_cast<uint16_t>(~FX_REQUEST_TRAJECTORY);
    FX_MarkStopping(system, effect);
    FX_StopEffect(system, effect);
  }
}
