// A probe run over the lobby's search results, against hosts played by sockets on 127.0.0.1
// that answer when the test says: when the run ends, and what it leaves in the results.
#include "online/party/qos_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "net/net_socket.h"
#include "net/net_test_peer.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_skill.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/services/foundation/qv_clock.h"
#include "support/party_records_fixture.h"

namespace {

constexpr int kHosts = 8;

// The stack's clock, stepped with the party clock: resends and the send budget follow it.
uint64_t s_stackMicros = 0;
uint64_t StackMicros() { return s_stackMicros; }

class QosProbeTest : public partytest::PartyRecordsTest {
 protected:
  QosProbeTest() : PartyRecordsTest("Searcher", 0x3300000000000009ull) {}
  void SetUp() override {
    // The stack's prober runs on an interface address.
    NET_GetLocalAddress();
    PartyRecordsTest::SetUp();
    if (NET_GetLocalAddressCount() == 0) GTEST_SKIP() << "no interface address";
    s_stackMicros = qvClock::getMicroseconds();
    qvClock::setCounterSource(StackMicros, 1000000);
    QosProbe_RegisterSettings();
    Matchmaking_ResetForTest();
    HostRunningLobby()->members[0].info.skill = 10000;
    Matchmaking_GetSkillState()->lobbySkill = 10000;
    for (int i = 0; i < kHosts; i++) {
      sessions[i] = PartySessionInfo{};
      sessions[i].keyId[0] = static_cast<uint8_t>(0x40 + i);
      std::memcpy(sessions[i].hostInfo, nettest::PeerAddressBytes(nettest::kLocalhost, hosts[i].port).data(),
                  PARTY_HOST_INFO_SIZE);
      const MatchmakingResultEntry entry = {&sessions[i], 0, 5, 1, 3, 2};
      ASSERT_TRUE(Matchmaking_AddResult(&entry));
    }
  }
  void TearDown() override {
    QosProbe_Stop();
    qvClock::setCounterSource(nullptr, 0);
    PartyRecordsTest::TearDown();
  }
  static void Step(int ms) {
    StepClock(static_cast<uint64_t>(ms));
    s_stackMicros += static_cast<uint64_t>(ms) * 1000;
  }

  // One online frame: the prober's turn, the hosts due to answer do so, the searcher reads its
  // socket, the run's step.
  void Pump(const std::set<int>& answering) {
    NET_PeerNetworkFrame();
    for (int i = 0; i < kHosts; i++) {
      bool got = true;
      while (got) {
        uint16_t from = 0;
        const std::vector<uint8_t> d = hosts[i].Receive(&got, &from);
        if (got) waiting[i] = {d, from};
      }
      if (!answering.count(i) || waiting[i].first.empty()) continue;
      qvQoSProbeRequest request;
      ASSERT_TRUE(request.deserialize(waiting[i].first.data(), static_cast<uint32_t>(waiting[i].first.size())));
      qvQoSProbeReply reply;
      reply.probeId = request.probeId;
      reply.timestamp = request.timestamp;
      reply.hasData = request.wantsData;
      // Five open slots, tier 1, skill 12000; a lobby ping of 70.
      const uint32_t bits = 5u | 1u << 8 | 12000u << 10;
      const uint8_t block[5] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24), 70};
      reply.dataLength = sizeof(block);
      std::memcpy(reply.data, block, sizeof(block));
      uint8_t out[QV_QOS_MAX_REPLY_SIZE];
      const uint32_t n = reply.serialize(out, sizeof(out));
      ASSERT_TRUE(hosts[i].SendTo(waiting[i].second, std::vector<uint8_t>(out, out + n)));
      waiting[i].first.clear();
    }
    qvAddrHandleRef from;
    uint8_t buffer[2048];
    Online_GetConnectionManager()->receive(&from, buffer, sizeof(buffer));
    QosProbe_Frame();
  }

  nettest::UdpPeer hosts[kHosts];
  PartySessionInfo sessions[kHosts];
  std::pair<std::vector<uint8_t>, uint16_t> waiting[kHosts];  // the last request each host holds
};

