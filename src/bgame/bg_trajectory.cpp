/*
 * Computes where a trajectory is and how fast it moves from its type, times, base and delta, with
 * no state kept between calls. The position law and the velocity law each switch on trType; the
 * functions taking a Trajectory or an EntityState unpack the fields and hand them on to those two.
 * An animated entity takes another path, which places the movement of its animation, sampled at
 * the elapsed time, on the entity's base position and angles. For a type without a law the
 * position falls back to the base while the velocity raises an error, so the caller has to pick
 * the right entry.
 */
#include "bgame/bg_trajectory.h"

#include <algorithm>
#include <cmath>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// Times wrap as the 32-bit counters they are; no signed overflow on far-off values.
int32_t ElapsedMs(int32_t time, int32_t start) {
  // From 2147483647 to -2147483647 this gives 2, as the counter has wrapped in between.
  return static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(start));
}

// Seconds from the start to min(start + duration, time).
float ClampedSeconds(int32_t trTime, int32_t trDuration, int32_t time) {
  // The end is summed in 64 bits, so a late start with a long duration can't overflow. Start 1000
  // and duration 500 give 0.2 at time 1200 and 0.5 at 9000; a time before the start gives a
  // negative result.
  const int64_t end = int64_t{trTime} + trDuration;
  return static_cast<float>(std::min<int64_t>(end, time) - trTime) * 0.001f;
}

// The end itself still counts as running, and so does a time before the start.
bool Running(int32_t trTime, int32_t trDuration, int32_t time) {
  return int64_t{time} <= int64_t{trTime} + trDuration;
}

void Ramp(const float* trBase, const float* trDelta, float linear, float accel, float* out) {
  float dir[3];
  const float length = Vec3NormalizeTo(trDelta, dir);
  for (int i = 0; i < 3; ++i) {
    out[i] = trBase[i] + linear * trDelta[i] + length * accel * dir[i];
  }
}

}  // namespace

void BG_EvaluateTrajectoryPos(uint32_t trType, int32_t trTime, int32_t trDuration,
                              const float* trBase, const float* trDelta, int32_t time,
                              float* out) {
  const float dt = static_cast<float>(ElapsedMs(time, trTime)) * 0.001f;
  switch (trType) {
    case TR_LINEAR:
    case TR_LINEAR_12:
      Vec3_MA(trBase, dt, trDelta, out);
      return;
    case TR_LINEAR_STOP:
      // The maximum holds the point at the base until the start; plain linear motion runs
      // backwards from it instead.
      Vec3_MA(trBase, std::max(0.0f, ClampedSeconds(trTime, trDuration, time)), trDelta, out);
      return;
    case TR_SINE: {
      const float phase =
          static_cast<float>(ElapsedMs(time, trTime)) / static_cast<float>(trDuration);
      // A quarter of the period gives a sine of 1, which puts the point at trBase + trDelta.
      Vec3_MA(trBase, std::sin(phase * kTwoPi), trDelta, out);
      return;
    }
    case TR_GRAVITY:
    case TR_GRAVITY_6:
    case TR_GRAVITY_13:
      Vec3_MA(trBase, dt, trDelta, out);
      // With an upward trDelta of 400 the height gained after 0.5 s is 200 - 100 = 100 units.
      out[2] -= 0.5f * BG_TRAJECTORY_GRAVITY * (dt * dt);
      return;
    case TR_ACCELERATE:
    case TR_DECELERATE: {
      // A duration of 0 would be the divisor below; the point stays at its base instead.
      if (trDuration == 0) break;
      const float dT = ClampedSeconds(trTime, trDuration, time);
      // |trDelta| is reached (7) or left (8) over the duration.
      const float accel = 0.5f * dT * dT / (static_cast<float>(trDuration) * 0.001f);
      // With a duration of 2 s, accel is 0.25 after 1 s: type 7 is then 0.25 of trDelta from the
      // base and type 8 is 1 - 0.25 = 0.75. At the end both are at 1, the second by 2 - 1.
      if (trType == TR_ACCELERATE) {
        Ramp(trBase, trDelta, 0.0f, accel, out);
      } else {
        Ramp(trBase, trDelta, dT, -accel, out);
      }
      return;
    }
    default:
      break;
  }
  // Types that hold still, that something else moves or that are unknown end up here.
  Vec3_Copy(trBase, out);
}

void BG_EvaluateTrajectoryDelta(uint32_t trType, int32_t trTime, int32_t trDuration,
                                const float*, const float* trDelta, int32_t time, float* out) {
  const float s = static_cast<float>(ElapsedMs(time, trTime));
  const bool running = Running(trTime, trDuration, time);
  switch (trType) {
    case TR_STATIONARY:
    case TR_INTERPOLATE:
    case TR_STATIONARY_14:
      Vec3_Set(out, 0.0f, 0.0f, 0.0f);
      return;
    case TR_LINEAR:
    case TR_LINEAR_12:
      Vec3_Copy(trDelta, out);
      return;
    case TR_LINEAR_STOP:
      Vec3_Scale(trDelta, running ? 1.0f : 0.0f, out);
      return;
    case TR_SINE: {
      const float phase = s / static_cast<float>(trDuration);
      Vec3_Scale(trDelta, std::cos(phase * kTwoPi) * 0.5f, out);
      return;
    }
    case TR_GRAVITY:
    case TR_GRAVITY_6:
    case TR_GRAVITY_13:
      Vec3_Copy(trDelta, out);
      // The upward 400 of the position example is used up after 0.5 s, at the top of the arc.
      out[2] -= s * 0.001f * BG_TRAJECTORY_GRAVITY;
      return;
    case TR_ACCELERATE: {
      const float seconds = s * 0.001f;
      Vec3_Scale(trDelta, running ? seconds * seconds : 0.0f, out);
      return;
    }
    case TR_DECELERATE:
      Vec3_Scale(trDelta, running ? s * 0.001f : 0.0f, out);
      return;
    default:
      // The literal is split because the B of the name is a hex digit and would be read as part of
      // the escape.
      Com_Error(ERR_DROP, "\x1F" "BG_EvaluateTrajectoryDelta: unknown trType: %i",
                static_cast<int>(trType));
  }
}

