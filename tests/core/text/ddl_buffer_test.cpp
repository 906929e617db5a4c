/*
 * Builds small definitions with DDLDefBuilder, binds byte buffers to them and checks the exact
 * bytes, the values read back and the error text. DDL_BufferInit writes the header and fills the
 * DDLContext that later calls use; typed calls also need a DDLState, found by member name from the
 * root. Offsets given to DDL_ReadBits and DDL_WriteBits start after the header, while
 * ReferenceBits and the write callback count from the first bit of the buffer. Error text collects
 * in DDL_TestWorld, so tests that expect one exact message need it empty beforehand.
 */
#include "core/text/ddl_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ddl_test_support.h"

namespace {

constexpr uint8_t kSections12 = DDL_FLAG_CHECKSUM | DDL_FLAG_CODEVERSION | DDL_FLAG_DDLCHECKSUM;

TEST(DDLHeaderTest, ChecksumCodeVersionAndDefinitionChecksumMakeTwelveBytes) {
  DDL_TestReset();
  DDLDefBuilder builder("mp/h.ddl", 0x1234, kSections12, 0, 0, 0xA1B2C3D4u);
  builder.Add(0, {.name = "v", .type = DDL_UINT_TYPE, .bits = 8});
  const DDLDef* def = builder.Build();
  ASSERT_EQ(def->headerByteSize, 12);
  // The 0xEE fill shows that DDL_BufferInit sets the bytes itself, including the data byte, which
  // must come out as 0.
  std::vector<uint8_t> buffer(def->byteSize, 0xEE);
  DDLContext context{};
  ASSERT_TRUE(DDL_BufferInit(buffer.data(), def->byteSize, def, &context, nullptr, nullptr));
  // Version in two bytes, checksum in four that are still zero, code version in two, definition
  // checksum in four, then one data byte. Numbers are stored low byte first, so 0x1234 appears as
  // 0x34, 0x12.
  const uint8_t expected[13] = {0x34, 0x12, 0, 0, 0, 0, 5, 0, 0xD4, 0xC3, 0xB2, 0xA1, 0};
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end()),
            std::vector<uint8_t>(expected, expected + 13));
  EXPECT_EQ(DDL_GetHeaderSection(DDL_SECTION_CHECKSUM, &context), buffer.data() + 2);
  EXPECT_EQ(DDL_GetHeaderSection(DDL_SECTION_CODEVERSION, &context), buffer.data() + 6);
  EXPECT_EQ(DDL_GetHeaderSection(DDL_SECTION_DDLCHECKSUM, &context), buffer.data() + 8);
  // A section whose flag is not in the definition has no address, even though its neighbours
  // exist.
  EXPECT_EQ(DDL_GetHeaderSection(DDL_SECTION_USERFLAGS, &context), nullptr);
  EXPECT_EQ(DDL_GetBufferVersion(&context), 0x1234);
  uint16_t code = 0;
  uint32_t checksum = 0;
  EXPECT_TRUE(DDL_GetCodeVersion(def, &context, &code));
  EXPECT_EQ(code, 5);
  EXPECT_TRUE(DDL_GetStoredChecksum(def, &context, &checksum));
  EXPECT_EQ(checksum, 0xA1B2C3D4u);
  EXPECT_EQ(DDL_GetBufferVersion(nullptr), 0);
}

