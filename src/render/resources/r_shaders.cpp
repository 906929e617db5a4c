#include "render/resources/r_shaders.h"

#include <cstring>

#include "core/platform/com_error.h"
#include "database/load/db_records.h"
#include "platform/gpu_device.h"
#include "render/resources/r_buffers.h"

constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr uint32_t kSpirvHeaderBytes = 20;

// The shader of that stage from the loading asset's byte code, kept until its zone unloads.
// The bytes come from a zone: anything but a SPIR-V module never reaches the driver.
static void R_CreateZoneShader(GpuShaderStage stage, const char* kind, const void* byteCodeField, void* shader) {
  uint8_t* header = static_cast<uint8_t*>(shader);
  uint32_t size;
  memcpy(&size, header + 24, 4);
  const uint8_t* code;
  memcpy(&code, byteCodeField, sizeof(code));
  char name[96];
  const char* asset = DB_GetLoadingXAssetName();
  const size_t nameLength = strnlen(asset, 64);
  memcpy(name, asset, nameLength);
  name[nameLength] = 0;
  strcat(name, kind);
  R_NoteCreation(name, size);
  memset(header + 8, 0, 8);
  // A name beginning with ',' is a reference to another zone's shader: no bytes of its own.
  const char* own;
  memcpy(&own, header, sizeof(own));
  if (Gpu_GetBackend() == GPU_BACKEND_NONE || (own && own[0] == ',')) return;

  uint32_t magic = 0;
  if (code && size >= kSpirvHeaderBytes) memcpy(&magic, code, 4);
  if (magic != kSpirvMagic || size % 4 != 0) {
    Com_Error(ERR_DROP, "%s: %u bytes that are not a SPIR-V module\n", name, size);
  }
  GpuShader* made = Gpu_CreateShader(stage, code, size);
  if (!made) Com_Error(ERR_DROP, "%s: the device refused its byte code\n", name);
  memcpy(header + 8, &made, 8);
  R_KeepZoneShader(made);
}

void R_CreateComputeShader(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_COMPUTE, " compute shader", field, shader);
}
void R_CreateVertexShader(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_VERTEX, " vertex shader", field, shader);
}
void R_CreateHullShader(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_HULL, " hull shader", field, shader);
}
void R_CreateDomainShader(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_DOMAIN, " domain shader", field, shader);
}
void R_CreatePixelShader(const void* field, void* shader) {
  R_CreateZoneShader(GPU_STAGE_PIXEL, " pixel shader", field, shader);
}
