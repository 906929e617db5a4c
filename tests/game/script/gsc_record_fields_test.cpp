// The client and sentient fields of an entity as scripts read and write them, by the
// canonical numbers compiled scripts name them with: conversions, refusals, and what a write
// leaves in the client record, the player state and the entity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <cstring>
#include <string>

#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level_fixture.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_record_fields.h"
#include "script/scr_test_support.h"
#include "server/sv_configstring.h"

namespace {

using V = ScriptValueHelpers;

// Canonical numbers of the fields used here.
enum : uint32_t {
  // Read and Write pass these numbers on unchanged, so a wrong value here would exercise a
  // different field.
  kName = 679,
  kSessionTeam = 957,
  kSessionState = 956,
  kMaxHealth = 625,
  kScore = 909,
  kKills = 569,
  kAssists = 79,
  kDeaths = 269,
  kExtraScore0 = 359,
  kExtraScore1 = 360,
  kKillstreakCount = 571,
  kObjective = 722,
  kHeadIcon = 483,
  kHeadIconTeam = 484,
  kRadarMode = 846,
  kEnemyRadarMode = 328,
  kForceSpectatorClient = 406,
  kKillcamEntity = 567,
  kKillcamEntityLookAt = 568,
  kArchiveTime = 73,
  kPsOffsetTime = 843,
  kPers = 776,
  kTeam = 1191,
  kThreatBiasGroup = 1202,
  kNode = 699,
  kPrevNode = 820,
  kEnemy = 322,
  kIgnoreMe = 511,
  kLastAttacker = 582,
  kMaxSightDistSqrd = 627,
  kAvoidanceBoundsHalfSize = 94,
};

// Provides player 2 with a client record but no sentient. Write goes through the script field
// setter, and the tests then look either at the record itself or at what Read gets back through
// the script getter. The helpers fall back to this player when no entity is passed.
class RecordFieldTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    G_RegisterEntityFields();
    player = Player(2);
  }
  // Sets up slot n of the entity array and ties it to client record n, so entity and client share
  // a number; the score and sorting checks name clients by it.
  GameEntity* Player(int n) {
    GameEntity* ent = &G_GetEntities()[n];
    G_InitEntity(ent);
    ent->client = G_GetClient(n);
    return ent;
  }
  static uint32_t Object(const GameEntity* ent) { return Scr_GetEntityId(ent->s.number, CLASS_NUM_ENTITY); }
  // The entity as a script value that holds its own reference.
  static ScriptValue EntityValue(const GameEntity* ent) {
    const uint32_t id = Object(ent);
    Scr_AddRefToObject(id);
    return V::Object(id);
  }
  // The caller owns the result: a string has to be released, as ReadText does, while integers and
  // floats hold no reference.
  ScriptValue Read(uint32_t field, const GameEntity* ent = nullptr) {
    return Scr_EvalObjectField(Object(ent ? ent : player), field);
  }
  // Any other type gives a marker text, so a comparison with a real name fails instead of reading
  // the wrong member of the value.
  std::string ReadText(uint32_t field, const GameEntity* ent = nullptr) {
    ScriptValue v = Read(field, ent);
    if (v.type != VAR_STRING) {
      V::Release(&v);
      return "<not a string>";
    }
    // The text is copied out first, because the release may drop the last reference to the string.
    const std::string text = V::Text(v);
    V::Release(&v);
    return text;
  }
  // A wrong type fails the test but does not stop it; the integer member is returned either way.
  int32_t ReadInt(uint32_t field, const GameEntity* ent = nullptr) {
    const ScriptValue v = Read(field, ent);
    EXPECT_EQ(v.type, static_cast<uint32_t>(VAR_INTEGER)) << field;
    return v.u.intValue;
  }
  void Write(uint32_t field, ScriptValue v, GameEntity* ent = nullptr) {
    Scr_SetEntityFieldValue(Object(ent ? ent : player), field, &v);
  }
  // Attempts the real write and reports whether it raised a script error, so a value that is
  // accepted does change the field.
  bool Refused(uint32_t field, ScriptValue v, GameEntity* ent = nullptr) {
    return ScriptRaisesError([&] { Write(field, v, ent); });
  }
  GameEntity* player;
};

