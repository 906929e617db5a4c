/*
 * Checks the Huffman coder from the code table up to whole buffers. The table's lengths and sample
 * words come first, then fixed byte vectors, then random round trips and comparisons with decoding
 * one word at a time, and last the limits of the destination. The coder keeps no symbol count, so
 * zero padding after the last word can read as one extra 31, and the tests allow for that. Random
 * data comes from fixed seeds, so a failing round can be repeated.
 */
#include "net/huffman.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// No code word is longer than 11 bits, so two bytes per symbol always suffice. A refusal, which is
// negative, comes back as an empty buffer.
Bytes Compress(const Bytes& in) {
  Bytes out(in.size() * 2 + 8, 0xEE);
  int n = Huff_Compress(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// The shortest word has 4 bits, so a byte starts at most two symbols and twice the input is enough
// room.
Bytes Decompress(const Bytes& in) {
  Bytes out(in.size() * 2 + 1);
  int n = Huff_Decompress(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

TEST(HuffmanCode, LengthDistributionAndCodeSpace) {
  int countByLength[HUFF_MAX_CODE_BITS + 1] = {};
  uint32_t space = 0;  // in units of 2^-11
  for (int s = 0; s < HUFF_SYMBOL_COUNT; s++) {
    // The low 5 bits of an entry are the length; the word itself lies above them.
    int len = static_cast<int>(Huff_GetEncodeEntry(s) & 31);
    ASSERT_GE(len, 4);
    ASSERT_LE(len, HUFF_MAX_CODE_BITS);
    countByLength[len]++;
    // A word of length 4 covers 2^7 = 128 of the 2048 patterns of 11 bits, one of length 11 covers
    // a single pattern.
    space += 1u << (HUFF_MAX_CODE_BITS - len);
  }
  const int expected[HUFF_MAX_CODE_BITS + 1] = {0, 0, 0, 0, 1, 2, 10, 19, 74, 138, 11, 1};
  for (int len = 0; len <= HUFF_MAX_CODE_BITS; len++) EXPECT_EQ(countByLength[len], expected[len]) << len;
  // 128 + 128 + 320 + 304 + 592 + 552 + 22 + 1 = 2047, so exactly one pattern belongs to no
  // symbol.
  EXPECT_EQ(space, 2047u);
}

TEST(HuffmanCode, EncodeEntriesOfSampleSymbols) {
  // Code word bits in sending order placed from bit 0 up, shifted by 5, with the length.
  struct Case {
    int symbol;
    uint32_t bits;
    uint32_t length;
  };
  const Case cases[] = {
      {0, 0b1011, 4},           // 1101
      {10, 0b11001101, 8},      // 10110011
      {31, 0, 8},               // 00000000
      {123, 0b10101010101, 11}, // 10101010101
      {255, 0b00010, 5},        // 01000
  };
  // For symbol 0 this is (11 << 5) | 4 = 180.
  for (const Case& c : cases) EXPECT_EQ(Huff_GetEncodeEntry(c.symbol), (c.bits << 5) | c.length) << c.symbol;
}

TEST(HuffmanVectors, KnownCompressionsAndExpansions) {
  struct Case {
    const char* name;
    Bytes plain;
    Bytes packed;
    Bytes expanded;  // what the packed form expands to (padding reads as a trailing 31)
  };
  // Symbol 31 is eight zero bits, which is why padding reads as 31. In "255 then 0" the 5 bits
  // 0b00010 come first and 0b1011 is placed above them: 0x162, stored as 0x62, 0x01. Nine bits are
  // used and the rest is padding.
  const Case cases[] = {
      {"single zero", {0}, {0x0B}, {0, 31}},
      {"eight 31s", Bytes(8, 31), Bytes(8, 0), Bytes(8, 31)},
      {"1 then 2", {1, 2}, {0xAA, 0x00}, {1, 2, 31}},
      {"255 then 0", {255, 0}, {0x62, 0x01}, {255, 0, 31}},
      {"empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compress(c.plain), c.packed) << c.name;
    EXPECT_EQ(Decompress(c.packed), c.expanded) << c.name;
  }
}

TEST(HuffmanVectors, UnownedPatternDecodesAsZero) {
  // 10101010100 sent LSB first: 0x55, then 1,0,0 and padding.
  EXPECT_EQ(Decompress({0x55, 0x01}), (Bytes{0, 31}));
  const uint8_t src[] = {0x55, 0x01};
  int pos = 0;
  EXPECT_EQ(Huff_DecodeSymbol(src, 2, &pos), 0);
  // The unowned pattern still takes its full 11 bits, so decoding moves on; the 5 bits left, read
  // on as zeros past the end, give the 31 above.
  EXPECT_EQ(pos, 11);
}

TEST(HuffmanVectors, CompressWritesNothingForEmptyInput) {
  uint8_t dest[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // A null source is accepted when the length is 0.
  EXPECT_EQ(Huff_Compress(nullptr, 0, dest, sizeof(dest)), 0);
  EXPECT_EQ(dest[0], 0xEE);
  EXPECT_EQ(Huff_Decompress(nullptr, 0, dest, sizeof(dest)), 0);
}

TEST(HuffmanRoundTrip, RandomBuffersComeBackWithAtMostOnePaddingSymbol) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; round++) {
    // Lengths run from 0 to 2048, so empty buffers can occur too.
    Bytes plain(rng() % 2049);
    // Skewed and uniform contents both.
    for (uint8_t& b : plain) b = static_cast<uint8_t>(round % 2 ? rng() : rng() % 8);
    Bytes packed = Compress(plain);
    ASSERT_EQ(packed.empty(), plain.empty());
    Bytes back = Decompress(packed);
    ASSERT_GE(back.size(), plain.size()) << round;
    // Padding is shorter than a byte and a 31 takes eight bits, so at most one extra symbol can
    // start in it.
    ASSERT_LE(back.size(), plain.size() + 1) << round;
    EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<long>(plain.size())), plain) << round;
    if (back.size() > plain.size()) {
      EXPECT_EQ(back.back(), 31) << round;
    }
  }
}

// Any input, not only what the compressor makes, expands to the symbols that one code word at a
// time gives, up to the last word that starts inside it; a destination one byte short of that
// is refused whole.
TEST(HuffmanRoundTrip, ExpansionMatchesDecodingOneWordAtATime) {
  std::mt19937 rng(31);
  for (int round = 0; round < 400; round++) {
    std::vector<uint8_t> src(rng() % 300);
    for (uint8_t& b : src) b = static_cast<uint8_t>(round % 3 == 0 ? rng() : round % 3 == 1 ? rng() % 4 : rng() & 0x0B);
    const int length = static_cast<int>(src.size());
    Bytes expected;
    // A word counts if it starts inside the input, even when its last bits lie beyond the end.
    for (int pos = 0; pos < 8 * length;) expected.push_back(static_cast<uint8_t>(Huff_DecodeSymbol(src.data(), length, &pos)));
    const int need = static_cast<int>(expected.size());
    std::vector<uint8_t> dest(static_cast<size_t>(need));
    ASSERT_EQ(Huff_Decompress(src.data(), length, dest.data(), need), need) << round;
    EXPECT_EQ(dest, expected) << round;
    if (need > 0) {
      std::vector<uint8_t> shorter(static_cast<size_t>(need - 1));
      EXPECT_EQ(Huff_Decompress(src.data(), length, shorter.data(), need - 1), -1) << round;
    }
  }
}

TEST(HuffmanBounds, ExpansionBeyondTheDestinationIsRefused) {
  // 0xBB holds two code words 1101: 1250 such bytes would expand to 2500 zeros.
  Bytes packed(1250, 0xBB);
  Bytes dest(2048);
  EXPECT_EQ(Huff_Decompress(packed.data(), 1250, dest.data(), 2048), -1);
  Bytes roomy(2500);
  // Exactly two symbols per byte: a destination filled to its last byte is accepted.
  EXPECT_EQ(Huff_Decompress(packed.data(), 1250, roomy.data(), 2500), 2500);
  EXPECT_EQ(roomy[2499], 0);
}

TEST(HuffmanBounds, CompressionBeyondTheDestinationIsRefused) {
  Bytes plain(16, 123);  // 11 bits each: 22 bytes
  Bytes exact(22);
  EXPECT_EQ(Huff_Compress(plain.data(), 16, exact.data(), 22), 22);
  // 16 * 11 = 176 bits fill 22 bytes exactly, so one byte less must fail.
  Bytes small(21);
  EXPECT_EQ(Huff_Compress(plain.data(), 16, small.data(), 21), -1);
}

TEST(HuffmanBounds, GarbageAndTruncatedInputStayInBounds) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    // Exact-size heap blocks so that ASan sees any read or write outside them.
    size_t len = rng() % 64;
    std::vector<uint8_t> src(len);
    for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> dest(2 * len);  // every code word has at least 4 bits
    int n = Huff_Decompress(src.data(), static_cast<int>(len), dest.data(), static_cast<int>(dest.size()));
    // Even one byte starts a word, so input that is not empty gives at least one symbol.
    EXPECT_GE(n, len ? 1 : 0);
    EXPECT_LE(n, static_cast<int>(2 * len));
  }
  Bytes plain{9, 123, 200, 5, 77};
  Bytes packed = Compress(plain);
  // Each prefix is tried, from nothing to the whole, and twice its length is always room enough,
  // so none may be refused.
  for (size_t cut = 0; cut <= packed.size(); cut++) {
    std::vector<uint8_t> src(packed.begin(), packed.begin() + static_cast<long>(cut));
    std::vector<uint8_t> dest(2 * cut);
    EXPECT_GE(Huff_Decompress(src.data(), static_cast<int>(cut), dest.data(), static_cast<int>(dest.size())), 0);
  }
}

}  // namespace
