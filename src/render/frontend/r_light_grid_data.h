#pragma once
// The world's light grid as stored: lighting entries of second-order spherical harmonics with one
// exponent per colour channel, read and written; the bit reader of the packed leaves; the
// corner-mask cache; and the 56 directions the coefficients are turned into colours along.

#include <cstdint>

constexpr int GFX_LIGHT_GRID_COEFFS = 9;
constexpr int GFX_LIGHT_GRID_DIRECTIONS = 56;
constexpr int GFX_LIGHT_GRID_MIN_EXPONENT = -8;
constexpr int GFX_LIGHT_GRID_MAX_EXPONENT = 23;
// The largest an entry can be: a header and three 16-bit blocks, each after an alignment byte.
constexpr uint32_t GFX_LIGHT_GRID_MAX_ENTRY_BYTES = 2 + 3 * 18 + 2;
constexpr uint32_t GFX_LIGHT_GRID_CACHE_SLOTS = 509;
constexpr float GFX_HALF_MAX = 65504.0f;

struct LightGridThresholds {
  int8_t t0, t1, t2;  // t2 is carried along and not read
};

// Decodes the entry at data into 9 vectors (red, green, blue, 0); returns its size in bytes,
// always even. `limit` is the bytes readable at data: an entry running past it decodes as all
// zero and returns 0.
uint32_t R_DecodeLightGridEntry(LightGridThresholds thresholds, const uint8_t* data, uint32_t limit,
                                float (*coeffs)[4]);
// Writes the entry (at most GFX_LIGHT_GRID_MAX_ENTRY_BYTES) and returns its size.
uint32_t R_EncodeLightGridEntry(LightGridThresholds thresholds, const float (*coeffs)[4], uint8_t* out);

// Reads least significant bit first; bits past the limit read as 0 and set `overrun`.
struct LightGridBitReader {
  const uint8_t* data;
  uint32_t byteLimit;
  uint32_t bitPos;
  bool overrun;
};
uint32_t R_ReadBits(LightGridBitReader* reader, uint32_t n);
void R_ReadBitsArray(LightGridBitReader* reader, uint32_t n, uint32_t count, uint32_t* out);
uint32_t R_CountBitsBelow(uint32_t value, uint32_t n);

void R_InitLightGridTables();
// The set-bit count of a byte and the positions of its bits, ascending.
uint8_t R_ByteBitCount(uint8_t v);
const uint8_t* R_ByteBitPositions(uint8_t v);
// The four samples of leaf pattern p (0 .. 15), and the sample number of (x & 3, y & 3).
const uint8_t* R_LightGridPattern(uint32_t p);
uint32_t R_LightGridSampleNumber(uint32_t x, uint32_t y);

// The 56 points of a 4 x 4 x 4 lattice on the cube's surface in direction-table order (z outer,
// y, x inner, the eight inside points skipped): fn(index, x, y, z).
template <typename Fn>
void R_ForEachLightGridLatticePoint(Fn fn) {
  int n = 0;
  for (int z = 0; z < 4; z++)
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++)
        if (!(x > 0 && x < 3 && y > 0 && y < 3 && z > 0 && z < 3)) fn(n++, x, y, z);
}

void R_InitLightGridDirections();
const float* R_LightGridDirection(int i);
// The coefficients along the 56 directions, each channel clamped to 0 .. the largest half.
void R_LightGridShToColors(const float (*coeffs)[4], uint16_t (*out)[3]);

// A cache of one byte per world position rounded to 8 units; a collision or a busy slot is a
// miss, never a wait.
bool R_LookupCornerMask(const float* position, uint8_t* mask);
void R_StoreCornerMask(const float* position, uint8_t mask);
void R_ClearLightGridCaches();

// One tree of the grid: the base lighting's, or a lighting state's own.
struct GfxLightGridTree {
  uint8_t axisOrder;
  uint8_t levelCount;  // L: levels 0 .. L, the last one naming leaf blocks
  uint32_t present;    // 0: the lighting state has no tree of its own
  uint32_t mins[3], maxs[3];  // cell coordinates, inclusive
  uint32_t entryBits, lightSetBits;
  const uint32_t* nodes;
  uint32_t nodeCount;
  const uint8_t* leafData;
  uint32_t leafDataSize;
};

struct LightGridSample {
  uint32_t entry;  // 0: no sample
  uint16_t lightSet;
  uint8_t flags;
};

constexpr int GFX_LIGHT_GRID_LEAF_SAMPLES = 16;
constexpr int GFX_LIGHT_GRID_MAX_RUN_ITEMS = 8;

// The 16 samples of one leaf block, in Morton order.
struct GfxLightGridLeaf {
  uint32_t entries[GFX_LIGHT_GRID_LEAF_SAMPLES];
  uint16_t lightSets[GFX_LIGHT_GRID_LEAF_SAMPLES];
  uint16_t flagsA, flagsB;
};
// Decodes child block `child` of the leaf block at `offset`, whose last node had `childMask`;
// false when the block lies outside the leaf data.
bool R_DecodeLightGridLeaf(const GfxLightGridTree* tree, uint32_t offset, uint32_t childMask, uint32_t child,
                           GfxLightGridLeaf* out);
bool R_LightGridLookupTree(const GfxLightGridTree* tree, uint16_t x, uint16_t y, uint16_t z, LightGridSample* out);
// The active lighting state's own tree first, then the base tree (record 0).
bool R_LightGridLookup(const GfxLightGridTree* trees, uint32_t treeCount, uint32_t lightingState, uint16_t x,
                       uint16_t y, uint16_t z, LightGridSample* out);
