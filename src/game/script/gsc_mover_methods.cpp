/*
 * Gives scripts control over movers: timed moves and turns, sliding, oscillation, solidity,
 * physics launches, model animation and following. A call resolves self, reads and checks its
 * arguments, then writes a trajectory or a physics body and in most cases links the entity into
 * the world again. Timed motion runs through ReadTiming and then StartPositionMove or
 * StartAngleMove. Position and angles have separate trajectories, and one that is driven by
 * animation is refused by MoverNotAnimated. Physics launches first freeze the mover at its present
 * pose and then hand its motion to the body.
 */
#include "game/script/gsc_mover_methods.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_entity_link.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_mover.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptmover.h"
#include "game/script/gsc_builtins.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

// Acceleration plus deceleration may pass the total by this factor (float bits 0x3F800004).
const float kTimeSlack = std::bit_cast<float>(0x3F800004u);
// One millisecond, the smallest step of the integer trajectory times.
constexpr float kMinMoveSeconds = 0.001f;
constexpr double kMaxMsec = 2147483647.0;
constexpr int32_t kLaunchDuration = 0x7FFFFFFF;
constexpr uint32_t kStateNotSolid = 0x1;  // entity-state flag of a not-solid brush mover
constexpr uint32_t kBrushSolidContents = 1;
constexpr uint8_t kDObjPaused = DOBJ_FLAG_TIME_FROZEN;

