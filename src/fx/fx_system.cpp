/*
 * Owns the static storage for the effects state of the local clients and brings it up, wires it
 * together and tears it down. FX_InitSystem clears the system and its two buffers, points the
 * system's fields into them, then threads the free lists through the pools, so those steps depend
 * on their order. After that, code reaches the pools through the EffectSystem pointers and names
 * effects by scaled handles. The ticket functions pack their counters into bytes of one atomic
 * word. The remaining helpers append to the new-element and dead-element lists or adjust flags and
 * pointers.
 */
#include "fx/fx_system.h"

#include <cstring>
#include <new>

#include "core/platform/sys_thread.h"
#include "fx/fx_frame.h"
#include "fx/fx_vector_field.h"
#include "fx/marks/fx_mark_draw.h"

namespace {

struct FxSystemGlobals {
  // The system holds pointers into the buffers beside it, so a copied EffectSystem would still
  // refer to the same pools.
  EffectSystem systems[FX_MAX_LOCAL_CLIENTS];
  FxSystemBuffer buffers[FX_MAX_LOCAL_CLIENTS];
  FxQueueBuffer queueBuffers[FX_MAX_LOCAL_CLIENTS];
  alignas(64) uint8_t globalsBlock[4096];
  bool newElemListEnabled;
};

FxSystemGlobals s_fx;
// The lock functions do not touch this flag; whoever takes or gives up a ticket must keep it in
// step through FX_SetThreadHoldsQueueTicket.
thread_local bool t_holdsQueueTicket;

// An out-of-range client number, negative ones included, falls back to client 0 instead of
// indexing outside the arrays.
int FX_ClampClient(int localClient) {
  return localClient >= 0 && localClient < FX_MAX_LOCAL_CLIENTS ? localClient : 0;
}

// Links pool entries 0..count-1 in index order through their nextFree fields.
template <typename T>
uint32_t FX_LinkFreeList(T* pool, int count) {
  // With a count of 3 the links become 1, 2, FX_HANDLE_NONE, and the returned head is 0. The count
  // must be above zero, since the head is 0 regardless.
  for (int i = 0; i < count; ++i) pool[i].nextFree = i + 1 < count ? static_cast<uint32_t>(i + 1) : FX_HANDLE_NONE;
  return 0;
}

}  // namespace

EffectSystem* FX_GetSystem(int localClient) { return &s_fx.systems[FX_ClampClient(localClient)]; }
FxSystemBuffer* FX_GetSystemBuffer(int localClient) { return &s_fx.buffers[FX_ClampClient(localClient)]; }
FxQueueBuffer* FX_GetSystemQueueBuffer(int localClient) { return &s_fx.queueBuffers[FX_ClampClient(localClient)]; }

// The records hold atomics, so the buffers are cleared by constructing them afresh.
static void FX_ClearSystem(EffectSystem* system) {
  system->~EffectSystem();
  std::memset(static_cast<void*>(system), 0, sizeof(*system));
  new (system) EffectSystem{};
}

void FX_InitSystem(int localClient) {
  localClient = FX_ClampClient(localClient);
  EffectSystem* system = &s_fx.systems[localClient];
  FxSystemBuffer* buffer1 = &s_fx.buffers[localClient];
  FxQueueBuffer* buffer2 = &s_fx.queueBuffers[localClient];
  FX_ClearSystem(system);
  FX_RegisterVectorFieldSetting();
  std::memset(static_cast<void*>(buffer1), 0, sizeof(*buffer1));
  std::memset(static_cast<void*>(buffer2), 0, sizeof(*buffer2));
  // All-ones bytes read back as FX_HANDLE16_NONE in the 16-bit map and as FX_HANDLE_NONE in the
  // two link arrays, so no element starts out linked to element 0.
  std::memset(buffer1->elemMap, 0xFF, sizeof(buffer1->elemMap));
  std::memset(buffer1->elemNext, 0xFF, sizeof(buffer1->elemNext));
  std::memset(buffer1->elemPrev, 0xFF, sizeof(buffer1->elemPrev));
  // Must come before FX_InitPools, which writes through these pointers; FX_ClearSystem has just
  // left them null.
  FX_SetupSystemPointers(system, buffer1, buffer2);
  FX_InitPools(system);
  FX_InitMarkSystem(localClient);
  std::memset(s_fx.globalsBlock, 0, sizeof(s_fx.globalsBlock));
  system->prevTime = -1;
  system->time = 0;
  system->cullView.valid = 0;
  system->frameCount = 1;
  system->farFloat = 999.99994f;
  system->nearFloat = 0.001f;
  system->localClientNum = localClient;
  // A plain store replaces the whole flag word, dropping any suspend, draw-off or recovery bit,
  // and opens the queues only once the pools are ready.
  system->flags.store(FX_SYSTEM_QUEUES_OPEN);
  FX_BindPassJobs();
  FX_BindMarkJobs();
}

