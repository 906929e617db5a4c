// The level's media registration: the impact and surface effect tables the zones must hold
// (their absence drops the level), the shell shocks the configstrings name, the impact entries
// the impact code then reaches, and a registration made once until the media are cleared.

#include "cgame/cg_media.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_shellshock.h"
#include "cg_test_process.h"
#include "cgame/cg_configstrings.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/entities/cg_posed_entity_fixture.h"
#include "client/cl_local.h"
#include "core/platform/com_error.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "sound/snd_play_fixture.h"
#include "support/expect_error.h"
#include "support/level_effect_tables.h"

namespace {

class CgMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CL_ClearConfigstrings(0);
    CG_ResetConfigstringState(0);
    CG_ClearMedia();
  }
  // The shell-shock names stay out of a later test's registration.
  void TearDown() override {
    CG_ClearMedia();
    CL_ClearConfigstrings(0);
  }
  const EffectDef* Impact(uint32_t type, int surface, uint32_t flags) {
    const EffectDef* effect = nullptr;
    SndAliasList* sound = nullptr;
    CG_GetImpactEffectAndSoundForType(0, 0, type, 0, false, surface, flags, &effect, &sound);
    return effect;
  }
  q7test::LevelEffectTables tables;
};

TEST_F(CgMediaTest, AZoneWithoutEitherTableDropsTheLevelAndTheNextStartUpTriesAgain) {
  struct Case {
    bool impact, surface;
    bool impactRows, surfaceRows;  // a zero-filled table has none
    const char* text;
  };
  const Case cases[] = {
      {false, true, true, true, "Error reading CSV files in the fx directory to identify impact effects"},
      {true, false, true, true, "Error reading CSV files in the fx directory to identify surface effects"},
      {false, false, true, true, "Error reading CSV files in the fx directory to identify impact effects"},
      {true, true, false, true, "Error reading CSV files in the fx directory to identify impact effects"},
      {true, true, true, false, "Error reading CSV files in the fx directory to identify surface effects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tables.impact.table = c.impactRows ? tables.rows : nullptr;
    tables.surface.table = c.surfaceRows ? &tables.surfaceTable : nullptr;
    q7test::RegisterLevelEffectTables(&tables, c.impact, c.surface);
    Q7_EXPECT_COM_ERROR(CG_RegisterGameMaterials(""), ERR_DROP, c.text);
    EXPECT_FALSE(CG_GetMedia()->gameRegistered);
    CG_ClearMedia();
  }
  tables.impact.table = tables.rows;
  tables.surface.table = &tables.surfaceTable;
  q7test::RegisterLevelEffectTables(&tables);
  CG_RegisterGameMaterials("");
  EXPECT_TRUE(CG_GetMedia()->gameRegistered);
  EXPECT_EQ(CG_GetImpactEffects()->table, tables.rows);
  EXPECT_EQ(CG_GetMedia()->surfaceEffects->table, &tables.surfaceTable);
}

using q7test::SetTestConfigstring;

// The shock files as a zone holds them, with the rawfile type's default (what a missing name
// finds, and a reader takes as missing).
void RegisterShockFiles() {
  TestRegisterRawFile("codescripts/$default", "");
  TestRegisterRawFile("shock/test_flash.shock", "0x3418316E flashed\n");
  // Loaded from a zone: not a default.
  DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "shock/test_flash.shock")->zoneIndex = 1;
}

TEST_F(CgMediaTest, NamedShellShocksFillTheirParametersAndAnUnreadableOneDropsTheLevel) {
  BG_RegisterShellshockSettings();
  q7test::RegisterLevelEffectTables(&tables);
  RegisterShockFiles();
  BG_GetShellshockParms(3)->screenType = SHELLSHOCK_SCREEN_BLURRED;
  SetTestConfigstring(CG_CS_SHELL_SHOCKS + 3, "test_flash");
  CG_RegisterGameMaterials("");
  EXPECT_EQ(BG_GetShellshockParms(3)->screenType, SHELLSHOCK_SCREEN_FLASHED);
  CG_ClearMedia();

  // Neither the named file nor "shock/default.shock".
  SetTestConfigstring(CG_CS_SHELL_SHOCKS + 15, "no_such_shock");
  Q7_EXPECT_COM_ERROR(CG_RegisterGameMaterials(""), ERR_DROP,
                      "\x1f" "couldn't register shell shock 'no_such_shock' -- see console\n");
}

