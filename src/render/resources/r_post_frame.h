#pragma once
// What gates the screen-space passes of a view's frame, and the brackets they run in: each
// begin takes the device, binds the view's current scene target and its viewport; each end gives
// the device back.

#include <cstdint>

#include "render/draw/r_techniques.h"

struct GfxCmdBufContext;
struct GfxCodeState;
struct GfxViewInfo;

// The view's ambient-occlusion techniques.
enum GfxAOTechnique : uint32_t {
  R_AO_OFF = 0,
  R_AO_LOW = 1,
  R_AO_HIGH = 2,
  R_AO_HBAO_PLUS = 3,
};

// Both depth-of-field enable bits of the view; and those with values that ask for any blur.
bool R_DOFEnabled(const GfxViewInfo* view);
bool R_DOFActive(const GfxViewInfo* view);
bool R_MotionBlurEnabled(const GfxViewInfo* view);
bool R_IsColorBlindFilterActive(const GfxViewInfo* view);
uint32_t R_GetAOTechnique(const GfxViewInfo* view);
// The post-opaque effects run when the view asks for occlusion or fog and has both scene targets.
bool R_PostOpaqueEffectsWanted(const GfxViewInfo* view);

// The pass input loaded with the view: its parameters and time, no shadow eye origin.
void R_SetupPassForView(GfxCodeState* state, const GfxViewInfo* view);
// The HUD-effects bracket switches to the view's 3-D projection; the others stay in screen space.
void R_BeginHudFxPass(const GfxViewInfo* view);
void R_BeginMotionBlurPass(const GfxViewInfo* view);
// As the motion-blur bracket, keeping the exposure measurement level in the view's tonemap slot.
void R_BeginTonemapPass(const GfxViewInfo* view);
void R_EndPostPass();
uint32_t R_GetTonemapSlotMeasureLevel(int slot);

// Device creation and reset: the immediate context's viewport becomes the whole display, sent so
// that the cache and the device agree.
void R_ResetViewportCache();
// "$white" in image slots 0 to 15 of the vertex, domain and pixel stages, bound now.
void R_ResetTextureSlots();
// The code textures' images and samplers, then the slots above.
void R_SetupPostProcessImages();

// The view's sun-post list (its flares) over the current scene target in the view's projection;
// an empty list draws and binds nothing.
void R_DrawSunPostList(const GfxViewInfo* view);
// The view's surface list `list` (only the sun-post list exists) with the frame's mesh buffer of
// that number: runs of one material, each pass of its technique, one indexed draw per surface.
// Surfaces whose material lacks the technique are skipped.
void R_DrawViewSurfaceList(GfxCmdBufContext context, const GfxViewInfo* view, uint32_t list);
// The technique type the surface lists are drawn with: the effects' emissive walk writes flares,
// drawn as the emissive list draws (the emissive technique type).
constexpr int R_SURFACE_LIST_TECHNIQUE = R_TECHNIQUE_EMISSIVE;
