// A sunlit floor under two dynamic lights drawn by the Vulkan device (lavapipe without a GPU) the
// way the decal and trans lists' jobs draw a view with light lists: the main list with the
// world's surface under the sun, then each light's list of the surfaces it reaches, merged with
// it, under the light's constants, inside the light's screen rectangle and with the light's own
// additive technique (the test map's omni and spot programs). The validation layers watch; the
// picture is compared with a stored reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "render/draw/r_techniques.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_view_light_lists.h"
#include "support/reference_picture.h"
#include "vulkan_world_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSize = 64;
constexpr float kEye[3] = {100, 200, 300};
constexpr float kFloorBelowEye = 64;
constexpr uint8_t kGrey = 128;

GfxWorldVertex Corner(float dx, float dy) {
  static const float up[3] = {0, 0, 1};
  GfxWorldVertex v = {};
  v.xyz[0] = kEye[0] + dx;
  v.xyz[1] = kEye[1] + dy;
  v.xyz[2] = kEye[2] - kFloorBelowEye;
  v.color[0] = v.color[1] = v.color[2] = kGrey;
  v.color[3] = 255;
  v.normal = R_PackWorldVertexNormal(up);
  return v;
}

// The floor's lightmap: a grey light, and alpha 0, all of the sun's share left to the sun.
constexpr uint8_t kLightmapTexel[4] = {41, 41, 41, 0};

// A light `height` units above the floor at (dx, dy) from the eye.
GfxLight Light(uint8_t type, float dx, float dy, float height, float radius, float r, float g, float b) {
  GfxLight l = {};
  l.type = type;
  l.origin[0] = kEye[0] + dx;
  l.origin[1] = kEye[1] + dy;
  l.origin[2] = kEye[2] - kFloorBelowEye + height;
  l.radius = radius;
  l.color[0] = r;
  l.color[1] = g;
  l.color[2] = b;
  l.spotShadowIndex = -1;
  return l;
}

// The floor's pixel under a point (dx, dy) from the eye: a unit a pixel, +y at the top.
uint32_t Column(float dx) { return static_cast<uint32_t>(kSize / 2 + dx); }
uint32_t Row(float dy) { return static_cast<uint32_t>(kSize / 2 - dy); }

constexpr float kOmniX = -12, kOmniY = 8, kOmniHeight = 6, kOmniRadius = 14;
constexpr float kSpotX = 14, kSpotY = -10, kSpotHeight = 10, kSpotReach = 16;
// The spot's outer and inner half angles: 30 and 15 degrees.
const float kCosOuter = std::cos(30.0f * 3.14159265f / 180.0f), kCosInner = std::cos(15.0f * 3.14159265f / 180.0f);

// The lit techniques of one unshadowed light: spot and omni.
constexpr uint32_t kSpotTechnique = 16, kOmniTechnique = 19;

class LightListsVulkanTest : public q7test::VulkanWorldDrawTest {
 protected:
  void SetUp() override {
    // A unit a pixel: 32 units from the eye to the picture's edge.
    StartWorld(kSize, kEye, 32);
    if (IsSkipped() || HasFatalFailure()) return;
    MakeWorld({Corner(-40, -40), Corner(40, -40), Corner(40, 40), Corner(-40, 40)}, kLightmapTexel);
    if (HasFatalFailure()) return;
    MakeLightTechniques();
    if (HasFatalFailure()) return;
    // The sun straight above; light 1 a red omni light, light 2 a blue spot shining down.
    sun_ = {};
    sun_.type = 1;
    sun_.dir[2] = 1;
    sun_.color[0] = sun_.color[1] = sun_.color[2] = 0.5f;
    lights_[1] = Light(3, kOmniX, kOmniY, kOmniHeight, kOmniRadius, 1, 0, 0);
    GfxLight& spot = lights_[2];
    spot = Light(2, kSpotX, kSpotY, kSpotHeight, kSpotReach, 0, 0, 1);
    spot.dir[2] = 1;  // back up towards the light: it shines down
    spot.up[0] = 1;
    spot.cosOuter = kCosOuter;
    spot.cosInner = kCosInner;
    spot.exponent = 1;
    spot.length = kSpotReach;
    lit_ = {};
    lit_.lights = lights_;
    lit_.lightCount = 3;
    lit_.lightSetCount = 3;
    lit_.lightScales[0] = lit_.lightScales[1] = 1;
    memcpy(lit_.eye, kEye, sizeof(kEye));
  }

