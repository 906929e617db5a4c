/*
 * Sends social-group requests through a set of online tasks and keeps the outcome in records that
 * callers read by pointer. A request passes through one shared start, which turns away a second
 * request of the same kind and marks the record pending. SocialGroups_Frame has to be called
 * regularly: it polls the tasks, copies an answer into its record and frees the task. The service
 * writes into separate answer buffers, so a record gets its new entries only when the task has
 * ended.
 */
#include "online/community/social_groups.h"

#include <algorithm>
#include <cstring>

#include "online/platform/online_task.h"
#include "online/services/qv_common_records.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_small_services.h"
#include "online/services/qv_user_groups.h"

namespace {

// Arrays of this size are indexed directly by task type, so slot 0 stays unused.
constexpr int SOCIALGROUPS_TASK_TYPES = 6;  // types 1..5

struct SocialGroupsGlobals {
  OnlineTaskSet tasks;
  // How many entries the caller asked for, kept until the answer arrives so that the list can be
  // capped to it.
  int32_t requestedCount[SOCIALGROUPS_TASK_TYPES];
  int32_t joinState, leaveState;
  SocialGroupCreated created;
  SocialGroupList groups;
  SocialGroupMemberList members;
  // What the service writes its answers into, until the task ends.
  qvUserIdName createdAnswer;
  qvUserIdNameLink listAnswer[SOCIALGROUPS_LIST_MAX];
  qvUserIdNameLink memberAnswer[SOCIALGROUPS_LIST_MAX];
};

SocialGroupsGlobals s_sg;

// Records begin failed: nothing was asked yet, so nothing reads as done.
void ResetRecords() {
  s_sg.created = SocialGroupCreated{};
  s_sg.groups = SocialGroupList{};
  s_sg.members = SocialGroupMemberList{};
  s_sg.created.state = s_sg.groups.state = s_sg.members.state = SOCIALGROUPS_FAILED;
  s_sg.joinState = s_sg.leaveState = SOCIALGROUPS_FAILED;
}

// Runs once at program start. Zeroed memory would not do, because a state of 0 means pending.
const bool s_reset = (ResetRecords(), true);

// Maps a task type to the state it reports in. Null for an unknown type, which the callers check
// where the type may be one.
int32_t* StateOf(uint32_t type) {
  switch (type) {
    case SOCIALGROUPS_TASK_CREATE: return &s_sg.created.state;
    case SOCIALGROUPS_TASK_JOIN: return &s_sg.joinState;
    case SOCIALGROUPS_TASK_LEAVE: return &s_sg.leaveState;
    case SOCIALGROUPS_TASK_GROUPS: return &s_sg.groups.state;
    case SOCIALGROUPS_TASK_MEMBERS: return &s_sg.members.state;
    default: return nullptr;
  }
}

// Sets up the task set on first use, then allocates a task and lets the callback fill in and start
// the call. The check for a running task comes before anything is written, so a refused request
// leaves the earlier one's state alone.
template <typename Send>
bool Request(SocialGroupsTask type, int controller, Send send) {
  if (!s_sg.tasks.setNumber) SocialGroups_Init();
  if (TaskManager_IsTaskActive(&s_sg.tasks, type)) return false;
  int32_t* state = StateOf(type);
  // The controller is passed on as one byte, so 256 would turn into 0 without this range check.
  OnlineTask* task = controller >= 0 && controller < 256
                         ? TaskManager_AllocTask(&s_sg.tasks, static_cast<uint8_t>(controller), type)
                         : nullptr;
  // The callback clears the answer buffer. That is allowed only here, after the check above has
  // shown that no task of this kind is still writing to it.
  if (!task || !send(task)) {
    // A task whose call did not start is given back at once; otherwise it would block its kind.
    if (task) TaskManager_ReleaseTask(task);
    *state = SOCIALGROUPS_FAILED;
    return false;
  }
  *state = SOCIALGROUPS_PENDING;
  return true;
}

bool ListCountFits(int count) { return count > 0 && count <= SOCIALGROUPS_LIST_MAX; }

// A list's count: what arrived, at most what was asked.
int32_t Received(const OnlineTask& task, uint32_t type) {
  const uint32_t got = task.remoteTask ? task.remoteTask->getNumResults() : 0;
  // Capped while unsigned, so a huge number cannot turn negative, then by the request: 30 results
  // for 20 asked give 20.
  return std::min(static_cast<int32_t>(std::min<uint32_t>(got, SOCIALGROUPS_LIST_MAX)), s_sg.requestedCount[type]);
}

int32_t TotalOf(const OnlineTask& task) {
  const uint32_t total = task.remoteTask ? task.remoteTask->getTotalNumResults() : 0;
  return static_cast<int32_t>(std::min<uint32_t>(total, 0x7FFFFFFF));
}

// A name as the service wrote it; false when it has no end within its room.
bool CopyName(char (&out)[SOCIALGROUPS_NAME_SIZE], const char* in, size_t room) {
  // Looks no further than the room given, so an unended name is not read past its array. 63
  // characters fit; 64 are refused and the output stays as it was.
  const size_t length = strnlen(in, room);
  if (length >= sizeof(out)) return false;
  memcpy(out, in, length);
  out[length] = '\0';
  return true;
}

// Copies the answer of an ended task into its record and sets the final state. The task is
// released on each path, which is what lets the next request of its kind start.
void Finish(OnlineTask& task, int result) {
  const uint32_t type = task.taskType;
  int32_t* state = StateOf(type);
  if (!state) {
    TaskManager_ReleaseTask(&task);
    return;
  }
  bool ok = result == ONLINE_TASK_SUCCEEDED;
  if (ok) {
    if (type == SOCIALGROUPS_TASK_CREATE) {
      s_sg.created.groupId = s_sg.createdAnswer.userId;
      ok = CopyName(s_sg.created.name, s_sg.createdAnswer.name, sizeof(s_sg.createdAnswer.name));
    } else if (type == SOCIALGROUPS_TASK_GROUPS) {
      s_sg.groups.count = Received(task, type);
      s_sg.groups.total = TotalOf(task);
      // Stops at the first name that does not fit. The list then reads as failed and empty, not as
      // a partial answer.
      for (int i = 0; ok && i < s_sg.groups.count; i++) {
        s_sg.groups.entries[i].groupId = s_sg.listAnswer[i].userId;
        ok = CopyName(s_sg.groups.entries[i].name, s_sg.listAnswer[i].name, sizeof(s_sg.listAnswer[i].name));
      }
      if (!ok) s_sg.groups.count = 0;
    } else if (type == SOCIALGROUPS_TASK_MEMBERS) {
      s_sg.members.count = Received(task, type);
      s_sg.members.total = TotalOf(task);
      for (int i = 0; i < s_sg.members.count; i++) s_sg.members.entries[i].playerId = s_sg.memberAnswer[i].userId;
    }
  }
  *state = ok ? SOCIALGROUPS_DONE : SOCIALGROUPS_FAILED;
  TaskManager_ReleaseTask(&task);
}

}  // namespace

