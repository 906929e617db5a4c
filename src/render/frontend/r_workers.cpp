#include "render/frontend/r_workers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "physics/phys_job_dispatcher.h"
#include "platform/thread.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_compute_cmds.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_workers.h"
#include "render/frontend/r_thread_context.h"
#include "render/frontend/r_warnings.h"

namespace {

struct WorkerCmdDef {
  const char* name;
  uint32_t recordSize;
  uint32_t capacity;
};

constexpr WorkerCmdDef kCmdDefs[WRKCMD_COUNT] = {
    {"physics", 16, 16},
    {"cell dyn brush", 16, 1024},
    {"cell dyn model", 16, 1024},
    {"cell scene ent", 16, 1024},
    {"dpvs ent 0", 32, 3072},
    {"dpvs ent 1", 32, 3072},
    {"dpvs ent 2", 32, 3072},
    {"dpvs ent 3", 32, 3072},
    {"dpvs ent 4", 32, 3072},
    {"dpvs ent 5", 32, 3072},
    {"bound ent", 8, 512},
    {"spot shadow ent", 16, 256},
    {"trace", 368, 32},
    {"trace_to_entity", 368, 32},
    {"fx pass 0", 48, 1},
    {"fx pass 2", 104, 1},
    {"glass", 4, 1},
    {"fx pass 4", 120, 1},
    {"fx pass 5", 48, 6},
    {"cell static", 24, 1024},
    {"umbra static", 32, 4},
    {"add bsp", 8, 1},
    {"add staticmodel", 8, 1},
    {"add bsp sun", 8, 1},
    {"add staticmodel sun", 8, 1},
    {"skin model", 56, 1024},
    {"add scene ent", 56, 1},
    {"gen drawsurfs", 48, 4},
    {"cell glass", 32, 1024},
    {"glass light", 24, 1},
    {"glass verts", 104, 1},
    {"mark verts", 96, 2},
    {"dyn mark verts", 88, 2},
    {"fx trans verts", 96, 2},
    {"reactive motion", 8, 1},
    {"fx shadow verts", 96, 2},
    {"fx verts", 96, 2},
    {"compute cmds", 8, 1},
    {"stream tabulation", 136, 1},
    {"draw", 32, 168},
    {"lui_workercmd_gc", 4, 1},
};

constexpr bool RecordsAreWords() {
  for (const WorkerCmdDef& d : kCmdDefs) {
    if (d.recordSize % 4 != 0) return false;
  }
  return true;
}
static_assert(RecordsAreWords(), "worker command records move as 4-byte words");

constexpr uint32_t QueueBytes(int type) { return kCmdDefs[type].recordSize * kCmdDefs[type].capacity; }
constexpr uint32_t TotalQueueBytes() {
  uint32_t total = 0;
  for (int t = 0; t < WRKCMD_COUNT; t++) total += (QueueBytes(t) + 15u) & ~15u;
  return total;
}

}  // namespace

static GfxWorkerCmdQueue s_workerCmdQueues[WRKCMD_COUNT];
alignas(16) static uint8_t s_workerCmdStorage[TotalQueueBytes()];
// Every adder reads the hints and the waiting count; each sits on its own cache line, so the
// scanners' writes to one do not take the others from the adders.
alignas(128) static std::atomic<int> workerCmdLowestType{0};
alignas(128) static std::atomic<int> workerCmdFocusType{-1};
alignas(128) static std::atomic<int> workerCmdWaitType{-1};
alignas(128) static std::atomic<int> workerWaitingCount{0};
// Of the waiting threads, those whose wait a finished command may end: all but the ones that
// sleep until their own wake with nothing held (the idle back end), whom a finish cannot help.
alignas(128) static std::atomic<int> finishWaiterCount{0};
alignas(128) static std::atomic<int> workerThreadCount;
// Threads that found nothing and look a little longer before they sleep. While one looks, new
// work wakes no one: the looker sees the lowered hint, and as it starts a command with more of
// the type ready it wakes the next thread itself.
alignas(128) static std::atomic<int> workerSpinningCount{0};
constexpr auto kWorkerSpinTime = std::chrono::microseconds(20);
// Worker threads that look at once; more would only take processors from busy threads. A thread
// waiting for its own condition always looks, to see it met at once.
constexpr int kMaxLookingWorkers = 2;
// Threads between commands that will see new work without a wake-up: scanning the queues or
// looking before they sleep. New work wakes sleepers only beyond these; a thread that starts a
// command stops counting, and the start wakes sleepers for the records still ready beyond them.
alignas(128) static std::atomic<int> workerSearchingCount{0};
static thread_local bool t_searching;
// The thread ran a command since it last looked for work before sleeping.
static thread_local bool t_ranCommand;
static std::mutex workerStartMutex;
static bool workerStarted[THREAD_WORKER_COUNT];
// "glass" carries its local client by value.
static void R_GlassWorkerCmd(const void* record) {
  uint32_t localClient;
  memcpy(&localClient, record, sizeof(localClient));
  g_rClientGame.glassFrameJob(localClient);
}
static void R_TraceWorkerCmd(const void* record) { g_rClientGame.deferredTraceJob(record); }

// The handlers of other subsystems' commands that are known before those subsystems start; the
// rest are bound by their owners.
struct WorkerCmdHandlerTable {
  GfxWorkerCmdHandler handlers[WRKCMD_COUNT];
};
static constexpr WorkerCmdHandlerTable R_StartupWorkerCmdHandlers() {
  WorkerCmdHandlerTable t = {};
  t.handlers[WRKCMD_PHYSICS] = Phys_RunWorkerCmd;
  t.handlers[WRKCMD_TRACE] = R_TraceWorkerCmd;
  t.handlers[WRKCMD_TRACE_TO_ENTITY] = R_TraceWorkerCmd;
  t.handlers[WRKCMD_GLASS] = R_GlassWorkerCmd;
  t.handlers[WRKCMD_COMPUTE_CMDS] = R_ComputeCmdsJob;
  return t;
}
static WorkerCmdHandlerTable s_workerCmdHandlerTable = R_StartupWorkerCmdHandlers();
static GfxWorkerCmdHandler* const s_workerCmdHandlers = s_workerCmdHandlerTable.handlers;
static thread_local int t_threadContextIndex = -1;
static thread_local int32_t* t_drawListBusyWord;

