/*
 * Packs two independent groups of constants into the caller's arrays: four floats for the
 * downsample chain and four rows of four for the view light. The light's values come whole from
 * either the settings or the scene, and then go through the same arithmetic.
 */
#include "render/frontend/r_view_light_constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/math_matrix.h"
#include "render/frontend/r_frontend_dvars.h"

namespace {

constexpr float R_LOG2_OF_10 = 3.321928f;
constexpr float R_VIEW_LIGHT_POWER_NORMALISER = 25.132742f;  // 8 pi
constexpr float R_VIEW_LIGHT_LEAST_POWER = 0.001f;
constexpr float R_DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;

GfxViewLightValues R_ViewLightSettings() {
  GfxViewLightValues v{};
  v.pitch = R_SettingValue(0x4AFE38E8, false).value;
  v.yaw = R_SettingValue(0xAFA2A9DE, false).value;
  memcpy(v.colour, R_SettingValue(0x433F3163, false).vector, sizeof(v.colour));
  v.diffuseIntensity = R_SettingValue(0x2DEF973F, false).value;
  v.specularIntensity = R_SettingValue(0xB080F2CC, false).value;
  v.bias = R_SettingValue(0x87FB226F, false).value;
  v.power = R_SettingValue(0xB8CABFC1, false).value;
  v.farDistance = R_SettingValue(0xB1FB2049, false).value;
  v.nearDistance = R_SettingValue(0xED149EA7, false).value;
  v.leastIntensity = R_SettingValue(0x21ACA5C3, false).value;
  return v;
}

}  // namespace

void R_SetDownsampleChainConstants(const float* a, int levelCount, float* out) {
  const float n = static_cast<float>(std::clamp(levelCount, 0, GFX_DOWNSAMPLE_CHAIN_MAX_LEVELS));
  out[0] = a[1] * a[0];
  // Five levels with a[2] = 0.5 and a[3] = 2 give 2 here and 6 below. With no levels, n - 1 is -1,
  // and the max stops a positive a[2] from giving a negative result.
  out[1] = std::max(0.0f, (n - 1.0f) * a[2]);
  out[2] = std::max(0.0f, (a[3] - a[2]) * (n - 1.0f));
  // An a[4] of 0.25 gives 2; it must be above 0 for a finite result.
  out[3] = std::log10(a[4]) * R_LOG2_OF_10 / (std::log10(0.5f) * R_LOG2_OF_10);
}

void R_SetViewLightConstants(const float (*viewMatrix)[4], const GfxViewLightValues* scene, float (*out)[4]) {
  const GfxViewLightValues v = R_SettingValue(R_DVAR_HASH_VIEW_LIGHT_OVERRIDE, false).enabled ? R_ViewLightSettings() : *scene;
  // The Blinn-Phong normalisation, (power + 8) / 8 pi: a power of 0 gives about 0.318. It scales
  // the diffuse colour as well as the specular.
  const float k = (v.power + 8.0f) / R_VIEW_LIGHT_POWER_NORMALISER;
  const float pitch = v.pitch * R_DEGREES_TO_RADIANS, yaw = v.yaw * R_DEGREES_TO_RADIANS;
  // Zero pitch and yaw point along +z; a pitch of 90 degrees points along -y.
  const vec4_t dir = {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch), 1.0f};
  Mat44 m;
  memcpy(m, viewMatrix, sizeof(m));
  Mat44_TransformVec4(dir, m, out[0]);
  for (int i = 0; i < 3; i++) {
    out[1][i] = v.colour[i] * v.diffuseIntensity * k;
    out[3][i] = v.colour[i] * v.specularIntensity * k;
  }
  out[1][3] = std::max(v.power, R_VIEW_LIGHT_LEAST_POWER);
  out[2][0] = v.nearDistance;
  // Near 100 and far 400 give a length of 300; a far distance inside the near one gives 0.
  out[2][1] = std::max(0.0f, v.farDistance - v.nearDistance);
  out[2][2] = 1.0f - v.leastIntensity;
  out[2][3] = v.leastIntensity;
  out[3][3] = v.bias;
}
