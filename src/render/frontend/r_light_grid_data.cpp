#include "render/frontend/r_light_grid_data.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/math/math_half.h"

namespace {

// The eight bytes from `byte` on, those at or past the limit read as 0.
[[gnu::noinline]] uint64_t R_WindowNearEnd(const uint8_t* data, uint32_t limit, uint32_t byte) {
  uint64_t window = 0;
  for (uint32_t i = 0; i < 8 && uint64_t{byte} + i < limit; i++) window |= uint64_t{data[byte + i]} << (8 * i);
  return window;
}

// The decoder reads a value at a time and keeps its reader in registers: nothing here takes the
// reader's address, so the whole read stays inline.
[[gnu::always_inline]] inline uint32_t R_TakeBits(LightGridBitReader* r, uint32_t n) {
  if (n > 32) n = 32;
  const uint32_t byte = r->bitPos >> 3;
  // Away from the end of the data: one unaligned little-endian load covers any 32 bits.
  static_assert(std::endian::native == std::endian::little);
  uint64_t window;
  if (uint64_t{byte} + 8 <= r->byteLimit) {
    std::memcpy(&window, r->data + byte, sizeof(window));
  } else {
    window = R_WindowNearEnd(r->data, r->byteLimit, byte);
    if (n && uint64_t{r->bitPos} + n > uint64_t{r->byteLimit} * 8) r->overrun = true;
  }
  window >>= r->bitPos & 7;
  r->bitPos += n;
  return static_cast<uint32_t>(window & ((uint64_t{1} << n) - 1));
}

// `count` values of n bits each: where every load stays inside the data, one tight loop.
[[gnu::always_inline]] inline void R_TakeValues(LightGridBitReader* r, uint32_t n, uint32_t count, uint32_t* out) {
  if (n > 32) n = 32;
  const uint32_t start = r->bitPos;
  if (count && ((uint64_t{start} + uint64_t{count - 1} * n) >> 3) + 8 <= r->byteLimit) {
    const uint64_t mask = (uint64_t{1} << n) - 1;
    uint32_t pos = start;
#pragma GCC unroll 16
    for (uint32_t i = 0; i < count; i++, pos += n) {
      uint64_t window;
      std::memcpy(&window, r->data + (pos >> 3), sizeof(window));
      out[i] = static_cast<uint32_t>((window >> (pos & 7)) & mask);
    }
    r->bitPos = pos;
    return;
  }
  for (uint32_t i = 0; i < count; i++) out[i] = R_TakeBits(r, n);
}

// Set bits per byte value, for the child masks of the tree walk.
constexpr auto kByteBitCounts = [] {
  std::array<uint8_t, 256> counts{};
  for (int v = 0; v < 256; v++)
    for (int b = 0; b < 8; b++) counts[v] += (v >> b) & 1;
  return counts;
}();

enum : int { GRID_BLOCK_8 = 8, GRID_BLOCK_12 = 12, GRID_BLOCK_16 = 16 };
constexpr uint32_t kBlockBytes[3] = {9, 14, 18};
constexpr float kMaxCoeff = 8388608.0f;  // 2^23
constexpr float kWorldHalf = 131072.0f;

int R_BlockWidth(LightGridThresholds t, int e) {
  if (e <= t.t0) return GRID_BLOCK_8;
  if (e <= t.t1) return GRID_BLOCK_12;
  return GRID_BLOCK_16;
}
uint32_t R_BlockSize(int width) { return kBlockBytes[width == GRID_BLOCK_8 ? 0 : width == GRID_BLOCK_12 ? 1 : 2]; }
uint16_t R_Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void R_PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The twelve-bit values of coefficients 1 .. 8: a high byte and a shared nibble.
uint32_t R_Q12(const uint8_t* b, int k) {
  static constexpr uint8_t kNibbleByte[9] = {0, 9, 10, 10, 11, 11, 12, 12, 13};
  static constexpr uint8_t kHighNibble[9] = {0, 1, 0, 1, 0, 1, 0, 1, 0};
  const uint8_t n = b[kNibbleByte[k]];
  return b[1 + k] * 16u + (kHighNibble[k] ? n >> 4 : n & 15u);
}

void R_DecodeChannel(const uint8_t* b, int width, int e, float (*coeffs)[4], int lane) {
  const float s = std::ldexp(1.0f, e);
  if (width == GRID_BLOCK_8) {
    coeffs[0][lane] = s * b[0] / 256.0f;
    for (int k = 1; k < GFX_LIGHT_GRID_COEFFS; k++) coeffs[k][lane] = b[k] * 2.0f * s / 256.0f - s;
  } else if (width == GRID_BLOCK_16) {
    coeffs[0][lane] = s * R_Le16(b) / 65536.0f;
    for (int k = 1; k < GFX_LIGHT_GRID_COEFFS; k++) coeffs[k][lane] = R_Le16(b + 2 * k) * 2.0f * s / 65536.0f - s;
  } else {
    coeffs[0][lane] = s * R_Le16(b) / 65536.0f;
    for (int k = 1; k < GFX_LIGHT_GRID_COEFFS; k++)
      coeffs[k][lane] = static_cast<float>(R_Q12(b, k)) * 2.0f * s / 4096.0f - s;
  }
}

int R_BitLength(uint32_t v) { return v ? 32 - std::countl_zero(v) : 0; }

int R_ChannelExponent(float m) {
  int e;
  if (m < 1.0f) {
    e = 0;
    for (int c = GFX_LIGHT_GRID_MIN_EXPONENT; c <= -1; c++) {
      if (std::ldexp(1.0f, c) > m) {
        e = c;
        break;
      }
    }
  } else {
    e = std::min(R_BitLength(static_cast<uint32_t>(std::ceil(m)) - 1u), GFX_LIGHT_GRID_MAX_EXPONENT);
  }
  if (std::ldexp(1.0f, e) == m) e++;
  // 2^23 itself cannot grow past the five-bit field; its top code saturates instead.
  return std::min(e, GFX_LIGHT_GRID_MAX_EXPONENT);
}

uint32_t R_Quantise(float v, int bits) {
  const float q = std::trunc(v * std::ldexp(1.0f, bits) + 0.5f);
  const float top = std::ldexp(1.0f, bits) - 1.0f;
  return static_cast<uint32_t>(std::clamp(q, 0.0f, top));
}

void R_EncodeChannel(const float* c, int width, int e, uint8_t* b) {
  const float s = std::ldexp(1.0f, e);
  uint32_t q[GFX_LIGHT_GRID_COEFFS];
  q[0] = R_Quantise(c[0] / s, width == GRID_BLOCK_8 ? 8 : 16);
  for (int k = 1; k < GFX_LIGHT_GRID_COEFFS; k++) q[k] = R_Quantise((c[k] + s) / (2.0f * s), width);
  if (width == GRID_BLOCK_8) {
    for (int k = 0; k < GFX_LIGHT_GRID_COEFFS; k++) b[k] = static_cast<uint8_t>(q[k]);
  } else if (width == GRID_BLOCK_16) {
    for (int k = 0; k < GFX_LIGHT_GRID_COEFFS; k++) R_PutLe16(b + 2 * k, q[k]);
  } else {
    R_PutLe16(b, q[0]);
    std::memset(b + 2, 0, 12);
    b[9] = static_cast<uint8_t>((q[1] & 15u) << 4);  // replaced by q8's high bits below
    for (int k = 1; k < GFX_LIGHT_GRID_COEFFS; k++) b[1 + k] = static_cast<uint8_t>(q[k] >> 4);
    for (int k = 2; k < GFX_LIGHT_GRID_COEFFS; k++) {
      uint8_t& n = b[10 + (k - 2) / 2];
      n = static_cast<uint8_t>(n | ((q[k] & 15u) << ((k & 1) ? 4 : 0)));
    }
  }
}

struct ByteBits {
  uint8_t count;
  uint8_t positions[8];
};
ByteBits s_byteBits[256];
uint8_t s_patterns[16][4];
std::atomic<bool> s_tablesBuilt{false};
constexpr uint8_t kPatternSamples[16][4] = {{0, 1, 4, 5},   {2, 3, 6, 7},    {8, 9, 12, 13}, {10, 11, 14, 15},
                                            {0, 2, 8, 10},  {1, 3, 9, 11},   {4, 6, 12, 14}, {5, 7, 13, 15},
                                            {0, 1, 2, 3},   {1, 4, 3, 6},    {4, 5, 6, 7},   {2, 3, 8, 9},
                                            {6, 7, 12, 13}, {8, 9, 10, 11},  {9, 12, 11, 14}, {12, 13, 14, 15}};
constexpr uint8_t kMorton[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};

float s_directions[GFX_LIGHT_GRID_DIRECTIONS][3];
float s_basis[GFX_LIGHT_GRID_DIRECTIONS][8];

struct CornerMaskSlot {
  std::atomic<uint32_t> lock;
  uint16_t x, y, z;
  uint8_t mask;
  uint8_t valid;
};
CornerMaskSlot s_cornerMasks[GFX_LIGHT_GRID_CACHE_SLOTS];

uint16_t R_QuantiseAxis(float p, int shift) {
  const float c = std::floor(std::clamp(p, -kWorldHalf, kWorldHalf));
  return static_cast<uint16_t>((static_cast<int32_t>(c) + 131072) >> shift);
}

uint32_t R_CornerSlot(const float* p, uint16_t* q) {
  for (int k = 0; k < 3; k++) q[k] = R_QuantiseAxis(p[k], 3);
  return ((((static_cast<uint32_t>(q[0]) << 11) ^ q[1]) << 11) ^ q[2]) % GFX_LIGHT_GRID_CACHE_SLOTS;
}

}  // namespace

