/*
 * Checks the values the renderer derives from its settings before a window or targets are made:
 * window mode, size and placement, scene, render and shadow sizes, feature flags, aspects and the
 * list of render resolutions. A test writes settings as dvar text, calls the function and compares
 * the result, with a single 1920x1080 monitor as the display. The rows of a table run one after
 * another on the same settings, so a row has to set each value that an earlier row changed. The
 * published configuration outlives a test and is put back by hand.
 */
#include "render/backend/r_window.h"

#include <gtest/gtest.h>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "render/backend/r_display_fixture.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_rendertarget.h"
#include "support/render_recording_fixture.h"

namespace {

class WindowParmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererSettings();
    ASSERT_TRUE(R_TestUseOneDisplay(1920, 1080));
  }
  // Drops the settings, so that values one test wrote do not reach the next, whose SetUp prepares
  // them again.
  void TearDown() override { Dvar_Shutdown(); }

  static void Set(Dvar* dvar, const char* text) { Dvar_SetFromString(dvar, text); }
};

// The display is one 1920x1080 monitor.
TEST_F(WindowParmsTest, ModesSizesAndPlacement) {
  struct Case {
    const char* fullscreen;
    const char* borderless;
    const char* width;
    const char* height;
    const char* aspect;
    // The mode comes from the two switches: 0, 0 gives 2 (a framed window), 1, 0 gives 0 (full
    // screen) and 1, 1 gives 1 (borderless). In the last two the monitor's size replaces the
    // window's 100 x 100, and borderless ignores the aspect setting as a framed window does.
    uint32_t mode, displayWidth, displayHeight;
    int32_t x, y;
    uint32_t aspectMode;
    // "wide 21:9" stands for 2560 / 1080 = 2.3703704, not for 21 / 9 = 2.3333.
    float aspectRatio;
  } cases[] = {
      // A framed window is at least 320x180; -1, -1 places its outer corner there.
      {"0", "0", "100", "100", "auto", 2, 320, 180, -1, -1, 0, 320.0f / 180.0f},
      {"0", "0", "1280", "1024", "auto", 2, 1280, 1024, -1, -1, 0, 1.25f},
      // The aspect setting counts only in full screen.
      {"0", "0", "1280", "720", "wide 21:9", 2, 1280, 720, -1, -1, 0, 1280.0f / 720.0f},
      {"1", "0", "100", "100", "wide 21:9", 0, 1920, 1080, 0, 0, 4, 2.3703704f},
      {"1", "0", "100", "100", "standard", 0, 1920, 1080, 0, 0, 1, 1.3333334f},
      {"1", "0", "100", "100", "wide 16:10", 0, 1920, 1080, 0, 0, 2, 1.6f},
      {"1", "1", "100", "100", "wide 21:9", 1, 1920, 1080, 0, 0, 0, 1920.0f / 1080.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fullscreen << c.borderless << " " << c.width << "x"
                                    << c.height << " " << c.aspect);
    Set(r_fullscreen, c.fullscreen);
    Set(r_borderless, c.borderless);
    Set(r_windowWidth, c.width);
    Set(r_windowHeight, c.height);
    Set(r_aspectRatio, c.aspect);
    GfxWindowParms parms = {};
    R_SetWindowParms(&parms, nullptr);
    EXPECT_EQ(parms.windowMode, c.mode);
    EXPECT_EQ(parms.displayWidth, c.displayWidth);
    EXPECT_EQ(parms.displayHeight, c.displayHeight);
    EXPECT_EQ(parms.x, c.x);
    EXPECT_EQ(parms.y, c.y);
    EXPECT_EQ(parms.aspectMode, c.aspectMode);
    EXPECT_FLOAT_EQ(parms.aspectRatio, c.aspectRatio);
    EXPECT_EQ(parms.sampleCount, 1u);
  }
}