static void R_CheckType(int type) {
  if (type < 0 || type >= WRKCMD_COUNT) Com_Error(ERR_FATAL, "worker command type %i is outside 0..40", type);
}

// Hold tests

static bool R_IsPending(int type) { return s_workerCmdQueues[type].pendingCount.load() > 0; }

static bool R_IsAnyPending(int first, int last) {
  for (int t = first; t <= last; t++) {
    if (R_IsPending(t)) return true;
  }
  return false;
}

static bool R_FxGateHolds(const void* record) {
  // The record may sit in a ring buffer shared with other threads: touch the latch atomically.
  GfxWorkerFxGate* gate = const_cast<GfxWorkerFxGate*>(static_cast<const GfxWorkerFxGate*>(record));
  if (gate->latched.load()) return false;
  // The effects' counter is their queue lock, whose low byte is the ticket being served.
  bool reached = gate->counter && (gate->counter->load() & 0xFF) == gate->expected;
  gate->latched.store(reached ? 1 : 0);
  return !reached;
}

static uint32_t R_RecordWord(const void* record) {
  uint32_t w;
  memcpy(&w, record, sizeof(w));
  return w;
}

static bool R_HoldPhysics(const void* record) {
  return R_RecordWord(record) == 0 && R_IsPending(WRKCMD_FX_PASS_5);
}
static bool R_HoldOnRenderThread(const void*) { return Sys_IsRenderThread(); }
static bool R_HoldTrace(const void*) { return R_IsAnyPending(3, 11); }
static bool R_HoldTraceToEntity(const void*) {
  return R_IsAnyPending(3, 11) || R_IsPending(WRKCMD_GEN_DRAWSURFS);
}
static bool R_HoldFxPass2(const void* record) {
  return Sys_IsRenderThread() || R_IsPending(WRKCMD_BOUND_ENT) || R_FxGateHolds(record);
}
static bool R_HoldFxPass4(const void* record) {
  return Sys_IsRenderThread() || R_IsPending(WRKCMD_GLASS) || R_FxGateHolds(record);
}
static bool R_HoldFxPass5(const void*) { return Sys_IsRenderThread() || R_IsPending(WRKCMD_FX_PASS_4); }
static bool R_HoldCellStatic(const void*) { return R_IsPending(WRKCMD_UMBRA_STATIC); }
static bool R_HoldAfterStatic(const void*) {
  return R_IsPending(WRKCMD_CELL_STATIC) || R_IsPending(WRKCMD_UMBRA_STATIC);
}
static bool R_HoldGenDrawSurfs(const void* record) {
  static constexpr int kStage0[] = {10, 14, 15, 16, 17, 18, 26};
  static constexpr int kStage1[] = {21, 22, 23, 24, 25, 26, 33, 34, 35};
  uint32_t stage = R_RecordWord(record);
  if (stage == 0) {
    for (int t : kStage0) {
      if (R_IsPending(t)) return true;
    }
    return false;
  }
  if (stage == 1) {
    for (int t : kStage1) {
      if (R_IsPending(t)) return true;
    }
    // The previous frame hand-off is still waiting for the render thread to take it.
    return !Sys_IsRenderWorkValueEmpty();
  }
  if (stage == 2) return R_IsAnyPending(28, 32);
  return R_IsPending(WRKCMD_FX_VERTS);
}
static bool R_HoldCellGlass(const void*) { return R_IsPending(WRKCMD_GLASS); }
static bool R_HoldGlassLight(const void*) { return R_IsPending(WRKCMD_CELL_GLASS); }
static bool R_HoldGlassVerts(const void*) {
  return R_IsPending(WRKCMD_CELL_GLASS) || R_IsPending(WRKCMD_GLASS_LIGHT);
}
static bool R_HoldAfterFxPass4(const void*) { return R_IsPending(WRKCMD_FX_PASS_4); }
static bool R_HoldDynMarkVerts(const void*) {
  return R_IsPending(WRKCMD_ADD_STATICMODEL) || R_IsPending(WRKCMD_ADD_SCENE_ENT) ||
         R_IsPending(WRKCMD_MARK_VERTS);
}
// Effect shadow casters wait for the frame's sun jobs to start: the frame's light mask, which
// says whether the frame draws sun shadows at all, is built just before. A frame that sets no
// scene up starts none; a wait for every scene command then lets them go (and they are dropped).
static std::atomic<int> workerRangeWaitCount{0};
static bool R_FrameSunJobsStarted() {
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  return !frame || std::atomic_ref<uint8_t>(frame->sunJobsStarted).load(std::memory_order_acquire) != 0;
}
static bool R_HoldFxShadowVerts(const void*) {
  if (R_IsPending(WRKCMD_FX_TRANS_VERTS)) return true;
  return !R_FrameSunJobsStarted() && workerRangeWaitCount.load(std::memory_order_relaxed) == 0;
}
static bool R_HoldFxVerts(const void*) { return R_IsPending(WRKCMD_FX_SHADOW_VERTS); }
static bool R_HoldStreamTabulation(const void* record) {
  // The second 8-byte field points at the tabulation's busy word; starting claims it.
  std::atomic<int32_t>* busy;
  memcpy(&busy, static_cast<const uint8_t*>(record) + 8, sizeof(busy));
  if (!busy) return false;
  int32_t idle = 0;
  return !busy->compare_exchange_strong(idle, 1);
}

