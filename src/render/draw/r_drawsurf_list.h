#pragma once
// The draw-surface lists of a view's passes and the executor that draws them: twelve streams in
// five entry formats, each already sorted by the front end, interleaved run by run through
// stream heads so that consecutive runs share as much state as possible; the main list can be
// merged with the frame's light lists and their scissor rectangles.

#include <cstdint>

#include "render/backend/r_state_cache.h"
#include "render/frontend/r_drawlist.h"

struct GfxBackEndData;
struct GfxDrawListContext;

// The 64-bit keys. State key: bit 5 a flag, 6-11 surface type, 12-29 object field, 30 the
// alternate technique, 31 flag A, 32 flag B, 33 the extra bit, 34-46 sorted material, 48-63 the
// sort value. Merge key: 10-22 material, 23 alternate, 24 extra, 25-42 object, 43-47 surface
// type (low 5 bits), 48-63 the primary (sort group, or sort value).
using GfxStateKey = uint64_t;
using GfxMergeKey = uint64_t;

// A model-surface entry: the front end's 16-byte scene draw surface.
using GfxModelDrawSurf = GfxDrawSurf;

// A static-model instance group: the key, then 1 + N instance values (N in key bits 39-42).
struct GfxStaticModelDrawSurf {
  uint64_t key;
  uint32_t values[1];
};
constexpr uint32_t GFX_STATIC_MODEL_SURF_MAX_VALUES = 16;
constexpr uint32_t GFX_STATIC_MODEL_SPECIAL_KEY = 0x00FF7F;  // key bits 0-25 of the special entry
inline uint32_t R_StaticModelSurfBytes(uint64_t key) { return 12 + 4 * (uint32_t(key >> 39) & 0xF); }

enum GfxDrawSurfStream : int {
  GFX_DS_WORLD_A,
  GFX_DS_WORLD_B,
  GFX_DS_STATIC_MODEL_1,
  GFX_DS_STATIC_MODEL_2,
  GFX_DS_STATIC_MODEL_3,
  GFX_DS_STATIC_MODEL_4,
  GFX_DS_MODEL,
  GFX_DS_CODE_MESH,
  GFX_DS_MARK,
  GFX_DS_GLASS,
  GFX_DS_CLOUD,
  GFX_DS_SPARK,
  GFX_DS_STREAM_COUNT,
};

// World runs: u32 words; word 0 bits 0-15 primitives - 1, bit 16 a state group's start, bits
// 17-19 the technique-set mode; word 1 the world surface; word 2 for modes 1, 3 and 4.
struct GfxWorldSurfRun {
  uint32_t words[3];
};
constexpr uint32_t GFX_WORLD_RUN_GROUP_START = 0x10000;
inline uint32_t R_WorldRunMode(uint32_t word0) { return (word0 >> 17) & 7; }
inline uint32_t R_WorldRunWords(uint32_t word0) {
  const uint32_t mode = R_WorldRunMode(word0);
  return mode == 1 || mode == 3 || mode == 4 ? 3 : 2;
}

struct GfxWorldRunStream {
  uint64_t wordCount;  // with the terminating word
  const uint32_t* words;
  const uint16_t* sortValues;  // one per entry
};
struct GfxStaticModelStream {
  uint64_t byteSize;
  const uint8_t* surfs;  // GfxStaticModelDrawSurf entries
  const void* instanceData;
};
struct GfxEntryStream {
  const void* entries;
  uint64_t count;
};

// The list's pass: the technique type of its slot family (0, 3, 6, 13, 53, 57), the view record
// of the light setup, the light index (0 none; from 32768 a set by bits), the model-state flag
// and which code-mesh buffer the code-mesh stream indexes.
struct GfxDrawSurfPass {
  uint32_t techniqueType;
  const void* view;  // GfxLitView; null: the technique selection's
  uint32_t lightIndex;
  uint32_t modelStateFlag;
  uint32_t codeMeshNumber;
};

