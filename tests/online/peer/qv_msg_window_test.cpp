/*
 * Tests the two halves of a message window separately: the sender, which numbers, transmits and
 * resends chunks, and the receiver, which buffers, orders and acknowledges them. Each test hands
 * chunks or hand-built SACKs to one half and reads back packets, counters or the pending SACK. The
 * fixture starts the message clock after the base set-up and stops it before the base teardown;
 * tests of time-outs and round trips advance it by hand. Sizes follow one layout: 6 bytes of
 * packet header, then 6 bytes ahead of each chunk's data.
 */
#include "online/peer/qv_msg_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "qv_msg_queue_test_support.h"

namespace {

using q7test::DataChunk;
using q7test::MsgAdvance;

class MsgWindowTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    q7test::MsgClockStart();
  }
  void TearDown() override {
    q7test::MsgClockStop();
    QvMemoryTest::TearDown();
  }
  // The TSNs (wire numbers) one transmit puts into a packet.
  static std::vector<uint16_t> Transmit(qvMsgSendWindow& w, uint32_t capacity = 1264) {
    // Chunks are popped out of the packet again, so the result shows the order of sending as well
    // as its content; an empty result means nothing could leave.
    qvMsgPacket p(0, capacity);
    w.transmit(p);
    std::vector<uint16_t> out;
    qvMsgChunkRef c;
    while (p.popChunk(c)) out.push_back(static_cast<qvMsgDataChunk*>(c.get())->getSequence());
    return out;
  }
  // Gap blocks are offsets from the cumulative TSN, both ends included: cumulative 0 with {2, 2}
  // reports TSN 2 alone.
  static qvMsgSackChunk Sack(uint16_t cumulative, uint32_t window, std::vector<qvMsgGapBlock> gaps = {}) {
    qvMsgSackChunk s;
    s.setCumulative(cumulative);
    s.setWindow(window);
    for (auto g : gaps) s.addGapBlock(g.start, g.end);
    return s;
  }
  static void Enqueue(qvMsgSendWindow& w, int count, size_t bytes = 100) {
    for (int i = 0; i < count; i++) ASSERT_TRUE(w.enqueue(DataChunk(std::string(bytes, 'x'), false)));
  }
};

TEST_F(MsgWindowTest, TheFirstChunkCarriesTsnZeroOnTheWire) {
  qvMsgSendWindow w;
  // The chunk arrives with sequence 0x7777 and the window replaces it, so bytes 9 and 10 of the
  // packet read 0.
  ASSERT_TRUE(w.enqueue(DataChunk("hello", false, 0x7777)));
  qvMsgPacket p(0xABCD, 1264);
  w.transmit(p);
  uint8_t buffer[64];
  const uint32_t n = p.write(buffer, sizeof(buffer));
  ASSERT_EQ(n, 6u + 6 + 5);
  EXPECT_EQ(buffer[6], QV_MSG_CHUNK_DATA);
  EXPECT_EQ(buffer[6 + 3], 0);
  EXPECT_EQ(buffer[6 + 4], 0);
}

TEST_F(MsgWindowTest, AFullWindowRefusesTheNextChunk) {
  qvMsgSendWindow w;
  Enqueue(w, QV_MSG_WINDOW_SLOTS, 1);
  EXPECT_FALSE(w.enqueue(DataChunk("x", false)));
  EXPECT_FALSE(w.allAcknowledged());
}

TEST_F(MsgWindowTest, WithThePeersWindowExhaustedOneChunkLeavesPerTransmit) {
  qvMsgSendWindow w;
  Enqueue(w, 40);  // 106 bytes each
  // 118 bytes hold the packet header and one chunk of 106, so only TSN 0 is out when the SACK with
  // window 0 arrives.
  ASSERT_EQ(Transmit(w, 6 + 6 + 106).size(), 1u);
  float sample = 0;
  ASSERT_TRUE(w.processSack(Sack(0, 0), sample));
  // The congestion window (2592) admits 25 chunks of 106 bytes one at a time.
  for (int i = 0; i < 25; i++) ASSERT_EQ(Transmit(w).size(), 1u) << i;
  // A chunk may leave while the bytes in flight are below the congestion window: 24 chunks make
  // 2544, under 2592, so the 25th still goes and brings 2650.
  EXPECT_GE(w.getBytesInFlight(), w.getCongestionWindow());
  EXPECT_TRUE(Transmit(w).empty());
}