bool Finite(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Seconds whose milliseconds a trajectory can hold.
bool ValidSeconds(float s) { return std::isfinite(s) && std::fabs(static_cast<double>(s) * 1000.0) <= kMaxMsec; }

// All in seconds. Acceleration and deceleration are parts of the total: a total of 2 with 0.5 and
// 0.5 leaves 1 second at full speed.
struct MoverTiming {
  float total;
  float accel;
  float decel;
};

// The timing arguments from index first (total, then the optional acceleration and
// deceleration); false after the script error.
bool ReadTiming(uint32_t first, MoverTiming* t) {
  const uint32_t n = Scr_GetNumParam();
  t->total = Scr_GetFloat(first);
  // The negated comparison refuses NaN as well as zero and negative times.
  if (!(t->total > 0.0f) || !ValidSeconds(t->total)) {
    Scr_Error();
    return false;
  }
  if (t->total < kMinMoveSeconds) t->total = kMinMoveSeconds;
  t->accel = n > first + 1 ? Scr_GetFloat(first + 1) : 0.0f;
  t->decel = n > first + 2 ? Scr_GetFloat(first + 2) : 0.0f;
  if (!(t->accel >= 0.0f) || !(t->decel >= 0.0f) || !ValidSeconds(t->accel) || !ValidSeconds(t->decel)) {
    Scr_Error();
    return false;
  }
  // Float rounding can push a sum such as 0.7 + 0.3 a hair above the total. Up to the slack factor
  // this is accepted and the total is stretched to cover the sum; beyond it the script is refused.
  if (t->accel + t->decel > t->total) {
    if (t->accel + t->decel > t->total * kTimeSlack) {
      Scr_Error();
      return false;
    }
    t->total *= kTimeSlack;
  }
  return true;
}

// Raises the error and yields false, so a check can refuse within a single return expression.
bool Refuse() {
  Scr_Error();
  return false;
}

// A mover self whose position (or angle) trajectory is not animation-driven.
GameEntity* MoverNotAnimated(uint32_t entref, bool angles) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return nullptr;
  // Position and angles are tested separately: a mover whose position is animated may still be
  // turned if its angles are not.
  if ((angles ? ent->s.apos.trType : ent->s.pos.trType) == TR_ANIMATED) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

GameEntity* PositionMover(uint32_t entref) { return MoverNotAnimated(entref, false); }
GameEntity* AngleMover(uint32_t entref) { return MoverNotAnimated(entref, true); }

void StartPositionMove(GameEntity* ent, const float* target, const MoverTiming& t) {
  float start[3];
  Vec3_Copy(ent->currentOrigin, start);
  // A timed move ends a slide started by GScr_MoveSlide, as both would drive the position.
  ent->flags &= ~G_GAMEFLAG_SLIDE;
  // The setup call fills the trajectory and posMove and returns the time for the mover's next
  // think.
  ent->nextThink = G_ScriptMoverSetupMove(&ent->s.pos, SCRIPT_MOVER_POSITION, target, t.total, t.accel, t.decel,
                                          start, &ent->posMove);
  SV_LinkEntity(ent);
}

// Works like StartPositionMove on the angle trajectory with its own record, angleMove; the think
// time is the entity's single nextThink.
void StartAngleMove(GameEntity* ent, const float* target, const MoverTiming& t) {
  ent->nextThink = G_ScriptMoverSetupMove(&ent->s.apos, SCRIPT_MOVER_ANGLES, target, t.total, t.accel, t.decel,
                                          ent->currentAngles, &ent->angleMove);
  SV_LinkEntity(ent);
}

// moveX, moveY, moveZ (a distance along one world axis) and rotatePitch, rotateYaw, rotateRoll
// (one angle added to the current angles), then the timing.
void MoveOneAxis(uint32_t entref, int axis, bool angles) {
  // The axis is 0, 1, 2 for x, y, z or for pitch, yaw, roll. Moving by 50 on axis 2 from
  // (10,20,30) targets (10,20,80).
  GameEntity* ent = MoverNotAnimated(entref, angles);
  if (!ent) return;
  const float amount = Scr_GetFloat(0);
  if (!std::isfinite(amount)) {
    Scr_Error();
    return;
  }
  MoverTiming t;
  if (!ReadTiming(1, &t)) return;
  float target[3];
  Vec3_Copy(angles ? ent->currentAngles : ent->currentOrigin, target);
  target[axis] += amount;
  if (angles) {
    StartAngleMove(ent, target, t);
  } else {
    StartPositionMove(ent, target, t);
  }
}

// addPitch, addYaw, addRoll: the two axis rows other than the one turned about rotate in their
// plane, at once.
void AddAngle(uint32_t entref, int keep) {
  // The parameter keep is the row that stays fixed: 0 forward for roll, 1 left for pitch, 2 up for
  // yaw. The turn is about the mover's own axis, which differs from adding to one angle as soon as
  // the mover is already tilted.
  GameEntity* ent = AngleMover(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const float degrees = Scr_GetFloat(0);
  if (!std::isfinite(degrees)) {
    Scr_Error();
    return;
  }
  Mat33 axis;
  Math_AnglesToAxis(ent->currentAngles, axis);
  // Rows forward, left, up: about left (pitch) forward dips toward -up, about up (yaw) forward
  // turns toward left, about forward (roll) left lifts toward up.
  static const int kPairs[3][2] = {{0, 2}, {0, 1}, {1, 2}};
  static const float kSigns[3] = {-1.0f, 1.0f, 1.0f};
  // Maps the fixed row to its plane and sign: pitch uses forward and up, yaw forward and left,
  // roll left and up.
  const int which = keep == 1 ? 0 : (keep == 2 ? 1 : 2);
  const int a = kPairs[which][0], b = kPairs[which][1];
  const float s = std::sin(degrees * MATH_DEG2RAD) * kSigns[which];
  const float c = std::cos(degrees * MATH_DEG2RAD);
  // Both new rows need the old values of both, so they are built aside and copied back afterwards.
  // For a yaw of 90 degrees s is 1 and c is 0, so forward becomes the old left and left becomes
  // the old backward.
  float ra[3], rb[3];
  for (int i = 0; i < 3; i++) {
    ra[i] = axis[a][i] * c + axis[b][i] * s;
    rb[i] = axis[b][i] * c - axis[a][i] * s;
  }
  Vec3_Copy(ra, axis[a]);
  Vec3_Copy(rb, axis[b]);
  float angles[3];
  Math_AxisToAngles(axis, angles);
  // The result is set at once; there is no timing and no think.
  G_SetEntityAngles(ent, angles);
  SV_LinkEntity(ent);
}

bool IsClass(const GameEntity* ent, uint32_t name) { return ent->codeClassname == name; }

bool IsScriptModelMover(const GameEntity* ent) {
  return ent->s.eType == ET_SCRIPTMOVER && IsClass(ent, scr_const.script_model);
}

// Two velocity arguments, read only when exactly two are given.
bool ReadLaunchVelocities(float* linear, float* angular) {
  // Zeroed first, so any argument count other than two launches without a velocity instead of
  // being refused.
  Vec3_Set(linear, 0.0f, 0.0f, 0.0f);
  Vec3_Set(angular, 0.0f, 0.0f, 0.0f);
  if (Scr_GetNumParam() != 2) return true;
  Scr_GetVector(0, linear);
  Scr_GetVector(1, angular);
  return Finite(linear) && Finite(angular) ? true : Refuse();
}

// Restarts both trajectories from the present pose with the given type and velocities. No server
// physics body is made.
void ClientLaunch(uint32_t entref, uint32_t type) {
  GameEntity* ent = PositionMover(entref);
  if (!ent) return;
  // These are the two types the callers pass, so a mover launched this way cannot be launched
  // again while it still has one of them.
  if (ent->s.pos.trType == 9 || ent->s.pos.trType == 10) {
    Scr_Error();
    return;
  }
  float linear[3], angular[3];
  if (!ReadLaunchVelocities(linear, angular)) return;
  const int32_t now = G_GetLevel()->time;
  float origin[3], angles[3];
  // The pose must be evaluated before the trajectory fields it comes from are overwritten.
  BG_EvaluateTrajectory(&ent->s.pos, now, origin);
  BG_EvaluateTrajectory(&ent->s.apos, now, angles);
  Trajectory& pos = ent->s.pos;
  pos.trTime = now;
  // The largest duration, so that the launch has no practical end time.
  pos.trDuration = kLaunchDuration;
  Vec3_Copy(origin, pos.trBase);
  Vec3_Copy(linear, pos.trDelta);
  pos.trType = type;
  Trajectory& apos = ent->s.apos;
  Vec3_Copy(angles, apos.trBase);
  Vec3_Copy(angular, apos.trDelta);
  apos.trType = type;
  // A launched mover no longer collides and takes no damage.
  ent->contents = 0;
  ent->takeDamage = 0;
  SV_LinkEntity(ent);
}

// The body of a launched model: its model's physics preset and shape.
bool CreateModelBody(GameEntity* ent, const DObj* obj, const float* linear) {
  // The refusals here raise no script error; GScr_PhysicsLaunch does that for the false return.
  if (!Phys_ServerWorldExists()) return false;
  // The preset comes from the first model alone, while the shape is taken from the whole DObj.
  const XModel* model = DObj_GetNumModels(obj) ? DObj_GetModel(obj, 0) : nullptr;
  const PhysPreset* preset = model ? model->physPreset : nullptr;
  if (!preset) return false;
  float quat[4];
  Math_AnglesToQuat(ent->currentAngles, quat);
  const wqBodyHandle body = Phys_ObjCreate(PHYS_WORLD_SERVER, ent->currentOrigin, quat, linear, preset, 0);
  if (Phys_IsNullBody(body)) return false;
  G_SetEntityPhysicsBody(ent, body);
  Phys_ObjSetShapeFromDObj(obj, PHYS_WORLD_SERVER, body, false);
  // From here on the pose follows the body, so the stationary trajectories set by StationaryAtPose
  // are replaced.
  ent->s.pos.trType = TR_INTERPOLATE;
  ent->s.apos.trType = TR_INTERPOLATE;
  return true;
}

void StartBody(GameEntity* ent, const float* linear, const float* angular) {
  wqBodyHandle body;
  if (!G_GetWeaponItemBody(ent, &body)) return;
  // The body is woken first, since a sleeping body is not simulated. An entity without a body is
  // passed over silently.
  Phys_ObjSetAsleep(PHYS_WORLD_SERVER, body, false);
  Phys_ObjSetLinearVelocity(PHYS_WORLD_SERVER, body, linear);
  Phys_ObjSetAngularVelocity(PHYS_WORLD_SERVER, body, angular);
}

// Ends whatever motion is running at the point it has reached now. Both trajectories are evaluated
// before either setter changes the entity.
void StationaryAtPose(GameEntity* ent) {
  const int32_t now = G_GetLevel()->time;
  float origin[3], angles[3];
  BG_EvaluateTrajectory(&ent->s.pos, now, origin);
  BG_EvaluateTrajectory(&ent->s.apos, now, angles);
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
}

// A mover with a physics object, and its body.
GameEntity* PhysicsMover(uint32_t entref, wqBodyHandle* body) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return nullptr;
  if (!G_GetWeaponItemBody(ent, body)) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// Null for brush models, origins and lights as well as for a model without an instance, so callers
// need just one test.
DObj* ScriptModelInstance(const GameEntity* ent) {
  return IsScriptModelMover(ent) ? Com_GetServerDObj(ent->s.number) : nullptr;
}

// 0 stands for no notify.
uint32_t OptionalNotify(uint32_t index) {
  return Scr_GetNumParam() > index ? Scr_GetConstString(index) : 0;
}

// Argument 0, a finite vector, and the timing after it (with at most four arguments where
// asked); false after the script error.
bool ReadVectorAndTiming(float* v, MoverTiming* t, bool fourAtMost) {
  Scr_GetVector(0, v);
  if (!Finite(v)) {
    Scr_Error();
    return false;
  }
  if (!ReadTiming(1, t)) return false;
  // Four arguments are the vector, total, acceleration and deceleration; a fifth is refused only
  // where the caller asks for it.
  if (fourAtMost && Scr_GetNumParam() >= 5) {
    Scr_Error();
    return false;
  }
  return true;
}

}  // namespace

// Accepts self by its code class name, not by its entity type. Methods that use script-mover state
// fields must therefore test eType themselves, as GScr_SetMoverNetFlag does.
GameEntity* GScr_GetMoverSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  const uint32_t c = ent->codeClassname;
  if (c != scr_const.script_brushmodel && c != scr_const.script_model && c != scr_const.script_origin &&
      c != scr_const.light) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

void GScr_MoveTo(uint32_t entref, uint32_t) {
  GameEntity* ent = PositionMover(entref);
  if (!ent) return;
  float target[3];
  MoverTiming t;
  if (!ReadVectorAndTiming(target, &t, true)) return;
  StartPositionMove(ent, target, t);
}

void GScr_MoveX(uint32_t entref, uint32_t) { MoveOneAxis(entref, 0, false); }
void GScr_MoveY(uint32_t entref, uint32_t) { MoveOneAxis(entref, 1, false); }
void GScr_MoveZ(uint32_t entref, uint32_t) { MoveOneAxis(entref, 2, false); }

// Takes a start velocity and a time in seconds. The base is the present origin and the start time
// is now, so the path begins without a jump.
void GScr_MoveGravity(uint32_t entref, uint32_t) {
  GameEntity* ent = PositionMover(entref);
  if (!ent) return;
  float velocity[3];
  Scr_GetVector(0, velocity);
  const float time = Scr_GetFloat(1);
  if (!Finite(velocity) || !ValidSeconds(time)) {
    Scr_Error();
    return;
  }
  Trajectory& pos = ent->s.pos;
  pos.trTime = G_GetLevel()->time;
  Vec3_Copy(ent->currentOrigin, pos.trBase);
  Vec3_Copy(velocity, pos.trDelta);
  pos.trType = TR_GRAVITY;
  // ValidSeconds has checked the range before this conversion; 2.5 seconds become 2500.
  pos.trDuration = static_cast<int32_t>(time * 1000.0f);
  BG_EvaluateTrajectory(&pos, pos.trTime, ent->currentOrigin);
  SV_LinkEntity(ent);
}

// Arguments are the box centre offset, its half size and the velocity. The box is a cube: a half
// size of 8 makes it 16 wide.
void GScr_MoveSlide(uint32_t entref, uint32_t) {
  GameEntity* ent = PositionMover(entref);
  if (!ent) return;
  float offset[3], velocity[3];
  Scr_GetVector(0, offset);
  const float half = Scr_GetFloat(1);
  Scr_GetVector(2, velocity);
  if (!Finite(velocity) || !Finite(offset) || !std::isfinite(half)) {
    Scr_Error();
    return;
  }
  // The flag marks the slide as running; StartPositionMove and GScr_StopMoveSlide take it away
  // again.
  ent->flags |= G_GAMEFLAG_SLIDE;
  Vec3_Copy(offset, ent->slideBox.centre);
  Vec3_Set(ent->slideBox.half, half, half, half);
  Vec3_Copy(velocity, ent->slideVelocity);
  ent->s.pos.trType = TR_INTERPOLATE;
}

void GScr_StopMoveSlide(uint32_t entref, uint32_t) {
  GameEntity* ent = PositionMover(entref);
  if (!ent) return;
  ent->flags &= ~G_GAMEFLAG_SLIDE;
  BG_SetPosTrajectoryType(&ent->s.pos, TR_STATIONARY);
}

// Accepts the call without reading arguments, changing self or raising an error.
void GScr_MoverNoOp(uint32_t, uint32_t) {}

void GScr_RotateTo(uint32_t entref, uint32_t) {
  GameEntity* ent = AngleMover(entref);
  if (!ent) return;
  float wanted[3];
  MoverTiming t;
  if (!ReadVectorAndTiming(wanted, &t, true)) return;
  // The shortest way round.
  float target[3];
  for (int i = 0; i < 3; i++) {
    // The nearest whole turn is taken off the difference. From 350 to 10 the difference is -340,
    // floor(-0.44) is -1, and the turn becomes +20. The target is then 370, so it may lie outside
    // 0..360.
    const float x = wanted[i] - ent->currentAngles[i];
    target[i] = ent->currentAngles[i] + (x - 360.0f * std::floor(x / 360.0f + 0.5f));
  }
  StartAngleMove(ent, target, t);
}

// The delta is added as it stands, so 720 means two full turns, where GScr_RotateTo would pick the
// shortest way. Extra arguments are not refused here.
void GScr_RotateBy(uint32_t entref, uint32_t) {
  GameEntity* ent = AngleMover(entref);
  if (!ent) return;
  float delta[3];
  MoverTiming t;
  if (!ReadVectorAndTiming(delta, &t, false)) return;
  float target[3];
  Vec3_Add(ent->currentAngles, delta, target);
  StartAngleMove(ent, target, t);
}

void GScr_RotatePitch(uint32_t entref, uint32_t) { MoveOneAxis(entref, 0, true); }
void GScr_RotateYaw(uint32_t entref, uint32_t) { MoveOneAxis(entref, 1, true); }
void GScr_RotateRoll(uint32_t entref, uint32_t) { MoveOneAxis(entref, 2, true); }

void GScr_AddPitch(uint32_t entref, uint32_t) { AddAngle(entref, 1); }
void GScr_AddYaw(uint32_t entref, uint32_t) { AddAngle(entref, 2); }
void GScr_AddRoll(uint32_t entref, uint32_t) { AddAngle(entref, 0); }

// Swings the angles in a sine about the present ones. Arguments are a world direction, the
// amplitude in degrees, the period and the delay in seconds.
void GScr_OscillateAngles(uint32_t entref, uint32_t) {
  GameEntity* ent = AngleMover(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 4) {
    Scr_Error();
    return;
  }
  float dir[3];
  Scr_GetVector(0, dir);
  const float amplitude = Scr_GetFloat(1);
  const double period = Scr_GetFloat(2);
  const double delay = Scr_GetFloat(3);
  // A period under 1 ms would divide the sine's phase by zero.
  const double periodMs = std::trunc(period * 1000.0);
  // Both times are cut to whole milliseconds before the range test, so the test sees the very
  // values that are stored: a period of 0.0009 seconds becomes 0 and is refused.
  const double delayMs = std::trunc(delay * 1000.0);
  if (!Finite(dir) || !std::isfinite(amplitude) || !(periodMs >= 1.0 && periodMs <= kMaxMsec) ||
      !(std::fabs(delayMs) <= kMaxMsec)) {
    Scr_Error();
    return;
  }
  float w[3];
  Vec3NormalizeTo(dir, w);
  Vec3_Scale(w, amplitude, w);
  Mat33 axis;
  Math_AnglesToAxis(ent->currentAngles, axis);
  Trajectory& apos = ent->s.apos;
  apos.trType = TR_SINE;
  Vec3_Copy(ent->currentAngles, apos.trBase);
  // Splits the swing over the mover's own axes: the forward part goes to pitch, the negated left
  // part to roll, and yaw stays still. At zero angles the direction (1,0,0) with amplitude 10
  // gives (10,0,0).
  Vec3_Set(apos.trDelta, Vec3_Dot(axis[0], w), 0.0f, -Vec3_Dot(axis[1], w));
  // The sum is formed in 64 bits. A negative delay sets the start in the past, so the swing begins
  // part way through: time 5000 with -0.5 seconds gives 4500.
  apos.trTime = static_cast<int32_t>(static_cast<int64_t>(G_GetLevel()->time) + static_cast<int64_t>(delayMs));
  apos.trDuration = static_cast<int32_t>(periodMs);
  Vec3_Copy(ent->currentAngles, ent->angleMove.pointC);
}

// The stored flag has the opposite sense: a non-zero argument clears it and zero sets it.
void GScr_SetPlayerUnstickAllowed(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  if (ent->s.eType != ET_SCRIPTMOVER || !G_IsMoverNumber(ent->s.number)) {
    Scr_Error();
    return;
  }
  uint32_t& flags = ent->s.typeData[MOVER_TD_FLAGS];
  if (Scr_GetInt(0)) {
    flags &= ~MOVER_FLAG_NO_UNSTICK;
  } else {
    flags |= MOVER_FLAG_NO_UNSTICK;
  }
}

// The vector is a turning rate, not a target, so there is no end angle to compute; the timing says
// how long it lasts and how it ramps.
void GScr_RotateVelocity(uint32_t entref, uint32_t) {
  GameEntity* ent = AngleMover(entref);
  if (!ent) return;
  float velocity[3];
  Scr_GetVector(0, velocity);
  MoverTiming t;
  if (!Finite(velocity)) {
    Scr_Error();
    return;
  }
  if (!ReadTiming(1, &t)) return;
  G_ScriptMoverSetupRotateVelocity(&ent->s.apos, velocity, t.total, t.accel, t.decel, ent->currentAngles,
                                   &ent->angleMove);
  SV_LinkEntity(ent);
}

void GScr_Solid(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  // A script_origin is left as it is, without an error; GScr_NotSolid does the same.
  if (!ent || IsClass(ent, scr_const.script_origin)) return;
  if (IsClass(ent, scr_const.script_model)) {
    ent->contents = G_SCRIPT_MODEL_CONTENTS;
  } else {
    // Lights take this path together with brush models. The state flag and the contents must
    // change together, as GScr_NotSolid sets both the other way.
    ent->s.eFlags &= ~kStateNotSolid;
    ent->contents = kBrushSolidContents;
  }
  SV_LinkEntity(ent);
}

void GScr_NotSolid(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent || IsClass(ent, scr_const.script_origin)) return;
  ent->contents = 0;
  // Script models carry no state flag for this; their zero contents are enough, matching
  // GScr_Solid.
  if (!IsClass(ent, scr_const.script_model)) ent->s.eFlags |= kStateNotSolid;
  SV_LinkEntity(ent);
}

