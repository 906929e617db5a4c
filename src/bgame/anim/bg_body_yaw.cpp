/*
 * Keeps the yaw of a player's body apart from the view and bends the skeleton to match lean, tilt
 * and facing. The yaw is one byte, 256 steps to the circle, and BodyYawState carries it and any
 * running turn from one step to the next. For the skeleton, target angles are computed from the
 * player's pose, the current values are eased towards them over time, and a controller record is
 * then applied to the bones.
 */
#include "bgame/anim/bg_body_yaw.h"

#include <cmath>

#include "anim/dobj_skel.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"

namespace {

constexpr int32_t IDLE_TYPE_A = 1, IDLE_TYPE_B = 2, IDLE_TYPE_PRONE = 3, IDLE_TYPE_D = 18;

// A byte difference brought into [-128, 128).
int32_t ByteDelta(uint32_t a, uint32_t b) {
  // The bias of 128 centres the range before the mask wraps it: a = 10 and b = 250 give 144 after
  // the mask and 16 as the result. Exactly half a circle comes out as -128.
  return static_cast<int32_t>((a - b + 128u) & 255u) - 128;
}

void ClearTurn(BodyYawState* state, BodyYawStep* step) {
  state->turnStartTime = 0;
  state->turnRemaining = 0;
  step->turnState = BG_TURN_NONE;
}

float YawOf(const float* v) { return Math_VectorToYaw(v); }

bool IsIdleMoveType(int32_t type) {
  return type == IDLE_TYPE_A || type == IDLE_TYPE_B || type == IDLE_TYPE_PRONE || type == IDLE_TYPE_D;
}

// Input alone is not enough: a player pushing against a wall stays under 5 units per second and
// counts as idle, as does one carried along without input. At a frameTime of 0.05 the threshold is
// 0.25 units.
bool MovedThisStep(const BodyYawStep* step) {
  if (step->forwardMove == 0 && step->rightMove == 0) return false;
  if (!step->onGround) return false;
  const float dx = step->origin[0] - step->oldOrigin[0];
  const float dy = step->origin[1] - step->oldOrigin[1];
  const float dz = step->origin[2] - step->oldOrigin[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) > 5.0f * step->frameTime;
}

// Turns the direction of travel back into a facing: travel at 120 with strafeDirection 1 gives 30.
// Strafing wins over BG_BODY_BACKWARDS when both hold. The result may leave 0 to 360, which
// BG_AngleToByte wraps.
float RunningYaw(const BodyYawStep* step) {
  const float yaw = YawOf(step->moveDir);
  if (step->strafeDirection == 1) return yaw - 90.0f;
  if (step->strafeDirection == 2) return yaw + 90.0f;
  if (step->moveFlags & BG_BODY_BACKWARDS) return yaw - 180.0f;
  return yaw;
}

// Step 2 of the idle turn: start a turn when the view is far enough ahead, then spread the
// turn's steps over its duration.
uint32_t AdvanceTurn(BodyYawState* state, BodyYawStep* step, uint32_t view, uint32_t body) {
  int32_t elapsed = step->commandTime - state->turnStartTime;
  bool began = false;
  if (elapsed >= BG_TURN_REPEAT_MS) {
    const int32_t d = ByteDelta(view, body);
    if (std::abs(d) > BG_TURN_START_STEPS) {
      state->turnStartTime = step->commandTime;
      state->turnRemaining = BG_TURN_STEPS;
      state->turnDirection = d > 0;
      // Zero is within the wait below, so the step that begins a turn leaves the body where it is.
      elapsed = 0;
      began = true;
      step->turnState = BG_TURN_BEGAN;
    }
  }
  if (!began && elapsed >= 750) return body;
  const bool prone = (step->stanceFlags & BG_BODY_PRONE) != 0;
  const int32_t duration = prone ? 700 : (step->stanceFlags & BG_BODY_CROUCHED) ? 350 : 300;
  const int32_t wait = prone ? 150 : 50;
  if (elapsed <= wait || elapsed >= duration) return body;
  // Dividing by the time left keeps the pace even: 20 steps left at 100 of 300 ms with a 50 ms
  // frame give 5, and 15 left at 150 ms give 5 again. The return above keeps the divisor positive.
  const float share = static_cast<float>(step->msec) * static_cast<float>(state->turnRemaining) /
                      static_cast<float>(duration - elapsed);
  int32_t s = static_cast<int32_t>(share + 0.5f);
  // Near the end a frame can be longer than the time left, which would turn the body too far.
  if (s > state->turnRemaining) s = state->turnRemaining;
  state->turnRemaining -= s;
  body = (body + static_cast<uint32_t>(state->turnDirection ? s : -s)) & 255u;
  if (step->turnState != BG_TURN_BEGAN) step->turnState = BG_TURN_TURNING;
  return body;
}

}  // namespace

