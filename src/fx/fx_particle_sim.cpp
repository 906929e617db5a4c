/*
 * Launches bursts of particles, works out their bouncing paths ahead of time and draws them as
 * streaks. Attaching an element finds the effect's shared simulation record and, the first time,
 * gives each particle a start point and velocity. Later element updates advance the record's
 * cursor through its blocks, replacing each launch state with a chain of arcs found by tracing the
 * world. Drawing changes none of this state: it picks the arc for a given time and evaluates it in
 * closed form, so a particle not yet traced simply flies along its first arc.
 */
#include "fx/fx_particle_sim.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "collision/cm_trace.h"
#include "core/math/math_vector.h"
#include "fx/fx_clouds.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_motion.h"
#include "fx/fx_move.h"
#include "render/frontend/r_sparks.h"

namespace {

constexpr float FX_HALF_PI = 1.5707963f;
constexpr uint32_t FX_ELEM_NO_PATH_PREPASS = 1u << 31;

// The bursts' own draws of the C runtime's generator, one state per thread.
thread_local uint32_t t_fxRand = 1;
// Yields 15 bits, 0 to 32767. The state belongs to the thread and not to the element, so a burst's
// shape depends on the draws made before it on that thread.
int FX_Rand() {
  t_fxRand = t_fxRand * 214013u + 2531011u;
  return static_cast<int>((t_fxRand >> 16) & 0x7FFF);
}
float FX_RandSigned() { return static_cast<float>(FX_Rand()) / 32767.0f * 2.0f - 1.0f; }

void FX_RandomUnitVector(float* out) {
  for (;;) {
    for (int k = 0; k < 3; ++k) out[k] = FX_RandSigned();
    const float len2 = Vec3_Dot(out, out);
    // A vector this close to zero is drawn again, because scaling it to length 1 would divide by
    // almost nothing.
    if (len2 > 1e-12f) {
      const float inv = 1.0f / std::sqrt(len2);
      for (int k = 0; k < 3; ++k) out[k] *= inv;
      return;
    }
  }
}

void FX_BallisticPoint(const float* start, const float* v, const float* a, float t, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = start[k] + v[k] * t + a[k] * t * t * 0.5f;
}

FxParticleSim* FX_ElemParticleSim(EffectSystem* system, uint32_t elemHandle) {
  const uint16_t p = system->elemMap[elemHandle / FX_ELEM_HANDLE_SCALE][0];
  // An index at or past the limit means the element has no record, and callers must handle the
  // null.
  return p < FX_PARTICLE_SIM_LIMIT ? &system->particleSims[p] : nullptr;
}

// The last arc begun by time t (arc 0 before any).
int FX_ArcAt(const FxParticleState* p, float t) {
  // Relies on times rising, with unused arcs at FLT_MAX to stop the scan. With times 0, 400, 900
  // and FLT_MAX, t = 650 gives arc 1, and t = 400 also gives arc 1, since a bounce belongs to the
  // arc it starts.
  int k = 0;
  while (k + 1 < FX_PARTICLE_SEGMENTS && p->times[k + 1] <= t) ++k;
  return k;
}

void FX_WriteSide(FxSparkVertex* out, const float* p, const float* side, float u, float v, const float* cell) {
  for (int k = 0; k < 3; ++k) {
    out[0].position[k] = p[k] - side[k];
    out[1].position[k] = p[k] + side[k];
  }
  out[0].texCoord[0] = cell[0];
  out[1].texCoord[0] = cell[0] + cell[2] * u;
  out[0].texCoord[1] = out[1].texCoord[1] = cell[1] + cell[3] * v;
}

// Facing the viewer: across the piece and the line of sight.
void FX_PieceSide(const float* a, const float* b, const float* viewOrigin, float halfWidth, float* side) {
  float dir[3], toView[3];
  for (int k = 0; k < 3; ++k) {
    dir[k] = b[k] - a[k];
    toView[k] = viewOrigin[k] - a[k];
  }
  // The nudge leaves a usable direction when the viewer stands exactly at a.
  toView[0] += 0.01f;
  Vec3_Cross(dir, toView, side);
  const float len2 = Vec3_Dot(side, side);
  // A piece of no length, or one seen exactly end on, has no sideways direction; its width becomes
  // zero instead of dividing by zero.
  const float s = len2 > 0.0f ? halfWidth / std::sqrt(len2) : 0.0f;
  for (int k = 0; k < 3; ++k) side[k] *= s;
}

}  // namespace

