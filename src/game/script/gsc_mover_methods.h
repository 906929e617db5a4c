#pragma once
// The script mover methods: moves, rotations, slide and physics modes, animations and a few
// mover properties. Every handler takes the self reference; refusals are script errors, and
// every check of a method runs before it changes anything.

#include <cstdint>

struct GameEntity;

// The self of most rows: an entity whose code class is "script_brushmodel", "script_model",
// "script_origin" or "light"; anything else is a script error (null when the error returns).
GameEntity* GScr_GetMoverSelf(uint32_t entref);

void GScr_MoveTo(uint32_t entref, uint32_t);
void GScr_MoveX(uint32_t entref, uint32_t);
void GScr_MoveY(uint32_t entref, uint32_t);
void GScr_MoveZ(uint32_t entref, uint32_t);
void GScr_MoveGravity(uint32_t entref, uint32_t);
void GScr_MoveSlide(uint32_t entref, uint32_t);
void GScr_StopMoveSlide(uint32_t entref, uint32_t);
void GScr_MoverNoOp(uint32_t entref, uint32_t);
void GScr_RotateTo(uint32_t entref, uint32_t);
void GScr_RotateBy(uint32_t entref, uint32_t);
void GScr_RotatePitch(uint32_t entref, uint32_t);
void GScr_RotateYaw(uint32_t entref, uint32_t);
void GScr_RotateRoll(uint32_t entref, uint32_t);
void GScr_AddPitch(uint32_t entref, uint32_t);
void GScr_AddYaw(uint32_t entref, uint32_t);
void GScr_AddRoll(uint32_t entref, uint32_t);
void GScr_OscillateAngles(uint32_t entref, uint32_t);
void GScr_SetPlayerUnstickAllowed(uint32_t entref, uint32_t);
void GScr_RotateVelocity(uint32_t entref, uint32_t);
void GScr_Solid(uint32_t entref, uint32_t);
void GScr_NotSolid(uint32_t entref, uint32_t);
void GScr_SetTakeDamage(uint32_t entref, uint32_t);
void GScr_SetCanRadiusDamage(uint32_t entref, uint32_t);
void GScr_ClientPhysicsLaunch(uint32_t entref, uint32_t);
void GScr_ClientPhysicsLaunchAlt(uint32_t entref, uint32_t);
void GScr_PhysicsLaunch(uint32_t entref, uint32_t);
void GScr_ItemPhysicsLaunch(uint32_t entref, uint32_t);
void GScr_CloneBrushModel(uint32_t entref, uint32_t);
void GScr_ScriptModelPlayAnim(uint32_t entref, uint32_t);
void GScr_ScriptModelClearAnim(uint32_t entref, uint32_t);
void GScr_ScriptModelPauseAnim(uint32_t entref, uint32_t);
void GScr_ScriptModelPlayAnimDeltaMotion(uint32_t entref, uint32_t);
void GScr_ScriptModelPlayAnimDeltaMotionAt(uint32_t entref, uint32_t);
void GScr_PhysicsSetMaxLinearSpeed(uint32_t entref, uint32_t);
void GScr_PhysicsSetMaxAngularSpeed(uint32_t entref, uint32_t);
void GScr_ClientFollowEntity(uint32_t entref, uint32_t);
void GScr_ClientUnfollowEntity(uint32_t entref, uint32_t);
void GScr_PhysicsGetLinearVelocity(uint32_t entref, uint32_t);
void GScr_PhysicsGetLinearSpeed(uint32_t entref, uint32_t);
void GScr_PhysicsGetAngularVelocity(uint32_t entref, uint32_t);
void GScr_PhysicsGetAngularSpeed(uint32_t entref, uint32_t);
void GScr_PhysicsStop(uint32_t entref, uint32_t);
void GScr_IsPhysicsActive(uint32_t entref, uint32_t);
void GScr_SetMoverNetFlag(uint32_t entref, uint32_t);
