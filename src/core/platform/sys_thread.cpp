/*
 * Keeps the fixed table of engine threads and the events, locks and flags with which they hand
 * work to each other, all in s_thread. A thread is created suspended into a slot, given its
 * priority and then resumed, and it runs on its slot's record. Slot threads sleep on an event and
 * then pass Sys_WaitPoint, where a fatal error or a suspension holds them. One state word keeps
 * the server's tick and a hold on the server apart, and the database can block new ticks.
 * Sys_InitMainThread makes the locks and the affinity table and fills the main thread's slot.
 */
#include "core/platform/sys_thread.h"

#include <atomic>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "platform/thread.h"
#include "render/backend/r_thread.h"
#include "render/resources/cinematic/r_cinematic.h"

constexpr uint32_t DVAR_HASH_AFFINITY_MODE = 0x6CF16C3B;

// What a thread reaches through its per-thread-value pointer. Slot threads use their slot's
// record; any other thread gets a record of its own on first use.
struct ThreadRecord {
  uint64_t values[THREAD_VALUE_COUNT];
  alignas(16) unsigned char va[THREAD_VA_STORAGE_SIZE];
  alignas(16) unsigned char errorJump[THREAD_ERROR_JUMP_STORAGE_SIZE];
  alignas(16) unsigned char trace[THREAD_TRACE_STORAGE_SIZE];
  // The time at which the thread last asked for the back-end lock, before any wait for it.
  uint32_t backendLockTime;
  void* scratchStart;
  // One past the last byte of the window.
  void* scratchEnd;
};

struct ThreadSlots {
  uint32_t id[THREAD_SLOT_COUNT];
  PlatThread* handle[THREAD_SLOT_COUNT];
  ThreadSlotEntry entry[THREAD_SLOT_COUNT];
  // Index into the affinity table, or -1 while the thread is not pinned.
  int processor[THREAD_SLOT_COUNT];
  int priority[THREAD_SLOT_COUNT];  // as started, for Sys_RaisePriorityForLock
  // A request ends nothing by itself: the thread has to look at it. The second flag is the answer
  // that it has stopped.
  std::atomic<uint8_t> stopRequested[THREAD_SLOT_COUNT];
  std::atomic<uint8_t> stopped[THREAD_SLOT_COUNT];
  ThreadRecord record[THREAD_SLOT_COUNT];
};

struct ProcessorTable {
  uint64_t processMask;
  int cpuCount;
  // The lowest processor comes first and the highest second; the ones between follow in rising
  // order.
  uint64_t masks[32];
  int modeInForce;
};

struct RenderEvents {
  PlatEvent frameIssued;
  PlatEvent wake;
  PlatEvent running;
  PlatEvent pauseAck;
  PlatEvent work;
  // Frames issued and not finished yet.
  std::atomic<int> pendingFrames;
  // Room for one value, where 0 means empty. A new value replaces one that was not taken.
  std::atomic<uint64_t> handedValue;
};

struct ServerEvents {
  PlatEvent run;
  PlatEvent idle;
  PlatEvent turn;  // auto-reset: the main thread released ticks or the lock
  bool turnMade;    // made once: a thread of an earlier start may still wait on it
  std::atomic<uint32_t> waiterId;
  // SERVER_RUN_FREE, SERVER_RUN_TICK or SERVER_RUN_HELD. It changes only by compare-and-exchange,
  // so a tick and a hold cannot both own the server.
  std::atomic<int> runState;
  std::atomic<int> stopFlag;
  std::atomic<int> blockedByDatabase;
  // While set, Sys_EndServerTick keeps the tick state, unless the database blocks the server.
  std::atomic<int> tickPending;
};

struct DatabaseEvents {
  PlatEvent work;
  PlatEvent idle;
  PlatEvent third;
  std::atomic<int> zonesFinished;
};

struct StreamEvents {
  PlatEvent wake;
  std::atomic<uint8_t> request[SYS_STREAM_REQUEST_COUNT];
  // The request number served last; the next search starts behind it.
  int lastServed;
};

struct SysWaitEvent {
  PlatEvent event;
  bool used;
};

struct SysThreadGlobals {
  ThreadSlots slots;
  ProcessorTable cpu;
  RenderEvents render;
  ServerEvents server;
  DatabaseEvents database;
  StreamEvents stream;
  PlatEvent soundDecode[2];
  PlatEvent cinematicWake;  // auto reset: a movie to start
  // Manual reset, both: work was queued or started, or finished. The worker threads sleep on the
  // first; threads that wait for their own condition (and run commands meanwhile) on the second,
  // so that a finished command wakes those and not every idle worker.
  PlatEvent workers;
  PlatEvent workWaiters;
  SysWaitEvent events[SYS_GENERIC_EVENT_COUNT];
  // Goes from 0 to 1 on the fatal path and is not put back.
  std::atomic<int> fatal;
  // Thread id of the holder, or 0 when the lock is free.
  std::atomic<uint32_t> backendLockOwner;
  PlatMutex critSect[CRITSECT_COUNT];
  std::atomic<bool> critSectsReady;
  PlatMutex initMutex;
};

static SysThreadGlobals s_thread;
// Null until the thread installs its slot's record or first asks for a value.
static thread_local ThreadRecord* t_record;
static thread_local ThreadRecord t_ownRecord;

static const char* const s_threadSlotNames[THREAD_SLOT_COUNT] = {
    "Main",      "Backend",      "Worker0",     "Worker1",     "Worker2",
    "Worker3",   "Worker4",      "Worker5",     "Worker6",     "Worker7",
    "Server",    "Cinematic",    "Window",      "Database",    "Stream",
    "StreamPacket", "Http Net FS", "Sound mix thread", "Sound decode thread", "StatsWrite",
};

// The values are addresses inside this very record, so a copy of a record would still point at the
// buffers of the first one.
static void Sys_InstallRecordValues(ThreadRecord* r, uint64_t slot) {
  r->values[THREAD_VALUE_SLOT] = slot;
  r->values[THREAD_VALUE_VA] = reinterpret_cast<uint64_t>(r->va);
  r->values[THREAD_VALUE_ERROR_JUMP] = reinterpret_cast<uint64_t>(r->errorJump);
  r->values[THREAD_VALUE_TRACE] = reinterpret_cast<uint64_t>(r->trace);
}

