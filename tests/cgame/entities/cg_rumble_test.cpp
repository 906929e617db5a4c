// Controller rumble: rumble and graph files registered from the rumble configstrings, slots
// played on entities, at positions and on the local player, and the two motors they leave.
#include "cgame/entities/cg_rumble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_local.h"
#include "core/input/gamepad.h"
#include "core/platform/com_error.h"
#include "database/db_test_support.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"

namespace {

// Drives the rumble code through a small made-up level and reads the outcome from two places: the
// slots in RumbleState and the motor levels of gamepad 0. A test names its rumbles in the level's
// constant strings, registers matching info and graph raw files, and calls CG_RegisterRumbles,
// which fills the infos and graphs that playing depends on. It then plays, moves cgameGlob's clock
// forward by hand and calls CG_UpdateRumble. Playing sets the motors at once, so many tests read
// them with no update in between.
constexpr int kLocalPlayer = 3;

// An info file with the graph keys written as hashes, as the files may carry them.
std::string InfoFile(float seconds, float range, int fade, int broadcast, const char* high, const char* low) {
  // The keyword comes first, then key and value pairs split by backslashes. std::to_string prints
  // six decimals, so 0.5 seconds is written as 0.500000; registration turns it into 500
  // milliseconds. An empty graph name leaves that motor without a graph.
  return "RUMBLE\\duration\\" + std::to_string(seconds) + "\\range\\" + std::to_string(range) +
         "\\fadeWithDistance\\" + std::to_string(fade) + "\\broadcast\\" + std::to_string(broadcast) +
         "\\0x594015B2\\" + high + "\\0x19A6E240\\" + low;
}

class RumbleTest : public DatabaseTest {
 protected:
  // The order matters: the memsets wipe the frame globals and the entities, so the clock, the
  // local player's number and its entity are set after them. The clock starts at 1000, and start
  // times expected further down, such as 1100 and 2600, count from there.
  void SetUp() override {
    q7test::CgTestProcess();
    DatabaseTest::SetUp();
    BeginZone(1, "common_mp", 0x4);
    ClearAssets();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
    cgameGlob[0].clientNum = kLocalPlayer;
    cgameGlob[0].time = 1000;
    CG_PredictedPlayerState(0)->clientNum = kLocalPlayer;
    Character(kLocalPlayer);
    // A falling curve and a flat one.
    TestRegisterRawFile("rumble/fall", "RUMBLEGRAPHFILE\n2\n0 1\n1 0\n");
    // After the keyword come the knot count and then pairs of position and value. This one reads
    // as two knots, (0, 0.25) and (1, 0.25), a constant quarter strength; the falling one runs
    // from (0, 1) to (1, 0). Spaces and newlines separate the numbers equally well.
    TestRegisterRawFile("rumble/flat", "RUMBLEGRAPHFILE 2 0 0.25 1 0.25");
    Gamepad_SetLeftMotor(0, 0.0f);
    Gamepad_SetRightMotor(0, 0.0f);
  }
  void TearDown() override {
    Com_ResetErrorState();
    NetConstStrings_Reset();
    DatabaseTest::TearDown();
  }

