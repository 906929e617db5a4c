// Screen placement: the virtual 640 x 480 screen on real screens of other shapes, the safe
// areas, every alignment code, rectangles, clamping, the placement mode and screen tiling.

#include <gtest/gtest.h>

#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/dvar.h"
#include "render/backend/r_screen_tiling.h"

namespace {

// Checks how virtual 640 x 480 coordinates become pixels. The fixture starts each test from a 1920
// x 1080 screen with full safe areas; a test then changes the screen size, the safe fractions or
// the tiling and compares the mapping, or coordinates put through it, with numbers worked out by
// hand. Screen size and safe fractions reach a mapping only through CL_RebuildScreenMappings,
// while tiling takes effect at the next apply call without a rebuild. Runtime sizes, dvars,
// placement mode and tiling are global, so tests set or restore what they depend on.
constexpr float kEps = 1e-3f;

class ScreenPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Init();
    CL_InitScreenPlacement();
    // Must come before Screen(), whose rebuild takes these fractions into the mappings. The dvars
    // outlive a test, so 0.9 or 0.8 from an earlier one has to be overwritten here.
    SafeFractions(1.0f, 1.0f);
    Screen(1920, 1080, 1.0f);
  }
  void TearDown() override {
    // Tiling is global and SetUp does not reset it; left on, it would zoom and shift the
    // coordinates of whichever test runs next.
    const GfxScreenTiling off = {false, 1.0f, 1.0f, 0.0f, 0.0f};
    R_SetScreenTilingForTest(&off);
  }

  // Ends with a rebuild, so View() fits the new size at once. aspectFactor is pixel width over
  // pixel height, 1 for square pixels.
  static void Screen(int w, int h, float aspectFactor) {
    g_clRuntime.screenWidth = w;
    g_clRuntime.screenHeight = h;
    g_clRuntime.aspectFactor = aspectFactor;
    CL_RebuildScreenMappings();
  }
  // Sets the dvars only: the mappings keep their old safe areas until CL_RebuildScreenMappings or
  // "resetViewport". A fraction is the share of the screen kept, centred: 0.9 of 1920 leaves a
  // margin of 1920 * 0.1 / 2 = 96 on each side.
  static void SafeFractions(float title, float user) {
    Dvar_SetFloatByHash(CL_DVAR_TITLE_SAFE_X, "", title);
    Dvar_SetFloatByHash(CL_DVAR_TITLE_SAFE_Y, "", title);
    Dvar_SetFloatByHash(CL_DVAR_USER_SAFE_X, "", user);
    Dvar_SetFloatByHash(CL_DVAR_USER_SAFE_Y, "", user);
  }
  static const ScreenMapping* View() { return CL_GetViewScreenMapping(0); }
};

// Takes edges, not a width and height. Floats near 2000 lie about 0.0001 apart, so kEps lets
// rounding through but not a real shift.
void ExpectRect(const ScreenRect& r, float left, float top, float right, float bottom) {
  EXPECT_NEAR(r.left, left, kEps);
  EXPECT_NEAR(r.top, top, kEps);
  EXPECT_NEAR(r.right, right, kEps);
  EXPECT_NEAR(r.bottom, bottom, kEps);
}

