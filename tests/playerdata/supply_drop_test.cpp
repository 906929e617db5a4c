// The server's replies to the JSON actions: which balances and items they change, what the
// menus are handed, and the replies passed over.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_marketplace.h"
#include "playerdata/inventory.h"
#include "playerdata/loot.h"

namespace {

// What the menus were handed.
struct Dispatched {
  // A count of 0 with controller -1 means nothing was dispatched since the last reset, as no test
  // uses a negative controller.
  int controller = -1, count = 0;
  SupplyDropResult result = {};
} s_dispatched;

// Counts each call and copies the result, so a test can read it after the dispatcher has returned.
// A null result is recorded as an empty one and still counts.
void Capture(int controller, const SupplyDropResult* result) {
  s_dispatched.controller = controller;
  s_dispatched.count++;
  s_dispatched.result = result ? *result : SupplyDropResult{};
}

// Gives each test a known inventory for controller 1 and records what is dispatched through
// Capture. The base class is set up first and torn down last, around the inventory and the event
// senders.
class SupplyDropReplyTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    q7test::QvMemoryTest::SetUp();
    Hold();
    s_dispatched = {};
    Loot_SetEventSenders({nullptr, Capture});
  }
  // Controller 1 holds a supply drop and five of item 12, and its balances are fetched.
  static void Hold() {
    // Clearing first lets a test call this again between cases without quantities adding up.
    Inventory_ClearTables();
    // 16778339 is 0x1000463, the item of supply drop kind 0.
    Inventory_GrantItem(1, 16778339, 1);
    Inventory_GrantItem(1, 12, 5);
    Inventory_SetFetchResult(1, false, INVENTORY_RESULT_DONE);
  }
  void TearDown() override {
    Inventory_ClearTables();
    // The senders are cleared so that no later test reaches Capture.
    Loot_SetEventSenders({});
    q7test::QvMemoryTest::TearDown();
  }
  // What controller 1 holds, as "i id quantity" in slot order, then its non-zero balances as
  // "c currency balance".
  static std::vector<std::string> Held() {
    std::vector<std::string> out;
    for (int slot = 0; slot < INVENTORY_ITEM_SLOTS; slot++) {
      const InventoryItem* item = Inventory_GetItemSlot(1, slot);
      // An item id of 0 marks an empty slot.
      if (item->head.itemId)
        out.push_back("i " + std::to_string(item->head.itemId) + " " + std::to_string(item->head.quantity));
    }
    // Currency ids by slot, so slot 3 prints as "c 20". Slot 0 belongs to unknown ids and is
    // skipped. The array ends at slot 4 and must grow with INVENTORY_CURRENCY_SLOTS.
    const uint32_t ids[] = {0, 30, 31, 20, 32};
    for (uint32_t slot = 1; slot < INVENTORY_CURRENCY_SLOTS; slot++)
      if (const uint32_t b = Inventory_GetCurrencyBalance(1, slot)) out.push_back("c " + std::to_string(ids[slot]) + " " + std::to_string(b));
    return out;
  }
};