// A section starts where the sizes of those before it end, whatever values they hold. The
// no-padding section takes no bytes, so it shares position 16 with the reserve section that
// follows it.
TEST(DDLHeaderTest, SectionsFollowTheFixedOrder) {
  DDL_TestReset();
  DDLDefBuilder builder("mp/h.ddl", 1, 0x3F, 3, 8);
  builder.Add(0, {.name = "v", .type = DDL_UINT_TYPE, .bits = 8});
  const DDLDef* def = builder.Build();
  std::vector<uint8_t> buffer(def->byteSize);
  DDLContext context{};
  ASSERT_TRUE(DDL_BufferInit(buffer.data(), def->byteSize, def, &context, nullptr, nullptr));
  // version 2, checksum 4, codeversion 2, userflags 8, nopadding 0, reserve 3, ddlchecksum 4
  const int positions[DDL_SECTION_COUNT] = {2, 6, 8, 16, 16, 19};
  for (int s = 0; s < DDL_SECTION_COUNT; s++) {
    EXPECT_EQ(DDL_GetHeaderSection(s, &context), buffer.data() + positions[s]) << s;
  }
  // The last section starts at 19 and takes 4 bytes.
  EXPECT_EQ(def->headerByteSize, 23);

  DDL_TestWorld().errors.clear();
  DDLContext small = context;
  // Only the length in the copied context shrinks. The reserve section starts at byte 16, past a
  // length of 10, so the lookup must fail instead of returning a pointer outside the stated
  // buffer.
  small.len = 10;
  EXPECT_EQ(DDL_GetHeaderSection(DDL_SECTION_RESERVE, &small), nullptr);
  EXPECT_EQ(DDL_TestWorld().errors, "DDL: Invalid ddl context when looking up flag 4\n");
}

TEST(DDLHeaderTest, UserFlagsAndReserveBytesStayInTheirSections) {
  DDL_TestReset();
  // Two reserve bytes and two bytes of user flags: the flags lie in bytes 2 and 3, the reserve in
  // 4 and 5, and the data starts at 6.
  DDLDefBuilder builder("mp/h.ddl", 1, DDL_FLAG_USERFLAGS | DDL_FLAG_RESERVE, 2, 2);
  builder.Add(0, {.name = "v", .type = DDL_UINT_TYPE, .bits = 8});
  const DDLDef* def = builder.Build();
  std::vector<uint8_t> buffer(def->byteSize);
  DDLContext context{};
  ASSERT_TRUE(DDL_BufferInit(buffer.data(), def->byteSize, def, &context, nullptr, nullptr));
  EXPECT_TRUE(DDL_SetUserFlag(&context, 9, true));
  EXPECT_EQ(buffer[3], 0x02);  // bit 9 of the little-endian word
  bool flag = false;
  EXPECT_TRUE(DDL_GetUserFlag(&context, 9, &flag));
  EXPECT_TRUE(flag);
  // Two bytes hold flags 0 to 15, so 16 is the first one refused.
  EXPECT_FALSE(DDL_SetUserFlag(&context, 16, true));
  EXPECT_FALSE(DDL_GetUserFlag(&context, -1, &flag));
  EXPECT_TRUE(DDL_SetReserveByte(&context, 1, 0x7A));
  EXPECT_EQ(buffer[5], 0x7A);
  uint8_t byte = 0;
  EXPECT_TRUE(DDL_GetReserveByte(&context, 1, &byte));
  EXPECT_EQ(byte, 0x7A);
  // Reserve index 2 would fall on buffer[6], the data byte that the last check expects to be
  // untouched.
  EXPECT_FALSE(DDL_SetReserveByte(&context, 2, 1));
  EXPECT_FALSE(DDL_GetReserveByte(&context, -1, &byte));
  EXPECT_EQ(buffer[6], 0);  // the data byte after the header
}

// A plain bit-by-bit reference over the buffer, independent of the reader's byte paths.
uint64_t ReferenceBits(const std::vector<uint8_t>& buffer, int position, int count) {
  // Bit k of the result comes from buffer bit position + k, with the lowest bit of each byte
  // first. The caller keeps the range inside the buffer, as nothing here checks it. The cast comes
  // before the shift because k reaches 63, too far for an int.
  uint64_t value = 0;
  for (int k = 0; k < count; k++) {
    int bit = position + k;
    value |= static_cast<uint64_t>((buffer[bit / 8] >> (bit % 8)) & 1) << k;
  }
  return value;
}

// Holds 24 data bytes behind the header, 28 bytes in all. The context points into the vector, so
// tests may refill the buffer but must not make it reallocate.
class DDLBitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DDL_TestReset();
    builder.Add(0, {.name = "data", .type = DDL_UINT_TYPE, .bits = 8, .arraySize = 24});
    def = builder.Build();
    buffer.assign(def->byteSize, 0);
    ASSERT_TRUE(DDL_BufferInit(buffer.data(), def->byteSize, def, &context, nullptr, nullptr));
  }
  // Data bit 0 is therefore buffer bit 32, the amount added wherever ReferenceBits is used.
  DDLDefBuilder builder{"mp/bits.ddl", 1, DDL_FLAG_CODEVERSION};  // 4-byte header
  const DDLDef* def = nullptr;
  std::vector<uint8_t> buffer;
  DDLContext context{};
};

