// The item table and balances of a controller over a small statstable: a default item, a loot
// item, a loot item counted through a replacement, a seen-on-arrival item and a pawnable one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "online/services/qv_marketplace.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/player_data_sections.h"
#include "core/text/ddl_test_support.h"
#include "online/platform/live_error.h"
#include "online/platform/live_game_session.h"
#include "online/platform/live_user.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/loot.h"
#include "support/anim_test_assets.h"

namespace {

// Exercises the item table, the balances and the expired-item wrappers directly, with no lobby:
// tests store items or call the push handlers and read the result back. A row of the small
// statstable decides how an item behaves, and the two overflow GUIDs in the player data can
// reserve copies of it. The tables, the server time and the event senders are shared between
// tests, so the fixtures clear the tables on both sides of a test. Lists and balances read as
// empty until a fetch result is marked done.
constexpr uint32_t kDefault = 0x10, kLoot = 0x20, kCounted = 0x30, kSeen = 0x40, kPawn = 0x50;
constexpr uint32_t kNow = 1000000;
constexpr uint64_t kMe = 0x100;
uint32_t s_clockMs = 0;
uint32_t Clock() { return s_clockMs; }

// A statstable row with the GUID in column 49, the item source in 52 and the given cell.
std::string Row(uint32_t guid, const char* source, int column = -1, const char* cell = "") {
  std::string row;
  char id[16];
  snprintf(id, sizeof(id), "0x%x", guid);
  for (int c = 0; c < 62; c++) {
    if (c) row += ",";
    // The GUID and the source win over the given cell, and the default column of -1 matches no
    // column.
    row += c == 49 ? id : c == 52 ? source : c == column ? cell : "-";
  }
  return row + "\n";
}

// Left at its defaults this makes a permanent item, with neither an expiry date nor a duration.
// The source of 1 is what the listing test filters on.
InventoryItemHead Head(uint32_t id, uint32_t quantity, uint32_t expiry = INVENTORY_NO_EXPIRY,
                       int64_t duration = INVENTORY_NO_DURATION) {
  InventoryItemHead h = {};
  h.itemId = id;
  h.quantity = quantity;
  h.expiryTime = expiry;
  h.duration = duration;
  h.itemSource = 1;
  return h;
}

// The common data's two overflow GUIDs, at the root of a definition of their own.
struct OverflowData {
  // The builder stays a member beside def, so it lives as long as the definition it built.
  DDLDefBuilder b{"mp/overflow.ddl", 1};
  DDLDef* def;
  OverflowData() {
    b.Add(0, {.name = "lootOverflow", .type = DDL_UINT_TYPE, .bits = 32, .arraySize = 2});
    def = b.Build();
  }
};

class InventoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A zeroed image means both overflow entries start out at 0 for each test.
    image_.assign(static_cast<size_t>(overflow_.def->byteSize), 0);
    ASSERT_TRUE(DDL_BufferInit(image_.data(), overflow_.def->byteSize, overflow_.def, &context_, nullptr, nullptr));
    // The player data is given a pointer to context_, a member of the fixture, so TearDown
    // withdraws it before the fixture goes away.
    LiveStorage_SetPlayerDataForTest(0, &context_);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, overflow_.def, 0);
    // Runs once per process; later tests find the main thread already initialized.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    db_.Start();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    // Column 50 of kCounted names 0x20, which is kLoot, as its replacement. Column 56 marks kSeen
    // as seen on arrival, and column 61 makes kPawn pawnable.
    TestRegisterStringTable("mp/statstable.csv", Row(kDefault, "default") + Row(kLoot, "loot") +
                                                     Row(kCounted, "loot", 50, "0x20") + Row(kSeen, "loot", 56, "1") +
                                                     Row(kPawn, "loot", 61, "2"));
    Inventory_ClearTables();
    *LootService_GetForTest() = LootServiceForTest{};
    LiveStorage_SetServerTimeForTest(kNow);
  }
  void TearDown() override {
    Inventory_ClearTables();
    *LootService_GetForTest() = LootServiceForTest{};
    LiveStorage_SetPlayerDataForTest(0, nullptr);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
    db_.Stop();
  }
  TestAssetDatabase db_;
  OverflowData overflow_;
  std::vector<uint8_t> image_;
  DDLContext context_;
};

