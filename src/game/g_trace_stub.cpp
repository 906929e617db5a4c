#include "game/g_trace.h"

#include "bgame/sv_world_trace.h"

// Not built yet: no world and no entities to hit.
void G_TraceBox(TraceResult* result, const float*, const float*, const Bounds*, uint16_t, uint32_t) {
  *result = TraceResult{};
  result->fraction = 1.0f;
  result->hitId = 2047;
}

// Not built yet: the server trace without the glass filter and its out record.
void G_PointTraceSkipOption(TraceResult* result, const float* start, const float* end, uint16_t skipEntity,
                            uint32_t contentMask, const void* filterData, uint8_t option) {
  TraceSkip skip;
  SV_SetupTraceSkip(&skip, skipEntity);
  skip.skipPass = option;
  skip.skipOwned = 0;
  const Bounds zero = {};
  TraceOptions options = {};
  options.modelParts = 1;
  SV_TraceWorldAndEntities(result, start, end, &zero, &skip, contentMask, true, filterData, true, &options);
}
