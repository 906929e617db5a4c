// The lobby's search records as the search fills them and the quality-of-service probes of this
// machine and of the members measure them, on a fake clock and scripted rating answers.
#include "online/party/matchmaking_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "net/net_socket.h"
#include "net/net_test_peer.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party_lobby_members.h"
#include "online/party/qos_probe.h"

namespace {

// Raw count behind the fake clock. With the 0.001 scale passed in SetUp one count is one
// millisecond, so adding 250 moves the search time on by 250.
uint64_t s_clock;
uint64_t ReadClock() { return s_clock; }

// Scripted answers by the name the matchmaking code asks for. A name that was not set answers 0,
// which the tests rely on as an answer too.
std::map<std::string, int> s_answers;
std::vector<std::string> s_events;
int Answer(const char* name) {
  const auto it = s_answers.find(name);
  return it == s_answers.end() ? 0 : it->second;
}
bool AnswerBool(const char* name) { return Answer(name) != 0; }
// Flattens an event to "name field=value field=value", so one string comparison checks the fields,
// their values and their order.
void TakeEvent(int, const char* name, const MatchmakingUiField* fields, int count) {
  std::string text = name;
  for (int i = 0; i < count; i++) text += std::string(" ") + fields[i].name + "=" + std::to_string(fields[i].value);
  s_events.push_back(text);
}

// Two sessions made from different ids differ in both the key and the host bytes. The remaining
// bytes are zero.
PartySessionInfo Session(uint8_t id) {
  PartySessionInfo s{};
  s.keyId[0] = id;
  s.hostInfo[0] = id;
  return s;
}

// Over the stand-in peer stack, whose prober this machine's probes use.
class MatchmakingSearchTest : public nettest::StandInNetwork {
 protected:
  void SetUp() override {
    NET_GetLocalAddress();
    nettest::StandInNetwork::SetUp();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    // Settings outlive a test, so they are registered only when not found. The value is then set
    // outright below, because an earlier test may have left it false.
    for (const char* n : {"pt_allMembersDoQoS"}) {
      if (!Dvar_FindByHash(Dvar_HashName(n))) Dvar_RegisterBool(Dvar_HashName(n), n, true, 0);
    }
    if (!Dvar_FindByHash(Dvar_HashName("pt_qosTimeout"))) {
      Dvar_RegisterInt(Dvar_HashName("pt_qosTimeout"), "pt_qosTimeout", 15000, 0, 60000, 0);
    }
    Dvar_SetBoolByHash(Dvar_HashName("pt_allMembersDoQoS"), "pt_allMembersDoQoS", true);
    Matchmaking_ResetForTest();
    s_answers.clear();
    s_events.clear();
    Matchmaking_SetHooks({Answer, AnswerBool, TakeEvent, nullptr, nullptr});
    PartyData* lobby = Party_GetLobbyParty();
    // A zeroed lobby has no present members. The three marked below are what the open-slot checks
    // count, so a result needs at least 3 open public slots.
    memset(lobby, 0, sizeof(PartyData));
    lobby->inUse = lobby->running = 1;
    lobby->hostSlot = 0;
    for (int slot : {0, 1, 2}) lobby->members[slot].status = PARTY_STATUS_PRESENT;
    s_clock = 1000;
    Sys_SetTimeSourceForTest(ReadClock, 0.001);
    // The new time source is read once before the clock moves on, so a test starts 1000 ms after
    // that first reading and not on it.
    Sys_GetTimeMs();
    s_clock += 1000;
  }
  void TearDown() override {
    // The probe run goes first, while the peer stack it sends through is still up. The hooks and
    // the time source are process-wide and would otherwise reach the next test.
    QosProbe_Stop();
    Matchmaking_SetHooks({});
    Sys_SetTimeSourceForTest(nullptr, 0.0);
    nettest::StandInNetwork::TearDown();
  }
  // A result for the session with the open public slots given.
  bool Add(uint8_t id, int openPublic, uint16_t dataCenter = 0) {
    // The entry only points at the session, so the session is kept in the fixture's array and not
    // in a local of this method.
    sessions[id] = Session(id);
    // After the open public slots come 1 open private, 3 used public and 2 used private, which is
    // how the totals of 7 and 3 arise for a result with 4 open.
    const MatchmakingResultEntry e = {&sessions[id], dataCenter, openPublic, 1, 3, 2};
    return Matchmaking_AddResult(&e);
  }
  static MatchmakingSearchRecord& Record(int i) { return Matchmaking_GetSearchGlobals()->records[i]; }
  // A 5-byte probe reply: open slots, flag bits, tier and skill, then the lobby ping.
  static std::vector<uint8_t> Reply(int open, uint32_t flags, uint32_t tier, int16_t skill, uint8_t lobbyPing) {
    // Bits 0-4 hold the open slots, 5-7 the flags, 8-9 the tier and 10-25 the skill, sent low byte
    // first. Open 5, tier 1 and skill 12000 give 0xBB8105, so the bytes 05 81 BB 00. The skill
    // passes through uint16_t so that a negative one does not spread its sign over the upper bits.
    const uint32_t bits = (static_cast<uint32_t>(open) & 0x1F) | flags | tier << 8 |
                          static_cast<uint32_t>(static_cast<uint16_t>(skill)) << 10;
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24), lobbyPing};
  }
  // One entry for each possible uint8_t id, so indexing by id cannot run past the end.
  PartySessionInfo sessions[256];
};

