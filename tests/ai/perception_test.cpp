// A brain's perception on a started level: which candidates the sight scan checks and how few
// traces it spends, and the enemy choice (forced targets, ignored groups, freed sentients, the
// period of the choice).

#include <gtest/gtest.h>

#include "ai/ai_perception.h"
#include "ai/ai_threatbias.h"
#include "ai_fixture.h"
#include "bgame/bg_entity_types.h"
#include "core/config/dvar.h"
#include "script/scr_stringlist.h"

namespace {

class PerceptionTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    SentientLevelTest::SetUp();
    Brain_RegisterDvars();
    const float at[3] = {0, 0, 0};
    brain = Agent(0, 1, at, {});
    brain->maxsightdistsqrd = 1e9f;
    brain->farRecheckMs = 100;
    SetInterval(0);
  }
  void TearDown() override {
    SetInterval(500);
    SentientLevelTest::TearDown();
  }
  static void SetInterval(int ms) { Dvar_SetIntByHash(Dvar_HashName("ai_threatUpdateInterval"), "ai_threatUpdateInterval", ms); }
  // An allied player the brain knows of now (a bot's brain targets only combatants).
  Sentient* Known(float x) {
    GameEntity* ent = At(x);
    ent->s.eType = ET_PLAYER;
    ent->health = 100;
    Sentient* s = Sentient_(ent, 2);
    AI_SentientEvent(brain, s, BRAIN_REASON_GUNSHOT);
    return s;
  }
  GameEntity* Enemy() const { return EntHandle_GetEnt(&brain->sentient->enemy); }
  BotBrain* brain = nullptr;
};

TEST_F(PerceptionTest, TheScanSkipsACandidateAtTheBrainsOriginAndSpendsFewTraces) {
  SetTime(5000);
  Sentient* here = Sentient_(At(0), 2);
  Sentient* far1 = Sentient_(At(2000), 2);
  Sentient* far2 = Sentient_(At(3000), 2);
  AI_UpdateAwareness(brain);
  EXPECT_EQ(Brain_GetRecord(brain, here)->lastCheckTime, 0u) << "d2 = 0 is never scanned";
  EXPECT_EQ(brain->sightTraceCount, 1u) << "one traced candidate ends the frame's scan";
  // The nearer one waited as long and has the higher priority.
  EXPECT_EQ(Brain_GetRecord(brain, far1)->lastCheckTime, 5000u);
  EXPECT_EQ(Brain_GetRecord(brain, far2)->lastCheckTime, 0u);
  SetTime(5050);
  AI_UpdateAwareness(brain);
  EXPECT_EQ(Brain_GetRecord(brain, far2)->lastCheckTime, 5050u) << "the one never checked comes next";
  EXPECT_EQ(Brain_GetRecord(brain, here)->lastCheckTime, 0u);
  // Within 512 units a bot or agent checks everyone due in one frame.
  Sentient* near1 = Sentient_(At(300), 2);
  Sentient* near2 = Sentient_(At(-300), 2);
  SetTime(6000);
  AI_UpdateAwareness(brain);
  EXPECT_EQ(Brain_GetRecord(brain, near1)->lastCheckTime, 6000u);
  EXPECT_EQ(Brain_GetRecord(brain, near2)->lastCheckTime, 6000u);
}

TEST_F(PerceptionTest, TheForcedTargetWinsAndIgnoredGroupsAreNeverTargeted) {
  SetTime(1000);
  // Both stand within 512 of where they were heard: both confirmed.
  Sentient* nearer = Known(100);
  Sentient* farther = Known(400);
  AI_UpdateEnemy(brain);
  EXPECT_EQ(Enemy(), nearer->ent) << "nearer scores higher";
  SentientHandle_SetSentient(&brain->forcedTarget, farther);
  AI_UpdateEnemy(brain);
  EXPECT_EQ(Enemy(), farther->ent);
  SentientHandle_SetSentient(&brain->forcedTarget, nullptr);

  // The brain's sentient stays in the default group 0; the script's groups come after it.
  ThreatBias_Reset();
  ASSERT_EQ(ThreatBias_CreateGroup(SL_GetString("hunters", 0)), 1);
  const int group = ThreatBias_CreateGroup(SL_GetString("ghosts", 0));
  ASSERT_EQ(group, 2);
  nearer->threatbiasgroup = group;
  farther->threatbiasgroup = group;
  ThreatBias_Set(group, 0, AI_THREAT_BIAS_IGNORE);
  AI_UpdateEnemy(brain);
  EXPECT_EQ(Enemy(), nullptr);
  EXPECT_EQ(Brain_ScoreTarget(brain, nearer, 100.0f), INT32_MIN);
  ThreatBias_Set(group, 0, AI_THREAT_BIAS_IGNORE + 1);
  AI_UpdateEnemy(brain);
  EXPECT_NE(Enemy(), nullptr) << "one above the ignore value still counts";
}

