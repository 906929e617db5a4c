#pragma once
// Effects are reference counted: the creator, the looping state, every live element and trail
// point, every pending request or life-effect link and every child hold one. A stop drops the
// looping reference, a kill frees the elements at once; the free pass recycles the records of
// effects without references, keeping the ring's order.

#include <cstdint>

#include "fx/fx_system.h"

constexpr uint16_t FX_EFFECT_STOPPING = 0x1000;

// Drops one reference; returns the new status. The last one raises the free pass and, for a
// child, releases its owner.
int32_t FX_ReleaseEffect(EffectSystem* system, FxEffect* effect);
void FX_ReleaseOwner(EffectSystem* system, FxEffect* child);
void FX_MarkStopping(EffectSystem* system, FxEffect* effect);
void FX_StopEffect(EffectSystem* system, FxEffect* effect);
void FX_KillEffect(EffectSystem* system, FxEffect* effect, uint32_t handle, bool immediate);
void FX_KillEffectElems(EffectSystem* system, FxEffect* effect, uint32_t handle);
// listIndex 0-2, or -1 for the spot-light list.
void FX_FreeElem(EffectSystem* system, uint32_t elemHandle, FxEffect* effect, uint32_t effectHandle, int listIndex);
void FX_FreeSpotLightElem(EffectSystem* system, uint32_t elemHandle, FxEffect* effect);
void FX_FreeTrailElem(EffectSystem* system, uint32_t trailElemHandle, FxEffect* effect, FxTrail* trail);
void FX_FreeParticleSims(EffectSystem* system, FxEffect* effect);
void FX_FreeTrails(EffectSystem* system, FxEffect* effect);
void FX_FreeBolt(EffectSystem* system, FxEffect* effect);
// The list-0 elements whose definitions need an occlusion query.
int FX_CountQueryElems(EffectSystem* system, const FxEffect* effect);
void FX_FreeOcclusionSlot(FxEffect* effect);
void FX_StopLifeEffect(EffectSystem* system, uint32_t elemHandle);
void FX_ReleaseLoopRef(EffectSystem* system, FxEffect* effect);
void FX_AcquireLoopRef(EffectSystem* system, FxEffect* effect);
void FX_FreeDeadEffects(EffectSystem* system);
// Runs each listed effect again from its time.
void FX_RestartEffects(EffectSystem* system, const FxPretrigger* list, uint32_t count);
void FX_ApplyLevelCommands(EffectSystem* system, uint32_t queueSet);
void FX_ApplyPartCommands(EffectSystem* system, uint32_t queueSet);
void FX_KillAllEffects(int localClient);
// The one-effect command: marked stopping, then stopped (or killed with the kill-on-release flag)
// and released; immediate kills a top-level effect at once and leaves any other as it is.
void FX_StopOrKillOne(EffectSystem* system, FxEffect* effect, bool immediate);

// Walks the ring once; the first entry that matches an effect stops it, or kills it with its
// kill bit. match(effect, i) says whether entry i matches, kill(i) whether it kills.
template <typename Match, typename Kill>
void FX_ApplyStopCommands(EffectSystem* system, uint32_t count, Match match, Kill kill) {
  if ((system->flags.load() & FX_SYSTEM_UPDATES_SUSPENDED) || count == 0) return;
  for (int pos = system->firstActive; pos != system->endActive; ++pos) {
    const uint32_t handle = system->ring[pos % FX_EFFECT_LIMIT];
    FxEffect* e = FX_EffectFromHandle(system, handle);
    for (uint32_t i = 0; i < count; ++i) {
      if (!match(e, i)) continue;
      FX_MarkStopping(system, e);
      if (kill(i)) FX_KillEffect(system, e, handle, false);
      else FX_StopEffect(system, e);
      break;
    }
  }
}
