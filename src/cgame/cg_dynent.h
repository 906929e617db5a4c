#pragma once
// The client's dynamic entities, as the collision code's trace job clips against them.

struct TraceResult;
struct TraceJobRequest;

// Not built yet: clips the trace against the dynamic entities, writing hit types 2 and 3.
void DynEnt_ClipTrace(const TraceJobRequest* request, TraceResult* result);
