#pragma once
// Run-time overrides of the sun that the client game sets and the scene set-up reads: a colour,
// an intensity and a direction, which may move from one vector to another over a time span.

#include <cstdint>

struct GfxLight;
struct GfxSceneView;

struct GfxSunOverride {
  uint8_t colorOn;
  float color[3];
  uint8_t intensityOn;
  float intensity;
  uint8_t directionOn;
  uint8_t directionMoving;
  uint8_t casterMaskOff;  // the world's baked static caster masks are not used
  float startDir[3];
  float endDir[3];
  int32_t startTime, endTime, accelTime, decelTime;  // ms
};

void R_SetSunColorOverride(const float* color);
void R_ClearSunColorOverride();
void R_SetSunIntensityOverride(float intensity);
void R_ClearSunIntensityOverride();
void R_SetSunDirectionOverride(const float* dir, int casterMaskOff);
// The direction moves from `from` to `to` between startTime and endTime, speeding up over the
// first accelTime ms and slowing down over the last decelTime ms.
void R_LerpSunDirectionOverride(const float* from, const float* to, int32_t startTime, int32_t endTime,
                                int32_t accelTime, int32_t decelTime);
void R_ClearSunDirectionOverride();
void R_ClearSunOverrides();

// 1 with the output filled while the override is on; 0, the output untouched, while it is off.
int R_GetSunColorOverride(float* color);
int R_GetSunIntensityOverride(float* intensity);
int R_GetSunDirectionOverride(int32_t timeMs, float* dir);
// While the direction override is on with the caster-mask-off request.
bool R_SunCasterMaskOff();

// The moving direction at a time, normalised.
void R_LerpSunDirection(const GfxSunOverride* o, int32_t timeMs, float* dir);

// The primary light of the view's sun; 0 when the scene has no sun light.
uint8_t R_GetSunLightIndex(const GfxSceneView* view);

// The frame's sun as the scene set-up leaves it for the back end.
struct GfxFrameSun {
  float dir[3];
  uint8_t overrideWithShadows;  // the map has sun shadows and the direction override drops the baked masks
  uint8_t override;             // the direction override drops the baked masks
};
// The sun of a view: the primary light sunIndex names (0: none) with the overrides applied to its
// copied record; the back end's sun record is written. False without a sun.
bool R_SetupSunLight(GfxLight* primaryLights, uint32_t lightCount, uint32_t sunIndex, bool mapHasSunShadows,
                     int32_t timeMs);
const GfxFrameSun* R_GetFrameSun();
// A new world's sun starts unmeasured: the flare's intensity, blind and glare levels, update
// time and visibility go to 0.
void R_ClearSunVisibility();
