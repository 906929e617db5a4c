// The player's presence: the texts friends see, the 20-byte record, the pushes to the status
// service spaced by the push interval and delay, and the friends' records read back.

#include "online/community/presence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "online/community/publisher_variables.h"
#include "online/platform/live_service.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"

namespace {

// The markers &&1 and &&2 are replaced by the game type and the map; the survival text has the map
// as its first marker. Keys ending in _SYSTEM_DIALOG hold the shorter wording that the dialog flag
// selects.
const std::map<std::string, std::string> TRANSLATIONS = {
    {"PRESENCE_PLAYINGMP", "Playing &&1 on &&2"},
    {"PRESENCE_TDM", "Team Deathmatch"},
    {"PRESENCE_VLOBBY", "Lobby"},
    {"PRESENCE_OS_CTF", "Old School CTF"},
    {"PRESENCE_MP_VLOBBY_ROOM", "the lobby room"},
    {"PRESENCE_UNKNOWN_MAP", "an unknown map"},
    {"PRESENCE_MP_VACANT", "Vacant"},
    {"PRESENCE_LOBBY", "In a lobby"},
    {"PRESENCE_PARTY", "In a party"},
    {"PRESENCE_PARTY_SYSTEM_DIALOG", "Partying"},
    {"PRESENCE_PLAYINGMP_SYSTEM_DIALOG", "&&1 / &&2"},
    {"PRESENCE_TDM_SYSTEM_DIALOG", "TDM"},
    {"PRESENCE_MP_VLOBBY_ROOM_SYSTEM_DIALOG", "room"},
    {"PRESENCE_PLAYINGSO_SURVIVAL", "Survival on &&1"},
    {"PRESENCE_NOTINGAME", "Not in a game"},
    {"XBOXLIVE_OFFLINE", "Offline"},
};

// The returned pointer stays valid after the call because it points into a constant map that is
// never changed. An unknown key gives null.
const char* Lookup(const char* key) {
  auto it = TRANSLATIONS.find(key);
  return it == TRANSLATIONS.end() ? nullptr : it->second.c_str();
}

// A plain function reads this value as the clock, so time moves only when a test assigns it.
uint32_t s_now = 0;
uint32_t TestNow() { return s_now; }

// The buffer is filled with 'x' first, so a call that leaves it untouched can't pass for one that
// wrote an empty text. The size passed on may be smaller than the buffer, which lets a test check
// the cut.
std::string Text(int activity, int map, int gameType, bool dialog, int size = PRESENCE_FRIEND_TEXT_SIZE) {
  char out[PRESENCE_FRIEND_TEXT_SIZE];
  memset(out, 'x', sizeof(out));
  Presence_BuildText(activity, map, gameType, out, size, dialog);
  return out;
}

class PresenceTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Init();
    Loc_RegisterDvars();
    Dvar_SetBoolByHash(LOC_DVAR_ENABLED, "loc_translate", true);
    Loc_SetTranslationSourceForTest(Lookup);
  }
  // Takes the lookup away again, so that later tests don't get their texts from this table.
  void TearDown() override { Loc_SetTranslationSourceForTest(nullptr); }
};

TEST_F(PresenceTextTest, ActivitiesGiveTheirKeysWithGameTypeAndMapFilledIn) {
  struct Case {
    int activity, map, gameType;
    bool dialog;
    const char* text;
  } cases[] = {
      {1, 1, 11, false, "Playing Team Deathmatch on the lobby room"},
      {1, 1, 40, false, "Playing Lobby on the lobby room"},  // out of range: entry 0
      {1, 17, 36, false, "Playing Old School CTF on Vacant"},
      {1, 18, 11, false, "Playing Team Deathmatch on an unknown map"},
      {1, 1, 11, true, "TDM / room"},
      {9, 17, 0, false, "Survival on Vacant"},
      {3, 0, 0, false, "In a lobby"},
      {4, 0, 0, true, "Partying"},
      {0, 0, 0, false, "Not in a game"},
      {5, 0, 0, false, "Not in a game"},
      {11, 1, 11, false, ""},
      {255, 1, 11, false, ""},
  };
  // Out-of-range values differ by column: game type 40 falls back to entry 0, "Lobby", map 18
  // gives the unknown-map text, and activities 11 and 255 give no text at all. Activities 0 and 5
  // share one text.
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.activity, c.map, c.gameType, c.dialog), c.text)
        << "activity " << c.activity << " map " << c.map << " game type " << c.gameType;
  }
  // The caller's buffer bounds the text.
  EXPECT_EQ(Text(1, 1, 11, false, 8), "Playing");
}

