/*
 * Builds a block of 33 floats at most once per renderer frame from one shared state, s_viewLight.
 * The view has to be stored with CG_CaptureSceneView first, since CG_UpdateViewLighting samples
 * the light grid at that origin and turns lights by those axes. The update then steps the set fade
 * and the tint blend by the frame time, grades the inputs with the settings table and hands the
 * block to the renderer. The tint blend's ends and times are read but not set here; they are
 * reached through CG_GetViewLightingState.
 */
#include "cgame/view/cg_view_lighting.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_view_light_grid.h"

namespace {

constexpr uint8_t kDefaultAmbient = 24;
// Serves twice: as the upper limit of sampled ambient and as the ambient when the grid gives no
// sample.
constexpr float kAmbientCap = 0.5f;
constexpr float kShortDirection = 0.0316f;
constexpr uint32_t kDvarFlags = 64;

CgViewLightingState s_viewLight;

// The two groups' settings: scalar, then per channel (ambient, light, second light, tint) the
// scale, bias, colour scale and colour bias.
struct ViewLightDvar {
  uint32_t hash;
  const char* name;
  bool vec3;
  // A scalar setting uses the first value alone.
  float value[3];
  float min, max;
};
#define F(h, n, v, lo, hi) {h, n, false, {v, 0, 0}, lo, hi}
#define C(h, n, x, y, z) {h, n, true, {x, y, z}, 0, 10}
// The order is a contract with CG_UpdateViewLighting, which finds settings by index: 0 is the
// overall scale, 1 to 17 the first group, 18 to 34 the second. The second group's tint bias, for
// one, is 18 + 2 + 3 * 4 = 32.
const ViewLightDvar kDvars[] = {
    F(0xDBAC218D, "cg_viewLightScale", 4, 0, 100),
    F(0x26EB2DEB, "cg_viewLightG1Scalar", 33, 0, 100),
    F(0x37A75B39, "cg_viewLightG1AmbientScale", 1, 0, 10),
    F(0x132B5DDC, "cg_viewLightG1AmbientBias", 0, -10, 10),
    C(0x2250960D, "cg_viewLightG1AmbientColourScale", 1, 1, 1),
    C(0x5C3FEDA8, "cg_viewLightG1AmbientColourBias", 0, 0, 0),
    F(0x74CC786F, "cg_viewLightG1LightScale", 1, 0, 10),
    F(0x07E79EBA, "cg_viewLightG1LightBias", 0, -10, 10),
    C(0x3078D66B, "cg_viewLightG1LightColourScale", 1, 1, 1),
    C(0xD01BF0DE, "cg_viewLightG1LightColourBias", 0, 0, 0),
    F(0xA4E09B2C, "cg_viewLightG1Light2Scale", 1, 0, 10),
    F(0x05CD6F21, "cg_viewLightG1Light2Bias", 0, -10, 10),
    C(0x42CC55B0, "cg_viewLightG1Light2ColourScale", 1, 1, 1),
    C(0x015B5B2D, "cg_viewLightG1Light2ColourBias", 0, 0, 0),
    F(0xFFA05387, "cg_viewLightG1TintScale", 1, 0, 10),
    F(0xF2D0E0B2, "cg_viewLightG1TintBias", 0, -10, 10),
    C(0x1350C623, "cg_viewLightG1TintColourScale", 1, 1, 1),
    C(0x41B45136, "cg_viewLightG1TintColourBias", 0, 0, 0),
    F(0x35F84B73, "cg_viewLightG2Scalar", 100, 0, 100),
    F(0x945DFE21, "cg_viewLightG2AmbientScale", 1.978f, 0, 10),
    F(0xB5831B44, "cg_viewLightG2AmbientBias", 0.909f, -10, 10),
    C(0xB3588175, "cg_viewLightG2AmbientColourScale", 1, 0.95f, 0.95f),
    C(0xA9EEB790, "cg_viewLightG2AmbientColourBias", 0.058f, 0, 0),
    F(0xCBE8C257, "cg_viewLightG2LightScale", 0, 0, 10),
    F(0x4C5B51E2, "cg_viewLightG2LightBias", 0, -10, 10),
    C(0x00875213, "cg_viewLightG2LightColourScale", 1, 1, 1),
    C(0x2E8E7246, "cg_viewLightG2LightColourBias", 0, 0, 0),
    F(0xFB70BEE4, "cg_viewLightG2Light2Scale", 0.03f, 0, 10),
    F(0x9938A419, "cg_viewLightG2Light2Bias", -0.039f, -10, 10),
    C(0xC0553388, "cg_viewLightG2Light2ColourScale", 1, 0.233f, 0.233f),
    C(0xDDA9DDE5, "cg_viewLightG2Light2ColourBias", 0, 0, 0),
    F(0x6D8976DF, "cg_viewLightG2TintScale", 1, 0, 10),
    F(0xBDD4F5CA, "cg_viewLightG2TintBias", 0, -10, 10),
    C(0xDC5D3AFB, "cg_viewLightG2TintColourScale", 1, 1, 1),
    C(0x46BCACCE, "cg_viewLightG2TintColourBias", 0, 0, 0),
};
#undef F
#undef C
static_assert(CG_VIEW_LIGHT_BLOCK_VALUES == R_VIEW_LIGHTING_BLOCK_VALUES);
constexpr int kGroupDvars = 17;  // the scalar and four channels of four
// Catches an entry added or lost, but not two that changed places.
static_assert(sizeof(kDvars) / sizeof(kDvars[0]) == 1 + 2 * kGroupDvars);

// A setting's value, or its default while nothing registered it.
const float* SettingValue(int index) {
  // The result points into the dvar or the table. Read three floats from it for a vec3 setting and
  // one for a scalar.
  const Dvar* d = Dvar_FindByHash(kDvars[index].hash);
  if (!d) return kDvars[index].value;
  return kDvars[index].vec3 ? d->current.vector : &d->current.value;
}

float HalfToFloat(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 0x1F, mant = h & 0x3FF;
  float v;
  if (exp == 0) {
    v = std::ldexp(static_cast<float>(mant), -24);
  } else if (exp == 31) {
    v = mant ? NAN : INFINITY;
  } else {
    // Puts back the implied leading bit. 0x3800 has exponent 14 and mantissa 0, so it gives 1024 *
    // 2^-11 = 0.5.
    v = std::ldexp(static_cast<float>(mant | 0x400), static_cast<int>(exp) - 25);
  }
  return sign ? -v : v;
}

void Normalize(float* v) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector is left as it is, which avoids a division by zero.
  if (l > 0.0f) {
    for (int i = 0; i < 3; i++) v[i] /= l;
  }
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

int32_t FrameMsec(int localClientNum) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  // Without a frame state no time passes, so the fade and the tint stand still.
  return cg ? cg->frameTime : 0;
}

}  // namespace

