// The HUD's answers about the predicted player's weapon: the reticle zoom while aiming and the
// aimed lock-on sight, each read from the weapon in use.

#include "cgame/hud/cg_hud_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"

namespace {

class CgHudWeaponTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    ps_ = &cgameGlob[0].localPredictedState;
  }
  void TearDown() override { BG_ClearWeaponTable(); }
  // Kept for the whole run: clearing the weapon table leaves its entries in place, and later
  // tests that read an index this one registered must find a live record.
  static WeaponDef* NewDef(const char* name) {
    static std::vector<std::unique_ptr<WeaponDef>> defs;
    defs.push_back(std::make_unique<WeaponDef>());
    WeaponDef* def = defs.back().get();
    def->internalName = def->ammoName = def->clipName = name;
    def->sharedAmmoCapName = def->altWeaponName = "";
    return def;
  }
  uint32_t Add(WeaponDef* def) { return BG_SetupWeaponDef(def, nullptr, true); }
  PlayerState* ps_ = nullptr;
};

TEST_F(CgHudWeaponTest, TheLockOnSightShowsOnlyFullyAimedOffTurretsWithAJavelin) {
  const auto javelin = [this](const char* name, uint32_t value) {
    WeaponDef* def = NewDef(name);
    memcpy(reinterpret_cast<uint8_t*>(def) + WEAPON_KEY_JAVELIN, &value, sizeof(value));
    return Add(def);
  };
  const uint32_t launcher = javelin("q_javelin", 1), rifle = javelin("q_rifle", 0),
                 other = javelin("q_other_kind", 2);
  const struct {
    uint32_t weapon;
    float ads;
    int32_t eFlags;
    bool active;
  } cases[] = {
      {launcher, 1.0f, 0, true},
      {launcher, 0.999f, 0, false},
      {launcher, 0.0f, 0, false},
      {launcher, 1.0f, 0x800, false},  // on a turret
      {launcher, 1.0f, 0x1000, false},
      {launcher, 1.0f, 0x2000, false},
      {launcher, 1.0f, 0x200000, true},  // only the turret bits count
      {rifle, 1.0f, 0, false},
      {other, 1.0f, 0, false},
      {0, 1.0f, 0, false},  // no weapon in hand
  };
  for (const auto& c : cases) {
    ps_->weapon = c.weapon;
    ps_->adsFraction = c.ads;
    ps_->eFlags = c.eFlags;
    EXPECT_EQ(CG_IsJavelinActive(0), c.active) << c.weapon << " " << c.ads << " " << std::hex << c.eFlags;
  }
  EXPECT_FALSE(CG_IsJavelinActive(-1));
  EXPECT_FALSE(CG_IsJavelinActive(CG_MAX_LOCAL_CLIENTS));
}

TEST_F(CgHudWeaponTest, TheReticleZoomAppliesWhileAimingOutsideTurretsAndVehicles) {
  const auto scope = [this](const char* name, float zoom, bool on) {
    WeaponDef* def = NewDef(name);
    def->adsZoomValue = zoom;
    def->adsZoomClamp = on ? 1 : 0;
    return Add(def);
  };
  const uint32_t ten = scope("q_scope10", 10.0f, true), two = scope("q_scope2", 2.0f, true),
                 thirty = scope("q_scope30", 30.0f, true), off = scope("q_noscope", 10.0f, false),
                 broken = scope("q_scope_nan", std::nanf(""), true);
  const struct {
    uint32_t weapon;
    float ads;
    int32_t eFlags;
    bool applies;
    float value;
  } cases[] = {
      {ten, 0.5f, 0, true, 10.0f},
      {ten, 1.0f, 0, true, 10.0f},
      {two, 1.0f, 0, true, 4.0f},
      {thirty, 1.0f, 0, true, 20.0f},
      {broken, 1.0f, 0, true, 4.0f},
      {off, 1.0f, 0, false, 10.0f},  // the value is there, the zoom does not apply
      {ten, 0.0f, 0, false, 0.0f},   // at the hip
      {ten, 1.0f, 0x800, false, 0.0f},
      {ten, 1.0f, 0x200000, false, 0.0f},
      {0, 1.0f, 0, false, 0.0f},
  };
  for (const auto& c : cases) {
    ps_->weapon = c.weapon;
    ps_->adsFraction = c.ads;
    ps_->eFlags = c.eFlags;
    float value = -1.0f;
    EXPECT_EQ(CG_GetReticleZoom(ps_, &value), c.applies) << c.weapon << " " << c.ads << " " << std::hex << c.eFlags;
    EXPECT_EQ(value, c.value) << c.weapon << " " << c.ads << " " << std::hex << c.eFlags;
  }
  float value = -1.0f;
  EXPECT_FALSE(CG_GetReticleZoom(nullptr, &value));
  EXPECT_EQ(value, 0.0f);
}

}  // namespace
