// The worker commands the physics steps run as.
#include "physics/phys_hooks.h"
#include "render/frontend/r_workers.h"

namespace {

// These wrappers fix the command type, so the physics side needs no knowledge of worker command
// types.
void R_QueuePhysicsJob(const void* record) { R_AddWorkerCmd(R_WORKER_CMD_PHYSICS, record); }
void R_FinishPhysicsJobs() { R_FinishWorkerCmdType(R_WORKER_CMD_PHYSICS); }
void R_WaitPhysicsJobs() { R_WaitWorkerCmdType(R_WORKER_CMD_PHYSICS); }

}  // namespace

// Filled by position: the order must match the fields of PhysWorkerHooks.
const PhysWorkerHooks g_physWorkers = {R_EnsureWorkerThreads, R_QueuePhysicsJob, R_FinishPhysicsJobs, R_WaitPhysicsJobs,
                                       R_ProcessWorkerCmdsUntil};
