/*
 * Carries out the commands queued against live effects and runs a complete update in one call.
 * Commands lie in two sets, and setIndex names the one being filled: FX_RunFullUpdate flips it and
 * then drains the set that was filling, so what is queued meanwhile waits for the next flip.
 * Pretriggers follow the same two sets. A rewind, under the queue lock, sets the system's time,
 * runs a full update, collects and kills effects begun before that time, then spawns their
 * elements anew; effectList carries them between the two halves.
 */
#include "fx/fx_commands.h"

#include "fx/fx_create.h"
#include "fx/fx_frame.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_order.h"
#include "fx/fx_spawn.h"
#include "fx/fx_update.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr uint32_t FX_KILL_BIT = 0x80000000u;

bool FX_UpdatesOff(const EffectSystem* system) { return system->flags.load() & FX_SYSTEM_UPDATES_SUSPENDED; }

// The packed word holds the entity in bits 0 to 11, one state bit at 12 and the tag in bits 13 to
// 23. Entity 5 with tag 3 and a clear state bit packs to 5 + 3 * 8192 = 24581.
uint32_t FX_BoltEntity(const FxBolt& b) { return b.packed & 0xFFF; }
uint32_t FX_BoltTag(const FxBolt& b) { return (b.packed >> 13) & 0x7FF; }

uint32_t FX_SetCount(const EffectSystem* system, uint32_t set, FxCmdQueueIndex q) {
  return system->cmdCounts->counts[set & 1][q];
}

}  // namespace

void FX_ApplyReboltQueue(EffectSystem* system, const FxCmdRebolt* entries, uint32_t count) {
  // Nothing is re-bolted while updates are suspended; FX_RunFullUpdate lifts its own suspension
  // before it calls this.
  if (FX_UpdatesOff(system) || count == 0) return;
  if (count > FX_CMDQ_REBOLT_LIMIT) count = FX_CMDQ_REBOLT_LIMIT;
  // Ring positions count on past the ring's size and are reduced only when read: position
  // FX_EFFECT_LIMIT + 3 reads entry 3.
  for (int pos = system->firstActive; pos != system->endActive; ++pos) {
    FxEffect* e = FX_EffectFromHandle(system, system->ring[pos % FX_EFFECT_LIMIT]);
    if (e->boltIndex == FX_HANDLE16_NONE) continue;
    FxBolt& b = system->bolts[e->boltIndex];
    for (uint32_t i = 0; i < count; ++i) {
      const FxCmdRebolt& c = entries[i];
      if (c.def != e->def || c.entity != FX_BoltEntity(b) || c.oldTag != FX_BoltTag(b)) continue;
      b.packed = (b.packed & ~(0x7FFu << 13)) | ((static_cast<uint32_t>(c.newTag) & 0x7FF) << 13);
      // The first matching entry wins. Without the break, entries 3 to 4 and 4 to 5 would carry
      // one effect from tag 3 on to tag 5.
      break;
    }
  }
}

void FX_ApplyTagCommands(EffectSystem* system, const FxCmdStopTag* entries, uint32_t count) {
  if (count > FX_CMDQ_TAG_LIMIT) count = FX_CMDQ_TAG_LIMIT;
  FX_ApplyStopCommands(
      system, count,
      [system, entries](const FxEffect* e, uint32_t i) {
        if (e->boltIndex == FX_HANDLE16_NONE) return false;
        const FxBolt& b = system->bolts[e->boltIndex];
        const FxCmdStopTag& c = entries[i];
        if (c.entity != FX_BoltEntity(b)) return false;
        // No definition: every effect bolted to the entity, on any bone.
        return !c.def || (c.def == e->def && (c.tagAndKill & ~FX_KILL_BIT) == FX_BoltTag(b));
      },
      [entries](uint32_t i) { return (entries[i].tagAndKill & FX_KILL_BIT) != 0; });
}

