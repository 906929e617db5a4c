// The Matchmaking rows over filled timelines, search results and lobby records: limits that
// relax with time, the search and QoS phases on a controlled clock, joins that consume results,
// the server and advertisement state, the telemetry limits and the debugging table.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cgame/cg_ddl.h"
#include "core/platform/sys_time.h"
#include "core/text/ddl_buffer.h"
#include "database/zone/db_zone.h"
#include "support/test_dir.h"
#include "lui_test_support.h"
#include "online/party/matchmaking_log.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_state.h"
#include "ui/lui/ui_call_global.h"
#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"
#include "online/platform/live_error.h"
#include "online/platform/live_joinable.h"
#include "online/platform/server_acquire.h"
#include "support/party_lobby_records.h"

namespace {

// Drives the Matchmaking script calls over state that the tests fill in by hand, so no network is
// needed. A counter replaces the system clock, which makes search and QoS times exact numbers. The
// base fixture resets the shared matchmaking, server and party records before and after a test,
// and its helpers fill timelines and search results the way the engine would. The telemetry
// fixture goes further: it builds a real zone with zonetool and loads the definition from it,
// after which log calls are read back by path.
uint64_t s_counter;
// Reading doesn't move the counter, so two readings without an Advance between them give the same
// time.
uint64_t ReadCounter() { return s_counter; }

class LuiMatchmakingTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    // Runs after the UI has started, so whatever the start left in these records is cleared too.
    Reset();
    // One counter tick is one millisecond; the base is the counter at the first reading.
    s_counter = 1000;
    Sys_SetTimeSourceForTest(ReadCounter, 0.001);
    // The result is dropped on purpose. This first reading fixes the base at 1000, so a later
    // Advance(250) reads as 250 ms.
    Sys_GetTimeMs();
  }
  // Restores the real clock before the base class shuts the UI down.
  void TearDown() override {
    Sys_SetTimeSourceForTest(nullptr, 0.0);
    Reset();
    LuiTest::TearDown();
  }
  // These records outlive a test, so SetUp and TearDown both clear them. A null record puts an
  // empty one in place for the tests to fill.
  static void Reset() {
    Matchmaking_ResetForTest();
    Live_ResetJoinableForTest();
    ServerAcquire_Reset();
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
    PartyTest_SetLobbyHosting(false);
  }
  static void Advance(int ms) { s_counter += static_cast<uint64_t>(ms); }
  // The timelines as a downloaded settings file leaves them.
  static void SetTimelines(const char* ping0, const char* ping1, const char* disparity, const char* skill) {
    // The settings are registered before they are set and parsed last, as the script calls read
    // the parsed steps and not the text. A timeline is a list of (time value) pairs in rising
    // time.
    Matchmaking_RegisterTimelineSettings();
    Dvar_SetStringByHash(Dvar_HashName("mm_ping_timeline_0"), "mm_ping_timeline_0", ping0);
    Dvar_SetStringByHash(Dvar_HashName("mm_ping_timeline_1"), "mm_ping_timeline_1", ping1);
    Dvar_SetStringByHash(Dvar_HashName("mm_ping_disparity_timeline"), "mm_ping_disparity_timeline", disparity);
    Dvar_SetStringByHash(Dvar_HashName("mm_skill_factor_timeline"), "mm_skill_factor_timeline", skill);
    Matchmaking_ParseTimelines();
  }
  // State 0 is a record no longer active; the tests use 1 and 2 for active ones.
  struct Result {
    uint32_t state;
    uint64_t lobbyId;
    uint32_t pingRating;
  };
  // Search records as a finished search and its rating leave them.
  static void SetResults(std::initializer_list<Result> results) {
    MatchmakingSearchGlobals* mm = Matchmaking_GetSearchGlobals();
    // Starts the list over, so a second call replaces the results instead of adding to them. The
    // list passed must fit the record array.
    mm->resultCount = 0;
    for (const Result& r : results) {
      MatchmakingSearchRecord& record = mm->records[mm->resultCount];
      record.state = r.state;
      // Copies the eight bytes of the number into the key id as they lie in memory.
      memcpy(record.session.keyId, &r.lobbyId, sizeof(r.lobbyId));
      record.pingRating = r.pingRating;
      // The result points into the record and doesn't copy it, so result i and record i stay the
      // same session. The count rises only after the slot has been chosen.
      mm->results[mm->resultCount++].session = &record.session;
    }
  }
};

