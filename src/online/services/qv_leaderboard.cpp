/*
 * Builds the requests of the statistics service and decodes its answers. Each task method empties
 * the caller's task handle, checks its arguments, writes its fields into a request in wire order
 * and hands that to the manager through one shared helper. Methods that expect rows also bind the
 * caller's result objects to the request, and the deserialize methods here turn answer bytes into
 * such objects. A method that returns early has started nothing and leaves the handle empty.
 */
#include "online/services/qv_leaderboard.h"

#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_task_request.h"

namespace {

constexpr uint8_t QV_STATS_SERVICE = 4;
constexpr uint32_t QV_STATS_REQUEST_SIZE = 1024;
constexpr uint32_t QV_STATS_REQUEST_MAXIMUM = 0x3FFFF;

// Writes the count first, then that many names. Null names with a count of 0 are valid and write
// just the 0.
void AddColumnNames(qvTaskRequest& request, const char* const* names, uint32_t count) {
  if (!names && count != 0) {
    request.addString(nullptr, QV_STATS_COLUMN_NAME);  // spoils the request
    return;
  }
  request.addUInt32(count);
  for (uint32_t i = 0; i < count; i++) request.addString(names[i], QV_STATS_COLUMN_NAME);
}

// A refused start is only logged; the task methods return void, so the caller gets no error code
// from them.
void Start(qvRemoteTaskManager* manager, qvReference<qvRemoteTask>& task, qvTaskRequest& request) {
  if (manager->startTaskForRequest(task, request) != 0)
    qvLogMessage("qvService4: task %u was not started", request.getTaskId());
}

// The cast is unchecked: call it only on results that task11's dynamic_cast loop has already
// accepted.
qvStatsInfo* RowOf(qvTaskResult* result) { return static_cast<qvStatsLookupResult*>(result)->row; }

}  // namespace

bool qvStatsInfo::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && readFields(*buffer); }

// The read order is the wire order, and the chain stops at the first field that fails, leaving the
// earlier ones already overwritten. It differs from what serialize writes: no leaderboardId or
// writeType comes back, while rank, name and lastValue do.
bool qvStatsInfo::readFields(qvByteBuffer& buffer) {
  return buffer.readUInt64(entityId) && buffer.readInt64(rating) && buffer.readUInt64(rank) &&
         buffer.readString(entityName, sizeof(entityName)) && buffer.readUInt32(lastValue);
}

bool qvStatsInfo::serialize(qvByteBuffer& buffer) {
  return buffer.writeUInt32(leaderboardId) && buffer.writeUInt64(entityId) && buffer.writeUChar8(writeType) &&
         buffer.writeInt64(rating);
}

bool qvStatsLookupResult::deserialize(qvReference<qvByteBuffer> buffer) {
  // Without an attached row there is nowhere to decode into, so the result fails before a byte is
  // read.
  if (!row || !buffer || !buffer->readUInt32(leaderboardId) || !buffer->readUInt32(missing)) return false;
  // For a missing row just the entity id follows, and the attached row keeps its earlier contents.
  if (missing != 0) return buffer->readUInt64(entityId);
  // The call is virtual, so a LeaderBoardRow also consumes its integer columns here.
  if (!row->deserialize(buffer)) return false;
  entityId = row->entityId;
  // The row's own fields carry no leaderboard id, so it is copied from the lookup header.
  row->leaderboardId = leaderboardId;
  return true;
}

bool qvStatsBlobRecord::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer || !buffer->readInt64(first) || !buffer->readInt64(second)) return false;
  uint32_t length = sizeof(data);
  if (!buffer->readBlob(data, length)) return false;
  // The bytes past the room are passed over: the answer goes on after them.
  if (length > sizeof(data) && !buffer->readRawAt(nullptr, length - static_cast<uint32_t>(sizeof(data)))) return false;
  dataLength = length;
  return true;
}

void qvService4::task1(qvReference<qvRemoteTask>& task, qvStatsInfo* const* rows, uint32_t count) {
  // Reset before any check, so that an early return can't leave an older task in the handle.
  task.reset();
  if (!m_manager || (!rows && count != 0)) return;
  qvTaskRequest request(QV_STATS_SERVICE, 1, QV_STATS_REQUEST_SIZE, QV_STATS_REQUEST_MAXIMUM);
  for (uint32_t i = 0; i < count; i++) {
    if (!rows[i]) {
      qvLogMessage("qvService4: row %u of %u is missing", i, count);
      return;
    }
    // Every row writes itself; one that fails abandons the whole request, including the rows
    // already added.
    if (!request.addSerializable(*rows[i])) return;
  }
  Start(m_manager, task, request);
}

