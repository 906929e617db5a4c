#include "render/backend/r_exec.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_workers.h"

// Not built yet: the frame's scene views are not drawn; the stage only waits, helping with worker
// jobs, until the main thread has issued the frame.
void R_DrawBackEndScene() { R_ProcessWorkerCmdsUntil(R_WaitFrameIssuedCondition, 1); }

