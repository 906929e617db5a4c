// One-shot, team, player and queued sounds; the challenge, counter, map and build lookups; and
// the rows with a fixed result, through the builtin tables by id.
#include "game/script/gsc_sound_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_sound_queue.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_stringlist.h"
#include "sound/snd_types.h"

using namespace gsc_test;

namespace {

// Calls script functions and methods by numeric id on a running test level and checks what they
// leave behind: an event, a queue entry, a pushed value or a script error. The fixture registers
// three sound aliases and three string tables, starts the level and connects two allies, one axis
// player and one spectator; the expected masks and player lists follow from that layout. The named
// ids from 0x8000 up go through Call with an entity number, the lower ones through CallFunction.
constexpr uint32_t PLAY_ON_ENTITY = 0x8433, PLAY_AT_POSITION = 0x1a8, PLAY_AT_SELF = 0x809c, PLAY_AT_SELF_2 = 0x8076,
                   PLAY_TO_TEAM = 0x8003, PLAY_TO_PLAYER = 0x8004, QUEUE_SOUND = 0x842b, QUEUE_TEAM_SOUND = 0x270,
                   MAP_EXISTS = 0x174, GET_CHALLENGE_ID = 0x2cf, GET_CHALLENGE_VALUE = 0x2db,
                   GET_COUNTER = 0x100, INCREMENT_COUNTER = 0xff, BUILD_NAME = 0x13a, BUILD_NUMBER = 0x13b,
                   OUTGOING = 0x8556, ACKNOWLEDGED = 0x8557, CONNECT_FLAG = 0x8017, GET_MAP_INFO = 0xfd;

// Column 28 holds the challenge's number; columns 29 to 42 its tiers in hexadecimal; every
// other cell holds "-".
std::string ChallengeRow(const char* name, const char* number, int tier, const char* value) {
  // Builds 43 cells, the name being column 0. Tier 5 lands in column 28 + 5 = 33. A tier of 0
  // would name column 28 itself, where the number wins because it is tested first.
  std::string row = name;
  for (int c = 1; c <= 42; c++) row += std::string(",") + (c == 28 ? number : c == 28 + tier ? value : "-");
  return row + "\n";
}

// The assets go in first, then the level starts, then the players connect; SetTeam writes through
// the client pointer, so it has to follow Connected. Each list keeps the address of its alias, so
// both arrays have to outlast the test's calls.
class SoundLookupTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    BeginZone(1, "common_mp", 0x4);
    // Clears the fields AddList does not set. It has to run before AddList, since it would wipe
    // the names and flags written there.
    std::memset(aliases, 0, sizeof(aliases));
    AddList(0, "weap_fire", 0);
    AddList(1, "amb_loop", 0x1);
    AddList(2, "vo_null_line", 0);
    aliases[0].poly = 1;  // an instance limit is no loop flag
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    const uint16_t zone = g_dbLoad.currentZone.load();
    g_dbLoad.currentZone = 1;
    TestRegisterStringTable("mp/allChallengesTable.csv", ChallengeRow("ref", "-", 1, "-") +
                                                             ChallengeRow("ch_kills", "123", 5, "1f"));
    // The second row has a name but an empty id cell: the name can be found and still lead to no
    // counter.
    TestRegisterStringTable("mp/globalcounters.csv", "id,name\n7,total_kills\n,no_id\n");
    g_dbLoad.currentZone = zone;
    Start();
    for (int i = 0; i < 4; i++) players[i] = Connected(i);
    SetTeam(0, TEAM_ALLIES);
    SetTeam(1, TEAM_AXIS);
    SetTeam(2, TEAM_ALLIES);
    SetTeam(3, TEAM_SPECTATOR);
  }
  void AddList(int i, const char* name, uint32_t flags) {
    aliases[i].name = name;
    aliases[i].flags = flags;
    lists[i] = {name, &aliases[i], nullptr, 1, 0, {}};
    XAssetHeader header = &lists[i];
    DB_AddXAsset(ASSET_TYPE_SOUND, &header);
  }
  void SetTeam(int n, int team) { players[n]->client->cs.csMember06 = static_cast<uint32_t>(team); }
  // The sound event entities tied to the entity, newest last.
  static std::vector<GameEntity*> SoundEvents(const GameEntity* of) {
    // The scan goes by entity number, so back() is the newest event only while later events take
    // higher numbers. An event entity carries its event in its type, as ET_EVENTS plus the event
    // number. A null argument returns the events of every entity.
    std::vector<GameEntity*> out;
    for (int i = 0; i < MAX_GENTITIES; i++) {
      GameEntity* e = &G_GetEntities()[i];
      if (e->inUse && e->s.eType == uint32_t{ET_EVENTS} + uint32_t{EV_SOUND_ALIAS} && (!of || e->s.otherEntityNum == of->s.number)) {
        out.push_back(e);
      }
    }
    return out;
  }
  static const SoundQueue* Queue(int n) { return G_SoundQueueOf(n); }
  SndAlias aliases[3];
  SndAliasList lists[3];
  GameEntity* players[4] = {};
};

