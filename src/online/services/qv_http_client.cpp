#include "online/services/qv_http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_platform.h"

namespace {

// libcurl writes its error text here; it needs CURL_ERROR_SIZE.
constexpr uint32_t QV_HTTP_ERROR_TEXT = 1024;
static_assert(QV_HTTP_ERROR_TEXT >= CURL_ERROR_SIZE);
constexpr long QV_HTTP_CONNECT_TIMEOUT_S = 60;
constexpr long QV_HTTP_MAX_REDIRECTS = 30;
constexpr int QV_HTTP_IDLE_WAIT_MS = 30;
constexpr int32_t QV_HTTP_WORKER_PRIORITY = 1024;
// TLS handshakes run on the worker: OpenSSL and libcurl need far more than a few pages of stack.
constexpr uint32_t QV_HTTP_WORKER_STACK = 512 * 1024;
constexpr uint32_t QV_HTTP_WORKER_CORE = 0;

void* CurlAllocate(size_t size) { return qvMemory::allocate(size ? size : 1); }
void CurlFree(void* p) { qvMemory::deallocate(p); }
void* CurlReallocate(void* p, size_t size) { return qvMemory::reallocate(p, size ? size : 1); }
char* CurlDuplicate(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(qvMemory::allocate(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}
void* CurlZeroAllocate(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  const size_t n = count * size;
  void* p = qvMemory::allocate(n ? n : 1);
  if (p) std::memset(p, 0, n);
  return p;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

bool qvHTTP_HostAndPort(const char* url, char* host, uint32_t hostSize, uint32_t* port) {
  const char* start = url;
  if (StartsWith(url, "http")) {
    const char* colon = std::strchr(url, ':');
    if (!colon || std::strlen(colon) < 3) return false;
    start = colon + 3;
  }
  const char* slash = std::strchr(start, '/');
  if (!slash) return false;
  const char* colon = static_cast<const char*>(std::memchr(start, ':', static_cast<size_t>(slash - start)));
  const char* hostEnd = colon ? colon : slash;
  const size_t length = static_cast<size_t>(hostEnd - start);
  if (length == 0 || length >= hostSize) return false;
  std::memcpy(host, start, length);
  host[length] = '\0';
  if (colon) {
    uint32_t value = 0;
    const char* p = colon + 1;
    if (p == slash) return false;
    for (; p < slash; p++) {
      if (*p < '0' || *p > '9') return false;
      value = value * 10 + static_cast<uint32_t>(*p - '0');
      if (value > 65535) return false;
    }
    if (value == 0) return false;
    *port = value;
  } else {
    *port = StartsWith(url, "https://") ? 443 : 80;
  }
  return true;
}

namespace {

class qvHTTPClientImpl final : public qvHTTPClient, public qvRunnable {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvHTTPClientImpl();
  ~qvHTTPClientImpl() override;

  bool setupRequest(uint32_t method, const char* url, uint32_t timeoutMs) override;
  bool addHeaderUInt64(const char* name, uint64_t value) override;
  bool addHeader(const char* name, const char* value) override;
  bool getResponseHeader(const char* name, char* destination, uint32_t size) override;
  bool setUploadBuffer(const void* bytes, uint32_t length) override;
  bool setUploadInterceptor(qvUploadInterceptor* interceptor, uint32_t length) override;
  bool setResponseBuffer(void* buffer, uint32_t room) override;
  bool setDownloadInterceptor(qvDownloadInterceptor* interceptor) override;
  bool setTimeout(uint32_t milliseconds) override;
  uint32_t start() override;
  uint32_t getState() override { return m_state.load(std::memory_order_acquire); }
  bool getProgress(uint32_t* value) override;
  uint32_t getHTTPStatus() override { return m_httpStatus; }
  uint32_t getErrorCode() override { return getState() == QV_PENDING ? 0 : m_errorCode; }
  void abort() override;
  void stopWorker() override;
  uint32_t getBytesUploaded() override { return m_bytesUploaded.load(std::memory_order_relaxed); }
  uint32_t getBytesDownloaded() override { return m_bytesDownloaded.load(std::memory_order_relaxed); }
  float getUploadRate() override { return rate(m_bytesUploaded.load(std::memory_order_relaxed)); }
  float getDownloadRate() override { return rate(m_bytesDownloaded.load(std::memory_order_relaxed)); }
  bool isAvailable() override { return true; }
  bool checkState(uint32_t check) override;

  uint32_t run(void* argument) override;
  bool hasGlobal() const { return m_global; }

 private:
  static size_t readBody(char* destination, size_t size, size_t count, void* self);
  static size_t writeBody(char* bytes, size_t size, size_t count, void* self);
  static size_t discardBody(char* bytes, size_t size, size_t count, void* self);
  static size_t keepHeader(char* bytes, size_t size, size_t count, void* self);
  static int debugText(CURL* handle, curl_infotype type, char* text, size_t size, void* self);

  void reset();
  void performTransfer();
  bool appendLine(const char* line);
  bool installBodyCallbacks();
  bool installSinkCallbacks();
  bool aborting() const { return m_state.load(std::memory_order_acquire) == QV_ABORTING; }
  float rate(uint32_t bytes);

  std::atomic<uint32_t> m_state{QV_UNINITIALIZED};
  uint32_t m_timeout = 0;
  std::atomic<bool> m_stopping{false};
  // From start until the worker lets the transfer's handle go: while set, nothing else touches
  // the handle, the lists or the buffers.
  std::atomic<bool> m_inFlight{false};
  qvSemaphore m_wake{0, 1};
  qvThread* m_thread = nullptr;
  CURL* m_easy = nullptr;
  curl_slist* m_requestHeaders = nullptr;
  curl_slist* m_responseHeaders = nullptr;
  uint32_t m_responseHeaderBytes = 0;
  const uint8_t* m_uploadBytes = nullptr;
  uint32_t m_uploadLength = 0;
  qvUploadInterceptor* m_uploadInterceptor = nullptr;
  uint8_t* m_responseBuffer = nullptr;
  uint32_t m_responseRoom = 0;
  qvDownloadInterceptor* m_downloadInterceptor = nullptr;
  char m_errorText[QV_HTTP_ERROR_TEXT] = {};
  uint32_t m_errorCode = 0;
  qvStopwatch m_stopwatch;
  std::atomic<uint32_t> m_bytesUploaded{0};
  std::atomic<uint32_t> m_bytesDownloaded{0};
  bool m_interceptorAsked = false;
  uint32_t m_httpStatus = 0;
  bool m_global = false;
};

qvHTTPClientImpl::qvHTTPClientImpl() {
  m_global = curl_global_init_mem(CURL_GLOBAL_SSL, CurlAllocate, CurlFree, CurlReallocate, CurlDuplicate,
                                  CurlZeroAllocate) == CURLE_OK;
  if (!m_global) qvLogMessage("qvHTTPClient: libcurl cannot start");
  m_state.store(QV_EMPTY, std::memory_order_release);
}

qvHTTPClientImpl::~qvHTTPClientImpl() {
  // A transfer still running ends before its handle goes.
  abort();
  stopWorker();
  reset();
  curl_slist_free_all(m_requestHeaders);
  curl_slist_free_all(m_responseHeaders);
  m_requestHeaders = m_responseHeaders = nullptr;
  if (m_easy) curl_easy_cleanup(m_easy);
  m_easy = nullptr;
  if (m_global) curl_global_cleanup();
}

void qvHTTPClientImpl::reset() {
  m_state.store(QV_EMPTY, std::memory_order_release);
  m_bytesUploaded = 0;
  m_bytesDownloaded = 0;
  m_uploadBytes = nullptr;
  m_uploadLength = 0;
  m_uploadInterceptor = nullptr;
  m_responseBuffer = nullptr;
  m_responseRoom = 0;
  m_downloadInterceptor = nullptr;
  m_errorCode = 0;
  m_httpStatus = 0;
  m_interceptorAsked = false;
  if (m_easy) curl_easy_cleanup(m_easy);
  m_easy = m_global ? curl_easy_init() : nullptr;
  curl_slist_free_all(m_requestHeaders);
  curl_slist_free_all(m_responseHeaders);
  m_requestHeaders = m_responseHeaders = nullptr;
  m_responseHeaderBytes = 0;
}

bool qvHTTPClientImpl::checkState(uint32_t check) {
  const uint32_t s = getState();
  switch (check) {
    case 0: return s == QV_EMPTY;
    case 1: return s == QV_INITIALIZING;
    case 2: return s == QV_PENDING;
    case 3: return s == QV_ABORTING;
    case 4: return s >= QV_ABORTING && s <= QV_ABORTED;
    case 5: return true;
    default: return false;
  }
}

bool qvHTTPClientImpl::appendLine(const char* line) {
  curl_slist* list = curl_slist_append(m_requestHeaders, line);
  if (!list) return false;
  m_requestHeaders = list;
  return true;
}

bool qvHTTPClientImpl::setupRequest(uint32_t method, const char* url, uint32_t timeoutMs) {
  if ((!checkState(4) && !checkState(0)) || m_inFlight.load(std::memory_order_acquire)) return false;
  reset();
  if (!m_easy || !url) return false;
  bool ok = curl_easy_setopt(m_easy, CURLOPT_VERBOSE, 0L) == CURLE_OK &&
            curl_easy_setopt(m_easy, CURLOPT_DEBUGFUNCTION, debugText) == CURLE_OK &&
            curl_easy_setopt(m_easy, CURLOPT_DEBUGDATA, this) == CURLE_OK &&
            curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText) == CURLE_OK &&
            curl_easy_setopt(m_easy, CURLOPT_URL, url) == CURLE_OK &&
            // No signals from a worker thread; a redirect never leaves HTTP.
            curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            // Without a body source a request sends no body (libcurl would read standard input).
            curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, readBody) == CURLE_OK &&
            curl_easy_setopt(m_easy, CURLOPT_READDATA, this) == CURLE_OK;
  m_errorText[0] = '\0';
  if (ok) {
    switch (method) {
      case QV_HTTP_GET:
        ok = curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        break;
      case QV_HTTP_PUT:
        ok = curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
             curl_easy_setopt(m_easy, CURLOPT_INFILESIZE_LARGE, curl_off_t{0}) == CURLE_OK && appendLine("Expect:");
        break;
      case QV_HTTP_DELETE:
        ok = curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L) == CURLE_OK &&
             curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK;
        break;
      case QV_HTTP_COPY: {
        char host[QV_HTTP_MAX_HOST];
        uint32_t port = 0;
        char line[QV_HTTP_MAX_HEADER_LINE];
        ok = curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, "COPY") == CURLE_OK &&
             qvHTTP_HostAndPort(url, host, sizeof(host), &port);
        if (ok) {
          const int n = port == 80 || port == 443 ? std::snprintf(line, sizeof(line), "Host: %s", host)
                                                  : std::snprintf(line, sizeof(line), "Host: %s:%u", host, port);
          ok = n > 0 && static_cast<uint32_t>(n) < sizeof(line) && appendLine(line) && appendLine("Overwrite: T");
        } else {
          qvLogMessage("qvHTTPClient: no host and port in '%s'", url);
        }
        break;
      }
      default:
        ok = curl_easy_setopt(m_easy, CURLOPT_POST, 1L) == CURLE_OK &&
             curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0}) == CURLE_OK;
        break;
    }
  }
  if (ok) {
    m_state.store(QV_INITIALIZING, std::memory_order_release);
    ok = setTimeout(timeoutMs);
  }
  if (!ok) {
    qvLogMessage("qvHTTPClient: cannot set up method %u for '%s'", method, url);
    reset();
  }
  return ok;
}

