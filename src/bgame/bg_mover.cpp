/*
 * Works out where a player box ends up after the mover under or beside it has moved, and turns
 * vectors, points and view yaw along with that mover. BG_CarryPlayerWithMover drives the
 * placement: it gets a first position from a rigid carry or a push, then falls through settling,
 * stepping clear of blockers and nudging until one succeeds. The request is the shared state: the
 * fallback steps start from resultOrigin, so it must hold the first position before they run.
 * Traces and entity queries are chosen by the request's gameModule.
 */
#include "bgame/bg_mover.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_local.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"

namespace {

constexpr float kProbeLength = 0.002f;
constexpr float kSettleDepth = 10.0f;
// Units of search per second of frameTime: a frame of 0.05 gives steps of 5, so the four attempts
// test offsets 0, 5, 10 and 15 from the start.
constexpr float kSettleStepRate = 100.0f;
constexpr int kSettleAttempts = 4;
constexpr float kSettleFloorZ = 0.3f;
constexpr float kUnstickDrop = 1.25f;
constexpr float kPushNear = 20.0f;
// This limit and the next are compared with squared lengths, so both stand for an angle change of
// about 0.001.
constexpr float kAngleChangeEpsilon = 1e-6f;
constexpr float kRotationEpsilon = 1.0000001e-6f;

uint8_t Module(const MoverCarryRequest* request) {
  return static_cast<uint8_t>(request->gameModule);
}

uint16_t PlayerEntity(const MoverCarryRequest* request) {
  return static_cast<uint16_t>(request->ps->clientNum);
}

void Trace(const MoverCarryRequest* request, TraceResult* tr, const float* start, const float* end,
           uint16_t pass) {
  BG_TraceForModule(Module(request), tr, start, end, request->box, pass, request->traceMask,
                    PM_TraceExtra(request->ps));
}

// Expresses the point in the mover's old axes and rebuilds it from the new ones: with both origins
// at zero and a yaw from 0 to 90, (10, 0, 0) becomes (0, 10, 0). out is written last, so it may be
// the same array as point.
void RigidCarry(const float* point, const float* oldOrigin, const float* oldAngles,
                const float* newOrigin, const float* newAngles, float* out) {
  Mat33 oldAxis, newAxis;
  Math_AnglesToAxis(oldAngles, oldAxis);
  Math_AnglesToAxis(newAngles, newAxis);
  float rel[3], local[3], world[3];
  Vec3_Sub(point, oldOrigin, rel);
  Mat33_TransformVector(rel, oldAxis, local);
  Mat33_TransposeTransformVector(local, newAxis, world);
  Vec3_Add(world, newOrigin, out);
}

float AngleChangeSquared(const float* a, const float* b) {
  float d[3];
  Vec3_Sub(a, b, d);
  return Vec3_LengthSquared(d);
}

// Normalizes in the horizontal plane, clears z and returns the former horizontal length. A vector
// without horizontal length stays zero instead of being divided by it.
float Normalize2(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (length > 0.0f) {
    v[0] /= length;
    v[1] /= length;
  }
  v[2] = 0.0f;
  return length;
}

// A trace of the player box against the mover alone, placed at its old origin.
void TraceMover(const MoverCarryRequest* request, TraceResult* tr, const float* start,
                const float* end, const float* angles, bool stationary) {
  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(Module(request));
  const GlassFilter glass = {row->glassSolid, nullptr};
  TraceOptions options{};
  options.stationary = stationary ? 1 : 0;
  options.uprightCapsule = (request->ps->statusFlags & PSF_TRACE_OPTION) ? 1 : 0;
  CM_TraceTransformedModel(tr, start, end, request->box, static_cast<uint32_t>(request->moverModel),
                           request->traceMask, request->moverOldOrigin, angles, &options, &glass);
}

// A body seen from above as a circle, with half its box width as the radius.
struct Blocker {
  float origin[3];
  float halfWidth;
};

// The carried position moved clear of the bodies met so far, away from their middle.
bool StepAwayFromBlockers(const MoverCarryRequest* request, const Blocker* blockers, int count,
                          float* q) {
  const float* p = request->resultOrigin;
  float c[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < count; ++i) {
    c[0] += blockers[i].origin[0] / static_cast<float>(count);
    c[1] += blockers[i].origin[1] / static_cast<float>(count);
  }
  const Blocker* worst = nullptr;
  float worstD = 0.0f, worstR = 0.0f, worstOverlap = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float dx = blockers[i].origin[0] - p[0];
    const float dy = blockers[i].origin[1] - p[1];
    const float d = std::sqrt(dx * dx + dy * dy);
    const float r = blockers[i].halfWidth + request->box->half[0];
    // Starting from 0, this picks the deepest real overlap; bodies that merely touch or stand
    // apart do not count, and with none left the caller gets false.
    if (r - d > worstOverlap) {
      worst = &blockers[i];
      worstOverlap = r - d;
      worstD = d;
      worstR = r;
    }
  }
  if (!worst) return false;
  float a[3] = {p[0] - c[0], p[1] - c[1], 0.0f};
  float b[3] = {worst->origin[0] - p[0], worst->origin[1] - p[1], 0.0f};
  Normalize2(a);
  Normalize2(b);
  // Enough when the way out points straight away from the blocker, as with a single one: radius 30
  // at distance 20 needs 10 more.
  float dist = worstR - worstD;
  const float ab = a[0] * b[0] + a[1] * b[1];
  // Near parallel directions sin(alpha) approaches zero and the law of sines below would divide by
  // it, so the plain overlap is kept. Otherwise, with a right angle, distance 18 and radius 30,
  // beta is about 36.9 degrees and dist comes to 24.
  if (std::fabs(ab) <= 0.999f) {
    // Along a to the edge of the circle of radius r around the blocker.
    const float alpha = std::acos(ab);
    const float beta = std::asin(std::sin(alpha) * worstD / worstR);
    dist = std::sin(MATH_PI - alpha - beta) * worstR / std::sin(alpha);
  }
  q[0] = p[0] + a[0] * (dist + CM_SURFACE_CLIP_EPSILON);
  q[1] = p[1] + a[1] * (dist + CM_SURFACE_CLIP_EPSILON);
  q[2] = p[2];
  return true;
}

}  // namespace