TEST_F(LuiMatchmakingTest, TimelinesGiveTheLastStepAtOrBeforeTheTime) {
  // The first ping timeline ends with -1 and the second starts late, at 2, so that both edges can
  // be asked about.
  SetTimelines("(0 50) (5 200) (10 -1)", "(2 80)", "(0 20) (3 40)", "(0 1500) (4 100000)");
  ASSERT_FALSE(Matchmaking_GetTimelines()->timelinesInvalid);
  // For ping, the second argument selects the timeline. Time 4 on timeline 0 falls between the
  // steps at 0 and 5 and gives 50; time 5 gives 200. Timeline 1 has no step yet at time 1, so it
  // reads 255 and counts as ended, but at time 2 it is running. Timelines 3 and -1 don't exist and
  // behave as ended. Skill values are wider than a byte, so 100000 comes back whole and a missing
  // one is -1.
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"IndexPingTimeline(0, 0)", "50"},
      {"IndexPingTimeline(4, 0)", "50"},
      {"IndexPingTimeline(5, 0)", "200"},
      {"IndexPingTimeline(10, 0)", "255"},  // the end marker, low 8 bits
      {"IndexPingTimeline(1, 1)", "255"},  // before the first step
      {"IndexPingTimeline(0, 3)", "255"},
      {"IndexPingTimeline(0, -1)", "255"},
      {"IndexPingTimeline('late', 0)", "50"},  // not a number: 0
      {"EndOfPingTimeline(9, 0)", "false"},
      {"EndOfPingTimeline(10, 0)", "true"},
      {"EndOfPingTimeline(60, 0)", "true"},
      {"EndOfPingTimeline(1, 1)", "true"},
      {"EndOfPingTimeline(2, 1)", "false"},
      {"EndOfPingTimeline(0, 3)", "true"},
      {"IndexPingDisparityTimeline(3, 0)", "40"},
      {"IndexPingDisparityTimeline(3, 1)", "255"},
      {"IndexSkillTimeline(4, 0)", "100000"},
      {"IndexSkillTimeline(4, 1)", "-1"},
      {"GetSkillBackoff(1, 0)", "1500"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global((std::string("Matchmaking.") + c.call).c_str()), c.result) << c.call;

  // The skill limit turned off, then a lobby out of tier 0: no backoff.
  MatchmakingSkillGlobals* skill = Matchmaking_GetSkillState();
  // A value of -1 is stored as the unenforced marker, and the backoff then reads 0 where the table
  // above got 1500.
  ASSERT_EQ(Run("Matchmaking.SetSkillBackoff(-1)"), "");
  EXPECT_EQ(skill->skillBackoff, MATCHMAKING_SKILL_UNENFORCED);
  EXPECT_EQ(Global("Matchmaking.GetSkillBackoff(1, 0)"), "0");
  // The reset replaces the unenforced marker with 0, so the zero asked for below no longer comes
  // from that marker.
  ASSERT_EQ(Run("Matchmaking.ResetSkillBackoff() Matchmaking.SetOnboardingTimeout()"), "");
  EXPECT_TRUE(skill->onboardingTimedOut);
  EXPECT_EQ(skill->skillBackoff, 0u);
  skill->skillTier = 1;
  EXPECT_EQ(Global("Matchmaking.GetSkillBackoff(1, 0)"), "0");

  // The script passes the pair in the opposite order to the native key function.
  ASSERT_EQ(Run("Matchmaking.UpdateTimeline(7, 2)"), "");
  EXPECT_EQ(Matchmaking_GetTimeline(), Matchmaking_TimelineKey(2, 7));
}

