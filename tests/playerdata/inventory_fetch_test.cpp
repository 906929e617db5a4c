// The inventory's fetches against the test lobby: the balances, the item list page by page
// (pages of 100; a full page asks for the next at once), a failed page that restarts at page 1
// after the back-off, and fetches that wait while a match is played.
#include <gtest/gtest.h>

#include <string>

#include "online/platform/live_error.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_tasks.h"

namespace {

uint32_t s_nowMs = 1000;
uint32_t Clock() { return s_nowMs; }

class InventoryFetchTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    s_nowMs = 1000;
    LiveStorage_SetClockForTest(Clock);
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    Inventory_Initialize();
  }
  void TearDown() override {
    Inventory_ResetController(0);
    LiveStorage_SetClockForTest(nullptr);
    zqLobbyConnection_ResetForTest();
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // The lobby holds count items 0x500.. of quantity 2 and two balances; the pages listed fail
  // once.
  void Hold(int count, const std::string& failPages = "") {
    std::string items;
    for (int i = 0; i < count; i++) items += std::string(i ? "," : "") + "[" + std::to_string(0x500 + i) + ", 2]";
    ASSERT_EQ(lobby.Control("{\"cmd\": \"inventory\", \"owner\": [77, \"steam\"], \"items\": [" + items +
                            "], \"currencies\": [[30, 2700], [20, 5]], \"fail_pages\": [" + failPages + "]}"),
              "{\"ok\": true}");
  }
  bool FrameUntilReady() {
    return PumpUntil([] {
      Inventory_Frame(false);
      return Inventory_IsReady(0);
    });
  }
};

TEST_F(InventoryFetchTest, PagesOf100ArriveUntilAShortOneAndTheBalancesWithThem) {
  const int counts[] = {0, 100, 250};
  for (int count : counts) {
    Inventory_Initialize();
    Hold(count);
    EXPECT_FALSE(Inventory_IsReady(0));
    Inventory_RequestInitialFetch(0);
    ASSERT_TRUE(FrameUntilReady()) << count;
    EXPECT_EQ(Inventory_GetItemCount(0), static_cast<uint32_t>(count)) << count;
    EXPECT_EQ(Inventory_GetCurrencyBalance(0, 1), 2700u) << count;
    EXPECT_EQ(Inventory_GetCurrencyBalance(0, 3), 5u) << count;
    if (count) {
      EXPECT_EQ(Inventory_GetItemQuantity(0, 0x500 + count - 1, false), 2u) << count;
    }
  }
}

TEST_F(InventoryFetchTest, AFailedPageRestartsAtPage1AfterTheBackoff) {
  Hold(350, "[4, 17]");
  Inventory_RequestInitialFetch(0);
  ASSERT_TRUE(PumpUntil([] {
    Inventory_Frame(false);
    const InventoryTaskRecord* r = Inventory_GetTaskRecord(0, INVENTORY_TASK_ITEM_FETCH);
    return r->result == 1 && r->attempts == 1 && !r->busy;
  }));
  EXPECT_EQ(Inventory_GetItemCount(0), 300u);
  EXPECT_FALSE(Inventory_IsReady(0));
  s_nowMs += 1999;
  Inventory_Frame(false);
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_ITEM_FETCH)) << "within the 2 s back-off";
  s_nowMs += 1;
  Inventory_Frame(false);
  EXPECT_TRUE(Inventory_IsTaskBusy(0, INVENTORY_TASK_ITEM_FETCH));
  ASSERT_TRUE(PumpUntil([] {
    Inventory_Frame(false);
    return Inventory_GetTaskRecord(0, INVENTORY_TASK_ITEM_FETCH)->result == INVENTORY_RESULT_DONE;
  }));
  EXPECT_EQ(Inventory_GetItemCount(0), 350u) << "pages 1 to 3 again, then page 4";
}

TEST_F(InventoryFetchTest, FetchesWaitWhileAMatchIsPlayed) {
  Hold(3);
  Inventory_RequestInitialFetch(0);
  for (int i = 0; i < 5; i++) Inventory_Frame(true);
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_CURRENCY_FETCH));
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_ITEM_FETCH));
  ASSERT_TRUE(FrameUntilReady());
  EXPECT_EQ(Inventory_GetItemCount(0), 3u);
}

}  // namespace
