/*
 * Runs two message associations against each other in memory, on a clock that stands still until a
 * test advances it. A Side ties one association to a listener that records its notices. The
 * fixture moves datagrams by draining what one side produces and handing it to the other, so a
 * test loses a packet simply by discarding what it drained. Establish brings both sides through
 * the opening; later steps then close, fall silent, restart or overflow. Timers are observed in
 * two moves: advance the clock, then drain, since producing packets is where the tests look for
 * what came due.
 */
#include "online/peer/qv_message_association.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "qv_msg_queue_test_support.h"
#include "qv_session_key_values.h"

namespace {

using Bytes = std::vector<uint8_t>;
using q7test::MsgAdvance;
using q7test::TextMessage;
using q7test::TextOf;

// Keeps the callbacks as words in order of arrival, so one comparison checks which notices came,
// how often and in what sequence.
struct Notices : qvRoutedSocketListener {
  void connected(qvReference<qvRoutedSocket>) override { seen.push_back("connected"); }
  void connectFailed(qvReference<qvRoutedSocket>) override { seen.push_back("connect failed"); }
  void disconnected(qvReference<qvRoutedSocket>) override { seen.push_back("disconnected"); }
  void restarted(qvReference<qvRoutedSocket>) override { seen.push_back("restarted"); }
  std::vector<std::string> seen;
};

// Datagrams one way, with seeded drops, duplicates and swaps of neighbours.
struct LossyLink {
  std::deque<Bytes> queue;
  // Each link has its own generator, so what happens to one direction does not shift the draws of
  // the other.
  std::mt19937 random{1};
  double drop = 0, duplicate = 0, reorder = 0;
  // The drop is drawn first: a lost datagram uses one number and can be neither doubled nor
  // swapped.
  void Put(const Bytes& d) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(random) < drop) return;
    queue.push_back(d);
    if (u(random) < duplicate) queue.push_back(d);
    // Swaps only the two newest entries. Right after a duplicate these are equal copies, so such a
    // swap changes nothing. With fewer than two queued, no number is drawn.
    if (queue.size() >= 2 && u(random) < reorder) std::swap(queue[queue.size() - 1], queue[queue.size() - 2]);
  }
};

// Owns one association and its listener for the same lifetime. The association gets a raw pointer
// to notices, so a Side must stay where it was built; the tests hold it by unique_ptr or as a
// local.
struct Side {
  Side(qvAddrHandleTable* table, const qvAddrHandleRef& handle, bool keepLate = false)
      : a(new qvMessageAssociation(table, keepLate)) {
    a->setHandle(handle);
    a->addListener(&notices);
  }
  // Members go in reverse order, notices before the association reference. Removing the listener
  // first keeps the association from holding a pointer to a dead object while it is released.
  ~Side() { a->removeListener(&notices); }
  qvMessageAssociationRef a;
  Notices notices;
};

class MessageAssociationTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    // The driven clock is in place before any association exists, so every time they read comes
    // from the same source.
    q7test::MsgClockStart();
    peer = new qvPeerAddress();
    ASSERT_TRUE(peer->initFromAddresses(nullptr, 0, 0, qvSocketAddress("10.0.0.2:3074"), 1));
    handle = new qvAddrHandle(peer, q7test::Id(7));
    // Both sides share one table and one handle. They differ only in the tags they choose and in
    // who calls connect.
    a = std::make_unique<Side>(&table, handle);
    b = std::make_unique<Side>(&table, handle);
  }
  void TearDown() override {
    // The sides go first because they were built on the table and the handle; only then is the
    // table destroyed and the clock source taken away.
    a.reset();
    b.reset();
    handle.reset();
    peer.reset();
    table.destroy();
    q7test::MsgClockStop();
    QvMemoryTest::TearDown();
  }

  // Every datagram the association has to send now.
  static std::vector<Bytes> Drain(qvMessageAssociation& from) {
    std::vector<Bytes> out;
    uint8_t buffer[1264];
    // Stops at the first call that yields nothing. The bound of 64 keeps a side that always has
    // something to send from hanging the test.
    for (int i = 0; i < 64; i++) {
      const uint32_t n = from.producePacket(buffer, sizeof(buffer));
      if (n == 0) break;
      out.emplace_back(buffer, buffer + n);
    }
    return out;
  }
  // The result of receivePacket is dropped here. Tests that care about a refusal call
  // receivePacket themselves.
  static void Deliver(const std::vector<Bytes>& datagrams, qvMessageAssociation& to) {
    for (const Bytes& d : datagrams) to.receivePacket(d.data(), static_cast<uint32_t>(d.size()));
  }
  // Both ways until neither side has anything to send.
  void Exchange(int rounds = 8) {
    for (int i = 0; i < rounds; i++) {
      // The side b drains after it has received, so one round carries a request and its answer. No
      // time passes between rounds, so nothing that waits for a timer is sent here.
      Deliver(Drain(*a->a), *b->a);
      Deliver(Drain(*b->a), *a->a);
    }
  }
  void Establish() {
    ASSERT_TRUE(a->a->connect());
    Exchange();
    ASSERT_EQ(a->a->getState(), QV_MSG_STATE_ESTABLISHED);
    ASSERT_EQ(b->a->getState(), QV_MSG_STATE_ESTABLISHED);
  }
  // Lists the chunk types in packet order. A datagram that does not parse gives an empty list,
  // which fails a comparison with expected types.
  static std::vector<uint8_t> ChunkTypes(const Bytes& d) {
    qvMsgPacket p;
    std::vector<uint8_t> types;
    if (!p.parse(d.data(), static_cast<uint32_t>(d.size()))) return types;
    qvMsgChunkRef c;
    while (p.popChunk(c)) types.push_back(static_cast<uint8_t>(c->getType()));
    return types;
  }
  // Builds a datagram with one chunk under a chosen tag, for input that a well-behaved peer would
  // not send.
  static Bytes PacketOf(uint32_t tag, const qvMsgChunkRef& chunk) {
    qvMsgPacket p(tag, 1264);
    EXPECT_TRUE(p.addChunk(chunk));
    uint8_t buffer[1264];
    const uint32_t n = p.write(buffer, sizeof(buffer));
    return Bytes(buffer, buffer + n);
  }

  qvAddrHandleTable table;
  qvReference<qvPeerAddress> peer;
  qvAddrHandleRef handle;
  std::unique_ptr<Side> a, b;
};

TEST_F(MessageAssociationTest, FourWayOpeningEstablishesBothSides) {
  Establish();
  EXPECT_EQ(a->notices.seen, (std::vector<std::string>{"connected"}));
  EXPECT_EQ(b->notices.seen, (std::vector<std::string>{"connected"}));
  // The tags must cross: what one side calls its peer tag is the tag the other chose for itself.
  EXPECT_EQ(a->a->getPeerTag(), b->a->getLocalTag());
  EXPECT_EQ(b->a->getPeerTag(), a->a->getLocalTag());
  EXPECT_EQ(b->a->getPeerAddress().get(), peer.get());
  // A second connect on an established association is refused and leaves the status as it was.
  EXPECT_FALSE(a->a->connect());
  EXPECT_EQ(a->a->getStatus(), QV_SOCKET_CONNECTED);
}

TEST_F(MessageAssociationTest, TheAnsweringSideKeepsNothingUntilItsCookieComesBack) {
  ASSERT_TRUE(a->a->connect());
  const std::vector<Bytes> init = Drain(*a->a);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(ChunkTypes(init[0]), (std::vector<uint8_t>{QV_MSG_CHUNK_INIT}));
  Deliver(init, *b->a);
  const std::vector<Bytes> initAck = Drain(*b->a);
  ASSERT_EQ(initAck.size(), 1u);
  EXPECT_EQ(ChunkTypes(initAck[0]), (std::vector<uint8_t>{QV_MSG_CHUNK_INIT_ACK}));
  // Having answered, the side is still closed: what it needs to go on travels in the cookie and
  // returns with the echo.
  EXPECT_EQ(b->a->getState(), QV_MSG_STATE_CLOSED);
  // An INIT with initiate tag 0 is refused.
  EXPECT_FALSE(b->a->receivePacket(PacketOf(0, new qvMsgInitChunk(0)).data(), 18));
}

