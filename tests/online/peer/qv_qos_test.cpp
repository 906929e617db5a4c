/*
 * Checks the QoS request and reply packets byte by byte, the send budget by arithmetic, and the
 * prober in both roles: answering requests and measuring a peer. The prober tests use two loopback
 * UDP sockets, one for the stack under test and one played by the test as the peer, plus a clock
 * that moves only when Advance is called. A probe starts pending in the NAT traversal, becomes
 * active once Pump has handed back the peer's direct answer, and then sends requests which Answer
 * reads and replies to. The tests pass incoming packets to intercept directly instead of sending
 * them to the stack's socket.
 */
#include "online/peer/qv_qos.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "online/peer/qv_connection_manager.h"
#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_test_support.h"
#include "qv_session_key_values.h"

namespace {

using q7test::Id;
using q7test::Key;

// Publishing this id makes the responder match the session number 0xCAFEF00D: Id copies the
// value's bytes, so on a little-endian machine the first four are 0D F0 FE CA.
const qvSessionKeyId kKeyId = Id(0x00000000CAFEF00Dull);
const uint8_t kPublished[5] = {9, 8, 7, 6, 5};

uint64_t s_nowMicros = 0;
uint64_t DrivenMicros() {
  return s_nowMicros;
}
void Advance(double seconds) {
  // Whole microseconds are added, so 0.010 moves the clock by 10000; seconds must not be negative,
  // as that conversion to an unsigned type is undefined.
  s_nowMicros += static_cast<uint64_t>(seconds * 1e6);
}

struct LoopSocket : qvUDPSocket {
  qvSocketAddress address;
  bool Open() {
    // Port 0 lets the system choose a free port, so several sockets can be open at once; the real
    // port is known only after the bind, hence read back below.
    if (!createIPv4(false, false) || bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) return false;
    address = qvSocketAddress("127.0.0.1");
    address.setPort(getBoundPort());
    return true;
  }
  // One waiting datagram, those put back first; empty when none.
  std::vector<uint8_t> Read(qvSocketAddress* from = nullptr) {
    if (!held.empty()) {
      std::vector<uint8_t> d = held.front();
      held.pop_front();
      if (from) *from = heldFrom;
      return d;
    }
    return ReadSocket(from);
  }
  // Pump reads through this one and not Read: it puts requests back into held, and Read would hand
  // the same datagram out again without end.
  std::vector<uint8_t> ReadSocket(qvSocketAddress* from = nullptr) {
    uint8_t buffer[2048];
    qvSocketAddress sender;
    const int n = receiveFrom(sender, buffer, sizeof(buffer));
    // Written even when nothing arrived, so the address means something only with a non-empty
    // result.
    if (from) *from = sender;
    return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
  }
  std::deque<std::vector<uint8_t>> held;
  qvSocketAddress heldFrom;
};

std::vector<uint8_t> RequestBytes(uint32_t probeId, uint32_t sessionId, uint8_t wantsData, uint64_t timestamp = 77) {
  qvQoSProbeRequest request;
  request.timestamp = timestamp;
  request.probeId = probeId;
  request.sessionId = sessionId;
  request.wantsData = wantsData;
  std::vector<uint8_t> out(QV_QOS_REQUEST_SIZE);
  EXPECT_EQ(request.serialize(out.data(), static_cast<uint32_t>(out.size())), QV_QOS_REQUEST_SIZE);
  return out;
}

TEST(QoSPacketTest, RequestAndReplyLayoutsAndExactLengths) {
  const std::vector<uint8_t> request = RequestBytes(0x01020304, 0xCAFEF00D, 1, 0x1122334455667788ull);
  const std::vector<uint8_t> expected = {40,   0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                                         0x04, 0x03, 0x02, 0x01, 0x0D, 0xF0, 0xFE, 0xCA, 1};
  EXPECT_EQ(request, expected);
  qvQoSProbeRequest read;
  // The valid request has 1 + 8 + 4 + 4 + 1 = 18 bytes, so these lengths are one short and one
  // long; the bytes are otherwise unchanged and only the length can cause the refusal.
  for (uint32_t length : {17u, 19u}) {
    std::vector<uint8_t> cut = request;
    cut.resize(length);
    EXPECT_FALSE(read.deserialize(cut.data(), length)) << length;
  }
  ASSERT_TRUE(read.deserialize(request.data(), QV_QOS_REQUEST_SIZE));
  EXPECT_EQ(read.probeId, 0x01020304u);
  EXPECT_EQ(read.timestamp, 0x1122334455667788ull);

  qvQoSProbeReply reply;
  reply.probeId = 7;
  reply.timestamp = 99;
  reply.accepting = 0;
  reply.dataLength = 3;
  std::memcpy(reply.data, "abc", 3);
  uint8_t out[QV_QOS_MAX_REPLY_SIZE];
  // No data asked for: the length field says 0 and no bytes follow.
  reply.hasData = 0;
  ASSERT_EQ(reply.serialize(out, sizeof(out)), QV_QOS_REPLY_HEADER_SIZE);
  EXPECT_EQ(out[14], 0);
  reply.hasData = 1;
  // Now 3 bytes follow the header. The checks below pin accepting at offset 13, the length at 14
  // and hasData at 26.
  ASSERT_EQ(reply.serialize(out, sizeof(out)), QV_QOS_REPLY_HEADER_SIZE + 3);
  EXPECT_EQ(out[0], 41);
  EXPECT_EQ(out[13], 0);
  EXPECT_EQ(out[14], 3);
  EXPECT_EQ(out[26], 1);
  qvQoSProbeReply back;
  EXPECT_FALSE(back.deserialize(out, QV_QOS_REPLY_HEADER_SIZE + 2)) << "fewer bytes than the length says";
  EXPECT_FALSE(back.deserialize(out, QV_QOS_REPLY_HEADER_SIZE - 1));
  ASSERT_TRUE(back.deserialize(out, QV_QOS_REPLY_HEADER_SIZE + 3));
  EXPECT_EQ(back.probeId, 7u);
  EXPECT_EQ(back.timestamp, 99u);
  EXPECT_EQ(std::memcmp(back.data, "abc", 3), 0);
}

TEST(QoSSendBudgetTest, RefillPaysBackAndStopsAtTwoAmounts) {
  struct Row {
    int32_t spendFirst;  // taken from a balance of one refill
    int32_t refills;
    int32_t balance;
  };
  // By these rows, a refill adds its amount only if the balance is below zero or something was
  // spent since the last one. Last row: 409 - 849 = -440, then -31, then 378.
  const Row rows[] = {
      {0, 1, 409},      // untouched and positive: no growth
      {1, 1, 817},      // spent: one more amount
      {1, 2, 817},      // a second refill with nothing spent meanwhile adds nothing
      {440, 1, 378},    // below zero: paid back by one amount
      {440 + 409, 2, 378},
  };
  for (const Row& row : rows) {
    qvSendBudget budget;
    budget.reset();
    budget.refill(409);
    // A zero row makes no spend call at all, so it tests an untouched balance and not a spend of
    // nothing.
    if (row.spendFirst != 0) budget.spend(row.spendFirst);
    for (int32_t i = 0; i < row.refills; i++) budget.refill(409);
    EXPECT_EQ(budget.getBalance(), row.balance) << row.spendFirst << " " << row.refills;
  }
  qvSendBudget full;
  full.reset();
  full.refill(409);
  // Spending a negative amount adds: 409 + 409 = 818, and the refill below must leave it there
  // instead of reaching 1227.
  full.spend(-409);  // two amounts held
  full.spend(0);
  full.refill(409);
  EXPECT_EQ(full.getBalance(), 818);
}

class QoSTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_nowMicros = 1000000000ull;
    qvClock::setCounterSource(DrivenMicros, 1000000);
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(peer.Open());
    // Order matters: the record needs the port chosen by Open, the traversal takes the record, and
    // the prober takes the traversal.
    own = new qvPeerAddress();
    ASSERT_TRUE(own->initFromAddresses(nullptr, 0, 0, socket.address, QV_NAT_OPEN));
    ASSERT_TRUE(nat.init(&socket, &budget, own));
    ASSERT_TRUE(prober.init(&socket, &nat, &budget));
  }
  void TearDown() override {
    prober.shutdown();
    nat.shutdown();
    nat.destroy();
    // Dropped here because fixture members are destroyed only after TearDown has returned, which
    // would be after the base class's TearDown.
    own.reset();
    qvClock::setCounterSource(nullptr, 0);
    QvMemoryTest::TearDown();
  }

  // The request from the peer's socket; whether the prober consumed it.
  bool Offer(const std::vector<uint8_t>& bytes) {
    return prober.intercept(&socket, peer.address, bytes.data(), static_cast<uint32_t>(bytes.size()), bytes[0]);
  }
  qvQoSProbeReply ReadReply() {
    qvQoSProbeReply reply;
    const std::vector<uint8_t> bytes = peer.Read();
    EXPECT_TRUE(reply.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return reply;
  }

  LoopSocket socket;
  LoopSocket peer;
  qvReference<qvPeerAddress> own;
  qvSendBudget budget;
  qvNATTraversal nat;
  qvQoSProber prober;
};

