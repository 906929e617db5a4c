/*
 * Checks weapon and view motion against numbers worked by hand. The fixture overwrites motion
 * fields in the rifle and sniper definitions and points a WeaponMotionState at the test player; a
 * test then changes the player or the state, runs frames through Motion and compares what comes
 * back. Springs, sway and the last view angles live in that state, so tests that need independent
 * rows reset it. The spring step, landing dip and view bob are called directly, without it.
 */
#include "bgame/weapons/bg_weapon_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bg_weapon_play_support.h"
#include "bgame/weapons/bg_weapon_keys.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Treats the key as a byte offset into the weapon definition. Nothing checks its range or type, so
// it must name a float; arrays are filled by adding 4 per element.
void SetFloat(uint32_t index, int key, float v) {
  std::memcpy(reinterpret_cast<uint8_t*>(BG_GetWeaponDef(index)) + key, &v, sizeof(v));
}

class WeaponMotionTest : public WeaponPlayTest {
 protected:
  void SetUp() override {
    WeaponPlayTest::SetUp();
    for (uint32_t w : {rifle, sniper}) {
      SetFloat(w, WEAPON_KEY_POS_LERP_RATE, 100.0f);  // the offsets arrive within one frame
      SetFloat(w, WEAPON_KEY_ANGLE_LERP_RATE, 100.0f);
      SetFloat(w, WEAPON_KEY_CROUCH_POS + 0, 1.0f);
      SetFloat(w, WEAPON_KEY_CROUCH_POS + 4, 2.0f);
      SetFloat(w, WEAPON_KEY_CROUCH_POS + 8, 3.0f);
      SetFloat(w, WEAPON_KEY_BOB_PITCH, 1.0f);
      SetFloat(w, WEAPON_KEY_BOB_YAW, 1.0f);
      SetFloat(w, WEAPON_KEY_VIEW_BOB_PITCH, 1.0f);
      SetFloat(w, WEAPON_KEY_VIEW_BOB_YAW, 1.0f);
      SetFloat(w, WEAPON_KEY_ADS_BOB_FACTOR, 0.5f);
      SetFloat(w, WEAPON_KEY_RUN_THRESHOLD, 1000.0f);  // never running
      SetFloat(w, WEAPON_KEY_CROUCH_RUN_THRESHOLD, 1000.0f);
      // Springs: limits, acceleration, maximum speed, damping, friction; the same when aimed.
      const float spring[6] = {5.0f, 5.0f, 400.0f, 50.0f, 5.0f, 10.0f};
      for (int i = 0; i < 6; ++i) {
        SetFloat(w, WEAPON_KEY_SPRING + 4 * i, spring[i]);
        SetFloat(w, WEAPON_KEY_ADS_SPRING + 4 * i, spring[i]);
      }
    }
    motion_ = WeaponMotionState{};
    // Taken after the base SetUp, which creates the player. NewRound puts another player in ps_,
    // so a test that calls it must set this pointer again.
    motion_.ps = ps_.get();
    motion_.frameTime = 0.05f;
  }

  void Motion(float* pos, float* angles, bool bob = false) {
    BG_CalcWeaponMotion(-1, &motion_, pos, angles, bob);
  }

  WeaponMotionState motion_{};
};

// ---- springs ----

