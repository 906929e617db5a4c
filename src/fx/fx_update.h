#pragma once
// Advancing one effect to the system's time, its placement from its bolt or trajectory, the
// draw-order sort of the ring and the free pass.

#include "fx/fx_system.h"

void FX_UpdateEffect(EffectSystem* system, FxEffect* effect, int deferElems);
void FX_UpdateEffectBolt(EffectSystem* system, FxEffect* effect);
void FX_UpdateEffectTrajectory(EffectSystem* system, FxEffect* effect);
// Updates the elements recorded in the new-element list in one batch and empties it.
void FX_RunDeferredElemUpdates(EffectSystem* system);
// Spawns every remaining emission of the looping element definitions with a limited count.
void FX_EmitAllFiniteLoopingElems(EffectSystem* system, FxEffect* effect);
// Advances the effect's elements from one time to another; with the noted list heads only the
// elements in front of them (the newer ones). Deferred, the elements are recorded in the
// new-element list for one batch after every effect of the pass.
// distFrom, distTo and turn drive the trails' spawn rates.
void FX_UpdateEffectElems(EffectSystem* system, FxEffect* effect, int32_t from, int32_t to, float distFrom,
                          float distTo, float turn, const uint32_t* stopAt, int deferElems);
void FX_EmitLoopingElems(EffectSystem* system, FxEffect* effect, uint32_t handle, const FxFrame* prev,
                         const FxFrame* cur, int32_t begin, int32_t from, int32_t to, float distFrom, float distTo,
                         float turn);
int FX_UpdateElem(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, FxElem* elem, uint32_t elemHandle,
                  int32_t msecFrom, int32_t msecTo);
// One element of a list: it rides on the effect's follow entity around its update; 0 when it
// finished.
int FX_UpdateListElem(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, FxElem* elem, uint32_t elemHandle,
                      int32_t msecFrom, int32_t msecTo);
void FX_UpdateElemList(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, int list, int32_t msecFrom,
                       int32_t msecTo);
void FX_EmitLoopingElemDef(EffectSystem* system, FxEffect* effect, uint32_t handle, int elemDefIndex,
                           const FxFrame* prev, const FxFrame* cur, int32_t begin, int32_t from, int32_t to);
// The longest time from an emission until the element and all it spawns are finished, capped.
int32_t FX_ElemDefMaxDuration(const EffectElemDef* elemDef, bool withSpawnSpan, int32_t cap);
int32_t FX_EffectDefMaxDuration(const EffectDef* def, int32_t cap);
int32_t FX_ElemDefMaxLife(const EffectElemDef* elemDef, int32_t cap);
