// The objective builtins on the level's slots, and what the level frame then copies into the
// players' states.
#include <gtest/gtest.h>

#include <string>

#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/script/gsc_builtin_level_fixture.h"

using namespace gsc_test;

namespace {

// Exercises the objective builtins through their numeric ids and checks both ends of their effect:
// the slot in the level, and what each player ends up seeing. A builtin writes its slot at once,
// so most tests read the level's array straight after the call. Visibility is different, because
// the players' states change only when G_UpdateClientObjectives copies the slots over, so that
// step has to run before a player state is read. Refused input shows up as a raised script error
// in the call's result.
constexpr uint32_t OBJ_ADD = 0x1dd, OBJ_DELETE = 0x1de, OBJ_STATE = 0x1df, OBJ_ICON = 0x1e0, OBJ_POSITION = 0x1e2,
                   OBJ_CURRENT = 0x1e3, OBJ_ON_ENTITY = 0x18e, OBJ_ON_ENTITY_FLAGGED = 0x18f, OBJ_TEAM = 0x190,
                   OBJ_PLAYER = 0x191, OBJ_PLAYER_TEAM = 0x192, OBJ_PLAYER_ENEMY_TEAM = 0x193,
                   OBJ_ALL_PLAYERS = 0x2bf, OBJ_HIDE_FROM_ALL = 0x194, OBJ_HIDE_FROM_PLAYER = 0x195,
                   OBJ_SHOW_TO_ALL = 0x196, OBJ_SHOW_TO_PLAYER = 0x197;

class ObjectiveTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  static const ObjectiveSlot& Slot(int i) { return G_GetLevel()->objectives[i]; }
  // Writes the team straight into the client's state, past any team-change code, so it must be
  // called after the client exists.
  static void SetTeam(int clientNum, int team) { G_GetClient(clientNum)->cs.csMember06 = static_cast<uint32_t>(team); }
};

TEST_F(ObjectiveTest, TheLevelStartsWithEverySlotEmpty) {
  // An empty slot names ENTITYNUM_NONE and not 0, since 0 is the number of a real entity, the
  // first client's.
  for (int i = 0; i < MAX_OBJECTIVES; i++) {
    EXPECT_EQ(Slot(i).type, 0u);
    EXPECT_EQ(Slot(i).entityNum, ENTITYNUM_NONE);
    EXPECT_EQ(Slot(i).srMember02, 1u) << "team visibility";
  }
}

TEST_F(ObjectiveTest, AddKeepsWholeUnitsAndEmptiesOnAnUnknownState) {
  GameEntity* flag = G_Spawn();
  // Attaching with the flagged builtin first sets srMember03 to 1, so the 0 expected after the add
  // proves a reset and not just an untouched field.
  CallFunction(OBJ_ON_ENTITY_FLAGGED, {I(4), E(flag)});
  EXPECT_EQ(Slot(4).srMember03, 1);
  // Coordinates are cut towards zero, not floored: 10.9 becomes 10, -3.7 becomes -3 (a floor would
  // give -4) and 0.5 becomes 0.
  EXPECT_FALSE(CallFunction(OBJ_ADD, {I(4), S("active"), V(10.9f, -3.7f, 0.5f)}).raised);
  EXPECT_EQ(Slot(4).type, 1u);
  EXPECT_EQ(Slot(4).origin[0], 10.0f);
  EXPECT_EQ(Slot(4).origin[1], -3.0f);
  EXPECT_EQ(Slot(4).origin[2], 0.0f);
  EXPECT_EQ(Slot(4).entityNum, ENTITYNUM_NONE) << "detached";
  EXPECT_EQ(Slot(4).srMember03, 0);
  // Moving a slot cuts the same way. For -0.9 the result may be a negative zero, which still
  // compares equal to 0.0f.
  CallFunction(OBJ_POSITION, {I(4), V(-0.9f, 2.99f, -7.5f)});
  EXPECT_EQ(Slot(4).origin[0], 0.0f);
  EXPECT_EQ(Slot(4).origin[1], 2.0f);
  EXPECT_EQ(Slot(4).origin[2], -7.0f);
  EXPECT_TRUE(CallFunction(OBJ_ADD, {I(4), S("glowing")}).raised);
  EXPECT_EQ(CallFunction(OBJ_ADD, {I(5), S("glowing")}, false).raised, false);
  EXPECT_EQ(Slot(5).type, 0u) << "the fallback is state 0";
  EXPECT_TRUE(CallFunction(OBJ_ADD, {I(4)}).raised) << "two arguments at least";
  // Attached again so that the change to a hidden state has an entity to let go of.
  CallFunction(OBJ_ON_ENTITY, {I(4), E(flag)});
  EXPECT_EQ(Slot(4).entityNum, flag->s.number);
  CallFunction(OBJ_STATE, {I(4), S("invisible")});
  EXPECT_EQ(Slot(4).type, 2u);
  EXPECT_EQ(Slot(4).entityNum, ENTITYNUM_NONE) << "a hidden state detaches";
  CallFunction(OBJ_DELETE, {I(4)});
  EXPECT_EQ(Slot(4).type, 0u);
  EXPECT_EQ(Slot(4).origin[1], 0.0f);
}

