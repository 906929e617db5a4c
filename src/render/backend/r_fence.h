#pragma once
// The ring of GPU fences that keeps the CPU at most R_EVENT_QUERY_COUNT frames ahead of the GPU.

struct GpuQuery;

// The ring's event queries (R_EVENT_QUERY_COUNT of them, made with the device; null: none);
// the next fence is the first.
void R_SetFenceQueries(GpuQuery* const* queries);
// Takes the next query of the ring into *out, waits until the GPU has passed the point where
// that query was last ended, and ends it again at the current point of the command stream.
void R_IssueGpuFence(GpuQuery** out);
// The ring position the next fence takes.
int R_GetGpuFenceIndex();
