#pragma once
// The middleware's teams service (3): named player groups with owners, members, profiles,
// proposals (a team inviting a user) and applications (a user asking to join). Every call is one
// remote task; its precondition is checked first, and when it fails nothing is sent and the task
// is null.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_task_request.h"

class qvRemoteTaskManager;
class qvTeamMemberProfile;

constexpr uint8_t QV_TEAMS_SERVICE = 3;
constexpr int QV_TEAM_NAME_SIZE = 64;
constexpr uint32_t QV_TEAM_MESSAGE_SIZE = 32;
constexpr int QV_TEAM_FILTER_FIELD_SIZE = 64;
constexpr int QV_TEAM_FILTER_OPERATOR_SIZE = 10;
constexpr int QV_TEAM_FILTER_VALUE_SIZE = 64;
constexpr uint32_t QV_TEAM_SORT_FIELD_MAX = 64;
constexpr uint32_t QV_TEAM_SORT_ORDER_MAX = 5;
// The highest application state a result may carry.
constexpr uint8_t QV_TEAM_APPLICATION_STATE_MAX = 2;

// The teams service's error codes.
constexpr uint32_t QV_MEMBER_NO_PROPOSAL = 300;
constexpr uint32_t QV_TEAMNAME_ALREADY_EXISTS = 301;
constexpr uint32_t QV_MAX_TEAM_MEMBERSHIPS_LIMITED = 302;
constexpr uint32_t QV_MAX_TEAM_OWNERSHIPS_LIMITED = 303;
constexpr uint32_t QV_NOT_A_TEAM_MEMBER = 304;
constexpr uint32_t QV_INVALID_TEAM_ID = 305;
constexpr uint32_t QV_INVALID_TEAM_NAME = 306;
constexpr uint32_t QV_NOT_A_TEAM_OWNER = 307;
constexpr uint32_t QV_NOT_AN_ADMIN_OR_OWNER = 308;
constexpr uint32_t QV_MEMBER_PROPOSAL_EXISTS = 309;
constexpr uint32_t QV_MEMBER_EXISTS = 310;
constexpr uint32_t QV_TEAM_FULL = 311;
constexpr uint32_t QV_VULGAR_TEAM_NAME = 312;
constexpr uint32_t QV_TEAM_USERID_BANNED = 313;
constexpr uint32_t QV_TEAM_EMPTY = 314;
constexpr uint32_t QV_INVALID_TEAM_PROFILE_QUERY_ID = 315;
constexpr uint32_t QV_TEAMNAME_TOO_SHORT = 316;
constexpr uint32_t QV_UNIQUE_PROFILE_DATA_EXISTS_ALREADY = 317;
constexpr uint32_t QV_APPLICATION_EXISTS = 318;
constexpr uint32_t QV_APPLICATIONS_MAX_EXCEEDED = 319;
constexpr uint32_t QV_PAGE_SIZE_LIMIT_EXCEEDED = 320;
constexpr uint32_t QV_APPLICATION_REJECTED_EXISTS = 321;
constexpr uint32_t QV_APPLICATION_WITHDRAWN_EXISTS = 322;
constexpr uint32_t QV_APPLICATION_DOES_NOT_EXIST = 323;
constexpr uint32_t QV_APPLICATION_INVALID_STATE = 324;
constexpr uint32_t QV_MEMBER_BAN_EXISTS = 325;
constexpr uint32_t QV_MEMBER_BAN_DOES_NOT_EXIST = 326;
constexpr uint32_t QV_OWNER_BAN_FORBIDDEN = 327;
constexpr uint32_t QV_INVALID_ACCOUNT_TYPE = 328;
constexpr uint32_t QV_CONFIGURED_ACCOUNT_TYPE_NOT_FOUND = 329;
constexpr uint32_t QV_OWNER_OF_NON_EMPTY_TEAM = 330;
constexpr uint32_t QV_CANNOT_APPLY_TO_PIRIVATE_TEAM = 331;
constexpr uint32_t QV_MEMBER_IS_OWNER = 350;
// An auto-join the team refuses: it takes applications instead.
constexpr uint32_t QV_AUTO_JOINING_DISABLED = 351;
constexpr uint32_t QV_TEAM_SHOWCASE_DISABLED = 352;
constexpr uint32_t QV_INVALID_FILTER = 354;
constexpr uint32_t QV_INVALID_TEAM_LEADERBOARD = 355;
constexpr uint32_t QV_TEAM_LEADERBOARD_LOADING = 356;

