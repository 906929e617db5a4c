#pragma once
// Which cells, world surfaces and static models a sphere reaches, without a view: the cell
// lookup tree gives the cells, each cell's static tree the candidates, and two filters test the
// candidates' boxes against the sphere and hand the survivors to the caller.

#include <cstdint>

#include "render/frontend/r_cells.h"

struct GfxCellStaticNode;
struct GfxStaticModelInst;

// Bits are most significant first: item i is 0x80000000 >> (i & 31) of word i >> 5.
struct CellSphereQuery {
  uint32_t* staticModelBits;  // per position of the static-model index list
  uint32_t* surfaceBits;      // per world surface
  float centre[3];
  float radius;  // the cell walk's
  float radiusSq;
  uint32_t cells[GFX_CELL_SET_WORDS];
};

// {centre, squared radius}
struct GfxSphere {
  float centre[3];
  float radiusSq;
};

using R_SurfaceSphereFilter = int (*)(uint32_t surface, void* context);
using R_StaticModelSphereFilter = int (*)(uint32_t model, void* context);

constexpr int GFX_SMODEL_SPHERE_FIRST_LIST_ONLY = 1;

// Marks the items of the subtree whose leaf boxes the sphere touches; the caller clears the bits.
void R_MarkCellTreeInSphere(const GfxCellStaticNode* node, CellSphereQuery* query);
// Finds the loaded world's cells the sphere reaches and marks their candidates; the item bit
// arrays must hold the world's surfaces and static-model index list.
void R_FindCellsInSphere(CellSphereQuery* query);
// The candidate surfaces whose boxes touch the sphere and the callback accepts; returns the
// number written, never more than the capacity.
int R_SurfacesInSphere(const GfxSphere* sphere, const uint32_t* candidates, R_SurfaceSphereFilter accept,
                       void* context, uint16_t* out, int capacity);
// The candidate positions' static models likewise, into one list (mode 1) or two; 1 when a list
// became full, which ends the scan.
int R_StaticModelsInSphere(const GfxSphere* sphere, const uint32_t* candidates, R_StaticModelSphereFilter accept0,
                           R_StaticModelSphereFilter accept1, void* context, int capacity, int* counts,
                           const GfxStaticModelInst** out0, const GfxStaticModelInst** out1, int mode);
