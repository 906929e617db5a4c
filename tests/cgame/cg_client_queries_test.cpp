// Small client-game queries: the clock once connected, the local client of a client number,
// player outlines by mode and team, the running map's name and the fixed character box.
#include "cgame/cg_client_queries.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cg_test_process.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_local.h"
#include "client/cl_usercmd.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"

namespace {

// Puts local client 0 into a known state, client number 4 at time 777, and checks what the small
// queries return for it. The queries read shared globals: the client's own block, the connection
// state, the character records, the static outline mode and the input angles. The tests write
// those directly, then call the query. Tear-down restores just the connection state and the
// outline mode, so teams, angles and entities outlive a test unless it clears them itself.
class ClientQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    cgameGlob[0].clientNum = 4;
    cgameGlob[0].time = 777;
    // The connection state lives outside the block zeroed above, so it is saved here for the
    // tear-down to put back.
    saved_ = g_clLocal[0].connectionState;
  }
  void TearDown() override {
    g_clLocal[0].connectionState = saved_;
    Static()->playerOutlineMode = 0;
  }
  // CG_GetStatic hands out a read-only view; casting the const away lets a test set the mode in
  // the same object the queries read.
  static ClientGameStatic* Static() { return const_cast<ClientGameStatic*>(CG_GetStatic()); }
  int saved_ = 0;
};

TEST_F(ClientQueryTest, TheClockReadsOnlyOnceConnected) {
  const struct {
    int state;
    int32_t time;
  } cases[] = {{CA_DISCONNECTED, 0}, {CA_CHALLENGING, 0}, {CA_CONNECTED, 777}, {CA_ACTIVE, 777}};
  // The client's time stays 777 throughout, so a 0 can come only from the connection state.
  for (const auto& c : cases) {
    g_clLocal[0].connectionState = c.state;
    EXPECT_EQ(CG_GetTime(0), c.time) << c.state;
  }
  EXPECT_EQ(CG_LocalClientNumber(0), 4);
  EXPECT_EQ(CG_FindLocalClientForClientNum(4), 0);
  // Local client 0 is a valid answer, so "none" has to be -1.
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
  // The viewer is client 4 on team 1, which makes client 6 a friend and client 7 an enemy. Mode 1
  // outlines enemies only, mode 2 both, and mode 3 neither, like mode 0.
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
  // The result reads like a string comparison: 0 means the same map, and case is ignored.
  EXPECT_EQ(CG_IsCurrentMapName("MP_TEST"), 0);
  EXPECT_NE(CG_IsCurrentMapName("mp_other"), 0);
  EXPECT_TRUE(CG_IsSoundAudible());
  Bounds box{};
  CG_GetCharacterBox(9, &box);
  // A centre height of 35 with a half height of 35 makes the box run from 0 to 70, so it stands on
  // its origin.
  EXPECT_FLOAT_EQ(box.centre[2], 35.0f);
  EXPECT_FLOAT_EQ(box.half[0], 15.0f);
  EXPECT_FLOAT_EQ(box.half[2], 35.0f);
}

TEST_F(ClientQueryTest, TheLocalPlayersTeamIsHisCharactersTeam) {
  CG_GetClientInfo(0, 4)->team = 2;
  // A different team in the neighbouring record shows up a lookup that uses the wrong client
  // number.
  CG_GetClientInfo(0, 5)->team = 1;
  EXPECT_EQ(CG_GetLocalPlayerTeam(0), 2);
  cgameGlob[0].clientNum = -1;
  EXPECT_EQ(CG_GetLocalPlayerTeam(0), 0) << "no local player yet";
  CG_GetClientInfo(0, 4)->team = 0;
  CG_GetClientInfo(0, 5)->team = 0;
}

TEST_F(ClientQueryTest, AViewValueIsClampedIntoItsRangeAndOthersAreLeft) {
  float* angles = g_clInput[0].viewAngles;
  angles[0] = 120.0f;
  angles[1] = -200.0f;
  angles[2] = 5.0f;
  CG_ClampClientViewValue(0, 0, -90.0f, 90.0f);
  CG_ClampClientViewValue(0, 1, -180.0f, 180.0f);
  CG_ClampClientViewValue(0, 3, 0.0f, 1.0f);  // no such value: nothing moves
  EXPECT_EQ(angles[0], 90.0f);
  EXPECT_EQ(angles[1], -180.0f);
  EXPECT_EQ(angles[2], 5.0f);
  angles[0] = angles[1] = angles[2] = 0.0f;
}

TEST_F(ClientQueryTest, EffectsOnEntitiesStandAtTheEntityAndOnViewModelsAtTheViewWeapon) {
  ClientEntity* cent = CG_GetClientEntity(0, 12);
  cent->lerpOrigin[0] = 64.0f;
  cent->lerpAngles[1] = 90.0f;
  float axis[3][3], origin[3];
  ASSERT_TRUE(CG_GetEffectEntityOrientation(0, 12, axis, origin));
  EXPECT_EQ(origin[0], 64.0f);
  // A yaw of 90 degrees turns the forward row to (cos 90, sin 90, 0) = (0, 1, 0), compared with a
  // tolerance because the sine and cosine are rounded.
  EXPECT_NEAR(axis[0][1], 1.0f, 1e-6f);  // facing +y
  // The view weapon's placement: the shooter's entity with the gun's axis and origin.
  const float gunAxis[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  const float gunOrigin[3] = {1, 2, 3};
  PlayerState ps{};
  ClientEntity shooter{};
  CG_PlacePlayerWeapon(0, gunAxis, gunOrigin, &ps, &shooter, false);
  // Entity number 2048 asks for local client 0's view weapon, so the placement above has to come
  // first. The shooter is a blank entity, so the 3 can come only from the gun's origin.
  ASSERT_TRUE(CG_GetEffectEntityOrientation(0, 2048, axis, origin));
  EXPECT_EQ(origin[2], 3.0f);
  EXPECT_EQ(axis[0][2], 1.0f);
  EXPECT_EQ(axis[2][0], -1.0f);
  EXPECT_FALSE(CG_GetEffectEntityOrientation(0, -1, axis, origin));
  *cent = ClientEntity{};
}

}  // namespace
