/*
 * Moves the player's box for one step, sliding along whatever it hits and climbing low ledges.
 * PM_StepAndSlide slides once at the current height, slides again from a raised start, drops back
 * down and keeps the result that got further along the start velocity. PM_SlideAlongPlanes does
 * each slide by tracing, collecting the planes it hits and bending the velocity along them. Both
 * work in place on ps->origin and ps->velocity, so the start and the flat result are saved and
 * copied back when needed. During a jump, the height left below the apex limits the step and the
 * speed that remains after it.
 */
#include <cmath>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_footsteps.h"
#include "bgame/bg_prone.h"
#include "bgame/bg_pmove_local.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

namespace {

constexpr int kMaxClipPlanes = 8;
constexpr int kMaxBumps = 4;
constexpr float kOverclip = 0.001f;
constexpr float kIntoPlane = 0.1f;
constexpr float kStepHeight = 18.0f;
constexpr float kProneStepHeight = 10.0f;
constexpr float kStickDistance = 9.0f;
constexpr float kSameNormal = 0.999f;

uint16_t PassEntity(const PlayerState* ps) { return static_cast<uint16_t>(ps->clientNum); }

// Hits on the world or on nothing keep the entity remembered before.
void RememberHitEntity(PlayerMoveState* pm, const TraceResult* tr) {
  const uint16_t hit = Trace_GetEntityHitId(tr);
  if (hit != CM_ENTITY_WORLD && hit != CM_ENTITY_NONE) pm->lastHitEntity = hit;
}

// Orders the planes by how hard the velocity runs into them, the hardest first: dot products -50,
// 10, -200 end up as -200, -50, 10. ClipAgainstPlanes relies on this when it looks at planes[0]
// alone.
void SortPlanesByInto(float planes[][3], int count, const float* velocity) {
  // Insertion sort keeps equal planes in the order they were met.
  for (int i = 1; i < count; ++i) {
    float p[3] = {planes[i][0], planes[i][1], planes[i][2]};
    const float d = Vec3_Dot(velocity, p);
    int j = i - 1;
    while (j >= 0 && Vec3_Dot(velocity, planes[j]) > d) {
      Vec3_Copy(planes[j], planes[j + 1]);
      --j;
    }
    Vec3_Copy(p, planes[j + 1]);
  }
}

// Clips the velocities against the sorted planes; false when the player is wedged.
bool ClipAgainstPlanes(PlayerMoveLocals* pml, float planes[][3], int count, float* velocity,
                       float* endVelocity) {
  // After sorting this is the plane hit hardest, so if the velocity does not enter it, it enters
  // none of the others and nothing needs clipping.
  const float* k = planes[0];
  const float into = Vec3_Dot(velocity, k);
  if (into >= kIntoPlane) return true;
  // Keeps the hardest impact, as later bumps can only raise it.
  if (-into > pml->impactSpeed) pml->impactSpeed = -into;
  float clip[3], endClip[3];
  PM_ClipAgainstPlane(velocity, k, clip);
  // endVelocity takes the same clips as velocity, but velocity alone decides which planes are
  // clipped.
  PM_ClipAgainstPlane(endVelocity, k, endClip);
  for (int j = 1; j < count; ++j) {
    if (Vec3_Dot(clip, planes[j]) >= kIntoPlane) continue;
    PM_ClipAgainstPlane(clip, planes[j], clip);
    PM_ClipAgainstPlane(endClip, planes[j], endClip);
    if (Vec3_Dot(clip, k) >= 0.0f) continue;
    // Into both planes: slide along their crease.
    float dir[3];
    Vec3_Cross(k, planes[j], dir);
    Math_NormalizeVec3(dir);
    // Projects the velocity from before clipping onto the crease, so the speed along it is not
    // reduced by the two clips.
    Vec3_Scale(dir, Vec3_Dot(dir, velocity), clip);
    Vec3_Scale(dir, Vec3_Dot(dir, endVelocity), endClip);
    // If the crease runs into a third plane, no direction is left. The velocities are still
    // unchanged at this point, and the caller stops the player.
    for (int m = 1; m < count; ++m) {
      if (m == j) continue;
      if (Vec3_Dot(clip, planes[m]) < kIntoPlane) return false;
    }
  }
  Vec3_Copy(clip, velocity);
  Vec3_Copy(endClip, endVelocity);
  return true;
}

// How far the step went along the start velocity; on a mover the vertical part counts too.
float Progress(const PlayerState* ps, const float* from, const float* to, const float* velocity) {
  float d[3];
  Vec3_Sub(to, from, d);
  if (PM_RidesMover(ps)) return Vec3_Dot(d, velocity);
  return d[0] * velocity[0] + d[1] * velocity[1];
}

// Pulls the player down onto a floor within 9 units, so walking down a slope or a small drop does
// not leave them in the air. With no floor in reach, nothing changes.
void StickToFloor(PlayerMoveState* pm, const PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  float end[3];
  PM_OffsetAlongUp(pm, pml, ps->origin, -kStickDistance, end);
  TraceResult tr;
  PM_TraceWithTouch(pm, &tr, ps->origin, end, &pm->bounds, PassEntity(ps), pm->tracemask);
  if (tr.fraction >= 1.0f) return;
  PM_TraceEndPoint(ps->origin, end, tr.fraction, ps->origin);
  RememberHitEntity(pm, &tr);
  PM_ClipAgainstPlane(ps->velocity, tr.normal, ps->velocity);
}

}  // namespace

