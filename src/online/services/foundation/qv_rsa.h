#pragma once
// RSA public keys that check signatures over the SHA-256 of the data.

#include <cstdint>

#include "online/services/foundation/qv_memory.h"

// LibTomCrypt's padding numbers.
constexpr int QV_RSA_PADDING_PKCS1_V1_5 = 1;
constexpr int QV_RSA_PADDING_PSS = 3;
constexpr uint32_t QV_RSA_STATE_SIZE = 72;

class qvRSAPublicKey {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvRSAPublicKey();
  ~qvRSAPublicKey();
  qvRSAPublicKey(const qvRSAPublicKey&) = delete;
  qvRSAPublicKey& operator=(const qvRSAPublicKey&) = delete;

  // A DER-encoded key; fails when one is already loaded.
  bool import(const uint8_t* keyData, uint32_t length);
  // True only for a valid signature, salt length 0, of the modulus' size (128, 256, 384 or 512
  // bytes; any other modulus never verifies).
  bool verify(const uint8_t* signature, uint32_t signatureLength, const void* data, uint32_t dataLength, int padding);
  uint32_t getState() const { return m_state; }
  uint32_t getModulusSize() const { return m_modulusSize; }

 private:
  uint32_t m_state = 0;  // 0 empty, 1 key loaded
  alignas(8) uint8_t m_key[QV_RSA_STATE_SIZE];
  uint32_t m_modulusSize = 0;
};
