// The compass as a player sees it: the map window of a four-colour map image turned with the
// view, a friend's and a party member's arrows, a revealed enemy and the player's arrow, drawn
// by the Vulkan device (lavapipe without a GPU, validation layers on) into an offscreen target of
// 256 x 192 pixels and compared with a stored reference picture within 1 %
// (Q7_WRITE_REFERENCE_PICTURES=1 writes it instead). The colours the rules fix are checked pixel
// by pixel as well.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bgame/bg_state.h"
#include "cgame/art/cg_level_services.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/picture_device_2d.h"
#include "support/reference_picture.h"
#include "ui/menus/ui_main.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 256, kHeight = 192;

using Picture = q7test::RgbPicture;

fs::path ReferencePath(const std::string& name) {
  return fs::path(Q7_SOURCE_DIR) / "tests/cgame/hud/pictures" / (name + ".ppm");
}

class CompassPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    const std::string missing = device_.Start(kWidth, kHeight);
    if (!missing.empty()) GTEST_SKIP() << missing;
    R_InitCommandLists();
    // The virtual 640 x 480 screen on 256 x 192 pixels: 0.4 pixels a unit.
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, kWidth, kHeight, kWidth, kHeight);
    CG_RegisterCompassDvars();
    Dvar_SetFloat(const_cast<Dvar*>(g_compassDvars.scale), 1.0f);
    Dvar_SetBool(const_cast<Dvar*>(g_compassDvars.rotate), true);
    Dvar_SetFloat(const_cast<Dvar*>(g_compassDvars.range), 1500.0f);
    CG_ResetCompassRecords(0);
    CG_ResetClientInfos(0);
    CG_SetCasterView(0, false);
    *CG_GetCompassPlayerFields(0) = CgCompassPlayerFields{};
    CG_GetCompassPlayerFields(0)->remoteEntity = -1;
    CG_GetHudSetTimes()->compass = 0;
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    device_.Stop();
  }

  q7test::PictureDevice2D device_;
};

TEST_F(CompassPictureTest, TheMapTurnsWithTheViewUnderTheIcons) {
  // A map image in four quadrants: red top-left, green top-right, blue bottom-left, grey
  // bottom-right; the level 4000 x 4000 from (0, 0) with north +x, so the map's right is -y.
  q7test::TestImage map(16, 16);
  const uint8_t quadrants[4][4] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {120, 120, 120, 255}};
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) memcpy(&map.texels[(y * 16 + x) * 4], quadrants[(y / 8) * 2 + x / 8], 4);
  }
  CgCompassGlobals* g = CG_GetCompassGlobals(0);
  g->level.map = &map.material;
  g->level.north[0] = 1;
  g->level.north[1] = 0;
  g->level.size[0] = g->level.size[1] = 4000;
  // The view at the map's middle facing north-west (yaw 45): the window turns by -45 degrees.
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  cg->time = 100000;
  cg->scene = GfxSceneDef{};
  const float yaw = 45.0f * static_cast<float>(M_PI) / 180;
  const float forward[3] = {std::cos(yaw), std::sin(yaw), 0};
  memcpy(cg->scene.viewAxis[0], forward, sizeof(forward));
  cg->scene.viewAxis[2][2] = 1;
  cg->scene.viewOrigin[0] = -2000;
  cg->scene.viewOrigin[1] = -2000;
  PlayerState* ps = CG_PredictedPlayerState(0);
  *ps = PlayerState{};
  for (int i = 0; i < 4; i++) {
    CgClientInfo* ci = CG_GetClientInfo(0, i);
    ci->valid = 1;
    ci->team = i == 3 ? CG_TEAM_ALLIES : CG_TEAM_AXIS;
  }
  // A friend 600 ahead, another 600 to the left, an enemy that fired, 450 behind.
  const float ahead[2] = {forward[0], forward[1]}, left[2] = {-forward[1], forward[0]};
  const struct {
    int num;
    float along, across;
  } actors[] = {{1, 600, 0}, {2, 0, 600}, {3, -450, 0}};
  for (const auto& a : actors) {
    CompassActor& c = g->actors[a.num];
    c.updateTime = cg->time;
    c.position[0] = cg->scene.viewOrigin[0] + ahead[0] * a.along + left[0] * a.across;
    c.position[1] = cg->scene.viewOrigin[1] + ahead[1] * a.along + left[1] * a.across;
    memcpy(c.revealedPosition, c.position, sizeof(c.position));
    c.yaw = 45;
    c.flags = a.num == 3 ? CG_ACTOR_ENEMY : 0;
    c.fireTime = a.num == 3 ? cg->time - 500 : 0;
  }
  const UIRectDef item = {160, 80, 320, 320, 0, 0};  // 128 x 128 pixels at (64, 32)
  const float white[4] = {1, 1, 1, 1};
  CG_DrawCompassMap(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  CG_DrawCompassFriendlies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  const float red[4] = {1, 0.2f, 0.2f, 1};
  CG_DrawCompassEnemies(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, red, nullptr);
  CG_DrawCompassPlayer(0, CG_COMPASS_KIND_COMPASS, nullptr, &item, white, nullptr);
  const Picture picture = device_.Draw(R_GetCurrentCommandList());
  q7test::ExpectLikeReference(ReferencePath("compass"), "compass", picture);
  // Outside the compass nothing is drawn.
  for (uint32_t x : {10u, 40u, 220u}) {
    const uint8_t* p = picture.At(x, 100);
    EXPECT_EQ(p[0] + p[1] + p[2], 0) << x;
  }
  // Facing north-west, the map's top-left quadrant lies ahead, top-right to the right,
  // bottom-left to the left and bottom-right behind.
  const struct {
    uint32_t x, y;
    int r, g, b;
  } expectedQuadrants[] = {{128, 38, 200, 40, 40}, {184, 96, 40, 200, 40}, {72, 96, 40, 40, 200}, {128, 154, 120, 120, 120}};
  for (const auto& q : expectedQuadrants) {
    const uint8_t* p = picture.At(q.x, q.y);
    EXPECT_NEAR(p[0], q.r, 3) << q.x << "," << q.y;
    EXPECT_NEAR(p[1], q.g, 3) << q.x << "," << q.y;
    EXPECT_NEAR(p[2], q.b, 3) << q.x << "," << q.y;
  }
  // The friend 600 ahead: 51.2 pixels above the centre (128, 96), in the team colour.
  const uint8_t* f = picture.At(128, 45);
  EXPECT_NEAR(f[0], 0.33 * 255, 3);
  EXPECT_NEAR(f[1], 0.76 * 255, 3);
  EXPECT_NEAR(f[2], 0.98 * 255, 3);
}

}  // namespace
