/*
 * Sends the user storage requests and reads their replies. Each task method first resets the
 * caller's task reference, so a call that stops early leaves it null, then builds a request that
 * opens with the context name and passes it to start, which binds the result objects and gives the
 * request to the manager. The deserialize methods take a reply's fields in wire order and stop at
 * the first that fails, so fields read before the failure keep their new values.
 */
#include "online/services/qv_user_storage.h"

#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_services_local.h"

namespace {

constexpr uint8_t QV_USER_STORAGE_SERVICE = 10;
constexpr uint32_t QV_USER_STORAGE_REQUEST_SIZE = 1024;

// The flag is written only after a successful read, so a failure here leaves the caller's value
// alone; the callers set it to 0 themselves.
bool ReadFlag(qvByteBuffer& buffer, uint32_t& flag) {
  bool value = false;
  if (!buffer.readBool(value)) return false;
  flag = value ? 1 : 0;
  return true;
}

// The three values and the flag; when any of them fails the flag is 0.
bool ReadReceiptHead(qvByteBuffer& b, qvUserFileReceipt& r) {
  // The chain stops at the first failed read: if secondValue fails, firstValue is already
  // replaced, thirdValue is untouched and the flag becomes 0, no longer QV_USER_FILE_FLAG_UNSET.
  if (b.readUInt32(r.firstValue) && b.readUInt32(r.secondValue) && b.readUInt32(r.thirdValue) && ReadFlag(b, r.flag))
    return true;
  r.flag = 0;
  return false;
}

}  // namespace

bool qvBlobResult::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && qvServices_ReadRecord(*buffer, data, size); }

// The caller sets data and size before the task starts, because size is the capacity going in. It
// is overwritten by the record's length, so it must be set again before the object is reused.
bool qvUserFileContents::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && owner.deserialize(*buffer) && buffer->readString(name, sizeof(name)) && buffer->readUInt32(status) &&
         qvServices_ReadRecord(*buffer, data, size);
}

bool qvUserFileReceipt::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && ReadReceiptHead(*buffer, *this) && owner.deserialize(*buffer) &&
         buffer->readString(name, sizeof(name));
}

bool qvUserFileReceiptData::deserialize(qvReference<qvByteBuffer> buffer) {
  // The base read also rejects a null buffer, which is why the buffer can be dereferenced below
  // without another check.
  if (!qvUserFileReceipt::deserialize(buffer)) return false;
  // A local length carries the capacity in and the full length out, so dataLength changes only on
  // success. A record of 3000 bytes gives dataLength 3000 although data holds 2048; code that
  // walks data must stop at sizeof(data).
  uint32_t length = sizeof(data);
  if (!qvServices_ReadRecord(*buffer, data, length)) return false;
  dataLength = length;
  return true;
}

bool qvUserFileListing::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) return false;
  qvByteBuffer& b = *buffer;
  // The order differs from a receipt's: the 64-bit value sits between the first and second values,
  // so ReadReceiptHead cannot be used here. The flag is zeroed only if this group fails; a later
  // failure on the owner or names keeps the flag that was read.
  if (!(b.readUInt32(firstValue) && b.readUInt64(wideValue) && b.readUInt32(secondValue) && b.readUInt32(thirdValue) &&
        ReadFlag(b, flag))) {
    flag = 0;
    return false;
  }
  return b.readUInt64(ownerId) && b.readString(name, sizeof(name)) && b.readString(ownerName, sizeof(ownerName));
}

qvUserStorageService::qvUserStorageService(qvRemoteTaskManager* manager, const char* contextName) : m_manager(manager) {
  // strncpy adds no terminator when it cuts a name; the last byte is left out of the copy and
  // stays zero from the member's initializer.
  if (contextName) std::strncpy(m_contextName, contextName, sizeof(m_contextName) - 1);
}

uint32_t qvUserStorageService::maximumSize() const { return m_manager ? m_manager->getMaxPayloadSize() : 0; }

// Needs a manager, which each task method checks before calling. Null results are bound with a
// count of 0, whatever count was passed. A failed start is only logged and not returned, so
// callers have just the task reference to go by.
void qvUserStorageService::start(qvReference<qvRemoteTask>& task, qvTaskRequest& request, qvTaskResult* results,
                                 uint32_t count) {
  request.bindResults(results, results ? count : 0);
  if (m_manager->startTaskForRequest(task, request) != 0)
    qvLogMessage("qvUserStorageService: task %u was not started", request.getTaskId());
}

// The part task10 and task23 have in common. The order of the adds is the wire order, and task23
// appends its extra value after it.
void qvUserStorageService::addRecord(qvTaskRequest& request, const char* name, uint32_t flag, const void* data,
                                     uint32_t length, const qvAccountId& owner) {
  request.addContextName(m_contextName);
  request.addString(name, QV_USER_FILE_NAME);
  // Only 1 is sent as true; QV_USER_FILE_FLAG_UNSET, which is 2, goes out as false just like 0.
  request.addBool(flag == 1);
  request.addBlob(data, length);
  request.addAccountId(owner);
}

void qvUserStorageService::task10(qvReference<qvRemoteTask>& task, const char* name, uint32_t flag, const void* data,
                                  uint32_t length, const qvAccountId& owner, qvUserFileReceipt* receipt) {
  task.reset();
  if (!m_manager) return;
  qvTaskRequest request(QV_USER_STORAGE_SERVICE, 10, QV_USER_STORAGE_REQUEST_SIZE, maximumSize());
  addRecord(request, name, flag, data, length, owner);
  start(task, request, receipt, 1);
}

