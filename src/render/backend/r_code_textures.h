#pragma once
// The code-texture table: the 79 images shaders read by slot rather than through a material
// (shadow maps, post-effect targets, lookup tables, the glyph cache), each with its sampler
// byte and the name printed when a shader needs a slot that holds no image.

#include <cstdint>

struct GfxImage;
struct GfxImageResource;

constexpr int R_CODE_TEXTURE_FONT_CACHE = 78;

// A zone or built-in image as the state cache binds it (the two begin alike).
const GfxImageResource* R_GetImageResourceOfImage(const GfxImage* image);

// The slot's diagnostic name ("" for a slot without one).
const char* R_GetCodeTextureName(int slot);
void R_ResetBackEndTextures();
void R_InitCodeTextures();
// Slots 13 to 17 from the render targets of this frame (the once-per-frame settings step).
void R_UpdateFrameCodeTextures();
// Slot 28 from the loaded world.
void R_SetWorldCodeTexture();