struct GfxDrawSurfList {
  GfxWorldRunStream worldA;
  GfxWorldRunStream worldB;
  GfxStaticModelStream staticModels[4];
  GfxEntryStream models;      // GfxModelDrawSurf, 16 bytes
  GfxEntryStream codeMeshes;  // 32 bytes, the state key first
  GfxEntryStream marks;       // 32 bytes, the state key second
  const void* unread0;
  GfxEntryStream glass;  // 32 bytes, the state key first
  const void* unread1;
  GfxEntryStream clouds;  // 8 bytes
  GfxEntryStream sparks;  // 8 bytes
  GfxDrawSurfPass pass;
};

struct GfxDrawSurfCursor {
  const uint8_t* pos[GFX_DS_STREAM_COUNT];
  const uint8_t* end[GFX_DS_STREAM_COUNT];
  const uint16_t* sortValues[2];  // the world streams'
  const void* instanceData[4];    // the static-model streams'
};

// What every run function is handed.
struct GfxDrawSurfContext {
  GfxCmdBufContext context;
  const GfxDrawSurfPass* pass;
  uint32_t techniqueType;
  GfxDrawListContext* selection;  // the technique selection of the list (null: none)
  uint8_t depthHack;              // the context's depth-hack flag
  GfxBackEndData* frame;          // the frame being drawn (null: none)
};

