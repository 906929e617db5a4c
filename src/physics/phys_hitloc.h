#pragma once
// The 22 body parts a hit can strike, shared by the game and the client's ragdolls (which map
// them to bones), and their names.

#include <cstdint>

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

extern const char* const g_hitLocationNames[HITLOC_NUM];
