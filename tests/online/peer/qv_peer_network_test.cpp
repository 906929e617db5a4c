/*
 * Takes a qvPeerNetwork through its life on loopback: init with a config, pumping while discovery
 * runs, the running state, and shutdown back to not started. Tests without discovery build their
 * config with Offline and check the outcome straight after init. The discovery fixture swaps in
 * its own host resolver, starts a probe server, and its tests pump until the status leaves
 * QV_PEER_STARTING. The resolver is a plain function, so it shares the s_hold flag with the tests,
 * which keeps one lookup running as long as a test wants. The last test links two stacks by hand
 * and times how long shutdown waits for a silent peer.
 */
#include "online/peer/qv_peer_network.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "online/services/foundation/qv_test_support.h"
#include "qv_peer_test_support.h"
#include "qv_session_key_values.h"
#include "support/test_service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clock is steady, so a change of the system time during a test cannot distort the duration.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Port 0 asks for no particular port, so tests read the one in use from getConfig() after init.
qvPeerNetworkConfig Offline(uint16_t port = 0) {
  qvPeerNetworkConfig config;
  config.port = port;
  config.upnp.disabled = 1;
  return config;
}

// Pumps while the stack starts, up to ten seconds of real time.
int32_t PumpUntilStarted(qvPeerNetwork& stack) {
  // A stack still starting after the last turn is not an error here; the caller's comparison of
  // the returned status catches it.
  for (int i = 0; i < 10000 && stack.getStatus() == QV_PEER_STARTING; i++) {
    stack.pump();
    usleep(1000);
  }
  return stack.getStatus();
}

class PeerNetworkTest : public q7test::QvMemoryTest {};