TEST_F(LuiMatchmakingTest, SearchAndQosPhasesRunOnTheClock) {
  ASSERT_EQ(Run("Matchmaking.StartSearch(0)"), "");
  Advance(250);
  EXPECT_EQ(Global("Matchmaking.IsSearchComplete()"), "false");
  // The end time stays 0 while the search runs, so 0 also means that it hasn't ended.
  EXPECT_EQ(Global("Matchmaking.GetSearchEndTime()"), "0");
  EXPECT_EQ(Global("Matchmaking.GetSearchTime()"), "250");
  // The delay is random, so only its range is checked, with both 0 and 1000 allowed.
  const int delay = std::stoi(Global("Matchmaking.GetSearchRandomDelay()"));
  EXPECT_GE(delay, 0);
  EXPECT_LE(delay, 1000);
  // Cancelling counts as completing: it records the elapsed 250 ms and turns IsSearchComplete
  // true.
  ASSERT_EQ(Run("Matchmaking.CancelSearch(0)"), "");
  EXPECT_EQ(Global("Matchmaking.GetSearchEndTime()"), "250");
  EXPECT_EQ(Global("Matchmaking.IsSearchComplete()"), "true");
  // A second cancel keeps the first cancel's time.
  Advance(100);
  // The clock now stands at 350, so an end time still at 250 shows that the second cancel didn't
  // write it.
  ASSERT_EQ(Run("Matchmaking.CancelSearch(0)"), "");
  EXPECT_EQ(Global("Matchmaking.GetSearchEndTime()"), "250");

  // Four results, of which the third has state 0, so the total is 4 and the active count 3.
  SetResults({{1, 0x11, 90}, {2, 0x22, 30}, {0, 0x33, 10}, {1, 0x44, 60}});
  EXPECT_EQ(Global("Matchmaking.GetSearchResultCount()"), "4");
  EXPECT_EQ(Global("Matchmaking.GetActiveResultCount()"), "3");
  ASSERT_EQ(Run("Matchmaking.StartQos(0)"), "");
  EXPECT_EQ(Global("Matchmaking.IsQosComplete()"), "false");
  Advance(40);
  // Measured from StartQos and not from the search, which began 390 ms earlier.
  EXPECT_EQ(Global("Matchmaking.GetQosTime()"), "40");
  // Set by hand so that the 0 read after the cancel can be told from a count that was never
  // filled.
  Matchmaking_GetSearchGlobals()->qosResultCount = 2;
  ASSERT_EQ(Run("Matchmaking.CancelQos(0)"), "");
  EXPECT_EQ(Global("Matchmaking.IsQosComplete()"), "true");
  EXPECT_EQ(Global("Matchmaking.GetQosResultCount()"), "0");
  EXPECT_EQ(Global("Matchmaking.GetSearchResultCount()"), "0") << "a cancel forgets the list";

  // A new search forgets the old results.
  ASSERT_EQ(Run("Matchmaking.StartSearch(0)"), "");
  EXPECT_EQ(Global("Matchmaking.GetSearchResultCount()"), "0");
  // The cancelled search had read as complete, and starting again takes that back.
  EXPECT_EQ(Global("Matchmaking.IsSearchComplete()"), "false");
}