uint32_t R_DecodeLightGridEntry(LightGridThresholds thresholds, const uint8_t* data, uint32_t limit,
                                float (*coeffs)[4]) {
  std::memset(coeffs, 0, sizeof(float) * 4 * GFX_LIGHT_GRID_COEFFS);
  if (limit < 2) return 0;
  const uint16_t header = R_Le16(data);
  uint32_t pos = 2;
  for (int lane = 0; lane < 3; lane++) {
    const int e = static_cast<int>((header >> (10 - 5 * lane)) & 31u) + GFX_LIGHT_GRID_MIN_EXPONENT;
    const int width = R_BlockWidth(thresholds, e);
    if (width != GRID_BLOCK_8) pos = (pos + 1) & ~1u;
    const uint32_t size = R_BlockSize(width);
    if (pos + size > limit) {
      std::memset(coeffs, 0, sizeof(float) * 4 * GFX_LIGHT_GRID_COEFFS);
      return 0;
    }
    R_DecodeChannel(data + pos, width, e, coeffs, lane);
    pos += size;
  }
  return (pos + 1) & ~1u;
}

uint32_t R_EncodeLightGridEntry(LightGridThresholds thresholds, const float (*coeffs)[4], uint8_t* out) {
  float c[3][GFX_LIGHT_GRID_COEFFS];
  int e[3];
  for (int lane = 0; lane < 3; lane++) {
    float lo = kMaxCoeff, hi = -kMaxCoeff;
    for (int k = 0; k < GFX_LIGHT_GRID_COEFFS; k++) {
      c[lane][k] = std::max(coeffs[k][lane], -kMaxCoeff);
      lo = std::min(lo, c[lane][k]);
      hi = std::max(hi, c[lane][k]);
    }
    const float m = std::max(std::min(std::fabs(lo), kMaxCoeff), std::min(std::fabs(hi), kMaxCoeff));
    e[lane] = R_ChannelExponent(m);
  }
  R_PutLe16(out, static_cast<uint32_t>(((e[0] + 8) << 10) | ((e[1] + 8) << 5) | (e[2] + 8)));
  uint32_t pos = 2;
  for (int lane = 0; lane < 3; lane++) {
    const int width = R_BlockWidth(thresholds, e[lane]);
    if (width != GRID_BLOCK_8 && (pos & 1)) out[pos++] = 0;
    R_EncodeChannel(c[lane], width, e[lane], out + pos);
    pos += R_BlockSize(width);
  }
  if (pos & 1) out[pos++] = 0;
  return pos;
}

