// Small client-game queries: the clock once connected, the local client of a client number,
// player outlines by mode and team, the running map's name and the fixed character box.
#include "cgame/cg_client_queries.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/cm_trace.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "cg_test_process.h"

namespace {

class ClientQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgameGlob[0].clientNum = 4;
    cgameGlob[0].time = 777;
    saved_ = g_clLocal[0].connectionState;
  }
  void TearDown() override {
    g_clLocal[0].connectionState = saved_;
    Static()->playerOutlineMode = 0;
  }
  static ClientGameStatic* Static() { return const_cast<ClientGameStatic*>(CG_GetStatic()); }
  int saved_ = 0;
};

TEST_F(ClientQueryTest, TheClockReadsOnlyOnceConnected) {
  const struct {
    int state;
    int32_t time;
  } cases[] = {{CA_DISCONNECTED, 0}, {CA_CHALLENGING, 0}, {CA_CONNECTED, 777}, {CA_ACTIVE, 777}};
  for (const auto& c : cases) {
    g_clLocal[0].connectionState = c.state;
    EXPECT_EQ(CG_GetTime(0), c.time) << c.state;
  }
  EXPECT_EQ(CG_LocalClientNumber(0), 4);
  EXPECT_EQ(CG_FindLocalClientForClientNum(4), 0);
  EXPECT_EQ(CG_FindLocalClientForClientNum(5), -1);
}

TEST_F(ClientQueryTest, OutlinesFollowTheModeAndTheViewersTeam) {
  CG_GetClientInfo(0, 4)->team = 1;
  CG_GetClientInfo(0, 6)->team = 1;
  CG_GetClientInfo(0, 7)->team = 2;
  const struct {
    int mode;
    bool friendOutlined, enemyOutlined;
  } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}, {3, false, false}};
  for (const auto& c : cases) {
    Static()->playerOutlineMode = c.mode;
    EXPECT_EQ(CG_ShouldOutlinePlayer(0, 6), c.friendOutlined) << c.mode;
    EXPECT_EQ(CG_ShouldOutlinePlayer(0, 7), c.enemyOutlined) << c.mode;
  }
  // Without a team of its own the viewer sees everyone outlined in mode 1.
  CG_GetClientInfo(0, 4)->team = 0;
  CG_GetClientInfo(0, 6)->team = 0;
  Static()->playerOutlineMode = 1;
  EXPECT_TRUE(CG_ShouldOutlinePlayer(0, 6));
}

TEST_F(ClientQueryTest, MapNameAndCharacterBox) {
  Dvar_SetStringByHash(CG_DVAR_MAPNAME, "", "mp_Test");
  EXPECT_EQ(CG_IsCurrentMapName("MP_TEST"), 0);
  EXPECT_NE(CG_IsCurrentMapName("mp_other"), 0);
  EXPECT_TRUE(CG_IsSoundAudible());
  Bounds box{};
  CG_GetCharacterBox(9, &box);
  EXPECT_FLOAT_EQ(box.centre[2], 35.0f);
  EXPECT_FLOAT_EQ(box.half[0], 15.0f);
  EXPECT_FLOAT_EQ(box.half[2], 35.0f);
}

}  // namespace
