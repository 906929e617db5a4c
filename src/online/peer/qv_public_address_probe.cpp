#include "online/peer/qv_public_address_probe.h"

#include "online/services/foundation/qv_log.h"

uint32_t qvAddressRequest::serialize(uint8_t* buffer, uint32_t size) const {
  if (!buffer || size < QV_ADDRESS_REQUEST_SIZE) return 0;
  buffer[0] = type;
  buffer[1] = static_cast<uint8_t>(version);
  buffer[2] = static_cast<uint8_t>(version >> 8);
  return QV_ADDRESS_REQUEST_SIZE;
}

qvSocketAddress qvAddressReply_Mask(const qvSocketAddress& address) {
  uint8_t bytes[QV_SOCKET_ADDRESS_SIZE];
  uint32_t offset = 0;
  if (!address.serialize(bytes, sizeof(bytes), offset)) return qvSocketAddress();
  for (uint32_t i = 0; i < 4; i++) bytes[i] ^= QV_ADDRESS_COOKIE_BYTES[i];
  qvSocketAddress masked;
  offset = 0;
  masked.deserialize(bytes, sizeof(bytes), offset);
  masked.setPort(static_cast<uint16_t>(address.getPort() ^ QV_ADDRESS_COOKIE_PORT));
  return masked;
}

bool qvAddressReply::deserialize(const uint8_t* data, uint32_t length) {
  if (!data || length < 3 || data[0] < QV_ADDRESS_REQUEST_TYPE || data[0] > QV_ADDRESS_REPLY_LAST_TYPE) return false;
  uint16_t v = static_cast<uint16_t>(data[1] | data[2] << 8);
  uint32_t mappedAt = 3;
  uint32_t needed = v == 3 ? QV_ADDRESS_REPLY_V3_SIZE : QV_ADDRESS_REPLY_V2_SIZE;
  if (v != 2 && v != 3) {
    if (length < 4) return false;
    v = static_cast<uint16_t>(data[2] | data[3] << 8);
    if (v != 1) return false;
    mappedAt = 4;
    needed = QV_ADDRESS_REPLY_V1_SIZE;
  }
  if (length < needed) return false;
  qvSocketAddress m, masked;
  if (!m.deserialize(data, length, mappedAt)) return false;
  uint32_t maskedAt = 9;
  if (v == 3 && !masked.deserialize(data, length, maskedAt)) return false;
  type = data[0];
  version = v;
  mapped = m;
  unmasked = v == 3 ? qvAddressReply_Mask(masked) : qvSocketAddress();
  return true;
}

bool qvPublicAddressProbe::start(qvUDPSocket* socket, const qvSocketAddress& server,
                                 const qvPublicAddressProbeSettings& settings) {
  if (m_state != QV_PAP_IDLE || !socket) return false;
  if (settings.tries < 2 || settings.tries > 10 || settings.retryInterval < 0.05f || settings.retryInterval > 2.0f) {
    qvLogMessage("public address probe: settings out of range (%u tries, %f s)", static_cast<unsigned>(settings.tries),
                 static_cast<double>(settings.retryInterval));
  }
  m_socket = socket;
  m_server = server;
  m_resent = 0;
  m_settings = settings;
  m_state = QV_PAP_WAITING;
  return sendRequest();
}

bool qvPublicAddressProbe::sendRequest() {
  if (m_state != QV_PAP_WAITING) return false;
  m_lastRequest.start();
  qvAddressRequest request;
  request.version = m_settings.requestVersion;
  uint8_t bytes[QV_ADDRESS_REQUEST_SIZE];
  const uint32_t n = request.serialize(bytes, sizeof(bytes));
  if (m_socket && m_socket->sendTo(m_server, bytes, n) == static_cast<int>(n)) return true;
  m_state = QV_PAP_SEND_FAILED;
  return false;
}

void qvPublicAddressProbe::process(const qvSocketAddress& from, const uint8_t* data, uint32_t length) {
  if (m_state != QV_PAP_WAITING) return;
  qvAddressReply reply;
  if (length >= 1 && from == m_server && reply.deserialize(data, length)) {
    m_mapped = reply.mapped;
    // A device that rewrote the plain copy leaves the masked one as the server wrote it.
    if (reply.version >= 3 && reply.unmasked != reply.mapped) m_mapped = reply.unmasked;
    m_state = QV_PAP_FOUND;
    return;
  }
  if (m_lastRequest.getElapsedSeconds() <= m_settings.retryInterval) return;
  if (m_resent < m_settings.tries) {
    if (sendRequest()) m_resent++;
  } else {
    m_state = QV_PAP_NO_REPLY;
  }
}

void qvPublicAddressProbe::stop() {
  m_socket = nullptr;
  m_server = qvSocketAddress();
  m_mapped = qvSocketAddress();
  m_lastRequest.reset();
  m_state = QV_PAP_IDLE;
  m_resent = 0;
}
