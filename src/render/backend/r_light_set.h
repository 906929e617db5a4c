#pragma once
// The world's light sets found by their lights through one hash, the GPU memory counters, and
// the photometric and distance helpers of the lighting and tonemapping code.

#include <cstdint>

constexpr int R_LIGHT_SET_MAX_LIGHTS = 4;
constexpr uint32_t R_LIGHT_SET_BUCKETS = 74959;
constexpr uint32_t R_LIGHT_SET_MAX_ENTRIES = 32768;  // entry 0 included

// One light set of the world: the first `count` indices are read, ascending.
struct GfxLightSet {
  uint16_t lights[R_LIGHT_SET_MAX_LIGHTS];
  uint8_t count;  // 1..4
  uint8_t pad;
};
static_assert(sizeof(GfxLightSet) == 10);

// The table the hash is built from (the loaded world's; null or a count below 2: no sets).
void R_SetLightSetTable(const GfxLightSet* sets, uint32_t count);
// Rebuilds the hash. A table of more than R_LIGHT_SET_MAX_ENTRIES entries builds none: it is
// reported once and every lookup finds nothing.
void R_BuildLightSetHash();
// The entry index of the set of exactly these lights, 0 when none.
uint32_t R_LookupLightSet(int count, const uint16_t* indices);
uint32_t R_LookupSortedLightSet(int count, const uint16_t* sorted);
void R_SortLightIndices(uint16_t* out, int count, const uint16_t* in);

// GPU memory by usage class: default and immutable resources are static, dynamic and staging
// ones CPU-visible.
enum GfxMemoryUsage : uint32_t { GFX_USAGE_DEFAULT, GFX_USAGE_IMMUTABLE, GFX_USAGE_DYNAMIC, GFX_USAGE_STAGING };
void R_TrackMemoryBytes(uint64_t bytes, GfxMemoryUsage usage);
void R_UntrackMemoryBytes(const void* holder, uint64_t bytes, GfxMemoryUsage usage);
void R_ResetMemoryCounters();
struct GpuBuffer;
struct GpuTextureDesc;
// Bytes of a texture of that description (its full mip chain unless it has one level), 0 for
// none; block-compressed formats count their 4 x 4 blocks.
uint64_t R_GetTextureMemorySize(const GpuTextureDesc* desc);
void R_TrackTextureMemory(const GpuTextureDesc* desc);
void R_UntrackTextureMemory(const GpuTextureDesc* desc);
// A buffer by the size and usage the dynamic-buffer code recorded for it.
void R_TrackBufferMemory(const GpuBuffer* buffer);
void R_UntrackBufferMemory(const GpuBuffer* buffer);
// The image streaming's two counters, which only it changes.
void R_AddImageMemory(int counter, int64_t bytes);
uint64_t R_GetImageMemoryA();
uint64_t R_GetImageMemoryB();
uint64_t R_GetStaticGpuMemory();
uint64_t R_GetTotalGpuMemory();

// DXGI format numbering.
uint32_t R_GetTypelessFormat(uint32_t format);
uint32_t R_GetTypedFormat(uint32_t format);

// Near things get the larger keys; the priority fills the low byte.
uint16_t R_ComputeDistanceSortKey(const float* a, const float* b, uint16_t priority);

float R_LuminanceToEv(float x);
float R_EvToLuminance(float ev);
float R_EvToMiddleGrey(float ev);
float R_EvToExposureScale(float ev, float s);
float R_ExposureScaleToEv(float x, float s);
float R_ToMiddleGreyRatio(float x);
float R_ScaleOrMilli(float x, float s);
float R_DivideOrKilo(float x, float y);
float R_LightFalloffWindow(float d, float r);
void R_RangeToScaleBias(float* range, int mode);
float R_Multiply(float x, float y);
float R_SquareMetresToSquareInches(float x);
