// The expression functions over values, tables and text: each called as a menu statement calls
// it, with its arguments as the statement's list, the result read back typed; the fixed and
// inert ids; and the composite text's length limit.

#include "ui/menus/ui_expression_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_scores.h"
#include "client/cl_cgame.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "expression_builder.h"
#include "support/party_lobby_records.h"
#include "support/expect_error.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_def.h"

namespace {

// Calls expression functions by number and compares each answer as a string whose prefix tells its
// type: i for an int, f for a float, s for a text. Call writes the function, its arguments, the
// commas and the closing parenthesis as tokens, has the pool make a statement of them and
// evaluates it. The functions draw on global state such as string tables, dvars, the profile, the
// predicted player state, party records and client info, which the tests write directly; where a
// test overwrites the profile, the targeting flags or a client record, it restores the saved
// values at its end.
uint64_t s_clockMs;
// Time stands still until a test changes s_clockMs, so animation phases can be stepped exactly.
uint64_t TestClock() { return s_clockMs; }

using q7test::Describe;
using q7test::Entry;
using q7test::F;
using q7test::I;
using q7test::Op;
using q7test::S;
using q7test::StatementPool;

// ENU_RANK is what remains of MENU_RANK when its first character is dropped, and its own text
// shows that this happened. An unknown key gives null.
const char* Translation(const char* key) {
  if (!strcmp(key, "MENU_DAYS_ABBREVIATION")) return "d";
  if (!strcmp(key, "MENU_HOURS_ABBREVIATION")) return "h";
  if (!strcmp(key, "MENU_MINUTES_ABBREVIATION")) return "m";
  if (!strcmp(key, "MENU_RANK")) return "Rank";
  if (!strcmp(key, "ENU_RANK")) return "Cut";
  if (!strcmp(key, "MENU_RANK_OF")) return "Rank &&1 of &&2";
  if (!strcmp(key, "MENU_SP_TIME_PLAYED_DHMS")) return "&&1d &&2:&&3:&&4";
  if (!strcmp(key, "MENU_POPUP_ACCEPTINVITE")) return "Joining";
  if (!strcmp(key, "MENU_POPUP_CHALLENGES")) return "Challenges";
  if (!strcmp(key, "MENU_POPUP_COMPLETE")) return "done";
  return nullptr;
}

class ExpressionFunctionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A function-local static runs the two initialisations once per process, even if the suite is
    // set up again.
    static const bool s_once = (Sys_InitMainThread(), Com_InitParse(), true);
    (void)s_once;
  }
  // The database is a member and not a base class, so the test framework does not reach its suite
  // teardown by itself.
  static void TearDownTestSuite() { HeldDatabase::TearDownTestSuite(); }
  void SetUp() override {
    db_.SetUp();
    // Registered only when missing, since the dvar may remain from an earlier test.
    if (!Dvar_FindByHash(LOC_DVAR_ENABLED)) Loc_RegisterDvars();
    Dvar_SetBoolByHash(LOC_DVAR_ENABLED, nullptr, true);
    Loc_SetTranslationSourceForTest(Translation);
    UiContext_Reset(UI_GetUIContext());
  }
  void TearDown() override {
    UiContext_Reset(UI_GetUIContext());
    Loc_SetTranslationSourceForTest(nullptr);
    db_.TearDown();
  }
  // fn ( a , b , ... ) as the menu compiler writes it.
  std::string Call(int fn, const std::vector<Entry>& args) {
    // No opening parenthesis is pushed: the arguments start right after the function token.
    // Call(222, {I(1), I(2)}) becomes 222, 1, comma, 2, right parenthesis, and without arguments
    // the closing one follows directly.
    std::vector<Entry> tokens = {Op(fn)};
    for (size_t i = 0; i < args.size(); i++) {
      if (i > 0) tokens.push_back(Op(OP_COMMA));
      tokens.push_back(args[i]);
    }
    tokens.push_back(Op(OP_RIGHTPAREN));
    ExpressionStatement* st = pool_.Make(tokens);
    Expression_AdvanceStamp();
    return Describe(pool_.Evaluate(st));
  }

  HeldDatabase db_;
  StatementPool pool_;
};