// Stores world up before anything can fail, so out is usable whatever is returned.
int BG_GetGroundUpDirection(const PlayerState* ps, uint8_t module, float* out) {
  Vec3_Set(out, 0.0f, 0.0f, 1.0f);
  if (!BG_IsMoverEntity(ps->moverEntityNum)) return 0;
  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(module);
  if (!row->entityPose) return 0;
  EntityPoseQuery pose{};
  pose.mode = ENTITY_POSE_ORIENTATION;
  if (!row->entityPose(BG_GetModuleSelector(module), ps->moverEntityNum, &pose)) return 0;
  Mat33 axis;
  Math_AnglesToAxis(pose.angles, axis);
  int best = 0;
  // Compares absolute z parts, so an upside-down axis can win and is flipped afterwards: z parts
  // of 0.1, 0.2 and -0.97 pick the third axis, scaled by -1.
  for (int i = 1; i < 3; ++i) {
    if (std::fabs(axis[i][2]) > std::fabs(axis[best][2])) best = i;
  }
  const float sign = axis[best][2] < 0.0f ? -1.0f : 1.0f;
  Vec3_Scale(axis[best], sign, out);
  return 1;
}

// Probes a hair further along the line from the player's old origin to the point. The answer comes
// from startSolid, so something met only during the probe still counts as free.
uint16_t BG_EntityAtPoint(const MoverCarryRequest* request, const float* point,
                          uint16_t passEntity, TraceResult* result) {
  float d[3];
  Vec3_Sub(point, request->playerOrigin, d);
  const float length = Vec3_Length(d);
  // At the old origin itself the direction is zero; dividing by 1 keeps it zero and the probe
  // becomes a trace in place.
  Vec3_Scale(d, 1.0f / (length == 0.0f ? 1.0f : length), d);
  float end[3];
  Vec3_MA(point, kProbeLength, d, end);
  TraceResult tr;
  Trace(request, &tr, point, end, passEntity);
  if (result) *result = tr;
  return tr.startSolid ? Trace_GetEntityHitId(&tr) : CM_ENTITY_NONE;
}

