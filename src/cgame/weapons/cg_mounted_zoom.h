#pragma once
// The zoom of a weapon mounted on the vehicle the player rides or the turret he uses: steered by
// the stick for weapons that allow it, otherwise following the aim between two fixed values.

#include <cstdint>

// Definition fields (by byte offset; attachments may override them).
constexpr int CG_FIELD_MOUNTED_ZOOM_KIND = 2352;   // u32; CG_MOUNTED_ZOOM_STEERED: the stick steers it
constexpr int CG_FIELD_MOUNTED_ZOOM_HIP = 3296;    // f32, the zoom at aim fraction 0
constexpr int CG_FIELD_MOUNTED_ZOOM_AIMED = 3300;  // f32, the zoom at aim fraction 1
constexpr int CG_FIELD_MOUNTED_ZOOM_RATE = 3304;   // f32, per second at full stick
constexpr int CG_FIELD_MOUNTED_ZOOM_MIN = 3308;    // f32
constexpr int CG_FIELD_MOUNTED_ZOOM_MAX = 3312;    // f32
constexpr uint32_t CG_MOUNTED_ZOOM_STEERED = 2;
// Weapon sound slots: the steered zoom moved, aiming started, aiming ended.
constexpr int CG_SOUND_MOUNTED_ZOOM_MOVE = 25;
constexpr int CG_SOUND_MOUNTED_AIM_ON = 71;
constexpr int CG_SOUND_MOUNTED_AIM_OFF = 72;

// Once a frame: nothing without a mounted weapon.
void CG_UpdateMountedWeaponZoom(int localClientNum);
float CG_GetMountedWeaponZoom(int localClientNum);
// At client-game start: zoom 0, aiming not held.
void CG_ResetMountedWeaponZoom(int localClientNum);
