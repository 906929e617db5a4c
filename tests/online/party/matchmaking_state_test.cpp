// Matchmaking's side of the bridge to the UI scripts, over scripted answers: what it asks them,
// the events it raises as matchmaking starts, runs and stops, the debug text, and the lobby's
// aggregated ping by the scripts' choice of method.
#include "online/party/matchmaking_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "online/party/matchmaking_search.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"

namespace {

// Raw ticks behind the system time. SetUp installs ReadClock with a factor of 0.001, and the
// seconds test reads 3000 ticks as 3 seconds, so one tick is one millisecond.
uint64_t s_clock;
uint64_t ReadClock() { return s_clock; }

struct FakeScripts {
  // Answers by question name. A question with no entry is answered 0, so a test sets just the ones
  // it depends on.
  std::map<std::string, int> answers;
  // Questions in the order they were put. Yes-or-no questions are logged too, since AnswerBool
  // goes through AnswerInt.
  std::vector<std::string> asked;
  std::vector<std::string> events;  // "name controller"
};
FakeScripts s_ui;

int AnswerInt(const char* name) {
  s_ui.asked.push_back(name);
  const auto it = s_ui.answers.find(name);
  return it == s_ui.answers.end() ? 0 : it->second;
}
bool AnswerBool(const char* name) { return AnswerInt(name) != 0; }
// Flattens an event into one string, the name, the controller and then each field as name=value,
// so a whole run of events compares as a list of strings.
void TakeEvent(int controller, const char* name, const MatchmakingUiField* fields, int count) {
  std::string text = name + std::string(" ") + std::to_string(controller);
  for (int i = 0; i < count; i++) text += std::string(" ") + fields[i].name + "=" + std::to_string(fields[i].value);
  s_ui.events.push_back(text);
}

class MatchmakingStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    s_ui = {};
    Matchmaking_SetHooks({AnswerInt, AnswerBool, TakeEvent, nullptr, nullptr});
    Matchmaking_ResetStateForTest();
    memset(Party_GetLobbyParty(), 0, sizeof(PartyData));
    Live_SetOnlineGame(true);
    s_clock = 1000;
    Sys_SetTimeSourceForTest(ReadClock, 0.001);
    // The time is read once at 1000 before the clock moves, so every test begins 5000 ms after
    // that first reading.
    Sys_GetTimeMs();
    s_clock += 5000;
  }
  void TearDown() override {
    // Stopped while the hooks are still in place. Any event this raises lands in s_ui, which the
    // next SetUp empties.
    Matchmaking_Stop(0);
    Matchmaking_SetHooks({});
    Live_SetOnlineGame(false);
    Sys_SetTimeSourceForTest(nullptr, 0.0);
  }
  static PartyMember& Member(int slot, uint8_t ping) {
    PartyMember& m = Party_GetLobbyParty()->members[slot];
    m.status = PARTY_STATUS_PRESENT;
    m.info.pingIds[0] = 0;  // the lobby plays on no dedicated server: data centre 0
    m.info.pings[0] = ping;
    m.info.pingCount = 1;
    return m;
  }
};

TEST_F(MatchmakingStateTest, DebugTextAsksTheScriptsOnlyWhileSearching) {
  EXPECT_STREQ(Matchmaking_GetDebugState(), "INACTIVE");
  EXPECT_TRUE(s_ui.asked.empty());
  Matchmaking_Start(2);
  // The two answers are named separately: state 7 or space -1 has no name and turns only its own
  // half of the text into "unknown".
  const struct {
    int state, space;
    const char* text;
  } cases[] = {
      {3, 2, "QOSING LISTEN"}, {0, 0, "IDLE NONE"}, {5, 1, "STARTING DEDICATED"}, {7, 2, "unknown LISTEN"},
      {1, -1, "SEARCHING unknown"},
  };
  for (const auto& c : cases) {
    s_ui.answers["GetMatchmakingState"] = c.state;
    s_ui.answers["GetMatchmakingSpace"] = c.space;
    EXPECT_STREQ(Matchmaking_GetDebugState(), c.text);
  }
  s_ui.answers["GetMatchmakingState"] = 2;
  EXPECT_FALSE(Matchmaking_IsIdle());
  s_ui.answers["IsInDedicatedServerSpace"] = 1;
  EXPECT_TRUE(Matchmaking_IsInDedicatedServerSpace());

  // The UI stopped: every question answers 0 and nothing is raised.
  Matchmaking_SetHooks({});
  EXPECT_STREQ(Matchmaking_GetDebugState(), "IDLE NONE");
  EXPECT_TRUE(Matchmaking_IsIdle());
  EXPECT_FALSE(Matchmaking_IsInDedicatedServerSpace());
  // Matchmaking is still started here and its start event is already recorded, so the count is
  // compared rather than expected to be zero.
  const size_t events = s_ui.events.size();
  Matchmaking_Frame(2);
  EXPECT_EQ(s_ui.events.size(), events);
}

