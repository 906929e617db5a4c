// A secured service frame: 1 KiB encrypted with AES-128-CBC and an 8-byte HMAC-SHA1 of the
// ciphertext, through the middleware's primitives (a keyed AES context, plain SHA contexts) against
// the same work through OpenSSL's EVP interface, the baseline only; both key the MAC per frame.

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>

#include "bench_qv_memory.h"
#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_hmac.h"

namespace {

// Encrypts a frame and then computes a MAC over the ciphertext, once with the middleware's classes
// and once with OpenSSL. Both benchmarks fill a Frame with the same computed bytes, and the MAC
// reads the buffer the cipher has just written, so the two steps can't change places. The
// middleware's AES object is keyed once before its loop, while the baseline hands key and IV to
// its context on each pass.
constexpr uint32_t kFrameSize = 1024;
constexpr uint32_t kTagSize = 8;

struct Frame {
  uint8_t key[16];
  uint8_t macKey[QV_HMAC_SHA1_KEY_SIZE];
  uint8_t iv[16];
  uint8_t plain[kFrameSize];
  uint8_t cipher[kFrameSize + 32];
  // Sized for the largest digest because the baseline writes the full 20-byte SHA-1 MAC here,
  // while the middleware asks for 8 bytes.
  uint8_t tag[EVP_MAX_MD_SIZE];
  Frame() {
    for (uint32_t i = 0; i < sizeof(key); i++) key[i] = static_cast<uint8_t>(i * 7 + 1);
    for (uint32_t i = 0; i < sizeof(macKey); i++) macKey[i] = static_cast<uint8_t>(i * 13 + 5);
    for (uint32_t i = 0; i < sizeof(iv); i++) iv[i] = static_cast<uint8_t>(i * 3);
    for (uint32_t i = 0; i < kFrameSize; i++) plain[i] = static_cast<uint8_t>(i * 31 + 17);
  }
};

void BM_FrameMiddleware(benchmark::State& state) {
  BenchQvInstallHooks();
  Frame f;
  qvAESCipher aes;
  if (!aes.init(f.key, sizeof(f.key))) state.SkipWithError("key refused");
  for (auto _ : state) {
    aes.encrypt(f.iv, f.plain, f.cipher, kFrameSize);
    qvHMACSHA1 mac(f.macKey, sizeof(f.macKey));
    mac.update(f.cipher, kFrameSize);
    uint32_t length = kTagSize;
    mac.final(f.tag, length);
    benchmark::DoNotOptimize(f.tag);
  }
  state.SetBytesProcessed(state.iterations() * kFrameSize);
}
BENCHMARK(BM_FrameMiddleware);

void BM_FrameOpenSSLBaseline(benchmark::State& state) {
  Frame f;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* macCtx = EVP_MAC_CTX_new(hmac);
  char digest[] = "SHA1";
  // A length of 0 makes OpenSSL measure the digest name itself, and the end entry marks where the
  // array stops.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  for (auto _ : state) {
    int outLength = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, f.key, f.iv);
    // 1024 bytes are exactly 64 AES blocks, so with padding off the update yields the whole
    // ciphertext and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, f.cipher, &outLength, f.plain, kFrameSize);
    EVP_MAC_init(macCtx, f.macKey, sizeof(f.macKey), params);
    EVP_MAC_update(macCtx, f.cipher, kFrameSize);
    size_t tagLength = 0;
    EVP_MAC_final(macCtx, f.tag, &tagLength, sizeof(f.tag));
    benchmark::DoNotOptimize(f.tag);
  }
  EVP_MAC_CTX_free(macCtx);
  EVP_MAC_free(hmac);
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(state.iterations() * kFrameSize);
}
BENCHMARK(BM_FrameOpenSSLBaseline);

}  // namespace

BENCHMARK_MAIN();
