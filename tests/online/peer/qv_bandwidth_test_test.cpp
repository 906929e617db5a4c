// The bandwidth test against a test server played here: a local UDP socket takes the probes
// and returns a burst, and the lobby's raw answers are handed to the task manager.

#include "online/peer/qv_bandwidth_test.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"

namespace {

uint64_t s_micros;
// Stands in for the system counter. Time stands still between calls of Advance, so durations in
// these tests are exact.
uint64_t DrivenMicros() { return s_micros; }

const uint8_t kToken[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

// Least significant byte first: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A probe is 4 bytes of sequence number, 8 bytes of token and filler up to the size. With a size
// below 12 the resize would cut into the token.
std::vector<uint8_t> Probe(uint32_t sequence, uint32_t size, const uint8_t* token = kToken) {
  std::vector<uint8_t> p;
  Put32(p, sequence);
  p.insert(p.end(), token, token + 8);
  p.resize(size, 0x5A);
  return p;
}

// The server's parameters in the order in which StartReply writes them, times in milliseconds. Ten
// probes in 100 ms make one every 10 ms.
struct Timing {
  uint32_t probeSize = 100, probeCount = 10, startDelay = 50, sendDuration = 100;
  uint32_t receiveWait = 200, receiveWindow = 300, receiveQuiet = 40;
};

class QvBandwidthTestTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_micros = 1000000;
    qvClock::setCounterSource(DrivenMicros, 1000000);
    connection = new q7test::TakingConnection();
    service = new qvLobbyService();
    // What the service sends from now on is kept in connection->sent, where LastSentBody reads it.
    service->onConnect(qvReference<qvLobbyConnection>(connection.get()));
    ASSERT_TRUE(server.createIPv4(false, false));
    ASSERT_EQ(server.bind(qvSocketAddress("127.0.0.1:0")), QV_SOCK_OK);
    // A second socket has a port of its own, so its datagrams come from an address that is not the
    // server's.
    ASSERT_TRUE(foreign.createIPv4(false, false));
    ASSERT_EQ(foreign.bind(qvSocketAddress("127.0.0.1:0")), QV_SOCK_OK);
    test = new qvBandwidthTest();
  }
  void TearDown() override {
    // The test object was opened on the service, so it is deleted before it.
    delete test;
    delete service;
    connection.reset();
    server.close();
    foreign.close();
    // Without this, later tests in the same process would still read the driven clock.
    qvClock::setCounterSource(nullptr, 0);
    QvMemoryTest::TearDown();
  }
  // Widened before the multiplication, because in 32 bits the product would overflow from about
  // 4.29 million milliseconds on.
  void Advance(uint32_t ms) { s_micros += uint64_t{ms} * 1000; }
  // A raw answer to the oldest request: the transaction id, then the body.
  void Answer(const std::vector<uint8_t>& body) {
    qvReference<qvByteBuffer> b = new qvByteBuffer(static_cast<uint32_t>(body.size() + 16), false);
    // The ids count up from 1 and have to keep pace with the requests, so each request needs its
    // one answer, in order.
    const uint64_t id = ++transaction;
    b->writeRaw(&id, 8);
    // An empty body leaves an answer that is the transaction id alone, which one of the failure
    // cases uses.
    if (!body.empty()) b->writeRaw(body.data(), static_cast<uint32_t>(body.size()));
    service->getTaskManager()->handleRawAnswer(b);
  }
  std::vector<uint8_t> StartReply(const Timing& t) {
    // The reply begins with the result byte 0 for success. Seven 32-bit values, the port, the
    // address and the token follow, 1 + 28 + 2 + 4 + 8 = 43 bytes together.
    std::vector<uint8_t> r{0};
    for (uint32_t v : {t.probeSize, t.probeCount, t.startDelay, t.sendDuration, t.receiveWait, t.receiveWindow,
                       t.receiveQuiet})
      Put32(r, v);
    // The port is that of the socket played here, so the probes come back to this test.
    const uint16_t port = server.getBoundPort();
    r.push_back(static_cast<uint8_t>(port));
    r.push_back(static_cast<uint8_t>(port >> 8));
    const uint32_t address = inet_addr("127.0.0.1");  // network order in memory
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
    r.insert(r.end(), a, a + 4);
    r.insert(r.end(), kToken, kToken + 8);
    return r;
  }
  // Opened, started in the mode and past the start reply and its delay: sending.
  void StartSending(uint32_t mode, const Timing& t) {
    ASSERT_TRUE(test->init(service));
    test->start(mode);
    ASSERT_EQ(test->getState(), QV_BANDWIDTH_STARTING);
    Answer(StartReply(t));
    // This pump takes the reply and begins the start delay. The one after the delay enters the
    // sending state, and the pacing of the probes counts from there.
    test->pump();
    ASSERT_EQ(test->getState(), QV_BANDWIDTH_WAITING);
    Advance(t.startDelay);
    test->pump();
    ASSERT_EQ(test->getState(), QV_BANDWIDTH_SENDING);
  }
  // The probes the server has received, by sequence number (their size and token checked).
  std::vector<uint32_t> ServerReceived(uint32_t size) {
    std::vector<uint32_t> got;
    uint8_t buffer[2048];
    qvSocketAddress from;
    // Reads until nothing is waiting, which the socket reports with a negative length.
    for (int n; (n = server.receiveFrom(from, buffer, sizeof(buffer))) >= 0;) {
      EXPECT_EQ(static_cast<uint32_t>(n), size);
      EXPECT_EQ(std::memcmp(buffer + 4, kToken, 8), 0);
      got.push_back(static_cast<uint32_t>(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24));
      // The sender's address is learned here, so a test has to call this before it can send
      // anything back to the client.
      client = from;
    }
    return got;
  }
  std::vector<uint8_t> LastSentBody(size_t length) {
    // Counting from the end of the newest frame skips whatever stands before the body. A frame
    // must have been sent and be at least this long.
    const std::vector<uint8_t>& frame = connection->sent.back();
    return std::vector<uint8_t>(frame.end() - static_cast<long>(length), frame.end());
  }

