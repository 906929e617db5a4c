// The renderer's world in the running engine: the client game loads the map's graphics world as
// it starts, and again on every new level. A map of the test's own (the test map's room and
// entities) whose graphics world the renderer refuses shows it: the client drops with the error
// naming the map, whether it joins on that map or follows the server to it, and the engine goes
// on to quit cleanly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/maps/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The test map's entities less its jeep, whose definition and model this zone does not carry.
std::string WithoutTheJeep(std::string ents) {
  const std::string head = R"({\nkey \"classname\" \"script_vehicle\")";
  const size_t at = ents.find(head);
  if (at == std::string::npos) return ents;
  const size_t end = ents.find(R"(}\n)", at);
  if (end != std::string::npos) ents.erase(at, end + 3 - at);
  return ents;
}

class EngineWorldLoadRunTest : public ::testing::Test {
 protected:
  // The map's zone; its English variant, which the map's zone list requires, goes into a game
  // folder of the test's own whose language folder holds the build's and this one.
  std::string BuildMap(const std::string& gfxWorld) {
    namespace fs = std::filesystem;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"room.map", ReadSource("mp_testmap/mp_testmap.map")},
        {"mapents.json", WithoutTheJeep(ReadSource("mp_testmap/mapents.json"))},
        {"world.json", gfxWorld}};
    const std::string manifest =
        "col_map_mp maps/mp/mp_q7world.d3dbsp room.map\n"
        "map_ents maps/mp/mp_q7world.d3dbsp mapents.json\n"
        "gfx_map maps/mp/mp_q7world.d3dbsp world.json\n";
    const std::string zone = q7test::BuildTestZone(folder_.Dir(), "mp_q7world", files, manifest);
    const std::string english = q7test::BuildTestZone(folder_.Dir(), "eng_mp_q7world", {}, "# no text\n");
    EXPECT_FALSE(zone.empty() || english.empty()) << "see " << (folder_.Dir() / "zonetool.txt");
    const fs::path game = folder_.Dir() / "game";
    const fs::path buildGame = Q7_GAME_DIR;
    fs::remove_all(game);  // a map of an earlier case
    fs::create_directories(game / "zone" / "english");
    for (const auto& entry : fs::directory_iterator(buildGame)) {
      if (entry.path().filename() != "zone") fs::create_directory_symlink(entry.path(), game / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(buildGame / "zone")) {
      if (entry.path().filename() != "english") fs::create_symlink(entry.path(), game / "zone" / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(buildGame / "zone" / "english")) {
      fs::create_symlink(entry.path(), game / "zone" / "english" / entry.path().filename());
    }
    if (!english.empty()) fs::create_symlink(english, game / "zone" / "english" / "eng_mp_q7world.ff");
    build_.gameDir = game.string();
    return zone;
  }
  q7test::TestZoneFolder folder_{"worldload"};
  q7test::EngineBuild build_;
};

TEST_F(EngineWorldLoadRunTest, AGraphicsWorldTheRendererRefusesDropsTheClientNamingTheMap) {
  const struct {
    const char* world;
    const char* refusal;
  } cases[] = {
      // A negative count of cell-lookup planes.
      {R"({"20": {"i32": -1}})", "map maps/mp/mp_q7world.d3dbsp: cell lookup plane count -1"},
      // A light grid whose default entry is not among its (no) entries.
      {R"({"556": {"u32": 3}})", "map maps/mp/mp_q7world.d3dbsp: light grid default entry 3 of 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    const std::string zone = BuildMap(c.world);
    ASSERT_FALSE(HasFailure());
    uint16_t port = 0;
    auto server = q7test::StartListenServer(&port, {}, "mp_q7world", build_, {zone});
    ASSERT_NE(server, nullptr);
    EngineProcess client("client", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                         q7test::EngineStdout::kNull, {zone}, build_);
    ASSERT_TRUE(client.Started());
    const std::string refusal = c.refusal;
    EXPECT_TRUE(q7test::WaitUntil(
        [&] { return client.Stderr().find(refusal) != std::string::npos || !client.Running(); },
        q7test::kEngineStartPatienceMs, 100))
        << client.Stderr();
    EXPECT_NE(client.Stderr().find(refusal), std::string::npos) << client.Stderr();
    EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
    EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  }
}

TEST_F(EngineWorldLoadRunTest, ANewLevelLoadsItsOwnGraphicsWorld) {
  const std::string zone = BuildMap(R"({"20": {"i32": -1}})");
  ASSERT_FALSE(HasFailure());
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {}, "mp_testmap", build_, {zone});
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relay(port);
  EngineProcess client("client", {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"},
                       q7test::EngineStdout::kNull, {zone}, build_);
  ASSERT_TRUE(client.Started());
  auto playing = [&](const std::string& map) {
    return relay.reader.gameState.mapName == map && relay.reader.Latest() != nullptr;
  };
  // The test map's world loads (one cell, the room); then the server changes level.
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&] { return playing("mp_testmap"); }, q7test::kEngineStartPatienceMs))
      << client.Stderr() << relay.Trace();
  const std::string refusal = "map maps/mp/mp_q7world.d3dbsp: cell lookup plane count -1";
  EXPECT_EQ(client.Stderr().find(refusal), std::string::npos);
  server->Send("map mp_q7world");
  EXPECT_TRUE(q7test::PumpUntil({&relay}, [&] { return client.Stderr().find(refusal) != std::string::npos; },
                                q7test::kEngineStartPatienceMs))
      << client.Stderr();
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
