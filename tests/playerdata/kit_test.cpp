// Attachment and furniture kits: kit ids and names, attachments with a weapon's substitutions,
// a weapon's furniture models by model set, and the caches that hold them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_test_support.h"
#include "playerdata/kit.h"
#include "support/anim_test_assets.h"
#include "support/expect_error.h"

namespace {

// Builds one row of a table from the cells that matter. Unnamed columns stay empty, so Cells({{0,
// "2"}, {2, "x"}}, 4) gives "2,,x," and a newline. A column must be below the given width, as the
// index into the row is not checked.
std::string Cells(std::vector<std::pair<int, const char*>> cells, int columns) {
  std::vector<std::string> row(columns);
  for (const auto& [column, text] : cells) row[column] = text;
  std::string line;
  for (int i = 0; i < columns; i++) line += (i ? "," : "") + row[i];
  return line + "\n";
}

// kit_red: reddot and grip, optional parts "stocks" and "rails"; kit_empty: no part groups.
std::string AttachKits() {
  // Rows are 23 cells wide because the last optional part sits in column 22. The part names
  // "stocks" and "rails" must match the part column in Furniture(), or the kit would bring in no
  // optional models.
  return Cells({{0, "1"}, {1, "kit_red"}, {2, "reddot"}, {3, "grip"}, {11, "stocks"}, {22, "rails"}}, 23) +
         Cells({{0, "2"}, {1, "kit_empty"}, {2, "reddot"}}, 23) +
         Cells({{0, "3"}, {1, "kit_broken"}, {2, "laser"}}, 23);
}

// Each row is a weapon, a listed attachment and its substitute. The rows of one weapon stand
// together as its block; "shotgun" has none, which a test relies on.
const char* const kOverrides =
    "rifle_a,grip,grip_rifle\n"
    "rifle_a,reddot,reddot_rifle\n"
    "pistol_b,grip,grip_pistol\n";

// Ten base parts: more than a list holds.
std::string LongBlock() {
  std::string rows;
  for (int i = 0; i < 10; i++) {
    const std::string model = "long_" + std::to_string(i);
    // The row ends in six commas after the model, which makes ten cells, the same width as the
    // rows from Cells().
    rows += "long_c,p" + std::to_string(i) + ",1," + model + ",,,,,,\n";
  }
  return rows;
}

// Columns: 0 weapon, 1 part, 2 base, 3 world, 4 view, 5 replaces, 6 wet world, 7 wet view,
// 8 second list, 9 lobby view.
std::string Furniture() {
  // The "other" row must not show up in the rifle's lists, and neither must "lights", an optional
  // part that no kit names. Column 8 is left empty for both stocks, so the second list skips them.
  return Cells({{0, "other"}, {1, "body"}, {2, "1"}, {3, "other_w"}}, 10) +
         Cells({{0, "rifle_a"}, {1, "receiver"}, {2, "1"}, {3, "recv_w"}, {4, "recv_v"}, {6, "recv_wet_w"},
                {7, "recv_wet_v"}, {8, "1"}, {9, "recv_vl_v"}},
               10) +
         Cells({{0, "rifle_a"}, {1, "stock"}, {2, "1"}, {3, "stock_w"}, {4, "stock_v"}}, 10) +
         Cells({{0, "rifle_a"}, {1, "barrel"}, {2, "1"}, {3, "barrel_w"}, {4, "barrel_v"}, {8, "1"}}, 10) +
         Cells({{0, "rifle_a"}, {1, "stocks"}, {3, "stock_heavy_w"}, {4, "stock_heavy_v"}, {5, "stock"}}, 10) +
         Cells({{0, "rifle_a"}, {1, "rails"}, {3, "rail_w"}, {4, "rail_v"}, {8, "1"}}, 10) +
         Cells({{0, "rifle_a"}, {1, "lights"}, {3, "light_w"}}, 10) + LongBlock();
}

// Gives each test the same tables, three weapons and empty caches. The attachment and weapon
// tables are global, so they are cleared both before and after a test.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs for each test, but a function's static is initialised once, so the thread and
    // lock setup happens a single time in the process.
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), true);
    (void)ready;
    db_.Start();
    TestRegisterStringTable("mp/attachkits.csv", AttachKits());
    TestRegisterStringTable("mp/attachoverrides.csv", kOverrides);
    TestRegisterStringTable("mp/furniturekits.csv", "1,fk_alpha\n2,fk_beta\n");
    TestRegisterStringTable("mp/furniturekits/fk_alpha.csv", Furniture());
    // "laser" is left out on purpose: kit_broken lists it, and its absence is what raises the
    // error in the attachment test.
    for (const char* name : {"reddot_rifle", "grip_rifle", "reddot", "grip"}) TestRegister(ASSET_TYPE_ATTACHMENT, name);
    BG_ClearWeaponTable();
    BG_ResetAttachmentCombos();
    rifle_.internalName = "rifle_a";
    rifle_.altWeaponName = "";
    other_.internalName = "pistol_b";
    other_.altWeaponName = "";
    rifleIndex_ = BG_SetupWeaponDef(&rifle_, nullptr, true);
    pistolIndex_ = BG_SetupWeaponDef(&other_, nullptr, true);
    long_.internalName = "long_c";
    long_.altWeaponName = "";
    longIndex_ = BG_SetupWeaponDef(&long_, nullptr, true);
    // Comes after the tables are registered. It also puts the model set back to 0 and empties the
    // caches, so nothing from an earlier test carries over.
    Kits_Init();
  }
  void TearDown() override {
    BG_ResetAttachmentCombos();
    BG_ClearWeaponTable();
    db_.Stop();
  }
  // The weapon as a custom weapon of the kit pair, through its own combination.
  uint32_t Custom(uint32_t index, const char* kit, const char* furniture) {
    // The kit pair is registered first, since its index becomes part of the custom weapon's value.
    const uint32_t kitIndex = BG_AddCustomWeaponKit(kit, furniture);
    // A fresh combination per call keeps the weapon values made earlier valid beside the new one.
    // Numbers start at 20, well below the 100 and up that the cache test uses directly.
    const uint32_t combo = nextCombo_++;
    // The kit index sits above the weapon index, from bit 22: weapon 3 with kit index 2 gives 3 +
    // 8388608 = 8388611. The weapon index must therefore stay below 4194304.
    BG_SetComboCustomWeapon(combo, index | kitIndex << 22, 0);
    return BG_MakeWeaponValue(index, 0, 0, combo);
  }
  // Runs one of the model getters and returns its names. max must not exceed 16, the size of the
  // local array.
  static std::vector<std::string> Names(int (*get)(uint32_t, const char**, int), uint32_t weapon, int max = 16) {
    const char* names[16];
    const int count = get(weapon, names, max);
    // Copies the texts into strings through the range constructor, so a result can still be
    // compared after the caches have been emptied or refilled.
    return {names, names + count};
  }
  TestAssetDatabase db_;
  WeaponDef rifle_ = {}, other_ = {}, long_ = {};
  uint32_t rifleIndex_ = 0, pistolIndex_ = 0, longIndex_ = 0;
  uint32_t nextCombo_ = 20;
};