  qvReference<q7test::TakingConnection> connection;
  qvLobbyService* service = nullptr;
  qvUDPSocket server;
  qvUDPSocket foreign;
  qvSocketAddress client;
  qvBandwidthTest* test = nullptr;
  uint64_t transaction = 0;
};

TEST_F(QvBandwidthTestTest, ModeZeroPacesItsProbesAndReportsAnEmptyDownload) {
  StartSending(0, Timing{});
  EXPECT_EQ(LastSentBody(16), std::vector<uint8_t>(16, 0)) << "start, mode 0";
  // 50 of 100 ms have passed, so 5 of the 10 probes are due, numbers 0 to 4.
  Advance(50);  // half the send duration: half the probes
  test->pump();
  EXPECT_EQ(ServerReceived(100), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  // 110 ms exceed the send duration, but the count stops at 10 probes. With nothing to wait for in
  // mode 0, the same pump goes on to the report.
  Advance(60);
  test->pump();
  EXPECT_EQ(ServerReceived(100), (std::vector<uint32_t>{5, 6, 7, 8, 9}));
  ASSERT_EQ(test->getState(), QV_BANDWIDTH_REPORTING);
  // The report is its type byte 1 and five 32-bit values, 21 bytes in all. The second value is the
  // duration, which is 1 ms when nothing was received.
  std::vector<uint8_t> report{1};
  for (uint32_t v : {0u, 1u, 0u, 0u, 0u}) Put32(report, v);
  EXPECT_EQ(LastSentBody(21), report) << "0 bytes in 1 ms, lowest 0";

  std::vector<uint8_t> reply{0};
  for (uint32_t v : {1080u, 100u, 4u, 0u, 9u}) Put32(reply, v);
  Answer(reply);
  test->pump();
  EXPECT_EQ(test->getState(), QV_BANDWIDTH_FINISHED);
  EXPECT_EQ(test->getError(), QV_BANDWIDTH_OK);
  EXPECT_EQ(test->getUploadStats().bytes, 1080u);
  EXPECT_EQ(test->getUploadStats().highestSequence, 9u);
  // 1080 bytes are 8640 bits; over 0.1 s and divided by 1024 that is 84.375.
  EXPECT_FLOAT_EQ(test->getUploadStats().getRate(), 1080.0f * 8.0f / 0.1f / 1024.0f);
}

TEST_F(QvBandwidthTestTest, RepliesThatFailOrFallShortSetTheError) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    uint32_t error;
  };
  std::vector<uint8_t> full = StartReply(Timing{});
  std::vector<uint8_t> oversized = full;
  // Bytes 1 to 4 hold the probe size, least significant first, so it becomes 0x7FFFFFFF.
  oversized[1] = 0xFF, oversized[2] = 0xFF, oversized[3] = 0xFF, oversized[4] = 0x7F;
  // A first byte other than 0 announces a server error, whose code follows in two bytes: {1, 7, 0}
  // reads as 7. With one of them missing there is no code to report, and the general failure is
  // set instead.
  const Case cases[] = {
      {"server error 7", {1, 7, 0}, 7},
      {"error without its code", {1, 7}, QV_BANDWIDTH_TASK_FAILED},
      {"empty", {}, QV_BANDWIDTH_TASK_FAILED},
      {"cut before the token", std::vector<uint8_t>(full.begin(), full.end() - 3), QV_BANDWIDTH_TASK_FAILED},
      {"a probe larger than a datagram", oversized, QV_BANDWIDTH_TASK_FAILED},
  };
  for (const Case& c : cases) {
    // An open test refuses init, so the previous case has to be closed first.
    test->reset();
    test->close();
    ASSERT_TRUE(test->init(service));
    test->start(0);
    Answer(c.body);
    test->pump();
    EXPECT_EQ(test->getError(), c.error) << c.what;
    // A failed reply sets the error but does not move the state on.
    EXPECT_EQ(test->getState(), QV_BANDWIDTH_STARTING) << c.what;
    test->pump();  // the task is gone: a further poll fails
    EXPECT_EQ(test->getError(), QV_BANDWIDTH_TASK_FAILED) << c.what;
  }
}