TEST_F(ScreenPlacementTest, TheCentredFourByThreeArea) {
  struct Case {
    int w, h;
    float aspectFactor;
    // The largest 4:3 area that fits, in pixels, and its left margin. At 1920 x 1080 the width is
    // 1080 * 4 / 3 = 1440 and the margin (1920 - 1440) / 2 = 240. With pixels 4/3 as wide as tall,
    // 1440 / 1.3333 = 1080 and the margin grows to 420. At 1280 x 1024 the width is the limit, so
    // the height becomes 1280 * 3 / 4 = 960.
    float width43, height43, offsetX;
  };
  const Case cases[] = {
      {1920, 1080, 1.0f, 1440, 1080, 240},
      {1280, 1024, 1.0f, 1280, 960, 0},  // narrower than 4:3: the area is cut vertically
      {640, 480, 1.0f, 640, 480, 0},
      {1920, 1080, 1.3333334f, 1080, 1080, 420},  // pixels a third wider than tall
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.aspectFactor);
    Screen(c.w, c.h, c.aspectFactor);
    const ScreenMapping* m = View();
    EXPECT_NEAR(m->scaleX, c.width43 / 640, kEps);
    EXPECT_NEAR(m->scaleY, c.height43 / 480, kEps);
    EXPECT_NEAR(m->inverseScaleX, 640 / c.width43, kEps);
    EXPECT_NEAR(m->inverseScaleY, 480 / c.height43, kEps);
    EXPECT_NEAR(m->fullScaleX, c.w / 640.0f, kEps);
    EXPECT_NEAR(m->fullScaleY, c.h / 480.0f, kEps);
    EXPECT_NEAR(m->offsetX, c.offsetX, kEps);
    EXPECT_EQ(m->originX, 0.0f);
    EXPECT_EQ(m->width, static_cast<float>(c.w));
    EXPECT_EQ(m->height, static_cast<float>(c.h));
  }
  // The last case left the wide-pixel aspect factor in place. With square pixels again, code 0
  // gives 640 * 2.25 + 240 = 1680, the right edge of the 4:3 area, and code 4 stretches by 1920 /
  // 640 = 3 to the full width.
  Screen(1920, 1080, 1.0f);
  EXPECT_NEAR(CL_ScreenMappingApplyX(View(), 0, 0), 240, kEps);
  EXPECT_NEAR(CL_ScreenMappingApplyX(View(), 640, 0), 1680, kEps);
  EXPECT_NEAR(CL_ScreenMappingApplyX(View(), 640, 4), 1920, kEps);
}

TEST_F(ScreenPlacementTest, SafeAreasInPixelsAndVirtualUnits) {
  SafeFractions(0.9f, 0.8f);
  CL_RebuildScreenMappings();
  const ScreenMapping* m = View();
  ExpectRect(m->titleSafePixels, 96, 54, 1824, 1026);
  ExpectRect(m->userSafePixels, 192, 108, 1728, 972);
  // Across through the 4:3 area, down through the whole height.
  ExpectRect(m->titleSafeVirtual, 96 * 640 / 1440.0f, 54 * 480 / 1080.0f, 1824 * 640 / 1440.0f, 1026 * 480 / 1080.0f);
  // Virtual edges are pixels divided by the 4:3 scale of 2.25, without first taking off the 240
  // pixel margin: 192 becomes 85.33.
  ExpectRect(m->userSafeVirtual, 192 * 640 / 1440.0f, 108 * 480 / 1080.0f, 1728 * 640 / 1440.0f, 972 * 480 / 1080.0f);

  // A change waits for the next rebuild; "resetViewport" is one.
  SafeFractions(1.0f, 1.0f);
  ExpectRect(View()->titleSafePixels, 96, 54, 1824, 1026);
  Cmd_ExecuteString(0, 0, "resetViewport");
  ExpectRect(View()->titleSafePixels, 0, 0, 1920, 1080);
}