using WorkerCmdFilter = bool (*)(const void* record);

static constexpr WorkerCmdFilter kCmdFilters[WRKCMD_COUNT] = {
    R_HoldPhysics,        nullptr,           nullptr,           nullptr,
    R_HoldOnRenderThread, R_HoldOnRenderThread, R_HoldOnRenderThread, R_HoldOnRenderThread,
    R_HoldOnRenderThread, R_HoldOnRenderThread, R_HoldOnRenderThread, R_HoldOnRenderThread,
    R_HoldTrace,          R_HoldTraceToEntity, R_FxGateHolds,     R_HoldFxPass2,
    nullptr,              R_HoldFxPass4,     R_HoldFxPass5,     R_HoldCellStatic,
    nullptr,              R_HoldAfterStatic, R_HoldAfterStatic, R_HoldAfterStatic,
    R_HoldAfterStatic,    nullptr,           nullptr,           R_HoldGenDrawSurfs,
    R_HoldCellGlass,      R_HoldGlassLight,  R_HoldGlassVerts,  R_HoldAfterFxPass4,
    R_HoldDynMarkVerts,   R_HoldAfterFxPass4, R_HoldAfterStatic, R_HoldFxShadowVerts,
    R_HoldFxVerts,        nullptr,           R_HoldStreamTabulation, nullptr,
    R_HoldOnRenderThread,
};

// Set-up


static void R_LayOutWorkerCmdQueues() {
  uint32_t offset = 0;
  for (int t = 0; t < WRKCMD_COUNT; t++) {
    GfxWorkerCmdQueue* q = &s_workerCmdQueues[t];
    q->buffer = s_workerCmdStorage + offset;
    q->bufferSize = QueueBytes(t);
    q->recordSize = kCmdDefs[t].recordSize;
    q->capacity = q->bufferSize / q->recordSize;
    q->readIndex.store(0);
    q->batchFormer.store(0);
    q->committedOffset.store(0);
    q->pendingCount.store(0);
    q->readyCount.store(0);
    q->writeOffset.store(static_cast<int32_t>(q->bufferSize));
    offset += (q->bufferSize + 15u) & ~15u;
  }
}

// Laid out at load: a command queued before the engine's start-up (a tool, a test) has its queue.
[[maybe_unused]] static const bool s_workerCmdQueuesLaid = (R_LayOutWorkerCmdQueues(), true);

void R_InitWorkerCmdQueues() {
  Sys_CreateWorkerEvent();
  R_LayOutWorkerCmdQueues();
  workerCmdLowestType.store(0);
  workerCmdFocusType.store(-1);
  workerCmdWaitType.store(-1);
}

// A slot is made once for the process; its thread stays suspended until resumed.
static bool R_StartWorkerThreadSlotOnce(int n) {
  std::lock_guard<std::mutex> lock(workerStartMutex);
  if (workerStarted[n]) return true;
  if (!Sys_StartWorkerThreadSlot(n, R_WorkerThread)) return false;
  workerStarted[n] = true;
  workerThreadCount++;
  return true;
}

void R_StartWorkerThreads() {
  R_InitWorkerCmdQueues();
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD)) return;
  for (int n = 0; n < THREAD_WORKER_COUNT; n++) {
    if (!R_StartWorkerThreadSlotOnce(n)) Com_Error(ERR_FATAL, "Failed to create thread");
  }
}

void R_EnsureWorkerThreads(int count) {
  for (int n = 0; n < count && n < THREAD_WORKER_COUNT; n++) {
    if (!R_StartWorkerThreadSlotOnce(n)) Com_Error(ERR_FATAL, "Failed to create thread");
    Sys_ResumeThreadSlot(THREAD_SLOT_WORKER0 + n);
  }
}

void R_UpdateWorkerThreadStates() {
  bool modified = false;
  for (int n = 0; n < R_WORKER_DVAR_COUNT; n++) {
    if (r_smpWorkerThreads[n] && r_smpWorkerThreads[n]->modified) modified = true;
  }
  if (!modified) return;
  Com_SyncThreads();
  for (int n = 0; n < R_WORKER_DVAR_COUNT; n++) {
    Dvar* sw = r_smpWorkerThreads[n];
    if (!sw || !sw->modified) continue;
    Dvar_ClearModified(sw);
    // A suspended worker parks at its next hand-off between commands.
    if (Dvar_GetBool(sw)) {
      Sys_ResumeThreadSlot(THREAD_SLOT_WORKER0 + n);
    } else {
      Sys_SuspendThreadSlot(THREAD_SLOT_WORKER0 + n);
    }
  }
  R_ResumeRenderThread();
}

GfxWorkerCmdHandler R_SetWorkerCmdHandler(int type, GfxWorkerCmdHandler handler) {
  R_CheckType(type);
  GfxWorkerCmdHandler old = s_workerCmdHandlers[type];
  s_workerCmdHandlers[type] = handler;
  return old;
}

// Adding and running

static void R_LowerWorkerCmdLowestType(int type) {
  int lowest = workerCmdLowestType.load();
  if (lowest > type) workerCmdLowestType.compare_exchange_strong(lowest, type);
}

// Resets the hint when it still names the type. A compare-and-swap takes the cache line even
// when it fails; the load first keeps a scanner that finds the type empty from doing so.
static void R_ClearLowestTypeHint(int type) {
  int expected = type;
  if (workerCmdLowestType.load(std::memory_order_relaxed) == type) {
    workerCmdLowestType.compare_exchange_strong(expected, WRKCMD_LOWEST_NONE);
  }
}

// Returns whether the thread counted as searching before.
static bool R_SetSearching(bool searching) {
  const bool was = t_searching;
  if (was != searching) {
    t_searching = searching;
    if (searching) {
      workerSearchingCount.fetch_add(1);
    } else {
      workerSearchingCount.fetch_sub(1);
    }
  }
  return was;
}

