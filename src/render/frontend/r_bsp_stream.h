#pragma once
// World surface draw streams: the visible surfaces of a range become commands that cover runs
// of surfaces back to back in the world's index buffer with one material key, written into a
// window of the frame's stream buffer.

#include <cstdint>

#include "render/draw/r_world_order.h"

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

struct GfxBspWorld {
  uint32_t surfaceCount;
  const GfxBspSurface* surfaces;
  const uint64_t (*materialKeys)[2];  // [0] low word, [1] high word
  GfxSurfaceSortEntry* sortArray;
  const uint32_t* tessOffBits;  // most significant bit first
  uint32_t rangeD[2];           // the range that takes distance keys
  // For distance keys: a surface's bounds centre and its material's sort byte; sort bytes at or
  // above the upper limit sort last.
  const float* (*surfaceCentre)(uint32_t surface);
  uint8_t (*materialSortByte)(const Material* material);
  uint8_t upperSortLimit;
};

// A stream as its consumers walk it: command words and one key per command, at the position of
// the command's header.
struct GfxBspDrawStream {
  const uint32_t* words;
  const uint16_t* keys;
  uint32_t wordCount;
};
// A command: its header (merged surfaces - 1, GFX_BSP_CMD_NEW_GROUP, the type from bit 17), the
// first surface, and for tessellated types the tessellation data offset.
struct GfxBspDrawCmd {
  uint32_t header;
  uint32_t firstSurface;
  uint32_t tessOffset;
};
uint32_t R_BspCmdWords(uint32_t header);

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

// Whether sort entry a goes before b: ascending distance key, then the surfaces' material-key
// high words, then low words.
bool R_CompareSurfaceSortEntries(const GfxBspWorld* world, const GfxSurfaceSortEntry& a, const GfxSurfaceSortEntry& b);
// Range D's distance keys from the view origin, then its entries in that order; equal entries
// keep their surface order.
void R_SetSurfaceDistanceKeys(const GfxBspWorld* world, const float* viewOrigin);
// A camera range; range D under distance sorting first goes back to key 0 and surface order.
void R_AddBspCameraRange(const GfxBspWorld* world, uint32_t first, uint32_t end, const uint32_t* visBits,
                         uint32_t request, GfxBspStreamOutput* output);
// Exactly the listed surfaces (records of the world's surface array), in surface order, keys 0;
// the list is put in that order.
void R_BuildBspDrawStreamFromList(const GfxBspWorld* world, const GfxBspSurface* const* list, uint32_t count,
                                  int viewIndex, uint32_t request, GfxBspStreamOutput* output);
void R_AddBspDynLightSurfaces(const GfxBspWorld* world, const GfxBspSurface** list, uint32_t count, uint32_t request,
                              GfxBspStreamOutput* output);
// The same stream: a dynamic light's surfaces go in surface order with keys 0 whatever the
// distance sorting.
void R_AddBspDynLightSurfacesSorted(const GfxBspWorld* world, const GfxBspSurface** list, uint32_t count,
                                    uint32_t request, GfxBspStreamOutput* output);

// Walks a stream group by group: a group is a command with the new-group bit and the commands
// up to the next one, and following groups join it while their combined key is the same.
struct GfxBspDrawGroupReader {
  const GfxBspWorld* world;
  GfxBspDrawStream stream;
  uint32_t at;  // the current command's word
};
// The number of commands of the group at the reader, which moves past it; 0 at the end.
uint32_t R_NextBspDrawGroup(GfxBspDrawGroupReader* reader);

// Builds the stream of [first, end) from the visibility bitmask (most significant bit first)
// into a window of `request` words; the output is written only when the stream has words.
void R_BuildBspDrawStream(const GfxBspWorld* world, uint32_t first, uint32_t end, const uint32_t* visBits, int viewIndex,
                          uint32_t request, GfxBspStreamOutput* output);