TEST_F(LuiMatchmakingTest, JoinsTakeTheResultTheScriptsCompareBestUntilNoneIsLeft) {
  // The first hook lets the native join code call the script function GetMatchmakingCompareResult,
  // which the test redefines below to steer the choice.
  Matchmaking_SetHooks({UI_CallGlobalInt, UI_CallGlobalBool, UI_SendMatchmakingEvent, nullptr, nullptr});
  EXPECT_EQ(Global("Matchmaking.JoinNextSession(0)"), "false");
  SetResults({{1, 0x11, 90}, {2, 0x22, 30}, {0, 0x33, 10}, {1, 0x44, 60}});
  // Index 3 is active, so the count falls from 3 to 2. Indexes 99 and -1 lie outside the list and
  // are ignored without an error.
  ASSERT_EQ(Run("Matchmaking.ClearActiveResult(3) Matchmaking.ClearActiveResult(99) Matchmaking.ClearActiveResult(-1)"),
            "");
  EXPECT_EQ(Global("Matchmaking.GetActiveResultCount()"), "2");
  // An answer that is no number reads 0: no record compares better, none is taken.
  ASSERT_EQ(Run("function GetMatchmakingCompareResult() return 'better' end"), "");
  EXPECT_EQ(Global("Matchmaking.JoinNextSession(0)"), "false");
  EXPECT_EQ(Global("Matchmaking.GetActiveResultCount()"), "2");
  // Every record compares better than the best so far: the last active one is taken. There is
  // no host to join, so the join does not start, but the record is used.
  ASSERT_EQ(Run("function GetMatchmakingCompareResult() return -1 end"), "");
  EXPECT_EQ(Global("Matchmaking.JoinNextSession(0)"), "false");
  // Records 0 and 1 were the active ones left. Answering -1 at each comparison lets the later one
  // replace the earlier, so record 1 is used up and record 0 still waits.
  EXPECT_EQ(Matchmaking_GetRecord(1)->state, MATCHMAKING_RECORD_FREE);
  EXPECT_EQ(Matchmaking_GetRecord(0)->state, MATCHMAKING_RECORD_WAITING);
  // Uses the last record. The call returns false here as well, so its result alone doesn't tell
  // whether a record was consumed.
  EXPECT_EQ(Global("Matchmaking.JoinNextSession(0)"), "false");
  EXPECT_EQ(Global("Matchmaking.GetActiveResultCount()"), "0");
  ASSERT_EQ(Run("GetMatchmakingCompareResult = nil"), "");
  // The hooks lead into this test's UI, so they are removed before it is torn down.
  Matchmaking_SetHooks({});

  // With no join under way, the join counts as complete. Its result then depends on hosting: true
  // for a guest, false once this machine is the host.
  EXPECT_EQ(Global("Matchmaking.IsJoinComplete()"), "true");
  EXPECT_EQ(Global("Matchmaking.GetJoinResult()"), "true");
  PartyTest_SetLobbyHosting(true);
  EXPECT_EQ(Global("Matchmaking.GetJoinResult()"), "false");
  EXPECT_EQ(Global("Matchmaking.AreWeHost()"), "true");
}

TEST_F(LuiMatchmakingTest, ServerAssignmentAdvertisementAndAcquisition) {
  // The count shows that exactly one value comes back, the argument itself.
  EXPECT_EQ(Global("select('#', Matchmaking.MigrateBeforeSearch(5))"), "1");
  EXPECT_EQ(Global("Matchmaking.MigrateBeforeSearch(5)"), "5");

  // The second call asks for a state already in force, so only one update is made.
  ASSERT_EQ(Run("Matchmaking.AdvertiseServer(0, true) Matchmaking.AdvertiseServer(0, true)"), "");
  EXPECT_EQ(Live_GetAdvertisementUpdatesForTest(), 1);
  EXPECT_EQ(Global("Matchmaking.IsServerAdvertised()"), "true");
  // An explicit nil is accepted as false, though leaving the argument out raises.
  ASSERT_EQ(Run("Matchmaking.AdvertiseServer(0, nil)"), "");
  EXPECT_EQ(Global("Matchmaking.IsServerAdvertised()"), "false");

  // Advertising was turned off just above, so being advertised afterwards is an effect of the
  // assignment.
  ASSERT_EQ(Run("Matchmaking.AssignServer(0, 7)"), "");
  EXPECT_EQ(Global("Matchmaking.IsServerAssigned()"), "true");
  EXPECT_EQ(Global("Matchmaking.IsServerListen()"), "true");
  EXPECT_EQ(Global("Matchmaking.IsServerDedicated()"), "false");
  EXPECT_EQ(Global("Matchmaking.IsServerAdvertised()"), "true");
  EXPECT_EQ(Matchmaking_GetSearchGlobals()->serverValue, 7);
  // An assigned server counts as a listen server until the lobby record says that it was acquired.
  PartyTest_GetRecord(PARTY_LOBBY_INSTANCE)->acquiredServer = true;
  EXPECT_EQ(Global("Matchmaking.IsServerDedicated()"), "true");
  // Clearing undoes both the assignment and the advertisement.
  ASSERT_EQ(Run("Matchmaking.ClearServer(0)"), "");
  EXPECT_EQ(Global("Matchmaking.IsServerAssigned()"), "false");
  EXPECT_EQ(Global("Matchmaking.IsServerAdvertised()"), "false");

  // With no data centre in range an acquisition ends at once with error 1.
  EXPECT_EQ(Global("Matchmaking.IsServerAcquireIdle()"), "true");
  ASSERT_EQ(Run("Matchmaking.StartServerAcquire(0)"), "");
  EXPECT_EQ(Global("Matchmaking.IsServerAcquireComplete()"), "true");
  EXPECT_EQ(Global("Matchmaking.GetServerAcquireError()"), "1");
  // After the reset the acquisition is no longer complete, so a finished one can't be mistaken for
  // a new one.
  ASSERT_EQ(Run("Matchmaking.ResetServerAcquire()"), "");
  EXPECT_EQ(Global("Matchmaking.IsServerAcquireComplete()"), "false");
  EXPECT_EQ(Global("Matchmaking.AnyAvailableDataCenters()"), "false");
}

