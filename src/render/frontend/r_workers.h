#pragma once
// Renderer worker jobs as the main thread runs and waits for them.

// Not built yet: runs queued worker jobs on the calling thread until the condition is true.
void R_ProcessWorkerCmdsUntil(bool (*condition)(), int flag);
// Not built yet: waits until every queued worker job is done.
void R_FinishAllWorkerCmds();
// Not built yet: starts up to 8 renderer worker threads in slots 2-9.
void R_StartWorkerThreads();
// Worker job type 0 steps a physics world; its records are 12 bytes {kind, world, target time}.
constexpr int R_WORKER_CMD_PHYSICS = 0;
// Not built yet: appends a job record to its type's queue (runs it at once: there are no workers).
void R_AddWorkerCmd(int type, const void* record);
// Not built yet: runs the type's queued jobs on the calling thread until its queue is empty.
void R_FinishWorkerCmdType(int type);
// Not built yet: waits until the type's queue is empty.
void R_WaitWorkerCmdType(int type);