bool qvHTTPClientImpl::addHeader(const char* name, const char* value) {
  if (getState() != QV_INITIALIZING || !name || !value) return false;
  char line[QV_HTTP_MAX_HEADER_LINE];
  const int n = std::snprintf(line, sizeof(line), "%s: %s", name, value);
  if (n < 0 || static_cast<uint32_t>(n) >= sizeof(line)) {
    qvLogMessage("qvHTTPClient: header '%s' longer than %u characters", name, QV_HTTP_MAX_HEADER_LINE - 1);
    return false;
  }
  return appendLine(line);
}

bool qvHTTPClientImpl::addHeaderUInt64(const char* name, uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "%" PRIu64, value);
  return addHeader(name, text);
}

bool qvHTTPClientImpl::getResponseHeader(const char* name, char* destination, uint32_t size) {
  if (!checkState(4) || !name || !destination || size == 0) return false;
  char prefix[QV_HTTP_MAX_HEADER_LINE];
  const int n = std::snprintf(prefix, sizeof(prefix), "%s: ", name);
  if (n < 0 || static_cast<uint32_t>(n) >= sizeof(prefix)) return false;
  for (const curl_slist* line = m_responseHeaders; line; line = line->next) {
    if (std::strncmp(line->data, prefix, static_cast<size_t>(n)) != 0) continue;
    const char* rest = line->data + n;
    const size_t length = std::min<size_t>(std::strlen(rest), size - 1);
    std::memcpy(destination, rest, length);
    destination[length] = '\0';
    return true;
  }
  return false;
}

