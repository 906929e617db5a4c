// The Engine library's item and store rows over a small statstable, the player data's
// stand-ins, a weapon table and marketing messages: GUID texts, table columns, lock states,
// inventory listings, loot, depth helpers, weapon facts, popups, the lobby restart, the material
// ring, marketing JSON and the upsell clock.

#include <cstring>
#include <string>
#include <vector>

#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_gamer_profile.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/text/ddl_test_support.h"
#include "lui_test_support.h"
#include "online/community/analytics.h"
#include "online/community/leaderboard_ranked_play.h"
#include "online/community/marketing.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_user.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/stats_table.h"
#include "playerdata/loot.h"
#include "playerdata/unlocks.h"
#include "render/backend/r_code_state.h"
#include "render/frontend/r_scene_view_data.h"
#include "render/resources/r_material_types.h"
#include "ui/lui/lui_engine_items.h"
#include "ui/menus/ui_context.h"
#include "support/party_lobby_records.h"

namespace {

// A statstable row: the reference, GUID and type word where the rows read them, and the listing
// column set.
std::string StatsRow(const char* reference, const char* guid, const char* type, const char* listed = "1") {
  std::string row;
  // A row has columns 0 to 53. The four that matter here are 4 (reference), 49 (GUID), 52 (type)
  // and 53 (listed); a dash fills the others, so that a read of a wrong column shows up as one.
  for (int column = 0; column < 54; column++) {
    if (column) row += ",";
    if (column == 4) {
      row += reference;
    } else if (column == 49) {
      row += guid;
    } else if (column == 52) {
      row += type[0] ? type : "default";
    } else {
      row += column == 53 ? listed : "-";
    }
  }
  // The line end is part of the row, so rows can be joined with + into a whole table.
  return row + "\n";
}

// Ranked and common data in one definition (every section's root is its root): what the lock
// states and the overflow GUIDs read.
struct ItemsPlayerData {
  DDLDefBuilder b{"mp/lui_items.ddl", 1};
  DDLDef* def;
  ItemsPlayerData() {
    b.Add(0, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "prestige", .type = DDL_UINT_TYPE, .bits = 8});
    // Two entries, one for each overflow index that the rows accept (0 and 1).
    b.Add(0, {.name = "lootOverflow", .type = DDL_UINT_TYPE, .bits = 32, .arraySize = 2});
    def = b.Build();
  }
};

// Resets the process-wide inventory, marketing, loot, party and view state around each test and
// starts Lua with the Engine rows. The player data is built in SetUp but stays unavailable until
// StatsArrive, so a test can look at both situations. The definition, image and context are
// members because the live storage keeps using them during the test.
class LuiEngineItemsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    // An all-zero image means experience 0, prestige 0 and both overflow entries 0. context_ reads
    // and writes these bytes, so image_ must not be resized after DDL_BufferInit.
    image_.assign(static_cast<size_t>(data_.def->byteSize), 0);
    ASSERT_TRUE(DDL_BufferInit(image_.data(), data_.def->byteSize, data_.def, &context_, nullptr, nullptr));
    // Both sections get the same definition and root 0, so a field is found whichever of the two
    // sections a row asks for.
    for (int section : {PLAYERDATA_SECTION_RANKED, PLAYERDATA_SECTION_COMMON}) LiveStorage_SetSectionDef(section, data_.def, 0);
    CmdBuf_Init();
    Inventory_ClearTables();
    // Marks the item list as completely fetched. Without this the listings answer with no items,
    // as the end of the long listing test shows.
    Inventory_SetFetchResult(0, true, INVENTORY_RESULT_DONE);
    Marketing_ResetForTest(nullptr);
    *LootService_GetForTest() = LootServiceForTest{};
    LiveStorage_SetServerTimeForTest(0);
    LUI_ResetUpsellTimestampsForTest();
    UI_ClearRememberedMaterials();
    R_SetSceneViewDataForTest(nullptr);
    AddStartFiles();
    Start(true);
  }
  // Takes back the pointers to things that die with the test: the player data context and
  // definition are members of the fixture, while the party record and the view are locals of test
  // bodies. The base class comes last, after the state set up on top of it is gone.
  void TearDown() override {
    Inventory_ClearTables();
    Inventory_SetFetchResult(0, true, 0);
    Marketing_ResetForTest(nullptr);
    R_SetSceneViewDataForTest(nullptr);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
    LiveStorage_SetPlayerDataForTest(0, nullptr);
    for (int section : {PLAYERDATA_SECTION_RANKED, PLAYERDATA_SECTION_COMMON}) LiveStorage_SetSectionDef(section, nullptr, 0);
    LuiTest::TearDown();
  }
  // The player data becomes available.
  void StatsArrive() { LiveStorage_SetPlayerDataForTest(0, &context_); }
  void SetOverflow(uint32_t first, uint32_t second) {
    // The overflow GUIDs are fields of the player data, so it has to be available before they are
    // written.
    StatsArrive();
    LiveStorage_SetLootOverflow(0, 0, first);
    LiveStorage_SetLootOverflow(0, 1, second);
  }

  ItemsPlayerData data_;
  std::vector<uint8_t> image_;
  DDLContext context_;

  void AddStatsTable() {
    // Two rows share GUID 0x1a, so lookups by GUID have to choose between knife and old_knife. The
    // type of odd is one the code does not know, and unlisted has 0 in the listing column.
    TestRegisterStringTable("mp/statstable.csv",
                            StatsRow("knife", "0x1a", "") + StatsRow("old_knife", "0x1a", "loot") +
                                StatsRow("crate", "0x2b", "supply_drop") + StatsRow("pack", "0x3c", "mtx") +
                                StatsRow("odd", "0x4d", "sparkly") + StatsRow("pass", "0x5e", "entitlement_season") +
                                StatsRow("unlisted", "0x6f", "", "0"));
  }

  // Runs a call and gives its results joined by ",", each through tostring.
  std::string Results(const std::string& call) {
    // select('#', ...) counts trailing nils too, which the length of a table would lose. A call
    // that returns a value and then nil gives "value,nil", and a call without results gives no
    // text at all.
    return Global(("(function(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring(select(i, ...)) end "
                   "return table.concat(t, ',') end)(" + call + ")").c_str());
  }
  // Tells a call that returns nothing (0) from one that returns nil (1), which look alike once
  // assigned to a variable.
  std::string Count(const std::string& call) { return Global(("select('#', " + call + ")").c_str()); }
  // Holds an item of the given expiration type: the quantity, or the value its type lists.
  static void Hold(uint32_t id, uint32_t type, int64_t value) {
    InventoryItemHead head = {};
    head.itemId = id;
    // Only a counted item takes its quantity from value; the other kinds are held once. For
    // example, Hold(0x2b, INVENTORY_EXPIRY_USAGE, 60) stores quantity 1 and duration 60.
    head.quantity = type == INVENTORY_EXPIRY_COUNTED ? static_cast<uint32_t>(value) : 1;
    // A date item expires at value and a rental at the fixed time 2000000000, with value as its
    // duration. Counted and usage items have no expiry time.
    head.expiryTime = type == INVENTORY_EXPIRY_DATE ? static_cast<uint32_t>(value)
                      : type == INVENTORY_EXPIRY_RENTAL ? 2000000000u
                                                        : INVENTORY_NO_EXPIRY;
    head.duration = type == INVENTORY_EXPIRY_USAGE || type == INVENTORY_EXPIRY_RENTAL ? value : INVENTORY_NO_DURATION;
    head.itemSource = LiveStorage_GetItemSource(id);
    // A fatal assertion in a helper ends only the helper, so the calling test goes on without the
    // item; the id in the message tells which one was not stored.
    ASSERT_GE(Inventory_StoreItem(0, head, false, nullptr, 0), 0) << std::hex << id;
  }
};

