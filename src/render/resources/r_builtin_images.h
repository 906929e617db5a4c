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
  const GfxImage* whiteLightmap;  // "$white_lightmap_ycocg"
  const GfxImage* blackLightmap;  // "$black_lightmap_ycocg"
  const GfxImage* black3d;
  const GfxImage* blackCube;
  const GfxImage* mdaoOccluderLut;
  float imageGeneration;      // raised when images are reloaded
  uint8_t textureOverride;    // the debug texture override is on
  uint8_t colorMapOverride;   // this frame's copy of the colour-map choice
};

const GfxBuiltinImages* R_GetBuiltinImages();
// Made with the device resources and at every reset: the quality settings applied, the set
// fetched, the raw scene's code image prepared and the image generation raised. The named images
// are the zones' image assets where the zones carry them, else the renderer's own texels; the
// default depth, colour volume, random rotations and glyph cache are code images. Released with
// the device.
void R_InitBuiltinImages();
void R_FetchBuiltinImages();
void R_ShutdownBuiltinImages();
// Cached texture bindings elsewhere compare against the generation.
void R_BumpImageGeneration();
// The image the loaded world gives code texture 28 (null without a world).
const GfxImage* R_GetWorldCodeImage();
// Binds the post-processing constant buffer of that index to constant slot 4 of the vertex and
// pixel shaders unless bound.
void R_BindViewConstantBuffer(GfxGpuStateCache* cache, uint32_t index);