// The ranges cover whole bytes, parts of one byte and values across several. The 64 bits from
// offset 1 touch nine bytes, more than a single 64-bit load can deliver.
TEST_F(DDLBitsTest, ValuesAreLeastSignificantBitFirst) {
  struct Case {
    uint32_t offset;
    uint32_t count;
    uint64_t value;
  } cases[] = {{0, 8, 0xA5},
               {8, 16, 0xBEEF},
               {3, 5, 0x15},
               {6, 3, 5},
               {13, 19, 0x5A5A5},
               {1, 64, 0x8123456789ABCDEFull},
               {64, 64, 0xFEDCBA9876543210ull},
               {7, 1, 1},
               {70, 33, 0x1F0F0F0F1ull}};
  for (const Case& c : cases) {
    // Clears the data only; the header stays, so the check on its 32 bits can tell whether a write
    // reached back into it.
    std::fill(buffer.begin() + def->headerByteSize, buffer.end(), 0);
    ASSERT_TRUE(DDL_WriteBits(&context, c.offset, c.count, 0, c.value));
    // The reference reads the bytes without DDL_ReadBits. A round trip alone would pass if writer
    // and reader shared the same wrong bit order.
    EXPECT_EQ(ReferenceBits(buffer, 32 + c.offset, c.count), c.value) << c.offset;
    EXPECT_EQ(DDL_ReadBits(&context, c.offset, c.count, 0), c.value) << c.offset;
    // Nothing outside the range was touched.
    EXPECT_EQ(ReferenceBits(buffer, 0, 32), 0x00050001u) << c.offset;
    for (uint32_t bit = 32; bit < 8 * buffer.size(); bit++) {
      if (bit < 32 + c.offset || bit >= 32 + c.offset + c.count) {
        ASSERT_EQ(ReferenceBits(buffer, static_cast<int>(bit), 1), 0u)
            << c.offset << " bit " << bit;
      }
    }
  }
}

TEST_F(DDLBitsTest, AThreeBitValueAcrossTwoBytesKeepsItsNeighbours) {
  // Assigning the same size keeps the vector's storage, so the pointer in the context stays valid.
  // The ones make a wrongly cleared neighbour visible.
  buffer.assign(buffer.size(), 0xFF);
  ASSERT_TRUE(DDL_WriteBits(&context, 6, 3, 0, 5));
  EXPECT_EQ(DDL_ReadBits(&context, 6, 3, 0), 5u);
  // data bits 6,7 of byte 4 and bit 0 of byte 5: 5 = 101b -> bit6 1, bit7 0, bit8 1.
  EXPECT_EQ(buffer[4], 0x7F);
  EXPECT_EQ(buffer[5], 0xFF);
  // 2 is 010b: bit 6 becomes 0, bit 7 becomes 1 and the first bit of the next byte becomes 0,
  // which gives 0xBF and 0xFE.
  ASSERT_TRUE(DDL_WriteBits(&context, 6, 3, 0, 2));
  EXPECT_EQ(buffer[4], 0xBF);
  EXPECT_EQ(buffer[5], 0xFE);
}

