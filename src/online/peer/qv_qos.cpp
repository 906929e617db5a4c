#include "online/peer/qv_qos.h"

#include <cstring>

#include "online/peer/qv_connection_manager.h"
#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_log.h"

namespace {

void qvPutLE(uint8_t* out, uint64_t value, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; i++) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t qvGetLE(const uint8_t* in, uint32_t bytes) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < bytes; i++) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

uint32_t qvSessionIdOf(const qvSessionKeyId& keyId) {
  return static_cast<uint32_t>(qvGetLE(keyId.bytes, 4));
}

}  // namespace

uint32_t qvQoSProbeRequest::serialize(uint8_t* buffer, uint32_t size) const {
  if (size < QV_QOS_REQUEST_SIZE) return 0;
  buffer[0] = QV_QOS_REQUEST_TYPE;
  qvPutLE(buffer + 1, timestamp, 8);
  qvPutLE(buffer + 9, probeId, 4);
  qvPutLE(buffer + 13, sessionId, 4);
  buffer[17] = wantsData;
  return QV_QOS_REQUEST_SIZE;
}

bool qvQoSProbeRequest::deserialize(const uint8_t* data, uint32_t length) {
  if (length != QV_QOS_REQUEST_SIZE || data[0] != QV_QOS_REQUEST_TYPE) return false;
  timestamp = qvGetLE(data + 1, 8);
  probeId = static_cast<uint32_t>(qvGetLE(data + 9, 4));
  sessionId = static_cast<uint32_t>(qvGetLE(data + 13, 4));
  wantsData = data[17];
  return true;
}

uint32_t qvQoSProbeReply::serialize(uint8_t* buffer, uint32_t size) const {
  const uint32_t n = hasData ? dataLength : 0;
  if (n > QV_QOS_MAX_REPLY_DATA || size < QV_QOS_REPLY_HEADER_SIZE + n) return 0;
  buffer[0] = QV_QOS_REPLY_TYPE;
  qvPutLE(buffer + 1, probeId, 4);
  qvPutLE(buffer + 5, timestamp, 8);
  buffer[13] = accepting;
  qvPutLE(buffer + 14, n, 4);
  qvPutLE(buffer + 18, bandwidth, 4);
  uint32_t delayBits;
  std::memcpy(&delayBits, &delay, 4);
  qvPutLE(buffer + 22, delayBits, 4);
  buffer[26] = hasData;
  if (n > 0) std::memcpy(buffer + QV_QOS_REPLY_HEADER_SIZE, data, n);
  return QV_QOS_REPLY_HEADER_SIZE + n;
}

bool qvQoSProbeReply::deserialize(const uint8_t* in, uint32_t length) {
  if (length < QV_QOS_REPLY_HEADER_SIZE || in[0] != QV_QOS_REPLY_TYPE) return false;
  const uint64_t n = qvGetLE(in + 14, 4);
  if (n != length - QV_QOS_REPLY_HEADER_SIZE || n > QV_QOS_MAX_REPLY_DATA) return false;
  probeId = static_cast<uint32_t>(qvGetLE(in + 1, 4));
  timestamp = qvGetLE(in + 5, 8);
  accepting = in[13];
  dataLength = static_cast<uint32_t>(n);
  bandwidth = static_cast<uint32_t>(qvGetLE(in + 18, 4));
  const uint32_t delayBits = static_cast<uint32_t>(qvGetLE(in + 22, 4));
  std::memcpy(&delay, &delayBits, 4);
  hasData = in[26];
  if (n > 0) std::memcpy(data, in + QV_QOS_REPLY_HEADER_SIZE, dataLength);
  return true;
}

qvQoSProber::~qvQoSProber() {
  shutdown();
}

bool qvQoSProber::init(qvUDPSocket* socket, qvNATTraversal* natTraversal, qvSendBudget* sendBudget) {
  if (m_state == 1 || !socket || !natTraversal || !sendBudget) return false;
  m_rateLimit = QV_QOS_RATE_LIMIT;
  m_socket = socket;
  m_natTraversal = natTraversal;
  m_sendBudget = sendBudget;
  m_nextProbeId = 0;
  m_sessionCount = 0;
  m_answering = 0;
  m_maxRequests = 4;
  m_resendInterval = 0.9f;
  m_sendBudget->reset();
  refillBudget();
  m_refillTimer.start();
  m_state = 1;
  return true;
}

bool qvQoSProber::shutdown() {
  if (m_state == 0) return false;
  cancelAll();
  m_state = 0;
  m_socket = nullptr;
  m_natTraversal = nullptr;
  m_sendBudget = nullptr;
  return true;
}

bool qvQoSProber::setReplyData(const uint8_t* data, uint32_t size) {
  if (size > QV_QOS_MAX_REPLY_DATA || (size > 0 && !data)) return false;
  if (size > 0) std::memcpy(m_replyTemplate.data, data, size);
  m_replyDataLength = size;
  return true;
}

