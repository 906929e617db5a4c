// Bullet hits on the shield the local player holds: the packed hit becomes a point before the
// view, its sound plays just ahead of it, and at most two hits a frame land as effects on the
// first-person weapon's own collision surfaces, wherever the hand stands.

#include "cgame/weapons/cg_view_model_hits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_media.h"
#include "cgame/cg_player_answers.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_view_model.h"
#include "database/db_registry.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "support/level_effect_tables.h"
#include "support/xmodel_coll_builder.h"

namespace {

// Packed hits: column i (bits 4..7), row j (bits 1..3), bit 0 set for a hit from in front. The
// view at the origin looks along +x, so a hit unpacks to x ±1, y -16 + (i + 0.5) × 2,
// z -10 + (j + 0.5) × 2.5.
constexpr uint8_t Packed(int i, int j, bool front) { return static_cast<uint8_t>(i << 4 | j << 1 | (front ? 1 : 0)); }

class ViewModelHitTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    Com_InitDObjs();
    FX_InitSystem(kLocalClient);
    CgViewState* view = CG_GetViewState(kLocalClient);
    *view = CgViewState{};
    for (int a = 0; a < 3; a++) view->axis[a][a] = 1.0f;
    // The level's media with the first-person hit effect.
    hitEffect_.name = "vfx/weaponimpact/riotshield_viewmodel_hit";
    XAssetHeader header = &hitEffect_;
    DB_AddXAsset(ASSET_TYPE_FX, &header);
    q7test::RegisterLevelEffectTables(&tables_);
    CG_RegisterGameMaterials("");
    media_ = CG_GetImpactMedia();
    saved_ = *media_;
    shieldSound_.name = "shield_hit";
    media_->families[CG_IMPACT_FAMILY_1].bySurface[0][0] = &shieldSound_;
    shooter_->currentState.otherEntityNum = kShooter;
    CG_ApplyViewModelHits(kLocalClient);  // an empty queue
  }
  void TearDown() override {
    if (obj_) Com_ClientDObjFree(CG_VIEW_MODEL_ENTITY_RIGHT);
    CG_GetViewModelInfo(kLocalClient)->hands[0].dobj = nullptr;
    *media_ = saved_;
    CG_ClearMedia();
    CG_ClearEarthquakes(kLocalClient);  // the hits' shakes would move later tests' views
    FX_ShutdownSystem(kLocalClient);
    ClientEventTest::TearDown();
  }
  // The right hand holds a shield of contents 1 whose front face is at x = 22, back at 20, 20
  // wide and high, for a hand standing at (5, 0, 0) turned by yaw.
  void HoldShield(float yaw) {
    const float near = yaw == 0.0f ? 15.0f : -17.0f;
    const float lo[3] = {near, -10.0f, -10.0f}, hi[3] = {near + 2.0f, 10.0f, 10.0f};
    DObjModelEntry entry{};
    entry.model = coll_.Build({{BoxTriangles(lo, hi), 0, 1}});
    if (obj_) Com_ClientDObjFree(CG_VIEW_MODEL_ENTITY_RIGHT);
    obj_ = Com_ClientDObjCreate(&entry, 1, nullptr, CG_VIEW_MODEL_ENTITY_RIGHT);
    CgViewModelHand& hand = CG_GetViewModelInfo(kLocalClient)->hands[0];
    hand.dobj = obj_;
    hand.pose = GfxEntityPose{};
    hand.pose.origin[0] = 5.0f;
    hand.pose.angles[1] = yaw;
  }
  void ShieldHit(uint8_t packed) {
    shooter_->currentState.esMember8 = packed;
    Raise(EV_BULLET_HIT_CLIENT_SHIELD, 0, false);
  }
  // The effects of the frame's queued hits, as their positions.
  std::vector<std::vector<float>> FrameEffects() {
    q7test::RecordedOutputs().clear();
    CG_UpdateModelImpacts(kLocalClient);
    std::vector<std::vector<float>> at;
    for (const q7test::RecordedOutput& o : q7test::RecordedOutputs()) {
      if (o.kind == CG_OUT_EFFECT && o.name == hitEffect_.name) at.push_back({o.origin[0], o.origin[1], o.origin[2]});
    }
    return at;
  }
  q7test::LevelEffectTables tables_;
  alignas(8) EffectDef hitEffect_{};
  SndAliasList shieldSound_{};
  CgImpactMedia* media_ = nullptr;
  CgImpactMedia saved_{};
  XModelCollBuilder coll_;
  DObj* obj_ = nullptr;
};

