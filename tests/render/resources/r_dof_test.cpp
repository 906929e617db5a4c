// Depth of field on the recording device: each bokeh shape's draws in order, the radius and
// direction constants the box draws see, and the flip of the scene; the lens's circle of
// confusion at and away from the focus.

#include "render/resources/post/r_dof.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cgame/view/cg_dof_lens.h"
#include "r_post_recording_fixture.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_post_view.h"

namespace {

class DepthOfFieldTest : public PostPassTest {
 protected:
  void SetUp() override {
    PostPassTest::SetUp();
    WatchedConstant() = CONST_SRC_CODE_DOF_PARAMS;
    View().post.lens.maxBlur = 10.0f;  // 15 pixels at 720 lines: radius 7.5
    View().post.lens.quality = 1;
  }
};

// The draws of each shape after the tiles; the box draws alternate between the resolved-scene
// intermediate and the other scene target, and the pass leaves the other target current.
TEST_F(DepthOfFieldTest, EachShapeDrawsItsSequence) {
  const std::vector<std::string> tiles = {"dof_tile_downsample_0", "dof_tile_downsample_1", "dof_tile_neighbor"};
  struct Case {
    const char* name;
    uint8_t shape, quality, half;
    std::vector<std::string> materials;
  };
  auto with = [&](std::vector<std::string> first, std::initializer_list<std::string> more) {
    first.insert(first.end(), more);
    return first;
  };
  const std::vector<std::string> halfTiles = {"dof_tile_downsample_halfres_0", "dof_tile_downsample_halfres_1",
                                              "dof_tile_neighbor"};
  const Case cases[] = {
      {"hexagonal", R_BOKEH_HEXAGONAL, 1, 0,
       with(tiles, {"dof_box_half_med", "dof_box_half_med", "dof_box_half_max_med", "dof_box_half_max_med"})},
      {"octagonal ends with the min materials", R_BOKEH_OCTAGONAL, 2, 0,
       with(tiles, {"dof_box_high", "dof_box_high", "dof_box_high", "dof_box_min_high"})},
      {"circular", R_BOKEH_CIRCULAR, 2, 0,
       with(tiles, {"dof_prepass", "dof_prepass", "dof_circular_high", "dof_circular_high", "dof_median", "dof_median",
                    "dof_upsample"})},
      {"circular at half resolution gathers low", R_BOKEH_CIRCULAR, 2, 1,
       with(halfTiles, {"dof_prepass", "dof_prepass", "dof_circular_low", "dof_circular_low", "dof_median", "dof_median",
                        "dof_upsample"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draws().clear();
    View().pingPong.index = 0;
    View().post.lens.shape = c.shape;
    View().post.lens.quality = c.quality;
    View().post.lens.halfResolution = c.half;
    R_RunPostPass(R_POST_DOF_TILES, &View(), frame_.get());
    EXPECT_EQ(Materials(), c.materials);
    ASSERT_GE(Draws().size(), 4u);
    EXPECT_EQ(Draws().back().target, static_cast<uint32_t>(R_RENDERTARGET_SCENE_PINGPONG));
    EXPECT_EQ(R_GetViewCurrentTarget(&View()), R_RENDERTARGET_SCENE_PINGPONG);
    if (c.shape != R_BOKEH_CIRCULAR) {
      const uint32_t expected[4] = {R_RENDERTARGET_RESOLVED_SCENE, R_RENDERTARGET_SCENE_PINGPONG,
                                    R_RENDERTARGET_RESOLVED_SCENE, R_RENDERTARGET_SCENE_PINGPONG};
      for (int i = 0; i < 4; i++) EXPECT_EQ(Draws()[3 + i].target, expected[i]) << i;
    }
  }
}

// Rotation 0 points the first hexagonal direction straight up; a blur above 32 pixels is cut to
// radius 16; the weights of the four hexagonal draws.
TEST_F(DepthOfFieldTest, TheBoxConstantsFollowTheRotationAndRadius) {
  View().post.lens.shape = R_BOKEH_HEXAGONAL;
  View().post.lens.rotation = 0.0f;
  View().post.lens.maxBlur = 40.0f;  // 60 pixels at 720 lines
  R_RunPostPass(R_POST_DOF_TILES, &View(), frame_.get());
  ASSERT_EQ(Draws().size(), 7u);
  const float* first = Draws()[3].constant;
  EXPECT_FLOAT_EQ(first[0], 0.0f);
  EXPECT_NEAR(first[1], 16.0f * 1.1547f / 720.0f, 1e-6f);
  EXPECT_FLOAT_EQ(first[2], 16.0f);
  const float weights[4] = {1.0f, 1.0f, 0.5f, 0.6666667f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(Draws()[3 + i].constant[3], weights[i]) << i;

  float dirs[4][2];
  ASSERT_EQ(R_DOFBoxDirections(R_BOKEH_HEXAGONAL, 90.0f, dirs), 3);
  EXPECT_NEAR(dirs[0][0], -1.1547f, 1e-5f) << "a quarter turn points it the other way round";
  EXPECT_NEAR(dirs[0][1], 0.0f, 1e-5f);
  EXPECT_EQ(R_DOFBoxDirections(R_BOKEH_OCTAGONAL, 0.0f, dirs), 4);
}

// The thin lens: no blur at the focus distance, more the further a depth is in front of it; a
// lens with no f-number blurs nothing.
TEST(DofLensTest, TheCircleVanishesAtTheFocus) {
  const float triple[3] = {0.984375f, 0.0f, 1.0f};
  float scale = 0, bias = 0;
  CG_DOFCoCFromLens(50.0f, 2.8f, 100.0f, 1.0f, 1.0f / 0.984375f, triple, 1280.0f, 720.0f, 1.4f, &scale, &bias);
  auto coc = [&](float z) { return std::fabs(scale / z + bias); };
  EXPECT_NEAR(coc(100.0f), 0.0f, 1e-3f * std::fabs(bias));
  EXPECT_GT(coc(20.0f), coc(50.0f));
  EXPECT_GT(coc(50.0f), coc(90.0f));
  CG_DOFCoCFromLens(50.0f, 0.0f, 100.0f, 1.0f, 1.0f, triple, 1280.0f, 720.0f, 1.4f, &scale, &bias);
  EXPECT_EQ(scale, 0.0f);
  EXPECT_EQ(bias, 0.0f);
}

}  // namespace
