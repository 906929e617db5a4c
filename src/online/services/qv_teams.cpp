#include "online/services/qv_teams.h"

#include <cstdio>

#include "online/services/qv_account_services.h"
#include "online/services/qv_services_local.h"

namespace {

bool IsEmpty(const qvAccountId& account) { return account.id == 0 && account.type[0] == '\0'; }

// A request of the service with the context name written first.
class TeamsRequest : public qvTaskRequest {
 public:
  TeamsRequest(uint8_t task, const char* contextName)
      : qvTaskRequest(QV_TEAMS_SERVICE, task, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM) {
    addString(contextName, QV_CONTEXT_NAME_SIZE);
  }
};

qvReference<qvRemoteTask> Start(qvRemoteTaskManager* manager, qvTaskRequest& request, qvTaskResult* results = nullptr,
                                uint32_t maximum = 0) {
  if (results) request.bindResults(results, maximum);
  return qvServices_Start(manager, request);
}

// The requests of a team id and one account.
qvReference<qvRemoteTask> TeamAndAccount(qvRemoteTaskManager* manager, const char* context, uint8_t task,
                                         uint64_t teamId, const qvAccountId& account) {
  TeamsRequest request(task, context);
  request.addUInt64(teamId);
  request.addAccountId(account);
  return Start(manager, request);
}

qvReference<qvRemoteTask> TeamAndProfile(qvRemoteTaskManager* manager, const char* context, uint8_t task,
                                         uint64_t teamId, qvSerializable* profile) {
  if (!manager || teamId == 0 || !profile) return {};
  TeamsRequest request(task, context);
  request.addUInt64(teamId);
  request.addSerializable(*profile);
  return Start(manager, request);
}

bool AddMessage(qvTaskRequest& request, const void* message, uint32_t size) {
  if (!message) return true;
  return request.addBlob(message, size < QV_TEAM_MESSAGE_SIZE ? size : QV_TEAM_MESSAGE_SIZE);
}

bool AddFilters(qvTaskRequest& request, qvTeamSearchFilter* filters, uint32_t count) {
  if (!request.addUInt32(count)) return false;
  for (uint32_t i = 0; filters && i < count; i++) {
    if (!request.addSerializable(filters[i])) return false;
  }
  return true;
}

bool ReadMessage(qvByteBuffer& buffer, char (&message)[QV_TEAM_MESSAGE_SIZE], uint32_t& length) {
  length = QV_TEAM_MESSAGE_SIZE;
  return qvServices_ReadRecord(buffer, message, length);
}

}  // namespace

bool qvTeamInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(teamId) && buffer->readString(name, sizeof(name)) && owner.deserialize(*buffer) &&
         buffer->readUChar8(value);
}

bool qvTeamMember::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(teamId) && accountId.deserialize(*buffer) &&
         buffer->readString(name, sizeof(name)) && buffer->readBool(flag) && buffer->readUChar8(value);
}

bool qvTeamDetails::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer || !buffer->readUInt64(teamId) || !buffer->readString(name, sizeof(name)) || !owner.deserialize(*buffer) ||
      !buffer->readUChar8(firstValue) || !buffer->readBool(flag))
    return false;
  for (uint32_t& v : values) {
    if (!buffer->readUInt32(v)) return false;
  }
  return buffer->readUChar8(type) && buffer->readUInt32(lastValue);
}

bool qvTeamProposal::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && proposer.deserialize(*buffer) && buffer->readUInt64(teamId) &&
         buffer->readString(name, sizeof(name)) && buffer->readString(secondName, sizeof(secondName)) &&
         ReadMessage(*buffer, message, messageLength);
}

bool qvTeamApplication::deserialize(qvReference<qvByteBuffer> buffer) {
  uint8_t read = 0;
  if (!buffer || !applicant.deserialize(*buffer) || !buffer->readString(name, sizeof(name)) ||
      !buffer->readUInt64(teamId) || !ReadMessage(*buffer, message, messageLength) || !buffer->readUChar8(read))
    return false;
  if (read > QV_TEAM_APPLICATION_STATE_MAX) {
    qvLogMessage("qvTeamApplication: state %u is none the service knows", read);
    return false;
  }
  state = read;
  return buffer->readUInt32(lastValue);
}

bool qvTeamProfile::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && buffer->readUInt64(teamId); }

bool qvTeamSearchFilter::serialize(qvByteBuffer& buffer) {
  return buffer.writeString(field, QV_TEAM_FILTER_FIELD_SIZE) && buffer.writeString(op, QV_TEAM_FILTER_OPERATOR_SIZE) &&
         buffer.writeString(value, QV_TEAM_FILTER_VALUE_SIZE);
}

qvTeamsService::qvTeamsService(qvRemoteTaskManager* manager, const char* contextName) : m_manager(manager) {
  snprintf(m_contextName, sizeof(m_contextName), "%s", contextName ? contextName : "");
}

qvReference<qvRemoteTask> qvTeamsService::createTeam(const char* name, const qvAccountId& owner,
                                                     qvTeamInfo* created) {
  if (!m_manager || !name || !created) return {};
  TeamsRequest request(30, m_contextName);
  request.addString(name, QV_TEAM_NAME_SIZE);
  request.addAccountId(owner);
  return Start(m_manager, request, created, 1);
}

