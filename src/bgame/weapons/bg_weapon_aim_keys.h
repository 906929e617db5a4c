#pragma once
// Where a weapon definition keeps what aim assist and the killcam read of it. Stored offsets
// (part of the asset format: attachment overrides name the fields by them); they take unused
// bytes of the definition, the killcam effect its last spare effect reference.

#include <cstddef>

#include "bgame/weapons/bg_weapon_def.h"

constexpr int WEAPON_KEY_AIM_ASSIST_RANGE = 3276;      // f32 world units at the hip
constexpr int WEAPON_KEY_AIM_ASSIST_RANGE_ADS = 3280;  // f32 world units fully aimed
constexpr int WEAPON_KEY_MELEE_BOX_WIDTH = 3284;       // f32 virtual 640 x 480 units, 0 unset
constexpr int WEAPON_KEY_MELEE_BOX_HEIGHT = 3212;      // f32, 0 unset
constexpr int WEAPON_KEY_MELEE_TURN_RATE = 3216;       // f32 of the remaining angle a second, 0 unset
constexpr int WEAPON_KEY_KILLCAM_MODE = 3316;          // i32: 2 high chase, 3 missile camera
constexpr int WEAPON_KEY_PROJECTILE_KIND = 2796;       // u32
constexpr int WEAPON_KEY_KILLCAM_EFFECT = static_cast<int>(offsetof(WeaponDef, effects)) + 8 * 11;  // EffectDef*