TEST_F(InventoryTableTest, OverflowEntriesReserveACopyAndDefaultItemsAreAlwaysHeld) {
  Inventory_StoreItem(0, Head(kLoot, 1), false, nullptr, 0);
  LiveStorage_SetLootOverflow(0, 0, kLoot);
  // The one copy is reserved by the overflow entry, so it is missing when overflow is respected
  // and present when it is not.
  EXPECT_FALSE(Inventory_FindItem(0, kLoot, true));
  EXPECT_TRUE(Inventory_FindItem(0, kLoot, false));
  EXPECT_EQ(Inventory_GetItemQuantity(0, kLoot, true), 0u);
  EXPECT_EQ(Inventory_GetItemQuantity(0, kLoot, false), 1u);
  // Both entries on a quantity of 1 still give 0, not a wrapped count.
  LiveStorage_SetLootOverflow(0, 1, kLoot);
  EXPECT_EQ(Inventory_GetItemQuantity(0, kLoot, true), 0u);
  // The replacement's quantity counts for the item naming it.
  EXPECT_EQ(Inventory_GetItemQuantity(0, kCounted, false), 1u);
  // kDefault was never stored: its row's source is enough to make it held, with a quantity of 1.
  EXPECT_TRUE(Inventory_FindItem(0, kDefault, true));
  EXPECT_EQ(Inventory_GetItemQuantity(0, kDefault, false), 1u);
  // A row alone does not make a loot item held.
  EXPECT_FALSE(Inventory_FindItem(0, kPawn, false));
  // The purchased variant is asked for first, overflow not respected.
  Inventory_StoreItem(0, Head(kPawn | INVENTORY_MTX_BIT, 1), false, nullptr, 0);
  // Replaces kLoot in entry 0, so the single purchased copy is now the reserved one. It is found
  // nevertheless, although the caller asks for overflow to be respected.
  LiveStorage_SetLootOverflow(0, 0, kPawn | INVENTORY_MTX_BIT);
  EXPECT_TRUE(Inventory_FindItemEither(0, kPawn, true));
}

TEST_F(InventoryTableTest, ExpiryByExpirationType) {
  // The type follows from which limits are set: 1 for none, 2 for a duration, 3 for both and 4 for
  // a date. A duration of 0 or less expires the item even with its date ahead, as the used-up
  // rental shows, and a date equal to the current time has already passed.
  struct Case {
    const char* name;
    uint32_t expiry;
    int64_t duration;
    uint32_t type;
    bool expired;
  } const cases[] = {
      {"permanent", INVENTORY_NO_EXPIRY, INVENTORY_NO_DURATION, 1, false},
      {"usage left", INVENTORY_NO_EXPIRY, 1, 2, false},
      {"usage of 0", INVENTORY_NO_EXPIRY, 0, 2, true},
      {"rental, date ahead", kNow + 1, 5, 3, false},
      {"rental used up", kNow + 1, -3, 3, true},
      {"date ahead", kNow + 1, INVENTORY_NO_DURATION, 4, false},
      {"date now", kNow, INVENTORY_NO_DURATION, 4, true},
      {"date passed", kNow - 1, INVENTORY_NO_DURATION, 4, true},
  };
  for (const Case& c : cases) {
    // Every case reuses kLoot, so the previous entry has to go first.
    Inventory_ClearTables();
    const int slot = Inventory_StoreItem(0, Head(kLoot, 1, c.expiry, c.duration), false, nullptr, 0);
    EXPECT_EQ(Inventory_GetItemExpirationType(0, kLoot), c.type) << c.name;
    EXPECT_EQ(Inventory_GetExpiryState(0, slot), c.expired) << c.name;
    EXPECT_EQ(Inventory_FindItem(0, kLoot, false), !c.expired) << c.name;
    uint32_t ids[4];
    EXPECT_EQ(Inventory_ListExpiredItems(0, ids, 4), c.expired && c.type != 1 ? 1 : 0) << c.name;
  }
  EXPECT_EQ(Inventory_GetItemExpirationType(0, 0x99), 0u) << "not held";
}

