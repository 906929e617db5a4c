// A player in a match, an engine process of its own without a display, sees the client game's
// frame: the HUD's notices window and a game script's HUD element that the frame draws, over the
// scene view's output.

#include <gtest/gtest.h>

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
#include "support/screenshot_tga.h"

namespace {

namespace fs = std::filesystem;

// What a screenshot holds: pixels of green ink (the notice), of the back end's colour, and any
// other.
struct ShotInk {
  uint32_t width = 0, height = 0;
  uint64_t green = 0, background = 0, other = 0;
};

// A whole uncompressed 24-bit TGA, or false while it is missing or still being written.
bool ReadShot(const fs::path& path, ShotInk* ink) {
  std::ifstream in(path, std::ios::binary);
  const std::string tga((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (tga.size() < 18 || tga[2] != 2 || tga[16] != 24) return false;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(tga[i]); };
  *ink = {};
  ink->width = byte(12) | byte(13) << 8;
  ink->height = byte(14) | byte(15) << 8;
  const size_t start = 18 + byte(0);
  if (tga.size() != start + size_t{ink->width} * ink->height * 3) return false;
  for (size_t p = start; p < tga.size(); p += 3) {
    const uint8_t b = byte(p), g = byte(p + 1), r = byte(p + 2);
    // The scene view's output: the room's greys and browns (red at least green at least blue,
    // close together), its target cleared to black where the world draws nothing.
    if ((r == 0 && g == 0 && b == 0) ||
        (r == R_STANDIN_CLEAR_RGB[0] && g == R_STANDIN_CLEAR_RGB[1] && b == R_STANDIN_CLEAR_RGB[2]) ||
        (r >= g && g >= b && r - b <= 80)) {
      ink->background++;
    } else if (g >= 64 && r * 4 < g && b * 4 < g) {
      ink->green++;  // the glyphs' coverage of the green colour code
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
    ASSERT_TRUE(player.Send("screenshot frame"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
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

// The test map's script makes one HUD text element for everyone at level start, in green, in
// the HUD's own pass (not the Lua UI's foreground pass that a set text defaults to).
std::string HudTextScript(const std::string& text) {
  return "file maps/mp/mp_testmap\nfunction #615\n  CreateLocal h\n  CheckParamsEnd\n  CallBuiltin0 #425\n"
         "  SetLocal h\n  PushString \"" +
         text +
         "\"\n  PushLocal h\n  CallBuiltinMethod1 #32972\n  Pop\n"
         "  PushFloat 2\n  PushLocal h\n  EvalObjectFromTop\n  EvalObjectFieldRef fontscale\n  SetField\n"
         "  PushFloat 120\n  PushLocal h\n  EvalObjectFromTop\n  EvalObjectFieldRef x\n  SetField\n"
         "  PushFloat 200\n  PushLocal h\n  EvalObjectFromTop\n  EvalObjectFieldRef y\n  SetField\n"
         "  PushZero\n  PushLocal h\n  EvalObjectFromTop\n  EvalObjectFieldRef foreground\n  SetField\n"
         "  End\n";
}

TEST(EngineHudElemTest, AGameScriptsHudTextShowsOnThePlayersScreen) {
  q7test::TestZoneFolder folder("hud_elem");
  const std::string zone = folder.BuildMapScriptZone(HudTextScript("^2script hud"));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {}, "mp_testmap", {}, {zone});
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("hud_elem");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  q7test::EngineProcess player("hud_elem_player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {zone}, build);
  ASSERT_TRUE(player.Started());
  const fs::path shot = game.Main() / "screenshots" / "hud.tga";
  ShotInk ink;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    ASSERT_TRUE(player.Send("screenshot hud"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    seen = ReadShot(shot, &ink) && ink.green >= 20;
  }
  EXPECT_TRUE(seen) << "the element never showed: " << ink.green << " green, " << ink.background << " background, "
                    << ink.other << " other pixels of " << ink.width << " x " << ink.height << "\nplayer:\n"
                    << player.Stderr() << "\nserver:\n"
                    << server->Stderr();
  EXPECT_GT(ink.background, ink.green * 20) << "one line of text over a cleared frame";
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

using q7test::ReadShotPixels;
using q7test::Shot;

// The test map as a player meets it: the view from inside the room, drawn through the world's
// lists. The floor, ceiling and walls cover most of the screen in the world material's colours
// (greys and browns: red at least green at least blue, far from the black the scene is cleared
// to and from white), the faces lit apart so that at least two large areas of different tone
// show. The team game spawns the player at a spawn point, standing; the free-look game would
// leave its eye on the floor at the world's origin.
TEST(EngineActiveFrameTest, OnTheTestMapThePlayerSeesTheRoomsWallsAndFloor) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("world_frame");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  q7test::EngineProcess player("world_frame_player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {}, build);
  ASSERT_TRUE(player.Started());
  const auto worldColour = [](const uint8_t* p) {
    return p[0] >= p[1] && p[1] >= p[2] && p[0] >= 60 && p[0] <= 235 && p[0] - p[2] <= 80;
  };
  const fs::path path = game.Main() / "screenshots" / "world.tga";
  Shot shot;
  uint64_t world = 0;
  std::map<int, uint64_t> tones;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    ASSERT_TRUE(player.Send("screenshot world"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!ReadShotPixels(path, &shot)) continue;
    world = 0;
    tones.clear();
    for (size_t p = 0; p < shot.rgb.size(); p += 3) {
      if (!worldColour(&shot.rgb[p])) continue;
      world++;
      tones[shot.rgb[p] / 8]++;
    }
    if (world * 2 > uint64_t{shot.width} * shot.height) break;
  }
  const uint64_t pixels = uint64_t{shot.width} * shot.height;
  if (getenv("Q7_KEEP_PICTURES")) {
    std::ofstream out(fs::temp_directory_path() / "q7_world_frame.ppm", std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  }
  ASSERT_GT(world * 2, pixels) << world << " of " << pixels << " pixels in the world's colours\nplayer:\n"
                               << player.Stderr() << "\nserver:\n" << server->Stderr();
  uint32_t large = 0;
  for (const auto& [tone, count] : tones) large += count * 20 > pixels;
  EXPECT_GE(large, 2u) << "the faces are lit apart";
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(player.Stderr().find("Vulkan validation"), std::string::npos) << player.Stderr();
}

}  // namespace
