#pragma once
// The middleware's clock: the system's monotonic counter, usable from any thread.

#include <cstdint>

namespace qvClock {

// The counter in ticks of the given frequency (ticks per second).
using CounterSource = uint64_t (*)();

// Exact conversion: whole seconds x 10^9 + remainder x 10^9 / frequency nanoseconds, then
// divided down.
uint64_t getMicroseconds();
uint64_t getMilliseconds();
// (end - start) / 10^6 of two microsecond stamps; 0 when start is later.
float getElapsedSeconds(uint64_t start, uint64_t end);
// Of two 32-bit microsecond stamps: (end - start) / 1000, a stamp that wrapped counted across.
uint32_t getElapsedMilliseconds32(uint32_t start, uint32_t end);
// Suspends the calling thread; 0 returns at once.
void sleep(uint32_t milliseconds);

// Replaces the system counter (tests drive time this way instead of sleeping); a null source
// restores it.
void setCounterSource(CounterSource source, uint64_t frequency);

}  // namespace qvClock
