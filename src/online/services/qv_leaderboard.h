#pragma once
// The leaderboard statistics service (lobby service 4): rows written, read by page, by entity and
// across several leaderboards at once, and statistics blobs forwarded.

#include <cstdint>

#include "online/services/qv_remote_task.h"

class qvRemoteTaskManager;

constexpr uint32_t QV_STATS_ENTITY_NAME = 64;
constexpr uint32_t QV_STATS_COLUMN_NAME = 65;
constexpr uint32_t QV_STATS_BLOB_DATA = 2048;

class qvStatsInfo : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  uint32_t leaderboardId = 0;
  uint64_t entityId = 0;
  uint8_t writeType = 1;
  int64_t rating = 0;
  uint64_t rank = 0;
  char entityName[QV_STATS_ENTITY_NAME] = {};
  uint32_t lastValue = 0;

 protected:
  // The base fields, from a buffer the caller already holds (no second reference a row).
  bool readFields(qvByteBuffer& buffer);
};

// A row with up to Columns integer columns; columnCount says how many go on the wire.
template <uint32_t Columns>
class LeaderBoardRow : public qvStatsInfo {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override {
    return buffer && readFields(*buffer) && buffer->readInt32s(columns, count());
  }
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override {
    if (!qvStatsInfo::serialize(buffer)) return false;
    for (uint32_t i = 0; i < count(); i++)
      if (!buffer.writeInt32(columns[i])) return false;
    return true;
  }

  int32_t columns[Columns] = {};
  uint32_t columnCount = 0;

 private:
  uint32_t count() const { return columnCount < Columns ? columnCount : Columns; }
};

class qvStatsLookupResult : public qvTaskResult {
 public:
  qvStatsLookupResult() = default;
  explicit qvStatsLookupResult(qvStatsInfo* attached) : entityId(attached ? attached->entityId : 0), row(attached) {}
  // A missing row reads only its entity id; a present one fills the attached row.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint32_t leaderboardId = 0;
  uint32_t missing = 0;
  uint64_t entityId = 0;
  qvStatsInfo* row = nullptr;
};

class qvStatsBlobRecord : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  int64_t first = 0;
  int64_t second = 0;
  uint8_t data[QV_STATS_BLOB_DATA] = {};
  uint32_t dataLength = 0;
};

class qvService4 {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService4(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // Rows written, each by its own serialize; a null row sends nothing.
  void task1(qvReference<qvRemoteTask>& task, qvStatsInfo* const* rows, uint32_t count);
  // A page of up to maximum rows from a position.
  void task4(qvReference<qvRemoteTask>& task, uint32_t leaderboardId, uint64_t first, uint32_t maximum,
             const char* const* columnNames, uint32_t columnCount, qvStatsInfo* rows);
  // The rows of the given entities.
  void task13(qvReference<qvRemoteTask>& task, uint32_t leaderboardId, const uint64_t* entityIds, uint32_t count,
              const char* const* columnNames, uint32_t columnCount, qvStatsInfo* rows);
  // Entities' rows on several leaderboards into entityCount × leaderboardCount lookup results,
  // each over a row; rows of different sizes, or a result without a row, send nothing.
  void task11(qvReference<qvRemoteTask>& task, const uint64_t* entityIds, uint32_t entityCount,
              const uint32_t* leaderboardIds, uint32_t leaderboardCount, qvTaskResult** results);
  void task11(qvReference<qvRemoteTask>& task, uint64_t entityId, const uint32_t* leaderboardIds,
              uint32_t leaderboardCount, qvTaskResult** results);
  // A statistics blob forwarded, cut to 2048 bytes.
  void task14(qvReference<qvRemoteTask>& task, const void* data, uint32_t length);

 private:
  qvRemoteTaskManager* m_manager;
};
