// Friend-or-foe boxes: the fade-in after a box starts, box sizes kept between the minimum and
// maximum width, who gets a box by team, big vehicles' boxes moved down, and which material a
// hostile gets by whether the view sees its head (or its feet without a head bone).

#include "cgame/hud/cg_fof_boxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_posed_entity_fixture.h"
#include "cgame/hud/cg_hud_view_fixture.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_scrn.h"
#include "collision/cm_builder.h"
#include "collision/cm_load.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "support/humanoid_model.h"

namespace {

// The HUD media's box materials, each a material of its own name, for a test's life.
class FofMaterials {
 public:
  // Swaps materials owned by this object into the media table that CG_GetMedia returns, keeping
  // the old pointers in kept_. A drawn box can then be told apart by its material's name. As a
  // fixture member it is constructed before SetUp and destroyed after TearDown, so the swap covers
  // the whole test.
  FofMaterials() {
    // The order is the index order of fofBoxes: a name moved here would label another slot's
    // material and change what the sight test reads back.
    static const char* const kNames[CG_FOF_BOX_MATERIALS] = {"hud_fofbox_hostile",
                                                             "hud_fofbox_designatedhostile",
                                                             "hud_fofbox_hostile_obstructed",
                                                             "hud_fofbox_designatedhostile_obstructed",
                                                             "hud_fofbox_hostile_vehicle",
                                                             "hud_fofbox_self"};
    CgMedia* media = const_cast<CgMedia*>(CG_GetMedia());
    for (int i = 0; i < CG_FOF_BOX_MATERIALS; i++) {
      kept_[i] = media->fofBoxes[i];
      materials_[i].info.name = kNames[i];
      media->fofBoxes[i] = &materials_[i];
    }
  }
  // The media table outlives this object, so the old pointers must go back or its slots would
  // point at destroyed materials.
  ~FofMaterials() {
    CgMedia* media = const_cast<CgMedia*>(CG_GetMedia());
    for (int i = 0; i < CG_FOF_BOX_MATERIALS; i++) media->fofBoxes[i] = kept_[i];
  }

 private:
  Material materials_[CG_FOF_BOX_MATERIALS]{};
  Material* kept_[CG_FOF_BOX_MATERIALS]{};
};

TEST(FofBoxAlphaTest, NoBoxInTheFirstSecondThenAFiveSecondFadeIn) {
  struct Case {
    int32_t now;
    float alpha;
  };
  // The expected alpha is (now - start - 1000) / 5000 held between 0 and 1. With the start at
  // 10000, 13500 gives 2500 / 5000 = 0.5. 11000 and 16000 are the two ends of the ramp, and 30000
  // shows that it stays at 1.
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
  // The snapshot pointers are globals that would carry over into the next test, so both are
  // cleared here.
  void TearDown() override {
    R_ShutdownCommandLists();
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = nullptr;
  }

  // Appends a client to the snapshot. The count goes up only in the second statement, so both
  // lines write the same slot. The team goes into csMember06, where 0 means no team.
  void Client(int num, uint32_t team) {
    snap->clients[snap->numClients].clientNum = static_cast<uint8_t>(num);
    snap->clients[snap->numClients++].csMember06 = team;
  }
  // Puts the client's entity straight ahead of the view, or behind it for a negative distance.
  // Only the fields named here are written, so a second call for the same number moves the same
  // entity.
  ClientEntity* Player(int num, float distance) {
    ClientEntity* cent = CG_GetClientEntity(0, num);
    cent->flags = CG_ENTITY_IN_NEXT_SNAPSHOT;
    cent->currentState.eType = 1;
    cent->currentState.otherEntityNum = 2047;
    cent->lerpOrigin[0] = distance;
    return cent;
  }
  // Counts every picture in the current command list, not just those of the last draw, so a test
  // that draws twice has to restart the lists in between.
  int Boxes() const {
    int n = 0;
    q7test::ForEachDrawnPic([&](const GfxCmdDrawPic&) { n++; });
    return n;
  }

  ClientGameSnapshot* snap = nullptr;
  PlayerState* ps = nullptr;
  FofMaterials materials;
};

TEST_F(FofBoxTest, BoxesAreKeptBetweenTheMinimumAndMaximumWidth) {
  struct Case {
    float distance;
    float width;  // pixels: 60 units at distance d are 38400 / d pixels high, times 1.3
  };
  // The first and last cases hit the limits. At 10000 units the box would be 3.84 * 1.3, about 5
  // pixels, and is raised to 30 units, which is 45 pixels at 1.5 pixels a unit. At 10 units it
  // would be 4992 pixels and is cut to 640 units, or 960 pixels. At 100 units, 384 * 1.3 = 499.2
  // lies between them and is kept.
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
  // The viewer, client 0, joins team 1. Client 1 is now a teammate and only client 2 of team 2 is
  // left to box.
  snap->clients[0].csMember06 = 1;
  CG_DrawFofBoxes(0);
  EXPECT_EQ(Boxes(), 1) << "the teammate is not boxed";
}

TEST_F(FofBoxTest, AVehicleOverFiftyUnitsIsBoxedAHundredUnitsLower) {
  // The point is straight ahead, so a box that is not moved is centred near pixel 360. Sizes 50
  // and 51 sit on either side of the limit: 50 itself is not lowered.
  const float point[3] = {1000.0f, 0.0f, 0.0f};
  CgFofBox small, big;
  ASSERT_TRUE(CG_FofScreenBoxForPoint(0, point, 50.0f, &small));
  ASSERT_TRUE(CG_FofScreenBoxForPoint(0, point, 51.0f, &big));
  EXPECT_NEAR(small.y + small.h * 0.5f, 360.0f, 3.0f);
  // 100 units down at about 1000 units away: about 64 pixels lower on a 720-pixel screen.
  EXPECT_NEAR(big.y + big.h * 0.5f - 360.0f, 64.0f, 4.0f);
}

// Over a small map, the view at height 40 looking down +x: a plate at x = 1000 that hides the head
// of a player standing at (1500, -1200) but not his feet, and a low wall there that hides the
// feet of a player at (1500, 1200) but not his head.
class FofSightTest : public q7test::PosedEntityTest {
 protected:
  void SetUp() override {
    const float sceneOrigin[3] = {0, 0, 0};
    StartPosing(sceneOrigin);
    R_InitCommandLists();
    snap_ = q7test::SetUpHudView(50000);
    CG_GetActiveFrameState(0)->scene.viewOrigin[2] = 40.0f;
    // Sight lines to x = 1500 cross x = 1000 two thirds of the way, at y = -800 or 800 for the
    // players at y = -1200 or 1200. A line to the feet at height 0 has dropped from 40 to about 13
    // there, passing under the plate's lower edge at 40 but hitting the wall, whose top is 35. A
    // line to anything above 40 does the opposite.
    builder_.AddBox(1000, -1000, 40, 1016, -600, 300, kSolid);
    builder_.AddBox(1000, 600, -100, 1016, 1000, 35, kSolid);
    builder_.AddBox(-9000, -9000, -200, 9000, 9000, -190, kSolid);
    CM_InstallMap(builder_.Build(), &checksum_);
    CG_InitEntitySectorTree(0);
    cgameGlob[0].clientNum = 0;
    *CG_PredictedPlayerState(0) = PlayerState{};
    Client(0);
  }
  void TearDown() override {
    CG_InitEntitySectorTree(0);
    R_ShutdownCommandLists();
    cgameGlob[0].currentSnapshot = cgameGlob[0].nextSnapshot = nullptr;
    PosedEntityTest::TearDown();
  }

