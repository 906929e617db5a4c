// The inventory's fetches against the test lobby: the balances, the item list page by page
// (pages of 100; a full page asks for the next at once), a failed page that restarts at page 1
// after the back-off, and fetches that wait while a match is played.
#include <gtest/gtest.h>

#include <string>

#include "online/platform/live_error.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_user.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_tasks.h"

namespace {

// Runs the inventory's background tasks against a test lobby by calling Inventory_Frame by hand,
// with a clock that moves only when a test adds to s_nowMs. A test loads the lobby through Hold,
// asks for the initial fetch, pumps frames until the task records settle, and then reads the item
// table and balances. The clock, service and connection settings reach beyond one fixture, so
// SetUp installs them before Inventory_Initialize and TearDown takes them back.
uint32_t s_nowMs = 1000;
uint32_t Clock() { return s_nowMs; }

class InventoryFetchTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    // The static clock outlives a fixture, so it goes back to 1000 here; a test that waited out a
    // back-off leaves it at 3000.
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
    // The service pointer is withdrawn before the base fixture tears its lobby down.
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // The lobby holds count items 0x500.. of quantity 2 and two balances; the pages listed fail
  // once.
  void Hold(int count, const std::string& failPages = "") {
    std::string items;
    // The ids go out in decimal: a count of 3 gives [1280, 2],[1281, 2],[1282, 2].
    for (int i = 0; i < count; i++) items += std::string(i ? "," : "") + "[" + std::to_string(0x500 + i) + ", 2]";
    // failPages is pasted in as list content, so the empty default yields an empty list. A failed
    // ASSERT here returns from Hold alone; the calling test goes on.
    ASSERT_EQ(lobby.Control("{\"cmd\": \"inventory\", \"owner\": [77, \"steam\"], \"items\": [" + items +
                            "], \"currencies\": [[30, 2700], [20, 5]], \"fail_pages\": [" + failPages + "]}"),
              "{\"ok\": true}");
  }
  // Ready, and the expiry notice the complete list asks for answered (so that it takes no
  // scripted answer meant for a later call).
  bool FrameUntilReady() {
    // The predicate does the work as well as the check: each evaluation runs one frame outside a
    // match.
    return PumpUntil([] {
      Inventory_Frame(false);
      return Inventory_IsReady(0) && Inventory_GetTaskRecord(0, INVENTORY_TASK_EXPIRY_NOTICE)->result == INVENTORY_RESULT_DONE;
    });
  }
};

TEST_F(InventoryFetchTest, PagesOf100ArriveUntilAShortOneAndTheBalancesWithThem) {
  static int s_changed;
  InventoryEventSenders senders = {};
  // Events naming a single item are left out; item 0 marks a change of the list as a whole. The
  // lambda needs no capture because s_changed is static.
  senders.event = [](int, int type, uint32_t item) { s_changed += type == INVENTORY_EVENT_CHANGED && item == 0; };
  Inventory_SetEventSenders(senders);
  // 0 ends on an empty page 1, 100 fills page 1 and ends on an empty page 2, and 250 comes as 100,
  // 100 and 50.
  const int counts[] = {0, 100, 250};
  for (int count : counts) {
    // Without this the inventory would still be ready from the previous count, and the check
    // before the request would fail.
    Inventory_Initialize();
    Hold(count);
    EXPECT_FALSE(Inventory_IsReady(0));
    s_changed = 0;
    Inventory_RequestInitialFetch(0);
    ASSERT_TRUE(FrameUntilReady()) << count;
    EXPECT_EQ(s_changed, 1) << count << ": the short last page (none for 0 and 100 items) tells the menus once";
    EXPECT_EQ(Inventory_GetItemCount(0), static_cast<uint32_t>(count)) << count;
    // Balances are read by position, not by currency id: 1 stands for currency 30 and 3 for
    // currency 20.
    EXPECT_EQ(Inventory_GetCurrencyBalance(0, 1), 2700u) << count;
    EXPECT_EQ(Inventory_GetCurrencyBalance(0, 3), 5u) << count;
    if (count) {
      // The highest id comes on the last page: for 250 items it is 0x5F9.
      EXPECT_EQ(Inventory_GetItemQuantity(0, 0x500 + count - 1, false), 2u) << count;
    }
  }
  // TearDown leaves the senders alone, so the test removes its own.
  Inventory_SetEventSenders({});
}

TEST_F(InventoryFetchTest, AFailedPageRestartsAtPage1AfterTheBackoff) {
  // Pages 1 to 3 bring 300 items before page 4 fails, and those stay in the table.
  Hold(350, "[4, 17]");
  Inventory_RequestInitialFetch(0);
  ASSERT_TRUE(PumpUntil([] {
    Inventory_Frame(false);
    const InventoryTaskRecord* r = Inventory_GetTaskRecord(0, INVENTORY_TASK_ITEM_FETCH);
    // After a failure the fetch is due again (result 1) with one attempt counted and nothing in
    // flight.
    return r->result == 1 && r->attempts == 1 && !r->busy;
  }));
  EXPECT_EQ(Inventory_GetItemCount(0), 300u);
  EXPECT_FALSE(Inventory_IsReady(0));
  // The clock stood at 1000 throughout the pumping, so 2999 is still inside the back-off and 3000
  // ends it.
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
  // Items fetched a second time replace the ones held, which is why the count is 350 and not 650.
  EXPECT_EQ(Inventory_GetItemCount(0), 350u) << "pages 1 to 3 again, then page 4";
}

