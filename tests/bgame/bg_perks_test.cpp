/*
 * Checks perk lookups from two sources: a built-in list, which gives indices, slots and the bit
 * set, and the perk table in the database, which gives numbers, names and icons. The first needs
 * no set-up, while the second uses a fixture that opens a zone for the table. An unknown name
 * never fails hard: it gives 102 as an index, 9 as a slot, false for a number and an empty string
 * for an icon.
 */
#include "bgame/bg_perks.h"

#include <gtest/gtest.h>

#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "support/expect_error.h"

namespace {

class BgPerkTable : public DatabaseTest {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Com_InitParse();
    DatabaseTest::SetUp();
    // The zone has to be open before a case registers its table.
    BeginZone(1, "code_pre_gfx_mp", 0x1);
  }
};

}  // namespace

TEST(BgPerks, NamesIndicesSlotsAndBits) {
  // Case does not matter. Unknown, empty and null names all give 102, one past the last index.
  const struct {
    const char* name;
    int index;
  } names[] = {{"specialty_fastreload", 1},      {"SPECIALTY_FASTRELOAD", 1}, {"specialty_bulletaccuracy", 0},
               {"specialty_radarjuggernaut", 70}, {"specialty_stockpile", 101}, {"specialty_unknown", 102},
               {"", 102},                         {nullptr, 102}};
  for (const auto& c : names) EXPECT_EQ(BG_GetPerkIndexForName(c.name), c.index) << (c.name ? c.name : "null");
  EXPECT_STREQ(BG_GetPerkName(96), "specialty_ballcarrier");
  EXPECT_EQ(BG_GetPerkName(102), nullptr);

  const struct {
    const char* name;
    int slot;
  } slots[] = {{"perk0", 0}, {"perk5", 5}, {"unused", 6}, {"equipment", 7}, {"Proficiency", 8}, {"perk6", 9}, {nullptr, 9}};
  for (const auto& c : slots) EXPECT_EQ(BG_GetPerkSlotForName(c.name), c.slot) << (c.name ? c.name : "null");

  uint32_t perks[PERK_WORD_COUNT] = {};
  // 70 = 2 * 32 + 6, so the perk is bit 6 of word 2.
  BG_SetPerk(perks, 70);
  EXPECT_EQ(perks[2], 1u << 6);
  EXPECT_EQ(perks[0] | perks[1] | perks[3], 0u);
  EXPECT_TRUE(BG_HasPerk(perks, 70));
  EXPECT_FALSE(BG_HasPerk(perks, 69));
  BG_SetPerk(perks, PERK_COUNT);  // past the table: nothing
  EXPECT_EQ(perks[3], 0u);
  BG_ClearPerk(perks, 70);
  EXPECT_EQ(perks[2], 0u);
  EXPECT_FALSE(BG_HasPerk(nullptr, 1));
}

TEST_F(BgPerkTable, NumbersNamesAndIconsFromTheTable) {
  // The table's numbers are its own: fastreload is 7 here but index 1 in the built-in list. The
  // icon is in column 5.
  TestRegisterStringTable(PERK_TABLE,
                          "0,specialty_bulletaccuracy,PERKS_AIM,PERKS_AIM_DESC,perk1,icon_aim\n"
                          "7,specialty_fastreload,PERKS_RELOAD,PERKS_RELOAD_DESC,perk2,icon_reload\n"
                          "x9,specialty_quieter,PERKS_QUIET,,,icon_quiet\n");
  int number = -1;
  EXPECT_TRUE(BG_GetPerkNumberForName("specialty_fastreload", &number));
  EXPECT_EQ(number, 7);
  EXPECT_TRUE(BG_GetPerkNumberForName("SPECIALTY_BULLETACCURACY", &number));
  EXPECT_EQ(number, 0);
  EXPECT_FALSE(BG_GetPerkNumberForName("specialty_missing", &number));
  EXPECT_EQ(number, 0);
  Q7_EXPECT_COM_ERROR(BG_GetPerkNumberForName("specialty_quieter", &number), ERR_DROP,
                      "mp/perktable.csv row 2: the perk number 'x9' is not a number");

  const char* name = nullptr;
  EXPECT_TRUE(BG_GetPerkNameForNumber(7, &name));
  EXPECT_STREQ(name, "specialty_fastreload");
  EXPECT_FALSE(BG_GetPerkNameForNumber(8, &name));
  EXPECT_STREQ(BG_GetPerkIcon("specialty_fastreload"), "icon_reload");
  // The bad number in this row stops only the number lookup; its icon can still be read.
  EXPECT_STREQ(BG_GetPerkIcon("specialty_quieter"), "icon_quiet");
  EXPECT_STREQ(BG_GetPerkIcon("specialty_missing"), "");
}
