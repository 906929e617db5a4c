#include "platform/clock.h"

#include <cpuid.h>
#include <time.h>
#include <x86intrin.h>

// Invariant TSC: CPUID leaf 0x80000007, EDX bit 8.
static bool Plat_HasInvariantTsc() {
  unsigned int eax, ebx, ecx, edx;
  if (!__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) || eax < 0x80000007u) return false;
  __get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx);
  return (edx & (1u << 8)) != 0;
}

// Asked once, on first use, so that no static initialiser sees another counter.
static bool Plat_UseTsc() {
  static const bool useTsc = Plat_HasInvariantTsc();
  return useTsc;
}

uint64_t Plat_ReadReferenceCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t Plat_ReferenceFrequency() { return 1000000000u; }

uint64_t Plat_ReadTimeCounter() { return Plat_UseTsc() ? __rdtsc() : Plat_ReadReferenceCounter(); }

bool Plat_TimeCounterIsReference() { return !Plat_UseTsc(); }

int64_t Plat_UnixTimeSeconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}