  // The rumble configstrings come from the level's constant strings: entry k - 1 is
  // configstring CG_CS_RUMBLES + k.
  void ClearAssets() {
    // The names are static and outlive a single test, so they are emptied before each test and
    // between the cases of a test that reuses configstring 1.
    for (std::string& n : names_) n.clear();
    Publish();
  }
  // Hands the whole name list over again after a change. The entries point into the std::string
  // buffers, and assigning a string may move its buffer, so pointers taken earlier can't be kept.
  // The reset drops the list added before, which lets the same static list be added once more.
  void Publish() {
    // Starts at 1 because configstring CG_CS_RUMBLES + 0 names no rumble here; an info's index of
    // 0 means empty. The last pass writes entries_[RUMBLE_INFO_COUNT - 2], the end of the array.
    for (int k = 1; k < RUMBLE_INFO_COUNT; k++) entries_[k - 1] = names_[k].c_str();
    NetConstStrings_Reset();
    static const NetConstStringList list = {"ncs_rmb_test", NCS_CATEGORY_RUMBLE, 0, RUMBLE_INFO_COUNT - 1, entries_};
    ASSERT_TRUE(NetConstStrings_AddList(&list));
    NetConstStrings_SetLoadedForTest(true);
  }
  // Takes the full configstring index, not k. It must lie from CG_CS_RUMBLES + 1 to CG_CS_RUMBLES
  // + RUMBLE_INFO_COUNT - 1: the base itself would be stored but not published, and anything
  // outside would index past names_.
  void SetTestConfigstring(int index, const char* name) {
    names_[index - CG_CS_RUMBLES] = name;
    Publish();
  }
  // Configstring k names the asset; its info file is registered under "rumble/<name>".
  void Asset(int k, const char* name, const std::string& info) {
    // Only the name and the file are put in place here. Nothing is loaded until CG_RegisterRumbles
    // runs, so a name added after that call stays unloaded.
    SetTestConfigstring(CG_CS_RUMBLES + k, name);
    TestRegisterRawFile((std::string("rumble/") + name).c_str(), info);
  }
  static inline std::string names_[RUMBLE_INFO_COUNT];
  static inline const void* entries_[RUMBLE_INFO_COUNT - 1];
  // Marks the entity as part of the snapshot, without which a rumble on it is ignored. Only x is
  // placed; y and z keep the zeros from SetUp. A type other than ET_PLAYER makes an entity that
  // may not carry rumbles.
  void Character(int number, uint8_t type = ET_PLAYER, float x = 0.0f) {
    ClientEntity* cent = &g_cgEntities[0][number];
    cent->flags |= CG_CENT_VALID;
    cent->currentState.number = number;
    cent->currentState.eType = type;
    cent->lerpOrigin[0] = x;
  }
  // Motor 0 follows the low graph and motor 1 the high one; swapping them would break each test
  // that gives the two graphs different curves.
  static float Low() { return Gamepad_GetState(0)->motors[0]; }
  static float High() { return Gamepad_GetState(0)->motors[1]; }
  static RumbleState* State() { return CG_GetRumbleState(0); }

