// Players and agents in animation-class mode: the class, state and alias in the animation
// word as the methods set them, and the calls they refuse.
#include <gtest/gtest.h>

#include <vector>

#include "anim/anim_class.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "database/db_link.h"
#include "game/script/gsc_anim_class.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"

using namespace gsc_test;

namespace {

// Calls the animation-class script methods by number through the fixture's Call and checks them
// mostly by unpacking the entity's s.animWord. SetUp publishes the class names as a const string
// list and registers class assets under the same names; a class index in the word is a position in
// that list. Tests that set a state switch the agent into class mode first, because the mode
// change resets class, state and alias. TearDown gives back the agents, the list and the string
// references.
constexpr uint32_t SET_ANIM_CLASS_MODE = 0x83cf, SET_ANIM_CLASS = 0x83ce, SET_ANIM_STATE = 0x83d0,
                   GET_ANIM_STATE_ALIAS_NAME = 0x83d3, GET_ANIM_STATE_ALIAS_NAME2 = 0x83d2,
                   GET_ANIM_STATE_ALIAS_COUNT = 0x83d4, HAS_ANIM_STATE = 0x8558;
constexpr int kAliases = 8;

// Classes "default_anim" (index 0: state "idle" with eight aliases, state "jump" that may
// start part way) and "Dog_Class" (index 1: state "bark"), as the zone would carry them.
class AnimClassMethodTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    NetConstStrings_Reset();
    // Position in this array is the class index the tests expect: "default_anim" 0, "Dog_Class" 1.
    // Both tables are static, so the pointers in the list stay valid after SetUp returns.
    static const void* const names[] = {"default_anim", "Dog_Class"};
    static const NetConstStringList list = {"ncs_gsc_acl", ANIM_CLASS_CONST_CATEGORY, 0, 2, names};
    ASSERT_TRUE(NetConstStrings_AddList(&list));
    for (int i = 0; i < kAliases; i++) {
      // Aliases lie in pairs, the alias name in the even slot and its animation in the odd one:
      // alias 5 fills slots 10 and 11 with "idle_5" and "idle_anim_5".
      idleAnims_[2 * i] = Str(("idle_" + std::to_string(i)).c_str());
      idleAnims_[2 * i + 1] = Str(("idle_anim_" + std::to_string(i)).c_str());
    }
    jumpAnims_[0] = Str("hop");
    jumpAnims_[1] = Str("hop_anim");
    barkAnims_[0] = Str("woof");
    barkAnims_[1] = Str("woof_anim");
    // The count is in aliases, not array slots: 8 for the 16 entries of idleAnims_.
    states_[0] = State("idle", 0, kAliases, idleAnims_);
    states_[1] = State("jump", ANIM_CLASS_STATE_RESTART, 1, jumpAnims_);
    barkState_ = State("bark", 0, 1, barkAnims_);
    // The second value must match the number of states behind the pointer: 2 for states_, 1 for
    // the single barkState_.
    groups_[0] = {Str("human"), 2, 0, states_, nullptr};
    groups_[1] = {Str("dog"), 1, 0, &barkState_, nullptr};
    Register(&classes_[0], "default_anim", &groups_[0]);
    Register(&classes_[1], "Dog_Class", &groups_[1]);
    player = Connected(0);
    player->s.eType = ET_PLAYER;
  }
  // Each Str call left one entry in strings_, so each reference is dropped exactly once, and
  // before the base fixture shuts down.
  void TearDown() override {
    for (GameEntity* a : agents_) Unagent(a);
    NetConstStrings_Reset();
    for (uint32_t s : strings_) SL_RemoveRefToString(s);
    BuiltinLevelTest::TearDown();
  }
  uint32_t Str(const char* text) {
    strings_.push_back(SL_GetString(text, 0));
    return strings_.back();
  }
  // Keeps the anims pointer without copying, so the array must outlive the state; that is why the
  // arrays are fixture members.
  AnimClassState State(const char* name, uint8_t flags, uint8_t count, uint32_t* anims) {
    AnimClassState s{};
    s.name = Str(name);
    s.flags = flags;
    s.animCount = count;
    s.anims = anims;
    return s;
  }
  static void Register(AnimClass* cls, const char* name, AnimClassGroup* group) {
    *cls = AnimClass{};
    cls->name = name;
    cls->group = group;
    XAssetHeader header = cls;
    DB_AddXAsset(ASSET_TYPE_ANIMCLASS, &header);
  }
  // The record is picked by the number of agents made so far, before the push: the first gets
  // records_[0], the second records_[1]. records_ has two elements, so a test may make at most two
  // agents.
  GameEntity* AgentAt(int n) {
    GameEntity* a = Agent(n, &records_[agents_.size()]);
    a->s.eType = ET_AGENT;
    agents_.push_back(a);
    return a;
  }
  static uint32_t Self(const GameEntity* ent) { return ent->s.number; }

  uint32_t idleAnims_[2 * kAliases];
  uint32_t jumpAnims_[2];
  uint32_t barkAnims_[2];
  AnimClassState states_[2];
  AnimClassState barkState_;
  AnimClassGroup groups_[2];
  AnimClass classes_[2];
  AgentRecord records_[2];
  std::vector<GameEntity*> agents_;
  std::vector<uint32_t> strings_;
  GameEntity* player = nullptr;
};

