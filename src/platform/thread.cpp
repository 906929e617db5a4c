#include "platform/thread.h"

#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/terminal.h"

static_assert(sizeof(pthread_mutex_t) <= sizeof(PlatMutex::storage));

// An event is one futex word: bit 0 is the signal, the bits above count the sets that found it
// clear, so that a waiter sees any set since it looked even when a reset came before it woke.
// No lock: a set that finds no sleeper is one atomic step, and a setter never waits for a waiter
// that was preempted inside its wait.
struct PlatEventRecord {
  std::atomic<uint32_t> word;
  // Threads inside the futex wait or about to enter it: a set that finds none makes no call.
  std::atomic<int> sleepers;
  bool manualReset;
};
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
constexpr uint32_t PLAT_EVENT_SIGNALLED = 1;
constexpr uint32_t PLAT_EVENT_SET_STEP = 2;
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

static long Plat_Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* deadline) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op | FUTEX_PRIVATE_FLAG, value, deadline, nullptr,
                 FUTEX_BITSET_MATCH_ANY);
}

void Plat_EventInit(PlatEvent* event, bool manualReset, bool signalled) {
  PlatEventRecord* e = Plat_Event(event);
  new (&e->word) std::atomic<uint32_t>(signalled ? PLAT_EVENT_SIGNALLED : 0);
  new (&e->sleepers) std::atomic<int>(0);
  e->manualReset = manualReset;
}

void Plat_EventDestroy(PlatEvent*) {}

// Sets the event and wakes at most `count` of its sleepers; returns how many it woke. The setter
// changes the word before it reads the sleepers and a waiter counts itself before the kernel
// compares the word, so either the waiter's compare sees the set or the setter sees the waiter.
static int Plat_EventWake(PlatEventRecord* e, int count) {
  uint32_t v = e->word.load();
  while (!(v & PLAT_EVENT_SIGNALLED) &&
         !e->word.compare_exchange_weak(v, (v + PLAT_EVENT_SET_STEP) | PLAT_EVENT_SIGNALLED)) {
  }
  const int sleeping = e->sleepers.load();
  if (count <= 0 || sleeping == 0) return 0;
  // An auto event lets one waiter through: waking more would only put them back to sleep.
  const long woken = Plat_Futex(&e->word, FUTEX_WAKE, static_cast<uint32_t>(e->manualReset ? count : 1), nullptr);
  if (!e->manualReset) return woken > 0 ? 1 : 0;
  // A counted sleeper not yet in the kernel finds the word changed and goes through as well.
  return std::max(static_cast<int>(woken > 0 ? woken : 0), std::min(count, sleeping));
}

void Plat_EventSet(PlatEvent* event) {
  PlatEventRecord* e = Plat_Event(event);
  // Setting a set event changes nothing, unless a partial wake left sleepers on it.
  if ((e->word.load() & PLAT_EVENT_SIGNALLED) && e->sleepers.load() == 0) return;
  Plat_EventWake(e, 0x7FFFFFFF);
}

int Plat_EventSetSome(PlatEvent* event, int count) { return Plat_EventWake(Plat_Event(event), count); }

void Plat_EventReset(PlatEvent* event) {
  PlatEventRecord* e = Plat_Event(event);
  if (e->word.load() & PLAT_EVENT_SIGNALLED) e->word.fetch_and(~PLAT_EVENT_SIGNALLED);
}

// Whether the wait is over for a waiter that first found the word `looked` and now finds `v`
// (reread on a lost race): a manual event once it is set or was set since; an auto event once
// this waiter took its signal.
static bool Plat_EventPasses(PlatEventRecord* e, uint32_t looked, uint32_t* v) {
  for (;;) {
    if (!(*v & PLAT_EVENT_SIGNALLED)) return e->manualReset && (*v >> 1) != (looked >> 1);
    if (e->manualReset) return true;
    if (e->word.compare_exchange_weak(*v, *v & ~PLAT_EVENT_SIGNALLED)) return true;
  }
}

// `looked`: the word as the wait first found it. `deadline` on the monotonic clock; null waits
// for ever.
static bool Plat_EventWaitUntil(PlatEventRecord* e, uint32_t looked, const timespec* deadline, bool testOnly) {
  uint32_t v = looked;
  for (bool timedOut = false;;) {
    if (Plat_EventPasses(e, looked, &v)) return true;
    if (testOnly || timedOut) return false;
    e->sleepers.fetch_add(1);
    const long rc = Plat_Futex(&e->word, FUTEX_WAIT_BITSET, v, deadline);
    const int err = errno;
    e->sleepers.fetch_sub(1);
    // Anything but a changed word or a signal ends the wait: a failing call must not spin.
    timedOut = rc != 0 && err != EAGAIN && err != EINTR;
    v = e->word.load();
  }
}

void Plat_EventWait(PlatEvent* event) {
  PlatEventRecord* e = Plat_Event(event);
  Plat_EventWaitUntil(e, e->word.load(), nullptr, false);
}

bool Plat_EventWaitTimeout(PlatEvent* event, uint32_t ms) {
  PlatEventRecord* e = Plat_Event(event);
  const uint32_t looked = e->word.load();
  if (ms == 0) return Plat_EventWaitUntil(e, looked, nullptr, true);
  // Most waits find the event set: the clock is read only for one that sleeps.
  uint32_t v = looked;
  if (Plat_EventPasses(e, looked, &v)) return true;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec++;
    deadline.tv_nsec -= 1000000000L;
  }
  return Plat_EventWaitUntil(e, looked, &deadline, false);
}
