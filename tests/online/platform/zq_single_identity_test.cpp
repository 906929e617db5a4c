// The identity web services against the test identity server over HTTPS: the three operations'
// calls in order, what each reply leaves, the services' errors and their results, and the
// refusals (a second start, no lobby ticket, a cancel).

#include "online/platform/zq_single_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

class ZqSingleIdentityTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    ASSERT_NE(identity.port(), 0) << "the test identity server did not start";
    zqLobbyService_SetForTest(&service);
    zqSingleIdentity_Init();
    const std::string base = "https://127.0.0.1:" + std::to_string(identity.port());
    Set("zq_tandemUrl", base + "/tandem/v1.0/");
    Set("zq_sorrelUrl", base + "/sorrel/v1.0/");
    const std::string ca = identity.Control(R"({"cmd": "ca"})");
    Set("zq_identityCAFile", ca.substr(10, ca.size() - 12));  // {"path": "FILE"}
    task = OnlineTask{};
  }
  void TearDown() override {
    zqSingleIdentity_Shutdown();
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  static void Set(const char* name, const std::string& value) {
    Dvar_SetStringByHash(Dvar_HashName(name), name, value.c_str());
  }
  void Control(const std::string& json) { ASSERT_EQ(identity.Control(json), R"({"ok": true})") << json; }
  // Frames until the caller's task has ended; its status.
  uint64_t Run() {
    EXPECT_TRUE(PumpUntil([&] {
      zqSingleIdentity_Frame(0);
      return zqSingleIdentity_GetTaskStatus(&task) != ZQ_IDENTITY_TASK_RUNNING;
    }));
    return zqSingleIdentity_GetTaskStatus(&task);
  }
  zqIdentityResult Result() {
    zqIdentityResult r{};
    zqSingleIdentity_GetResult(&r);
    return r;
  }
  std::string Arrived() { return identity.Control(R"({"cmd": "arrived"})"); }
  void ExpectResult(uint32_t result, uint32_t code, const std::string& what) {
    const zqIdentityResult r = Result();
    EXPECT_EQ(r.result, result) << what;
    EXPECT_EQ(r.errorCode, code) << what;
  }
  q7test::TestService identity{"identity_server.py"};
  OnlineTask task{};
};

TEST_F(ZqSingleIdentityTest, TheTicketBuysATokenAndTheAccountsComeWithIt) {
  // A "psn" entry does not count; of the matching ones two are kept.
  Control(R"({"cmd": "accounts", "list": [{"provider": "psn", "accountID": 5}, )"
          R"({"provider": "Sorrel", "accountID": 79, "secondaryAccountID": 3}, {"provider": "steam", "accountID": 80}]})");
  zqIdentityAccountList out{};
  ASSERT_TRUE(zqSingleIdentity_StartGetLinkedAccounts(&task, &out));
  EXPECT_FALSE(zqSingleIdentity_StartGetLinkedAccounts(&task, &out)) << "one operation at a time";
  EXPECT_FALSE(zqSingleIdentity_StartLoginAndLink(&task, "a@b", "pw", nullptr));
  EXPECT_EQ(Run(), ZQ_IDENTITY_TASK_SUCCEEDED);
  // Texts longer than their fields are refused, not cut.
  EXPECT_FALSE(zqSingleIdentity_StartLoginAndLink(&task, std::string(256, 'e').c_str(), "pw", nullptr));
  EXPECT_FALSE(zqSingleIdentity_StartLoginAndLink(&task, "a@b", std::string(100, 'p').c_str(), nullptr));
  SorrelAccountForm unended{};
  memset(unended.country, 'x', sizeof(unended.country));
  EXPECT_FALSE(zqSingleIdentity_StartCreateAndLink(&task, &unended, nullptr));
  EXPECT_FALSE(zqSingleIdentity_IsRunning());
  ExpectResult(0, 0, "success");
  ASSERT_EQ(out.count, 2u);
  EXPECT_STREQ(out.accounts[0].provider, "steam");
  EXPECT_EQ(out.accounts[0].accountID, 77u);
  EXPECT_STREQ(out.accounts[1].provider, "Sorrel");
  EXPECT_EQ(out.accounts[1].accountID, 79u);
  const TandemSession* t = zqSingleIdentity_GetTandemSession();
  EXPECT_EQ(t->identityId, 9001u);
  EXPECT_STREQ(t->accessToken, "tandem-token-1");
  EXPECT_EQ(t->accounts[1].secondaryAccountID, 3u);
  EXPECT_STREQ(t->accounts[0].username, "Tester");
  const std::string arrived = Arrived();
  EXPECT_NE(arrived.find(R"("method": "POST", "path": "/tandem/v1.0/tokens/lsg/?client=q7mp")"), std::string::npos)
      << arrived;
  EXPECT_NE(arrived.find(R"(["Accept", "application/json"])"), std::string::npos) << arrived;
  EXPECT_NE(arrived.find(R"(["Content-Type", "application/json"])"), std::string::npos) << arrived;
  EXPECT_NE(arrived.find(R"(\"initialVectorSeed\":\"MA==\")"), std::string::npos) << "Base64 of \"0\": " << arrived;
  EXPECT_FALSE(zqSingleIdentity_IsRunning());
}

