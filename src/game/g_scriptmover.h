#pragma once
// Script movers ("script_brushmodel", "script_model", "script_origin"): their spawn set-up, a
// move or rotation split into stages (accelerate, cruise, decelerate) that the reached handler
// chains until it ends with "movedone" or "rotatedone", and moves carried by a model's
// animation.

#include <cstdint>

#include "game/g_records.h"

constexpr float G_MOVER_STAGE_MIN_SECONDS = 0.002f;  // shorter stages are left out
constexpr uint32_t G_SCRIPT_MODEL_CONTENTS = 0x2080;
constexpr uint32_t G_SCRIPT_MOVER_FLAG = 0x20;
constexpr uint32_t G_BRUSHMODEL_SPAWNFLAG_FLAGS = 0x18000000;
constexpr uint32_t G_SCRIPT_MODEL_ANIM_LOCKED = 0x20000000;  // no new animation after the level start

enum ScriptMoverKind { SCRIPT_MOVER_POSITION, SCRIPT_MOVER_ANGLES };

void G_SetupScriptMover(GameEntity* ent);
// The spawn functions of the three classes.
void SP_script_brushmodel(GameEntity* ent);
void SP_script_model(GameEntity* ent);
void SP_script_origin(GameEntity* ent);

// Times in seconds, total > acceleration + deceleration (up to rounding); start is where the
// move starts from and is left where the trajectory is at the level time. Always 0.
int G_ScriptMoverSetupMove(Trajectory* tr, ScriptMoverKind kind, const float* target, float total, float accel,
                           float decel, float* start, ScriptMoverMoveInfo* info);
void G_ScriptMoverSetupRotateVelocity(Trajectory* tr, const float* velocity, float total, float accel, float decel,
                                      float* angles, ScriptMoverMoveInfo* info);
// 1 when the move is finished, 0 when its next stage began.
int G_ScriptMoverNextStage(Trajectory* tr, ScriptMoverKind kind, ScriptMoverMoveInfo* info);
void G_ScriptMoverReached(GameEntity* ent);

// Pitch and roll into [-180, 180), yaw into [0, 360).
void G_NormalizeMoverAngles(float* angles);

// Animation: the first script argument names the animation.
int G_ScriptModelSetAnim(GameEntity* ent);
void G_ScriptModelAnimMove(GameEntity* ent, const char* animName, const float* origin, const float* angles,
                           uint32_t notify);
void G_ScriptModelStopAnimMove(GameEntity* ent);
// Frees an animation tree the mover's model instance was given by a script (the entity release
// calls it).
void G_FreeScriptModelAnimTree(GameEntity* ent);
