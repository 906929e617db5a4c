/*
 * Checks the message reader and writer against byte sequences worked out by hand, against a small
 * independent model of the wire layout, and by reading back what was written. Messages lie over
 * local buffers, and MSG_BeginReading has to come between writing or setting up and the first
 * read. Nothing on the wire names a value's kind or width, so a reader must repeat the writer's
 * calls in the same order, which the random tests do by walking one operation list twice. The
 * remaining tests pin down what happens at the edges: full buffers, exhausted or split input, and
 * text that is too long, unterminated or altered on the way.
 */
#include "net/msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The callback starts on an empty message, and expected is the whole message up to cursize, not
// just the part the last call added.
struct WriteCase {
  const char* name;
  std::function<void(NetMsg*)> write;
  Bytes expected;
};

// Bit fields and whole bytes share one byte sequence: bits keep filling the bit byte they
// started, whole bytes go to the end. Expected bytes worked out bit by bit, LSB first.
TEST(MsgBitPacking, WritesTheDocumentedByteSequences) {
  // In the first case the single bit opens byte 0 with value 1, 0xAB goes to byte 1, and the three
  // bits 101 return to byte 0 one place up: 1 + 0xA = 0x0B. A 32-bit field is stored as whole
  // bytes and leaves the open bit byte alone, so the last bit of the second case still lands in
  // byte 0. Angles are scaled by 65536 / 360 and wrapped to 16 bits: 90 becomes 0x4000 and 360
  // becomes 0.
  const WriteCase cases[] = {
      {"bit, byte, 3 bits", [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteByte(m, 0xAB); MSG_WriteBits(m, 0b101, 3); },
       {0x0B, 0xAB}},
      {"32 bits leave the bit byte in use",
       [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteBits(m, 0x11223344, 32); MSG_WriteBit1(m); },
       {0x03, 0x44, 0x33, 0x22, 0x11}},
      {"9 bits then a bit", [](NetMsg* m) { MSG_WriteBits(m, 0x1FF, 9); MSG_WriteBit1(m); }, {0xFF, 0x03}},
      {"12 bits after one bit", [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteBits(m, 0xABC, 12); }, {0x79, 0x15}},
      {"a full bit byte starts a new one",
       [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteBits(m, 0x3F, 7); MSG_WriteBits(m, 1, 1); }, {0x7F, 0x01}},
      {"0 bits at a boundary append a byte", [](NetMsg* m) { MSG_WriteBits(m, 0, 0); MSG_WriteBit1(m); }, {0x00, 0x01}},
      {"value masked to n bits", [](NetMsg* m) { MSG_WriteBits(m, 0xFFFFFFFF, 4); MSG_WriteBit0(m); MSG_WriteBit1(m); },
       {0x2F}},
      {"little-endian whole values",
       [](NetMsg* m) { MSG_WriteShort(m, -2); MSG_WriteLong(m, 0x01020304); MSG_WriteInt64(m, 0x0102030405060708); },
       {0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"bits interleaved with a string",
       [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteString(m, "hi"); MSG_WriteBit1(m); }, {0x03, 'h', 'i', 0}},
      {"typographic apostrophe normalised", [](NetMsg* m) { MSG_WriteString(m, "a\x92z"); }, {'a', '\'', 'z', 0}},
      {"angle 90", [](NetMsg* m) { MSG_WriteAngle16(m, 90.0f); }, {0x00, 0x40}},
      {"angle -90", [](NetMsg* m) { MSG_WriteAngle16(m, -90.0f); }, {0x00, 0xC0}},
      {"angle 360 wraps", [](NetMsg* m) { MSG_WriteAngle16(m, 360.0f); }, {0x00, 0x00}},
      {"angle 359.99", [](NetMsg* m) { MSG_WriteAngle16(m, 359.99f); }, {0xFE, 0xFF}},
  };
  for (const WriteCase& c : cases) {
    uint8_t buf[64];
    NetMsg m;
    MSG_Init(&m, buf, sizeof(buf));
    c.write(&m);
    EXPECT_FALSE(m.overflowed) << c.name;
    EXPECT_EQ(Bytes(buf, buf + m.cursize), c.expected) << c.name;
  }
}

TEST(MsgBitPacking, ReadsBitByteAndBitsBack) {
  const uint8_t wire[] = {0x0B, 0xAB};
  NetMsg m;
  MSG_InitReadOnly(&m, wire, sizeof(wire));
  MSG_BeginReading(&m);
  // The first bit claims byte 0 as the bit byte, so the whole byte is taken from byte 1. The three
  // bits then continue in byte 0: 0x0B shifted right by one ends in 101, which is 5.
  EXPECT_EQ(MSG_ReadBit(&m), 1);
  EXPECT_EQ(MSG_ReadByte(&m), 0xAB);
  EXPECT_EQ(MSG_ReadBits(&m, 3), 5u);
  EXPECT_FALSE(m.overflowed);
}

// One operation of a random sequence: written, then read back and compared.
struct Op {
  int kind;
  // Holds 64 random bits for most kinds; WriteOp and CheckOp each cut them down to the kind's
  // width and have to agree on how.
  uint64_t value;
  // Used by OP_BITS alone.
  int bits;
  std::string text;
};

// OP_COUNT must stay last because it bounds the random choice of kind. A new kind needs a case in
// both WriteOp and CheckOp; with neither, it would be drawn but silently write and check nothing.
enum { OP_BIT, OP_BITS, OP_BYTE, OP_SHORT, OP_LONG, OP_INT64, OP_DATA, OP_STRING, OP_ANGLE, OP_LONGSTRING, OP_COUNT };

std::vector<Op> RandomOps(std::mt19937& rng, int count) {
  std::vector<Op> ops;
  for (int i = 0; i < count; i++) {
    // The width runs from 0 to 32 inclusive, so empty and full-word fields both occur.
    Op op{static_cast<int>(rng() % OP_COUNT), (static_cast<uint64_t>(rng()) << 32) | rng(), static_cast<int>(rng() % 33), {}};
    if (op.kind == OP_DATA || op.kind == OP_STRING || op.kind == OP_LONGSTRING) {
      int len = static_cast<int>(rng() % 12);
      // Only lower-case letters are used because the string calls replace some characters, such as
      // the percent sign, and the text would not read back equal. A length of 0 is allowed.
      for (int k = 0; k < len; k++) op.text.push_back(static_cast<char>('a' + rng() % 26));
    }
    if (op.kind == OP_ANGLE) op.value = rng() % 65536;
    ops.push_back(op);
  }
  return ops;
}

void WriteOp(NetMsg* m, const Op& op) {
  switch (op.kind) {
    case OP_BIT: MSG_WriteBit(m, static_cast<int>(op.value & 1)); break;
    case OP_BITS: MSG_WriteBits(m, static_cast<uint32_t>(op.value), op.bits); break;
    case OP_BYTE: MSG_WriteByte(m, static_cast<int>(op.value & 0xFF)); break;
    // The writer gets an unsigned value but the reader returns a signed one: 0xFFFE goes in as
    // 65534 and comes back as -2, hence the int16_t cast in CheckOp.
    case OP_SHORT: MSG_WriteShort(m, static_cast<int>(op.value & 0xFFFF)); break;
    case OP_LONG: MSG_WriteLong(m, static_cast<int32_t>(op.value)); break;
    case OP_INT64: MSG_WriteInt64(m, static_cast<int64_t>(op.value)); break;
    case OP_DATA: MSG_WriteData(m, op.text.data(), static_cast<int>(op.text.size())); break;
    case OP_STRING: MSG_WriteString(m, op.text.c_str()); break;
    // An angle in whole 16-bit units survives exactly.
    case OP_ANGLE: MSG_WriteAngle16(m, static_cast<float>(op.value) * (360.0f / 65536.0f)); break;
    case OP_LONGSTRING: MSG_WriteLongString(m, op.text.c_str()); break;
  }
}

void CheckOp(NetMsg* m, const Op& op, const std::string& where) {
  switch (op.kind) {
    case OP_BIT: EXPECT_EQ(MSG_ReadBit(m), static_cast<int>(op.value & 1)) << where; break;
    case OP_BITS: {
      // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
      uint32_t mask = op.bits == 32 ? 0xFFFFFFFFu : (1u << op.bits) - 1u;
      EXPECT_EQ(MSG_ReadBits(m, op.bits), static_cast<uint32_t>(op.value) & mask) << where;
      break;
    }
    case OP_BYTE: EXPECT_EQ(MSG_ReadByte(m), static_cast<int>(op.value & 0xFF)) << where; break;
    case OP_SHORT: EXPECT_EQ(MSG_ReadShort(m), static_cast<int16_t>(op.value & 0xFFFF)) << where; break;
    case OP_LONG: EXPECT_EQ(MSG_ReadLong(m), static_cast<int32_t>(op.value)) << where; break;
    case OP_INT64: EXPECT_EQ(MSG_ReadInt64(m), static_cast<int64_t>(op.value)) << where; break;
    case OP_DATA: {
      // The length of a data block is not on the wire, so the reader has to take it from the
      // operation.
      std::string got(op.text.size(), '\0');
      MSG_ReadData(m, got.data(), static_cast<int>(got.size()));
      EXPECT_EQ(got, op.text) << where;
      break;
    }
    // Both string writers produce the same zero-terminated form, so one reader serves both.
    case OP_STRING:
    case OP_LONGSTRING: EXPECT_EQ(std::string(MSG_ReadString(m)), op.text) << where; break;
    case OP_ANGLE: {
      // Angles from 180 degrees upwards return as negative ones: 49152 units are written as 270
      // degrees, become -16384 as a signed value and read back as -90.
      int16_t units = static_cast<int16_t>(op.value);
      EXPECT_FLOAT_EQ(MSG_ReadAngle16(m), static_cast<float>(units) * 0.005493164f) << where;
      break;
    }
  }
}

// Every field width after every number of bits already in the bit byte, with whole bytes
// on both sides of the field.
TEST(MsgRoundTrip, EveryWidthAtEveryBitOffset) {
  for (int width = 0; width <= 32; width++) {
    for (int offset = 0; offset < 8; offset++) {
      uint32_t value = 0xA5C3E1F7u;
      uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
      uint8_t buf[32];
      NetMsg m;
      MSG_Init(&m, buf, sizeof(buf));
      MSG_WriteByte(&m, 0x5A);
      // Alternating bits in front of the field reveal a write that disturbs bits already stored in
      // the same byte.
      for (int i = 0; i < offset; i++) MSG_WriteBit(&m, i & 1);
      MSG_WriteBits(&m, value, width);
      MSG_WriteByte(&m, 0xC3);
      MSG_WriteBit1(&m);
      ASSERT_FALSE(m.overflowed);

      MSG_BeginReading(&m);
      std::string where = "width " + std::to_string(width) + " offset " + std::to_string(offset);
      EXPECT_EQ(MSG_ReadByte(&m), 0x5A) << where;
      for (int i = 0; i < offset; i++) EXPECT_EQ(MSG_ReadBit(&m), i & 1) << where;
      EXPECT_EQ(MSG_ReadBits(&m, width), value & mask) << where;
      EXPECT_EQ(MSG_ReadByte(&m), 0xC3) << where;
      EXPECT_EQ(MSG_ReadBit(&m), 1) << where;
      EXPECT_FALSE(m.overflowed) << where;
      // The reader must consume exactly what the writer appended. A field of width 0 at offset 0
      // is the delicate case: it adds a byte of its own, and the reader has to step over that byte
      // too.
      EXPECT_EQ(m.readcount, m.cursize) << where;
    }
  }
}

TEST(MsgRoundTrip, RandomSequencesReadBackWholeAndAcrossEverySplit) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; round++) {
    std::vector<Op> ops = RandomOps(rng, 1 + static_cast<int>(rng() % 30));
    uint8_t buf[1024];
    NetMsg w;
    MSG_Init(&w, buf, sizeof(buf));
    for (const Op& op : ops) WriteOp(&w, op);
    ASSERT_FALSE(w.overflowed);
    int size = w.cursize;

    // The split runs from 0 to size, so either part may be empty and each multi-byte value is cut
    // at every possible place.
    for (int split = 0; split <= size; split++) {
      // Separate allocations so that ASan sees any read past the main part.
      std::vector<uint8_t> main(buf, buf + split);
      std::vector<uint8_t> rest(buf + split, buf + size);
      NetMsg r;
      std::memset(&r, 0, sizeof(r));
      MSG_InitReadOnlySplit(&r, main.data(), split, rest.data(), size - split);
      MSG_BeginReading(&r);
      std::string where = "round " + std::to_string(round) + " split " + std::to_string(split);
      for (const Op& op : ops) CheckOp(&r, op, where);
      EXPECT_FALSE(r.overflowed) << where;
      // The read position counts through both parts as one stream, so it ends at the full size
      // wherever the cut was.
      EXPECT_EQ(r.readcount, size) << where;
    }
  }
}

