#pragma once
// The loaded world's lighting textures as the surface passes bind them: the lightmap pair of a
// surface in pixel slots 2 and 3, its reflection probe in slot 1.

#include <cstdint>

struct GfxImageResource;
struct GfxCmdBufContext;

// What a pass asks of the world's textures.
constexpr uint8_t R_WORLD_TEXTURE_PROBE = 0x1;       // slot 1, from the probe table
constexpr uint8_t R_WORLD_TEXTURE_LIGHTMAP_0 = 0x2;  // slot 2, the even texture of a pair
constexpr uint8_t R_WORLD_TEXTURE_LIGHTMAP_1 = 0x4;  // slot 3, the odd texture of a pair

// Filled with the map; an override, when set, replaces every surface's texture of its slot.
struct GfxWorldTextures {
  const GfxImageResource* override0;  // slot 2
  const GfxImageResource* override1;  // slot 3
  const GfxImageResource* const* lightmaps;  // pairs (slot 2, slot 3) by index
  uint32_t lightmapPairCount;
  const GfxImageResource* const* probes;  // slot 1 by index
  uint32_t probeCount;
};

void R_SetWorldTextures(const GfxWorldTextures* textures);
const GfxWorldTextures* R_GetWorldTextures();

// Bind what the bound pass's world-texture flags ask for; an index past its table, or no world,
// binds no texture.
void R_BindWorldLightmap(GfxCmdBufContext context, uint32_t index);
void R_BindWorldTextures(GfxCmdBufContext context, uint32_t index);
