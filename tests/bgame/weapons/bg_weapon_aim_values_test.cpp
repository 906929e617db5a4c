// What aim assist and the killcam read of a weapon definition: its own values, the fallbacks of
// an unset one, the alternate weapon's in alternate mode and an attachment's override.

#include "bgame/weapons/bg_weapon_aim_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "bgame/weapons/bg_weapons.h"
#include "fx/fx_types.h"

namespace {

class BgWeaponAimValues : public WeaponTableTest {
 protected:
  // Packs the combo number above the low 22 bits, which hold the weapon index: weapon 5 with combo
  // 1 becomes 4194304 + 5 = 4194309. The index must stay below 1 << 22 or the two would mix.
  WeaponValue With(uint32_t weapon, std::vector<const AttachmentDef*> list) {
    const uint32_t combo = BG_AddAttachmentCombo("aimcombo", static_cast<int>(list.size()), list.data());
    return weapon | combo << 22;
  }
};

// Filled by position both in Read and in the case table, so a reordered field has to be moved in
// all three places.
struct Values {
  float hip, aimed, boxW, boxH, turn;
  int mode, kind;
  const void* effect;
};

Values Read(WeaponValue w, bool alt) {
  // No case expects a negative range, so a slot the call leaves unwritten shows up as -1 instead
  // of passing as the unset value 0.
  float ranges[2] = {-1.0f, -1.0f};
  BG_GetWeaponAimAssistRanges(w, alt, ranges);
  return {ranges[0],
          ranges[1],
          BG_GetWeaponMeleeBoxWidth(w, alt),
          BG_GetWeaponMeleeBoxHeight(w, alt),
          BG_GetWeaponMeleeTurnRate(w, alt),
          BG_GetWeaponKillcamMode(w, alt),
          BG_GetWeaponProjectileKind(w, alt),
          BG_GetWeaponKillcamEffect(w, alt)};
}

// Reads each weapon through all the getters at once, so a case also shows that values it did not
// mean to change stay as they were.
TEST_F(BgWeaponAimValues, DefinitionValuesFallbacksAlternateModeAndAttachments) {
  // An effect of its own: weapon registration marks the definition's effects as assets.
  alignas(8) static EffectDef kEffect{};
  // The rifle's alternate weapon.
  Add(WeaponBuilder("q7_aimv_gl_mp")
          .Float(WEAPON_KEY_AIM_ASSIST_RANGE, 900.0f)
          .Float(WEAPON_KEY_AIM_ASSIST_RANGE_ADS, 1800.0f)
          .Int(WEAPON_KEY_KILLCAM_MODE, 3)
          .Int(WEAPON_KEY_PROJECTILE_KIND, 2)
          .Pointer(WEAPON_KEY_KILLCAM_EFFECT, &kEffect));
  // The launcher sets no melee box or turn rate. In alternate mode the fallbacks 320, 240 and 40
  // are therefore expected, not this rifle's 200, 100 and 25.
  const uint32_t rifle = Add(WeaponBuilder("q7_aimv_rifle_mp")
                                 .AltWeapon("q7_aimv_gl_mp")
                                 .Float(WEAPON_KEY_AIM_ASSIST_RANGE, 1500.0f)
                                 .Float(WEAPON_KEY_AIM_ASSIST_RANGE_ADS, 3000.0f)
                                 .Float(WEAPON_KEY_MELEE_BOX_WIDTH, 200.0f)
                                 .Float(WEAPON_KEY_MELEE_BOX_HEIGHT, 100.0f)
                                 .Float(WEAPON_KEY_MELEE_TURN_RATE, 25.0f)
                                 .Int(WEAPON_KEY_KILLCAM_MODE, 2));
  // A bad file's negative box and turn rate are as good as unset.
  const uint32_t broken = Add(WeaponBuilder("q7_aimv_bad_mp")
                                  .Float(WEAPON_KEY_MELEE_BOX_WIDTH, -5.0f)
                                  .Float(WEAPON_KEY_MELEE_BOX_HEIGHT, -5.0f)
                                  .Float(WEAPON_KEY_MELEE_TURN_RATE, -1.0f));
  // Sets none of the values, so whatever is read from it is a fallback.
  const uint32_t plain = Add(WeaponBuilder("q7_aimv_plain_mp"));
  // Multiplies the aimed range alone: 3000 x 2 = 6000, while the hip range stays at 1500.
  const AttachmentDef* scope =
      Keep(AttachmentBuilder("aimv_scope", 0).Override(WEAPON_KEY_AIM_ASSIST_RANGE_ADS, OVERRIDE_OP_MULTIPLY, 2.0f))
          .def();
  // The wanted values follow the order of Values: hip and aimed range, box width and height, turn
  // rate, killcam mode, projectile kind, effect.
  const struct {
    const char* what;
    WeaponValue weapon;
    bool alt;
    Values want;
  } cases[] = {
      {"own values", rifle, false, {1500, 3000, 200, 100, 25, 2, 0, nullptr}},
      {"alternate mode reads the launcher", rifle, true, {900, 1800, 320, 240, 40, 3, 2, &kEffect}},
      {"unset: 320 x 240 box, rate 40, no reach", plain, false, {0, 0, 320, 240, 40, 0, 0, nullptr}},
      {"negative values are unset", broken, false, {0, 0, 320, 240, 40, 0, 0, nullptr}},
      {"a scope doubles the aimed reach", With(rifle, {scope}), false, {1500, 6000, 200, 100, 25, 2, 0, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Values got = Read(c.weapon, c.alt);
    EXPECT_FLOAT_EQ(got.hip, c.want.hip);
    EXPECT_FLOAT_EQ(got.aimed, c.want.aimed);
    EXPECT_FLOAT_EQ(got.boxW, c.want.boxW);
    EXPECT_FLOAT_EQ(got.boxH, c.want.boxH);
    EXPECT_FLOAT_EQ(got.turn, c.want.turn);
    EXPECT_EQ(got.mode, c.want.mode);
    EXPECT_EQ(got.kind, c.want.kind);
    // Compared by address: the getter must hand back the very effect the definition points to.
    EXPECT_EQ(got.effect, c.want.effect);
    // Checked in each case, so neither alternate mode, the attachment nor the negative values may
    // change it.
    EXPECT_FLOAT_EQ(BG_GetWeaponMeleeChargeRange(c.weapon, c.alt), 128.0f) << "the charge reach is fixed";
  }
}

}  // namespace
