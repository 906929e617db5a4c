#pragma once
// World surface draw streams: the visible surfaces of a range become commands that cover runs
// of surfaces back to back in the world's index buffer with one material key, written into a
// window of the frame's stream buffer.

#include <cstdint>

struct Material;

constexpr uint32_t GFX_BSP_STREAM_WORDS = 780288;
constexpr uint32_t GFX_BSP_STREAM_END = 0xFFFFFFFF;
constexpr uint32_t GFX_BSP_CMD_NEW_GROUP = 1u << 16;
constexpr int GFX_BSP_CMD_TYPE_SHIFT = 17;
constexpr uint8_t GFX_BSP_SURF_DISTANCE_KEY = 0x08;

// Tessellation types of a command.
constexpr uint32_t GFX_TESS_ON = 1;
constexpr uint32_t GFX_TESS_OFF = 2;
constexpr uint32_t GFX_TESS_AT_DRAW = 3;
constexpr uint32_t GFX_TESS_REPLAY = 4;

// The fields of a world surface the builders read, in the world's order.
struct GfxBspSurface {
  uint32_t secondWord;  // compared by the merge test
  uint16_t triCount;
  uint32_t firstIndex;
  const Material* material;
  uint32_t mergeWord;
  uint8_t flags;  // GFX_BSP_SURF_DISTANCE_KEY
};

struct GfxBspSortEntry {
  uint16_t distanceKey;
  uint32_t surfaceIndex;
};

struct GfxBspWorld {
  uint32_t surfaceCount;
  const GfxBspSurface* surfaces;
  const uint64_t (*materialKeys)[2];  // [0] low word, [1] high word
  const GfxBspSortEntry* sortArray;
  const uint32_t* tessOffBits;  // most significant bit first
  uint32_t rangeD[2];           // the range that takes distance keys
};

struct GfxBspStreamOutput {
  uint32_t wordCount;  // with the terminator
  const uint32_t* words;
  const uint16_t* keys;
};

// The tessellation services a tessellated run reserves its data through; while none are set
// every reservation fails and tessellated runs write nothing.
struct GfxBspTessHooks {
  uint32_t (*level)(int viewIndex, uint32_t first, uint32_t count);
  bool (*allocFactors)(uint32_t level, uint32_t first, uint32_t count, uint32_t* offset);
  bool (*addCmd)(int viewIndex, uint32_t level, uint32_t first, uint32_t count, uint32_t offset);
};
void R_SetBspTessHooks(const GfxBspTessHooks* hooks);

// The frame's stream buffer; its counter restarts with every frame.
void R_ResetBspStreamBuffer();
uint32_t R_GetBspStreamWordsReserved();

// Builds the stream of [first, end) from the visibility bitmask (most significant bit first)
// into a window of `request` words; the output is written only when the stream has words.
void R_BuildBspDrawStream(const GfxBspWorld* world, uint32_t first, uint32_t end, const uint32_t* visBits, int viewIndex,
                          uint32_t request, GfxBspStreamOutput* output);
