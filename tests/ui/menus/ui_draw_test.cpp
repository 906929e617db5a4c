// The drawing helpers as the render commands they queue: a negative size mirrors the material
// over the same rectangle, the loading bar reveals its material up to the progress, the glint
// fades in and out at the ends, a quad runs through its corners clockwise, and frames are laid
// edge by edge.

#include "ui/menus/ui_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/cl_scrn.h"
#include "database/db_progress.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material_types.h"
#include "support/cmd_list_text.h"

namespace {

// Calls the drawing helpers and checks the render commands they queue, so nothing has to reach a
// screen. SetUp starts the command lists and sets a mapping of one pixel per unit, which lets
// coordinates be compared exactly; the drawing tests then read their commands back in queue order,
// filtered by command id. Commands add up within a test, so one that draws several shapes either
// expects them together or restarts the lists between them.
class UiDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_InitCommandLists();
    // 1:1 pixels, so that the commands read in virtual units.
    ScreenMapping_Set(&mapping, 0, 0, 640, 480, 640, 480);
  }
  void TearDown() override { R_ShutdownCommandLists(); }
  static std::vector<GfxCmdDrawPic> Pics() {
    return q7test::CmdListCommands<GfxCmdDrawPic>(R_GetCurrentCommandList(), RC_DRAW_PIC);
  }

  ScreenMapping mapping{};
  const float white[4] = {1, 1, 1, 1};
  Material plain{};  // no atlas: texture coordinates pass unchanged
  const Material* material = &plain;
};

TEST_F(UiDrawTest, ANegativeSizeMirrorsOverTheSameRectangle) {
  UI_DrawMaterial(&mapping, 10, 20, 100, 50, 0, 0, material, white);
  UI_DrawMaterial(&mapping, 10, 20, -100, 50, 0, 0, material, white);
  UI_DrawMaterial(&mapping, 10, 20, 100, -50, 0, 0, material, white);
  const std::vector<GfxCmdDrawPic> pics = Pics();
  ASSERT_EQ(pics.size(), 3u);
  // From x 10, a width of -100 must not reach back to -90: position and size match the first
  // picture, and only the texture coordinates swap ends.
  for (const GfxCmdDrawPic& p : pics) {
    EXPECT_EQ(p.x, pics[0].x);
    EXPECT_EQ(p.w, pics[0].w);
    EXPECT_EQ(p.h, pics[0].h);
    EXPECT_GT(p.w, 0.0f);
  }
  EXPECT_LT(pics[0].s0, pics[0].s1);
  EXPECT_EQ(pics[1].s0, pics[0].s1) << "mirrored left to right";
  EXPECT_EQ(pics[1].s1, pics[0].s0);
  EXPECT_EQ(pics[1].t0, pics[0].t0);
  EXPECT_EQ(pics[2].t0, pics[0].t1) << "mirrored top to bottom";
  EXPECT_EQ(pics[2].s0, pics[0].s0);
}

TEST_F(UiDrawTest, TheLoadingBarRevealsItsMaterialUpToTheProgress) {
  DB_ResetLoadProgress();
  const float p = DB_GetLoadProgress();
  EXPECT_EQ(p, 0.0f) << "a bar not started is a zero-width quad";
  UI_DrawLoadingBar(&mapping, 10, 20, 200, 10, 0, 0, white, material);
  const std::vector<GfxCmdDrawPic> pics = Pics();
  ASSERT_EQ(pics.size(), 1u);
  // At progress 0 the picture is still queued, with width 200 * 0 = 0. Texture span and width
  // share the factor p, so the visible part keeps its scale.
  EXPECT_FLOAT_EQ(pics[0].w, 200 * p);
  EXPECT_FLOAT_EQ(pics[0].s1 - pics[0].s0, p) << "revealed, not squeezed";
  EXPECT_FLOAT_EQ(pics[0].t1 - pics[0].t0, 1.0f);
}

