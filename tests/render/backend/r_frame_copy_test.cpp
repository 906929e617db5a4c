#include "render/backend/r_frame_copy.h"

#include <gtest/gtest.h>

#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_backend_data.h"

namespace {

TEST(FrameCopyFadeTest, AlphaFallsOffOverTheDuration) {
  struct Case {
    int32_t elapsed, duration;
    int alpha;  // -1: nothing drawn
  } cases[] = {
      {0, 1000, 252},    // min(0.99, 1) x 255 + 0.5
      {250, 1000, 81},   // 0.01^0.25 = 0.3162
      {1000, 1000, -1},
      {-1, 1000, -1},    // the copy lies ahead of the view time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(R_FrameCopyFadeAlpha(c.elapsed, c.duration), c.alpha) << c.elapsed;
  }
}

class FrameCopyTest : public BackEndPassTest {
 protected:
  void SetUp() override {
    BackEndPassTest::SetUp();
    R_ResetFrameCopyTimes();
    R_MakeTargetCurrent(R_RENDERTARGET_FRAME_BUFFER);
  }
  static void RunAt(int32_t viewTime, const GfxCmdHeader* (*handler)(const GfxCmdHeader**), GfxCmdHeader* cmd) {
    State()->viewTime = viewTime;
    const GfxCmdHeader* cursor = cmd;
    handler(&cursor);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(cursor), reinterpret_cast<const uint8_t*>(cmd) + cmd->size);
  }
  static GfxCmdDrawFrameCopyFade Fade(int32_t duration) {
    GfxCmdDrawFrameCopyFade cmd = {};
    cmd.header = {sizeof(cmd), RC_DRAW_FRAME_COPY_FADE, 0};
    cmd.durationMs = duration;
    cmd.w = cmd.h = 1.0f;
    return cmd;
  }
  // The alpha byte of the fade's quad, or -1 when it drew none.
  static int FadeAlphaAt(int32_t viewTime) {
    GfxCmdDrawFrameCopyFade fade = Fade(1000);
    R_ResetTess2D();
    RunAt(viewTime, R_CmdDrawFrameCopyFade, &fade.header);
    const Tess2D* tess = R_GetTess2D();
    if (!tess->vertexCount) return -1;
    return static_cast<int>(tess->verts[0].color >> 24);
  }
};

// The fade measures from the last frame copy of its client; a second copy at the same view
// time, or one after a hint at that time, does not move it.
TEST_F(FrameCopyTest, CopiesAndHintsShareTheLastCopyTime) {
  GfxCmdFrameCopy copy = {{sizeof(copy), RC_FRAME_COPY, 0}, 0};
  GfxCmdFrameCopyRect hint = {{sizeof(hint), RC_FRAME_COPY_RECT, 0}, 0, 0, 1, 1, 0};
  EXPECT_EQ(FadeAlphaAt(100), -1) << "no saved screen yet";
  RunAt(500, R_CmdFrameCopy, &copy.header);
  EXPECT_FALSE(R_IsSavedScreenUndefined());
  EXPECT_EQ(FadeAlphaAt(750), 81);
  EXPECT_EQ(FadeAlphaAt(500), 252);
  EXPECT_EQ(FadeAlphaAt(1500), -1);
  EXPECT_EQ(FadeAlphaAt(400), -1);
  EXPECT_EQ(DrawnMaterials().size(), 0u) << "the fade's quad waits in the batch";
  EXPECT_EQ(std::string(R_GetTess2D()->material->info.name), "shellshock");

  RunAt(900, R_CmdFrameCopyHint, &hint.header);
  RunAt(900, R_CmdFrameCopy, &copy.header);
  EXPECT_EQ(FadeAlphaAt(1150), 81) << "the hint recorded 900 and the copy at 900 did nothing";
}

TEST_F(FrameCopyTest, ViewTexRectIsTheViewOverTheRenderSize) {
  GfxViewInfo view = {};
  view.sceneViewport = {0, 0, 1280, 720};
  GfxTexRect r = R_GetViewTexRect(&view);
  EXPECT_FLOAT_EQ(r.uL, 0.0f);
  EXPECT_FLOAT_EQ(r.vT, 0.0f);
  EXPECT_FLOAT_EQ(r.uR, 1.0f);
  EXPECT_FLOAT_EQ(r.vB, 1.0f);
  view.sceneViewport = {640, 180, 320, 360};
  r = R_GetViewTexRect(&view);
  EXPECT_FLOAT_EQ(r.uL, 0.5f);
  EXPECT_FLOAT_EQ(r.vT, 0.25f);
  EXPECT_FLOAT_EQ(r.uR, 0.75f);
  EXPECT_FLOAT_EQ(r.vB, 0.75f);
}

TEST_F(FrameCopyTest, BlendTakesItsGreyAndAlphaBytes) {
  GfxCmdFrameCopy copy = {{sizeof(copy), RC_FRAME_COPY, 0}, 0};
  RunAt(500, R_CmdFrameCopy, &copy.header);
  GfxCmdDrawFrameCopyBlend blend = {};
  blend.header = {sizeof(blend), RC_DRAW_FRAME_COPY_BLEND, 0};
  blend.blendA = 0.5f;
  blend.blendB = 1.0f;
  blend.w = blend.h = 1.0f;
  RunAt(0, R_CmdDrawFrameCopyBlend, &blend.header);
  const Tess2D* tess = R_GetTess2D();
  ASSERT_EQ(tess->vertexCount, 4u);
  EXPECT_EQ(std::string(tess->material->info.name), "shellshock_flashed");
  EXPECT_EQ(tess->verts[0].color, 0xFF808080u);  // grey 128 (0.5 x 255 + 0.5), alpha 255
}

// The saved screen is resolved from a target of its size; the frame buffer (no image of its
// own) and a target of another size leave it as it was.
TEST_F(FrameCopyTest, TheSavedScreenIsResolvedOnlyFromATargetOfItsSize) {
  const GfxRenderTarget* saved = R_GetRenderTarget(R_RENDERTARGET_SAVED_SCREEN);
  ASSERT_TRUE(saved->image && saved->image->texture);
  int sameSize = -1, otherSize = -1;
  for (int id = 0; id < static_cast<int>(R_RENDERTARGET_COUNT); id++) {
    const GfxRenderTarget* t = R_GetRenderTarget(static_cast<GfxRenderTargetId>(id));
    if (id == static_cast<int>(R_RENDERTARGET_SAVED_SCREEN) || !t->image || !t->image->texture) continue;
    const bool same = t->width == saved->width && t->height == saved->height;
    if (same && sameSize < 0) sameSize = id;
    if (!same && otherSize < 0) otherSize = id;
  }
  ASSERT_GE(sameSize, 0);
  ASSERT_GE(otherSize, 0);
  const struct {
    int target;
    int copies;
  } cases[] = {{R_RENDERTARGET_FRAME_BUFFER, 0}, {sameSize, 1}, {otherSize, 0}};
  for (const auto& c : cases) {
    R_MakeTargetCurrent(static_cast<GfxRenderTargetId>(c.target));
    Gpu_ClearRecords();
    R_UpdateSavedScreen();
    EXPECT_EQ(Gpu_CountRecords("CopyResource"), c.copies) << c.target;
  }
}

}  // namespace
