#pragma once
// The shared rules the client's prediction and view read: movers carrying a player, and the
// weapon's zoom, lens and kick values.

#include "bgame/bg_state.h"

// The angle change a mover gives the player: the mover's, zero when the change is below
// 0.000001 squared.
void BG_GetMoverAngleChange(const PlayerState* ps, const float* moverChange, const float* moverAngles, float* out);
// The weapon's aiming values (bg_weapon_zoom.cpp), alternate-mode aware with the attachments'
// overrides: its zoomed field of view, the blended zoom (0: none), the zoom-in and zoom-out
// fractions (the last part of the aim over which the view zooms).
float BG_GetWeaponZoomFov(WeaponValue weapon, bool altMode);
float BG_GetWeaponBlendedZoomFov(const PlayerState* ps, WeaponValue weapon, bool altMode);
void BG_GetWeaponZoomFractions(WeaponValue weapon, bool altMode, float* zoomIn, float* zoomOut);
// Aiming (fraction above 0) with a weapon whose aim forces the first-person view.
bool BG_WeaponForcesFirstPersonAds(const PlayerState* ps);
// While aiming outside turrets and vehicles: the weapon's scope-lens flag, with its lens value
// clamped to [4, 20] (0 when not aiming).
bool BG_GetWeaponScopeLens(const PlayerState* ps, float* value);
// The last part of the aim over which the scope's lens fades in.
float BG_GetWeaponScopeBlend(WeaponValue weapon, bool altMode);
// The factor of the view kick a hit by the weapon gives.
float BG_GetWeaponDamageKick(WeaponValue weapon, bool altMode);
// The two radii of the random offset a scoped view takes.
void BG_GetWeaponOffsetRadiusRange(const PlayerState* ps, WeaponValue weapon, bool altMode, float* first,
                                   float* second);

// Stored offsets of these values (part of the asset format: attachment overrides name them by
// these keys); the record gives them no name, so they take keys the getters carry without one.
constexpr int WEAPON_KEY_ADS_ZOOM_FOV = 2244;             // f32 degrees
constexpr int WEAPON_KEY_ADS_BLENDED_ZOOM_FOV = 2248;     // f32 degrees, 0 none
constexpr int WEAPON_KEY_SCOPE_BLEND_FRACTION = 2256;     // f32
constexpr int WEAPON_KEY_ADS_ZOOM_IN_FRACTION = 2260;     // f32
constexpr int WEAPON_KEY_ADS_ZOOM_OUT_FRACTION = 2264;    // f32
constexpr int WEAPON_KEY_OFFSET_RADIUS_MIN = 2276;        // f32 degrees
constexpr int WEAPON_KEY_OFFSET_RADIUS_MAX = 2280;        // f32 degrees, 0: no offset
constexpr int WEAPON_KEY_DAMAGE_KICK = 2360;              // f32
constexpr int WEAPON_KEY_ADS_FORCES_FIRST_PERSON = 3515;  // u8
