// The byte buffer's typed serialisation: every writer's bytes typed, untyped and measured, the
// readers over received bytes, growth, wrapped memory and the bounded cursor helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "online/services/foundation/qv_byte_buffer.h"
#include "qv_test_support.h"

namespace {

using q7test::QvBytes;
using q7test::QvCounts;
using q7test::QvHex;

// Every test that creates a qvByteBuffer runs on this fixture, and two of them read QvCounts() to
// check its blocks and allocations. The cursor tests at the end use plain TEST, because
// qvBufferCursor works on arrays they hold themselves.
class QvByteBufferTest : public q7test::QvMemoryTest {};

// One row drives four runs: typed and untyped, each into a real buffer and into a measuring one.
// The expected bytes are hex text, so an empty string means success without output, while null
// means the write returns false.
struct WriteCase {
  const char* name;
  // A std::function rather than a member pointer, so that a row can chain several writes, as the
  // array row does, or capture the test's own arrays.
  std::function<bool(qvByteBuffer&)> write;
  const char* typed;    // null: the typed write fails
  const char* untyped;  // null: the untyped write fails and writes nothing
};

// A typed write puts one tag byte before the little-endian value: UInt32 5 becomes 08 05 00 00 00,
// and an untyped buffer gets the last four bytes alone. An unset value is the single tag 14 when
// typed. Untyped there is no tag to carry that meaning, so the write has to fail.
TEST_F(QvByteBufferTest, EveryWriterTypedUntypedAndMeasured) {
  // Ten characters against a maximum of 4: the maximum includes the 0 byte, so three characters
  // remain and 61 62 63 00 is written.
  const char tenCharacters[] = "abcdefghij";
  const uint8_t three[] = {1, 2, 3};
  // The unset marker of each integer type here is its largest value, so that value cannot be sent
  // as a number. For Float32 it is 2^31, whereas NaN passes through as an ordinary value with its
  // four bytes.
  const WriteCase cases[] = {
      {"UInt32", [](qvByteBuffer& b) { return b.writeUInt32(5); }, "0805000000", "05000000"},
      {"Int32", [](qvByteBuffer& b) { return b.writeInt32(-2); }, "07feffffff", "feffffff"},
      {"Int32 unset", [](qvByteBuffer& b) { return b.writeInt32(0x7FFFFFFF); }, "14", nullptr},
      {"UInt32 unset", [](qvByteBuffer& b) { return b.writeUInt32(0xFFFFFFFFu); }, "14", nullptr},
      {"Int64 unset", [](qvByteBuffer& b) { return b.writeInt64(0x7FFFFFFFFFFFFFFFll); }, "14", nullptr},
      {"UInt64 unset", [](qvByteBuffer& b) { return b.writeUInt64(~0ull); }, "14", nullptr},
      {"UInt64", [](qvByteBuffer& b) { return b.writeUInt64(0x0102030405060708ull); }, "0a0807060504030201", "0807060504030201"},
      {"Int64", [](qvByteBuffer& b) { return b.writeInt64(-1); }, "09ffffffffffffffff", "ffffffffffffffff"},
      {"Float32", [](qvByteBuffer& b) { return b.writeFloat32(0.5f); }, "0d0000003f", "0000003f"},
      {"Float32 unset is 2^31", [](qvByteBuffer& b) { return b.writeFloat32(2147483648.0f); }, "14", nullptr},
      {"Float32 NaN is a value",
       [](qvByteBuffer& b) { return b.writeFloat32(std::numeric_limits<float>::quiet_NaN()); }, "0d0000c07f", "0000c07f"},
      {"Bool", [](qvByteBuffer& b) { return b.writeBool(true); }, "0101", "01"},
      {"Char8", [](qvByteBuffer& b) { return b.writeChar8(-1); }, "02ff", "ff"},
      {"UChar8", [](qvByteBuffer& b) { return b.writeUChar8(200); }, "03c8", "c8"},
      {"Int16", [](qvByteBuffer& b) { return b.writeInt16(-2); }, "05feff", "feff"},
      {"UInt16", [](qvByteBuffer& b) { return b.writeUInt16(0x1234); }, "063412", "3412"},
      {"String", [](qvByteBuffer& b) { return b.writeString("abc", 16); }, "1061626300", "61626300"},
      {"String cut to its maximum",
       [&](qvByteBuffer& b) { return b.writeString(tenCharacters, 4); }, "1061626300", "61626300"},
      {"String with maximum 0", [](qvByteBuffer& b) { return b.writeString("abc", 0); }, "1000", "00"},
      {"String unset", [](qvByteBuffer& b) { return b.writeString(nullptr, 16); }, "14", nullptr},
      {"Blob", [&](qvByteBuffer& b) { return b.writeBlob(three, 3); }, "130803000000010203", "03000000010203"},
      {"NoType", [](qvByteBuffer& b) { return b.writeNoType(); }, "00", ""},
      {"Array of two UInt64, then typed again",
       [](qvByteBuffer& b) {
         // The header is 6e, which is 100 plus the UInt64 tag 10, then a tagged UInt32 with the
         // size in bytes (2 * 8 = 16), then the count 2 without a tag. Elements go untagged even
         // in a typed buffer. writeArrayEnd restores the earlier mode rather than switching tags
         // on: the closing 5 has its tag in the typed run and none in the untyped one.
         return b.writeArrayStart(QV_TYPE_UINT64, 2, 8) && b.writeUInt64(1) && b.writeUInt64(2) &&
                (b.writeArrayEnd(), b.writeUInt32(5));
       },
       "6e081000000002000000" "0100000000000000" "0200000000000000" "0805000000",
       "6e081000000002000000" "0100000000000000" "0200000000000000" "05000000"},
  };
  for (const WriteCase& c : cases) {
    for (bool typed : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (typed ? " typed" : " untyped"));
      const char* expected = typed ? c.typed : c.untyped;
      // 64 bytes is more than the longest row needs (31, the typed array), so a failure here comes
      // from the value and not from lack of room.
      qvByteBuffer buffer(64, typed);
      // Capacity 0 makes a measuring buffer: writes into it store nothing and add up the size they
      // would need.
      qvByteBuffer measured(0u, typed);
      EXPECT_EQ(c.write(buffer), expected != nullptr);
      // Measuring has to refuse the same values as writing, otherwise a size computed first would
      // not match the write that follows.
      EXPECT_EQ(c.write(measured), expected != nullptr);
      const std::string bytes = expected ? expected : "";
      EXPECT_EQ(QvHex(buffer), bytes);
      // A measuring buffer reports the needed size as its capacity. Two hex digits are one byte,
      // so "0805000000" has to measure 5, and a refused write 0.
      EXPECT_EQ(measured.getCapacity(), bytes.size() / 2);
    }
  }
}