TEST_F(RecordFieldTest, IntegerRowsCheckTheirRanges) {
  GameClient* c = player->client;
  // The rows run in order on one player, so each field ends at its last accepted value. Score
  // takes 65535 and then refuses 70000 and -1, which is why the record still holds 65535 after the
  // loop; the killcam entity likewise ends at 2047 and the spectator client at 17.
  const struct {
    uint32_t field;
    int32_t value;
    bool taken;
  } cases[] = {
      {kScore, 65535, true},           {kScore, 70000, false},         {kScore, -1, false},
      {kKillcamEntity, -1, true},      {kKillcamEntity, 2047, true},   {kKillcamEntity, 2048, false},
      {kKillcamEntityLookAt, 0, true}, {kKillcamEntityLookAt, -1, false},
      {kForceSpectatorClient, -1, true}, {kForceSpectatorClient, 17, true},
      {kForceSpectatorClient, 18, false}, {kForceSpectatorClient, -2, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.field << " = " << k.value);
    // Taken before the write, since a refused value must leave what the row before it stored.
    const int32_t before = ReadInt(k.field);
    EXPECT_EQ(Refused(k.field, V::Int(k.value)), !k.taken);
    EXPECT_EQ(ReadInt(k.field), k.taken ? k.value : before);
  }
  EXPECT_EQ(c->scoreboard[0], 65535);
  EXPECT_EQ(c->killcamentity, 2047);
  EXPECT_EQ(c->forcespectatorclient, 17);
  EXPECT_EQ(Refused(kName, V::String("x")), true) << "the name is read-only";
  EXPECT_EQ(Refused(kPers, V::Int(1)), true) << "the persistent object is read-only";
}

// The scoreboard columns in the order the snapshots send them: score, kills, deaths, assists,
// the two extra scores, the kill-streak count and the objective score.
TEST_F(RecordFieldTest, ScoreboardFieldsAreTheColumnsTheSnapshotsSend) {
  // The position here is the column: columns[i] is written with 10 + i and must land in
  // scoreboard[i], so deaths, at index 2, ends as 12.
  const uint32_t columns[] = {kScore, kKills, kDeaths, kAssists, kExtraScore0, kExtraScore1, kKillstreakCount,
                              kObjective};
  for (int i = 0; i < 8; i++) Write(columns[i], V::Int(10 + i));
  for (int i = 0; i < 8; i++) EXPECT_EQ(player->client->scoreboard[i], 10 + i) << "column " << i;
  EXPECT_TRUE(Refused(kKills, V::Int(-1))) << "unsigned columns refuse negative values";
  EXPECT_EQ(G_GetClientScore(2), 10);
}

// Only the first sort is called by hand. The later changes of order have to come from the writes
// themselves, first of the score and then of the session team.
TEST_F(RecordFieldTest, AScoreResortsTheClients) {
  GameEntity* other = Player(3);
  for (GameEntity* e : {player, other}) {
    e->client->connected = G_CONNECTION_CONNECTED;
    e->client->cs.csMember06 = 1;
  }
  G_SortClients();
  ASSERT_EQ(G_GetLevel()->sortedClients[0], 2);
  Write(kScore, V::Int(5), other);
  EXPECT_EQ(G_GetLevel()->sortedClients[0], 3);
  Write(kSessionTeam, V::String("spectator"), other);
  EXPECT_EQ(G_GetLevel()->sortedClients[0], 2) << "a spectator sorts last";
}