TEST_F(LuiEngineItemsTest, GuidTextsAndStatsTableColumns) {
  AddStatsTable();
  // Raw GUIDs lose bit 30: 0x40000005 becomes 0x5 and 0xffffffff becomes 0xbfffffff. Text is read
  // as hex with or without the 0x. Lookups drop the same bit, so 0x4000001a finds the rows of
  // 0x1a, while 0x40000000 turns into GUID 0 and finds none. A column past the row gives no value
  // instead of an error. For the type, -1 means a row with an unknown type word and 0 means no
  // item.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Engine.GetRawItemGUID('0x40000005')", "0x5"},
      {"Engine.GetRawItemGUID('40000005')", "0x5"},
      {"Engine.GetRawItemGUID('')", "0x0"},
      {"Engine.GetRawItemGUID('0xffffffff')", "0xbfffffff"},
      {"Engine.GetItemGUIDFromReference('old_knife')", "0x1a"},
      {"Engine.GetItemGUIDFromReference('nothing')", "0x0"},
      // The last matching row wins.
      {"Engine.LookupStatsTableColumnForGUID('0x4000001a', 4)", "old_knife"},
      {"Engine.LookupStatsTableColumnForGUID('0x40000000', 4)", ""},
      {"Engine.LookupStatsTableColumnForGUID('0x77', 4)", ""},
      {"Engine.LookupStatsTableColumnForGUID('0x2b', 500)", ""},
      {"Engine.Inventory_GetItemTypeByGuid('0x2b')", "5"},
      {"Engine.Inventory_GetItemTypeByGuid('0x4000003c')", "2"},
      {"Engine.Inventory_GetItemTypeByGuid('0x4d')", "-1"},
      {"Engine.Inventory_GetItemTypeByGuid('0x5e')", "3"},
      {"Engine.Inventory_GetItemTypeByGuid('0x0')", "0"},
      {"Engine.Inventory_GetItemTypeByReference('knife')", "1"},
      {"Engine.Inventory_GetItemTypeByReference('nothing')", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.call), c.result) << c.call;

  // Covers a missing argument, one too many and a table in place of text, which raise the error
  // instead of being ignored. The rarity of GUID 0 is refused as well, although its type above is
  // answered with 0.
  const char* const refused[] = {"Engine.GetRawItemGUID()", "Engine.GetRawItemGUID('0x1', '0x2')",
                                 "Engine.GetRawItemGUID({})", "Engine.LookupStatsTableColumnForGUID('0x1a')",
                                 "Engine.LookupStatsTableColumnForGUID('0x1a', 4, 5)",
                                 "Engine.Inventory_GetItemRarity('0x0')", "Engine.Inventory_GetItemRarity('')"};
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
}

TEST_F(LuiEngineItemsTest, CostumeTablesAnswerNilOnlyWhenMissing) {
  // Neither table is registered yet, so these calls see the missing table. They have to stay above
  // the two registrations.
  EXPECT_EQ(Global("Engine.LookupCostumeTableColumnForGUID('0x7', 1)"), "nil");
  EXPECT_EQ(Global("Engine.LookupCostumeOverrideTableColumnForGUID('0x7', 0)"), "nil");
  // The GUID is in column 7 here and in column 2 of the override table. The lookup of 0x40000008
  // drops bit 30, matches 0x8 in the second row and returns its column 1, head_b.
  TestRegisterStringTable("mp/costumeIdTable.csv", "0,head_a,x,x,x,x,x,0x7\n1,head_b,x,x,x,x,x,0x8\n");
  TestRegisterStringTable("mp/CostumeOverrideTable.csv", "over_a,x,0x7\n");
  EXPECT_EQ(Global("Engine.LookupCostumeTableColumnForGUID('0x40000008', 1)"), "head_b");
  // With the table present, an unknown GUID gives a text and not nil, so a script can tell the two
  // cases apart.
  EXPECT_EQ(Global("Engine.LookupCostumeTableColumnForGUID('0x9', 1)"), "");
  EXPECT_EQ(Global("Engine.LookupCostumeOverrideTableColumnForGUID('0x7', 0)"), "over_a");
}

TEST_F(LuiEngineItemsTest, LockStatesAndTheirTexts) {
  AddStatsTable();
  // knife has no level, old_knife asks for level 4. The player data is all zero, so old_knife
  // stays locked once the data is there.
  TestRegisterStringTable("mp/unlocktable.csv", "knife,weapon\nold_knife,weapon,4\n");
  // Has to run before StatsArrive: the code 16 stands for player data that is not available.
  EXPECT_EQ(Results("Engine.GetItemLockStateByItemRef(0, 'knife')"), "Hidden,16,") << "no player data yet";
  StatsArrive();
  EXPECT_EQ(Results("Engine.GetItemLockStateByItemRef(0, 'old_knife')"), "Locked,2,LUA_MENU_ITEM_LEVEL_UNLOCK_DESC");
  EXPECT_EQ(Results("Engine.GetItemLockStateByItemRef(0, 'crate')"), "Unlocked,0,") << "not in the unlock table";
  EXPECT_EQ(Results("Engine.GetItemLockState(0, '0x6f')"), "Unlocked,0,") << "a default item";
  // The GUID's reference is old_knife's: its lock gives the description, the inventory the state.
  EXPECT_EQ(Results("Engine.GetItemLockState(0, '0x4000001a')"), "Hidden,15,LUA_MENU_ITEM_LEVEL_UNLOCK_DESC")
      << "a purchased copy not held";
  EXPECT_EQ(Results("Engine.GetItemLockState(0, '0x2b')"), "Hidden,15,") << "a supply-drop item not held";
  // The third result stays a string when there is no description, so scripts can join it to other
  // text without a nil check.
  EXPECT_EQ(Global("type(select(3, Engine.GetItemLockState(0, '0x2b')))"), "string");
  EXPECT_EQ(Run("Engine.GetItemLockState(0, '')"), "(empty)") << "GUID 0";
  EXPECT_EQ(Run("Engine.GetItemLockState(0, '0x1a', 1)"), "(empty)");
  // Several codes share one name: 15 and 16 are both Hidden, 2 and 3 both Locked. Scripts that
  // need the exact reason have to use the number.
  EXPECT_STREQ(LiveStorage_GetLockStateName(15), "Hidden");
  EXPECT_STREQ(LiveStorage_GetLockStateName(3), "Locked");
}

