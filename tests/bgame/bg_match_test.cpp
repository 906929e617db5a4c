/*
 * Checks the match queries: which settings let bots and agents in, the checksum over the data
 * tables, spawn point changes read from a CSV table, and dropping a point to the ground. The
 * fixture starts each case from restarted dvars, cleared match rules and an online game, and the
 * cases then change that shared state directly before calling the BG functions. The spawn and drop
 * cases swap in a trace over a flat floor and ceiling, so their expected heights can be worked out
 * by hand. The last check goes to an empty collision map instead.
 */
#include "bgame/bg_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_environment.h"
#include "collision/cm_builder.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "online/platform/live_error.h"
#include "playerdata/match_rules.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

// Bitwise CRC-32 (reflected 0xEDB88320), continued from a running value.
uint32_t Crc(uint32_t running, const std::string& data) {
  // The running value is inverted on the way in and the result on the way out, so a result can be
  // fed to the next call: Crc(Crc(0, "a"), "b") equals Crc(0, "ab").
  uint32_t crc = ~running;
  for (unsigned char c : data) {
    crc ^= c;
    // 0 - (crc & 1) is all ones for a set low bit and zero otherwise, so the polynomial is mixed
    // in only when the bit shifted out was 1.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

class BgMatch : public DatabaseTest {
 protected:
  void SetUp() override {
    // A local static is initialised once, so the main thread call runs for the first case of this
    // fixture and not again.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    DatabaseTest::SetUp();
    Dvar_Shutdown();
    Dvar_Init();
    Dvar_RegisterBool(BG_DVAR_BOTS_OVERRIDE, "", false, 0);
    MatchRules_ResetActiveData();
    *MatchRules_GetEditableData() = MatchRulesData{};
    // Online is the starting point because an offline game by itself turns bots on.
    Live_SetOnlineGame(true);
  }
  void TearDown() override {
    Live_SetOnlineGame(false);
    BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, nullptr);
    DatabaseTest::TearDown();
    Dvar_Shutdown();
    // Tables made by Table point into these blocks and must not be used from here on.
    TableBlocks().clear();
  }
  // A table's blocks last until the case ends.
  static StringTable* Table(const char* csv) {
    StringTable* table = nullptr;
    // The parser gets its memory from this lambda, which leaves the ownership with TableBlocks, so
    // callers free nothing. The file name is the one that the row error in the spawn case quotes.
    StringTable_ParseCsv(csv, &table, "mp/spawnMod.csv", [](size_t size) -> void* {
      TableBlocks().push_back(std::make_unique<uint8_t[]>(size));
      return TableBlocks().back().get();
    });
    return table;
  }
  // Growing the vector moves the owning pointers and not the bytes, so blocks handed out earlier
  // stay where they are.
  static std::vector<std::unique_ptr<uint8_t[]>>& TableBlocks() {
    static std::vector<std::unique_ptr<uint8_t[]>> blocks;
    return blocks;
  }
};

// The client game's trace over a floor at z = 0 under a ceiling at z = 300.
void FloorTrace(TraceResult* result, const float* start, const float* end, const Bounds*, uint16_t, uint32_t,
                uint32_t) {
  *result = TraceResult{};
  result->fraction = 1.0f;
  result->hitId = 2047;
  const float dz = end[2] - start[2];
  // A move down can only meet the floor and a move up only the ceiling. The product below is
  // negative only when start and end lie strictly on either side, so touching a plane is no hit.
  // From 40 to -60 the fraction is (0 - 40) / -100 = 0.4.
  const float stop = dz < 0 ? 0.0f : 300.0f;
  if (dz != 0 && (end[2] - stop) * (start[2] - stop) < 0) result->fraction = (stop - start[2]) / dz;
}

}  // namespace