TEST_F(InventoryFetchTest, FetchesWaitWhileAMatchIsPlayed) {
  Hold(3);
  Inventory_RequestInitialFetch(0);
  // The request survives these frames: FrameUntilReady completes it below without a second one.
  for (int i = 0; i < 5; i++) Inventory_Frame(true);
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_CURRENCY_FETCH));
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_ITEM_FETCH));
  ASSERT_TRUE(FrameUntilReady());
  EXPECT_EQ(Inventory_GetItemCount(0), 3u);
}

// A seen mark goes up as the item's custom data; a version conflict makes it due again with the
// version raised, and the retry waits out the back-off.
TEST_F(InventoryFetchTest, ASeenMarkIsUploadedAndAVersionConflictRetriesWithTheNextVersion) {
  QZSteam_SetUserForTest(77, "me");
  zqUser_ResetForTest();
  Hold(2);
  Inventory_RequestInitialFetch(0);
  ASSERT_TRUE(FrameUntilReady());
  auto uploads = [&] {
    const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
    int n = 0;
    // Searching on from at + 1 counts each match once.
    for (size_t at = arrived.find("\"item_update\""); at != std::string::npos; at = arrived.find("\"item_update\"", at + 1)) n++;
    return n;
  };
  auto settled = [] {
    Inventory_Frame(false);
    return !Inventory_IsTaskBusy(0, INVENTORY_TASK_CUSTOM_DATA);
  };
  const uint32_t item = 0x501;
  // Gives -1 for an id in no slot. Empty slots come back null, so the pointer is tested first.
  auto VersionOf = [](uint32_t id) -> int {
    for (int slot = 0; slot < INVENTORY_ITEM_SLOTS; slot++) {
      const InventoryItem* held = Inventory_GetItemSlot(0, slot);
      if (held && held->head.itemId == id) return held->head.version;
    }
    return -1;
  };
  const int version = VersionOf(item);
  // The next request takes the scripted answer, so it is set before the frame that sends the
  // upload.
  Script("{\"code\": 8004}");  // answered before the lobby records it
  Inventory_MarkItemSeen(0, item);
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 1u);
  Inventory_Frame(false);
  EXPECT_TRUE(Inventory_IsTaskBusy(0, INVENTORY_TASK_CUSTOM_DATA));
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 0u) << "in flight";
  ASSERT_TRUE(PumpUntil(settled));
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 1u) << "the conflict makes it due again";
  EXPECT_EQ(VersionOf(item), version + 1);
  s_nowMs += 1999;
  Inventory_Frame(false);
  EXPECT_FALSE(Inventory_IsTaskBusy(0, INVENTORY_TASK_CUSTOM_DATA)) << "within the 2 s back-off";
  s_nowMs += 1;
  Inventory_Frame(false);
  // settled() comes first because it runs the frame; the lobby's log then has to show the retry.
  ASSERT_TRUE(PumpUntil([&] { return settled() && uploads() == 1; }));
  EXPECT_EQ(Inventory_GetPendingUploadCount(), 0u);
  EXPECT_EQ(VersionOf(item), version + 1) << "a success keeps the version";
  const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_NE(arrived.find("\"item\": " + std::to_string(item) + ", \"data\": \"02"), std::string::npos) << arrived;
  // The retry carries the raised version, not the one that was fetched.
  EXPECT_NE(arrived.find("\"version\": " + std::to_string(version + 1) + ", \"event\": \"item_update\""),
            std::string::npos);
  QZSteam_SetUserForTest(0, "");
  zqUser_ResetForTest();
}

TEST_F(InventoryFetchTest, ConsumingLowersTheQuantityAndAllOfItRemovesTheItem) {
  static int s_succeeded;
  s_succeeded = 0;
  InventoryEventSenders senders = {};
  senders.taskResult = [](int, int type, bool success) { s_succeeded += type == INVENTORY_TASK_CONSUME && success; };
  Inventory_SetEventSenders(senders);
  Hold(2);
  Inventory_RequestInitialFetch(0);
  ASSERT_TRUE(FrameUntilReady());
  // The two refusals leave no task running, or the first consume of the loop would be refused too.
  EXPECT_FALSE(Inventory_ConsumeItem(0, 0x501, 3)) << "more than held";
  EXPECT_FALSE(Inventory_ConsumeItem(0, 0x777, 1)) << "not held";
  // Both items start at 2: taking 1 of 0x500 leaves 1, taking 2 of 0x501 leaves 0.
  const struct {
    uint32_t item, quantity, left;
  } steps[] = {{0x500, 1, 1}, {0x501, 2, 0}};
  for (const auto& step : steps) {
    ASSERT_TRUE(Inventory_ConsumeItem(0, step.item, step.quantity)) << step.item;
    EXPECT_FALSE(Inventory_ConsumeItem(0, step.item, 1)) << "the first still runs";
    ASSERT_TRUE(PumpUntil([] {
      Inventory_Frame(false);
      return !Inventory_IsTaskBusy(0, INVENTORY_TASK_CONSUME);
    }));
    EXPECT_EQ(Inventory_GetItemQuantity(0, step.item, false), step.left) << step.item;
  }
  EXPECT_EQ(Inventory_GetItemCount(0), 1u) << "the whole quantity removed the item";
  EXPECT_EQ(s_succeeded, 2);
  Inventory_SetEventSenders({});
}

}  // namespace
