#pragma once
// The middleware's byte buffer: the wire format of every service request and result. In typed
// mode each value is preceded by its one-byte type tag; values are the little-endian memory
// layout. A buffer made with capacity 0 has no storage and measures: every write adds its
// byte count to the capacity. Reads are bounded by the capacity, not by the write position,
// so a buffer made from received bytes reads them to their end. A full buffer never grows by
// itself: the write fails.

#include <cstdint>
#include <cstring>

#include "online/services/foundation/qv_referencable.h"

enum qvDataType : uint8_t {
  QV_TYPE_NOTYPE = 0,
  QV_TYPE_BOOL = 1,
  QV_TYPE_CHAR8 = 2,
  QV_TYPE_UCHAR8 = 3,
  QV_TYPE_WCHAR16 = 4,
  QV_TYPE_INT16 = 5,
  QV_TYPE_UINT16 = 6,
  QV_TYPE_INT32 = 7,
  QV_TYPE_UINT32 = 8,
  QV_TYPE_INT64 = 9,
  QV_TYPE_UINT64 = 10,
  QV_TYPE_RANGED_INT32 = 11,
  QV_TYPE_RANGE_UINT32 = 12,
  QV_TYPE_FLOAT32 = 13,
  QV_TYPE_FLOAT64 = 14,
  QV_TYPE_RANGE_FLOAT32 = 15,
  QV_TYPE_STRING = 16,
  QV_TYPE_WIDE_STRING = 17,
  QV_TYPE_MULTIBYTE_STRING = 18,
  QV_TYPE_BLOB = 19,
  // An unset value: written alone in place of a value equal to its kind's sentinel.
  QV_TYPE_NAN = 20,
  QV_TYPE_FULL_TYPE = 21,
  // A compressed section, which this client never decodes.
  QV_TYPE_COMPRESSED_BLOB = 22,
  QV_TYPE_STRUCT_DATA = 23,
};

// An array header's first byte is its element tag plus this.
constexpr uint8_t QV_ARRAY_TAG_OFFSET = 100;
constexpr uint32_t QV_ARRAY_HEADER_SIZE = 10;

constexpr int32_t QV_INT32_UNSET = 0x7FFFFFFF;
constexpr uint32_t QV_UINT32_UNSET = 0xFFFFFFFFu;
constexpr int64_t QV_INT64_UNSET = 0x7FFFFFFFFFFFFFFFll;
constexpr uint64_t QV_UINT64_UNSET = 0xFFFFFFFFFFFFFFFFull;
constexpr float QV_FLOAT32_UNSET = 2147483648.0f;

class qvByteBuffer : public qvReferencable {
 public:
  // Capacity 0 makes a measuring buffer; any other allocates the block.
  qvByteBuffer(uint32_t capacity, bool typed);
  // A copy of received bytes, ready to be read.
  qvByteBuffer(const void* bytes, uint32_t size, bool typed);
  ~qvByteBuffer() override;
  qvByteBuffer(const qvByteBuffer&) = delete;
  qvByteBuffer& operator=(const qvByteBuffer&) = delete;

  // Allocates a block of the current capacity when there is none.
  virtual bool allocateBuffer();
  // Adds extra bytes of capacity, keeping the contents and both positions.
  virtual bool growBuffer(uint32_t extra);
  // A new empty block of the given capacity in place of the old one.
  virtual bool resetCapacity(uint32_t capacity);

  uint32_t getDataSize() const { return static_cast<uint32_t>(m_writePosition - m_data); }
  const uint8_t* getReadPointer() const { return m_readPosition; }
  const uint8_t* getData() const { return m_data; }
  // In measuring mode: the bytes written so far.
  uint32_t getCapacity() const { return m_capacity; }
  bool isTyped() const { return m_typed; }

  // A null source reserves count bytes without writing them.
  bool writeRaw(const void* bytes, uint32_t count);
  // Where count bytes go when the block has room for them (the position moves past them);
  // null otherwise, and for a measuring buffer.
  uint8_t* claimWrite(uint32_t count) {
    if (!m_data || static_cast<uint32_t>(m_data + m_capacity - m_writePosition) < count) return nullptr;
    uint8_t* at = m_writePosition;
    m_writePosition += count;
    return at;
  }
  // A null destination skips count bytes.
  bool readRawAt(void* destination, uint32_t count);

