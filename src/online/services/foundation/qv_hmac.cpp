// The plain SHA interface is deprecated in libcrypto 3 but is its only one without an allocation
// per message.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "online/services/foundation/qv_hmac.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>
#include <new>

#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_log.h"

// qvHMACFactory's storage is sized for qvHMACSHA1 yet holds either class, so the two must stay the
// same size; a data member added to just one of them stops the build here.
static_assert(sizeof(qvHMACSHA256) == sizeof(qvHMACSHA1));
// The contexts live in plain byte buffers that are cast to libcrypto's types, so both size and
// alignment have to fit; the buffers are all declared alignas(8).
static_assert(sizeof(SHA256_CTX) <= QV_HMAC_HASH_STATE_SIZE && sizeof(SHA_CTX) <= QV_HMAC_HASH_STATE_SIZE &&
              alignof(SHA256_CTX) <= 8 && alignof(SHA_CTX) <= 8);

namespace {

// SHA-1's and SHA-256's block.
constexpr uint32_t QV_HMAC_BLOCK_SIZE = 64;

// libcrypto's plain SHA contexts: records copied with memcpy, no allocation, and the same SHA
// instructions its EVP digests use (whose re-initialisation allocates every time).
bool qvHMAC_HashInit(int kind, uint8_t* state) {
  return kind == QV_HMAC_KIND_SHA1 ? SHA1_Init(reinterpret_cast<SHA_CTX*>(state)) == 1
                                   : SHA256_Init(reinterpret_cast<SHA256_CTX*>(state)) == 1;
}

// An empty piece succeeds before any pointer is looked at, so null with length 0 is accepted.
bool qvHMAC_HashUpdate(int kind, uint8_t* state, const void* data, uint32_t length) {
  if (length == 0) return true;
  return kind == QV_HMAC_KIND_SHA1 ? SHA1_Update(reinterpret_cast<SHA_CTX*>(state), data, length) == 1
                                   : SHA256_Update(reinterpret_cast<SHA256_CTX*>(state), data, length) == 1;
}

// Writes the full 20 or 32 bytes whatever length the caller finally wants, so digest needs room
// for the larger one.
bool qvHMAC_HashFinal(int kind, uint8_t* state, uint8_t* digest) {
  return kind == QV_HMAC_KIND_SHA1 ? SHA1_Final(digest, reinterpret_cast<SHA_CTX*>(state)) == 1
                                   : SHA256_Final(digest, reinterpret_cast<SHA256_CTX*>(state)) == 1;
}

// The context's real size, so that compute copies no more of the 128-byte buffers than is in use.
uint32_t qvHMAC_StateSize(int kind) { return kind == QV_HMAC_KIND_SHA1 ? sizeof(SHA_CTX) : sizeof(SHA256_CTX); }

// Reads 64 bytes of key, so the key must already be padded to a block. The state is left exactly
// one block in, which is the point from which every message starts.
bool qvHMAC_Pad(int kind, const uint8_t* key, uint8_t pad, uint8_t* state) {
  uint8_t block[QV_HMAC_BLOCK_SIZE];
  for (uint32_t i = 0; i < QV_HMAC_BLOCK_SIZE; i++) block[i] = static_cast<uint8_t>(key[i] ^ pad);
  return qvHMAC_HashInit(kind, state) && qvHMAC_HashUpdate(kind, state, block, sizeof(block));
}

}  // namespace

