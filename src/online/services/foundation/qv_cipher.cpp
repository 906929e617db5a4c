/*
 * Encrypts and decrypts whole blocks in CBC mode, AES through libcrypto and triple DES through
 * LibTomCrypt. A cipher object is keyed by init, and the encrypt and decrypt calls that follow
 * reuse that key state while replacing the chaining value with the caller's IV. Both directions of
 * a class funnel into one shared routine that checks the arguments before touching the library.
 * The factory builds a cipher inside its own storage, and the one-shot functions wrap a temporary
 * object.
 */
#include "online/services/foundation/qv_cipher.h"

#include <openssl/evp.h>

#include <cstdint>
#include <new>

#include "online/services/foundation/qv_crypto_local.h"
#include "online/services/foundation/qv_log.h"

// The header reserves raw bytes so that it need not include the library; a build whose CBC state
// outgrows them stops here instead of overrunning m_state.
static_assert(sizeof(symmetric_CBC) <= QV_CBC_STATE_SIZE && alignof(symmetric_CBC) <= 8);

namespace {

symmetric_CBC* qvCipher_State(uint8_t* storage) { return reinterpret_cast<symmetric_CBC*>(storage); }

// CBC with a zero IV; every encrypt and decrypt sets its own.
bool qvCipher_Start(int cipher, uint8_t* storage, bool& started, const uint8_t* key, uint32_t keyLength) {
  // Rekeying ends the old schedule first. The flag drops before cbc_start, so a failed start
  // leaves the cipher unstarted and the destructor will not end a state that was never set up.
  if (started) {
    cbc_done(qvCipher_State(storage));
    started = false;
  }
  const uint8_t zeroIv[QV_AES_BLOCK_SIZE] = {};
  // The final 0 asks the library for the cipher's default number of rounds.
  const int err = cbc_start(cipher, zeroIv, key, static_cast<int>(keyLength), 0, qvCipher_State(storage));
  if (err != CRYPT_OK) {
    qvLogMessage("qvCipher::init: %s", error_to_string(err));
    return false;
  }
  started = true;
  return true;
}

bool qvCipher_Run(bool encrypting, uint8_t* storage, bool started, uint32_t blockSize, const uint8_t* iv,
                  const uint8_t* input, uint8_t* output, uint32_t length) {
  // With 8-byte blocks, 20 bytes leave a remainder of 4 and are refused, while 24 pass as three
  // blocks.
  if (!started || !iv || length % blockSize != 0) {
    qvLogMessage("qvCipher: %u bytes are not whole blocks of a started cipher", length);
    return false;
  }
  // Empty input succeeds without touching either buffer, though it still needs a started cipher
  // and an IV.
  if (length == 0) return true;
  symmetric_CBC* cbc = qvCipher_State(storage);
  int err = cbc_setiv(iv, blockSize, cbc);
  if (err == CRYPT_OK) err = encrypting ? cbc_encrypt(input, output, length, cbc) : cbc_decrypt(input, output, length, cbc);
  if (err != CRYPT_OK) {
    qvLogMessage("qvCipher: %s", error_to_string(err));
    return false;
  }
  return true;
}

}  // namespace

qvAESCipher::qvAESCipher() : qvCipher(QV_AES_BLOCK_SIZE) {}

qvAESCipher::~qvAESCipher() { release(); }

void qvAESCipher::release() {
  // Freeing a null context does nothing, so release can run before the first init and again from
  // the destructor. The nulls also make run refuse work until a new key is set.
  EVP_CIPHER_CTX_free(m_encrypt);
  EVP_CIPHER_CTX_free(m_decrypt);
  m_encrypt = nullptr;
  m_decrypt = nullptr;
}