bool qvHTTPClientImpl::installBodyCallbacks() {
  return curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, readBody) == CURLE_OK &&
         curl_easy_setopt(m_easy, CURLOPT_READDATA, this) == CURLE_OK &&
         curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, discardBody) == CURLE_OK &&
         curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
}

bool qvHTTPClientImpl::installSinkCallbacks() {
  return curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK &&
         curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
         curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, keepHeader) == CURLE_OK &&
         curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this) == CURLE_OK;
}

bool qvHTTPClientImpl::setUploadBuffer(const void* bytes, uint32_t length) {
  if (getState() != QV_INITIALIZING) return false;
  bool ok = (length == 0 || addHeaderUInt64("Content-Length", length)) && installBodyCallbacks();
  if (ok && bytes && length != 0) {
    m_uploadBytes = static_cast<const uint8_t*>(bytes);
    m_uploadLength = length;
    // The size tells a PUT (upload) and a POST (fields) alike.
    ok = curl_easy_setopt(m_easy, CURLOPT_INFILESIZE_LARGE, curl_off_t{length}) == CURLE_OK &&
         curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{length}) == CURLE_OK &&
         curl_easy_setopt(m_easy, CURLOPT_FAILONERROR, 0L) == CURLE_OK;
  }
  if (!ok) reset();
  return ok;
}