void FX_ProcessDeadElemNotices(EffectSystem* system, uint32_t set) {
  // 1. elements whose life effect had to be stopped first
  const int notices = system->deadElemCount < FX_ELEM_LIMIT ? system->deadElemCount : FX_ELEM_LIMIT;
  for (int i = 0; i < notices; ++i) {
    const FxDeadElemNotice& n = system->deadElems[i];
    const uint32_t index = n.elemHandle / FX_ELEM_HANDLE_SCALE;
    if (index >= FX_ELEM_LIMIT) continue;
    // This goes before the clearing below, after which the slot is on the free list and its handle
    // can come to name another element.
    FX_StopLifeEffect(system, n.elemHandle);
    FxElem& elem = system->elems[index];
    // The impact record returns to its own free list first, since clearing the element wipes the
    // handle that leads to it.
    if (elem.physImpact != FX_HANDLE_NONE && elem.physImpact / FX_PHYS_IMPACT_HANDLE_SCALE < FX_PHYS_IMPACT_LIMIT) {
      const uint32_t p = elem.physImpact / FX_PHYS_IMPACT_HANDLE_SCALE;
      system->physImpacts[p].nextFree = system->freePhysImpact;
      system->freePhysImpact = p;
    }
    elem = {};
    // Zero would not do as an empty mark, since as a handle it names slot 0.
    elem.physImpact = FX_HANDLE_NONE;
    elem.nextFree = system->freeElem;
    system->freeElem = index;
  }
  system->deadElemCount = 0;
  // 2. one effect each
  const FxCommandQueues& qs = system->cmdQueues[set & 1];
  const uint32_t ones = FX_SetCount(system, set, FX_CMDQ_ONE);
  for (uint32_t i = 0; i < ones && i < FX_CMDQ_ONE_LIMIT; ++i) {
    if (FxEffect* e = qs.one[i].effect) FX_StopOrKillOne(system, e, qs.one[i].immediate != 0);
  }
  // 3. by definition, from a begin time on (negative: all)
  const uint32_t defs = FX_SetCount(system, set, FX_CMDQ_KILLDEF);
  for (uint32_t i = 0; i < defs && i < FX_CMDQ_KILLDEF_LIMIT; ++i) {
    const FxCmdKillDef& c = qs.killDef[i];
    for (int pos = system->firstActive; pos != system->endActive; ++pos) {
      const uint32_t handle = system->ring[pos % FX_EFFECT_LIMIT];
      FxEffect* e = FX_EffectFromHandle(system, handle);
      // Children are matched like top-level effects. With c.time 5000, an effect begun at 4990
      // stays and one begun at 5000 is killed.
      if (e->def == c.def && (c.time < 0 || e->beginTime >= c.time)) FX_KillEffect(system, e, handle, false);
    }
  }
}

void FX_ApplyCommandSet(EffectSystem* system, uint32_t set) {
  set &= 1;
  FX_RestartEffects(system, system->pretriggers[set], system->pretriggerCounts[set]);
  system->pretriggerCounts[set] = 0;
  FX_ApplyTagCommands(system, system->cmdQueues[set].tag, FX_SetCount(system, set, FX_CMDQ_TAG));
  FX_ApplyLevelCommands(system, set);
  FX_ApplyPartCommands(system, set);
  FX_ProcessDeadElemNotices(system, set);
  // Cleared last, because the steps above take their counts from here.
  for (uint32_t& n : system->cmdCounts->counts[set]) n = 0;
}

void FX_RunFullUpdate(EffectSystem* system, int) {
  // fetch_or returns the flags as they were, so a suspension that was already in force is not
  // lifted below.
  const uint32_t saved = system->flags.fetch_or(FX_SYSTEM_UPDATES_SUSPENDED) & FX_SYSTEM_UPDATES_SUSPENDED;
  FX_BuildUpdateLists(system);
  if (!saved) system->flags.fetch_and(~FX_SYSTEM_UPDATES_SUSPENDED);
  FxQueueCounts* c = system->cmdCounts;
  const uint32_t set = c->setIndex & 1;
  c->setIndex ^= 1;
  // Requests become effects before the commands run, so a stop or kill queued after a spawn can
  // find its effect in the ring.
  FX_ProcessPendingRequests(system, 0, nullptr, 0);
  // The re-bolt queue belongs to pass 2; a full update applies it with the rest.
  FX_ApplyReboltQueue(system, system->cmdQueues[set].rebolt, FX_SetCount(system, set, FX_CMDQ_REBOLT));
  // This zeroes all of the set's counts, the re-bolt queue's among them, so the re-bolts have to
  // be applied before it.
  FX_ApplyCommandSet(system, set);
  if (system->flags.load() & FX_SYSTEM_NEEDS_FREE_PASS) FX_FreeDeadEffects(system);
  FX_SortEffects(system);
}