bool qvAESCipher::init(const uint8_t* key, uint32_t keyLength) {
  const EVP_CIPHER* kind = keyLength == 16   ? EVP_aes_128_cbc()
                           : keyLength == 24 ? EVP_aes_192_cbc()
                           : keyLength == 32 ? EVP_aes_256_cbc()
                                             : nullptr;
  // Tested before release, so a null key or a wrong length leaves an earlier key in use; a failure
  // inside libcrypto further down drops both contexts.
  if (!key || !kind) {
    qvLogMessage("qvAESCipher::init: a key of %u bytes", keyLength);
    return false;
  }
  release();
  const uint8_t zeroIv[QV_AES_BLOCK_SIZE] = {};
  m_encrypt = EVP_CIPHER_CTX_new();
  m_decrypt = EVP_CIPHER_CTX_new();
  // Whole blocks only, so no padding; every call sets its own IV.
  if (!m_encrypt || !m_decrypt || EVP_EncryptInit_ex(m_encrypt, kind, nullptr, key, zeroIv) != 1 ||
      EVP_DecryptInit_ex(m_decrypt, kind, nullptr, key, zeroIv) != 1 || EVP_CIPHER_CTX_set_padding(m_encrypt, 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(m_decrypt, 0) != 1) {
    qvLogMessage("qvAESCipher::init: libcrypto refused the key");
    release();
    return false;
  }
  return true;
}

bool qvAESCipher::run(bool encrypting, const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
  EVP_CIPHER_CTX* context = encrypting ? m_encrypt : m_decrypt;
  // libcrypto takes the length as an int. The largest whole-block length accepted is therefore
  // 2,147,483,632 bytes.
  if (!context || !iv || length % m_blockSize != 0 || length > static_cast<uint32_t>(INT32_MAX)) {
    qvLogMessage("qvCipher: %u bytes are not whole blocks of a started cipher", length);
    return false;
  }
  if (length == 0) return true;
  int written = 0;
  // Null cipher and key arguments keep the schedule made by init and replace just the IV. This
  // changes the context, so two threads must not encrypt through one object at the same time.
  const int ok = encrypting ? EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, iv) == 1 &&
                                  EVP_EncryptUpdate(context, output, &written, input, static_cast<int>(length)) == 1
                            : EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, iv) == 1 &&
                                  EVP_DecryptUpdate(context, output, &written, input, static_cast<int>(length)) == 1;
  // With padding off, whole blocks come out of the update call in full and no final call is
  // needed. With padding on, decrypting 32 bytes would hold back the last block and report 16.
  if (!ok || written != static_cast<int>(length)) {
    qvLogMessage("qvCipher: libcrypto wrote %d of %u bytes", written, length);
    return false;
  }
  return true;
}

bool qvAESCipher::encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
  return run(true, iv, input, output, length);
}

bool qvAESCipher::decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
  return run(false, iv, input, output, length);
}

qv3DESCipher::qv3DESCipher() : qvCipher(QV_3DES_BLOCK_SIZE) {}

qv3DESCipher::~qv3DESCipher() {
  if (m_started) cbc_done(qvCipher_State(m_state));
}

bool qv3DESCipher::init(const uint8_t* key, uint32_t keyLength) {
  // Null if any algorithm failed to register, not just triple DES.
  const qvCryptoIndices* crypto = qvCrypto_Registered();
  if (!crypto || !key || keyLength != QV_3DES_KEY_SIZE) {
    qvLogMessage("qv3DESCipher::init: a key of %u bytes", keyLength);
    return false;
  }
  return qvCipher_Start(crypto->des3, m_state, m_started, key, keyLength);
}

bool qv3DESCipher::encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
  return qvCipher_Run(true, m_state, m_started, m_blockSize, iv, input, output, length);
}

bool qv3DESCipher::decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
  return qvCipher_Run(false, m_state, m_started, m_blockSize, iv, input, output, length);
}

qvCipherFactory::qvCipherFactory(int kind) {
  // The three AES kinds build the same class; the key length given to init selects the variant,
  // not the kind.
  if (kind >= QV_CIPHER_KIND_AES128 && kind <= QV_CIPHER_KIND_AES256) {
    m_cipher = new (m_storage) qvAESCipher();
  } else if (kind == QV_CIPHER_KIND_3DES) {
    m_cipher = new (m_storage) qv3DESCipher();
  } else {
    qvLogMessage("qvCipherFactory: no cipher of kind %d", kind);
  }
}

qvCipherFactory::~qvCipherFactory() {
  // The object lives in m_storage, so it is destroyed in place and not deleted. Pointers from
  // get() end with the factory.
  if (m_cipher) m_cipher->~qvCipher();
}

namespace qvCrypto {

uint32_t getCipherKeyLength(int kind) {
  switch (kind) {
    case QV_CIPHER_KIND_AES128: return 16;
    case QV_CIPHER_KIND_AES192: return 24;
    case QV_CIPHER_KIND_AES256: return 32;
    case QV_CIPHER_KIND_3DES: return QV_3DES_KEY_SIZE;
    // A length of 0 is one that both init methods refuse.
    default: qvLogMessage("qvCrypto::getCipherKeyLength: kind %d", kind); return 0;
  }
}

bool encrypt3DES(const uint8_t* key, const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
  qv3DESCipher cipher;
  // A failed init skips the encryption and leaves output untouched. The key is scheduled again on
  // every call, so a kept qv3DESCipher is cheaper for many buffers.
  return cipher.init(key, QV_3DES_KEY_SIZE) && cipher.encrypt(iv, input, output, length);
}

bool decrypt3DES(const uint8_t* key, const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
  qv3DESCipher cipher;
  return cipher.init(key, QV_3DES_KEY_SIZE) && cipher.decrypt(iv, input, output, length);
}

}  // namespace qvCrypto
