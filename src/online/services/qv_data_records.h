#pragma once
// The data-record service (67): numbered records of bytes or text sent to the online services,
// and the ids the server has switched off, whose records are held back.

#include <cstdint>

#include "online/services/qv_remote_task.h"

class qvRemoteTaskManager;

constexpr uint32_t QV_DATA_RECORD_MAX_DISABLED = 128;
constexpr uint32_t QV_LOBBY_PUSH_DISABLED_RECORDS = 45;

// One record in the caller's memory.
class qvDataRecord : public qvTaskResult, public qvSerializable {
 public:
  // Id, kind, then the bytes (a blob into size bytes, size then its full length; past the room
  // the bytes are passed over) or the text (into size bytes). All three or failure.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  // A blob read longer than its room sends no more than the room it was read into.
  bool serialize(qvByteBuffer& buffer) override;

  bool kind = false;  // true: a blob, false: a text
  uint32_t recordId = 0;
  uint32_t size = 0;
  void* data = nullptr;

 private:
  uint32_t m_readRoom = UINT32_MAX;
};

class qvDataRecordService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvDataRecordService(qvRemoteTaskManager* manager, bool filtering) : m_manager(manager), m_filtering(filtering) {}

  // Task 6: empties the list until the server's push answers; null when filtering is off.
  qvReference<qvRemoteTask> requestDisabledIds();
  // Task 5: the records whose ids are not disabled; when none is left, a task already done.
  qvReference<qvRemoteTask> writeRecords(qvDataRecord* records, uint32_t count, qvTaskResult* results);
  // False (reported) past QV_DATA_RECORD_MAX_DISABLED ids.
  bool addDisabledId(uint32_t id);
  // With filtering on, every id is disabled until the list has arrived.
  bool isRecordDisabled(uint32_t id) const;
  bool isFilteringEnabled() const { return m_filtering; }
  bool isReady() const { return !m_filtering || m_listLoaded; }
  void resetDisabledIds();
  void setListLoaded(bool loaded) { m_listLoaded = loaded; }
  // The server's list (push 45): a count and the ids; loaded only when every id was taken.
  bool readDisabledIds(qvByteBuffer& buffer);

  uint32_t getDisabledCount() const { return m_idCount; }
  uint32_t getSkipped() const { return m_skipped; }

 private:
  qvRemoteTaskManager* m_manager;
  bool m_filtering;
  bool m_listLoaded = false;
  uint32_t m_idCount = 0;
  uint32_t m_disabledIds[QV_DATA_RECORD_MAX_DISABLED] = {};
  uint32_t m_skipped = 0;
};
