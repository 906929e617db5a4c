// The position history for hit rewind: what a tick records, which records answer a time, and
// the mixing of positions, yaw angles and bone poses between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/dobj_skel.h"
#include "core/config/dvar.h"
#include "game/g_level.h"
#include "server/server.h"
#include "server/sv_history.h"
#include "server/sv_init.h"

namespace {

// The tests' own entity table, which the fixture installs as the server's. An entity's number is
// its index here and in the arrays of each history record. Tests write positions straight into
// these entities, a recorded tick copies them into the ring, and a query by time reads them back
// mixed.
GameEntity s_ents[SV_HISTORY_ENTITIES];
AgentRecord s_agents[MAX_GAME_AGENTS];

class PositionHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_Init();
    // Bones are registered off: the bone test writes its poses into the records itself and runs no
    // tick.
    Dvar_RegisterInt(SV_DVAR_HISTORY_SOURCE, "sv_historySource", 1, 0, 1, 0);
    Dvar_RegisterBool(SV_DVAR_HISTORY_BONES, "sv_historyBones", false, 0);
    std::memset(&g_svHistory, 0, sizeof(g_svHistory));
    std::memset(s_ents, 0, sizeof(s_ents));
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
    // The agent records are static and outlive a test, so each one is marked as naming no entity;
    // otherwise an agent placed by an earlier test would still claim its number.
    for (AgentRecord& a : s_agents) a.state.agentNum = ENTITYNUM_NONE;
    // Copied whole before its fields are pointed at the test's entities, so that TearDown can put
    // back the earlier state.
    savedSv_ = g_sv;
    g_sv.gentities = s_ents;
    g_sv.numEntities = SV_HISTORY_ENTITIES;
    g_svs.clientCount = SV_MAX_CLIENTS;
    GameLevel* level = G_GetLevel();
    savedAgents_ = level->agents;
    savedMaxAgents_ = level->maxagents;
    level->agents = s_agents;
    level->maxagents = MAX_GAME_AGENTS;
  }
  void TearDown() override {
    G_GetLevel()->agents = savedAgents_;
    G_GetLevel()->maxagents = savedMaxAgents_;
    g_sv = savedSv_;
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
    std::memset(&g_svHistory, 0, sizeof(g_svHistory));
    Dvar_Shutdown();
  }
  // A human client in the world at x with the yaw.
  static void Client(int k, float x, float yaw) {
    // A second call for the same client only overwrites these fields, which is how the tests move
    // a client between two ticks.
    g_svs.clients[k].state = CS_ACTIVE;
    g_svs.clients[k].gentity = &s_ents[k];
    s_ents[k].linked = 1;
    s_ents[k].s.pos.trBase[0] = x;
    s_ents[k].s.apos.trBase[1] = yaw;
  }
  static void Agent(int slot, float x) {
    // An agent counts only when both links agree: the entity points to the agent record, and the
    // record holds the entity's number. Slot 2 is entity FIRST_AGENT_ENTITY + 2.
    const int n = FIRST_AGENT_ENTITY + slot;
    s_agents[slot].state.agentNum = static_cast<uint16_t>(n);
    s_ents[n].agent = &s_agents[slot];
    s_ents[n].linked = 1;
    s_ents[n].s.pos.trBase[0] = x;
  }
  static void RecordAt(int time) {
    // The record takes its time from the server clock, so the clock is set first.
    g_svs.time = time;
    SV_RecordPositionHistory();
  }
  struct Answer {
    bool found;
    uint8_t flags[SV_HISTORY_ENTITIES];
    float origins[SV_HISTORY_ENTITIES][3];
    float angles[SV_HISTORY_ENTITIES][3];
  };
  static Answer At(int t) {
    // Zeroed first, so the flag of an entity that the query leaves alone reads as not recorded.
    Answer a = {};
    a.found = SV_GetEntityPositionsAtTime(t, a.origins, a.angles, a.flags);
    return a;
  }
  ServerMapState savedSv_;
  AgentRecord* savedAgents_ = nullptr;
  int savedMaxAgents_ = 0;
};

