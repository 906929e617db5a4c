// The aiming values of a weapon the client's view reads: from its definition, from the
// alternate weapon's in the alternate mode, changed by attachments; and the rules over the
// player's own weapon, which must hold for a weapon index the table does not have.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "bgame/bg_player_util.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_test_support.h"

namespace {

// The bit in PlayerState::weapFlags that selects the alternate mode. The two launcher rows of the
// second test differ only in it, so it alone moves the answers from the launcher to the weapon
// behind it.
constexpr uint32_t kAltModeFlag = 0x4000;

class BgWeaponZoom : public WeaponTableTest {
 protected:
  // The blended field of view is half the plain one (20 gives 10, 50 gives 25), so a getter that
  // reads the wrong one of the two fails. Scope blend, kick and radii are the same for each weapon
  // built here; only the zoom values tell the sniper from the launcher.
  WeaponBuilder Scoped(const char* name, float fov, float zoomIn, float zoomOut) {
    WeaponBuilder b(name);
    b.Float(WEAPON_KEY_ADS_ZOOM_FOV, fov)
        .Float(WEAPON_KEY_ADS_ZOOM_IN_FRACTION, zoomIn)
        .Float(WEAPON_KEY_ADS_ZOOM_OUT_FRACTION, zoomOut)
        .Float(WEAPON_KEY_ADS_BLENDED_ZOOM_FOV, fov * 0.5f)
        .Float(WEAPON_KEY_SCOPE_BLEND_FRACTION, 0.2f)
        .Float(WEAPON_KEY_DAMAGE_KICK, 0.5f)
        .Float(WEAPON_KEY_OFFSET_RADIUS_MIN, 1.0f)
        .Float(WEAPON_KEY_OFFSET_RADIUS_MAX, 3.0f);
    return b;
  }
};

TEST_F(BgWeaponZoom, TheValuesComeFromTheModesDefinitionAndItsAttachments) {
  // The sniper goes in before the launcher, which names it as its alternate weapon: registration
  // resolves that name and raises an error if it finds nothing.
  const uint32_t sniper = Add(Scoped("q7_zoom_sniper_mp", 20.0f, 0.25f, 0.5f));
  const uint32_t launcher = Add(Scoped("q7_zoom_gl_mp", 50.0f, 1.0f, 1.0f).AltWeapon("q7_zoom_sniper_mp"));
  const uint32_t plain = Add(WeaponBuilder("q7_zoom_plain_mp"));
  // Two kinds of override: the multiplying one turns the sniper's 20 into 40, while operation 0
  // replaces the kick of 0.5 with 2.0. The blended field of view has no override and must stay 10,
  // although the plain one doubles.
  AttachmentBuilder& wide = Keep(AttachmentBuilder("zoom_wide", 0)
                                     .Override(WEAPON_KEY_ADS_ZOOM_FOV, OVERRIDE_OP_MULTIPLY, 2.0f)
                                     .Override(WEAPON_KEY_DAMAGE_KICK, 0, 2.0f));
  const AttachmentDef* list[] = {wide.def()};
  // The shift binds tighter than the bitwise or: the combination index lands in bit 22 and up, and
  // the weapon index stays in the low bits.
  const WeaponValue widened = sniper | BG_AddAttachmentCombo("zoomcombo", 1, list) << 22;
  struct Case {
    const char* what;
    WeaponValue weapon;
    bool alt;
    float fov, blended, zoomIn, zoomOut, scopeBlend, kick, radii[2];
  };
  const Case cases[] = {
      {"its own", sniper, false, 20, 10, 0.25f, 0.5f, 0.2f, 0.5f, {1, 3}},
      {"the launcher", launcher, false, 50, 25, 1, 1, 0.2f, 0.5f, {1, 3}},
      {"the launcher's alternate mode", launcher, true, 20, 10, 0.25f, 0.5f, 0.2f, 0.5f, {1, 3}},
      {"an attachment's overrides", widened, false, 40, 10, 0.25f, 0.5f, 0.2f, 2.0f, {1, 3}},
      {"a weapon without them", plain, false, 0, 0, 0, 0, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState ps{};
    // No row expects -1, so an output the getter leaves unwritten fails, even in the row of the
    // plain weapon where the expected values are 0.
    float zoomIn = -1, zoomOut = -1, radii[2] = {-1, -1};
    EXPECT_FLOAT_EQ(BG_GetWeaponZoomFov(c.weapon, c.alt), c.fov);
    EXPECT_FLOAT_EQ(BG_GetWeaponBlendedZoomFov(&ps, c.weapon, c.alt), c.blended);
    BG_GetWeaponZoomFractions(c.weapon, c.alt, &zoomIn, &zoomOut);
    EXPECT_FLOAT_EQ(zoomIn, c.zoomIn);
    EXPECT_FLOAT_EQ(zoomOut, c.zoomOut);
    EXPECT_FLOAT_EQ(BG_GetWeaponScopeBlend(c.weapon, c.alt), c.scopeBlend);
    EXPECT_FLOAT_EQ(BG_GetWeaponDamageKick(c.weapon, c.alt), c.kick);
    BG_GetWeaponOffsetRadiusRange(&ps, c.weapon, c.alt, &radii[0], &radii[1]);
    EXPECT_FLOAT_EQ(radii[0], c.radii[0]);
    EXPECT_FLOAT_EQ(radii[1], c.radii[1]);
  }
}

// Only aiming forces the first-person view or brings the scope's lens; the player's weapon comes
// from a snapshot, so an index past the table reads as no weapon.
TEST_F(BgWeaponZoom, ThePlayersAimDecidesTheFirstPersonViewAndTheScopeLens) {
  // A key is the byte offset of a field in WeaponDef, which is why offsetof, cast to int, can
  // stand in for a WEAPON_KEY constant.
  const uint32_t forcing = Add(WeaponBuilder("q7_zoom_force_mp")
                                   .Flag(WEAPON_KEY_ADS_FORCES_FIRST_PERSON)
                                   .Float(static_cast<int>(offsetof(WeaponDef, adsZoomValue)), 12.0f)
                                   .Flag(static_cast<int>(offsetof(WeaponDef, adsZoomClamp))));
  const uint32_t free = Add(WeaponBuilder("q7_zoom_free_mp"));
  const uint32_t launcher = Add(WeaponBuilder("q7_zoom_force_gl_mp").AltWeapon("q7_zoom_force_mp"));
  // Indexes start at 0 with "none", so the count is the first index without an entry: three
  // weapons take 1 to 3 and this is 4.
  const uint32_t pastTheTable = BG_GetNumWeapons();
  struct Case {
    const char* what;
    WeaponValue weapon;
    uint32_t weapFlags;
    float ads;
    int32_t eFlags;
    bool forces, lens;
    float lensValue;
  };
  // The two answers part on a turret and in a vehicle: the view is still forced, but there is no
  // lens. The value is written even when the lens answer is false: 4 for an aiming player whose
  // weapon lacks the setting, 0 at the hip, on a turret, in a vehicle or without a weapon.
  const Case cases[] = {
      {"aiming", forcing, 0, 0.5f, 0, true, true, 12},
      {"at the hip", forcing, 0, 0.0f, 0, false, false, 0},
      {"on a turret", forcing, 0, 1.0f, 0x2000, true, false, 0},
      {"in a vehicle", forcing, 0, 1.0f, 0x200000, true, false, 0},
      {"a weapon that does not", free, 0, 1.0f, 0, false, false, 4},
      {"the launcher's own mode", launcher, 0, 1.0f, 0, false, false, 4},
      {"the launcher's alternate mode", launcher, kAltModeFlag, 1.0f, 0, true, true, 12},
      {"no weapon", 0, 0, 1.0f, 0, false, false, 0},
      {"an index past the table", pastTheTable, 0, 1.0f, 0, false, false, 0},
      {"the highest index", 0xFF, 0, 1.0f, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState ps{};
    ps.weapon = c.weapon;
    ps.weapFlags = c.weapFlags;
    ps.adsFraction = c.ads;
    ps.eFlags = c.eFlags;
    // Starts at a value no row expects, because the rows without a lens check the written value
    // too.
    float value = -1.0f;
    EXPECT_EQ(BG_WeaponForcesFirstPersonAds(&ps), c.forces);
    EXPECT_EQ(BG_GetWeaponScopeLens(&ps, &value), c.lens);
    EXPECT_FLOAT_EQ(value, c.lensValue);
  }
}

}  // namespace
