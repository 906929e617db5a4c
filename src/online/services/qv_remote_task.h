#pragma once
// The caller's handle of one service call, and the interfaces of the objects a call fills
// (results) and sends (parameters). A task is shared: the caller, the task manager's waiting
// list and its pending late results each hold a counted reference.

#include <cstdint>

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_platform.h"

enum qvRemoteTaskStatus : uint32_t {
  QV_TASK_UNINITIALISED = 0,
  QV_TASK_PENDING = 1,
  QV_TASK_DONE = 2,
  QV_TASK_FAILED = 3,
  QV_TASK_TIMEDOUT = 4,
  QV_TASK_CANCELLED = 5,
};

enum qvLobbyErrorCode : uint32_t {
  QV_NO_ERROR = 0,
  QV_SEND_FAILED = 3,
  QV_HANDLE_TASK_FAILED = 4,
  QV_START_TASK_FAILED = 5,
  QV_ASYNCHRONOUS_ERROR = 200,
};

class qvTaskResult : public virtual qvReferencable {
 public:
  virtual bool deserialize(qvReference<qvByteBuffer> buffer) = 0;
  // The whole object's size: the stride through a contiguous array of results.
  virtual uint32_t sizeOf() = 0;
  ~qvTaskResult() override = default;
};

class qvSerializable : public virtual qvReferencable {
 public:
  virtual bool serialize(qvByteBuffer& buffer) = 0;
  // By default measured by serialising into a counting buffer; 0xFFFFFFFF when that fails.
  virtual uint32_t getSerializedSize();
  ~qvSerializable() override = default;
};

class qvRemoteTask : public qvReferencable {
 public:
  qvRemoteTask() = default;
  // A task that a call answers without the server, already in its final status.
  explicit qvRemoteTask(uint32_t status) : m_status(status) {}
  ~qvRemoteTask() override = default;

  // Where a timeout takes effect: a pending task past it turns timed out.
  virtual uint32_t getStatus();
  // A late result.
  virtual void handleReply(qvReference<qvByteBuffer> reply);
  virtual void start(float timeout);
  virtual bool deserializeResults(qvReference<qvByteBuffer> reply);

  // An answer message, read after its header.
  void handleAnswer(qvReference<qvByteBuffer> reply);
  // A raw answer: done, its buffer kept.
  void complete(qvReference<qvByteBuffer> reply, uint64_t transactionId);

  uint32_t getErrorCode() const { return m_errorCode; }
  uint32_t getNumResults() const { return m_resultCount; }
  uint32_t getTotalNumResults() const { return m_totalResults; }
  qvTaskResult* getResults() const { return m_resultArray; }
  uint64_t getTransactionId() const { return m_transactionId; }
  qvReference<qvByteBuffer> getReply() const { return m_reply; }
  void setTimeout(float seconds) { m_timeout = seconds; }
  void setResults(qvTaskResult* array, uint32_t maximum);
  void setResultPointers(qvTaskResult** pointers, uint32_t maximum);
  void setCancelled() { m_status = QV_TASK_CANCELLED; }
  // A task that a client finishes itself, not the manager (a content transfer).
  void setStatus(uint32_t status) { m_status = status; }
  void setErrorCode(uint32_t errorCode) { m_errorCode = errorCode; }
  void clearResultCount() { m_resultCount = 0; }
  // Fails a task that the manager could not send or that it gives up on.
  void fail(uint32_t errorCode);
  // Tests of the callers: the outcome an answer would leave.
  void setOutcomeForTest(uint32_t status, uint32_t errorCode, uint32_t results, uint32_t total) {
    m_status = status;
    m_errorCode = errorCode;
    m_resultCount = results;
    m_totalResults = total;
  }

 private:
  qvStopwatch m_stopwatch;
  float m_timeout = 0.0f;
  uint32_t m_status = QV_TASK_UNINITIALISED;
  qvReference<qvByteBuffer> m_reply;
  qvTaskResult* m_resultArray = nullptr;
  qvTaskResult** m_resultPointers = nullptr;
  uint32_t m_resultCount = 0;
  uint32_t m_maxResults = 0;
  uint32_t m_totalResults = 0;
  uint64_t m_transactionId = 0;
  uint32_t m_errorCode = 0;
};

void qvRemoteTask_AddReference(qvRemoteTask* task);
// Destroys the task with its last reference.
void qvRemoteTask_ReleaseReference(qvRemoteTask* task);
