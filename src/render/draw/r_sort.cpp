/*
 * Sorts arrays of 128-bit keys in place with an iterative quicksort that hands ranges of eight
 * pairs or fewer to a selection sort, and holds an unrelated greatest-common-divisor helper.
 * Pending ranges wait on two parallel local stacks, so a sort allocates nothing and keeps no state
 * between calls.
 */
#include "render/draw/r_sort.h"

static constexpr int kSortStackDepth = 30;
static constexpr int kSelectionSortMax = 8;

// One 128-bit compare: no branch on whether the high words tie.
static inline bool R_PairAbove(const GfxSortPair& a, const GfxSortPair& b) {
  const unsigned __int128 ka = (static_cast<unsigned __int128>(a.hi) << 64) | a.lo;
  const unsigned __int128 kb = (static_cast<unsigned __int128>(b.hi) << 64) | b.lo;
  return ka > kb;
}

static inline void R_SwapPairs(GfxSortPair* a, GfxSortPair* b) {
  GfxSortPair t = *a;
  *a = *b;
  *b = t;
}

void R_SelectionSortPairs(GfxSortPair* first, GfxSortPair* last) {
  while (last > first) {
    GfxSortPair* largest = first;
    for (GfxSortPair* p = first + 1; p <= last; p++) {
      if (R_PairAbove(*p, *largest)) largest = p;
    }
    R_SwapPairs(largest, last);
    last--;
  }
}

void R_SortPairs(GfxSortPair* array, int count) {
  if (!array || count < 2) return;
  // The smaller side is sorted first and the larger one stacked, so the depth stays below
  // log2(count) and 30 levels hold any int count.
  GfxSortPair* loStack[kSortStackDepth];
  GfxSortPair* hiStack[kSortStackDepth];
  int depth = 0;
  GfxSortPair* lo = array;
  GfxSortPair* hi = array + count - 1;
  for (;;) {
    long size = hi - lo + 1;
    if (size <= kSelectionSortMax) {
      R_SelectionSortPairs(lo, hi);
    } else {
      // The middle pair becomes the pivot and is parked at lo, so input already in order still
      // splits evenly; nine pairs take the one at index 4.
      R_SwapPairs(lo + size / 2, lo);
      GfxSortPair* loGuy = lo;
      GfxSortPair* hiGuy = hi + 1;
      for (;;) {
        do {
          loGuy++;
        } while (loGuy <= hi && !R_PairAbove(*loGuy, *lo));
        do {
          hiGuy--;
        } while (hiGuy > lo && R_PairAbove(*hiGuy, *lo));
        if (hiGuy < loGuy) break;
        R_SwapPairs(loGuy, hiGuy);
      }
      // The scans have crossed and hiGuy rests on the last pair not above the pivot, so this swap
      // puts the pivot in its final place. Neither remaining side, lo to hiGuy - 1 or loGuy to hi,
      // includes it.
      R_SwapPairs(lo, hiGuy);
      if (hiGuy - 1 - lo >= hi - loGuy) {
        if (lo + 1 < hiGuy) {
          loStack[depth] = lo;
          hiStack[depth] = hiGuy - 1;
          depth++;
        }
        if (loGuy < hi) {
          lo = loGuy;
          continue;
        }
      } else {
        if (loGuy < hi) {
          loStack[depth] = loGuy;
          hiStack[depth] = hi;
          depth++;
        }
        if (lo + 1 < hiGuy) {
          hi = hiGuy - 1;
          continue;
        }
      }
    }
    if (depth == 0) return;
    depth--;
    lo = loStack[depth];
    hi = hiStack[depth];
  }
}

void R_SortPairsAscending(GfxSortPair* array, int count) { R_SortPairs(array, count); }

int R_Gcd(int a, int b) {
  if (a < b) {
    int t = a;
    a = b;
    b = t;
  }
  if (b == 0) return 0;
  // For example, 48 and 18 step through (18, 12), (12, 6) and (6, 0), and 6 is returned.
  while (b != 0) {
    int r = a % b;
    a = b;
    b = r;
  }
  return a;
}