TEST_F(ObjectiveTest, CurrentReplacesTheCurrentSet) {
  CallFunction(OBJ_ADD, {I(7), S("current")});
  CallFunction(OBJ_ADD, {I(3), S("invisible")});
  // The call names the whole new set: 2 and 5 become current (4), and slot 7, current until now,
  // drops to active (1). Slot 3 keeps its 2 because it was not current.
  CallFunction(OBJ_CURRENT, {I(2), I(5)});
  EXPECT_EQ(Slot(2).type, 4u);
  EXPECT_EQ(Slot(5).type, 4u);
  EXPECT_EQ(Slot(7).type, 1u) << "the old current one stays active";
  EXPECT_EQ(Slot(3).type, 2u);
  // One index out of range is enough to raise, even when it follows a good one.
  EXPECT_TRUE(CallFunction(OBJ_CURRENT, {I(1), I(36)}).raised);
}

TEST_F(ObjectiveTest, EveryBuiltinRefusesIndex36) {
  GameEntity* ent = G_Spawn();
  // The rest column holds what follows the index, so that no call is refused merely for having too
  // few arguments.
  const struct {
    uint32_t id;
    std::vector<Arg> rest;
  } rows[] = {{OBJ_ADD, {S("active")}},   {OBJ_DELETE, {}},        {OBJ_STATE, {S("active")}},
              {OBJ_ICON, {S("icon")}},    {OBJ_POSITION, {V(0, 0, 0)}}, {OBJ_CURRENT, {}},
              {OBJ_ON_ENTITY, {E(ent)}},  {OBJ_ON_ENTITY_FLAGGED, {E(ent)}}, {OBJ_TEAM, {S("axis")}},
              {OBJ_PLAYER, {I(1)}},       {OBJ_PLAYER_TEAM, {I(1)}}, {OBJ_PLAYER_ENEMY_TEAM, {I(1)}},
              {OBJ_ALL_PLAYERS, {}},      {OBJ_HIDE_FROM_ALL, {}}, {OBJ_HIDE_FROM_PLAYER, {I(1)}},
              {OBJ_SHOW_TO_ALL, {}},      {OBJ_SHOW_TO_PLAYER, {I(1)}}};
  for (const auto& r : rows) {
    // Slots run from 0 to 35. The first call uses 36, one past the end, and the same argument list
    // is then reused with -1, one before the start.
    std::vector<Arg> args{I(36)};
    args.insert(args.end(), r.rest.begin(), r.rest.end());
    EXPECT_TRUE(CallFunction(r.id, args).raised) << std::hex << r.id;
    args[0] = I(-1);
    EXPECT_TRUE(CallFunction(r.id, args).raised) << std::hex << r.id;
  }
}

