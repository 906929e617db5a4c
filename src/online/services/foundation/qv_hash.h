#pragma once
// Hashes by kind: 0 SHA-256, 1 Tiger, 2 SHA-1, 3 MD5.

#include <cstdint>

#include "online/services/foundation/qv_memory.h"

constexpr uint32_t QV_HASH_KIND_SHA256 = 0;
constexpr uint32_t QV_HASH_KIND_TIGER = 1;
constexpr uint32_t QV_HASH_KIND_SHA1 = 2;
constexpr uint32_t QV_HASH_KIND_MD5 = 3;
constexpr uint32_t QV_SHA256_SIZE = 32;
constexpr uint32_t QV_TIGER_SIZE = 24;
constexpr uint32_t QV_SHA1_SIZE = 20;
constexpr uint32_t QV_MD5_SIZE = 16;

class qvHash {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  qvHash(uint32_t kind, uint32_t digestSize) : m_kind(kind), m_digestSize(digestSize) {}
  virtual ~qvHash() = default;
  // The output length in is the room, out the digest size.
  virtual bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) = 0;
  uint32_t getKind() const { return m_kind; }
  uint32_t getDigestSize() const { return m_digestSize; }

 protected:
  uint32_t m_kind;
  uint32_t m_digestSize;
};

// These three refuse an empty input.
class qvHashSHA256 : public qvHash {
 public:
  qvHashSHA256() : qvHash(QV_HASH_KIND_SHA256, QV_SHA256_SIZE) {}
  bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) override;
};

class qvHashSHA1 : public qvHash {
 public:
  qvHashSHA1() : qvHash(QV_HASH_KIND_SHA1, QV_SHA1_SIZE) {}
  bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) override;
};

class qvHashMD5 : public qvHash {
 public:
  qvHashMD5() : qvHash(QV_HASH_KIND_MD5, QV_MD5_SIZE) {}
  bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) override;
};

// Takes an empty input.
class qvHashTiger : public qvHash {
 public:
  qvHashTiger() : qvHash(QV_HASH_KIND_TIGER, QV_TIGER_SIZE) {}
  bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) override;
};

class qvHashFactory {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvHashFactory(uint32_t kind);
  virtual ~qvHashFactory();
  qvHashFactory(const qvHashFactory&) = delete;
  qvHashFactory& operator=(const qvHashFactory&) = delete;
  // Null for an unknown kind.
  qvHash* get() const { return m_hash; }

 private:
  qvHash* m_hash = nullptr;
  alignas(qvHashSHA256) uint8_t m_storage[sizeof(qvHashSHA256)];
};

namespace qvCrypto {

// The Tiger digest of the value's 4 little-endian bytes.
bool tigerOfUInt32(uint32_t value, uint8_t* output);

}  // namespace qvCrypto
