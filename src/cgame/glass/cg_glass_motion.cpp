// Glass piece motion: launching and releasing pieces, hinges, physics bodies in client world 1,
// and the per-frame "glass" job that moves, lands and removes them.

#include <cmath>
#include <cstring>

#include "cgame/entities/cg_trace.h"
#include "cgame/glass/cg_glass_local.h"
#include "cgame/glass/cg_glass_states.h"
#include "collision/cm_trace.h"
#include "core/math/math_quat.h"
#include "fx/fx_system.h"
#include "physics/phys_body.h"
#include "physics/phys_joint.h"

namespace {

constexpr int kGlassWorld = 1;
constexpr uint32_t kLandingContents = 0x0280E091;
constexpr int32_t kFallLifeMs = 5000;
// A trace hit within this long after the fall began never plays the landing effect;
// Glass_UpdateShape then either ignores the hit or removes the piece silently.
constexpr int32_t kEarlyHitMs = 200;

// A zeroed handle means no hinge, which is what DestroyHinge leaves behind, so destroying twice is
// harmless.
bool HasHinge(const GlassMotion& m) { return m.hinge.index || m.hinge.generation || m.hinge.world; }

void DestroyHinge(GlassMotion* m) {
  if (HasHinge(*m)) Phys_JointDestroy(kGlassWorld, m->hinge);
  m->hinge = {};
}

void DestroyBody(GlassMotion* m) {
  // The joint goes first because it is attached to the body destroyed next.
  DestroyHinge(m);
  if (!Phys_IsNullBody(m->body)) Phys_ObjDestroy(kGlassWorld, m->body);
  m->body = {};
}

// 8 sqrt(2) / sqrt(a), a clamped to 128 .. 2048: 1 for small pieces, 0.25 for large ones.
float LaunchScale(float area) {
  // The lower clamp also keeps a zero area out of the division. An area of 512 gives 0.5.
  const float a = std::fmin(std::fmax(area, 128.0f), 2048.0f);
  return 8.0f * std::sqrt(2.0f) / std::sqrt(a);
}

void RandomSpin(float scale, float* angular) {
  for (int i = 0; i < 3; i++) angular[i] = (2.0f * Glass_Random() - 1.0f) * 1.5f * scale;
}

// Overwrites the hinge handle without destroying a joint, so call it only for a piece that has
// none. On failure it returns false and m.time has become 0; a caller that needs the old time must
// save it.
bool CreateBody(GlassSystem* s, uint32_t slot, const float* linear) {
  GlassMotion& m = s->motions[slot];
  const GlassPose& pose = s->poses[slot];
  const GlassDef& def = s->defs[s->shapes[slot].defIndex];
  m.body = Phys_ObjCreate(kGlassWorld, pose.origin, pose.quat, linear, def.physPreset, 0);
  m.hinge = {};
  return Glass_CreateBodyShape(s, slot);
}

}  // namespace

bool Glass_CreateBodyShape(GlassSystem* s, uint32_t slot) {
  GlassMotion& m = s->motions[slot];
  if (Phys_IsNullBody(m.body)) {
    // Without a body the piece falls on its own from time 0: the 5000 ms rule takes it.
    m.time = 0;
    return false;
  }
  const GlassShape& shape = s->shapes[slot];
  const uint32_t* outline = s->vertexWords + shape.vertexOffset;
  GlassPieceRecord record{};
  const uint32_t count = shape.outlineCount < PHYS_GLASS_MAX_CORNERS ? shape.outlineCount : PHYS_GLASS_MAX_CORNERS;
  // The mask is built from the same shortened count as the corners, so it never refers to a corner
  // the record lacks.
  record.cornerMask = Glass_HullMask(outline, count);
  for (uint32_t i = 0; i < count; i++) {
    record.corners[i][0] = Glass_RawX(outline[i]);
    record.corners[i][1] = Glass_RawY(outline[i]);
  }
  record.halfThickness = s->slotThickness[slot];
  Phys_ObjAddGlassPiece(kGlassWorld, m.body, &record, false);
  return true;
}

