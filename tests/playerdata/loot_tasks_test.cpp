// The loot service's reports and supply-drop openings against the test lobby: the play time as a
// "ReportCurrency" action and the earned codes as commerce task 3, a held drop opened by a
// "ConsumeSupplyDrop" action and one bought first, each with a fresh client transaction id.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/mem_file.h"
#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"
#include "playerdata/grants.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_tasks.h"
#include "online/platform/live_session.h"
#include "playerdata/loot.h"
#include "support/anim_test_assets.h"

namespace {

constexpr uint64_t kMe = 0x100;
constexpr int32_t kCode = 701;
constexpr uint32_t kPlayTimeItem = 0x900;
// In decimal this is 16778339, the form in which the drop appears in the lobby's events.
constexpr uint32_t kDropItem = 0x1000463;  // kind 0

// Row 7: column 28 the key, 29 and 30 the rewards of tiers 1 and 2; row 8001's tier 2 rewards
// the prestige token's code.
std::string ChallengeRows() {
  std::string rows;
  // Codes are key * 100 + tier, so row 8001 with tier 2 answers to 800102. Both rows give the same
  // reward for both tiers, as these tests look at the codes sent and not at the item.
  for (const char* key : {"7", "8001"}) {
    for (int c = 0; c < 44; c++) rows += std::string(c ? "," : "") + (c == 28 ? key : c == 29 || c == 30 ? "a1" : "-");
    rows += "\n";
  }
  return rows;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after the last hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class LootTasksTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), true);
    (void)ready;
    QvLoggedInLobbyTest::SetUp();
    // The base class has to be set up first, because its service and lobby are what the loot code
    // is connected to here.
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    db_.Start();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    TestRegisterStringTable("mp/allChallengesTable.csv", ChallengeRows());
    Live_SetOnlineGame(true);
    Live_SetSystemLink(false);
    Live_SetUserForTest(0, "me", kMe);
    Live_LootService_Initialize();
    Inventory_Initialize();
    // Both inventory fetches, told apart by the bool, are marked as done without asking the lobby
    // for anything.
    Inventory_SetFetchResult(0, true, INVENTORY_RESULT_DONE);
    Inventory_SetFetchResult(0, false, INVENTORY_RESULT_DONE);
  }
  void TearDown() override {
    Loot_ResetController(0);
    Inventory_ResetController(0);
    Live_SetUserForTest(0, nullptr, 0);
    Live_SetOnlineGame(false);
    Inventory_ClearTables();
    db_.Stop();
    // The connection and the service pointer are let go before the base class tears down the lobby
    // behind them.
    zqLobbyConnection_ResetForTest();
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // The lobby's events so far.
  std::string Events() {
    // The lobby's log keeps growing through a test, so the counts taken from it are running
    // totals. Cutting at the "events" key keeps text in front of it from being counted.
    const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
    const size_t at = arrived.find("\"events\"");
    return at == std::string::npos ? "" : arrived.substr(at);
  }
  // Frames until the lobby has seen `count` events containing `what` and no loot task runs.
  bool FrameUntil(const std::string& what, int count) {
    // The condition itself runs the loot frame, so the tasks advance while the test waits. The
    // busy checks come first and spare the lobby a query until all three tasks are idle. Waiting
    // for idle as well as for the event means the client has also dealt with the reply. `count` is
    // a total since the test began.
    return PumpUntil([&] {
      Loot_Frame();
      return !Loot_IsTaskBusy(0, LOOT_TASK_EARNED_LOOT) && !Loot_IsTaskBusy(0, LOOT_TASK_PLAY_TIME) &&
             !Loot_IsTaskBusy(0, LOOT_TASK_SUPPLY_DROP) && Count(Events(), what) >= count;
    });
  }
  // The client's own eligible record of that many milliseconds, as a host migration brings it.
  static void SetClientPlayTime(int32_t milliseconds) {
    // The layout is the id at 0, the time at 8, tracking at 12 and eligible at 13. Tracking stays
    // 0, so the record holds a finished time, and the zeroed rest of the block leaves the other
    // slots without a player.
    uint8_t block[LOOT_MIGRATION_SIZE] = {};
    memcpy(block, &kMe, 8);
    memcpy(block + 8, &milliseconds, 4);
    block[13] = 1;
    std::vector<uint8_t> file(4096);
    MemFile out;
    MemFile_InitForWriting(&out, file.size(), file.data(), false, false);
    MemFile_StartSegment(&out, 1, MEMFILE_CODING_RAW);
    MemFile_WriteData(&out, sizeof(block), block);
    MemFile_StartSegment(&out, -1, MEMFILE_CODING_RAW);
    MemFile in;
    MemFile_InitForReading(&in, out.size, file.data(), false);
    MemFile_BeginSegmentRead(&in, 1);
    Loot_LoadMigrationState(&in);
    MemFile_BeginSegmentRead(&in, -1);
  }
  TestAssetDatabase db_;
};

