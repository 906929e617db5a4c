/*
 * Maps a group of up to four light indices to its entry in the world's light set table, counts GPU
 * memory, and supplies format, exposure and falloff arithmetic. R_SetLightSetTable only marks the
 * hash stale; the next lookup rebuilds it, and unsorted lookups sort a copy before taking the
 * sorted path. The hash has no lock, while the memory counters are atomics. Tracking and
 * untracking derive the bytes the same way, so a resource must be untracked with the description
 * it was tracked with.
 */
#include "render/backend/r_light_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_console.h"
#include "platform/gpu_device.h"
#include "render/backend/r_dynamic_buffers.h"

namespace {

struct LightSetNode {
  uint32_t entry;
  LightSetNode* next;
};

// Chained hash in fixed storage: nothing is allocated, and node i belongs to table entry i.
struct LightSetHash {
  LightSetNode* buckets[R_LIGHT_SET_BUCKETS];
  LightSetNode nodes[R_LIGHT_SET_MAX_ENTRIES];
  uint8_t built;
};

LightSetHash s_lightSetHash;
// Borrowed, not copied: the table must stay alive and unchanged while lookups use it.
const GfxLightSet* s_lightSets;
uint32_t s_lightSetCount;
bool s_lightSetOverflowReported;

std::atomic<uint64_t> s_staticGpuBytes;
std::atomic<uint64_t> s_cpuVisibleGpuBytes;

constexpr uint32_t kDvarDistanceSortKeys = 0xA373E220;
constexpr uint32_t kDvarDistanceSortRange = 0x0006E946;

// The shifts run 0, 11, 22, 1, so order matters: {3, 5} gives 3 ^ 10240 = 10243, {5, 3} gives 5 ^
// 6144 = 6149. Stored sets and queries must therefore both be ascending.
uint32_t R_HashLightTuple(int count, const uint16_t* values) {
  uint32_t h = 0, shift = 0;
  for (int i = 0; i < count; i++) {
    h ^= uint32_t(values[i]) << shift;
    shift = (shift + 11) & 31;
  }
  return h % R_LIGHT_SET_BUCKETS;
}

std::atomic<uint64_t>& R_MemoryCounter(GfxMemoryUsage usage) {
  return usage == GFX_USAGE_DYNAMIC || usage == GFX_USAGE_STAGING ? s_cpuVisibleGpuBytes : s_staticGpuBytes;
}

}  // namespace

void R_SetLightSetTable(const GfxLightSet* sets, uint32_t count) {
  s_lightSets = sets;
  s_lightSetCount = sets ? count : 0;
  s_lightSetHash.built = 0;
  s_lightSetOverflowReported = false;
}

void R_BuildLightSetHash() {
  std::memset(s_lightSetHash.buckets, 0, sizeof(s_lightSetHash.buckets));
  std::memset(s_lightSetHash.nodes, 0, sizeof(s_lightSetHash.nodes));
  uint32_t count = s_lightSetCount;
  // Node i serves entry i: a larger table would overrun the pool, so it gets no hash at all
  // rather than one that silently misses the sets past the pool.
  if (count > R_LIGHT_SET_MAX_ENTRIES) {
    if (!s_lightSetOverflowReported) {
      Sys_Print("Light set table too large: more than 32768 sets, models are lit without light sets\n");
      s_lightSetOverflowReported = true;
    }
    count = 0;
  }
  // Entry 0 is left out because a lookup returns 0 for not found.
  for (uint32_t i = 1; i < count; i++) {
    const GfxLightSet& set = s_lightSets[i];
    // The clamp keeps the hash inside the four-element array; a set with a larger count is still
    // chained but equals no query.
    int n = std::min<int>(set.count, R_LIGHT_SET_MAX_LIGHTS);
    uint32_t bucket = R_HashLightTuple(n, set.lights);
    // Pushed at the head of the chain, so of two identical sets the later entry is found.
    s_lightSetHash.nodes[i] = {i, s_lightSetHash.buckets[bucket]};
    s_lightSetHash.buckets[bucket] = &s_lightSetHash.nodes[i];
  }
  // Set even for an empty table, or each lookup would build again.
  s_lightSetHash.built = 1;
}

uint32_t R_LookupSortedLightSet(int count, const uint16_t* sorted) {
  if (count <= 0 || count > R_LIGHT_SET_MAX_LIGHTS) return 0;
  if (!s_lightSetHash.built) R_BuildLightSetHash();
  for (const LightSetNode* node = s_lightSetHash.buckets[R_HashLightTuple(count, sorted)]; node; node = node->next) {
    const GfxLightSet& set = s_lightSets[node->entry];
    // Different tuples can share a bucket, so the count and the indices are compared in full.
    if (set.count == count && std::memcmp(set.lights, sorted, sizeof(uint16_t) * count) == 0) return node->entry;
  }
  return 0;
}