  // The drop error's text of running f, or "" when it did not drop.
  template <typename F>
  static std::string DropText(F f) {
    // The jump point has to be alive while f runs, so that a drop error arrives here as a
    // ComErrorJump. An error of another level is reported as a failure, yet its text is still
    // returned.
    try {
      ComErrorJumpPoint jump;
      f();
    } catch (const ComErrorJump&) {
      EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
      // Copied into a string of its own before the error state is reset, so the result doesn't
      // lean on storage the reset may touch.
      std::string text = Com_GetErrorText();
      Com_ResetErrorState();
      return text;
    }
    return "";
  }
};

// Three rumbles name graphs five times, once as an empty string, but only "fall" and "flat" are
// distinct. They take entries 0 and 1, so entry 2 must still have no knots. Configstring 3 is left
// unnamed to show that a gap keeps an empty info and doesn't end the registration.
TEST_F(RumbleTest, RegistrationFillsInfosAndSharesGraphsByNameIgnoringCase) {
  Asset(1, "a", InfoFile(0.5f, 300.0f, 1, 1, "fall", "flat"));
  Asset(2, "b", InfoFile(2.0f, 0.0f, 0, 0, "FALL", "fall"));
  Asset(4, "c", InfoFile(1.0f, 0.0f, 0, 0, "", "flat"));
  CG_RegisterRumbles(0);
  const RumbleInfo& a = State()->infos[1];
  EXPECT_EQ(a.rumbleNameIndex, CG_CS_RUMBLES + 1);
  EXPECT_FLOAT_EQ(a.duration, 500.0f);
  EXPECT_FLOAT_EQ(a.range, 300.0f);
  EXPECT_TRUE(a.fadeWithDistance);
  EXPECT_TRUE(a.broadcast);
  ASSERT_NE(a.highRumbleGraph, nullptr);
  ASSERT_NE(a.lowRumbleGraph, nullptr);
  EXPECT_STREQ(a.highRumbleGraph->name, "fall");
  EXPECT_EQ(a.highRumbleGraph->knotCount, 2);
  EXPECT_FLOAT_EQ(a.lowRumbleGraph->knots[1][1], 0.25f);
  const RumbleInfo& b = State()->infos[2];
  EXPECT_EQ(b.highRumbleGraph, a.highRumbleGraph);
  EXPECT_EQ(b.lowRumbleGraph, a.highRumbleGraph);
  EXPECT_EQ(State()->infos[4].highRumbleGraph, nullptr);
  EXPECT_EQ(State()->infos[4].lowRumbleGraph, a.lowRumbleGraph);
  EXPECT_EQ(State()->infos[3].rumbleNameIndex, 0);
  EXPECT_EQ(State()->graphs[2].knotCount, 0);  // two distinct graphs in all
}

// The expected messages contain the case's position, as in r0 or g3, and so do the graph names
// inside the info texts. A case inserted in the middle shifts those that follow, and their strings
// must be renumbered with it.
TEST_F(RumbleTest, BadFilesStopRegistrationWithTheirMessages) {
  // Each case's info file is "rumble/r<i>" and its graph file "rumble/g<i>".
  struct Case {
    const char* info;  // after the keyword
    const char* graph;  // null: none
    const char* message;
  } cases[] = {
      {"\\duration\\1\\broadcast\\1\\range\\0", nullptr,
       "Rumble info file [r0] cannot have broadcast set to true and range set to 0\n"},
      {"\\duration\\1\\0x594015B2\\g1", "RUMBLEGRAPHFILE 17", "\"rumble/g1\" has too many graph knots"},
      {"\\duration\\1\\0x594015B2\\g2", "RUMBLEGRAPHFILE -1", "\"rumble/g2\" has negative graph knots"},
      // Three knots announced, two and a half given: the parse never reads past the text.
      {"\\duration\\1\\0x19A6E240\\g3", "RUMBLEGRAPHFILE 3 0 0 0.5 1 1",
       "\"rumble/g3\" Error in parsing a rumble graph file"},
      {"\\duration\\1\\0x19A6E240\\g4", "RUMBLEGRAPHFILE 3 0 0 } 1 1",
       "\"rumble/g4\" Error in parsing a rumble graph file"},
  };
  for (int i = 0; i < static_cast<int>(sizeof(cases) / sizeof(cases[0])); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.message);
    // Empties configstring 1 and republishes, so a case doesn't start with the previous case's bad
    // file still named.
    ClearAssets();
    const std::string n = std::to_string(i);
    Asset(1, ("r" + n).c_str(), std::string("RUMBLE") + c.info);
    if (c.graph) TestRegisterRawFile(("rumble/g" + n).c_str(), c.graph);
    EXPECT_EQ(DropText([] { CG_RegisterRumbles(0); }), c.message);
  }
  ClearAssets();
  Asset(1, "wrong", "NOTRUMBLE\\duration\\1");
  // The literal is split after \x1f because a hex escape takes in as many hex digits as follow,
  // and the F of "File" is one.
  EXPECT_EQ(DropText([] { CG_RegisterRumbles(0); }), "\x1f" "File [rumble/wrong] is not a rumble info file file\n");
}

