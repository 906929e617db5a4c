// The weapon definition's stored layout as the game reads it: every field the engine reads by
// byte offset, named by its own constant, must have bytes of its own inside the record, and
// every pointer among them must be one the zone loader resolves (a pointer in plain bytes comes
// out of a zone as whatever numbers lay there).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_aim_keys.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fire_fields.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "cgame/entities/cg_pickup_feedback.h"
#include "cgame/weapons/cg_linked_weapon.h"
#include "cgame/weapons/cg_out_of_ammo.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "database/db_assettypes.h"
#include "database/load/db_records.h"
#include "game/script/gsc_weapon_info.h"

namespace {

// One stored field of the weapon definition as a byte range, offset up to offset + size. Both
// tests walk the same table of these rows: the first compares rows with each other and with the
// size of the definition, the second compares them with the fields the zone loader lists. A new
// field constant is covered by neither test until it has a row in the table.
struct Field {
  const char* name;
  int offset;
  int size;
  // Raises the required alignment to 8 and makes the second test demand a loader pointer that
  // starts at exactly this offset.
  bool pointer;
  const char* sameAs;  // another row naming the same stored field, or null
};

// The constant serves twice: its spelling becomes the row's name in failure messages and its value
// becomes the offset. The size is given by hand, so it must match what the reading code takes,
// such as 12 for three floats.
#define KEY(k, size) {#k, k, size, false, nullptr}
#define PTR(k) {#k, k, 8, true, nullptr}
// The other row's name is turned into text, so it must be spelled exactly as that row's name: the
// bare member for a MEMBER row, the constant for a KEY row. A misspelled name excuses nothing, and
// the shared bytes are then reported as an overlap.
#define SAME(k, size, other) {#k, k, size, false, #other}
// Offset, size and pointer flag all come from the compiler, so these rows follow the struct when
// it changes. Removing one array extent first makes an array of pointers count as a pointer, while
// its size still covers the whole array.
#define MEMBER(m)                                                                          \
  {#m, static_cast<int>(offsetof(WeaponDef, m)), static_cast<int>(sizeof(WeaponDef::m)), \
   std::is_pointer_v<std::remove_extent_t<decltype(WeaponDef::m)>>, nullptr}

// The engine's own places, and the named members the fixed layout gives, side by side.
const Field kFields[] = {
    // Members read by name.
    MEMBER(locationDamageMultipliers), MEMBER(pelletCount), MEMBER(ricochetChance),
    MEMBER(explosiveBulletRadiusFactor), MEMBER(deathAnimKind), MEMBER(rifleBullet), MEMBER(bulletDamageFlag),
    MEMBER(scriptedImpact), MEMBER(meleeDamage), MEMBER(adsSpread), MEMBER(projectileSpeed),
    MEMBER(projectileSpeedUp), MEMBER(projectileSpeedForward), MEMBER(damageRangeMin), MEMBER(damageRangeMax),
    MEMBER(midDamage), MEMBER(minDamage), MEMBER(meleeWidth), MEMBER(meleeRange), MEMBER(meleeHeight),
    MEMBER(soundSet), MEMBER(scopeToggle), MEMBER(scopeToggleAlt), MEMBER(scopeOverlaySetting),
    // Values the mounted zoom reads: type, the two aim-fraction zooms, rate, minimum, maximum.
    {"zoom type", 2352, 4, false, nullptr},
    {"mounted zoom values", 3296, 20, false, nullptr},
    // Crosshair, scope overlay and indicators.
    PTR(WEAPON_KEY_CENTER_RETICLE), PTR(WEAPON_KEY_CROSSHAIR_ARMS), PTR(WEAPON_KEY_OVERLAY_NORMAL),
    PTR(WEAPON_KEY_OVERLAY_LOW_RES), PTR(WEAPON_KEY_OVERLAY_EMP), PTR(WEAPON_KEY_OVERLAY_EMP_LOW_RES),
    PTR(WEAPON_KEY_INDICATOR_ICON), SAME(WEAPON_KEY_OVERLAY_SETTING, 4, scopeOverlaySetting),
    KEY(WEAPON_KEY_CENTER_RETICLE_SIZE, 4), KEY(WEAPON_KEY_ARM_SIZE, 4), KEY(WEAPON_KEY_MIN_ARM_DISTANCE, 4),
    KEY(WEAPON_KEY_ARM_INSET, 4), KEY(WEAPON_KEY_AIM_FADE_FRACTIONS, 8), KEY(WEAPON_KEY_OVERLAY_WIDTH, 4),
    KEY(WEAPON_KEY_OVERLAY_HEIGHT, 4), KEY(WEAPON_KEY_OVERLAY_KIND, 4), KEY(WEAPON_KEY_ENEMY_CROSSHAIR_RANGE, 4),
    KEY(WEAPON_KEY_OVERLAY_IN_START, 4), KEY(WEAPON_KEY_OVERLAY_IN_END, 4), KEY(WEAPON_KEY_EXPLOSION_TYPE, 4),
    KEY(WEAPON_KEY_DIAGONAL_ARMS, 1), KEY(WEAPON_KEY_COLOR_BY_TARGET, 1), KEY(WEAPON_KEY_KEEP_WHILE_ADS, 1),
    KEY(WEAPON_KEY_FADE_ARMS, 1), KEY(WEAPON_KEY_COOK_INDICATOR, 1), KEY(WEAPON_KEY_HIDE_IN_STATE_23, 1),
    KEY(WEAPON_KEY_INDICATOR_FLAG, 1), KEY(WEAPON_KEY_KEEP_TARGET_WHILE_BLINDED, 1),
    // The HUD's weapon values.
    PTR(WEAPON_KEY_HUD_ICON), PTR(WEAPON_KEY_ACTION_SLOT_ICON), KEY(WEAPON_KEY_AMMO_COUNTER_STYLE, 4),
    KEY(WEAPON_KEY_HUD_ICON_RATIO, 4), KEY(WEAPON_KEY_ACTION_SLOT_ICON_RATIO, 4),
    KEY(WEAPON_KEY_ACTION_SLOT_SHOW_AMMO, 1), KEY(WEAPON_KEY_NEEDS_AMMO, 1), KEY(WEAPON_KEY_HIDES_SLOT_AMMO, 1),
    KEY(WEAPON_KEY_NO_ALT_WEAPON, 1), KEY(WEAPON_KEY_HIDE_STOCK_AMMO, 1), KEY(WEAPON_KEY_LOW_AMMO_FRACTION, 4),
    KEY(WEAPON_KEY_NO_LOW_AMMO_WARNING, 1),
    // Shots: their effects, rumble and shells.
    PTR(WEAPON_KEY_RICOCHET_EFFECT), PTR(WEAPON_KEY_HELI_EXTRA_EFFECT), PTR(WEAPON_KEY_FIRE_RUMBLE),
    KEY(WEAPON_KEY_NO_BRASS, 1), KEY(WEAPON_KEY_SHOWS_SILENCED_SHOTS, 1),
    // Aim assist and the killcam.
    KEY(WEAPON_KEY_AIM_ASSIST_RANGE, 4), KEY(WEAPON_KEY_AIM_ASSIST_RANGE_ADS, 4), KEY(WEAPON_KEY_MELEE_BOX_WIDTH, 4),
    KEY(WEAPON_KEY_MELEE_BOX_HEIGHT, 4), KEY(WEAPON_KEY_MELEE_TURN_RATE, 4), KEY(WEAPON_KEY_KILLCAM_MODE, 4),
    SAME(WEAPON_KEY_PROJECTILE_KIND, 4, CG_FIELD_SPECIAL_PROJECTILE_KIND), PTR(WEAPON_KEY_KILLCAM_EFFECT),
    // Aiming and the view.
    KEY(WEAPON_KEY_ADS_ZOOM_FOV, 4), KEY(WEAPON_KEY_ADS_BLENDED_ZOOM_FOV, 4), KEY(WEAPON_KEY_SCOPE_BLEND_FRACTION, 4),
    KEY(WEAPON_KEY_ADS_ZOOM_IN_FRACTION, 4), KEY(WEAPON_KEY_ADS_ZOOM_OUT_FRACTION, 4),
    KEY(WEAPON_KEY_OFFSET_RADIUS_MIN, 4), KEY(WEAPON_KEY_OFFSET_RADIUS_MAX, 4), KEY(WEAPON_KEY_DAMAGE_KICK, 4),
    KEY(WEAPON_KEY_ADS_FORCES_FIRST_PERSON, 1),
    // Movement.
    KEY(WEAPON_KEY_MOVE_SPEED_SCALE, 4), KEY(WEAPON_KEY_ADS_MOVE_SPEED_SCALE, 4),
    KEY(WEAPON_KEY_SPRINT_DURATION_SCALE, 4), KEY(WEAPON_KEY_FREEZES_MOVEMENT, 1), KEY(WEAPON_KEY_NO_PRONE, 1),
    KEY(WEAPON_KEY_LEAN_IN_TIME, 4), KEY(WEAPON_KEY_LEAN_OUT_TIME, 4), KEY(WEAPON_KEY_TURRET_ARCS, 16),
    // Weapon rules and flags.
    KEY(WEAPON_KEY_ADS_IN_RECHAMBER, 1), KEY(WEAPON_KEY_CANNOT_FIRE, 1), KEY(WEAPON_KEY_NEEDS_GROUND, 1),
    KEY(WEAPON_KEY_LOCKON_REQUIRED, 1), KEY(WEAPON_KEY_TARGET_CLEARANCE, 1), KEY(WEAPON_KEY_CLIP_ONLY, 1),
    KEY(WEAPON_KEY_NO_AMMO_PICKUP, 1), KEY(WEAPON_KEY_UNSELECTABLE_WHEN_EMPTY, 1), KEY(WEAPON_KEY_MOTION_TRACKER, 1),
    KEY(WEAPON_KEY_RELOAD_FULL_STEPS, 1), KEY(WEAPON_KEY_ALT_MODE_RELOAD, 1), KEY(WEAPON_KEY_DETONATE, 1),
    KEY(WEAPON_KEY_DETONATE_SECOND, 1), KEY(WEAPON_KEY_NO_HOLD, 1), KEY(WEAPON_KEY_HOLD_UNTIL_COOKED, 1),
    KEY(WEAPON_KEY_CANCELABLE, 1), KEY(WEAPON_KEY_FUSE_IN_HAND, 1), KEY(WEAPON_KEY_HELD_WEAPON_STYLE, 1),
    KEY(WEAPON_KEY_EMP_BLOCKED, 1), KEY(WEAPON_KEY_MOUNTED_ALLOWS_ADS, 1), KEY(WEAPON_KEY_NO_EMPTY_RAISE, 1),
    KEY(WEAPON_KEY_NO_KNIFE_RECOVERY, 1), KEY(WEAPON_KEY_NO_DUAL_WIELD, 1), KEY(WEAPON_KEY_OFFHAND_CLASS, 4),
    KEY(WEAPON_KEY_ADS_RELOAD_END_MARGIN, 4), KEY(WEAPON_KEY_DETONATE_TIME, 4), KEY(WEAPON_KEY_DETONATE_DELAY, 4),
    KEY(WEAPON_KEY_COOK_HOLD_TIME, 4), KEY(WEAPON_KEY_JAVELIN, 4),
    // Spread.
    KEY(WEAPON_KEY_SPREAD_DECAY, 4), KEY(WEAPON_KEY_SPREAD_CROUCH_DECAY, 4), KEY(WEAPON_KEY_SPREAD_PRONE_DECAY, 4),
    KEY(WEAPON_KEY_SPREAD_TURN_ADD, 4), KEY(WEAPON_KEY_SPREAD_MOVE_ADD, 4), KEY(WEAPON_KEY_SPREAD_FIRE_ADD, 4),
    KEY(WEAPON_KEY_SPREAD_STAND_MIN, 4), KEY(WEAPON_KEY_SPREAD_CROUCH_MIN, 4), KEY(WEAPON_KEY_SPREAD_PRONE_MIN, 4),
    KEY(WEAPON_KEY_SPREAD_STAND_MAX, 4), KEY(WEAPON_KEY_SPREAD_CROUCH_MAX, 4), KEY(WEAPON_KEY_SPREAD_PRONE_MAX, 4),
    // Aiming and the view motion.
    KEY(WEAPON_KEY_ADS_IDLE_ENABLE, 4), KEY(WEAPON_KEY_ADS_IDLE_DELAY, 4), KEY(WEAPON_KEY_ADS_IDLE_IN, 4),
    KEY(WEAPON_KEY_ADS_IDLE_OUT, 4), KEY(WEAPON_KEY_MOUNTED_ADS_TIME, 4), KEY(WEAPON_KEY_SWAY_SCALE, 4),
    KEY(WEAPON_KEY_ADS_SWAY_SCALE, 4), KEY(WEAPON_KEY_SWAY_SPEED, 4), KEY(WEAPON_KEY_ADS_SWAY_SPEED, 4),
    KEY(WEAPON_KEY_RAMP_RISE_TIME, 4), KEY(WEAPON_KEY_RAMP_FALL_TIME, 4), KEY(WEAPON_KEY_CROUCH_POS, 12),
    KEY(WEAPON_KEY_PRONE_POS, 12), KEY(WEAPON_KEY_RUN_POS, 12), KEY(WEAPON_KEY_RUN_ANGLES, 12),
    KEY(WEAPON_KEY_CROUCH_RUN_POS, 12), KEY(WEAPON_KEY_CROUCH_RUN_ANGLES, 12), KEY(WEAPON_KEY_PRONE_RUN_POS, 12),
    KEY(WEAPON_KEY_PRONE_RUN_ANGLES, 12), KEY(WEAPON_KEY_STRAFE_POS, 12), KEY(WEAPON_KEY_STRAFE_ANGLES, 12),
    KEY(WEAPON_KEY_RUN_THRESHOLD, 4), KEY(WEAPON_KEY_CROUCH_RUN_THRESHOLD, 4),
    KEY(WEAPON_KEY_PRONE_RUN_THRESHOLD, 4), KEY(WEAPON_KEY_POS_LERP_RATE, 4), KEY(WEAPON_KEY_ANGLE_LERP_RATE, 4),
    KEY(WEAPON_KEY_PRONE_POS_LERP_RATE, 4), KEY(WEAPON_KEY_PRONE_ANGLE_LERP_RATE, 4),
    KEY(WEAPON_KEY_ADS_PITCH_OFFSET, 4), KEY(WEAPON_KEY_SWAY_RAMP_FACTOR, 4), KEY(WEAPON_KEY_BOB_PITCH, 4),
    KEY(WEAPON_KEY_BOB_YAW, 4), KEY(WEAPON_KEY_VIEW_BOB_PITCH, 4), KEY(WEAPON_KEY_VIEW_BOB_YAW, 4),
    KEY(WEAPON_KEY_ADS_BOB_FACTOR, 4), KEY(WEAPON_KEY_ADS_VIEW_BOB, 4), KEY(WEAPON_KEY_SWAY_CROUCH_FACTOR, 4),
    KEY(WEAPON_KEY_SWAY_PRONE_FACTOR, 4), KEY(WEAPON_KEY_TURN_SWAY, 24), KEY(WEAPON_KEY_ADS_TURN_SWAY, 24),
    KEY(WEAPON_KEY_SPRING, 24), KEY(WEAPON_KEY_ADS_SPRING, 24),
    // Script queries.
    KEY(WEAPON_KEY_SCRIPT_BOOL_A, 1), KEY(WEAPON_KEY_SCRIPT_BOOL_B, 1), KEY(WEAPON_KEY_DEF_FLAG_A, 1),
    KEY(WEAPON_KEY_DEF_FLAG_B, 1), KEY(WEAPON_KEY_DEF_FLAG_C, 1), KEY(WEAPON_KEY_ATTACHMENT_BOOL, 1),
    KEY(WEAPON_KEY_SCRIPT_INT, 4),
    // The first-person weapon, its shells and a missile's fly-by.
    PTR(CG_FIELD_ARMS_MODEL), KEY(CG_FIELD_BULLET_JOINTS, 1), KEY(CG_FIELD_BULLET_JOINTS_REMAINING, 1),
    KEY(CG_FIELD_BULLET_JOINT_COUNT, 4), KEY(CG_FIELD_CARTRIDGES_PER_JOINT, 4), PTR(CG_FIELD_MAG_EJECT_EFFECT),
    PTR(CG_FIELD_KNIFE_ATTACH_MODEL), KEY(CG_FIELD_KNIFE_ALWAYS, 1), KEY(CG_FIELD_KNIFE_ON_LEFT_TAG, 1),
    KEY(CG_FIELD_KNIFE_ATTACH_TIME, 4),
    PTR(CG_FIELD_BRASS_EFFECT), PTR(CG_FIELD_BRASS_EFFECT_ALT), PTR(CG_FIELD_BRASS_SPECIAL),
    PTR(CG_FIELD_BRASS_SPECIAL_ALT), PTR(CG_FIELD_FLYBY_ALIAS_A), PTR(CG_FIELD_FLYBY_ALIAS_B),
    KEY(CG_FIELD_FLYBY_NEAR_RADIUS, 4), KEY(CG_FIELD_FLYBY_FAR_RADIUS, 4), KEY(CG_FIELD_FLYBY_LENGTH, 4),
    KEY(CG_FIELD_FLYBY_OFFSET, 4), KEY(CG_FIELD_FLYBY_VOLUME_LINE, 4), KEY(CG_FIELD_FLYBY_VOLUME_EDGE, 4),
    KEY(CG_FIELD_FLYBY_INNER, 4), KEY(CG_FIELD_FLYBY_PITCH_START, 4), KEY(CG_FIELD_FLYBY_PITCH_END, 4),
    KEY(CG_FIELD_FLYBY_PITCH_MARGINS, 8), KEY(CG_FIELD_FLYBY_BLEND_MARGINS, 8), KEY(CG_FIELD_FLYBY_PITCH_ON, 1),
    KEY(CG_FIELD_FLYBY_BLEND_ON, 1), KEY(CG_FIELD_SPECIAL_PROJECTILE_KIND, 4),
    // A spent weapon stays while either of its two bytes is set: the held style is one of them.
    SAME(CG_FIELD_KEEP_WHEN_SPENT, 1, WEAPON_KEY_HELD_WEAPON_STYLE),
    {"CG_FIELD_KEEP_WHEN_SPENT + 1", CG_FIELD_KEEP_WHEN_SPENT + 1, 1, false, "WEAPON_KEY_EMP_BLOCKED"},
    SAME(CG_FIELD_THERMAL_SIGHT, 1, scopeToggle), SAME(CG_FIELD_THERMAL_TOGGLE, 1, scopeToggleAlt),
    // Mounted weapons.
    KEY(CG_FIELD_ALWAYS_AIMED, 1),
    // The change away from an empty weapon.
    KEY(CG_FIELD_OUT_OF_AMMO_MODE, 1), KEY(CG_FIELD_PICKUP_NOTICE, 1),
};

// Decides whether two rows may share bytes. Either row may name the other, because sorting leaves
// rows with equal offsets in no fixed order. The link does not carry over: two rows that both name
// a third, but not each other, still count as an overlap.
bool Aliases(const Field& a, const Field& b) {
  const bool named = (a.sameAs && std::string(a.sameAs) == b.name) || (b.sameAs && std::string(b.sameAs) == a.name);
  // Being named is not enough, since the ranges must match exactly. A 1-byte row that names a
  // 4-byte row at the same offset is still reported.
  return named && a.offset == b.offset && a.size == b.size;
}

// Prints the range half open, so the "zoom type" row at 2352 with 4 bytes reads "zoom type [2352,
// 2356)", and two rows that merely touch show the same number at their shared border.
std::string Describe(const Field& f) {
  return std::string(f.name) + " [" + std::to_string(f.offset) + ", " + std::to_string(f.offset + f.size) + ")";
}

// Searches the loader's own table by asset type, so the second test checks against the record that
// loading uses and not a copy kept here. The result is null when no entry has the weapon type, and
// callers must test for that before using it.
const DBRecordDef* WeaponRecord() {
  for (int i = 0; i < g_weaponAssetDefCount; i++) {
    if (g_weaponAssetDefs[i].type == ASSET_TYPE_WEAPON) return g_weaponAssetDefs[i].header;
  }
  return nullptr;
}

// The bytes of the header a loader field owns, and whether it is a pointer the loader sets.
struct LoaderSpan {
  int offset, size;
  // Script strings and embedded records are listed with false here, and the second test acts only
  // on spans where this is true.
  bool pointer;
};
// Turns each field of the record into one or more byte spans by its kind. The definition passed in
// must not be null.
std::vector<LoaderSpan> LoaderSpans(const DBRecordDef* def) {
  std::vector<LoaderSpan> out;
  for (int i = 0; i < def->fieldCount; i++) {
    const DBFieldDef& f = def->fields[i];
    switch (f.kind) {
      case DB_FIELD_ASSET_REF:
      case DB_FIELD_SOUND_BY_NAME:
        // An array of references becomes one span per element, so a row for a later element can
        // match by its own offset. With offset 16 and a count of 2, the spans start at 16 and 24.
        for (uint32_t n = 0; n < f.count.fixed; n++) out.push_back({f.offset + 8 * static_cast<int>(n), 8, true});
        break;
      case DB_FIELD_SCRIPT_STRING:
        // Each script string takes 4 bytes and is a number to this test, so the whole array fits
        // in one span without the pointer mark.
        out.push_back({f.offset, 4 * static_cast<int>(f.count.fixed), false});
        break;
      case DB_FIELD_EMBEDDED:
        // The embedded record is taken as one block and its own fields are not opened up. A
        // pointer row that falls inside such a block finds no pointer span here and fails the
        // second test.
        out.push_back({f.offset, static_cast<int>(f.record->size * f.count.fixed), false});
        break;
      default:
        // Every kind not named above is taken as a single 8-byte pointer in the header, whatever
        // its count says. A new kind that stores something else there needs a case of its own.
        out.push_back({f.offset, 8, true});
        break;
    }
  }
  return out;
}

TEST(WeaponLayoutTest, EveryFieldHasBytesOfItsOwnInsideTheDefinition) {
  // The table is constant and grouped by topic, so a copy is sorted by offset. The overlap loop
  // below depends on that order.
  std::vector<Field> fields(std::begin(kFields), std::end(kFields));
  std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.offset < b.offset; });
  for (size_t i = 0; i < fields.size(); i++) {
    const Field& a = fields[i];
    EXPECT_GE(a.offset, 0) << Describe(a);
    // The end is exclusive, so a field may finish exactly at the last byte of the definition.
    EXPECT_LE(a.offset + a.size, static_cast<int>(sizeof(WeaponDef))) << Describe(a);
    // Pointers need a multiple of 8, other fields of 4 bytes or more a multiple of 4, and smaller
    // ones may lie anywhere. A 12-byte vector therefore needs only 4, as its parts are 4 bytes
    // each.
    EXPECT_EQ(a.offset % (a.size >= 4 ? (a.pointer ? 8 : 4) : 1), 0) << Describe(a) << " is misaligned";
    // Only rows after this one are compared, so each pair is met once. Because the rows are
    // sorted, the search can end at the first that starts at or past this row's end: for the 20
    // bytes at 3296 that is any row from 3316 on.
    for (size_t j = i + 1; j < fields.size() && fields[j].offset < a.offset + a.size; j++) {
      // The failure does not end the test, so one run lists each clash in the table.
      if (!Aliases(a, fields[j])) ADD_FAILURE() << Describe(a) << " overlaps " << Describe(fields[j]);
    }
  }
}