// Adding half a step (360 / 256 / 2) makes the truncation round to the nearest step, and
// subtracting the floor wraps negative angles too: -90 gives 192 and 359.5 gives 0.
uint32_t BG_AngleToByte(float degrees) {
  float x = (degrees + 0.703125f) / 360.0f;
  x -= std::floor(x);
  return static_cast<uint32_t>(x * 360.0f * (256.0f / 360.0f)) & 255u;
}

float BG_ByteToAngle(uint32_t byte) { return static_cast<float>(byte) * 360.0f * 0.00390625f; }

// With snap a running turn is cancelled, but the body keeps its yaw unless the lag limit pulls it
// towards the view. The caller has to store the returned byte, as state->bodyYaw is not written
// here.
uint32_t BG_IdleTurn(BodyYawState* state, BodyYawStep* step, bool snap) {
  const uint32_t view = BG_AngleToByte(step->viewYaw);
  uint32_t body = state->bodyYaw & 255u;
  step->turnState = BG_TURN_NONE;
  if (snap)
    state->turnStartTime = 0;
  else
    body = AdvanceTurn(state, step, view, body);
  const int32_t d = ByteDelta(view, body);
  if (d > BG_MAX_BODY_LAG_STEPS) body = (view - BG_MAX_BODY_LAG_STEPS) & 255u;
  if (d < -BG_MAX_BODY_LAG_STEPS) body = (view + BG_MAX_BODY_LAG_STEPS) & 255u;
  return body;
}

// The first case that fits wins: ladder, movement, prone view, idle turn. Setting force skips the
// movement test and snaps the idle turn, but the ladder and prone cases still come first.
void BG_UpdateBodyYaw(BodyYawState* state, BodyYawStep* step, bool force) {
  if (step->moveFlags & BG_BODY_ON_LADDER) {
    state->bodyYaw = BG_AngleToByte(YawOf(step->ladderDir) + 180.0f);
    ClearTurn(state, step);
    return;
  }
  if (!force && MovedThisStep(step)) {
    state->bodyYaw = BG_AngleToByte((step->moveFlags & BG_BODY_FACE_VIEW) ? step->viewYaw : RunningYaw(step));
    ClearTurn(state, step);
    return;
  }
  if (step->proneFacesView) {
    state->bodyYaw = BG_AngleToByte(step->viewYaw);
    ClearTurn(state, step);
    return;
  }
  state->bodyYaw = BG_IdleTurn(state, step, force || !IsIdleMoveType(step->animMoveType));
}

namespace {

void Set(float* out, int vec, float x, float y, float z) {
  out[vec * 3 + 0] = x;
  out[vec * 3 + 1] = y;
  out[vec * 3 + 2] = z;
}

float Wrap(float degrees) { return Math_AngleDelta(degrees, 0.0f); }

}  // namespace

void BG_ComputePlayerControllerAngles(const PlayerControllerInput* in, float out[BG_CONTROLLER_VALUE_COUNT]) {
  for (int i = 0; i < BG_CONTROLLER_VALUE_COUNT; ++i) out[i] = 0.0f;
  if ((in->eFlags & 0x3800) && !(in->eFlags & 0x2000)) return;  // mounted

  const float l = Math_SignedEaseOut(in->lean);
  // Of 50 degrees per unit of l, 46.25 go to the spine here and 3.75 roll the root in the last
  // branch.
  float lean = l * 50.0f * 0.925f;
  float side = 0.0f;
  if (l != 0.0f) side = in->crouched ? (l > 0.0f ? -(l * 5.0f) : -(l * 10.0f)) : -(l * 7.0f);
  const float rootYaw = (in->eFlags & 0x40000) ? in->legsYaw : Wrap(in->legsYaw - in->viewYaw);
  float tilt = 0.0f, tiltBack = 0.0f;
  if (in->tiltA != 0.0f || in->tiltB != 0.0f) {
    tilt = Wrap(in->tiltA - in->tiltB);
    tiltBack = Wrap(in->tiltB - in->tiltA);
  }

  if (in->eFlags & 0x8) {
    Set(out, BG_CTRL_BACK_LOW, tilt, 0.0f, 0.3f * lean);
    Set(out, BG_CTRL_BACK_MID, 0.0f, 0.0f, 0.2f * lean);
    Set(out, BG_CTRL_BACK_UP, 0.0f, 0.0f, -0.2f * lean);
    Set(out, BG_CTRL_PELVIS, tiltBack, 0.0f, 0.0f);
    Set(out, BG_CTRL_ROOT_ANGLES, in->tiltA, rootYaw, 0.0f);
    Set(out, BG_CTRL_ROOT_OFFSET, 0.0f, side, 0.0f);
    return;
  }

  if (in->crouched)
    lean *= l > 0.0f ? 0.5f : 0.8f;
  else if (l > 0.0f)
    lean *= 0.7f;
  float a = 0.0f, b = 0.0f, c = 0.0f;
  if (l != 0.0f) {
    const float y = Wrap(in->torsoYaw - in->legsYaw) * MATH_DEG2RAD;
    const float pitch = in->torsoPitch;
    // Half the pitch with its sign reversed: 340 gives 10 and 20 gives -10. Splitting lean over a,
    // b and c keeps its size, since their squares add up to lean squared.
    const float h = (pitch < 180.0f ? -pitch * 0.5f : (360.0f - pitch) * 0.5f) * MATH_DEG2RAD;
    a = std::cos(y) * std::cos(h) * lean;
    b = std::sin(y) * std::cos(h) * lean;
    c = std::sin(h) * lean;
  }
  Set(out, BG_CTRL_BACK_LOW, b * 0.5f + tilt, c * 0.5f, a * 0.5f);
  Set(out, BG_CTRL_BACK_MID, b * 0.5f, c * 0.5f, a * 0.5f);
  // The upper back bends against the other two: 0.5 + 0.5 - 0.6 leaves 0.4 of the lean.
  Set(out, BG_CTRL_BACK_UP, -0.6f * b, -0.6f * c, -0.6f * a);
  Set(out, BG_CTRL_PELVIS, tiltBack, 0.0f, 0.0f);
  Set(out, BG_CTRL_ROOT_ANGLES, 0.0f, rootYaw, l * 50.0f * 0.075f);
  Set(out, BG_CTRL_ROOT_OFFSET, 0.0f, side, 0.0f);
}

