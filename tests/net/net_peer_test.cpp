#include "net/net_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net_test_peer.h"
#include "platform/net_socket_posix.h"

namespace {

using nettest::StandInNetwork;
using nettest::UdpPeer;

class NetPeerSetup : public StandInNetwork {};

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
  NET_StartPeerNetwork(true);
  NET_StartPeerNetwork(false);  // running online: left alone
  EXPECT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_RUNNING_ONLINE);

  const qvPeerNetworkConfig& config = Online_GetNetStack()->getConfig();
  EXPECT_EQ(config.stunHostCount, 0u) << "no STUN server is set by default";
  EXPECT_EQ(config.discovery, 0) << "nothing to discover with";
  EXPECT_LE(config.localInterfaceCount, QV_PEER_MAX_LOCAL_ADDRESSES);
}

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
  NetAdr a = Register(remote, 4, false);
  EXPECT_EQ(NET_GetAdrState(a), 0);  // connecting
  NET_PeerNetworkFrame();
  EXPECT_EQ(NET_GetAdrState(a), 0);
  Online_GetConnectionManager()->update();
  EXPECT_EQ(NET_GetAdrState(a), 1);
}

TEST_F(NetPeerSetup, RegistryInUseWhileAnAddressIsRegistered) {
  EXPECT_FALSE(NET_AnyRegistryEntryInUse());
  UdpPeer remote;
  NetAdr a = Register(remote, 5);
  EXPECT_TRUE(NET_AnyRegistryEntryInUse());
  NET_ReleaseAdr(a);
  EXPECT_FALSE(NET_AnyRegistryEntryInUse());
}

// Host records: security id, serialised address, key.
std::vector<uint8_t> HostRecords(int count) {
  std::vector<uint8_t> records;
  for (int i = 0; i < count; i++) {
    uint64_t id = 500 + static_cast<uint64_t>(i);
    const uint8_t ip[4] = {10, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    uint8_t record[NET_QOS_HOST_RECORD_SIZE] = {};
    std::memcpy(record, &id, 8);
    std::memcpy(record + 8, nettest::PeerAddressBytes(ip, 27016).data(), QV_PEER_ADDRESS_SIZE);
    record[8 + QV_PEER_ADDRESS_SIZE] = static_cast<uint8_t>(i);
    records.insert(records.end(), record, record + sizeof(record));
  }
  return records;
}

TEST_F(NetPeerSetup, ProbeListenerKeepsFiftyTargetsAndOneAnswerEach) {
  zqQoSMultiProbeListener listener;
  std::vector<qvAddrHandleRef> handles;
  for (int i = 0; i < NET_QOS_MAX_TARGETS + 1; i++) {
    const uint8_t ip[4] = {10, 1, 0, static_cast<uint8_t>(i)};
    handles.push_back(nettest::HandleAt(ip, 900 + static_cast<uint64_t>(i)));
    listener.addTarget(qvQoSTarget{handles.back(), 900 + static_cast<uint64_t>(i), {}});
  }
  EXPECT_EQ(listener.targetCount(), static_cast<uint32_t>(NET_QOS_MAX_TARGETS));
  EXPECT_FALSE(listener.isDone());

  qvStandInQoSProbeListener& base = listener;
  base.onProbeSuccess(qvQoSResult{handles.back(), 1, 1});  // the 51st is no target
  EXPECT_EQ(listener.resultCount(), 0u);
  base.onProbeSuccess(qvQoSResult{handles[7], 42, 3});
  base.onProbeSuccess(qvQoSResult{handles[7], 43, 4});  // a second answer is ignored
  ASSERT_EQ(listener.resultCount(), 1u);
  EXPECT_EQ(listener.resultDetail(0).value, 42u);
  EXPECT_EQ(listener.resultDetail(0).flag, 3);
  EXPECT_EQ(listener.resultKey(0), 907u);
  EXPECT_TRUE(listener.result(0).address == handles[7]);
  for (int i = 0; i < NET_QOS_MAX_TARGETS - 1; i++) base.onProbeFailure(handles[0]);
  EXPECT_TRUE(listener.isDone());
  listener.reset();
  EXPECT_EQ(listener.targetCount(), 0u);
  EXPECT_EQ(listener.failureCount(), 0u);
}

TEST_F(NetPeerSetup, ProbesStartOnlyWithAPeerNetwork) {
  std::vector<uint8_t> records = HostRecords(3);
  zqQoSMultiProbeListener listener;
  ASSERT_TRUE(listener.start(3, records.data()));
  EXPECT_EQ(listener.targetCount(), 3u);
  NET_QosFrame();  // local play: the prober is not pumped
  EXPECT_EQ(listener.failureCount(), 0u);
  NET_StopPeerNetwork();
  NET_StartPeerNetwork(true);
  NET_PeerNetworkFrame();
  ASSERT_TRUE(listener.start(3, records.data()));
  NET_QosFrame();
  EXPECT_TRUE(listener.isDone());  // the stand-in prober answers every probe failed
  NET_StopPeerNetwork();
  EXPECT_FALSE(listener.start(3, records.data()));
}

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
  int result = Sys_GetDefaultGateway(ip);
  EXPECT_TRUE(result == 0 || result == -1);
}

TEST(NetVideoRestart, AllowedWhileDisconnectedWithoutAPartyGame) {
  EXPECT_TRUE(Com_CanRestartVideo());
}

TEST(NetMachineId, EthernetAddressInTheLowSixBytes) {
  uint8_t mac[6] = {};
  uint8_t small[5];
  EXPECT_FALSE(Sys_GetEthernetAddress(small, sizeof(small)));
  bool found = Sys_GetEthernetAddress(mac, sizeof(mac));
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
