#pragma once
// Entity cell links: for every cell, bit rows of the entities, dynamic models and dynamic brush
// models that touch it, kept by a box walk of the cell-lookup tree; and the cell jobs that test
// what a visible cell holds against the planes it is seen through.

#include <cstdint>

constexpr int GFX_ENTITY_ROW_WORDS = 256;  // 8192 bits: every kind's block
constexpr int GFX_DPVS_ENT_QUEUES = 6;
constexpr uint8_t GFX_SLOT_VISIBLE = 1;

// The start of a brush model's record, as the links read it.
struct GfxEntityBox {
  float centre[3];
  float halfSize[3];
};

// Every link of the map: 2 x cellCount rows of GFX_ENTITY_ROW_WORDS words (the model set,
// then the brush set), bits most significant first.
void R_SetEntityCellRows(uint32_t* rows);

void R_LinkEntityBox(int kind, int entity, const GfxEntityBox* box);
void R_LinkEntitySphere(int kind, int entity, const float* origin, float radius);
void R_LinkEntityAllCells(int kind, int entity, float radius);
void R_UnlinkEntity(int kind, int entity);
void R_ResetEntityCellLinks(int kind);
bool R_EntityLinkedInCell(int kind, int entity, int cell, bool brushSet);

// An owner's bit matrix of cellCount rows (dynamic models, dynamic brushes, glass pieces).
void R_LinkBoxToCellRows(uint32_t item, const float* centre, const float* halfSize, uint32_t* matrix,
                         uint32_t wordsPerRow);
void R_ClearItemCellBits(uint32_t item, uint32_t* matrix, uint32_t wordsPerRow);
bool R_EntityTouchesCell(const float* centre, const float* halfSize, int cell);

void R_SetSlotVisible(int entity, int slot);

// The worker type of the "dpvs ent" queue a thread of the context index uses.
int R_DpvsEntQueueType(int contextIndex);

// A deferred test of an animated model seen through a cell ("dpvs ent 0" to "dpvs ent 5").
struct GfxSceneDObj;
struct GfxDpvsEntCmd {
  GfxSceneDObj* model;
  const float (*planes)[4];
  uint16_t planeCount;
  uint16_t cell;
  uint16_t viewType;
  uint16_t pad;
  uint8_t* visibility;  // the view slot's bytes, by entity
};
static_assert(sizeof(GfxDpvsEntCmd) == 32);

void R_CellDynBrushJob(const void* record);
void R_CellDynModelJob(const void* record);
void R_CellSceneEntJob(const void* record);
void R_DpvsEntJob(const void* record);
// Binds the cell entity jobs and the six "dpvs ent" queues; the scene set-up's flood queues them.
void R_BindCellEntityJobs();
