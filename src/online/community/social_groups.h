#pragma once
// The social-group module: one request of each kind at a time, and one result record per kind.

#include <cstdint>

constexpr int SOCIALGROUPS_NAME_SIZE = 64;  // a group's name, 63 characters
constexpr int SOCIALGROUPS_LIST_MAX = 100;  // entries one list answer holds

enum SocialGroupsState : int32_t {
  SOCIALGROUPS_PENDING = 0,
  SOCIALGROUPS_DONE = 1,
  SOCIALGROUPS_FAILED = 2,
};

// The task types of the set "Social Groups Tasks".
enum SocialGroupsTask : int {
  SOCIALGROUPS_TASK_CREATE = 1,
  SOCIALGROUPS_TASK_JOIN = 2,
  SOCIALGROUPS_TASK_LEAVE = 3,
  SOCIALGROUPS_TASK_GROUPS = 4,
  SOCIALGROUPS_TASK_MEMBERS = 5,
};

struct SocialGroupCreated {
  int32_t state;
  uint64_t groupId;
  char name[SOCIALGROUPS_NAME_SIZE];
};

struct SocialGroupEntry {
  uint64_t groupId;
  char name[SOCIALGROUPS_NAME_SIZE];
};

// Entry k holds list position firstIndex + k, for k below count.
struct SocialGroupList {
  int32_t state;
  int32_t firstIndex, count, total;
  SocialGroupEntry entries[SOCIALGROUPS_LIST_MAX];
};

struct SocialGroupMember {
  uint64_t playerId;
};

struct SocialGroupMemberList {
  int32_t state;
  int32_t firstIndex, count, total;
  SocialGroupMember entries[SOCIALGROUPS_LIST_MAX];
};

// Not built yet: each starts its request; false, the record untouched, while a request of that
// kind is active; false with the record failed when the online service refuses (it always does
// without one); true with the record pending when the request is on its way.
bool SocialGroups_Create(int controller, const char* name);
bool SocialGroups_Join(int controller, uint64_t groupId);
bool SocialGroups_Leave(int controller, uint64_t groupId);
bool SocialGroups_GetGroups(int controller, uint64_t playerId, int firstIndex, int count);
bool SocialGroups_GetMembers(int controller, uint64_t groupId, int firstIndex, int count);

// Not built yet: the three result records.
const SocialGroupCreated* SocialGroups_GetCreated();
const SocialGroupList* SocialGroups_GetGroupList();
const SocialGroupMemberList* SocialGroups_GetMemberList();

// Tests: the online service accepts requests; the last request's arguments; a task's end (the
// list answers' entries, at most SOCIALGROUPS_LIST_MAX, are the ones received); back to the start.
struct SocialGroupsRequestForTest {
  int controller;
  uint64_t groupId, playerId;
  char name[SOCIALGROUPS_NAME_SIZE];
};
void SocialGroups_SetServiceForTest(bool accepts);
const SocialGroupsRequestForTest* SocialGroups_GetRequestForTest();
void SocialGroups_FinishCreateForTest(bool success, uint64_t groupId, const char* name);
void SocialGroups_FinishTaskForTest(SocialGroupsTask type, bool success);
void SocialGroups_FinishGroupsForTest(bool success, const SocialGroupEntry* entries, int received, int total);
void SocialGroups_FinishMembersForTest(bool success, const uint64_t* playerIds, int received, int total);
void SocialGroups_ResetForTest();