TEST_F(DDLBitsTest, UsedBitsMaskAlignedValues) {
  // The fourth argument is the number of used bits: 5 keeps the low five of 0xFFFF and stores
  // zeros in the other eleven. Zero means that no mask is applied.
  ASSERT_TRUE(DDL_WriteBits(&context, 0, 16, 5, 0xFFFF));
  EXPECT_EQ(DDL_ReadBits(&context, 0, 16, 0), 0x1Fu);
  // Setting the bytes directly gets round the mask on writing, so the next read shows that reading
  // masks as well.
  buffer[4] = 0xFF;
  buffer[5] = 0xFF;
  EXPECT_EQ(DDL_ReadBits(&context, 0, 16, 5), 0x1Fu);
  EXPECT_EQ(DDL_ReadBits(&context, 0, 16, 16), 0xFFFFu);
  uint8_t source[3] = {0x12, 0x34, 0x56};
  // The source is low byte first, 0x563412 as a number, and 16 used bits leave 0x3412. The later
  // write of 12 bits at offset 3 takes the low 12 bits, 0x412.
  ASSERT_TRUE(DDL_WriteBitsFromBuffer(&context, 16, 24, 16, source));
  EXPECT_EQ(DDL_ReadBits(&context, 16, 24, 0), 0x3412u);
  ASSERT_TRUE(DDL_WriteBitsFromBuffer(&context, 3, 12, 0, source));
  EXPECT_EQ(DDL_ReadBits(&context, 3, 12, 0), 0x412u);
}

TEST_F(DDLBitsTest, RangesOutsideTheBufferAreRefused) {
  // 24 data bytes: bits 0..191.
  std::vector<uint8_t> before = buffer;
  // 185 + 8 is 193, one bit past the 192 available.
  EXPECT_FALSE(DDL_WriteBits(&context, 185, 8, 0, 0xFF));
  // In 32 bits this offset plus 32 wraps to 16, which would look like a valid end. The read at
  // 0xFFFFFFFF below wraps in the same way.
  EXPECT_FALSE(DDL_WriteBits(&context, 0xFFFFFFF0u, 32, 0, 1));
  uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(DDL_WriteBitsFromBuffer(&context, 184, 16, 0, source));
  // A refused write must store nothing, not even the part that would have fitted.
  EXPECT_EQ(buffer, before);
  buffer.back() = 0xAB;
  EXPECT_EQ(DDL_ReadBits(&context, 184, 8, 0), 0xABu);
  EXPECT_EQ(DDL_ReadBits(&context, 185, 8, 0), 0u);
  EXPECT_EQ(DDL_ReadBits(&context, 0xFFFFFFFFu, 64, 0), 0u);
  EXPECT_NE(DDL_TestWorld().errors.find("outside the 28-byte buffer"), std::string::npos);
  DDLContext none{};
  EXPECT_EQ(DDL_ReadBits(&none, 0, 8, 0), 0u);
  EXPECT_FALSE(DDL_WriteBits(&none, 0, 8, 0, 1));
  EXPECT_EQ(DDL_ReadBits(nullptr, 0, 8, 0), 0u);
}

// Write callback: userData has to be the address of a vector of exactly this pair type, since the
// cast is unchecked. Offset and count are in bits.
void RecordWrite(DDLContext*, void* userData, uint32_t offset, uint32_t count) {
  static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(userData)->push_back({offset, count});
}