TEST_F(RecordFieldTest, SessionStateAndTeamTakeTheirNamesOnly) {
  GameClient* c = player->client;
  // The index of a name is the number stored for it, so "dead" is kept as 1, both in the session
  // state and in its byte copy.
  const char* states[] = {"playing", "dead", "spectator", "intermission"};
  for (int i = 0; i < 4; i++) {
    Write(kSessionState, V::String(states[i]));
    EXPECT_EQ(c->sessionstate, i);
    EXPECT_EQ(c->sessionStateByte, i);
    EXPECT_EQ(ReadText(kSessionState), states[i]);
  }
  // The loop above ended with an intermission write that already touched the flag, so it is
  // cleared to give the toggle a known start: 0 becomes 2, then 0 again.
  c->ps.eFlags = 0;
  Write(kSessionState, V::String("intermission"));
  EXPECT_EQ(c->ps.eFlags, 2);
  Write(kSessionState, V::String("intermission"));
  EXPECT_EQ(c->ps.eFlags, 0) << "each intermission toggles the flag";
  EXPECT_TRUE(Refused(kSessionState, V::String("flying")));
  EXPECT_TRUE(Refused(kSessionState, V::Int(0)));
  EXPECT_EQ(c->sessionstate, G_SESSION_INTERMISSION);

  // Ordered by stored number as well: "axis" is 1, "allies" 2 and "spectator" 3. The refused
  // "free" further down must leave the 3 in place.
  const char* teams[] = {"none", "axis", "allies", "spectator"};
  for (int i = 0; i < 4; i++) {
    Write(kSessionTeam, V::String(teams[i]));
    EXPECT_EQ(G_GetSessionTeam(c), i);
    EXPECT_EQ(ReadText(kSessionTeam), teams[i]);
  }
  EXPECT_TRUE(Refused(kSessionTeam, V::String("free"))) << "the team names of entities are not session teams";
  EXPECT_EQ(G_GetSessionTeam(c), 3);
}

TEST_F(RecordFieldTest, MaxHealthLowersTheHealthEverywhere) {
  GameClient* c = player->client;
  // A maximum of 0 is raised to 1, the lowest value the record keeps here.
  Write(kMaxHealth, V::Int(0));
  EXPECT_EQ(c->maxhealth, 1);
  // Health is held twice, in the player state and on the entity. Both start above the new maximum,
  // so the write of 50 has to lower each of them.
  c->ps.stats[0] = 100;
  player->health = 100;
  Write(kMaxHealth, V::Int(50));
  EXPECT_EQ(c->maxhealth, 50);
  EXPECT_EQ(c->ps.stats[1], 50) << "the player state's maximum health";
  EXPECT_EQ(c->ps.stats[0], 50);
  EXPECT_EQ(player->health, 50);
  Write(kMaxHealth, V::Int(200));
  EXPECT_EQ(c->ps.stats[0], 50) << "a higher maximum heals nothing";
}

TEST_F(RecordFieldTest, TimesConvertBetweenSecondsAndMilliseconds) {
  GameClient* c = player->client;
  // 1.2345 seconds are 1234.5 milliseconds; the fraction is cut off, so the field holds 1234 and
  // reads back as 1.234.
  Write(kArchiveTime, V::Float(1.2345f));
  EXPECT_EQ(c->archivetime, 1234);
  const ScriptValue back = Read(kArchiveTime);
  ASSERT_EQ(back.type, static_cast<uint32_t>(VAR_FLOAT));
  EXPECT_FLOAT_EQ(back.u.floatValue, 1.234f);
  // This field does not read back what was written: 10 is stored as 35, while the read gives the
  // 1234 left in the archive time, as an integer and not in seconds.
  Write(kPsOffsetTime, V::Int(10));
  EXPECT_EQ(c->psoffsettime, 35);
  EXPECT_EQ(ReadInt(kPsOffsetTime), 1234) << "the read answers the archive time";
  // Script numbers past what the millisecond fields hold end at their limits, not in
  // undefined conversions.
  Write(kArchiveTime, V::Float(1e10f));
  EXPECT_EQ(c->archivetime, INT32_MAX);
  Write(kArchiveTime, V::Float(-1e10f));
  EXPECT_EQ(c->archivetime, INT32_MIN);
  Write(kArchiveTime, V::Float(std::nanf("")));
  EXPECT_EQ(c->archivetime, 0);
  Write(kPsOffsetTime, V::Int(INT32_MAX));
  EXPECT_EQ(c->psoffsettime, INT32_MAX);
}

