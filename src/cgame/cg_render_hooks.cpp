// The client game's answers to the renderer.
#include "cgame/art/cg_art_volumes.h"
#include "cgame/cg_frame_stats.h"
#include "cgame/entities/cg_body_checks.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_marks.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_dof_lens.h"
#include "cgame/view/cg_player_visibility.h"
#include "cgame/view/cg_render_state.h"
#include "cgame/view/cg_view_lighting.h"
#include "render/frontend/r_client_game.h"

namespace {

// The table below holds functions, so this plain field of the render state needs a wrapper.
bool CG_SunShadowsAllowed(int localClient) { return CG_RenderState(localClient)->sunShadowsAllowed; }

}  // namespace

// Entries are matched to the members of RClientGameHooks by position alone, so the order here must
// follow that declaration. Adding or moving a member there means the same change here. Two
// neighbours of the same signature can be swapped without a compile error, and the renderer would
// then call the wrong one, for instance clearing a capture where it meant to reset it.
const RClientGameHooks g_rClientGame = {
    CG_RequestPose,
    CG_PoseMarkUsed,
    CG_PoseMarkRenderer,
    CG_DObjCalcPose,
    CG_ComputeMarkedBones,
    CG_GetDObjPose,
    CG_TraceFirstHit,
    CG_DOFCoCFromLens,
    CG_UpdateSunPosition,
    CG_ClearSunPosition,
    CG_CaptureSceneView,
    CG_ClearSceneViewCapture,
    CG_ResetSceneViewCapture,
    AimAssist_QueueSightTraces,
    CG_UpdatePlayerVisibility,
    CG_UpdateStowedModels,
    CG_UpdateCrosshairTarget,
    CG_SunShadowsAllowed,
    CG_RecordFrameTime,
    CG_GetMedianFps,
    CG_GetFrameTimeJitterMs,
    Glass_RunFrameJob,
    Glass_ClearVisibility,
    Glass_QueueDrawJobs,
    Glass_FindShapesInSphere,
    Glass_GetShapeTriangles,
    CG_DeferredTraceJob,
};
