// Threat-bias groups and the sentient methods, called as scripts call them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "ai/ai_brain.h"
#include "ai/ai_sentient.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "online/platform/live_error.h"

using namespace gsc_test;

namespace {

// Calls the threat-bias functions and the sentient methods by number, then checks their results,
// the errors they raise and the sentient and brain records behind them. Plain functions go through
// CallFunction; the numbers from 0x8000 up are methods and go through Call with an entity number
// as self. The closest-enemy method draws on most of the state the other tests set up singly:
// teams, groups and their biases, ignore flags, and what the brain has seen and when.
constexpr uint32_t CREATE_GROUP = 0x107, GROUP_EXISTS = 0x108, GET_BIAS = 0x109, SET_BIAS = 0x10a,
                   SET_BIAS_ALL = 0x10b, SET_IGNORE_ME = 0x10c, ALLIED = 0x28d, IS_ENEMY_TEAM = 0x10d,
                   REFUSED = 0x8179, CLOSEST_ENEMY = 0x817a, SET_GROUP = 0x817b, GET_GROUP = 0x817c,
                   SET_ORCA = 0x83c2, MAKE_SENTIENT = 0x813b, FREE_SENTIENT = 0x813c, NOTE_POSITION = 0x8169;

// Holds one brain, zeroed before each test. GiveBrain ties it to one entity, and Sees then writes
// into that entity's knowledge, so a test can have a single observer at a time.
class SentientBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    std::memset(&brain, 0, sizeof(brain));
  }
  void TearDown() override {
    // The online flag is not part of the fixture, so it is switched off here for the tests that
    // follow.
    Live_SetOnlineGame(false);
    BuiltinLevelTest::TearDown();
  }
  // Spawns an entity at the given place with a sentient of the given team but no brain; a test
  // that needs one calls GiveBrain afterwards.
  static GameEntity* With(uint32_t team, float x, float y = 0.0f) {
    GameEntity* ent = G_Spawn();
    ent->currentOrigin[0] = x;
    ent->currentOrigin[1] = y;
    Sentient* s = Sentient_Alloc(SENTIENT_KIND_SCRIPT);
    Sentient_Setup(s, ent, team);
    return ent;
  }
  static uint32_t Self(const GameEntity* ent) { return ent->s.number; }
  void GiveBrain(GameEntity* ent) {
    brain.ent = ent;
    brain.sentient = ent->sentient;
    ent->sentient->brain = &brain;
  }
  // Sets only the time of the last sighting, in level milliseconds; no position is noted.
  void Sees(const GameEntity* target, uint32_t at) { Brain_GetRecord(&brain, target->sentient)->lastVisibleTime = at; }
  BotBrain brain;
};

TEST_F(SentientBuiltinTest, GroupsAreOnePerNameAndSixteenAtMostWithTheDefaultOne) {
  EXPECT_FALSE(CallFunction(CREATE_GROUP, {S("g1")}).raised);
  EXPECT_FALSE(CallFunction(CREATE_GROUP, {S("g1")}).raised);
  // Adds g2 to g15, which with g1 and the default group makes sixteen. Had the repeated g1 taken a
  // slot, g15 would not have fitted.
  for (int i = 2; i < 16; i++) {
    const std::string name = "g" + std::to_string(i);
    CallFunction(CREATE_GROUP, {S(name.c_str())});
  }
  EXPECT_EQ(CallFunction(GROUP_EXISTS, {S("g15")}).Int(), 1) << "the repeated name took no slot";
  EXPECT_FALSE(CallFunction(CREATE_GROUP, {S("g16")}).raised)
      << "beside the default group, a 16th named one is silently not made";
  EXPECT_EQ(CallFunction(GROUP_EXISTS, {S("g16")}).Int(), 0);
  EXPECT_TRUE(CallFunction(CREATE_GROUP, {}).raised);
  EXPECT_TRUE(CallFunction(GROUP_EXISTS, {S("a"), S("b")}).raised);
}