// Consumed quantities are what remains, not what is taken away: item 12 goes from 5 to 3, and the
// drop's 0 removes it. A granted balance is the one before plus the delta, 100 + 50 = 150, while
// 10 - 20 is refused. That refusal still dispatches once, whereas ReportCurrency changes balances
// without any dispatch.
TEST_F(SupplyDropReplyTest, EachReplyChangesWhatItNamesAndPassesOverTheRest) {
  struct Case {
    const char* name;
    const char* reply;
    std::vector<std::string> held;
    int dispatches;
  } const cases[] = {
      {"currencies by id; an unknown id and a bad shape change nothing",
       R"({"Action": "ReportCurrency", "Currencies": {"30": {"new_balance": 2700}, "20": {"new_balance": 5},
           "99": {"new_balance": 1}, "31": {"new_balance": "7"}, "x": {"new_balance": 1}, "32": 4}})",
       {"i 16778339 1", "i 12 5", "c 30 2700", "c 20 5"}, 0},
      {"the action's name in any case", R"({"action": 1, "Action": "rePORTcurrency", "Currencies": {"31": {"new_balance": 9}}})",
       {"i 16778339 1", "i 12 5", "c 31 9"}, 0},
      {"grants, balances, then consumption, in that order",
       R"({"Action": "ConsumeSupplyDrop",
           "ConsumedItems": [{"item_id": 16778339, "item_quantity": 0}, {"item_id": 12, "item_quantity": 3}],
           "GrantedCurrencies": [{"currency_id": 30, "balance_before": 100, "balance_delta": 50}],
           "GrantedItems": [{"item_id": 500, "item_quantity": 1}, {"item_id": -1, "item_quantity": 1},
                            {"item_id": 501, "item_quantity": 2.5}, {"item_quantity": 1}]})",
       {"i 12 3", "i 500 1", "c 30 150"}, 1},
      {"a balance below zero is not set", R"({"Action": "ConsumeSupplyDrop",
           "GrantedCurrencies": [{"currency_id": 20, "balance_before": 10, "balance_delta": -20}]})",
       {"i 16778339 1", "i 12 5"}, 1},
      {"another action", R"({"Action": "OpenSomethingElse", "GrantedItems": [{"item_id": 5, "item_quantity": 1}]})", {"i 16778339 1", "i 12 5"}, 0},
      {"an action name over 64 characters",
       R"({"Action": "ConsumeSupplyDropConsumeSupplyDropConsumeSupplyDropConsumeSupplyDrop"})", {"i 16778339 1", "i 12 5"}, 0},
      {"the action not a string", R"({"Action": ["ConsumeSupplyDrop"]})", {"i 16778339 1", "i 12 5"}, 0},
      {"not JSON", R"({"Action": "ConsumeSupplyDrop", )", {"i 16778339 1", "i 12 5"}, 0},
      {"not an object", R"(["ConsumeSupplyDrop"])", {"i 16778339 1", "i 12 5"}, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from the same holdings, since replies change them.
    Hold();
    s_dispatched = {};
    Commerce_OnJsonActionReply(1, qvCommerceJsonAction(c.reply));
    EXPECT_EQ(Held(), c.held) << c.name;
    EXPECT_EQ(s_dispatched.count, c.dispatches) << c.name;
  }
}

// The result handed to the menus has room for fewer items than a reply may grant: ids 700 to 705
// all reach the inventory, but only 700 to 703 are listed.
TEST_F(SupplyDropReplyTest, AReplyGrantingSixItemsGrantsAllAndListsFour) {
  std::string items;
  for (int i = 0; i < 6; i++) items += std::string(i ? "," : "") + "{\"item_id\": " + std::to_string(700 + i) + ", \"item_quantity\": 1}";
  const std::string reply = R"({"Action": "ConsumeSupplyDrop", "GrantedItems": [)" + items +
                            R"(], "GrantedCurrencies": [{"currency_id": 20, "balance_before": 0, "balance_delta": 100},
                                                        {"currency_id": 77, "balance_before": 0, "balance_delta": 3}]})";
  SupplyDrop_OnActionPush(1, "kvr_pc_steam", qvCommerceJsonAction(reply.c_str()));
  EXPECT_EQ(Inventory_GetItemCount(1), 8u) << "all six granted beside the two held";
  // Balances are read by slot, and slot 3 is currency 20.
  EXPECT_EQ(Inventory_GetCurrencyBalance(1, 3), 100u);
  ASSERT_EQ(s_dispatched.count, 1);
  EXPECT_EQ(s_dispatched.controller, 1);
  const SupplyDropResult& r = s_dispatched.result;
  // Asserted rather than expected, because the fourth entry is read next.
  ASSERT_EQ(r.itemCount, 4u);
  EXPECT_EQ(r.items[3], 703u);
  // Both currencies are listed; the unknown one in slot 0.
  ASSERT_EQ(r.currencyCount, 2u);
  EXPECT_EQ(r.currencies[0].slot, 3u);
  EXPECT_EQ(r.currencies[0].amount, 100);
  EXPECT_EQ(r.currencies[1].slot, 0u);
}

