/*
 * Turns the surface ranges of the map's brush models into a static table of brush surfaces,
 * indexed like the map's own surface records, and hands table and models to the front end. A load
 * first unloads, then checks and fills, and publishes last. The models and records stay in the
 * map's memory, so the unload has to come before that memory goes.
 */
#include "render/frontend/r_world_bmodels.h"

#include <cstring>

#include "core/platform/com_error.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_ent_surfs.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_support.h"
#include "render/frontend/r_world_surfaces.h"

namespace {

constexpr uint32_t MAP_SURFACE_COUNT = 28;
constexpr uint32_t MAP_BRUSH_MODEL_COUNT = 1512;
constexpr uint32_t MAP_BRUSH_MODELS = 1520;
constexpr uint32_t MAP_LIGHTING = 1864;
constexpr uint32_t LIGHTING_SURFACES = 664;
constexpr uint32_t GFX_MAX_WORLD_BRUSH_MODELS = 65536;  // the entity state's 16-bit model index

struct WorldBrushModels {
  const GfxWorldSurface* records;  // the map's, in its own order
  uint32_t recordCount;
  GfxBrushSurface surfaces[GFX_MAX_WORLD_SURFACES];
};
WorldBrushModels s_bm;

}  // namespace

void R_LoadWorldBrushModels(const uint8_t* map, const char* name) {
  R_UnloadWorldBrushModels();
  const int32_t signedCount = R_LoadField<int32_t>(map + MAP_BRUSH_MODEL_COUNT);
  // Not const: the loop below resets each model's frameWord in the map's own memory.
  auto* models = R_LoadField<GfxBrushModel*>(map + MAP_BRUSH_MODELS);
  if (signedCount < 0) Com_Error(ERR_DROP, "map %s: brush model count %i", name, signedCount);
  const uint32_t count = static_cast<uint32_t>(signedCount);
  if (!count) return;
  if (!models) Com_Error(ERR_DROP, "map %s: brush models missing (%u entries)", name, count);
  if (count > GFX_MAX_WORLD_BRUSH_MODELS) {
    Com_Error(ERR_DROP, "map %s: more than %u brush models (%u)", name, GFX_MAX_WORLD_BRUSH_MODELS, count);
  }
  const uint32_t surfaceCount = R_LoadField<uint32_t>(map + MAP_SURFACE_COUNT);
  const auto* records = R_LoadField<const GfxWorldSurface*>(map + MAP_LIGHTING + LIGHTING_SURFACES);
  // The surfaces' own load has checked their count and array.
  if (surfaceCount > GFX_MAX_WORLD_SURFACES || (surfaceCount && !records)) return;
  for (uint32_t m = 0; m < count; m++) {
    GfxBrushModel& model = models[m];
    // Summed in 64 bits so that a huge range cannot wrap past the check. With 14 world surfaces,
    // first 10 and count 5 give end 15 and are refused; an empty model passes whatever its first
    // surface.
    const uint64_t end = uint64_t{model.firstSurface} + model.surfaceCount;
    if (model.surfaceCount && end > surfaceCount) {
      Com_Error(ERR_DROP, "map %s: brush model %u has surfaces %u to %llu, past the world's %u", name, m,
                model.firstSurface, static_cast<unsigned long long>(end - 1), surfaceCount);
    }
    model.frameWord = 0;
    for (uint32_t s = model.firstSurface; s < end; s++) {
      GfxBrushSurface& bs = s_bm.surfaces[s];
      bs = {};
      bs.material = records[s].material;
      // Bits 8 to 12 hold the lightmap index: 0x2345 gives 3.
      bs.lightmap = static_cast<uint8_t>((records[s].lighting >> 8) & 0x1F);
    }
  }
  // Reached only when every model passed; after a drop error the count is still 0 and lookups give
  // null.
  s_bm.records = records;
  s_bm.recordCount = surfaceCount;
  R_SetWorldBrushSurfaces(s_bm.surfaces, surfaceCount);
  R_SetWorldBrushModels(models, count);
}

void R_UnloadWorldBrushModels() {
  R_SetWorldBrushModels(nullptr, 0);
  R_SetWorldBrushSurfaces(nullptr, 0);
  // Clears as many entries as the last load published, so it must run before the count is reset.
  std::memset(s_bm.surfaces, 0, sizeof(GfxBrushSurface) * s_bm.recordCount);
  s_bm.records = nullptr;
  s_bm.recordCount = 0;
}

const GfxWorldSurface* R_GetWorldBrushSurfaceRecord(uint32_t surfaceIndex) {
  return surfaceIndex < s_bm.recordCount ? &s_bm.records[surfaceIndex] : nullptr;
}