// A definition of every leaf type; the fixture binds a fresh buffer with a write recorder.
class DDLTypedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DDL_TestReset();
    // The enum is added first because the color member needs its index.
    colors = builder.AddEnum("colors", {"red", "green", "blue"});
    builder.Add(0, {.name = "flag", .type = DDL_UINT_TYPE, .bits = 1});
    builder.Add(0, {.name = "byte", .type = DDL_BYTE_TYPE, .bits = 8});
    builder.Add(0, {.name = "short", .type = DDL_SHORT_TYPE, .bits = 16});
    // The limit of 5 is smaller than the 7 bits the member occupies, so a typed write keeps five
    // bits while the member still fills seven.
    builder.Add(0, {.name = "small", .type = DDL_UINT_TYPE, .bits = 7, .limitSize = 5});
    builder.Add(0, {.name = "signed", .type = DDL_INT_TYPE, .bits = 8, .limitSize = 5});
    builder.Add(0, {.name = "int", .type = DDL_INT_TYPE, .bits = 32});
    builder.Add(0, {.name = "wide", .type = DDL_UINT64_TYPE, .bits = 64});
    builder.Add(0, {.name = "float", .type = DDL_FLOAT_TYPE, .bits = 32});
    builder.Add(0, {.name = "text", .type = DDL_STRING_TYPE, .bits = 64});
    builder.Add(0, {.name = "fixed", .type = DDL_FIXEDPOINT_TYPE, .bits = 12, .fractionBits = 4});
    builder.Add(0, {.name = "color", .type = DDL_ENUM_TYPE, .bits = 2, .externalIndex = colors});
    builder.Add(0, {.name = "gap", .type = DDL_PAD_TYPE, .bits = 5});
    builder.Add(0, {.name = "list", .type = DDL_UINT_TYPE, .bits = 4, .arraySize = 3});
    def = builder.Build();
    buffer.assign(def->byteSize, 0);
    // The callback keeps the address of writes, which lives as long as the fixture. Tests that
    // count entries clear it first, so that only their own writes are counted.
    ASSERT_TRUE(DDL_BufferInit(buffer.data(), def->byteSize, def, &context, RecordWrite, &writes));
  }

  // Starts again from the root on each call, so lookups do not depend on one another. The state
  // refers to the definition and not to a buffer, so it can be kept across writes. An unknown name
  // records a failure but still returns a state.
  DDLState At(const char* name) {
    DDLState root;
    DDLState state{};
    DDL_StateInit(&root, def);
    EXPECT_TRUE(DDL_StateMoveToName(&root, &state, name)) << name;
    return state;
  }

  // Two version bytes, two code-version bytes and one byte of user flags make a 5-byte header.
  DDLDefBuilder builder{"mp/typed.ddl", 7, DDL_FLAG_CODEVERSION | DDL_FLAG_USERFLAGS, 0, 1};
  int colors = 0;
  const DDLDef* def = nullptr;
  std::vector<uint8_t> buffer;
  DDLContext context{};
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};

TEST_F(DDLTypedTest, WritesReadBack) {
  DDLState s;
  // The assignment yields s itself, so its address outlives the expression and the next line reads
  // through the same state.
  EXPECT_TRUE(DDL_SetBool(&(s = At("flag")), &context, true));
  EXPECT_TRUE(DDL_GetBool(&s, &context));
  EXPECT_TRUE(DDL_SetByte(&(s = At("byte")), &context, 0xC8));
  EXPECT_EQ(DDL_GetByte(&s, &context), 0xC8);
  EXPECT_TRUE(DDL_SetShort(&(s = At("short")), &context, -1234));
  EXPECT_EQ(DDL_GetShort(&s, &context), -1234);
  EXPECT_TRUE(DDL_SetUInt(&(s = At("small")), &context, 0x7F));
  EXPECT_EQ(ReferenceBits(buffer, 8 * def->headerByteSize + s.offset, 7), 0x1Fu);
  EXPECT_EQ(DDL_GetUInt(&s, &context), 0x1Fu);
  // The raw write passes 0 used bits and so gets round the member's limit, putting ones in all
  // seven bits.
  ASSERT_TRUE(DDL_WriteBits(&context, s.offset, 7, 0, 0x7F));
  EXPECT_EQ(DDL_GetUInt(&s, &context), 0x7Fu);  // an unaligned read keeps every bit
  EXPECT_TRUE(DDL_SetInt(&(s = At("signed")), &context, -3));
  EXPECT_EQ(DDL_GetInt(&s, &context), -3);
  // As a signed number, five bits reach from -16 to 15, so this is the upper end.
  EXPECT_TRUE(DDL_SetInt(&s, &context, 15));
  EXPECT_EQ(DDL_GetInt(&s, &context), 15);
  EXPECT_TRUE(DDL_SetInt(&(s = At("int")), &context, INT32_MIN));
  EXPECT_EQ(DDL_GetInt(&s, &context), INT32_MIN);
  EXPECT_TRUE(DDL_SetUInt64(&(s = At("wide")), &context, 0xF00DFACECAFEBEEFull));
  EXPECT_EQ(DDL_GetUInt64(&s, &context), 0xF00DFACECAFEBEEFull);
  EXPECT_TRUE(DDL_SetFloat(&(s = At("float")), &context, -2.75f));
  EXPECT_EQ(DDL_GetFloat(&s, &context), -2.75f);
  EXPECT_TRUE(DDL_SetFixedFloat(&(s = At("fixed")), &context, 1.5f));
  EXPECT_EQ(ReferenceBits(buffer, 8 * def->headerByteSize + s.offset, 12), 24u);  // 1.5 * 16
  EXPECT_EQ(DDL_GetFixedFloat(&s, &context), 1.5f);
  EXPECT_TRUE(DDL_SetFixedFloat(&s, &context, 2.99f));  // truncated: 47 / 16
  EXPECT_EQ(DDL_GetFixedFloat(&s, &context), 2.9375f);
  EXPECT_TRUE(DDL_SetEnum(&(s = At("color")), &context, "blue"));
  EXPECT_STREQ(DDL_GetEnumName(&s, &context), "blue");
  // The stored value is the position of the name in the list, counted from 0.
  EXPECT_EQ(DDL_GetUInt(&s, &context), 2u);
  EXPECT_EQ(DDL_TestWorld().errors, "");
}

