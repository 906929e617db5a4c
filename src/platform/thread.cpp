#include "platform/thread.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/terminal.h"

static_assert(sizeof(pthread_mutex_t) <= sizeof(PlatMutex::storage));

struct PlatEventRecord {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool manualReset;
  // Set, reset and tested without the mutex where no wake-up can be lost.
  std::atomic<bool> signalled;
  // Threads inside a wait, counted under the mutex: a set that finds none takes no lock.
  std::atomic<int> sleepers;
  // Manual events: counts the sets that woke sleepers, so that a sleeper a set woke goes through
  // even when a reset came before it looked.
  std::atomic<uint32_t> wakes;
};
static_assert(sizeof(PlatEventRecord) <= sizeof(PlatEvent::storage));

// Thread records stay valid for the threads that still read them on the fatal path; only the
// record of a thread whose entry has returned is taken again, once the pool is used up.
constexpr int PLAT_THREAD_POOL_SIZE = 64;
constexpr int PLAT_EXIT_TERMINAL_PATIENCE_MS = 500;

struct PlatThread {
  pthread_t handle;
  uint32_t id;
  PlatThreadEntry entry;
  int arg;
  pthread_mutex_t gateMutex;
  pthread_cond_t gateCond;
  int suspendCount;
  bool idPublished;
  // Set as the last thing the thread does: its record is free from then on.
  std::atomic<bool> finished;
};

struct PlatThreadGlobals {
  pthread_mutex_t poolMutex = PTHREAD_MUTEX_INITIALIZER;
  PlatThread pool[PLAT_THREAD_POOL_SIZE];
  int poolUsed;
};

static PlatThreadGlobals s_plat;
static thread_local PlatThread* t_self;
static thread_local uint32_t t_threadId;
static thread_local int t_priorityLevel;

uint32_t Plat_CurrentThreadId() {
  if (t_threadId == 0) t_threadId = static_cast<uint32_t>(syscall(SYS_gettid));
  return t_threadId;
}

static PlatThread* Plat_AllocThreadRecord() {
  pthread_mutex_lock(&s_plat.poolMutex);
  PlatThread* t = nullptr;
  if (s_plat.poolUsed < PLAT_THREAD_POOL_SIZE) {
    t = &s_plat.pool[s_plat.poolUsed++];
  } else {
    for (PlatThread& old : s_plat.pool) {
      bool expected = true;
      if (old.finished.compare_exchange_strong(expected, false)) {
        t = &old;
        pthread_cond_destroy(&t->gateCond);
        pthread_mutex_destroy(&t->gateMutex);
        break;
      }
    }
  }
  pthread_mutex_unlock(&s_plat.poolMutex);
  if (!t) return nullptr;
  t->handle = {};
  t->id = 0;
  t->entry = nullptr;
  t->arg = 0;
  t->suspendCount = 0;
  t->idPublished = false;
  t->finished = false;
  pthread_mutex_init(&t->gateMutex, nullptr);
  pthread_cond_init(&t->gateCond, nullptr);
  return t;
}

static void Plat_WaitAtGate(PlatThread* t) {
  pthread_mutex_lock(&t->gateMutex);
  while (t->suspendCount > 0) pthread_cond_wait(&t->gateCond, &t->gateMutex);
  pthread_mutex_unlock(&t->gateMutex);
}

static void* Plat_ThreadStart(void* param) {
  PlatThread* t = static_cast<PlatThread*>(param);
  t_self = t;
  pthread_mutex_lock(&t->gateMutex);
  t->id = Plat_CurrentThreadId();
  t->idPublished = true;
  pthread_cond_broadcast(&t->gateCond);
  pthread_mutex_unlock(&t->gateMutex);
  Plat_WaitAtGate(t);
  t->entry(t->arg);
  t->finished = true;
  return nullptr;
}

PlatThread* Plat_CreateThreadSuspended(PlatThreadEntry entry, int arg) {
  PlatThread* t = Plat_AllocThreadRecord();
  if (!t) return nullptr;
  t->entry = entry;
  t->arg = arg;
  t->suspendCount = 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int rc = pthread_create(&t->handle, &attr, Plat_ThreadStart, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) return nullptr;
  // The caller stores the id in its slot before anyone resumes the thread.
  pthread_mutex_lock(&t->gateMutex);
  while (!t->idPublished) pthread_cond_wait(&t->gateCond, &t->gateMutex);
  pthread_mutex_unlock(&t->gateMutex);
  return t;
}

