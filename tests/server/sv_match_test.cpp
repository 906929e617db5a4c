// A headless match: clients connect over loopback and UDP, spawn, walk with their user
// commands and read the snapshots back with the message readers.

#include "server/sv_match_fixture.h"
#include "server/sv_snapshot_local.h"
#include "core/platform/sys_time.h"
#include "online/platform/zq_memory.h"
#include "support/player_data_defs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using svtest::Cmd;
using svtest::kPlayerId;
using svtest::MatchTest;
using svtest::Move;
using svtest::Player;
using svtest::Text;
using svtest::Walk;

// The walk is checked against a second simulation. Each command sent to the server is also run
// through BG_PlayerMove on a copied player state, and the resulting origins are kept by
// commandTime. The axes are compared for exact equality, so the two runs must agree in state,
// command, old command, trace mask and speed.
TEST_F(MatchTest, AClientConnectsWalksAndSeesItselfInEverySnapshot) {
  // Two neighbours coded by the +1 bit after a 13-bit index, and the byte 146 as an apostrophe.
  SV_SetConfigstring(500, "q7_first");
  // The hex escape ends at the s because s is no hex digit; a letter from a to f in that place
  // would be read as part of the escape.
  SV_SetConfigstring(501, "q7\x92second");
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  EXPECT_EQ(p.reader.gameState.configstrings[500], "q7_first");
  EXPECT_EQ(p.reader.gameState.configstrings[501], "q7'second");
  EXPECT_EQ(p.reader.gameState.configstrings.count(502), 0u) << "empty texts are not sent";
  EXPECT_EQ(p.reader.gameState.clientNum, 0);
  EXPECT_EQ(p.reader.gameState.checksumFeed, g_sv.checksumFeed);
  EXPECT_EQ(p.reader.gameState.configstrings.count(1), 1u) << "the system info is always sent";
  Enter(&p);
  EXPECT_EQ(G_GetClient(0)->connected, G_CONNECTION_CONNECTED);
  EXPECT_EQ(G_GetClient(0)->sessionstate, G_SESSION_SPECTATOR) << "a client begins as a spectator";
  const float origin[3] = {0, 0, 0};
  Spawn(0, origin);
  EXPECT_EQ(G_GetClientSpawnCount(0), 1);
  const GameEntity* ent = &G_GetEntities()[0];
  EXPECT_EQ(ent->clipmask, 0x2814011u);
  EXPECT_FLOAT_EQ(ent->box.centre[2], 35.0f);
  EXPECT_FLOAT_EQ(ent->box.half[0], 15.0f);
  EXPECT_EQ(G_GetClient(0)->ps.viewHeightTarget, 60);
  // The local replay starts from the state the spawn left.
  PlayerState replay = G_GetClient(0)->ps;
  // The first replayed move needs the command the server already holds as its oldcmd, so it is
  // copied here before the loop sends anything.
  UserCmd lastCmd = G_GetClient(0)->cmd;
  std::map<int32_t, std::array<float, 3>> replayed;
  const size_t firstSnapshot = p.reader.snapshotMessages.size();
  int32_t lastTime = 0;
  for (int tick = 0; tick < 20; tick++) {
    Tick({&p});
    const svtest::ClientFrame* f = p.reader.Latest();
    ASSERT_NE(f, nullptr);
    // Zero stands for no frame read yet. The match clock starts at kMatchStartTime, 10000, so zero
    // cannot be mistaken for a real time.
    if (lastTime) {
      EXPECT_EQ(f->serverTime, lastTime + 50) << "one snapshot per tick, 50 ms apart";
    }
    lastTime = f->serverTime;
    // A command is sent after the tick of its pass, so its effect shows in a later frame. Looking
    // up by commandTime pairs the frame with the right command without counting ticks; on the
    // first pass the map is still empty and nothing is compared.
    if (replayed.count(f->ps.commandTime)) {
      const auto& r = replayed[f->ps.commandTime];
      for (int i = 0; i < 3; i++) EXPECT_EQ(f->ps.origin[i], r[i]) << "tick " << tick << " axis " << i;
    }
    const UserCmd cmd = Walk(g_svs.time);
    Send(&p, {Move({cmd})});
    // The same command through the same movement, on a copy.
    PlayerMoveState pm;
    std::memset(&pm, 0, sizeof(pm));
    pm.ps = &replay;
    pm.cmd = cmd;
    pm.oldcmd = lastCmd;
    pm.tracemask = MASK_PLAYER_ALIVE;
    pm.gameModule = GAME_MODULE_GAME;
    // The copy goes through BG_PlayerMove alone, so the speed the move works with is written by
    // hand before each step.
    replay.speed = 190;
    // The replay moves the player outside a server tick, so the game context is put in place
    // around the call, as Spawn does for ClientSpawn, and removed before the next tick runs.
    G_InstallGameContext();
    BG_PlayerMove(&pm);
    G_RemoveGameContext();
    lastCmd = cmd;
    replayed[replay.commandTime] = {replay.origin[0], replay.origin[1], replay.origin[2]};
  }
  // The last pass sends its command after its tick. This extra tick lets the server run it;
  // without it the final origin would be one command behind the replay, and the count below would
  // be 20 instead of 21.
  Tick({&p});
  ASSERT_EQ(p.reader.snapshotMessages.size() - firstSnapshot, 21u) << "one snapshot every tick to a loopback client";
  const svtest::ClientFrame* first = p.reader.Frame(p.reader.snapshotMessages[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->snapFlags & SNAPFLAG_INITIAL) << "the first snapshot is an initial one";
  const svtest::ClientFrame* last = p.reader.Latest();
  EXPECT_FALSE(last->snapFlags & SNAPFLAG_INITIAL);
  EXPECT_GT(last->deltaNum, 0) << "later snapshots are deltas";
  EXPECT_EQ(last->ps.origin[0], replay.origin[0]);
  // 190 units a second at the full forward speed, less the first steps' acceleration.
  EXPECT_GT(last->ps.origin[0], 170.0f);
  // Twenty commands 50 ms apart make about one second of walking, so the distance in units can be
  // held directly against the speed of 190.
  EXPECT_LT(last->ps.origin[0], 191.0f);
  EXPECT_NEAR(last->ps.origin[2], 0.0f, 0.01f) << "on the floor";
  EXPECT_EQ(last->clients.count(0), 1u) << "its own client state";
  EXPECT_EQ(last->entities.count(0), 0u) << "its own entity is never sent to it";
}

TEST_F(MatchTest, AConfigstringChangeArrivesAsACommand) {
  Player a(svtest::LoopbackAdr(), 5);
  Connect(&a);
  Enter(&a);
  const float left[3] = {0, 0, 0};
  Spawn(0, left);
  for (int i = 0; i < 3; i++) {
    Send(&a, {Move({Walk(g_svs.time)})});
    Tick({&a});
  }
  // The game state has already been read, so the new text cannot arrive in it. The single tick
  // that follows must bring it as a command.
  SV_SetConfigstring(1300, "q7_changed");
  Send(&a, {Move({Walk(g_svs.time)})});
  Tick({&a});
  bool found = false;
  for (const std::string& c : a.reader.commands) found = found || c == "d 1300 q7_changed";
  EXPECT_TRUE(found) << "the change is the reliable command 'd'";
}

TEST_F(MatchTest, EntitiesShareBlocksAndTheFrameHoldsWhatTheRulesAllow) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  const float origin[3] = {0, 0, 0};
  Spawn(0, origin);
  // Three world entities: a plain one, one hidden from everyone, one hidden from client 0.
  GameEntity* plain = G_Spawn();
  GameEntity* hidden = G_Spawn();
  GameEntity* notForZero = G_Spawn();
  for (GameEntity* e : {plain, hidden, notForZero}) {
    const float at[3] = {static_cast<float>(e->s.number), 100, 0};
    G_SetEntityOrigin(e, at);
    e->box = {{0, 0, 8}, {8, 8, 8}};
    e->contents = 1;
    e->s.eType = ET_SCRIPTMOVER;
    SV_LinkEntity(e);
  }
  // Bit n of the mask stands for client n: all 32 bits set hide the entity from everyone, while
  // the value 1 is 1 << 0 and names client 0. Both masks are set before the first tick, so no
  // frame is built without them.
  hidden->s.clientMask = 0xFFFFFFFFu;
  notForZero->s.clientMask = 1;
  for (int i = 0; i < 3; i++) {
    Send(&p, {Move({Walk(g_svs.time)})});
    Tick({&p});
  }
  const svtest::ClientFrame* f = p.reader.Latest();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->entities.count(plain->s.number), 1u);
  EXPECT_EQ(f->entities.count(hidden->s.number), 0u) << "a mask of all ones is never in a frame";
  EXPECT_EQ(f->entities.count(notForZero->s.number), 0u) << "its client-mask bit hides it from client 0";
  // The still entity shares one block between the last two ticks' frames.
  const ClientSnapshotFrame* frame = &p.slot->frames[(p.slot->netchan.outgoingSequence - 1) & g_svs.frameMask];
  bool shared = false;
  for (int i = 0; i < frame->numEntities; i++) {
    const EntityState* s = SV_GetSnapshotEntity(frame->firstEntity + i);
    // A count of 2 or more means that another holder, besides this frame, refers to the same
    // block. A fresh copy made for this frame alone would have a count of 1. The lookup may give
    // null, so the pointer is tested before its number is read.
    if (s && s->number == plain->s.number) shared = SV_GetSnapshotBlockRefCount(frame->firstEntity + i) >= 2;
  }
  EXPECT_TRUE(shared) << "an unchanged state reuses its block";
}

