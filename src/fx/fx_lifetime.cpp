/*
 * Ends effects and gives their pooled storage back. An effect's status word packs a reference
 * count, a child count and flags, and elements, trail points, loops and children each hold a
 * reference. Stopping drops the loop reference and lets live elements play out, while killing also
 * frees the elements and trail points. A count that reaches zero frees nothing at once: it raises
 * FX_SYSTEM_NEEDS_FREE_PASS, and FX_FreeDeadEffects later empties the slot and compacts the ring
 * of active handles. Queued stop commands and FX_KillAllEffects are built on these steps.
 */
#include "fx/fx_lifetime.h"

#include <atomic>
#include <cstring>
#include <new>

#include "fx/fx_bolt.h"
#include "fx/fx_commands.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_frame.h"
#include "fx/fx_create.h"
#include "fx/fx_draw.h"
#include "fx/fx_order.h"
#include "fx/fx_physics.h"
#include "fx/fx_spawn.h"
#include "fx/fx_update.h"
#include "fx/fx_vector_field.h"

namespace {


int32_t FX_RefCount(const FxEffect* e) { return e->status.load() & FX_STATUS_REF_MASK; }

FxEffect* FX_OwnerOf(EffectSystem* system, const FxEffect* e) { return FX_EffectFromHandle(system, e->owner); }

// Positions count upwards and wrap only here, by the modulo, so firstActive and endActive can be
// compared and subtracted as plain integers.
FxEffect* FX_EffectAt(EffectSystem* system, int pos) {
  return FX_EffectFromHandle(system, system->ring[pos % FX_EFFECT_LIMIT]);
}

uint32_t FX_HandleAt(const EffectSystem* system, int pos) { return system->ring[pos % FX_EFFECT_LIMIT]; }

void FX_AddRef(FxEffect* e) { e->status.fetch_add(1); }

// The child count takes the 11 bits from bit 15 up: a status of 0x18000 gives 3.
int32_t FX_ChildCount(const FxEffect* e) { return (e->status.load() >> 15) & 0x7FF; }

// Unlinks an element from the list whose head is given; list 0's sort cursor moves past it.
void FX_UnlinkElem(EffectSystem* system, uint32_t* head, uint32_t* cursor, uint32_t index) {
  const uint32_t handle = index * FX_ELEM_HANDLE_SCALE;
  const uint32_t next = system->elemNext[index], prev = system->elemPrev[index];
  // The cursor must leave the element while its next link is still known, because the links are
  // wiped at the end.
  if (cursor && *cursor == handle) *cursor = next;
  if (prev == FX_HANDLE_NONE) {
    // An element without a predecessor is normally the head. The test keeps the list intact when
    // the element is not linked in it.
    if (*head == handle) *head = next;
  } else {
    system->elemNext[prev / FX_ELEM_HANDLE_SCALE] = next;
  }
  if (next != FX_HANDLE_NONE) system->elemPrev[next / FX_ELEM_HANDLE_SCALE] = prev;
  system->elemNext[index] = system->elemPrev[index] = FX_HANDLE_NONE;
}

void FX_PushFreeElem(EffectSystem* system, uint32_t index) {
  FxElem& elem = system->elems[index];
  // The clearing comes first because it would wipe the free-list link written below. Free links
  // hold plain indices, whereas the effect lists hold scaled handles.
  elem = {};
  elem.physImpact = FX_HANDLE_NONE;
  elem.nextFree = system->freeElem;
  system->freeElem = index;
}


void FX_ClearSpotLightSlot(EffectSystem* system, FxEffect* e, uint32_t handle) {
  if (!(e->flags & FX_EFFECT_SPOT_LIGHT)) return;
  // Emptied slots stay as holes and are not closed up, so a user of the array has to skip
  // FX_HANDLE_NONE and not rely on the count as an end.
  for (uint32_t& slot : system->spotLightEffects) {
    if (slot != handle) continue;
    slot = FX_HANDLE_NONE;
    std::atomic_ref<int32_t>(system->spotLightCount).fetch_sub(1);
    break;
  }
}

}  // namespace

void FX_FreeBolt(EffectSystem* system, FxEffect* e) {
  // The early return makes a second call harmless: the bolt can't be pushed on the free list
  // twice.
  if (e->boltIndex == FX_HANDLE16_NONE) return;
  FxBolt& b = system->bolts[e->boltIndex];
  b = {};
  b.nextFree = system->freeBolt;
  system->freeBolt = e->boltIndex;
  e->boltIndex = FX_HANDLE16_NONE;
}

