#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <tomcrypt.h>

#include <algorithm>
#include <cstring>

#include "core/platform/com_error.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_local.h"

#if __has_include("database/zone/zone_public_key.inc")
// The bundled content's verifying key, embedded by the build.
static const uint8_t s_builtInZoneKey[] = {
#include "database/zone/zone_public_key.inc"
};
#define DB_HAVE_BUILT_IN_ZONE_KEY 1
#endif

static constexpr uint32_t DB_SIGNED_HEADER_KEPT = ZONE_SIGNED_DIGEST_END;

// The index within a hash block: 0 means the next chunk is the hash block itself.
static struct SignedStreamState {
  char zoneName[ZONE_SIGNED_NAME_SIZE];
  uint8_t header[DB_SIGNED_HEADER_KEPT];
  FastFileHashBlock hashBlock;
  uint32_t hashBlockNumber;  // 0 before the signed header is verified
  uint32_t hashBlockIndex;
  z_stream inner;
  bool chunkActive;
  uint8_t chunk[ZONE_CHUNK_SIZE];
  uint32_t chunkFill;
  const uint8_t* key;
  size_t keySize;
  bool keyChosen;
} s_signed;

void DB_SetZonePublicKey(const uint8_t* der, size_t size) {
  s_signed.key = der;
  s_signed.keySize = size;
  s_signed.keyChosen = true;
}

static void DB_GetZonePublicKey(const uint8_t** key, size_t* size) {
#ifdef DB_HAVE_BUILT_IN_ZONE_KEY
  if (!s_signed.keyChosen) {
    *key = s_builtInZoneKey;
    *size = sizeof(s_builtInZoneKey);
    return;
  }
#endif
  *key = s_signed.key;
  *size = s_signed.keySize;
}

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are any; fetched once,
// shared by every thread.
static const EVP_MD* DB_Sha256Method() {
  static const EVP_MD* s_method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return s_method;
}

void DB_Sha256(const void* data, uint64_t length, uint8_t digest[ZONE_DIGEST_SIZE]) {
  const EVP_MD* method = DB_Sha256Method();
  unsigned int size = 0;
  if (method && EVP_Digest(data, length, digest, &size, method, nullptr) == 1 && size == ZONE_DIGEST_SIZE) return;
  // A crypto library set up without SHA-256 (a restricted provider configuration) still hashes.
  ERR_clear_error();
  hash_state state;
  sha256_init(&state);
  sha256_process(&state, static_cast<const unsigned char*>(data), static_cast<unsigned long>(length));
  sha256_done(&state, digest);
}

// The zone key: PKCS #1 RSAPublicKey (the form zonetool's keys take), or SubjectPublicKeyInfo.
static EVP_PKEY* DB_ImportZoneKey() {
  const uint8_t* der = nullptr;
  size_t derSize = 0;
  DB_GetZonePublicKey(&der, &derSize);
  if (!der || !derSize) return nullptr;
  const unsigned char* at = der;
  EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &at, static_cast<long>(derSize));
  if (!key) {
    at = der;
    key = d2i_PUBKEY(nullptr, &at, static_cast<long>(derSize));
  }
  return key;
}

// OpenSSL verifies faster than LibTomCrypt on the same key (import, PSS check, free each time).
bool DB_VerifyRsaSignature(const uint8_t digest[ZONE_DIGEST_SIZE], const uint8_t signature[ZONE_SIGNATURE_SIZE]) {
  EVP_PKEY* key = DB_ImportZoneKey();
  EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
  const EVP_MD* sha256 = DB_Sha256Method();
  const bool valid = ctx && sha256 && EVP_PKEY_verify_init(ctx) == 1 &&
                     EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
                     EVP_PKEY_CTX_set_signature_md(ctx, sha256) == 1 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, sha256) == 1 &&
                     EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, ZONE_PSS_SALT_LENGTH) == 1 &&
                     EVP_PKEY_verify(ctx, signature, ZONE_SIGNATURE_SIZE, digest, ZONE_DIGEST_SIZE) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  // A refused signature leaves its reasons on the thread's error queue: nobody reads them.
  ERR_clear_error();
  return valid;
}

static bool DB_DigestMatches(const uint8_t* data, uint64_t size, const uint8_t* expected) {
  uint8_t digest[ZONE_DIGEST_SIZE];
  DB_Sha256(data, size, digest);
  return memcmp(digest, expected, ZONE_DIGEST_SIZE) == 0;
}

static bool DB_VerifySignedHeader(const uint8_t* chunk) {
  FastFileSignedHeader header;
  memcpy(&header, chunk, sizeof(header));
  if (memcmp(header.magic, ZONE_MAGIC_SIGNED_HEADER, 8) != 0) return false;
  if (header.zoneName[ZONE_SIGNED_NAME_SIZE - 1] != 0) return false;
  if (!DB_DigestMatches(chunk + ZONE_SIGNED_DIGEST_BEGIN, ZONE_SIGNED_DIGEST_END - ZONE_SIGNED_DIGEST_BEGIN,
                        header.digest)) {
    return false;
  }
  if (!DB_VerifyRsaSignature(header.digest, header.signature)) return false;
  return memcmp(header.zoneName, s_signed.zoneName, ZONE_SIGNED_NAME_SIZE) == 0;
}

