#pragma once
// The messaging service (29): a payload of at most 1024 bytes with a 16-bit type to a list of
// accounts, the headers of received messages, their payloads by id, and their deletion.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_task_request.h"

class qvRemoteTaskManager;

constexpr uint8_t QV_MESSAGING_SERVICE = 29;
constexpr uint32_t QV_MESSAGE_PAYLOAD_MAX = 1024;
constexpr uint32_t QV_MESSAGE_SENDER_NAME_SIZE = 64;

// A fetched payload: into the caller's memory up to its capacity; size becomes the full length.
class qvMessageBody : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  void* payload = nullptr;
  uint32_t size = 0;
  uint64_t messageId = 0;
};

// One entry of a header listing; reading stops at the first field that fails.
class qvMessageHeader : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  qvAccountId sender;
  char senderName[QV_MESSAGE_SENDER_NAME_SIZE] = {};
  uint64_t messageId = 0;
  uint32_t firstValue = 0;
  uint32_t secondValue = 0;
  uint16_t type = 0;
  bool firstFlag = false;
  bool secondFlag = false;
  uint32_t thirdValue = 0;
  uint32_t fourthValue = 0;
  uint32_t fifthValue = 0;
};

class qvMessagingService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The context name is cut to 15 characters; null is the empty name.
  qvMessagingService(qvRemoteTaskManager* manager, const char* contextName);
  virtual ~qvMessagingService() = default;

  // Each call leaves the task empty when a parameter did not go in. The account of the caller
  // (or the sender) is written only when given.
  void task10(qvReference<qvRemoteTask>& task, uint32_t firstIndex, uint32_t maximum, bool flag,
              const qvAccountId* account, qvMessageHeader* headers);
  void task4(qvReference<qvRemoteTask>& task, bool flag, const uint64_t* messageIds, uint32_t count,
             const qvAccountId* account, qvMessageBody* bodies);
  void task5(qvReference<qvRemoteTask>& task, const uint64_t* messageIds, uint32_t count, const qvAccountId* account);
  // Task 7 with a sender, 9 without; a payload over 1024 bytes is cut (and logged).
  void send(qvReference<qvRemoteTask>& task, const qvAccountId* sender, const void* payload, uint32_t length,
            uint16_t type, const qvAccountId* recipients, uint32_t recipientCount, uint32_t value, bool flag);
  void send(qvReference<qvRemoteTask>& task, const qvAccountId* sender, const void* payload, uint32_t length,
            uint16_t type, const qvAccountId* recipients, uint32_t recipientCount) {
    send(task, sender, payload, length, type, recipients, recipientCount, 0, false);
  }
  const char* getContextName() const { return m_contextName; }

 private:
  qvRemoteTaskManager* m_manager;
  char m_contextName[QV_CONTEXT_NAME_SIZE] = {};
};
