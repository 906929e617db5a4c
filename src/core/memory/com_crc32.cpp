#include "core/memory/com_crc32.h"

#include <immintrin.h>
#include <zlib.h>

namespace {

// Below this many bytes the set-up of the folding costs more than zlib's tables.
constexpr size_t CRC_CLMUL_MIN_LENGTH = 64;

// Four 128-bit lanes are folded 512 bits at a time, then into one lane, then to 64 and 32 bits
// by a Barrett reduction; all constants are in the bit-reflected domain of 0xEDB88320.
// x^(512+32) and x^(512-32) mod P, shifted left once.
alignas(16) constexpr uint64_t kFold512[2] = {0x0154442bd4ull, 0x01c6e41596ull};
// x^(128+32) and x^(128-32) mod P, shifted left once.
alignas(16) constexpr uint64_t kFold128[2] = {0x01751997d0ull, 0x00ccaa009eull};
// x^64 mod P, shifted left once.
alignas(16) constexpr uint64_t kFold64[2] = {0x0163cd6124ull, 0};
// P itself and floor(x^64 / P), reflected.
alignas(16) constexpr uint64_t kBarrett[2] = {0x01db710641ull, 0x01f7011641ull};

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i acc, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// `length` is at least 64 and a multiple of 16; `crc` is the inverted running value.
__attribute__((target("pclmul,sse2"))) uint32_t FoldClmul(uint32_t crc, const uint8_t* p, size_t length) {
  const __m128i* in = reinterpret_cast<const __m128i*>(p);
  __m128i x1 = _mm_xor_si128(_mm_loadu_si128(in + 0), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = _mm_loadu_si128(in + 1);
  __m128i x3 = _mm_loadu_si128(in + 2);
  __m128i x4 = _mm_loadu_si128(in + 3);
  in += 4;
  length -= 64;

  const __m128i k512 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold512));
  for (; length >= 64; length -= 64, in += 4) {
    x1 = Fold(x1, k512, _mm_loadu_si128(in + 0));
    x2 = Fold(x2, k512, _mm_loadu_si128(in + 1));
    x3 = Fold(x3, k512, _mm_loadu_si128(in + 2));
    x4 = Fold(x4, k512, _mm_loadu_si128(in + 3));
  }

  const __m128i k128 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128));
  x1 = Fold(x1, k128, x2);
  x1 = Fold(x1, k128, x3);
  x1 = Fold(x1, k128, x4);
  for (; length >= 16; length -= 16, ++in) x1 = Fold(x1, k128, _mm_loadu_si128(in));

  // 128 bits to 64: the low half times x^(128-32), added to the high half.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k128, 0x10));
  const __m128i k64 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k64, 0x00));

  // 64 bits to 32: Barrett reduction.
  const __m128i barrett = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool HasClmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

}  // namespace

uint32_t Com_Crc32(uint32_t crc, const void* data, size_t length) {
  static const bool clmul = HasClmul();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (clmul && length >= CRC_CLMUL_MIN_LENGTH) {
    const size_t folded = length & ~static_cast<size_t>(15);
    crc = ~FoldClmul(~crc, p, folded);
    p += folded;
    length -= folded;
  }
  if (!length) return crc;
  return static_cast<uint32_t>(crc32_z(crc, p, length));
}
