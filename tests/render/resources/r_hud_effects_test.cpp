// The HUD effect state (flashes and pings with their limits and ids), the flash a view shows, and
// the draws the pass makes on the recording device with the constants each one reads.

#include "render/resources/post/r_hud_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "support/render_recording_fixture.h"

namespace {

// One draw as the hook saw it. a and b hold copies of the HUDFX_PARMS and HUDFX_PARMS2 constants,
// taken at that draw because later draws may set them again.
struct Draw {
  std::string material;
  float a[4], b[4];
};
// Global because the draw hook is a plain function without arguments. The draw fixture empties it
// before each test.
std::vector<Draw> s_draws;

void RecordDraw() {
  const Tess2D* tess = R_GetTess2D();
  Draw d;
  // A draw with no material, or one without a name, is recorded as an empty string, since a
  // std::string must not be built from null.
  d.material = tess->material && tess->material->info.name ? tess->material->info.name : "";
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  std::memcpy(d.a, R_GetCodeConstant(state, CONST_SRC_CODE_HUDFX_PARMS), sizeof(d.a));
  std::memcpy(d.b, R_GetCodeConstant(state, CONST_SRC_CODE_HUDFX_PARMS2), sizeof(d.b));
  s_draws.push_back(d);
}

const float kRed[3] = {1, 0, 0};

// Five flashes fit. An id of 0 means refused, so the ids given out must be non-zero, and here each
// is larger than the one before.
TEST(HudEffectStateTest, ASixthFlashIsRefusedAndChangesNothing) {
  HudFxState s = {};
  s.time = 100;
  uint32_t ids[5];
  for (uint32_t& id : ids) id = R_AddHudFlash(&s, kRed, 1.0f, 50);
  for (int i = 1; i < 5; i++) EXPECT_GT(ids[i], ids[i - 1]);
  EXPECT_NE(ids[0], 0u);
  // The start is the state's time plus the delay: 100 + 50 = 150.
  EXPECT_EQ(s.flashes[0].startTime, 150);
  const HudFxState before = s;
  EXPECT_EQ(R_AddHudFlash(&s, kRed, 2.0f, 0), 0u);
  // Comparing the whole state catches a refused add that still writes anywhere in it.
  EXPECT_EQ(std::memcmp(&before, &s, sizeof(s)), 0);
  R_ClearHudFlashes(&s);
  EXPECT_EQ(s.flashCount, 0u);
}

TEST(HudEffectStateTest, AFifthPingIsRefused) {
  HudFxState s = {};
  const float at[3] = {1, 2, 3};
  for (int i = 0; i < R_HUDFX_MAX_PINGS; i++) EXPECT_NE(R_AddHudPing(&s, kRed, at, 100, 10, 2, 0), 0u);
  EXPECT_EQ(R_AddHudPing(&s, kRed, at, 100, 10, 2, 0), 0u);
  EXPECT_EQ(s.pingCount, static_cast<uint32_t>(R_HUDFX_MAX_PINGS));
  R_ClearHudPings(&s);
  EXPECT_EQ(s.pingCount, 0u);
}

// A flash ends at its start plus its duration, with starts in milliseconds and durations in
// seconds. {0, 1.0} and {500, 1.0} end at 1000 and 1500, so index 1 is shown; {0, 1.0} and {500,
// 0.5} both end at 1000, so index 0 stays. A negative duration beats even an end at 14000.
TEST(HudEffectStateTest, TheShownFlashIsTheLastToEndUnlessOneNeverFades) {
  struct Flash {
    int32_t start;
    float duration;
  };
  struct Case {
    const char* name;
    std::vector<Flash> flashes;
    // Index into flashes of the one shown, or -1 for none.
    int want;
  };
  const Case cases[] = {
      {"none", {}, -1},
      {"the later end", {{0, 1.0f}, {500, 1.0f}}, 1},
      {"equal ends keep the earlier", {{0, 1.0f}, {500, 0.5f}}, 0},
      {"a negative duration wins", {{0, 9.0f}, {0, -1.0f}, {5000, 9.0f}}, 1},
      {"the last negative one wins", {{0, -1.0f}, {0, -2.0f}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HudFxState s = {};
    for (const Flash& f : c.flashes) {
      // With a delay of 0, the state's time becomes the flash's start, so moving the clock before
      // each add places the flashes.
      s.time = f.start;
      R_AddHudFlash(&s, kRed, f.duration, 0);
    }
    EXPECT_EQ(R_ChooseHudFlash(&s), c.want);
  }
}

class HudEffectsDrawTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    // The immediate context's cache may still name the views of an earlier device's targets.
    BackEndPassTest::ResetDrawState();
    // The view is value-initialised for each test, so the effects stay off until a test sets
    // effectsOn.
    view_ = std::make_unique<GfxViewInfo>();
    view_->sceneViewport = {0, 0, 64, 32};
    view_->pingPong.target[0] = R_RENDERTARGET_SCENE;
    view_->pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
    s_draws.clear();
    R_SetTess2DDrawHookForTest(RecordDraw);
  }
  void TearDown() override {
    // The hook is global and would go on recording the draws of later tests if it stayed set.
    R_SetTess2DDrawHookForTest(nullptr);
    RecordingDeviceTest::TearDown();
  }
  std::unique_ptr<GfxViewInfo> view_;
};

TEST_F(HudEffectsDrawTest, NothingIsDrawnWhileTheEffectsAreOff) {
  // A flash that never fades would be shown at any time, so only effectsOn being 0 keeps the list
  // empty.
  R_AddHudFlash(&view_->hudFx, kRed, -1.0f, 0);
  R_DrawHudEffects(view_.get());
  EXPECT_TRUE(s_draws.empty());
}

TEST_F(HudEffectsDrawTest, EachEffectDrawsWithItsConstants) {
  HudFxState& s = view_->hudFx;
  s.effectsOn = 1;
  s.time = 3000;
  s.sonarOn = 1;
  const float sonar[4] = {1, 2, 3, 4};
  std::memcpy(s.sonar, sonar, sizeof(sonar));
  const float at[3] = {10, 20, 30};
  // The clock is set back for each add so that the ping and the flash start at 1000 and 2000, then
  // moved to 3000 for drawing.
  s.time = 1000;
  R_AddHudPing(&s, kRed, at, 100.0f, 50.0f, 4.0f, 0);  // 2 s in: t = fmod(0.5, 4) = 0.5
  s.time = 2000;
  R_AddHudFlash(&s, kRed, 4.0f, 0);  // 1 s of 4: fade 0.75
  s.time = 3000;
  s.harmonicBreachOn = 1;
  // Eight different values show which element ends up in which component.
  for (int i = 0; i < 8; i++) s.harmonicBreach[i] = static_cast<float>(i);
  R_DrawHudEffects(view_.get());
  // The scene is copied for the two that read it, first.
  ASSERT_EQ(s_draws.size(), 5u);
  EXPECT_EQ(s_draws[0].material.find("_hss"), std::string::npos) << s_draws[0].material;
  // With the copy removed, indices 0 to 3 are the four effects in drawing order.
  s_draws.erase(s_draws.begin());
  EXPECT_EQ(s_draws[0].material, "sonar_vision_hss");
  EXPECT_EQ(std::vector<float>(s_draws[0].b, s_draws[0].b + 4), std::vector<float>(sonar, sonar + 4));
  EXPECT_EQ(s_draws[1].material, "radar_ping_hss");
  // fade = clamp(100 x 0.5 / 50, 0, 1)^2 = 1
  EXPECT_EQ(std::vector<float>(s_draws[1].a, s_draws[1].a + 4), (std::vector<float>{10, 20, 30, 50}));
  EXPECT_EQ(std::vector<float>(s_draws[1].b, s_draws[1].b + 4), (std::vector<float>{1, 0, 0, 0.5f}));
  EXPECT_EQ(s_draws[2].material, "radar_highlight_hss");
  EXPECT_EQ(std::vector<float>(s_draws[2].b, s_draws[2].b + 4), (std::vector<float>{0.75f, 0, 0, 1}));
  EXPECT_EQ(s_draws[3].material, "harmonic_breach_hss");
  // The first four elements arrive with the middle two swapped (0, 2, 1, 3), the last four in
  // their own order.
  EXPECT_EQ(std::vector<float>(s_draws[3].a, s_draws[3].a + 4), (std::vector<float>{0, 2, 1, 3}));
  EXPECT_EQ(std::vector<float>(s_draws[3].b, s_draws[3].b + 4), (std::vector<float>{4, 5, 6, 7}));
}

TEST_F(HudEffectsDrawTest, ANeverFadingFlashStaysAtFullStrength) {
  HudFxState& s = view_->hudFx;
  s.effectsOn = 1;
  R_AddHudFlash(&s, kRed, -1.0f, 0);
  // The flash was added at time 0, so a full minute has passed and the red is still 1.
  s.time = 60000;
  R_DrawHudEffects(view_.get());
  // A flash alone needs no copy of the scene, so its own draw is the only one.
  ASSERT_EQ(s_draws.size(), 1u);
  EXPECT_EQ(std::vector<float>(s_draws[0].b, s_draws[0].b + 4), (std::vector<float>{1, 0, 0, 0}));
}

}  // namespace
