#pragma once
// Trails: points spawned behind a moving effect by distance, turn and time, thinned with
// distance, updated and retired from the tail, and the head kept at the effect.

#include <cstdint>

#include "fx/fx_system.h"

void FX_SpawnTrailElemLod(EffectSystem* system, FxEffect* effect, uint32_t handle, FxTrail* trail,
                          const FxFrame* placement, int32_t time, float value);
void FX_SpawnTrailPoints(EffectSystem* system, FxEffect* effect, uint32_t handle, FxTrail* trail, const FxFrame* prev,
                         const FxFrame* cur, int32_t from, int32_t to, float distFrom, float distTo, float turn);
// The point's position from the placement, the definition's spawn origin and offset; its basis
// from the placement's second and third axes.
void FX_GetTrailHeadFrame(const EffectElemDef* elemDef, const FxFrame* placement, uint32_t seed, FxTrailElem* point);
int FX_UpdateTrailPoint(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                        FxTrailElem* point, int32_t msecFrom, int32_t msecTo);
void FX_UpdateTrail(EffectSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail, int32_t from,
                    int32_t to, float distTo, uint32_t start, uint32_t stop, const FxFrame* cur);
// The turn between two placements for the trails' per-radian rate: at most pi.
float FX_TrailTurnAngle(const FxFrame* prev, const FxFrame* cur);