TEST_F(ScreenPlacementTest, EveryAlignmentCodeOfOneCoordinate) {
  SafeFractions(0.9f, 0.8f);
  CL_RebuildScreenMappings();
  // x = 100 and y = 100 on 1920 x 1080: 225 pixels at scale 2.25; title-safe 96, 54, 1824,
  // 1026; user safe 192, 108, 1728, 972.
  struct Case {
    int code;
    float x;
    float y;
  };
  const Case cases[] = {
      {0, 465, 225},           {1, 321, 279},           {2, 1185, 765},  {3, 2049, 1251}, {4, 300, 225},
      {5, 100, 100},           {6, 100 * 640 / 1440.0f, 100 * 480 / 1080.0f}, {7, 1185, 765},  {8, 417, 333},
      {9, 1185, 765},          {10, 1953, 1197},        {11, 465, 225},  {12, 225, 225},  {13, 465, 225},
      {99, 465, 225},
  };
  // Codes 1 to 3 add the scaled 225 to the title-safe start, the centre and the title-safe end: 96
  // + 225 = 321, 960 + 225 = 1185, 1824 + 225 = 2049. Codes 8 to 10 do the same with the user-safe
  // area. Code 5 leaves pixels alone, 6 turns pixels into virtual units, and 12 scales without the
  // 240 margin. The unlisted code 99 gives the same result as 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_NEAR(CL_ScreenMappingApplyX(View(), 100, c.code), c.x, kEps);
    EXPECT_NEAR(CL_ScreenMappingApplyY(View(), 100, c.code), c.y, kEps);
  }
}

// 1280 x 1024 is narrower than 4:3: only the safe-area codes and the centre move a
// coordinate down.
TEST_F(ScreenPlacementTest, NoVerticalOffsetOnANarrowScreen) {
  Screen(1280, 1024, 1.0f);
  struct Case {
    int code;
    float top;     // y = 0
    float bottom;  // y = 480
  };
  const Case cases[] = {
      {0, 0, 960},   {1, 0, 960},      {2, 512, 1472}, {3, 1024, 1984}, {4, 0, 1024}, {5, 0, 480},
      {6, 0, 240},   {7, 512, 1472},   {8, 0, 960},    {9, 512, 1472},  {10, 1024, 1984},
      {11, 0, 960},  {12, 0, 960},     {13, 0, 960},
  };
  // The scale is 960 / 480 = 2, so code 0 ends at 960 and leaves the last 64 rows unused, while
  // code 4 stretches to 1024. Code 2 starts at 1024 / 2 = 512 and ends at 512 + 960 = 1472. The
  // safe areas are the full screen here, so codes 1 and 8 start at 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_NEAR(CL_ScreenMappingApplyY(View(), 0, c.code), c.top, kEps);
    EXPECT_NEAR(CL_ScreenMappingApplyY(View(), 480, c.code), c.bottom, kEps);
  }
}

TEST_F(ScreenPlacementTest, RectanglesAndTheCodeThatKeepsTheCentre) {
  struct Case {
    int horizontal, vertical;
    float x, y, w, h;
  };
  // The rectangle 100, 200, 40 x 40 on 1920 x 1080.
  const Case cases[] = {
      {0, 0, 465, 450, 90, 90},
      {11, 11, 100 + 20 - 45, 200 + 20 - 45, 90, 90},  // the centre stays at 120, 220
      {4, 4, 300, 450, 120, 90},
      {5, 5, 100, 200, 40, 40},
      {6, 6, 100 * 640 / 1440.0f, 200 * 480 / 1080.0f, 40 * 640 / 1440.0f, 40 * 480 / 1080.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizontal);
    // Reset for each case because the call overwrites all four. Sizes take the scale but no
    // offset: under code 4 the width is 40 * 3 = 120, and under code 11 a 90 pixel box around 120
    // starts at 75.
    float x = 100, y = 200, w = 40, h = 40;
    CL_ApplyScreenMapping(View(), &x, &y, &w, &h, c.horizontal, c.vertical);
    EXPECT_NEAR(x, c.x, kEps);
    EXPECT_NEAR(y, c.y, kEps);
    EXPECT_NEAR(w, c.w, kEps);
    EXPECT_NEAR(h, c.h, kEps);
  }
}

