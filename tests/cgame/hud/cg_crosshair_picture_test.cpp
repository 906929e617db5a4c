// The crosshair as a player sees it: the centre reticle and the four arms around the screen's
// centre, each arm its material turned to face outwards, drawn by the Vulkan device (lavapipe
// without a GPU, validation layers on) into an offscreen target of 320 x 240 pixels and compared
// with a stored reference picture within 1 % (Q7_WRITE_REFERENCE_PICTURES=1 writes it instead).
// Where the arms sit and which way they are turned is checked pixel by pixel as well.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_crosshair_weapon.h"
#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_crosshair.h"
#include "cgame/hud/cg_crosshair_services.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "support/draw2d_commands.h"
#include "support/picture_device_2d.h"
#include "support/reference_picture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 320, kHeight = 240;  // half a pixel a virtual unit

fs::path ReferencePath(const std::string& name) {
  return fs::path(Q7_SOURCE_DIR) / "tests/cgame/hud/pictures" / (name + ".ppm");
}

class CrosshairPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    const std::string missing = device_.Start(kWidth, kHeight);
    if (!missing.empty()) GTEST_SKIP() << missing;
    R_InitCommandLists();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, kWidth, kHeight, kWidth, kHeight);
    CG_RegisterCrosshairDvars();
    Dvar_SetIntByHash(Dvar_HashName("cg_crosshairOff"), "cg_crosshairOff", 0);
    CG_ResetServerHandlerState(0);  // the HUD shows from the client game's start
    CgActiveFrameState* cg = CG_GetActiveFrameState(0);
    cg->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;
    cg->scene.tanHalfFovX = 1.0f;
    cg->scene.tanHalfFovY = 0.75f;
    cg->scene.viewport = {0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)};
    PlayerState* ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    ps->weapon = 1;
    *CG_ClientGameState(0) = CgClientGameState{};
    // The reticle a white square; an arm white at its outer end, red at the end facing the
    // centre, so that each arm's turn shows.
    for (int y = 0; y < 8; y++) {
      for (int x = 0; x < 8; x++) {
        uint8_t* arm = &arm_.texels[(y * 8 + x) * 4];
        arm[0] = 255;
        arm[1] = arm[2] = y < 4 ? 255 : 0;
        arm[3] = 255;
        uint8_t* dot = &reticle_.texels[(y * 8 + x) * 4];
        dot[0] = dot[1] = dot[2] = dot[3] = 255;
      }
    }
    weapons_ = std::make_unique<TestCrosshairWeapons>(1);
    BgCrosshairFields fields{};
    fields.centerReticle = &reticle_.material;
    fields.centerReticleSize = 8;
    fields.arms = &arm_.material;
    fields.armSize = 24;
    fields.minArmDistance = 16;
    weapons_->Set(1, fields);
  }
  void TearDown() override {
    weapons_.reset();
    R_ShutdownCommandLists();
    device_.Stop();
  }

  q7test::PictureDevice2D device_;
  std::unique_ptr<TestCrosshairWeapons> weapons_;
  q7test::TestImage arm_{8, 8}, reticle_{8, 8};
};

TEST_F(CrosshairPictureTest, TheReticleAndTheFourArmsTurnedOutwardsAroundTheCentre) {
  CG_DrawCrosshair(0);
  const q7test::RgbPicture picture = device_.Draw(R_GetCurrentCommandList());
  if (picture.rgb.empty()) return;
  q7test::ExpectLikeReference(ReferencePath("crosshair"), "crosshair", picture);
  const auto colour = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = picture.At(x, y);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  // The centre (160, 120): the 8-unit reticle is 4 pixels wide.
  EXPECT_EQ(colour(160, 120), "255,255,255");
  EXPECT_EQ(colour(160, 125), "0,0,0") << "nothing between the reticle and the arms";
  // Each arm 24 units (12 pixels) long, 16 units (8 pixels) from the centre: its outer half white,
  // its inner half red.
  const struct {
    const char* arm;
    uint32_t outerX, outerY, innerX, innerY;
  } arms[] = {
      {"top", 160, 103, 160, 110},
      {"right", 177, 120, 170, 120},
      {"bottom", 160, 137, 160, 130},
      {"left", 143, 120, 150, 120},
  };
  for (const auto& a : arms) {
    SCOPED_TRACE(a.arm);
    EXPECT_EQ(colour(a.outerX, a.outerY), "255,255,255");
    EXPECT_EQ(colour(a.innerX, a.innerY), "255,0,0");
  }
  // Nothing far from the centre.
  EXPECT_EQ(colour(40, 40), "0,0,0");
  EXPECT_EQ(colour(280, 200), "0,0,0");
}

}  // namespace