// Wake-ups are as many as the work that wants a thread, less the threads already searching: an
// add wakes at most one sleeper, and none while a thread between commands will find it.
static void R_WakeWorkersForWork(int count) {
  if (count <= 0) return;
  const int waiting = workerWaitingCount.load();
  if (waiting <= 0) return;
  count -= workerSearchingCount.load();
  if (count <= 0) return;
  if (count >= waiting) {
    Sys_WakeWorkers();
  } else {
    Sys_WakeWorkersForWork(count);
  }
}

static int R_CountReadyRecords() {
  int ready = 0;
  for (const GfxWorkerCmdQueue& q : s_workerCmdQueues) {
    const int n = q.readyCount.load(std::memory_order_relaxed);
    if (n > 0) ready += n;
  }
  return ready;
}

// A command finished: every thread that waits for its own condition polls it again. When its type
// has nothing pending any more, the commands it held may start: the finishing thread goes on to
// one of them, and idle workers are woken for the others.
static void R_WakeAfterFinish(bool typeDone) {
  if (workerWaitingCount.load() <= 0) return;
  const int others = typeDone ? R_CountReadyRecords() - 1 - workerSearchingCount.load() : 0;
  if (others <= 0 && finishWaiterCount.load() <= 0) return;
  Sys_WakeWorkWaiters(others > 0 ? others : 0);
}

static bool R_IsDeviceCmd(int type) {
  return type == 30 || type == 31 || type == 32 || type == 33 || type == 35 || type == 36;
}

// The start of a command: the hint names its type, and threads are woken for what is ready.
static void R_StartWorkerCmd(int type) {
  R_LowerWorkerCmdLowestType(type);
  // More of the type waiting to be taken: as many more threads can start on it, less those that
  // are already searching. The count is the adders' line: read only when someone sleeps.
  if (workerWaitingCount.load() <= 0) return;
  const int ready = s_workerCmdQueues[type].readyCount.load(std::memory_order_relaxed);
  if (ready > 0) R_WakeWorkersForWork(ready);
}

static void R_RunWorkerCmd(int type, const void* record) {
  // Commands that fill device buffers are dropped while the device is lost, and a reset waits
  // for those begun; effect shadow casters are also dropped while the frame has no sun shadows.
  if (!R_IsDeviceCmd(type)) {
    if (s_workerCmdHandlers[type]) s_workerCmdHandlers[type](record);
    return;
  }
  const RDeviceWorkScope work;
  if (!work.Begun()) return;
  if (type == WRKCMD_FX_SHADOW_VERTS && !R_GetSunShadowsAvailable(R_GetCurrentFrontEndFrame())) return;
  GfxWorkerCmdHandler handler = s_workerCmdHandlers[type];
  if (handler) handler(record);
}

void R_ExecuteWorkerCmd(int type, const void* record) {
  R_CheckType(type);
  R_StartWorkerCmd(type);
  R_RunWorkerCmd(type, record);
}

// A reader copies a record before it knows its claim holds, and a failed claim throws the copy
// away; a writer may be reusing that slot meanwhile. Both sides move records as relaxed atomic
// words, so that overlap is no data race. Every record size is a multiple of 4.
static void R_StoreRingRecord(uint8_t* slot, const void* record, uint32_t size) {
  const auto* src = static_cast<const uint8_t*>(record);
  auto* dst = reinterpret_cast<uint32_t*>(slot);
  for (uint32_t i = 0; i < size / 4; i++) {
    uint32_t word;
    memcpy(&word, src + i * 4, 4);
    __atomic_store_n(dst + i, word, __ATOMIC_RELAXED);
  }
}

static void R_LoadRingRecords(uint8_t* out, const uint8_t* slot, uint32_t size) {
  const auto* src = reinterpret_cast<const uint32_t*>(slot);
  for (uint32_t i = 0; i < size / 4; i++) {
    const uint32_t word = __atomic_load_n(src + i, __ATOMIC_RELAXED);
    memcpy(out + i * 4, &word, 4);
  }
}

constexpr uint32_t kWriteAheadBytes = 512;
// Asks for a line to write: it comes without the other caches' copies, so the store that follows
// waits for no one. Processors without the instruction run it as a no-op.
static inline void R_PrefetchForWrite(const void* p) {
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
}

void R_AddWorkerCmd(int type, const void* record) {
  R_CheckType(type);
  GfxWorkerCmdQueue* q = &s_workerCmdQueues[type];
  // Each locked step below waits for its line, and the takers have taken most of them since the
  // last add: asked for at once, they come in together instead of one after another. The
  // record's lines are asked for where the byte claim will most likely put it.
  __builtin_prefetch(&workerCmdLowestType);
  {
    const uint32_t guess = static_cast<uint32_t>(q->writeOffset.load(std::memory_order_relaxed)) % q->bufferSize;
    R_PrefetchForWrite(q->buffer + guess);
    if (guess + q->recordSize <= q->bufferSize) R_PrefetchForWrite(q->buffer + guess + q->recordSize - 1);
  }
  for (;;) {
    if (q->pendingCount.fetch_add(1) < static_cast<int32_t>(q->capacity)) break;
    R_WarnRateLimited(R_WARN_WORKER_CMD_SIZE_EXCEEDED, kCmdDefs[type].name);
    q->pendingCount.fetch_sub(1);
    WorkerCmdFilter filter = kCmdFilters[type];
    if (!filter || workerThreadCount == 0 || !filter(record)) {
      R_ExecuteWorkerCmd(type, record);
      return;
    }
    Plat_SleepMs(1);
  }
  int32_t claimed = q->writeOffset.fetch_add(static_cast<int32_t>(q->recordSize));
  uint32_t pos = static_cast<uint32_t>(claimed) % q->bufferSize;
  if (pos == 0) q->writeOffset.fetch_sub(static_cast<int32_t>(q->bufferSize));
  // The in-order publish below is a locked instruction, which waits for the record's stores:
  // were the record's lines still the readers', each add would wait for them. Asking for the
  // lines a few records ahead lets them arrive while earlier adds run.
  if (q->bufferSize > 2 * kWriteAheadBytes) {
    for (uint32_t line = 0; line < q->recordSize; line += 64) {
      uint32_t ahead = pos + kWriteAheadBytes + line;
      if (ahead >= q->bufferSize) ahead -= q->bufferSize;
      R_PrefetchForWrite(q->buffer + ahead);
    }
  }
  R_StoreRingRecord(q->buffer + pos, record, q->recordSize);
  // The publish waits for the record's stores; the ready count's line comes meanwhile.
  R_PrefetchForWrite(&q->readyCount);
  uint32_t next = (pos + q->recordSize) % q->bufferSize;
  for (;;) {
    uint32_t expected = pos;
    if (q->committedOffset.compare_exchange_strong(expected, next)) break;
    Plat_SleepMs(0);
  }
  q->readyCount.fetch_add(1);
  R_LowerWorkerCmdLowestType(type);
  R_WakeWorkersForWork(1);
}

