#pragma once
// One message of a message association: a type byte, an optional bit-packed header and an
// optional payload, shared by counted references between the application, chunks and queues.

#include <cstdint>

#include "online/services/foundation/qv_bit_buffer.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_referencable.h"

// Header plus payload bytes from which a send is refused.
constexpr uint32_t QV_MSG_MAX_MESSAGE_BYTES = 1245;

class qvMessage : public qvReferencable {
 public:
  // A count of 0 leaves that part absent. With headerTyped set the header bytes are a wire
  // header whose first bit is the typed flag; otherwise they follow a 0 flag bit.
  qvMessage(uint8_t type, const void* header, uint32_t headerBytes, uint8_t headerTyped, const void* payload,
            uint32_t payloadBytes);

  uint8_t getType() const { return m_type; }
  bool hasHeader() const { return !m_header.isNull(); }
  bool hasPayload() const { return !m_payload.isNull(); }
  qvReference<qvByteBuffer> getPayload() const { return m_payload; }
  // Without taking a reference: the windows ask for sizes many times per packet.
  uint32_t getPayloadSize() const { return m_payload ? m_payload->getDataSize() : 0; }
  const uint8_t* getPayloadData() const { return m_payload ? m_payload->getData() : nullptr; }
  // An empty header is made and kept when the message has none.
  qvReference<qvBitBuffer> getHeader();
  // The bytes the size limit counts: as given at construction.
  uint32_t getByteCount() const { return m_headerBytes + m_payloadBytes; }

 private:
  uint8_t m_type;
  qvReference<qvBitBuffer> m_header;
  uint8_t m_headerTyped;
  qvReference<qvByteBuffer> m_payload;
  uint32_t m_headerBytes;
  uint32_t m_payloadBytes;
};
using qvMessageRef = qvReference<qvMessage>;