// Self may be any entity, not just a mover; GScr_SetCanRadiusDamage is equally open.
void GScr_SetTakeDamage(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  ent->takeDamage = static_cast<uint8_t>(Scr_GetInt(0));
}

void GScr_SetCanRadiusDamage(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  // The flag forbids radius damage, so a non-zero argument clears it.
  if (Scr_GetInt(0)) {
    ent->flags &= ~FL_NO_RADIUS_DAMAGE;
  } else {
    ent->flags |= FL_NO_RADIUS_DAMAGE;
  }
}

void GScr_ClientPhysicsLaunch(uint32_t entref, uint32_t) { ClientLaunch(entref, 9); }
void GScr_ClientPhysicsLaunchAlt(uint32_t entref, uint32_t) { ClientLaunch(entref, 10); }

// Arguments are the linear and angular velocity, then optional caps for each speed. The checks
// come first, then the pose is frozen, the body made at that pose, set moving and capped.
void GScr_PhysicsLaunch(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  const DObj* obj = ScriptModelInstance(ent);
  // A mover that already has a body is refused, so a second one cannot replace it unnoticed.
  if (ent->physObjectId || !obj || ent->s.pos.trType == TR_ANIMATED) {
    Scr_Error();
    return;
  }
  const uint32_t n = Scr_GetNumParam();
  float linear[3] = {0.0f, 0.0f, 0.0f}, angular[3] = {0.0f, 0.0f, 0.0f};
  if (n >= 2) {
    Scr_GetVector(0, linear);
    Scr_GetVector(1, angular);
  }
  const float maxLinear = n >= 3 ? Scr_GetFloat(2) : 0.0f;
  const float maxAngular = n >= 4 ? Scr_GetFloat(3) : 0.0f;
  if (!Finite(linear) || !Finite(angular) || !std::isfinite(maxLinear) || !std::isfinite(maxAngular)) {
    Scr_Error();
    return;
  }
  // Must come before CreateModelBody, which places the body at currentOrigin and currentAngles.
  StationaryAtPose(ent);
  if (!CreateModelBody(ent, obj, linear)) {
    Scr_Error();
    return;
  }
  StartBody(ent, linear, angular);
  wqBodyHandle body;
  G_GetWeaponItemBody(ent, &body);
  // The caps are set only when given; the zero defaults are not applied as limits.
  if (n >= 3) Phys_ObjSetMaxLinearSpeed(PHYS_WORLD_SERVER, body, maxLinear);
  // The script gives degrees and the body takes radians: 180 becomes about 3.14.
  if (n >= 4) Phys_ObjSetMaxAngularSpeed(PHYS_WORLD_SERVER, body, maxAngular * (MATH_PI / 180.0f));
  SV_LinkEntity(ent);
}

