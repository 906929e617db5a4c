#pragma once
// Hit locations: the 22 body parts a hit can strike, their script names, and the damage
// multiplier of each, read from the location damage table at every level start.

#include <cstdint>

#include "bgame/bg_state.h"

enum HitLocation : uint32_t {
  HITLOC_NONE,
  HITLOC_HELMET,
  HITLOC_HEAD,
  HITLOC_NECK,
  HITLOC_TORSO_UPPER,
  HITLOC_TORSO_LOWER,
  HITLOC_R_ARM_UPPER,
  HITLOC_L_ARM_UPPER,
  HITLOC_R_ARM_LOWER,
  HITLOC_L_ARM_LOWER,
  HITLOC_R_HAND,
  HITLOC_L_HAND,
  HITLOC_R_LEG_UPPER,
  HITLOC_L_LEG_UPPER,
  HITLOC_R_LEG_LOWER,
  HITLOC_L_LEG_LOWER,
  HITLOC_R_FOOT,
  HITLOC_L_FOOT,
  HITLOC_GUN,
  HITLOC_SHIELD,
  HITLOC_ARMOR,
  HITLOC_SOFT,
  HITLOC_NUM,
};

constexpr const char* HITLOC_TABLE_FILE = "info/mp_lochit_dmgtable";

void G_LoadHitLocationTable();
float G_GetWeaponHitLocationMultiplier(uint32_t hitLoc, WeaponValue weapon, bool alt);
uint32_t G_HitLocationFromString(uint32_t name);
uint32_t G_HitLocationName(uint32_t hitLoc);
uint32_t Scr_GetHitLocationArg(uint32_t index);
uint32_t Scr_GetMeansOfDeathArg(uint32_t index);
// The script string of a means of death; "badMOD" outside the 19 codes.
uint32_t G_MeansOfDeathName(uint32_t meansOfDeath);
