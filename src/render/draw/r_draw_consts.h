#pragma once
// The per-draw constants the draw routines write into the drawing state: world matrices, the
// lighting texel coordinate and probe data, shader parameters, the head rotation; and the
// commit of the technique's constants before a draw.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct GfxMatrix;

constexpr int CONST_SRC_CODE_MODEL_LIGHTMAP_PARAMS = 125;
constexpr int CONST_SRC_CODE_BASE_LIGHTING_COORDS = 312;
constexpr int CONST_SRC_CODE_LIGHT_PROBE_AMBIENT = 313;
// The four shader-parameter floats of a model share the script constant.
constexpr int CONST_SRC_CODE_SHADER_PARAMS = 349;

// The world matrix (previous world matrix) constant for writing; the versions of the matrices
// derived from it are bumped.
GfxMatrix* R_GetWorldMatrixConst(GfxCodeState* state);
GfxMatrix* R_GetPrevWorldMatrixConst(GfxCodeState* state);
// The height of the model lighting texture the texel coordinates address.
void R_SetLightingTextureHeight(float height);
// ((((h - 1) & 255) * 4 + 2) / 1024, (((h - 1) >> 8) * 4 + 2) / height, 0.5, 1.0).
void R_LightingTexelCoord(uint16_t handle, float* out);
void R_SetLightingTexelCoordConst(uint16_t handle, GfxCodeState* state);
// Four half floats, least significant first.
void R_SetShaderParamsConst(uint64_t packed, GfxCodeState* state);
// The head rotation rows from a quaternion, when it changed.
void R_SetHeadRotationConstants(GfxCodeState* state, const float* quat);
// Every register of the technique whose code constant changed version is written again.
void R_CommitTechniqueConstants(GfxCmdBufContext context);
// The per-object constant buffer of 80 (128) bytes filled and bound to vertex slot 0; the tess
// forms also bind it to the hull and domain stages' slot 0.
void R_SetObjectConstants80(GfxGpuStateCache* cache, const void* data);
void R_SetObjectConstants128(GfxGpuStateCache* cache, const void* data);
void R_SetObjectConstantsTess80(GfxGpuStateCache* cache, const void* data);
void R_SetObjectConstantsTess128(GfxGpuStateCache* cache, const void* data);
// Forgets a block of cached constant keys (0: per primitive, 1: per object), so that the next
// commit writes every register of the block.
void R_ClearConstantSetKeys(GfxGpuStateCache* cache, int block);