// Client 0 meets every condition; each of clients 1 to 4 misses one, so a wrongly set flag points
// to the check that let it through.
TEST_F(PositionHistoryTest, ATickRecordsTheClientsAndAgentsInTheWorld) {
  Client(0, 10, 90);
  Client(1, 20, 0);
  s_ents[1].svFlags = 1;  // not sent: not recorded
  Client(2, 30, 0);
  g_svs.clients[2].clientKind = SV_CLIENT_KIND_BOT;
  g_svs.clients[2].state = CS_ZOMBIE;
  Client(3, 40, 0);
  s_ents[3].linked = 0;
  Client(4, 50, 0);
  g_svs.clients[4].gentity = nullptr;
  Agent(0, 60);
  Agent(1, 70);
  s_agents[1].state.agentNum = FIRST_AGENT_ENTITY + 5;  // the record names another entity
  RecordAt(1000);
  const PositionHistoryRecord& rec = g_svHistory.records[0];
  EXPECT_EQ(rec.time, 1000);
  const uint8_t expected[] = {1, 0, 0, 0, 0};
  for (int k = 0; k < 5; k++) EXPECT_EQ(rec.recorded[k], expected[k]) << k;
  EXPECT_FLOAT_EQ(rec.origins[0][0], 10.0f);
  EXPECT_FLOAT_EQ(rec.angles[0][1], 90.0f);
  EXPECT_EQ(rec.recorded[FIRST_AGENT_ENTITY], 1);
  EXPECT_FLOAT_EQ(rec.origins[FIRST_AGENT_ENTITY][0], 60.0f);
  EXPECT_EQ(rec.recorded[FIRST_AGENT_ENTITY + 1], 0);
  // The index of the slot the next tick writes, one past the newest record.
  EXPECT_EQ(g_svHistory.next, 1);
  // The ring wraps after 9 records, and each record starts with nothing recorded.
  s_ents[0].linked = 0;
  // Ticks 1 to 8 fill slots 1 to 8, and the ninth, at 1000 + 450, overwrites slot 0 and leaves the
  // index at 1 again.
  for (int i = 1; i <= 9; i++) RecordAt(1000 + 50 * i);
  EXPECT_EQ(g_svHistory.next, 1);
  EXPECT_EQ(g_svHistory.records[0].time, 1450);
  // This slot held client 0 at time 1000; without clearing, that old flag would show the client as
  // present at 1450.
  EXPECT_EQ(g_svHistory.records[0].recorded[0], 0);
}

TEST_F(PositionHistoryTest, ATimeIsAnsweredByTheRecordsAroundIt) {
  // Nine records at 100, 150, ..., 500 with the client at x = its time.
  for (int t = 100; t <= 500; t += 50) {
    // With x equal to the time, a right mix returns the asked time itself: for 130 the fraction is
    // 30 / 50 = 0.6, and 100 + 0.6 * 50 = 130.
    Client(0, static_cast<float>(t), 0);
    RecordAt(t);
  }
  const struct {
    int t;
    float x;
  } cases[] = {
      {900, 500},  // later than the newest: the newest
      {501, 500},
      {500, 500},  // 450 < t <= 500
      {125, 125},  // halfway between 100 and 150
      {130, 130},
      {101, 101},
      {100, 100},  // not later than the oldest: the oldest
      {-50, 100},
  };
  for (const auto& c : cases) {
    const Answer a = At(c.t);
    ASSERT_TRUE(a.found) << c.t;
    EXPECT_EQ(a.flags[0], 1) << c.t;
    EXPECT_NEAR(a.origins[0][0], c.x, 1e-3f) << c.t;
    EXPECT_EQ(a.flags[1], 0) << c.t;
  }
}

TEST_F(PositionHistoryTest, YawIsMixedTheShortWayRoundAndPitchAndRollAreZero) {
  // Set to nonzero values, which Client leaves alone, so that the zeros expected below show that
  // pitch and roll are dropped.
  s_ents[0].s.apos.trBase[0] = 30.0f;
  s_ents[0].s.apos.trBase[2] = 10.0f;
  Client(0, 0, 170);
  RecordAt(100);
  Client(0, 0, -170);
  RecordAt(150);
  Answer a = At(125);
  // From 170 to -170 the short way is 20 degrees, through 180. Either sign of 180 is the same
  // direction, hence the absolute value; a straight mix would give 0.
  EXPECT_NEAR(std::fabs(a.angles[0][1]), 180.0f, 1e-3f);
  EXPECT_EQ(a.angles[0][0], 0.0f);
  EXPECT_EQ(a.angles[0][2], 0.0f);
  a = At(400);  // the newest alone
  EXPECT_NEAR(a.angles[0][1], -170.0f, 1e-4f);
  EXPECT_EQ(a.angles[0][0], 0.0f);
}

