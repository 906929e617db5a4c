/*
 * Keeps one static pool of 1024 brush records with a parallel array of placed boxes; a record and
 * its box share an index, and clearing zeroes both.
 */
#include "render/frontend/r_dyn_brush.h"

#include <cstring>

namespace {

struct DynBrushGlobals {
  GfxDynBrushRecord records[GFX_MAX_DYN_BRUSHES];
  GfxEntityBox boxes[GFX_MAX_DYN_BRUSHES];
};

DynBrushGlobals s_dynBrush;

}  // namespace

GfxDynBrushRecord* R_GetDynBrushRecord(uint32_t index) {
  return index < GFX_MAX_DYN_BRUSHES ? &s_dynBrush.records[index] : nullptr;
}

GfxEntityBox* R_GetDynBrushBoxes() { return s_dynBrush.boxes; }

void R_ClearDynBrushRecords() { std::memset(&s_dynBrush, 0, sizeof(s_dynBrush)); }
