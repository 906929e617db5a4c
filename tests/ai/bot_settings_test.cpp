// What the scripts set on a bot from outside, on a started level: which goal replaces which, a
// goal asked for twice, node goals, the look point's priorities, the movement style of a
// personality, the difficulty settings, the script flags and the words of the name tables.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "ai/ai_enthandle.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_settings.h"
#include "ai/path/path_nodes.h"
#include "ai/sv_bot.h"
#include "ai_fixture.h"
#include "bgame/bg_entity_types.h"
#include "path_graph_fixture.h"

namespace {

// Drives the bot setters directly and reads the result back from the brain's own fields, with no
// server frame run in between. A test asks Bot() for a brain on a started level, puts it in a
// starting state through a setter or by writing fields, makes the call under test and checks what
// was stored. Table tests ask for a brain again for each row, so no goal, look or flag carries
// over from the row before. UseGraph has to come before any check that names a path node.
class BotSettingsTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    SentientLevelTest::SetUp();
    // The look tests count from this clock: a look of 1000 ms set now must end at 11000, and one
    // ending at 9999 is already over.
    SetTime(10000);
  }
  // The path nodes are shut down while graphs_ still exists, since the fixture's members are
  // destroyed only after TearDown returns. It runs for tests that never loaded a graph too.
  void TearDown() override {
    Path_ShutdownNodes();
    SentientLevelTest::TearDown();
  }
  // The memset wipes the whole brain, including the links to its entity and sentient, so these and
  // the team are put back by hand. Whatever a test then finds set was set by that test.
  BotBrain* Bot() {
    const float at[3] = {};
    GameEntity* ent = Agent(0, 1, at, {})->ent;
    BotBrain* brain = BotBrain_ForEntity(ent);
    std::memset(brain, 0, sizeof(*brain));
    brain->ent = ent;
    brain->sentient = ent->sentient;
    brain->team = 1;
    return brain;
  }
  // One Path_SpawnNode call is made for each node in the data. UseGraph(3, 1) gives nodes 0 to 2.
  void UseGraph(int width, int height) {
    GraphData& g = graphs_.emplace_back(width, height);
    Path_UseData("mp_test", &g.data);
    for (uint32_t i = 0; i < g.data.nodeCount; i++) Path_SpawnNode();
  }
  // The type comes before the radius here, the reverse of SV_BotSetGoalPos. A null yaw means a
  // goal without a facing, which is not the same as a yaw of 0.
  static bool Goal(BotBrain* brain, float x, int type, float radius = 32.0f, const float* yaw = nullptr) {
    const float pos[3] = {x, 0.0f, 0.0f};
    return SV_BotSetGoalPos(brain, pos, radius, type, yaw, -1.0f, false);
  }
  // A deque, because Path_UseData is handed a pointer into the element: adding another graph at
  // the end must not move the earlier ones, as a vector could.
  std::deque<GraphData> graphs_;
};

TEST_F(BotSettingsTest, AGoalIsReplacedOnlyByOneOfTheSameOrALaterType) {
  struct Case {
    const char* current;
    const char* next;
    bool taken;
  };
  const Case cases[] = {
      {"none", "hunt", true},         {"camp", "hunt", false},    {"camp", "camp", true},
      {"camp", "tactical", true},     {"critical", "tactical", true}, {"tactical", "critical", false},
      {"guard", "objective", true},   {"tactical", "none", false},
  };
  for (const Case& c : cases) {
    BotBrain* bot = Bot();
    if (std::strcmp(c.current, "none") != 0) {
      ASSERT_TRUE(Goal(bot, 100.0f, BotName_ToGoalPriority(c.current)));
    }
    // The second goal lies 200 units from the first, so a refusal comes from the type and not from
    // the rule against repeating a goal. Camp at 100 followed by hunt at 300 must leave both the
    // type and the position of camp.
    EXPECT_EQ(Goal(bot, 300.0f, BotName_ToGoalPriority(c.next)), c.taken) << c.current << " then " << c.next;
    EXPECT_STREQ(SV_BotGoalTypeName(bot), c.taken ? c.next : c.current);
    EXPECT_EQ(bot->goalPos[0], c.taken ? 300.0f : (std::strcmp(c.current, "none") ? 100.0f : 0.0f));
  }
}

