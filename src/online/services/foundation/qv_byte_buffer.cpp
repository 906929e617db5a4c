#include "online/services/foundation/qv_byte_buffer.h"

#include <atomic>
#include <cstdio>

#include "online/services/foundation/qv_log.h"

namespace {

const char* const s_qvTypeNames[] = {
    "NoType",  "Bool",    "Char8",       "UChar8",      "WChar16",      "Int16",
    "UInt16",  "Int32",   "UInt32",      "Int64",       "UInt64",       "RangedInt32",
    "RangeUInt32", "Float32", "Float64", "RangeFloat32", "String",      "String",
    "MultiByteString", "Blob", "NaN",    "FullType",    "Blob",         "StructData",
};
static_assert(sizeof(s_qvTypeNames) / sizeof(s_qvTypeNames[0]) == QV_TYPE_STRUCT_DATA + 1);

}  // namespace

qvByteBuffer::qvByteBuffer(uint32_t capacity, bool typed)
    : m_capacity(capacity), m_typed(typed), m_savedTyped(typed) {
  if (capacity == 0) return;
  if (!allocateBuffer()) {
    m_capacity = 0;
    m_allocationFailed = true;
  }
}

qvByteBuffer::qvByteBuffer(const void* bytes, uint32_t size, bool typed)
    : m_capacity(size), m_typed(typed), m_savedTyped(typed) {
  if (!allocateBuffer()) {
    m_capacity = 0;
    m_allocationFailed = true;
    return;
  }
  if (size > 0) memcpy(m_data, bytes, size);
}

qvByteBuffer::~qvByteBuffer() {
  if (m_ownsData) qvMemory::deallocate(m_data);
}

void qvByteBuffer::detach() {
  m_data = nullptr;
  m_readPosition = nullptr;
  m_writePosition = nullptr;
  m_ownsData = false;
}

bool qvByteBuffer::allocateBuffer() {
  if (m_data) return true;
  uint8_t* block = static_cast<uint8_t*>(qvMemory::allocate(m_capacity));
  if (!block) {
    qvLogMessage("qvByteBuffer: no block of %u bytes", m_capacity);
    return false;
  }
  m_data = block;
  m_readPosition = block;
  m_writePosition = block;
  m_ownsData = true;
  m_allocationFailed = false;
  return true;
}

bool qvByteBuffer::growBuffer(uint32_t extra) {
  if (!m_data) {
    m_capacity = extra;
    return allocateBuffer();
  }
  // Memory the buffer does not own is never moved or freed.
  if (!m_ownsData || m_readPosition < m_data || m_writePosition < m_data) return false;
  if (extra > UINT32_MAX - m_capacity) {
    qvLogMessage("qvByteBuffer: growing %u bytes by %u passes 32 bits", m_capacity, extra);
    return false;
  }
  uint8_t* oldData = m_data;
  const uint32_t oldCapacity = m_capacity;
  const uint32_t readOffset = static_cast<uint32_t>(m_readPosition - m_data);
  const uint32_t writeOffset = static_cast<uint32_t>(m_writePosition - m_data);
  m_data = nullptr;
  m_ownsData = false;
  m_capacity = oldCapacity + extra;
  if (!allocateBuffer()) {
    m_data = oldData;
    m_capacity = oldCapacity;
    m_readPosition = oldData + readOffset;
    m_writePosition = oldData + writeOffset;
    m_ownsData = true;
    return false;
  }
  memcpy(m_data, oldData, oldCapacity);
  m_readPosition = m_data + readOffset;
  m_writePosition = m_data + writeOffset;
  qvMemory::deallocate(oldData);
  return true;
}

bool qvByteBuffer::resetCapacity(uint32_t capacity) {
  if (m_data && !m_ownsData) return false;
  if (m_ownsData) qvMemory::deallocate(m_data);
  detach();
  m_capacity = capacity;
  if (allocateBuffer()) return true;
  m_capacity = 0;
  m_allocationFailed = true;
  return false;
}

bool qvByteBuffer::hasWriteRoom(uint32_t count) const {
  if (!m_data) return !m_allocationFailed && count <= UINT32_MAX - m_capacity;
  return count <= writeRoom();
}

bool qvByteBuffer::writeRaw(const void* bytes, uint32_t count) {
  if (!hasWriteRoom(count)) {
    qvLogMessage("qvByteBuffer::writeRaw: %u bytes do not fit", count);
    return false;
  }
  if (!m_data) {
    m_capacity += count;
    return true;
  }
  if (bytes && count > 0) memcpy(m_writePosition, bytes, count);
  m_writePosition += count;
  return true;
}

