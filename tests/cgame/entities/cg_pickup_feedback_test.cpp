// Pickups: the weapon's pickup or ammunition sound, the own variant for the local player's own
// pickups, and what an own pickup offers the HUD: the selection when none is made, else a
// notice for weapons that ask for one.

#include "cgame/entities/cg_pickup_feedback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "cg_event_fixture.h"
#include "cgame/cg_active_frame.h"

namespace q7test {
namespace {

// Plays pickup events through CG_PickupFeedback and checks three results: the sounds recorded, the
// selected weapon and the pending pickup notice. The base fixture supplies the weapons, the
// shooter and the sound recording, while Weapon adds further definitions that differ in inventory
// type, class or notice flag. Selection and notice live in state shared by the tests, so SetUp
// clears both, with 0 standing for "none". The notice test calls CG_WeaponPickupSelect directly
// and so leaves the sounds out.
class PickupFeedbackTest : public ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    cg_ = CG_GetActiveFrameState(kLocalClient);
    cg_->weaponSelect = 0;
    CG_ClearPickupNotice(kLocalClient);
  }
  WeaponValue Weapon(const char* name, uint32_t inventory, uint32_t weaponClass, bool notice) {
    WeaponBuilder b(name);
    b.Int(offsetof(WeaponDef, inventoryType), static_cast<int32_t>(inventory));
    b.Int(offsetof(WeaponDef, weapClass), static_cast<int32_t>(weaponClass));
    // The notice flag is a single byte reached through a field constant, unlike the two ints
    // above, which go by their offset in WeaponDef.
    b.Byte(CG_FIELD_PICKUP_NOTICE, notice ? 1 : 0);
    return Add(b);
  }
  CgActiveFrameState* cg_ = nullptr;
};

TEST_F(PickupFeedbackTest, ThePickupSoundIsTheEventsSlotAndItsOwnVariant) {
  // The expected slot is 0 for a pickup or 2 for ammunition, plus 1 when it is the local player's
  // own: own ammunition is 2 + 1, "w3".
  struct Case {
    const char* what;
    int event;
    WeaponValue weapon;
    int own;
    std::vector<std::string> sounds;
  } cases[] = {
      {"another's pickup", EV_ITEM_PICKUP, rifle_, 0, {"w0"}},
      {"own pickup", EV_ITEM_PICKUP, rifle_, 1, {"w1"}},
      {"another's ammunition", EV_AMMO_PICKUP, rifle_, 0, {"w2"}},
      {"own ammunition", EV_AMMO_PICKUP, rifle_, 1, {"w3"}},
      {"weapon 0", EV_ITEM_PICKUP, 0, 1, {}},
      {"past the weapon table", EV_ITEM_PICKUP, 150, 1, {}},
      {"past the pickup range", EV_ITEM_PICKUP, 200, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Outputs pile up over calls, so they are emptied to leave only this case's sounds.
    RecordedOutputs().clear();
    CG_PickupFeedback(kLocalClient, kShooter, c.event, c.weapon, c.own);
    EXPECT_EQ(Sounds(), c.sounds);
  }
}

TEST_F(PickupFeedbackTest, AnOwnPickupIsSelectedOnlyWhenNothingIsAndNeverForScavengerItems) {
  // Each of the two weapons has one reason to be refused: this one its inventory type, with an
  // ordinary rifle class, and the next its class, with inventory type 0.
  const WeaponValue scavenger = Weapon("q7_pickup_scavenger_mp", WEAPINVENTORY_SCAVENGER, WEAPCLASS_RIFLE, false);
  const WeaponValue item = Weapon("q7_pickup_item_mp", 0, WEAPCLASS_ITEM, false);
  struct Case {
    const char* what;
    WeaponValue weapon;
    int own;
    WeaponValue selectedBefore;
    WeaponValue selectedAfter;
  } cases[] = {
      {"nothing selected", rifle_, 1, 0, rifle_},
      {"something selected", rifle_, 1, silenced_, silenced_},
      {"another player's pickup", rifle_, 0, 0, 0},
      {"a scavenger pack", scavenger, 1, 0, 0},
      {"an item", item, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have changed the selection, so each one sets its own starting point.
    cg_->weaponSelect = c.selectedBefore;
    CG_PickupFeedback(kLocalClient, kShooter, EV_ITEM_PICKUP, c.weapon, c.own);
    EXPECT_EQ(cg_->weaponSelect, c.selectedAfter);
    EXPECT_EQ(CG_GetPickupNotice(kLocalClient), 0u);
  }
}

TEST_F(PickupFeedbackTest, ANoticeWeaponWaitsForTheShownNoticeAndIsNotSelected) {
  const WeaponValue first = Weapon("q7_pickup_notice_a_mp", 0, WEAPCLASS_RIFLE, true);
  const WeaponValue second = Weapon("q7_pickup_notice_b_mp", 0, WEAPCLASS_RIFLE, true);
  CG_WeaponPickupSelect(kLocalClient, first);
  EXPECT_EQ(CG_GetPickupNotice(kLocalClient), first);
  // Nothing was selected, which would let an ordinary weapon be taken up at once; the notice takes
  // the place of that selection.
  EXPECT_EQ(cg_->weaponSelect, 0u);
  CG_WeaponPickupSelect(kLocalClient, second);
  EXPECT_EQ(CG_GetPickupNotice(kLocalClient), first) << "one notice at a time";
  CG_ClearPickupNotice(kLocalClient);
  // The second weapon is offered again after the clear, since its first offer left the shown
  // notice as it was.
  CG_WeaponPickupSelect(kLocalClient, second);
  EXPECT_EQ(CG_GetPickupNotice(kLocalClient), second);
}

}  // namespace
}  // namespace q7test
