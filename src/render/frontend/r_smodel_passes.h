#pragma once
// Static-model selection passes and their emitters: the models a view's bitmask or a light's
// list names are culled, given a level and a kind, and gathered in buckets of one model; each
// bucket becomes an instance record, and every surface of its level an instance word in the
// sub-list its material and kind choose.

#include <atomic>
#include <cstdint>

#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_smodel_surfs.h"

struct GfxCullBox;
struct GfxLightSet;
struct GfxLodParms;
struct Material;
struct XModel;

constexpr int GFX_SMODEL_SUBLIST_DELAYED = 256;
constexpr uint32_t GFX_SMODEL_FRAME_INSTANCE_BYTES = 2u << 20;
constexpr uint32_t GFX_SMODEL_FRAME_SURF_BYTES = 4u << 20;
constexpr uint32_t GFX_SMODEL_SHADOW_KEY_SLOT = 0x7F;
constexpr uint8_t GFX_MATERIAL_CASTS_SHARED = 0x40;  // drawn with the shared caster material
constexpr uint8_t GFX_MATERIAL_CASTS_OWN = 0x80;

// The material fields the emitters read.
struct GfxStaticModelMaterialReader {
  uint32_t (*sortIndex)(const Material* material);  // 13 bits
  uint8_t (*flags)(const Material* material);       // the caster bits
  uint8_t (*drawList)(const Material* material);    // the camera category; 12 and above: none
  uint8_t (*sortByte)(const Material* material);
  bool (*hasHeatMap)(const Material* material);     // its technique set has a heat-map technique
  uint8_t lowerSortLimit, upperSortLimit;
};
void R_SetStaticModelMaterialReader(const GfxStaticModelMaterialReader* reader);

// The frame's instance data and draw-surface bytes the passes reserve their windows from: each
// frame takes the other of two areas.
void R_ResetStaticModelFrameData();

// A pass's instance-data window.
struct GfxStaticModelInstanceData {
  uint32_t casterSortIndex;  // the shared caster material's
  uint8_t* base;
  uint32_t used;
  uint32_t capacity;
};

// The subdivided kind's record of a bucket: the level's surfaces, the count, the models, their
// level bytes and per surface the offset of its patches' factors in the frame's skinned-vertex
// cache, where each instance's factors are queued for the GPU (0 for surfaces without patches).
// Returns the count, or 0 when the window, the cache or the compute list has no room.
constexpr int GFX_SMODEL_RECORD_SURFACES = 16;  // the instance word numbers a surface in 4 bits
uint32_t R_BuildStaticModelSubdivRecord(const XModel* model, int level, const uint16_t* models, const uint8_t* levels,
                                        uint32_t count, GfxStaticModelInstanceData* data, uint32_t* recordOffset);

// One shadow pass: four sub-lists (kinds 0, 1, 2 and the subdivided surfaces again), the buckets
// of the current model.
struct GfxStaticModelShadowPass {
  const char* viewType;  // named by warning 18
  GfxStaticModelInstanceData data;
  GfxStaticModelSubList subs[GFX_SMODEL_CATEGORY_SUBLISTS];
  GfxStaticModelDelayed delayed[GFX_SMODEL_CATEGORY_SUBLISTS][GFX_SMODEL_SUBLIST_DELAYED];
  GfxStaticModelBuckets buckets;
  const XModel* model;  // the buckets' model; null before the first
};
// Reserves the pass's windows: `instanceBytes` of instance data and four sub-lists of
// `subListBytes` (a frame that has run out gives empty windows).
void R_BeginStaticModelShadowPass(GfxStaticModelShadowPass* pass, const char* viewType, uint32_t casterSortIndex,
                                  uint32_t instanceBytes, uint32_t subListBytes);
// Emits the buckets of the mask (highest bit first) and empties them.
void R_EmitStaticModelsShadow(GfxStaticModelShadowPass* pass, uint64_t mask);
// Emits what is open, flushes the delayed entries and writes the four output records.
void R_EndStaticModelShadowPass(GfxStaticModelShadowPass* pass, GfxStaticModelListOutput* out);