TEST_F(BotSettingsTest, AGoalAskedForAgainIsRefusedUnlessItMovesOrChangesRadiusOrYaw) {
  struct Case {
    float x, radius;
    bool withYaw;
    float yaw;
    bool taken;
  };
  const Case cases[] = {
      {100.0f, 32.0f, false, 0.0f, false},  // the same goal
      {100.05f, 32.0f, false, 0.0f, false}, // within 0.1 units
      {100.2f, 32.0f, false, 0.0f, true},
      {100.0f, 48.0f, false, 0.0f, true},
      {100.0f, 32.0f, true, 90.0f, true},   // a yaw added
  };
  for (const Case& c : cases) {
    BotBrain* bot = Bot();
    ASSERT_TRUE(Goal(bot, 100.0f, 2));
    // Cleared so that the yaw flag checked below can only come from the second call.
    bot->stateFlags = 0;
    const float* yaw = c.withYaw ? &c.yaw : nullptr;
    EXPECT_EQ(Goal(bot, c.x, 2, c.radius, yaw), c.taken) << c.x << " " << c.radius;
    // Goal() passes -1 as the last distance, and the brain must then hold this minimum, whether or
    // not the second goal was taken.
    EXPECT_EQ(bot->goalMinRadius, BOT_GOAL_MIN_APPROACH);
    EXPECT_EQ((bot->stateFlags & BOT_STATE_FACE_GOAL_YAW) != 0, c.taken && c.withYaw);
  }
  // A yaw removed or changed replaces the goal too; the same yaw does not.
  BotBrain* bot = Bot();
  const float yaw = 45.0f, other = 50.0f;
  // The calls from here on share one brain, so each is compared with the last goal accepted: 45 is
  // set, 45 again is refused, 50 replaces it, and no yaw replaces 50.
  ASSERT_TRUE(Goal(bot, 100.0f, 2, 32.0f, &yaw));
  EXPECT_FALSE(Goal(bot, 100.0f, 2, 32.0f, &yaw));
  EXPECT_TRUE(Goal(bot, 100.0f, 2, 32.0f, &other));
  EXPECT_EQ(SV_BotGetGoalYaw(bot), 50.0f);
  EXPECT_TRUE(Goal(bot, 100.0f, 2, 32.0f, nullptr));
  EXPECT_FALSE(bot->stateFlags & BOT_STATE_FACE_GOAL_YAW);
  SV_BotClearGoal(bot);
  EXPECT_FALSE(SV_BotHasGoal(bot));
  EXPECT_STREQ(SV_BotGoalTypeName(bot), "none");
}

TEST_F(BotSettingsTest, ANodeGoalTakesTheNodesOriginAndIsRefusedForTheSameNodeAndYaw) {
  UseGraph(3, 1);
  BotBrain* bot = Bot();
  EXPECT_FALSE(SV_BotSetGoalNode(bot, -1, 0.0f, 2, nullptr, -1.0f, false));
  EXPECT_FALSE(SV_BotSetGoalNode(bot, 7, 0.0f, 2, nullptr, -1.0f, false)) << "no such node";
  // The two refused calls above left no goal behind that could block this one.
  ASSERT_TRUE(SV_BotSetGoalNode(bot, 2, 0.0f, 2, nullptr, -1.0f, false));
  EXPECT_EQ(SV_BotGetGoalNode(bot), Path_NodeFromIndex(2));
  // Nodes are 64 apart, so node 2 lies at 2 * 64 = 128.
  EXPECT_EQ(bot->goalPos[0], 128.0f);
  EXPECT_FALSE(SV_BotSetGoalNode(bot, 2, 0.0f, 2, nullptr, -1.0f, false));
  const float yaw = 90.0f;
  EXPECT_TRUE(SV_BotSetGoalNode(bot, 2, 0.0f, 2, &yaw, -1.0f, false)) << "the same node with a yaw";
  EXPECT_FALSE(SV_BotSetGoalNode(bot, 1, 0.0f, 1, nullptr, -1.0f, false)) << "an earlier type";
  // A point goal keeps the node it lies at apart from the node goal.
  EXPECT_TRUE(Goal(bot, 60.0f, 3));
  EXPECT_EQ(SV_BotGetGoalNode(bot), nullptr);
  // The point at 60 is 4 units from node 1 at 64 and 60 units from node 0.
  EXPECT_EQ(bot->goalEntNode, Path_NodeFromIndex(1));
}