static ThreadRecord* Sys_CurrentRecord() {
  if (!t_record) {
    Sys_InstallRecordValues(&t_ownRecord, THREAD_SLOT_NONE);
    t_record = &t_ownRecord;
  }
  return t_record;
}

static void Sys_CheckSlot(int slot) {
  if (slot < 0 || slot >= THREAD_SLOT_COUNT) {
    Com_Error(ERR_FATAL, "thread slot %i is outside 0..%i", slot, THREAD_SLOT_COUNT - 1);
  }
}

// Slots

void Sys_InitMainThread() {
  Sys_InitCriticalSections();
  PlatThread* self = Plat_AdoptCurrentThread();
  s_thread.slots.handle[THREAD_SLOT_MAIN] = self;
  s_thread.slots.id[THREAD_SLOT_MAIN] = Plat_GetThreadId(self);
  s_thread.slots.processor[THREAD_SLOT_MAIN] = -1;
  Sys_InitAffinities();
  Sys_SetThreadValues(THREAD_SLOT_MAIN);
  // From here on the main thread uses its slot's record. Values it set earlier stay behind in its
  // own thread-local record.
  t_record = &s_thread.slots.record[THREAD_SLOT_MAIN];
}

static void Sys_ThreadSlotEntry(int slot) {
  // Its own slot only: the creator wrote it before the resume, while other threads may be
  // writing theirs.
  Plat_SetThreadName(s_thread.slots.handle[slot], s_threadSlotNames[slot]);
  t_record = &s_thread.slots.record[slot];
  Sys_SetThreadValues(slot);
  // Nothing may unwind into the thread library's frames: what escapes the entry ends the
  // process on the fatal path.
  try {
    s_thread.slots.entry[slot](static_cast<unsigned int>(slot));
  } catch (const ComErrorJump&) {
    Com_FatalWithErrorText();
  } catch (...) {
    Sys_Error("unhandled exception on thread %s", s_threadSlotNames[slot]);
  }
}

// The entry is stored before the thread exists, and the handle and id while it is still suspended.
// Sys_ThreadSlotEntry reads the first two without a lock, so the thread may be resumed only after
// this returns.
void Sys_CreateThreadSlot(ThreadSlotEntry entry, int slot) {
  Sys_CheckSlot(slot);
  s_thread.slots.entry[slot] = entry;
  PlatThread* t = Plat_CreateThreadSuspended(Sys_ThreadSlotEntry, slot);
  s_thread.slots.handle[slot] = t;
  s_thread.slots.id[slot] = Plat_GetThreadId(t);
  s_thread.slots.processor[slot] = -1;
}

void Sys_SetThreadDebugName(uint32_t threadId, const char* name) {
  for (int slot = 0; slot < THREAD_SLOT_COUNT; slot++) {
    if (s_thread.slots.handle[slot] && s_thread.slots.id[slot] == threadId) {
      Plat_SetThreadName(s_thread.slots.handle[slot], name);
      return;
    }
  }
}

// Works on the record of the slot given, not on the calling thread's. The scratch window and the
// lock time keep their contents.
void Sys_SetThreadValues(int slot) {
  Sys_CheckSlot(slot);
  ThreadRecord* r = &s_thread.slots.record[slot];
  memset(r->va, 0, sizeof(r->va));
  memset(r->errorJump, 0, sizeof(r->errorJump));
  memset(r->trace, 0, sizeof(r->trace));
  Sys_InstallRecordValues(r, static_cast<uint64_t>(slot));
}

uint64_t Sys_GetThreadValue(int index) { return Sys_CurrentRecord()->values[index]; }
void Sys_SetThreadValue(int index, uint64_t value) { Sys_CurrentRecord()->values[index] = value; }

const char* Sys_GetThreadSlotName(int slot) {
  Sys_CheckSlot(slot);
  return s_threadSlotNames[slot];
}

uint32_t Sys_GetThreadSlotId(int slot) {
  Sys_CheckSlot(slot);
  return s_thread.slots.id[slot];
}

// Priority is recorded and applied before the resume, so the entry runs with it from the start.
// False means that no thread was made.
static bool Sys_StartSlot(ThreadSlotEntry entry, int slot, int priority) {
  Sys_CreateThreadSlot(entry, slot);
  if (!s_thread.slots.handle[slot]) return false;
  s_thread.slots.priority[slot] = priority;
  Plat_SetThreadPriority(s_thread.slots.id[slot], priority);
  Plat_ResumeThread(s_thread.slots.handle[slot]);
  return true;
}

// The events are made before the thread that waits on them can run. The wake and the pause answer
// reset themselves, so one set releases one wait; the other two stay set until they are reset. The
// thread counts as running from the start, which lets a first pause go ahead.
bool Sys_StartRenderThreadSlot(ThreadSlotEntry entry) {
  Plat_EventInit(&s_thread.render.frameIssued, true, false);
  Plat_EventInit(&s_thread.render.wake, false, false);
  Plat_EventInit(&s_thread.render.running, true, true);
  Plat_EventInit(&s_thread.render.pauseAck, false, false);
  return Sys_StartSlot(entry, THREAD_SLOT_BACKEND, THREAD_PRIORITY_HIGHEST);
}

// Unlike the other starts this leaves the thread suspended: Sys_ResumeThreadSlot has to set it
// going.
bool Sys_StartWorkerThreadSlot(int worker, ThreadSlotEntry entry) {
  if (worker < 0 || worker >= THREAD_WORKER_COUNT) {
    Com_Error(ERR_FATAL, "worker %i is outside 0..%i", worker, THREAD_WORKER_COUNT - 1);
  }
  int slot = THREAD_SLOT_WORKER0 + worker;
  Sys_CreateThreadSlot(entry, slot);
  if (!s_thread.slots.handle[slot]) return false;
  Plat_SetThreadPriority(s_thread.slots.id[slot], THREAD_PRIORITY_NORMAL);
  return true;
}