TEST_F(LuiMatchmakingTest, LobbyQueriesReadTheLobbyRecord) {
  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  EXPECT_EQ(Global("Matchmaking.IsMinPlayersReady()"), "false");
  // The blank record above answers false. The lobby is then made active with one present member,
  // which meets the minimum until party_minplayers is raised to 2.
  lobby->inParty = true;
  lobby->running = true;
  lobby->members[0].status = PARTY_STATUS_PRESENT;
  EXPECT_EQ(Global("Matchmaking.IsMinPlayersReady()"), "true");
  Dvar_SetIntByHash(Dvar_HashName("party_minplayers"), "party_minplayers", 2);
  EXPECT_EQ(Global("Matchmaking.IsMinPlayersReady()"), "false");
  lobby->recentJoiner = true;
  EXPECT_EQ(Global("Matchmaking.IsLobbyJoinActive()"), "true");
  lobby->matchStartTime = 5;
  EXPECT_EQ(Global("Matchmaking.IsGameStarting()"), "true");
  // A session that is set up isn't enough by itself; the answer stays false until the online state
  // is ready as well.
  lobby->sessionSetUp = true;
  EXPECT_EQ(Global("Matchmaking.IsSessionInitialized()"), "false");  // the online state is not ready
  Live_SetNetworkForTest({.onlineReady = true});
  EXPECT_EQ(Global("Matchmaking.IsSessionInitialized()"), "true");
  EXPECT_EQ(Global("Matchmaking.IsCoopReady()"), "true");
  SetResults({{1, 0x11, 90}});
  EXPECT_EQ(Global("Matchmaking.IsSteamSessionBad(0)"), "false");
  // Only result 0 exists, so this asks about an index beyond the list and expects a plain false
  // instead of an error.
  EXPECT_EQ(Global("Matchmaking.IsSteamSessionBad(40)"), "false");
}

TEST_F(LuiMatchmakingTest, RowsWithExactCountsRaiseOnAnotherCount) {
  // Covers both too few and too many arguments. The count itself is what is refused, so extra
  // arguments aren't silently dropped as Lua functions usually do.
  const char* const calls[] = {
      "Matchmaking.StartSearch()",         "Matchmaking.CancelSearch(0, 1)",      "Matchmaking.ClearActiveResult()",
      "Matchmaking.JoinNextSession()",     "Matchmaking.UpdateTimeline(1)",       "Matchmaking.IndexPingTimeline(1)",
      "Matchmaking.IndexSkillTimeline(1, 2, 3)", "Matchmaking.SetSkillBackoff()",  "Matchmaking.ResetSkillBackoff(1)",
      "Matchmaking.SetOnboardingTimeout(0)", "Matchmaking.MigrateBeforeSearch()", "Matchmaking.AssignServer(0)",
      "Matchmaking.AdvertiseServer(0)",    "Matchmaking.LogStateMachineTransition(1)", "Matchmaking.LogEvent(1)",
      "Matchmaking.IsPlaylistAlwaysSearch()",
  };
  for (const char* call : calls) EXPECT_EQ(Run(call), "(empty)") << call;
  // Printf takes a variable number of arguments, so the extra ones don't raise.
  EXPECT_EQ(Run("Matchmaking.Printf('anything', 1, 2)"), "");
}

