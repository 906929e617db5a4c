// The inventory's operations against the test lobby over a small statstable: crushes that wait
// for the server's pushes, purchases whose answer fills the tables, and the expired-item
// acknowledgement with its retry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_marketplace.h"
#include "online/services/qv_test_lobby.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_tasks.h"
#include "support/anim_test_assets.h"

namespace {

// Starts crushes, purchases and acknowledgements against a test lobby and pumps frames until their
// tasks settle. Fetch fills the tables first; the senders installed by SetUp then record task
// results and change events in s_results, which the tests clear before the step they measure. A
// scripted answer replaces the lobby's own for the next request, so no other task may be waiting
// to send when one is set. Server pushes are imitated by calling the inventory's handlers
// directly.
constexpr uint32_t kPawnA = 0x500, kPawnB = 0x501, kPlain = 0x502, kBought = 0x600;
constexpr uint64_t kMe = 0x100;
uint32_t s_nowMs = 1000;
uint32_t Clock() { return s_nowMs; }

std::string Row(uint32_t guid, const char* pawnable) {
  std::string row;
  char id[16];
  snprintf(id, sizeof(id), "0x%x", guid);
  // The 62 cells are columns 0 to 61: the GUID in 49, the item source in 52 and the pawnable flag
  // in the last. The rest hold a dash.
  for (int c = 0; c < 62; c++) {
    if (c) row += ",";
    row += c == 49 ? id : c == 52 ? "loot" : c == 61 ? pawnable : "-";
  }
  return row + "\n";
}

struct Results {
  std::vector<std::pair<int, bool>> seen;  // task type, success
  int changed = 0;
};
// Kept at file scope so that the senders' lambdas, which capture nothing, can reach it.
Results s_results;

class InventoryOperationsTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    // A static initializer runs once per process, so later tests do not set up the main thread
    // again.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    db_.Start();
    // The table is registered once the database runs and before the inventory is initialized.
    TestRegisterStringTable("mp/statstable.csv",
                            Row(kPawnA, "1") + Row(kPawnB, "1") + Row(kPlain, "0") + Row(kBought, "0"));
    s_nowMs = 1000;
    LiveStorage_SetClockForTest(Clock);
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    Inventory_Initialize();
    s_results = Results{};
    InventoryEventSenders senders = {};
    senders.taskResult = [](int, int type, bool success) { s_results.seen.push_back({type, success}); };
    senders.event = [](int, int type, uint32_t) { s_results.changed += type == INVENTORY_EVENT_CHANGED; };
    Inventory_SetEventSenders(senders);
  }
  void TearDown() override {
    // The senders go first, so nothing the resets below do can be recorded.
    Inventory_SetEventSenders({});
    Inventory_ResetController(0);
    Inventory_ResetExpiredItems(0);
    LiveStorage_SetClockForTest(nullptr);
    zqLobbyConnection_ResetForTest();
    zqLobbyService_SetForTest(nullptr);
    db_.Stop();
    QvLoggedInLobbyTest::TearDown();
  }
  // The lobby holds the two pawnable items (3 and 2 copies), a plain one and 2700 of currency 30;
  // the bought item costs 900 of it.
  void Fetch() {
    // The lobby takes decimal ids: 1280, 1281 and 1282 are kPawnA, kPawnB and kPlain, and 1536 is
    // kBought.
    ASSERT_EQ(lobby.Control("{\"cmd\": \"inventory\", \"owner\": [77, \"steam\"], \"items\": [[1280, 3], [1281, 2], "
                            "[1282, 1]], \"currencies\": [[30, 2700]], \"prices\": {\"1536\": [30, 900]}}"),
              "{\"ok\": true}");
    Inventory_RequestInitialFetch(0);
    // Ready, and the expiry notice the complete list asks for answered (so that it takes no
    // scripted answer meant for a later call).
    ASSERT_TRUE(PumpUntil([] {
      Inventory_Frame(false);
      return Inventory_IsReady(0) && Inventory_GetTaskRecord(0, INVENTORY_TASK_EXPIRY_NOTICE)->result == INVENTORY_RESULT_DONE;
    }));
    // The fetch itself reports a change, so the record is emptied before the test proper begins.
    s_results = Results{};
  }
  // Tells only that the task is no longer busy, not how it ended; the outcome is read through
  // Reported.
  bool Settle(uint32_t type) {
    return PumpUntil([type] {
      Inventory_Frame(false);
      return !Inventory_IsTaskBusy(0, type);
    });
  }
  std::string Arrived() { return lobby.Control("{\"cmd\": \"arrived\"}"); }
  // Goes straight to the handler without the lobby, which lets a test choose the moment the push
  // arrives.
  static void PushItem(uint32_t id, uint32_t quantity) {
    qvMarketplaceItem item;
    item.itemId = id;
    item.quantity = quantity;
    Inventory_OnItemsUpdated(0, 1, &item);
  }
  static void PushBalance() {
    qvCurrencyBalance balance;
    balance.currency = 30;
    // The balance is 2800 in every round, so what completes a crush is the arrival of the push and
    // not a changed amount.
    balance.balance = 2800;
    Inventory_OnCurrenciesUpdated(0, 1, &balance);
  }
  static int Reported(int type, bool success) {
    int n = 0;
    for (const auto& r : s_results.seen) n += r.first == type && r.second == success;
    return n;
  }

  TestAssetDatabase db_;
};

