// Names to configstring indices: the lookup case by range, dense filling from index 1, the
// overflow of a full range, and which ranges still accept names once the level runs.

#include "game/g_configstring.h"

#include <cstring>
#include <string>

#include "g_level_fixture.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "support/expect_error.h"

namespace {

class ConfigstringIndexTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    G_GetLevel()->initializing = 1;
  }
  static std::string At(int index) {
    char text[1024];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
};

TEST_F(ConfigstringIndexTest, HintsKeepTheirCaseModelsAndEffectsAreLowerCased) {
  EXPECT_EQ(G_HintStringIndex("Open Door"), 1);
  EXPECT_EQ(G_HintStringIndex("open door"), 2);
  EXPECT_EQ(G_HintStringIndex("Open Door"), 1);
  EXPECT_EQ(At(G_CS_HINT_STRINGS + 1), "Open Door");
  EXPECT_EQ(At(G_CS_HINT_STRINGS + 2), "open door");

  EXPECT_EQ(G_FindModelIndex("Vehicle_Crate"), 1);
  EXPECT_EQ(G_FindModelIndex("vehicle_crate"), 1);
  EXPECT_EQ(At(G_CS_MODELS + 1), "vehicle_crate");
  EXPECT_EQ(At(G_CS_MODELS + 2), "");
  EXPECT_EQ(G_EffectIndex("A"), 1);
  EXPECT_EQ(G_EffectIndex("a"), 1);
}

// A level's constant model strings fill the first model slots on every client, though the
// server's own configstrings may not hold them: a new model takes the slot after them, and a
// listed one its own slot, with nothing written.
TEST_F(ConfigstringIndexTest, ModelsListedAsConstantStringsKeepTheirSlots) {
  NetConstStrings_Reset();
  uint32_t category = 0;
  while (std::strcmp(NetConstStrings_GetCategory(category)->shortName, "mdl") != 0) category++;
  static const void* names[] = {"listed_actor", "listed_vehicle"};
  static NetConstStringList list = {"ncs_mdl_index_test", category, 0, 2, names};
  ASSERT_TRUE(NetConstStrings_AddList(&list));
  SL_GetString("listed_vehicle", 0);
  EXPECT_EQ(G_FindModelIndex("q7_turret"), 3);
  EXPECT_EQ(At(G_CS_MODELS + 3), "q7_turret");
  EXPECT_EQ(G_FindModelIndex("listed_vehicle"), 2);
  EXPECT_EQ(At(G_CS_MODELS + 2), "") << "the clients have the constant text";
  EXPECT_EQ(At(G_CS_MODELS + 1), "");
  NetConstStrings_Reset();
}

TEST_F(ConfigstringIndexTest, EmptyNamesGiveZeroInEveryRange) {
  using Helper = int (*)(const char*);
  const Helper helpers[] = {G_HintStringIndex, G_LocalizedStringIndex, G_RumbleIndex,     G_ScreenMaterialIndex,
                            G_FindModelIndex,  G_VehicleIndex,         G_LoopSoundIndex,  G_SoundAliasIndex,
                            G_EffectIndex,     G_ShellShockIndex,      G_MenuIndex,       G_MaterialIndex,
                            G_TagNameIndex,    G_HeadIconIndex,        G_MinimapIconIndex, G_MpAnimIndex,
                            G_EntityStateNameIndex};
  for (Helper h : helpers) {
    EXPECT_EQ(h(""), 0);
    EXPECT_EQ(h(nullptr), 0);
  }
  EXPECT_EQ(At(G_CS_HINT_STRINGS + 1), "");
  EXPECT_EQ(At(G_CS_EFFECTS + 1), "");
}

TEST_F(ConfigstringIndexTest, ARangeOfFifteenHoldsFourteenNames) {
  for (int i = 1; i <= 14; i++) {
    const std::string name = "headicon_" + std::to_string(i);
    ASSERT_EQ(G_HeadIconIndex(name.c_str()), i);
  }
  EXPECT_EQ(G_HeadIconIndex("headicon_7"), 7);
  Q7_EXPECT_COM_ERROR(G_HeadIconIndex("headicon_15"), ERR_DROP,
                      "G_FindConfigstringIndex: overflow (3930, max is 15): 'headicon_15'");
  EXPECT_EQ(At(G_CS_MINIMAP_ICONS), "");  // the next range is untouched
}

TEST_F(ConfigstringIndexTest, OnceTheLevelRunsOnlySomeRangesRegister) {
  EXPECT_EQ(G_EffectIndex("fx/precached"), 1);
  EXPECT_EQ(G_FindModelIndex("precached_model"), 1);
  G_GetLevel()->initializing = 0;
  // Outside a script the error does not unwind: game code sees 0.
  EXPECT_EQ(G_EffectIndex("fx/late"), 0);
  EXPECT_EQ(At(G_CS_EFFECTS + 2), "");
  EXPECT_EQ(G_EffectIndex("FX/Precached"), 1);
  EXPECT_EQ(G_FindModelIndex("late_model"), 0);
  EXPECT_EQ(G_LocalizedStringIndex("MENU_LATE"), 1);
  EXPECT_EQ(G_HintStringIndex("late hint"), 1);
  EXPECT_EQ(G_WeaponConfigstringIndex("q7_ar_mp"), 0);
}

}  // namespace
