// A player's eye height by stance, the stowed-model check against a wall built in code, seen
// from viewers on either side of it, and the scene's pass over the players queued in a frame.

#include "cgame/entities/cg_body_checks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/skel_test_support.h"
#include "anim/xmodel_types.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cg_posed_entity_fixture.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_tree.h"
#include "collision/cm_builder.h"
#include "core/config/dvar.h"
#include "database/db_mark.h"
#include "database/db_registry.h"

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
    CG_InitEntitySectorTree(0);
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
  void TearDown() override { CG_InitEntitySectorTree(0); }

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

namespace {

constexpr int kPlayer = 3;

// A player standing at x = 0 with his back's stow tag 20 ahead of him, 40 over his feet, and
// his stowed weapon queued by the frame; a ceiling that either stands clear of it or comes
// down over the tag.
class StowedModelsTest : public q7test::PosedEntityTest {
 protected:
  void SetUp() override {
    const float origin[3] = {0.0f, 0.0f, 300.0f};
    StartPosing(origin);
    CG_RegisterDvars();
    BG_ClearWeaponTable();
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    CG_InitEntitySectorTree(0);
    XModel* body = BuildChainModel({"q7_stow_body", "b", 3});
    auto* ids = const_cast<uint32_t*>(body->boneNames);
    const char* names[] = {"tag_origin", "j_spine", "tag_stowed_back"};
    for (int i = 0; i < 3; i++) ids[i] = TestString(names[i]);
    ClientObj(nullptr, kPlayer, body);
    cent_ = CG_GetClientEntity(0, kPlayer);
    cent_->flags = CG_CENT_VALID;
    cent_->currentState.number = kPlayer;
    cent_->currentState.clientNum = kPlayer;
    cent_->currentState.eType = ET_PLAYER;
    cent_->pose.eType = ET_PLAYER;
    cent_->pose.scene.origin[2] = 300.0f;
    cent_->lerpOrigin[2] = 260.0f;
    record_ = CG_GetClientInfo(0, kPlayer);
    *record_ = CgClientInfo{};
    record_->valid = 1;
    anim_ = &BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->clientInfo[kPlayer];
    anim_->valid = 1;
    anim_->rebuildModels = 0;
  }
  void TearDown() override {
    int drained[CG_MAX_THROTTLED_ENTITIES];
    CG_TakeThrottledEntities(0, drained);
    anim_->models.shownWeapons[1] = 0;
    anim_->valid = 0;
    *record_ = CgClientInfo{};
    CG_InitEntitySectorTree(0);
    BG_ClearWeaponTable();
    q7test::PosedEntityTest::TearDown();
  }

  // A weapon whose world model is a 20-unit rod on its z axis, under the given name.
  WeaponValue Weapon(const char* model) {
    XModel* m = BuildChainModel({model, "w", 1});
    m->bounds = {{0, 0, 0}, {4, 4, 10}};
    // The weapon reads its models from the database's records.
    XAssetHeader header = m;
    DB_AddXAsset(ASSET_TYPE_XMODEL, &header);
    DB_PublishXModelResidency();
    m = static_cast<XModel*>(header);
    models_.push_back(std::make_unique<XModel*[]>(2));
    models_.back()[0] = models_.back()[1] = m;
    builders_.push_back(std::make_unique<WeaponBuilder>(model));
    builders_.back()->Pointer(offsetof(WeaponDef, worldModels), models_.back().get());
    return BG_SetupWeaponDef(builders_.back()->def(), nullptr, true);
  }
  // The tag sits at (20, 0, 300): a ceiling from 285 over x = 15..30, or one far above.
  void Ceiling(bool low) {
    builder_ = std::make_unique<CmMapBuilder>();  // the installed map lives in it
    if (low) {
      builder_->AddBox(15, -50, 285, 30, 50, 400, kSolid);
    } else {
      builder_->AddBox(-50, -50, 900, 50, 50, 916, kSolid);
    }
    CM_InstallMap(builder_->Build(), &checksum_);
    CG_InitEntitySectorTree(0);
  }
  // One frame of the scene: the player queued as the entity pass queues him, seen from above
  // the ceiling (x = 100, z = 600) or from behind him.
  void Frame(bool fromAbove) {
    float* view = CG_GetActiveFrameState(0)->scene.viewOrigin;
    view[0] = fromAbove ? 100.0f : -100.0f;
    view[1] = 0.0f;
    view[2] = fromAbove ? 600.0f : 290.0f;
    cent_->throttleCountdown = 0;  // due this frame
    CG_QueueThrottledEntity(0, cent_);
    CG_UpdateStowedModels(0);
  }

 public:
  ClientEntity* cent_ = nullptr;
  CgClientInfo* record_ = nullptr;
  ClientInfo* anim_ = nullptr;
  std::unique_ptr<CmMapBuilder> builder_;
  uint32_t checksum_ = 0;
  std::vector<std::unique_ptr<XModel*[]>> models_;
  std::vector<std::unique_ptr<WeaponBuilder>> builders_;
};

TEST_F(StowedModelsTest, AStowedModelInAWallSeenFromBeyondItComesOffTheBodyOnceAndBackWhenSeen) {
  anim_->models.shownWeapons[1] = Weapon("prop_ballistic_vest_qz6");
  struct Step {
    const char* what;
    bool lowCeiling;
    bool fromAbove;
    bool failed;
    bool rebuild;
  };
  const Step steps[] = {
      {"clear of the ceiling: nothing changes", false, true, false, false},
      {"under the ceiling, seen from above it: off the body", true, true, true, true},
      {"still there: the flag is set only once", true, true, true, false},
      {"seen from behind the player: accepted, back on the body", true, false, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Ceiling(s.lowCeiling);
    anim_->rebuildModels = 0;
    Frame(s.fromAbove);
    EXPECT_EQ(record_->stowFailed != 0, s.failed);
    EXPECT_EQ(anim_->rebuildModels != 0, s.rebuild);
  }
}

TEST_F(StowedModelsTest, OnlyTheNamedModelsOfValidPlayersAreCheckedAndTheQueueEmptiesEachFrame) {
  Ceiling(true);
  struct Case {
    const char* what;
    const char* model;
    void (*change)(StowedModelsTest*);
    bool failed;
  };
  const Case cases[] = {
      {"a stowed rifle lies along the back: never checked", "q7_stow_rifle", nullptr, false},
      {"a player no longer in the snapshot", "prop_ballistic_vest_qz6",
       [](StowedModelsTest* t) { t->cent_->flags = 0; }, false},
      {"a record not valid", "prop_ballistic_vest_qz6", [](StowedModelsTest* t) { t->record_->valid = 0; }, false},
      {"no stowed weapon shown", "prop_ballistic_vest_qz6",
       [](StowedModelsTest* t) { t->anim_->models.shownWeapons[1] = 0; }, false},
      {"the vest itself", "prop_ballistic_vest_qz6", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record_->valid = 1;
    record_->stowFailed = 0;
    cent_->flags = CG_CENT_VALID;
    anim_->models.shownWeapons[1] = Weapon(c.model);
    if (c.change) c.change(this);
    Frame(true);
    EXPECT_EQ(record_->stowFailed != 0, c.failed);
    int left[CG_MAX_THROTTLED_ENTITIES];
    EXPECT_EQ(CG_TakeThrottledEntities(0, left), 0) << "the scene empties the queue";
  }
}

}  // namespace
