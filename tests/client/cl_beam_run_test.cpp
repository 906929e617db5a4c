// A beam weapon in the engine as it runs: a zone of the test's own (patch_common_mp, loaded
// with common_mp by the server and both clients) brings an energy weapon of the beam class and
// a game type, the war game's twin, that arms every player with it. The first player holds the
// trigger at the other, standing across the room: the beam, not a bullet, takes the other's
// health and the kill scores.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

namespace fs = std::filesystem;
using q7test::EngineProcess;
using q7test::EngineRelay;

// The view animations after the idle: none (the list has 190 entries).
std::string IdleTail() {
  std::string tail;
  for (int i = 2; i < 190; i++) tail += ", null";
  return tail;
}

// The war game's rifle (150 damage, 30 rounds, its idle view animation) as an energy weapon of
// the beam class.
const std::string kBeamWeapon =
    R"({"16": "", "24": ["q7_rifle", "q7_rifle"], "96": [null, "viewmodel_rifle_idle")" + IdleTail() + R"(], "992": ["q7_rifle", "q7_rifle"], "1080": "ammo_rifle",
 "1088": "q7_beam_mp", "1338": {"u8": 1}, "1340": {"u32": [5, 13]}, "1348": {"i32": 2}, "1352": {"f32": 1},
 "1360": {"u32": [0, 0]}, "1580": {"i32": 90}, "1600": {"i32": [210, 1, 30]},
 "1624": {"i32": 150}, "1632": {"i32": 500}, "1644": {"i32": 150}, "1656": {"i32": 100}, "1684": {"i32": 600},
 "1692": {"i32": 2000}, "1700": {"i32": 2500}, "1748": {"i32": [500, 600]}, "1764": {"i32": [300, 300, 1000]},
 "1788": {"i32": [250, 700, 250]}, "2356": {"f32": 1}, "2464": {"i32": 250}, "2472": {"i32": 200},
 "2648": {"i32": 100}, "2656": {"i32": 3000}, "3208": {"u8": 1}, "3232": {"i32": [150, 150]},
 "3248": {"f32": [1024, 2048]},
 "3440": {"i32": 1}, "3572": {"f32": [1, 1]}})";

// The war game with the beam weapon (PrecacheWeapon #329 registers it while the level starts):
// the shared callbacks spawn, arm and score the players.
const char* const kBeamGameType = R"(file maps/mp/gametypes/beamwar
function #615
  CheckParamsEnd
  PushU8 1
  SetLevelField spawnplayers
  PushString "q7_beam_mp"
  CallBuiltin1 #329
  Pop
  PushString "q7_beam_mp"
  SetLevelField spawnweapon
  PushString "q7_body_mp"
  CallBuiltin1 #327
  Pop
  PushString "q7_body_mp"
  SetLevelField playermodel
  End
)";

const char* const kGameTypes = "dm\nwar\nbeamwar\n";

class EngineBeamRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("q7_beam_zone_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    zone_ = q7test::BuildTestZone(dir_, "patch_common_mp",
                                  {{"beam.json", kBeamWeapon}, {"beamwar.gsa", kBeamGameType},
                                   {"gametypes.txt", kGameTypes}},
                                  "weapon q7_beam_mp beam.json\n"
                                  "scriptfile maps/mp/gametypes/beamwar beamwar.gsa\n"
                                  "rawfile maps/mp/gametypes/_gametypes.txt gametypes.txt\n");
    ASSERT_FALSE(zone_.empty()) << "zonetool failed, see " << (dir_ / "zonetool.txt");
    uint16_t port = 0;
    server_ = q7test::StartListenServer(&port, {"+set", "g_gametype", "beamwar", "+set", "developer_script", "1"},
                                        "mp_testmap", {}, {zone_});
    ASSERT_NE(server_, nullptr);
    for (int i = 0; i < 2; i++) {
      relays_[i] = std::make_unique<EngineRelay>(port);
      clients_[i] = std::make_unique<EngineProcess>(
          std::string(1, static_cast<char>('a' + i)),
          std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relays_[i]->port()), "+unattended"},
          q7test::EngineStdout::kNull, std::vector<std::string>{zone_});
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool Pump(const std::function<bool()>& condition) {
    return q7test::PumpUntil({relays_[0].get(), relays_[1].get()}, condition, q7test::kEngineStartPatienceMs);
  }
  const PlayerState* Ps(int i) const {
    const svtest::ClientFrame* f = relays_[i]->reader.Latest();
    return f ? &f->ps : nullptr;
  }
  bool Spawned(int i) const {
    const PlayerState* ps = Ps(i);
    return ps && ps->pm_type == PM_TYPE_NORMAL && ps->weapon != 0 && ps->stats[0] > 0;
  }
  std::string Trace() const {
    std::string t = "\nserver:\n" + server_->Stderr();
    for (int i = 0; i < 2; i++) {
      t += "\nclient " + std::to_string(i) + ":\n" + clients_[i]->Stderr() + relays_[i]->Trace();
      if (const PlayerState* ps = Ps(i)) {
        t += "\nlatest: pm_type " + std::to_string(ps->pm_type) + " weapon " + std::to_string(ps->weapon) +
             " health " + std::to_string(ps->stats[0]);
      }
    }
    return t;
  }

  fs::path dir_;
  std::string zone_;
  std::unique_ptr<EngineProcess> server_;
  std::unique_ptr<EngineRelay> relays_[2];
  std::unique_ptr<EngineProcess> clients_[2];
};

TEST_F(EngineBeamRunTest, TheBeamTakesTheOtherPlayersHealthAndTheKillScores) {
  ASSERT_TRUE(Pump([&]() { return Spawned(0) && Spawned(1); })) << "both players spawn armed" << Trace();
  EXPECT_EQ(relays_[0]->reader.gameState.gameType, "beamwar");
  EXPECT_EQ(Ps(0)->weapon, Ps(1)->weapon) << "the game type's one weapon";
  clients_[0]->Send("+attack");
  const bool killed = Pump([&]() { return Ps(1)->stats[0] <= 0; });
  clients_[0]->Send("-attack");
  ASSERT_TRUE(killed) << "the beam takes the other player's health" << Trace();
  EXPECT_GT(Ps(0)->stats[0], 0) << "the shooter lives";
  const int killer = Ps(0)->clientNum;
  EXPECT_TRUE(Pump([&]() { return relays_[0]->reader.Latest()->match.records[killer].b >= 1; }))
      << "a beam kill scores" << Trace();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(relays_[i]->reader.errors, 0);
    clients_[i]->Send("disconnect");
  }
  for (int i = 0; i < 2; i++) EXPECT_EQ(clients_[i]->Quit(q7test::kEngineQuitPatienceMs), 0) << clients_[i]->Stderr();
  EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0) << server_->Stderr();
}

}  // namespace
