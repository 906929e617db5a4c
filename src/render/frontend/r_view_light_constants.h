#pragma once
// Two groups of per-view shader constants the view set-up asks for: the downsample chain's and
// the view light's (a light fixed to the view, its direction given as pitch and yaw).

#include <cstdint>

constexpr int GFX_DOWNSAMPLE_CHAIN_MAX_LEVELS = 8;
constexpr uint32_t R_DVAR_HASH_VIEW_LIGHT_OVERRIDE = 0x4B973C5A;

// c0 = a1 a0, c1 = max(0, (n - 1) a2), c2 = max(0, (a3 - a2)(n - 1)), c3 = log2(a4) / log2(0.5),
// with n the chain's levels (at most 8).
void R_SetDownsampleChainConstants(const float* viewValues, int levelCount, float* out);

// The scene's twelve values, in this order.
struct GfxViewLightValues {
  float pitch, yaw;  // degrees
  float diffuseIntensity, specularIntensity;
  float bias, power;
  float colour[3];
  float nearDistance, farDistance;
  float leastIntensity;  // the fraction at the far distance
};

// The view light's 16 values: the direction in view space (w 1), the diffuse colour and the
// power (at least 0.001), the near distance, the falloff length and 1 - t, t, then the specular
// colour and the bias. The renderer's settings stand in for the scene's values while the
// override setting is on.
void R_SetViewLightConstants(const float (*viewMatrix)[4], const GfxViewLightValues* scene, float (*out)[4]);