TEST(WeaponLayoutTest, PointersAreTheOnesLoadingResolvesAndNumbersLieOutsideThem) {
  const DBRecordDef* def = WeaponRecord();
  // Ends the test here when there is no weapon record, because the lines below read through the
  // pointer.
  ASSERT_NE(def, nullptr);
  // Offsets from the two sides can be compared only if both describe a record of the same size. A
  // mismatch ends the test before it produces a list of misleading failures.
  ASSERT_EQ(def->size, sizeof(WeaponDef));
  const std::vector<LoaderSpan> spans = LoaderSpans(def);
  for (const Field& f : kFields) {
    bool resolved = false;
    for (const LoaderSpan& s : spans) {
      // Two half-open ranges overlap when each starts before the other ends. A 4-byte number at 12
      // only touches a pointer at 16, since 16 < 16 is false, while one at 20 lies in its upper
      // half.
      const bool overlaps = f.offset < s.offset + s.size && s.offset < f.offset + f.size;
      // Only the start is compared, so a row for an array of pointers passes once its first
      // element is a loader pointer. An offset in the middle of a pointer never matches.
      if (f.pointer && s.pointer && s.offset == f.offset) resolved = true;
      // A number read from bytes the loader fills with an address would hold part of that address,
      // so any overlap fails, even a partial one.
      if (!f.pointer && overlaps && s.pointer) {
        ADD_FAILURE() << Describe(f) << " lies in a pointer loading sets at " << s.offset;
      }
    }
    // Number rows leave the flag false and pass through the second half of the condition. Only a
    // pointer row without a matching span can fail here.
    EXPECT_TRUE(resolved || !f.pointer) << Describe(f) << " is no pointer loading resolves";
  }
}

}  // namespace