TEST_F(MatchTest, MoreThan1024EntitiesAndAnExhaustedPoolStayInBounds) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  for (int i = 0; i < 1100; i++) {
    GameEntity* e = G_Spawn();
    // The entities stand in rows of 100, 20 units apart. The last one, i = 1099, is at x = 99 * 20
    // = 1980 and y = 10 * 20 + 200 = 400, well inside the floor.
    const float at[3] = {static_cast<float>(i % 100) * 20.0f, static_cast<float>(i / 100) * 20.0f + 200, 0};
    G_SetEntityOrigin(e, at);
    e->box = {{0, 0, 4}, {4, 4, 4}};
    e->contents = 1;
    SV_LinkEntity(e);
  }
  MoveTickAndReadWhole(&p);  // a snapshot of this many entities goes in fragments
  const ClientSnapshotFrame* frame = &p.slot->frames[(p.slot->netchan.outgoingSequence - 1) & g_svs.frameMask];
  EXPECT_EQ(frame->numEntities, SV_MAX_SNAPSHOT_ENTITIES) << "a frame holds at most 1024 entities";
  // A pool of 1500 blocks cannot hold two ticks of 1024 changing entities.
  SV_SetSnapshotBlockLimitForTest(1500);
  for (int t = 0; t < 6; t++) {
    // The value t + 1 differs from that of the tick before, so no entity can reuse its old block.
    // Two frames would then need 2 * 1024 = 2048 blocks against the limit of 1500, which forces
    // the pool to run out during the loop.
    for (int n = FIRST_REUSED_ENTITY; n < G_GetLevel()->num_entities; n++) G_GetEntities()[n].s.time2 = t + 1;
    MoveTickAndReadWhole(&p);
    EXPECT_LE(SV_GetSnapshotBlocksInUse(), 1500);
  }
  EXPECT_EQ(p.reader.errors, 0);
  SV_SetSnapshotBlockLimitForTest(0);
}