uint32_t R_ReadBits(LightGridBitReader* r, uint32_t n) { return R_TakeBits(r, n); }

void R_ReadBitsArray(LightGridBitReader* r, uint32_t n, uint32_t count, uint32_t* out) { R_TakeValues(r, n, count, out); }

uint32_t R_CountBitsBelow(uint32_t value, uint32_t n) {
  // Without a population-count instruction in the target, a byte table beats the library call.
  const uint32_t v = value & (n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u);
  return kByteBitCounts[v & 0xFF] + kByteBitCounts[(v >> 8) & 0xFF] + kByteBitCounts[(v >> 16) & 0xFF] +
         kByteBitCounts[v >> 24];
}

void R_InitLightGridTables() {
  if (s_tablesBuilt.load(std::memory_order_acquire)) return;
  for (int v = 0; v < 256; v++) {
    ByteBits& b = s_byteBits[v];
    b.count = 0;
    for (int i = 0; i < 8; i++)
      if (v & (1 << i)) b.positions[b.count++] = static_cast<uint8_t>(i);
  }
  std::memcpy(s_patterns, kPatternSamples, sizeof(s_patterns));
  s_tablesBuilt.store(true, std::memory_order_release);
}

uint8_t R_ByteBitCount(uint8_t v) { return s_byteBits[v].count; }
const uint8_t* R_ByteBitPositions(uint8_t v) { return s_byteBits[v].positions; }
const uint8_t* R_LightGridPattern(uint32_t p) { return s_patterns[p & 15]; }
uint32_t R_LightGridSampleNumber(uint32_t x, uint32_t y) { return kMorton[y & 3][x & 3]; }

void R_InitLightGridDirections() {
  static constexpr float kSteps[4] = {-1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f};
  R_ForEachLightGridLatticePoint([](int n, int x, int y, int z) {
    const float v[3] = {kSteps[x], kSteps[y], kSteps[z]};
    const float inv = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float* d = s_directions[n];
    for (int k = 0; k < 3; k++) d[k] = v[k] * inv;
    float* b = s_basis[n];
    b[0] = d[0];
    b[1] = d[1];
    b[2] = d[2];
    b[3] = d[2] * d[0];
    b[4] = d[2] * d[1];
    b[5] = d[0] * d[1];
    b[6] = 3.0f * d[2] * d[2] - 1.0f;
    b[7] = d[0] * d[0] - d[1] * d[1];
  });
}

const float* R_LightGridDirection(int i) { return s_directions[i]; }

namespace {

// Four lanes in 0 .. 65504 to halves at once, rounded as Math_FloatToHalf rounds (half way goes
// up). Only a lane below the smallest normal half but above 0 needs the one-at-a-time form.
void R_ClampedToHalf3(__m128 v, uint16_t* out) {
  const __m128i bits = _mm_castps_si128(v);
  const __m128i small = _mm_cmplt_epi32(bits, _mm_set1_epi32(113 << 23));
  const __m128i tiny = _mm_and_si128(small, _mm_cmpgt_epi32(bits, _mm_setzero_si128()));
  if (_mm_movemask_ps(_mm_castsi128_ps(tiny)) & 7) {
    float colour[4];
    _mm_storeu_ps(colour, v);
    Math_FloatToHalf3(colour, out);
    return;
  }
  // Rebias the exponent, round at the 13th bit and shift down; zero lanes stay zero.
  const __m128i h = _mm_andnot_si128(small, _mm_srli_epi32(_mm_add_epi32(bits, _mm_set1_epi32(0x1000 - (112 << 23))), 13));
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), h);
  for (int k = 0; k < 3; k++) out[k] = static_cast<uint16_t>(lanes[k]);
}

}  // namespace

void R_LightGridShToColors(const float (*coeffs)[4], uint16_t (*out)[3]) {
  // Red, green, blue and the spare lane of a coefficient at once.
  __m128 c[GFX_LIGHT_GRID_COEFFS];
  for (int k = 0; k < GFX_LIGHT_GRID_COEFFS; k++) c[k] = _mm_loadu_ps(coeffs[k]);
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(GFX_HALF_MAX);
  for (int i = 0; i < GFX_LIGHT_GRID_DIRECTIONS; i++) {
    const float* b = s_basis[i];
    __m128 v = c[0];
    for (int k = 0; k < 8; k++) v = _mm_add_ps(v, _mm_mul_ps(c[k + 1], _mm_set1_ps(b[k])));
    v = _mm_min_ps(_mm_max_ps(v, zero), top);
    R_ClampedToHalf3(v, out[i]);
  }
}

