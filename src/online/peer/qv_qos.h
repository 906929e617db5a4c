#pragma once
// Quality-of-service probes: the responder answers type-40 requests for the sessions this
// machine publishes, with its published data; the prober has NAT traversal find a host, sends
// it requests within the shared send budget and measures the round trip from the replies.

#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/peer/qv_nat_traversal.h"
#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_platform.h"
#include "online/services/foundation/qv_session_key.h"

class qvSendBudget;

constexpr uint8_t QV_QOS_REQUEST_TYPE = 40;
constexpr uint8_t QV_QOS_REPLY_TYPE = 41;
constexpr uint32_t QV_QOS_REQUEST_SIZE = 18;
constexpr uint32_t QV_QOS_REPLY_HEADER_SIZE = 27;
constexpr uint32_t QV_QOS_MAX_REPLY_SIZE = 1296;
constexpr uint32_t QV_QOS_MAX_REPLY_DATA = QV_QOS_MAX_REPLY_SIZE - QV_QOS_REPLY_HEADER_SIZE;
constexpr uint32_t QV_QOS_MAX_SAMPLES = 16;
// A request costs its datagram and an IPv4 and UDP header allowance.
constexpr int32_t QV_QOS_REQUEST_COST = QV_QOS_REQUEST_SIZE + 28;
constexpr uint32_t QV_QOS_RATE_LIMIT = 16384;
constexpr float QV_QOS_REFILL_SECONDS = 0.2f;
constexpr uint32_t QV_QOS_MAX_PROBES = 64;
constexpr uint32_t QV_QOS_MAX_SESSIONS = 32;
constexpr float QV_QOS_RTT_UNSET = 2147483648.0f;

struct qvQoSProbeRequest {
  uint64_t timestamp = 0;
  uint32_t probeId = 0;
  uint32_t sessionId = 0;
  uint8_t wantsData = 0;
  // The bytes written (QV_QOS_REQUEST_SIZE), 0 when the buffer is short.
  uint32_t serialize(uint8_t* buffer, uint32_t size) const;
  // Exactly QV_QOS_REQUEST_SIZE bytes of type 40.
  bool deserialize(const uint8_t* data, uint32_t length);
};

struct qvQoSProbeReply {
  uint32_t probeId = 0;
  uint64_t timestamp = 0;
  uint8_t accepting = 1;
  uint32_t dataLength = 0;
  uint32_t bandwidth = 0;
  float delay = 0.0f;
  uint8_t hasData = 0;
  uint8_t data[QV_QOS_MAX_REPLY_DATA] = {};
  // The bytes written; the data only when hasData; 0 when the buffer is short.
  uint32_t serialize(uint8_t* buffer, uint32_t size) const;
  // The header, then exactly the data length's bytes left.
  bool deserialize(const uint8_t* data, uint32_t length);
};

struct qvQoSProbeResult {
  qvReference<qvPeerAddress> peer;
  qvSocketAddress address;
  float rttAverage = 0.0f;
  const uint8_t* data = nullptr;  // valid during the listener's call only
  uint32_t dataLength = 0;
  bool disabled = false;
  uint32_t bandwidth[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  float rttMin = 0.0f;
  uint32_t replies = 0;
  float rttSamples[QV_QOS_MAX_SAMPLES] = {};
};

class qvQoSProbeListener {
 public:
  virtual ~qvQoSProbeListener() = default;
  virtual void probeSucceeded(const qvQoSProbeResult& result) = 0;
  virtual void probeFailed(qvReference<qvPeerAddress> peer) = 0;
};

struct qvQoSProbeRecord {
  qvReference<qvPeerAddress> peer;
  qvSessionKeyId keyId;
  qvSessionKey key;
  qvQoSProbeListener* listener = nullptr;
  qvSocketAddress address;
  uint32_t requestsSent = 0;
  qvStopwatch lastRequest;
  uint32_t repliesReceived = 0;
  uint32_t repliesWanted = 0;
  float rttSum = 0.0f;
  float rttMin = QV_QOS_RTT_UNSET;
  float rttSamples[QV_QOS_MAX_SAMPLES] = {};
};

class qvQoSProber : public qvPeerLinkInterface, public qvPacketInterceptor {
 public:
  qvQoSProber() = default;
  ~qvQoSProber() override;
  qvQoSProber(const qvQoSProber&) = delete;
  qvQoSProber& operator=(const qvQoSProber&) = delete;

  bool init(qvUDPSocket* socket, qvNATTraversal* natTraversal, qvSendBudget* sendBudget);
  bool shutdown();
  bool setReplyData(const uint8_t* data, uint32_t size);
  bool publish(const qvSessionKeyId& keyId, const uint8_t* data, uint32_t size);
  void unpublish();
  bool intercept(qvUDPSocket* socket, qvSocketAddress from, const uint8_t* data, uint32_t length,
                 uint8_t firstByte) override;
  bool interceptPacket(qvUDPSocket* socket, qvSocketAddress from, const uint8_t* data, uint32_t length,
                       uint8_t firstByte) {
    return intercept(socket, from, data, length, firstByte);
  }

  // A count above 16 is cut to 16: only 16 samples fit.
  bool probe(qvReference<qvPeerAddress> peer, const qvSessionKeyId& keyId, const qvSessionKey& key,
             qvQoSProbeListener* listener, uint32_t count);
  void cancelAll();
  void pump();
  void connectPeer(qvReference<qvPeerAddress> peer, const qvSocketAddress& address) override;
  void disconnectPeer(qvReference<qvPeerAddress> peer) override;

  bool handleRequest(const qvQoSProbeRequest& request, const qvSocketAddress& from);
  bool handleReply(const qvQoSProbeReply& reply, const qvSocketAddress& from);

  uint32_t getState() const { return m_state; }
  uint32_t getAnswering() const { return m_answering; }
  uint32_t getActiveCount() const { return m_activeCount; }
  uint32_t getPendingCount() const { return m_pendingCount; }

 private:
  struct Active {
    uint32_t probeId;
    qvQoSProbeRecord record;
  };
  // False when the record was held back for lack of budget.
  bool sendRequest(qvQoSProbeRecord& record, uint32_t probeId);
  void completeProbe(qvQoSProbeRecord& record, const qvQoSProbeReply& reply);
  bool addActive(const qvQoSProbeRecord& record);
  int32_t findActive(uint32_t probeId) const;
  void removeActiveAt(uint32_t index);
  void refillBudget();

  uint32_t m_rateLimit = QV_QOS_RATE_LIMIT;
  qvUDPSocket* m_socket = nullptr;
  qvNATTraversal* m_natTraversal = nullptr;
  qvSendBudget* m_sendBudget = nullptr;
  uint32_t m_nextProbeId = 0;
  qvStopwatch m_refillTimer;
  uint32_t m_sessionIds[QV_QOS_MAX_SESSIONS] = {};
  uint32_t m_sessionCount = 0;
  qvQoSProbeReply m_replyTemplate;
  uint32_t m_replyDataLength = 0;
  uint32_t m_answering = 0;
  uint32_t m_state = 0;
  uint32_t m_maxRequests = 4;
  float m_resendInterval = 0.9f;
  // Probes waiting for NAT traversal, in the order they were asked for.
  qvQoSProbeRecord m_pending[QV_QOS_MAX_PROBES];
  uint32_t m_pendingCount = 0;
  Active m_active[QV_QOS_MAX_PROBES];
  uint32_t m_activeCount = 0;
};