void PM_ClipAgainstPlane(const float* in, const float* normal, float* out) {
  const float d = Vec3_Dot(in, normal);
  // Takes out slightly more than the part going into the plane: d = -100 gives back = -100.1,
  // leaving 0.1 away from a unit normal, so the next trace does not start by pressing into it. d
  // is computed before out is written, so in and out may be the same array.
  const float back = d - std::fabs(d) * kOverclip;
  for (int i = 0; i < 3; ++i) out[i] = in[i] - normal[i] * back;
}

void PM_OffsetAlongUp(const PlayerMoveState* pm, const PlayerMoveLocals* pml, const float* point,
                      float distance, float* out) {
  if (PM_RidesMover(pm->ps)) {
    Vec3_MA(point, distance, pml->groundUp, out);
    return;
  }
  Vec3_Set(out, point[0], point[1], point[2] + distance);
}

bool PM_JumpStepHeight(const PlayerState* ps, const float* point, float* outHeight) {
  // With jumpOriginZ 0 and height 39, a point at z 30 leaves 9 units, while one at z 10 leaves 29
  // and is cut to 18. At or above the top, outHeight is not written.
  const float top = ps->jumpOriginZ + BG_GetJumpHeight(ps);
  if (point[2] >= top) return false;
  const float left = top - point[2];
  *outHeight = left < kStepHeight ? left : kStepHeight;
  return true;
}

void PM_LimitJumpStepRise(PlayerState* ps, const float* point) {
  if (ps->origin[2] <= point[2]) return;
  const float left = ps->jumpOriginZ + BG_GetJumpHeight(ps) - ps->origin[2];
  if (left < 0.1f) {
    ps->velocity[2] = 0.0f;
    return;
  }
  // The speed that rises exactly the remaining height: 9 units left under gravity 800 gives
  // sqrt(14400) = 120. Without the cap, a step taken in mid-jump would add its height to the jump.
  const float limit = std::sqrt(2.0f * left * static_cast<float>(ps->gravity));
  if (ps->velocity[2] > limit) ps->velocity[2] = limit;
}

bool PM_ProneMoveAllowed(PlayerMoveState* pm, const float* startOrigin,
                         const float* startVelocity) {
  PlayerState* ps = pm->ps;
  if (!(ps->moveFlags & PMF_PRONE)) return true;
  const bool lastStand = (ps->statusFlags & PSF_LAST_STAND) != 0;
  uint32_t blocker = CM_ENTITY_NONE;
  if (BG_CheckProne(PassEntity(ps), ps->origin, PM_PRONE_RADIUS, PM_PRONE_HEIGHT, ps->proneYaw,
                    &pm->proneTiltPitch, &pm->proneTiltRoll, true, true, true, pm->gameModule,
                    false, PM_PRONE_BODY_LENGTH, !lastStand, &blocker)) {
    return true;
  }
  // Being blocked by a mover does not cancel the move.
  if (BG_IsMoverEntity(static_cast<int>(blocker))) return true;
  if (lastStand) {
    float dir[3] = {ps->velocity[0], ps->velocity[1], 0.0f};
    if (Math_NormalizeVec3(dir) == 0.0f) return false;
    float body[3];
    Math_YawToAxis(ps->proneYaw, body, nullptr);
    // In last stand, a move 120 degrees or more away from the body's yaw is kept, as is one with
    // no horizontal speed. Both return false without restoring the start, unlike the refusal
    // below.
    if (dir[0] * body[0] + dir[1] * body[1] <= -0.5f) return false;
  }
  Vec3_Copy(startOrigin, ps->origin);
  Vec3_Copy(startVelocity, ps->velocity);
  return false;
}