void R_AddBoundEntWorkerCmd(const void* modelInstanceInfo) {
  R_AddWorkerCmd(WRKCMD_BOUND_ENT, &modelInstanceInfo);
}

// The read index wraps to 0 at the capacity, so on a small ring a reader that stalled between
// its copy and its compare-and-swap could find the same index again after the ring came round
// and take a stale copy: one command twice, a newer one never. The high half of the word counts
// every advance, so such a swap fails; the low half is the slot.
constexpr uint32_t kReadSlotMask = 0xFFFF;
static_assert([] {
  for (const WorkerCmdDef& d : kCmdDefs) {
    if (d.capacity > kReadSlotMask) return false;
  }
  return true;
}(), "a queue's slots fit the low half of its read word");

static uint32_t R_ReadSlot(uint32_t word) { return word & kReadSlotMask; }

static uint32_t R_NextReadWord(uint32_t word, uint32_t slot) {
  return ((word & ~kReadSlotMask) + (kReadSlotMask + 1)) | slot;
}

// Takes one claim on the ready count; false when the queue is empty. An empty queue is seen by
// a load: a claim and its return are two writes to the line the adders work on.
static bool R_ClaimReady(GfxWorkerCmdQueue* q) {
  if (q->readyCount.load(std::memory_order_relaxed) <= 0) return false;
  for (;;) {
    if (q->readyCount.fetch_sub(1) > 0) return true;
    if (q->readyCount.fetch_add(1) < 0) return false;
  }
}

int R_DrainWorkerCmdQueue(int type, int batch) {
  R_CheckType(type);
  GfxWorkerCmdQueue* q = &s_workerCmdQueues[type];
  if (!R_ClaimReady(q)) return 0;
  alignas(16) uint8_t local[(WRKCMD_BATCH_EXTRA + 1) * WRKCMD_MAX_RECORD_SIZE];
  WorkerCmdFilter filter = kCmdFilters[type];
  const uint32_t size = q->recordSize;
  bool typeDone;
  if (!filter) {
    int count = 1;
    if (batch && q->readyCount.load() >= WRKCMD_BATCH_EXTRA) {
      int before = q->readyCount.fetch_sub(WRKCMD_BATCH_EXTRA);
      if (before >= WRKCMD_BATCH_EXTRA) {
        count = WRKCMD_BATCH_EXTRA + 1;
      } else {
        int kept = before > 0 ? before : 0;
        q->readyCount.fetch_add(WRKCMD_BATCH_EXTRA - kept);
        count = kept + 1;
      }
    }
    for (;;) {
      uint32_t word = q->readIndex.load();
      const uint32_t read = R_ReadSlot(word);
      uint32_t first = q->capacity - read < static_cast<uint32_t>(count) ? q->capacity - read : count;
      R_LoadRingRecords(local, q->buffer + read * size, first * size);
      if (first < static_cast<uint32_t>(count)) R_LoadRingRecords(local + first * size, q->buffer, (count - first) * size);
      if (q->readIndex.compare_exchange_strong(word, R_NextReadWord(word, (read + count) % q->capacity))) break;
    }
    const bool searching = R_SetSearching(false);
    t_ranCommand = true;
    // A batch starts once: its later commands would only read the counts the adders write again,
    // for the same answer.
    R_StartWorkerCmd(type);
    for (int i = 0; i < count; i++) R_RunWorkerCmd(type, local + i * size);
    R_SetSearching(searching);
    typeDone = q->pendingCount.fetch_sub(count) == count;
  } else {
    alignas(16) uint8_t one[WRKCMD_MAX_RECORD_SIZE];
    for (;;) {
      uint32_t word = q->readIndex.load();
      const uint32_t read = R_ReadSlot(word);
      R_LoadRingRecords(one, q->buffer + read * size, size);
      if (filter(one)) {
        q->readyCount.fetch_add(1);
        return 0;
      }
      if (q->readIndex.compare_exchange_strong(word, R_NextReadWord(word, read + 1 == q->capacity ? 0 : read + 1))) break;
    }
    const bool searching = R_SetSearching(false);
    t_ranCommand = true;
    R_ExecuteWorkerCmd(type, one);
    R_SetSearching(searching);
    typeDone = q->pendingCount.fetch_sub(1) == 1;
  }
  R_WakeAfterFinish(typeDone);
  return 1;
}

// Scanning

enum class WorkerLook { kNothing, kWork, kDone };

