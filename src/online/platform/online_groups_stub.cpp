/*
 * Turns each group action into one OnlineGroupsRequest and hands it to Start, which keeps it for
 * tests in place of sending it. An action begins with a zeroed request holding the task type and
 * controller, then adds ids looked up by list index in the controller's data or search results.
 * Start checks the controller and the connection, and its answer is what the action returns.
 * CreateNew and AutoJoin also write to the controller's data, and do so after Start has accepted
 * the request.
 */
#include "online/platform/online_groups.h"

#include <cstdio>
#include <cstring>

#include "online/platform/live_service.h"

namespace {

// A count a service answer left is trusted no further than the list's room.
bool InRange(int index, int count, int capacity) { return index >= 0 && index < count && index < capacity; }

// Value-initialised, so fields an action does not set stay zero or empty and nothing carries over
// from an earlier request.
OnlineGroupsRequest Request(uint32_t taskType, int controller) {
  OnlineGroupsRequest r = {};
  r.taskType = taskType;
  r.controller = controller;
  return r;
}

// Needs ONLINE_GROUP_NAME_SIZE bytes at out. A longer name is cut and still terminated; a null
// name becomes an empty one.
void CopyName(char* out, const char* name) { snprintf(out, ONLINE_GROUP_NAME_SIZE, "%s", name ? name : ""); }

}  // namespace

// Not built yet: no group service; a request "starts" only while the online service stand-in
// says it is connected, and is kept for tests instead of being sent.
bool OnlineGroupsManager::Start(const OnlineGroupsRequest& request) {
  // The range check comes first because CreateNew and AutoJoin index data_ with this controller
  // once Start returns true.
  if (request.controller < 0 || request.controller >= ONLINE_GROUPS_CONTROLLERS) return false;
  if (!Live_IsOnlineServiceConnected(request.controller)) return false;
  // Reached by accepted requests alone: a refused one leaves both the kept request and the count
  // as they were.
  lastRequestForTest = request;
  requestsForTest++;
  return true;
}

bool OnlineGroupsManager::CreateNew(int controller, const char* name, bool flag) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_CREATE, controller);
  CopyName(r.name, name);
  if (!Start(r)) return false;
  data_[controller].createdFlag = flag ? 1 : 0;
  return true;
}

bool OnlineGroupsManager::Leave(int controller, int membershipIndex) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_LEAVE, controller);
  // The null check must precede the count, since a controller may have no data. The id is copied
  // now, so the request does not depend on the list keeping its order.
  if (const OnlineGroupsControllerData* d = DataForTest(controller); d && InRange(membershipIndex, d->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) {
    r.groupId = d->memberships[membershipIndex].groupId;
  }
  return Start(r);
}

bool OnlineGroupsManager::UpdateMemberships(int controller) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_MEMBERSHIPS, controller);
  r.maxResults = ONLINE_GROUPS_MAX_MEMBERSHIPS;
  return Start(r);
}

bool OnlineGroupsManager::Search(int controller, const char* text, bool) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_SEARCH, controller);
  r.maxResults = ONLINE_GROUPS_MAX_SEARCH_RESULTS;
  // Null or empty text leaves the three filter fields empty. Otherwise the text is framed for
  // LIKE: ab becomes %ab%, which matches it anywhere in the name.
  if (text && text[0]) {
    snprintf(r.filterField, sizeof(r.filterField), "%s", "teamName");
    snprintf(r.filterOperator, sizeof(r.filterOperator), "%s", "LIKE");
    // The framed text is cut to the value's field: past 61 characters the closing % is lost.
    snprintf(r.filterValue, sizeof(r.filterValue), "%%%s%%", text);
  }
  return Start(r);
}

bool OnlineGroupsManager::AutoJoin(int controller, int resultIndex) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_AUTO_JOIN, controller);
  r.groupId = GetSearchResultId(controller, resultIndex);
  if (!Start(r)) return false;
  // Remembered as soon as the request is accepted, not when a join is confirmed.
  data_[controller].currentGroupId = r.groupId;
  return true;
}

bool OnlineGroupsManager::ApplyToJoin(int controller, int resultIndex) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_APPLY, controller);
  r.groupId = GetSearchResultId(controller, resultIndex);
  return Start(r);
}

bool OnlineGroupsManager::GetApplications(int controller, int membershipIndex, int value) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_APPLICATIONS, controller);
  if (const OnlineGroupsControllerData* d = DataForTest(controller); d && InRange(membershipIndex, d->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) {
    r.groupId = d->memberships[membershipIndex].groupId;
  }
  r.maxResults = ONLINE_GROUPS_MAX_APPLICATIONS;
  r.value = value;
  return Start(r);
}

bool OnlineGroupsManager::AcceptApplication(int controller, int applicationIndex) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_ACCEPT, controller);
  // An application entry carries its own group id, so applicant and group stay paired without a
  // membership index.
  if (const OnlineGroupsControllerData* d = DataForTest(controller); d && InRange(applicationIndex, d->applicationCount, ONLINE_GROUPS_MAX_APPLICATIONS)) {
    r.playerId = d->applications[applicationIndex].playerId;
    r.groupId = d->applications[applicationIndex].groupId;
  }
  return Start(r);
}

bool OnlineGroupsManager::RejectApplication(int controller, int applicationIndex) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_REJECT, controller);
  if (const OnlineGroupsControllerData* d = DataForTest(controller); d && InRange(applicationIndex, d->applicationCount, ONLINE_GROUPS_MAX_APPLICATIONS)) {
    r.playerId = d->applications[applicationIndex].playerId;
    r.groupId = d->applications[applicationIndex].groupId;
  }
  return Start(r);
}

bool OnlineGroupsManager::GetMembers(int controller, int membershipIndex, int value) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_MEMBERS, controller);
  if (const OnlineGroupsControllerData* d = DataForTest(controller); d && InRange(membershipIndex, d->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) {
    r.groupId = d->memberships[membershipIndex].groupId;
  }
  r.maxResults = ONLINE_GROUPS_MAX_MEMBERS;
  r.value = value;
  return Start(r);
}

bool OnlineGroupsManager::KickMember(int controller, int memberIndex) {
  OnlineGroupsRequest r = Request(ONLINE_GROUPS_TASK_KICK, controller);
  if (const OnlineGroupsControllerData* d = DataForTest(controller); d && InRange(memberIndex, d->memberCount, ONLINE_GROUPS_MAX_MEMBERS)) {
    r.playerId = d->members[memberIndex].playerId;
    r.groupId = d->members[memberIndex].groupId;
  }
  return Start(r);
}