TEST_F(LuiEngineItemsTest, OverflowGuidsKeepTwoIndices) {
  StatsArrive();
  // Index 2 is past the last entry. The write is dropped without an error, and the checks below
  // show that neither entry took 0x99.
  ASSERT_EQ(Run("Engine.SetOverflowLootGuid(0, 1, '0x2a') Engine.SetOverflowLootGuid(0, 2, '0x99')"), "");
  EXPECT_EQ(Global("Engine.GetOverflowLootGuid(0, 1)"), "0x2a");
  EXPECT_EQ(Global("Engine.GetOverflowLootGuid(0, 0)"), "0x0");
  // An index out of range gives no result at all rather than nil or GUID 0. The value 1e9 covers
  // an index far past the two entries.
  for (const char* index : {"2", "-1", "1e9"}) {
    EXPECT_EQ(Count(std::string("Engine.GetOverflowLootGuid(0, ") + index + ")"), "0") << index;
  }
  EXPECT_EQ(Run("Engine.SetOverflowLootGuid(0, 1)"), "(empty)");
}

TEST_F(LuiEngineItemsTest, ListingsReadTheLowWordAndStopAtTheBuffer) {
  std::string table = StatsRow("knife", "0x1a", "") + StatsRow("old_knife", "0x1a", "loot") +
                      StatsRow("crate", "0x2b", "supply_drop") + StatsRow("pack", "0x3c", "mtx") +
                      StatsRow("odd", "0x4d", "sparkly");
  // Adds 650 loot rows with the GUIDs 0x1000 to 0x1289, enough to need more than two listing pages
  // of 300. The GUID text serves as the reference too.
  for (int i = 0; i < 650; i++) {
    char guid[16];
    snprintf(guid, sizeof(guid), "0x%x", 0x1000 + i);
    table += StatsRow(guid, guid, "loot");
  }
  TestRegisterStringTable("mp/statstable.csv", table);
  Hold(0x1a, INVENTORY_EXPIRY_COUNTED, 7);
  // 0x100000005 is 4294967301, one that does not fit 32 bits: the plain listing shows its low
  // word, 5, while the armory listing keeps the full duration.
  Hold(0x2b, INVENTORY_EXPIRY_USAGE, 0x100000005ll);
  Hold(0x3c, INVENTORY_EXPIRY_RENTAL, 90);
  Hold(0x4d, INVENTORY_EXPIRY_DATE, 1700000000);
  // The arguments are the controller, the largest number of items to return and the number of
  // items to skip.
  ASSERT_EQ(Run("All = Engine.Inventory_GetAllItems(0, 10, 0) Armory = Engine.Inventory_GetArmoryItems(0, 10, 0)"),
            "");
  EXPECT_EQ(Global("#All"), "4");
  // For a counted item the three value fields all repeat the quantity, so each of them reads 7.
  EXPECT_EQ(Global("All[1].guid .. ' ' .. All[1].quantity .. ' ' .. All[1].expiryDuration .. ' ' .. All[1].expireDateTime"),
            "0x1a 7 7 7");
  EXPECT_EQ(Global("All[2].quantity .. ' ' .. All[2].expiryDuration"), "5 5") << "the low 32 bits";
  // An armory entry names its value after the expiration type: quantity, usageDuration,
  // rentalDuration or expireDateTime. Fields of the other types are absent, hence the nil quantity
  // of the rental. The first text, 11number7, is type 1, expiration type 1, the Lua type and
  // quantity 7 joined together.
  const struct {
    const char* expression;
    const char* value;
  } armory[] = {
      // The last row of 0x1a is a loot item.
      {"Armory[1].type .. Armory[1].expirationType .. type(Armory[1].quantity) .. Armory[1].quantity", "11number7"},
      {"Armory[2].type .. ' ' .. Armory[2].usageDuration", "5 4294967301"},
      {"Armory[3].type .. ' ' .. Armory[3].rentalDuration .. tostring(Armory[3].quantity)", "2 90nil"},
      {"Armory[4].expireDateTime", "1700000000"},
  };
  for (const auto& c : armory) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  EXPECT_EQ(Global("#Engine.Inventory_GetAllItems(0, 2, 2)"), "2");
  EXPECT_EQ(Global("Engine.Inventory_GetAllItems(0, 2, 3)[1].guid"), "0x4d") << "after skipping three";
  // A negative count gives an empty list, not an error and not the whole inventory.
  EXPECT_EQ(Global("#Engine.Inventory_GetAllItems(0, -4, 0)"), "0");

  Inventory_ClearTables();
  // Stores 651 items: 649 loot items of quantity 2, one loot rental and one item that is not loot.
  // That makes pages of 300, 300 and 51.
  for (uint32_t i = 0; i < 649; i++) Hold(0x1000 + i, INVENTORY_EXPIRY_COUNTED, 2);
  Hold(0x1000 + 649, INVENTORY_EXPIRY_RENTAL, 3600);
  Hold(0x3c, INVENTORY_EXPIRY_COUNTED, 7);  // not a loot item: not an armory slot
  // One call returns at most 300 items however many are asked for, so a full listing has to move
  // the start along, as the call with 650 does.
  EXPECT_EQ(Global("#Engine.Inventory_GetAllItems(0, 1000, 0)"), "300");
  EXPECT_EQ(Global("#Engine.Inventory_GetArmoryItems(0, 301, 0)"), "300");
  EXPECT_EQ(Global("Engine.Inventory_GetAllItems(0, 1, 650)[1].guid"), "0x3c") << "past the first pages";
  // Each counted loot item uses as many slots as its quantity and the rental uses one: 649 * 2 + 1
  // = 1299. The 7 of 0x3c are not added.
  EXPECT_EQ(Global("Engine.Inventory_GetArmorySlotsUsed(0)"), std::to_string(649 * 2 + 1)) << "three pages";
  // Removes 0x1000 + 600 up to 0x1000 + 649, the rental being the last of them. The 600 loot items
  // left, at 2 each, give 1200 slots.
  for (uint32_t i = 600; i < 650; i++) Inventory_RemoveItem(0, 0x1000 + i);
  EXPECT_EQ(Global("Engine.Inventory_GetArmorySlotsUsed(0)"), "1200") << "a last page of none ends it";
  // The items are still stored; only the fetch result changes, and that alone empties the listing.
  Inventory_SetFetchResult(0, true, 1);
  EXPECT_EQ(Global("#Engine.Inventory_GetAllItems(0, 10, 0)"), "0") << "nothing before the item list is complete";
}

