// The motion step of animation-class agents: a translation and a rotation for this step by the
// animation mode, the turn toward the desired angles by the orientation mode, the physics move,
// and the entity brought up to date from the resulting player state. Also the set-up of the
// special motions (jump, timed move, aligned animation) the agent methods start.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/agent/agent_movement.h"
#include "ai/agent/agent_pool.h"
#include "ai/agent_anim.h"
#include "ai/agent_frame.h"
#include "ai/ai_sentient.h"
#include "ai/ai_sentient_move.h"
#include "ai/path/path_nodes.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_types.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_player_entity.h"
#include "collision/cm_trace.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "script/scr_vm.h"

namespace {

// Distance moved in one motion step, not a speed: the sliding code move uses it in place of the
// animation's forward motion.
constexpr float AGENT_SLIDE_STEP = 3.0f;
constexpr float AGENT_STEEP_Z = 0.8f;
// Half the downward acceleration of a jump: the height falls by this times the square of the
// elapsed seconds. SV_AgentStartJump and the jump case of SV_AgentComputeMotion must share it, or
// the arc would miss its end height.
constexpr float AGENT_HALF_GRAVITY = 453.5147f;
constexpr float AGENT_STEER_PROBE = 100.0f;
// The two steering limits are sums of squared pitch and yaw differences in degrees: 0.01 stands
// for 0.1 degree and 12100 for 110 degrees.
constexpr float AGENT_STEER_SNAP_SQ = 0.01f;
constexpr float AGENT_STEER_WIDE_SQ = 12100.0f;
constexpr float AGENT_STEER_AHEAD = 36.0f;
// Squared distance, so the faster turning begins 120 units from the traverse point.
constexpr float AGENT_APPROACH_SQ = 14400.0f;
constexpr float AGENT_TRAVERSE_FACE_DIST = 60.0f;
// Sum of squared angle differences, so one degree overall.
constexpr float AGENT_SNAP_SQ = 1.0f;
constexpr float AGENT_ROLL_NUDGE_YAW = 179.0f;
constexpr float AGENT_BREAK_DIST = 100.0f;
constexpr uint32_t AGENT_NODE_BREAKABLE = 0x100000;
constexpr float AGENT_HINDLEGS_PROBE = 18.0f;
constexpr uint32_t AGENT_GROUND_MASK = 0x80a831;
constexpr float AGENT_LOOKAHEAD_AFTER_MOVE = 1024.0f;
constexpr uint16_t AGENT_GROUND_NONE = 2047;

int32_t Now() { return G_GetLevel()->time; }

void Identity(float* q) {
  q[0] = q[1] = q[2] = 0.0f;
  q[3] = 1.0f;
}

// out = a × b, rows being the forward, left and up vectors: b's frame turned by a within it.
void AxisMultiply(const float a[3][3], const float b[3][3], float out[3][3]) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
}

// Turns the frame of the angles by q within that frame, so a yaw in q is about the entity's own up
// axis and not the world's. The product is made as matrices and then turned back into a
// quaternion.
void QuatOfAnglesTurnedBy(const float* angles, const float* q, float* out) {
  float base[3][3], turn[3][3], both[3][3];
  Math_AnglesToAxis(angles, base);
  Quat_ToAxis(q, turn);
  AxisMultiply(turn, base, both);
  Math_AxisToQuat(both, out);
}

// Drops the remembered motion and seeds slot 0 with the current forward vector, so the sum of the
// history still gives a facing. The index becomes 1 so that the next entry lands after the seed
// instead of over it.
void ClearHistoryToForward(GameEntity* ent, AgentMoveBlock* rec) {
  std::memset(rec->motionHistory, 0, sizeof(rec->motionHistory));
  Math_AngleVectors(ent->currentAngles, rec->motionHistory[0], nullptr, nullptr);
  rec->motionHistoryIndex = 1;
}

const DObj* AgentDObj(const GameEntity* ent) { return Com_GetServerDObjForEntity(ent); }

// Without a model the motion is none at all: zero translation and the identity rotation, so
// callers may use both results unchecked.
void RootMotion(const GameEntity* ent, int flag, float* t, float* q) {
  const DObj* dobj = AgentDObj(ent);
  if (!dobj) {
    Vec3_Set(t, 0.0f, 0.0f, 0.0f);
    Identity(q);
    return;
  }
  XAnim_GetRootMotion(dobj, flag, t, q);
}

// The entity and its player state hold the angles separately; both are written here so that the
// later copy of the player state to the entity state carries the same facing.
void SetAngles(GameEntity* ent, const float* angles) {
  Vec3_Copy(angles, ent->currentAngles);
  Vec3_Copy(angles, ent->agent->ps.viewAngles);
}

// Tells the physics step whether this agent may break what is in its way. A traversing agent may
// at any time; otherwise the path's lookahead must be clear, nearer than 100 units, and lead to a
// point whose node carries the breakable flag.
bool BreakThrough(const AgentMoveBlock* rec) {
  if (rec->moveState == AGENT_STATE_TRAVERSE) return true;
  const Path* path = &rec->path;
  if (!Path_Exists(path) || !(path->flags & PATH_FLAG_TRACE_OK_NOW) || path->lookaheadDist >= AGENT_BREAK_DIST) {
    return false;
  }
  const int i = path->lookaheadIndex;
  // The lookahead index can lie outside the points, and a point need not belong to a node; both
  // are ruled out before the node lookup.
  if (i < 0 || i >= path->pointCount || path->points[i].nodeNum < 0) return false;
  const PathNode* node = Path_NodeFromIndex(path->points[i].nodeNum);
  return node && (node->spawnflags & AGENT_NODE_BREAKABLE);
}

}  // namespace