using Strings = std::vector<std::string>;

TEST_F(KitTest, KitIdsAndNames) {
  const struct {
    const char* name;
    // The expected id is -1 where the name is not in that table. "KIT_EMPTY" finds kit_empty, so
    // case does not matter, and the empty name matches nothing.
    int attach, furniture;
  } cases[] = {{"kit_red", 1, -1}, {"KIT_EMPTY", 2, -1}, {"fk_beta", -1, 2}, {"", -1, -1}, {"nothing", -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(AttachKit_GetId(c.name), c.attach) << c.name;
    EXPECT_EQ(FurnitureKit_GetId(c.name), c.furniture) << c.name;
  }
  EXPECT_STREQ(AttachKit_GetName(2), "kit_empty");
  // An unknown id gives an empty string, not null; EXPECT_STREQ would tell the two apart.
  EXPECT_STREQ(AttachKit_GetName(9), "");
  EXPECT_STREQ(FurnitureKit_GetName(1), "fk_alpha");
  const char* names[3];
  ASSERT_EQ(AttachKit_GetAttachmentNames(1, names, 3), 2);
  EXPECT_STREQ(names[1], "grip");
  // The kit lists two attachments, but the count returned is capped by the room given.
  EXPECT_EQ(AttachKit_GetAttachmentNames(1, names, 1), 1);
  EXPECT_EQ(AttachKit_GetAttachmentNames(9, names, 3), 0);
}

TEST_F(KitTest, AttachmentsTakeTheWeaponsSubstitutes) {
  const AttachmentDef* out[3];
  ASSERT_EQ(AttachKit_GetAttachments("kit_red", "rifle_a", out, 3), 2);
  EXPECT_STREQ(out[0]->name, "reddot_rifle");
  EXPECT_STREQ(out[1]->name, "grip_rifle");
  // The pistol's block replaces only its own names.
  const char* names[] = {"reddot", "grip"};
  // The names are replaced in place in the caller's array. The rifle's reddot row must not leak
  // into the pistol, so the first entry stays as it was.
  AttachOverrides_Apply("pistol_b", names, 2);
  EXPECT_STREQ(names[0], "reddot");
  EXPECT_STREQ(names[1], "grip_pistol");
  ASSERT_EQ(AttachKit_GetAttachments("kit_red", "shotgun", out, 3), 2);  // no block: as listed
  EXPECT_STREQ(out[0]->name, "reddot");
  EXPECT_EQ(AttachKit_GetAttachments("kit_red", "rifle_a", out, 1), 1);
  EXPECT_EQ(AttachKit_GetAttachments("nothing", "rifle_a", out, 3), 0);
  EXPECT_EQ(Kit_ExpandAttachments("kit_red", "fk_alpha", "rifle_a", out, 3), 2);
  // "laser" has no substitute for rifle_a and is not registered as an attachment, so expanding the
  // kit drops with an error instead of returning a shorter list.
  Q7_EXPECT_COM_ERROR(AttachKit_GetAttachments("kit_broken", "rifle_a", out, 3), ERR_DROP,
                      "Attachment 'laser' does not exist: ensure the base attachment (laser) exists on the weapon 'rifle_a'");
}

TEST_F(KitTest, FurnitureModelsByKitAndModelSet) {
  // Four weapons that differ in one respect each: with optional parts, without them, a weapon with
  // no rows in fk_alpha, and a furniture kit that has an id but no table of its own.
  const uint32_t red = Custom(rifleIndex_, "kit_red", "fk_alpha");
  const uint32_t empty = Custom(rifleIndex_, "kit_empty", "fk_alpha");
  const uint32_t noBlock = Custom(pistolIndex_, "kit_red", "fk_alpha");
  const uint32_t noTable = Custom(rifleIndex_, "kit_red", "fk_beta");
  // The optional stock takes the base stock's place; rails are appended.
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, red), (Strings{"recv_w", "stock_heavy_w", "barrel_w", "rail_w"}));
  // The second list takes the rows with column 8 set: receiver, barrel and rails. The heavy stock
  // replaces the base stock but is not marked, so neither appears.
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels2, red), (Strings{"recv_w", "barrel_w", "rail_w"}));
  EXPECT_EQ(Names(FurnitureKit_GetViewModels, red), (Strings{"recv_v", "stock_heavy_v", "barrel_v", "rail_v"}));
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, empty), (Strings{"recv_w", "stock_w", "barrel_w"}));
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, noBlock), Strings{});
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, noTable), Strings{});
  // The cap cuts the finished list: the heavy stock already stands in the base stock's place.
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, red, 2), (Strings{"recv_w", "stock_heavy_w"}));

  // "wet" empties the caches: wet columns where a row has them.
  Kits_SetModelSet(1);
  // The receiver is the one rifle row with wet columns; the others fall back to their plain
  // models.
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, red), (Strings{"recv_wet_w", "stock_heavy_w", "barrel_w", "rail_w"}));
  EXPECT_EQ(Names(FurnitureKit_GetViewModels, red), (Strings{"recv_wet_v", "stock_heavy_v", "barrel_v", "rail_v"}));
  Kits_SetModelSet(2);
  // Set 2 changes just the view model of a row that fills column 9; the world models are the plain
  // ones again.
  EXPECT_EQ(Names(FurnitureKit_GetViewModels, red), (Strings{"recv_vl_v", "stock_heavy_v", "barrel_v", "rail_v"}));
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, red), (Strings{"recv_w", "stock_heavy_w", "barrel_w", "rail_w"}));
  // A list keeps as many names whether it comes through the cache or not.
  const uint32_t longWeapon = Custom(longIndex_, "kit_empty", "fk_alpha");
  const char* names[16];
  // Room for 16 is offered and ten parts exist, yet collecting directly stops at the cache's own
  // limit. Without that, the two paths would return different lists for the same weapon.
  EXPECT_EQ(FurnitureKit_CollectWorldModels(longWeapon, names, 16, false), KIT_CACHE_NAMES);
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, longWeapon).size(), static_cast<size_t>(KIT_CACHE_NAMES));
  Kits_SetModelSet(7);  // no such set: unchanged
  EXPECT_EQ(Kits_GetModelSet(), 2);
}

