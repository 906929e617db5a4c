#pragma once
// The user-group service (65): groups players create, join and leave, their members and a
// leaderboard read over one group. Its requests carry no context name.

#include <cstdint>

#include "online/services/qv_remote_task.h"

class qvRemoteTaskManager;
class qvUserIdName;
class qvUserIdNameLink;
class qvStatsInfo;

constexpr uint8_t QV_USER_GROUP_SERVICE = 65;
constexpr uint32_t QV_USER_GROUP_NAME_MAX = 64;

constexpr uint32_t QV_USERGROUP_NAME_ALREADY_EXISTS = 6000;
constexpr uint32_t QV_INVALID_USERGROUP_ID = 6001;
constexpr uint32_t QV_USER_ALREADY_IN_USERGROUP = 6002;
constexpr uint32_t QV_USER_NOT_IN_USERGROUP = 6003;
constexpr uint32_t QV_INVALID_USERGROUP_MEMBER_TYPE = 6004;
constexpr uint32_t QV_TOO_MANY_MEMBERS_REQUESTED = 6005;
constexpr uint32_t QV_USERGROUP_NAME_TOO_SHORT = 6006;

class qvUserGroupService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvUserGroupService(qvRemoteTaskManager* manager) : m_manager(manager) {}

  // Task 1: the name as far as its first zero within 64 bytes.
  qvReference<qvRemoteTask> createGroup(const char* name, uint64_t creatorId, int16_t memberType,
                                        qvUserIdName* created);
  qvReference<qvRemoteTask> joinGroup(uint64_t groupId, uint64_t userId, int16_t memberType);
  qvReference<qvRemoteTask> leaveGroup(uint64_t groupId, uint64_t userId);
  qvReference<qvRemoteTask> getMembers(uint64_t groupId, int16_t memberType, uint64_t secondValue, uint16_t maximum,
                                       qvUserIdNameLink* members);
  // Task 9: one typed UInt64 per user, no count before them.
  qvReference<qvRemoteTask> getGroupsOfUsers(const uint64_t* userIds, uint32_t count, qvUserIdNameLink* groups,
                                             uint32_t maximum);
  // Task 10: rows of any column count (the array's stride is the first row's size).
  qvReference<qvRemoteTask> readLeaderboard(uint64_t id, uint32_t leaderboardId, uint64_t firstRank,
                                            uint32_t maximumRows, qvStatsInfo* rows);

 private:
  qvRemoteTaskManager* m_manager;
};
