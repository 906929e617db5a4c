// The bot brain's set-up: the difficulty table read into the brain (the project's own table and
// small tables that show the reading rules), the personality roll, the bot's name in its
// userinfo, the events a brain listens to, the action timers and the name tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ai/ai_events.h"
#include "ai/bot/bot_brain.h"
#include "ai_fixture.h"
#include "database/db_stringtable.h"
#include "database/db_test_support.h"
#include "core/text/info_string.h"
#include "playerdata/match_rules.h"
#include "server/server.h"
#include "server/sv_game.h"

namespace {

// The memory comes zeroed from calloc and no test here frees it, so the returned table stays valid
// after the helper returns. The pointer starts out null, which is what a caller gets if the parse
// never sets it.
const StringTable* Table(const char* csv) {
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv, &table, "mp/botDifficultyTable.csv", [](size_t size) { return std::calloc(1, size); });
  return table;
}

// A file that cannot be opened raises no error here and just yields an empty string, so the caller
// has to check for that before it parses.
std::string ProjectTableText() {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/mp/botDifficultyTable.csv");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The test framework builds a new fixture for each test, so every test starts with a brain set
// from empty braces, and values written to it by one test never reach the next.
class BotBrainTest : public SentientLevelTest {
 protected:
  BotBrain brain{};
};

TEST_F(BotBrainTest, TheProjectsTableFillsEveryFieldAndDefaultReadsRegular) {
  const std::string text = ProjectTableText();
  ASSERT_FALSE(text.empty());
  const StringTable* table = Table(text.c_str());
  ASSERT_EQ(StringTable_GetRowCount(table), BOT_DIFFICULTY_ROWS);
  // Column 0 holds the field's name. Every name has to resolve because a load stops at the first
  // unknown one, so a single misspelt row would leave all the rows below it unread.
  for (int row = 0; row < BOT_DIFFICULTY_ROWS; row++) {
    const char* name = StringTable_GetColumnValueForRow(table, row, 0);
    EXPECT_NE(BotDifficulty_FindField(name), nullptr) << name;
  }
  BotBrain regular{}, fallback{}, recruit{};
  BotBrain_LoadDifficultyFrom(&regular, table, 1);
  BotBrain_LoadDifficultyFrom(&fallback, table, BOT_DIFFICULTY_DEFAULT_LEVEL);
  BotBrain_LoadDifficultyFrom(&recruit, table, 0);
  // This compares raw bytes over the whole settings block, not just the fields read from the
  // table, so the brains must start from the same state for the result to mean anything.
  EXPECT_EQ(std::memcmp(&regular.settings, &fallback.settings, sizeof(regular.settings)), 0);
  EXPECT_NE(std::memcmp(&regular.settings, &recruit.settings, sizeof(regular.settings)), 0);
  EXPECT_EQ(recruit.settings.difficultyFlags & BOT_DIFF_ALLOW_GRENADES, 0u);
  EXPECT_NE(regular.settings.difficultyFlags & BOT_DIFF_ALLOW_GRENADES, 0u);
}

TEST_F(BotBrainTest, ReadingRulesForRowsAndCells) {
  // Level n reads column n + 1, since column 0 is the name. Level 1 therefore takes 200 and not
  // 100 for the reaction time.
  BotBrain_LoadDifficultyFrom(&brain, Table("allowGrenades,1,1\nreactionTime,100,200\n"), 1);
  EXPECT_EQ(brain.settings.difficultyFlags, BOT_DIFF_ALLOW_GRENADES);
  EXPECT_EQ(brain.settings.difficultyValues[BOT_DV_REACTION_TIME], 200.0f);
  // The 77 marks a value that no load has touched. It survives the first three cases, whose tables
  // have no yaw speed row, and the fourth overwrites it with 0.
  brain.settings.difficultyValues[BOT_DV_YAW_SPEED] = 77.0f;
  const struct {
    const char* what;
    const char* csv;
    uint32_t flags;
    float reaction, yaw;
  } cases[] = {
      {"a zero clears the flag", "allowGrenades,1,0\nreactionTime,1,2\n", 0, 2, 77},
      {"an unknown row ends the load", "adsAllowed,1,1\nnotAField,1,1\nreactionTime,1,9\n", BOT_DIFF_ADS_ALLOWED, 2, 77},
      {"names are case-blind", "REACTIONTIME,1,5\n", 0, 5, 77},
      {"a cell that is no number reads 0", "reactionTime,1,5ms\nyawSpeed,1,\n", 0, 0, 0},
      {"a short row reads 0", "reactionTime,1\n", 0, 0, 0},
  };
  // The cases run in order on one brain, and later ones rely on what earlier ones left. Values not
  // named in a table persist, as with the 2 still there in the second case, but flags are rebuilt
  // on each load: the third case has no flag row and ends with 0.
  for (const auto& c : cases) {
    BotBrain_LoadDifficultyFrom(&brain, Table(c.csv), 1);
    EXPECT_EQ(brain.settings.difficultyFlags, c.flags) << c.what;
    EXPECT_EQ(brain.settings.difficultyValues[BOT_DV_REACTION_TIME], c.reaction) << c.what;
    EXPECT_EQ(brain.settings.difficultyValues[BOT_DV_YAW_SPEED], c.yaw) << c.what;
  }
  // Level 9 would need column 10 of a three-column table. The old 3 stays, unlike the short row
  // read at level 1 above, which stored 0.
  brain.settings.difficultyValues[BOT_DV_REACTION_TIME] = 3.0f;
  BotBrain_LoadDifficultyFrom(&brain, Table("reactionTime,1,5\n"), 9);
  EXPECT_EQ(brain.settings.difficultyValues[BOT_DV_REACTION_TIME], 3.0f) << "no column past the table is read";
}

TEST_F(BotBrainTest, InitKeepsTheSettingsAndListensToItsEvents) {
  const float at[3] = {0, 0, 0};
  BotBrain* agent = Agent(0, 1, at, {});
  // These values are planted before a second init to tell apart what it keeps from what it clears:
  // the settings survive, while the info slot goes back to 0.
  agent->settings.difficultyValues[BOT_DV_REACTION_TIME] = 123.0f;
  agent->settings.personality = 3;
  agent->infos[4].lastKnownTime = 99;
  agent->settings.difficultyValues[BOT_DV_LAUNCHER_COMBAT_CHANCE] = 1.0f;
  BotBrain_Init(agent, agent->ent);
  EXPECT_EQ(agent->settings.difficultyValues[BOT_DV_REACTION_TIME], 123.0f);
  EXPECT_EQ(agent->settings.personality, 3);
  EXPECT_EQ(agent->infos[4].lastKnownTime, 0);
  EXPECT_EQ(agent->sentient->brain, agent);
  EXPECT_NE(agent->stateFlags & BOT_STATE_LAUNCHERS_IN_COMBAT, 0u) << "a chance of 1 always rolls";
  // The cosine is blended towards 1, so a view cosine of 0.5 gives 0.28 + 0.44 = 0.72.
  EXPECT_FLOAT_EQ(agent->peripheralConeCos, agent->viewConeCos * 0.56f + 0.44f);
  BotBrain_RegisterEvents(agent);
  // A hard assert, because listener 0 is read next. In its mask, event n is bit n: the six given
  // by number are 2, 3, 4, 21, 24 and 27, which makes fifteen bits with the named ones.
  ASSERT_EQ(AI_GetEventListenerCount(), 1);
  // The nine named events (5, 7, 8, 9, 11, 12, 13, 16, 18) and six by number.
  EXPECT_EQ(AI_GetEventListener(0)->eventMask, 0x09253bbcu);
}

TEST_F(BotBrainTest, PersonalitiesFollowTheAdvancedFlag) {
  // Level 0 reads the first cell, 0, and level 1 the second, 1, so changing the level in the match
  // rules is enough to switch the flag.
  TestRegisterStringTable(BOT_DIFFICULTY_TABLE, "advancedPersonality,0,1,0,0\n");
  // This points into the live match rules, which outlast the test, so the old value is kept and
  // put back at the end.
  uint8_t* level = &MatchRules_GetActiveData()->botsDifficulty[0];
  const uint8_t kept = *level;
  for (const bool advanced : {false, true}) {
    bool seen[4] = {};
    *level = advanced ? 1 : 0;
    // The roll is random, so it is repeated until missing a possible personality is very unlikely.
    // The result indexes a four-entry array and must stay within 0 to 3.
    for (int i = 0; i < 400; i++) {
      BotBrain_ResetForSpawn(&brain);
      seen[brain.settings.personality] = true;
      EXPECT_EQ(brain.settings.spawnBytes[0], 0xff);
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    EXPECT_EQ(seen[2] || seen[3], advanced) << "advanced " << advanced;
    EXPECT_EQ(brain.settings.difficulty, *level);
  }
  *level = kept;
}

TEST_F(BotBrainTest, ActionTimersAndNameTables) {
  SetTime(1000);
  BotBrain_SetActionTimer(&brain, 3, 250);
  BotBrain_SetActionTimer(&brain, 8, 50);
  BotBrain_SetActionTimer(&brain, 0, 10);
  // Deadlines are the current time plus the duration, such as 1000 + 50 = 1050. Three timers were
  // set but only two bits are on, so don't expect one bit per action.
  EXPECT_EQ(brain.actionFlags, 4u | 64u);
  EXPECT_EQ(brain.useUntil, 1010);
  EXPECT_EQ(brain.throwHoldUntil, 1050);
  BotBrain_ClearActionTimer(&brain, 8);
  EXPECT_EQ(brain.actionFlags, 4u);
  // Clearing moves the deadline to the current time rather than to 0.
  EXPECT_EQ(brain.throwHoldUntil, 1000);

  const struct {
    int (*lookup)(const char*);
    const char* text;
    int value;
  } names[] = {
      {BotName_ToGoalPriority, "Critical", 5}, {BotName_ToGoalPriority, "nope", 0},
      {BotName_ToPathStyle, "hunt_edges", 6},  {BotName_ToPathStyle, "nope", 10},
      {BotName_ToPathRequestKind, "script_forced", 6}, {BotName_ToPathRequestKind, "nope", 7},
      {BotName_ToMemoryFlag, "investigated", 4}, {BotName_ToMemoryFlag, "nope", 0},
      {BotName_ToBotFlag, "only_headshots", 16}, {BotName_ToBotFlag, "nope", 17},
      {BotName_ToComparison, "<", 1},           {BotName_ToEntityRelation, "nope", 5},
  };
  // An unknown name gives a fallback that differs by table, such as 0 for a goal priority but 10
  // for a path style, so callers can't test for one common failure value.
  for (const auto& n : names) EXPECT_EQ(n.lookup(n.text), n.value) << n.text;
  EXPECT_EQ(BotPathStyle_Scales(BOT_PATH_OVERWATCH)[1], -4.0f);
}

TEST_F(BotBrainTest, ABotsBadUserinfoIsReplacedBeforeItsName) {
  const int32_t clients = g_svs.clientCount;
  g_svs.clientCount = SV_MAX_CLIENTS;
  GameEntity* ent = &G_GetEntities()[2];
  ent->s.number = 2;
  brain.ent = ent;
  // A semicolon or a quote in the userinfo gets the whole string replaced, which is why the rate
  // is gone in the first two cases. An empty bot name then leaves the replacement's own name in
  // place.
  const struct {
    const char* info;
    const char* name;
    const char* name_;  // the name the userinfo then holds
    const char* rate;
  } cases[] = {
      {"\\name\\old;quit\\rate\\25000", "bot1", "bot1", ""},
      {"\\name\\a\"b\\rate\\25000", "", "badinfo", ""},
      {"\\name\\old\\rate\\25000", "bot2", "bot2", "25000"},
  };
  for (const auto& c : cases) {
    SV_SetUserinfo(2, c.info);
    Bot_SetName(&brain, c.name);
    char info[SV_USERINFO_SIZE];
    SV_GetUserinfo(2, info, sizeof(info));
    EXPECT_STREQ(Info_ValueForKey(info, Info_HashKeyName("name")), c.name_) << c.info;
    EXPECT_STREQ(Info_ValueForKey(info, Info_HashKeyName("rate")), c.rate) << c.info;
    EXPECT_STREQ(g_svs.clients[2].name, c.name_) << c.info;
  }
  // The checks above are all non-fatal, so this restore is reached even when one of them fails.
  g_svs.clientCount = clients;
}

}  // namespace

namespace {

TEST_F(BotBrainTest, WhichEntitiesAreAIAndTheThinkTurn) {
  GameEntity* ent = &G_GetEntities()[3];
  G_InitEntity(ent);
  ent->client = G_GetClient(3);
  Sentient* s = Sentient_(ent, 1, SENTIENT_KIND_PLAYER);
  ASSERT_NE(s, nullptr);
  // Each change breaks one condition of a state that otherwise counts as AI, so a wrong answer
  // points at a single check.
  const struct {
    const char* what;
    void (*change)(GameEntity*);
    bool ai;
  } cases[] = {
      {"connected and playing", [](GameEntity*) {}, true},
      {"dead", [](GameEntity* e) { e->client->sessionstate = 1; }, false},
      {"viewing another", [](GameEntity* e) { e->client->ps.clientNum = 5; }, false},
      {"still connecting", [](GameEntity* e) { e->client->connected = 1; }, false},
      {"its slot not active", [](GameEntity*) { g_svs.clients[3].state = CS_PRIMED; }, false},
      {"a spectator's team", [](GameEntity* e) { e->sentient->team = 3; }, false},
      {"an invisible entity", [](GameEntity* e) { e->s.eType = ET_INVISIBLE; }, false},
  };
  // All six fields are set again on every pass, since a change left over from the case before
  // would make the next one false for the wrong reason.
  for (const auto& c : cases) {
    ent->client->connected = 2;
    ent->client->sessionstate = 0;
    ent->client->ps.clientNum = 3;
    g_svs.clients[3].state = CS_ACTIVE;
    ent->sentient->team = 1;
    ent->s.eType = 0;
    c.change(ent);
    EXPECT_EQ(BotBrain_IsAIEntity(ent), c.ai) << c.what;
  }
  g_svs.clients[3].state = CS_FREE;
  const int turn = Bot_GetThinkTurn();
  // The argument says who is giving up the turn. A number other than the current holder's leaves
  // the turn where it was.
  Bot_AdvanceThinkTurn(turn + 1);
  EXPECT_EQ(Bot_GetThinkTurn(), turn) << "not the holder's call";
}

}  // namespace