// ---- small operations ----

void Quat_TurnToward(const float* from, const float* to, float maxAngle, float* out) {
  // q and -q are the same rotation. A negative dot product means the target lies on the far side,
  // so its weight is negated to take the shorter way.
  const float dot = from[0] * to[0] + from[1] * to[1] + from[2] * to[2] + from[3] * to[3];
  const float s = dot >= 0.0f ? 1.0f : -1.0f;
  const float c = std::fabs(dot);
  if (c >= 1.0f) {
    std::memcpy(out, to, 4 * sizeof(float));
    return;
  }
  // The angle between two quaternions is half the rotation between them, and maxAngle is in that
  // measure, in radians. A limit of 0.1 thus turns the entity by at most 0.2 radians, about 11.5
  // degrees.
  const float a = std::acos(c);
  if (a <= maxAngle) {
    std::memcpy(out, to, 4 * sizeof(float));
    return;
  }
  float w0, w1;
  // Close quaternions are blended linearly, as the sines become small there. The sine weights
  // leave out the usual division by sin(a), because the result is normalized below. For a 90
  // degree turn and a limit of 0.1, a is 0.785 and the weights are about 0.633 and 0.100.
  if (c > 0.95f) {
    w0 = 1.0f - maxAngle / a;
    w1 = (maxAngle / a) * s;
  } else {
    w0 = std::sin(a - maxAngle);
    w1 = std::sin(maxAngle) * s;
  }
  for (int i = 0; i < 4; i++) out[i] = w0 * from[i] + w1 * to[i];
  const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
  if (len > 0.0f) {
    for (int i = 0; i < 4; i++) out[i] /= len;
  }
}

// Moves the point by at most maxStep along the correction and takes the same amount off the
// correction, so repeated calls use it up. A correction of length 5 with maxStep 1 gives k = 0.2:
// the point moves one unit and 4 remain. At length 1 or less both are left as they are.
void Vec3_ApplyBoundedStep(float* point, float* correction, float maxStep) {
  const float len = Vec3_Length(correction);
  if (len <= 1.0f) return;
  const float k = maxStep / len;
  if (k < 1.0f) {
    for (int i = 0; i < 3; i++) {
      const float step = correction[i] * k;
      point[i] += step;
      correction[i] -= step;
    }
  } else {
    for (int i = 0; i < 3; i++) point[i] += correction[i];
    Vec3_Set(correction, 0.0f, 0.0f, 0.0f);
  }
}

// The slots form a ring: i is the one written now, p the entry before it and pp the one before
// that. When p agrees in direction with both v and pp, the new vector also replaces pp, so a
// steady course shows sooner in the sum.
void SV_AgentAddMotionHistory(AgentMoveBlock* rec, const float* v) {
  constexpr int n = AGENT_MOTION_HISTORY_SLOTS;
  const int i = rec->motionHistoryIndex % n;
  const int p = (i + n - 1) % n;
  const int pp = (i + n - 2) % n;
  Vec3_Copy(v, rec->motionHistory[i]);
  if (Vec3_Dot(rec->motionHistory[p], v) >= 0.0f && Vec3_Dot(rec->motionHistory[p], rec->motionHistory[pp]) >= 0.0f) {
    Vec3_Copy(v, rec->motionHistory[pp]);
  }
  // The oldest slot is halved and the previous one loses least. The factors telescope into a
  // linear fade: with four slots an entry is scaled by 3/4, then 2/3, then 1/2, and so weighs 3/4,
  // 1/2 and 1/4 before it is overwritten.
  for (int k = 1; k < n; k++) {
    float* slot = rec->motionHistory[(i + k) % n];
    Vec3_Scale(slot, static_cast<float>(k) / static_cast<float>(k + 1), slot);
  }
  rec->motionHistoryIndex = static_cast<uint8_t>((i + 1) % n);
}

// A plain sum is enough, since SV_AgentAddMotionHistory has already faded the older entries.
// Callers use its direction, not its length.
void SV_AgentSumMotionHistory(const AgentMoveBlock* rec, float* out) {
  Vec3_Set(out, 0.0f, 0.0f, 0.0f);
  for (const auto& slot : rec->motionHistory) Vec3_Add(out, slot, out);
}

// Lets an agent turn faster as it nears the point where a traverse starts. The base rate holds
// when there is no such point after the first path point, or when the lookahead has gone more than
// one point past it.
float SV_AgentApproachTurnRate(const AgentMoveBlock* rec, const float* pos) {
  const Path* path = &rec->path;
  if (path->traverseIndex < 1 || path->lookaheadIndex > path->traverseIndex + 1) return rec->approachTurnRate;
  float p[3];
  Path_GetPointWorld(path, path->traverseIndex, p);
  const float d2 = Vec3_DistanceSquared(p, pos);
  if (d2 >= AGENT_APPROACH_SQ) return rec->approachTurnRate;
  // Grows from zero at 120 units to pi at the point, and never falls below the base rate. At 60
  // units, d2 is 3600 and the rate is 0.75 pi. As a quaternion angle, pi is beyond the longest
  // turn, so there the agent faces its target at once.
  return std::max(rec->approachTurnRate, (AGENT_APPROACH_SQ - d2) * MATH_PI / AGENT_APPROACH_SQ);
}

// ---- path upkeep ----

