#pragma once
// Results of the content-streaming service (50) and the small results several services bind:
// a stored file's description, 64-bit key/value pairs, live-group counts, and single values.
// The live-groups service (28) reports the player's community groups and reads their counts.
// Every sizeOf is the object's own size: the stride through a bound array of results.

#include <cstdint>

#include "online/services/qv_remote_task.h"

class qvRemoteTaskManager;

constexpr uint32_t QV_CONTENT_MAX_TAGS = 60;
constexpr uint32_t QV_CONTENT_OWNER_NAME = 64;
constexpr uint32_t QV_CONTENT_FILE_NAME = 128;
constexpr uint32_t QV_CONTENT_URL = 512;
constexpr uint32_t QV_CONTENT_METADATA = 512;
// A URL of this many characters or more fails the description's read.
constexpr uint32_t QV_CONTENT_MAX_URL_LENGTH = 511;

class qvKeyValuePair : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;
  // Both values below the unset marker.
  virtual bool isSet() const;
  // The pair's two values, untagged inside a tag array, tagged elsewhere.
  bool read(qvByteBuffer& buffer);

  uint64_t key = 0;
  uint64_t value = 0;
};

class qvContentFileInfo : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  void reset();

  uint64_t fileId = 0;
  uint32_t firstStamp = 0;
  uint32_t secondStamp = 0;
  uint32_t fileSize = 0;
  uint64_t ownerId = 0;
  char ownerName[QV_CONTENT_OWNER_NAME] = {};
  uint16_t slot = 0;
  char fileName[QV_CONTENT_FILE_NAME] = {};
  char url[QV_CONTENT_URL] = {};
  uint16_t category = 0;
  uint8_t metadata[QV_CONTENT_METADATA] = {};
  uint32_t metadataLength = 0;
  uint32_t lastValue = 0;
  uint32_t tagCount = 0;
  qvKeyValuePair tags[QV_CONTENT_MAX_TAGS];
  uint32_t extraValue = 0;
  uint64_t extraId = 0;
};

class qvLiveGroupCount : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  uint32_t groupId = 0;
  uint32_t count = 0;
};

// One value and whether it was read; a failed read holds 2.
class qvCheckedUInt32 : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  uint32_t getValue() const { return value; }

  bool valid = false;
  uint32_t value = 0;
};

class qvUInt32Result : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint32_t value = 0;
};

class qvUInt64Result : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  uint64_t value = 0;
};

class qvLiveGroupsService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvLiveGroupsService(qvRemoteTaskManager* manager) : m_manager(manager) {}
  virtual ~qvLiveGroupsService() = default;

  // Task 1: the groups the player is in.
  qvReference<qvRemoteTask> reportGroups(const uint32_t* groupIds, uint32_t count);
  // Task 4: one count per group into up to maximum results.
  qvReference<qvRemoteTask> getGroupCounts(const uint32_t* groupIds, uint32_t count, qvLiveGroupCount* results,
                                           uint32_t maximum);

 private:
  qvRemoteTaskManager* m_manager;
};