CgViewLightingState* CG_GetViewLightingState() { return &s_viewLight; }

void CG_CaptureSceneView(int localClientNum, const float* origin, const float (*axis)[3]) {
  CgSceneViewCapture& c = s_viewLight.capture;
  c.captured = true;
  c.localClientNum = localClientNum;
  memcpy(c.origin, origin, sizeof(c.origin));
  memcpy(c.axis, axis, sizeof(c.axis));
}

// Lowers the flag alone. The stored origin and axes stay, and CG_UpdateViewLighting goes on
// reading them.
void CG_ClearSceneViewCapture() { s_viewLight.capture.captured = false; }

void CG_ResetSceneViewCapture() {
  s_viewLight.capture = CgSceneViewCapture{};
  s_viewLight.currentSet = s_viewLight.previousSet = CG_VIEW_LIGHT_NO_SET;
  s_viewLight.fadeMs = 0;
  // Lets the block be built again even within the same renderer frame.
  s_viewLight.blockBuilt = false;
}

void CG_LightSetViewLight(float* outColour, float* outDirection, float* outHalfway, const float* viewOrigin,
                          const float (*viewAxis)[3], const GfxLight* light) {
  // A null light or one of type 0 keeps these defaults: black, with a fixed direction so that the
  // halfway vector is still defined.
  float colour[3] = {0, 0, 0};
  float dir[3] = {0, 0, 1};
  if (light && light->type != 0) {
    for (int i = 0; i < 3; i++) dir[i] = Dot(viewAxis[i], light->dir);
    Normalize(dir);
    float attenuation = 1.0f;
    if (light->type == 2 || light->type == 3) {
      float toPoint[3];
      for (int i = 0; i < 3; i++) toPoint[i] = viewOrigin[i] - light->origin[i];
      const float distance = std::sqrt(Dot(toPoint, toPoint));
      // Falls off in a straight line: 50 units away with a radius of 200 leaves 0.75. At or beyond
      // the radius, or with no radius, nothing is left.
      attenuation = light->radius > 0.0f ? 1.0f - std::fmin(distance / light->radius, 1.0f) : 0.0f;
      if (light->type == 2) {
        Normalize(toPoint);
        // The minus sign means light->dir is taken to point back towards the light, so c is 1 on
        // the cone's axis.
        const float c = -Dot(toPoint, light->dir);
        const float range = light->cosInner - light->cosOuter;
        // Ramps between the cone's edges: outer cosine 0.5, inner 0.9 and c 0.7 give 0.5. Equal
        // cosines would divide by zero, so they make a hard edge.
        const float spot = range != 0.0f ? std::fmin(std::fmax((c - light->cosOuter) / range, 0.0f), 1.0f)
                                         : (c >= light->cosOuter ? 1.0f : 0.0f);
        attenuation *= spot;
      }
    }
    for (int i = 0; i < 3; i++) colour[i] = light->color[i] * attenuation;
  }
  // The view-space axes as the shaders take them: y, z, x.
  const float reordered[3] = {dir[1], dir[2], dir[0]};
  const float colourOut[3] = {colour[1], colour[2], colour[0]};
  memcpy(outDirection, reordered, sizeof(reordered));
  memcpy(outColour, colourOut, sizeof(colourOut));
  // The sum of the light's direction and the unit first axis, normalised below: (0, 0, 1) becomes
  // about (0.707, 0, 0.707).
  float h[3] = {reordered[0] + 1.0f, reordered[1], reordered[2]};
  // A light straight behind has no halfway vector: it points up, as a blend's short one does.
  if (std::sqrt(Dot(h, h)) < kShortDirection) {
    h[0] = h[1] = 0.0f;
    h[2] = 1.0f;
  }
  Normalize(h);
  memcpy(outHalfway, h, sizeof(h));
}

