/*
 * Encodes protobuf fields into a byte buffer under a byte limit. With a null buffer the bytes are
 * only counted, against the same limit, so the same calls can measure a message.
 */
#include "online/services/foundation/qv_protobuf_writer.h"

#include <cstring>

#include "online/services/foundation/qv_log.h"

qvProtobufWriter::qvProtobufWriter(const qvReference<qvByteBuffer>& buffer, uint32_t limit, uint32_t userValue)
    : m_buffer(buffer), m_remaining(limit), m_userValue(userValue) {}

// Answers count or 0. Writing zero bytes also answers 0, so callers compare the result with their
// count.
uint32_t qvProtobufWriter::writeRaw(const void* bytes, uint32_t count) {
  if (count > m_remaining) {
    qvLogMessage("qvProtobufWriter: %u bytes past the limit", count);
    return 0;
  }
  if (m_buffer && !m_buffer->writeRaw(bytes, count)) return 0;
  m_remaining -= count;
  m_written += count;
  return count;
}

bool qvProtobufWriter::writeVarint(uint64_t value) {
  uint8_t bytes[QV_PROTOBUF_MAX_VARINT_SIZE];
  const uint32_t n = Varint(value, bytes);
  return writeRaw(bytes, n) == n;
}

bool qvProtobufWriter::writeTag(uint32_t field, uint32_t wireType) {
  // Field 2 with wire type 2 gives 18; 64 bits keep a large field number from wrapping.
  return writeVarint(static_cast<uint64_t>(field) * 8 + wireType);
}

bool qvProtobufWriter::writeSInt64(int64_t value) { return writeVarint(ZigZag(value)); }

bool qvProtobufWriter::writeFloat(float value) { return writeRaw(&value, 4) == 4; }

bool qvProtobufWriter::writeLengthDelimited(const void* bytes, uint32_t count) {
  uint8_t header[QV_PROTOBUF_MAX_VARINT_SIZE];
  const uint32_t n = Varint(count, header);
  // Checks header and bytes together, so a refusal leaves no stray length behind: 300 bytes need
  // 302.
  if (n + static_cast<uint64_t>(count) > m_remaining) return false;
  return writeRaw(header, n) == n && writeRaw(bytes, count) == count;
}

bool qvProtobufWriter::writeFieldSlowly(uint32_t field, uint64_t key, uint64_t total, const uint8_t* value,
                                        uint32_t valueSize, const void* bytes, uint32_t count) {
  // Refuses the whole field before its key is written.
  if (total > m_remaining) {
    qvLogMessage("qvProtobufWriter: field %u of %llu bytes past the limit", field, static_cast<unsigned long long>(total));
    return false;
  }
  uint8_t head[2 * QV_PROTOBUF_MAX_VARINT_SIZE + 4];
  uint32_t n = Varint(key, head);
  memcpy(head + n, value, valueSize);
  n += valueSize;
  return writeRaw(head, n) == n && writeRaw(bytes, count) == count;
}

bool qvProtobufWriter::writeStringField(uint32_t field, const char* text, uint32_t maximum) {
  // strnlen reads at most maximum bytes, so the text may lack a terminator; null counts as empty.
  const uint32_t length = text ? static_cast<uint32_t>(strnlen(text, maximum)) : 0;
  return writeBytesField(field, text, length);
}
