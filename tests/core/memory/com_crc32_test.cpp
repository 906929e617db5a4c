/*
 * Compares Com_Crc32 with zlib's CRC-32 over fixed and pseudo-random bytes, so zlib serves as the
 * reference for nearly every expected value. Both take the finished checksum of the bytes so far
 * and return the new one, which lets a long run be split into calls. The tests vary length,
 * alignment, starting value and split points.
 */
#include "core/memory/com_crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// crc32_z takes a size_t length, where plain crc32 takes an unsigned int.
uint32_t Zlib(uint32_t crc, const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32_z(crc, p, n)); }

// The C++ standard fixes the output of mt19937 for a given seed, so a failing case shows the same
// bytes on the next run.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  std::mt19937 rng(seed);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

TEST(ComCrc32, KnownValues) {
  // An array of characters and not a string literal, whose terminating zero would be counted by
  // sizeof.
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Com_Crc32(0, check, sizeof(check)), 0xCBF43926u);
  // With no bytes the starting value comes back unchanged, and the null pointer must not be read.
  EXPECT_EQ(Com_Crc32(0, nullptr, 0), 0u);
  EXPECT_EQ(Com_Crc32(0x12345678u, check, 0), 0x12345678u);
  // 128 zero bytes and 128 0xFF bytes: the folding path on uniform input.
  const std::vector<uint8_t> zeros(128, 0), ones(128, 0xFF);
  EXPECT_EQ(Com_Crc32(0, zeros.data(), zeros.size()), 0xC2A8FA9Du);
  EXPECT_EQ(Com_Crc32(0, ones.data(), ones.size()), Zlib(0, ones.data(), ones.size()));
}

// Every length around the lane and block edges, at every alignment of a 16-byte load.
TEST(ComCrc32, MatchesZlibAcrossLengthsAndAlignments) {
  // The 64 spare bytes keep the longest run inside the buffer at the largest offset, 15 + 131072.
  const std::vector<uint8_t> bytes = Noise(131072 + 64, 7);
  const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 48, 63, 64, 65, 79, 80, 127, 128, 129, 191, 192, 255, 256, 4095, 4096, 131072};
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t n : lengths) {
      const uint8_t* p = bytes.data() + offset;
      EXPECT_EQ(Com_Crc32(0, p, n), Zlib(0, p, n)) << "offset " << offset << " length " << n;
    }
  }
}

// A run continued piece by piece from any value gives what one call over the whole gives.
TEST(ComCrc32, ContinuedRunsMatchOneCall) {
  const std::vector<uint8_t> bytes = Noise(300000, 11);
  const uint32_t seeds[] = {0, 1, 0xFFFFFFFFu, 0x9E3779B9u};
  // The numbers are end positions, not lengths: {0, 1, 300000} gives pieces of 0, 1 and 299999
  // bytes and then an empty tail. They must not decrease, since end - at is unsigned.
  const size_t cuts[][3] = {{0, 1, 300000}, {63, 64, 65}, {100, 4096, 131072}, {131072, 131073, 262144}, {7, 299990, 299999}};
  for (uint32_t seed : seeds) {
    const uint32_t whole = Zlib(seed, bytes.data(), bytes.size());
    EXPECT_EQ(Com_Crc32(seed, bytes.data(), bytes.size()), whole) << "seed " << seed;
    for (const auto& cut : cuts) {
      uint32_t crc = seed;
      size_t at = 0;
      for (size_t end : cut) {
        crc = Com_Crc32(crc, bytes.data() + at, end - at);
        at = end;
      }
      crc = Com_Crc32(crc, bytes.data() + at, bytes.size() - at);
      EXPECT_EQ(crc, whole) << "seed " << seed << " cuts " << cut[0] << "," << cut[1] << "," << cut[2];
    }
  }
}

TEST(ComCrc32, RandomPiecesMatchZlib) {
  const std::vector<uint8_t> bytes = Noise(1 << 16, 23);
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    const size_t offset = rng() % bytes.size();
    // The + 1 lets a piece reach the last byte; at offset 65535 the length is 0 or 1.
    const size_t n = rng() % (bytes.size() - offset + 1);
    const uint32_t seed = static_cast<uint32_t>(rng());
    // ASSERT ends the test at the first mismatch, which avoids up to 2000 similar failures.
    ASSERT_EQ(Com_Crc32(seed, bytes.data() + offset, n), Zlib(seed, bytes.data() + offset, n))
        << "offset " << offset << " length " << n << " seed " << seed;
  }
}

}  // namespace
