/*
 * Declares the script methods for turrets, which share one signature so that they can be called in
 * the same way. The first parameter is the reference of the entity the script called the method
 * on, and the second is unnamed in every declaration. No method returns a value in C++, so a
 * getter's answer does not come back through its return type. Script arguments do not appear in
 * the signatures either.
 */
#pragma once
// Script methods on turrets: arcs, turn times, team, targets, owner and user, firing, and the
// flags the turret's think, use and fire code reads.

#include <cstdint>

void GScr_SetTopArc(uint32_t entref, uint32_t);
void GScr_SetBottomArc(uint32_t entref, uint32_t);
void GScr_SetRightArc(uint32_t entref, uint32_t);
void GScr_SetLeftArc(uint32_t entref, uint32_t);
// Reading back is declared for the top and bottom arcs, while the right and left arcs have setters
// alone.
void GScr_GetTopArc(uint32_t entref, uint32_t);
void GScr_GetBottomArc(uint32_t entref, uint32_t);
void GScr_SetTurretTurnTime(uint32_t entref, uint32_t);
void GScr_SetTurretTeam(uint32_t entref, uint32_t);
void GScr_SetTargetEntity(uint32_t entref, uint32_t);
void GScr_SetTargetEntityAndAim(uint32_t entref, uint32_t);
void GScr_ClearTargetEntity(uint32_t entref, uint32_t);
void GScr_GetTurretTarget(uint32_t entref, uint32_t);
void GScr_GetTurretOwner(uint32_t entref, uint32_t);
void GScr_ShootTurret(uint32_t entref, uint32_t);
void GScr_SetTurretFlag10(uint32_t entref, uint32_t);
void GScr_ClearTurretFlag10(uint32_t entref, uint32_t);
void GScr_ClearTurretFlag200(uint32_t entref, uint32_t);
void GScr_SetTurretFlag200(uint32_t entref, uint32_t);
void GScr_SetTurretFlag100000(uint32_t entref, uint32_t);
void GScr_ClearTurretFlag100000(uint32_t entref, uint32_t);
// Unlike 10, 200 and 100000, which each have a set and a clear method, flag 2 has no clearing
// partner here.
void GScr_SetTurretFlag2(uint32_t entref, uint32_t);
void GScr_SetTurretUsable(uint32_t entref, uint32_t);
void GScr_SetTurretRelatedPlayer(uint32_t entref, uint32_t);
void GScr_SetTurretUseRestricted(uint32_t entref, uint32_t);
void GScr_SetTurretStoredUserMode(uint32_t entref, uint32_t);
void GScr_UseTurretStoredUser(uint32_t entref, uint32_t);
void GScr_RestoreTurretStoredUser(uint32_t entref, uint32_t);
void GScr_SetTurretValueG(uint32_t entref, uint32_t);
void GScr_SetTurretFraction(uint32_t entref, uint32_t);
void GScr_SetTurretTurnValueA(uint32_t entref, uint32_t);
// Value A is the one turn value with a reset method; value B has just its setter.
void GScr_ResetTurretTurnValueA(uint32_t entref, uint32_t);
void GScr_SetTurretTurnValueB(uint32_t entref, uint32_t);
void GScr_SetTurretDelay(uint32_t entref, uint32_t);
void GScr_ComputeTurretRestAim(uint32_t entref, uint32_t);
void GScr_GetTurretValueC(uint32_t entref, uint32_t);
void GScr_GetTurretValueD(uint32_t entref, uint32_t);
void GScr_GetTurretOwnerValueE(uint32_t entref, uint32_t);
void GScr_GetTurretOwnerValueF(uint32_t entref, uint32_t);
void GScr_IsTurretFiring(uint32_t entref, uint32_t);
void GScr_IsTurretDisabled(uint32_t entref, uint32_t);
void GScr_UseTurret(uint32_t entref, uint32_t);
void GScr_StopUsingTurret(uint32_t entref, uint32_t);
void GScr_SetTurretUseBox(uint32_t entref, uint32_t);
