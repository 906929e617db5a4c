/*
 * Stands in for the teams service: a call sends nothing and leaves a record of its arguments
 * behind. Each task method fills a qvTeamsCallForTest and passes it with its task number to Call,
 * which makes a pending task, stores both in s_teams and returns the task. The ForTest functions
 * hand out that shared service, its last record and the call count, and one of them clears the
 * record. Result pointers are ignored, so the caller's result objects are not written by a call.
 */
#include <cstdio>

#include "online/services/qv_teams.h"

namespace {

struct TeamsStandIn {
  qvTeamsService service;
  // The newest call's task stays alive for the tests that finish it.
  qvReference<qvRemoteTask> lastTask;
  qvTeamsCallForTest last;
  // Starts at zero without an initializer because s_teams has static storage.
  int calls;
};
TeamsStandIn s_teams;

// Not built yet: a call is only remembered; its task stays pending until a test finishes it.
qvRemoteTask* Call(int number, qvTeamsCallForTest call) {
  qvRemoteTask* task = new qvRemoteTask();
  // Returning before s_teams is touched keeps the previous call's record and count as they were.
  if (!task) return nullptr;  // no middleware memory: the call fails
  task->start(0);
  task->addReference();  // the caller's
  s_teams.lastTask = task;
  call.call = number;
  call.task = task;
  s_teams.last = call;
  s_teams.calls++;
  return task;
}

// The record is value-initialized, so arguments a call does not take hold their defaults and not
// leftovers from the call before.
qvTeamsCallForTest Team(uint64_t teamId) {
  qvTeamsCallForTest c = {};
  c.teamId = teamId;
  return c;
}

qvTeamsCallForTest TeamAndAccount(uint64_t teamId, const qvAccountId& account) {
  qvTeamsCallForTest c = Team(teamId);
  c.account = account;
  return c;
}

}  // namespace

qvRemoteTask* qvTeamsService::task46(const qvAccountId& own, TeamMembership*, uint32_t maxResults) {
  qvTeamsCallForTest c = TeamAndAccount(0, own);
  c.maxResults = maxResults;
  return Call(46, c);
}
qvRemoteTask* qvTeamsService::task91(uint64_t teamId, bool flag) {
  qvTeamsCallForTest c = Team(teamId);
  c.flag = flag;
  return Call(91, c);
}
qvRemoteTask* qvTeamsService::task68(uint64_t teamId) { return Call(68, Team(teamId)); }
qvRemoteTask* qvTeamsService::task122(const char* name, const qvTeamProfile&, bool flag, TeamInfo*) {
  qvTeamsCallForTest c = {};
  snprintf(c.name, sizeof(c.name), "%s", name ? name : "");
  c.flag = flag;
  return Call(122, c);
}
qvRemoteTask* qvTeamsService::task120(uint64_t userId, const TeamSearchFilter* filters, uint32_t filterCount,
                                      const char* sortField, const char* order, TeamInfo*, uint32_t maxResults) {
  qvTeamsCallForTest c = {};
  c.userId = userId;
  c.filterCount = filterCount;
  // Only the first filter is copied while filterCount keeps the full number: three filters give
  // filterCount 3 and filter equal to filters[0]. A null list still records its count.
  if (filters && filterCount > 0) c.filter = filters[0];
  snprintf(c.sortField, sizeof(c.sortField), "%s", sortField ? sortField : "");
  snprintf(c.order, sizeof(c.order), "%s", order ? order : "");
  c.maxResults = maxResults;
  return Call(120, c);
}
qvRemoteTask* qvTeamsService::task63(uint64_t teamId) { return Call(63, Team(teamId)); }
qvRemoteTask* qvTeamsService::task47WithFlag(uint64_t teamId, TeamMember*, uint32_t maxResults, uint32_t offset,
                                             bool flag) {
  qvTeamsCallForTest c = Team(teamId);
  c.maxResults = maxResults;
  c.offset = offset;
  c.flag = flag;
  return Call(47, c);
}
qvRemoteTask* qvTeamsService::task33(uint64_t teamId, const qvAccountId& member) {
  return Call(33, TeamAndAccount(teamId, member));
}
qvRemoteTask* qvTeamsService::task93(const uint64_t* teamIds, uint32_t teamCount, TeamApplication*,
                                     uint32_t maxResults, int flag) {
  // Only the first id is kept, with 0 for a null or empty list; teamCount still shows how many
  // were passed.
  qvTeamsCallForTest c = Team(teamIds && teamCount > 0 ? teamIds[0] : 0);
  c.teamCount = teamCount;
  c.maxResults = maxResults;
  c.value = flag;
  return Call(93, c);
}
qvRemoteTask* qvTeamsService::task65(uint64_t teamId, const qvAccountId& applicant) {
  return Call(65, TeamAndAccount(teamId, applicant));
}
qvRemoteTask* qvTeamsService::task66(uint64_t teamId, const qvAccountId& applicant) {
  return Call(66, TeamAndAccount(teamId, applicant));
}
qvRemoteTask* qvTeamsService::task34(uint64_t teamId) { return Call(34, Team(teamId)); }

qvTeamsService* qvTeams_GetServiceForTest() { return &s_teams.service; }
const qvTeamsCallForTest* qvTeams_GetLastCallForTest() { return &s_teams.last; }
int qvTeams_GetCallCountForTest() { return s_teams.calls; }
void qvTeams_ResetForTest() {
  // Cleared first because last also refers to the task that lastTask is about to release.
  s_teams.last = {};
  s_teams.lastTask.reset();
  s_teams.calls = 0;
}
