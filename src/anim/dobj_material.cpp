/*
 * Gives single instances their own look. A record pairs a base material with a replacement and
 * holds a private copy of the replacement's texture table, so images can be swapped without
 * touching the shared material. Records move from a locked free list to the head of an instance's
 * materialOverrides list, where base material and key together identify one, and go back to the
 * pool a list at a time. Model entries either swap whole materials or carry decal textures across;
 * colour map changes use a key of their own.
 */
#include "anim/dobj_material.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_pools.h"
#include "render/frontend/r_hash.h"
#include "render/resources/r_material.h"

namespace {

// Allocation takes the head, freeing appends at the tail; both under CRITSECT_ANIM_2, since the
// renderer's setup shares the lists.
struct MaterialOverrideGlobals {
  DObjMaterialOverride records[DOBJ_MATERIAL_OVERRIDE_COUNT];
  DObjMaterialOverride* head;
  // Null exactly when head is null; freeing tests it to tell whether the list is empty.
  DObjMaterialOverride* tail;
  int freeCount;
  // Set by InitLocked, so an allocation or count made before DObj_InitMaterialOverrides still
  // finds a linked pool.
  bool ready;
};
MaterialOverrideGlobals s_override;

// The caller must hold CRITSECT_ANIM_2. This puts all records back on the free list, so no
// instance may still hold one when it runs.
void InitLocked() {
  for (int i = 0; i < DOBJ_MATERIAL_OVERRIDE_COUNT; ++i) {
    s_override.records[i] = {};
    s_override.records[i].next = i + 1 < DOBJ_MATERIAL_OVERRIDE_COUNT ? &s_override.records[i + 1] : nullptr;
  }
  s_override.head = &s_override.records[0];
  s_override.tail = &s_override.records[DOBJ_MATERIAL_OVERRIDE_COUNT - 1];
  s_override.freeCount = DOBJ_MATERIAL_OVERRIDE_COUNT;
  s_override.ready = true;
}

DObjMaterialOverride* Alloc() {
  Sys_EnterCriticalSection(CRITSECT_ANIM_2);
  if (!s_override.ready) InitLocked();
  DObjMaterialOverride* record = s_override.head;
  if (!record) {
    // The section is left before the error is raised, so it is not held if Com_Error does not
    // return here.
    Sys_LeaveCriticalSection(CRITSECT_ANIM_2);
    Com_Error(ERR_DROP, "exceeded the %d material override records", DOBJ_MATERIAL_OVERRIDE_COUNT);
    return nullptr;
  }
  s_override.head = record->next;
  if (!s_override.head) s_override.tail = nullptr;
  --s_override.freeCount;
  // The record is off the free list by now, so no other allocation can get it and clearing it
  // needs no lock.
  Sys_LeaveCriticalSection(CRITSECT_ANIM_2);
  *record = {};
  return record;
}

// Caps the count at the size of a record's textures array, which keeps the copy in TakeReplacement
// within bounds: a material with 20 textures counts as 16, and the last four are neither copied
// nor searched.
int TextureCount(const Material* material) {
  const int count = material->textureTable ? material->textureCount : 0;
  return count < DOBJ_OVERRIDE_TEXTURE_COUNT ? count : DOBJ_OVERRIDE_TEXTURE_COUNT;
}

uint32_t EntryHash(const MaterialTextureDef& entry) { return entry.nameHash; }

int FindEntry(const MaterialTextureDef* table, int count, uint32_t hash) {
  for (int i = 0; i < count; ++i)
    if (EntryHash(table[i]) == hash) return i;
  return -1;
}

// The image of a material's texture of that name, null when it has none.
GfxImage* TextureImage(const Material* material, uint32_t hash) {
  if (!material) return nullptr;
  const int i = FindEntry(material->textureTable, TextureCount(material), hash);
  // A grid entry counts as having no image, like a name that is not in the table.
  if (i < 0 || material->textureTable[i].kind == MATERIAL_TEXTURE_KIND_GRID) return nullptr;
  return material->textureTable[i].image;
}

// Restarts the record's textures from the replacement's own table, so images set earlier through
// DObj_SetOverrideTexture are dropped. Slots past the count stay zero. The replacement must not be
// null.
void TakeReplacement(DObjMaterialOverride* record, Material* replacement) {
  record->replacement = replacement;
  record->materialIndex = DB_GetMaterialIndex(replacement);
  std::memset(record->textures, 0, sizeof(record->textures));
  const int count = TextureCount(replacement);
  if (count) std::memcpy(record->textures, replacement->textureTable, sizeof(MaterialTextureDef) * count);
}

DObjMaterialOverride* FindRecord(const DObj* dobj, const Material* material, uint32_t key) {
  for (DObjMaterialOverride* r = dobj->materialOverrides; r; r = r->next)
    if (r->baseMaterial == material && r->key == key) return r;
  return nullptr;
}

// Keeps one record per material and key in an instance. A new record replaces the material by
// itself, so it holds the material's own images until a caller changes them.
DObjMaterialOverride* FindOrCreate(DObj* dobj, Material* material, uint32_t key) {
  DObjMaterialOverride* record = FindRecord(dobj, material, key);
  if (record) return record;
  record = Alloc();
  record->baseMaterial = material;
  record->key = key;
  record->next = dobj->materialOverrides;
  dobj->materialOverrides = record;
  TakeReplacement(record, material);
  return record;
}

// The materials array is indexed by surface, so level 0 covers the slots from surfIndex on:
// surfIndex 0 with 3 surfaces tests slots 0 to 2. materialCount cuts the range short.
bool Lod0HasMaterial(const XModel* model, const Material* material) {
  const XModelLod& lod = model->lods[0];
  for (int s = lod.surfIndex; s < lod.surfIndex + lod.numsurfs && s < model->materialCount; ++s)
    if (model->materials[s] == material) return true;
  return false;
}

// An instance holds a composite's parts, not the composite, so a part must stand in for it. The
// last part using the material at level 0 wins. If none does, the first part is returned and
// DObj_ReplaceModelMaterial changes nothing, because it tests the material again.
const XModel* ReplaceTarget(const XModel* model, const Material* replaced) {
  if (!(model->flags & XMODEL_FLAG_COMPOSITE) || model->numParts == 0) return model;
  const XModel* target = model->parts[0];
  for (int p = 0; p < model->numParts; ++p)
    if (Lod0HasMaterial(model->parts[p], replaced)) target = model->parts[p];
  return target;
}

const char* const kDecalTextures[] = {"decalColorMap1", "decalNormalMap1", "decalSpecColorMap1"};

void ApplyDecals(DObj* dobj, Material* replaced, Material* decal, uint32_t key) {
  DObjMaterialOverride* record = nullptr;
  for (const char* name : kDecalTextures) {
    const uint32_t hash = R_HashStringNoCase(name);
    GfxImage* image = TextureImage(decal, hash);
    if (!image) continue;
    // The record is fetched only once a decal image turns up, so a decal material with none of
    // these textures takes nothing from the pool.
    if (!record) record = FindOrCreate(dobj, replaced, key);
    DObj_SetOverrideTexture(record, hash, image, DB_GetMaterialIndex(decal));
  }
}

}  // namespace

