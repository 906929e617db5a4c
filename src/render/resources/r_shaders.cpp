#include "render/resources/r_shaders.h"

#include <cstddef>
#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/com_assets.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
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

// The shader of that stage from the asset's byte code, kept until its zone unloads or its
// asset is released. The bytes come from a zone: anything but a SPIR-V module never reaches
// the driver. A device that refuses the module leaves the field null; draws needing it skip.
void R_CreateZoneShader(GpuShaderStage stage, const char* kind, const void* byteCodeField, void* shader, bool gated) {
  uint8_t* header = static_cast<uint8_t*>(shader);
  uint32_t size;
  memcpy(&size, header + 24, 4);
  const uint8_t* code;
  memcpy(&code, byteCodeField, sizeof(code));
  const char* own;
  memcpy(&own, header, sizeof(own));
  char name[96];
  const char* asset = DB_GetLoadingXAssetName();
  if (!asset[0] && own) asset = own;
  const size_t nameLength = strnlen(asset, 64);
  memcpy(name, asset, nameLength);
  name[nameLength] = 0;
  strcat(name, kind);
  R_NoteCreation(name, size);
  memset(header + 8, 0, 8);
  // A name beginning with ',' is a reference to another zone's shader: no bytes of its own.
  if (Gpu_GetBackend() == GPU_BACKEND_NONE || (own && own[0] == ',') || !code) return;
  if (gated && !R_GpuResourcesAllowed()) return;

  uint32_t magic = 0;
  if (size >= kSpirvHeaderBytes) memcpy(&magic, code, 4);
  if (magic != kSpirvMagic || size % 4 != 0) {
    Com_Error(ERR_DROP, "%s: %u bytes that are not a SPIR-V module\n", name, size);
  }
  SysLockPriority priority{};
  if (stage == GPU_STAGE_VERTEX || stage == GPU_STAGE_PIXEL) Sys_RaisePriorityForLock(&priority);
  GpuShader* made = Gpu_CreateShader(stage, code, size);
  if (stage == GPU_STAGE_VERTEX || stage == GPU_STAGE_PIXEL) Sys_RestorePriority(&priority);
  if (!made) return;
  memcpy(header + 8, &made, 8);
  R_KeepZoneShader(made);
}

}  // namespace

void R_RegisterShaderObjectDvars() {
  Dvar_RegisterBool(kGpuResourcesHash, "r_gpuAssetResources", true, 0);
}

void R_CreateComputeShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_COMPUTE, " compute shader", field, shader, false);
}
void R_CreateVertexShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_VERTEX, " vertex shader", field, shader, true);
}
void R_CreateHullShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_HULL, " hull shader", field, shader, true);
}
void R_CreateDomainShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_DOMAIN, " domain shader", field, shader, true);
}
void R_CreatePixelShaderObject(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_PIXEL, " pixel shader", field, shader, true);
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

void R_RecreateEach(XAssetHeader header, void* createHook) {
  auto* shader = static_cast<ShaderAsset*>(header);
  reinterpret_cast<void (*)(const void*, void*)>(createHook)(&shader->program.byteCode, shader);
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

// Each shader from the byte code its asset still holds: compute, hull, domain and pixel byte code
// leaves with the zone's temporary block, so those stay null until their zone loads again.
void R_RecreateShaderObjects() {
  const struct {
    uint32_t type;
    void (*create)(const void*, void*);
  } kTypes[] = {{ASSET_TYPE_PIXELSHADER, R_CreatePixelShaderObject},
                {ASSET_TYPE_DOMAINSHADER, R_CreateDomainShaderObject},
                {ASSET_TYPE_HULLSHADER, R_CreateHullShaderObject},
                {ASSET_TYPE_COMPUTESHADER, R_CreateComputeShaderObject},
                {ASSET_TYPE_VERTEXSHADER, R_CreateVertexShaderObject}};
  for (const auto& t : kTypes) {
    Com_ForEachAssetOfTypeUnlocked(t.type, R_RecreateEach, reinterpret_cast<void*>(t.create));
  }
}