// The wire form as the bit stream's description gives it, one byte at a time: bits fill the bit
// byte from its low end, whole bytes go to the end, a field's remaining bits are appended and
// the last byte appended becomes the bit byte.
struct WireModel {
  Bytes bytes;
  // Position of the next bit, counted from the start of the message. A multiple of 8 means that no
  // bit byte is open and the next bit must append one.
  int bit = 0;
  void Bit(int b) {
    if (bit % 8 == 0) {
      // Taken before the push, so it points at the byte about to be added. With two bytes present
      // it becomes 16, the first bit of byte 2.
      bit = 8 * static_cast<int>(bytes.size());
      bytes.push_back(0);
    }
    if (b) bytes[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
    bit++;
  }
  void Byte(int b) { bytes.push_back(static_cast<uint8_t>(b)); }
  void Bits(uint32_t v, int n) {
    // A full word goes out as four whole bytes, low byte first, and leaves bit untouched, so an
    // already open bit byte keeps filling afterwards. Returning here also keeps the mask below
    // from shifting by 32.
    if (n == 32) {
      for (int i = 0; i < 4; i++) Byte(static_cast<int>(v >> (8 * i)) & 0xFF);
      return;
    }
    v &= (1u << n) - 1u;
    if (bit % 8 != 0) {
      const int room = 8 - bit % 8;
      // The cast drops whatever does not fit in the open byte. For 0xABC in 12 bits after one bit,
      // the low seven bits go here, and the shift by room leaves 0x15 for the next byte.
      bytes[bit / 8] |= static_cast<uint8_t>(v << (bit % 8));
      // A field that exactly fills the byte ends here as well; bit then becomes a multiple of 8,
      // which closes the byte.
      if (n <= room) {
        bit += n;
        return;
      }
      v >>= room;
      n -= room;
    }
    // Computed from the size before the bytes are appended, so bit ends up just behind the field's
    // last bit. A 9-bit field in an empty message gives 9: two bytes, with the second one still
    // open.
    bit = 8 * static_cast<int>(bytes.size()) + n;
    // The body runs at least once, which is why a zero-width field at a byte boundary still
    // appends an empty byte.
    do {
      Byte(static_cast<int>(v & 0xFF));
      v >>= 8;
      n -= 8;
    } while (n > 0);
  }
};

// Long runs of bit fields, now and then a whole byte, written into buffers only a few bytes
// larger than the message (so that the last fields go the byte-wise way) and read back from a
// buffer of exactly the message's length.
TEST(MsgRoundTrip, BitFieldRunsMatchTheWireModelUpToTheBufferEnd) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; round++) {
    struct Field {
      int kind;  // 0 bits, 1 bit, 2 byte
      uint32_t value;
      int bits;
    };
    std::vector<Field> fields;
    WireModel model;
    const int count = 1 + static_cast<int>(rng() % 120);
    for (int i = 0; i < count; i++) {
      // Of 16 equally likely draws, 12 give a bit field, 2 a single bit and 2 a whole byte.
      const uint32_t r = rng() % 16;
      Field f{r < 12 ? 0 : r < 14 ? 1 : 2, static_cast<uint32_t>(rng()), static_cast<int>(rng() % 33)};
      fields.push_back(f);
      if (f.kind == 0) model.Bits(f.value, f.bits);
      if (f.kind == 1) model.Bit(f.value & 1);
      if (f.kind == 2) model.Byte(static_cast<int>(f.value & 0xFF));
    }
    // The slack is at least 4 because MSG_WriteBits can refuse even a narrow field when fewer than
    // four bytes are free. With 4 to 12 spare bytes the last fields run close to the end of the
    // buffer without overflowing.
    const int slack = 4 + static_cast<int>(rng() % 9);
    std::vector<uint8_t> buf(model.bytes.size() + static_cast<size_t>(slack), 0xEE);
    NetMsg w;
    MSG_Init(&w, buf.data(), static_cast<int>(buf.size()));
    for (const Field& f : fields) {
      if (f.kind == 0) MSG_WriteBits(&w, f.value, f.bits);
      if (f.kind == 1) MSG_WriteBit(&w, static_cast<int>(f.value & 1));
      if (f.kind == 2) MSG_WriteByte(&w, static_cast<int>(f.value & 0xFF));
    }
    const std::string where = "round " + std::to_string(round);
    ASSERT_FALSE(w.overflowed) << where;
    ASSERT_EQ(Bytes(buf.begin(), buf.begin() + w.cursize), model.bytes) << where;
    // Equal bytes do not prove an equal bit position, since unused high bits are zero either way,
    // so the position inside the bit byte is compared separately.
    EXPECT_EQ(MSG_GetUsedBitCount(&w) % 8, model.bit % 8) << where;

    const Bytes wire = model.bytes;  // a separate allocation: ASan sees a read past it
    NetMsg r;
    MSG_InitReadOnly(&r, wire.data(), static_cast<int>(wire.size()));
    MSG_BeginReading(&r);
    for (size_t i = 0; i < fields.size(); i++) {
      const Field& f = fields[i];
      const uint32_t mask = f.bits == 32 ? 0xFFFFFFFFu : (1u << f.bits) - 1u;
      const int got = f.kind == 0 ? static_cast<int>(MSG_ReadBits(&r, f.bits))
                      : f.kind == 1 ? MSG_ReadBit(&r)
                                    : MSG_ReadByte(&r);
      const int expected = static_cast<int>(f.kind == 0 ? f.value & mask : f.kind == 1 ? f.value & 1 : f.value & 0xFF);
      EXPECT_EQ(got, expected) << where << " field " << i;
    }
    EXPECT_FALSE(r.overflowed) << where;
    EXPECT_EQ(r.readcount, r.cursize) << where;
  }
}

