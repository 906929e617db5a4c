// Material constant buffers: one GPU buffer per constant-buffer set and shader stage, made from
// the zone's contents when the material loads and released when it unloads; with the
// transmittance option off the pixel buffers hold zeros in every "transmittanceColor" register.

#include <cstdio>
#include <cstring>

#include "core/memory/mem_heap.h"
#include "database/db_assettypes.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "platform/gpu_device.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/frontend/r_hash.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int STAGE_PIXEL = 3;
constexpr uint8_t MATERIAL_FLAG_D_DYNAMIC_CONSTANTS = 0x01;
constexpr uint8_t MATERIAL_ARG_KIND_CONSTANT = 3;
constexpr uint32_t R_HASH_NOT_COMPUTED = 0xFFFFFFFFu;

// Every pool slot at most once, and the deferred copies of a load in progress beside them.
constexpr uint32_t R_CBUF_MATERIAL_LIST_SIZE = 2 * R_MATERIAL_POOL_SLOTS;

struct MaterialCBufGlobals {
  bool transmittanceOff;  // the applied state: the loaded pixel buffers have the registers zeroed
  uint32_t transmittanceHash = R_HASH_NOT_COMPUTED;
  Material* (*materialAt)(uint32_t poolIndex);
  Material* loaded[R_CBUF_MATERIAL_LIST_SIZE];
  uint32_t loadedCount;
};
MaterialCBufGlobals s_cbuf;

uint8_t R_FlagsD(const Material* m) { return reinterpret_cast<const uint8_t*>(m)[295]; }

uint32_t R_TransmittanceHash() {
  if (s_cbuf.transmittanceHash == R_HASH_NOT_COMPUTED) s_cbuf.transmittanceHash = R_HashStringNoCase("transmittanceColor");
  return s_cbuf.transmittanceHash;
}

bool R_HasConstant(const Material* m, uint32_t hash) {
  const MaterialConstantDef* table = reinterpret_cast<const MaterialConstantDef*>(m->constantTable);
  for (uint32_t i = 0; table && i < m->constantCount; i++) {
    if (table[i].nameHash == hash) return true;
  }
  return false;
}

MaterialConstantBufferSet* R_Sets(const Material* m) {
  MaterialConstantBufferSet* sets;
  std::memcpy(&sets, reinterpret_cast<const uint8_t*>(m) + offsetof(Material, constantBufferSets), sizeof(sets));
  return sets;
}

const MaterialTechnique* R_MaterialTechnique(const Material* m, int slot) {
  return m->techniqueSet ? m->techniqueSet->techniques[slot] : nullptr;
}

// Zeroes the registers the technique's passes read the constant into, in the pixel copy.
void R_ZeroTechniqueRegisters(const MaterialTechnique* technique, uint8_t* contents, uint32_t size, uint32_t hash) {
  for (uint32_t p = 0; p < technique->passCount; p++) {
    const MaterialPass& pass = technique->passes[p];
    if (!pass.arguments) continue;
    const MaterialShaderArgument* args = pass.arguments + pass.argumentCounts[0] + pass.argumentCounts[1];
    for (uint32_t a = 0; a < pass.argumentCounts[2]; a++) {
      if (args[a].kind != MATERIAL_ARG_KIND_CONSTANT || !(args[a].stageMask & MATERIAL_ARG_STAGE_PIXEL)) continue;
      if (static_cast<uint32_t>(args[a].value) != hash) continue;
      const uint32_t at = uint32_t{args[a].dest} * 16;
      if (at + 16 <= size) std::memset(contents + at, 0, 16);  // a register past the buffer is not written
    }
  }
}

// The buffers are kept with the material's zone, so that the device's release releases them
// with the zone's other objects; a rebuilt buffer takes over its predecessor's place.
void R_CreateStageBuffer(const Material* m, MaterialConstantBufferSet* set, int stage, const void* contents) {
  GpuBuffer* buffer = nullptr;
  R_CreateMaterialConstantBuffer(R_FlagsD(m), contents, set->dataSize[stage], &buffer);
  R_ReplaceZoneBuffer(&set->buffers[stage], buffer);
}

void R_ReleaseStageBuffer(MaterialConstantBufferSet* set, int stage) { R_ReleaseZoneBufferField(&set->buffers[stage]); }

void R_CollectLoadedMaterial(XAssetHeader header, void*) {
  if (s_cbuf.loadedCount < R_CBUF_MATERIAL_LIST_SIZE) s_cbuf.loaded[s_cbuf.loadedCount++] = static_cast<Material*>(header);
}

