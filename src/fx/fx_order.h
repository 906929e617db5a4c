#pragma once
// The drawing orders: the active ring farthest first, ties by draw order among one owner's
// effects.

#include <cstdint>

#include "fx/fx_system.h"

constexpr uint8_t FX_DRAW_ORDER_UNKNOWN = 255;

// The integer average of the element definitions' draw-order low bytes, child effects left out.
uint8_t FX_ComputeEffectDrawOrder(const EffectDef* def);
void FX_SortEffects(EffectSystem* system);

// What orders a new element in list 0: draw order, then farthest from the culling view first.
struct FxElemSortKey {
  int32_t drawOrder;
  float distanceSq;
  uint8_t type;
  int32_t spawnTime;
  uint8_t defIndex;
};
void FX_ElemSortKey(EffectSystem* system, const FxEffect* effect, const FxElem* elem, FxElemSortKey* key);
// True when a new element with the key goes after the existing one.
bool FX_ElemGoesAfter(EffectSystem* system, const FxEffect* effect, const FxElem* existing, const FxElemSortKey* key);
void FX_InsertSortedElem(EffectSystem* system, FxEffect* effect, FxElem* elem, uint32_t elemHandle);
// Merges the unsorted elements in front of the sort cursor into the sorted rest of list 0.
void FX_SortNewElems(EffectSystem* system, FxEffect* effect);
