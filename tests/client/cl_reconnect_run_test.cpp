// An engine client that leaves one listen server for another. One whose clock is behind: it
// plays on the second at once, its commands carrying the second server's time, so that it walks
// and fires there. One on another map: the client lets go of the first map's zone.
// The servers run the game type "war", each behind a relay that reads its snapshots to the
// client.

#include <gtest/gtest.h>

#include <cmath>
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
using q7test::PlayingArmed;

// Every round the player carries, in its clips and its stock (it has the one weapon).
int Ammo(const PlayerState& ps) {
  int n = 0;
  for (const PlayerClipRecord& r : ps.clipRecords) n += r.clip[0] + r.clip[1];
  for (const PlayerAmmoRecord& r : ps.ammoRecords) n += r.count;
  return n;
}

std::string Trace(EngineProcess& a, EngineProcess& b, EngineProcess& client, const EngineRelay& relayB) {
  std::string t = "\nserver A:\n" + a.Stderr() + "\nserver B:\n" + b.Stderr() + "\nclient:\n" + client.Stderr() +
                  relayB.Trace();
  if (const svtest::ClientFrame* f = relayB.reader.Latest()) {
    t += "\nlatest on B: time " + std::to_string(f->serverTime) + " command time " + std::to_string(f->ps.commandTime) +
         " origin " + std::to_string(f->ps.origin[0]) + " " + std::to_string(f->ps.origin[1]) + " ammo " +
         std::to_string(Ammo(f->ps));
  }
  if (!relayB.sentMoves.empty()) {
    t += "\nfirst and last command times: " + std::to_string(relayB.sentMoves.front().serverTime) + " " +
         std::to_string(relayB.sentMoves.back().serverTime);
  }
  return t;
}

// The first server runs more than 30 s before the player leaves it: every command the client
// had stored there is dated 30 s past the second server's clock.
TEST(EngineReconnectRunTest, APlayerWalksAndFiresOnAServerWhoseClockIsBehind) {
  uint16_t portA = 0;
  std::unique_ptr<EngineProcess> serverA = q7test::StartListenServer(&portA, {"+set", "g_gametype", "war"});
  ASSERT_NE(serverA, nullptr);
  EngineRelay relayA(portA);
  EngineProcess client("player", {"+connect", "127.0.0.1:" + std::to_string(relayA.port()), "+unattended"});
  ASSERT_TRUE(q7test::PumpUntil({&relayA}, [&]() { return PlayingArmed(relayA); }, q7test::kEngineStartPatienceMs))
      << client.Stderr() << relayA.Trace();
  // It plays on A: a few steps forward.
  const float startA = relayA.reader.Latest()->ps.origin[0];
  client.Send("+forward");
  const bool walkedA = q7test::PumpUntil(
      {&relayA}, [&]() { return std::fabs(relayA.reader.Latest()->ps.origin[0] - startA) > 32.0f; },
      q7test::kEngineStartPatienceMs);
  client.Send("-forward");
  ASSERT_TRUE(walkedA) << client.Stderr() << relayA.Trace();
  // A's clock, from 0 at its start, past 30 s: B's starts from 0 again.
  ASSERT_TRUE(q7test::PumpUntil({&relayA}, [&]() { return relayA.reader.Latest()->serverTime >= 31000; },
                                q7test::kEngineStartPatienceMs));

  // B starts now; the player leaves A for it.
  uint16_t portB = 0;
  std::unique_ptr<EngineProcess> serverB = q7test::StartListenServer(&portB, {"+set", "g_gametype", "war"});
  ASSERT_NE(serverB, nullptr);
  EngineRelay relayB(portB);
  q7test::PumpUntil({&relayA}, []() { return false; }, 200);
  const int32_t clockA = relayA.reader.Latest()->serverTime;
  client.Send("disconnect");
  client.Send("connect 127.0.0.1:" + std::to_string(relayB.port()));
  ASSERT_TRUE(
      q7test::PumpUntil({&relayA, &relayB}, [&]() { return PlayingArmed(relayB); }, q7test::kEngineStartPatienceMs))
      << Trace(*serverA, *serverB, client, relayB);
  const int32_t clockB = relayB.reader.Latest()->serverTime;
  ASSERT_LT(clockB, clockA - 25000) << "B's clock is behind A's";
  // The first command the client sent B is dated in B's time (B's clock when it came is at most
  // the clock of this later snapshot), not in A's.
  ASSERT_FALSE(relayB.sentMoves.empty()) << Trace(*serverA, *serverB, client, relayB);
  EXPECT_LE(relayB.sentMoves.front().serverTime, clockB + 1000) << Trace(*serverA, *serverB, client, relayB);

  // Walking there at once: within a second of B's clock of "+forward".
  const PlayerState spawned = relayB.reader.Latest()->ps;
  client.Send("+forward");
  int32_t walkedAt = 0;
  q7test::PumpUntil(
      {&relayA, &relayB},
      [&]() {
        const svtest::ClientFrame* f = relayB.reader.Latest();
        if (std::fabs(f->ps.origin[0] - spawned.origin[0]) <= 16.0f) return false;
        walkedAt = f->serverTime;
        return true;
      },
      q7test::kEngineStartPatienceMs);
  ASSERT_NE(walkedAt, 0) << "the player walks on B" << Trace(*serverA, *serverB, client, relayB);
  RecordProperty("forward_to_step_ms", walkedAt - clockB);
  EXPECT_LE(walkedAt - clockB, 1000) << "ms of B's clock from \"+forward\" to a step";
  // And firing: the player spends rounds.
  client.Send("+attack");
  const bool fired = q7test::PumpUntil(
      {&relayA, &relayB}, [&]() { return Ammo(relayB.reader.Latest()->ps) < Ammo(spawned); },
      q7test::kEngineStartPatienceMs);
  client.Send("-attack");
  client.Send("-forward");
  EXPECT_TRUE(fired) << "the player fires on B" << Trace(*serverA, *serverB, client, relayB);
  EXPECT_GT(relayB.reader.Latest()->ps.commandTime, spawned.commandTime) << "B runs its commands";
  EXPECT_EQ(relayB.reader.errors, 0);

  client.Send("disconnect");
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  EXPECT_EQ(serverB->Quit(q7test::kEngineQuitPatienceMs), 0) << serverB->Stderr();
  EXPECT_EQ(serverA->Quit(q7test::kEngineQuitPatienceMs), 0) << serverA->Stderr();
}