TEST_F(QosProbeTest, EnoughAnswersEndTheRunAndTheRestFail) {
  const struct {
    const char* what;
    std::map<int, std::set<int>> answers;  // ms after the start -> hosts that answer from then on
    int endsAt;                            // ms after the start
  } cases[] = {
      {"two answers at once: 1000 ms after the first", {{0, {0, 1}}}, 1000},
      {"one of eight is too few; the second waits 250 ms", {{0, {0}}, {2000, {0, 1}}}, 2250},
      {"a third answer at 900 ms holds the end 250 ms", {{0, {0, 1}}, {900, {0, 1, 2}}}, 1150},
  };
  for (const auto& c : cases) {
    Matchmaking_ClearSearch();
    for (int i = 0; i < kHosts; i++) {
      const MatchmakingResultEntry entry = {&sessions[i], 0, 5, 1, 3, 2};
      ASSERT_TRUE(Matchmaking_AddResult(&entry)) << c.what;
      waiting[i].first.clear();
    }
    ASSERT_TRUE(QosProbe_Start(sessions, kHosts)) << c.what;
    int ended = -1;
    std::set<int> answering;
    for (int t = 0; t <= c.endsAt + 100 && ended < 0; t += 10) {
      if (c.answers.count(t)) answering = c.answers.at(t);
      Pump(answering);
      if (QosProbe_IsIdle()) ended = t;
      Step(10);
    }
    EXPECT_EQ(ended, c.endsAt) << c.what;
    // A request goes again once more than 900 ms passed, at frames 10 ms apart: at 910 and
    // 1820 ms; an answer at 2000 ms is to the last.
    EXPECT_NEAR(QosProbe_GetLatencyMs(1), c.answers.count(2000) ? 180 : 0, 1) << c.what;
    const std::set<int>& answered = c.answers.rbegin()->second;
    for (int i = 0; i < kHosts; i++) {
      const MatchmakingSearchRecord& r = Matchmaking_GetSearchGlobals()->records[i];
      if (answered.count(i)) {
        EXPECT_EQ(r.state, MATCHMAKING_RECORD_MEASURED) << c.what << " host " << i;
        EXPECT_EQ(r.lobbyPing, 70) << c.what << " host " << i;
        EXPECT_TRUE(QosProbe_HasResult(i)) << c.what << " host " << i;
        EXPECT_LT(QosProbe_GetLatencyMs(i), 1000) << c.what << " host " << i;
      } else {
        EXPECT_EQ(r.state, MATCHMAKING_RECORD_FAILED) << c.what << " host " << i << ": still waiting at the end";
        EXPECT_EQ(r.lobbyPing, 255) << c.what << " host " << i;
        EXPECT_FALSE(QosProbe_HasResult(i)) << c.what << " host " << i;
      }
    }
  }
}

TEST_F(QosProbeTest, ThisMachineIsNoTargetAndNoTargetIsNoRun) {
  qvPeerAddress own;
  ASSERT_TRUE(Online_PollNetStack(&own));
  PartySessionInfo self{};
  ASSERT_TRUE(own.serialize(self.hostInfo, sizeof(self.hostInfo)));
  EXPECT_FALSE(QosProbe_Start(&self, 1)) << "only this machine";
  EXPECT_TRUE(QosProbe_IsIdle());
  EXPECT_EQ(Matchmaking_GetSearchGlobals()->records[0].state, MATCHMAKING_RECORD_FAILED)
      << "a run that cannot start fails the waiting results";
  EXPECT_FALSE(QosProbe_Start(nullptr, 0));

  Matchmaking_ClearSearch();
  const PartySessionInfo mixed[] = {self, sessions[3]};
  ASSERT_TRUE(QosProbe_Start(mixed, 2));
  Pump({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_TRUE(QosProbe_IsIdle()) << "its one target answered";
  EXPECT_TRUE(QosProbe_HasResult(0)) << "target 0 is the other host";
  EXPECT_FALSE(QosProbe_HasResult(1));

  // Cancelling a run that waits marks its results failed at once.
  for (int i = 0; i < kHosts; i++) {
    const MatchmakingResultEntry entry = {&sessions[i], 0, 5, 1, 3, 2};
    ASSERT_TRUE(Matchmaking_AddResult(&entry));
  }
  ASSERT_TRUE(QosProbe_Start(sessions, kHosts));
  Pump({});
  EXPECT_TRUE(QosProbe_IsActive());
  QosProbe_Cancel();
  EXPECT_TRUE(QosProbe_IsIdle());
  for (int i = 0; i < kHosts; i++) {
    EXPECT_EQ(Matchmaking_GetSearchGlobals()->records[i].state, MATCHMAKING_RECORD_FAILED) << i;
  }

  // Stopping the party (a private match's too) ends a run that waits.
  ASSERT_TRUE(QosProbe_Start(sessions, kHosts));
  Party_Stop(Party_GetPartyRecord());
  EXPECT_TRUE(QosProbe_IsIdle());
}

}  // namespace