bool R_LookupCornerMask(const float* position, uint8_t* mask) {
  uint16_t q[3];
  CornerMaskSlot& slot = s_cornerMasks[R_CornerSlot(position, q)];
  uint32_t expected = 0;
  if (!slot.lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return false;
  const bool hit = slot.valid && slot.x == q[0] && slot.y == q[1] && slot.z == q[2];
  if (hit) *mask = slot.mask;
  slot.lock.store(0, std::memory_order_release);
  return hit;
}

void R_StoreCornerMask(const float* position, uint8_t mask) {
  uint16_t q[3];
  CornerMaskSlot& slot = s_cornerMasks[R_CornerSlot(position, q)];
  uint32_t expected = 0;
  if (!slot.lock.compare_exchange_strong(expected, 2, std::memory_order_acquire)) return;
  slot.x = q[0];
  slot.y = q[1];
  slot.z = q[2];
  slot.mask = mask;
  slot.valid = 1;
  slot.lock.store(0, std::memory_order_release);
}


namespace {

uint32_t R_BitLengthAtLeast1(uint32_t v) { return static_cast<uint32_t>(R_BitLength(std::max(v, 1u))); }

// A channel's leaf-wide form.
struct LeafChannel {
  uint32_t base;
  uint32_t width;
  uint32_t mappedDefault;
  uint32_t defaultIndex;
  uint32_t paletteCount;  // 0: none
  uint32_t indexWidth;
  uint32_t palette[16];  // mapped
};

uint32_t R_MapChannelValue(uint32_t base, uint32_t v) { return v ? base + v - 1 : 0; }

void R_ReadLeafChannel(LightGridBitReader* r, uint32_t hflags, uint32_t bits, uint32_t plainWidth, LeafChannel* ch) {
  // Field by field: the palette past its count is never read, and clearing all of it cost
  // more than reading the header.
  ch->base = 0;
  ch->defaultIndex = 0;
  ch->paletteCount = 0;
  ch->indexWidth = 0;
  ch->palette[0] = 0;
  if (hflags & 1) {
    ch->base = R_ReadBits(r, bits);
    ch->width = (bits ? R_ReadBits(r, R_BitLengthAtLeast1(bits - 1)) : 0) + 1;
  } else {
    ch->width = plainWidth;
  }
  const uint32_t def = (hflags & 2) ? R_ReadBits(r, ch->width) : 0;
  if (hflags & 4) {
    ch->paletteCount = R_ReadBits(r, 4) + 1;
    ch->indexWidth = R_BitLengthAtLeast1(ch->paletteCount - 1);
    for (uint32_t i = 1; i < ch->paletteCount; i++) ch->palette[i] = R_MapChannelValue(ch->base, R_ReadBits(r, ch->width));
    ch->defaultIndex = def;
    ch->mappedDefault = def < ch->paletteCount ? ch->palette[def] : 0;
  } else {
    ch->mappedDefault = R_MapChannelValue(ch->base, def);
  }
}

// The pattern's samples whose payload bit is set.
uint32_t R_PatternMask(uint32_t pattern, uint32_t payload) {
  const uint8_t* samples = R_LightGridPattern(pattern);
  uint32_t mask = 0;
  for (int j = 0; j < 4; j++)
    if (payload & (1u << j)) mask |= 1u << samples[j];
  return mask;
}

uint32_t R_ReadPatternMask(LightGridBitReader* r) {
  const uint32_t pattern = R_ReadBits(r, 4);
  return R_PatternMask(pattern, R_ReadBits(r, 4));
}

uint32_t R_ReadSampleMask(LightGridBitReader* r) {
  if (!R_ReadBits(r, 1)) return R_ReadBits(r, 16);
  const uint32_t pattern = R_ReadBits(r, 4);
  const bool invert = R_ReadBits(r, 1);
  const uint32_t mask = R_PatternMask(pattern, R_ReadBits(r, 4));
  return invert ? ~mask & 0xFFFFu : mask;
}

uint32_t R_ReadFlagMask(LightGridBitReader* r) {
  switch (R_ReadBits(r, 2)) {
    case 0: return R_ReadBits(r, 16);
    case 1: return 0xFFFFu;
    case 2: return R_ReadPatternMask(r);
    default: return ~R_ReadPatternMask(r) & 0xFFFFu;
  }
}

// Applies the run list to values. Items past the decoder's room are still read, so that the
// channels after them stay in step, but change nothing.
void R_ReadRunList(LightGridBitReader* r, uint32_t indexWidth, uint32_t* applied) {
  uint32_t ignored[GFX_LIGHT_GRID_LEAF_SAMPLES];
  for (int item = 0; !r->overrun; item++) {
    uint32_t* values = item < GFX_LIGHT_GRID_MAX_RUN_ITEMS ? applied : ignored;
    const uint32_t kind = R_ReadBits(r, 2);
    if (kind == 0) {
      R_ReadBitsArray(r, indexWidth, GFX_LIGHT_GRID_LEAF_SAMPLES, values);
      return;
    }
    if (kind == 1) {
      const uint32_t count = R_ReadBits(r, 1) + 2;
      uint32_t samples[3];
      for (uint32_t k = 0; k < count; k++) samples[k] = R_ReadBits(r, 4);
      const uint32_t v = R_ReadBits(r, indexWidth);
      for (uint32_t k = 0; k < count; k++) values[samples[k]] = v;
      if (!R_ReadBits(r, 1)) return;
      continue;
    }
    const uint32_t mask = R_ReadSampleMask(r);
    if (kind == 2) {
      for (int s = 0; s < GFX_LIGHT_GRID_LEAF_SAMPLES; s++)
        if (mask & (1u << s)) values[s] = R_ReadBits(r, indexWidth);
      return;
    }
    const uint32_t v = R_ReadBits(r, indexWidth);
    for (int s = 0; s < GFX_LIGHT_GRID_LEAF_SAMPLES; s++)
      if (mask & (1u << s)) values[s] = v;
    if (!R_ReadBits(r, 1)) return;
  }
}

// One channel of a child block: its own base, the leaf's palette or the leaf's base.
void R_ReadBlockChannel(LightGridBitReader* r, uint32_t bflags, const LeafChannel* leaf, uint32_t* out) {
  uint32_t ownBase = 1, indexWidth = leaf->width;
  bool paletteMode = false;
  if (bflags & 1) {
    ownBase = R_ReadBits(r, leaf->width);
    indexWidth = R_ReadBits(r, R_BitLengthAtLeast1(leaf->width - 1)) + 1;
  } else if (leaf->paletteCount) {
    paletteMode = true;
    indexWidth = leaf->indexWidth;
  }
  const uint32_t blockBase = ownBase ? leaf->base + ownBase - 1 : 0;
  uint32_t def;
  if (bflags & 2)
    def = R_ReadBits(r, indexWidth);
  else if (paletteMode)
    def = leaf->defaultIndex;
  else
    def = leaf->mappedDefault ? leaf->mappedDefault - blockBase + 1 : 0;
  uint32_t values[GFX_LIGHT_GRID_LEAF_SAMPLES];
  for (uint32_t& v : values) v = def;
  if (bflags & 4) R_ReadRunList(r, indexWidth, values);
  // A loop each way rather than a test for every sample.
  if (leaf->paletteCount && leaf->indexWidth && leaf->indexWidth <= indexWidth) {
    for (int s = 0; s < GFX_LIGHT_GRID_LEAF_SAMPLES; s++)
      out[s] = values[s] < leaf->paletteCount ? leaf->palette[values[s]] : 0;
  } else {
    for (int s = 0; s < GFX_LIGHT_GRID_LEAF_SAMPLES; s++) out[s] = values[s] ? blockBase + values[s] - 1 : 0;
  }
}

void R_AlignReader(LightGridBitReader* r) { r->bitPos = (r->bitPos + 7) & ~7u; }

struct LeafCacheSlot {
  std::atomic<uint32_t> lock;
  // The key of the leaf held, set under the lock and read without it: a slot that plainly holds
  // another leaf is a miss without taking the lock, and most probes miss.
  std::atomic<uint64_t> tag;
  const GfxLightGridTree* tree;
  uint16_t key[3];
  uint8_t axisOrder;
  uint8_t valid;
  GfxLightGridLeaf leaf;
};
LeafCacheSlot s_leafCache[GFX_LIGHT_GRID_CACHE_SLOTS];

uint32_t R_LeafSlot(uint8_t axisOrder, const uint16_t* k) {
  uint32_t h;
  if (axisOrder == 1)
    h = ((((uint32_t)k[1] << 11) ^ k[2]) << 11) ^ k[0];
  else if (axisOrder == 2)
    h = ((((uint32_t)k[2] << 11) ^ k[0]) << 11) ^ k[1];
  else
    h = ((((uint32_t)k[0] << 11) ^ k[1]) << 11) ^ k[2];
  return h % GFX_LIGHT_GRID_CACHE_SLOTS;
}

uint64_t R_PackLeafKey(uint32_t k0, uint32_t k1, uint32_t k2) { return k0 | uint64_t{k1} << 16 | uint64_t{k2} << 32; }
// 0 for an empty slot: the valid bit is always set otherwise.
uint64_t R_SharedLeafTag(uint8_t axisOrder, const uint16_t* k) {
  return R_PackLeafKey(k[0], k[1], k[2]) | uint64_t{axisOrder} << 48 | uint64_t{1} << 63;
}

// A hit copies the leaf out, read under the slot's lock.
bool R_FindCachedLeaf(LeafCacheSlot& slot, const GfxLightGridTree* tree, const uint16_t* key, GfxLightGridLeaf* out) {
  if (slot.tag.load(std::memory_order_relaxed) != R_SharedLeafTag(tree->axisOrder, key)) return false;
  uint32_t expected = 0;
  if (!slot.lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return false;
  // The tree is part of the key: two lighting states' trees may share leaf coordinates.
  const bool hit = slot.valid && slot.tree == tree && slot.axisOrder == tree->axisOrder && slot.key[0] == key[0] &&
                   slot.key[1] == key[1] && slot.key[2] == key[2];
  if (hit) *out = slot.leaf;
  slot.lock.store(0, std::memory_order_release);
  return hit;
}

void R_StoreCachedLeaf(LeafCacheSlot& slot, const GfxLightGridTree* tree, const uint16_t* key,
                       const GfxLightGridLeaf* leaf) {
  uint32_t expected = 0;
  if (!slot.lock.compare_exchange_strong(expected, 2, std::memory_order_acquire)) return;
  slot.tree = tree;
  std::memcpy(slot.key, key, sizeof(slot.key));
  slot.axisOrder = tree->axisOrder;
  slot.valid = 1;
  slot.leaf = *leaf;
  slot.tag.store(R_SharedLeafTag(tree->axisOrder, key), std::memory_order_relaxed);
  slot.lock.store(0, std::memory_order_release);
}

bool R_AnswerFromLeaf(const GfxLightGridLeaf* leaf, uint32_t s, LightGridSample* out) {
  out->entry = leaf->entries[s];
  out->lightSet = leaf->lightSets[s];
  out->flags = static_cast<uint8_t>(((leaf->flagsB >> s) & 1u ? 2 : 0) + ((leaf->flagsA >> s) & 1u ? 1 : 0));
  return out->entry != 0;
}

// Walks the tree to the leaf block holding `key`: its offset in the leaf data, the last node's
// child mask and the child; false when the tree has no block there.
bool R_WalkToLeaf(const GfxLightGridTree* tree, const uint16_t* key, uint32_t* offset, uint32_t* mask,
                  uint32_t* child) {
  if (tree->levelCount > 24) return false;  // the test bit would leave the 16-bit keys
  uint32_t node = 0, b = 1u << tree->levelCount;
  for (uint32_t level = 0;; level++, b >>= 1) {
    if (node >= tree->nodeCount) return false;
    const uint32_t w = tree->nodes[node];
    const uint32_t m = w >> 24;
    const uint32_t c = ((key[2] & b) ? 4u : 0u) + ((key[1] & b) ? 2u : 0u) + ((key[0] & b) ? 1u : 0u);
    if (!(m & (1u << c))) return false;
    if (level == tree->levelCount) {
      *offset = w & 0xFFFFFFu;
      *mask = m;
      *child = c;
      return true;
    }
    node = (w & 0xFFFFFFu) + kByteBitCounts[m & ((1u << c) - 1u)];
  }
}

// The shared cache, then the tree; a decoded leaf is stored in the shared cache. False when
// the tree has no block there (the leaf is then left as it was).
bool R_FetchSharedLeaf(const GfxLightGridTree* tree, const uint16_t* key, GfxLightGridLeaf* leaf) {
  LeafCacheSlot& slot = s_leafCache[R_LeafSlot(tree->axisOrder, key)];
  if (R_FindCachedLeaf(slot, tree, key, leaf)) return true;
  uint32_t offset, mask, child;
  if (!R_WalkToLeaf(tree, key, &offset, &mask, &child) || !R_DecodeLightGridLeaf(tree, offset, mask, child, leaf))
    return false;
  R_StoreCachedLeaf(slot, tree, key, leaf);
  return true;
}

// Each thread's recent leaves, one record for each parity of the three key parts: the eight
// corners of a cell fall in up to eight leaves, mostly two, and those never share a record.
// Reading them again from the shared slots would take a slot lock for every corner. Clearing
// the caches moves the generation on, which retires every thread's records at once.
constexpr uint32_t kRecentLeaves = 8;
struct RecentLeaves {
  uint32_t generation;  // 0: never filled
  const GfxLightGridTree* trees[kRecentLeaves];
  uint64_t keys[kRecentLeaves];  // the three key parts, 16 bits each
  bool present[kRecentLeaves];   // false: the tree has no block there
  GfxLightGridLeaf leaves[kRecentLeaves];
};
thread_local RecentLeaves t_recentLeaves;
std::atomic<uint32_t> s_leafGeneration{1};

uint32_t R_RecentLeafRecord(uint32_t k0, uint32_t k1, uint32_t k2) { return (k0 & 1) | (k1 & 1) << 1 | (k2 & 1) << 2; }

// A recent-leaf miss: the shared cache, then the tree, into record i.
[[gnu::noinline]] const GfxLightGridLeaf* R_FetchLeaf(RecentLeaves& recent, uint32_t i, const GfxLightGridTree* tree,
                                                      const uint16_t* key) {
  recent.trees[i] = tree;
  recent.keys[i] = R_PackLeafKey(key[0], key[1], key[2]);
  GfxLightGridLeaf* leaf = &recent.leaves[i];
  recent.present[i] = R_FetchSharedLeaf(tree, key, leaf);
  return recent.present[i] ? leaf : nullptr;
}

// A thread that samples keeps the leaves it decoded in a set-associative record of its own: a
// frame's models touch a few thousand leaves, which collide in the shared 509 slots but fit here,
// and a hit takes no lock. Records come from a static pool, one per sampling thread; a thread
// finding the pool taken falls back to the recent leaves above. A record belongs to one
// generation of the caches: a thread that finds the generation moved on empties its record first.
// A leaf is kept as its 16 answers, so that a hit reads one sample, in one cache line; a tree
// without a block there is kept as 16 empty answers, which are what it answers.
constexpr uint32_t kThreadLeafSets = 1024, kThreadLeafWays = 4;
constexpr uint32_t kThreadLeafCaches = 12;  // the workers, the main, render and server threads
// A tag is the leaf key and the tree's number in the record (1 ..), above the key's 48 bits;
// 0 marks an empty way. A lookup asks two trees at most: the lighting state's and the base.
constexpr uint32_t kThreadLeafTrees = 7;
constexpr int kThreadTreeShift = 48;
struct alignas(64) ThreadLeafSamples {
  LightGridSample samples[GFX_LIGHT_GRID_LEAF_SAMPLES];
};
static_assert(sizeof(ThreadLeafSamples) == 128);
// Misses in the first sets of every 64 count for round robin, in the second ones for holding on:
// the other sets follow whichever misses less.
constexpr uint32_t kDuelPeriod = 64, kDuelMax = 1023, kDuelMiddle = 512, kHoldTurn = 32;
struct ThreadLeafCache {
  uint32_t generation;  // 0: never filled
  uint32_t treeCount;
  const GfxLightGridTree* trees[kThreadLeafTrees];
  uint32_t duel;         // 0 .. kDuelMax: above the middle, the following sets hold on
  uint32_t heldMisses;  // misses in sets that held on, for their turn to move on
  uint64_t tags[kThreadLeafSets][kThreadLeafWays];
  uint8_t next[kThreadLeafSets];  // the way replaced next
  ThreadLeafSamples leaves[kThreadLeafSets][kThreadLeafWays];
};
ThreadLeafCache s_threadLeafCaches[kThreadLeafCaches];
std::atomic<uint32_t> s_threadLeafCachesTaken{0};  // bit i: record i belongs to a live thread

thread_local ThreadLeafCache* t_leafCache;
thread_local bool t_leafCacheAsked;

// Gives the thread's record back when the thread ends.
struct ThreadLeafCacheRelease {
  uint32_t index = kThreadLeafCaches;
  ~ThreadLeafCacheRelease() {
    if (index < kThreadLeafCaches) s_threadLeafCachesTaken.fetch_and(~(1u << index), std::memory_order_release);
  }
};
thread_local ThreadLeafCacheRelease t_leafCacheRelease;

[[gnu::noinline]] ThreadLeafCache* R_ClaimThreadLeafCache() {
  t_leafCacheAsked = true;
  uint32_t taken = s_threadLeafCachesTaken.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t free = ~taken & ((1u << kThreadLeafCaches) - 1u);
    if (!free) return nullptr;
    const uint32_t i = static_cast<uint32_t>(std::countr_zero(free));
    if (s_threadLeafCachesTaken.compare_exchange_weak(taken, taken | (1u << i), std::memory_order_acquire)) {
      // A former owner's leaves are still right for their trees and generation.
      t_leafCacheRelease.index = i;
      t_leafCache = &s_threadLeafCaches[i];
      return t_leafCache;
    }
  }
}

// The leaves themselves are left: no tag names them.
[[gnu::noinline]] void R_EmptyThreadLeafCache(ThreadLeafCache* cache, uint32_t generation) {
  cache->generation = generation;
  cache->treeCount = 0;
  cache->duel = kDuelMiddle;
  cache->heldMisses = 0;
  std::memset(cache->tags, 0, sizeof(cache->tags));
  std::memset(cache->next, 0, sizeof(cache->next));
}

[[gnu::noinline]] uint64_t R_AddThreadLeafTree(ThreadLeafCache* cache, const GfxLightGridTree* tree) {
  if (cache->treeCount == kThreadLeafTrees) R_EmptyThreadLeafCache(cache, cache->generation);
  cache->trees[cache->treeCount++] = tree;
  return cache->treeCount;
}

uint64_t R_ThreadLeafTree(ThreadLeafCache* cache, const GfxLightGridTree* tree) {
  for (uint32_t i = 0; i < cache->treeCount; i++)
    if (cache->trees[i] == tree) return i + 1;
  return R_AddThreadLeafTree(cache, tree);
}

uint32_t R_ThreadLeafSet(uint64_t tag) {
  // Mixed so that a row of neighbouring leaves spreads over the sets.
  return static_cast<uint32_t>(((tag ^ (tag >> 29)) * 0x9E3779B97F4A7C15ull) >> 54) & (kThreadLeafSets - 1);
}

// The way a miss fills: an empty one, else the set's next. Round robin keeps the newest leaves,
// right while a frame's leaves fit the record. When they do not, the same leaves come round in
// the same order every frame and round robin drops each just before it is wanted again; a set
// that holds on moves its next way on only at every 32nd miss, so its other leaves stay and hit.
uint32_t R_ThreadLeafVictim(ThreadLeafCache* cache, uint32_t set) {
  for (uint32_t way = 0; way < kThreadLeafWays; way++)
    if (!cache->tags[set][way]) return way;
  bool roundRobin;
  switch (set % kDuelPeriod) {
    case 0:
      roundRobin = true;
      cache->duel += cache->duel < kDuelMax;
      break;
    case 1:
      roundRobin = false;
      cache->duel -= cache->duel > 0;
      break;
    default: roundRobin = cache->duel <= kDuelMiddle;
  }
  const uint32_t way = cache->next[set];
  if (roundRobin || ++cache->heldMisses % kHoldTurn == 0)
    cache->next[set] = static_cast<uint8_t>((way + 1) % kThreadLeafWays);
  return way;
}

// The way holding the tag, or kThreadLeafWays. Picked without a branch: a branch on the way
// would miss at random and drop the following lookups' loads, which otherwise overlap this one's.
// A tag is in one way at most.
inline uint32_t R_ThreadLeafWay(const uint64_t* tags, uint64_t tag) {
  static_assert(kThreadLeafWays == 4);
  const uint32_t m0 = tags[0] == tag, m1 = tags[1] == tag, m2 = tags[2] == tag, m3 = tags[3] == tag;
  return (m1 + 2 * m2 + 3 * m3) | (4 & ((m0 | m1 | m2 | m3) - 1));
}

// The leaf's 16 answers as R_AnswerFromLeaf gives them, eight at a time: each is the entry,
// then the light set and the flags (1 for flagsA's bit, 2 for flagsB's) above it; the pad is 0.
void R_AnswersFromLeaf(const GfxLightGridLeaf* leaf, ThreadLeafSamples* out) {
  static_assert(sizeof(LightGridSample) == 8 && offsetof(LightGridSample, lightSet) == 4 &&
                offsetof(LightGridSample, flags) == 6);
  const __m128i a = _mm_set1_epi16(static_cast<short>(leaf->flagsA));
  const __m128i b = _mm_set1_epi16(static_cast<short>(leaf->flagsB));
  const __m128i one = _mm_set1_epi16(1), two = _mm_set1_epi16(2);
  for (int half = 0; half < 2; half++) {
    const __m128i bit = half ? _mm_setr_epi16(0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, -0x8000)
                             : _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    const __m128i flags = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(a, bit), bit), one),
                                       _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(b, bit), bit), two));
    const __m128i sets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaf->lightSets + 8 * half));
    const __m128i high[2] = {_mm_unpacklo_epi16(sets, flags), _mm_unpackhi_epi16(sets, flags)};
    for (int q = 0; q < 2; q++) {
      const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaf->entries + 8 * half + 4 * q));
      LightGridSample* to = &out->samples[8 * half + 4 * q];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi32(entries, high[q]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2), _mm_unpackhi_epi32(entries, high[q]));
    }
  }
}

