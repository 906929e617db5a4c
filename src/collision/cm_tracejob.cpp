/*
 * Runs one trace job for the client game and fills its output record. The request's flags either
 * send the whole question to the client's own fraction trace or pick a chain of stages that narrow
 * one shared result. The state goes in last, after the result and the segment it belongs to.
 */
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "collision/cm_staticmodel.h"
#include "collision/cm_trace.h"
#include "collision/sv_world_trace.h"

void CM_RunTraceJob(const TraceJobRequest* request) {
  // The job traces for the client game.
  const GameModuleCallbacks& client = g_cgameModuleCallbacks;
  TraceJobOutput* out = request->output;
  // A local copy, because the end entity may move the end point. Every stage and the output then
  // use the moved one, while the request stays as it was.
  float end[3] = {request->end[0], request->end[1], request->end[2]};
  TraceResult result;
  CM_ClearTrace(&result);
  if (request->traceFlags >= TRACE_JOB_CLIENT_FRACTION) {
    result.fraction = client.traceFraction(request->start, end, &request->shape, CM_ENTITY_NONE,
                                           request->contents);
  } else if (request->entity >= 0 && !client.traceEndEntity(request->entity, end)) {
    // Without an end point no stage runs, and the job finishes as fully blocked, with no hit type
    // set.
    result.fraction = 0.0f;
  } else {
    const uint32_t flags = request->traceFlags;
    const GlassFilter glass = {client.glassSolid, nullptr};
    // Zero is the lowest fraction a stage can reach, so each later stage is skipped once it is
    // there.
    if ((flags & TRACE_JOB_WORLD) && result.fraction != 0.0f) {
      CM_TraceShape(&result, request->start, end, &request->shape, 0, request->contents, &glass);
    }
    if ((flags & TRACE_JOB_STATIC_MODELS) && result.fraction != 0.0f) {
      CM_TraceStaticModels(&result, request->start, end, request->contents);
    }
    if ((flags & TRACE_JOB_CLIENT_ENTITIES) && result.fraction != 0.0f) {
      client.clipToEntities(request, &result);
    }
    if ((flags & TRACE_JOB_LINKED_BOX) && result.fraction != 0.0f) {
      SV_TraceLinkedEntitiesBox(&result, request->start, end, &request->shape, nullptr,
                                request->contents);
    }
    if ((flags & TRACE_JOB_LINKED_POINT) && result.fraction != 0.0f) {
      const Bounds point = {{request->shape.centre[0], request->shape.centre[1],
                             request->shape.centre[2]},
                            {0.0f, 0.0f, 0.0f}};
      SV_TraceLinkedEntitiesPoint(&result, request->start, end, &point, nullptr, request->contents,
                                  true, nullptr, nullptr);
    }
    if ((flags & TRACE_JOB_DYNAMIC_ENTITIES) && result.fraction != 0.0f) {
      client.clipToDynamicEntities(request, &result);
    }
  }
  out->result = result;
  memcpy(out->start, request->start, sizeof(out->start));
  memcpy(out->end, end, sizeof(out->end));
  out->state = TRACE_JOB_STATE_DONE;
}