bool Sys_StartServerThreadSlot(ThreadSlotEntry entry) {
  Plat_EventInit(&s_thread.server.run, true, true);
  Plat_EventInit(&s_thread.server.idle, true, true);
  if (!s_thread.server.turnMade) Plat_EventInit(&s_thread.server.turn, false, false);
  s_thread.server.turnMade = true;
  return Sys_StartSlot(entry, THREAD_SLOT_SERVER, THREAD_PRIORITY_ABOVE_NORMAL);
}

bool Sys_StartCinematicThreadSlot(ThreadSlotEntry entry) {
  Plat_EventInit(&s_thread.cinematicWake, false, false);
  return Sys_StartSlot(entry, THREAD_SLOT_CINEMATIC, THREAD_PRIORITY_ABOVE_NORMAL);
}

bool Sys_StartWindowThreadSlot(ThreadSlotEntry entry) {
  return Sys_StartSlot(entry, THREAD_SLOT_WINDOW, THREAD_PRIORITY_NORMAL);
}

bool Sys_StartDatabaseThreadSlot(ThreadSlotEntry entry) {
  Plat_EventInit(&s_thread.database.work, true, false);
  // A database thread without work counts as idle, so the idle event starts signalled.
  Plat_EventInit(&s_thread.database.idle, true, true);
  Plat_EventInit(&s_thread.database.third, true, true);
  return Sys_StartSlot(entry, THREAD_SLOT_DATABASE, THREAD_PRIORITY_BELOW_NORMAL);
}

// Blocks until the thread has ended, which can take as long as the work it is doing. It does
// nothing when there is no thread.
void Sys_StopDatabaseThreadSlot() {
  PlatThread* thread = s_thread.slots.handle[THREAD_SLOT_DATABASE];
  if (!thread) return;
  Sys_RequestThreadStop(THREAD_SLOT_DATABASE);
  // The request comes before the wake, so that the woken thread finds it in Sys_WaitDatabaseWork.
  Plat_EventSet(&s_thread.database.work);
  while (!Plat_IsThreadFinished(thread)) Plat_SleepMs(1);
  // Cleared only after the thread has ended; any earlier, it could miss the request and go back to
  // sleep.
  Sys_ClearThreadStopFlags(THREAD_SLOT_DATABASE);
  s_thread.slots.handle[THREAD_SLOT_DATABASE] = nullptr;
  s_thread.slots.entry[THREAD_SLOT_DATABASE] = nullptr;
  s_thread.slots.id[THREAD_SLOT_DATABASE] = 0;
}

bool Sys_IsDatabaseThreadRunning() { return s_thread.slots.handle[THREAD_SLOT_DATABASE] != nullptr; }

bool Sys_CreateStreamThread(ThreadSlotEntry entry) {
  Plat_EventInit(&s_thread.stream.wake, true, false);
  return Sys_StartSlot(entry, THREAD_SLOT_STREAM, THREAD_PRIORITY_HIGHEST);
}

bool Sys_StartHttpThreadSlot(ThreadSlotEntry entry) {
  return Sys_StartSlot(entry, THREAD_SLOT_HTTP_NET_FS, THREAD_PRIORITY_NORMAL);
}

bool Sys_StartSoundMixThreadSlot(ThreadSlotEntry entry) {
  return Sys_StartSlot(entry, THREAD_SLOT_SOUND_MIX, THREAD_PRIORITY_TIME_CRITICAL);
}

bool Sys_StartSoundDecodeThreadSlot(ThreadSlotEntry entry) {
  // A second start succeeds without touching the events, because the running thread may be waiting
  // on them.
  if (s_thread.slots.handle[THREAD_SLOT_SOUND_DECODE]) return true;
  Plat_EventInit(&s_thread.soundDecode[0], false, false);
  Plat_EventInit(&s_thread.soundDecode[1], false, false);
  return Sys_StartSlot(entry, THREAD_SLOT_SOUND_DECODE, THREAD_PRIORITY_ABOVE_NORMAL);
}

bool Sys_StreamThreadExists() { return s_thread.slots.handle[THREAD_SLOT_STREAM] != nullptr; }

void Sys_ResumeThreadSlot(int slot) {
  Sys_CheckSlot(slot);
  if (s_thread.slots.handle[slot]) Plat_ResumeThread(s_thread.slots.handle[slot]);
}

void Sys_SuspendThreadSlot(int slot) {
  Sys_CheckSlot(slot);
  if (s_thread.slots.handle[slot]) Plat_SuspendThread(s_thread.slots.handle[slot]);
}

// Empties the slot without stopping or waiting for the thread. Later suspends and resumes test the
// handle and so pass it by.
void Sys_ForgetWindowThreadSlot() {
  s_thread.slots.handle[THREAD_SLOT_WINDOW] = nullptr;
  s_thread.slots.entry[THREAD_SLOT_WINDOW] = nullptr;
}

void Sys_ForgetSoundMixThreadSlot() {
  s_thread.slots.handle[THREAD_SLOT_SOUND_MIX] = nullptr;
  s_thread.slots.entry[THREAD_SLOT_SOUND_MIX] = nullptr;
}

// With the handle gone, the next Sys_StartSoundDecodeThreadSlot makes a new thread instead of
// returning early.
void Sys_ForgetSoundDecodeThreadSlot() {
  s_thread.slots.handle[THREAD_SLOT_SOUND_DECODE] = nullptr;
  s_thread.slots.entry[THREAD_SLOT_SOUND_DECODE] = nullptr;
}

void Sys_ClearThreadStopFlags(int slot) {
  Sys_CheckSlot(slot);
  s_thread.slots.stopRequested[slot] = 0;
  s_thread.slots.stopped[slot] = 0;
}

void Sys_RequestThreadStop(int slot) {
  Sys_CheckSlot(slot);
  s_thread.slots.stopRequested[slot] = 1;
}

bool Sys_IsThreadStopRequested(int slot) {
  Sys_CheckSlot(slot);
  return s_thread.slots.stopRequested[slot] != 0;
}

void Sys_MarkThreadStopped(int slot) {
  Sys_CheckSlot(slot);
  s_thread.slots.stopped[slot] = 1;
}

bool Sys_IsThreadStopped(int slot) {
  Sys_CheckSlot(slot);
  return s_thread.slots.stopped[slot] != 0;
}

// Identity

