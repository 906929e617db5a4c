// The client game's answers to the renderer.
#include "cgame/cg_dof_lens.h"
#include "cgame/cg_pose.h"
#include "cgame/cg_trace.h"
#include "render/frontend/r_client_game.h"

const RClientGameHooks g_rClientGame = {
    CG_RequestPose, CG_PoseMarkUsed,  CG_PoseMarkRenderer, CG_DObjCalcPose,  CG_ComputeMarkedBones,
    CG_GetDObjPose, CG_TraceFirstHit, CG_DOFCoCFromLens,
};