TEST_F(KitTest, CachedListsAreNotCollectedAgain) {
  const uint32_t red = Custom(rifleIndex_, "kit_red", "fk_alpha");
  const Strings first = Names(FurnitureKit_GetWorldModels, red);
  // Taken after the first call, so the lookup that follows must leave the count as it is to prove
  // it came from the cache.
  const int collects = Kits_GetCollectCountForTest();
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, red), first);
  EXPECT_EQ(Kits_GetCollectCountForTest(), collects);
  // More weapon values than entries push the oldest out; the most recent stays.
  for (uint32_t combo = 0; combo < KIT_CACHE_ENTRIES; combo++) {
    // These combinations are never given a custom weapon, but each is a new weapon value and takes
    // an entry. Together they fill the cache and push out the list of red.
    Names(FurnitureKit_GetWorldModels, BG_MakeWeaponValue(rifleIndex_, 0, 0, 100 + combo));
  }
  const int afterFill = Kits_GetCollectCountForTest();
  Names(FurnitureKit_GetWorldModels, BG_MakeWeaponValue(rifleIndex_, 0, 0, 100 + KIT_CACHE_ENTRIES - 1));
  EXPECT_EQ(Kits_GetCollectCountForTest(), afterFill);
  EXPECT_EQ(Names(FurnitureKit_GetWorldModels, red), first);
  // Collected once more because its entry was gone, with the same names as before.
  EXPECT_EQ(Kits_GetCollectCountForTest(), afterFill + 1);
  // A new model set and a new start empty them.
  Kits_SetModelSet(1);
  Names(FurnitureKit_GetWorldModels, red);
  EXPECT_EQ(Kits_GetCollectCountForTest(), afterFill + 2);
  Kits_Init();
  EXPECT_EQ(Kits_GetModelSet(), 0);
  Names(FurnitureKit_GetWorldModels, red);
  // Kits_Init empties the lists but does not restart the collect count, so the difference still
  // adds up.
  EXPECT_EQ(Kits_GetCollectCountForTest(), afterFill + 3);
}

}  // namespace