TEST_F(InventoryTableTest, TheTableHoldsOneItemFewerThanItsSlots) {
  // Fills slots 0 to INVENTORY_ITEM_MAX - 1 in order, so id 0x1000 + i lies in slot i.
  for (uint32_t i = 0; i < INVENTORY_ITEM_MAX; i++) ASSERT_GE(Inventory_StoreItem(0, Head(0x1000 + i, 1), false, nullptr, 0), 0);
  EXPECT_EQ(Inventory_StoreItem(0, Head(0x9000, 1), false, nullptr, 0), -1);
  EXPECT_EQ(Inventory_GrantItem(0, 0x9000, 1), -1);
  // A full table refuses only new ids. 0x1005 is already held, so it is replaced in its own slot
  // 5.
  EXPECT_EQ(Inventory_StoreItem(0, Head(0x1005, 7), false, nullptr, 0), 5);
  EXPECT_EQ(Inventory_GetItemQuantity(0, 0x1005, false), 7u);
  EXPECT_EQ(Inventory_GetItemCount(0), INVENTORY_ITEM_MAX);
  Inventory_RemoveItem(0, 0x1003);
  // Removing 0x1003 left slot 3 empty, and the other items keep their slots.
  EXPECT_EQ(Inventory_StoreItem(0, Head(0x9000, 1), false, nullptr, 0), 3) << "the freed slot is reused";
}

TEST_F(InventoryTableTest, OnlyTheFourCurrenciesAreKept) {
  Inventory_SetFetchResult(0, false, INVENTORY_RESULT_DONE);
  const uint32_t ids[] = {0, 30, 31, 20, 32, 21, 0xFFFFFFFF};
  // Each balance is 100 plus its id, so a value read back tells which currency it belongs to. The
  // ids 0, 21 and 0xFFFFFFFF are not kept.
  for (uint32_t id : ids) Inventory_SetCurrencyBalance(0, id, 100 + id);
  // Positions 1 to 4 stand for the currencies 30, 31, 20 and 32.
  EXPECT_EQ(Inventory_GetCurrencyBalance(0, 1), 130u);
  EXPECT_EQ(Inventory_GetCurrencyBalance(0, 2), 131u);
  EXPECT_EQ(Inventory_GetCurrencyBalance(0, 3), 120u);
  EXPECT_EQ(Inventory_GetCurrencyBalance(0, 4), 132u);
  EXPECT_EQ(Inventory_FindCurrency(0, 21, nullptr), -1);
  EXPECT_EQ(Inventory_FindCurrency(0, 0, nullptr), -1);
  Inventory_SetCurrencyBalance(0, 30, 5);
  qvCurrencyBalance found;
  // The index counts from 0, unlike the position used for reading a balance. Currency 30 was the
  // first one kept, as id 0 before it was refused.
  EXPECT_EQ(Inventory_FindCurrency(0, 30, &found), 0) << "replaced in place";
  EXPECT_EQ(found.balance, 5u);
  // The stored balance is hidden, not erased: the getter gives 0 while the fetch result is
  // anything but done.
  Inventory_SetFetchResult(0, false, 1);
  EXPECT_EQ(Inventory_GetCurrencyBalance(0, 1), 0u) << "not valid before the fetch is done";
}

