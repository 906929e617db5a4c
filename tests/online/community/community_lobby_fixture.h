#pragma once
// The community modules' tests against the test lobby: a signed-in local player (id 0x42, "Me"),
// the lobby connected as the modules' service, definitions in a held database, and the requests
// that reached the lobby.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/sys_time.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_test_support.h"
#include "online/community/leaderboard.h"
#include "online/platform/live_user.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_user.h"
#include "online/services/qv_test_lobby.h"

namespace q7test {

constexpr uint64_t kCommunityOwnId = 0x42;

// The local player (kCommunityOwnId, "Me") signed in, the lobby connected as the online modules'
// service; and both undone.
inline void ConnectCommunityPlayer(qvLobbyService* service) {
  QZSteam_SetUserForTest(kCommunityOwnId, "Me");
  QZSteam_SetLoggedOnForTest(true);
  Live_InitLocalUser();
  zqLobbyService_SetForTest(service);
  zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
}
inline void DisconnectCommunityPlayer() {
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
  zqLobbyService_SetForTest(nullptr);
  QZSteam_SetLoggedOnForTest(false);
  QZSteam_SetUserForTest(0, nullptr);
  zqUser_ResetForTest();
  Live_InitLocalUser();
}

// The data records the test lobby kept, in the order they came, from its "arrived" answer:
// (record id, the record's bytes as sent).
inline std::vector<std::pair<uint32_t, std::string>> KeptDataRecords(const std::string& arrived) {
  std::vector<std::pair<uint32_t, std::string>> all;
  for (size_t at = arrived.find("{\"id\": "); at != std::string::npos; at = arrived.find("{\"id\": ", at + 1)) {
    const size_t hex = arrived.find("\"hex\": \"", at);
    if (hex == std::string::npos || arrived.compare(arrived.find('}', at) - 13, 13, "\"data_record\"") != 0) continue;
    const size_t end = arrived.find('"', hex + 8);
    std::string bytes;
    for (size_t i = hex + 8; i + 1 < end; i += 2) bytes += static_cast<char>(std::stoi(arrived.substr(i, 2), nullptr, 16));
    all.push_back({static_cast<uint32_t>(std::stoul(arrived.substr(at + 7))), bytes});
  }
  return all;
}

class CommunityLobbyTest : public QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() {
    static const bool s_once = (Sys_InitMainThread(), Com_InitParse(), true);
    (void)s_once;
  }
  static void TearDownTestSuite() { HeldDatabase::TearDownTestSuite(); }
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    // Other suites of the program may have shut the settings down: registered again each time.
    LB_Init();
    db_.SetUp();
    ConnectCommunityPlayer(&service);
    LB_ResetForTest();
  }
  void TearDown() override {
    PumpUntil([] {
      LB_PumpTasks(0xffffffffu);
      return !TaskManager_HasActiveTask(LB_GetTaskSet());
    });
    LB_ResetForTest();
    DisconnectCommunityPlayer();
    db_.TearDown();
    QvLoggedInLobbyTest::TearDown();
  }
  // Definitions as a zone loaded them.
  static void AddDefs(std::initializer_list<LeaderboardDef*> defs) {
    g_dbLoad.currentZone = 1;
    for (LeaderboardDef* def : defs) {
      XAssetHeader slot = def;
      DB_AddXAsset(ASSET_TYPE_LEADERBOARDDEF, &slot);
    }
    g_dbLoad.currentZone = 0;
  }
  std::string Arrived() { return lobby.Control(R"({"cmd": "arrived"})"); }
  // The request payloads that reached the lobby since the last call.
  std::vector<std::string> NewRequests() {
    const std::string text = Arrived();
    std::vector<std::string> all;
    const size_t end = text.find(']');
    for (size_t at = text.find('[') + 1; at < end;) {
      const size_t open = text.find('"', at);
      if (open >= end) break;
      const size_t close = text.find('"', open + 1);
      all.push_back(text.substr(open + 1, close - open - 1));
      at = close + 1;
    }
    std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
  }

  HeldDatabase db_;

 private:
  size_t seen_ = 0;
};

}  // namespace q7test