void SV_AgentRefreshPath(GameEntity* ent) {
  // The lookahead is computed from the entity's origin with its own box as the trace shape. The
  // direction handed over is that of the player state's velocity, or zero for an agent at rest.
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  float dir[3];
  Vec3_Copy(ent->agent->ps.velocity, dir);
  if (Math_NormalizeVec3(dir) == 0.0f) Vec3_Set(dir, 0.0f, 0.0f, 0.0f);
  const TraceShape shape = {{ent->box.centre[0], ent->box.centre[1], ent->box.centre[2]},
                            {ent->box.half[0], ent->box.half[1], ent->box.half[2]}};
  Path_UpdateLookahead(&rec->path, ent->currentOrigin, false, false, true, dir, &shape);
}

// Called while the translation is only planned, so the lookahead still starts from the origin
// before the move. Steps shorter than one unit leave the path alone; longer ones first raise the
// lookahead amount to at least 1024.
void SV_AgentRefreshPathAfterMove(GameEntity* ent, const float* translation) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (Vec3_LengthSquared(translation) < 1.0f) return;
  rec->path.lookaheadAmount = std::max(rec->path.lookaheadAmount, AGENT_LOOKAHEAD_AFTER_MOVE);
  SV_AgentRefreshPath(ent);
}

// ---- steering and orientation ----

bool SV_AgentSteer(GameEntity* ent, AgentMoveBlock* rec, const float* dir, float* out) {
  // The result starts as the wanted direction, so every early return below leaves a usable one.
  // True is returned only for a sidestep around a blocker; a smoothed turn returns false.
  Vec3_Copy(dir, out);
  if ((rec->moveFlags & AGENT_MOVE_AVOID_OTHERS) && rec->sentient) {
    const GameEntity* goal = EntHandle_GetEnt(&rec->goalEnt);
    if (GameEntity* blocker = Sentient_FindBlockingEntity(rec->sentient, dir, AGENT_STEER_PROBE, goal, false)) {
      // Recorded even when no sidestep is found; SV_AgentComputeMotion clears it at the start of
      // its next run.
      rec->blockerEnt = blocker->s.number;
      float around[3];
      Vec3_Copy(dir, around);
      if (Sentient_ChooseSidestep(rec->sentient, blocker, around)) {
        Vec3_Copy(around, out);
        return true;
      }
    }
  }
  float a[3];
  Math_VectorToAngles(dir, a);
  const float dp = Math_AngleDelta(a[PITCH], ent->currentAngles[PITCH]);
  const float dy = Math_AngleDelta(a[YAW], ent->currentAngles[YAW]);
  const float sum = dp * dp + dy * dy;
  // Below 0.1 degree there is nothing to smooth, and from 110 degrees on the agent goes straight
  // in the new direction instead of swinging round in an arc.
  if (sum <= AGENT_STEER_SNAP_SQ || sum >= AGENT_STEER_WIDE_SQ) return false;
  float axis[3][3], entAxis[3][3];
  Math_AnglesToAxis(ent->currentAngles, entAxis);
  Vec3_Copy(dir, axis[0]);
  if (Math_NormalizeVec3(axis[0]) == 0.0f) return false;
  // Builds a full frame round the direction: the entity's up crossed with forward gives left, and
  // forward crossed with left gives the true up. A direction along the entity's up has no left,
  // and the wanted direction then stands.
  Vec3_Cross(entAxis[2], axis[0], axis[1]);
  if (Math_NormalizeVec3(axis[1]) == 0.0f) return false;
  Vec3_Cross(axis[0], axis[1], axis[2]);
  float target[4], current[4], turned[4];
  Math_AxisToQuat(axis, target);
  Math_AnglesToQuat(ent->currentAngles, current);
  Quat_TurnToward(current, target, SV_AgentApproachTurnRate(rec, ent->currentOrigin), turned);
  float f[3];
  Quat_ToForward(turned, f);
  const float end[3] = {ent->currentOrigin[0] + f[0] * AGENT_STEER_AHEAD, ent->currentOrigin[1] + f[1] * AGENT_STEER_AHEAD,
                        ent->currentOrigin[2] + f[2] * AGENT_STEER_AHEAD};
  const TraceShape shape = {{ent->box.centre[0], ent->box.centre[1], ent->box.centre[2]},
                            {ent->box.half[0], ent->box.half[1], ent->box.half[2]}};
  float reached[3];
  // The turned direction is not the one the path gave, so it may lead into a wall. It is taken
  // only if a walk of 36 units along it succeeds; otherwise the agent keeps to the path's
  // direction.
  if (Path_TraceWalk(ent->currentOrigin, end, ent->s.number, rec->path.traceMask, reached, PATH_STEP_HEIGHT, false,
                     false, nullptr, &shape, rec->path.parentEnt)) {
    Vec3_Copy(f, out);
  }
  return false;
}

