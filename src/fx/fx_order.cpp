/*
 * Keeps two far-to-near orders: the active effects in the system's ring, and the elements in list
 * 0 of one effect. The ring is insertion-sorted in place by distance to the update view, and near
 * ties can fall back on a draw order computed on demand and cached in the effect. Elements go one
 * at a time into a doubly linked list held in elemNext and elemPrev, by draw order first and
 * distance to the culling view second. The sort cursor parts new elements in front from sorted
 * ones behind, so a pass moves only the new ones.
 */
#include "fx/fx_order.h"

#include "fx/fx_effect_def.h"
#include "fx/fx_motion.h"

// A null definition, or one with child effects only, gives 0. The cap at 254 keeps a result from
// equalling FX_DRAW_ORDER_UNKNOWN, which would make the cache look empty. Low bytes 10, 20 and 33
// sum to 63 and give 21.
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
  // Distances are squared, and a difference within about 0.01% is a tie: for d = 10000, e = 10002
  // stays in front, e = 9998 gives way, and e = 10000 goes on to the rules below.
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
      // Slots count from first, not from the ring's start, so the active range must not exceed
      // FX_EFFECT_LIMIT.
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

// The element's world position at its last update.
static float FX_ElemDistanceSq(EffectSystem* system, const FxEffect* effect, const FxElem* elem,
                               const EffectElemDef* e) {
  const uint32_t seed =
      FX_ElemSeed(elem->sequence, effect->randomSeed, e->seedOffset, static_cast<uint32_t>(elem->spawnTime));
  FxElemFrame frame;
  FX_GetElemSpawnFrame(e, effect, &effect->current, seed, &frame, &system->updateView);
  // The stored origin is relative to the spawn frame, so that frame is rebuilt from the element's
  // seed before distances can be compared.
  float world[3];
  FX_FramePoint(&frame, elem->origin, world);
  float d = 0;
  for (int k = 0; k < 3; ++k) {
    const float c = world[k] - system->cullView.origin[k];
    d += c * c;
  }
  return d;
}

void FX_ElemSortKey(EffectSystem* system, const FxEffect* effect, const FxElem* elem, FxElemSortKey* key) {
  const EffectElemDef* e = &effect->def->elems[elem->defIndex & 63];
  key->drawOrder = e->drawOrder;
  key->distanceSq = FX_ElemDistanceSq(system, effect, elem, e);
  key->type = e->type;
  key->spawnTime = elem->spawnTime;
  key->defIndex = static_cast<uint8_t>(elem->defIndex & 63);
}

bool FX_ElemGoesAfter(EffectSystem* system, const FxEffect* effect, const FxElem* existing, const FxElemSortKey* key) {
  const EffectElemDef* e = &effect->def->elems[existing->defIndex & 63];
  if (e->type > FX_ELEM_TYPE_PARTICLE_SIM_ANIM) return true;
  if (e->visualCount == 0) return false;
  if (e->drawOrder != key->drawOrder) return e->drawOrder < key->drawOrder;
  // At an equal distance the answer is false, so the new element lands in front of the existing
  // one.
  return FX_ElemDistanceSq(system, effect, existing, e) > key->distanceSq;
}

// Overwrites both links of the element, so a caller walking a list must read its next handle
// first. The count bounds the walk should the links form a loop.
void FX_InsertSortedElem(EffectSystem* system, FxEffect* effect, FxElem* elem, uint32_t elemHandle) {
  FxElemSortKey key;
  FX_ElemSortKey(system, effect, elem, &key);
  uint32_t last = FX_HANDLE_NONE;
  uint32_t h = effect->firstElem[0];
  for (int n = 0; h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n) {
    if (!FX_ElemGoesAfter(system, effect, &system->elems[h / FX_ELEM_HANDLE_SCALE], &key)) break;
    last = h;
    h = system->elemNext[h / FX_ELEM_HANDLE_SCALE];
  }
  const uint32_t index = elemHandle / FX_ELEM_HANDLE_SCALE;
  system->elemPrev[index] = last;
  system->elemNext[index] = h;
  if (last == FX_HANDLE_NONE) effect->firstElem[0] = elemHandle;
  else system->elemNext[last / FX_ELEM_HANDLE_SCALE] = elemHandle;
  if (h != FX_HANDLE_NONE) system->elemPrev[h / FX_ELEM_HANDLE_SCALE] = elemHandle;
}

void FX_SortNewElems(EffectSystem* system, FxEffect* effect) {
  const uint32_t cursor = effect->sortCursor;
  uint32_t h = effect->firstElem[0];
  if (h == cursor) return;
  // Cutting the list at the cursor leaves only sorted elements for the insertions to walk; with no
  // cursor they start from an empty list.
  effect->firstElem[0] = cursor;
  if (cursor != FX_HANDLE_NONE) system->elemPrev[cursor / FX_ELEM_HANDLE_SCALE] = FX_HANDLE_NONE;
  for (int n = 0; h != cursor && h != FX_HANDLE_NONE && n < FX_ELEM_LIMIT; ++n) {
    const uint32_t next = system->elemNext[h / FX_ELEM_HANDLE_SCALE];
    FX_InsertSortedElem(system, effect, &system->elems[h / FX_ELEM_HANDLE_SCALE], h);
    h = next;
  }
  // The whole list is sorted now, so the next pass returns at once unless something was put in
  // front.
  effect->sortCursor = effect->firstElem[0];
}
