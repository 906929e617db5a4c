// Friend-or-foe boxes: the fade-in after a box starts, box sizes kept between the minimum and
// maximum width, who gets a box by team, and big vehicles' boxes moved down.

#include "cgame/hud/cg_fof_boxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_predict.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_hud_view_fixture.h"
#include "client/cl_cgame.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"

namespace {

TEST(FofBoxAlphaTest, NoBoxInTheFirstSecondThenAFiveSecondFadeIn) {
  struct Case {
    int32_t now;
    float alpha;
  };
  const Case cases[] = {{10000, 0.0f}, {11000, 0.0f}, {13500, 0.5f}, {16000, 1.0f}, {30000, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CG_FofBoxAlpha(c.now, 10000), c.alpha) << c.now;
}

class FofBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    R_InitCommandLists();
    snap = q7test::SetUpHudView(50000);
    ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = nullptr;
  }

  void Client(int num, uint32_t team) {
    snap->clients[snap->numClients].clientNum = static_cast<uint8_t>(num);
    snap->clients[snap->numClients++].csMember06 = team;
  }
  ClientEntity* Player(int num, float distance) {
    ClientEntity* cent = CG_GetClientEntity(0, num);
    cent->flags = CG_ENTITY_IN_NEXT_SNAPSHOT;
    cent->currentState.eType = 1;
    cent->currentState.otherEntityNum = 2047;
    cent->lerpOrigin[0] = distance;
    return cent;
  }
  int Boxes() const {
    int n = 0;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      std::memcpy(&header, list->base + at, sizeof(header));
      if (header.size == 0) break;
      n += header.id == RC_DRAW_PIC;
      at += header.size;
    }
    return n;
  }

  ClientGameSnapshot* snap = nullptr;
  PlayerState* ps = nullptr;
};

TEST_F(FofBoxTest, BoxesAreKeptBetweenTheMinimumAndMaximumWidth) {
  struct Case {
    float distance;
    float width;  // pixels: 60 units at distance d are 38400 / d pixels high, times 1.3
  };
  const Case cases[] = {{10000.0f, 30.0f * 1.5f}, {100.0f, 499.2f}, {10.0f, 640.0f * 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    CgFofBox box;
    ASSERT_TRUE(CG_FofScreenBoxForEntity(0, Player(1, c.distance), &box));
    EXPECT_NEAR(box.w, c.width, 0.05f);
    EXPECT_FLOAT_EQ(box.h, box.w) << "square pixels";
  }
  CgFofBox box;
  EXPECT_FALSE(CG_FofScreenBoxForEntity(0, Player(1, -100.0f), &box)) << "behind the view";
}

TEST_F(FofBoxTest, WithoutTeamsEveryoneIsBoxedElseOnlyTheOtherTeam) {
  Client(0, 0);
  Client(1, 1);
  Client(2, 2);
  Player(1, 500.0f);
  Player(2, 600.0f);
  CG_DrawFofBoxes(0);
  EXPECT_EQ(Boxes(), 2);
  R_ShutdownCommandLists();
  R_InitCommandLists();
  snap->clients[0].csMember06 = 1;
  CG_DrawFofBoxes(0);
  EXPECT_EQ(Boxes(), 1) << "the teammate is not boxed";
}

TEST_F(FofBoxTest, AVehicleOverFiftyUnitsIsBoxedAHundredUnitsLower) {
  const float point[3] = {1000.0f, 0.0f, 0.0f};
  CgFofBox small, big;
  ASSERT_TRUE(CG_FofScreenBoxForPoint(0, point, 50.0f, &small));
  ASSERT_TRUE(CG_FofScreenBoxForPoint(0, point, 51.0f, &big));
  EXPECT_NEAR(small.y + small.h * 0.5f, 360.0f, 3.0f);
  // 100 units down at about 1000 units away: about 64 pixels lower on a 720-pixel screen.
  EXPECT_NEAR(big.y + big.h * 0.5f - 360.0f, 64.0f, 4.0f);
}

}  // namespace