TEST_F(QvBandwidthTestTest, AProbeSizeBelowItsHeaderSendsNothing) {
  Timing t;
  // One byte less than the 12 that the sequence number and the token take.
  t.probeSize = 11;
  StartSending(0, t);
  Advance(200);
  test->pump();
  EXPECT_TRUE(ServerReceived(11).empty());
  EXPECT_EQ(test->getState(), QV_BANDWIDTH_SENDING);
}

TEST_F(QvBandwidthTestTest, OnlyTheServersOwnProbesCountOnTheWayBack) {
  Timing t;
  StartSending(1, t);
  // The mode stands in the second byte of the body.
  EXPECT_EQ(LastSentBody(16)[1], 1) << "start, mode 1";
  Advance(t.sendDuration);
  test->pump();
  ASSERT_EQ(ServerReceived(100).size(), 10u);
  ASSERT_EQ(test->getState(), QV_BANDWIDTH_AWAITING_RETURN);

  const uint8_t wrongToken[8] = {};
  // In turn: one byte too long, one byte too short, a sequence number past the last of ten (0 to
  // 9), and a token that differs from the server's.
  const std::vector<uint8_t> dropped[] = {
      Probe(3, 101), Probe(3, 99), Probe(10, 100), Probe(3, 100, wrongToken),
  };
  for (const auto& p : dropped) {
    ASSERT_EQ(server.sendTo(client, p.data(), static_cast<uint32_t>(p.size())), static_cast<int>(p.size()));
  }
  // Its size, number and token are all right, so the sender's address is the one thing that can
  // rule it out.
  const std::vector<uint8_t> stranger = Probe(2, 100);
  ASSERT_EQ(foreign.sendTo(client, stranger.data(), 100), 100);
  test->pump();
  EXPECT_EQ(test->getState(), QV_BANDWIDTH_AWAITING_RETURN) << "nothing counted";
  EXPECT_EQ(test->getDownloadStats().bytes, 0u);

  for (uint32_t s : {6u, 2u, 8u}) {
    const std::vector<uint8_t> p = Probe(s, 100);
    ASSERT_EQ(server.sendTo(client, p.data(), 100), 100);
    // The first probe is pumped alone so that the figures it sets can be seen before the others
    // change them. The 20 ms that follow become the measured duration.
    if (s == 6) {
      test->pump();
      EXPECT_EQ(test->getState(), QV_BANDWIDTH_RECEIVING);
      EXPECT_EQ(test->getDownloadStats().lowestSequence, 6u) << "the first probe sets all three";
      EXPECT_EQ(test->getDownloadStats().averageSequence, 6u);
      EXPECT_EQ(test->getDownloadStats().highestSequence, 6u);
      Advance(20);
    }
  }
  test->pump();
  const qvBandwidthStats& d = test->getDownloadStats();
  // Each probe is counted with 8 bytes more than its 100.
  EXPECT_EQ(d.bytes, 3u * 108);
  EXPECT_EQ(d.milliseconds, 20u);
  EXPECT_EQ(d.lowestSequence, 2u);
  EXPECT_EQ(d.highestSequence, 8u);
  // Whole-number division: 16 / 3 gives 5.
  EXPECT_EQ(d.averageSequence, (6u + 2 + 8) / 3);
  // The window (300 ms) and then the quiet time after the last probe (40 + 20 ms) end it.
  Advance(t.receiveWindow);
  test->pump();
  EXPECT_EQ(test->getState(), QV_BANDWIDTH_REPORTING);
}