TEST_F(QvByteBufferTest, AFullBufferFailsAndNeverGrows) {
  // Four bytes are one too few for a typed UInt32, which takes a tag and four value bytes.
  qvByteBuffer buffer(4, true);
  // The tag fits, the value does not: the tag stays, the value's bytes are not written.
  EXPECT_FALSE(buffer.writeUInt32(5));
  // A failed typed write is not rolled back. A caller that tries again after making room would
  // leave this stray tag in front of the new one.
  EXPECT_EQ(QvHex(buffer), "08");
  // Two bytes remain after this second tag, and "abc" with its 0 byte needs four.
  EXPECT_FALSE(buffer.writeString("abc", 16));
  EXPECT_EQ(QvHex(buffer), "0810");
  const uint8_t two[] = {1, 2};
  EXPECT_TRUE(buffer.writeRaw(two, 2));
  EXPECT_FALSE(buffer.writeRaw(two, 1));
  // Even a blob of no bytes needs room for its header, so it fails on a full buffer. The check
  // below shows that nothing already written was disturbed.
  EXPECT_FALSE(buffer.writeBlob(two, 0));
  EXPECT_EQ(buffer.getCapacity(), 4u);
  EXPECT_EQ(QvHex(buffer), "08100102");
  // Reserving space writes nothing but moves on.
  qvByteBuffer reserve(4, false);
  // A null source means "reserve": the write position moves by 3 and the bytes there are left as
  // they are, for the caller to fill later.
  EXPECT_TRUE(reserve.writeRaw(nullptr, 3));
  EXPECT_EQ(reserve.getDataSize(), 3u);
}