// PLAY_ON_ENTITY adds an event to the entity's own ring, while PLAY_AT_SELF spawns a separate
// event entity that names the first one in otherEntityNum, so the two need different evidence.
TEST_F(SoundLookupTest, OneShotSoundsCheckTheAlias) {
  GameEntity* ent = G_Spawn();
  struct Case {
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
  } cases[] = {
      {PLAY_ON_ENTITY, {S("weap_fire")}, false},
      {PLAY_ON_ENTITY, {S("amb_loop")}, true},
      {PLAY_ON_ENTITY, {S("nonesuch")}, true},
      {PLAY_ON_ENTITY, {S("weap_fire"), S("extra")}, true},
      {PLAY_AT_SELF, {S("weap_fire")}, false},
      {PLAY_AT_SELF_2, {S("amb_loop")}, true},
      {PLAY_AT_SELF, {S("weap_fire"), I(1)}, true},  // the event is made before the count is refused
  };
  for (const Case& c : cases) {
    const int events = ent->s.eventCounter;
    const size_t before = SoundEvents(ent).size();
    EXPECT_EQ(Call(c.id, ent->s.number, c.args).raised, c.raised) << std::hex << c.id;
    const bool madeEvent = c.id == PLAY_ON_ENTITY ? ent->s.eventCounter != events : SoundEvents(ent).size() != before;
    // A refused call normally leaves no event. The exception is PLAY_AT_SELF with two arguments,
    // which raises its error once the event entity exists; PLAY_ON_ENTITY with two arguments
    // leaves none.
    EXPECT_EQ(madeEvent, !c.raised || (c.args.size() == 2 && c.id == PLAY_AT_SELF)) << std::hex << c.id;
  }
  const int index = G_SoundAliasIndex("weap_fire");
  ASSERT_NE(index, 0);
  // eventCounter has already moved past the newest event, so that one sits one before it; the mask
  // wraps the number into the ring. With a counter of 1 the slot is 0.
  const EntityEventSlot& last = ent->s.events[(ent->s.eventCounter - 1) & BG_EVENT_RING_MASK];
  EXPECT_EQ(last.event, static_cast<uint32_t>(EV_SOUND_ALIAS));
  EXPECT_EQ(last.parm, static_cast<uint32_t>(index));
  const std::vector<GameEntity*> made = SoundEvents(ent);
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back()->s.esMember9, static_cast<uint32_t>(index));
  EXPECT_EQ(made.back()->s.esMember6, 0);

  EXPECT_FALSE(CallFunction(PLAY_AT_POSITION, {V(10.4f, 20.0f, 30.0f), S("weap_fire")}).raised);
  EXPECT_TRUE(CallFunction(PLAY_AT_POSITION, {S("weap_fire")}).raised);
}