void BG_EvaluateTrajectory(const Trajectory* tr, int32_t time, float* out) {
  BG_EvaluateTrajectoryPos(tr->trType, tr->trTime, tr->trDuration, tr->trBase, tr->trDelta, time,
                           out);
}

void BG_EvaluateTrajectoryVelocity(const Trajectory* tr, int32_t time, float* out) {
  BG_EvaluateTrajectoryDelta(tr->trType, tr->trTime, tr->trDuration, tr->trBase, tr->trDelta,
                             time, out);
}

void BG_EvaluateTrajectoryVelocityOrZero(const Trajectory* tr, int32_t time, float* out) {
  // The test keeps a type without a velocity law away from the error in
  // BG_EvaluateTrajectoryDelta.
  if (BG_TrajectoryHasVelocity(tr->trType)) {
    BG_EvaluateTrajectoryVelocity(tr, time, out);
  } else {
    Vec3_Set(out, 0.0f, 0.0f, 0.0f);
  }
}

void BG_EvaluateEntityTrajectory(const EntityState* es, int32_t time, float* out) {
  BG_EvaluateTrajectory(&es->pos, time, out);
}

void BG_EvaluateEntityTrajectoryDelta(const EntityState* es, int32_t time, float* out) {
  BG_EvaluateTrajectoryVelocity(&es->pos, time, out);
}

// The sample point of the root motion: wrapped for a looping animation, kept short of its end.
static float BG_AnimatedFraction(const Trajectory* pos, const XAnimSet* anims, int32_t time) {
  float f = static_cast<float>(ElapsedMs(time, pos->trTime)) /
            static_cast<float>(pos->trDuration);
  // 2500 ms into a 1000 ms animation is 0.5 when it loops and 0.999 when it does not.
  if (XAnim_IsLooped(anims, 1)) f = std::fmod(f, 1.0f);
  // This has to come before std::min, which would pass a NaN through. A time before the start
  // becomes 0 here too.
  if (!(f >= 0.0f)) f = 0.0f;  // also a duration of 0 (NaN)
  return std::min(f, 0.999f);
}

void BG_EvaluateEntityPosAndAngles(const EntityState* es, const DObj* obj, int32_t time,
                                   float* outPos, float* outAngles) {
  // The type of pos alone decides. On the animated path apos gives just its base, and its own law
  // is not evaluated.
  if (es->pos.trType != TR_ANIMATED) {
    BG_EvaluateTrajectory(&es->pos, time, outPos);
    BG_EvaluateTrajectory(&es->apos, time, outAngles);
    return;
  }
  const XAnimTree* tree = obj ? DObj_GetTree(obj) : nullptr;
  if (!tree) {
    Vec3_Copy(es->pos.trBase, outPos);
    Vec3_Copy(es->apos.trBase, outAngles);
    return;
  }
  const XAnimSet* anims = XAnim_GetAnims(tree);
  quat_t rotation;
  vec3_t translation;
  XAnim_GetNodeDelta(anims, 1, rotation, translation, BG_AnimatedFraction(&es->pos, anims, time));
  Mat43 placed;
  Math_AnglesToAxis(es->apos.trBase, placed);
  // The first three rows hold the entity's axes and the fourth its origin, so the animation's
  // translation is turned with the entity before it is added.
  Vec3_Copy(es->pos.trBase, placed[3]);
  if (translation[0] != 0.0f || translation[1] != 0.0f || translation[2] != 0.0f) {
    Mat43_TransformPoint(translation, placed, outPos);
  } else {
    Vec3_Copy(es->pos.trBase, outPos);
  }
  const bool identity = rotation[0] == 0.0f && rotation[1] == 0.0f && rotation[2] == 0.0f &&
                        rotation[3] == 1.0f;
  // Without a turn the base angles pass through as they are; a trip through a matrix could return
  // other numbers for the same orientation.
  if (identity) {
    Vec3_Copy(es->apos.trBase, outAngles);
    return;
  }
  Mat33 turn, turned;
  Quat_ToAxis(rotation, turn);
  Mat33_Multiply(turn, placed, turned);
  Math_AxisToAngles(turned, outAngles);
}

void BG_SetPosTrajectoryType(Trajectory* tr, uint32_t trType) {
  tr->trType = trType;
  // For other types trDuration keeps its old value, so the caller has to set it.
  if (trType == TR_STATIONARY) tr->trDuration = 0;
}

void BG_SetAposTrajectoryType(Trajectory* tr, uint32_t trType) { BG_SetPosTrajectoryType(tr, trType); }