// Adds up three velocities: that of the source's body if it is live and has one, a random speed
// along the blow, and a push away from the impact point. A piece with frame edges then becomes a
// held body, any other is released at once.
void Glass_LaunchPiece(GlassFractureWork* w, uint32_t piece, uint32_t source) {
  GlassSystem* s = w->system;
  const float scale = LaunchScale(s->shapes[piece].area);
  float linear[3] = {0, 0, 0}, angular[3];
  const GlassMotion& from = s->motions[source];
  if (Glass_IsLive(s, source) && !Phys_IsNullBody(from.body)) Phys_ObjGetLinearVelocity(kGlassWorld, from.body, linear);
  const float sx = Glass_DvarFloat(GLASS_DVAR_LAUNCH_SPEED, 0), sy = Glass_DvarFloat(GLASS_DVAR_LAUNCH_SPEED, 1);
  const float v = (sx + (sy - sx) * Glass_Random()) * scale;
  const float* d = w->direction;
  for (int i = 0; i < 3; i++) linear[i] += v * d[i];
  if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) {
    RandomSpin(scale, angular);
  } else {
    const float* origin = s->poses[piece].origin;
    // The outward push grows with distance and reaches half of v at the radius. With v 100 and
    // radius 50, k0 is 1, so a piece 25 units from the impact gains 25. A radius of zero gives no
    // push.
    const float k0 = w->radius > 0.0f ? v * 0.5f / w->radius : 0.0f;
    float o[3];
    for (int i = 0; i < 3; i++) o[i] = (origin[i] - w->impactPoint[i]) * k0;
    for (int i = 0; i < 3; i++) linear[i] += o[i];
    const float len = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    // Only the direction matters for the spin below. A piece centred on the impact point keeps a
    // zero vector and so gets no spin.
    if (len > 0.0f) o[0] /= len, o[1] /= len, o[2] /= len;
    const float px = Glass_DvarFloat(GLASS_DVAR_LAUNCH_SPIN, 0), py = Glass_DvarFloat(GLASS_DVAR_LAUNCH_SPIN, 1);
    const float k = (px + (py - px) * Glass_Random()) * scale * w->side;
    const float* n = w->axis[2];
    // Cross product of axis[2] and the outward direction: the piece turns about a line
    // perpendicular to both.
    angular[0] = k * (n[1] * o[2] - n[2] * o[1]);
    angular[1] = k * (n[2] * o[0] - n[0] * o[2]);
    angular[2] = k * (n[0] * o[1] - n[1] * o[0]);
  }
  GlassMotion& m = s->motions[piece];
  if (s->shapes[piece].frameMask) {
    // Held for a time: a body swinging on a hinge until the hold runs out.
    const int32_t releaseTime = m.time;
    // A failed CreateBody zeroes m.time, which is why the hold's end was saved and is put back on
    // both paths.
    if (CreateBody(s, piece, linear)) {
      m.time = releaseTime;
      Phys_ObjSetAngularVelocity(kGlassWorld, m.body, angular);
      // Needs the body to exist, and clears the frame mask whether or not a hinge results.
      Glass_AddHinge(s, piece);
      return;
    }
    m.time = releaseTime;
  }
  Glass_ReleasePiece(s, piece, linear, angular);
}

