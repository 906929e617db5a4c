// Script HUD elements on a started level with two players of different teams: creation up to
// the array's limit, the "hudelem" fields through the class's registered names, the methods'
// refusals and stored values, and what each player's two lists hold after a frame.
#include "game/script/gsc_hud_elem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/g_configstring.h"
#include "game/g_level_local.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "server/sv_game.h"

using namespace gsc_test;

namespace {

// Exercises script HUD elements from creation to the copies that reach a player. Elements are made
// by Create, changed through Set and Method, which take the same field and method routes as a
// script, and inspected directly through Elem. Frame then copies the elements that concern each
// player into the current and archived lists of its player state, which Current and Archived read
// back as indices. Element times build on the level time of 5000 that SetUp stores, so a test that
// moves the time shifts the later expectations. The "mourns" thread, started by Mourn, makes an
// element's death visible as printed text.
constexpr int kAxisPlayer = 2;
constexpr int kAlliesPlayer = 5;
constexpr uint32_t NEW_HUD_ELEM = 0x1a9, NEW_CLIENT_HUD_ELEM = 0x1aa, NEW_TEAM_HUD_ELEM = 0x1ab, SET_TEXT = 0x80cc,
                   SET_TIMER = 0x80d1, SET_TIMER_UP = 0x80d2, SET_TIMER_STATIC = 0x80d3, SET_CLOCK = 0x80d7,
                   SET_CLOCK_UP = 0x80d8, SET_VALUE = 0x80d9, SET_WAYPOINT = 0x80da, SET_WAYPOINT_ENABLED = 0x850b,
                   FADE_OVER_TIME = 0x8086, FONT_SCALE_OVER_TIME = 0x808d, MOVE_OVER_TIME = 0x8088, RESET = 0x8089,
                   DESTROY = 0x808a, SET_PULSE_FX = 0x808b, SET_TYPE17 = 0x83a4, SET_EXTENDED_PARAMS = 0x8347,
                   SET_SHADER = 0x80ce, SET_HIDE_INSIDE_ENT = 0x8518, SET_TARGET_ENT = 0x80cf, CLEAR_TARGET_ENT = 0x80d0, ALWAYS_REFUSED = 0x84e0;

// Builds the reference of a HUD element as self: class number in the upper 16 bits, element index
// in the lower, the layout Create takes apart again.
uint32_t Self(int index) { return (CLASS_NUM_HUDELEM << 16) | static_cast<uint32_t>(index); }

// Takes the bytes in memory order: 0 to 2 are the colour parts and 3 is the alpha.
uint8_t ColourByte(int32_t word, int i) {
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  return bytes[i];
}

class HudElemTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start(Listener("mourns", "death", "gone"), {"mourns"});
    axis = Connected(kAxisPlayer);
    allies = Connected(kAlliesPlayer);
    // The lists are chosen by this team value, so the two players must differ in it for the team
    // tests to tell them apart.
    axis->client->cs.csMember06 = TEAM_AXIS;
    allies->client->cs.csMember06 = TEAM_ALLIES;
    G_GetLevel()->time = 5000;
  }

  // A new element by the builtin; its index, or -1 when refused.
  static int Create(uint32_t id = NEW_HUD_ELEM, const std::vector<Arg>& args = {}) {
    const Result r = CallFunction(id, args);
    if (r.raised || r.value.type != VAR_POINTER) return -1;
    return ScriptEntityRef::FromWord(Scr_GetEntityRefFromObject(r.value.u.pointerValue)).entnum;
  }
  // A reference to the live element and not a copy: some tests write through it to prepare a
  // state, and what they read is always current.
  static HudElem& Elem(int index) { return HudElem_Get(index)->elem; }
  // A thread that prints "gone" when the element is told "death".
  void Mourn(int index) {
    // The element goes to the thread as its one argument. The clearing call afterwards drops what
    // the thread left on the stack, so the next builtin call starts clean.
    Scr_AddEntityNum(static_cast<uint32_t>(index), CLASS_NUM_HUDELEM);
    Scr_ExecThread(handles.at("mourns"), 1);
    Scr_ClearOutParams();
  }

  // The field number the class registered for the name, as the VM finds it.
  static int Row(const char* field) {
    // Looks the name up without adding it to the string table. A field that was never registered
    // thus gives 0 and then -1, and fails the expectation here instead of reaching the VM with a
    // bad number.
    const uint32_t name = SL_FindString(field);
    const int row = name ? Scr_GetClassFieldOffset(CLASS_NUM_HUDELEM, SL_ConvertToString(name)) : -1;
    EXPECT_GE(row, 0) << field;
    return row;
  }
  // A field write and read through the class's registered field number, as the VM does them.
  static bool Set(int index, const char* field, const Arg& value) {
    const int row = Row(field);
    // An Arg is a callable that pushes its value, so this line puts the new field value on the
    // stack for the setter to take.
    value();
    ScriptVmState& vm = g_scrVm;
    vm.outCount = 1;
    vm.inCount = 0;
    bool raised = false;
    try {
      RunningScript script;
      Scr_SetObjectField(CLASS_NUM_HUDELEM, static_cast<uint32_t>(index), static_cast<uint32_t>(row));
    } catch (const ScriptErrorJump&) {
      raised = true;
    }
    // Runs after a refusal too, so that the value a setter rejected does not stay on the stack.
    Scr_ClearOutParams();
    return !raised;
  }
  static Result Get(int index, const char* field) {
    const int row = Row(field);
    ScriptVmState& vm = g_scrVm;
    vm.outCount = 0;
    vm.inCount = 0;
    Result r;
    try {
      RunningScript script;
      Scr_GetObjectField(CLASS_NUM_HUDELEM, static_cast<uint32_t>(index), static_cast<uint32_t>(row));
    } catch (const ScriptErrorJump&) {
      r.raised = true;
    }
    // Noted before the filler below is pushed; otherwise a field that returns nothing could not be
    // told from one that returns undefined.
    r.pushed = vm.inCount != 0;
    if (!vm.inCount) Scr_AddUndefined();
    vm.inCount = 0;
    // The value is copied out and the stack lowered by hand, so one entry goes on both paths: the
    // getter's own value or the undefined pushed in its place.
    r.value = *vm.top;
    vm.top--;
    return r;
  }
  static bool Method(uint32_t id, int index, const std::vector<Arg>& args = {}) {
    return !Call(id, Self(index), args).raised;
  }

  // The indices of the list's elements, up to its first free slot.
  static std::vector<int> Listed(const HudElem* list, int capacity) {
    std::vector<int> out;
    // Stops at the first slot of type 0, so an element left behind after a gap is not reported.
    // Tests that care about the tail look at the slots themselves.
    for (int i = 0; i < capacity && list[i].type; i++) out.push_back(list[i].index);
    return out;
  }
  static std::vector<int> Current(const GameEntity* ent) { return Listed(ent->client->ps.hudElems, PS_HUD_ELEMS); }
  static std::vector<int> Archived(const GameEntity* ent) {
    return Listed(ent->client->ps.archivedHudElems, PS_ARCHIVED_HUD_ELEMS);
  }
  void Frame() {
    // Both lists are refreshed for both players. HudElem_RunFrame works on one client at a time
    // and on the lists named by the flags.
    HudElem_RunFrame(axis->client, kAxisPlayer, HUDELEM_LIST_ARCHIVED | HUDELEM_LIST_CURRENT);
    HudElem_RunFrame(allies->client, kAlliesPlayer, HUDELEM_LIST_ARCHIVED | HUDELEM_LIST_CURRENT);
  }

  GameEntity* axis = nullptr;
  GameEntity* allies = nullptr;
};