// Looks for a free spot along the up direction and drops the box from there onto a floor. Returns
// 0 with out equal to the input when all attempts fail, which BG_AvoidCarryBlockers relies on for
// its next step.
int BG_SettleCarriedPosition(MoverCarryRequest* request, const float* in, float* out,
                             uint16_t passEntity, const float* up) {
  float upDir[3];
  if (up) {
    Vec3_Copy(up, upDir);
  } else {
    BG_GetGroundUpDirection(request->ps, Module(request), upDir);
  }
  // Copied first because callers pass the same array as in and out.
  const float start[3] = {in[0], in[1], in[2]};
  Vec3_Copy(start, out);
  // An airborne player needs no floor, so a free spot is accepted without the drop.
  if (request->airborne && BG_EntityAtPoint(request, start, passEntity, nullptr) == CM_ENTITY_NONE) {
    return 1;
  }
  float stepLength = request->frameTime * kSettleStepRate;
  // The sign decides the side searched: with a positive frameTime the game module tries spots
  // above the start, the other modules spots below it.
  if (request->gameModule != GAME_MODULE_GAME) stepLength = -stepLength;
  float p[3];
  Vec3_Copy(start, p);
  float end[3];
  // The drop target is fixed from the start position and does not move with the attempts, so a
  // raised attempt has a longer drop.
  Vec3_MA(start, -kSettleDepth, upDir, end);
  for (int attempt = 0; attempt < kSettleAttempts; ++attempt) {
    if (BG_EntityAtPoint(request, p, passEntity, nullptr) == CM_ENTITY_NONE) {
      float from[3], to[3];
      Vec3_Copy(p, from);
      Vec3_Copy(end, to);
      TraceResult tr;
      Trace(request, &tr, from, to, passEntity);
      bool done = false;
      if (!tr.startSolid) {
        // A full fraction means nothing was hit and out keeps the start position. Otherwise the
        // surface must be no steeper than about 72 degrees, the angle whose cosine is 0.3.
        if (tr.fraction == 1.0f || tr.normal[2] >= kSettleFloorZ) {
          done = true;
        } else {
          // Too steep to rest on: slide the rest of the way along it.
          float hit[3], rest[3];
          PM_TraceEndPoint(from, to, tr.fraction, hit);
          Vec3_Sub(to, hit, rest);
          // Removes the part of the remaining move that goes into the surface: (0, 0, -5) against
          // normal (0.96, 0, 0.28) becomes (1.344, 0, -4.608).
          Vec3_MA(rest, -Vec3_Dot(tr.normal, rest), tr.normal, rest);
          Vec3_Copy(hit, from);
          Vec3_Add(hit, rest, to);
          Trace(request, &tr, from, to, passEntity);
          done = !tr.startSolid;
        }
      }
      if (done) {
        if (tr.fraction < 1.0f) PM_TraceEndPoint(from, to, tr.fraction, out);
        return 1;
      }
    }
    Vec3_MA(p, stepLength, upDir, p);
  }
  return 0;
}

