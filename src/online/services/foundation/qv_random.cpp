/*
 * Draws numbers from two unrelated places: a small arithmetic generator whose whole state is one
 * 32-bit word, so that equal seeds repeat the same sequence, and the platform's random source. The
 * number functions after the generator end in fill(), which logs a failure, and they then give 0.
 */
#include "online/services/foundation/qv_random.h"

#include <cstring>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_log.h"
#include "platform/random.h"

qvRandom::qvRandom() { setSeed(static_cast<uint32_t>(qvClock::getMicroseconds())); }

uint32_t qvRandom::next() {
  const uint32_t s = m_state;
  // The modulus 2147483647 is 16807 * 127773 + 2836, so 16807 * s reduces to 16807 * lo - 2836 *
  // hi without a 64-bit product. A state of 127773 gives hi 1, lo 0 and t -2836, which adding the
  // modulus lifts to 2147480811.
  const uint32_t hi = s / 127773u;
  const uint32_t lo = s % 127773u;
  int32_t t = static_cast<int32_t>(16807u * lo - 2836u * hi);
  if (t <= 0) t += 2147483647;
  m_state = static_cast<uint32_t>(t);
  return m_state;
}

void qvRandom::nextBytes(void* destination, size_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < count; i++) out[i] = static_cast<uint8_t>(next());
}

namespace qvSystemRandom {

bool fill(void* destination, size_t count) {
  if (Plat_FillRandom(destination, count)) return true;
  qvLogMessage("qvSystemRandom::fill: the system source gave no bytes");
  return false;
}

uint64_t nextUInt64() {
  uint8_t bytes[8];
  if (!fill(bytes, sizeof(bytes))) return 0;
  uint64_t value;
  memcpy(&value, bytes, sizeof(value));
  return value;
}

uint32_t nextUInt32() {
  uint8_t bytes[4];
  if (!fill(bytes, sizeof(bytes))) return 0;
  uint32_t value;
  memcpy(&value, bytes, sizeof(value));
  return value;
}

}  // namespace qvSystemRandom

namespace qvCrypto {

uint32_t generateRandomUInt32() { return qvSystemRandom::nextUInt32(); }

}  // namespace qvCrypto

uint32_t qvRandomSource::getUInt32(qvRandomSource*) {
  return qvSystemRandom::nextUInt32();
}

void qvRandomSource::getBytes(qvRandomSource*, void* destination, uint32_t count) {
  qvSystemRandom::fill(destination, count);
}

qvRandomSource* Online_GetRandomSource() {
  static qvRandomSource s_source;
  return &s_source;
}
