/*
 * Advances effect elements through one update span and emits child effects along the way they
 * went. FX_MoveElem rebuilds the element's frame and picks a path: physics body, collision steps,
 * integration or the velocity graphs alone. The stored position is relative to the frame, so an
 * element follows its effect, while u->world holds the resulting point. FX_UpdateElemEmission
 * needs that point together with the position from before the move. The last functions convert an
 * element's origin to and from the space of a followed entity.
 */
#include "fx/fx_move.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "bgame/bg_callbacks.h"
#include "collision/cm_trace.h"
#include "core/math/math_quat.h"
#include "fx/fx_bolt.h"
#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_physics.h"
#include "fx/fx_spawn.h"
#include "fx/fx_vector_field.h"

namespace {

constexpr uint32_t FX_CONTENTS_ELEM = 0x811;
constexpr uint32_t FX_CONTENTS_ELEM_EXTRA = 0xC11;
constexpr float FX_GRAVITY_SCALE = 800.0f;
constexpr float FX_LIFE_EPSILON = 1.1920929e-7f;

// The count is of intervals, and readers use samples i and i + 1, so the data must hold one sample
// more than the count. Null means no graph.
const FxVelocitySample* FX_VelocitySamples(const EffectElemDef* e, int* intervals) {
  *intervals = e->count192;
  return e->data192 && e->count192 > 0 ? reinterpret_cast<const FxVelocitySample*>(e->data192) : nullptr;
}

float FX_SampleValue(const float (*baseRange)[2], int axis, uint32_t seed) {
  // The draw depends on the axis and not on the sample, so an element keeps the same relative
  // place within the range of every sample along its graph.
  return baseRange[axis][0] + FX_RandomFloat(seed, axis) * baseRange[axis][1];
}

// The displacement of one graph reached at life fraction f, per axis; atEnd keeps a fraction on a
// sample boundary in the earlier interval.
void FX_GraphReached(const FxVelocitySample* s, int n, int graph, uint32_t seed, float life, float f, bool atEnd,
                     float* out) {
  const float sf = static_cast<float>(n) * f;
  // With four intervals, f = 0.5 lies on a boundary: atEnd takes interval 1 at t = 1, otherwise
  // interval 2 at t = 0. A move that ends there is thus measured within the interval it crossed.
  int i = atEnd ? static_cast<int>(std::ceil(sf)) - 1 : static_cast<int>(std::floor(sf));
  if (i < 0) i = 0;
  if (i > n - 1) i = n - 1;
  const float t = sf - static_cast<float>(i);
  const FxVelocityGraphSample& a = s[i].graph[graph];
  const FxVelocityGraphSample& b = s[i + 1].graph[graph];
  for (int k = 0; k < 3; ++k) {
    const float va = FX_SampleValue(a.velocity, k, seed), vb = FX_SampleValue(b.velocity, k, seed);
    // The velocity runs linearly from va to vb, and this is its integral up to t; at t = 1 it is
    // their mean. The offset is the displacement at the start of the interval, and life scales the
    // sum.
    out[k] = life * (FX_SampleValue(a.offset, k, seed) + va * (t - t * t / 2) + vb * t * t / 2);
  }
}

void FX_GraphVelocity(const FxVelocitySample* s, int n, int graph, uint32_t seed, float f, float* out) {
  const float sf = static_cast<float>(n) * f;
  int i = static_cast<int>(std::floor(sf));
  if (i < 0) i = 0;
  if (i > n - 1) i = n - 1;
  const float w = (sf - static_cast<float>(i)) * static_cast<float>(n);
  const float nf = static_cast<float>(n);
  for (int k = 0; k < 3; ++k) {
    // The two weights add up to n, not 1: sample velocities are per interval, and n intervals pass
    // in one life, so life cancels out and leaves a rate per millisecond. The 1000 makes it per
    // second, the unit of u->velocity.
    out[k] = 1000.0f * ((nf - w) * FX_SampleValue(s[i].graph[graph].velocity, k, seed) +
                        w * FX_SampleValue(s[i + 1].graph[graph].velocity, k, seed));
  }
}

float FX_Gravity(const FxUpdateElem* u) {
  return FX_RandomFloat(u->seed, 15) * u->elemDef->gravity[1] + u->elemDef->gravity[0];
}

float FX_LifeFraction(const FxUpdateElem* u, int32_t t) {
  return static_cast<float>(t - u->begin) * u->reciprocalLife;
}

float FX_Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Stores the world position into the element as a position in its frame.
void FX_StoreWorldPosition(FxUpdateElem* u) { FX_InverseTransformPoint(&u->frame, u->world, u->position); }

// A placement whose first axis is the unit direction d and the others perpendicular to it.
void FX_AxesAlong(const float* d, Mat33 axis) {
  float f[3] = {d[0], d[1], d[2]};
  // Tiny components are cleared first, and a vector that vanishes falls back to straight up. d
  // needs no unit length: callers pass raw differences between points.
  for (float& c : f)
    if (std::fabs(c) < 0.001f) c = 0;
  const float len = std::sqrt(FX_Dot(f, f));
  if (len < 0.001f) {
    f[0] = f[1] = 0;
    f[2] = 1;
  } else {
    for (float& c : f) c /= len;
  }
  std::memcpy(axis[0], f, sizeof(f));
  FX_AxesFromForward(axis[0], axis[1], axis[2]);
}

// Plays the impact effect at the element's world position, the hit normal as its first axis.
void FX_SpawnImpactEffect(EffectSystem* system, const FxUpdateElem* u, const TraceResult* trace, int32_t time) {
  const EffectDef* def = u->elemDef->effects[0];
  // The surface table of the shell-eject definitions belongs to the client game, which has none.
  if (!def || (u->elemDef->flags & FX_ELEM_IMPACT_BY_SURFACE)) return;
  Mat33 axis;
  std::memcpy(axis[0], trace->normal, sizeof(axis[0]));
  FX_AxesFromForward(axis[0], axis[1], axis[2]);
  FX_PlayChildEffect(system->localClientNum, def, time, u->effect->owner, u->world, axis);
}

// The orientation of the element's frame mode at a placement of its effect.
void FX_FrameOrientation(EffectSystem* system, const FxUpdateElem* u, const FxFrame* placement, float* quat) {
  FxElemFrame frame;
  FX_GetElemSpawnFrame(u->elemDef, u->effect, placement, u->seed, &frame, &system->updateView);
  Math_AxisToQuat(frame.axis, quat);
}

}  // namespace

