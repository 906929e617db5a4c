// The login over HTTPS against the test authentication server: the request as the server reads
// it, the reply's checks (status, members, signature, ticket), the platform ticket's wait and
// reuse, the watchdog, and the login info that then opens the test lobby.

#include "online/services/qv_auth_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_test_auth.h"
#include "support/test_service.h"

namespace {

using q7test::FromHex;
using q7test::JsonMember;

constexpr uint32_t kTitle = 4242;

// The counter the middleware's clock reads while a test drives time: real time plus a jump.
std::atomic<uint64_t> s_jump{0};
uint64_t JumpedCounter() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + s_jump.load();
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class QvAuthServiceTest : public q7test::QvMemoryTest {
 protected:
  static void SetUpTestSuite() {
    s_server = new q7test::TestService("auth_server.py");
    const std::string key = ReadFile(std::string(Q7_SOURCE_DIR) + "/content/online/auth_public_key.der");
    s_keyLoaded = qvAuth_SetPublicKey(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(key.size()));
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    QvMemoryTest::SetUp();
    ASSERT_NE(s_server->port(), 0) << "the test authentication server did not start";
    ASSERT_TRUE(s_keyLoaded);
    ASSERT_EQ(s_server->Control("{\"cmd\": \"clear\"}"), "{\"ok\": true}");
    source.server = s_server;
    qvPlatformAuthService::setTicketSource(&source);
    qvPlatformAuthService::clearTicketCache();
    s_jump = 0;
    qvClock::setCounterSource(JumpedCounter, 1000000);
  }
  void TearDown() override {
    qvClock::setCounterSource(nullptr, 0);
    qvPlatformAuthService::clearTicketCache();
    qvPlatformAuthService::setTicketSource(nullptr);
    QvMemoryTest::TearDown();
  }
  static std::string CA() { return std::string(Q7_SOURCE_DIR) + "/content/online/zq-dev-ca.crt"; }
  void Fault(const std::string& json) {
    ASSERT_EQ(s_server->Control("{\"cmd\": \"fault\"" + json + "}"), "{\"ok\": true}");
  }

  // Updates until finished (a bound on real time); the error code, 0 when it never finished.
  static uint32_t Run(qvAuthService& auth) {
    for (int i = 0; i < 20000 && auth.update() == 1; i++) usleep(500);
    return auth.getState() == 0 ? auth.getErrorCode() : 0;
  }
  // Starts an authentication against the test server and runs it to its end.
  uint32_t Authenticate(qvPlatformAuthService& auth, const uint8_t* machineId = nullptr) {
    auth.setCACertificateFile(CA().c_str());
    if (!auth.start(1, machineId)) return 0;
    return Run(auth);
  }
  static std::string LastArrived() { return s_server->Control("{\"cmd\": \"arrived\"}"); }

  static inline q7test::TestService* s_server = nullptr;
  static inline bool s_keyLoaded = false;
  q7test::FakeTicketSource source;
};

TEST_F(QvAuthServiceTest, ASignedReplyFillsTheLoginInfoThatOpensTheTestLobby) {
  qvPlatformAuthService auth(kTitle, "127.0.0.1", s_server->port());
  const uint8_t machine[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(Authenticate(auth, machine), QV_AUTH_NO_ERROR);

  // The request as the server read it: members in order, the key data inside the sealed
  // ticket, the version block decrypted under that key.
  const std::string arrived = LastArrived();
  qvJSONValue root(arrived.c_str()), list, request;
  ASSERT_TRUE(root.getMemberArray("requests", list));
  ASSERT_EQ(list.getCount(), 1u);
  ASSERT_TRUE(list.getArrayElement(0, request));
  char body[8192], persona[128];
  ASSERT_TRUE(request.getMemberString("body", body, sizeof(body)));
  const std::string b = body;
  const size_t at[] = {b.find("\"auth_task\": \"28\""), b.find("\"iv_seed\": \""), b.find("\"title_id\": \"4242\""),
                       b.find("\"identity\": \"" + std::string(qvAuth_Identity()) + "\""), b.find("\"extra_data\": ")};
  for (size_t i = 0; i < 5; i++) {
    ASSERT_NE(at[i], std::string::npos) << b;
    if (i) {
      EXPECT_LT(at[i - 1], at[i]) << b;
    }
  }
  const std::string extra = JsonMember(b, "extra_data");
  EXPECT_LT(extra.find("\"token\""), extra.find("\"version\"")) << extra;
  EXPECT_LT(extra.find("\"version\""), extra.find("\"extended_data\": true")) << extra;
  EXPECT_EQ(JsonMember(extra, "machine_id"), "AQIDBAUGBwgJCgsMDQ4PEA==");
  ASSERT_TRUE(request.getMemberString("persona", persona, sizeof(persona)));
  EXPECT_STREQ(persona, "Tester");
  uint32_t version = 0;
  ASSERT_TRUE(request.getMemberUInt32("version", version));
  EXPECT_EQ(version, 1u);

  // What the server issued is what the login info holds.
  qvJSONValue issued;
  ASSERT_TRUE(request.getMemberObject("login", issued));
  char secretHex[64];
  uint32_t wordA = 0, wordB = 0;
  ASSERT_TRUE(issued.getMemberString("secret", secretHex, sizeof(secretHex)));
  ASSERT_TRUE(issued.getMemberUInt32("word_a", wordA) && issued.getMemberUInt32("word_b", wordB));
  const qvLobbyLoginInfo& login = auth.getLoginInfo();
  EXPECT_EQ(q7test::QvHex(login.loginSecret, 24), secretHex);
  EXPECT_EQ(login.wordA, wordA);
  EXPECT_EQ(login.wordB, wordB);
  EXPECT_EQ(login.identityFlag, 1u);
  ASSERT_NE(auth.getExtendedData().get(), nullptr);
  EXPECT_STREQ(auth.getExtendedData().get(), "persona=Tester");

  q7test::TestService lobby("lobby_server.py");
  ASSERT_NE(lobby.port(), 0);
  ASSERT_EQ(lobby.Control(std::string("{\"cmd\": \"login\", \"secret\": \"") + secretHex +
                          "\", \"identity\": 1, \"value\": 4660}"),
            "{\"ok\": true}");
  qvLobbyService service;
  ASSERT_TRUE(service.connect(qvSocketAddress(lobby.address().c_str()), &login, 0));
  for (int i = 0; i < 8000 && service.getStatus() == QV_LOBBY_CONNECTING; i++) {
    service.pump();
    usleep(500);
  }
  EXPECT_EQ(service.getStatus(), QV_LOBBY_CONNECTED);
  EXPECT_TRUE(service.isLoggedIn());
  service.disconnect();
}

TEST_F(QvAuthServiceTest, TheVersionAndMachineIdTravelOnlyWhenGiven) {
  const uint8_t machine[16] = {};
  const struct {
    uint32_t value;
    const uint8_t* machineId;
    bool version, machineIdSent;
  } cases[] = {{0, nullptr, false, false}, {0, machine, false, true}, {7, nullptr, true, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(s_server->Control("{\"cmd\": \"clear\"}"), "{\"ok\": true}");
    qvPlatformAuthService auth(kTitle, "127.0.0.1", s_server->port());
    auth.setCACertificateFile(CA().c_str());
    ASSERT_TRUE(auth.start(c.value, c.machineId));
    EXPECT_EQ(Run(auth), QV_AUTH_NO_ERROR) << c.value;
    const std::string arrived = LastArrived();
    const size_t body = arrived.find("\"body\"");
    ASSERT_NE(body, std::string::npos) << arrived;
    EXPECT_EQ(arrived.find("version", body) != std::string::npos, c.version) << arrived;
    EXPECT_EQ(arrived.find("machine_id") != std::string::npos, c.machineIdSent) << arrived;
    if (c.version) {
      EXPECT_NE(arrived.find("\"version\": 7"), std::string::npos) << "the server read the value back";
    }
  }
}

TEST_F(QvAuthServiceTest, ServerFaultsEndWithTheirCodes) {
  const struct {
    const char* fault;
    uint32_t code;
  } cases[] = {
      {", \"kind\": \"status\", \"code\": 404", QV_AUTH_BAD_REQUEST},
      {", \"kind\": \"status\", \"code\": 400", QV_AUTH_BAD_REQUEST},
      {", \"kind\": \"status\", \"code\": 403", QV_AUTH_BAD_REQUEST},
      {", \"kind\": \"status\", \"code\": 503", QV_AUTH_SERVER_UNAVAILABLE_ERROR},
      {", \"kind\": \"status\", \"code\": 500", QV_AUTH_UNKNOWN_ERROR},
      {", \"kind\": \"code\", \"code\": 714", 714},
      {", \"kind\": \"code\", \"code\": 799", QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR_RATE_LIMITED},
      {", \"kind\": \"changed_body\"", QV_AUTH_SIGNATURE_ERROR},
      {", \"kind\": \"short_ticket\"", QV_AUTH_REPLY_CONTENT_ERROR},
      {", \"kind\": \"wrong_marker\"", QV_AUTH_TICKET_DECRYPTION_ERROR},
      {", \"kind\": \"wrong_task\"", QV_AUTH_REPLY_CONTENT_ERROR},
      {", \"kind\": \"bad_json\"", QV_AUTH_JSON_FORMAT_ERROR},
      {", \"kind\": \"alt_task\"", QV_AUTH_NO_ERROR},
      // The buffer keeps a byte for the terminator the reader and the signature check need.
      {", \"kind\": \"size\", \"bytes\": 5119", QV_AUTH_NO_ERROR},
      {", \"kind\": \"size\", \"bytes\": 5120", QV_AUTH_UNKNOWN_ERROR},
      // A header stream without end stops at the client's limit instead of filling the heap.
      {", \"kind\": \"endless_headers\"", QV_AUTH_UNKNOWN_ERROR},
  };
  for (const auto& c : cases) {
    Fault(c.fault);
    qvPlatformAuthService auth(kTitle, "127.0.0.1", s_server->port());
    EXPECT_EQ(Authenticate(auth), c.code) << c.fault;
    EXPECT_EQ(auth.getState(), 0u) << c.fault;
  }
}

TEST_F(QvAuthServiceTest, TransportFailuresMapTheClientsErrors) {
  // A port nobody listens on: bound and kept so, unlistened, for the whole test (closed, another
  // test process could take it and answer).
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof(a);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
  const uint16_t closedPort = ntohs(a.sin_port);

  const struct {
    const char* name;
    const char* host;
    uint16_t port;
    bool withAuthority;
    uint32_t code;
  } cases[] = {
      {"refused connect", "127.0.0.1", closedPort, true, QV_AUTH_SERVER_UNAVAILABLE_ERROR},
      {"unknown host", "no-such-host.invalid", s_server->port(), true, QV_AUTH_DNS_RESOLUTION_ERROR},
      {"certificate of an unknown authority", "127.0.0.1", s_server->port(), false, QV_AUTH_SSL_CERTIFICATE_ERROR},
      {"certificate for another name", "localhost", s_server->port(), true, QV_AUTH_SSL_CERTIFICATE_ERROR},
  };
  for (const auto& c : cases) {
    qvPlatformAuthService auth(kTitle, c.host, c.port);
    if (c.withAuthority) auth.setCACertificateFile(CA().c_str());
    ASSERT_TRUE(auth.start(1, nullptr)) << c.name;
    EXPECT_EQ(Run(auth), c.code) << c.name;
  }
  close(s);
}

TEST_F(QvAuthServiceTest, TheWatchdogEndsALateReplyBeforeTheClientsOwnLimit) {
  Fault(", \"kind\": \"delay\", \"ms\": 4000");
  qvPlatformAuthService auth(kTitle, "127.0.0.1", s_server->port());
  auth.setCACertificateFile(CA().c_str());
  ASSERT_TRUE(auth.start(1, nullptr));
  EXPECT_EQ(auth.update(), 1u);
  s_jump = 9ull * 1000000;
  EXPECT_EQ(auth.update(), 1u) << "9 s is inside the watchdog";
  EXPECT_FALSE(auth.start(1, nullptr)) << "a running request refuses a start";
  s_jump = 11ull * 1000000;
  EXPECT_EQ(auth.update(), 0u);
  EXPECT_EQ(auth.getErrorCode(), QV_AUTH_SERVER_UNAVAILABLE_ERROR);
}

TEST_F(QvAuthServiceTest, PlatformTicketFailuresEndWithTheirCodes) {
  const struct {
    const char* name;
    const char* persona;
    uint64_t handle;
    bool answers;
    uint32_t result;
    bool ioFailure;
    uint32_t code;
  } cases[] = {
      {"no signed-in user", "", 5, true, 1, false, QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR},
      {"request refused", "Tester", 0, true, 1, false, QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR},
      {"limit exceeded", "Tester", 5, true, QV_AUTH_PLATFORM_RESULT_LIMIT_EXCEEDED, false,
       QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR_RATE_LIMITED},
      {"other result", "Tester", 5, true, 2, false, QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR},
      {"call failed", "Tester", 5, true, 1, true, QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR},
      {"no answer in 10 s", "Tester", 5, false, 1, false, QV_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR},
  };
  for (const auto& c : cases) {
    source.persona = c.persona;
    source.handle = c.handle;
    source.answers = c.answers;
    source.result = c.result;
    source.ioFailure = c.ioFailure;
    s_jump = 0;
    qvPlatformAuthService auth(kTitle, "127.0.0.1", s_server->port());
    auth.start(1, nullptr);
    auth.update();
    s_jump = 11ull * 1000000;
    EXPECT_EQ(Run(auth), c.code) << c.name;
  }
  EXPECT_EQ(LastArrived(), "{\"requests\": []}") << "no ticket, no request";
}

TEST_F(QvAuthServiceTest, ATicketIsReusedForFiveMinutesAfterItArrived) {
  {
    qvPlatformAuthService first(kTitle, "127.0.0.1", s_server->port());
    ASSERT_EQ(Authenticate(first), QV_AUTH_NO_ERROR);
    ASSERT_EQ(Authenticate(first), QV_AUTH_NO_ERROR);
  }
  EXPECT_EQ(source.requests, 1);
  // The clock is the real one moved on: a loaded machine's own seconds since the arrival add to
  // the jump, so the side before the five minutes keeps a margin.
  s_jump = 290ull * 1000000;
  qvPlatformAuthService second(kTitle, "127.0.0.1", s_server->port());
  EXPECT_EQ(Authenticate(second), QV_AUTH_NO_ERROR) << "another object reuses the ticket and its key";
  EXPECT_EQ(source.requests, 1);
  s_jump = 301ull * 1000000;
  EXPECT_EQ(Authenticate(second), QV_AUTH_NO_ERROR);
  EXPECT_EQ(source.requests, 2);
}

TEST(QvAuthServiceRules, HttpOutcomesMapToAuthCodes) {
  const struct {
    uint32_t fallback, error, code;
  } errors[] = {
      {715, 0, 715}, {715, 1, 741}, {715, 60, 741}, {715, 2, 740}, {715, 3, 733},
      {715, 4, 742}, {715, 5, 751}, {715, 6, 750},  {742, 0, 742}, {742, 23, 742},
  };
  for (const auto& e : errors)
    EXPECT_EQ(qvAuthService::httpErrorToAuthError(e.fallback, e.error), e.code) << e.fallback << " " << e.error;
}

TEST_F(QvAuthServiceTest, ExtendedDataTakesOnlyAWholeText) {
  qvAuthExtendedData data;
  qvByteBuffer buffer(8192, false);
  EXPECT_EQ(data.get(), nullptr);
  EXPECT_FALSE(data.serialize(buffer)) << "nothing set";
  const std::string fits(QV_AUTH_EXTENDED_DATA_MAX, 'x'), over(QV_AUTH_EXTENDED_DATA_MAX + 1, 'y');
  EXPECT_FALSE(data.set(over.c_str()));
  EXPECT_EQ(data.get(), nullptr);
  ASSERT_TRUE(data.set(fits.c_str()));
  EXPECT_EQ(std::string(data.get()), fits);
  EXPECT_TRUE(data.serialize(buffer));
}

}  // namespace