TEST_F(ScreenPlacementTest, ClampingKeepsRectanglesInTheTitleSafeArea) {
  SafeFractions(0.9f, 1.0f);
  CL_RebuildScreenMappings();
  struct Case {
    float x, w;  // pixels (code 5), across; the same numbers are used down
    float cx, cw;
    float cy, ch;
  };
  const Case cases[] = {
      {1900, 50, 1824, 0, 1026, 0},  // wholly right (and below): on the bound, empty
      {50, 100, 96, 54, 54, 96},     // cut on the left (and top)
      {0, 50, 96, 0, 54, 0},         // wholly left: empty
      {1000, 900, 1000, 824, 1000, 26},
      {200, 100, 200, 100, 200, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // Across, the bounds are 96 to 1824; down, 54 to 1026. The moved edge shortens the size and
    // the opposite edge stays: 50 to 150 becomes 96 to 150, width 54. For 1000 to 1900, the far
    // edge is cut instead, leaving 824 across and 26 down.
    float x = c.x, y = c.x, w = c.w, h = c.w;
    CL_ApplyScreenMappingClamped(View(), &x, &y, &w, &h, 5, 5);
    EXPECT_NEAR(x, c.cx, kEps);
    EXPECT_NEAR(w, c.cw, kEps);
    EXPECT_NEAR(y, c.cy, kEps);
    EXPECT_NEAR(h, c.ch, kEps);
  }
}

TEST_F(ScreenPlacementTest, ThePlacementModePicksTheMapping) {
  EXPECT_EQ(CL_GetPlacementMode(), 3);
  const ScreenMapping* view = CL_GetActiveScreenMapping(0);
  EXPECT_EQ(view, View());
  CL_SetPlacementMode1();
  // Pushed on top of mode 1, so that the pop has to bring back 1 and not the mode 3 the test began
  // with.
  CL_PushPlacementMode2();
  const ScreenMapping* second = CL_GetActiveScreenMapping(0);
  EXPECT_NE(second, view);
  // Mode 2 has a mapping object of its own, hence different addresses but equal bytes.
  EXPECT_EQ(memcmp(second, view, sizeof(ScreenMapping)), 0) << "built from the same inputs";
  CL_PopPlacementMode();
  EXPECT_EQ(CL_GetPlacementMode(), 1);
  CL_SetPlacementMode0();
  EXPECT_EQ(CL_GetActiveScreenMapping(0), view);
  // Puts back the mode expected at the start; the fixture's TearDown does not restore it.
  CL_SetPlacementMode3();
}

TEST_F(ScreenPlacementTest, ScreenTilingZoomsAndShifts) {
  EXPECT_EQ(CL_GetScreenScaleX(), 1.0f);
  const GfxScreenTiling tiling = {true, 2.0f, 4.0f, 0.5f, 0.25f};
  R_SetScreenTilingForTest(&tiling);
  EXPECT_EQ(CL_GetScreenScaleX(), 2.0f);
  EXPECT_EQ(CL_GetScreenScaleY(), 4.0f);
  // 100 x 2 - 1920 x 2 x 0.5 and 100 x 4 - 1080 x 4 x 0.25.
  EXPECT_NEAR(CL_ScreenMappingApplyX(View(), 100, 5), -1720, kEps);
  EXPECT_NEAR(CL_ScreenMappingApplyY(View(), 100, 5), -680, kEps);
  float x = 100, y = 100, w = 10, h = 10;
  CL_ApplyScreenMapping(View(), &x, &y, &w, &h, 5, 5);
  EXPECT_NEAR(x, -1720, kEps);
  EXPECT_NEAR(y, -680, kEps);
  EXPECT_NEAR(w, 20, kEps);
  EXPECT_NEAR(h, 40, kEps);
  x = 100, y = 100, w = 10, h = 10;
  // Only the zoom is applied here, without the shift: 100 * 2 = 200 where the mapping above gave
  // -1720.
  CL_ScaleByScreenTiling(&x, &y, &w, &h);
  EXPECT_NEAR(x, 200, kEps);
  EXPECT_NEAR(y, 400, kEps);
  EXPECT_NEAR(w, 20, kEps);
  EXPECT_NEAR(h, 40, kEps);
}

}  // namespace