bool PM_SlideAlongPlanes(PlayerMoveState* pm, PlayerMoveLocals* pml, bool gravity) {
  PlayerState* ps = pm->ps;
  float* velocity = ps->velocity;
  float primal[3], endVelocity[3];
  Vec3_Copy(velocity, primal);
  Vec3_Copy(velocity, endVelocity);
  if (gravity && !(ps->moveFlags & PMF_FROZEN)) {
    endVelocity[2] = velocity[2] - static_cast<float>(ps->gravity) * pml->frametime;
    // Moving at the mean of the start and end speeds gives the exact fall under constant gravity:
    // from rest, with gravity 800 and 0.05 s, the end speed is -40, the mean -20 and the drop 1
    // unit. The full end speed waits in endVelocity until the slide is over.
    velocity[2] = (velocity[2] + endVelocity[2]) * 0.5f;
    primal[2] = endVelocity[2];
    if (pml->groundPlane) PM_ClipAgainstPlane(velocity, pml->groundTrace.normal, velocity);
  }

  float planes[kMaxClipPlanes][3];
  int count = 0;
  if (pml->groundPlane) Vec3_Copy(pml->groundTrace.normal, planes[count++]);
  // The direction of travel is stored as a plane too, so clipping cannot turn the player back
  // against the original motion.
  Vec3_Copy(velocity, planes[count]);
  Math_NormalizeVec3(planes[count++]);

  bool hitAnything = false;
  float timeLeft = pml->frametime;
  for (int bump = 0; bump < kMaxBumps; ++bump) {
    float end[3];
    Vec3_MA(ps->origin, timeLeft, velocity, end);
    TraceResult tr;
    PM_TraceWithTouch(pm, &tr, ps->origin, end, &pm->bounds, PassEntity(ps), pm->tracemask);
    if (tr.allSolid) {
      TraceResult freed;
      // A successful push uses up one bump and traces again from the freed position. Otherwise
      // only the vertical speed is cleared, so falling speed does not build up while stuck.
      if (PM_PushOutOfMover(pm, &freed)) continue;
      velocity[2] = 0.0f;
      return true;
    }
    if (tr.fraction > 0.0f) {
      PM_TraceEndPoint(ps->origin, end, tr.fraction, ps->origin);
      RememberHitEntity(pm, &tr);
    }
    if (tr.fraction == 1.0f) break;
    hitAnything = true;
    PM_AddTouchEntity(pm, Trace_GetEntityHitId(&tr));
    // Two starting planes and one more per bump make six at most, so this bound guards the array
    // should kMaxBumps be raised.
    if (count >= kMaxClipPlanes) {
      Vec3_Set(velocity, 0.0f, 0.0f, 0.0f);
      return true;
    }
    // Only the unused part of the time remains: 0.05 s with a hit at fraction 0.4 leaves 0.03 s.
    timeLeft -= timeLeft * tr.fraction;

    bool repeated = false;
    for (int i = 0; i < count; ++i) {
      // Normals within about 2.6 degrees count as the same plane. Storing both would give a crease
      // from two nearly parallel normals, whose cross product is almost zero.
      if (Vec3_Dot(tr.normal, planes[i]) > kSameNormal) {
        // The same plane again: nudge off it.
        PM_ClipAgainstPlane(velocity, tr.normal, velocity);
        Vec3_Add(velocity, tr.normal, velocity);
        repeated = true;
        break;
      }
    }
    if (repeated) continue;
    Vec3_Copy(tr.normal, planes[count++]);
    SortPlanesByInto(planes, count, velocity);
    if (!ClipAgainstPlanes(pml, planes, count, velocity, endVelocity)) {
      Vec3_Set(velocity, 0.0f, 0.0f, 0.0f);
      return true;
    }
  }
  if (gravity) Vec3_Copy(endVelocity, velocity);
  // While the move timer runs, the speed from before clipping is kept, with gravity applied, so a
  // wall does not eat it. The early returns above skip this.
  if (ps->pmTime != 0) Vec3_Copy(primal, velocity);
  return hitAnything;
}

