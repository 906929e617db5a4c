// The middleware's portable layer: the rate limiter on a driven clock, threads and semaphores,
// UDP and TCP sockets on 127.0.0.1 ephemeral ports, and host name resolution.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_platform.h"
#include "platform/net_socket_posix.h"
#include "qv_test_support.h"

namespace {

// The rate limiter tests read this as their clock through DrivenTicks, so time moves only when a
// test calls Advance.
std::atomic<uint64_t> s_ticks{0};
uint64_t DrivenTicks() { return s_ticks.load(); }

// Microsecond ticks that the test moves; the first stamp is far from 0, as a running system's.
class QvRateLimiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ticks = 500000000;
    // At a frequency of 1000000 one tick is one microsecond, so Advance can add its argument
    // directly.
    qvClock::setCounterSource(DrivenTicks, 1000000);
  }
  void TearDown() override { qvClock::setCounterSource(nullptr, 0); }
  static void Advance(uint64_t microseconds) { s_ticks += microseconds; }
};

TEST_F(QvRateLimiterTest, FillsByRatePerMillisecondUpToItsMaximumAndNotAfterALongGap) {
  qvRateLimiter limiter(0);
  limiter.setLimited(true);
  // Ten units per millisecond into a bucket of at most 1000.
  limiter.setRate(10, 1000);
  EXPECT_EQ(limiter.update(), 0u) << "the first update follows a gap of more than 65 s";
  // 50 ms at 10 per millisecond give 500.
  Advance(50000);
  EXPECT_EQ(limiter.update(), 500u);
  // The long gap earns nothing, but it does become the new starting point: the next update counts
  // only the time after it.
  Advance(70000000);
  EXPECT_EQ(limiter.update(), 500u) << "70 s without an update adds nothing";
  // 49.9 ms count as 49, so 490 joins the 500 already there.
  Advance(49900);
  EXPECT_EQ(limiter.update(), 990u) << "whole milliseconds only";
  // Two more milliseconds would make at least 1010, which the bucket cuts to 1000.
  Advance(2000);
  EXPECT_EQ(limiter.update(), 1000u);
  // The new maximum takes effect at once, without an update in between.
  limiter.setRate(10, 300);
  EXPECT_EQ(limiter.getAvailable(), 300u) << "a smaller bucket cuts what is available";
  // Consuming more than is available stops at 0. An unsigned count that went below it would turn
  // into an almost endless allowance.
  limiter.consume(1000);
  EXPECT_EQ(limiter.getAvailable(), 0u);
}

TEST_F(QvRateLimiterTest, GrantsAllOrAtLeastTheMinimum) {
  // The constructor's argument is the minimum: with 40 available, a request for 100 gets nothing
  // because 40 is less than 50.
  qvRateLimiter limiter(50);
  EXPECT_EQ(limiter.grant(100000), 100000u) << "unlimited until told otherwise";
  limiter.setLimited(true);
  limiter.setRate(1, 1000);
  Advance(40000);
  ASSERT_EQ(limiter.update(), 40u);
  EXPECT_EQ(limiter.grant(100), 0u);
  // A request that fits is granted whole, even though it is below the minimum of 50.
  EXPECT_EQ(limiter.grant(40), 40u);
  limiter.setMinimum(30);
  // With the minimum at 30, the 40 available are enough for a partial grant. The earlier grant of
  // 40 took nothing away: granting only answers, and consume does the subtracting.
  EXPECT_EQ(limiter.grant(100), 40u);
  limiter.consume(15);
  EXPECT_EQ(limiter.getAvailable(), 25u);
}

