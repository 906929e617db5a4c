/*
 * Grows, ages and shortens the linked lists of points that make up trails. Distance, turn and time
 * are turned into a whole number of new points between the previous and current frames, and some
 * are dropped when far from the views. The update walks a list towards lastElem, frees finished
 * points at its start and, while the effect loops, pins the last point to the current frame. A
 * point's seed comes from its sequence number, so repeated updates get the same random life and
 * offsets.
 */
#include "fx/fx_trail.h"

#include <cmath>
#include <cstring>

#include "core/math/math_quat.h"
#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_motion.h"
#include "fx/fx_move.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr int FX_WARN_TRAIL_DELAY = 63;
constexpr float FX_PI = 3.14159265f;

const FxTrailDef* FX_TrailDefOf(const EffectElemDef* e) { return reinterpret_cast<const FxTrailDef*>(e->extra); }

uint32_t FX_TrailPointSeed(const FxEffect* effect, const EffectElemDef* e, uint32_t sequence) {
  return (effect->randomSeed + sequence * 10111u + e->seedOffset) % FX_RAND_SEED_COUNT;
}

// Truncates towards zero, so 0.5 gives 63.5 and then 63. The negated comparison also sends a NaN
// to -128, which keeps the cast to int8_t defined.
int8_t FX_BasisByte(float v) {
  const float b = std::trunc(v * 127.0f);
  return static_cast<int8_t>(!(b > -128) ? -128 : b > 127 ? 127 : b);
}