int32_t FX_ReleaseEffect(EffectSystem* system, FxEffect* effect) {
  // fetch_sub returns the old value, so one more is taken off to get the new status. Just the
  // caller that brings the count to zero sees zero here, and it alone passes the release on to the
  // owner.
  const int32_t status = effect->status.fetch_sub(1) - 1;
  if ((status & FX_STATUS_REF_MASK) == 0) {
    system->flags.fetch_or(FX_SYSTEM_NEEDS_FREE_PASS);
    if (!(status & FX_STATUS_TOP_LEVEL)) FX_ReleaseOwner(system, effect);
  }
  return status;
}

// A child holds one reference and one child count on its owner, and both go in a single atomic
// subtraction, so no thread sees one without the other. If that was the last reference of an owner
// that isn't top-level, the owner's own hold on the next effect up is dropped as well.
void FX_ReleaseOwner(EffectSystem* system, FxEffect* child) {
  // Owners form chains towards a top-level effect; the walk stops there or after every slot.
  for (int depth = 0; depth < FX_EFFECT_LIMIT; ++depth) {
    FxEffect* owner = FX_OwnerOf(system, child);
    if (owner == child) return;
    const int32_t status = owner->status.fetch_sub(FX_STATUS_CHILD + 1) - (FX_STATUS_CHILD + 1);
    if ((status & FX_STATUS_REF_MASK) != 0) return;
    system->flags.fetch_or(FX_SYSTEM_NEEDS_FREE_PASS);
    if (status & FX_STATUS_TOP_LEVEL) return;
    child = owner;
  }
}

void FX_MarkStopping(EffectSystem*, FxEffect* effect) {
  if (FX_RefCount(effect)) effect->flags |= FX_EFFECT_STOPPING;
}

// The looping bit stands for exactly one reference. Call this only while the bit is set, or a
// reference belonging to someone else is dropped.
void FX_ReleaseLoopRef(EffectSystem* system, FxEffect* effect) {
  effect->status.fetch_and(~FX_STATUS_LOOPING);
  FX_ReleaseEffect(system, effect);
}

// The bit can't count, so call this only when the effect is not looping. A second call would add a
// reference that a single stop doesn't give back.
void FX_AcquireLoopRef(EffectSystem*, FxEffect* effect) {
  effect->status.fetch_or(FX_STATUS_LOOPING);
  FX_AddRef(effect);
}

void FX_StopEffect(EffectSystem* system, FxEffect* effect) {
  // An effect already at zero must be left alone: raising it to one and releasing it would reach
  // zero again and release its owner a second time.
  if (!FX_RefCount(effect)) return;
  // This temporary reference keeps the count above zero until the children have been visited, even
  // when the loop reference was the last one.
  FX_AddRef(effect);
  if (effect->status.load() & FX_STATUS_LOOPING) FX_ReleaseLoopRef(system, effect);
  // Children are owned by their top-level effect, so the recursion is one level deep.
  if (FX_ChildCount(effect)) {
    const uint32_t handle = FX_EffectToHandle(system, effect);
    for (int pos = system->firstActive; pos != system->endActive; ++pos) {
      FxEffect* other = FX_EffectAt(system, pos);
      // A top-level effect is its own owner, so without the first test it would find itself here
      // and recurse.
      if (other != effect && other->owner == handle && FX_RefCount(other)) FX_StopEffect(system, other);
    }
  }
  FX_ReleaseEffect(system, effect);
}

// Walks list 0 alone. The step limit ends the walk even if the links form a ring.
int FX_CountQueryElems(EffectSystem* system, const FxEffect* effect) {
  int n = 0;
  uint32_t h = effect->firstElem[0];
  for (int k = 0; h != FX_HANDLE_NONE && k < FX_ELEM_LIMIT; ++k) {
    // The low six bits are the index into the definition's elements; the same field also carries
    // the in-use flag.
    const int defIndex = system->elems[h / FX_ELEM_HANDLE_SCALE].defIndex & 63;
    if (defIndex < FX_ElemDefCount(effect->def) && (effect->def->elems[defIndex].flags & FX_ELEM_NEEDS_OCCLUSION_QUERY)) ++n;
    h = system->elemNext[h / FX_ELEM_HANDLE_SCALE];
  }
  return n;
}

