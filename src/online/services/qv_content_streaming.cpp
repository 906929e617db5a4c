#include "online/services/qv_content_streaming.h"

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_task_request.h"

namespace {

constexpr uint8_t QV_CONTENT_SERVICE = 50;
constexpr uint8_t QV_CONTENT_LIST_USER_FILES = 2;
constexpr uint8_t QV_CONTENT_LIST_PUBLISHER_FILES = 3;
constexpr uint8_t QV_CONTENT_FILE_INFO = 10;
constexpr uint32_t QV_CONTENT_REQUEST_SIZE = 1024;
constexpr uint32_t QV_CONTENT_REQUEST_MAXIMUM = 0x3FFFF;
constexpr uint32_t QV_CONTENT_NAME_FILTER = 129;

qvReference<qvRemoteTask> FailedTask(uint32_t errorCode) {
  qvReference<qvRemoteTask> task = new qvRemoteTask(QV_TASK_FAILED);
  if (task) task->setErrorCode(errorCode);
  return task;
}

}  // namespace

const char* qvStreamingStateName(uint32_t state) {
  static const char* const kNames[] = {"READY", "PRE_HTTP", "HTTP_OPERATION", "THROTTLED", "WRITE_METADATA",
                                       "DONE",  "FAILED",   "PAUSING",        "PAUSED"};
  return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "Unknown";
}

qvContentStreaming::qvContentStreaming(qvRemoteTaskManager* manager)
    : m_manager(manager), m_storage(new qvHTTPStorageOperation()) {
  if (m_storage) m_storage->addReference();
}

qvContentStreaming::~qvContentStreaming() {
  m_transferTask.reset();
  m_serviceTask.reset();
  if (m_storage && m_storage->releaseReference()) delete m_storage;
}

bool qvContentStreaming::isReady() { return m_storage && m_storage->isIdle() && m_operation == 0; }

void qvContentStreaming::getProgress(uint32_t* bytes, float* rate) {
  if (bytes) *bytes = m_storage ? m_storage->getBytesTransferred() : 0;
  if (rate) *rate = m_storage ? m_storage->getTransferRate() : 0.0f;
}

void qvContentStreaming::disableFinishHook(bool disable) {
  m_finishHook = !disable;
  if (!disable && m_storage && (m_state == QV_STREAMING_DONE || m_state == QV_STREAMING_FAILED))
    m_storage->onTransferFinished(m_transferTask.get(), m_transferTask ? m_transferTask->getErrorCode() : 0);
}

qvReference<qvRemoteTask> qvContentStreaming::requestFileInfo(uint64_t fileId, uint32_t maximumSize,
                                                              qvContentFileInfo* info) {
  qvReference<qvRemoteTask> task;
  if (!m_manager) return FailedTask(QV_START_TASK_FAILED);
  qvTaskRequest request(QV_CONTENT_SERVICE, QV_CONTENT_FILE_INFO, QV_CONTENT_REQUEST_SIZE, QV_CONTENT_REQUEST_MAXIMUM);
  request.addUInt64(fileId);
  request.addUInt32(maximumSize);
  request.bindResults(info, info ? 1 : 0);
  const uint32_t result = m_manager->startTaskForRequest(task, request);
  if (!task) return FailedTask(QV_START_TASK_FAILED);
  // A request that could not be built was never started: it fails as one not sent.
  if (result != 0 && task->getStatus() == QV_TASK_UNINITIALISED) task->fail(result);
  return task;
}

