#pragma once
// What movement asks of the weapon in hand: its speed scales, its sprint duration, whether it
// freezes movement or forbids prone, and whether its scope overlay is up.

#include <cstdint>

#include "bgame/bg_state.h"

struct WeaponDef;

// Stored offsets of the weapon fields movement reads. The prone rule's byte is the one the
// stance rule of the weapon helpers tests; the others take keys that the getter list carries
// without a meaning (floats 3572, 3576 and 2356, flag 3561).
constexpr int WEAPON_KEY_MOVE_SPEED_SCALE = 3572;
constexpr int WEAPON_KEY_ADS_MOVE_SPEED_SCALE = 3576;
constexpr int WEAPON_KEY_SPRINT_DURATION_SCALE = 2356;
constexpr int WEAPON_KEY_FREEZES_MOVEMENT = 3561;
constexpr int WEAPON_KEY_NO_PRONE = 3512;
// The lean-in and lean-out times (ms) and the four turret arcs (yaw, yaw, pitch, pitch) also
// took keys that the getter list carries without a meaning: ints 1572 and 1576, floats 2572
// to 2584, read as stored.
constexpr int WEAPON_KEY_LEAN_IN_TIME = 1572;
constexpr int WEAPON_KEY_LEAN_OUT_TIME = 1576;
constexpr int WEAPON_KEY_TURRET_ARCS = 2848;

// The active weapon when it is not the empty one (index 0) and the table has it, else 0.
WeaponValue PM_HeldWeapon(const PlayerState* ps);
float BG_GetWeaponMoveSpeedScale(WeaponValue weapon, bool altMode);
float BG_GetWeaponAdsMoveSpeedScale(WeaponValue weapon, bool altMode);
// 0 while the weapon table is empty.
float BG_GetWeaponSprintDurationScale(WeaponValue weapon, bool altMode);
// Read from the definition as stored, without attachment overrides.
bool BG_WeaponDefFreezesMovement(const WeaponDef* def);
bool BG_WeaponForbidsProne(WeaponValue weapon, bool altMode);
bool BG_IsScopeOverlayActive(const PlayerState* ps);
// The four turret arcs of a definition; zeros without one.
void BG_GetWeaponDefTurretArcs(const WeaponDef* def, float* out);
