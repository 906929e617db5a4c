/*
 * Moves and turns script entities along trajectories, one timed stage after another. A set-up call
 * splits a move into speeding up, cruising and slowing down, starts the first stage that applies
 * and leaves the rest in a ScriptMoverMoveInfo. When a stage's time has run out,
 * G_ScriptMoverReached has G_ScriptMoverNextStage start the next one or bring the entity to rest,
 * and then notifies the scripts. Position and angles run as separate moves, except for
 * animation-driven models, where both trajectories start and end together. The move info must be
 * filled before a stage runs out, because the later stages are built from it alone.
 */
#include "game/g_scriptmover.h"

#include <cmath>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/cm_load.h"
#include "collision/sv_world.h"
#include "core/math/math_vector.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_mover.h"
#include "game/g_spawn.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

constexpr int kTypeDataFlagsWord = 6;  // its bit 0x80 outlives the set-up
constexpr uint32_t kTypeDataFlagsKept = 0x80;

// Cuts off fractions of a millisecond: 0.0125 s becomes 12. Linear moves to a known point
// therefore work out their speed from the result.
int32_t Msec(float seconds) { return static_cast<int32_t>(seconds * 1000.0f); }

void EvaluateAt(const Trajectory* tr, int32_t time, float* out) { BG_EvaluateTrajectory(tr, time, out); }

// The stage starts at the current level time; delta is a velocity in units per second.
void StartStage(Trajectory* tr, int32_t duration, const float* base, const float* delta, uint32_t type) {
  tr->trTime = G_GetLevel()->time;
  tr->trDuration = duration;
  Vec3_Copy(base, tr->trBase);
  Vec3_Copy(delta, tr->trDelta);
  tr->trType = type;
}

void EndMove(Trajectory* tr, const float* at) {
  Vec3_Copy(at, tr->trBase);
  tr->trTime = G_GetLevel()->time;
  BG_SetPosTrajectoryType(tr, TR_STATIONARY);
}

// The end time itself counts as run out: a start of 1000 and a duration of 500 is due at 1500. The
// 64-bit sum cannot overflow, and a resting trajectory is never due.
bool RanOut(const Trajectory& tr, int32_t time) {
  return tr.trType != TR_STATIONARY && int64_t{tr.trTime} + tr.trDuration <= int64_t{time};
}

// Wraps into -180 up to but not including 180: 190 becomes -170, and 180 becomes -180.
float WrapSigned(float x) { return x - 360.0f * std::floor(x / 360.0f + 0.5f); }

void FinishAngles(GameEntity* ent) {
  G_NormalizeMoverAngles(ent->currentAngles);
  // The base of a trajectory still in motion is left alone, as its current value is computed from
  // it.
  if (ent->s.apos.trType == TR_STATIONARY) G_NormalizeMoverAngles(ent->s.apos.trBase);
}

void Notify(GameEntity* ent, uint32_t name) {
  if (Scr_IsSystemActive()) Scr_NotifyEntity(ent, name, 0);
}

bool LoopedAnimation(const GameEntity* ent) {
  const DObj* obj = Com_GetServerDObj(ent->s.number);
  const XAnimTree* tree = obj ? DObj_GetTree(obj) : nullptr;
  // Index 1 is also the animation whose length times the move in G_ScriptModelAnimMove.
  return tree && XAnim_IsLooped(XAnim_GetAnims(tree), 1);
}

}  // namespace

// Pitch and roll end up in -180 to 180, yaw in 0 to 360, upper ends excluded.
void G_NormalizeMoverAngles(float* angles) {
  angles[0] = WrapSigned(angles[0]);
  angles[2] = WrapSigned(angles[2]);
  float yaw = angles[1] - 360.0f * std::floor(angles[1] / 360.0f);
  // A tiny negative yaw such as -0.000001 rounds to exactly 360 when 360 is added, so it is
  // brought back to 0.
  if (yaw >= 360.0f) yaw -= 360.0f;
  angles[1] = yaw;
}

