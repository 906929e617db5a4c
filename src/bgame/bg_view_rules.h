#pragma once
// The shared rules the client's prediction and view read: movers carrying a player, the view's
// speed, bob and dead-view angles, and the weapon's zoom and lens values.

#include "bgame/bg_state.h"

// The angle change a mover gives the player: the mover's, zero when the change is below
// 0.000001 squared.
void BG_GetMoverAngleChange(const PlayerState* ps, const float* moverChange, const float* moverAngles, float* out);
// Turns the horizontal velocity by the yaw of a mover's angle change (nothing for a zero velocity).
void BG_RotateVelocityWithMover(PlayerState* ps, const float* angleChange);
// Not built yet: the linked offset of a mantling player on a mover.
void BG_UpdateLinkedOffsetWithMover(PlayerState* ps, const float* moverOrigin, const float* moverAngles,
                                    const float* angleChange);
// Not built yet: the horizontal speed the view and bob use (the velocity's).
float BG_GetPlayerXYSpeed(const PlayerState* ps, int32_t time);
// Not built yet: the dead-view angles of a dead or held player (none are kept).
void BG_ApplyDeadViewAngles(const PlayerState* ps, float* angles);
// Not built yet: the view bob angles (none) and offsets (none).
void BG_CalcViewBobAngles(const PlayerState* ps, int32_t time, float frameSeconds, float* outAngles);
float BG_GetVerticalBob(const PlayerState* ps, float cycle, float speed);
float BG_GetSideBob(const PlayerState* ps, float cycle, float speed);
// Not built yet: the weapon's zoom values (the weapon definition does not carry them): its
// zoomed field of view (65), blended zoom (0: none), zoom-in and zoom-out fractions (1).
float BG_GetWeaponZoomFov(WeaponValue weapon, bool altMode);
float BG_GetWeaponBlendedZoomFov(const PlayerState* ps, WeaponValue weapon, bool altMode);
void BG_GetWeaponZoomFractions(WeaponValue weapon, bool altMode, float* zoomIn, float* zoomOut);
// Not built yet: whether aiming the weapon forces the first-person view (never).
bool BG_WeaponForcesFirstPersonAds(const PlayerState* ps);
// Not built yet: the weapon's scope lens and its blend fraction (no weapon has a lens).
bool BG_GetWeaponScopeLens(const PlayerState* ps, float* value);
float BG_GetWeaponScopeBlend(WeaponValue weapon, bool altMode);
// Not built yet: the weapon's damage-kick factor (1).
float BG_GetWeaponDamageKick(WeaponValue weapon, bool altMode);
