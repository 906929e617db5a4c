#pragma once
// What a device context has bound of a material: the technique and pass, the constant buffers of
// each slot, and per argument group the staging copy of its constant buffer with one cache key
// per register. It lives in the GPU state cache; the shader binding reads and writes it.

#include <cstdint>

struct GpuBuffer;
struct GpuView;
struct Material;
struct MaterialTechnique;
struct MaterialPass;

constexpr int R_ARG_GROUP_COUNT = 3;  // per primitive, per object, stable: constant slots 0 to 2
constexpr int R_ARG_REGISTERS_MAX = 80;
constexpr int R_ARG_REGISTERS[R_ARG_GROUP_COUNT] = {80, 64, 77};
// A key nothing matches: the register is rewritten on its next use.
constexpr uint64_t R_ARG_KEY_INVALID = ~uint64_t{0};
constexpr int R_MATERIAL_CB_SLOT = 3;

struct GfxShaderArgGroup {
  float staging[R_ARG_REGISTERS_MAX][4];
  uint64_t keys[R_ARG_REGISTERS_MAX];
};

struct GfxShaderBindState {
  const Material* material;
  int32_t techType;
  const MaterialTechnique* technique;
  const MaterialPass* pass;
  uint32_t passIndex;
  GpuBuffer* argBuffers[R_ARG_GROUP_COUNT];     // vertex and pixel slots 0 to 2
  uint32_t argBufferBytes[R_ARG_GROUP_COUNT];   // their sizes
  GpuBuffer* tessArgBuffers[R_ARG_GROUP_COUNT];  // hull and domain slots 0 to 2
  GpuBuffer* materialBuffers[4];                 // slot 3 of vertex, hull, domain, pixel
  GpuView* hullResource;                         // hull resource slot 1
  GfxShaderArgGroup groups[R_ARG_GROUP_COUNT];
};

// Every register key invalid and nothing bound (the state cache's reset).
void R_ResetShaderBindState(GfxShaderBindState* bind);
// Every register key invalid and every constant buffer and resource unknown, so that the next
// pass binds and writes all of them (a context that took over another's state).
void R_InvalidateShaderBindState(GfxShaderBindState* bind);