TEST_F(SentientBuiltinTest, BiasesAndTheIgnoreEntry) {
  CallFunction(CREATE_GROUP, {S("a")});
  CallFunction(CREATE_GROUP, {S("b")});
  CallFunction(CREATE_GROUP, {S("c")});
  CallFunction(SET_BIAS, {S("a"), S("b"), I(250)});
  EXPECT_EQ(CallFunction(GET_BIAS, {S("a"), S("b")}).Int(), 250);
  EXPECT_EQ(CallFunction(GET_BIAS, {S("b"), S("a")}).Int(), 0) << "entries are one-way";
  // Replaces the 250 set above: ignoring is stored as a bias of INT_MIN in the same entry.
  CallFunction(SET_IGNORE_ME, {S("a"), S("b")});
  EXPECT_EQ(CallFunction(GET_BIAS, {S("a"), S("b")}).Int(), INT_MIN);
  // Fills all entries going out from "c", its own included, while the entry from "a" to "c" stays
  // 0.
  CallFunction(SET_BIAS_ALL, {S("c"), I(-7)});
  for (const char* other : {"a", "b", "c"}) EXPECT_EQ(CallFunction(GET_BIAS, {S("c"), S(other)}).Int(), -7) << other;
  EXPECT_EQ(CallFunction(GET_BIAS, {S("a"), S("c")}).Int(), 0);
  const Result unknown = CallFunction(GET_BIAS, {S("a"), S("nobody")});
  EXPECT_TRUE(unknown.raised);
  EXPECT_FALSE(unknown.pushed);
  EXPECT_TRUE(CallFunction(SET_BIAS, {S("nobody"), S("a"), I(1)}).raised);
  EXPECT_TRUE(CallFunction(SET_BIAS, {S("a"), S("b")}).raised) << "three arguments exactly";
}

TEST_F(SentientBuiltinTest, EnemyTeamsByName) {
  // Two different playing teams are enemies, and in free-for-all even the same team is. A
  // spectator or a dead side has no enemies in either mode.
  const struct {
    const char *a, *b;
    uint32_t ffa;
    int enemy;
  } rows[] = {{"axis", "allies", 0, 1},  {"allies", "axis", 0, 1}, {"allies", "allies", 0, 0},
              {"allies", "allies", 1, 1}, {"free", "allies", 0, 1}, {"spectator", "axis", 0, 0},
              {"dead", "axis", 0, 0},     {"axis", "dead", 1, 0}};
  for (const auto& r : rows) {
    G_GetLevel()->freeForAll = r.ffa;
    EXPECT_EQ(CallFunction(IS_ENEMY_TEAM, {S(r.a), S(r.b)}).Int(), r.enemy) << r.a << " " << r.b << " ffa " << r.ffa;
  }
  G_GetLevel()->freeForAll = 0;
}

TEST_F(SentientBuiltinTest, GroupOfASentient) {
  CallFunction(CREATE_GROUP, {S("first")});
  CallFunction(CREATE_GROUP, {S("second")});
  GameEntity* ent = With(1, 0.0f);
  // A new sentient is in the default group, number 0, whose name reads as empty text.
  EXPECT_EQ(Call(GET_GROUP, Self(ent)).Text(), "");
  Call(SET_GROUP, Self(ent), {S("second")});
  EXPECT_EQ(Call(GET_GROUP, Self(ent)).Text(), "second");
  Call(SET_GROUP, Self(ent), {S("first")});
  EXPECT_EQ(Call(GET_GROUP, Self(ent)).Text(), "first") << "the first group made is not the default one";
  EXPECT_NE(ent->sentient->threatbiasgroup, 0);
  EXPECT_TRUE(Call(SET_GROUP, Self(ent), {S("third")}).raised);
  // Moves the sentient out of the default group first, so that the call without arguments has
  // something to reset.
  Call(SET_GROUP, Self(ent), {S("second")});
  Call(SET_GROUP, Self(ent));
  EXPECT_EQ(ent->sentient->threatbiasgroup, 0);
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(GET_GROUP, Self(plain)).raised);
  EXPECT_TRUE(Call(REFUSED, Self(ent)).raised);
}

