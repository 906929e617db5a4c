#include "online/services/foundation/qv_protobuf_writer.h"

#include <cstring>

#include "online/services/foundation/qv_log.h"

namespace {

uint32_t qvProtobuf_Varint(uint64_t value, uint8_t* out) {
  uint32_t n = 0;
  do {
    uint8_t byte = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    if (value) byte |= 0x80;
    out[n++] = byte;
  } while (value);
  return n;
}

uint64_t qvProtobuf_ZigZag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ (value < 0 ? ~uint64_t{0} : 0);
}

}  // namespace

qvProtobufWriter::qvProtobufWriter(const qvReference<qvByteBuffer>& buffer, uint32_t limit, uint32_t userValue)
    : m_buffer(buffer), m_remaining(limit), m_userValue(userValue) {}

void qvProtobufWriter::attach(const qvReference<qvByteBuffer>& buffer, uint32_t limit) {
  m_buffer = buffer;
  m_remaining = limit;
  m_written = 0;
}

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
  const uint32_t n = qvProtobuf_Varint(value, bytes);
  return writeRaw(bytes, n) == n;
}

bool qvProtobufWriter::writeTag(uint32_t field, uint32_t wireType) {
  return writeVarint(static_cast<uint64_t>(field) * 8 + wireType);
}

bool qvProtobufWriter::writeSInt64(int64_t value) { return writeVarint(qvProtobuf_ZigZag(value)); }

bool qvProtobufWriter::writeFloat(float value) { return writeRaw(&value, 4) == 4; }

bool qvProtobufWriter::writeLengthDelimited(const void* bytes, uint32_t count) {
  uint8_t header[QV_PROTOBUF_MAX_VARINT_SIZE];
  const uint32_t n = qvProtobuf_Varint(count, header);
  if (n + static_cast<uint64_t>(count) > m_remaining) return false;
  return writeRaw(header, n) == n && writeRaw(bytes, count) == count;
}

static uint32_t qvProtobuf_VarintSize(uint64_t value) {
  uint32_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    n++;
  }
  return n;
}

// Tag, value and trailing bytes checked against the limit together, so that a field is
// written whole or not at all. A buffer over memory with room takes the bytes in place.
bool qvProtobufWriter::writeField(uint32_t field, uint32_t wireType, const uint8_t* value, uint32_t valueSize,
                                  const void* bytes, uint32_t count) {
  const uint64_t key = static_cast<uint64_t>(field) * 8 + wireType;
  const uint32_t keySize = qvProtobuf_VarintSize(key);
  const uint64_t total = static_cast<uint64_t>(keySize) + valueSize + count;
  if (total > m_remaining) {
    qvLogMessage("qvProtobufWriter: field %u of %llu bytes past the limit", field, static_cast<unsigned long long>(total));
    return false;
  }
  qvByteBuffer* buffer = m_buffer.get();
  if (uint8_t* out = buffer ? buffer->claimWrite(static_cast<uint32_t>(total)) : nullptr) {
    out += qvProtobuf_Varint(key, out);
    for (uint32_t i = 0; i < valueSize; i++) *out++ = value[i];
    if (count) memcpy(out, bytes, count);
    m_remaining -= static_cast<uint32_t>(total);
    m_written += static_cast<uint32_t>(total);
    return true;
  }
  uint8_t head[2 * QV_PROTOBUF_MAX_VARINT_SIZE + 4];
  uint32_t n = qvProtobuf_Varint(key, head);
  memcpy(head + n, value, valueSize);
  n += valueSize;
  return writeRaw(head, n) == n && writeRaw(bytes, count) == count;
}

bool qvProtobufWriter::writeUInt64Field(uint32_t field, uint64_t value) {
  uint8_t varint[QV_PROTOBUF_MAX_VARINT_SIZE];
  return writeField(field, QV_PROTOBUF_WIRE_VARINT, varint, qvProtobuf_Varint(value, varint), nullptr, 0);
}

bool qvProtobufWriter::writeBoolField(uint32_t field, bool value) { return writeUInt64Field(field, value ? 1 : 0); }

bool qvProtobufWriter::writeSInt64Field(uint32_t field, int64_t value) {
  return writeUInt64Field(field, qvProtobuf_ZigZag(value));
}

bool qvProtobufWriter::writeFloatField(uint32_t field, float value) {
  uint8_t bytes[4];
  memcpy(bytes, &value, 4);
  return writeField(field, QV_PROTOBUF_WIRE_FIXED32, bytes, 4, nullptr, 0);
}

bool qvProtobufWriter::writeBytesField(uint32_t field, const void* bytes, uint32_t count) {
  uint8_t length[QV_PROTOBUF_MAX_VARINT_SIZE];
  return writeField(field, QV_PROTOBUF_WIRE_LENGTH_DELIMITED, length, qvProtobuf_Varint(count, length), bytes, count);
}

bool qvProtobufWriter::writeStringField(uint32_t field, const char* text, uint32_t maximum) {
  const uint32_t length = text ? static_cast<uint32_t>(strnlen(text, maximum)) : 0;
  return writeBytesField(field, text, length);
}
