// A player tuning the sun of the map they play on: r_savesun keeps the sun's settings as a file
// of the player's own, and r_loadsun, once allowed, reads one back into the loaded world's sun,
// whatever order its lines are in.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/private_game_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The 21 settings by hash, with a sun of size 40 and a flare intensity of 0.25.
std::string TunedSunFile() {
  return "0x5C8B7059 \"-45 90 0\"\n0xFC2AA812 \"0.25\"\n0xB941167D \"40\"\n"
         "0xC3E2E9D1 \"sun\"\n0xB4A7C194 \"sun_flare\"\n0x2A49B0B5 \"0\"\n0x7DE82C19 \"45\"\n0x528D338B \"2500\"\n"
         "0x5950A2C7 \"2\"\n0xD6522C7C \"1\"\n0x55AFF2DD \"1\"\n0x6630EE78 \"30\"\n0x79C38176 \"5\"\n"
         "0xB815D810 \"0.75\"\n0xE280A1B5 \"0.5\"\n0xCB7EFC5C \"3\"\n0x192BA3A8 \"30\"\n0xF7301B86 \"5\"\n"
         "0xAC314532 \"0.75\"\n0x60171D85 \"0.5\"\n0xCB721D2C \"3\"\n";
}

TEST(EngineSunFileTest, APlayerSavesTheSunAndLoadsATunedOneIntoTheMap) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("sun_file");
  fs::create_directories(game.Main() / "sun");
  std::ofstream(game.Main() / "sun" / "tuned.sun", std::ios::binary) << TunedSunFile();
  std::string other = TunedSunFile();
  const std::string size40 = "0xB941167D \"40\"";
  other.replace(other.find(size40), size40.size(), "0xB941167D \"50\"");
  std::ofstream(game.Main() / "sun" / "other.sun", std::ios::binary) << other;
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  q7test::EngineProcess player("sun_file_player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {}, build);
  ASSERT_TRUE(player.Started());

  // Before the map's world is loaded, or while loading is not allowed, the tuned file is not
  // read: the saved sun keeps its size of 16 until the load takes.
  const fs::path saved = game.Main() / "sun" / "now.sun";
  ASSERT_TRUE(player.Send("r_savesun now"));
  ASSERT_TRUE(q7test::WaitUntil([&] { return fs::exists(saved); }, 30000, 100)) << player.Stderr();
  EXPECT_NE(ReadText(saved).find("0xB941167D \"16\"\n"), std::string::npos) << ReadText(saved);
  ASSERT_TRUE(player.Send("set 0xD9DA29C1 1"));
  bool loaded = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!loaded && std::chrono::steady_clock::now() < until && player.Running()) {
    fs::remove(saved);
    ASSERT_TRUE(player.Send("r_loadsun tuned"));
    ASSERT_TRUE(player.Send("r_savesun now"));
    q7test::WaitUntil([&] { return fs::exists(saved); }, 5000, 50);
    loaded = ReadText(saved).find("0xB941167D \"40\"\n") != std::string::npos;
  }
  ASSERT_TRUE(loaded) << player.Stderr();
  // Written back in the table's order whatever order the file had.
  const std::string text = ReadText(saved);
  EXPECT_EQ(text.rfind("0xC3E2E9D1 \"sun\"\n0xB941167D \"40\"\n", 0), 0u) << text;
  EXPECT_NE(text.find("0xFC2AA812 \"0.25\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0x5C8B7059 \"-45 90 0\"\n"), std::string::npos) << text;
  // r_loadsun takes exactly one name: without one, or with two, nothing is read.
  auto sizeAfter = [&](const std::string& command) {
    fs::remove(saved);
    EXPECT_TRUE(player.Send(command));
    EXPECT_TRUE(player.Send("r_savesun now"));
    q7test::WaitUntil([&] { return fs::exists(saved); }, 30000, 50);
    const std::string now = ReadText(saved);
    const size_t at = now.find("0xB941167D \"");
    return at == std::string::npos ? std::string() : now.substr(at + 12, 2);
  };
  EXPECT_EQ(sizeAfter("r_loadsun"), "40");
  EXPECT_EQ(sizeAfter("r_loadsun other extra"), "40");
  EXPECT_EQ(sizeAfter("r_loadsun other"), "50");
  // Names that would leave the sun folder are refused.
  ASSERT_TRUE(player.Send("r_savesun ../escaped"));
  ASSERT_TRUE(player.Send("r_savesun after"));
  ASSERT_TRUE(q7test::WaitUntil([&] { return fs::exists(game.Main() / "sun" / "after.sun"); }, 30000, 50));
  EXPECT_FALSE(fs::exists(game.Main() / "escaped.sun"));
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
