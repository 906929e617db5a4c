/*
 * Gives tests control over what crosshair code reads from a weapon. TestCrosshairWeapons fills the
 * weapon table with blank definitions that it owns, and Set copies a BgCrosshairFields into one of
 * them. The table is shared, so a second helper would empty it under the first, and a helper has
 * to live as long as its weapons are in use.
 */
#pragma once
// Writes a weapon's crosshair, scope-overlay and grenade-indicator values into its definition at
// their stored offsets, as a level's weapon file gives them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapons.h"

inline void TestWriteCrosshairFields(WeaponDef* def, const BgCrosshairFields& f) {
  // Copies as many bytes as the member itself has, so each member needs the type and size of the
  // stored field. A wider one would run into the field behind it.
  auto put = [def](int key, const auto& value) {
    std::memcpy(reinterpret_cast<uint8_t*>(def) + key, &value, sizeof(value));
  };
  put(WEAPON_KEY_CENTER_RETICLE, f.centerReticle);
  put(WEAPON_KEY_CENTER_RETICLE_SIZE, f.centerReticleSize);
  put(WEAPON_KEY_CROSSHAIR_ARMS, f.arms);
  put(WEAPON_KEY_ARM_SIZE, f.armSize);
  put(WEAPON_KEY_DIAGONAL_ARMS, f.diagonalArms);
  put(WEAPON_KEY_MIN_ARM_DISTANCE, f.minArmDistance);
  put(WEAPON_KEY_ARM_INSET, f.armInset);
  put(WEAPON_KEY_AIM_FADE_FRACTIONS, f.aimFadeFractions);
  // The keys must stand in the same order as the kinds in f.overlays, since one index serves both.
  const int overlayKeys[BG_OVERLAY_KINDS] = {WEAPON_KEY_OVERLAY_NORMAL, WEAPON_KEY_OVERLAY_LOW_RES,
                                             WEAPON_KEY_OVERLAY_EMP, WEAPON_KEY_OVERLAY_EMP_LOW_RES};
  for (int i = 0; i < BG_OVERLAY_KINDS; i++) put(overlayKeys[i], f.overlays[i]);
  put(WEAPON_KEY_OVERLAY_WIDTH, f.overlayWidth);
  put(WEAPON_KEY_OVERLAY_HEIGHT, f.overlayHeight);
  put(WEAPON_KEY_OVERLAY_SETTING, f.overlaySetting);
  put(WEAPON_KEY_OVERLAY_KIND, f.overlayKind);
  put(WEAPON_KEY_COLOR_BY_TARGET, f.colorByTarget);
  put(WEAPON_KEY_KEEP_WHILE_ADS, f.keepWhileAds);
  put(WEAPON_KEY_FADE_ARMS, f.fadeArms);
  put(WEAPON_KEY_COOK_INDICATOR, f.cookIndicator);
  put(WEAPON_KEY_HIDE_IN_STATE_23, f.hideInState23);
  put(static_cast<int>(offsetof(WeaponDef, fuseTime)), f.fuseStart);
  put(WEAPON_KEY_COOK_HOLD_TIME, f.fuseLength);
  put(WEAPON_KEY_INDICATOR_ICON, f.indicatorIcon);
  put(WEAPON_KEY_INDICATOR_FLAG, f.indicatorFlag);
  put(WEAPON_KEY_OVERLAY_IN_START, f.overlayIn[0]);
  put(WEAPON_KEY_OVERLAY_IN_END, f.overlayIn[1]);
  put(WEAPON_KEY_ENEMY_CROSSHAIR_RANGE, f.enemyCrosshairRange);
  put(WEAPON_KEY_KEEP_TARGET_WHILE_BLINDED, f.keepTargetWhileBlinded);
}

// Weapons 1 to count in an emptied weapon table, blank but for the crosshair values a test sets;
// the table is emptied again when the helper goes.
class TestCrosshairWeapons {
 public:
  explicit TestCrosshairWeapons(int count) {
    BG_ClearWeaponTable();
    // Counts from 1 to match the weapon indices that Def takes. The name is in place before the
    // definition is handed over for setup.
    for (int i = 1; i <= count; i++) {
      names_.push_back("q7_crosshair" + std::to_string(i) + "_mp");
      defs_.push_back(std::make_unique<WeaponDef>());
      defs_.back()->internalName = names_.back().c_str();
      BG_SetupWeaponDef(defs_.back().get(), nullptr, true);
    }
  }
  // The body runs before the members are destroyed, so the table is emptied while the names and
  // definitions still exist.
  ~TestCrosshairWeapons() { BG_ClearWeaponTable(); }
  TestCrosshairWeapons(const TestCrosshairWeapons&) = delete;
  TestCrosshairWeapons& operator=(const TestCrosshairWeapons&) = delete;

  // Index 1 is the first element. Index 0 wraps round to 4294967295, so at() throws for it just as
  // for an index past the count.
  WeaponDef* Def(uint32_t index) { return defs_.at(index - 1).get(); }
  void Set(uint32_t index, const BgCrosshairFields& fields) { TestWriteCrosshairFields(Def(index), fields); }

 private:
  // A deque leaves its elements in place when it grows at the end. In a vector short strings would
  // move and the stored name pointers would dangle.
  std::deque<std::string> names_;  // the definitions point at them
  // Held by pointer, so a definition keeps its address while the vector grows.
  std::vector<std::unique_ptr<WeaponDef>> defs_;
};