static bool Sys_IsSlotThread(int slot) {
  uint32_t id = s_thread.slots.id[slot];
  // An id of 0 belongs to a slot that has not been filled, so it matches no thread.
  return id != 0 && id == Plat_CurrentThreadId();
}

void Sys_PumpEventsStub() {}

bool Sys_IsMainThread() { return Sys_IsSlotThread(THREAD_SLOT_MAIN); }
bool Sys_IsRenderThread() { return Sys_IsSlotThread(THREAD_SLOT_BACKEND); }
bool Sys_IsServerThread() { return Sys_IsSlotThread(THREAD_SLOT_SERVER); }
bool Sys_IsDatabaseThread() { return Sys_IsSlotThread(THREAD_SLOT_DATABASE); }

bool Sys_IsWorkerThread(int worker) {
  if (worker < 0 || worker >= THREAD_WORKER_COUNT) return false;
  return Sys_IsSlotThread(THREAD_SLOT_WORKER0 + worker);
}

// Gives 1 as long as the affinity table has not been filled.
int Sys_GetCpuCount() { return s_thread.cpu.cpuCount > 0 ? s_thread.cpu.cpuCount : 1; }

// Fatal path

// Threads asleep in their waits without a time-out are woken: each then parks at its wait point
// (a render thread gives the back-end lock back first).
static void Sys_WakeSleepersToPark() {
  const struct {
    int slot;
    PlatEvent* event;
  } waits[] = {{THREAD_SLOT_BACKEND, &s_thread.render.wake},
               {THREAD_SLOT_SERVER, &s_thread.server.run},
               {THREAD_SLOT_DATABASE, &s_thread.database.work},
               {THREAD_SLOT_STREAM, &s_thread.stream.wake},
               {THREAD_SLOT_SOUND_DECODE, &s_thread.soundDecode[0]},
               {THREAD_SLOT_CINEMATIC, &s_thread.cinematicWake}};
  for (const auto& w : waits) {
    // A slot without a thread is skipped, as its event may not have been made.
    if (s_thread.slots.handle[w.slot]) Plat_EventSet(w.event);
  }
}

// The section is not left here: while it is held, another thread that fails too waits at it
// instead of suspending the first. The caller itself is the one slot thread left out of the
// suspension.
void Sys_SuspendOtherThreads() {
  Sys_EnterCriticalSection(CRITSECT_SUSPEND_THREADS);
  // Set before the wake-ups below, so that a woken thread sees it at its wait point and parks.
  s_thread.fatal = 1;
  R_Cinematic_CloseForFatalError();
  uint32_t self = Plat_CurrentThreadId();
  for (int slot = 0; slot < THREAD_SLOT_COUNT; slot++) {
    uint32_t id = s_thread.slots.id[slot];
    if (s_thread.slots.handle[slot] && id != 0 && id != self) {
      Plat_SuspendThread(s_thread.slots.handle[slot]);
    }
  }
  Sys_WakeSleepersToPark();
}

bool Sys_IsFatalFlagSet() { return s_thread.fatal != 0; }

void Sys_ParkIfFatal() {
  if (!s_thread.fatal) return;
  // A thread that sleeps forever with the lock would keep it from everyone who still needs it.
  if (Sys_IsRenderThread() && Sys_IsBackendLockOwner()) Sys_ReleaseBackendLock();
  Plat_SleepForever();
}

// A waiting slot thread checks both the fatal flag and its own suspension.
static void Sys_WaitPoint() {
  Sys_ParkIfFatal();
  Plat_ThreadCheckpoint();
}

// A slot thread's wait for its wake: it sleeps without a time-out (every stop and every post
// sets the event), then passes its wait point before it does any work. A fatal error or a
// suspension that came while it slept holds it there; one that never wakes does nothing anyway.
static void Sys_WaitForWake(PlatEvent* event) {
  Plat_EventWait(event);
  Sys_WaitPoint();
}

// A negative time becomes 0; cast as it is, -1 would be a sleep of 4294967295 ms.
void Sys_Sleep(int ms) { Plat_SleepMs(ms > 0 ? static_cast<uint32_t>(ms) : 0); }

void Sys_SetNormalPriorityClass() {}
void Sys_ApplyPriorityClass() {}

// Lock priority

static int Sys_CurrentPriority() {
  uint64_t slot = Sys_CurrentRecord()->values[THREAD_VALUE_SLOT];
  // A slot thread's priority comes from the table, as it was started. A thread without a slot
  // fails this test and asks the platform.
  if (slot < THREAD_SLOT_COUNT) return s_thread.slots.priority[slot];
  return Plat_GetCurrentThreadPriority();
}

// Lifts a thread below normal priority to normal, so that it does not hold up others while it has
// the lock. The database thread, started below normal, is raised; the server thread, started above
// it, is left alone. The same record has to go to Sys_RestorePriority, which repeats the test and
// so undoes only a raise.
void Sys_RaisePriorityForLock(SysLockPriority* record) {
  record->threadId = Plat_CurrentThreadId();
  record->savedPriority = Sys_CurrentPriority();
  // Without privilege the kernel refuses a lower nice value; the thread then waits as it is.
  if (record->savedPriority < THREAD_PRIORITY_NORMAL) {
    Plat_SetThreadPriority(record->threadId, THREAD_PRIORITY_NORMAL);
  }
}

void Sys_RestorePriority(const SysLockPriority* record) {
  if (record->savedPriority < THREAD_PRIORITY_NORMAL) {
    Plat_SetThreadPriority(record->threadId, record->savedPriority);
  }
}

// Back-end lock

void Sys_EnterBackendLock() {
  Sys_CurrentRecord()->backendLockTime = Sys_GetTimeMs();
  Sys_EnterCriticalSection(CRITSECT_RENDER_BACKEND_FRAME);
  s_thread.backendLockOwner = Plat_CurrentThreadId();
}

void Sys_ReleaseBackendLock() {
  // The owner is cleared while the lock is still held. After leaving, another thread may already
  // have written its id, and this would erase it.
  s_thread.backendLockOwner = 0;
  Sys_LeaveCriticalSection(CRITSECT_RENDER_BACKEND_FRAME);
}

// Reliable for the calling thread without the lock: its own id gets there only through its own
// Sys_EnterBackendLock.
bool Sys_IsBackendLockOwner() { return s_thread.backendLockOwner == Plat_CurrentThreadId(); }