TEST_F(LuiEngineItemsTest, ListingsLeaveOutUnlistedItemsAndOneCountOfEachOverflowGuid) {
  AddStatsTable();
  Hold(0x1a, INVENTORY_EXPIRY_COUNTED, 3);
  // 0x6f has 0 in the listing column and 0x77, held further down, has no row in the table. Both
  // are held but missing from every list expected below.
  Hold(0x6f, INVENTORY_EXPIRY_COUNTED, 4);
  Hold(0x2b, INVENTORY_EXPIRY_USAGE, 60);
  Hold(0x3c, INVENTORY_EXPIRY_COUNTED, 1);
  Hold(0x4d, INVENTORY_EXPIRY_COUNTED, 2);
  Hold(0x77, INVENTORY_EXPIRY_COUNTED, 5);
  const std::string list =
      "(function() local t = {} for _, r in ipairs(Engine.Inventory_GetAllItems(0, 10, 0)) do "
      "t[#t + 1] = r.guid .. '=' .. r.quantity end return table.concat(t, ' ') end)()";
  // Each overflow entry takes one off the listed count of its GUID. With 0x1a and 0x3c, 3 becomes
  // 2 and 1 becomes 0, so the second item drops out. 0x4d in both entries takes 2 - 2 = 0. The
  // usage item 0x2b goes as a whole instead of showing 59. An overflow GUID that is not in the
  // list, such as 0x99, changes nothing.
  const struct {
    uint32_t overflow0, overflow1;
    const char* listed;
  } cases[] = {
      {0, 0, "0x1a=3 0x2b=60 0x3c=1 0x4d=2"},
      {0x1a, 0x3c, "0x1a=2 0x2b=60 0x4d=2"},
      {0x2b, 0, "0x1a=3 0x3c=1 0x4d=2"},
      {0x4d, 0x4d, "0x1a=3 0x2b=60 0x3c=1"},
      {0x6f, 0x99, "0x1a=3 0x2b=60 0x3c=1 0x4d=2"},
  };
  for (const auto& c : cases) {
    SetOverflow(c.overflow0, c.overflow1);
    EXPECT_EQ(Global(list.c_str()), c.listed) << std::hex << c.overflow0 << " " << c.overflow1;
  }
  EXPECT_EQ(Inventory_GetItemQuantity(0, 0x1a, false), 3u) << "the held items stay as they are";
  SetOverflow(0x1a, 0);
  // One of the three 0x1a is in overflow, so the item is still listed with 2 and takes the one
  // place that is skipped; 0x2b comes next.
  EXPECT_EQ(Global("Engine.Inventory_GetAllItems(0, 1, 1)[1].guid"), "0x2b") << "the start counts listed items";
}

TEST_F(LuiEngineItemsTest, InventoryCallsReachTheInventory) {
  AddStatsTable();
  Hold(0x1a, INVENTORY_EXPIRY_COUNTED, 3);
  Hold(0x2b, INVENTORY_EXPIRY_RENTAL, 120);
  Hold(INVENTORY_DOUBLE_XP_ITEM, INVENTORY_EXPIRY_USAGE, 3600);
  // Makes this item no longer new before the rows run, so the list of new items below holds just
  // 0x1a and 0x2b.
  Inventory_MarkItemSeen(0, INVENTORY_DOUBLE_XP_ITEM);
  // One of the three 0x1a now lies in overflow. GetItemQuantity leaves it out when its last
  // argument is true (2) and counts it when false (3).
  SetOverflow(0x1a, 0);
  // Durations come back as strings. The counted item has no expiry time and shows 4294967295,
  // while an item that is not held has expiration type 0. An item is usable only when held, so
  // pack is not, although it has a table row. Consuming an item not held or an amount of 0 is
  // answered with false, not with an error.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Engine.Inventory_GetItemQuantity(0, '0x1a', true)", "2"},
      {"Engine.Inventory_GetItemQuantity(0, '0x1a', false)", "3"},
      {"Engine.Inventory_GetItemExpirationType(0, '0x2b')", "3"},
      {"Engine.Inventory_GetItemExpirationType(0, '0x3c')", "0"},
      {"Engine.Inventory_GetItemExpiryDuration(0, '0x2b')", "120"},
      {"type(Engine.Inventory_GetItemExpiryDuration(0, '0x2b'))", "string"},
      {"Engine.Inventory_GetItemExpirationDateTime(0, '0x2b')", "2000000000"},
      {"Engine.Inventory_GetItemExpirationDateTime(0, '0x1a')", "4294967295"},
      {"table.concat(Engine.Inventory_GetNewItems(0), ' ')", "0x1a 0x2b"},
      {"Engine.Inventory_GetDoubleXPExpiryDuration(0)", "3600"},
      {"Engine.Inventory_GetDoubleLPExpiryDuration(0)", "0"},
      {"Engine.Inventory_IsItemUsableForPlayer(0, 'knife')", "true"},
      {"Engine.Inventory_IsItemUsableForPlayer(0, 'pack')", "false"},
      {"Engine.Inventory_IsItemUsableForPlayer(0, 'nothing')", "false"},
      {"Engine.Inventory_IsItemLootRoll('0x100019d')", "true"},
      {"Engine.Inventory_IsItemLootRoll('0x1a')", "false"},
      {"Engine.Inventory_IsPawnableItem('')", "false"},
      {"Engine.Inventory_IsPawnableItem('0x1a')", "false"},
      {"Engine.Inventory_HasDuplicateItemsToCrush(0)", "false"},
      {"Engine.Inventory_CrushItem(0, '0x1a', 1)", "false"},
      {"Engine.Inventory_CrushDuplicateItems(0)", "false"},
      {"Engine.Inventory_ConsumeItem(0, '0x7', 9)", "false"},
      {"Engine.Inventory_ConsumeItem(0, '0x1a', 0)", "false"},
      {"Engine.Inventory_PurchaseItem(0, '0x3c', 0)", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.call), c.result) << c.call;
  ASSERT_EQ(Run("Engine.Inventory_ClearNewFlag(0, '0x1a')"), "");
  EXPECT_EQ(Global("table.concat(Engine.Inventory_GetNewItems(0), ' ')"), "0x2b");
  // One mark is from the double XP item at the top of the test, the other from ClearNewFlag on
  // 0x1a.
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 2u) << "both seen marks go up to the marketplace";
  // The flag has to be a real boolean, so 1 is refused, and a controller given as text is refused
  // too.
  const char* const refused[] = {"Engine.Inventory_GetItemQuantity(0, '0x1a', 1)",
                                 "Engine.Inventory_GetItemQuantity(0, '0x1a')", "Engine.Inventory_CrushItem(0, '0x1')",
                                 "Engine.Inventory_GetNewItems()", "Engine.Inventory_ConsumeItem('a', '0x1', 1)"};
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  EXPECT_EQ(Run("Engine.Inventory_ClearPlayerInventory()"), "");
}

