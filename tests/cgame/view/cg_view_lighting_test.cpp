// The lighting of view-space models: a light turned into the view, and the block the view's
// settings grade from it, built once a renderer frame.

#include "cgame/view/cg_view_lighting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_test_process.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_light_set.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_model_light.h"
#include "support/light_grid_build.h"

namespace {

TEST(CgLightSetViewLight, LightsTurnIntoTheViewAndFadeWithDistance) {
  const float origin[3] = {0, 0, 0};
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float yawed[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};  // the view turned 90 degrees left
  GfxLight none{}, sun{}, omni{}, spot{}, edge{};
  sun.type = 1;
  sun.color[0] = 2.0f;
  sun.dir[0] = 3.0f;  // not yet of unit length
  omni.type = 3;
  omni.color[1] = 1.0f;
  omni.origin[0] = 50.0f;
  omni.radius = 100.0f;
  omni.dir[2] = 1.0f;
  spot = omni;
  spot.type = 2;
  spot.dir[0] = 1.0f;  // pointing back at the light: the view is on its axis
  spot.dir[2] = 0.0f;
  spot.cosOuter = 0.5f;
  spot.cosInner = 0.9f;
  edge = spot;
  edge.cosInner = edge.cosOuter = 1.0f;  // a zero range: the view on the axis is not beyond it
  const struct {
    const char* what;
    const GfxLight* light;
    const float (*axis)[3];
    float colour[3], direction[3];
  } cases[] = {
      {"no light", &none, identity, {0, 0, 0}, {0, 1, 0}},
      {"directional", &sun, identity, {0, 0, 2}, {0, 0, 1}},
      {"directional, turned view", &sun, yawed, {0, 0, 2}, {-1, 0, 0}},
      {"omni at half its radius", &omni, identity, {0.5f, 0, 0}, {0, 1, 0}},
      {"spot on its axis", &spot, identity, {0.5f, 0, 0}, {0, 0, 1}},
      {"spot with a zero range", &edge, identity, {0.5f, 0, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    float colour[3], direction[3], halfway[3];
    CG_LightSetViewLight(colour, direction, halfway, origin, c.axis, c.light);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(colour[i], c.colour[i], 1e-5f) << c.what << " " << i;
      EXPECT_NEAR(direction[i], c.direction[i], 1e-5f) << c.what << " " << i;
    }
    const float h[3] = {direction[0] + 1.0f, direction[1], direction[2]};
    const float l = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    if (l > 0.1f) {
      EXPECT_NEAR(halfway[0], h[0] / l, 1e-5f) << c.what;
    } else {
      EXPECT_EQ(halfway[2], 1.0f) << c.what << ": a light straight behind gives a halfway vector up";
    }
  }
}

class CgViewLightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterViewLightingDvars();
    CG_ResetSceneViewCapture();
  }
  static const float* Block() { return CG_GetViewLightingState()->block; }
};

TEST_F(CgViewLightingTest, WithoutAGridSampleTheAmbientIsAHalf) {
  const float origin[3] = {10, 20, 30};
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  CG_CaptureSceneView(0, origin, axis);
  CG_UpdateViewLighting();
  EXPECT_FLOAT_EQ(Block()[0], 4.0f) << "the first value is the view light scale";
  // Group 1: ambient 0.5 x 1 x 1; the scalar 33 after the third triple.
  EXPECT_FLOAT_EQ(Block()[7], 0.5f);
  EXPECT_FLOAT_EQ(Block()[7 + 9], 33.0f);
  // Group 2: 0.5 x colour scale x 1.978 + colour bias + 0.909.
  EXPECT_NEAR(Block()[20], 0.5f * 1.978f + 0.058f + 0.909f, 1e-5f);
  EXPECT_NEAR(Block()[21], 0.5f * 0.95f * 1.978f + 0.909f, 1e-5f);
  EXPECT_FLOAT_EQ(Block()[20 + 9], 100.0f);
  // The light channel of group 2 without a light: its bias alone, the second light's likewise.
  EXPECT_NEAR(Block()[20 + 3], 0.0f, 1e-6f);
  EXPECT_NEAR(Block()[20 + 6], -0.039f, 1e-6f);
}

TEST_F(CgViewLightingTest, TwoUpdatesInOneRendererFrameBuildTheBlockOnce) {
  CG_UpdateViewLighting();
  ASSERT_FLOAT_EQ(Block()[0], 4.0f);
  Dvar_SetFloatByHash(0xDBAC218D, "cg_viewLightScale", 7.0f);
  CG_UpdateViewLighting();
  EXPECT_FLOAT_EQ(Block()[0], 4.0f) << "the frame already has its block";
  CG_ResetSceneViewCapture();
  CG_UpdateViewLighting();
  EXPECT_FLOAT_EQ(Block()[0], 7.0f) << "a restarted renderer builds it again";
  Dvar_SetFloatByHash(0xDBAC218D, "cg_viewLightScale", 4.0f);
}