uint8_t FX_ElemRestByte(const FxUpdateElem* u, int32_t t) {
  // Share of life in 255ths: 500 ms into a 1000 ms life gives ceil(127.5 - 0.25) = 128. The cap at
  // 254 keeps 255 out of the results, and a NaN ends as 0.
  const float r = std::ceil(static_cast<float>(t - u->begin) * 255.0f * u->reciprocalLife - 0.25f);
  return static_cast<uint8_t>(!(r > 0) ? 0 : r > 254 ? 254 : r);
}


void FX_TraceElem(TraceResult* result, const float* start, const float* end, const Bounds* box, uint32_t contents) {
  BG_TraceForModule(GAME_MODULE_CGAME, result, start, end, box, CM_ENTITY_NONE, contents, 0);
}

void FX_GetElemVelocity(const EffectElemDef* e, uint32_t seed, float life, float msec, const FxElemFrame* frame,
                        const float* base, float* out) {
  std::memcpy(out, base, 3 * sizeof(float));
  int n;
  const FxVelocitySample* s = FX_VelocitySamples(e, &n);
  if (!s) return;
  const float f = life <= FX_LIFE_EPSILON ? 0.0f : msec / life;
  float v[3];
  if (e->flags & FX_ELEM_GRAPH_WORLD) {
    FX_GraphVelocity(s, n, 1, seed, f, v);
    for (int k = 0; k < 3; ++k) out[k] += v[k];
  }
  if (e->flags & FX_ELEM_GRAPH_LOCAL) {
    FX_GraphVelocity(s, n, 0, seed, f, v);
    for (int k = 0; k < 3; ++k)
      out[k] += v[0] * frame->axis[0][k] + v[1] * frame->axis[1][k] + v[2] * frame->axis[2][k];
  }
}