// Writes only the target facing; SV_AgentOrient does the turning. facingSet becomes true only when
// the facing came from the motion, and tells SV_AgentOrient to keep the motion history.
void SV_AgentUpdateDesiredAngles(GameEntity* ent, const float* translation, const float* rotation, bool* facingSet) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  *facingSet = false;
  switch (rec->orientMode) {
    case AGENT_ORIENT_FACE_MOTION: {
      if (Vec3_LengthSquared(translation) <= 0.01f) break;
      const Path* path = &rec->path;
      // Just before a traverse the agent takes the yaw of the traverse node, so it starts the
      // traverse lined up and not at the slant of its approach.
      if (path->traverseIndex >= 1 && path->traverseIndex == path->lookaheadIndex &&
          path->lookaheadDist < AGENT_TRAVERSE_FACE_DIST) {
        const int n = path->points[path->traverseIndex].nodeNum;
        if (const PathNode* node = n >= 0 ? Path_NodeFromIndex(n) : nullptr) {
          Vec3_Set(rec->desiredAngles, 0.0f, node->yaw, 0.0f);
          break;
        }
      }
      float v[3];
      SV_AgentSumMotionHistory(rec, v);
      v[2] = 0.0f;
      // The history may cancel out or hold only height, which gives no yaw; this step's
      // translation is used then.
      if (v[0] == 0.0f && v[1] == 0.0f) Vec3_Copy(translation, v);
      float a[3];
      Math_VectorToAngles(v, a);
      Vec3_Set(rec->desiredAngles, 0.0f, a[YAW], 0.0f);
      *facingSet = true;
      break;
    }
    case AGENT_ORIENT_FACE_ANGLE_ABS:
    case AGENT_ORIENT_FACE_ANGLE_REL: {
      float q[4], axis[3][3];
      // The animation's rotation turns the target as well. SV_AgentOrient turns the current angles
      // by the same rotation, so a turning animation carries both along and the turn rate is spent
      // only on the difference.
      QuatOfAnglesTurnedBy(rec->desiredAngles, rotation, q);
      Quat_ToAxis(q, axis);
      Math_AxisToAngles(axis, rec->desiredAngles);
      break;
    }
    case AGENT_ORIENT_FACE_ENEMY: {
      const GameEntity* enemy = rec->sentient ? EntHandle_GetEnt(&rec->sentient->enemy) : nullptr;
      // With no enemy the earlier desired angles stay in force.
      if (!enemy) break;
      float d[3], a[3];
      Vec3_Sub(enemy->currentOrigin, ent->currentOrigin, d);
      Math_VectorToAngles(d, a);
      Vec3_Set(rec->desiredAngles, 0.0f, a[YAW], 0.0f);
      break;
    }
    default:
      break;
  }
}

void SV_AgentOrient(GameEntity* ent, const float* translation, const float* rotation) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  bool facingSet = false;
  SV_AgentUpdateDesiredAngles(ent, translation, rotation, &facingSet);
  // Points into the move block, so the roll change below remains in the desired angles after this
  // step.
  float* want = rec->desiredAngles;
  float diff[3];
  for (int i = 0; i < 3; i++) diff[i] = Math_AngleDelta(want[i], ent->currentAngles[i]);
  // At almost half a turn the way round is barely determined. One degree of roll, away from zero,
  // moves the target off the exact opposite.
  if (std::fabs(diff[YAW]) > AGENT_ROLL_NUDGE_YAW) want[ROLL] += want[ROLL] < 0.0f ? -1.0f : 1.0f;
  // Within one degree overall the target is taken exactly, which ends the turn. This return comes
  // before the history reset below.
  if (diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2] <= AGENT_SNAP_SQ) {
    SetAngles(ent, want);
    return;
  }
  float current[4], target[4], turned[4];
  QuatOfAnglesTurnedBy(ent->currentAngles, rotation, current);
  Math_AnglesToQuat(want, target);
  Quat_TurnToward(current, target, rec->turnRate, turned);
  const float len = turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2] + turned[3] * turned[3];
  if (len > 0.0f) {
    float angles[3];
    Quat_ToAngles(turned, angles);
    SetAngles(ent, angles);
  } else {
    SetAngles(ent, want);
  }
  // The facing did not come from the motion, so the history is restarted from the new forward
  // vector. A later switch to facing the motion then begins from where the agent looks.
  if (!facingSet) ClearHistoryToForward(ent, rec);
}

// Turns the translation from the animation's frame into world space, in place, hence the copy in
// t. It has to follow SV_AgentOrient, which brings the desired angles up to date. With a yaw of 90
// degrees, (10, 0, 0) becomes (0, 10, 0).
void SV_AgentApplyAnimFrame(GameEntity* ent, float* translation) {
  const AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  float axis[3][3];
  Math_AnglesToAxis((rec->moveFlags & AGENT_MOVE_FACE_REL_GIVEN) ? rec->faceRefAngles : rec->desiredAngles, axis);
  const float t[3] = {translation[0], translation[1], translation[2]};
  for (int i = 0; i < 3; i++) translation[i] = t[0] * axis[0][i] + t[1] * axis[1][i] + t[2] * axis[2][i];
}

// Pitches the body to the slope between the origin and the ground under the hind legs. The probe
// point is found with pitch left out, so the last step's tilt does not shift it.
void SV_AgentAlignToGround(GameEntity* ent) {
  const AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  const float flat[3] = {0.0f, ent->currentAngles[YAW], ent->currentAngles[ROLL]};
  float f[3];
  Math_AngleVectors(flat, f, nullptr, nullptr);
  float c[3];
  Vec3_MA(ent->currentOrigin, rec->hindlegstraceoffset, f, c);
  const float start[3] = {c[0], c[1], c[2] + AGENT_HINDLEGS_PROBE};
  const float end[3] = {c[0], c[1], c[2] - AGENT_HINDLEGS_PROBE};
  TraceResult tr{};
  G_TraceBox(&tr, start, end, &ent->box, AGENT_GROUND_NONE, AGENT_GROUND_MASK);
  float pitch = 0.0f;
  // A probe that starts in solid or finds no ground within 18 units either way leaves the agent
  // level.
  if (!tr.startSolid && !tr.allSolid && tr.fraction < 1.0f) {
    float hit[3], v[3];
    for (int i = 0; i < 3; i++) hit[i] = start[i] + (end[i] - start[i]) * tr.fraction;
    Vec3_Sub(ent->currentOrigin, hit, v);
    Math_NormalizeVec3(v);
    // The clamp keeps rounding above 1 out of acos. Positive pitch looks down, so an origin higher
    // than the hind legs gets a negative one. With an offset of -20 and ground 5 units lower
    // there, the angle is about 14 degrees and the pitch -14.
    pitch = std::acos(std::clamp(Vec3_Dot(v, f), 0.0f, 1.0f)) * MATH_RAD2DEG;
    if (v[2] > f[2]) pitch = -pitch;
  }
  ent->currentAngles[PITCH] = pitch;
  ent->currentAngles[ROLL] = 0.0f;
}

