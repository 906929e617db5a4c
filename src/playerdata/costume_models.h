#pragma once
// Costumes and the models they resolve to: the record the player data, the inventory and the
// game carry, the filter of team, weapon class and environment, and the resolution into one
// model per costume category.

#include <cstdint>

#include "playerdata/customization.h"

// The middle three words of a costume: team (1 "opforce", 2 "ally", 3 neither), weapon class
// (0 assault, 1 sniper, 2 lmg, 3 smg, 4 shotgun, other none) and environment group (-1 the map's).
struct CostumeFilter {
  uint32_t team;
  uint32_t weaponClass;
  int32_t environment;
};

// Costume ids: bits 0-12 the type id, bits 16-23 the variant.
struct CustomizationCostume {
  uint32_t set;  // 0: no costume
  CostumeFilter filter;
  uint32_t ids[COSTUME_CATEGORY_COUNT];
};
static_assert(sizeof(CustomizationCostume) == 32, "a costume record is 32 bytes");

// Resolves ids under a filter into one model per category; returns the number of categories
// resolved.
int Customization_ResolveModels(CostumeModels* out, const uint32_t* ids, const CostumeFilter* filter);
int Customization_ResolveCostumeModels(CostumeModels* out, const CustomizationCostume* costume);
// The ids of the default models of each category (0 where it has none).
void Customization_GetDefaultCostume(uint32_t* ids);
// Whether a model is its category's default model, which is always loaded.
bool Customization_IsDefaultModel(int category, int model);
void Customization_ClearCostume(CustomizationCostume* costume);
// The group number of an environment name, -1 when absent.
int Customization_FindEnvironmentIndex(const char* name);
// Not built yet: whether a costume meets the active costume mask.
bool Customization_CostumeMatchesMask(const CustomizationCostume* costume);
bool Customization_IsFemaleCostume(const CustomizationCostume* costume);
// Team 3, weapon class 0, the map's environment.
void Customization_InitFilter(CostumeFilter* filter);
