/*
 * Builds and reads the messages of matchmaking service 138. Each task method returns an empty
 * reference without a manager; otherwise it writes the service name and its parameters into a
 * request, binds the caller's result objects and starts it through qvServices_Start. Those result
 * objects later read themselves from the reply with their deserialize methods. search chooses
 * between the two query tasks, and the query's id also decides which fields its block writes, so
 * id and block have to be filled in together.
 */
#include "online/services/qv_matchmaking.h"

#include <cstdio>
#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_services_local.h"
#include "online/services/qv_task_request.h"

namespace {

constexpr uint8_t QV_MATCHMAKING_SERVICE = 138;

}  // namespace

// The chain follows the order of the fields in the reply and stops at the first read that fails;
// fields read before that keep their new values, so a false return can leave a partly changed
// object.
bool qvMatchMakingInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) return false;
  // The length goes in as the room of the field and comes back as the length of the record, which
  // is why it is a variable and not a constant argument.
  uint32_t length = sizeof(hostAddress);
  if (!qvServices_ReadRecord(*buffer, hostAddress, length)) return false;
  hostAddressLength = length;
  uint32_t idLength = sizeof(sessionId.bytes);
  return qvServices_ReadRecord(*buffer, sessionId.bytes, idLength) && buffer->readUInt32(key) &&
         buffer->readUInt32(secondValue) && buffer->readUInt32(thirdValue);
}

// Not the mirror of deserialize: the session id and thirdValue are left out, so these bytes cannot
// be read back by the method above.
bool qvMatchMakingInfo::serialize(qvByteBuffer& buffer) {
  // A length read from a reply may be longer than the field that holds it.
  const uint32_t length = hostAddressLength < QV_HOST_ADDRESS_SIZE ? hostAddressLength : QV_HOST_ADDRESS_SIZE;
  // A kept length of 300 sends 255 bytes, one of 37 sends 37; without the limit the write would
  // run past hostAddress.
  return buffer.writeBlob(hostAddress, length) && buffer.writeUInt32(key) && buffer.writeUInt32(secondValue);
}

void qvMatchMakingInfo::setHostAddress(qvReference<qvPeerAddress> address) {
  // Clearing first keeps an earlier, longer address from surviving behind the new one, and leaves
  // length 0 for both the null and the failing case.
  memset(hostAddress, 0, sizeof(hostAddress));
  hostAddressLength = 0;
  if (address && address->serialize(hostAddress, sizeof(hostAddress))) {
    hostAddressLength = QV_PEER_ADDRESS_SIZE;
  } else if (address) {
    qvLogMessage("qvMatchMakingInfo: the host address has no 37-byte form");
    // A failed serialize may have written some bytes already, so the field is wiped again. The
    // length is still 0, which getHostAddress rejects.
    memset(hostAddress, 0, sizeof(hostAddress));
  }
}

void qvMatchMakingInfo::getHostAddress(qvReference<qvPeerAddress>& out) const {
  // The caller's old reference is dropped before any check, so every failing path hands back an
  // empty one.
  out.reset();
  if (hostAddressLength != QV_PEER_ADDRESS_SIZE) {
    qvLogMessage("qvMatchMakingInfo: a host address of %u bytes", hostAddressLength);
    return;
  }
  // The address is parsed into a fresh object and given to out only on success; on failure the
  // local reference lets it go.
  qvReference<qvPeerAddress> address = new qvPeerAddress();
  if (address->deserialize(static_cast<const qvPeerAddress*>(nullptr), hostAddress, QV_PEER_ADDRESS_SIZE))
    out = address;
}

bool qvSessionIdBlob::deserialize(qvReference<qvByteBuffer> buffer) {
  uint32_t length = sizeof(sessionId.bytes);
  return buffer && qvServices_ReadRecord(*buffer, sessionId.bytes, length);
}

bool qvSessionIdBlob::serialize(qvByteBuffer& buffer) { return buffer.writeBlob(sessionId.bytes, sizeof(sessionId.bytes)); }

// Ids 8 to 13 and those outside 5 to 13 send only buckets[0], even when it is unset; the other
// three buckets are then ignored.
bool MatchMaking_Query::writeSkillBuckets(qvByteBuffer& buffer, const int32_t* buckets) const {
  if (queryId >= 8 && queryId <= 13) return buffer.writeInt32(buckets[0]);
  if (queryId < 5 || queryId > 7) return buffer.writeUInt32(static_cast<uint32_t>(buckets[0]));
  // The array start carries the element count, so the set buckets are counted before any is
  // written. With id 6 and buckets 3, unset, 7, unset the count is 2 and the values are 3 and 7:
  // gaps close up and positions are not sent.
  uint32_t set = 0;
  for (uint32_t i = 0; i < QV_QUERY_SKILL_BUCKETS; i++)
    if (buckets[i] != QV_INT32_UNSET) set++;
  if (!buffer.writeArrayStart(QV_TYPE_INT32, set, 4)) return false;
  bool ok = true;
  for (uint32_t i = 0; i < QV_QUERY_SKILL_BUCKETS && ok; i++)
    if (buckets[i] != QV_INT32_UNSET) ok = buffer.writeInt32(buckets[i]);
  // The array is ended even after a failed element, so start and end stay paired; ok still reports
  // the failure.
  buffer.writeArrayEnd();
  return ok;
}