TEST_F(RumbleTest, TheSixtyFifthGraphFindsNoRoom) {
  // 31 rumbles of two graphs each fill 62 entries; two more graphs are loaded by hand.
  for (int g = 0; g < 65; g++) {
    TestRegisterRawFile(("rumble/g" + std::to_string(g)).c_str(), "RUMBLEGRAPHFILE 2 0 1 1 1");
  }
  for (int k = 1; k <= 31; k++) {
    // Rumble k takes graphs 2k - 2 and 2k - 1: k = 1 gives g0 and g1, k = 31 gives g60 and g61.
    // Each name is new, so none is shared and 62 entries are used.
    const std::string high = "g" + std::to_string(2 * k - 2), low = "g" + std::to_string(2 * k - 1);
    Asset(k, ("r" + std::to_string(k)).c_str(), InfoFile(1.0f, 0.0f, 0, 0, high.c_str(), low.c_str()));
  }
  CG_RegisterRumbles(0);
  RumbleInfo info{};
  // Called directly, without an info file, to take the last two entries: g62 and g63 bring the
  // table to 64.
  CG_FindRumbleGraphs(State()->graphs, &info, "g62", "g63");
  EXPECT_STREQ(info.lowRumbleGraph->name, "g63");
  // Already loaded graphs still link when all entries are taken.
  CG_FindRumbleGraphs(State()->graphs, &info, "g0", "G63");
  EXPECT_STREQ(info.highRumbleGraph->name, "g0");
  // g64 is neither loaded nor able to find a free entry, so the search ends in a drop error. The
  // empty low name asks for no graph and can't be the cause.
  EXPECT_EQ(DropText([&] { CG_FindRumbleGraphs(State()->graphs, &info, "g64", ""); }),
            "No more room to allocate anymore rumble graphs");
}

// A graph of zero knots is accepted without an error but links as null. Its entry isn't used up:
// "fall", loaded after it, lands in graphs[0].
TEST_F(RumbleTest, AGraphWithoutKnotsLeavesItsEntryFreeAndPlaysNothing) {
  TestRegisterRawFile("rumble/empty", "RUMBLEGRAPHFILE 0");
  Asset(1, "a", InfoFile(1.0f, 0.0f, 0, 0, "empty", ""));
  Asset(2, "b", InfoFile(1.0f, 0.0f, 0, 0, "fall", ""));
  CG_RegisterRumbles(0);
  EXPECT_EQ(State()->infos[1].highRumbleGraph, nullptr);
  EXPECT_EQ(State()->infos[2].highRumbleGraph, &State()->graphs[0]);
  EXPECT_STREQ(State()->graphs[0].name, "fall");
}

// Strength is scaled by 255 and cut to a whole number: 0.5 gives 127.5, stored as 127, and the
// motor then reads 0.25 * 127 / 255, about 0.1245. Values below 0 or above 1 are stored as 255,
// while exactly 0 stays 0.
TEST_F(RumbleTest, StrengthIsStoredInBytesAndOutOfRangePlaysFull) {
  Asset(1, "a", InfoFile(1.0f, 0.0f, 0, 0, "flat", "fall"));
  CG_RegisterRumbles(0);
  const struct {
    float strength;
    int stored;
  } cases[] = {{0.5f, 127}, {1.5f, 255}, {-0.2f, 255}, {0.0f, 0}, {1.0f, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strength);
    CG_PlayScaledRumbleOnPlayer(0, "a", c.strength);
    EXPECT_EQ(State()->activeRumbles[0].strength, c.stored);
    EXPECT_EQ(State()->activeRumbles[1].info, nullptr);  // the same slot, only its strength changed
    EXPECT_NEAR(High(), 0.25f * static_cast<float>(c.stored) / 255.0f, 1e-6f);
  }
}

// The position on the curve is elapsed time over duration. After 250 of 1000 ms the falling graph
// stands at 1 - 0.25 = 0.75. At 1000 ms the rumble is over, and its slot is marked free with a
// null info and a start time of -1.
TEST_F(RumbleTest, MotorsFollowTheCurvesAtTheElapsedFraction) {
  Asset(1, "a", InfoFile(1.0f, 0.0f, 0, 0, "flat", "fall"));
  CG_RegisterRumbles(0);
  CG_PlayRumbleOnPlayer(0, "a");
  EXPECT_FLOAT_EQ(Low(), 1.0f);
  EXPECT_FLOAT_EQ(High(), 0.25f);
  cgameGlob[0].time += 250;
  CG_UpdateRumble(0);
  EXPECT_FLOAT_EQ(Low(), 0.75f);
  cgameGlob[0].time += 750;  // its end: the slot goes and the motors stop
  CG_UpdateRumble(0);
  EXPECT_EQ(State()->activeRumbles[0].info, nullptr);
  EXPECT_EQ(State()->activeRumbles[0].startTime, -1);
  EXPECT_FLOAT_EQ(Low(), 0.0f);
  EXPECT_FLOAT_EQ(High(), 0.0f);
}