// Adds what the graphs gain between two life fractions. The local graph changes position before it
// goes through the frame; the world graph reaches outWorld alone, so a caller using it must store
// the world point back or the next step loses that part.
void FX_GraphDisplacement(const FxUpdateElem* u, float f1, float f2, float* position, float* outWorld) {
  const EffectElemDef* e = u->elemDef;
  int n;
  const FxVelocitySample* s = FX_VelocitySamples(e, &n);
  float from[3], to[3];
  if (s && (e->flags & FX_ELEM_GRAPH_LOCAL)) {
    FX_GraphReached(s, n, 0, u->seed, u->life, f1, false, from);
    FX_GraphReached(s, n, 0, u->seed, u->life, f2, true, to);
    for (int k = 0; k < 3; ++k) position[k] += to[k] - from[k];
  }
  FX_FramePoint(&u->frame, position, outWorld);
  if (s && (e->flags & FX_ELEM_GRAPH_WORLD)) {
    FX_GraphReached(s, n, 1, u->seed, u->life, f1, false, from);
    FX_GraphReached(s, n, 1, u->seed, u->life, f2, true, to);
    for (int k = 0; k < 3; ++k) outWorld[k] += to[k] - from[k];
  }
}

void FX_IntegrateElem(EffectSystem*, FxUpdateElem* u, int32_t from, int32_t to) {
  float position[3];
  // Works on a copy: u->position stays at the start of the step until FX_StoreWorldPosition, which
  // has to run before another step is integrated.
  std::memcpy(position, u->position, sizeof(position));
  FX_GraphDisplacement(u, FX_LifeFraction(u, from), FX_LifeFraction(u, to), position, u->world);
  const float dt = static_cast<float>(to - from) * 0.001f;
  const float g = FX_Gravity(u) * FX_GRAVITY_SCALE * dt;
  const FxEffect* effect = u->effect;
  const bool fields = (u->elemDef->flags & FX_ELEM_VECTOR_FIELDS) && effect && effect->vectorFieldCount;
  float push[3];
  // A set field replaces the velocity before the move, so it acts at once; an add field is sampled
  // at the moved point and acts from the next step.
  if (fields && FX_SampleVectorFields(u->world, push, effect->vectorFieldCount, effect->vectorFields, FX_VECTOR_FIELD_SET))
    std::memcpy(u->velocity, push, sizeof(push));
  for (int k = 0; k < 3; ++k) u->world[k] += dt * u->velocity[k];
  u->velocity[2] -= g;
  if (fields && FX_SampleVectorFields(u->world, push, effect->vectorFieldCount, effect->vectorFields, FX_VECTOR_FIELD_ADD)) {
    for (int k = 0; k < 3; ++k) u->velocity[k] += push[k];
  }
  // The move used the velocity from before gravity, so half of g * dt completes the fall: gravity
  // 1 over 50 ms takes 40 from the upward speed and lowers the element by 1 unit.
  u->world[2] -= g * dt / 2;
}

// Pulls the element back to the hit point and returns the time from which the step goes on: the
// hit time, one millisecond later when the hit came at once, or t2 when the element came to rest.
int32_t FX_ElemImpact(EffectSystem* system, FxUpdateElem* u, const TraceResult* trace, int32_t t1, int32_t t2,
                      float* start) {
  const EffectElemDef* e = u->elemDef;
  for (int k = 0; k < 3; ++k) u->world[k] = start[k] + (u->world[k] - start[k]) * trace->fraction;
  const int32_t h = t1 + static_cast<int32_t>(std::floor(static_cast<float>(t2 - t1) * trace->fraction));
  if ((e->flags & FX_ELEM_DIE_ON_IMPACT) || h == u->end) {
    FX_SpawnImpactEffect(system, u, trace, h);
    return h;
  }
  // FX_IntegrateElem applied gravity for the whole span, so the part after the hit is given back.
  // A hit halfway from 100 to 150 ms gives h = 125 and returns 25 ms of it, 20 units per second at
  // gravity 1.
  u->velocity[2] += FX_Gravity(u) * FX_GRAVITY_SCALE * 0.001f * static_cast<float>(t2 - h);
  float v[3];
  FX_GetElemVelocity(e, u->seed, u->life, static_cast<float>(h - u->begin), &u->frame, u->velocity, v);
  const float elasticity = FX_RandomFloat(u->seed, 16) * e->elasticity[1] + e->elasticity[0];
  if (FX_Dot(v, v) > 1.0f) FX_SpawnImpactEffect(system, u, trace, h);
  const float ev[3] = {elasticity * v[0], elasticity * v[1], elasticity * v[2]};
  int32_t next = h;
  // A hit within the first millisecond moves time on by one so that the caller's loop ends. Only
  // such a hit on walkable ground, with too little speed left to bounce, brings the element to
  // rest.
  if (h == t1) {
    next = h + 1;
    if (FX_Dot(ev, ev) <= 1.0f && trace->normal[2] > CM_WALKABLE_NORMAL_Z) {
      u->restByte = FX_ElemRestByte(u, h + 1);
      u->velocity[0] = u->velocity[1] = u->velocity[2] = 0;
      return t2;
    }
  }
  const float d = FX_Dot(ev, trace->normal);
  // Reflects the damped total velocity, then takes out the graphs' share, which is added
  // separately. Falling at 100 onto a floor with elasticity 0.5 and no graph: -100 + 100 - 50 +
  // 100 = 50 upwards.
  for (int k = 0; k < 3; ++k) u->velocity[k] += -2.0f * d * trace->normal[k] + ev[k] - v[k];
  FX_StoreWorldPosition(u);
  std::memcpy(start, u->world, 3 * sizeof(float));
  return next;
}

