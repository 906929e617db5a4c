#pragma once
// The content-streaming service's client (service 50): lists stored files and downloads one in
// two steps, its description from the lobby, then its bytes over HTTP(S) from the address the
// description gives. The caller holds one task for the whole download; pump advances it once
// per online frame. One download at a time; listings may run beside it.

#include <cstdint>

#include "online/services/qv_content_results.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_storage_operation.h"

class qvRemoteTaskManager;

enum qvStreamingState : uint32_t {
  QV_STREAMING_READY = 0,
  QV_STREAMING_PRE_HTTP = 1,
  QV_STREAMING_HTTP_OPERATION = 2,
  QV_STREAMING_THROTTLED = 3,
  QV_STREAMING_WRITE_METADATA = 4,
  QV_STREAMING_DONE = 5,
  QV_STREAMING_FAILED = 6,
  QV_STREAMING_PAUSING = 7,
  QV_STREAMING_PAUSED = 8,
};
const char* qvStreamingStateName(uint32_t state);

constexpr uint32_t QV_CONTENTSTREAMING_FILE_NOT_AVAILABLE = 2000;
constexpr uint32_t QV_CONTENTSTREAMING_HTTP_ERROR = 2020;
constexpr uint32_t QV_CONTENTSTREAMING_FAILED_TO_START_HTTP = 2021;
// The largest file a download to an interceptor asks for.
constexpr uint32_t QV_CONTENT_INTERCEPTOR_MAX_SIZE = 0x40000000;
// The running download's operation number.
constexpr uint32_t QV_CONTENT_OPERATION_DOWNLOAD = 102;

class qvContentStreaming {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvContentStreaming(qvRemoteTaskManager* manager);
  ~qvContentStreaming();
  qvContentStreaming(const qvContentStreaming&) = delete;
  qvContentStreaming& operator=(const qvContentStreaming&) = delete;

  qvReference<qvRemoteTask> downloadFile(uint64_t fileId, void* buffer, uint32_t bufferSize, qvContentFileInfo* info,
                                         uint32_t rangeStart, uint32_t rangeEnd);
  qvReference<qvRemoteTask> downloadFileToInterceptor(uint64_t fileId, qvDownloadInterceptor* interceptor,
                                                      qvContentFileInfo* info, uint32_t rangeStart, uint32_t rangeEnd);
  // Task 2; the second u16 value goes out before the first; a null filter is not sent.
  qvReference<qvRemoteTask> listUserFiles(uint64_t userId, uint32_t value, uint16_t firstValue, uint16_t secondValue,
                                          const char* nameFilter, qvContentFileInfo* results, uint16_t maximum);
  // Task 3, as task 2 without the user.
  qvReference<qvRemoteTask> listPublisherFiles(uint32_t value, uint16_t firstValue, uint16_t secondValue,
                                               const char* nameFilter, qvContentFileInfo* results, uint16_t maximum);
  void pump();
  void getProgress(uint32_t* bytes, float* rate);
  uint32_t getLastHTTPStatus() { return m_storage ? m_storage->getHTTPStatusCode() : 0; }
  qvHTTPStorageOperation* getStorageOperation() { return m_storage; }
  void disableFinishHook(bool disable);
  bool isReady();
  uint32_t getState() const { return m_state; }

 private:
  qvReference<qvRemoteTask> startDownload(uint64_t fileId, void* buffer, uint32_t bufferSize,
                                          qvDownloadInterceptor* interceptor, qvContentFileInfo* info,
                                          uint32_t rangeStart, uint32_t rangeEnd);
  qvReference<qvRemoteTask> requestFileInfo(uint64_t fileId, uint32_t maximumSize, qvContentFileInfo* info);
  void checkServiceTask();
  void startHttp();
  void pollHttp();
  void enterState(uint32_t state, uint32_t errorCode);
  void abortTransfer();

  qvRemoteTaskManager* m_manager;
  qvHTTPStorageOperation* m_storage = nullptr;
  qvReference<qvRemoteTask> m_transferTask;
  qvReference<qvRemoteTask> m_serviceTask;
  uint32_t m_operation = 0;
  uint32_t m_state = QV_STREAMING_READY;
  void* m_buffer = nullptr;
  uint32_t m_bufferSize = 0;
  qvDownloadInterceptor* m_interceptor = nullptr;
  qvContentFileInfo* m_info = nullptr;
  uint32_t m_rangeStart = 0;
  uint32_t m_rangeEnd = 0;
  bool m_finishHook = true;
};