TEST_F(ZqSingleIdentityTest, TandemFailuresEndWithTheirResults) {
  const struct {
    const char* answer;
    uint32_t result, code;
  } cases[] = {
      {R"({"status": 400, "body": "{\"error\": {\"name\": \"x\", \"msg\": \"y\", \"code\": 241000}}"})", 5, 715},
      {R"({"status": 400, "body": "{\"error\": {\"name\": \"x\", \"msg\": \"y\", \"code\": 241001}}"})", 4, 14002},
      {R"({"status": 400, "body": "{\"error\": {}}"})", 4, 14002},
      {R"({"status": 404, "body": "{\"accessToken\": \"t\", \"TandemID\": 1}"})", 4, 14002},
      {R"({"status": 503})", 4, 14002},
      {R"({"status": 200, "body": ""})", 4, 14002},
      {R"({"status": 200, "body": "[1, 2"})", 4, 14002},
      {R"({"status": 200, "body": "{\"accessToken\": 5, \"TandemID\": 1}"})", 4, 14002},
      {R"({"status": 200, "body": "{\"accessToken\": \"t\", \"TandemID\": \"1\"}"})", 4, 14002},
      {R"({"status": 200, "body": "{\"accessToken\": \"t\", \"TandemID\": 1, \"accounts\": {}}"})", 4, 14002},
  };
  for (const auto& c : cases) {
    zqSingleIdentity_Init();
    Control(std::string(R"({"cmd": "answers", "list": [)") + c.answer + "]}");
    zqIdentityAccountList out{};
    task = OnlineTask{};
    ASSERT_TRUE(zqSingleIdentity_StartGetLinkedAccounts(&task, &out));
    EXPECT_EQ(Run(), ZQ_IDENTITY_TASK_FAILED) << c.answer;
    ExpectResult(c.result, c.code, c.answer);
    EXPECT_EQ(zqSingleIdentity_GetTandemSession()->identityId, 0u) << "a failed token reply clears the session";
  }
}

TEST_F(ZqSingleIdentityTest, AnOverlongTokenIsRefusedNotCut) {
  const std::string token(ZQ_IDENTITY_TOKEN_SIZE, 'k');
  Control(R"({"cmd": "answers", "list": [{"status": 200, "body": "{\"accessToken\": \")" + token +
          R"(\", \"TandemID\": 1}"}]})");
  zqIdentityAccountList out{};
  ASSERT_TRUE(zqSingleIdentity_StartGetLinkedAccounts(&task, &out));
  EXPECT_EQ(Run(), ZQ_IDENTITY_TASK_FAILED);
  ExpectResult(4, 14002, "a 4096-character token");
}