TEST_F(ExpressionFunctionsTest, DurationsAndCountdowns) {
  // Function 74 rounds to the nearest minute: 90 s is 2 m and 29 s is 0 m, while 89.9 is first cut
  // to 89 and gives 1 m. Function 84 shows minutes and seconds without hours, so 3600 is 60:00,
  // and nothing for a negative value.
  struct Case {
    int fn;
    Entry value;
    const char* text;
  } const cases[] = {
      {74, I(90), "s:0d 0h 2m"},  // a minute and a half rounds up
      {74, I(29), "s:0d 0h 0m"},
      {74, I(86400), "s:1d 0h 0m"},
      {74, I(5400), "s:0d 1h 30m"},
      {74, F(89.9f), "s:0d 0h 1m"},  // the value is an int first
      {84, I(65), "s: 1:05"},
      {84, I(0), "s: 0:00"},
      {84, I(-1), "s:"},
      {84, I(3600), "s:60:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.fn, {c.value}), c.text) << c.fn << " " << c.value.entry.data.operand.intValue;
}

TEST_F(ExpressionFunctionsTest, IndexesOfNamesAndTheNamesWithoutThem) {
  // The two answers are checked side by side because they can part: rank_-4 gives its index with
  // the sign and loses the ending, but rank_0 gives 0 and keeps its name whole.
  struct Case {
    const char* text;
    const char* index;
    const char* without;
  } const cases[] = {
      {"rank_3", "i:3", "s:rank"},      {"rank_12", "i:1", "s:rank_12"}, {"rank", "i:1", "s:rank"},
      {"rank_-4", "i:-4", "s:rank"},    {"rank_-2", "i:-2", "s:rank"},   {"rank_0", "i:0", "s:rank_0"},
      {"a_b_10", "i:10", "s:a_b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(285, {S(c.text)}), c.index) << c.text;
    EXPECT_EQ(Call(286, {S(c.text)}), c.without) << c.text;
  }
  EXPECT_EQ(Call(285, {I(7)}), "i:1") << "a number is no text";
}

TEST_F(ExpressionFunctionsTest, SelectPicksByTheTruncatedCondition) {
  EXPECT_EQ(Call(222, {I(1), S("yes"), F(2.5f)}), "s:yes");
  EXPECT_EQ(Call(222, {F(0.5f), S("yes"), F(2.5f)}), "f:2.5") << "0.5 truncates to 0";
  // A text condition is read as a number, so "0" picks the last value as a 0 would.
  EXPECT_EQ(Call(222, {S("0"), I(4), I(5)}), "i:5");
  EXPECT_EQ(Call(222, {I(1), I(2)}), "i:0") << "two values";
  EXPECT_EQ(Call(222, {I(1), I(2), I(3), I(4)}), "i:0") << "four values";
}

TEST_F(ExpressionFunctionsTest, TablesAnswerTheirLastMatchingRow) {
  g_dbLoad.currentZone = 1;
  TestRegisterStringTable("mp/test_unlocks.csv", "rank_1,alpha,10\nrank_2,beta,20\nrank_1,gamma,30\n");
  g_dbLoad.currentZone = 0;
  // Function 75 looks for a key in one column and answers with another of that row: rank_1 stands
  // in rows 0 and 2, and the last gives gamma. Function 76 takes row and column, 77 answers the
  // row number or -1. With an argument too few the answer is an empty text, even from 77.
  struct Case {
    int fn;
    std::vector<Entry> args;
    const char* result;
  } const cases[] = {
      {75, {S("mp/test_unlocks.csv"), I(0), S("rank_1"), I(1)}, "s:gamma"},  // the duplicated key's last row
      {75, {S("mp/test_unlocks.csv"), I(0), S("rank_2"), I(2)}, "s:20"},
      {75, {S("mp/test_unlocks.csv"), I(0), S("rank_9"), I(1)}, "s:"},
      {75, {S("mp/test_unlocks.csv"), I(0), S("rank_1"), I(7)}, "s:"},  // no such column
      {75, {S("mp/test_unlocks.csv"), I(0), S("rank_1")}, "s:"},
      {75, {S("mp/missing.csv"), I(0), S("rank_1"), I(1)}, "s:"},
      {76, {S("mp/test_unlocks.csv"), I(1), I(1)}, "s:beta"},
      {76, {S("mp/test_unlocks.csv"), I(3), I(1)}, "s:"},
      {76, {S("mp/test_unlocks.csv"), I(-1), I(0)}, "s:"},
      {77, {S("mp/test_unlocks.csv"), I(0), S("rank_1")}, "i:2"},
      {77, {S("mp/test_unlocks.csv"), I(1), S("delta")}, "i:-1"},
      {77, {S("mp/test_unlocks.csv"), I(0)}, "s:"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.fn, c.args), c.result) << c.fn << " with " << c.args.size();
}

TEST_F(ExpressionFunctionsTest, LocStringJoinsReferencesAndValues) {
  EXPECT_EQ(Call(78, {S("@MENU_RANK")}), "s:Rank");
  EXPECT_EQ(Call(78, {S("MENU_RANK")}), "s:Cut") << "the first character goes whatever it is";
  EXPECT_EQ(Call(78, {S("@MENU_RANK_OF"), I(3), I(10)}), "s:Rank 3 of 10");
  EXPECT_EQ(Call(78, {S(""), S("@"), S("@MENU_RANK")}), "s:Rank") << "empty pieces are skipped";
  EXPECT_EQ(Call(78, {S("@NO_SUCH_KEY")}), "s:NO_SUCH_KEY");

  // A piece that would bring the text to 1024 characters is an error naming the limit (raised
  // as a drop where no menus run on the main thread to show its popup).
  static std::string longPiece;
  longPiece = "@" + std::string(EXPRESSION_LOCSTRING_MAX, 'A');
  Q7_EXPECT_COM_ERROR(Call(78, {S(longPiece.c_str())}), ERR_DROP, "is too long. Max length is 1024");
  // The '@' and 1022 letters make a piece of 1023 characters. Having no translation, the letters
  // come back as they are.
  std::string fits = "@" + std::string(EXPRESSION_LOCSTRING_MAX - 2, 'B');
  EXPECT_EQ(Call(78, {S(fits.c_str())}), "s:" + std::string(EXPRESSION_LOCSTRING_MAX - 2, 'B')) << "1023 characters fit";
}

TEST_F(ExpressionFunctionsTest, TextFunctions) {
  EXPECT_EQ(Call(171, {S("abc"), I(1)}), "s:b");
  EXPECT_EQ(Call(171, {S("abc"), I(3)}), "s:");
  EXPECT_EQ(Call(171, {S("abc"), I(-1)}), "s:");
  EXPECT_EQ(Call(171, {I(5), I(0)}), "s:");
  // Colour codes and the tab are removed with nothing put in their place, so "and" and "plain" run
  // together.
  EXPECT_EQ(Call(313, {S("^1Red^7 and\tplain")}), "s:Red andplain");
  EXPECT_EQ(Call(313, {I(3)}), "s:");
}

TEST_F(ExpressionFunctionsTest, ValuesAndConfigurationVariables) {
  Dvar_RegisterInt(Dvar_HashName("test_exprint"), "test_exprint", 42, 0, 100, 0);
  Dvar_RegisterString(Dvar_HashName("test_exprtext"), "test_exprtext", "hello", 0);
  EXPECT_EQ(Call(36, {S("test_exprint")}), "i:42");
  EXPECT_EQ(Call(38, {S("test_exprint")}), "f:42");
  EXPECT_EQ(Call(39, {S("test_exprtext")}), "s:hello");
  EXPECT_EQ(Call(39, {S("test_exprint")}), "s:42");
  EXPECT_EQ(Call(39, {S("no_such_variable")}), "s:");
  EXPECT_EQ(Call(36, {I(3)}), "i:0") << "a number names no variable";
  // Functions 32 and 33 give the smallest and the largest argument. Texts count as numbers, so "7"
  // beats 4, and the answer is a float whichever type wins.
  EXPECT_EQ(Call(32, {I(4), F(-1.5f), S("2")}), "f:-1.5");
  EXPECT_EQ(Call(33, {I(4), F(-1.5f), S("7")}), "f:7");
  EXPECT_EQ(Call(30, {I(0)}), "f:0");
  EXPECT_EQ(Call(31, {I(0)}), "f:1");
}

TEST_F(ExpressionFunctionsTest, TheFocusedItemsNameOrNone) {
  EXPECT_EQ(Call(148, {}), "s:none") << "no item has the focus";
}

TEST_F(ExpressionFunctionsTest, FixedAndInertIds) {
  struct Case {
    int fn;
    const char* result;
  } const cases[] = {
      {58, "i:0"}, {164, "i:1"}, {141, "f:0"}, {182, "s:"}, {289, "s:DEPRECATED"}, {99, "i:0"},  // 99 is reserved
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.fn, {}), c.result) << c.fn;
  // An inert id leaves its argument where it was: the call alone is its argument.
  EXPECT_EQ(Call(107, {S("rankedStats")}), "s:rankedStats");
  // The type of an empty answer follows the field: text for the name, an int for xp.
  EXPECT_EQ(Call(165, {I(0), S("NAME")}), "s:");
  EXPECT_EQ(Call(165, {I(0), S("xp")}), "i:0");
}

TEST_F(ExpressionFunctionsTest, TimePlayedByKindAndUnit) {
  GamerProfile* profile = GamerProfile_Get(0);
  const GamerProfile saved = *profile;
  profile->timePlayedSP = 90000;  // 25 hours in seconds
  profile->timePlayedSO = 61;
  profile->timePlayedMP = 0;
  // No mode in play: no counter runs on past the stored seconds.
  if (!Dvar_FindByHash(GAMER_PROFILE_DVAR_GAME_MODE)) Dvar_RegisterInt(GAMER_PROFILE_DVAR_GAME_MODE, nullptr, 0, 0, 3, 0);
  Dvar_SetIntByHash(GAMER_PROFILE_DVAR_GAME_MODE, nullptr, 0);
  // The total is 90000 + 61 + 0 = 90061 s, or 1 day, 1 hour, 1 minute and 1 second. A named unit
  // gives its part of that clock, so hours is 1 and not 25; an unknown unit such as weeks falls
  // back to the full form.
  struct Case {
    std::vector<Entry> args;
    const char* result;
  } const cases[] = {
      {{S("sp")}, "s:1:01:00:00:00"},
      {{S("TOTAL")}, "s:1:01:01:01:00"},
      {{S("mp")}, "s:0:00:00:00:00"},
      {{I(3)}, "s:0:00:00:00:00"},  // a kind that is no text counts nothing
      {{S("total"), S("hours")}, "i:1"},
      {{S("total"), S("Minutes")}, "i:1"},
      {{S("total"), S("seconds")}, "i:1"},
      {{S("total"), S("days")}, "i:1"},
      {{S("total"), S("dhms")}, "s:1d 01:01:01"},
      {{S("total"), S("hms")}, "s:"},  // no translation
      {{S("total"), S("weeks")}, "s:1:01:01:01:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(169, c.args), c.result) << c.args.size();
  *profile = saved;
}

TEST_F(ExpressionFunctionsTest, WaitingPopupsAnimateUntilTheirWaitEnds) {
  s_clockMs = 1000001;  // (t + 999) / 500 starts a phase
  Sys_SetTimeSourceForTest(TestClock, 0.001);
  Sys_GetTimeMs();
  std::vector<std::string> phases;
  // The first step counts (1000001 + 999) / 500 = 2002 and each later one adds 1, so the fifth is
  // at 2006, four phases on and equal to the first.
  for (int step = 0; step < 5; step++) {
    phases.push_back(Call(175, {I(4)}));
    s_clockMs += 500;
  }
  Sys_SetTimeSourceForTest(nullptr, 0);
  EXPECT_EQ(phases[4], phases[0]) << "four phases every 2 seconds";
  for (int i = 0; i < 4; i++) {
    for (int j = i + 1; j < 4; j++) EXPECT_NE(phases[i], phases[j]) << i << " " << j;
    EXPECT_EQ(phases[i].rfind("s:Joining ", 0), 0u) << phases[i];
  }
  EXPECT_EQ(Call(175, {I(2)}), "s:Challenges done") << "a wait that is never on";
  EXPECT_EQ(Call(175, {I(5)}), "s:");
  EXPECT_EQ(Call(175, {I(-1)}), "s:");
}

TEST_F(ExpressionFunctionsTest, LockOnRowsFollowTheTargetingFlagsOnceLoading) {
  PlayerState* ps = &cgameGlob[0].localPredictedState;
  const uint32_t savedFlags = ps->targetingFlags;
  const int32_t savedTime = cgameGlob[0].time;
  ps->targetingFlags = CG_LOCK_LOCKED;
  g_clLocal[0].connectionState = CA_CONNECTED;
  // The lock flag is already set, so the 0 comes from the connection state.
  EXPECT_EQ(Call(66, {F(2.0f)}), "i:0") << "before the map loads";
  EXPECT_EQ(Call(70, {}), "i:0");
  g_clLocal[0].connectionState = CA_LOADING;
  // At rate 2 the row changes every 500 ms, off first: 499 / 500 = 0 is dark, 500 / 500 = 1 is
  // lit, 1000 / 500 = 2 is dark again.
  struct Case {
    uint32_t flags;
    int32_t time;
    const char* blink;
  } const blinks[] = {
      {CG_LOCK_LOCKED, 499, "i:1"},       {CG_LOCK_LOCKED, 500, "i:1"},       // locked stays lit
      {CG_LOCK_TARGET_HELD, 0, "i:0"},    {CG_LOCK_TARGET_HELD, 499, "i:0"},  // rate 2: 500 ms each
      {CG_LOCK_TARGET_HELD, 500, "i:1"},  {CG_LOCK_TARGET_HELD, 1000, "i:0"},
      {0, 500, "i:0"},                                                        // not acquiring
  };
  for (const Case& c : blinks) {
    ps->targetingFlags = c.flags;
    cgameGlob[0].time = c.time;
    EXPECT_EQ(Call(66, {F(2.0f)}), c.blink) << c.flags << " at " << c.time;
  }
  ps->targetingFlags = CG_LOCK_TARGET_HELD | CG_LOCK_ATTACK_TOP;
  EXPECT_EQ(Call(67, {}) + Call(68, {}) + Call(69, {}) + Call(70, {}) + Call(71, {}), "i:1i:0i:1i:0i:0");
  // CG_LOCK_TARGET_HELD is set in both rounds, but adding CG_LOCK_LOCKED turns function 67 off and
  // 68 on.
  ps->targetingFlags = CG_LOCK_TARGET_HELD | CG_LOCK_LOCKED | CG_LOCK_ATTACK_DIRECT | CG_LOCK_FLAG4;
  EXPECT_EQ(Call(67, {}) + Call(68, {}) + Call(69, {}) + Call(70, {}) + Call(71, {}), "i:0i:1i:0i:1i:1");
  ps->targetingFlags = savedFlags;
  cgameGlob[0].time = savedTime;
  g_clLocal[0].connectionState = 0;
}

TEST_F(ExpressionFunctionsTest, UiActiveWhileTheMenusHoldTheKeys) {
  CL_SetKeyFocus(0, 0x10);
  EXPECT_EQ(Call(40, {}), "i:1");
  CL_SetKeyFocus(0, 0);
  EXPECT_EQ(Call(40, {}), "i:0");
}

TEST_F(ExpressionFunctionsTest, PartyRowsReadTheLobbyAndThePrivateParty) {
  auto member = [](uint64_t id) {
    PartyLobbyMember m = {};
    m.status = PARTY_STATUS_PRESENT;
    m.playerId = id;
    return m;
  };
  PartyTestRecord lobby, party;
  // 59 inlobby, 60 ingamelobby, 61 inprivateparty, 62 privatepartyhost, 63 privatepartyhostinlobby,
  // 64 aloneinparty, 98 gamehost, 191 votepassed.
  const auto rows = [&]() {
    std::string out;
    // Cutting off "i:" leaves one digit per function, in the order listed: "10110001" is yes for
    // 59, 61, 62 and 191.
    for (int fn : {59, 60, 61, 62, 63, 64, 98, 191}) out += Call(fn, {}).substr(2);
    return out;
  };
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
  EXPECT_EQ(rows(), "00000100") << "no party: alone";

  party.inParty = party.running = party.hosting = true;
  party.members[0] = member(0x11);
  party.members[1] = member(0x12);
  party.hostSlot = 0;
  lobby.inParty = true;
  lobby.votePassed = true;
  lobby.members[3] = member(0x99);
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
  EXPECT_EQ(rows(), "10110001") << "the lobby not running, the party's host not in it";

  lobby.running = lobby.hosting = true;
  // The private party's host is 0x11 in slot 0 there and in slot 5 here, so the host is found in
  // the lobby by player id and not by slot.
  lobby.members[5] = member(0x11);
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
  EXPECT_EQ(rows(), "11111011");
  // The records are locals of this test, so they are taken out before they go out of scope.
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
}

TEST_F(ExpressionFunctionsTest, MapVoteRowsAnswerOnlyForTheirTwoEntries) {
  // Index 0 is in range, yet its entry holds no map, so all four calls end in the same empty text.
  for (int fn : {192, 193}) {
    EXPECT_EQ(Call(fn, {I(2)}), "s:") << fn;
    EXPECT_EQ(Call(fn, {I(-1)}), "s:") << fn;
    EXPECT_EQ(Call(fn, {F(0.0f)}), "s:") << fn << ": the entry is an int";
    EXPECT_EQ(Call(fn, {I(0)}), "s:") << fn << ": the entry names no map";
  }
}

TEST_F(ExpressionFunctionsTest, TeamFieldsOfTheLocalTeamAndTheOther) {
  cgameGlob[0].clientNum = 4;
  CgClientInfo* ci = CG_GetClientInfo(0, 4);
  ASSERT_NE(ci, nullptr);
  const CgClientInfo saved = *ci;
  g_clCGameTime[0].cgameRunning = 1;
  // Each team has a score of its own, so the number tells which team was read: 102 is team 2.
  for (int team = 0; team < 4; team++) CG_SetTeamScore(0, team, 100 + team);
  // Function 53 answers for the local team and 54 for the other one, which swaps 1 and 2 and
  // leaves 3 and 0 as they are. An invalid record counts as team 0 whatever its team field says.
  struct Case {
    uint32_t valid, team;
    const char* own;
    const char* other;
  } const cases[] = {
      {1, 1, "s:TEAM_AXIS", "s:TEAM_ALLIES"},
      {1, 2, "s:TEAM_ALLIES", "s:TEAM_AXIS"},
      {1, 3, "s:TEAM_SPECTATOR", "s:TEAM_SPECTATOR"},  // team 3 stays
      {0, 2, "s:TEAM_FREE", "s:TEAM_FREE"},            // no valid record: team 0
  };
  for (const Case& c : cases) {
    ci->valid = c.valid;
    ci->team = c.team;
    EXPECT_EQ(Call(53, {S("name")}), c.own) << c.team;
    EXPECT_EQ(Call(54, {S("NAME")}), c.other) << c.team;
  }
  ci->valid = 1;
  ci->team = 1;
  EXPECT_EQ(Call(53, {S("score")}), "i:101");
  EXPECT_EQ(Call(54, {S("score")}), "i:102");
  EXPECT_EQ(Call(55, {S("score")}), "i:102") << "marines are team 2";
  EXPECT_EQ(Call(56, {S("score")}), "i:101");
  EXPECT_EQ(Call(53, {S("other")}), "i:0");
  EXPECT_EQ(Call(53, {I(1)}), "s:") << "a field is a text";

  // Without the client game, 54 gives an empty text even for a number field, while 53 still
  // answers by the field's type.
  g_clCGameTime[0].cgameRunning = 0;
  EXPECT_EQ(Call(54, {S("count")}), "s:") << "no other team outside the client game";
  EXPECT_EQ(Call(53, {S("name")}), "s:");
  EXPECT_EQ(Call(53, {S("wins")}), "i:0");
  EXPECT_EQ(Call(53, {S("count")}), "i:0") << "no lobby";
  *ci = saved;
  cgameGlob[0].clientNum = 0;
}

}  // namespace
