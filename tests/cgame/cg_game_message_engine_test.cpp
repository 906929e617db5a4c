// A player in a match sees the game messages the server's script sends: each reaches the
// player's console output through the client game's game-message helper.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

// Runs a real listen server and a separate player process, both given a zone whose map script
// repeats a notice, and looks for that notice in the player's standard output. The zone must be
// built before either process starts, and the server must hand back its port before the player can
// connect.
TEST(EngineGameMessageTest, AScriptsNoticeReachesThePlayersConsole) {
  q7test::TestZoneFolder folder("game_message");
  const std::string zone = folder.BuildMapScriptZone(q7test::NoticeEveryHalfSecondScript("notice from the map"));
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {}, "mp_testmap", {}, {zone});
  ASSERT_NE(server, nullptr);
  q7test::EngineProcess player("game_message_player",
                               {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kFile, {zone});
  ASSERT_TRUE(player.Started());
  // The wait also ends when the player exits, so an early crash fails at once with its output.
  EXPECT_TRUE(q7test::WaitUntil(
      [&] { return player.Stdout().find("notice from the map") != std::string::npos || !player.Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << player.Stdout() << player.Stderr();
  // The newline is part of the check: the notice must end its line.
  EXPECT_NE(player.Stdout().find("notice from the map\n"), std::string::npos) << player.Stdout();
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
