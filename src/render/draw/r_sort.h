#pragma once
// Sort helpers of the scene jobs: 16-byte pairs ordered by their high word, then their low one.

#include <cstdint>

struct GfxSortPair {
  uint64_t lo;
  uint64_t hi;
};
static_assert(sizeof(GfxSortPair) == 16);

// In place, ascending; not stable (equal pairs are alike).
void R_SortPairs(GfxSortPair* array, int count);
void R_SortPairsAscending(GfxSortPair* array, int count);
// Finishes a small range [first, last] (inclusive) by moving the largest to the end each time.
void R_SelectionSortPairs(GfxSortPair* first, GfxSortPair* last);
// Euclid's algorithm; 0 when the smaller value is 0.
int R_Gcd(int a, int b);