TEST_F(LootTasksTest, TheHostsSmallerPlayTimeIsReportedThenTheCodes) {
  struct Case {
    const char* name;
    int32_t client, host;
    // The expected value is the smaller of the two times in whole seconds: 90000 ms against 100000
    // gives 90, 80000 against 90000 gives 80, and 999 ms rounds down to 0.
    uint32_t reported;  // 0: no currency report
  } const cases[] = {
      {"the host's 90 s under the client's 100 s", 100000, 90000, 90},
      {"the client's 80 s under the host's 90 s", 80000, 90000, 80},
      {"under a second", 100000, 999, 0},
  };
  int reports = 0, lootReports = 0;
  for (const Case& c : cases) {
    // The item is stored anew with its 1000 s, so that one case's deduction doesn't carry over
    // into the next.
    Inventory_ClearTables();
    InventoryItemHead h = {kPlayTimeItem, 1, INVENTORY_NO_EXPIRY, 0, 1000, 0, 0, 1};
    Inventory_StoreItem(0, h, false, nullptr, 0);
    SetClientPlayTime(c.client);
    ASSERT_TRUE(Loot_OnLootCodeEarned(kMe, kCode));
    // The host's play time is what sets off the reports, so the client's time and the code must be
    // in place before it arrives.
    Loot_OnServerCommand(0, '3', c.host);
    if (c.reported) reports++;
    lootReports++;
    ASSERT_TRUE(FrameUntil("\"loot_codes\"", lootReports)) << c.name;
    const std::string events = Events();
    EXPECT_EQ(Count(events, "ReportCurrency"), reports) << c.name;
    if (c.reported) {
      // The action is JSON inside a JSON string, so its quotes appear with a backslash. The comma
      // after the number keeps 90 from matching a longer number such as 900.
      EXPECT_EQ(Count(events, "\\\"CurrencyIncrease\\\": " + std::to_string(c.reported) + ","), 1) << c.name;
    }
    // The reported seconds are taken off the item: 910, 920 and 1000 remain in the three cases.
    // The cast keeps the subtraction signed.
    EXPECT_EQ(Inventory_GetItemDuration(0, kPlayTimeItem), 1000 - static_cast<int64_t>(c.reported)) << c.name;
    EXPECT_EQ(Count(events, "\"codes\": [701]"), lootReports) << c.name << ": the codes go in every case";
    LootPlayerRecord table[LOOT_PLAYER_COUNT];
    LootPendingItems pending;
    Loot_GetStateForTest(table, &pending);
    for (const LootPlayerRecord& r : table) EXPECT_NE(r.userId, kMe) << c.name << ": reported and cleared";
    EXPECT_EQ(pending.userId, 0u) << c.name;
  }
}

// The codes' report carries the game session's id from when the first code was kept; none
// outside an active session.
TEST_F(LootTasksTest, TheCodesCarryTheGameSessionsId) {
  SessionData* game = Session_GetGameSession();
  const uint8_t id[] = {1, 2, 3, 4, 5, 6, 7, 0xAB};
  // The expected text has 16 hexadecimal digits, two for each byte, so the key must be 8 bytes
  // long for the copy and the comparison to hold.
  static_assert(sizeof(id) == sizeof(game->keyId));
  const struct {
    bool active;
    const char* session;
  } cases[] = {{true, "\"session\": \"01020304050607ab\""}, {false, "\"session\": \"0000000000000000\""}};
  int reports = 0;
  for (const auto& c : cases) {
    game->active = c.active;
    memcpy(game->keyId, id, sizeof(id));
    ASSERT_TRUE(Loot_OnLootCodeEarned(kMe, kCode));
    game->active = !c.active;  // the record keeps the id it took
    ASSERT_TRUE(Loot_ReportEarnedLoot(kMe));
    ASSERT_TRUE(FrameUntil("\"loot_codes\"", ++reports));
    // The two texts differ, so each has to turn up once in the log even though the second pass
    // still sees the first report.
    EXPECT_EQ(Count(Events(), c.session), 1) << c.session;
  }
  // The game session is shared by the process and TearDown doesn't restore it, so the test puts it
  // back itself.
  game->active = 0;
  memset(game->keyId, 0, sizeof(game->keyId));
}

TEST_F(LootTasksTest, ABusyEarnedLootReportHoldsTheGrantsBackUntilItEnds) {
  Grants_Init();
  // 25 is more than the 20 codes a pending record can hold, which forces the grant into two
  // reports.
  ASSERT_TRUE(Grants_Queue(0, GRANTS_PRESTIGE_TOKEN_GRANT, 25));
  Grants_Flush(0);
  // The first flush turned 20 of the 25 into codes and started their report, leaving 5 in the
  // queue.
  EXPECT_EQ(Grants_GetQueue(0)->entries[0].quantity, 5u);
  EXPECT_EQ(Loot_IsTaskBusy(0, LOOT_TASK_EARNED_LOOT), 1);
  Grants_Flush(0);
  EXPECT_EQ(Grants_GetQueue(0)->entries[0].quantity, 5u) << "the report still runs";
  ASSERT_TRUE(FrameUntil("\"loot_codes\"", 1));
  // With the report finished, this flush takes the last 5 and empties the queue.
  Grants_Flush(0);
  EXPECT_EQ(Grants_GetQueue(0)->count, 0u);
  ASSERT_TRUE(FrameUntil("\"loot_codes\"", 2));
  const std::string events = Events();
  const std::string code = std::to_string(GRANTS_PRESTIGE_TOKEN_GRANT);
  EXPECT_EQ(Count(events, code), 25) << "20 codes, then 5";
  Grants_ResetController(0);
}