// A dynamic light of the view as the camera pass tests static models against it.
struct GfxStaticModelDynLight {
  float origin[3];
  float radius;
  const float (*planes)[4];  // a box wholly behind one of them is outside
  uint32_t planeCount;
  uint32_t lightNumber;  // in the frame's light-use bits
};
constexpr int GFX_SMODEL_DYN_LIGHT_BITS = 3;  // only the first three lights mark a model

// A model's streaming distance cell and bias in the image streaming table.
struct GfxStaticModelStreaming {
  std::atomic<float>* distance;
  float bias;
};

// A sun cache cell's record: the models that cast into it, each with its rectangle in the cell's
// R x R texels, its level (15: none) and whether it changed this frame; the rectangles that
// changed; the cell's orthographic projection (row vectors, world to -1..1).
constexpr uint32_t GFX_SUN_CELL_MAX_SMODELS = 4096;
constexpr uint32_t GFX_SUN_CELL_NO_LEVEL = 15;
struct GfxSunCacheCellEntry {
  uint16_t model;
  uint16_t x0Level;    // x0 in bits 0-11, the level in 12-15
  uint16_t x1Changed;  // x1 in bits 0-14, changed in 15
  uint16_t y0, y1;
};
struct GfxSunCacheCell {
  uint8_t rebuild;
  uint32_t resolution;  // R: half the sun cache size
  float projection[4][4];
  uint32_t entryCount;
  GfxSunCacheCellEntry entries[GFX_SUN_CELL_MAX_SMODELS];
  uint32_t dirtyCount;
  uint16_t dirtyRects[GFX_SUN_CELL_MAX_SMODELS][4];  // x0, x1, y0, y1
};

// What the static-model passes read of the frame's view.
struct GfxStaticModelView {
  const GfxBspWorld* world;  // the per-light records
  const GfxLodParms* lod;
  uint32_t casterSortIndex;
  uint32_t* partitionBits[GFX_VIEW_SUN_PARTITIONS];  // culled models' bits are cleared
  uint32_t activePartitions;
  bool useSunCache;
  uint32_t cellCounts[GFX_VIEW_SUN_PARTITIONS];
  const uint32_t* cellBits[GFX_VIEW_SUN_PARTITIONS][GFX_SUN_CACHE_CELLS];  // the cells' static-model bits
  GfxSunCacheCell* cells[GFX_VIEW_SUN_PARTITIONS][GFX_SUN_CACHE_CELLS];
  bool perLightData;
  uint32_t activePrimaryLight;  // 0: none
  uint32_t lightCasterMaskCount;  // the world's per-light caster masks
  // The camera pass.
  float origin[3];
  uint32_t* cameraBits;  // culled and dropped models' bits are cleared
  bool heatMap;
  const uint32_t* reactiveBits;  // one bit per static model, most significant first; null: none
  uint16_t* reactiveSlots;       // per static model: its slot of the frame; null: not kept
  const GfxStaticModelDynLight* dynLights;
  uint32_t dynLightCount;
  const GfxCullBox* boxes;  // per static model
  GfxStaticModelStreaming (*modelStreaming)(const XModel* model);  // null: no streaming
  bool (*allocModelLighting)(uint32_t modelIndex);                 // null: always room
  // The frame's static-model light-use bits (most significant bit first) and the light sets
  // they are marked from.
  std::atomic<uint32_t>* lightUseBits;
  uint32_t lightUseCount;
  const GfxLightSet* combinedLightSets;
  uint32_t combinedLightSetCount;
  uint32_t firstSingleLight;
  // Cached spot shadows: each spot's back-end record and its projection.
  GfxSpotShadowDirtyRects* spotDirty[GFX_VIEW_SPOT_SHADOWS];
  const GfxSpotShadowProjection* spotProjection[GFX_VIEW_SPOT_SHADOWS];
  GfxStaticModelListOutput lists[GFX_BSP_VIEW_LISTS][GFX_SMODEL_CATEGORY_SUBLISTS];
};