const FxParticleSimParams* FX_ParticleSimParams(const EffectElemDef* elemDef) {
  return elemDef->extra ? reinterpret_cast<const FxParticleSimParams*>(elemDef->extra) : nullptr;
}

// Blends the axis with a random direction turned into the axis's half space. Spread 0 returns the
// axis itself, and 1 returns a direction anywhere in that half, not the full sphere. With a unit
// axis, a spread of 0.5 strays at most 45 degrees, reached when the random direction is
// perpendicular to it.
void FX_RandomConeDirection(const float* axis, float spread, float* out) {
  float r[3];
  FX_RandomUnitVector(r);
  if (Vec3_Dot(r, axis) < 0.0f) {
    for (float& c : r) c = -c;
  }
  for (int k = 0; k < 3; ++k) out[k] = axis[k] * (1.0f - spread) + r[k] * spread;
  const float len2 = Vec3_Dot(out, out);
  if (len2 > 0.0f) {
    const float inv = 1.0f / std::sqrt(len2);
    for (int k = 0; k < 3; ++k) out[k] *= inv;
  }
}

bool FX_AttachParticleSim(EffectSystem* system, FxEffect* effect, FxElem* elem, uint32_t elemHandle,
                          const EffectElemDef* elemDef, uint32_t seed) {
  const uint32_t index = elemHandle / FX_ELEM_HANDLE_SCALE;
  const int defIndex = elem->defIndex & 63;
  uint32_t p = effect->firstParticleSim;
  for (int n = 0; p < FX_PARTICLE_SIM_LIMIT && n < FX_PARTICLE_SIM_LIMIT; ++n) {
    // Elements of the same definition within an effect share one record, so they also share its
    // particles and its cursor.
    if (system->particleSims[p].defIndex == defIndex) break;
    p = system->particleSims[p].next;
  }
  if (p >= FX_PARTICLE_SIM_LIMIT) {
    system->elemMap[index][0] = FX_HANDLE16_NONE;
    return false;
  }
  system->elemMap[index][0] = static_cast<uint16_t>(p);
  FxParticleSim& sim = system->particleSims[p];
  // Only the first element to attach sets the launch point; later ones reuse the burst as it
  // stands.
  if (sim.initialised) return true;
  const FxParticleSimParams* params = FX_ParticleSimParams(elemDef);
  FxElemFrame frame;
  FX_GetElemSpawnFrame(elemDef, effect, &effect->current, seed, &frame, &system->updateView);
  float origin[3];
  FX_FramePoint(&frame, elem->origin, origin);
  const float* axis = frame.axis[0];
  for (int b = 0; b < sim.blockCount; ++b) {
    FxParticleBlock& block = system->particleBlocks[sim.blocks[b]];
    for (FxParticleState& s : block.particles) {
      float dir[3];
      // A spread of 1 means the whole sphere, which the cone function cannot give, hence the
      // separate case.
      if (!params || params->coneSpread == 1.0f) {
        FX_RandomUnitVector(dir);
      } else {
        FX_RandomConeDirection(axis, params->coneSpread, dir);
      }
      const float lo = params ? params->minSpeed : 0.0f, hi = params ? params->maxSpeed : 0.0f;
      const float speed = lo + static_cast<float>(FX_Rand()) / 32767.0f * (hi - lo);
      std::memset(&s, 0, sizeof(s));
      // FLT_MAX marks each arc as not traced. It must follow the memset, since zero times would
      // make the last, empty arc look begun.
      for (float& t : s.times) t = FLT_MAX;
      std::memcpy(s.positions[0], origin, sizeof(origin));
      for (int k = 0; k < 3; ++k) s.velocities[0][k] = dir[k] * speed;
    }
  }
  const bool noPrepass = (elemDef->flags & FX_ELEM_NO_PATH_PREPASS) != 0;
  // Starting the cursor past the last block makes FX_StepParticlePaths return at once, so these
  // particles stay on their first arc and never bounce.
  sim.cursorBlock = noPrepass ? sim.blockCount : 0;
  sim.cursorParticle = 0;
  sim.initialised = 1;
  return true;
}

