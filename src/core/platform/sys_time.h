#pragma once
// The process clock: one counter scaled by a factor measured once at start. Milliseconds are a
// 32-bit count that wraps; compare times by their signed 32-bit difference.

#include <cstdint>

// Calibrates the counter (a quarter of a second). The clock functions calibrate on first use
// when start-up has not done it yet.
void Sys_InitTimers();
// Milliseconds since the timer base (taken by the first call); wraps after 2^32 ms.
uint32_t Sys_GetTimeMs();
// Microseconds since the timer base.
uint64_t Sys_GetTimeUs();
// Counter milliseconds AND 0x7FFFFFFF, without the base (seeds and time stamps).
int32_t Sys_GetTimeMsRaw();
// Whole seconds since 1970-01-01 00:00:00 UTC.
uint32_t Sys_GetUnixTime();
// Whole seconds since 2010-01-01 00:00:00 UTC (0 before it).
uint32_t Sys_SecondsSince2010();

// The calibration's rule: seconds per counter tick from a reference interval and the counter
// ticks measured across it.
double Sys_SecondsPerTick(uint64_t referenceStart, uint64_t referenceEnd,
                          uint64_t referenceFrequency, uint64_t counterStart, uint64_t counterEnd);
// trunc(counter * unitsPerTick) as an unsigned 64-bit value, values of 2^63 and more included.
uint64_t Sys_CounterToUnits(uint64_t counter, double unitsPerTick);

// Replaces the counter and its rate (null restores the real counter) and forgets the base.
void Sys_SetTimeSourceForTest(uint64_t (*readCounter)(), double secondsPerTick);
