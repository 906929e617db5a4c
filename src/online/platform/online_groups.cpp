#include "online/platform/online_groups.h"

// The lists the answers of the group service leave, read back by the menus.
namespace {
OnlineGroupsManager s_manager;

// A count a service answer left is trusted no further than the list's room.
bool InRange(int index, int count, int capacity) { return index >= 0 && index < count && index < capacity; }
}  // namespace

OnlineGroupsManager* OnlineGroupsManager_Get() { return &s_manager; }

const char* OnlineGroupsManager::GetMembershipName(int controller, int index) const {
  const OnlineGroupsControllerData* d = Data(controller);
  if (!d || !d->membershipsArrived || !InRange(index, d->membershipCount, ONLINE_GROUPS_MAX_MEMBERSHIPS)) return "";
  return d->memberships[index].name;
}
int OnlineGroupsManager::GetMembershipCount(int controller) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d && d->membershipsArrived ? d->membershipCount : 0;
}
int OnlineGroupsManager::GetSearchResultCount(int controller) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d ? d->searchResultCount : 0;
}
const char* OnlineGroupsManager::GetSearchResultName(int controller, int index) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d && InRange(index, d->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS) ? d->searchResults[index].name : "";
}
uint64_t OnlineGroupsManager::GetSearchResultId(int controller, int index) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d && InRange(index, d->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS) ? d->searchResults[index].groupId : 0;
}
uint8_t OnlineGroupsManager::GetSearchResultType(int controller, int index) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d && InRange(index, d->searchResultCount, ONLINE_GROUPS_MAX_SEARCH_RESULTS) ? d->searchResults[index].type : 0;
}
int OnlineGroupsManager::GetApplicationCount(int controller) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d ? d->applicationCount : 0;
}
const char* OnlineGroupsManager::GetApplicationName(int controller, int index) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d && InRange(index, d->applicationCount, ONLINE_GROUPS_MAX_APPLICATIONS) ? d->applications[index].name : "";
}
int OnlineGroupsManager::GetMemberCount(int controller) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d ? d->memberCount : 0;
}
const char* OnlineGroupsManager::GetMemberName(int controller, int index) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d && InRange(index, d->memberCount, ONLINE_GROUPS_MAX_MEMBERS) ? d->members[index].name : "";
}
uint64_t OnlineGroupsManager::GetCurrentGroupId(int controller) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d ? d->currentGroupId : 0;
}
uint8_t OnlineGroupsManager::GetCreatedFlag(int controller) const {
  const OnlineGroupsControllerData* d = Data(controller);
  return d ? d->createdFlag : 0;
}

const OnlineGroupsControllerData* OnlineGroupsManager::Data(int controller) const {
  return controller >= 0 && controller < ONLINE_GROUPS_CONTROLLERS ? &data_[controller] : nullptr;
}

OnlineGroupsControllerData* OnlineGroupsManager::DataForTest(int controller) {
  return controller >= 0 && controller < ONLINE_GROUPS_CONTROLLERS ? &data_[controller] : nullptr;
}
