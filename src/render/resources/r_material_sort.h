#pragma once
// The total order of the loaded materials: sorted indices and sort-key templates, the tables by
// sorted position (pool index, sort group, layers), the start of each sort group, and the bit set
// of the flagged world materials. Rebuilt on the main thread at a frame start, read lock-free.

#include <cstdint>

struct Material;
struct ShaderAsset;

constexpr uint32_t R_MATERIAL_POOL_SLOTS = 10624;
constexpr uint32_t R_MATERIAL_OVERRIDE_COUNT = 872;
constexpr uint32_t R_SORTED_MATERIAL_LIMIT = 8191;  // 13 bits; the value itself means no index
constexpr uint32_t R_SORTED_LIST_CAPACITY = R_MATERIAL_POOL_SLOTS + R_MATERIAL_OVERRIDE_COUNT;
constexpr uint32_t R_MATERIAL_SORT_GROUPS = 64;
constexpr uint8_t R_MATERIAL_SPLIT_GROUP = 60;
constexpr uint32_t R_MATERIAL_LAYER_ENTRY = 10;  // count, then up to 9 pool indices
constexpr uint32_t R_MATERIAL_GROUP_END = 10624;
constexpr uint64_t R_MATERIAL_SORTED_INDEX_BITS = 0x7FFC000000000000ull;  // bits 50-62
constexpr int R_MATERIAL_SORT_INDEX_SHIFT = 50;
constexpr uint32_t R_MAX_PASS_CONSTANTS = 32;

// The dirty flags: a changed material set needs a new order; changed data only the flag set.
void R_MaterialSortDirty();
void R_MaterialDataDirty();
// The frame start's step: reads and clears both flags and rebuilds what they ask for.
void R_UpdateMaterialSort();
// While held the frame start leaves the order as it is; the flags wait for the release.
void R_HoldMaterialSort(bool held);
bool R_IsMaterialSortDirty();
bool R_IsMaterialDataDirty();

void R_SortMaterials();
// Changes with every sort: the sorted indices taken from the materials stay good while it holds.
uint32_t R_GetMaterialSortGeneration();
void R_CollectMaterialIndex(void* header, void* userData);
// Sorts the pool indices, moves the entries from the split up by the override slots and writes
// every material's templates and its position's tables. Fatal past the sorted-index limit.
void R_SortMaterialList(uint16_t* list, uint32_t count);
void R_BuildMaterialGroupStarts();
void R_BuildWorldMaterialFlagSet();

// True when pool index a orders before b.
bool R_MaterialSortLess(uint16_t a, uint16_t b);
// X = 25 and Y = 10 while a world is loaded whose option bit 0 is clear, else 13 and 9.
bool R_UseAlternateSortTechniques();
// < 0, 0 or > 0 as s orders before, with or after t.
int R_CompareShaderIdentity(const ShaderAsset* s, const ShaderAsset* t);
int R_CompareTechniqueConstants(const Material* a, const Material* b, int technique);

// The pass's material-constant and literal arguments in ascending register order.
struct GfxPassConstant {
  uint16_t dest;
  const float* value;  // four floats
};
uint32_t R_CollectPassConstants(const Material* material, int technique, GfxPassConstant* out);

// The tables of the current order.
uint32_t R_GetSortedMaterialCount();
uint32_t R_GetMaterialSortSplit();
uint16_t R_GetSortedMaterialPoolIndex(uint32_t position);
// The material at a sorted index; null past the sorted count and for 8191.
Material* R_GetSortedMaterial(uint32_t position);
uint8_t R_GetSortedMaterialGroup(uint32_t position);
const uint16_t* R_GetSortedMaterialLayers(uint32_t position);
const uint16_t* R_GetMaterialGroupStarts();
bool R_IsWorldMaterialFlagged(uint32_t sortedIndex);
// The material's 13-bit sorted index, from its primary sort-key template.
uint32_t R_GetMaterialSortedIndex(const Material* material);
// The material's 16-byte sort key: its primary and secondary templates. No material: no sorted
// index and a zero high word.
void R_GetMaterialSortKey(const Material* material, uint64_t* key);

// Where the sort finds materials and the world's surfaces (the engine's pool and world by default).
struct GfxMaterialSortSource {
  Material* (*materialAt)(uint32_t poolIndex);
  uint32_t (*findByName)(const char* name);
  // World surfaces: entries of two u64 words whose first is the surface's sort key; the option byte.
  const uint64_t* worldSurfaces;
  uint32_t worldSurfaceCount;
  bool worldLoaded;
  uint8_t worldOptions;
};
void R_SetMaterialSortSource(const GfxMaterialSortSource* source);  // null: the engine's
void R_SetMaterialSortWorld(const uint64_t* surfaces, uint32_t count, uint8_t options);
void R_ClearMaterialSortWorld();
