// A vehicle's trophy going off: its explosion effect where the event is, and its tag effect on
// whichever of the vehicle's trophy tags is nearest; nothing for an owner that is no vehicle.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/skel_test_support.h"
#include "bgame/bg_entity_types.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "core/math/math_normal.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "script/scr_stringlist.h"
#include "vehicles/veh_client.h"

namespace {

class TrophyTest : public q7test::ClientEventTest {
 protected:
  static constexpr int kVehicle = 90;
  void SetUp() override {
    ClientEventTest::SetUp();
    Com_InitDObjs();
    FX_InitSystem(kLocalClient);
    explosion_.name = "trophy_explosion";
    tagEffect_.name = "trophy_tag";
    def_ = ClientVehicleDef{&explosion_, &tagEffect_, {}};
    ClientEntity* cent = CG_GetClientEntity(kLocalClient, kVehicle);
    cent->flags = 1;
    cent->currentState.number = kVehicle;
    cent->currentState.eType = 14;
    // The vehicle holds a client slot from its entering the snapshots.
    VEH_ClientInit(kLocalClient);
    VEH_ClientVehicleNew(kLocalClient, cent);
    DObjModelEntry entry{};
    // Bones ten units apart along x: tag_trophy_1 at 10, tag_trophy_2 at 20.
    entry.model = BuildChainModel({"q7_test_trophy_vehicle", "tag_trophy_", 4});
    ASSERT_NE(Com_ClientDObjCreate(&entry, 1, nullptr, kVehicle), nullptr);
  }
  void TearDown() override {
    VEH_GetClientVehicle(kLocalClient, kVehicle)->def = nullptr;
    Com_ClientDObjFree(kVehicle);
    FX_ShutdownSystem(kLocalClient);
    ClientEventTest::TearDown();
  }
  // The effects of a trophy going off at x on the line of the tags, as "name@x".
  std::vector<std::string> GoOff(float x, int owner = kVehicle) {
    const float at[3] = {x, 0.0f, 0.0f};
    const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    q7test::RecordedOutputs().clear();
    CG_TrophyExplodeEvent(kLocalClient, at, axis, owner);
    std::vector<std::string> out;
    for (const q7test::RecordedOutput& o : q7test::RecordedOutputs()) {
      if (o.kind == CG_OUT_EFFECT) out.push_back(o.name + "@" + std::to_string(static_cast<int>(o.origin[0])));
    }
    return out;
  }
  alignas(8) EffectDef explosion_{}, tagEffect_{};
  ClientVehicleDef def_{};
};

TEST_F(TrophyTest, TheTagEffectGoesToTheTrophyTagNearestTheExplosion) {
  def_.trophyTags[0] = SL_GetString("tag_trophy_1", 0);
  def_.trophyTags[2] = SL_GetString("tag_trophy_2", 0);  // tags may leave gaps
  def_.trophyTags[3] = SL_GetString("tag_not_on_the_model", 0);
  VEH_GetClientVehicle(kLocalClient, kVehicle)->def = &def_;
  struct Case {
    float x;
    std::vector<std::string> effects;
  };
  const Case cases[] = {
      {-5.0f, {"trophy_explosion@-5", "trophy_tag@10"}},
      {14.0f, {"trophy_explosion@14", "trophy_tag@10"}},
      {16.0f, {"trophy_explosion@16", "trophy_tag@20"}},
      {100.0f, {"trophy_explosion@100", "trophy_tag@20"}},
  };
  for (const Case& c : cases) EXPECT_EQ(GoOff(c.x), c.effects) << c.x;
  // The event names the vehicle as its other entity.
  shooter_->currentState.otherEntityNum = kVehicle;
  shooter_->lerpOrigin[0] = 16.0f;
  q7test::RecordedOutputs().clear();
  Raise(EV_TROPHY_EXPLODE, 0, false);
  EXPECT_EQ(Effects(), (std::vector<std::string>{"trophy_explosion@-1", "trophy_tag@90"}));
}

TEST_F(TrophyTest, WithoutAVehicleOrTagsOnlyWhatThereIsPlays) {
  EXPECT_TRUE(GoOff(0.0f).empty()) << "the owner is no vehicle";
  EXPECT_TRUE(GoOff(0.0f, 2047).empty()) << "no owner";
  VEH_GetClientVehicle(kLocalClient, kVehicle)->def = &def_;
  EXPECT_EQ(GoOff(0.0f), std::vector<std::string>{"trophy_explosion@0"}) << "a definition without trophy tags";
  def_.trophyTags[1] = SL_GetString("tag_trophy_2", 0);
  def_.trophyTagEffect = nullptr;
  EXPECT_EQ(GoOff(0.0f), std::vector<std::string>{"trophy_explosion@0"}) << "no tag effect";
}

}  // namespace