// The materials whose zones are loaded, overridden copies included. A freed pool slot still
// holds the pointers of its unloaded zone, so the pool is never walked slot by slot. Collected
// under the registry lock and used after it, since buffer creation takes the device lock.
uint32_t R_CollectLoadedMaterials() {
  s_cbuf.loadedCount = 0;
  if (s_cbuf.materialAt) {
    for (uint32_t i = 0; i < R_MATERIAL_POOL_SLOTS; i++) {
      if (Material* m = s_cbuf.materialAt(i)) R_CollectLoadedMaterial(m, nullptr);
    }
  } else {
    DB_EnumXAssets(ASSET_TYPE_MATERIAL, R_CollectLoadedMaterial, nullptr, true);
  }
  return s_cbuf.loadedCount;
}

}  // namespace

// The pixel buffer of set `s` from a copy of its contents with the transmittance registers zeroed.
static void R_CreateZeroedPixelBuffer(Material* material, uint32_t s, uint32_t hash) {
  MaterialConstantBufferSet* set = &R_Sets(material)[s];
  const uint32_t size = set->dataSize[STAGE_PIXEL];
  uint8_t* copy = static_cast<uint8_t*>(Mem_VirtualAllocCommitted(size));
  std::memcpy(copy, set->data[STAGE_PIXEL], size);
  R_ZeroTransmittanceConstants(material, s, copy, hash);
  R_CreateStageBuffer(material, set, STAGE_PIXEL, copy);
  Mem_VirtualFree(copy);
}

void R_CreateMaterialConstantBuffers(const uint8_t* countField, Material* material) {
  static const char* const kStages[MATERIAL_SHADER_STAGES] = {"vs", "hs", "ds", "ps"};
  MaterialConstantBufferSet* sets = R_Sets(material);
  const uint32_t hash = R_TransmittanceHash();
  const bool zeroTransmittance = s_cbuf.transmittanceOff && R_HasConstant(material, hash);
  for (uint32_t s = 0; sets && s < *countField; s++) {
    MaterialConstantBufferSet* set = &sets[s];
    for (int stage = 0; stage < MATERIAL_SHADER_STAGES; stage++) {
      std::memset(&set->buffers[stage], 0, sizeof(set->buffers[stage]));
      const uint32_t size = set->dataSize[stage];
      if (!size) continue;
      char text[96];
      std::snprintf(text, sizeof(text), "%s %s constant buffer", material->info.name, kStages[stage]);
      R_NoteCreation(text, size);
      if (stage == STAGE_PIXEL && zeroTransmittance) {
        R_CreateZeroedPixelBuffer(material, s, hash);
      } else {
        R_CreateStageBuffer(material, set, stage, set->data[stage]);
      }
    }
  }
}

void R_ZeroTransmittanceConstants(const Material* material, uint32_t setIndex, uint8_t* contents, uint32_t hash) {
  s_cbuf.transmittanceOff = true;
  if (!R_HasConstant(material, hash)) return;
  const uint32_t size = R_Sets(material)[setIndex].dataSize[STAGE_PIXEL];
  for (int slot = 0; slot < TECHSET_TECHNIQUE_COUNT; slot++) {
    if (material->constantBufferIndex[slot] != setIndex || material->constantBufferIndex[slot] == 255) continue;
    if (const MaterialTechnique* technique = R_MaterialTechnique(material, slot)) {
      R_ZeroTechniqueRegisters(technique, contents, size, hash);
    }
  }
}

void R_CreateMaterialConstantBuffer(uint8_t flagsD, const void* contents, uint32_t size, GpuBuffer** out) {
  const bool dynamic = (flagsD & MATERIAL_FLAG_D_DYNAMIC_CONSTANTS) != 0;
  *out = R_CreateBuffer(GPU_BUFFER_CONSTANT | (dynamic ? GPU_BUFFER_DYNAMIC : GPU_BUFFER_IMMUTABLE), size, contents);
}

// A copy the database made of its default material shares the default's sets. While the
// renderer is between devices its code materials (the default among them) are not yet found
// again: the database's own default is asked instead.
static bool R_IsCopyOfDefault(const Material* material) {
  if (R_GetCodeDefaultMaterial()) return material != R_GetDefaultMaterial() && R_IsDefaultMaterial(material);
  const auto* source = static_cast<const Material*>(
      DB_FindBaseXAssetHeader(ASSET_TYPE_MATERIAL, g_defaultAssetNames[ASSET_TYPE_MATERIAL]));
  return source && material != source && R_Sets(material) && R_Sets(material) == R_Sets(source);
}

