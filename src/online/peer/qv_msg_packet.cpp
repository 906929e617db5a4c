#include "online/peer/qv_msg_packet.h"

#include <cstring>

#include "online/services/foundation/qv_hmac.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_random.h"

static void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
static void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
static uint32_t Get16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
static uint32_t Get32(const uint8_t* p) {
  return Get16(p) | Get16(p + 2) << 16;
}

bool varUInt15::write(uint8_t* buffer, uint32_t capacity, uint32_t& position, uint32_t value) {
  if (value > 0x7FFF) return false;
  return qvBufferCursor::writeCompactUInt16(buffer, capacity, position, position, static_cast<uint16_t>(value));
}

bool varUInt15::read(const uint8_t* buffer, uint32_t size, uint32_t& position, uint32_t& value) {
  uint16_t v = 0;
  if (!qvBufferCursor::readCompactUInt16(buffer, size, position, position, v)) return false;
  value = v;
  return true;
}

// Drawn once per process, before the first cookie is built or checked; never leaves memory.
static const uint8_t* CookieKey() {
  static uint8_t s_key[QV_MSG_COOKIE_KEY_SIZE];
  static bool s_drawn = false;
  if (!s_drawn) {
    qvRandomSource::getBytes(Online_GetRandomSource(), s_key, sizeof(s_key));
    s_drawn = true;
  }
  return s_key;
}

uint32_t qvMsgStateCookie::write(uint8_t* buffer, uint32_t capacity) const {
  if (!buffer) return QV_MSG_COOKIE_SIZE;
  if (capacity < QV_MSG_COOKIE_SIZE) return 0;
  Put32(buffer + 20, 0);
  Put32(buffer + 24, m_tag);
  Put32(buffer + 28, m_peerTag);
  Put32(buffer + 32, m_peerTieTag);
  Put32(buffer + 36, m_localTieTag);
  if (!qvCrypto::hmacSHA1(CookieKey(), buffer + 20, 20, buffer)) return 0;
  return QV_MSG_COOKIE_SIZE;
}

bool qvMsgStateCookie::read(const uint8_t* bytes, uint32_t size, uint32_t& position) {
  if (position > size || size - position < QV_MSG_COOKIE_SIZE) return false;
  const uint8_t* p = bytes + position;
  uint8_t mac[20];
  if (!qvCrypto::hmacSHA1(CookieKey(), p + 20, 20, mac)) return false;
  uint8_t diff = 0;
  for (int i = 0; i < 20; i++) diff |= static_cast<uint8_t>(mac[i] ^ p[i]);
  if (diff != 0) return false;
  m_tag = Get32(p + 24);
  m_peerTag = Get32(p + 28);
  m_peerTieTag = Get32(p + 32);
  m_localTieTag = Get32(p + 36);
  position += QV_MSG_COOKIE_SIZE;
  return true;
}

uint8_t qvMsgChunk::peekType(const uint8_t* bytes, uint32_t size) {
  return bytes && size > 0 ? bytes[0] : 0;
}

uint32_t qvMsgChunk::write(uint8_t* buffer, uint32_t capacity) const {
  if (!buffer) return 1;
  if (capacity < 1) return 0;
  buffer[0] = static_cast<uint8_t>(m_type);
  return 1;
}

bool qvMsgChunk::read(const uint8_t* buffer, uint32_t size, uint32_t& position) {
  if (position > size || size - position < 4) return false;
  m_type = buffer[position];
  return true;
}

uint32_t qvMsgPlainChunk::write(uint8_t* buffer, uint32_t capacity) const {
  if (!buffer) return 4;
  if (capacity < 4) return 0;
  buffer[0] = static_cast<uint8_t>(m_type);
  buffer[1] = m_flags;
  Put16(buffer + 2, 0);
  return 4;
}

bool qvMsgPlainChunk::read(const uint8_t* buffer, uint32_t size, uint32_t& position) {
  if (!qvMsgChunk::read(buffer, size, position)) return false;
  m_flags = buffer[position + 1];
  position += 4;
  return true;
}

uint32_t qvMsgDataChunk::getHeaderLength() const {
  if (!m_message || !m_message->hasHeader()) return 0;
  qvReference<qvBitBuffer> header = m_message->getHeader();
  return header->getNumBits() > 1 ? header->getDataSize() : 0;
}

uint32_t qvMsgDataChunk::getPayloadLength() const {
  return m_message ? m_message->getPayloadSize() : 0;
}