// A thread-record miss: the shared cache, then the tree.
[[gnu::noinline]] const ThreadLeafSamples* R_FillThreadLeaf(ThreadLeafCache* cache, uint32_t set, uint64_t tag,
                                                            const GfxLightGridTree* tree, const uint16_t* key) {
  const uint32_t way = R_ThreadLeafVictim(cache, set);
  ThreadLeafSamples* out = &cache->leaves[set][way];
  GfxLightGridLeaf leaf;
  if (R_FetchSharedLeaf(tree, key, &leaf)) {
    R_AnswersFromLeaf(&leaf, out);
  } else {
    *out = {};
  }
  cache->tags[set][way] = tag;
  return out;
}

// The thread's answers for the leaf holding the key; null for a thread without a record.
inline const ThreadLeafSamples* R_FindThreadLeaf(const GfxLightGridTree* tree, const uint16_t* key,
                                                 uint32_t generation) {
  ThreadLeafCache* cache = t_leafCache;
  if (!cache) [[unlikely]] {
    if (t_leafCacheAsked || !(cache = R_ClaimThreadLeafCache())) return nullptr;
  }
  if (cache->generation != generation) [[unlikely]]
    R_EmptyThreadLeafCache(cache, generation);
  const uint64_t tag = R_PackLeafKey(key[0], key[1], key[2]) | R_ThreadLeafTree(cache, tree) << kThreadTreeShift;
  const uint32_t set = R_ThreadLeafSet(tag);
  const uint64_t* tags = cache->tags[set];
  static_assert(kThreadLeafWays == 4);
  const uint32_t way = R_ThreadLeafWay(tags, tag);
  if (way == kThreadLeafWays) [[unlikely]]
    return R_FillThreadLeaf(cache, set, tag, tree, key);
  return &cache->leaves[set][way];
}