// The content's telemetry definition as the build compiles it: zonetool writes a zone of it
// alone, which the test reads.
class LuiMatchmakingTelemetryTest : public LuiMatchmakingTest {
 protected:
  // Copies the definition into a scratch folder, has zonetool build a zone from it, reads the file
  // into memory and loads it. The log calls keep nothing until this has run.
  void LoadTelemetryZone() {
    const std::filesystem::path dir = TestScratchDir("q7_mm_ddl_");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(Q7_SOURCE_DIR) + "/content/zones/src/ddl/matchmaking.ddl",
                               dir / "matchmaking.ddl");
    // The line gives the asset its name and then the file to build it from. The temporary stream
    // closes here, so zonetool finds the text complete.
    std::ofstream(dir / "mm_ddl.txt") << "ddl mp/matchmaking.ddl matchmaking.ddl\n";
    const std::string out = (dir / "mm_ddl.ff").string();
    const std::string command = std::string(Q7_GAME_DIR) + "/../zonetool build " + (dir / "mm_ddl.txt").string() +
                                " -o " + out + " > " + (dir / "zonetool.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out, std::ios::binary);
    zoneFile_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The zone is already in memory, so the folder can go. The status is checked only afterwards,
    // so a failed build leaves no files behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0) << "zonetool could not build the telemetry definition";
    ZoneRecord* zone = &g_dbLoad.zones[BeginZone(4, "mm_ddl", 0)];
    // The zone points into zoneFile_ without copying, so the vector must not be changed while the
    // zone is being read.
    zone->data = zoneFile_.data();
    zone->dataSize = zoneFile_.size();
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    g_dbLoad.currentZone = 0;
    // Has to follow the load, because this is where the definition is looked up.
    Com_InitDDL();
  }
  // A member and not a local, so the bytes the zone record points to outlive the loading function.
  std::vector<uint8_t> zoneFile_;
};

// A leaf of the telemetry by path, as text.
std::string TelemetryValue(std::initializer_list<const char*> path, int index = -1) {
  // Failures come back as bracketed words, so a failed comparison shows whether the record, the
  // name or the index was at fault.
  const DDLContext* context = MatchmakingLog_GetRecord();
  if (!context) return "(none)";
  DDLState state;
  DDL_StateInit(&state, context->def);
  auto it = path.begin();
  // The index applies to the first name only: {"stateMachineRecords", "state"} with 63 reads the
  // state of record 63. A negative index skips that step. The path needs at least one name, as the
  // first is read without a check.
  if (!DDL_MoveToName(&state, &state, *it++)) return "(path)";
  if (index >= 0 && !DDL_MoveToIndex(&state, &state, index)) return "(index)";
  for (; it != path.end(); ++it) {
    if (!DDL_MoveToName(&state, &state, *it)) return "(path)";
  }
  if (DDL_GetMemberType(&state) == DDL_STRING_TYPE) return DDL_GetString(&state, context);
  // Strings and bytes have their own readers; the remaining types go through the integer one.
  if (DDL_GetMemberType(&state) == DDL_BYTE_TYPE) return std::to_string(DDL_GetByte(&state, context));
  return std::to_string(DDL_GetInt(&state, context));
}

