/*
 * Decodes file descriptions, key and value pairs and single numbers from replies, and starts two
 * tasks on lists of group ids. Both service calls append the ids to a request as one array and
 * hand it to the manager; the counting call also binds the caller's records for the answer. An
 * empty task reference comes back when there is no manager or the request could not be built.
 */
#include "online/services/qv_content_results.h"

#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_task_request.h"

namespace {

constexpr uint8_t QV_LIVE_GROUPS_SERVICE = 28;
constexpr uint8_t QV_LIVE_GROUPS_REPORT = 1;
constexpr uint8_t QV_LIVE_GROUPS_COUNTS = 4;
constexpr uint32_t QV_LIVE_GROUPS_REQUEST_SIZE = 1024;
constexpr uint32_t QV_LIVE_GROUPS_REQUEST_MAXIMUM = 0x3FFFF;

}  // namespace

// Takes a plain buffer so that qvContentFileInfo can read its tags out of an open array with the
// same code.
bool qvKeyValuePair::read(qvByteBuffer& buffer) { return buffer.readUInt64(key) && buffer.readUInt64(value); }

bool qvKeyValuePair::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && read(*buffer); }

bool qvKeyValuePair::serialize(qvByteBuffer& buffer) { return buffer.writeUInt64(key) && buffer.writeUInt64(value); }

bool qvKeyValuePair::isSet() const { return key < QV_UINT64_UNSET && value < QV_UINT64_UNSET; }

// The tags themselves are left alone; only entries below tagCount mean anything.
void qvContentFileInfo::reset() {
  fileId = ownerId = extraId = 0;
  firstStamp = secondStamp = fileSize = 0;
  slot = category = 0;
  tagCount = metadataLength = lastValue = extraValue = 0;
  std::memset(ownerName, 0, sizeof(ownerName));
  std::memset(fileName, 0, sizeof(fileName));
  std::memset(url, 0, sizeof(url));
  std::memset(metadata, 0, sizeof(metadata));
}

bool qvContentFileInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  reset();
  if (!buffer) return false;
  qvByteBuffer& b = *buffer;
  // Carries the room into readBlob and the length out. If a read before the blob fails it still
  // holds the room size, hence the zero below.
  metadataLength = QV_CONTENT_METADATA;
  bool ok = b.readUInt64(fileId) && b.readUInt32(firstStamp) && b.readUInt32(secondStamp) &&
            b.readUInt32(fileSize) && b.readUInt64(ownerId) && b.readString(ownerName, sizeof(ownerName)) &&
            b.readUInt16(slot) && b.readString(fileName, sizeof(fileName)) && b.readString(url, sizeof(url)) &&
            b.readUInt16(category) && b.readBlob(metadata, metadataLength) && b.readUInt32(lastValue);
  if (!ok) {
    metadataLength = 0;
    return false;
  }
  // A blob longer than the room keeps the room's bytes; its length says how long it was.
  uint32_t elements = 0;
  ok = b.readArrayStart(QV_TYPE_UINT64, elements);
  if (ok) {
    // A tag takes two array elements, key then value: 6 elements make 3 tags.
    const uint32_t count = elements / 2;
    // Too many tags fail the whole record, with tagCount still 0, rather than being cut to the
    // room.
    if (count > QV_CONTENT_MAX_TAGS) {
      qvLogMessage("qvContentFileInfo: %u tags, room for %u", count, QV_CONTENT_MAX_TAGS);
      ok = false;
    }
    for (uint32_t i = 0; ok && i < count; i++) {
      ok = tags[i].read(b);
      // Raised only after a good read, so if the third of five pairs fails tagCount stays at 2.
      if (ok) tagCount = i + 1;
    }
  }
  b.readArrayEnd();
  ok = ok && b.readUInt32(extraValue) && b.readUInt64(extraId);
  // The length must stay below the limit: a URL of exactly QV_CONTENT_MAX_URL_LENGTH characters
  // fails the record, though its fields stay filled.
  return ok && std::strlen(url) < QV_CONTENT_MAX_URL_LENGTH;
}

bool qvLiveGroupCount::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt32(groupId) && buffer->readUInt32(count);
}

bool qvLiveGroupCount::serialize(qvByteBuffer& buffer) { return buffer.writeUInt32(groupId) && buffer.writeUInt32(count); }

bool qvCheckedUInt32::deserialize(qvReference<qvByteBuffer> buffer) {
  valid = buffer && buffer->readUInt32(value);
  // A failed read leaves 2 here, which a reply may also carry, so only valid tells the two apart.
  if (!valid) value = 2;
  return valid;
}

bool qvUInt32Result::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && buffer->readUInt32(value); }

bool qvUInt64Result::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && buffer->readUInt64(value); }

bool qvUInt64Result::serialize(qvByteBuffer& buffer) { return buffer.writeUInt64(value); }

namespace {

// A count of 0 still opens and closes an array, which is why the callers accept null ids together
// with it.
bool AddGroupIds(qvTaskRequest& request, const uint32_t* ids, uint32_t count) {
  if (!request.beginArray(QV_TYPE_UINT32, count, 4)) return false;
  for (uint32_t i = 0; i < count; i++)
    if (!request.addUInt32(ids[i])) return false;
  return request.endArray();
}

}  // namespace

qvReference<qvRemoteTask> qvLiveGroupsService::reportGroups(const uint32_t* groupIds, uint32_t count) {
  qvReference<qvRemoteTask> task;
  if (!m_manager || (!groupIds && count != 0)) return task;
  qvTaskRequest request(QV_LIVE_GROUPS_SERVICE, QV_LIVE_GROUPS_REPORT, QV_LIVE_GROUPS_REQUEST_SIZE,
                        QV_LIVE_GROUPS_REQUEST_MAXIMUM);
  if (AddGroupIds(request, groupIds, count)) m_manager->startTaskForRequest(task, request);
  return task;
}

qvReference<qvRemoteTask> qvLiveGroupsService::getGroupCounts(const uint32_t* groupIds, uint32_t count,
                                                              qvLiveGroupCount* results, uint32_t maximum) {
  qvReference<qvRemoteTask> task;
  if (!m_manager || (!groupIds && count != 0)) return task;
  qvTaskRequest request(QV_LIVE_GROUPS_SERVICE, QV_LIVE_GROUPS_COUNTS, QV_LIVE_GROUPS_REQUEST_SIZE,
                        QV_LIVE_GROUPS_REQUEST_MAXIMUM);
  if (!AddGroupIds(request, groupIds, count)) return task;
  request.bindResults(results, maximum);
  // The result of binding is not looked at above, so the request's own state is asked before it is
  // started.
  if (request.isOk()) m_manager->startTaskForRequest(task, request);
  return task;
}