TEST_F(MatchmakingSearchTest, ResultsFillFreeRecordsOnceEach) {
  EXPECT_TRUE(Add(1, 4));
  EXPECT_FALSE(Add(1, 4)) << "the same session again";
  EXPECT_FALSE(Add(2, 2)) << "fewer open slots than the lobby's three players";
  EXPECT_TRUE(Add(3, 3));
  EXPECT_EQ(Matchmaking_GetResultCount(), 2);
  const MatchmakingSearchRecord& r = Record(0);
  EXPECT_EQ(r.state, MATCHMAKING_RECORD_WAITING);
  // A slot without a player starts out waiting as well.
  EXPECT_EQ(r.members[17].state, MATCHMAKING_RECORD_WAITING);
  EXPECT_EQ(r.publicTotal, 7u);   // 3 used + 4 open
  EXPECT_EQ(r.privateTotal, 3u);  // 1 open + 2 used
  EXPECT_EQ(Matchmaking_GetSearchGlobals()->results[0].session, &r.session) << "the list points at the record";
  // A freed record is taken again; the walk stops there, so a session listed after it is
  // not compared.
  Matchmaking_ClearActiveResult(0);
  EXPECT_TRUE(Add(3, 3));
  EXPECT_EQ(Record(0).session.keyId[0], 3);
  // Session 3 now sits in record 0 and still in record 1, and both count as active.
  EXPECT_EQ(Matchmaking_GetActiveResultCount(), 2);

  Matchmaking_ClearSearch();
  // Ids 10 to 69 are all different and have room, so only the limit can turn an entry away.
  for (int i = 0; i < MATCHMAKING_MAX_RESULTS + 10; i++) Add(static_cast<uint8_t>(i + 10), 5);
  EXPECT_EQ(Matchmaking_GetResultCount(), MATCHMAKING_MAX_RESULTS) << "results stop at 50";
}