TEST_F(WindowParmsTest, SceneAndRenderSizes) {
  struct Case {
    const char* native;
    const char* megapixels;
    const char* supersample;
    // The render size is the scene size times the samples, which go to the width first: 2 is 2 x
    // 1, 4 is 2 x 2, 8 is 4 x 2 and 16 is 4 x 4. A count of 3 is taken as 1. The megapixels matter
    // only when native is 0.
    uint32_t sceneWidth, sceneHeight, renderWidth, renderHeight;
  } cases[] = {
      {"1", "1.2", "1", 1920, 1080, 1920, 1080},
      // sqrt(1.2e6 / (16/9)) = 821.58; 821 * 16/9 = 1459.6.
      {"0", "1.2", "1", 1459, 821, 1459, 821},
      {"1", "1.2", "2", 1920, 1080, 3840, 1080},
      {"1", "1.2", "4", 1920, 1080, 3840, 2160},
      {"1", "1.2", "8", 1920, 1080, 7680, 2160},
      {"1", "1.2", "16", 1920, 1080, 7680, 4320},
      {"1", "1.2", "3", 1920, 1080, 1920, 1080},
  };
  // A framed window of 1920 x 1080 for all rows, so the display size stays fixed and only the
  // three settings below move the results.
  Set(r_fullscreen, "0");
  Set(r_windowWidth, "1920");
  Set(r_windowHeight, "1080");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.native << " " << c.megapixels << " x" << c.supersample);
    Set(r_nativeResolution, c.native);
    Set(r_renderMegapixels, c.megapixels);
    Set(r_supersample, c.supersample);
    GfxWindowParms parms = {};
    R_SetWindowParms(&parms, nullptr);
    EXPECT_EQ(parms.sceneWidth, c.sceneWidth);
    EXPECT_EQ(parms.sceneHeight, c.sceneHeight);
    EXPECT_EQ(parms.renderWidth, c.renderWidth);
    EXPECT_EQ(parms.renderHeight, c.renderHeight);
  }
}

TEST_F(WindowParmsTest, ShadowSizesFollowQualityAndSwitch) {
  struct Case {
    const char* quality;
    const char* shadows;
    // The sun's map has twice the spot's side in each row. With shadows off the quality no longer
    // counts, and the sizes drop to 8 and 16 but not to 0.
    uint16_t spot, sun;
  } cases[] = {
      {"Auto", "1", 512, 1024},  {"Normal", "1", 512, 1024}, {"High", "1", 1024, 2048},
      {"Extra", "1", 1536, 3072}, {"Extra", "0", 8, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    Set(r_shadowQuality, c.quality);
    Dvar_SetFromString(Dvar_FindByHash(0x7C8ED14B), c.shadows);
    GfxWindowParms parms = {};
    R_SetWindowParms(&parms, nullptr);
    EXPECT_EQ(parms.spotShadowSize, c.spot);
    EXPECT_EQ(parms.sunShadowSize, c.sun);
  }
}

TEST_F(WindowParmsTest, FeatureFlagsFollowAntiAliasingAndMasterSwitch) {
  Dvar* aa = Dvar_FindByHash(0x2CF72D9E);
  ASSERT_NE(aa, nullptr);
  struct Case {
    const char* mode;
    // The expected bits of values 2 and 4 together: 6 has both set, 4 only the higher one, 0
    // neither. The other flags are masked off, as they depend on other settings.
    uint32_t bits12;
  } cases[] = {{"None", 6}, {"FXAA", 6}, {"SMAA 1x", 4}, {"SMAA T2x", 0},
               {"Filmic SMAA 1x", 0}, {"Filmic SMAA T2x", 0}};
  Dvar_SetFromString(Dvar_FindByHash(0x7B0FAEDC), "0");  // else bit 2 is cleared whatever the mode
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Dvar_SetFromString(aa, c.mode);
    EXPECT_EQ(R_ComputeRenderFeatureFlags() & 6u, c.bits12);
  }
  Dvar_SetFromString(Dvar_FindByHash(0x603E4785), "0");
  // Here the whole word is compared: with the master switch off no flag stays set, whatever the
  // anti-aliasing mode left from the loop.
  EXPECT_EQ(R_ComputeRenderFeatureFlags(), 0u);
}

// The renderer's settings hold the highest occlusion technique before the window's feature
// choice reads it: by default the occlusion targets are made; allowing none leaves them out.
TEST_F(WindowParmsTest, TheOcclusionTargetsAreMadeUnlessNoOcclusionIsAllowed) {
  ASSERT_NE(Dvar_FindByHash(0x4996A1BD), nullptr);
  // The flag works in reverse: 0x8 set means that the occlusion targets are left out, so the
  // default reads 0.
  EXPECT_EQ(R_ComputeRenderFeatureFlags() & 0x8u, 0u);
  Dvar_SetFromString(Dvar_FindByHash(0x4996A1BD), "0");
  EXPECT_EQ(R_ComputeRenderFeatureFlags() & 0x8u, 0x8u);
}

