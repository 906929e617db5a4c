#include "online/peer/qv_sequence.h"

#include <gtest/gtest.h>

namespace {

struct ExtensionCase {
  uint32_t reference;
  uint32_t received;
  uint32_t expected;
};

TEST(SequenceNumberTest, TruncatedNumbersExtendToTheNearestFullNumber) {
  const ExtensionCase cases[] = {
      {70000, 4460, 69996},               // older, same cycle
      {70000, 4470, 70006},               // newer, same cycle
      {70000, 4464, 70000},               // the reference itself
      {65535, 2, 65538},                  // newer across the wrap
      {65538, 65530, 65530},              // older across the wrap: previous cycle
      {QV_SEQUENCE_NONE, 0, 0},           // nothing received yet: taken as it stands
      {QV_SEQUENCE_NONE, 4470, 4470},
      {0x80000001u, 7, 7},                // negative reference: as it stands
      {100, 100 + 32768, 100 + 32768},    // exactly half ahead: neither, no adjustment
      {40000, 40000 - 32768, 40000 - 32768},  // exactly half behind: neither
      {0x7FFFFFF0u, 0x0005, 0x80000005u},     // counter wraps into the next cycle past 2^31
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(qvSequenceNumber::fromTruncated(qvSequenceNumber(c.reference), c.received, 16).get(), c.expected)
        << c.reference << " with " << c.received;
  }
}

TEST(SequenceNumberTest, ArithmeticWrapsAndOrderIsSigned) {
  qvSequenceNumber n(0xFFFFFFFFu);
  EXPECT_EQ(n.postIncrement().get(), 0xFFFFFFFFu);
  EXPECT_EQ(n.get(), 0u);
  EXPECT_EQ((qvSequenceNumber(1) - qvSequenceNumber(3)).get(), 0xFFFFFFFEu);
  EXPECT_EQ((qvSequenceNumber(0xFFFFFFFFu) + qvSequenceNumber(2)).get(), 1u);
  EXPECT_TRUE(qvSequenceNumber(0xFFFFFFFFu) < qvSequenceNumber(0));
  EXPECT_TRUE(qvSequenceNumber(0x80000000u) < qvSequenceNumber(0x7FFFFFFFu));
  EXPECT_TRUE(qvSequenceNumber(5) <= qvSequenceNumber(5));
  EXPECT_FALSE(qvSequenceNumber(5) > qvSequenceNumber(5));
}

TEST(SequenceWindowTest, AdmitsNewAndLateNumbersOnceAndRefusesTooOld) {
  qvSequenceWindow window;
  ASSERT_EQ(window.check(qvSequenceNumber(100)), QV_SEQ_NEW_FAR_AHEAD);
  struct Step {
    uint32_t seq;
    int32_t verdict;
    uint32_t highest;
  };
  const Step steps[] = {
      {101, 1, 101}, {100, 0, 101}, {95, -1, 101}, {95, 0, 101},
      {70, -1, 101},   // d = 31: the oldest bit
      {69, -2, 101},   // d = 32
      {200, 2, 200},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(window.check(qvSequenceNumber(s.seq)), s.verdict) << s.seq;
    EXPECT_EQ(window.getHighest().get(), s.highest) << s.seq;
  }
  EXPECT_EQ(window.getBitmap(), 1u);
}

TEST(SequenceWindowTest, AFreshWindowTakesNumberZeroAsOneAhead) {
  qvSequenceWindow window;
  EXPECT_EQ(window.check(qvSequenceNumber(0)), QV_SEQ_NEW_AHEAD);
  EXPECT_EQ(window.getBitmap(), 1u);
  EXPECT_EQ(window.getHighest().get(), 0u);
  EXPECT_EQ(window.check(qvSequenceNumber(0)), QV_SEQ_DUPLICATE);
  // Shifting keeps the earlier numbers' bits: 0 is now one behind 1 and still a duplicate.
  EXPECT_EQ(window.check(qvSequenceNumber(1)), QV_SEQ_NEW_AHEAD);
  EXPECT_EQ(window.getBitmap(), 3u);
  EXPECT_EQ(window.check(qvSequenceNumber(0)), QV_SEQ_DUPLICATE);
}

TEST(SequenceWindowTest, WireNumbersAcrossTheWrapAreAdmittedInOrderOnce) {
  // A sender's full numbers cut to 16 bits and extended against the window, as a receiver does.
  qvSequenceWindow window;
  for (uint32_t n = 65500; n < 65600; n++) {
    const qvSequenceNumber full = qvSequenceNumber::fromTruncated(window.getHighest(), n & 0xFFFF, 16);
    if (n == 65500) {
      EXPECT_EQ(full.get(), n & 0xFFFF);  // first number: taken as received
    } else {
      EXPECT_EQ(full.get(), n);
    }
    EXPECT_GE(window.check(full), QV_SEQ_NEW_AHEAD) << n;
    EXPECT_EQ(window.check(qvSequenceNumber::fromTruncated(window.getHighest(), n & 0xFFFF, 16)), QV_SEQ_DUPLICATE) << n;
  }
}

}  // namespace