void FX_FreeOcclusionSlot(FxEffect* effect) {
  if (effect->occlusionQuery == FX_HANDLE16_NONE) return;
  FX_GetRendererRow()->freeOcclusionQuery(effect->occlusionQuery);
  effect->occlusionQuery = FX_HANDLE16_NONE;
}

// Frees one element and drops its reference on the effect. The occlusion count has to run while
// the element is still linked: it counts itself, so 1 means it is the last and 2 means another
// still needs the slot. A listIndex below zero selects the spot-light list, which has no sort
// cursor.
void FX_FreeElem(EffectSystem* system, uint32_t elemHandle, FxEffect* effect, uint32_t, int listIndex) {
  const uint32_t index = elemHandle / FX_ELEM_HANDLE_SCALE;
  if (index >= FX_ELEM_LIMIT) return;
  const int defIndex = system->elems[index].defIndex & 63;
  const EffectElemDef* e = effect->def && defIndex < FX_ElemDefCount(effect->def) ? &effect->def->elems[defIndex] : nullptr;
  // 1. the effect's occlusion slot goes with the last element that needs it
  if (e && (e->flags & FX_ELEM_NEEDS_OCCLUSION_QUERY) && effect->occlusionQuery != FX_HANDLE16_NONE &&
      FX_CountQueryElems(system, effect) <= 1)
    FX_FreeOcclusionSlot(effect);
  // 2. an element with a life effect is recycled by the update, after its notice
  bool deferred = false;
  if (e && (e->flags & FX_ELEM_LIFE_EFFECT) && e->effects[2]) {
    FX_StopLifeEffect(system, elemHandle);
    if (FxDeadElemNotice* n = FX_AddDeadElemNotice(system)) {
      *n = {FX_EffectToHandle(system, effect), elemHandle, static_cast<uint32_t>(defIndex)};
      deferred = true;
    }
  }
  // 3. unlink
  uint32_t* head = listIndex < 0 ? &effect->firstSpotLightElem : &effect->firstElem[listIndex];
  FX_UnlinkElem(system, head, listIndex == 0 ? &effect->sortCursor : nullptr, index);
  // 4. companions
  if (e && e->type == FX_ELEM_TYPE_SPARK_CLOUD) {
    // For a spark cloud this map entry is the index of its state block; for an element with a life
    // effect it is that effect's handle.
    const uint16_t b = system->elemMap[index][0];
    if (b < FX_STATE_BLOCK_LIMIT) {
      system->stateBlocks[b].nextFree = system->freeStateBlock;
      system->freeStateBlock = b;
    }
  } else if (e && e->type == FX_ELEM_TYPE_VECTOR_FIELD) {
    FX_UnregisterVectorFields(elemHandle);
  } else if (e && e->type == FX_ELEM_TYPE_MODEL) {
    // The physics model has to go before the element is cleared, since it is found through the
    // element.
    FX_DestroyPhysicsModel(system, &system->elems[index]);
  }
  // 5. clear and push
  system->elemMap[index][0] = system->elemMap[index][1] = FX_HANDLE16_NONE;
  // With a notice queued, only the in-use bit is cleared: the remaining fields must survive until
  // the notice is handled, so the element may not join the free list yet. When no notice could be
  // added, it is freed at once.
  if (deferred) {
    system->elems[index].defIndex &= static_cast<uint8_t>(~FX_ELEM_IN_USE);
  } else {
    FX_PushFreeElem(system, index);
  }
  // 6.
  FX_ReleaseEffect(system, effect);
}

void FX_FreeSpotLightElem(EffectSystem* system, uint32_t elemHandle, FxEffect* effect) {
  FX_FreeElem(system, elemHandle, effect, FX_EffectToHandle(system, effect), -1);
}

void FX_FreeTrailElem(EffectSystem* system, uint32_t handle, FxEffect* effect, FxTrail* trail) {
  const uint32_t index = handle / FX_TRAIL_ELEM_HANDLE_SCALE;
  // Points leave a trail from the front only; a handle that isn't the first is ignored.
  if (index >= FX_TRAIL_ELEM_LIMIT || trail->firstElem != handle) return;
  FxTrailElem& point = system->trailElems[index];
  trail->firstElem = point.next;
  if (trail->lastElem == handle) trail->lastElem = FX_HANDLE_NONE;
  point = {};
  // Within a trail this field holds a handle, on the free list a plain index.
  point.next = system->freeTrailElem;
  system->freeTrailElem = index;
  FX_ReleaseEffect(system, effect);
}

