/*
 * Runs one HTTP transfer at a time for storage: download, upload, delete, copy or post. Each
 * request method calls begin, adds its headers and buffers while every step succeeds, and passes
 * the outcome to finish, which starts the client or drops the set-up. The caller then polls
 * getStatus, which turns the client's state into a storage status. The kind recorded by begin
 * later decides which direction the progress methods report.
 */
#include "online/services/qv_storage_operation.h"

#include <cinttypes>
#include <cstdio>

namespace {

// "%" PRIu64 of any 64-bit value and its terminator.
constexpr uint32_t QV_STORAGE_TRANSACTION_TEXT = 21;
// The longest text, "bytes=4294967295-4294967295", takes 28 bytes with its terminator.
constexpr uint32_t QV_STORAGE_RANGE_TEXT = 40;

}  // namespace

// The operation owns the client and deletes it. A null client makes begin fail, and the request
// methods use the client only after begin has succeeded.
qvHTTPStorageOperation::qvHTTPStorageOperation() : m_client(qvHTTPClient::create()) {}

qvHTTPStorageOperation::~qvHTTPStorageOperation() { delete m_client; }

void qvHTTPStorageOperation::setCACertificateFile(const char* path) {
  if (m_client) m_client->setCACertificateFile(path);
}

// The kind and the cleared cancel flag are set even when the set-up fails; m_status keeps its
// earlier value until finish.
bool qvHTTPStorageOperation::begin(uint32_t method, const char* url, uint32_t kind) {
  m_kind = kind;
  m_cancelled = false;
  return m_client && m_client->setupRequest(method, url, 0);
}

bool qvHTTPStorageOperation::addTransaction(uint64_t transactionId) {
  // An id of 0 stands for no transaction: no header is added and the request goes on.
  if (transactionId == 0) return true;
  char text[QV_STORAGE_TRANSACTION_TEXT];
  std::snprintf(text, sizeof(text), "%" PRIu64, transactionId);
  return m_client->addHeader("X-TransactionID", text);
}

// A null list counts as empty whatever the count. The first header refused ends the loop and,
// through finish, the whole request.
bool qvHTTPStorageOperation::addHeaders(const qvHTTPHeader* headers, uint32_t count) {
  for (uint32_t i = 0; headers && i < count; i++)
    if (!m_client->addHeader(headers[i].name, headers[i].value)) return false;
  return true;
}

uint32_t qvHTTPStorageOperation::finish(bool ok) {
  // Any start result other than QV_PENDING counts as a failure. The client is not touched when ok
  // is false, so a null one gets no further than the guarded abort below.
  if (ok && m_client->start() == QV_PENDING) {
    m_status = QV_STORAGE_RUNNING;
    return m_status;
  }
  // Nothing was sent: the set-up is dropped and the client is idle.
  if (m_client) m_client->abort();
  m_status = QV_STORAGE_FAILED;
  return m_status;
}

uint32_t qvHTTPStorageOperation::downloadFile(const char* url, void* response, uint32_t responseSize,
                                              qvDownloadInterceptor* interceptor, uint64_t transactionId,
                                              uint32_t rangeStart, uint32_t rangeEnd) {
  bool ok = begin(QV_HTTP_GET, url, QV_STORAGE_DOWNLOAD) && addTransaction(transactionId);
  // Both bounds 0 ask for the whole file, and an end of 0 leaves the range open. A start of 500
  // alone gives "bytes=500-"; 0 and 99 give "bytes=0-99", which is 100 bytes because HTTP counts
  // the end in.
  if (ok && (rangeStart != 0 || rangeEnd != 0)) {
    char range[QV_STORAGE_RANGE_TEXT];
    if (rangeEnd != 0) std::snprintf(range, sizeof(range), "bytes=%u-%u", rangeStart, rangeEnd);
    else std::snprintf(range, sizeof(range), "bytes=%u-", rangeStart);
    ok = m_client->addHeader("range", range);
  }
  ok = ok && m_client->setResponseBuffer(response, responseSize);
  if (ok && interceptor) ok = m_client->setDownloadInterceptor(interceptor);
  return finish(ok);
}