TEST_F(LuiMatchmakingTelemetryTest, TelemetryKeepsSixtyFourStatesAndThirtyTwoEventsCutToTheirFields) {
  // Without the definition nothing is kept.
  Com_InitDDL();
  // Logging without a definition must be silent, neither raising nor creating a record.
  ASSERT_EQ(Run("Matchmaking.LogStateMachineTransition(1, 2)"), "");
  EXPECT_EQ(MatchmakingLog_GetRecord(), nullptr);

  LoadTelemetryZone();
  // One more than fits. The 65th transition is dropped, so the last record holds state 64, with
  // space 64 % 3 = 1.
  ASSERT_EQ(Run("for i = 1, 65 do Matchmaking.LogStateMachineTransition(i, i % 3) end"), "");
  EXPECT_EQ(TelemetryValue({"numStateMachineRecords"}), "64");
  EXPECT_EQ(TelemetryValue({"stateMachineRecords", "state"}, 0), "1");
  EXPECT_EQ(TelemetryValue({"stateMachineRecords", "state"}, 63), "64");
  EXPECT_EQ(TelemetryValue({"stateMachineRecords", "space"}, 63), "1");
  // Each record but the last was closed by the next one.
  EXPECT_NE(TelemetryValue({"stateMachineRecords", "exitTimeUTC"}, 62), "0");
  // The dropped 65th transition didn't close record 63, which is why its exit time is still 0.
  EXPECT_EQ(TelemetryValue({"stateMachineRecords", "exitTimeUTC"}, 63), "0");

  // Events are kept only once a query opened the record, and only in an online game.
  ASSERT_EQ(Run("Matchmaking.LogEvent(1, 'early')"), "");
  EXPECT_EQ(TelemetryValue({"numMatchmakingEvents"}), "0");
  const MatchmakingQueryLog query{};
  // Opens the record, but the event that follows is still refused because the game isn't online.
  // Both conditions are needed.
  MatchmakingLog_AddQuery(&query, 4);
  ASSERT_EQ(Run("Matchmaking.LogEvent(1, 'offline')"), "");
  EXPECT_EQ(TelemetryValue({"numMatchmakingEvents"}), "0");
  Live_SetOnlineGame(true);
  const std::string longText(100, 'x');
  // Sends 34 events for 32 places. The first 32 stay and later ones are dropped, so index 31 holds
  // event 32. Each text of 100 characters is cut to 63.
  ASSERT_EQ(Run("for i = 1, 33 do Matchmaking.LogEvent(i, '" + longText + "') end Matchmaking.LogEvent(5, 12.5)"), "");
  EXPECT_EQ(TelemetryValue({"numMatchmakingEvents"}), "32");
  EXPECT_EQ(TelemetryValue({"matchmakingEvents", "message"}, 0), std::string(63, 'x'));
  EXPECT_EQ(TelemetryValue({"matchmakingEvents", "eventID"}, 31), "32");

  // A flush begins a new record; a number is kept as its text.
  MatchmakingLog_Flush(0);
  EXPECT_EQ(TelemetryValue({"numMatchmakingEvents"}), "0");
  EXPECT_EQ(TelemetryValue({"numStateMachineRecords"}), "0");
  // The flush closed the record, so a query has to open the new one before an event is kept.
  MatchmakingLog_AddQuery(&query, 7);
  ASSERT_EQ(Run("Matchmaking.LogEvent(7, 12.5)"), "");
  EXPECT_EQ(TelemetryValue({"matchmakingEvents", "message"}, 0), "12.5");
  // The fixture's Reset doesn't touch this setting, so the test turns it off itself.
  Live_SetOnlineGame(false);
}