TEST_F(LuiEngineItemsTest, ExpiredWrappersListTheShownOnesAndTakeAcknowledgements) {
  EXPECT_EQ(Global("#Engine.Inventory_GetExpiredItemsWrapperIDs(0)"), "0") << "no wrappers";
  EXPECT_EQ(Global("#Engine.Inventory_GetExpiredItemsWrapperData(0, 0)"), "0");
  // Expired items arrive under a user id, so controller 0 needs the id 0x100 before the batches
  // below can reach it.
  Live_SetUserForTest(0, "me", 0x100);
  const uint32_t first[] = {0x11, 0x12}, second[] = {0x21}, third[] = {0x31};
  Inventory_OnExpiredItems(0x100, 2, first);
  Inventory_OnExpiredItems(0x100, 1, second);
  // Acknowledging wrapper 1 before the third batch shows that ids are not handed out again: the
  // new wrapper gets 2, and the list reads 0 2.
  Inventory_AcknowledgeExpiredItemsWrapper(0, 1);
  Inventory_OnExpiredItems(0x100, 1, third);
  EXPECT_EQ(Global("table.concat(Engine.Inventory_GetExpiredItemsWrapperIDs(0), ' ')"), "0 2");
  EXPECT_EQ(Global("table.concat(Engine.Inventory_GetExpiredItemsWrapperData(0, 0), ' ')"), "0x11 0x12");
  EXPECT_EQ(Global("#Engine.Inventory_GetExpiredItemsWrapperData(0, 3)"), "0");
  // Id 7 was never given out, and acknowledging it does nothing and raises no error.
  ASSERT_EQ(Run("Engine.Inventory_AcknowledgeExpiredItemsWrapper(0, 2) Engine.Inventory_AcknowledgeExpiredItemsWrapper(0, 7)"), "");
  EXPECT_EQ(Global("table.concat(Engine.Inventory_GetExpiredItemsWrapperIDs(0), ' ')"), "0");
  // The fixture does not reset expired items or the user, so the test has to put both back itself
  // or the next one would see them.
  Inventory_ResetExpiredItems(0);
  Live_SetUserForTest(0, nullptr, 0);
}

TEST_F(LuiEngineItemsTest, LootRows) {
  LootServiceForTest* loot = LootService_GetForTest();
  // Only the claim check depends on this flag here: CanClaimItemSetReward becomes true, while the
  // claim itself still answers false.
  loot->canClaim = true;
  // Kind 1 has a price of type 1 and amount 30; a kind without a price gives 0 and 0 in a normal
  // table, so scripts can read its fields without a nil check.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Engine.Loot_GetSupplyDropPrice(1).type .. ' ' .. Engine.Loot_GetSupplyDropPrice(1).amount", "1 30"},
      {"Engine.Loot_GetSupplyDropPrice(4).type .. ' ' .. Engine.Loot_GetSupplyDropPrice(4).amount", "0 0"},
      {"Engine.Loot_CanClaimItemSetReward(0, 2)", "true"},
      {"Engine.Loot_ClaimItemSetReward(0, 2)", "false"},
      {"Engine.Loot_CanOpenSupplyDrop(0, 1)", "false"},
      {"Engine.Loot_GetLastReportedPlayTime()", "0"},
      {"Engine.Loot_GetUnopenedSupplyPackageCount()", "0"},
      {"next(Engine.Loot_GetSupplyPackageContent())", "nil"},
      {"Engine.Loot_IsSupplyPackageReadyToBeOpen()", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.call), c.result) << c.call;
  // The script runs through without an error, so the idle task below is the only sign that the
  // kind was not accepted.
  ASSERT_EQ(Run("Engine.Loot_OpenSupplyDrop(0, 5)"), "");
  EXPECT_EQ(Loot_IsTaskBusy(0, LOOT_TASK_SUPPLY_DROP), 0) << "an unknown kind starts nothing";
  EXPECT_EQ(Run("Engine.Loot_OpenSupplyDrop(0)"), "(empty)");
  EXPECT_EQ(Run("Engine.Loot_GetSupplyDropPrice()"), "(empty)");
}

TEST_F(LuiEngineItemsTest, SupplyDropLootAndInventoryEventsReachTheMenus) {
  // Each handler adds one text to Got, so the final comparison checks the order of the events as
  // well as their fields. The supply drop handler also notes whether items was present at all,
  // because its loops treat a missing list like an empty one.
  ASSERT_EQ(Run("Got = {}\n"
                "Handlers.supply_drop = function(_, e)\n"
                "  local items, c = {}, {}\n"
                "  for i, v in ipairs(e.items or {}) do items[i] = v end\n"
                "  for i, v in ipairs(e.currencies or {}) do c[i] = v.type .. ':' .. v.amount end\n"
                "  Got[#Got + 1] = tostring(e.success) .. ' ' .. tostring(e.dispatchChildren) .. ' [' ..\n"
                "    table.concat(items, ',') .. '] [' .. table.concat(c, ',') .. '] ' .. tostring(e.items ~= nil)\n"
                "end\n"
                "Handlers.loot = function(_, e) Got[#Got + 1] = e.itemGUID .. ' ' .. e.lootEventType end\n"
                "Handlers.inventory = function(_, e)\n"
                "  Got[#Got + 1] = 'inv ' .. e.inventoryEventType .. ' ' .. tostring(e.dispatchChildren) .. ' ' ..\n"
                "    tostring(e.itemGUID) .. ' ' .. tostring(e.inventoryTaskType) .. ' ' .. tostring(e.success)\n"
                "end"),
            "");
  SupplyDropResult r = {};
  r.itemCount = 2;
  r.items[0] = 0x1000463;
  r.items[1] = 0xab;
  r.currencyCount = 1;
  r.currencies[0] = {3, -20};
  Loot_DispatchResults(0, &r);
  // Without a result the event is still sent, with success false and no lists.
  Loot_DispatchResults(0, nullptr);
  // Counts past the lists stop at their ends.
  r.itemCount = 99;
  // As a signed number this count would be -1. It is cut to the size of the list like the 99, so
  // both lists come out with 4 entries, the unused ones zero.
  r.currencyCount = 0xFFFFFFFF;
  Loot_DispatchResults(0, &r);
  Loot_SendEvent(0, 2, 0xabc);
  Inventory_SendEvent(0, INVENTORY_EVENT_CHANGED, 0);
  Inventory_SendTaskResult(0, 18, false);
  // Supply drop GUIDs have capital hex digits (0xAB), loot event GUIDs small ones (0xabc), so a
  // script cannot compare the two as plain text. The inventory events carry only the fields of
  // their kind; the others read as nil.
  EXPECT_EQ(Global("table.concat(Got, '|')"),
            "true true [0x1000463,0xAB] [3:-20] true|false true [] [] false|"
            "true true [0x1000463,0xAB,0x0,0x0] [3:-20,0:0,0:0,0:0] true|0xabc 2|"
            "inv 2 true 0x0 nil nil|inv 3 true nil 18 false");
}

TEST_F(LuiEngineItemsTest, NewExpiredItemsReachTheMenusWithTheirWrapper) {
  ASSERT_EQ(Run("Got = {}\n"
                "Handlers.inventory = function(_, e)\n"
                "  Got[#Got + 1] = e.inventoryEventType .. ' ' .. e.inventoryWrapperID .. ' ' .. e.inventoryNumItems ..\n"
                "    ' ' .. e.itemGUID .. ' ' .. tostring(e.dispatchChildren)\n"
                "end"),
            "");
  // The arguments are the controller, the wrapper id, the number of items and one item GUID. They
  // arrive in this order in the text below, after the event type 0.
  Inventory_SendExpiredItems(0, 1, 3, 0x9ab);
  EXPECT_EQ(Global("table.concat(Got, '|')"), "0 1 3 0x9ab true");
}