// Without a record of its own: this thread's recent leaves, then the shared cache and the tree.
[[gnu::noinline]] const GfxLightGridLeaf* R_FindRecentLeaf(const GfxLightGridTree* tree, const uint16_t* key,
                                                           uint32_t generation) {
  RecentLeaves& recent = t_recentLeaves;
  if (recent.generation != generation) {
    recent = {};
    recent.generation = generation;
  }
  const uint32_t i = R_RecentLeafRecord(key[0], key[1], key[2]);
  if (recent.trees[i] != tree || recent.keys[i] != R_PackLeafKey(key[0], key[1], key[2]))
    return R_FetchLeaf(recent, i, tree, key);
  return recent.present[i] ? &recent.leaves[i] : nullptr;
}

}  // namespace

// Flattened so that the reader and the channel forms live in registers across the helpers and
// the bit reads.
[[gnu::flatten]] bool R_DecodeLightGridLeaf(const GfxLightGridTree* tree, uint32_t offset, uint32_t childMask,
                                            uint32_t child, GfxLightGridLeaf* out) {
  // Every field is written below; only a failure clears the record.
  if (offset >= tree->leafDataSize || !(childMask & (1u << child))) {
    *out = {};
    return false;
  }
  LightGridBitReader r = {tree->leafData + offset, tree->leafDataSize - offset, 0, false};
  const uint32_t hflags = R_ReadBits(&r, 8);
  // One byte count for each child present, in child order.
  uint32_t sizes[8];
  const uint32_t before = kByteBitCounts[childMask & ((1u << child) - 1u)];
  R_ReadBitsArray(&r, 7, kByteBitCounts[childMask & 0xFFu], sizes);
  uint32_t skip = 0;
  for (uint32_t k = 0; k < before; k++) skip += sizes[k];
  const uint32_t childBytes = sizes[before];
  LeafChannel entries, sets;
  R_ReadLeafChannel(&r, hflags, tree->entryBits, 16, &entries);
  R_ReadLeafChannel(&r, hflags >> 3, tree->lightSetBits, 1, &sets);
  R_AlignReader(&r);
  r.bitPos += skip * 8;
  const uint32_t bflags = childBytes ? R_ReadBits(&r, 8) : 0;
  uint32_t setValues[GFX_LIGHT_GRID_LEAF_SAMPLES];
  R_ReadBlockChannel(&r, bflags, &entries, out->entries);
  R_ReadBlockChannel(&r, bflags >> 3, &sets, setValues);
  for (int s = 0; s < GFX_LIGHT_GRID_LEAF_SAMPLES; s++) out->lightSets[s] = static_cast<uint16_t>(setValues[s]);
  out->flagsA = (bflags & 64) ? static_cast<uint16_t>(R_ReadFlagMask(&r)) : 0;
  out->flagsB = (bflags & 128) ? static_cast<uint16_t>(R_ReadFlagMask(&r)) : 0;
  if (r.overrun) {
    *out = {};
    return false;
  }
  return true;
}

