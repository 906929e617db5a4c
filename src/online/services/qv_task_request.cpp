#include "online/services/qv_task_request.h"

#include <cstring>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task.h"

namespace {

constexpr uint32_t BLOCK_EXTRA = QV_TASK_HEADER_ROOM + QV_TASK_TAIL_ROOM;

}  // namespace

qvTaskByteBuffer::qvTaskByteBuffer(uint32_t capacity, bool typed) : qvByteBuffer(0u, typed) {
  m_capacity = capacity;
  if (capacity == 0) return;
  if (!allocateBuffer()) {
    m_capacity = 0;
    m_allocationFailed = true;
  }
}

qvTaskByteBuffer::~qvTaskByteBuffer() {
  detach();
  qvMemory::deallocate(m_block);
}

bool qvTaskByteBuffer::allocateBuffer() {
  if (m_block) return true;
  if (m_capacity > UINT32_MAX - BLOCK_EXTRA) return false;
  uint8_t* block = static_cast<uint8_t*>(qvMemory::allocate(m_capacity + BLOCK_EXTRA));
  if (!block) {
    qvLogMessage("qvTaskByteBuffer: no block for %u bytes", m_capacity);
    return false;
  }
  m_block = block;
  m_blockSize = m_capacity + BLOCK_EXTRA;
  m_headerSize = QV_TASK_HEADER_ROOM;
  m_tailReserve = QV_TASK_TAIL_ROOM;
  m_data = block + QV_TASK_HEADER_ROOM;
  m_readPosition = m_data;
  m_writePosition = m_data;
  m_allocationFailed = false;
  return true;
}

bool qvTaskByteBuffer::growBuffer(uint32_t extra) {
  if (!m_block) {
    m_capacity = extra;
    return allocateBuffer();
  }
  if (m_readPosition < m_data || m_writePosition < m_data) return false;
  if (extra > UINT32_MAX - m_blockSize) return false;
  uint8_t* block = static_cast<uint8_t*>(qvMemory::allocate(m_blockSize + extra));
  if (!block) {
    qvLogMessage("qvTaskByteBuffer: growing %u bytes by %u failed", m_capacity, extra);
    return false;
  }
  // The whole block moves: header room, data and tail keep their offsets.
  memcpy(block, m_block, m_blockSize);
  m_data = block + (m_data - m_block);
  m_readPosition = block + (m_readPosition - m_block);
  m_writePosition = block + (m_writePosition - m_block);
  qvMemory::deallocate(m_block);
  m_block = block;
  m_blockSize += extra;
  m_capacity += extra;
  return true;
}

bool qvTaskByteBuffer::resetCapacity(uint32_t capacity) {
  if (!m_block) {
    m_capacity = capacity;
    return allocateBuffer();
  }
  const uint32_t front = static_cast<uint32_t>(m_data - m_block);
  const uint32_t back = getTailRoom();
  if (capacity > UINT32_MAX - front - back) return false;
  uint8_t* block = static_cast<uint8_t*>(qvMemory::allocate(front + capacity + back));
  if (!block) return false;
  memcpy(block, m_block, front);
  memcpy(block + front + capacity, m_data + m_capacity, back);
  qvMemory::deallocate(m_block);
  m_block = block;
  m_blockSize = front + capacity + back;
  m_capacity = capacity;
  m_data = block + front;
  m_readPosition = m_data;
  m_writePosition = m_data;
  return true;
}

bool qvTaskByteBuffer::setWindow(uint8_t* start, uint32_t length) {
  if (!m_block || start <= m_block || start > m_block + m_blockSize ||
      length > static_cast<uint32_t>(m_block + m_blockSize - start)) {
    return false;
  }
  m_data = start;
  m_capacity = length;
  m_readPosition = start;
  m_writePosition = start;
  return true;
}

qvTaskRequest::qvTaskRequest(uint8_t serviceId, uint8_t taskId, uint32_t initialSize, uint32_t maximumSize)
    : m_initialSize(initialSize),
      m_maximumSize(maximumSize < QV_TASK_REQUEST_MINIMUM ? QV_TASK_REQUEST_MINIMUM : maximumSize),
      m_serviceId(serviceId),
      m_taskId(taskId) {
  uint32_t capacity = initialSize > QV_TASK_REQUEST_MINIMUM ? initialSize : QV_TASK_REQUEST_MINIMUM;
  if (capacity > m_maximumSize) capacity = m_maximumSize;
  m_buffer = new qvTaskByteBuffer(capacity, true);
  m_owner = m_buffer;
  if (!m_buffer->getData()) {
    m_ok = false;
    return;
  }
  m_ok = writeHeader(*m_buffer, serviceId, taskId);
}

qvTaskRequest::~qvTaskRequest() = default;

bool qvTaskRequest::writeHeader(qvByteBuffer& buffer, uint8_t serviceId, uint8_t taskId) {
  return buffer.writeRaw(&serviceId, 1) && buffer.writeUChar8(taskId);
}

bool qvTaskRequest::ensureSpace(uint32_t size, bool tagged) {
  if (!m_ok) return false;
  const int64_t need = static_cast<int64_t>(size) + QV_TASK_REQUEST_SLACK + (tagged ? 1 : 0);
  const int64_t free = static_cast<int64_t>(m_buffer->getCapacity()) - m_buffer->getDataSize() - need;
  if (free >= 0) return true;
  const int64_t shortfall = -free;
  const int64_t room = static_cast<int64_t>(m_maximumSize) - m_buffer->getCapacity();
  if (shortfall <= room) {
    const int64_t step = m_initialSize < room ? m_initialSize : room;
    if (m_buffer->growBuffer(static_cast<uint32_t>(shortfall > step ? shortfall : step))) return true;
  }
  m_ok = false;
  return false;
}

