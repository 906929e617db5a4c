// The fast file and the message of the day read as title files from the test lobby: what fits,
// what is given up, the checksum's special values, the message's cut line ends and the retry
// back-off of failed reads.

#include "online/community/ffotd.h"

#include <gtest/gtest.h>

#include <string>

#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "online/platform/live_party.h"
#include "online/platform/live_service.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/online_task.h"
#include "online/services/qv_test_lobby.h"
#include "playerdata/live_storage_tasks.h"

namespace {

uint32_t s_now = 100000;
uint32_t TestNow() { return s_now; }
bool s_inParty = false;
bool InParty() { return s_inParty; }

class ContentOfTheDayTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    Dvar_Init();
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    Live_SetOnlineServiceConnectedForTest(true);
    s_now = 100000;
    s_inParty = true;
    Live_SetOnlinePartyCheck(InParty);
    ContentOfTheDay_SetClockForTest(TestNow);
    ContentOfTheDay_ResetForTest();
    Files(R"({"ffotd-1.4.1.ff": null, "motd-english.txt": null})");
  }
  void TearDown() override {
    ContentOfTheDay_ResetForTest();
    ContentOfTheDay_SetClockForTest(nullptr);
    Live_SetOnlinePartyCheck(nullptr);
    Live_ClearOnlineServiceAnswerForTest();
    zqLobbyConnection_SetState(0);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  void Files(const std::string& set) {
    ASSERT_EQ(lobby.Control(R"({"cmd": "title_files", "set": )" + set + "}"), "{\"ok\": true}");
  }
  void FastFile(uint32_t size) {
    Files(R"({"ffotd-1.4.1.ff": {"size": )" + std::to_string(size) + R"(, "first": [7, 0, 0, 0]}})");
  }
  void Message(const std::string& text) {
    std::string quoted;
    for (char c : text) quoted += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    Files(R"({"motd-english.txt": {"text": ")" + quoted + R"("}})");
  }
  // The online frame's two steps: what is due starts, then live storage's pump completes the
  // reads, which are tasks of its set.
  static void Frame() {
    ContentOfTheDay_Frame(0);
    LiveStorage_PumpTasks();
  }
  // One frame that starts what is due, then frames until no read is left running.
  void Run() {
    Frame();
    EXPECT_TRUE(PumpUntil([&] {
      Frame();
      return !FFOTD_GetTask() && !MOTD_GetTask();
    }));
  }
  static std::string Motd() { return Dvar_GetStringByHash(COM_DVAR_MOTD); }
};

TEST_F(ContentOfTheDayTest, AFastFileBelowTheBufferLoadsAndOneThatFillsItIsGivenUp) {
  struct Case {
    uint32_t size;
    bool loaded;
  } cases[] = {{127999, true}, {128000, false}, {200000, false}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ContentOfTheDay_ResetForTest();
    FastFile(c.size);
    EXPECT_FALSE(FFOTD_IsReady());
    ContentOfTheDay_Frame(0);
    EXPECT_TRUE(TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVESTORAGE_TASK_FFOTD));
    EXPECT_TRUE(TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVESTORAGE_TASK_MOTD));
    Run();
    EXPECT_TRUE(FFOTD_IsReady());
    EXPECT_EQ(FFOTD_IsLoaded(), c.loaded);
    uint32_t size = 99;
    const uint8_t* data = FFOTD_GetData(&size);
    EXPECT_EQ(data != nullptr, c.loaded);
    EXPECT_EQ(size, c.loaded && c.size > FFOTD_HEADER_SIZE ? c.size - FFOTD_HEADER_SIZE : 0u);
    if (c.size > FFOTD_HEADER_SIZE && c.loaded) {
      EXPECT_EQ(data[0], 0x5A);  // the zone after the header
    }
    EXPECT_EQ(FFOTD_GetVersionAny(), c.loaded ? 7u : FFOTD_VERSION_NONE_LOADED);
    // Given up or loaded: no further read this run.
    Run();
    EXPECT_EQ(FFOTD_GetTask(), nullptr);
  }
}

