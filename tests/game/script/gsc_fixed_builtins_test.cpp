// The small general builtins: animation lengths and notetracks, the level's north, the
// join-block flags and the rows that do nothing, answer a constant or refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "game/g_records.h"
#include "game/script/gsc_anim_tree_fixture.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_fixed_builtins.h"
#include "script/scr_program_support.h"
#include "server/sv_configstring.h"
#include "support/anim_test_assets.h"

using namespace gsc_test;

namespace {

// A started level without players; a test that needs one connects it itself. The builtins are
// called by number, and their effects are read back through their results, a configstring or the
// join-block flags.
class FixedBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
};

TEST_F(FixedBuiltinTest, InertRowsIgnoreTheirArgumentsAndAnswerTheirConstant) {
  GameEntity* player = Connected(0);
  const uint32_t self = player->s.number;
  // Empty rows leave the result undefined, whatever they are given.
  for (uint32_t id : {0x301u, 0xfu, 0x104u, 0x234u, 0x287u, 0x8025u, 0x84b5u, 0x855du}) {
    // The numbers mix functions and methods, so each is called on a player. Three arguments of
    // different types show that none is checked.
    const Result r = Call(id, self, {I(1), S("x"), V(1, 2, 3)});
    EXPECT_EQ(r.value.type, VAR_UNDEFINED) << std::hex << id;
    EXPECT_FALSE(r.raised) << std::hex << id;
    EXPECT_FALSE(r.pushed) << std::hex << id;
  }
  // Refusing rows raise even with arguments that would do.
  for (uint32_t id : {0x80beu, 0x2eu, 0x6au, 0x83f6u, 0x810du, 0x8551u}) {
    EXPECT_TRUE(Call(id, self, {I(1)}).raised) << std::hex << id;
  }
  // The type decides which of the two value fields is compared; the other one is filler.
  const struct {
    uint32_t id;
    uint32_t type;
    int32_t i;
    float f;
  } constants[] = {{0x23f, VAR_FLOAT, 0, 0.0f}, {0x83b7, VAR_FLOAT, 0, 0.0f},  {0x241, VAR_INTEGER, 0, 0},
                   {0x851c, VAR_INTEGER, 0, 0}, {0x2f0, VAR_INTEGER, -1, 0},   {0x2f7, VAR_INTEGER, -1, 0},
                   {0x242, VAR_INTEGER, 0, 0},  {0x83b8, VAR_INTEGER, 0, 0},   {0x2df, VAR_INTEGER, 1, 0},
                   {0x23a, VAR_INTEGER, 1, 0},  {0x84f4, VAR_INTEGER, 1, 0},   {0x852d, VAR_INTEGER, 0, 0}};
  for (const auto& c : constants) {
    const Result r = Call(c.id, self, {S("ignored")});
    ASSERT_FALSE(r.raised) << std::hex << c.id;
    ASSERT_EQ(r.value.type, c.type) << std::hex << c.id;
    if (c.type == VAR_INTEGER) { EXPECT_EQ(r.Int(), c.i) << std::hex << c.id; }
    if (c.type == VAR_FLOAT) { EXPECT_EQ(r.Float(), c.f) << std::hex << c.id; }
  }
  EXPECT_EQ(Call(0x2ee, self).Text(), "");
  // The answer is the text "0", not the integer.
  EXPECT_EQ(Call(0x851b, self).Text(), "0");
}

TEST_F(FixedBuiltinTest, NorthYawIsStoredAsTextAndTurnsTheLevel) {
  const struct {
    float yaw;
    const char* text;
    float read;
  } rows[] = {{90.0f, "90", 90.0f}, {0.1f, "0.1", 0.1f}, {-45.5f, "-45.5", -45.5f}};
  for (const auto& row : rows) {
    EXPECT_FALSE(CallFunction(0xb0, {F(row.yaw)}).raised);
    char text[64];
    // The yaw is stored as text in this configstring, in its shortest form: "90" without trailing
    // zeros.
    SV_GetConfigstring(1227, text, sizeof(text));
    EXPECT_STREQ(text, row.text);
    EXPECT_FLOAT_EQ(CallFunction(0x94).Float(), row.read);
    // The level keeps the sine and cosine of the yaw, taken after turning degrees into radians: a
    // yaw of 90 gives a sine of 1.
    EXPECT_FLOAT_EQ(G_GetLevel()->northSin, std::sin(row.yaw * 0.017453292f));
    EXPECT_FLOAT_EQ(G_GetLevel()->northCos, std::cos(row.yaw * 0.017453292f));
  }
  // Writes the text behind the builtin's back. The getter answers from the text, so one that does
  // not parse gives 0 and not the last yaw that was set.
  SV_SetConfigstring(1227, "north");
  EXPECT_EQ(CallFunction(0x94).Float(), 0.0f) << "a text that is no number";
}

