#pragma once
// Applying the command queues inside the update passes, the synchronous full update the main
// thread runs under the queue lock, and the rewind of effects when the client's time goes back.

#include <cstdint>

#include "fx/fx_system.h"

void FX_ApplyReboltQueue(EffectSystem* system, const FxCmdRebolt* entries, uint32_t count);
void FX_ApplyTagCommands(EffectSystem* system, const FxCmdStopTag* entries, uint32_t count);
// The dead-element notices, then the set's stop-or-kill-one-effect and kill-by-definition queues.
void FX_ProcessDeadElemNotices(EffectSystem* system, uint32_t queueSet);
// Pass 4's share of a command-queue set (its pretriggers first), which is then empty.
void FX_ApplyCommandSet(EffectSystem* system, uint32_t queueSet);
// The caller holds the queue lock.
void FX_RunFullUpdate(EffectSystem* system, int localClient);
void FX_PretriggerEffect(int localClient, FxEffect* effect, int32_t time);
// A loop effect's next spawn at time; nothing for FX_HANDLE_NONE.
void FX_RespawnLoopEffect(int localClient, uint32_t handle, int32_t time);
void FX_RewindTime(int localClient, int32_t time, int32_t deltaMsec);
void FX_CollectEffectsBeforeTime(EffectSystem* system, int32_t time, int32_t deltaMsec);
void FX_RestartCollectedEffects(EffectSystem* system, int32_t deltaMsec);
