#pragma once
// Spawn requests from any thread and the producers of the stop and kill command queues. The
// next update turns pending requests into live effects and applies the queued commands.

#include <cstdint>

#include "bgame/bg_state.h"
#include "core/math/math_types.h"
#include "fx/fx_system.h"

void FX_QueueSpawnRequest(EffectSystem* system, uint32_t elemHandle, uint32_t elemEffectHandle,
                          uint32_t elemListIndex, int receivingEntity, uint32_t receivedValue, uint32_t release,
                          const EffectDef* def, int32_t startTime, const float* origin, const Mat33 axis,
                          int boltEntity, int boltTag, uint32_t ownerHandle, int markTarget, bool markBit80,
                          bool markBit100, uint32_t markOption, int levelId, int ownerNumber, int partNumber,
                          int tagIndex, uint16_t extraFlags, const Trajectory* trajectory,
                          int32_t trajectoryEndTime, int followEntity);
// Queues a request whose fields from the definition through the level-effect id are filled.
void FX_QueuePreparedRequest(EffectSystem* system, const FxSpawnRequest* image);
// Pops every pending request, newest first; -1 when none. The update creates them.
int32_t FX_TakePendingRequests(EffectSystem* system);
void FX_ReleaseSpawnRequest(EffectSystem* system, int32_t index);
void FX_FlushPendingRequests(EffectSystem* system);

void FX_PlayEffect(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis);
// The client game's one-time effect at a point: a plain effect (null axis: the world's).
void FX_PlayEffectAt(int localClient, const EffectDef* def, int32_t time, const float* origin,
                     const float (*axis)[3]);
// Not built yet: an effect played from a start time in the past (the killcam's weapon effects).
void FX_PlayKillcamEffect(int localClient, const EffectDef* def, int32_t startTime);
void FX_PlayEffectOnTrajectory(int localClient, const EffectDef* def, int32_t time, const float* origin,
                               const Mat33 axis, const Trajectory* trajectory, int32_t trajectoryEndTime);
void FX_PlayLevelEffect(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis,
                        int levelId);
void FX_PlayPartEffect(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis,
                       int ownerNumber, int partNumber, int tagIndex);
void FX_PlayImpactEffect(int localClient, const EffectDef* def, int32_t time, const float* origin, const Mat33 axis,
                         int16_t markTarget, bool markBit);
void FX_PlayImpactEffectBoth(int localClient, const EffectDef* def, int32_t time, const float* origin,
                             const Mat33 axis);
void FX_PlayLifeEffect(int localClient, const EffectDef* def, int32_t time, uint32_t elemHandle,
                       uint32_t effectHandle, uint32_t listIndex, uint32_t ownerHandle, const float* origin,
                       const Mat33 axis);
void FX_PlayChildEffect(int localClient, const EffectDef* def, int32_t time, uint32_t ownerHandle,
                        const float* origin, const Mat33 axis);

void FX_KillEffectOnTag(int localClient, const EffectDef* def, int entity, int tag);
void FX_StopEffectOnTag(int localClient, const EffectDef* def, int entity, int tag);
// Every effect bolted to the entity, whatever its definition and bone (its model is going).
void FX_KillEntityEffects(int localClient, int entityNum);
void FX_KillLevelEffect(int localClient, int levelId);
void FX_StopLevelEffect(int localClient, int levelId);
void FX_KillPartEffects(int localClient, int ownerNumber, int partNumber, const EffectDef* def, int tagIndex);
void FX_StopPartEffects(int localClient, int ownerNumber, int partNumber, const EffectDef* def, int tagIndex);
void FX_StopOrKillEffect(int localClient, FxEffect* effect, bool immediate);
void FX_KillEffectsOfDefSince(int localClient, const EffectDef* def, int32_t time);
void FX_QueueRebolt(int localClient, const EffectDef* def, int entity, int oldTag, int newTag);

// Applies the queued commands of the current set and flips the set index; the caller holds the
// queue lock.
void FX_FlushCommandQueues(EffectSystem* system);
