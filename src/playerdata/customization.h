#pragma once
// Character customization as the transient loader and its synchronisation use it: the costume
// tables' model names and counts, variants and materials, first-person arms and custom weapons.

#include <cstdint>

// A costume: a model index (1-based, 0 none) and a variant per costume category 0-3 (gender,
// shirt, head, gloves).
constexpr int COSTUME_CATEGORY_COUNT = 4;
constexpr int COSTUME_CATEGORY_NONE = 4;
struct CostumeModels {
  uint16_t model[COSTUME_CATEGORY_COUNT];
  uint8_t variant[COSTUME_CATEGORY_COUNT];
};

// Up to four {arms model index, variant} entries, packed at the front.
struct ArmsModelEntry {
  uint16_t model;
  uint8_t variant;
};
constexpr int ARMS_MODEL_ENTRY_COUNT = 4;

// Limits of the costume tables.
constexpr int CUSTOMIZATION_MAX_GROUPS = 64;
constexpr int CUSTOMIZATION_MAX_MODELS = 64;
constexpr int CUSTOMIZATION_MAX_ITEMS = 32;
constexpr int CUSTOMIZATION_TYPE_SLOTS = 1024;
constexpr int CUSTOMIZATION_MODEL_NAME_SIZE = 44;
constexpr int CUSTOMIZATION_MODEL_SETS = 3;
constexpr int CUSTOMIZATION_OVERRIDE_LISTS = 128;
constexpr int CUSTOMIZATION_OVERRIDE_NAMES = 640;
constexpr int CUSTOMIZATION_AGENT_COSTUMES = 64;
constexpr int CUSTOMIZATION_COSTUME_FIELD_MAX = 55;
constexpr int CUSTOMIZATION_GLOBAL_MODELS = 161;  // 1 + 64 + 64 + 32

// A group set: group g is bit 0x80000000 >> (g mod 32) of word g / 32.
struct CustomizationGroups {
  uint32_t word[2];
};

struct CostumeItem {
  uint16_t typeIndex;  // 0: no item
  CustomizationGroups groups;
};

struct CostumeModel {
  const char* names[CUSTOMIZATION_MODEL_SETS];        // set 0 always present
  const char* secondNames[CUSTOMIZATION_MODEL_SETS];  // view models of shirts and gloves
  uint32_t typeId;
  uint16_t typeIndex;
  uint8_t isDefault;
  uint8_t flag;
  CustomizationGroups accept;  // all ones: accepts every filter
  CustomizationGroups reject;
  const char* materialA;
  const char* materialB;
  const char* const* overridesA;  // variant v uses entry v - 1
  const char* const* overridesB;
  int overridesACount;
  int overridesBCount;
};

struct NetMsg;

// Start-up (and the client code): the tables, the groups, the items and the models.
void Customization_Init();
void Customization_LoadIds();
void Customization_LoadModels();
bool Customization_IsReady();
void Customization_SetReady(bool ready);
// At map load: the map's environment group and model set.
void Customization_SetMapEnvironment(const char* mapName);
// 0-7: the environment's camouflage, 4 added for team 1.
struct CostumeFilter;
int Customization_GetCamoEnvironment(const CostumeFilter* filter);
bool Customization_IsFemaleModels(const CostumeModels* models);
// Model 1 of every category whose first model is a default one; returns how many.
int Customization_SetDefaultModels(CostumeModels* record);
// Ready-made costume n (1-based); the defaults for an n the table lacks.
void Customization_GetAgentCostume(int n, uint32_t* ids);
// Text and wire forms of four costume ids.
void Customization_FormatCostume(const uint32_t* ids, char* text, int size);
// False (and the defaults) for a field that is not decimal or longer than
// CUSTOMIZATION_COSTUME_FIELD_MAX; else the validation's answer.
bool Customization_ParseCostume(uint32_t* ids, const char* text);
void Customization_ReadCostume(NetMsg* msg, uint32_t* ids);
// Inventory GUIDs and costume ids.
uint32_t Customization_MakeGuid(uint32_t kind, uint32_t costumeId);
uint32_t Customization_SetGuidVariant(uint32_t guid, uint32_t variant);
uint32_t Customization_GetGuidVariant(uint32_t guid);
uint32_t Customization_MakeCostumeId(uint32_t typeId, uint32_t variant);
uint32_t Customization_GuidToCostumeId(uint32_t guid);
// A category's variant in an entity state's 64-bit field.
uint32_t Customization_GetVariantBits(int category, uint64_t field);
void Customization_SetVariantBits(int category, uint32_t value, uint64_t* field);
uint32_t Customization_ChecksumTables(uint32_t seed);
// For each category whose model has a second name: its global model number and variant.
int Customization_GetDrawModels(const CostumeModels* models, ArmsModelEntry* out);
// The group number of a name, -1 when unknown.
int Customization_GetGroup(const char* name);
// A model of a category (1-based), null for none or before the tables are ready.
const CostumeModel* Customization_GetModel(int category, int model);
// The category's first model + m, 0 for m = 0.
int Customization_GetGlobalModel(int category, int model);


// The per-category count of selectable models (while a local server runs, at least the number
// of models of the category).
int Customization_GetModelCount(int category);
int Customization_GetModelIndexBits(int category);
// The category's model limit.
int Customization_GetLargestModelIndex(int category);
int Customization_GetLargestArmsIndex();
// A model's name in set 0 (before the tables are ready, the category's built-in default).
const char* Customization_GetModelName(int category, int index);
// A model's name in the current model set, falling back to set 0.
const char* Customization_GetTeamModelName(int category, int index);
// The variant of a part (0 when above the model's override lists).
int Customization_GetPartVariant(int part, const CostumeModels* record);
// The override material A of the part's variant and its material B, or null.
void* Customization_GetVariantMaterial(int part, const CostumeModels* record);
void* Customization_GetPartMaterial(int part, const CostumeModels* record);
// The same for a global model number with a second name.
void* Customization_GetArmsVariantMaterial(int armsModel, int variant);
void* Customization_GetArmsMaterial(int armsModel);
// The second name of a global model number (null before the tables are ready or for 0).
const char* Customization_GetArmsModelName(int index);
int Customization_ResolveArmsModels(const CostumeModels* costume, ArmsModelEntry* out);
// Not built yet: whether character models stream per client (the server's slot sets).
bool Customization_IsCharacterStreamingEnabled();
void Customization_SetTablesReady(uint32_t ready);
// At map load: the map's environment, its model set and the kits' caches.
void Kit_LoadMapTables();
// The furniture-kit models of a custom weapon; returns their count.
int CustomWeapon_GetViewModels(uint32_t weaponValue, const char** names, int capacity);
int CustomWeapon_GetWorldModels(uint32_t weaponValue, const char** names, int capacity);
struct DObjModelEntry;
// Appends the models of the weapon's custom kit at the tag, never past limit entries; returns the
// new count.
int CustomWeapon_AddKitModels(uint32_t weaponValue, uint32_t tag, DObjModelEntry* list, int count, int limit);

struct Material;
constexpr int CUSTOMIZATION_COLOR_MAP_INDICES = 8;
// Not built yet: one of the four colour-map materials (indices 2k and 2k + 1 share one), or null.
Material* Customization_GetColorMapMaterial(int index);