// With a single knot there is no segment to interpolate on. Both motors must read exactly 0, even
// though the knot's own value is 0.5.
TEST_F(RumbleTest, ACurveOfOneKnotNeverDrivesAMotorNegative) {
  TestRegisterRawFile("rumble/one", "RUMBLEGRAPHFILE 1 0 0.5");
  Asset(1, "a", InfoFile(1.0f, 0.0f, 0, 0, "one", "one"));
  CG_RegisterRumbles(0);
  CG_PlayRumbleOnPlayer(0, "a");
  EXPECT_EQ(Low(), 0.0f);
  EXPECT_EQ(High(), 0.0f);
}

// With fading, the level drops in a straight line to the range: 0.25 * (1 - 100 / 400) = 0.1875,
// and 0 at 400. Without it the level is full anywhere inside, so 300 still gives 0.25, and is cut
// to 0 at 401.
TEST_F(RumbleTest, BroadcastRumblesFadeWithTheListenersDistance) {
  Asset(1, "fade", InfoFile(1.0f, 400.0f, 1, 1, "", "flat"));
  Asset(2, "keep", InfoFile(1.0f, 400.0f, 0, 1, "", "flat"));
  CG_RegisterRumbles(0);
  const float listener[3] = {0, 0, 0};
  CG_SetRumbleListener(0, kLocalPlayer, listener);
  const struct {
    const char* name;
    float x;
    float low;
  } cases[] = {{"fade", 100.0f, 0.1875f}, {"fade", 400.0f, 0.0f}, {"keep", 300.0f, 0.25f}, {"keep", 401.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.x));
    // Frees the slot of the case before, whose rumble would otherwise still be playing when the
    // motor is read.
    CG_StopAllRumbles(0);
    const float at[3] = {c.x, 0, 0};
    CG_PlayRumbleAtPosition(0, c.name, at);
    EXPECT_FLOAT_EQ(Low(), c.low);
  }
}

TEST_F(RumbleTest, WhatIsNotPlayedLeavesTheSlotsAlone) {
  Asset(1, "local", InfoFile(1.0f, 0.0f, 0, 0, "flat", "flat"));
  CG_RegisterRumbles(0);
  Character(40, ET_GENERAL);
  const float at[3] = {0, 0, 0};
  CG_PlayRumbleAtPosition(0, "local", at);  // not broadcast: only entities
  CG_PlayRumbleOnEntity(0, "local", 40);    // not a character
  CG_PlayRumbleOnEntity(0, "local", 41);    // not in the snapshot
  // This variant takes an unknown name quietly. CG_PlayRumbleOnPlayer raises a drop error for the
  // same name.
  CG_PlayRegisteredRumbleOnPlayer(0, "nothing");
  for (const ActiveRumble& slot : State()->activeRumbles) EXPECT_EQ(slot.info, nullptr);
  // Another character's rumble is kept but not felt without broadcast.
  Character(5);
  CG_PlayRumbleOnEntity(0, "local", 5);
  EXPECT_NE(State()->activeRumbles[0].info, nullptr);
  EXPECT_EQ(Low(), 0.0f);
}

// Two failures with different texts: "nothing" is in no configstring at all, while "late" has one
// but its info was not filled, because registration had already run.
TEST_F(RumbleTest, UnregisteredNamesAreDropErrors) {
  Asset(1, "a", InfoFile(1.0f, 0.0f, 0, 0, "flat", ""));
  CG_RegisterRumbles(0);
  SetTestConfigstring(CG_CS_RUMBLES + 2, "late");  // named after registration: never loaded
  EXPECT_EQ(DropText([] { CG_PlayRumbleOnPlayer(0, "nothing"); }),
            "Could not play rumble asset 'nothing' because it was not registered and loaded.");
  EXPECT_EQ(DropText([] { CG_PlayRumbleOnPlayer(0, "late"); }),
            "Could not play rumble 'late' because it was not registered and loaded.  Make sure to "
            "\"precacheRumble\" before playing from script.");
}

