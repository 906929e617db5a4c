// The view kick that a shot leaves in the local player's kick state.

#include "cgame/weapons/cg_weapon_fire.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/entities/cg_event_fixture.h"

namespace q7test {
namespace {

class ViewKickTest : public ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    // Kicks of 2..4 pitch and -1..1 yaw from the hip, springing back at 30 aimed and 90 hip.
    WeaponBuilder b("q7_kicking_rifle_mp");
    b.Int(offsetof(WeaponDef, weapType), static_cast<int32_t>(WEAPTYPE_BULLET));
    b.Int(offsetof(WeaponDef, weapClass), static_cast<int32_t>(WEAPCLASS_RIFLE));
    b.Float(3024, 2).Float(3028, 4).Float(3032, -1).Float(3036, 1).Float(2964, 30).Float(3044, 90);
    kicker_ = Add(b);
    CG_PredictedPlayerState(0)->weapon = kicker_;
    shooter_->currentState.weapon = kicker_;
    kick_ = CG_GetActiveFrameState(kLocalClient);
    *kick_ = CgActiveFrameState{};
  }
  uint32_t kicker_ = 0;
  CgActiveFrameState* kick_ = nullptr;
};

TEST_F(ViewKickTest, OnlyTheLocalPlayersOwnShotKicksTheView) {
  Raise(EV_FIRE_WEAPON, 0, false);
  EXPECT_EQ(kick_->kickVelocities[0][0], 0.0f) << "another player's shot kicked the view";
  EXPECT_EQ(kick_->kickVelocities[1][1], 0.0f);

  // The local player's own shots come back from the server as its own events.
  CG_PredictedPlayerState(0)->clientNum = kShooter;
  Raise(EV_FIRE_WEAPON, 0, true);
  EXPECT_EQ(kick_->kickVelocities[0][0], 0.0f) << "the own copy of a shot event kicked the view";
  Raise(EV_SV_FIRE_WEAPON, 0, true);
  EXPECT_LE(kick_->kickVelocities[0][0], -2.0f);
  EXPECT_GE(kick_->kickVelocities[0][0], -4.0f);
  EXPECT_EQ(kick_->kickVelocities[1][0], 30.0f);
  EXPECT_EQ(kick_->kickVelocities[1][1], 90.0f);
  EXPECT_EQ(kick_->kickAngles[0], 0.0f) << "the frames move the view, not the shot";

  const float first = kick_->kickVelocities[0][0];
  Raise(EV_SV_FIRE_WEAPON_LEFT, 0, true);
  EXPECT_LT(kick_->kickVelocities[0][0], first) << "a second shot adds to the kick";
}

}  // namespace
}  // namespace q7test