TEST_F(HudElemTest, ElementsComeInIndexOrderUpToTheLimitAndAFreedOneIsTakenAgain) {
  // The indices are handed out in ascending order, which lets the later tests predict which
  // elements land in which list slot.
  for (int i = 0; i < HUDELEM_MAX; i++) ASSERT_EQ(Create(), i);
  EXPECT_EQ(Create(), -1) << "the 1025th element";
  Mourn(700);
  ASSERT_TRUE(Method(DESTROY, 700));
  // The waiting thread does not run inside the destroy call. It becomes due, and prints when the
  // due threads are run.
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed(), "gone\n") << "the script waiting on it hears its death";
  EXPECT_EQ(Elem(700).type, HE_TYPE_FREE);
  EXPECT_EQ(Scr_GetEntityIdIfExists(700, CLASS_NUM_HUDELEM), 0u) << "its script object is gone";
  // With the array full but for this place, 700 is the one index that can come back.
  EXPECT_EQ(Create(), 700);
}

TEST_F(HudElemTest, ANewElementStartsFromTheCreationDefaults) {
  const int n = Create(NEW_CLIENT_HUD_ELEM, {E(axis)});
  ASSERT_GE(n, 0);
  const GameHudElem& hud = *HudElem_Get(n);
  EXPECT_EQ(hud.elem.type, HE_TYPE_TEXT);
  // 2047 stands for "no entity" and 254 for "no tag"; the same values come back when a target is
  // cleared or an empty tag is given.
  EXPECT_EQ(hud.elem.targetEntNum, 2047);
  EXPECT_EQ(hud.elem.hideInsideEntNum, 2047);
  EXPECT_EQ(hud.elem.targetTagIndex, 254);
  // All four bytes are 255, which as a signed 32-bit word is -1.
  EXPECT_EQ(hud.elem.color, -1) << "opaque white";
  EXPECT_EQ(hud.elem.index, n);
  EXPECT_EQ(hud.clientNum, kAxisPlayer);
  EXPECT_EQ(hud.archived, 1);
  EXPECT_EQ(hud.showInKillcam, 1);
  EXPECT_EQ(Create(NEW_CLIENT_HUD_ELEM, {I(3)}), -1) << "not an entity";
  EXPECT_EQ(Create(NEW_TEAM_HUD_ELEM, {S("nobody")}), -1) << "not a team";
}

