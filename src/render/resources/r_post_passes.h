#pragma once
// The post-processing passes the scene sequence and the view output run: occlusion, subsurface
// scattering, queries, depth of field, motion blur, veil, exposure, tonemapping and the colour
// lookup tables.

#include <cstdint>

struct GfxViewInfo;
struct GfxBackEndData;

enum GfxPostPass : uint32_t {
  R_POST_MODEL_AO,
  R_POST_SSS,
  R_POST_AO,
  R_POST_HEMI_AO_FLOAT_Z,
  R_POST_OCCLUSION_QUERIES,
  R_POST_SUN_QUERY,
  R_POST_SUN_POST,
  R_POST_HUD_EFFECTS,
  R_POST_DOF_TILES,
  R_POST_MOTION_BLUR,
  R_POST_VEIL_EXPOSURE_BLUR,
  R_POST_TONEMAP,
  R_POST_LUT_UPDATE,
  R_POST_ANTI_ALIAS,
  R_POST_OVERLAYS,
  R_POST_LIGHT_GRID_UPLOAD,
  R_POST_COMPUTE,
  R_POST_PASS_COUNT,
};

// Runs the pass for the view (the frame data for the passes that read it).
void R_RunPostPass(GfxPostPass pass, const GfxViewInfo* view, const GfxBackEndData* data);
// Whether the view's local client has an occlusion query allocated, and the world a sun.
bool R_HasViewOcclusionQuery(const GfxViewInfo* view);
bool R_WorldHasSun();
// Subsurface scattering is on for the frame's views.
bool R_IsSSSEnabled();

// The sun flare's state: its first five words are what the sun's occlusion query has measured
// and faded to.
struct GfxSunFlareState {
  float flareIntensity;
  float blindLevel;
  float glareLevel;
  uint32_t lastUpdateMs;
  float visibility;
  float facing;
  uint16_t querySlot;
};
GfxSunFlareState* R_GetSunFlareState();

constexpr int R_POST_LOG_CAPACITY = 256;
int R_GetPostPassLog(const GfxPostPass** passes);
void R_ClearPostPassLog();
