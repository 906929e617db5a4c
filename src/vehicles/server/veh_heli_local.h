#pragma once
// What the helicopter files share: the indices of their settings and the small vector helpers.

#include <cmath>

#include "core/config/dvar.h"
#include "vehicles/veh_record.h"

// Indices into g_vehicleSettings, in registration order.
enum VehHeliSetting : int {
  VEH_HS_MAX_SPEED = 2,         // 0xC7B98AF4 mph
  VEH_HS_MAX_VSPEED = 3,        // 0xE569F996 mph
  VEH_HS_ACCEL = 4,             // 0x3FFA6373 mph/s
  VEH_HS_VACCEL = 5,            // 0x508C42E1 mph/s
  VEH_HS_YAW_RATE = 6,          // 0xA54F228E
  VEH_HS_YAW_ACCEL = 7,         // 0x0D539BA4
  VEH_HS_MAX_PITCH = 8,         // 0x3050F5ED
  VEH_HS_MAX_ROLL = 9,          // 0x4BEE2BEE
  VEH_HS_LOOK_AHEAD = 10,       // 0x8CB88EE4
  VEH_HS_JOLT_SPEED = 11,       // 0x12E5E9B1
  VEH_HS_DEAD_ZONE = 12,        // 0x4C9D2AE3
  VEH_HS_RIGHT_DEAD_ZONE = 13,  // 0x50F0808A
  VEH_HS_SUPPRESS = 14,         // 0x39DA1BEC
  VEH_HS_PITCH_OFFSET = 15,     // 0xF5565134
  VEH_HS_AVOID = 16,            // 0x5DA70024
  VEH_HS_BRAKE_FORWARD = 17,    // 0xD33A3EBB
  VEH_HS_BRAKE_RIGHT = 18,      // 0xCA35DB85
  VEH_HS_BRAKE_VERTICAL = 19,   // 0x1001E98B
  VEH_HS_SPRING = 22,           // 0x0CAD153D
  VEH_HS_LEAN_DRIVE = 23,       // 0xCD36BFE6
  VEH_HS_LEAN_BRAKE = 24,       // 0x632DE4DD
  VEH_HS_LEAN_VELOCITY = 25,    // 0xAD139213
  VEH_HS_LEAN_WANTED = 26,      // 0x43047A5F
  VEH_HS_TURN_ROLL = 27,        // 0x4965AE95
  VEH_HS_TURN_ROLL_SPEED = 28,  // 0x30B11E61
  VEH_HS_JOLT_RATE = 29,        // 0x3C29619F
  VEH_HS_SPRING_TIME = 31,      // 0xF5482B62
  VEH_HS_SPAWN_BOX = 32,        // 0x329433EE
};

inline float VEH_HeliSetting(int index) { return Dvar_GetFloat(g_vehicleSettings[index]); }

// a - 360 floor(a / 360 + 0.5): [-180, 180).
inline float VEH_HeliNormalise180(float a) { return a - 360.0f * std::floor(a / 360.0f + 0.5f); }
inline float VEH_HeliLength2(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }
inline float VEH_HeliClamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The step's change of velocity towards dir at the flight's or the hover's speeds over t
// seconds, the part that would slow a turn dropped, clamped to the step's largest change (the
// result).
float VEH_HeliVelocityChange(VehicleHeliState* s, const float* dir, bool hovering, float t, float* dv);
