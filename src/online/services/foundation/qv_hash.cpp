// The plain digest interface is deprecated in libcrypto 3 but is its only one without an
// allocation per hash.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "online/services/foundation/qv_hash.h"

#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstring>
#include <new>

#include "online/services/foundation/qv_crypto_local.h"
#include "online/services/foundation/qv_log.h"

// The factory places whichever of the four classes is asked for in the same m_storage, so their
// sizes are held equal.
static_assert(sizeof(qvHashTiger) == sizeof(qvHashSHA256) && sizeof(qvHashSHA1) == sizeof(qvHashSHA256) &&
              sizeof(qvHashMD5) == sizeof(qvHashSHA256));

namespace {

// Tiger, which libcrypto lacks, on LibTomCrypt.
bool qvHash_RunTiger(uint32_t digestSize, const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
  const qvCryptoIndices* crypto = qvCrypto_Registered();
  if (!crypto) return false;
  // The state on the stack: the library's one-call form allocates one for every hash.
  const ltc_hash_descriptor& hash = hash_descriptor[crypto->tiger];
  hash_state state;
  // Each later step runs only while err is still CRYPT_OK, so a short buffer is reported before
  // anything is written to output.
  int err = outputLength < hash.hashsize ? CRYPT_BUFFER_OVERFLOW : hash.init(&state);
  // Empty input skips this step and yields the digest of the empty message; data may then be null.
  if (err == CRYPT_OK && length > 0) err = hash.process(&state, static_cast<const uint8_t*>(data), length);
  if (err == CRYPT_OK) err = hash.done(&state, output);
  if (err != CRYPT_OK) {
    qvLogMessage("qvHash: %s", error_to_string(err));
    return false;
  }
  // In, outputLength is the room available; out, the digest's size. A failure leaves it as it was.
  outputLength = digestSize;
  return true;
}

// SHA-256, SHA-1 and MD5 want data, a length and room for the whole digest. libcrypto's plain
// contexts on the stack (its one-call forms fetch a digest and allocate), the processor's SHA
// instructions.
bool qvHash_RunChecked(uint32_t kind, uint32_t digestSize, const void* data, uint32_t length, uint8_t* output,
                       uint32_t& outputLength) {
  // Unlike Tiger, these three refuse empty input.
  if (!data || length == 0 || !output || outputLength < digestSize) {
    qvLogMessage("qvHash: %u bytes into %u", length, outputLength);
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Stays false for a kind that matches no branch, so such a call fails with outputLength
  // unchanged.
  bool done = false;
  if (kind == QV_HASH_KIND_SHA256) {
    SHA256_CTX state;
    // The chain stops at the first step that does not return 1.
    done = SHA256_Init(&state) == 1 && SHA256_Update(&state, bytes, length) == 1 && SHA256_Final(output, &state) == 1;
  } else if (kind == QV_HASH_KIND_SHA1) {
    SHA_CTX state;
    done = SHA1_Init(&state) == 1 && SHA1_Update(&state, bytes, length) == 1 && SHA1_Final(output, &state) == 1;
  } else if (kind == QV_HASH_KIND_MD5) {
    MD5_CTX state;
    done = MD5_Init(&state) == 1 && MD5_Update(&state, bytes, length) == 1 && MD5_Final(output, &state) == 1;
  }
  if (!done) return false;
  outputLength = digestSize;
  return true;
}

}  // namespace

bool qvHashSHA256::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
  return qvHash_RunChecked(m_kind, m_digestSize, data, length, output, outputLength);
}

bool qvHashSHA1::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
  return qvHash_RunChecked(m_kind, m_digestSize, data, length, output, outputLength);
}

bool qvHashMD5::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
  return qvHash_RunChecked(m_kind, m_digestSize, data, length, output, outputLength);
}

bool qvHashTiger::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
  if (!output || outputLength < QV_TIGER_SIZE || (length > 0 && !data)) {
    qvLogMessage("qvHashTiger: %u bytes into %u", length, outputLength);
    return false;
  }
  // Extra room is logged but accepted: with 32 bytes offered, 24 are written, outputLength becomes
  // 24 and the last 8 bytes keep their old content.
  if (outputLength > QV_TIGER_SIZE) qvLogMessage("qvHashTiger: %u bytes of room for 24", outputLength);
  return qvHash_RunTiger(m_digestSize, data, length, output, outputLength);
}

// Builds the hash in the factory's own storage, so making one needs no heap allocation and the
// object lasts no longer than the factory.
qvHashFactory::qvHashFactory(uint32_t kind) {
  switch (kind) {
    case QV_HASH_KIND_SHA256: m_hash = new (m_storage) qvHashSHA256(); break;
    case QV_HASH_KIND_TIGER: m_hash = new (m_storage) qvHashTiger(); break;
    case QV_HASH_KIND_SHA1: m_hash = new (m_storage) qvHashSHA1(); break;
    case QV_HASH_KIND_MD5: m_hash = new (m_storage) qvHashMD5(); break;
    default: qvLogMessage("qvHashFactory: no hash of kind %u", kind); break;
  }
}

qvHashFactory::~qvHashFactory() {
  // Placement new calls for an explicit destructor call; delete would try to free memory inside
  // the factory.
  if (m_hash) m_hash->~qvHash();
}

namespace qvCrypto {

// Hashes the four bytes in the machine's own order: on a little-endian processor the value 1 is
// hashed as 01 00 00 00, and a big-endian one would give another digest. With no length parameter
// to check, output must have room for 24 bytes.
bool tigerOfUInt32(uint32_t value, uint8_t* output) {
  uint8_t bytes[4];
  memcpy(bytes, &value, sizeof(bytes));
  qvHashTiger tiger;
  uint32_t length = QV_TIGER_SIZE;
  return tiger.hash(bytes, sizeof(bytes), output, length);
}

}  // namespace qvCrypto
