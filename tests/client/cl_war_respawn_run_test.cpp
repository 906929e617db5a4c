// The game type "war" over more than one life, between real processes on 127.0.0.1: a listen
// server on the test map and two engine clients behind relays. Every spawn arms the player
// with the rifle's full ammunition; a player's score stays from one life to the next; and a
// player that fires on and on keeps its kills coming.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;

// The rifle of the game type (content/zones/src/weapons/defaultweapon_mp.json): a clip of 30,
// at most 210 more in stock, 90 rounds in all as it is first given.
constexpr int kClip = 30;
constexpr int kMaxStock = 210;
constexpr int kStartAmmo = 90;
constexpr uint32_t kSpectating = 0x4000;  // status bit of a player state showing another client

int Clip(const PlayerState& ps) {
  int n = 0;
  for (const PlayerClipRecord& r : ps.clipRecords) n += r.clip[0] + r.clip[1];
  return n;
}

int Stock(const PlayerState& ps) {
  int n = 0;
  for (const PlayerAmmoRecord& r : ps.ammoRecords) n += r.count;
  return n;
}

class EngineWarRespawnRunTest : public ::testing::Test {
 protected:
  // The clients start while the server loads; they reach it once it answers.
  void SetUp() override {
    server_ = q7test::LaunchListenServer({"+set", "g_gametype", "war"});
    ASSERT_NE(server_, nullptr);
    for (int i = 0; i < 2; i++) {
      relays_[i] = std::make_unique<EngineRelay>();
      clients_[i] = std::make_unique<EngineProcess>(
          "respawn" + std::to_string(i),
          std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relays_[i]->port()), "+unattended"});
    }
    uint16_t port = 0;
    ASSERT_TRUE(q7test::AwaitListenServer(server_.get(), &port)) << server_->Stderr();
    for (auto& relay : relays_) relay->SetServerPort(port);
  }

  bool Pump(const std::function<bool()>& condition, int patienceMs = q7test::kEngineStartPatienceMs) {
    return q7test::PumpUntil({relays_[0].get(), relays_[1].get()}, condition, patienceMs);
  }
  const svtest::ClientFrame* Frame(int i) const { return relays_[i]->reader.Latest(); }
  // Playing in its own player state: a killcam shows the killer's.
  bool Alive(int i) const {
    const svtest::ClientFrame* f = Frame(i);
    return f && f->ps.pm_type == PM_TYPE_NORMAL && f->ps.weapon != 0 && f->ps.stats[0] > 0 &&
           (clientNum_[i] < 0 || (f->ps.clientNum == clientNum_[i] && !(f->ps.statusFlags & kSpectating)));
  }
  bool Dead(int i) const { return Frame(i) && Frame(i)->ps.stats[0] <= 0; }
  // The score of client i's player as client 0's snapshots carry it (a killcam shows another
  // player's state: the numbers are the ones of the first spawn).
  int Score(int i) const { return clientNum_[i] < 0 ? -1 : Frame(0)->match.records[clientNum_[i]].b; }
  // One holds the trigger until the other has no health left.
  bool Kill(int killer, int victim) {
    clients_[killer]->Send("+attack");
    const bool killed = Pump([&]() { return Dead(victim); });
    clients_[killer]->Send("-attack");
    return killed;
  }
  std::string Trace() const {
    std::string t = "\nserver:\n" + server_->Stderr();
    for (int i = 0; i < 2; i++) {
      t += "\nclient " + std::to_string(i) + ":\n" + clients_[i]->Stderr() + relays_[i]->Trace();
      if (const svtest::ClientFrame* f = Frame(i)) {
        t += "\nlatest: client " + std::to_string(f->ps.clientNum) + " pm_type " + std::to_string(f->ps.pm_type) +
             " health " + std::to_string(f->ps.stats[0]) + " clip " + std::to_string(Clip(f->ps)) +
             " stock " + std::to_string(Stock(f->ps)) + " weapon state " + std::to_string(f->ps.hands[0].weaponState) +
             " score " + std::to_string(Score(i));
      }
    }
    return t;
  }

  std::unique_ptr<EngineProcess> server_;
  std::unique_ptr<EngineRelay> relays_[2];
  std::unique_ptr<EngineProcess> clients_[2];
  int clientNum_[2] = {-1, -1};
};

TEST_F(EngineWarRespawnRunTest, TheKillerDiesKeepsItsScoreAndKillsOnWithFullAmmunition) {
  ASSERT_TRUE(Pump([&]() { return Alive(0) && Alive(1); })) << "both players spawn" << Trace();
  for (int i = 0; i < 2; i++) {
    clientNum_[i] = Frame(i)->ps.clientNum;
    EXPECT_EQ(Clip(Frame(i)->ps), kClip) << "client " << i << Trace();
    EXPECT_EQ(Stock(Frame(i)->ps), kMaxStock) << "client " << i << Trace();
  }
  ASSERT_TRUE(Kill(0, 1)) << Trace();
  ASSERT_TRUE(Pump([&]() { return Score(0) == 1; })) << Trace();

  // The victim plays again, and kills the killer.
  ASSERT_TRUE(Pump([&]() { return Alive(1); })) << "the victim spawns again" << Trace();
  EXPECT_EQ(Clip(Frame(1)->ps), kClip) << Trace();
  EXPECT_EQ(Stock(Frame(1)->ps), kMaxStock) << Trace();
  ASSERT_TRUE(Kill(1, 0)) << Trace();
  ASSERT_TRUE(Pump([&]() { return Score(1) == 1; })) << Trace();

  // The killer plays again with its point and a full load.
  ASSERT_TRUE(Pump([&]() { return Alive(0); })) << "the killer spawns again" << Trace();
  EXPECT_EQ(Score(0), 1) << "the score of the first life stays" << Trace();
  EXPECT_EQ(Clip(Frame(0)->ps), kClip) << Trace();
  EXPECT_EQ(Stock(Frame(0)->ps), kMaxStock) << Trace();

  // It fires on for 10 s and past the rounds of a bare start load, killing the other whenever
  // it stands again, and a kill still follows.
  const int load = Clip(Frame(0)->ps) + Stock(Frame(0)->ps);
  clients_[0]->Send("+attack");
  const auto firing = std::chrono::steady_clock::now();
  const bool spent = Pump(
      [&]() {
        const PlayerState& ps = Frame(0)->ps;
        return std::chrono::steady_clock::now() - firing >= std::chrono::seconds(10) &&
               load - (Clip(ps) + Stock(ps)) > kStartAmmo;
      },
      2 * q7test::kEngineStartPatienceMs);
  const int before = Score(0);
  const bool killedAgain = spent && Pump([&]() { return Score(0) > before; });
  clients_[0]->Send("-attack");
  ASSERT_TRUE(spent) << "the killer fires on" << Trace();
  EXPECT_TRUE(killedAgain) << "a kill after 10 s of fire" << Trace();

  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(relays_[i]->reader.errors, 0);
    clients_[i]->Send("disconnect");
  }
  const std::vector<int> codes = q7test::QuitTogether({clients_[0].get(), clients_[1].get()}, q7test::kEngineQuitPatienceMs);
  for (int i = 0; i < 2; i++) EXPECT_EQ(codes[i], 0) << clients_[i]->Stderr();
  EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0) << server_->Stderr();
}

}  // namespace
