#pragma once
// Block ciphers in CBC mode. Each encrypt or decrypt starts from the IV it is given, so calls
// are independent; lengths are whole blocks.

#include <cstdint>

#include "online/services/foundation/qv_memory.h"

constexpr int QV_CIPHER_KIND_AES128 = 0;
constexpr int QV_CIPHER_KIND_AES192 = 1;
constexpr int QV_CIPHER_KIND_AES256 = 2;
constexpr int QV_CIPHER_KIND_3DES = 3;
constexpr uint32_t QV_AES_BLOCK_SIZE = 16;
constexpr uint32_t QV_3DES_BLOCK_SIZE = 8;
constexpr uint32_t QV_3DES_KEY_SIZE = 24;

class qvCipher {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvCipher(uint32_t blockSize) : m_blockSize(blockSize) {}
  virtual ~qvCipher() = default;
  virtual bool init(const uint8_t* key, uint32_t keyLength) = 0;
  // The IV is one block.
  virtual bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) = 0;
  virtual bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) = 0;
  uint32_t getBlockSize() const { return m_blockSize; }

 protected:
  uint32_t m_blockSize;
};

// libcrypto's EVP_CIPHER_CTX.
struct evp_cipher_ctx_st;

// Room for the library's CBC state, which the source checks.
constexpr uint32_t QV_CBC_STATE_SIZE = 4400;

// On libcrypto, which uses the processor's AES instructions: init makes and keys one context
// per direction; encrypt and decrypt only set the IV on them, so no call allocates.
class qvAESCipher : public qvCipher {
 public:
  qvAESCipher();
  ~qvAESCipher() override;
  qvAESCipher(const qvAESCipher&) = delete;
  qvAESCipher& operator=(const qvAESCipher&) = delete;
  // 16, 24 or 32 bytes.
  bool init(const uint8_t* key, uint32_t keyLength) override;
  bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) override;
  bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) override;

 private:
  bool run(bool encrypting, const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);
  void release();

  evp_cipher_ctx_st* m_encrypt = nullptr;
  evp_cipher_ctx_st* m_decrypt = nullptr;
};

class qv3DESCipher : public qvCipher {
 public:
  qv3DESCipher();
  ~qv3DESCipher() override;
  // 24 bytes only.
  bool init(const uint8_t* key, uint32_t keyLength) override;
  bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) override;
  bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) override;

 private:
  alignas(8) uint8_t m_state[QV_CBC_STATE_SIZE];
  bool m_started = false;
};

// Kinds 0, 1 and 2 make an AES cipher, 3 a triple-DES one, any other nothing.
class qvCipherFactory {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvCipherFactory(int kind);
  virtual ~qvCipherFactory();
  qvCipherFactory(const qvCipherFactory&) = delete;
  qvCipherFactory& operator=(const qvCipherFactory&) = delete;
  // Null for an unknown kind.
  qvCipher* get() const { return m_cipher; }

 private:
  qvCipher* m_cipher = nullptr;
  alignas(qvAESCipher) uint8_t m_storage[sizeof(qvAESCipher) > sizeof(qv3DESCipher) ? sizeof(qvAESCipher) : sizeof(qv3DESCipher)];
};

namespace qvCrypto {

// 16, 24, 32, 24 for kinds 0 to 3, else 0.
uint32_t getCipherKeyLength(int kind);
// One-shot triple DES with a 24-byte key and an 8-byte IV; the length a multiple of 8.
bool encrypt3DES(const uint8_t* key, const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);
bool decrypt3DES(const uint8_t* key, const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);

}  // namespace qvCrypto