uint32_t R_LookupLightSet(int count, const uint16_t* indices) {
  // Checked before the sort, which would otherwise write past the four-element array.
  if (count <= 0 || count > R_LIGHT_SET_MAX_LIGHTS) return 0;
  uint16_t sorted[R_LIGHT_SET_MAX_LIGHTS];
  R_SortLightIndices(sorted, count, indices);
  return R_LookupSortedLightSet(count, sorted);
}

void R_SortLightIndices(uint16_t* out, int count, const uint16_t* in) {
  if (count <= 0) return;
  std::copy(in, in + count, out);
  std::sort(out, out + count);
}

void R_TrackMemoryBytes(uint64_t bytes, GfxMemoryUsage usage) { R_MemoryCounter(usage) += bytes; }
void R_UntrackMemoryBytes(const void*, uint64_t bytes, GfxMemoryUsage usage) { R_MemoryCounter(usage) -= bytes; }
// The image counters are untouched. Nothing tracked before the reset may be untracked after it:
// the unsigned counters would wrap.
void R_ResetMemoryCounters() {
  s_staticGpuBytes = 0;
  s_cpuVisibleGpuBytes = 0;
}
// Lets a buffer's recorded usage be cast straight to GfxMemoryUsage.
static_assert(int(GFX_USAGE_DYNAMIC) == int(R_BUFFER_USAGE_DYNAMIC) && int(GFX_USAGE_STAGING) == int(R_BUFFER_USAGE_STAGING));

namespace {

std::atomic<uint64_t> s_imageMemory[2];

// Bytes of one mip level: 4 x 4 blocks for the block-compressed families, else texels.
uint64_t R_MipBytes(uint32_t format, uint32_t w, uint32_t h, uint32_t d) {
  uint32_t blockBytes = 0;
  switch (format) {
    case 70: case 71: case 72: case 79: case 80: case 81: blockBytes = 8; break;
    case 73: case 74: case 75: case 76: case 77: case 78: case 82: case 83: case 84:
    case 94: case 95: case 96: case 97: case 98: case 99: blockBytes = 16; break;
    default: break;
  }
  // Sizes round up to whole blocks: 5 x 5 texels at 8 bytes a block take 2 x 2 blocks, 32 bytes,
  // and a 1 x 1 level still takes one block.
  if (blockBytes) return uint64_t{(w + 3) / 4} * ((h + 3) / 4) * d * blockBytes;
  return uint64_t{w} * h * d * Gpu_FormatBytes(GpuFormat(format));
}

GfxMemoryUsage R_TextureUsage(const GpuTextureDesc* desc) {
  return (desc->bindFlags & GPU_TEXTURE_STAGING) ? GFX_USAGE_STAGING : GFX_USAGE_DEFAULT;
}

}  // namespace

uint64_t R_GetTextureMemorySize(const GpuTextureDesc* desc) {
  if (!desc) return 0;
  // Going through the typeless format gives a family one representative: 29 becomes 27, then 28.
  const uint32_t format = R_GetTypedFormat(R_GetTypelessFormat(desc->format));
  uint32_t w = desc->width, h = desc->height, d = desc->depth ? desc->depth : 1;
  if (desc->mipLevels == 1) return R_MipBytes(format, w, h, d);
  uint64_t total = 0;
  // Any level count but 1 is measured as the full chain down to 1 x 1 x 1. Format 71 at 4 x 2 has
  // levels 4 x 2, 2 x 1 and 1 x 1, one block each, 24 bytes.
  for (;;) {
    total += R_MipBytes(format, w, h, d);
    if (w == 1 && h == 1 && d == 1) return total;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    d = d > 1 ? d / 2 : 1;
  }
}

void R_TrackTextureMemory(const GpuTextureDesc* desc) {
  if (desc) R_TrackMemoryBytes(R_GetTextureMemorySize(desc), R_TextureUsage(desc));
}
void R_UntrackTextureMemory(const GpuTextureDesc* desc) {
  if (desc) R_UntrackMemoryBytes(desc, R_GetTextureMemorySize(desc), R_TextureUsage(desc));
}

void R_TrackBufferMemory(const GpuBuffer* buffer) {
  R_TrackMemoryBytes(R_GetBufferSize(buffer), GfxMemoryUsage(R_GetBufferUsage(buffer)));
}
// Reads the size and usage from the buffer, so call it before the buffer is released.
void R_UntrackBufferMemory(const GpuBuffer* buffer) {
  R_UntrackMemoryBytes(buffer, R_GetBufferSize(buffer), GfxMemoryUsage(R_GetBufferUsage(buffer)));
}