using GfxDrawSurfKeyFn = uint64_t (*)(const GfxDrawSurfCursor* cursor);
using GfxDrawSurfRunFn = bool (*)(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
using GfxDrawSurfSkipFn = bool (*)(GfxDrawSurfCursor* cursor);

struct GfxDrawSurfStreamHead {
  uint32_t zero;
  uint32_t order;  // the tie order (one list) or the list index (several)
  uint64_t key;
  GfxDrawSurfKeyFn keyFn;
  GfxDrawSurfRunFn drawFn;
  GfxDrawSurfSkipFn skipFn;  // null in the sets without skipping
};

constexpr int MAX_MERGED_DRAW_LISTS = 9;
constexpr int GFX_MAX_LIGHT_LISTS = MAX_MERGED_DRAW_LISTS - 1;
constexpr int GFX_HEADS_PER_LIST = 12;
constexpr int GFX_SINGLE_LIST_HEADS = 11;

struct GfxDrawSurfMerge {
  uint32_t firstHead;
  uint32_t headCount;
  uint32_t listCount;
  GfxDrawSurfCursor cursors[MAX_MERGED_DRAW_LISTS];
  int16_t scissor[MAX_MERGED_DRAW_LISTS][4];  // x, y, width, height
  uint32_t fullView[MAX_MERGED_DRAW_LISTS];   // the rectangle is the main view's
  const GfxDrawSurfPass* passes[MAX_MERGED_DRAW_LISTS];
  GfxDrawSurfStreamHead heads[MAX_MERGED_DRAW_LISTS * GFX_HEADS_PER_LIST];
};

// The lists a lit draw merges: the view's rectangle, and the frame's light lists with the
// screen rectangle of each list's light (from its per-light constants).
struct GfxDrawSurfLitView {
  int16_t scissor[4];
  const GfxDrawSurfList* lightLists;
  uint32_t lightListCount;
  const int16_t (*lightRects)[4];
};

// Entry points: each draws a whole list, then restores the context.
void R_DrawSurfList(GfxDrawSurfContext* context, const GfxDrawSurfList* list);
void R_DrawSurfListAlternate(GfxDrawSurfContext* context, const GfxDrawSurfList* list);
// The lightmap lists: the list with the lit drawers of its technique type.
void R_DrawLitSurfList(GfxDrawSurfContext* context, const GfxDrawSurfList* list);
// The decal (trans 0) and trans (1) lists, merged with the light lists of the view; trans draws by
// distance when the distance-sort setting is on.
struct GfxDrawSurfLitView;
void R_DrawDecalTransSurfList(const GfxDrawSurfLitView* view, GfxDrawSurfContext* context, const GfxDrawSurfList* list,
                              uint32_t trans);
void R_DrawSurfListWithLights(const GfxDrawSurfLitView* view, GfxDrawSurfContext* context, const GfxDrawSurfList* list,
                              uint32_t mode);
void R_DrawSurfListWithLightsInternal(const GfxDrawSurfLitView* view, GfxDrawSurfContext* context,
                                      const GfxDrawSurfList* list, uint32_t mode);
void R_DrawSurfListBasic(GfxDrawSurfContext* context, const GfxDrawSurfList* list, uint32_t techniqueType);
void R_DrawSurfListBasicByDistance(GfxDrawSurfContext* context, const GfxDrawSurfList* list, uint32_t techniqueType);
void R_DrawSurfListInOrder(GfxDrawSurfContext* context, const GfxDrawSurfList* list);
void R_DrawWorldRunsInOrder(GfxDrawSurfContext* context, const GfxDrawSurfList* list);
void R_DrawSurfListInOrderNoWorld(GfxDrawSurfContext* context, const GfxDrawSurfList* list);

// Building blocks of the pass runner that splits a list among draw jobs.
void R_InitDrawSurfCursor(GfxDrawSurfCursor* cursor, const GfxDrawSurfList* list);
void R_InitWorldAndStaticCursor(GfxDrawSurfCursor* cursor, const GfxDrawSurfList* list);
void R_SortStreamHeads(GfxDrawSurfStreamHead* heads, uint32_t count);
void R_ResiftStreamHead(GfxDrawSurfStreamHead* heads, uint32_t count);
void R_MergeDrawStreams(GfxDrawSurfContext* context, GfxDrawSurfMerge* merge);
uint32_t R_SkipMergedRuns(GfxDrawSurfMerge* merge, uint32_t n);
void R_InitLitMergeByMaterial(GfxDrawSurfMerge* merge, const GfxDrawSurfLitView* view, const GfxDrawSurfList* list,
                              uint32_t mode);
void R_InitLitMergeByDistance(GfxDrawSurfMerge* merge, const GfxDrawSurfLitView* view, const GfxDrawSurfList* list,
                              uint32_t mode);
void R_MergeLitDrawStreams(GfxDrawSurfContext* context, GfxDrawSurfMerge* merge);

// Static-model entries.
GfxStateKey R_DrawSurfStateKey(const uint8_t* surf, uint32_t surfaceType);
// Past the run of equal state keys at the stream's position; true while entries remain.
bool R_SkipDrawSurfRun(GfxDrawSurfCursor* cursor, int stream);

// The head sets (each adds one head per non-empty stream, keyed by its first run).
uint32_t R_AddListStreamsByMaterial(GfxDrawSurfMerge* merge, uint32_t listIndex);
uint32_t R_AddListStreamsByDistance(GfxDrawSurfMerge* merge, uint32_t listIndex);
uint32_t R_AddAllStreams(const GfxDrawSurfCursor* cursor, GfxDrawSurfStreamHead* heads);
uint32_t R_AddBasicStreams(const GfxDrawSurfCursor* cursor, GfxDrawSurfStreamHead* heads);
uint32_t R_AddBasicStreamsByDistance(const GfxDrawSurfCursor* cursor, GfxDrawSurfStreamHead* heads);
uint32_t R_AddStreamsNoWorld(const GfxDrawSurfCursor* cursor, GfxDrawSurfStreamHead* heads);
uint32_t R_AddAlternateStreams(const GfxDrawSurfCursor* cursor, GfxDrawSurfStreamHead* heads);
uint32_t R_AddWorldOnlyStreams(const GfxDrawSurfCursor* cursor, GfxDrawSurfStreamHead* heads);

// The state key of the stream's current entry, and the merge key built from a state key.
GfxStateKey R_StreamStateKey(const GfxDrawSurfCursor* cursor, int stream, bool alternate);
GfxMergeKey R_MergeKeyFromStateKey(GfxStateKey key, uint32_t primary);

// Run-draw functions, one per stream and surface type.
bool R_DrawWorldRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawWorldRunAlternate(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawWorldRunB(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawStaticModelRunType2(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawStaticModelRunType3(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawStaticModelRunType4(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawStaticModelRunType5(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawStaticModelRunType6(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawStaticModelRunType7(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawModelSurfRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawCodeMeshRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawMarkRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawGlassRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawParticleCloudRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);
bool R_DrawSparkRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor);

// The world's surface table that world runs name (two u64 words each, as a model entry).
void R_SetDrawSurfWorldSurfaces(const GfxModelDrawSurf* surfaces, uint32_t count);
