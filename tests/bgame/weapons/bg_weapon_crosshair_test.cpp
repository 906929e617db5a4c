// The crosshair, scope-overlay, fuse and grenade-indicator values of a weapon: read from its
// definition (the alternate mode from the alternate weapon's), changed by its attachments.

#include "bgame/bg_crosshair_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/xanim_types.h"
#include "bgame/weapons/bg_weapon_explosion.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "script/scr_stringlist.h"

namespace {

// Fixture for the tests below. With() registers a combination of attachments and returns the
// weapon value that names both weapon and combination; the getters under test take that value.
class BgWeaponCrosshair : public WeaponTableTest {
 protected:
  WeaponValue With(uint32_t weapon, std::vector<const AttachmentDef*> list) {
    // The counter goes up with each call, so two combinations made in one test get different
    // names, such as xcombo1 and xcombo2.
    const uint32_t combo = BG_AddAttachmentCombo(("xcombo" + std::to_string(++combos_)).c_str(),
                                                 static_cast<int>(list.size()), list.data());
    // The shift binds tighter than the OR, so the combination's index sits from bit 22 up and the
    // weapon's index stays below it. A bare weapon index therefore means a weapon with no
    // combination.
    return weapon | combo << 22;
  }
  // Takes a non-const reference, which a chained builder call can bind to even when the builder
  // began as a temporary. That temporary ends with the statement while the returned pointer is
  // used for the rest of the test, so the builder has to go through Keep first.
  const AttachmentDef* Attachment(AttachmentBuilder& builder) { return Keep(builder).def(); }
  int combos_ = 0;
};

TEST_F(BgWeaponCrosshair, TheValuesComeFromTheDefinitionAndItsAttachments) {
  XAssetHeader dot = TestRegister(ASSET_TYPE_MATERIAL, "q7_reticle_dot");
  XAssetHeader dotRed = TestRegister(ASSET_TYPE_MATERIAL, "q7_reticle_dot_red");
  XAssetHeader arm = TestRegister(ASSET_TYPE_MATERIAL, "q7_reticle_arm");
  XAssetHeader icon = TestRegister(ASSET_TYPE_MATERIAL, "q7_frag_icon");
  // The aim fade key is the start of two adjacent floats, so the second fraction is set at the key
  // plus 4.
  const uint32_t scoped = Add(WeaponBuilder("q7_xhair_scope_mp")
                                  .Pointer(WEAPON_KEY_CENTER_RETICLE, dot)
                                  .Int(WEAPON_KEY_CENTER_RETICLE_SIZE, 4)
                                  .Pointer(WEAPON_KEY_CROSSHAIR_ARMS, arm)
                                  .Int(WEAPON_KEY_ARM_SIZE, 12)
                                  .Flag(WEAPON_KEY_DIAGONAL_ARMS)
                                  .Float(WEAPON_KEY_AIM_FADE_FRACTIONS, 0.25f)
                                  .Float(WEAPON_KEY_AIM_FADE_FRACTIONS + 4, 0.75f)
                                  .Int(WEAPON_KEY_OVERLAY_SETTING, 3));
  const uint32_t plain = Add(WeaponBuilder("q7_xhair_plain_mp"));
  // Sets no crosshair values of its own, so whatever its alternate mode reports must have come
  // from the scoped weapon it names.
  const uint32_t launcher = Add(WeaponBuilder("q7_xhair_gl_mp").AltWeapon("q7_xhair_scope_mp"));
  const uint32_t frag = Add(WeaponBuilder("q7_xhair_frag_mp").Pointer(WEAPON_KEY_INDICATOR_ICON, icon));
  // The append works on the material's name: q7_reticle_dot becomes q7_reticle_dot_red, and the
  // getter must then return the material registered under that name. Without that registration
  // above there would be nothing for the new name to find.
  const AttachmentDef* red =
      Attachment(AttachmentBuilder("xh_red", 0).StringOverride(WEAPON_KEY_CENTER_RETICLE, OVERRIDE_OP_STRING_APPEND, "_red"));
  // Three changes at once: the arm size is multiplied, 12 * 2 = 24; operation 0 replaces the
  // diagonal flag with 0, so the arms become straight; and the second fade fraction is replaced by
  // 0.5. The first fraction has no record and must stay at 0.25.
  const AttachmentDef* wide = Attachment(AttachmentBuilder("xh_wide", 0)
                                             .Override(WEAPON_KEY_ARM_SIZE, OVERRIDE_OP_MULTIPLY, 2.0f)
                                             .Override(WEAPON_KEY_DIAGONAL_ARMS, 0, 0.0f)
                                             .Override(WEAPON_KEY_AIM_FADE_FRACTIONS + 4, 0, 0.5f));
  // The expected assets are held as untyped pointers, so a registered asset header and a typed
  // Material pointer can be compared by address.
  struct Case {
    const char* what;
    WeaponValue value;
    bool alternate;
    const void* reticle;
    int reticleSize;
    const void* arms;
    int armSize;
    bool diagonal;
    float fade[2];
    int overlaySetting;
    const void* icon;
  };
  // The two launcher rows ask the same weapon value and differ only in the alternate argument: the
  // normal mode reads the launcher's empty definition, the alternate mode the scoped weapon's.
  const Case cases[] = {
      {"the definition's own", scoped, false, dot, 4, arm, 12, true, {0.25f, 0.75f}, 3, nullptr},
      {"a weapon without any", plain, false, nullptr, 0, nullptr, 0, false, {0, 0}, 0, nullptr},
      {"a renamed reticle", With(scoped, {red}), false, dotRed, 4, arm, 12, true, {0.25f, 0.75f}, 3, nullptr},
      {"wider straight arms", With(scoped, {wide}), false, dot, 4, arm, 24, false, {0.25f, 0.5f}, 3, nullptr},
      {"the launcher itself", launcher, false, nullptr, 0, nullptr, 0, false, {0, 0}, 0, nullptr},
      {"the launcher's alternate mode", launcher, true, dot, 4, arm, 12, true, {0.25f, 0.75f}, 3, nullptr},
      {"a grenade's icon", frag, false, nullptr, 0, nullptr, 0, false, {0, 0}, 0, icon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Material* reticle = nullptr;
    const Material* arms = nullptr;
    // The sizes start at -1 and the flag at the opposite of what is expected, so a getter that
    // leaves its outputs unwritten fails even in the rows that expect 0 or false.
    int reticleSize = -1, armSize = -1;
    bool diagonal = !c.diagonal;
    BG_GetWeaponCenterReticle(c.value, c.alternate, &reticle, &reticleSize);
    BG_GetWeaponCrosshairArms(c.value, c.alternate, &arms, &armSize, &diagonal);
    EXPECT_EQ(static_cast<const void*>(reticle), c.reticle);
    EXPECT_EQ(reticleSize, c.reticleSize);
    EXPECT_EQ(static_cast<const void*>(arms), c.arms);
    EXPECT_EQ(armSize, c.armSize);
    EXPECT_EQ(diagonal, c.diagonal);
    // Starts at -1 for the same reason: 0 is a valid expected fraction.
    float fade[2] = {-1, -1};
    BG_GetWeaponAimFadeFractions(c.value, c.alternate, &fade[0], &fade[1]);
    EXPECT_FLOAT_EQ(fade[0], c.fade[0]);
    EXPECT_FLOAT_EQ(fade[1], c.fade[1]);
    EXPECT_EQ(BG_GetWeaponOverlaySetting(c.value, c.alternate), c.overlaySetting);
    EXPECT_EQ(static_cast<const void*>(BG_GetWeaponIndicatorMaterial(c.value, c.alternate)), c.icon);
    // The whole record agrees with the single getters.
    const BgCrosshairFields all = BG_GetWeaponCrosshairFields(c.value, c.alternate);
    EXPECT_EQ(static_cast<const void*>(all.centerReticle), c.reticle);
    EXPECT_EQ(all.armSize, c.armSize);
    EXPECT_EQ(all.diagonalArms != 0, c.diagonal);
  }
}

// The cook window the crosshair's arms count down: the fuse time starts it only for a weapon with
// a cook hold time, and the hold shrinks with the player's weapon speed (a speed not above 0 is 1).
TEST_F(BgWeaponCrosshair, TheFuseWindowOfACookingGrenade) {
  struct Case {
    int fuse, hold;
    float speed;
    int start, end;
  };
  // With a hold, the window starts at the fuse time and ends at fuse + hold / speed: 3000 + 1000 /
  // 2 = 3500. Without a hold the start is 0 and the speed scales the fuse itself: 3000 / 2 = 1500.
  // Speeds of 0 and -1 give the same 4000 as speed 1, so they never reach the division.
  const Case cases[] = {
      {3000, 0, 1.0f, 0, 3000},    {3000, 1000, 1.0f, 3000, 4000}, {3000, 1000, 2.0f, 3000, 3500},
      {3000, 1000, 0.0f, 3000, 4000}, {3000, 1000, -1.0f, 3000, 4000}, {3000, 0, 2.0f, 0, 1500},
      {0, 0, 1.0f, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fuse << " " << c.hold << " " << c.speed);
    // Each row gets a weapon of its own through the running number in the name, so no row sees
    // another's fuse or hold.
    const uint32_t w = Add(WeaponBuilder(("q7_xhair_cook" + std::to_string(n++) + "_mp").c_str())
                               .Int(static_cast<int>(offsetof(WeaponDef, fuseTime)), c.fuse)
                               .Int(WEAPON_KEY_COOK_HOLD_TIME, c.hold));
    // A zeroed state would have a speed of 0, so the speed is set in each row. The start does not
    // take the player state at all; only the end depends on the speed.
    PlayerState ps{};
    ps.weaponSpeedScale = c.speed;
    EXPECT_EQ(BG_GetWeaponFuseStart(w, false), c.start);
    EXPECT_EQ(BG_GetWeaponFuseEnd(w, false, &ps), c.end);
  }
}

// The projectile explosion type from the definition; a negative one from a bad file is a grenade's.
TEST_F(BgWeaponCrosshair, TheProjectileExplosionType) {
  // Operation 0 replaces the stored number, so a weapon stored as type 0 reports 2 with this
  // attachment.
  const AttachmentDef* flash =
      Attachment(AttachmentBuilder("xh_flash", 0).Override(WEAPON_KEY_EXPLOSION_TYPE, 0, 2.0f));
  // The result is unsigned, so a stored -3 passed straight through would come out as 4294967293;
  // the row expects 0 instead.
  const struct {
    int stored;
    bool withFlash;
    uint32_t type;
  } cases[] = {{0, false, 0}, {1, false, 1}, {6, false, 6}, {-3, false, 0}, {0, true, 2}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " " << c.withFlash);
    const uint32_t w = Add(WeaponBuilder(("q7_xhair_boom" + std::to_string(n++) + "_mp").c_str())
                               .Int(WEAPON_KEY_EXPLOSION_TYPE, c.stored));
    EXPECT_EQ(BG_GetWeaponProjectileExplosionType(c.withFlash ? With(w, {flash}) : w, false), c.type);
  }
}

// The spread range is the asked weapon's, not the held one's; the aimed spread is its own field.
TEST_F(BgWeaponCrosshair, TheSpreadRangeIsTheAskedWeaponsAtTheViewHeight) {
  // The held weapon's 9 matches none of the asked weapon's values, so reading the spread through
  // ps.weapon would show at once in both limits.
  const uint32_t held = Add(WeaponBuilder("q7_xhair_held_mp")
                                .Float(WEAPON_KEY_SPREAD_STAND_MIN, 9.0f)
                                .Float(WEAPON_KEY_SPREAD_STAND_MAX, 9.0f));
  const uint32_t asked = Add(WeaponBuilder("q7_xhair_asked_mp")
                                 .Float(WEAPON_KEY_SPREAD_STAND_MIN, 1.0f)
                                 .Float(WEAPON_KEY_SPREAD_STAND_MAX, 4.0f)
                                 .Float(WEAPON_KEY_SPREAD_CROUCH_MIN, 0.5f)
                                 .Float(WEAPON_KEY_SPREAD_CROUCH_MAX, 2.0f)
                                 .Float(static_cast<int>(offsetof(WeaponDef, adsSpread)), 0.25f));
  PlayerState ps{};
  ps.weapon = held;
  // At this height the range is exactly the standing pair, 1 to 4; at 40 further down it is
  // exactly the crouched pair, 0.5 to 2.
  ps.viewHeightCurrent = 60.0f;
  float lo = 0, hi = 0;
  BG_GetWeaponSpreadRange(&ps, asked, false, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 1.0f);
  EXPECT_FLOAT_EQ(hi, 4.0f);
  ps.viewHeightCurrent = 40.0f;  // crouched
  BG_GetWeaponSpreadRange(&ps, asked, false, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 0.5f);
  EXPECT_FLOAT_EQ(hi, 2.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponAimedSpread(&ps, asked, false), 0.25f);
}

// A raise, drop or reload may be cut short once it has run past the "interruptible" notetrack of
// the hand's animation: at most (1 - f) of the state's length left. Without the notetrack, or in
// a state without a length, never.
TEST_F(BgWeaponCrosshair, AStateIsInterruptiblePastItsAnimationsNotetrack) {
  // With the notetrack at 0.75, a quarter of each length may be left: 500 * 0.25 = 125 for the
  // raise and 2000 * 0.25 = 500 for the reload. The rows below sit on these limits and one above
  // them.
  const uint32_t w = Add(WeaponBuilder("q7_xhair_raise_mp")
                             .Int(static_cast<int>(offsetof(WeaponDef, raiseTime)), 500)
                             .Int(static_cast<int>(offsetof(WeaponDef, reloadTime)), 2000));
  // The wanted notetrack comes second, so the search has to go past "end" and compare names
  // instead of taking the first entry.
  XAnimNotetrack notes[2] = {{SL_GetString("end", 0), 1.0f}, {SL_GetString("interruptible", 0), 0.75f}};
  XAnim marked{};
  marked.notetrackCount = 2;
  marked.notetracks = notes;
  // An animation that has notetracks, but not the wanted one. It must give false even with no time
  // left.
  XAnimNotetrack endOnly[1] = {{SL_GetString("end", 0), 1.0f}};
  XAnim unmarked{};
  unmarked.notetrackCount = 1;
  unmarked.notetracks = endOnly;
  constexpr uint32_t kHandAnim = 10;
  struct Case {
    const char* what;
    uint32_t state;
    int32_t timeLeft;
    bool marked;
    bool interruptible;
  };
  // The limit itself counts as interruptible: 125 left passes and 126 does not. The last row
  // guards the state without a length: with a length of 0 the limit would also be 0, and 0 left
  // would pass if the length were not checked first.
  const Case cases[] = {
      {"early in the raise", WEAPON_RAISING, 300, true, false},
      {"just before the notetrack", WEAPON_RAISING, 126, true, false},
      {"at the notetrack", WEAPON_RAISING, 125, true, true},
      {"at the raise's end", WEAPON_RAISING, 0, true, true},
      {"a raise without the notetrack", WEAPON_RAISING, 0, false, false},
      {"a reload at its point", WEAPON_RELOADING, 500, true, true},
      {"a reload just before it", WEAPON_RELOADING, 501, true, false},
      {"ready has no length", WEAPON_READY, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState ps{};
    ps.weapon = w;
    ps.hands[0].weapAnim = kHandAnim;
    ps.hands[0].weaponState = c.state;
    ps.hands[0].weaponTime = c.timeLeft;
    // The table slot is looked up through the game's own mapping from hand animation to index, so
    // the test holds no slot number. The two asserts must come before the write below, since a bad
    // index would write outside the table.
    const int index = BG_GetWeaponAnimTableIndex(&ps, kHandAnim, w, false, 0, false);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, WEAPON_ANIM_COUNT);
    ps.weaponAnimTable[0][index] = c.marked ? &marked : &unmarked;
    EXPECT_EQ(BG_IsWeaponStateInterruptible(&ps, 0, false), c.interruptible);
  }
  // Hand index 2 lies past the two hands, so the call must answer false instead of reading a hand
  // that does not exist.
  PlayerState none{};
  EXPECT_FALSE(BG_IsWeaponStateInterruptible(&none, 2, false)) << "no third hand";
}

}  // namespace