  bool writeDataType(uint8_t tag);
  // The tag byte stays consumed when it is not the expected one.
  bool readDataType(uint8_t expected);
  bool writeNoType();

  bool writeBool(bool value) { return writeTagged(QV_TYPE_BOOL, &value, 1); }
  bool writeChar8(int8_t value) { return writeTagged(QV_TYPE_CHAR8, &value, 1); }
  bool writeUChar8(uint8_t value) { return writeTagged(QV_TYPE_UCHAR8, &value, 1); }
  bool writeInt16(int16_t value) { return writeTagged(QV_TYPE_INT16, &value, 2); }
  bool writeUInt16(uint16_t value) { return writeTagged(QV_TYPE_UINT16, &value, 2); }
  bool writeInt32(int32_t value) {
    return value == QV_INT32_UNSET ? writeUnset() : writeTagged(QV_TYPE_INT32, &value, 4);
  }
  bool writeUInt32(uint32_t value) {
    return value == QV_UINT32_UNSET ? writeUnset() : writeTagged(QV_TYPE_UINT32, &value, 4);
  }
  bool writeInt64(int64_t value) {
    return value == QV_INT64_UNSET ? writeUnset() : writeTagged(QV_TYPE_INT64, &value, 8);
  }
  bool writeUInt64(uint64_t value) {
    return value == QV_UINT64_UNSET ? writeUnset() : writeTagged(QV_TYPE_UINT64, &value, 8);
  }
  bool writeFloat32(float value) {
    return value == QV_FLOAT32_UNSET ? writeUnset() : writeTagged(QV_TYPE_FLOAT32, &value, 4);
  }

  // Any non-zero byte reads as true.
  bool readBool(bool& value);
  bool readChar8(int8_t& value) { return readTagged(QV_TYPE_CHAR8, &value, 1); }
  bool readUChar8(uint8_t& value) { return readTagged(QV_TYPE_UCHAR8, &value, 1); }
  bool readInt16(int16_t& value) { return readTagged(QV_TYPE_INT16, &value, 2); }
  bool readUInt16(uint16_t& value) { return readTagged(QV_TYPE_UINT16, &value, 2); }
  bool readInt32(int32_t& value) { return readTagged(QV_TYPE_INT32, &value, 4); }
  bool readUInt32(uint32_t& value) { return readTagged(QV_TYPE_UINT32, &value, 4); }
  bool readInt64(int64_t& value) { return readTagged(QV_TYPE_INT64, &value, 8); }
  bool readUInt64(uint64_t& value) { return readTagged(QV_TYPE_UINT64, &value, 8); }
  bool readFloat32(float& value) { return readTagged(QV_TYPE_FLOAT32, &value, 4); }
  // count Int32 (UInt32) values, each with its own tag, read as that many readInt32 (readUInt32)
  // calls would read them (the first that fails ends it), in one pass over the block.
  bool readInt32s(int32_t* values, uint32_t count) { return readRun(QV_TYPE_INT32, values, count); }
  bool readUInt32s(uint32_t* values, uint32_t count) { return readRun(QV_TYPE_UINT32, values, count); }

  // The characters up to and with the first 0 byte within maximumLength; a longer text is cut
  // to maximumLength - 1 characters and a 0 byte. A null text writes the unset marker.
  bool writeString(const char* text, uint32_t maximumLength);
  // The string is consumed whole; at most size - 1 characters are kept and the destination is
  // always terminated. Size 0 stores nothing; a null destination reads only the tag.
  bool readString(char* destination, uint32_t size);

  bool writeBlob(const void* bytes, uint32_t length);
  // Reads min(length, size) bytes into a given destination, then sets size to the blob's
  // length; bytes beyond the destination stay unread.
  bool readBlob(void* destination, uint32_t& size);
  // The blob into a block of qvMemory::allocate that the caller owns.
  bool readBlobAlloc(void*& block, uint32_t& length);

