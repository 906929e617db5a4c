#pragma once
// Scene entity surfaces: the "add scene ent" job gives each visible entity its light mask and
// reflection probe and writes its surfaces into the camera lists; the shadow views rebuild their
// caster lists from the same visibility bytes.

#include <cstdint>

struct GfxSceneView;

constexpr int GFX_CAMERA_SLOTS = 12;
constexpr int GFX_MAX_VIEW_DYNAMIC_LIGHTS = 32;

// The view's dynamic lights as the masks read them.
struct GfxViewDynamicLight {
  float centre[3];
  float radius;
  float planes[6][4];  // outward normals {n, d}: outside when n.p > d
};
struct GfxViewDynamicLights {
  uint32_t count;
  GfxViewDynamicLight lights[GFX_MAX_VIEW_DYNAMIC_LIGHTS];
};

// The map's reflection probes.
struct GfxProbeVolume {
  const uint16_t* planeIndices;
  uint32_t planeCount;
};
struct GfxReflectionProbe {
  float origin[3];
  uint8_t bytes12[4];
  const GfxProbeVolume* volumes;
  uint32_t volumeCount;
  uint32_t lightingState;  // 0: every state
};
static_assert(sizeof(GfxReflectionProbe) == 40 || sizeof(GfxReflectionProbe) == 32);
struct GfxReflectionProbeSet {
  uint32_t probeCount;
  const GfxReflectionProbe* probes;
  const float (*points)[3];
  const uint8_t* pointProbes;  // probe point to probe
  uint32_t pointCount;
  const float (*planes)[5];  // the map's 20-byte planes: normal, distance, then a word not read here
  uint32_t planeCount;
  uint32_t activeLightingState;
};
void R_SetReflectionProbes(const GfxReflectionProbeSet* set);

void R_BindSceneEntSurfacesJob();
void R_AddSceneEntSurfacesJob(const void* record);
void R_LightMaskForSphere(const GfxViewDynamicLights* lights, const float* centre, float radius, uint32_t* mask);
void R_LightMaskForBox(const GfxViewDynamicLights* lights, const float* centre, const float* halfSize,
                       uint32_t* mask);
bool R_PointInPlanes(const float (*planes)[4], int count, const float* point, float margin);
bool R_BoxInPlanes(const float (*planes)[4], int count, const float* centre, const float* halfSize);

uint16_t R_ProbeForPoint(const float* point);
uint16_t R_ProbeInVolumes(const float* point);
uint16_t R_NearestProbeInCell(int cell, const float* point);
uint16_t R_NearestProbe(const float* point);

void R_AddSpotShadowCasters(int spot, uint32_t primaryLight);
void R_AddSunShadowCasters(const GfxSceneView* view);
