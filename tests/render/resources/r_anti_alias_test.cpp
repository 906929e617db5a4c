// Anti-aliasing on the recording device: the draws of each mode, the history and filmic
// targets the temporal modes write and read by the frame counter, and the modes that draw
// nothing.

#include "render/resources/post/r_anti_alias.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_exec.h"
#include "render/resources/post/r_post_view.h"
#include "r_post_recording_fixture.h"

namespace {

class AntiAliasTest : public PostPassTest {
 protected:
  static constexpr GfxRenderTargetId kSource = R_RENDERTARGET_LDR_SCENE_PINGPONG_1;
  static constexpr GfxRenderTargetId kIntermediate = R_RENDERTARGET_LDR_SCENE_PINGPONG_0;
  static constexpr GfxRenderTargetId kDestination = R_RENDERTARGET_FRAME_BUFFER;
};

// Each mode's draws and targets; the frame counter picks the history targets of T2x (written
// (f + 3) mod 4, read (f + 2) mod 4 and f mod 4) and the filmic pair.
TEST_F(AntiAliasTest, EachModeDrawsItsSequence) {
  const std::vector<std::string> smaa = {"smaa_edge_detection", "smaa_blending_weight_calculation"};
  auto with = [&](std::initializer_list<std::string> more) {
    std::vector<std::string> v = smaa;
    v.insert(v.end(), more);
    return v;
  };
  struct Case {
    const char* name;
    uint16_t mode;
    uint32_t frame;
    std::vector<std::string> materials;
    std::vector<uint32_t> targets;
  };
  const uint32_t E = R_RENDERTARGET_SMAA_EDGES, B = R_RENDERTARGET_SMAA_BLEND, T0 = R_RENDERTARGET_SMAA_TEMPORAL_0;
  const uint32_t F0 = R_RENDERTARGET_SMAA_FILMIC_0;
  const Case cases[] = {
      {"FXAA", 1, 0, {"white", "fxaa"}, {kSource, kDestination}},  // the source framed first
      {"SMAA 1x", 2, 0, with({"smaa_neighborhood_blending"}), {E, B, kDestination}},
      {"T2x on frame 0", 3, 0, with({"smaa_neighborhood_blending_t2x", "smaa_neighborhood_blending_t2x"}),
       {E, B, kDestination, T0 + 3}},
      {"T2x on frame 6", 3, 6, with({"smaa_neighborhood_blending_t2x", "smaa_neighborhood_blending_t2x"}),
       {E, B, kDestination, T0 + 1}},
      {"filmic 1x on frame 1", 4, 1, with({"smaa_neighborhood_blending", "smaa_filmic_filter", "smaa_filmic_filter"}),
       {E, B, kIntermediate, kDestination, F0 + 1}},
      {"filmic T2x on frame 0", 5, 0,
       with({"smaa_neighborhood_blending_t2x", "smaa_neighborhood_blending_t2x", "smaa_filmic_filter",
             "smaa_filmic_filter"}),
       {E, B, kIntermediate, T0 + 3, kDestination, F0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draws().clear();
    View().antiAliasMode = c.mode;
    R_GetBackEndState()->frameCount = c.frame;
    EXPECT_TRUE(R_AntiAlias(&View(), kSource, kIntermediate, kDestination));
    EXPECT_EQ(Materials(), c.materials);
    EXPECT_EQ(Targets(), c.targets);
    for (const Draw& d : Draws()) {
      if (d.material == "smaa_neighborhood_blending_t2x") {
        EXPECT_EQ(d.textures[TEXTURE_SRC_CODE_POSTFX_TEXTURE_1], Image(T0 + (c.frame + 2) % 4));
        EXPECT_EQ(d.textures[TEXTURE_SRC_CODE_POSTFX_TEXTURE_3], Image(T0 + c.frame % 4));
        EXPECT_EQ(d.textures[TEXTURE_SRC_CODE_POSTFX_TEXTURE_0], Image(B));
      }
      if (d.material == "smaa_filmic_filter") {
        EXPECT_EQ(d.textures[TEXTURE_SRC_CODE_RESOLVED_SCENE], Image(kIntermediate));
        EXPECT_EQ(d.textures[TEXTURE_SRC_CODE_POSTFX_TEXTURE_0], Image(F0 + 1 - c.frame % 2)) << "the other filmic target";
      }
    }
  }
  R_GetBackEndState()->frameCount = 0;
}

// Mode 0 and any mode past 5 draw nothing and say so.
TEST_F(AntiAliasTest, OtherModesDrawNothing) {
  for (uint16_t mode : {0, 6, 7, 0xFFFF}) {
    View().antiAliasMode = mode;
    EXPECT_FALSE(R_AntiAlias(&View(), kSource, kIntermediate, kDestination)) << mode;
  }
  EXPECT_TRUE(Draws().empty());
}

}  // namespace