TEST_F(FixedBuiltinTest, JoinBlockMarksPendingOnlyOnAChange) {
  // The flags are kept outside the level, so a mark left by an earlier test is taken off first.
  GScr_TakeJoinBlockFlags();
  EXPECT_FALSE(CallFunction(0x267, {I(1)}).raised);
  // Taking returns both values and clears the pending mark alone: the primary value is still set
  // for the calls below.
  JoinBlockFlags f = GScr_TakeJoinBlockFlags();
  EXPECT_TRUE(f.primary && f.pending && !f.secondary);
  EXPECT_FALSE(CallFunction(0x267, {I(5)}).raised) << "5 counts as 1";
  EXPECT_FALSE(GScr_TakeJoinBlockFlags().pending) << "unchanged";
  // The reason is 40 while the primary flag is set, 41 when the secondary one alone is, and 0 when
  // neither is.
  EXPECT_EQ(GScr_JoinBlockRefusalReason(), 40);
  CallFunction(0x268, {I(1)});
  EXPECT_EQ(GScr_JoinBlockRefusalReason(), 40) << "the primary flag is tested first";
  CallFunction(0x267, {I(0)});
  EXPECT_EQ(GScr_JoinBlockRefusalReason(), 41);
  // The first argument is 0 on purpose: had it been stored, the secondary flag would be clear and
  // the reason 0 instead of 41.
  EXPECT_TRUE(CallFunction(0x268, {I(0), I(1)}).raised) << "exactly one argument";
  EXPECT_EQ(GScr_JoinBlockRefusalReason(), 41) << "the refused call stored nothing";
  // With no script running the refusal returns and the value is still stored.
  CallFunction(0x268, {I(0), I(1)}, false);
  // The first argument, 0, was stored this time, and the primary flag was cleared before, so
  // nothing refuses a join any more.
  EXPECT_EQ(GScr_JoinBlockRefusalReason(), 0);
  // Leaves a value and a pending mark behind, so that the restart has something to clear.
  CallFunction(0x267, {I(1)});
  G_ShutdownLevel(false);
  Start();
  f = GScr_TakeJoinBlockFlags();
  EXPECT_FALSE(f.primary || f.secondary || f.pending) << "map start clears both and the mark";
}

// The main thread takes the flags while the server thread's builtin sets them: the last value
// wins and a change is seen as pending by one of the takes.
TEST_F(FixedBuiltinTest, TheMainThreadTakesTheFlagsUnderTheLock) {
  // Starts from a cleared primary flag, which makes the very first call of the loop, setting 1, a
  // change.
  GScr_ClearJoinBlockFlags();
  std::atomic<bool> done{false};
  // This and lastSeen need no atomics: the other thread alone writes them, and they are read after
  // the join.
  int pendingSeen = 0;
  bool lastSeen = false;
  std::thread main([&] {
    while (!done.load()) {
      const JoinBlockFlags f = GScr_TakeJoinBlockFlags();
      // Several changes between two takes are seen as one, so the total depends on timing and can
      // only be checked for being at least 1.
      pendingSeen += f.pending;
      lastSeen = f.primary;
    }
  });
  // Even rounds set 1 and odd rounds 0, so each call is a change. The last round is 200, which
  // leaves the flag at 1.
  for (int i = 0; i < 201; i++) CallFunction(0x267, {I(i & 1 ? 0 : 1)});
  done = true;
  main.join();
  // Catches a change made after the other thread's final take.
  const JoinBlockFlags last = GScr_TakeJoinBlockFlags();
  EXPECT_TRUE(last.primary);
  EXPECT_GE(pendingSeen + last.pending, 1);
  // If the other thread's last take came after round 200 it saw 1. If it came earlier, the change
  // to 1 is still unreported, and the take above finds it pending.
  EXPECT_TRUE(lastSeen || last.pending) << "the final change is taken or still pending";
}

