// The client game's row of the shared rules' callback table.
#include "cgame/cg_module.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/glass/cg_glass_states.h"

// The entries are matched to the table's members by position, so each nullptr holds the place of a
// callback this row does not supply. Removing or inserting one would shift those after it.
const GameModuleCallbacks g_cgameModuleCallbacks = {
    CG_TraceBox,           CG_GetEntityPose,   CG_GetEntityOriginCallback, CG_GetEntityVelocity,
    CG_GetEntityTagPos,    nullptr,            CG_GetUsedWeapon,           CG_GetEntityState,
    nullptr,               CG_IsGlassSolid,    nullptr,                    CG_TraceBox,
    CG_PointTrace,         nullptr,            nullptr,                    CG_TraceFraction,
    CG_ResolveTraceEndEntity, CG_ClipTraceToEntities, DynEnt_ClipTrace,
};