TEST_F(MatchTest, TheSameSeedGivesTheSameBytes) {
  // Pings come from round trips on the system clock: one that moves a step a read measures the
  // same round trips in both runs.
  static uint64_t s_steps;
  auto run = [this]() {
    // The step count starts again from zero in both runs, so the n-th read of the clock gives the
    // same value in each. It is a static variable, which lets the time source lambda use it
    // without a capture.
    s_steps = 0;
    Sys_SetTimeSourceForTest([] { return ++s_steps; }, 0.001);
    Player p(svtest::LoopbackAdr(), 5);
    Connect(&p);
    Enter(&p);
    const float origin[3] = {0, 0, 0};
    Spawn(0, origin);
    for (int i = 0; i < 10; i++) {
      Send(&p, {Move({Walk(g_svs.time)})});
      Tick({&p});
    }
    return p.reader.rawSizes;
  };
  const std::vector<int> first = run();
  // The fixture is taken down and set up by hand to rebuild the level from the same seed_ and
  // start time. The Player of the first run is already destroyed, so no slot pointer outlives the
  // wipe of g_svs. The framework's own TearDown later pairs with this second SetUp.
  TearDown();
  SetUp();
  const std::vector<int> second = run();
  // The replaced time source is global to the process, so it is removed before the test ends and
  // later tests do not read the stepping clock.
  Sys_SetTimeSourceForTest(nullptr, 0.0);
  EXPECT_EQ(first, second);
}

// Clients that hold the same pair of stored states get one coding of that entity's delta,
// replayed: every message sent must be the one the plain route writes for that client in the
// same state. Four players, one acknowledging only every third tick (another base), movers,
// items and an entity riding player 1 (hidden from it alone).
struct PlainRouteCheck {
  // The observer is handed over as a plain function with no context argument, so its results live
  // in static counters, and the test must zero them before it installs the observer.
  static inline int compared = 0;
  static inline int differing = 0;
  // Encodes the client's snapshot a second time into a private buffer with delta sharing off, then
  // compares length and bytes with the message just produced. The comparison is meaningful only
  // while the slot is still in the state the first encoding used, so this has to run from the
  // observer and not after the tick.
  static void Observe(int clientNum, const uint8_t* data, int size) {
    const std::vector<uint8_t> sent(data, data + size);
    ServerClient* c = &g_svs.clients[clientNum];
    std::vector<uint8_t> buffer(SV_MESSAGE_BUFFER_SIZE);
    SV_SetEntityDeltaSharingForTest(false);
    NetMsg msg;
    SV_BeginClientMessage(c, &msg, buffer.data());
    SV_WriteSnapshotToClient(c, &msg, true);
    SV_EndClientMessage(c, &msg, buffer.data());
    // Sharing is switched back on before returning, because the same tick may still write messages
    // for other clients and those are the ones under test.
    SV_SetEntityDeltaSharingForTest(true);
    compared++;
    if (std::vector<uint8_t>(buffer.data(), buffer.data() + msg.cursize) != sent) differing++;
  }
};

