#pragma once
// The frame's job system: fixed-size command records in 41 typed ring queues, run by up to
// eight worker threads and by every thread that waits for work to finish. A thread prefers the
// lowest-numbered queue with work; a type's hold test keeps a command back while the work it
// depends on is still pending (queued or running).

#include <atomic>
#include <cstdint>

struct GfxBackEndData;

enum GfxWorkerCmdType : int {
  WRKCMD_PHYSICS = 0,
  WRKCMD_CELL_DYN_BRUSH = 1,
  WRKCMD_CELL_DYN_MODEL = 2,
  WRKCMD_CELL_SCENE_ENT = 3,
  WRKCMD_DPVS_ENT_0 = 4,  // .. 9
  WRKCMD_BOUND_ENT = 10,
  WRKCMD_SPOT_SHADOW_ENT = 11,
  WRKCMD_TRACE = 12,
  WRKCMD_TRACE_TO_ENTITY = 13,
  WRKCMD_FX_PASS_0 = 14,
  WRKCMD_FX_PASS_2 = 15,
  WRKCMD_GLASS = 16,
  WRKCMD_FX_PASS_4 = 17,
  WRKCMD_FX_PASS_5 = 18,
  WRKCMD_CELL_STATIC = 19,
  WRKCMD_UMBRA_STATIC = 20,
  WRKCMD_ADD_BSP = 21,
  WRKCMD_ADD_STATICMODEL = 22,
  WRKCMD_ADD_BSP_SUN = 23,
  WRKCMD_ADD_STATICMODEL_SUN = 24,
  WRKCMD_SKIN_MODEL = 25,
  WRKCMD_ADD_SCENE_ENT = 26,
  WRKCMD_GEN_DRAWSURFS = 27,
  WRKCMD_CELL_GLASS = 28,
  WRKCMD_GLASS_LIGHT = 29,
  WRKCMD_GLASS_VERTS = 30,
  WRKCMD_MARK_VERTS = 31,
  WRKCMD_DYN_MARK_VERTS = 32,
  WRKCMD_FX_TRANS_VERTS = 33,
  WRKCMD_REACTIVE_MOTION = 34,
  WRKCMD_FX_SHADOW_VERTS = 35,
  WRKCMD_FX_VERTS = 36,
  WRKCMD_COMPUTE_CMDS = 37,
  WRKCMD_STREAM_TABULATION = 38,
  WRKCMD_DRAW = 39,
  WRKCMD_LUI_GC = 40,
  WRKCMD_COUNT = 41,
};

constexpr int R_WORKER_CMD_PHYSICS = WRKCMD_PHYSICS;
constexpr int WRKCMD_LOWEST_NONE = 0x7FFFFFFF;
constexpr int WRKCMD_MAX_RECORD_SIZE = 368;
// One unfiltered drain takes the claimed command and up to this many more.
constexpr int WRKCMD_BATCH_EXTRA = 9;

// One queue per type on its own 128-byte-aligned block. Fields that different threads write sit
// on separate 128-byte lines (a line and the neighbour the processor fetches with it): the sizes
// that every adder and taker reads are never written after start-up, the takers' read index is
// theirs alone, the adders' byte counters are theirs alone. Both change the counts: the ready
// count, which takers claim and watch many times a batch, has a line apart from the pending
// count, which a batch gives back once.
struct alignas(128) GfxWorkerCmdQueue {
  uint32_t recordSize;
  uint32_t bufferSize;
  uint32_t capacity;
  uint8_t* buffer;
  alignas(128) std::atomic<uint32_t> readIndex;  // low 16 bits: the oldest slot; high 16: advances, against ABA
  // 1 while one taker watches the ready count for a batch to form; the others wait on this line.
  std::atomic<int32_t> batchFormer;
  alignas(128) std::atomic<int32_t> writeOffset;
  std::atomic<uint32_t> committedOffset;
  alignas(128) std::atomic<int32_t> pendingCount;
  alignas(128) std::atomic<int32_t> readyCount;
};
static_assert(sizeof(GfxWorkerCmdQueue) == 640);

// The record head of the effects passes 14, 15 and 17: the command may start once the low
// byte of the effects system's counter reached the expected value (latched on the first match).
struct GfxWorkerFxGate {
  const std::atomic<int32_t>* counter;
  int32_t expected;
  std::atomic<int32_t> latched;
};
static_assert(sizeof(GfxWorkerFxGate) == 16);

using GfxWorkerCmdHandler = void (*)(const void* record);

// Set-up and threads.
void R_InitWorkerCmdQueues();
void R_StartWorkerThreads();
// Starts the first count worker threads not yet made (tools and tests without the engine's
// start-up) and resumes them.
void R_EnsureWorkerThreads(int count);
void R_UpdateWorkerThreadStates();
void R_WorkerThread(unsigned int slot);

// Binds the handler of a type whose work lives in another module (null drops the records);
// returns the one it replaces.
GfxWorkerCmdHandler R_SetWorkerCmdHandler(int type, GfxWorkerCmdHandler handler);

// Adding and running.
void R_AddWorkerCmd(int type, const void* record);
void R_AddBoundEntWorkerCmd(const void* modelInstanceInfo);
int R_DrainWorkerCmdQueue(int type, int batch);
void R_ExecuteWorkerCmd(int type, const void* record);

// Waits: each runs queued commands on the calling thread until its condition holds.
void R_ProcessWorkerCmdsUntil(bool (*done)(), int mayBlock);
// The same where whoever makes `done` true also calls Sys_WakeWorkWaiters: with nothing to run,
// the thread sleeps until then instead of polling `done` every 1 ms.
void R_ProcessWorkerCmdsUntilWoken(bool (*done)());
void R_FinishWorkerCmdType(int type);
void R_WaitWorkerCmdType(int type);
void R_FinishAllWorkerCmds();
void R_FinishWorkerCmdTypeAlone(int type);
void R_WaitDrawListCmds(GfxBackEndData* data, uint32_t listIndex);

// Queries.
const char* R_GetWorkerCmdName(int type);
const GfxWorkerCmdQueue* R_GetWorkerCmdQueue(int type);
int R_GetWorkerThreadCount();