// Traces one batch per call to spread the cost: 1024 particles take 64 calls. The batch is read as
// consecutive particles of one block and the cursor is kept in a byte, so the block size must be a
// multiple of the step and, with a step of 16, at most 240.
void FX_StepParticlePaths(EffectSystem* system, const FxUpdateElem* u, FxElem*, uint32_t elemHandle) {
  FxParticleSim* sim = FX_ElemParticleSim(system, elemHandle);
  const FxParticleSimParams* params = FX_ParticleSimParams(u->elemDef);
  if (!sim || !params || sim->cursorBlock >= sim->blockCount) return;
  const float gravity[3] = {0, 0, params->gravity};
  FxParticleBlock& block = system->particleBlocks[sim->blocks[sim->cursorBlock]];
  FX_PredictParticlePaths(FX_PARTICLE_PREPASS_STEP, FX_PARTICLE_SEGMENTS, FX_PARTICLE_PATH_TIME, params->bounce,
                          params->roughness, gravity, &block.particles[sim->cursorParticle]);
  sim->cursorParticle = static_cast<uint8_t>(sim->cursorParticle + FX_PARTICLE_PREPASS_STEP);
  if (sim->cursorParticle >= FX_PARTICLES_PER_BLOCK) {
    sim->cursorParticle = 0;
    sim->cursorBlock++;
  }
}

// Expects the launch state in arc 0 and rewrites the arcs from there. All bounces of a particle
// draw on the one maxTime budget, and the last arc is never traced, so it runs on without an end.
void FX_PredictParticlePaths(int count, int maxSegments, float maxTime, float bounce, float roughness,
                             const float* gravity, FxParticleState* particles) {
  if (maxSegments > FX_PARTICLE_SEGMENTS) maxSegments = FX_PARTICLE_SEGMENTS;
  for (int i = 0; i < count; ++i) {
    FxParticleState& p = particles[i];
    float time = 0.0f, pos[3], vel[3];
    std::memcpy(pos, p.positions[0], sizeof(pos));
    std::memcpy(vel, p.velocities[0], sizeof(vel));
    for (int k = 0; k < maxSegments; ++k) {
      p.times[k] = time;
      std::memcpy(p.positions[k], pos, sizeof(pos));
      std::memcpy(p.velocities[k], vel, sizeof(vel));
      if (k == maxSegments - 1) break;
      float hit[3], normal[3], th, corrected[3];
      if (!FX_TraceBallistic(pos, vel, gravity, maxTime - time, hit, normal, &th, corrected)) {
        for (int j = k + 1; j < FX_PARTICLE_SEGMENTS; ++j) p.times[j] = FLT_MAX;
        break;
      }
      // The corrected velocity makes this arc end exactly at the hit point, where the next arc
      // starts, so the path has no jump at the bounce.
      std::memcpy(p.velocities[k], corrected, sizeof(corrected));
      time += th;
      std::memcpy(pos, hit, sizeof(pos));
      float v[3], n[3];
      // Velocity at the moment of impact, after gravity has acted for th.
      for (int c = 0; c < 3; ++c) v[c] = corrected[c] + gravity[c] * th;
      FX_RandomConeDirection(normal, roughness, n);
      const float d = Vec3_Dot(v, n);
      // Mirrors the velocity about the roughened normal and scales all of it by bounce. Falling at
      // (0, 0, -4) onto n = (0, 0, 1) with bounce 0.5 gives d = -4 and a new velocity of (0, 0,
      // 2).
      for (int c = 0; c < 3; ++c) vel[c] = bounce * (v[c] - 2.0f * d * n[c]);
    }
  }
}

// Follows the curve with straight traces between points on it, each interval ending three times
// later than the last. For maxTime 5000 the ends are 20, 60, 180, 540, 1620, 4860 and 5000.
bool FX_TraceBallistic(const float* start, const float* velocity, const float* acceleration, float maxTime,
                       float* outHit, float* outNormal, float* outTime, float* outVelocity) {
  static const Bounds kPoint = {};
  // The first 10 units of time are not traced, which keeps a particle that has just bounced from
  // hitting the surface it is leaving.
  float t0 = 10.0f, t1 = std::fmin(maxTime, 20.0f);
  float a[3], b[3];
  FX_BallisticPoint(start, velocity, acceleration, t0, a);
  TraceResult trace;
  // Each round at least doubles the end time, so the walk ends within a few dozen traces.
  for (int round = 0; round < 64; ++round) {
    FX_BallisticPoint(start, velocity, acceleration, t1, b);
    BG_TraceForModule(GAME_MODULE_CGAME, &trace, a, b, &kPoint, CM_ENTITY_NONE, FX_PARTICLE_CONTENTS, 0);
    if (trace.fraction < 1.0f) break;
    if (t1 >= maxTime) return false;
    t0 = t1;
    std::memcpy(a, b, sizeof(a));
    t1 = std::fmin(maxTime, 3.0f * t1);
  }
  if (!(trace.fraction < 1.0f)) return false;
  for (int k = 0; k < 3; ++k) outHit[k] = a[k] + (b[k] - a[k]) * trace.fraction;
  const float az = acceleration[2], vz = velocity[2];
  const float zt0 = start[2] + vz * t0 + az * t0 * t0 * 0.5f;
  // The hit lies on the straight trace, not on the curve, so its time is taken from height alone:
  // the moment after t0 when the curve reaches the hit's z. Only the z part of the acceleration
  // enters here.
  const float th = t0 + FX_SmallestNonNegativeRoot(az * 0.5f, az * t0 + vz, zt0 - outHit[2]);
  *outTime = th;
  std::memcpy(outNormal, trace.normal, 3 * sizeof(float));
  if (th > 0.0f) {
    float at[3];
    FX_BallisticPoint(start, velocity, acceleration, th, at);
    // Spreads the gap between curve and hit over the flight time. A hit 3 units off along an axis
    // at th = 30 adds 0.1 to that axis's velocity.
    for (int k = 0; k < 3; ++k) outVelocity[k] = velocity[k] + (outHit[k] - at[k]) / th;
  } else {
    std::memcpy(outVelocity, velocity, 3 * sizeof(float));
  }
  return true;
}