TEST_F(QvByteBufferTest, ABufferOfReceivedBytesReadsToItsEnd) {
  const std::vector<uint8_t> bytes = QvBytes("00112233445566778899");
  qvByteBuffer received(bytes.data(), 10, false);
  // The data size counts what was written through this object, so it is 0 for received bytes.
  // Reads are bounded by the capacity instead, here 10.
  EXPECT_EQ(received.getDataSize(), 0u);
  uint8_t out[10] = {};
  EXPECT_TRUE(received.readRawAt(out, 4));
  // A null destination skips: 44 and 55 are passed over, which is why out[4] and out[5] keep their
  // zeros in the comparison below.
  EXPECT_TRUE(received.readRawAt(nullptr, 2));
  EXPECT_TRUE(received.readRawAt(out + 6, 4));
  EXPECT_EQ(QvHex(out, 10), "00112233" + std::string("0000") + "66778899");
  // 4 + 2 + 4 bytes have used up the ten, so even one more is refused.
  EXPECT_FALSE(received.readRawAt(out, 1));
  // A measuring buffer has nothing to read.
  qvByteBuffer measured(0u, false);
  // The write is counted but stored nowhere, so the read that follows must fail even though the
  // buffer has a size by now.
  measured.writeUInt32(1);
  EXPECT_FALSE(measured.readRawAt(out, 1));
}

// A row gives received bytes, the reader to run on them and three outcomes: the result, the
// destination afterwards, and how far the read position moved. The last matters on failure too,
// since a reader that rejects a value has already consumed the tag.
struct ReadCase {
  const char* name;
  const char* bytes;
  std::function<bool(qvByteBuffer&, std::string&)> read;
  bool ok;
  const char* value;  // what the reader stored, as text
  uint32_t consumed;
};

// Turns a reader such as readUInt32 into the common signature of the table, with T deduced from
// the reader's parameter.
template <class T>
std::function<bool(qvByteBuffer&, std::string&)> Reads(bool (qvByteBuffer::*reader)(T&)) {
  return [reader](qvByteBuffer& b, std::string& out) {
    // 77 is a marker: if it is still there after a failed read, the reader stored nothing.
    T value = T(77);
    const bool ok = (b.*reader)(value);
    // The 8-bit types are promoted to int here, so a Char8 of -1 prints as "-1" and not as a
    // character.
    out = std::to_string(value);
    return ok;
  };
}

TEST_F(QvByteBufferTest, TypedReadersCheckTagsAndStoreOnlyWholeValues) {
  // "080500" shows the rule for short input: the tag is read, the four value bytes are not all
  // there, so the position stops at 1 and not at 3, and 77 stays. A wrong tag, the unset tag and a
  // compressed section's tag likewise cost one byte. With no bytes at all, nothing is consumed.
  const ReadCase cases[] = {
      {"UInt32", "0805000000", Reads(&qvByteBuffer::readUInt32), true, "5", 5},
      {"Int32 on a UInt32 tag", "0805000000", Reads(&qvByteBuffer::readInt32), false, "77", 1},
      {"an unset value", "14", Reads(&qvByteBuffer::readUInt32), false, "77", 1},
      {"a value cut short", "080500", Reads(&qvByteBuffer::readUInt32), false, "77", 1},
      {"a compressed section is never decoded", "16080000000008040000000802000000aabb",
       Reads(&qvByteBuffer::readUInt32), false, "77", 1},
      {"nothing left", "", Reads(&qvByteBuffer::readUInt32), false, "77", 0},
      {"Int64", "09feffffffffffffff", Reads(&qvByteBuffer::readInt64), true, "-2", 9},
      {"UInt64", "0a0807060504030201", Reads(&qvByteBuffer::readUInt64), true, "72623859790382856", 9},
      {"Int16", "05feff", Reads(&qvByteBuffer::readInt16), true, "-2", 3},
      {"UInt16", "063412", Reads(&qvByteBuffer::readUInt16), true, "4660", 3},
      {"Char8", "02ff", Reads(&qvByteBuffer::readChar8), true, "-1", 2},
      {"UChar8", "03c8", Reads(&qvByteBuffer::readUChar8), true, "200", 2},
      {"Bool of any non-zero byte", "0107", Reads(&qvByteBuffer::readBool), true, "1", 2},
      {"Float32", "0d0000003f",
       [](qvByteBuffer& b, std::string& out) {
         // 7 plays the part of the marker here. std::to_string prints six decimals, hence
         // "0.500000" for 0.5.
         float v = 7;
         const bool ok = b.readFloat32(v);
         out = std::to_string(v);
         return ok;
       },
       true, "0.500000", 5},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = QvBytes(c.bytes);
    qvByteBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    std::string value;
    EXPECT_EQ(c.read(buffer, value), c.ok);
    EXPECT_EQ(value, c.value);
    // getData() stays at the start of the bytes, so the difference is the number of bytes
    // consumed.
    EXPECT_EQ(buffer.getReadPointer() - buffer.getData(), c.consumed);
  }
}

