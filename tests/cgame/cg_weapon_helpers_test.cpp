// Shell ejection: off, weapon 0 and a weapon past the table, and which shell effect plays.

#include "cgame/cg_weapon_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_weapons.h"
#include "cg_event_fixture.h"
#include "core/config/dvar.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "support/expect_error.h"

namespace {

// Calls the shell ejection functions directly and raises stop-sound events, then compares the
// effects and sounds recorded in q7test::RecordedOutputs with what each case should leave there.
// SetUp builds one bullet weapon whose alternate brass effect field points at shell_, and keeps
// its index in gun_. The record is shared, so a test clears it between steps.
class BrassTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    // Set explicitly after registering, so a test does not rest on a value an earlier one left;
    // the test below ends with ejection off.
    Dvar_SetBool(Dvar_RegisterBool(CG_DVAR_EJECT_BRASS, "ejectBrass", true, 1), true);
    shell_.name = "shell";
    WeaponBuilder b("q7_brass_mp");
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).Pointer(CG_FIELD_BRASS_EFFECT_ALT, &shell_);
    gun_ = Add(b);
    Com_InitDObjs();
    FX_InitSystem(kLocalClient);
  }
  void TearDown() override {
    FX_ShutdownSystem(kLocalClient);
    ClientEventTest::TearDown();
  }
  uint32_t gun_ = 0;
  alignas(8) EffectDef shell_{};
};

TEST_F(BrassTest, EjectionPlaysTheShellEffectOnlyForAValidWeaponWhileOn) {
  GiveModel(kShooter, {"tag_origin", "tag_brass"});
  WeaponEjectBrass(kLocalClient, kShooter, gun_, false, false, false, "tag_brass");
  EXPECT_EQ(Effects(), std::vector<std::string>{"shell@5"});
  // Drops the first call's effect. The ejections after this one must record nothing, so the record
  // is not cleared again.
  q7test::RecordedOutputs().clear();
  WeaponEjectBrass(kLocalClient, kShooter, gun_, false, false, false, "tag_no_such_bone");
  EXPECT_TRUE(Effects().empty()) << "a tag the model lacks";
  WeaponEjectBrass(kLocalClient, kShooter, gun_, false, false, true, "tag_brass");
  EXPECT_TRUE(Effects().empty()) << "the variant's effect is not set";
  WeaponEjectBrass(kLocalClient, kShooter, 0, false, false, false, "tag_brass");
  EXPECT_TRUE(Effects().empty()) << "weapon 0";
  Q7_EXPECT_COM_ERROR(WeaponEjectBrass(kLocalClient, kShooter, BG_GetNumWeapons(), false, false, false, "tag_brass"),
                      ERR_DROP, "WeaponEjectBrass: ent->weapon >= BG_GetNumWeapons()");
  Q7_EXPECT_COM_ERROR(WeaponEjectBrassLeftHand(kLocalClient, kShooter, BG_GetNumWeapons(), false, false), ERR_DROP,
                      "WeaponEjectBrassLeftHand: ent->weapon >= BG_GetNumWeapons()");
  Dvar_SetBool(Dvar_FindByHash(CG_DVAR_EJECT_BRASS), false);
  WeaponEjectBrass(kLocalClient, kShooter, gun_, false, false, false, "tag_brass");
  EXPECT_TRUE(Effects().empty()) << "ejection off";
  Com_ClientDObjFree(kShooter);
}

}  // namespace

namespace {

using StopWeaponSoundTest = q7test::ClientEventTest;

TEST_F(StopWeaponSoundTest, TheParameterPicksTheClosingSounds) {
  // The sounds begin at parameter 9 and end at 13; 8 and 14 stand just outside and must stay
  // silent. Parameters 9 and 10 give two sounds each, 11 to 13 one: 10 gives w48 and w50, 12 only
  // w52.
  struct Case {
    uint32_t parm;
    bool own;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {{9, false, {"w47", "w49"}}, {10, true, {"w48", "w50"}}, {11, false, {"w51"}},
                        {12, true, {"w52"}},        {13, false, {"w53"}},       {14, false, {}},
                        {8, true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parm);
    q7test::RecordedOutputs().clear();
    Raise(EV_STOP_WEAPON_SOUND, c.parm, c.own);
    EXPECT_EQ(Sounds(), c.sounds);
  }
}

}  // namespace
