// A promotion played online reports the player and the new prestige to the lobby's data records;
// one played offline, refused, or with the record switched off by the service reports nothing.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/text/com_helpers.h"
#include "online/community/analytics.h"
#include "online/community/community_lobby_fixture.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_data_records.h"
#include "online/services/qv_data_records.h"
#include "online/services/qv_test_lobby.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/progression_world.h"

namespace {

uint32_t H(const char* name) { return Com_HashString(name, 0); }

class PrestigeReportTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    world_.Start();
    static const bool s_once = (ComScore_Init(), true);
    (void)s_once;
    ComScore_ResetForTest();
    LiveStorage_ResetTasksForTest();
    q7test::ConnectCommunityPlayer(&service);
    Live_SetOnlineServiceConnectedForTest(true);
    Live_SetOnlineGame(true);
  }
  void TearDown() override {
    // The calls under way carried to their end, so that none holds the lobby's memory.
    PumpUntil([] {
      ComScore_Frame();
      LiveStorage_PumpTasks();
      return !TaskManager_HasActiveTask(ComScore_GetTaskSet()) && !TaskManager_HasActiveTask(LiveStorage_GetTaskSet());
    });
    ComScore_ResetForTest();
    LiveStorage_ResetTasksForTest();
    Live_SetOnlineGame(false);
    Live_SetOnlineServiceConnectedForTest(false);
    q7test::DisconnectCommunityPlayer();
    world_.Stop();
    QvLoggedInLobbyTest::TearDown();
  }
  // Signed in as the engine signs in: the service's list of switched-off records arrives.
  void SignIn(const std::string& disabledIds) {
    ASSERT_EQ(lobby.Control(R"({"cmd": "disabled_records", "ids": [)" + disabledIds + "]}"), R"({"ok": true})");
    ComScore_OnSignIn(0);
    ASSERT_TRUE(PumpUntil([] {
      const qvDataRecordService* r = zqLobbyService_GetDataRecordService(zqLobbyService_Get(0));
      return r && r->isReady();
    }));
  }
  // Fresh data of the source the play uses, at the top rank's experience and the given prestige.
  static void AtTheTop(int prestige) {
    LiveStorage_ResetStatsToDefaults(0, LiveStorage_GetStatsSource(0));
    DDLContext match{};
    ASSERT_TRUE(LiveStorage_GetPlayerDataRoot(&match, 0, PLAYERDATA_SECTION_RANKED));
    ASSERT_TRUE(PlayerData_SetInt(&match, H("experience"), 1700, nullptr, PLAYERDATA_SECTION_RANKED));
    ASSERT_TRUE(PlayerData_SetInt(&match, H("prestige"), prestige, nullptr, PLAYERDATA_SECTION_RANKED));
  }
  static int Prestige() {
    const uint32_t path[1] = {H("prestige")};
    return LiveStorage_GetInt(0, path, 1, PLAYERDATA_SECTION_RANKED);
  }
  // The texts of record 3 the lobby kept since the last call, once a record sent after the
  // promotion has come: the lobby keeps records in the order they are sent, so none of the
  // promotion's can still be on its way.
  std::vector<std::string> ReportsUntilMarker() {
    const std::string marker = "marker " + std::to_string(++markers_);
    zqDataRecords_SendText(0, marker.c_str(), 99);
    std::vector<std::string> reports;
    EXPECT_TRUE(PumpUntil([&] {
      LiveStorage_PumpTasks();
      reports.clear();
      const auto kept = q7test::KeptDataRecords(lobby.Control(R"({"cmd": "arrived"})"));
      for (size_t i = seen_; i < kept.size(); i++) {
        if (kept[i].first == 99 && kept[i].second == marker) {
          seen_ = i + 1;
          return true;
        }
        if (kept[i].first == PRESTIGE_REPORT_RECORD) reports.push_back(kept[i].second);
      }
      return false;
    }));
    return reports;
  }

  q7test::ProgressionWorld world_;
  size_t seen_ = 0;
  int markers_ = 0;
};

TEST_F(PrestigeReportTest, ThePromotionReachesTheLobbysRecordsAsRecordThree) {
  struct Case {
    const char* what;
    bool online;
    const char* command;
    const char* disabledIds;
    int prestige, newPrestige;
    std::vector<std::string> reports;
  } const cases[] = {
      {"online, to the next prestige", true, "prestigeReset", "", 0, 1, {"66 1"}},
      {"online, at the maximum the prestige stays", true, "prestigeReset", "7", 2, 2, {"66 2"}},
      {"offline play keeps its promotion to itself", false, "prestigeReset", "", 0, 1, {}},
      {"an argument refuses the promotion", true, "prestigeReset now", "", 0, 0, {}},
      {"the service switched the record off", true, "prestigeReset", "3", 1, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignIn(c.disabledIds);
    Live_SetOnlineGame(c.online);
    ASSERT_EQ(LiveStorage_GetStatsSource(0) == LIVESTORAGE_SOURCE_RANKED, c.online);
    ASSERT_NO_FATAL_FAILURE(AtTheTop(c.prestige));
    Cmd_ExecuteString(0, 0, c.command);
    EXPECT_EQ(Prestige(), c.newPrestige);
    EXPECT_EQ(ReportsUntilMarker(), c.reports);
  }
}

}  // namespace