// Puts the entity at rest where it stands. It overwrites svFlags, so the spawn functions must set
// their own bits after this call.
void G_SetupScriptMover(GameEntity* ent) {
  ent->handlerId = ENTITY_HANDLER_SCRIPT_MOVER;
  ent->s.eType = ET_SCRIPTMOVER;
  ent->svFlags = 0;
  EntityState& s = ent->s;
  s.otherEntityNum = static_cast<int16_t>(ENTITYNUM_NONE);
  s.typeData[MOVER_TD_FLAGS] = 0;
  s.typeData[1] = 0;
  s.typeData[2] = 0;
  s.typeData[MOVER_TD_ANIM_PAUSE] = 0;
  s.typeData[MOVER_TD_ANIM_INDEX] = 0;
  s.typeData[MOVER_TD_ANIM_START] = 0;
  s.typeData[kTypeDataFlagsWord] &= kTypeDataFlagsKept;
  Vec3_Copy(ent->currentOrigin, s.pos.trBase);
  BG_SetPosTrajectoryType(&s.pos, TR_STATIONARY);
  Vec3_Copy(ent->currentAngles, s.apos.trBase);
  BG_SetAposTrajectoryType(&s.apos, TR_STATIONARY);
  ent->flags |= G_SCRIPT_MOVER_FLAG;
}

void SP_script_brushmodel(GameEntity* ent) {
  // A brush model the map does not hold would end the level: the entity goes instead.
  if (ent->shapeKind != SV_SHAPE_BRUSH_MODEL || !CM_IsValidInlineModel(ent->modelIndex)) {
    G_ReleaseEntity(ent);
    return;
  }
  SV_SetBrushModel(ent);
  G_SetupScriptMover(ent);
  SV_LinkEntity(ent);
  if (ent->spawnFlags & 1) ent->flags |= G_BRUSHMODEL_SPAWNFLAG_FLAGS;
}

void SP_script_model(GameEntity* ent) {
  G_SetupScriptMover(ent);
  ent->svFlags |= SVF_HITBOX_SQUARE;
  ent->contents = G_SCRIPT_MODEL_CONTENTS;
  G_RefreshEntityModel(ent, true);
}

void SP_script_origin(GameEntity* ent) {
  G_SetupScriptMover(ent);
  ent->contents = 0;
  SV_LinkEntity(ent);
  ent->svFlags |= 0x1;
}

