// The rivals of a match: each player's most-killed opponent and nemesis, read from the lives of
// the match data and written into the player's record.

#include "game/g_match_rivals.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/ddl_test_support.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "online/platform/live_error.h"
#include "support/match_data_record.h"

using namespace gsc_test;

namespace {

// Function number handed to CallFunction, which SetUp uses to select the match data definition by
// name.
constexpr uint32_t SET_DEF = 0x133;
constexpr int kPlayers = 6;

// Builds the match data layout in code. AddStruct returns the index that the root's array members
// name as externalIndex, so the player and life structs are added before the root members that
// refer to them.
struct Defs {
  DDLDefBuilder match{"mp/matchdata.ddl", 1};
  DDLDef* def;
  Defs() {
    const int player = match.AddStruct("player");
    match.Add(player, {.name = "mostKilledPlayer", .type = DDL_BYTE_TYPE, .bits = 8});
    match.Add(player, {.name = "mostKilledPlayerKills", .type = DDL_SHORT_TYPE, .bits = 16});
    match.Add(player, {.name = "nemesis", .type = DDL_BYTE_TYPE, .bits = 8});
    match.Add(player, {.name = "nemesisKills", .type = DDL_SHORT_TYPE, .bits = 16});
    match.Add(player, {.name = "nemesisDeaths", .type = DDL_SHORT_TYPE, .bits = 16});
    const int life = match.AddStruct("life");
    match.Add(life, {.name = "player", .type = DDL_BYTE_TYPE, .bits = 8});
    match.Add(life, {.name = "killer", .type = DDL_BYTE_TYPE, .bits = 8});
    match.Add(0, {.name = "players", .type = DDL_STRUCT_TYPE, .arraySize = kPlayers, .externalIndex = player});
    match.Add(0, {.name = "lifeCount", .type = DDL_SHORT_TYPE, .bits = 16});
    match.Add(0, {.name = "lives", .type = DDL_STRUCT_TYPE, .arraySize = 300, .externalIndex = life});
    def = match.Build();
  }
};

// Lives go in as raw match data records, the MatchData functions work on them, and the results are
// read back from the player records. SetUp registers the definition before the script function
// asks for it by name. A fatal failure in SetUp keeps the test body from running.
class MatchRivalsTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    DDL_TestReset(false);
    DDL_TestRegister("mp/matchdata.ddl", {defs.def});
    Start();
    for (int n = 0; n < kPlayers; n++) Connected(n);
    ASSERT_FALSE(CallFunction(SET_DEF, {S("mp/matchdata.ddl")}).raised);
  }
  uint32_t Get(const std::vector<std::string>& path) {
    DDLContext context = q7test::MatchDataContext(defs.def);
    DDLState s = q7test::DdlAt(context, path);
    return DDL_GetUInt(&s, &context);
  }
  // ASSERT_TRUE needs a function that returns void. When it fails it leaves only this function,
  // and the calling test goes on.
  void Set(const std::vector<std::string>& path, uint32_t value) {
    DDLContext context = q7test::MatchDataContext(defs.def);
    DDLState s = q7test::DdlAt(context, path);
    ASSERT_TRUE(DDL_SetUInt(&s, &context, value));
  }
  // Lives as (victim, killer); the life count may stop short of them.
  void Lives(const std::vector<std::pair<int, int>>& lives, int count = -1) {
    for (size_t l = 0; l < lives.size(); l++) {
      Set({"lives", std::to_string(l), "player"}, static_cast<uint32_t>(lives[l].first));
      Set({"lives", std::to_string(l), "killer"}, static_cast<uint32_t>(lives[l].second));
    }
    // A negative count means as many lives as were given. With three lives and a count of 1, three
    // records are written but lifeCount says 1.
    Set({"lifeCount"}, static_cast<uint32_t>(count < 0 ? static_cast<int>(lives.size()) : count));
  }
  uint32_t Of(int player, const char* member) { return Get({"players", std::to_string(player), member}); }

  Defs defs;
};

TEST_F(MatchRivalsTest, CountsLivesAndPlayersInUse) {
  Lives({{1, 0}, {2, 0}, {3, 1}});
  EXPECT_EQ(MatchData_GetLifeCount(), 3u);
  EXPECT_EQ(MatchData_CountActivePlayers(), kPlayers);
}

// Player 1's totals are one for 2 and two for 4, so 4 is expected with 2 kills. Player 0 has a
// tie, and the expected 3 is both the lower number and the earlier victim.
TEST_F(MatchRivalsTest, MostKilledIsTheFirstOfTheMostKillsAndNoneWithoutKills) {
  // Player 1 kills 2 once and 4 twice; player 0 kills 3 and 5 once each; player 2 kills nobody.
  Lives({{2, 1}, {4, 1}, {4, 1}, {3, 0}, {5, 0}, {1, 4}});
  // A mark that shows whether the count is touched: player 2 has no kills, so the 9 must survive
  // the write.
  Set({"players", "2", "mostKilledPlayerKills"}, 9);
  for (int p : {0, 1, 2}) MatchData_WriteMostKilled(p);
  EXPECT_EQ(Of(1, "mostKilledPlayer"), 4u);
  EXPECT_EQ(Of(1, "mostKilledPlayerKills"), 2u);
  EXPECT_EQ(Of(0, "mostKilledPlayer"), 3u);
  EXPECT_EQ(Of(0, "mostKilledPlayerKills"), 1u);
  EXPECT_EQ(Of(2, "mostKilledPlayer"), MATCHRIVALS_NONE);
  EXPECT_EQ(Of(2, "mostKilledPlayerKills"), 9u);  // no count is written for none
}

TEST_F(MatchRivalsTest, DeathsByAPlayerOutweighAsManyKillsOfAnother) {
  // Player 0 dies twice by 3 (score 3.0) and kills 5 twice (score 2.0).
  Lives({{0, 3}, {5, 0}, {0, 3}, {5, 0}});
  MatchData_WriteNemesis(0);
  EXPECT_EQ(Of(0, "nemesis"), 3u);
  EXPECT_EQ(Of(0, "nemesisDeaths"), 2u);
  // The rival who wins by deaths need not have been killed at all: player 0 has no kills of 3.
  EXPECT_EQ(Of(0, "nemesisKills"), 0u);
  // Player 5's nemesis is 0: two deaths by it.
  MatchData_WriteNemesis(5);
  EXPECT_EQ(Of(5, "nemesis"), 0u);
  EXPECT_EQ(Of(5, "nemesisDeaths"), 2u);
}

// The uncounted lives would change both answers: they would make 2 the nemesis of 1, and 1 the
// most killed opponent of 2.
TEST_F(MatchRivalsTest, LivesPastTheCountAndOwnDeathsAreNotCounted) {
  // Only the first life counts; player 1's suicide makes no nemesis.
  Lives({{1, 1}, {1, 2}, {1, 2}}, 1);
  MatchData_WriteNemesis(1);
  EXPECT_EQ(Of(1, "nemesis"), MATCHRIVALS_NONE);
  MatchData_WriteMostKilled(2);
  EXPECT_EQ(Of(2, "mostKilledPlayer"), MATCHRIVALS_NONE);
}

// The one life would make 3 the nemesis of player 0 if the rivals were written, so 0 shows an
// untouched record.
TEST_F(MatchRivalsTest, OutsideAnOnlineMatchNothingIsWritten) {
  Live_SetOnlineGame(false);
  Lives({{0, 3}});
  MatchData_WriteRivals();
  EXPECT_EQ(Of(0, "nemesis"), 0u);
}

}  // namespace