// The counterpart of GScr_PhysicsLaunch for items. An existing body is used again, so an item can
// be launched repeatedly.
void GScr_ItemPhysicsLaunch(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const DObj* obj = Com_GetServerDObj(ent->s.number);
  if (ent->s.eType != ET_ITEM || !obj || ent->s.pos.trType == TR_ANIMATED) {
    Scr_Error();
    return;
  }
  float linear[3], angular[3];
  if (!ReadLaunchVelocities(linear, angular)) return;
  StationaryAtPose(ent);
  if (!ent->physObjectId) G_StartWeaponItemPhysics(ent);
  // Starting the physics can fail, so the id is tested again before the velocities are set.
  if (!ent->physObjectId) {
    Scr_Error();
    return;
  }
  StartBody(ent, linear, angular);
  ent->s.pos.trType = TR_INTERPOLATE;
  ent->s.apos.trType = TR_INTERPOLATE;
  SV_LinkEntity(ent);
}

// Gives a script model the collision shape of another entity's brush model. The other entity must
// have such a shape and a non-zero model index.
void GScr_CloneBrushModel(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  if (!IsScriptModelMover(ent)) {
    Scr_Error();
    return;
  }
  const GameEntity* other = Scr_GetEntityArg(0);
  if (!other || other->shapeKind != SV_SHAPE_BRUSH_MODEL || other->modelIndex == 0) {
    Scr_Error();
    return;
  }
  // Saved because setting the brush model may replace the contents; the old bits are added to the
  // new ones afterwards.
  const uint32_t contents = ent->contents;
  // Taken out of the world while its shape changes and linked again at the end, so the world never
  // holds it under the old bounds.
  SV_UnlinkEntity(ent);
  ent->modelIndex = other->modelIndex;
  ent->shapeKind = SV_SHAPE_BRUSH_MODEL;
  SV_SetBrushModel(ent);
  ent->contents |= contents;
  SV_LinkEntity(ent);
}