void Glass_ReleasePiece(GlassSystem* s, uint32_t slot, const float* linear, const float* angular) {
  // Drawn before the flags are tested, so the random cursor moves on by one here whichever branch
  // follows.
  const float r = Glass_Random();
  GlassShape& shape = s->shapes[slot];
  GlassMotion& m = s->motions[slot];
  shape.frameMask = 0;
  // The no-physics flag wins over the physics flag; only a piece with neither is decided by the
  // draw.
  if (!(shape.flags & GLASS_SHAPE_NO_PHYSICS) &&
      ((shape.flags & GLASS_SHAPE_PHYSICS) || r <= Glass_DvarFloat(GLASS_DVAR_PHYSICS_CHANCE))) {
    // Must precede CreateBody, whose failure writes time 0. On a live body this value tells
    // Glass_UpdateShape that the piece is no longer held and may come to rest.
    m.time = GLASS_NO_TIME;
    if (Phys_IsNullBody(m.body)) {
      CreateBody(s, slot, linear);
    } else {
      Phys_ObjSetLinearVelocity(kGlassWorld, m.body, linear);
    }
    DestroyHinge(&m);
    if (!Phys_IsNullBody(m.body)) {
      shape.flags |= GLASS_SHAPE_PHYSICS;
      Phys_ObjSetAngularVelocity(kGlassWorld, m.body, angular);
      return;
    }
    // No body: the piece falls on its own from time 0 and the 5000 ms rule takes it.
    std::memcpy(m.linearVelocity, linear, sizeof(m.linearVelocity));
    std::memcpy(m.angularVelocity, angular, sizeof(m.angularVelocity));
    return;
  }
  m.time = s->time;
  // Glass_UpdateShape tests for a body first, so one left here would keep the piece from falling
  // on its own.
  DestroyBody(&m);
  std::memcpy(m.linearVelocity, linear, sizeof(m.linearVelocity));
  std::memcpy(m.angularVelocity, angular, sizeof(m.angularVelocity));
  shape.flags |= GLASS_SHAPE_FALLING;
}

// Hinges a held piece on the line through the two lowest world points of its frame edges. When no
// suitable line exists the body simply moves unhinged.
void Glass_AddHinge(GlassSystem* s, uint32_t slot) {
  GlassShape& shape = s->shapes[slot];
  GlassMotion& m = s->motions[slot];
  const GlassPose& pose = s->poses[slot];
  float axis[3][3];
  Glass_PoseAxis(&pose, axis);
  const uint32_t* outline = s->vertexWords + shape.vertexOffset;
  const uint32_t count = shape.outlineCount;
  float low[2][3];
  float lowZ[2] = {1e30f, 1e30f};
  auto consider = [&](uint32_t v) {
    float p[3];
    Glass_RawToWorld(&pose, axis, Glass_RawX(outline[v]), Glass_RawY(outline[v]), p);
    if (p[2] < lowZ[0]) {
      std::memcpy(low[1], low[0], sizeof(low[0]));
      lowZ[1] = lowZ[0];
      std::memcpy(low[0], p, sizeof(p));
      lowZ[0] = p[2];
    } else if (p[2] < lowZ[1]) {
      std::memcpy(low[1], p, sizeof(p));
      lowZ[1] = p[2];
    }
  };
  for (uint32_t i = 0; i < count && i < 32; i++) {
    if (!(shape.frameMask & Glass_Bit(i))) continue;
    consider(i);
    const uint32_t next = (i + 1) % count;
    // Edge i runs from vertex i to the next, so the far end is added only if its own edge won't
    // add it. Edges 0 and 1 of four give vertices 0, 1 and 2. The test against 32 matters because
    // Glass_Bit wraps, and 32 would read bit 0.
    if (!(next < 32 && (shape.frameMask & Glass_Bit(next)))) consider(next);
  }
  shape.frameMask = 0;
  // The second height is still at its starting value when fewer than two points were found.
  if (lowZ[1] >= 1e30f || Phys_IsNullBody(m.body)) return;
  float hinge[3] = {low[1][0] - low[0][0], low[1][1] - low[0][1], low[1][2] - low[0][2]};
  const float length = std::sqrt(hinge[0] * hinge[0] + hinge[1] * hinge[1] + hinge[2] * hinge[2]);
  if (length <= 0.0f) return;
  for (float& v : hinge) v /= length;
  const float along = (pose.origin[0] - low[0][0]) * hinge[0] + (pose.origin[1] - low[0][1]) * hinge[1] +
                      (pose.origin[2] - low[0][2]) * hinge[2];
  // The piece's origin must project between the two points, and the line must lie less than 30
  // degrees from horizontal (sine 0.5).
  if (along < 0.0f || along > length || std::fabs(hinge[2]) >= 0.5f) return;
  m.hinge = Phys_JointCreateRevolute(kGlassWorld, m.body, wqBodyHandle{}, low[0], hinge, 0.0f,
                                     Glass_DvarFloat(GLASS_DVAR_HINGE_PARAM), -0.78539816f, 0.78539816f);
}

