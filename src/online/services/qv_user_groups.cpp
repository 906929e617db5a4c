/*
 * Builds the requests of the user-group service and hands them on to be started. Each method
 * returns an empty reference when there is no manager; otherwise it creates a request with its own
 * task number, adds the arguments in a fixed order and width, and passes it to Start, which binds
 * the caller's results and starts the task. The manager pointer is the only state the methods
 * share.
 */
#include "online/services/qv_user_groups.h"

#include "online/services/qv_common_records.h"
#include "online/services/qv_leaderboard.h"
#include "online/services/qv_services_local.h"
#include "online/services/qv_small_services.h"

namespace {

// A null results pointer skips the binding, which is how joinGroup and leaveGroup ask for no
// results. The result classes must be fully defined in this file, since the methods pass derived
// pointers as qvTaskResult*.
qvReference<qvRemoteTask> Start(qvRemoteTaskManager* manager, qvTaskRequest& request, qvTaskResult* results,
                                uint32_t maximum) {
  if (results) request.bindResults(results, maximum);
  return qvServices_Start(manager, request);
}

}  // namespace

qvReference<qvRemoteTask> qvUserGroupService::createGroup(const char* name, uint64_t creatorId, int16_t memberType,
                                                          qvUserIdName* created) {
  if (!m_manager) return {};
  qvTaskRequest request(QV_USER_GROUP_SERVICE, 1, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addString(name, QV_USER_GROUP_NAME_MAX);
  request.addUInt64(creatorId);
  request.addInt16(memberType);
  return Start(m_manager, request, created, 1);
}

qvReference<qvRemoteTask> qvUserGroupService::joinGroup(uint64_t groupId, uint64_t userId, int16_t memberType) {
  if (!m_manager) return {};
  qvTaskRequest request(QV_USER_GROUP_SERVICE, 3, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addUInt64(groupId);
  request.addUInt64(userId);
  request.addInt16(memberType);
  return Start(m_manager, request, nullptr, 0);
}

qvReference<qvRemoteTask> qvUserGroupService::leaveGroup(uint64_t groupId, uint64_t userId) {
  if (!m_manager) return {};
  qvTaskRequest request(QV_USER_GROUP_SERVICE, 4, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addUInt64(groupId);
  request.addUInt64(userId);
  return Start(m_manager, request, nullptr, 0);
}

qvReference<qvRemoteTask> qvUserGroupService::getMembers(uint64_t groupId, int16_t memberType, uint64_t secondValue,
                                                         uint16_t maximum, qvUserIdNameLink* members) {
  if (!m_manager) return {};
  qvTaskRequest request(QV_USER_GROUP_SERVICE, 8, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addUInt64(groupId);
  request.addInt16(memberType);
  request.addUInt64(secondValue);
  // The same maximum goes into the request and sizes the bound array, so members needs room for
  // that many entries.
  request.addUInt16(maximum);
  return Start(m_manager, request, members, maximum);
}

qvReference<qvRemoteTask> qvUserGroupService::getGroupsOfUsers(const uint64_t* userIds, uint32_t count,
                                                               qvUserIdNameLink* groups, uint32_t maximum) {
  // A null list passes only with count 0, and the request then carries no ids.
  if (!m_manager || (!userIds && count > 0)) return {};
  qvTaskRequest request(QV_USER_GROUP_SERVICE, 9, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  for (uint32_t i = 0; i < count; i++) request.addUInt64(userIds[i]);
  // The maximum is not added to the request; it only sizes the bound results. Two users with a
  // maximum of 10 send two ids and bind ten entries.
  return Start(m_manager, request, groups, maximum);
}

qvReference<qvRemoteTask> qvUserGroupService::readLeaderboard(uint64_t id, uint32_t leaderboardId, uint64_t firstRank,
                                                              uint32_t maximumRows, qvStatsInfo* rows) {
  if (!m_manager) return {};
  qvTaskRequest request(QV_USER_GROUP_SERVICE, 10, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addUInt64(id);
  request.addUInt32(leaderboardId);
  request.addUInt64(firstRank);
  // Sent as 32 bits, unlike the 16-bit maximum of getMembers, and used again as the number of rows
  // bound.
  request.addUInt32(maximumRows);
  return Start(m_manager, request, rows, maximumRows);
}
