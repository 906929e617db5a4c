/*
 * Turns calls to play, stop, kill or rebolt effects into queued work. Play calls fill a pooled
 * FxSpawnRequest and push it onto an atomic pending list; whoever takes that list gets the whole
 * chain and gives each request back to the pool. Stop, kill and rebolt calls write an entry into
 * one of two sets of fixed-size command queues, chosen by a shared set index. On both paths a call
 * is dropped without an error to the caller when the system accepts no work or no place can be
 * had.
 */
#include "fx/fx_spawn.h"

#include <cstring>

#include "core/math/math_quat.h"
#include "fx/fx_bolt.h"
#include "fx/fx_frame.h"
#include "fx/fx_motion.h"
#include "render/frontend/r_warnings.h"

static const Mat33 s_identityAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

static void FX_IdentityFrame(FxFrame* frame) {
  *frame = {{0, 0, 0, 1}, {0, 0, 0}};
}

// Lock-free pop from the request free list; -1 when the pool is empty.
static uint64_t FX_Tagged(uint64_t old, int32_t index) {
  // The upper half counts changes of the head and the lower half is the index, so a head that
  // returns to the same index still compares as different. The cast keeps an index of -1 from
  // spilling its sign bits into the counter.
  return ((old >> 32) + 1) << 32 | static_cast<uint32_t>(index);
}

static int32_t FX_PopFreeRequest(EffectSystem* system) {
  uint64_t head = system->requestFreeHead->load();
  for (;;) {
    const int32_t index = FX_TaggedHeadIndex(head);
    if (index < 0) return -1;
    // Another thread may take this request between the load and the swap, which makes the link
    // stale. The counter has then moved on, so the swap fails and the loop tries again with the
    // head it was handed back.
    const int32_t next = system->requests[index].next;
    if (system->requestFreeHead->compare_exchange_weak(head, FX_Tagged(head, next))) return index;
  }
}

static void FX_PushFreeRequest(EffectSystem* system, int32_t index) {
  uint64_t head = system->requestFreeHead->load();
  do {
    // The link is written again on each try, because a failed swap means the head has changed.
    system->requests[index].next = FX_TaggedHeadIndex(head);
  } while (!system->requestFreeHead->compare_exchange_weak(head, FX_Tagged(head, index)));
}

// This list needs no counter: entries are not popped singly, the consumer exchanges the whole
// list. Pushing at the head leaves the newest request first.
static void FX_PushRequest(std::atomic<int32_t>* list, FxSpawnRequest* requests, int32_t index) {
  int32_t head = list->load();
  do {
    requests[index].next = head;
  } while (!list->compare_exchange_weak(head, index));
}

static FxSpawnRequest* FX_TakeRequest(EffectSystem* system, int32_t* index) {
  // While updates are suspended new requests are refused before the pool is touched.
  if (system->flags.load() & FX_SYSTEM_UPDATES_SUSPENDED) return nullptr;
  *index = FX_PopFreeRequest(system);
  if (*index < 0) {
    R_WarnRateLimited(FX_WARN_REQUEST_LIMIT);
    return nullptr;
  }
  // The request is now in neither list, so the caller can fill it without a lock until it is
  // pushed.
  return &system->requests[*index];
}

static void FX_AddOwnerReference(EffectSystem* system, uint32_t ownerHandle) {
  if (ownerHandle != FX_HANDLE_NONE) FX_EffectFromHandle(system, ownerHandle)->status.fetch_add(1);
}

