#pragma once
// The renderer's records of the map's dynamic brushes (the collision map's list-1 entities),
// which the dynamic-entity code keeps up to date on every relink: the brush model's own box,
// and its box, origin and rotation as placed. The placed boxes are the cell jobs' culling boxes.

#include <cstdint>

#include "render/frontend/r_cell_ents.h"

constexpr uint32_t GFX_MAX_DYN_BRUSHES = 1024;

struct GfxDynBrushRecord {
  float localCentre[3];
  float localHalf[3];
  float origin[3];
  float quat[4];  // x, y, z, w
  uint16_t brushModel;
};

// Null past the pool: such a brush entity has no renderer record and is never drawn.
GfxDynBrushRecord* R_GetDynBrushRecord(uint32_t index);
// The placed boxes, one per record, in record order.
GfxEntityBox* R_GetDynBrushBoxes();
void R_ClearDynBrushRecords();
