#pragma once
// The user storage service (lobby service 10): named records of bytes the server keeps per
// owner, read, written and listed through one object per context name.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_task_request.h"

class qvRemoteTaskManager;

constexpr uint32_t QV_USER_FILE_NAME = 128;
constexpr uint32_t QV_USER_FILE_OWNER_NAME = 50;
constexpr uint32_t QV_USER_FILE_RECEIPT_DATA = 2048;
// A receipt's or listing's flag before a reply is read.
constexpr uint32_t QV_USER_FILE_FLAG_UNSET = 2;

// Record bytes into the caller's memory: size is the capacity in, the record's full length out.
class qvBlobResult : public qvTaskResult {
 public:
  qvBlobResult() = default;
  qvBlobResult(void* bytes, uint32_t capacity) : data(bytes), size(capacity) {}
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  void* data = nullptr;
  uint32_t size = 0;
};

struct qvUserFileUpload {
  char name[QV_USER_FILE_NAME] = {};
  qvBlobResult data;
  uint32_t value = 0;
  uint32_t flag = QV_USER_FILE_FLAG_UNSET;
};

class qvUserFileContents : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  qvAccountId owner;
  char name[QV_USER_FILE_NAME] = {};
  uint32_t status = 0;
  void* data = nullptr;
  uint32_t size = 0;  // capacity in, full length out
};

class qvUserFileReceipt : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint32_t firstValue = 0;
  uint32_t secondValue = 0;
  uint32_t thirdValue = 0;
  uint32_t flag = QV_USER_FILE_FLAG_UNSET;
  qvAccountId owner;
  char name[QV_USER_FILE_NAME] = {};
};

class qvUserFileReceiptData : public qvUserFileReceipt {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint8_t data[QV_USER_FILE_RECEIPT_DATA] = {};
  uint32_t dataLength = 0;  // the full length, also past the room
};

class qvUserFileListing : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint32_t firstValue = 0;
  uint64_t wideValue = 0;
  uint32_t secondValue = 0;
  uint32_t thirdValue = 0;
  uint32_t flag = QV_USER_FILE_FLAG_UNSET;
  uint64_t ownerId = 0;
  char name[QV_USER_FILE_NAME] = {};
  char ownerName[QV_USER_FILE_OWNER_NAME] = {};
};

class qvUserStorageService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The context name is kept cut to 15 characters; null is the empty name.
  qvUserStorageService(qvRemoteTaskManager* manager, const char* contextName);
  virtual ~qvUserStorageService() = default;

  const char* getContextName() const { return m_contextName; }

  // One record uploaded.
  void task10(qvReference<qvRemoteTask>& task, const char* name, uint32_t flag, const void* data, uint32_t length,
              const qvAccountId& owner, qvUserFileReceipt* receipt);
  // One record uploaded, its receipt with data.
  void task23(qvReference<qvRemoteTask>& task, const char* name, uint32_t flag, const void* data, uint32_t length,
              const qvAccountId& owner, uint32_t value, qvUserFileReceiptData* receipt);
  // Records of one owner uploaded, a receipt each.
  void task18(qvReference<qvRemoteTask>& task, const qvAccountId& owner, const qvUserFileUpload* uploads,
              uint32_t count, qvUserFileReceipt* receipts);
  void task24(qvReference<qvRemoteTask>& task, const qvAccountId& owner, const qvUserFileUpload* uploads,
              uint32_t count, qvUserFileReceiptData* receipts);
  // A record read by name alone.
  void task21(qvReference<qvRemoteTask>& task, const char* name, qvBlobResult* result);
  // A record of the given owner read.
  void task12(qvReference<qvRemoteTask>& task, const char* name, const qvAccountId& owner, qvBlobResult* result);
  // Records read, owner i with name i.
  void task16(qvReference<qvRemoteTask>& task, const qvAccountId* owners, const char* const* names, uint32_t count,
              qvUserFileContents* results);
  // Up to maximum entries listed; a null filter lists every name.
  void task20(qvReference<qvRemoteTask>& task, uint32_t firstValue, uint16_t maximum, uint16_t secondValue,
              const char* nameFilter, qvUserFileListing* results);

 private:
  uint32_t maximumSize() const;
  void start(qvReference<qvRemoteTask>& task, qvTaskRequest& request, qvTaskResult* results, uint32_t count);
  void addRecord(qvTaskRequest& request, const char* name, uint32_t flag, const void* data, uint32_t length,
                 const qvAccountId& owner);
  bool addUploads(qvTaskRequest& request, const qvAccountId& owner, const qvUserFileUpload* uploads, uint32_t count);

  qvRemoteTaskManager* m_manager;
  char m_contextName[QV_CONTEXT_NAME_SIZE] = {};
};