TEST(WeaponSpringStep, MovesTowardsTheCentreAndRestsAtExactlyZero) {
  struct Case {
    float pos, vel;
    int rest;
    float pos2, vel2;  // by hand: dt 0.005, limit 5, accel 100, max 50, damping 10, friction 20
  };
  // Third row by steps: 4.9 + 100 x 0.005 = 5.4 is held at 5 and the speed zeroed; the pull gives
  // -0.5, damping takes off 0.025 and friction 0.1, leaving -0.375. The position moves by the
  // speed from before the step: in the fourth row -300 carries it from -1 to -2.5, though the
  // speed ends at -50.
  const Case cases[] = {
      {0.2f, 0.5f, 1, 0.0f, 0.0f},               // close and slow: at rest
      {0.2f, 2.0f, 0, 0.21f, 1.325f},            // 2 - 0.5 - 0.075 - 0.1
      {4.9f, 100.0f, 0, 5.0f, -0.375f},          // held at the limit, the outward speed stopped
      {-1.0f, -300.0f, 0, -2.5f, -50.0f},        // clamped to the maximum speed
      {-0.2f, 0.9f, 1, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float pos = c.pos, vel = c.vel;
    EXPECT_EQ(BG_WeaponSpringStep(&pos, &vel, 0.005f, 5.0f, 100.0f, 50.0f, 10.0f, 20.0f), c.rest)
        << c.pos << "," << c.vel;
    EXPECT_NEAR(pos, c.pos2, 1e-5f) << c.pos << "," << c.vel;
    EXPECT_NEAR(vel, c.vel2, 1e-4f) << c.pos << "," << c.vel;
  }
}

TEST_F(WeaponMotionTest, KickedSpringSettlesToExactlyZero) {
  Equip(rifle, 30, 90);
  motion_.springPos[0] = 3.0f;
  motion_.springVel[1] = -40.0f;
  float angles[3];
  int frames = 0;
  // Exact comparison works because a resting spring is set to 0 instead of creeping towards it.
  // The limit of 200 frames, 10 s at 0.05 s each, ends the loop if a spring keeps swinging.
  while ((motion_.springPos[0] != 0.0f || motion_.springPos[1] != 0.0f) && frames < 200) {
    Motion(nullptr, angles);
    ++frames;
  }
  EXPECT_LT(frames, 200);
  EXPECT_EQ(motion_.springVel[0], 0.0f);
  EXPECT_EQ(motion_.springVel[1], 0.0f);
}

// ---- offsets ----

TEST_F(WeaponMotionTest, FullyAimedTheStanceOffsetsVanish) {
  Equip(rifle, 30, 90);
  ps_->eFlags |= EF_CROUCHING;
  struct Case {
    float ads;
    float pos[3];
  };
  // Past half aim h would turn negative (1 - 2 x 1 = -1), so the last row shows it held at 0.
  // State carries over between rows, which is harmless while the lerp covers the whole distance in
  // a frame.
  const Case cases[] = {
      {0.0f, {1.0f, 2.0f, 3.0f}},
      {0.25f, {0.5f, 1.0f, 1.5f}},  // h = 1 - 2 x 0.25
      {0.5f, {0.0f, 0.0f, 0.0f}},
      {1.0f, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    ps_->adsFraction = c.ads;
    float pos[3], angles[3];
    Motion(pos, angles);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pos[i], c.pos[i], 1e-5f) << c.ads << " axis " << i;
  }
}

TEST_F(WeaponMotionTest, ScopedWeaponHasNoBobWhenFullyAimed) {
  struct Case {
    uint32_t weapon;
    float ads;
    bool bobShows;
  };
  // Prone, so that the weapon bob does not fade with the aim on its own.
  const Case cases[] = {{sniper, 1.0f, false}, {sniper, 0.5f, true}, {rifle, 1.0f, true}};
  ps_->eFlags |= EF_PRONE;
  for (const Case& c : cases) {
    Equip(c.weapon, 5, 15);
    ps_->adsFraction = c.ads;
    ps_->bobCycle = 9000;
    // Both runs start from this same state, because a frame changes what it holds; the bob flag is
    // then the only difference between them.
    WeaponMotionState start{};
    start.ps = ps_.get();
    start.frameTime = 0.05f;
    start.speed = 150.0f;
    float plain[3], bobbed[3];
    motion_ = start;
    Motion(nullptr, plain, false);
    motion_ = start;
    Motion(nullptr, bobbed, true);
    const float d = std::fabs(plain[0] - bobbed[0]) + std::fabs(plain[1] - bobbed[1]) +
                    std::fabs(plain[2] - bobbed[2]);
    EXPECT_EQ(d > 1e-4f, c.bobShows) << c.weapon << " ads " << c.ads << " difference " << d;
  }
}

TEST_F(WeaponMotionTest, FastTurnIsClampedBeforeItFeedsTheSway) {
  Equip(rifle, 30, 90);
  // Maximum 2, lerp speed 10, pitch and yaw scale 1, no position sway.
  const float sway[6] = {2.0f, 10.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 6; ++i) SetFloat(rifle, WEAPON_KEY_TURN_SWAY + 4 * i, sway[i]);
  struct Case {
    float yaw;    // degrees turned in one 1/60 s frame
    float sway;   // the goal (clamped to 2) x 10 x 1/60
  };
  const Case cases[] = {{90.0f, 2.0f * 10.0f / 60.0f},
                        {45.0f, 2.0f * 10.0f / 60.0f},
                        {1.0f, 1.0f * 10.0f / 60.0f},
                        {-90.0f, -2.0f * 10.0f / 60.0f}};
  for (const Case& c : cases) {
    // Clearing the state puts the last view angles at 0, so the yaw set below is itself this
    // frame's turn.
    motion_ = WeaponMotionState{};
    motion_.ps = ps_.get();
    motion_.frameTime = 1.0f / 60.0f;
    ps_->viewAngles[1] = c.yaw;
    float angles[3];
    Motion(nullptr, angles);
    EXPECT_NEAR(motion_.swayAngles[1], c.sway, 1e-4f) << c.yaw;
    // The angle is stored unclamped: after a 90 degree turn the next frame measures from 90, not
    // from 2.
    EXPECT_EQ(motion_.lastViewAngles[1], c.yaw);
  }
}

// ---- view motion ----

TEST_F(WeaponMotionTest, LandingDipsFor100MsAndRecoversOver400) {
  Equip(rifle, 30, 90);
  struct Case {
    int32_t t;
    float k;  // (2 - |x|) x by hand
  };
  // The dip uses x = t / 100: at 50 ms (2 - 0.5) x 0.5 = 0.75, a pitch of 3. Recovery is one minus
  // the same curve with x = (t - 100) / 400: at 300 ms 1 - 0.75 = 0.25, a pitch of 1.
  const Case cases[] = {{0, 0.0f},    {50, 0.75f},  {100, 1.0f},
                        {300, 0.25f}, {500, 0.0f},  {800, 0.0f}};
  for (const Case& c : cases) {
    ViewMotionInput in{};
    in.ps = ps_.get();
    in.landTime = 20000;
    in.time = 20000 + c.t;
    in.landPitch = 4.0f;
    in.landRoll = -2.0f;
    in.frameTime = 0.05f;
    in.stanceSwayScale = 1.0f;
    float out[3];
    BG_CalcViewMotionAngles(&in, out);
    EXPECT_NEAR(out[0], 4.0f * c.k, 1e-5f) << c.t;
    EXPECT_NEAR(out[2], -2.0f * c.k, 1e-5f) << c.t;
    EXPECT_EQ(out[1], 0.0f) << c.t;
  }
}

TEST_F(WeaponMotionTest, ViewBobByStanceAndPerk) {
  Equip(rifle, 30, 90);
  struct Case {
    int32_t eFlags;
    uint32_t moveFlags;
    bool lightweight;
    float amplitude;
    float yaw;  // the view yaw curve at a quarter turn: k x sin(pi / 2)
  };
  // The sine is 1 at a quarter turn, so the result is the scaled amplitude itself. Sprinting
  // upright gives 100 x 0.02 = 2; the perk brings the standing 0.7 down to 0.525.
  const Case cases[] = {
      {0, 0, false, 100.0f, 0.7f},                 // 100 x 0.007
      {EF_CROUCHING, 0, false, 100.0f, 0.75f},     // 100 x 0.0075
      {EF_PRONE, 0, false, 100.0f, 8.0f},  // 100 x 0.1, capped at 8
      {EF_PRONE, 0, false, 40.0f, 4.0f},
      {0, PMF_SPRINTING, false, 100.0f, 2.0f},
      {EF_CROUCHING, PMF_SPRINTING, false, 100.0f, 0.75f},  // a crouched sprint bobs as crouched
      {0, 0, true, 100.0f, 0.7f * 0.75f},
  };
  for (const Case& c : cases) {
    ps_->eFlags = c.eFlags;
    ps_->moveFlags = c.moveFlags;
    ps_->perks[0] = c.lightweight ? 1u << 13 : 0;
    EXPECT_NEAR(BG_ViewBobYaw(ps_.get(), kPi * 0.5f, c.amplitude), c.yaw, 1e-5f)
        << c.eFlags << " " << c.moveFlags << (c.lightweight ? " lightweight" : "");
  }
}

}  // namespace
