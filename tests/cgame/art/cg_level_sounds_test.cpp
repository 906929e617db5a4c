// The client game's level sound tables: surface fallbacks, fly-by ranges and their counts in
// the sound system, and the mantle timing table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cgame/art/cg_level_sounds.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_stringtable.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "sound/snd_helpers.h"
#include "sound/snd_play_fixture.h"

namespace {

using sndtest::SndPlayTest;

class CgLevelSoundsTest : public SndPlayTest {
 protected:
  // The level tables hold pointers to the fixture's alias lists, so they are cleared before the
  // base fixture takes those down.
  void TearDown() override {
    CG_ClearLevelSounds();
    SndPlayTest::TearDown();
  }
  // A list with a single alias of the same name, which is enough here because the tests compare
  // list pointers or names.
  SndAliasList* Add(const char* name) { return List(name, &Alias(name), 1); }
};

// A surface's own list is the prefix, an underscore and the surface's name. Here only index 1
// (bark) has one, so 0 and 52 take "hit_default". An empty prefix gives "collision_default" for
// all entries.
TEST_F(CgLevelSoundsTest, SurfacesWithoutTheirOwnListTakeThePrefixsDefault) {
  SndAliasList* bark = Add("hit_bark");
  SndAliasList* fallback = Add("hit_default");
  SndAliasList* collision = Add("collision_default");
  CgSurfaceTable t;
  CG_BuildSurfaceTable("hit", true, &t);
  EXPECT_EQ(t.entries[1], bark);
  EXPECT_EQ(t.entries[0], fallback);
  EXPECT_EQ(t.entries[52], fallback);
  CG_BuildSurfaceTable("hit", false, &t);
  EXPECT_EQ(t.entries[1], fallback) << "without the per-surface switch";
  CG_BuildSurfaceTable("", true, &t);
  for (SndAliasList* e : t.entries) EXPECT_EQ(e, collision);
}

// Each range looks for its numbered lists first, then for one named by its own prefix, then for
// plain "whizby". The medium range stops at the second step, and range 2 finds nothing until
// "whizby" is added below.
TEST_F(CgLevelSoundsTest, FlybyRangesCountTheirAliasesAndFallBack) {
  SndAliasList* near0 = Add("whizby_near_00_L");
  Add("whizby_near_00_R");
  SndAliasList* medium = Add("whizby_medium");
  CG_RegisterLevelSounds();
  EXPECT_EQ(CG_GetWhizbyTable(0)->count, 1u) << "_00 with only \"_L\", _01 with neither";
  EXPECT_EQ(CG_GetWhizbyTable(0)->primary[0], near0);
  EXPECT_NE(CG_GetWhizbyTable(0)->secondary[0], nullptr);
  EXPECT_EQ(CG_GetWhizbyTable(1)->primary[0], medium) << "the list named by the prefix";
  EXPECT_EQ(CG_GetWhizbyTable(2)->count, 0u) << "no \"whizby\" either";
  EXPECT_EQ(SND_GetFlybyCount(0), 1u);
  EXPECT_EQ(SND_GetFlybyCount(1), 1u);
  EXPECT_EQ(SND_GetFlybyCount(2), 0u);

  SndAliasList* generic = Add("whizby");
  Add("whizby_near_01_LR");
  // Registering again rebuilds the tables from the lists that exist now. The near range reads 2
  // and not 3, so the counts are replaced rather than added to.
  CG_RegisterLevelSounds();
  EXPECT_EQ(CG_GetWhizbyTable(0)->count, 2u);
  EXPECT_EQ(CG_GetWhizbyTable(0)->secondary[1], nullptr) << "an \"_LR\" list has no second";
  EXPECT_EQ(CG_GetWhizbyTable(2)->primary[0], generic);
  EXPECT_EQ(SND_GetFlybyCount(2), 1u);
}

// The table offers 20 rows and the first 15 are kept. Row 14 reads 14.5, while row 15 exists in
// the text but answers like a missing one, with 0 and null.
TEST_F(CgLevelSoundsTest, MantleTimingReadsFifteenRows) {
  CG_RegisterLevelSounds();
  EXPECT_EQ(CG_GetMantleSoundTime(0), 0.0f) << "no table";
  SndAliasList* climb = Add("mantle_climb");
  std::string csv;
  for (int i = 0; i < 20; i++) csv += std::to_string(i) + ".5,mantle_climb\n";
  sndtest::AddStringTable(csv, CG_MANTLE_TIMING_TABLE);
  CG_RegisterLevelSounds();
  EXPECT_EQ(CG_GetMantleSoundTime(14), 14.5f);
  EXPECT_EQ(CG_GetMantleSound(14), climb);
  EXPECT_EQ(CG_GetMantleSoundTime(15), 0.0f);
  EXPECT_EQ(CG_GetMantleSound(15), nullptr);
}

// Slots 0 to 11 are the named ones and the surfaces follow from 12, so brick, surface 2, is also
// slot 14. With 53 surfaces the set has 65 slots, which makes 65 the first index out of range.
TEST_F(CgLevelSoundsTest, TheMeleeSetHoldsItsNamedSlotsThenTheKnifeHitSurfaces) {
  SndAliasList* shield = Add("melee_knife_hit_shield");
  SndAliasList* brick = Add("melee_knife_hit_brick");
  SndAliasList* fallback = Add("melee_knife_hit_default");
  CG_RegisterLevelSounds();
  EXPECT_EQ(CG_GetMeleeSound(3, 11), shield);
  EXPECT_EQ(CG_GetMeleeSurfaceSound(3, 0, 2), brick);
  EXPECT_EQ(CG_GetMeleeSound(3, 12 + 2), brick);
  EXPECT_EQ(CG_GetMeleeSurfaceSound(3, 0, 52), fallback);
  EXPECT_EQ(CG_GetMeleeSurfaceSound(3, 0, 53), nullptr);
  EXPECT_EQ(CG_GetMeleeSurfaceSound(3, 1, 0), nullptr) << "one table only";
  EXPECT_EQ(CG_GetMeleeSound(3, 65), nullptr);
  EXPECT_EQ(CG_GetMeleeSound(200, 11), nullptr);
}

// A missing variant falls back towards the body list, not to another head list. In the last case
// the fatal head has no list of its own and takes "shot_flesh_plr", although "shot_flesh_head_plr"
// exists.
TEST_F(CgLevelSoundsTest, FleshVariantsFallBackToTheBodyAndBaseLists) {
  struct Case {
    const char* what;
    std::vector<const char*> lists;
    // player, head, fatal, fatal head, non-player, non-player fatal head
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"only the base list", {"shot_flesh"}, {"shot_flesh", "shot_flesh", "shot_flesh", "shot_flesh", "shot_flesh",
                                              "shot_flesh"}},
      {"player lists", {"shot_flesh", "shot_flesh_plr", "shot_flesh_fatal_plr"},
       {"shot_flesh_plr", "shot_flesh_plr", "shot_flesh_fatal_plr", "shot_flesh_fatal_plr", "shot_flesh",
        "shot_flesh"}},
      {"heads of their own", {"shot_flesh_plr", "shot_flesh_head_plr", "shot_flesh_npc"},
       {"shot_flesh_plr", "shot_flesh_head_plr", "shot_flesh_plr", "shot_flesh_plr", "shot_flesh_npc",
        "shot_flesh_npc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : c.lists) Add(name);
    CgFleshSounds f{};
    CG_BuildFleshImpactSounds("shot", &f);
    SndAliasList* got[] = {f.player, f.playerHead, f.playerFatal, f.playerFatalHead, f.nonPlayer,
                           f.nonPlayerFatalHead};
    for (int i = 0; i < 6; i++) {
      ASSERT_NE(got[i], nullptr) << i;
      EXPECT_STREQ(got[i]->name, c.expected[static_cast<size_t>(i)]) << i;
    }
    // Run by hand to drop this case's lists, which would otherwise satisfy the lookups of the next
    // one. The closing SetUp leaves the fixture ready for the TearDown that the framework runs
    // after the test.
    TearDown();
    SetUp();
  }
}

// Presets as a zone registers them; the process may hold others, so only these are compared.
PhysPreset* AddPreset(const char* name, const char* collisionPrefix) {
  // The presets are registered by address and must outlive the test, so this static vector owns
  // them until the program ends. Holding them by unique_ptr keeps each address fixed when the
  // vector grows.
  static std::vector<std::unique_ptr<PhysPreset>> kept;
  auto& p = kept.emplace_back(std::make_unique<PhysPreset>());
  p->name = name;
  p->secondName = collisionPrefix;
  // Starts without a sound class, so any group found later was assigned by CG_RegisterLevelSounds.
  p->impactSoundClass = PHYS_NO_IMPACT_SOUND;
  XAssetHeader header = p.get();
  DB_AddXAsset(ASSET_TYPE_PHYSPRESET, &header);
  // Read back from the header after the call, so the caller works with the preset the header names
  // then.
  return static_cast<PhysPreset*>(header);
}

// Registration writes a group index into each preset's impactSoundClass. "Crate_Metal" and
// "crate_metal" must give the same index, and a preset with a null prefix still gets a usable
// group. An index at the maximum returns null.
TEST_F(CgLevelSoundsTest, PresetsWhosePrefixesDifferOnlyInCaseShareACollisionGroup) {
  SndAliasList* metal = Add("crate_metal_default");
  SndAliasList* wood = Add("crate_wood_default");
  SndAliasList* collision = Add("collision_default");
  PhysPreset* upper = AddPreset("crate_upper", "Crate_Metal");
  PhysPreset* lower = AddPreset("crate_lower", "crate_metal");
  PhysPreset* other = AddPreset("crate_other", "crate_wood");
  PhysPreset* none = AddPreset("crate_none", nullptr);
  CG_RegisterLevelSounds();
  EXPECT_EQ(upper->impactSoundClass, lower->impactSoundClass);
  EXPECT_NE(upper->impactSoundClass, other->impactSoundClass);
  const CgCollisionGroup* g = CG_GetCollisionSoundGroup(upper->impactSoundClass);
  ASSERT_NE(g, nullptr);
  EXPECT_STRCASEEQ(g->name, "crate_metal") << "the group keeps its first preset's prefix";
  EXPECT_EQ(g->surfaces.entries[5], metal);
  ASSERT_NE(CG_GetCollisionSoundGroup(other->impactSoundClass), nullptr);
  EXPECT_EQ(CG_GetCollisionSoundGroup(other->impactSoundClass)->surfaces.entries[0], wood);
  ASSERT_NE(CG_GetCollisionSoundGroup(none->impactSoundClass), nullptr);
  EXPECT_EQ(CG_GetCollisionSoundGroup(none->impactSoundClass)->surfaces.entries[52], collision)
      << "no prefix: every surface collides by default";
  EXPECT_EQ(CG_GetCollisionSoundGroup(CG_COLLISION_GROUPS_MAX), nullptr);
}

// A known name whose list is missing and a name that is not in the set both return null, so a
// caller cannot tell the two apart.
TEST_F(CgLevelSoundsTest, SingleListsAreFoundByTheirNames) {
  SndAliasList* ping = Add("uav_ping");
  SndAliasList* breath = Add("breath_nosprint_exhale_lvl2");
  CG_RegisterLevelSounds();
  EXPECT_EQ(CG_GetLevelSound("uav_ping"), ping);
  EXPECT_EQ(CG_GetLevelSound("breath_nosprint_exhale_lvl2"), breath);
  EXPECT_EQ(CG_GetLevelSound("uav_ping_alert"), nullptr) << "registered but missing";
  EXPECT_EQ(CG_GetLevelSound("not_a_level_sound"), nullptr);
}

}  // namespace