TEST(MsgSplit, LongAndDataCrossTheBoundaryInStreamOrder) {
  const uint8_t main[] = {0xAA, 0x04, 0x03};
  const uint8_t rest[] = {0x02, 0x01, 'x', 'y'};
  NetMsg m;
  MSG_InitReadOnlySplit(&m, main, sizeof(main), rest, sizeof(rest));
  MSG_BeginReading(&m);
  EXPECT_EQ(MSG_ReadByte(&m), 0xAA);
  // Two bytes come from each part. The rewind by 4 then moves the position from 5 back to 1,
  // across the boundary into the first part, and the 6-byte block crosses it again.
  EXPECT_EQ(MSG_ReadLong(&m), 0x01020304);
  MSG_RewindBytes(&m, 4);
  uint8_t block[6];
  MSG_ReadData(&m, block, sizeof(block));
  EXPECT_EQ(Bytes(block, block + 6), (Bytes{0x04, 0x03, 0x02, 0x01, 'x', 'y'}));
  EXPECT_EQ(MSG_ReadByte(&m), -1);
  EXPECT_TRUE(m.overflowed);
}

// A write that does not fit writes nothing, leaves the positions and sets the flag.
TEST(MsgOverflow, WritesRefusedAtTheExactEnd) {
  struct Case {
    const char* name;
    int room;  // free bytes before the write
    std::function<void(NetMsg*)> write;
    int written;  // bytes appended when it fits in room + 1 ... or -1 to expect refusal
  };
  // The room needed depends on the call: a 1-bit MSG_WriteBits is refused with three bytes free,
  // while MSG_WriteBit1 succeeds with one. Strings count their terminating zero, so "abc" needs
  // four.
  const Case cases[] = {
      {"byte with 0 free", 0, [](NetMsg* m) { MSG_WriteByte(m, 1); }, -1},
      {"short with 1 free", 1, [](NetMsg* m) { MSG_WriteShort(m, 1); }, -1},
      {"short with 2 free", 2, [](NetMsg* m) { MSG_WriteShort(m, 1); }, 2},
      {"long with 3 free", 3, [](NetMsg* m) { MSG_WriteLong(m, 1); }, -1},
      {"long with 4 free", 4, [](NetMsg* m) { MSG_WriteLong(m, 1); }, 4},
      {"int64 with 7 free", 7, [](NetMsg* m) { MSG_WriteInt64(m, 1); }, -1},
      {"data with one byte short", 4, [](NetMsg* m) { MSG_WriteData(m, "abcde", 5); }, -1},
      {"string with no room for the zero", 3, [](NetMsg* m) { MSG_WriteString(m, "abc"); }, -1},
      {"string exactly fitting", 4, [](NetMsg* m) { MSG_WriteString(m, "abc"); }, 4},
      {"1 bit field with 3 free", 3, [](NetMsg* m) { MSG_WriteBits(m, 1, 1); }, -1},
      {"32 bit field with 4 free", 4, [](NetMsg* m) { MSG_WriteBits(m, 7, 32); }, 4},
      {"single bit with 1 free", 1, [](NetMsg* m) { MSG_WriteBit1(m); }, 1},
      {"single bit with 0 free", 0, [](NetMsg* m) { MSG_WriteBit1(m); }, -1},
      {"angle with 1 free", 1, [](NetMsg* m) { MSG_WriteAngle16(m, 1.0f); }, -1},
  };
  for (const Case& c : cases) {
    uint8_t buf[16];
    std::memset(buf, 0xEE, sizeof(buf));
    NetMsg m;
    // The message may use only 2 + room bytes of the 16. The rest keeps its 0xEE filler, so a
    // write beyond the capacity is caught without leaving the array.
    MSG_Init(&m, buf, 2 + c.room);
    MSG_WriteByte(&m, 0x11);
    MSG_WriteByte(&m, 0x22);
    c.write(&m);
    if (c.written < 0) {
      EXPECT_TRUE(m.overflowed) << c.name;
      EXPECT_EQ(m.cursize, 2) << c.name;
      EXPECT_EQ(m.bit, 0) << c.name;
      // The check starts right after the two good bytes, inside the capacity, so a partly written
      // value counts as a failure too.
      for (int i = 2; i < 16; i++) EXPECT_EQ(buf[i], 0xEE) << c.name << " byte " << i;
    } else {
      EXPECT_FALSE(m.overflowed) << c.name;
      EXPECT_EQ(m.cursize, 2 + c.written) << c.name;
    }
  }
}