// The kind is cleared first and set only after both pads are hashed, so a failure at any step
// leaves isKeyed false, even on a key that worked before.
bool qvHMACKey::init(int kind, const uint8_t* key, uint32_t keyLength) {
  m_kind = -1;
  if (!key || (kind != QV_HMAC_KIND_SHA256 && kind != QV_HMAC_KIND_SHA1)) {
    qvLogMessage("qvHMACKey: no HMAC of kind %d", kind);
    return false;
  }
  // A key longer than a block is its digest, as the HMAC construction has it.
  uint8_t padded[QV_HMAC_BLOCK_SIZE] = {};
  // A 64-byte key is used as it is; a 65-byte key becomes its digest, for SHA-1 20 bytes followed
  // by 44 zeros.
  if (keyLength > QV_HMAC_BLOCK_SIZE) {
    alignas(8) uint8_t state[QV_HMAC_HASH_STATE_SIZE];
    if (!qvHMAC_HashInit(kind, state) || !qvHMAC_HashUpdate(kind, state, key, keyLength) ||
        !qvHMAC_HashFinal(kind, state, padded)) {
      return false;
    }
  } else {
    memcpy(padded, key, keyLength);
  }
  if (!qvHMAC_Pad(kind, padded, 0x36, m_inner) || !qvHMAC_Pad(kind, padded, 0x5C, m_outer)) return false;
  m_kind = kind;
  m_digestSize = kind == QV_HMAC_KIND_SHA1 ? QV_SHA1_SIZE : QV_SHA256_SIZE;
  return true;
}

// Works on copies of the two keyed states, so the key is unchanged and serves any number of
// messages. The output is written only on success.
bool qvHMACKey::compute(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength, uint8_t* output,
                        uint32_t length) const {
  if (m_kind < 0 || !output || length > m_digestSize || (headLength > 0 && !head) || (bodyLength > 0 && !body)) {
    return false;
  }
  alignas(8) uint8_t state[QV_HMAC_HASH_STATE_SIZE];
  uint8_t digest[QV_SHA256_SIZE];
  memcpy(state, m_inner, qvHMAC_StateSize(m_kind));
  if (!qvHMAC_HashUpdate(m_kind, state, head, headLength) || !qvHMAC_HashUpdate(m_kind, state, body, bodyLength) ||
      !qvHMAC_HashFinal(m_kind, state, digest)) {
    return false;
  }
  // The outer hash runs over the inner digest. The digest buffer can then take the result, because
  // the update has absorbed it before the final step writes.
  memcpy(state, m_outer, qvHMAC_StateSize(m_kind));
  if (!qvHMAC_HashUpdate(m_kind, state, digest, m_digestSize) || !qvHMAC_HashFinal(m_kind, state, digest)) return false;
  memcpy(output, digest, length);
  return true;
}

// On a refused key m_started stays false, and that flag is how update and final know to fail.
qvHMACState::qvHMACState(int hashKind, const uint8_t* key, uint32_t keyLength) {
  // An empty key is refused here, as it always was.
  if (keyLength == 0 || !m_key.init(hashKind, key, keyLength)) {
    qvLogMessage("qvHMAC: no key");
    return;
  }
  memcpy(m_running, m_key.m_inner, sizeof(m_running));
  m_started = true;
}

qvHMACState::~qvHMACState() {
  // The padded states are enough to compute MACs without the key itself. OPENSSL_cleanse is used
  // because a plain memset just before the object's end may be optimised away.
  OPENSSL_cleanse(&m_key, sizeof(m_key));
  OPENSSL_cleanse(m_running, sizeof(m_running));
}

bool qvHMACState::update(const void* data, uint32_t length) {
  if (!m_started || (length > 0 && !data)) return false;
  return qvHMAC_HashUpdate(m_key.m_kind, m_running, data, length);
}

// A call refused by the first check leaves the message open, so it can be finished with a valid
// length. Asking for 16 bytes of a SHA-256 MAC gives the first 16 of its 32.
bool qvHMACState::final(uint8_t* output, uint32_t& length) {
  if (!m_started || !output || length > m_key.m_digestSize) {
    qvLogMessage("qvHMAC::final: %u bytes of a %u-byte digest", length, m_key.m_digestSize);
    return false;
  }
  // The state is spent whatever happens.
  m_started = false;
  uint8_t digest[QV_SHA256_SIZE];
  alignas(8) uint8_t outer[QV_HMAC_HASH_STATE_SIZE];
  // A copy, so the stored outer state keeps its value.
  memcpy(outer, m_key.m_outer, sizeof(outer));
  if (!qvHMAC_HashFinal(m_key.m_kind, m_running, digest) ||
      !qvHMAC_HashUpdate(m_key.m_kind, outer, digest, m_key.m_digestSize) ||
      !qvHMAC_HashFinal(m_key.m_kind, outer, digest)) {
    qvLogMessage("qvHMAC::final: the hash failed");
    return false;
  }
  memcpy(output, digest, length);
  return true;
}