// Every result reads its fields in wire order and fails at the first that does not read.
class qvTeamInfo : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t teamId = 0;
  char name[QV_TEAM_NAME_SIZE] = {};
  qvAccountId owner;
  uint8_t value = 0;
};

class qvTeamMember : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t teamId = 0;
  qvAccountId accountId;
  char name[QV_TEAM_NAME_SIZE] = {};
  bool flag = false;
  uint8_t value = 0;
};

class qvTeamDetails : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  uint64_t teamId = 0;
  char name[QV_TEAM_NAME_SIZE] = {};
  qvAccountId owner;
  uint8_t firstValue = 0;
  bool flag = false;
  uint32_t values[4] = {};
  uint8_t type = 0;
  uint32_t lastValue = 0;
};

// A message longer than its room keeps the first 32 bytes and its full length.
class qvTeamProposal : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  qvAccountId proposer;
  uint64_t teamId = 0;
  char name[QV_TEAM_NAME_SIZE] = {};
  char secondName[QV_TEAM_NAME_SIZE] = {};
  char message[QV_TEAM_MESSAGE_SIZE] = {};
  uint32_t messageLength = 0;
};

// A state past QV_TEAM_APPLICATION_STATE_MAX fails the read and is not stored.
class qvTeamApplication : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }

  qvAccountId applicant;
  char name[QV_TEAM_NAME_SIZE] = {};
  uint64_t teamId = 0;
  char message[QV_TEAM_MESSAGE_SIZE] = {};
  uint32_t messageLength = 0;
  uint32_t state = 0;
  uint32_t lastValue = 0;
};

// The public profile as far as the middleware knows it; the game's own profiles add fields.
class qvTeamProfile : public qvTaskResult, public qvSerializable {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer&) override { return true; }

  uint64_t teamId = 0;
};

// One condition of a team search.
class qvTeamSearchFilter : public qvSerializable {
 public:
  bool serialize(qvByteBuffer& buffer) override;
  uint32_t getSerializedSize() override { return 276; }
  bool deserialize(qvReference<qvByteBuffer>) { return true; }

  char field[QV_TEAM_FILTER_FIELD_SIZE] = {};
  char op[QV_TEAM_FILTER_OPERATOR_SIZE] = {};
  char value[QV_TEAM_FILTER_VALUE_SIZE] = {};
};

// The names the groups code gives the result objects it keeps.
using TeamMembership = qvTeamInfo;
using TeamInfo = qvTeamDetails;
using TeamMember = qvTeamMember;
using TeamApplication = qvTeamApplication;
using TeamSearchFilter = qvTeamSearchFilter;