// Holding one drop is enough whatever the balance; otherwise the balance in the price's own
// currency must be at least the price. Kinds without a price cannot be opened even with 100000.
TEST_F(SupplyDropReplyTest, AKindOpensWhenHeldOrWhenItsBalanceCoversThePrice) {
  struct Case {
    const char* name;
    int kind;
    uint32_t held;  // quantity of the kind's drop
    uint32_t currency, balance;
    bool canOpen;
  } const cases[] = {
      {"none held, slot-1 balance exactly the price", 0, 0, 30, 2700, true},
      {"none held, one short", 0, 0, 30, 2699, false},
      {"held, no balance", 1, 1, 30, 0, true},
      {"kind 1 costs more", 1, 0, 30, 2700, false},
      {"kind 2 is paid from slot 3", 2, 0, 20, 100, true},
      {"kind 2 not from slot 1", 2, 0, 30, 100000, false},
      {"another kind", 3, 0, 30, 100000, false},
      {"a negative kind", -1, 0, 30, 100000, false},
  };
  for (const Case& c : cases) {
    // Hold is not used here, as its drop would let kind 0 open at any balance.
    Inventory_ClearTables();
    Inventory_SetFetchResult(1, false, INVENTORY_RESULT_DONE);
    const uint32_t item = Loot_GetSupplyDropItemId(c.kind);
    if (c.held) Inventory_GrantItem(1, item, c.held);
    // Setting takes the currency id, such as 20, while reading a balance takes the slot, such as
    // 3.
    Inventory_SetCurrencyBalance(1, c.currency, c.balance);
    EXPECT_EQ(Loot_CanOpenSupplyDrop(1, c.kind), c.canOpen) << c.name;
  }
}

// The price charged and the price shown can differ: 2700 is shown as 10 and 8100 as 30, but 100
// stays 100. An unknown kind gives item 0 and an empty price.
TEST(SupplyDropKindTest, PricesAndTheirDisplay) {
  struct Case {
    int kind;
    uint32_t itemId;
    LootPrice price, shown;
  } const cases[] = {
      {0, 0x1000463, {1, 2700}, {1, 10}},
      {1, 0x1000464, {1, 8100}, {1, 30}},
      {2, 0x100046B, {3, 100}, {3, 100}},
      {3, 0, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Loot_GetSupplyDropItemId(c.kind), c.itemId) << c.kind;
    const LootPrice price = Loot_GetSupplyDropPrice(c.kind), shown = Loot_GetSupplyDropDisplayPrice(c.kind);
    // Type and amount are joined into one number, so {1, 2700} compares as 102700. This is
    // unambiguous while amounts stay below 100000.
    EXPECT_EQ(price.currencyType * 100000 + price.amount, c.price.currencyType * 100000 + c.price.amount) << c.kind;
    EXPECT_EQ(shown.currencyType * 100000 + shown.amount, c.shown.currencyType * 100000 + c.shown.amount) << c.kind;
  }
}

// Slot 0 is the answer for every id outside the four known ones, including 0 and the largest
// 32-bit value.
TEST(InventoryCurrencyTest, EachCurrencyIdHasItsSlot) {
  struct Case {
    uint32_t id, slot;
  } const cases[] = {{30, 1}, {31, 2}, {20, 3}, {32, 4}, {0, 0}, {21, 0}, {0xFFFFFFFF, 0}};
  for (const Case& c : cases) EXPECT_EQ(Inventory_GetCurrencyIndex(c.id), c.slot) << c.id;
}

}  // namespace
