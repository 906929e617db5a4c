// Script HUD elements as a player sees them: one element of each kind the 2-D pass draws (text,
// value, player name, material, the six timers, a clock and a waypoint), laid out from the
// player state's records and drawn by the Vulkan device (lavapipe without a GPU, validation
// layers on) into an offscreen target of 256 x 192 pixels, then compared with a stored reference
// picture within 1 % (Q7_WRITE_REFERENCE_PICTURES=1 writes it instead). Each element has a colour
// of its own, and the band each one is laid out in is checked to hold it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_hud_elem.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "net/net_const_strings.h"
#include "render/backend/r_cmd_list.h"
#include "support/picture_device_2d.h"
#include "support/test_fonts.h"

namespace {

constexpr int32_t kNow = 100000;

using Picture = q7test::RgbPicture;

int32_t Colour(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t bytes[4] = {r, g, b, 255};
  int32_t c;
  std::memcpy(&c, bytes, sizeof(c));
  return c;
}

// A configstring as the game state holds it.
void SetConfigstring(int index, const char* text) {
  Configstrings& cs = g_clConfigstrings[0];
  const size_t n = std::strlen(text) + 1;
  ASSERT_LT(cs.dataCount + n, sizeof(cs.text));
  cs.offsets[index] = cs.dataCount;
  std::memcpy(cs.text + cs.dataCount, text, n);
  cs.dataCount += static_cast<int32_t>(n);
}

constexpr uint32_t kWidth = 256, kHeight = 192;

class HudElemPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    const std::string missing = device_.Start(kWidth, kHeight);
    if (!missing.empty()) GTEST_SKIP() << missing;
    R_InitCommandLists();
    // The virtual 640 x 480 screen on 256 x 192 pixels: 0.4 pixels a unit.
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, kWidth, kHeight, kWidth, kHeight);
    ASSERT_TRUE(q7test::RegisterTestFonts());
    Dvar_SetFloatByHash(CL_DVAR_TITLE_SAFE_X, "", 1.0f);
    Dvar_SetFloatByHash(CL_DVAR_TITLE_SAFE_Y, "", 1.0f);
    NetConstStrings_Reset();  // every text a configstring of the game state
    std::memset(&g_clConfigstrings[0], 0, sizeof(g_clConfigstrings[0]));
    g_clConfigstrings[0].dataCount = 1;
    // No snapshot: the player is no spectator, whose view would hide every element here.
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = nullptr;
    ps_ = CG_PredictedPlayerState(0);
    *ps_ = PlayerState{};
    CgActiveFrameState* cg = CG_GetActiveFrameState(0);
    cg->time = kNow;
    cg->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;  // forward x, left y, up z
    cg->scene.tanHalfFovX = 1.0f;
    cg->scene.tanHalfFovY = 0.75f;
  }
  void TearDown() override {
    std::memset(&g_clConfigstrings[0], 0, sizeof(g_clConfigstrings[0]));
    R_ShutdownCommandLists();
    device_.Stop();
  }

  // The next free element of the player state, at (x, y) virtual units, in a colour.
  HudElem& Add(uint32_t type, float x, float y, int32_t colour) {
    HudElem& e = ps_->hudElems[count_];
    HudElem_SetDefaults(&e);
    e.type = type;
    e.position[0] = x;
    e.position[1] = y;
    e.color = colour;
    e.fontScale = 2.0f;
    e.targetTagIndex = CG_HUDELEM_BONE_NONE;
    e.sort = static_cast<float>(count_);
    e.index = static_cast<uint16_t>(count_);
    count_++;
    return e;
  }

  PlayerState* ps_ = nullptr;
  int count_ = 0;
  q7test::PictureDevice2D device_;
};

// Pixels in a box of the picture of the colour, within 40 once brought to its brightness (the
// text's edges are the colour at part coverage).
int CountColour(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const uint8_t rgb[3]) {
  const int top = std::max({rgb[0], rgb[1], rgb[2]});
  int n = 0;
  for (uint32_t y = y0; y < y1 && y < p.height; y++) {
    for (uint32_t x = x0; x < x1 && x < p.width; x++) {
      const uint8_t* px = p.At(x, y);
      const int m = std::max({px[0], px[1], px[2]});
      if (m < 96) continue;
      bool near = true;
      for (int c = 0; c < 3; c++) near = near && std::abs(px[c] * top / m - rgb[c]) < 40;
      n += near;
    }
  }
  return n;
}

