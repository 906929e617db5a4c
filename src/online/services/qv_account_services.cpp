#include "online/services/qv_account_services.h"

#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_services_local.h"
#include "online/services/qv_task_request.h"

namespace {

constexpr uint8_t QV_ACCOUNT_LINKING_SERVICE = 36;
constexpr uint8_t QV_USER_MESSAGE_SERVICE = 6;
constexpr uint8_t QV_PROFILE_SERVICE = 8;
constexpr uint8_t QV_STATUS_SERVICE = 68;
constexpr uint8_t QV_TEAM_PROFILE_SERVICE = 86;
constexpr uint32_t QV_USER_MESSAGE_SLACK = 78;
constexpr uint32_t QV_PROFILE_SLACK = 73;
constexpr uint32_t QV_STATUS_REQUEST_SIZE = 210;

// One UInt64 per user, no count; false at the first that does not fit.
bool WriteUserIds(qvTaskByteBuffer& buffer, const uint64_t* userIds, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (!buffer.writeUInt64(userIds[i])) return false;
  return true;
}

}  // namespace

bool qvProfileInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  if (buffer && buffer->readUInt64(userId)) return true;
  qvLogMessage("qvProfileInfo: no user id");
  return false;
}

bool qvLinkedAccount::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(accountId) && buffer->readString(name, sizeof(name));
}

bool qvLinkedAccountEntry::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer || !buffer->readUInt64(firstId) || !buffer->readString(firstName, sizeof(firstName)) ||
      !buffer->readUInt64(secondId) || !buffer->readString(secondName, sizeof(secondName)))
    return false;
  uint32_t length = sizeof(data);
  if (!qvServices_ReadRecord(*buffer, data, length)) return false;
  dataLength = length;
  return true;
}

qvStatusBlob::qvStatusBlob(const void* from, uint32_t count) {
  length = from ? (count < QV_STATUS_BLOB_SIZE ? count : QV_STATUS_BLOB_SIZE) : 0;
  if (length) memcpy(bytes, from, length);
}

bool qvStatusBlob::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer || !buffer->readBool(flag)) return false;
  uint32_t read = sizeof(bytes);
  if (!qvServices_ReadRecord(*buffer, bytes, read)) return false;
  length = read;
  return true;
}

bool qvStatusBlob::serialize(qvByteBuffer& buffer) { return buffer.writeBlob(bytes, keptLength()); }

