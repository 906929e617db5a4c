#include "fx/fx_order.h"

#include "fx/fx_effect_def.h"

uint8_t FX_ComputeEffectDrawOrder(const EffectDef* def) {
  if (!def) return 0;
  const int n = FX_ElemDefCount(def);
  uint32_t sum = 0, count = 0;
  for (int i = 0; i < n; ++i) {
    if (def->elems[i].type == FX_ELEM_TYPE_CHILD_EFFECT) continue;
    sum += static_cast<uint32_t>(def->elems[i].drawOrder) & 0xFF;
    ++count;
  }
  if (!count) return 0;
  const uint32_t average = sum / count;
  return static_cast<uint8_t>(average > 254 ? 254 : average);
}

static uint8_t FX_EffectDrawOrder(FxEffect* e) {
  if (e->drawOrder == FX_DRAW_ORDER_UNKNOWN) e->drawOrder = FX_ComputeEffectDrawOrder(e->def);
  return e->drawOrder;
}

static float FX_DistanceSq(const float* a, const float* b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// True when the earlier effect (distance e) stays in front of the one being placed (distance d).
static bool FX_StaysBefore(EffectSystem* system, FxEffect* placed, float d, uint32_t earlierHandle, float e) {
  if (e >= d * 1.0001f) return true;
  if (e < d * 0.9999f) return false;
  FxEffect* earlier = FX_EffectFromHandle(system, earlierHandle);
  if (earlier->owner != placed->owner) return true;
  if (earlier->drawOrder == FX_DRAW_ORDER_UNKNOWN && placed->drawOrder == FX_DRAW_ORDER_UNKNOWN) return true;
  return FX_EffectDrawOrder(placed) >= FX_EffectDrawOrder(earlier);
}

void FX_SortEffects(EffectSystem* system) {
  float distance[FX_EFFECT_LIMIT];
  const int first = system->firstActive;
  const int end = system->endActive;
  for (int p = first; p < end; ++p) {
    const uint32_t handle = system->ring[p % FX_EFFECT_LIMIT];
    FxEffect* effect = FX_EffectFromHandle(system, handle);
    const float d = FX_DistanceSq(system->updateView.origin, effect->current.origin);
    int at = p;
    while (at > first) {
      const uint32_t earlier = system->ring[(at - 1) % FX_EFFECT_LIMIT];
      const float e = distance[(at - 1 - first) % FX_EFFECT_LIMIT];
      if (FX_StaysBefore(system, effect, d, earlier, e)) break;
      system->ring[at % FX_EFFECT_LIMIT] = earlier;
      distance[(at - first) % FX_EFFECT_LIMIT] = e;
      --at;
    }
    system->ring[at % FX_EFFECT_LIMIT] = handle;
    distance[(at - first) % FX_EFFECT_LIMIT] = d;
  }
}