  void Client(int num) {
    snap_->clients[snap_->numClients].clientNum = static_cast<uint8_t>(num);
    snap_->clients[snap_->numClients++].csMember06 = 0;
  }
  // A hostile player standing at (x, y), boxed long enough to be fully faded in.
  void Hostile(int n, float x, float y, bool designated, const char* missingBone) {
    Client(n);
    ClientEntity* cent = CG_GetClientEntity(0, n);
    *cent = ClientEntity{};
    // A reference into the entity, so the copy put into the snapshot at the end carries every
    // field set below.
    EntityState& es = cent->currentState;
    es.number = static_cast<uint16_t>(n);
    es.eType = ET_PLAYER;
    es.otherEntityNum = 2047;
    es.esMember13 = static_cast<int32_t>(kPlayerBox);
    cent->flags = CG_CENT_VALID;
    cent->fofDesignation = designated ? 1 : 0;
    cent->lerpOrigin[0] = cent->pose.scene.origin[0] = x;
    cent->lerpOrigin[1] = cent->pose.scene.origin[1] = y;
    ClientObj(nullptr, n, BuildHumanoid(missingBone));
    CG_LinkEntity(0, n);
    snap_->entities[snap_->numEntities++] = es;
  }
  // The materials of the boxes drawn.
  static std::vector<std::string> BoxMaterials() {
    std::vector<std::string> out;
    q7test::ForEachDrawnPic([&](const GfxCmdDrawPic& pic) {
      // A picture without a material or a name still adds an entry, so it fails the comparison
      // instead of building a string from a null pointer.
      out.push_back(pic.material && pic.material->info.name ? pic.material->info.name : "(none)");
    });
    return out;
  }

  static constexpr uint32_t kSolid = 1;
  // A player-sized packed box: 15 to each side, 72 tall.
  static constexpr uint32_t kPlayerBox = 105u << 16 | 2u << 8 | 16u;
  ClientGameSnapshot* snap_ = nullptr;
  FofMaterials materials_;
  CmMapBuilder builder_;
  uint32_t checksum_ = 0;
};

TEST_F(FofSightTest, AHostileIsInPlainViewWhenTheViewSeesItsHeadElseItsFeet) {
  // The last two cases reuse earlier positions without the head bone, and the result flips at
  // both: the low wall now obstructs and the plate no longer does.
  const struct {
    const char* what;
    float x, y;
    bool designated;
    const char* missingBone;
    const char* material;
  } cases[] = {
      {"in the open", 1500, -300, false, nullptr, "hud_fofbox_hostile"},
      {"designated in the open", 1500, -300, true, nullptr, "hud_fofbox_designatedhostile"},
      {"head behind the plate, feet in the open", 1500, -1200, false, nullptr, "hud_fofbox_hostile_obstructed"},
      {"designated, head behind the plate", 1500, -1200, true, nullptr, "hud_fofbox_designatedhostile_obstructed"},
      {"feet behind the low wall, head in the open", 1500, 1200, false, nullptr, "hud_fofbox_hostile"},
      {"no head bone: the feet behind the low wall", 1500, 1200, false, "j_head", "hud_fofbox_hostile_obstructed"},
      {"no head bone: the feet in the open", 1500, -1200, false, "j_head", "hud_fofbox_hostile"},
  };
  int n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps only the viewer's own entry, added in SetUp, and drops the previous case's hostile.
    // The comparison below expects exactly one box.
    snap_->numClients = 1;
    snap_->numEntities = 0;
    CG_InitEntitySectorTree(0);
    Hostile(n, c.x, c.y, c.designated, c.missingBone);
    R_ShutdownCommandLists();
    R_InitCommandLists();
    CG_DrawFofBoxes(0);
    EXPECT_EQ(BoxMaterials(), std::vector<std::string>{c.material});
    *CG_GetClientEntity(0, n) = ClientEntity{};
    n++;
  }
}

}  // namespace
