/*
 * Traces the world, then lets each linked entity in turn shorten the same result, so the fraction
 * never grows and the last entity to shorten it gives the hit.
 */
#include "sv_world_reference.h"

#include "collision/cm_capsule.h"
#include "collision/cm_local.h"
#include "collision/sv_world.h"
#include "game/g_module.h"
#include "game/g_records.h"
#include "server/server.h"

void SvReferenceTrace(TraceResult* result, const float* start, const float* end,
                      const Bounds* shape, uint32_t contents, int entityCount) {
  const GlassFilter glass = {G_GlassIsSolid, nullptr};
  CM_TraceWorld(result, start, end, shape, contents, &glass, nullptr);
  static const float kNoAngles[3] = {0, 0, 0};
  TraceWork tw;
  CM_InitTrace(&tw, start, end, shape, contents, &glass);
  // At fraction 0 nothing can be nearer, so the remaining entities are not tried.
  for (int n = 0; n < entityCount && result->fraction != 0.0f; ++n) {
    const GameEntity* e = &g_sv.gentities[n];
    if (!e->linked || !(e->contents & contents)) continue;
    // Each entity's bounds, grown by the shape, against the part of the segment still open.
    float half[3];
    for (int i = 0; i < 3; ++i) half[i] = e->absBounds.half[i] + shape->half[i];
    if (CM_TraceCullsBounds(&tw, e->absBounds.centre, half, result->fraction)) continue;
    const float before = result->fraction;
    // Capsules are clipped with zero angles and so stay upright, while brush models turn with the
    // entity.
    if (e->shapeKind == SV_SHAPE_CAPSULE) {
      CM_ClipCapsule(result, start, end, shape, &e->box, e->contents, e->currentOrigin, kNoAngles);
    } else if (e->shapeKind == SV_SHAPE_BRUSH_MODEL) {
      CM_ClipTransformedModel(result, start, end, shape, e->modelIndex, contents, e->currentOrigin,
                              e->currentAngles, &glass);
    }
    // A strict comparison: on a tie the world or the lower entity number keeps the hit, which the
    // comparison with the tree relies on.
    if (result->fraction < before) {
      result->hitId = static_cast<uint16_t>(n);
      result->hitType = TRACE_HIT_ENTITY;
    }
  }
}
