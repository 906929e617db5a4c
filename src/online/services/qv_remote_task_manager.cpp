/*
 * Sends requests over the lobby connection and hands what comes back to the matching task. A task
 * joins the tail of a waiting list once its request is out, and an answer takes the task at the
 * head, so sends and queue entries must stay in the same order. A task still pending after its
 * answer moves to m_pendingLate under its transaction id, until handleLateResult finishes it or
 * pump finds it no longer pending. Late results that overtake their answer are held in
 * m_unclaimed.
 */
#include "online/services/qv_remote_task_manager.h"

#include "online/services/foundation/qv_log.h"

qvRemoteTaskManager::qvRemoteTaskManager(qvReference<qvLobbyConnection> connection, uint8_t sendFlag)
    : m_connection(connection), m_sendFlag(sendFlag) {}

qvRemoteTaskManager::~qvRemoteTaskManager() {
  while (m_waitingHead) {
    qvReference<qvRemoteTask> task = popWaiting();
    task->fail(QV_START_TASK_FAILED);
  }
}

void qvRemoteTaskManager::queueAwaitingAnswer(qvReference<qvRemoteTask> task) {
  Waiting* entry = new Waiting{task, nullptr};
  if (m_waitingTail) {
    m_waitingTail->next = entry;
  } else {
    m_waitingHead = entry;
  }
  m_waitingTail = entry;
  m_waitingCount++;
}

// Needs a non-empty list; the callers test m_waitingHead first. The tail is cleared with the last
// node, or the next queueAwaitingAnswer would write through a deleted entry.
qvReference<qvRemoteTask> qvRemoteTaskManager::popWaiting() {
  Waiting* entry = m_waitingHead;
  qvReference<qvRemoteTask> task = entry->task;
  m_waitingHead = entry->next;
  if (!m_waitingHead) m_waitingTail = nullptr;
  m_waitingCount--;
  delete entry;
  return task;
}

uint32_t qvRemoteTaskManager::startTaskForRequest(qvReference<qvRemoteTask>& task, qvTaskRequest& request) {
  task = new qvRemoteTask();
  return startTaskWithResults(task, request);
}

uint32_t qvRemoteTaskManager::startTaskWithResults(qvReference<qvRemoteTask>& task, qvTaskRequest& request) {
  if (!request.isSendable()) {
    qvLogMessage("qvRemoteTaskManager: service %u task %u was not built right", request.getServiceId(),
                 request.getTaskId());
    return QV_START_TASK_FAILED;
  }
  const uint32_t result = sendTask(task, request.getBuffer());
  // Results are bound only once the request went out, so a failed start leaves the caller's array
  // unbound.
  if (result == 0 && request.getMaxResults() > 0) {
    if (request.getResultArray()) task->setResults(request.getResultArray(), request.getMaxResults());
    if (request.getResultPointers()) task->setResultPointers(request.getResultPointers(), request.getMaxResults());
  }
  return result;
}

uint32_t qvRemoteTaskManager::startTask(qvReference<qvRemoteTask>& task, qvReference<qvByteBuffer> buffer) {
  task = new qvRemoteTask();
  return sendTask(task, buffer);
}

uint32_t qvRemoteTaskManager::sendTask(qvReference<qvRemoteTask>& task, qvReference<qvByteBuffer> buffer) {
  if (buffer && buffer->isTyped() && buffer->writeNoType() && m_connection &&
      m_connection->send(buffer, buffer->getDataSize(), m_sendFlag)) {
    // Queued only after a successful send: a task without a request on the wire would take the
    // next answer and shift every later one by a place.
    queueAwaitingAnswer(task);
    task->start(0);
    return 0;
  }
  task->fail(QV_SEND_FAILED);
  return QV_SEND_FAILED;
}

uint32_t qvRemoteTaskManager::startRawTask(qvReference<qvRemoteTask>& task, uint8_t serviceId, uint8_t taskId,
                                           const void* payload, uint32_t length) {
  qvReference<qvRemoteTask> created = new qvRemoteTask();
  // The bound keeps length + 74 from wrapping to a small buffer size. On failure the caller's task
  // reference stays as it was, unlike in sendTask, which fails the task it was given.
  if (length <= UINT32_MAX - 74 && (payload || length == 0) && m_connection) {
    qvReference<qvTaskByteBuffer> buffer = new qvTaskByteBuffer(length + 74, false);
    if (buffer->writeRaw(&serviceId, 1) && buffer->writeRaw(&taskId, 1) && buffer->writeRaw(payload, length) &&
        m_connection->send(buffer, buffer->getDataSize(), m_sendFlag)) {
      queueAwaitingAnswer(created);
      created->start(0);
      task = created;
      return 0;
    }
  }
  return QV_SEND_FAILED;
}

void qvRemoteTaskManager::handleAnswer(qvReference<qvByteBuffer> buffer) {
  if (!m_waitingHead) {
    qvLogMessage("qvRemoteTaskManager: an answer without a waiting task");
    return;
  }
  // Popped before its status is looked at, because the answer uses up this place in the order even
  // when nobody wants it any more.
  qvReference<qvRemoteTask> task = popWaiting();
  if (task->getStatus() != QV_TASK_PENDING) return;  // timed out or cancelled: consumed unread
  task->handleAnswer(buffer);
  if (task->getStatus() != QV_TASK_PENDING) return;
  const uint64_t id = task->getTransactionId();
  if (qvReference<qvByteBuffer>* kept = m_unclaimed.find(id)) {
    // Copied out first, since remove deletes the entry that holds the reference.
    qvReference<qvByteBuffer> reply = *kept;
    m_unclaimed.remove(id);
    task->handleReply(reply);
    return;
  }
  m_pendingLate.insert(id, task);
}

void qvRemoteTaskManager::handleRawAnswer(qvReference<qvByteBuffer> buffer) {
  if (!m_waitingHead) return;
  qvReference<qvRemoteTask> task = popWaiting();
  uint64_t id = 0;
  if (task->getStatus() == QV_TASK_PENDING && buffer && buffer->readRawAt(&id, 8)) task->complete(buffer, id);
}

void qvRemoteTaskManager::handleLateResult(qvReference<qvByteBuffer> buffer) {
  uint64_t id = 0;
  if (!buffer || !buffer->readUInt64(id)) return;
  if (qvReference<qvRemoteTask>* entry = m_pendingLate.find(id)) {
    qvReference<qvRemoteTask> task = *entry;
    // A finished task's entry stays in the map for pump to remove.
    if (task->getStatus() != QV_TASK_PENDING) return;
    task->handleReply(buffer);
    if (task->getStatus() != QV_TASK_PENDING) m_pendingLate.remove(id);
    return;
  }
  // Kept only for an answer that may still come: at most one per waiting task, so a flood of
  // late results cannot grow the map.
  if (m_waitingCount > m_unclaimed.count()) m_unclaimed.insert(id, buffer);
}

void qvRemoteTaskManager::pump() {
  // Asking for the status also applies the timeout, so this sweep is what expires tasks here.
  // Timed-out tasks in the waiting list are left alone: they must hold their place until their
  // answer comes.
  m_pendingLate.removeIf([](const qvReference<qvRemoteTask>& task) { return task->getStatus() != QV_TASK_PENDING; });
  if (!m_waitingHead && m_pendingLate.count() == 0) m_unclaimed.clear();
}
