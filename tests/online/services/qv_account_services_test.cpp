// Account linking, player cards, status, team member profiles and the user message: what each
// call puts on the wire, the results they read, and calls carried to their answers by the test
// lobby.

#include "online/services/qv_account_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

class QvAccountServicesTest : public q7test::QvMemoryTest {};

using q7test::QvRequestHex;

// A game's profile: the base's id and a field of its own.
class GameProfile : public qvProfileInfo {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override {
    return qvProfileInfo::deserialize(buffer) && buffer->readInt32(rank);
  }
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override { return buffer.writeInt32(rank) && buffer.writeString(motto, 512); }

  int32_t rank = 0;
  char motto[512] = {};
};

qvReference<qvByteBuffer> Reread(const qvByteBuffer& b) { return new qvByteBuffer(b.getData(), b.getDataSize(), true); }

TEST_F(QvAccountServicesTest, EachTaskWritesItsParametersAndBindsItsResults) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvAccountLinkingService linking(&manager);
  qvService6 message(&manager);
  qvService8 cards(&manager);
  qvService68 status(&manager);
  qvService86 team(&manager);

  const std::string password(300, 'p');
  const std::vector<uint8_t> longBlob(5000, 0xA5);
  const uint8_t token[3] = {1, 2, 3};
  const uint64_t users[] = {0x1122334455667788ull, 9, 10};
  const qvAccountId accounts[] = {qvAccountId(41, "steam"), qvAccountId(42, "psn")};
  qvLinkedAccount linked[2];
  qvLinkedAccountEntry entries[100];
  qvProfileInfo profiles[3];
  qvStatusBlob statuses[2];
  qvTeamMemberProfile members[2];
  qvStatusBlob mine("online", 7);
  GameProfile own;
  own.rank = 55;
  // Longer than the object: its room is that of what it writes.
  memset(own.motto, 'm', sizeof(own.motto) - 1);

  const q7test::QvSentCase cases[] = {
      {"36/1 no blob, password cut", [&] { return linking.task1("player", password.c_str(), nullptr, 0, &linked[0]); },
       QvRequestHex(36, 1,
                    [&](qvByteBuffer& b) {
                      b.writeString("player", 100);
                      b.writeString(std::string(254, 'p').c_str(), 300);
                    }),
       &linked[0]},
      {"36/1 with a blob", [&] { return linking.task1("player", "pw", token, 3, &linked[0]); },
       QvRequestHex(36, 1,
                    [&](qvByteBuffer& b) {
                      b.writeString("player", 100);
                      b.writeString("pw", 100);
                      b.writeBlob(token, 3);
                    }),
       &linked[0]},
      {"36/3 id 0", [&] { return linking.task3(0); }, QvRequestHex(36, 3, [](qvByteBuffer&) {}), nullptr},
      {"36/3 id 5", [&] { return linking.task3(5); }, QvRequestHex(36, 3, [](qvByteBuffer& b) { b.writeUInt64(5); }),
       nullptr},
      {"36/7 the link", [&] { return linking.task7(linked, 1); }, QvRequestHex(36, 7, [](qvByteBuffer&) {}),
       &linked[0]},
      {"36/8 entries", [&] { return linking.task8(true, 77, 100, 1, entries); },
       QvRequestHex(36, 8,
                    [](qvByteBuffer& b) {
                      b.writeBool(true);
                      b.writeUInt32(77);
                      b.writeUInt32(100);
                      b.writeUChar8(1);
                    }),
       &entries[0]},
      {"6/18 blob cut to 4096", [&] { return message.task18(longBlob.data(), 5000, users, 2); },
       QvRequestHex(6, 18,
                    [&](qvByteBuffer& b) {
                      b.writeBlob(longBlob.data(), 4096);
                      b.writeUInt64(users[0]);
                      b.writeUInt64(users[1]);
                    }),
       nullptr},
      {"8/1 three profiles", [&] { return cards.task1(users, 3, profiles); },
       QvRequestHex(8, 1,
                    [&](qvByteBuffer& b) {
                      for (uint64_t u : users) b.writeUInt64(u);
                    }),
       &profiles[0]},
      {"8/3 own profile", [&] { return cards.task3(own); },
       QvRequestHex(8, 3,
                    [&](qvByteBuffer& b) {
                      b.writeInt32(55);
                      b.writeString(own.motto, 512);
                    }),
       nullptr},
      {"68/1 own status", [&] { return status.task1(mine); },
       QvRequestHex(68, 1,
                    [](qvByteBuffer& b) {
                      b.writeUInt64(0);
                      b.writeBlob("online", 7);
                    }),
       nullptr},
      {"68/2 statuses", [&] { return status.task2(users, 2, statuses); },
       QvRequestHex(68, 2, [&](qvByteBuffer& b) { b.writeUInt64(users[0]), b.writeUInt64(users[1]); }),
       &statuses[0]},
      {"86/3 two members", [&] { return team.task3(accounts, 2, members); },
       QvRequestHex(86, 3,
                    [&](qvByteBuffer& b) {
                      b.writeUInt32(2);
                      for (const qvAccountId& a : accounts) a.serialize(b);
                    }),
       &members[0]},
  };
  q7test::ExpectEachSentOnce(*connection, cases);

  // Nothing goes out: no manager, ids or accounts missing for a count, no name or password.
  connection->sent.clear();
  qvService8 unconnected(nullptr);
  EXPECT_FALSE(unconnected.task1(users, 1, profiles));
  EXPECT_FALSE(cards.task1(nullptr, 2, profiles));
  EXPECT_FALSE(team.task3(nullptr, 2, members));
  EXPECT_FALSE(message.task18(nullptr, 4, users, 1));
  EXPECT_FALSE(linking.task1(nullptr, "pw", nullptr, 0, &linked[0]));
  EXPECT_FALSE(linking.task1("player", "pw", nullptr, 2, &linked[0]));
  EXPECT_TRUE(connection->sent.empty());
}