TEST_F(BgMatch, BotsAndAgentsFollowTheMatchRulesAndTheGameKind) {
  // Fetched once and written through after every reset below, so the test relies on the active
  // rules keeping their address.
  MatchRulesData* rules = MatchRules_GetActiveData();
  EXPECT_FALSE(BG_BotsEnabled());
  EXPECT_FALSE(BG_BotsEnabledNoAgents());
  EXPECT_FALSE(BG_AreBotsAllowed());
  EXPECT_FALSE(BG_AgentsEnabled());

  rules->agents = 1;
  EXPECT_TRUE(BG_AgentsEnabled());
  EXPECT_TRUE(BG_BotsEnabled());
  EXPECT_FALSE(BG_BotsEnabledNoAgents());
  rules->agents = 0;

  // The last field is what BG_AreBotsAllowed gives: the two rules enable bots without allowing
  // them, while an offline game or the override does both.
  const struct {
    const char* what;
    void (*enable)(MatchRulesData*);
    bool allowed;
  } causes[] = {
      {"connect type", [](MatchRulesData* r) { r->botsConnectType = 2; }, false},
      {"rule word", [](MatchRulesData* r) { r->ruleWord = 0x10; }, false},
      {"offline game", [](MatchRulesData*) { Live_SetOnlineGame(false); }, true},
      {"override", [](MatchRulesData*) { Dvar_SetBool(Dvar_FindByHash(BG_DVAR_BOTS_OVERRIDE), true); }, true},
  };
  for (const auto& c : causes) {
    // The rules, the online flag and the dvar are global, so the previous cause is undone first;
    // otherwise it could enable the bots in place of the row under test.
    MatchRules_ResetActiveData();
    Live_SetOnlineGame(true);
    Dvar_SetBool(Dvar_FindByHash(BG_DVAR_BOTS_OVERRIDE), false);
    c.enable(rules);
    EXPECT_TRUE(BG_BotsEnabled()) << c.what;
    EXPECT_TRUE(BG_BotsEnabledNoAgents()) << c.what;
    EXPECT_EQ(BG_AreBotsAllowed(), c.allowed) << c.what;
  }
  EXPECT_TRUE(BG_BotsOverride());
}

TEST_F(BgMatch, BotSettingsReadTheActiveRulesAndWriteTheEditableOnes) {
  MatchRulesData* active = MatchRules_GetActiveData();
  active->botsConnectType = 3;
  active->botsDifficulty[1] = 2;
  active->botsTeamLimit[0] = 6;
  EXPECT_EQ(BG_GetBotsConnectType(), 3);
  EXPECT_EQ(BG_GetBotsDifficulty(1), 2);
  EXPECT_EQ(BG_GetBotsTeamLimit(0), 6);
  EXPECT_EQ(BG_GetBotsTeamLimit(2), 0);
  EXPECT_EQ(BG_GetBotsDifficulty(-1), 0);

  MatchRulesData* editable = MatchRules_GetEditableData();
  // Starting from 9 tells a clamp to 0 from a write that did not happen.
  editable->botsTeamLimit[1] = 9;
  BG_SetBotsTeamLimit(1, -3);
  EXPECT_EQ(editable->botsTeamLimit[1], 0);
  // Held at 255; cut to its low byte, 300 would have become 44.
  BG_SetBotsDifficulty(0, 300);
  EXPECT_EQ(editable->botsDifficulty[0], 255);
  BG_SetBotsDifficulty(2, 1);
  EXPECT_EQ(editable->botsDifficulty[1], 0);
  // The setter touches only the editable copy, so the getter still gives the active 3.
  BG_SetBotsConnectType(1);
  EXPECT_EQ(editable->botsConnectType, 1);
  EXPECT_EQ(BG_GetBotsConnectType(), 3);
}

TEST_F(BgMatch, DataTableChecksumChainsOverTheTables) {
  BeginZone(1, "code_pre_gfx_mp", 0x1);
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  TestRegisterStringTable("mp/perktable.csv", "0,specialty_a,icon\n1,specialty_b,icon2\n");
  TestRegisterStringTable("mp/omnvars.csv", "ui_x,1\n");
  // Cells column by column after the name; a missing table is the default under its name.
  const std::map<std::string, std::string> cells = {
      {"mp/perktable.csv", "01specialty_aspecialty_biconicon2"}, {"mp/omnvars.csv", "ui_x1"}};
  // The chain starts at the content of the day's checksum, whatever the engine's hooks give.
  uint32_t expected = g_bgEnvironment.contentChecksum(0);
  // The order of the names counts, since each CRC continues from the one before.
  for (const char* name : g_dataTableChecksumNames) {
    const auto found = cells.find(name);
    expected = Crc(expected, std::string(name) + (found == cells.end() ? "default" : found->second));
  }
  EXPECT_EQ(BG_GetDataTableChecksum(), expected);
}