qvReference<qvRemoteTask> qvAccountLinkingService::task1(const char* userName, const char* password, const void* blob,
                                                         uint32_t blobLength, qvLinkedAccount* result) {
  if (!m_manager || !userName || !password || (!blob && blobLength != 0)) return {};
  qvTaskRequest request(QV_ACCOUNT_LINKING_SERVICE, 1, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addString(userName, QV_LINK_USER_NAME_MAXIMUM);
  request.addString(password, QV_LINK_PASSWORD_MAXIMUM);
  if (blobLength != 0) request.addBlob(blob, blobLength);
  request.bindResults(result, result ? 1 : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvAccountLinkingService::task3(uint64_t id) {
  if (!m_manager) return {};
  qvTaskRequest request(QV_ACCOUNT_LINKING_SERVICE, 3, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  if (id != 0) request.addUInt64(id);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvAccountLinkingService::task7(qvLinkedAccount* results, uint32_t maximum) {
  if (!m_manager) return {};
  qvTaskRequest request(QV_ACCOUNT_LINKING_SERVICE, 7, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.bindResults(results, results ? maximum : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvAccountLinkingService::task8(bool flag, uint32_t value, uint32_t maximum, uint8_t kind,
                                                         qvLinkedAccountEntry* results) {
  if (!m_manager) return {};
  qvTaskRequest request(QV_ACCOUNT_LINKING_SERVICE, 8, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addBool(flag);
  request.addUInt32(value);
  request.addUInt32(maximum);
  request.addUChar8(kind);
  request.bindResults(results, results ? maximum : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvService6::task18(const void* blob, uint32_t length, const uint64_t* userIds,
                                             uint32_t count) {
  if (!m_manager || (!blob && length != 0) || (!userIds && count != 0)) return {};
  if (length > QV_USER_MESSAGE_MAXIMUM) {
    qvLogMessage("qvService6: a message of %u bytes sent as QV_USER_MESSAGE_MAXIMUM (%u)", length,
                 QV_USER_MESSAGE_MAXIMUM);
    length = QV_USER_MESSAGE_MAXIMUM;
  }
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(
      length + 9ull * count + QV_USER_MESSAGE_SLACK, QV_USER_MESSAGE_SERVICE, 18);
  if (buffer && !(buffer->writeBlob(blob, length) && WriteUserIds(*buffer, userIds, count))) buffer.reset();
  return qvServices_Send(m_manager, buffer, nullptr, 0);
}

qvReference<qvRemoteTask> qvService8::task1(const uint64_t* userIds, uint32_t count, qvProfileInfo* profiles) {
  if (!m_manager || (!userIds && count != 0)) return {};
  qvReference<qvTaskByteBuffer> buffer =
      qvServices_StartBuffer(9ull * (static_cast<uint64_t>(count) + 8), QV_PROFILE_SERVICE, 1);
  if (buffer && !WriteUserIds(*buffer, userIds, count)) buffer.reset();
  return qvServices_Send(m_manager, buffer, profiles, profiles ? count : 0);
}

qvReference<qvRemoteTask> qvService8::task3(qvProfileInfo& profile) {
  if (!m_manager) return {};
  // A derived profile may write more than its object holds: the room is the larger of the two.
  const uint32_t measured = profile.getSerializedSize();
  if (measured == 0xFFFFFFFFu) return {};
  const uint32_t size = profile.sizeOf();
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(
      static_cast<uint64_t>(measured > size ? measured : size) + QV_PROFILE_SLACK, QV_PROFILE_SERVICE, 3);
  if (buffer && !profile.serialize(*buffer)) buffer.reset();
  return qvServices_Send(m_manager, buffer, nullptr, 0);
}

qvReference<qvRemoteTask> qvService68::task1(const qvStatusBlob& status) {
  if (!m_manager) return {};
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(QV_STATUS_REQUEST_SIZE, QV_STATUS_SERVICE, 1);
  if (buffer && !(buffer->writeUInt64(0) && buffer->writeBlob(status.bytes, status.keptLength()))) buffer.reset();
  return qvServices_Send(m_manager, buffer, nullptr, 0);
}

qvReference<qvRemoteTask> qvService68::task2(const uint64_t* userIds, uint32_t count, qvStatusBlob* results) {
  if (!m_manager || (!userIds && count != 0)) return {};
  qvReference<qvTaskByteBuffer> buffer =
      qvServices_StartBuffer(9ull * (static_cast<uint64_t>(count) + 8), QV_STATUS_SERVICE, 2);
  if (buffer && !WriteUserIds(*buffer, userIds, count)) buffer.reset();
  return qvServices_Send(m_manager, buffer, results, results ? count : 0);
}

qvReference<qvRemoteTask> qvService86::task3(const qvAccountId* accounts, uint32_t count,
                                             qvTeamMemberProfile* profiles) {
  if (!m_manager || (!accounts && count != 0)) return {};
  const auto write = [&](qvByteBuffer& b) {
    if (!b.writeUInt32(count)) return false;
    for (uint32_t i = 0; i < count; i++)
      if (!accounts[i].serialize(b)) return false;
    return true;
  };
  qvByteBuffer measure(0u, true);
  if (!write(measure)) return {};
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(
      static_cast<uint64_t>(measure.getCapacity()) + QV_SERVICE_BUFFER_SLACK, QV_TEAM_PROFILE_SERVICE, 3);
  if (buffer && !write(*buffer)) buffer.reset();
  return qvServices_Send(m_manager, buffer, profiles, profiles ? count : 0);
}