// Waits for the test's go, then answers the first word of its argument block.
class GatedRunnable : public qvRunnable {
 public:
  // The gate starts closed, so run() stays inside until the test releases it. That makes the
  // checks on a running thread independent of scheduling.
  GatedRunnable() : go(0, 1) {}
  uint32_t run(void* argument) override {
    char name[16] = {};
    // Name and processor are read before the gate, so they show what was already in place when
    // run() began.
    pthread_getname_np(pthread_self(), name, sizeof(name));
    threadName = name;
    cpu = sched_getcpu();
    go.wait();
    uint32_t word = 0;
    // Copying the bytes makes no demand on the block's alignment. A block that is passed must hold
    // at least 4 bytes.
    if (argument) std::memcpy(&word, argument, 4);
    seen = word;
    return word;
  }
  qvSemaphore go;
  // The name and the processor are plain fields written by the running thread, so read them only
  // after join().
  std::string threadName;
  int cpu = -1;
  std::atomic<uint32_t> seen{0};
};

class QvThreadTest : public q7test::QvMemoryTest {};

TEST_F(QvThreadTest, RunsACopyOfItsArgumentAndStartsAgainOnlyOnceItsRunReturned) {
  // Declared before the thread, so it is destroyed after it and the thread's pointer to it stays
  // valid.
  GatedRunnable body;
  qvThread thread(&body, 2, 256 * 1024, 0);
  uint32_t argument = 41;
  ASSERT_TRUE(thread.start(&argument, sizeof(argument), "qvTestWorkerThreadName"));
  argument = 99;  // the thread reads its own copy
  EXPECT_TRUE(thread.isRunning());
  // The run is still held at the gate, so a second start has to be refused.
  EXPECT_FALSE(thread.start(&argument, sizeof(argument), "again")) << "still running";
  EXPECT_EQ(thread.getPriority(), 2) << "kept as given";
  ASSERT_TRUE(body.go.release());
  thread.join();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(body.seen, 41u);
  // The kernel keeps 16 bytes including the terminating zero, which leaves 15 characters of the
  // name.
  EXPECT_EQ(body.threadName, "qvTestWorkerThr") << "named before it runs, cut to what the kernel keeps";
  cpu_set_t allowed;
  // A process may be barred from processor 0, for example in a container, and the placement could
  // not work there. The check is made only when the processor is allowed.
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_ISSET(0, &allowed)) {
    EXPECT_EQ(body.cpu, 0) << "placed on its processor before it runs";
  }

  // After join the same object can start again. The first run used up the gate's one count, so
  // this run needs its own release.
  argument = 7;
  ASSERT_TRUE(thread.start(&argument, sizeof(argument), "second"));
  ASSERT_TRUE(body.go.release());
  thread.join();
  EXPECT_EQ(body.seen, 7u);

  qvThread none(nullptr, 0, 0, 0);
  EXPECT_FALSE(none.start(nullptr, 0, "none"));
}

TEST(QvSemaphoreTest, CountsUpToItsMaximum) {
  // Starts at 1 with a maximum of 2. The first wait brings it to 0, two releases fill it and the
  // third is refused, so the two waits at the end return without blocking.
  qvSemaphore s(1, 2);
  EXPECT_TRUE(s.wait());
  EXPECT_TRUE(s.release());
  EXPECT_TRUE(s.release());
  EXPECT_FALSE(s.release()) << "at its maximum";
  EXPECT_TRUE(s.wait());
  EXPECT_TRUE(s.wait());
}

// The tests take the address from here and add their own port. Binding to port 0 lets the system
// pick a free one, so runs side by side do not collide.
const qvSocketAddress kLoopback("127.0.0.1");

