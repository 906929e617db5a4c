#pragma once
// Character customization as the transient loader and its synchronisation use it: the costume
// tables' model names and counts, variants and materials, first-person arms and custom weapons.

#include <cstdint>

// A costume: a model index (1-based, 0 none) and a variant per costume category 0-3 (gender,
// shirt, head, gloves).
constexpr int COSTUME_CATEGORY_COUNT = 4;
struct CostumeRecord {
  uint16_t model[COSTUME_CATEGORY_COUNT];
  uint8_t variant[COSTUME_CATEGORY_COUNT];
};

// Up to four {arms model index, variant} entries, packed at the front.
struct ArmsModelEntry {
  uint16_t model;
  uint8_t variant;
};
constexpr int ARMS_MODEL_ENTRY_COUNT = 4;

// Not built yet: the number of models of a costume category.
int Customization_GetModelCount(int category);
// Not built yet: the bits of a model index of a costume category.
int Customization_GetModelIndexBits(int category);
// Not built yet: the largest model index of a costume category.
int Customization_GetLargestModelIndex(int category);
// Not built yet: the largest first-person arms index.
int Customization_GetLargestArmsIndex();
// Not built yet: a model's base name (before the tables load, the category's built-in default).
const char* Customization_GetModelName(int category, int index);
// Not built yet: the model name of the current team variant.
const char* Customization_GetTeamModelName(int category, int index);
// Not built yet: the variant of a part (0 when above the model's variant count).
int Customization_GetPartVariant(int part, const CostumeRecord* record);
// Not built yet: the variant and part materials of a part, or null.
void* Customization_GetVariantMaterial(int part, const CostumeRecord* record);
void* Customization_GetPartMaterial(int part, const CostumeRecord* record);
// Not built yet: the arms materials, or null.
void* Customization_GetArmsVariantMaterial(int armsModel, int variant);
void* Customization_GetArmsMaterial(int armsModel);
// Not built yet: the first-person arms model of an index (null before the tables load or for 0).
const char* Customization_GetArmsModelName(int index);
// Not built yet: the arms entries of a costume's parts; returns their count.
int Customization_ResolveArmsModels(const CostumeRecord* costume, ArmsModelEntry* out);
// Not built yet: model 1 of every category whose first model is a default model.
void Customization_SetDefaultModels(CostumeRecord* record);
// Not built yet: whether character models stream per client (the server's slot sets).
bool Customization_IsCharacterStreamingEnabled();
// Not built yet: the tables-ready flag.
void Customization_SetTablesReady(uint32_t ready);
// Not built yet: the map's costume tables and its attachment and furniture kits.
void Kit_LoadMapTables();
// Not built yet: the model names of a custom weapon; returns their count.
int CustomWeapon_GetViewModels(uint32_t weaponValue, const char** names, int capacity);
int CustomWeapon_GetWorldModels(uint32_t weaponValue, const char** names, int capacity);
struct DObjModelEntry;
// Not built yet: appends the models of the weapon's custom kit at the tag, never past limit
// entries; returns the new count.
int CustomWeapon_AddKitModels(uint32_t weaponValue, uint32_t tag, DObjModelEntry* list, int count, int limit);

struct Material;
constexpr int CUSTOMIZATION_COLOR_MAP_INDICES = 8;
// Not built yet: one of the four colour-map materials (indices 2k and 2k + 1 share one), or null.
Material* Customization_GetColorMapMaterial(int index);
