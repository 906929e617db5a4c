#pragma once
// A service request: the raw service id, the typed task id and the call's typed parameters, in a
// buffer laid out so that the lobby link frames and encrypts it in place: header room before
// the data, room for the cipher padding and the MAC after it, all in one block.

#include <cstdint>

#include "online/services/foundation/qv_byte_buffer.h"

class qvAccountId;
class qvTaskResult;
class qvSerializable;

constexpr uint32_t QV_TASK_HEADER_ROOM = 31;
constexpr uint32_t QV_TASK_TAIL_ROOM = 24;
// Kept free in every request: the end marker and what framing may add.
constexpr uint32_t QV_TASK_REQUEST_SLACK = 73;
constexpr uint32_t QV_TASK_REQUEST_MINIMUM = 76;
constexpr uint32_t QV_CONTEXT_NAME_SIZE = 16;

class qvTaskByteBuffer : public qvByteBuffer {
 public:
  qvTaskByteBuffer(uint32_t capacity, bool typed);
  ~qvTaskByteBuffer() override;

  bool allocateBuffer() override;
  bool growBuffer(uint32_t extra) override;
  bool resetCapacity(uint32_t capacity) override;

  void setHeaderSize(uint32_t size) { m_headerSize = size < QV_TASK_HEADER_ROOM ? size : QV_TASK_HEADER_ROOM; }
  uint32_t getHeaderSize() const { return m_headerSize; }
  // The first header byte of the frame in front of the data; null without a block.
  uint8_t* getFrameStart() const { return m_block ? m_block + QV_TASK_HEADER_ROOM - m_headerSize : nullptr; }
  uint8_t* getBlock() const { return m_block; }
  uint32_t getBlockSize() const { return m_blockSize; }
  uint8_t* getDataStart() const { return m_data; }
  // Bytes of the block after the data's capacity.
  uint32_t getTailRoom() const {
    return m_block ? static_cast<uint32_t>(m_block + m_blockSize - (m_data + m_capacity)) : 0;
  }
  // Narrows the data to a received payload inside the block; false (nothing changed) outside it.
  bool setWindow(uint8_t* start, uint32_t length);

 private:
  uint8_t* m_block = nullptr;
  uint32_t m_blockSize = 0;
  uint32_t m_headerSize = 0;
  uint32_t m_tailReserve = QV_TASK_TAIL_ROOM;
};

class qvTaskRequest {
 public:
  qvTaskRequest(uint8_t serviceId, uint8_t taskId, uint32_t initialSize, uint32_t maximumSize);
  virtual ~qvTaskRequest();
  qvTaskRequest(const qvTaskRequest&) = delete;
  qvTaskRequest& operator=(const qvTaskRequest&) = delete;

  static bool writeHeader(qvByteBuffer& buffer, uint8_t serviceId, uint8_t taskId);

  // Room for size + the slack (+1 for a tag), grown in steps within the maximum; a shortfall
  // spoils the request.
  virtual bool ensureSpace(uint32_t size, bool tagged);

  // Scalars; inside an open array each counts one element and goes without a tag.
  bool addBool(bool value);
  bool addUChar8(uint8_t value);
  bool addUInt16(uint16_t value);
  bool addInt16(int16_t value);
  bool addInt32(int32_t value);
  bool addUInt32(uint32_t value);
  bool addInt64(int64_t value);
  bool addUInt64(uint64_t value);
  bool addFloat32(float value);

  bool addString(const char* text, uint32_t maximumLength);
  bool addContextName(const char* name);
  bool addBlob(const void* data, uint32_t length);
  bool addAccountId(const qvAccountId& account);
  bool addSerializable(qvSerializable& object);
  bool beginArray(uint8_t elementTag, uint32_t count, uint32_t elementSize);
  bool endArray();

  void bindResults(qvTaskResult* array, uint32_t maximum);
  void bindResultPointers(qvTaskResult** pointers, uint32_t maximum);

  // A new reference to the buffer, also for a spoilt request (reported).
  qvReference<qvTaskByteBuffer> getBuffer() const;
  // Ok, no array open and a buffer with storage.
  bool isSendable() const;
  bool isOk() const { return m_ok; }
  uint8_t getServiceId() const { return m_serviceId; }
  uint8_t getTaskId() const { return m_taskId; }
  qvTaskResult* getResultArray() const { return m_resultArray; }
  qvTaskResult** getResultPointers() const { return m_resultPointers; }
  uint32_t getMaxResults() const { return m_maxResults; }

 private:
  template <class Write>
  bool addScalar(uint32_t size, Write write);
  bool refuseInArray(const char* what);

  uint32_t m_initialSize;
  uint32_t m_maximumSize;
  bool m_ok = true;
  qvTaskByteBuffer* m_buffer = nullptr;
  uint32_t m_inArray = 0;
  int32_t m_arrayRemaining = 0;
  uint8_t m_serviceId;
  uint8_t m_taskId;
  qvTaskResult* m_resultArray = nullptr;
  qvTaskResult** m_resultPointers = nullptr;
  uint32_t m_maxResults = 0;
  qvReference<qvTaskByteBuffer> m_owner;
};