  // The header, written even in an untyped buffer; the elements after it are untagged.
  bool writeArrayStart(uint8_t elementTag, uint32_t elementCount, uint32_t elementSize);
  bool readArrayStart(uint8_t elementTag, uint32_t& elementCount);
  void writeArrayEnd() { m_typed = m_savedTyped; }
  void readArrayEnd() { m_typed = m_savedTyped; }

  // The tag's name cut to size - 1 characters and terminated.
  static void getTypeName(int tag, char* destination, uint32_t size);

 protected:
  // Detaches the block without freeing it (a wrapped buffer's memory is its caller's).
  void detach();

  uint32_t m_capacity = 0;
  uint8_t* m_data = nullptr;
  uint8_t* m_readPosition = nullptr;
  uint8_t* m_writePosition = nullptr;
  bool m_typed = false;
  bool m_savedTyped = false;
  bool m_ownsData = false;
  // A block that could not be allocated: the buffer refuses every write instead of measuring.
  bool m_allocationFailed = false;

 private:
  uint32_t writeRoom() const { return static_cast<uint32_t>(m_data + m_capacity - m_writePosition); }
  bool hasWriteRoom(uint32_t count) const;
  bool writeUnset();
  bool writeTaggedSlow(uint8_t tag, const void* value, uint32_t size);
  bool readTaggedSlow(uint8_t tag, void* value, uint32_t size);
  // count 4-byte values of one tag: the position is kept in a local, not reloaded for each value.
  bool readRun(uint8_t tag, void* values, uint32_t count);

  // The common case inline: a typed or untyped value into a block with room for it.
  bool writeTagged(uint8_t tag, const void* value, uint32_t size) {
    const uint32_t need = size + (m_typed ? 1 : 0);
    if (m_data && writeRoom() >= need) {
      if (m_typed) *m_writePosition++ = tag;
      memcpy(m_writePosition, value, size);
      m_writePosition += size;
      return true;
    }
    return writeTaggedSlow(tag, value, size);
  }
  // Likewise a read: the expected tag (or none) and the value's bytes within the block; anything
  // else takes the path that says what was wrong.
  bool readTagged(uint8_t tag, void* value, uint32_t size) {
    const uint32_t need = size + (m_typed ? 1 : 0);
    if (m_data && static_cast<uint32_t>(m_data + m_capacity - m_readPosition) >= need &&
        (!m_typed || *m_readPosition == tag)) {
      if (m_typed) m_readPosition++;
      memcpy(value, m_readPosition, size);
      m_readPosition += size;
      return true;
    }
    return readTaggedSlow(tag, value, size);
  }
};

// A buffer laid over caller memory: untyped, never owning, never grown or reset.
class qvWrapBuffer : public qvByteBuffer {
 public:
  // oneThread: every reference to it stays on the thread that makes it (a writer's own).
  qvWrapBuffer(void* memory, uint32_t size, bool oneThread = false);
  // A oneThread buffer in a block the calling thread keeps for them, without a locked
  // instruction; another block when that one is in use.
  static qvWrapBuffer* makeOnThisThread(void* memory, uint32_t size);
  ~qvWrapBuffer() override;
  // Writers make and drop one of these per message: one block is kept for them, and further
  // ones come from the middleware's memory.
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* pointer);
  static void operator delete(void*, void*) {}
};

// Bounded cursor writes and reads over plain memory for fixed-layout records. The new offset
// is offset + count; a null buffer or source only measures.
namespace qvBufferCursor {

bool write(void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, const void* source, uint32_t count);
bool read(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, void* destination, uint32_t count);
// One byte below 128, else two: (value >> 8) | 0x80, then value & 0xFF. A value above 15 bits
// is refused.
bool writeCompactUInt16(void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, uint16_t value);
bool readCompactUInt16(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, uint16_t& value);
bool advance(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, uint32_t count);
bool rewind(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, uint32_t count);

}  // namespace qvBufferCursor