class qvTeamsService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The context name is cut to 15 characters; null is the empty name. Every request starts with it.
  qvTeamsService(qvRemoteTaskManager* manager, const char* contextName);
  virtual ~qvTeamsService() = default;
  const char* getContextName() const { return m_contextName; }
  qvRemoteTaskManager* getTaskManager() const { return m_manager; }

  qvReference<qvRemoteTask> createTeam(const char* name, const qvAccountId& owner, qvTeamInfo* created);
  qvReference<qvRemoteTask> setTeamName(uint64_t teamId, const char* name, const qvAccountId& account);
  qvReference<qvRemoteTask> demoteMember(uint64_t teamId, const qvAccountId& member);
  qvReference<qvRemoteTask> kickMember(uint64_t teamId, const qvAccountId& member);
  qvReference<qvRemoteTask> leaveTeam(uint64_t teamId, const qvAccountId& account);
  // At most QV_TEAM_MESSAGE_SIZE bytes of the message; none is sent without one.
  qvReference<qvRemoteTask> proposeMembership(uint64_t teamId, const qvAccountId& invitee, const void* message,
                                              uint32_t size);
  qvReference<qvRemoteTask> declineProposal(uint64_t teamId, const qvAccountId& account);
  qvReference<qvRemoteTask> acceptProposal(uint64_t teamId, const qvAccountId& account);
  // One UInt64 per id, no count before them: the maximum is the number of ids.
  qvReference<qvRemoteTask> getTeamProfiles(const uint64_t* teamIds, uint32_t maximum, qvTeamProfile* profiles);
  qvReference<qvRemoteTask> getMemberProfiles(uint64_t teamId, qvTeamMemberProfile* profiles, uint32_t maximum);
  qvReference<qvRemoteTask> setTeamProfile(uint64_t teamId, qvSerializable* profile);
  qvReference<qvRemoteTask> setMemberProfile(uint64_t teamId, qvSerializable* profile);
  qvReference<qvRemoteTask> getMemberships(const qvAccountId& account, uint32_t maximum, uint32_t start,
                                           qvTeamInfo* teams);
  qvReference<qvRemoteTask> getMembers(uint64_t teamId, uint32_t start, uint32_t maximum, qvTeamMember* members);
  qvReference<qvRemoteTask> getMembersWithFlag(uint64_t teamId, uint32_t start, uint32_t maximum, bool flag,
                                               qvTeamMember* members);
  qvReference<qvRemoteTask> promoteMember(uint64_t teamId, const qvAccountId& member);
  qvReference<qvRemoteTask> transferOwnership(uint64_t teamId, const qvAccountId& newOwner);
  qvReference<qvRemoteTask> getProposals(uint32_t maximum, const qvAccountId& account, qvTeamProposal* proposals);
  qvReference<qvRemoteTask> getTeamsOfUser(const qvAccountId& user, uint32_t maximum, uint32_t start,
                                           qvTeamInfo* teams);
  qvReference<qvRemoteTask> applyToJoin(uint64_t teamId, uint64_t secondId, const qvAccountId& account,
                                        const void* message, uint32_t size);
  qvReference<qvRemoteTask> acceptApplication(uint64_t teamId, const qvAccountId& applicant);
  qvReference<qvRemoteTask> rejectApplication(uint64_t teamId, const qvAccountId& applicant);
  qvReference<qvRemoteTask> autoJoin(uint64_t teamId, const qvAccountId& account);
  qvReference<qvRemoteTask> setAutoJoin(uint64_t teamId, bool allowed);
  // The states asked for, in this order: 1 for the first flag, 2 for the second, 0 for the third.
  qvReference<qvRemoteTask> getApplications(const uint64_t* teamIds, uint32_t teamCount, uint32_t start,
                                            uint32_t maximum, bool first, bool second, bool third,
                                            qvTeamApplication* applications);
  // Each filter list goes with its count; a null list sends the count alone.
  qvReference<qvRemoteTask> searchTeams(const qvAccountId& account, uint32_t start, uint32_t maximum,
                                        const char* sortField, const char* sortOrder, bool flag, const uint64_t* ids,
                                        uint32_t idCount, qvTeamSearchFilter* filters, uint32_t filterCount,
                                        qvTeamSearchFilter* secondFilters, uint32_t secondFilterCount,
                                        qvTeamDetails* results);
  qvReference<qvRemoteTask> createTeamWithFlag(const char* name, const qvAccountId& owner, bool flag,
                                               qvTeamDetails* created);

 private:
  qvRemoteTaskManager* m_manager;
  char m_contextName[QV_CONTEXT_NAME_SIZE] = {};
};