void DObj_InitMaterialOverrides() {
  Sys_EnterCriticalSection(CRITSECT_ANIM_2);
  InitLocked();
  Sys_LeaveCriticalSection(CRITSECT_ANIM_2);
}

int DObj_GetFreeMaterialOverrideCount() {
  Sys_EnterCriticalSection(CRITSECT_ANIM_2);
  if (!s_override.ready) InitLocked();
  const int count = s_override.freeCount;
  Sys_LeaveCriticalSection(CRITSECT_ANIM_2);
  return count;
}

// Without a replacement name, or when registering gives null, the record goes back to the
// material's own textures, which also undoes earlier image changes on it.
DObjMaterialOverride* DObj_GetMaterialOverride(DObj* dobj, Material* material, uint32_t key,
                                               const char* replacementName) {
  DObjMaterialOverride* record = FindOrCreate(dobj, material, key);
  Material* replacement = replacementName ? R_RegisterMaterial(replacementName, 0) : nullptr;
  TakeReplacement(record, replacement ? replacement : material);
  return record;
}

// A model listed twice in the instance finds the same record the second time, so it costs one
// record.
void DObj_ReplaceModelMaterial(DObj* dobj, const XModel* model, Material* baseMaterial, Material* replacement,
                               uint32_t key) {
  for (int m = 0; m < dobj->numModels; ++m) {
    if (dobj->models[m] != model) continue;
    if (Lod0HasMaterial(model, baseMaterial)) TakeReplacement(FindOrCreate(dobj, baseMaterial, key), replacement);
  }
}

