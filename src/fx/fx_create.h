#pragma once
// Turning pending spawn requests into live effects with their first elements.

#include <cstdint>

#include "fx/fx_system.h"

// Creates every pending request's effect, newest first. When outList is given, effects due now
// are appended from outStart on (the next entry set to none while below the limit); returns how
// many were appended.
// The element list of a type: 0 for types 0-7, 2 for 8 and 9, 1 for the rest.
int FX_ElemListForType(uint8_t type);
int FX_ProcessPendingRequests(EffectSystem* system, int recordNew, uint32_t* outList, int outStart);
FxEffect* FX_CreateEffect(EffectSystem* system, int recordNew, const FxSpawnRequest* request);
void FX_AllocEffectCompanions(EffectSystem* system, FxEffect* effect, const EffectDef* def);
void FX_SpawnInitialElems(EffectSystem* system, int recordNew, FxEffect* effect, uint32_t handle);
void FX_SpawnLoopingElems(EffectSystem* system, int recordNew, FxEffect* effect, uint32_t handle, bool fromCurrent);
void FX_SpawnOneShotElems(EffectSystem* system, int recordNew, FxEffect* effect, uint32_t handle, bool fromCurrent);
void FX_SpawnElem(EffectSystem* system, int recordNew, FxEffect* effect, uint32_t handle, int elemDefIndex,
                  const FxFrame* placement, int32_t time, uint32_t sequence);
void FX_SpawnTrailElem(EffectSystem* system, FxEffect* effect, uint32_t handle, FxTrail* trail,
                       const FxFrame* placement, int32_t time, float value);
void FX_SpawnChildEffect(EffectSystem* system, const FxEffect* effect, const EffectElemDef* elemDef,
                         const FxFrame* placement, int32_t spawnTime, uint32_t seed);
bool FX_CullElemSpawn(const FxView* view, const EffectElemDef* elemDef, const float* origin);
void FX_ElemSpawnPlacement(const FxEffect* effect, const EffectElemDef* elemDef, const FxFrame* placement,
                           uint32_t seed, float* outOrigin, float* outVelocity);
// Plays a sound element's alias at a point through the client game (deferred off the main
// thread); nothing while collected effects are restarted.
void FX_PlayElemSound(EffectSystem* system, const EffectElemDef* elemDef, uint32_t seed, const float* origin,
                      int32_t spawnTime);
void FX_SetRestartingCollected(bool restarting);
bool FX_IsRestartingCollected();
// Takes a renderer occlusion query for the effect unless it holds one (65535 when none is free).
void FX_AcquireOcclusionQuery(EffectSystem* system, FxEffect* effect);