// Plans a move that reaches target after total seconds. On return, start holds the position at the
// current time, and the result is always 0.
int G_ScriptMoverSetupMove(Trajectory* tr, ScriptMoverKind, const float* target, float total, float accel,
                           float decel, float* start, ScriptMoverMoveInfo* info) {
  const int32_t now = G_GetLevel()->time;
  float d[3];
  Vec3_Sub(target, start, d);
  if (tr->trType != TR_STATIONARY) EvaluateAt(tr, now, start);
  if (accel < G_MOVER_STAGE_MIN_SECONDS && decel < G_MOVER_STAGE_MIN_SECONDS) {
    const int32_t duration = Msec(total);
    float delta[3];
    // Dividing by the whole milliseconds makes the stage end on the target: 100 units in 1.0006 s
    // run for 1000 ms at 100 units per second. The duration must not come out as 0.
    for (int i = 0; i < 3; i++) delta[i] = d[i] * 1000.0f / static_cast<float>(duration);
    StartStage(tr, duration, start, delta, TR_LINEAR_STOP);
    info->linearTime = total;
    // With no slowing down to come, the next stage call goes straight to pointC, so points A and B
    // are not needed.
    info->decelTime = 0.0f;
    Vec3_Set(info->pointA, 0.0f, 0.0f, 0.0f);
    Vec3_Set(info->pointB, 0.0f, 0.0f, 0.0f);
    Vec3_Copy(target, info->pointC);
  } else {
    info->decelTime = decel;
    info->linearTime = total - accel - decel;
    const float length = Vec3_Length(d);
    // The cruising speed, given that the speeding-up and slowing-down stages average half of it.
    // For 300 units in 4 s with 1 s at each end it is 600 / 6 = 100: 50 units, then 200, then 50.
    info->speed = 2.0f * length / (2.0f * total - accel - decel);
    float w[3];
    // A move of no length has no direction, and scaling it would divide by zero; d is already the
    // zero vector.
    if (length != 0.0f) {
      Vec3_Scale(d, info->speed / length, w);
    } else {
      Vec3_Copy(d, w);
    }
    if (accel > G_MOVER_STAGE_MIN_SECONDS) {
      StartStage(tr, Msec(accel), start, w, TR_ACCELERATE);
      // Takes the end of the stage from the evaluator itself, so that cruising starts where
      // speeding up stops.
      EvaluateAt(tr, tr->trTime + tr->trDuration, info->pointA);
    } else {
      // Without speeding up, the first stage is the cruise, or the slowing down if there is no
      // cruise either.
      Vec3_Copy(start, info->pointA);
      if (info->linearTime > G_MOVER_STAGE_MIN_SECONDS) {
        const int32_t duration = Msec(info->linearTime);
        float delta[3];
        for (int i = 0; i < 3; i++) delta[i] = w[i] * info->linearTime * 1000.0f / static_cast<float>(duration);
        StartStage(tr, duration, start, delta, TR_LINEAR_STOP);
      } else {
        StartStage(tr, Msec(decel), start, w, TR_DECELERATE);
      }
    }
    // Point B is where cruising ends and slowing down begins. Point C is the target itself, so
    // rounding in the stages cannot shift the final position.
    Vec3_MA(info->pointA, info->linearTime, w, info->pointB);
    Vec3_Copy(target, info->pointC);
  }
  if (now == 0) {
    // Time 0 is no time at all to the clients' interpolation.
    tr->trTime = 1;
    // The start moved by one, so the duration gives one back and the end time holds: 0 + 500
    // equals 1 + 499.
    if (tr->trDuration > 1) tr->trDuration -= 1;
  }
  EvaluateAt(tr, now, start);
  return 0;
}

// Unlike a move to a target, this has only a velocity and times, so the final angles are worked
// out here for the last stage to settle on.
void G_ScriptMoverSetupRotateVelocity(Trajectory* tr, const float* velocity, float total, float accel, float decel,
                                      float* angles, ScriptMoverMoveInfo* info) {
  const int32_t now = G_GetLevel()->time;
  if (tr->trType != TR_STATIONARY) EvaluateAt(tr, now, angles);
  if (accel == 0.0f && decel == 0.0f) {
    StartStage(tr, Msec(total), angles, velocity, TR_LINEAR_STOP);
    info->linearTime = total;
    info->decelTime = 0.0f;
    Vec3_Set(info->pointA, 0.0f, 0.0f, 0.0f);
    // The end of the single stage is the resting place.
    EvaluateAt(tr, tr->trTime + tr->trDuration, info->pointC);
  } else {
    info->decelTime = decel;
    info->linearTime = total - accel - decel;
    info->speed = Vec3_Length(velocity);
    if (accel != 0.0f) {
      StartStage(tr, Msec(accel), angles, velocity, TR_ACCELERATE);
      EvaluateAt(tr, tr->trTime + tr->trDuration, info->pointA);
    } else {
      Vec3_Copy(angles, info->pointA);
      if (info->linearTime != 0.0f) {
        StartStage(tr, Msec(info->linearTime), angles, velocity, TR_LINEAR_STOP);
      } else {
        StartStage(tr, Msec(decel), angles, velocity, TR_DECELERATE);
      }
    }
    Vec3_MA(info->pointA, info->linearTime, velocity, info->pointB);
    if (decel == 0.0f) {
      Vec3_Copy(info->pointB, info->pointC);
    } else {
      const int32_t duration = Msec(decel);
      // Evaluates the slowing-down stage at its own end, starting from point B, to find where the
      // turn will stop.
      BG_EvaluateTrajectoryPos(TR_DECELERATE, 0, duration, info->pointB, velocity, duration, info->pointC);
    }
  }
  EvaluateAt(tr, now, angles);
}