PlatThread* Plat_AdoptCurrentThread() {
  if (t_self) return t_self;
  PlatThread* t = Plat_AllocThreadRecord();
  if (!t) return nullptr;
  t->handle = pthread_self();
  t->id = Plat_CurrentThreadId();
  t->idPublished = true;
  t_self = t;
  return t;
}

void Plat_ResumeThread(PlatThread* t) {
  pthread_mutex_lock(&t->gateMutex);
  if (t->suspendCount > 0) t->suspendCount--;
  if (t->suspendCount == 0) pthread_cond_broadcast(&t->gateCond);
  pthread_mutex_unlock(&t->gateMutex);
}

void Plat_SuspendThread(PlatThread* t) {
  pthread_mutex_lock(&t->gateMutex);
  t->suspendCount++;
  pthread_mutex_unlock(&t->gateMutex);
}

void Plat_ThreadCheckpoint() {
  if (t_self) Plat_WaitAtGate(t_self);
}

uint32_t Plat_GetThreadId(const PlatThread* t) { return t ? t->id : 0; }

bool Plat_IsThreadFinished(const PlatThread* t) { return !t || t->finished.load(); }

void Plat_SetThreadName(PlatThread* t, const char* name) {
  char shortName[16];
  strncpy(shortName, name, sizeof(shortName) - 1);
  shortName[sizeof(shortName) - 1] = 0;
  pthread_setname_np(t->handle, shortName);
}

static int Plat_NiceForLevel(int level) {
  if (level >= 15) return -15;
  if (level >= 2) return -10;
  if (level == 1) return -5;
  if (level == 0) return 0;
  if (level == -1) return 5;
  return 10;
}

bool Plat_SetThreadPriority(uint32_t threadId, int level) {
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), Plat_NiceForLevel(level)) != 0) {
    return false;
  }
  if (threadId == Plat_CurrentThreadId()) t_priorityLevel = level;
  return true;
}

int Plat_GetCurrentThreadPriority() { return t_priorityLevel; }

uint64_t Plat_GetProcessAffinityMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; cpu++) {
    if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
  }
  return mask;
}

bool Plat_SetThreadAffinity(PlatThread* t, uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; cpu++) {
    if (mask & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
  }
  return pthread_setaffinity_np(t->handle, sizeof(set), &set) == 0;
}

void Plat_SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void Plat_SleepForever() {
  for (;;) pause();
}

void Plat_ExitProcessNow(int code) {
  // The console lines still queued get a short while; a pipe nobody reads does not keep the
  // process alive.
  Plat_TerminalDrain(PLAT_EXIT_TERMINAL_PATIENCE_MS);
  _exit(code);
}

static pthread_mutex_t* Plat_Mutex(PlatMutex* m) { return reinterpret_cast<pthread_mutex_t*>(m->storage); }

void Plat_MutexInit(PlatMutex* m) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(Plat_Mutex(m), &attr);
  pthread_mutexattr_destroy(&attr);
}

void Plat_MutexLock(PlatMutex* m) { pthread_mutex_lock(Plat_Mutex(m)); }
bool Plat_MutexTryLock(PlatMutex* m) { return pthread_mutex_trylock(Plat_Mutex(m)) == 0; }
bool Plat_MutexLockTimeout(PlatMutex* m, uint32_t ms) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  deadline.tv_sec += ms / 1000 + deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  return pthread_mutex_timedlock(Plat_Mutex(m), &deadline) == 0;
}
void Plat_MutexUnlock(PlatMutex* m) { pthread_mutex_unlock(Plat_Mutex(m)); }

static PlatEventRecord* Plat_Event(PlatEvent* e) { return reinterpret_cast<PlatEventRecord*>(e->storage); }

