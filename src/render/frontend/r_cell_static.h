#pragma once
// The tree pass of a visible cell: its bounding-volume tree over world surfaces and static models
// is culled against the planes of the opening the cell is seen through, and the surfaces and
// static models that may be seen get their bits in the view's sets.

#include <atomic>
#include <cstdint>

constexpr int GFX_VIS_VIEW_COUNT = 31;
constexpr int GFX_CELL_STATIC_STACK = 20;
constexpr int GFX_CELL_STATIC_MAX_PLANES = 16;
constexpr int GFX_CELL_STATIC_TREE_MAX_DEPTH = 64;

struct GfxCellStaticNode {
  float centre[3];
  float halfSize[3];
  int32_t childOffset;  // bytes from this node to its first child; the children follow each other
  uint16_t childCount;  // 0: a leaf
  uint16_t surfaceCount;
  const uint16_t* surfaces;
  uint32_t staticModelStart;  // in the static-model index list
  uint16_t staticModelCount;
};
static_assert(sizeof(GfxCellStaticNode) == 48);

struct GfxCullBox {
  float centre[3];
  float halfSize[3];
  uint8_t extra[12];  // static models: bit 0 of the last byte takes part in the near/far split
};
static_assert(sizeof(GfxCullBox) == 36);

// What the pass reads and writes of the world's visibility block; set by the world loader.
struct GfxWorldVisData {
  uint32_t surfaceCount;
  uint32_t staticModelCount;
  const uint32_t* staticModelIndices;
  uint32_t staticModelIndexCount;
  const GfxCullBox* surfaceBoxes;
  const GfxCullBox* staticModelBoxes;
  // Per static model: its 16-byte lighting key, [1] bits 6-23 the light set; null: none given.
  const uint64_t (*staticModelLightingKeys)[2];
  const uint32_t* surfaceLightingStates;  // 2 bits a surface, 16 a word; 0 every state
  uint32_t activeLightingState;
  std::atomic<uint32_t>* surfaceBits[GFX_VIS_VIEW_COUNT];
  std::atomic<uint32_t>* staticModelBits[GFX_VIS_VIEW_COUNT];
  uint32_t* surfaceMasks[4];  // per frustum slot; null: none; cleared every frame
  uint32_t* staticModelMasks[4];
  std::atomic<uint32_t>* farModelBits;  // the camera view's models beyond the split
  const uint32_t* reactiveMotionBits;   // one bit per static model; null: none reacts
  uint16_t* reactiveMotionSlots;        // per static model: its reactive-motion slot of the frame
  // Every cell's tree lies in this array; checked once when the world is set.
  const GfxCellStaticNode* nodes;
  uint32_t nodeCount;
  const char* name;  // the map's, for the load's errors; null: none
};

// A plane for box tests: {n, d} and the signs of n's components.
// Bit i becomes bit 31 - i: a most significant bit first set read least significant bit first.
inline uint32_t R_ReverseBits(uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(x);
}

struct PackedPlane {
  float n[4];
  float s[4];
};

struct CellStaticPassContext {
  std::atomic<uint32_t>* surfaceBits;
  std::atomic<uint32_t>* staticModelBits;
  const uint32_t* surfaceMask;
  const uint32_t* staticModelMask;
  std::atomic<uint32_t>* farModelBits;
  float viewOrigin[3];
};

// Null: no world. Binds the "cell static" worker command to the pass; a tree the pass cannot
// walk safely is refused with a drop error. The static-model index list and boxes are read here
// into the pass's own layout: a world that changes them sets itself again.
void R_SetWorldVisData(GfxWorldVisData* vis, const GfxCellStaticNode* const* cellRoots, uint32_t cellCount);
// The world's visibility block; null without a world.
GfxWorldVisData* R_GetWorldVisData();
void R_PackCullPlane(const float* plane, PackedPlane* out);
// The thread's pass context, filled by the job handler from the job's view type.
CellStaticPassContext* R_GetCellStaticPassContext();
// Sets a static model's bit in the thread's pass context, and its far bit by the near/far split.
void R_MarkStaticModel(uint32_t model);
void R_CellStaticJob(const void* record);
void R_CellStaticWorkerCmd(const void* record);
void R_CullCellStaticTree(const GfxCellStaticNode* root, const PackedPlane* const* planes, int count);
void R_CullCellStaticNode(const GfxCellStaticNode* node, const PackedPlane* const* planes, int count);