// A set bit in clientMask keeps the sound from that client, so the expected masks are the
// complement of those who hear it. Allies are players 0 and 2: 0x1 | 0x4 = 0x5, hence ~0x5.
TEST_F(SoundLookupTest, TeamAndPlayerSoundsMaskTheOthers) {
  GameEntity* ent = G_Spawn();
  ASSERT_FALSE(Call(PLAY_TO_TEAM, ent->s.number, {S("weap_fire"), S("allies")}).raised);
  EXPECT_EQ(SoundEvents(ent).back()->s.clientMask, ~0x5u);
  // The third argument leaves one player out of the team: taking bit 0x4 from 0x5 leaves 0x1.
  ASSERT_FALSE(Call(PLAY_TO_TEAM, ent->s.number, {S("weap_fire"), S("allies"), E(players[2])}).raised);
  EXPECT_EQ(SoundEvents(ent).back()->s.clientMask, ~0x1u);
  ASSERT_FALSE(Call(PLAY_TO_TEAM, ent->s.number, {S("weap_fire"), S("axis")}).raised);
  EXPECT_EQ(SoundEvents(ent).back()->s.clientMask, ~0x2u);
  EXPECT_TRUE(Call(PLAY_TO_TEAM, ent->s.number, {S("weap_fire"), S("spectator")}).raised);
  EXPECT_TRUE(Call(PLAY_TO_TEAM, ent->s.number, {S("weap_fire"), S("axis"), E(ent)}).raised);
  ASSERT_FALSE(Call(PLAY_TO_PLAYER, ent->s.number, {S("weap_fire"), E(players[3])}).raised);
  EXPECT_EQ(SoundEvents(ent).back()->s.clientMask, ~0x8u);
  EXPECT_TRUE(Call(PLAY_TO_PLAYER, ent->s.number, {S("weap_fire"), E(ent)}).raised);
}

TEST_F(SoundLookupTest, QueuedSoundsRoundTheirDuration) {
  const uint32_t notify = SL_GetString("said", 0);
  ASSERT_FALSE(Call(QUEUE_SOUND, players[0]->s.number, {S("weap_fire"), S("said"), F(1.0006f)}).raised);
  ASSERT_EQ(Queue(0)->count, 1);
  const SoundQueueEntry& e = Queue(0)->entries[Queue(0)->head];
  EXPECT_EQ(e.duration, 1001);
  EXPECT_EQ(e.notifyName, notify);
  EXPECT_EQ(e.soundId, G_SoundAliasIndex("weap_fire"));
  // A name with "null" in it queues silence; an unknown one is refused.
  ASSERT_FALSE(Call(QUEUE_SOUND, players[1]->s.number, {S("my_null_alias"), S("said"), F(2.0f), S("k"), I(1),
                                                       V(1.0f, 2.0f, 3.0f)}).raised);
  ASSERT_EQ(Queue(1)->count, 1);
  EXPECT_EQ(Queue(1)->entries[Queue(1)->head].soundId, 0);
  EXPECT_EQ(Queue(1)->entries[Queue(1)->head].position[2], 3.0f);
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(QUEUE_SOUND, plain->s.number, {S("weap_fire"), S("said"), F(1.0f)}).raised);
  SL_RemoveRefToString(notify);
}

