/*
 * Turns a tick counter into nanoseconds, from which the microsecond and millisecond readings are
 * divided down. The counter is the platform's unless a replacement is set in the shared atomics;
 * sleep uses the platform directly and ignores the replacement.
 */
#include "online/services/foundation/qv_clock.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/thread.h"

namespace {

struct qvClockSource {
  std::atomic<qvClock::CounterSource> read{nullptr};
  std::atomic<uint64_t> frequency{0};
};

qvClockSource s_qvClock;

uint64_t qvClock_Nanoseconds() {
  uint64_t counter;
  uint64_t frequency;
  // Loaded once, so the pointer tested is the pointer called.
  if (qvClock::CounterSource read = s_qvClock.read.load()) {
    counter = read();
    frequency = s_qvClock.frequency.load();
  } else {
    counter = Plat_ReadReferenceCounter();
    frequency = Plat_ReferenceFrequency();
  }
  if (frequency == 0) return 0;
  // Multiplying the whole counter by 10^9 would overflow after about 1,844 seconds at 10 MHz.
  // Split, 25,000,003 ticks give 2 seconds and 5,000,003 left over, or 2,500,000,300 ns.
  const uint64_t seconds = counter / frequency;
  const uint64_t remainder = counter % frequency;
  // remainder < frequency, so remainder x 10^9 stays within 64 bits for any frequency below
  // 1.8 x 10^10 ticks per second.
  return seconds * 1000000000u + remainder * 1000000000u / frequency;
}

}  // namespace

namespace qvClock {

uint64_t getMicroseconds() { return qvClock_Nanoseconds() / 1000u; }

uint64_t getMilliseconds() { return qvClock_Nanoseconds() / 1000000u; }

float getElapsedSeconds(uint64_t start, uint64_t end) {
  if (start > end) return 0.0f;
  return static_cast<float>(static_cast<double>(end - start) / 1000000.0);
}

uint32_t getElapsedMilliseconds32(uint32_t start, uint32_t end) {
  if (end < start) return (0xFFFFFFFFu + end - start) / 1000u;
  return (end - start) / 1000u;
}

void sleep(uint32_t milliseconds) {
  if (milliseconds > 0) Plat_SleepMs(milliseconds);
}

void setCounterSource(CounterSource source, uint64_t frequency) {
  s_qvClock.frequency.store(frequency);
  s_qvClock.read.store(source);
}

}  // namespace qvClock