TEST(PresenceRecordTest, TheRecordHasItsWireLayoutAndOtherSizesAreRefused) {
  PresenceState state = {};
  state.activity = 1;
  state.gameType = 11;
  state.map = 2;
  state.lobbyId = 0x0186000001020304ull;
  state.flags = PRESENCE_FLAG_PRIVATE | PRESENCE_FLAG_THIS_PROGRAM;
  // Activity, game type and map take one byte each from byte 1 on. The lobby id fills bytes 4 to
  // 11 with its low byte first, so 0x0186000001020304 starts with 04 and ends with 01. The two
  // flags give 10 in byte 12.
  const uint8_t golden[PRESENCE_RECORD_SIZE] = {0, 1, 11, 2, 0x04, 0x03, 0x02, 0x01, 0, 0,
                                                0x86, 0x01, 10, 0, 0, 0, 0, 0, 0, 0};
  uint8_t bytes[PRESENCE_RECORD_SIZE];
  Presence_WriteRecord(state, bytes);
  EXPECT_EQ(0, memcmp(bytes, golden, sizeof(golden)));

  PresenceState back = {};
  ASSERT_TRUE(Presence_ReadRecord(golden, sizeof(golden), &back));
  // The whole structs are compared, so a member that the record fails to carry over is caught even
  // though no line names it. Both states start zeroed for this reason.
  EXPECT_EQ(0, memcmp(&back, &state, sizeof(state)));
  uint8_t longer[PRESENCE_RECORD_SIZE + 1] = {};
  // The size must match exactly: 19 bytes and 21 bytes are both refused, as is a null pointer with
  // the right size.
  EXPECT_FALSE(Presence_ReadRecord(golden, PRESENCE_RECORD_SIZE - 1, &back));
  EXPECT_FALSE(Presence_ReadRecord(longer, sizeof(longer), &back));
  EXPECT_FALSE(Presence_ReadRecord(nullptr, PRESENCE_RECORD_SIZE, &back));
}

// Each test drives the push logic with a hand-set clock and a logged-in test lobby, then asks the
// lobby what arrived. FrameAt moves time and waits for an answer, and Pushed counts the records
// that came.
class PresencePushTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    Dvar_Init();
    Publisher_Variables();
    Dvar_SetBoolByHash(PRESENCE_DVAR_ENABLED, "presence", true);
    Loc_RegisterDvars();
    Dvar_SetBoolByHash(LOC_DVAR_ENABLED, "loc_translate", true);
    Loc_SetTranslationSourceForTest(Lookup);
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    Live_SetOnlineServiceConnectedForTest(true);
    // The clock starts well above the 15000 interval, so the last-push times worked out by
    // subtracting it stay positive. It is installed before Presence_Init, so the module starts on
    // test time.
    s_now = 100000;
    Presence_SetClockForTest(TestNow);
    Presence_Init();
  }
  void TearDown() override {
    // Presence is shut down while its clock, service and connection are still in place. The base
    // fixture goes last, after the global pointer to the service has been dropped.
    Presence_Shutdown();
    Presence_SetClockForTest(nullptr);
    Live_ClearOnlineServiceAnswerForTest();
    zqLobbyConnection_SetState(0);
    zqLobbyService_SetForTest(nullptr);
    Loc_SetTranslationSourceForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // The status records that reached the lobby, as hex texts of their 20 bytes.
  int Pushed(const PresenceState& state) {
    uint8_t bytes[PRESENCE_RECORD_SIZE];
    // The expected state goes through the same writer as a real push, and its hex text is then
    // searched for in the lobby's answer. The count covers everything the lobby still reports, so
    // a later call that again gives 1 means nothing new was sent.
    Presence_WriteRecord(state, bytes);
    const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
    const std::string hex = q7test::QvHex(bytes, sizeof(bytes));
    int count = 0;
    for (size_t at = arrived.find(hex); at != std::string::npos; at = arrived.find(hex, at + 1)) count++;
    return count;
  }
  // A frame at that time, and the lobby pumped until its push, if any, is answered.
  void FrameAt(uint32_t now) {
    // The time must be set before the frame, which reads it. If the frame starts no push, the wait
    // ends at once.
    s_now = now;
    Presence_Frame();
    EXPECT_TRUE(PumpUntil([] { return !Presence_IsPushPendingForTest(); }));
  }
};