TEST_F(PeerNetworkTest, InitOutcomesAndASecondInitChangesNothing) {
  struct Row {
    const char* name;
    uint8_t bindAny;
    bool local;
    uint8_t discovery;
    // Result and status are listed apart because they can disagree: any-address without an
    // interface makes init return false, yet the status is QV_PEER_RUNNING and the router does not
    // run.
    bool result;
    int32_t status;
    bool routerRuns;
  };
  const Row rows[] = {
      {"interface bind without an interface", 0, false, 0, false, QV_PEER_NO_LOCAL_ADDRESS, false},
      {"any-address without an interface", 1, false, 0, false, QV_PEER_RUNNING, false},
      {"any-address with an interface", 1, true, 0, true, QV_PEER_RUNNING, true},
      {"interface bind", 0, true, 0, true, QV_PEER_RUNNING, true},
      {"discovery without a host name", 1, true, 1, false, QV_PEER_DISCOVERY_FAILED, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qvPeerNetwork stack;
    qvPeerNetworkConfig config = Offline();
    config.bindAny = row.bindAny;
    config.discovery = row.discovery;
    if (row.local) {
      ASSERT_TRUE(config.addLocalInterface(qvIPAddress("127.0.0.1")));
    }
    EXPECT_EQ(stack.init(config), row.result);
    EXPECT_EQ(stack.getStatus(), row.status);
    EXPECT_EQ(stack.getRouter()->getState() == QV_ROUTER_RUNNING, row.routerRuns);
    if (row.routerRuns) {
      qvReference<qvPeerAddress> local = stack.getLocalPeerAddress();
      ASSERT_TRUE(local);
      ASSERT_EQ(local->getLocalAddressCount(), 1u);
      EXPECT_EQ(local->getLocalAddresses()[0], qvSocketAddress(qvIPAddress("127.0.0.1"), stack.getConfig().port));
      EXPECT_FALSE(local->getPublicAddress().isValid());
      EXPECT_EQ(stack.getConnectionManager()->getState(), QV_CM_STATE_RUNNING);
    }
    // This also covers the row where init returned false but the status is running: the status,
    // not the earlier result, decides that a second init is refused.
    if (row.status == QV_PEER_RUNNING) {
      const uint16_t port = stack.getConfig().port;
      qvConnectionManager* manager = stack.getConnectionManager();
      // The other config asks for a different port, so a second init that took it over would show
      // in getConfig(). Port 65535 wraps to 0, which differs as well.
      qvPeerNetworkConfig other = Offline(static_cast<uint16_t>(port + 1));
      EXPECT_FALSE(stack.init(other)) << "only a stopped stack starts";
      EXPECT_EQ(stack.getStatus(), QV_PEER_RUNNING);
      EXPECT_EQ(stack.getConfig().port, port);
      EXPECT_EQ(stack.getConnectionManager(), manager);
    }
    // Rows that failed are shut down too, so shutdown has to bring the stack back from each of
    // these outcomes, not just from running.
    stack.shutdown();
    EXPECT_EQ(stack.getStatus(), QV_PEER_NOT_STARTED);
    EXPECT_EQ(stack.getConnectionManager(), nullptr);
    EXPECT_EQ(stack.getConfig().socket, nullptr);
  }
}

TEST_F(PeerNetworkTest, ATakenPortMovesWithinTheNextHundredAndIsWrittenBack) {
  q7test::LoopbackSocket taker;
  ASSERT_TRUE(taker.createIPv4(false, false));
  ASSERT_EQ(taker.bind(qvSocketAddress(qvIPAddress::any(QV_FAMILY_IPV4), 0)), QV_SOCK_OK);
  const uint16_t taken = taker.getBoundPort();
  qvPeerNetwork stack;
  qvPeerNetworkConfig config = Offline(taken);
  ASSERT_TRUE(config.addLocalInterface(qvIPAddress("127.0.0.1")));
  ASSERT_TRUE(stack.init(config));
  const uint16_t bound = stack.getConfig().port;
  // The cast keeps the difference modulo 65536: a move from 65530 to 4 counts as 10, while a move
  // to a slightly lower port gives a huge offset and fails the upper check.
  const uint16_t offset = static_cast<uint16_t>(bound - taken);
  EXPECT_GE(offset, 1u);
  EXPECT_LE(offset, 99u);
  EXPECT_EQ(stack.getConfig().socket->getBoundPort(), bound);
  stack.shutdown();
}

TEST_F(PeerNetworkTest, ShutdownOfANeverStartedStackEmptiesItAtOnce) {
  qvPeerNetwork stack;
  const Clock::time_point start = Clock::now();
  stack.shutdown();
  EXPECT_LT(SecondsSince(start), 0.1);
  EXPECT_EQ(stack.getStatus(), QV_PEER_NOT_STARTED);
  EXPECT_EQ(stack.getConfig().stunHostCount, 0u);
  EXPECT_EQ(stack.getConfig().localInterfaceCount, 0u);
  EXPECT_EQ(stack.getResolvedServerCount(), 0u);
}

TEST_F(PeerNetworkTest, MadeLocalAddressHasTheInterfacesWithTheBoundPort) {
  qvPeerNetwork stack;
  qvPeerNetworkConfig config = Offline();
  ASSERT_TRUE(config.addLocalInterface(qvIPAddress("127.0.0.1")));
  ASSERT_TRUE(config.addLocalInterface(qvIPAddress("127.0.0.5")));
  EXPECT_FALSE(stack.getLocalPeerAddress()) << "no manager before init";
  ASSERT_TRUE(stack.init(config));
  qvReference<qvPeerAddress> made = stack.makeLocalPeerAddress();
  ASSERT_EQ(made->getLocalAddressCount(), 2u);
  EXPECT_EQ(made->getLocalAddresses()[1], qvSocketAddress(qvIPAddress("127.0.0.5"), stack.getConfig().port));
  EXPECT_EQ(made->getNATType(), QV_NAT_OPEN);
  // The variable made still holds its record, so the other one cannot sit at a reused address and
  // compare equal by chance.
  EXPECT_NE(made.get(), stack.getLocalPeerAddress().get()) << "a new record each time";
  stack.shutdown();
}

TEST(PeerNetworkConfigTest, LimitsRefuseInsteadOfCutting) {
  qvPeerNetworkConfig config;
  // With its terminating zero this name needs one byte more than QV_PEER_HOST_NAME_SIZE.
  const std::string tooLong(QV_PEER_HOST_NAME_SIZE, 'a');
  EXPECT_FALSE(config.addStunHost(tooLong.c_str()));
  EXPECT_FALSE(config.addStunHost(""));
  // The same name is accepted each time: the list does not merge duplicates, so repeats fill it
  // up.
  for (uint32_t i = 0; i < QV_PEER_MAX_STUN_HOSTS; i++) EXPECT_TRUE(config.addStunHost("stun.test"));
  EXPECT_FALSE(config.addStunHost("one.more"));
  // The count equals the maximum exactly, so none of the three refused names used up a slot.
  EXPECT_EQ(config.stunHostCount, QV_PEER_MAX_STUN_HOSTS);
  for (uint32_t i = 0; i < QV_PEER_MAX_LOCAL_ADDRESSES; i++) EXPECT_TRUE(config.addLocalInterface(qvIPAddress("10.0.0.1")));
  EXPECT_FALSE(config.addLocalInterface(qvIPAddress("10.0.0.2")));
}

// Host names the test resolves: "dead" to an address where nothing listens, "stun" twice to the
// probe server's, "again" once more to it; "held" waits until released; others fail.
std::atomic<bool> s_hold{false};
// Returns how many addresses it wrote, 0 for a failed lookup. The test keeps pumping while "held"
// loops here, so the lookup runs beside the test's thread and s_hold has to be atomic.
uint32_t TestResolver(const char* name, qvIPAddress* addresses, uint32_t maximum) {
  // "stun" writes two entries, so an array with room for fewer is turned down for every name
  // before anything is written.
  if (maximum < 2) return 0;
  if (std::strcmp(name, "held") == 0) {
    while (s_hold.load()) usleep(1000);
    return 0;
  }
  if (std::strcmp(name, "dead") == 0) {
    addresses[0] = qvIPAddress("127.0.0.3");
    return 1;
  }
  if (std::strcmp(name, "stun") == 0) {
    addresses[0] = qvIPAddress("127.0.0.1");
    addresses[1] = qvIPAddress("127.0.0.1");
    return 2;
  }
  if (std::strcmp(name, "again") == 0) {
    addresses[0] = qvIPAddress("127.0.0.1");
    return 1;
  }
  return 0;
}

class PeerNetworkDiscoveryTest : public PeerNetworkTest {
 protected:
  void SetUp() override {
    PeerNetworkTest::SetUp();
    qvHostLookup::setResolverForTest(TestResolver);
  }
  void TearDown() override {
    // Clearing the flag lets a lookup still looping in TestResolver return, also when a failed
    // assertion left the test before its own release.
    s_hold = false;
    qvHostLookup::setResolverForTest(nullptr);
    PeerNetworkTest::TearDown();
  }
  qvPeerNetworkConfig Discovering(std::initializer_list<const char*> names) {
    qvPeerNetworkConfig config = Offline();
    config.discovery = 1;
    config.stunServerPort = service.port();
    config.addLocalInterface(qvIPAddress("127.0.0.1"));
    for (const char* name : names) config.addStunHost(name);
    config.probe.tries = 2;
    config.probe.retryInterval = 0.05f;
    return config;
  }
  q7test::TestService service{"probe_server.py"};
};

TEST_F(PeerNetworkDiscoveryTest, OnlyTheThirdNameResolvesAndDiscoveryWaitsForTheFourth) {
  ASSERT_NE(service.port(), 0);
  // Set before init, so the fourth lookup cannot finish before the test has seen it waiting.
  s_hold = true;
  qvPeerNetwork stack;
  ASSERT_TRUE(stack.init(Discovering({"none-1", "none-2", "stun", "held"})));
  EXPECT_EQ(stack.getStatus(), QV_PEER_STARTING);
  // Index 3 means the first three names are done and "held" is the current one.
  for (int i = 0; i < 300 && stack.getHostNameIndex() < 3; i++) {
    stack.pump();
    usleep(1000);
  }
  ASSERT_EQ(stack.getHostNameIndex(), 3u);
  EXPECT_EQ(stack.getResolvedServerCount(), 1u) << "two equal addresses are one server";
  // These turns take at least 0.2 s, time enough for a probe to the server already resolved to be
  // answered if discovery did not wait for the last name.
  for (int i = 0; i < 200; i++) {
    stack.pump();
    usleep(1000);
  }
  EXPECT_EQ(stack.getStatus(), QV_PEER_STARTING) << "a lookup still running holds discovery";
  s_hold = false;
  ASSERT_EQ(PumpUntilStarted(stack), QV_PEER_RUNNING);
  qvReference<qvPeerAddress> local = stack.getLocalPeerAddress();
  ASSERT_TRUE(local);
  // Nothing translates addresses on loopback, so the probe server sees the stack's own address and
  // bound port.
  EXPECT_EQ(local->getPublicAddress(), qvSocketAddress(qvIPAddress("127.0.0.1"), stack.getConfig().port));
  EXPECT_EQ(local->getNATType(), QV_NAT_OPEN) << "the change reply comes from another address on loopback";
  EXPECT_EQ(stack.getRouter()->getState(), QV_ROUTER_RUNNING);
  stack.pump();
  EXPECT_EQ(stack.getStatus(), QV_PEER_RUNNING) << "the pump does nothing once running";
  stack.shutdown();
}

TEST_F(PeerNetworkDiscoveryTest, ASilentServerIsSkippedAndTheAnsweringOneGoesFirst) {
  ASSERT_NE(service.port(), 0);
  qvPeerNetwork stack;
  ASSERT_TRUE(stack.init(Discovering({"dead", "stun", "again"})));
  ASSERT_EQ(PumpUntilStarted(stack), QV_PEER_RUNNING);
  // Three names give two servers: "dead" is index 0, the equal pair from "stun" is index 1, and
  // "again" repeats that address and adds none.
  ASSERT_EQ(stack.getResolvedServerCount(), 2u);
  EXPECT_EQ(stack.getCurrentServerIndex(), 1u);
  const qvSocketAddress answered(qvIPAddress("127.0.0.1"), service.port());
  const qvSocketAddress silent(qvIPAddress("127.0.0.3"), service.port());
  const qvNATTraversal& traversal = stack.getConnectionManager()->getNATTraversal();
  ASSERT_EQ(traversal.getServerCount(), 2u);
  // The traversal's order differs from the resolved order: the server at index 1 answered and
  // moves to the front, and the silent one is kept behind it.
  EXPECT_EQ(traversal.getServer(0), answered);
  EXPECT_EQ(traversal.getServer(1), silent);
  stack.shutdown();
}

TEST_F(PeerNetworkDiscoveryTest, OutcomesWithoutAnAnsweringServer) {
  ASSERT_NE(service.port(), 0);
  {
    SCOPED_TRACE("no name resolves");
    qvPeerNetwork stack;
    ASSERT_TRUE(stack.init(Discovering({"none-1", "none-2"})));
    EXPECT_EQ(PumpUntilStarted(stack), QV_PEER_DISCOVERY_FAILED);
    stack.shutdown();
    EXPECT_EQ(stack.getStatus(), QV_PEER_NOT_STARTED);
  }
  {
    SCOPED_TRACE("a configured public address skips the probes");
    qvPeerNetwork stack;
    // This name resolves to nothing, which alone ends in QV_PEER_DISCOVERY_FAILED as in the block
    // above; with a public address set the stack still runs.
    qvPeerNetworkConfig config = Discovering({"none-1"});
    config.publicAddress = qvSocketAddress(qvIPAddress("203.0.113.9"), 4000);
    config.natType = QV_NAT_MODERATE;
    ASSERT_TRUE(stack.init(config));
    EXPECT_EQ(PumpUntilStarted(stack), QV_PEER_RUNNING);
    EXPECT_EQ(stack.getLocalPeerAddress()->getPublicAddress(), config.publicAddress);
    EXPECT_EQ(stack.getLocalPeerAddress()->getNATType(), QV_NAT_MODERATE);
    stack.shutdown();
  }
}

// Two stacks with an association between them; the drain of one whose peer has gone silent
// ends at its bound with the router forced, and one with nothing open ends at once.
TEST_F(PeerNetworkTest, TheShutdownDrainIsBoundedByOneSecond) {
  const qvSessionKeyId keyId = q7test::Id(0x0A0B0C0D01020304ull);
  qvPeerNetwork a, b;
  for (qvPeerNetwork* stack : {&a, &b}) {
    qvPeerNetworkConfig config = Offline();
    ASSERT_TRUE(config.addLocalInterface(qvIPAddress("127.0.0.1")));
    ASSERT_TRUE(stack->init(config));
    // Both stacks hold the same key under the same id, and the handle opened below names that id.
    ASSERT_TRUE(stack->getConnectionManager()->getKeyStore()->registerKey(keyId, q7test::Key(0x42)));
  }
  uint8_t bytes[QV_PEER_ADDRESS_SIZE];
  qvReference<qvPeerAddress> record = new qvPeerAddress();
  // The address of b reaches a as serialized bytes, the way a remote peer's would, and is read
  // relative to a's own record.
  ASSERT_TRUE(b.getLocalPeerAddress()->serialize(bytes, sizeof(bytes)));
  ASSERT_TRUE(record->deserialize(a.getLocalPeerAddress(), bytes, sizeof(bytes)));
  qvAddrHandleRef handle;
  a.getConnectionManager()->getHandleTable()->findOrAdd(record, keyId, handle);
  ASSERT_TRUE(handle);
  qvMessageAssociationRef toB = a.getRouter()->openAssociation(handle);
  ASSERT_TRUE(toB);
  // One turn of a stack by hand. Sending comes last, so what the receive and dispatch steps queue
  // can leave in the same turn.
  auto step = [](qvPeerNetwork& s) {
    s.getConnectionManager()->pump();
    s.routerReceiveStep();
    s.routerDispatchStep();
    s.routerSendStep();
  };
  // Both ends are checked, since a can see the association established only for its own side; b
  // must count it as well.
  for (int i = 0; i < 3000 && !(toB->getState() == QV_MSG_STATE_ESTABLISHED && b.getRouter()->getAssociationCount() == 1); i++) {
    step(a);
    step(b);
    usleep(1000);
  }
  ASSERT_EQ(toB->getState(), QV_MSG_STATE_ESTABLISHED);
  // The test lets go of its references before shutdown; the association stays open in a's router,
  // as the drain time below shows.
  toB = nullptr;
  handle = nullptr;
  record = nullptr;

  b.getConfig().socket->close();  // b goes silent
  Clock::time_point start = Clock::now();
  a.shutdown();
  const double drained = SecondsSince(start);
  // The lower bound shows that the drain really waited for the peer, the upper one that it gave up
  // after about a second.
  EXPECT_GE(drained, 0.9);
  EXPECT_LT(drained, 1.5);
  EXPECT_EQ(a.getRouter()->getState(), QV_ROUTER_STOPPED);
  EXPECT_EQ(a.getStatus(), QV_PEER_NOT_STARTED);

  start = Clock::now();
  b.shutdown();
  EXPECT_EQ(b.getStatus(), QV_PEER_NOT_STARTED);
  // Only an upper bound is set for b, which had accepted an association and whose own socket is
  // already closed.
  EXPECT_LT(SecondsSince(start), 1.5);
}

}  // namespace
