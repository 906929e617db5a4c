#pragma once
// Elliptic-curve key agreement on the 224-bit curve: a key pair made once from a fresh Yarrow
// generator seeded by the system source, its public key exported in 100 bytes, and the shared
// secret (the x coordinate of the shared point) with a peer's exported key.

#include <cstdint>

#include "online/services/foundation/qv_memory.h"

constexpr uint32_t QV_ECC_KEY_SIZE = 28;
constexpr uint32_t QV_ECC_EXPORT_SIZE = 100;
constexpr uint32_t QV_ECC_SEED_SIZE = 128;
constexpr uint32_t QV_ECC_STATE_SIZE = 48;

class qvECCKey {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvECCKey();
  ~qvECCKey();
  qvECCKey(const qvECCKey&) = delete;
  qvECCKey& operator=(const qvECCKey&) = delete;

  // Once: fails unless no pair was made yet.
  bool makeKey();
  // The library's export form zero-filled to 100 bytes; length in is the room, out 100.
  bool exportPublicKey(uint8_t* output, uint32_t& length) const;
  // The secret zero-filled to outputLength (at least 28). Fails without a pair of our own, for a
  // peer key that does not import and for a peer on another curve.
  bool computeSharedSecret(const uint8_t* peerKey, uint32_t peerKeyLength, uint8_t* output, uint32_t outputLength) const;
  uint32_t getState() const { return m_state; }

 private:
  uint32_t m_state = 0;  // 0 no key, 1 key pair made
  alignas(8) uint8_t m_key[QV_ECC_STATE_SIZE];
};
