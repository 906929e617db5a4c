/*
 * Turns a raw tick counter into milliseconds and microseconds, using a rate measured against the
 * platform's reference clock. Calibration runs once, on whichever call needs it first, and elapsed
 * times count from a base captured by the first query. The rates, the base and an optional
 * replacement counter share one static struct, which starts zeroed: no base, and the real counter
 * in use.
 */
#include "core/platform/sys_time.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "core/platform/sys_thread.h"
#include "platform/clock.h"
#include "platform/thread.h"

constexpr double SYS_CALIBRATION_SECONDS = 0.25;

struct SysTimeGlobals {
  double msPerTick;
  double usPerTick;
  double calibratedSecondsPerTick;
  uint64_t (*readCounter)();
  std::atomic<uint32_t> baseReady;
  uint64_t baseCounter;
  uint64_t baseMs;
  std::mutex baseMutex;
};

static SysTimeGlobals s_time;

double Sys_SecondsPerTick(uint64_t referenceStart, uint64_t referenceEnd,
                          uint64_t referenceFrequency, uint64_t counterStart, uint64_t counterEnd) {
  // 2,500,000 reference ticks at 10,000,000 per second against 750,000,000 counter ticks give
  // about 3.33e-10 seconds per tick. The counter must have advanced, since its difference is a
  // divisor.
  return static_cast<double>(referenceEnd - referenceStart) /
         (static_cast<double>(counterEnd - counterStart) * static_cast<double>(referenceFrequency));
}

uint64_t Sys_CounterToUnits(uint64_t counter, double unitsPerTick) {
  constexpr double TWO_POW_63 = 9223372036854775808.0;
  double units = std::trunc(static_cast<double>(counter) * unitsPerTick);
  // Values from 2^63 up are converted in two parts so that the cast stays within the signed range;
  // the product must still be below 2^64.
  if (units >= TWO_POW_63) return static_cast<uint64_t>(units - TWO_POW_63) + (uint64_t{1} << 63);
  return static_cast<uint64_t>(units);
}

static void Sys_SetRate(double secondsPerTick) {
  s_time.msPerTick = secondsPerTick * 1000.0;
  s_time.usPerTick = secondsPerTick * 1000000.0;
}

static double Sys_MeasureSecondsPerTick() {
  if (Plat_TimeCounterIsReference()) return 1.0 / static_cast<double>(Plat_ReferenceFrequency());
  // One processor and the highest priority for the measurement, so that neither a migration
  // nor a preemption falls between the paired reads.
  Sys_SetAffinityMode(SYS_AFFINITY_ALL);
  int savedLevel = Plat_GetCurrentThreadPriority();
  Plat_SetThreadPriority(Plat_CurrentThreadId(), THREAD_PRIORITY_TIME_CRITICAL);
  Plat_SleepMs(0);
  uint64_t frequency = Plat_ReferenceFrequency();
  Plat_ReadReferenceCounter();
  // Both ends read the counter first and the reference second, so the delay between the two reads
  // largely cancels out of the intervals.
  uint64_t counterStart = Plat_ReadTimeCounter();
  uint64_t referenceStart = Plat_ReadReferenceCounter();
  uint64_t referenceEnd;
  do {
    referenceEnd = Plat_ReadReferenceCounter();
  } while (static_cast<double>(referenceEnd - referenceStart) / static_cast<double>(frequency) <=
           SYS_CALIBRATION_SECONDS);
  uint64_t counterEnd = Plat_ReadTimeCounter();
  referenceEnd = Plat_ReadReferenceCounter();
  double secondsPerTick =
      Sys_SecondsPerTick(referenceStart, referenceEnd, frequency, counterStart, counterEnd);
  Plat_SetThreadPriority(Plat_CurrentThreadId(), savedLevel);
  Sys_SetAffinityMode(SYS_AFFINITY_NONE);
  return secondsPerTick;
}

static bool Sys_CalibrateOnce() {
  // Kept apart from the active rate so that removing a test source can restore it without
  // measuring again.
  s_time.calibratedSecondsPerTick = Sys_MeasureSecondsPerTick();
  if (!s_time.readCounter) Sys_SetRate(s_time.calibratedSecondsPerTick);
  return true;
}

static void Sys_EnsureTimers() {
  // Initialisation of a local static runs once even with concurrent callers; the others wait here
  // until the rate is set.
  static const bool calibrated = Sys_CalibrateOnce();
  (void)calibrated;
}

void Sys_InitTimers() { Sys_EnsureTimers(); }

static uint64_t Sys_ReadCounter() {
  return s_time.readCounter ? s_time.readCounter() : Plat_ReadTimeCounter();
}

static void Sys_TakeTimerBase() {
  Sys_EnsureTimers();
  std::lock_guard<std::mutex> lock(s_time.baseMutex);
  // Another thread may have taken the base while this one waited for the lock; taking it twice
  // would shift the zero point.
  if (s_time.baseReady.load(std::memory_order_relaxed)) return;
  s_time.baseCounter = Sys_ReadCounter();
  s_time.baseMs = Sys_CounterToUnits(s_time.baseCounter, s_time.msPerTick);
  // Stored last with release order, so a reader that sees the flag also sees both base values.
  s_time.baseReady.store(1, std::memory_order_release);
}

uint32_t Sys_GetTimeMs() {
  if (!s_time.baseReady.load(std::memory_order_acquire)) Sys_TakeTimerBase();
  return static_cast<uint32_t>(Sys_CounterToUnits(Sys_ReadCounter(), s_time.msPerTick) -
                               s_time.baseMs);
}

uint64_t Sys_GetTimeUs() {
  if (!s_time.baseReady.load(std::memory_order_acquire)) Sys_TakeTimerBase();
  // Subtracting ticks before scaling keeps the double's precision for the elapsed part, however
  // large the counter already is.
  return Sys_CounterToUnits(Sys_ReadCounter() - s_time.baseCounter, s_time.usPerTick);
}

int32_t Sys_GetTimeMsRaw() {
  Sys_EnsureTimers();
  return static_cast<int32_t>(Sys_CounterToUnits(Sys_ReadCounter(), s_time.msPerTick) &
                              0x7FFFFFFFu);
}

uint32_t Sys_GetUnixTime() { return static_cast<uint32_t>(Plat_UnixTimeSeconds()); }

uint32_t Sys_SecondsSince2010() {
  constexpr uint32_t kUnix2010 = 1262304000;
  const uint32_t now = Sys_GetUnixTime();
  // The test keeps an earlier clock from wrapping to a huge unsigned value.
  return now > kUnix2010 ? now - kUnix2010 : 0;
}

void Sys_SetTimeSourceForTest(uint64_t (*readCounter)(), double secondsPerTick) {
  Sys_EnsureTimers();
  std::lock_guard<std::mutex> lock(s_time.baseMutex);
  s_time.readCounter = readCounter;
  Sys_SetRate(readCounter ? secondsPerTick : s_time.calibratedSecondsPerTick);
  // The next query takes a fresh base from the new source, so time restarts near zero.
  s_time.baseReady.store(0, std::memory_order_release);
}