qvReference<qvRemoteTask> qvTeamsService::setTeamName(uint64_t teamId, const char* name, const qvAccountId& account) {
  if (!m_manager || teamId == 0 || !name) return {};
  TeamsRequest request(31, m_contextName);
  request.addUInt64(teamId);
  request.addString(name, QV_TEAM_NAME_SIZE);
  request.addAccountId(account);
  return Start(m_manager, request);
}

qvReference<qvRemoteTask> qvTeamsService::demoteMember(uint64_t teamId, const qvAccountId& member) {
  if (!m_manager || teamId == 0 || IsEmpty(member)) return {};
  return TeamAndAccount(m_manager, m_contextName, 32, teamId, member);
}

qvReference<qvRemoteTask> qvTeamsService::kickMember(uint64_t teamId, const qvAccountId& member) {
  if (!m_manager || teamId == 0 || IsEmpty(member)) return {};
  return TeamAndAccount(m_manager, m_contextName, 33, teamId, member);
}

qvReference<qvRemoteTask> qvTeamsService::leaveTeam(uint64_t teamId, const qvAccountId& account) {
  if (!m_manager || teamId == 0) return {};
  return TeamAndAccount(m_manager, m_contextName, 34, teamId, account);
}

qvReference<qvRemoteTask> qvTeamsService::proposeMembership(uint64_t teamId, const qvAccountId& invitee,
                                                            const void* message, uint32_t size) {
  if (!m_manager || teamId == 0 || IsEmpty(invitee)) return {};
  TeamsRequest request(35, m_contextName);
  request.addUInt64(teamId);
  request.addAccountId(invitee);
  AddMessage(request, message, size);
  return Start(m_manager, request);
}

qvReference<qvRemoteTask> qvTeamsService::declineProposal(uint64_t teamId, const qvAccountId& account) {
  if (!m_manager || teamId == 0) return {};
  return TeamAndAccount(m_manager, m_contextName, 36, teamId, account);
}

qvReference<qvRemoteTask> qvTeamsService::acceptProposal(uint64_t teamId, const qvAccountId& account) {
  if (!m_manager || teamId == 0) return {};
  return TeamAndAccount(m_manager, m_contextName, 37, teamId, account);
}