int FX_MoveElemStep(EffectSystem* system, FxUpdateElem* u, int32_t t1, int32_t t2, float* start) {
  const EffectElemDef* e = u->elemDef;
  const uint32_t contents = e->collideExtraContents ? FX_CONTENTS_ELEM_EXTRA : FX_CONTENTS_ELEM;
  Bounds box;
  std::memcpy(&box, e->collisionBox, sizeof(box));
  // Each pass either ends the loop or moves t1 forward by at least 1 ms.
  while (t1 < t2) {
    u->landed = 0;
    FX_IntegrateElem(system, u, t1, t2);
    TraceResult trace;
    FX_TraceElem(&trace, start, u->world, &box, contents);
    if (trace.startSolid || trace.allSolid || trace.fraction == 1.0f) break;
    if (trace.normal[2] > CM_WALKABLE_NORMAL_Z) u->landed = 1;
    t1 = FX_ElemImpact(system, u, &trace, t1, t2, start);
    if (e->flags & FX_ELEM_DIE_ON_IMPACT) return 0;
  }
  FX_StoreWorldPosition(u);
  std::memcpy(start, u->world, 3 * sizeof(float));
  return 1;
}

int FX_MoveElemColliding(EffectSystem* system, FxUpdateElem* u) {
  float start[3];
  FX_FramePoint(&u->frame, u->position, start);
  if (u->restByte != FX_REST_MOVING) {
    std::memcpy(u->world, start, sizeof(start));
    return 1;
  }
  int32_t t = u->updateStart;
  // Long updates are cut into fixed steps, and the last one takes what is left: 120 ms in steps of
  // 50 would go 50, 50, 20. Each step starts from the position the one before stored.
  for (; t + FX_MOVE_STEP_MS < u->updateEnd; t += FX_MOVE_STEP_MS) {
    if (!FX_MoveElemStep(system, u, t, t + FX_MOVE_STEP_MS, start)) return 0;
    if (u->restByte != FX_REST_MOVING) return 1;
  }
  return FX_MoveElemStep(system, u, t, u->updateEnd, start);
}

int FX_MoveElem(EffectSystem* system, FxUpdateElem* u) {
  const EffectElemDef* e = u->elemDef;
  FX_GetElemSpawnFrame(e, u->effect, &u->effect->current, u->seed, &u->frame, &system->updateView);
  if (e->type == FX_ELEM_TYPE_MODEL && (e->flags & FX_ELEM_PHYSICS)) {
    if (u->body) return FX_UpdatePhysicsElem(system, u);
    FX_FramePoint(&u->frame, u->position, u->world);  // its body could not be remade
    return 1;
  }
  if (e->flags & FX_ELEM_COLLIDE) return FX_MoveElemColliding(system, u);
  // These need velocity or world-space movement, which must be folded back into the stored
  // position. Without them the local graph alone moves the element and u->velocity is not read.
  const bool integrate = (e->flags & (FX_ELEM_VECTOR_FIELDS | FX_ELEM_GRAPH_WORLD | FX_ELEM_INTEGRATE)) ||
                         (e->flags2 & FX_ELEM2_INHERIT_MASK);
  if (!integrate) {
    FX_GraphDisplacement(u, FX_LifeFraction(u, u->updateStart), FX_LifeFraction(u, u->updateEnd), u->position,
                         u->world);
    return 1;
  }
  FX_IntegrateElem(system, u, u->updateStart, u->updateEnd);
  FX_StoreWorldPosition(u);
  return 1;
}