// The task, the balance push and the item push may come in any order; the crush reports
// success when the last of them is in, and only then.
TEST_F(InventoryOperationsTest, ACrushSucceedsOnceItsTaskAndBothPushesAreIn) {
  // Fetch's own ASSERTs return only from Fetch; this wrapper stops the test as well.
  ASSERT_NO_FATAL_FAILURE(Fetch());
  EXPECT_TRUE(Inventory_HasDuplicateItemsToCrush(0));
  const InventoryCrushPair plain = {kPlain, 1}, tooMany = {kPawnA, 4};
  EXPECT_FALSE(Inventory_CrushItems(0, &plain, 1)) << "not pawnable";
  EXPECT_FALSE(Inventory_CrushItems(0, &tooMany, 1)) << "more than held";
  enum Step { TASK, BALANCE, ITEM };
  // The task's answer takes the first, the middle and the last place in turn.
  const struct {
    const char* name;
    Step order[3];
  } cases[] = {
      {"task, balance, item", {TASK, BALANCE, ITEM}},
      {"balance, task, item", {BALANCE, TASK, ITEM}},
      {"item, balance, task", {ITEM, BALANCE, TASK}},
  };
  for (const auto& c : cases) {
    s_results = Results{};
    const InventoryCrushPair pair = {kPawnA, 1};
    ASSERT_TRUE(Inventory_CrushItems(0, &pair, 1)) << c.name;
    EXPECT_FALSE(Inventory_CrushItems(0, &pair, 1)) << c.name << ": the first still runs";
    for (int i = 0; i < 3; i++) {
      // Checked before every step, so a success reported one step early is caught.
      EXPECT_EQ(Reported(INVENTORY_TASK_CRUSH, true), 0) << c.name << " before step " << i;
      if (c.order[i] == TASK) {
        ASSERT_TRUE(Settle(INVENTORY_TASK_CRUSH)) << c.name;
      } else if (c.order[i] == BALANCE) {
        PushBalance();
      } else {
        // An update for an item that was not crushed must not count as the awaited item push.
        PushItem(kPawnB, 2);  // not an awaited id
        EXPECT_EQ(Reported(INVENTORY_TASK_CRUSH, true), 0) << c.name;
        PushItem(kPawnA, 3);
      }
    }
    // Gives the inventory another frame after the last step before the final count is taken.
    ASSERT_TRUE(Settle(INVENTORY_TASK_CRUSH));
    EXPECT_EQ(Reported(INVENTORY_TASK_CRUSH, true), 1) << c.name;
    PushBalance();
    PushItem(kPawnA, 3);
    EXPECT_EQ(Reported(INVENTORY_TASK_CRUSH, true), 1) << c.name << ": later pushes report nothing";
  }
  EXPECT_NE(Arrived().find("\"lines\": [[1280, 1]], \"event\": \"crush\""), std::string::npos);

  s_results = Results{};
  // Set once the earlier crushes have settled, so that the next crush is the request that takes
  // it.
  Script("{\"code\": 17}");
  const InventoryCrushPair pair = {kPawnB, 1};
  ASSERT_TRUE(Inventory_CrushItems(0, &pair, 1));
  ASSERT_TRUE(Settle(INVENTORY_TASK_CRUSH));
  EXPECT_EQ(Reported(INVENTORY_TASK_CRUSH, false), 1);
  // These two pushes would complete a crush whose task had succeeded.
  PushBalance();
  PushItem(kPawnB, 1);
  EXPECT_EQ(Reported(INVENTORY_TASK_CRUSH, true), 0) << "a failed crush waits for nothing";
}