// Rows of 60: the 53 surfaces, then for surface 7 the variants 53 + 2 x bit 0 + bit 1.
TEST_F(CgMediaTest, TheImpactCodeReachesTheZonesTableEntries) {
  q7test::RegisterLevelEffectTables(&tables);
  CG_RegisterGameMaterials("");
  struct Case {
    uint32_t type;
    int surface;
    uint32_t flags;
    int row, column;
  };
  const Case cases[] = {
      {1, 5, 0, 0, 5},     {1, 52, 0, 0, 52},  {1, 5, 0x4, 1, 5},  {1, 7, 0, 0, 53},  {1, 7, 3, 0, 56},
      {1, 7, 2, 0, 54},    {2, 0, 0, 2, 0},    {3, 9, 0x4, 10, 9}, {11, 4, 0, 15, 4}, {13, 30, 0, 17, 30},
      {12, 1, 0x4, 16, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Impact(c.type, c.surface, c.flags), tables.Entry(c.row, c.column))
        << "type " << c.type << " surface " << c.surface << " flags " << c.flags;
  }
  // The dud entry of surface 4 and the fatal head entry, by their place in the whole table.
  EXPECT_EQ(CG_GetImpactMedia()->effects[900 + 4], tables.Entry(15, 4));
  EXPECT_EQ(CG_GetImpactMedia()->effects[116], tables.Entry(1, 56));
}

TEST_F(CgMediaTest, BulletImpactsSoundByTheLevelsSurfaceTableOfTheirSize) {
  q7test::RegisterLevelEffectTables(&tables);
  sndtest::StartSoundSystem();
  // The registry keeps the lists, and their names, for the rest of the program.
  static sndtest::SndAliasMaker maker;
  // Lists of a loaded zone, not defaults.
  const auto list = [&](const char* name) {
    SndAliasList* l = maker.List(name, &maker.Alias(name), 1);
    DB_FindXAssetEntry(ASSET_TYPE_SOUND, name)->zoneIndex = 1;
    return l;
  };
  SndAliasList* concrete = list("bullet_small_concrete");
  SndAliasList* fallback = list("bullet_small_default");
  SndAliasList* large = list("bullet_large_default");
  // A body hit as others hear it: the flesh hit, its form for others where the level has one,
  // and a fatal head shot's own.
  SndAliasList* smallFlesh = list("bullet_small_flesh");
  SndAliasList* largeFleshOthers = list("bullet_large_flesh_npc");
  SndAliasList* largeFatalHead = list("bullet_large_flesh_fatal_head_npc");
  list("bullet_large_flesh_plr");
  CG_RegisterGameMaterials("");
  struct Case {
    uint32_t type;
    int surface;
    uint32_t flags;
    SndAliasList* sound;
  };
  const Case cases[] = {
      {1, 5, 0, concrete}, {1, 5, 0x4, concrete}, {1, 1, 0, fallback}, {13, 5, 0, concrete},
      {2, 5, 0, large},    {3, 5, 0, nullptr},
      // Surface 7 out of water, by the hit's head (bit 0) and fatal (bit 1) flags.
      {1, 7, 0, smallFlesh}, {1, 7, 2, smallFlesh}, {1, 7, 3, smallFlesh}, {2, 7, 0, largeFleshOthers},
      {2, 7, 1, largeFleshOthers}, {2, 7, 3, largeFatalHead}, {3, 7, 0, nullptr},
  };
  for (const Case& c : cases) {
    const EffectDef* effect = nullptr;
    SndAliasList* sound = nullptr;
    CG_GetImpactEffectAndSoundForType(0, 0, c.type, 0, false, c.surface, c.flags, &effect, &sound);
    EXPECT_EQ(sound, c.sound) << "type " << c.type << " surface " << c.surface << " flags " << c.flags;
  }
  sndtest::StopSoundSystem();
}

TEST_F(CgMediaTest, ASecondStartUpRegistersNothingAgainUntilTheMediaAreCleared) {
  q7test::RegisterLevelEffectTables(&tables);
  CG_RegisterGameMaterials("");
  CG_RegisterHudMaterials();
  EXPECT_TRUE(CG_GetMedia()->hudRegistered);
  const EffectDef* first = Impact(1, 5, 0);
  // Another zone's table replaces the contents in place; the media keep what they found.
  EffectDef replacement{};
  tables.rows[0].effects[5] = &replacement;
  CG_RegisterGameMaterials("");
  EXPECT_EQ(Impact(1, 5, 0), first);
  CG_ClearMedia();
  EXPECT_FALSE(CG_GetMedia()->gameRegistered);
  EXPECT_FALSE(CG_GetMedia()->hudRegistered);
  EXPECT_EQ(Impact(1, 5, 0), nullptr);
  CG_RegisterGameMaterials("");
  EXPECT_EQ(Impact(1, 5, 0), &replacement);
}

}  // namespace
