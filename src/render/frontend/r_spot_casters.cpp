/*
 * Works out which world surfaces and static models each spot light can reach, and which spot
 * lights a frustum can see. A build withdraws the previous lists, skips surfaces owned by brush
 * entities, tests the remaining boxes against each light and publishes one record per light index.
 * The records point into shared vectors that stay untouched until the next clear or build. The
 * level bytes beside the model lists are writable by callers and last as long as the lists do.
 */
#include "render/frontend/r_spot_casters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/platform/com_error.h"
#include "core/math/math_cull.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_support.h"
#include "render/frontend/r_world.h"
#include "render/frontend/r_world_surfaces.h"

namespace {

// A light's record counts its surfaces and models in 16 bits.
constexpr uint32_t kMaxListed = 0xFFFF;

// The records hold raw pointers into surfaces and models, so neither vector may be resized while
// the records are published. The levels run parallel to models: one offset serves both.
struct SpotCasterLists {
  std::vector<uint32_t> surfaces;
  std::vector<uint16_t> models;
  std::vector<uint8_t> levels;
  std::vector<uint32_t> levelStart;  // per light: its first level byte
  GfxBspLightSurfaces records[GFX_MAX_PRIMARY_LIGHTS];
};
SpotCasterLists s_casters;

bool Reaches(const GfxLight& light, const GfxCullBox& box) {
  MathBox b;
  std::memcpy(b.centre, box.centre, sizeof(b.centre));
  std::memcpy(b.halfSize, box.halfSize, sizeof(b.halfSize));
  return !Math_BoxOutsideSpot(light.origin, light.dir, light.cosOuter, light.radius, &b);
}

}  // namespace

// The published records are withdrawn first, before the vectors they point into are emptied.
void R_ClearWorldSpotCasterLists() {
  R_SetWorldSpotLightSurfaces(nullptr, 0);
  s_casters.surfaces.clear();
  s_casters.models.clear();
  s_casters.levels.clear();
  s_casters.levelStart.clear();
  std::memset(s_casters.records, 0, sizeof(s_casters.records));
}

// Every early return leaves the cleared state, with nothing published. Index 0 and lights of other
// types keep zeroed records, so a light's index is also its record's index.
void R_BuildSpotCasterLists(const GfxLight* lights, uint32_t lightCount, const GfxWorldVisData* vis,
                            const GfxBrushModel* brushModels, uint32_t brushModelCount) {
  R_ClearWorldSpotCasterLists();
  if (!lights || !vis || !vis->surfaceCount) return;
  const uint32_t count = std::min<uint32_t>(lightCount, GFX_MAX_PRIMARY_LIGHTS);
  // The brush entities' surfaces stand in their models' own frames, wherever the entities are
  // placed: drawn into a cached strip as they stand they would cast shadows that are not there.
  std::vector<bool> moving(vis->surfaceCount, false);
  for (uint32_t m = 1; m < brushModelCount; m++) {
    const GfxBrushModel& model = brushModels[m];
    // The sum is taken in 64 bits so it cannot wrap, then clipped to the world: first surface 90
    // with 20 surfaces in a world of 100 marks 90 to 99.
    const uint64_t end = std::min<uint64_t>(uint64_t{model.firstSurface} + model.surfaceCount, vis->surfaceCount);
    for (uint64_t s = model.firstSurface; s < end; s++) moving[s] = true;
  }
  // Two passes: the counts first, so that the lists' storage never moves under the records.
  std::vector<uint32_t> surfaceCounts(count, 0), modelCounts(count, 0);
  // Both passes must make the same tests in the same order, since the second writes at offsets
  // that the first one sized.
  for (int pass = 0; pass < 2; pass++) {
    size_t surfaceAt = 0, modelAt = 0;
    for (uint32_t i = 1; i < count; i++) {
      const GfxLight& light = lights[i];
      if (light.type != GFX_LIGHT_SPOT) continue;
      GfxBspLightSurfaces& record = s_casters.records[i];
      uint32_t surfaces = 0, models = 0;
      for (uint32_t s = 0; s < vis->surfaceCount && vis->surfaceBoxes; s++) {
        if (moving[s] || !Reaches(light, vis->surfaceBoxes[s])) continue;
        // Checked before counting, so 65535 surfaces pass and the next one raises the error. That
        // happens in the counting pass, before any record is filled.
        if (surfaces == kMaxListed) Com_Error(ERR_DROP, "spot light %u reaches more than %u world surfaces", i, kMaxListed);
        if (pass == 1) s_casters.surfaces[surfaceAt + surfaces] = s;
        surfaces++;
      }
      for (uint32_t m = 0; m < vis->staticModelCount && vis->staticModelBoxes; m++) {
        if (!Reaches(light, vis->staticModelBoxes[m])) continue;
        if (models == kMaxListed) Com_Error(ERR_DROP, "spot light %u reaches more than %u static models", i, kMaxListed);
        if (pass == 1) s_casters.models[modelAt + models] = static_cast<uint16_t>(m);
        models++;
      }
      if (pass == 0) {
        surfaceCounts[i] = surfaces;
        modelCounts[i] = models;
      } else {
        record.surfaceCount = static_cast<uint16_t>(surfaces);
        record.staticModelCount = static_cast<uint16_t>(models);
        // An empty list gets null, which also avoids indexing one past the end when the last
        // lights reach nothing.
        record.surfaces = surfaces ? &s_casters.surfaces[surfaceAt] : nullptr;
        record.staticModels = models ? &s_casters.models[modelAt] : nullptr;
        // If light 1 reaches three models and light 2 reaches two, their lists and level bytes
        // start at 0 and 3.
        s_casters.levelStart[i] = static_cast<uint32_t>(modelAt);
      }
      surfaceAt += surfaces;
      modelAt += models;
    }
    if (pass == 0) {
      s_casters.surfaces.assign(surfaceAt, 0);
      s_casters.models.assign(modelAt, 0);
      // Every model starts as culled, until a level is stored for it.
      s_casters.levels.assign(modelAt, 0xFF);
      s_casters.levelStart.assign(count, 0);
    }
  }
  R_SetWorldSpotLightSurfaces(s_casters.records, count);
}