// Animations of a built tree: "walk" (30 frames at 15 per second) and "fire" with two
// notetracks of one name, the first at a negative time.
class AnimBuiltinTest : public AnimTreeTest {
 protected:
  void SetUp() override {
    // Calls the set-up of ScriptProgramTest directly and then builds the tree with this class's
    // own animations.
    ScriptProgramTest::SetUp();
    BuildTree({{"void", 1.0f}, {"walk", 2.0f}, {"fire", 1.0f, false, {{"shot", -0.5f}, {"shot", 0.25f}, {"end", 1.0f}}}},
              {"walk", "fire"});
  }
  // The builtin with the animation as argument 0, above the name or the extra arguments that
  // are already pushed.
  static Result Run(void (*fn)(), uint32_t anim, const char* name = nullptr, uint32_t pushed = 0) {
    // Pushed before the animation, so that the animation ends on top as argument 0 and the name is
    // argument 1.
    if (name) Scr_AddConstString(SL_GetString(name, 0));
    Scr_AddAnim(anim);
    // With a name, two arguments are counted and the pushed parameter is ignored; without one, the
    // caller's own pushes are added, such as 1 + 2 for the delta test.
    g_scrVm.outCount = 1 + (name ? 1 : pushed);
    g_scrVm.inCount = 0;
    Result r;
    // A script error arrives as an exception. The running script is declared inside the block, so
    // it has already ended when the handler notes the error.
    try {
      RunningScript script;
      fn();
    } catch (const ScriptErrorJump&) {
      r.raised = true;
    }
    Scr_ClearOutParams();
    r.pushed = g_scrVm.inCount != 0;
    if (r.pushed) {
      r.value = *g_scrVm.top;
      if (r.value.type == VAR_POINTER) {
        for (uint32_t c = Scr_GetFirstChild(r.value.u.pointerValue); c;
             c = Scr_GetNextSibling(r.value.u.pointerValue, c)) {
          // Placed by the element's index, whatever order the children are kept in.
          const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(r.value.u.pointerValue, c));
          const size_t at = static_cast<size_t>(key.u.intValue);
          if (r_times.size() <= at) r_times.resize(at + 1);
          r_times[at] = Scr_GetChildValue(r.value.u.pointerValue, c).floatValue;
        }
      }
    }
    return r;
  }
  // The elements of a returned array land here, as Result holds one value. Run does not empty it,
  // so a test clears it before each call whose times it compares.
  static inline std::vector<float> r_times;
};

TEST_F(AnimBuiltinTest, LengthAndNotetracksOfLeavesOnly) {
  EXPECT_EQ(Run(&GScr_GetAnimLength, Anim("walk")).Float(), 2.0f);
  // An animation value holds the tree number in the upper 16 bits and the node in the lower: 1 <<
  // 16 is node 0 of tree 1, the same pair that the next line checks.
  const uint32_t blend = 1u << 16;  // the root, whose children are the two
  ASSERT_FALSE(XAnim_IsLeaf(Scr_GetGameAnimTree(1), 0));
  for (auto fn : {&GScr_GetAnimLength, &GScr_AnimHasNotetrack, &GScr_GetNotetrackTimes}) {
    const Result r = Run(fn, blend, "shot");
    EXPECT_TRUE(r.raised) << "a blend node is no animation";
  }
  // The first "shot" lies at -0.5, and a negative time counts as no notetrack. The second one at
  // 0.25 is not looked at.
  EXPECT_EQ(Run(&GScr_AnimHasNotetrack, Anim("fire"), "shot").Int(), 0) << "the first one counts";
  EXPECT_EQ(Run(&GScr_AnimHasNotetrack, Anim("fire"), "end").Int(), 1);
  EXPECT_EQ(Run(&GScr_AnimHasNotetrack, Anim("walk"), "end").Int(), 0) << "no notetracks";
  r_times.clear();
  Run(&GScr_GetNotetrackTimes, Anim("fire"), "shot");
  EXPECT_EQ(r_times, (std::vector<float>{-0.5f, 0.25f})) << "both, in stored order";
  r_times.clear();
  const Result none = Run(&GScr_GetNotetrackTimes, Anim("walk"), "shot");
  // An array does come back, but an empty one: the result is pushed and no time is collected.
  EXPECT_TRUE(none.pushed);
  EXPECT_TRUE(r_times.empty());
}

TEST_F(AnimBuiltinTest, DeltaFractionsAreEachCheckedAgainstZeroToOne) {
  const auto delta = [](float start, float end) {
    // The end goes first, so that the start lies right below the animation as argument 1 and the
    // end is argument 2.
    Scr_AddFloat(end);
    Scr_AddFloat(start);
    return Run(&GScr_GetAnimDelta, Anim("walk"), nullptr, 2);
  };
  EXPECT_FALSE(delta(0.5f, 0.25f).raised) << "the end may lie before the start";
  // Both limits themselves are accepted.
  EXPECT_FALSE(delta(0.0f, 1.0f).raised);
  EXPECT_TRUE(delta(-0.01f, 1.0f).raised);
  EXPECT_TRUE(delta(0.0f, 1.01f).raised);
}

}  // namespace
