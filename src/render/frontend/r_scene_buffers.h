#pragma once
// The per-entity arrays every frame's visibility work writes and reads, allocated once when the
// renderer starts, and the per-frame clear of them and of the map's visibility arrays.

#include <cstdint>

struct DynEntityClient;
struct DynEntityPose;
struct GfxDynBrushRecord;
struct GfxEntityBox;

constexpr int GFX_SCENE_ENTITIES = 2048;  // entity capacity
constexpr int GFX_ENTITY_KINDS = 1;       // one per local client
constexpr int GFX_ENTITY_VIS_SLOTS = 8;
constexpr uint16_t GFX_NO_SCENE_ENTRY = 65535;
constexpr int GFX_PRIMARY_LIGHT_RESULT_VIEWS = 4;
constexpr int GFX_PRIMARY_LIGHT_RESULT_WORDS = 96;
constexpr int GFX_PRIMARY_LIGHT_WORDS = 65;  // 2080 lights
constexpr int GFX_SUN_FRUSTUM_PARTITIONS = 3;
constexpr uint32_t GFX_DYN_MODEL_REF_BYTES = 6;  // {surface block entry, u16 model index}
constexpr uint32_t GFX_DYN_BRUSH_REF_BYTES = 4;  // {u16 surface block entry, u16 brush index}

struct GfxSceneBuffers {
  uint8_t* brushNotDrawn;                        // a bit an entity, least significant first
  uint8_t* slotVisibility[GFX_ENTITY_VIS_SLOTS];  // 0, 1 visible, 2 culled
  uint16_t* sceneModelIndex;                     // GFX_NO_SCENE_ENTRY: none
  uint16_t* sceneDObjIndex;
  uint32_t* linkedBits[GFX_ENTITY_KINDS];  // a bit an entity, most significant first
  uint64_t* entitySlots[GFX_ENTITY_KINDS];  // radius or brush-model pointer
};

// The map's own dynamic-entity arrays that the frame clears; set by the world loader.
struct GfxSceneMapBuffers {
  uint8_t* dynModelVis[4];  // per frustum slot, a byte per dynamic model
  uint8_t* dynBrushVis[4];
  uint32_t dynModelCount, dynBrushCount;
  uint8_t* dynModelRefs;  // 6 bytes an entry
  uint32_t dynModelRefCapacity;
  uint32_t dynModelRefCount;
  uint8_t* dynBrushRefs;  // 4 bytes an entry
  uint32_t dynBrushRefCapacity;
  uint32_t dynBrushRefCount;
  // The dynamic-entity code's records of list 0: a pose's origin and radius are the model's
  // culling sphere, its client record the model it shows.
  const DynEntityPose* dynModelPoses;
  const DynEntityClient* dynModelClients;
  uint32_t dynModelRecordCount;
  // The renderer's records of list 1 (brush model, placement) and their placed boxes; brush
  // entities past the collision map's count are never drawn.
  const GfxDynBrushRecord* dynBrushRecords;
  const GfxEntityBox* dynBrushBoxes;
  uint32_t dynBrushRecordCount;
  const DynEntityPose* dynBrushPoses;  // whose records the brush rows were linked for
  uint32_t* dynModelCellBits;  // cellCount rows of wordsPerRow words, bits most significant first
  uint32_t* dynBrushCellBits;
  uint32_t cellCount;
  uint32_t dynModelCellWords, dynBrushCellWords;
};

void R_InitSceneBuffers();
void R_ShutdownSceneBuffers();
const GfxSceneBuffers* R_GetSceneBuffers();
// Null: no map.
void R_SetSceneMapBuffers(GfxSceneMapBuffers* map);
GfxSceneMapBuffers* R_GetSceneMapBuffers();

void R_ClearFrameVisibility();
void R_ResetSceneEntityIndices();
void R_ClearPrimaryLightResults(int index);
// Also takes the current collision map's dynamic-entity records.
void R_ClearDynamicEntityCellBits();
bool R_EntityHasSceneDObj(int entity);

// The two primary-light result sets of a view: visible and shadowed lights.
uint32_t* R_GetVisibleLightBits(int viewIndex);
uint32_t* R_GetShadowedLightBits(int viewIndex);

struct GfxSunPartitionFrustum {
  uint32_t planeCount;
  float planes[14][4];  // distances negated
  float values[2][4];
  uint32_t sourceWord;
};
struct GfxSunPartitionFrusta {
  GfxSunPartitionFrustum partitions[GFX_SUN_FRUSTUM_PARTITIONS];
};
void R_GetSunPartitionFrusta(int viewIndex, GfxSunPartitionFrusta* out);