TEST(QvUDPSocketTest, SendsAndReceivesOnLoopbackAndMapsTheEmptyAndMissingCases) {
  qvUDPSocket a, b, none;
  // Sixteen bytes hold "hello" but not the 19-byte datagram sent after it.
  uint8_t buffer[16];
  qvSocketAddress from;
  EXPECT_EQ(none.sendTo(kLoopback, "x", 1), QV_SOCK_NO_SOCKET);
  EXPECT_EQ(none.receiveFrom(from, buffer, sizeof(buffer)), QV_SOCK_NO_SOCKET);
  EXPECT_EQ(none.bind(kLoopback), QV_SOCK_NO_SOCKET);

  ASSERT_TRUE(a.createIPv4(false, true));
  EXPECT_FALSE(a.createIPv4(false, true)) << "one socket at a time";
  ASSERT_EQ(a.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  // This socket is created with the IPv6 family but bound to an IPv4 address, and it exchanges
  // datagrams with the IPv4 socket. The sender read below must still equal the plain IPv4 address.
  ASSERT_TRUE(b.create(QV_FAMILY_IPV6, false, false, false));
  ASSERT_EQ(b.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  EXPECT_EQ(a.receiveFrom(from, buffer, sizeof(buffer)), QV_SOCK_WOULD_BLOCK);

  const qvSocketAddress toA(kLoopback.getAddress(), a.getBoundPort());
  ASSERT_EQ(b.sendTo(toA, "hello", 5), 5);
  ASSERT_EQ(b.sendTo(toA, "a datagram too long", 19), 19);
  int n = QV_SOCK_WOULD_BLOCK;
  // The receiver does not block, so the test polls, sleeping 1 ms between tries and giving up
  // after 1000 of them.
  for (int i = 0; i < 1000 && n == QV_SOCK_WOULD_BLOCK; i++) {
    n = a.receiveFrom(from, buffer, sizeof(buffer));
    if (n == QV_SOCK_WOULD_BLOCK) qvClock::sleep(1);
  }
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
  EXPECT_TRUE(from == qvSocketAddress(kLoopback.getAddress(), b.getBoundPort()));
  // Cleared so that the port check below shows that the failing receive filled in the sender
  // itself.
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

// What one batch receive gave: bytes (or the error code) and the sender's port.
struct Got {
  int32_t result;
  uint16_t port;
  std::string bytes;
  // Compares code, port and bytes together, which lets EXPECT_EQ compare whole vectors of entries.
  bool operator==(const Got&) const = default;
};

// Batches read from a blocking socket until `want` entries came; each batch takes at most `per`.
std::vector<Got> ReadBatches(qvUDPSocket& socket, size_t want, uint32_t per, std::vector<uint32_t>* batchSizes) {
  std::vector<Got> got;
  uint8_t buffers[8][16];
  // The socket blocks, so asking for more entries than were sent would hang the test. `per` must
  // not exceed the 8 entries of the array, and the last batch may bring more than `want`.
  while (got.size() < want) {
    qvReceivedDatagram d[8];
    for (uint32_t i = 0; i < 8; i++) d[i] = qvReceivedDatagram{qvSocketAddress(), buffers[i], sizeof(buffers[i]), 0};
    const uint32_t n = socket.receiveBatch(d, per);
    if (batchSizes) batchSizes->push_back(n);
    for (uint32_t i = 0; i < n; i++) {
      const int32_t r = d[i].result;
      // Only a positive result is a length. An error code or an empty datagram leaves the text
      // empty, and the code itself stays in the result.
      got.push_back(Got{r, d[i].from.getPort(), r > 0 ? std::string(reinterpret_cast<char*>(d[i].buffer), r) : ""});
    }
  }
  return got;
}

TEST(QvUDPSocketTest, ABatchReceiveKeepsOrderSendersAndCutDatagramsApart) {
  qvUDPSocket reader, b, c, none;
  ASSERT_TRUE(reader.createIPv4(true, false)) << "blocking: a batch waits for its first datagram only";
  ASSERT_EQ(reader.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  ASSERT_TRUE(b.createIPv4(false, false));
  ASSERT_EQ(b.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  ASSERT_TRUE(c.createIPv4(false, false));
  ASSERT_EQ(c.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  const qvSocketAddress to(kLoopback.getAddress(), reader.getBoundPort());
  const uint16_t pb = b.getBoundPort(), pc = c.getBoundPort();

  ASSERT_EQ(b.sendTo(to, "one", 3), 3);
  // One byte more than the 16-byte buffers of ReadBatches, so this entry must report the cut
  // without disturbing its neighbours.
  ASSERT_EQ(b.sendTo(to, "seventeen bytes!!", 17), 17);
  ASSERT_EQ(c.sendTo(to, "two", 3), 3);
  ASSERT_EQ(b.sendTo(to, "three", 5), 5);
  // An empty datagram is valid in UDP. It arrives as an entry with result 0 and its sender's port,
  // not as an error or an end.
  ASSERT_EQ(c.sendTo(to, "", 0), 0);
  const std::vector<Got> expected = {{3, pb, "one"}, {QV_SOCK_TOO_LARGE, pb, ""}, {3, pc, "two"}, {5, pb, "three"},
                                     {0, pc, ""}};
  // A batch of two is cut short with the rest still waiting, in order.
  std::vector<uint32_t> sizes;
  EXPECT_EQ(ReadBatches(reader, 2, 2, &sizes), std::vector<Got>(expected.begin(), expected.begin() + 2));
  // A single size of 2 shows that both datagrams came from one call.
  EXPECT_EQ(sizes, std::vector<uint32_t>{2});
  EXPECT_EQ(ReadBatches(reader, 3, 8, nullptr), std::vector<Got>(expected.begin() + 2, expected.end()));

  qvReceivedDatagram d[1] = {{qvSocketAddress(), nullptr, 0, 0}};
  // A failure is reported as one entry that carries the code, so a caller has to look at the
  // entry's result and not just at the returned count.
  EXPECT_EQ(none.receiveBatch(d, 1), 1u);
  EXPECT_EQ(d[0].result, QV_SOCK_NO_SOCKET);
  uint8_t buffer[4];
  d[0] = qvReceivedDatagram{qvSocketAddress(), buffer, sizeof(buffer), 0};
  EXPECT_EQ(b.receiveBatch(d, 1), 1u);
  EXPECT_EQ(d[0].result, QV_SOCK_WOULD_BLOCK) << "nothing waiting is one entry";
  // With no room for an entry there is none to hold a code, so the answer is 0.
  EXPECT_EQ(b.receiveBatch(d, 0), 0u);
}

// A batch send leaves the same datagrams as one send each: runs of one size, parted by another
// size, are not run together, and every datagram has its own answer, errors too.
TEST(QvUDPSocketTest, ABatchSendGivesTheSameDatagramsAsSingleSends) {
  qvUDPSocket reader, sender, none;
  ASSERT_TRUE(reader.createIPv4(true, false));
  ASSERT_EQ(reader.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  ASSERT_TRUE(sender.createIPv4(false, false));
  ASSERT_EQ(sender.bind(qvSocketAddress(kLoopback.getAddress(), 0)), QV_SOCK_OK);
  const qvSocketAddress to(kLoopback.getAddress(), reader.getBoundPort());

  // 40 of 12 bytes, one of 3, then 24 more of 12.
  std::vector<std::string> texts;
  // Adding 100 keeps the number at three digits, so each numbered text is 12 bytes long. The 65
  // texts must be exactly one full batch plus one, because the blocking reader below waits for all
  // of them.
  for (int i = 0; i < 65; i++) texts.push_back(i == 40 ? "odd" : "datagram " + std::to_string(100 + i));
  const uint8_t* data[QV_SEND_BATCH_MAX];
  uint32_t lengths[QV_SEND_BATCH_MAX];
  int32_t results[QV_SEND_BATCH_MAX];
  // Points the shared arrays at the chosen texts and sends them as one batch. The count must not
  // exceed QV_SEND_BATCH_MAX, the size of the arrays, and the results are overwritten by the next
  // call.
  auto sendFrom = [&](qvUDPSocket& s, const qvSocketAddress& dest, size_t first, size_t count) {
    for (size_t i = 0; i < count; i++) {
      data[i] = reinterpret_cast<const uint8_t*>(texts[first + i].data());
      lengths[i] = static_cast<uint32_t>(texts[first + i].size());
    }
    s.sendBatch(dest, data, lengths, static_cast<uint32_t>(count), results);
  };
  sendFrom(sender, to, 0, QV_SEND_BATCH_MAX);
  for (uint32_t i = 0; i < QV_SEND_BATCH_MAX; i++) ASSERT_EQ(results[i], static_cast<int32_t>(lengths[i])) << i;
  sendFrom(sender, to, QV_SEND_BATCH_MAX, 1);
  ASSERT_EQ(results[0], 12);

  uint8_t buffer[64];
  // Reading in the order of the texts shows that the odd size in the middle neither merged with
  // the others nor changed their order.
  for (size_t i = 0; i < texts.size(); i++) {
    qvSocketAddress from;
    const int n = reader.receiveFrom(from, buffer, sizeof(buffer));
    ASSERT_EQ(n, static_cast<int>(texts[i].size())) << "datagram " << i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), texts[i]);
    EXPECT_EQ(from.getPort(), sender.getBoundPort());
  }

  struct Row {
    const char* what;
    qvUDPSocket* socket;
    qvSocketAddress to;
    int32_t answer;
  };
  // The order matters: the last row uses the same sender after its refused batch, to show that the
  // refusal left nothing behind.
  const Row rows[] = {
      {"no socket", &none, to, QV_SOCK_NO_SOCKET},
      {"port 0 is no destination", &sender, qvSocketAddress(kLoopback.getAddress(), 0), QV_SOCK_BAD_DESTINATION},
      {"and refusing it leaves later batches whole", &sender, to, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sendFrom(*row.socket, row.to, 0, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(results[i], row.answer);
  }
  // Of the three rows, only the last one's datagrams reach the reader, so exactly three are
  // waiting.
  for (int i = 0; i < 3; i++) {
    qvSocketAddress from;
    EXPECT_EQ(reader.receiveFrom(from, buffer, sizeof(buffer)), 12);
  }
}

TEST(QvStreamSocketTest, ConnectsWithoutBlockingExchangesBytesAndSeesThePeerClose) {
  const uint8_t loopback[4] = {127, 0, 0, 1};
  const int listener = Plat_TcpListen(loopback, 0);
  ASSERT_NE(listener, PLAT_SOCKET_NONE);
  // The listener was opened on port 0, so the port the system chose has to be asked for.
  const uint16_t port = static_cast<uint16_t>(Plat_SocketBoundPort(listener));

  qvStreamSocket s;
  char buffer[16];
  EXPECT_EQ(s.send("x", 1), QV_SOCK_NO_SOCKET);
  int status = 0;
  EXPECT_FALSE(s.checkConnect(status));
  ASSERT_TRUE(s.create(false));
  EXPECT_EQ(s.connect(qvSocketAddress(kLoopback.getAddress(), port)), QV_SOCK_WOULD_BLOCK);
  bool connected = false;
  // TCP finishes the connection in the listener's queue, so this can succeed before the accept
  // below is called.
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
  // The bytes sent before the close must arrive before the 0 that reports it. They are gathered in
  // a loop because TCP may split them.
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
  // Loopback can refuse during the connect call itself or shortly afterwards, so both answers are
  // accepted and the polling runs only for the second.
  ASSERT_TRUE(started == QV_SOCK_WOULD_BLOCK || started == QV_SOCK_ERROR) << started;
  status = QV_SOCK_OK;
  // A status still at QV_SOCK_OK means the connect is pending, so the loop runs until the status
  // changes and must begin with it set to OK.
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
  // A valid address whose value is all ones, the same value inet_addr returns for an error, so it
  // must not be taken for a failed parse.
  EXPECT_EQ(qvNet::resolveHost("255.255.255.255", found, 4), 1u);
  EXPECT_EQ(found[0].getIPv4(), 0xFFFFFFFFu);
  EXPECT_EQ(qvNet::resolveHost("300.1.1.1", found, 4), 0u);
  // Three parts are refused, although inet_aton would read this text as 1.2.0.3.
  EXPECT_EQ(qvNet::resolveHost("1.2.3", found, 4), 0u);
  ASSERT_GE(qvNet::resolveHost("localhost", found, 4), 1u);
  // The bytes are in network order, so 127 comes first.
  EXPECT_EQ(q7test::QvHex(found[0].getBytes(), 4), "7f000001");
  // The name does resolve, but with no room in the array the count is 0.
  EXPECT_EQ(qvNet::resolveHost("localhost", found, 0), 0u);
}

}  // namespace
