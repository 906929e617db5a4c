#include "online/platform/online_groups.h"

#include <algorithm>
#include <cstdio>

#include "online/platform/live_service.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_task.h"
#include "online/platform/zq_user.h"

namespace {

OnlineGroupsManager s_manager;

// The service for a task about to start, or null with the task released.
qvTeamsService* TeamsFor(OnlineTask* task) {
  if (!task) return nullptr;
  qvTeamsService* teams = Live_IsOnlineServiceConnected(task->controller) ? zqLobbyService_GetTeamsService(task->controller) : nullptr;
  if (!teams) TaskManager_ReleaseTask(task);
  return teams;
}

bool Keep(OnlineTask* task, const qvReference<qvRemoteTask>& remote) {
  if (!remote) {
    TaskManager_ReleaseTask(task);
    return false;
  }
  remote->addReference();  // the online task's, given back when it is released
  task->remoteTask = remote.get();
  return true;
}

// The service acts for the signed-in player when given the empty account.
const qvAccountId kSignedIn;

// An answer's count is kept no larger than the area the service filled.
uint32_t Fit(uint32_t count, int capacity) { return std::min(count, static_cast<uint32_t>(capacity)); }

bool InList(int index, uint32_t count, int capacity) {
  return index >= 0 && index < capacity && static_cast<uint32_t>(index) < count;
}

}  // namespace

OnlineGroupsManager* OnlineGroupsManager_Get() { return &s_manager; }

bool GroupsTask_StartGetMemberships(OnlineTask* task, TeamMembership* out, uint32_t maxResults) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->getMemberships(kSignedIn, maxResults, 0, out));
}
bool GroupsTask_StartSetFlag(OnlineTask* task, uint64_t teamId, bool flag) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->setAutoJoin(teamId, flag));
}
bool GroupsTask_StartAutoJoin(OnlineTask* task, uint64_t teamId) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->autoJoin(teamId, kSignedIn));
}
bool GroupsTask_StartCreate(OnlineTask* task, const char* name, const qvTeamProfile&, TeamInfo* created) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->createTeamWithFlag(name, kSignedIn, true, created));
}
bool GroupsTask_StartSearch(OnlineTask* task, TeamSearchFilter* filters, uint32_t filterCount, TeamInfo* out,
                            uint32_t maxResults) {
  qvTeamsService* teams = TeamsFor(task);
  if (!teams) return false;
  uint64_t userId = 0;
  zqUser_GetId(task->controller, &userId);
  return Keep(task, teams->searchTeams(qvAccountId(userId), 0, maxResults, "teamID", "DESC", false, nullptr, 0, filters,
                                       filterCount, nullptr, 0, out));
}
bool GroupsTask_StartApplyToJoin(OnlineTask* task, uint64_t teamId) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->applyToJoin(teamId, 0, kSignedIn, nullptr, 0));
}
bool GroupsTask_StartGetMembers(OnlineTask* task, uint64_t teamId, TeamMember* out, uint32_t maxResults,
                                uint32_t offset) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->getMembersWithFlag(teamId, offset, maxResults, false, out));
}
bool GroupsTask_StartKickMember(OnlineTask* task, uint64_t teamId, const qvAccountId& member) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->kickMember(teamId, member));
}
bool GroupsTask_StartGetApplications(OnlineTask* task, const uint64_t* teamIds, uint32_t teamCount,
                                     TeamApplication* out, uint32_t maxResults, int flag) {
  qvTeamsService* teams = TeamsFor(task);
  // The UI's value carries the three state choices as its low bits.
  return teams && Keep(task, teams->getApplications(teamIds, teamCount, 0, maxResults, (flag & 1) != 0,
                                                    (flag & 2) != 0, (flag & 4) != 0, out));
}
bool GroupsTask_StartAcceptApplication(OnlineTask* task, uint64_t teamId, const qvAccountId& applicant) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->acceptApplication(teamId, applicant));
}
bool GroupsTask_StartRejectApplication(OnlineTask* task, uint64_t teamId, const qvAccountId& applicant) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->rejectApplication(teamId, applicant));
}
bool GroupsTask_StartLeave(OnlineTask* task, uint64_t teamId) {
  qvTeamsService* teams = TeamsFor(task);
  return teams && Keep(task, teams->leaveTeam(teamId, kSignedIn));
}

