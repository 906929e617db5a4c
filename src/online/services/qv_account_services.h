#pragma once
// Account linking (36), player cards (8), status (68), team member profiles (86) and a blob
// message to several users (6).

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_remote_task.h"

class qvRemoteTaskManager;

constexpr uint32_t QV_LINKED_NAME_SIZE = 128;
constexpr uint32_t QV_LINKED_SECOND_NAME_SIZE = 64;
constexpr uint32_t QV_LINKED_DATA_SIZE = 64;
constexpr uint32_t QV_LINK_USER_NAME_MAXIMUM = 1024;
constexpr uint32_t QV_LINK_PASSWORD_MAXIMUM = 255;
constexpr uint32_t QV_STATUS_BLOB_SIZE = 128;
constexpr uint32_t QV_USER_MESSAGE_MAXIMUM = 4096;

// A user's profile; the game's own profiles derive from it and add their fields.
class qvProfileInfo : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  // The base sends nothing of its own.
  bool serialize(qvByteBuffer&) override { return true; }

  uint64_t userId = 0;
};

class qvTeamMemberProfile : public qvProfileInfo {
 public:
  uint32_t sizeOf() override { return sizeof(*this); }
};

class qvLinkedAccount : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t accountId = 0;
  char name[QV_LINKED_NAME_SIZE] = {};
};

class qvLinkedAccountEntry : public qvTaskResult {
 public:
  // The data is cut to its room; its length is the full one.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t firstId = 0;
  char firstName[QV_LINKED_NAME_SIZE] = {};
  uint64_t secondId = 0;
  char secondName[QV_LINKED_SECOND_NAME_SIZE] = {};
  uint8_t data[QV_LINKED_DATA_SIZE] = {};
  uint32_t dataLength = 0;
};

class qvStatusBlob : public qvTaskResult, public qvSerializable {
 public:
  qvStatusBlob() = default;
  // At most QV_STATUS_BLOB_SIZE bytes are kept.
  qvStatusBlob(const void* bytes, uint32_t length);
  // The bytes are cut to their room; the length is the full one.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  // Only the bytes, no more than the room holds.
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t keptLength() const { return length < QV_STATUS_BLOB_SIZE ? length : QV_STATUS_BLOB_SIZE; }

  bool flag = false;
  uint8_t bytes[QV_STATUS_BLOB_SIZE] = {};
  uint32_t length = 0;
};

class qvAccountLinkingService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvAccountLinkingService(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // Links by user name and password; the blob goes only when it has bytes.
  qvReference<qvRemoteTask> task1(const char* userName, const char* password, const void* blob, uint32_t blobLength,
                                  qvLinkedAccount* result);
  // Unlinks; an id of 0 is not sent.
  qvReference<qvRemoteTask> task3(uint64_t id);
  // The link, into up to maximum results.
  qvReference<qvRemoteTask> task7(qvLinkedAccount* results, uint32_t maximum);
  // The linked entries, into up to maximum results.
  qvReference<qvRemoteTask> task8(bool flag, uint32_t value, uint32_t maximum, uint8_t kind,
                                  qvLinkedAccountEntry* results);

 private:
  qvRemoteTaskManager* m_manager;
};

class qvService6 {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService6(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // A blob (cut to QV_USER_MESSAGE_MAXIMUM bytes) to each of count users.
  qvReference<qvRemoteTask> task18(const void* blob, uint32_t length, const uint64_t* userIds, uint32_t count);

 private:
  qvRemoteTaskManager* m_manager;
};

class qvService8 {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService8(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // The profiles of count users into an array of count profile objects (of any derived type).
  qvReference<qvRemoteTask> task1(const uint64_t* userIds, uint32_t count, qvProfileInfo* profiles);
  // Publishes the player's own profile.
  qvReference<qvRemoteTask> task3(qvProfileInfo& profile);

 private:
  qvRemoteTaskManager* m_manager;
};

class qvService68 {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService68(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // Publishes the player's own status.
  qvReference<qvRemoteTask> task1(const qvStatusBlob& status);
  // The statuses of count users.
  qvReference<qvRemoteTask> task2(const uint64_t* userIds, uint32_t count, qvStatusBlob* results);

 private:
  qvRemoteTaskManager* m_manager;
};

class qvService86 {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvService86(qvRemoteTaskManager* manager) : m_manager(manager) {}
  virtual ~qvService86() = default;

  // The profiles of count team members into an array of count profile objects.
  qvReference<qvRemoteTask> task3(const qvAccountId* accounts, uint32_t count, qvTeamMemberProfile* profiles);

 private:
  qvRemoteTaskManager* m_manager;
};
