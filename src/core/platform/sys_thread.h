#pragma once
// Thread slots with their per-thread values, the events between the main thread and the
// render, server, database, stream and sound-decode threads, the back-end lock, the lock
// priority raise, processor affinity and the numbered critical sections.

#include <cstddef>
#include <cstdint>

constexpr int THREAD_SLOT_COUNT = 20;
constexpr int THREAD_VALUE_COUNT = 5;
constexpr int THREAD_WORKER_COUNT = 8;
constexpr int CRITSECT_COUNT = 94;
constexpr int SYS_STREAM_REQUEST_COUNT = 14;
constexpr int SYS_MAX_CPU_COUNT = 16;
constexpr int SYS_GENERIC_EVENT_COUNT = 32;

// Thread slots.
constexpr int THREAD_SLOT_MAIN = 0;
constexpr int THREAD_SLOT_BACKEND = 1;
constexpr int THREAD_SLOT_WORKER0 = 2;
constexpr int THREAD_SLOT_SERVER = 10;
constexpr int THREAD_SLOT_CINEMATIC = 11;
constexpr int THREAD_SLOT_WINDOW = 12;
constexpr int THREAD_SLOT_DATABASE = 13;
constexpr int THREAD_SLOT_STREAM = 14;
constexpr int THREAD_SLOT_STREAM_PACKET = 15;
constexpr int THREAD_SLOT_HTTP_NET_FS = 16;
constexpr int THREAD_SLOT_SOUND_MIX = 17;
constexpr int THREAD_SLOT_SOUND_DECODE = 18;
constexpr int THREAD_SLOT_STATS_WRITE = 19;

// Per-thread value indices.
constexpr int THREAD_VALUE_SLOT = 0;
constexpr int THREAD_VALUE_VA = 2;
constexpr int THREAD_VALUE_ERROR_JUMP = 3;
constexpr int THREAD_VALUE_TRACE = 4;

// Value 0 of a thread that was not started through a slot (a test's or a library's thread).
constexpr uint64_t THREAD_SLOT_NONE = ~uint64_t{0};

// Zeroed storage that values 2, 3 and 4 point at; the owning modules lay their records over it
// (and check that they fit).
constexpr size_t THREAD_VA_STORAGE_SIZE = 4 * 2048 + 64;
constexpr size_t THREAD_ERROR_JUMP_STORAGE_SIZE = 512;
constexpr size_t THREAD_TRACE_STORAGE_SIZE = 1024;

// Thread priorities (Win32 numbering).
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Affinity modes.
constexpr int SYS_AFFINITY_NONE = 0;
constexpr int SYS_AFFINITY_MINIMAL = 1;
constexpr int SYS_AFFINITY_ALL = 2;

// Server run states.
constexpr int SERVER_RUN_FREE = 0;
constexpr int SERVER_RUN_TICK = 1;
constexpr int SERVER_RUN_HELD = 2;

// Numbered critical sections.
constexpr int CRITSECT_DISCONNECT = 0;
constexpr int CRITSECT_COM_ERROR = 2;
constexpr int CRITSECT_RELAUNCH = 3;
constexpr int CRITSECT_FX = 4;
constexpr int CRITSECT_FX_2 = 5;
constexpr int CRITSECT_SOUND_STREAM = 6;
constexpr int CRITSECT_STREAM_FILES = 7;
constexpr int CRITSECT_DOBJ = 12;
constexpr int CRITSECT_ANIM = 13;
constexpr int CRITSECT_KEY_BINDINGS = 14;
constexpr int CRITSECT_FX_3 = 15;
constexpr int CRITSECT_SCRIPT_STRING = 17;
constexpr int CRITSECT_EVENT_RING = 19;
constexpr int CRITSECT_RENDER_TARGETS = 20;
constexpr int CRITSECT_FATAL_MESSAGE_BOX = 21;
constexpr int CRITSECT_FX_SURFACES = 22;
constexpr int CRITSECT_PHYSICS = 23;
constexpr int CRITSECT_PHYSICS_WORLD = 24;  // + world index
constexpr int CRITSECT_BANDWIDTH_TEST = 61;
constexpr int CRITSECT_SOUND = 62;
constexpr int CRITSECT_CINEMATIC_FIRST = 63;
constexpr int CRITSECT_CINEMATIC_LAST = 69;
constexpr int CRITSECT_MIDDLEWARE_MEMORY = 70;  // the online middleware's arena
constexpr int CRITSECT_NET_ADDRESS = 71;
constexpr int CRITSECT_CMD_BUFFER = 72;
constexpr int CRITSECT_DB_ZONE_READ = 73;
constexpr int CRITSECT_FILE_HANDLES = 74;  // DiskFS
constexpr int CRITSECT_HTTP_NET_FS = 75;
constexpr int CRITSECT_FILE_HANDLES_2 = 76;  // ManifestFS
constexpr int CRITSECT_SUSPEND_THREADS = 77;
constexpr int CRITSECT_ERROR_POPUP = 80;
constexpr int CRITSECT_SOUND_MIX = 81;
constexpr int CRITSECT_BACKEND_STATE = 82;
constexpr int CRITSECT_OCCLUSION_QUERIES = 83;
constexpr int CRITSECT_RENDER_BACKEND_FRAME = 84;  // the back-end lock
constexpr int CRITSECT_LUI = 85;
constexpr int CRITSECT_LOOT = 86;  // the loot service's players: server and main threads
constexpr int CRITSECT_PARTY = 87;
constexpr int CRITSECT_ANIM_2 = 88;
constexpr int CRITSECT_ANIM_3 = 90;
constexpr int CRITSECT_STORE = 91;
constexpr int CRITSECT_FONT_GLYPHS = 92;
constexpr int CRITSECT_ANALYTICS = 93;