void CG_UpdateViewLighting() {
  CgViewLightingState& s = s_viewLight;
  // 1. Once a renderer frame.
  const uint32_t frame = R_GetFrontEndFrameCounter();
  // A second run in one frame would step both timers twice. The flag is tested as well because
  // blockFrame means nothing before the first build.
  if (s.blockBuilt && s.blockFrame == frame) return;
  s.blockBuilt = true;
  s.blockFrame = frame;
  const CgSceneViewCapture& view = s.capture;
  const int32_t msec = FrameMsec(view.localClientNum);
  // 2.
  float ambient[3] = {kAmbientCap, kAmbientCap, kAmbientCap};
  uint32_t set = CG_VIEW_LIGHT_NO_SET;
  uint16_t halves[3];
  if (R_SampleLightGridForView(view.origin, kDefaultAmbient, &set, halves)) {
    // fmin returns the other argument for a NaN, so a NaN sample ends up at the cap.
    for (int i = 0; i < 3; i++) ambient[i] = std::fmin(HalfToFloat(halves[i]), kAmbientCap);
    // A set that changes during a fade is not taken yet; it is picked up after the fade ends if
    // the grid still gives it. This keeps the blend to two sets.
    if (set != s.currentSet && s.fadeMs <= 0) {
      s.previousSet = s.currentSet;
      s.currentSet = set;
      s.fadeMs = CG_VIEW_LIGHT_FADE_MS;
    }
  }
  // 3.
  float axis[3][3];
  for (int r = 0; r < 3; r++) {
    // Transposed, because CG_LightSetViewLight takes its dot products with rows.
    for (int c = 0; c < 3; c++) axis[r][c] = view.axis[c][r];
  }
  float colour[3], dir[3], halfway[3];
  CG_LightSetViewLight(colour, dir, halfway, view.origin, axis, R_GetLightSetLight(s.currentSet));
  if (s.fadeMs > 0) {
    float pc[3], pd[3], ph[3];
    CG_LightSetViewLight(pc, pd, ph, view.origin, axis, R_GetLightSetLight(s.previousSet));
    // Taken before the timer steps, so a fade's first frame has weight 1 and still shows the old
    // direction in full. With a 16 ms frame the next weight is 134 / 150, about 0.89.
    const float w = static_cast<float>(s.fadeMs) / CG_VIEW_LIGHT_FADE_MS;
    s.fadeMs = s.fadeMs > msec ? s.fadeMs - msec : 0;
    for (int i = 0; i < 3; i++) {
      colour[i] += (pc[i] - colour[i]) * w;
      dir[i] += (pd[i] - dir[i]) * w;
      halfway[i] += (ph[i] - halfway[i]) * w;
    }
    for (float* v : {dir, halfway}) {
      // Two nearly opposite directions can cancel out in the blend, leaving too little to
      // normalise.
      if (std::sqrt(Dot(v, v)) < kShortDirection) {
        v[0] = v[1] = 0.0f;
        v[2] = 1.0f;
      } else {
        Normalize(v);
      }
    }
    // Dims the light to black halfway through, at weight 0.5, and back to full by the end, which
    // hides the swing in direction. Ambient is not dimmed.
    const float dip = std::fabs(2.0f * w - 1.0f);
    for (float& c : colour) c *= dip;
  }
  // 4.
  s.tintRemaining = s.tintRemaining > msec ? s.tintRemaining - msec : 0;
  for (int i = 0; i < 3; i++) {
    // Runs from 1 at the start colour to 0 at the end colour; without a total time the end colour
    // holds. From 1 to 0.2 with 300 of 400 ms left, the tint is 0.8.
    const float k = s.tintTotal > 0 ? static_cast<float>(s.tintRemaining) / static_cast<float>(s.tintTotal) : 0.0f;
    s.tintCurrent[i] = s.tintEnd[i] + (s.tintStart[i] - s.tintEnd[i]) * k;
  }
  // 5.
  float* out = s.block;
  // Layout: 0 the overall scale, 1 to 3 the light's colour, 4 to 6 its direction, 7 to 19 the
  // first group, 20 to 32 the second.
  out[0] = SettingValue(0)[0];
  for (int i = 0; i < 3; i++) {
    out[1 + i] = 2.0f * colour[i];
    out[4 + i] = 2.0f * dir[i];
  }
  // Both light channels start from the same colour and differ by their settings alone.
  const float* inputs[4] = {ambient, colour, colour, s.tintCurrent};
  for (int g = 0; g < 2; g++) {
    const int base = 1 + g * kGroupDvars;
    float* group = out + 7 + g * CG_VIEW_LIGHT_GROUP_VALUES;
    int at = 0;
    for (int c = 0; c < 4; c++) {
      const float scale = SettingValue(base + 1 + c * 4)[0];
      const float bias = SettingValue(base + 2 + c * 4)[0];
      const float* colourScale = SettingValue(base + 3 + c * 4);
      const float* colourBias = SettingValue(base + 4 + c * 4);
      // With the second group's defaults, red ambient of 0.5 gives 0.5 * 1 * 1.978 + 0.058 + 0.909
      // = 1.956.
      for (int k = 0; k < 3; k++) group[at++] = inputs[c][k] * colourScale[k] * scale + colourBias[k] + bias;
      // The group's scalar follows the third channel, at offset 9, which puts the tint at 10 to
      // 12.
      if (c == 2) group[at++] = SettingValue(base)[0];
    }
  }
  // 6.
  const float* tint = g_cgDvars.lightingColorB ? g_cgDvars.lightingColorB->current.vector : nullptr;
  for (int i = 0; i < 4; i++) s.tint[i] = tint ? tint[i] / 255.0f : 0.0f;
  if (R_GetCurrentCommandList()) {
    uint32_t w;
    // The fourth value travels as raw bits in an integer; a numeric conversion would cut 0.2 to 0.
    memcpy(&w, &s.tint[3], sizeof(w));
    R_AddCmdSetCodeConstant(CG_VIEW_LIGHT_TINT_CONSTANT, s.tint[0], s.tint[1], s.tint[2], w);
  }
  R_SetViewLightingBlock(s.block, CG_VIEW_LIGHT_BLOCK_VALUES);
}

void CG_RegisterViewLightingDvars() {
  // Until this has run, SettingValue answers with the table's defaults.
  for (const ViewLightDvar& d : kDvars) {
    if (d.vec3) {
      Dvar_RegisterVec3Color(d.hash, d.name, d.value[0], d.value[1], d.value[2], d.max, kDvarFlags);
    } else {
      Dvar_RegisterFloat(d.hash, d.name, d.value[0], d.min, d.max, kDvarFlags);
    }
  }
}