TEST_F(InventoryTableTest, ListingSkipsAndCapsInSlotOrderAndNeedsACompleteFetch) {
  // Item 0x100 + i has quantity i + 1, so skipping five starts the list at 0x105 with a quantity
  // of 6.
  for (uint32_t i = 0; i < 10; i++) Inventory_StoreItem(0, Head(0x100 + i, i + 1), false, nullptr, 0);
  Inventory_StoreItem(0, Head(0x200, 1, kNow + 50, INVENTORY_NO_DURATION), false, nullptr, 0);
  InventoryListEntry out[16];
  EXPECT_EQ(Inventory_ListItems(0, out, 3, 5, INVENTORY_ANY_SOURCE), 0) << "before the fetch completed";
  Inventory_SetFetchResult(0, true, INVENTORY_RESULT_DONE);
  ASSERT_EQ(Inventory_ListItems(0, out, 3, 5, INVENTORY_ANY_SOURCE), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(out[i].itemId, 0x105u + i);
    EXPECT_EQ(out[i].value, 6u + i);
  }
  // Skipping ten leaves only the dated item. Its value is the expiry time, where the permanent
  // items above gave their quantity.
  ASSERT_EQ(Inventory_ListItems(0, out, 16, 10, 1), 1);
  EXPECT_EQ(out[0].expirationType, 4u);
  EXPECT_EQ(out[0].value, kNow + 50);
  EXPECT_EQ(Inventory_ListItems(0, out, 16, 0, 5), 0) << "no item of that source";
}

TEST_F(InventoryTableTest, SeenMarksScheduleOneUploadEach) {
  const int slot = Inventory_StoreItem(0, Head(kLoot, 1), true, nullptr, 0);
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 0u) << "a fresh slot is already unseen";
  Inventory_MarkItemSeen(0, kLoot);
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 1u);
  // The item was stored without custom data; marking it seen gives it a block of the full size.
  EXPECT_EQ(Inventory_GetItemSlot(0, slot)->customDataLength, INVENTORY_CUSTOM_DATA_SIZE);
  Inventory_MarkItemSeen(0, kLoot);
  // Seen again and then unseen: the count is of slots waiting for an upload, not of marks made.
  Inventory_MarkItemUnseen(0, kLoot);
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 1u) << "a slot already due is counted once";
  // Stored items arrive seen when their row says so, else keep the custom data's mark.
  const uint8_t seen[1] = {INVENTORY_SEEN_BIT};
  // This mark came with the item, so kPawn is neither new nor due for an upload.
  Inventory_StoreItem(0, Head(kPawn, 1), false, seen, 1);
  Inventory_StoreItem(0, Head(kSeen, 1), true, nullptr, 0);
  Inventory_SetFetchResult(0, true, INVENTORY_RESULT_DONE);
  uint32_t fresh[INVENTORY_ITEM_SLOTS];
  // kPawn is seen through its custom data and kSeen through its row, which leaves kLoot, last
  // marked unseen, as the one new item.
  ASSERT_EQ(Inventory_GetNewItems(0, fresh), 1);
  EXPECT_EQ(fresh[0], kLoot);
  Inventory_RemoveItem(0, kLoot);
  // Two slots were due before the removal, and removing an item takes its pending upload off the
  // count.
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 1u) << "kSeen's arrival mark is due; kLoot's went with it";
  Inventory_ClearTables();
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 0u);
}