void Glass_DropHeldPiece(GlassSystem* s, uint32_t slot) {
  GlassShape& shape = s->shapes[slot];
  GlassMotion& m = s->motions[slot];
  // Setting the flag takes the chance draw out of Glass_ReleasePiece, so a dropped piece gets a
  // body unless physics is barred.
  if (!(shape.flags & GLASS_SHAPE_NO_PHYSICS)) shape.flags |= GLASS_SHAPE_PHYSICS;
  float linear[3] = {0, 0, 0}, angular[3];
  if (!Phys_IsNullBody(m.body)) {
    Phys_ObjGetLinearVelocity(kGlassWorld, m.body, linear);
    Phys_ObjGetAngularVelocity(kGlassWorld, m.body, angular);
  } else {
    RandomSpin(1.0f, angular);
  }
  Glass_ReleasePiece(s, slot, linear, angular);
}

void Glass_RunFrameJob(uint32_t localClient) {
  GlassSystem* s = Glass_GetSystem();
  if (!s || !s->loaded || s->paneCount == 0) return;
  const EffectSystem* fx = FX_GetSystem(static_cast<int>(localClient));
  s->previousTime = s->time;
  // Without an effect system the clock stands still and both times are equal, making this frame's
  // step zero.
  s->time = fx ? fx->time : s->time;
  Glass_ForEachShape(s, nullptr, [](GlassSystem* system, void*, uint32_t slot) { Glass_UpdateShape(system, slot); });
}

