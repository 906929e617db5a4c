// A player in a match, an engine process of its own without a display, sees the client game's
// frame: the HUD's notices window and a game script's HUD element that the frame draws, over the
// scene view's output.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "render/backend/r_frame_standin.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"
#include "support/private_game_folder.h"
#include "support/tga_shot.h"

namespace {

namespace fs = std::filesystem;

// What a screenshot holds: pixels of green ink (the notice), of the back end's colour, and any
// other.
struct ShotInk {
  uint32_t width = 0, height = 0;
  uint64_t green = 0, background = 0, other = 0;
  // The red of a picture and the bounds of the red and the green pixels (max exclusive).
  uint64_t red = 0;
  uint32_t redBox[4] = {~0u, ~0u, 0, 0}, greenBox[4] = {~0u, ~0u, 0, 0};
};

void Grow(uint32_t* box, uint32_t x, uint32_t y) {
  box[0] = std::min(box[0], x);
  box[1] = std::min(box[1], y);
  box[2] = std::max(box[2], x + 1);
  box[3] = std::max(box[3], y + 1);
}

// A whole screenshot, or false while it is missing or still being written.
bool ReadShot(const fs::path& path, ShotInk* ink) {
  q7test::Shot shot;
  if (!q7test::ReadShotPixels(path, &shot)) return false;
  *ink = {};
  ink->width = shot.width;
  ink->height = shot.height;
  for (size_t p = 0; p < shot.rgb.size(); p += 3) {
    const uint8_t r = shot.rgb[p], g = shot.rgb[p + 1], b = shot.rgb[p + 2];
    const uint32_t x = static_cast<uint32_t>(p / 3 % shot.width), y = static_cast<uint32_t>(p / 3 / shot.width);
    if (r >= 200 && g < 40 && b < 40) {
      ink->red++;
      Grow(ink->redBox, x, y);
      continue;
    }
    // The scene view's output: the room's greys and browns and its crates' wood (red at least
    // green at least blue), its target cleared to black where the world draws nothing.
    if ((r == 0 && g == 0 && b == 0) ||
        (r == R_STANDIN_CLEAR_RGB[0] && g == R_STANDIN_CLEAR_RGB[1] && b == R_STANDIN_CLEAR_RGB[2]) ||
        (r >= g && g >= b)) {
      ink->background++;
    } else if (g >= 64 && r * 4 < g && b * 4 < g) {
      ink->green++;  // the glyphs' coverage of the green colour code
      Grow(ink->greenBox, x, y);
    } else {
      ink->other++;  // glyph edges blending into the background among them
    }
  }
  return true;
}

TEST(EngineActiveFrameTest, APlayersScreenIsTheSceneViewWithTheNoticesOverIt) {
  q7test::TestZoneFolder folder("active_frame");
  // The test map's script prints a green notice to everyone every half second.
  const std::string zone = folder.BuildMapScriptZone(q7test::NoticeEveryHalfSecondScript("^2in the game"));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {}, "mp_testmap", {}, {zone});
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("active_frame");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  q7test::EngineProcess player("active_frame_player",
                               {"+set", "con_gameMsgWindow0LineCount", "1", "+connect",
                                "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {zone}, build);
  ASSERT_TRUE(player.Started());
  const fs::path shot = game.Main() / "screenshots" / "frame.tga";
  ShotInk ink;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    ASSERT_TRUE(q7test::RequestScreenshot(player, "frame", shot));
    // A shot taken while the notice fades in or out has its glyphs' edges blended: another is
    // taken until one shows the notice whole.
    seen = ReadShot(shot, &ink) && ink.green >= 20 && ink.other < ink.green * 4;
  }
  EXPECT_TRUE(seen) << "the notice never showed: " << ink.green << " green, " << ink.background
                    << " background, " << ink.other << " other pixels of " << ink.width << " x " << ink.height
                    << "\nplayer:\n"
                    << player.Stderr() << "\nserver:\n"
                    << server->Stderr();
  EXPECT_GT(ink.background, ink.green * 100) << "the notice is one line over the scene";
  EXPECT_LT(ink.other, ink.green * 4) << "nothing but the notice's glyphs over the scene";
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(player.Stderr().find("Vulkan validation"), std::string::npos) << player.Stderr();
}

// The test map's script makes two HUD elements for everyone at level start, in the HUD's own
// pass (not the Lua UI's foreground pass that a set text defaults to), both placed on the whole
// 640 x 480 screen: a green text at (160, 200) and a red picture of the white texel 64 x 32 at
// (320, 240). NewHudElem is #425, SetText #32972, SetShader #32974.
std::string HudElemsScript(const std::string& text) {
  std::string s = "file maps/mp/mp_testmap\nfunction #615\n  CreateLocal h\n  CreateLocal p\n  CheckParamsEnd\n";
  const auto set = [&](const char* local, const std::string& value, const char* field) {
    s += "  " + value + "\n  PushLocal " + local + "\n  EvalObjectFromTop\n  EvalObjectFieldRef " + field +
         "\n  SetField\n";
  };
  const auto place = [&](const char* local, const char* x, const char* y) {
    set(local, std::string("PushFloat ") + x, "x");
    set(local, std::string("PushFloat ") + y, "y");
    set(local, "PushString \"fullscreen\"", "horzalign");
    set(local, "PushString \"fullscreen\"", "vertalign");
    set(local, "PushZero", "foreground");
  };
  s += "  CallBuiltin0 #425\n  SetLocal h\n  PushString \"" + text +
       "\"\n  PushLocal h\n  CallBuiltinMethod1 #32972\n  Pop\n";
  set("h", "PushFloat 2", "fontscale");
  place("h", "160", "200");
  s += "  CallBuiltin0 #425\n  SetLocal p\n  PushInt 32\n  PushInt 64\n  PushString \"q7_hud_weapwidget_ammopip_belt\"\n"
       "  PushLocal p\n  CallBuiltinMethod3 #32974\n  Pop\n";
  set("p", "PushVector 1 0 0", "color");
  place("p", "320", "240");
  s += "  End\n";
  return s;
}

TEST(EngineHudElemTest, AGameScriptsHudTextAndPictureShowWhereTheScriptPutThem) {
  q7test::TestZoneFolder folder("hud_elem");
  const std::string zone = folder.BuildMapScriptZone(HudElemsScript("^2script hud"));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {}, "mp_testmap", {}, {zone});
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("hud_elem");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  q7test::EngineProcess player("hud_elem_player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {zone}, build);
  ASSERT_TRUE(player.Started());
  const fs::path shot = game.Main() / "screenshots" / "hud.tga";
  ShotInk ink;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    ASSERT_TRUE(q7test::RequestScreenshot(player, "hud", shot));
    seen = ReadShot(shot, &ink) && ink.green >= 20 && ink.red > 0;
  }
  EXPECT_TRUE(seen) << "the elements never showed: " << ink.green << " green, " << ink.red << " red, "
                    << ink.background << " background, " << ink.other << " other pixels of " << ink.width << " x "
                    << ink.height << "\nplayer:\n"
                    << player.Stderr() << "\nserver:\n"
                    << server->Stderr();
  EXPECT_GT(ink.background, ink.green * 20) << "one line of text over a cleared frame";
  // Where the script put them, on the whole screen's 640 x 480: the picture's pixels exactly
  // (within the rounding of its edges), the text from its left edge and below its top.
  const double sx = ink.width / 640.0, sy = ink.height / 480.0;
  EXPECT_NEAR(ink.redBox[0], 320 * sx, 1.0);
  EXPECT_NEAR(ink.redBox[1], 240 * sy, 1.0);
  EXPECT_NEAR(ink.redBox[2], 384 * sx, 1.0);
  EXPECT_NEAR(ink.redBox[3], 272 * sy, 1.0);
  EXPECT_NEAR(static_cast<double>(ink.red), 64 * sx * 32 * sy, 64 * sx + 32 * sy + 4) << "a solid picture";
  EXPECT_NEAR(ink.greenBox[0], 160 * sx, 4.0) << "the text begins at its x";
  EXPECT_GE(ink.greenBox[1], 200 * sy - 1.0) << "and hangs below its y";
  EXPECT_LT(ink.greenBox[3], 260 * sy) << "one line of a twice-sized small font";
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

using q7test::ReadShotPixels;
using q7test::Shot;

// The test map as a player meets it: the view from inside the room, drawn through the world's
// lists. The floor, ceiling and walls cover most of the screen in the world material's colours
// (greys and browns under the room's blue-grey fog: green at most a little above red, blue
// below both, far from the black the scene is cleared to and from white), the faces lit apart so
// that at least two large areas of different tone show (the floor and the walls: the skylight
// leaves only a strip of ceiling in sight, and the floor and walls differ by less than 8 levels). The team game spawns the player at a spawn point, standing; the free-look game would
// leave its eye on the floor at the world's origin.
// The tones that each cover more than a twentieth of the picture.
uint32_t LargeTones(const std::map<int, uint64_t>& tones, uint64_t pixels) {
  uint32_t large = 0;
  for (const auto& [tone, count] : tones) large += count * 20 > pixels;
  return large;
}

TEST(EngineActiveFrameTest, OnTheTestMapThePlayerSeesTheRoomsWallsAndFloor) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("world_frame");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  q7test::EngineProcess player("world_frame_player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {}, build);
  ASSERT_TRUE(player.Started());
  const auto worldColour = [](const uint8_t* p) {
    return p[0] + 8 >= p[1] && p[1] >= p[2] && p[0] >= 60 && p[0] <= 235 && p[0] - p[2] <= 80;
  };
  const fs::path path = game.Main() / "screenshots" / "world.tga";
  Shot shot;
  uint64_t world = 0;
  std::map<int, uint64_t> tones;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    ASSERT_TRUE(q7test::RequestScreenshot(player, "world", path));
    if (!ReadShotPixels(path, &shot)) continue;
    world = 0;
    tones.clear();
    for (size_t p = 0; p < shot.rgb.size(); p += 3) {
      if (!worldColour(&shot.rgb[p])) continue;
      world++;
      tones[shot.rgb[p] / 4]++;
    }
    // The first frames of the world may come before its lighting: the shots go on until the
    // faces are lit apart too (or the bound passes).
    if (world * 2 > uint64_t{shot.width} * shot.height && LargeTones(tones, uint64_t{shot.width} * shot.height) >= 2) {
      break;
    }
  }
  const uint64_t pixels = uint64_t{shot.width} * shot.height;
  if (getenv("Q7_KEEP_PICTURES")) {
    std::ofstream out(fs::temp_directory_path() / "q7_world_frame.ppm", std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  }
  ASSERT_GT(world * 2, pixels) << world << " of " << pixels << " pixels in the world's colours\nplayer:\n"
                               << player.Stderr() << "\nserver:\n" << server->Stderr();
  EXPECT_GE(LargeTones(tones, pixels), 2u) << "the faces are lit apart";
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(player.Stderr().find("Vulkan validation"), std::string::npos) << player.Stderr();
}

}  // namespace