void SocialGroups_Init() {
  // A set number of zero means the set is not built yet, so repeated calls build it once.
  if (!s_sg.tasks.setNumber) TaskManager_ConstructTaskSet(&s_sg.tasks, "Social Groups Tasks");
}

void SocialGroups_Frame() {
  if (!s_sg.tasks.setNumber) return;
  for (OnlineTask& task : s_sg.tasks.tasks) {
    if (!task.active) continue;
    // Tasks still in progress are left for a later frame; success and failure both go on to
    // Finish.
    const int result = OnlineTask_PollLeaderboardCall(&task);
    if (result != ONLINE_TASK_IN_PROGRESS) Finish(task, result);
  }
}

bool SocialGroups_CreateGroup(int controller, const char* name) {
  if (!name || strlen(name) >= sizeof(s_sg.created.name)) {
    // While a create request is running the state belongs to that request, so a bad name must not
    // mark it failed.
    if (!TaskManager_IsTaskActive(&s_sg.tasks, SOCIALGROUPS_TASK_CREATE)) s_sg.created.state = SOCIALGROUPS_FAILED;
    return false;  // no room for the name: never sent cut short
  }
  return Request(SOCIALGROUPS_TASK_CREATE, controller, [&](OnlineTask* task) {
    // Cleared so that nothing from an earlier answer can be taken for the new one.
    s_sg.createdAnswer = qvUserIdName{};
    return OnlineTask_StartLeaderboardCall1(task, name, &s_sg.createdAnswer);
  });
}