TEST_F(MsgWindowTest, ThreeGapReportsSendTheMissingTsnFirst) {
  qvMsgSendWindow w;
  Enqueue(w, 5);
  ASSERT_EQ(Transmit(w).size(), 5u);
  Enqueue(w, 1);  // TSN 5, not sent yet
  float sample = 0;
  // TSN 1 is missing; 2 arrived.
  for (int i = 0; i < 3; i++) ASSERT_TRUE(w.processSack(Sack(0, 15000, {{2, 2}}), sample));
  EXPECT_EQ(w.getMissCount(1), 3);
  // Taken before the resend, since the expected threshold is half of this value with 2592 as the
  // floor; up to 5184 the floor decides.
  const int64_t window = w.getCongestionWindow();
  const std::vector<uint16_t> sent = Transmit(w);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], 1);
  EXPECT_EQ(sent[1], 5);
  EXPECT_EQ(w.getMissCount(1), 0);
  EXPECT_EQ(w.getThreshold(), std::max<int64_t>(window / 2, 2592));
  EXPECT_EQ(w.getCongestionWindow(), w.getThreshold());
}

TEST_F(MsgWindowTest, TimeOutsHalveTheThresholdAndDoubleTheTimeOutUpTo2s) {
  qvMsgSendWindow w;
  Enqueue(w, 1);
  ASSERT_EQ(Transmit(w).size(), 1u);
  struct Step {
    float timeoutBefore;
    float timeoutAfter;
  };
  // Each step counts from the previous send: 0.9 of the time-out is too early, 1.1 is late enough,
  // so 0.27 s and 0.33 s in the first. In the third, 1.2 doubles to 2.4 and is cut to 2.0.
  for (const Step& s : {Step{0.3f, 0.6f}, Step{0.6f, 1.2f}, Step{1.2f, 2.0f}, Step{2.0f, 2.0f}}) {
    EXPECT_FLOAT_EQ(w.getRetransmitTimeout(), s.timeoutBefore);
    MsgAdvance(s.timeoutBefore * 0.9);
    EXPECT_TRUE(Transmit(w).empty());
    MsgAdvance(s.timeoutBefore * 0.2);
    EXPECT_EQ(Transmit(w), (std::vector<uint16_t>{0}));
    EXPECT_FLOAT_EQ(w.getRetransmitTimeout(), s.timeoutAfter);
    EXPECT_EQ(w.getCongestionWindow(), 1296);
    EXPECT_EQ(w.getThreshold(), 2592);
  }
}

TEST_F(MsgWindowTest, RoundTripSamplesFollowKarnsRule) {
  qvMsgSendWindow w;
  Enqueue(w, 2);
  ASSERT_EQ(Transmit(w).size(), 2u);
  MsgAdvance(0.05);
  float sample = -1;
  ASSERT_TRUE(w.processSack(Sack(0, 15000), sample));
  EXPECT_NEAR(sample, 0.05f, 1e-4);
  MsgAdvance(0.4);
  ASSERT_EQ(Transmit(w), (std::vector<uint16_t>{1}));  // resent after its time-out
  MsgAdvance(0.01);
  ASSERT_TRUE(w.processSack(Sack(1, 15000), sample));
  // TSN 1 went out twice, so its SACK cannot be matched to one send and gives no measurement.
  EXPECT_EQ(sample, 0.0f);
  EXPECT_TRUE(w.allAcknowledged());
  // An older SACK is taken and changes nothing.
  ASSERT_TRUE(w.processSack(Sack(0, 1), sample));
  EXPECT_EQ(w.getAckedBase(), 1u);
}

