/*
 * Turns per-draw values into code constants on the drawing state, which reach the GPU only when
 * R_CommitTechniqueConstants runs, so the setters must come before it. The object constant
 * functions bypass that state and upload straight through the GPU state cache.
 */
#include "render/draw/r_draw_consts.h"

#include <cstring>

#include "core/math/math_half.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_shader_binding.h"

namespace {
// Zero until R_SetLightingTextureHeight runs; a later change does not touch coordinates already
// written to a state.
float s_lightingTextureHeight;
}

GfxMatrix* R_GetWorldMatrixConst(GfxCodeState* state) { return R_GetWorld0ForWrite(state); }
GfxMatrix* R_GetPrevWorldMatrixConst(GfxCodeState* state) { return R_GetPrevFrameWorldForWrite(state); }

void R_SetLightingTextureHeight(float height) { s_lightingTextureHeight = height; }

void R_LightingTexelCoord(uint16_t handle, float* out) {
  // Handles count from 1, and the cast wraps 0 to 65535. Handle 258 gives h = 257, so column 1,
  // row 1: x = 6 / 1024, y = 6 / height.
  const uint32_t h = static_cast<uint16_t>(handle - 1);
  out[0] = static_cast<float>((h & 255) * 4 + 2) / 1024.0f;
  // An unset height yields y = 0 instead of a division by zero.
  out[1] = static_cast<float>((h >> 8) * 4 + 2) * (s_lightingTextureHeight > 0.0f ? 1.0f / s_lightingTextureHeight : 0.0f);
  out[2] = 0.5f;
  out[3] = 1.0f;
}

void R_SetLightingTexelCoordConst(uint16_t handle, GfxCodeState* state) {
  float c[4];
  R_LightingTexelCoord(handle, c);
  R_SetCodeConstant(state, CONST_SRC_CODE_BASE_LIGHTING_COORDS, c[0], c[1], c[2], c[3]);
}

void R_SetShaderParamsConst(uint64_t packed, GfxCodeState* state) {
  float v[4];
  for (int k = 0; k < 4; k++) v[k] = Math_HalfToFloat(static_cast<uint16_t>(packed >> (16 * k)));
  R_SetCodeConstant(state, CONST_SRC_CODE_SHADER_PARAMS, v[0], v[1], v[2], v[3]);
}

void R_SetHeadRotationConstants(GfxCodeState* state, const float* quat) { R_SetHeadRotation(state, quat); }

void R_CommitTechniqueConstants(GfxCmdBufContext context) {
  // Without a bound pass there are no arguments to write.
  if (!context.cache->bind.pass) return;
  R_SetPerPrimitiveArgs(context);
  R_SetPerObjectArgs(context);
}

void R_SetObjectConstants80(GfxGpuStateCache* cache, const void* data) { R_UploadConstantsSmall(cache, data); }
void R_SetObjectConstants128(GfxGpuStateCache* cache, const void* data) { R_UploadConstantsLarge(cache, data); }

static void R_BindTessObjectConstants(GfxGpuStateCache* cache, bool large) {
  GpuBuffer* buffer = R_GetFixedConstantBuffer(large);
  // One cached pointer stands for both the hull and domain slots, so the two must be bound
  // together; only a switch between the small and large buffer binds again.
  if (!buffer || cache->bind.tessArgBuffers[0] == buffer) return;
  cache->bind.tessArgBuffers[0] = buffer;
  Gpu_SetConstantBuffers(cache->context, GPU_STAGE_HULL, 0, 1, &buffer);
  Gpu_SetConstantBuffers(cache->context, GPU_STAGE_DOMAIN, 0, 1, &buffer);
}
void R_SetObjectConstantsTess80(GfxGpuStateCache* cache, const void* data) {
  R_UploadConstantsSmall(cache, data);
  R_BindTessObjectConstants(cache, false);
}
void R_SetObjectConstantsTess128(GfxGpuStateCache* cache, const void* data) {
  R_UploadConstantsLarge(cache, data);
  R_BindTessObjectConstants(cache, true);
}

void R_ClearConstantSetKeys(GfxGpuStateCache* cache, int block) {
  // An out-of-range block leaves every key as it was.
  if (block < 0 || block >= R_ARG_GROUP_COUNT) return;
  for (uint64_t& key : cache->bind.groups[block].keys) key = R_ARG_KEY_INVALID;
}
