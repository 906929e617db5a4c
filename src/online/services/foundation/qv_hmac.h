#pragma once
// HMAC over SHA-1 and SHA-256, a final digest cut to the length asked for; and the label-based
// key derivation (HKDF-Expand over HMAC-SHA1, the key as the pseudo-random key and the label
// as the info).

#include <cstdint>

#include "online/services/foundation/qv_memory.h"

constexpr int QV_HMAC_KIND_SHA256 = 0;
constexpr int QV_HMAC_KIND_SHA1 = 2;
constexpr uint32_t QV_HMAC_SHA1_KEY_SIZE = 20;
constexpr uint32_t QV_KEY_DERIVATION_MAX_OUTPUT = 2000;
constexpr uint32_t QV_KEY_DERIVATION_WORK_SIZE = 400;

class qvHMAC {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvHMAC() = default;
  virtual ~qvHMAC() = default;
  virtual bool update(const void* data, uint32_t length) = 0;
  // The first length bytes of the digest (at most its size); length out is what was written.
  virtual bool final(uint8_t* output, uint32_t& length) = 0;
};

// Room for libcrypto's SHA-1 or SHA-256 context, which the source checks.
constexpr uint32_t QV_HMAC_HASH_STATE_SIZE = 128;

// An HMAC keyed once: the hash states after the inner and outer key pads, copied for every
// message, so that many messages under one key cost no key set-up and no allocation. Kinds as
// qvHMACFactory's.
class qvHMACKey {
 public:
  // False, leaving the key unusable, for another kind or a null key.
  bool init(int kind, const uint8_t* key, uint32_t keyLength);
  bool isKeyed() const { return m_kind >= 0; }
  // The first length bytes (at most the digest size) of the MAC of head then body.
  bool compute(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength, uint8_t* output,
               uint32_t length) const;

 private:
  alignas(8) uint8_t m_inner[QV_HMAC_HASH_STATE_SIZE];
  alignas(8) uint8_t m_outer[QV_HMAC_HASH_STATE_SIZE];
  friend class qvHMACState;
  int m_kind = -1;
  uint32_t m_digestSize = 0;
};

// The keyed state behind either HMAC; a key it refused leaves it unstarted, and update and
// final then fail.
class qvHMACState : public qvHMAC {
 public:
  // Wipes the key's states.
  ~qvHMACState() override;
  bool update(const void* data, uint32_t length) override;
  bool final(uint8_t* output, uint32_t& length) override;

 protected:
  qvHMACState(int hashKind, const uint8_t* key, uint32_t keyLength);

 private:
  qvHMACKey m_key;
  alignas(8) uint8_t m_running[QV_HMAC_HASH_STATE_SIZE];
  bool m_started = false;
};

class qvHMACSHA1 : public qvHMACState {
 public:
  qvHMACSHA1(const uint8_t* key, uint32_t keyLength);
};

class qvHMACSHA256 : public qvHMACState {
 public:
  qvHMACSHA256(const uint8_t* key, uint32_t keyLength);
};

// Kind 0 makes an HMAC-SHA256, kind 2 an HMAC-SHA1, any other nothing.
class qvHMACFactory {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvHMACFactory(int kind, const uint8_t* key, uint32_t keyLength);
  virtual ~qvHMACFactory();
  qvHMACFactory(const qvHMACFactory&) = delete;
  qvHMACFactory& operator=(const qvHMACFactory&) = delete;
  qvHMAC* get() const { return m_hmac; }

 private:
  qvHMAC* m_hmac = nullptr;
  alignas(qvHMACSHA1) uint8_t m_storage[sizeof(qvHMACSHA1)];
};

namespace qvCrypto {

// HMAC-SHA1 with a 20-byte key: 20 bytes.
bool hmacSHA1(const uint8_t* key, const void* data, uint32_t length, uint8_t* output);

}  // namespace qvCrypto

namespace qvKeyDerivation {

// T(1) = HMAC(key, label | 1), T(i) = HMAC(key, T(i - 1) | label | i), the output T(1) | T(2)
// | ... cut to its length. Refuses keys of 8 bytes or fewer, outputs of 2000 bytes or more and
// labels that leave no room for a block and a counter in the work buffer.
bool deriveKey(const uint8_t* key, uint32_t keyLength, const void* label, uint32_t labelLength, uint8_t* output,
               uint32_t outputLength);

}  // namespace qvKeyDerivation