void FX_SetupSystemPointers(EffectSystem* system, FxSystemBuffer* b1, FxQueueBuffer* b2) {
  system->ring = b1->ring;
  system->effects = b1->effects;
  system->elems = b1->elems;
  system->elemMap = b1->elemMap;
  system->elemNext = b1->elemNext;
  system->elemPrev = b1->elemPrev;
  system->trails = b1->trails;
  system->trailElems = b1->trailElems;
  system->bolts = b1->bolts;
  system->stateBlocks = b1->stateBlocks;
  system->particleSims = b1->particleSims;
  system->particleBlocks = b1->particleBlocks;
  system->physImpacts = b1->physImpacts;
  system->effectList = b1->effectList;
  system->sightBlockerLists = b1->sightBlockers;
  system->requests = b2->requests;
  system->pendingHead = &b2->pendingHead.word;
  system->requestFreeHead = &b2->freeHead.word;
  system->queueLock = &b2->lock.word;
  system->deadElems = b2->deadElems;
  system->newElems = b2->newElems;
  system->cmdQueues = b2->queues;
  system->cmdCounts = &b2->counts;
  system->incomingView = &b2->incomingView;
  system->frameLists = &b2->frameLists;
  system->pretriggers = b2->pretriggers;
  system->pretriggerCounts = b2->pretriggerCounts;
}

void FX_InitPools(EffectSystem* system) {
  // The ring starts with every effect handle exactly once: slot 3 holds 3 * 17 = 51. Equal
  // positions on the next line mean that no effect is live.
  for (int k = 0; k < FX_EFFECT_LIMIT; ++k) system->ring[k] = static_cast<uint32_t>(k) * FX_EFFECT_HANDLE_SCALE;
  system->firstActive = system->endActive = system->reserveActive = 0;
  system->freeElem = FX_LinkFreeList(system->elems, FX_ELEM_LIMIT);
  // Trails and trail elements chain their free entries through next rather than nextFree, so
  // FX_LinkFreeList does not fit them.
  system->freeTrail = 0;
  for (int i = 0; i < FX_TRAIL_LIMIT; ++i)
    system->trails[i].next = i + 1 < FX_TRAIL_LIMIT ? static_cast<uint32_t>(i + 1) : FX_HANDLE_NONE;
  for (int i = 0; i < FX_TRAIL_ELEM_LIMIT; ++i)
    system->trailElems[i].next = i + 1 < FX_TRAIL_ELEM_LIMIT ? static_cast<uint32_t>(i + 1) : FX_HANDLE_NONE;
  system->freeTrailElem = 0;
  system->freeBolt = FX_LinkFreeList(system->bolts, FX_BOLT_LIMIT);
  system->freeStateBlock = FX_LinkFreeList(system->stateBlocks, FX_STATE_BLOCK_LIMIT);
  system->freeParticleSim = FX_LinkFreeList(system->particleSims, FX_PARTICLE_SIM_LIMIT);
  system->freeParticleBlock = FX_LinkFreeList(system->particleBlocks, FX_PARTICLE_BLOCK_LIMIT);
  system->freePhysImpact = FX_LinkFreeList(system->physImpacts, FX_PHYS_IMPACT_LIMIT);
  for (uint32_t& slot : system->spotLightEffects) slot = FX_HANDLE_NONE;
  system->spotLightCount = 0;
  system->sightBlockersRead = &system->sightBlockerLists[0];
  system->sightBlockersWrite = &system->sightBlockerLists[1];
  system->sightBlockersRead->count = 0;
  // Request links are signed indices ended by -1, unlike the all-ones uint32_t ends of the other
  // pools.
  for (int k = 0; k < FX_SPAWN_REQUEST_LIMIT; ++k) system->requests[k].next = k + 1 < FX_SPAWN_REQUEST_LIMIT ? k + 1 : -1;
  system->requestFreeHead->store(0);  // index 0, count 0
  // Zero would name request 0, so the empty pending list needs -1.
  system->pendingHead->store(-1);
  system->queueLock->store(0);
  std::memset(system->cmdCounts, 0, sizeof(*system->cmdCounts));
}

