/*
 * Walks a player over the test scene and checks the leg animation, the footstep events, the bob
 * cycle and the foliage sounds that follow from speed, stance and surface. Moving places the
 * player already at speed, a test then sets the speed scale or stance, and Hold or Run sends the
 * commands. The events gathered in events_ are counted afterwards, so they are cleared whenever a
 * count has to start anew.
 */
#include "bgame/bg_footsteps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bg_pmove_moves_scene.h"
#include "bg_pmove_test_support.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"

namespace {

class FootstepsTest : public PmoveTest {
 protected:
  // A player already moving at speed along +x (backwards along -x), whose wish speed is that
  // speed, so that walking keeps it.
  void Moving(float x, float y, float speed, bool backwards = false) {
    ps_ = NewPlayer(x, y, PmRestZ(0.0f));
    last_ = UserCmd{};
    events_.clear();
    // Puts the player on the ground from the first command on, so that the starting speed is
    // treated as walking and not as a fall.
    ps_->groundEntityNum = CM_ENTITY_WORLD;
    ps_->velocity[0] = backwards ? -speed : speed;
  }
  uint32_t MoveType() const { return BG_AnimGetCondition(ps_.get(), ANIM_COND_MOVETYPE); }
  int Count(uint32_t event) const {
    int n = 0;
    for (const PmEvent& e : events_) n += e.event == event;
    return n;
  }
  int Footsteps() const {
    int n = 0;
    // Relies on the footstep events being numbered in one run from the prone step to the sprint
    // step.
    for (const PmEvent& e : events_) n += e.event >= EV_FOOTSTEP_PRONE && e.event <= EV_FOOTSTEP_SPRINT;
    return n;
  }
};

TEST_F(FootstepsTest, SpeedAndStanceChooseTheLegsAndTheFootstep) {
  struct Case {
    const char* what;
    float speed;
    uint32_t buttons;
    bool backwards;
    uint32_t legs;
    uint32_t footstep;  // 0: none in the second
  };
  const Case cases[] = {
      {"walking at 50", 50.0f, 0, false, ANIM_MT_WALK, 0},
      {"walking at 100", 100.0f, 0, false, ANIM_MT_RUN, EV_FOOTSTEP_WALK},
      {"running at 120", 120.0f, 0, false, ANIM_MT_RUN, EV_FOOTSTEP_RUN},
      {"sprinting at 180", 180.0f, BUTTON_SPRINT, false, ANIM_MT_RUN, EV_FOOTSTEP_SPRINT},
      {"sprinting at 190", 190.0f, BUTTON_SPRINT, false, ANIM_MT_SPRINT, EV_FOOTSTEP_SPRINT},
      {"backpedalling at 120", 120.0f, 0, true, ANIM_MT_RUNBK, EV_FOOTSTEP_RUN},
      {"crouched backwards at 55", 55.0f, BUTTON_CROUCH, true, ANIM_MT_WALKCRBK,
       EV_FOOTSTEP_CROUCH_WALK},
      {"crouched at 80", 80.0f, BUTTON_CROUCH, false, ANIM_MT_RUNCR, EV_FOOTSTEP_CROUCH_RUN},
  };
  for (const Case& c : cases) {
    Moving(0.0f, 0.0f, c.speed, c.backwards);
    // The flags and the view height are set together, so the player starts out fully crouched and
    // the second holds no change of stance.
    if (c.buttons & BUTTON_CROUCH) {
      ps_->moveFlags |= PMF_DUCKED;
      ps_->eFlags |= EF_CROUCHING;
      ps_->viewHeightTarget = PM_VIEWHEIGHT_CROUCH;
    }
    // The top speed of the stance, mode and direction scaled down to the case's speed.
    float top = 190.0f;
    if (c.buttons & BUTTON_SPRINT) top *= 1.5f;
    if (c.buttons & BUTTON_CROUCH) top *= 0.65f;
    if (c.backwards) top *= 0.7f;
    // Crouched backwards at 55 the top speed is 190 x 0.65 x 0.7 = 86.45, which gives a scale of
    // about 0.636.
    ps_->moveSpeedScale = c.speed / top;
    Hold(1000, c.backwards ? -127 : 127, 0, c.buttons);
    EXPECT_NEAR(HorizontalSpeed(), c.speed, 1.0f) << c.what;
    EXPECT_EQ(MoveType(), c.legs) << c.what;
    if (c.footstep) {
      EXPECT_GT(Count(c.footstep), 0) << c.what;
      // The total equals the count of the expected kind, so no other kind of footstep was heard in
      // between.
      EXPECT_EQ(Footsteps(), Count(c.footstep)) << c.what;
    } else {
      EXPECT_EQ(Footsteps(), 0) << c.what;
    }
    for (const PmEvent& e : events_) {
      if (e.event == c.footstep) {
        // The low six bits of the parameter hold the surface type; the bits above carry other
        // values and are masked off.
        EXPECT_EQ(e.parm & 0x3F, kPmSurfaceType) << c.what;
      }
    }
  }
}

TEST_F(FootstepsTest, TheBobCycleCountsTwoFootfallsPerTurn) {
  // Running at 120 with a rifle: the cycle gains truncate(120 / 190 x 0.335 x 0.944444 x 12800)
  // = 2557 a step of 50 ms, so the footfalls at 16384 and 49152 come on steps 7 and 20.
  Moving(0.0f, 0.0f, 120.0f);
  ps_->moveSpeedScale = 120.0f / 190.0f;
  int lastToggle = ps_->footToggle;
  for (int step = 1; step <= 20; ++step) {
    events_.clear();
    Run(Cmd(50, 127));
    EXPECT_EQ(ps_->bobCycle, static_cast<uint32_t>(2557 * step)) << step;
    // Step 6 leaves the cycle at 15342 and step 7 at 17899, which passes 16384. Step 19 leaves
    // 48583 and step 20 leaves 51140, which passes 49152.
    const bool footfall = step == 7 || step == 20;
    EXPECT_EQ(Count(EV_FOOTSTEP_RUN), footfall ? 1 : 0) << step;
    EXPECT_EQ(ps_->footToggle != lastToggle, footfall) << step;
    if (footfall) {
      // Bit 6 carries the foot, bits 11-14 the value 0xF.
      EXPECT_EQ(events_.back().parm, ((uint32_t(ps_->footToggle) | 0x1E0u) << 6) | kPmSurfaceType);
    }
    lastToggle = ps_->footToggle;
  }
}

TEST_F(FootstepsTest, AFloorWithoutASurfaceTypeIsSilentButTheFeetStillAlternate) {
  Moving(kPmBarePadX, kPmBarePadY, 120.0f);
  // Moving sets the height for the main floor; here the player has to rest one unit higher.
  ps_->origin[2] = PmRestZ(1.0f);
  ps_->moveSpeedScale = 120.0f / 190.0f;
  Hold(400, 127);  // one footfall at step 7
  EXPECT_EQ(Footsteps(), 0);
  EXPECT_EQ(ps_->footToggle, 1);
}

TEST_F(FootstepsTest, StandingStillIdlesAndAProneStopIsHeardOnce) {
  struct Case {
    bool prone;
    int32_t lastStepAgo;  // ms before the command; 0 none
    uint32_t legs;
    int stops;
  };
  const Case cases[] = {{false, 0, ANIM_MT_IDLE, 0},
                        {true, 200, ANIM_MT_IDLEPRONE, 1},
                        {true, 600, ANIM_MT_IDLEPRONE, 0},
                        {true, 0, ANIM_MT_IDLEPRONE, 0}};
  for (const Case& c : cases) {
    Moving(0.0f, 0.0f, 0.0f);
    // Any value but 0 will do; it shows that standing still resets the cycle.
    ps_->bobCycle = 12345;
    uint32_t buttons = 0;
    if (c.prone) {
      ps_->moveFlags |= PMF_PRONE;
      ps_->eFlags |= EF_PRONE;
      ps_->viewHeightTarget = PM_VIEWHEIGHT_PRONE;
      buttons = BUTTON_PRONE;
    }
    const UserCmd cmd = Cmd(50, 0, 0, buttons);
    // The command is built first because the last footstep has to lie a given time before the
    // command's own server time. A step 200 ms ago makes the stop heard, one 600 ms ago does not.
    if (c.lastStepAgo) ps_->lastProneFootstepTime = cmd.serverTime - c.lastStepAgo;
    Run(cmd);
    // The second command would sound the stop again if the first had not set the time back to 0,
    // the value for no step.
    Run(Cmd(50, 0, 0, buttons));
    EXPECT_EQ(ps_->bobCycle, 0u) << c.lastStepAgo;
    EXPECT_EQ(MoveType(), c.legs) << c.lastStepAgo;
    EXPECT_EQ(Count(EV_FOOTSTEP_PRONE_STOP), c.stops) << c.lastStepAgo;
    if (c.stops) {
      EXPECT_EQ(ps_->lastProneFootstepTime, 0);
    }
  }
}

TEST_F(FootstepsTest, FoliageRustlesAtMostEveryHalfSecondAtSpeed) {
  struct Case {
    float x;
    float speed;
    int sounds;
  };
  // 2 s at a steady speed from t = 50: 190 is past 180 (every 500 ms, heard at the first
  // command later than that: 50, 600, 1150, 1700); at 110 the interval is 1000 ms.
  const Case cases[] = {{kPmFoliageX, 190.0f, 4},
                        {kPmFoliageX, 110.0f, 2},
                        {kPmFoliageX, 30.0f, 0},
                        {kPmOpenX, 190.0f, 0}};
  for (const Case& c : cases) {
    // The walk starts 290 units short of x. In 2 s it covers 380 units at 190 and 220 at 110,
    // where sounds come at 50 and 1100 ms.
    Moving(c.x - 290.0f, c.x == kPmOpenX ? kPmOpenY : kPmFoliageY, c.speed);
    ps_->moveSpeedScale = c.speed / 190.0f;
    Hold(2000, 127);
    EXPECT_EQ(Count(EV_FOLIAGE_SOUND), c.sounds) << c.speed;
  }
}

}  // namespace