// Returns the trail records but not their points. Points must already be gone, and at zero
// references they are, since each one holds a reference.
void FX_FreeTrails(EffectSystem* system, FxEffect* effect) {
  uint32_t t = effect->firstTrail;
  for (int n = 0; t != FX_HANDLE_NONE && n < FX_TRAIL_LIMIT; ++n) {
    const uint32_t index = t / FX_TRAIL_HANDLE_SCALE;
    if (index >= FX_TRAIL_LIMIT) break;
    FxTrail& trail = system->trails[index];
    t = trail.next;
    trail = {};
    trail.next = system->freeTrail;
    system->freeTrail = index;
  }
  effect->firstTrail = FX_HANDLE_NONE;
}

void FX_FreeParticleSims(EffectSystem* system, FxEffect* effect) {
  uint32_t p = effect->firstParticleSim;
  for (int n = 0; p != FX_HANDLE_NONE && n < FX_PARTICLE_SIM_LIMIT; ++n) {
    if (p >= FX_PARTICLE_SIM_LIMIT) break;
    FxParticleSim& sim = system->particleSims[p];
    // The blocks go back first, because their indices are stored in the sim that is cleared below.
    for (int b = 0; b < sim.blockCount && b < FX_PARTICLE_SIM_MAX_BLOCKS; ++b) {
      system->particleBlocks[sim.blocks[b]].nextFree = system->freeParticleBlock;
      system->freeParticleBlock = sim.blocks[b];
    }
    const uint32_t next = sim.next;
    sim = {};
    sim.nextFree = system->freeParticleSim;
    system->freeParticleSim = p;
    p = next;
  }
  effect->firstParticleSim = FX_HANDLE_NONE;
}

// The extra reference keeps the effect alive while its elements release theirs one by one. Each
// loop reads the list head again because freeing unlinks it, and the step limits end a loop whose
// head can't be freed. The emptied trail records stay.
void FX_KillEffectElems(EffectSystem* system, FxEffect* effect, uint32_t handle) {
  FX_AddRef(effect);
  FX_StopEffect(system, effect);
  for (int list = 0; list < EFFECT_ELEM_KIND_COUNT; ++list) {
    for (int n = 0; effect->firstElem[list] != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n)
      FX_FreeElem(system, effect->firstElem[list], effect, handle, list);
  }
  for (uint32_t t = effect->firstTrail, n = 0; t != FX_HANDLE_NONE && n < FX_TRAIL_LIMIT; ++n) {
    FxTrail* trail = &system->trails[t / FX_TRAIL_HANDLE_SCALE];
    for (int k = 0; trail->firstElem != FX_HANDLE_NONE && k < FX_TRAIL_ELEM_LIMIT; ++k)
      FX_FreeTrailElem(system, trail->firstElem, effect, trail);
    t = trail->next;
  }
  for (int n = 0; effect->firstSpotLightElem != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n)
    FX_FreeSpotLightElem(system, effect->firstSpotLightElem, effect);
  FX_ReleaseEffect(system, effect);
}

// With immediate set, trails and particle sims are returned now; otherwise they wait for
// FX_FreeDeadEffects. The slot itself stays occupied either way, and references held elsewhere can
// keep the effect counted.
void FX_KillEffect(EffectSystem* system, FxEffect* effect, uint32_t handle, bool immediate) {
  if (!FX_RefCount(effect)) return;
  FX_AddRef(effect);
  FX_KillEffectElems(system, effect, handle);
  if (immediate) {
    FX_FreeTrails(system, effect);
    FX_FreeParticleSims(system, effect);
  }
  // One walk over the active positions: a child that keeps a reference of its own (a pending
  // request, a life-effect link) keeps its owner's child count, and walking again would not
  // change that.
  if (FX_ChildCount(effect)) {
    const int end = system->endActive;
    for (int pos = system->firstActive; pos != end; ++pos) {
      const uint32_t h = FX_HandleAt(system, pos);
      FxEffect* other = FX_EffectFromHandle(system, h);
      if (other != effect && other->owner == handle && FX_RefCount(other)) FX_KillEffect(system, other, h, immediate);
    }
  }
  FX_ReleaseEffect(system, effect);
}

