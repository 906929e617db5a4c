#pragma once
// The online groups manager: per controller the last answer of each query about the player's
// online groups (teams of the online service), and the requests that refresh them, each one
// online task.

#include <cstdint>

constexpr int ONLINE_GROUPS_CONTROLLERS = 4;
constexpr int ONLINE_GROUPS_MAX_MEMBERSHIPS = 10;
constexpr int ONLINE_GROUPS_MAX_SEARCH_RESULTS = 20;
constexpr int ONLINE_GROUPS_MAX_APPLICATIONS = 16;
constexpr int ONLINE_GROUPS_MAX_MEMBERS = 20;
constexpr int ONLINE_GROUP_NAME_SIZE = 64;
// The search filter's fields.
constexpr int ONLINE_GROUPS_FILTER_FIELD_SIZE = 64;
constexpr int ONLINE_GROUPS_FILTER_OPERATOR_SIZE = 10;
constexpr int ONLINE_GROUPS_FILTER_VALUE_SIZE = 64;

// The task types of the manager's requests.
enum OnlineGroupsTask : uint32_t {
  ONLINE_GROUPS_TASK_MEMBERSHIPS = 0,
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

struct OnlineGroup {
  uint64_t groupId;
  char name[ONLINE_GROUP_NAME_SIZE];
  uint8_t type;
};
struct OnlineGroupPerson {
  uint64_t playerId;
  char name[ONLINE_GROUP_NAME_SIZE];
  uint64_t groupId;
};

// A request as it would go to the service.
struct OnlineGroupsRequest {
  uint32_t taskType;
  int controller;
  uint64_t groupId, playerId;
  int maxResults;
  int value;  // the pass-through value of the application and member queries
  char name[ONLINE_GROUP_NAME_SIZE];
  char filterField[ONLINE_GROUPS_FILTER_FIELD_SIZE];
  char filterOperator[ONLINE_GROUPS_FILTER_OPERATOR_SIZE];
  char filterValue[ONLINE_GROUPS_FILTER_VALUE_SIZE];
};

struct OnlineGroupsControllerData {
  OnlineGroup memberships[ONLINE_GROUPS_MAX_MEMBERSHIPS];
  int membershipCount;
  bool membershipsArrived;
  uint64_t currentGroupId;
  uint8_t createdFlag;
  OnlineGroup searchResults[ONLINE_GROUPS_MAX_SEARCH_RESULTS];
  int searchResultCount;
  OnlineGroupPerson applications[ONLINE_GROUPS_MAX_APPLICATIONS];
  int applicationCount;
  OnlineGroupPerson members[ONLINE_GROUPS_MAX_MEMBERS];
  int memberCount;
};

// The requests start a task and return; false when none could start (no free task, or the
// online service is not connected). The readers answer "" or 0 for an index outside the list.
class OnlineGroupsManager {
 public:
  bool CreateNew(int controller, const char* name, bool flag);
  bool Leave(int controller, int membershipIndex);
  bool UpdateMemberships(int controller);
  bool Search(int controller, const char* text, bool flag);
  bool AutoJoin(int controller, int resultIndex);
  bool ApplyToJoin(int controller, int resultIndex);
  bool GetApplications(int controller, int membershipIndex, int value);
  bool AcceptApplication(int controller, int applicationIndex);
  bool RejectApplication(int controller, int applicationIndex);
  bool GetMembers(int controller, int membershipIndex, int value);
  bool KickMember(int controller, int memberIndex);

  const char* GetMembershipName(int controller, int index) const;
  int GetMembershipCount(int controller) const;
  int GetSearchResultCount(int controller) const;
  const char* GetSearchResultName(int controller, int index) const;
  uint64_t GetSearchResultId(int controller, int index) const;
  uint8_t GetSearchResultType(int controller, int index) const;
  int GetApplicationCount(int controller) const;
  const char* GetApplicationName(int controller, int index) const;
  int GetMemberCount(int controller) const;
  const char* GetMemberName(int controller, int index) const;
  uint64_t GetCurrentGroupId(int controller) const;
  uint8_t GetCreatedFlag(int controller) const;

  // Tests: a controller's lists as answers would leave them, and the last request started.
  OnlineGroupsControllerData* DataForTest(int controller);
  OnlineGroupsRequest lastRequestForTest = {};
  int requestsForTest = 0;

 private:
  const OnlineGroupsControllerData* Data(int controller) const;
  bool Start(const OnlineGroupsRequest& request);
  OnlineGroupsControllerData data_[ONLINE_GROUPS_CONTROLLERS] = {};
};

OnlineGroupsManager* OnlineGroupsManager_Get();