// Starts the stage that follows the current one and returns 0, or puts the trajectory at rest and
// returns 1. Stages that come to no time are skipped.
int G_ScriptMoverNextStage(Trajectory* tr, ScriptMoverKind, ScriptMoverMoveInfo* info) {
  const int32_t now = G_GetLevel()->time;
  const int32_t linear = Msec(info->linearTime);
  if (tr->trType == TR_ACCELERATE && linear > 0) {
    float delta[3];
    Vec3_Sub(info->pointB, info->pointA, delta);
    // Speed from the two points and the whole milliseconds, so the stage ends at point B: 200
    // units in 2000 ms scale by 0.5 to 100 per second.
    Vec3_Scale(delta, 1000.0f / static_cast<float>(linear), delta);
    StartStage(tr, linear, info->pointA, delta, TR_LINEAR_STOP);
    return 0;
  }
  if ((tr->trType == TR_ACCELERATE || tr->trType == TR_LINEAR_STOP) && info->decelTime > 0.0f) {
    float dir[3];
    Vec3_Sub(info->pointC, info->pointB, dir);
    Math_NormalizeVec3(dir);
    // Slowing down begins at the cruising speed, so there is no jump between the stages.
    Vec3_Scale(dir, info->speed, dir);
    StartStage(tr, Msec(info->decelTime), info->pointB, dir, TR_DECELERATE);
    return 0;
  }
  // A fall has no planned end point, so it stops wherever it is now.
  if (tr->trType == TR_GRAVITY || tr->trType == TR_GRAVITY_13) {
    float at[3];
    EvaluateAt(tr, now, at);
    EndMove(tr, at);
    return 1;
  }
  EndMove(tr, info->pointC);
  return 1;
}

// Both checks are made before either trajectory changes, and the mark is taken before a script can
// run.
void G_ScriptMoverReached(GameEntity* ent) {
  const int32_t now = G_GetLevel()->time;
  const bool posDone = RanOut(ent->s.pos, now);
  const bool anglesDone = RanOut(ent->s.apos, now);
  const GEntityMark mark = G_MarkEntity(ent);
  if (ent->s.pos.trType == TR_ANIMATED) {
    // A looped animation has no end, so it keeps going until something else stops it.
    if (LoopedAnimation(ent) || (!posDone && !anglesDone)) return;
    G_ScriptModelStopAnimMove(ent);
    SV_LinkEntity(ent);
    FinishAngles(ent);
    Notify(ent, scr_const.movedone);
    // The first notify may have freed the entity.
    if (G_MarkedEntityAlive(mark)) Notify(ent, scr_const.rotatedone);
    return;
  }
  if (posDone) {
    const int finished = G_ScriptMoverNextStage(&ent->s.pos, SCRIPT_MOVER_POSITION, &ent->posMove);
    // Evaluated on the new stage or resting place; the entity is then linked again at its new
    // position.
    EvaluateAt(&ent->s.pos, now, ent->currentOrigin);
    SV_LinkEntity(ent);
    if (finished) {
      Notify(ent, scr_const.movedone);
      // A script inside the notify may have freed the mover: its record is not touched again.
      if (!G_MarkedEntityAlive(mark)) return;
    }
  }
  if (anglesDone) {
    const int finished = G_ScriptMoverNextStage(&ent->s.apos, SCRIPT_MOVER_ANGLES, &ent->angleMove);
    EvaluateAt(&ent->s.apos, now, ent->currentAngles);
    SV_LinkEntity(ent);
    if (finished) {
      // Wrapped before the notify, so that scripts waiting on it read normalized angles.
      FinishAngles(ent);
      Notify(ent, scr_const.rotatedone);
    }
  }
}

