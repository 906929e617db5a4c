// Weapon cycling through the player's 15 weapon slots: direction and wrap-around, the kinds of
// weapon the walk keeps to, ammunition, a selection no longer carried, and the refusals; going
// prone with weapons that cannot be used prone.

#include "cgame/weapons/cg_weapon_cycle.h"

#include <gtest/gtest.h>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/killcam/cg_killcam.h"

namespace {

// Status flag bit that SetUp grants to the player. CyclingIsRefusedWithoutPermission clears it and
// expects CG_CycleWeapon to return false, so a test that overwrites statusFlags has to keep this
// bit if it wants the walk to run.
constexpr uint32_t kMayCycle = 0x8000;

// Fixture that registers four weapons of differing inventory type next to the inherited rifle_ and
// points at client 0's predicted player state and active frame state. The tests write those
// globals directly and read the outcome back from weaponSelect.
class WeaponCycleTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    pistol_ = Kind("q7_pistol_mp", 0);
    smg_ = Kind("q7_smg_mp", 0);
    launcher_ = Kind("q7_launcher_mp", 4);
    item_ = Kind("q7_item_mp", 2);
    // ps_ and cg_ alias global client state that outlives a single test, so the player state is
    // zeroed and both selections are cleared here. The zeroed state also means that no weapon has
    // ammunition unless a test gives it some.
    ps_ = &cgameGlob[0].localPredictedState;
    *ps_ = PlayerState{};
    ps_->statusFlags = kMayCycle;
    cg_ = CG_GetActiveFrameState(0);
    cg_->weaponSelect = 0;
    cg_->lastWeaponSelect = 0;
  }
  // Registers a weapon whose only explicit field is its inventory type and returns the index that
  // slots and selections hold. It goes through Add, so the base SetUp has to run first.
  uint32_t Kind(const char* name, int32_t inventoryType) {
    WeaponBuilder b(name);
    b.Int(offsetof(WeaponDef, inventoryType), inventoryType);
    return Add(b);
  }
  // Replaces the whole inventory: slots left out of the list become empty, so successive calls do
  // not add up. Slot numbers are not checked and must lie below PS_WEAPON_SLOTS.
  void Carry(std::initializer_list<std::pair<int, uint32_t>> slots) {
    for (int i = 0; i < PS_WEAPON_SLOTS; i++) ps_->weapons[i] = 0;
    for (const auto& [slot, weapon] : slots) ps_->weapons[slot] = weapon;
  }
  // mortar1_ stays 0 until the prone test assigns it. It is a member so that the case table there
  // can hold its address.
  uint32_t pistol_ = 0, smg_ = 0, launcher_ = 0, item_ = 0, mortar1_ = 0;
  PlayerState* ps_ = nullptr;
  CgActiveFrameState* cg_ = nullptr;
};

TEST_F(WeaponCycleTest, CyclingWalksTheSlotsBothWaysAndWraps) {
  Carry({{0, rifle_}, {3, pistol_}, {14, smg_}});
  struct Case {
    uint32_t* selected;
    bool forward;
    uint32_t* expected;
  } cases[] = {
      {&rifle_, true, &pistol_}, {&pistol_, true, &smg_},  {&smg_, true, &rifle_},
      {&rifle_, false, &smg_},   {&smg_, false, &pistol_}, {&pistol_, false, &rifle_},
  };
  // Each case sets its own starting selection. Forward from smg_ in slot 14 wraps to rifle_ in
  // slot 0, and backward from rifle_ wraps to smg_.
  for (const Case& c : cases) {
    cg_->weaponSelect = *c.selected;
    EXPECT_TRUE(CG_CycleWeapon(0, c.forward, false, false, false));
    EXPECT_EQ(cg_->weaponSelect, *c.expected) << *c.selected << (c.forward ? " forward" : " back");
  }
}

TEST_F(WeaponCycleTest, WithOneWeaponNothingNewIsSelected) {
  Carry({{5, rifle_}});
  cg_->weaponSelect = rifle_;
  EXPECT_FALSE(CG_CycleWeapon(0, true, false, false, false));
  EXPECT_FALSE(CG_CycleWeapon(0, false, false, false, false));
  EXPECT_EQ(cg_->weaponSelect, rifle_);
}

