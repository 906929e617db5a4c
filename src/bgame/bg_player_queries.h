#pragma once
// The questions client game, game logic and movement ask of a player state with one answer on
// both sides: status tests, weapon slots and pick-ups, the eye position and view helpers, and
// a few shared conversions.

#include <cstdint>

#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"

constexpr float BG_THIRD_PERSON_BLEND = 0.35f;
constexpr float BG_EYE_MIN_HEIGHT = 8.0f;
constexpr uint32_t PSF_EMP_JAMMED = 0x400;
constexpr uint32_t PSF_EMP_DISABLED = 0x800;
constexpr uint32_t WEAPFLAG_NO_WEAPON_PICKUP = 0x8000;
constexpr int BG_HUNDREDTHS_CAP = 750;

bool BG_IsPlayerEmpJammed(const PlayerState* ps);
bool BG_IsPlayerEmpDisabled(const PlayerState* ps);
bool BG_PlayerIsBallCarrier(const PlayerState* ps);
bool BG_PlayerIsJuggernaut(const PlayerState* ps);
bool BG_NotInLastStand(const PlayerState* ps);
bool BG_IsThirdPerson(const PlayerState* ps);
float BG_GetThirdPersonBlend(const PlayerState* ps);
float BG_GetStandingViewHeight();
bool BG_IsScavengerWeapon(WeaponValue weapon);
bool BG_IsVehicleEntityType(uint32_t type);

// The first slot holding the weapon, or the same weapon under another index of the same
// attachments; -1 none.
int BG_GetWeaponSlotIndex(const PlayerState* ps, WeaponValue weapon);
bool BG_PlayerHasAmmoRoom(const PlayerState* ps, WeaponValue weapon, bool alt);
// item: the item entity's state (its weapon, its type, who dropped it).
bool BG_ItemHasAmmoRoom(const EntityState* item, const PlayerState* ps);
bool BG_CanUseScavengerPack(const PlayerState* ps);
bool BG_IsWeaponAllowedInSlots(WeaponValue weapon, const PlayerState* ps);
bool BG_CanPickUpWeapon(const EntityState* item, const PlayerState* ps, bool takeAmmo,
                        WeaponValue weapon);
bool BG_CanTouchItem(const EntityState* item, const PlayerState* ps, bool takeAmmo);

void BG_GetPlayerEyePosition(uint8_t module, const PlayerState* ps, float* out, int32_t time);
void BG_UpdateLinkedViewRoll(const PlayerState* ps, float* angles);
void BG_UpdateRemoteSteerAngles(float* angles, const UserCmd* cmd, uint32_t moveFlags, int msec);
float BG_GetQuadrantYaw(const float* angles, const float* direction, float threshold);
// An offset as one byte: y in 16 steps (bits 4-7), z in 8 steps (bits 1-3), the flag in bit 0.
uint8_t BG_PackOffset(const float* offset, int flag);
void BG_UnpackOffset(uint8_t packed, float* outOffset, int* outFlag);

// Fades of HUD elements.
struct BGFloatFade {
  float target;
  float start;
  int32_t startTime;
  int32_t duration;
};
struct BGColorFade {
  uint8_t target[4];
  uint8_t start[4];
  int32_t startTime;
  int32_t duration;
};
void BG_LerpFloatOverTime(const BGFloatFade* fade, int32_t time, float* out);
void BG_LerpColorOverTime(const BGColorFade* fade, int32_t time, uint8_t* out);

struct BGHundredthsCounter {
  uint32_t flag;
  int32_t hundredths;
};
// Adds value in hundredths (truncated), the total held at 750.
void BG_AddCappedHundredths(BGHundredthsCounter* counter, float value);
WeaponValue BG_GetWeaponForNameAlt(const char* name, bool alt);
