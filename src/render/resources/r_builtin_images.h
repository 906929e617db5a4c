#pragma once
// The renderer's built-in images and the per-view constant buffers, as the back end's shader
// binding reads them.

#include <cstdint>

struct GfxImage;
struct GfxGpuStateCache;

struct GfxBuiltinImages {
  const GfxImage* black;
  const GfxImage* white;
  const GfxImage* grey;
  const GfxImage* flatNormal;  // "$identitynormalmap"
  const GfxImage* daltonize;   // the 32 x 32 x 32 colour volume
  const GfxImage* randomRotations;
  const GfxImage* defaultDepth;
  const GfxImage* glyphCache;
  float imageGeneration;      // raised when images are reloaded
  uint8_t textureOverride;    // the debug texture override is on
  uint8_t colorMapOverride;   // this frame's copy of the colour-map choice
};

const GfxBuiltinImages* R_GetBuiltinImages();
// Made with the device resources ("$white", "$black", "$gray", "$identitynormalmap",
// "default_depth", "<daltonize>", "<random rotations>" and the glyph cache's "$font_cache"),
// each with its texture and shader view; released with the device.
void R_InitBuiltinImages();
void R_ShutdownBuiltinImages();
// The image the loaded world gives code texture 28 (null without a world).
const GfxImage* R_GetWorldCodeImage();
// Binds the post-processing constant buffer of that index to constant slot 4 of the vertex and
// pixel shaders unless bound.
void R_BindViewConstantBuffer(GfxGpuStateCache* cache, uint32_t index);
