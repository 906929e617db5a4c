// The publisher's four key/value files fetched from the test lobby: which keys each file may
// set, how values turn into settings, readiness with a missing country file, the retry back-off
// and the version notices that ask for a refresh.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/config/dvar.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

uint32_t s_now = 1000;
uint32_t TestNow() { return s_now; }
bool s_inMatch = false;
bool InMatch() { return s_inMatch; }

constexpr const char* PLAIN = "pv_plain";
constexpr const char* QOS = "pv_DSPING_DC_east";
constexpr const char* FLAG = "pv_flag";
constexpr const char* RATIO = "pv_ratio";

class PublisherFilesTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    Dvar_Init();
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    s_now = 1000;
    s_inMatch = false;
    PublisherVariables_SetClockForTest(TestNow);
    PublisherVariables_SetMatchCheck(InMatch);
    Publisher_Variables();
    Dvar_RegisterInt(Dvar_HashName(PLAIN), PLAIN, 0, INT32_MIN, INT32_MAX, 0);
    Dvar_RegisterInt(Dvar_HashName(QOS), QOS, 0, 0, 100, 0);
    Dvar_RegisterBool(Dvar_HashName(FLAG), FLAG, true, 0);
    Dvar_RegisterFloat(Dvar_HashName(RATIO), RATIO, 0.0f, 0.0f, 1.0f, 0);
  }
  void TearDown() override {
    PublisherVariables_CancelTasks(0);
    PublisherVariables_SetMatchCheck(nullptr);
    PublisherVariables_SetClockForTest(nullptr);
    zqLobbyConnection_SetState(0);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  void Keep(const char* name, int major, int minor, const std::string& json) {
    std::string quoted;
    for (char c : json) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    ASSERT_EQ(lobby.Control(std::string(R"({"cmd": "documents", "set": {")") + name + R"(": {"major": )" +
                            std::to_string(major) + R"(, "minor": )" + std::to_string(minor) + R"(, "text": ")" +
                            quoted + R"("}}})"),
              "{\"ok\": true}");
  }
  // Runs the frame until no fetch of the file is left running.
  void Settle(int file) {
    EXPECT_TRUE(PumpUntil([&] {
      PublisherVariables_Frame();
      return !PublisherVariables_IsFetchPending(0, file);
    }));
  }
  void Load(int file) {
    ASSERT_TRUE(PublisherVariables_Fetch(0, file));
    Settle(file);
  }
  static int Int(const char* name) { return Dvar_FindByName(name)->current.integer; }
};