// A run of Int32 or UInt32 values leaves what as many single reads leave: the values read, the
// position, and the failure at the first value that does not read.
TEST_F(QvByteBufferTest, ARunOf32BitValuesReadsAsSingleReadsWould) {
  // The table holds no expected values. They come from reading the same bytes one value at a time,
  // so a row needs only its input and how the run is to be read.
  struct RunCase {
    const char* name;
    const char* bytes;
    bool typed;
    bool unsignedValues;
    // At most 3, since both arrays below have four slots and the fourth shows whether a run writes
    // past its count.
    uint32_t count;
  };
  // In the row with a wrong tag in the middle, the first value 1 is stored in five bytes, then the
  // tag 08 is consumed and rejected. The position ends at 6, and the two later slots keep 77.
  const RunCase cases[] = {
      {"three tagged", "070100000007020000000703000000", true, false, 3},
      {"fewer asked than there are", "070100000007020000000703000000", true, false, 2},
      {"none asked", "0701000000", true, false, 0},
      {"a wrong tag in the middle", "070100000008020000000703000000", true, false, 3},
      {"an unset value", "07010000001407030000", true, false, 3},
      {"the last cut short", "0701000000070200", true, false, 2},
      {"nothing left", "", true, false, 1},
      {"untagged", "010000000200000003000000", false, false, 3},
      {"untagged cut short", "0100000002000000030000", false, false, 3},
      {"three tagged UInt32", "0801000000080200000008ffffff7f", true, true, 3},
      {"an Int32 among UInt32", "080100000007020000000803000000", true, true, 3},
      {"an unset UInt32", "08010000001408030000", true, true, 3},
      {"UInt32 cut short", "08010000000802", true, true, 2},
      {"untagged UInt32", "01000000feffffff", false, true, 2},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = QvBytes(c.bytes);
    qvByteBuffer single(bytes.data(), static_cast<uint32_t>(bytes.size()), c.typed);
    uint32_t expected[4] = {77, 77, 77, 77};
    bool expectedOk = true;
    // Stops at the first failure, as a caller reading one by one would, so the remaining slots of
    // expected keep their marker.
    for (uint32_t i = 0; i < c.count && expectedOk; i++)
      expectedOk = c.unsignedValues ? single.readUInt32(expected[i])
                                    : single.readInt32(reinterpret_cast<int32_t&>(expected[i]));
    qvByteBuffer run(bytes.data(), static_cast<uint32_t>(bytes.size()), c.typed);
    uint32_t values[4] = {77, 77, 77, 77};
    // The run may take the bytes in one go, but it has to stop at the same value with the same
    // result. The cast is allowed because the signed and unsigned forms of one integer type may
    // alias.
    EXPECT_EQ(c.unsignedValues ? run.readUInt32s(values, c.count)
                               : run.readInt32s(reinterpret_cast<int32_t*>(values), c.count),
              expectedOk);
    // All four slots are compared, so a value stored after the failure, or beyond the count, shows
    // up as well.
    EXPECT_EQ(std::vector<uint32_t>(values, values + 4), std::vector<uint32_t>(expected, expected + 4));
    EXPECT_EQ(run.getReadPointer() - run.getData(), single.getReadPointer() - single.getData());
  }
}

