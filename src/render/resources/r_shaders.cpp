#include "render/resources/r_shaders.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/config/dvar.h"
#include "core/memory/com_assets.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_zonelist.h"
#include "database/db_assettypes.h"
#include "database/load/db_records.h"
#include "platform/gpu_device.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_material_types.h"

constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr uint32_t kSpirvHeaderBytes = 20;

namespace {

// Found by hash at each use: settings are registered afresh with the renderer's.
const uint32_t kGpuResourcesHash = Dvar_HashName("r_gpuAssetResources");

bool R_GpuResourcesAllowed() {
  const Dvar* allowed = Dvar_FindByHash(kGpuResourcesHash);
  return !allowed || Dvar_GetBool(allowed);
}

// Compute, hull, domain and pixel byte code lies in a zone's temporary block only while the zone
// loads. A copy, kept with the zone and pointed to by the asset's byte-code field, is what a
// device made anew (a restart of the renderer, a lost device) makes those shaders again from.
struct RKeptByteCode {
  uint8_t* bytes;
  uint16_t zone;
};
struct RShaderByteCodes {
  std::mutex lock;
  RKeptByteCode kept[R_MAX_KEPT_SHADER_BYTE_CODES];
  int count;
};
RShaderByteCodes s_byteCodes;
// Set while a restore makes shaders from the copies themselves.
thread_local bool t_recreating;

void R_KeepShaderByteCode(void* byteCodeField, const uint8_t* code, uint32_t size, const char* name) {
  auto* copy = static_cast<uint8_t*>(malloc(size));
  if (!copy) Com_Error(ERR_DROP, "%s: no memory for %u bytes of byte code\n", name, size);
  memcpy(copy, code, size);
  {
    std::lock_guard<std::mutex> hold(s_byteCodes.lock);
    if (s_byteCodes.count < R_MAX_KEPT_SHADER_BYTE_CODES) {
      s_byteCodes.kept[s_byteCodes.count++] = {copy, DB_GetCurrentZoneIndex()};
      memcpy(byteCodeField, &copy, sizeof(copy));
      return;
    }
  }
  free(copy);
  Com_Error(ERR_DROP, "%s: more than %i shaders' byte code in the loaded zones\n", name,
            R_MAX_KEPT_SHADER_BYTE_CODES);
}

// The shader of that stage from the asset's byte code, kept until its zone unloads or its
// asset is released. The bytes come from a zone: anything but a SPIR-V module never reaches
// the driver. A device that refuses the module leaves the field null; draws needing it skip.
void R_CreateZoneShader(GpuShaderStage stage, const char* kind, void* byteCodeField, void* shader, bool gated,
                        bool temporaryBytes) {
  uint8_t* header = static_cast<uint8_t*>(shader);
  uint32_t size;
  memcpy(&size, header + 24, 4);
  const uint8_t* code;
  memcpy(&code, byteCodeField, sizeof(code));
  const char* own;
  memcpy(&own, header, sizeof(own));
  char name[96];
  // A restore runs after the loads: the asset's own name.
  const char* asset = t_recreating ? "" : DB_GetLoadingXAssetName();
  if (!asset[0] && own) asset = own;
  const size_t nameLength = strnlen(asset, 64);
  memcpy(name, asset, nameLength);
  name[nameLength] = 0;
  strcat(name, kind);
  R_NoteCreation(name, size);
  memset(header + 8, 0, 8);
  // A name beginning with ',' is a reference to another zone's shader: no bytes of its own.
  if (Gpu_GetBackend() == GPU_BACKEND_NONE || (own && own[0] == ',') || !code) return;

  uint32_t magic = 0;
  if (size >= kSpirvHeaderBytes) memcpy(&magic, code, 4);
  if (magic != kSpirvMagic || size % 4 != 0) {
    Com_Error(ERR_DROP, "%s: %u bytes that are not a SPIR-V module\n", name, size);
  }
  // Kept also while the setting holds the object back: a restore with the setting on makes it.
  if (temporaryBytes && !t_recreating) {
    R_KeepShaderByteCode(byteCodeField, code, size, name);
    memcpy(&code, byteCodeField, sizeof(code));
  }
  if (gated && !R_GpuResourcesAllowed()) return;
  SysLockPriority priority{};
  if (stage == GPU_STAGE_VERTEX || stage == GPU_STAGE_PIXEL) Sys_RaisePriorityForLock(&priority);
  GpuShader* made = Gpu_CreateShader(stage, code, size);
  if (stage == GPU_STAGE_VERTEX || stage == GPU_STAGE_PIXEL) Sys_RestorePriority(&priority);
  if (!made) return;
  memcpy(header + 8, &made, 8);
  R_KeepZoneShader(made);
}

void* R_Field(const void* field) { return const_cast<void*>(field); }

}  // namespace