TEST_F(MessageAssociationTest, UnansweredInitsLeaveEveryHalfSecondFiveTimesThenFail) {
  ASSERT_TRUE(a->a->connect());
  std::vector<double> sent;
  double now = 0;
  // Two ticks make 0.502 s, just over the half second, so an INIT is seen on every second tick: at
  // 0, 0.502, 1.004, 1.506 and 2.008 s. The 14 ticks run to about 3.5 s, which leaves room to see
  // that no sixth one follows.
  for (int tick = 0; tick < 14; tick++) {
    const std::vector<Bytes> out = Drain(*a->a);
    if (!out.empty()) {
      EXPECT_EQ(ChunkTypes(out[0]), (std::vector<uint8_t>{QV_MSG_CHUNK_INIT}));
      sent.push_back(now);
    }
    MsgAdvance(0.251);
    now += 0.251;
  }
  ASSERT_EQ(sent.size(), 5u);
  // The tolerance is a little more than one tick, because a send can only be noticed at the next
  // drain.
  for (size_t i = 0; i < sent.size(); i++) EXPECT_NEAR(sent[i], 0.5 * i, 0.26) << i;
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_CLOSED);
  EXPECT_EQ(a->notices.seen, (std::vector<std::string>{"connect failed"}));
}

TEST_F(MessageAssociationTest, BothSidesOpeningAtOnceEstablishOnTheirOwnTags) {
  ASSERT_TRUE(a->a->connect());
  ASSERT_TRUE(b->a->connect());
  // The tags are read before any datagram moves, so the checks below prove that crossing openings
  // replace neither of them.
  const uint32_t la = a->a->getLocalTag(), lb = b->a->getLocalTag();
  Exchange();
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_ESTABLISHED);
  EXPECT_EQ(b->a->getState(), QV_MSG_STATE_ESTABLISHED);
  EXPECT_EQ(a->a->getLocalTag(), la);
  EXPECT_EQ(b->a->getLocalTag(), lb);
  EXPECT_EQ(a->a->getPeerTag(), lb);
  EXPECT_EQ(b->a->getPeerTag(), la);
  EXPECT_EQ(a->notices.seen, (std::vector<std::string>{"connected"}));
  EXPECT_EQ(b->notices.seen, (std::vector<std::string>{"connected"}));
  // Matching tags alone do not prove that the two directions agree on their numbering; a reliable
  // message that arrives does.
  ASSERT_TRUE(a->a->send(TextMessage("crossed"), true));
  Exchange();
  qvMessageRef m;
  ASSERT_TRUE(b->a->receiveMessage(m));
  EXPECT_EQ(TextOf(m), "crossed");
}

TEST_F(MessageAssociationTest, APeerThatRestartsIsAcceptedWithTheRestartedNotice) {
  Establish();
  const uint32_t oldLocal = b->a->getLocalTag();
  // A fresh association on the same handle plays the peer after a restart: it has new tags and no
  // memory of the old connection. The first side takes no further part.
  Side restarted(&table, handle);
  ASSERT_TRUE(restarted.a->connect());
  for (int i = 0; i < 6; i++) {
    Deliver(Drain(*restarted.a), *b->a);
    Deliver(Drain(*b->a), *restarted.a);
  }
  EXPECT_EQ(restarted.a->getState(), QV_MSG_STATE_ESTABLISHED);
  EXPECT_EQ(b->a->getState(), QV_MSG_STATE_ESTABLISHED);
  // The surviving side takes a new local tag as well, so packets under the old one no longer
  // belong to the connection.
  EXPECT_NE(b->a->getLocalTag(), oldLocal);
  EXPECT_EQ(b->a->getPeerTag(), restarted.a->getLocalTag());
  // The listener hears of one restart, with no disconnected notice and no second connected one.
  EXPECT_EQ(b->notices.seen, (std::vector<std::string>{"connected", "restarted"}));
}

