// A player in a match, an engine process of its own without a display, sees the level's map in
// the HUD: the map's script names the map image and the area it covers, the HUD script puts a map
// element on the player's root, and the player's screen shows the image, the right way round,
// in the element's square.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"
#include "support/private_game_folder.h"
#include "support/tga_shot.h"

namespace {

namespace fs = std::filesystem;

// The test map's script: the map image covers 2,000 x 2,000 units around the origin, north up
// (#465 is setMiniMap; arguments are pushed last first).
constexpr char kMapScript[] = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  PushFloat -1000
  PushFloat -1000
  PushFloat 1000
  PushFloat 1000
  PushString "q7_test_minimap"
  CallBuiltin5 #465
  Pop
  End
)";

// A 2 x 2 map image: red and green on the top row, blue and yellow below.
constexpr char kMapImage[] =
    R"({"24": {"u32": 28}, "28": {"u8": 3}, "36": {"u32": 16}, "44": {"u16": [2, 2, 1, 1]}, "52": {"u8": 1},
 "56": {"hex": "ff0000ff00ff00ff0000ffffffff00ff"}})";
constexpr char kMapMaterial[] = R"({
  "304": [{"7": {"u8": 0}, "8": "q7_test_minimap_image"}],
  "312": {"zero": 32},
  "568": [{"12": {"u32": 16}, "56": {"f32": [1, 1, 1, 1]}}]
})";

// The HUD: a full-map element 200 x 200 units at (100, 100) of the player's root, and the
// compass's map window as large at (400, 100).
constexpr char kHudScript[] = R"(
local root = LUI.roots.UIRoot0
if root then
  local M = getmetatable(LUI.UIElement).__index
  local function map(left, mode)
    local e = ConstructLUIElement()
    M.addElementToC(root, e)
    M.setLeftRightInC(e, true, false, left, left + 200)
    M.setTopBottomInC(e, true, false, 100, 300)
    M.setupMinimap(e, mode)
  end
  map(100, 1)
  map(400, 0)
end
)";

enum Tint { kRed, kGreen, kBlue, kYellow, kTints };

int TintOf(const uint8_t* p) {
  const bool r = p[0] >= 200, g = p[1] >= 200, b = p[2] >= 200;
  const bool r0 = p[0] <= 50, g0 = p[1] <= 50, b0 = p[2] <= 50;
  if (r && g0 && b0) return kRed;
  if (r0 && g && b0) return kGreen;
  if (r0 && g0 && b) return kBlue;
  if (r && g && b0) return kYellow;
  return -1;
}

// Where each of the image's colours covers the screen.
struct Box {
  uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
  uint64_t count = 0;
};

// Of the pixels from column x0 up to x1.
void FindTints(const q7test::Shot& shot, uint32_t x0, uint32_t x1, Box* boxes) {
  for (uint32_t y = 0; y < shot.height; y++) {
    for (uint32_t x = x0; x < std::min(x1, shot.width); x++) {
      const int t = TintOf(shot.At(x, y));
      if (t < 0) continue;
      Box& b = boxes[t];
      b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      b.count++;
    }
  }
}

std::string Describe(const q7test::Shot& shot, const Box* boxes) {
  std::string s = std::to_string(shot.width) + " x " + std::to_string(shot.height) + ": ";
  for (int t = 0; t < kTints; t++) {
    s += std::to_string(boxes[t].count) + " at (" + std::to_string(boxes[t].x0) + ", " + std::to_string(boxes[t].y0) +
         ")-(" + std::to_string(boxes[t].x1) + ", " + std::to_string(boxes[t].y1) + "); ";
  }
  return s;
}

TEST(EngineLuiMinimapTest, APlayerSeesTheLevelsMapInTheHudsMapElement) {
  q7test::TestZoneFolder folder("lui_minimap");
  const std::string mapZone = q7test::BuildTestZone(
      folder.Dir(), "patch_common_mp",
      {{"map.gsa", kMapScript}, {"map_image.json", kMapImage}, {"map_material.json", kMapMaterial}},
      "scriptfile maps/mp/mp_testmap map.gsa\nimage q7_test_minimap_image map_image.json\n"
      "material q7_test_minimap map_material.json\n");
  ASSERT_FALSE(mapZone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  const std::string uiZone = folder.BuildMenuZone(kHudScript);
  ASSERT_FALSE(uiZone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap", {}, {mapZone});
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("lui_minimap");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  q7test::EngineProcess player("lui_minimap_player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {mapZone, uiZone}, build);
  ASSERT_TRUE(player.Started());
  const fs::path path = game.Main() / "screenshots" / "map.tga";
  q7test::Shot shot;
  // The full map left of the two, the compass's window right of it.
  Box boxes[kTints], window[kTints];
  const auto allSeen = [&]() {
    for (int t = 0; t < kTints; t++) {
      if (boxes[t].count < 100 || window[t].count < 20) return false;
    }
    return true;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    ASSERT_TRUE(q7test::RequestScreenshot(player, "map", path));
    if (!q7test::ReadShotPixels(path, &shot)) continue;
    for (int t = 0; t < kTints; t++) boxes[t] = window[t] = {};
    const uint32_t split = static_cast<uint32_t>(350 * shot.height / 720);
    FindTints(shot, 0, split, boxes);
    FindTints(shot, split, shot.width, window);
    if (allSeen()) break;
  }
  ASSERT_TRUE(allSeen()) << "the map never showed: " << Describe(shot, boxes) << "\nwindow: " << Describe(shot, window)
                         << "\nplayer:\n"
                         << player.Stderr() << "\nserver:\n"
                         << server->Stderr();
  // The element's square in screen pixels (the root is 720 units high): each colour is centred on
  // its quarter of the square (the image's texels are filtered, so a colour is pure around its
  // texel's centre), and none shows outside the square.
  const double unit = shot.height / 720.0;
  const double left = 100 * unit, right = 300 * unit, first = 150 * unit, second = 250 * unit;
  const double centres[kTints][2] = {{first, first}, {second, first}, {first, second}, {second, second}};
  const char* const names[kTints] = {"red at the top left", "green at the top right", "blue at the bottom left",
                                     "yellow at the bottom right"};
  for (int t = 0; t < kTints; t++) {
    const Box& b = boxes[t];
    EXPECT_NEAR((b.x0 + b.x1) / 2.0, centres[t][0], 3 * unit) << names[t] << ": " << Describe(shot, boxes);
    EXPECT_NEAR((b.y0 + b.y1) / 2.0, centres[t][1], 3 * unit) << names[t] << ": " << Describe(shot, boxes);
    EXPECT_TRUE(b.x0 >= left - 2 && b.x1 <= right + 2 && b.y0 >= left - 2 && b.y1 <= right + 2)
        << names[t] << " inside the square: " << Describe(shot, boxes);
    // The compass's window shows the 1,500 units of the map around the player, turned with the
    // view: every colour somewhere in its square, none outside.
    const Box& w = window[t];
    EXPECT_TRUE(w.x0 >= 400 * unit - 2 && w.x1 <= 600 * unit + 2 && w.y0 >= left - 2 && w.y1 <= right + 2)
        << names[t] << " inside the window: " << Describe(shot, window);
  }
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(player.Stderr().find("Vulkan validation"), std::string::npos) << player.Stderr();
}

}  // namespace