TEST_F(SentientBuiltinTest, ClosestEnemySeen) {
  G_GetLevel()->time = 10000;
  GameEntity* self = With(1, 0.0f);
  GiveBrain(self);
  // Distances are squared: 30 * 30 + 40 * 40 = 2500 for the near one and 100 * 100 = 10000 for the
  // far one.
  GameEntity* near = With(2, 30.0f, 40.0f);  // 2500
  GameEntity* far = With(2, 100.0f);         // 10000
  GameEntity* friendOf = With(1, 1.0f);
  // 100000000 is the answer when no enemy qualifies.
  EXPECT_EQ(Call(CLOSEST_ENEMY, Self(self)).Float(), 100000000.0f) << "nobody seen yet";
  Sees(far, 9000);
  // The teammate stands at distance 1, so an answer of 1 would mean the team was not checked.
  Sees(friendOf, 9000);
  EXPECT_EQ(Call(CLOSEST_ENEMY, Self(self)).Float(), 10000.0f);
  Sees(near, 5000);
  EXPECT_EQ(Call(CLOSEST_ENEMY, Self(self)).Float(), 2500.0f);
  // At time 10000 a window of two seconds reaches back to 8000. The far one, seen at 9000, counts
  // and the near one, seen at 5000, does not; the far one stands on the given point, hence 0.
  EXPECT_EQ(Call(CLOSEST_ENEMY, Self(self), {V(100.0f, 0.0f, 0.0f), F(2.0f)}).Float(), 0.0f)
      << "seen within two seconds: the far one, measured from the point";
  // Half a second reaches back only to 9500, which leaves out both.
  EXPECT_EQ(Call(CLOSEST_ENEMY, Self(self), {V(0.0f, 0.0f, 0.0f), F(0.5f)}).Float(), 100000000.0f);
  // With the far one ignored and the near one seen too long ago, nobody is left.
  far->sentient->ignoreme = 1;
  EXPECT_EQ(Call(CLOSEST_ENEMY, Self(self), {V(0.0f, 0.0f, 0.0f), F(2.0f)}).Float(), 100000000.0f);
  far->sentient->ignoreme = 0;
  CallFunction(CREATE_GROUP, {S("mine")});
  CallFunction(CREATE_GROUP, {S("theirs")});
  Call(SET_GROUP, Self(near), {S("theirs")});
  // The entry runs from the target's group to the observer's, so it has no effect until self joins
  // "mine".
  CallFunction(SET_IGNORE_ME, {S("theirs"), S("mine")});
  EXPECT_EQ(Call(CLOSEST_ENEMY, Self(self)).Float(), 2500.0f) << "the default group ignores no one";
  Call(SET_GROUP, Self(self), {S("mine")});
  EXPECT_EQ(Call(CLOSEST_ENEMY, Self(self)).Float(), 10000.0f) << "the ignored group is skipped";
  Sentient_SetTeam(self->sentient, 3);
  EXPECT_FALSE(Call(CLOSEST_ENEMY, Self(self)).pushed) << "a spectator has no enemies";
}

TEST_F(SentientBuiltinTest, AlliesByTeamAndOwner) {
  GameEntity* a = With(1, 0.0f);
  GameEntity* b = With(2, 0.0f);
  GameEntity* mate = With(1, 0.0f);
  // Both entities hold the same "none" number, which must not count as a shared owner.
  a->s.otherEntityNum = ENTITYNUM_NONE;
  b->s.otherEntityNum = ENTITYNUM_NONE;
  EXPECT_EQ(CallFunction(ALLIED, {E(a), E(mate)}).Int(), 1);
  EXPECT_EQ(CallFunction(ALLIED, {E(a), E(a)}).Int(), 1);
  EXPECT_EQ(CallFunction(ALLIED, {E(a), E(b)}).Int(), 0) << "two ownerless enemies";
  b->s.otherEntityNum = static_cast<int16_t>(a->s.number);
  EXPECT_EQ(CallFunction(ALLIED, {E(a), E(b)}).Int(), 1) << "b belongs to a";
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(CallFunction(ALLIED, {E(a), E(plain)}).raised);
}