TEST_F(PresencePushTest, TwoChangesWithinTheIntervalMakeOnePushTheDelayAfterTheLast) {
  Script(R"({"code": 0}, {"code": 0})");
  Presence_SetInLobby(0);
  // A change sets the last-push time back so that the 15000 interval ends 5000 after the change:
  // 100000 gives 90000, due at 105000. The second change at 103000 gives 93000, which moves the
  // due time to 108000.
  EXPECT_EQ(Presence_GetLastPushForTest(), 100000 + 5000 - 15000);
  s_now = 103000;
  Presence_SetInParty(0);
  EXPECT_EQ(Presence_GetLastPushForTest(), 103000 + 5000 - 15000);

  FrameAt(107999);  // less than 5 s after the last change
  // This is a copy, so the later change to not-in-game leaves the expected record as it was.
  PresenceState expected = *Presence_GetStateForTest(0);
  EXPECT_EQ(expected.activity, PRESENCE_PARTY);
  EXPECT_EQ(expected.flags, PRESENCE_FLAG_NO_SESSION | PRESENCE_FLAG_THIS_PROGRAM);
  EXPECT_EQ(Pushed(expected), 0);
  // One step past the due time of 108000 the push goes out, and the last-push time becomes the
  // real time of this frame.
  FrameAt(108001);
  EXPECT_EQ(Pushed(expected), 1);
  EXPECT_EQ(Presence_GetLastPushForTest(), 108001);
  // The same record is not sent again, however long after.
  FrameAt(200000);
  EXPECT_EQ(Pushed(expected), 1);

  // Presence off: nothing goes out.
  Dvar_SetBoolByHash(PRESENCE_DVAR_ENABLED, "presence", false);
  // The state differs from the record last sent and the interval is long over, so the switched-off
  // dvar is what holds the push back.
  Presence_SetNotInGame(0);
  FrameAt(300000);
  PresenceState notInGame = expected;
  notInGame.activity = PRESENCE_NOT_IN_GAME;
  EXPECT_EQ(Pushed(notInGame), 0);
}

TEST_F(PresencePushTest, FriendsTextsComeFromValidRecordsElseOffline) {
  // The table is filled directly, without a request to the service. It is shared state, so the
  // test sets its count back to zero at the end.
  FriendPresenceTable* table = Presence_GetTableForTest();
  table->count = 2;
  table->ids[0] = 11;
  table->records[0].valid = true;
  table->records[0].state = {0, PRESENCE_PLAYING_MP, 11, 1, 0, PRESENCE_FLAG_THIS_PROGRAM, 0};
  table->ids[1] = 12;
  table->records[1].valid = false;
  char text[PRESENCE_FRIEND_TEXT_SIZE];
  struct Case {
    uint64_t id;
    const char* text;
    bool found;
  } cases[] = {{11, "Playing Team Deathmatch on the lobby room", true}, {12, "Offline", false}, {13, "Offline", false}};
  // Id 12 has an entry marked invalid and id 13 has none; callers see no difference between the
  // two.
  for (const Case& c : cases) {
    Presence_GetFriendText(0, c.id, text, sizeof(text));
    EXPECT_EQ(std::string(text), c.text) << c.id;
    EXPECT_EQ(Presence_FindFriend(0, c.id) != nullptr, c.found) << c.id;
  }
  // The friend found for controller 0 is not found for controller 1.
  EXPECT_EQ(Presence_FindFriend(1, 11), nullptr);
  Dvar_SetBoolByHash(PRESENCE_DVAR_ENABLED, "presence", false);
  // The record of id 11 is still valid in the table, yet with presence off the text reads as
  // offline.
  Presence_GetFriendText(0, 11, text, sizeof(text));
  EXPECT_STREQ(text, "Offline");
  table->count = 0;
}

}  // namespace
