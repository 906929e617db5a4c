#pragma once
// Threads, recursive mutexes and events over POSIX threads. The records are opaque storage so
// that the engine never sees the OS headers; the sizes are checked in thread.cpp.

#include <cstdint>

// A thread is created behind a closed start gate (the Win32 "created suspended"): it runs only
// once Plat_ResumeThread has opened the gate as often as the gate was closed.
struct PlatThread;
using PlatThreadEntry = void (*)(int arg);

// Null when the thread could not be created. The thread id is known when this returns.
PlatThread* Plat_CreateThreadSuspended(PlatThreadEntry entry, int arg);
// A record for the calling thread (one that was not created here, such as the process's first).
PlatThread* Plat_AdoptCurrentThread();
void Plat_ResumeThread(PlatThread* thread);
// Closes the gate again. A running thread cannot be stopped from outside on Linux: it parks at
// its next Plat_ThreadCheckpoint until resumed.
void Plat_SuspendThread(PlatThread* thread);
void Plat_ThreadCheckpoint();
uint32_t Plat_GetThreadId(const PlatThread* thread);
// True once the thread's entry has returned.
bool Plat_IsThreadFinished(const PlatThread* thread);
// Truncated to the 15 characters that the kernel keeps.
void Plat_SetThreadName(PlatThread* thread, const char* name);

// The calling thread's kernel id (never 0), cached per thread: no system call after the first.
uint32_t Plat_CurrentThreadId();

// Priority levels as Win32 numbers them: -2 lowest .. 2 highest, 15 time critical. Applied as
// the nice value of the thread; raising above normal needs privilege and fails quietly.
bool Plat_SetThreadPriority(uint32_t threadId, int level);
// The level last set for the calling thread by the thread itself (normal when none was).
int Plat_GetCurrentThreadPriority();

// Affinity masks of up to 64 processors, bit n = processor n.
uint64_t Plat_GetProcessAffinityMask();
bool Plat_SetThreadAffinity(PlatThread* thread, uint64_t mask);

void Plat_SleepMs(uint32_t ms);
[[noreturn]] void Plat_SleepForever();
// Ends the process at once: no destructors or exit handlers run while other threads live.
[[noreturn]] void Plat_ExitProcessNow(int code);

// Recursive mutex.
struct alignas(16) PlatMutex {
  unsigned char storage[64];
};
void Plat_MutexInit(PlatMutex* mutex);
void Plat_MutexLock(PlatMutex* mutex);
bool Plat_MutexTryLock(PlatMutex* mutex);
// True when taken within the time.
bool Plat_MutexLockTimeout(PlatMutex* mutex, uint32_t ms);
void Plat_MutexUnlock(PlatMutex* mutex);

// Event: a manual event stays signalled until reset; an auto event lets one waiter through and
// resets itself.
struct alignas(16) PlatEvent {
  unsigned char storage[160];
};
void Plat_EventInit(PlatEvent* event, bool manualReset, bool signalled);
void Plat_EventDestroy(PlatEvent* event);
void Plat_EventSet(PlatEvent* event);
// Sets the event and wakes at most `count` of the threads asleep on it; returns how many it woke.
// The others of a manual event go through when their wait's bound runs out, or at the next set.
int Plat_EventSetSome(PlatEvent* event, int count);
void Plat_EventReset(PlatEvent* event);
void Plat_EventWait(PlatEvent* event);
// True when signalled within the time; a timeout of 0 only tests (and takes an auto event).
bool Plat_EventWaitTimeout(PlatEvent* event, uint32_t ms);