// G_ScriptModelSetAnim alone serves a call without a notify name. With one, the server instance
// gets a tree of its own that plays the animation and carries the notify.
void GScr_ScriptModelPlayAnim(uint32_t entref, uint32_t) {
  GameEntity* ent = AngleMover(entref);
  if (!ent || !G_ScriptModelSetAnim(ent)) return;
  const uint32_t notify = OptionalNotify(1);
  DObj* obj = Com_GetServerDObj(ent->s.number);
  if (!notify || !obj) return;
  // The previous tree is freed before the instance is given the new one.
  G_FreeScriptModelAnimTree(ent);
  DObj_SetTree(obj, XAnim_CreateSimpleTree1(Scr_GetString(0)));
  XAnim_PlaySimpleTree1(obj, 0.0f, 1.0f, 0, notify);
}

void GScr_ScriptModelClearAnim(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  DObj* obj = ScriptModelInstance(ent);
  if (!obj) {
    Scr_Error();
    return;
  }
  // Index 0 means no animation, which GScr_ScriptModelPauseAnim tests for. Start and pause time
  // are cleared along with it.
  ent->s.typeData[MOVER_TD_ANIM_INDEX] = 0;
  ent->s.typeData[MOVER_TD_ANIM_START] = 0;
  ent->s.typeData[MOVER_TD_ANIM_PAUSE] = 0;
  // A paused instance would otherwise stay frozen for the next animation.
  obj->flags &= static_cast<uint8_t>(~kDObjPaused);
  G_ScriptModelStopAnimMove(ent);
}

