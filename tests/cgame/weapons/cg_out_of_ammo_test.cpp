// The automatic change away from an empty weapon: by the weapon's mode, the player's profile
// option and the delay its cause gives the next change.

#include "cgame/weapons/cg_out_of_ammo.h"

#include <gtest/gtest.h>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"

namespace {

// Gives the player an empty gun and a pistol with a chosen number of rounds, calls the out-of-ammo
// change and checks the selected weapon and the time of the next automatic change. SetUp arranges
// all that a change needs: a next snapshot, a fixed time, no killcam and the profile option on.
// Each test then takes one or more of these away. HoldingEmpty rebuilds the player state, so
// fields a case alters must be set after it.
constexpr uint32_t kMayCycle = 0x8000;

class OutOfAmmoTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    // Without a next snapshot no change happens, as the last test shows, so the current one serves
    // as both.
    cgameGlob[0].nextSnapshot = cgameGlob[0].currentSnapshot;
    cg_ = CG_GetActiveFrameState(kLocalClient);
    // The expected times build on this: 1750 is 1000 + 750 for a plain change, 2500 is 1000 + 1500
    // after a shot.
    cg_->time = 1000;
    cg_->noPrediction = 0;
    CG_GetKillcamState(kLocalClient)->active = 0;
    profile_ = GamerProfile_Get(CL_GetLocalClientControllerIndex(kLocalClient));
    // The profile outlives the test, so its option is saved here and restored in TearDown.
    savedSwitch_ = profile_->autoWeaponSwitch;
    profile_->autoWeaponSwitch = 1;
    pistol_ = Add(WeaponBuilder("q7_dry_pistol_mp").Ammo("q7_pistol_ammo", "q7_pistol_clip"));
    const char* names[] = {"q7_dry_gun_mp", "q7_dry_forced_mp", "q7_dry_never_mp"};
    // The loop index is also the mode written into the weapon: 0 changes freely, 1 only when
    // forced, 2 not even then.
    for (uint8_t mode = 0; mode < 3; mode++) {
      guns_[mode] =
          Add(WeaponBuilder(names[mode]).Ammo("q7_gun_ammo", "q7_gun_clip").Byte(CG_FIELD_OUT_OF_AMMO_MODE, mode));
    }
  }
  void TearDown() override {
    profile_->autoWeaponSwitch = savedSwitch_;
    CG_GetKillcamState(kLocalClient)->active = 0;
    ClientEventTest::TearDown();
  }
  // The player holds an empty gun of the given mode and carries the pistol with that many rounds.
  PlayerState* HoldingEmpty(uint8_t mode, int pistolRounds) {
    // Only the pistol gets a clip record. The gun has none and uses another clip type, so it stays
    // empty whatever pistolRounds is.
    gun_ = guns_[mode];
    PlayerState* ps = CG_PredictedPlayerState(kLocalClient);
    *ps = PlayerState{};
    ps->statusFlags = kMayCycle;
    ps->weapon = ps->weapons[0] = gun_;
    ps->weapons[1] = pistol_;
    // Clip records are found by clip type and not by weapon index.
    ps->clipRecords[0].key = BG_GetWeaponClipType(pistol_, false);
    ps->clipRecords[0].clip[0] = pistolRounds;
    // The selection starts on the gun, so a refused change still reads as the gun.
    cg_->weaponSelect = gun_;
    return ps;
  }
  CgActiveFrameState* cg_ = nullptr;
  GamerProfile* profile_ = nullptr;
  uint8_t savedSwitch_ = 0;
  uint32_t pistol_ = 0, gun_ = 0;
  uint32_t guns_[3] = {};
};

TEST_F(OutOfAmmoTest, TheChangeFollowsTheModeTheProfileAndTheCause) {
  // A nextChange of 0 means the time must stay as it was. In the last two rows the pistol is empty
  // too: a plain change keeps the gun yet still sets the delay, while one after a shot goes to the
  // empty pistol.
  struct Case {
    const char* what;
    uint8_t mode;
    bool force, longDelay, autoSwitch, killcam;
    int pistolRounds;
    bool toPistol;
    int32_t nextChange;
  } cases[] = {
      {"to the loaded pistol", 0, false, false, true, false, 5, true, 1750},
      {"after a shot the next change waits longer", 0, false, true, true, false, 5, true, 2500},
      {"a never-changing weapon", 2, true, true, true, false, 5, false, 0},
      {"forced-only, not forced", 1, false, false, true, false, 5, false, 0},
      {"forced-only, forced", 1, true, false, true, false, 5, true, 1750},
      {"the profile keeps the weapon", 0, false, false, false, false, 5, false, 0},
      {"not during the killcam", 0, false, false, true, true, 5, false, 0},
      {"nothing loaded to change to", 0, false, false, true, false, 0, false, 1750},
      {"after a shot even to an empty one", 0, false, true, true, false, 0, true, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoldingEmpty(c.mode, c.pistolRounds);
    profile_->autoWeaponSwitch = c.autoSwitch ? 1 : 0;
    CG_GetKillcamState(kLocalClient)->active = c.killcam ? 1 : 0;
    // The time carries over from case to case, so "unchanged" is measured against its value just
    // before the call.
    const int32_t before = CG_GetNextAutoWeaponChangeTime(kLocalClient);
    CG_OutOfAmmoChange(kLocalClient, c.longDelay, c.force);
    EXPECT_EQ(cg_->weaponSelect, c.toPistol ? pistol_ : gun_);
    EXPECT_EQ(CG_GetNextAutoWeaponChangeTime(kLocalClient), c.nextChange ? c.nextChange : before);
  }
}

TEST_F(OutOfAmmoTest, EmptyHandsTakeBackTheLastSelectedWeaponEvenWithTheProfileOff) {
  PlayerState* ps = HoldingEmpty(0, 5);
  profile_->autoWeaponSwitch = 0;
  ps->weapon = 0;
  cg_->weaponSelect = 0;
  cg_->lastWeaponSelect = gun_;
  CG_OutOfAmmoChange(kLocalClient, false, false);
  EXPECT_EQ(cg_->weaponSelect, gun_);
  // A last selection the player no longer carries is not taken back.
  ps->weapons[0] = 0;
  // The call above selected the gun, so the selection is emptied again. The loaded pistol is still
  // carried but is not picked either.
  cg_->weaponSelect = 0;
  CG_OutOfAmmoChange(kLocalClient, false, false);
  EXPECT_EQ(cg_->weaponSelect, 0u);
}

TEST_F(OutOfAmmoTest, NothingWithoutASnapshotOrWhileDead) {
  struct Case {
    const char* what;
    bool snapshot;
    uint8_t pmType;
  } cases[] = {{"no snapshot", false, 0}, {"dead", true, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState* ps = HoldingEmpty(0, 5);
    ps->pm_type = c.pmType;
    // HoldingEmpty leaves the snapshot alone, so the second row has to put back what the first
    // removed. With a snapshot and a living player the same setup would change to the pistol.
    cgameGlob[0].nextSnapshot = c.snapshot ? cgameGlob[0].currentSnapshot : nullptr;
    CG_OutOfAmmoChange(kLocalClient, false, false);
    EXPECT_EQ(cg_->weaponSelect, gun_);
  }
}

}  // namespace