TEST_F(WindowParmsTest, PublishedConfigurationDerivesAspects) {
  GfxWindowParms parms = {};
  parms.renderWidth = 3840;
  parms.renderHeight = 1080;
  parms.displayWidth = 1920;
  parms.displayHeight = 1080;
  parms.aspectRatio = 2.3703704f;
  R_PublishVidConfig(&parms);
  const GfxVidConfig* vid = R_GetVidConfig();
  EXPECT_EQ(vid->renderWidth, 3840u);
  EXPECT_EQ(vid->displayHeight, 1080u);
  EXPECT_FLOAT_EQ(vid->renderAspect, 3840.0f / 1080.0f);
  // The shape of one display pixel: 1080 * 2.3703704 / 1920 = 1.3333, so a pixel is a third wider
  // than high when 1920 x 1080 fills a 21:9 picture. The render pixel below uses 3840 instead and
  // comes to 0.6667.
  EXPECT_FLOAT_EQ(vid->pixelAspect, 1080.0f * 2.3703704f / 1920.0f);
  // Super-sampling 2 halves the render pixels' width against their height.
  EXPECT_FLOAT_EQ(R_GetRenderPixelAspect(), 1080.0f * 2.3703704f / 3840.0f);
  // Back to the configuration before any start, which other tests read.
  parms = {};
  parms.renderWidth = parms.sceneWidth = parms.displayWidth = 640;
  parms.renderHeight = parms.sceneHeight = parms.displayHeight = 480;
  parms.windowMode = R_WINDOW_MODE_WINDOWED;
  parms.aspectRatio = 1.3333334f;
  R_PublishVidConfig(&parms);
}

TEST_F(WindowParmsTest, RenderResolutionOptions) {
  float options[R_RENDER_RESOLUTION_OPTION_MAX];
  // 10 %, 20 % and 30 % of 1920x1080 are below 640x480; 1.2 goes before 80 % (1.327104).
  int count = R_GetRenderResolutionOptions(1920, 1080, options);
  // The choices scale both sides in steps of 10 %, so the megapixels grow with the square: 40 % is
  // 2.0736 * 0.16 = 0.331776 and 200 % is 8.2944. 40 % to 200 % makes 17, and the current
  // r_renderMegapixels, 1.2, is the 18th.
  ASSERT_EQ(count, 18);
  EXPECT_FLOAT_EQ(options[0], 0.331776f);
  EXPECT_FLOAT_EQ(options[3], 1.016064f);
  EXPECT_FLOAT_EQ(options[4], 1.2f);
  EXPECT_FLOAT_EQ(options[5], 1.327104f);
  EXPECT_FLOAT_EQ(options[17], 8.2944f);
  for (int i = 1; i < count; i++) EXPECT_LT(options[i - 1], options[i]);

  // A setting above every choice goes last; one equal to a choice is merged with it.
  Set(r_renderMegapixels, "100");
  count = R_GetRenderResolutionOptions(1920, 1080, options);
  // The setting is read on each call: 100 takes the place of 1.2 beside the same 17 steps.
  ASSERT_EQ(count, 18);
  EXPECT_FLOAT_EQ(options[17], 100.0f);
  Set(r_renderMegapixels, "0.3072");
  count = R_GetRenderResolutionOptions(640, 480, options);
  // 100 % of 640x480 is the setting itself: kept once.
  ASSERT_EQ(count, 11);
  EXPECT_FLOAT_EQ(options[0], 0.3072f);
  // 110 % of each side is 1.21 times the pixels. From 100 % to 200 % there are 11 steps; without
  // the merge the count would be 12.
  EXPECT_FLOAT_EQ(options[1], 0.3072f * 1.21f);
}

TEST_F(WindowParmsTest, MegapixelsToSize) {
  uint32_t width = 0, height = 0;
  // The width is taken from the height after truncation: 821 * 16 / 9 gives 1459, while the exact
  // 821.58 would give 1460.
  R_MegapixelsToSize(1.2f, 1920.0f / 1080.0f, &width, &height);
  EXPECT_EQ(width, 1459u);
  EXPECT_EQ(height, 821u);
  // An exact size has to come back whole: sqrt(307200 / (4 / 3)) is 480, and a rounding error just
  // below it would be truncated to 479.
  R_MegapixelsToSize(0.3072f, 4.0f / 3.0f, &width, &height);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
}

}  // namespace
