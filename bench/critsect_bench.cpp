// A numbered critical section, uncontended, against a plain pthread mutex; compare the two
// lines of one run.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include "core/platform/sys_thread.h"

static void BM_Sys_EnterLeaveCriticalSection(benchmark::State& state) {
  Sys_InitCriticalSections();
  for (auto _ : state) {
    Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
    Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
  }
}
BENCHMARK(BM_Sys_EnterLeaveCriticalSection);

static void BM_PthreadMutexLockUnlock(benchmark::State& state) {
  static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
  }
}
BENCHMARK(BM_PthreadMutexLockUnlock);

// The numbered sections are recursive: this is the same kind of lock without the table.
static void BM_PthreadRecursiveMutexLockUnlock(benchmark::State& state) {
  static pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  for (auto _ : state) {
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
  }
}
BENCHMARK(BM_PthreadRecursiveMutexLockUnlock);

BENCHMARK_MAIN();
