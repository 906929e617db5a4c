// The shared builtin helpers as a builtin meets them: team masks, entity lists, the
// weapon-name check, the angles of a forward and up pair and the origin setter's refusals.

#include "game/script/gsc_helpers.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "game/g_entity.h"
#include "game/g_taglink.h"
#include "script/scr_class.h"
#include "script/scr_variable.h"
#include "game/g_level_fixture.h"
#include "script/scr_test_support.h"

namespace {

// Runs the shared argument helpers under the conditions a builtin gives them: values are pushed on
// the script stack, the helper is called inside Raises, and its return value, output array or
// script error is checked. Raises sets the argument counts, turns the error jump into a bool and
// clears what is left of the arguments, so one case does not feed the next. Tests that build a
// script array as output read it with PopEntityArray, which also takes it off the stack. Entities
// come from the level that SetUp starts.
class BuiltinHelperTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
  }
  // Runs fn as a builtin with the pushed arguments; true when it raised a script error.
  static bool Raises(uint32_t argCount, const std::function<void()>& fn) {
    // The values must already be on the stack; the count just tells the VM how many of the topmost
    // ones belong to this call.
    g_scrVm.outCount = argCount;
    g_scrVm.inCount = 0;
    bool raised = false;
    {
      // The inner block ends the running-script state before the arguments are cleared, on the
      // normal path and after a caught error alike.
      RunningScript running;
      try {
        fn();
      } catch (const ScriptErrorJump&) {
        raised = true;
      }
    }
    if (g_scrVm.outCount) Scr_ClearOutParams();
    return raised;
  }
  // Arguments are pushed last first: argument 0 is the top.
  static void PushStrings(std::vector<const char*> args) {
    // For {"allies", "bad_guys"} this pushes "bad_guys" first, which leaves "allies" on top as
    // argument 0.
    for (auto it = args.rbegin(); it != args.rend(); ++it) Scr_AddString(*it);
  }
};

TEST_F(BuiltinHelperTest, TeamMasks) {
  struct Case {
    std::vector<const char*> args;
    int mask;
  };
  // The names are combined bit by bit: axis 2 and allies 4 make 6. "all" stands for those two
  // teams and leaves out the 1 of "free".
  const std::vector<Case> cases = {
      {{}, 0},
      {{"axis"}, 2},
      {{"allies"}, 4},
      {{"free"}, 1},
      {{"allies", "bad_guys"}, 6},
      {{"axis", "all"}, 6},
      // "all" ends the list: the unknown name after it is never read.
      {{"axis", "all", "no_such_team"}, 6},
  };
  for (const Case& c : cases) {
    PushStrings(c.args);
    // Starts at a value that no case expects, so the empty list has to write its 0 for real.
    int mask = -1;
    EXPECT_FALSE(Raises(static_cast<uint32_t>(c.args.size()), [&] { mask = Scr_GetTeamMaskArgs(0); }));
    EXPECT_EQ(mask, c.mask) << c.args.size();
  }
  PushStrings({"axis", "no_such_team"});
  EXPECT_TRUE(Raises(2, [] { Scr_GetTeamMaskArgs(0); }));
}

TEST_F(BuiltinHelperTest, EntityListsSkipRemovedEntitiesAndKeepTheirCapacity) {
  GameEntity* removed = G_Spawn();
  GameEntity* kept = G_Spawn();
  GameEntity* other = G_Spawn();
  Scr_MakeArray();
  Scr_PushEntity(removed);
  Scr_AppendToArray();
  Scr_PushEntity(kept);
  Scr_AppendToArray();
  // Released after it went into the array, so the array still refers to an entity that is gone.
  G_ReleaseEntity(removed);
  GameEntity* out[2] = {};
  int count = -1;
  // Two elements against a capacity of 1 pass, because the removed entity does not count towards
  // the capacity.
  EXPECT_FALSE(Raises(1, [&] { Scr_GetEntityListArg(0, 1, out, &count); }));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0], kept);

  Scr_MakeArray();
  Scr_PushEntity(kept);
  Scr_AppendToArray();
  Scr_PushEntity(other);
  Scr_AppendToArray();
  EXPECT_FALSE(Raises(1, [&] { Scr_GetEntityListArg(0, 2, out, &count); }));
  EXPECT_EQ(count, 2);
  // The array is built again since Raises cleared the previous one. With both entities alive, a
  // capacity of 1 is now an error and not a silent cut.
  Scr_MakeArray();
  Scr_PushEntity(kept);
  Scr_AppendToArray();
  Scr_PushEntity(other);
  Scr_AppendToArray();
  EXPECT_TRUE(Raises(1, [&] { Scr_GetEntityListArg(0, 1, out, &count); }));

  Scr_MakeArray();
  Scr_AddInt(5);
  Scr_AppendToArray();
  EXPECT_TRUE(Raises(1, [&] { Scr_GetEntityListArg(0, 2, out, &count); }));

  Scr_PushEntity(other);
  EXPECT_FALSE(Raises(1, [&] { Scr_GetEntityListArg(0, 2, out, &count); }));
  EXPECT_EQ(count, 1);
  // A bare integer gives an empty list without an error, although the same kind of value inside an
  // array raised one above.
  Scr_AddInt(3);
  EXPECT_FALSE(Raises(1, [&] { Scr_GetEntityListArg(0, 2, out, &count); }));
  EXPECT_EQ(count, 0);
}

