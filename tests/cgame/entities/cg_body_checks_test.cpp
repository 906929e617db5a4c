// A player's eye height by stance, and the stowed-model check against a wall built in code, seen
// from viewers on either side of it.

#include "cgame/entities/cg_body_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/skel_test_support.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "cg_posed_entity_fixture.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_tree.h"
#include "collision/cm_builder.h"
#include "core/config/dvar.h"

namespace {

constexpr int kEntity = 7;

class StanceHeightTest : public q7test::PosedEntityTest {
 protected:
  void SetUp() override {
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    StartPosing(origin);
    CG_RegisterDvars();
  }
  void TearDown() override {
    Dvar_SetFloat(const_cast<Dvar*>(g_cgMarkerDvars.cg_stanceHeightStand), 66.0f);
    q7test::PosedEntityTest::TearDown();
  }

  // A chain along x, 10 units per bone, at height 300: the helmet bone 40 above the entity's 260.
  ClientEntity* Body(bool helmet, int type, int32_t eFlags) {
    std::vector<const char*> names = {"tag_origin", "j_spine", "j_head"};
    if (helmet) names.push_back("j_helmet");
    XModel* model = BuildChainModel({"tag_body", "b", static_cast<int>(names.size())});
    auto* ids = const_cast<uint32_t*>(model->boneNames);
    for (size_t i = 0; i < names.size(); i++) ids[i] = TestString(names[i]);
    ClientObj(nullptr, kEntity, model);
    ClientEntity* cent = CG_GetClientEntity(0, kEntity);
    *cent = ClientEntity{};
    cent->flags = CG_CENT_VALID;
    cent->currentState.number = kEntity;
    cent->currentState.eType = static_cast<uint8_t>(type);
    cent->currentState.eFlags = eFlags;
    cent->pose.eType = static_cast<uint8_t>(type);
    cent->pose.scene.origin[2] = 300.0f;
    cent->lerpOrigin[2] = 260.0f;
    return cent;
  }
};

TEST_F(StanceHeightTest, PlayersAndAgentsStandAtTheirHelmetElseAtTheirStanceSetting) {
  struct Case {
    const char* what;
    int type;
    bool helmet;
    int32_t eFlags;
    float stand;  // the standing setting
    float height;
  };
  const Case cases[] = {
      {"a player's helmet, whatever his stance", ET_PLAYER, true, CG_EF_PRONE, 66.0f, 45.0f},
      {"an agent's helmet", ET_AGENT, true, 0, 66.0f, 45.0f},
      {"no helmet bone, standing", ET_PLAYER, false, 0, 66.0f, 66.0f},
      {"standing follows its setting", ET_AGENT, false, 0, 70.0f, 70.0f},
      {"crouched", ET_PLAYER, false, CG_EF_CROUCHING, 66.0f, 56.0f},
      {"prone wins over crouched", ET_PLAYER, false, CG_EF_PRONE | CG_EF_CROUCHING, 66.0f, 30.0f},
      {"another kind of entity has none, even with the bone", ET_TURRET, true, 0, 66.0f, 0.0f},
      {"a corpse has none", ET_CORPSE, false, 0, 66.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFloat(const_cast<Dvar*>(g_cgMarkerDvars.cg_stanceHeightStand), c.stand);
    EXPECT_NEAR(CG_GetEntityStanceHeight(Body(c.helmet, c.type, c.eFlags)), c.height, 1e-3f);
  }
  EXPECT_EQ(CG_GetEntityStanceHeight(nullptr), 0.0f);
}

constexpr uint32_t kSolid = 1;

class StowedPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    // A wall across x = 200..216 beside the player, and a far one across x = -1000..-984.
    builder.AddBox(200, -1000, -100, 216, 1000, 100, kSolid);
    builder.AddBox(-1000, -1000, -100, -984, 1000, 100, kSolid);
    CM_InstallMap(builder.Build(), &checksum);
    CG_ClearEntityTree(0);
    // The player stands at x = 185, 15 units from the wall.
    player.currentState.number = kEntity;
    player.currentState.eType = ET_PLAYER;
    player.lerpOrigin[0] = 185.0f;
    // A model 20 long on its x axis, centred on its root: it starts 20 behind its place and
    // reaches 17 from there.
    model.bounds = {{0, 0, 0}, {10, 4, 4}};
    base = {{0, 0, 0, 1}, {0, 0, 0}, 1};
    model.baseMats = &base;
  }
  void TearDown() override { CG_ClearEntityTree(0); }

  bool Check(float placeX, float viewX) {
    float* view = CG_GetActiveFrameState(0)->scene.viewOrigin;
    view[0] = viewX;
    view[1] = 0.0f;
    view[2] = 40.0f;
    const float position[3] = {placeX, 0, 40}, forward[3] = {1, 0, 0};
    return CG_CheckStowedModelPlacement(0, &player, &model, position, forward, 0);
  }

  CmMapBuilder builder;
  uint32_t checksum = 0;
  ClientEntity player{};
  XModel model{};
  XModelBaseMat base{};
};

TEST_F(StowedPlacementTest, AModelInTheWallPassesOnlyWhenTheViewerSeesItsStart) {
  struct Case {
    const char* what;
    float placeX, viewX;
    bool accepted;
  };
  const Case cases[] = {
      {"clear of the wall: accepted wherever the viewer is", 190, 300, true},
      {"into the wall, the viewer on the player's side", 205, 100, true},
      {"into the wall, the viewer behind it", 205, 300, false},
      // From 5000 away the start is tested from 2048 units off the viewer: the far wall lies
      // nearer the player than that and does not count.
      {"a far viewer past the far wall", 205, -5000, true},
      {"a viewer 2500 away behind the far wall", 205, -2500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Check(c.placeX, c.viewX), c.accepted);
  }
}

TEST_F(StowedPlacementTest, TheStartIsHeldInsideThePlayersBodyBox) {
  // Placed 100 into the wall its start would be beyond the wall; held within 12 of the player it
  // stays on the viewer's side, and the viewer sees it there.
  EXPECT_TRUE(Check(300, 100));
  EXPECT_FALSE(Check(300, 300));
  const float position[3] = {190, 0, 40}, forward[3] = {1, 0, 0};
  EXPECT_FALSE(CG_CheckStowedModelPlacement(0, &player, &model, position, forward, 3)) << "no fourth axis";
  EXPECT_FALSE(CG_CheckStowedModelPlacement(0, &player, nullptr, position, forward, 0));
}

}  // namespace