using ThreadSlotEntry = void (*)(unsigned int slot);

// Slots.
void Sys_InitMainThread();
void Sys_CreateThreadSlot(ThreadSlotEntry entry, int slot);
void Sys_SetThreadDebugName(uint32_t threadId, const char* name);
void Sys_SetThreadValues(int slot);
uint64_t Sys_GetThreadValue(int index);
void Sys_SetThreadValue(int index, uint64_t value);
const char* Sys_GetThreadSlotName(int slot);
uint32_t Sys_GetThreadSlotId(int slot);

bool Sys_StartRenderThreadSlot(ThreadSlotEntry entry);
bool Sys_StartWorkerThreadSlot(int worker, ThreadSlotEntry entry);
bool Sys_StartServerThreadSlot(ThreadSlotEntry entry);
bool Sys_StartCinematicThreadSlot(ThreadSlotEntry entry);
bool Sys_StartWindowThreadSlot(ThreadSlotEntry entry);
bool Sys_StartDatabaseThreadSlot(ThreadSlotEntry entry);
// Asks the database thread to end, wakes it and waits until its entry has returned; the slot
// is free for another start. The thread must not be inside a batch the caller waits for.
void Sys_StopDatabaseThreadSlot();
bool Sys_IsDatabaseThreadRunning();
bool Sys_CreateStreamThread(ThreadSlotEntry entry);
bool Sys_StartHttpThreadSlot(ThreadSlotEntry entry);
bool Sys_StartSoundMixThreadSlot(ThreadSlotEntry entry);
bool Sys_StartSoundDecodeThreadSlot(ThreadSlotEntry entry);
bool Sys_StreamThreadExists();

void Sys_ResumeThreadSlot(int slot);
// A running thread parks at its next wait in this module (Linux cannot stop it from outside).
void Sys_SuspendThreadSlot(int slot);

void Sys_ForgetWindowThreadSlot();
void Sys_ForgetSoundMixThreadSlot();
// The decode thread, as it leaves: a later start starts a new one.
void Sys_ForgetSoundDecodeThreadSlot();
void Sys_ClearThreadStopFlags(int slot);
void Sys_RequestThreadStop(int slot);
bool Sys_IsThreadStopRequested(int slot);
void Sys_MarkThreadStopped(int slot);
bool Sys_IsThreadStopped(int slot);

// Called by main-thread wait loops between two waits; the window thread owns the window's
// events on this platform, so there is nothing to pump.
void Sys_PumpEventsStub();

// Identity: no lock, no system call.
bool Sys_IsMainThread();
bool Sys_IsRenderThread();
bool Sys_IsServerThread();
bool Sys_IsDatabaseThread();
bool Sys_IsWorkerThread(int worker);
int Sys_GetCpuCount();

// Fatal path: takes critical section 77 for good and sets the fatal flag; the other threads
// park when they next look at it (Sys_ParkIfFatal).
void Sys_SuspendOtherThreads();
bool Sys_IsFatalFlagSet();
void Sys_ParkIfFatal();

void Sys_Sleep(int ms);

// Linux has no process priority class: thread priorities are all there is.
void Sys_SetNormalPriorityClass();
void Sys_ApplyPriorityClass();

struct SysLockPriority {
  uint32_t threadId;
  int savedPriority;
};
void Sys_RaisePriorityForLock(SysLockPriority* record);
void Sys_RestorePriority(const SysLockPriority* record);

// Back-end lock (critical section 84).
void Sys_EnterBackendLock();
void Sys_ReleaseBackendLock();
bool Sys_IsBackendLockOwner();

// Generic events.
struct SysWaitEvent;
void Sys_CreateEvent(bool manualReset, bool signalled, SysWaitEvent** out);
void Sys_CloseEvent(SysWaitEvent* event);
void Sys_SetEvent(SysWaitEvent* event);
void Sys_ResetEvent(SysWaitEvent* event);
void Sys_WaitEvent(SysWaitEvent* event);
bool Sys_WaitEventTimeout(SysWaitEvent* event, int ms);