TEST_F(AnimClassMethodTest, TheModeSwitchesTheAnimationWordToTheDefaultClass) {
  GameEntity* agent = AgentAt(MAX_GAME_CLIENTS);
  // A nonzero word to start from, so that the zero state and alias below come from the switch and
  // not from a fresh entity.
  agent->s.animWord = 0x1FFE;
  ASSERT_FALSE(Call(SET_ANIM_CLASS_MODE, Self(agent), {I(1)}).raised);
  EXPECT_TRUE(G_IsAnimClassMode(agent));
  EXPECT_EQ(agent->s.animWord & ANIM_WORD_CLASS_ENTITY, ANIM_WORD_CLASS_ENTITY);
  EXPECT_EQ(BG_AnimWordState(agent->s.animWord), 0u) << "state and alias cleared";
  EXPECT_EQ(BG_AnimWordAnim(agent->s.animWord), 0u);
  EXPECT_EQ(BG_AnimWordClass(agent->s.animWord), 0u) << "\"default_anim\"";

  EXPECT_FALSE(Call(SET_ANIM_CLASS, Self(agent), {S("dog_class")}).raised) << "names compared ignoring case";
  EXPECT_EQ(BG_AnimWordClass(agent->s.animWord), 1u);
  EXPECT_TRUE(Call(SET_ANIM_CLASS, Self(agent), {S("cat_class")}).raised);

  ASSERT_FALSE(Call(SET_ANIM_CLASS_MODE, Self(agent), {I(0)}).raised);
  EXPECT_FALSE(G_IsAnimClassMode(agent));
  EXPECT_EQ(agent->s.animWord & ANIM_WORD_CLASS_ENTITY, 0u);
  EXPECT_TRUE(Call(SET_ANIM_CLASS, Self(agent), {S("default_anim")}).raised) << "only in the mode";

  // A player may switch too: the agent's brain step is skipped for it.
  ASSERT_FALSE(Call(SET_ANIM_CLASS_MODE, Self(player), {I(1)}).raised);
  EXPECT_EQ(BG_AnimWordClass(player->s.animWord), 0u);
  EXPECT_TRUE(Call(SET_ANIM_CLASS_MODE, Self(G_Spawn()), {I(1)}).raised) << "neither client nor agent";
}

TEST_F(AnimClassMethodTest, WithoutADefaultClassTheModeIsRefused) {
  // Drops the fixture's list so that only the one below is in force. The "default_anim" asset
  // stays registered, so the refusal comes from the missing name in the list.
  NetConstStrings_Reset();
  static const void* const names[] = {"Dog_Class"};
  static const NetConstStringList list = {"ncs_gsc_acl_dog", ANIM_CLASS_CONST_CATEGORY, 0, 1, names};
  ASSERT_TRUE(NetConstStrings_AddList(&list));
  GameEntity* agent = AgentAt(MAX_GAME_CLIENTS);
  EXPECT_TRUE(Call(SET_ANIM_CLASS_MODE, Self(agent), {I(1)}).raised);
}