// Works like the bucket array: unset entries are skipped wherever they stand, and 64 unset entries
// give an array of count 0, not a missing field.
bool MatchMaking_Query::writeDataCenters(qvByteBuffer& buffer, const uint32_t* centers) {
  uint32_t set = 0;
  for (uint32_t i = 0; i < QV_QUERY_DATA_CENTERS; i++)
    if (centers[i] != QV_UINT32_UNSET) set++;
  if (!buffer.writeArrayStart(QV_TYPE_UINT32, set, 4)) return false;
  bool ok = true;
  for (uint32_t i = 0; i < QV_QUERY_DATA_CENTERS && ok; i++)
    if (centers[i] != QV_UINT32_UNSET) ok = buffer.writeUInt32(centers[i]);
  buffer.writeArrayEnd();
  return ok;
}

// The query id steers three places here: the form of the buckets, the skill range and the first
// further value. Id 11 sends one Int32 bucket, the range and furtherValues[1]; id 7 sends a bucket
// array, no range and both further values.
bool MatchMaking_ASN_REGION_LAT_LONG_BASED_WEIGHT_Query::serialize(qvByteBuffer& b) {
  if (!(b.writeInt32(playlistId) && b.writeInt32(playlistVersion) && b.writeInt32(netCodeVersion) &&
        b.writeInt32(mapPackFlags) && b.writeInt32(slotsNeeded) && writeSkillBuckets(b, skillBuckets)))
    return false;
  if (writesSkillRange() && !(b.writeInt32(skillMin) && b.writeInt32(skillMax))) return false;
  if (!(b.writeFloat32(countryCodeWeight) && b.writeUInt32(countryCode) && b.writeUInt32(asn) &&
        b.writeFloat32(asnWeight) && b.writeFloat32(latitude) && b.writeFloat32(longitude) &&
        b.writeFloat32(latLongWeight)))
    return false;
  // These four ids send two closing values, all others only furtherValues[1]. Nothing in the block
  // marks the difference, so the reader depends on the id sent ahead of it.
  const bool first = queryId == 1 || queryId == 4 || queryId == 5 || queryId == 7;
  if (first && !b.writeUInt32(furtherValues[0])) return false;
  return b.writeUInt32(furtherValues[1]);
}

// The array has no initializer in the class; without this loop writeDataCenters would read
// indeterminate values and could send them as real entries.
MatchMaking_DEDICATED_SERVER_KNOWN_DATA_CENTRE_Query::MatchMaking_DEDICATED_SERVER_KNOWN_DATA_CENTRE_Query() {
  for (uint32_t& c : dataCenters) c = QV_UINT32_UNSET;
}

bool MatchMaking_DEDICATED_SERVER_KNOWN_DATA_CENTRE_Query::serialize(qvByteBuffer& b) {
  if (!(b.writeInt32(playlistId) && b.writeInt32(playlistVersion) && b.writeInt32(netCodeVersion) &&
        b.writeInt32(mapPackFlags) && b.writeInt32(slotsNeeded) && writeSkillBuckets(b, skillBuckets)))
    return false;
  // The range, when the id calls for it, stands between the buckets and the data centres.
  if (writesSkillRange() && !(b.writeInt32(skillMin) && b.writeInt32(skillMax))) return false;
  return writeDataCenters(b, dataCenters) && b.writeFloat32(countryCodeWeight) && b.writeUInt32(countryCode) &&
         b.writeFloat32(latitude) && b.writeFloat32(longitude) && b.writeFloat32(latLongWeight) &&
         b.writeUInt32(furtherValue);
}

MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query::MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query() {
  for (uint32_t& c : dataCenters) c = QV_UINT32_UNSET;
}

// The query id does not change this block: it has neither buckets nor a skill range.
bool MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query::serialize(qvByteBuffer& b) {
  return b.writeInt32(firstValue) && b.writeInt32(netCodeVersion) && b.writeInt32(mapPackFlags) &&
         writeDataCenters(b, dataCenters);
}

bool qvUserInt64Value::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(userId) && buffer->readInt64(value);
}

bool qvUserInt64Value::serialize(qvByteBuffer& buffer) { return buffer.writeUInt64(userId) && buffer.writeInt64(value); }

