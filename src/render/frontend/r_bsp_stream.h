#pragma once
// World surface draw streams: the visible surfaces of a range become commands that cover runs
// of surfaces back to back in the world's index buffer with one material key, written into a
// window of the frame's stream buffer.

#include <atomic>
#include <cstdint>

#include "render/draw/r_world_order.h"

struct GfxCullBox;
struct GfxLightSet;
struct Material;

constexpr uint32_t GFX_BSP_STREAM_WORDS = 780288;
constexpr uint32_t GFX_BSP_STREAM_END = 0xFFFFFFFF;
// The world surfaces' distance sorting (bool).
constexpr uint32_t R_DVAR_HASH_BSP_DISTANCE_SORT = 0xA373E220;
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

// The world's five surface ranges; only D takes distance keys, and the shadow casters are the
// surfaces from A's start to E's end.
enum GfxBspRange { GFX_BSP_RANGE_A, GFX_BSP_RANGE_B, GFX_BSP_RANGE_C, GFX_BSP_RANGE_D, GFX_BSP_RANGE_E, GFX_BSP_RANGE_COUNT };

// A primary light's surfaces and static models as the spot shadows read them.
struct GfxBspLightSurfaces {
  uint16_t surfaceCount;
  uint16_t staticModelCount;
  uint32_t reserved;
  const uint32_t* surfaces;
  const uint16_t* staticModels;
};
static_assert(sizeof(GfxBspLightSurfaces) == 24);

// The image streaming table's distances of a material's images, in the order of the texel-density
// bytes of its surfaces' boxes.
struct GfxBspMaterialImages {
  std::atomic<float>* const* distances;
  uint32_t count;
};

constexpr uint32_t GFX_SPLIT_MATERIAL_WORDS = 8192 / 32;  // one bit per 13-bit sort index

struct GfxBspWorld {
  uint32_t surfaceCount;
  const GfxBspSurface* surfaces;
  const uint64_t (*materialKeys)[2];  // [0] low word, [1] high word
  GfxSurfaceSortEntry* sortArray;
  const uint32_t* tessOffBits;  // most significant bit first
  uint32_t ranges[GFX_BSP_RANGE_COUNT][2];  // half-open
  // For distance keys: a surface's bounds centre and its material's sort byte; sort bytes at or
  // above the upper limit sort last.
  const float* (*surfaceCentre)(uint32_t surface);
  uint8_t (*materialSortByte)(const Material* material);
  uint8_t upperSortLimit;
  // Shadow casters: a material with a casting pass in its technique set's shadow-caster slot.
  bool (*isShadowCaster)(const Material* material);
  const uint32_t* splitMaterialBits;  // GFX_SPLIT_MATERIAL_WORDS, by sort index; null: none
  // Static caster masks (least significant bit first) over the surfaces below casterMaskCount:
  // the default one and one per primary light up to the static light count.
  uint32_t casterMaskCount;
  const uint32_t* defaultCasterMask;
  const uint32_t* lightCasterMasks;
  uint32_t lightCasterMaskCount;
  uint32_t lightCasterMaskStride;  // words
  uint32_t staticLightCount;
  // Per primary light; the override table replaces them under 0x76B79CA0.
  const GfxBspLightSurfaces* spotLights;
  const GfxBspLightSurfaces* spotLightOverrides;
  uint32_t spotLightCount;
  // Camera walks: the surfaces' culling boxes (streaming radius and texel densities), their
  // materials' images, and the lights their light sets name.
  const GfxCullBox* surfaceBoxes;
  GfxBspMaterialImages (*materialImages)(const Material* material);
  const GfxLightSet* combinedLightSets;
  uint32_t combinedLightSetCount;
  uint32_t firstSingleLight;
  std::atomic<uint32_t>* lightUseBits;  // most significant bit first; null: not marked
  uint32_t lightUseCount;               // lights the bits cover
  // Most significant bit first (R_BuildBspJoinBits): surface s always joins surface s - 1 when
  // both are kept and no distance keys apply, or never does. Null: every join is tested.
  const uint32_t* joinBits;
  const uint32_t* neverJoinBits;
};

// The join bits of a world's surfaces, from its records, keys and tessellation-off bits: built
// again whenever one of those changes. Each array holds ceil(surfaceCount / 32) words.
void R_BuildBspJoinBits(const GfxBspWorld* world, uint32_t* joins, uint32_t* neverJoins);

// The split set: the sort indices of the materials whose flags carry 0x02.
void R_BuildSplitMaterialBits(const GfxBspWorld* world, uint8_t (*materialFlags)(const Material* material),
                              uint32_t* bits);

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
// The builders key a command at its header word; the list executor reads one key per command.
// Once a stream is done and read by nothing else, its keys close up in place (call once).
void R_CloseUpBspStreamKeys(const GfxBspStreamOutput* out);

// The tessellation services a tessellated run reserves its data through; while none are set
// every reservation fails and tessellated runs write nothing.
struct GfxBspTessHooks {
  uint32_t (*level)(int viewIndex, uint32_t first, uint32_t count);
  bool (*allocFactors)(uint32_t level, uint32_t first, uint32_t count, uint32_t* offset);
  bool (*addCmd)(int viewIndex, uint32_t level, uint32_t first, uint32_t count, uint32_t offset, uint32_t type);
};
void R_SetBspTessHooks(const GfxBspTessHooks* hooks);

