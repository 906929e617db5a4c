#pragma once
// Static-model selection passes and their emitters: the models a view's bitmask or a light's
// list names are culled, given a level and a kind, and gathered in buckets of one model; each
// bucket becomes an instance record, and every surface of its level an instance word in the
// sub-list its material and kind choose.

#include <cstdint>

#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_smodel_surfs.h"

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
};
void R_SetStaticModelMaterialReader(const GfxStaticModelMaterialReader* reader);

// The frame's instance data and draw-surface bytes the passes reserve their windows from.
void R_ResetStaticModelFrameData();

// A pass's instance-data window.
struct GfxStaticModelInstanceData {
  uint32_t casterSortIndex;  // the shared caster material's
  uint8_t* base;
  uint32_t used;
  uint32_t capacity;
};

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

// What the static-model passes read of the frame's view.
struct GfxStaticModelView {
  const GfxBspWorld* world;  // the per-light records
  const GfxLodParms* lod;
  uint32_t casterSortIndex;
  uint32_t* partitionBits[GFX_SUN_PARTITIONS];  // culled models' bits are cleared
  uint32_t activePartitions;
  bool useSunCache;
  uint32_t cellCounts[GFX_SUN_PARTITIONS];
  bool perLightData;
  uint32_t activePrimaryLight;  // 0: none
  uint32_t lightCasterMaskCount;  // the world's per-light caster masks
  GfxStaticModelListOutput lists[GFX_BSP_VIEW_LISTS][GFX_SMODEL_CATEGORY_SUBLISTS];
};

void R_AddStaticModelSunPartition(GfxStaticModelView* view, int partition);
// "add staticmodel sun": the record holds the view's pointer.
void R_AddStaticModelSunWorkerCmd(const void* record);
void R_AddStaticModelSpotShadow(GfxStaticModelView* view, int spot, uint32_t primaryLight);
void R_BindStaticModelWorkerCmds();
