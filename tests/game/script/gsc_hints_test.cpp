// Cursor hints, hint strings and use radii as the use search finds them on the entities and
// in the scripted use table after each builtin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_use.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_hints.h"
#include "server/sv_configstring.h"

using namespace gsc_test;

namespace {

// Calls the hint and use-radius builtins on entities of different kinds and checks the use fields,
// the configstrings and the scripted use table they change. SetUp makes a player, a use trigger, a
// touch trigger and a script mover, because which of them a builtin accepts as self is part of
// what is tested. Call takes the builtin number, the entity number of self and the arguments. The
// use table is shared state outside the entities, so TearDown empties it before the level is taken
// down.
constexpr uint32_t SET_CURSOR_HINT = 0x80dc, SET_HINT_STRING = 0x80dd, SET_FORCED_HINT = 0x80df,
                   CLEAR_FORCED_HINT = 0x80e0, MAKE_USABLE = 0x80c1, MAKE_UNUSABLE = 0x80c2,
                   SET_USE_RADIUS = 0x80c3, CLEAR_USE_RADIUS = 0x80c4, REQUIRE_LOOK_AT = 0x817f,
                   SET_TOUCH_FLAG2 = 0x852a;

class HintTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    player = Connected(0);
    player->s.eType = ET_PLAYER;  // in the world
    trigger = Spawned(ET_GENERAL, scr_const.trigger_use);
    touch = Spawned(ET_GENERAL, scr_const.trigger_use_touch);
    mover = Spawned(ET_SCRIPTMOVER, 0);
  }
  void TearDown() override {
    // The table holds plain pointers to entities, which must not be carried over into the next
    // test's level.
    G_ClearScriptedUseEntities();
    BuiltinLevelTest::TearDown();
  }
  static GameEntity* Spawned(uint8_t type, uint32_t classname) {
    GameEntity* ent = G_Spawn();
    ent->s.eType = type;
    ent->classname = classname;
    return ent;
  }
  static std::string HintText(int slot) {
    char text[1100];
    // The slot is relative to the first hint configstring. Slot 0 stands for "no hint string",
    // which is why the tests expect a text to land on a nonzero slot.
    SV_GetConfigstring(G_CS_HINT_STRINGS + slot, text, sizeof(text));
    return text;
  }

 public:
  // These are public because the case table forms pointers such as &HintTest::mover inside a
  // derived test class, which the language does not allow for a protected member.
  GameEntity* player = nullptr;
  GameEntity* trigger = nullptr;
  GameEntity* touch = nullptr;
  GameEntity* mover = nullptr;
};

TEST_F(HintTest, CursorHintsKeepTheUseBit) {
  const struct {
    const char* what;
    GameEntity* HintTest::*on;
    const char* name;
    bool raises;
    uint8_t low;
  } cases[] = {
      {"lower case", &HintTest::mover, "hint_activate", false, 2},
      {"no icon", &HintTest::trigger, "HINT_NOICON", false, 1},
      {"friendly", &HintTest::touch, "Hint_Friendly", false, 4},
      {"inherit on a use trigger", &HintTest::trigger, "HINT_INHERIT", false, 127},
      {"inherit on a touch trigger", &HintTest::touch, "hint_inherit", false, 127},
      {"inherit on a mover", &HintTest::mover, "HINT_INHERIT", true, 0},
      {"unknown", &HintTest::mover, "HINT_NONE", true, 0},
      {"a player", &HintTest::player, "HINT_HEALTH", true, 0},
  };
  for (const auto& c : cases) {
    GameEntity* ent = this->*c.on;
    // Every row starts from 0x83, the use bit plus hint 3. An accepted name replaces the low seven
    // bits, so "hint_activate" gives 0x82 and inheriting gives 0xFF; a refused one must leave
    // 0x83.
    ent->use.hintType = 0x80 | 3;
    EXPECT_EQ(Call(SET_CURSOR_HINT, ent->s.number, {S(c.name)}).raised, c.raises) << c.what;
    EXPECT_EQ(ent->use.hintType, c.raises ? (0x80 | 3) : (0x80 | c.low)) << c.what;
  }
}

TEST_F(HintTest, HintStringsTakeASlotAndEmptyClears) {
  ASSERT_FALSE(Call(SET_HINT_STRING, trigger->s.number, {S("Press to open")}).raised);
  ASSERT_NE(trigger->use.hintString, 0);
  EXPECT_EQ(HintText(trigger->use.hintString), "\x1fPress to open") << "a literal text, marked as such";
  // A second entity with the same text must share the slot, so repeated hints do not use up the
  // configstrings.
  ASSERT_FALSE(Call(SET_HINT_STRING, mover->s.number, {S("Press to open")}).raised);
  EXPECT_EQ(mover->use.hintString, trigger->use.hintString) << "one slot per text";

  trigger->use.hintType = 0x80 | 2;
  ASSERT_FALSE(Call(SET_HINT_STRING, trigger->s.number, {S("")}).raised);
  EXPECT_EQ(trigger->use.hintString, 0);
  EXPECT_EQ(trigger->use.hintType, 0x80) << "the hint cleared, the use bit kept";

  // An entity that is neither a trigger nor a mover is refused, and no slot is stored on it.
  GameEntity* plain = Spawned(ET_GENERAL, 0);
  EXPECT_TRUE(Call(SET_HINT_STRING, plain->s.number, {S("x")}).raised);
  EXPECT_EQ(plain->use.hintString, 0);

  EXPECT_FALSE(Call(SET_FORCED_HINT, player->s.number, {S("Forced")}).raised);
  EXPECT_FALSE(Call(CLEAR_FORCED_HINT, player->s.number).raised);
  EXPECT_TRUE(Call(SET_FORCED_HINT, mover->s.number, {S("Forced")}).raised) << "self must be a player";
  EXPECT_TRUE(Call(CLEAR_FORCED_HINT, mover->s.number).raised);
}

