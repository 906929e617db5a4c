/*
 * Checks how the peer network starts, restarts and stops, how its address registry and host
 * probing behave, and a few platform queries. Setup tests begin with the network already running
 * for local play and follow its state as it is started again, stepped frame by frame and stopped.
 * Probe tests build host records, start a listener on them and play the host side with a UDP
 * socket that answers or stays silent. A start completes in a later NET_PeerNetworkFrame call, so
 * code that needs a running network steps a frame after starting it.
 */
#include "net/net_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/net_socket.h"
#include "net_test_peer.h"
#include "online/services/foundation/qv_clock.h"
#include "platform/net_socket_posix.h"

namespace {

using nettest::StandInNetwork;
using nettest::UdpPeer;

class NetPeerSetup : public StandInNetwork {};

// With no address registered, an online start replaces the running local network. The state goes
// from RUNNING_LOCAL to STARTED_ONLINE, and reaches RUNNING_ONLINE only after one frame.
TEST_F(NetPeerSetup, OnlinePlayRestartsALocalNetworkWithoutAddresses) {
  uint16_t localPort = NET_GetPeerBoundPort();
  ASSERT_NE(localPort, 0);
  NET_StartPeerNetwork(false);  // already running for local play
  EXPECT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_RUNNING_LOCAL);
  EXPECT_EQ(NET_GetPeerBoundPort(), localPort);

  NET_StartPeerNetwork(true);
  EXPECT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_STARTED_ONLINE);
  EXPECT_TRUE(NET_GetPeerSetupOnline());
  // The restart keeps the port the network was bound to: this machine's address stays.
  EXPECT_EQ(Online_GetNetStack()->getConfig().port, localPort);
  EXPECT_EQ(NET_GetPeerBoundPort(), localPort);
  NET_PeerNetworkFrame();
  EXPECT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_RUNNING_ONLINE);
  // Once online, a start of either kind changes nothing, so a later request for local play cannot
  // take the network back offline.
  NET_StartPeerNetwork(true);
  NET_StartPeerNetwork(false);  // running online: left alone
  EXPECT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_RUNNING_ONLINE);

  const qvPeerNetworkConfig& config = Online_GetNetStack()->getConfig();
  EXPECT_EQ(config.stunHostCount, 0u) << "no STUN server is set by default";
  EXPECT_EQ(config.discovery, 0) << "nothing to discover with";
  EXPECT_LE(config.localInterfaceCount, QV_PEER_MAX_LOCAL_ADDRESSES);
}

// One registered address is enough to turn the online start into a no-op: state, port and handle
// all stay. Stopping is different. It clears the registry even though the address was not
// released, so its index no longer leads to a handle.
TEST_F(NetPeerSetup, RegisteredAddressesKeepTheNetworkAsItIs) {
  UdpPeer remote;
  NetAdr a = Register(remote, 3);
  ASSERT_LT(a.registryIndex, NET_LOCAL_REGISTRY_INDEX);
  uint16_t port = NET_GetPeerBoundPort();
  NET_StartPeerNetwork(true);
  EXPECT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_RUNNING_LOCAL);
  EXPECT_EQ(NET_GetPeerBoundPort(), port);
  EXPECT_FALSE(NET_GetRegistryHandle(a.registryIndex).isNull());

  NET_StopPeerNetwork();
  EXPECT_TRUE(NET_GetRegistryHandle(a.registryIndex).isNull());
  EXPECT_EQ(Online_GetConnectionManager(), nullptr);
  EXPECT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_NOT_STARTED);
}

// The frame that sees the start complete updates connections and registry; later frames leave
// connections to the peer network.
TEST_F(NetPeerSetup, RunningFramesLeaveConnectionsToThePeerNetwork) {
  UdpPeer remote;
  // Passing false leaves the connection unfinished, so state 0 can be observed before anything
  // completes it.
  NetAdr a = Register(remote, 4, false);
  EXPECT_EQ(NET_GetAdrState(a), 0);  // connecting
  NET_PeerNetworkFrame();
  EXPECT_EQ(NET_GetAdrState(a), 0);
  // This direct update is what moves the state from 0 to 1; the frame before it left the
  // connection alone.
  Online_GetConnectionManager()->update();
  EXPECT_EQ(NET_GetAdrState(a), 1);
}

TEST_F(NetPeerSetup, RegistryInUseWhileAnAddressIsRegistered) {
  EXPECT_FALSE(NET_AnyRegistryEntryInUse());
  UdpPeer remote;
  NetAdr a = Register(remote, 5);
  EXPECT_TRUE(NET_AnyRegistryEntryInUse());
  // Releasing the one registered address is enough to empty the registry again; the network itself
  // need not stop.
  NET_ReleaseAdr(a);
  EXPECT_FALSE(NET_AnyRegistryEntryInUse());
}