bool qvHTTPClientImpl::setUploadInterceptor(qvUploadInterceptor* interceptor, uint32_t length) {
  if (getState() != QV_INITIALIZING) return false;
  const curl_off_t size = length != 0 ? curl_off_t{length} : curl_off_t{-1};
  bool ok = (length == 0 || addHeaderUInt64("Content-Length", length)) && installBodyCallbacks() &&
            curl_easy_setopt(m_easy, CURLOPT_INFILESIZE_LARGE, size) == CURLE_OK &&
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, size) == CURLE_OK;
  if (ok && interceptor && length == 0) ok = addHeader("Transfer-Encoding", "chunked");
  if (ok) m_uploadInterceptor = interceptor;
  if (!ok) reset();
  return ok;
}

bool qvHTTPClientImpl::setResponseBuffer(void* buffer, uint32_t room) {
  if (getState() != QV_INITIALIZING) return false;
  if (!buffer || room == 0) return true;
  if (!installSinkCallbacks()) {
    reset();
    return false;
  }
  m_responseBuffer = static_cast<uint8_t*>(buffer);
  m_responseRoom = room;
  return true;
}

bool qvHTTPClientImpl::setDownloadInterceptor(qvDownloadInterceptor* interceptor) {
  if (getState() != QV_INITIALIZING) return false;
  if (!installSinkCallbacks()) {
    reset();
    return false;
  }
  m_downloadInterceptor = interceptor;
  return true;
}