  // Techniques 16 and 19 of the floor's material: the spot and omni programs with the world's
  // vertex program and declaration.
  void MakeLightTechniques() {
    for (const auto& [number, file] : {std::pair{kSpotTechnique, "world_spot.frag.spv"},
                                       std::pair{kOmniTechnique, "world_omni.frag.spv"}}) {
      std::vector<MaterialShaderArgument> args = {
          q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0 | 4u << 24),
          q7test::ShaderArg(R_ARG_CODE_CONST, 0, 16, CONST_SRC_CODE_EYEOFFSET | 1u << 24)};
      for (const MaterialShaderArgument& a : LightSlotArgs(17)) args.push_back(a);
      AddLightTechnique(number, file, {6, 0, 0}, std::move(args));
    }
  }

  // The floor in the main list under the sun, and in each light's list with the light's
  // technique, the lights' rectangles from their spheres, drawn merged as the decal list's job
  // draws them.
  std::vector<uint8_t> DrawLitFloor(uint32_t lightCount) {
    GfxDrawSurfList main = WorldRunList();
    main.pass.techniqueType = kLitTechnique;
    main.pass.view = &lit_;
    GfxDrawSurfList lists[2] = {main, main};
    int16_t rects[2][4];
    for (uint32_t i = 0; i < 2; i++) {
      lists[i].pass.lightIndex = i + 1;
      lists[i].pass.techniqueType = R_SingleLightTechnique(&lit_, i + 1);
      const GfxLight& l = lights_[i + 1];
      float sphere[5] = {l.origin[0], l.origin[1], l.origin[2], l.radius, 0};
      if (l.type == 2) R_SpotLightBoundingSphere(&l, sphere);
      R_LightSphereScreenRect(&view_.viewParms, &view_.sceneViewport, sphere, sphere[3], rects[i]);
    }
    GfxDrawSurfLitView lit = {{0, 0, static_cast<int16_t>(kSize), static_cast<int16_t>(kSize)}, lists, lightCount, rects};
    GfxCodeState state;
    const GfxCmdBufContext context = BeginListDraw(&state);
    const GfxLightScales scales = {1, 1};
    R_SetSunLightConstants(&state, 0, &scales, &sun_);
    GfxDrawSurfContext draw = {context, &main.pass, kLitTechnique, nullptr, 0, nullptr};
    R_DrawSurfListWithLights(&lit, &draw, &main, 0);
    R_EndDrawPass(context.cache);
    return target_.Read();
  }

  GfxLight sun_ = {};
  GfxLight lights_[3] = {};
  GfxLitView lit_ = {};
};

// Each light adds to the sunlit floor what reaches it: most under the light, less further out,
// nothing past the light's reach (the omni light's sphere, the spot's cone) though still inside
// its rectangle; the other colours of each lit pixel, and everything outside the lights, keep
// the lightmap's and the sun's light.
TEST_F(LightListsVulkanTest, EachLightAddsItsFalloffOverTheSunlitFloor) {
  const std::vector<uint8_t> unlit = DrawLitFloor(0);
  ASSERT_EQ(unlit.size(), size_t{kSize} * kSize * 4);
  const std::vector<uint8_t> rgba = DrawLitFloor(2);
  ASSERT_EQ(rgba.size(), unlit.size());
  const auto at = [&](const std::vector<uint8_t>& p, uint32_t x, uint32_t y, int k) {
    return int(p[(size_t{y} * kSize + x) * 4 + k]);
  };
  // Without lights: the lightmap's light (four times its texel) and the sun's half share.
  const int floor = static_cast<int>(std::lround(kGrey * (4.0f * kLightmapTexel[0] / 255.0f + 0.25f)));
  for (size_t i = 0; i < unlit.size(); i += 4) ASSERT_NEAR(unlit[i], floor, 2) << "pixel " << i / 4;

  const struct {
    const char* name;
    float x, y, height, reach;
    int channel;
    bool spot;
  } lights[2] = {{"omni", kOmniX, kOmniY, kOmniHeight, kOmniRadius, 0, false},
                 {"spot", kSpotX, kSpotY, kSpotHeight, kSpotReach, 2, true}};
  // By pixel, the channels a light may have reached.
  std::vector<uint8_t> reached(size_t{kSize} * kSize, 0);
  for (const auto& l : lights) {
    SCOPED_TRACE(l.name);
    // Under the light: the grey floor x the falloff at its height, facing it fully.
    const int gain = at(rgba, Column(l.x), Row(l.y), l.channel) - floor;
    EXPECT_NEAR(gain, kGrey * (1.0f - l.height / l.reach), 3);
    // Outwards along x the gain falls off, and stops where the light stops reaching.
    const float edge = l.spot ? l.height * std::sqrt(1 - kCosOuter * kCosOuter) / kCosOuter
                              : std::sqrt(l.reach * l.reach - l.height * l.height);
    int previous = gain;
    for (float d = 2; d < edge - 1; d += 2) {
      const int g = at(rgba, Column(l.x + d), Row(l.y), l.channel) - floor;
      EXPECT_LT(g, previous) << d << " units out";
      EXPECT_GE(g, 0) << d << " units out";
      previous = g;
    }
    EXPECT_NEAR(at(rgba, Column(l.x + edge + 1.5f), Row(l.y), l.channel), floor, 2) << "past its reach";
    for (uint32_t y = 0; y < kSize; y++) {
      for (uint32_t x = 0; x < kSize; x++) {
        const float dx = float(x) + 0.5f - kSize / 2 - l.x, dy = kSize / 2 - (float(y) + 0.5f) - l.y;
        if (dx * dx + dy * dy < (edge + 1) * (edge + 1)) reached[size_t{y} * kSize + x] |= uint8_t(1 << l.channel);
      }
    }
  }
  // Elsewhere, and in the channels no light has, the picture is the unlit floor.
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSize; y++) {
    for (uint32_t x = 0; x < kSize; x++) {
      for (int k = 0; k < 3; k++) {
        if (reached[size_t{y} * kSize + x] & (1 << k)) continue;
        if (std::abs(at(rgba, x, y, k) - at(unlit, x, y, k)) > 2 && wrong++ < 8) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << " is " << at(rgba, x, y, k) << ", not "
                        << at(unlit, x, y, k);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/reference/dlight_floor.ppm", "dlight_floor",
                              q7test::RgbFromRgba(rgba, kSize, kSize));
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
