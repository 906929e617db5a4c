/*
 * Checks the queues for unreliable messages and the message object they carry. The send queue
 * numbers a chunk only when it goes into a packet. The receive queue compares each number with the
 * newest seen and sorts chunks into a ready list and, if asked to, a late list. The lists are
 * bounded and drop their oldest entries when full.
 */
#include "online/peer/qv_msg_unreliable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "qv_msg_queue_test_support.h"

namespace {

using q7test::DataChunk;
using q7test::TextOf;

class MsgUnreliableTest : public q7test::QvMemoryTest {
 protected:
  // Empties one of the two lists and returns the sequence numbers in the order they came out.
  static std::vector<uint16_t> Drain(qvMsgUnreliableReceiveQueue& q, bool late) {
    std::vector<uint16_t> out;
    qvMsgDataChunkRef c;
    while (late ? q.takeLate(c) : q.takeReady(c)) out.push_back(c->getSequence());
    return out;
  }
};

TEST_F(MsgUnreliableTest, OnlyNewerThanTheNewestIsReady) {
  struct Case {
    std::vector<uint16_t> arrivals;
    bool keepLate;
    std::vector<uint16_t> ready;
    std::vector<uint16_t> late;
  };
  const std::vector<Case> cases = {
      {{40000}, false, {40000}, {}},                 // the first is taken whatever its number
      {{5, 7, 6}, false, {5, 7}, {}},
      {{5, 7, 6}, true, {5, 7}, {6}},
      {{65534, 65535, 0, 1}, false, {65534, 65535, 0, 1}, {}},  // 0 follows 65535
      {{9, 9}, true, {9}, {9}},                      // a repeat is not newer
  };
  for (const Case& c : cases) {
    qvMsgUnreliableReceiveQueue q;
    // receive returns true even for a chunk that is older and then discarded: being late is not an
    // error.
    for (uint16_t s : c.arrivals) EXPECT_TRUE(q.receive(DataChunk("m", true, s), c.keepLate));
    EXPECT_EQ(Drain(q, false), c.ready);
    // With 5, 7, 6 the newest is 7 when 6 arrives, so 6 is late. It is kept if keepLate is set and
    // otherwise disappears.
    EXPECT_EQ(Drain(q, true), c.late);
  }
}

TEST_F(MsgUnreliableTest, ResetForgetsTheNewestAndTheLists) {
  qvMsgUnreliableReceiveQueue q;
  q.receive(DataChunk("a", true, 100), true);
  q.receive(DataChunk("b", true, 50), true);
  q.reset();
  EXPECT_EQ(q.getReadyCount() + q.getLateCount(), 0u);
  // Before the reset 50 was late behind 100. Now it counts as a first arrival and becomes ready.
  q.receive(DataChunk("c", true, 50), true);
  EXPECT_EQ(Drain(q, false), (std::vector<uint16_t>{50}));
}

TEST_F(MsgUnreliableTest, FlushNumbersInOrderAndAChunkThatDoesNotFitKeepsItsNumber) {
  qvMsgUnreliableSendQueue q;
  q.enqueue(DataChunk(std::string(20, 'a'), true));
  q.enqueue(DataChunk(std::string(20, 'b'), true));
  // The budget is 48 - 6 = 42, and the packet's own 6 bytes leave 36. One chunk of 6 + 20 = 26
  // bytes goes in, and the 10 left are too few for the second.
  qvMsgPacket first(0, 6 + 6 + 26 + 10);  // room for one 26-byte chunk
  q.flush(first);
  EXPECT_EQ(first.getChunkCount(), 1u);
  EXPECT_EQ(q.getCount(), 1u);
  qvMsgPacket second(0, 1264);
  q.enqueue(DataChunk("c", true));
  q.flush(second);
  std::vector<std::pair<uint16_t, std::string>> got;
  for (qvMsgPacket* p : {&first, &second}) {
    qvMsgChunkRef c;
    while (p->popChunk(c)) {
      auto* d = static_cast<qvMsgDataChunk*>(c.get());
      got.emplace_back(d->getSequence(), TextOf(d->getMessage()).substr(0, 1));
    }
  }
  // The chunk left waiting gets number 1, not 2: a failed attempt must not use up a number, or the
  // receiver would see a gap.
  EXPECT_EQ(got, (std::vector<std::pair<uint16_t, std::string>>{{0, "a"}, {1, "b"}, {2, "c"}}));
}

// A peer that never reads: each list keeps the newest 256.
TEST_F(MsgUnreliableTest, EveryListHoldsTheNewest256) {
  qvMsgUnreliableReceiveQueue receive;
  qvMsgUnreliableSendQueue send;
  for (uint16_t s = 1000; s < 1300; s++) {
    receive.receive(DataChunk("n", true, s), true);
    send.enqueue(DataChunk(std::to_string(s), true));
  }
  // These numbers are all older than 1299, the newest so far, so they fill the late list and leave
  // the ready list alone.
  for (uint16_t s = 0; s < 300; s++) receive.receive(DataChunk("o", true, s), true);
  EXPECT_EQ(receive.getReadyCount(), QV_MSG_MAX_QUEUED);
  EXPECT_EQ(receive.getLateCount(), QV_MSG_MAX_QUEUED);
  EXPECT_EQ(send.getCount(), QV_MSG_MAX_QUEUED);
  EXPECT_EQ(send.getDropped(), 300u - QV_MSG_MAX_QUEUED);
  qvMsgDataChunkRef c;
  ASSERT_TRUE(receive.takeReady(c));
  // The 44 oldest of the 300 are gone, so the ready list starts at 1044 and the late list at 44.
  EXPECT_EQ(c->getSequence(), 1300 - QV_MSG_MAX_QUEUED);
  ASSERT_TRUE(receive.takeLate(c));
  EXPECT_EQ(c->getSequence(), 300 - QV_MSG_MAX_QUEUED);
  // The send queue kept the newest: they leave numbered from 0.
  qvMsgPacket packet(0, 64 * 1024);
  send.flush(packet);
  qvMsgChunkRef first;
  ASSERT_TRUE(packet.popChunk(first));
  const auto* d = static_cast<qvMsgDataChunk*>(first.get());
  EXPECT_EQ(TextOf(d->getMessage()), std::to_string(1300 - QV_MSG_MAX_QUEUED));
  // Dropped chunks had no number yet, so the first survivor still leaves as 0.
  EXPECT_EQ(d->getSequence(), 0);
}

TEST_F(MsgUnreliableTest, MessagePartsAndAnEmptyHeaderOnDemand) {
  const uint8_t bits[2] = {0xFF, 0x01};
  qvMessageRef plain = new qvMessage(6, bits, 2, 0, nullptr, 0);
  ASSERT_TRUE(plain->hasHeader());
  EXPECT_FALSE(plain->hasPayload());
  EXPECT_FALSE(plain->getHeader()->isTyped());
  // A 0 flag bit, then the 16 given bits.
  EXPECT_EQ(plain->getHeader()->getNumBits(), 17u);
  // The flag bit is part of the header's bit count but not of the byte count, which covers the 2
  // given bytes.
  EXPECT_EQ(plain->getByteCount(), 2u);
  qvMessageRef none = new qvMessage(6, nullptr, 0, 1, nullptr, 0);
  EXPECT_FALSE(none->hasHeader());
  // Asking for the header creates one with just the flag bit, here set because the message was
  // made as typed.
  qvReference<qvBitBuffer> made = none->getHeader();
  EXPECT_TRUE(made->isTyped());
  EXPECT_EQ(made->getNumBits(), 1u);
  // The second call returns the same object, so the made header is kept in the message.
  EXPECT_EQ(none->getHeader().get(), made.get());
  EXPECT_TRUE(none->getPayload().isNull());
}

}  // namespace