// ---- the modes ----

void SV_AgentComputeMotion(GameEntity* ent, float* translation, float* rotation) {
  // Plans the step without moving the entity. Code moves give a translation in world space; the
  // delta mode leaves its translation in the animation's frame, which SV_AgentMotionStep turns
  // later. Modes not handled here give no motion.
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  Path* path = &rec->path;
  rec->blockerEnt = AGENT_BLOCKER_NONE;
  Vec3_Set(translation, 0.0f, 0.0f, 0.0f);
  Identity(rotation);
  const int32_t now = Now();
  float t[3], q[4];
  switch (rec->animMode) {
    case AGENT_ANIM_CODE_MOVE:
    case AGENT_ANIM_CODE_MOVE_SLIDE: {
      if (!Path_Exists(path)) {
        ClearHistoryToForward(ent, rec);
        return;
      }
      SV_AgentRefreshPath(ent);
      float d[3];
      // Inside solid the path's lookahead is not used: the agent heads straight for the last path
      // point until SV_AgentMotionStep finds it free again.
      if (rec->moveFlags & AGENT_MOVE_IN_SOLID) {
        float last[3];
        Path_GetPointWorld(path, path->pointCount - 1, last);
        Vec3_Sub(last, ent->currentOrigin, d);
        Math_NormalizeVec3(d);
      } else {
        Path_GetLookaheadDirWorld(path, d);
        // A flat path keeps its slope in the direction's height.
        if (!(path->flags & PATH_FLAG_3D)) d[2] = 0.0f;
      }
      float steered[3];
      // After a sidestep the agent is off its line, so the path is told to look twice as far
      // ahead.
      if (SV_AgentSteer(ent, rec, d, steered)) path->lookaheadAmount *= 2.0f;
      float unit[3];
      // A direction this steep, more than 0.8 of its length upward, is reported to scripts as a
      // bad path with the path's end as the argument. The agent still moves on in this step.
      if (Vec3NormalizeTo(steered, unit) > 0.0f && unit[2] > AGENT_STEEP_Z && Scr_IsSystemActive()) {
        float end[3];
        Path_GetEndPosWorld(path, end);
        Scr_AddVector(end);
        Scr_NotifyEntity(ent, scr_const.bad_path, 1);
      }
      float local[3];
      if (rec->animMode == AGENT_ANIM_CODE_MOVE_SLIDE) {
        Vec3_Set(local, AGENT_SLIDE_STEP, 0.0f, 0.0f);
      } else {
        RootMotion(ent, 0, t, q);
        // The animation supplies how far to go, the steered direction where to. Sideways motion is
        // dropped unless the option keeps it, so that a swaying animation does not pull the agent
        // off its path.
        local[0] = t[0] * rec->animScaleXY;
        local[1] = (rec->optionFlags & AGENT_OPTION_KEEP_SIDEWAYS) ? t[1] * rec->animScaleXY : 0.0f;
        local[2] = t[2] * rec->animScaleZ;
      }
      float angles[3], axis[3][3];
      Math_VectorToAngles(steered, angles);
      Math_AnglesToAxis(angles, axis);
      for (int i = 0; i < 3; i++) translation[i] = local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
      const float len = Vec3_Length(translation);
      // The step must not pass the lookahead point, or a corner would be overshot. A step of 10
      // with 4 units left is scaled by 0.4.
      if (len > path->lookaheadDist && len > 0.0f) Vec3_Scale(translation, path->lookaheadDist / len, translation);
      return;
    }
    case AGENT_ANIM_DELTAS:
      RootMotion(ent, 1, t, q);
      Vec3_Set(translation, t[0] * rec->animScaleXY, t[1] * rec->animScaleXY, t[2] * rec->animScaleZ);
      std::memcpy(rotation, q, sizeof(q));
      break;
    case AGENT_ANIM_ANGLE_DELTA:
      RootMotion(ent, 1, t, q);
      std::memcpy(rotation, q, sizeof(q));
      return;
    case AGENT_ANIM_JUMP: {
      AgentJump* j = &rec->special.jump;
      float target[3];
      // The position follows from the elapsed time alone, and the translation is measured from
      // where the entity stands, so an error in one step is made up in the next and does not add
      // up.
      if (now < j->endTime) {
        const float e = static_cast<float>(now - j->startTime) / 1000.0f;
        float h[2] = {j->end[0] - j->start[0], j->end[1] - j->start[1]};
        Vec2_Normalize(h);
        target[0] = j->start[0] + h[0] * j->speed * e;
        target[1] = j->start[1] + h[1] * j->speed * e;
        target[2] = j->start[2] + j->vz0 * e - AGENT_HALF_GRAVITY * e * e;
      } else {
        Vec3_Copy(j->end, target);
        j->landed = 1;
        if (Scr_IsSystemActive()) Scr_NotifyEntity(ent, scr_const.traverse_complete, 0);
      }
      Vec3_Sub(target, ent->currentOrigin, translation);
      break;
    }
    case AGENT_ANIM_LERP: {
      AgentLerp* l = &rec->special.lerp;
      RootMotion(ent, 1, t, q);
      std::memcpy(rotation, q, sizeof(q));
      float target[3];
      // The animation's height is summed over the steps and laid on top of the straight line, so
      // the body can rise and fall on the way. From the end time on, the exact end is used without
      // it.
      if (now < l->endTime) {
        const float span = static_cast<float>(l->endTime - l->startTime);
        const float f = span > 0.0f ? static_cast<float>(now - l->startTime) / span : 1.0f;
        for (int i = 0; i < 3; i++) target[i] = l->start[i] + (l->end[i] - l->start[i]) * f;
        l->animZ += t[2];
        target[2] += l->animZ;
      } else {
        Vec3_Copy(l->end, target);
      }
      Vec3_Sub(target, ent->currentOrigin, translation);
      break;
    }
    default:
      return;
  }
  if (Path_Exists(path)) SV_AgentRefreshPathAfterMove(ent, translation);
}