TEST_F(MatchmakingSearchTest, ProbeRepliesMeasureOrFailARecord) {
  // The host judges replies by room, flags and skill; the end of this test turns hosting off to
  // show the other path.
  Party_GetLobbyParty()->hosting = 1;
  Matchmaking_GetSkillState()->lobbySkill = 10000;      // the window's centre
  Party_GetLobbyParty()->members[0].info.skill = 10000;  // the lobby's skill now
  // Each failing row has one thing wrong and the rest acceptable. The skill rating is the distance
  // from the lobby's skill, 12000 - 10000 = 2000, and a failure leaves the worst values, 255 and
  // 0x7FFFFFFF.
  const struct {
    const char* what;
    std::vector<uint8_t> reply;
    uint32_t state;
    uint8_t lobbyPing, ourPing;
    uint32_t skillRating;
  } cases[] = {
      {"room and a skill in the window", Reply(5, 0, 1, 12000, 70), MATCHMAKING_RECORD_MEASURED, 70, 44, 2000},
      {"too few open slots", Reply(2, 0, 1, 10000, 70), MATCHMAKING_RECORD_FAILED, 255, 255, 0x7FFFFFFF},
      {"the server refuses joiners", Reply(5, 0x80, 1, 10000, 70), MATCHMAKING_RECORD_FAILED, 255, 255, 0x7FFFFFFF},
      {"a busy responder", Reply(5, 0x20, 1, 10000, 70), MATCHMAKING_RECORD_FAILED, 255, 255, 0x7FFFFFFF},
      {"a skill outside the window", Reply(5, 0, 1, 30000, 70), MATCHMAKING_RECORD_FAILED, 255, 255, 0x7FFFFFFF},
  };
  for (const auto& c : cases) {
    // Only a waiting record takes a reply, so each case needs a fresh one.
    Matchmaking_ClearSearch();
    ASSERT_TRUE(Add(1, 5));
    Matchmaking_OnProbeResult(0, 44, c.reply.data());
    EXPECT_EQ(Record(0).state, c.state) << c.what;
    EXPECT_EQ(Record(0).lobbyPing, c.lobbyPing) << c.what;
    EXPECT_EQ(Record(0).members[0].ping, c.ourPing) << c.what << ": the host slot is this machine";
    EXPECT_EQ(Record(0).skillRating, c.skillRating) << c.what;
  }
  // A record no longer waiting keeps its answer; an index past the records is ignored.
  const std::vector<uint8_t> late = Reply(5, 0, 1, 10000, 9);
  // This reply would pass on its own, so the record staying failed shows that its state is checked
  // first. The last table row left it failed.
  Matchmaking_OnProbeResult(0, 44, late.data());
  EXPECT_EQ(Record(0).state, MATCHMAKING_RECORD_FAILED);
  // One past the last record and one before the first. There is nothing to compare, the calls must
  // simply return.
  Matchmaking_OnProbeResult(MATCHMAKING_MAX_RESULTS, 44, late.data());
  Matchmaking_OnProbeResult(-1, 44, late.data());
  // A member of the lobby (not its host) measures whatever the reply says.
  Party_GetLobbyParty()->hosting = 0;
  Matchmaking_ClearSearch();
  ASSERT_TRUE(Add(1, 5));
  // No open slots and the refusing flag: on a host either would fail the record.
  const std::vector<uint8_t> full = Reply(0, 0x80, 1, 10000, 9);
  Matchmaking_OnProbeResult(0, 0, full.data());
  EXPECT_EQ(Record(0).state, MATCHMAKING_RECORD_MEASURED);
}

// Records whose hosts are sockets on 127.0.0.1 that never answer, so that this machine's probe
// run over them stays under way while the members' answers come in.
class MatchmakingQosTest : public MatchmakingSearchTest {
 protected:
  void SetUp() override {
    MatchmakingSearchTest::SetUp();
    // The skip leaves SetUp at once and the test body does not run, but TearDown still does. The
    // count is asked only after the base class has brought the network up.
    if (NET_GetLocalAddressCount() == 0) GTEST_SKIP() << "no interface address";
    QosProbe_RegisterSettings();
  }
  // Hides the base version, so tests of this fixture get records with a real host address. The
  // address overwrites the id byte in the host info, and the key alone keeps sessions apart. Ids
  // 1, 2, 3 and 4 use peers 1, 2, 3 and 0.
  bool Add(uint8_t id, int openPublic, uint16_t dataCenter = 0) {
    sessions[id] = Session(id);
    std::memcpy(sessions[id].hostInfo, nettest::PeerAddressBytes(nettest::kLocalhost, hosts[id % 4].port).data(),
                PARTY_HOST_INFO_SIZE);
    const MatchmakingResultEntry e = {&sessions[id], dataCenter, openPublic, 1, 3, 2};
    return Matchmaking_AddResult(&e);
  }
  nettest::UdpPeer hosts[4];
};