void R_ReleaseMaterialConstantBuffers(Material* material) {
  // A copy of the default material shares its buffers: they go with the default's own unload.
  if (R_IsCopyOfDefault(material)) return;
  MaterialConstantBufferSet* sets = R_Sets(material);
  for (uint32_t s = 0; sets && s < material->constantBufferSetCount; s++) {
    for (int stage = 0; stage < MATERIAL_SHADER_STAGES; stage++) R_ReleaseStageBuffer(&sets[s], stage);
  }
}

void R_ReleaseAllMaterialConstantBuffers() {
  const uint32_t count = R_CollectLoadedMaterials();
  for (uint32_t i = 0; i < count; i++) R_ReleaseMaterialConstantBuffers(s_cbuf.loaded[i]);
}

void R_RecreateAllMaterialConstantBuffers() {
  const uint32_t count = R_CollectLoadedMaterials();
  for (uint32_t i = 0; i < count; i++) {
    Material* m = s_cbuf.loaded[i];
    const uint16_t zone = R_GetAssetZoneIndex(ASSET_TYPE_MATERIAL, m);
    // Defaults (zone 0) copy their source's sets and never made buffers of their own.
    if (zone == 0 || !R_Sets(m)) continue;
    RKeepZoneScope scope(zone);
    R_CreateMaterialConstantBuffers(&m->constantBufferSetCount, m);
  }
}

void R_SetTransmittanceEnabled(bool on) {
  if (s_cbuf.transmittanceOff == !on) return;
  s_cbuf.transmittanceOff = !on;
  const uint32_t hash = R_TransmittanceHash();
  uint32_t scratchSize = 0;
  const uint32_t count = R_CollectLoadedMaterials();
  for (uint32_t i = 0; i < count; i++) {
    const Material* m = s_cbuf.loaded[i];
    if (!R_Sets(m) || !R_HasConstant(m, hash)) continue;
    for (int slot = 0; slot < TECHSET_TECHNIQUE_COUNT; slot++) {
      const uint8_t set = m->constantBufferIndex[slot];
      if (set == 255 || set >= m->constantBufferSetCount || !R_MaterialTechnique(m, slot)) continue;
      if (R_Sets(m)[set].dataSize[STAGE_PIXEL] > scratchSize) scratchSize = R_Sets(m)[set].dataSize[STAGE_PIXEL];
    }
  }
  if (!scratchSize) return;
  uint8_t* scratch = static_cast<uint8_t*>(Mem_VirtualAllocCommitted(scratchSize));
  for (uint32_t i = 0; i < count; i++) {
    Material* m = s_cbuf.loaded[i];
    if (!R_Sets(m) || !R_HasConstant(m, hash)) continue;
    for (int slot = 0; slot < TECHSET_TECHNIQUE_COUNT; slot++) {
      const uint8_t index = m->constantBufferIndex[slot];
      const MaterialTechnique* technique = R_MaterialTechnique(m, slot);
      if (index == 255 || index >= m->constantBufferSetCount || !technique) continue;
      MaterialConstantBufferSet* set = &R_Sets(m)[index];
      const uint32_t size = set->dataSize[STAGE_PIXEL];
      if (!size) break;
      if (on) {
        R_CreateStageBuffer(m, set, STAGE_PIXEL, set->data[STAGE_PIXEL]);
      } else {
        std::memcpy(scratch, set->data[STAGE_PIXEL], size);
        R_ZeroTechniqueRegisters(technique, scratch, size, hash);
        R_CreateStageBuffer(m, set, STAGE_PIXEL, scratch);
      }
    }
  }
  Mem_VirtualFree(scratch);
}

bool R_IsTransmittanceApplied() { return !s_cbuf.transmittanceOff; }

void R_SetConstantBufferMaterialSource(Material* (*materialAt)(uint32_t poolIndex)) { s_cbuf.materialAt = materialAt; }

void R_RecreatePixelConstantBuffer(Material* material, uint32_t setIndex) {
  MaterialConstantBufferSet* sets = R_Sets(material);
  if (!sets || setIndex >= material->constantBufferSetCount) return;
  MaterialConstantBufferSet* set = &sets[setIndex];
  const uint32_t size = set->dataSize[STAGE_PIXEL];
  R_ReleaseStageBuffer(set, STAGE_PIXEL);
  if (!size) return;
  const uint32_t hash = R_TransmittanceHash();
  if (s_cbuf.transmittanceOff && R_HasConstant(material, hash)) {
    R_CreateZeroedPixelBuffer(material, setIndex, hash);
  } else {
    R_CreateStageBuffer(material, set, STAGE_PIXEL, set->data[STAGE_PIXEL]);
  }
}