// Plays the animation as if rooted at the alignment frame: its root transform so far is placed in
// that frame to give the origin. The rotation is approached at the turn rate, starting from the
// current angles turned by this step's animation. Results go to the caller; only the correction is
// changed here.
void SV_AgentScriptedAlignmentStep(GameEntity* ent, AgentMoveBlock* rec, float* origin, float* angles) {
  AgentAlignment* a = &rec->special.align;
  float ta[3] = {}, qa[4];
  Identity(qa);
  if (const DObj* dobj = AgentDObj(ent)) XAnim_GetRootTransform(dobj, ta, qa);
  float p[3];
  for (int i = 0; i < 3; i++) p[i] = a->origin[i] + ta[0] * a->axis[0][i] + ta[1] * a->axis[1][i] + ta[2] * a->axis[2][i];
  float qAxis[3][3], r[3][3];
  Quat_ToAxis(qa, qAxis);
  AxisMultiply(qAxis, a->axis, r);
  Vec3_ApplyBoundedStep(p, a->correction, 1.0f);
  float t[3], step[4], current[4], target[4], turned[4];
  RootMotion(ent, 0, t, step);
  QuatOfAnglesTurnedBy(ent->currentAngles, step, current);
  Math_AxisToQuat(r, target);
  Quat_TurnToward(current, target, rec->turnRate, turned);
  Vec3_Copy(p, origin);
  Quat_ToAngles(turned, angles);
}

// Finds the entity placement that puts its own tag on the target tag, from own × placed = target.
// Without rotation, an own tag at (10, 0, 50) and a target at (100, 0, 50) place the entity at
// (90, 0, 0).
void SV_AgentTagAlignment(const Mat43 ownTag, const Mat43 target, float* pos, float* angles) {
  Mat43 inverse, placed;
  Mat43_InverseRigid(ownTag, inverse);
  Mat43_Multiply(inverse, target, placed);
  Vec3_Copy(placed[3], pos);
  Math_AxisToAngles(placed, angles);
}

// Where this step's animation alone would take the entity, in position and angles.
// SV_AgentLinkedStep uses it as the starting side of its blend.
void SV_AgentTagDelta(GameEntity* ent, float* pos, float* angles) {
  const AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  float t[3], q[4], axis[3][3];
  RootMotion(ent, 1, t, q);
  Math_AnglesToAxis(ent->currentAngles, axis);
  const float local[3] = {t[0] * rec->animScaleXY, t[1] * rec->animScaleXY, t[2] * rec->animScaleZ};
  for (int i = 0; i < 3; i++) {
    pos[i] = ent->currentOrigin[i] + local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
  }
  float turned[4], turnedAxis[3][3];
  QuatOfAnglesTurnedBy(ent->currentAngles, q, turned);
  Quat_ToAxis(turned, turnedAxis);
  Math_AxisToAngles(turnedAxis, angles);
}

bool SV_AgentLinkedStep(GameEntity* ent, float* translation) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  AgentLink* link = &rec->special.link;
  Mat43 targetTag, ownTag;
  // A target that is missing or gone, or a tag that cannot be found, ends the step before anything
  // is changed; the caller then moves the agent nowhere.
  if (!link->target || !link->target->inUse || !G_GetEntityTagTransform(link->target, link->targetTag, targetTag) ||
      !G_GetEntityTagModelTransform(ent, link->ownTag, ownTag)) {
    return false;
  }
  float pt[3], at[3];
  SV_AgentTagAlignment(ownTag, targetTag, pt, at);
  float p[3], a[3];
  Vec3_Copy(pt, p);
  Vec3_Copy(at, a);
  if (link->posBlend > 0.0f || link->angleBlend > 0.0f) {
    const float dt = static_cast<float>(G_GetLevel()->frameTime) / 1000.0f;
    float pa[3], aa[3];
    SV_AgentTagDelta(ent, pa, aa);
    if (link->posBlend > 0.0f) {
      // The blend value is the time left in seconds, and multiplying it by 1 - f takes dt off it.
      // With 0.2 left and steps of 0.05, f runs 1/4, 1/3, 1/2, 1, which closes the gap evenly and
      // ends on the tag.
      const float f = std::clamp(dt / link->posBlend, 0.0f, 1.0f);
      for (int i = 0; i < 3; i++) p[i] = pa[i] + (pt[i] - pa[i]) * f;
      link->posBlend *= 1.0f - f;
    }
    if (link->angleBlend > 0.0f) {
      const float g = std::clamp(dt / link->angleBlend, 0.0f, 1.0f);
      // Blends along the shortest way round, so going from 350 to 10 degrees passes through 0 and
      // not back through 180.
      for (int i = 0; i < 3; i++) a[i] = aa[i] + Math_AngleDelta(at[i], aa[i]) * g;
      link->angleBlend *= 1.0f - g;
    }
  }
  Vec3_Sub(p, ent->currentOrigin, translation);
  Vec3_Copy(a, rec->desiredAngles);
  SetAngles(ent, a);
  if (Path_Exists(&rec->path)) SV_AgentRefreshPathAfterMove(ent, translation);
  return true;
}

