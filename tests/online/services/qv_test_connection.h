#pragma once
// A lobby link for the service tests: it takes every request (or refuses them all) and keeps
// the bytes of each, so that a test reads what a service call put on the wire.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_connection.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task_manager.h"

namespace q7test {

class TakingConnection : public qvLobbyConnection {
 public:
  TakingConnection() : qvLobbyConnection(qvSocketAddress("127.0.0.1:1"), nullptr, true, 0x3FFFF, 0x3FFFF) {}
  bool send(qvReference<qvByteBuffer> buffer, uint32_t size, uint8_t) override {
    if (refuse) return false;
    sent.emplace_back(buffer->getData(), buffer->getData() + size);
    return true;
  }
  bool refuse = false;
  std::vector<std::vector<uint8_t>> sent;
};

// A request as the lobby reads it: the raw service byte, the typed task id, the parameters, the
// end marker.
inline std::string QvRequestHex(uint8_t serviceId, uint8_t taskId,
                                const std::function<void(qvByteBuffer&)>& parameters) {
  qvByteBuffer b(1u << 20, true);
  b.writeRaw(&serviceId, 1);
  b.writeUChar8(taskId);
  parameters(b);
  b.writeNoType();
  return QvHex(b);
}

// The one request a call sent, as expected, and the results it bound.
inline void ExpectSentOnce(TakingConnection& connection, const qvReference<qvRemoteTask>& task, const std::string& wire,
                           const qvTaskResult* results, const char* name) {
  ASSERT_TRUE(task) << name;
  EXPECT_EQ(task->getStatus(), QV_TASK_PENDING) << name;
  ASSERT_EQ(connection.sent.size(), 1u) << name;
  EXPECT_EQ(QvHex(connection.sent[0]), wire) << name;
  EXPECT_EQ(task->getResults(), results) << name;
}

// One call of a wire table: what it sends and the results it binds.
struct QvSentCase {
  const char* name;
  std::function<qvReference<qvRemoteTask>()> call;
  std::string wire;
  qvTaskResult* results;
};

// Each call alone sends its one request as expected and binds its results.
template <size_t N>
void ExpectEachSentOnce(TakingConnection& connection, const QvSentCase (&cases)[N]) {
  for (const QvSentCase& c : cases) {
    connection.sent.clear();
    ExpectSentOnce(connection, c.call(), c.wire, c.results, c.name);
  }
}

// Pumps the lobby service until the predicate holds (or a bound passes).
template <class Until>
bool PumpLobbyUntil(qvLobbyService& service, Until until) {
  for (int i = 0; i < 4000; i++) {
    service.pump();
    if (until()) return true;
    usleep(500);
  }
  return false;
}

// The service's answer to the oldest waiting request of the manager: the transaction id, the
// error, and with error 0 the result count, the total and the results the writer makes.
inline void QvAnswerOldest(qvRemoteTaskManager& manager, uint64_t transaction, uint32_t error, uint32_t count,
                           uint32_t total, const std::function<void(qvByteBuffer&)>& results) {
  qvReference<qvByteBuffer> b = new qvByteBuffer(1u << 16, true);
  b->writeUInt64(transaction);
  b->writeUInt32(error);
  if (error == 0) {
    b->writeUChar8(0);
    b->writeUInt32(count);
    if (count) b->writeUInt32(total);
    if (results) results(*b);
  }
  manager.handleAnswer(new qvByteBuffer(b->getData(), b->getDataSize(), true));
}

}  // namespace q7test
