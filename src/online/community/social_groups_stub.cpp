/*
 * Records social-group requests without sending them anywhere and lets tests supply the answers.
 * An accepted request marks its kind as active and keeps its arguments; the matching finish
 * function for tests then frees the kind and, where there is a record, fills it. Requests are
 * refused until a test switches the service on, and a reset switches it off again.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "online/community/social_groups.h"

namespace {

constexpr int SOCIALGROUPS_TASK_TYPES = 6;  // types 1..5

struct SocialGroupsGlobals {
  bool serviceAccepts;
  bool active[SOCIALGROUPS_TASK_TYPES];
  int32_t requestedCount[SOCIALGROUPS_TASK_TYPES];
  SocialGroupCreated created;
  SocialGroupList groups;
  SocialGroupMemberList members;
  // One record for all kinds of request. Each writes only its own fields, so the others may still
  // hold values from an earlier request.
  SocialGroupsRequestForTest request;
};

SocialGroupsGlobals s_sg;

// Records begin failed: nothing was asked yet, so nothing reads as done.
void Reset() {
  // Clears the active flags and the service switch as well. The states are then set one by one,
  // because 0 would read as pending.
  memset(&s_sg, 0, sizeof(s_sg));
  s_sg.created.state = SOCIALGROUPS_FAILED;
  s_sg.groups.state = SOCIALGROUPS_FAILED;
  s_sg.members.state = SOCIALGROUPS_FAILED;
}

// Runs at program start, so the states are right even if no reset is called.
const bool s_reset = (Reset(), true);

// The common start: refused untouched while active; refused and failed without the service.
bool Start(SocialGroupsTask type, int32_t* state, int controller) {
  if (s_sg.active[type]) return false;
  if (!s_sg.serviceAccepts) {
    *state = SOCIALGROUPS_FAILED;
    return false;
  }
  // Stays set until a finish function for this kind or a reset clears it, and blocks further
  // requests of the kind until then.
  s_sg.active[type] = true;
  *state = SOCIALGROUPS_PENDING;
  s_sg.request.controller = controller;
  return true;
}

template <typename List>
bool StartList(SocialGroupsTask type, List* list, int controller, int firstIndex, int count) {
  // The list is changed only after the start is accepted, so a refused request keeps the earlier
  // position and count.
  if (!Start(type, &list->state, controller)) return false;
  list->firstIndex = firstIndex;
  list->count = 0;
  s_sg.requestedCount[type] = count;
  return true;
}

// The count of a finished list: what arrived, at most what was asked, never below 0.
template <typename List>
void FinishList(SocialGroupsTask type, List* list, bool success, int received, int total) {
  s_sg.active[type] = false;
  list->state = success ? SOCIALGROUPS_DONE : SOCIALGROUPS_FAILED;
  // A failed list keeps the count of 0 it was given at its start.
  if (!success) return;
  // 150 received for 20 asked gives 20, and a negative number gives 0.
  list->count = std::max(0, std::min({received, s_sg.requestedCount[type], SOCIALGROUPS_LIST_MAX}));
  list->total = total;
}

}  // namespace

// Not built yet: no online service accepts a request outside tests.
bool SocialGroups_Create(int controller, const char* name) {
  if (!name || strlen(name) >= sizeof(s_sg.request.name)) {
    s_sg.created.state = SOCIALGROUPS_FAILED;  // no room for the name: never sent cut short
    return false;
  }
  if (!Start(SOCIALGROUPS_TASK_CREATE, &s_sg.created.state, controller)) return false;
  snprintf(s_sg.request.name, sizeof(s_sg.request.name), "%s", name);
  return true;
}

bool SocialGroups_Join(int controller, uint64_t groupId) {
  // Joining has no result record here, so the state goes into a local that is dropped; callers
  // learn the outcome of the start from the return value.
  int32_t unused = 0;
  if (!Start(SOCIALGROUPS_TASK_JOIN, &unused, controller)) return false;
  s_sg.request.groupId = groupId;
  return true;
}

bool SocialGroups_Leave(int controller, uint64_t groupId) {
  int32_t unused = 0;
  if (!Start(SOCIALGROUPS_TASK_LEAVE, &unused, controller)) return false;
  s_sg.request.groupId = groupId;
  return true;
}

bool SocialGroups_GetGroups(int controller, uint64_t playerId, int firstIndex, int count) {
  if (!StartList(SOCIALGROUPS_TASK_GROUPS, &s_sg.groups, controller, firstIndex, count)) return false;
  s_sg.request.playerId = playerId;
  return true;
}

bool SocialGroups_GetMembers(int controller, uint64_t groupId, int firstIndex, int count) {
  if (!StartList(SOCIALGROUPS_TASK_MEMBERS, &s_sg.members, controller, firstIndex, count)) return false;
  s_sg.request.groupId = groupId;
  return true;
}

const SocialGroupCreated* SocialGroups_GetCreated() { return &s_sg.created; }
const SocialGroupList* SocialGroups_GetGroupList() { return &s_sg.groups; }
const SocialGroupMemberList* SocialGroups_GetMemberList() { return &s_sg.members; }

// Affects later requests only; those already active stay active.
void SocialGroups_SetServiceForTest(bool accepts) { s_sg.serviceAccepts = accepts; }
const SocialGroupsRequestForTest* SocialGroups_GetRequestForTest() { return &s_sg.request; }

void SocialGroups_FinishCreateForTest(bool success, uint64_t groupId, const char* name) {
  s_sg.active[SOCIALGROUPS_TASK_CREATE] = false;
  s_sg.created.state = success ? SOCIALGROUPS_DONE : SOCIALGROUPS_FAILED;
  s_sg.created.groupId = groupId;
  // A null name becomes an empty one, and a longer name is cut to fit with its end kept.
  snprintf(s_sg.created.name, sizeof(s_sg.created.name), "%s", name ? name : "");
}

// Only frees the kind for its next request; the success flag is ignored. This is how a join or
// leave ends, as neither has a record.
void SocialGroups_FinishTaskForTest(SocialGroupsTask type, bool) { s_sg.active[type] = false; }

void SocialGroups_FinishGroupsForTest(bool success, const SocialGroupEntry* entries, int received, int total) {
  // Bounded by the array here and by the request in FinishList: with 30 received for 20 asked, 30
  // entries are copied but the count says 20.
  const int kept = std::max(0, std::min(received, SOCIALGROUPS_LIST_MAX));
  for (int i = 0; i < kept; i++) s_sg.groups.entries[i] = entries[i];
  FinishList(SOCIALGROUPS_TASK_GROUPS, &s_sg.groups, success, received, total);
}

void SocialGroups_FinishMembersForTest(bool success, const uint64_t* playerIds, int received, int total) {
  // The same bound as for groups; a negative number copies nothing, so the ids may then be null.
  const int kept = std::max(0, std::min(received, SOCIALGROUPS_LIST_MAX));
  for (int i = 0; i < kept; i++) s_sg.members.entries[i].playerId = playerIds[i];
  FinishList(SOCIALGROUPS_TASK_MEMBERS, &s_sg.members, success, received, total);
}

void SocialGroups_ResetForTest() { Reset(); }
