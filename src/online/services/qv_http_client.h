#pragma once
// One HTTP or HTTPS transfer at a time over libcurl, driven by a worker thread of the client's
// own while the owner polls it from the frame. The owner sets a transfer up, starts it and reads
// its outcome once the state is final; the worker writes the outcome before the final state.

#include <cstdint>

#include "online/services/foundation/qv_memory.h"

enum qvAsyncState : uint32_t {
  QV_UNINITIALIZED = 0,
  QV_EMPTY = 1,
  QV_INITIALIZING = 2,
  QV_PENDING = 3,
  QV_ABORTING = 4,
  QV_DONE = 5,
  QV_FAILED = 6,
  QV_ABORTED = 7,
};
// "Unknown" for any other value.
const char* qvAsyncStatusName(uint32_t state);

enum qvHTTPError : uint32_t {
  QV_HTTP_NO_ERROR = 0,
  QV_HTTP_SSL_CERTIFICATE_ERROR = 1,
  QV_HTTP_DNS_LOOKUP_FAILED_ERROR = 2,
  QV_HTTP_THIRD_PARTY_TOKEN_RETRIEVAL_ERROR = 3,
  QV_HTTP_CONNECT_ERROR = 4,
  QV_HTTP_ABORTED = 5,
  QV_HTTP_TIMEOUT = 6,
};

// libcurl's own codes an error code may hold besides the ones above.
constexpr uint32_t QV_HTTP_CURL_WRITE_ERROR = 23;
constexpr uint32_t QV_HTTP_CURL_ABORTED = 42;

// Methods of setupRequest; any other value is a POST.
enum qvHTTPMethod : uint32_t {
  QV_HTTP_GET = 1,
  QV_HTTP_POST = 3,
  QV_HTTP_PUT = 4,
  QV_HTTP_DELETE = 5,
  QV_HTTP_COPY = 6,
};

// A header line ("%s: %s") and a response-header prefix are formatted into this many bytes.
constexpr uint32_t QV_HTTP_MAX_HEADER_LINE = 5120;
// The host of a COPY's URL, its terminator included.
constexpr uint32_t QV_HTTP_MAX_HOST = 512;
// The response's header lines kept for getResponseHeader; a server sending more ends the
// transfer with libcurl's write error.
constexpr uint32_t QV_HTTP_MAX_RESPONSE_HEADER_BYTES = 65536;

// The host and port a COPY names in its "Host" line: the host from three characters after the
// first ':' of an "http..." URL (else from the start) up to the '/' that must follow it; a ':'
// inside it gives the port (1-65535), else 443 for "https://" and 80 otherwise. False for a URL
// without them or a host of hostSize characters or more.
bool qvHTTP_HostAndPort(const char* url, char* host, uint32_t hostSize, uint32_t* port);

class qvDownloadInterceptor {
 public:
  virtual ~qvDownloadInterceptor() = default;
  // Once per transfer, before its first data; false refuses the body and ends the transfer.
  virtual bool wantsData(uint32_t expectedLength, bool lengthMissing) = 0;
  // The count taken; anything but the count given ends the transfer.
  virtual uint32_t onData(const uint8_t* bytes, uint32_t count) = 0;
};

class qvUploadInterceptor {
 public:
  virtual ~qvUploadInterceptor() = default;
  // The count written to the destination; 0 ends the body, a negative value is an error.
  virtual int32_t provideData(uint8_t* destination, uint32_t room, uint32_t alreadySent) = 0;
};

class qvHTTPClient {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The one implementation, from the middleware's allocator (null when it is out of memory).
  static qvHTTPClient* create();
  virtual ~qvHTTPClient();

  virtual bool setupRequest(uint32_t method, const char* url, uint32_t timeoutMs) = 0;
  virtual bool addHeaderUInt64(const char* name, uint64_t value) = 0;
  virtual bool addHeader(const char* name, const char* value) = 0;
  virtual bool getResponseHeader(const char* name, char* destination, uint32_t size) = 0;
  virtual bool setUploadBuffer(const void* bytes, uint32_t length) = 0;
  virtual bool setUploadInterceptor(qvUploadInterceptor* interceptor, uint32_t length) = 0;
  virtual bool setResponseBuffer(void* buffer, uint32_t room) = 0;
  virtual bool setDownloadInterceptor(qvDownloadInterceptor* interceptor) = 0;
  virtual bool setTimeout(uint32_t milliseconds) = 0;
  virtual uint32_t start() = 0;
  virtual uint32_t getState() = 0;
  virtual bool getProgress(uint32_t* value) = 0;
  virtual uint32_t getHTTPStatus() = 0;
  virtual uint32_t getErrorCode() = 0;
  // A pending transfer ends FAILED with QV_HTTP_CURL_ABORTED; a set-up not yet started is
  // dropped (EMPTY); a finished client is left as it is.
  virtual void abort() = 0;
  virtual void stopWorker() = 0;
  virtual uint32_t getBytesUploaded() = 0;
  virtual uint32_t getBytesDownloaded() = 0;
  virtual float getUploadRate() = 0;
  virtual float getDownloadRate() = 0;
  virtual bool isAvailable() = 0;
  virtual bool checkState(uint32_t check) = 0;

  // "Unknown" above QV_HTTP_TIMEOUT.
  static const char* errorName(uint32_t error);
  // The certificate authority whose certificates HTTPS peers are checked against, in place of
  // the system's store; null goes back to the system's.
  void setCACertificateFile(const char* path);

 protected:
  qvHTTPClient() = default;
  const char* caCertificateFile() const { return m_caFile; }

 private:
  char* m_caFile = nullptr;
};