TEST_F(MessageAssociationTest, ACookieWithAnotherTagAndTheStoredPeerTagIsRefused) {
  Establish();
  const uint32_t local = b->a->getLocalTag();
  // Only the cookie's own tag is wrong, by one; the peer tag is the stored one and both tie tags
  // are 0.
  qvReference<qvMsgStateCookie> cookie = new qvMsgStateCookie(local + 1, b->a->getPeerTag(), 0, 0);
  qvReference<qvByteBuffer> bytes = new qvByteBuffer(QV_MSG_COOKIE_SIZE, false);
  uint8_t raw[QV_MSG_COOKIE_SIZE];
  // The cookie is written by the class itself, so its HMAC holds, and the packet below carries the
  // right tag. That leaves the tags inside the cookie as the ground for refusing it.
  ASSERT_EQ(cookie->write(raw, sizeof(raw)), QV_MSG_COOKIE_SIZE);
  bytes->writeRaw(raw, sizeof(raw));
  const Bytes d = PacketOf(local, new qvMsgCookieEchoChunk(bytes));
  EXPECT_FALSE(b->a->receivePacket(d.data(), static_cast<uint32_t>(d.size())));
  EXPECT_EQ(b->a->getLocalTag(), local);
  EXPECT_EQ(b->a->getState(), QV_MSG_STATE_ESTABLISHED);
  // A refused cookie gets no reply, and the established connection goes on under its old tag.
  EXPECT_TRUE(Drain(*b->a).empty());
}

TEST_F(MessageAssociationTest, DataWhileShutdownSentSendsShutdownAgain) {
  Establish();
  a->a->close();
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_SHUTDOWN_PENDING);
  Drain(*a->a);  // queues the SHUTDOWN (state 5)
  Drain(*a->a);  // sends it; the peer never sees it
  ASSERT_EQ(a->a->getState(), QV_MSG_STATE_SHUTDOWN_SENT);
  // The peer has not heard of the close, so it still counts as established and may send.
  ASSERT_TRUE(b->a->send(TextMessage("late"), false));
  Deliver(Drain(*b->a), *a->a);
  const std::vector<Bytes> again = Drain(*a->a);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(ChunkTypes(again[0]), (std::vector<uint8_t>{QV_MSG_CHUNK_SHUTDOWN}));
  // The three-step close ends both sides.
  Deliver(again, *b->a);
  // The repeated SHUTDOWN has been delivered above; the exchange carries the remaining steps of
  // the close.
  Exchange();
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_CLOSED);
  EXPECT_EQ(b->a->getState(), QV_MSG_STATE_CLOSED);
  EXPECT_EQ(a->notices.seen.back(), "disconnected");
  EXPECT_EQ(b->notices.seen.back(), "disconnected");
}

TEST_F(MessageAssociationTest, ACloseWaitsForAcknowledgementsAtMostFiveSeconds) {
  Establish();
  // The outstanding reliable message is what holds the close back: without an acknowledgement the
  // side may not go on to its SHUTDOWN.
  ASSERT_TRUE(a->a->send(TextMessage("never acknowledged"), true));
  a->a->close();
  // Draining at each step lets the side retransmit and check its limit as it would in use, while
  // each datagram is thrown away.
  for (double t = 0; t < 4.9; t += 0.1) {
    Drain(*a->a);  // lost on the way
    MsgAdvance(0.1);
  }
  Drain(*a->a);
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_SHUTDOWN_PENDING);
  // The limit lies inside this step: the drain before it still finds the close pending, the drain
  // after it finds the association closed.
  MsgAdvance(0.2);
  Drain(*a->a);
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_CLOSED);
  EXPECT_EQ(a->notices.seen.back(), "disconnected");
}

