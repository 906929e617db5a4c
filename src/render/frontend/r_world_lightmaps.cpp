/*
 * Checks the loaded map's lightmap data against its surfaces, then fills two parallel arrays of
 * lighting-texture records from the image pairs. Loading clears the file-level state first and
 * stores new state after the checks, so a load that stops on an error leaves it empty. The refresh
 * walks that same state and can run again whenever the images change. Only pointers into the map's
 * memory are kept here, so unload before that memory goes away.
 */
#include "render/frontend/r_world_lightmaps.h"

#include <cstring>

#include "core/platform/com_error.h"
#include "database/load/db_records.h"
#include "render/backend/r_code_textures.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_scene.h"

namespace {

constexpr uint32_t MAP_DRAW_DATA = 176;
constexpr uint32_t DRAW_VERTEX_COUNT = 128;
constexpr uint32_t DRAW_INDEX_COUNT = 192;
constexpr uint32_t DRAW_INDICES = 200;
constexpr uint32_t DRAW_LIGHTMAP_COUNT = 56;
constexpr uint32_t DRAW_LIGHTMAP_PAIRS = 64;
constexpr uint32_t DRAW_LIGHTMAP_RECORDS[2] = {72, 80};

struct WorldLightmaps {
  const GfxLightmapPair* pairs;
  GfxLightingTexture* records[2];
  uint32_t count;
};
// A count of 0 means nothing is loaded; the refresh loop then touches neither the pairs nor the
// records.
WorldLightmaps s_lm;

// A surface's triangles must lie in the index buffer and name vertices of the vertex buffer:
// the draws read its lightmap coordinates (and all else) from there.
void R_CheckSurfaceRange(const uint8_t* draw, const char* name, const GfxWorldSurface& s, uint32_t index) {
  const uint32_t vertexCount = DB_RecordU32(draw + DRAW_VERTEX_COUNT);
  const uint32_t indexCount = DB_RecordU32(draw + DRAW_INDEX_COUNT);
  const uint16_t* indices = reinterpret_cast<const uint16_t*>(DB_RecordPointer(draw, DRAW_INDICES));
  // Worked out in 64 bits so that large map values cannot wrap past the check: firstIndex 30 with
  // 4 triangles gives 42, one past the last index read. Zero triangles skip both the error and the
  // loop below, even without an index array.
  const uint64_t end = uint64_t{s.firstIndex} + 3ull * s.triCount;
  if (s.triCount && (end > indexCount || !indices)) {
    Com_Error(ERR_DROP, "map %s: surface %u reads indices %u to %llu of %u", name, index, s.firstIndex,
              static_cast<unsigned long long>(end), indexCount);
  }
  for (uint64_t i = s.firstIndex; i < end; i++) {
    const uint64_t vertex = uint64_t{s.firstVertex} + indices[i];
    if (vertex >= vertexCount) {
      Com_Error(ERR_DROP, "map %s: surface %u reads vertex %llu of %u", name, index,
                static_cast<unsigned long long>(vertex), vertexCount);
    }
  }
}

}  // namespace

void R_LoadWorldLightmaps(const uint8_t* map, const char* name, const GfxWorldSurface* surfaces, uint32_t count,
                          GfxDrawWorld* world) {
  R_UnloadWorldLightmaps();
  const uint8_t* draw = map + MAP_DRAW_DATA;
  const uint32_t lightmaps = DB_RecordU32(draw + DRAW_LIGHTMAP_COUNT);
  if (lightmaps > GFX_MAX_LIGHTMAPS) {
    Com_Error(ERR_DROP, "map %s: more than %i lightmaps (%u)", name, GFX_MAX_LIGHTMAPS, lightmaps);
  }
  const auto* pairs = reinterpret_cast<const GfxLightmapPair*>(DB_RecordPointer(draw, DRAW_LIGHTMAP_PAIRS));
  GfxLightingTexture* records[2];
  for (int k = 0; k < 2; k++) records[k] = reinterpret_cast<GfxLightingTexture*>(DB_RecordPointer(draw, DRAW_LIGHTMAP_RECORDS[k]));
  if (lightmaps && (!pairs || !records[0] || !records[1])) {
    Com_Error(ERR_DROP, "map %s: lightmap %s missing (%u lightmaps)", name, pairs ? "records" : "images", lightmaps);
  }
  for (uint32_t s = 0; s < count; s++) {
    R_CheckSurfaceRange(draw, name, surfaces[s], s);
    // Bits 8 to 15 hold the number: a lighting word of 0x0312 names lightmap 3, which needs a
    // count of at least 4. A map without lightmaps ignores it.
    const uint32_t lightmap = static_cast<uint32_t>(surfaces[s].lighting >> 8) & 0xFF;
    if (lightmaps && lightmap >= lightmaps) {
      Com_Error(ERR_DROP, "map %s: surface %u names lightmap %u of %u", name, s, lightmap, lightmaps);
    }
  }
  if (!lightmaps) return;
  s_lm = {pairs, {records[0], records[1]}, lightmaps};
  R_RefreshWorldLightmapRecords();
  world->lightmaps = records[0];
  world->lightmapCount = lightmaps;
}

void R_RefreshWorldLightmapRecords() {
  for (uint32_t i = 0; i < s_lm.count; i++) {
    for (int k = 0; k < 2; k++) {
      const GfxImage* image = s_lm.pairs[i].images[k];
      // A pair that lacks an image still gets a record, with a null resource, so record i stays in
      // step with pair i.
      s_lm.records[k][i] = {image, image ? R_GetImageResourceOfImage(image) : nullptr, 0};
    }
  }
}

void R_UnloadWorldLightmaps() { s_lm = {}; }