// Each branch ends by releasing a reference not taken here, so the caller must hold one to hand
// over. FX_REQUEST_KILL_ON_RELEASE is tested first and wins over immediate.
void FX_StopOrKillOne(EffectSystem* system, FxEffect* effect, bool immediate) {
  const uint32_t handle = FX_EffectToHandle(system, effect);
  FX_MarkStopping(system, effect);
  if (effect->flags & FX_REQUEST_KILL_ON_RELEASE) {
    FX_KillEffect(system, effect, handle, false);
    FX_ReleaseEffect(system, effect);
  } else if (!immediate) {
    FX_StopEffect(system, effect);
    FX_ReleaseEffect(system, effect);
  } else if (effect->status.load() & FX_STATUS_TOP_LEVEL) {
    FX_KillEffect(system, effect, handle, true);
    FX_ReleaseEffect(system, effect);
  }
}

void FX_StopLifeEffect(EffectSystem* system, uint32_t elemHandle) {
  const uint32_t index = elemHandle / FX_ELEM_HANDLE_SCALE;
  if (index >= FX_ELEM_LIMIT) return;
  const uint16_t linked = system->elemMap[index][0];
  if (linked == FX_HANDLE16_NONE || linked / FX_EFFECT_HANDLE_SCALE >= FX_EFFECT_LIMIT) return;
  FxEffect* life = FX_EffectFromHandle(system, linked);
  // The link is cut before the release, so the element never points at an effect whose reference
  // it has given up.
  system->elemMap[index][0] = FX_HANDLE16_NONE;
  FX_MarkStopping(system, life);
  FX_StopEffect(system, life);
  FX_ReleaseEffect(system, life);
}

// Restarts each listed effect at its own time. With a last update at 1000 and a restart at 1040,
// the old elements first run from 1000 to 1040 and step 4 is skipped. With a restart at 960 the
// first update is skipped, and step 4 runs from 960 to 1000 after the spawn. When the times are
// equal, neither runs.
void FX_RestartEffects(EffectSystem* system, const FxPretrigger* list, uint32_t count) {
  if (count > FX_PRETRIGGER_LIMIT) count = FX_PRETRIGGER_LIMIT;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t handle = list[i].effectHandle;
    const int32_t time = list[i].time;
    if (handle / FX_EFFECT_HANDLE_SCALE >= FX_EFFECT_LIMIT) continue;
    FxEffect* e = FX_EffectFromHandle(system, handle);
    if (!FX_RefCount(e) || !e->def) continue;
    // 1.
    FX_AddRef(e);
    if (e->status.load() & FX_STATUS_LOOPING) {
      FX_EmitAllFiniteLoopingElems(system, e);
      // This gives up the old loop reference, so the acquire in step 3 doesn't add a second one
      // for the same bit.
      FX_StopEffect(system, e);
    }
    // 2.
    uint32_t heads[EFFECT_ELEM_KIND_COUNT];
    // The heads are recorded before anything is spawned, so they still name the old elements when
    // step 4 passes them on.
    for (int k = 0; k < EFFECT_ELEM_KIND_COUNT; ++k) heads[k] = e->firstElem[k];
    if (time > e->lastUpdateTime)
      FX_UpdateEffectElems(system, e, e->lastUpdateTime, time, e->distanceTravelled, e->distanceTravelled, 0, nullptr,
                           0);
    // 3.
    e->beginTime = time;
    // Reset only after the first update, which still needs the old distance.
    e->distanceTravelled = 0;
    e->restartFloat = 0;
    FX_SpawnLoopingElems(system, 0, e, handle, true);
    FX_SpawnOneShotElems(system, 0, e, handle, true);
    if (e->def->loopingLife) FX_AcquireLoopRef(system, e);
    // 4.
    if (time < e->lastUpdateTime)
      FX_UpdateEffectElems(system, e, time, e->lastUpdateTime, e->distanceTravelled, e->distanceTravelled, 0, heads, 0);
    // 5.
    FX_SortNewElems(system, e);
    FX_ReleaseEffect(system, e);
  }
}

