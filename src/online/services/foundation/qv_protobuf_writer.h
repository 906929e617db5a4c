#pragma once
// Protocol Buffers wire format into a byte buffer (usually a qvWrapBuffer over caller memory),
// within a byte limit. A field that does not fit the limit writes nothing.

#include <cstdint>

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

  void attach(const qvReference<qvByteBuffer>& buffer, uint32_t limit);
  // The count written, or 0 past the limit or when the buffer refuses; without a buffer only
  // the counts change.
  uint32_t writeRaw(const void* bytes, uint32_t count);
  bool writeVarint(uint64_t value);
  bool writeTag(uint32_t field, uint32_t wireType);
  // Zigzag, then varint.
  bool writeSInt64(int64_t value);
  bool writeFloat(float value);
  bool writeLengthDelimited(const void* bytes, uint32_t count);

  bool writeUInt64Field(uint32_t field, uint64_t value);
  bool writeBoolField(uint32_t field, bool value);
  bool writeSInt64Field(uint32_t field, int64_t value);
  bool writeFloatField(uint32_t field, float value);
  bool writeBytesField(uint32_t field, const void* bytes, uint32_t count);
  // The text up to its first 0 byte within maximum, or maximum characters.
  bool writeStringField(uint32_t field, const char* text, uint32_t maximum);

  uint32_t getRemaining() const { return m_remaining; }
  uint32_t getWritten() const { return m_written; }
  uint32_t getUserValue() const { return m_userValue; }

 private:
  bool writeField(uint32_t field, uint32_t wireType, const uint8_t* value, uint32_t valueSize, const void* bytes,
                  uint32_t count);

  qvReference<qvByteBuffer> m_buffer;
  uint32_t m_remaining = 0;
  uint32_t m_written = 0;
  uint32_t m_userValue = 0;
};
