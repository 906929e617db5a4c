#pragma once
// One HTTP exchange at a time against the online file storage, polled by its owner: ranged
// downloads, uploads, deletes, copies and posts over one HTTP client that is reused for every
// request. Each request may carry the lobby's transaction id for the file operation.

#include <cstdint>

#include "online/services/foundation/qv_referencable.h"
#include "online/services/qv_http_client.h"

// The operation's status.
enum qvStorageStatus : uint32_t {
  QV_STORAGE_NONE = 0,
  QV_STORAGE_RUNNING = 3,
  QV_STORAGE_COMPLETE = 4,
  QV_STORAGE_CANCELLING = 5,
  QV_STORAGE_FAILED = 6,
};

// The kind of the last request.
enum qvStorageKind : uint32_t {
  QV_STORAGE_UPLOAD = 1,
  QV_STORAGE_DOWNLOAD = 2,
  QV_STORAGE_DELETE = 3,
  QV_STORAGE_COPY = 4,
  QV_STORAGE_POST = 6,
};

struct qvHTTPHeader {
  const char* name;
  const char* value;
};

class qvRemoteTask;

class qvStorageOperation : public qvReferencable {
 public:
  virtual uint32_t copyFile(const char* sourceUrl, const char* destination, uint64_t transactionId) = 0;
  virtual uint32_t deleteFile(const char* url, uint64_t transactionId, const qvHTTPHeader* headers,
                              uint32_t headerCount, void* response, uint32_t responseSize) = 0;
  virtual uint32_t getStatus() = 0;
  virtual uint32_t getHTTPError() = 0;
  virtual bool isIdle() = 0;
  virtual void onTransferFinished(qvRemoteTask* task, uint32_t errorCode) = 0;
  virtual void reserved7() = 0;
  virtual void reserved8() = 0;
  virtual void cancel() = 0;
  virtual bool wasCancelled() = 0;
  virtual uint32_t getBytesTransferred() = 0;
  virtual float getTransferRate() = 0;
  virtual void prepare(qvRemoteTask* task) = 0;
  virtual uint32_t getHTTPStatusCode() = 0;
  virtual bool reserved15() = 0;
  // A range of 0..0 asks for the whole file; an end of 0 for everything from the start.
  virtual uint32_t downloadFile(const char* url, void* response, uint32_t responseSize,
                                qvDownloadInterceptor* interceptor, uint64_t transactionId, uint32_t rangeStart,
                                uint32_t rangeEnd) = 0;
  // A body size of 0 with an interceptor sends the body in chunks.
  virtual uint32_t uploadFile(const char* url, const void* body, qvUploadInterceptor* interceptor, uint32_t bodySize,
                              uint64_t ignored, uint64_t transactionId, const char* checksum, void* response,
                              uint32_t responseSize, const qvHTTPHeader* headers, uint32_t headerCount) = 0;
};

class qvHTTPStorageOperation final : public qvStorageOperation {
 public:
  qvHTTPStorageOperation();
  ~qvHTTPStorageOperation() override;

  uint32_t copyFile(const char* sourceUrl, const char* destination, uint64_t transactionId) override;
  uint32_t deleteFile(const char* url, uint64_t transactionId, const qvHTTPHeader* headers, uint32_t headerCount,
                      void* response, uint32_t responseSize) override;
  uint32_t getStatus() override;
  uint32_t getHTTPError() override;
  bool isIdle() override;
  void onTransferFinished(qvRemoteTask*, uint32_t) override {}
  void reserved7() override {}
  void reserved8() override {}
  void cancel() override;
  bool wasCancelled() override { return m_cancelled; }
  uint32_t getBytesTransferred() override;
  float getTransferRate() override;
  void prepare(qvRemoteTask*) override {}
  uint32_t getHTTPStatusCode() override;
  bool reserved15() override { return false; }
  uint32_t downloadFile(const char* url, void* response, uint32_t responseSize, qvDownloadInterceptor* interceptor,
                        uint64_t transactionId, uint32_t rangeStart, uint32_t rangeEnd) override;
  uint32_t uploadFile(const char* url, const void* body, qvUploadInterceptor* interceptor, uint32_t bodySize,
                      uint64_t ignored, uint64_t transactionId, const char* checksum, void* response,
                      uint32_t responseSize, const qvHTTPHeader* headers, uint32_t headerCount) override;
  uint32_t postData(const char* url, const void* body, uint32_t bodySize, void* response, uint32_t responseSize,
                    qvDownloadInterceptor* interceptor, const char* contentType, uint64_t transactionId,
                    const qvHTTPHeader* headers, uint32_t headerCount);

  // The authority HTTPS storage hosts are checked against (the content server sets it at start).
  void setCACertificateFile(const char* path);

 private:
  bool begin(uint32_t method, const char* url, uint32_t kind);
  bool addTransaction(uint64_t transactionId);
  bool addHeaders(const qvHTTPHeader* headers, uint32_t count);
  uint32_t finish(bool ok);

  qvHTTPClient* m_client;
  uint32_t m_status = QV_STORAGE_NONE;
  bool m_cancelled = false;
  uint32_t m_kind = 0;
};
