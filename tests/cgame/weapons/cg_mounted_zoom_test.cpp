// The zoom of a turret's weapon: steered by the stick within its range (a sound for each move),
// or following the aim between its two values with a sound when aiming starts and ends.

#include "cgame/weapons/cg_mounted_zoom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "cgame/cg_active_frame.h"
#include "cgame/entities/cg_event_fixture.h"
#include "client/cl_usercmd.h"

namespace {

// Drives the per-frame zoom update of a turret's weapon and checks the resulting zoom and the
// sounds played. Frame stores one new user command and a frame time, runs the update and returns
// the sounds of that frame alone. The zoom carries over from one frame to the next, so the step
// tables are sequences whose rows depend on the rows before them. The two test weapons hold the
// same numbers and differ only in their zoom kind and name.
class MountedZoomTest : public q7test::ClientEventTest {
 protected:
  static constexpr int kTurret = 70;
  static constexpr int32_t kUsingTurret = 0x800;

  void SetUp() override {
    ClientEventTest::SetUp();
    // The zoom is kept outside the fixture, and the first steering step counts on starting from 0.
    CG_ResetMountedWeaponZoom(kLocalClient);
    memset(&g_clInput[kLocalClient], 0, sizeof(g_clInput[kLocalClient]));
    steered_ = Turret("q7_steered_turret_mp", CG_MOUNTED_ZOOM_STEERED);
    following_ = Turret("q7_aimed_turret_mp", 0);
    turret_ = CG_GetClientEntity(kLocalClient, kTurret);
    turret_->currentState.number = kTurret;
    PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
    ps->eFlags = kUsingTurret;
    ps->usedEntityNum = kTurret;
  }
  // Range 10..40 at 20 a second; 60 at the hip and 20 aimed.
  uint32_t Turret(const char* name, uint32_t kind) {
    // Both kinds get every value, so a weapon that used the other kind's numbers would give a
    // wrong zoom. Steering uses the rate, minimum and maximum; following blends hip and aimed, so
    // an aim of 0.25 gives 60 - 0.25 * 40 = 50.
    WeaponBuilder b(name);
    b.Int(offsetof(WeaponDef, weapClass), WEAPCLASS_TURRET)
        .Int(CG_FIELD_MOUNTED_ZOOM_KIND, static_cast<int32_t>(kind))
        .Float(CG_FIELD_MOUNTED_ZOOM_RATE, 20.0f)
        .Float(CG_FIELD_MOUNTED_ZOOM_MIN, 10.0f)
        .Float(CG_FIELD_MOUNTED_ZOOM_MAX, 40.0f)
        .Float(CG_FIELD_MOUNTED_ZOOM_HIP, 60.0f)
        .Float(CG_FIELD_MOUNTED_ZOOM_AIMED, 20.0f);
    for (int slot : {CG_SOUND_MOUNTED_ZOOM_MOVE, CG_SOUND_MOUNTED_AIM_ON, CG_SOUND_MOUNTED_AIM_OFF}) {
      // The sounds are consecutive pointers in the definition, so a slot's byte offset is its
      // number times the pointer size. Each slot gets its own alias, which lets the recorded name
      // tell which sound was played.
      b.Pointer(static_cast<int>(offsetof(WeaponDef, sounds) + slot * sizeof(void*)), &aliases_[slot]);
    }
    return Add(b);
  }
  // One frame of dt ms with the newest command's forward stick.
  std::vector<std::string> Frame(int8_t forward, int32_t dt) {
    ClientInput& in = g_clInput[kLocalClient];
    // The number is raised first, so the command lands in the ring entry that the newest number
    // names. The entry is reset before use because the ring reuses it.
    in.cmdNumber++;
    in.cmds[in.cmdNumber & CL_CMD_MASK] = UserCmd{};
    in.cmds[in.cmdNumber & CL_CMD_MASK].forwardmove = forward;
    CG_GetActiveFrameState(kLocalClient)->frameTime = dt;
    // Sounds accumulate, so they are cleared right before the update to keep earlier frames out of
    // the result.
    q7test::RecordedOutputs().clear();
    CG_UpdateMountedWeaponZoom(kLocalClient);
    return Sounds();
  }
  uint32_t steered_ = 0, following_ = 0;
  ClientEntity* turret_ = nullptr;
};

TEST_F(MountedZoomTest, TheStickSteersTheZoomWithinItsRangeAndEveryMoveSounds) {
  turret_->currentState.weapon = steered_;
  struct Step {
    int8_t forward;
    int32_t dt;
    float zoom;
    bool sound;
    const char* why;
  };
  // A step moves the zoom by rate * stick / 127 * seconds, and pulling back raises it. Half a
  // second at -127 adds 20 * 0.5 = 10; a second at -64 adds 20 * 64 / 127 = 10.0787, from 20 to
  // 30.0787. A sound is due only when the clamped value differs from the one before.
  const Step steps[] = {
      {-127, 500, 10.0f, true, "pulled back from 0: up to the minimum"},
      {-127, 500, 20.0f, true, "half a second at full stick"},
      {0, 500, 20.0f, false, "the stick held still"},
      {-64, 1000, 30.0787f, true, "half stick for a second"},
      {-127, 2000, 40.0f, true, "past the maximum: held there"},
      {-127, 500, 40.0f, false, "pushing on at the maximum"},
      {127, 5000, 10.0f, true, "pushed forward past the minimum"},
      {127, 500, 10.0f, false, "pushing on at the minimum"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    const std::vector<std::string> sounds = Frame(s.forward, s.dt);
    EXPECT_NEAR(CG_GetMountedWeaponZoom(kLocalClient), s.zoom, 1e-3f);
    EXPECT_EQ(sounds, s.sound ? std::vector<std::string>{"w25"} : std::vector<std::string>{});
  }
}

TEST_F(MountedZoomTest, WithoutSteeringTheZoomFollowsTheAimAndAimingSoundsAtEachChange) {
  turret_->currentState.weapon = following_;
  PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
  struct Step {
    float aim;
    bool held;
    float zoom;
    std::vector<std::string> sounds;
  };
  // The sounds follow the held flag and not the aim fraction: the third step moves the zoom from
  // 50 to 20 silently because the flag stays set, and the fourth sounds on its release.
  const Step steps[] = {
      {0.0f, false, 60.0f, {}},     {0.25f, true, 50.0f, {"w71"}}, {1.0f, true, 20.0f, {}},
      {0.5f, false, 40.0f, {"w72"}}, {0.5f, false, 40.0f, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.aim);
    ps->adsFraction = s.aim;
    ps->moveFlags = s.held ? PMF_ADS : 0;
    EXPECT_EQ(Frame(-127, 500), s.sounds) << "the stick does nothing here";
    EXPECT_FLOAT_EQ(CG_GetMountedWeaponZoom(kLocalClient), s.zoom);
  }
}

TEST_F(MountedZoomTest, NothingChangesWithoutAMountedWeapon) {
  turret_->currentState.weapon = steered_;
  // One second at full stick gives 20, well inside 10..40. If a case below did steer, its own
  // second would lift the zoom to 40 and play a sound.
  Frame(-127, 1000);
  ASSERT_FLOAT_EQ(CG_GetMountedWeaponZoom(kLocalClient), 20.0f);
  PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
  struct Case {
    int32_t eFlags;
    int16_t used;
    uint32_t weapon;
    const char* why;
  };
  // Each row breaks one condition and keeps the others valid. The last uses the number of weapons
  // as an index, which is one past the final entry.
  const Case cases[] = {
      {0, kTurret, steered_, "on no turret or vehicle"},
      {kUsingTurret, 2047, steered_, "using entity 2047"},
      {kUsingTurret, kTurret, 0, "a turret without a weapon"},
      {kUsingTurret, kTurret, BG_GetNumWeapons(), "a weapon past the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ps->eFlags = c.eFlags;
    ps->usedEntityNum = c.used;
    turret_->currentState.weapon = c.weapon;
    EXPECT_TRUE(Frame(-127, 1000).empty());
    EXPECT_FLOAT_EQ(CG_GetMountedWeaponZoom(kLocalClient), 20.0f);
  }
}

}  // namespace