bool qvHTTPClientImpl::setTimeout(uint32_t milliseconds) {
  uint32_t s = getState();
  if (s == QV_INITIALIZING) {
    m_timeout = milliseconds;
    return true;
  }
  // A final state the worker has just written stays; the worker ends a pending transfer.
  while (s != QV_ABORTING && !m_state.compare_exchange_weak(s, QV_ABORTING, std::memory_order_acq_rel)) {
  }
  return false;
}

uint32_t qvHTTPClientImpl::start() {
  if (getState() != QV_INITIALIZING) return QV_FAILED;
  const char* ca = caCertificateFile();
  const bool ok = curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_requestHeaders) == CURLE_OK &&
                  (m_timeout == 0 || curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, long{m_timeout}) == CURLE_OK) &&
                  curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, QV_HTTP_CONNECT_TIMEOUT_S) == CURLE_OK &&
                  curl_easy_setopt(m_easy, CURLOPT_DNS_CACHE_TIMEOUT, -1L) == CURLE_OK &&
                  curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                  curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                  (!ca || curl_easy_setopt(m_easy, CURLOPT_CAINFO, ca) == CURLE_OK) &&
                  curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                  curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, QV_HTTP_MAX_REDIRECTS) == CURLE_OK &&
                  curl_easy_setopt(m_easy, CURLOPT_FAILONERROR, 0L) == CURLE_OK;
  if (!ok) {
    curl_easy_cleanup(m_easy);
    m_easy = nullptr;
    return getState();
  }
  m_bytesUploaded = 0;
  m_bytesDownloaded = 0;
  m_stopwatch.reset();
  m_stopwatch.start();
  if (!m_stopping && !m_thread) {
    m_thread = new qvThread(static_cast<qvRunnable*>(this), QV_HTTP_WORKER_PRIORITY, QV_HTTP_WORKER_STACK,
                            QV_HTTP_WORKER_CORE);
    if (m_thread && !m_thread->start(nullptr, 0, "qvHTTPClient")) {
      delete m_thread;
      m_thread = nullptr;
    }
  }
  if (m_stopping || !m_thread) {
    m_state.store(QV_FAILED, std::memory_order_release);
    return QV_FAILED;
  }
  m_inFlight.store(true, std::memory_order_release);
  m_state.store(QV_PENDING, std::memory_order_release);
  m_wake.release();
  return QV_PENDING;
}

bool qvHTTPClientImpl::getProgress(uint32_t* value) {
  if (value) *value = 0;
  return getState() == QV_PENDING;
}

void qvHTTPClientImpl::abort() {
  // A set-up not yet handed to the worker is dropped.
  if (getState() == QV_INITIALIZING) {
    reset();
    return;
  }
  uint32_t pending = QV_PENDING;
  m_state.compare_exchange_strong(pending, QV_ABORTING, std::memory_order_acq_rel);
}

float qvHTTPClientImpl::rate(uint32_t bytes) {
  if (getState() != QV_PENDING) return 0.0f;
  const float seconds = m_stopwatch.getElapsedSeconds();
  return seconds < 0.1f ? 0.0f : static_cast<float>(bytes) / seconds;
}

void qvHTTPClientImpl::stopWorker() {
  if (!m_thread || m_stopping) return;
  m_stopping = true;
  m_wake.release();
  m_thread->join();
  delete m_thread;
  m_thread = nullptr;
  m_stopping = false;
}

uint32_t qvHTTPClientImpl::run(void*) {
  for (;;) {
    m_wake.wait();
    if (m_inFlight.load(std::memory_order_acquire)) {
      if (!m_stopping && m_easy && getState() == QV_PENDING) {
        performTransfer();
      } else {
        // Aborted, or the worker stopped, before the transfer began: it ends as an aborted one.
        m_errorCode = QV_HTTP_CURL_ABORTED;
        m_inFlight.store(false, std::memory_order_release);
        m_state.store(QV_FAILED, std::memory_order_release);
      }
    }
    if (m_stopping) return 0;
  }
}

