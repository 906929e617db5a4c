#include "render/draw/r_draw_dvars.h"

#include <cfloat>
#include <climits>

#include "core/config/dvar.h"
#include "render/backend/r_dvar_table.h"

// Code constants and the batching of small draws.
static const RDvarDef s_drawDvarDefs[] = {
    {0x06B94F17, DVAR_TYPE_FLOAT, {1}, 0, 16, nullptr, nullptr, 4},  // generic material data scale
    {0x2C3DE436, DVAR_TYPE_BOOL, {1}, 0, 0, nullptr, nullptr, 68},  // script parameters
    {0x98E855A1, DVAR_TYPE_INT, {32}, INT_MIN, INT_MAX, nullptr, nullptr, 0},  // batched triangle threshold
};

void R_RegisterDrawDvars() { R_RegisterDvarTable(s_drawDvarDefs); }