// Moves one shape by a frame. A body dictates the pose; without one, the pose is advanced from the
// launch velocity and gravity, with occasional traces against the static world.
void Glass_UpdateShape(GlassSystem* s, uint32_t slot) {
  GlassMotion& m = s->motions[slot];
  GlassPose& pose = s->poses[slot];
  GlassShape& shape = s->shapes[slot];
  if (!Phys_IsNullBody(m.body)) {
    shape.flags |= GLASS_SHAPE_PHYSICS;
    Phys_ObjGetPositionQuat(kGlassWorld, m.body, pose.origin, pose.quat);
    if (Phys_ObjIsAsleep(kGlassWorld, m.body)) {
      DestroyBody(&m);
      // A released body that fell asleep has come to rest: it loses its body and is linked where
      // it lies.
      if (m.time == GLASS_NO_TIME) {
        Glass_LinkShape(s, slot);
        return;
      }
      // Still held when it fell asleep. Its body is already gone, so the drop starts from zero
      // speed with a random spin.
      Glass_DropHeldPiece(s, slot);
    } else if (HasHinge(m) && s->time >= m.time) {
      DestroyHinge(&m);
      Glass_DropHeldPiece(s, slot);
    }
    Glass_RelinkShape(s, slot);
    return;
  }
  // Also skips a piece released at the current time; it starts moving next frame.
  if (m.time >= s->time) return;
  const int32_t t0 = m.time, p = s->previousTime, c = s->time;
  // A start time of 0, left by a failed body creation, meets this as soon as the clock passes
  // 5000.
  if (c - t0 > kFallLifeMs) {
    Glass_FreeShape(s, slot);
    return;
  }
  const float g = Glass_DvarFloat(GLASS_DVAR_GRAVITY);
  // Steps from the pose at p, using the velocity at the middle of the interval, which is exact for
  // constant gravity up to millisecond rounding. The stored velocity stays the launch one. With t0
  // 1000, p 1100, tau 1200, gravity 800 and no launch speed, mid is 0.15 and z drops 12.
  auto positionAt = [&](int32_t tau, float* out) {
    const float dt = static_cast<float>(tau - p) / 1000.0f;
    const float mid = static_cast<float>((p + tau) / 2 - t0) / 1000.0f;
    out[0] = pose.origin[0] + m.linearVelocity[0] * dt;
    out[1] = pose.origin[1] + m.linearVelocity[1] * dt;
    out[2] = pose.origin[2] + (m.linearVelocity[2] - mid * g) * dt;
  };
  const int32_t period = Glass_DvarInt(GLASS_DVAR_COLLISION_PERIOD) > 0 ? Glass_DvarInt(GLASS_DVAR_COLLISION_PERIOD) : 1;
  // Staggers the traces by slot: with a period of 100, slot 1 checks at phase 17 and slot 2 at 34.
  const int32_t phase = static_cast<int32_t>((17 * slot) % static_cast<uint32_t>(period));
  auto lastCheck = [&](int32_t t) {
    // Division rounded down for negative values too. With period 100 and phase 17, time 250 gives
    // 217 and time 5 gives -83.
    const int64_t k = (int64_t{t} - phase) >= 0 ? (int64_t{t} - phase) / period : -(((phase - int64_t{t}) + period - 1) / period);
    return static_cast<int32_t>(k * period + phase);
  };
  // A trace is due only when a check time fell since the last frame. Each runs from half a period
  // after the previous check to half a period after this one, so successive segments join end to
  // end and look slightly ahead.
  const int32_t a = lastCheck(p > t0 ? p : t0), b = lastCheck(c);
  if (b > a) {
    float from[3], to[3];
    positionAt(a > t0 ? a + period / 2 : t0, from);
    positionAt(b + period / 2, to);
    TraceResult trace;
    CG_TraceStaticWorld(&trace, from, to, nullptr, kLandingContents, nullptr);
    if (trace.fraction < 1.0f) {
      const bool early = c - t0 <= kEarlyHitMs;
      if (trace.allSolid && early) {
        // Still inside what it broke out of: it keeps falling.
      } else if (trace.allSolid || early) {
        Glass_FreeShape(s, slot);
        return;
      } else {
        s->landingAccumulator += Glass_DvarFloat(GLASS_DVAR_LANDING_EFFECT_RATE);
        // The accumulator is shared by the whole system: a rate of 0.25 plays the effect on every
        // fourth landing. Keeping the fraction preserves that average.
        if (s->landingAccumulator >= 1.0f) {
          s->landingAccumulator -= std::floor(s->landingAccumulator);
          float at[3];
          for (int i = 0; i < 3; i++) at[i] = from[i] + (to[i] - from[i]) * trace.fraction;
          const bool flat = trace.normal[0] == 0.0f && trace.normal[1] == 0.0f && trace.normal[2] == 0.0f;
          const float up[3] = {0, 0, 1};
          Glass_PlayEffect(s->defs[shape.defIndex].landingEffect, at, flat ? up : trace.normal);
        }
        Glass_FreeShape(s, slot);
        return;
      }
    }
  }
  float next[3];
  // Comes after the trace because positionAt measures from the pose at p.
  positionAt(c, next);
  std::memcpy(pose.origin, next, sizeof(next));
  const float w2 = m.angularVelocity[0] * m.angularVelocity[0] + m.angularVelocity[1] * m.angularVelocity[1] +
                   m.angularVelocity[2] * m.angularVelocity[2];
  // Guards the division by w for a piece without spin.
  if (w2 > 0.0f) {
    const float w = std::sqrt(w2);
    const float spinAxis[3] = {m.angularVelocity[0] / w, m.angularVelocity[1] / w, m.angularVelocity[2] / w};
    quat_t turn, out;
    Quat_FromAxisAngle(w * static_cast<float>(c - p) / 1000.0f, spinAxis, turn);
    Quat_Multiply(turn, pose.quat, out);
    // Keeps rounding errors from building up in the quaternion over many frames.
    Quat_Normalize(out);
    std::memcpy(pose.quat, out, sizeof(out));
  }
  Glass_RelinkShape(s, slot);
}