bool OnlineGroupsManager::OnlineGroupManager_Init() {
  if (!initialised_) TaskManager_ConstructTaskSet(&tasks_, "OnlineGroupManager_Init");
  initialised_ = true;
  return true;
}

void OnlineGroupsManager::Refresh(int controller) {
  if (Live_IsOnlineServiceConnected(controller)) UpdateMemberships(controller);
}

OnlineTask* OnlineGroupsManager::Alloc(int controller, uint32_t kind) {
  if (controller < 0 || controller >= ONLINE_GROUPS_CONTROLLERS) return nullptr;
  return TaskManager_AllocTask(&tasks_, static_cast<uint8_t>(controller), kind);
}

bool OnlineGroupsManager::UpdateMemberships(int controller) {
  OnlineTask* task = Alloc(controller, ONLINE_GROUPS_TASK_MEMBERSHIPS);
  return task && GroupsTask_StartGetMemberships(task, records_[controller].memberships, ONLINE_GROUPS_MAX_MEMBERSHIPS);
}

bool OnlineGroupsManager::CreateNew(int controller, const char* name, bool flag) {
  OnlineTask* task = Alloc(controller, ONLINE_GROUPS_TASK_CREATE);
  GroupRecord* r = task ? &records_[controller] : nullptr;
  if (!r || !GroupsTask_StartCreate(task, name, r->newTeamProfile, &r->createdTeam)) return false;
  r->createFlag = flag ? 1 : 0;
  return true;
}