TEST_F(HudElemTest, FieldsStoreWhatTheirRulesSayAndRefuseTheRest) {
  const int n = Create();
  struct Case {
    const char* field;
    Arg value;
    bool taken;
  };
  // The rows share one element, so the accepted 6.4 must survive the refusals after it. The scale
  // has to be above 0, and 6.5 is already too large.
  const Case cases[] = {
      {"fontscale", F(6.4f), true}, {"fontscale", F(6.5f), false}, {"fontscale", F(0.0f), false},
      {"fontscale", F(-1.0f), false}, {"font", S("nosuchfont"), false}, {"alignx", S("middle"), false},
      {"label", IS("MP_SCORE"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(Set(n, c.field, c.value), c.taken) << c.field;
  EXPECT_FLOAT_EQ(Elem(n).fontScale, 6.4f) << "the refused values left it";
  EXPECT_GT(Elem(n).label, 0);
  EXPECT_TRUE(Get(n, "label").raised) << "the label cannot be read";
  // This field differs from the label: reading it is checked to push no value at all, where
  // reading the label raises an error.
  EXPECT_FALSE(Get(n, "lowresbackground").pushed);
}

TEST_F(HudElemTest, EnumeratedNamesIgnoreCaseAndLandInTheirBits) {
  const int n = Create();
  struct Case {
    const char* field;
    const char* name;
    const char* reads;
    int32_t HudElem::*word;
    int32_t stored;
  };
  // Set in this order on one element: each keeps the bits the others wrote.
  const Case cases[] = {
      {"font", "BIGFIXED", "bigfixed", &HudElem::font, 1},
      {"font", "Timer", "timer", &HudElem::font, 10},
      {"aligny", "bottom", "bottom", &HudElem::alignOrg, 2},
      {"alignx", "RIGHT", "right", &HudElem::alignOrg, (2 << 2) | 2},
      {"vertalign", "onlyscale", "onlyscale", &HudElem::alignScreen, 11},
      {"horzalign", "Center_SafeArea", "center_safearea", &HudElem::alignScreen, (7 << 4) | 11},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Set(n, c.field, S(c.name))) << c.name;
    // Horizontal and vertical values share a word. For alignorg the vertical part fills the low
    // two bits, so right (2) over bottom (2) is 8 + 2 = 10. For alignscreen it fills the low four,
    // so 7 over 11 is 112 + 11 = 123.
    EXPECT_EQ(Elem(n).*c.word, c.stored) << c.name;
    EXPECT_EQ(Get(n, c.field).Text(), c.reads) << c.name;
  }
}

TEST_F(HudElemTest, ColoursAreClampedBytesAndFlagsReadAsZeroOrOne) {
  const int n = Create();
  // Set ahead of the colour on purpose: the vector write that follows must replace three bytes and
  // leave this fourth one.
  ASSERT_TRUE(Set(n, "alpha", F(0.5f)));
  ASSERT_TRUE(Set(n, "color", V(0.5f, 2.0f, -1.0f)));
  // floor(0.5 * 255 + 0.5) = 128; 2 and -1 clamp to 255 and 0; the alpha set before is kept.
  const int32_t c = Elem(n).color;
  EXPECT_EQ(ColourByte(c, 0), 128);
  EXPECT_EQ(ColourByte(c, 1), 255);
  EXPECT_EQ(ColourByte(c, 2), 0);
  EXPECT_EQ(ColourByte(c, 3), 128);
  const std::vector<float> read = Get(n, "color").Vector();
  ASSERT_EQ(read.size(), 3u);
  // Reading returns the stored byte divided by 255, so the 0.5 that went in comes back as about
  // 0.502.
  EXPECT_FLOAT_EQ(read[0], 128.0f / 255.0f);
  ASSERT_TRUE(Set(n, "glowalpha", F(1.0f)));
  EXPECT_EQ(ColourByte(Elem(n).glowColor, 3), 255);
  EXPECT_EQ(ColourByte(Elem(n).color, 3), 128) << "the glow is a colour of its own";

  // Flags are stored as one bit each, so the 7 reads back as 1, and clearing this flag leaves its
  // neighbour set.
  ASSERT_TRUE(Set(n, "hidewhendead", I(7)));
  ASSERT_TRUE(Set(n, "positioninworld", I(1)));
  EXPECT_EQ(Elem(n).flags, HE_FLAG_HIDE_WHEN_DEAD | HE_FLAG_POSITION_IN_WORLD);
  EXPECT_EQ(Get(n, "hidewhendead").Int(), 1);
  ASSERT_TRUE(Set(n, "hidewhendead", I(0)));
  EXPECT_EQ(Get(n, "hidewhendead").Int(), 0);
  EXPECT_EQ(Elem(n).flags, HE_FLAG_POSITION_IN_WORLD);
}

TEST_F(HudElemTest, TimersTakeWholeMillisecondsRoundedUp) {
  const int n = Create();
  struct Case {
    uint32_t id;
    float seconds;
    bool taken;
    uint32_t kind;
    int32_t time;
  };
  // Running timers store a point in time: 5000 + 1 for 0.1 ms rounded up, and 5000 - 2000 = 3000
  // for counting up from -2 s. The static timer stores the bare 1500. The last row is 1e15 ms, far
  // beyond a 32-bit time.
  const Case cases[] = {
      {SET_TIMER, 0.0001f, true, HE_TYPE_TIMER_DOWN, 5001},  // 0.1 ms is 1 ms
      {SET_TIMER, 0.0f, false, 0, 0},
      {SET_TIMER, -2.0f, false, 0, 0},
      {SET_TIMER_UP, -2.0f, true, HE_TYPE_TIMER_UP, 3000},
      {SET_TIMER_STATIC, 1.5f, true, HE_TYPE_TIMER_STATIC, 1500},
      {SET_TIMER, 1.0e12f, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Puts the element back to a kind that none of the rows sets, so a timer kind from the row
    // before cannot pass for a result of this one.
    Elem(n).type = HE_TYPE_VALUE;
    Elem(n).time = -7;
    EXPECT_EQ(Method(c.id, n, {F(c.seconds)}), c.taken) << c.seconds;
    if (!c.taken) {
      EXPECT_EQ(Elem(n).type, HE_TYPE_VALUE) << "a refusal changes nothing";
      continue;
    }
    EXPECT_EQ(Elem(n).type, c.kind);
    EXPECT_EQ(Elem(n).time, c.time);
  }
  // A clock: 3 or 5 arguments; counting down it needs a time of 1 ms, counting up 0 will do.
  EXPECT_FALSE(Method(SET_CLOCK, n, {F(0.0f), F(2.0f), S("")}));
  // The first number sets the time, here 5000 + 0, and the second the duration of 2000 ms. Width
  // and height come as a pair, which is why four arguments are refused below.
  ASSERT_TRUE(Method(SET_CLOCK_UP, n, {F(0.0f), F(2.0f), S(""), I(16), I(8)}));
  EXPECT_EQ(Elem(n).type, HE_TYPE_CLOCK_UP);
  EXPECT_EQ(Elem(n).time, 5000);
  EXPECT_EQ(Elem(n).duration, 2000);
  EXPECT_EQ(Elem(n).width, 16);
  EXPECT_EQ(Elem(n).height, 8);
  EXPECT_FALSE(Method(SET_CLOCK, n, {F(1.0f), F(2.0f), S(""), I(16)})) << "four arguments";
  EXPECT_FALSE(Method(SET_CLOCK, n, {F(1.0f), F(2.0f), S(""), I(-1), I(8)}));
}

TEST_F(HudElemTest, AFadeStartsFromTheColourShownNow) {
  const int n = Create();
  EXPECT_FALSE(Method(FADE_OVER_TIME, n, {F(0.0f)}));
  EXPECT_FALSE(Method(FADE_OVER_TIME, n, {F(61.0f)}));
  // The range is checked on the seconds before they are rounded: 0.0004 is above 0 and is taken,
  // although it ends as a fade of 0 ms.
  ASSERT_TRUE(Method(FADE_OVER_TIME, n, {F(0.0004f)}));
  EXPECT_EQ(Elem(n).fadeTime, 0);
  // From white to a black of alpha 0 over one second, then a new fade half-way through: it
  // starts from the bytes shown then, each 255 + (0 - 255) * 0.5 truncated.
  ASSERT_TRUE(Method(FADE_OVER_TIME, n, {F(1.0f)}));
  // The order matters: the fade call records the present colour as the start, and the field writes
  // after it set the colour to reach. Written before the call, black would be the start as well.
  ASSERT_TRUE(Set(n, "color", V(0.0f, 0.0f, 0.0f)));
  ASSERT_TRUE(Set(n, "alpha", F(0.0f)));
  G_GetLevel()->time += 500;
  ASSERT_TRUE(Method(FADE_OVER_TIME, n, {F(2.0f)}));
  for (int i = 0; i < 4; i++) EXPECT_EQ(ColourByte(Elem(n).fromColor, i), 127) << i;
  EXPECT_EQ(Elem(n).fadeStartTime, 5500);
  EXPECT_EQ(Elem(n).fadeTime, 2000);
  // The font scale in the same way: 1 to 3 over 2 s, restarted after 1.5 s at 2.5.
  ASSERT_TRUE(Set(n, "fontscale", F(1.0f)));
  ASSERT_TRUE(Method(FONT_SCALE_OVER_TIME, n, {F(2.0f)}));
  ASSERT_TRUE(Set(n, "fontscale", F(3.0f)));
  G_GetLevel()->time += 1500;
  ASSERT_TRUE(Method(FONT_SCALE_OVER_TIME, n, {F(1.0f)}));
  // After 1500 of 2000 ms the scale shown is 1 + (3 - 1) * 0.75 = 2.5, and that becomes the new
  // start.
  EXPECT_FLOAT_EQ(Elem(n).fromFontScale, 2.5f);
  // A move remembers where it starts.
  ASSERT_TRUE(Set(n, "x", F(40.0f)));
  ASSERT_TRUE(Set(n, "alignx", S("center")));
  ASSERT_TRUE(Method(MOVE_OVER_TIME, n, {F(0.25f)}));
  EXPECT_FLOAT_EQ(Elem(n).fromX, 40.0f);
  // "center" is 1 in the horizontal part, which begins at bit 2, giving 4 with a vertical part of
  // 0.
  EXPECT_EQ(Elem(n).fromAlignOrg, 1 << 2);
  EXPECT_EQ(Elem(n).moveTime, 250);
}

TEST_F(HudElemTest, KindMethodsClearWhatTheLastKindLeft) {
  const int n = Create();
  // The clock comes first because it fills the time, duration, width and height, the fields the
  // next kind has to clear.
  ASSERT_TRUE(Method(SET_CLOCK_UP, n, {F(1.0f), F(2.0f), S(""), I(16), I(8)}));
  ASSERT_TRUE(Method(SET_VALUE, n, {F(42.0f)}));
  EXPECT_EQ(Elem(n).type, HE_TYPE_VALUE);
  EXPECT_FLOAT_EQ(Elem(n).value, 42.0f);
  EXPECT_EQ(Elem(n).width, 0);
  EXPECT_EQ(Elem(n).duration, 0);
  EXPECT_EQ(Elem(n).time, 0);
  ASSERT_TRUE(Method(SET_TEXT, n, {IS("MP_SCORE")}));
  EXPECT_EQ(Elem(n).type, HE_TYPE_TEXT);
  EXPECT_EQ(Elem(n).value, 0.0f);
  // The element holds the index of the localized string and not the text itself.
  EXPECT_EQ(Elem(n).text, G_LocalizedStringIndex("MP_SCORE"));
  EXPECT_FALSE(Method(SET_SHADER, n, {S("")})) << "no material name";
  EXPECT_FALSE(Method(SET_SHADER, n, {S("white"), I(4)})) << "two arguments";
  // Waypoint methods need a waypoint.
  EXPECT_FALSE(Method(SET_WAYPOINT_ENABLED, n, {I(0)}));
  // The 0 in third place adds no flag, which is why A and C appear without a flag for that
  // argument. The foreground flag is masked out, so its state does not affect the result.
  ASSERT_TRUE(Method(SET_WAYPOINT, n, {I(3), I(1), I(0), I(1)}));
  EXPECT_EQ(Elem(n).flags & ~HE_FLAG_FOREGROUND,
            HE_FLAG_WAYPOINT_ENABLED | HE_FLAG_WAYPOINT_POSITIVE | HE_FLAG_WAYPOINT_A | HE_FLAG_WAYPOINT_C);
  ASSERT_TRUE(Method(SET_WAYPOINT_ENABLED, n, {I(0)}));
  EXPECT_FALSE(Elem(n).flags & HE_FLAG_WAYPOINT_ENABLED);
  EXPECT_FALSE(Method(SET_TYPE17, n, {F(1.0f), F(2.0f), I(3), I(4), F(1.5f)})) << "c beyond 1";
  EXPECT_FALSE(Method(ALWAYS_REFUSED, n));
  // Not a HUD element as self.
  EXPECT_TRUE(Call(SET_VALUE, axis->s.number, {F(1.0f)}).raised);
}

// A target makes its entity sent again; a tag it does not have is refused.
TEST_F(HudElemTest, ATargetEntityIsSentAgainAndAMissingTagIsRefused) {
  const int n = Create();
  // The slot is filled in by hand and not spawned, so the test has to clear inUse itself at the
  // end.
  GameEntity* target = &G_GetEntities()[101];
  target->inUse = 1;
  target->s.number = 101;
  // Bit 0x4 is there as a witness: an accepted target turns 0x5 into 0x4, so the call may clear
  // its own bit but not the whole word.
  target->svFlags = 0x1 | 0x4;
  EXPECT_FALSE(Method(SET_TARGET_ENT, n, {E(target), S("tag_nothere")}));
  EXPECT_EQ(Elem(n).targetEntNum, 2047);
  EXPECT_EQ(target->svFlags, 0x5) << "a refusal changes nothing";
  ASSERT_TRUE(Method(SET_TARGET_ENT, n, {E(target), S("")}));
  EXPECT_EQ(Elem(n).targetEntNum, 101);
  EXPECT_EQ(Elem(n).targetTagIndex, 254) << "an empty tag is none";
  EXPECT_EQ(target->svFlags, 0x4) << "only the hidden-from-snapshots bit is cleared";
  ASSERT_TRUE(Method(CLEAR_TARGET_ENT, n));
  EXPECT_EQ(Elem(n).targetEntNum, 2047);
  target->inUse = 0;
}

TEST_F(HudElemTest, ExtendedParamsFillTheElementsOwnBlockAndResetForgetsIt) {
  const int n = Create();
  // Ten arguments give fourteen floats: eight numbers, and two vectors of three laid out in place.
  // Counting up from 1 makes a swapped or skipped slot show at once.
  ASSERT_TRUE(Method(SET_EXTENDED_PARAMS, n,
                     {F(1), F(2), F(3), F(4), V(5, 6, 7), F(8), F(9), F(10), V(11, 12, 13), F(14)}));
  const float* block = Elem(n).extendedParams;
  // Compares addresses: the element must point at the block that belongs to it, so two elements do
  // not overwrite each other's parameters.
  ASSERT_EQ(block, HudElem_ExtendedParams(HudElem_Get(n)));
  for (int i = 0; i < HUDELEM_EXTENDED_PARAM_COUNT; i++) EXPECT_EQ(block[i], static_cast<float>(i + 1)) << i;
  EXPECT_FALSE(Method(SET_EXTENDED_PARAMS, n, {F(1)}));
  const int team = Create(NEW_TEAM_HUD_ELEM, {S("spectator")});
  ASSERT_TRUE(Method(SET_VALUE, team, {F(3.0f)}));
  // Reset restores the display state to the creation defaults but keeps who the element belongs
  // to: team and index must come through unchanged.
  ASSERT_TRUE(Method(RESET, team));
  EXPECT_EQ(Elem(team).type, HE_TYPE_TEXT);
  EXPECT_EQ(Elem(team).value, 0.0f);
  EXPECT_EQ(Elem(team).flags, 0) << "the team-3 flag is not set again";
  EXPECT_EQ(HudElem_Get(team)->team, static_cast<uint32_t>(TEAM_SPECTATOR));
  EXPECT_EQ(Elem(team).index, team);
}

TEST_F(HudElemTest, PulseCountersRunPerPlayerAndForAll) {
  const int all = Create();
  const int own = Create(NEW_CLIENT_HUD_ELEM, {E(axis)});
  EXPECT_FALSE(Method(SET_PULSE_FX, all, {I(10), I(-1), I(100)}));
  std::vector<int> levelCounters, ownCounters;
  // Sixteen rounds are enough to wrap both counters. The one for shared elements runs from 16 to
  // 31, the player's own from 1 to 15 and back to 1, so 0 is skipped. Alternating the calls shows
  // that neither counter moves the other.
  for (int i = 0; i < 16; i++) {
    ASSERT_TRUE(Method(SET_PULSE_FX, all, {I(10), I(200), I(100)}));
    levelCounters.push_back(Elem(all).fxCounter);
    ASSERT_TRUE(Method(SET_PULSE_FX, own, {I(10), I(200), I(100)}));
    ownCounters.push_back(Elem(own).fxCounter);
  }
  EXPECT_EQ(levelCounters, (std::vector<int>{17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 16}));
  EXPECT_EQ(ownCounters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1}));
  EXPECT_EQ(Elem(own).fxBirthTime, 5000);
  // The decay start is stored as the 200 ms given, relative to the birth time and not added to the
  // 5000.
  EXPECT_EQ(Elem(own).fxDecayStartTime, 200);
}

TEST_F(HudElemTest, EachPlayerGetsTheElementsOfItsTeamAndItsOwn) {
  const int all = Create();
  const int axisTeam = Create(NEW_TEAM_HUD_ELEM, {S("axis")});
  const int everyTeam = Create(NEW_TEAM_HUD_ELEM, {S("spectator")});
  const int alliesOwn = Create(NEW_CLIENT_HUD_ELEM, {E(allies)});
  // New elements are archived by default. Clearing the field moves this one to the current list,
  // while the other three stay in the archived one.
  ASSERT_TRUE(Set(all, "archived", I(0)));
  Frame();
  EXPECT_EQ(Current(axis), std::vector<int>{all});
  EXPECT_EQ(Archived(axis), (std::vector<int>{axisTeam, everyTeam}));
  EXPECT_EQ(Archived(allies), (std::vector<int>{everyTeam, alliesOwn}));
  // An element for the spectator team is shown to both sides, and carries a flag that says so into
  // the players' copies.
  EXPECT_EQ(Elem(everyTeam).flags, HE_FLAG_ALL_TEAMS);
  EXPECT_EQ(allies->client->ps.archivedHudElems[0].flags, HE_FLAG_ALL_TEAMS) << "the flag travels";
  // A destroyed element leaves the lists at the next frame.
  ASSERT_TRUE(Method(DESTROY, everyTeam));
  Frame();
  EXPECT_EQ(Archived(axis), std::vector<int>{axisTeam});
  EXPECT_EQ(Archived(allies), std::vector<int>{alliesOwn});
  // A player who leaves takes its own elements with it.
  Mourn(alliesOwn);
  ClientLeave(kAlliesPlayer, "EXE_DISCONNECTED");
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed(), "gone\n");
  EXPECT_EQ(Elem(alliesOwn).type, HE_TYPE_FREE);
  // The team's element belongs to no single player and has to survive the departure.
  EXPECT_NE(Elem(axisTeam).type, HE_TYPE_FREE);
}