void DB_BeginSignedStream(const char* zoneName) {
  memset(s_signed.zoneName, 0, sizeof(s_signed.zoneName));
  memcpy(s_signed.zoneName, zoneName, std::min(strlen(zoneName), sizeof(s_signed.zoneName)));
  memset(s_signed.header, 0, sizeof(s_signed.header));
  s_signed.hashBlockNumber = 0;
  s_signed.hashBlockIndex = 0;
  s_signed.chunkActive = false;
  s_signed.chunkFill = 0;
  memset(&s_signed.inner, 0, sizeof(s_signed.inner));
  DB_BeginModeDecoder(&s_signed.inner);
}

void DB_EndSignedStream() {
  DB_EndModeDecoder(&s_signed.inner);
  s_signed.hashBlockNumber = 0;
  s_signed.chunkActive = false;
  s_signed.chunkFill = 0;
}

void DB_CopySignedStreamSignature(uint8_t* destination) {
  memcpy(destination, s_signed.header + offsetof(FastFileSignedHeader, signature), ZONE_SIGNATURE_SIZE);
}

// A data chunk against its entry of the current hash block; after the block's last entry a
// hash block is due.
static bool DB_VerifyDataChunk(const uint8_t* chunk) {
  if (!DB_DigestMatches(chunk, ZONE_CHUNK_SIZE, s_signed.hashBlock.digests[s_signed.hashBlockIndex - 1])) {
    return false;
  }
  if (++s_signed.hashBlockIndex > ZONE_HASH_BLOCK_DIGESTS) {
    s_signed.hashBlockNumber++;
    s_signed.hashBlockIndex = 0;
  }
  return true;
}

// A whole chunk: the signed header, a hash block or a data chunk, each checked before use. A
// data chunk is decoded where it lies: in the chunk buffer, or in the read buffer, which is not
// refilled before the chunk is used up.
static bool DB_TakeSignedChunk(const uint8_t* chunk) {
  s_signed.chunkFill = 0;
  if (!s_signed.hashBlockNumber) {
    if (!DB_VerifySignedHeader(chunk)) return false;
    memcpy(s_signed.header, chunk, sizeof(s_signed.header));
    s_signed.hashBlockNumber = 1;
    s_signed.hashBlockIndex = 0;
    return true;
  }
  if (!s_signed.hashBlockIndex) {
    if (s_signed.hashBlockNumber > ZONE_MAX_HASH_BLOCKS) return false;
    const uint8_t* expected = s_signed.header + offsetof(FastFileSignedHeader, hashBlockDigests) +
                              uint64_t{ZONE_DIGEST_SIZE} * (s_signed.hashBlockNumber - 1);
    if (!DB_DigestMatches(chunk, ZONE_CHUNK_SIZE, expected)) return false;
    memcpy(&s_signed.hashBlock, chunk, sizeof(s_signed.hashBlock));
    s_signed.hashBlockIndex = 1;
    return true;
  }
  if (!DB_VerifyDataChunk(chunk)) return false;
  s_signed.inner.next_in = const_cast<Bytef*>(chunk);
  s_signed.inner.avail_in = ZONE_CHUNK_SIZE;
  s_signed.chunkActive = true;
  return true;
}

int DB_ReadSignedStream(z_stream* outer) {
  while (outer->avail_out) {
    if (s_signed.chunkActive) {
      s_signed.inner.next_out = outer->next_out;
      s_signed.inner.avail_out = outer->avail_out;
      const uLong before = s_signed.inner.total_out;
      const int result = DB_DecodeByMode(&s_signed.inner);
      const uLong produced = s_signed.inner.total_out - before;
      outer->next_out = s_signed.inner.next_out;
      outer->avail_out = s_signed.inner.avail_out;
      outer->total_out += produced;
      if (result != DB_DECODE_OK) return result;
      if (!outer->avail_out) return DB_DECODE_OK;
      // Output still wanted, so the chunk is used up.
      if (s_signed.inner.avail_in) return DB_DECODE_FAILED;
      s_signed.chunkActive = false;
    }
    // A chunk whole in the input is taken where it lies; one split across inputs is gathered.
    const uint8_t* chunk = s_signed.chunk;
    const bool inPlace = !s_signed.chunkFill && outer->avail_in >= ZONE_CHUNK_SIZE;
    if (inPlace) {
      chunk = outer->next_in;
      outer->next_in += ZONE_CHUNK_SIZE;
      outer->avail_in -= ZONE_CHUNK_SIZE;
    } else {
      const uint32_t take = std::min<uint32_t>(ZONE_CHUNK_SIZE - s_signed.chunkFill, outer->avail_in);
      if (take) memcpy(s_signed.chunk + s_signed.chunkFill, outer->next_in, take);
      outer->next_in += take;
      outer->avail_in -= take;
      s_signed.chunkFill += take;
      if (s_signed.chunkFill < ZONE_CHUNK_SIZE) return DB_DECODE_OK;
    }
    if (!DB_TakeSignedChunk(chunk)) return DB_DECODE_FAILED;
    // The data chunks that follow it whole in the input, each verified, are decoded with it as
    // one run: a block that crosses chunks is then decoded where it lies, not gathered.
    while (inPlace && s_signed.chunkActive && s_signed.hashBlockIndex && outer->avail_in >= ZONE_CHUNK_SIZE) {
      if (!DB_VerifyDataChunk(outer->next_in)) return DB_DECODE_FAILED;
      s_signed.inner.avail_in += ZONE_CHUNK_SIZE;
      outer->next_in += ZONE_CHUNK_SIZE;
      outer->avail_in -= ZONE_CHUNK_SIZE;
    }
  }
  return DB_DECODE_OK;
}