TEST_F(BotSettingsTest, ALowerLookPointWaitsForAHigherOneToExpire) {
  struct Case {
    int32_t runningPriority;
    int32_t runningLeftMs;  // negative: expired
    int32_t newPriority;
    bool taken;
  };
  const Case cases[] = {
      {2, 500, 1, false}, {2, -1, 1, true}, {2, 0, 1, true}, {2, 500, 2, true}, {1, 500, 3, true},
  };
  for (const Case& c : cases) {
    BotBrain* bot = Bot();
    // The running look is written straight into the fields, because the setter could not be used
    // to start one that has already expired.
    bot->lookPoint[0] = 1.0f;
    bot->lookPoint[1] = 0.0f;
    bot->lookPoint[2] = 0.0f;
    // With 0 ms left the end equals the current time, and the table expects that to count as
    // expired: priority 1 then replaces priority 2.
    bot->lookUntil = 10000 + c.runningLeftMs;
    bot->lookPriority = c.runningPriority;
    const float point[3] = {5.0f, 6.0f, 7.0f};
    SV_BotSetLookPoint(bot, point, 1000, c.newPriority);
    EXPECT_EQ(bot->lookPoint[0], c.taken ? 5.0f : 1.0f) << c.runningPriority << " " << c.newPriority;
    EXPECT_EQ(bot->lookPriority, c.taken ? c.newPriority : c.runningPriority);
    if (c.taken) {
      EXPECT_EQ(bot->lookUntil, 11000);
    }
  }
  // A look of priority 3 or more ends the traversal's own look; no point drops the look.
  BotBrain* bot = Bot();
  // Two bits are set to show that only 0x1 is cleared and the rest of the traversal state
  // survives.
  bot->traversal = 0x1 | 0x2;
  const float point[3] = {1.0f, 2.0f, 3.0f};
  SV_BotSetLookPoint(bot, point, 1000, 3);
  EXPECT_EQ(bot->traversal, 0x2u);
  // The look of priority 3 still has 1000 ms to run, yet a null point with priority 0 ends it:
  // dropping a look does not wait for the running priority.
  SV_BotSetLookPoint(bot, nullptr, 0, 0);
  // One millisecond before now, so any later look finds this one expired.
  EXPECT_EQ(bot->lookUntil, 9999);
  EXPECT_EQ(bot->lookPriority, 0);
  EXPECT_EQ(bot->lookPoint[0], 0.0f);
}

TEST_F(BotSettingsTest, APersonalityGivesItsMovementStyle) {
  BotBrain* bot = Bot();
  SV_BotSetPersonality(bot, SV_BotPersonalityFromName("cqb"));
  EXPECT_EQ(bot->moveStyle, BOT_PATH_CQB);
  EXPECT_STREQ(SV_BotPersonalityName(bot), "cqb");
  SV_BotSetPersonality(bot, SV_BotPersonalityFromName("camper"));
  EXPECT_EQ(bot->moveStyle, BOT_PATH_DEFAULT);
  bool traffic = false, edges = false;
  // The style is drawn at random, so the call is repeated. With even chances, 64 draws that all
  // agree have a probability of 2 in 2^64.
  for (int i = 0; i < 64; i++) {
    SV_BotSetPersonality(bot, i % 2 ? BOT_PERSONALITY_DEFAULT : BOT_PERSONALITY_RUN_AND_GUN);
    // Ruling out any third style here lets the next line take "not traffic" to mean edges.
    ASSERT_TRUE(bot->moveStyle == BOT_PATH_HUNT_TRAFFIC || bot->moveStyle == BOT_PATH_HUNT_EDGES);
    (bot->moveStyle == BOT_PATH_HUNT_TRAFFIC ? traffic : edges) = true;
  }
  EXPECT_TRUE(traffic && edges) << "each with even chance";
}

TEST_F(BotSettingsTest, ADifficultySettingSetsAFlagForAnyValueButZero) {
  BotBrain* bot = Bot();
  bool found = false;
  EXPECT_TRUE(SV_BotSetDifficultySetting(bot, "adsAllowed", 0.5f));
  // A flag is kept as one bit, so 0.5 reads back as 1. A value setting such as meleeDist below
  // returns the number it was given.
  EXPECT_EQ(SV_BotGetDifficultySetting(bot, "adsAllowed", &found), 1.0f);
  EXPECT_TRUE(found);
  EXPECT_TRUE(bot->settings.difficultyFlags & BOT_DIFF_ADS_ALLOWED);
  EXPECT_TRUE(SV_BotSetDifficultySetting(bot, "adsAllowed", 0.0f));
  EXPECT_EQ(SV_BotGetDifficultySetting(bot, "adsAllowed", &found), 0.0f);
  EXPECT_TRUE(SV_BotSetDifficultySetting(bot, "meleeDist", 72.5f));
  EXPECT_EQ(SV_BotGetDifficultySetting(bot, "meleeDist", &found), 72.5f);
  EXPECT_FALSE(SV_BotSetDifficultySetting(bot, "noSuchKey", 1.0f));
  // An unknown key reads as 0, just like a flag that is off; only found tells them apart.
  EXPECT_EQ(SV_BotGetDifficultySetting(bot, "noSuchKey", &found), 0.0f);
  EXPECT_FALSE(found);
}