void qvHTTPClientImpl::performTransfer() {
  CURLcode result = CURLE_FAILED_INIT;
  CURLM* multi = curl_multi_init();
  bool aborted = false;
  if (multi && curl_multi_add_handle(multi, m_easy) == CURLM_OK) {
    int running = 1;
    CURLMcode mc = CURLM_OK;
    while (mc == CURLM_OK && running > 0) {
      const uint32_t before = getBytesUploaded() + getBytesDownloaded();
      mc = curl_multi_perform(multi, &running);
      if (aborting()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        aborted = true;
        break;
      }
      // Waiting on the transfer's sockets, at most as long as an idle step would sleep.
      if (running > 0 && getBytesUploaded() + getBytesDownloaded() == before)
        mc = curl_multi_poll(multi, nullptr, 0, QV_HTTP_IDLE_WAIT_MS, nullptr);
    }
    if (!aborted) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) result = message->data.result;
      }
    }
    curl_multi_remove_handle(multi, m_easy);
  }
  if (multi) curl_multi_cleanup(multi);
  uint32_t final = QV_FAILED;
  if (result != CURLE_OK) {
    switch (result) {
      case CURLE_COULDNT_RESOLVE_HOST: m_errorCode = QV_HTTP_DNS_LOOKUP_FAILED_ERROR; break;
      case CURLE_COULDNT_CONNECT: m_errorCode = QV_HTTP_CONNECT_ERROR; break;
      case CURLE_OPERATION_TIMEDOUT: m_errorCode = QV_HTTP_TIMEOUT; break;
      case CURLE_SSL_CONNECT_ERROR: m_errorCode = QV_HTTP_SSL_CERTIFICATE_ERROR; break;
      default: m_errorCode = static_cast<uint32_t>(result); break;
    }
    if (m_errorText[0]) qvLogMessage("qvHTTPClient: %s", m_errorText);
  } else {
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    m_httpStatus = static_cast<uint32_t>(status);
    if (status >= 200 && status <= 299) {
      final = QV_DONE;
      const float seconds = m_stopwatch.getElapsedSeconds();
      if (seconds > 0.0f)
        qvLogMessage("qvHTTPClient: uploaded %u bytes at %.0f bytes/s", getBytesUploaded(),
                     static_cast<double>(getBytesUploaded() / seconds));
    } else if (m_errorText[0]) {
      qvLogMessage("qvHTTPClient: status %ld: %s", status, m_errorText);
      if (m_responseBuffer && m_responseRoom) {
        const size_t n = std::min<size_t>(std::strlen(m_errorText), m_responseRoom - 1);
        std::memcpy(m_responseBuffer, m_errorText, n);
        m_responseBuffer[n] = '\0';
      }
      m_errorText[0] = '\0';
    }
  }
  curl_slist_free_all(m_requestHeaders);
  m_requestHeaders = nullptr;
  curl_easy_cleanup(m_easy);
  m_easy = nullptr;
  m_inFlight.store(false, std::memory_order_release);
  m_state.store(final, std::memory_order_release);
}

size_t qvHTTPClientImpl::readBody(char* destination, size_t size, size_t count, void* self) {
  auto* c = static_cast<qvHTTPClientImpl*>(self);
  if (c->aborting()) return CURL_READFUNC_ABORT;
  const size_t room = size * count;
  const uint32_t sent = c->getBytesUploaded();
  size_t n = 0;
  if (c->m_uploadInterceptor) {
    const uint32_t ask = room > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(room);
    const int32_t given = c->m_uploadInterceptor->provideData(reinterpret_cast<uint8_t*>(destination), ask, sent);
    if (given < 0 || static_cast<uint32_t>(given) > ask) return CURL_READFUNC_ABORT;
    n = static_cast<size_t>(given);
  } else if (c->m_uploadBytes && sent < c->m_uploadLength) {
    n = std::min<size_t>(room, c->m_uploadLength - sent);
    std::memcpy(destination, c->m_uploadBytes + sent, n);
  }
  c->m_bytesUploaded.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
  return n;
}

