// The kill notice of a death: victims outside the characters drop the connection, a gone agent
// is named "?", and the local player's record keeps his kills and his killer but not a suicide.

#include <gtest/gtest.h>

#include "bgame/bg_state.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_events.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_hud_state.h"
#include "cgame/cg_test_process.h"
#include "core/platform/com_error.h"
#include "support/expect_error.h"

namespace {

class ObituaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    cgameGlob[0].localPredictedState = PlayerState{};
    cgameGlob[0].localPredictedState.clientNum = kSelf;
    cgameGlob[0].time = 40000;
    *CG_GetObituaryRecord(0) = CgObituaryRecord{};
    CG_GetObituaryRecord(0)->killer = -1;
    *CG_ClientGameState(0) = CgClientGameState{};
    for (int i = 0; i < 42; i++) CG_GetClientInfo(0, i)->valid = i < 10 || i == 20 ? 1 : 0;
  }
  static void Kill(int attacker, int victim) {
    EntityState es{};
    es.otherEntityNum = static_cast<int16_t>(static_cast<int8_t>(victim));
    es.typeData[0] = static_cast<uint32_t>(attacker);
    CG_Obituary(0, &es, 200);
  }
  static constexpr int kSelf = 3;
};

TEST_F(ObituaryTest, AVictimOutsideTheCharactersDrops) {
  for (int victim : {42, -1, 100}) {
    SCOPED_TRACE(victim);
    Q7_EXPECT_COM_ERROR(Kill(1, victim), ERR_DROP, "CG_Obituary: target out of range");
  }
}

TEST_F(ObituaryTest, TheLocalPlayersKillsAndKillerAreKeptButNotASuicide) {
  Kill(kSelf, 5);
  Kill(kSelf, kSelf);   // a suicide
  Kill(-1, kSelf);      // the world: no killer
  Kill(kSelf, 30);      // a victim without client information: nothing
  const CgObituaryRecord* r = CG_GetObituaryRecord(0);
  EXPECT_EQ(r->next, 1);
  EXPECT_EQ(r->victims[0], 5);
  EXPECT_EQ(r->victimTimes[0], 40000);
  EXPECT_EQ(r->killer, -1);
  Kill(7, kSelf);
  EXPECT_EQ(r->killer, 7);
  for (int i = 0; i < 9; i++) Kill(kSelf, 1 + i % 2);
  EXPECT_EQ(r->next, 2) << "a ring of 8";
}

TEST_F(ObituaryTest, AnAgentWhoseEntityIsGoneIsNamedWithAQuestionMark) {
  char name[CG_OBITUARY_NAME_SIZE];
  CG_GetClientEntity(0, 52)->flags = 0;
  CG_GetObituaryName(0, 20, name);
  EXPECT_STREQ(name, "?");
}

}  // namespace
