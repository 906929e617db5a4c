#pragma once
// Renderer worker jobs as the main thread runs and waits for them.

// Not built yet: runs queued worker jobs on the calling thread until the condition is true.
void R_ProcessWorkerCmdsUntil(bool (*condition)(), int flag);
// Not built yet: waits until every queued worker job is done.
void R_FinishAllWorkerCmds();
// Not built yet: starts up to 8 renderer worker threads in slots 2-9.
void R_StartWorkerThreads();