TEST_F(WeaponCycleTest, TheWalkKeepsToTheSelectedWeaponsKind) {
  Carry({{0, rifle_}, {1, launcher_}, {2, item_}, {3, pistol_}, {4, launcher_}});
  cg_->weaponSelect = rifle_;
  EXPECT_TRUE(CG_CycleWeapon(0, true, false, false, false));
  EXPECT_EQ(cg_->weaponSelect, pistol_);  // kinds 4 and 2 are passed over
  cg_->weaponSelect = launcher_;
  // Moves the second launcher from slot 4 to slot 6, leaving launchers in slots 1 and 6. The
  // selection is a weapon index, not a slot, so the walk succeeds although weaponSelect keeps its
  // value.
  ps_->weapons[4] = 0;
  ps_->weapons[6] = launcher_;
  EXPECT_TRUE(CG_CycleWeapon(0, true, false, false, false));
  EXPECT_EQ(cg_->weaponSelect, launcher_);
  EXPECT_EQ(ps_->weapons[6], cg_->weaponSelect);
}

TEST_F(WeaponCycleTest, AnItemSelectionGoesBackToTheLastPrimaryUnlessPendingIsIgnored) {
  Carry({{0, rifle_}, {2, item_}, {3, pistol_}});
  cg_->weaponSelect = pistol_;
  // Writing weaponSelect directly does not record a last primary, so it is set by hand before the
  // item is selected.
  cg_->lastWeaponSelect = pistol_;
  cg_->weaponSelect = item_;
  EXPECT_TRUE(CG_CycleWeapon(0, true, false, false, false));
  EXPECT_EQ(cg_->weaponSelect, pistol_);
  cg_->weaponSelect = item_;
  EXPECT_TRUE(CG_CycleWeapon(0, true, false, false, true));
  EXPECT_EQ(cg_->weaponSelect, pistol_);  // the walk from slot 2: slot 3 is next
  // The forward result equals the last primary, so it cannot tell the two rules apart. Going back
  // from slot 2 can: the walk gives rifle_ in slot 0, where the last primary would be pistol_.
  cg_->weaponSelect = item_;
  EXPECT_TRUE(CG_CycleWeapon(0, false, false, false, true));
  EXPECT_EQ(cg_->weaponSelect, rifle_);
}

TEST_F(WeaponCycleTest, RequiringAmmoSkipsEmptyWeapons) {
  Carry({{0, rifle_}, {1, pistol_}, {2, smg_}});
  cg_->weaponSelect = rifle_;
  EXPECT_FALSE(CG_CycleWeapon(0, true, true, false, false));  // nothing carries ammunition
  EXPECT_EQ(cg_->weaponSelect, rifle_);
  // The same inventory and selection without the ammunition requirement moves on to slot 1, so the
  // requirement alone caused the refusal above.
  EXPECT_TRUE(CG_CycleWeapon(0, true, false, false, false));
  EXPECT_EQ(cg_->weaponSelect, pistol_);
}

TEST_F(WeaponCycleTest, ASelectionNoLongerCarriedEndsWithTheEmptyWeaponWhenNothingQualifies) {
  Carry({{0, item_}});
  // pistol_ is not in any slot and the only carried weapon is of kind 2. The call returns false
  // yet still changes the selection to 0.
  cg_->weaponSelect = pistol_;
  EXPECT_FALSE(CG_CycleWeapon(0, true, false, false, false));
  EXPECT_EQ(cg_->weaponSelect, 0u);
  // With nothing selected the walk looks at slot 0 first.
  Carry({{0, rifle_}, {1, pistol_}});
  EXPECT_TRUE(CG_CycleWeapon(0, true, false, false, false));
  EXPECT_EQ(cg_->weaponSelect, rifle_);
}

TEST_F(WeaponCycleTest, CyclingIsRefusedWithoutPermission) {
  Carry({{0, rifle_}, {1, pistol_}});
  struct Case {
    uint32_t status;
    uint8_t pmType;
    // Each row breaks one condition and leaves the other two satisfied: the status bit, the
    // movement type, then the current snapshot.
    bool snapshot;
  } cases[] = {{0, 0, true}, {kMayCycle, 7, true}, {kMayCycle, 0, false}};
  for (const Case& c : cases) {
    ps_->statusFlags = c.status;
    ps_->pm_type = c.pmType;
    cgameGlob[0].currentSnapshot = c.snapshot ? &cgameGlob[0].snapshots[0] : nullptr;
    cg_->weaponSelect = rifle_;
    EXPECT_FALSE(CG_CycleWeapon(0, true, false, false, false)) << c.status << " " << int{c.pmType};
    EXPECT_EQ(cg_->weaponSelect, rifle_);
  }
}

TEST_F(WeaponCycleTest, TheCommandStampsTheCycleTimeAndCycles) {
  Carry({{0, rifle_}, {1, pistol_}});
  cg_->weaponSelect = rifle_;
  cg_->time = 4321;
  CG_CycleWeaponCommand(0, false, false);
  EXPECT_EQ(cg_->weaponSelect, pistol_);
  EXPECT_EQ(CG_GetHudSetTimes()->weaponCycle, 4321);
  EXPECT_EQ(CG_GetPendingInputFlags(0) & CG_PENDING_WEAPON_CYCLE, 0u);
}

