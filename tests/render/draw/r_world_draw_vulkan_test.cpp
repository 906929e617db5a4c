// A world surface drawn by the Vulkan device (lavapipe without a GPU) the way the engine draws
// the world: a list with one world run through the list executor, whose run set-up binds the
// material's world technique (its shaders made from their byte code as a zone load makes them),
// and the stream drawer binds the world's vertex and index buffers. The validation layers watch;
// the pixels are compared with where the view's matrices must put the surface and the colour the
// technique's light must give it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vulkan_world_fixture.h"

namespace {

constexpr uint32_t kSize = 32;
constexpr float kEye[3] = {100, 200, 300};

// The vertex of a quad corner at an offset from the eye, facing up.
GfxWorldVertex Corner(float dx, float dy) {
  static const float up[3] = {0, 0, 1};
  GfxWorldVertex v = {};
  v.xyz[0] = kEye[0] + dx;
  v.xyz[1] = kEye[1] + dy;
  v.xyz[2] = kEye[2];
  v.color[0] = 255;
  v.color[1] = 128;
  v.color[3] = 255;
  v.normal = R_PackWorldVertexNormal(up);
  return v;
}

class WorldDrawVulkanTest : public q7test::VulkanWorldDrawTest {
 protected:
  // The view: 16 world units from the eye to the edge of the picture.
  void SetUp() override { StartWorld(kSize, kEye, 16); }

  // The list of one world run over surface 0, drawn as a draw job's callback draws it.
  void DrawWorldList() {
    GfxDrawSurfList list = WorldRunList();
    DrawList(&list);
  }
};

// The quad spans 8 units left of the eye to 4 right, and 8 below it: with 16 units to the edge,
// pixels 8-19 across and rows 16-23 down (row 0 at the top). Its colour is the vertex colour
// (255, 128, 0) in its lightmap's light, the texel's rgb 4 times over (no sun in this frame);
// around it the clear colour.
TEST_F(WorldDrawVulkanTest, AWorldRunDrawsItsSurfaceWhereTheViewPutsIt) {
  const uint8_t texel[4] = {40, 40, 40, 255};
  MakeWorld({Corner(-8, -8), Corner(4, -8), Corner(4, 0), Corner(-8, 0)}, texel);
  DrawWorldList();
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  const float light = 4.0f * 40.0f / 255.0f;
  const int red = static_cast<int>(std::lround(255 * light)), green = static_cast<int>(std::lround(128 * light));
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSize; y++) {
    for (uint32_t x = 0; x < kSize; x++) {
      const uint8_t* p = &pixels[(size_t{y} * kSize + x) * 4];
      const bool inside = x >= 8 && x < 20 && y >= 16 && y < 24;
      const int want[3] = {inside ? red : 0, inside ? green : 0, inside ? 0 : 255};
      bool off = false;
      for (int k = 0; k < 3; k++) off |= std::abs(p[k] - want[k]) > 2;
      if (off && wrong++ < 8) ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A material without a technique of the list's type is not set up: the run draws nothing.
TEST_F(WorldDrawVulkanTest, WithoutItsTechniqueTheRunIsSkipped) {
  const uint8_t texel[4] = {40, 40, 40, 255};
  MakeWorld({Corner(-8, -8), Corner(4, -8), Corner(4, 0), Corner(-8, 0)}, texel);
  techSet_.techniques[kLitTechnique] = nullptr;
  DrawWorldList();
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i + 2], 255) << "pixel " << i / 4;
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
