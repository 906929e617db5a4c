#pragma once
// Dynamic lights: the omni and spot lights added to a frame's scene, kept within the frame's
// budget, registered in the view's light list, culled against the world and used to light
// effects; and the spot-light volume the shadow and entity passes share.

#include <cstdint>

#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_drawlist.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_smodel_surfs.h"

struct GfxViewInfo;

constexpr int GFX_MAX_ADDED_SPOT_LIGHTS = 2;
constexpr int GFX_MAX_ADDED_OMNI_LIGHTS = 32;
constexpr int GFX_MAX_DYNAMIC_LIGHTS = 8;
constexpr int GFX_MAX_VIEW_SHADOWED_LIGHTS = 2;
constexpr int GFX_MAX_VIEW_LIGHTS = GFX_MAX_PRIMARY_LIGHTS + GFX_MAX_DYNAMIC_LIGHTS;
// The lowest number a view's dynamic light takes: light 0 is "none" to the light setup.
constexpr uint32_t R_FIRST_VIEW_LIGHT = 1;
constexpr int GFX_DLIGHT_SURF_LIMIT = 1024;
constexpr int GFX_DLIGHT_SMODEL_LIMIT = 1024;
constexpr uint32_t GFX_DLIGHT_LIT_STREAM_REQUEST = 6144;
constexpr uint32_t GFX_DLIGHT_CASTER_STREAM_REQUEST = 3072;
constexpr uint8_t GFX_LIGHT_DIRECTIONAL = 1;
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

constexpr uint32_t GFX_DLIGHT_DRAW_OMNI = 38;
constexpr uint32_t GFX_DLIGHT_DRAW_SPOT = 37;
constexpr uint32_t GFX_DLIGHT_DRAW_ALTERNATE = 6;  // added for the alternate technique set
constexpr int GFX_TECHNIQUE_DLIGHT_LIT = 38;
constexpr uint32_t GFX_SPOT_LIGHT_NO_SHADOW_FLAG = 0x80;  // an animated model's flags: no spot light
constexpr uint32_t GFX_SPOT_LIGHT_NON_CASTER_FLAG = 0x1000;
constexpr uint32_t R_DVAR_HASH_DLIGHT_ENTITY_CASTERS = 0x00F3A55E;

// What the render side draws a dynamic light's additive pass from.
struct GfxDynamicLightDraw {
  const void* surfaces;  // in the frame's draw-surface array
  uint32_t surfaceCount;
  uint32_t kind;
  const GfxViewInfo* view;
  float origin[3];
  uint32_t shaderLightIndex;
  uint64_t flags;
};

// Per dynamic-light slot: the world surfaces and static models the light reaches, the entity
// surfaces it lights and those that cast its shadow, and its draw record.
struct GfxDynamicLightSlot {
  uint32_t litCount;
  uint16_t lit[GFX_DLIGHT_SURF_LIMIT];
  uint32_t casterCount;
  uint16_t casters[GFX_DLIGHT_SURF_LIMIT];
  uint32_t staticModelCount;
  uint16_t staticModels[GFX_DLIGHT_SMODEL_LIMIT];
  // The world draw streams of the lit and caster surfaces, and the static models' draw lists.
  GfxBspStreamOutput litStream;
  GfxBspStreamOutput casterStream;
  GfxStaticModelListOutput staticModelLit[GFX_SMODEL_CATEGORY_SUBLISTS];
  GfxStaticModelListOutput staticModelCasters[GFX_SMODEL_CATEGORY_SUBLISTS];
  uint32_t litSurfCount;
  GfxDrawSurf litSurfs[GFX_DLIGHT_SURF_LIMIT];
  uint32_t casterSurfCount;
  GfxDrawSurf casterSurfs[GFX_DLIGHT_SURF_LIMIT];
  GfxDynamicLightDraw draw;
};

// What the dynamic-light passes read of a view.
struct GfxDynamicLightView {
  GfxViewLightList* lights;
  float origin[3];
  const uint32_t* visibleSurfaces;      // the view's surface bits; null: every surface
  const uint32_t* visibleStaticModels;  // by model number; null: every model
  uint32_t dynamicLightCount;           // from the gathering
  GfxDynamicLightSlot* slots;           // GFX_MAX_DYNAMIC_LIGHTS
  int viewIndex;                        // the scene view's: its entity visibility bytes
  GfxDrawSurfArea* drawSurfArea;        // the frame's, where the draw records' surfaces go
  const GfxViewInfo* info;
  const uint32_t* shadowedLights;       // the frame's shadowed-light bits (null: none)
  bool alternateTechniques;
};
// The dynamic lights of a scene view: its light list emptied down to the world's primary lights,
// which are the frame's copies of them (null: empty records).
GfxDynamicLightView* R_BeginViewDynamicLights(int viewIndex, const float* origin, GfxDrawSurfArea* area,
                                              const GfxViewInfo* info, const GfxLight* primaryLights);
GfxDynamicLightView* R_GetViewDynamicLights(int viewIndex);
void R_SetWorldPrimaryLightCount(uint32_t count);
// The frame's added spot lights that the view did not cull join its light list.
void R_AddSceneSpotLightsToView(GfxDynamicLightView* view);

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
// The scene entities each light reaches: their surfaces into the slot's lit and caster lists.
void R_AddEntitySurfacesForDynamicLights(GfxDynamicLightView* view);
// Each slot's lit surfaces sorted and copied into the frame, and its draw record filled.
void R_SetupDynamicLightViews(GfxDynamicLightView* view, const float* viewOrigin);
