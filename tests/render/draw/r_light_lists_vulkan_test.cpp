// A floor under two dynamic lights drawn by the Vulkan device (lavapipe without a GPU) the way the
// decal and trans lists' jobs draw a view with light lists: the main list with the world's
// surface, then each light's list of the surfaces it reaches, merged with it, under the light's
// constants and inside the light's screen rectangle. The world technique takes the list's light
// in light slot 0: each rectangle, and nothing outside it, gains its light's colour. The
// validation layers watch; the picture is compared with a stored reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/draw/r_techniques.h"
#include "render/frontend/r_view_light_lists.h"
#include "support/reference_picture.h"
#include "vulkan_world_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSize = 64;
constexpr float kEye[3] = {100, 200, 300};
constexpr uint8_t kGrey = 128;

GfxWorldVertex Corner(float dx, float dy) {
  static const float up[3] = {0, 0, 1};
  GfxWorldVertex v = {};
  v.xyz[0] = kEye[0] + dx;
  v.xyz[1] = kEye[1] + dy;
  v.xyz[2] = kEye[2] - 64;
  v.color[0] = v.color[1] = v.color[2] = kGrey;
  v.color[3] = 255;
  v.normal = R_PackWorldVertexNormal(up);
  return v;
}

// The floor's lightmap: a grey light, and alpha 0, all of the sun's share left to the frame's
// light in slot 0, which the light lists fill with their lights.
constexpr uint8_t kLightmapTexel[4] = {41, 41, 41, 0};

// An omni light 50 units above the eye (the floor faces it), at (dx, dy) from the eye.
GfxLight Omni(float dx, float dy, float radius, float r, float g, float b) {
  GfxLight l = {};
  l.type = 3;
  l.origin[0] = kEye[0] + dx;
  l.origin[1] = kEye[1] + dy;
  l.origin[2] = kEye[2] + 50;
  l.radius = radius;
  l.color[0] = r;
  l.color[1] = g;
  l.color[2] = b;
  l.spotShadowIndex = -1;
  return l;
}

class LightListsVulkanTest : public q7test::VulkanWorldDrawTest {
 protected:
  void SetUp() override {
    // A unit a pixel: 32 units from the eye to the picture's edge.
    StartWorld(kSize, kEye, 32);
    if (IsSkipped() || HasFatalFailure()) return;
    // The floor under the whole view.
    MakeWorld({Corner(-40, -40), Corner(40, -40), Corner(40, 40), Corner(-40, 40)}, kLightmapTexel);
    if (HasFatalFailure()) return;
    // Light 1 red, left and up; light 2 blue, right and down. Slot 0 of the world technique
    // lights a face its lightmap leaves open by its colour x 0.5.
    lights_[1] = Omni(-12, 8, 8, 0.5f, 0, 0);
    lights_[2] = Omni(14, -10, 6, 0, 0, 0.5f);
    lit_ = {};
    lit_.lights = lights_;
    lit_.lightCount = 3;
    lit_.lightScales[0] = lit_.lightScales[1] = 1;
    memcpy(lit_.eye, kEye, sizeof(kEye));
  }
  // The floor in the main list and in each light's list, the lights' rectangles from their
  // spheres, drawn merged as the decal list's job draws them.
  void DrawLitFloor(uint32_t lightCount) {
    GfxDrawSurfList main = WorldRunList();
    main.pass.techniqueType = kLitTechnique;
    main.pass.view = &lit_;
    GfxDrawSurfList lists[2] = {main, main};
    int16_t rects[2][4];
    for (uint32_t i = 0; i < 2; i++) {
      lists[i].pass.lightIndex = i + 1;
      const GfxLight& l = lights_[i + 1];
      R_LightSphereScreenRect(&view_.viewParms, &view_.sceneViewport, l.origin, l.radius, rects[i]);
    }
    GfxDrawSurfLitView lit = {{0, 0, static_cast<int16_t>(kSize), static_cast<int16_t>(kSize)}, lists, lightCount, rects};
    GfxCodeState state;
    const GfxCmdBufContext context = BeginListDraw(&state);
    GfxDrawSurfContext draw = {context, &main.pass, kLitTechnique, nullptr, 0, nullptr};
    R_DrawSurfListWithLights(&lit, &draw, &main, 0);
    R_EndDrawPass(context.cache);
  }

  GfxLight lights_[3] = {};
  GfxLitView lit_ = {};
};

// Light 1's sphere, 8 units round at (-12, 8), covers columns 12-27 and rows 16-31; light 2's, 6
// round at (14, -10), columns 40-51 and rows 36-47. Inside each the grey floor gains its light's
// 0.25 in red or blue; everywhere else it keeps its lightmap's light alone, as without the lights.
TEST_F(LightListsVulkanTest, EachLightListLightsExactlyItsRectangle) {
  DrawLitFloor(0);
  const std::vector<uint8_t> unlit = target_.Read();
  ASSERT_EQ(unlit.size(), size_t{kSize} * kSize * 4);
  DrawLitFloor(2);
  const std::vector<uint8_t> rgba = target_.Read();
  ASSERT_EQ(rgba.size(), unlit.size());
  const float ambient = 4.0f * kLightmapTexel[0] / 255.0f;  // the lightmap's light, four times its texel
  const int floor = static_cast<int>(std::lround(kGrey * ambient));
  const int lit = static_cast<int>(std::lround(kGrey * (ambient + 0.25f)));
  const struct {
    uint32_t x0, y0, x1, y1;
    int channel;
  } rects[2] = {{12, 16, 28, 32, 0}, {40, 36, 52, 48, 2}};
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSize; y++) {
    for (uint32_t x = 0; x < kSize; x++) {
      const uint8_t* p = &rgba[(size_t{y} * kSize + x) * 4];
      int want[3] = {floor, floor, floor};
      for (const auto& r : rects) {
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) want[r.channel] = lit;
      }
      bool off = false;
      for (int k = 0; k < 3; k++) off |= std::abs(p[k] - want[k]) > 2;
      if (off && wrong++ < 8) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                      << ", not " << want[0] << " " << want[1] << " " << want[2];
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  // Without light lists the floor is its lightmap's light alone.
  for (size_t i = 0; i < unlit.size(); i += 4) ASSERT_NEAR(unlit[i], floor, 2) << "pixel " << i / 4;
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/reference/dlight_floor.ppm", "dlight_floor",
                              q7test::RgbFromRgba(rgba, kSize, kSize));
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