template <class Write>
bool qvTaskRequest::addScalar(uint32_t size, Write write) {
  if (!ensureSpace(size, true)) return false;
  if (m_inArray) m_arrayRemaining--;
  if (m_ok) m_ok = write(*m_buffer);
  return m_ok;
}

bool qvTaskRequest::addBool(bool value) {
  return addScalar(1, [&](qvByteBuffer& b) { return b.writeBool(value); });
}
bool qvTaskRequest::addUChar8(uint8_t value) {
  return addScalar(1, [&](qvByteBuffer& b) { return b.writeUChar8(value); });
}
bool qvTaskRequest::addUInt16(uint16_t value) {
  return addScalar(2, [&](qvByteBuffer& b) { return b.writeUInt16(value); });
}
bool qvTaskRequest::addInt16(int16_t value) {
  return addScalar(2, [&](qvByteBuffer& b) { return b.writeInt16(value); });
}
bool qvTaskRequest::addInt32(int32_t value) {
  return addScalar(4, [&](qvByteBuffer& b) { return b.writeInt32(value); });
}
bool qvTaskRequest::addUInt32(uint32_t value) {
  return addScalar(4, [&](qvByteBuffer& b) { return b.writeUInt32(value); });
}
bool qvTaskRequest::addInt64(int64_t value) {
  return addScalar(8, [&](qvByteBuffer& b) { return b.writeInt64(value); });
}
bool qvTaskRequest::addUInt64(uint64_t value) {
  return addScalar(8, [&](qvByteBuffer& b) { return b.writeUInt64(value); });
}
bool qvTaskRequest::addFloat32(float value) {
  return addScalar(4, [&](qvByteBuffer& b) { return b.writeFloat32(value); });
}

bool qvTaskRequest::refuseInArray(const char* what) {
  if (!m_inArray) return false;
  qvLogMessage("qvTaskRequest: %s inside an array", what);
  m_ok = false;
  return true;
}

bool qvTaskRequest::addString(const char* text, uint32_t maximumLength) {
  if (!text) {
    m_ok = false;
    return false;
  }
  if (refuseInArray("a string")) return false;
  const void* end = memchr(text, 0, maximumLength);
  const uint32_t length = end ? static_cast<uint32_t>(static_cast<const char*>(end) - text) : maximumLength;
  if (!ensureSpace(length + 1, true)) return false;
  m_ok = m_buffer->writeString(text, maximumLength);
  return m_ok;
}

bool qvTaskRequest::addContextName(const char* name) {
  if (refuseInArray("a context name")) return false;
  if (!ensureSpace(QV_CONTEXT_NAME_SIZE, true)) return false;
  m_ok = m_buffer->writeString(name, QV_CONTEXT_NAME_SIZE);
  return m_ok;
}

bool qvTaskRequest::addBlob(const void* data, uint32_t length) {
  if ((!data && length > 0) || refuseInArray("a blob")) {
    m_ok = false;
    return false;
  }
  if (length > UINT32_MAX - 5 || !ensureSpace(length + 5, true)) {
    m_ok = false;
    return false;
  }
  m_ok = m_buffer->writeBlob(data, length);
  return m_ok;
}

bool qvTaskRequest::addAccountId(const qvAccountId& account) {
  if (refuseInArray("an account id")) return false;
  if (!ensureSpace(account.getSerializedSize(), true)) return false;
  m_ok = account.serialize(*m_buffer);
  return m_ok;
}

bool qvTaskRequest::addSerializable(qvSerializable& object) {
  if (refuseInArray("a serializable")) return false;
  const uint32_t size = object.getSerializedSize();
  if (size == 0xFFFFFFFFu || !ensureSpace(size, false)) {
    m_ok = false;
    return false;
  }
  m_ok = object.serialize(*m_buffer);
  return m_ok;
}

bool qvTaskRequest::beginArray(uint8_t elementTag, uint32_t count, uint32_t elementSize) {
  if (refuseInArray("an array")) return false;
  if (!ensureSpace(QV_ARRAY_HEADER_SIZE, false)) return false;
  if (count > 0x7FFFFFFFu || (elementSize != 0 && count > UINT32_MAX / elementSize)) {
    m_ok = false;
    return false;
  }
  m_arrayRemaining = static_cast<int32_t>(count);
  m_ok = m_buffer->writeArrayStart(elementTag, count, elementSize);
  m_inArray = 1;
  return m_ok;
}

bool qvTaskRequest::endArray() {
  if (m_arrayRemaining != 0) {
    m_ok = false;
    return false;
  }
  m_buffer->writeArrayEnd();
  m_inArray = 0;
  return m_ok;
}

void qvTaskRequest::bindResults(qvTaskResult* array, uint32_t maximum) {
  if (m_resultArray || m_resultPointers) {
    m_ok = false;
    return;
  }
  m_resultArray = array;
  m_maxResults = maximum;
}

void qvTaskRequest::bindResultPointers(qvTaskResult** pointers, uint32_t maximum) {
  if (m_resultArray || m_resultPointers) {
    m_ok = false;
    return;
  }
  m_resultPointers = pointers;
  m_maxResults = maximum;
}

qvReference<qvTaskByteBuffer> qvTaskRequest::getBuffer() const {
  if (!m_ok) qvLogMessage("qvTaskRequest: service %u task %u is spoilt", m_serviceId, m_taskId);
  return m_owner;
}

bool qvTaskRequest::isSendable() const {
  return m_ok && !m_inArray && m_arrayRemaining == 0 && m_owner && m_owner->getData();
}