void BG_ApproachVec3PerComponent(const float* target, float step, float* value) {
  for (int i = 0; i < 3; ++i) {
    const float d = target[i] - value[i];
    if (d > step)
      value[i] += step;
    else if (d < -step)
      value[i] -= step;
    else
      value[i] = target[i];
  }
}

// Moves along the straight line to the target, so the three components arrive together: at
// distance 5 a step of 1 covers a fifth of each difference.
void BG_ApproachVec3(const float* target, float step, float* value) {
  const float d[3] = {target[0] - value[0], target[1] - value[1], target[2] - value[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (length == 0.0f) return;
  const float ratio = step / length;
  if (ratio < 1.0f) {
    for (int i = 0; i < 3; ++i) value[i] += d[i] * ratio;
  } else {
    for (int i = 0; i < 3; ++i) value[i] = target[i];
  }
}

void BG_UpdatePlayerControllers(const PlayerControllerInput* in, float current[BG_CONTROLLER_VALUE_COUNT],
                                int32_t frameTime) {
  float target[BG_CONTROLLER_VALUE_COUNT];
  BG_ComputePlayerControllerAngles(in, target);
  BG_EaseControllerAngles(target, current, frameTime);
}

void BG_EaseControllerAngles(const float target[BG_CONTROLLER_VALUE_COUNT], float current[BG_CONTROLLER_VALUE_COUNT],
                             int32_t frameTime) {
  // This is 360 degrees per second: 18 in a 50 ms frame, in which the offset moves 5 units. The
  // loop relies on the angle triples being numbered without a gap up to BG_CTRL_ROOT_ANGLES.
  const float angleStep = 0.36f * static_cast<float>(frameTime);
  for (int v = BG_CTRL_BACK_LOW; v <= BG_CTRL_ROOT_ANGLES; ++v)
    BG_ApproachVec3PerComponent(target + v * 3, angleStep, current + v * 3);
  BG_ApproachVec3(target + BG_CTRL_ROOT_OFFSET * 3, 0.1f * static_cast<float>(frameTime),
                  current + BG_CTRL_ROOT_OFFSET * 3);
}

void BG_ApplyPlayerControllers(const BoneControllerRecord* record, DObj* dobj, const uint32_t* bones) {
  // Bone i takes triple i, so the record's bones must be in the order of the first four triples.
  for (int i = 0; i < 4; ++i) DObj_SetControlRotation(dobj, bones, record->bones[i], record->angles + i * 3);
  DObj_SetControlTransform(dobj, bones, 0, record->angles + BG_CTRL_ROOT_OFFSET * 3,
                           record->angles + BG_CTRL_ROOT_ANGLES * 3);
}

void BG_ApplyYawController(const BoneControllerRecord* record, DObj* dobj, const uint32_t* bones) {
  DObjAnimMat* mat = DObj_GetSkelMatrices(dobj);
  if (!mat || !DObj_ClaimBone(dobj, bones, 0)) return;
  // Dividing by 360 rather than 180 gives the half angle a quaternion needs: 90 degrees becomes pi
  // / 4.
  const float half = record->angles[BG_CTRL_ROOT_ANGLES * 3] * MATH_PI / 360.0f;
  mat[0].quat[0] = 0.0f;
  mat[0].quat[1] = std::sin(half);
  mat[0].quat[2] = 0.0f;
  mat[0].quat[3] = std::cos(half);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  DObj_SetMatTranslation(&mat[0], zero);
}

void BG_ApplyBoneControllers(const BoneControllerRecord* record, DObj* dobj, const uint32_t* bones) {
  if (record->type == BG_CONTROLLER_PLAYER)
    BG_ApplyPlayerControllers(record, dobj, bones);
  else if (record->type == BG_CONTROLLER_ROOT_YAW)
    BG_ApplyYawController(record, dobj, bones);
}
