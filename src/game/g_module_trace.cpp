/*
 * Runs movement traces through the server's world and entity trace, skipping one entity.
 */
#include "collision/sv_world_trace.h"
#include "game/g_module.h"

void G_TraceForMovement(TraceResult* result, const float* start, const float* end,
                        const Bounds* box, uint16_t skipEntity, uint32_t contentMask,
                        uint32_t extra) {
  TraceSkip skip;
  SV_SetupTraceSkip(&skip, skipEntity);
  // Movement fills only the second byte of its extra record.
  TraceOptions options = {};
  // An extra of 0x0100 gives 1; the cast drops everything above the second byte.
  options.uprightCapsule = static_cast<uint8_t>(extra >> 8);
  SV_TraceWorldAndEntities(result, start, end, box, &skip, contentMask, false, nullptr, false,
                           &options);
}
