#include "online/services/foundation/qv_bit_buffer.h"

#include <cstring>

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_log.h"

qvBitBuffer::qvBitBuffer(uint32_t capacityBits, bool typed) : m_typed(typed) {
  const uint32_t bytes = capacityBits / 8 + (capacityBits % 8 ? 1 : 0);
  if (bytes > 0) {
    m_data = static_cast<uint8_t*>(qvMemory::allocate(bytes));
    if (m_data) m_capacity = bytes;
  }
  const uint8_t flag = typed ? 1 : 0;
  writeBits(&flag, 1);
}

qvBitBuffer::qvBitBuffer(const void* bytes, uint32_t bitCount, bool fromWire) {
  if (!fromWire) {
    const uint8_t flag = 0;
    writeBits(&flag, 1);
    if (bytes) writeBits(bytes, bitCount);
    return;
  }
  const uint32_t size = bitCount / 8 + (bitCount % 8 ? 1 : 0);
  if (size == 0 || !bytes) return;
  m_data = static_cast<uint8_t*>(qvMemory::allocate(size));
  if (!m_data) return;
  memcpy(m_data, bytes, size);
  m_capacity = size;
  m_size = size;
  m_writePosition = bitCount;
  m_end = bitCount;
  m_typed = (m_data[0] & 1) != 0;
}

qvBitBuffer::~qvBitBuffer() { qvMemory::deallocate(m_data); }

// Makes byte lastByte part of the stream, every byte added cleared.
bool qvBitBuffer::reserve(uint32_t lastByte) {
  if (lastByte < m_size) return true;
  const uint32_t needed = lastByte + 1;
  if (needed > m_capacity) {
    const uint32_t more = needed - m_capacity > m_capacity ? needed - m_capacity : m_capacity;
    const uint64_t grown = static_cast<uint64_t>(m_capacity) + more;
    if (grown > UINT32_MAX) return false;
    uint8_t* data = static_cast<uint8_t*>(qvMemory::allocate(static_cast<uint32_t>(grown)));
    if (!data) {
      qvLogMessage("qvBitBuffer: no room for %u bytes", needed);
      return false;
    }
    if (m_size) memcpy(data, m_data, m_size);
    qvMemory::deallocate(m_data);
    m_data = data;
    m_capacity = static_cast<uint32_t>(grown);
  }
  memset(m_data + m_size, 0, needed - m_size);
  m_size = needed;
  return true;
}

bool qvBitBuffer::writeBits(const void* source, uint32_t count) {
  if (count == 0) return true;
  if (!source || count > UINT32_MAX - m_writePosition) return false;
  if (!reserve((m_writePosition + count - 1) / 8)) return false;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint32_t taken = 0;
  while (taken < count) {
    const uint32_t o = m_writePosition % 8;
    const uint32_t n = count - taken < 8 - o ? count - taken : 8 - o;
    const uint32_t shift = taken % 8;
    uint32_t bits = static_cast<uint32_t>(in[taken / 8]) >> shift;
    if (shift + n > 8) bits |= static_cast<uint32_t>(in[taken / 8 + 1]) << (8 - shift);
    const uint32_t mask = (1u << n) - 1;
    uint8_t& byte = m_data[m_writePosition / 8];
    byte = static_cast<uint8_t>((byte & ~(mask << o)) | ((bits & mask) << o));
    m_writePosition += n;
    taken += n;
    if (m_writePosition > m_end) m_end = m_writePosition;
  }
  return true;
}

bool qvBitBuffer::readBits(void* destination, uint32_t count) {
  if (!destination || count > m_end || m_readPosition > m_end - count) {
    m_failed = true;
    return false;
  }
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (uint32_t done = 0; done < count; done += 8) {
    const uint32_t take = count - done < 8 ? count - done : 8;
    const uint32_t o = m_readPosition % 8;
    const uint32_t at = m_readPosition / 8;
    uint32_t bits = static_cast<uint32_t>(m_data[at]) >> o;
    if (o + take > 8) {
      if (at + 1 >= m_size) {
        m_failed = true;
        return false;
      }
      bits |= static_cast<uint32_t>(m_data[at + 1]) << (8 - o);
    }
    out[done / 8] = static_cast<uint8_t>(bits & ((1u << take) - 1));
    m_readPosition += take;
  }
  return true;
}

bool qvBitBuffer::writeTypeTag(uint32_t tag) {
  if (!m_typed) return true;
  return writeRangedUInt32(tag, 0, QV_BIT_BUFFER_MAX_TAG, false);
}

bool qvBitBuffer::writeRangedUInt32(uint32_t value, uint32_t minimum, uint32_t maximum, bool withHeader) {
  if (maximum < minimum) {
    qvLogMessage("qvBitBuffer::writeRangedUInt32: range %u..%u", minimum, maximum);
    return false;
  }
  if (withHeader) {
    if (!writeTypeTag(QV_TYPE_RANGE_UINT32)) return false;
    if (m_typed && !(writeTypeTag(QV_TYPE_UINT32) && writeBits(&minimum, 32) && writeTypeTag(QV_TYPE_UINT32) &&
                     writeBits(&maximum, 32))) {
      return false;
    }
  }
  uint32_t bits = 0;
  for (uint32_t range = maximum - minimum; range; range >>= 1) bits++;
  const uint32_t clamped = value < minimum ? minimum : value > maximum ? maximum : value;
  const uint32_t offset = clamped - minimum;
  return writeBits(&offset, bits);
}