// Generic events

void Sys_CreateEvent(bool manualReset, bool signalled, SysWaitEvent** out) {
  Sys_InitCriticalSections();
  // The lock covers only the claim of an entry. The event is set up outside it, since no one else
  // has the pointer yet.
  Plat_MutexLock(&s_thread.initMutex);
  SysWaitEvent* found = nullptr;
  for (SysWaitEvent& e : s_thread.events) {
    if (!e.used) {
      e.used = true;
      found = &e;
      break;
    }
  }
  Plat_MutexUnlock(&s_thread.initMutex);
  if (!found) Com_Error(ERR_FATAL, "Sys_CreateEvent: more than %i events", SYS_GENERIC_EVENT_COUNT);
  Plat_EventInit(&found->event, manualReset, signalled);
  *out = found;
}

void Sys_CloseEvent(SysWaitEvent* event) {
  if (!event) return;
  // Destroyed while the entry still counts as used. The other way round, Sys_CreateEvent could
  // claim the entry and lose its new event here.
  Plat_EventDestroy(&event->event);
  Plat_MutexLock(&s_thread.initMutex);
  event->used = false;
  Plat_MutexUnlock(&s_thread.initMutex);
}

void Sys_SetEvent(SysWaitEvent* event) { Plat_EventSet(&event->event); }
void Sys_ResetEvent(SysWaitEvent* event) { Plat_EventReset(&event->event); }
void Sys_WaitEvent(SysWaitEvent* event) { Plat_EventWait(&event->event); }

bool Sys_WaitEventTimeout(SysWaitEvent* event, int ms) {
  // A time of 0 or less only polls.
  return Plat_EventWaitTimeout(&event->event, ms > 0 ? static_cast<uint32_t>(ms) : 0);
}

// Render thread

// The render thread may wait for its wake or its may-run while it runs worker commands: it
// then sleeps on the worker waiters' event, which these set after their own.
void Sys_NotifyFrameIssued() {
  Plat_EventSet(&s_thread.render.frameIssued);
  Sys_WakeWorkWaiters(0);
}
void Sys_WaitFrameIssued() { Plat_EventWait(&s_thread.render.frameIssued); }
// Polls without taking anything: this event stays set until Sys_PauseRenderThreadSync resets it.
bool Sys_IsFrameNotIssued() { return !Plat_EventWaitTimeout(&s_thread.render.frameIssued, 0); }
void Sys_WakeRenderThread() {
  Plat_EventSet(&s_thread.render.wake);
  Sys_WakeWorkWaiters(0);
}

void Sys_WaitForRenderWake() {
  Sys_WaitForWake(&s_thread.render.wake);
}

// A poll that finds the wake also takes it, as the event resets itself. The caller then has to do
// the work that came with it.
bool Sys_PollRenderThreadWake() { return Plat_EventWaitTimeout(&s_thread.render.wake, 0); }

// Waits until the render thread runs, withdraws the issued frame, wakes the thread and blocks
// until it answers with Sys_AckRenderPause. The thread then counts as paused until
// Sys_MarkRenderThreadRunning.
void Sys_PauseRenderThreadSync() {
  Plat_EventWait(&s_thread.render.running);
  Plat_EventReset(&s_thread.render.frameIssued);
  Sys_WakeRenderThread();
  Plat_EventWait(&s_thread.render.pauseAck);
}

void Sys_AckRenderPause() {
  // Reset before the answer, so that a further pause waits until the thread has run again instead
  // of passing on the old state.
  Plat_EventReset(&s_thread.render.running);
  Plat_EventSet(&s_thread.render.pauseAck);
}

void Sys_MarkRenderThreadRunning() { Plat_EventSet(&s_thread.render.running); }

// Renderer work

void Sys_CreateRenderWorkEvent() { Plat_EventInit(&s_thread.render.work, true, false); }

void Sys_IssueRenderWork(uint64_t value) {
  // Counted before the value can be seen and the thread woken, so that a quick
  // Sys_FinishRenderWork cannot take the count below zero. The value must not be 0, which means
  // empty.
  s_thread.render.pendingFrames.fetch_add(1);
  s_thread.render.handedValue.store(value);
  Sys_WakeRenderThread();
  Plat_EventSet(&s_thread.render.work);
}

void Sys_FinishRenderWork() {
  Plat_EventSet(&s_thread.render.work);
  s_thread.render.pendingFrames.fetch_sub(1);
}

// Taking and emptying are one step, so a value is handed over only once.
uint64_t Sys_TakeRenderWorkValue() { return s_thread.render.handedValue.exchange(0); }
bool Sys_HasFewPendingFrames() { return s_thread.render.pendingFrames.load() < 2; }
bool Sys_HasNoPendingFrame() { return s_thread.render.pendingFrames.load() == 0; }
bool Sys_IsRenderWorkValueEmpty() { return s_thread.render.handedValue.load() == 0; }
void Sys_SignalRendererWork() { Plat_EventSet(&s_thread.render.work); }
void Sys_ResetRendererWork() { Plat_EventReset(&s_thread.render.work); }
// Sleeps for at most 1 ms and tells whether the event was set, so a caller has to test its own
// condition again and loop.
bool Sys_WaitRendererWork() { return Plat_EventWaitTimeout(&s_thread.render.work, 1); }

// Worker threads