// A negative amount becomes a large unsigned value, and the wrapping addition then subtracts it.
void R_AddImageMemory(int counter, int64_t bytes) { s_imageMemory[counter & 1] += uint64_t(bytes); }
uint64_t R_GetImageMemoryA() { return s_imageMemory[0]; }
uint64_t R_GetImageMemoryB() { return s_imageMemory[1]; }

uint64_t R_GetStaticGpuMemory() { return s_staticGpuBytes; }
uint64_t R_GetTotalGpuMemory() { return s_staticGpuBytes + s_cpuVisibleGpuBytes; }

uint32_t R_GetTypelessFormat(uint32_t format) {
  switch (format) {
    case 16: return 15;
    case 20: case 21: return 19;
    case 28: case 29: case 30: case 31: case 32: return 27;
    case 40: case 41: return 39;
    case 45: return 44;
    case 54: case 55: return 53;
    case 71: case 72: return 70;
    case 74: case 75: return 73;
    case 77: case 78: return 76;
    case 95: case 96: return 94;
    case 98: case 99: return 97;
    default: return format;
  }
}

// Not an exact inverse of R_GetTypelessFormat: 40 becomes 39 there and 41 here.
uint32_t R_GetTypedFormat(uint32_t format) {
  switch (format) {
    case 15: return 16;
    case 27: return 28;
    case 39: return 41;
    case 53: return 56;
    case 70: return 71;
    case 73: return 74;
    case 76: return 77;
    case 82: return 83;
    case 94: return 95;
    case 97: return 98;
    default: return format;
  }
}

uint16_t R_ComputeDistanceSortKey(const float* a, const float* b, uint16_t priority) {
  // With the setting off every key is 0, and the priority is dropped as well.
  if (!Dvar_GetBoolByHash(kDvarDistanceSortKeys)) return 0;
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  float range = Dvar_GetFloatByHash(kDvarDistanceSortRange);
  float t = range > 0.0f ? 1.0f - std::sqrt(dx * dx + dy * dy + dz * dz) / range : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  // At range 1000 and distance 250, t is 0.75 and the key 48960 plus the priority. The priority is
  // added, not masked; up to 255 the sum stays within 16 bits, as 65280 + 255 = 65535.
  return uint16_t(uint32_t(t * 65280.0f) + priority);
}

// The small offset keeps the logarithm finite at zero, which gives about -11.16.
float R_LuminanceToEv(float x) { return std::log2(x + 0.000061f) + 2.84f; }
float R_EvToLuminance(float ev) { return std::exp2(ev - 2.84f); }
float R_EvToMiddleGrey(float ev) { return 0.18f * std::exp2(ev); }
float R_EvToExposureScale(float ev, float s) { return 0.18f / (std::exp2(ev - 2.84f) * (s > 0.0f ? s : 0.001f)); }
// Undoes R_EvToExposureScale up to the small offset: x = 0.18 with s = 1 gives about 2.84. The
// factor 1000 matches the 0.001 used there when s is not positive; x must not be zero.
float R_ExposureScaleToEv(float x, float s) {
  float q = s > 0.0f ? (0.18f / x) / s : (0.18f / x) * 1000.0f;
  return std::log2(q + 0.000061f) + 2.84f;
}
float R_ToMiddleGreyRatio(float x) { return x / 0.18f; }
float R_ScaleOrMilli(float x, float s) { return s > 0.0f ? x * s : x * 0.001f; }
float R_DivideOrKilo(float x, float y) { return y > 0.0f ? x / y : x * 1000.0f; }

float R_LightFalloffWindow(float d, float r) {
  // Holding the radius above 1 keeps 1 - inv from reaching zero. With r = 2, the result is 1 at d
  // = 0, one third at d = 1, and 0 from about d = 1.73.
  float rr = std::max(r, 1.01f);
  float inv = 1.0f / (rr * rr);
  return std::clamp((1.0f / (d * d + 1.0f) - inv) / (1.0f - inv), 0.0f, 1.0f);
}

// Replaces the two ends in place by a scale and a bias that map the first to 0 and the second to
// 1: {10, 30} becomes {0.05, -0.5}. Mode 3 works on squared ends and flips the bias's sign: {1, 3}
// becomes {0.125, 0.125}. Ends that are reversed or nearly equal give scale 0 instead of a
// division by almost nothing.
void R_RangeToScaleBias(float* range, int mode) {
  float a = range[0], b = range[1];
  if (mode == 3) {
    a *= a;
    b *= b;
  }
  float d = b - a;
  if (d > 0.001f) {
    range[0] = 1.0f / d;
    range[1] = -a / d;
  } else {
    range[0] = 0.0f;
    range[1] = 1.0f;
  }
  if (mode == 3) range[1] = -range[1];
}

float R_Multiply(float x, float y) { return x * y; }
float R_SquareMetresToSquareInches(float x) { return x / 0.00064516f; }
