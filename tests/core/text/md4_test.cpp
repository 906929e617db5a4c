#include "core/text/md4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Hex(const uint8_t digest[MD4_DIGEST_SIZE]) {
  std::string out;
  char two[3];
  for (int i = 0; i < MD4_DIGEST_SIZE; i++) {
    std::snprintf(two, sizeof(two), "%02x", digest[i]);
    out += two;
  }
  return out;
}

uint32_t SeedOf(const char* fourBytes) {
  return static_cast<uint8_t>(fourBytes[0]) | static_cast<uint8_t>(fourBytes[1]) << 8 |
         static_cast<uint8_t>(fourBytes[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(fourBytes[3])) << 24;
}

// RFC 1320 appendix A.5.
struct Vector {
  const char* message;
  const char* digest;
} const kRfcVectors[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "043f8582f241db351ce627e153e7f0e4"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

TEST(Md4, RfcVectorsThroughUpdateAndFinal) {
  for (const Vector& v : kRfcVectors) {
    SCOPED_TRACE(v.message);
    MD4Context context = {{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u}, {0, 0}, {}};
    // In two pieces, so that a block is filled across calls.
    const size_t length = std::strlen(v.message);
    const auto* bytes = reinterpret_cast<const uint8_t*>(v.message);
    MD4_Update(&context, bytes, length / 3);
    MD4_Update(&context, bytes + length / 3, length - length / 3);
    uint8_t digest[MD4_DIGEST_SIZE];
    MD4_Final(digest, &context);
    EXPECT_EQ(Hex(digest), v.digest);
    const MD4Context cleared = {};
    EXPECT_EQ(std::memcmp(&context, &cleared, sizeof(context)), 0);
  }
}

TEST(Md4, SeededChecksumIsTheDigestOfSeedThenData) {
  // The RFC messages of four characters or more, split into the seed and the rest.
  for (const Vector& v : kRfcVectors) {
    if (std::strlen(v.message) < 4) continue;
    SCOPED_TRACE(v.message);
    uint8_t digest[MD4_DIGEST_SIZE];
    Com_MD4Digest(v.message + 4, std::strlen(v.message) - 4, SeedOf(v.message), digest);
    EXPECT_EQ(Hex(digest), v.digest);
  }

  // Expected digests from OpenSSL's MD4 over the seed bytes (least significant first) and data.
  const std::string x60(60, 'x');
  const std::string x52(52, 'x');
  struct Case {
    uint32_t seed;
    std::string data;
    const char* digest;
  } const cases[] = {
      {SeedOf("abcd"), "", "41decd8f579255c5200f86a4bb3ba740"},   // the seed alone
      {0x12345678u, "", "248ec46d262b3997690a4946f7ce0fe4"},      // bytes 78 56 34 12
      {0x12345678u, "abc", "4d713279fde8d43637584c88006e02f8"},
      {SeedOf("abcd"), x60, "e958f00c2681a5cb12b34c47bb0f066b"},  // exactly one block
      {SeedOf("abcd"), x52, "af7eed5bff02ed652bbdd977ea9ed258"},  // the length no longer fits: two final blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.size());
    uint8_t digest[MD4_DIGEST_SIZE];
    Com_MD4Digest(c.data.data(), c.data.size(), c.seed, digest);
    EXPECT_EQ(Hex(digest), c.digest);
  }
}

}  // namespace