// ---- the step ----

void SV_AgentMotionStep(GameEntity* ent) {
  // One step runs in a fixed order: plan translation and facing, move by physics, update the solid
  // state and motion history, tilt to the ground, copy the player state to the entity, then handle
  // events, link and touch. Events and touches may remove the entity, hence the repeated checks.
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (!rec) return;
  PlayerState* ps = &ent->agent->ps;
  AgentMove move{};
  move.pm.ps = ps;
  move.pm.tracemask = ent->clipmask;
  move.pm.bounds = ent->box;
  move.pm.gameModule = GAME_MODULE_GAME;
  const Bounds saved = ent->box;
  int mode = rec->physicsMode;
  // Kept from before the move, so that events raised during this step can be told from older ones
  // further down.
  const uint32_t oldSequence = ps->eventSequence;
  const int32_t now = Now();

  float translation[3] = {}, rotation[4];
  Identity(rotation);
  if (rec->animMode == AGENT_ANIM_ALIGNED) {
    float origin[3], angles[3];
    SV_AgentScriptedAlignmentStep(ent, rec, origin, angles);
    Vec3_Copy(angles, rec->desiredAngles);
    SetAngles(ent, angles);
    Vec3_Sub(origin, ent->currentOrigin, translation);
    // An aligned animation goes where it is placed, through whatever is there, unless the option
    // asks for collision. Only the local mode changes; the one in the move block stays.
    if (!(rec->optionFlags & AGENT_OPTION_COLLIDE_AGENTS)) mode = AGENT_PHYSICS_NOCLIP;
  } else if (!(ps->moveFlags & PMF_FROZEN)) {
    // The linked step needs both modes set to linked, since it decides position and angles
    // together. It has already set the angles, so SV_AgentOrient is not run.
    if (rec->animMode == AGENT_ANIM_LINKED && rec->orientMode == AGENT_ORIENT_LINKED) {
      if (!SV_AgentLinkedStep(ent, translation)) Vec3_Set(translation, 0.0f, 0.0f, 0.0f);
    } else {
      SV_AgentComputeMotion(ent, translation, rotation);
      SV_AgentOrient(ent, translation, rotation);
      if (rec->animMode == AGENT_ANIM_DELTAS) SV_AgentApplyAnimFrame(ent, translation);
    }
  }
  // The code above can notify scripts. The step goes on only while the entity is in use and still
  // owns this move block, as rec would otherwise belong to something else.
  if (!ent->inUse || SV_AgentMoveBlock(ent) != rec) return;

  int surface = 0;
  const bool stuck = SV_AgentPhysicsStep(ent, &move, translation, mode, now, BreakThrough(rec), &surface) != 0;
  TraceResult probe{};
  // A trace of no length at the new origin shows whether the box now overlaps something solid,
  // even where the physics step did not report being stuck.
  G_TraceBox(&probe, ps->origin, ps->origin, &ent->box, ent->s.number, ent->clipmask);
  const bool inSolid = stuck || probe.startSolid || probe.allSolid;
  rec->surfacetype = static_cast<uint16_t>(surface);
  // Without collision, being inside solid is normal, so the flag is left as it was and scripts
  // hear nothing. Otherwise they are told only when the state changes, not on each step.
  if (mode != AGENT_PHYSICS_NOCLIP) {
    const bool was = rec->moveFlags & AGENT_MOVE_IN_SOLID;
    if (inSolid) {
      rec->moveFlags |= AGENT_MOVE_IN_SOLID;
    } else {
      rec->moveFlags &= static_cast<uint8_t>(~AGENT_MOVE_IN_SOLID);
    }
    if (!was && inSolid && Scr_IsSystemActive()) {
      Scr_NotifyEntity(ent, scr_const.insolid, 0);
    } else if (was && !inSolid) {
      // The path belonged to the time in solid, when the agent headed straight for its end. It
      // starts over idle, and a new path must be given.
      SV_AgentClearPath(ent, rec);
      SV_AgentSetMoveState(ent, AGENT_STATE_IDLE);
      if (Scr_IsSystemActive()) Scr_NotifyEntity(ent, scr_const.notinsolid, 0);
    }
    if (!ent->inUse || SV_AgentMoveBlock(ent) != rec) return;
  }
  if (rec->animMode == AGENT_ANIM_CODE_MOVE || rec->animMode == AGENT_ANIM_CODE_MOVE_SLIDE) {
    float v[3];
    Vec3_Copy(ps->velocity, v);
    Math_NormalizeVec3(v);
    // The direction is that of the velocity after the physics step, the length that of the planned
    // translation. An agent sliding along a wall thus comes to face along the wall.
    Vec3_Scale(v, Vec3_Length(translation), v);
    SV_AgentAddMotionHistory(rec, v);
  }
  // Tilting needs ground contact and gravity. Classes whose controllers are of the yaw type are
  // left out.
  if (rec->hindlegstraceoffset != 0.0f && ps->groundEntityNum != AGENT_GROUND_NONE && mode == AGENT_PHYSICS_GRAVITY) {
    const AnimClass* cls = BG_GetAnimClassForEntity(&ent->s);
    if (!cls || cls->controllerType != ANIM_CLASS_CONTROLLERS_YAW) {
      SV_AgentAlignToGround(ent);
      Vec3_Copy(ent->currentAngles, ps->viewAngles);
    }
  }
  if (ps->eventSequence != oldSequence) ent->eventTime = ent->lastEventTime = now;
  BG_PlayerStateToEntityState(ps, &ent->s, true);
  // Puts back the box the step started with, before the entity is linked with it.
  ent->box = saved;
  BG_PlayerStateToEntityStateEvents(ps, &ent->s, GAME_MODULE_GAME);
  SV_AgentProcessEvents(ent, oldSequence);
  if (!ent->inUse) return;
  SV_LinkEntity(ent);
  SV_AgentTouchMoveList(ent, &move.pm);
  if (!ent->inUse) return;
  Vec3_Copy(ps->origin, ent->currentOrigin);
}