TEST_F(RumbleTest, ALoopingEntityRumbleRestartsItsOwnSlotAndEndsWithItsFlag) {
  Asset(1, "loop", InfoFile(1.0f, 0.0f, 0, 0, "flat", "flat"));
  CG_RegisterRumbles(0);
  Character(7);
  // The flag must be on the entity before the update runs, since a looping entity rumble lives
  // only as long as it is set. Clearing it further down frees the slot on the next update.
  g_cgEntities[0][7].currentState.eFlags = RUMBLE_ENTITY_LOOP_FLAG;
  CG_PlayLoopRumbleOnEntity(0, "loop", 7);
  cgameGlob[0].time += 100;
  CG_PlayLoopRumbleOnEntity(0, "loop", 7);
  EXPECT_EQ(State()->activeRumbles[0].startTime, 1100);
  EXPECT_EQ(State()->activeRumbles[1].info, nullptr);
  cgameGlob[0].time += 1500;  // past its end: it starts over
  CG_UpdateRumble(0);
  EXPECT_EQ(State()->activeRumbles[0].startTime, 2600);
  g_cgEntities[0][7].currentState.eFlags = 0;
  CG_UpdateRumble(0);
  EXPECT_EQ(State()->activeRumbles[0].info, nullptr);
}

// Each position gets a slot of its own, so RUMBLE_ACTIVE_COUNT plays at different x fill the
// table. When they are all loops the newcomer takes slot 0. Among single-shot rumbles it takes the
// one with the largest elapsed share.
TEST_F(RumbleTest, FullSlotsGiveWayToTheFurthestThroughOrElseSlotZero) {
  Asset(1, "loop", InfoFile(1.0f, 1000.0f, 0, 1, "flat", "flat"));
  Asset(2, "once", InfoFile(1.0f, 1000.0f, 0, 1, "flat", "flat"));
  Asset(3, "new", InfoFile(1.0f, 1000.0f, 0, 1, "fall", "fall"));
  CG_RegisterRumbles(0);
  for (int i = 0; i < RUMBLE_ACTIVE_COUNT; i++) {
    const float at[3] = {static_cast<float>(i), 0, 0};
    CG_PlayLoopRumbleAtPosition(0, "loop", at);
  }
  const float elsewhere[3] = {0, 500, 0};
  CG_PlayRumbleAtPosition(0, "new", elsewhere);
  EXPECT_EQ(State()->activeRumbles[0].info, &State()->infos[3]);
  // Once-only rumbles started at different times: the one furthest through goes.
  CG_StopAllRumbles(0);
  for (int i = 0; i < RUMBLE_ACTIVE_COUNT; i++) {
    // Slot 9 starts at 1000 and the others at 1010. At 1100 it is 100 ms into its second against
    // 90 ms for the rest, so it is the one replaced and slot 0 keeps its rumble.
    cgameGlob[0].time = 1000 + (i == 9 ? 0 : 10);
    const float at[3] = {static_cast<float>(i), 0, 0};
    CG_PlayRumbleAtPosition(0, "once", at);
  }
  cgameGlob[0].time = 1100;
  CG_PlayRumbleAtPosition(0, "new", elsewhere);
  EXPECT_EQ(State()->activeRumbles[9].info, &State()->infos[3]);
  EXPECT_EQ(State()->activeRumbles[0].info, &State()->infos[2]);
}