TEST_F(QoSTest, ResponderAnswersPublishedSessionsWithinTheBudget) {
  const uint32_t session = 0xCAFEF00D;
  EXPECT_TRUE(Offer(RequestBytes(1, 1234, 1))) << "answering 0 swallows every request";
  EXPECT_TRUE(peer.Read().empty());
  std::vector<uint8_t> odd = RequestBytes(1, session, 1);
  odd.push_back(0);
  EXPECT_FALSE(Offer(odd));

  ASSERT_TRUE(prober.publish(kKeyId, kPublished, sizeof(kPublished)));
  // Consumed is not the same as answered: before publishing, the request was consumed without a
  // reply, while now one for an unknown session is not consumed.
  EXPECT_FALSE(Offer(RequestBytes(2, 1234, 1))) << "a session not published";
  EXPECT_TRUE(peer.Read().empty());

  ASSERT_TRUE(Offer(RequestBytes(3, session, 1, 555)));
  qvQoSProbeReply reply = ReadReply();
  EXPECT_EQ(reply.probeId, 3u);
  EXPECT_EQ(reply.timestamp, 555u);
  EXPECT_EQ(reply.accepting, 1);
  ASSERT_EQ(reply.dataLength, sizeof(kPublished));
  EXPECT_EQ(std::memcmp(reply.data, kPublished, sizeof(kPublished)), 0);

  ASSERT_TRUE(Offer(RequestBytes(4, session, 0)));
  reply = ReadReply();
  EXPECT_EQ(reply.hasData, 0);
  EXPECT_EQ(reply.dataLength, 0u);

  // Unpublishing does not silence the session: it is still answered with its data, only with
  // accepting at 0.
  prober.unpublish();
  ASSERT_TRUE(Offer(RequestBytes(5, session, 1)));
  reply = ReadReply();
  EXPECT_EQ(reply.accepting, 0);
  EXPECT_EQ(reply.dataLength, sizeof(kPublished));

  std::vector<uint8_t> tooMuch(QV_QOS_MAX_REPLY_DATA + 1, 1);
  EXPECT_FALSE(prober.setReplyData(tooMuch.data(), static_cast<uint32_t>(tooMuch.size())));
  ASSERT_TRUE(Offer(RequestBytes(6, session, 1)));
  EXPECT_EQ(ReadReply().dataLength, sizeof(kPublished)) << "the old data stays";

  // One byte of budget lets a 32-byte reply out and leaves -31; then nothing until refilled.
  budget.reset();
  budget.spend(-1);
  ASSERT_TRUE(Offer(RequestBytes(7, session, 1)));
  EXPECT_EQ(ReadReply().probeId, 7u);
  EXPECT_EQ(budget.getBalance(), -31);
  // At -31 the request is neither answered nor consumed.
  EXPECT_FALSE(Offer(RequestBytes(8, session, 1)));
  EXPECT_TRUE(peer.Read().empty());
}