// Before a thread takes a part batch of an unfiltered type while an adder is still adding to it,
// it lets the batch fill for a moment: threads taking one or two records as an adder publishes
// them fight it for the lines it writes on every add (the counts, the hint), which makes each add
// several times dearer, where a full batch costs the adder those lines once. One taker at a time
// watches the count, at the times the adds seen so far say it will be full; the others wait on
// the takers' own line. A count that stops growing is taken then. Filtered types are taken one
// at a time: nothing to wait for.
constexpr auto kBatchFormTime = std::chrono::microseconds(8);
constexpr auto kBatchGrowthTime = std::chrono::nanoseconds(400);
using WorkerClock = std::chrono::steady_clock;

static void R_SpinUntil(WorkerClock::time_point until) {
  while (WorkerClock::now() < until) __builtin_ia32_pause();
}

// The watching taker: kWork when the batch is full, stopped growing or took too long.
static WorkerLook R_WatchBatchForm(const GfxWorkerCmdQueue& q, int type, int ready, WorkerClock::time_point start,
                                   bool (*done)()) {
  const int first = ready;
  const auto watchStart = WorkerClock::now();
  auto next = watchStart + kBatchGrowthTime;
  for (;;) {
    R_SpinUntil(next);
    const int grown = q.readyCount.load(std::memory_order_relaxed);
    if (grown <= ready || grown > WRKCMD_BATCH_EXTRA) return WorkerLook::kWork;
    ready = grown;
    if (workerCmdLowestType.load(std::memory_order_relaxed) < type) return WorkerLook::kWork;
    if (done && done()) return WorkerLook::kDone;
    const auto now = WorkerClock::now();
    if (now - start >= kBatchFormTime) return WorkerLook::kWork;
    // The adds seen so far tell when the rest of the batch will be in.
    const auto perAdd = (now - watchStart) / (ready - first);
    next = std::min<WorkerClock::time_point>(
        start + kBatchFormTime, now + std::max<WorkerClock::duration>(kBatchGrowthTime, perAdd * (WRKCMD_BATCH_EXTRA + 1 - ready)));
  }
}

static WorkerLook R_LetBatchForm(int type, bool (*done)()) {
  if (type < 0 || type >= WRKCMD_COUNT || kCmdFilters[type]) return WorkerLook::kWork;
  GfxWorkerCmdQueue& q = s_workerCmdQueues[type];
  for (;;) {
    // Bounds one watch, and the wait for one watcher that may have lost its processor.
    const auto start = WorkerClock::now();
    const int ready = q.readyCount.load(std::memory_order_relaxed);
    if (ready <= 0 || ready > WRKCMD_BATCH_EXTRA) return WorkerLook::kWork;
    int idle = 0;
    if (q.batchFormer.load(std::memory_order_relaxed) == 0 && q.batchFormer.compare_exchange_strong(idle, 1)) {
      const WorkerLook look = R_WatchBatchForm(q, type, ready, start, done);
      q.batchFormer.store(0);
      return look;
    }
    for (int poll = 1; q.batchFormer.load(std::memory_order_relaxed) != 0; poll++) {
      __builtin_ia32_pause();
      if (poll % 32 != 0) continue;
      if (done && done()) return WorkerLook::kDone;
      if (workerCmdLowestType.load(std::memory_order_relaxed) < type) return WorkerLook::kWork;
      if (WorkerClock::now() - start >= kBatchFormTime) return WorkerLook::kWork;
    }
  }
}

// One pass of the scan; false when it ended with nothing found. `done` may be null (workers).
// Sets *stop when `done` reported the wait over.
static bool R_DrainWhile(int type, bool (*done)(), bool* stop, bool stopOnLower) {
  for (;;) {
    if (R_LetBatchForm(type, done) == WorkerLook::kDone) {
      *stop = true;
      return true;
    }
    if (!R_DrainWorkerCmdQueue(type, 1)) return false;
    if (done && done()) {
      *stop = true;
      return true;
    }
    if (stopOnLower && workerCmdLowestType.load() < type) return true;
  }
}

static void R_RunWorkerCmdPasses(bool (*done)(), bool* stop) {
  bool mayReset = true;
  for (;;) {
    int focus = workerCmdFocusType.load();
    if (focus >= 0 && s_workerCmdQueues[focus].readyCount.load() > 0 && R_DrainWorkerCmdQueue(focus, 1)) {
      if (done && done()) {
        *stop = true;
        return;
      }
      R_DrainWhile(focus, done, stop, false);
      if (*stop) return;
      R_ClearLowestTypeHint(focus);
      continue;
    }
    int lowest = workerCmdLowestType.load();
    int start = lowest == WRKCMD_LOWEST_NONE ? 0 : lowest;
    bool restart = false;
    for (int t = start; t < WRKCMD_COUNT && !restart; t++) {
      if (s_workerCmdQueues[t].readyCount.load() > 0 && R_DrainWorkerCmdQueue(t, 1)) {
        if (done && done()) {
          *stop = true;
          return;
        }
        bool lowered = R_DrainWhile(t, done, stop, true);
        if (*stop) return;
        if (!lowered) {
          R_ClearLowestTypeHint(t);
        }
        restart = true;
        break;
      }
      R_ClearLowestTypeHint(t);
    }
    if (restart) continue;
    if (done && done()) {
      *stop = true;
      return;
    }
    if (start != 0) continue;
    if (mayReset) {
      Sys_ResetWorkerEvent();
      mayReset = false;
      continue;
    }
    return;
  }
}

