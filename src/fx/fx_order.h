#pragma once
// The drawing orders: the active ring farthest first, ties by draw order among one owner's
// effects.

#include <cstdint>

#include "fx/fx_system.h"

constexpr uint8_t FX_DRAW_ORDER_UNKNOWN = 255;

// The integer average of the element definitions' draw-order low bytes, child effects left out.
uint8_t FX_ComputeEffectDrawOrder(const EffectDef* def);
void FX_SortEffects(EffectSystem* system);
