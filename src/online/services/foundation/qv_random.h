#pragma once
// The middleware's generators: the minimal-standard Lehmer generator (multiplier 16807,
// modulus 2^31 - 1), which has no lock, so each user keeps its own; and the operating system's
// source, of cryptographic quality.

#include <cstddef>
#include <cstdint>

constexpr uint32_t QV_RANDOM_ZERO_SEED = 12195257;

class qvRandom {
 public:
  // Seeded from the low 32 bits of the microsecond clock.
  qvRandom();
  explicit qvRandom(uint32_t seed) { setSeed(seed); }

  // A seed of 0, which the generator never leaves, is replaced.
  void setSeed(uint32_t seed) { m_state = seed ? seed : QV_RANDOM_ZERO_SEED; }
  uint32_t getState() const { return m_state; }
  // The next state, by Schrage's method.
  uint32_t next();
  // Each byte the low 8 bits of one next().
  void nextBytes(void* destination, size_t count);

 private:
  uint32_t m_state;
};

namespace qvSystemRandom {

bool fill(void* destination, size_t count);
// Little-endian numbers of 8 or 4 such bytes; 0 when the source failed.
uint64_t nextUInt64();
uint32_t nextUInt32();

}  // namespace qvSystemRandom

namespace qvCrypto {

// Four bytes of the system source.
uint32_t generateRandomUInt32();

}  // namespace qvCrypto

// The process-wide cryptographic source the peer stack draws tags and keys from.
class qvRandomSource {
 public:
  static uint32_t getUInt32(qvRandomSource* source);
  // Does not consult the source.
  static void getBytes(qvRandomSource* source, void* destination, uint32_t count);
};

// Created on first use; the same object afterwards.
qvRandomSource* Online_GetRandomSource();