TEST_F(HudElemPictureTest, OneElementOfEachDrawnKindShowsWhereItIsLaidOutInItsColour) {
  SetConfigstring(CG_HUDELEM_CS_LOCALIZED + 1, "HUD");
  SetConfigstring(CG_HUDELEM_CS_LOCALIZED + 2, "[&&1]");
  SetConfigstring(CG_HUDELEM_CS_MATERIALS + 3, "q7_hud_box");
  struct Band {
    const char* what;
    uint8_t rgb[3];
    float y;  // virtual units; each text row is 60 high
  };
  const Band bands[] = {
      {"text with its label", {60, 255, 60}, 10},
      {"value", {80, 120, 255}, 70},
      {"player name", {255, 60, 255}, 130},
      {"timer down", {255, 255, 60}, 190},
      {"timer up", {60, 255, 255}, 250},
      {"static timer", {255, 160, 60}, 310},
      {"tenths timer down", {200, 200, 200}, 370},
      {"tenths timer up", {255, 120, 120}, 420},
  };
  HudElem& text = Add(CG_HE_TEXT, 10, bands[0].y, Colour(60, 255, 60));
  text.text = 1;
  text.label = 2;
  Add(CG_HE_VALUE, 10, bands[1].y, Colour(80, 120, 255)).value = 42;
  Add(CG_HE_PLAYERNAME, 10, bands[2].y, Colour(255, 60, 255)).value = 2;
  Add(CG_HE_TIMER_DOWN, 10, bands[3].y, Colour(255, 255, 60)).time = kNow + 65000;  // "1:05"
  Add(CG_HE_TIMER_UP, 10, bands[4].y, Colour(60, 255, 255)).time = kNow - 3723000;  // "1:02:03"
  Add(CG_HE_TIMER_STATIC, 10, bands[5].y, Colour(255, 160, 60)).time = 754000;      // "12:34"
  Add(CG_HE_TENTHS_TIMER_DOWN, 10, bands[6].y, Colour(200, 200, 200)).time = kNow + 9500;
  Add(CG_HE_TENTHS_TIMER_UP, 10, bands[7].y, Colour(255, 120, 120)).time = kNow - 61300;
  // A red box 150 x 100 at (400, 20): pixels 160-220 across, 8-48 down.
  HudElem& box = Add(CG_HE_MATERIAL, 400, 20, Colour(255, 40, 40));
  box.materialIndex = 3;
  box.width = 150;
  box.height = 100;
  // A clock face of 100 x 100 at (420, 200), its needle turned over it.
  HudElem& clock = Add(CG_HE_CLOCK_DOWN, 420, 200, Colour(255, 255, 255));
  clock.materialIndex = 3;
  clock.width = clock.height = 100;
  clock.time = kNow + 45000;
  clock.duration = 60000;
  // A waypoint at a point 1000 ahead: a 40 x 40 marker over the screen's middle, (128, 96).
  HudElem& waypoint = Add(CG_HE_WAYPOINT, 1000, 0, Colour(255, 140, 0));
  waypoint.position[2] = 0;
  waypoint.materialIndex = 3;
  waypoint.width = waypoint.height = 40;
  CG_DrawHudElemPass(0, CG_HUDELEM_PASS_HUD);
  const Picture picture = device_.Draw(R_GetCurrentCommandList());
  q7test::ExpectLikeReference(std::filesystem::path(Q7_SOURCE_DIR) / "tests/cgame/hud/pictures/hud_elems.ppm",
                              "hud_elems", picture);
  // Each text sits in its own band at the left, in its own colour.
  for (const Band& b : bands) {
    SCOPED_TRACE(b.what);
    const auto top = static_cast<uint32_t>(b.y * 0.4f);
    EXPECT_GT(CountColour(picture, 0, top, 140, top + 20, b.rgb), 10);
  }
  const uint8_t red[3] = {255, 40, 40};
  EXPECT_EQ(CountColour(picture, 162, 10, 218, 46, red), 56 * 36) << "the box filled";
  EXPECT_EQ(CountColour(picture, 150, 0, 256, 8, red), 0) << "nothing of the box above it";
  EXPECT_EQ(CountColour(picture, 222, 0, 256, 60, red), 0) << "nothing of the box right of it";
  const uint8_t orange[3] = {255, 140, 0};
  EXPECT_GT(CountColour(picture, 118, 86, 138, 106, orange), 0) << "the waypoint over the point ahead";
}

}  // namespace