// Solves a*t*t + b*t + c = 0, treating a tiny a as a linear equation. It returns 0 when no root
// qualifies, which a caller cannot tell from a true root at 0.
float FX_SmallestNonNegativeRoot(float a, float b, float c) {
  if (std::fabs(a) < 1e-11f) {
    if (std::fabs(b) >= 1e-11f) {
      const float t = -c / b;
      if (t >= 0.0f) return t;
    }
    return 0.0f;
  }
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return 0.0f;
  // Giving the square root the sign of a makes t1 the smaller root whichever way the parabola
  // opens. For a = 1, b = -5, c = 6, s is 1, t1 is 2 and t2 would be 3.
  const float s = (a < 0.0f ? -1.0f : 1.0f) * std::sqrt(disc);
  const float t1 = -(s + b) / (2.0f * a);
  if (t1 >= 0.0f) return t1;
  const float t2 = (s - b) / (2.0f * a);
  return t2 >= 0.0f ? t2 : 0.0f;
}

void FX_TimeWarp(float duration, float boost, float* outAge, float* outSpeed, float age) {
  if (duration <= 0.0f) {
    *outAge = age;
    *outSpeed = 1.0f;
    return;
  }
  const float m = std::fmin(age, duration);
  *outAge = (std::cos(FX_HALF_PI * m / duration) - 1.0f) * duration * boost / FX_HALF_PI + (boost + 1.0f) * m +
            std::fmax(0.0f, age - duration);
  *outSpeed = age < duration ? 1.0f + boost * (1.0f - std::sin(FX_HALF_PI * age / duration)) : 1.0f;
}

void FX_ParticleArcPoint(const FxParticleState* p, int k, const float* gravity, float t, float* out) {
  // An untraced arc 0 still holds FLT_MAX; it counts as starting at 0, or the subtraction would
  // throw the point far away.
  const float start = p->times[k] == FLT_MAX ? 0.0f : p->times[k];
  FX_BallisticPoint(p->positions[k], p->velocities[k], gravity, t - start, out);
}

void FX_DrawParticleStreak(FxSparkVertex* out, const float* a, const float* b, const float* viewOrigin, float halfWidth,
                           const float* cell) {
  float side[3];
  FX_PieceSide(a, b, viewOrigin, halfWidth, side);
  FX_WriteSide(out, a, side, 1.0f, 0.0f, cell);
  FX_WriteSide(out + 2, b, side, 1.0f, 1.0f, cell);
  // The two pieces it does not need: its end, twice, with no area.
  out[4] = out[6] = out[2];
  out[5] = out[7] = out[3];
}

void FX_DrawParticleRibbon(FxSparkVertex* out, const float (*points)[3], const float* viewOrigin, float halfWidth,
                           const float* cell) {
  for (int i = 0; i < 4; ++i) {
    float side[3];
    // The last point has no piece after it, so it borrows the direction of the piece before.
    const int a = i < 3 ? i : 2;
    FX_PieceSide(points[a], points[a + 1], viewOrigin, halfWidth, side);
    FX_WriteSide(out + 2 * i, points[i], side, 1.0f, static_cast<float>(i) / 3.0f, cell);
  }
}

