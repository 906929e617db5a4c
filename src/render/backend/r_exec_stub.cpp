#include "render/backend/r_exec.h"
#include "render/backend/r_frame_standin.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_workers.h"

// Not built yet: the frame's scene views are not drawn; the stage waits, helping with worker
// jobs, until the main thread has issued the frame, then clears the frame buffer in place of the
// scene, so that the 2-D commands draw over a known colour.
void R_DrawBackEndScene() {
  R_ProcessWorkerCmdsUntil(R_WaitFrameIssuedCondition, 1);
  R_ClearFrameStandIn();
}