uint8_t FX_EmitAlongPath(EffectSystem* system, const FxUpdateElem* u, const FxFrame* a, const FxFrame* b,
                         uint8_t remainder) {
  const EffectElemDef* e = u->elemDef;
  float path[3];
  for (int k = 0; k < 3; ++k) path[k] = b->origin[k] - a->origin[k];
  const float d = std::sqrt(FX_Dot(path, path));
  if (d == 0.0f) return remainder;
  const float* D = e->emitSpacing;
  const float spacing = D[0] + FX_RandomFloat(u->seed, 20) * D[1] + D[2];
  const float maxSpacing = spacing + D[3];
  // Zone content with no positive spacing would emit without end.
  if (spacing <= 0.0f || maxSpacing <= 0.0f) return remainder;
  auto jitter = [] { return static_cast<float>(std::rand() & 0x7FFF) / 32768.0f; };
  // remainder is the distance covered since the last emission, in 256ths of maxSpacing. With a
  // spacing of 10, no jitter, a remainder of 128 and a path of 22, emissions fall at 5 and 15; the
  // 7 left over become 179 for the next update.
  float t = -(static_cast<float>(remainder) * maxSpacing / 256.0f) + spacing + jitter() * D[3];
  float last = t;
  Mat33 pathAxis;
  FX_AxesAlong(path, pathAxis);
  // More than the request pool holds could not be queued in one frame anyway.
  for (int emitted = 0; t <= d && emitted < FX_SPAWN_REQUEST_LIMIT; ++emitted) {
    if (t < 0) t = 0;
    const float f = t / d;
    const int32_t time =
        u->updateStart + static_cast<int32_t>(std::floor(static_cast<float>(u->updateEnd - u->updateStart) * f));
    float origin[3];
    for (int k = 0; k < 3; ++k) origin[k] = a->origin[k] + path[k] * f;
    Mat33 axis;
    if (e->flags & FX_ELEM_EMIT_KEEPS_FRAME) {
      float q[4];
      Quat_LerpNormalized(a->quat, b->quat, f, q);
      Quat_UnitToAxis(q, axis);
    } else {
      std::memcpy(axis, pathAxis, sizeof(axis));
    }
    FX_PlayChildEffect(system->localClientNum, e->effects[2], time, u->effect->owner, origin, axis);
    last = t;
    const float step = spacing + jitter() * D[3];
    if (step <= 0.0f) break;
    t += step;
  }
  const float r = std::floor((d - last) * 256.0f / maxSpacing + 0.5f);
  return static_cast<uint8_t>(!(r > 0) ? 0 : r > 255 ? 255 : r);
}

int FX_UpdateElemEmission(EffectSystem* system, FxUpdateElem* u, FxElem* elem, const float* prevPosition) {
  const EffectElemDef* e = u->elemDef;
  FxEffect* effect = u->effect;
  if (!e->effects[2]) return 1;
  FxElemFrame prevFrame;
  // prevPosition belongs to the effect's previous placement, so it goes through that frame; using
  // the current one would lose the effect's own movement.
  FX_GetElemSpawnFrame(e, effect, &effect->previous, u->seed, &prevFrame, &system->updateView);
  float prevWorld[3];
  FX_FramePoint(&prevFrame, prevPosition, prevWorld);
  if (e->flags & FX_ELEM_LIFE_EFFECT) {
    const uint32_t index = static_cast<uint32_t>(elem - system->elems);
    const uint16_t lifeHandle = system->elemMap[index][0];
    if (lifeHandle == FX_HANDLE16_NONE) return 1;
    FxEffect* life = FX_EffectFromHandle(system, lifeHandle);
    FxFrame placement;
    std::memcpy(placement.origin, u->world, sizeof(placement.origin));
    const uint32_t mode = e->flags & FX_ELEM_FRAME_MASK;
    if (!(e->flags & FX_ELEM_EMIT_KEEPS_FRAME)) {
      const float d[3] = {u->world[0] - prevWorld[0], u->world[1] - prevWorld[1], u->world[2] - prevWorld[2]};
      Mat33 axis;
      FX_AxesAlong(d, axis);
      Math_AxisToQuat(axis, placement.quat);
    } else if ((effect->flags & FX_EFFECT_BOLTED_TO_ENTITY) || mode == FX_ELEM_FRAME_EFFECT) {
      std::memcpy(placement.quat, effect->current.quat, sizeof(placement.quat));
    } else if (mode == FX_ELEM_FRAME_SPAWN) {
      std::memcpy(placement.quat, effect->spawn.quat, sizeof(placement.quat));
    } else if (mode == FX_ELEM_FRAME_VIEW) {
      Math_AxisToQuat(system->updateView.axis, placement.quat);
    } else if (mode == FX_ELEM_FRAME_OFFSET_DIR) {
      Math_AxisToQuat(u->frame.axis, placement.quat);
    } else {
      FxFrame identity;
      FX_IdentityPlacement(&identity);
      std::memcpy(placement.quat, identity.quat, sizeof(placement.quat));
    }
    life->flags |= FX_EFFECT_FROZEN;
    // current must move to previous before it is overwritten, so that the life effect keeps both
    // ends of this update's movement.
    life->previous = life->current;
    life->current = placement;
    return 1;
  }
  if (!u->emitsAlongPath) return 1;
  FxFrame a, b;
  std::memcpy(a.origin, prevWorld, sizeof(a.origin));
  std::memcpy(b.origin, u->world, sizeof(b.origin));
  FX_FrameOrientation(system, u, &effect->previous, a.quat);
  FX_FrameOrientation(system, u, &effect->current, b.quat);
  const uint8_t remainder = static_cast<uint8_t>(elem->value255 >> 8);
  // The low byte is read separately when drawing, so only the high byte takes the new remainder.
  elem->value255 = static_cast<uint16_t>((elem->value255 & 0xFF) | FX_EmitAlongPath(system, u, &a, &b, remainder) << 8);
  return u->updateEnd == u->end ? 0 : 1;
}