// A non-zero argument pauses, zero resumes. The pause field holds the level time at which the
// pause began, and 0 means not paused.
void GScr_ScriptModelPauseAnim(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  DObj* obj = ScriptModelInstance(ent);
  if (!obj || ent->s.typeData[MOVER_TD_ANIM_INDEX] == 0) {
    Scr_Error();
    return;
  }
  const int32_t now = G_GetLevel()->time;
  uint32_t& pause = ent->s.typeData[MOVER_TD_ANIM_PAUSE];
  if (Scr_GetInt(0)) {
    // A second pause would forget how long the first one has lasted.
    if (pause == 0) pause = static_cast<uint32_t>(now);
    obj->flags |= kDObjPaused;
    return;
  }
  // Resuming what is not paused shifts nothing.
  if (pause != 0) {
    // All start times move forward by the length of the pause. Started at 400, paused at 1000 and
    // resumed at 1600, the start becomes 1000, so the animation goes on at 600 as if no time had
    // passed.
    const int32_t delta = now - static_cast<int32_t>(pause);
    ent->s.typeData[MOVER_TD_ANIM_START] += static_cast<uint32_t>(delta);
    ent->s.pos.trTime += delta;
    ent->s.apos.trTime += delta;
    pause = 0;
  }
  obj->flags &= static_cast<uint8_t>(~kDObjPaused);
}

