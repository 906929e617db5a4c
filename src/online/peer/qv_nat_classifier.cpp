#include "online/peer/qv_nat_classifier.h"

#include "online/services/foundation/qv_log.h"

uint32_t qvNATTestRequest::serialize(uint8_t* buffer, uint32_t size) const {
  if (!buffer || size < QV_NAT_TEST_REQUEST_SIZE) return 0;
  buffer[0] = type;
  buffer[1] = static_cast<uint8_t>(version);
  buffer[2] = static_cast<uint8_t>(version >> 8);
  buffer[3] = kind;
  return QV_NAT_TEST_REQUEST_SIZE;
}

bool qvNATTestReply::deserialize(const uint8_t* data, uint32_t length) {
  if (!data || length < 3 || data[0] < QV_NAT_TEST_TYPE || data[0] > QV_NAT_TEST_LAST_TYPE) return false;
  uint16_t v = static_cast<uint16_t>(data[1] | data[2] << 8);
  uint32_t mappedAt = 3;
  uint32_t alternateAt = 9;
  uint32_t needed = QV_NAT_TEST_REPLY_V2_SIZE;
  if (v != 2) {
    if (length < 4) return false;
    v = static_cast<uint16_t>(data[2] | data[3] << 8);
    if (v != 1) return false;
    mappedAt = 4;
    alternateAt = 12;
    needed = QV_NAT_TEST_REPLY_V1_SIZE;
  }
  if (length < needed) return false;
  qvSocketAddress m, a;
  if (!m.deserialize(data, length, mappedAt) || !a.deserialize(data, length, alternateAt)) return false;
  type = data[0];
  version = v;
  mapped = m;
  alternate = a;
  return true;
}

bool qvNATClassifier::start(qvUDPSocket* socket, const qvSocketAddress& server,
                            const qvNATClassifierSettings& settings) {
  if (m_state != QV_NATC_IDLE) return false;
  if (!socket) {
    m_state = QV_NATC_FAILED;
    return false;
  }
  if (settings.tries < 2 || settings.tries > 10 || settings.retryInterval < 0.05f || settings.retryInterval > 2.0f) {
    qvLogMessage("NAT classifier: settings out of range (%u tries, %f s)", static_cast<unsigned>(settings.tries),
                 static_cast<double>(settings.retryInterval));
  }
  m_socket = socket;
  m_server = server;
  m_settings = settings;
  m_result = 0;
  m_tries = 0;
  if (!sendTest(QV_NAT_TEST_BASIC, m_server)) {
    m_state = QV_NATC_FAILED;
    return true;
  }
  m_state = QV_NATC_BASIC;
  m_lastRequest.start();
  return true;
}

bool qvNATClassifier::sendTest(uint8_t kind, const qvSocketAddress& to) {
  qvNATTestRequest request;
  request.kind = kind;
  uint8_t bytes[QV_NAT_TEST_REQUEST_SIZE];
  const uint32_t n = request.serialize(bytes, sizeof(bytes));
  return m_socket && m_socket->sendTo(to, bytes, n) == static_cast<int>(n);
}

void qvNATClassifier::process(const qvSocketAddress& from, const uint8_t* data, uint32_t length) {
  if (!isRunning()) return;
  qvNATTestReply reply;
  if (length > 0 && reply.deserialize(data, length) && reply.type == QV_NAT_TEST_REPLY_TYPE) handleReply(reply, from);
  if (isRunning()) onTimer();
}

void qvNATClassifier::handleReply(const qvNATTestReply& reply, const qvSocketAddress& from) {
  switch (m_state) {
    case QV_NATC_BASIC:
      m_alternate = reply.alternate;
      m_firstMapped = reply.mapped;
      if (!sendTest(QV_NAT_TEST_CHANGE, m_server)) {
        m_state = QV_NATC_FAILED;
        return;
      }
      m_state = QV_NATC_CHANGE;
      m_tries = 0;
      m_lastRequest.start();
      return;
    case QV_NATC_CHANGE:
      if (from.getAddress().isIPv4Equal(m_alternate.getAddress()) && from.getPort() != m_alternate.getPort()) {
        m_result = QV_NAT_OPEN;
        m_state = QV_NATC_FINISHED;
      }
      return;
    case QV_NATC_ALTERNATE:
      m_result = reply.mapped == m_firstMapped ? QV_NAT_MODERATE : QV_NAT_STRICT;
      m_state = QV_NATC_FINISHED;
      return;
    default:
      return;
  }
}

void qvNATClassifier::onTimer() {
  if (m_lastRequest.getElapsedSeconds() <= m_settings.retryInterval) return;
  const uint32_t taken = m_tries++;
  if (taken >= m_settings.tries) {
    switch (m_state) {
      case QV_NATC_BASIC:
        m_state = QV_NATC_FAILED;
        return;
      case QV_NATC_CHANGE:
        // The first alternate test goes out at the next step: the stopwatch is still past due.
        m_tries = 0;
        m_state = QV_NATC_ALTERNATE;
        return;
      default:
        m_result = QV_NAT_STRICT;
        m_state = QV_NATC_FINISHED;
        return;
    }
  }
  m_lastRequest.start();
  bool sent = false;
  switch (m_state) {
    case QV_NATC_BASIC:
      sent = sendTest(QV_NAT_TEST_BASIC, m_server);
      break;
    case QV_NATC_CHANGE:
      sent = sendTest(QV_NAT_TEST_CHANGE, m_server);
      break;
    default:
      sent = sendTest(QV_NAT_TEST_ALTERNATE, m_alternate);
      break;
  }
  if (!sent) m_state = QV_NATC_FAILED;
}

bool qvNATClassifier::stop() {
  if (m_state == QV_NATC_IDLE) return false;
  m_socket = nullptr;
  m_state = QV_NATC_IDLE;
  return true;
}
