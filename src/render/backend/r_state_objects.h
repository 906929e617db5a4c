#pragma once
// Fixed-function state objects made from the compact words of materials and passes: blend
// sets, depth-stencil sets with the run-time cache of set 0, the 32 rasterizer states; and the
// constant buffers that shader arguments go into, chosen by size and shared between materials.

#include <cstdint>

#include "platform/gpu_device.h"

constexpr int R_MAX_STATE_SETS = 351;
constexpr int R_STATE_SET_SEARCH = 350;  // sets 0 .. 349 are searched for a size
constexpr int R_MAX_CODE_CONSTANT_BUFFERS = 128;
constexpr int R_MAX_CACHED_DEPTH_STENCIL = 256;
constexpr int R_RASTERIZER_STATE_COUNT = 32;
constexpr int R_BLEND_TARGETS = 8;
constexpr uint32_t R_GENERAL_CONSTANT_BYTES_LARGE = 8192;
constexpr uint32_t R_GENERAL_CONSTANT_BYTES_SMALL = 2048;

enum GfxConstantBufferKind : int {
  R_CB_PER_PRIMITIVE = 0,
  R_CB_PER_OBJECT = 1,
  R_CB_STABLE = 2,
  R_CB_KIND_COUNT = 3,
};

// A blend-state object's description, in the device's numbering: factors 1 (zero) to 19
// (inverse second-source alpha), operations 1 (add) to 5 (max).
struct GfxBlendTargetDesc {
  uint8_t enable : 4;
  uint8_t writeMask : 4;
  uint8_t srcBlend, destBlend, blendOp;
  uint8_t srcBlendAlpha, destBlendAlpha, blendOpAlpha;
};
struct GfxBlendDesc {
  uint8_t alphaToCoverage;
  uint8_t independent;
  GfxBlendTargetDesc targets[R_BLEND_TARGETS];
};
static_assert(sizeof(GfxBlendTargetDesc) == 7);
static_assert(sizeof(GfxBlendDesc) <= sizeof(GpuStateDesc::bytes));

struct GfxRasterizerDesc {
  uint8_t wireframe;
  uint8_t cullMode;  // 1 none, 2 front, 3 back
  uint8_t depthClip, scissor;
  int32_t depthBias;
  float depthBiasClamp;
  float slopeScaledDepthBias;
};

// The description n blend words give (n is 3 for every caller).
GfxBlendDesc R_DecodeBlendWords(const uint32_t* words, int n);
GpuState* R_CreateBlendState(const uint32_t* words, int n);
GfxRasterizerDesc R_DecodeRasterizerIndex(uint8_t index);
GpuState* R_CreateRasterizerState(uint8_t index);

void R_InitRasterizerStates();
void R_ShutdownStateObjects();
// A depth-stencil pair is {state word, stencil pair}.
void R_CreateBlendStateSet(uint16_t set, GpuState** arrayOut, const uint32_t* blendWords, int count);
void R_CreateDepthStencilStateSet(uint16_t set, GpuState** arrayOut, const uint32_t (*pairs)[2], int count);
int R_GetDepthStencilStateIndex(const uint32_t* stateWords, uint8_t byte1, uint8_t byte2);
GpuState* R_GetDepthStencilState(const uint32_t* stateWords, uint8_t byte1, uint8_t byte2);
int R_GetCachedDepthStencilCount();
GpuState* R_GetDefaultDepthStencilState();
void R_ReleaseMaterialStateSet(uint16_t set);

void R_InitConstantBuffers();
void R_ShutdownConstantBuffers();
int R_GetConstantBufferForSize(int kind, uint32_t size);
GpuBuffer* R_GetPerPrimitiveConstantBuffer(uint32_t size);
void R_CreateConstantBufferSet(int kind, uint16_t set, GpuBuffer** arrayOut, const uint32_t* sizes, int count);
// The buffers of (kind, set) and their count.
GpuBuffer* const* R_GetConstantBufferSet(int kind, uint16_t set, int* count);
GpuBuffer* R_GetGeneralConstantBuffer(bool large);