TEST_F(RecordFieldTest, RadarModesAndHeadIcons) {
  GameClient* c = player->client;
  EXPECT_EQ(ReadText(kRadarMode), "normal_radar");
  // The two radar modes are separate fields: "fast_radar" is stored as 1 for the enemy mode, while
  // the player's own stays at 0, "normal_radar".
  Write(kEnemyRadarMode, V::String("fast_radar"));
  EXPECT_EQ(c->enemyradarmode, 1u);
  EXPECT_EQ(c->radarmode, 0u);
  EXPECT_EQ(ReadText(kEnemyRadarMode), "fast_radar");
  EXPECT_TRUE(Refused(kRadarMode, V::String("slow_radar")));

  EXPECT_EQ(ReadText(kHeadIcon), "") << "no icon";
  EXPECT_EQ(ReadText(kHeadIconTeam), "none");
  EXPECT_TRUE(Refused(kHeadIcon, V::String("headicon_axis"))) << "new icons only while the level starts";
  // New names get their icon numbers in order of first use, starting at 1, because 0 stands for no
  // icon: "headicon_a" becomes 1 and "headicon_b" 2.
  G_GetLevel()->initializing = 1;
  Write(kHeadIcon, V::String("headicon_a"));
  Write(kHeadIcon, V::String("headicon_b"));
  G_GetLevel()->initializing = 0;
  Write(kHeadIconTeam, V::String("allies"));
  // One value packs both fields: the icon number in the low four bits and the team above it. Icon
  // 2 with team 2 gives 2 + 32 = 34, and going back to icon 1 gives 33, so each write must keep
  // the other's bits.
  EXPECT_EQ(player->s.typeData[9], 2u | 2u << 4) << "icon 2 seen by the allies";
  EXPECT_EQ(ReadText(kHeadIcon), "headicon_b");
  EXPECT_EQ(ReadText(kHeadIconTeam), "allies");
  Write(kHeadIcon, V::String("headicon_a"));
  EXPECT_EQ(player->s.typeData[9], 1u | 2u << 4) << "a known icon is found again; the team stays";
  EXPECT_TRUE(Refused(kHeadIconTeam, V::String("free")));
}

TEST_F(RecordFieldTest, TextAndObjectsReadBack) {
  // Set in the record directly, because scripts cannot write the name.
  std::strcpy(player->client->name, "Sarge");
  EXPECT_EQ(ReadText(kName), "Sarge");
  EXPECT_EQ(Read(kPers).type, static_cast<uint32_t>(VAR_UNDEFINED)) << "no persistent object yet";
}

// An entity without the record: nothing to read, and the value stays a script variable.
TEST_F(RecordFieldTest, AnEntityWithoutTheRecordKeepsAScriptVariable) {
  GameEntity* thing = G_Spawn();
  // 70000 is a score the client column refuses. Without a client the write reaches no range check
  // and is kept as it is.
  Write(kScore, V::Int(70000), thing);
  EXPECT_EQ(ReadInt(kScore, thing), 70000);
  EXPECT_EQ(Read(kTeam, player).type, static_cast<uint32_t>(VAR_UNDEFINED)) << "the player has no sentient";
}

// Gives the same player a sentient of team 0, so that the sentient fields reach a record. TearDown
// frees whatever the member points to, so a test that frees the sentient itself must put a new one
// in its place.
class SentientFieldTest : public RecordFieldTest {
 protected:
  void SetUp() override {
    RecordFieldTest::SetUp();
    sentient = Sentient_Alloc(SENTIENT_KIND_PLAYER);
    ASSERT_NE(sentient, nullptr);
    Sentient_Setup(sentient, player, 0);
  }
  void TearDown() override {
    Sentient_Free(sentient);
    RecordFieldTest::TearDown();
  }
  Sentient* sentient;
};

