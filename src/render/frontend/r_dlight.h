#pragma once
// Dynamic lights: the omni and spot lights added to a frame's scene, kept within the frame's
// budget, registered in the view's light list, culled against the world and used to light
// effects; and the spot-light volume the shadow and entity passes share.

#include <cstdint>

#include "render/frontend/r_light.h"

constexpr int GFX_MAX_ADDED_SPOT_LIGHTS = 2;
constexpr int GFX_MAX_ADDED_OMNI_LIGHTS = 32;
constexpr int GFX_MAX_DYNAMIC_LIGHTS = 8;
constexpr int GFX_MAX_VIEW_SHADOWED_LIGHTS = 2;
constexpr int GFX_MAX_VIEW_LIGHTS = GFX_MAX_PRIMARY_LIGHTS + GFX_MAX_DYNAMIC_LIGHTS;
constexpr int GFX_DLIGHT_SURF_LIMIT = 1024;
constexpr int GFX_DLIGHT_SMODEL_LIMIT = 1024;
constexpr uint8_t GFX_LIGHT_SPOT = 2;
constexpr uint8_t GFX_LIGHT_OMNI = 3;
constexpr float GFX_MIN_OMNI_RADIUS = 1.01f;

constexpr uint32_t R_DVAR_HASH_DLIGHT_LIMIT = 0x49EC49C1;
constexpr uint32_t R_DVAR_HASH_DLIGHT_USER_LIMIT = 0x559BE264;
constexpr uint32_t R_DVAR_HASH_SPOT_SHADOW_CASTERS = 0x8236E8D5;
constexpr uint32_t R_DVAR_HASH_DLIGHT_SMODELS_UNSEEN = 0x085B2051;

// The frame's added lights, filled by the scene adders; the skip flags are the view culling's.
struct GfxAddedLights {
  GfxLight spots[GFX_MAX_ADDED_SPOT_LIGHTS];
  uint32_t spotCount;
  uint32_t spotSkip[GFX_MAX_ADDED_SPOT_LIGHTS];
  GfxLight omnis[GFX_MAX_ADDED_OMNI_LIGHTS];
  uint32_t omniCount;
  uint8_t omniSkip[GFX_MAX_ADDED_OMNI_LIGHTS];
  int budget;             // 0: no dynamic lights this frame
  float sceneOrigin[3];   // of the scene being rendered; the selection's distances
  const GfxLight* effectLights[GFX_MAX_DYNAMIC_LIGHTS];
  uint32_t effectLightCount;
};
GfxAddedLights* R_GetAddedLights();
// The scene clear: no added lights, no effect lights, and the budget read from its settings.
void R_ResetDynamicLights();

// A view's light list: the world's primary lights first, then the frame's dynamic lights.
struct GfxViewLightList {
  GfxLight lights[GFX_MAX_VIEW_LIGHTS];
  uint32_t count;
  uint32_t firstDynamic;  // the world's primary-light count
  uint32_t shadowedCount;
  float shadowPlanes[GFX_MAX_VIEW_SHADOWED_LIGHTS][24];
  float shadowSpheres[GFX_MAX_VIEW_SHADOWED_LIGHTS][5];
  uint32_t shadowLights[GFX_MAX_VIEW_SHADOWED_LIGHTS];
};

// Per dynamic-light slot: the world surfaces and static models the light reaches.
struct GfxDynamicLightSlot {
  uint32_t litCount;
  uint16_t lit[GFX_DLIGHT_SURF_LIMIT];
  uint32_t casterCount;
  uint16_t casters[GFX_DLIGHT_SURF_LIMIT];
  uint32_t staticModelCount;
  uint16_t staticModels[GFX_DLIGHT_SMODEL_LIMIT];
};

// What the dynamic-light passes read of a view.
struct GfxDynamicLightView {
  GfxViewLightList* lights;
  float origin[3];
  const uint32_t* visibleSurfaces;      // the view's surface bits; null: every surface
  const uint32_t* visibleStaticModels;  // by model number; null: every model
  uint32_t dynamicLightCount;           // from the gathering
  GfxDynamicLightSlot* slots;           // GFX_MAX_DYNAMIC_LIGHTS
};

void R_InitDynamicLights();
void R_ShutdownDynamicLights();
const GfxLightDef* R_GetDefaultLightDef();
const GfxLightDef* R_FindLightDef(const char* name);

float R_LightAttenuationCurve(float d, float radius);
// Linear by the radius, or the light's inverse-square curve.
float R_DynamicLightFalloff(const GfxLight* light, float d);
// 0 at or outside the outer cone, 1 inside the inner one, t^exponent between.
float R_SpotConeFactor(const GfxLight* light, float cosToLight);
// Six planes {normal, distance} of the lit volume; outside a plane is normal.p + distance > 0.
void R_SpotLightPlanes(const GfxLight* light, float* planes);
// Centre, radius and squared radius.
void R_SpotLightBoundingSphere(const GfxLight* light, float* sphere);
// Box as centre and half size; false when it lies wholly outside any of the six planes.
bool R_BoxInPlanes(const float* planes, const float* box);
bool R_PointInPlanes(const float* planes, const float* point, float margin);

// The light's index in the list, or -1 when the list is full.
int R_AddLightToView(GfxViewLightList* view, const GfxLight* light);
// Selects and registers the frame's dynamic lights; returns how many were kept.
uint32_t R_GatherDynamicLights(GfxDynamicLightView* view);
void R_GatherEffectLights();
// Adds the effect lights' light at the point to colour.
void R_GetDynamicLightingAtPoint(const float* point, float scale, float* colour);
// Fills every slot's surface and static-model lists from the world's sphere queries.
void R_CullWorldForDynamicLights(GfxDynamicLightView* view);