void Plat_EventInit(PlatEvent* event, bool manualReset, bool signalled) {
  PlatEventRecord* e = Plat_Event(event);
  pthread_mutex_init(&e->mutex, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&e->cond, &attr);
  pthread_condattr_destroy(&attr);
  e->manualReset = manualReset;
  new (&e->signalled) std::atomic<bool>(signalled);
  new (&e->sleepers) std::atomic<int>(0);
  new (&e->wakes) std::atomic<uint32_t>(0);
}

void Plat_EventDestroy(PlatEvent* event) {
  PlatEventRecord* e = Plat_Event(event);
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
}

// Sets the event and wakes at most `count` of its sleepers; returns how many it woke. A waiter
// counts itself before it tests the flag and the setter stores the flag before it reads the
// count, so either the waiter sees the flag or the setter sees the waiter and wakes it under the
// mutex, which the waiter holds until it sleeps.
static int Plat_EventWake(PlatEventRecord* e, int count) {
  if (!e->signalled.load()) e->signalled.store(true);
  if (e->sleepers.load() == 0 || count <= 0) return 0;
  pthread_mutex_lock(&e->mutex);
  const int sleeping = e->sleepers.load();
  int woken = 0;
  if (!e->manualReset) {
    if (sleeping > 0) pthread_cond_signal(&e->cond);
    woken = sleeping > 0 ? 1 : 0;
  } else if (sleeping > 0) {
    e->wakes.fetch_add(1);
    if (count >= sleeping) {
      pthread_cond_broadcast(&e->cond);
      woken = sleeping;
    } else {
      for (; woken < count; woken++) pthread_cond_signal(&e->cond);
    }
  }
  pthread_mutex_unlock(&e->mutex);
  return woken;
}

void Plat_EventSet(PlatEvent* event) {
  PlatEventRecord* e = Plat_Event(event);
  // Setting a set event changes nothing, unless a partial wake left sleepers on it.
  if (e->signalled.load() && e->sleepers.load() == 0) return;
  Plat_EventWake(e, 0x7FFFFFFF);
}

int Plat_EventSetSome(PlatEvent* event, int count) { return Plat_EventWake(Plat_Event(event), count); }

// A reset wakes no one, so it needs no lock: a waiter tests the flag under the lock only so that
// no set comes between its test and its wait.
void Plat_EventReset(PlatEvent* event) {
  PlatEventRecord* e = Plat_Event(event);
  if (e->signalled.load()) e->signalled.store(false);
}

// Under the mutex: true when the wait is over for this waiter (`wakes` as it found them).
static bool Plat_EventReleases(PlatEventRecord* e, uint32_t wakes) {
  return e->signalled.load() || (e->manualReset && e->wakes.load() != wakes);
}

// Under the mutex, at the end of a wait: an auto event lets this one waiter through.
static bool Plat_EventEndWait(PlatEventRecord* e, uint32_t wakes) {
  const bool released = Plat_EventReleases(e, wakes);
  if (!e->manualReset && released) e->signalled.store(false);
  e->sleepers.fetch_sub(1);
  return released;
}

void Plat_EventWait(PlatEvent* event) {
  PlatEventRecord* e = Plat_Event(event);
  pthread_mutex_lock(&e->mutex);
  e->sleepers.fetch_add(1);
  const uint32_t wakes = e->wakes.load();
  while (!Plat_EventReleases(e, wakes)) pthread_cond_wait(&e->cond, &e->mutex);
  Plat_EventEndWait(e, wakes);
  pthread_mutex_unlock(&e->mutex);
}

bool Plat_EventWaitTimeout(PlatEvent* event, uint32_t ms) {
  PlatEventRecord* e = Plat_Event(event);
  // A set manual event lets every waiter through; none needs the lock for that.
  if (e->manualReset && e->signalled.load()) return true;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec++;
    deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&e->mutex);
  e->sleepers.fetch_add(1);
  const uint32_t wakes = e->wakes.load();
  while (!Plat_EventReleases(e, wakes)) {
    if (ms == 0 || pthread_cond_timedwait(&e->cond, &e->mutex, &deadline) == ETIMEDOUT) break;
  }
  const bool signalled = Plat_EventEndWait(e, wakes);
  pthread_mutex_unlock(&e->mutex);
  return signalled;
}