// Copies the origin, axis and trajectory into the request, so the caller may drop them after the
// call. The definition is kept as a pointer. If no request can be had, nothing happens and no
// owner reference is taken.
void FX_QueueSpawnRequest(EffectSystem* system, uint32_t elemHandle, uint32_t elemEffectHandle,
                          uint32_t elemListIndex, int receivingEntity, uint32_t receivedValue, uint32_t release,
                          const EffectDef* def, int32_t startTime, const float* origin, const Mat33 axis,
                          int boltEntity, int boltTag, uint32_t ownerHandle, int markTarget, bool markBit80,
                          bool markBit100, uint32_t markOption, int levelId, int ownerNumber, int partNumber,
                          int tagIndex, uint16_t extraFlags, const Trajectory* trajectory,
                          int32_t trajectoryEndTime, int followEntity) {
  int32_t index;
  FxSpawnRequest* r = FX_TakeRequest(system, &index);
  if (!r) return;
  // Clearing first wipes what the previous user left, such as a trajectory that this call may not
  // supply.
  std::memset(static_cast<void*>(r), 0, sizeof(*r));
  r->def = def;
  Math_AxisToQuat(axis, r->spawn.quat);
  std::memcpy(r->spawn.origin, origin, sizeof(r->spawn.origin));
  // A bolt on the entity itself keeps the placement relative to the entity; a tag is followed
  // by the update.
  FX_IdentityFrame(&r->boltRelative);
  if (boltEntity != FX_BOLT_ENTITY_NONE && boltTag == FX_BOLT_TAG_NONE) {
    float entityOrigin[3];
    Mat33 entityAxis;
    // The spawn placement is brought into the entity's space through the inverse of the entity's
    // own. An unrotated entity at (100, 0, 0) with an effect at (110, 0, 0) gives (10, 0, 0). If
    // the entity has no placement to give, the identity set above stays.
    if (FX_GetClientGameRow()->entityPlacement(system->localClientNum, boltEntity, entityOrigin, entityAxis)) {
      FxFrame entity, inverse;
      Math_AxisToQuat(entityAxis, entity.quat);
      std::memcpy(entity.origin, entityOrigin, sizeof(entity.origin));
      FX_InvertPlacement(&entity, &inverse);
      FX_ComposePlacements(&r->spawn, &inverse, &r->boltRelative);
    }
  }
  r->startTime = startTime;
  r->boltEntity = static_cast<uint16_t>(boltEntity);
  r->boltTag = static_cast<uint16_t>(boltTag);
  r->drawOrder = 255;
  r->ownerHandle = ownerHandle;
  r->markTarget = markTarget;
  r->followEntity = followEntity;
  r->markOption = markOption;
  // A plain assignment, so it has to come before the mark bits are added.
  r->flags = extraFlags;
  if (markBit80) r->flags |= FX_REQUEST_MARK_BIT_80;
  if (markBit100) r->flags |= FX_REQUEST_MARK_BIT_100;
  r->ownerNumber = static_cast<uint16_t>(ownerNumber);
  // Just five bits are kept, so part 33 is stored as 1. FX_QueueStopPart masks the same way, and
  // the two must stay alike for stops to match.
  r->partNumber = static_cast<uint8_t>(partNumber & 31);
  r->tagIndex = static_cast<uint8_t>(tagIndex);
  r->levelId = static_cast<uint8_t>(levelId);
  r->release = release;
  r->elemHandle = elemHandle;
  r->elemEffectHandle = elemEffectHandle;
  r->elemListIndex = elemListIndex;
  r->receivingEntity = static_cast<int16_t>(receivingEntity);
  r->receivedValue = receivedValue;
  // The reference must be taken before the push: once the request is pending, another thread may
  // consume it at any moment.
  FX_AddOwnerReference(system, ownerHandle);
  // The end time is stored only together with a trajectory; otherwise both stay zero.
  if (trajectory) {
    r->trajectory = *trajectory;
    r->trajectoryEndTime = trajectoryEndTime;
  }
  // Publishes the request. Nothing may be written to it after this line.
  FX_PushRequest(system->pendingHead, system->requests, index);
}

// Queues a copy of a ready-made request. The owner handle is kept and gets a reference of its own,
// while the element keys and the receiving entity are replaced, so the copy does not report back
// to those of the image. The copied list link does no harm, as the push sets it anew.
void FX_QueuePreparedRequest(EffectSystem* system, const FxSpawnRequest* image) {
  int32_t index;
  FxSpawnRequest* r = FX_TakeRequest(system, &index);
  if (!r) return;
  *r = *image;
  r->release = 1;
  r->elemHandle = r->elemEffectHandle = r->elemListIndex = FX_HANDLE_NONE;
  r->receivingEntity = static_cast<int16_t>(FX_HANDLE16_NONE);
  r->receivedValue = FX_HANDLE_NONE;
  FX_AddOwnerReference(system, r->ownerHandle);
  FX_PushRequest(system->pendingHead, system->requests, index);
}

