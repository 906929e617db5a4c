#pragma once
// The weapon-definition values the crosshair, the scope overlay and the grenade indicators read,
// by weapon value and alternate flag.

#include <cstdint>

#include "bgame/bg_state.h"

struct Material;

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
  int32_t fuseStart, fuseLength;
  const Material* indicatorIcon;
  uint8_t indicatorFlag;
  // The crosshair target: an enemy farther away shows as none (0: no limit), and whether the
  // target is still read while the player is flash-blinded.
  float enemyCrosshairRange;
  uint8_t keepTargetWhileBlinded;
};

const BgCrosshairFields* BG_GetWeaponCrosshairFields(WeaponValue weapon, bool altMode);
void BG_SetWeaponCrosshairFields(uint32_t weaponIndex, const BgCrosshairFields& fields);
void BG_ClearWeaponCrosshairFields();

void BG_GetWeaponCenterReticle(WeaponValue weapon, bool altMode, const Material** material, int* size);
void BG_GetWeaponCrosshairArms(WeaponValue weapon, bool altMode, const Material** material, int* size, bool* diagonal);
void BG_GetWeaponAimFadeFractions(WeaponValue weapon, bool altMode, float* first, float* second);
int BG_GetWeaponOverlaySetting(WeaponValue weapon, bool altMode);
const Material* BG_GetWeaponIndicatorMaterial(WeaponValue weapon, bool altMode);
void BG_GetWeaponSpreadRange(const PlayerState* ps, WeaponValue weapon, bool altMode, float* minSpread, float* maxSpread);
float BG_GetWeaponAimedSpread(const PlayerState* ps, WeaponValue weapon, bool altMode);
int32_t BG_GetWeaponFuseStart(WeaponValue weapon, bool altMode);
int32_t BG_GetWeaponFuseEnd(WeaponValue weapon, bool altMode, const PlayerState* ps);
bool BG_IsWeaponStateInterruptible(const PlayerState* ps, int hand, bool altMode);