TEST_F(MessageAssociationTest, AnIdleAssociationSendsAHeartbeatAfter1_8Seconds) {
  Establish();
  // The two steps enclose the limit: 1.7 s is too early, and 1.7 + 0.2 = 1.9 s is past 1.8 s.
  MsgAdvance(1.7);
  EXPECT_TRUE(Drain(*a->a).empty());
  MsgAdvance(0.2);
  const std::vector<Bytes> beat = Drain(*a->a);
  ASSERT_EQ(beat.size(), 1u);
  EXPECT_EQ(ChunkTypes(beat[0]), (std::vector<uint8_t>{QV_MSG_CHUNK_HEARTBEAT}));
  Deliver(beat, *b->a);
  const std::vector<Bytes> answer = Drain(*b->a);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(ChunkTypes(answer[0]), (std::vector<uint8_t>{QV_MSG_CHUNK_HEARTBEAT_ACK}));
  // With reliable data unacknowledged the peer does not answer.
  ASSERT_TRUE(b->a->send(TextMessage("x"), true));
  // The data is drained and thrown away, so it stays unacknowledged while the same heartbeat is
  // delivered a second time.
  Drain(*b->a);
  Deliver(beat, *b->a);
  // The peer may well send something here, such as its data again; the check only rules out a
  // heartbeat answer in it.
  for (const Bytes& d : Drain(*b->a)) {
    const std::vector<uint8_t> types = ChunkTypes(d);
    EXPECT_EQ(std::count(types.begin(), types.end(), QV_MSG_CHUNK_HEARTBEAT_ACK), 0);
  }
}

TEST_F(MessageAssociationTest, NineSecondsOfSilenceEndTheAssociation) {
  Establish();
  // Nine steps make 8.55 s and the tenth 9.5 s, so the limit of 9 s is crossed on the last one.
  // The silence counts from the opening, which took no time on the driven clock.
  for (int i = 0; i < 10; i++) {
    MsgAdvance(0.95);
    Drain(*a->a);  // heartbeats, never answered
  }
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_CLOSED);
  EXPECT_EQ(a->notices.seen.back(), "disconnected");
}

TEST_F(MessageAssociationTest, RoundTripEstimateSetsTheRetransmissionTimeOut) {
  struct Case {
    float sample;
    float variation;
    float timeout;
  };
  // A variation of exactly 0 stands for 100 s: a first sample whose half is 0 gives the cap.
  const float tiny = std::numeric_limits<float>::denorm_min();
  // The expected timeouts fit smoothed + 2 * variation, held between 0.02 and 2 s: 0.1 + 2 * 0.05
  // = 0.2, while 0.004 + 2 * 0.002 = 0.008 is raised to 0.02 and 1.5 + 2 * 0.75 = 3 is cut to 2. A
  // first sample sets the variation to half of itself.
  for (const Case& c : {Case{0.1f, 0.05f, 0.2f}, Case{0.004f, 0.002f, 0.02f}, Case{1.5f, 0.75f, 2.0f},
                        Case{tiny, 100.0f, 2.0f}}) {
    // Each case needs a new pair, because only the first sample on an association is taken over as
    // it is.
    a = std::make_unique<Side>(&table, handle);
    b = std::make_unique<Side>(&table, handle);
    Establish();
    ASSERT_TRUE(a->a->send(TextMessage("w"), true));  // makes the send window
    a->a->takeRttSample(c.sample);
    EXPECT_FLOAT_EQ(a->a->getSmoothedRtt(), c.sample);
    EXPECT_FLOAT_EQ(a->a->getRttVariation(), c.variation);
    EXPECT_NEAR(a->a->getSendWindow()->getRetransmitTimeout(), c.timeout, 1e-6) << c.sample;
  }
  a = std::make_unique<Side>(&table, handle);
  b = std::make_unique<Side>(&table, handle);
  Establish();
  ASSERT_TRUE(a->a->send(TextMessage("w"), true));
  a->a->takeRttSample(0.1f);
  a->a->takeRttSample(0.1f);  // equal to the smoothed value
  // A sample equal to the smoothed value adds no deviation, so the variation shrinks to three
  // quarters: 0.05 * 0.75 = 0.0375. The timeout follows as 0.1 + 2 * 0.0375 = 0.175.
  EXPECT_FLOAT_EQ(a->a->getRttVariation(), 0.0375f);
  EXPECT_FLOAT_EQ(a->a->getSendWindow()->getRetransmitTimeout(), 0.175f);
  // A zero must be ignored, not averaged in, or the smoothed value would fall below 0.1.
  a->a->takeRttSample(0.0f);  // no sample
  EXPECT_FLOAT_EQ(a->a->getSmoothedRtt(), 0.1f);
}