// Leaving a map unloads its zone on the client, and every asset of it becomes its type's default
// there: the movers' map carries a level script, so the client needs a default script file to
// leave it for the test map.
TEST(EngineReconnectRunTest, APlayerLeavesAMapWithALevelScriptForAnother) {
  uint16_t portA = 0;
  std::unique_ptr<EngineProcess> serverA =
      q7test::StartListenServer(&portA, {"+set", "g_gametype", "war"}, "mp_testmovers");
  ASSERT_NE(serverA, nullptr);
  EngineRelay relayA(portA);
  EngineProcess client("player", {"+connect", "127.0.0.1:" + std::to_string(relayA.port()), "+unattended"});
  ASSERT_TRUE(q7test::PumpUntil({&relayA}, [&]() { return PlayingArmed(relayA); }, q7test::kEngineStartPatienceMs))
      << client.Stderr() << relayA.Trace();
  ASSERT_EQ(relayA.reader.gameState.mapName, "mp_testmovers");

  uint16_t portB = 0;
  std::unique_ptr<EngineProcess> serverB = q7test::StartListenServer(&portB, {"+set", "g_gametype", "war"});
  ASSERT_NE(serverB, nullptr);
  EngineRelay relayB(portB);
  client.Send("disconnect");
  client.Send("connect 127.0.0.1:" + std::to_string(relayB.port()));
  ASSERT_TRUE(
      q7test::PumpUntil({&relayA, &relayB}, [&]() { return PlayingArmed(relayB); }, q7test::kEngineStartPatienceMs))
      << Trace(*serverA, *serverB, client, relayB);
  EXPECT_EQ(relayB.reader.gameState.mapName, "mp_testmap");
  EXPECT_EQ(client.Stderr().find("Could not load default asset"), std::string::npos) << client.Stderr();

  client.Send("disconnect");
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  EXPECT_EQ(serverB->Quit(q7test::kEngineQuitPatienceMs), 0) << serverB->Stderr();
  EXPECT_EQ(serverA->Quit(q7test::kEngineQuitPatienceMs), 0) << serverA->Stderr();
}

}  // namespace