const uint8_t* qvMsgDataChunk::getPayloadBytes() const {
  return getPayloadLength() ? m_message->getPayloadData() : nullptr;
}

uint32_t qvMsgDataChunk::write(uint8_t* buffer, uint32_t capacity) const {
  const uint32_t h = getHeaderLength();
  const uint32_t p = getPayloadLength();
  uint8_t flags = static_cast<uint8_t>(m_flags & QV_MSG_DATA_UNRELIABLE);
  if (h) flags |= QV_MSG_DATA_HEADER;
  if (p) flags |= QV_MSG_DATA_PAYLOAD;
  const uint32_t size = 5 + (h ? varUInt15::size(h) : 0) + (p ? varUInt15::size(p) : 0) + h;
  if (!buffer) return size;
  if (capacity < size) return 0;
  buffer[0] = QV_MSG_CHUNK_DATA;
  buffer[1] = flags;
  buffer[2] = m_message ? m_message->getType() : 0;
  Put16(buffer + 3, m_sequence);
  uint32_t at = 5;
  if (h && !varUInt15::write(buffer, capacity, at, h)) return 0;
  if (p && !varUInt15::write(buffer, capacity, at, p)) return 0;
  if (h) {
    memcpy(buffer + at, m_message->getHeader()->getData(), h);
    at += h;
  }
  return at;
}

bool qvMsgDataChunk::readWithPayload(const uint8_t* control, uint32_t size, uint32_t& position,
                                     const uint8_t* payload, uint32_t payloadSize, uint32_t& payloadPosition) {
  if (position > size || size - position < 5) return false;
  const uint8_t* p = control + position;
  m_flags = p[1];
  const uint8_t type = p[2];
  m_sequence = static_cast<uint16_t>(Get16(p + 3));
  uint32_t at = position + 5;
  uint32_t h = 0, n = 0;
  if ((m_flags & QV_MSG_DATA_HEADER) && !varUInt15::read(control, size, at, h)) return false;
  if ((m_flags & QV_MSG_DATA_PAYLOAD) && !varUInt15::read(control, size, at, n)) return false;
  if (h > size - at) return false;
  if (payloadPosition > payloadSize || n > payloadSize - payloadPosition) return false;
  m_message = new qvMessage(type, control + at, h, 1, payload + payloadPosition, n);
  position = at + h;
  payloadPosition += n;
  return true;
}

uint32_t qvMsgInitChunk::write(uint8_t* buffer, uint32_t capacity) const {
  if (!buffer) return 8;
  if (capacity < 8) return 0;
  buffer[0] = QV_MSG_CHUNK_INIT;
  buffer[1] = m_flags;
  Put16(buffer + 2, 0);
  Put32(buffer + 4, m_initiateTag);
  return 8;
}

bool qvMsgInitChunk::read(const uint8_t* buffer, uint32_t size, uint32_t& position) {
  if (!qvMsgChunk::read(buffer, size, position) || size - position < 8) return false;
  m_flags = buffer[position + 1];
  m_initiateTag = Get32(buffer + position + 4);
  position += 8;
  return true;
}

uint32_t qvMsgInitAckChunk::write(uint8_t* buffer, uint32_t capacity) const {
  const uint32_t n = m_cookie ? QV_MSG_COOKIE_SIZE : (m_cookieBytes ? m_cookieBytes->getDataSize() : 0);
  if (!buffer) return 8 + n;
  if (capacity < 8 + n || n > 0xFFFF) return 0;
  buffer[0] = QV_MSG_CHUNK_INIT_ACK;
  buffer[1] = m_flags;
  Put16(buffer + 2, n);
  Put32(buffer + 4, m_initiateTag);
  if (m_cookie) {
    if (m_cookie->write(buffer + 8, capacity - 8) != QV_MSG_COOKIE_SIZE) return 0;
  } else if (n) {
    memcpy(buffer + 8, m_cookieBytes->getData(), n);
  }
  return 8 + n;
}

bool qvMsgInitAckChunk::read(const uint8_t* buffer, uint32_t size, uint32_t& position) {
  if (!qvMsgChunk::read(buffer, size, position) || size - position < 8) return false;
  const uint8_t* p = buffer + position;
  m_flags = p[1];
  const uint32_t n = Get16(p + 2);
  m_initiateTag = Get32(p + 4);
  if (n > size - position - 8) return false;
  m_cookieBytes = nullptr;
  if (n) {
    m_cookieBytes = new qvByteBuffer(n, false);
    if (!m_cookieBytes->writeRaw(p + 8, n)) return false;
  }
  position += 8 + n;
  return true;
}