TEST_F(QvBandwidthTestTest, WithoutReturnedProbesModeOneReportsAfterTheWait) {
  Timing t;
  StartSending(1, t);
  Advance(t.sendDuration);
  test->pump();
  ASSERT_EQ(test->getState(), QV_BANDWIDTH_AWAITING_RETURN);
  // The wait is 200 ms plus the 200 ms by which the receive window exceeds the send duration. At
  // 399 ms the test is still waiting, and at 400 ms it reports.
  Advance(t.receiveWait + (t.receiveWindow - t.sendDuration) - 1);
  test->pump();
  EXPECT_EQ(test->getState(), QV_BANDWIDTH_AWAITING_RETURN);
  Advance(1);
  test->pump();
  EXPECT_EQ(test->getState(), QV_BANDWIDTH_REPORTING);
}

TEST_F(QvBandwidthTestTest, OpeningTwiceOrStartingClosedIsRefused) {
  ASSERT_TRUE(test->init(service));
  // The refusal sets an error but leaves the first opening in force.
  EXPECT_FALSE(test->init(service));
  EXPECT_EQ(test->getError(), QV_BANDWIDTH_INIT_REFUSED);
  EXPECT_TRUE(test->isOpen());
  test->close();
  test->start(0);
  EXPECT_EQ(test->getError(), QV_BANDWIDTH_REFUSED);
  EXPECT_EQ(test->getState(), QV_BANDWIDTH_IDLE);
}

TEST(QvBandwidthStatsTest, RateIsKilobitsPerSecondWithZeroMillisecondsAsOne) {
  struct Case {
    uint32_t bytes, ms;
    float rate;
  };
  // 1024 bytes in one second are 8192 bits, or 8 kilobits. 128 bytes in 1 ms are 1024 bits, or
  // 1000 kilobits per second, and 0 ms gives the same because it is taken as 1, which avoids a
  // division by zero.
  const Case cases[] = {{1024, 1000, 8.0f}, {128, 0, 1000.0f}, {128, 1, 1000.0f}, {0, 5, 0.0f}};
  for (const Case& c : cases) {
    qvBandwidthStats s;
    s.bytes = c.bytes;
    s.milliseconds = c.ms;
    EXPECT_FLOAT_EQ(s.getRate(), c.rate) << c.bytes << " in " << c.ms;
  }
  qvBandwidthStats fresh;
  EXPECT_EQ(fresh.milliseconds, 1u);
}

}  // namespace