TEST_F(MatchTest, SharedEntityDeltasGiveTheBytesOfThePlainRoute) {
  std::vector<GameEntity*> world;
  for (int i = 0; i < 120; i++) {
    GameEntity* e = G_Spawn();
    const float at[3] = {static_cast<float>(i % 12) * 40.0f, 400.0f + static_cast<float>(i / 12) * 40.0f, 0};
    G_SetEntityOrigin(e, at);
    // Indices 0, 7, 14 and so on up to 119 become items: 18 of the 120, with 102 movers left.
    e->s.eType = i % 7 == 0 ? ET_ITEM : ET_SCRIPTMOVER;
    e->box = {{0, 0, 8}, {8, 8, 8}};
    e->contents = 1;
    SV_LinkEntity(e);
    world.push_back(e);
  }
  std::vector<std::unique_ptr<Player>> players;
  for (int i = 0; i < 4; i++) {
    const NetAdr adr = svtest::RemoteAdr(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(28960 + i));
    players.push_back(std::make_unique<Player>(adr, 20 + i));
    ConnectRemote(players.back().get(), "");
    const float origin[3] = {static_cast<float>(i) * 64.0f, 0, 0};
    Spawn(SV_ClientNumFor(players.back()->slot), origin);
  }
  // The link word holds the client number plus one, so client 1 is written as 2 and client 0 would
  // be 1, distinct from zero. This one entity makes player 1's entity list differ from the lists
  // of the other three.
  world[5]->s.linkWord = static_cast<uint32_t>(SV_ClientNumFor(players[1]->slot)) + 1;
  PlainRouteCheck::compared = PlainRouteCheck::differing = 0;
  SV_SetMessageObserverForTest(PlainRouteCheck::Observe);
  uint32_t noise = 99;
  int replays = 0;
  for (int tick = 0; tick < 16; tick++) {
    // The start moves with the tick and the step is 3, so 40 of the 120 entities change per tick
    // and a given entity changes every third tick. Changed and unchanged states are therefore
    // mixed in the deltas.
    for (size_t k = static_cast<size_t>(tick) % 3; k < world.size(); k += 3) {
      noise = noise * 1664525u + 1013904223u;
      // The shift by 22 leaves the top 10 bits of the 32, a height from 0 to 1023. The generator
      // has a fixed seed, so a failing run can be repeated.
      world[k]->s.pos.trBase[2] = static_cast<float>(noise >> 22);
      if (k % 5 == 0) world[k]->s.time2 = static_cast<int32_t>(noise >> 8);
    }
    for (size_t i = 0; i < players.size(); i++) {
      Player* p = players[i].get();
      // The acknowledgement is written by hand because these players' messages go to the sockets
      // and are not read here. The newest message sent is outgoingSequence - 1. Player 2 moves its
      // acknowledgement on ticks 0, 3, 6 and so on, and in between its delta base grows older than
      // the others'.
      if (i != 2 || tick % 3 == 0) p->client.messageAck = static_cast<int32_t>(p->slot->netchan.outgoingSequence) - 1;
      Send(p, {Move({Walk(g_svs.time)})});
    }
    SV_RunTick();
    replays += SV_GetEntityDeltaReplaysForTest();
    // Leftover fragments are pushed out before the next tick, which could otherwise spend its send
    // on a fragment instead of building a snapshot to compare.
    for (const auto& p : players) {
      while (p->slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(p->slot);
    }
  }
  SV_SetMessageObserverForTest(nullptr);
  // With 50 ms ticks and a 100 ms interval, 16 ticks give about 8 messages a client, or 32 for
  // four. The bound of 24 leaves some slack and still proves that the observer was called; without
  // it, zero differences could mean zero comparisons.
  EXPECT_GE(PlainRouteCheck::compared, 24);
  EXPECT_EQ(PlainRouteCheck::differing, 0);
  EXPECT_GT(replays, 100) << "the clients due together share their codings";
}

TEST_F(MatchTest, AcknowledgementsThatCannotBeBasesGiveFullSnapshots) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  // Never acknowledged: every snapshot stays an initial one.
  for (int i = 0; i < 3; i++) {
    // Tick ends with Acknowledge, which moves messageAck to the newest message read, so the zero
    // has to be written again before each send.
    p.client.messageAck = 0;
    Send(&p, {Move({Cmd(g_svs.time)})});
    Tick({&p});
  }
  EXPECT_TRUE(p.reader.Latest()->snapFlags & SNAPFLAG_INITIAL);
  // Acknowledged, then 15 messages behind: the delta base is too old and is not used.
  Send(&p, {Move({Cmd(g_svs.time)})});
  Tick({&p});
  // The acknowledgement left by the normal tick above is frozen here. The 16 passes below keep
  // sending it, which takes it past the limit of 15 messages.
  const int32_t stale = p.reader.MessageAck();
  for (int i = 0; i < 16; i++) {
    p.client.messageAck = stale;
    Send(&p, {Move({Cmd(g_svs.time)})});
    Tick({&p});
  }
  EXPECT_EQ(p.reader.Latest()->deltaNum, 0) << "a base too far behind is no base";
  EXPECT_EQ(p.reader.errors, 0);
}

TEST_F(MatchTest, ReliableCommandsBeyondOneMessageAreRetriedWithoutTheSnapshot) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  // 128 pending commands of 1000 characters do not fit one message with a snapshot.
  const std::string text(1000, 'x');
  for (int i = 0; i < 127; i++) SV_SendServerCommand(p.slot, 1, "e %s", text.c_str());
  Send(&p, {Move({Cmd(g_svs.time)})});
  // Counted after the setup, so the difference below covers just the commands that arrive with
  // this one tick.
  const size_t before = p.reader.commands.size();
  SV_RunTick();
  p.reader.ReadLoopback();
  EXPECT_NE(p.slot->state, CS_ZOMBIE) << "the retry fits";
  EXPECT_GT(p.reader.commands.size(), before);
  EXPECT_LT(p.reader.commands.size() - before, 127u) << "only what fits is sent";
  EXPECT_EQ(p.reader.errors, 0);
}

