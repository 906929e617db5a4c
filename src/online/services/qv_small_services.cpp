/*
 * Builds the requests of four small services and reads their result records. Services 23 and 27
 * fill a qvTaskRequest that can grow up to a maximum, while 12 and 52 compute the size first and
 * write into a typed buffer by hand. Either way the request ends in the task manager, which
 * returns a task and later fills the bound records. An empty task reference means that the request
 * was never handed to the manager.
 */
#include "online/services/qv_small_services.h"

#include <cmath>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_content_results.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_services_local.h"
#include "online/services/qv_task_request.h"

namespace {

constexpr uint8_t QV_COUNTER_SERVICE = 23;
constexpr uint8_t QV_LOCATION_SERVICE = 27;
constexpr uint8_t QV_LOOKUP_SERVICE = 12;
constexpr uint8_t QV_MATCH_DATA_SERVICE = 52;
// Pi divided by 180.
constexpr float QV_DEGREES_TO_RADIANS = 0.017453292f;

}  // namespace

// Reads in the order serialize writes; the two must change together. A missing buffer or a short
// read gives false, and a counterId already read stays.
bool qvCounterValue::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt32(counterId) && buffer->readInt64(value);
}

bool qvCounterValue::serialize(qvByteBuffer& buffer) {
  return buffer.writeUInt32(counterId) && buffer.writeInt64(value);
}

bool qvLocationInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  const bool ok =
      buffer && buffer->readString(countryCode, sizeof(countryCode)) &&
      buffer->readString(firstPlace, sizeof(firstPlace)) && buffer->readString(secondPlace, sizeof(secondPlace)) &&
      buffer->readString(thirdName, sizeof(thirdName)) && buffer->readFloat32(latitude) &&
      buffer->readFloat32(longitude) && buffer->readUInt32(value) && buffer->readString(shortCode, sizeof(shortCode));
  // The value may already have been read when shortCode fails, so it is cleared here.
  if (!ok) value = 0;
  return ok;
}

void qvLocationInfo::project(float standardParallel, float& x, float& y) const {
  const float c = std::cos(standardParallel * QV_DEGREES_TO_RADIANS);
  x = longitude * QV_DEGREES_TO_RADIANS * c;
  y = std::sin(latitude * QV_DEGREES_TO_RADIANS) / c;
}

bool qvUserIdName::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(userId) && buffer->readString(name, sizeof(name));
}

// A null array is accepted with a count of 0. The task is still empty when a record does not fit,
// so that return tells the caller that nothing was started.
qvReference<qvRemoteTask> qvService23::task1(qvCounterValue* counters, uint32_t count) {
  qvReference<qvRemoteTask> task;
  if (!m_manager || (!counters && count != 0)) return task;
  qvTaskRequest request(QV_COUNTER_SERVICE, 1, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  for (uint32_t i = 0; i < count; i++)
    if (!request.addSerializable(counters[i])) return task;
  m_manager->startTaskForRequest(task, request);
  return task;
}

qvReference<qvRemoteTask> qvService23::task2(qvCounterValue* counters, uint32_t count) {
  qvReference<qvRemoteTask> task;
  if (!m_manager || (!counters && count != 0)) return task;
  qvTaskRequest request(QV_COUNTER_SERVICE, 2, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  for (uint32_t i = 0; i < count; i++)
    if (!request.addUInt32(counters[i].counterId)) return task;
  // Only the ids go out; the answer then overwrites the same records, ids included. The task keeps
  // a plain pointer, so the array must live until the task is finished.
  request.bindResults(counters, count);
  m_manager->startTaskForRequest(task, request);
  return task;
}

qvReference<qvRemoteTask> qvService27::task2(qvLocationInfo* result) {
  qvReference<qvRemoteTask> task;
  if (!m_manager) return task;
  qvTaskRequest request(QV_LOCATION_SERVICE, 2, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.bindResults(result, result ? 1 : 0);
  m_manager->startTaskForRequest(task, request);
  return task;
}

qvReference<qvRemoteTask> qvService12::task1(const char* text, uint32_t length, qvCheckedUInt32* result) {
  // UINT32_MAX is refused because length + 1 would wrap to 0. The size is summed in 64 bits, so
  // the limit test sees the true value; a length of 10 asks for 84 bytes.
  if (!m_manager || !text || length == UINT32_MAX) return {};
  qvReference<qvTaskByteBuffer> buffer =
      qvServices_StartBuffer(static_cast<uint64_t>(length) + 2 + QV_SERVICE_BUFFER_SLACK, QV_LOOKUP_SERVICE, 1);
  if (buffer && !buffer->writeString(text, length + 1)) buffer.reset();
  return qvServices_Send(m_manager, buffer, result, result ? 1 : 0);
}

qvReference<qvRemoteTask> qvService12::task6(qvUInt32Result* result) {
  if (!m_manager) return {};
  return qvServices_Send(m_manager, qvServices_StartBuffer(QV_SERVICE_BUFFER_SLACK, QV_LOOKUP_SERVICE, 6), result, result ? 1 : 0);
}

qvReference<qvRemoteTask> qvService12::task9(const uint64_t* userIds, uint32_t count, qvUserIdName* results) {
  if (!m_manager || (!userIds && count != 0)) return {};
  // Nine bytes for each id plus 72, so 10 users take 162 bytes. The product is formed in 64 bits
  // and cannot wrap for any count.
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(9ull * (static_cast<uint64_t>(count) + 8), QV_LOOKUP_SERVICE, 9);
  for (uint32_t i = 0; buffer && i < count; i++) {
    // The unset marker is no user: the whole request stays unsent.
    if (userIds[i] == QV_UINT64_UNSET || !buffer->writeUInt64(userIds[i])) buffer.reset();
  }
  return qvServices_Send(m_manager, buffer, results, results ? count : 0);
}

qvReference<qvRemoteTask> qvService52::task2(uint32_t value, uint64_t id, const qvKeyValuePair* pairs, uint32_t count) {
  if (!m_manager || (!pairs && count != 0)) return {};
  // Counted ahead of writing because both the buffer size and the array start need the number of
  // set pairs.
  uint32_t set = 0;
  for (uint32_t i = 0; i < count; i++)
    if (pairs[i].isSet()) set++;
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(16ull * set + 97, QV_MATCH_DATA_SERVICE, 2);
  // Keys and values alternate in one array, hence twice the pairs: 3 set pairs announce 6 elements
  // in a buffer of 145 bytes.
  if (buffer &&
      !(buffer->writeUInt32(value) && buffer->writeUInt64(id) && buffer->writeArrayStart(QV_TYPE_UINT64, 2 * set, 8)))
    buffer.reset();
  // Must skip exactly the pairs the count skipped, or the array would not hold the number of
  // elements announced.
  for (uint32_t i = 0; buffer && i < count; i++) {
    if (pairs[i].isSet() && !(buffer->writeUInt64(pairs[i].key) && buffer->writeUInt64(pairs[i].value))) buffer.reset();
  }
  // The array is closed before the send, since sendTask still writes to the buffer.
  if (buffer) buffer->writeArrayEnd();
  return qvServices_Send(m_manager, buffer, nullptr, 0);
}
