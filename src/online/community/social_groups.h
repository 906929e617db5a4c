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

// Registers the task set "Social Groups Tasks".
void SocialGroups_Init();
// Polls the set's active tasks into their result records.
void SocialGroups_Frame();

// Each starts its request: false, the record untouched, while a request of that kind is active;
// false with the record failed when it cannot be sent (no free task, no service, a name without
// room or a list count outside 1..SOCIALGROUPS_LIST_MAX); true with the record pending.
bool SocialGroups_CreateGroup(int controller, const char* name);
bool SocialGroups_JoinGroup(int controller, uint64_t groupId);
bool SocialGroups_LeaveGroup(int controller, uint64_t groupId);
bool SocialGroups_GetGroups(int controller, uint64_t playerId, int firstIndex, int count);
bool SocialGroups_GetMembers(int controller, uint64_t groupId, int firstIndex, int count);

const SocialGroupCreated* SocialGroups_GetCreatedGroup();
const SocialGroupList* SocialGroups_GetGroupList();
const SocialGroupMemberList* SocialGroups_GetMemberList();
// The status of the last request of a kind (join and leave keep only this).
int32_t SocialGroups_GetStatus(SocialGroupsTask type);

// Tests: every task released and the records back to their start.
void SocialGroups_ResetForTest();
