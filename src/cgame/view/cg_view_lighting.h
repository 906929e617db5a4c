#pragma once
// Lighting of the models drawn in view space (the first-person weapon, the UI's models): the
// light set the light grid gives at the view, its light turned into view space and cross-faded
// when the set changes, graded by two groups of settings into one block for the renderer.

#include <cstdint>

struct GfxLight;

constexpr int CG_VIEW_LIGHT_FADE_MS = 150;
constexpr int CG_VIEW_LIGHT_GROUP_VALUES = 13;
constexpr int CG_VIEW_LIGHT_BLOCK_VALUES = 7 + 2 * CG_VIEW_LIGHT_GROUP_VALUES;
constexpr uint32_t CG_VIEW_LIGHT_TINT_CONSTANT = 145;
constexpr uint32_t CG_VIEW_LIGHT_NO_SET = 0xFFFFFFFFu;

struct CgSceneViewCapture {
  bool captured;
  int localClientNum;
  float origin[3];
  float axis[3][3];
};

struct CgViewLightingState {
  CgSceneViewCapture capture;
  uint32_t currentSet, previousSet;
  int32_t fadeMs;
  uint32_t blockFrame;  // the renderer frame whose block is built
  bool blockBuilt;
  float block[CG_VIEW_LIGHT_BLOCK_VALUES];
  float tint[4];  // code constant 145
  // The client game's timed colour blend.
  float tintStart[3], tintEnd[3], tintCurrent[3];
  int32_t tintRemaining, tintTotal;
};

CgViewLightingState* CG_GetViewLightingState();
void CG_CaptureSceneView(int localClientNum, const float* origin, const float (*axis)[3]);
void CG_ClearSceneViewCapture();
void CG_ResetSceneViewCapture();
void CG_UpdateViewLighting();
void CG_LightSetViewLight(float* outColour, float* outDirection, float* outHalfway, const float* viewOrigin,
                          const float (*viewAxis)[3], const GfxLight* light);
void CG_RegisterViewLightingDvars();