uint32_t qvMsgCookieEchoChunk::write(uint8_t* buffer, uint32_t capacity) const {
  const uint32_t n = m_cookieBytes ? m_cookieBytes->getDataSize() : 0;
  if (!buffer) return 4 + n;
  if (capacity < 4 + n || n > 0xFFFF) return 0;
  buffer[0] = QV_MSG_CHUNK_COOKIE_ECHO;
  buffer[1] = m_flags;
  Put16(buffer + 2, n);
  if (n) memcpy(buffer + 4, m_cookieBytes->getData(), n);
  return 4 + n;
}

bool qvMsgCookieEchoChunk::read(const uint8_t* buffer, uint32_t size, uint32_t& position) {
  if (!qvMsgChunk::read(buffer, size, position)) return false;
  const uint8_t* p = buffer + position;
  m_flags = p[1];
  if (Get16(p + 2) != QV_MSG_COOKIE_SIZE) return false;
  uint32_t at = position + 4;
  qvReference<qvMsgStateCookie> cookie = new qvMsgStateCookie();
  if (!cookie->read(buffer, size, at)) return false;
  m_cookie = cookie;
  m_cookieBytes = new qvByteBuffer(QV_MSG_COOKIE_SIZE, false);
  m_cookieBytes->writeRaw(p + 4, QV_MSG_COOKIE_SIZE);
  position = at;
  return true;
}

bool qvMsgSackChunk::addGapBlock(uint32_t start, uint32_t end) {
  if (m_gapCount == QV_MSG_SACK_MAX_GAP_BLOCKS) {
    qvLogMessage("QV_MSG_SACK_MAX_GAP_BLOCKS reached");
    return false;
  }
  m_gaps[m_gapCount++] = {start, end};
  return true;
}

uint32_t qvMsgSackChunk::write(uint8_t* buffer, uint32_t capacity) const {
  const uint32_t size = QV_MSG_SACK_SIZE + 4 * m_gapCount;
  if (!buffer) return size;
  if (capacity < size) return 0;
  buffer[0] = QV_MSG_CHUNK_SACK;
  buffer[1] = m_flags;
  Put16(buffer + 2, 0);
  buffer[4] = 0;
  Put16(buffer + 5, m_cumulative);
  Put32(buffer + 7, m_window);
  Put16(buffer + 11, m_gapCount);
  Put16(buffer + 13, 0);
  for (uint32_t i = 0; i < m_gapCount; i++) {
    Put16(buffer + 15 + 4 * i, m_gaps[i].start);
    Put16(buffer + 17 + 4 * i, m_gaps[i].end);
  }
  return size;
}

bool qvMsgSackChunk::read(const uint8_t* buffer, uint32_t size, uint32_t& position) {
  if (!qvMsgChunk::read(buffer, size, position) || size - position < QV_MSG_SACK_SIZE) return false;
  const uint8_t* p = buffer + position;
  m_flags = p[1];
  m_cumulative = static_cast<uint16_t>(Get16(p + 5));
  m_window = Get32(p + 7);
  const uint32_t g = Get16(p + 11);
  if (g > QV_MSG_SACK_MAX_GAP_BLOCKS || 4 * g > size - position - QV_MSG_SACK_SIZE) return false;
  m_gapCount = 0;
  for (uint32_t i = 0; i < g; i++) addGapBlock(Get16(p + 15 + 4 * i), Get16(p + 17 + 4 * i));
  position += QV_MSG_SACK_SIZE + 4 * g;
  return true;
}

bool qvMsgPacket::append(const qvMsgChunkRef& chunk) {
  if (m_count == QV_MSG_PACKET_MAX_CHUNKS) {
    qvLogMessage("QV_MSG_PACKET_MAX_CHUNKS reached");
    return false;
  }
  m_chunks[(m_first + m_count) % QV_MSG_PACKET_MAX_CHUNKS] = chunk;
  m_count++;
  return true;
}

bool qvMsgPacket::addChunk(const qvMsgChunkRef& chunk) {
  if (!chunk) return false;
  // A reader ignores what follows its first QV_MSG_PARSE_CHUNK_LIMIT chunks: a packet of
  // small chunks would lose its tail on every send.
  if (m_count >= QV_MSG_PARSE_CHUNK_LIMIT) return false;
  const uint32_t size = chunk->getSize();
  if (m_used + size > m_budget || !append(chunk)) return false;
  m_used += size;
  return true;
}