void FX_ShutdownSystem(int localClient) {
  localClient = FX_ClampClient(localClient);
  // Queued passes point into the system: they finish, in ticket order, before it is cleared.
  for (int type : {WRKCMD_FX_PASS_0, WRKCMD_FX_PASS_2, WRKCMD_FX_PASS_4, WRKCMD_FX_PASS_5}) R_FinishWorkerCmdType(type);
  // This nulls the pool pointers and clears the queues-open flag; the system is unusable until
  // FX_InitSystem runs again, which also clears the queue buffer.
  FX_ClearSystem(&s_fx.systems[localClient]);
  std::memset(static_cast<void*>(&s_fx.buffers[localClient]), 0, sizeof(FxSystemBuffer));
}

int32_t FX_GetEffectStatus(const EffectSystem*, const FxEffect* effect) { return effect->status.load(); }
// Overwrites references and state bits together, so a change made by another thread between a get
// and this set is lost.
void FX_SetEffectStatus(EffectSystem*, FxEffect* effect, int32_t value) { effect->status.store(value); }

FxEffect* FX_EffectFromHandle(EffectSystem* system, uint32_t handle) {
  // The division undoes the scale: handle 51 gives effect 3. There is no range check, so
  // FX_HANDLE_NONE must be ruled out first.
  return &system->effects[handle / FX_EFFECT_HANDLE_SCALE];
}

uint32_t FX_EffectToHandle(const EffectSystem* system, const FxEffect* effect) {
  return static_cast<uint32_t>(effect - system->effects) * FX_EFFECT_HANDLE_SCALE;
}

uint32_t FX_LockQueues(std::atomic<int32_t>* lockWord) {
  // The old byte 2 is the ticket. On a zero word the first caller gets 0 and enters at once; the
  // second gets 1 and waits until an unlock moves byte 0 to 1. The carry from byte 2 lands in byte
  // 3, which the masks ignore. The lock is not recursive: a holder that locks again waits forever.
  const uint32_t ticket = (static_cast<uint32_t>(lockWord->fetch_add(0x10000)) >> 16) & 0xFF;
  while ((static_cast<uint32_t>(lockWord->load()) & 0xFF) != ticket) Sys_Sleep(0);
  return ticket;
}

uint32_t FX_UnlockQueues(std::atomic<int32_t>* lockWord) {
  // Only the holder writes bytes 0 and 1; byte 2 may move under it, so the add is atomic.
  uint32_t old = static_cast<uint32_t>(lockWord->load());
  for (;;) {
    const uint32_t serving = ((old & 0xFF) + 1) & 0xFF;
    const uint32_t releases = (((old >> 8) & 0xFF) + 1) & 0xFF;
    // Both bytes wrap separately: 0x0100FFFF becomes 0x01000000, whereas adding 0x0101 would carry
    // into the ticket byte.
    const uint32_t next = (old & 0xFFFF0000u) | (releases << 8) | serving;
    int32_t expected = static_cast<int32_t>(old);
    if (lockWord->compare_exchange_weak(expected, static_cast<int32_t>(next))) return serving;
    // A failed exchange returns the current word, so a ticket taken meanwhile survives into the
    // next try.
    old = static_cast<uint32_t>(expected);
  }
}