TEST_F(ViewModelHitTest, AHitLandsOnTheShieldFaceOfItsSideWhereverTheHandStands) {
  struct Case {
    uint8_t packed;
    std::vector<std::vector<float>> effects;
    const char* why;
  };
  const Case cases[] = {
      {Packed(8, 4, true), {{22.5f, 1.0f, 1.25f}}, "from in front: the front face, just off it"},
      {Packed(8, 4, false), {{19.5f, 1.0f, 1.25f}}, "from behind: the back face"},
      {Packed(8, 0, true), {{22.5f, 1.0f, -8.75f}}, "the lowest row"},
      {Packed(15, 4, true), {}, "the last column is beside the shield"},
  };
  for (float yaw : {0.0f, 180.0f}) {
    HoldShield(yaw);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.why) + (yaw == 0.0f ? "" : ", the hand turned round"));
      ShieldHit(c.packed);
      const std::vector<std::vector<float>> got = FrameEffects();
      ASSERT_EQ(got.size(), c.effects.size());
      for (size_t i = 0; i < got.size(); i++) {
        for (int a = 0; a < 3; a++) EXPECT_NEAR(got[i][a], c.effects[i][a], 1e-3f);
      }
    }
  }
}

TEST_F(ViewModelHitTest, AThirdHitInOneFrameSoundsButGetsNoEffect) {
  HoldShield(0.0f);
  q7test::RecordedOutputs().clear();
  for (int i = 0; i < 3; i++) ShieldHit(Packed(8, 4, true));
  std::vector<std::vector<float>> sounds;
  for (const q7test::RecordedOutput& o : q7test::RecordedOutputs()) {
    if (o.kind == CG_OUT_SOUND) sounds.push_back({o.origin[0], o.origin[1], o.origin[2]});
  }
  // Each sound plays ten units ahead of the unpacked point.
  ASSERT_EQ(sounds.size(), 3u);
  for (const auto& s : sounds) EXPECT_EQ(s, (std::vector<float>{11.0f, 1.0f, 1.25f}));
  EXPECT_EQ(FrameEffects().size(), 2u);
  // The queue starts afresh in the next frame.
  ShieldHit(Packed(8, 4, true));
  EXPECT_EQ(FrameEffects().size(), 1u);
}

TEST_F(ViewModelHitTest, AHandWithoutCollisionSurfacesTakesNoEffectAndTheQueueEmpties) {
  ShieldHit(Packed(8, 4, true));
  EXPECT_TRUE(FrameEffects().empty()) << "no view model";
  EXPECT_EQ(CG_GetQueuedViewModelHitCount(kLocalClient), 0);
  DObjModelEntry entry{};
  entry.model = TestBuildModel({"q7_test_bare_hands", {"tag_origin"}});
  obj_ = Com_ClientDObjCreate(&entry, 1, nullptr, CG_VIEW_MODEL_ENTITY_RIGHT);
  CG_GetViewModelInfo(kLocalClient)->hands[0].dobj = obj_;
  ShieldHit(Packed(8, 4, true));
  EXPECT_TRUE(FrameEffects().empty()) << "a model without collision surfaces";
  EXPECT_EQ(CG_GetQueuedViewModelHitCount(kLocalClient), 0);
}

}  // namespace