TEST_F(InventoryOperationsTest, CrushingDuplicatesKeepsOneOfEachPawnableItem) {
  ASSERT_NO_FATAL_FAILURE(Fetch());
  ASSERT_TRUE(Inventory_CrushDuplicateItems(0));
  ASSERT_TRUE(Settle(INVENTORY_TASK_CRUSH));
  // Of 3 and 2 copies, 2 and 1 are crushed. kPlain is not pawnable and does not appear in the
  // lines.
  EXPECT_NE(Arrived().find("\"lines\": [[1280, 2], [1281, 1]], \"event\": \"crush\""), std::string::npos) << Arrived();
}

TEST_F(InventoryOperationsTest, APurchaseFillsTheBalancesAndItemsFromItsAnswer) {
  ASSERT_NO_FATAL_FAILURE(Fetch());
  // At 900 apiece, two copies take 2700 down to 900, and a third takes it to 0 with 3 copies held.
  // No push is made, so the figures come from the purchase's answer.
  const struct {
    uint32_t quantity, held, balance;
  } steps[] = {{2, 2, 900}, {1, 3, 0}};
  for (const auto& step : steps) {
    s_results = Results{};
    ASSERT_TRUE(Inventory_PurchaseItem(0, kBought, step.quantity));
    EXPECT_FALSE(Inventory_PurchaseItem(0, kBought, 1)) << "the first still runs";
    ASSERT_TRUE(Settle(INVENTORY_TASK_PURCHASE));
    EXPECT_EQ(Reported(INVENTORY_TASK_PURCHASE, true), 1) << step.quantity;
    EXPECT_EQ(Inventory_GetItemQuantity(0, kBought, false), step.held);
    EXPECT_EQ(Inventory_GetCurrencyBalance(0, 1), step.balance);
  }
  s_results = Results{};
  Script("{\"code\": 17}");
  // The purchase starts even with a balance of 0: the call does not turn it down for lack of
  // currency, and the failure comes from the answer.
  ASSERT_TRUE(Inventory_PurchaseItem(0, kBought, 1));
  ASSERT_TRUE(Settle(INVENTORY_TASK_PURCHASE));
  EXPECT_EQ(Reported(INVENTORY_TASK_PURCHASE, false), 1);
  EXPECT_EQ(Inventory_GetItemQuantity(0, kBought, false), 3u) << "a failed purchase changes nothing";
}