// Render thread.
void Sys_NotifyFrameIssued();
void Sys_WaitFrameIssued();
bool Sys_IsFrameNotIssued();
void Sys_WakeRenderThread();
void Sys_WaitForRenderWake();
// True (and the wake taken) when the render thread was woken; never waits.
bool Sys_PollRenderThreadWake();
void Sys_PauseRenderThreadSync();
void Sys_AckRenderPause();
void Sys_MarkRenderThreadRunning();

// Renderer work.
void Sys_CreateRenderWorkEvent();
void Sys_IssueRenderWork(uint64_t value);
void Sys_FinishRenderWork();
uint64_t Sys_TakeRenderWorkValue();
bool Sys_HasFewPendingFrames();
// No frame is handed to the render thread or running there.
bool Sys_HasNoPendingFrame();
bool Sys_IsRenderWorkValueEmpty();
void Sys_SignalRendererWork();
void Sys_ResetRendererWork();
bool Sys_WaitRendererWork();

// Worker event (manual reset): signalled when worker commands are queued, started or finished.
// The worker threads wait on it; a thread that waits for its own condition while it runs
// commands waits with the "as waiter" form, which a finished command wakes without the idle
// workers.
void Sys_CreateWorkerEvent();
// Wakes every sleeper of both kinds.
void Sys_WakeWorkers();
// Work for `count` more threads was queued: wakes at most that many worker threads, and every
// thread waiting for its own condition when fewer workers slept; worker threads left asleep
// sleep on until a later wake.
void Sys_WakeWorkersForWork(int count);
// Something finished, or a condition that a waiter may wait for changed: wakes every thread
// waiting for its own condition and at most `workerCount` worker threads.
void Sys_WakeWorkWaiters(int workerCount);
void Sys_ResetWorkerEvent();
// Wait at most 1 ms; true when signalled.
bool Sys_WaitForWorkerEvent();
bool Sys_WaitForWorkerEventAsWaiter();
// Wait until signalled, without a bound: only for a thread that leaves no work behind that a
// later wake would not announce.
void Sys_SleepOnWorkerEvent();
void Sys_SleepOnWorkerEventAsWaiter();

// Server thread.
void Sys_WakeServerThread();
// The movie thread with no movie sleeps until a movie is handed to it.
void Sys_WakeCinematicThread();
void Sys_WaitCinematicWake();
void Sys_ResetServerRunEvent();
void Sys_WaitServerRunEvent();
void Sys_BeginServerWork();
void Sys_EndServerWork();
void Sys_WaitServerIdle();
void Sys_ServerThreadExit();
void Sys_SetServerStopFlag();
// Takes the tick state; a try that is blocked waits up to timeoutMs for the main thread to
// release ticks or the lock.
bool Sys_TryBeginServerTick(int timeoutMs);
bool Sys_EndServerTick();
bool Sys_TryHoldServer();
void Sys_ReleaseServerHold();
// The server frame's mark that a tick is pending (read by Sys_EndServerTick).
void Sys_MarkServerTickPending(bool pending);

// Database thread.
void Sys_WakeDatabaseThread();
void Sys_ResetDatabaseWork();
// Waits for work; false once the thread is asked to end (its entry then returns).
bool Sys_WaitDatabaseWork();
bool Sys_IsDatabaseIdle();
// The database thread runs and has work in hand (false without the thread).
bool Sys_IsDatabaseLoading();
void Sys_ResetDatabaseIdle();
void Sys_DatabaseThreadIdle(bool blockServer);
void Sys_WaitDatabaseIdle();
void Sys_WaitDatabaseThird();
void Sys_SignalDatabaseThird();
void Sys_ResetDatabaseThird();
void Sys_ClearServerBlockedByDatabase();
void Sys_ClearZonesFinished();
bool Sys_AreZonesFinished();
bool Sys_IsServerBlockedByDatabase();

// Stream thread.
void Sys_PostStreamWork(int request);
int Sys_WaitStreamWork();
void Sys_FlushStreamWork(bool clearAll);

// Sound decode thread.
void Sys_WakeSoundDecode();
void Sys_WaitSoundDecode();

// Affinity.
void Sys_InitAffinities();
// The table rule over a given process mask (Sys_InitAffinities passes the real one).
void Sys_InitAffinitiesFromMask(uint64_t processMask);
void Sys_SetThreadAffinity(int slot, bool pinned, int tableIndex);
void Sys_SetAffinityMode(int mode);
void Sys_UpdateThreadAffinity();
int Sys_GetAffinityMode();
bool Sys_GetThreadProcessor(int slot, int* outIndex);
// Entry n of the processor table (one-bit masks; see Sys_InitAffinities).
uint64_t Sys_GetAffinityTableMask(int index);

// Per-thread temporary allocation window of the asset loaders.
void Sys_SetThreadScratch(void* start, size_t size);
void Sys_ClearThreadScratch();

// Critical sections.
void Sys_InitCriticalSections();
void Sys_EnterCriticalSection(int section);
bool Sys_TryEnterCriticalSection(int section);
void Sys_LeaveCriticalSection(int section);
