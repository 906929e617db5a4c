// Breakable glass as a player meets it, in engine processes of their own without a display: on
// the glass test map a window pane stands across the line between the spawn points. The player
// sees it, shoots it, the server's snapshots carry it shattered, and the pieces it breaks into
// are drawn in its frame, with holes where pieces fell out.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bgame/bg_pmove.h"
#include "cgame/glass/cg_glass_states.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/private_game_folder.h"
#include "support/tga_shot.h"

namespace {

namespace fs = std::filesystem;

// The glass program's blue-green, far from the world's greys and browns (red at least green at
// least blue) and from the black the scene is cleared to.
bool GlassColour(const uint8_t* p) { return p[2] >= p[0] + 40 && p[1] >= p[0] + 30; }

// The world's greys and browns: red at least green at least blue, close together.
bool WorldColour(const uint8_t* p) {
  return p[0] >= p[1] && p[1] >= p[2] && p[0] >= 60 && p[0] <= 235 && p[0] - p[2] <= 80;
}

struct GlassInk {
  uint64_t pixels = 0;
  uint64_t world = 0;
};

// With Q7_KEEP_PICTURES set, the screenshot is kept as a PPM in the temporary folder.
void KeepPicture(const q7test::Shot& shot, const std::string& name) {
  if (!getenv("Q7_KEEP_PICTURES")) return;
  std::ofstream out(fs::temp_directory_path() / ("q7_glass_" + name + ".ppm"), std::ios::binary);
  out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
}

GlassInk CountGlass(const q7test::Shot& shot) {
  GlassInk ink;
  for (size_t p = 0; p < shot.rgb.size(); p += 3) {
    ink.pixels += GlassColour(&shot.rgb[p]);
    ink.world += WorldColour(&shot.rgb[p]);
  }
  return ink;
}

TEST(EngineGlassTest, APlayerSeesThePaneAndAShotShattersItIntoPieces) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testglass");
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relay(port);
  q7test::PrivateGameFolder game("glass_frame");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  q7test::EngineProcess player("glass_player",
                               {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                               q7test::EngineStdout::kNull, {}, build);
  ASSERT_TRUE(player.Started());
  const auto trace = [&]() {
    return "\nplayer:\n" + player.Stderr() + "\nserver:\n" + server->Stderr() + relay.Trace();
  };
  const auto ps = [&]() -> const PlayerState* {
    const svtest::ClientFrame* f = relay.reader.Latest();
    return f ? &f->ps : nullptr;
  };
  // Armed at one of the spawn points on the line y = 0, the pane between it and the other one.
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&]() {
    const PlayerState* p = ps();
    return p && p->pm_type == PM_TYPE_NORMAL && p->weapon != 0 && p->stats[0] > 0 &&
           std::fabs(std::fabs(p->origin[0]) - 320.0f) < 1.0f && std::fabs(p->origin[1]) < 1.0f;
  }, q7test::kEngineStartPatienceMs)) << "the player spawns armed" << trace();

  // Screenshots while the relay keeps the player connected, each one a new file.
  int shotNumber = 0;
  q7test::Shot shot;
  const auto takeShot = [&](GlassInk* ink) {
    const std::string name = "glass" + std::to_string(shotNumber++);
    const fs::path path = game.Main() / "screenshots" / (name + ".tga");
    if (!player.Send("screenshot " + name)) return false;
    const bool read = q7test::PumpUntil({&relay}, [&]() { return q7test::ReadShotPixels(path, &shot); }, 5000);
    if (read) *ink = CountGlass(shot);
    // A frame now and then comes out black around a corner of the scene: only whole views count.
    return read && ink->world * 4 > uint64_t{shot.width} * shot.height;
  };

  // The intact pane fills a large part of the middle of the screen.
  GlassInk intact;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until && player.Running()) {
    if (takeShot(&intact) && intact.pixels * 20 > uint64_t{shot.width} * shot.height) break;
  }
  const uint64_t screen = uint64_t{shot.width} * shot.height;
  KeepPicture(shot, "intact");
  ASSERT_GT(intact.pixels * 20, screen) << intact.pixels << " of " << screen << " pixels of glass" << trace();
  const CgGlassPending* pane = CG_GetPendingGlassState(0, 0);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->state, 0) << "the snapshots carry the pane intact";

  // A shot at it: the server's snapshots carry it shattered (the bound only for a machine so
  // loaded that a frame takes seconds).
  ASSERT_TRUE(player.Send("+attack"));
  const bool shattered = q7test::PumpUntil(
      {&relay}, [&]() { return CG_GetPendingGlassState(0, 0)->state == 2; }, q7test::kEngineStartPatienceMs);
  ASSERT_TRUE(player.Send("-attack"));
  ASSERT_TRUE(shattered) << "the pane is shattered" << trace();

  // The pieces are drawn where the pane stood: glass still covers much of it, with the holes of
  // the pieces that fell out.
  GlassInk pieces;
  bool drawn = false;
  // The pieces fall out as the player's frames run them: a loaded machine runs fewer a second.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::milliseconds(q7test::kEngineStartPatienceMs);
  while (!drawn && std::chrono::steady_clock::now() < patience && player.Running()) {
    drawn = takeShot(&pieces) && pieces.pixels * 4 > intact.pixels && pieces.pixels * 100 < intact.pixels * 97;
  }
  KeepPicture(shot, "pieces");
  EXPECT_TRUE(drawn) << pieces.pixels << " glass pixels after the shot, " << intact.pixels << " before" << trace();
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(player.Stderr().find("Vulkan validation"), std::string::npos) << player.Stderr();
}

}  // namespace