namespace {

// Everything but a hit on the thread's first tree: another tree, a miss, a new generation, a
// thread without a record.
[[gnu::noinline]] bool R_LookupLeafSample(const GfxLightGridTree* tree, uint64_t packed, uint32_t sample,
                                          LightGridSample* out) {
  const uint16_t key[3] = {static_cast<uint16_t>(packed), static_cast<uint16_t>(packed >> 16),
                           static_cast<uint16_t>(packed >> 32)};
  const uint32_t generation = s_leafGeneration.load(std::memory_order_relaxed);
  if (const ThreadLeafSamples* answers = R_FindThreadLeaf(tree, key, generation)) {
    *out = answers->samples[sample];
    return out->entry != 0;
  }
  const GfxLightGridLeaf* leaf = R_FindRecentLeaf(tree, key, generation);
  return leaf && R_AnswerFromLeaf(leaf, sample, out);
}

// A miss in the thread's record, from the lookup's own tag and set.
[[gnu::noinline]] bool R_AnswerThreadMiss(ThreadLeafCache* cache, uint32_t set, uint64_t tag,
                                          const GfxLightGridTree* tree, uint32_t sample, LightGridSample* out) {
  const uint16_t key[3] = {static_cast<uint16_t>(tag), static_cast<uint16_t>(tag >> 16),
                           static_cast<uint16_t>(tag >> 32)};
  *out = R_FillThreadLeaf(cache, set, tag, tree, key)->samples[sample];
  return out->entry != 0;
}

}  // namespace