// The pacing of the last message a lone remote client was sent in 40 ticks: every message
// passes the 1262 bytes of one packet, as enough changing entities make it.
struct Pacing {
  // Milliseconds from the tick that sent the message to the slot's nextSnapshotTime.
  int32_t gap;
  // The messageSize the server stored in the frame for that message.
  int size;
  uint32_t rateLimited;
  int rate;
};

class MatchPacingTest : public MatchTest {
 protected:
  // Fills the level with changing entities, connects one remote client and returns the figures of
  // the last measured send. The extra text is appended to the userinfo after the name, so it must
  // be empty or start with a backslash and a key, as in \rate\1000.
  Pacing Pace(const char* extra) {
    for (int i = 0; i < 400; i++) {
      GameEntity* e = G_Spawn();
      const float at[3] = {static_cast<float>(i) * 20.0f, 500, 0};
      G_SetEntityOrigin(e, at);
      e->box = {{0, 0, 4}, {4, 4, 4}};
      e->contents = 1;
      SV_LinkEntity(e);
    }
    Player p(svtest::RemoteAdr(1, 28960), 7);
    ConnectRemote(&p, extra);
    // Zeroed so that a run in which nothing is measured returns size 0 and fails the callers'
    // check against 1262.
    Pacing last{};
    last.rate = p.slot->rate;
    for (int tick = 0; tick < 40; tick++) {
      // The seed depends on the tick and the unsigned arithmetic wraps, so the values differ from
      // tick to tick yet are the same in every run. Shifting right by one below keeps them within
      // 31 bits and so never negative.
      uint32_t noise = static_cast<uint32_t>(tick) * 2654435761u + 1;
      for (int n = FIRST_REUSED_ENTITY; n < G_GetLevel()->num_entities; n++) {
        noise = noise * 1664525u + 1013904223u;
        G_GetEntities()[n].s.time2 = static_cast<int32_t>(noise >> 1);
      }
      // It acknowledges the newest message, as a client that reads everything does.
      p.client.messageAck = static_cast<int32_t>(p.slot->netchan.outgoingSequence) - 1;
      Send(&p, {Move({Cmd(g_svs.time)})});
      const uint32_t before = p.slot->netchan.outgoingSequence;
      SV_RunTick();
      // Ticks come more often than snapshots, so many send nothing and leave the sequence as it
      // was. Those, and ticks that end with fragments still waiting, keep the figures from the
      // previous measured send.
      if (p.slot->netchan.outgoingSequence != before && !p.slot->netchan.unsentFragments) {
        const ClientSnapshotFrame* f = &p.slot->frames[(p.slot->netchan.outgoingSequence - 1) & g_svs.frameMask];
        last.gap = p.slot->nextSnapshotTime - g_svs.time;
        last.size = f->messageSize;
        last.rateLimited = p.slot->snapshot.rateLimited;
      }
      while (p.slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(p.slot);
    }
    return last;
  }
};

TEST_F(MatchPacingTest, TheDefaultRateIsFlooredToTheInterval) {
  const Pacing p = Pace("");
  EXPECT_EQ(p.rate, 25000);
  // The expected gap is worked out from 1262 bytes even when the message is larger, so the figures
  // below hold only once the size has reached that number.
  ASSERT_GE(p.size, 1262);
  // (1262 + 48) x 1000 / 25000 = 52 ms, floored to the 100 ms interval.
  EXPECT_EQ(p.gap, 100);
  EXPECT_EQ(p.rateLimited, 0u);
}

TEST_F(MatchPacingTest, ASlowRateDelaysTheNextSnapshot) {
  const Pacing p = Pace("\\rate\\1000");
  EXPECT_EQ(p.rate, 1000);
  ASSERT_GE(p.size, 1262);
  EXPECT_EQ(p.gap, 1310) << "(1262 + 48) x 1000 / 1000";
  // The 1310 ms the rate asks for exceed the 100 ms interval, so the rate decides and the flag is
  // set; with the default rate the 52 ms lie below the interval and the flag stays 0.
  EXPECT_EQ(p.rateLimited, 1u);
}

TEST_F(MatchTest, ABackloggedClientGetsEverSlowerSnapshots) {
  Player p(svtest::RemoteAdr(3, 28962), 9);
  ConnectRemote(&p, "");
  const int32_t first = static_cast<int32_t>(p.slot->netchan.outgoingSequence) - 1;
  std::vector<int32_t> gaps;
  int32_t lastSent = 0;
  // The 400 ticks are 20 seconds of match time. Because the gaps double, the tick bound may end
  // the loop before 20 gaps are collected, which is why the check below accepts 18.
  for (int tick = 0; tick < 400 && gaps.size() < 20; tick++) {
    // It never acknowledges anything after its first message.
    p.client.messageAck = first;
    Send(&p, {Move({Cmd(g_svs.time)})});
    const uint32_t before = p.slot->netchan.outgoingSequence;
    SV_RunTick();
    while (p.slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(p.slot);
    if (p.slot->netchan.outgoingSequence == before) continue;
    if (lastSent) gaps.push_back(g_svs.time - lastSent);
    lastSent = g_svs.time;
  }
  // Asserted before the last four gaps are taken, since end() - 4 needs at least four elements.
  // The count also has to be high enough to get past the early steady gaps.
  ASSERT_GE(gaps.size(), 18u);
  // From 15 messages behind the interval doubles: 100, 200, 400 ... ms.
  const std::vector<int32_t> doubling(gaps.end() - 4, gaps.end());
  // Four gaps give three ratios, as in 200, 400, 800, 1600. The comparison starts at index 1
  // because each gap is held against the one before it.
  for (size_t i = 1; i < doubling.size(); i++) EXPECT_EQ(doubling[i], 2 * doubling[i - 1]) << i;
}

TEST_F(MatchTest, MoreUnacknowledgedCommandsThanTheCountHoldsAreCutToTheNewest) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  // An acknowledgement 129 behind: the 7-bit count says at most 128.
  p.slot->reliableSequence = 400;
  // The acknowledgement becomes 271, so commands 272 to 400 are outstanding, one more than the
  // count can express.
  p.slot->reliableAcknowledge = 400 - 129;
  std::vector<uint8_t> buffer(SV_MESSAGE_BUFFER_SIZE);
  NetMsg msg;
  MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
  SV_WriteReliableCommands(p.slot, &msg);
  ASSERT_FALSE(msg.overflowed);
  NetMsg in;
  MSG_InitReadOnly(&in, buffer.data(), msg.cursize);
  MSG_BeginReading(&in);
  EXPECT_EQ(MSG_ReadBits(&in, 3), SVC_SERVER_COMMANDS);
  // The count is stored less one, so 7 bits with values 0 to 127 cover 1 to 128. The fields must
  // be read in the order they were written: 3 bits of message type, 7 bits of count, then the
  // first sequence, here 400 - 127 = 273.
  EXPECT_EQ(MSG_ReadBits(&in, 7) + 1, 128u);
  EXPECT_EQ(MSG_ReadLong(&in), 400 - 127) << "the newest 128";
  EXPECT_EQ(p.slot->reliableSent, 400);
}

TEST_F(MatchTest, AClientListOutOfOrderDropsTheClient) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  SV_CopyServerStaticHeader();
  SV_BuildClientSnapshot(p.slot);
  // The frame was built but no message has been sent, so it sits at outgoingSequence itself; after
  // a send it would be found at outgoingSequence - 1.
  ClientSnapshotFrame* f = &p.slot->frames[p.slot->netchan.outgoingSequence & g_svs.frameMask];
  ASSERT_EQ(f->numClients, 1);
  // The ring holds the frame's client, then one of a smaller number after it.
  const int ring = g_svs.numSnapshotClients;
  // The second entry starts as a copy of the first, so it holds a full client state and differs in
  // its number alone. Positions in the client ring wrap by modulo numSnapshotClients, not by the
  // frame mask.
  g_svSnap.clientRing[(f->firstClient + 1) % ring] = g_svSnap.clientRing[f->firstClient % ring];
  g_svSnap.clientRing[f->firstClient % ring].clientNum = 3;
  g_svSnap.clientRing[(f->firstClient + 1) % ring].clientNum = 1;
  f->numClients = 2;
  std::vector<uint8_t> buffer(SV_MESSAGE_BUFFER_SIZE);
  NetMsg msg;
  SV_BeginClientMessage(p.slot, &msg, buffer.data());
  SV_WriteSnapshotToClient(p.slot, &msg, true);
  EXPECT_EQ(p.slot->state, CS_ZOMBIE) << "EXE_TRANSMITERROR";
  // Shows that the client was dropped for the order 3, 1 and not because the message ran out of
  // room.
  EXPECT_FALSE(msg.overflowed);
}

