// The player methods that reach a player's client, between real processes: a map script of the
// test's own zone (patch_common_mp) calls them on the first player of a "war" listen server
// every half second, and the engine client (with the same zone), behind a relay that reads what the server sends
// it, receives the splash notice by its row of the project's splash table and the weapon
// statistic announcement by the project's statistics table; the forced-prone event of SetStance
// reaches it in the player's event ring, and the client's own moves then ask for prone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

namespace fs = std::filesystem;
using q7test::EngineProcess;
using q7test::EngineRelay;

// GetEntArray #412, ShowSplash #33441, AnnounceWeaponStat #34092, SayAll #33353, SetStance #33153.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall tell 0
  Pop
  End
function tell
  CreateLocal players
  CheckParamsEnd
again:
  PushFloat 0.5
  Wait
  PushString "classname"
  PushString "player"
  CallBuiltin2 #412
  SetLocal players
  PushLocal players
  Size
  JumpIfFalse none
  PushU8 2
  PushString "revenge"
  PushZero
  PushLocal players
  EvalArray
  CallBuiltinMethod2 #33441
  Pop
  PushString "defaultweapon_mp"
  PushZero
  PushLocal players
  EvalArray
  CallBuiltinMethod1 #34092
  Pop
  PushString "say \"hi\""
  PushZero
  PushLocal players
  EvalArray
  CallBuiltinMethod1 #33353
  Pop
  PushString "prone"
  PushZero
  PushLocal players
  EvalArray
  CallBuiltinMethod1 #33153
  Pop
none:
  Jump again
)";

class EnginePlayerMethodsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("q7_player_methods_zone_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "map.gsa") << kMapScript;
    std::ofstream(dir_ / "patch_common_mp.txt") << "scriptfile maps/mp/mp_testmap map.gsa\n";
    const std::string zone = (dir_ / "patch_common_mp.ff").string();
    const std::string command = std::string(Q7_ZONETOOL) + " build " + (dir_ / "patch_common_mp.txt").string() +
                                " -o " + zone + " --key " + Q7_ZONE_PRIVATE_KEY + " > " +
                                (dir_ / "zonetool.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    uint16_t port = 0;
    server_ = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap", {}, {zone});
    ASSERT_NE(server_, nullptr);
    relay_ = std::make_unique<EngineRelay>(port);
    client_ = std::make_unique<EngineProcess>(
        "a", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relay_->port()), "+unattended"},
        q7test::EngineStdout::kNull, std::vector<std::string>{zone});
  }
  void TearDown() override {
    client_.reset();
    server_.reset();
    fs::remove_all(dir_);
  }

  bool Heard(const std::string& text) {
    return q7test::PumpUntil({relay_.get()}, [&] { return relay_->HeardCommand(text); },
                             q7test::kEngineStartPatienceMs);
  }

  fs::path dir_;
  std::unique_ptr<EngineProcess> server_;
  std::unique_ptr<EngineRelay> relay_;
  std::unique_ptr<EngineProcess> client_;
};

TEST_F(EnginePlayerMethodsRunTest, SplashAndAnnouncementReachTheClient) {
  // "revenge" is row 2 of mp/splashTable.csv; "defaultweapon" (the rifle less "_mp") names its
  // announcement in column 6 of mp/statstable.csv.
  EXPECT_TRUE(Heard("u 2 2 0")) << relay_->Trace();
  EXPECT_TRUE(Heard("] WEAPON_STAT_DEFAULTWEAPON")) << relay_->Trace();
  // The chat line reaches the speaker too, the text's own quotes gone, its own closing the text.
  bool chat = false;
  q7test::PumpUntil({relay_.get()}, [&] {
    for (const std::string& c : relay_->reader.commands) {
      if (c.rfind("T ", 0) == 0 && c.find("say hi\" ") != std::string::npos) chat = true;
    }
    return chat;
  }, q7test::kEngineStartPatienceMs);
  EXPECT_TRUE(chat) << relay_->Trace();
  const bool prone = q7test::PumpUntil({relay_.get()}, [&] {
    const svtest::ClientFrame* f = relay_->reader.Latest();
    if (!f) return false;
    for (const EntityEventSlot& e : f->ps.events) {
      if (e.event == EV_STANCE_FORCE_PRONE) return true;
    }
    return false;
  }, q7test::kEngineStartPatienceMs);
  EXPECT_TRUE(prone) << "the forced stance's event: " << relay_->Trace();
  // The client takes the forced stance as its own: its later moves ask to stay prone.
  const bool asks = q7test::PumpUntil({relay_.get()}, [&] {
    for (const auto& [time, cmd] : relay_->moves) {
      if (cmd.buttons & BUTTON_PRONE) return true;
    }
    return false;
  }, q7test::kEngineStartPatienceMs);
  EXPECT_TRUE(asks) << "the client's moves after the forced stance: " << relay_->Trace();
  EXPECT_EQ(client_->Quit(q7test::kEngineQuitPatienceMs), 0);
  EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0);
}

}  // namespace