TEST_F(HudElemTest, ListsHoldThirtyAndFifteenAndEmptyTheirTails) {
  // Indices 0 to 30 go to the current list and 31 to 46 to the archived one, one more than each
  // can hold. The surplus is dropped at the high end: 30 and 46 are not sent.
  for (int i = 0; i < 31; i++) {
    const int n = Create();
    ASSERT_TRUE(Set(n, "archived", I(0)));
  }
  for (int i = 0; i < 16; i++) Create();
  Frame();
  const std::vector<int> current = Current(axis);
  ASSERT_EQ(current.size(), 30u);
  EXPECT_EQ(current.back(), 29) << "element 30, the highest of the 31, is not sent";
  const std::vector<int> archived = Archived(axis);
  ASSERT_EQ(archived.size(), 15u);
  EXPECT_EQ(archived.front(), 31);
  EXPECT_EQ(archived.back(), 45);
  // Fewer elements: the slots after the last one sent are emptied.
  for (int i = 5; i < 31; i++) ASSERT_TRUE(Method(DESTROY, i));
  Frame();
  EXPECT_EQ(Current(axis), (std::vector<int>{0, 1, 2, 3, 4}));
  // Listed stops at the first free slot, so the first and the last slot of the old tail are looked
  // at directly to catch stale copies behind it.
  EXPECT_EQ(axis->client->ps.hudElems[5].type, 0u);
  EXPECT_EQ(axis->client->ps.hudElems[29].type, 0u);
  // The spectator update refills only the current list.
  axis->client->ps.archivedHudElems[0].type = 0;
  HudElem_RunFrame(axis->client, kAxisPlayer, HUDELEM_LIST_CURRENT);
  EXPECT_TRUE(Archived(axis).empty());
  HudElem_ClearClientCopies(&axis->client->ps, HUDELEM_LIST_CURRENT);
  EXPECT_TRUE(Current(axis).empty());
}

