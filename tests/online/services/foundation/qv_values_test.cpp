// The middleware's small value types: shared strings, the generators, account ids, session keys
// and Base64, the last three against the test services' Python code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/foundation/qv_base64.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_random.h"
#include "online/services/foundation/qv_session_key.h"
#include "online/services/foundation/qv_string.h"
#include "qv_test_support.h"

namespace {

using q7test::QvBytes;
using q7test::QvCounts;
using q7test::QvHex;
using q7test::QvRunTestPeer;

class QvStringTest : public q7test::QvMemoryTest {};

TEST_F(QvStringTest, CopiesShareOneBlockAndEmptyStringsNone) {
  qvString empty;
  qvString alsoEmpty("");
  qvString fromNull(nullptr);
  EXPECT_EQ(QvCounts().allocations, 0);
  EXPECT_EQ(empty.getBuffer(), alsoEmpty.getBuffer());
  EXPECT_TRUE(fromNull == "");
  qvString text("lobby");
  qvString copy = text;
  EXPECT_EQ(copy.getBuffer(), text.getBuffer());
  EXPECT_EQ(QvCounts().liveBlocks, 1);
  EXPECT_EQ(copy.getLength(), 5u);
  EXPECT_TRUE(copy == "lobby");
  EXPECT_TRUE(copy != "Lobby");
  EXPECT_TRUE(copy == qvString("lobby", 5));
  EXPECT_FALSE(copy == qvString("lob", 3));
}

TEST_F(QvStringTest, AShorterTextReusesAnUnsharedBlockAndLeavesASharedOneAlone) {
  qvString text("a text of some length");
  const char* block = text.getBuffer();
  text = "short";
  EXPECT_EQ(text.getBuffer(), block);
  EXPECT_TRUE(text == "short");
  EXPECT_EQ(text.getLength(), 5u);
  EXPECT_EQ(QvCounts().allocations, 1);

  qvString other = text;
  text = "changed";
  EXPECT_NE(text.getBuffer(), other.getBuffer());
  EXPECT_TRUE(other == "short");
  EXPECT_TRUE(text == "changed");
  // A text from inside the string's own block.
  text = text.getBuffer() + 3;
  EXPECT_TRUE(text == "nged");
  // 64 characters do not fit a block of 64 bytes with their terminator.
  const std::string long64(64, 'x');
  text = long64.c_str();
  EXPECT_EQ(text.getLength(), 64u);
  EXPECT_TRUE(text == long64.c_str());
  text = other;
  EXPECT_EQ(text.getBuffer(), other.getBuffer());
}

// A static block is never counted, freed or written over: its holders take a block of their own
// for a new text, on any thread.
TEST_F(QvStringTest, AStaticBlockIsSharedUncountedAndNeverWrittenOver) {
  static qvStaticString<6> literal = {{0, 5, 0}, "match"};
  {
    qvString text(literal);
    qvString copy = text;
    EXPECT_EQ(copy.getBuffer(), literal.characters);
    EXPECT_EQ(copy.getLength(), 5u);
    EXPECT_TRUE(copy == "match");
    text = "lobby";
    EXPECT_NE(text.getBuffer(), literal.characters);
    EXPECT_TRUE(text == "lobby");
    copy = "";
    EXPECT_EQ(QvCounts().allocations, 1);
  }
  EXPECT_STREQ(literal.characters, "match");
  EXPECT_EQ(literal.header.referenceCount, 0u);
  EXPECT_EQ(literal.header.capacity, 0u);
}

TEST(QvRandomTest, TheMinimalStandardSequenceAndItsZeroSeed) {
  qvRandom one(1);
  EXPECT_EQ(one.next(), 16807u);
  EXPECT_EQ(one.next(), 282475249u);
  uint32_t last = 0;
  for (int i = 3; i <= 10000; i++) last = one.next();
  EXPECT_EQ(last, 1043618065u);
  qvRandom zero(0);
  EXPECT_EQ(zero.getState(), 12195257u);
  zero.setSeed(7);
  EXPECT_EQ(zero.getState(), 7u);
}

TEST(QvRandomTest, AgreesWithTheTestServicesGenerator) {
  for (uint32_t seed : {0u, 2u, 0x7FFFFFFEu, 123456789u}) {
    const std::vector<std::string> expected = QvRunTestPeer("qvcrypto.py", "lehmer " + std::to_string(seed) + " 200");
    ASSERT_EQ(expected.size(), 200u);
    qvRandom random(seed);
    for (const std::string& value : expected) ASSERT_EQ(std::to_string(random.next()), value) << seed;
  }
  // Bytes are the low bytes of successive values.
  qvRandom bytes(1);
  uint8_t out[2];
  bytes.nextBytes(out, 2);
  EXPECT_EQ(out[0], 16807u & 0xFF);
  EXPECT_EQ(out[1], 282475249u & 0xFF);
}

TEST(QvSystemRandomTest, FillsFromTheSystemSource) {
  uint8_t a[32] = {};
  uint8_t b[32] = {};
  EXPECT_TRUE(qvSystemRandom::fill(a, sizeof(a)));
  EXPECT_TRUE(qvSystemRandom::fill(b, sizeof(b)));
  EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
  EXPECT_NE(qvSystemRandom::nextUInt64(), qvSystemRandom::nextUInt64());
}

class QvAccountIdTest : public q7test::QvMemoryTest {};

TEST_F(QvAccountIdTest, TypedFormAndRoundTrip) {
  struct Case {
    const char* type;
    uint64_t id;
    const char* bytes;
  };
  const Case cases[] = {
      {"steam", 5, "0a0500000000000000" "1073746561" "6d00"},
      {"pc", 5, "0a0500000000000000" "10706300"},
      {"", 0x1122334455667788ull, "0a8877665544332211" "1000"},
      // Nine characters at most.
      {"abcdefghijkl", 1, "0a0100000000000000" "10616263646566676869" "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const qvAccountId id(c.id, c.type);
    qvByteBuffer buffer(64, true);
    ASSERT_TRUE(id.serialize(buffer));
    EXPECT_EQ(QvHex(buffer), c.bytes);
    EXPECT_EQ(id.getSerializedSize(), buffer.getDataSize());
    qvByteBuffer received(buffer.getData(), buffer.getDataSize(), true);
    qvAccountId back;
    ASSERT_TRUE(back.deserialize(received));
    EXPECT_TRUE(back == id);
  }
}

TEST_F(QvAccountIdTest, EqualityNeedsBothPartsAndAFailedReadChangesNothing) {
  const qvAccountId steam(5, "steam");
  EXPECT_TRUE(steam == qvAccountId(5, "steam"));
  EXPECT_TRUE(steam != qvAccountId(5, "pc"));
  EXPECT_TRUE(steam != qvAccountId(6, "steam"));
  EXPECT_TRUE(qvAccountId(5) == qvAccountId(5, ""));
  qvAccountId assigned;
  assigned = steam;
  EXPECT_TRUE(assigned == steam);
  const std::vector<uint8_t> idOnly = QvBytes("0a0500000000000000" "08");
  qvByteBuffer cut(idOnly.data(), static_cast<uint32_t>(idOnly.size()), true);
  qvAccountId untouched(9, "pc");
  EXPECT_FALSE(untouched.deserialize(cut));
  EXPECT_TRUE(untouched == qvAccountId(9, "pc"));
}

// A copy, made or assigned, keeps the type up to its first 0 byte and nine characters at most,
// whatever else the room holds, and zeros the rest.
TEST_F(QvAccountIdTest, ACopyKeepsTheTypeUpToItsFirstZero) {
  struct Case {
    const char* name;
    char room[QV_ACCOUNT_TYPE_SIZE];
    char kept[QV_ACCOUNT_TYPE_SIZE];
  };
  const Case cases[] = {
      {"bytes after the terminator", {'p', 'c', 0, 'z', 'z', 'z', 'z', 'z', 'z', 'z'}, {'p', 'c'}},
      {"a full room", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}},
      {"empty", {0, 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'}, {}},
      {"nine characters", {'s', 't', 'e', 'a', 'm', 's', 't', 'e', 'a', 0}, {'s', 't', 'e', 'a', 'm', 's', 't', 'e', 'a'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvAccountId source(7);
    memcpy(source.type, c.room, sizeof(source.type));
    const qvAccountId made(source);
    qvAccountId assigned(9, "xxxxxxxxx");
    assigned = source;
    for (const qvAccountId* copy : {&made, static_cast<const qvAccountId*>(&assigned)}) {
      EXPECT_EQ(std::string(copy->type, sizeof(copy->type)), std::string(c.kept, sizeof(c.kept)));
      EXPECT_EQ(copy->id, 7u);
    }
  }
}

TEST(QvSessionKeyTest, UnsetBytesAndHexText) {
  qvSessionKeyId id;
  qvSessionKey key;
  char text[40];
  EXPECT_EQ(id.toHex(text, sizeof(text)), 17);
  EXPECT_STREQ(text, "01010101 01010101");
  for (int i = 0; i < QV_SESSION_KEY_SIZE; i++) key.bytes[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(key.toHex(text, sizeof(text)), 35);
  EXPECT_STREQ(text, "a0a1a2a3 a4a5a6a7 a8a9aaab acadaeaf");
  EXPECT_EQ(key.toHex(text, 35), 0);
  EXPECT_EQ(id.toHex(text, 17), 0);
  qvSessionKeyId other;
  EXPECT_TRUE(id == other);
  other.bytes[7] = 2;
  EXPECT_TRUE(id != other);
}

TEST(QvBase64Test, KnownAnswersOfBothAlphabets) {
  struct Case {
    const char* bytes;
    const char* standard;
    const char* urlSafe;
  };
  // RFC 4648's vectors, then the two characters where the alphabets differ.
  const Case cases[] = {
      {"", "", ""},
      {"66", "Zg==", "Zg=="},
      {"666f", "Zm8=", "Zm8="},
      {"666f6f", "Zm9v", "Zm9v"},
      {"666f6f62", "Zm9vYg==", "Zm9vYg=="},
      {"666f6f6261", "Zm9vYmE=", "Zm9vYmE="},
      {"666f6f626172", "Zm9vYmFy", "Zm9vYmFy"},
      {"fbff", "+/8=", "-_8="},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = QvBytes(c.bytes);
    char text[16];
    qvBase64::encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text, sizeof(text));
    EXPECT_STREQ(text, c.standard);
    qvBase64::encodeURLSafe(bytes.data(), static_cast<uint32_t>(bytes.size()), text, sizeof(text));
    EXPECT_STREQ(text, c.urlSafe);
    uint8_t back[16];
    const uint32_t n = qvBase64::decode(c.standard, static_cast<uint32_t>(strlen(c.standard)), back, sizeof(back));
    EXPECT_EQ(QvHex(back, n), c.bytes);
  }
}

TEST(QvBase64Test, AgreesWithTheTestServicesOnEveryLengthAndByte) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 64; i++) bytes.push_back(static_cast<uint8_t>(i * 37 + 250));
  for (size_t length : {1u, 2u, 3u, 31u, 32u, 64u}) {
    const std::string hex = QvHex(bytes.data(), length);
    char text[128];
    qvBase64::encode(bytes.data(), static_cast<uint32_t>(length), text, sizeof(text));
    EXPECT_EQ(text, QvRunTestPeer("qvcrypto.py", "base64 std " + hex).at(0)) << length;
    qvBase64::encodeURLSafe(bytes.data(), static_cast<uint32_t>(length), text, sizeof(text));
    EXPECT_EQ(text, QvRunTestPeer("qvcrypto.py", "base64 url " + hex).at(0)) << length;
  }
}

TEST(QvBase64Test, ASmallOutputIsCutAndTerminated) {
  char text[6];
  memset(text, 'x', sizeof(text));
  qvBase64::encode("foobar", 6, text, sizeof(text));
  EXPECT_STREQ(text, "Zm9vY");
  qvBase64::encode("f", 1, text, 1);
  EXPECT_STREQ(text, "");
}

TEST(QvBase64Test, DecodingSkipsWhitespaceAndStopsAtItsEnds) {
  struct Case {
    const char* text;
    uint32_t length;
    uint32_t room;
    const char* bytes;
  };
  const Case cases[] = {
      {"YW Jj", 5, 8, "616263"},
      {"\tYW\r\nJj\v\f", 9, 8, "616263"},
      {"YWJj=YWJj", 9, 8, "616263"},
      {"YQ==YWJj", 8, 8, "61"},
      {"YW\0Jj", 5, 8, "61"},
      // Outside the alphabet counts as 0.
      {"Y*Jj", 4, 8, "600263"},
      {"YWJjYWJj", 8, 4, "61626361"},
      // The length ends after a group's first character: its second counts as 0, and the "W"
      // past the length is not read.
      {"YWJjYW", 5, 8, "61626360"},
  };
  for (const Case& c : cases) {
    uint8_t out[8];
    const uint32_t n = qvBase64::decode(c.text, c.length, out, c.room);
    EXPECT_EQ(QvHex(out, n), c.bytes) << c.text;
  }
}

}  // namespace
