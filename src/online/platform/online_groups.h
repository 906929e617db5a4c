#pragma once
// The online groups manager: the player's groups (the middleware's teams). Every request is one
// online task of the manager's set calling the teams service; the frame polls the tasks and
// keeps, per controller, what the UI reads back.

#include <cstdint>

#include "online/platform/online_task.h"
#include "online/services/qv_teams.h"

constexpr int ONLINE_GROUPS_CONTROLLERS = 4;
constexpr int ONLINE_GROUPS_MAX_MEMBERSHIPS = 10;
constexpr int ONLINE_GROUPS_MAX_SEARCH_RESULTS = 20;
constexpr int ONLINE_GROUPS_MAX_SEARCH_FILTERS = 20;
constexpr int ONLINE_GROUPS_MAX_APPLICATIONS = 16;
constexpr int ONLINE_GROUPS_MAX_MEMBERS = 20;
constexpr int ONLINE_GROUP_NAME_SIZE = QV_TEAM_NAME_SIZE;

// The task kinds of the manager's set.
enum OnlineGroupsTask : uint32_t {
  ONLINE_GROUPS_TASK_MEMBERSHIPS = 0,
  ONLINE_GROUPS_TASK_SET_FLAG = 4,
  ONLINE_GROUPS_TASK_AUTO_JOIN = 5,
  ONLINE_GROUPS_TASK_CREATE = 6,
  ONLINE_GROUPS_TASK_SEARCH = 7,
  ONLINE_GROUPS_TASK_APPLY = 8,
  ONLINE_GROUPS_TASK_MEMBERS = 9,
  ONLINE_GROUPS_TASK_KICK = 10,
  ONLINE_GROUPS_TASK_APPLICATIONS = 12,
  ONLINE_GROUPS_TASK_ACCEPT = 13,
  ONLINE_GROUPS_TASK_REJECT = 14,
  ONLINE_GROUPS_TASK_LEAVE = 15,
};

// The result areas the teams service fills; the counts are those of the last answer of a kind.
struct GroupRecord {
  TeamMembership memberships[ONLINE_GROUPS_MAX_MEMBERSHIPS];
  uint32_t membershipCount;
  uint8_t membershipsValid;
  uint8_t createFlag;
  uint64_t autoJoinTeam;
  uint64_t applicationTeams[ONLINE_GROUPS_MAX_MEMBERSHIPS];
  TeamApplication applications[ONLINE_GROUPS_MAX_APPLICATIONS];
  uint32_t applicationCount, applicationTotal;
  qvTeamProfile newTeamProfile;
  TeamInfo createdTeam;
  TeamInfo searchResults[ONLINE_GROUPS_MAX_SEARCH_RESULTS];
  TeamSearchFilter searchFilters[ONLINE_GROUPS_MAX_SEARCH_FILTERS];
  uint32_t searchResultCount, searchResultTotal;
  TeamMember members[ONLINE_GROUPS_MAX_MEMBERS];
  uint32_t memberCount, memberTotal;
};

// The starters answer whether a task started: none starts without a free task, an online
// connection or a teams service, nor for an index outside its list.
class OnlineGroupsManager {
 public:
  bool OnlineGroupManager_Init();
  void Frame();
  void Refresh(int controller);

  bool CreateNew(int controller, const char* name, bool flag);
  bool Leave(int controller, int membershipIndex);
  bool UpdateMemberships(int controller);
  bool Search(int controller, const char* text);
  bool AutoJoin(int controller, int resultIndex);
  bool ApplyToJoin(int controller, int resultIndex);
  bool GetApplications(int controller, const int* membershipIndexes, int count, int flag);
  bool AcceptApplication(int controller, int applicationIndex);
  bool RejectApplication(int controller, int applicationIndex);
  bool GetMembers(int controller, int membershipIndex, int offset);
  bool KickMember(int controller, int memberIndex);

  // A controller's record; null outside the controllers.
  const GroupRecord* Record(int controller) const;

  // Tests: a controller's record, as the service's answers would fill it; a reset empties the
  // records and releases every task.
  GroupRecord* RecordForTest(int controller);
  void ResetForTest();
  bool HasTasksForTest() const;

 private:
  OnlineTask* Alloc(int controller, uint32_t kind);
  void Finish(OnlineTask* task, int result);
  GroupRecord records_[ONLINE_GROUPS_CONTROLLERS] = {};
  OnlineTaskSet tasks_ = {};
  bool initialised_ = false;
};

OnlineGroupsManager* OnlineGroupsManager_Get();

// What the UI reads back, "" or 0 for an index outside the list; the memberships only once a
// membership answer has arrived.
const char* Groups_GetName(int controller, int index);
int Groups_GetMembershipCount(int controller);
int Groups_GetSearchResultCount(int controller);
const char* Groups_GetSearchResultName(int controller, int index);
uint64_t Groups_GetSearchResultId(int controller, int index);
uint8_t Groups_GetSearchResultType(int controller, int index);
int Groups_GetApplicationCount(int controller);
const char* Groups_GetApplicationName(int controller, int index);
int Groups_GetMemberCount(int controller);
const char* Groups_GetMemberName(int controller, int index);

// The task wrappers: given a task (null fails), call the teams service when the online service
// is connected for the task's controller and the lobby has a teams service; the remote task is
// kept in the online task. Otherwise the task is released and the wrapper fails.
bool GroupsTask_StartGetMemberships(OnlineTask* task, TeamMembership* out, uint32_t maxResults);
bool GroupsTask_StartSetFlag(OnlineTask* task, uint64_t teamId, bool flag);
bool GroupsTask_StartAutoJoin(OnlineTask* task, uint64_t teamId);
bool GroupsTask_StartCreate(OnlineTask* task, const char* name, const qvTeamProfile& profile, TeamInfo* created);
bool GroupsTask_StartSearch(OnlineTask* task, TeamSearchFilter* filters, uint32_t filterCount, TeamInfo* out,
                            uint32_t maxResults);
bool GroupsTask_StartApplyToJoin(OnlineTask* task, uint64_t teamId);
bool GroupsTask_StartGetMembers(OnlineTask* task, uint64_t teamId, TeamMember* out, uint32_t maxResults,
                                uint32_t offset);
bool GroupsTask_StartKickMember(OnlineTask* task, uint64_t teamId, const qvAccountId& member);
bool GroupsTask_StartGetApplications(OnlineTask* task, const uint64_t* teamIds, uint32_t teamCount,
                                     TeamApplication* out, uint32_t maxResults, int flag);
bool GroupsTask_StartAcceptApplication(OnlineTask* task, uint64_t teamId, const qvAccountId& applicant);
bool GroupsTask_StartRejectApplication(OnlineTask* task, uint64_t teamId, const qvAccountId& applicant);
bool GroupsTask_StartLeave(OnlineTask* task, uint64_t teamId);