TEST_F(DDLTypedTest, StringsAreCutToTheMember) {
  DDLState text = At("text");
  uint32_t base = def->headerByteSize + text.offset / 8;  // text is byte-aligned here
  ASSERT_EQ(text.offset % 8, 0u);
  // The fill shows how far a string write goes: three characters and the terminator are 32 bits,
  // and the remaining four bytes keep their z.
  memset(buffer.data() + base, 'z', 8);
  writes.clear();
  EXPECT_TRUE(DDL_SetString(&text, &context, "abc"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data() + base), 8),
            std::string("abc\0zzzz", 8));
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].second, 32u);
  EXPECT_STREQ(DDL_GetString(&text, &context), "abc");

  // Eight characters fill the member and leave no room for a terminator. The reader has to stop at
  // the member's size, and the byte that follows must stay 0.
  EXPECT_TRUE(DDL_SetString(&text, &context, "123456789"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data() + base), 8), "12345678");
  EXPECT_EQ(buffer[base + 8], 0u);
  EXPECT_STREQ(DDL_GetString(&text, &context), "12345678");
  EXPECT_EQ(DDL_TestWorld().errors,
            "DDL: '123456789' too long. Can be up to 8 chars but was 9 chars. Truncating.\n");
  EXPECT_TRUE(DDL_SetString(&text, &context, "ABCDEFGH"));
  EXPECT_STREQ(DDL_GetString(&text, &context), "ABCDEFGH");
}

// DDL_GetString returns a pointer into a ring of shared buffers, so a result lasts only until the
// ring comes round. Code that needs the text for longer has to copy it.
TEST_F(DDLTypedTest, StringReadsRotateThroughSharedBuffers) {
  DDLState text = At("text");
  ASSERT_TRUE(DDL_SetString(&text, &context, "first"));
  const char* first = DDL_GetString(&text, &context);
  ASSERT_TRUE(DDL_SetString(&text, &context, "second"));
  for (int i = 0; i < DDL_STRING_BUFFER_COUNT - 1; i++) DDL_GetString(&text, &context);
  EXPECT_STREQ(first, "first");  // 63 later reads leave it alone
  // This read completes the round and reuses the buffer that first points to.
  DDL_GetString(&text, &context);
  EXPECT_STREQ(first, "second");
}

TEST_F(DDLTypedTest, EveryWriteNotifiesWithTheBufferBit) {
  DDLState s = At("short");
  writes.clear();
  // Clears the modified flag, so that finding it set below can only come from this one write.
  // Setting the flag causes no callback of its own, since writes holds a single entry.
  buffer[4] = 0;  // the user-flags byte, after version and code version
  ASSERT_TRUE(DDL_SetShort(&s, &context, 1));
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].first, 8 * static_cast<uint32_t>(def->headerByteSize) + s.offset);
  EXPECT_EQ(writes[0].second, 16u);
  bool modified = false;
  EXPECT_TRUE(DDL_GetUserFlag(&context, 0, &modified));
  EXPECT_TRUE(modified);
}