TEST_F(LuiEngineItemsTest, DepthHelpers) {
  // Plane 1 lies 1/64 in front of the far value: 1 - 1/64 = 0.984375. The fraction of 2.5 is cut
  // off, which makes it plane 2, and numbers outside 0 to 2 give nil.
  const struct {
    const char* plane;
    const char* result;
  } planes[] = {{"0", "1"}, {"1", "0.984375"}, {"2", "0"}, {"3", "nil"}, {"-1", "nil"}, {"2.5", "0"}};
  for (const auto& c : planes) {
    EXPECT_EQ(Results(std::string("Engine.DepthFromClipPlane(") + c.plane + ")"), c.result) << c.plane;
  }
  EXPECT_EQ(Run("Engine.DepthFromClipPlane()"), "(empty)");
  EXPECT_EQ(Global("Engine.DepthFromViewZ(0, 10)"), "1") << "no view";
  // z' = z - 1 and w' = z: depth 1 - 1 / z in front of the eye.
  GfxViewParms view = {};
  // The matrix works on row vectors: column 2 gives z' and column 3 gives w'. For z = 4 that is 3
  // / 4 = 0.75.
  view.projectionMatrix.m[2][2] = 1.0f;
  view.projectionMatrix.m[2][3] = 1.0f;
  view.projectionMatrix.m[3][2] = -1.0f;
  // Hands over the address of a local, so it may be used only while this test runs; TearDown sets
  // it back to null.
  R_SetSceneViewDataForTest(&view);
  EXPECT_EQ(Global("Engine.DepthFromViewZ(0, 4)"), "0.75");
  // The plain quotient would be -3 / -2 = 1.5, outside the depth range. A w' that is not positive
  // gives the far depth 1 instead, which also avoids the division by 0 in the next check.
  EXPECT_EQ(Global("Engine.DepthFromViewZ(0, -2)"), "1") << "behind the eye";
  EXPECT_EQ(Global("Engine.DepthFromViewZ(0, 0)"), "1") << "w of 0";
  EXPECT_EQ(Run("Engine.DepthFromViewZ(0)"), "(empty)");
}

TEST_F(LuiEngineItemsTest, UpsellViewTimeIsCappedAndNeverWraps) {
  EXPECT_EQ(Global("Engine.GetUpsellMenuViewTime()"), "0") << "neither set";
  // The view time is close minus open, cut at 255: 400 becomes 255, and 255 itself stays. When the
  // close time is the earlier one, as with 2000 and 1500, the result is 0 and not a huge unsigned
  // number.
  const struct {
    uint32_t open, close;
    const char* seconds;
  } cases[] = {{1000, 1400, "255"}, {1000, 1100, "100"}, {1000, 1255, "255"}, {2000, 1500, "0"}};
  for (const auto& c : cases) {
    // Both timestamp calls read the server time of the moment, so it has to be set before each of
    // them.
    LiveStorage_SetServerTimeForTest(c.open);
    ASSERT_EQ(Run("Engine.SetUpsellMenuOpenTimestamp()"), "");
    LiveStorage_SetServerTimeForTest(c.close);
    ASSERT_EQ(Run("Engine.SetUpsellMenuCloseTimestamp()"), "");
    EXPECT_EQ(Global("Engine.GetUpsellMenuViewTime()"), c.seconds) << c.open << " " << c.close;
    EXPECT_EQ(Global("Engine.GetUpsellMenuOpenTimestamp()"), std::to_string(c.open));
  }
  EXPECT_EQ(Run("Engine.CloseInGameStore(1)"), "(empty)");
  EXPECT_EQ(Run("Engine.SetStoreEnterTimestamp() Engine.ShowPsStoreIcon(1)"), "");
  EXPECT_EQ(Results("Engine.GetEmblemCompositeImageFromPCache()"), "white,false");
  EXPECT_EQ(Global("Engine.CheckSatus()"), "false");
}

// The message in slot 2 (location 1's third) with these properties; the table gives location 1
// three slots after location 4's two.
void SetMarketingMessage(const std::string& properties) {
  MarketingState* state = Marketing_GetStateForTest();
  state->valid = 1;
  // Location 4 comes first in the table and takes messages 0 and 1; location 1 takes 2 to 4, so
  // its slot 2 is entry 4.
  qvMarketingMessage& m = state->messages[4];
  m.messageId = 77;
  m.bodyLength = 2;
  memcpy(m.body, "{}", 2);
  // The text is copied without an end mark, and bytes of a longer earlier message can remain
  // behind it. The length alone says where the properties end.
  m.extraLength = static_cast<uint32_t>(properties.size());
  memcpy(m.extra, properties.data(), properties.size());
}

TEST_F(LuiEngineItemsTest, MarketingMessagesFromTheirJson) {
  g_dbLoad.currentZone = 1;
  TestRegisterStringTable(MARKETING_TABLE, "4,a,2\n1,b,3\n");
  g_dbLoad.currentZone = 0;
  Dvar_RegisterInt(MARKETING_DVAR_ENABLED, "publisher variable", 1, 0, 1, 0);
  Dvar_SetIntByHash(MARKETING_DVAR_ENABLED, "publisher variable", 1);
  // SetUp already did this reset, but before the marketing table and the dvar existed; it is
  // repeated now that both are in place.
  Marketing_ResetForTest(nullptr);
  // Two fields that each readable message gets besides its own properties, in sorted order. The id
  // is a string although the message stores a number.
  const std::string id = "messageID=string:77 messageViewReported=boolean:false";
  // Only numbers, strings and booleans become fields; nested objects, lists and null are left out.
  // A list at the top level is valid JSON without named members, so just the two standard fields
  // remain. Broken or empty text gives no result. The last entry has 32 members, which with the
  // root makes 33 tokens, one more than fits.
  const struct {
    const char* json;
    std::string fields;  // sorted "key=type:value", or "none" for no result
  } cases[] = {
      {R"({"count": 3, "title": "Double XP", "shown": true})",
       "count=number:3 " + id + " shown=boolean:true title=string:Double XP"},
      {R"({"rate": 1.5, "off": false, "inner": {"a": 1}, "list": [1, 2], "gone": null})",
       id + " off=boolean:false rate=number:1.5"},
      {R"({})", id},
      {R"([1, 2])", id},
      {R"({"count": 3)", "none"},
      {R"({"a" 3})", "none"},
      {"", "none"},
      {R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"m":13,"n":14,"o":15,
"p":16,"q":17,"r":18,"s":19,"t":20,"u":21,"v":22,"w":23,"x":24,"y":25,"z":26,"A":27,"B":28,"C":29,"D":30,"E":31,"F":32})",
       "none"},
  };
  // pairs visits keys in no fixed order, so the fields are sorted before they are joined. The Lua
  // type is written out as well, because the number 3 and the string 3 would otherwise look the
  // same.
  const std::string dump =
      "(function(t) if t == nil then return 'none' end local f = {} for k, v in pairs(t) do f[#f + 1] = k .. '=' .. "
      "type(v) .. ':' .. tostring(v) end table.sort(f) return table.concat(f, ' ') end)(Engine.MarketingGetMessage(0, 1, 2))";
  for (const auto& c : cases) {
    SetMarketingMessage(c.json);
    EXPECT_EQ(Global(dump.c_str()), c.fields) << c.json;
  }
  // The root and 31 members fill the 32 tokens of the properties exactly.
  std::string full = "{";
  for (int i = 0; i < 31; i++) full += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
  full += "}";
  SetMarketingMessage(full);
  EXPECT_EQ(Global("Engine.MarketingGetMessage(0, 1, 2).m30"), "30");
  SetMarketingMessage(R"({"a": 1})");
  // Location 1 has the slots 0 to 2. Slot 3 and the unknown location 99 return no value at all,
  // whereas a wrong number of arguments, tested at the end, raises the error.
  EXPECT_EQ(Count("Engine.MarketingGetMessage(0, 1, 3)"), "0") << "past the location's slots";
  EXPECT_EQ(Count("Engine.MarketingGetMessage(0, 99, 2)"), "0");
  // The viewed mark is kept with the message and not in its JSON, so reading the message again
  // shows it as true.
  ASSERT_EQ(Run("Engine.MarketingReportMessageViewed(0, 1, 2)"), "");
  EXPECT_EQ(Global("tostring(Engine.MarketingGetMessage(0, 1, 2).messageViewReported)"), "true");
  ASSERT_EQ(Run("Engine.MarketingClearLocation(0, 1)"), "");
  EXPECT_EQ(Count("Engine.MarketingGetMessage(0, 1, 2)"), "0") << "cleared";
  EXPECT_EQ(Run("Engine.MarketingGetMessage(0, 1)"), "(empty)");
  EXPECT_EQ(Run("Engine.MarketingGetMessage(0, 1, 2, 3)"), "(empty)");
}