TEST_F(QvAccountServicesTest, ResultsAreCutToTheirRoomsKeepTheFullLengthAndTheNextStartsRight) {
  const std::vector<uint8_t> data(100, 0x5C);
  const std::string longName(200, 'n');
  qvByteBuffer b(4096u, true);
  for (uint64_t id : {1ull, 2ull}) {
    b.writeUInt64(id);
    b.writeString(longName.c_str(), 256);
    b.writeUInt64(id + 10);
    b.writeString("second", 64);
    b.writeBlob(data.data(), id == 1 ? 100 : 3);
  }
  b.writeBool(true);
  b.writeBlob(data.data(), 100);
  b.writeBool(false);
  b.writeBlob(std::vector<uint8_t>(200, 7).data(), 200);
  qvReference<qvByteBuffer> answer = Reread(b);
  qvLinkedAccountEntry entries[2];
  for (qvLinkedAccountEntry& e : entries) ASSERT_TRUE(e.deserialize(answer));
  EXPECT_EQ(std::string(entries[0].firstName), longName.substr(0, QV_LINKED_NAME_SIZE - 1));
  EXPECT_EQ(entries[0].dataLength, 100u);
  EXPECT_EQ(entries[0].data[QV_LINKED_DATA_SIZE - 1], 0x5C);
  EXPECT_EQ(entries[1].firstId, 2u);
  EXPECT_EQ(entries[1].secondId, 12u);
  EXPECT_EQ(entries[1].dataLength, 3u);
  qvStatusBlob statuses[2];
  for (qvStatusBlob& s : statuses) ASSERT_TRUE(s.deserialize(answer));
  EXPECT_TRUE(statuses[0].flag);
  EXPECT_EQ(statuses[0].length, 100u);
  EXPECT_EQ(statuses[1].length, 200u);

  // A status read longer than its room goes out with the room alone; one made from more bytes
  // keeps the room.
  qvByteBuffer out(1024u, true);
  ASSERT_TRUE(statuses[1].serialize(out));
  qvReference<qvByteBuffer> back = Reread(out);
  uint8_t sent[QV_STATUS_BLOB_SIZE + 8];
  uint32_t sentLength = sizeof(sent);
  ASSERT_TRUE(back->readBlob(sent, sentLength));
  EXPECT_EQ(sentLength, QV_STATUS_BLOB_SIZE);
  qvStatusBlob made(std::vector<uint8_t>(300, 1).data(), 300);
  EXPECT_EQ(made.length, QV_STATUS_BLOB_SIZE);

  // The plain profile reads its id; a missing one fails.
  qvByteBuffer p(64u, true);
  p.writeUInt64(77);
  qvProfileInfo profile;
  ASSERT_TRUE(profile.deserialize(Reread(p)));
  EXPECT_EQ(profile.userId, 77u);
  qvByteBuffer wrong(64u, true);
  wrong.writeUInt32(77);
  EXPECT_FALSE(profile.deserialize(Reread(wrong)));
}

