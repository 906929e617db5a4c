#include "physics/kestrel/wq_pair_set.h"

#include <cstring>

#include "physics/kestrel/wq_hooks.h"

// Fixture indices are never negative, so no pair's key has every bit set.
constexpr uint64_t WQ_PAIR_SET_EMPTY = ~uint64_t{0};

static uint64_t wqPairSet_Key(int32_t a, int32_t b) {
  uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
  return (uint64_t{lo} << 32) | hi;
}

static uint32_t wqPairSet_Home(const wqPairSet* set, uint64_t key) {
  return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & uint32_t(set->slots - 1);
}

static void wqPairSet_Place(wqPairSet* set, uint64_t key) {
  uint32_t mask = uint32_t(set->slots - 1);
  uint32_t i = wqPairSet_Home(set, key);
  while (set->keys[i] != WQ_PAIR_SET_EMPTY) i = (i + 1) & mask;
  set->keys[i] = key;
}

static void wqPairSet_Resize(wqPairSet* set, int32_t slots) {
  uint64_t* old = set->keys;
  int32_t oldSlots = set->slots;
  set->keys = static_cast<uint64_t*>(wqAlloc(slots * int32_t(sizeof(uint64_t)), 16));
  std::memset(set->keys, 0xFF, size_t(slots) * sizeof(uint64_t));
  set->slots = slots;
  for (int32_t i = 0; i < oldSlots; i++) {
    if (old[i] != WQ_PAIR_SET_EMPTY) wqPairSet_Place(set, old[i]);
  }
  if (old) wqFree(old);
}

void wqPairSet_Destroy(wqPairSet* set) {
  if (set->keys) wqFree(set->keys);
  *set = {};
}

bool wqPairSet_Contains(const wqPairSet* set, int32_t a, int32_t b) {
  if (set->count == 0) return false;
  uint64_t key = wqPairSet_Key(a, b);
  uint32_t mask = uint32_t(set->slots - 1);
  for (uint32_t i = wqPairSet_Home(set, key);; i = (i + 1) & mask) {
    if (set->keys[i] == key) return true;
    if (set->keys[i] == WQ_PAIR_SET_EMPTY) return false;
  }
}

void wqPairSet_Add(wqPairSet* set, int32_t a, int32_t b) {
  if (2 * int64_t(set->count + 1) > int64_t(set->slots)) {
    int64_t slots = set->slots ? 2 * int64_t(set->slots) : WQ_PAIR_SET_MIN_SLOTS;
    if (slots <= WQ_PAIR_SET_MAX_SLOTS) {
      wqPairSet_Resize(set, int32_t(slots));
    } else if (set->count + 1 >= set->slots) {
      // A full set would never end a probe: the pair goes unlisted (and may be made twice).
      wqWarning("wqPairSet_Add: more pairs than WQ_PAIR_SET_MAX_SLOTS");
      return;
    }
  }
  wqPairSet_Place(set, wqPairSet_Key(a, b));
  set->count++;
}

// Linear probing without tombstones: the keys after the removed one that would no longer be
// reached from their home slot move back into the gap.
void wqPairSet_Remove(wqPairSet* set, int32_t a, int32_t b) {
  if (set->count == 0) return;
  uint64_t key = wqPairSet_Key(a, b);
  uint32_t mask = uint32_t(set->slots - 1);
  uint32_t i = wqPairSet_Home(set, key);
  while (set->keys[i] != key) {
    if (set->keys[i] == WQ_PAIR_SET_EMPTY) return;
    i = (i + 1) & mask;
  }
  for (uint32_t j = (i + 1) & mask; set->keys[j] != WQ_PAIR_SET_EMPTY; j = (j + 1) & mask) {
    uint32_t home = wqPairSet_Home(set, set->keys[j]);
    // The key at j stays unless its home lies cyclically outside (i, j].
    bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (reachable) continue;
    set->keys[i] = set->keys[j];
    i = j;
  }
  set->keys[i] = WQ_PAIR_SET_EMPTY;
  set->count--;
}