TEST_F(PositionHistoryTest, AnEntityInOnlyOneRecordKeepsItsPosition) {
  Client(0, 0, 0);
  RecordAt(100);
  Agent(2, 75);  // spawned after the older record
  Client(0, 50, 0);
  RecordAt(150);
  const Answer a = At(120);
  // The fraction is (120 - 100) / 50 = 0.4, and 0.4 * 50 = 20.
  EXPECT_NEAR(a.origins[0][0], 20.0f, 1e-4f);
  EXPECT_EQ(a.flags[FIRST_AGENT_ENTITY + 2], 1);
  // Mixing with the older record's empty place would give 0.4 * 75 = 30.
  EXPECT_FLOAT_EQ(a.origins[FIRST_AGENT_ENTITY + 2][0], 75.0f);
}

TEST_F(PositionHistoryTest, TheArchiveVariantMixesYawStraight) {
  SvArchivedEntityPositions older = {}, newer = {};
  older.serverTime = 1000;
  newer.serverTime = 1050;
  older.recorded[0] = newer.recorded[0] = 1;
  older.yaw[0] = 170.0f;
  newer.yaw[0] = -170.0f;
  older.origins[0][1] = 10.0f;
  newer.origins[0][1] = 20.0f;
  newer.recorded[5] = 1;
  newer.origins[5][0] = 7.0f;
  uint8_t flags[SV_HISTORY_ENTITIES] = {};
  float origins[SV_HISTORY_ENTITIES][3] = {}, angles[SV_HISTORY_ENTITIES][3] = {};
  SV_MixArchivedEntityPositions(&older, &newer, 1025, origins, angles, flags);
  // Halfway in a straight mix of 170 and -170 is 0, unlike the live history, which turns through
  // 180.
  EXPECT_NEAR(angles[0][1], 0.0f, 1e-4f);
  EXPECT_NEAR(origins[0][1], 15.0f, 1e-4f);
  EXPECT_EQ(flags[5], 1);
  EXPECT_FLOAT_EQ(origins[5][0], 7.0f);
  EXPECT_EQ(flags[6], 0);
}

TEST_F(PositionHistoryTest, BonePosesAreMixedBetweenTheRecordsAroundTheRewindTime) {
  // Two records holding client 3's bones: the identity, then a quarter turn about z, 10 along x.
  PositionHistoryRecord& a = g_svHistory.records[0];
  PositionHistoryRecord& b = g_svHistory.records[1];
  a.time = 100;
  b.time = 200;
  // Makes slot 1 the newest record and slot 0 the one before it, as two ticks would have.
  g_svHistory.next = 2;
  DObjAnimMat from = {{0, 0, 0, 1}, {0, 0, 0}, 2};
  // A quaternion holds half the turn's angle: for a quarter turn, the sine and cosine of 45
  // degrees are both the root of 0.5.
  const float h = std::sqrt(0.5f);
  DObjAnimMat to = {{0, 0, h, h}, {10, 0, 0}, 2};
  for (int i = 0; i < SV_HISTORY_BONES; i++) {
    std::memcpy(a.bones[3][i].pose, &from, sizeof(from));
    std::memcpy(b.bones[3][i].pose, &to, sizeof(to));
  }
  a.bonesRecorded[3] = b.bonesRecorded[3] = 1;
  PositionHistoryBone out[SV_HISTORY_BONES];
  // The rewind time stays set for the later queries too; 150 lies halfway between the records at
  // 100 and 200.
  SV_SetRewindTime(150);
  ASSERT_TRUE(SV_GetHistoryBoneMatrices(3, out));
  DObjAnimMat mid;
  // The last bone is read to show that the whole array is filled.
  std::memcpy(&mid, out[SV_HISTORY_BONES - 1].pose, sizeof(mid));
  // Halfway: an eighth of a turn.
  EXPECT_NEAR(mid.quat[2], std::sin(3.14159265f / 8), 1e-5f);
  EXPECT_NEAR(mid.quat[3], std::cos(3.14159265f / 8), 1e-5f);
  EXPECT_NEAR(mid.trans[0], 5.0f, 1e-5f);
  // With one record holding them they are copied; with none there is no answer.
  a.bonesRecorded[3] = 0;
  ASSERT_TRUE(SV_GetHistoryBoneMatrices(3, out));
  std::memcpy(&mid, out[0].pose, sizeof(mid));
  // The newer record's 10 comes back unmixed, although the rewind time is still halfway.
  EXPECT_FLOAT_EQ(mid.trans[0], 10.0f);
  b.bonesRecorded[3] = 0;
  EXPECT_FALSE(SV_GetHistoryBoneMatrices(3, out));
  // Client numbers end at SV_HISTORY_CLIENTS - 1; the first number past them gets no answer.
  EXPECT_FALSE(SV_GetHistoryBoneMatrices(SV_HISTORY_CLIENTS, out));
}

}  // namespace
