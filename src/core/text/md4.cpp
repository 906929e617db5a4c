#include "core/text/md4.h"

#include <cstring>

static uint32_t MD4_Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
static uint32_t MD4_F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
static uint32_t MD4_G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
static uint32_t MD4_H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

void MD4_Transform(uint32_t state[4], const uint8_t block[MD4_BLOCK_SIZE]) {
  uint32_t x[16];
  for (int i = 0; i < 16; i++) {
    const uint8_t* p = block + 4 * i;
    x[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  static const int s1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; i++) {
    const uint32_t t = MD4_Rotate(a + MD4_F(b, c, d) + x[i], s1[i % 4]);
    a = d; d = c; c = b; b = t;
  }
  static const int s2[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; i++) {
    const int k = (i % 4) * 4 + i / 4;
    const uint32_t t = MD4_Rotate(a + MD4_G(b, c, d) + x[k] + 0x5A827999u, s2[i % 4]);
    a = d; d = c; c = b; b = t;
  }
  static const int s3[4] = {3, 9, 11, 15};
  static const int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; i++) {
    const uint32_t t = MD4_Rotate(a + MD4_H(b, c, d) + x[k3[i]] + 0x6ED9EBA1u, s3[i % 4]);
    a = d; d = c; c = b; b = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD4_Update(MD4Context* context, const uint8_t* bytes, size_t length) {
  size_t used = (context->count[0] >> 3) & (MD4_BLOCK_SIZE - 1);
  const uint64_t bits = (static_cast<uint64_t>(context->count[1]) << 32 | context->count[0]) +
                        static_cast<uint64_t>(length) * 8;
  context->count[0] = static_cast<uint32_t>(bits);
  context->count[1] = static_cast<uint32_t>(bits >> 32);
  while (length > 0) {
    const size_t n = length < MD4_BLOCK_SIZE - used ? length : MD4_BLOCK_SIZE - used;
    memcpy(context->block + used, bytes, n);
    used += n;
    bytes += n;
    length -= n;
    if (used == MD4_BLOCK_SIZE) {
      MD4_Transform(context->state, context->block);
      used = 0;
    }
  }
}

void MD4_Final(uint8_t digest[MD4_DIGEST_SIZE], MD4Context* context) {
  uint8_t length[8];
  for (int i = 0; i < 4; i++) {
    length[i] = static_cast<uint8_t>(context->count[0] >> (8 * i));
    length[4 + i] = static_cast<uint8_t>(context->count[1] >> (8 * i));
  }
  const size_t used = (context->count[0] >> 3) & (MD4_BLOCK_SIZE - 1);
  static const uint8_t padding[MD4_BLOCK_SIZE] = {0x80};
  MD4_Update(context, padding, used < 56 ? 56 - used : 120 - used);
  MD4_Update(context, length, sizeof(length));
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) digest[4 * i + j] = static_cast<uint8_t>(context->state[i] >> (8 * j));
  }
  memset(context, 0, sizeof(*context));
}

void Com_MD4Digest(const void* data, size_t length, uint32_t seed,
                             uint8_t digest[MD4_DIGEST_SIZE]) {
  MD4Context context = {{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u}, {32, 0}, {}};
  for (int i = 0; i < 4; i++) context.block[i] = static_cast<uint8_t>(seed >> (8 * i));
  MD4_Update(&context, static_cast<const uint8_t*>(data), length);
  MD4_Final(digest, &context);
}