TEST_F(LuiMatchmakingTelemetryTest, QueriesMembersAndMigrationsStopAtTheirLimits) {
  LoadTelemetryZone();
  MatchmakingLog_SetServerAcquireError(9);
  EXPECT_EQ(TelemetryValue({"numQueries"}), "0") << "nothing before a query";
  MatchmakingLog_AddPartyMember(0x55);
  EXPECT_EQ(TelemetryValue({"numPartyMembers"}), "0") << "the record is not open";
  // No query has opened the record, so the flush doesn't replace it, and the data centre still
  // reads 255.
  MatchmakingLog_Flush(0);
  EXPECT_EQ(TelemetryValue({"matchInfo", "dataCenterId"}), "255") << "a closed record is kept";

  MatchmakingQueryLog query{};
  // Too big for a byte on purpose. It is held at 255; keeping only the low 8 bits would have given
  // 144.
  query.slotsNeeded = 400;
  query.dataCenters[0] = 300;
  query.dataCenters[1] = 12;
  // Seventy queries for 64 places. Odd turns use id 6 and even ones the unknown id 200, so record
  // 0 keeps a query id of 0 while record 1 has 6.
  for (int i = 0; i < 70; i++) MatchmakingLog_AddQuery(&query, i % 2 ? 6 : 200);
  EXPECT_EQ(TelemetryValue({"numQueries"}), "64");
  EXPECT_EQ(TelemetryValue({"matchmakingQueries", "queryId"}, 1), "6");
  EXPECT_EQ(TelemetryValue({"matchmakingQueries", "queryId"}, 0), "0") << "an unknown id writes no query fields";
  EXPECT_EQ(TelemetryValue({"matchmakingQueries", "slotsNeeded"}, 1), "255");
  MatchmakingLog_SetServerAcquireError(9);  // 64 queries: nothing
  // Forty members for 30 places. Adding id 3 again afterwards doesn't raise the count either.
  for (uint64_t id = 1; id <= 40; id++) MatchmakingLog_AddPartyMember(id);
  MatchmakingLog_AddPartyMember(3);
  EXPECT_EQ(TelemetryValue({"numPartyMembers"}), "30");
  // Only five of the eight migrations are kept.
  for (uint64_t id = 1; id <= 8; id++) MatchmakingLog_HostMigrated(id);
  EXPECT_EQ(TelemetryValue({"numMigrations"}), "5");
  // 700 doesn't fit the field and reads as 255, while 17 fits and is stored as it is.
  MatchmakingLog_SetDataCenterId(700);
  EXPECT_EQ(TelemetryValue({"matchInfo", "dataCenterId"}), "255");
  MatchmakingLog_SetDataCenterId(17);
  EXPECT_EQ(TelemetryValue({"matchInfo", "dataCenterId"}), "17");
  MatchmakingLog_JoinFailed();
  EXPECT_EQ(TelemetryValue({"finalResultType"}), "3");
  // This test logs no transition from a script, so the one state record was added by the native
  // calls.
  EXPECT_EQ(TelemetryValue({"numStateMachineRecords"}), "1");
}

TEST_F(LuiMatchmakingTest, DebuggingInfoShowsHostOnlyFieldsToTheHost) {
  auto lobby = PartyTest_GetRecord(PARTY_LOBBY_INSTANCE);
  lobby->inParty = true;
  snprintf(lobby->members[0].name, sizeof(lobby->members[0].name), "Host");
  lobby->members[0].playerId = 123;
  // The data centre is set before the guest asks, so its absence from the guest's table is due to
  // the role and not to missing data.
  lobby->acquiredServer = true;
  lobby->dataCentre = 9;
  // Lua's pairs gives no fixed order, so the names are sorted before they are joined and compared.
  const std::string keys =
      "local t = Matchmaking.GetLiveDebuggingInfo() local k = {} for name in pairs(t) do k[#k + 1] = name end "
      "table.sort(k) return table.concat(k, ' ')";
  // Global evaluates an expression, so the statements are wrapped in a function that is called on
  // the spot.
  EXPECT_EQ(Global(("(function() " + keys + " end)()").c_str()),
            "advertBucket host joinable matchmakingStatus skill skillBucket");
  EXPECT_EQ(Global("Matchmaking.GetLiveDebuggingInfo().host"), "Host(123)");
  EXPECT_EQ(Global("Matchmaking.GetLiveDebuggingInfo().joinable"), "NO");
  EXPECT_EQ(Global("Matchmaking.GetLiveDebuggingInfo().matchmakingStatus"), "INACTIVE");
  // No member has a skill: skill 0 is bucket 1 with skill matching on.
  EXPECT_EQ(Global("Matchmaking.GetLiveDebuggingInfo().skillBucket"), "1");

  // Nothing but the hosting flag changes here, so the added dataCenter and skillRange depend on it
  // alone.
  PartyTest_SetLobbyHosting(true);
  EXPECT_EQ(Global(("(function() " + keys + " end)()").c_str()),
            "advertBucket dataCenter host joinable matchmakingStatus skill skillBucket skillRange");
  EXPECT_EQ(Global("Matchmaking.GetLiveDebuggingInfo().dataCenter"), "9");
  EXPECT_EQ(Global("Matchmaking.GetLiveDebuggingInfo().skillRange"), "[0, 6553]");
}

}  // namespace