// ---- set-up for the agent methods ----

float SV_AgentStartJump(GameEntity* ent, const float* start, const float* end, float speed) {
  // Solves the launch speed so that the arc passes through the end after t seconds. For 100 units
  // across, 20 up and a speed of 200, t is 0.5 and vz0 about 266.8: 133.4 of rise less 113.4 of
  // fall gives 20. The speed must be above zero and the ends apart horizontally, as both are
  // divided by.
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (!rec) return 0.0f;
  AgentJump* j = &rec->special.jump;
  const float dx = end[0] - start[0], dy = end[1] - start[1];
  const float t = std::sqrt(dx * dx + dy * dy) / speed;
  Vec3_Copy(start, j->start);
  Vec3_Copy(end, j->end);
  j->speed = speed;
  j->vz0 = (end[2] - start[2] + AGENT_HALF_GRAVITY * t * t) / t;
  j->startTime = Now();
  j->endTime = Now() + static_cast<int32_t>(t * 1000.0f);
  j->cleared = 0;
  j->clearedByte = 0;
  j->landed = 0;
  rec->animMode = AGENT_ANIM_JUMP;
  return t;
}

// Returns the level time in milliseconds at which the move ends, or 0 when the entity has no move
// block. Zero seconds makes the next step go straight to the end.
int32_t SV_AgentStartLerp(GameEntity* ent, const float* start, const float* end, float seconds) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (!rec) return 0;
  AgentLerp* l = &rec->special.lerp;
  rec->animMode = AGENT_ANIM_LERP;
  Vec3_Copy(start, l->start);
  Vec3_Copy(end, l->end);
  l->startTime = Now();
  l->endTime = Now() + static_cast<int32_t>(seconds * 1000.0f);
  l->animZ = 0.0f;
  return l->endTime;
}

void SV_AgentStartScriptedAlignment(GameEntity* ent, uint32_t anim, const float* origin, const float* angles) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (!rec) return;
  AgentAlignment* a = &rec->special.align;
  // The orientation mode set here does not steer the aligned animation, which sets its own angles
  // at each step; it is what holds once another animation mode takes over.
  rec->animMode = AGENT_ANIM_ALIGNED;
  rec->orientMode = AGENT_ORIENT_FACE_ANGLE_ABS;
  Vec3_Copy(angles, rec->desiredAngles);
  Math_AnglesToAxis(angles, a->axis);
  Vec3_Copy(origin, a->origin);
  a->anim = static_cast<uint16_t>(anim);
  float ta[3] = {}, qa[4];
  if (const DObj* dobj = AgentDObj(ent)) XAnim_GetRootTransform(dobj, ta, qa);
  for (int i = 0; i < 3; i++) {
    const float placed = origin[i] + ta[0] * a->axis[0][i] + ta[1] * a->axis[1][i] + ta[2] * a->axis[2][i];
    // The offset from where the animation places the root now to where the entity stands.
    // SV_AgentScriptedAlignmentStep uses it up by one unit at a time.
    a->correction[i] = ent->currentOrigin[i] - placed;
  }
}

void SV_AgentSetAnimMode(GameEntity* ent, int mode) {
  if (AgentMoveBlock* rec = SV_AgentMoveBlock(ent)) rec->animMode = mode;
}

void SV_AgentSetOrientMode(GameEntity* ent, int mode) {
  if (AgentMoveBlock* rec = SV_AgentMoveBlock(ent)) rec->orientMode = mode;
}

void SV_AgentSetPhysicsMode(GameEntity* ent, int mode) {
  if (AgentMoveBlock* rec = SV_AgentMoveBlock(ent)) rec->physicsMode = mode;
}

// Stays true until the first motion step at or after the end time sets landed. Leaving the jump
// mode also makes it false, whether or not the agent arrived.
bool SV_AgentJumpUnfinished(const GameEntity* ent) {
  const AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  return rec && rec->animMode == AGENT_ANIM_JUMP && !rec->special.jump.landed;
}

const char* SV_AgentGetPhysicsModeName(const GameEntity* ent) {
  // Indexed by the physics mode, so the names must keep the order of the mode numbers. A missing
  // move block or a number out of range reads as the gravity mode.
  static const char* const names[] = {"noclip", "no_gravity", "gravity"};
  const AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  const int mode = rec ? rec->physicsMode : AGENT_PHYSICS_GRAVITY;
  return names[mode >= 0 && mode <= 2 ? mode : AGENT_PHYSICS_GRAVITY];
}