bool R_LightGridLookupTree(const GfxLightGridTree* tree, uint16_t x, uint16_t y, uint16_t z, LightGridSample* out) {
  *out = {};
  if (x < tree->mins[0] || x > tree->maxs[0] || y < tree->mins[1] || y > tree->maxs[1] || z < tree->mins[2] ||
      z > tree->maxs[2])
    return false;
  const uint32_t rx = x - tree->mins[0], ry = y - tree->mins[1], rz = z - tree->mins[2];
  const uint64_t packed = R_PackLeafKey(rx >> 2, ry >> 2, rz);
  const uint32_t sample = R_LightGridSampleNumber(x, y);
  // Most lookups are a hit on the tree the thread asked first: kept short, with nothing to save.
  const ThreadLeafCache* cache = t_leafCache;
  if (cache && cache->generation == s_leafGeneration.load(std::memory_order_relaxed) && cache->treeCount &&
      cache->trees[0] == tree) [[likely]] {
    const uint64_t tag = packed | uint64_t{1} << kThreadTreeShift;
    const uint32_t set = R_ThreadLeafSet(tag);
    const uint32_t way = R_ThreadLeafWay(cache->tags[set], tag);
    if (way == kThreadLeafWays) [[unlikely]]
      return R_AnswerThreadMiss(t_leafCache, set, tag, tree, sample, out);
    *out = cache->leaves[set][way].samples[sample];
    return out->entry != 0;
  }
  return R_LookupLeafSample(tree, packed, sample, out);
}

bool R_LightGridLookup(const GfxLightGridTree* trees, uint32_t treeCount, uint32_t lightingState, uint16_t x,
                       uint16_t y, uint16_t z, LightGridSample* out) {
  if (lightingState && lightingState < treeCount && trees[lightingState].present &&
      R_LightGridLookupTree(&trees[lightingState], x, y, z, out))
    return true;
  if (treeCount == 0) {
    *out = {};
    return false;
  }
  return R_LightGridLookupTree(&trees[0], x, y, z, out);
}

void R_ClearLightGridCaches() {
  // 0 is left out: it marks a record never filled.
  if (s_leafGeneration.fetch_add(1, std::memory_order_relaxed) + 1 == 0) s_leafGeneration.store(1);
  for (LeafCacheSlot& slot : s_leafCache) {
    slot.lock.store(0, std::memory_order_relaxed);
    slot.tag.store(0, std::memory_order_relaxed);
    slot.tree = nullptr;
    slot.valid = 0;
    slot.leaf = {};
  }
  for (CornerMaskSlot& slot : s_cornerMasks) {
    slot.lock.store(0, std::memory_order_relaxed);
    slot.x = slot.y = slot.z = 0;
    slot.mask = 0;
    slot.valid = 0;
  }
}