TEST_F(MessageAssociationTest, SendAcceptsUpTo1244BytesOnlyWhenEstablished) {
  const std::string full(1244, 'p');
  EXPECT_FALSE(a->a->send(TextMessage(full), false));
  Establish();
  const uint8_t header[4] = {1, 2, 3, 4};
  struct Case {
    uint32_t headerBytes;
    uint32_t payloadBytes;
    bool accepted;
  };
  // With a header the chunk's own fields grow too: 4 + 1240 bytes would be a chunk no packet
  // holds, and is refused like an oversized message.
  for (const Case& c : {Case{0, 1244, true}, Case{0, 1245, false}, Case{4, 1239, true}, Case{4, 1240, false}}) {
    const std::string payload(c.payloadBytes, 'p');
    // The size limit is the same for both kinds, so each case is sent reliably and unreliably.
    for (bool reliable : {false, true}) {
      qvMessageRef m = new qvMessage(2, c.headerBytes ? header : nullptr, c.headerBytes, 0, payload.data(),
                                     c.payloadBytes);
      EXPECT_EQ(a->a->send(m, reliable), c.accepted) << c.payloadBytes << " " << reliable;
    }
  }
  // Every accepted message leaves and arrives.
  Exchange();
  int arrived = 0;
  qvMessageRef m;
  while (b->a->receiveMessage(m)) arrived++;
  // Two accepted cases, each sent both ways, make four; the refused ones must leave nothing behind
  // in a queue.
  EXPECT_EQ(arrived, 4);
}

TEST_F(MessageAssociationTest, ASackForUnsentDataClosesTheAssociation) {
  Establish();
  qvMsgSackChunkRef sack = new qvMsgSackChunk();
  // Acknowledges up to 5, although at most one message is sent in this test.
  sack->setCumulative(5);
  // An incoming packet must carry the receiver's own local tag, so the SACK gets as far as the
  // window check.
  Bytes d = PacketOf(a->a->getLocalTag(), sack);
  // No send window yet: refused, nothing else.
  EXPECT_FALSE(a->a->receivePacket(d.data(), static_cast<uint32_t>(d.size())));
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_ESTABLISHED);
  ASSERT_TRUE(a->a->send(TextMessage("one"), true));
  Drain(*a->a);
  EXPECT_FALSE(a->a->receivePacket(d.data(), static_cast<uint32_t>(d.size())));
  // The same bytes now meet a send window that knows 5 was not sent. The packet is refused again,
  // and this time the association begins to close.
  EXPECT_EQ(a->a->getState(), QV_MSG_STATE_SHUTDOWN_PENDING);
}

TEST_F(MessageAssociationTest, APeerThatNeverReadsKeepsTheNewest256) {
  b = std::make_unique<Side>(&table, handle, true);
  Establish();
  for (int i = 0; i < 300; i++) {
    ASSERT_TRUE(a->a->send(TextMessage(std::to_string(i)), false));
    // Sending in lots of 50 keeps the sender's own queue below its limit, so the overflow happens
    // on the receiving side.
    if (i % 50 == 49) Exchange(2);
  }
  Exchange(2);
  EXPECT_EQ(b->a->getReadyCount(), QV_MSG_MAX_QUEUED);
  qvMessageRef m;
  ASSERT_TRUE(b->a->receiveMessage(m));
  // Of 300 messages the oldest 300 - 256 = 44 are gone, and the first one left is "44".
  EXPECT_EQ(TextOf(m), std::to_string(300 - QV_MSG_MAX_QUEUED));
  // Empties the receiver, so that the second half counts only its own messages.
  while (b->a->receiveMessage(m)) {
  }
  // A sender whose packets never leave keeps its newest 256 as well; they go once it sends.
  for (int i = 0; i < 300; i++) ASSERT_TRUE(a->a->send(TextMessage("s" + std::to_string(i)), false));
  Exchange(2);
  std::vector<std::string> got;
  while (b->a->receiveMessage(m)) got.push_back(TextOf(m));
  ASSERT_EQ(got.size(), QV_MSG_MAX_QUEUED);
  EXPECT_EQ(got.front(), "s" + std::to_string(300 - QV_MSG_MAX_QUEUED));
  EXPECT_EQ(got.back(), "s299");
}