void qvUserStorageService::task23(qvReference<qvRemoteTask>& task, const char* name, uint32_t flag, const void* data,
                                  uint32_t length, const qvAccountId& owner, uint32_t value,
                                  qvUserFileReceiptData* receipt) {
  task.reset();
  if (!m_manager) return;
  qvTaskRequest request(QV_USER_STORAGE_SERVICE, 23, QV_USER_STORAGE_REQUEST_SIZE, maximumSize());
  addRecord(request, name, flag, data, length, owner);
  request.addUInt32(value);
  start(task, request, receipt, 1);
}

// Shared by task18 and task24, which differ in task number and receipt type. A null list is
// accepted only with count 0, and the request then holds the context name, the owner and a zero
// count.
bool qvUserStorageService::addUploads(qvTaskRequest& request, const qvAccountId& owner, const qvUserFileUpload* uploads,
                                      uint32_t count) {
  if (!uploads && count != 0) return false;
  request.addContextName(m_contextName);
  request.addAccountId(owner);
  request.addUInt32(count);
  for (uint32_t i = 0; i < count; i++) {
    const qvUserFileUpload& u = uploads[i];
    request.addString(u.name, QV_USER_FILE_NAME);
    request.addBlob(u.data.data, u.data.size);
    request.addUInt32(u.value);
    request.addBool(u.flag == 1);
  }
  // Reports whether the adds succeeded; on false the callers skip start, so nothing is sent and
  // the task stays null.
  return request.isOk();
}

void qvUserStorageService::task18(qvReference<qvRemoteTask>& task, const qvAccountId& owner,
                                  const qvUserFileUpload* uploads, uint32_t count, qvUserFileReceipt* receipts) {
  task.reset();
  if (!m_manager) return;
  qvTaskRequest request(QV_USER_STORAGE_SERVICE, 18, QV_USER_STORAGE_REQUEST_SIZE, maximumSize());
  // One receipt is bound per upload, so a non-null receipts array needs count entries.
  if (addUploads(request, owner, uploads, count)) start(task, request, receipts, count);
}

void qvUserStorageService::task24(qvReference<qvRemoteTask>& task, const qvAccountId& owner,
                                  const qvUserFileUpload* uploads, uint32_t count, qvUserFileReceiptData* receipts) {
  task.reset();
  if (!m_manager) return;
  qvTaskRequest request(QV_USER_STORAGE_SERVICE, 24, QV_USER_STORAGE_REQUEST_SIZE, maximumSize());
  if (addUploads(request, owner, uploads, count)) start(task, request, receipts, count);
}

void qvUserStorageService::task21(qvReference<qvRemoteTask>& task, const char* name, qvBlobResult* result) {
  task.reset();
  if (!m_manager) return;
  qvTaskRequest request(QV_USER_STORAGE_SERVICE, 21, QV_USER_STORAGE_REQUEST_SIZE, maximumSize());
  request.addContextName(m_contextName);
  request.addString(name, QV_USER_FILE_NAME);
  start(task, request, result, 1);
}

void qvUserStorageService::task12(qvReference<qvRemoteTask>& task, const char* name, const qvAccountId& owner,
                                  qvBlobResult* result) {
  task.reset();
  if (!m_manager) return;
  qvTaskRequest request(QV_USER_STORAGE_SERVICE, 12, QV_USER_STORAGE_REQUEST_SIZE, maximumSize());
  request.addContextName(m_contextName);
  request.addString(name, QV_USER_FILE_NAME);
  // The owner comes after the name here and is the only field that sets this request apart from
  // task21's.
  request.addAccountId(owner);
  start(task, request, result, 1);
}

void qvUserStorageService::task16(qvReference<qvRemoteTask>& task, const qvAccountId* owners, const char* const* names,
                                  uint32_t count, qvUserFileContents* results) {
  task.reset();
  if (!m_manager || (count != 0 && (!owners || !names))) return;
  qvTaskRequest request(QV_USER_STORAGE_SERVICE, 16, QV_USER_STORAGE_REQUEST_SIZE, maximumSize());
  request.addContextName(m_contextName);
  request.addUInt32(count);
  for (uint32_t i = 0; i < count; i++) request.addAccountId(owners[i]);
  // Owners and names travel as two separate lists, each with its own count. For two records the
  // order is 2, owner 0, owner 1, 2, name 0, name 1, so the loops cannot be merged into one.
  request.addUInt32(count);
  for (uint32_t i = 0; i < count; i++) request.addString(names[i], QV_USER_FILE_NAME);
  start(task, request, results, count);
}

void qvUserStorageService::task20(qvReference<qvRemoteTask>& task, uint32_t firstValue, uint16_t maximum,
                                  uint16_t secondValue, const char* nameFilter, qvUserFileListing* results) {
  task.reset();
  if (!m_manager) return;
  qvTaskRequest request(QV_USER_STORAGE_SERVICE, 20, QV_USER_STORAGE_REQUEST_SIZE, maximumSize());
  request.addContextName(m_contextName);
  request.addUInt32(firstValue);
  request.addUInt16(maximum);
  request.addUInt16(secondValue);
  // A null filter leaves the field out of the request altogether, whereas an empty string is still
  // added as a field. It has to stay last so that its absence does not shift the other fields.
  if (nameFilter) request.addString(nameFilter, QV_USER_FILE_NAME);
  // The maximum sent above is also the number of entries bound, so results needs room for that
  // many.
  start(task, request, results, maximum);
}
