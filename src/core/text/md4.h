#pragma once
// MD4 message digest (RFC 1320) of a block preceded by a 32-bit seed.

#include <cstddef>
#include <cstdint>

constexpr int MD4_BLOCK_SIZE = 64;
constexpr int MD4_DIGEST_SIZE = 16;

struct MD4Context {
  uint32_t state[4];
  uint32_t count[2];  // bits, low word first
  uint8_t block[MD4_BLOCK_SIZE];
};
static_assert(sizeof(MD4Context) == 88, "the context is 88 bytes");

// The digest of the seed's four bytes, least significant first, followed by the data.
void Com_MD4Digest(const void* data, size_t length, uint32_t seed,
                             uint8_t digest[MD4_DIGEST_SIZE]);

void MD4_Update(MD4Context* context, const uint8_t* bytes, size_t length);
void MD4_Final(uint8_t digest[MD4_DIGEST_SIZE], MD4Context* context);
void MD4_Transform(uint32_t state[4], const uint8_t block[MD4_BLOCK_SIZE]);
