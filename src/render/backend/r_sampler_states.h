#pragma once
// The 256 sampler-state objects chosen by a sampler byte: bits 0-2 filter level, bits 3-4
// filter group, bits 5-7 clamp U, V, W. The filter codes follow the texture-filtering settings.

#include <cstdint>

#include "platform/gpu_device.h"

constexpr int R_SAMPLER_STATE_COUNT = 256;
constexpr int R_FILTER_CODE_COUNT = 24;
constexpr uint8_t R_SAMPLER_BORDER = 24;  // the one byte of group 3 that has an object

// A sampler object's description, in the device's numbering (address 1 wrap, 3 clamp, 4 border).
struct GfxSamplerDesc {
  uint8_t filter;
  uint8_t addressU, addressV, addressW;
  float mipLodBias;
  uint32_t maxAnisotropy;
  uint32_t comparisonFunc;  // 5: greater
  float borderColour[4];
  float minLod, maxLod;
};
static_assert(sizeof(GfxSamplerDesc) <= sizeof(GpuStateDesc::bytes));

void R_SetTextureFilterSettings();
void R_CreateSamplerStates();
void R_ReleaseSamplerStates();
uint32_t R_GetFilterCode(int entry);
// The description a filter code gives.
GfxSamplerDesc R_DecodeFilterCode(uint32_t code);
// The description of a sampler byte; false for the bytes that have no object.
bool R_GetSamplerDesc(uint8_t sampler, GfxSamplerDesc* out);