uint32_t qvHTTPStorageOperation::uploadFile(const char* url, const void* body, qvUploadInterceptor* interceptor,
                                            uint32_t bodySize, uint64_t, uint64_t transactionId,
                                            const char* checksum, void* response, uint32_t responseSize,
                                            const qvHTTPHeader* headers, uint32_t headerCount) {
  bool ok = begin(QV_HTTP_PUT, url, QV_STORAGE_UPLOAD) && addTransaction(transactionId) &&
            addHeaders(headers, headerCount);
  if (ok && checksum) ok = m_client->addHeader("X-Checksum", checksum);
  // Body and interceptor are each optional and share bodySize. The response buffer set afterwards
  // takes the server's reply, not the uploaded data.
  if (ok && body) ok = m_client->setUploadBuffer(body, bodySize);
  if (ok && interceptor) ok = m_client->setUploadInterceptor(interceptor, bodySize);
  ok = ok && m_client->setResponseBuffer(response, responseSize);
  return finish(ok);
}

uint32_t qvHTTPStorageOperation::deleteFile(const char* url, uint64_t transactionId, const qvHTTPHeader* headers,
                                            uint32_t headerCount, void* response, uint32_t responseSize) {
  const bool ok = begin(QV_HTTP_DELETE, url, QV_STORAGE_DELETE) && addTransaction(transactionId) &&
                  addHeaders(headers, headerCount) && m_client->setResponseBuffer(response, responseSize);
  return finish(ok);
}

uint32_t qvHTTPStorageOperation::copyFile(const char* sourceUrl, const char* destination, uint64_t transactionId) {
  // A null destination is noticed only after begin, so finish has a set-up to abort.
  const bool ok = begin(QV_HTTP_COPY, sourceUrl, QV_STORAGE_COPY) && destination &&
                  m_client->addHeader("Destination", destination) && addTransaction(transactionId);
  return finish(ok);
}

uint32_t qvHTTPStorageOperation::postData(const char* url, const void* body, uint32_t bodySize, void* response,
                                          uint32_t responseSize, qvDownloadInterceptor* interceptor,
                                          const char* contentType, uint64_t transactionId,
                                          const qvHTTPHeader* headers, uint32_t headerCount) {
  // The content type is required: a null one fails the request before any header is added. The
  // transaction and the caller's own headers follow it.
  bool ok = begin(QV_HTTP_POST, url, QV_STORAGE_POST) && contentType &&
            m_client->addHeader("Content-Type", contentType) && addTransaction(transactionId) &&
            addHeaders(headers, headerCount) && m_client->setUploadBuffer(body, bodySize) &&
            m_client->setResponseBuffer(response, responseSize);
  if (ok && interceptor) ok = m_client->setDownloadInterceptor(interceptor);
  return finish(ok);
}

// Only a done or failed client changes the stored status. In other states the last one stands:
// running after a start, or cancelling after cancel, even once the client reports QV_ABORTED. Use
// isIdle to learn whether the client has stopped.
uint32_t qvHTTPStorageOperation::getStatus() {
  const uint32_t state = m_client ? m_client->getState() : QV_EMPTY;
  if (state == QV_DONE) m_status = QV_STORAGE_COMPLETE;
  else if (state == QV_FAILED) m_status = QV_STORAGE_FAILED;
  return m_status;
}

uint32_t qvHTTPStorageOperation::getHTTPError() { return m_client ? m_client->getErrorCode() : 0; }

// A missing client counts as empty and therefore idle. An aborted client is idle too, though
// getStatus has no final status for it.
bool qvHTTPStorageOperation::isIdle() {
  const uint32_t state = m_client ? m_client->getState() : QV_EMPTY;
  return state == QV_EMPTY || state == QV_DONE || state == QV_FAILED || state == QV_ABORTED;
}

// The status is set whether or not a transfer was running, and stays until getStatus sees a done
// or failed client or another request reaches finish.
void qvHTTPStorageOperation::cancel() {
  m_cancelled = true;
  if (m_client) m_client->abort();
  m_status = QV_STORAGE_CANCELLING;
}

uint32_t qvHTTPStorageOperation::getBytesTransferred() {
  if (!m_client) return 0;
  // Only uploads report bytes sent. A post reports the bytes of its response, although it sends a
  // body too; getTransferRate makes the same choice.
  return m_kind == QV_STORAGE_UPLOAD ? m_client->getBytesUploaded() : m_client->getBytesDownloaded();
}

float qvHTTPStorageOperation::getTransferRate() {
  if (!m_client) return 0.0f;
  return m_kind == QV_STORAGE_UPLOAD ? m_client->getUploadRate() : m_client->getDownloadRate();
}

// The server's status code, as opposed to the client's own error code from getHTTPError; both give
// 0 without a client.
uint32_t qvHTTPStorageOperation::getHTTPStatusCode() { return m_client ? m_client->getHTTPStatus() : 0; }