bool OnlineGroupsManager::Leave(int controller, int membershipIndex) {
  const GroupRecord* r = Record(controller);
  if (!r || !InList(membershipIndex, r->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) return false;
  return GroupsTask_StartLeave(Alloc(controller, ONLINE_GROUPS_TASK_LEAVE), r->memberships[membershipIndex].teamId);
}

bool OnlineGroupsManager::Search(int controller, const char* text) {
  OnlineTask* task = Alloc(controller, ONLINE_GROUPS_TASK_SEARCH);
  if (!task) return false;
  GroupRecord& r = records_[controller];
  uint32_t filterCount = 0;
  if (text && text[0]) {
    // The framed text is cut to the value's field: past 61 characters the closing % is lost.
    TeamSearchFilter& f = r.searchFilters[0];
    snprintf(f.field, sizeof(f.field), "%s", "teamName");
    snprintf(f.op, sizeof(f.op), "%s", "LIKE");
    snprintf(f.value, sizeof(f.value), "%%%s%%", text);
    filterCount = 1;
  }
  return GroupsTask_StartSearch(task, r.searchFilters, filterCount, r.searchResults, ONLINE_GROUPS_MAX_SEARCH_RESULTS);
}

bool OnlineGroupsManager::AutoJoin(int controller, int resultIndex) {
  const GroupRecord* r = Record(controller);
  if (!r || !InList(resultIndex, r->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS)) return false;
  const uint64_t team = r->searchResults[resultIndex].teamId;
  if (!GroupsTask_StartAutoJoin(Alloc(controller, ONLINE_GROUPS_TASK_AUTO_JOIN), team)) return false;
  records_[controller].autoJoinTeam = team;
  return true;
}

bool OnlineGroupsManager::ApplyToJoin(int controller, int resultIndex) {
  const GroupRecord* r = Record(controller);
  if (!r || !InList(resultIndex, r->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS)) return false;
  return GroupsTask_StartApplyToJoin(Alloc(controller, ONLINE_GROUPS_TASK_APPLY), r->searchResults[resultIndex].teamId);
}

bool OnlineGroupsManager::GetApplications(int controller, const int* membershipIndexes, int count, int flag) {
  GroupRecord* r = controller >= 0 && controller < ONLINE_GROUPS_CONTROLLERS ? &records_[controller] : nullptr;
  if (!r || count < 1 || count > ONLINE_GROUPS_MAX_MEMBERSHIPS) return false;
  for (int i = 0; i < count; i++) {
    if (!InList(membershipIndexes[i], r->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) return false;
    r->applicationTeams[i] = r->memberships[membershipIndexes[i]].teamId;
  }
  return GroupsTask_StartGetApplications(Alloc(controller, ONLINE_GROUPS_TASK_APPLICATIONS), r->applicationTeams,
                                         static_cast<uint32_t>(count), r->applications, ONLINE_GROUPS_MAX_APPLICATIONS,
                                         flag);
}

bool OnlineGroupsManager::AcceptApplication(int controller, int applicationIndex) {
  const GroupRecord* r = Record(controller);
  if (!r || !InList(applicationIndex, r->applicationCount, ONLINE_GROUPS_MAX_APPLICATIONS)) return false;
  const TeamApplication& a = r->applications[applicationIndex];
  return GroupsTask_StartAcceptApplication(Alloc(controller, ONLINE_GROUPS_TASK_ACCEPT), a.teamId, a.applicant);
}

bool OnlineGroupsManager::RejectApplication(int controller, int applicationIndex) {
  const GroupRecord* r = Record(controller);
  if (!r || !InList(applicationIndex, r->applicationCount, ONLINE_GROUPS_MAX_APPLICATIONS)) return false;
  const TeamApplication& a = r->applications[applicationIndex];
  return GroupsTask_StartRejectApplication(Alloc(controller, ONLINE_GROUPS_TASK_REJECT), a.teamId, a.applicant);
}

bool OnlineGroupsManager::GetMembers(int controller, int membershipIndex, int offset) {
  GroupRecord* r = controller >= 0 && controller < ONLINE_GROUPS_CONTROLLERS ? &records_[controller] : nullptr;
  if (!r || !InList(membershipIndex, r->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) return false;
  return GroupsTask_StartGetMembers(Alloc(controller, ONLINE_GROUPS_TASK_MEMBERS), r->memberships[membershipIndex].teamId,
                                    r->members, ONLINE_GROUPS_MAX_MEMBERS, static_cast<uint32_t>(offset));
}

bool OnlineGroupsManager::KickMember(int controller, int memberIndex) {
  const GroupRecord* r = Record(controller);
  if (!r || !InList(memberIndex, r->memberCount, ONLINE_GROUPS_MAX_MEMBERS)) return false;
  const TeamMember& m = r->members[memberIndex];
  return GroupsTask_StartKickMember(Alloc(controller, ONLINE_GROUPS_TASK_KICK), m.teamId, m.accountId);
}

void OnlineGroupsManager::Frame() {
  for (OnlineTask& task : tasks_.tasks) {
    if (!task.active) continue;
    qvRemoteTask* remote = task.remoteTask;
    const int result = remote && zqLobbyService_GetTeamsService(task.controller)
                           ? zqTask_StatusToResult(remote->getStatus(), remote->getErrorCode())
                           : ONLINE_TASK_FAILED;
    if (result == ONLINE_TASK_IN_PROGRESS) continue;
    Finish(&task, result);
  }
}

void OnlineGroupsManager::Finish(OnlineTask* task, int result) {
  const int controller = task->controller;
  GroupRecord& r = records_[controller < ONLINE_GROUPS_CONTROLLERS ? controller : 0];
  const bool ok = result == ONLINE_TASK_SUCCEEDED;
  const uint32_t count = task->remoteTask ? task->remoteTask->getNumResults() : 0;
  const uint32_t total = task->remoteTask ? task->remoteTask->getTotalNumResults() : 0;
  const uint32_t error = task->remoteTask ? task->remoteTask->getErrorCode() : 0;
  const uint32_t kind = task->taskType;
  TaskManager_ReleaseTask(task);
  switch (kind) {
    case ONLINE_GROUPS_TASK_MEMBERSHIPS:
      if (ok) r.membershipsValid = 1;
      r.membershipCount = ok ? Fit(count, ONLINE_GROUPS_MAX_MEMBERSHIPS) : 0;
      break;
    case ONLINE_GROUPS_TASK_SET_FLAG:
      if (ok) UpdateMemberships(controller);
      break;
    case ONLINE_GROUPS_TASK_AUTO_JOIN:
      if (!ok && error == QV_AUTO_JOINING_DISABLED) {
        GroupsTask_StartApplyToJoin(Alloc(controller, ONLINE_GROUPS_TASK_APPLY), r.autoJoinTeam);
      }
      break;
    case ONLINE_GROUPS_TASK_CREATE:
      if (ok) {
        GroupsTask_StartSetFlag(Alloc(controller, ONLINE_GROUPS_TASK_SET_FLAG), r.createdTeam.teamId, r.createFlag != 0);
      }
      break;
    case ONLINE_GROUPS_TASK_SEARCH:
      if (ok) {
        r.searchResultCount = Fit(count, ONLINE_GROUPS_MAX_SEARCH_RESULTS);
        r.searchResultTotal = total;
      }
      break;
    case ONLINE_GROUPS_TASK_MEMBERS:
      if (ok) {
        r.memberCount = Fit(count, ONLINE_GROUPS_MAX_MEMBERS);
        r.memberTotal = total;
      }
      break;
    case ONLINE_GROUPS_TASK_APPLICATIONS:
      r.applicationCount = ok ? Fit(count, ONLINE_GROUPS_MAX_APPLICATIONS) : 0;
      r.applicationTotal = ok ? total : 0;
      break;
    default:  // apply, kick, accept, reject, leave: nothing kept
      break;
  }
}

const char* Groups_GetName(int controller, int index) {
  const GroupRecord* r = s_manager.Record(controller);
  if (!r || !r->membershipsValid || !InList(index, r->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) return "";
  return r->memberships[index].name;
}
int Groups_GetMembershipCount(int controller) {
  const GroupRecord* r = s_manager.Record(controller);
  return r && r->membershipsValid ? static_cast<int>(Fit(r->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) : 0;
}
int Groups_GetSearchResultCount(int controller) {
  const GroupRecord* r = s_manager.Record(controller);
  return r ? static_cast<int>(Fit(r->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS)) : 0;
}
const char* Groups_GetSearchResultName(int controller, int index) {
  const GroupRecord* r = s_manager.Record(controller);
  return r && InList(index, r->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS) ? r->searchResults[index].name : "";
}
uint64_t Groups_GetSearchResultId(int controller, int index) {
  const GroupRecord* r = s_manager.Record(controller);
  return r && InList(index, r->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS) ? r->searchResults[index].teamId : 0;
}
uint8_t Groups_GetSearchResultType(int controller, int index) {
  const GroupRecord* r = s_manager.Record(controller);
  return r && InList(index, r->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS) ? r->searchResults[index].type : 0;
}
int Groups_GetApplicationCount(int controller) {
  const GroupRecord* r = s_manager.Record(controller);
  return r ? static_cast<int>(Fit(r->applicationCount, ONLINE_GROUPS_MAX_APPLICATIONS)) : 0;
}
const char* Groups_GetApplicationName(int controller, int index) {
  const GroupRecord* r = s_manager.Record(controller);
  return r && InList(index, r->applicationCount, ONLINE_GROUPS_MAX_APPLICATIONS) ? r->applications[index].name : "";
}
int Groups_GetMemberCount(int controller) {
  const GroupRecord* r = s_manager.Record(controller);
  return r ? static_cast<int>(Fit(r->memberCount, ONLINE_GROUPS_MAX_MEMBERS)) : 0;
}
const char* Groups_GetMemberName(int controller, int index) {
  const GroupRecord* r = s_manager.Record(controller);
  return r && InList(index, r->memberCount, ONLINE_GROUPS_MAX_MEMBERS) ? r->members[index].name : "";
}

const GroupRecord* OnlineGroupsManager::Record(int controller) const {
  return controller >= 0 && controller < ONLINE_GROUPS_CONTROLLERS ? &records_[controller] : nullptr;
}
GroupRecord* OnlineGroupsManager::RecordForTest(int controller) {
  return controller >= 0 && controller < ONLINE_GROUPS_CONTROLLERS ? &records_[controller] : nullptr;
}
bool OnlineGroupsManager::HasTasksForTest() const {
  for (const OnlineTask& task : tasks_.tasks) {
    if (task.active) return true;
  }
  return false;
}
void OnlineGroupsManager::ResetForTest() {
  for (GroupRecord& r : records_) r = {};
  for (OnlineTask& task : tasks_.tasks) TaskManager_ReleaseTask(&task);
}