bool qvUserFloatValue::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(userId) && buffer->readFloat32(value);
}

bool qvUserFloatValue::serialize(qvByteBuffer& buffer) {
  return buffer.writeUInt64(userId) && buffer.writeFloat32(value);
}

qvMatchmakingService::qvMatchmakingService(qvRemoteTaskManager* manager, const char* name) : m_manager(manager) {
  // snprintf cuts the name to the array and terminates it; null is replaced first because %s needs
  // a string. The name is copied, so the caller's string may go afterwards.
  snprintf(m_name, sizeof(m_name), "%s", name ? name : "");
}

namespace {

// A request of the service with its name written first.
struct qvMatchmakingRequest : qvTaskRequest {
  qvMatchmakingRequest(uint8_t taskId, const char* name)
      : qvTaskRequest(QV_MATCHMAKING_SERVICE, taskId, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM) {
    // Runs during construction, so the name precedes whatever a task adds. From then on the order
    // of the add calls is the order of the parameters.
    addString(name, QV_MATCHMAKING_NAME_SIZE);
  }
};

}  // namespace

qvReference<qvRemoteTask> qvMatchmakingService::task1(qvMatchMakingInfo& session, qvSessionIdBlob* result) {
  if (!m_manager) return {};
  qvMatchmakingRequest request(1, m_name);
  request.addSerializable(session);
  // A null result binds room for none, so the task can run without handing the id back.
  request.bindResults(result, result ? 1 : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMatchmakingService::task2(qvSessionIdBlob& id, qvMatchMakingInfo& session) {
  if (!m_manager) return {};
  qvMatchmakingRequest request(2, m_name);
  request.addSerializable(id);
  request.addSerializable(session);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMatchmakingService::task3(qvSessionIdBlob& id) {
  if (!m_manager) return {};
  qvMatchmakingRequest request(3, m_name);
  request.addSerializable(id);
  return qvServices_Start(m_manager, request);
}

// maximum is sent to the server and also bounds the results, so a non-null results array needs
// room for that many elements.
qvReference<qvRemoteTask> qvMatchmakingService::task5(uint32_t queryId, uint32_t maximum, qvSessionParams& block,
                                                      qvMatchMakingInfo* results) {
  if (!m_manager) return {};
  qvMatchmakingRequest request(5, m_name);
  request.addUInt32(queryId);
  request.addUInt32(maximum);
  request.addSerializable(block);
  request.bindResults(results, results ? maximum : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMatchmakingService::task16(uint32_t queryId, uint32_t secondValue, uint32_t maximum,
                                                       qvSessionParams& block, qvMatchMakingInfo* results) {
  if (!m_manager) return {};
  qvMatchmakingRequest request(16, m_name);
  request.addUInt32(queryId);
  request.addUInt32(secondValue);
  request.addUInt32(maximum);
  request.addSerializable(block);
  request.bindResults(results, results ? maximum : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMatchmakingService::task10(uint32_t key, const uint64_t* userIds, uint32_t count,
                                                       qvUserFloatValue* results) {
  // A null list is accepted only with count 0, where the loop never touches it.
  if (!m_manager || (!userIds && count != 0)) return {};
  qvMatchmakingRequest request(10, m_name);
  request.addUInt32(key);
  for (uint32_t i = 0; i < count; i++) request.addUInt64(userIds[i]);
  request.bindResults(results, results ? count : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMatchmakingService::task18(uint32_t key, qvUserInt64Value* values,
                                                       qvUserInt64Value* const* pointers, uint32_t count,
                                                       qvUserFloatValue* results) {
  if (!m_manager || (!values && !pointers && count != 0)) return {};
  // Runs only when there is no array, and before the request is built, so a null pointer stops the
  // call with nothing sent. With count 3 and pointers[1] null, value 1 is logged and the task is
  // empty.
  for (uint32_t i = 0; !values && i < count; i++)
    if (!pointers[i]) {
      qvLogMessage("qvMatchmakingService: value %u of task 18 is missing", i);
      return {};
    }
  qvMatchmakingRequest request(18, m_name);
  request.addUInt32(key);
  // The array wins when both sources are given; pointers is then not read.
  for (uint32_t i = 0; i < count; i++) request.addSerializable(values ? values[i] : *pointers[i]);
  request.bindResults(results, results ? count : 0);
  return qvServices_Start(m_manager, request);
}

qvReference<qvRemoteTask> qvMatchmakingService::search(MatchMaking_Query& query, uint32_t maximum,
                                                       qvMatchMakingInfo* results) {
  // The query is used twice: its ids become parameters of the task, and the object itself is the
  // block serialized after them.
  if (query.secondValue != QV_UINT32_UNSET) return task16(query.queryId, query.secondValue, maximum, query, results);
  return task5(query.queryId, maximum, query, results);
}