size_t qvHTTPClientImpl::writeBody(char* bytes, size_t size, size_t count, void* self) {
  auto* c = static_cast<qvHTTPClientImpl*>(self);
  if (c->aborting()) return 0;
  const size_t n = size * count;
  const uint32_t have = c->getBytesDownloaded();
  if (c->m_downloadInterceptor) {
    if (!c->m_interceptorAsked) {
      c->m_interceptorAsked = true;
      curl_off_t expected = -1;
      curl_easy_getinfo(c->m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
      const bool missing = expected < 0;
      const uint32_t length = missing ? 0 : expected > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(expected);
      if (!c->m_downloadInterceptor->wantsData(length, missing)) {
        c->abort();
        return 0;
      }
    }
    const uint32_t taken = c->m_downloadInterceptor->onData(reinterpret_cast<const uint8_t*>(bytes), static_cast<uint32_t>(n));
    c->m_bytesDownloaded.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
    return taken == n ? n : 0;
  }
  if (!c->m_responseBuffer) return n;
  if (n > c->m_responseRoom - have) {
    qvLogMessage("qvHTTPClient: the answer is longer than its room of %u bytes", c->m_responseRoom);
    return 0;
  }
  std::memcpy(c->m_responseBuffer + have, bytes, n);
  c->m_bytesDownloaded.fetch_add(static_cast<uint32_t>(n), std::memory_order_relaxed);
  return n;
}

size_t qvHTTPClientImpl::discardBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t qvHTTPClientImpl::keepHeader(char* bytes, size_t size, size_t count, void* self) {
  auto* c = static_cast<qvHTTPClientImpl*>(self);
  const size_t n = size * count;
  if (c->aborting()) return n;
  if (n >= QV_HTTP_MAX_RESPONSE_HEADER_BYTES - c->m_responseHeaderBytes) {
    qvLogMessage("qvHTTPClient: the answer's headers pass %u bytes", QV_HTTP_MAX_RESPONSE_HEADER_BYTES);
    return 0;
  }
  char line[QV_HTTP_MAX_RESPONSE_HEADER_BYTES];
  std::memcpy(line, bytes, n);
  line[n] = '\0';
  curl_slist* list = curl_slist_append(c->m_responseHeaders, line);
  if (!list) return 0;
  c->m_responseHeaders = list;
  c->m_responseHeaderBytes += static_cast<uint32_t>(n);
  return n;
}

int qvHTTPClientImpl::debugText(CURL*, curl_infotype type, char* text, size_t size, void*) {
  if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT)
    qvLogMessage("qvHTTPClient: %.*s", static_cast<int>(size), text);
  return 0;
}

}  // namespace

const char* qvAsyncStatusName(uint32_t state) {
  static const char* const kNames[] = {"QV_UNINITIALIZED", "QV_EMPTY", "QV_INITIALIZING", "QV_PENDING",
                                       "QV_ABORTING",      "QV_DONE",  "QV_FAILED",       "QV_ABORTED"};
  return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "Unknown";
}

const char* qvHTTPClient::errorName(uint32_t error) {
  static const char* const kNames[] = {"QV_HTTP_NO_ERROR",
                                       "QV_HTTP_SSL_CERTIFICATE_ERROR",
                                       "QV_HTTP_DNS_LOOKUP_FAILED_ERROR",
                                       "QV_HTTP_THIRD_PARTY_TOKEN_RETRIEVAL_ERROR",
                                       "QV_HTTP_CONNECT_ERROR",
                                       "QV_HTTP_ABORTED",
                                       "QV_HTTP_TIMEOUT"};
  return error < sizeof(kNames) / sizeof(kNames[0]) ? kNames[error] : "Unknown";
}

qvHTTPClient* qvHTTPClient::create() {
  auto* client = new qvHTTPClientImpl();
  if (client && !client->hasGlobal()) {
    delete client;
    return nullptr;
  }
  return client;
}

qvHTTPClient::~qvHTTPClient() { qvMemory::deallocate(m_caFile); }

void qvHTTPClient::setCACertificateFile(const char* path) {
  qvMemory::deallocate(m_caFile);
  m_caFile = path ? CurlDuplicate(path) : nullptr;
}