using QvAccountServicesLobbyTest = q7test::QvLoggedInLobbyTest;

TEST_F(QvAccountServicesLobbyTest, CallsReachTheLobbyAndTheirAnswersFillTheResults) {
  qvAccountLinkingService* linking = service.getAccountLinkingService();
  ASSERT_NE(linking, nullptr);
  EXPECT_EQ(service.getAccountLinkingService(), linking);
  ASSERT_NE(service.getService6(), nullptr);
  ASSERT_NE(service.getService8(), nullptr);
  ASSERT_NE(service.getService68(), nullptr);
  ASSERT_NE(service.getService86(), nullptr);

  Answer({{1, [](qvByteBuffer& b) { b.writeUInt64(900), b.writeString("fb friend", 128); }}});
  qvLinkedAccount link;
  EXPECT_EQ(Finish(linking->task1("player", "secret", nullptr, 0, &link)), QV_TASK_DONE);
  EXPECT_EQ(link.accountId, 900u);
  EXPECT_STREQ(link.name, "fb friend");

  // The linking service's own refusal reaches the caller as the task's code.
  ASSERT_EQ(lobby.Control(R"({"cmd": "answers", "list": [{"code": 3601}]})"), "{\"ok\": true}");
  qvReference<qvRemoteTask> refused = linking->task1("player", "wrong", nullptr, 0, &link);
  EXPECT_EQ(Finish(refused), QV_TASK_FAILED);
  EXPECT_EQ(refused->getErrorCode(), 3601u);

  Answer({{2, [](qvByteBuffer& b) { b.writeUInt64(5), b.writeUInt64(6); }},
          {2,
           [](qvByteBuffer& b) {
             b.writeBool(true), b.writeBlob("here", 5);
             b.writeBool(false), b.writeBlob("away", 5);
           }},
          {2, [](qvByteBuffer& b) { b.writeUInt64(41), b.writeUInt64(42); }},
          {1, [](qvByteBuffer& b) { b.writeUInt32(5); }}});  // no profile: the task fails
  const uint64_t users[] = {5, 6};
  qvProfileInfo profiles[2];
  EXPECT_EQ(Finish(service.getService8()->task1(users, 2, profiles)), QV_TASK_DONE);
  EXPECT_EQ(profiles[1].userId, 6u);
  qvStatusBlob statuses[2];
  EXPECT_EQ(Finish(service.getService68()->task2(users, 2, statuses)), QV_TASK_DONE);
  EXPECT_STREQ(reinterpret_cast<const char*>(statuses[1].bytes), "away");
  const qvAccountId accounts[] = {qvAccountId(41, "steam"), qvAccountId(42, "steam")};
  qvTeamMemberProfile members[2];
  EXPECT_EQ(Finish(service.getService86()->task3(accounts, 2, members)), QV_TASK_DONE);
  EXPECT_EQ(members[1].userId, 42u);
  EXPECT_EQ(Finish(service.getService8()->task1(users, 1, profiles)), QV_TASK_FAILED);

  // The message and the own status arrived as written.
  const uint64_t to[] = {77};
  EXPECT_EQ(Finish(service.getService6()->task18("hi", 3, to, 1)), QV_TASK_DONE);
  const std::string arrived = lobby.Control(R"({"cmd": "arrived"})");
  qvByteBuffer sent(256u, true);
  sent.writeBlob("hi", 3);
  sent.writeUInt64(77);
  EXPECT_NE(arrived.find(q7test::QvHex(sent)), std::string::npos);

  service.disconnect();
  EXPECT_EQ(service.getAccountLinkingService(), nullptr);
  EXPECT_EQ(service.getService86(), nullptr);
}

}  // namespace
