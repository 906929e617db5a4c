#pragma once
// A lobby service logged in to the test lobby for the service tests.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_test_connection.h"
#include "support/test_service.h"

namespace q7test {

// The counting memory hooks, for fixtures that are no QvMemoryTest.
inline void QvInstallCountingHooks() {
  qvMemory::setAllocateHook(QvCountingAllocate);
  qvMemory::setDeallocateHook(QvCountingFree);
  qvMemory::setReallocateHook(QvCountingReallocate);
}

// Logs the service in to the test lobby (its status 2 when it succeeded).
inline void QvLogInToTestLobby(TestService& lobby, qvLobbyService& service) {
  ASSERT_NE(lobby.port(), 0) << "the test lobby did not start";
  qvLobbyLoginInfo login;
  memset(&login, 0, sizeof(login));
  std::string secret;
  for (int i = 0; i < 24; i++) {
    login.loginSecret[i] = static_cast<uint8_t>(0x30 + i);
    secret += QvHex(&login.loginSecret[i], 1);
  }
  ASSERT_EQ(lobby.Control("{\"cmd\": \"login\", \"secret\": \"" + secret + "\", \"identity\": 0, \"value\": 4660}"),
            "{\"ok\": true}");
  ASSERT_TRUE(service.connect(qvSocketAddress(lobby.address().c_str()), &login, 0));
  ASSERT_TRUE(PumpLobbyUntil(service, [&] { return service.getStatus() != 1; }));
  ASSERT_EQ(service.getStatus(), 2u);
}

// A lobby service logged in to the test lobby, with scripted answers and calls carried to their end.
class QvLoggedInLobbyTest : public QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(QvLogInToTestLobby(lobby, service));
  }
  void TearDown() override {
    service.disconnect();
    QvMemoryTest::TearDown();
  }
  template <class Until>
  bool PumpUntil(Until until) {
    return PumpLobbyUntil(service, until);
  }
  // The next answers, as the lobby's control list takes them.
  void Script(const std::string& list) {
    ASSERT_EQ(lobby.Control("{\"cmd\": \"answers\", \"list\": [" + list + "]}"), "{\"ok\": true}");
  }
  // Pumps until a task's poll answers other than 0 (still in progress), and gives that answer.
  template <class Poll>
  int Settle(Poll poll) {
    int result = 0;
    EXPECT_TRUE(PumpUntil([&] { return (result = poll()) != 0; }));
    return result;
  }
  // The next answers: code 0 with the results each writer makes.
  void Answer(const std::vector<std::pair<uint32_t, std::function<void(qvByteBuffer&)>>>& answers) {
    std::string list;
    for (const auto& a : answers) {
      qvByteBuffer b(1u << 18, true);
      a.second(b);
      list += std::string(list.empty() ? "" : ", ") + "{\"code\": 0, \"count\": " + std::to_string(a.first) +
              ", \"results\": \"" + QvHex(b) + "\"}";
    }
    Script(list);
  }
  uint32_t Finish(qvReference<qvRemoteTask> task) {
    EXPECT_TRUE(task);
    if (!task) return QV_TASK_PENDING;
    EXPECT_TRUE(PumpUntil([&] { return task->getStatus() != QV_TASK_PENDING; }));
    return task->getStatus();
  }

  TestService lobby{"lobby_server.py"};
  qvLobbyService service;
};

}  // namespace q7test