// The first alias is for allies and the second for axis, then come the notify name and the
// duration. The fifth argument may name a team, and the seventh may be an array of players to
// leave out.
TEST_F(SoundLookupTest, TeamQueueFiltersPlayers) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    std::vector<int> queued;  // the players that got an entry
    bool raised;
  } cases[] = {
      {"a \"null\" notify does nothing", {S("weap_fire"), S("weap_fire"), S("null"), F(1.0f)}, {}, false},
      {"every team but spectators", {S("weap_fire"), S("vo_null_line"), S("said"), F(1.0f)}, {0, 1, 2}, false},
      {"only allies", {S("weap_fire"), S("weap_fire"), S("said"), F(1.0f), S("allies")}, {0, 2}, false},
      {"allies but one",
       {S("weap_fire"), S("weap_fire"), S("said"), F(1.0f), S("allies"), U(), A({E(players[2])})},
       {0},
       false},
      {"a team string that is no team", {S("weap_fire"), S("weap_fire"), S("said"), F(1.0f), S("blue")}, {}, true},
      {"an excluded element that is no entity",
       {S("weap_fire"), S("weap_fire"), S("said"), F(1.0f), U(), U(), A({I(3)})},
       {},
       true},
  };
  // The queues outlive a call, so they are cleared before each row. In the fourth row the allies
  // are players 0 and 2 and player 2 is left out, which leaves 0. The rows that raise also expect
  // empty queues: the error has to come before anyone gets an entry.
  for (const Case& c : cases) {
    G_SoundQueueClearAll();
    EXPECT_EQ(CallFunction(QUEUE_TEAM_SOUND, c.args).raised, c.raised) << c.what;
    std::vector<int> got;
    for (int i = 0; i < 4; i++) {
      if (Queue(i)->count) got.push_back(i);
    }
    EXPECT_EQ(got, c.queued) << c.what;
  }
  // The axis player hears the axis alias: here the one whose name holds "null", silence.
  G_SoundQueueClearAll();
  CallFunction(QUEUE_TEAM_SOUND, {S("weap_fire"), S("vo_null_line"), S("said"), F(1.0f)});
  EXPECT_EQ(Queue(1)->entries[Queue(1)->head].soundId, 0);
  EXPECT_EQ(Queue(0)->entries[Queue(0)->head].soundId, G_SoundAliasIndex("weap_fire"));
}

// An id is the challenge number times 100 plus the tier: 123 * 100 + 5 = 12305. The value lookup
// takes it apart again, finds the row with 123 in column 28 and reads column 28 + 5 = 33 as
// hexadecimal, so 1f gives 31.
TEST_F(SoundLookupTest, ChallengeLookups) {
  struct Case {
    uint32_t id;
    std::vector<Arg> args;
    int32_t expected;
  } cases[] = {
      {GET_CHALLENGE_ID, {S("ch_kills"), I(5)}, 12305},
      {GET_CHALLENGE_ID, {S("ch_missing"), I(5)}, -1},
      {GET_CHALLENGE_VALUE, {I(12305)}, 0x1f},
      {GET_CHALLENGE_VALUE, {I(12315)}, 0},   // tier 15 is past the last tier
      {GET_CHALLENGE_VALUE, {I(12304)}, 0},   // a cell that is no number
      {GET_CHALLENGE_VALUE, {I(12300)}, 0},   // tier 0
      {GET_CHALLENGE_VALUE, {I(-12305)}, 0},  // tier -5
      {GET_CHALLENGE_VALUE, {I(99905)}, 0},   // no such row
  };
  // No row may raise: a missing challenge is answered with -1 by the id lookup and with 0 by the
  // value lookup. For -12305 the C++ remainder keeps the sign, giving tier -5, which must not
  // become a column.
  for (const Case& c : cases) {
    const Result r = CallFunction(c.id, c.args);
    EXPECT_FALSE(r.raised);
    EXPECT_EQ(r.Int(), c.expected) << std::hex << c.id;
  }
}

TEST_F(SoundLookupTest, CountersMapsAndBuildInformation) {
  // The counters are not loaded here: a known counter reads 0, an unknown one the empty text.
  EXPECT_EQ(CallFunction(GET_COUNTER, {S("total_kills")}).Text(), "0");
  EXPECT_EQ(CallFunction(GET_COUNTER, {S("no_id")}).Text(), "");
  EXPECT_EQ(CallFunction(GET_COUNTER, {S("nonesuch")}).Text(), "");
  EXPECT_FALSE(CallFunction(INCREMENT_COUNTER, {S("total_kills"), I(0)}).pushed);
  EXPECT_EQ(CallFunction(BUILD_NAME).Text(), "Q7 MP");
  EXPECT_EQ(CallFunction(BUILD_NUMBER).Int(), 814118);
  EXPECT_EQ(CallFunction(MAP_EXISTS, {S("maps/mp/mp_nonesuch.d3dbsp")}).Int(), 0);
  EXPECT_FALSE(CallFunction(MAP_EXISTS).pushed);
  EXPECT_TRUE(CallFunction(GET_MAP_INFO).raised);
}