TEST_F(LootTasksTest, AHeldDropIsConsumedAndAMissingOneBoughtFirst) {
  // The price is 2700: a held drop opens with a balance of 0, a drop that isn't held opens with
  // exactly the price, and 2699 starts nothing.
  struct Case {
    const char* name;
    bool held;
    uint32_t balance;
    bool opens;
  } const cases[] = {
      {"held", true, 0, true},
      {"bought with exactly 2700", false, 2700, true},
      {"one short", false, 2699, false},
  };
  int actions = 0, purchases = 0;
  for (const Case& c : cases) {
    Inventory_ClearTables();
    Inventory_SetFetchResult(0, true, INVENTORY_RESULT_DONE);
    Inventory_SetFetchResult(0, false, INVENTORY_RESULT_DONE);
    if (c.held) {
      InventoryItemHead h = {kDropItem, 1, INVENTORY_NO_EXPIRY, 0, 0, 0, 0, 0};
      Inventory_StoreItem(0, h, false, nullptr, 0);
    }
    Inventory_SetCurrencyBalance(0, 30, c.balance);
    ASSERT_EQ(Loot_OpenSupplyDrop(0, 0), c.opens) << c.name;
    if (!c.opens) {
      EXPECT_EQ(Loot_IsTaskBusy(0, LOOT_TASK_SUPPLY_DROP), 0) << c.name;
      continue;
    }
    EXPECT_FALSE(Loot_OpenSupplyDrop(0, 0)) << c.name << ": the first opening runs";
    actions++;
    // A held drop adds no purchase, so the total stays at 0 after the first case and reaches 1
    // after the second.
    if (!c.held) purchases++;
    ASSERT_TRUE(FrameUntil("ConsumeSupplyDrop\\\", \\\"Version\\\": 0, \\\"SupplyDropID\\\": 16778339,", actions))
        << c.name;
    const std::string events = Events();
    EXPECT_EQ(Count(events, "\"lines\": [[16778339, 1, 0]]"), purchases) << c.name;
  }
  // Each action carries its own client transaction id: 16 bytes of URL-safe Base64.
  const std::string events = Events();
  // Two of the three cases open a drop, which makes two ids to compare.
  std::string ids[2];
  size_t at = 0;
  for (std::string& id : ids) {
    at = events.find("ClientTx\\\" : \\\"", at);
    ASSERT_NE(at, std::string::npos);
    // The searched text is 15 characters long with its backslashes counted. The id then runs up to
    // the backslash of the escaped closing quote, and the next search goes on from there to the
    // second action.
    at += 15;
    id = events.substr(at, events.find('\\', at) - at);
    // Base64 turns 16 bytes into six groups of four characters, the last one padded with "=",
    // which makes 24.
    EXPECT_EQ(id.size(), 24u) << id;
    EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="), std::string::npos)
        << id;
  }
  EXPECT_NE(ids[0], ids[1]);
}

TEST_F(LootTasksTest, AFailedPurchaseTellsTheMenusAndBacksOff) {
  static int s_failures, s_results;
  s_failures = s_results = 0;
  LootEventSenders senders = {};
  // A null result is how the sender reports a failure, so the two counters tell the outcomes
  // apart.
  senders.supplyDrop = [](int, const SupplyDropResult* result) { (result ? s_results : s_failures)++; };
  Loot_SetEventSenders(senders);
  // The balance is exactly the price, so the opening starts and it is the lobby's scripted answer
  // that makes the purchase fail.
  Inventory_SetCurrencyBalance(0, 30, 2700);
  Script("{\"code\": 17}");
  ASSERT_TRUE(Loot_OpenSupplyDrop(0, 0));
  // No opening event will come, so this waits for the task to go idle and not for a count as
  // FrameUntil does.
  EXPECT_TRUE(PumpUntil([] {
    Loot_Frame();
    return !Loot_IsTaskBusy(0, LOOT_TASK_SUPPLY_DROP);
  }));
  EXPECT_EQ(s_failures, 1);
  EXPECT_EQ(s_results, 0);
  EXPECT_EQ(Count(Events(), "ConsumeSupplyDrop"), 0) << "nothing was bought, so nothing is opened";
  // The task is idle by now, so this refusal isn't the one given while an opening still runs.
  EXPECT_FALSE(Loot_OpenSupplyDrop(0, 0)) << "within the back-off";
  Loot_SetEventSenders({});
}

}  // namespace