TEST_F(SentientBuiltinTest, MakeAndFreeSentients) {
  GameEntity* ent = G_Spawn();
  Live_SetOnlineGame(true);
  EXPECT_EQ(Call(MAKE_SENTIENT, Self(ent), {S("axis")}).Int(), 0) << "no bots in an online match";
  EXPECT_EQ(ent->sentient, nullptr);
  Live_SetOnlineGame(false);
  EXPECT_TRUE(Call(MAKE_SENTIENT, Self(ent)).raised);
  EXPECT_EQ(Call(MAKE_SENTIENT, Self(ent), {S("axis")}).Int(), 1);
  ASSERT_NE(ent->sentient, nullptr);
  EXPECT_EQ(ent->sentient->team, 1u);
  EXPECT_EQ(ent->sentient->flags & SENTIENT_FLAG_EXPENDABLE, 0);
  // The second call keeps the sentient and only adds the flag that the first call left clear.
  EXPECT_EQ(Call(MAKE_SENTIENT, Self(ent), {S("axis"), I(1)}).Int(), 1) << "an existing one becomes reclaimable";
  EXPECT_NE(ent->sentient->flags & SENTIENT_FLAG_EXPENDABLE, 0);
  Call(SET_ORCA, Self(ent), {I(1)});
  EXPECT_EQ(ent->sentient->useorcaavoidance, 1);
  // 0.5 is used when the script leaves out the second argument.
  EXPECT_EQ(ent->sentient->reciprocality, 0.5f);
  Call(SET_ORCA, Self(ent), {I(0), F(0.25f)});
  EXPECT_EQ(ent->sentient->useorcaavoidance, 0);
  EXPECT_EQ(ent->sentient->reciprocality, 0.25f);
  Call(FREE_SENTIENT, Self(ent));
  EXPECT_EQ(ent->sentient, nullptr);
  GameEntity* other = G_Spawn();
  EXPECT_EQ(Call(MAKE_SENTIENT, Self(other), {S("")}).Int(), 0) << "no team name";
  AgentRecord record;
  GameEntity* agent = Agent(20, &record);
  const Result refused = Call(MAKE_SENTIENT, Self(agent), {S("axis")});
  EXPECT_TRUE(refused.raised);
  EXPECT_TRUE(Call(FREE_SENTIENT, Self(agent)).raised);
  EXPECT_TRUE(Call(SET_ORCA, Self(other), {I(1)}).raised) << "no sentient";
  // The agent record is a local variable, so the agent is detached before it goes out of scope.
  Unagent(agent);
}

// What the self's brain knows of the target afterwards: where it stands now, at this time, by a
// script's word; anything the record needs and lacks refuses the call and records nothing.
TEST_F(SentientBuiltinTest, ANotedPositionIsWhatTheBrainKnowsOfItsSentient) {
  GameEntity* self = With(1, 0);
  GiveBrain(self);
  GameEntity* target = With(2, 300, 40);
  GameEntity* plain = G_Spawn();
  GameEntity* brainless = With(1, 50);
  G_GetLevel()->time = 5000;
  EXPECT_FALSE(Call(NOTE_POSITION, Self(self), {E(target)}).raised);
  const SentientInfo* known = Brain_GetRecord(&brain, target->sentient);
  EXPECT_EQ(known->lastKnownTime, 5000);
  EXPECT_EQ(known->lastKnownPos[0], 300.0f);
  EXPECT_EQ(known->lastKnownPos[1], 40.0f);
  EXPECT_EQ(known->lastKnownReason, BRAIN_REASON_NOTED);
  // Time moves on so that a refused call which still recorded something would show 6000 instead of
  // the 5000 checked at the end.
  G_GetLevel()->time = 6000;
  const struct {
    const char* what;
    GameEntity* self;
    GameEntity* target;
  } refused[] = {
      {"the target has no sentient", self, plain},
      {"the self's sentient has no brain", brainless, target},
      {"the self has no sentient", plain, target},
  };
  for (const auto& r : refused) {
    EXPECT_TRUE(Call(NOTE_POSITION, Self(r.self), {E(r.target)}).raised) << r.what;
  }
  EXPECT_TRUE(Call(NOTE_POSITION, Self(self)).raised) << "no argument";
  EXPECT_EQ(Brain_GetRecord(&brain, target->sentient)->lastKnownTime, 5000);
}

}  // namespace
