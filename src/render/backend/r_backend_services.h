#pragma once
// Small services of the back end: the tessellation level of a box or sphere, the world volumes
// that give a view its per-area values, the shadow-quality preset and the 11:11:10 colour unpack.

#include <cstdint>

#include "render/frontend/r_world_volumes.h"

struct GfxMatrix;
struct GfxPlacement;

constexpr int R_MAX_TESSELLATION_LEVEL = 3;

// The view a tessellation level is measured in: its view and projection matrices and the eye.
struct GfxTessellationView {
  const GfxMatrix* view;
  const GfxMatrix* projection;
  float eye[3];
};
// A box (centre, half extents), the same box placed by a model's placement, or a sphere; p and q
// are the caller's two factors.
int R_GetTessellationLevel(const GfxTessellationView* view, const float* centre, const float* halfExtents, float p,
                           float q);
int R_GetTessellationLevel(const GfxTessellationView* view, const GfxPlacement* placement, const float* centre,
                           const float* halfExtents, float p, float q);
int R_GetTessellationLevel(const GfxTessellationView* view, const float* centre, float radius, float p, float q);
// 1, 4, 9 or 12 for levels 0 to 3.
int R_GetTessellationCount(int level);

struct GfxViewWorldVolume {
  GfxWorldVolume volume;
  uint8_t valid;
};
// The first record from 1 up whose shape holds the point (relative to the record's origin); 0 when
// none does or the table has fewer than two records.
int R_FindWorldVolume(const float* point);
const GfxWorldVolume* R_GetWorldVolume(int index);
void R_SetViewWorldVolume(GfxViewWorldVolume* slot, const float* point);

// When the shadow-quality setting changed: the three shadow settings of its preset.
void R_ApplyShadowQualityPreset();
void R_UnpackHalfColor(uint32_t packed, float* out);

struct GfxImage;
// The image's size: of its first streamed part when it streams, else its own.
bool R_GetImageSize(const GfxImage* image, uint16_t* widthOut, uint16_t* heightOut);
// The client game's start: the material parameter overrides of the map are read again.
void R_LoadMaterialOverridesForGame();

// The client game's statistics record the back end fills at every frame begin (null: none).
// Words 7 and 8: the free bytes the previous use of the frame's vertex buffer left and the
// smallest such count; word 9: the fewest free model-lighting entries.
constexpr int R_STATS_RECORD_WORDS = 10;
void R_SetStatsRecord(uint32_t* record);
// At the frame begin, with the vertex buffer's free bytes before it starts again.
void R_UpdateStatsRecord(uint32_t freeBytes);
// A capture handed to the screenshot writer with its arguments unchanged: read from the render
// target into the "capture" folder, or, when fromTarget is false, written whole through the
// game's file system.
enum GfxRenderTargetId : uint32_t;
void R_SaveCaptureToFile(const char* destination, bool fromTarget, GfxRenderTargetId target, int x, int y, int width,
                         int height, bool lookupTable);

// Services of the screen-space passes.
struct GfxCodeState;
struct GfxViewInfo;
struct Material;
// The display's pixel-aspect factor: height x aspect ratio / width (1 for square pixels).
float R_GetResolutionScale();
// A radius in pixels of a 480-line display as offsets in pixels of the current display.
void R_RadiusFrom480(float radius, float* x, float* y);
// (0, 0, 1, 1) into a texture-coordinate clamp constant, its version raised.
void R_ResetTexcoordClamp(GfxCodeState* state, int constant);
// Over the whole current target when the view fills it, else over the view's rectangle.
void R_DrawFullScreenMaterial(const Material* material, const GfxViewInfo* view);
// The separable blur of a radius in pixels of a 480-line display.
void R_BlurRenderTarget(float radius, GfxRenderTargetId source, GfxRenderTargetId destination, const GfxViewInfo* view);
// The multi-GPU resource hint: 0 for no resource, else 1 (one device: nothing to mark).
int R_SetResourceHint(const void* resource);
// A rectangle of a render target read back through a staging texture, 4 bytes a texel (the
// target's format must be one of 4 bytes); false when it cannot be read.
bool R_ReadbackRenderTarget(GfxRenderTargetId target, int x, int y, int width, int height, uint32_t* texels);
