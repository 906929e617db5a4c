// Materials by name: the asset database's record, or its default material, never null.

#include "render/resources/r_material.h"

#include <cstring>

#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/backend/r_backend_services.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"

namespace {

// Before the code materials are found (no renderer, or before its start) the default material
// is a blank record of that name.
Material s_blankDefault = [] {
  Material m{};
  m.info.name = "$default";
  return m;
}();

// The main thread's earlier answers, open addressing by a hash of the name, kept while the
// registry generation they were found in stands. The registry takes its writer side for every
// change, so a kept answer is the one the database would give again, without its hash table,
// entry and header walk. Never more than half full, so that a probe always ends.
constexpr uint32_t R_MATERIAL_CACHE_SIZE = 16384;
constexpr uint32_t R_MATERIAL_CACHE_NAME_MAX = 48;

struct alignas(64) RMaterialCacheSlot {
  uint32_t stamp;  // the cache's stamp when filled; any other value: empty
  uint32_t hash;
  Material* material;
  char name[R_MATERIAL_CACHE_NAME_MAX];  // as first asked for; a longer name is not kept
};
static_assert(sizeof(RMaterialCacheSlot) == 64);

struct RMaterialCache {
  RMaterialCacheSlot slots[R_MATERIAL_CACHE_SIZE];
  uint32_t generation;  // the registry's, when the stamp was taken
  uint32_t stamp;       // 0 until the first lookup
  uint32_t count;
};
RMaterialCache s_materialCache;

// A changed registry, or a full table, empties every slot at once.
void R_RestartMaterialCache(uint32_t generation) {
  RMaterialCache& c = s_materialCache;
  c.generation = generation;
  c.count = 0;
  if (++c.stamp == 0) {
    std::memset(c.slots, 0, sizeof(c.slots));
    c.stamp = 1;
  }
}

Material* R_FindMaterialInDatabase(const char* name) {
  Material* material = static_cast<Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 1));
  return material ? material : R_GetDefaultMaterial();
}

// Eight bytes a step, each with bit 5 set: names that differ only in the case of letters hash
// alike (so do a few other pairs, which the name test tells apart).
uint32_t R_HashMaterialCacheName(const char* name, size_t length) {
  constexpr uint64_t kFold = 0x2020202020202020ull, kMul = 0x9e3779b97f4a7c15ull;
  uint64_t h = length * kMul;
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    uint64_t word;
    std::memcpy(&word, name + at, 8);
    h = (h ^ (word | kFold)) * kMul;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, name + at, length - at);
  h = (h ^ (tail | kFold)) * kMul;
  return static_cast<uint32_t>(h >> 32);
}

// The same bytes first: a name is mostly asked for as it was the first time.
bool R_MaterialCacheNameMatches(const RMaterialCacheSlot* slot, const char* name, size_t length) {
  return std::memcmp(slot->name, name, length + 1) == 0 || DB_XAssetNamesMatch(slot->name, name);
}

// The slot of the name, or the empty slot where it would go.
RMaterialCacheSlot* R_ProbeMaterialCache(const char* name, size_t length, uint32_t hash) {
  RMaterialCache& c = s_materialCache;
  for (uint32_t i = hash;; i++) {
    RMaterialCacheSlot* slot = &c.slots[i & (R_MATERIAL_CACHE_SIZE - 1)];
    if (slot->stamp != c.stamp) return slot;
    if (slot->hash == hash && R_MaterialCacheNameMatches(slot, name, length)) return slot;
  }
}

Material* R_RegisterMaterialCached(const char* name) {
  RMaterialCache& c = s_materialCache;
  const uint32_t generation = DB_GetRegistryGeneration();
  if (generation != c.generation || c.stamp == 0) R_RestartMaterialCache(generation);
  const size_t length = strlen(name);
  if (length >= R_MATERIAL_CACHE_NAME_MAX) return R_FindMaterialInDatabase(name);
  const uint32_t hash = R_HashMaterialCacheName(name, length);
  const RMaterialCacheSlot* kept = R_ProbeMaterialCache(name, length, hash);
  if (kept->stamp == c.stamp) return kept->material;
  Material* material = R_FindMaterialInDatabase(name);
  // Probed again: a lookup that waits for the database keeps the loading screen drawn, which
  // may register materials of its own. A lookup that changed the registry (a default made, an
  // entry marked) leaves the cache stale, and the next lookup restarts it.
  RMaterialCacheSlot* slot = R_ProbeMaterialCache(name, length, hash);
  if (slot->stamp == c.stamp) return material;
  slot->stamp = c.stamp;
  slot->hash = hash;
  slot->material = material;
  std::memcpy(slot->name, name, length + 1);
  if (++c.count >= R_MATERIAL_CACHE_SIZE / 2) R_RestartMaterialCache(generation);
  return material;
}

}  // namespace

Material* R_GetDefaultMaterial() {
  Material* code = R_GetCodeDefaultMaterial();
  return code ? code : &s_blankDefault;
}

// The empty name never reaches the database; any other name gives the database's material of
// that name or the default asset it makes for a name it does not hold. Without the code zone's
// default (a dedicated server, before the renderer starts) there is nothing to copy: every name
// gives the blank default.
Material* R_RegisterMaterial(const char* name, int) {
  if (!name || !name[0] || !R_GetCodeDefaultMaterial()) return R_GetDefaultMaterial();
  return Sys_IsMainThread() ? R_RegisterMaterialCached(name) : R_FindMaterialInDatabase(name);
}

Material* R_FindMaterial(const char* name) {
  if (!R_GetCodeDefaultMaterial()) return R_GetDefaultMaterial();
  return R_FindMaterialInDatabase(name ? name : "");
}

const char* R_GetMaterialName(const Material* material) { return material->info.name; }

// The same tables as the default material: a default the database made, or a copy of one.
bool R_IsDefaultMaterial(const Material* material) {
  if (!material) return false;
  const Material* fallback = R_GetDefaultMaterial();
  if (material == fallback) return true;
  if (fallback == &s_blankDefault) return false;
  return material->textureTable == fallback->textureTable && material->constantTable == fallback->constantTable &&
         material->techniqueSet == fallback->techniqueSet;
}

bool R_GetMaterialDimensions(const Material* material, int* width, int* height) {
  *width = *height = 0;
  if (!material || material->textureCount != 1 || !material->textureTable) return false;
  uint16_t w = 0, h = 0;
  const bool known = R_GetImageSize(material->textureTable[0].image, &w, &h);
  *width = w;
  *height = h;
  return known;
}

bool R_MaterialHasOnlyTechnique8(const Material* material) {
  const TechSet* set = material ? material->techniqueSet : nullptr;
  if (!set) return true;
  for (int slot = 0; slot < TECHSET_TECHNIQUE_COUNT; slot++) {
    if (slot != 8 && set->techniques[slot]) return false;
  }
  return true;
}
