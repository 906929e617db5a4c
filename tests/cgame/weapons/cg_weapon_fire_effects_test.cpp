// The muzzle flash of a shot seen from outside: the weapon's flash on the flash tag and its
// second flash on the gun bone, for plain and silenced weapons, and nothing for weapon 0 or an
// index past the weapon table.

#include "cgame/weapons/cg_weapon_fire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_dvars.h"
#include "cgame/entities/cg_event_fixture.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"

namespace {

// Field keys through which AddFlashGun stores the three effects in a weapon definition.
constexpr int kPlainFlashKey = 248;
constexpr int kSilencedFlashKey = 968;
constexpr int kSilencedSecondKey = 240;

// Two guns that carry the same three effects and differ only in name and in the silenced byte, so
// a difference in what plays comes from that byte.
class WeaponFireEffectsTest : public q7test::ClientEventTest {
 protected:
  void SetUp() override {
    ClientEventTest::SetUp();
    CG_RegisterDvars();  // brass ejection, whatever an earlier test's fixture shut down
    // The names are what Effects() reports, followed by the entity: "flash@5" is this effect on
    // the shooter.
    flash_.name = "flash";
    quiet_.name = "quiet";
    quietSecond_.name = "quiet_second";
    plain_ = AddFlashGun("q7_flash_plain_mp", false);
    silencedGun_ = AddFlashGun("q7_flash_quiet_mp", true);
    Com_InitDObjs();
    FX_InitSystem(kLocalClient);
  }
  void TearDown() override {
    // The shooter's model goes first, while the effect system and the base fixture are still up.
    Com_ClientDObjFree(kShooter);
    FX_ShutdownSystem(kLocalClient);
    ClientEventTest::TearDown();
  }
  // The plain gun gets the silenced effects too, and the silenced gun the plain one, so a wrong
  // choice would show up as a wrong name and not as silence.
  uint32_t AddFlashGun(const char* name, bool silenced) {
    WeaponBuilder b(name);
    b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET)
        .Byte(offsetof(WeaponDef, silenced), silenced ? 1 : 0)
        .Pointer(kPlainFlashKey, &flash_)
        .Pointer(kSilencedFlashKey, &quiet_)
        .Pointer(kSilencedSecondKey, &quietSecond_);
    return Add(b);
  }
  uint32_t plain_ = 0, silencedGun_ = 0;
  alignas(8) EffectDef flash_{};
  alignas(8) EffectDef quiet_{};
  alignas(8) EffectDef quietSecond_{};
};

TEST_F(WeaponFireEffectsTest, TheFlashPlaysOnTheTagAndTheSecondFlashOnTheGunBone) {
  struct Case {
    const char* what;
    bool silenced;
    std::vector<const char*> bones;
    std::vector<std::string> played;
  };
  // With both bones the silenced gun plays two effects. Dropping "j_gun" loses only "quiet_second"
  // and dropping "tag_flash" loses only "quiet", which ties each effect to its bone.
  const Case cases[] = {
      {"plain: one flash", false, {"tag_origin", "tag_flash", "j_gun"}, {"flash@5"}},
      {"silenced: both flashes", true, {"tag_origin", "tag_flash", "j_gun"}, {"quiet@5", "quiet_second@5"}},
      // A model without one of the two bones shows which flash plays on which.
      {"silenced, no gun bone", true, {"tag_origin", "tag_flash"}, {"quiet@5"}},
      {"silenced, no flash tag", true, {"tag_origin", "j_gun"}, {"quiet_second@5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DObj* obj = GiveModel(kShooter, c.bones);
    ASSERT_NE(obj, nullptr);
    // CG_PlayMuzzleFlash has no weapon parameter, so the weapon has to be in the entity's state
    // before the call.
    shooter_->currentState.weapon = c.silenced ? silencedGun_ : plain_;
    // The recorded outputs pile up over calls; without the clear a case would also see the effects
    // of the one before.
    q7test::RecordedOutputs().clear();
    CG_PlayMuzzleFlash(kLocalClient, shooter_, "tag_flash", 0.0f);
    EXPECT_EQ(Effects(), c.played);
  }
}

TEST_F(WeaponFireEffectsTest, WeaponZeroAndAnIndexPastTheTablePlayNothing) {
  // The model has both bones, so the silence below is due to the weapon and not to a missing tag.
  GiveModel(kShooter, {"tag_origin", "tag_flash", "j_gun"});
  // Valid indices end one below BG_GetNumWeapons(), which makes the count itself the first index
  // past the table.
  for (uint32_t weapon : {0u, static_cast<uint32_t>(BG_GetNumWeapons())}) {
    SCOPED_TRACE(weapon);
    CG_PlayWeaponFireEffects(kLocalClient, kShooter, weapon, false, "tag_flash", false);
    // The call above takes the weapon as an argument and the one below from the entity, so the bad
    // index is put in both places.
    shooter_->currentState.weapon = weapon;
    CG_PlayMuzzleFlash(kLocalClient, shooter_, "tag_flash", 0.0f);
    EXPECT_TRUE(Effects().empty());
  }
}

// A turret ejects its brass from "tag_brass", and a shot from its second barrel from the
// second brass tag when the model has one.
TEST_F(WeaponFireEffectsTest, ATurretsSecondBarrelEjectsFromItsOwnBrassTag) {
  alignas(8) EffectDef brass{};
  brass.name = "brass";
  WeaponBuilder b("q7_brass_turret_mp");
  b.Int(offsetof(WeaponDef, weapType), WEAPTYPE_BULLET).Pointer(CG_FIELD_BRASS_EFFECT_ALT, &brass);
  const uint32_t gun = Add(b);
  shooter_->currentState.eType = ET_TURRET;
  shooter_->currentState.weapon = gun;
  struct Case {
    const char* what;
    const char* flashTag;
    std::vector<const char*> bones;
    bool ejected;
  };
  // The fallback goes one way: the second barrel uses "tag_brass" when "tag_brass_2" is absent,
  // while the first barrel ejects nothing from a model that has only "tag_brass_2". The flash
  // tag's name tells the barrels apart.
  const Case cases[] = {
      {"first barrel", "tag_flash", {"tag_origin", "tag_brass"}, true},
      {"first barrel never takes the second tag", "tag_flash", {"tag_origin", "tag_brass_2"}, false},
      {"second barrel, second tag", "tag_flash_2", {"tag_origin", "tag_brass_2"}, true},
      {"second barrel, a model without it", "tag_flash_2", {"tag_origin", "tag_brass"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(GiveModel(kShooter, c.bones), nullptr);
    q7test::RecordedOutputs().clear();
    CG_FireWeaponEntityEffects(kLocalClient, shooter_, c.flashTag, gun, false, 0, false);
    const std::vector<std::string> played = Effects();
    // Searched for and not compared as a whole list, so other effects of the same shot do not
    // matter.
    const bool ejected = std::find(played.begin(), played.end(), "brass@" + std::to_string(kShooter)) != played.end();
    EXPECT_EQ(ejected, c.ejected) << ::testing::PrintToString(played);
  }
}

}  // namespace
