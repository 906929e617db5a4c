/*
 * Tracks one request from start to its result and measures what a serializable object would write.
 * A task is pending after start and ends as done, failed or timed out. handleAnswer and
 * handleReply read two reply layouts and share deserializeResults, which fills the objects bound
 * beforehand.
 */
#include "online/services/qv_remote_task.h"

uint32_t qvSerializable::getSerializedSize() {
  // The buffer only counts, so serialize runs here without storing bytes. 0xFFFFFFFF stands for a
  // failed write and for sizes from 0x80000000 up.
  qvByteBuffer counter(0u, true);
  if (!serialize(counter)) return 0xFFFFFFFFu;
  const uint32_t size = counter.getCapacity();
  return size >= 0x80000000u ? 0xFFFFFFFFu : size;
}

uint32_t qvRemoteTask::getStatus() {
  // The timeout is noticed only when the status is asked for; a timeout of 0 or less never
  // expires.
  if (m_status == QV_TASK_PENDING && m_timeout > 0.0f && m_stopwatch.getElapsedSeconds() >= m_timeout) {
    m_status = QV_TASK_TIMEDOUT;
    m_reply.reset();
  }
  return m_status;
}

void qvRemoteTask::start(float timeout) {
  m_stopwatch.start();
  m_timeout = timeout;
  m_status = QV_TASK_PENDING;
  m_reply.reset();
}

void qvRemoteTask::fail(uint32_t errorCode) {
  m_status = QV_TASK_FAILED;
  m_errorCode = errorCode;
}

void qvRemoteTask::handleAnswer(qvReference<qvByteBuffer> reply) {
  uint64_t transactionId = 0;
  uint32_t code = 0;
  if (!reply || !reply->readUInt64(transactionId)) return fail(QV_HANDLE_TASK_FAILED);
  m_transactionId = transactionId;
  if (!reply->readUInt32(code)) return fail(QV_HANDLE_TASK_FAILED);
  // The task stays pending with its transaction id kept, whereas handleReply treats the same code
  // as a failure.
  if (code == QV_ASYNCHRONOUS_ERROR) return;
  if (code != QV_NO_ERROR) return fail(code);
  m_errorCode = QV_NO_ERROR;
  uint8_t unused = 0;
  if (!reply->readUChar8(unused) || !deserializeResults(reply)) return fail(QV_HANDLE_TASK_FAILED);
  m_status = QV_TASK_DONE;
}

void qvRemoteTask::handleReply(qvReference<qvByteBuffer> reply) {
  uint32_t code = 0;
  if (!reply || !reply->readUInt32(code) || code == QV_ASYNCHRONOUS_ERROR) return fail(QV_HANDLE_TASK_FAILED);
  if (code != QV_NO_ERROR) return fail(code);
  m_errorCode = QV_NO_ERROR;
  if (!deserializeResults(reply)) return fail(QV_HANDLE_TASK_FAILED);
  m_status = QV_TASK_DONE;
}

bool qvRemoteTask::deserializeResults(qvReference<qvByteBuffer> reply) {
  uint32_t count = 0;
  if (!reply->readUInt32(count)) return false;
  if (count == 0) return true;
  if (!reply->readUInt32(m_totalResults)) return false;
  // With 10 results in the reply and room for 4, only 4 are read.
  const uint32_t n = count < m_maxResults ? count : m_maxResults;
  m_resultCount = n;
  if (m_resultArray) {
    // The bound objects are larger than their base, so the step is the size the first one reports;
    // all elements must share its type.
    const uint32_t stride = m_resultArray->sizeOf();
    uint8_t* element = reinterpret_cast<uint8_t*>(m_resultArray);
    for (uint32_t i = 0; i < n; i++, element += stride) {
      if (!reinterpret_cast<qvTaskResult*>(element)->deserialize(reply)) return false;
    }
  } else if (m_resultPointers) {
    for (uint32_t i = 0; i < n; i++) {
      if (!m_resultPointers[i]->deserialize(reply)) return false;
    }
  }
  return true;
}

void qvRemoteTask::complete(qvReference<qvByteBuffer> reply, uint64_t transactionId) {
  m_status = QV_TASK_DONE;
  // The reply is kept unread; no results are filled on this path.
  m_reply = reply;
  m_transactionId = transactionId;
}

void qvRemoteTask::setResults(qvTaskResult* array, uint32_t maximum) {
  // Only the pointer is kept, so the array must outlive the reading of the reply.
  m_resultArray = array;
  m_maxResults = maximum;
}

void qvRemoteTask::setResultPointers(qvTaskResult** pointers, uint32_t maximum) {
  m_resultPointers = pointers;
  m_maxResults = maximum;
}

void qvRemoteTask_AddReference(qvRemoteTask* task) {
  if (task) task->addReference();
}

void qvRemoteTask_ReleaseReference(qvRemoteTask* task) {
  if (task && task->releaseReference()) delete task;
}