TEST_F(UiDrawTest, TheGlintFadesInAndOutOverTheEndTenths) {
  // Alpha is the distance to the nearer end divided by a tenth, up to 1: 0.05 / 0.1 = 0.5, and (1
  // - 0.95) / 0.1 = 0.5 up to rounding, hence the tolerance.
  const struct {
    float progress, alpha;
  } cases[] = {{0.0f, 0.0f}, {0.05f, 0.5f}, {0.1f, 1.0f}, {0.5f, 1.0f}, {0.95f, 0.5f}, {1.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(UI_LoadingGlintAlpha(c.progress), c.alpha, 1e-5f) << c.progress;
}

TEST_F(UiDrawTest, AQuadRunsThroughItsCornersClockwise) {
  // The four values differ, so an s0 or t1 taken from another place would not pass.
  const float coords[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  UI_DrawMaterialQuad(&mapping, 10, 20, 100, 50, 0, 0, white, material, coords);
  const auto quads = q7test::CmdListCommands<GfxCmdDrawQuadEx>(R_GetCurrentCommandList(), RC_DRAW_QUAD_EX);
  ASSERT_EQ(quads.size(), 1u);
  const GfxCmdDrawQuadEx& q = quads[0];
  EXPECT_LT(q.xy[0][0], q.xy[1][0]) << "top-left, then top-right";
  EXPECT_EQ(q.xy[0][1], q.xy[1][1]);
  EXPECT_EQ(q.xy[1][0], q.xy[2][0]) << "then bottom-right";
  EXPECT_GT(q.xy[2][1], q.xy[1][1]);
  EXPECT_EQ(q.xy[3][0], q.xy[0][0]) << "then bottom-left";
  EXPECT_EQ(q.xy[3][1], q.xy[2][1]);
  EXPECT_FLOAT_EQ(q.xy[1][0] - q.xy[0][0], 100.0f);
  EXPECT_EQ(q.s0, 0.25f);
  EXPECT_EQ(q.t1, 1.0f);
}

TEST_F(UiDrawTest, FramesLayTheirEdgesWithoutOverlap) {
  struct Edge {
    float x, y, w, h;
  };
  using Frame = void (*)(const ScreenMapping*, float, float, float, float, int, int, float, const float*);
  // With thickness 3 the bottom edge starts at 20 + 50 - 3 = 67 and the right one at 10 + 100 - 3
  // = 107. When all four are drawn, the sides run from 23 for 50 - 6 = 44, so no corner is covered
  // twice, which a translucent colour would show.
  const struct {
    const char* name;
    Frame frame;
    std::vector<Edge> edges;
  } cases[] = {
      {"all four", UI_DrawRect, {{10, 20, 100, 3}, {10, 67, 100, 3}, {10, 23, 3, 44}, {107, 23, 3, 44}}},
      {"top and bottom", UI_DrawRectTopBottom, {{10, 20, 100, 3}, {10, 67, 100, 3}}},
      {"sides", UI_DrawRectSides, {{10, 20, 3, 50}, {107, 20, 3, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    R_ShutdownCommandLists();
    R_InitCommandLists();
    c.frame(&mapping, 10, 20, 100, 50, 0, 0, 3, white);
    const std::vector<GfxCmdDrawPic> pics = Pics();
    ASSERT_EQ(pics.size(), c.edges.size());
    for (size_t i = 0; i < pics.size(); i++) {
      EXPECT_EQ(pics[i].x, c.edges[i].x) << i;
      EXPECT_EQ(pics[i].y, c.edges[i].y) << i;
      EXPECT_EQ(pics[i].w, c.edges[i].w) << i;
      EXPECT_EQ(pics[i].h, c.edges[i].h) << i;
    }
  }
}

TEST_F(UiDrawTest, BorderQuadsTakeTheFirstColourTopAndLeftAndMeetAtTheInnerCorners) {
  const float light[4] = {1, 1, 1, 1}, dark[4] = {0, 0, 0, 1};
  UI_DrawBorderQuads(&mapping, 10, 20, 100, 50, 0, 0, 4, light, dark);
  const auto quads = q7test::CmdListCommands<GfxCmdDrawQuad>(R_GetCurrentCommandList(), RC_DRAW_QUAD);
  ASSERT_EQ(quads.size(), 4u);
  // Quads come as two light ones, then two dark; a component of 1 is stored as 255.
  const int shades[4] = {255, 255, 0, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(quads[i].color[0], shades[i]) << i;
  // Every corner lies on the outer rectangle or on the inset one.
  for (const GfxCmdDrawQuad& q : quads) {
    // The border is 4 wide, so the inset rectangle runs from 14 to 106 and from 24 to 66. A corner
    // that mixes the two, such as (10, 24), fails; this is what tells slanted joins from straight
    // strips.
    for (const auto& p : q.xy) {
      const bool outer = (p[0] == 10 || p[0] == 110) && (p[1] == 20 || p[1] == 70);
      const bool inner = (p[0] == 14 || p[0] == 106) && (p[1] == 24 || p[1] == 66);
      EXPECT_TRUE(outer || inner) << p[0] << ", " << p[1];
    }
  }
  EXPECT_EQ(quads[0].xy[0][1], 20.0f) << "the top quad starts at the top";
  EXPECT_EQ(quads[2].xy[3][1], 70.0f) << "the bottom quad ends at the bottom";
}

}  // namespace
