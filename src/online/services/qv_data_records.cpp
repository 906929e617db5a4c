#include "online/services/qv_data_records.h"

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_services_local.h"
#include "online/services/qv_task_request.h"

namespace {

constexpr uint8_t QV_DATA_RECORD_SERVICE = 67;

}  // namespace

bool qvDataRecord::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer || !buffer->readUInt32(recordId) || !buffer->readBool(kind)) return false;
  if (!kind) return buffer->readString(static_cast<char*>(data), data ? size : 0);
  const uint32_t room = data ? size : 0;
  if (!qvServices_ReadRecord(*buffer, data, size)) return false;
  m_readRoom = room;
  return true;
}

bool qvDataRecord::serialize(qvByteBuffer& buffer) {
  if (!buffer.writeUInt32(recordId) || !buffer.writeBool(kind)) return false;
  if (!kind) return buffer.writeString(static_cast<const char*>(data), size);
  if (!data && size != 0) return false;
  return buffer.writeBlob(data, size < m_readRoom ? size : m_readRoom);
}

qvReference<qvRemoteTask> qvDataRecordService::requestDisabledIds() {
  if (!m_filtering || !m_manager) return {};
  m_skipped = 0;
  resetDisabledIds();
  qvTaskRequest request(QV_DATA_RECORD_SERVICE, 6, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvDataRecordService::writeRecords(qvDataRecord* records, uint32_t count,
                                                            qvTaskResult* results) {
  if (!m_manager || (!records && count != 0)) return {};
  qvTaskRequest request(QV_DATA_RECORD_SERVICE, 5, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  uint32_t remaining = count;
  for (uint32_t i = 0; i < count; i++) {
    if (isRecordDisabled(records[i].recordId)) {
      m_skipped++;
      remaining--;
    }
  }
  if (remaining == 0) return new qvRemoteTask(QV_TASK_DONE);
  request.addUInt32(remaining);
  for (uint32_t i = 0; i < count && request.isOk(); i++)
    if (!isRecordDisabled(records[i].recordId)) request.addSerializable(records[i]);
  request.bindResults(results, results ? count : 0);
  return qvServices_Start(m_manager, request);
}

bool qvDataRecordService::addDisabledId(uint32_t id) {
  if (m_idCount >= QV_DATA_RECORD_MAX_DISABLED) {
    qvLogMessage("qvDataRecordService: more than QV_DATA_RECORD_MAX_DISABLED (%u) disabled ids",
                 QV_DATA_RECORD_MAX_DISABLED);
    return false;
  }
  m_disabledIds[m_idCount++] = id;
  return true;
}

bool qvDataRecordService::isRecordDisabled(uint32_t id) const {
  if (!m_filtering) return false;
  if (!m_listLoaded) return true;
  for (uint32_t i = 0; i < m_idCount; i++)
    if (m_disabledIds[i] == id) return true;
  return false;
}

void qvDataRecordService::resetDisabledIds() {
  m_listLoaded = false;
  m_idCount = 0;
}

bool qvDataRecordService::readDisabledIds(qvByteBuffer& buffer) {
  resetDisabledIds();
  uint32_t count = 0;
  if (!buffer.readUInt32(count)) return false;
  // The count is not believed: each id is read before it is taken, and the list's bound ends it.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t id = 0;
    if (!buffer.readUInt32(id) || !addDisabledId(id)) return false;
  }
  setListLoaded(true);
  return true;
}