// Waits on byte 1 and advances it at once, so consecutive callers pass without waiting for one
// another to finish. If tickets 0 and 1 go through here and ticket 2 belongs to FX_LockQueues on
// the same word, that lock waits until two FX_TurnstileArrive calls have brought byte 0 to 2.
void FX_TurnstileWait(std::atomic<int32_t>* word) {
  const uint32_t ticket = (static_cast<uint32_t>(word->fetch_add(0x10000)) >> 16) & 0xFF;
  while (((static_cast<uint32_t>(word->load()) >> 8) & 0xFF) != ticket) Sys_Sleep(0);
  // Byte 1 alone: a plain add would carry into the ticket byte when it wraps.
  int32_t old = word->load();
  for (;;) {
    const uint32_t u = static_cast<uint32_t>(old);
    const uint32_t next = (u & 0xFFFF00FFu) | ((((u >> 8) + 1) & 0xFF) << 8);
    if (word->compare_exchange_weak(old, static_cast<int32_t>(next))) return;
  }
}

// Advances byte 0 alone, wrapping from 255 to 0 without disturbing byte 1. It is the counterpart
// to a completed FX_TurnstileWait, which leaves byte 0 untouched.
void FX_TurnstileArrive(std::atomic<int32_t>* word) {
  int32_t old = word->load();
  for (;;) {
    const uint32_t u = static_cast<uint32_t>(old);
    const uint32_t next = (u & 0xFFFFFF00u) | ((u + 1) & 0xFF);
    if (word->compare_exchange_weak(old, static_cast<int32_t>(next))) return;
  }
}

// Drops the change count in the upper half: 0x00000005FFFFFFFF yields -1, an empty list.
int32_t FX_TaggedHeadIndex(uint64_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word)); }

bool FX_ThreadHoldsQueueTicket() { return t_holdsQueueTicket; }
void FX_SetThreadHoldsQueueTicket(bool held) { t_holdsQueueTicket = held; }

void FX_SetNewElemListEnabled(bool flag) { s_fx.newElemListEnabled = flag; }

// Records the element only when the global switch is on and record is nonzero; FX_AddNewElemAlways
// skips both tests.
void FX_AddNewElem(EffectSystem* system, int record, uint32_t effectHandle, uint32_t elemHandle) {
  if (s_fx.newElemListEnabled && record) FX_AddNewElemAlways(system, effectHandle, elemHandle);
}

// Each element is recorded or noticed at most once between two drains, so the element pool's
// size bounds both lists; a full list takes nothing.
void FX_AddNewElemAlways(EffectSystem* system, uint32_t effectHandle, uint32_t elemHandle) {
  if (system->newElemCount >= FX_ELEM_LIMIT) return;
  system->newElems[system->newElemCount++] = {effectHandle, elemHandle};
}

// The returned slot keeps its previous contents, so the caller fills in all its fields, and must
// handle null when the list is full. The count is a plain integer, so calls must not overlap.
FxDeadElemNotice* FX_AddDeadElemNotice(EffectSystem* system) {
  if (system->deadElemCount >= FX_ELEM_LIMIT) return nullptr;
  return &system->deadElems[system->deadElemCount++];
}

// The delta is in bytes, hence the casts. Shifting both pointers equally preserves which list is
// read and which is written.
void FX_RelocateSightBlockers(EffectSystem* system, intptr_t delta) {
  if (delta == 0) return;
  system->sightBlockersRead = reinterpret_cast<FxSightBlockerList*>(
      reinterpret_cast<uint8_t*>(system->sightBlockersRead) + delta);
  system->sightBlockersWrite = reinterpret_cast<FxSightBlockerList*>(
      reinterpret_cast<uint8_t*>(system->sightBlockersWrite) + delta);
}

void* FX_GetGlobalsBlock() { return s_fx.globalsBlock; }

void FX_ResetAfterError() {
  // The atomic mask clears just the recovery bit and keeps flag changes made by other threads.
  s_fx.systems[0].flags.fetch_and(~FX_SYSTEM_ERROR_RECOVERY);
}