TEST_F(MatchmakingQosTest, QosCompletesByTheCountedSlotsOrTimesOut) {
  ASSERT_TRUE(Add(1, 5));
  ASSERT_TRUE(Add(2, 5));
  Matchmaking_StartQos(0);
  EXPECT_TRUE(QosProbe_IsActive()) << "this machine probes the records' hosts";
  // Slot 0 is the host's. Its answer alone finishes a record only while the other members are not
  // counted.
  for (int i = 0; i < 2; i++) Matchmaking_OnMemberQos(i, 0, MATCHMAKING_RECORD_MEASURED, 40);
  Matchmaking_QosFrame(0);
  EXPECT_TRUE(Matchmaking_IsQosActive()) << "slots 1 and 2 still wait";
  EXPECT_EQ(Matchmaking_GetQosFinishedCount(), 0);

  Dvar_SetBoolByHash(Dvar_HashName("pt_allMembersDoQoS"), "pt_allMembersDoQoS", false);
  // The count follows the setting at once, without a new frame; the frame after it is what ends
  // the measurement.
  EXPECT_EQ(Matchmaking_GetQosFinishedCount(), 2) << "only the host slot counts";
  Matchmaking_QosFrame(0);
  EXPECT_FALSE(Matchmaking_IsQosActive());
  EXPECT_TRUE(Matchmaking_IsQosComplete());
  EXPECT_EQ(Matchmaking_GetQosResultCount(), 2u);
  Dvar_SetBoolByHash(Dvar_HashName("pt_allMembersDoQoS"), "pt_allMembersDoQoS", true);

  // With every member counted, nothing ends it before the time-out.
  Matchmaking_ClearSearch();
  ASSERT_TRUE(Add(3, 5));
  Matchmaking_StartQos(0);
  Matchmaking_OnMemberQos(0, 1, MATCHMAKING_RECORD_MEASURED, 500);  // clamped to 255
  // The limit is passed only when more than 15000 ms have gone by, so the frame at exactly 15000
  // changes nothing and the one at 15001 ends the run.
  s_clock += 15000;
  Matchmaking_QosFrame(0);
  EXPECT_TRUE(Matchmaking_IsQosActive()) << "exactly the time-out";
  EXPECT_EQ(Record(0).state, MATCHMAKING_RECORD_WAITING);
  s_clock += 1;
  Matchmaking_QosFrame(0);
  EXPECT_FALSE(Matchmaking_IsQosActive());
  EXPECT_FALSE(QosProbe_IsActive()) << "the time-out cancels the probe run";
  EXPECT_EQ(Record(0).state, MATCHMAKING_RECORD_FAILED) << "a record still waiting fails";
  EXPECT_EQ(Record(0).members[1].ping, 255);
  // The one answer from slot 1 is not enough for the record to count as a result.
  EXPECT_EQ(Matchmaking_GetQosResultCount(), 0u);

  // Cancelling the measurement stops the run too.
  Matchmaking_ClearSearch();
  ASSERT_TRUE(Add(4, 5));
  Matchmaking_StartQos(0);
  ASSERT_TRUE(QosProbe_IsActive());
  Matchmaking_CancelQos();
  EXPECT_FALSE(QosProbe_IsActive());
  // Cancelling drops the search's results along with the run.
  EXPECT_EQ(Matchmaking_GetResultCount(), 0);
}

