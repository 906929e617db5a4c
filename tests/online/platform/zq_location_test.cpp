// The location lookup over a lobby logged in to the test lobby: the first call on the first
// connected frame, the doubling retry, the end after eleven failures, and what the getters give.

#include "online/platform/zq_location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/config/dvar.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

uint32_t s_now = 1000;
uint32_t Clock() { return s_now; }

void WriteLocation(qvByteBuffer& b, const char* country, float latitude, float longitude, uint32_t network) {
  b.writeString(country, 16);
  b.writeString("Region", 128);
  b.writeString("City", 128);
  b.writeString("Provider", 256);
  b.writeFloat32(latitude);
  b.writeFloat32(longitude);
  b.writeUInt32(network);
  b.writeString("00000", 16);
}

class ZqLocationTest : public q7test::QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() {
    zqLobbyConnection_RegisterSettings();
    zqLocation_RegisterSettings();
    const uint32_t country = Dvar_HashName("mm_country_code");
    if (!Dvar_FindByHash(country)) Dvar_RegisterInt(country, "mm_country_code", 21333, 0, 65535, 0);
  }
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    zqLocation_ResetForTest();
    zqLocation_SetClockForTest(Clock);
    s_now = 1000;
    Dvar_SetIntByHash(Dvar_HashName("mm_country_code"), "mm_country_code", 21333);
    Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", 30000);
  }
  void TearDown() override {
    zqLocation_ResetForTest();
    zqLocation_SetClockForTest(nullptr);
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // Frames (the lobby pumped) until the call under way has ended.
  void FinishCall() {
    ASSERT_EQ(zqLocation_GetState(), ZQ_LOCATION_RUNNING);
    ASSERT_TRUE(PumpUntil([] {
      zqLocation_Frame(0);
      return zqLocation_GetState() != ZQ_LOCATION_RUNNING;
    }));
  }
  void AnswerLocation(const char* country, float latitude, float longitude, uint32_t network) {
    Answer({{1, [=](qvByteBuffer& b) { WriteLocation(b, country, latitude, longitude, network); }}});
  }
};

TEST_F(ZqLocationTest, TheFirstConnectedFrameAsksAndTheAnswerIsKept) {
  zqLocation_Frame(0);
  EXPECT_EQ(zqLocation_GetState(), ZQ_LOCATION_IDLE) << "nothing before a connection's reset";
  EXPECT_TRUE(zqLocation_IsPending());
  zqLocation_Reset();
  AnswerLocation("SE", 0.0f, 180.0f, 3301);
  zqLocation_Frame(0);
  FinishCall();
  EXPECT_EQ(zqLocation_GetState(), ZQ_LOCATION_ANSWERED);
  EXPECT_FALSE(zqLocation_IsPending());
  uint32_t number = 0, country = 0;
  EXPECT_TRUE(zqLocation_GetNetworkNumber(&number));
  EXPECT_EQ(number, 3301u);
  EXPECT_TRUE(zqLocation_GetCountryCode(&country));
  EXPECT_EQ(country, static_cast<uint32_t>('E' * 256 + 'S'));
  EXPECT_EQ(Dvar_GetIntByHash(Dvar_HashName("mm_country_code")), 'E' * 256 + 'S');
  float x = 1, y = 1;
  EXPECT_TRUE(zqLocation_GetProjected(&y, &x));
  EXPECT_NEAR(y, 0.0f, 1e-6);
  EXPECT_NEAR(x, 3.14159265 * std::cos(3.14159265 / 4), 1e-4);  // about 2.2214
}

TEST_F(ZqLocationTest, NoCountryKeepsTheSettingAndAnswersTheDefault) {
  zqLocation_Reset();
  AnswerLocation("-", 10.0f, 10.0f, 1);
  zqLocation_Frame(0);
  FinishCall();
  ASSERT_EQ(zqLocation_GetState(), ZQ_LOCATION_ANSWERED);
  uint32_t country = 0;
  EXPECT_FALSE(zqLocation_GetCountryCode(&country));
  EXPECT_EQ(country, ZQ_LOCATION_DEFAULT_COUNTRY);
  EXPECT_EQ(Dvar_GetIntByHash(Dvar_HashName("mm_country_code")), 21333);
  EXPECT_STREQ(zqLocation_GetCountryText(), "-");
}

TEST_F(ZqLocationTest, FailuresRetryDoublingAndStopAfterTheEleventh) {
  zqLocation_Reset();
  // An answer without the location's fields fails the call.
  const auto failing = [this] { Answer({{1, [](qvByteBuffer& b) { b.writeString("SE", 16); }}}); };
  failing();
  zqLocation_Frame(0);
  for (int attempt = 1; attempt <= 11; attempt++) {
    FinishCall();
    ASSERT_EQ(zqLocation_GetState(), ZQ_LOCATION_FAILED) << attempt;
    zqLocation_Frame(0);  // the retry is scheduled
    const uint32_t delay = 50u << attempt;
    EXPECT_EQ(zqLocation_GetRetryDelay(), delay) << attempt;
    if (attempt == 11) break;
    s_now += delay - 1;
    zqLocation_Frame(0);
    EXPECT_EQ(zqLocation_GetState(), ZQ_LOCATION_WAITING) << "not before " << delay << " ms";
    failing();
    s_now += 1;
    zqLocation_Frame(0);
  }
  // 102400 ms: no call any more, also after a new connection.
  for (int reconnect = 0; reconnect < 2; reconnect++) {
    s_now += 200000;
    zqLocation_Frame(0);
    EXPECT_EQ(zqLocation_GetState(), ZQ_LOCATION_WAITING);
    zqLocation_Reset();
  }
  uint32_t country = 0;
  EXPECT_FALSE(zqLocation_GetCountryCode(&country));
  float x = 1, y = 1;
  EXPECT_FALSE(zqLocation_GetProjected(&y, &x));
  EXPECT_EQ(x, 0.0f);
}

TEST_F(ZqLocationTest, PendingLastsTheGraceTimeFromTheFirstConnectedFrame) {
  struct Case {
    int grace;
    uint32_t after;
    bool pending;
  } const cases[] = {{30000, 29999, true}, {30000, 30000, false}, {0, 0, false}, {1, 0, true}};
  for (const Case& c : cases) {
    zqLocation_ResetForTest();
    Dvar_SetIntByHash(Dvar_HashName("zq_locationGraceMs"), "zq_locationGraceMs", c.grace);
    zqLocation_Frame(0);  // the first connected frame
    s_now += c.after;
    EXPECT_EQ(zqLocation_IsPending(), c.pending) << c.grace << " " << c.after;
  }
}

TEST_F(ZqLocationTest, WithoutTheLobbyNothingIsAsked) {
  zqLocation_Reset();
  zqLobbyConnection_SetState(ZQ_LOBBY_WAIT_CONNECT);
  zqLocation_Frame(0);
  EXPECT_EQ(zqLocation_GetState(), ZQ_LOCATION_WAITING);
  EXPECT_TRUE(zqLocation_IsPending());
}

}  // namespace