TEST_F(MatchTest, MessagesAreDeflatedBetween1200And16384Bytes) {
  // Entities of many changing members: the initial snapshot passes 16384 bytes.
  std::vector<GameEntity*> world;
  for (int i = 0; i < 1000; i++) {
    GameEntity* e = G_Spawn();
    const float at[3] = {static_cast<float>(i % 40) * 30.0f, 300.0f + static_cast<float>(i / 40) * 30.0f, 0};
    G_SetEntityOrigin(e, at);
    e->box = {{0, 0, 4}, {4, 4, 4}};
    e->contents = 1;
    SV_LinkEntity(e);
    world.push_back(e);
  }
  uint32_t noise = 12345;
  auto shake = [&](size_t every) {
    for (size_t i = 0; i < world.size(); i += every) {
      for (int32_t* v : {&world[i]->s.time, &world[i]->s.time2, &world[i]->s.time3}) {
        noise = noise * 1664525u + 1013904223u;
        *v = static_cast<int32_t>(noise >> 1);
      }
    }
  };
  // All 1000 entities get noise before the client connects, so the first snapshot has to carry
  // three random values for each entity it holds.
  shake(1);
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  for (int tick = 0; tick < 12; tick++) {
    // A step of 10 changes 100 entities, whose 300 values of 31 bits make about 1160 bytes before
    // any index or header, enough to pass 1200. A step of 200 changes five entities and stays far
    // below it.
    shake(tick < 6 ? 10 : 200);
    MoveTickAndReadWhole(&p);  // each message read before the ring of 12 fills
  }
  ASSERT_GE(p.reader.sizes.size(), 10u);
  EXPECT_GE(p.reader.sizes[1].plain, 16384) << "the initial snapshot";
  bool sawMiddle = false, sawSmall = false;
  for (size_t i = 1; i < p.reader.sizes.size(); i++) {
    const auto& m = p.reader.sizes[i];
    const bool requested = i == 1;  // the initial snapshot is sent before anything was acknowledged
    // A message of 16384 bytes or more is expected plain, even the initial one. Below that the
    // initial one is deflated at any size and the others above 1200: 5000 bytes is deflated,
    // exactly 1200 is not.
    const bool expected = m.plain < 16384 && (requested || m.plain > 1200);
    EXPECT_EQ(m.deflated, expected) << "message " << i << " of " << m.plain << " bytes";
    sawMiddle = sawMiddle || (m.plain > 1200 && m.plain < 16384);
    sawSmall = sawSmall || m.plain <= 1200;
  }
  // Both size classes must have occurred, otherwise the loop could pass without testing one side
  // of the 1200 limit.
  EXPECT_TRUE(sawMiddle);
  EXPECT_TRUE(sawSmall);
}

