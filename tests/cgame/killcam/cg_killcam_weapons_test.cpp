// The killcam of a missile takes its camera from the weapon that fired it: the weapon's killcam
// mode, class and type choose the kind, its projectile kind the sub-kind when the missile names
// another entity.

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_aim_keys.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/killcam/cg_killcam.h"

namespace {

// The missile is the killcam's subject and has an entity set up for it, while the target is only a
// number the missile can name: its own entity stays zeroed.
constexpr int kMissile = 60, kTarget = 3;

// Weapons are added to the test weapon table first, then KillBy puts one of them on a missile and
// runs the tracking update, so the camera choice is read from the resulting killcam state.
class KillcamWeaponTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    WeaponTableTest::SetUp();
    CG_RegisterDvars();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    cgs_ = &cgameGlob[0];
    // Both pointers share one snapshot, so what KillBy writes through the next one is also seen
    // through the current one.
    cgs_->currentSnapshot = cgs_->nextSnapshot = &cgs_->snapshots[0];
    *CG_GetKillcamState(0) = {};
  }
  void TearDown() override {
    *CG_GetKillcamState(0) = {};
    WeaponTableTest::TearDown();
  }
  // A snapshot whose only entity is an ownerless missile of the weapon; the killcam begins on it.
  const KillcamState& KillBy(uint32_t weapon, uint32_t missileWord, int named) {
    *CG_GetKillcamState(0) = {};
    // With the killcam state just cleared, the update below starts a new killcam instead of
    // continuing the previous case's.
    ClientEntity& c = g_cgEntities[0][kMissile];
    c = ClientEntity{};
    c.currentState.number = kMissile;
    c.currentState.eType = 4;
    c.currentState.weapon = weapon;
    c.currentState.typeData[0] = missileWord;
    // 2047 means no owner here; a player's missile is expected to get sub-kind 4 instead.
    c.currentState.otherEntityNum = 2047;
    c.currentState.refEntityNum = static_cast<int16_t>(named);
    c.prevEType = 4;
    c.flags = CG_ENTITY_IN_NEXT_SNAPSHOT;
    ClientGameSnapshot* s = cgs_->nextSnapshot;
    // Resetting the count makes each call reuse slot 0, so missiles of earlier cases don't pile
    // up.
    s->numEntities = 0;
    // This copies the state by value, so its fields have to be filled in before this line.
    s->entities[s->numEntities++] = c.currentState;
    s->serverTime = cgs_->time = 10000;
    BG_KillcamTime(&s->ps) = 4000;
    BG_KillcamEntity(&s->ps) = kMissile;
    // The update reads the killcam word and subject from the player state, so it has to come after
    // both are set.
    CG_UpdateKillcamTracking(0);
    // The reference is to the live state, which the next KillBy call overwrites.
    return *CG_GetKillcamState(0);
  }
  uint32_t Weapon(const char* name, int mode, uint32_t type, uint32_t weaponClass, int projectileKind = 0) {
    return Add(WeaponBuilder(name)
                   .Int(WEAPON_KEY_KILLCAM_MODE, mode)
                   .Int(static_cast<int>(offsetof(WeaponDef, weapType)), static_cast<int32_t>(type))
                   .Int(static_cast<int>(offsetof(WeaponDef, weapClass)), static_cast<int32_t>(weaponClass))
                   .Int(WEAPON_KEY_PROJECTILE_KIND, projectileKind));
  }
  ClientGameGlobals* cgs_ = nullptr;
};

// The grenades share type and class, so only mode or projectile kind tells them apart; the rocket
// and the shell differ only by class. The sticky weapon, projectile kind 1, gives sub-kind 3 when
// its missile names entity 3 but 0 when it names 2047.
TEST_F(KillcamWeaponTest, TheMissilesWeaponChoosesTheCameraKindAndSubKind) {
  const uint32_t camera = Weapon("q7_kc_camera_mp", 3, WEAPTYPE_GRENADE, WEAPCLASS_GRENADE);
  const uint32_t high = Weapon("q7_kc_high_mp", 2, WEAPTYPE_GRENADE, WEAPCLASS_GRENADE);
  const uint32_t grenade = Weapon("q7_kc_frag_mp", 0, WEAPTYPE_GRENADE, WEAPCLASS_GRENADE);
  const uint32_t rocket = Weapon("q7_kc_rpg_mp", 0, WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER);
  const uint32_t shell = Weapon("q7_kc_shell_mp", 0, WEAPTYPE_PROJECTILE, WEAPCLASS_RIFLE);
  const uint32_t sticky = Weapon("q7_kc_sticky_mp", 0, WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, 1);
  const uint32_t mine = Weapon("q7_kc_mine_mp", 0, WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, 5);
  const uint32_t drone = Weapon("q7_kc_drone_mp", 0, WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, 3);
  const struct {
    const char* what;
    uint32_t weapon, missileWord;
    int named;
    uint32_t kind, subKind;
  } cases[] = {
      {"missile camera", camera, 0, 2047, CG_KILLCAM_MISSILE, 0},
      {"missile camera with the missile word set", camera, 1, 2047, CG_KILLCAM_PROJECTILE, 0},
      {"high chase", high, 0, 2047, CG_KILLCAM_HIGH, 0},
      {"plain grenade", grenade, 0, 2047, CG_KILLCAM_PROJECTILE, 0},
      {"rocket launcher", rocket, 0, 2047, CG_KILLCAM_ROCKET, 0},
      {"projectile type", shell, 0, 2047, CG_KILLCAM_PROJECTILE_TYPE3, 0},
      {"names an entity", grenade, 0, kTarget, CG_KILLCAM_PROJECTILE, 1},
      {"projectile kind 1", sticky, 0, kTarget, CG_KILLCAM_PROJECTILE, 3},
      {"projectile kind 5", mine, 0, kTarget, CG_KILLCAM_PROJECTILE, 3},
      {"projectile kind 3", drone, 0, kTarget, CG_KILLCAM_PROJECTILE, 2},
      {"kind 1 naming nothing", sticky, 0, 2047, CG_KILLCAM_PROJECTILE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KillcamState& k = KillBy(c.weapon, c.missileWord, c.named);
    EXPECT_TRUE(k.active);
    EXPECT_EQ(k.kind, c.kind);
    EXPECT_EQ(k.subKind, c.subKind);
  }
}

}  // namespace