TEST_F(RumbleTest, StoppingAndFreezingClearSlotsAndMotors) {
  Asset(1, "a", InfoFile(5.0f, 0.0f, 0, 0, "flat", "flat"));
  Asset(2, "b", InfoFile(5.0f, 0.0f, 0, 0, "flat", "flat"));
  CG_RegisterRumbles(0);
  Character(6);
  CG_PlayRumbleOnEntity(0, "a", 6);
  CG_PlayRumbleOnEntity(0, "b", 6);
  // Stopping by name touches only that rumble on that entity: "a" in slot 0 goes on, "b" in slot 1
  // is freed.
  CG_StopRumbleOnEntity(0, 6, "b");
  EXPECT_NE(State()->activeRumbles[0].info, nullptr);
  EXPECT_EQ(State()->activeRumbles[1].info, nullptr);
  CG_PlayRumbleOnPlayer(0, "b");
  EXPECT_GT(Low(), 0.0f);
  CG_StopAllRumbles(0);
  EXPECT_EQ(Low(), 0.0f);
  for (const ActiveRumble& slot : State()->activeRumbles) EXPECT_EQ(slot.startTime, -1);
  // Frozen (movement type 5): nothing stays and nothing is felt.
  CG_PlayRumbleOnPlayer(0, "a");
  CG_PredictedPlayerState(0)->pm_type = 5;
  CG_UpdateRumble(0);
  EXPECT_EQ(State()->activeRumbles[0].info, nullptr);
  EXPECT_EQ(Low(), 0.0f);
}

// The event parameter is the number k of the configstring, so 3 selects infos[3]. The entity is
// the local player, which is why a rumble without broadcast is felt.
TEST_F(RumbleTest, RumbleEventsNameTheirRumbleByConfigstring) {
  Asset(3, "ev", InfoFile(1.0f, 0.0f, 0, 0, "flat", "flat"));
  CG_RegisterRumbles(0);
  ClientEntity* cent = &g_cgEntities[0][kLocalPlayer];
  cent->eventParm = 3;
  CG_RumbleEvent(0, cent, EV_PLAY_RUMBLE_ON_ENT, nullptr);
  EXPECT_EQ(State()->activeRumbles[0].info, &State()->infos[3]);
  EXPECT_FLOAT_EQ(Low(), 0.25f);
  CG_RumbleEvent(0, cent, EV_STOP_RUMBLE, nullptr);
  EXPECT_EQ(State()->activeRumbles[0].info, nullptr);
  // A parameter beyond the rumble configstrings is ignored.
  cent->eventParm = 40;
  CG_RumbleEvent(0, cent, EV_PLAY_RUMBLE_ON_ENT, nullptr);
  EXPECT_EQ(State()->activeRumbles[0].info, nullptr);
}

}  // namespace

namespace {

// The rumble list of a weapon's view-model notes: each entry whose note is passed plays its
// rumble on the local player; the list ends at its first empty note.
TEST_F(RumbleTest, AViewModelNotePlaysTheRumblesListedForIt) {
  Asset(1, "recoil", InfoFile(1.0f, 0.0f, 0, 0, "flat", "flat"));
  CG_RegisterRumbles(0);
  // Two parallel arrays: entry i of the rumbles belongs to note i. The zero at index 1 ends the
  // list, so "q7_late" at index 2 is not reached although it has a rumble. Entries not written are
  // zero as well.
  uint32_t notes[CG_NOTE_LIST_ENTRIES] = {SL_GetString("q7_kick", 0), 0, SL_GetString("q7_late", 0)};
  uint32_t rumbles[CG_NOTE_LIST_ENTRIES] = {SL_GetString("recoil", 0), 0, SL_GetString("recoil", 0)};
  struct Case {
    const char* note;
    bool felt;
  };
  const Case cases[] = {{"q7_kick", true}, {"q7_other", false}, {"q7_late", false}};  // past the empty entry
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    CG_StopAllRumbles(0);
    CG_ViewModelNotetrackRumbles(0, SL_GetString(c.note, 0), {notes, rumbles});
    EXPECT_EQ(State()->activeRumbles[0].info != nullptr, c.felt);
  }
  CG_StopAllRumbles(0);
  // The note matches entry 0, but with a null rumble array there is nothing to look up, and the
  // call must return without playing.
  CG_ViewModelNotetrackRumbles(0, notes[0], {notes, nullptr});
  EXPECT_EQ(State()->activeRumbles[0].info, nullptr) << "a list without rumbles";
}

}  // namespace