// A failed acknowledgement goes back to the acknowledged state and is sent again after the
// back-off; its success removes the items, frees the wrapper and tells the menus.
TEST_F(InventoryOperationsTest, AnAcknowledgementRemovesTheItemsAndAFailedOneIsSentAgainAfterTheBackoff) {
  ASSERT_NO_FATAL_FAILURE(Fetch());
  Live_SetUserForTest(0, "me", kMe);
  InventoryItemHead head = {};
  head.itemId = kPlain;
  head.quantity = 1;
  // Expiry dates are compared with the server time, which is separate from the s_nowMs clock that
  // times the back-off.
  LiveStorage_SetServerTimeForTest(1000000);
  head.expiryTime = 999999;  // past
  // With no duration set, the date alone decides that the item has expired.
  head.duration = INVENTORY_NO_DURATION;
  // kPlain is already held from the fetch; storing it again replaces that entry with one whose
  // date has passed.
  ASSERT_GE(Inventory_StoreItem(0, head, false, nullptr, 0), 0);
  ASSERT_TRUE(Inventory_CheckExpiredItems(0));
  EXPECT_EQ(Inventory_GetTaskRecord(0, INVENTORY_TASK_EXPIRY_NOTICE)->result, 1u) << "the check asks for the expiry notice";
  // The notice has to be answered before the failure is scripted, or it would take the answer
  // meant for the acknowledgement.
  ASSERT_TRUE(PumpUntil([&] {
    Inventory_Frame(false);
    return Inventory_GetTaskRecord(0, INVENTORY_TASK_EXPIRY_NOTICE)->result == INVENTORY_RESULT_DONE;
  }));
  auto acknowledgements = [&] {
    const std::string arrived = Arrived();
    int n = 0;
    for (size_t at = arrived.find("\"acknowledge\""); at != std::string::npos; at = arrived.find("\"acknowledge\"", at + 1)) n++;
    return n;
  };
  Inventory_Frame(false);
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_ACKNOWLEDGE)) << "not acknowledged by the player yet";
  Inventory_AcknowledgeExpiredItemsWrapper(0, 0);
  Inventory_Frame(true);
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_ACKNOWLEDGE)) << "not while a match is played";
  // Set only now, since the two frames above send no acknowledgement.
  Script("{\"code\": 17}");
  Inventory_Frame(false);
  // The frame that starts the task also moves the wrapper on, out of the acknowledged state.
  EXPECT_EQ(Inventory_GetExpiredItemsWrapper(0, 0)->state, INVENTORY_WRAPPER_SENDING);
  ASSERT_TRUE(Settle(INVENTORY_TASK_ACKNOWLEDGE));
  // Back in this state the wrapper is sent again by a later frame without the player acknowledging
  // twice. The item stays held until a success.
  EXPECT_EQ(Inventory_GetExpiredItemsWrapper(0, 0)->state, INVENTORY_WRAPPER_ACKNOWLEDGED);
  EXPECT_EQ(Inventory_GetItemQuantity(0, kPlain, false), 1u);
  s_nowMs += 1999;
  Inventory_Frame(false);
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_ACKNOWLEDGE)) << "within the 2 s back-off";
  s_nowMs += 1;
  // Cleared here so that the change counted below belongs to the successful retry.
  s_results = Results{};
  Inventory_Frame(false);
  EXPECT_TRUE(Inventory_IsTaskBusy(0, INVENTORY_TASK_ACKNOWLEDGE));
  ASSERT_TRUE(Settle(INVENTORY_TASK_ACKNOWLEDGE));
  EXPECT_EQ(acknowledgements(), 1) << "the scripted failure was answered before the lobby recorded it";
  EXPECT_NE(Arrived().find("\"ids\": [1282], \"event\": \"acknowledge\""), std::string::npos);
  EXPECT_EQ(Inventory_GetItemQuantity(0, kPlain, false), 0u);
  EXPECT_EQ(Inventory_GetExpiredItemsWrapper(0, 0), nullptr) << "no wrapper in use: the record is cleared";
  EXPECT_EQ(s_results.changed, 1);
  // The fixture resets neither the user nor the server time, so the test does.
  Live_SetUserForTest(0, nullptr, 0);
  LiveStorage_SetServerTimeForTest(0);
}

}  // namespace
