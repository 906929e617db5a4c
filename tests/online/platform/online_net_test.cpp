// The peer stack as the online code reaches it: what each accessor answers while the stack is
// stopped, starting and running, who pumps a starting stack, and where this machine's peer
// address comes from.

#include "online/platform/online_net.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/platform/sys_thread.h"
#include "net/net_peer.h"
#include "net/net_socket.h"
#include "online/peer/qv_host_lookup.h"
#include "online/platform/zq_memory.h"

namespace {

class OnlineNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    zqMemory_InstallHooks();  // as at engine start: the peer stack allocates through it
    NET_StopPeerNetwork();
  }
  void TearDown() override { NET_StopPeerNetwork(); }
};

// A stack that discovers through one host name the test holds unresolved until released; it
// then resolves to nothing, so discovery fails.
std::atomic<bool> s_hold{false};
uint32_t HeldResolver(const char*, qvIPAddress*, uint32_t) {
  while (s_hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

void StartDiscovering() {
  s_hold = true;
  qvHostLookup::setResolverForTest(HeldResolver);
  qvPeerNetworkConfig config;
  config.port = 0;
  config.discovery = 1;
  config.upnp.disabled = 1;
  config.addLocalInterface(qvIPAddress("127.0.0.1"));
  config.addStunHost("stun.held.test");
  ASSERT_TRUE(Online_GetNetStack()->init(config));
}

void ReleaseDiscovery() {
  s_hold = false;
  qvHostLookup::setResolverForTest(nullptr);
}

TEST_F(OnlineNetTest, TheAccessorsFollowTheStack) {
  qvPeerAddress own;
  EXPECT_FALSE(Online_IsNetStackReady());
  EXPECT_FALSE(Online_PollNetStack(&own)) << "stopped";
  EXPECT_FALSE(Online_WaitForNetStack(&own)) << "nothing to wait for";
  EXPECT_EQ(Online_GetConnectionManager(), nullptr);
  EXPECT_EQ(Online_GetAddressHandleTable(), nullptr);
  EXPECT_EQ(Online_GetKeyStore(), nullptr);
  EXPECT_EQ(Online_GetQoSProber(), nullptr);

  StartDiscovering();
  ASSERT_EQ(Online_GetNetStack()->getStatus(), QV_PEER_STARTING);
  EXPECT_FALSE(Online_IsNetStackReady());
  EXPECT_NE(Online_GetConnectionManager(), nullptr) << "a starting stack has its manager";
  EXPECT_NE(Online_GetAddressHandleTable(), nullptr);
  EXPECT_EQ(Online_GetKeyStore(), nullptr);
  ReleaseDiscovery();
  NET_StopPeerNetwork();

  NET_StartPeerNetwork(false);
  EXPECT_TRUE(Online_IsNetStackReady()) << "without discovery the stack runs at once";
  NET_PeerNetworkFrame();
  EXPECT_NE(Online_GetKeyStore(), nullptr);
  EXPECT_EQ(Online_GetQoSProber() != nullptr, NET_GetLocalAddressCount() > 0)
      << "the prober runs with the connection manager, on an interface address";
  qvPeerAddress polled;
  EXPECT_TRUE(Online_PollNetStack(&polled));
  EXPECT_EQ(polled.getPublicAddress().getPort(), NET_GetPeerBoundPort()) << "a running stack gives its address";
}

TEST_F(OnlineNetTest, TheMainThreadPumpsAStartingStackAndOtherThreadsWaitForIt) {
  StartDiscovering();
  qvPeerAddress polled;
  EXPECT_TRUE(Online_PollNetStack(&polled)) << "starting counts";
  EXPECT_FALSE(Online_IsNetStackReady());

  bool waited = true;
  bool returned = false;
  qvPeerAddress fromThread;
  std::thread other([&] {
    waited = Online_WaitForNetStack(&fromThread);
    returned = true;
  });
  ReleaseDiscovery();
  // The other thread never pumps: it returns only once this thread has ended the start.
  for (int i = 0; i < 5000 && Online_GetNetStack()->getStatus() == QV_PEER_STARTING; i++) {
    NET_PeerNetworkFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  other.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(Online_GetNetStack()->getStatus(), QV_PEER_DISCOVERY_FAILED);
  EXPECT_FALSE(waited) << "a failed start gives no address";
  NET_StopPeerNetwork();

  StartDiscovering();
  ReleaseDiscovery();
  qvPeerAddress waitedHere;
  EXPECT_FALSE(Online_WaitForNetStack(&waitedHere)) << "on the main thread the wait pumps it to its end";
  EXPECT_EQ(Online_GetNetStack()->getStatus(), QV_PEER_DISCOVERY_FAILED);
}

TEST_F(OnlineNetTest, TheLocalAddressComesFromTheInterfacesOnceTheLayerHasStarted) {
  qvPeerAddress own;
  EXPECT_TRUE(Online_GetLocalPeerAddress(&own)) << "a stack exists, even stopped";
  EXPECT_EQ(own.getLocalAddressCount(), 0u) << "nothing started: left empty";

  NET_StartPeerNetwork(false);
  ASSERT_GE(NET_GetPeerSetupState(), NET_PEER_SETUP_STARTED_LOCAL);
  qvPeerAddress starting;
  EXPECT_TRUE(Online_GetLocalPeerAddress(&starting));
  // A stack on an interface address runs at once and gives its own address (below); one without
  // has only what the interfaces give.
  if (Online_GetNetStack()->getConfig().localInterfaceCount == 0) {
    EXPECT_EQ(starting.getLocalAddressCount(), 0u);
  }

  NET_PeerNetworkFrame();
  qvPeerAddress running;
  EXPECT_TRUE(Online_GetLocalPeerAddress(&running));
  EXPECT_EQ(running.getPublicAddress().getPort(), NET_GetPeerBoundPort());
}

}  // namespace
