/*
 * Keeps one LibTomCrypt RSA public key in storage inside the object and checks signatures with it.
 * An import() must succeed before verify() can; m_state records that, and it also tells the
 * destructor whether there is a key to free. verify() hashes the data itself, so callers pass the
 * message and not a digest.
 */
#include "online/services/foundation/qv_rsa.h"

#include "online/services/foundation/qv_crypto_local.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_log.h"

// m_key is raw bytes that are cast to rsa_key, so its size and its alignment of 8 must suffice for
// the library's struct.
static_assert(sizeof(rsa_key) <= QV_RSA_STATE_SIZE && alignof(rsa_key) <= 8);

qvRSAPublicKey::qvRSAPublicKey() { qvCrypto_Registered(); }

qvRSAPublicKey::~qvRSAPublicKey() {
  if (m_state == 1) rsa_free(reinterpret_cast<rsa_key*>(m_key));
}

bool qvRSAPublicKey::import(const uint8_t* keyData, uint32_t length) {
  if (m_state != 0 || !keyData || length == 0 || !qvCrypto_Registered()) {
    qvLogMessage("qvRSAPublicKey::import: state %u, %u bytes", m_state, length);
    return false;
  }
  rsa_key* key = reinterpret_cast<rsa_key*>(m_key);
  const int err = rsa_import(keyData, length, key);
  if (err != CRYPT_OK) {
    qvLogMessage("qvRSAPublicKey::import: %s", error_to_string(err));
    return false;
  }
  // Set only after success: a failed import leaves the state 0, so the destructor frees nothing
  // and another import may follow.
  m_state = 1;
  // Whole bytes, rounded down: 2048 bits give 256, while 2047 bits give 255, a size verify()
  // refuses.
  m_modulusSize = static_cast<uint32_t>(ltc_mp.count_bits(key->N)) / 8;
  return true;
}

bool qvRSAPublicKey::verify(const uint8_t* signature, uint32_t signatureLength, const void* data, uint32_t dataLength,
                            int padding) {
  const qvCryptoIndices* crypto = qvCrypto_Registered();
  if (m_state != 1 || !crypto || !signature) return false;
  uint8_t digest[QV_SHA256_SIZE];
  uint32_t digestLength = sizeof(digest);
  qvHashSHA256 sha256;
  if (!sha256.hash(data, dataLength, digest, digestLength)) return false;
  if (m_modulusSize != 128 && m_modulusSize != 256 && m_modulusSize != 384 && m_modulusSize != 512) {
    qvLogMessage("qvRSAPublicKey::verify: a modulus of %u bytes", m_modulusSize);
    return false;
  }
  // The signature is exactly the modulus long; a shorter one is never read past its end.
  if (signatureLength != m_modulusSize) {
    qvLogMessage("qvRSAPublicKey::verify: a signature of %u bytes for a %u-byte modulus", signatureLength, m_modulusSize);
    return false;
  }
  int valid = 0;
  const int err = rsa_verify_hash_ex(signature, m_modulusSize, digest, digestLength, padding, crypto->sha256, 0, &valid,
                                     reinterpret_cast<rsa_key*>(m_key));
  if (err != CRYPT_OK) {
    qvLogMessage("qvRSAPublicKey::verify: %s", error_to_string(err));
    return false;
  }
  // The library can return CRYPT_OK for a signature that does not match; only valid tells the two
  // apart.
  return valid == 1;
}
