#pragma once
// The weapon-definition values the crosshair, the scope overlay and the grenade indicators read,
// by weapon value and alternate flag, through the field getters (attachments override them).

#include <cstdint>

#include "bgame/bg_state.h"

struct Material;

// Stored offsets (part of the asset format: attachment overrides name the fields by them). The
// materials take the definition's spare material references; the rest take unused bytes.
constexpr int WEAPON_KEY_CENTER_RETICLE = 976;          // Material*
constexpr int WEAPON_KEY_CROSSHAIR_ARMS = 984;          // Material*
constexpr int WEAPON_KEY_OVERLAY_NORMAL = 2616;         // Material*
constexpr int WEAPON_KEY_OVERLAY_LOW_RES = 2632;        // Material*
constexpr int WEAPON_KEY_OVERLAY_EMP = 1048;            // Material*
constexpr int WEAPON_KEY_OVERLAY_EMP_LOW_RES = 1056;    // Material*
constexpr int WEAPON_KEY_INDICATOR_ICON = 1072;         // Material*
constexpr int WEAPON_KEY_OVERLAY_SETTING = 2328;        // i32, non-zero: a scope overlay
constexpr int WEAPON_KEY_CENTER_RETICLE_SIZE = 3132;    // i32 pixels
constexpr int WEAPON_KEY_ARM_SIZE = 3136;               // i32 pixels
constexpr int WEAPON_KEY_MIN_ARM_DISTANCE = 3140;       // i32 pixels
constexpr int WEAPON_KEY_ARM_INSET = 3144;              // f32, in arm sizes
constexpr int WEAPON_KEY_AIM_FADE_FRACTIONS = 3148;     // two f32
constexpr int WEAPON_KEY_OVERLAY_WIDTH = 3156;          // f32
constexpr int WEAPON_KEY_OVERLAY_HEIGHT = 3160;         // f32
constexpr int WEAPON_KEY_OVERLAY_KIND = 3164;           // i32
constexpr int WEAPON_KEY_ENEMY_CROSSHAIR_RANGE = 3168;  // f32 units, 0 no limit
constexpr int WEAPON_KEY_OVERLAY_IN_START = 3292;       // f32 aim fraction where the overlay starts
constexpr int WEAPON_KEY_OVERLAY_IN_END = 3124;         // f32 aim fraction where it is full
constexpr int WEAPON_KEY_EXPLOSION_TYPE = 3128;         // i32 projectile explosion type
// Flags (u8).
constexpr int WEAPON_KEY_DIAGONAL_ARMS = 3172;
constexpr int WEAPON_KEY_COLOR_BY_TARGET = 3173;
constexpr int WEAPON_KEY_KEEP_WHILE_ADS = 3174;
constexpr int WEAPON_KEY_FADE_ARMS = 3175;
constexpr int WEAPON_KEY_COOK_INDICATOR = 3176;
constexpr int WEAPON_KEY_HIDE_IN_STATE_23 = 3177;
constexpr int WEAPON_KEY_INDICATOR_FLAG = 3178;
constexpr int WEAPON_KEY_KEEP_TARGET_WHILE_BLINDED = 3179;

enum BgOverlayMaterial { BG_OVERLAY_NORMAL, BG_OVERLAY_LOW_RES, BG_OVERLAY_EMP, BG_OVERLAY_EMP_LOW_RES, BG_OVERLAY_KINDS };

// The values of one weapon definition (index).
struct BgCrosshairFields {
  const Material* centerReticle;
  int32_t centerReticleSize;
  const Material* arms;
  int32_t armSize;
  uint8_t diagonalArms;
  int32_t minArmDistance;
  float armInset;
  float aimFadeFractions[2];
  const Material* overlays[BG_OVERLAY_KINDS];
  float overlayWidth, overlayHeight;
  int32_t overlaySetting;
  int32_t overlayKind;
  uint8_t colorByTarget;
  uint8_t keepWhileAds;
  uint8_t fadeArms;
  uint8_t cookIndicator;
  uint8_t hideInState23;
  int32_t fuseStart, fuseLength;  // the fuse time and the cook hold time (ms)
  const Material* indicatorIcon;
  uint8_t indicatorFlag;
  float overlayIn[2];  // the aim fractions where the overlay starts and is full
  // The crosshair target: an enemy farther away shows as none (0: no limit), and whether the
  // target is still read while the player is flash-blinded.
  float enemyCrosshairRange;
  uint8_t keepTargetWhileBlinded;
};

// All of them at once (each read through its getter).
BgCrosshairFields BG_GetWeaponCrosshairFields(WeaponValue weapon, bool altMode);

void BG_GetWeaponCenterReticle(WeaponValue weapon, bool altMode, const Material** material, int* size);
void BG_GetWeaponCrosshairArms(WeaponValue weapon, bool altMode, const Material** material, int* size, bool* diagonal);
void BG_GetWeaponAimFadeFractions(WeaponValue weapon, bool altMode, float* first, float* second);
int BG_GetWeaponOverlaySetting(WeaponValue weapon, bool altMode);
const Material* BG_GetWeaponIndicatorMaterial(WeaponValue weapon, bool altMode);
void BG_GetWeaponSpreadRange(const PlayerState* ps, WeaponValue weapon, bool altMode, float* minSpread, float* maxSpread);
float BG_GetWeaponAimedSpread(const PlayerState* ps, WeaponValue weapon, bool altMode);
int32_t BG_GetWeaponFuseStart(WeaponValue weapon, bool altMode);
int32_t BG_GetWeaponFuseEnd(WeaponValue weapon, bool altMode, const PlayerState* ps);
// The hand's raise, drop or reload has run past the "interruptible" notetrack of its animation.
bool BG_IsWeaponStateInterruptible(const PlayerState* ps, int hand, bool altMode);
