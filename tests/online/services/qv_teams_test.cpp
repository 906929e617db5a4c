// The teams service: what each task puts on the wire after the context name, the calls whose
// precondition fails and send nothing, and the results the test lobby's answers leave.

#include "online/services/qv_teams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_account_services.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

class QvTeamsTest : public q7test::QvMemoryTest {};

// The service's context name is cut to 15 characters: every request starts with those.
const char* const kContext = "clans_and_groups_of_the_title";
const std::string kKept = std::string(kContext).substr(0, 15);

void Account(qvByteBuffer& b, uint64_t id, const char* type) {
  b.writeUInt64(id);
  b.writeString(type, QV_ACCOUNT_TYPE_SIZE);
}

std::string Request(uint8_t task, const std::function<void(qvByteBuffer&)>& parameters) {
  return q7test::QvRequestHex(QV_TEAMS_SERVICE, task, [&](qvByteBuffer& b) {
    b.writeString(kKept.c_str(), QV_CONTEXT_NAME_SIZE);
    parameters(b);
  });
}

void Filter(qvByteBuffer& b, const char* field, const char* op, const char* value) {
  b.writeString(field, 64);
  b.writeString(op, 10);
  b.writeString(value, 64);
}

TEST_F(QvTeamsTest, EachTaskWritesTheContextNameThenItsParametersInOrder) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvTeamsService teams(&manager, kContext);
  const qvAccountId member(0x501, "steam");
  const qvAccountId none;
  const std::string message(40, 'm');
  const std::string kept(32, 'm');
  const std::string longName(70, 'n');
  const uint64_t ids[] = {11, 12, 13};
  qvTeamInfo info[10];
  qvTeamDetails details[20];
  qvTeamMember members[20];
  qvTeamProposal proposals[10];
  qvTeamApplication applications[16];
  qvTeamProfile profiles[3];
  qvTeamMemberProfile memberProfiles[4];
  qvTeamSearchFilter filter;
  strcpy(filter.field, "teamName");
  strcpy(filter.op, "LIKE");
  strcpy(filter.value, "%abc%");

  const q7test::QvSentCase cases[] = {
      {"30 create, the name within its 64 bytes", [&] { return teams.createTeam(longName.c_str(), member, &info[0]); },
       Request(30, [&](qvByteBuffer& b) { b.writeString(longName.c_str(), 64), Account(b, 0x501, "steam"); }),
       &info[0]},
      {"31 set the name", [&] { return teams.setTeamName(7, "Renamed", none); },
       Request(31, [](qvByteBuffer& b) { b.writeUInt64(7), b.writeString("Renamed", 64), Account(b, 0, ""); }),
       nullptr},
      {"32 demote", [&] { return teams.demoteMember(7, member); },
       Request(32, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0x501, "steam"); }), nullptr},
      {"33 kick", [&] { return teams.kickMember(7, member); },
       Request(33, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0x501, "steam"); }), nullptr},
      {"34 leave with the empty account is sent", [&] { return teams.leaveTeam(7, none); },
       Request(34, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0, ""); }), nullptr},
      {"35 a 40-byte message sends its first 32",
       [&] { return teams.proposeMembership(7, member, message.data(), 40); },
       Request(35, [&](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0x501, "steam"), b.writeBlob(kept.data(), 32); }),
       nullptr},
      {"35 without a message sends none", [&] { return teams.proposeMembership(7, member, nullptr, 40); },
       Request(35, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0x501, "steam"); }), nullptr},
      {"36 decline", [&] { return teams.declineProposal(7, none); },
       Request(36, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0, ""); }), nullptr},
      {"37 accept", [&] { return teams.acceptProposal(7, none); },
       Request(37, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0, ""); }), nullptr},
      {"38 three ids and no count", [&] { return teams.getTeamProfiles(ids, 3, profiles); },
       Request(38, [](qvByteBuffer& b) { b.writeUInt64(11), b.writeUInt64(12), b.writeUInt64(13); }), &profiles[0]},
      {"41 member profiles", [&] { return teams.getMemberProfiles(7, memberProfiles, 4); },
       Request(41, [](qvByteBuffer& b) { b.writeUInt64(7); }), &memberProfiles[0]},
      {"42 a team profile's base writes nothing", [&] { return teams.setTeamProfile(7, &profiles[0]); },
       Request(42, [](qvByteBuffer& b) { b.writeUInt64(7); }), nullptr},
      {"45 member profile", [&] { return teams.setMemberProfile(7, &memberProfiles[0]); },
       Request(45, [](qvByteBuffer& b) { b.writeUInt64(7); }), nullptr},
      {"46 memberships: account, maximum, start", [&] { return teams.getMemberships(none, 10, 0, info); },
       Request(46, [](qvByteBuffer& b) { Account(b, 0, ""), b.writeUInt32(10), b.writeUInt32(0); }), &info[0]},
      {"47 members: start before maximum", [&] { return teams.getMembers(7, 5, 100, members); },
       Request(47, [](qvByteBuffer& b) { b.writeUInt64(7), b.writeUInt32(5), b.writeUInt32(100); }), &members[0]},
      {"47 with the trailing flag", [&] { return teams.getMembersWithFlag(7, 0, 20, true, members); },
       Request(47, [](qvByteBuffer& b) { b.writeUInt64(7), b.writeUInt32(0), b.writeUInt32(20), b.writeBool(true); }),
       &members[0]},
      {"50 promote", [&] { return teams.promoteMember(7, member); },
       Request(50, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0x501, "steam"); }), nullptr},
      {"51 transfer", [&] { return teams.transferOwnership(7, member); },
       Request(51, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0x501, "steam"); }), nullptr},
      {"53 proposals: maximum before the account", [&] { return teams.getProposals(10, none, proposals); },
       Request(53, [](qvByteBuffer& b) { b.writeUInt32(10), Account(b, 0, ""); }), &proposals[0]},
      {"56 teams of a user", [&] { return teams.getTeamsOfUser(member, 1, 0, info); },
       Request(56, [](qvByteBuffer& b) { Account(b, 0x501, "steam"), b.writeUInt32(1), b.writeUInt32(0); }), &info[0]},
      {"63 apply, no message", [&] { return teams.applyToJoin(7, 0, none, nullptr, 0); },
       Request(63, [](qvByteBuffer& b) { b.writeUInt64(7), b.writeUInt64(0), Account(b, 0, ""); }), nullptr},
      {"65 accept an application", [&] { return teams.acceptApplication(7, member); },
       Request(65, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0x501, "steam"); }), nullptr},
      {"66 reject an application", [&] { return teams.rejectApplication(7, member); },
       Request(66, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0x501, "steam"); }), nullptr},
      {"68 auto-join", [&] { return teams.autoJoin(7, none); },
       Request(68, [](qvByteBuffer& b) { b.writeUInt64(7), Account(b, 0, ""); }), nullptr},
      {"91 set auto-join", [&] { return teams.setAutoJoin(7, false); },
       Request(91, [](qvByteBuffer& b) { b.writeUInt64(7), b.writeBool(false); }), nullptr},
      {"93 three flags: k = 3 and the states 1, 2, 0",
       [&] { return teams.getApplications(ids, 2, 0, 16, true, true, true, applications); },
       Request(93,
               [](qvByteBuffer& b) {
                 b.writeUInt32(2), b.writeUInt64(11), b.writeUInt64(12), b.writeUInt32(0), b.writeUInt32(16);
                 b.writeUInt32(3), b.writeUInt32(1), b.writeUInt32(2), b.writeUInt32(0);
               }),
       &applications[0]},
      {"93 only the third flag, no id list",
       [&] { return teams.getApplications(nullptr, 5, 0, 16, false, false, true, applications); },
       Request(93,
               [](qvByteBuffer& b) {
                 b.writeUInt32(0), b.writeUInt32(0), b.writeUInt32(16), b.writeUInt32(1), b.writeUInt32(0);
               }),
       &applications[0]},
      {"120 no ids, one filter, no second filters",
       [&] {
         return teams.searchTeams(member, 0, 20, "teamID", "DESC", false, nullptr, 0, &filter, 1, nullptr, 0, details);
       },
       Request(120,
               [](qvByteBuffer& b) {
                 Account(b, 0x501, "steam"), b.writeUInt32(0), b.writeUInt32(20), b.writeString("teamID", 64);
                 b.writeString("DESC", 5), b.writeBool(false), b.writeUInt32(0);
                 b.writeUInt32(1), Filter(b, "teamName", "LIKE", "%abc%"), b.writeUInt32(0);
               }),
       &details[0]},
      {"120 a null filter list sends its count alone",
       [&] {
         return teams.searchTeams(member, 0, 20, "teamID", "DESC", true, ids, 1, nullptr, 2, nullptr, 0, details);
       },
       Request(120,
               [](qvByteBuffer& b) {
                 Account(b, 0x501, "steam"), b.writeUInt32(0), b.writeUInt32(20), b.writeString("teamID", 64);
                 b.writeString("DESC", 5), b.writeBool(true), b.writeUInt32(1), b.writeUInt64(11);
                 b.writeUInt32(2), b.writeUInt32(0);
               }),
       &details[0]},
      {"122 create with the flag", [&] { return teams.createTeamWithFlag("Group", none, true, &details[0]); },
       Request(122, [](qvByteBuffer& b) { b.writeString("Group", 64), Account(b, 0, ""), b.writeBool(true); }),
       &details[0]},
  };
  q7test::ExpectEachSentOnce(*connection, cases);
}

