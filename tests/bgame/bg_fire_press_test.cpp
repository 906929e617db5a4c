/*
 * Calls BG_CheckFirePress once per frame with the button held, released or blocked, and counts the
 * shots it reports. The two values passed by pointer, time_ and count_, carry the remaining wait
 * and the shots of the current press from call to call, so the order of the calls matters. The
 * last test covers the reset of riot shield variants.
 */
#include "bgame/bg_fire_press.h"

#include <gtest/gtest.h>

#include <memory>

#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "bgame/weapons/bg_weapons.h"

namespace {

class BgFirePress : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    rifle_ = Add(bg_test_weapons::AutomaticRifle());
    bolt_ = Add(bg_test_weapons::BoltActionSniper());
  }
  // Presses with the button held for `frames` frames of 50 ms; the shots fired.
  int Hold(uint32_t weapon, int frames, uint32_t extraButtons = 0) {
    es_.weapon = weapon;
    int shots = 0;
    for (int i = 0; i < frames; i++) {
      if (BG_CheckFirePress(ps_.get(), &es_, BG_BUTTON_ATTACK | extraButtons, 0, &time_, &count_)) shots++;
      // The helper plays the clock: the check runs first and 50 ms come off afterwards, never
      // going below 0.
      time_ = time_ > 50 ? time_ - 50 : 0;
    }
    return shots;
  }
  void Release() { EXPECT_FALSE(BG_CheckFirePress(ps_.get(), &es_, 0, 0, &time_, &count_)); }

  std::unique_ptr<PlayerState> ps_ = std::make_unique<PlayerState>();
  EntityState es_ = {};
  uint32_t rifle_ = 0, bolt_ = 0;
  int32_t time_ = 0, count_ = 0;
};

TEST_F(BgFirePress, SingleShotFiresOncePerPress) {
  EXPECT_EQ(Hold(bolt_, 20), 1);
  EXPECT_EQ(count_, 1);
  Release();
  EXPECT_EQ(count_, 0);
  // Clears the wait left by the first shot, so the new press depends on the release alone.
  time_ = 0;
  EXPECT_EQ(Hold(bolt_, 1), 1);
}

TEST_F(BgFirePress, AutomaticFiresEachFireTime) {
  // 100 ms per shot: frames 0, 2, 4, 6, 8 of ten.
  EXPECT_EQ(Hold(rifle_, 10), 5);
  EXPECT_EQ(count_, 5);
  // Fresh values show the wait as the shot sets it, before Hold takes 50 off. From 100 it is 50 at
  // the next frame and 0 at the one after, hence a shot every second frame.
  int32_t time = 0, count = 0;
  es_.weapon = rifle_;
  EXPECT_TRUE(BG_CheckFirePress(ps_.get(), &es_, BG_BUTTON_ATTACK, 0, &time, &count));
  EXPECT_EQ(time, 100);
}

TEST_F(BgFirePress, BlockedPressesFireNothing) {
  EXPECT_EQ(Hold(rifle_, 4, BG_BUTTON_FIRE_BLOCKED), 0);
  ps_->moveFlags = PMF_FROZEN;
  EXPECT_EQ(Hold(rifle_, 4), 0);
  // Lifted again so that the entity flag is the one thing left that blocks.
  ps_->moveFlags = 0;
  es_.eFlags = BG_EF_FIRE_BLOCKED;
  count_ = 3;
  EXPECT_EQ(Hold(rifle_, 4), 0);
  EXPECT_EQ(count_, 3);  // held with the flag: the count stays
}

TEST_F(BgFirePress, RiotShieldVariantsAreCleared) {
  const uint32_t shield = Add(bg_test_weapons::RiotShield());
  ps_->weapons[2] = shield | 0x100u;
  // The rifle carries the same 0x100 bit and must keep it, which shows that the reset looks at the
  // weapon and not just at the bit.
  ps_->weapons[5] = rifle_ | 0x100u;
  ps_->weapon = shield | 0x100u;
  BG_ResetRiotShieldVariants(ps_.get());
  EXPECT_EQ(ps_->weapons[2], shield);
  EXPECT_EQ(ps_->weapon, shield);
  EXPECT_EQ(ps_->weapons[5], rifle_ | 0x100u);
}

}  // namespace