bool qvByteBuffer::readRawAt(void* destination, uint32_t count) {
  if (count == 0) return true;
  if (!m_data || count > static_cast<uint32_t>(m_data + m_capacity - m_readPosition)) {
    qvLogMessage("qvByteBuffer::readRawAt: %u bytes past the end", count);
    return false;
  }
  if (destination) memcpy(destination, m_readPosition, count);
  m_readPosition += count;
  return true;
}

bool qvByteBuffer::writeDataType(uint8_t tag) { return !m_typed || writeRaw(&tag, 1); }

bool qvByteBuffer::readDataType(uint8_t expected) {
  if (!m_typed) return true;
  uint8_t tag;
  if (!readRawAt(&tag, 1)) return false;
  if (tag == expected) return true;
  if (tag == QV_TYPE_COMPRESSED_BLOB) {
    qvLogMessage("qvByteBuffer::readDataType: compressed sections are not read");
  } else {
    qvLogMessage("qvByteBuffer::readDataType: tag %u, expected %u", tag, expected);
  }
  return false;
}

bool qvByteBuffer::writeNoType() { return writeDataType(QV_TYPE_NOTYPE); }

bool qvByteBuffer::writeUnset() {
  // An untyped buffer has no way to say "unset".
  if (!m_typed) {
    qvLogMessage("qvByteBuffer: an unset value in an untyped buffer");
    return false;
  }
  return writeDataType(QV_TYPE_NAN);
}

bool qvByteBuffer::writeTaggedSlow(uint8_t tag, const void* value, uint32_t size) {
  return writeDataType(tag) && writeRaw(value, size);
}

bool qvByteBuffer::readTaggedSlow(uint8_t tag, void* value, uint32_t size) {
  uint8_t bytes[8];
  if (!readDataType(tag) || !readRawAt(bytes, size)) return false;
  memcpy(value, bytes, size);
  return true;
}

bool qvByteBuffer::readRun(uint8_t tag, void* values, uint32_t count) {
  uint8_t* out = static_cast<uint8_t*>(values);
  const bool typed = m_typed;
  const uint32_t each = typed ? 5 : 4;
  uint32_t i = 0;
  if (m_data) {
    const uint8_t* at = m_readPosition;
    const uint32_t unread = static_cast<uint32_t>(m_data + m_capacity - at);
    const uint32_t whole = static_cast<uint64_t>(count) * each <= unread ? count : unread / each;
    for (; i < whole && (!typed || *at == tag); i++, at += each) memcpy(out + 4 * i, at + each - 4, 4);
    m_readPosition = const_cast<uint8_t*>(at);
  }
  // The rest one at a time: the value that does not read says why.
  for (; i < count; i++)
    if (!readTagged(tag, out + 4 * i, 4)) return false;
  return true;
}

bool qvByteBuffer::readBool(bool& value) {
  uint8_t byte;
  if (!readTagged(QV_TYPE_BOOL, &byte, 1)) return false;
  value = byte != 0;
  return true;
}

bool qvByteBuffer::writeString(const char* text, uint32_t maximumLength) {
  if (!text) return writeUnset();
  const size_t length = strnlen(text, maximumLength);
  const bool terminated = length < maximumLength;
  // With the terminator: the text's own, or the one that ends a cut text.
  const uint32_t characters = terminated ? static_cast<uint32_t>(length) : (maximumLength ? maximumLength - 1 : 0);
  if (!writeDataType(QV_TYPE_STRING)) return false;
  if (!hasWriteRoom(characters + 1)) {
    qvLogMessage("qvByteBuffer::writeString: %u characters do not fit", characters);
    return false;
  }
  const uint8_t zero = 0;
  return writeRaw(text, characters) && writeRaw(&zero, 1);
}

