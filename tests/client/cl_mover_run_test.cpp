// The movers' test map between real processes on 127.0.0.1: a listen server playing "war" on
// mp_testmovers and an engine client behind a relay that reads the server's snapshots to it.
// The player spawns on the lift; stepping onto it fires the level script's trigger, which raises
// the lift 64 units in 2 s, and the player's snapshot origin rises with it to the top.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;

constexpr float kLiftX = -256.0f;
constexpr float kLiftBottom = 16.0f;  // the lift's top at rest
constexpr float kLiftRise = 64.0f;

class EngineMoverRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uint16_t port = 0;
    server_ = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmovers");
    ASSERT_NE(server_, nullptr);
    relay_ = std::make_unique<EngineRelay>(port);
    client_ = std::make_unique<EngineProcess>(
        "rider", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relay_->port()), "+unattended"});
  }
  bool Pump(const std::function<bool()>& condition) {
    return q7test::PumpUntil({relay_.get()}, condition, q7test::kEngineStartPatienceMs);
  }
  const PlayerState* Ps() const {
    const svtest::ClientFrame* f = relay_->reader.Latest();
    return f ? &f->ps : nullptr;
  }
  std::string Trace() const {
    std::string t = "\nserver:\n" + server_->Stderr() + "\nclient:\n" + client_->Stderr() + relay_->Trace();
    if (const PlayerState* ps = Ps()) {
      t += "\nlatest: pm_type " + std::to_string(ps->pm_type) + " origin " + std::to_string(ps->origin[0]) + " " +
           std::to_string(ps->origin[1]) + " " + std::to_string(ps->origin[2]) + " ground " +
           std::to_string(ps->groundEntityNum) + " mover " + std::to_string(ps->moverEntityNum);
    }
    return t;
  }

  std::unique_ptr<EngineProcess> server_;
  std::unique_ptr<EngineRelay> relay_;
  std::unique_ptr<EngineProcess> client_;
};

TEST_F(EngineMoverRunTest, ThePlayerOnTheLiftRisesWithIt) {
  ASSERT_TRUE(Pump([&]() {
    const PlayerState* ps = Ps();
    return ps && ps->pm_type == PM_TYPE_NORMAL && std::fabs(ps->origin[0] - kLiftX) < 1.0f &&
           std::fabs(ps->origin[2] - kLiftBottom) < 1.0f;
  })) << "the player spawns on the lift" << Trace();
  EXPECT_EQ(relay_->reader.gameState.mapName, "mp_testmovers");
  // On its way up the player rides the lift: a mover number and a height between the two.
  ASSERT_TRUE(Pump([&]() {
    const PlayerState* ps = Ps();
    return ps->origin[2] > kLiftBottom + 8.0f && ps->origin[2] < kLiftBottom + kLiftRise - 8.0f;
  })) << "the player rises" << Trace();
  EXPECT_GE(Ps()->moverEntityNum, 116) << "it rides a mover" << Trace();
  ASSERT_TRUE(Pump([&]() { return Ps()->origin[2] > kLiftBottom + kLiftRise - 1.0f; }))
      << "all the way up" << Trace();
  EXPECT_LT(Ps()->origin[2], kLiftBottom + kLiftRise + 1.0f) << "standing on the lift's top" << Trace();
  EXPECT_NEAR(Ps()->origin[0], kLiftX, 1.0f) << Trace();
  // The lift itself reaches the clients as a script mover at its top.
  const svtest::ClientFrame* f = relay_->reader.Latest();
  bool liftSeen = false;
  for (const auto& [number, es] : f->entities) {
    if (es.eType == ET_SCRIPTMOVER && std::fabs(es.pos.trBase[0] - kLiftX) < 1.0f) liftSeen = true;
  }
  EXPECT_TRUE(liftSeen) << Trace();
  EXPECT_EQ(client_->Quit(q7test::kEngineQuitPatienceMs), 0);
  EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0);
}

// The level script adds objective 3 over the lift at (-256.9, 0.7, 16.5), active and shown to
// every team: the player's snapshots carry it in whole units, and no other slot.
TEST_F(EngineMoverRunTest, TheLevelScriptsObjectiveReachesThePlayer) {
  ASSERT_TRUE(Pump([&]() {
    const PlayerState* ps = Ps();
    return ps && ps->pm_type == PM_TYPE_NORMAL && ps->subRecords[3].type != 0;
  })) << "the objective arrives" << Trace();
  const ObjectiveSlot& slot = Ps()->subRecords[3];
  EXPECT_EQ(slot.type, 1u) << "active";
  EXPECT_EQ(slot.origin[0], -256.0f);
  EXPECT_EQ(slot.origin[1], 0.0f);
  EXPECT_EQ(slot.origin[2], 16.0f);
  EXPECT_EQ(slot.entityNum, 2047) << "it follows no entity";
  for (int i = 0; i < PS_SUB_RECORDS; i++) {
    if (i != 3) {
      EXPECT_EQ(Ps()->subRecords[i].type, 0u) << "slot " << i;
    }
  }
  EXPECT_EQ(client_->Quit(q7test::kEngineQuitPatienceMs), 0);
  EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0);
}

}  // namespace