void FX_DrawParticleSim(FxDrawState* state) {
  // 1.
  FX_SetupElemTime(state, state->elem->spawnTime);
  FX_SetupElemPosition(state, state->elem->origin);
  FX_SampleElemVisuals(state);
  FX_SampleScale(&state->sampler, &state->visual);
  const FxParticleSimParams* params = FX_ParticleSimParams(state->elemDef);
  if (!FX_CloudElemVisible(state) || !params || params->count == 0) return;
  FxParticleSim* sim = FX_ElemParticleSim(state->system, state->elemHandle);
  if (!sim || !sim->initialised || sim->blockCount == 0) return;
  GfxParticleCloudData record;
  FX_FillCloudRecord(state, FX_CLOUD_KIND_SIM, &record);
  // Room is reserved for every particle in the blocks before it is known how many will be drawn.
  const uint32_t verts = sim->blockCount * FX_PARTICLES_PER_BLOCK * FX_SPARK_VERTS_PER_PARTICLE;
  uint32_t first = 0;
  if (!R_AllocSparkVerts(verts, &first)) return;
  auto* out = static_cast<FxSparkVertex*>(R_SparkVertPtr(first));
  if (!out) return;
  const EffectVisual* visual = FX_PickVisual(state->elemDef, state->seed);
  const uint32_t columns = 1u << (state->elemDef->atlasColsLog2 & 15), rows = 1u << (state->elemDef->atlasRowsLog2 & 15);
  // 2.
  float age, speed;
  FX_TimeWarp(params->warpDuration, params->warpBoost, &age, &speed, state->age);
  const float length = params->length * speed;
  const float gravity[3] = {0, 0, params->gravity};
  const float halfWidth = state->visual.size[0] * 0.5f;
  // 3-4.
  uint32_t drawn = 0;
  const uint32_t limit = params->count < FX_PARTICLE_SIM_PARTICLE_LIMIT ? params->count : FX_PARTICLE_SIM_PARTICLE_LIMIT;
  for (uint32_t i = 0; i < limit && i < sim->blockCount * FX_PARTICLES_PER_BLOCK; ++i) {
    const FxParticleState* p = &state->system->particleBlocks[sim->blocks[i / FX_PARTICLES_PER_BLOCK]]
                                    .particles[i % FX_PARTICLES_PER_BLOCK];
    float head = age - static_cast<float>(i) * params->stagger;
    // Staggered particles have not launched yet. With age 35 and stagger 10 the heads are 35, 25,
    // 15 and 5, and the fifth particle is skipped.
    if (head < 0.0f) continue;
    if (params->loopPeriod > 0.0f && head > params->loopPeriod)
      head -= params->loopPeriod * std::ceil(head / params->loopPeriod - 1.0f);  // into (0, period]
    // Stopping at 0 lets the streak grow out of the launch point instead of reaching back before
    // it.
    const float tail = std::fmax(0.0f, head - length);
    const uint32_t j = i % FX_PARTICLES_PER_BLOCK;
    // Atlas cells go by the index within the block, row by row. With 4 columns and 2 rows, j = 6
    // gives column 2, row 1, so the cell starts at (0.5, 0.5).
    const float cell[4] = {static_cast<float>(j % columns) / columns, static_cast<float>((j / columns) % rows) / rows,
                           1.0f / columns, 1.0f / rows};
    const int kh = FX_ArcAt(p, head), kt = FX_ArcAt(p, tail);
    // Indexing by drawn, not i, packs the vertices without gaps, as the surface covers one
    // continuous run from first.
    FxSparkVertex* v = out + drawn * FX_SPARK_VERTS_PER_PARTICLE;
    // Within one arc a single straight piece is used; across a bounce, four samples, each on its
    // own arc, let the streak bend.
    if (kh == kt) {
      float a[3], b[3];
      FX_ParticleArcPoint(p, kt, gravity, tail, a);
      FX_ParticleArcPoint(p, kh, gravity, head, b);
      FX_DrawParticleStreak(v, a, b, state->view->origin, halfWidth, cell);
    } else {
      float points[4][3];
      for (int q = 0; q < 4; ++q) {
        const float t = tail + (head - tail) * static_cast<float>(q) / 3.0f;
        FX_ParticleArcPoint(p, FX_ArcAt(p, t), gravity, t, points[q]);
      }
      FX_DrawParticleRibbon(v, points, state->view->origin, halfWidth, cell);
    }
    ++drawn;
  }
  // The surface's 80 bytes of drawing parameters are the cloud record's.
  static_assert(sizeof(record) == sizeof(GfxSparkSurf::params));
  if (drawn && visual) {
    R_AddSparkSurf(visual->material, state->elemHandle, drawn * FX_SPARK_INDICES_PER_PARTICLE, first,
                   reinterpret_cast<const float*>(&record), 0);
  }
}
