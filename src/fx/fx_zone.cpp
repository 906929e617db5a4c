#include "fx/fx_zone.h"

#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "fx/fx_commands.h"
#include "fx/fx_create.h"
#include "fx/fx_frame.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_system.h"

// The hooks run on the main thread under the queue lock, so the update passes, which take
// tickets on the same lock, never see a half-killed effect.
static EffectSystem* FX_ZoneSystem() {
  EffectSystem* system = FX_GetSystem(0);
  return (system->flags.load() & FX_SYSTEM_QUEUES_OPEN) ? system : nullptr;
}

static bool FX_OnWorkList(const EffectSystem* system, const FxEffect* effect) {
  for (int i = 0; i < system->effectListCount; ++i) {
    if (system->effectList[i] == effect) return true;
  }
  return false;
}

// The extra reference keeps the record out of the free pass until the restart lets it go.
static void FX_KillForRestart(EffectSystem* system, FxEffect* effect, uint32_t handle) {
  if (system->effectListCount >= FX_EFFECT_LIMIT || FX_OnWorkList(system, effect)) return;
  system->effectList[system->effectListCount++] = effect;
  effect->status.fetch_add(1);
  FX_KillEffect(system, effect, handle, true);
}

void FX_FlushForZoneChange() {
  EffectSystem* system = FX_ZoneSystem();
  if (!system) return;
  FX_LockQueuesBehindPasses(system);
  FX_RunFullUpdate(system, 0);
  FX_UnlockQueues(system->queueLock);
}

void FX_KillAllForZoneChange() {
  EffectSystem* system = FX_ZoneSystem();
  if (!system) return;
  FX_LockQueuesBehindPasses(system);
  system->effectListCount = 0;
  FX_RunFullUpdate(system, 0);
  for (int32_t pos = system->firstActive; pos != system->endActive; ++pos) {
    const uint32_t handle = system->ring[pos % FX_EFFECT_LIMIT];
    FxEffect* effect = FX_EffectFromHandle(system, handle);
    if (!(effect->status.load() & FX_STATUS_REF_MASK) || (effect->flags & FX_EFFECT_STOPPING) || effect->owner != handle)
      continue;
    FX_KillForRestart(system, effect, handle);
  }
  FX_UnlockQueues(system->queueLock);
}

// Owner handles lead up to the effect that owns itself; a chain longer than the pool is broken.
static uint32_t FX_TopLevelAncestor(EffectSystem* system, uint32_t handle) {
  for (int n = 0; n < FX_EFFECT_LIMIT; ++n) {
    const uint32_t owner = FX_EffectFromHandle(system, handle)->owner;
    if (owner == handle || owner / FX_EFFECT_HANDLE_SCALE >= FX_EFFECT_LIMIT) break;
    handle = owner;
  }
  return handle;
}

bool FX_KillEffectsOfDef(const EffectDef* def) {
  EffectSystem* system = FX_ZoneSystem();
  if (!system || !def) return false;
  FX_LockQueuesBehindPasses(system);
  bool found = false;
  for (int32_t pos = system->firstActive; pos != system->endActive; ++pos) {
    const uint32_t handle = system->ring[pos % FX_EFFECT_LIMIT];
    const FxEffect* effect = FX_EffectFromHandle(system, handle);
    if (effect->def != def || !(effect->status.load() & FX_STATUS_REF_MASK)) continue;
    found = true;
    const uint32_t top = FX_TopLevelAncestor(system, handle);
    FX_KillForRestart(system, FX_EffectFromHandle(system, top), top);
  }
  FX_UnlockQueues(system->queueLock);
  return found;
}

void FX_RestartAfterZoneChange() {
  EffectSystem* system = FX_ZoneSystem();
  if (!system) return;
  FX_LockQueuesBehindPasses(system);
  FX_SetRestartingCollected(true);
  for (int i = 0; i < system->effectListCount; ++i) {
    FxEffect* effect = system->effectList[i];
    const uint32_t handle = FX_EffectToHandle(system, effect);
    effect->lastUpdateTime = effect->beginTime;
    if (effect->def->loopingLife) FX_AcquireLoopRef(system, effect);
    FX_AllocEffectCompanions(system, effect, effect->def);
    FX_SpawnInitialElems(system, 0, effect, handle);
    FX_ReleaseEffect(system, effect);
  }
  system->effectListCount = 0;
  FX_SetRestartingCollected(false);
  FX_UnlockQueues(system->queueLock);
}

void FX_RegisterMapEffects(const char* mapName) {
  if (!mapName || !mapName[0]) return;
  // A map without effects in zones without the type's default: making one would end the game.
  if (!DB_XAssetExists(ASSET_TYPE_FX_MAP, mapName) &&
      !DB_XAssetExists(ASSET_TYPE_FX_MAP, g_defaultAssetNames[ASSET_TYPE_FX_MAP]))
    return;
  DB_FindXAssetHeader(ASSET_TYPE_FX_MAP, mapName, 1);
}