TEST_F(InventoryTableTest, GrantsCountVersionsByTheChangeAndPlayTimeRunsDown) {
  Inventory_GrantItem(0, kLoot, 3);
  EXPECT_EQ(Inventory_GetItemSlot(0, 0)->head.version, 3);
  Inventory_GrantItem(0, kLoot, 1);
  // Granting one more copy moves the version by two, from 3 to 5, while setting the quantity to 9
  // below moves it by one, whatever the difference.
  EXPECT_EQ(Inventory_GetItemSlot(0, 0)->head.version, 5);
  Inventory_SetItemQuantity(0, kLoot, 9);
  EXPECT_EQ(Inventory_GetItemSlot(0, 0)->head.version, 6);
  EXPECT_EQ(Inventory_GetItemQuantity(0, kLoot, false), 9u);
  Inventory_StoreItem(0, Head(INVENTORY_DOUBLE_XP_ITEM, 1, INVENTORY_NO_EXPIRY, 100), false, nullptr, 0);
  Inventory_StoreItem(0, Head(INVENTORY_DOUBLE_LP_ITEM, 1, kNow + 10, 100), false, nullptr, 0);
  // Takes 130 from the first item's 100, since it has no expiry time. The stored duration goes to
  // -30, and only the double XP getter stops at 0.
  Inventory_ConsumePlayTime(0, 130);
  EXPECT_EQ(Inventory_GetItemDuration(0, INVENTORY_DOUBLE_XP_ITEM), -30);
  EXPECT_EQ(Inventory_GetDoubleXPDuration(0), 0) << "never below 0";
  EXPECT_EQ(Inventory_GetDoubleLPDuration(0), 100) << "an item with an expiry time keeps its duration";
}

// The "changed" events the menus were sent, as "controller:item".
std::vector<std::string> s_changed;
// Other event types are dropped. The list outlives a test, so its users clear it before they
// begin.
void NoteChanged(int controller, int eventType, uint32_t itemId) {
  if (eventType == INVENTORY_EVENT_CHANGED) s_changed.push_back(std::to_string(controller) + ":" + std::to_string(itemId));
}

TEST_F(InventoryTableTest, PushesUpdateRemoveAndGrant) {
  s_changed.clear();
  Inventory_SetEventSenders({NoteChanged, nullptr, nullptr});
  // One push with three outcomes: kLoot is not held and is added, kPawn is held and its quantity
  // of 0 removes it, and 0x777 is not held and is ignored.
  qvMarketplaceItem items[3];
  items[0].itemId = kLoot;
  items[0].quantity = 4;
  items[1].itemId = kPawn;
  items[1].quantity = 0;
  items[2].itemId = 0x777;
  items[2].quantity = 0;
  Inventory_StoreItem(0, Head(kPawn, 2), false, nullptr, 0);
  Inventory_OnItemsUpdated(0, 3, items);
  EXPECT_EQ(Inventory_GetItemQuantity(0, kLoot, false), 4u);
  EXPECT_FALSE(Inventory_FindItem(0, kPawn, false));
  EXPECT_EQ(Inventory_GetItemCount(0), 1u) << "quantity 0 of an item not held changes nothing";
  // A count of 0 with a null list is accepted and still tells controller 1's menus.
  Inventory_OnItemsUpdated(1, 0, nullptr);
  EXPECT_EQ(s_changed, (std::vector<std::string>{"0:0", "1:0"})) << "once a push, an empty one too";
  qvCurrencyBalance balances[2];
  balances[0].currency = 31;
  // The largest 32-bit value has to come back unchanged; currency 7 next to it is not one of those
  // kept.
  balances[0].balance = 0xFFFFFFFF;
  balances[1].currency = 7;
  balances[1].balance = 1;
  // Without a completed fetch the balance below would read as 0.
  Inventory_SetFetchResult(0, false, INVENTORY_RESULT_DONE);
  Inventory_OnCurrenciesUpdated(0, 2, balances);
  EXPECT_EQ(Inventory_GetCurrencyBalance(0, 2), 0xFFFFFFFFu);
  // A grant for a user no controller has changes nothing.
  Inventory_OnItemsGranted(0x1234567, 1, items);
  EXPECT_EQ(Inventory_GetItemQuantity(0, kLoot, false), 4u);
  EXPECT_EQ(s_changed.size(), 2u) << "nor tells the menus";
  Inventory_SetEventSenders({});
}