void R_AddStaticModelSunPartition(GfxStaticModelView* view, int partition);
// Cell j of partition p: rebuilt when its record asks, levels rechecked, then the models whose
// level changed or that meet a changed rectangle drawn into list 39 + 9p + j.
void R_AddStaticModelSunCell(GfxStaticModelView* view, int partition, int cell);
void R_BuildSunCacheCell(GfxStaticModelView* view, int partition, int cell);
void R_UpdateSunCacheCellLods(GfxStaticModelView* view, int partition, int cell);
// "add staticmodel sun": the record holds the view's pointer.
void R_AddStaticModelSunWorkerCmd(const void* record);
void R_AddStaticModelSpotShadow(GfxStaticModelView* view, int spot, uint32_t primaryLight);
// The frame set (drawn every frame, list 31 + spot) and the cache set (the cacheable models the
// spot's record asks to redraw, list 35 + spot).
void R_AddStaticModelSpotShadowCached(GfxStaticModelView* view, int spot, uint32_t primaryLight);

// A dynamic light as its static-model pass writes it: shadowed lights emit no lit surfaces, a
// spot light with a shadow record has a caster set too.
struct GfxStaticModelLightTarget {
  uint32_t shaderLightIndex;  // 16 bits: the pass key's light bits
  bool shadowed;
  bool casters;
  GfxStaticModelListOutput* lit;        // four records of the light's draw list
  GfxStaticModelListOutput* casterOut;  // four records of the spot-shadow record
};
struct GfxStaticModelDynLightPass {
  const GfxStaticModelLightTarget* light;
  GfxStaticModelInstanceData data;
  GfxStaticModelSubList lit[GFX_SMODEL_CATEGORY_SUBLISTS];
  GfxStaticModelSubList casters[GFX_SMODEL_CATEGORY_SUBLISTS];
  GfxStaticModelDelayed delayed[2 * GFX_SMODEL_CATEGORY_SUBLISTS][GFX_SMODEL_SUBLIST_DELAYED];
  GfxStaticModelBuckets buckets;
  uint64_t passKey;  // slot byte, light bits << 8, caster sort index << 26, sort field << 43
  const XModel* model;
  uint32_t referenceSortIndex;
};
void R_EmitStaticModelsDynLight(GfxStaticModelDynLightPass* pass, uint64_t mask);
// The light's static models, in list order.
void R_AddStaticModelDynLight(GfxStaticModelView* view, const GfxStaticModelLightTarget* light, const uint16_t* list,
                              uint32_t count);
void R_BindStaticModelWorkerCmds();

// Camera categories: the material's draw-list byte; 12 of them, four sub-lists each.
constexpr int GFX_SMODEL_CAMERA_CATEGORIES = 12;
constexpr int GFX_SMODEL_CAMERA_DELAYED = (256 + 3 * 128 + 256 + 256) * GFX_SMODEL_CATEGORY_SUBLISTS;
struct GfxStaticModelCameraPass {
  GfxStaticModelView* view;
  GfxStaticModelInstanceData data;
  GfxStaticModelSubList subs[GFX_SMODEL_CAMERA_CATEGORIES][GFX_SMODEL_CATEGORY_SUBLISTS];
  GfxStaticModelDelayed delayed[GFX_SMODEL_CAMERA_DELAYED];  // shared out by the categories
  GfxStaticModelBuckets buckets;  // level x 8 + kind x 2 + in-sun
  uint64_t passKey;               // slot byte, light bits << 8, sort field << 43
  const XModel* model;
  uint32_t referenceSortIndex;
};
// The camera buckets of the mask, highest bit first: one record each, and every surface of the
// level in its category's sub-list for the bucket's kind.
void R_EmitStaticModelsCamera(GfxStaticModelCameraPass* pass, uint64_t mask);
// "add staticmodel": the camera pass over the view's camera bits.
void R_AddStaticModelWorkerCmd(const void* record);

// Reactive motion: the frame's model slots, one per visible reactive static model.
constexpr uint32_t GFX_REACTIVE_MOTION_SLOTS = 3472;
struct GfxReactiveMotionSlot {
  float axis[3][3];
  float origin[3];
  float scale;
};
// The counter's value, raised; past the last slot warning 96 and slot 0.
uint32_t R_AllocReactiveMotionSlot(std::atomic<uint32_t>* counter);
// This frame's slots and how many were taken.
const GfxReactiveMotionSlot* R_GetReactiveMotionSlots(uint32_t* used);
// "reactive motion": the reactive static models the camera or sun partition 0 or 1 sees, near
// enough for their reactive distance, take a slot each.
void R_ReactiveMotionWorkerCmd(const void* record);
void R_AddStaticModelCamera(GfxStaticModelView* view);