// Host records: security id, serialised address on 127.0.0.1, key.
std::vector<uint8_t> HostRecords(const std::vector<uint16_t>& ports) {
  std::vector<uint8_t> records;
  for (size_t i = 0; i < ports.size(); i++) {
    // Ids count up from 500, so the second of two hosts gets 501. The tests compare session ids
    // and result keys with these numbers.
    uint64_t id = 500 + static_cast<uint64_t>(i);
    // The zero fill matters, because only the first key byte is written below, with the host's
    // index.
    uint8_t record[NET_QOS_HOST_RECORD_SIZE] = {};
    std::memcpy(record, &id, 8);
    std::memcpy(record + 8, nettest::PeerAddressBytes(nettest::kLocalhost, ports[i]).data(), QV_PEER_ADDRESS_SIZE);
    record[8 + QV_PEER_ADDRESS_SIZE] = static_cast<uint8_t>(i);
    records.insert(records.end(), record, record + sizeof(record));
  }
  return records;
}

// A result of the peer at ip (its own copy of the record, as the prober hands it over).
qvQoSProbeResult ResultFrom(const uint8_t ip[4], const std::vector<uint8_t>& data) {
  qvQoSProbeResult result;
  result.peer = new qvPeerAddress(nettest::PeerAt(ip, 1));
  // The bytes are borrowed, not copied, so they must outlive the call that receives the result. A
  // braced list passed as data lives until the end of the full expression, which covers that call.
  result.data = data.data();
  result.dataLength = static_cast<uint32_t>(data.size());
  result.rttAverage = 0.025f;
  return result;
}

// The listener is done when results and failures together reach the target count. Of 51 targets
// added, 50 are kept; 2 results and 47 failures make 49, so one more failure is needed to finish.
TEST_F(NetPeerSetup, ProbeListenerKeepsFiftyTargetsAndOneAnswerEach) {
  zqQoSMultiProbeListener listener;
  std::vector<qvAddrHandleRef> handles;
  uint8_t ips[NET_QOS_MAX_TARGETS + 1][4];
  for (int i = 0; i < NET_QOS_MAX_TARGETS + 1; i++) {
    const uint8_t ip[4] = {10, 1, 0, static_cast<uint8_t>(i)};
    std::memcpy(ips[i], ip, 4);
    handles.push_back(nettest::HandleAt(ip, 900 + static_cast<uint64_t>(i)));
    listener.addTarget(zqQoSTarget{handles.back(), 900 + static_cast<uint64_t>(i), {}});
  }
  EXPECT_EQ(listener.targetCount(), static_cast<uint32_t>(NET_QOS_MAX_TARGETS));
  EXPECT_FALSE(listener.isDone());

  qvQoSProbeListener& slots = listener;
  // The answer is read as a little-endian 32-bit value followed by a flag byte: 21 43 65 87
  // becomes 0x87654321, then comes 9. The sixth byte is surplus and has no effect.
  const std::vector<uint8_t> block = {0x21, 0x43, 0x65, 0x87, 9, 0xEE};
  slots.probeSucceeded(ResultFrom(ips[NET_QOS_MAX_TARGETS], block));  // the 51st is no target
  EXPECT_EQ(listener.resultCount(), 0u);
  slots.probeSucceeded(ResultFrom(ips[7], block));
  slots.probeSucceeded(ResultFrom(ips[7], {1, 2, 3, 4, 5}));  // a second answer is ignored
  slots.probeSucceeded(ResultFrom(ips[9], {1, 2, 3, 4}));     // too short for the block
  ASSERT_EQ(listener.resultCount(), 2u);
  EXPECT_EQ(listener.resultDetail(0).value, 0x87654321u);
  EXPECT_EQ(listener.resultDetail(0).flag, 9);
  EXPECT_EQ(listener.resultKey(0), 907u);
  EXPECT_EQ(listener.result(0).data, nullptr) << "the prober's bytes are gone after the call";
  EXPECT_FLOAT_EQ(listener.result(0).rttAverage, 0.025f);
  // An answer that is too short still counts as a result, but its detail stays zero.
  EXPECT_EQ(listener.resultDetail(1).value, 0u);
  EXPECT_EQ(listener.resultDetail(1).flag, 0);
  // targetResult turns a target's index into the index of its result, in order of arrival: target
  // 7 answered first and gives 0, target 9 gives 1. A target without a result gives -1, as does an
  // index past the last target.
  EXPECT_EQ(listener.targetResult(7), 0);
  EXPECT_EQ(listener.targetResult(9), 1);
  EXPECT_EQ(listener.targetResult(8), -1);
  EXPECT_EQ(listener.targetResult(NET_QOS_MAX_TARGETS), -1);
  // Failures are counted without being matched to a target: the same peer fails 47 times here, and
  // the final failure carries a null reference.
  for (int i = 0; i < NET_QOS_MAX_TARGETS - 3; i++) slots.probeFailed(handles[0]->getEndpoint().getPeerAddress());
  EXPECT_FALSE(listener.isDone());
  slots.probeFailed(qvReference<qvPeerAddress>());
  EXPECT_TRUE(listener.isDone());
  listener.reset();
  EXPECT_EQ(listener.targetCount(), 0u);
  EXPECT_EQ(listener.failureCount(), 0u);
  EXPECT_EQ(listener.targetResult(7), -1);
}