// Adds a signed-in player to the table fixture: pushes of expired items name a user id, and kMe
// leads to controller 0. The base SetUp runs first and the base TearDown last, so the wrappers are
// reset while the tables are still in place.
class ExpiredItemsTest : public InventoryTableTest {
 protected:
  void SetUp() override {
    InventoryTableTest::SetUp();
    Live_SetUserForTest(0, "me", kMe);
    Inventory_ResetExpiredItems(0);
    s_clockMs = 100000;
    LiveStorage_SetClockForTest(Clock);
  }
  void TearDown() override {
    Inventory_ResetExpiredItems(0);
    LiveStorage_SetClockForTest(nullptr);
    Live_SetUserForTest(0, nullptr, 0);
    InventoryTableTest::TearDown();
  }
};

TEST_F(ExpiredItemsTest, RepeatedIdsMakeNoWrapperAndAFourthSetIsDropped) {
  // b holds the ids of a in reverse order, and d repeats 0x1 from a. With a, c and d shown, no
  // wrapper is left for e.
  const uint32_t a[] = {0x1, 0x2}, b[] = {0x2, 0x1}, c[] = {0x3}, d[] = {0x4, 0x1}, e[] = {0x5};
  Inventory_OnExpiredItems(kMe, 2, a);
  Inventory_OnExpiredItems(kMe, 2, b);
  EXPECT_EQ(Inventory_CountExpiredWrappers(0, INVENTORY_WRAPPER_SHOWN), 1) << "both ids already shown";
  // An empty push makes no wrapper, whatever the pointer holds.
  Inventory_OnExpiredItems(kMe, 0, a);
  Inventory_OnExpiredItems(kMe, 1, c);
  Inventory_OnExpiredItems(kMe, 2, d);
  ASSERT_EQ(Inventory_CountExpiredWrappers(0, INVENTORY_WRAPPER_SHOWN), 3);
  const ExpiredItemsWrapper* third = Inventory_GetExpiredItemsWrapper(0, 2);
  ASSERT_EQ(third->count, 1u) << "only the new id";
  EXPECT_EQ(third->itemIds[0], 0x4u);
  Inventory_OnExpiredItems(kMe, 1, e);
  EXPECT_EQ(Inventory_CountExpiredWrappers(0, INVENTORY_WRAPPER_SHOWN), 3) << "no free wrapper: dropped";
  Inventory_OnExpiredItems(0x999, 1, e);
  EXPECT_EQ(Inventory_CountExpiredWrappers(0, INVENTORY_WRAPPER_SHOWN), 3) << "an unknown user changes nothing";
}

// The "inventory" events of new wrappers, as "controller:wrapper:count:last id".
std::vector<std::string> s_expired;
void NoteExpired(int controller, int wrapper, uint32_t count, uint32_t lastItemId) {
  s_expired.push_back(std::to_string(controller) + ":" + std::to_string(wrapper) + ":" + std::to_string(count) + ":" +
                      std::to_string(lastItemId));
}

TEST_F(ExpiredItemsTest, EachNewWrapperTellsTheMenusItsIndexTheIdsGivenAndTheLast) {
  s_expired.clear();
  // Only the third sender is set, the one for new wrappers; the other two stay null.
  Inventory_SetEventSenders({nullptr, nullptr, NoteExpired});
  const uint32_t a[] = {0x1, 0x2}, b[] = {0x2, 0x3, 0x9}, c[] = {0x1}, d[] = {0x4}, e[] = {0x5};
  Inventory_OnExpiredItems(kMe, 2, a);
  Inventory_OnExpiredItems(kMe, 3, b);  // 0x2 already shown: the wrapper takes two, the event counts three
  Inventory_OnExpiredItems(kMe, 1, c);  // nothing new: no wrapper, no event
  Inventory_OnExpiredItems(kMe, 1, d);
  Inventory_OnExpiredItems(kMe, 1, e);  // no free wrapper: dropped, no event
  Inventory_OnExpiredItems(0x999, 1, e);
  // The second entry ends in 3:9 because the event repeats the count and the last id as they were
  // pushed, although 0x2 was left out of the wrapper.
  EXPECT_EQ(s_expired, (std::vector<std::string>{"0:0:2:2", "0:1:3:9", "0:2:1:4"}));
  Inventory_SetEventSenders({});
}

