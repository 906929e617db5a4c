#include "playerdata/customization.h"
#include "playerdata/live_storage_init.h"

#include <cstring>

// Not built yet: no costume tables; no model, material or arms, and every costume is empty.
static constexpr int s_largestArmsIndex = 161;

int Customization_GetModelCount(int) { return 0; }
int Customization_GetModelIndexBits(int) { return 1; }
int Customization_GetLargestModelIndex(int) { return 0; }
int Customization_GetLargestArmsIndex() { return s_largestArmsIndex; }
const char* Customization_GetModelName(int, int) { return ""; }
const char* Customization_GetTeamModelName(int, int) { return ""; }
int Customization_GetPartVariant(int, const CostumeRecord*) { return 0; }
void* Customization_GetVariantMaterial(int, const CostumeRecord*) { return nullptr; }
void* Customization_GetPartMaterial(int, const CostumeRecord*) { return nullptr; }
void* Customization_GetArmsVariantMaterial(int, int) { return nullptr; }
void* Customization_GetArmsMaterial(int) { return nullptr; }
const char* Customization_GetArmsModelName(int) { return nullptr; }
int Customization_ResolveArmsModels(const CostumeRecord*, ArmsModelEntry* out) {
  memset(out, 0, sizeof(ArmsModelEntry) * ARMS_MODEL_ENTRY_COUNT);
  return 0;
}
void Customization_SetDefaultModels(CostumeRecord*) {}
bool Customization_IsCharacterStreamingEnabled() { return false; }
void Customization_SetTablesReady(uint32_t) {}
void Kit_LoadMapTables() {}
int CustomWeapon_GetViewModels(uint32_t, const char**, int) { return 0; }
int CustomWeapon_GetWorldModels(uint32_t, const char**, int) { return 0; }
int CustomWeapon_AddKitModels(uint32_t, uint32_t, DObjModelEntry*, int count, int) { return count; }
Material* Customization_GetColorMapMaterial(int) { return nullptr; }
void Customization_Init() {}
