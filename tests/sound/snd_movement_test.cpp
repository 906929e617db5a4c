// Movement event sounds as they play: the step alias of the surface and the gear rattle, the
// local player's foot-sided tables, the settings that silence them, quiet steps, the prone
// stop's fade and mantles; with the client game's level tables built from the loaded lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "core/config/game_messages.h"
#include "sound/env/snd_movement.h"
#include "sound/snd_play_fixture.h"
#include "sound/snd_voice_control.h"

namespace {

using sndtest::SndPlayTest;

constexpr int kConcrete = 5;
constexpr int kEntity = 7;

// Sets up one-sound lists for the names the tests expect to hear and a level table built from
// them. A test sends one event and compares the names of the aliases that came to play.
class SndMovementTest : public SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    // Every surface has its own walk step for others; the local player's sided steps exist only
    // on concrete, the prone steps only as defaults.
    for (int s = 0; s < CG_SURFACE_TYPE_COUNT; s++) Add("step_walk_" + std::string(Com_GetSurfaceTypeName(s)));
    for (const char* n : {"step_walk_plr_concrete_r", "step_walk_plr_concrete_l", "step_walk_plr_default_r",
                          "step_walk_plr_default_l", "step_prone_default", "step_prone_drop_default",
                          "step_jump_default", "step_land_lt_default", "gear_rattle_walk", "gear_rattle_plr_walk_r",
                          "gear_rattle_plr_walk_l", "gear_rattle_prone", "gear_rattle_prone_drop",
                          "gear_rattle_crouch_drop", "gear_rattle_jump", "gear_rattle_lt_land", "gear_rattle_mantle",
                          "gear_rattle_plr_mantle"})
      Add(n);
    // Comes after the lists are added, because the level tables are built from what is loaded at
    // this moment; a list added later needs another call.
    CG_RegisterLevelSounds();
  }
  void TearDown() override {
    // Clears the tables while the fixture's aliases they were built from are still there.
    CG_ClearLevelSounds();
    SndPlayTest::TearDown();
  }
  void Add(const std::string& name) { List(name.c_str(), &Alias(name.c_str()), 1); }
  // The names of the aliases playing, in voice order.
  static std::vector<std::string> Heard() {
    std::vector<std::string> names;
    for (const SndVoice& v : g_snd.voices)
      if (v.state != SND_VOICE_FREE && v.alias) names.push_back(v.alias->name);
    // Sorted so that the expected names can be written in alphabetical order whatever voice slots
    // the sounds were given.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A step at normal volume. Foot 0 is the right one and 1 the left, which matters only for the
  // local player's sided tables.
  static void Walk(bool firstPerson, int foot, int surface = kConcrete, int event = EV_FOOTSTEP_WALK) {
    SND_PlayMovementEvent(0, kEntity, event, surface, firstPerson, false, foot, false);
  }
};

TEST_F(SndMovementTest, EverySurfacePlaysItsOwnStepWithTheGearRattle) {
  for (int s = 0; s < CG_SURFACE_TYPE_COUNT; s++) {
    SCOPED_TRACE(Com_GetSurfaceTypeName(s));
    // Stops the sounds of the case before, so that Heard lists only what this event started.
    SND_StopSounds(0);
    Walk(false, 0, s);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"gear_rattle_walk", "step_walk_" + std::string(Com_GetSurfaceTypeName(s))}));
  }
}

TEST_F(SndMovementTest, TheLocalPlayersStepsFollowTheFoot) {
  const struct {
    const char* what;
    int foot;
    int surface;
    std::vector<std::string> heard;
  } cases[] = {
      {"right foot", 0, kConcrete, {"gear_rattle_plr_walk_r", "step_walk_plr_concrete_r"}},
      {"other foot", 1, kConcrete, {"gear_rattle_plr_walk_l", "step_walk_plr_concrete_l"}},
      {"a surface without its own", 1, 1, {"gear_rattle_plr_walk_l", "step_walk_plr_default_l"}},
      {"a surface out of range", 0, 200, {"gear_rattle_plr_walk_r", "step_walk_plr_default_r"}},
  };
  // Surface 1 has no sided steps in the lists and 200 is no surface type; both fall back to the
  // default steps rather than to silence.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SND_StopSounds(0);
    Walk(true, c.foot, c.surface);
    EXPECT_EQ(Heard(), c.heard);
  }
}

