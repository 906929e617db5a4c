/*
 * Makes one elliptic-curve key pair per object, exports its public half and derives a shared
 * secret from a peer's export. The library's key sits in raw storage, and m_state tells whether it
 * holds a pair: makeKey must succeed before the other two operations can.
 */
#include "online/services/foundation/qv_ecc.h"

#include <cstring>

#include "online/services/foundation/qv_crypto_local.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_random.h"

static_assert(sizeof(ecc_key) <= QV_ECC_STATE_SIZE && alignof(ecc_key) <= 8);

// Registration also installs the math provider, which computeSharedSecret needs for importing a
// peer key and does not check for itself.
qvECCKey::qvECCKey() { qvCrypto_Registered(); }

qvECCKey::~qvECCKey() {
  if (m_state == 1) ecc_free(reinterpret_cast<ecc_key*>(m_key));
}

bool qvECCKey::makeKey() {
  const qvCryptoIndices* crypto = qvCrypto_Registered();
  if (m_state != 0 || !crypto) return false;
  uint8_t seed[QV_ECC_SEED_SIZE];
  if (!qvSystemRandom::fill(seed, sizeof(seed))) return false;
  prng_state prng;
  int err = yarrow_start(&prng);
  if (err == CRYPT_OK) err = yarrow_add_entropy(seed, sizeof(seed), &prng);
  if (err == CRYPT_OK) err = yarrow_ready(&prng);
  if (err == CRYPT_OK) err = ecc_make_key(&prng, crypto->yarrow, QV_ECC_KEY_SIZE, reinterpret_cast<ecc_key*>(m_key));
  // No generator state outlives the pair it made.
  yarrow_done(&prng);
  zeromem(&prng, sizeof(prng));
  zeromem(seed, sizeof(seed));
  if (err != CRYPT_OK) {
    qvLogMessage("qvECCKey::makeKey: %s", error_to_string(err));
    return false;
  }
  // Set after the library has filled m_key, so the destructor frees nothing when key making
  // failed, and a failed call may be repeated.
  m_state = 1;
  return true;
}

bool qvECCKey::exportPublicKey(uint8_t* output, uint32_t& length) const {
  if (m_state != 1 || !output || length < QV_ECC_EXPORT_SIZE) return false;
  unsigned long written = QV_ECC_EXPORT_SIZE;
  ecc_key* key = const_cast<ecc_key*>(reinterpret_cast<const ecc_key*>(m_key));
  const int err = ecc_export(output, &written, PK_PUBLIC, key);
  if (err != CRYPT_OK) {
    qvLogMessage("qvECCKey::exportPublicKey: %s", error_to_string(err));
    return false;
  }
  // The export's length can vary; clearing the tail gives a fixed 100 bytes with no stale caller
  // data.
  memset(output + written, 0, QV_ECC_EXPORT_SIZE - written);
  length = QV_ECC_EXPORT_SIZE;
  return true;
}

bool qvECCKey::computeSharedSecret(const uint8_t* peerKey, uint32_t peerKeyLength, uint8_t* output,
                                   uint32_t outputLength) const {
  if (!peerKey || peerKeyLength == 0 || !output || outputLength < QV_ECC_KEY_SIZE) return false;
  ecc_key peer;
  int err = ecc_import(peerKey, peerKeyLength, &peer);
  if (err != CRYPT_OK) {
    qvLogMessage("qvECCKey::computeSharedSecret: the peer key: %s", error_to_string(err));
    return false;
  }
  ecc_key* own = const_cast<ecc_key*>(reinterpret_cast<const ecc_key*>(m_key));
  bool done = false;
  // Must come before the curve comparison, because own->dp has no value until a pair exists.
  if (m_state != 1) {
    qvLogMessage("qvECCKey::computeSharedSecret: no key pair");
  } else if (peer.dp->size != own->dp->size) {
    qvLogMessage("qvECCKey::computeSharedSecret: a peer on the %d-byte curve", peer.dp->size);
  } else {
    unsigned long written = outputLength;
    err = ecc_shared_secret(own, &peer, output, &written);
    if (err != CRYPT_OK) {
      qvLogMessage("qvECCKey::computeSharedSecret: %s", error_to_string(err));
    } else {
      // A 28-byte secret in a 32-byte buffer is followed by four zero bytes, so both sides must
      // use the same outputLength to get equal buffers.
      memset(output + written, 0, outputLength - written);
      done = true;
    }
  }
  // Reached by every path after a successful import, since the peer's numbers are allocated by the
  // library.
  ecc_free(&peer);
  return done;
}
