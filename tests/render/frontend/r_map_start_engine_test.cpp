// A player's start on the test map as a user makes it: the client joins the team game and plays
// until its screenshots show the room; by then it has drawn every list of the map (the room,
// the crate row, the refined cube, the post, their shadows) and its standard error holds no
// renderer warning and no validation message.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "render/frontend/r_warnings.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/private_game_folder.h"
#include "support/tga_shot.h"

namespace {

namespace fs = std::filesystem;

// The renderer's warnings a text holds: each found by its fixed words up to the first value it
// prints.
std::string RendererWarningsIn(const std::string& text) {
  std::string found;
  for (int id = 0; id < R_WARNING_COUNT; id++) {
    const char* format = R_GetWarningFormat(id);
    std::string words = format ? format : "";
    words = words.substr(0, words.find('%'));
    if (words.size() >= 12 && text.find(words) != std::string::npos) found += words + "\n";
  }
  return found;
}

TEST(EngineMapStartTest, AClientsStartOnTheTestMapPrintsNoRendererWarning) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("map_start");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  q7test::EngineProcess player("map_start_player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {}, build);
  ASSERT_TRUE(player.Started());
  // The room shows once most of the screen is lit: the loading screen and the cleared scene are
  // black.
  const fs::path path = game.Main() / "screenshots" / "start.tga";
  bool room = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!room && std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    ASSERT_TRUE(player.Send("screenshot start"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    q7test::Shot shot;
    if (!q7test::ReadShotPixels(path, &shot)) continue;
    uint64_t lit = 0;
    for (size_t p = 0; p + 2 < shot.rgb.size(); p += 3) lit += shot.rgb[p] + shot.rgb[p + 1] + shot.rgb[p + 2] > 60;
    room = lit * 2 > uint64_t{shot.width} * shot.height;
  }
  ASSERT_TRUE(room) << "the room never showed\nplayer:\n" << player.Stderr() << "\nserver:\n" << server->Stderr();
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  const std::string errors = player.Stderr();
  EXPECT_EQ(RendererWarningsIn(errors), "") << errors;
  EXPECT_EQ(errors.find("Vulkan validation"), std::string::npos) << errors;
}

}  // namespace