float FX_DistanceSq(const float* a, const float* b) {
  float d = 0;
  for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

int FX_TrailingZeros(uint32_t s) {
  int n = 0;
  while (!(s & 1) && n < 8) {
    s >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

void FX_GetTrailHeadFrame(const EffectElemDef* e, const FxFrame* placement, uint32_t seed, FxTrailElem* point) {
  FX_GetElemSpawnOrigin(placement, e, seed, point->origin);
  FX_AddElemSpawnOffset(placement, e, seed, point->origin);
  Mat33 axis;
  Quat_UnitToAxis(placement->quat, axis);
  for (int k = 0; k < 3; ++k) {
    point->basis[0][k] = FX_BasisByte(axis[1][k]);
    point->basis[1][k] = FX_BasisByte(axis[2][k]);
  }
}

void FX_SpawnTrailElemLod(EffectSystem* system, FxEffect* effect, uint32_t handle, FxTrail* trail,
                          const FxFrame* placement, int32_t time, float value) {
  const EffectElemDef* e = &effect->def->elems[trail->defIndex];
  const uint32_t s = trail->sequence;
  const float reach = e->cullNear + e->cullFar;
  if (s != 0 && reach != 0.0f) {
    // Each trailing zero bit adds one reach. With a reach of 1000 and a point 2500 away, two zeros
    // are needed, so only every fourth sequence number spawns.
    const float d = (1.0f + static_cast<float>(FX_TrailingZeros(s))) * reach;
    const float dSq = d * d;
    // The farther the point, the more of the sequence numbers are skipped.
    if (FX_DistanceSq(placement->origin, system->updateView.origin) > dSq &&
        (!system->cullView.valid || FX_DistanceSq(placement->origin, system->cullView.origin) > dSq)) {
      // The number is used up even when no point is made; otherwise the same number would be
      // tested again and hold up the trail.
      trail->sequence++;
      return;
    }
  }
  FX_SpawnTrailElem(system, effect, handle, trail, placement, time, value);
}

void FX_SpawnTrailPoints(EffectSystem* system, FxEffect* effect, uint32_t handle, FxTrail* trail, const FxFrame* prev,
                         const FxFrame* cur, int32_t from, int32_t to, float distFrom, float distTo, float turn) {
  const FxTrailDef* td = FX_TrailDefOf(&effect->def->elems[trail->defIndex]);
  if (!td) return;
  const float r = trail->spawnRemainder;
  const float moved = distTo - distFrom;
  // Only positive movement and turn count, and r carries the fraction left by the last call. With
  // r = 0.25 and two new points' worth of rate, c is 2.25: the points lie at f = 0.375 and 0.875,
  // and 0.25 is left again.
  const float c = (moved > 0 ? moved * td->perDistance : 0.0f) + (turn > 0 ? turn * td->perRadian : 0.0f) +
                  static_cast<float>(to - from) * td->perMsec + r;
  int spawned = 0;
  // A point per remaining slot of the pool at most: a huge rate from zone content stops there.
  for (int i = 1; static_cast<float>(i) <= c && spawned < FX_TRAIL_ELEM_LIMIT; ++i, ++spawned) {
    const float f = (static_cast<float>(i) - r) / (c - r);
    FxFrame placement;
    FX_LerpPlacement(prev, cur, f, &placement);
    const int32_t time = from + static_cast<int32_t>(std::trunc(static_cast<float>(to - from) * f));
    FX_SpawnTrailElemLod(system, effect, handle, trail, &placement, time, distFrom + moved * f);
  }
  trail->spawnRemainder = c - static_cast<float>(spawned);
}

int FX_UpdateTrailPoint(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                        FxTrailElem* point, int32_t msecFrom, int32_t msecTo) {
  const EffectElemDef* e = &effect->def->elems[trail->defIndex];
  FxUpdateElem u{};
  u.effectHandle = effectHandle;
  u.elemDefIndex = trail->defIndex;
  u.effect = effect;
  u.elemDef = e;
  u.restByte = FX_REST_MOVING;
  u.sequence = point->sequence;
  u.seed = FX_TrailPointSeed(effect, e, point->sequence);
  const int32_t life = FX_ElemLife(e, u.seed);
  u.life = static_cast<float>(life);
  u.reciprocalLife = life > 0 ? 1.0f / u.life : 0.0f;
  u.begin = point->spawnTime;
  u.end = u.begin + life;
  if (msecTo < u.begin) return 1;
  // With effects[2] set, a point past its end goes on, so the stretch up to its end still reaches
  // FX_MoveElem.
  if (!e->effects[2] && msecTo >= u.end) return 0;
  u.updateStart = msecFrom > u.begin ? msecFrom : u.begin;
  u.updateEnd = msecTo < u.end ? msecTo : u.end;
  if (u.updateStart >= u.updateEnd) return u.updateEnd < u.end ? 1 : 0;
  // Scratch for FX_MoveElem; the results are dropped, so the stored point keeps its origin.
  float position[3] = {}, velocity[3] = {};
  u.position = position;
  u.velocity = velocity;
  return FX_MoveElem(system, &u);
}

void FX_UpdateTrail(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail, int32_t from,
                    int32_t to, float distTo, uint32_t start, uint32_t stop, const FxFrame* cur) {
  const EffectElemDef* e = &effect->def->elems[trail->defIndex];
  uint32_t h = start != FX_HANDLE_NONE ? start : trail->firstElem;
  uint32_t prev = FX_HANDLE_NONE, last = FX_HANDLE_NONE;
  bool allFinished = true;
  for (int n = 0; h != FX_HANDLE_NONE && n < FX_TRAIL_ELEM_LIMIT; ++n) {
    FxTrailElem* point = &system->trailElems[h / FX_TRAIL_ELEM_HANDLE_SCALE];
    const uint32_t next = point->next;
    const bool finished = !FX_UpdateTrailPoint(system, effect, effectHandle, trail, point, from, to);
    // With A and B finished and C alive, A is freed on the visit to B, and B stays. A finished
    // point after a live one is kept.
    if (!finished) allFinished = false;
    // The tail goes while it is all finished; the last finished point stays as the segment start.
    if (finished && allFinished && prev != FX_HANDLE_NONE) FX_FreeTrailElem(system, prev, effect, trail);
    prev = h;
    last = h;
    if (h == stop) break;
    h = next;
  }
  // Only a walk that reached the end of the list may touch the head.
  if (last == FX_HANDLE_NONE || last != trail->lastElem) return;
  if (allFinished) {
    FX_FreeTrailElem(system, last, effect, trail);
    return;
  }
  if (!(effect->status.load() & FX_STATUS_LOOPING)) return;
  FxTrailElem* head = &system->trailElems[last / FX_TRAIL_ELEM_HANDLE_SCALE];
  head->distance = distTo;
  // Without a delay the head's spawn time is renewed by each such update, so it does not age while
  // the effect loops.
  if (e->delayBase || e->delayRange) R_WarnRateLimited(FX_WARN_TRAIL_DELAY);
  else head->spawnTime = to;
  FX_GetTrailHeadFrame(e, cur, FX_TrailPointSeed(effect, e, head->sequence), head);
}

float FX_TrailTurnAngle(const FxFrame* prev, const FxFrame* cur) {
  float d = 0;
  for (int k = 0; k < 4; ++k) d += prev->quat[k] * cur->quat[k];
  // Rounding can push the dot product of two unit quaternions just past 1, where acos gives NaN.
  d = d < -1 ? -1 : d > 1 ? 1 : d;
  const float a = 2.0f * std::acos(d);
  // q and -q are the same rotation, so d = -1 gives a = 2 pi and a result of 0, not a full turn.
  return a < 2.0f * FX_PI - a ? a : 2.0f * FX_PI - a;
}