void FX_FreeDeadEffects(EffectSystem* system) {
  // Cleared before the walk, so a release that reaches zero meanwhile raises the flag again and
  // isn't lost.
  system->flags.fetch_and(~FX_SYSTEM_NEEDS_FREE_PASS);
  uint32_t dead[FX_EFFECT_LIMIT];
  int deadCount = 0;
  // Walks from newest to oldest and moves each live handle up by the number of dead ones met so
  // far. With positions 10 to 14 holding A, b, C, D, e and b and e dead, D moves to 14, C to 13
  // and A to 12; b and e land at 10 and 11, and firstActive becomes 12. Live effects keep their
  // order and no handle leaves the ring.
  for (int pos = system->endActive - 1; pos >= system->firstActive; --pos) {
    const uint32_t handle = FX_HandleAt(system, pos);
    FxEffect* e = FX_EffectFromHandle(system, handle);
    if (FX_RefCount(e) == 0) {
      FX_FreeBolt(system, e);
      FX_FreeTrails(system, e);
      FX_FreeParticleSims(system, e);
      FX_ClearSpotLightSlot(system, e, handle);
      FX_FreeOcclusionSlot(e);
      dead[deadCount++] = handle;
    } else if (deadCount) {
      system->ring[(pos + deadCount) % FX_EFFECT_LIMIT] = handle;
    }
  }
  for (int k = 0; k < deadCount; ++k) {
    system->ring[(system->firstActive + k) % FX_EFFECT_LIMIT] = dead[deadCount - 1 - k];
    FxEffect* e = FX_EffectFromHandle(system, dead[k]);
    // The slot is destroyed, zeroed and built anew, which must follow the frees above because they
    // read its indices.
    e->~FxEffect();
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    new (e) FxEffect{};
  }
  system->firstActive += deadCount;
}

void FX_ApplyLevelCommands(EffectSystem* system, uint32_t set) {
  const FxCmdStopLevel* q = system->cmdQueues[set & 1].level;
  // The count is clamped so that the tests below can't index past the queue.
  uint32_t count = system->cmdCounts->counts[set & 1][FX_CMDQ_LEVEL];
  if (count > FX_CMDQ_LEVEL_LIMIT) count = FX_CMDQ_LEVEL_LIMIT;
  FX_ApplyStopCommands(
      system, count,
      [q](const FxEffect* e, uint32_t i) { return e->levelId != 255 && (q[i].idAndKill & 0x7FFFFFFFu) == e->levelId; },
      [q](uint32_t i) { return (q[i].idAndKill & 0x80000000u) != 0; });
}

// A null def matches any definition and a tagIndex of 255 any tag, while owner and part numbers
// must be equal. Effects without an owner number never match.
void FX_ApplyPartCommands(EffectSystem* system, uint32_t set) {
  const FxCmdStopPart* q = system->cmdQueues[set & 1].part;
  uint32_t count = system->cmdCounts->counts[set & 1][FX_CMDQ_PART];
  if (count > FX_CMDQ_PART_LIMIT) count = FX_CMDQ_PART_LIMIT;
  FX_ApplyStopCommands(
      system, count,
      [q](const FxEffect* e, uint32_t i) {
        const FxCmdStopPart& c = q[i];
        return e->ownerNumber != FX_HANDLE16_NONE && c.ownerNumber == e->ownerNumber &&
               c.partNumber == e->partNumber && (!c.def || c.def == e->def) &&
               (c.tagIndex == 255 || c.tagIndex == e->tagIndex);
      },
      [q](uint32_t i) { return q[i].kill != 0; });
}

void FX_KillAllEffects(int localClient) {
  EffectSystem* system = FX_GetSystem(localClient);
  if (!(system->flags.load() & FX_SYSTEM_QUEUES_OPEN)) return;
  FX_LockQueuesBehindPasses(system);
  if (const FxClientGameRow* row = FX_GetClientGameRow(); row->dropEntityEffects) row->dropEntityEffects(localClient);
  FX_RunFullUpdate(system, localClient);
  for (int pos = system->firstActive; pos != system->endActive; ++pos) {
    const uint32_t handle = FX_HandleAt(system, pos);
    FxEffect* e = FX_EffectFromHandle(system, handle);
    // Only effects that own themselves are killed directly; FX_KillEffect reaches their children.
    if (e->owner == handle) FX_KillEffect(system, e, handle, false);
  }
  // The kills may have queued notices for dead elements, and another full update runs while the
  // lock is still held.
  if (system->deadElemCount > 0) FX_RunFullUpdate(system, localClient);
  FX_FlushPendingRequests(system);
  FX_UnlockQueues(system->queueLock);
}