// Two cases: if the position settles once the mover is ignored, the overlap with the mover is
// resolved by pushing the box out; if not, other bodies are in the way and are stepped around. out
// is written on success alone, so it may be resultOrigin, which the steps keep reading.
int BG_AvoidCarryBlockers(MoverCarryRequest* request, float* out) {
  static const float kUp[3] = {0.0f, 0.0f, 1.0f};
  float q[3];
  if (BG_SettleCarriedPosition(request, request->resultOrigin, q, request->moverEntity, kUp)) {
    // The first settle skipped the mover; this test skips the player instead, so it sees the mover
    // again.
    if (BG_EntityAtPoint(request, q, PlayerEntity(request), nullptr) == CM_ENTITY_NONE) {
      Vec3_Copy(q, out);
      return 1;
    }
    PlayerMoveState pm;
    std::memset(&pm, 0, sizeof(pm));
    pm.ps = request->ps;
    pm.bounds = *request->box;
    pm.tracemask = request->traceMask;
    pm.gameModule = Module(request);
    float v[3];
    if (!PM_MoverPenetration(&pm, q, v)) return 0;
    // A push of nearly half the box or more on one axis is refused.
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(v[i]) > request->box->half[i] - CM_SURFACE_CLIP_EPSILON) return 0;
    }
    float dir[3];
    Vec3_Copy(v, dir);
    const float length = Math_NormalizeVec3(dir);
    Vec3_MA(q, length + 0.001f, dir, q);
    // Builds an up direction at right angles to the push, so settling does not run back along it.
    // A push along (1, 0, 0) gives (0, 0, 1).
    float side[3], up[3];
    Vec3_Cross(dir, kUp, side);
    Math_NormalizeVec3(side);
    Vec3_Cross(side, dir, up);
    if (!BG_SettleCarriedPosition(request, q, q, PlayerEntity(request), up)) return 0;
    Vec3_Copy(q, out);
    return 1;
  }
  Blocker blockers[MOVER_CARRY_MAX_BLOCKERS];
  int count = 0;
  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(Module(request));
  // One new blocker at most is added per pass, which keeps count within the array.
  for (int attempt = 0; attempt < MOVER_CARRY_MAX_BLOCKERS; ++attempt) {
    const uint16_t e = BG_EntityAtPoint(request, q, request->moverEntity, nullptr);
    if (e != CM_ENTITY_NONE) {
      EntityPoseQuery pose{};
      pose.mode = ENTITY_POSE_PLAYER_BOX;
      // Without a player box from the callback the body's size is unknown and the carry gives up.
      if (!row->entityPose ||
          !row->entityPose(BG_GetModuleSelector(Module(request)), static_cast<int16_t>(e), &pose)) {
        return 0;
      }
      Vec3_Copy(pose.origin, blockers[count].origin);
      blockers[count].halfWidth = pose.tail.box.half[0];
      ++count;
      request->blockedByBody = 1;
    }
    // Measured from resultOrigin and not from the last q, so each pass recomputes the whole step
    // with the bodies gathered so far.
    if (!StepAwayFromBlockers(request, blockers, count, q)) continue;
    if (BG_SettleCarriedPosition(request, q, q, PlayerEntity(request), kUp)) {
      Vec3_Copy(q, out);
      return 1;
    }
  }
  return 0;
}

// Last resort: tries the fixed nudge offsets around resultOrigin and takes the first free one,
// lowered by up to 1.25 units. resultOrigin changes only on success.
int BG_UnstickCarriedPlayer(MoverCarryRequest* request) {
  if (request->noUnstick) return 0;
  const uint16_t player = PlayerEntity(request);
  for (const float* offset : PM_NUDGE_OFFSETS) {
    float p[3];
    Vec3_Add(request->resultOrigin, offset, p);
    if (BG_EntityAtPoint(request, p, player, nullptr) != CM_ENTITY_NONE) continue;
    const float end[3] = {p[0], p[1], p[2] - kUnstickDrop};
    TraceResult tr;
    Trace(request, &tr, p, end, player);
    if (tr.startSolid) continue;
    PM_TraceEndPoint(p, end, tr.fraction, request->resultOrigin);
    return 1;
  }
  // Reports what holds the player at the unmoved result. With noUnstick set this is not reached
  // and blockingEntity keeps the CM_ENTITY_NONE from the start of the carry.
  if (request->gameModule == GAME_MODULE_GAME) {
    request->blockingEntity = BG_EntityAtPoint(request, request->resultOrigin, player, nullptr);
  }
  return 0;
}