qvHMACSHA1::qvHMACSHA1(const uint8_t* key, uint32_t keyLength)
    : qvHMACState(QV_HMAC_KIND_SHA1, key, keyLength) {}

qvHMACSHA256::qvHMACSHA256(const uint8_t* key, uint32_t keyLength)
    : qvHMACState(QV_HMAC_KIND_SHA256, key, keyLength) {}

// Builds the object inside m_storage, without the heap. A refused key still gives a non-null
// object, one whose update and final fail; only an unknown kind leaves get() null.
qvHMACFactory::qvHMACFactory(int kind, const uint8_t* key, uint32_t keyLength) {
  if (kind == QV_HMAC_KIND_SHA256) {
    m_hmac = new (m_storage) qvHMACSHA256(key, keyLength);
  } else if (kind == QV_HMAC_KIND_SHA1) {
    m_hmac = new (m_storage) qvHMACSHA1(key, keyLength);
  } else {
    qvLogMessage("qvHMACFactory: no HMAC of kind %d", kind);
  }
}

qvHMACFactory::~qvHMACFactory() {
  // Placement new has no matching delete, so the destructor is called by hand; being virtual, it
  // reaches the wiping in qvHMACState.
  if (m_hmac) m_hmac->~qvHMAC();
}

namespace qvCrypto {

bool hmacSHA1(const uint8_t* key, const void* data, uint32_t length, uint8_t* output) {
  qvHMACSHA1 hmac(key, QV_HMAC_SHA1_KEY_SIZE);
  uint32_t written = QV_SHA1_SIZE;
  return hmac.update(data, length) && hmac.final(output, written);
}

}  // namespace qvCrypto

namespace qvKeyDerivation {

bool deriveKey(const uint8_t* key, uint32_t keyLength, const void* label, uint32_t labelLength, uint8_t* output,
               uint32_t outputLength) {
  // The longest label is 378 bytes: with a 20-byte block and the counter that makes 399 of the 400
  // in work.
  if (!key || keyLength <= 8 || outputLength >= QV_KEY_DERIVATION_MAX_OUTPUT ||
      labelLength > QV_KEY_DERIVATION_WORK_SIZE - 1 - QV_SHA1_SIZE - 1 || (labelLength > 0 && !label) ||
      (outputLength > 0 && !output)) {
    qvLogMessage("qvKeyDerivation::deriveKey: key %u, label %u, output %u bytes", keyLength, labelLength, outputLength);
    return false;
  }
  // Previous block, label, counter.
  uint8_t work[QV_KEY_DERIVATION_WORK_SIZE];
  uint8_t block[QV_SHA1_SIZE];
  uint32_t previous = 0;
  uint32_t done = 0;
  // For 50 bytes the rounds give 20, 20 and 10. The largest output, 1999 bytes, takes 100 rounds,
  // so the counter fits its single byte.
  for (uint32_t counter = 1; done < outputLength; counter++) {
    // The first round has no earlier block, so its message is the label and the counter alone.
    if (previous) memcpy(work, block, previous);
    if (labelLength) memcpy(work + previous, label, labelLength);
    work[previous + labelLength] = static_cast<uint8_t>(counter);
    // final spends the state, so each round keys a new HMAC.
    qvHMACSHA1 hmac(key, keyLength);
    uint32_t written = QV_SHA1_SIZE;
    if (!hmac.update(work, previous + labelLength + 1) || !hmac.final(block, written)) return false;
    const uint32_t take = outputLength - done < QV_SHA1_SIZE ? outputLength - done : QV_SHA1_SIZE;
    memcpy(output + done, block, take);
    done += take;
    previous = QV_SHA1_SIZE;
  }
  return true;
}

}  // namespace qvKeyDerivation
