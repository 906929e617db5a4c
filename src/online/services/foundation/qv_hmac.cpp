#include "online/services/foundation/qv_hmac.h"

#include <cstring>
#include <new>

#include "online/services/foundation/qv_crypto_local.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_log.h"

static_assert(sizeof(hmac_state) <= QV_HMAC_STATE_SIZE && alignof(hmac_state) <= 8);
static_assert(sizeof(qvHMACSHA256) == sizeof(qvHMACSHA1));
static_assert(sizeof(hash_state) <= QV_HASH_STATE_SIZE && alignof(hash_state) <= 8);

qvHMACState::qvHMACState(int hashKind, uint32_t digestSize, const uint8_t* key, uint32_t keyLength)
    : m_digestSize(digestSize) {
  const qvCryptoIndices* crypto = qvCrypto_Registered();
  if (!crypto || !key) {
    qvLogMessage("qvHMAC: no key");
    return;
  }
  const int hash = hashKind == QV_HMAC_KIND_SHA1 ? crypto->sha1 : crypto->sha256;
  const int err = hmac_init(reinterpret_cast<hmac_state*>(m_state), hash, key, keyLength);
  if (err != CRYPT_OK) {
    qvLogMessage("qvHMAC: %s", error_to_string(err));
    return;
  }
  m_started = true;
}

qvHMACState::~qvHMACState() {
  if (!m_started) return;
  uint8_t digest[QV_SHA256_SIZE];
  unsigned long written = sizeof(digest);
  hmac_done(reinterpret_cast<hmac_state*>(m_state), digest, &written);
}

bool qvHMACState::update(const void* data, uint32_t length) {
  if (!m_started || (length > 0 && !data)) return false;
  if (length == 0) return true;
  const int err = hmac_process(reinterpret_cast<hmac_state*>(m_state), static_cast<const uint8_t*>(data), length);
  if (err != CRYPT_OK) {
    qvLogMessage("qvHMAC::update: %s", error_to_string(err));
    return false;
  }
  return true;
}

bool qvHMACState::final(uint8_t* output, uint32_t& length) {
  if (!m_started || !output || length > m_digestSize) {
    qvLogMessage("qvHMAC::final: %u bytes of a %u-byte digest", length, m_digestSize);
    return false;
  }
  // The state is spent whatever the library answers.
  m_started = false;
  uint8_t digest[QV_SHA256_SIZE];
  unsigned long written = sizeof(digest);
  const int err = hmac_done(reinterpret_cast<hmac_state*>(m_state), digest, &written);
  if (err != CRYPT_OK) {
    qvLogMessage("qvHMAC::final: %s", error_to_string(err));
    return false;
  }
  memcpy(output, digest, length);
  return true;
}

qvHMACSHA1::qvHMACSHA1(const uint8_t* key, uint32_t keyLength)
    : qvHMACState(QV_HMAC_KIND_SHA1, QV_SHA1_SIZE, key, keyLength) {}

qvHMACSHA256::qvHMACSHA256(const uint8_t* key, uint32_t keyLength)
    : qvHMACState(QV_HMAC_KIND_SHA256, QV_SHA256_SIZE, key, keyLength) {}

namespace {

// The library's block size for the hashes an HMAC is made of.
constexpr uint32_t QV_HMAC_BLOCK_SIZE = 64;

hash_state* qvHMAC_HashState(uint8_t* storage) { return reinterpret_cast<hash_state*>(storage); }

bool qvHMAC_Pad(int index, const uint8_t* key, uint8_t pad, uint8_t* state) {
  uint8_t block[QV_HMAC_BLOCK_SIZE];
  for (uint32_t i = 0; i < QV_HMAC_BLOCK_SIZE; i++) block[i] = static_cast<uint8_t>(key[i] ^ pad);
  const ltc_hash_descriptor& hash = hash_descriptor[index];
  return hash.init(qvHMAC_HashState(state)) == CRYPT_OK &&
         hash.process(qvHMAC_HashState(state), block, sizeof(block)) == CRYPT_OK;
}

}  // namespace

bool qvHMACKey::init(int kind, const uint8_t* key, uint32_t keyLength) {
  m_index = -1;
  const qvCryptoIndices* crypto = qvCrypto_Registered();
  if (!crypto || !key || (kind != QV_HMAC_KIND_SHA256 && kind != QV_HMAC_KIND_SHA1)) {
    qvLogMessage("qvHMACKey: no HMAC of kind %d", kind);
    return false;
  }
  const int index = kind == QV_HMAC_KIND_SHA1 ? crypto->sha1 : crypto->sha256;
  const ltc_hash_descriptor& hash = hash_descriptor[index];
  if (hash.blocksize != QV_HMAC_BLOCK_SIZE) return false;
  // A key longer than a block is its digest, as the HMAC construction has it.
  uint8_t padded[QV_HMAC_BLOCK_SIZE] = {};
  if (keyLength > QV_HMAC_BLOCK_SIZE) {
    alignas(8) uint8_t state[QV_HASH_STATE_SIZE];
    if (hash.init(qvHMAC_HashState(state)) != CRYPT_OK ||
        hash.process(qvHMAC_HashState(state), key, keyLength) != CRYPT_OK ||
        hash.done(qvHMAC_HashState(state), padded) != CRYPT_OK) {
      return false;
    }
  } else {
    memcpy(padded, key, keyLength);
  }
  if (!qvHMAC_Pad(index, padded, 0x36, m_inner) || !qvHMAC_Pad(index, padded, 0x5C, m_outer)) return false;
  m_index = index;
  m_digestSize = static_cast<uint32_t>(hash.hashsize);
  return true;
}

bool qvHMACKey::compute(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength, uint8_t* output,
                        uint32_t length) const {
  if (m_index < 0 || !output || length > m_digestSize || (headLength > 0 && !head) || (bodyLength > 0 && !body)) {
    return false;
  }
  const ltc_hash_descriptor& hash = hash_descriptor[m_index];
  alignas(8) uint8_t state[QV_HASH_STATE_SIZE];
  uint8_t digest[QV_SHA256_SIZE];
  memcpy(state, m_inner, sizeof(state));
  if ((headLength > 0 && hash.process(qvHMAC_HashState(state), static_cast<const uint8_t*>(head), headLength) != CRYPT_OK) ||
      (bodyLength > 0 && hash.process(qvHMAC_HashState(state), static_cast<const uint8_t*>(body), bodyLength) != CRYPT_OK) ||
      hash.done(qvHMAC_HashState(state), digest) != CRYPT_OK) {
    return false;
  }
  memcpy(state, m_outer, sizeof(state));
  if (hash.process(qvHMAC_HashState(state), digest, m_digestSize) != CRYPT_OK ||
      hash.done(qvHMAC_HashState(state), digest) != CRYPT_OK) {
    return false;
  }
  memcpy(output, digest, length);
  return true;
}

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
  for (uint32_t counter = 1; done < outputLength; counter++) {
    if (previous) memcpy(work, block, previous);
    if (labelLength) memcpy(work + previous, label, labelLength);
    work[previous + labelLength] = static_cast<uint8_t>(counter);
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
