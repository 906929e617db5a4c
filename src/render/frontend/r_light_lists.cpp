/*
 * Pairs one object at a time with the lights that reach it and reports each pair through the
 * caller's appender. An object either names its lights itself or is tested against the lights from
 * staticLightCount up, by light shape first and occluder volumes second. R_AppendLightSurfaceIndex
 * stores an index in a light's fixed-size surface list.
 */
#include "render/frontend/r_light_lists.h"

#include "render/frontend/r_light.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr uint8_t GFX_LIGHT_TYPE_SPOT = 2;

bool R_LightTouchesBox(const GfxLight& light, const MathBox* box) {
  // A spot with a negative outer cosine opens wider than a half-space, so it is tested as a full
  // sphere.
  if (light.type == GFX_LIGHT_TYPE_SPOT && light.cosOuter >= 0.0f) {
    return !Math_BoxOutsideSpot(light.origin, light.dir, light.cosOuter, light.radius, box);
  }
  return !Math_SphereOutsideBox(light.origin, light.radius, box);
}

// A light with occluder volumes reaches only boxes inside at least one of them.
bool R_BoxInsideAnyOccluder(const GfxLightListWorld* world, uint32_t light, const MathBox* box) {
  const uint32_t count = world->occluderCounts ? world->occluderCounts[light] : 0;
  if (count == 0) return true;
  for (uint32_t v = 0; v < count; v++) {
    if (!R_BoxOutsideKDop(&world->occluders[light][v], box->centre, box->halfSize)) return true;
  }
  return false;
}

}  // namespace

void R_BuildLightObjectLists(GfxLightListWorld* world, const GfxLightListObject* object, const MathBox* bounds,
                             uint32_t objectIndex, GfxLightObjectAppender append) {
  // A fixed set skips the box and occluder tests and may name static lights too.
  if (object->flags & GFX_LIGHT_OBJECT_FIXED_SET) {
    const int count = object->lightSetCount < GFX_LIGHT_SET_MAX ? object->lightSetCount : GFX_LIGHT_SET_MAX;
    for (int k = 0; k < count; k++) append(world, object->lightSet[k], objectIndex);
    return;
  }
  MathBox box = *bounds;
  // A half size of 8 becomes 9, so near misses of up to one unit along an axis count as touching.
  for (float& h : box.halfSize) h += 1.0f;
  for (uint32_t l = world->staticLightCount; l < world->lightCount; l++) {
    if (R_LightTouchesBox(world->lights[l], &box) && R_BoxInsideAnyOccluder(world, l, &box)) {
      append(world, l, objectIndex);
    }
  }
}

uint32_t R_AppendLightSurfaceIndex(GfxLightListWorld* world, uint32_t light, uint32_t index) {
  if (light >= world->lightCount || !world->surfaceLists || !world->surfaceLists[light]) return 0;
  const uint32_t count = world->surfaceCounts[light];
  if (count >= world->surfaceCapacities[light]) {
    // The light goes without this surface; the map still plays.
    const GfxLight& l = world->lights[light];
    R_WarnRateLimited(l.type == GFX_LIGHT_TYPE_SPOT ? R_WARN_SPOT_SURF_LIST_FULL : R_WARN_OMNI_SURF_LIST_FULL,
                      static_cast<int>(world->surfaceCapacities[light]), l.origin[0], l.origin[1], l.origin[2]);
    // This equals the capacity, while a stored index returns the slot it went into.
    return count;
  }
  world->surfaceLists[light][count] = index;
  world->surfaceCounts[light] = count + 1;
  return count;
}