bool SocialGroups_JoinGroup(int controller, uint64_t groupId) {
  return Request(SOCIALGROUPS_TASK_JOIN, controller,
                 [&](OnlineTask* task) { return OnlineTask_StartLeaderboardCall3(task, groupId); });
}

bool SocialGroups_LeaveGroup(int controller, uint64_t groupId) {
  return Request(SOCIALGROUPS_TASK_LEAVE, controller,
                 [&](OnlineTask* task) { return OnlineTask_StartLeaderboardCall4(task, groupId); });
}

bool SocialGroups_GetGroups(int controller, uint64_t playerId, int firstIndex, int count) {
  return Request(SOCIALGROUPS_TASK_GROUPS, controller, [&](OnlineTask* task) {
    // Checked inside the callback so that a bad count or index marks the record failed, but only
    // when no request of this kind is running.
    if (!ListCountFits(count) || firstIndex < 0) return false;
    s_sg.groups.firstIndex = firstIndex;
    s_sg.groups.count = 0;
    s_sg.requestedCount[SOCIALGROUPS_TASK_GROUPS] = count;
    for (qvUserIdNameLink& entry : s_sg.listAnswer) entry = qvUserIdNameLink{};
    return OnlineTask_StartLeaderboardCall9(task, playerId, s_sg.listAnswer, static_cast<uint32_t>(count));
  });
}

bool SocialGroups_GetMembers(int controller, uint64_t groupId, int firstIndex, int count) {
  return Request(SOCIALGROUPS_TASK_MEMBERS, controller, [&](OnlineTask* task) {
    if (!ListCountFits(count) || firstIndex < 0) return false;
    s_sg.members.firstIndex = firstIndex;
    s_sg.members.count = 0;
    s_sg.requestedCount[SOCIALGROUPS_TASK_MEMBERS] = count;
    for (qvUserIdNameLink& entry : s_sg.memberAnswer) entry = qvUserIdNameLink{};
    // The cast to 16 bits loses nothing, as the count has been checked to be at most 100.
    return OnlineTask_StartLeaderboardCall8(task, groupId, firstIndex, static_cast<uint16_t>(count), s_sg.memberAnswer);
  });
}

// These pointers lead to the live records, whose contents change with later requests and frames.
// Copy what must be kept.
const SocialGroupCreated* SocialGroups_GetCreatedGroup() { return &s_sg.created; }
const SocialGroupList* SocialGroups_GetGroupList() { return &s_sg.groups; }
const SocialGroupMemberList* SocialGroups_GetMemberList() { return &s_sg.members; }

int32_t SocialGroups_GetStatus(SocialGroupsTask type) {
  const int32_t* state = StateOf(type);
  return state ? *state : SOCIALGROUPS_FAILED;
}

void SocialGroups_ResetForTest() {
  if (s_sg.tasks.setNumber) {
    for (OnlineTask& task : s_sg.tasks.tasks) {
      // Released before the records are reset, so a later frame cannot write an old answer into
      // them.
      if (task.active) TaskManager_ReleaseTask(&task);
    }
  }
  ResetRecords();
}