TEST_F(LuiEngineItemsTest, PopupAnswersStayOneWordOfOneLine) {
  // The answer becomes part of a console command line. A semicolon or line break would start a
  // second command and a quote would change how the words are split, so such answers queue
  // nothing, and neither does one of 2000 characters. The call itself still succeeds; only an
  // argument of the wrong type or number raises the error.
  const struct {
    const char* call;
    const char* queued;
  } cases[] = {
      {"Engine.PopupClosed(0, 'yes')", "cmd mr 0 yes\n"},
      {"Engine.PopupClosed(0, 5)", "cmd mr 0 5\n"},
      {"Engine.PopupClosed(0, 'a;quit')", ""},
      {"Engine.PopupClosed(0, 'a\\nquit')", ""},
      {"Engine.PopupClosed(0, 'a\\rb')", ""},
      {"Engine.PopupClosed(0, 'say \"hi')", ""},
      {"Engine.PopupClosed(0, string.rep('w', 2000))", ""},
  };
  for (const auto& c : cases) {
    // Empties the queue for each case, so the comparison sees only what this one call added.
    CmdBuf_Init();
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_EQ(std::string(CmdBuf_GetText(), CmdBuf_GetLength()), c.queued) << c.call;
  }
  const char* const refused[] = {"Engine.PopupClosed(0)", "Engine.PopupClosed('a', 'yes')", "Engine.PopupClosed(0, {})",
                                 "Engine.PopupClosed(0, 'yes', 1)"};
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
}

// A console command is a plain function without a context argument, so the count has to be kept
// outside the test.
int g_startLobbyRuns;
void StartLobby_f() { g_startLobbyRuns++; }

TEST_F(LuiEngineItemsTest, RestartLobbyOnlyFromARunningStartedParty) {
  // The command is registered with the address of this local, so it has to be removed before the
  // test returns.
  CmdFunction command = {};
  Cmd_AddCommand("xstartlobby", StartLobby_f, &command);
  g_startLobbyRuns = 0;
  PartyTestRecord party;
  // The lobby starts only in state 1 with both start flags set. When the dvar check is on, a host
  // who is in the party also blocks it: the same state and flags give 0 runs with hostInParty true
  // and 1 run with it false. With the check off, the host does not matter, as the first case
  // shows.
  const struct {
    int state;
    bool flag0, flag1, hostCheck, hostInParty;
    int runs;
  } cases[] = {
      {1, true, true, false, true, 1},  {0, true, true, false, false, 0}, {1, true, false, false, false, 0},
      {1, true, true, true, true, 0},   {1, true, true, true, false, 1},  {2, true, true, false, false, 0},
  };
  for (const auto& c : cases) {
    party.partyState = c.state;
    party.startFlags[0] = c.flag0;
    party.startFlags[1] = c.flag1;
    party.hostInParty = c.hostInParty;
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party);
    Dvar_SetIntByHash(0x7a91fb5d, "", c.hostCheck ? 1 : 0);
    // Counts each case on its own. The count is read right after the script, so the command has to
    // run within the call and not wait in the command queue.
    g_startLobbyRuns = 0;
    ASSERT_EQ(Run("Engine.RestartLobby()"), "");
    EXPECT_EQ(g_startLobbyRuns, c.runs) << c.state << c.flag1 << c.hostCheck << c.hostInParty;
  }
  Cmd_RemoveCommand("xstartlobby");
}

TEST_F(LuiEngineItemsTest, LocalClientsAndSmallRows) {
  // The 1500 letters come back as 1023, the most that a 1024-byte buffer holds with its end mark.
  // GetCurrentLocalClient is wrapped in select because it returns no value, which could not be
  // told from nil otherwise.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Engine.MaxLocalClientCount()", "1"},
      {"Engine.SplitscreenPlayerCount()", "1"},
      {"Engine.UsingSplitscreenUpscaling()", "false"},
      {"select('#', Engine.GetCurrentLocalClient())", "0"},
      {"Engine.GetControllerForLocalClient(0)", "0"},
      {"Engine.GetLootWeaponBaseName('iw6_knife')", "iw6_knife"},
      {"#Engine.GetLootWeaponBaseName(string.rep('k', 1500))", "1023"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.call), c.result) << c.call;
  // The starting value is not assumed; the test only compares with it. The refused call with an
  // extra argument must leave the toggled value, so the second comparison is again for a
  // difference.
  const bool before = GamerProfile_GetAimAssistLockon(0);
  ASSERT_EQ(Run("Engine.ToggleAimAssistLockon(0)"), "");
  EXPECT_NE(GamerProfile_GetAimAssistLockon(0), before);
  EXPECT_EQ(Run("Engine.ToggleAimAssistLockon(0, 1)"), "(empty)");
  EXPECT_NE(GamerProfile_GetAimAssistLockon(0), before) << "a refused call toggles nothing";
  ASSERT_EQ(Run("Engine.UpdateRankedPlayLeaderboard()"), "");
  EXPECT_EQ(LB_GetLastRankedPlayControllerForTest(), 0);
  ASSERT_EQ(Run("Engine.ComScoreRecordEvent(0, 'store_open', {a = 1})"), "");
  EXPECT_STREQ(ComScore_GetLastEventForTest()->name, "store_open");
  // The third argument has to be a table; a number there raises the error.
  EXPECT_EQ(Run("Engine.ComScoreRecordEvent(0, 'store_open', 5)"), "(empty)");
}