void PM_StepAndSlide(PlayerMoveState* pm, PlayerMoveLocals* pml, bool gravity, bool smoothing) {
  PlayerState* ps = pm->ps;
  bool mayStep = false;
  if (ps->moveFlags & PMF_LADDER) {
    PM_EndJumpState(ps);
  } else if (pml->groundPlane) {
    mayStep = true;
  } else if (ps->pmTime != 0) {
    PM_EndJumpState(ps);
  }

  float startOrigin[3], startVelocity[3];
  Vec3_Copy(ps->origin, startOrigin);
  Vec3_Copy(ps->velocity, startVelocity);
  const bool slid = PM_SlideAlongPlanes(pm, pml, gravity);

  float stepHeight = (ps->moveFlags & PMF_PRONE) ? kProneStepHeight : kStepHeight;
  bool jumpStep = false;
  // In the air, a second attempt is made only for a jump that hit something below its apex, or for
  // a player moving up a ladder. In other cases the flat slide stands and the function ends here,
  // before the moved callback.
  if (ps->groundEntityNum == BG_ENTITY_NONE) {
    if (ps->pmTime != 0) PM_EndJumpState(ps);
    float jumpHeight;
    if (slid && (ps->moveFlags & PMF_JUMP_RECOVERY) &&
        PM_JumpStepHeight(ps, startOrigin, &jumpHeight)) {
      if (jumpHeight < 1.0f) return;
      stepHeight = jumpHeight;
      jumpStep = true;
    } else if (!((ps->moveFlags & PMF_LADDER) && ps->velocity[2] > 0.0f)) {
      return;
    }
  }

  float downOrigin[3], downVelocity[3];
  Vec3_Copy(ps->origin, downOrigin);
  Vec3_Copy(ps->velocity, downVelocity);
  const uint16_t pass = PassEntity(ps);

  float risen = 0.0f;
  // Steep ground, tilted more than about 26 degrees, is also tried from above even if the slide
  // hit nothing.
  if (slid || (pml->groundPlane && pml->groundTrace.normal[2] < 0.9f)) {
    float up[3];
    PM_OffsetAlongUp(pm, pml, startOrigin, stepHeight + 1.0f, up);
    TraceResult tr;
    PM_TraceWithTouch(pm, &tr, startOrigin, up, &pm->bounds, pass, pm->tracemask);
    if (PM_RidesMover(ps) && tr.fraction < 0.001f) {
      // Pressed against the mover: rise from just off its surface.
      float off[3];
      Vec3_MA(startOrigin, 0.1f, tr.normal, off);
      PM_OffsetAlongUp(pm, pml, off, stepHeight + 1.0f, up);
      PM_TraceWithTouch(pm, &tr, startOrigin, up, &pm->bounds, pass, pm->tracemask);
    }
    // The trace goes one unit higher than the step and that unit is taken off again, keeping
    // clearance above: a free path gives 19 - 1 = 18, while fraction 0.5 gives 8.5. Under one unit
    // the raised attempt is dropped.
    risen = (stepHeight + 1.0f) * tr.fraction - 1.0f;
    if (risen >= 1.0f) {
      PM_OffsetAlongUp(pm, pml, startOrigin, risen, ps->origin);
      // The second slide must begin with the same velocity as the first, or gravity and clipping
      // would be applied twice.
      Vec3_Copy(startVelocity, ps->velocity);
      PM_SlideAlongPlanes(pm, pml, gravity);
    } else {
      risen = 0.0f;
    }
  }

  bool undone = false;
  if (mayStep || risen != 0.0f) {
    float down[3];
    // Goes back down by what was risen, plus 9 units for a player who started on the ground, so
    // that walking down keeps contact.
    PM_OffsetAlongUp(pm, pml, ps->origin, -(risen + (mayStep ? kStickDistance : 0.0f)), down);
    TraceResult tr;
    PM_TraceWithTouch(pm, &tr, ps->origin, down, &pm->bounds, pass, pm->tracemask);
    const uint16_t hit = Trace_GetEntityHitId(&tr);
    if (hit <= BG_LAST_AGENT_ENTITY) {
      // Never step onto another player or agent.
      undone = true;
    } else if (tr.fraction < 1.0f) {
      // A jump step needs a walkable landing; other steps refuse only surfaces steeper than about
      // 73 degrees.
      if (!tr.walkable && (jumpStep || tr.normal[2] < 0.3f)) {
        undone = true;
      } else {
        PM_TraceEndPoint(ps->origin, down, tr.fraction, ps->origin);
        RememberHitEntity(pm, &tr);
        const float base = downOrigin[2] > startOrigin[2] ? downOrigin[2] : startOrigin[2];
        // The allowed gain shrinks with the slope of the landing: a step height of 18 allows 36
        // units on a flat top but 18 where normal[2] is 0.5.
        if (risen != 0.0f && ps->origin[2] - base > 2.0f * stepHeight * tr.normal[2]) {
          undone = true;
        } else {
          PM_ProjectOnGround(ps->velocity, tr.normal, ps->velocity);
        }
      }
    } else if (risen != 0.0f) {
      // Nothing was found below, so only the artificial rise is taken back.
      PM_OffsetAlongUp(pm, pml, ps->origin, -risen, ps->origin);
    }
    if (undone) {
      Vec3_Copy(downOrigin, ps->origin);
      Vec3_Copy(downVelocity, ps->velocity);
    }
  }

  if (!undone) {
    const float bonus = PM_RidesMover(ps) ? 0.0f : 0.001f;
    // The small bonus lets the flat slide win a tie, so stepping up has to gain real distance. On
    // a mover there is no bonus, but an equal result still goes to the flat slide.
    const float downGain = Progress(ps, startOrigin, downOrigin, startVelocity) + bonus;
    const float stepGain = Progress(ps, startOrigin, ps->origin, startVelocity);
    const bool aboveJump =
        jumpStep && ps->origin[2] > ps->jumpOriginZ + BG_GetJumpHeight(ps);
    if (stepGain <= downGain || aboveJump) {
      Vec3_Copy(downOrigin, ps->origin);
      Vec3_Copy(downVelocity, ps->velocity);
      // The flat result has not been traced downward yet, so the floor contact is made here.
      if (mayStep) StickToFloor(pm, pml);
    }
    // Does nothing when the flat result was kept, because the heights are then equal.
    if (jumpStep) PM_LimitJumpStepRise(ps, downOrigin);

    // PM_ProneMoveAllowed can put the player back at the start, so it is called last, after the
    // cheaper conditions hold.
    if (smoothing && mayStep && ps->pm_type < PM_TYPE_DEAD &&
        PM_ProneMoveAllowed(pm, startOrigin, startVelocity)) {
      const float rise = ps->origin[2] - startOrigin[2];
      const float steps = std::floor(rise + 0.5f);
      if (std::fabs(rise) > 0.5f && steps != 0.0f) {
        // A command time that has already been counted does not add its rise to the view offset
        // again.
        if (pm->lastStepTime < ps->commandTime) {
          pm->stepOffset += rise;
          pm->lastStepTime = ps->commandTime;
        }
        // Climbing costs speed: a rise of 9 with step height 18 keeps 0.6 of it, and a full 18
        // keeps 0.2.
        const float factor = (1.0f - std::fabs(rise) / stepHeight) * 0.8f + 0.2f;
        Vec3_Scale(ps->velocity, factor, ps->velocity);
        pm->xyspeed = std::sqrt(ps->velocity[0] * ps->velocity[0] +
                                ps->velocity[1] * ps->velocity[1]);
        if (std::fabs(steps) >= 4.0f && ps->groundEntityNum != BG_ENTITY_NONE) {
          const bool allowed = PM_FootstepsAllowed(pm);
          if (allowed) {
            const uint32_t oldCycle = ps->bobCycle;
            // The cycle wraps at 65536, and 50 ms advances it by 9600. The old value is kept so
            // the footstep code receives both ends of the advance.
            ps->bobCycle = (oldCycle + static_cast<uint32_t>(pml->msec) * 192u) & 0xFFFF;
            PM_FootstepEvent(pm, pml, oldCycle, ps->bobCycle, allowed);
          }
        }
      }
    }
  }

  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(pm->gameModule);
  if (row->moved) {
    // Looks at the first touched entity only, and is true if its number lies in the player and
    // agent range.
    const uint32_t touched =
        pm->numtouch > 0 && pm->touchents[0] <= static_cast<uint32_t>(BG_LAST_AGENT_ENTITY);
    row->moved(startVelocity, startOrigin, ps, pml->frametime, touched);
  }
}
