// The peer stack as the online code reaches it: what each accessor answers while the stack is
// stopped, starting and running, who pumps a starting stack, and where this machine's peer
// address comes from.

#include "online/platform/online_net.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/platform/sys_thread.h"
#include "net/net_peer.h"

namespace {

class OnlineNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    NET_StopPeerNetwork();
  }
  void TearDown() override { NET_StopPeerNetwork(); }
};

TEST_F(OnlineNetTest, TheAccessorsFollowTheStack) {
  qvPeerAddress own;
  EXPECT_FALSE(Online_IsNetStackReady());
  EXPECT_FALSE(Online_PollNetStack(&own)) << "stopped";
  EXPECT_FALSE(Online_WaitForNetStack(&own)) << "nothing to wait for";
  EXPECT_EQ(Online_GetConnectionManager(), nullptr);
  EXPECT_EQ(Online_GetAddressHandleTable(), nullptr);
  EXPECT_EQ(Online_GetKeyStore(), nullptr);
  EXPECT_EQ(Online_GetQoSProber(), nullptr);

  NET_StartPeerNetwork(false);
  ASSERT_EQ(Online_GetNetStack()->getStatus(), QV_NET_STARTING);
  EXPECT_FALSE(Online_IsNetStackReady());
  EXPECT_NE(Online_GetConnectionManager(), nullptr) << "a starting stack has its manager";
  EXPECT_NE(Online_GetAddressHandleTable(), nullptr);
  EXPECT_EQ(Online_GetKeyStore(), nullptr);

  NET_PeerNetworkFrame();
  EXPECT_TRUE(Online_IsNetStackReady());
  EXPECT_NE(Online_GetKeyStore(), nullptr);
  EXPECT_NE(Online_GetQoSProber(), nullptr);
  qvPeerAddress polled;
  EXPECT_TRUE(Online_PollNetStack(&polled));
  EXPECT_EQ(polled.getPublicAddress().getPort(), NET_GetPeerBoundPort()) << "a running stack gives its address";
}

TEST_F(OnlineNetTest, TheMainThreadPumpsAStartingStackAndOtherThreadsWaitForIt) {
  NET_StartPeerNetwork(false);
  qvPeerAddress polled;
  EXPECT_TRUE(Online_PollNetStack(&polled)) << "starting counts";
  EXPECT_TRUE(Online_IsNetStackReady()) << "the main thread's poll pumped it";

  NET_StopPeerNetwork();
  NET_StartPeerNetwork(false);
  bool waited = false;
  qvPeerAddress fromThread;
  std::thread other([&] { waited = Online_WaitForNetStack(&fromThread); });
  // The other thread never pumps: it returns only once this thread has.
  NET_PeerNetworkFrame();
  other.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(fromThread.getPublicAddress().getPort(), NET_GetPeerBoundPort());

  NET_StopPeerNetwork();
  NET_StartPeerNetwork(false);
  qvPeerAddress waitedHere;
  EXPECT_TRUE(Online_WaitForNetStack(&waitedHere)) << "on the main thread the wait pumps";
}

TEST_F(OnlineNetTest, TheLocalAddressComesFromTheInterfacesOnceTheLayerHasStarted) {
  qvPeerAddress own;
  EXPECT_TRUE(Online_GetLocalPeerAddress(&own)) << "a stack exists, even stopped";
  EXPECT_EQ(own.getLocalAddressCount(), 0u) << "nothing started: left empty";

  NET_StartPeerNetwork(false);
  ASSERT_GE(NET_GetPeerSetupState(), NET_PEER_SETUP_STARTED_LOCAL);
  qvPeerAddress starting;
  EXPECT_TRUE(Online_GetLocalPeerAddress(&starting));
  EXPECT_EQ(starting.getLocalAddressCount(), static_cast<uint32_t>(Online_GetNetStack()->config().localAddressCount));

  NET_PeerNetworkFrame();
  qvPeerAddress running;
  EXPECT_TRUE(Online_GetLocalPeerAddress(&running));
  EXPECT_EQ(running.getPublicAddress().getPort(), NET_GetPeerBoundPort());
}

}  // namespace