TEST_F(LuiEngineItemsTest, RankNamesFromTheRankTable) {
  // Column 0 holds the rank and column 5 its name, so rank 1 gives Corporal. The table ends at
  // rank 1, which leaves rank 7 without a row.
  TestRegisterStringTable("mp/rankTable.csv", "maxrank,2,-,-,-,-\n0,x,0,100,y,Private\n1,x,100,200,y,Corporal\n");
  // Below the maximum prestige a rank past the table has no name (at it, ranks climb on as paragon ranks).
  TestRegisterStringTable("mp/rankIconTable.csv", "maxprestige,10\n");
  EXPECT_EQ(Global("Engine.GetRankName(1, 0)"), "Corporal");
  EXPECT_EQ(Global("Engine.GetRankName(7, 0)"), "nil");
  EXPECT_EQ(Run("Engine.GetRankName(1)"), "(empty)");
}

// Lua hands the ring registered materials (light userdata); one without a streamed image is not
// kept, and clearing empties the ring.
TEST_F(LuiEngineItemsTest, CachedMaterialsGoToTheMaterialRing) {
  GfxImage streamed{}, resident{};
  // This field is the only difference between the two images, so it alone decides which material
  // the ring takes.
  streamed.streamingKind = 1;
  MaterialTextureDef streamedTexture{}, residentTexture{};
  streamedTexture.image = &streamed;
  residentTexture.image = &resident;
  Material a{}, b{};
  a.textureCount = b.textureCount = 1;
  a.textureTable = &streamedTexture;
  b.textureTable = &residentTexture;
  // Light userdata is just the address and Lua does not own it, so the materials have to outlive
  // the script calls. They are locals of this test.
  lua_pushlightuserdata(L, &a);
  lua_setglobal(L, "A");
  lua_pushlightuserdata(L, &b);
  lua_setglobal(L, "B");
  UI_ClearRememberedMaterials();
  // A string or a missing argument is passed over without an error, unlike in most rows tested
  // above, and takes no place in the ring.
  ASSERT_EQ(Run("Engine.CacheMaterial(A) Engine.CacheMaterial(B) Engine.CacheMaterial('x') Engine.CacheMaterial()"),
            "");
  EXPECT_EQ(UI_GetRememberedMaterial(0), &a);
  EXPECT_EQ(UI_GetRememberedMaterial(1), nullptr) << "a material without a streamed image is not kept";
  // The ring holds the plain address of a, so clearing it here also drops the pointer before the
  // local goes away.
  ASSERT_EQ(Run("Engine.ClearCachedMaterials()"), "");
  EXPECT_EQ(UI_GetRememberedMaterial(0), nullptr);
}

// A rifle with two attachments, and a pistol with none.
class LuiEngineWeaponFactsTest : public LuiEngineItemsTest {
 protected:
  // The base class has to be set up first. The weapon table is then emptied, so that it holds just
  // the two weapons defined here.
  void SetUp() override {
    LuiEngineItemsTest::SetUp();
    BG_ClearWeaponTable();
    // The names differ in case on purpose of the lookups: scripts ask for silencer and ACOG, and
    // both have to match.
    silencer_.name = "Silencer";
    scope_.name = "acog";
    attachments_[0] = &silencer_;
    attachments_[1] = &scope_;
    Define(&rifle_, "facts_rifle", 30, 90);
    // The attachments are attached before BG_SetupWeaponDef takes the definition into the table.
    rifle_.attachments = attachments_;
    rifle_.numAttachments = 2;
    Define(&pistol_, "facts_pistol", 12, 36);
    BG_SetupWeaponDef(&rifle_, nullptr, true);
    pistolIndex_ = BG_SetupWeaponDef(&pistol_, nullptr, true);
    // The player state belongs to the prediction code and is shared between tests, so it is zeroed
    // here and again in TearDown.
    ps_ = CG_PredictedPlayerState(0);
    *ps_ = PlayerState{};
  }
  // The weapon table refers to definitions that are members of this fixture, so it has to be
  // emptied before they are destroyed. The base teardown comes last, in the reverse order of
  // SetUp.
  void TearDown() override {
    *ps_ = PlayerState{};
    BG_ClearWeaponTable();
    LuiEngineItemsTest::TearDown();
  }
  // Gives a weapon its own ammo and clip names, so the two weapons share neither, and a maximum of
  // twice the starting ammo: 90 becomes 180 for the rifle.
  static void Define(WeaponDef* def, const char* name, int32_t clipSize, int32_t startAmmo) {
    def->internalName = name;
    def->ammoName = name;
    def->clipName = name;
    def->sharedAmmoCapName = "";
    def->altWeaponName = "";
    def->maxAmmo = startAmmo * 2;
    def->clipSize = clipSize;
    def->startAmmo = startAmmo;
  }
  AttachmentDef silencer_ = {}, scope_ = {};
  AttachmentDef* attachments_[2] = {};
  WeaponDef rifle_ = {}, pistol_ = {};
  uint32_t pistolIndex_ = 0;
  PlayerState* ps_ = nullptr;
};

TEST_F(LuiEngineWeaponFactsTest, WeaponFactsByName) {
  // Puts the pistol in the secondary off-hand slot, which the script reads as number 1 and gets
  // its clip size of 12. Slot 2 holds nothing and gives 0.
  ps_->offHandSecondary = pistolIndex_;
  // An unknown weapon name is answered with 0 or false and raises no error, so scripts cannot tell
  // it from a weapon with an empty clip. Attachment names are compared without regard to case, and
  // the pistol, which has no attachment list, supports none.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"Engine.GetWeaponStartAmmo('facts_rifle')", "90"},
      {"Engine.GetWeaponStartAmmo('no_such_gun')", "0"},
      {"Engine.GetWeaponClipSize('no_such_gun')", "0"},
      {"Engine.GetWeaponClipSize('facts_pistol')", "12"},
      {"Engine.GetOffhandWeaponClipSize(1)", "12"},
      {"Engine.GetOffhandWeaponClipSize(2)", "0"},
      {"Engine.DoesWeaponSupportAttachment('facts_rifle', 'silencer')", "true"},
      {"Engine.DoesWeaponSupportAttachment('facts_rifle', 'ACOG')", "true"},
      {"Engine.DoesWeaponSupportAttachment('facts_rifle', 'grip')", "false"},
      {"Engine.DoesWeaponSupportAttachment('facts_pistol', 'acog')", "false"},
      {"Engine.DoesWeaponSupportAttachment('no_such_gun', 'acog')", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.call), c.result) << c.call;
  EXPECT_EQ(Run("Engine.DoesWeaponSupportAttachment('facts_rifle')"), "(empty)");
  EXPECT_EQ(Run("Engine.GetWeaponStartAmmo()"), "(empty)");
}

}  // namespace