int FX_ShellEjectKind(const char* name) {
  static const char* const kNames[] = {"shelleject/20mm_resting",  "shelleject/ammo_case_resting",
                                       "shelleject/pistol_resting", "shelleject/rifle_resting",
                                       "shelleject/saw_link_resting", "shelleject/shotgun_resting"};
  if (!name) return -1;
  // Both prefixes are tried in turn and case is ignored, so vfx/shelleject/pistol_resting gives 2.
  // The result is an index, so the order of the names matters.
  if (strncasecmp(name, "fx/", 3) == 0) name += 3;
  if (strncasecmp(name, "vfx/", 4) == 0) name += 4;
  for (int k = 0; k < 6; ++k)
    if (strcasecmp(name, kNames[k]) == 0) return k;
  return -1;
}

// The follow entity's origin and axes; false without one or when its record is not valid.
static bool FX_FollowEntityFrame(const EffectSystem* system, const FxEffect* effect, FxElemFrame* out) {
  if (effect->followEntity == 2047) return false;
  return FX_GetClientGameRow()->entityPlacement(system->localClientNum, effect->followEntity, out->origin, out->axis);
}

// Takes the offset from entity space to the world, then into the effect's current placement. With
// the entity at x = 100, an offset of 10 and the effect at x = 50, all unrotated, the origin
// becomes 60. Without a valid entity the origin stays as it was.
void FX_LoadElemFromFollowEntity(EffectSystem* system, const FxEffect* effect, FxElem* elem) {
  FxElemFrame entity;
  if (!FX_FollowEntityFrame(system, effect, &entity)) return;
  float w[3];
  FX_FramePoint(&entity, elem->followOffset, w);
  FxFrame inverse;
  FX_InvertPlacement(&effect->current, &inverse);
  FX_TransformPoint(&inverse, w, elem->origin);
}

// The reverse of FX_LoadElemFromFollowEntity: records where the element sits relative to the
// entity at this moment.
void FX_StoreElemFollowOffset(EffectSystem* system, const FxEffect* effect, FxElem* elem) {
  FxElemFrame entity;
  if (!FX_FollowEntityFrame(system, effect, &entity)) return;
  float world[3];
  FX_TransformPoint(&effect->current, elem->origin, world);
  FX_InverseTransformPoint(&entity, world, elem->followOffset);
}

void FX_SetElemFollowOffset(EffectSystem* system, FxEffect* effect, int elemDefIndex) {
  const EffectElemDef& e = effect->def->elems[elemDefIndex];
  const uint32_t head =
      e.type == FX_ELEM_TYPE_SPOT_LIGHT ? effect->firstSpotLightElem : effect->firstElem[FX_ElemListForType(e.type)];
  // Only the head of the list for this type is handled, so the call must come while the wanted
  // element is first. An empty list does nothing.
  if (head == FX_HANDLE_NONE) return;
  FX_StoreElemFollowOffset(system, effect, &system->elems[head / FX_ELEM_HANDLE_SCALE]);
}