// The exchange empties the list in one step, so two callers cannot get the same requests. The
// caller then owns the chain, follows next until it is negative, and hands each index to
// FX_ReleaseSpawnRequest.
int32_t FX_TakePendingRequests(EffectSystem* system) { return system->pendingHead->exchange(-1); }

void FX_ReleaseSpawnRequest(EffectSystem* system, int32_t index) {
  FX_PushFreeRequest(system, index);
}

void FX_FlushPendingRequests(EffectSystem* system) {
  for (int32_t i = FX_TakePendingRequests(system); i >= 0;) {
    // The link is read first because releasing the request overwrites it with the free list's
    // link.
    const int32_t next = system->requests[i].next;
    FX_ReleaseSpawnRequest(system, i);
    i = next;
  }
}

// The plain request: fire and forget, top-level, no bolt, no keys.
static void FX_PlayPlain(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis,
                         int levelId, int ownerNumber, int partNumber, int tagIndex, int markTarget,
                         bool markBit80, bool markBit100, uint16_t flags, const Trajectory* trajectory,
                         int32_t trajectoryEndTime) {
  if (!def) return;
  // A null axis means no rotation. The three element handles are none and the receiving entity is
  // -1, so no element is tied to the effect.
  FX_QueueSpawnRequest(FX_GetSystem(localClient), FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE, -1, 0, 1, def,
                       time, origin, axis ? axis : s_identityAxis, FX_BOLT_ENTITY_NONE, FX_BOLT_TAG_NONE,
                       FX_HANDLE_NONE, markTarget, markBit80, markBit100, 0, levelId, ownerNumber, partNumber,
                       tagIndex, flags, trajectory, trajectoryEndTime, 2047);
}

void FX_PlayEffect(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis) {
  // 255, 65535, 0, 255 and 2047 are what these wrappers pass for level, owner, part, tag index and
  // mark target when the caller gives none.
  FX_PlayPlain(localClient, def, time, origin, axis, 255, 65535, 0, 255, 2047, false, false, 0, nullptr, 0);
}

void FX_PlayEffectAt(int localClient, const EffectDef* def, int32_t time, const float* origin,
                     const float (*axis)[3]) {
  FX_PlayEffect(localClient, def, time, origin, axis);
}

void FX_PlayEffectOnTrajectory(int localClient, const EffectDef* def, int32_t time, const float* origin,
                               const Mat33 axis, const Trajectory* trajectory, int32_t trajectoryEndTime) {
  // The flag is raised only when there is a trajectory, so it always agrees with what the request
  // holds.
  FX_PlayPlain(localClient, def, time, origin, axis, 255, 65535, 0, 255, 2047, false, false,
               trajectory ? FX_REQUEST_TRAJECTORY : 0, trajectory, trajectoryEndTime);
}

void FX_PlayLevelEffect(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis,
                        int levelId) {
  FX_PlayPlain(localClient, def, time, origin, axis, levelId, 65535, 0, 255, 2047, false, false, 0, nullptr, 0);
}

void FX_PlayPartEffect(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis,
                       int ownerNumber, int partNumber, int tagIndex) {
  FX_PlayPlain(localClient, def, time, origin, axis, 255, ownerNumber, partNumber, tagIndex, 2047, false, false, 0,
               nullptr, 0);
}

void FX_PlayImpactEffect(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis,
                         int16_t markTarget, bool markBit) {
  // Only the first mark bit can be set here; FX_PlayImpactEffectBoth sets both and passes the
  // default target.
  FX_PlayPlain(localClient, def, time, origin, axis, 255, 65535, 0, 255, markTarget, markBit, false, 0, nullptr, 0);
}

void FX_PlayImpactEffectBoth(int localClient, const EffectDef* def, int32_t time, const float* origin,
                             const Mat33 axis) {
  FX_PlayPlain(localClient, def, time, origin, axis, 255, 65535, 0, 255, 2047, true, true, 0, nullptr, 0);
}

