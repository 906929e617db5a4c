// The bit buffer and the protocol-buffer writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "online/services/foundation/qv_bit_buffer.h"
#include "online/services/foundation/qv_protobuf_writer.h"
#include "qv_test_support.h"

namespace {

using q7test::QvBytes;
using q7test::QvHex;

// Checks the bit buffer and the protocol-buffer writer against exact bits and bytes. A bit buffer
// starts with one flag bit that says whether type tags are in use, and packs values behind it from
// the lowest bit up; the tests read it back through a second buffer made from the first one's data
// and bit count. The protocol-buffer writer is bounded by its own limit and by the room in its
// byte buffer, and a field that does not fit adds no bytes. Both report failure through the
// returned bool.
class QvBitBufferTest : public q7test::QvMemoryTest {};

std::string Bits(const qvBitBuffer& buffer) { return QvHex(buffer.getData(), buffer.getDataSize()); }

TEST_F(QvBitBufferTest, TheFlagBitThenValuesLeastSignificantBitFirst) {
  qvBitBuffer typed(64, true);
  EXPECT_TRUE(typed.isTyped());
  EXPECT_TRUE(typed.writeTypeTag(QV_TYPE_UINT32));
  // Bit 0 is the typed flag and the five-bit tag follows it. The tag value 8 moved up by one is
  // 16, and with the flag that makes 17, or 0x11.
  EXPECT_EQ(Bits(typed), "11");
  EXPECT_EQ(typed.getNumBits(), 6u);

  qvBitBuffer plain(8, false);
  EXPECT_TRUE(plain.writeTypeTag(QV_TYPE_UINT32)) << "no tag in untyped mode";
  const uint8_t ab = 0xAB;
  EXPECT_TRUE(plain.writeBits(&ab, 4));
  // Flag 0, then 1, 1, 0, 1.
  EXPECT_EQ(Bits(plain), "16");
  EXPECT_EQ(plain.getNumBits(), 5u);
  // Growing past the first capacity keeps what was written.
  const uint32_t word = 0xDEADBEEF;
  EXPECT_TRUE(plain.writeBits(&word, 32));
  EXPECT_TRUE(plain.writeBits(&word, 20));
  EXPECT_EQ(plain.getNumBits(), 57u);
  // 1 + 4 + 32 + 20 = 57 bits, rounded up to 8 whole bytes.
  EXPECT_EQ(plain.getDataSize(), 8u);
  // The last argument, true, says that the data already begins with the flag bit. Typed mode is
  // then taken from that bit, and reading starts behind it.
  qvBitBuffer back(plain.getData(), plain.getNumBits(), true);
  EXPECT_FALSE(back.isTyped());
  uint8_t nibble = 0;
  uint32_t first = 0;
  uint32_t second = 0;
  EXPECT_TRUE(back.readBits(&nibble, 4));
  EXPECT_TRUE(back.readBits(&first, 32));
  EXPECT_TRUE(back.readBits(&second, 20));
  EXPECT_EQ(nibble, 0x0B);
  EXPECT_EQ(first, 0xDEADBEEFu);
  // A write of 20 bits takes the low 20 bits of the value, so DEADBEEF gives DBEEF.
  EXPECT_EQ(second, 0xDBEEFu);
  EXPECT_FALSE(back.hasFailed());
}

TEST_F(QvBitBufferTest, ReadingPastTheEndFailsAndSetsTheFlag) {
  const uint8_t bytes[] = {0xFF, 0x01};
  // Nine bits: the flag, then eight bits to read.
  qvBitBuffer buffer(bytes, 9, true);
  EXPECT_TRUE(buffer.isTyped());
  uint16_t out = 0;
  EXPECT_FALSE(buffer.readBits(&out, 9));
  EXPECT_TRUE(buffer.hasFailed());
  // A read that does not fit consumes nothing, so the eight remaining bits are still there for the
  // smaller read below.
  EXPECT_EQ(buffer.getReadPosition(), 1u);
  uint8_t byte = 0;
  EXPECT_TRUE(buffer.readBits(&byte, 8));
  EXPECT_EQ(byte, 0xFF);
  EXPECT_FALSE(buffer.readBits(&byte, 1));
}

TEST_F(QvBitBufferTest, CallerBitsFollowAZeroFlag) {
  const uint8_t bytes[] = {0x05};
  qvBitBuffer buffer(bytes, 3, false);
  EXPECT_FALSE(buffer.isTyped());
  // With false the buffer puts its own zero flag in front, which moves the caller's bits up by
  // one: 5 becomes 10, or 0a, and three bits become four.
  EXPECT_EQ(Bits(buffer), "0a");
  EXPECT_EQ(buffer.getNumBits(), 4u);
}

TEST_F(QvBitBufferTest, RangedValuesTakeTheBitsOfTheirRangeClamped) {
  // The width comes from maximum minus minimum and the stored value is the distance from the
  // minimum. For 10..20 the span of 10 needs 4 bits, and 17 is stored as 7. A value outside the
  // range is clamped first, so 3 is stored as 0.
  struct Case {
    const char* name;
    std::function<bool(qvBitBuffer&)> write;
    uint32_t bits;  // after the flag
    uint64_t value;
  };
  const Case cases[] = {
      {"a range of one value takes no bits", [](qvBitBuffer& b) { return b.writeRangedUInt32(10, 10, 10, false); }, 0, 0},
      {"0..255 in 8 bits", [](qvBitBuffer& b) { return b.writeRangedUInt32(200, 0, 255, false); }, 8, 200},
      {"300 in 0..255 is 255", [](qvBitBuffer& b) { return b.writeRangedUInt32(300, 0, 255, false); }, 8, 255},
      {"below the minimum is the minimum", [](qvBitBuffer& b) { return b.writeRangedUInt32(3, 10, 20, false); }, 4, 0},
      {"less the minimum", [](qvBitBuffer& b) { return b.writeRangedUInt32(17, 10, 20, false); }, 4, 7},
      {"0..256 needs 9 bits", [](qvBitBuffer& b) { return b.writeRangedUInt32(256, 0, 256, false); }, 9, 256},
      {"the whole 32 bits", [](qvBitBuffer& b) { return b.writeRangedUInt32(0x89ABCDEF, 0, 0xFFFFFFFF, false); }, 32,
       0x89ABCDEF},
      {"an untyped header is nothing", [](qvBitBuffer& b) { return b.writeRangedUInt32(5, 0, 7, true); }, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvBitBuffer buffer(8, false);
    EXPECT_TRUE(c.write(buffer));
    EXPECT_EQ(buffer.getNumBits(), 1 + c.bits);
    qvBitBuffer back(buffer.getData(), buffer.getNumBits(), true);
    uint64_t value = 0;
    // For the range of one value this asks for zero bits, which must succeed and leave the value
    // at 0.
    EXPECT_TRUE(back.readBits(&value, c.bits));
    EXPECT_EQ(value, c.value);
  }
  qvBitBuffer buffer(8, false);
  EXPECT_FALSE(buffer.writeRangedUInt32(5, 7, 6, false)) << "an empty range";
}

TEST_F(QvBitBufferTest, ATypedRangedHeaderCarriesItsTagAndBothBounds) {
  qvBitBuffer buffer(128, true);
  ASSERT_TRUE(buffer.writeRangedUInt32(9, 5, 12, true));
  // The flag, the range tag, then a type tag and 32 bits for each bound, and last the value. The
  // span 12 - 5 = 7 needs 3 bits, and 9 is stored as 9 - 5 = 4.
  EXPECT_EQ(buffer.getNumBits(), 1u + 5 + 5 + 32 + 5 + 32 + 3);
  qvBitBuffer back(buffer.getData(), buffer.getNumBits(), true);
  uint32_t tag = 0;
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  uint32_t value = 0;
  EXPECT_TRUE(back.readBits(&tag, 5));
  EXPECT_EQ(tag, static_cast<uint32_t>(QV_TYPE_RANGE_UINT32));
  EXPECT_TRUE(back.readBits(&tag, 5));
  EXPECT_EQ(tag, static_cast<uint32_t>(QV_TYPE_UINT32));
  EXPECT_TRUE(back.readBits(&minimum, 32));
  EXPECT_TRUE(back.readBits(&tag, 5));
  EXPECT_TRUE(back.readBits(&maximum, 32));
  EXPECT_TRUE(back.readBits(&value, 3));
  EXPECT_EQ(minimum, 5u);
  EXPECT_EQ(maximum, 12u);
  EXPECT_EQ(value, 4u);
}

TEST_F(QvBitBufferTest, ModeSwitchesLeaveTheFlagBitAlone) {
  // The login blob's shape: typed from the received byte 7, a bit written untyped, then typed.
  const uint8_t seven = 7;
  qvBitBuffer buffer(&seven, 8, true);
  EXPECT_TRUE(buffer.isTyped());
  // The switch changes only how later writes behave. The lowest bit of the received 7 stays set,
  // so the finished data still begins as typed.
  buffer.setTyped(false);
  const uint8_t one = 1;
  // This tag adds no bits because typed mode is off, so the total below counts only the later one:
  // 8 + 1 + 5 = 14.
  EXPECT_TRUE(buffer.writeTypeTag(QV_TYPE_UINT32));
  EXPECT_TRUE(buffer.writeBits(&one, 1));
  buffer.setTyped(true);
  EXPECT_TRUE(buffer.writeTypeTag(QV_TYPE_UINT32));
  EXPECT_EQ(buffer.getNumBits(), 8u + 1 + 5);
  // 07, then bit 8 set, then 8 in bits 9..13.
  EXPECT_EQ(Bits(buffer), "0711");
}

std::string Written(const std::function<bool(qvProtobufWriter&)>& write, uint32_t limit = 64, bool* ok = nullptr) {
  uint8_t memory[64] = {};
  qvProtobufWriter writer(qvReference<qvByteBuffer>(new qvWrapBuffer(memory, sizeof(memory))), limit, 0);
  const bool done = write(writer);
  if (ok) *ok = done;
  // Only the bytes the writer counts are printed, so a refused field that had still moved the
  // count would show up as extra hex.
  return QvHex(memory, writer.getWritten());
}

class QvProtobufWriterTest : public q7test::QvMemoryTest {};

TEST_F(QvProtobufWriterTest, WireFormatOfEveryWriter) {
  // Varints carry seven bits a byte, low bits first, with the top bit set while more follow: 300
  // is 2c with that bit, so ac, then 02. Signed values are folded first, so -1 becomes 1, 1
  // becomes 2 and -64 becomes 127, or 7f.
  struct Case {
    const char* name;
    std::function<bool(qvProtobufWriter&)> write;
    const char* bytes;
  };
  // A tag is the field number times 8 plus the wire type, so (2, 2) is 18, or 0x12. Field 16 gives
  // 128, which no longer fits seven bits and takes two bytes, 80 01. A string is cut to its
  // maximum before its length is written, so hello with 3 is stored as length 3 and hel.
  const Case cases[] = {
      {"varint 0", [](qvProtobufWriter& w) { return w.writeVarint(0); }, "00"},
      {"varint 300", [](qvProtobufWriter& w) { return w.writeVarint(300); }, "ac02"},
      {"varint of 64 bits", [](qvProtobufWriter& w) { return w.writeVarint(~0ull); }, "ffffffffffffffffff01"},
      {"sint64 -1", [](qvProtobufWriter& w) { return w.writeSInt64(-1); }, "01"},
      {"sint64 1", [](qvProtobufWriter& w) { return w.writeSInt64(1); }, "02"},
      {"sint64 -64", [](qvProtobufWriter& w) { return w.writeSInt64(-64); }, "7f"},
      {"sint64 of the least value", [](qvProtobufWriter& w) { return w.writeSInt64(INT64_MIN); }, "ffffffffffffffffff01"},
      {"tag", [](qvProtobufWriter& w) { return w.writeTag(2, 2); }, "12"},
      {"float", [](qvProtobufWriter& w) { return w.writeFloat(1.0f); }, "0000803f"},
      {"length-delimited", [](qvProtobufWriter& w) { return w.writeLengthDelimited("ab", 2); }, "026162"},
      {"uint64 field (1, 150)", [](qvProtobufWriter& w) { return w.writeUInt64Field(1, 150); }, "089601"},
      {"bool field", [](qvProtobufWriter& w) { return w.writeBoolField(3, true); }, "1801"},
      {"sint64 field", [](qvProtobufWriter& w) { return w.writeSInt64Field(4, -2); }, "2003"},
      {"float field", [](qvProtobufWriter& w) { return w.writeFloatField(5, -2.0f); }, "2d000000c0"},
      {"bytes field", [](qvProtobufWriter& w) { return w.writeBytesField(6, "\x01\x02", 2); }, "32020102"},
      {"string field (2, \"hi\")", [](qvProtobufWriter& w) { return w.writeStringField(2, "hi", 16); }, "12026869"},
      {"string field cut to its maximum", [](qvProtobufWriter& w) { return w.writeStringField(2, "hello", 3); },
       "120368656c"},
      {"a field number past 15", [](qvProtobufWriter& w) { return w.writeUInt64Field(16, 1); }, "800101"},
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(Written(c.write, 64, &ok), c.bytes) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

TEST_F(QvProtobufWriterTest, AFieldPastTheLimitWritesNothing) {
  bool ok = true;
  // The field needs three bytes, 08 96 01, against a limit of two. The tag alone would fit but
  // must not be written, as a lone tag would spoil the message.
  EXPECT_EQ(Written([](qvProtobufWriter& w) { return w.writeUInt64Field(1, 150); }, 2, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Written([](qvProtobufWriter& w) { return w.writeBytesField(1, "abc", 3); }, 4, &ok), "");
  EXPECT_FALSE(ok);
  // The first field takes two bytes and the float field five, so the second passes the limit of
  // six. Only the failing field is held back; earlier ones stay, and a false result does not mean
  // an empty output.
  EXPECT_EQ(Written([](qvProtobufWriter& w) { return w.writeUInt64Field(1, 1) && w.writeFloatField(2, 1.0f); }, 6, &ok),
            "0801");
  EXPECT_FALSE(ok);
  // writeRaw returns a byte count and not a bool, hence the comparison with 3.
  EXPECT_EQ(Written([](qvProtobufWriter& w) { return w.writeRaw("abc", 3) == 3; }, 2, &ok), "");
  EXPECT_FALSE(ok);
}

TEST_F(QvProtobufWriterTest, TheBufferLimitsTooAndWithoutOneOnlyTheCountsMove) {
  uint8_t memory[2];
  // The limit of 64 is far above the two bytes of memory, so it is the buffer that refuses the
  // three-byte field.
  qvProtobufWriter writer(qvReference<qvByteBuffer>(new qvWrapBuffer(memory, sizeof(memory))), 64, 7);
  EXPECT_FALSE(writer.writeUInt64Field(1, 150));
  EXPECT_EQ(writer.getWritten(), 0u);
  EXPECT_EQ(writer.getUserValue(), 7u);
  qvProtobufWriter counting;
  // Without a buffer the writer only measures. The string takes a tag, a length and six
  // characters, so 8 of the 10 are used and 2 remain.
  counting.attach(qvReference<qvByteBuffer>(), 10);
  EXPECT_TRUE(counting.writeStringField(1, "abcdef", 16));
  EXPECT_EQ(counting.getWritten(), 8u);
  EXPECT_EQ(counting.getRemaining(), 2u);
  // Two varint bytes hold 14 bits, so 1 << 14 needs a third and is refused without moving the
  // count. The two bytes of 300 then fit exactly.
  EXPECT_FALSE(counting.writeVarint(1u << 14));
  EXPECT_TRUE(counting.writeVarint(300));
  EXPECT_EQ(counting.getRemaining(), 0u);
}

}  // namespace
