// The game's reads of the publisher-variable documents: a fetch through the controller's lobby
// service, a walk over the stored members with cut texts, and a walk that outlives its document.

#include "online/community/publisher_variables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

class PublisherVariablesTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
  }
  void TearDown() override {
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // The lobby's document "mp" from now on: versions 1.2 and the text.
  void Reply(const std::string& text) {
    std::string quoted;
    for (char c : text) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    ASSERT_EQ(lobby.Control(R"({"cmd": "documents", "set": {"mp": {"major": 1, "minor": 2, "text": ")" + quoted +
                            R"("}}})"),
              "{\"ok\": true}");
  }
  std::map<std::string, std::string> Walk(const char* name, uint32_t keySize, uint32_t valueSize) {
    std::map<std::string, std::string> members;
    PublisherVariablesIterator it;
    EXPECT_TRUE(PublisherVariables_OpenDocument(0, name, &it));
    char key[64], value[64];
    while (PublisherVariables_ReadMember(0, &it, key, keySize, value, valueSize)) members[key] = value;
    return members;
  }
};

TEST_F(PublisherVariablesTest, AFetchedDocumentIsWalkedMemberByMemberWithItsTextsCut) {
  Reply(R"({"xp": 2, "name": "a long value", "on": true, "list": [1]})");
  ASSERT_EQ(Finish(PublisherVariables_Fetch(0, "mp")), QV_TASK_DONE);
  const std::map<std::string, std::string> whole = {{"xp", "2"},         {"name", "a long value"},
                                                    {"on", "true"},      {"list", "[1]"},
                                                    {"MajorVersion", "1"}, {"MinorVersion", "2"}};
  EXPECT_EQ(Walk("mp", 64, 64), whole);
  const std::map<std::string, std::string> cut = {{"xp", "2"}, {"na", "a "}, {"on", "tr"},
                                                  {"li", "[1"}, {"Ma", "1"}, {"Mi", "2"}};
  EXPECT_EQ(Walk("mp", 3, 3), cut);

  PublisherVariablesIterator it;
  char key[8], value[8];
  EXPECT_EQ(Finish(PublisherVariables_Fetch(0, "unknown")), QV_TASK_FAILED);
  ASSERT_TRUE(PublisherVariables_OpenDocument(0, "mp", &it));
  EXPECT_FALSE(PublisherVariables_ReadMember(0, &it, key, 0, value, sizeof(value)));
  EXPECT_FALSE(PublisherVariables_ReadMember(0, &it, key, sizeof(key), value, 0));
  EXPECT_FALSE(PublisherVariables_OpenDocument(0, "other", &it));
  EXPECT_FALSE(PublisherVariables_ReadMember(0, &it, key, sizeof(key), value, sizeof(value)));
  EXPECT_FALSE(PublisherVariables_ReadMember(0, nullptr, key, sizeof(key), value, sizeof(value)));
}

TEST_F(PublisherVariablesTest, AWalkEndsWhenItsDocumentIsReplacedOrTheLobbyGoes) {
  Reply(R"({"a": 1, "b": 2, "c": 3, "d": 4})");
  ASSERT_EQ(Finish(PublisherVariables_Fetch(0, "mp")), QV_TASK_DONE);
  PublisherVariablesIterator it;
  char key[16], value[16];
  ASSERT_TRUE(PublisherVariables_OpenDocument(0, "mp", &it));
  for (int i = 0; i < 4; i++) ASSERT_TRUE(PublisherVariables_ReadMember(0, &it, key, 16, value, 16));
  // Fetched again with fewer members: the walk goes on in the new document and stops at its end.
  Reply("{}");
  ASSERT_EQ(Finish(PublisherVariables_Fetch(0, "mp")), QV_TASK_DONE);
  EXPECT_FALSE(PublisherVariables_ReadMember(0, &it, key, 16, value, 16));

  ASSERT_TRUE(PublisherVariables_OpenDocument(0, "mp", &it));
  service.disconnect();
  EXPECT_FALSE(PublisherVariables_ReadMember(0, &it, key, 16, value, 16));
  EXPECT_FALSE(PublisherVariables_Fetch(0, "mp"));
  EXPECT_FALSE(PublisherVariables_OpenDocument(0, "mp", &it));
}

}  // namespace
