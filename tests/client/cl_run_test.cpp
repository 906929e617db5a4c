// Two engine processes on 127.0.0.1 as users start them: a listen server on the test map and
// a client that joins it, walks and leaves. The test sits between them as a relay and reads
// both directions with the message readers: the server's game state and snapshots, and the
// client's user commands, which it replays through the same movement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "server/sv_configstring.h"
#include "server/sv_match_fixture.h"
#include "support/engine_relay.h"

namespace {

// The in-process level gives the replay its movement context.
class EngineRunTest : public svtest::MatchTest {
 protected:
  static std::unique_ptr<q7test::EngineProcess> JoinThrough(const q7test::EngineRelay& relay, const std::string& name,
                                                            std::vector<std::string> extra = {}) {
    std::vector<std::string> args = std::move(extra);
    args.insert(args.end(), {"+connect", "127.0.0.1:" + std::to_string(relay.port()), "+unattended"});
    return std::make_unique<q7test::EngineProcess>(name, args);
  }
  static bool Pump(q7test::EngineRelay& relay, const std::function<bool()>& condition,
                   int patienceMs = q7test::kEngineStartPatienceMs) {
    return q7test::PumpUntil({&relay}, condition, patienceMs);
  }
};

TEST_F(EngineRunTest, AClientProcessJoinsTheListenServerWalksAndLeaves) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relay(port);
  auto client = JoinThrough(relay, "client");
  ASSERT_TRUE(Pump(relay, [&]() { return relay.reader.gameState.received; }))
      << "no game state\nserver:\n" << server->Stderr() << "\nclient:\n" << client->Stderr();
  // What a joining client reads of the map start.
  const std::map<int, std::string>& cs = relay.reader.gameState.configstrings;
  ASSERT_EQ(cs.count(SV_CONFIGSTRING_SERVER_ID), 1u);
  const int serverId = atoi(cs.at(SV_CONFIGSTRING_SERVER_ID).c_str());
  EXPECT_NE(serverId & 0xF0, 0) << "a map start's server id";
  ASSERT_EQ(cs.count(SV_CONFIGSTRING_SERVER_INFO), 1u) << "the server info the client game starts from";
  EXPECT_FALSE(cs.at(SV_CONFIGSTRING_SERVER_INFO).empty());
  EXPECT_EQ(relay.reader.gameState.mapName, "mp_testmap");
  EXPECT_EQ(relay.reader.gameState.gameType, "dm");
  ASSERT_TRUE(Pump(relay, [&]() { return relay.reader.snapshotMessages.size() >= 5; }, q7test::kEngineStartPatienceMs))
      << "the client never became active" << relay.Trace();
  const svtest::ClientFrame* first = relay.reader.Latest();
  ASSERT_NE(first, nullptr);
  // Every snapshot read is kept, not only the newest at each poll: a loaded test process
  // polls seldom, and several snapshots may have come in between.
  std::map<int32_t, PlayerState> seen;
  size_t kept = 0;
  auto keep = [&]() {
    for (; kept < relay.reader.snapshotMessages.size(); kept++) {
      if (const svtest::ClientFrame* f = relay.reader.Frame(relay.reader.snapshotMessages[kept]))
        seen[f->ps.commandTime] = f->ps;
    }
    return false;
  };
  keep();
  // Between two snapshots of the walk the server ran the client's commands, each one
  // movement from the player's command time to the command's, cut at the server's clock where
  // the command is ahead of it (a client's clock leads, and a loaded server's lags, so which
  // command covers which time is the server's). The commands differ only in how much of the
  // forward key the client's frame saw. The shared movement on a copy of the first snapshot's
  // state, with the least and with the most forward of them, cut in one piece, per tick and
  // per command, brackets where the second snapshot shows the player.
  auto replay = [&](PlayerState state, UserCmd cmd, const std::vector<int32_t>& ends) {
    UserCmd old = cmd;
    for (int32_t end : ends) {
      if (end <= state.commandTime) continue;
      cmd.serverTime = end;
      state.pm_type = PM_TYPE_SPECTATOR;
      state.speed = 400;  // the game's spectator speed
      PlayerMoveState pm;
      std::memset(&pm, 0, sizeof(pm));
      pm.ps = &state;
      pm.cmd = cmd;
      pm.oldcmd = old;
      pm.tracemask = 0x800A11u;  // the game's spectator clip mask
      pm.gameModule = GAME_MODULE_GAME;
      G_InstallGameContext();
      BG_PlayerMove(&pm);
      G_RemoveGameContext();
      old = cmd;
    }
    return state;
  };
  // The room's wall is 512 units out.
  constexpr float kWallX = 512.0f;
  constexpr int32_t kMostLeadMsec = 500;  // how far a command may run ahead of the server's clock
  // A pair of snapshots the replay can judge, with the replay's bounds.
  struct Pair {
    PlayerState from, to;
    float low = 1e9f, high = -1e9f;
    std::vector<PlayerState> fastest;
  };
  // The pair from a snapshot to the next, once every command that may fall between them has
  // come in; nothing when the replay cannot judge it.
  auto judge = [&](const PlayerState& from, const PlayerState& to) -> std::optional<Pair> {
    if (relay.moves.empty() || relay.moves.rbegin()->first <= to.commandTime + kMostLeadMsec) return std::nullopt;
    const UserCmd* any = nullptr;
    int least = 127, most = 0;
    bool straight = true;
    std::vector<int32_t> perCommand;
    for (auto m = relay.moves.upper_bound(from.commandTime);
         m != relay.moves.end() && m->first <= to.commandTime + kMostLeadMsec; ++m) {
      if (!any) any = &m->second;
      least = std::min(least, static_cast<int>(m->second.forwardmove));
      most = std::max(most, static_cast<int>(m->second.forwardmove));
      straight = straight && m->second.forwardmove >= 0 && m->second.rightmove == 0 &&
                 m->second.buttons == any->buttons &&
                 std::memcmp(m->second.angles, any->angles, sizeof(any->angles)) == 0;
      if (m->first < to.commandTime) perCommand.push_back(m->first);
    }
    // Only the forward walk itself, the player already moving along +x: the first move off the
    // spawn point is not what the replay's level, a floor without the room, can show, and a
    // turn from the back walk, where the player slows and speeds up again in one pair, is cut
    // by the server's own frames in ways the three cuts below need not bracket.
    if (!any || !straight || most == 0 || from.velocity[0] < 100.0f) return std::nullopt;
    perCommand.push_back(to.commandTime);
    std::vector<int32_t> perTick;
    for (int32_t t = from.commandTime + SV_TICK_MSEC; t < to.commandTime; t += SV_TICK_MSEC) perTick.push_back(t);
    perTick.push_back(to.commandTime);
    UserCmd slow = *any, fast = *any;
    slow.forwardmove = static_cast<int8_t>(least);
    fast.forwardmove = static_cast<int8_t>(most);
    Pair pair{from, to, 1e9f, -1e9f, {}};
    for (const std::vector<int32_t>& ends : {std::vector<int32_t>{to.commandTime}, perTick, perCommand}) {
      const PlayerState l = replay(from, slow, ends), h = replay(from, fast, ends);
      pair.low = std::min(pair.low, l.origin[0]);
      pair.high = std::max(pair.high, h.origin[0]);
      pair.fastest.push_back(h);
    }
    // The replay's level is a floor without the room's walls: a move that may have reached the
    // wall is left out.
    if (pair.high > kWallX - 32.0f) return std::nullopt;
    return pair;
  };
  auto pairs = [&]() {
    std::vector<Pair> out;
    for (auto it = seen.begin(); it != seen.end() && std::next(it) != seen.end(); ++it) {
      if (std::optional<Pair> p = judge(it->second, std::next(it)->second)) out.push_back(*std::move(p));
    }
    return out;
  };
  // A loaded machine sends few snapshots over one walk to the wall, so the player walks forward
  // to near the wall, back to near where it stood, and forward again, until enough pairs of the
  // forward walk can be judged. The back walk's pairs are not: its commands go backward.
  constexpr int kPairs = 3;
  const float spawnX = first->ps.origin[0];
  bool forward = true;
  size_t judged = 0;
  int enough = 0;
  client->Send("+forward");
  EXPECT_TRUE(Pump(relay,
      [&]() {
        keep();
        if (seen.empty()) return false;
        const float x = seen.rbegin()->second.origin[0];
        if (forward && x > 400.0f) {
          client->Send("-forward");
          client->Send("+back");
          forward = false;
        } else if (!forward && x < spawnX + 64.0f) {
          client->Send("-back");
          client->Send("+forward");
          forward = true;
        }
        if (seen.size() != judged) {
          judged = seen.size();
          enough = static_cast<int>(pairs().size());
        }
        return enough >= kPairs;
      },
      q7test::kEngineStartPatienceMs))
      << "pairs judged: " << enough << ", snapshots: " << seen.size() << relay.Trace();
  client->Send(forward ? "-forward" : "-back");
  // The last pairs' commands come in.
  Pump(relay, keep, 300 + kMostLeadMsec);
  EXPECT_EQ(relay.reader.errors, 0);
  int compared = 0;
  float farthest = 0.0f;
  for (const Pair& p : pairs()) {
    SCOPED_TRACE("from " + std::to_string(p.from.commandTime) + " to " + std::to_string(p.to.commandTime));
    for (const PlayerState& h : p.fastest) {
      EXPECT_EQ(h.commandTime, p.to.commandTime);
      // Facing +x with no pitch: the walk runs along x.
      for (int i = 1; i < 3; i++) EXPECT_NEAR(p.to.origin[i], h.origin[i], 0.05f) << "axis " << i;
    }
    EXPECT_GE(p.to.origin[0], p.low - 0.05f);
    EXPECT_LE(p.to.origin[0], p.high + 0.05f);
    farthest = std::max(farthest, p.to.origin[0] - p.from.origin[0]);
    compared++;
  }
  EXPECT_GT(farthest, 1.0f) << "it walked";
  EXPECT_GE(compared, 3) << "snapshots of the walk";
  // "disconnect" on the client's console: the server drops the slot and tells the leaver,
  // through its reliable commands ('r') or, once the channel is gone, out of band.
  client->Send("disconnect");
  EXPECT_TRUE(Pump(relay, [&]() {
    return relay.HeardCommand("r \"EXE_DISCONNECTED\"") || relay.HeardOutOfBand("disconnect EXE_DISCONNECTED");
  })) << relay.Trace();
  EXPECT_TRUE(relay.ClientSaid("disconnect"));
  EXPECT_EQ(client->Quit(q7test::kEngineQuitPatienceMs), 0) << client->Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

// Two clients on one listen server: a chat line from one reaches the other, a client whose
// process dies times out (the other is told), and the one left leaves with "disconnect".
TEST_F(EngineRunTest, TwoClientsChatOneTimesOutTheOtherLeaves) {
  uint16_t port = 0;
  // Short enough for the test, long enough that a loaded machine's slow first frames in the match
  // (pipelines made on first use) time no living client out.
  auto server = q7test::StartListenServer(&port, {"+set", "sv_timeout", "8"});
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relayA(port), relayB(port);
  auto a = JoinThrough(relayA, "a");
  auto b = JoinThrough(relayB, "b");
  auto both = [&](const std::function<bool()>& condition) {
    return q7test::PumpUntil({&relayA, &relayB}, condition, q7test::kEngineStartPatienceMs);
  };
  auto trace = [&]() {
    return relayA.Trace() + relayB.Trace() + "\nserver:\n" + server->Stderr() + "\nclient a:\n" + a->Stderr() +
           "\nclient b:\n" + b->Stderr();
  };
  ASSERT_TRUE(both([&]() {
    return relayA.reader.snapshotMessages.size() >= 20 && relayB.reader.snapshotMessages.size() >= 20;
  })) << trace();
  // A console line the client does not know goes to the server: "say".
  a->Send("say good   game");
  auto heard = [](const q7test::EngineRelay& r, const char* start, const char* part) {
    for (const std::string& c : r.reader.commands) {
      if (c.rfind(start, 0) == 0 && c.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(both([&]() { return heard(relayB, "T \"", "good game"); })) << trace();
  EXPECT_TRUE(both([&]() { return heard(relayA, "T \"", "good game"); })) << "the speaker hears the line too";
  // The first client's process dies: its slot times out and the other is told.
  a->Kill();
  EXPECT_TRUE(both([&]() { return heard(relayB, "e \"", "EXE_TIMEDOUT"); })) << trace();
  b->Send("disconnect");
  EXPECT_TRUE(both([&]() {
    return relayB.HeardCommand("r \"EXE_DISCONNECTED\"") || relayB.HeardOutOfBand("disconnect EXE_DISCONNECTED");
  })) << trace();
  EXPECT_EQ(b->Quit(q7test::kEngineQuitPatienceMs), 0) << b->Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

// A fast restart ("map_restart" on the server's console) keeps the clients: each is told
// "fastrestart" and 'v', learns the new server id (only its low four bits advanced by one) from
// the configstring change, sees the restart bit of the snapshot flags flip, and walks again.
// The first restart lands while the second client is between its connect answer and its game
// state (the test holds the server's packets to it); the second is asked for twice in one
// console line, which is one main frame, and restarts once.
TEST_F(EngineRunTest, AFastRestartKeepsBothClientsWhoWalkAgain) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relayA(port), relayB(port);
  auto a = JoinThrough(relayA, "a");
  relayB.HoldAfter("connectResponse");
  auto b = JoinThrough(relayB, "b");
  auto pump = [&](const std::function<bool()>& condition) {
    return q7test::PumpUntil({&relayA, &relayB}, condition, q7test::kEngineStartPatienceMs);
  };
  auto serverId = [](const q7test::EngineRelay& r) {
    const std::map<int, std::string>& cs = r.reader.configstrings;
    return cs.count(SV_CONFIGSTRING_SERVER_ID) ? atoi(cs.at(SV_CONFIGSTRING_SERVER_ID).c_str()) : -1;
  };
  auto restartBit = [](const q7test::EngineRelay& r) {
    const svtest::ClientFrame* f = r.reader.Latest();
    return f ? static_cast<int>(f->snapFlags & SNAPFLAG_SERVERCOUNT) : -1;
  };
  auto count = [](const q7test::EngineRelay& r, const std::string& text) {
    int n = 0;
    for (const std::string& c : r.reader.commands) n += c == text;
    for (const std::vector<uint8_t>& o : r.reader.oob) n += std::string(o.begin(), o.end()).c_str() == text;
    return n;
  };
  auto dropped = [](const q7test::EngineRelay& r) {
    for (const std::string& c : r.reader.commands) {
      if (c.rfind("r ", 0) == 0) return true;
    }
    for (const std::vector<uint8_t>& o : r.reader.oob) {
      if (std::string(o.begin(), o.end()).rfind("disconnect", 0) == 0) return true;
    }
    return false;
  };
  auto trace = [&]() {
    return relayA.Trace() + relayB.Trace() + "\nserver:\n" + server->Stderr() + "\nclient a:\n" + a->Stderr() +
           "\nclient b:\n" + b->Stderr();
  };
  ASSERT_TRUE(pump([&]() { return relayA.reader.snapshotMessages.size() >= 3 && relayB.Held(); })) << trace();
  const int mapId = serverId(relayA);
  ASSERT_NE(mapId & 0xF0, 0);
  ASSERT_FALSE(relayB.reader.gameState.received) << "the second client is still in its handshake";
  const int mapBit = restartBit(relayA);

  server->Send("map_restart");
  const int restartId = (mapId & 0xF0) | ((mapId + 1) & 0x0F);
  ASSERT_TRUE(pump([&]() { return serverId(relayA) == restartId && restartBit(relayA) == (mapBit ^ 4); }))
      << trace();
  EXPECT_EQ(count(relayA, "fastrestart"), 1);
  EXPECT_EQ(count(relayA, "v"), 1) << "a console restart keeps no script data";
  relayB.Release();
  ASSERT_TRUE(pump([&]() { return serverId(relayB) == restartId && restartBit(relayB) == (mapBit ^ 4); }))
      << "the client that was joining plays the restarted game" << trace();

  // Both walk: a client's position moves well away from where it stood.
  auto walk = [&](q7test::EngineProcess* c, q7test::EngineRelay& r, const char* key) {
    const size_t from = r.reader.snapshotMessages.size();
    if (!pump([&]() { return r.reader.snapshotMessages.size() >= from + 3 && r.reader.Latest(); })) return false;
    const float start = r.reader.Latest()->ps.origin[0];
    c->Send(std::string("+") + key);
    const bool moved = pump([&]() { return std::fabs(r.reader.Latest()->ps.origin[0] - start) > 64.0f; });
    c->Send(std::string("-") + key);
    return moved;
  };
  EXPECT_TRUE(walk(a.get(), relayA, "forward")) << trace();
  EXPECT_TRUE(walk(b.get(), relayB, "forward")) << trace();

  // Twice in one line: one restart, one step of the low bits, the restart bit back.
  server->Send("map_restart; map_restart");
  const int twiceId = (mapId & 0xF0) | ((mapId + 2) & 0x0F);
  ASSERT_TRUE(pump([&]() {
    return serverId(relayA) == twiceId && serverId(relayB) == twiceId && restartBit(relayA) == mapBit &&
           restartBit(relayB) == mapBit;
  })) << trace();
  EXPECT_TRUE(walk(a.get(), relayA, "back")) << trace();
  EXPECT_TRUE(walk(b.get(), relayB, "back")) << trace();
  // Long after the request, still the one restart.
  EXPECT_EQ(serverId(relayA), twiceId);
  EXPECT_EQ(count(relayA, "fastrestart"), 2);
  EXPECT_EQ(count(relayB, "fastrestart"), 2);
  for (q7test::EngineRelay* r : {&relayA, &relayB}) {
    EXPECT_FALSE(dropped(*r)) << r->Trace();
    EXPECT_EQ(r->reader.errors, 0);
    EXPECT_EQ(r->reader.gameState.count, 1) << "a fast restart sends no game state to a client that has one";
  }
  EXPECT_EQ(a->Quit(q7test::kEngineQuitPatienceMs), 0) << a->Stderr();
  EXPECT_EQ(b->Quit(q7test::kEngineQuitPatienceMs), 0) << b->Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