void DObj_SetOverrideTexture(DObjMaterialOverride* record, uint32_t nameHash, GfxImage* image,
                             uint32_t materialIndex) {
  if (!record) return;
  // The search stops at the replacement's texture count because the slots behind it are zeroed and
  // would match a hash of 0. A name that is not found leaves materialIndex alone too.
  const int i = FindEntry(record->textures, TextureCount(record->replacement), nameHash);
  if (i < 0) return;
  record->textures[i].image = image;
  record->materialIndex = materialIndex;
}

// The fixed key gives each target material one colour map record per instance, so a later source
// overwrites the image of an earlier one.
void DObj_OverrideColorMap(DObj* dobj, const Material* source, Material* target) {
  const uint32_t hash = R_HashStringNoCase("colorMap");
  GfxImage* image = TextureImage(source, hash);
  if (!image || !target) return;
  DObj_SetOverrideTexture(FindOrCreate(dobj, target, DOBJ_COLOR_MAP_KEY), hash, image, DB_GetMaterialIndex(source));
}

void DObj_ApplyModelOverrides(DObj* dobj, const DObjModelEntry* entries, int count) {
  for (int i = 0; i < count; ++i) {
    const DObjModelEntry& entry = entries[i];
    if (!entry.overrideMaterials[0] && !entry.replacedMaterials[0]) continue;
    // The key has a bit for each of the first 32 entries with the same first override material. If
    // entries 0 and 2 share one and entry 1 has another, entries 0 and 2 both get 1 + 4 = 5 and
    // entry 1 gets 2. Equal keys let entries share a record for the same replaced material.
    uint32_t key = 0;
    for (int j = 0; j < count && j < 32; ++j)
      if (entries[j].overrideMaterials[0] == entry.overrideMaterials[0]) key |= 1u << j;
    for (int p = 0; p < DOBJ_OVERRIDE_MATERIALS; ++p) {
      Material* replaced = entry.replacedMaterials[p];
      Material* override = entry.overrideMaterials[p];
      if (!replaced || !override) continue;
      if (entry.replaceMaterials)
        DObj_ReplaceModelMaterial(dobj, ReplaceTarget(entry.model, replaced), replaced, override, key);
      else
        ApplyDecals(dobj, replaced, override, key);
    }
  }
}

void DObj_ApplyColorMapOverrides(DObj* dobj, const DObjModelEntry* entries, int count) {
  for (int i = 0; i < count; ++i) {
    if (entries[i].colorMapFrom && entries[i].colorMapTo)
      DObj_OverrideColorMap(dobj, entries[i].colorMapFrom, entries[i].colorMapTo);
  }
}

// Appends the records one by one at the tail while allocation takes from the head, so a freed
// record is reused only after those already waiting. The caller must drop its list pointer, as the
// links now belong to the pool.
void DObj_FreeMaterialOverrides(DObjMaterialOverride* list) {
  Sys_EnterCriticalSection(CRITSECT_ANIM_2);
  while (list) {
    DObjMaterialOverride* next = list->next;
    list->next = nullptr;
    if (s_override.tail)
      s_override.tail->next = list;
    else
      s_override.head = list;
    s_override.tail = list;
    ++s_override.freeCount;
    list = next;
  }
  Sys_LeaveCriticalSection(CRITSECT_ANIM_2);
}
