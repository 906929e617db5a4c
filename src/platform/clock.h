#pragma once
// The process clock's counters: the processor's time-stamp counter when it runs at a constant
// rate in every power state, else CLOCK_MONOTONIC in nanoseconds; and the wall clock.

#include <cstdint>

// The fast counter that the engine scales into milliseconds.
uint64_t Plat_ReadTimeCounter();
// The reference counter for the calibration and its ticks per second.
uint64_t Plat_ReadReferenceCounter();
uint64_t Plat_ReferenceFrequency();
// True when Plat_ReadTimeCounter is the reference counter itself (no calibration needed).
bool Plat_TimeCounterIsReference();
// Whole seconds since 1970-01-01 00:00:00 UTC.
int64_t Plat_UnixTimeSeconds();