TEST_F(HintTest, UsableEntities) {
  // Cleared so that the default is seen: making an entity usable turns hint 0 into 1, while the
  // trigger's hint 3 below is left as it is.
  mover->use.hintType = 0;
  ASSERT_FALSE(Call(MAKE_USABLE, mover->s.number).raised);
  EXPECT_TRUE(mover->contents & G_CONTENTS_USABLE);
  EXPECT_EQ(mover->use.hintType, 1) << "no hint becomes no icon";
  trigger->use.hintType = 3;
  ASSERT_FALSE(Call(MAKE_USABLE, trigger->s.number).raised);
  EXPECT_EQ(trigger->use.hintType, 3) << "a hint is kept";
  ASSERT_FALSE(Call(MAKE_UNUSABLE, mover->s.number).raised);
  EXPECT_FALSE(mover->contents & G_CONTENTS_USABLE);
  EXPECT_TRUE(Call(MAKE_USABLE, player->s.number).raised);

  EXPECT_FALSE(Call(REQUIRE_LOOK_AT, trigger->s.number).raised);
  EXPECT_EQ(trigger->use.mustFace, 1);
  EXPECT_TRUE(Call(REQUIRE_LOOK_AT, mover->s.number).raised);

  // The builtin owns bit 0x2 alone: 0x5 becomes 0x7 and goes back to 0x5, with the neighbouring
  // bits untouched.
  touch->spawnFlags = 0x5;
  EXPECT_FALSE(Call(SET_TOUCH_FLAG2, touch->s.number, {I(1)}).raised);
  EXPECT_EQ(touch->spawnFlags, 0x7u);
  EXPECT_FALSE(Call(SET_TOUCH_FLAG2, touch->s.number, {I(0)}).raised);
  EXPECT_EQ(touch->spawnFlags, 0x5u);
  EXPECT_TRUE(Call(SET_TOUCH_FLAG2, trigger->s.number, {I(1)}).raised) << "a plain use trigger";
  EXPECT_TRUE(Call(SET_TOUCH_FLAG2, touch->s.number, {I(1), I(2)}).raised);
}

TEST_F(HintTest, UseRadiusTableHoldsTen) {
  std::vector<GameEntity*> ents;
  for (int i = 0; i < G_MAX_SCRIPTED_USE_ENTITIES; i++) ents.push_back(Spawned(ET_GENERAL, 0));
  // The arguments are the radius, then an optional user, then an optional team. To give a team
  // without a user, undefined is passed in the user's place.
  ASSERT_FALSE(Call(SET_USE_RADIUS, ents[0]->s.number, {F(64), E(player)}).raised);
  ASSERT_FALSE(Call(SET_USE_RADIUS, ents[1]->s.number, {F(32), U(), S("axis")}).raised);
  ASSERT_FALSE(Call(SET_USE_RADIUS, ents[2]->s.number, {F(16), U(), S("allies")}).raised);
  // An entity already listed is updated in its own record: the count stays at 3 and the score goes
  // from 64 to 80.
  ASSERT_FALSE(Call(SET_USE_RADIUS, ents[0]->s.number, {F(80), E(player)}).raised) << "replaces its own";
  EXPECT_EQ(G_GetScriptedUseCount(), 3);
  const ScriptedUseEntry* first = G_GetScriptedUseEntry(0);
  EXPECT_EQ(first->entity, ents[0]);
  EXPECT_EQ(first->user, player);
  EXPECT_FLOAT_EQ(first->score, 80.0f);
  EXPECT_EQ(G_GetScriptedUseEntry(1)->team, 1);
  EXPECT_EQ(G_GetScriptedUseEntry(2)->team, 2);
  EXPECT_EQ(ents[0]->use.hintType, 1) << "no hint becomes no icon";

  // Starts at 3 because the first three entities already have their records; the loop fills the
  // table to its limit.
  for (int i = 3; i < G_MAX_SCRIPTED_USE_ENTITIES; i++) {
    ASSERT_FALSE(Call(SET_USE_RADIUS, ents[i]->s.number, {F(8)}).raised);
  }
  GameEntity* eleventh = Spawned(ET_GENERAL, 0);
  // A full table is no script error. The call returns normally, so the count and the untouched
  // hint are the signs that nothing was stored.
  ASSERT_FALSE(Call(SET_USE_RADIUS, eleventh->s.number, {F(8)}).raised);
  EXPECT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES);
  EXPECT_EQ(eleventh->use.hintType, 0) << "a full table changes nothing";
  // This shows the order of the checks: the full table is noticed before the search for an
  // existing record, so the update to 99 is dropped and 80 remains.
  ASSERT_FALSE(Call(SET_USE_RADIUS, ents[0]->s.number, {F(99), E(player)}).raised);
  EXPECT_FLOAT_EQ(G_GetScriptedUseEntry(0)->score, 80.0f) << "not even a listed entity";

  // Removal closes the gap and keeps the order, so a record's index is not a lasting handle to its
  // entity. The freed place is at the end, where the eleventh entity then goes.
  ASSERT_FALSE(Call(CLEAR_USE_RADIUS, ents[1]->s.number).raised);
  EXPECT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES - 1);
  EXPECT_EQ(G_GetScriptedUseEntry(1)->entity, ents[2]) << "later records move down";
  ASSERT_FALSE(Call(SET_USE_RADIUS, eleventh->s.number, {F(8)}).raised);
  EXPECT_EQ(G_GetScriptedUseEntry(G_MAX_SCRIPTED_USE_ENTITIES - 1)->entity, eleventh);
}

}  // namespace