TEST_F(MatchmakingQosTest, FinishedRecordsAreRatedByTheScriptsAndTheBestIsJoined) {
  EXPECT_EQ(Matchmaking_JoinNextSession(), nullptr) << "no active record";
  EXPECT_TRUE(s_events.empty());
  ASSERT_TRUE(Add(1, 5));
  // The second record is on data centre 7, for which only member 1 has a ping, 90.
  ASSERT_TRUE(Add(2, 5, 7));
  Party_GetLobbyParty()->members[1].info.pingCount = 1;
  Party_GetLobbyParty()->members[1].info.pingIds[0] = 7;
  Party_GetLobbyParty()->members[1].info.pings[0] = 90;
  Matchmaking_StartQos(0);
  const int pings[3] = {40, 60, 200};
  for (int slot = 0; slot < 3; slot++) {
    // Slot 2 reports a failure with a ping of 200. That ping still enters the average, (40 + 60 +
    // 200) / 3 = 100, and the slot counts as unresponsive.
    Matchmaking_OnMemberQos(0, slot, slot == 2 ? MATCHMAKING_RECORD_FAILED : MATCHMAKING_RECORD_MEASURED, pings[slot]);
    Matchmaking_OnMemberQos(1, slot, MATCHMAKING_RECORD_MEASURED, 10);
  }
  // Both answers must be in place before the frame, since the frame that finishes a record also
  // rates it.
  s_answers["GetMatchmakingRateResult"] = 1;
  s_answers["GetMatchmakingRateValue"] = 33;
  Matchmaking_QosFrame(0);
  const MatchmakingSearchRecord& a = Record(0);
  EXPECT_EQ(a.averagePing, 100);
  EXPECT_EQ(a.aggregatePing, 150);
  EXPECT_EQ(a.medianPing, 60);
  EXPECT_EQ(a.ourPing, 40);
  EXPECT_EQ(a.unresponsiveCount, 1);
  EXPECT_EQ(a.pendingCount, 0);
  EXPECT_EQ(a.pingRating, 33u);
  EXPECT_EQ(a.ratingResult, 1u);
  // On a data centre the members' pings to it count instead (255 for those without one).
  EXPECT_EQ(Record(1).averagePing, (255 + 90 + 255) / 3);
  ASSERT_EQ(s_events.size(), 2u);
  EXPECT_EQ(s_events[0],
            "matchmaking_results_rate index=0 averagePing=100 medianPing=60 aggregatePing=150 hostPing=40 "
            "lobbyPing=0 unresponsiveCount=1 pendingCount=0 totalCount=3");

  // The scripts prefer the second record; the first is compared against the best so far.
  s_events.clear();
  // A negative answer means the record asked about beats the best so far. The first is compared
  // with an empty best, whose ratings are 2147483647. As the answer is always -1, each later
  // record wins and the last one is returned.
  s_answers["GetMatchmakingCompareResult"] = -1;
  MatchmakingSearchRecord* best = Matchmaking_JoinNextSession();
  ASSERT_EQ(best, &Record(1));
  // The returned record is freed, so the next call does not offer it again.
  EXPECT_EQ(best->state, MATCHMAKING_RECORD_FREE);
  EXPECT_EQ(s_events[0], "matchmaking_results_compare ping_rating_1=33 skill_rating_1=0 ping_rating_2=2147483647 "
                         "skill_rating_2=2147483647");
  // Zero is a tie and does not replace the best, so the first record is passed over but stays
  // active.
  s_answers["GetMatchmakingCompareResult"] = 0;
  EXPECT_EQ(Matchmaking_JoinNextSession(), nullptr) << "nothing compares better";
  EXPECT_TRUE(Matchmaking_IsResultActive(0));
}

TEST_F(MatchmakingQosTest, ARecordRatedZeroKeepsItsRatingAndStillCompares) {
  ASSERT_TRUE(Add(1, 5));
  Matchmaking_StartQos(0);
  for (int slot = 0; slot < 3; slot++) Matchmaking_OnMemberQos(0, slot, MATCHMAKING_RECORD_MEASURED, 50);
  // The rate result is left unset and so answers 0. The value 77 is then not taken over and the
  // rating stays 0.
  s_answers["GetMatchmakingRateValue"] = 77;
  Matchmaking_QosFrame(0);
  EXPECT_EQ(Record(0).pingRating, 0u);
  EXPECT_EQ(Record(0).ratingResult, 0u);
  // Any negative number will do, not just -1.
  s_answers["GetMatchmakingCompareResult"] = -3;
  EXPECT_EQ(Matchmaking_JoinNextSession(), &Record(0));
}

TEST_F(MatchmakingSearchTest, SearchPhasesOnTheClock) {
  Matchmaking_StartSearchForController(0);
  EXPECT_FALSE(Matchmaking_IsSearchComplete());
  s_clock += 250;
  EXPECT_EQ(Matchmaking_GetSearchTime(), 250u);
  EXPECT_LT(Matchmaking_GetSearchGlobals()->searchRandomDelay, 1000u);
  const PartySessionInfo s = Session(9);
  // The entry wants a non-const session pointer. Five open slots are enough for the three players.
  const MatchmakingResultEntry e = {const_cast<PartySessionInfo*>(&s), 0, 5, 0, 0, 0};
  Matchmaking_OnSearchResults(&e, 1);
  EXPECT_TRUE(Matchmaking_IsSearchComplete());
  EXPECT_EQ(Matchmaking_GetResultCount(), 1);
  Matchmaking_StartSearchForController(0);
  EXPECT_EQ(Matchmaking_GetResultCount(), 0) << "a new search forgets the results";
  // A failed search is complete too, only without results.
  Matchmaking_OnSearchFailed();
  EXPECT_TRUE(Matchmaking_IsSearchComplete());
  // The search is started after the lobby stops, so it stays incomplete even though an answer
  // comes in.
  Party_GetLobbyParty()->running = 0;
  Matchmaking_StartSearchForController(0);
  Matchmaking_OnSearchResults(&e, 1);
  EXPECT_FALSE(Matchmaking_IsSearchComplete()) << "the lobby stopped: the answer is not taken";
}

}  // namespace