// With a command list to write to, the block goes to the renderer as the 2-D lighting constants,
// word for word, and the tint as code constant 145.
TEST_F(CgViewLightingTest, TheBlockReachesTheCommandListAsTheLitConstants) {
  R_InitCommandLists();
  GfxCmdList* list = R_GetCurrentCommandList();
  ASSERT_NE(list, nullptr);
  CG_UpdateViewLighting();
  const GfxCmdCodeConstantBlock* block = nullptr;
  const GfxCmdSetCodeConstant* tint = nullptr;
  for (const GfxCmdHeader* h = R_FirstCommand(list); h; h = R_NextCommand(list, h)) {
    if (h->id == RC_SET_CODE_CONSTANT_BLOCK) block = reinterpret_cast<const GfxCmdCodeConstantBlock*>(h);
    if (h->id == RC_SET_CODE_CONSTANT) tint = reinterpret_cast<const GfxCmdSetCodeConstant*>(h);
  }
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memcmp(block->values, Block(), sizeof(block->values)), 0);
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->index, CG_VIEW_LIGHT_TINT_CONSTANT);
  R_ShutdownCommandLists();
}

// A grid of two halves along x, each its own light set with one directional light: the view's
// light follows the half it stands in, fading over 150 ms, and a change during a fade waits.
class CgViewLightingGridTest : public CgViewLightingTest {
 protected:
  void SetUp() override {
    CgViewLightingTest::SetUp();
    R_InitLightGridTables();
    R_InitLightGridDirections();
    build_.mins[0] = 4096, build_.mins[1] = 4096, build_.mins[2] = 2048;
    build_.maxs[0] = 4103, build_.maxs[1] = 4097, build_.maxs[2] = 2049;
    build_.sample = [](uint32_t x, uint32_t, uint32_t) {
      return x < 4100 ? LightGridBuildSample{1, 1} : LightGridBuildSample{2, 2};
    };
    std::string error;
    ASSERT_TRUE(ZoneLightGrid_BuildTree(&build_, &error)) << error;
    std::vector<std::array<float, 36>> entries(3);
    for (auto& e : entries) e.fill(0.0f);
    entries[1][0] = entries[2][2] = 0.3f;
    ZoneLightGrid_EncodeEntries(kThresholds, entries, &offsets_, &data_);
    tree_ = q7test::LightGridTreeOf(build_);
    lights_[1].type = lights_[2].type = 1;
    lights_[1].dir[0] = lights_[1].color[0] = 1.0f;  // red from +x
    lights_[2].dir[2] = lights_[2].color[1] = 1.0f;  // green from above
    sets_[1] = {{1}, 1, 0};
    sets_[2] = {{2}, 1, 0};
    grid_ = q7test::LightGridOf(&tree_, kThresholds, offsets_, data_);
    grid_.lightSets = sets_;
    grid_.lightSetCount = 3;
    grid_.primaryLights = lights_;
    grid_.primaryLightCount = 3;
    R_ClearLightGridCaches();
    R_SetLightGrid(&grid_);
    CG_GetActiveFrameState(0)->frameTime = 50;
  }
  void TearDown() override { R_SetLightGrid(nullptr); }
  // One renderer frame with the view at x (a corner of the grid).
  static void Frame(float x) {
    const float origin[3] = {x, 0, 0};
    const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    CG_CaptureSceneView(0, origin, axis);
    CG_GetViewLightingState()->blockBuilt = false;
    CG_UpdateViewLighting();
  }
  static constexpr LightGridThresholds kThresholds = {2, 8, 23};
  static constexpr float kRedHalf = 32.0f, kGreenHalf = 160.0f;
  LightGridBuild build_{};
  std::vector<uint32_t> offsets_;
  std::vector<uint8_t> data_;
  GfxLightGridTree tree_{};
  GfxLight lights_[3] = {};
  GfxLightSet sets_[3] = {};
  GfxLightGrid grid_{};
};

TEST_F(CgViewLightingGridTest, TheLightFollowsTheGridAndAChangeDuringAFadeWaits) {
  const CgViewLightingState* s = CG_GetViewLightingState();
  for (int i = 0; i < 4; i++) Frame(kRedHalf);
  ASSERT_EQ(s->currentSet, 1u);
  ASSERT_EQ(s->fadeMs, 0);
  // Red light from +x in an unturned view, as (y, z, x), doubled; the grid's red ambient.
  EXPECT_NEAR(Block()[3], 2.0f, 1e-5f);
  EXPECT_NEAR(Block()[6], 2.0f, 1e-5f);
  EXPECT_NEAR(Block()[7], 0.3f, 0.01f);
  EXPECT_NEAR(Block()[9], 0.0f, 0.01f);

  Frame(kGreenHalf);  // the fade starts at the old light
  EXPECT_EQ(s->currentSet, 2u);
  EXPECT_EQ(s->previousSet, 1u);
  EXPECT_NEAR(Block()[3], 2.0f, 1e-5f);
  Frame(kRedHalf);  // back during the fade: not taken; w = 100 / 150 dips the light to a third
  EXPECT_EQ(s->currentSet, 2u) << "a change during a fade waits for its end";
  const float w = 100.0f / 150.0f, dip = std::fabs(2.0f * w - 1.0f);
  EXPECT_NEAR(Block()[1], 2.0f * (1.0f - w) * dip, 1e-4f) << "green, the new light's share";
  EXPECT_NEAR(Block()[3], 2.0f * w * dip, 1e-4f) << "red, the old light's share";
  Frame(kRedHalf);
  EXPECT_EQ(s->fadeMs, 0);
  EXPECT_EQ(s->currentSet, 2u);
  Frame(kRedHalf);  // the fade over, the red half is taken
  EXPECT_EQ(s->currentSet, 1u);
  EXPECT_EQ(s->previousSet, 2u);
}

}  // namespace