// After a pass that found nothing, for a short time: whether work may have come (the hint was
// lowered) or `done` (which may be null) reported the wait over. A `done` may take what it
// reports (a wake-up), so its answer is used and never asked again. A worker looks only after
// it ran commands, while work is flowing: one that woke and found nothing goes back to sleep.
static WorkerLook R_LookForWorkBeforeSleeping(bool (*done)()) {
  const bool ran = t_ranCommand;
  t_ranCommand = false;
  if (!done && !ran) {
    return workerCmdLowestType.load(std::memory_order_relaxed) != WRKCMD_LOWEST_NONE
               ? R_LetBatchForm(workerCmdLowestType.load(std::memory_order_relaxed), nullptr)
               : WorkerLook::kNothing;
  }
  if (workerSpinningCount.fetch_add(1) >= kMaxLookingWorkers && !done) {
    workerSpinningCount.fetch_sub(1);
    return WorkerLook::kNothing;
  }
  WorkerLook found = WorkerLook::kNothing;
  const auto until = std::chrono::steady_clock::now() + kWorkerSpinTime;
  for (int poll = 1; found == WorkerLook::kNothing; poll++) {
    if (workerCmdLowestType.load(std::memory_order_relaxed) != WRKCMD_LOWEST_NONE) {
      found = WorkerLook::kWork;
    } else if (poll % 32 == 0) {
      if (done && done()) {
        found = WorkerLook::kDone;
      } else if (std::chrono::steady_clock::now() >= until) {
        break;
      }
    }
    __builtin_ia32_pause();
  }
  if (found == WorkerLook::kWork) found = R_LetBatchForm(workerCmdLowestType.load(std::memory_order_relaxed), done);
  workerSpinningCount.fetch_sub(1);
  return found;
}

// What a thread that found nothing to run leaves behind as it goes to sleep: nothing ready;
// only commands of types with a hold, whose holds may end without any command finishing (an
// effects ticket, the render thread taking a frame, a tabulation's busy word), so that the
// sleep must poll them; or work it missed (the hint was lowered, or reset by a scanner that
// read the count just before the add), which it runs at once. Read after the thread counted
// itself waiting: an add after this either shows here or sees the count and wakes it.
enum class WorkerIdle { kNothing, kHeld, kReady };
static WorkerIdle R_IdleState() {
  if (workerCmdLowestType.load() != WRKCMD_LOWEST_NONE) return WorkerIdle::kReady;
  WorkerIdle idle = WorkerIdle::kNothing;
  for (int t = 0; t < WRKCMD_COUNT; t++) {
    if (s_workerCmdQueues[t].readyCount.load() <= 0) continue;
    if (!kCmdFilters[t]) return WorkerIdle::kReady;
    idle = WorkerIdle::kHeld;
  }
  return idle;
}

// The end of a wait: the thread stops searching, and work its last command let start, or an
// adder left to it seeing it search, goes to sleeping workers.
static void R_EndWorkerCmdWait(bool outer) {
  R_SetSearching(outer);
  if (workerWaitingCount.load() > 0) R_WakeWorkersForWork(R_CountReadyRecords());
}

// `woken`: whoever makes `done` true also wakes the work waiters (Sys_WakeWorkWaiters), so that
// with nothing to run the thread sleeps until then; otherwise it polls `done` every 1 ms.
static void R_ProcessWorkerCmdsWhileWaiting(bool (*done)(), int mayBlock, bool woken) {
  if (done()) return;
  // A command that waits runs this inside its own run; the outer state comes back at the end.
  const bool outer = R_SetSearching(true);
  for (;;) {
    bool stop = false;
    R_RunWorkerCmdPasses(done, &stop);
    if (stop) break;
    if (!mayBlock) break;
    if (Sys_IsRenderThread() && R_IsRendererLockOwner() && R_IsRendererLockWanted()) {
      R_SetSearching(false);
      R_ReleaseRendererLock();
      Plat_SleepMs(1);
      R_AcquireRendererLock();
      R_SetSearching(true);
    }
    const WorkerLook look = R_LookForWorkBeforeSleeping(done);
    if (look == WorkerLook::kDone) break;
    if (look == WorkerLook::kWork) continue;
    R_SetSearching(false);
    workerWaitingCount.fetch_add(1);
    finishWaiterCount.fetch_add(1);
    bool finishWaiter = true;
    // Polled once more after counting itself: a command that finished after the pass's last poll
    // either shows here or saw the count and wakes this thread.
    bool over = done();
    if (!over) {
      const WorkerIdle idle = R_IdleState();
      // The lock's waiter wakes the waiters as it counts itself (R_AcquireRendererLock).
      const bool lockWanted = Sys_IsRenderThread() && R_IsRendererLockOwner() && R_IsRendererLockWanted();
      if (idle == WorkerIdle::kNothing && woken && !lockWanted) {
        // Work added from here on wakes the waiters itself when no worker is left to take it.
        finishWaiterCount.fetch_sub(1);
        finishWaiter = false;
        Sys_SleepOnWorkerEventAsWaiter();
      } else if (idle != WorkerIdle::kReady) {
        Sys_WaitForWorkerEventAsWaiter();
      }
      over = done();
    }
    if (finishWaiter) finishWaiterCount.fetch_sub(1);
    workerWaitingCount.fetch_sub(1);
    R_SetSearching(true);
    if (over) break;
  }
  R_EndWorkerCmdWait(outer);
}

void R_ProcessWorkerCmdsUntil(bool (*done)(), int mayBlock) { R_ProcessWorkerCmdsWhileWaiting(done, mayBlock, false); }

void R_ProcessWorkerCmdsUntilWoken(bool (*done)()) { R_ProcessWorkerCmdsWhileWaiting(done, 1, true); }