TEST_F(QvByteBufferTest, StringsAreConsumedWholeAndCutToTheDestination) {
  // Three strings: "abcdef" in 8 bytes with its tag and 0 byte, "ab" in 4, and a last tag with
  // nothing behind it.
  const std::vector<uint8_t> bytes = QvBytes("10616263646566001061620010");
  qvByteBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  // Filled with x and without a 0 byte, so the terminator that EXPECT_STREQ needs has to come from
  // readString.
  char cut[4] = {'x', 'x', 'x', 'x'};
  EXPECT_TRUE(buffer.readString(cut, sizeof(cut)));
  EXPECT_STREQ(cut, "abc");
  // The whole string is consumed although only three characters fitted. Otherwise the next read
  // would take 'd' for a tag.
  EXPECT_EQ(buffer.getReadPointer() - buffer.getData(), 8);
  // Size 0 stores nothing at all, before the destination least of all.
  char guard[4] = {'x', 'x', 'x', 'x'};
  // The destination starts in the middle of guard, so a terminator stored at index size - 1, which
  // would wrap for size 0, lands where the check sees it.
  EXPECT_TRUE(buffer.readString(guard + 2, 0));
  EXPECT_EQ(std::string(guard, 4), "xxxx");
  EXPECT_EQ(buffer.getReadPointer() - buffer.getData(), 12);
  // A string without its 0 byte stores nothing.
  char rest[8] = "zzzzzzz";
  EXPECT_FALSE(buffer.readString(rest, sizeof(rest)));
  EXPECT_STREQ(rest, "zzzzzzz");
}

TEST_F(QvByteBufferTest, AStringWithoutADestinationReadsOnlyItsTag) {
  const std::vector<uint8_t> bytes = QvBytes("106100");
  qvByteBuffer buffer(bytes.data(), 3, true);
  // The call succeeds with the position on the first character, so 61 and 00 are still unread. A
  // caller passing null has to consume them itself before the next typed read.
  EXPECT_TRUE(buffer.readString(nullptr, 16));
  EXPECT_EQ(buffer.getReadPointer() - buffer.getData(), 1);
}