qvReference<qvRemoteTask> qvTeamsService::getTeamProfiles(const uint64_t* teamIds, uint32_t maximum,
                                                          qvTeamProfile* profiles) {
  if (!m_manager || !teamIds || maximum == 0) return {};
  TeamsRequest request(38, m_contextName);
  for (uint32_t i = 0; i < maximum; i++) request.addUInt64(teamIds[i]);
  return Start(m_manager, request, profiles, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::getMemberProfiles(uint64_t teamId, qvTeamMemberProfile* profiles,
                                                            uint32_t maximum) {
  if (!m_manager || teamId == 0 || maximum == 0) return {};
  TeamsRequest request(41, m_contextName);
  request.addUInt64(teamId);
  return Start(m_manager, request, profiles, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::setTeamProfile(uint64_t teamId, qvSerializable* profile) {
  return TeamAndProfile(m_manager, m_contextName, 42, teamId, profile);
}

qvReference<qvRemoteTask> qvTeamsService::setMemberProfile(uint64_t teamId, qvSerializable* profile) {
  return TeamAndProfile(m_manager, m_contextName, 45, teamId, profile);
}

qvReference<qvRemoteTask> qvTeamsService::getMemberships(const qvAccountId& account, uint32_t maximum, uint32_t start,
                                                         qvTeamInfo* teams) {
  if (!m_manager || maximum == 0) return {};
  TeamsRequest request(46, m_contextName);
  request.addAccountId(account);
  request.addUInt32(maximum);
  request.addUInt32(start);
  return Start(m_manager, request, teams, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::getMembers(uint64_t teamId, uint32_t start, uint32_t maximum,
                                                     qvTeamMember* members) {
  if (!m_manager || teamId == 0 || maximum == 0) return {};
  TeamsRequest request(47, m_contextName);
  request.addUInt64(teamId);
  request.addUInt32(start);
  request.addUInt32(maximum);
  return Start(m_manager, request, members, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::getMembersWithFlag(uint64_t teamId, uint32_t start, uint32_t maximum,
                                                             bool flag, qvTeamMember* members) {
  if (!m_manager || teamId == 0 || maximum == 0) return {};
  TeamsRequest request(47, m_contextName);
  request.addUInt64(teamId);
  request.addUInt32(start);
  request.addUInt32(maximum);
  request.addBool(flag);
  return Start(m_manager, request, members, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::promoteMember(uint64_t teamId, const qvAccountId& member) {
  if (!m_manager || teamId == 0 || IsEmpty(member)) return {};
  return TeamAndAccount(m_manager, m_contextName, 50, teamId, member);
}

qvReference<qvRemoteTask> qvTeamsService::transferOwnership(uint64_t teamId, const qvAccountId& newOwner) {
  if (!m_manager || teamId == 0 || IsEmpty(newOwner)) return {};
  return TeamAndAccount(m_manager, m_contextName, 51, teamId, newOwner);
}

qvReference<qvRemoteTask> qvTeamsService::getProposals(uint32_t maximum, const qvAccountId& account,
                                                       qvTeamProposal* proposals) {
  if (!m_manager || maximum == 0) return {};
  TeamsRequest request(53, m_contextName);
  request.addUInt32(maximum);
  request.addAccountId(account);
  return Start(m_manager, request, proposals, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::getTeamsOfUser(const qvAccountId& user, uint32_t maximum, uint32_t start,
                                                         qvTeamInfo* teams) {
  if (!m_manager || IsEmpty(user) || maximum == 0) return {};
  TeamsRequest request(56, m_contextName);
  request.addAccountId(user);
  request.addUInt32(maximum);
  request.addUInt32(start);
  return Start(m_manager, request, teams, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::applyToJoin(uint64_t teamId, uint64_t secondId, const qvAccountId& account,
                                                      const void* message, uint32_t size) {
  if (!m_manager || teamId == 0) return {};
  TeamsRequest request(63, m_contextName);
  request.addUInt64(teamId);
  request.addUInt64(secondId);
  request.addAccountId(account);
  AddMessage(request, message, size);
  return Start(m_manager, request);
}

qvReference<qvRemoteTask> qvTeamsService::acceptApplication(uint64_t teamId, const qvAccountId& applicant) {
  if (!m_manager || teamId == 0 || IsEmpty(applicant)) return {};
  return TeamAndAccount(m_manager, m_contextName, 65, teamId, applicant);
}

qvReference<qvRemoteTask> qvTeamsService::rejectApplication(uint64_t teamId, const qvAccountId& applicant) {
  if (!m_manager || teamId == 0 || IsEmpty(applicant)) return {};
  return TeamAndAccount(m_manager, m_contextName, 66, teamId, applicant);
}

qvReference<qvRemoteTask> qvTeamsService::autoJoin(uint64_t teamId, const qvAccountId& account) {
  if (!m_manager || teamId == 0) return {};
  return TeamAndAccount(m_manager, m_contextName, 68, teamId, account);
}

qvReference<qvRemoteTask> qvTeamsService::setAutoJoin(uint64_t teamId, bool allowed) {
  if (!m_manager) return {};
  TeamsRequest request(91, m_contextName);
  request.addUInt64(teamId);
  request.addBool(allowed);
  return Start(m_manager, request);
}

qvReference<qvRemoteTask> qvTeamsService::getApplications(const uint64_t* teamIds, uint32_t teamCount, uint32_t start,
                                                          uint32_t maximum, bool first, bool second, bool third,
                                                          qvTeamApplication* applications) {
  if (!m_manager || maximum == 0) return {};
  if (!teamIds) teamCount = 0;
  uint32_t states[3];
  uint32_t k = 0;
  if (first) states[k++] = 1;
  if (second) states[k++] = 2;
  if (third) states[k++] = 0;
  TeamsRequest request(93, m_contextName);
  request.addUInt32(teamCount);
  for (uint32_t i = 0; i < teamCount; i++) request.addUInt64(teamIds[i]);
  request.addUInt32(start);
  request.addUInt32(maximum);
  request.addUInt32(k);
  for (uint32_t i = 0; i < k; i++) request.addUInt32(states[i]);
  return Start(m_manager, request, applications, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::searchTeams(const qvAccountId& account, uint32_t start, uint32_t maximum,
                                                      const char* sortField, const char* sortOrder, bool flag,
                                                      const uint64_t* ids, uint32_t idCount,
                                                      qvTeamSearchFilter* filters, uint32_t filterCount,
                                                      qvTeamSearchFilter* secondFilters, uint32_t secondFilterCount,
                                                      qvTeamDetails* results) {
  if (!m_manager || IsEmpty(account) || maximum == 0) return {};
  if (!ids) idCount = 0;
  TeamsRequest request(120, m_contextName);
  request.addAccountId(account);
  request.addUInt32(start);
  request.addUInt32(maximum);
  request.addString(sortField ? sortField : "", QV_TEAM_SORT_FIELD_MAX);
  request.addString(sortOrder ? sortOrder : "", QV_TEAM_SORT_ORDER_MAX);
  request.addBool(flag);
  request.addUInt32(idCount);
  for (uint32_t i = 0; i < idCount; i++) request.addUInt64(ids[i]);
  AddFilters(request, filters, filterCount);
  AddFilters(request, secondFilters, secondFilterCount);
  return Start(m_manager, request, results, maximum);
}

qvReference<qvRemoteTask> qvTeamsService::createTeamWithFlag(const char* name, const qvAccountId& owner, bool flag,
                                                             qvTeamDetails* created) {
  if (!m_manager || !name || !created) return {};
  TeamsRequest request(122, m_contextName);
  request.addString(name, QV_TEAM_NAME_SIZE);
  request.addAccountId(owner);
  request.addBool(flag);
  return Start(m_manager, request, created, 1);
}
