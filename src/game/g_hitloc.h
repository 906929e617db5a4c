#pragma once
// Hit locations: the 22 body parts a hit can strike, their script names, and the damage
// multiplier of each, read from the location damage table at every level start.

#include <cstdint>

#include "bgame/bg_hitloc.h"
#include "bgame/bg_state.h"

constexpr const char* HITLOC_TABLE_FILE = "info/mp_lochit_dmgtable";

void G_LoadHitLocationTable();
float G_GetWeaponHitLocMultiplier(uint32_t hitLoc, WeaponValue weapon, bool alt);
uint32_t G_HitLocationFromString(uint32_t name);
uint32_t G_HitLocationName(uint32_t hitLoc);
uint32_t Scr_GetHitLocationArg(uint32_t index);
// The script string of a means of death; "badMOD" outside the 19 codes.
uint32_t G_MeansOfDeathName(uint32_t meansOfDeath);
