#pragma once
// The renderer's light record: the world's primary lights, the lights added in a frame and the
// view's light list.

#include <cstdint>

constexpr int GFX_MAX_PRIMARY_LIGHTS = 2041;

struct GfxLightDef;

struct GfxLight {
  uint8_t type;  // 1 directional, 2 spot, 3 omni
  uint8_t attenuationCurve;
  uint8_t entityLists;
  uint8_t mode;
  uint8_t shadowed;
  uint8_t worldBytes[3];
  float color[3];
  float dir[3];  // from the lit area back towards the light
  float up[3];
  float origin[3];
  float radius;
  uint32_t shaderWords[3];
  float shaderVector[3];
  float cosOuter;
  float cosInner;
  int32_t exponent;
  int32_t spotShadowIndex;  // -1 without a spot shadow
  float nearDist;
  float length;
  uint32_t worldShaderWords[4];
  float scales[2];
  uint32_t worldWords[2];
  const GfxLightDef* def;
};