void FX_FlushCommandQueues(EffectSystem* system) { FX_RunFullUpdate(system, system->localClientNum); }

void FX_PretriggerEffect(int localClient, FxEffect* effect, int32_t time) {
  EffectSystem* system = FX_GetSystem(localClient);
  if (!effect || !(system->flags.load() & FX_SYSTEM_QUEUES_OPEN)) return;
  const uint32_t set = system->cmdCounts->setIndex & 1;
  uint32_t& count = system->pretriggerCounts[set];
  if (count >= FX_PRETRIGGER_LIMIT) {
    R_WarnRateLimited(FX_WARN_PRETRIGGER_LIMIT);
    return;
  }
  system->pretriggers[set][count++] = {FX_EffectToHandle(system, effect), time};
}

void FX_RespawnLoopEffect(int localClient, uint32_t handle, int32_t time) {
  if (handle == FX_HANDLE_NONE) return;
  FX_PretriggerEffect(localClient, FX_EffectFromHandle(FX_GetSystem(localClient), handle), time);
}

void FX_CollectEffectsBeforeTime(EffectSystem* system, int32_t time, int32_t deltaMsec) {
  system->effectListCount = 0;
  // A later time with no delta is no rewind: the list stays empty and the restart that follows
  // does nothing.
  if (time > system->time && deltaMsec == 0) return;
  system->time = time;
  FX_RunFullUpdate(system, system->localClientNum);
  for (int pos = system->firstActive; pos != system->endActive; ++pos) {
    const uint32_t handle = system->ring[pos % FX_EFFECT_LIMIT];
    FxEffect* e = FX_EffectFromHandle(system, handle);
    // Only top-level effects, which own themselves, are collected; they must still be referenced,
    // not be stopping and have begun before the new time.
    if (e->owner != handle || !(e->status.load() & FX_STATUS_REF_MASK) || (e->flags & FX_EFFECT_STOPPING) ||
        e->beginTime >= time || system->effectListCount >= FX_EFFECT_LIMIT)
      continue;
    system->effectList[system->effectListCount++] = e;
    // Taken before the kill, this reference keeps the effect in being until
    // FX_RestartCollectedEffects has respawned it and releases it.
    e->status.fetch_add(1);
    FX_KillEffect(system, e, handle, false);
  }
}

void FX_RestartCollectedEffects(EffectSystem* system, int32_t deltaMsec) {
  FX_SetRestartingCollected(true);
  for (int i = 0; i < system->effectListCount; ++i) {
    FxEffect* e = system->effectList[i];
    const uint32_t handle = FX_EffectToHandle(system, e);
    e->lastUpdateTime = e->beginTime;
    // Without looping elements the start moves back by the delta: begun at 5000 with a delta of
    // 200, the effect restarts as begun at 4800. With them it keeps its begin time.
    if (e->def->elemCounts[0] == 0) e->beginTime = e->lastUpdateTime = e->beginTime - deltaMsec;
    if (e->def->loopingLife) FX_AcquireLoopRef(system, e);
    FX_SpawnInitialElems(system, 0, e, handle);
    FX_ReleaseEffect(system, e);
  }
  FX_SetRestartingCollected(false);
  system->effectListCount = 0;
}

void FX_RewindTime(int localClient, int32_t time, int32_t deltaMsec) {
  EffectSystem* system = FX_GetSystem(localClient);
  if (!(system->flags.load() & FX_SYSTEM_QUEUES_OPEN)) return;
  // The lock spans both halves: the full update requires it, and effectList has to stay as
  // collected until the restart has used it.
  FX_LockQueuesBehindPasses(system);
  FX_CollectEffectsBeforeTime(system, time, deltaMsec);
  FX_RestartCollectedEffects(system, deltaMsec);
  FX_UnlockQueues(system->queueLock);
}