TEST_F(HudElemTest, AKillcamHidesTheElementsNotShownInIt) {
  const int shown = Create();
  const int hidden = Create();
  for (const int n : {shown, hidden}) ASSERT_TRUE(Set(n, "archived", I(0)));
  ASSERT_TRUE(Set(hidden, "showinkillcam", I(0)));
  // The killcam state belongs to the watching client, so the same element can be hidden for one
  // player and shown to another.
  axis->client->spectatekillcam = 1;
  Frame();
  EXPECT_EQ(axis->client->ps.hudElems[0].hiddenInKillcam, 0);
  // The element is still sent and keeps its slot; the copy is just marked as hidden.
  EXPECT_EQ(axis->client->ps.hudElems[1].hiddenInKillcam, 1);
  EXPECT_EQ(allies->client->ps.hudElems[1].hiddenInKillcam, 0) << "only the player watching one";
}

// A cylinder volume around the axis player: the element it hides shows that player a copy
// with no alpha and no fade; the other player, far away, and the element itself keep theirs.
TEST_F(HudElemTest, AnElementHiddenInsideAVolumeGoesTransparentForThePlayerInIt) {
  const int n = Create();
  ASSERT_TRUE(Set(n, "archived", I(0)));
  // Started so that there is a fade to suppress: the outside player must still receive its 1000
  // ms, the one inside 0.
  ASSERT_TRUE(Method(FADE_OVER_TIME, n, {F(1.0f)}));
  GameEntity* volume = &G_GetEntities()[100];
  volume->inUse = 1;
  volume->s.number = 100;
  volume->shapeKind = SV_SHAPE_CYLINDER;
  for (int i = 0; i < 3; i++) {
    volume->box.centre[i] = 0.0f;
    volume->box.half[i] = 32.0f;
  }
  const float at[3] = {100.0f, 200.0f, 0.0f};
  for (int i = 0; i < 3; i++) {
    axis->client->ps.origin[i] = at[i];
    // The offset of 1000 on each axis is far beyond the half size of 32, so this player is clearly
    // outside.
    allies->client->ps.origin[i] = at[i] + 1000.0f;
    volume->currentOrigin[i] = at[i];
  }
  // With a half height of 32, raising the volume by 32 makes it reach from z 0 to 64, so it stands
  // on the player's origin and is not centred on it.
  volume->currentOrigin[2] += 32.0f;
  ASSERT_TRUE(Method(SET_HIDE_INSIDE_ENT, n, {E(volume)}));
  EXPECT_EQ(Elem(n).hideInsideEntNum, 100);
  Frame();
  const HudElem& inside = axis->client->ps.hudElems[0];
  EXPECT_EQ(ColourByte(inside.color, 3), 0);
  EXPECT_EQ(ColourByte(inside.color, 0), 255) << "only the alpha";
  // The starting colour loses its alpha too and the fade time is zeroed, so that no fade can bring
  // the element into view.
  EXPECT_EQ(ColourByte(inside.fromColor, 3), 0);
  EXPECT_EQ(inside.fadeTime, 0);
  const HudElem& outside = allies->client->ps.hudElems[0];
  EXPECT_EQ(ColourByte(outside.color, 3), 255);
  EXPECT_EQ(outside.fadeTime, 1000);
  EXPECT_EQ(ColourByte(Elem(n).color, 3), 255) << "the element itself keeps its colour";
  // Without a volume, nothing is hidden.
  ASSERT_TRUE(Method(SET_HIDE_INSIDE_ENT, n, {U()}));
  EXPECT_EQ(Elem(n).hideInsideEntNum, 2047);
  Frame();
  EXPECT_EQ(ColourByte(axis->client->ps.hudElems[0].color, 3), 255);
  volume->inUse = 0;
}

TEST_F(HudElemTest, AFreeLookingSpectatorSeesWhatTheAlliesSee) {
  const int axisTeam = Create(NEW_TEAM_HUD_ELEM, {S("axis")});
  const int alliesTeam = Create(NEW_TEAM_HUD_ELEM, {S("allies")});
  GameClient* c = axis->client;
  // The axis player is switched to spectator in place, so an element for its former team must no
  // longer reach it.
  c->cs.csMember06 = TEAM_SPECTATOR;
  HudElem_RunFrame(c, kAxisPlayer, HUDELEM_LIST_ARCHIVED);
  EXPECT_EQ(Archived(axis), std::vector<int>{alliesTeam});
  // The same client and the same elements: the permission value alone decides here whether the
  // allies' elements are shown or none.
  c->spectatePermissions = 0x10;  // no free look
  HudElem_RunFrame(c, kAxisPlayer, HUDELEM_LIST_ARCHIVED);
  EXPECT_TRUE(Archived(axis).empty());
  (void)axisTeam;
}

}  // namespace