TEST_F(QvTeamsTest, AnUnmetPreconditionSendsNothingAndGivesNoTask) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvTeamsService teams(&manager, "");
  const qvAccountId member(0x501, "steam");
  const qvAccountId none;
  const qvAccountId typedOnly(0, "steam");
  const uint64_t ids[] = {1};
  qvTeamInfo info;
  qvTeamDetails details;
  qvTeamMember members[2];
  qvTeamProfile profile;
  struct Case {
    const char* name;
    std::function<qvReference<qvRemoteTask>()> call;
  } const cases[] = {
      {"kick in team 0", [&] { return teams.kickMember(0, member); }},
      {"kick the empty account", [&] { return teams.kickMember(7, none); }},
      {"create without a name", [&] { return teams.createTeam(nullptr, member, &info); }},
      {"create without a result", [&] { return teams.createTeamWithFlag("Group", member, true, nullptr); }},
      {"rename without a name", [&] { return teams.setTeamName(7, nullptr, member); }},
      {"leave team 0", [&] { return teams.leaveTeam(0, none); }},
      {"propose to nobody", [&] { return teams.proposeMembership(7, none, "hi", 2); }},
      {"profiles of no ids", [&] { return teams.getTeamProfiles(nullptr, 3, &profile); }},
      {"profiles of 0 ids", [&] { return teams.getTeamProfiles(ids, 0, &profile); }},
      {"set no profile", [&] { return teams.setTeamProfile(7, nullptr); }},
      {"members of team 0", [&] { return teams.getMembersWithFlag(0, 0, 2, false, members); }},
      {"no members asked for", [&] { return teams.getMembers(7, 0, 0, members); }},
      {"memberships, maximum 0", [&] { return teams.getMemberships(none, 0, 0, &info); }},
      {"teams of the empty user", [&] { return teams.getTeamsOfUser(none, 1, 0, &info); }},
      {"apply to team 0", [&] { return teams.applyToJoin(0, 0, none, nullptr, 0); }},
      {"accept nobody's application", [&] { return teams.acceptApplication(7, none); }},
      {"applications, maximum 0", [&] { return teams.getApplications(ids, 1, 0, 0, true, false, false, nullptr); }},
      {"search for the empty account",
       [&] { return teams.searchTeams(none, 0, 20, "teamID", "DESC", false, nullptr, 0, nullptr, 0, nullptr, 0, &details); }},
      {"transfer to nobody", [&] { return teams.transferOwnership(7, none); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.name;
  }
  EXPECT_TRUE(connection->sent.empty());
  // An account with a type but id 0 is not empty.
  EXPECT_TRUE(teams.kickMember(7, typedOnly));
  EXPECT_EQ(connection->sent.size(), 1u);
}

class QvTeamsLobbyTest : public q7test::QvLoggedInLobbyTest {
 protected:
  qvTeamsService* Teams() { return service.getTeamsService(""); }
};

void Application(qvByteBuffer& b, uint64_t applicant, const char* name, uint64_t team, const std::string& message,
                 uint8_t state) {
  Account(b, applicant, "steam");
  b.writeString(name, 64);
  b.writeUInt64(team);
  b.writeBlob(message.data(), static_cast<uint32_t>(message.size()));
  b.writeUChar8(state);
  b.writeUInt32(9);
}

TEST_F(QvTeamsLobbyTest, ApplicationsReadUpToState2AndAStateOf3FailsTheResults) {
  ASSERT_NE(Teams(), nullptr);
  EXPECT_EQ(service.getTeamsService(""), Teams()) << "one object per context name";
  const uint64_t team = 0x77;
  const std::string message(40, 'q');
  struct Case {
    uint8_t state;
    uint32_t status;
  } const cases[] = {{0, QV_TASK_DONE}, {2, QV_TASK_DONE}, {3, QV_TASK_FAILED}, {200, QV_TASK_FAILED}};
  for (const Case& c : cases) {
    Answer({{2, [&](qvByteBuffer& b) {
               Application(b, 0x601, "First", team, "hi", 1);
               Application(b, 0x602, "Second", team, message, c.state);
             }}});
    qvTeamApplication applications[16];
    qvReference<qvRemoteTask> task = Teams()->getApplications(&team, 1, 0, 16, true, true, false, applications);
    ASSERT_EQ(Finish(task), c.status) << int(c.state);
    EXPECT_EQ(applications[0].applicant.id, 0x601u);
    EXPECT_EQ(applications[0].state, 1u);
    EXPECT_EQ(std::string(applications[0].message, applications[0].messageLength), "hi");
    if (c.status != QV_TASK_DONE) {
      EXPECT_EQ(task->getErrorCode(), QV_HANDLE_TASK_FAILED);
      EXPECT_EQ(applications[1].state, 0u) << "a refused state is not stored";
      continue;
    }
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(task->getTotalNumResults(), 2u);
    EXPECT_STREQ(applications[1].name, "Second");
    EXPECT_EQ(applications[1].state, c.state);
    EXPECT_EQ(applications[1].messageLength, 40u) << "the full length beside the 32 bytes kept";
    EXPECT_EQ(std::string(applications[1].message, 32), message.substr(0, 32));
    EXPECT_EQ(applications[1].lastValue, 9u);
  }
}

TEST_F(QvTeamsLobbyTest, TeamResultsReadInWireOrderAndAShortBodyFails) {
  ASSERT_NE(Teams(), nullptr);
  const auto details = [](qvByteBuffer& b) {
    b.writeUInt64(0x4455);
    b.writeString("Group", 64);
    Account(b, 0x501, "steam");
    b.writeUChar8(4);
    b.writeBool(true);
    for (uint32_t v : {10u, 20u, 30u, 40u}) b.writeUInt32(v);
    b.writeUChar8(3);
  };
  Answer({{1, [&](qvByteBuffer& b) { details(b), b.writeUInt32(77); }}});
  qvTeamDetails created;
  ASSERT_EQ(Finish(Teams()->createTeamWithFlag("Group", qvAccountId(), true, &created)), QV_TASK_DONE);
  EXPECT_EQ(created.teamId, 0x4455u);
  EXPECT_STREQ(created.name, "Group");
  EXPECT_EQ(created.owner.id, 0x501u);
  EXPECT_STREQ(created.owner.type, "steam");
  EXPECT_EQ(created.firstValue, 4);
  EXPECT_TRUE(created.flag);
  EXPECT_EQ(created.values[3], 40u);
  EXPECT_EQ(created.type, 3);
  EXPECT_EQ(created.lastValue, 77u);

  // The last UInt32 missing: the read fails and so does the task.
  Answer({{1, [&](qvByteBuffer& b) { details(b); }}});
  qvTeamDetails shortOne;
  qvReference<qvRemoteTask> task = Teams()->createTeamWithFlag("Group", qvAccountId(), true, &shortOne);
  EXPECT_EQ(Finish(task), QV_TASK_FAILED);

  // Proposals and members: a 40-byte message keeps 32 bytes; the flag and byte after the name.
  Answer({{1,
           [](qvByteBuffer& b) {
             Account(b, 0x701, "psn");
             b.writeUInt64(0x88);
             b.writeString("Clan", 64);
             b.writeString("Second", 64);
             const std::string message(40, 'p');
             b.writeBlob(message.data(), 40);
           }},
          {1, [](qvByteBuffer& b) {
             b.writeUInt64(0x88);
             Account(b, 0x702, "steam");
             b.writeString("Member", 64);
             b.writeBool(true);
             b.writeUChar8(6);
           }}});
  qvTeamProposal proposal;
  qvTeamMember member;
  qvReference<qvRemoteTask> proposals = Teams()->getProposals(1, qvAccountId(), &proposal);
  qvReference<qvRemoteTask> members = Teams()->getMembers(0x88, 0, 1, &member);
  ASSERT_EQ(Finish(proposals), QV_TASK_DONE);
  ASSERT_EQ(Finish(members), QV_TASK_DONE);
  EXPECT_EQ(proposal.proposer.id, 0x701u);
  EXPECT_STREQ(proposal.secondName, "Second");
  EXPECT_EQ(proposal.messageLength, 40u);
  EXPECT_EQ(member.accountId.id, 0x702u);
  EXPECT_STREQ(member.name, "Member");
  EXPECT_TRUE(member.flag);
  EXPECT_EQ(member.value, 6);

  // A service error reaches the task.
  Script("{\"code\": 351}");
  EXPECT_EQ(Finish(Teams()->autoJoin(0x88, qvAccountId())), QV_TASK_FAILED);
}

}  // namespace