TEST_F(SndMovementTest, TheFootstepsSettingSilencesProneStancesButNotCrouchingOrJumps) {
  // Turned off, this setting silences walking and going prone, rattle included, but leaves
  // crouching, jumps and landings alone. The last two rows play nothing either: mantle events have
  // their own call, SND_PlayMantleEvent.
  Dvar_RegisterBool(SND_DVAR_FOOTSTEPS, "", false, 0);
  const struct {
    int event;
    std::vector<std::string> heard;
  } cases[] = {
      {EV_FOOTSTEP_PRONE_ENTER, {}},
      {EV_FOOTSTEP_WALK, {}},
      {EV_FOOTSTEP_CROUCH_ENTER, {"gear_rattle_crouch_drop"}},
      {EV_JUMP, {"gear_rattle_jump", "step_jump_default"}},
      {EV_LANDING_LIGHT, {"gear_rattle_lt_land", "step_land_lt_default"}},
      {EV_FOOTSTEP_PRONE_ENTER - 1, {}},
      {EV_MANTLE_UP_HIGH, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    SND_StopSounds(0);
    Walk(false, 0, kConcrete, c.event);
    EXPECT_EQ(Heard(), c.heard);
  }
  // Landings still sounded with footsteps off, so the silence that follows comes from this
  // setting.
  Dvar_RegisterBool(SND_DVAR_LANDINGS, "", false, 0);
  SND_StopSounds(0);
  Walk(false, 0, kConcrete, EV_LANDING_LIGHT);
  EXPECT_TRUE(Heard().empty()) << "the landings setting";
}

TEST_F(SndMovementTest, AQuietStepPlaysBothSoundsAtAQuarter) {
  SND_PlayMovementEvent(0, kEntity, EV_FOOTSTEP_WALK, kConcrete, false, true, 0, false);
  int heard = 0;
  for (const SndVoice& v : g_snd.voices) {
    if (v.state == SND_VOICE_FREE) continue;
    heard++;
    EXPECT_FLOAT_EQ(v.baseVolume, SND_QUIET_STEP_VOLUME) << v.alias->name;
  }
  // One voice for the step and one for the rattle; without the count the loop would also pass if
  // one of them had not played.
  EXPECT_EQ(heard, 2);
}

TEST_F(SndMovementTest, TheProneStopFadesTheProneStepsOut) {
  Walk(false, 0, kConcrete, EV_FOOTSTEP_PRONE);
  ASSERT_EQ(Heard(), (std::vector<std::string>{"gear_rattle_prone", "step_prone_default"}));
  Walk(false, 0, kConcrete, EV_FOOTSTEP_PRONE_STOP);
  // Both voices are still there because the stop event fades them towards 0 instead of cutting
  // them off.
  EXPECT_EQ(Heard().size(), 2u) << "nothing new plays";
  for (const SndVoice& v : g_snd.voices) {
    if (v.state == SND_VOICE_FREE) continue;
    EXPECT_EQ(v.volumeFade.target, 0.0f) << v.alias->name;
  }
}

TEST_F(SndMovementTest, MantlesPlayTheGearRattleAndTheOverHighOneOnlyItsMantleSound) {
  // No mantle timing table is loaded here, so only the rattle can be heard, and the high mantle
  // over, which has no rattle, stays silent.
  SND_PlayMantleEvent(0, kEntity, EV_MANTLE_UP_LOW, 2, false, 1.0f);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"gear_rattle_mantle"}));
  SND_StopSounds(0);
  SND_PlayMantleEvent(0, kEntity, EV_MANTLE_UP_LOW, 2, true, 1.0f);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"gear_rattle_plr_mantle"}));
  SND_StopSounds(0);
  SND_PlayMantleEvent(0, kEntity, EV_MANTLE_OVER_HIGH, 2, true, 1.0f);
  EXPECT_TRUE(Heard().empty());
}

// The clock is handed over as a plain function pointer, which cannot capture anything, so its time
// lives outside the test.
uint32_t g_clock = 0;
uint32_t TestClock() { return g_clock; }

// The local player's mantle sound waits the row's delay over the event's rate; a rate that
// makes the delay larger than an int can count waits rather than wrapping round to now.
TEST_F(SndMovementTest, TheLocalPlayersMantleSoundFollowsItsRowsDelayOverTheRate) {
  Add("mantle_climb");
  // Each row is a delay in seconds and an alias. The event picks its row by number counted from 0,
  // so 2 is the delay of 0.5 and 3 the one of 9e30.
  sndtest::AddStringTable("0.1,mantle_climb\n0.1,mantle_climb\n0.5,mantle_climb\n9e30,mantle_climb\n",
                          CG_MANTLE_TIMING_TABLE);
  // SetUp built the tables before this one existed, so they are built again.
  CG_RegisterLevelSounds();
  g_clock = 10000;
  CG_SetWeaponSoundClock(TestClock);
  CG_ResetWeaponSounds();
  // Takes the time since the start at 10000, not since the last frame, so the 240 and 260 below
  // lie on either side of 250 ms.
  const auto frameAt = [](uint32_t ms) {
    g_clock = 10000 + ms;
    CG_UpdateWeaponSounds();
  };
  SND_PlayMantleEvent(0, kEntity, EV_MANTLE_UP_LOW, 2, true, 2.0f);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"gear_rattle_plr_mantle"}));
  frameAt(240);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"gear_rattle_plr_mantle"})) << "0.5 s over rate 2: 250 ms";
  frameAt(260);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"gear_rattle_plr_mantle", "mantle_climb"}));

  SND_StopSounds(0);
  SND_PlayMantleEvent(0, kEntity, EV_MANTLE_UP_LOW, 3, true, 1.0f);
  // A wrapped delay would have come due by now; 100 seconds on, only the rattle has played.
  frameAt(100000);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"gear_rattle_plr_mantle"})) << "a delay beyond counting";
  // The clock and the waiting sounds outlive the test, so both are put back, which also drops the
  // sound still waiting from the last event.
  CG_SetWeaponSoundClock(nullptr);
  CG_ResetWeaponSounds();
}

// The speeds include a negative one and one far above a run, so the ends of the curves are
// covered. The comparison is exact.
TEST(SndSpeedCurves, EveryCurveGivesOneAtEverySpeed) {
  for (int curve : {SND_SPEED_CURVE_NONE, SND_SPEED_CURVE_PRONE, SND_SPEED_CURVE_CROUCH, SND_SPEED_CURVE_STAND})
    for (float mph : {-1.0f, 0.0f, 0.9f, 1.6f, 4.0f, 8.0f, 100.0f}) EXPECT_EQ(SND_EvalSpeedCurve(curve, mph), 1.0f);
}

}  // namespace