// Reliable messages arrive once and in order, unreliable ones newest-only, over a link that
// loses 5 %, duplicates 10 % and swaps 10 % of its datagrams.
TEST_F(MessageAssociationTest, LossyLinkKeepsOrderAndNewestOnly) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    a = std::make_unique<Side>(&table, handle);
    b = std::make_unique<Side>(&table, handle);
    LossyLink ab, ba;
    for (LossyLink* l : {&ab, &ba}) {
      // Gives each direction its own seed, such as 2 and 3 for the first run and 4 and 5 for the
      // second.
      l->random.seed(seed * 2 + (l == &ba));
      l->drop = 0.05;
      l->duplicate = 0.10;
      l->reorder = 0.10;
    }
    // The opening crosses the lossy link as well; lost steps are repeated as the clock moves on.
    ASSERT_TRUE(a->a->connect());
    const int kReliable = 400;
    int sentReliable = 0, sentUnreliable = 0;
    std::vector<std::string> reliable;
    std::vector<int> unreliable;
    uint8_t buffer[1264];
    // At 10 ms a tick the bound allows 30 s of driven time. The loop ends sooner, once all
    // reliable messages have arrived.
    for (int tick = 0; tick < 3000 && (int)reliable.size() < kReliable; tick++) {
      if (a->a->getState() == QV_MSG_STATE_ESTABLISHED) {
        for (int k = 0; k < 4 && sentReliable < kReliable; k++) {
          // A refused send leaves the counter alone, so the same number is tried again on the next
          // tick and the sequence has no hole. The 200 dots give each message some bulk.
          if (!a->a->send(TextMessage("r" + std::to_string(sentReliable) + std::string(200, '.')), true)) break;
          sentReliable++;
        }
        a->a->send(TextMessage(std::to_string(sentUnreliable++)), false);
      }
      // Both sides produce before anything is delivered, so their datagrams cross on the way.
      for (auto [from, link] : {std::pair{a->a.get(), &ab}, std::pair{b->a.get(), &ba}}) {
        for (int i = 0; i < 8; i++) {
          const uint32_t n = from->producePacket(buffer, sizeof(buffer));
          if (!n) break;
          link->Put(Bytes(buffer, buffer + n));
        }
      }
      for (auto [link, to] : {std::pair{&ab, b->a.get()}, std::pair{&ba, a->a.get()}}) {
        // The link is emptied on each tick, so a swap can only reorder datagrams produced in the
        // same tick.
        while (!link->queue.empty()) {
          to->receivePacket(link->queue.front().data(), static_cast<uint32_t>(link->queue.front().size()));
          link->queue.pop_front();
        }
      }
      qvMessageRef m;
      while (b->a->receiveMessage(m)) {
        const std::string text = TextOf(m);
        if (text[0] == 'r') {
          // Cuts the dots off again: "r17..." becomes "r17". Unreliable texts are bare digits and
          // go through stoi.
          reliable.push_back(text.substr(0, text.find('.')));
        } else {
          unreliable.push_back(std::stoi(text));
        }
      }
      MsgAdvance(0.01);
    }
    // The size is asserted first because the loop below indexes up to kReliable.
    ASSERT_EQ(reliable.size(), static_cast<size_t>(kReliable)) << seed;
    for (int i = 0; i < kReliable; i++) ASSERT_EQ(reliable[i], "r" + std::to_string(i)) << seed;
    ASSERT_GT(unreliable.size(), 0u);
    // Strictly rising numbers rule out both a late message and a repeated one, although the link
    // produces both.
    for (size_t i = 1; i < unreliable.size(); i++) ASSERT_GT(unreliable[i], unreliable[i - 1]) << seed;
    EXPECT_LT(unreliable.size(), static_cast<size_t>(sentUnreliable)) << "some lost on the way";
  }
}

}  // namespace
