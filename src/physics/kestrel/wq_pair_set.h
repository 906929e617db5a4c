#pragma once
// The fixture pairs that have a contact, so that the broad phase's new pairs are told from the
// ones it already has without walking a fixture's contact list. Open addressing over a power of
// two of slots, at most half full; it grows with the contacts.

#include <cstdint>

constexpr int32_t WQ_PAIR_SET_MIN_SLOTS = 64;
constexpr int32_t WQ_PAIR_SET_MAX_SLOTS = 1 << 26;  // 512 MB of keys

struct wqPairSet {
  uint64_t* keys;  // WQ_PAIR_SET_EMPTY in a free slot
  int32_t slots;   // a power of two, or 0 before the first pair
  int32_t count;
};

void wqPairSet_Destroy(wqPairSet* set);
// Fixtures a and b in either order.
bool wqPairSet_Contains(const wqPairSet* set, int32_t a, int32_t b);
void wqPairSet_Add(wqPairSet* set, int32_t a, int32_t b);
void wqPairSet_Remove(wqPairSet* set, int32_t a, int32_t b);