// The lobby handler's entries: what each leaves in controller 0's inventory, for the local
// player and for a stranger (no local user) or controller -1.
TEST_F(ExpiredItemsTest, TheLobbysPushesChangeOnlyALocalPlayersInventory) {
  // The lambdas below capture these arrays by reference, so all the cases push the same data.
  qvMarketplaceItem items[1];
  items[0].itemId = kLoot;
  items[0].quantity = 3;
  qvCurrencyBalance balances[1];
  balances[0].currency = 31;
  balances[0].balance = 500;
  const uint32_t ids[] = {0x7};
  struct Case {
    const char* name;
    std::function<void()> push;
    bool changes;
  } const cases[] = {
      {"item list, controller 0", [&] { Inventory_OnItemListPush(0, 1, items); }, true},
      {"item list, controller -1", [&] { Inventory_OnItemListPush(-1, 1, items); }, false},
      {"records, controller 0", [&] { Inventory_OnItemRecordsPush(0, 1, balances); }, true},
      {"records, controller -1", [&] { Inventory_OnItemRecordsPush(-1, 1, balances); }, false},
      {"granted ids, the player", [&] { Store_OnItemsGranted(kMe, 9, 1, ids); }, true},
      {"granted ids, a stranger", [&] { Store_OnItemsGranted(0x999, 9, 1, ids); }, false},
      {"inventory event, the player", [&] { Store_OnInventoryEventPush(kMe, 3, 1, items); }, true},
      {"inventory event, a stranger", [&] { Store_OnInventoryEventPush(0x999, 3, 1, items); }, false},
  };
  Inventory_SetEventSenders({NoteChanged, nullptr, nullptr});
  for (const Case& c : cases) {
    // Undoes what an earlier case may have left: the item, the wrappers and the balance. A
    // leftover would make a refused push look accepted.
    Inventory_RemoveItem(0, kLoot);
    Inventory_ResetExpiredItems(0);
    Inventory_SetFetchResult(0, false, INVENTORY_RESULT_DONE);
    Inventory_SetCurrencyBalance(0, 31, 0);
    // Cleared after the clean-up, so that an event sent by the clean-up is not taken for the
    // push's.
    s_changed.clear();
    c.push();
    // The handlers act on different things, so one of three marks is enough: 3 copies of kLoot,
    // 500 in position 2 (currency 31) or one shown wrapper.
    const bool changed = Inventory_GetItemQuantity(0, kLoot, false) == 3 || Inventory_GetCurrencyBalance(0, 2) == 500 ||
                         Inventory_CountExpiredWrappers(0, INVENTORY_WRAPPER_SHOWN) == 1;
    EXPECT_EQ(changed, c.changes) << c.name;
    if (!c.changes) {
      EXPECT_TRUE(s_changed.empty()) << c.name << ": the menus are told nothing";
    }
  }
  Inventory_SetEventSenders({});
}

// The game session's end runs the expiry check through the hook the engine installs, only in an
// online game.
TEST_F(ExpiredItemsTest, TheEndOfAnOnlineGameSessionShowsItsExpiredItems) {
  // The date lies one second before the server time, so the item has expired before either session
  // ends.
  Inventory_StoreItem(0, Head(kLoot, 1, kNow - 1, INVENTORY_NO_DURATION), true, nullptr, 0);
  Live_SetGameSessionEndedHook(Inventory_OnSessionEnded);
  // Offline runs first: no wrapper exists yet, so the expected 0 shows that the hook did nothing.
  // The item is still there for the online round.
  for (bool online : {false, true}) {
    Live_SetOnlineGame(online);
    Live_EndGameSession(0);
    EXPECT_EQ(Inventory_CountExpiredWrappers(0, INVENTORY_WRAPPER_SHOWN), online ? 1 : 0) << online;
  }
  Live_SetOnlineGame(false);
  Live_SetGameSessionEndedHook(nullptr);
}

}  // namespace