// Reads the animation name from the first script argument. Returns 1 once the index and start time
// are stored, or 0 after raising a script error, with the entity unchanged.
int G_ScriptModelSetAnim(GameEntity* ent) {
  const GameLevel* level = G_GetLevel();
  if (ent->s.eType != ET_SCRIPTMOVER || ent->codeClassname != scr_const.script_model ||
      (!level->initializing && (ent->flags & G_SCRIPT_MODEL_ANIM_LOCKED))) {
    Scr_Error();
    return 0;
  }
  const int index = G_MpAnimIndex(Scr_GetString(0));
  if (index <= 0) {
    Scr_Error();
    return 0;
  }
  ent->s.typeData[MOVER_TD_ANIM_INDEX] = static_cast<uint32_t>(index);
  ent->s.typeData[MOVER_TD_ANIM_START] = static_cast<uint32_t>(level->time);
  ent->s.typeData[MOVER_TD_ANIM_PAUSE] = 0;
  return 1;
}

// Leaves other kinds of tree alone, and detaches the tree before freeing it so that the object
// never points at freed memory.
void G_FreeScriptModelAnimTree(GameEntity* ent) {
  DObj* obj = Com_GetServerDObj(ent->s.number);
  XAnimTree* tree = obj ? DObj_GetTree(obj) : nullptr;
  if (!XAnim_IsSimpleTree1(tree)) return;
  DObj_SetTree(obj, nullptr);
  XAnim_FreeSimpleTree1(tree);
}

void G_ScriptModelAnimMove(GameEntity* ent, const char* animName, const float* origin, const float* angles,
                           uint32_t notify) {
  // Checked first, so a refused call leaves a running animated move as it was.
  if (!G_ScriptModelSetAnim(ent)) return;
  DObj* obj = Com_GetServerDObj(ent->s.number);
  if (!obj) {
    Scr_Error();
    return;
  }
  G_ScriptModelStopAnimMove(ent);
  // Stopping frees a tree only if the model was in an animated move, so a simple tree left from
  // elsewhere is removed here.
  G_FreeScriptModelAnimTree(ent);
  XAnimTree* tree = XAnim_CreateSimpleTree1(animName);
  DObj_SetTree(obj, tree);
  XAnim_PlaySimpleTree1(obj, 0.0f, 1.0f, 0, notify);
  const int32_t length = XAnim_GetLengthMsec(XAnim_GetAnims(tree), 1);
  const int32_t now = G_GetLevel()->time;
  Trajectory& pos = ent->s.pos;
  Trajectory& apos = ent->s.apos;
  pos.trType = apos.trType = TR_ANIMATED;
  // Rounds to whole units, halves upward: 10.6 becomes 11 and -2.5 becomes -2. The angles are kept
  // exact.
  for (int i = 0; i < 3; i++) pos.trBase[i] = std::floor(origin[i] + 0.5f);
  Vec3_Copy(angles, apos.trBase);
  // Both trajectories get the animation's length and the same start, so G_ScriptMoverReached finds
  // them due together.
  pos.trDuration = apos.trDuration = length;
  pos.trTime = apos.trTime = now;
}

// Does nothing unless an animated move is running. Otherwise the model stays at its current origin
// and angles, both trajectories at rest.
void G_ScriptModelStopAnimMove(GameEntity* ent) {
  if (ent->s.pos.trType != TR_ANIMATED) return;
  G_FreeScriptModelAnimTree(ent);
  BG_SetPosTrajectoryType(&ent->s.pos, TR_STATIONARY);
  BG_SetAposTrajectoryType(&ent->s.apos, TR_STATIONARY);
  G_SetEntityOrigin(ent, ent->currentOrigin);
  G_SetEntityAngles(ent, ent->currentAngles);
}