void qvService4::task4(qvReference<qvRemoteTask>& task, uint32_t leaderboardId, uint64_t first, uint32_t maximum,
                       const char* const* columnNames, uint32_t columnCount, qvStatsInfo* rows) {
  task.reset();
  if (!m_manager) return;
  qvTaskRequest request(QV_STATS_SERVICE, 4, QV_STATS_REQUEST_SIZE, QV_STATS_REQUEST_MAXIMUM);
  request.addUInt32(leaderboardId);
  request.addUInt64(first);
  request.addUInt32(maximum);
  AddColumnNames(request, columnNames, columnCount);
  // Null rows bind zero results, whatever maximum was requested.
  request.bindResults(rows, rows ? maximum : 0);
  Start(m_manager, task, request);
}

void qvService4::task13(qvReference<qvRemoteTask>& task, uint32_t leaderboardId, const uint64_t* entityIds,
                        uint32_t count, const char* const* columnNames, uint32_t columnCount, qvStatsInfo* rows) {
  task.reset();
  if (!m_manager || (!entityIds && count != 0)) return;
  qvTaskRequest request(QV_STATS_SERVICE, 13, QV_STATS_REQUEST_SIZE, QV_STATS_REQUEST_MAXIMUM);
  request.addUInt32(leaderboardId);
  request.addUInt32(count);
  for (uint32_t i = 0; i < count; i++) request.addUInt64(entityIds[i]);
  AddColumnNames(request, columnNames, columnCount);
  request.bindResults(rows, rows ? count : 0);
  Start(m_manager, task, request);
}

void qvService4::task11(qvReference<qvRemoteTask>& task, const uint64_t* entityIds, uint32_t entityCount,
                        const uint32_t* leaderboardIds, uint32_t leaderboardCount, qvTaskResult** results) {
  task.reset();
  if (!m_manager || (!entityIds && entityCount != 0) || (!leaderboardIds && leaderboardCount != 0)) return;
  // Widened before multiplying: 65536 entities on 65536 leaderboards give 4294967296, which the
  // next check rejects, where 32 bits would wrap to 0.
  const uint64_t total = static_cast<uint64_t>(entityCount) * leaderboardCount;
  if (total > UINT32_MAX || (!results && total != 0)) return;
  // All results are checked before the request is built, which is what makes the later RowOf calls
  // valid.
  for (uint64_t i = 0; i < total; i++) {
    const qvStatsLookupResult* lookup = dynamic_cast<qvStatsLookupResult*>(results[i]);
    if (!lookup || !lookup->row) {
      qvLogMessage("qvService4: lookup result %llu has no row", static_cast<unsigned long long>(i));
      return;
    }
  }
  qvTaskRequest request(QV_STATS_SERVICE, 11, QV_STATS_REQUEST_SIZE, QV_STATS_REQUEST_MAXIMUM);
  request.addUInt32(entityCount);
  for (uint32_t i = 0; i < entityCount; i++) request.addUInt64(entityIds[i]);
  request.addUInt32(leaderboardCount);
  for (uint32_t i = 0; i < leaderboardCount; i++) {
    // The i < total test matters when entityCount is 0: with 3 leaderboards total is 0, results
    // may be null, and nothing in it may be read.
    if (i > 0 && i < total && RowOf(results[i])->sizeOf() != RowOf(results[i - 1])->sizeOf()) {
      qvLogMessage("qvService4: the rows of leaderboards %u and %u differ in size", leaderboardIds[i - 1],
                   leaderboardIds[i]);
      return;
    }
    request.addUInt32(leaderboardIds[i]);
  }
  request.bindResultPointers(results, static_cast<uint32_t>(total));
  Start(m_manager, task, request);
}

void qvService4::task11(qvReference<qvRemoteTask>& task, uint64_t entityId, const uint32_t* leaderboardIds,
                        uint32_t leaderboardCount, qvTaskResult** results) {
  // The single id is passed as an array of one, so results needs leaderboardCount entries.
  task11(task, &entityId, 1, leaderboardIds, leaderboardCount, results);
}

void qvService4::task14(qvReference<qvRemoteTask>& task, const void* data, uint32_t length) {
  task.reset();
  if (!m_manager || (!data && length != 0)) return;
  qvStatsBlobRecord record;
  // A length of 3000 is cut to 2048 without an error or a log line.
  record.dataLength = length < sizeof(record.data) ? length : static_cast<uint32_t>(sizeof(record.data));
  if (record.dataLength) std::memcpy(record.data, data, record.dataLength);
  qvTaskRequest request(QV_STATS_SERVICE, 14, QV_STATS_REQUEST_SIZE, QV_STATS_REQUEST_MAXIMUM);
  request.addBlob(record.data, record.dataLength);
  Start(m_manager, task, request);
}