void FX_PlayLifeEffect(int localClient, const EffectDef* def, int32_t time, uint32_t elemHandle,
                       uint32_t effectHandle, uint32_t listIndex, uint32_t ownerHandle, const float* origin,
                       const Mat33 axis) {
  if (!def) return;
  // Unlike the plain calls, this one hands on the element, effect and list keys along with an
  // owner. The axis goes through without the identity fallback of FX_PlayPlain, so the caller must
  // supply one.
  FX_QueueSpawnRequest(FX_GetSystem(localClient), elemHandle, effectHandle, listIndex, -1, 0, 1, def, time, origin,
                       axis, FX_BOLT_ENTITY_NONE, FX_BOLT_TAG_NONE, ownerHandle, 2047, false, false, 0, 255, 65535,
                       0, 255, 0, nullptr, 0, 2047);
}

void FX_PlayChildEffect(int localClient, const EffectDef* def, int32_t time, uint32_t ownerHandle,
                        const float* origin, const Mat33 axis) {
  if (!def) return;
  // Tied to an owner effect but to no single element, as the three keys are none. The axis must be
  // given here too.
  FX_QueueSpawnRequest(FX_GetSystem(localClient), FX_HANDLE_NONE, FX_HANDLE_NONE, FX_HANDLE_NONE, -1, 0, 1, def,
                       time, origin, axis, FX_BOLT_ENTITY_NONE, FX_BOLT_TAG_NONE, ownerHandle, 2047, false, false,
                       0, 255, 65535, 0, 255, 0, nullptr, 0, 2047);
}

// ---- command queues ----

static constexpr uint32_t s_queueLimits[FX_CMDQ_COUNT] = {
    FX_CMDQ_TAG_LIMIT, FX_CMDQ_LEVEL_LIMIT, FX_CMDQ_PART_LIMIT,
    FX_CMDQ_ONE_LIMIT, FX_CMDQ_KILLDEF_LIMIT, FX_CMDQ_REBOLT_LIMIT};

// Returns the set and slot to fill in queue q, or null when the system takes no commands. A full
// queue is flushed under the queue lock first; a thread that holds a ticket on that lock (an
// update job) would wait for itself forever, so it appends to the other set, which the update
// after this one applies.
static FxCommandQueues* FX_ReserveCommand(EffectSystem* system, FxCmdQueueIndex q, uint32_t* slot) {
  // Closed queues are checked before any count is read or raised.
  if (!(system->flags.load() & FX_SYSTEM_QUEUES_OPEN)) return nullptr;
  FxQueueCounts* c = system->cmdCounts;
  uint32_t set = c->setIndex & 1;
  // The limits are looked up by queue number, so their order in the table must follow
  // FxCmdQueueIndex.
  if (c->counts[set][q] >= s_queueLimits[q]) {
    if (FX_ThreadHoldsQueueTicket()) {
      // Flipping the low bit selects the other set. If that queue is full as well the command is
      // dropped, since this thread cannot flush.
      set ^= 1;
      if (c->counts[set][q] >= s_queueLimits[q]) return nullptr;
    } else {
      FX_LockQueuesBehindPasses(system);
      FX_FlushCommandQueues(system);
      FX_UnlockQueues(system->queueLock);
      // The set index is read again after the flush, because the set chosen before it may no
      // longer be the current one.
      set = c->setIndex & 1;
    }
  }
  *slot = c->counts[set][q]++;
  // The slot already counts as used, so the caller has to write its entry straight away.
  return &system->cmdQueues[set];
}

// The tag and the kill choice share one word, with kill in the top bit: tag 5 is queued as
// 0x80000005 to kill and as 5 to stop.
static void FX_QueueStopTag(int localClient, const EffectDef* def, int entity, int tag, bool kill) {
  uint32_t slot;
  if (FxCommandQueues* qs = FX_ReserveCommand(FX_GetSystem(localClient), FX_CMDQ_TAG, &slot))
    qs->tag[slot] = {def, static_cast<uint32_t>(entity),
                     (static_cast<uint32_t>(tag) & 0x7FFFFFFFu) | (kill ? 0x80000000u : 0)};
}

