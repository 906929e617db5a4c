// The middleware's portable layer: the rate limiter on a driven clock, threads and semaphores,
// UDP and TCP sockets on 127.0.0.1 ephemeral ports, and host name resolution.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstring>
#include <string>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_platform.h"
#include "platform/net_socket_posix.h"
#include "qv_test_support.h"

namespace {

std::atomic<uint64_t> s_ticks{0};
uint64_t DrivenTicks() { return s_ticks.load(); }

// Microsecond ticks that the test moves; the first stamp is far from 0, as a running system's.
class QvRateLimiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ticks = 500000000;
    qvClock::setCounterSource(DrivenTicks, 1000000);
  }
  void TearDown() override { qvClock::setCounterSource(nullptr, 0); }
  static void Advance(uint64_t microseconds) { s_ticks += microseconds; }
};

TEST_F(QvRateLimiterTest, FillsByRatePerMillisecondUpToItsMaximumAndNotAfterALongGap) {
  qvRateLimiter limiter(0);
  limiter.setLimited(true);
  limiter.setRate(10, 1000);
  EXPECT_EQ(limiter.update(), 0u) << "the first update follows a gap of more than 65 s";
  Advance(50000);
  EXPECT_EQ(limiter.update(), 500u);
  Advance(70000000);
  EXPECT_EQ(limiter.update(), 500u) << "70 s without an update adds nothing";
  Advance(49900);
  EXPECT_EQ(limiter.update(), 990u) << "whole milliseconds only";
  Advance(2000);
  EXPECT_EQ(limiter.update(), 1000u);
  limiter.setRate(10, 300);
  EXPECT_EQ(limiter.getAvailable(), 300u) << "a smaller bucket cuts what is available";
  limiter.consume(1000);
  EXPECT_EQ(limiter.getAvailable(), 0u);
}

TEST_F(QvRateLimiterTest, GrantsAllOrAtLeastTheMinimum) {
  qvRateLimiter limiter(50);
  EXPECT_EQ(limiter.grant(100000), 100000u) << "unlimited until told otherwise";
  limiter.setLimited(true);
  limiter.setRate(1, 1000);
  Advance(40000);
  ASSERT_EQ(limiter.update(), 40u);
  EXPECT_EQ(limiter.grant(100), 0u);
  EXPECT_EQ(limiter.grant(40), 40u);
  limiter.setMinimum(30);
  EXPECT_EQ(limiter.grant(100), 40u);
  limiter.consume(15);
  EXPECT_EQ(limiter.getAvailable(), 25u);
}

// Waits for the test's go, then answers the first word of its argument block.
class GatedRunnable : public qvRunnable {
 public:
  GatedRunnable() : go(0, 1) {}
  uint32_t run(void* argument) override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    threadName = name;
    cpu = sched_getcpu();
    go.wait();
    uint32_t word = 0;
    if (argument) std::memcpy(&word, argument, 4);
    seen = word;
    return word;
  }
  qvSemaphore go;
  std::string threadName;
  int cpu = -1;
  std::atomic<uint32_t> seen{0};
};

class QvThreadTest : public q7test::QvMemoryTest {};

TEST_F(QvThreadTest, RunsACopyOfItsArgumentAndStartsAgainOnlyOnceItsRunReturned) {
  GatedRunnable body;
  qvThread thread(&body, 2, 256 * 1024, 0);
  uint32_t argument = 41;
  ASSERT_TRUE(thread.start(&argument, sizeof(argument), "qvTestWorkerThreadName"));
  argument = 99;  // the thread reads its own copy
  EXPECT_TRUE(thread.isRunning());
  EXPECT_FALSE(thread.start(&argument, sizeof(argument), "again")) << "still running";
  EXPECT_EQ(thread.getPriority(), 2) << "kept as given";
  ASSERT_TRUE(body.go.release());
  thread.join();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(body.seen, 41u);
  EXPECT_EQ(body.threadName, "qvTestWorkerThr") << "named before it runs, cut to what the kernel keeps";
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_ISSET(0, &allowed)) {
    EXPECT_EQ(body.cpu, 0) << "placed on its processor before it runs";
  }

  argument = 7;
  ASSERT_TRUE(thread.start(&argument, sizeof(argument), "second"));
  ASSERT_TRUE(body.go.release());
  thread.join();
  EXPECT_EQ(body.seen, 7u);

  qvThread none(nullptr, 0, 0, 0);
  EXPECT_FALSE(none.start(nullptr, 0, "none"));
}

TEST(QvSemaphoreTest, CountsUpToItsMaximum) {
  qvSemaphore s(1, 2);
  EXPECT_TRUE(s.wait());
  EXPECT_TRUE(s.release());
  EXPECT_TRUE(s.release());
  EXPECT_FALSE(s.release()) << "at its maximum";
  EXPECT_TRUE(s.wait());
  EXPECT_TRUE(s.wait());
}

const qvSocketAddress kLoopback("127.0.0.1");

