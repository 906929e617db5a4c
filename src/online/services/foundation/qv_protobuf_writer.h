#pragma once
// Protocol Buffers wire format into a byte buffer (usually a qvWrapBuffer over caller memory),
// within a byte limit. A field that does not fit the limit writes nothing.

#include <cstdint>
#include <cstring>

#include "online/services/foundation/qv_byte_buffer.h"

constexpr uint32_t QV_PROTOBUF_WIRE_VARINT = 0;
constexpr uint32_t QV_PROTOBUF_WIRE_LENGTH_DELIMITED = 2;
constexpr uint32_t QV_PROTOBUF_WIRE_FIXED32 = 5;
constexpr uint32_t QV_PROTOBUF_MAX_VARINT_SIZE = 10;

class qvProtobufWriter {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvProtobufWriter() = default;
  qvProtobufWriter(const qvReference<qvByteBuffer>& buffer, uint32_t limit, uint32_t userValue);

  void attach(const qvReference<qvByteBuffer>& buffer, uint32_t limit) {
    m_buffer = buffer;
    m_remaining = limit;
    m_written = 0;
  }
  // The count written, or 0 past the limit or when the buffer refuses; without a buffer only
  // the counts change.
  uint32_t writeRaw(const void* bytes, uint32_t count);
  bool writeVarint(uint64_t value);
  bool writeTag(uint32_t field, uint32_t wireType);
  // Zigzag, then varint.
  bool writeSInt64(int64_t value);
  bool writeFloat(float value);
  bool writeLengthDelimited(const void* bytes, uint32_t count);

  // Inline: a message is mostly such fields, each written in place.
  bool writeUInt64Field(uint32_t field, uint64_t value) {
    uint8_t varint[QV_PROTOBUF_MAX_VARINT_SIZE];
    return writeField(field, QV_PROTOBUF_WIRE_VARINT, varint, Varint(value, varint), nullptr, 0);
  }
  bool writeBoolField(uint32_t field, bool value) { return writeUInt64Field(field, value ? 1 : 0); }
  bool writeSInt64Field(uint32_t field, int64_t value) { return writeUInt64Field(field, ZigZag(value)); }
  bool writeFloatField(uint32_t field, float value) {
    uint8_t bytes[4];
    memcpy(bytes, &value, 4);
    return writeField(field, QV_PROTOBUF_WIRE_FIXED32, bytes, 4, nullptr, 0);
  }
  bool writeBytesField(uint32_t field, const void* bytes, uint32_t count) {
    uint8_t length[QV_PROTOBUF_MAX_VARINT_SIZE];
    return writeField(field, QV_PROTOBUF_WIRE_LENGTH_DELIMITED, length, Varint(count, length), bytes, count);
  }
  // The text up to its first 0 byte within maximum, or maximum characters.
  bool writeStringField(uint32_t field, const char* text, uint32_t maximum);

  uint32_t getRemaining() const { return m_remaining; }
  uint32_t getWritten() const { return m_written; }
  uint32_t getUserValue() const { return m_userValue; }

  // Little-endian base-128, lowest group first: the bytes written to out (at most 10).
  static uint32_t Varint(uint64_t value, uint8_t* out) {
    uint32_t n = 0;
    while (value >= 0x80) {
      out[n++] = static_cast<uint8_t>(value | 0x80);
      value >>= 7;
    }
    out[n++] = static_cast<uint8_t>(value);
    return n;
  }
  static uint32_t VarintSize(uint64_t value) {
    uint32_t n = 1;
    while (value >= 0x80) {
      value >>= 7;
      n++;
    }
    return n;
  }
  static uint64_t ZigZag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ (value < 0 ? ~uint64_t{0} : 0);
  }

 private:
  // total bytes in place within the limit, counted as written; null (nothing counted) past the
  // limit or when the buffer does not lay them in memory.
  uint8_t* claim(uint64_t total) {
    qvByteBuffer* buffer = m_buffer.get();
    uint8_t* out = total <= m_remaining && buffer ? buffer->claimWrite(static_cast<uint32_t>(total)) : nullptr;
    if (out) {
      m_remaining -= static_cast<uint32_t>(total);
      m_written += static_cast<uint32_t>(total);
    }
    return out;
  }
  // Key, value and trailing bytes checked against the limit together, so that a field is
  // written whole or not at all. A buffer over memory with room takes the bytes in place.
  bool writeField(uint32_t field, uint32_t wireType, const uint8_t* value, uint32_t valueSize, const void* bytes,
                  uint32_t count) {
    const uint64_t key = static_cast<uint64_t>(field) * 8 + wireType;
    const uint64_t total = static_cast<uint64_t>(VarintSize(key)) + valueSize + count;
    uint8_t* out = claim(total);
    if (!out) return writeFieldSlowly(field, key, total, value, valueSize, bytes, count);
    out += Varint(key, out);
    for (uint32_t i = 0; i < valueSize; i++) *out++ = value[i];
    if (count) memcpy(out, bytes, count);
    return true;
  }
  // Past the limit, only counting, or into a buffer that copies.
  bool writeFieldSlowly(uint32_t field, uint64_t key, uint64_t total, const uint8_t* value, uint32_t valueSize,
                        const void* bytes, uint32_t count);

  qvReference<qvByteBuffer> m_buffer;
  uint32_t m_remaining = 0;
  uint32_t m_written = 0;
  uint32_t m_userValue = 0;
};