TEST_F(BuiltinHelperTest, TheEmptyWeaponIsNamedNone) {
  for (const char* name : {"none", "NONE"}) EXPECT_FALSE(Raises(0, [&] { Scr_CheckWeaponNameMatches(0, 0, name); }));
  EXPECT_TRUE(Raises(0, [] { Scr_CheckWeaponNameMatches(0, 0, ""); }));
}

TEST_F(BuiltinHelperTest, AnglesFromForwardAndUp) {
  // The rows are forward, side and up. With a count of 0 the record is not used: its forward (1,
  // 0, 0) would give a pitch of 0, not 270.
  float record[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 2}};
  float angles[3] = {1, 1, 1};
  EXPECT_FALSE(Raises(0, [&] { G_AnglesFromForwardUp(0, record, angles); }));
  EXPECT_EQ(angles[0], 270.0f);
  EXPECT_EQ(angles[1], 0.0f);
  EXPECT_EQ(angles[2], 0.0f);
  // The side row starts as zeros and is filled in by the call: (0, 0, 2) x (1, 0, 0) is (0, 2, 0),
  // made a unit vector. The record is therefore output as well as input.
  EXPECT_FALSE(Raises(0, [&] { G_AnglesFromForwardUp(2, record, angles); }));
  for (float a : angles) EXPECT_NEAR(a, 0.0f, 1e-4f);
  EXPECT_NEAR(record[1][1], 1.0f, 1e-6f);  // up x forward
  EXPECT_NEAR(record[2][2], 1.0f, 1e-6f);  // made a unit vector
  // Forward and up both lie along z, so their cross product is zero and there is no side axis to
  // build.
  float parallel[3][3] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 3}};
  EXPECT_TRUE(Raises(0, [&] { G_AnglesFromForwardUp(2, parallel, angles); }));
}

TEST_F(BuiltinHelperTest, AnOriginThatIsNotFiniteIsRefused) {
  GameEntity* e = G_Spawn();
  const float start[3] = {1, 2, 3};
  G_SetEntityOrigin(e, start);
  const float bad[3] = {0, std::numeric_limits<float>::infinity(), 0};
  Scr_AddVector(bad);
  EXPECT_TRUE(Raises(1, [&] { G_ScriptSetOrigin(e); }));
  // The refusal comes before any write: the y of 2 set at the start still stands.
  EXPECT_EQ(e->currentOrigin[1], 2.0f);
  const float good[3] = {4, 5, 6};
  Scr_AddVector(good);
  EXPECT_FALSE(Raises(1, [&] { G_ScriptSetOrigin(e); }));
  EXPECT_EQ(e->currentOrigin[1], 5.0f);
}

// The entity numbers of the array on the top of the stack, by index; the array is popped.
std::vector<int> PopEntityArray() {
  // The array has to be read before the pop at the end, which may drop the last reference to it.
  const uint32_t array = g_scrVm.top->u.pointerValue;
  std::vector<int> numbers;
  for (int32_t i = 0; i < static_cast<int32_t>(Scr_GetArraySize(array)); i++) {
    const uint32_t child = Scr_FindArrayVariable(array, i);
    const uint32_t object = Scr_GetChildValue(array, child).pointerValue;
    numbers.push_back(static_cast<int>(Scr_GetEntityRefFromObject(object) & 0xFFFF));
  }
  // A count of 1 makes the clearing call pop just the array and nothing below it.
  g_scrVm.outCount = 1;
  Scr_ClearOutParams();
  return numbers;
}

TEST_F(BuiltinHelperTest, LinkedChildrenComeAfterTheirOwnChildren) {
  GameEntity* parent = G_Spawn();
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  GameEntity* a1 = G_Spawn();
  ASSERT_TRUE(G_LinkEntityToTag(a, parent, 0));
  ASSERT_TRUE(G_LinkEntityToTag(b, parent, 0));  // the newest child heads the list
  ASSERT_TRUE(G_LinkEntityToTag(a1, a, 0));
  // The array has to be on the stack before the call, because the helper appends to it and does
  // not make one.
  Scr_MakeArray();
  Scr_PushLinkedChildren(parent, false);
  EXPECT_EQ(PopEntityArray(), (std::vector<int>{b->s.number, a->s.number}));
  Scr_MakeArray();
  Scr_PushLinkedChildren(parent, true);
  EXPECT_EQ(PopEntityArray(), (std::vector<int>{b->s.number, a1->s.number, a->s.number}));

  // A chain as deep as the pool allows is walked with the helper's own stack.
  GameEntity* root = G_Spawn();
  // Linking each new entity under the last one gives a single chain, so depth counts the
  // descendants and leaves out the root. As children come before their parents, the deepest entity
  // must be first in the result.
  GameEntity* last = root;
  int depth = 0;
  while (G_GetLevel()->num_entities < ENTITYNUM_WORLD) {
    GameEntity* e = G_Spawn();
    ASSERT_TRUE(G_LinkEntityToTag(e, last, 0));
    last = e;
    depth++;
  }
  Scr_MakeArray();
  Scr_PushLinkedChildren(root, true);
  const std::vector<int> deep = PopEntityArray();
  ASSERT_EQ(static_cast<int>(deep.size()), depth);
  EXPECT_EQ(deep.front(), last->s.number);
}

}  // namespace