bool qvQoSProber::publish(const qvSessionKeyId& keyId, const uint8_t* data, uint32_t size) {
  if (!setReplyData(data, size)) return false;
  if (m_sessionCount == QV_QOS_MAX_SESSIONS) {
    qvLogMessage("QV_QOS_MAX_SESSIONS reached");
  } else {
    m_sessionIds[m_sessionCount++] = qvSessionIdOf(keyId);
  }
  m_answering = 2;
  m_replyTemplate.accepting = 1;
  return true;
}

void qvQoSProber::unpublish() {
  m_answering = 1;
  m_replyTemplate.accepting = 0;
}

bool qvQoSProber::intercept(qvUDPSocket*, qvSocketAddress from, const uint8_t* data, uint32_t length,
                            uint8_t firstByte) {
  if (m_state != 1 || firstByte < 40 || firstByte > 49 || length == 0) return false;
  if (firstByte == QV_QOS_REQUEST_TYPE) {
    qvQoSProbeRequest request;
    return request.deserialize(data, length) && handleRequest(request, from);
  }
  if (firstByte == QV_QOS_REPLY_TYPE) {
    qvQoSProbeReply reply;
    return reply.deserialize(data, length) && handleReply(reply, from);
  }
  return false;
}

bool qvQoSProber::handleRequest(const qvQoSProbeRequest& request, const qvSocketAddress& from) {
  if (m_answering == 0) return true;
  if (!m_sendBudget->canSend(0)) return false;
  bool registered = false;
  for (uint32_t i = 0; i < m_sessionCount && !registered; i++) registered = m_sessionIds[i] == request.sessionId;
  if (!registered) return false;
  qvQoSProbeReply& reply = m_replyTemplate;
  reply.probeId = request.probeId;
  reply.timestamp = request.timestamp;
  reply.bandwidth = 0;
  reply.delay = 0.0f;
  reply.hasData = request.wantsData;
  reply.dataLength = m_replyDataLength;
  uint8_t out[QV_QOS_MAX_REPLY_SIZE];
  const uint32_t length = reply.serialize(out, sizeof(out));
  if (length == 0 || m_socket->sendTo(from, out, length) <= 0) return false;
  m_sendBudget->spend(static_cast<int32_t>(length));
  return true;
}

bool qvQoSProber::probe(qvReference<qvPeerAddress> peer, const qvSessionKeyId& keyId, const qvSessionKey& key,
                        qvQoSProbeListener* listener, uint32_t count) {
  if (m_state != 1 || !peer || !listener) return false;
  if (m_pendingCount == QV_QOS_MAX_PROBES) {
    qvLogMessage("QV_QOS_MAX_PROBES reached");
    return false;
  }
  qvQoSProbeRecord& record = m_pending[m_pendingCount++];
  record = qvQoSProbeRecord();
  record.peer = peer;
  record.keyId = keyId;
  record.key = key;
  record.listener = listener;
  record.repliesWanted = count > QV_QOS_MAX_SAMPLES ? QV_QOS_MAX_SAMPLES : count;
  if (m_natTraversal->resolvePeer(peer, this, 1)) return true;
  // Refused: nothing will end the record, and its listener was told no probe runs.
  m_pending[--m_pendingCount] = qvQoSProbeRecord();
  return false;
}

void qvQoSProber::connectPeer(qvReference<qvPeerAddress> peer, const qvSocketAddress& address) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < m_pendingCount; i++) {
    qvQoSProbeRecord& record = m_pending[i];
    if (record.peer.get() != peer.get()) {
      if (kept != i) m_pending[kept] = record;
      kept++;
      continue;
    }
    record.address = address;
    if (!addActive(record)) record.listener->probeFailed(record.peer);
  }
  for (uint32_t i = kept; i < m_pendingCount; i++) m_pending[i] = qvQoSProbeRecord();
  m_pendingCount = kept;
}

void qvQoSProber::disconnectPeer(qvReference<qvPeerAddress> peer) {
  qvQoSProbeListener* failed[QV_QOS_MAX_PROBES];
  uint32_t failedCount = 0;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < m_pendingCount; i++) {
    if (m_pending[i].peer.get() == peer.get()) {
      failed[failedCount++] = m_pending[i].listener;
      continue;
    }
    if (kept != i) m_pending[kept] = m_pending[i];
    kept++;
  }
  for (uint32_t i = kept; i < m_pendingCount; i++) m_pending[i] = qvQoSProbeRecord();
  m_pendingCount = kept;
  for (uint32_t i = 0; i < failedCount; i++) failed[i]->probeFailed(peer);
}

void qvQoSProber::pump() {
  if (m_state != 1) return;
  if (m_refillTimer.getElapsedSeconds() > QV_QOS_REFILL_SECONDS) {
    refillBudget();
    m_refillTimer.start();
  }
  if (m_activeCount == 0 || !m_sendBudget->canSend(QV_QOS_REQUEST_COST)) return;
  uint32_t failed[QV_QOS_MAX_PROBES];
  uint32_t failedCount = 0;
  for (uint32_t i = 0; i < m_activeCount; i++) {
    if (!m_sendBudget->canSend(QV_QOS_REQUEST_COST)) break;
    qvQoSProbeRecord& record = m_active[i].record;
    if (record.requestsSent > 0 && record.lastRequest.getElapsedSeconds() <= m_resendInterval) continue;
    if (record.requestsSent >= m_maxRequests) {
      failed[failedCount++] = m_active[i].probeId;
    } else if (!sendRequest(record, m_active[i].probeId)) {
      break;
    }
  }
  for (uint32_t i = 0; i < failedCount; i++) {
    const int32_t index = findActive(failed[i]);
    if (index < 0) continue;
    qvQoSProbeRecord record = m_active[index].record;
    removeActiveAt(static_cast<uint32_t>(index));
    record.listener->probeFailed(record.peer);
  }
}