void R_BuildWorldSpotCasterLists() {
  const GfxPrimaryLightWorld* lights = R_GetWorldPrimaryLights();
  const GfxBrushModel* models = R_GetWorldBrushModel(0);
  // Models are counted by probing until the lookup returns null; the build then reads them as one
  // array from model 0.
  uint32_t modelCount = 0;
  while (R_GetWorldBrushModel(modelCount)) modelCount++;
  R_BuildSpotCasterLists(lights ? lights->lights : nullptr, lights ? lights->count : 0, R_GetWorldVisData(), models,
                         modelCount);
}

// An index within the limit but past the built lights gives a zeroed record, not null.
const GfxBspLightSurfaces* R_GetSpotCasterLists(uint32_t primaryLight) {
  return primaryLight < GFX_MAX_PRIMARY_LIGHTS ? &s_casters.records[primaryLight] : nullptr;
}

// Byte k belongs to entry k of the light's model list. Null before a build, past the built lights
// and for a light that reaches no models.
uint8_t* R_SpotCasterModelLevels(uint32_t primaryLight) {
  if (primaryLight >= s_casters.levelStart.size() || primaryLight >= GFX_MAX_PRIMARY_LIGHTS) return nullptr;
  if (!s_casters.records[primaryLight].staticModelCount) return nullptr;
  return s_casters.levels.data() + s_casters.levelStart[primaryLight];
}

// Bits are only set, so the caller clears visible beforehand. They count from the least
// significant: light 37 is bit 5 of word 1.
void R_MarkSpotLightsInFrustum(const GfxLight* lights, uint32_t count, uint32_t sunCount, const float (*planes)[4],
                               uint32_t planeCount, uint32_t* visible, uint32_t words) {
  if (!lights || !visible || !planes) return;
  // Limiting the count to the bits available keeps the writes inside visible: one word covers
  // lights up to 31.
  count = std::min<uint32_t>({count, GFX_MAX_PRIMARY_LIGHTS, words * 32});
  // Index 0 is unused and the suns follow it, so with one sun the scan starts at light 2.
  for (uint32_t i = sunCount + 1; i < count; i++) {
    const GfxLight& light = lights[i];
    if (light.type != GFX_LIGHT_SPOT) continue;
    // The test takes the whole sphere of the light's radius, not its cone, so a light facing away
    // from the frustum can still be marked.
    if (R_SphereOutsidePlanes(light.origin, light.radius, &planes[0][0], static_cast<int>(planeCount))) continue;
    visible[i >> 5] |= 1u << (i & 31);
  }
}

void R_MarkWorldSpotLightsInFrustum(const float (*planes)[4], uint32_t planeCount, uint32_t* visible, uint32_t words) {
  if (const GfxPrimaryLightWorld* world = R_GetWorldPrimaryLights()) {
    R_MarkSpotLightsInFrustum(world->lights, world->count, world->sunCount, planes, planeCount, visible, words);
  }
}