TEST_F(BotSettingsTest, ScriptFlagsSetTheirBitsAndAskForAReplanWhereTheyMust) {
  BotBrain* bot = Bot();
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("separation"), true);
  EXPECT_EQ(bot->botFlags, 0u) << "kept inverted";
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("separation"), false);
  EXPECT_EQ(bot->botFlags, 0x1u);
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("prefer_shield_out"), true);
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("only_headshots"), true);
  EXPECT_EQ(bot->botFlags, 0x1u | 0x400u | 0x40000u);
  // None of the three flags changed so far asks for a new path, so the request seen after
  // hide_indoors must come from that flag.
  EXPECT_FALSE(bot->repathFlags & BOT_REPATH_REQUESTED);
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("hide_indoors"), true);
  EXPECT_TRUE(bot->botFlags & 0x2u);
  EXPECT_TRUE(bot->repathFlags & BOT_REPATH_REQUESTED);
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("nope"), true);
  EXPECT_EQ(bot->botFlags, 0x1u | 0x2u | 0x400u | 0x40000u) << "a word outside the list changes nothing";

  // The explosives flag rolls the launcher wish again: a chance of 1 always wants launchers.
  bot->settings.difficultyValues[BOT_DV_LAUNCHER_COMBAT_CHANCE] = 1.0f;
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("encourage_explosive_use"), true);
  EXPECT_TRUE(bot->stateFlags & BOT_STATE_LAUNCHERS_IN_COMBAT);
  // A chance of -1 would lose any new roll, so a wish that survives the next call shows that no
  // roll was made.
  bot->settings.difficultyValues[BOT_DV_LAUNCHER_COMBAT_CHANCE] = -1.0f;
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("encourage_explosive_use"), true);
  EXPECT_TRUE(bot->stateFlags & BOT_STATE_LAUNCHERS_IN_COMBAT) << "no change, no new roll";
  // Turning the flag off is a change, and with the chance still at -1 the wish goes.
  SV_BotSetScriptFlag(bot, BotName_ToBotFlag("encourage_explosive_use"), false);
  EXPECT_FALSE(bot->stateFlags & BOT_STATE_LAUNCHERS_IN_COMBAT);
}

TEST_F(BotSettingsTest, TheServerGameAsksABotOrAgentButNoOtherEntityToReplan) {
  BotBrain* bot = Bot();
  SV_BotSetBrainFlag(bot->ent);
  EXPECT_TRUE(bot->repathFlags & BOT_REPATH_REQUESTED);
  SV_BotSetBrainFlag(At(0.0f));  // nothing to set, nothing breaks
  SV_BotSetBrainFlag(nullptr);
}

TEST_F(BotSettingsTest, AScriptEnemyBecomesTheEnemyAndIsDroppedOnlyWhileItStillIsIt) {
  BotBrain* bot = Bot();
  const float at[3] = {300.0f, 0.0f, 0.0f};
  GameEntity* foe = Agent(1, 2, at, {})->ent;
  GameEntity* other = Agent(2, 2, at, {})->ent;
  SV_BotSetScriptEnemy(bot, foe);
  EXPECT_EQ(EntHandle_GetEnt(&bot->sentient->enemy), foe);
  EXPECT_EQ(EntHandle_GetEnt(&bot->sentient->preferredEnemy), foe);
  EXPECT_EQ(bot->sentient->preferredEnemyWeight, 1.0f);
  SV_BotClearScriptEnemy(bot);
  EXPECT_EQ(EntHandle_GetEnt(&bot->sentient->enemy), nullptr);
  EXPECT_EQ(EntHandle_GetEnt(&bot->sentient->preferredEnemy), nullptr);
  EXPECT_EQ(bot->sentient->preferredEnemyWeight, 0.0f);
  // An enemy the bot chose since is kept.
  SV_BotSetScriptEnemy(bot, foe);
  // The bot's enemy is now other while the script's choice was foe, so clearing the script enemy
  // must leave the current enemy alone.
  Sentient_SetEnemy(bot->sentient, other, false);
  SV_BotClearScriptEnemy(bot);
  EXPECT_EQ(EntHandle_GetEnt(&bot->sentient->enemy), other);
}

TEST_F(BotSettingsTest, AWordOutsideItsTableGivesTheNotFoundIndex) {
  // The capital letter shows that the lookup ignores case, as RUN_AND_GUN does for personalities.
  EXPECT_EQ(SV_BotDifficultyFromName("Veteran"), 3);
  EXPECT_EQ(SV_BotDifficultyFromName("default"), 4);
  EXPECT_EQ(SV_BotDifficultyFromName("nightmare"), BOT_DIFFICULTY_NOT_FOUND);
  EXPECT_EQ(SV_BotDifficultyFromName(nullptr), BOT_DIFFICULTY_NOT_FOUND);
  EXPECT_STREQ(SV_BotDifficultyName(2), "hardened");
  // An index past "default" at 4 gives an empty string and not a null pointer.
  EXPECT_STREQ(SV_BotDifficultyName(5), "");
  EXPECT_EQ(SV_BotPersonalityFromName("RUN_AND_GUN"), 1);
  EXPECT_EQ(SV_BotPersonalityFromName("sniper"), BOT_PERSONALITY_NOT_FOUND);
}

}  // namespace