TEST_F(AnimClassMethodTest, StatesAndAliases) {
  GameEntity* agent = AgentAt(MAX_GAME_CLIENTS);
  ASSERT_FALSE(Call(SET_ANIM_CLASS_MODE, Self(agent), {I(1)}).raised);
  G_GetLevel()->time = 6000;
  // The arguments are state, alias and rate; the result is the index of the alias chosen.
  const Result r = Call(SET_ANIM_STATE, Self(agent), {S("idle"), I(3), F(1.5f)});
  EXPECT_FALSE(r.raised);
  EXPECT_EQ(r.Int(), 3);
  EXPECT_EQ(BG_AnimWordState(agent->s.animWord), 0u);
  EXPECT_EQ(BG_AnimWordAnim(agent->s.animWord), 3u);
  EXPECT_EQ(BG_AnimClassStartTime(&agent->s), 6000);
  EXPECT_EQ(BG_AnimClassRate(&agent->s), 1.5f);

  EXPECT_EQ(Call(SET_ANIM_STATE, Self(agent), {S("jump"), S("hop")}).Int(), 0) << "an alias by name";
  EXPECT_EQ(BG_AnimWordState(agent->s.animWord), 1u);
  EXPECT_EQ(Call(GET_ANIM_STATE_ALIAS_NAME, Self(agent)).Text(), "hop") << "of the animation word";
  // An explicit state and alias override the word: the agent is in "jump" here, yet the answer
  // comes from "idle".
  EXPECT_EQ(Call(GET_ANIM_STATE_ALIAS_NAME2, Self(agent), {S("idle"), I(5)}).Text(), "idle_anim_5");
  EXPECT_EQ(Call(GET_ANIM_STATE_ALIAS_COUNT, Self(agent), {S("idle")}).Int(), kAliases);
  EXPECT_FALSE(Call(SET_ANIM_STATE, Self(agent), {S("jump"), I(0), F(1), F(0.5f)}).raised)
      << "a state that may start part way";

  // Valid alias indices of "idle" are 0 to 7, so kAliases is the first one out of range. The float
  // 1 is refused for its type, though 1 would be a valid index. The 0.5 fraction refused for
  // "idle" is the one "jump" accepted above.
  const struct {
    const char* what;
    std::vector<Arg> args;
  } refused[] = {
      {"the alias count as index", {S("idle"), I(kAliases)}},
      {"a negative index", {S("idle"), I(-1)}},
      {"an alias name the state lacks", {S("idle"), S("hop")}},
      {"a float alias", {S("idle"), F(1)}},
      {"a missing state", {S("crawl")}},
      {"a start fraction where the state has none", {S("idle"), I(0), F(1), F(0.5f)}},
      {"a fraction above 1", {S("jump"), I(0), F(1), F(1.5f)}},
  };
  for (const auto& row : refused) EXPECT_TRUE(Call(SET_ANIM_STATE, Self(agent), row.args).raised) << row.what;
  EXPECT_TRUE(Call(GET_ANIM_STATE_ALIAS_NAME, Self(agent), {S("idle"), I(kAliases)}).raised);
}

TEST_F(AnimClassMethodTest, TwoAgentsAtOneTimeDrawByTheirOwnNumbers) {
  GameEntity* first = AgentAt(MAX_GAME_CLIENTS);
  GameEntity* second = AgentAt(MAX_GAME_CLIENTS + 1);
  for (GameEntity* a : {first, second}) ASSERT_FALSE(Call(SET_ANIM_CLASS_MODE, Self(a), {I(1)}).raised);
  // A time at which the seeds (time + n) * n of the two numbers draw apart.
  int32_t time = 1000;
  // Predicts the method's draw for entity number n. time is captured by reference, so the loop
  // below sees each new value; seed is local, so repeated calls give the same answer. With time
  // 1000 and n 4 the seed would be 1004 * 4 = 4016.
  auto draw = [&time](int n) {
    uint32_t seed = static_cast<uint32_t>(time + n) * static_cast<uint32_t>(n);
    return BG_SeededRandomInt(0, kAliases, &seed);
  };
  while (draw(MAX_GAME_CLIENTS) == draw(MAX_GAME_CLIENTS + 1)) time += 50;
  // Must follow the search and precede both calls, so the methods seed from the same time as draw.
  G_GetLevel()->time = time;
  const Result a = Call(SET_ANIM_STATE, Self(first), {S("idle")});
  const Result b = Call(SET_ANIM_STATE, Self(second), {S("idle"), U()});
  EXPECT_EQ(a.Int(), draw(MAX_GAME_CLIENTS));
  EXPECT_EQ(b.Int(), draw(MAX_GAME_CLIENTS + 1)) << "undefined draws as no alias does";
  EXPECT_NE(a.Int(), b.Int());
}

TEST_F(AnimClassMethodTest, HasAnimStateAnswersForAnyEntity) {
  GameEntity* agent = AgentAt(MAX_GAME_CLIENTS);
  ASSERT_FALSE(Call(SET_ANIM_CLASS_MODE, Self(agent), {I(1)}).raised);
  EXPECT_EQ(Call(HAS_ANIM_STATE, Self(agent), {S("jump")}).Int(), 1);
  EXPECT_EQ(Call(HAS_ANIM_STATE, Self(agent), {S("bark")}).Int(), 0) << "another class's state";
  GameEntity* thing = G_Spawn();
  // The copied word names the class that does have "jump", so the 0 below is due to the kind of
  // entity and not to an empty word.
  thing->s.animWord = agent->s.animWord;
  const Result r = Call(HAS_ANIM_STATE, Self(thing), {S("jump")});
  EXPECT_FALSE(r.raised) << "neither player nor agent: no error";
  EXPECT_EQ(r.Int(), 0);
  EXPECT_TRUE(Call(SET_ANIM_STATE, Self(thing), {S("jump")}).raised);
}

}  // namespace