bool qvByteBuffer::readString(char* destination, uint32_t size) {
  if (!readDataType(QV_TYPE_STRING)) return false;
  if (!destination) return true;
  const uint32_t unread = m_data ? static_cast<uint32_t>(m_data + m_capacity - m_readPosition) : 0;
  const uint8_t* end = unread ? static_cast<const uint8_t*>(memchr(m_readPosition, 0, unread)) : nullptr;
  if (!end) {
    qvLogMessage("qvByteBuffer::readString: no terminator");
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(end - m_readPosition);
  if (size > 0) {
    const uint32_t kept = length < size ? length + 1 : size;
    memcpy(destination, m_readPosition, kept);
    destination[size - 1] = 0;
  }
  m_readPosition += length + 1;
  return true;
}

bool qvByteBuffer::writeBlob(const void* bytes, uint32_t length) {
  if (!writeDataType(QV_TYPE_BLOB)) return false;
  const uint32_t lengthField = m_typed ? 5 : 4;
  if (length > UINT32_MAX - lengthField || !hasWriteRoom(lengthField + length)) {
    qvLogMessage("qvByteBuffer::writeBlob: %u bytes do not fit", length);
    return false;
  }
  // The length is a plain typed UInt32: no unset marker for it.
  return writeTaggedSlow(QV_TYPE_UINT32, &length, 4) && writeRaw(bytes, length);
}

bool qvByteBuffer::readBlob(void* destination, uint32_t& size) {
  uint32_t length;
  if (!readDataType(QV_TYPE_BLOB) || !readUInt32(length)) return false;
  if (destination && !readRawAt(destination, length < size ? length : size)) return false;
  size = length;
  return true;
}

bool qvByteBuffer::readBlobAlloc(void*& block, uint32_t& length) {
  uint32_t blobLength;
  if (!readDataType(QV_TYPE_BLOB) || !readUInt32(blobLength)) return false;
  // A length from the wire is believed only as far as the bytes that came with it.
  const uint32_t unread = m_data ? static_cast<uint32_t>(m_data + m_capacity - m_readPosition) : 0;
  if (blobLength > unread) {
    qvLogMessage("qvByteBuffer::readBlobAlloc: %u bytes announced, %u left", blobLength, unread);
    return false;
  }
  void* bytes = qvMemory::allocate(blobLength);
  if (!bytes) return false;
  if (!readRawAt(bytes, blobLength)) {
    qvMemory::deallocate(bytes);
    return false;
  }
  block = bytes;
  length = blobLength;
  return true;
}

bool qvByteBuffer::writeArrayStart(uint8_t elementTag, uint32_t elementCount, uint32_t elementSize) {
  m_savedTyped = m_typed;
  m_typed = false;
  const uint64_t total = static_cast<uint64_t>(elementCount) * elementSize;
  if (total > UINT32_MAX) {
    qvLogMessage("qvByteBuffer::writeArrayStart: %u elements of %u bytes", elementCount, elementSize);
    return false;
  }
  uint8_t header[QV_ARRAY_HEADER_SIZE];
  header[0] = static_cast<uint8_t>(elementTag + QV_ARRAY_TAG_OFFSET);
  header[1] = QV_TYPE_UINT32;
  const uint32_t totalSize = static_cast<uint32_t>(total);
  memcpy(header + 2, &totalSize, 4);
  memcpy(header + 6, &elementCount, 4);
  return writeRaw(header, sizeof(header));
}

bool qvByteBuffer::readArrayStart(uint8_t elementTag, uint32_t& elementCount) {
  m_savedTyped = m_typed;
  m_typed = false;
  uint8_t first;
  if (!readRawAt(&first, 1)) {
    elementCount = 0;
    return false;
  }
  if (static_cast<uint8_t>(first - QV_ARRAY_TAG_OFFSET) != elementTag) {
    qvLogMessage("qvByteBuffer::readArrayStart: element tag %d, expected %u", first - QV_ARRAY_TAG_OFFSET, elementTag);
    return false;
  }
  uint8_t rest[QV_ARRAY_HEADER_SIZE - 1];
  if (!readRawAt(rest, sizeof(rest))) return false;
  memcpy(&elementCount, rest + 5, 4);
  return true;
}

void qvByteBuffer::getTypeName(int tag, char* destination, uint32_t size) {
  if (!destination || size == 0) return;
  const char* name = tag < 0 ? "NoType" : tag <= QV_TYPE_STRUCT_DATA ? s_qvTypeNames[tag] : "Unknown Type";
  snprintf(destination, size, "%s", name);
}

qvWrapBuffer::qvWrapBuffer(void* memory, uint32_t size, bool oneThread) : qvByteBuffer(0u, false) {
  if (oneThread) keepOnOneThread();
  m_capacity = size;
  m_data = static_cast<uint8_t*>(memory);
  m_readPosition = m_data;
  m_writePosition = m_data;
  m_ownsData = false;
}

qvWrapBuffer::~qvWrapBuffer() { detach(); }

namespace {

// One block kept for wrap buffers: writers make and drop one per message.
struct qvWrapBufferSlot {
  alignas(16) unsigned char block[sizeof(qvWrapBuffer)];
  std::atomic<bool> taken{false};
};
qvWrapBufferSlot s_wrapSlot;

// A block per thread for the buffers kept to one thread. The blocks are static, so that a
// release on another thread (a static writer's at exit) still returns a block that exists;
// threads past the last block share the slot above.
constexpr int QV_WRAP_THREAD_SLOTS = 64;
struct qvWrapBufferThreadSlot {
  alignas(16) unsigned char block[sizeof(qvWrapBuffer)];
  std::atomic<bool> taken{false};  // written by its thread alone while it runs: no locked instruction
};
qvWrapBufferThreadSlot s_wrapThreadSlots[QV_WRAP_THREAD_SLOTS];
std::atomic<int> s_wrapThreadSlotCount{0};
thread_local int t_wrapThreadSlot = -1;

qvWrapBufferThreadSlot* ThisThreadsSlot() {
  if (t_wrapThreadSlot < 0) {
    const int slot = s_wrapThreadSlotCount.fetch_add(1, std::memory_order_relaxed);
    t_wrapThreadSlot = slot < QV_WRAP_THREAD_SLOTS ? slot : QV_WRAP_THREAD_SLOTS;
  }
  return t_wrapThreadSlot < QV_WRAP_THREAD_SLOTS ? &s_wrapThreadSlots[t_wrapThreadSlot] : nullptr;
}

}  // namespace

qvWrapBuffer* qvWrapBuffer::makeOnThisThread(void* memory, uint32_t size) {
  qvWrapBufferThreadSlot* slot = ThisThreadsSlot();
  if (!slot || slot->taken.load(std::memory_order_relaxed)) return new qvWrapBuffer(memory, size, true);
  slot->taken.store(true, std::memory_order_relaxed);
  return new (slot->block) qvWrapBuffer(memory, size, true);
}

void* qvWrapBuffer::operator new(size_t size) noexcept {
  if (size <= sizeof(s_wrapSlot.block) && !s_wrapSlot.taken.exchange(true, std::memory_order_acquire))
    return s_wrapSlot.block;
  return qvMemory::allocate(size);
}

void qvWrapBuffer::operator delete(void* pointer) {
  const auto* at = static_cast<const unsigned char*>(pointer);
  const auto* first = reinterpret_cast<const unsigned char*>(s_wrapThreadSlots);
  if (at >= first && at < first + sizeof(s_wrapThreadSlots)) {
    s_wrapThreadSlots[static_cast<size_t>(at - first) / sizeof(qvWrapBufferThreadSlot)].taken.store(
        false, std::memory_order_relaxed);
    return;
  }
  // Whichever thread drops it, the kept block goes back to the slot.
  if (pointer == s_wrapSlot.block) {
    s_wrapSlot.taken.store(false, std::memory_order_release);
    return;
  }
  qvMemory::deallocate(pointer);
}

namespace qvBufferCursor {

bool write(void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, const void* source, uint32_t count) {
  newOffset = offset + count;
  if (!buffer || !source) return true;
  if (count > size || offset > size - count) return false;
  memcpy(static_cast<uint8_t*>(buffer) + offset, source, count);
  return true;
}

bool read(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, void* destination, uint32_t count) {
  newOffset = offset + count;
  if (!buffer || !destination) return true;
  if (count > size || offset > size - count) return false;
  memcpy(destination, static_cast<const uint8_t*>(buffer) + offset, count);
  return true;
}

bool writeCompactUInt16(void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, uint16_t value) {
  if (value > 0x7FFF) {
    qvLogMessage("qvBufferCursor::writeCompactUInt16: %u needs more than 15 bits", value);
    newOffset = offset;
    return false;
  }
  if (value < 0x80) {
    const uint8_t byte = static_cast<uint8_t>(value);
    return write(buffer, size, offset, newOffset, &byte, 1);
  }
  const uint8_t bytes[2] = {static_cast<uint8_t>((value >> 8) | 0x80), static_cast<uint8_t>(value & 0xFF)};
  return write(buffer, size, offset, newOffset, bytes, 2);
}

bool readCompactUInt16(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, uint16_t& value) {
  uint8_t first;
  if (!buffer || !read(buffer, size, offset, newOffset, &first, 1)) return false;
  if (first < 0x80) {
    value = first;
    return true;
  }
  uint8_t second;
  if (!read(buffer, size, newOffset, newOffset, &second, 1)) return false;
  value = static_cast<uint16_t>(((first & 0x7F) << 8) + second);
  return true;
}

bool advance(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, uint32_t count) {
  newOffset = offset + count;
  return buffer && count <= size && offset <= size - count;
}

bool rewind(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, uint32_t count) {
  (void)size;
  newOffset = offset - count;
  return buffer && offset >= count;
}

}  // namespace qvBufferCursor
