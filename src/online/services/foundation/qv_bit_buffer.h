#pragma once
// Values packed bit by bit, least significant bit first: bit n of the stream is bit n mod 8 of
// byte n / 8. Bit 0 of every stream is its writer's typed flag, so reading starts at bit 1;
// in typed mode a 5-bit type tag (the byte buffer's numbers) goes before values.

#include <cstdint>

#include "online/services/foundation/qv_referencable.h"

constexpr uint32_t QV_BIT_BUFFER_TAG_BITS = 5;
constexpr uint32_t QV_BIT_BUFFER_MAX_TAG = 31;

class qvBitBuffer : public qvReferencable {
 public:
  // For writing: room for capacityBits, the flag bit written.
  qvBitBuffer(uint32_t capacityBits, bool typed);
  // From the wire, the typed flag read from bit 0; else the caller's bits after a 0 flag bit.
  qvBitBuffer(const void* bytes, uint32_t bitCount, bool fromWire);
  ~qvBitBuffer() override;
  qvBitBuffer(const qvBitBuffer&) = delete;
  qvBitBuffer& operator=(const qvBitBuffer&) = delete;

  // Appends count bits of the source, bit k being bit k mod 8 of source byte k / 8; grows as
  // needed. False when the storage could not grow.
  bool writeBits(const void* source, uint32_t count);
  // Whole destination bytes first, a last partial byte masked. Past the end it fails and
  // sets the failed flag.
  bool readBits(void* destination, uint32_t count);
  // In typed mode the tag as a 5-bit ranged value; nothing in untyped mode.
  bool writeTypeTag(uint32_t tag);
  // The value clamped into [minimum, maximum] and written less the minimum in just enough bits
  // for the range; the header is the RangeUInt32 tag and, typed, both bounds as tagged UInt32s.
  bool writeRangedUInt32(uint32_t value, uint32_t minimum, uint32_t maximum, bool withHeader);

  bool isTyped() const { return m_typed; }
  // Switches the mode for what follows; the flag bit stays as written.
  void setTyped(bool typed) { m_typed = typed; }
  bool hasFailed() const { return m_failed; }
  const uint8_t* getData() const { return m_data; }
  // Bytes in use: the bits written, the last byte padded with zero bits.
  uint32_t getDataSize() const { return m_size; }
  uint32_t getNumBits() const { return m_end; }
  uint32_t getReadPosition() const { return m_readPosition; }

 private:
  bool reserve(uint32_t lastByte);

  uint8_t* m_data = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_size = 0;
  uint32_t m_writePosition = 0;
  uint32_t m_end = 0;
  uint32_t m_readPosition = 1;
  bool m_failed = false;
  bool m_typed = false;
};