// Made once, on first use by any thread: workers of an earlier start may still wait on them.
static PlatEvent* Sys_WorkerEvent() {
  // Both events are made by one static initialiser, so threads that arrive together wait for it
  // and find the pair complete.
  static PlatEvent* event = [] {
    Plat_EventInit(&s_thread.workers, true, false);
    Plat_EventInit(&s_thread.workWaiters, true, false);
    return &s_thread.workers;
  }();
  return event;
}
static PlatEvent* Sys_WorkWaiterEvent() {
  Sys_WorkerEvent();
  return &s_thread.workWaiters;
}
void Sys_CreateWorkerEvent() { Sys_WorkerEvent(); }
void Sys_WakeWorkers() {
  Plat_EventSet(Sys_WorkerEvent());
  Plat_EventSet(Sys_WorkWaiterEvent());
}
// Wakes up to count sleeping workers. If fewer are woken, say 3 of 4, the waiters are called as
// well, since they can run commands too.
void Sys_WakeWorkersForWork(int count) {
  // The waiters' event has only whole sets, so that a set one stays cheap to set again.
  if (Plat_EventSetSome(Sys_WorkerEvent(), count) < count) Plat_EventSet(Sys_WorkWaiterEvent());
}
// The waiters are all woken, because each has to test its own condition. A count of 0, as the
// render thread's notices give, lets the idle workers sleep on.
void Sys_WakeWorkWaiters(int workerCount) {
  Plat_EventSet(Sys_WorkWaiterEvent());
  if (workerCount > 0) Plat_EventSetSome(Sys_WorkerEvent(), workerCount);
}
void Sys_ResetWorkerEvent() {
  Plat_EventReset(Sys_WorkerEvent());
  Plat_EventReset(Sys_WorkWaiterEvent());
}
bool Sys_WaitForWorkerEvent() { return Plat_EventWaitTimeout(Sys_WorkerEvent(), 1); }
bool Sys_WaitForWorkerEventAsWaiter() { return Plat_EventWaitTimeout(Sys_WorkWaiterEvent(), 1); }
void Sys_SleepOnWorkerEvent() { Plat_EventWait(Sys_WorkerEvent()); }
void Sys_SleepOnWorkerEventAsWaiter() { Plat_EventWait(Sys_WorkWaiterEvent()); }

// Server thread

void Sys_WakeServerThread() { Plat_EventSet(&s_thread.server.run); }

// Movie thread

void Sys_WakeCinematicThread() {
  if (s_thread.slots.handle[THREAD_SLOT_CINEMATIC]) Plat_EventSet(&s_thread.cinematicWake);
}
void Sys_WaitCinematicWake() { Sys_WaitForWake(&s_thread.cinematicWake); }
void Sys_ResetServerRunEvent() { Plat_EventReset(&s_thread.server.run); }

void Sys_WaitServerRunEvent() {
  Sys_WaitForWake(&s_thread.server.run);
}

// Sys_WaitServerIdle blocks from here until Sys_EndServerWork or Sys_ServerThreadExit sets the
// event again.
void Sys_BeginServerWork() {
  s_thread.server.waiterId = Plat_CurrentThreadId();
  Plat_EventReset(&s_thread.server.idle);
}

void Sys_EndServerWork() {
  s_thread.server.waiterId = 0;
  Plat_EventSet(&s_thread.server.idle);
}

void Sys_WaitServerIdle() { Plat_EventWait(&s_thread.server.idle); }

void Sys_ServerThreadExit() {
  // The flag goes up before the events, so that a thread they release already finds the server
  // stopped. Setting both leaves no one waiting for a server that has ended.
  s_thread.server.stopFlag = 1;
  Plat_EventSet(&s_thread.server.run);
  Plat_EventSet(&s_thread.server.idle);
  s_thread.server.waiterId = 0;
}

// Refuses new ticks until Sys_ReleaseServerHold clears it. A tick under way is not interrupted.
void Sys_SetServerStopFlag() { s_thread.server.stopFlag = 1; }

// What blocks a tick changes with the main thread's release, or the database's (an error's end
// is left to the timeout): a try sleeps on the turn event until then, made with the first
// server thread.
static void Sys_SignalServerTurn() {
  if (s_thread.server.turnMade) Plat_EventSet(&s_thread.server.turn);
}

static void Sys_WaitServerTurn(int ms) {
  if (s_thread.server.turnMade) {
    Plat_EventWaitTimeout(&s_thread.server.turn, static_cast<uint32_t>(ms));
  } else {
    // Before the first server thread there is no turn event, so the caller's loop checks again
    // after a short sleep.
    Plat_SleepMs(1);
  }
}

// Tries to move the state from free to tick until the time is up. A true result has to be followed
// by Sys_EndServerTick, or Sys_TryHoldServer goes on failing. A time of 0 still makes one try.
bool Sys_TryBeginServerTick(int timeoutMs) {
  const uint32_t start = Sys_GetTimeMs();
  for (;;) {
    bool blocked = s_thread.server.stopFlag || s_thread.server.blockedByDatabase ||
                   Com_ErrorIsPending();
    if (!blocked) {
      // Only the server thread takes the tick state: one that kept it takes it again.
      if (s_thread.server.runState.load() == SERVER_RUN_TICK) return true;
      int expected = SERVER_RUN_FREE;
      if (s_thread.server.runState.compare_exchange_strong(expected, SERVER_RUN_TICK)) {
        // A stop or an error that came in meanwhile wins over the tick.
        if (!s_thread.server.stopFlag && !s_thread.server.blockedByDatabase &&
            !Com_ErrorIsPending()) {
          return true;
        }
        expected = SERVER_RUN_TICK;
        // The tick was taken but something blocked it in between, so the state is given back
        // before the wait.
        s_thread.server.runState.compare_exchange_strong(expected, SERVER_RUN_FREE);
      }
    }
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const int32_t left = timeoutMs - static_cast<int32_t>(Sys_GetTimeMs() - start);
    if (left <= 0) return false;
    // A wake-up is only a hint: the loop tests every condition again, after the wait point has had
    // its chance to park the thread.
    Sys_WaitServerTurn(left);
    Sys_WaitPoint();
  }
}

bool Sys_EndServerTick() {
  // With another tick pending the server keeps its state, and false tells that it was not given
  // up. A database block overrides this, because Sys_DatabaseThreadIdle waits for the tick state
  // to end.
  if (!s_thread.server.blockedByDatabase && s_thread.server.tickPending) return false;
  int expected = SERVER_RUN_TICK;
  return s_thread.server.runState.compare_exchange_strong(expected, SERVER_RUN_FREE);
}

bool Sys_TryHoldServer() {
  int expected = SERVER_RUN_FREE;
  if (s_thread.server.runState.compare_exchange_strong(expected, SERVER_RUN_HELD)) return true;
  // The failed exchange has put the real state into expected. A tick under way is worth a short
  // sleep before the caller tries again; a server already held returns at once.
  if (expected == SERVER_RUN_TICK) Plat_SleepMs(1);
  return false;
}