TEST_F(MsgWindowTest, SacksForWhatWasNeverSentAreRefused) {
  struct Case {
    const char* what;
    qvMsgSackChunk sack;
  };
  const std::vector<Case> cases = {
      {"cumulative past the last TSN", Sack(3, 15000)},
      {"gap block past the last TSN", Sack(0, 15000, {{1, 5}})},
      {"gap block over an unsent TSN", Sack(0, 15000, {{2, 2}})},
  };
  for (const Case& c : cases) {
    qvMsgSendWindow w;
    Enqueue(w, 3);
    ASSERT_EQ(Transmit(w, 6 + 6 + 2 * 106).size(), 2u);  // TSN 2 is never sent
    float sample = 0;
    EXPECT_FALSE(w.processSack(c.sack, sample)) << c.what;
  }
}

TEST_F(MsgWindowTest, ReceiverAcksCumulativelyWithGapBlocks) {
  qvMsgReceiveWindow r;
  // Three bytes of data count as 9 against the window. TSNs 3 and 5 lie 2 and 4 past the
  // cumulative TSN 1, hence the gap offsets below.
  for (uint16_t t : {0, 1, 3, 5}) EXPECT_TRUE(r.receive(DataChunk("abc", false, t)));
  const qvMsgSackChunk* sack = r.getPendingSack().get();
  ASSERT_NE(sack, nullptr);
  EXPECT_EQ(sack->getCumulative(), 1);
  ASSERT_EQ(sack->getGapBlockCount(), 2u);
  EXPECT_EQ(sack->getGapBlock(0).start, 2u);
  EXPECT_EQ(sack->getGapBlock(0).end, 2u);
  EXPECT_EQ(sack->getGapBlock(1).start, 4u);
  EXPECT_EQ(sack->getGapBlock(1).end, 4u);
  const uint32_t window = sack->getWindow();
  EXPECT_EQ(window, 15000u - 4 * 9);
  qvMsgDataChunkRef c;
  ASSERT_TRUE(r.popNext(c));
  EXPECT_EQ(c->getSequence(), 0);
  // Popping frees buffer space and the pending SACK follows at once: 14964 becomes 14973.
  EXPECT_EQ(r.getPendingSack()->getWindow(), window + 9);
  ASSERT_TRUE(r.popNext(c));
  EXPECT_FALSE(r.popNext(c));  // 2 is missing
  // A duplicate of delivered data is accepted and acknowledged again.
  EXPECT_TRUE(r.receive(DataChunk("abc", false, 0)));
  // A repeat of a held TSN is a duplicate: taken, stored once.
  const int64_t buffered = r.getBufferedBytes();
  EXPECT_TRUE(r.receive(DataChunk("abc", false, 3)));
  EXPECT_EQ(r.getBufferedBytes(), buffered);
  // Beyond 128 past the delivered TSN.
  EXPECT_FALSE(r.receive(DataChunk("abc", false, 1 + 129)));
}

TEST_F(MsgWindowTest, TheReceiveBufferLimitDropsAllButGapFillers) {
  qvMsgReceiveWindow r;
  const std::string big(1240, 'b');  // 1247 bytes a chunk
  // 0 is missing, so nothing is delivered and the buffer fills.
  uint16_t t = 1;
  while (r.getBufferedBytes() + 1247 <= QV_MSG_RECEIVE_BUFFER_LIMIT) ASSERT_TRUE(r.receive(DataChunk(big, false, t++)));
  // This TSN is above everything held and would only add to a full buffer. TSN 0 is let in because
  // delivery cannot start without it.
  EXPECT_FALSE(r.receive(DataChunk(big, false, t)));
  EXPECT_TRUE(r.receive(DataChunk("small", false, 0)));  // fills the gap below the highest
  qvMsgDataChunkRef c;
  EXPECT_TRUE(r.popNext(c));
}

}  // namespace