TEST_F(WeaponCycleTest, ASelectionRemembersTheLastPrimaryAndRefusesWeaponsOutsideTheTable) {
  struct Case {
    uint32_t weapon;
    int alternate;
    bool selected;
    uint32_t lastPrimary;  // after the call
  } cases[] = {
      {rifle_, 1, true, rifle_},    // a primary, alternate mode kept
      {launcher_, 0, true, rifle_}, // inventory type 4: the last primary stays
      {0, 0, true, rifle_},         // none
      {255, 1, false, rifle_},      // no such weapon: nothing changes
  };
  cg_->time = 777;
  CG_GetHudSetTimes()->weapon = 0;
  // The rows run in order on shared state. The first makes rifle_ the last primary, and the later
  // rows expect it to survive.
  for (const Case& c : cases) {
    // Needed for the refused row: weapon 255 must leave the selection at 0, as set by the row
    // before it.
    const uint32_t before = cg_->weaponSelect;
    EXPECT_EQ(CG_SelectWeapon(0, c.weapon, c.alternate), c.selected) << c.weapon;
    EXPECT_EQ(cg_->weaponSelect, c.selected ? c.weapon : before) << c.weapon;
    if (c.selected) {
      EXPECT_EQ(cg_->weaponSelectAlternate, static_cast<uint32_t>(c.alternate)) << c.weapon;
    }
    EXPECT_EQ(cg_->lastWeaponSelect, c.lastPrimary) << c.weapon;
  }
  EXPECT_EQ(CG_GetHudSetTimes()->weapon, 777);  // the weapon panel shows
}

TEST_F(WeaponCycleTest, GoingProneCyclesAwayOnlyWhenNeitherHeldNorSelectedWeaponMayBeUsedProne) {
  WeaponBuilder mortar("q7_mortar_mp");
  mortar.Byte(WEAPON_KEY_NO_PRONE, 1);
  const uint32_t mortar1 = Add(mortar);
  // A second weapon barred from prone use sits in slot 1, so the walk from slot 0 has to pass over
  // it to reach pistol_ in slot 2.
  WeaponBuilder second("q7_mortar2_mp");
  second.Byte(WEAPON_KEY_NO_PRONE, 1);
  const uint32_t mortar2 = Add(second);
  constexpr uint32_t kProne = 0x1;
  struct Case {
    const char* what;
    uint32_t* held;
    uint32_t* selected;
    uint8_t pmType;
    bool noPrediction;
    bool killcam;
    const uint32_t* expected;
  };
  const Case cases[] = {
      {"both forbid: the next weapon usable prone", &mortar1_, &mortar1_, 0, false, false, &pistol_},
      {"the held weapon may be used prone", &rifle_, &mortar1_, 0, false, false, &mortar1_},
      {"the selected weapon may be used prone", &mortar1_, &rifle_, 0, false, false, &rifle_},
      {"dead", &mortar1_, &mortar1_, 7, false, false, &mortar1_},
      {"prediction off", &mortar1_, &mortar1_, 0, true, false, &mortar1_},
      {"in a killcam", &mortar1_, &mortar1_, 0, false, true, &mortar1_},
  };
  // Must precede the loop, because the table's pointers are read there; otherwise the held and
  // selected weapons would be 0.
  mortar1_ = mortar1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Carry({{0, mortar1}, {1, mortar2}, {2, pistol_}});
    ps_->moveFlags = kProne;
    ps_->weapon = *c.held;
    ps_->pm_type = c.pmType;
    cg_->noPrediction = c.noPrediction;
    CG_GetKillcamState(0)->active = c.killcam;
    cg_->weaponSelect = *c.selected;
    CG_WeaponCycleOnProne(0);
    EXPECT_EQ(cg_->weaponSelect, *c.expected);
  }
  // The last case leaves the killcam active, which would keep the event below from changing the
  // weapon. The inventory and the prone flag carry over from the loop and are still needed.
  cg_->noPrediction = 0;
  CG_GetKillcamState(0)->active = 0;
  // The forced prone stance of the local player's own entity reaches it.
  ps_->weapon = mortar1;
  ps_->pm_type = 0;
  cg_->weaponSelect = mortar1;
  ClientEntity* own = CG_GetClientEntity(0, 0);
  own->flags = 1;
  own->currentState.eType = ET_PLAYER;
  own->currentState.clientNum = 0;
  Raise(EV_STANCE_FORCE_PRONE, 0, false, own);
  EXPECT_EQ(cg_->weaponSelect, pistol_);
}

}  // namespace