void FX_KillEffectOnTag(int localClient, const EffectDef* def, int entity, int tag) {
  FX_QueueStopTag(localClient, def, entity, tag, true);
}

void FX_StopEffectOnTag(int localClient, const EffectDef* def, int entity, int tag) {
  FX_QueueStopTag(localClient, def, entity, tag, false);
}

// Goes through the tag queue with a null definition and tag 0, so it shares that queue's limit
// with the per-tag calls.
void FX_KillEntityEffects(int localClient, int entityNum) { FX_QueueStopTag(localClient, nullptr, entityNum, 0, true); }

// Packed like the tag word: killing level 12 queues 0x8000000C, stopping it queues 0x0000000C.
static void FX_QueueStopLevel(int localClient, int levelId, bool kill) {
  uint32_t slot;
  if (FxCommandQueues* qs = FX_ReserveCommand(FX_GetSystem(localClient), FX_CMDQ_LEVEL, &slot))
    qs->level[slot] = {(static_cast<uint32_t>(levelId) & 0x7FFFFFFFu) | (kill ? 0x80000000u : 0)};
}

void FX_KillLevelEffect(int localClient, int levelId) { FX_QueueStopLevel(localClient, levelId, true); }
void FX_StopLevelEffect(int localClient, int levelId) { FX_QueueStopLevel(localClient, levelId, false); }

// The tag index is cut to a byte, so -1 becomes 255, the value the plain play calls store.
static void FX_QueueStopPart(int localClient, int ownerNumber, int partNumber, const EffectDef* def, int tagIndex,
                             bool kill) {
  uint32_t slot;
  if (FxCommandQueues* qs = FX_ReserveCommand(FX_GetSystem(localClient), FX_CMDQ_PART, &slot))
    qs->part[slot] = {def, static_cast<uint16_t>(ownerNumber), static_cast<uint8_t>(partNumber & 31),
                      static_cast<uint8_t>(tagIndex), static_cast<uint8_t>(kill)};
}

void FX_KillPartEffects(int localClient, int ownerNumber, int partNumber, const EffectDef* def, int tagIndex) {
  FX_QueueStopPart(localClient, ownerNumber, partNumber, def, tagIndex, true);
}

void FX_StopPartEffects(int localClient, int ownerNumber, int partNumber, const EffectDef* def, int tagIndex) {
  FX_QueueStopPart(localClient, ownerNumber, partNumber, def, tagIndex, false);
}

// The queue keeps the pointer itself, so the effect has to exist until the command is applied. A
// null effect is ignored and uses no slot.
void FX_StopOrKillEffect(int localClient, FxEffect* effect, bool immediate) {
  if (!effect) return;
  uint32_t slot;
  if (FxCommandQueues* qs = FX_ReserveCommand(FX_GetSystem(localClient), FX_CMDQ_ONE, &slot))
    qs->one[slot] = {effect, static_cast<uint8_t>(immediate)};
}

// Nothing is compared here; the time is stored beside the definition for the flush to use.
void FX_KillEffectsOfDefSince(int localClient, const EffectDef* def, int32_t time) {
  uint32_t slot;
  if (FxCommandQueues* qs = FX_ReserveCommand(FX_GetSystem(localClient), FX_CMDQ_KILLDEF, &slot))
    qs->killDef[slot] = {def, time};
}

// Both tags are stored as bytes, so they must lie between 0 and 255; 256 would be queued as 0.
// Spawn requests keep 16 bits for theirs.
void FX_QueueRebolt(int localClient, const EffectDef* def, int entity, int oldTag, int newTag) {
  uint32_t slot;
  if (FxCommandQueues* qs = FX_ReserveCommand(FX_GetSystem(localClient), FX_CMDQ_REBOLT, &slot))
    qs->rebolt[slot] = {def, static_cast<uint32_t>(entity), static_cast<uint8_t>(oldTag), static_cast<uint8_t>(newTag)};
}