// Finds the mover's face towards the player by tracing the box at the mover's old origin. The
// travel t stands in when no face is found, and is then not normalized here.
void BG_MoverContactDirection(const MoverCarryRequest* request, const float* start,
                              const float* angles, const float* t, float* out) {
  TraceResult tr;
  TraceMover(request, &tr, start, request->moverOldOrigin, angles, false);
  if (!tr.startSolid) {
    if (tr.fraction == 1.0f) {
      Vec3_Copy(t, out);
    } else {
      Vec3_Copy(tr.normal, out);
    }
    return;
  }
  // The box already overlaps the mover, so a trace in place is asked for the normal.
  TraceMover(request, &tr, start, start, angles, true);
  if (tr.startSolid) {
    Vec3_Copy(tr.normal, out);
    Math_NormalizeVec3(out);
  } else {
    Vec3_Copy(t, out);
  }
}

// Moves the player as a push and not as a ride: first out to the turned mover's surface, then
// along the contact direction by the mover's travel.
int BG_PushKeepingOrientation(MoverCarryRequest* request) {
  const float* player = request->playerOrigin;
  const bool server = request->gameModule == GAME_MODULE_GAME;
  float p[3];
  Vec3_Copy(player, p);
  // After a turn, the surface is searched on the horizontal line from 20 units inside the player
  // to as far outside as he stands from the mover's centre, once from each end.
  if (AngleChangeSquared(request->moverAngles, request->moverOldAngles) > kAngleChangeEpsilon) {
    float r[3] = {player[0] - request->moverOldOrigin[0], player[1] - request->moverOldOrigin[1], 0.0f};
    const float far[3] = {player[0] + r[0], player[1] + r[1], player[2]};
    float unit[3] = {r[0], r[1], 0.0f};
    const float length = Normalize2(unit);
    const float near[3] = {player[0] - unit[0] * kPushNear, player[1] - unit[1] * kPushNear, player[2]};
    TraceResult a, b;
    TraceMover(request, &a, near, far, request->moverAngles, false);
    TraceMover(request, &b, far, near, request->moverAngles, false);
    const bool useA = !a.startSolid && a.fraction < 1.0f;
    const bool useB = !b.startSolid && b.fraction < 1.0f;
    if (useA && useB) {
      // w is the player's own place on the line from near to far. At length 60 it is 0.25: a hit
      // at a = 0.4 is 0.15 away, one at b = 0.7 lies at 0.3 and is 0.05 away, so b wins. Ties go
      // to b too.
      const float w = kPushNear / (length + kPushNear);
      if (std::fabs(1.0f - b.fraction - w) <= std::fabs(a.fraction - w)) {
        PM_TraceEndPoint(far, near, b.fraction, p);
      } else {
        PM_TraceEndPoint(near, far, a.fraction, p);
      }
    } else if (useA) {
      PM_TraceEndPoint(near, far, a.fraction, p);
    } else if (useB) {
      PM_TraceEndPoint(far, near, b.fraction, p);
    } else {
      RigidCarry(player, request->moverOldOrigin, request->moverOldAngles, request->moverOrigin,
                 request->moverAngles, p);
    }
  }
  float t[3];
  Vec3_Sub(request->moverOrigin, request->moverOldOrigin, t);
  float n[3];
  BG_MoverContactDirection(request, server ? p : player,
                           server ? request->moverAngles : request->moverOldAngles, t, n);
  Normalize2(n);
  // Only the travel along the contact direction is passed on, so a face sliding sideways does not
  // drag the player. Travel (10, 0) with direction (0.6, 0.8) gives 6, a move of (3.6, 4.8).
  const float along = t[0] * n[0] + t[1] * n[1];
  request->resultOrigin[0] = p[0] + n[0] * along;
  request->resultOrigin[1] = p[1] + n[1] * along;
  request->resultOrigin[2] = p[2];
  if (BG_AvoidCarryBlockers(request, request->resultOrigin)) return 1;
  // Puts the old position back, since the caller's unstick step searches around resultOrigin.
  Vec3_Copy(player, request->resultOrigin);
  return 0;
}

