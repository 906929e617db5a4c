#include "online/services/foundation/qv_hash.h"

#include <cstring>
#include <new>

#include "online/services/foundation/qv_crypto_local.h"
#include "online/services/foundation/qv_log.h"

static_assert(sizeof(qvHashTiger) == sizeof(qvHashSHA256) && sizeof(qvHashSHA1) == sizeof(qvHashSHA256) &&
              sizeof(qvHashMD5) == sizeof(qvHashSHA256));

namespace {

int qvHash_Index(uint32_t kind) {
  const qvCryptoIndices* crypto = qvCrypto_Registered();
  if (!crypto) return -1;
  switch (kind) {
    case QV_HASH_KIND_SHA256: return crypto->sha256;
    case QV_HASH_KIND_TIGER: return crypto->tiger;
    case QV_HASH_KIND_SHA1: return crypto->sha1;
    case QV_HASH_KIND_MD5: return crypto->md5;
    default: return -1;
  }
}

bool qvHash_Run(uint32_t kind, uint32_t digestSize, const void* data, uint32_t length, uint8_t* output,
                uint32_t& outputLength) {
  const int index = qvHash_Index(kind);
  if (index < 0) return false;
  // The state on the stack: the library's one-call form allocates one for every hash.
  const ltc_hash_descriptor& hash = hash_descriptor[index];
  hash_state state;
  int err = outputLength < hash.hashsize ? CRYPT_BUFFER_OVERFLOW : hash.init(&state);
  if (err == CRYPT_OK && length > 0) err = hash.process(&state, static_cast<const uint8_t*>(data), length);
  if (err == CRYPT_OK) err = hash.done(&state, output);
  if (err != CRYPT_OK) {
    qvLogMessage("qvHash: %s", error_to_string(err));
    return false;
  }
  outputLength = digestSize;
  return true;
}

// SHA-256, SHA-1 and MD5 want data, a length and room for the whole digest.
bool qvHash_RunChecked(uint32_t kind, uint32_t digestSize, const void* data, uint32_t length, uint8_t* output,
                       uint32_t& outputLength) {
  if (!data || length == 0 || !output || outputLength < digestSize) {
    qvLogMessage("qvHash: %u bytes into %u", length, outputLength);
    return false;
  }
  return qvHash_Run(kind, digestSize, data, length, output, outputLength);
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
  if (outputLength > QV_TIGER_SIZE) qvLogMessage("qvHashTiger: %u bytes of room for 24", outputLength);
  return qvHash_Run(m_kind, m_digestSize, data, length, output, outputLength);
}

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
  if (m_hash) m_hash->~qvHash();
}

namespace qvCrypto {

bool tigerOfUInt32(uint32_t value, uint8_t* output) {
  uint8_t bytes[4];
  memcpy(bytes, &value, sizeof(bytes));
  qvHashTiger tiger;
  uint32_t length = QV_TIGER_SIZE;
  return tiger.hash(bytes, sizeof(bytes), output, length);
}

}  // namespace qvCrypto