TEST_F(ZqSingleIdentityTest, SorrelErrorsFollowTheirTable) {
  const struct {
    const char* error;
    uint32_t result, code;
  } cases[] = {
      {R"({\"code\": 213000})", 8, 715},
      {R"({\"code\": 213000, \"context\": {\"code\": 214000, \"field\": \"country\"}})", 13, 715},
      {R"({\"code\": 213000, \"context\": {\"code\": 214000, \"field\": \"nickname\"}})", 7, 715},
      {R"({\"code\": 213000, \"context\": {\"code\": 214500, \"field\": \"email\"}})", 6, 14100},
      {R"({\"code\": 213000, \"context\": {\"code\": 214500, \"field\": \"userName\"}})", 14, 715},
      {R"({\"code\": 213000, \"context\": {\"code\": 214000, \"field\": \"dateOfBirth\"}})", 12, 14102},
      {R"({\"code\": 213000, \"context\": {\"code\": 245000}})", 9, 715},
      {R"({\"code\": 220000})", 7, 715},
      {R"({\"code\": 220000, \"context\": {\"code\": 214000}})", 6, 14100},
      {R"({\"code\": 999})", 6, 14100},
      {R"({\"code\": \"213000\"})", 6, 14100},
  };
  for (const auto& c : cases) {
    zqSingleIdentity_Init();
    // The token call goes through; the login gets the error.
    Control(std::string(R"({"cmd": "answers", "list": [{}, {"status": 400, "body": "{\"error\": )") + c.error + "}\"}]}");
    uint64_t out = 0;
    task = OnlineTask{};
    ASSERT_TRUE(zqSingleIdentity_StartLoginAndLink(&task, "a@b", "pw", &out));
    EXPECT_EQ(Run(), ZQ_IDENTITY_TASK_FAILED) << c.error;
    ExpectResult(c.result, c.code, c.error);
    EXPECT_EQ(zqSingleIdentity_GetSorrelSession()->crossAccountId, 0u);
  }
}

TEST_F(ZqSingleIdentityTest, ALoginLinksTheCrossPlatformAccount) {
  Control(R"({"cmd": "users", "list": [{"email": "a@b", "password": "pw", "SorrelID": 5001, "userName": "Ann"}]})");
  uint64_t out = 0;
  ASSERT_TRUE(zqSingleIdentity_StartLoginAndLink(&task, "a@b", "pw", &out));
  EXPECT_EQ(Run(), ZQ_IDENTITY_TASK_SUCCEEDED);
  ExpectResult(0, 0, "linked");
  EXPECT_EQ(out, 5001u);
  EXPECT_STREQ(zqSingleIdentity_GetSorrelSession()->userName, "Ann");
  EXPECT_STREQ(zqSingleIdentity_GetTandemSession()->accessToken, "tandem-token-2") << "the link refreshed the token";
  const std::string arrived = Arrived();
  EXPECT_NE(arrived.find(R"("method": "POST", "path": "/sorrel/v1.0/auth/?client=q7mp&fields=userName,SorrelID,tokens")"),
            std::string::npos)
      << arrived;
  EXPECT_NE(arrived.find(R"("method": "PUT", "path": "/tandem/v1.0/users/9001/Sorrel/5001/tokens/?client=q7mp")"),
            std::string::npos)
      << arrived;
  EXPECT_NE(arrived.find(R"(["Authorization", "Bearer tandem-token-1"])"), std::string::npos) << arrived;
  EXPECT_NE(arrived.find(R"(\"accessToken\":\"sorrel-access-5001\",\"refreshToken\":\"sorrel-refresh-5001\")"),
            std::string::npos)
      << arrived;
}

TEST_F(ZqSingleIdentityTest, ALoginWithoutEmailSendsTheGrantAndThePasswordOnly) {
  Control(R"({"cmd": "users", "list": [{"email": "a@b", "password": "pw", "SorrelID": 5001}]})");
  uint64_t out = 0;
  ASSERT_TRUE(zqSingleIdentity_StartLoginAndLink(&task, "", "pw", &out));
  EXPECT_EQ(Run(), ZQ_IDENTITY_TASK_SUCCEEDED);
  EXPECT_NE(Arrived().find(R"("body": "{\"grantType\":\"password\",\"password\":\"pw\"}")"), std::string::npos)
      << Arrived();
}

TEST_F(ZqSingleIdentityTest, ACreatedAccountIsLinked) {
  SorrelAccountForm form{};
  snprintf(form.userName, sizeof(form.userName), "Tester_1234567");
  snprintf(form.password, sizeof(form.password), "secret");
  snprintf(form.firstName, sizeof(form.firstName), "...");
  snprintf(form.lastName, sizeof(form.lastName), "...");
  snprintf(form.email, sizeof(form.email), "new@b");
  snprintf(form.dateOfBirth, sizeof(form.dateOfBirth), "2000-01-01");
  snprintf(form.country, sizeof(form.country), "us");
  form.subscribeNews = 1;
  uint64_t out = 0;
  ASSERT_TRUE(zqSingleIdentity_StartCreateAndLink(&task, &form, &out));
  EXPECT_EQ(Run(), ZQ_IDENTITY_TASK_SUCCEEDED);
  EXPECT_EQ(out, 5001u);
  const std::string arrived = Arrived();
  EXPECT_NE(arrived.find(R"("path": "/sorrel/v1.0/users/?client=q7mp&fields=userName,SorrelID,tokens")"),
            std::string::npos)
      << arrived;
  EXPECT_NE(arrived.find(R"(\"isChild\":false,\"country\":\"us\",)"
                         R"(\"subscriptions\":{\"ironvale_news\":{\"email\":{\"identifier\":\"new@b\"}}})"),
            std::string::npos)
      << arrived;
}

TEST_F(ZqSingleIdentityTest, ACancelAndAMissingTicketFailTheTask) {
  Control(R"({"cmd": "answers", "list": [{"delay_ms": 1500}]})");
  zqIdentityAccountList out{};
  ASSERT_TRUE(zqSingleIdentity_StartGetLinkedAccounts(&task, &out));
  zqSingleIdentity_Frame(0);
  zqSingleIdentity_Cancel(1);  // another controller's cancel changes nothing
  EXPECT_TRUE(zqSingleIdentity_IsRunning());
  zqSingleIdentity_Cancel(0);
  EXPECT_EQ(zqSingleIdentity_GetTaskStatus(&task), ZQ_IDENTITY_TASK_FAILED);
  ExpectResult(1, 715, "cancelled");
  EXPECT_FALSE(zqSingleIdentity_IsRunning());

  zqSingleIdentity_Init();
  zqLobbyService_SetForTest(nullptr);  // no lobby login, no ticket
  task = OnlineTask{};
  ASSERT_TRUE(zqSingleIdentity_StartGetLinkedAccounts(&task, &out));
  zqSingleIdentity_Frame(0);
  EXPECT_EQ(zqSingleIdentity_GetTaskStatus(&task), ZQ_IDENTITY_TASK_FAILED);
  ExpectResult(3, 715, "no ticket");
}

}  // namespace
