#pragma once
// Learns what kind of address translation stands between this machine and the internet from a
// few datagrams exchanged with a probe server on the stack's own socket: the basic test finds
// the mapped address and the server's alternate address, the change test asks for a reply from
// another port of the alternate address (open when it arrives), and the alternate test compares
// the mapping the alternate address sees (moderate when the same, strict otherwise).

#include <cstdint>

#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_platform.h"

using qvNATType = uint32_t;

constexpr uint8_t QV_NAT_TEST_TYPE = 20;
constexpr uint8_t QV_NAT_TEST_REPLY_TYPE = 21;
constexpr uint8_t QV_NAT_TEST_LAST_TYPE = 29;
constexpr uint16_t QV_NAT_TEST_VERSION = 2;
constexpr uint32_t QV_NAT_TEST_REQUEST_SIZE = 4;
constexpr uint32_t QV_NAT_TEST_REPLY_V2_SIZE = 15;
// Type, a byte, the version, the mapped address, two bytes, the alternate address.
constexpr uint32_t QV_NAT_TEST_REPLY_V1_SIZE = 18;
constexpr uint8_t QV_NAT_TEST_BASIC = 0;
constexpr uint8_t QV_NAT_TEST_ALTERNATE = 2;
constexpr uint8_t QV_NAT_TEST_CHANGE = 3;

constexpr uint32_t QV_NATC_IDLE = 0;
constexpr uint32_t QV_NATC_BASIC = 1;
constexpr uint32_t QV_NATC_CHANGE = 2;
constexpr uint32_t QV_NATC_ALTERNATE = 3;
constexpr uint32_t QV_NATC_FINISHED = 4;
constexpr uint32_t QV_NATC_FAILED = 5;

struct qvNATClassifierSettings {
  uint32_t tries = 5;
  float retryInterval = 0.5f;
};

struct qvNATTestRequest {
  uint8_t type = QV_NAT_TEST_TYPE;
  uint16_t version = QV_NAT_TEST_VERSION;
  uint8_t kind = QV_NAT_TEST_BASIC;
  // QV_NAT_TEST_REQUEST_SIZE, or 0 when the buffer is short.
  uint32_t serialize(uint8_t* buffer, uint32_t size) const;
};

struct qvNATTestReply {
  uint8_t type = 0;
  uint16_t version = 0;
  qvSocketAddress mapped;
  qvSocketAddress alternate;
  // A type from 20 to 29 in the layout of version 2 or of version 1, each at least its size.
  bool deserialize(const uint8_t* data, uint32_t length);
};

class qvNATClassifier {
 public:
  bool start(qvUDPSocket* socket, const qvSocketAddress& server, const qvNATClassifierSettings& settings);
  // Length 0 when nothing arrived.
  void process(const qvSocketAddress& from, const uint8_t* data, uint32_t length);
  uint32_t getState() const { return m_state; }
  bool isRunning() const { return m_state >= QV_NATC_BASIC && m_state <= QV_NATC_ALTERNATE; }
  qvNATType getResult() const { return m_state == QV_NATC_FINISHED ? m_result : 0; }
  bool stop();

 private:
  bool sendTest(uint8_t kind, const qvSocketAddress& to);
  void handleReply(const qvNATTestReply& reply, const qvSocketAddress& from);
  void onTimer();

  qvUDPSocket* m_socket = nullptr;
  qvSocketAddress m_server;
  qvSocketAddress m_alternate;
  qvSocketAddress m_firstMapped;
  qvNATType m_result = 0;
  uint32_t m_state = QV_NATC_IDLE;
  uint8_t m_tries = 0;
  qvStopwatch m_lastRequest;
  qvNATClassifierSettings m_settings;
};