qvReference<qvRemoteTask> qvContentStreaming::startDownload(uint64_t fileId, void* buffer, uint32_t bufferSize,
                                                            qvDownloadInterceptor* interceptor,
                                                            qvContentFileInfo* info, uint32_t rangeStart,
                                                            uint32_t rangeEnd) {
  if (!isReady()) return FailedTask(QV_START_TASK_FAILED);
  m_buffer = buffer;
  m_bufferSize = bufferSize;
  m_interceptor = interceptor;
  m_info = info;
  m_rangeStart = rangeStart;
  m_rangeEnd = rangeEnd;
  m_serviceTask = requestFileInfo(fileId, interceptor ? QV_CONTENT_INTERCEPTOR_MAX_SIZE : bufferSize, info);
  if (!m_serviceTask || m_serviceTask->getStatus() != QV_TASK_PENDING) return m_serviceTask;
  m_operation = QV_CONTENT_OPERATION_DOWNLOAD;
  m_storage->prepare(m_transferTask.get());
  m_transferTask = new qvRemoteTask();
  if (!m_transferTask) {
    m_operation = 0;
    return FailedTask(QV_START_TASK_FAILED);
  }
  m_transferTask->start(0.0f);
  m_state = QV_STREAMING_PRE_HTTP;
  return m_transferTask;
}

qvReference<qvRemoteTask> qvContentStreaming::downloadFile(uint64_t fileId, void* buffer, uint32_t bufferSize,
                                                           qvContentFileInfo* info, uint32_t rangeStart,
                                                           uint32_t rangeEnd) {
  return startDownload(fileId, buffer, bufferSize, nullptr, info, rangeStart, rangeEnd);
}

qvReference<qvRemoteTask> qvContentStreaming::downloadFileToInterceptor(uint64_t fileId,
                                                                        qvDownloadInterceptor* interceptor,
                                                                        qvContentFileInfo* info, uint32_t rangeStart,
                                                                        uint32_t rangeEnd) {
  if (!interceptor) return FailedTask(QV_START_TASK_FAILED);
  return startDownload(fileId, nullptr, 0, interceptor, info, rangeStart, rangeEnd);
}

namespace {

qvReference<qvRemoteTask> SendListing(qvRemoteTaskManager* manager, qvTaskRequest& request, uint32_t value,
                                      uint16_t firstValue, uint16_t secondValue, const char* nameFilter,
                                      qvContentFileInfo* results, uint16_t maximum) {
  qvReference<qvRemoteTask> task;
  if (!manager) return task;
  request.addUInt32(value);
  request.addUInt16(maximum);
  request.addUInt16(secondValue);
  request.addUInt16(firstValue);
  if (nameFilter) request.addString(nameFilter, QV_CONTENT_NAME_FILTER);
  request.bindResults(results, results ? maximum : 0);
  manager->startTaskForRequest(task, request);
  return task;
}

}  // namespace

qvReference<qvRemoteTask> qvContentStreaming::listUserFiles(uint64_t userId, uint32_t value, uint16_t firstValue,
                                                            uint16_t secondValue, const char* nameFilter,
                                                            qvContentFileInfo* results, uint16_t maximum) {
  qvTaskRequest request(QV_CONTENT_SERVICE, QV_CONTENT_LIST_USER_FILES, QV_CONTENT_REQUEST_SIZE,
                        QV_CONTENT_REQUEST_MAXIMUM);
  request.addUInt64(userId);
  return SendListing(m_manager, request, value, firstValue, secondValue, nameFilter, results, maximum);
}

qvReference<qvRemoteTask> qvContentStreaming::listPublisherFiles(uint32_t value, uint16_t firstValue,
                                                                 uint16_t secondValue, const char* nameFilter,
                                                                 qvContentFileInfo* results, uint16_t maximum) {
  qvTaskRequest request(QV_CONTENT_SERVICE, QV_CONTENT_LIST_PUBLISHER_FILES, QV_CONTENT_REQUEST_SIZE,
                        QV_CONTENT_REQUEST_MAXIMUM);
  return SendListing(m_manager, request, value, firstValue, secondValue, nameFilter, results, maximum);
}

void qvContentStreaming::pump() {
  if (m_operation != 0 && m_transferTask && m_transferTask->getStatus() == QV_TASK_CANCELLED) abortTransfer();
  switch (m_state) {
    case QV_STREAMING_PRE_HTTP: checkServiceTask(); break;
    case QV_STREAMING_HTTP_OPERATION: pollHttp(); break;
    default: break;
  }
  if (m_state == QV_STREAMING_DONE || m_state == QV_STREAMING_FAILED) m_operation = 0;
}