// The cases also fix the order of the checks: list is not a leaf, yet with a null buffer only the
// buffer is reported. The getters and setters go through the same refusal and answer 0, an empty
// string or false.
TEST_F(DDLTypedTest, LeafAccessIsChecked) {
  DDLContext nullBuffer = context;
  nullBuffer.buff = nullptr;
  DDLState invalid = At("byte");
  invalid.isValid = 0;
  DDLState root;
  DDL_StateInit(&root, def);
  // Has a member with the same name and type, so only the definition behind the state tells the
  // two apart.
  DDLDefBuilder other("mp/other.ddl", 1);
  other.Add(0, {.name = "byte", .type = DDL_BYTE_TYPE, .bits = 8});
  DDLState foreign;
  DDL_StateInit(&foreign, other.Build());
  ASSERT_TRUE(DDL_StateMoveToName(&foreign, &foreign, "byte"));
  DDLState beyond = At("byte");
  // The first bit past the definition; valid offsets end one below it.
  beyond.offset = static_cast<uint32_t>(def->bitSize);
  DDLState list = At("list");
  DDLState gap = At("gap");
  struct Case {
    const DDLState* state;
    const DDLContext* context;
    std::string message;
  } cases[] = {
      {&list, nullptr, "DDL: Tried to use a null buffer\n"},
      {&list, &nullBuffer, "DDL: Tried to use a null buffer\n"},
      {&invalid, &context, "DDL: Invalid member\n"},
      {&root, &context, "DDL: Invalid member\n"},
      {&foreign, &context, "DDL: Incompatible state/context pair.\n"},
      {&list, &context, "DDL: Member 'list' is not a leaf\n"},
      {&beyond, &context,
       "DDL: Member 'byte' offset (" + std::to_string(def->bitSize) + ") out of DDL range (" +
           std::to_string(def->bitSize) + ").\n"},
      {&gap, &context,
       "DDL: Member 'gap' in 'root' is a pad member and cannot be accessed. Offset: " +
           std::to_string(gap.offset) + ".\n"},
  };
  for (const Case& c : cases) {
    // The comparison is with the whole collected text, so messages from the previous case must go
    // first.
    DDL_TestWorld().errors.clear();
    EXPECT_FALSE(DDL_CheckLeafAccess(c.state, c.context));
    EXPECT_EQ(DDL_TestWorld().errors, c.message);
    EXPECT_EQ(DDL_GetUInt(c.state, c.context), 0u);
    EXPECT_STREQ(DDL_GetString(c.state, c.context), "");
    EXPECT_FALSE(DDL_SetUInt(c.state, const_cast<DDLContext*>(c.context), 1));
  }
}

TEST_F(DDLTypedTest, SettersByTypeAndFromText) {
  struct Case {
    const char* member;
    const char* text;
    const char* dumped;  // the value read back, as text
  } cases[] = {{"byte", "300", "44"},
               {"short", "-7", "-7"},
               {"small", "9", "9"},
               {"int", "-123456", "-123456"},
               {"wide", "18446744073709551615", "18446744073709551615"},
               {"float", "0.5", "0.5"},
               {"fixed", "3.25", "3.25"},
               {"text", "hi", "hi"},
               {"color", "green", "green"}};
  // A byte keeps the value modulo 256, so "300" reads back as 300 - 256 = 44.
  for (const Case& c : cases) {
    DDLState s = At(c.member);
    ASSERT_TRUE(DDL_SetFromString(&s, &context, c.text)) << c.member;
    std::string got;
    switch (s.member->type) {
      case DDL_BYTE_TYPE:
        got = std::to_string(DDL_GetByte(&s, &context));
        break;
      case DDL_SHORT_TYPE:
        got = std::to_string(DDL_GetShort(&s, &context));
        break;
      case DDL_UINT_TYPE:
        got = std::to_string(DDL_GetUInt(&s, &context));
        break;
      case DDL_INT_TYPE:
        got = std::to_string(DDL_GetInt(&s, &context));
        break;
      case DDL_UINT64_TYPE:
        got = std::to_string(DDL_GetUInt64(&s, &context));
        break;
      case DDL_FLOAT_TYPE:
        // std::to_string prints six decimals, so "0.500000" is cut to the three characters of the
        // table; the fixed-point case keeps four.
        got = std::to_string(DDL_GetFloat(&s, &context)).substr(0, 3);
        break;
      case DDL_FIXEDPOINT_TYPE:
        got = std::to_string(DDL_GetFixedFloat(&s, &context)).substr(0, 4);
        break;
      case DDL_STRING_TYPE:
        got = DDL_GetString(&s, &context);
        break;
      case DDL_ENUM_TYPE:
        got = DDL_GetEnumName(&s, &context);
        break;
    }
    EXPECT_EQ(got, c.dumped) << c.member;
  }
  DDLValue value;
  // The value is passed as raw bits, and the member's type decides how they are stored; a numeric
  // conversion would give about 1.08e9 instead.
  value.u64 = 0x40490FDBu;  // pi as float bits
  DDLState f = At("float");
  EXPECT_TRUE(DDL_SetValueByType(&f, &context, value));
  EXPECT_EQ(DDL_GetFloat(&f, &context), 3.14159274f);
  DDLState root;
  DDL_StateInit(&root, def);
  EXPECT_FALSE(DDL_SetValueByType(&root, &context, value));
  DDLState gap = At("gap");
  EXPECT_FALSE(DDL_SetValueByType(&gap, &context, value));
}