TEST_F(ObjectiveTest, ClientNumbersAndIconNames) {
  // 18 is the highest client number taken and 19 the first refused, whether or not a client is
  // connected there.
  EXPECT_FALSE(CallFunction(OBJ_PLAYER, {I(0), I(18)}).raised);
  EXPECT_TRUE(CallFunction(OBJ_PLAYER, {I(0), I(19)}).raised);
  EXPECT_FALSE(CallFunction(OBJ_PLAYER_TEAM, {I(0), I(18)}).raised) << "18 has no client: no team";
  EXPECT_EQ(Slot(0).srMember02, 0u);
  EXPECT_TRUE(CallFunction(OBJ_SHOW_TO_PLAYER, {I(0), I(19)}).raised);
  // Icon names are handed over while the level is marked as initializing; the mark is taken off
  // again at the end of the test.
  G_GetLevel()->initializing = 1;
  EXPECT_FALSE(CallFunction(OBJ_ICON, {I(0), S("objective_flag")}).raised);
  EXPECT_NE(Slot(0).srMember01, 0);
  // The two lengths sit on either side of the limit: 63 characters are accepted and 64 raise.
  const std::string longest(63, 'a'), tooLong(64, 'a');
  EXPECT_FALSE(CallFunction(OBJ_ICON, {I(0), S(longest.c_str())}).raised);
  EXPECT_TRUE(CallFunction(OBJ_ICON, {I(0), S(tooLong.c_str())}).raised);
  // A control character, bytes above 0x7f (the two UTF-8 bytes of an accented letter) and DEL are
  // each refused. The icon given as the fourth argument of an add is held to the same rule.
  EXPECT_TRUE(CallFunction(OBJ_ICON, {I(0), S("tab\there")}).raised);
  EXPECT_TRUE(CallFunction(OBJ_ICON, {I(0), S("caf\xc3\xa9")}).raised);
  EXPECT_TRUE(CallFunction(OBJ_ADD, {I(1), S("active"), V(0, 0, 0), S("del\x7f")}).raised);
  G_GetLevel()->initializing = 0;
}

TEST_F(ObjectiveTest, WhoSeesTheSlot) {
  GameEntity* a = Connected(0, "A");
  GameEntity* b = Connected(1, "B");
  GameEntity* c = Connected(2, "C");
  // One player per team, so that each digit below stands for one team: client 1 on team 2 is the
  // allies player, and client 2 on team 3 is the spectator.
  SetTeam(0, 1);
  SetTeam(1, 2);
  SetTeam(2, 3);
  // Runs the frame's copy first and then gives one digit for each of a, b and c, so "010" means
  // that only client 1 has slot 9. Without the copy the digits would show the state before the
  // last builtin.
  const auto seen = [&] {
    G_UpdateClientObjectives();
    std::string out;
    for (GameEntity* p : {a, b, c}) out += p->client->ps.subRecords[9].type ? "1" : "0";
    return out;
  };
  CallFunction(OBJ_ADD, {I(9), S("active")});
  EXPECT_EQ(seen(), "111") << "team visibility of team 0";
  CallFunction(OBJ_TEAM, {I(9), S("allies")});
  EXPECT_EQ(seen(), "010");
  EXPECT_TRUE(CallFunction(OBJ_TEAM, {I(9), S("spectator")}).raised);
  CallFunction(OBJ_SHOW_TO_PLAYER, {I(9), I(2)});
  EXPECT_EQ(seen(), "001") << "the team slot's mask was cleared first";
  // Show and hide calls build on the same mask: client 2 alone is "001", adding client 0 gives
  // "101", and taking client 2 out leaves "100".
  CallFunction(OBJ_SHOW_TO_PLAYER, {I(9), I(0)});
  EXPECT_EQ(seen(), "101");
  CallFunction(OBJ_HIDE_FROM_PLAYER, {I(9), I(2)});
  EXPECT_EQ(seen(), "100");
  CallFunction(OBJ_SHOW_TO_ALL, {I(9)});
  EXPECT_EQ(seen(), "111");
  CallFunction(OBJ_HIDE_FROM_ALL, {I(9)});
  EXPECT_EQ(seen(), "000");
  CallFunction(OBJ_PLAYER, {I(9), I(1)});
  EXPECT_EQ(seen(), "010");
  EXPECT_TRUE(CallFunction(OBJ_HIDE_FROM_PLAYER, {I(9), I(1)}).raised) << "not a mask slot";
  // Client 0 is only the reference here: his team is 1, so he alone sees the slot, and the enemy
  // variant turns that into team 2, which is client 1.
  CallFunction(OBJ_PLAYER_TEAM, {I(9), I(0)});
  EXPECT_EQ(seen(), "100");
  CallFunction(OBJ_PLAYER_ENEMY_TEAM, {I(9), I(0)});
  EXPECT_EQ(seen(), "010");
  CallFunction(OBJ_PLAYER_ENEMY_TEAM, {I(9), I(2)});
  EXPECT_EQ(seen(), "110") << "a spectator's enemies: everybody but him";
  CallFunction(OBJ_ALL_PLAYERS, {I(9)});
  EXPECT_EQ(seen(), "111");
  // The slot is still open to all players at this point, so the "000" comes from its empty state
  // alone.
  CallFunction(OBJ_STATE, {I(9), S("empty")});
  EXPECT_EQ(seen(), "000");
}

}  // namespace