TEST_F(ContentOfTheDayTest, TheChecksumAndVersionSayWhetherTheyApplyAndWhetherOneIsLoaded) {
  EXPECT_EQ(FFOTD_GetChecksum(), FFOTD_CHECKSUM_NONE_LOADED);
  EXPECT_EQ(FFOTD_GetVersionOnline(), FFOTD_VERSION_NONE_LOADED);
  EXPECT_EQ(FFOTD_GetVersion(), FFOTD_VERSION_NOT_APPLICABLE);
  FastFile(16);
  Run();
  ASSERT_TRUE(FFOTD_IsLoaded());
  // The CRC-32 of all sixteen bytes, header included.
  EXPECT_EQ(FFOTD_GetChecksum(), 0x86D1B51Cu);
  EXPECT_EQ(FFOTD_GetVersion(), 7u);
  EXPECT_EQ(FFOTD_GetVersionOnline(), 7u);
  EXPECT_TRUE(FFOTD_IsLoadedOnline());
  s_inParty = false;
  EXPECT_EQ(FFOTD_GetChecksum(), FFOTD_CHECKSUM_NOT_APPLICABLE);
  EXPECT_EQ(FFOTD_GetVersionOnline(), FFOTD_VERSION_NOT_APPLICABLE);
  EXPECT_EQ(FFOTD_GetVersionAny(), 7u);
  EXPECT_FALSE(FFOTD_IsLoadedOnline());
  // Loaded: a reset makes it expected again with nothing received.
  EXPECT_TRUE(FFOTD_Reset());
  EXPECT_FALSE(FFOTD_IsLoaded());
  EXPECT_TRUE(FFOTD_IsExpected());
  EXPECT_FALSE(FFOTD_Reset());  // still expected, not loaded: nothing changes
}

TEST_F(ContentOfTheDayTest, TheMessageLosesItsLineEndsAndAnOversizedOneIsBlank) {
  struct Case {
    std::string text;
    std::string stored;
  } cases[] = {
      {"Double XP tonight\r\n", "Double XP tonight"},
      {"two\nlines\n\n\r", "two\nlines"},
      {std::string(1500, 'm'), "blank"},
      {std::string(1024, 'm'), "blank"},
      {std::string(1023, 'm') + "\n", std::string(1023, 'm')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    ContentOfTheDay_ResetForTest();
    Message(c.text);
    Run();
    EXPECT_TRUE(MOTD_IsDone());
    EXPECT_EQ(Motd(), c.stored);
  }
}

TEST_F(ContentOfTheDayTest, FailedReadsAreSpacedOutAndAMissingFileStopsThemForTheRun) {
  // No file is kept, but the service fails other than with "no such file": retried.
  const uint32_t waits[] = {2, 4, 8, 16, 32, 60, 60};
  Script(R"({"code": 17}, {"code": 17})");
  Run();  // the message and the fast file both fail once
  ASSERT_FALSE(MOTD_IsDone());
  ASSERT_TRUE(FFOTD_IsExpected());
  for (uint32_t wait : waits) {
    SCOPED_TRACE(wait);
    const uint32_t last = s_now;
    s_now = last + wait * 1000 - 1;
    ContentOfTheDay_Frame(0);
    EXPECT_EQ(FFOTD_GetTask(), nullptr);
    EXPECT_EQ(MOTD_GetTask(), nullptr);
    s_now = last + wait * 1000;
    Script(R"({"code": 17}, {"code": 17})");
    ContentOfTheDay_Frame(0);
    EXPECT_NE(FFOTD_GetTask(), nullptr);
    EXPECT_NE(MOTD_GetTask(), nullptr);
    Run();
  }
  // "No such file" ends both for the run.
  s_now += 60000;
  Run();
  EXPECT_TRUE(MOTD_IsDone());
  EXPECT_FALSE(FFOTD_IsExpected());
  EXPECT_TRUE(FFOTD_IsReady());
  s_now += 60000;
  ContentOfTheDay_Frame(0);
  EXPECT_EQ(FFOTD_GetTask(), nullptr);
  EXPECT_EQ(MOTD_GetTask(), nullptr);
  // Given up: a reset asks for it again.
  EXPECT_TRUE(FFOTD_Reset());
  EXPECT_FALSE(FFOTD_IsReady());
}

TEST_F(ContentOfTheDayTest, AnAnswerWithoutTheFileCountsAsNoFile) {
  Script(R"({"code": 0}, {"code": 0})");
  Run();
  EXPECT_TRUE(MOTD_IsDone());
  EXPECT_FALSE(FFOTD_IsExpected());
  EXPECT_FALSE(FFOTD_IsLoaded());
}

TEST_F(ContentOfTheDayTest, NothingIsReadWithoutTheLobby) {
  zqLobbyConnection_SetState(0);
  FastFile(16);
  ContentOfTheDay_Frame(0);
  EXPECT_EQ(FFOTD_GetTask(), nullptr);
  EXPECT_EQ(MOTD_GetTask(), nullptr);
}

}  // namespace