void Sys_ReleaseServerHold() {
  // Cleared before the state is freed and the turn signalled, so that the woken server finds
  // nothing of this hold in its way. It is cleared even when no hold was taken.
  s_thread.server.stopFlag = 0;
  int expected = SERVER_RUN_HELD;
  s_thread.server.runState.compare_exchange_strong(expected, SERVER_RUN_FREE);
  Sys_SignalServerTurn();
}

void Sys_MarkServerTickPending(bool pending) { s_thread.server.tickPending = pending ? 1 : 0; }

// Database thread

void Sys_WakeDatabaseThread() { Plat_EventSet(&s_thread.database.work); }
void Sys_ResetDatabaseWork() { Plat_EventReset(&s_thread.database.work); }

bool Sys_WaitDatabaseWork() {
  // A round may reset the wake that came with a stop: the stop is looked at before the wait too.
  if (Sys_IsThreadStopRequested(THREAD_SLOT_DATABASE)) return false;
  Sys_WaitForWake(&s_thread.database.work);
  return !Sys_IsThreadStopRequested(THREAD_SLOT_DATABASE);
}

bool Sys_IsDatabaseIdle() { return Plat_EventWaitTimeout(&s_thread.database.idle, 0); }
// Without a database thread nothing is loading, whatever the event says.
bool Sys_IsDatabaseLoading() { return s_thread.slots.handle[THREAD_SLOT_DATABASE] && !Sys_IsDatabaseIdle(); }
void Sys_ResetDatabaseIdle() { Plat_EventReset(&s_thread.database.idle); }

void Sys_DatabaseThreadIdle(bool blockServer) {
  if (blockServer) {
    // Raised before the wait for the running tick: new ticks are refused, so the wait lasts for
    // one tick at most. The block stays until Sys_ClearServerBlockedByDatabase.
    s_thread.server.blockedByDatabase = 1;
    while (s_thread.server.runState == SERVER_RUN_TICK) Plat_SleepMs(1);
  }
  // Set last, so that whoever waits for the idle database finds the server already blocked.
  Plat_EventSet(&s_thread.database.idle);
}

void Sys_WaitDatabaseIdle() {
  if (Plat_EventWaitTimeout(&s_thread.database.idle, 0)) return;
  bool released = false;
  // The lock is given up for the wait, since the loading could need it and would then never become
  // idle. It is taken back afterwards only if this thread had it.
  if (Sys_IsBackendLockOwner()) {
    Sys_ReleaseBackendLock();
    released = true;
  }
  Plat_EventWait(&s_thread.database.idle);
  if (released) R_AcquireRendererLock();
}

void Sys_WaitDatabaseThird() { Plat_EventWait(&s_thread.database.third); }
void Sys_SignalDatabaseThird() { Plat_EventSet(&s_thread.database.third); }
void Sys_ResetDatabaseThird() { Plat_EventReset(&s_thread.database.third); }

void Sys_ClearServerBlockedByDatabase() {
  // The block is lifted before the turn is signalled; a server woken earlier would find it and go
  // back to sleep.
  s_thread.server.blockedByDatabase = 0;
  s_thread.database.zonesFinished = 1;
  Sys_SignalServerTurn();
}

void Sys_ClearZonesFinished() { s_thread.database.zonesFinished = 0; }
bool Sys_AreZonesFinished() { return s_thread.database.zonesFinished != 0; }
bool Sys_IsServerBlockedByDatabase() { return s_thread.server.blockedByDatabase != 0; }

// Stream thread

constexpr int SYS_STREAM_WAKE_WAIT_MS = 2000;

static void Sys_CheckStreamRequest(int request) {
  if (request < 0 || request >= SYS_STREAM_REQUEST_COUNT) {
    Com_Error(ERR_FATAL, "stream request %i is outside 0..%i", request,
              SYS_STREAM_REQUEST_COUNT - 1);
  }
}

void Sys_PostStreamWork(int request) {
  Sys_CheckStreamRequest(request);
  // The flag comes before the wake, so the woken thread finds it. Posts of one request that was
  // not taken yet merge into one.
  s_thread.stream.request[request] = 1;
  Plat_EventSet(&s_thread.stream.wake);
}

int Sys_WaitStreamWork() {
  for (;;) {
    for (int step = 1; step <= SYS_STREAM_REQUEST_COUNT; step++) {
      // The search starts behind the request served last, so one that is posted all the time
      // cannot starve the others. With four requests and 1 served last, the order is 2, 3, 0, 1.
      int n = (s_thread.stream.lastServed + step) % SYS_STREAM_REQUEST_COUNT;
      uint8_t set = 1;
      if (s_thread.stream.request[n].compare_exchange_strong(set, 0)) {
        s_thread.stream.lastServed = n;
        return n;
      }
    }
    Sys_WaitForWake(&s_thread.stream.wake);
    // Reset before the next search: a post made earlier has its flag up already, and a later one
    // sets the event again. Resetting after the search could lose a wake.
    Plat_EventReset(&s_thread.stream.wake);
  }
}

void Sys_FlushStreamWork(bool clearAll) {
  if (clearAll) {
    // Drops requests that were not taken; one already returned to the stream thread goes on.
    for (auto& flag : s_thread.stream.request) flag = 0;
  }
  // The poll below does not take this event. It goes out when the stream thread has found no
  // request left and resets it, which shows that no earlier request is still in its hands.
  Plat_EventSet(&s_thread.stream.wake);
  // A thread that is parked or gone never takes the wake-up: give up after a while.
  for (int waited = 0; waited < SYS_STREAM_WAKE_WAIT_MS && Plat_EventWaitTimeout(&s_thread.stream.wake, 0);
       waited++) {
    Plat_SleepMs(1);
  }
}

// Sound decode thread

void Sys_WakeSoundDecode() { Plat_EventSet(&s_thread.soundDecode[0]); }

void Sys_WaitSoundDecode() {
  Sys_WaitForWake(&s_thread.soundDecode[0]);
}

// Affinity

void Sys_InitAffinities() { Sys_InitAffinitiesFromMask(Plat_GetProcessAffinityMask()); }