bool qvMsgPacket::popChunk(qvMsgChunkRef& out) {
  if (m_count == 0) return false;
  qvMsgChunkRef& slot = m_chunks[m_first];
  out = slot;
  slot.reset();
  m_first = (m_first + 1) % QV_MSG_PACKET_MAX_CHUNKS;
  m_count--;
  m_used -= out->getSize() <= m_used - QV_MSG_PACKET_HEADER_SIZE ? out->getSize() : m_used - QV_MSG_PACKET_HEADER_SIZE;
  return true;
}

void qvMsgPacket::clear() {
  qvMsgChunkRef c;
  while (popChunk(c)) {
  }
  m_first = 0;
  m_used = QV_MSG_PACKET_HEADER_SIZE;
}

uint32_t qvMsgPacket::write(uint8_t* buffer, uint32_t capacity) const {
  if (!buffer || capacity < QV_MSG_PACKET_HEADER_SIZE) return 0;
  Put32(buffer + 2, m_tag);
  uint32_t room = capacity - QV_MSG_PACKET_HEADER_SIZE;
  uint32_t position = QV_MSG_PACKET_HEADER_SIZE;
  uint32_t control = 4;
  for (uint32_t i = 0; i < m_count; i++) {
    const uint32_t size = at(i)->getSize();
    if (size > room) return 0;
    room -= size;
    const uint32_t written = at(i)->write(buffer + position, capacity - position);
    if (written == 0) return 0;
    position += written;
    control += written;
  }
  for (uint32_t i = 0; i < m_count; i++) {
    if (at(i)->getType() != QV_MSG_CHUNK_DATA) continue;
    const qvMsgDataChunk* data = static_cast<const qvMsgDataChunk*>(at(i).get());
    const uint32_t n = data->getPayloadLength();
    if (n == 0) continue;
    if (n > capacity - position) return 0;
    memcpy(buffer + position, data->getPayloadBytes(), n);
    position += n;
  }
  if (control > 0xFFFF) return 0;
  Put16(buffer, control);
  return position;
}

bool qvMsgPacket::parse(const uint8_t* bytes, uint32_t size) {
  clear();
  m_tag = 0;
  if (!bytes || size < QV_MSG_PACKET_MIN_SIZE) return false;
  const uint32_t length = Get16(bytes);
  if (length > size - 2 || length < 4) return false;
  const uint8_t* control = bytes + 2;
  const uint8_t* payload = control + length;
  const uint32_t payloadSize = size - 2 - length;
  uint32_t payloadPosition = 0;
  m_tag = Get32(control);
  uint32_t offset = 4;
  for (uint32_t read = 0; offset < length && read < QV_MSG_PARSE_CHUNK_LIMIT; read++) {
    const uint8_t type = qvMsgChunk::peekType(control + offset, length - offset);
    if (type == 0 || type > QV_MSG_CHUNK_COOKIE_ACK) return false;
    if (type == QV_MSG_CHUNK_FILLER) {
      offset++;
      continue;
    }
    if (type == QV_MSG_CHUNK_STOP_A || type == QV_MSG_CHUNK_STOP_B) break;
    qvMsgChunkRef chunk;
    bool ok = false;
    switch (type) {
      case QV_MSG_CHUNK_DATA: {
        qvMsgDataChunk* data = new qvMsgDataChunk();
        chunk = data;
        ok = data->readWithPayload(control, length, offset, payload, payloadSize, payloadPosition);
        break;
      }
      case QV_MSG_CHUNK_INIT: chunk = new qvMsgInitChunk(); break;
      case QV_MSG_CHUNK_INIT_ACK: chunk = new qvMsgInitAckChunk(); break;
      case QV_MSG_CHUNK_SACK: chunk = new qvMsgSackChunk(); break;
      case QV_MSG_CHUNK_COOKIE_ECHO: chunk = new qvMsgCookieEchoChunk(); break;
      default: chunk = new qvMsgPlainChunk(type); break;
    }
    if (type != QV_MSG_CHUNK_DATA) ok = chunk->read(control, length, offset);
    if (!ok || !append(chunk)) {
      clear();
      return false;
    }
  }
  return true;
}
