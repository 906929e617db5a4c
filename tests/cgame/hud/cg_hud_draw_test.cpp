// The HUD drawing helpers: fade fractions and colours of timed texts, the projection of
// directions to the screen (behind the viewer off the screen on its side), and turned pictures.

#include "cgame/hud/cg_hud_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_test_process.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "render/frontend/r_scene.h"

namespace {

// The expected fractions follow (now - start + offset) / duration, capped at 1. At 1250, with a
// start of 1000 and an offset of 250, that is 500 of 1000, or 0.5; at 2500 the quotient of 1.5 is
// held at 1. A duration of zero or below counts as finished and gives 1.
TEST(HudFadeTest, FadeFractionRunsFromStartToDuration) {
  struct Case {
    int32_t start, now, offset, duration;
    float fraction;
  };
  const Case cases[] = {
      {1000, 1250, 0, 1000, 0.25f}, {1000, 1250, 250, 1000, 0.5f}, {1000, 2000, 0, 1000, 1.0f},
      {1000, 2500, 0, 1000, 1.0f},  {1000, 1000, 0, 0, 1.0f},      {1000, 1500, 0, -5, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.now << " " << c.duration);
    EXPECT_FLOAT_EQ(CG_FadeFraction(c.start, c.now, c.offset, c.duration), c.fraction);
  }
}

// Alpha falls only during the last fade milliseconds of the total. At 5750, 4750 of 5000 have
// gone, so 250 are left of a 500 fade and alpha is 0.5. A start of 0 means unset: by its times
// alone the first case would still be showing.
TEST(HudFadeTest, FadeColorEndsExactlyAtTheTotalTime) {
  struct Case {
    int32_t now, start, total, fade;
    bool shown;
    float alpha;
  };
  const Case cases[] = {
      {1000, 0, 5000, 500, false, 0},     // never started
      {6000, 1000, 5000, 500, false, 0},  // elapsed == total
      {5999, 1000, 5000, 0, true, 1.0f},  // no fade: opaque to the end
      {5750, 1000, 5000, 500, true, 0.5f},
      {2000, 1000, 5000, 500, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    const float* color = CG_FadeColor(c.now, c.start, c.total, c.fade);
    // Compares only whether a colour came back with whether one is due. It has to be an ASSERT, as
    // the checks below read through the pointer.
    ASSERT_EQ(color != nullptr, c.shown);
    if (!color) continue;
    EXPECT_FLOAT_EQ(color[0], 1.0f);
    EXPECT_FLOAT_EQ(color[3], c.alpha);
  }
}

// The fraction is (1000 + hold - now) / fade, capped at 1 but not floored: at 1200 with a hold and
// fade of 100 it is (1100 - 1200) / 100 = -1. With no fade there is nothing to divide by, so it
// steps from 1 to 0 when the hold ends.
TEST(HudFadeTest, AHoldFadesOverItsLastStepAndAZeroFadeEndsAtOnce) {
  struct Case {
    int32_t now, hold, fade;
    float fraction;
  };
  const Case cases[] = {
      {1000, 100, 100, 1.0f}, {1050, 100, 100, 0.5f}, {1100, 100, 100, 0.0f}, {1200, 100, 100, -1.0f},
      {1000, 300, 100, 1.0f}, {1250, 300, 100, 0.5f}, {1000, 0, 100, 0.0f},   {1000, 100, 0, 1.0f},
      {1100, 100, 0, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(CG_FadeInFraction(c.now, 1000, c.hold, c.fade), c.fraction)
        << c.now << " " << c.hold << " " << c.fade;
  }
}

TEST(HudProjectionTest, DirectionsBehindTheViewerLandOffTheScreenOnTheirSide) {
  GfxSceneDef view{};
  for (int i = 0; i < 3; i++) view.viewAxis[i][i] = 1.0f;  // forward x, left y, up z
  view.tanHalfFovX = 1.0f;
  view.tanHalfFovY = 0.5f;
  ScreenMapping mapping{};
  mapping.width = 1280;
  mapping.height = 720;
  struct Case {
    const char* what;
    float dir[3];
    bool front;
    float x, y;
  };
  // Ahead, y is 360 - 360 * up / (forward * tanHalfFovY), so an up of 0.5 gives 0. Behind, the
  // same division by a negative forward would mirror the point to the opposite side, so these rows
  // pin the sign as well as the distance. Straight behind has no side of its own and goes below
  // the screen.
  const Case cases[] = {
      {"straight ahead", {1, 0, 0}, true, 640, 360},
      {"ahead at the left edge", {1, 1, 0}, true, 0, 360},
      {"ahead at the top edge", {1, 0, 0.5f}, true, 640, 0},
      {"straight behind", {-1, 0, 0}, false, 640, 1440},
      {"behind and below", {-1, 0, -1}, false, 640, 1440},
      {"behind and above", {-1, 0, 1}, false, 640, -720},
      {"behind on the left", {-1, 1, 0}, false, -1280, 360},
      {"behind on the right", {-1, -1, 0}, false, 2560, 360},
      {"behind, up and left", {-1, 1, 1}, false, 640 - 720, 360 - 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float x = 0, y = 0;
    EXPECT_EQ(CG_DirToScreenForView(&view, &mapping, c.dir, &x, &y), c.front);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
}

// Unlike CG_DirToScreenForView, which still gives a usable position for what lies behind,
// CG_WorldToScreen takes a point and writes 0, 0 when it fails.
TEST(HudProjectionTest, APointBehindTheViewProjectsToTheCornerAndFails) {
  q7test::CgTestProcess();
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  cg->scene = GfxSceneDef{};
  for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;
  cg->scene.viewOrigin[0] = 100;
  cg->scene.tanHalfFovX = 1.0f;
  cg->scene.tanHalfFovY = 0.5f;
  ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 1280, 720, 1280, 720);
  struct Case {
    const char* what;
    float point[3];
    bool front;
    float x, y;
  };
  // The view stands at x 100, so {300, 100, 50} is 200 ahead, 100 left and 50 up: x is 640 - 640 *
  // 100 / 200 = 320, and y is 360 - 360 * 50 / (200 * 0.5) = 180.
  const Case cases[] = {
      {"ahead", {300, 0, 0}, true, 640, 360},
      {"ahead, up and left", {300, 100, 50}, true, 320, 180},
      {"behind", {50, 30, 30}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting at -1 shows that the failing case really writes its zeros.
    float x = -1, y = -1;
    EXPECT_EQ(CG_WorldToScreen(0, c.point, &x, &y), c.front);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
}

class HudPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    R_InitCommandLists();
    ScreenMapping_Set(&mapping_, 0, 0, 1280, 720, 1280, 720);
  }
  void TearDown() override { R_ShutdownCommandLists(); }

  // The corners of the first command, a quad of either kind.
  void Corners(float (*xy)[2]) const {
    // The header is copied out first because its id tells which of the two structs the bytes hold,
    // and so how much to copy next.
    const GfxCmdList* list = R_GetCurrentCommandList();
    GfxCmdHeader header;
    memcpy(&header, list->base, sizeof(header));
    if (header.id == RC_DRAW_QUAD_EX) {
      GfxCmdDrawQuadEx q;
      memcpy(&q, list->base, sizeof(q));
      memcpy(xy, q.xy, sizeof(q.xy));
    } else {
      // ASSERT macros need a function that returns void, which is why the corners come back
      // through xy.
      ASSERT_EQ(header.id, RC_DRAW_QUAD);
      GfxCmdDrawQuad q;
      memcpy(&q, list->base, sizeof(q));
      memcpy(xy, q.xy, sizeof(q.xy));
    }
  }
  static void Extent(const float (*xy)[2], float* w, float* h) {
    float x0 = xy[0][0], x1 = xy[0][0], y0 = xy[0][1], y1 = xy[0][1];
    for (int i = 1; i < 4; i++) {
      x0 = std::min(x0, xy[i][0]), x1 = std::max(x1, xy[i][0]);
      y0 = std::min(y0, xy[i][1]), y1 = std::max(y1, xy[i][1]);
    }
    *w = x1 - x0;
    *h = y1 - y0;
  }

  ScreenMapping mapping_{};
};

TEST_F(HudPictureTest, AQuarterTurnOfAWidePictureKeepsItsProportionsOnAWideScreen) {
  const float white[4] = {1, 1, 1, 1};
  CG_DrawRotatedPic(&mapping_, 100, 100, 40, 20, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT, 90.0f, white, nullptr);
  float xy[4][2], w, h;
  Corners(xy);
  Extent(xy, &w, &h);
  // 40 x 20 virtual units are 60 x 30 pixels on a 1280 x 720 screen; turned, 30 wide, 60 high.
  EXPECT_NEAR(w, 30.0f, 1e-3f);
  EXPECT_NEAR(h, 60.0f, 1e-3f);
}

// The box stays 80 wide and 30 high, so an extent check could not tell this picture from an
// unturned one. The turn shows only in which corner comes first, hence the comparison corner by
// corner.
TEST_F(HudPictureTest, TheQuarterTurnPictureIsCentredOnX) {
  const float white[4] = {1, 1, 1, 1};
  CG_DrawQuarterTurnPic(&mapping_, 100, 100, 40, 20, SCREEN_ALIGN_FULLSCREEN, SCREEN_ALIGN_FULLSCREEN, white, nullptr);
  float xy[4][2];
  Corners(xy);
  // Mapped: x 200, y 150, w 80, h 30; the corners run down the right side, then up the left.
  const float expected[4][2] = {{240, 150}, {240, 180}, {160, 180}, {160, 150}};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(xy[i][0], expected[i][0], 1e-3f) << i;
    EXPECT_NEAR(xy[i][1], expected[i][1], 1e-3f) << i;
  }
}

}  // namespace