void qvContentStreaming::checkServiceTask() {
  const uint32_t status = m_serviceTask ? m_serviceTask->getStatus() : QV_TASK_FAILED;
  if (status == QV_TASK_PENDING) return;
  if (status != QV_TASK_DONE) {
    enterState(QV_STREAMING_FAILED, 0);
    return;
  }
  startHttp();
}

void qvContentStreaming::startHttp() {
  if (m_state == QV_STREAMING_DONE) return;
  // Without a description there is no address to fetch.
  if (!m_info) {
    enterState(QV_STREAMING_FAILED, QV_CONTENTSTREAMING_FAILED_TO_START_HTTP);
    return;
  }
  const uint32_t status = m_storage->downloadFile(m_info->url, m_buffer, m_bufferSize, m_interceptor,
                                                  m_serviceTask->getTransactionId(), m_rangeStart, m_rangeEnd);
  if (status == QV_STORAGE_RUNNING || status == QV_STORAGE_COMPLETE) {
    enterState(QV_STREAMING_HTTP_OPERATION, 0);
  } else {
    enterState(QV_STREAMING_FAILED, QV_CONTENTSTREAMING_FAILED_TO_START_HTTP);
  }
}

void qvContentStreaming::pollHttp() {
  uint32_t status = m_storage->getStatus();
  if (status == QV_STORAGE_COMPLETE && m_storage->wasCancelled()) status = QV_STORAGE_FAILED;
  if (status == QV_STORAGE_COMPLETE) {
    const uint32_t bytes = m_storage->getBytesTransferred();
    const uint32_t expected = m_info->fileSize;
    if (bytes == expected) {
      enterState(QV_STREAMING_DONE, 0);
      return;
    }
    if (m_rangeStart != 0 || m_rangeEnd != 0) {
      if (expected != 0 && m_rangeEnd >= expected) m_rangeEnd = expected - 1;
      if (m_rangeEnd >= m_rangeStart && bytes == m_rangeEnd - m_rangeStart + 1) {
        enterState(QV_STREAMING_DONE, 0);
        return;
      }
    }
    enterState(QV_STREAMING_FAILED, 0);
  } else if (status == QV_STORAGE_FAILED) {
    enterState(QV_STREAMING_FAILED, QV_CONTENTSTREAMING_HTTP_ERROR);
    if (m_transferTask) m_transferTask->clearResultCount();
  }
}

void qvContentStreaming::enterState(uint32_t state, uint32_t errorCode) {
  if (m_transferTask && m_transferTask->getErrorCode() == 0) {
    if (errorCode != 0) m_transferTask->setErrorCode(errorCode);
    else if (m_state == QV_STREAMING_PRE_HTTP && m_serviceTask) m_transferTask->setErrorCode(m_serviceTask->getErrorCode());
  }
  if (m_transferTask) {
    if (state == QV_STREAMING_DONE)
      m_transferTask->setStatus(m_transferTask->getErrorCode() == 0 ? QV_TASK_DONE : QV_TASK_FAILED);
    else if (state == QV_STREAMING_FAILED)
      m_transferTask->setStatus(QV_TASK_FAILED);
  }
  const bool final = state == QV_STREAMING_DONE || state == QV_STREAMING_FAILED;
  const bool wasFinal = m_state == QV_STREAMING_DONE || m_state == QV_STREAMING_FAILED;
  if (m_finishHook && final && !wasFinal) m_storage->onTransferFinished(m_transferTask.get(), errorCode);
  m_state = state;
}

void qvContentStreaming::abortTransfer() {
  if (m_state == QV_STREAMING_HTTP_OPERATION && !m_storage->wasCancelled()) m_storage->cancel();
  if (m_transferTask) m_transferTask->setCancelled();
  if (m_serviceTask) m_serviceTask->setCancelled();
  m_state = QV_STREAMING_FAILED;
  m_operation = 0;
}