// Plays from the mover's present pose with the notify name as argument 1. The variant below takes
// the pose from arguments 1 and 2 and the notify from argument 3.
void GScr_ScriptModelPlayAnimDeltaMotion(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  const char* name = Scr_GetString(0);
  float origin[3], angles[3];
  Vec3_Copy(ent->currentOrigin, origin);
  Vec3_Copy(ent->currentAngles, angles);
  G_ScriptModelAnimMove(ent, name ? name : "", origin, angles, OptionalNotify(1));
}

void GScr_ScriptModelPlayAnimDeltaMotionAt(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  const char* name = Scr_GetString(0);
  float origin[3], angles[3];
  Scr_GetVector(1, origin);
  Scr_GetVector(2, angles);
  if (!Finite(origin) || !Finite(angles)) {
    Scr_Error();
    return;
  }
  G_ScriptModelAnimMove(ent, name ? name : "", origin, angles, OptionalNotify(3));
}

void GScr_PhysicsSetMaxLinearSpeed(uint32_t entref, uint32_t) {
  wqBodyHandle body;
  if (!PhysicsMover(entref, &body)) return;
  const float speed = Scr_GetNumParam() ? Scr_GetFloat(0) : 0.0f;
  // A negative speed or NaN is ignored without an error. A call without arguments sets 0.
  if (speed >= 0.0f) Phys_ObjSetMaxLinearSpeed(PHYS_WORLD_SERVER, body, speed);
}

void GScr_PhysicsSetMaxAngularSpeed(uint32_t entref, uint32_t) {
  wqBodyHandle body;
  if (!PhysicsMover(entref, &body)) return;
  const float speed = Scr_GetNumParam() ? Scr_GetFloat(0) : 0.0f;
  if (speed >= 0.0f) Phys_ObjSetMaxAngularSpeed(PHYS_WORLD_SERVER, body, speed);
}

