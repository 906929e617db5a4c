// The mounted weapon's aim and the weapon overlay the menus show: a turret or vehicle weapon may
// be always fully aimed; the overlay needs a full connection and a scope, and its thermal form
// a fully aimed thermal sight that is switched on, never on a turret.

#include "cgame/weapons/cg_linked_weapon.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_local.h"

namespace {

// Puts local client 0 on a turret or in a vehicle by writing its predicted state directly, then
// checks which mounted weapon counts as linked, whether it is always aimed, and when the menu
// overlay and its thermal form show. SetUp clears the client's globals and entities, adds four
// weapons and sets the connection state. Mount and HoldThermal then fill in what a case needs. The
// overlay tables wipe the player state before each case, so both helpers have to run after that
// wipe.
constexpr int kTurret = 300;
// The bit in statusFlags that stands for riding a vehicle. Mount sets it for a vehicle only, and
// with it clear the vehicle's weapon is no longer linked.
constexpr uint32_t kStatusRiding = 0x400000;
// The connection state in which the overlay may show. The loading cases use 9, one below it.
constexpr int kActive = 10;

class LinkedWeaponTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    WeaponTableTest::SetUp();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    // Points into the global state and not at a copy, so a memset through ps_ changes what the
    // tested functions read.
    ps_ = &cgameGlob[0].localPredictedState;
    // A cleared field would name entity 0, so "no entity" has to be written out after the memset.
    ps_->usedEntityNum = CG_ENTITY_NONE;
    plainGun_ = Add(WeaponBuilder("q7_mounted_gun_mp"));
    aimedGun_ = Add(WeaponBuilder("q7_mounted_aimed_mp").Byte(CG_FIELD_ALWAYS_AIMED, 1));
    // Has no always-aimed mark, so its grenade type alone must make it count as aimed.
    launcher_ = Add(WeaponBuilder("q7_mounted_launcher_mp").Int(offsetof(WeaponDef, weapType), WEAPTYPE_GRENADE));
    thermal_ = Add(WeaponBuilder("q7_thermal_scope_mp")
                       .Byte(offsetof(WeaponDef, scopeOverlay), 1)
                       .Byte(CG_FIELD_THERMAL_SIGHT, 1));
    // The connection state lies outside the memory cleared above. It is saved here and put back in
    // TearDown, so a case that sets 9 does not leak into later tests.
    saved_ = g_clLocal[0].connectionState;
    g_clLocal[0].connectionState = kActive;
  }
  void TearDown() override {
    g_clLocal[0].connectionState = saved_;
    WeaponTableTest::TearDown();
  }
  // The player on a turret (or in a vehicle) whose entity carries the weapon.
  void Mount(uint32_t weapon, bool vehicle = false) {
    // Turret and vehicle use the same entity and differ only in the flags. Both flag fields are
    // written on each call, so mounting one way undoes the other.
    ClientEntity* cent = CG_GetClientEntity(0, kTurret);
    cent->currentState.number = kTurret;
    cent->currentState.weapon = weapon;
    cent->flags = CG_CENT_VALID;
    ps_->usedEntityNum = kTurret;
    ps_->eFlags = vehicle ? 0 : CG_EF_TURRET_USE_BITS;
    ps_->statusFlags = vehicle ? kStatusRiding : 0;
  }
  // The thermal scope in hand, in its slot with the thermal switch as given.
  void HoldThermal(float ads, bool thermalOn) {
    // The weapon goes both in hand and in slot 0, because its thermal switch is read from the
    // record with the same index as its slot.
    ps_->weapon = ps_->weapons[0] = thermal_;
    ps_->weaponRecords[0].scopeToggle = thermalOn ? 1 : 0;
    ps_->adsFraction = ads;
  }
  PlayerState* ps_ = nullptr;
  uint32_t plainGun_ = 0, aimedGun_ = 0, launcher_ = 0, thermal_ = 0;
  int saved_ = 0;
};