// The order matters: each fallback runs after the one before it has failed, and resets nothing but
// blockingEntity here at the start.
int BG_CarryPlayerWithMover(MoverCarryRequest* request) {
  request->blockingEntity = CM_ENTITY_NONE;
  if (request->riderKeepsOrientation) {
    if (BG_PushKeepingOrientation(request)) return 1;
    return BG_UnstickCarriedPlayer(request);
  }
  RigidCarry(request->playerOrigin, request->moverOldOrigin, request->moverOldAngles,
             request->moverOrigin, request->moverAngles, request->resultOrigin);
  const PlayerState* ps = request->ps;
  // Players mantling, on a ladder or held take the rigid position as it is, with no floor or
  // collision test.
  if ((ps->moveFlags & (PMF_MANTLE | PMF_LADDER)) || ps->pm_type == PM_TYPE_HELD) return 1;
  if (BG_SettleCarriedPosition(request, request->resultOrigin, request->resultOrigin,
                               PlayerEntity(request), nullptr)) {
    return 1;
  }
  if (BG_AvoidCarryBlockers(request, request->resultOrigin)) return 1;
  return BG_UnstickCarriedPlayer(request);
}

// Reports the full angle change but applies its yaw alone. Below the limit the output is zeroed
// and the player state stays as it was.
void BG_ApplyMoverRotation(PlayerState* ps, const float* angleChange, float* outAngleChange) {
  if (Vec3_LengthSquared(angleChange) < kRotationEpsilon) {
    Vec3_Set(outAngleChange, 0.0f, 0.0f, 0.0f);
    return;
  }
  Vec3_Copy(angleChange, outAngleChange);
  const float yaw = angleChange[YAW];
  // A locked view keeps its angles, while the prone and mantle yaw below still turn with the
  // mover.
  if (!BG_IsPlayerViewLocked(ps)) ps->deltaAngles[YAW] += yaw;
  if (ps->moveFlags & PMF_PRONE) ps->proneYaw += yaw;
  if (ps->moveFlags & PMF_MANTLE) ps->mantleState.mantleYaw += yaw;
}

// moverAngles are those after the turn; the old ones are recovered by subtraction, so yaw 90 with
// a change of 30 turns the vector from 60 to 90. No origin enters, which suits directions and
// velocities.
void BG_RotateVectorWithMover(float* vector, const float* moverAngles, const float* angleChange) {
  if (vector[0] == 0.0f && vector[1] == 0.0f && vector[2] == 0.0f) return;
  float oldAngles[3];
  Vec3_Sub(moverAngles, angleChange, oldAngles);
  Mat33 oldAxis, newAxis;
  Math_AnglesToAxis(oldAngles, oldAxis);
  Math_AnglesToAxis(moverAngles, newAxis);
  float local[3];
  Mat33_TransformVector(vector, oldAxis, local);
  Mat33_TransposeTransformVector(local, newAxis, vector);
}

// Takes the mover's pose after the move and subtracts the changes to get the earlier one. The
// point is updated in place.
void BG_CarryPointWithMover(float* point, const float* moverOrigin, const float* moverAngles,
                            const float* angleChange, const float* originChange) {
  float oldOrigin[3], oldAngles[3];
  Vec3_Sub(moverOrigin, originChange, oldOrigin);
  Vec3_Sub(moverAngles, angleChange, oldAngles);
  RigidCarry(point, oldOrigin, oldAngles, moverOrigin, moverAngles, point);
}