TEST(QvUDPSocketTest, SendsAndReceivesOnLoopbackAndMapsTheEmptyAndMissingCases) {
  qvUDPSocket a, b, none;
  uint8_t buffer[16];
  qvSocketAddress from;
  EXPECT_EQ(none.sendTo(kLoopback, "x", 1), QV_SOCK_NO_SOCKET);
  EXPECT_EQ(none.receiveFrom(from, buffer, sizeof(buffer)), QV_SOCK_NO_SOCKET);
  EXPECT_EQ(none.bind(kLoopback), QV_SOCK_NO_SOCKET);

  ASSERT_TRUE(a.createIPv4(false, true));
  EXPECT_FALSE(a.createIPv4(false, true)) << "one socket at a time";
  ASSERT_EQ(a.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  ASSERT_TRUE(b.create(QV_FAMILY_IPV6, false, false, false));
  ASSERT_EQ(b.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  EXPECT_EQ(a.receiveFrom(from, buffer, sizeof(buffer)), QV_SOCK_WOULD_BLOCK);

  const qvSocketAddress toA(kLoopback.getAddress(), a.getBoundPort());
  ASSERT_EQ(b.sendTo(toA, "hello", 5), 5);
  ASSERT_EQ(b.sendTo(toA, "a datagram too long", 19), 19);
  int n = QV_SOCK_WOULD_BLOCK;
  for (int i = 0; i < 1000 && n == QV_SOCK_WOULD_BLOCK; i++) {
    n = a.receiveFrom(from, buffer, sizeof(buffer));
    if (n == QV_SOCK_WOULD_BLOCK) qvClock::sleep(1);
  }
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
  EXPECT_TRUE(from == qvSocketAddress(kLoopback.getAddress(), b.getBoundPort()));
  from = qvSocketAddress();
  EXPECT_EQ(a.receiveFrom(from, buffer, sizeof(buffer)), QV_SOCK_TOO_LARGE) << "cut datagrams are told apart";
  EXPECT_EQ(from.getPort(), b.getBoundPort()) << "and still name their sender";

  // A port in use: the bind fails and takes the socket with it.
  qvUDPSocket c;
  ASSERT_TRUE(c.createIPv4(false, false));
  EXPECT_EQ(c.bind(toA), QV_SOCK_ADDRESS_IN_USE);
  EXPECT_FALSE(c.hasSocket());
  EXPECT_TRUE(a.close());
  EXPECT_FALSE(a.close()) << "closing twice is harmless";
}

TEST(QvStreamSocketTest, ConnectsWithoutBlockingExchangesBytesAndSeesThePeerClose) {
  const uint8_t loopback[4] = {127, 0, 0, 1};
  const int listener = Plat_TcpListen(loopback, 0);
  ASSERT_NE(listener, PLAT_SOCKET_NONE);
  const uint16_t port = static_cast<uint16_t>(Plat_SocketBoundPort(listener));

  qvStreamSocket s;
  char buffer[16];
  EXPECT_EQ(s.send("x", 1), QV_SOCK_NO_SOCKET);
  int status = 0;
  EXPECT_FALSE(s.checkConnect(status));
  ASSERT_TRUE(s.create(false));
  EXPECT_EQ(s.connect(qvSocketAddress(kLoopback.getAddress(), port)), QV_SOCK_WOULD_BLOCK);
  bool connected = false;
  for (int i = 0; i < 5000 && !connected; i++) {
    connected = s.checkConnect(status);
    if (!connected) qvClock::sleep(1);
  }
  ASSERT_TRUE(connected);
  EXPECT_EQ(status, QV_SOCK_OK);
  qvIPAddress local;
  ASSERT_TRUE(s.getLocalAddress(local));
  EXPECT_TRUE(local.isIPv4Equal(kLoopback.getAddress()));

  const int peer = Plat_TcpAccept(listener, 5000);
  ASSERT_NE(peer, PLAT_SOCKET_NONE);
  EXPECT_EQ(s.receive(buffer, sizeof(buffer)), QV_SOCK_WOULD_BLOCK);
  EXPECT_EQ(s.send("ping", 4), 4);
  EXPECT_EQ(Plat_TcpRecv(peer, buffer, sizeof(buffer)), 4);
  ASSERT_TRUE(Plat_TcpSend(peer, "pong", 4));
  Plat_SocketClose(peer);
  std::string got;
  int n = QV_SOCK_WOULD_BLOCK;
  for (int i = 0; i < 5000 && n != 0; i++) {
    n = s.receive(buffer, sizeof(buffer));
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
    if (n == QV_SOCK_WOULD_BLOCK) qvClock::sleep(1);
  }
  EXPECT_EQ(got, "pong");
  EXPECT_EQ(n, 0) << "the peer closed";
  EXPECT_TRUE(s.close());
  Plat_SocketClose(listener);

  // Nobody listens on the freed port: the connect check reports the failure.
  qvStreamSocket refused;
  ASSERT_TRUE(refused.create(false));
  const int started = refused.connect(qvSocketAddress(kLoopback.getAddress(), port));
  ASSERT_TRUE(started == QV_SOCK_WOULD_BLOCK || started == QV_SOCK_ERROR) << started;
  status = QV_SOCK_OK;
  for (int i = 0; i < 5000 && started == QV_SOCK_WOULD_BLOCK && status == QV_SOCK_OK; i++) {
    EXPECT_FALSE(refused.checkConnect(status));
    if (status == QV_SOCK_OK) qvClock::sleep(1);
  }
  if (started == QV_SOCK_WOULD_BLOCK) {
    EXPECT_EQ(status, QV_SOCK_ERROR) << "a refused connect is no listed error";
  }
}

TEST(QvNetTest, ResolvesDottedTextAndLooksUpNames) {
  qvIPAddress found[4];
  EXPECT_EQ(qvNet::resolveHost("255.255.255.255", found, 4), 1u);
  EXPECT_EQ(found[0].getIPv4(), 0xFFFFFFFFu);
  EXPECT_EQ(qvNet::resolveHost("300.1.1.1", found, 4), 0u);
  EXPECT_EQ(qvNet::resolveHost("1.2.3", found, 4), 0u);
  ASSERT_GE(qvNet::resolveHost("localhost", found, 4), 1u);
  EXPECT_EQ(q7test::QvHex(found[0].getBytes(), 4), "7f000001");
  EXPECT_EQ(qvNet::resolveHost("localhost", found, 0), 0u);
}

}  // namespace
