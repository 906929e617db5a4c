/*
 * Binds the lightmap pair and reflection probe of a surface from one shared world record.
 * R_SetWorldTextures stores that record's pointer, and the two bind functions read it together
 * with the flags of the pass in the state cache, so both the world and the pass must be set before
 * they run.
 */
#include "render/backend/r_world_textures.h"

#include "core/config/dvar.h"
#include "render/backend/r_state_cache.h"

namespace {

constexpr uint8_t kLightmapSampler = 'b';
constexpr uint8_t kProbeSampler = 'r';
constexpr uint8_t kProbeSamplerAlternate = 'j';
constexpr uint32_t kDvarProbeSamplerChoice = 0x404F30E3;

const GfxWorldTextures* s_worldTextures;

}  // namespace

// Keeps the pointer without copying, so the record has to outlive its use here; null means no
// world.
void R_SetWorldTextures(const GfxWorldTextures* textures) { s_worldTextures = textures; }
const GfxWorldTextures* R_GetWorldTextures() { return s_worldTextures; }

static const GfxImageResource* R_LightmapOf(const GfxWorldTextures* world, const GfxImageResource* override,
                                            uint32_t index, uint32_t half) {
  // The override wins before the index is checked, so it serves even an index past the table.
  if (override) return override;
  if (!world || index >= world->lightmapPairCount) return nullptr;
  // Pairs lie side by side: index 5 with half 1 reads entry 11.
  return world->lightmaps[2 * index + half];
}

void R_BindWorldLightmap(GfxCmdBufContext context, uint32_t index) {
  GfxGpuStateCache* cache = context.cache;
  const uint8_t flags = cache->passWorldTextureFlags;
  const GfxWorldTextures* world = s_worldTextures;
  // Each slot is tested on its own, and one the pass does not ask for keeps its earlier binding.
  // The sampler is set even when the image is null.
  if (flags & R_WORLD_TEXTURE_LIGHTMAP_1) {
    R_SetPixelImage(cache, 3, R_LightmapOf(world, world ? world->override1 : nullptr, index, 1));
    R_SetPixelSampler(cache, 3, kLightmapSampler);
  }
  if (flags & R_WORLD_TEXTURE_LIGHTMAP_0) {
    R_SetPixelImage(cache, 2, R_LightmapOf(world, world ? world->override0 : nullptr, index, 0));
    R_SetPixelSampler(cache, 2, kLightmapSampler);
  }
}

void R_BindWorldTextures(GfxCmdBufContext context, uint32_t index) {
  GfxGpuStateCache* cache = context.cache;
  if (!(cache->passWorldTextureFlags & R_WORLD_TEXTURE_PROBE)) return;
  const GfxWorldTextures* world = s_worldTextures;
  R_SetPixelImage(cache, 1, world && index < world->probeCount ? world->probes[index] : nullptr);
  R_SetPixelSampler(cache, 1, Dvar_GetBoolByHash(kDvarProbeSamplerChoice) ? kProbeSamplerAlternate : kProbeSampler);
}