TEST(MsgOverflow, ReadsPastTheEndReturnFillValues) {
  const uint8_t wire[] = {0x01, 0x02, 0x03};
  NetMsg m;
  MSG_InitReadOnly(&m, wire, sizeof(wire));

  MSG_BeginReading(&m);
  MSG_ReadByte(&m);
  MSG_ReadByte(&m);
  // Two of the three bytes are consumed, so the short does not fit. It returns -1, and the
  // position stays at 2 instead of moving to the end.
  EXPECT_EQ(MSG_ReadShort(&m), -1);
  EXPECT_EQ(m.readcount, 2);
  EXPECT_TRUE(m.overflowed);

  MSG_BeginReading(&m);
  EXPECT_EQ(MSG_ReadLong(&m), -1);
  EXPECT_EQ(m.readcount, 0);
  // The 64-bit reader gives 0 on failure where the narrower ones give -1, so a caller has to look
  // at the overflowed flag to tell a failure from a real value.
  EXPECT_EQ(MSG_ReadInt64(&m), 0);
  uint8_t block[4];
  MSG_ReadData(&m, block, 4);
  EXPECT_EQ(Bytes(block, block + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(m.readcount, 0);
  // Failed reads consumed nothing, so a later read that fits still returns real data even though
  // an earlier one has set the flag.
  EXPECT_EQ(MSG_ReadShort(&m), 0x0201);
  EXPECT_EQ(MSG_ReadBits(&m, 9), 0xFFFFFFFFu);  // needs two bytes, one is left
  EXPECT_EQ(m.readcount, 2);
  EXPECT_EQ(MSG_ReadBits(&m, 8), 3u);
  // The 8-bit read used up the last byte completely, so no bit is left over and even a single-bit
  // read fails.
  EXPECT_EQ(MSG_ReadBit(&m), -1);
  EXPECT_EQ(MSG_ReadByte(&m), -1);
  EXPECT_TRUE(m.overflowed);

  MSG_BeginReading(&m);
  EXPECT_FALSE(m.overflowed);
}

TEST(MsgStrings, LengthLimitOfWriteString) {
  uint8_t buf[2048];
  NetMsg m;
  MSG_Init(&m, buf, sizeof(buf));
  MSG_WriteString(&m, std::string(1023, 'a').c_str());
  EXPECT_EQ(m.cursize, 1024);
  EXPECT_EQ(buf[1023], 0);
  MSG_Init(&m, buf, sizeof(buf));
  // One character more than the limit of 1023 sends an empty string, a lone zero byte, although
  // the buffer has room for all of it. The overflow flag stays clear, so the caller gets no sign
  // that the text was dropped.
  MSG_WriteString(&m, std::string(1024, 'a').c_str());
  EXPECT_EQ(m.cursize, 1);
  EXPECT_EQ(buf[0], 0);
  EXPECT_FALSE(m.overflowed);
}

TEST(MsgStrings, LongestTextRoundTrips) {
  std::string text(1023, 'k');
  text[100] = '\x92';
  std::string expected = text;
  expected[100] = '\'';
  uint8_t buf[1100];
  NetMsg m;
  MSG_Init(&m, buf, sizeof(buf));
  MSG_WriteString(&m, text.c_str());
  // The extra byte shows that reading the string stops directly behind its terminator.
  MSG_WriteByte(&m, 9);
  MSG_BeginReading(&m);
  EXPECT_EQ(std::string(MSG_ReadString(&m)), expected);
  EXPECT_EQ(MSG_ReadByte(&m), 9);
}

TEST(MsgStrings, LongStringOverflowsWhenItFillsTheBuffer) {
  struct Case {
    const char* text;
    int capacity;
    bool overflowed;
    int cursize;
  };
  // MSG_WriteLongString needs one byte more than the text and its terminator: "abc" takes 4 bytes
  // but fails in a buffer of 4, where MSG_WriteString would succeed. On failure the size returns
  // to 0, so no partial text remains.
  const Case cases[] = {
      {"abc", 5, false, 4},
      {"abc", 4, true, 0},  // the terminator was the last byte that fitted
      {"abcdef", 4, true, 0},
      {"", 2, false, 1},
  };
  for (const Case& c : cases) {
    uint8_t buf[8];
    NetMsg m;
    MSG_Init(&m, buf, c.capacity);
    MSG_WriteLongString(&m, c.text);
    EXPECT_EQ(m.overflowed != 0, c.overflowed) << c.text << " in " << c.capacity;
    EXPECT_EQ(m.cursize, c.cursize) << c.text << " in " << c.capacity;
  }
}

TEST(MsgStrings, ReadRulesPerReader) {
  const uint8_t wire[] = {'5', '0', '%', 0x92, 0, 'a', 'b', '\n', 'c', 0, 'x', '%', 0};
  NetMsg m;
  MSG_InitReadOnly(&m, wire, sizeof(wire));
  MSG_BeginReading(&m);
  // The readers treat text differently: MSG_ReadString turns a percent sign into a dot and 0x92
  // into an apostrophe, MSG_ReadStringLine ends at a newline and consumes it, and
  // MSG_ReadStringToBuffer keeps the percent sign. Each call continues where the one before
  // stopped.
  EXPECT_STREQ(MSG_ReadString(&m), "50.'");
  char line[16];
  EXPECT_STREQ(MSG_ReadStringLine(&m, line, sizeof(line)), "ab");
  char plain[16];
  EXPECT_STREQ(MSG_ReadStringToBuffer(&m, plain, sizeof(plain)), "c");
  EXPECT_STREQ(MSG_ReadStringToBuffer(&m, plain, sizeof(plain)), "x%");
  EXPECT_FALSE(m.overflowed);
}

TEST(MsgStrings, SmallBufferConsumesTheWholeText) {
  const uint8_t wire[] = {'a', 'b', 'c', 'd', 'e', 'f', 0, 'z'};
  NetMsg m;
  MSG_InitReadOnly(&m, wire, sizeof(wire));
  MSG_BeginReading(&m);
  char out[4];
  MSG_ReadStringToBuffer(&m, out, sizeof(out));
  // Six letters and the zero are consumed although only three letters fit in out, so the next
  // value is still read from the right place.
  EXPECT_EQ(m.readcount, 7);
  EXPECT_EQ(std::string(out, 4), std::string("abc\0", 4));
  EXPECT_EQ(MSG_ReadByte(&m), 'z');
}

TEST(MsgStrings, StaticBufferKeepsAtMost16383Characters) {
  std::vector<uint8_t> wire(20000, 'q');
  wire.push_back(0);
  NetMsg m;
  MSG_InitReadOnly(&m, wire.data(), static_cast<int>(wire.size()));
  MSG_BeginReading(&m);
  EXPECT_EQ(std::strlen(MSG_ReadString(&m)), 16383u);
  // The text beyond the limit is skipped rather than left behind: all 20000 characters and the
  // terminator are consumed, with no overflow reported.
  EXPECT_EQ(m.readcount, 20001);
  EXPECT_FALSE(m.overflowed);
}

TEST(MsgStrings, UnterminatedTextEndsAtTheEnd) {
  const uint8_t wire[] = {'a', 'b'};
  NetMsg m;
  MSG_InitReadOnly(&m, wire, sizeof(wire));
  MSG_BeginReading(&m);
  EXPECT_STREQ(MSG_ReadString(&m), "ab");
  // The characters up to the end are still returned, so only the flag reveals the missing
  // terminator.
  EXPECT_TRUE(m.overflowed);
}

TEST(MsgState, RewindDiscardAndCounts) {
  uint8_t buf[16];
  NetMsg m;
  MSG_Init(&m, buf, sizeof(buf));
  MSG_WriteBit1(&m);
  MSG_WriteByte(&m, 7);
  // The message holds two bytes, but seven bits of the bit byte are still free: 16 - 7 = 9.
  // Filling them brings the count to 16 without adding a byte.
  EXPECT_EQ(MSG_GetUsedBitCount(&m), 9);
  MSG_WriteBits(&m, 0x7F, 7);
  EXPECT_EQ(MSG_GetUsedBitCount(&m), 16);

  MSG_BeginReading(&m);
  MSG_ReadByte(&m);
  // Rewinding by more than has been read stops at the start instead of going negative.
  MSG_RewindBytes(&m, 5);
  EXPECT_EQ(m.readcount, 0);

  MSG_ReadByte(&m);
  // Discarding cuts cursize down to the read position and raises the overflow flag, so every later
  // whole-byte read fails.
  MSG_DiscardRemaining(&m);
  EXPECT_TRUE(m.overflowed);
  EXPECT_EQ(m.cursize, 1);
  EXPECT_EQ(MSG_ReadByte(&m), -1);

  uint8_t copy[16];
  std::memset(copy, 0, sizeof(copy));
  // Eight bytes are requested, but cursize is now 1, so one is copied. The 7 still lying in buf[1]
  // must not appear in the copy.
  MSG_CopyWrittenData(&m, copy, 8);
  EXPECT_EQ(copy[0], 0xFF);
  EXPECT_EQ(copy[1], 0);

  MSG_ClearLastEntityNum(&m);
  EXPECT_EQ(m.lastEntityRef, -1);
}

TEST(MsgState, DiscardInsideTheContinuationStaysInBounds) {
  std::vector<uint8_t> main{0xFF};
  std::vector<uint8_t> rest{0xFF, 0xFF, 0xFF};
  NetMsg m;
  MSG_InitReadOnlySplit(&m, main.data(), 1, rest.data(), 3);
  MSG_BeginReading(&m);
  MSG_ReadShort(&m);
  // The short takes one byte from each part, and this bit opens byte 2. The discard drops byte 3,
  // but the seven bits left in the open byte stay readable.
  EXPECT_EQ(MSG_ReadBit(&m), 1);
  MSG_DiscardRemaining(&m);
  EXPECT_EQ(MSG_ReadBits(&m, 3), 7u);  // the rest of the bit byte already taken
  EXPECT_EQ(MSG_ReadByte(&m), -1);
  EXPECT_TRUE(m.overflowed);
}

TEST(MsgState, BitsForValue) {
  // The result is the position of the highest set bit plus one, so 255 needs 8 bits and 256 needs
  // 9. Zero needs none.
  const std::pair<uint32_t, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {0x7FFFFFFF, 31}, {0xFFFFFFFF, 32}};
  for (auto [v, bits] : cases) EXPECT_EQ(MSG_BitsForValue(v), bits) << v;
}

TEST(MsgState, InitReadOnlyKeepsTheReadStateUntilBeginReading) {
  const uint8_t wire[] = {1};
  NetMsg m;
  std::memset(&m, 0, sizeof(m));
  // Both flags are set beforehand to show which call clears which: the init call resets
  // altCompression, but overflowed survives until MSG_BeginReading.
  m.overflowed = 1;
  m.altCompression = 1;
  MSG_InitReadOnly(&m, wire, 1);
  EXPECT_TRUE(m.overflowed);
  EXPECT_EQ(m.altCompression, 0);
  EXPECT_EQ(m.readOnly, 1);
  MSG_BeginReading(&m);
  EXPECT_FALSE(m.overflowed);
}

TEST(MsgCleanString, CopiesForSending) {
  struct Case {
    const char* src;
    int size;
    const char* out;
    int kept;
  };
  // The size includes the terminator, so a size of 3 keeps two characters. The return value counts
  // the characters kept, without the zero.
  const Case cases[] = {
      {"100%", 10, "100.", 4},
      {"100%", 3, "10", 2},
      {"it\x92s", 8, "it's", 4},
      {"", 4, "", 0},
  };
  for (const Case& c : cases) {
    char out[16];
    EXPECT_EQ(Com_CopyCleanString(c.src, out, c.size), c.kept) << c.src;
    EXPECT_STREQ(out, c.out) << c.src;
  }
}

}  // namespace