void R_ReleaseZoneShaderByteCode(uint16_t zoneIndex) {
  std::lock_guard<std::mutex> hold(s_byteCodes.lock);
  int kept = 0;
  for (int i = 0; i < s_byteCodes.count; i++) {
    if (s_byteCodes.kept[i].zone == zoneIndex) {
      free(s_byteCodes.kept[i].bytes);
    } else {
      s_byteCodes.kept[kept++] = s_byteCodes.kept[i];
    }
  }
  s_byteCodes.count = kept;
}

int R_GetKeptShaderByteCodeCount() {
  std::lock_guard<std::mutex> hold(s_byteCodes.lock);
  return s_byteCodes.count;
}

void R_RegisterShaderObjectDvars() {
  Dvar_RegisterBool(kGpuResourcesHash, "r_gpuAssetResources", true, 0);
}

// A vertex shader's byte code stays in its zone's own memory.
void R_CreateComputeShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_COMPUTE, " compute shader", R_Field(field), shader, false, true);
}
void R_CreateVertexShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_VERTEX, " vertex shader", R_Field(field), shader, true, false);
}
void R_CreateHullShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_HULL, " hull shader", R_Field(field), shader, true, true);
}
void R_CreateDomainShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_DOMAIN, " domain shader", R_Field(field), shader, true, true);
}
void R_CreatePixelShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_PIXEL, " pixel shader", R_Field(field), shader, true, true);
}

void R_ReleaseShaderObject(void* shader) {
  if (shader) R_ReleaseShaderField(static_cast<uint8_t*>(shader) + offsetof(ShaderAsset, shader));
}

void R_ReleaseVertexDeclObject(void* decl) {
  if (!decl) return;
  uint8_t* layouts = static_cast<uint8_t*>(decl) + offsetof(VertexDecl, layouts) + VERTEX_DECL_ROUTING_COUNT * 3;
  for (int f = 0; f < VERTEX_FORMAT_COUNT; f++) R_ReleaseInputLayoutField(layouts + f * 8);
}

namespace {

void R_ReleaseEach(XAssetHeader header, void* decl) {
  decl ? R_ReleaseVertexDeclObject(header) : R_ReleaseShaderObject(header);
}

struct RRecreateKind {
  uint32_t type;
  void (*create)(const void*, void*);
};

// The object goes with the asset's own zone, not with whichever zone loaded last.
void R_RecreateEach(XAssetHeader header, void* kind) {
  const auto* k = static_cast<const RRecreateKind*>(kind);
  auto* shader = static_cast<ShaderAsset*>(header);
  RKeepZoneScope scope(R_GetAssetZoneIndex(k->type, header));
  k->create(&shader->program.byteCode, shader);
}

}  // namespace

void R_ReleaseShaderObjects() {
  static int kDecl = 1;
  Com_ForEachAssetOfTypeUnlocked(ASSET_TYPE_VERTEXDECL, R_ReleaseEach, &kDecl);
  for (uint32_t type : {ASSET_TYPE_COMPUTESHADER, ASSET_TYPE_VERTEXSHADER, ASSET_TYPE_HULLSHADER,
                        ASSET_TYPE_DOMAINSHADER, ASSET_TYPE_PIXELSHADER}) {
    Com_ForEachAssetOfTypeUnlocked(type, R_ReleaseEach, nullptr);
  }
}

// Each shader from the byte code its asset holds (for compute, hull, domain and pixel shaders the
// copy kept with its zone).
void R_RecreateShaderObjects() {
  static const RRecreateKind kTypes[] = {{ASSET_TYPE_PIXELSHADER, R_CreatePixelShaderObject},
                {ASSET_TYPE_DOMAINSHADER, R_CreateDomainShaderObject},
                {ASSET_TYPE_HULLSHADER, R_CreateHullShaderObject},
                {ASSET_TYPE_COMPUTESHADER, R_CreateComputeShaderObject},
                {ASSET_TYPE_VERTEXSHADER, R_CreateVertexShaderObject}};
  t_recreating = true;
  for (const auto& t : kTypes) {
    Com_ForEachAssetOfTypeUnlocked(t.type, R_RecreateEach, const_cast<RRecreateKind*>(&t));
  }
  t_recreating = false;
}
