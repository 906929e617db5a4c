#pragma once
// The key search over a frame table, shared by bone tracks, root motion and the benchmarks
// (which count its probes). The table is any indexable of frame numbers with T[0] <= frame <
// T[hi]; it starts from the caller's proportional guess, so evenly spaced keys cost one or two
// probes, and it never reads outside T[0..hi] even when a table breaks that rule.

template <class Table>
inline int XAnim_StepSearch(const Table& T, int frame, int guess, int hi) {
  if (hi <= 0) return 0;
  int g = guess < 0 ? 0 : guess >= hi ? hi - 1 : guess;
  if (frame < static_cast<int>(T[g])) {
    int d = g, lo = 0;
    while (d > 0) {
      --d;
      if (frame >= static_cast<int>(T[d])) return d;
      const int mid = (d + lo) / 2;
      if (frame < static_cast<int>(T[mid])) {
        d = mid;
      } else {
        lo = mid + 1;
        if (frame < static_cast<int>(T[lo])) return mid;
      }
    }
    return 0;
  }
  int e = g + 1;
  if (frame < static_cast<int>(T[e])) return g;
  for (;;) {
    const int k = e;
    if (++e >= hi) return hi - 1;
    if (frame < static_cast<int>(T[e])) return k;
    const int mid = (hi + e) / 2;
    if (frame < static_cast<int>(T[mid])) {
      hi = mid;
    } else {
      e = mid + 1;
      if (e >= hi) return hi - 1;
      if (frame < static_cast<int>(T[e])) return mid;
    }
  }
}