TEST_F(LinkedWeaponTest, AMountedWeaponIsAlwaysAimedByItsMarkOrItsType) {
  struct Case {
    const char* what;
    uint32_t* weapon;
    bool vehicle;
    bool aimed;
  } cases[] = {
      {"plain turret gun", &plainGun_, false, false},
      {"marked turret gun", &aimedGun_, false, true},
      {"vehicle launcher", &launcher_, true, true},
      {"marked vehicle gun", &aimedGun_, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mount(*c.weapon, c.vehicle);
    EXPECT_EQ(CG_LinkedWeaponAlwaysAimed(0), c.aimed);
  }
  // The entity still carries the marked gun and usedEntityNum still names it, so only the cleared
  // flags can turn the answer to false.
  ps_->eFlags = 0;
  ps_->statusFlags = 0;
  EXPECT_FALSE(CG_LinkedWeaponAlwaysAimed(0)) << "off the turret its weapon is not ours";
}

TEST_F(LinkedWeaponTest, TheLinkedWeaponIsTheUsedTurretsOrTheRiddenVehiclesOnly) {
  Mount(plainGun_);
  EXPECT_EQ(CG_GetLinkedWeapon(ps_), plainGun_);
  Mount(launcher_, true);
  EXPECT_EQ(CG_GetLinkedWeapon(ps_), launcher_);
  // Only the riding bit goes; the entity and its weapon stay as Mount left them.
  ps_->statusFlags = 0;
  EXPECT_EQ(CG_GetLinkedWeapon(ps_), 0u) << "out of the vehicle";
  Mount(plainGun_);
  ps_->usedEntityNum = CG_ENTITY_NONE;
  EXPECT_EQ(CG_GetLinkedWeapon(ps_), 0u) << "no turret entity";
}

TEST_F(LinkedWeaponTest, TheOverlayNeedsAFullConnectionAndAScopeOrAnAimedMount) {
  struct Case {
    const char* what;
    int connection;
    float ads;
    bool mounted;
    bool active;
  } cases[] = {
      {"scoped", kActive, 0.5f, false, true},
      {"barely raised", kActive, 0.01f, false, false},
      {"still loading", 9, 1.0f, false, false},
      {"aimed mount", kActive, 0.0f, true, true},
      {"aimed mount while loading", 9, 0.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(ps_, 0, sizeof(*ps_));
    ps_->usedEntityNum = CG_ENTITY_NONE;
    // HoldThermal runs for mounted cases too, but with an aim of 0. There the scope in hand cannot
    // raise the overlay, and a true result comes from the always-aimed mount.
    if (c.mounted) Mount(aimedGun_);
    HoldThermal(c.ads, false);
    g_clLocal[0].connectionState = c.connection;
    EXPECT_EQ(CG_MenuWeaponOverlayActive(0), c.active);
  }
}

TEST_F(LinkedWeaponTest, TheThermalOverlayNeedsTheSightFullyAimedAndSwitchedOnOffTurrets) {
  struct Case {
    const char* what;
    float ads;
    bool thermalOn;
    bool onTurret;
    bool variant;
  } cases[] = {
      {"fully aimed, switched on", 1.0f, true, false, true},
      {"not quite aimed", 0.999f, true, false, false},
      {"switched off", 1.0f, false, false, false},
      {"on a turret", 1.0f, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(ps_, 0, sizeof(*ps_));
    ps_->usedEntityNum = CG_ENTITY_NONE;
    // The thermal scope is still in hand, fully aimed and switched on, so being on the turret is
    // the only difference from the first case.
    if (c.onTurret) Mount(aimedGun_);
    HoldThermal(c.ads, c.thermalOn);
    EXPECT_EQ(CG_MenuWeaponOverlayVariant(0), c.variant);
  }
  // The last case left the player on a turret, which gives false by itself. Wiping the state
  // leaves the first case's aim and switch, with the connection state as the reason for the
  // refusal.
  memset(ps_, 0, sizeof(*ps_));
  HoldThermal(1.0f, true);
  g_clLocal[0].connectionState = 9;
  EXPECT_FALSE(CG_MenuWeaponOverlayVariant(0)) << "not while loading";
}

}  // namespace