TEST_F(MatchmakingStateTest, StartFrameMatchAndStopRaiseTheirEvents) {
  Matchmaking_Frame(1);
  EXPECT_TRUE(s_ui.events.empty()) << "not started";
  Matchmaking_Start(1);
  EXPECT_TRUE(Matchmaking_GetData()->active);
  EXPECT_TRUE(Matchmaking_IsSearching());
  Matchmaking_Frame(1);
  Matchmaking_OnMatchStarted(1);
  Matchmaking_Frame(1);  // not searching: only the advertising is kept up
  Matchmaking_OnMatchEnded(1);
  EXPECT_TRUE(Matchmaking_IsSearching());
  Matchmaking_OnServerDisconnected(1);
  Matchmaking_Stop(1);
  EXPECT_FALSE(Matchmaking_GetData()->active);
  Matchmaking_Stop(1);  // a second stop says nothing
  // Nine calls leave five events: the frame before the start, the frame during the match, the end
  // of the match and the second stop add none.
  const std::vector<std::string> expected = {
      "matchmaking_start 1 controller=1",         "matchmaking_update 1 controller=1",
      "matchmaking_matchstarted 1 controller=1",  "matchmaking_serverdisconnected 1 controller=1",
      "matchmaking_stop 1 controller=1",
  };
  EXPECT_EQ(s_ui.events, expected);
}

TEST_F(MatchmakingStateTest, OnlyAnOnlinePublicGameStartsAndAHostMigrationRestarts) {
  Live_SetOnlineGame(false);
  Matchmaking_Start(0);
  EXPECT_FALSE(Matchmaking_GetData()->active);
  Live_SetOnlineGame(true);
  Dvar* priv = Dvar_FindByHash(LIVE_DVAR_PRIVATE_MATCH);
  // The setting outlives a test, so it is registered only if nothing in this process has done so
  // yet.
  if (!priv) priv = Dvar_RegisterBool(LIVE_DVAR_PRIVATE_MATCH, "", false, 0);
  Dvar_SetBool(priv, true);
  Matchmaking_Start(0);
  EXPECT_FALSE(Matchmaking_GetData()->active) << "a private match";
  EXPECT_TRUE(s_ui.events.empty());
  // Switched off again at once: left on, it would block the starts below and those of later tests.
  Dvar_SetBool(priv, false);

  PartyData* lobby = Party_GetLobbyParty();
  lobby->instance = 0;
  lobby->hosting = 1;
  lobby->inUse = 1;
  lobby->running = 0;
  // Migration alone makes matchmaking active, while searching also needs a running lobby. The
  // first call therefore gives active without searching, and the second, with running set, gives
  // both.
  Matchmaking_OnHostMigrated(lobby, 0);
  EXPECT_TRUE(Matchmaking_GetData()->active) << "the new host starts";
  EXPECT_FALSE(Matchmaking_IsSearching()) << "its lobby is not running";
  lobby->running = 1;
  Matchmaking_OnHostMigrated(lobby, 0);
  EXPECT_TRUE(Matchmaking_IsSearching());
  EXPECT_EQ(s_ui.events.front(), "matchmaking_hostmigrated 0 controller=0");
  Matchmaking_OnLobbyMigrated(0);
  EXPECT_FALSE(Matchmaking_GetData()->active);
  EXPECT_EQ(s_ui.events.back(), "matchmaking_lobbymigrated 0 controller=0");
}

TEST_F(MatchmakingStateTest, SecondsSinceStartAndClampedPings) {
  Matchmaking_Start(0);
  s_clock += 2999;
  // Seconds are cut, not rounded: 2999 ms is still 2, and one more millisecond makes 3.
  EXPECT_EQ(Matchmaking_GetSecondsSinceStart(), 2);
  s_clock += 1;
  EXPECT_EQ(Matchmaking_GetSecondsSinceStart(), 3);
  const struct {
    int in, out;
  } pings[] = {{0, 1}, {-5, 1}, {1, 1}, {100, 100}, {255, 255}, {300, 255}};
  for (const auto& c : pings) EXPECT_EQ(Matchmaking_ClampPing(c.in), c.out) << c.in;
  // Both 32-bit halves are non-zero, so a value shortened on its way through would show.
  Matchmaking_SetTimeline(0x0000000200000007ull);
  EXPECT_EQ(Matchmaking_GetTimeline(), 0x0000000200000007ull);
}

TEST_F(MatchmakingStateTest, LobbyPingByTheScriptsMethodKeptWhileNotSearching) {
  Member(0, 40);
  Member(2, 60);
  Member(4, 200);
  // Slots 1 and 3 are empty, so the host in slot 2 is the second ping of the list, not the third.
  Party_GetLobbyParty()->hostSlot = 2;
  Matchmaking_Start(0);
  // For 40, 60 and 200 the average is 300 / 3 = 100, and the weighted 150 lies halfway between
  // that and the highest. The median and the host's ping are both 60. An unknown type gives the
  // worst ping, 255.
  const struct {
    int type, ping;
  } cases[] = {{0, 150}, {1, 60}, {2, 100}, {3, 60}, {9, 255}};
  for (const auto& c : cases) {
    s_ui.answers["GetLobbyPingType"] = c.type;
    EXPECT_EQ(Matchmaking_GetLobbyPing(), c.ping) << c.type;
  }
  // Asked once more while searching, so that type 2 is the one remembered when the match starts.
  s_ui.answers["GetLobbyPingType"] = 2;
  Matchmaking_GetLobbyPing();
  Matchmaking_OnMatchStarted(0);
  s_ui.answers["GetLobbyPingType"] = 3;
  EXPECT_EQ(Matchmaking_GetLobbyPing(), 100) << "the type kept from the search";
  Party_GetLobbyParty()->members[4].info.pingIds[0] = 9;  // no ping to this lobby's data centre
  // Only the type is frozen. The pings are read afresh, and the member without a matching id
  // counts as 255, so the result is 355 / 3 = 118.
  EXPECT_EQ(Matchmaking_GetLobbyPing(), (40 + 60 + 255) / 3);
}

}  // namespace