// Two clients with long messages part sent: each tick's pass sends each of them one more
// fragment, whichever slot the rotation starts from.
TEST_F(MatchTest, EveryClientWithFragmentsLeftGetsOneFragmentATick) {
  Player a(svtest::RemoteAdr(2, 28961), 11);
  Player b(svtest::RemoteAdr(3, 28962), 12);
  ConnectRemote(&a, "");
  ConnectRemote(&b, "");
  // Three full fragments and a last one that is 100 bytes short. The transmit sends the first, so
  // the three ticks below are just enough for the rest.
  const std::vector<uint8_t> message(4 * NETCHAN_FRAGMENT_SIZE - 100, 0x5A);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    for (Player* p : {&a, &b}) {
      SV_Netchan_Transmit(p->slot, static_cast<int>(message.size()), message.data());
      ASSERT_EQ(p->slot->netchan.unsentFragmentStart, NETCHAN_FRAGMENT_SIZE) << "the first fragment goes at once";
      p->slot->nextSnapshotTime = g_svs.time + 100000;  // no new snapshot in the way
    }
    for (int tick = 1; tick <= 3; tick++) {
      Tick({&a, &b});
      for (Player* p : {&a, &b}) {
        // Once no fragments are left, unsentFragmentStart no longer measures progress, so the
        // whole message size is taken. On tick 3 the minimum gives the same number, 4 fragments
        // less 100 bytes.
        const int sent = p->slot->netchan.unsentFragments ? p->slot->netchan.unsentFragmentStart
                                                          : static_cast<int>(message.size());
        EXPECT_EQ(sent, std::min((tick + 1) * NETCHAN_FRAGMENT_SIZE, static_cast<int>(message.size())))
            << "client " << SV_ClientNumFor(p->slot) << " after tick " << tick;
      }
    }
  }
}

TEST_F(MatchTest, TheGameStateNeedsTheStats) {
  Player p(svtest::LoopbackAdr(), 5);
  p.client.Request(std::string("getchallenge 0 \"") + kPlayerId + "\"");
  p.reader.ReadLoopback();
  NetMsg fields;
  MSG_InitReadOnly(&fields, p.reader.oob.back().data(), static_cast<int>(p.reader.oob.back().size()));
  MSG_BeginReading(&fields);
  MSG_ReadString(&fields);
  p.client.Request(ConnectLine(5, static_cast<uint32_t>(MSG_ReadLong(&fields))));
  ServerClient* slot = SV_FindClientByAdrAndQport(p.client.adr(), 5);
  ASSERT_NE(slot, nullptr);
  q7test::TestRegisterPlayerDataDefs();
  // Clearing the lowest bit leaves out one chunk of the set that the registered definitions call
  // for. The other tests write SV_ALL_STAT_PACKETS here to get past this check.
  slot->statPacketsReceived = q7test::TEST_PLAYERDATA_SYNC_CHUNKS & ~1u;
  SV_SendClientGameState(slot);
  q7test::TestUnregisterPlayerDataDefs();
  EXPECT_EQ(slot->state, CS_ZOMBIE) << "one chunk of the definitions missing";
}

// ---- a remote client over UDP on 127.0.0.1 ----

class MatchUdpTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    NET_StopPeerNetwork();
    zqMemory_InstallHooks();  // as at engine start: the peer stack allocates through it
    // Started after the hooks are installed, so that what the peer stack allocates from here on
    // goes through them.
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
  }
  void TearDown() override {
    NET_StopPeerNetwork();
    MatchTest::TearDown();
  }
  NetAdr Register(const nettest::UdpPeer& peer, uint64_t id) { return nettest::RegisterPeer(peer, id); }
  // Every datagram waiting at the peer, into the player's reader.
  void Receive(const nettest::UdpPeer& peer, Player* p) {
    // The loop stops at the first empty read; the bound of 256 keeps it finite if datagrams go on
    // arriving.
    for (int i = 0; i < 256; i++) {
      bool got = false;
      std::vector<uint8_t> d = peer.Receive(&got);
      if (!got) break;
      p->reader.ReadDatagram(d);
    }
    Acknowledge(p);
  }
  // The handshake, the game state in fragments and the first move, over the peer's socket.
  void Join(const nettest::UdpPeer& peer, Player* p, int qport) {
    p->client.Request(std::string("getchallenge 0 \"") + kPlayerId + "\"");
    Receive(peer, p);
    ASSERT_FALSE(p->reader.oob.empty());
    NetMsg fields;
    MSG_InitReadOnly(&fields, p->reader.oob.back().data(), static_cast<int>(p->reader.oob.back().size()));
    MSG_BeginReading(&fields);
    ASSERT_STREQ(MSG_ReadString(&fields), "challengeResponse");
    p->client.Request(ConnectLine(qport, static_cast<uint32_t>(MSG_ReadLong(&fields))));
    Receive(peer, p);
    p->slot = SV_FindClientByAdrAndQport(p->client.adr(), qport);
    ASSERT_NE(p->slot, nullptr);
    p->slot->statPacketsReceived = SV_ALL_STAT_PACKETS;
    SV_SendClientGameState(p->slot);
    for (int i = 0; i < 200 && p->slot->netchan.unsentFragments; i++) SV_Netchan_TransmitNextFragment(p->slot);
    Receive(peer, p);
    ASSERT_TRUE(p->reader.gameState.received);
    p->client.serverId = static_cast<int>(g_svServerId & 0xFF);
    Enter(p);
  }
};

TEST_F(MatchUdpTest, ARemoteClientPlaysOverUdp) {
  nettest::UdpPeer peer;
  Player p(Register(peer, 21), 31);
  p.client.Request(std::string("getchallenge 0 \"") + kPlayerId + "\"");
  Receive(peer, &p);
  ASSERT_FALSE(p.reader.oob.empty());
  NetMsg fields;
  MSG_InitReadOnly(&fields, p.reader.oob.back().data(), static_cast<int>(p.reader.oob.back().size()));
  MSG_BeginReading(&fields);
  ASSERT_STREQ(MSG_ReadString(&fields), "challengeResponse");
  p.client.Request(ConnectLine(31, static_cast<uint32_t>(MSG_ReadLong(&fields))));
  Receive(peer, &p);
  p.slot = SV_FindClientByAdrAndQport(p.client.adr(), 31);
  ASSERT_NE(p.slot, nullptr);
  p.slot->statPacketsReceived = SV_ALL_STAT_PACKETS;
  SV_SendClientGameState(p.slot);
  for (int i = 0; i < 200 && p.slot->netchan.unsentFragments; i++) SV_Netchan_TransmitNextFragment(p.slot);
  Receive(peer, &p);
  ASSERT_TRUE(p.reader.gameState.received) << "the game state arrives in fragments";
  p.client.serverId = static_cast<int>(g_svServerId & 0xFF);
  Enter(&p);
  const float origin[3] = {0, 0, 0};
  Spawn(SV_ClientNumFor(p.slot), origin);
  for (int tick = 0; tick < 20; tick++) {
    Send(&p, {Move({Walk(g_svs.time)})});
    // SV_RunTick is called directly because Tick reads from the loopback, while this client's
    // datagrams wait at its UDP socket.
    SV_RunTick();
    while (p.slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(p.slot);
    Receive(peer, &p);
  }
  EXPECT_EQ(p.reader.errors, 0);
  ASSERT_GE(p.reader.snapshotMessages.size(), 5u);
  const svtest::ClientFrame* last = p.reader.Latest();
  ASSERT_NE(last, nullptr);
  EXPECT_GT(last->ps.origin[0], 100.0f) << "it walked";
  EXPECT_GT(last->deltaNum, 0);
}

TEST_F(MatchUdpTest, AChatLineReachesTheOtherPlayerOverUdp) {
  nettest::UdpPeer peerA, peerB;
  Player a(Register(peerA, 41), 51);
  Player b(Register(peerB, 42), 52);
  Join(peerA, &a, 51);
  Join(peerB, &b, 52);
  const float left[3] = {0, 0, 0}, right[3] = {200, 0, 0};
  Spawn(SV_ClientNumFor(a.slot), left);
  Spawn(SV_ClientNumFor(b.slot), right);
  // The command has sequence 2 because Enter already used 1 for the cp command. The three spaces
  // between the words test that the server rejoins the arguments with single ones.
  Send(&a, {Text(2, "say good   game"), Move({Cmd(g_svs.time)})});
  for (int tick = 0; tick < 3; tick++) {
    Send(&b, {Move({Cmd(g_svs.time)})});
    SV_RunTick();
    for (Player* p : {&a, &b}) {
      while (p->slot->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(p->slot);
    }
    Receive(peerA, &a);
    Receive(peerB, &b);
  }
  // Both players connect under the name Walker, so the client number at the end is what ties the
  // line to its speaker.
  const std::string line =
      "T \"\x1f\x1fWalker^7: ^7good game\" " + std::to_string(SV_ClientNumFor(a.slot));
  int heard = 0;
  // Matches are counted rather than searched for, so a line delivered twice fails as well as a
  // missing one.
  for (const std::string& c : b.reader.commands) heard += c == line;
  EXPECT_EQ(heard, 1) << "the other player hears the line once";
  heard = 0;
  for (const std::string& c : a.reader.commands) heard += c == line;
  EXPECT_EQ(heard, 1) << "and so does the one who said it";
  EXPECT_EQ(a.reader.errors + b.reader.errors, 0);
}

}  // namespace
