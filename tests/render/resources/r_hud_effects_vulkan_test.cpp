// The HUD effects drawn by the Vulkan device (lavapipe without a GPU) over a scene of one colour,
// read back and compared with the colours computed here, with the validation layers watching.

#include <gtest/gtest.h>

#include "render/resources/post/r_hud_effects.h"
#include "render/resources/r_vulkan_pass_fixture.h"

namespace {

const float kScene[4] = {0.25f, 0.5f, 0.75f, 1.0f};

class HudEffectsVulkanTest : public PassVulkanTest {
 protected:
  void Draw() {
    ClearScene(kScene, 0.0f);
    view_->hudFx.effectsOn = 1;
    R_DrawHudEffects(view_.get());
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
  static void ExpectScene(const float* want) {
    for (const uint32_t at : {3u, kRender / 2, kRender - 5}) {
      const std::vector<float> got = ScenePixel(at, at);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], want[c], want[c] / 32 + 1e-3f) << "channel " << c << " at " << at;
    }
  }
};

TEST_F(HudEffectsVulkanTest, AFlashAddsItsFadedColour) {
  const float red[3] = {0.5f, 0.0f, 0.25f};
  view_->hudFx.time = 1000;
  R_AddHudFlash(&view_->hudFx, red, 2.0f, -500);  // 0.5 s of 2 gone: three quarters left
  Draw();
  const float want[3] = {0.25f + 0.375f, 0.5f, 0.75f + 0.1875f};
  ExpectScene(want);
}

TEST_F(HudEffectsVulkanTest, SonarVisionTintsTheScenesLuminance) {
  HudFxState& s = view_->hudFx;
  s.sonarOn = 1;
  const float sonar[4] = {0.0f, 1.0f, 0.5f, 1.0f};
  std::memcpy(s.sonar, sonar, sizeof(sonar));
  Draw();
  const float y = 0.2126f * 0.25f + 0.7152f * 0.5f + 0.0722f * 0.75f;
  const float want[3] = {0.0f, y, 0.5f * y};
  ExpectScene(want);
}

}  // namespace