TEST_F(BgMatch, SpawnModificationsMoveSkipOrKeepAPoint) {
  // The lambda is called on the spot and returns a static copy of the row, so the pointer stays
  // good after it; only the trace differs from the callbacks in use.
  BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, [] {
    static GameModuleCallbacks row = *BG_GetGameModuleCallbacks(GAME_MODULE_CGAME);
    row.trace = FloorTrace;
    return &row;
  }());
  // Interning makes these names script strings before the table is read. unknown_name_x is not
  // interned here, so its output stays 0.
  const uint32_t war = SL_GetString("war", 0);
  const uint32_t dom = SL_GetString("dom", 0);
  const uint32_t alpha = SL_GetString("alpha_spawn", 0);
  const uint32_t gamma = SL_GetString("gamma_spawn", 0);
  // Columns: point, action, three for the position, three for the angles, the match type, then up
  // to three names. The error text counts rows and columns from 0, which makes the last line row 7
  // and 'two' column 3.
  StringTable* table = Table(
      "spawn:1,move,10,20,40,0,90,0,war,alpha_spawn,unknown_name_x,gamma_spawn\n"
      "spawn:2,skip,,,,,,,war\n"
      "spawn:2,move,1,2,3,4,5,6,dom\n"
      "spawn:3,move,1,2,3,4,5,6,war\n"
      "spawn:3,move,7,8,100,0,0,0,war\n"
      "spawn:4,flip,1,2,3,4,5,6,war\n"
      "spawn:5,move,,,,,,,war,alpha_spawn\n"
      "spawn:6,move,1,two,3,4,5,6,war\n");
  struct Result {
    bool kept;
    float origin[3], angles[3];
    uint32_t names[3];
  };
  auto run = [&](int number, uint32_t match) {
    // The -1 values show which outputs the call left alone.
    Result r = {false, {-1, -1, -1}, {-1, -1, -1}, {0, 0, 0}};
    r.kept = BG_GetSpawnModification(table, "spawn", number, match, r.origin, r.angles, &r.names[0], &r.names[1],
                                     &r.names[2], true);
    return r;
  };
  Result r = run(1, war);
  EXPECT_TRUE(r.kept);
  EXPECT_FLOAT_EQ(r.origin[0], 10);
  EXPECT_FLOAT_EQ(r.origin[1], 20);
  EXPECT_FLOAT_EQ(r.origin[2], 0);  // dropped onto the floor
  EXPECT_FLOAT_EQ(r.angles[1], 90);
  EXPECT_EQ(r.names[0], alpha);
  EXPECT_EQ(r.names[1], 0u);  // not a script string: left as it was
  EXPECT_EQ(r.names[2], gamma);

  // The skip row is for war only; dom passes over it to the move row with the same number.
  EXPECT_FALSE(run(2, war).kept);
  r = run(2, dom);
  EXPECT_TRUE(r.kept);
  EXPECT_FLOAT_EQ(r.angles[2], 6);
  // Another match or number: unchanged.
  r = run(1, dom);
  EXPECT_TRUE(r.kept);
  EXPECT_FLOAT_EQ(r.origin[0], -1);
  EXPECT_TRUE(run(9, war).kept);
  // The later row wins.
  EXPECT_FLOAT_EQ(run(3, war).origin[0], 7);
  // Another action keeps the point as it is; a move without a position only names.
  r = run(4, war);
  EXPECT_TRUE(r.kept);
  EXPECT_FLOAT_EQ(r.origin[0], -1);
  r = run(5, war);
  EXPECT_FLOAT_EQ(r.origin[0], -1);
  EXPECT_EQ(r.names[0], alpha);
  Q7_EXPECT_COM_ERROR(run(6, war), ERR_DROP, "mp/spawnMod.csv row 7: 'two' in column 3 is not a number");

  float origin[3] = {1, 2, 3}, angles[3] = {};
  EXPECT_TRUE(BG_GetSpawnModification(nullptr, "spawn", 2, war, origin, angles, nullptr, nullptr, nullptr, true));
  EXPECT_TRUE(BG_GetSpawnModification(Table("# nothing\n"), "spawn", 2, war, origin, angles, nullptr, nullptr,
                                      nullptr, true));
  EXPECT_FALSE(BG_GetSpawnModification(table, "spawn", 2, war, origin, angles, nullptr, nullptr, nullptr, false));
}

TEST_F(BgMatch, DropToGroundTracesUpThenDown) {
  BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, [] {
    static GameModuleCallbacks row = *BG_GetGameModuleCallbacks(GAME_MODULE_CGAME);
    row.trace = FloorTrace;
    return &row;
  }());
  // The raise of 128 takes -50 to 78, above the floor, and stops 250 at the ceiling's 300; both
  // then fall to 0. From 400 the ceiling is already below, and this trace ignores it on the way
  // down.
  const struct {
    float z, dropped;
  } cases[] = {{40, 0}, {250, 0}, {-50, 0}, {400, 0}};
  for (const auto& c : cases) {
    float origin[3] = {5, 6, c.z};
    BG_DropToGround(origin, true);
    EXPECT_FLOAT_EQ(origin[2], c.dropped) << c.z;
    EXPECT_FLOAT_EQ(origin[0], 5);
  }
  // The game logic traces the server's world: an empty one gives a raise of 128, then the
  // whole depth.
  static CmMapBuilder empty;
  CmInstall(&empty);
  float origin[3] = {0, 0, 10};
  BG_DropToGround(origin, false);
  // Nothing stops either trace: 10 + 128 = 138, then 262144 down.
  EXPECT_FLOAT_EQ(origin[2], 10 + 128 - 262144);
}
