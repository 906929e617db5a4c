// The client game's answers to the renderer.
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/view/cg_dof_lens.h"
#include "render/frontend/r_client_game.h"

const RClientGameHooks g_rClientGame = {
    CG_RequestPose, CG_PoseMarkUsed,  CG_PoseMarkRenderer, CG_DObjCalcPose,  CG_ComputeMarkedBones,
    CG_GetDObjPose, CG_TraceFirstHit, CG_DOFCoCFromLens,
};