TEST_F(PublisherFilesTest, EachFileSetsOnlyTheKeysItsRuleAllows) {
  struct Case {
    int file;
    const char* name;
    int plain;
    int qos;
  } cases[] = {
      {PUBLISHER_FILE_MP, "mp_tu1", 11, 0},   // the data-centre key is not file 0's
      {PUBLISHER_FILE_QOS, "qos_tu1", 0, 12},  // only the data-centre key is file 3's
      {PUBLISHER_FILE_MM, "mm_tu1", 13, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dvar_SetInt(Dvar_FindByName(PLAIN), 0);
    Dvar_SetInt(Dvar_FindByName(QOS), 0);
    const int v = c.plain ? c.plain : c.qos;
    Keep(c.name, 1, 0,
         std::string("{\"") + PLAIN + "\": " + std::to_string(v) + ", \"" + QOS + "\": " + std::to_string(v) + "}");
    Load(c.file);
    EXPECT_EQ(Int(PLAIN), c.plain);
    EXPECT_EQ(Int(QOS), c.qos);
  }
}

TEST_F(PublisherFilesTest, ValuesTakeTheSettingsTypeAndTheVersionsAreKept) {
  char hashName[16];
  snprintf(hashName, sizeof(hashName), "0x%08x", Dvar_HashName(PLAIN));
  Keep("mp_tu1", 3, 7,
       std::string("{\"") + FLAG + "\": 2, \"" + RATIO + "\": \"0.25\", \"" + hashName +
           "\": \"-42\", \"pv_no_such_setting\": 5, \"MajorVersion\": 9}");
  EXPECT_EQ(PublisherVariables_GetMajor(PUBLISHER_FILE_MP), 0);
  Load(PUBLISHER_FILE_MP);
  EXPECT_FALSE(Dvar_FindByName(FLAG)->current.enabled);  // a bool is true only for 1
  EXPECT_FLOAT_EQ(Dvar_FindByName(RATIO)->current.value, 0.25f);
  EXPECT_EQ(Int(PLAIN), -42);
  EXPECT_EQ(Dvar_FindByName("pv_no_such_setting"), nullptr);
  // The lobby's own version members come last and win.
  EXPECT_EQ(PublisherVariables_GetMajor(PUBLISHER_FILE_MP), 3);
  EXPECT_EQ(PublisherVariables_GetMinor(PUBLISHER_FILE_MP), 7);

  // Digit runs past 32 bits are bounded, not wrapped.
  Keep("mm_tu1", 1, 0, std::string("{\"") + FLAG + "\": 1, \"" + PLAIN + "\": \"99999999999999999999\"}");
  Load(PUBLISHER_FILE_MM);
  EXPECT_TRUE(Dvar_FindByName(FLAG)->current.enabled);
  EXPECT_EQ(Int(PLAIN), INT32_MAX);
  EXPECT_EQ(PublisherVariables_GetMajor(7), 0);
}

TEST_F(PublisherFilesTest, AMissingCountryFileCountsAsReadyButAMissingMainFileDoesNot) {
  Keep("mp_tu1", 1, 0, "{}");
  Keep("mm_tu1", 1, 0, "{}");
  Keep("qos_tu1", 1, 0, "{}");
  PublisherVariables_FetchInitial(0);
  for (int f : {0, 1, 3}) Settle(f);
  EXPECT_FALSE(PublisherVariables_AreReady());
  Load(PUBLISHER_FILE_MM_COUNTRY);  // the lobby has no "mm--_tu1": 9501
  EXPECT_TRUE(PublisherVariables_AreReady());
  EXPECT_FALSE(PublisherVariables_Fetch(0, PUBLISHER_FILE_MM_COUNTRY));

  // File 0 missing is a failure: not ready however the others stand.
  Publisher_Variables();
  Keep("mm--_tu1", 1, 0, "{}");
  ASSERT_EQ(lobby.Control(R"({"cmd": "documents", "set": {"mp_tu1": null}})"), "{\"ok\": true}");
  for (int f = 0; f < PUBLISHER_FILE_COUNT; f++) Load(f);
  EXPECT_FALSE(PublisherVariables_AreReady());
  EXPECT_EQ(PublisherVariables_GetMajor(PUBLISHER_FILE_MP), 0);
  EXPECT_EQ(PublisherVariables_GetMajor(PUBLISHER_FILE_MM_COUNTRY), 1);
}

TEST_F(PublisherFilesTest, AFailedFetchWaitsTwoToTheAttemptsMillisecondsUpToThirtySeconds) {
  // The lobby has no "mp_tu1": every fetch fails.
  for (uint32_t attempt = 1; attempt <= 16; attempt++) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(PublisherVariables_Fetch(0, PUBLISHER_FILE_MP));
    Settle(PUBLISHER_FILE_MP);
    const uint32_t wait = attempt < 15 ? (1u << attempt) : 30000u;
    const uint32_t last = s_now;
    s_now = last + wait - 1;
    PublisherVariables_Frame();
    EXPECT_FALSE(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP));
    EXPECT_FALSE(PublisherVariables_Fetch(0, PUBLISHER_FILE_MP));
    s_now = last + wait;
  }
  // The frame retries by itself once the wait is over, and the file arrives.
  Keep("mp_tu1", 1, 0, "{}");
  PublisherVariables_Frame();
  EXPECT_TRUE(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP));
  Settle(PUBLISHER_FILE_MP);
  EXPECT_EQ(PublisherVariables_GetMajor(PUBLISHER_FILE_MP), 1);
  // Loaded and no refresh wanted: no fetch.
  EXPECT_FALSE(PublisherVariables_Fetch(0, PUBLISHER_FILE_MP));
}

