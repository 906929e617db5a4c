// The movers' test map between real processes on 127.0.0.1: a listen server playing "war" on
// mp_testmovers and an engine client behind a relay that reads the server's snapshots to it.
// The lift carries the player up to the map turret standing ahead of him: he sees its hint,
// mounts it with the use button, fires it and leaves it with a second press.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "game/g_use.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;

constexpr float kLiftTop = 80.0f;
// Bits 11, 12 and 13. While mounting, one of them set is enough; for leaving, all three must be
// clear.
constexpr int kAtTurret = 0x3800;

class EngineTurretRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uint16_t port = 0;
    server_ = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmovers");
    // A fatal failure in SetUp makes gtest skip the test body, so the body never meets a null
    // relay or client.
    ASSERT_NE(server_, nullptr);
    relay_ = std::make_unique<EngineRelay>(port);
    // The client is given the relay's port, not the server's, so that the snapshots pass the
    // reader on their way.
    client_ = std::make_unique<EngineProcess>(
        "gunner", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relay_->port()), "+unattended"});
  }
  bool Pump(const std::function<bool()>& condition) {
    return q7test::PumpUntil({relay_.get()}, condition, q7test::kEngineStartPatienceMs);
  }
  // Null until a snapshot has been read. Ps() then gives a zeroed state and TurretNumber() gives
  // -1, so the wait conditions can be evaluated from the start.
  const svtest::ClientFrame* Frame() const { return relay_->reader.Latest(); }
  PlayerState Ps() const { return Frame() ? Frame()->ps : PlayerState{}; }
  int TurretNumber() const {
    if (const svtest::ClientFrame* f = Frame()) {
      for (const auto& [number, es] : f->entities) {
        if (es.eType == ET_TURRET) return number;
      }
    }
    return -1;
  }
  // Streamed into the assertions, so it is built when one fails and shows the state at that
  // moment.
  std::string Trace() const {
    PlayerState ps = Ps();
    const PlayerHint hint = G_PlayerHint(&ps);
    return "\nserver:\n" + server_->Stderr() + "\nclient:\n" + client_->Stderr() + relay_->Trace() +
           "\nlatest: origin " + std::to_string(ps.origin[0]) + " " + std::to_string(ps.origin[2]) + " hint " +
           std::to_string(hint.type) + " at " + std::to_string(hint.entity) + " used " +
           std::to_string(ps.usedEntityNum) + " eFlags " + std::to_string(ps.eFlags);
  }

  // Destroyed in reverse order: client, relay, then server.
  std::unique_ptr<EngineProcess> server_;
  std::unique_ptr<EngineRelay> relay_;
  std::unique_ptr<EngineProcess> client_;
};

TEST_F(EngineTurretRunTest, APlayerSeesTheTurretsHintMountsItFiresAndLeaves) {
  ASSERT_TRUE(Pump([&]() { return Frame() && Ps().origin[2] > kLiftTop - 1.0f && TurretNumber() >= 0; }))
      << "carried up to the turret" << Trace();
  const int turret = TurretNumber();
  ASSERT_TRUE(Pump([&]() {
    PlayerState ps = Ps();
    const PlayerHint hint = G_PlayerHint(&ps);
    return hint.type == G_HINT_TYPE_WEAPON && hint.entity == turret;
  })) << "the turret's hint" << Trace();

  ASSERT_TRUE(client_->Send("+activate"));
  // The use button stays down until a snapshot shows the turret in use; the release comes after,
  // so the later press is a separate one.
  ASSERT_TRUE(Pump([&]() { return Ps().usedEntityNum == turret && (Ps().eFlags & kAtTurret); }))
      << "mounted" << Trace();
  ASSERT_TRUE(client_->Send("-activate"));

  // The counter before the attack is the baseline; events already in the slots must not count as
  // shots.
  int32_t events = Frame()->entities.at(turret).eventCounter;
  ASSERT_TRUE(client_->Send("+attack"));
  bool fired = false;
  ASSERT_TRUE(Pump([&]() {
    const auto it = Frame()->entities.find(turret);
    // An unchanged counter means the slots still hold events already looked at.
    if (it == Frame()->entities.end() || it->second.eventCounter == events) return false;
    for (const EntityEventSlot& e : it->second.events) fired |= e.event == EV_FIRE_TURRET;
    events = it->second.eventCounter;
    return fired;
  })) << "the turret fires" << Trace();
  ASSERT_TRUE(client_->Send("-attack"));

  ASSERT_TRUE(client_->Send("+activate"));
  // A zeroed state cannot pass for having left, because its usedEntityNum would be 0 and not 2047.
  ASSERT_TRUE(Pump([&]() { return Ps().usedEntityNum == 2047 && !(Ps().eFlags & kAtTurret); }))
      << "left" << Trace();
  ASSERT_TRUE(client_->Send("-activate"));
  EXPECT_EQ(client_->Quit(q7test::kEngineQuitPatienceMs), 0);
  EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0);
}

}  // namespace