TEST_F(SentientFieldTest, TeamReadsByNameAndReachesTheBrain) {
  // Team 0 reads as undefined rather than as the name of a team.
  EXPECT_EQ(Read(kTeam).type, static_cast<uint32_t>(VAR_UNDEFINED)) << "team 0";
  Write(kTeam, V::String("allies"));
  EXPECT_EQ(sentient->team, 2u);
  EXPECT_EQ(ReadText(kTeam), "allies");
  EXPECT_TRUE(Refused(kTeam, V::String("neutral")));
  // The brain is a local variable, so the sentient's pointer to it is cleared at the end of the
  // test, before TearDown frees the sentient. Until then both ways of setting the team, the script
  // write and Sentient_SetTeam, have to update the brain's copy too.
  BotBrain brain{};
  sentient->brain = &brain;
  Write(kTeam, V::String("axis"));
  EXPECT_EQ(brain.team, 1u);
  Sentient_SetTeam(sentient, 3);
  EXPECT_EQ(ReadText(kTeam), "spectator");
  EXPECT_EQ(brain.team, 3u);
  sentient->brain = nullptr;
}

TEST_F(SentientFieldTest, ReadOnlyRowsAndNodes) {
  for (uint32_t field : {kThreatBiasGroup, kNode, kPrevNode, kEnemy}) {
    EXPECT_TRUE(Refused(field, V::Int(1))) << field;
  }
  int nodeStorage = 0;  // the path nodes are the AI's: any address stands for one
  PathNode* node = reinterpret_cast<PathNode*>(&nodeStorage);
  sentient->node = node;
  EXPECT_EQ(Read(kNode).type, static_cast<uint32_t>(VAR_UNDEFINED)) << "nodes never read";
  // Copies the current node pointer to the previous one, leaving the record with the address set
  // above.
  Sentient_SavePrevNode(sentient);
  EXPECT_EQ(sentient->prevnode, node);
  EXPECT_TRUE(Refused(kIgnoreMe, V::Int(-1)));
  Write(kIgnoreMe, V::Int(1));
  EXPECT_EQ(sentient->ignoreme, 1);
  Write(kAvoidanceBoundsHalfSize, V::Vector(4, 5, 6));
  EXPECT_EQ(sentient->avoidanceboundshalfsize[2], 6.0f);
}

// A freed sentient's entity handles go with it: releasing what they named later leaves the
// record's next owner alone.
TEST_F(SentientFieldTest, AFreedSentientLetsGoOfItsHandles) {
  GameEntity* first = G_Spawn();
  GameEntity* second = G_Spawn();
  Write(kLastAttacker, EntityValue(first));
  ASSERT_EQ(EntHandle_GetEnt(&sentient->lastattacker), first);
  // Frees the sentient while its handle still names the first entity, then sets up a new one that
  // may get the same record.
  Sentient_Free(sentient);
  sentient = Sentient_Alloc(SENTIENT_KIND_PLAYER);
  Sentient_Setup(sentient, player, 0);
  Write(kLastAttacker, EntityValue(second));
  // If the old handle were still linked to the first entity, this release could clear the handle
  // that now names the second.
  G_ReleaseEntity(first);
  EXPECT_EQ(EntHandle_GetEnt(&sentient->lastattacker), second);
}

TEST_F(SentientFieldTest, SightDistanceLivesInTheBrain) {
  // Without a brain the write raises no error, yet the value is dropped and the read gives 0.
  Write(kMaxSightDistSqrd, V::Float(900.0f));
  const ScriptValue none = Read(kMaxSightDistSqrd);
  ASSERT_EQ(none.type, static_cast<uint32_t>(VAR_FLOAT));
  EXPECT_EQ(none.u.floatValue, 0.0f) << "a sentient without a brain keeps nothing";
  BotBrain brain{};
  sentient->brain = &brain;
  Write(kMaxSightDistSqrd, V::Float(900.0f));
  EXPECT_EQ(brain.maxsightdistsqrd, 900.0f);
  EXPECT_EQ(Read(kMaxSightDistSqrd).u.floatValue, 900.0f);
  // The brain goes out of scope here, so the sentient must not keep pointing at it.
  sentient->brain = nullptr;
}

}  // namespace