// The frame's stream buffer: each frame takes the other of two, its counter back at 0.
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

// The frame's view as the stream handlers read it, and the stream outputs of its draw lists
// (first and second of each).
constexpr int GFX_VIEW_SUN_PARTITIONS = 3;
constexpr int GFX_SUN_CACHE_CELLS = 9;
constexpr int GFX_VIEW_SPOT_SHADOWS = 4;
constexpr int GFX_BSP_VIEW_LISTS = 39 + GFX_VIEW_SUN_PARTITIONS * GFX_SUN_CACHE_CELLS;
constexpr int GFX_BSP_LIST_CAMERA_INSIDE = 0;
constexpr int GFX_BSP_LIST_CAMERA_OUTSIDE = 1;
constexpr int GFX_BSP_LIST_RANGE_B = 14;  // C and D follow
constexpr int GFX_BSP_LIST_SUN = 24;
constexpr int GFX_BSP_LIST_SPOT = 31;
constexpr int GFX_BSP_LIST_SPOT_CACHED = 35;
constexpr int GFX_BSP_LIST_SUN_CELL = 39;
constexpr int GFX_BSP_LIST_EMISSIVE = 27;
constexpr uint32_t GFX_EMISSIVE_REQUEST = 2048;  // words of range E's stream

struct GfxBspView {
  const GfxBspWorld* world;
  float origin[3];
  // The frame's level-of-detail record, for image streaming.
  float lodOrigin[3];
  float fovFactor;
  const uint32_t* cameraBits;  // most significant bit first
  uint32_t activePartitions;  // 0..3
  const uint32_t* partitionBits[GFX_VIEW_SUN_PARTITIONS];
  bool useSunCache;
  uint32_t cellCounts[GFX_VIEW_SUN_PARTITIONS];
  const uint32_t* cellBits[GFX_VIEW_SUN_PARTITIONS][GFX_SUN_CACHE_CELLS];
  uint8_t cellRebuild[GFX_VIEW_SUN_PARTITIONS][GFX_SUN_CACHE_CELLS];
  bool casterMaskOff;            // the frame's flag
  uint32_t activePrimaryLight;   // 0: none
  bool cachesSpotShadows;
  bool spotCached[GFX_VIEW_SPOT_SHADOWS];  // the back end's records
  bool spotRedraw[GFX_VIEW_SPOT_SHADOWS];
  GfxBspStreamOutput lists[GFX_BSP_VIEW_LISTS][2];
};

// Camera range [first, end): visible surfaces inside an active sun partition go to `inside`,
// the others to `outside`, each in its own window of `request` words. Each visible surface
// lowers its images' streaming distances and marks its lights.
void R_BuildBspDrawStreamCamera(const GfxBspView* view, uint32_t first, uint32_t end, uint32_t request,
                                GfxBspStreamOutput* inside, GfxBspStreamOutput* outside);
void R_UpdateSurfaceImageStreaming(const GfxBspView* view, uint32_t surface);

// Shadow streams: casters only; the split members keep the materials in (inSet) or out of the
// split set; the masked members also ask the static caster mask.
void R_BuildBspShadowStream(const GfxBspWorld* world, const uint32_t* visBits, int viewIndex, uint32_t request,
                            GfxBspStreamOutput* output);
void R_BuildBspShadowStreamSplit(const GfxBspWorld* world, const uint32_t* visBits, bool inSet, int viewIndex,
                                 uint32_t request, GfxBspStreamOutput* output);
void R_BuildBspShadowStreamMasked(const GfxBspWorld* world, const uint32_t* visBits, const uint32_t* casterMask,
                                  int viewIndex, uint32_t request, GfxBspStreamOutput* output);
void R_BuildBspShadowStreamMaskedSplit(const GfxBspWorld* world, const uint32_t* visBits, const uint32_t* casterMask,
                                       bool inSet, int viewIndex, uint32_t request, GfxBspStreamOutput* output);
void R_BuildBspShadowStreamFromList(const GfxBspWorld* world, const uint32_t* surfaces, uint32_t count, int viewIndex,
                                    uint32_t request, GfxBspStreamOutput* output);
void R_BuildBspShadowStreamFromListSplit(const GfxBspWorld* world, const uint32_t* surfaces, uint32_t count, bool inSet,
                                         int viewIndex, uint32_t request, GfxBspStreamOutput* output);

// The static caster mask the sun streams use, or null when none is.
const uint32_t* R_SunCasterMask(const GfxBspView* view);
// "add bsp" and "add bsp sun": the record holds the view's pointer.
void R_AddBspWorkerCmd(const void* record);
void R_AddBspSunWorkerCmd(const void* record);
void R_BindBspWorkerCmds();
// The loaded world's stream records; null until the world gives them.
void R_SetBspWorld(const GfxBspWorld* world);
const GfxBspWorld* R_GetBspWorld();
void R_AddBspSpotShadowSurfaces(GfxBspView* view, int spot, uint32_t primaryLight);
// A primary light's record (its override while 0x76B79CA0 is on and the world has them); null
// past the records.
const GfxBspLightSurfaces* R_SpotLightSurfaces(const GfxBspWorld* world, uint32_t primaryLight);