// Reads the target and then a list of option words, and sends the link only after the whole list
// was accepted. An unknown word refuses the call.
void GScr_ClientFollowEntity(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  GameEntity* target = Scr_GetEntityArg(0);
  if (!target) return;
  uint32_t options = 0;
  uint8_t bone = G_FOLLOW_NO_BONE;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  const uint32_t n = Scr_GetNumParam();
  for (uint32_t i = 1; i < n; i++) {
    if (Scr_GetType(i) != VAR_STRING) return static_cast<void>(Refuse());
    const char* option = Scr_GetString(i);
    if (!option) return static_cast<void>(Refuse());
    if (std::strcmp(option, "followstance") == 0) {
      options |= G_FOLLOW_STANCE;
    } else if (std::strcmp(option, "randomoffset") == 0) {
      options |= G_FOLLOW_RANDOM_OFFSET;
    } else if (std::strcmp(option, "bone") == 0) {
      options |= G_FOLLOW_BONE;
      // The word "bone" takes the next argument as well, hence the extra step of i. A missing or
      // unknown bone is no error: the option stays set with G_FOLLOW_NO_BONE.
      const int index = ++i < n ? SV_GetEntityBoneIndex(target, Scr_GetConstString(i)) : -1;
      bone = index >= 0 && index < G_FOLLOW_NO_BONE ? static_cast<uint8_t>(index) : G_FOLLOW_NO_BONE;
    } else if (std::strcmp(option, "fixedoffset") == 0) {
      // Unlike the bone, a missing or wrongly typed offset refuses the call.
      if (++i >= n || Scr_GetType(i) != VAR_VECTOR) return static_cast<void>(Refuse());
      options |= G_FOLLOW_FIXED_OFFSET;
      Scr_GetVector(i, offset);
    } else {
      return static_cast<void>(Refuse());
    }
  }
  G_SendEntityLink(ent->s.number, target->s.number, options, offset, bone);
}

void GScr_ClientUnfollowEntity(uint32_t entref, uint32_t) {
  if (GameEntity* ent = GScr_GetMoverSelf(entref)) G_SendEntityUnlink(ent->s.number);
}

// A physics mover's velocity as a vector, or its length.
static void AddPhysicsVelocity(uint32_t entref, void (*get)(int, wqBodyHandle, float*), bool speed) {
  // The getter is passed in, so the linear and angular builtins share the same checks and differ
  // only in what they read.
  wqBodyHandle body;
  if (!PhysicsMover(entref, &body)) return;
  float v[3];
  get(PHYS_WORLD_SERVER, body, v);
  if (speed) {
    Scr_AddFloat(Vec3_Length(v));
  } else {
    Scr_AddVector(v);
  }
}

void GScr_PhysicsGetLinearVelocity(uint32_t entref, uint32_t) {
  AddPhysicsVelocity(entref, Phys_ObjGetLinearVelocity, false);
}

void GScr_PhysicsGetLinearSpeed(uint32_t entref, uint32_t) {
  AddPhysicsVelocity(entref, Phys_ObjGetLinearVelocity, true);
}

void GScr_PhysicsGetAngularVelocity(uint32_t entref, uint32_t) {
  AddPhysicsVelocity(entref, Phys_ObjGetAngularVelocity, false);
}

void GScr_PhysicsGetAngularSpeed(uint32_t entref, uint32_t) {
  AddPhysicsVelocity(entref, Phys_ObjGetAngularVelocity, true);
}

void GScr_PhysicsStop(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  // A mover without a body has nothing to stop, so this is no error.
  if (!ent || !ent->physObjectId) return;
  // The entity may be gone once its physics has stopped, so it is marked beforehand and linked
  // only if the mark still finds it alive.
  const GEntityMark mark = G_MarkEntity(ent);
  G_MoverStopPhysics(ent);
  if (G_MarkedEntityAlive(mark)) SV_LinkEntity(ent);
}

void GScr_IsPhysicsActive(uint32_t entref, uint32_t) {
  if (GameEntity* ent = GScr_GetMoverSelf(entref)) Scr_AddInt(ent->physObjectId ? 1 : 0);
}

void GScr_SetMoverNetFlag(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetMoverSelf(entref);
  if (!ent) return;
  if (ent->s.eType != ET_SCRIPTMOVER) {
    Scr_Error();
    return;
  }
  // Added with OR, so other mover flags such as MOVER_FLAG_NO_UNSTICK are kept. No argument is
  // read.
  ent->s.typeData[MOVER_TD_FLAGS] |= MOVER_FLAG_NET;
}