struct Listener : qvQoSProbeListener {
  std::vector<qvQoSProbeResult> results;
  std::vector<uint8_t> data;
  int failures = 0;
  void probeSucceeded(const qvQoSProbeResult& result) override {
    results.push_back(result);
    // Copied during the callback, so the test does not depend on how long result.data stays valid.
    data.assign(result.data, result.data + result.dataLength);
  }
  void probeFailed(qvReference<qvPeerAddress>) override { failures++; }
};

class QoSProberTest : public QoSTest {
 protected:
  void TearDown() override {
    listener.results.clear();  // they hold the peers' records
    QoSTest::TearDown();
  }
  qvReference<qvPeerAddress> Target() {
    qvReference<qvPeerAddress> target = new qvPeerAddress();
    EXPECT_TRUE(target->initFromAddresses(nullptr, 0, 0, peer.address, QV_NAT_OPEN));
    return target;
  }
  // The traversal's turn, the peer answering its direct probes as a peer stack does; then the
  // prober sends what is due.
  void Pump() {
    nat.pump();
    qvSocketAddress from;
    for (std::vector<uint8_t> d = peer.ReadSocket(&from); !d.empty(); d = peer.ReadSocket(&from)) {
      if (d[0] != QV_NAT_MSG_PROBE) {
        peer.held.push_back(d);
        peer.heldFrom = from;
        continue;
      }
      // The traversal's own probe with its first byte changed serves as the answer; it goes
      // straight to intercept, posing as from the peer's address.
      d[0] = QV_NAT_MSG_ANSWER;
      nat.intercept(&socket, peer.address, d.data(), static_cast<uint32_t>(d.size()), d[0]);
    }
    // Last, so that a probe whose answer was just handled becomes active and sends its first
    // request within the same Pump.
    prober.pump();
  }
  // The request the peer got, answered after the given time with the data.
  qvQoSProbeRequest Answer(double after, const qvSocketAddress* from = nullptr) {
    qvQoSProbeRequest request;
    const std::vector<uint8_t> bytes = peer.Read();
    EXPECT_TRUE(request.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // This step lies between the request's sending and its reply, so it is the round-trip time the
    // prober measures.
    Advance(after);
    qvQoSProbeReply reply;
    reply.probeId = request.probeId;
    reply.timestamp = request.timestamp;
    reply.hasData = request.wantsData;
    // Set even if no data was asked for; serialize then writes length 0 because hasData is 0.
    reply.dataLength = sizeof(kPublished);
    std::memcpy(reply.data, kPublished, sizeof(kPublished));
    uint8_t out[QV_QOS_MAX_REPLY_SIZE];
    const uint32_t n = reply.serialize(out, sizeof(out));
    replyConsumed = prober.intercept(&socket, from ? *from : peer.address, out, n, out[0]);
    return request;
  }
  Listener listener;
  bool replyConsumed = false;
};

TEST_F(QoSProberTest, TwoRoundsUnderTwoIdsAverageTheirSamples) {
  ASSERT_TRUE(prober.probe(Target(), kKeyId, Key(1), &listener, 2));
  EXPECT_EQ(prober.getPendingCount(), 1u);
  Pump();
  EXPECT_EQ(prober.getActiveCount(), 1u);
  const qvQoSProbeRequest first = Answer(0.010);
  EXPECT_TRUE(replyConsumed);
  EXPECT_EQ(first.wantsData, 0) << "only the last round asks for data";
  EXPECT_EQ(first.sessionId, 0xCAFEF00Du);
  Pump();
  const qvQoSProbeRequest second = Answer(0.030);
  EXPECT_EQ(second.wantsData, 1);
  EXPECT_NE(second.probeId, first.probeId);
  ASSERT_EQ(listener.results.size(), 1u);
  const qvQoSProbeResult& r = listener.results[0];
  EXPECT_EQ(r.replies, 2u);
  // (10 ms + 30 ms) / 2 = 20 ms, and the smaller sample is the minimum.
  EXPECT_NEAR(r.rttAverage, 0.020f, 1e-4);
  EXPECT_NEAR(r.rttMin, 0.010f, 1e-4);
  EXPECT_EQ(r.address, peer.address);
  EXPECT_EQ(listener.data, std::vector<uint8_t>(kPublished, kPublished + sizeof(kPublished)));
  EXPECT_EQ(prober.getActiveCount(), 0u);

  // A late reply to the finished round changes nothing.
  qvQoSProbeReply late;
  late.probeId = second.probeId;
  uint8_t out[64];
  const uint32_t n = late.serialize(out, sizeof(out));
  EXPECT_FALSE(prober.intercept(&socket, peer.address, out, n, out[0]));
}

TEST_F(QoSProberTest, FourUnansweredRequestsFailTheProbeAndStrangersAreIgnored) {
  ASSERT_TRUE(prober.probe(Target(), kKeyId, Key(1), &listener, 1));
  Pump();
  LoopSocket stranger;
  ASSERT_TRUE(stranger.Open());
  // The reply carries the right probe id and timestamp; only the sender differs, and that alone
  // must get it refused.
  Answer(0.005, &stranger.address);
  EXPECT_FALSE(replyConsumed) << "a reply from another address";
  EXPECT_EQ(prober.getActiveCount(), 1u);
  int requests = 1;
  for (int i = 0; i < 8 && listener.failures == 0; i++) {
    Advance(0.5);
    Pump();
    // Adds 0 or 1 per turn; the count began at 1 because Answer already took the first request.
    requests += !peer.Read().empty();
  }
  EXPECT_EQ(requests, 4);
  EXPECT_EQ(listener.failures, 1);
  EXPECT_TRUE(listener.results.empty());
}

TEST_F(QoSProberTest, AProbeTheTraversalRefusesLeavesNothingBehind) {
  // A traversal request has room for two listeners: the third probe of one peer is refused.
  const qvReference<qvPeerAddress> target = Target();
  ASSERT_TRUE(prober.probe(target, kKeyId, Key(1), &listener, 1));
  ASSERT_TRUE(prober.probe(target, kKeyId, Key(1), &listener, 1));
  EXPECT_FALSE(prober.probe(target, kKeyId, Key(1), &listener, 1));
  // The refused probe is not counted and, after cancelAll, brings no failure callback.
  EXPECT_EQ(prober.getPendingCount(), 2u);
  prober.cancelAll();
  EXPECT_EQ(listener.failures, 2) << "only the probes that started end";
  EXPECT_EQ(prober.getPendingCount(), 0u);
}

TEST_F(QoSProberTest, PendingProbesFailWhenStoppedAndACountAboveSixteenIsCut) {
  ASSERT_TRUE(prober.probe(Target(), kKeyId, Key(1), &listener, 1));
  ASSERT_TRUE(prober.shutdown());
  EXPECT_EQ(listener.failures, 1);
  EXPECT_FALSE(prober.probe(Target(), kKeyId, Key(1), &listener, 1));

  ASSERT_TRUE(prober.init(&socket, &nat, &budget));
  ASSERT_TRUE(prober.probe(Target(), kKeyId, Key(1), &listener, 40));
  // One reply is given per turn, so 20 turns cannot complete 40 rounds; a result within them shows
  // the count was cut.
  for (int round = 0; round < 20 && listener.results.empty(); round++) {
    Advance(0.25);  // the budget refills
    Pump();
    Answer(0.001);
  }
  ASSERT_EQ(listener.results.size(), 1u);
  EXPECT_EQ(listener.results[0].replies, QV_QOS_MAX_SAMPLES);
}

}  // namespace