TEST_F(PublisherFilesTest, AMinorNoticeRefetchesBetweenMatchesAndAMajorOneWaitsForTheNextConnection) {
  Keep("mp_tu1", 1, 2, std::string("{\"") + PLAIN + "\": 1}");
  Load(PUBLISHER_FILE_MP);

  // The same version, or a name none of the files has: nothing wanted.
  PublisherVariables_OnVersionNotice("mp_tu1", 1, 2);
  PublisherVariables_OnVersionNotice("mp_tu2", 1, 3);
  PublisherVariables_OnVersionNotice(nullptr, 1, 3);
  PublisherVariables_Frame();
  EXPECT_FALSE(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP));

  // A new minor version: not during a match, then between matches.
  Keep("mp_tu1", 1, 3, std::string("{\"") + PLAIN + "\": 2}");
  PublisherVariables_OnVersionNotice("mp_tu1", 1, 3);
  s_inMatch = true;
  PublisherVariables_Frame();
  EXPECT_FALSE(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP));
  s_inMatch = false;
  s_now += 2;
  PublisherVariables_Frame();
  EXPECT_TRUE(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP));
  Settle(PUBLISHER_FILE_MP);
  EXPECT_EQ(Int(PLAIN), 2);
  EXPECT_EQ(PublisherVariables_GetMinor(PUBLISHER_FILE_MP), 3);

  // A new major version: the running game does not fetch it; the next lobby connection does.
  Keep("mp_tu1", 2, 0, std::string("{\"") + PLAIN + "\": 3}");
  PublisherVariables_OnVersionNotice("mp_tu1", 2, 0);
  s_now += 60000;
  for (int i = 0; i < 3; i++) PublisherVariables_Frame();
  EXPECT_FALSE(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP));
  EXPECT_EQ(Int(PLAIN), 2);
  PublisherVariables_FetchInitial(0);
  Settle(PUBLISHER_FILE_MP);
  EXPECT_EQ(Int(PLAIN), 3);
  EXPECT_EQ(PublisherVariables_GetMajor(PUBLISHER_FILE_MP), 2);
  // The wish is met: nothing more is fetched.
  s_now += 60000;
  PublisherVariables_Frame();
  EXPECT_FALSE(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP));
}

// The lobby's push names the file exactly (case counts) and gives its version's two halves.
TEST_F(PublisherFilesTest, AChangedFilePushWantsOnlyThatFileAtOtherNumbers) {
  Keep("mp_tu1", 1, 2, "{}");
  Load(PUBLISHER_FILE_MP);
  // In order: each fetch leaves the file at the numbers its push gave.
  struct Case {
    const char* name;
    uint16_t high, low;
    bool wanted;
  } const cases[] = {
      {"mp_tu1", 1, 2, false}, {"MP_TU1", 1, 3, false}, {"mp_tu", 1, 3, false},
      {"mp_tu1", 1, 3, true},  {"mp_tu1", 1, 1, true},  {"mp_tu1", 1, 1, false},
  };
  for (const Case& c : cases) {
    Keep("mp_tu1", c.high, c.low, "{}");
    PublisherFiles_OnFileChanged(c.name, c.high, c.low);
    s_now += 120000;  // past any fetch's back-off
    PublisherVariables_Frame();
    EXPECT_EQ(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP), c.wanted) << c.name << " " << c.high << "." << c.low;
    Settle(PUBLISHER_FILE_MP);
    if (c.wanted) {
      EXPECT_EQ(PublisherVariables_GetMinor(PUBLISHER_FILE_MP), c.low);
    }
  }
}

TEST_F(PublisherFilesTest, LeavingTheLobbyCancelsTheRunningFetches) {
  Keep("mp_tu1", 1, 0, "{}");
  PublisherVariables_FetchInitial(0);
  EXPECT_TRUE(PublisherVariables_IsFetchPending(0, PUBLISHER_FILE_MP));
  PublisherVariables_CancelTasks(0);
  for (int f = 0; f < PUBLISHER_FILE_COUNT; f++) EXPECT_FALSE(PublisherVariables_IsFetchPending(0, f));
  EXPECT_EQ(PublisherVariables_GetMajor(PUBLISHER_FILE_MP), 0);
  // Out-of-range files and controllers start nothing.
  EXPECT_FALSE(PublisherVariables_Fetch(0, 4));
  EXPECT_FALSE(PublisherVariables_Fetch(0, -1));
  EXPECT_FALSE(PublisherVariables_Fetch(1, 0));
}

TEST(PublisherSettingsTest, TheRegisteredSettingsCarryTheirDefaultsAndReadByHash) {
  Dvar_Init();
  Publisher_Variables();
  EXPECT_EQ(PublisherVariables_GetInt(0x0BADF00D, -1), -1);  // no such setting: the caller's default
  EXPECT_EQ(PublisherVariables_GetInt(0x0F1B15CB, -1), 1800000);
  EXPECT_EQ(PublisherVariables_GetInt(0xDB60F655, -1), 261120);
  EXPECT_EQ(Dvar_FindByHash(0xDB60F655)->domain.integer.min, 14336);
  EXPECT_TRUE(Dvar_FindByHash(0xA7B5AC41)->current.enabled);
  EXPECT_FLOAT_EQ(Dvar_FindByHash(0x0C695AC6)->current.value, 0.1f);
  EXPECT_EQ(Dvar_FindByHash(0xBD275927)->flags & 4u, 4u);
}

}  // namespace
