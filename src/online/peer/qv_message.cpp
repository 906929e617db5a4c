#include "online/peer/qv_message.h"

qvMessage::qvMessage(uint8_t type, const void* header, uint32_t headerBytes, uint8_t headerTyped,
                     const void* payload, uint32_t payloadBytes)
    : m_type(type), m_headerTyped(headerTyped), m_headerBytes(header ? headerBytes : 0),
      m_payloadBytes(payload ? payloadBytes : 0) {
  if (m_headerBytes) m_header = new qvBitBuffer(header, m_headerBytes * 8, headerTyped != 0);
  if (m_payloadBytes) {
    m_payload = new qvByteBuffer(m_payloadBytes, false);
    m_payload->writeRaw(payload, m_payloadBytes);
  }
}

qvReference<qvBitBuffer> qvMessage::getHeader() {
  if (!m_header) m_header = new qvBitBuffer(8, m_headerTyped != 0);
  return m_header;
}
