#include "render/draw/r_compute_cmds.h"

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/r_workers.h"

// Not built yet: no compute list is recorded; deferred mode still queues its (empty) job.
void R_QueueComputeCmds() {
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  if (!frame || !Dvar_GetBoolByHash(0xB69C1CA5)) return;
  R_FinishWorkerCmdTypeAlone(WRKCMD_COMPUTE_CMDS);
  R_AddWorkerCmd(WRKCMD_COMPUTE_CMDS, &frame);
}
void R_ComputeCmdsJob(const void*) {}