TEST_F(QvByteBufferTest, ABlobReadIntoLessRoomLeavesTheRestUnread) {
  const std::vector<uint8_t> bytes = QvBytes("1308050000000102030405");
  qvByteBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  uint8_t two[2] = {};
  // The size goes in as the room and comes back as the length of the blob, here 5. It can
  // therefore exceed what was stored and must not be used as the number of valid bytes in the
  // destination.
  uint32_t size = sizeof(two);
  EXPECT_TRUE(buffer.readBlob(two, size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(QvHex(two, 2), "0102");
  uint8_t rest[3];
  // The three bytes that did not fit come next in the buffer. A typed read at this point would
  // take 03 for a tag.
  EXPECT_TRUE(buffer.readRawAt(rest, 3));
  EXPECT_EQ(QvHex(rest, 3), "030405");
  EXPECT_FALSE(buffer.readRawAt(rest, 1));
}

TEST_F(QvByteBufferTest, AnAllocatedBlobBelongsToTheCallerAndALengthBeyondTheBytesAllocatesNothing) {
  const std::vector<uint8_t> whole = QvBytes("130803000000aabbcc");
  qvByteBuffer buffer(whole.data(), static_cast<uint32_t>(whole.size()), true);
  void* block = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(buffer.readBlobAlloc(block, length));
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(QvHex(block, 3), "aabbcc");
  // The block outlives the read and is not freed by the buffer, so each successful readBlobAlloc
  // needs this call.
  qvMemory::deallocate(block);

  // 2 GiB announced with two bytes behind it: refused before any allocation.
  const std::vector<uint8_t> lying = QvBytes("130800000080aabb");
  qvByteBuffer answer(lying.data(), static_cast<uint32_t>(lying.size()), true);
  // Taken after the buffer and its input exist, so that only an allocation made by readBlobAlloc
  // can change the count.
  const int allocations = QvCounts().allocations;
  // The pointer still holds the freed block's address. Clearing it makes the null check below
  // meaningful.
  block = nullptr;
  EXPECT_FALSE(answer.readBlobAlloc(block, length));
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(QvCounts().allocations, allocations);
}

TEST_F(QvByteBufferTest, ArrayHeadersCheckTheirElementTagAndLeaveTheBufferUntypedUntilTheEnd) {
  // An array of two UInt64 values, a tagged UInt32 5 after it, and finally 6d alone, which is 100
  // plus the Int64 tag 9.
  const std::vector<uint8_t> bytes =
      QvBytes("6e081000000002000000" "0100000000000000" "0200000000000000" "0805000000" "6d");
  qvByteBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  uint32_t count = 99;
  EXPECT_TRUE(buffer.readArrayStart(QV_TYPE_UINT64, count));
  EXPECT_EQ(count, 2u);
  // The elements carry no tags, so the buffer has to read untyped until readArrayEnd. Without that
  // call the tag of the UInt32 behind the array would be read as part of its value.
  EXPECT_FALSE(buffer.isTyped());
  uint64_t first = 0;
  uint64_t second = 0;
  EXPECT_TRUE(buffer.readUInt64(first));
  EXPECT_TRUE(buffer.readUInt64(second));
  buffer.readArrayEnd();
  EXPECT_TRUE(buffer.isTyped());
  uint32_t after = 0;
  EXPECT_TRUE(buffer.readUInt32(after));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(after, 5u);
  // An Int64 array's header where UInt64 elements are expected.
  EXPECT_FALSE(buffer.readArrayStart(QV_TYPE_UINT64, count));
  // A refused header has switched the mode as well, so readArrayEnd is needed after a failure too.
  EXPECT_FALSE(buffer.isTyped());
  buffer.readArrayEnd();
  // Nothing left: no count.
  count = 99;
  EXPECT_FALSE(buffer.readArrayStart(QV_TYPE_UINT64, count));
  // The count is set to 0 and does not keep its 99, so a loop over it does nothing even if the
  // result was ignored.
  EXPECT_EQ(count, 0u);
}

TEST_F(QvByteBufferTest, GrowingKeepsContentsAndPositions) {
  qvByteBuffer buffer(4, false);
  EXPECT_TRUE(buffer.writeUInt32(0x44332211));
  uint8_t first[2];
  EXPECT_TRUE(buffer.readRawAt(first, 2));
  // The argument is added to the capacity, not the new capacity itself: 4 + 4 = 8.
  EXPECT_TRUE(buffer.growBuffer(4));
  EXPECT_EQ(buffer.getCapacity(), 8u);
  // The read position is kept as an offset, 2, into whichever block now holds the contents. A
  // pointer taken with getData() before growing should be fetched again.
  EXPECT_EQ(buffer.getReadPointer() - buffer.getData(), 2);
  EXPECT_TRUE(buffer.writeUInt32(0x88776655));
  EXPECT_EQ(QvHex(buffer), "1122334455667788");
  // One live block after growing means that the old one was not left behind.
  EXPECT_EQ(QvCounts().liveBlocks, 1);
  // A measuring buffer grows into a real one of the extra bytes.
  qvByteBuffer measured(0u, true);
  // The new capacity is exactly the five bytes of one typed UInt32, so the first write below fits
  // and the second does not.
  EXPECT_TRUE(measured.growBuffer(5));
  EXPECT_TRUE(measured.writeUInt32(1));
  EXPECT_FALSE(measured.writeUInt32(1));
  // A reset leaves an empty block of the new capacity.
  EXPECT_TRUE(buffer.resetCapacity(2));
  EXPECT_EQ(buffer.getCapacity(), 2u);
  EXPECT_EQ(buffer.getDataSize(), 0u);
  EXPECT_FALSE(buffer.writeUInt32(1));
}

TEST_F(QvByteBufferTest, AWrappedBufferWritesIntoCallerMemoryAndNeverGrowsResetsOrFreesIt) {
  uint8_t memory[6] = {};
  {
    // Held through the base type, so the refusals below are those a caller gets that does not know
    // the memory is wrapped.
    qvReference<qvByteBuffer> wrap(new qvWrapBuffer(memory, sizeof(memory)));
    EXPECT_FALSE(wrap->isTyped());
    EXPECT_TRUE(wrap->writeUInt32(0x04030201));
    EXPECT_FALSE(wrap->growBuffer(16));
    EXPECT_FALSE(wrap->resetCapacity(16));
    // Four bytes and two fill the six exactly, and the single byte after them is refused.
    EXPECT_TRUE(wrap->writeUInt16(0x0605));
    EXPECT_FALSE(wrap->writeUChar8(7));
  }
  // Read after the buffer is gone: the caller's memory is still there with what was written.
  EXPECT_EQ(QvHex(memory, 6), "010203040506");
}

// Buffers kept to one thread: each thread has one block for them, a second buffer alive at the
// same time gets another, the block comes back with the last reference (also one dropped on
// another thread, as a static writer's is at exit), and the buffer works as any wrap buffer.
TEST_F(QvByteBufferTest, OneThreadWrapBuffersReuseTheirThreadsBlock) {
  uint8_t memory[4] = {};
  // Kept for comparing addresses, because the object it points to is released at the end of the
  // block below.
  qvWrapBuffer* first = nullptr;
  {
    qvReference<qvByteBuffer> a(qvWrapBuffer::makeOnThisThread(memory, sizeof(memory)));
    // A copy shares the object and raises its count to 2. The block may only come back once both
    // references are gone.
    qvReference<qvByteBuffer> copy = a;
    first = static_cast<qvWrapBuffer*>(a.get());
    EXPECT_EQ(a->getReferenceCount(), 2u);
    qvReference<qvByteBuffer> b(qvWrapBuffer::makeOnThisThread(memory, sizeof(memory)));
    EXPECT_NE(b.get(), a.get()) << "the thread's block is in use";
    EXPECT_TRUE(a->writeUInt16(0x0201));
    copy.reset();
    EXPECT_EQ(a->getReferenceCount(), 1u);
  }
  EXPECT_EQ(QvHex(memory, 2), "0102");
  qvReference<qvByteBuffer> again(qvWrapBuffer::makeOnThisThread(memory, sizeof(memory)));
  EXPECT_EQ(again.get(), first) << "the block came back";
  // The join matters: it makes the release on the other thread complete before this thread asks
  // for its block again.
  std::thread([&] { again.reset(); }).join();
  qvReference<qvByteBuffer> third(qvWrapBuffer::makeOnThisThread(memory, sizeof(memory)));
  EXPECT_EQ(third.get(), first) << "a release elsewhere returns it too";
  qvWrapBuffer* other = nullptr;
  std::thread([&] {
    qvReference<qvByteBuffer> there(qvWrapBuffer::makeOnThisThread(memory, sizeof(memory)));
    other = static_cast<qvWrapBuffer*>(there.get());
  }).join();
  // third still holds this thread's block here, so a different address cannot be a matter of
  // memory freed and handed out again.
  EXPECT_NE(other, first) << "another thread has a block of its own";
}

TEST_F(QvByteBufferTest, TypeNamesCutToTheirRoom) {
  struct Case {
    int tag;
    uint32_t size;
    const char* name;
  };
  // Tags below 0 read as NoType and 24 as unknown. Several tags share a name, 16 and 17 as well as
  // 19 and 22. The last row has room for 4, which leaves "Flo" and its 0 byte.
  const Case cases[] = {{0, 16, "NoType"},   {8, 16, "UInt32"},  {12, 16, "RangeUInt32"},
                        {16, 16, "String"},  {17, 16, "String"}, {18, 16, "MultiByteString"},
                        {19, 16, "Blob"},    {20, 16, "NaN"},    {22, 16, "Blob"},
                        {23, 16, "StructData"}, {24, 16, "Unknown Type"}, {-3, 16, "NoType"},
                        {13, 4, "Flo"}};
  for (const Case& c : cases) {
    char name[16];
    // The x filling makes a missing terminator visible.
    memset(name, 'x', sizeof(name));
    qvByteBuffer::getTypeName(c.tag, name, c.size);
    EXPECT_STREQ(name, c.name) << c.tag;
  }
}

TEST(QvBufferCursorTest, WritesAndReadsStayWithinTheirBufferOrOnlyMeasure) {
  uint8_t record[6] = {};
  const uint8_t four[] = {1, 2, 3, 4};
  uint32_t next = 0;
  EXPECT_TRUE(qvBufferCursor::write(record, 6, 2, next, four, 4));
  EXPECT_EQ(next, 6u);
  EXPECT_FALSE(qvBufferCursor::write(record, 6, 3, next, four, 4));
  // next is set even when the write is refused, to where it would have ended (3 + 4 = 7), so a
  // caller can learn the size it needs.
  EXPECT_EQ(next, 7u);
  // The sum 0xFFFFFFFE + 4 wraps to 2 in 32 bits. A check that only compared the end with the size
  // 6 would let this through.
  EXPECT_FALSE(qvBufferCursor::write(record, 6, 0xFFFFFFFEu, next, four, 4));
  // A null buffer measures: nothing is stored, the size 0 is ignored, and next becomes 10 + 4.
  EXPECT_TRUE(qvBufferCursor::write(nullptr, 0, 10, next, four, 4));
  EXPECT_EQ(next, 14u);
  uint8_t back[4] = {};
  EXPECT_TRUE(qvBufferCursor::read(record, 6, 2, next, back, 4));
  EXPECT_EQ(QvHex(back, 4), "01020304");
  EXPECT_FALSE(qvBufferCursor::read(record, 6, 4, next, back, 4));
  EXPECT_TRUE(qvBufferCursor::advance(record, 6, 2, next, 4));
  EXPECT_FALSE(qvBufferCursor::advance(record, 6, 3, next, 4));
  // Null means measuring for write but is refused by advance, so a measuring pass cannot use
  // advance to step over bytes.
  EXPECT_FALSE(qvBufferCursor::advance(nullptr, 6, 0, next, 1));
  EXPECT_TRUE(qvBufferCursor::rewind(record, 6, 4, next, 4));
  EXPECT_EQ(next, 0u);
  // 3 - 4 would lie before the start of the record.
  EXPECT_FALSE(qvBufferCursor::rewind(record, 6, 3, next, 4));
}

TEST(QvBufferCursorTest, CompactNumbersTakeOneByteBelow128AndTwoUpTo15Bits) {
  struct Case {
    uint16_t value;
    const char* bytes;  // null: refused
  };
  // Below 128 the byte is the number. Above that the high byte comes first with its top bit set as
  // the mark of a second byte: 0x1234 gives 0x12 | 0x80 = 0x92, then 0x34. The mark takes the 16th
  // bit, which is why 0x8000 is refused.
  const Case cases[] = {{0, "00"},      {5, "05"},      {127, "7f"}, {128, "8080"},
                        {0x1234, "9234"}, {0x7FFF, "ffff"}, {0x8000, nullptr}};
  for (const Case& c : cases) {
    uint8_t out[2] = {};
    uint32_t next = 0;
    EXPECT_EQ(qvBufferCursor::writeCompactUInt16(out, 2, 0, next, c.value), c.bytes != nullptr) << c.value;
    if (!c.bytes) continue;
    EXPECT_EQ(QvHex(out, next), c.bytes) << c.value;
    uint16_t value = 0;
    uint32_t readTo = 0;
    // next is the encoded length, 1 or 2, and serves as the size of the buffer here, so the reader
    // gets no byte more than was written.
    EXPECT_TRUE(qvBufferCursor::readCompactUInt16(out, next, 0, readTo, value));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(readTo, next);
  }
  // The second byte of a two-byte number past the end.
  const uint8_t cut[] = {0x92};
  uint16_t value = 0;
  uint32_t next = 0;
  EXPECT_FALSE(qvBufferCursor::readCompactUInt16(cut, 1, 0, next, value));
  uint8_t one[1];
  EXPECT_FALSE(qvBufferCursor::writeCompactUInt16(one, 1, 0, next, 0x1234));
}

}  // namespace