TEST_F(SoundLookupTest, ClientSequencesAndConnectFlag) {
  g_svs.clients[1].netchan.outgoingSequence = 77;
  g_svs.clients[1].messageAcknowledge = 75;
  g_svs.clients[1].sessionFlag = 1;
  EXPECT_EQ(Call(OUTGOING, players[1]->s.number).Int(), 77);
  EXPECT_EQ(Call(ACKNOWLEDGED, players[1]->s.number).Int(), 75);
  EXPECT_EQ(Call(CONNECT_FLAG, players[1]->s.number).Int(), 1);
  EXPECT_EQ(Call(CONNECT_FLAG, players[0]->s.number).Int(), 0);
  // In the CS_PRIMED state both sequence calls push nothing, though the numbers are still there.
  g_svs.clients[1].state = CS_PRIMED;
  EXPECT_FALSE(Call(OUTGOING, players[1]->s.number).pushed);
  EXPECT_FALSE(Call(ACKNOWLEDGED, players[1]->s.number).pushed);
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(OUTGOING, plain->s.number).raised);
  EXPECT_TRUE(Call(CONNECT_FLAG, plain->s.number).raised);
}

TEST_F(SoundLookupTest, FixedRowsIgnoreTheirArguments) {
  enum Outcome { NOTHING, FALSE_VALUE, ZERO, ONE, WORLD, REFUSED };
  const uint32_t self = players[0]->s.number;
  struct Case {
    uint32_t id;
    Outcome outcome;
  } cases[] = {
      {0x2cd, FALSE_VALUE}, {0x84a4, FALSE_VALUE}, {0x286, ZERO},    {0x28e, ZERO},      {0x140, ZERO},
      {0x849e, ZERO},       {0x84a1, ZERO},        {0x84a3, ZERO},   {0x8506, ZERO},     {0x29f, ONE},
      {0x2a0, ONE},         {0x165, WORLD},        {0x290, REFUSED}, {0x8419, REFUSED},  {0x8502, REFUSED},
      {0x8008, REFUSED},    {0x8009, REFUSED},     {0x21c, NOTHING}, {0x164, NOTHING},   {0x16f, NOTHING},
      {0x300, NOTHING},     {0x19a, NOTHING},      {0x171, NOTHING}, {0x176, NOTHING},   {0x178, NOTHING},
      {0x247, NOTHING},     {0x248, NOTHING},      {0x249, NOTHING}, {0x849b, NOTHING},  {0x849c, NOTHING},
      {0x849d, NOTHING},    {0x849f, NOTHING},     {0x84a0, NOTHING}, {0x84a2, NOTHING}, {0x8543, NOTHING},
      {0x850c, NOTHING},    {0x8026, NOTHING},     {0x246, NOTHING},
  };
  for (const Case& c : cases) {
    // Each id runs once with no arguments and once with three of mixed types, and must answer the
    // same both times. The ids below 0x8000 go through Call here as well, with player 0 as self.
    for (const std::vector<Arg>& args : {std::vector<Arg>{}, std::vector<Arg>{I(4), S("x"), V(1, 2, 3)}}) {
      const Result r = Call(c.id, self, args);
      EXPECT_EQ(r.raised, c.outcome == REFUSED) << std::hex << c.id;
      EXPECT_EQ(r.pushed, c.outcome != NOTHING && c.outcome != REFUSED) << std::hex << c.id;
      const int32_t expected = c.outcome == ONE ? 1 : c.outcome == WORLD ? 2046 : 0;
      if (c.outcome != NOTHING && c.outcome != REFUSED) {
        EXPECT_EQ(r.Int(), expected) << std::hex << c.id;
      }
    }
  }
}

}  // namespace
