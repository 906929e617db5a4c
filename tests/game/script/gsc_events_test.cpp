// The obituary builtin: the event entity it spawns for the players' kill feed (victim, attacker,
// weapon or means of death) and the array it returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "game/g_entity.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_level_fixture.h"
#include "game/g_records.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_test_support.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

constexpr int kVictim = 3;
constexpr int kAttacker = 5;

// What one call of the builtin left behind, gathered from two places: the event from the entity
// table, the other values from the array the script gets back. The indexes start at -1, so a
// missing result cannot pass for index 0, which is what most cases expect.
struct Obituary {
  bool raised = false;
  const GameEntity* event = nullptr;  // the event entity spawned, or none
  int32_t weaponIndex = -1;
  int32_t customIndex = -1;
  bool isAlternate = false;
};

class ObituaryTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    // The two slots are used without being spawned, so their numbers are filled in by hand; the
    // event is later checked against these numbers.
    for (int n : {kVictim, kAttacker}) G_GetEntities()[n].s.number = static_cast<uint16_t>(n);
  }
  // Obituary (victim, attacker or undefined, weapon name, means of death) inside a script.
  static Obituary Call(bool withAttacker, const char* weapon, uint32_t meansOfDeath) {
    // Arguments are pushed last to first: means of death, weapon, attacker, victim. The victim
    // ends on top of the stack and is argument 0.
    Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
    Scr_AddString(weapon);
    if (withAttacker) {
      Scr_AddEntityNum(kAttacker, 0);
    } else {
      Scr_AddUndefined();
    }
    Scr_AddEntityNum(kVictim, 0);
    ScriptVmState& vm = g_scrVm;
    // Four arguments are counted even without an attacker, because undefined still takes its place
    // on the stack.
    vm.outCount = 4;
    vm.inCount = 0;
    Obituary o;
    o.raised = ScriptRaisesError([] { GScr_Obituary(); });
    Scr_ClearOutParams();
    // Finds the event by its type, the sum of ET_EVENTS and EV_OBITUARY. The highest matching slot
    // wins, so an event left by an earlier call could be taken for this one.
    for (int n = 0; n < MAX_GENTITIES; n++) {
      const GameEntity& e = G_GetEntities()[n];
      if (e.inUse && e.s.eType == uint32_t{ET_EVENTS} + uint32_t{EV_OBITUARY}) o.event = &e;
    }
    // Without a pushed result the fields keep their defaults, and the event found above is still
    // reported.
    if (!vm.inCount) return o;
    vm.inCount = 0;
    const ScriptValue result = *vm.top--;
    if (result.type != VAR_POINTER) return o;
    const uint32_t array = result.u.pointerValue;
    o.weaponIndex = Scr_GetChildValue(array, Scr_FindVariable(array, scr_const.weaponIndex)).intValue;
    o.customIndex = Scr_GetChildValue(array, Scr_FindVariable(array, scr_const.customIndex)).intValue;
    o.isAlternate = Scr_GetChildValue(array, Scr_FindVariable(array, scr_const.isAlternate)).intValue != 0;
    return o;
  }
};

TEST_F(ObituaryTest, TheEventNamesVictimAttackerAndHowTheDeathIsShown) {
  struct Case {
    const char* label;
    bool withAttacker;
    const char* weapon;
    uint32_t meansOfDeath;
    int attacker;
    // Either 200 plus the means of death, when the death has a picture of its own, or the index of
    // the weapon, which is 0 for "none".
    int parameter;  // the event parameter, and the weapon index of the result
    bool alternate;
  };
  const Case cases[] = {
      {"a bullet shows the weapon", true, "none", MOD_RIFLE_BULLET, kAttacker, 0, false},
      {"no attacker: the world", false, "none", MOD_RIFLE_BULLET, ENTITYNUM_WORLD, 0, false},
      {"a head shot shows itself", true, "none", MOD_HEAD_SHOT, kAttacker, 200 + MOD_HEAD_SHOT, false},
      {"so does a crush", true, "none", MOD_CRUSH, kAttacker, 200 + MOD_CRUSH, false},
      {"a fall", false, "none", MOD_FALLING, ENTITYNUM_WORLD, 200 + MOD_FALLING, false},
      {"a suicide", true, "none", MOD_SUICIDE, kAttacker, 200 + MOD_SUICIDE, false},
      {"a melee blow of no shield or ball", true, "none", MOD_MELEE, kAttacker, 200 + MOD_MELEE, false},
      {"an impact of a weapon of another class", true, "none", MOD_IMPACT, kAttacker, 200 + MOD_IMPACT, false},
      {"a grenade shows the weapon", true, "none", MOD_GRENADE_SPLASH, kAttacker, 0, false},
      {"an alt_ name is the alternate mode", true, "alt_none", MOD_RIFLE_BULLET, kAttacker, 0, true},
      {"the prefix is case-sensitive", true, "ALT_none", MOD_RIFLE_BULLET, kAttacker, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Obituary o = Call(c.withAttacker, c.weapon, c.meansOfDeath);
    ASSERT_FALSE(o.raised);
    ASSERT_NE(o.event, nullptr);
    EXPECT_EQ(o.event->s.otherEntityNum, kVictim);
    EXPECT_EQ(o.event->s.typeData[0], static_cast<uint32_t>(c.attacker));
    EXPECT_EQ(o.event->s.esMember8, c.parameter);
    // The alternate flag counts where the weapon is shown: "alt_none" with a rifle bullet has
    // parameter 0 and gives 1, a parameter of 200 or more gives 0.
    EXPECT_EQ(o.event->s.weaponFlag, c.parameter ? 0 : c.alternate ? 1 : 0);
    EXPECT_EQ(o.event->s.weapon, 0u);
    EXPECT_EQ(o.event->currentOrigin[0], 0.0f);
    EXPECT_EQ(o.weaponIndex, c.parameter);
    EXPECT_EQ(o.customIndex, 0);
    EXPECT_EQ(o.isAlternate, c.alternate);
    // Frees the slot before the next case, so that Call cannot find this event again and hide a
    // case that spawned none.
    G_ReleaseEntity(const_cast<GameEntity*>(o.event));
  }
}

TEST_F(ObituaryTest, AVictimThatIsNoEntityIsAScriptError) {
  Scr_AddConstString(G_MeansOfDeathName(MOD_RIFLE_BULLET));
  Scr_AddString("none");
  Scr_AddUndefined();
  // The number is that of a valid entity slot but is pushed as an integer, so the type of the
  // argument is what gets it refused.
  Scr_AddInt(kVictim);
  g_scrVm.outCount = 4;
  g_scrVm.inCount = 0;
  EXPECT_TRUE(ScriptRaisesError([] { GScr_Obituary(); }));
  Scr_ClearOutParams();
}

}  // namespace
