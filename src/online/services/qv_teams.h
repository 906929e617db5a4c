#pragma once
// The middleware's teams service: named player groups. Each call starts a remote task that
// fills the caller's result objects before it reports done.

#include <cstdint>
#include <cstdio>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_task_request.h"
#include "online/services/qv_text_check.h"

class qvRemoteTaskManager;

constexpr int QV_TEAM_NAME_SIZE = 64;
constexpr int QV_TEAM_FILTER_FIELD_SIZE = 64;
constexpr int QV_TEAM_FILTER_OPERATOR_SIZE = 10;
constexpr int QV_TEAM_FILTER_VALUE_SIZE = 64;
// The error of an auto-join that the team refuses: it takes applications instead.
constexpr uint32_t QV_AUTO_JOINING_DISABLED = 351;

struct TeamMembership {
  uint64_t teamId;
  char name[QV_TEAM_NAME_SIZE];
};
struct TeamInfo {
  uint64_t teamId;
  char name[QV_TEAM_NAME_SIZE];
  uint8_t type;
};
struct TeamMember {
  uint64_t teamId;
  qvAccountId accountId;
  char name[QV_TEAM_NAME_SIZE];
};
struct TeamApplication {
  uint64_t teamId;
  qvAccountId applicant;
  char name[QV_TEAM_NAME_SIZE];
};
struct TeamSearchFilter {
  char field[QV_TEAM_FILTER_FIELD_SIZE];
  char op[QV_TEAM_FILTER_OPERATOR_SIZE];
  char value[QV_TEAM_FILTER_VALUE_SIZE];
};
struct qvTeamProfile {};

// Not built yet: the service's calls, by their numbers in the service. Each returns the remote
// task holding one reference, or null when it could not start.
class qvTeamsService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvTeamsService() = default;
  // The context name is cut to 15 characters; null is the empty name.
  qvTeamsService(qvRemoteTaskManager* manager, const char* contextName) : m_manager(manager) {
    snprintf(m_contextName, sizeof(m_contextName), "%s", contextName ? contextName : "");
  }
  const char* getContextName() const { return m_contextName; }
  qvRemoteTaskManager* getTaskManager() const { return m_manager; }

  qvRemoteTask* task46(const qvAccountId& own, TeamMembership* out, uint32_t maxResults);
  qvRemoteTask* task91(uint64_t teamId, bool flag);
  qvRemoteTask* task68(uint64_t teamId);
  qvRemoteTask* task122(const char* name, const qvTeamProfile& profile, bool flag, TeamInfo* created);
  qvRemoteTask* task120(uint64_t userId, const TeamSearchFilter* filters, uint32_t filterCount, const char* sortField,
                        const char* order, TeamInfo* out, uint32_t maxResults);
  qvRemoteTask* task63(uint64_t teamId);
  qvRemoteTask* task47WithFlag(uint64_t teamId, TeamMember* out, uint32_t maxResults, uint32_t offset, bool flag);
  qvRemoteTask* task33(uint64_t teamId, const qvAccountId& member);
  qvRemoteTask* task93(const uint64_t* teamIds, uint32_t teamCount, TeamApplication* out, uint32_t maxResults,
                       int flag);
  qvRemoteTask* task65(uint64_t teamId, const qvAccountId& applicant);
  qvRemoteTask* task66(uint64_t teamId, const qvAccountId& applicant);
  qvRemoteTask* task34(uint64_t teamId);

 private:
  qvRemoteTaskManager* m_manager = nullptr;
  char m_contextName[QV_CONTEXT_NAME_SIZE] = {};
};

// Tests: the calls the stand-in was given, newest last, and the task each returned.
struct qvTeamsCallForTest {
  int call;  // the call's number: 46, 91, 68 ...
  uint64_t teamId, userId;
  qvAccountId account;
  uint32_t maxResults, offset, filterCount, teamCount;
  bool flag;
  int value;
  TeamSearchFilter filter;
  char name[QV_TEAM_NAME_SIZE];
  char sortField[16], order[8];
  qvRemoteTask* task;
};
qvTeamsService* qvTeams_GetServiceForTest();
const qvTeamsCallForTest* qvTeams_GetLastCallForTest();
int qvTeams_GetCallCountForTest();
void qvTeams_ResetForTest();