bool qvQoSProber::sendRequest(qvQoSProbeRecord& record, uint32_t probeId) {
  qvQoSProbeRequest request;
  request.timestamp = qvClock::getMicroseconds();
  request.probeId = probeId;
  request.sessionId = qvSessionIdOf(record.keyId);
  request.wantsData = record.repliesWanted != 0 && record.repliesReceived == record.repliesWanted - 1;
  if (!m_sendBudget->canSend(QV_QOS_REQUEST_COST)) return false;
  uint8_t out[QV_QOS_REQUEST_SIZE];
  request.serialize(out, sizeof(out));
  m_socket->sendTo(record.address, out, sizeof(out));
  record.requestsSent++;
  record.lastRequest.start();
  m_sendBudget->spend(QV_QOS_REQUEST_COST);
  return true;
}

bool qvQoSProber::handleReply(const qvQoSProbeReply& reply, const qvSocketAddress& from) {
  if (m_state != 1) return false;
  const int32_t index = findActive(reply.probeId);
  if (index < 0 || m_active[index].record.address != from) return false;
  qvQoSProbeRecord record = m_active[index].record;
  const float rtt = qvClock::getElapsedSeconds(reply.timestamp, qvClock::getMicroseconds()) - reply.delay;
  if (record.rttMin == QV_QOS_RTT_UNSET || rtt < record.rttMin) record.rttMin = rtt;
  record.rttSum += rtt;
  if (record.repliesReceived < QV_QOS_MAX_SAMPLES) record.rttSamples[record.repliesReceived] = rtt;
  record.repliesReceived++;
  removeActiveAt(static_cast<uint32_t>(index));
  completeProbe(record, reply);
  return true;
}

void qvQoSProber::completeProbe(qvQoSProbeRecord& record, const qvQoSProbeReply& reply) {
  if (record.repliesReceived < record.repliesWanted) {
    record.requestsSent = 0;
    record.lastRequest.reset();
    if (!addActive(record)) record.listener->probeFailed(record.peer);
    return;
  }
  qvQoSProbeResult result;
  result.peer = record.peer;
  result.address = record.address;
  result.rttAverage = record.repliesReceived > 0 ? record.rttSum / static_cast<float>(record.repliesReceived) : 0.0f;
  result.data = reply.data;
  result.dataLength = reply.dataLength;
  result.disabled = reply.accepting == 0;
  result.rttMin = record.rttMin;
  result.replies = record.repliesReceived;
  std::memcpy(result.rttSamples, record.rttSamples, sizeof(result.rttSamples));
  record.listener->probeSucceeded(result);
}

void qvQoSProber::cancelAll() {
  if (m_state == 1) {
    qvReference<qvPeerAddress> peers[QV_QOS_MAX_PROBES];
    uint32_t peerCount = 0;
    for (uint32_t i = 0; i < m_pendingCount; i++) {
      bool listed = false;
      for (uint32_t j = 0; j < peerCount && !listed; j++) listed = peers[j].get() == m_pending[i].peer.get();
      if (!listed) peers[peerCount++] = m_pending[i].peer;
    }
    for (uint32_t i = 0; i < peerCount; i++) m_natTraversal->cancel(peers[i]);
  }
  while (m_activeCount > 0) removeActiveAt(m_activeCount - 1);
  for (uint32_t i = 0; i < m_pendingCount; i++) m_pending[i] = qvQoSProbeRecord();
  m_pendingCount = 0;
}

bool qvQoSProber::addActive(const qvQoSProbeRecord& record) {
  if (m_activeCount == QV_QOS_MAX_PROBES) {
    qvLogMessage("QV_QOS_MAX_PROBES reached");
    return false;
  }
  m_active[m_activeCount].probeId = m_nextProbeId++;
  m_active[m_activeCount].record = record;
  m_activeCount++;
  return true;
}

int32_t qvQoSProber::findActive(uint32_t probeId) const {
  for (uint32_t i = 0; i < m_activeCount; i++) {
    if (m_active[i].probeId == probeId) return static_cast<int32_t>(i);
  }
  return -1;
}

void qvQoSProber::removeActiveAt(uint32_t index) {
  for (uint32_t i = index + 1; i < m_activeCount; i++) m_active[i - 1] = m_active[i];
  m_active[--m_activeCount] = Active{};
}

void qvQoSProber::refillBudget() {
  m_sendBudget->refill(static_cast<int32_t>(static_cast<float>(m_rateLimit >> 3) * QV_QOS_REFILL_SECONDS));
}