// The time in microseconds that a test moves by hand once DrivenMicros is installed as the clock's
// counter.
uint64_t s_drivenMicros = 0;
uint64_t DrivenMicros() { return s_drivenMicros; }

// The stack's connection manager, and with it the prober, runs on an interface address.
class NetPeerProbes : public NetPeerSetup {
 protected:
  void SetUp() override {
    NetPeerSetup::SetUp();
    // The address lookup comes before the restart, so that the new connection manager can run on
    // an interface address. On a machine without one the test body is skipped, but TearDown still
    // runs.
    NET_GetLocalAddress();
    if (NET_GetLocalAddressCount() == 0) GTEST_SKIP() << "no interface address";
    NET_StopPeerNetwork();
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
    ASSERT_NE(Online_GetQoSProber(), nullptr);
  }
  void TearDown() override {
    // The clock is restored first, so that neither the base teardown nor a later test runs on
    // hand-driven time.
    qvClock::setCounterSource(nullptr, 0);
    NetPeerSetup::TearDown();
  }
};

// Hosts on this machine's loopback: one answers as a published host does, one stays silent.
TEST_F(NetPeerProbes, AnsweringHostsAreMeasuredAndSilentOnesFail) {
  nettest::UdpPeer answering, silent;
  // The order of the ports fixes the target indices used below: 0 answers, 1 stays silent.
  const std::vector<uint8_t> records = HostRecords({answering.port, silent.port});
  zqQoSMultiProbeListener listener;
  ASSERT_TRUE(listener.start(2, records.data()));
  ASSERT_EQ(listener.targetCount(), 2u);
  NET_PeerNetworkFrame();  // the prober's turn: one request to each host

  uint16_t enginePort = 0;
  const std::vector<uint8_t> bytes = answering.Receive(nullptr, &enginePort);
  EXPECT_EQ(enginePort, NET_GetPeerBoundPort());
  qvQoSProbeRequest request;
  ASSERT_TRUE(request.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(request.sessionId, 500u) << "the session id is the low word of the host's security id";
  EXPECT_EQ(request.wantsData, 1);
  qvQoSProbeReply reply;
  reply.probeId = request.probeId;
  reply.timestamp = request.timestamp;
  reply.hasData = 1;
  const uint8_t block[5] = {0x21, 0x43, 0x65, 0x87, 9};
  reply.dataLength = sizeof(block);
  std::memcpy(reply.data, block, sizeof(block));
  uint8_t out[QV_QOS_MAX_REPLY_SIZE];
  const uint32_t n = reply.serialize(out, sizeof(out));
  ASSERT_TRUE(answering.SendTo(enginePort, std::vector<uint8_t>(out, out + n)));

  // The reply comes in where the network layer reads the stack's socket.
  qvAddrHandleRef from;
  uint8_t buffer[2048];
  EXPECT_EQ(Online_GetConnectionManager()->receive(&from, buffer, sizeof(buffer)), QV_RECEIVE_NOTHING)
      << "the reply is the prober's, not the game's";
  ASSERT_EQ(listener.resultCount(), 1u);
  EXPECT_EQ(listener.targetResult(0), 0);
  EXPECT_EQ(listener.resultKey(0), 500u);
  EXPECT_EQ(listener.resultDetail(0).value, 0x87654321u);
  EXPECT_EQ(listener.resultDetail(0).flag, 9);
  // The round trip is measured in real time and varies between machines, so only a wide range is
  // checked.
  EXPECT_GE(listener.result(0).rttAverage, 0.0f);
  EXPECT_LT(listener.result(0).rttAverage, 5.0f);
  EXPECT_FALSE(listener.isDone());

  // The silent host: four requests 0.9 s apart, then the probe fails.
  s_drivenMicros = qvClock::getMicroseconds();
  // The driven clock continues from the current reading, so time does not jump when the source
  // changes. From here it advances only by the steps of the loop.
  qvClock::setCounterSource(DrivenMicros, 1000000);
  // The first request has been waiting in the socket since the first frame. Each step of 1 s
  // exceeds the 0.9 s gap, so three more requests follow, 1 + 3 = 4, before the probe fails. The
  // limit of 10 steps ends the loop if the probe never finishes.
  int requests = silent.Receive().empty() ? 0 : 1;
  for (int i = 0; i < 10 && !listener.isDone(); i++) {
    s_drivenMicros += 1000000;
    NET_PeerNetworkFrame();
    requests += silent.Receive().empty() ? 0 : 1;
  }
  EXPECT_TRUE(listener.isDone());
  EXPECT_EQ(listener.failureCount(), 1u);
  EXPECT_EQ(requests, 4);
  EXPECT_EQ(listener.targetResult(1), -1);
}

// The same records are accepted before the stop and refused after it, so the refusal comes from
// the missing network and not from the input.
TEST_F(NetPeerProbes, ProbesStartOnlyWithAPeerNetwork) {
  nettest::UdpPeer host;
  const std::vector<uint8_t> records = HostRecords({host.port});
  zqQoSMultiProbeListener listener;
  EXPECT_FALSE(listener.start(0, nullptr)) << "no host, no run";
  ASSERT_TRUE(listener.start(1, records.data()));
  NET_StopPeerNetwork();
  EXPECT_FALSE(listener.start(1, records.data()));
}

// The gateway column is a hexadecimal word with the first address byte lowest: 0101A8C0 read from
// the right is C0 A8 01 01, or 192.168.1.1. A row needs an all-zero destination and the gateway
// flag, so flags 0003 match while 0001 do not. Rows that do not match are passed over, as the
// second case shows.
TEST(NetGateway, DefaultRouteOfTheRoutingTable) {
  const char* header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* name;
    std::string table;
    bool found;
    std::vector<uint8_t> ip;
  };
  const Case cases[] = {
      {"default route", std::string(header) + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       true, {192, 168, 1, 1}},
      {"default route after a local one",
       std::string(header) + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
           "eth0\t00000000\t0A00000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
       true, {10, 0, 0, 10}},
      {"no gateway flag", std::string(header) + "eth0\t00000000\t0101A8C0\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
       false, {}},
      {"header only", header, false, {}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    uint8_t ip[4] = {};
    EXPECT_EQ(Plat_ParseDefaultGateway(c.table.c_str(), ip), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(std::vector<uint8_t>(ip, ip + 4), c.ip) << c.name;
    }
  }
  uint8_t ip[4];
  // The real routing table differs between machines, so only the two possible return values can be
  // checked.
  int result = Sys_GetDefaultGateway(ip);
  EXPECT_TRUE(result == 0 || result == -1);
}

TEST(NetVideoRestart, AllowedWhileDisconnectedWithoutAPartyGame) {
  // There is no fixture here, so the result relies on earlier tests leaving no connection or party
  // game behind.
  EXPECT_TRUE(Com_CanRestartVideo());
}

// The first byte of the address becomes the lowest byte of the id: 02:00:00:00:00:01 gives
// 0x010000000002. Six bytes fill 48 bits, so the top 16 stay zero.
TEST(NetMachineId, EthernetAddressInTheLowSixBytes) {
  uint8_t mac[6] = {};
  // One byte too small for an Ethernet address, so the call has to refuse it.
  uint8_t small[5];
  EXPECT_FALSE(Sys_GetEthernetAddress(small, sizeof(small)));
  bool found = Sys_GetEthernetAddress(mac, sizeof(mac));
  // The start values differ, so the pair compares equal only if the call writes to them, even when
  // it finds no adapter and returns false.
  uint64_t id = 1, first = 1, second = 2;
  EXPECT_EQ(Sys_GetMachineId64(&id), found);
  EXPECT_EQ(Sys_GetMachineIdPair(&first, &second), found);
  EXPECT_EQ(first, second);
  if (!found) GTEST_SKIP() << "no Ethernet adapter";
  uint64_t expected = 0;
  for (int i = 0; i < 6; i++) expected |= static_cast<uint64_t>(mac[i]) << (8 * i);
  EXPECT_EQ(id, expected);
  EXPECT_EQ(id >> 48, 0u);
}

}  // namespace