TEST_F(PerceptionTest, AFreedSentientLeavesNoRecordToTarget) {
  SetTime(1000);
  Sentient* target = Known(100);
  const int slot = Sentient_GetIndex(target);
  AI_UpdateEnemy(brain);
  ASSERT_EQ(Enemy(), target->ent);
  GameEntity* old = target->ent;
  Sentient_Free(target);
  old->sentient = nullptr;
  AI_UpdateEnemy(brain);
  EXPECT_EQ(Enemy(), nullptr);
  // A new sentient in the freed slot is someone the brain has never heard of.
  GameEntity* ent = At(100);
  ent->health = 100;
  Sentient* newcomer = Sentient_(ent, 2);
  ASSERT_EQ(Sentient_GetIndex(newcomer), slot);
  EXPECT_EQ(Brain_GetRecord(brain, newcomer)->lastKnownTime, 0);
  AI_UpdateEnemy(brain);
  EXPECT_EQ(Enemy(), nullptr);
}

TEST_F(PerceptionTest, TheChoicePeriodKeepsItsPhase) {
  SetTime(1000);
  Sentient* first = Known(1000);
  AI_UpdateEnemy(brain);
  ASSERT_EQ(Enemy(), first->ent);
  Sentient* closer = Known(50);
  AI_UpdateEnemy(brain);
  EXPECT_EQ(Enemy(), closer->ent) << "interval 0: every call chooses";

  SetInterval(500);
  brain->nextThreatUpdate = 1250;
  Sentient* closest = Known(10);
  closer->ignoreme = 1;  // a choice that runs leaves it
  SetTime(1200);
  AI_UpdateEnemy(brain);
  EXPECT_EQ(Enemy(), closer->ent) << "not due yet";
  SetTime(1250);
  AI_UpdateEnemy(brain);
  EXPECT_EQ(Enemy(), closest->ent);
  EXPECT_EQ(brain->nextThreatUpdate, 1750);
  SetTime(3100);
  AI_UpdateEnemy(brain);
  EXPECT_EQ(brain->nextThreatUpdate, 3750) << "late: the next multiple after now, plus the phase";
}

}  // namespace

namespace {

// A brain set up as a bot enters the game (every record's first byte 255) meets an enemy for the
// first time, early in the level and later on: the sighting starts then, so that the reaction
// time counts from it.
TEST_F(PerceptionTest, AFirstSightingStartsTheSightingOnAFreshBrainAtAnyLevelTime) {
  int n = 0;
  for (int32_t t : {1000, 6000}) {
    BotBrain_Init(brain, brain->ent);
    brain->maxsightdistsqrd = 1e9f;
    SetTime(t);
    GameEntity* ent = At(300.0f, static_cast<float>(n++) * 40.0f);
    ent->health = 100;
    Sentient* enemy = Sentient_(ent, 2);
    AI_UpdateAwareness(brain);
    const SentientInfo* info = Brain_GetRecord(brain, enemy);
    ASSERT_EQ(info->lastVisibleTime, static_cast<uint32_t>(t)) << "at " << t;
    EXPECT_EQ(info->sightingStartTime, static_cast<uint32_t>(t)) << "at " << t;
    SetTime(t + 500);
    AI_UpdateAwareness(brain);
    EXPECT_EQ(info->sightingStartTime, static_cast<uint32_t>(t)) << "a sighting that goes on keeps its start";
  }
}

}  // namespace