void Sys_InitAffinitiesFromMask(uint64_t processMask) {
  ProcessorTable& cpu = s_thread.cpu;
  cpu.processMask = processMask;
  uint64_t low = cpu.processMask & 0xFFFFFFFFu;
  // The second test is true for a single bit: 0x8 & 0x7 is 0. An empty mask or one processor then
  // gives a count of 1 and an open first entry.
  if (low == 0 || (low & (low - 1)) == 0) {
    cpu.cpuCount = 1;
    cpu.masks[0] = 0xFFFFFFFFu;
    return;
  }
  uint64_t found[32];
  int count = 0;
  for (int bit = 0; bit < 32 && (low >> bit) != 0; bit++) {
    if (low & (uint64_t{1} << bit)) found[count++] = uint64_t{1} << bit;
  }
  cpu.cpuCount = count < SYS_MAX_CPU_COUNT ? count : SYS_MAX_CPU_COUNT;
  // The lowest and the highest processor lead the table, as the main and the back-end thread are
  // pinned to them. Where the limit allows three, a mask of 0xB finds 1, 2 and 8 and stores 1, 8,
  // 2.
  cpu.masks[0] = found[0];
  // Uses the number found, not the limited one, so the highest processor is kept even when the
  // table is cut.
  cpu.masks[1] = found[count - 1];
  for (int i = 2; i < cpu.cpuCount; i++) cpu.masks[i] = found[i - 1];
}

uint64_t Sys_GetAffinityTableMask(int index) {
  if (index < 0 || index >= 32) return 0;
  return s_thread.cpu.masks[index];
}

void Sys_SetThreadAffinity(int slot, bool pinned, int tableIndex) {
  Sys_CheckSlot(slot);
  PlatThread* t = s_thread.slots.handle[slot];
  if (!t) return;
  // An unpinned thread gets the whole process mask back, including processors above the 32 that
  // the table covers.
  Plat_SetThreadAffinity(t, pinned ? s_thread.cpu.masks[tableIndex] : s_thread.cpu.processMask);
  s_thread.slots.processor[slot] = pinned ? tableIndex : -1;
}

void Sys_SetAffinityMode(int mode) {
  ProcessorTable& cpu = s_thread.cpu;
  if (cpu.cpuCount <= 1 || cpu.modeInForce == mode) return;
  cpu.modeInForce = mode;
  // A mode other than none and all pins just the main and back-end threads and frees the rest.
  bool pin = mode != SYS_AFFINITY_NONE;
  bool all = mode == SYS_AFFINITY_ALL;
  Sys_SetThreadAffinity(THREAD_SLOT_MAIN, pin, 0);
  Sys_SetThreadAffinity(THREAD_SLOT_BACKEND, pin, 1);
  // With two processors the server shares entry 0 with the main thread and the database entry 1
  // with the back-end. From three on, both use entry 2.
  Sys_SetThreadAffinity(THREAD_SLOT_SERVER, all, cpu.cpuCount < 3 ? 0 : 2);
  Sys_SetThreadAffinity(THREAD_SLOT_DATABASE, all, cpu.cpuCount < 3 ? 1 : 2);
  Sys_SetThreadAffinity(THREAD_SLOT_CINEMATIC, all, cpu.cpuCount - 1);
  for (int slot = THREAD_SLOT_WORKER0; slot < THREAD_SLOT_WORKER0 + THREAD_WORKER_COUNT; slot++) {
    // The slot number doubles as the table index, so slot 2 needs at least three processors.
    // Workers without an entry of their own are left as they are.
    if (cpu.cpuCount >= slot + 1) Sys_SetThreadAffinity(slot, all, slot);
  }
}

void Sys_UpdateThreadAffinity() {
  if (Sys_GetCpuCount() == 1) {
    // With one processor there is nothing to pin, so the mode is only recorded.
    s_thread.cpu.modeInForce = SYS_AFFINITY_ALL;
    return;
  }
  Sys_SetAffinityMode(Dvar_GetIntByHash(DVAR_HASH_AFFINITY_MODE));
}

int Sys_GetAffinityMode() { return s_thread.cpu.modeInForce; }

bool Sys_GetThreadProcessor(int slot, int* outIndex) {
  Sys_CheckSlot(slot);
  *outIndex = s_thread.slots.processor[slot];
  return *outIndex >= 0;
}

// Per-thread scratch window

void Sys_SetThreadScratch(void* start, size_t size) {
  ThreadRecord* r = Sys_CurrentRecord();
  r->scratchStart = start;
  r->scratchEnd = static_cast<unsigned char*>(start) + size;
}

void Sys_ClearThreadScratch() {
  ThreadRecord* r = Sys_CurrentRecord();
  r->scratchStart = nullptr;
  r->scratchEnd = nullptr;
}

// Critical sections

// Made once; callers that lock before start-up reaches here (static initialisers, tests) get
// them made on the spot.
void Sys_InitCriticalSections() {
  // Pairs with the release store at the end: a thread that sees the flag also sees the finished
  // mutexes.
  if (s_thread.critSectsReady.load(std::memory_order_acquire)) return;
  static std::atomic_flag making = ATOMIC_FLAG_INIT;
  // The first thread to set the flag makes the locks. Others wait until they are ready, since
  // returning earlier would let them lock an unmade mutex.
  if (making.test_and_set(std::memory_order_acq_rel)) {
    while (!s_thread.critSectsReady.load(std::memory_order_acquire)) Plat_SleepMs(0);
    return;
  }
  Plat_MutexInit(&s_thread.initMutex);
  for (PlatMutex& m : s_thread.critSect) Plat_MutexInit(&m);
  s_thread.critSectsReady.store(true, std::memory_order_release);
}

static PlatMutex* Sys_CritSect(int section) {
  // Spares start-up a fixed order: the first lock taken makes them all.
  if (!s_thread.critSectsReady.load(std::memory_order_acquire)) Sys_InitCriticalSections();
  return &s_thread.critSect[section];
}

void Sys_EnterCriticalSection(int section) { Plat_MutexLock(Sys_CritSect(section)); }
bool Sys_TryEnterCriticalSection(int section) { return Plat_MutexTryLock(Sys_CritSect(section)); }
void Sys_LeaveCriticalSection(int section) { Plat_MutexUnlock(Sys_CritSect(section)); }