void R_WorkerThread(unsigned int) {
  for (;;) {
    // Between commands only: a parked worker never holds a queue's in-order publish.
    Sys_ParkIfFatal();
    Plat_ThreadCheckpoint();
    R_SetSearching(true);
    if (R_LookForWorkBeforeSleeping(nullptr) == WorkerLook::kNothing) {
      R_SetSearching(false);
      workerWaitingCount.fetch_add(1);
      const WorkerIdle idle = R_IdleState();
      if (idle == WorkerIdle::kNothing) {
        // Until an add, a start or a finish wakes it; then back to the checkpoint, so that a
        // thread suspended or stopped meanwhile takes no command.
        Sys_SleepOnWorkerEvent();
        workerWaitingCount.fetch_sub(1);
        continue;
      }
      if (idle == WorkerIdle::kHeld) Sys_WaitForWorkerEvent();
      workerWaitingCount.fetch_sub(1);
      R_SetSearching(true);
    }
    bool stop = false;
    R_RunWorkerCmdPasses(nullptr, &stop);
    R_SetSearching(false);
  }
}

// Waits

static thread_local int t_waitType;
static bool R_WaitTypeDone() { return s_workerCmdQueues[t_waitType].pendingCount.load() < 1; }

// Runs commands until the type has finished; the caller has checked that it is pending.
static void R_RunUntilTypeDone(int type) {
  R_LowerWorkerCmdLowestType(type);
  R_WakeWorkersForWork(s_workerCmdQueues[type].readyCount.load());
  int outer = t_waitType;  // a command run here may wait for another type
  t_waitType = type;
  R_ProcessWorkerCmdsUntil(R_WaitTypeDone, 1);
  t_waitType = outer;
}

void R_FinishWorkerCmdType(int type) {
  R_CheckType(type);
  if (R_IsPending(type)) {
    workerCmdFocusType.store(type);
    R_RunUntilTypeDone(type);
  }
  workerCmdFocusType.store(-1);
}

void R_WaitWorkerCmdType(int type) {
  R_CheckType(type);
  workerCmdWaitType.store(type);
  if (R_IsPending(type)) R_RunUntilTypeDone(type);
  workerCmdWaitType.store(-1);
}

static thread_local int t_rangeFirst;
static thread_local int t_rangeLast;
static thread_local int t_rangeFocus;
static bool R_RangeDone() {
  for (int t = t_rangeFirst; t <= t_rangeLast; t++) {
    if (R_IsPending(t)) {
      workerCmdFocusType.store(t);
      R_LowerWorkerCmdLowestType(t);
      // This is polled between every two commands: threads are woken for the records of a type
      // when it becomes the focus; later polls would wake them for records someone took or that
      // are held, and the start of each command wakes the next thread while more are ready.
      if (t != t_rangeFocus) {
        t_rangeFocus = t;
        R_WakeWorkersForWork(s_workerCmdQueues[t].readyCount.load());
      }
      return false;
    }
  }
  return true;
}

static void R_FinishWorkerCmdRange(int first, int last) {
  int outerFirst = t_rangeFirst, outerLast = t_rangeLast, outerFocus = t_rangeFocus;
  t_rangeFirst = first;
  t_rangeLast = last;
  t_rangeFocus = -1;
  {
    // A command's error may unwind through the wait.
    struct RangeWait {
      RangeWait() { workerRangeWaitCount.fetch_add(1); }
      ~RangeWait() { workerRangeWaitCount.fetch_sub(1); }
    } wait;
    R_ProcessWorkerCmdsUntil(R_RangeDone, 1);
  }
  t_rangeFirst = outerFirst;
  t_rangeLast = outerLast;
  t_rangeFocus = outerFocus;
  workerCmdFocusType.store(-1);
}

void R_FinishSceneWorkerCmds() { R_FinishWorkerCmdRange(1, 36); }
void R_FinishAllWorkerCmds() { R_FinishWorkerCmdRange(0, WRKCMD_COUNT - 1); }

void R_FinishWorkerCmdTypeAlone(int type) {
  R_CheckType(type);
  GfxWorkerCmdQueue* q = &s_workerCmdQueues[type];
  if (R_IsPending(type)) {
    R_LowerWorkerCmdLowestType(type);
    R_WakeWorkersForWork(q->readyCount.load());
  }
  while (q->pendingCount.load() > 0) {
    if (q->readyCount.load() > 0) {
      while (R_DrainWorkerCmdQueue(type, 1)) {
      }
      continue;
    }
    workerWaitingCount.fetch_add(1);
    finishWaiterCount.fetch_add(1);
    if (q->pendingCount.load() > 0) Sys_WaitForWorkerEventAsWaiter();
    finishWaiterCount.fetch_sub(1);
    workerWaitingCount.fetch_sub(1);
  }
}

static bool R_DrawListDone() { return std::atomic_ref<int32_t>(*t_drawListBusyWord).load(std::memory_order_acquire) == 0; }

void R_WaitDrawListCmds(GfxBackEndData* data, uint32_t listIndex) {
  if (!data || listIndex >= GFX_DRAW_LIST_TYPE_COUNT) return;
  int32_t* outer = t_drawListBusyWord;
  t_drawListBusyWord = &data->recordedLists[listIndex].busy;
  R_ProcessWorkerCmdsUntil(R_DrawListDone, 1);
  t_drawListBusyWord = outer;
}

// Queries

const char* R_GetWorkerCmdName(int type) {
  R_CheckType(type);
  return kCmdDefs[type].name;
}

const GfxWorkerCmdQueue* R_GetWorkerCmdQueue(int type) {
  R_CheckType(type);
  return &s_workerCmdQueues[type];
}

int R_GetWorkerThreadCount() { return workerThreadCount; }

int R_GetThreadContextIndex() {
  if (t_threadContextIndex >= 0) return t_threadContextIndex;
  int index = -1;
  if (Sys_IsMainThread()) {
    index = 0;
  } else if (Sys_IsServerThread()) {
    index = 1;
  } else if (Sys_IsRenderThread()) {
    index = 2;
  } else if (Sys_IsDatabaseThread()) {
    index = 3;
  } else {
    for (int n = 0; n < THREAD_WORKER_COUNT; n++) {
      if (Sys_IsWorkerThread(n)) index = 4 + n;
    }
  }
  t_threadContextIndex = index;
  return index;
}