TEST_F(DDLTypedTest, UnknownEnumNamesAreRefused) {
  DDLState color = At("color");
  ASSERT_TRUE(DDL_SetEnum(&color, &context, "green"));
  std::vector<uint8_t> before = buffer;
  // Names match by exact case, and an empty name is refused like an unknown one. Each refusal
  // leaves the stored green in place.
  for (const char* name : {"purple", "", "GREEN"}) {
    DDL_TestWorld().errors.clear();
    EXPECT_FALSE(DDL_SetEnum(&color, &context, name));
    EXPECT_EQ(DDL_TestWorld().errors,
              std::string("DDL: Invalid enum \"") + name + "\" tried to be set.\n");
    EXPECT_FALSE(DDL_SetFromString(&color, &context, name));
  }
  EXPECT_FALSE(DDL_SetEnum(&color, &context, nullptr));
  EXPECT_EQ(buffer, before);
  EXPECT_STREQ(DDL_GetEnumName(&color, &context), "green");
  // A stored index past the enum reads as no name.
  ASSERT_TRUE(DDL_SetUInt(&color, &context, 3));
  // Two bits can hold 3, but the three names end at index 2.
  EXPECT_STREQ(DDL_GetEnumName(&color, &context), "");
}

// A definition that claims fewer bytes than its members need never reads or writes past the
// buffer it is given.
TEST(DDLBadDefinitionTest, MembersPastTheBufferAreRefused) {
  DDL_TestReset();
  DDLDefBuilder builder("mp/bad.ddl", 1);
  builder.Add(0, {.name = "head", .type = DDL_UINT_TYPE, .bits = 8});
  builder.Add(0, {.name = "tail", .type = DDL_UINT64_TYPE, .bits = 64});
  builder.Add(0, {.name = "text", .type = DDL_STRING_TYPE, .bits = 512});
  DDLDef* def = builder.Build();
  // The members need 73 bytes, but the definition now claims 4. Its bitSize keeps the built value,
  // so the member offsets still look valid and the refusal has to come from the buffer's own
  // bounds.
  def->byteSize = 4;
  std::vector<uint8_t> buffer(4);
  DDLContext context{};
  ASSERT_TRUE(DDL_BufferInit(buffer.data(), 4, def, &context, nullptr, nullptr));
  DDLState root, s;
  DDL_StateInit(&root, def);
  ASSERT_TRUE(DDL_StateMoveToName(&root, &s, "tail"));
  // All ones, so that even one byte stored before the refusal would show in the final comparison.
  EXPECT_FALSE(DDL_SetUInt64(&s, &context, ~0ull));
  EXPECT_EQ(DDL_GetUInt64(&s, &context), 0u);
  ASSERT_TRUE(DDL_StateMoveToName(&root, &s, "text"));
  EXPECT_FALSE(DDL_SetString(&s, &context, "long enough to run off the end"));
  EXPECT_STREQ(DDL_GetString(&s, &context), "");
  // Only the version, 1 in two bytes, is set; the two bytes after it are still zero.
  EXPECT_EQ(buffer, std::vector<uint8_t>({1, 0, 0, 0}));
}

}  // namespace
