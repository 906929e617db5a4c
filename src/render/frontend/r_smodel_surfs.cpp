/*
 * Packs surfaces into byte windows as runs of one key followed by its instance words, and holds
 * early ones back in a side array. After R_InitStaticModelSubList, appends extend the open run or
 * start another, without checking key order: that rests on the caller. R_FlushDelayedBelowKey
 * releases the entries that are due at a pass key, and R_FlushDelayedStaticModelSurfs releases the
 * rest. R_CloseStaticModelSubList comes last, because an open run's instance count is not yet in
 * its key.
 */
#include "render/frontend/r_smodel_surfs.h"

#include <cstring>
#include <utility>

#include "render/frontend/r_warnings.h"

namespace {

constexpr int R_WARN_SMODEL_MATERIALS = 19;
constexpr int R_WARN_SMODEL_DELAYED = 20;
constexpr uint32_t GFX_SMODEL_INSERTION_RANGE = 11;
constexpr int GFX_SMODEL_SORT_STACK = 64;

uint64_t R_SortField(uint64_t key) { return key & GFX_SMODEL_SORT_FIELD_BITS; }

// The entry's first 8 bytes break ties: the zero word, then the instance word.
bool R_DelayedBefore(const GfxStaticModelDelayed& a, const GfxStaticModelDelayed& b) {
  if (a.key != b.key) return R_StaticModelKeyAbove(b.key, a.key);
  // The sort is not stable, so these ties are what give entries of equal key a fixed order.
  if (a.zero != b.zero) return a.zero < b.zero;
  return a.instanceWord < b.instanceWord;
}

void R_CloseDrawSurf(GfxStaticModelSubList* sub) {
  // A key is written with its count bits clear, which already means one instance; 16 instances put
  // 15 there. Incoming keys must have those bits clear, since the count is ORed in.
  if (sub->currentKey == GFX_SMODEL_NO_KEY || sub->instanceCount <= 1) return;
  const uint64_t key = sub->currentKey | (uint64_t{sub->instanceCount - 1} << GFX_SMODEL_INSTANCE_SHIFT);
  // Copied bytewise because a key may start off an 8-byte boundary: after a run of one instance
  // the next key is at byte 12.
  std::memcpy(sub->currentKeyAt, &key, sizeof(key));
}

void R_InsertionSort(GfxStaticModelDelayed* d, uint32_t first, uint32_t end) {
  for (uint32_t i = first + 1; i < end; i++) {
    const GfxStaticModelDelayed v = d[i];
    uint32_t j = i;
    while (j > first && R_DelayedBefore(v, d[j - 1])) {
      d[j] = d[j - 1];
      j--;
    }
    d[j] = v;
  }
}

}  // namespace

void R_InitStaticModelSubList(GfxStaticModelSubList* sub, uint8_t* window, uint32_t size, GfxStaticModelDelayed* delayed,
                              uint32_t delayedCapacity) {
  *sub = {};
  sub->currentKey = GFX_SMODEL_NO_KEY;
  sub->start = sub->write = window;
  sub->end = window + size;
  sub->smallestDelayedKey = GFX_SMODEL_NO_KEY;
  sub->delayed = delayed;
  // Without an array the capacity is 0, so a delayed surface is dropped with a warning instead of
  // written through null.
  sub->delayedCapacity = delayed ? delayedCapacity : 0;
}

bool R_StaticModelKeyAbove(uint64_t a, uint64_t b) {
  // The five bits above the sort field count only on a tie: field 2 is above field 1 even when the
  // second key has bit 63 set.
  if (R_SortField(a) != R_SortField(b)) return R_SortField(a) > R_SortField(b);
  return a > b;
}

void R_AppendStaticModelDrawSurf(GfxStaticModelSubList* sub, uint64_t key, uint32_t instanceWord) {
  const size_t left = static_cast<size_t>(sub->end - sub->write);
  // A 17th instance of the same key starts a new run: 16 take 72 bytes, 17 take 84.
  if (key == sub->currentKey && sub->instanceCount < GFX_SMODEL_SURF_INSTANCES && left >= sizeof(uint32_t)) {
    std::memcpy(sub->write, &instanceWord, sizeof(instanceWord));
    sub->write += sizeof(instanceWord);
    sub->instanceCount++;
    return;
  }
  // Done before the room check, so the finished run gets its count even if the new one does not
  // fit.
  R_CloseDrawSurf(sub);
  if (left < sizeof(key) + sizeof(instanceWord)) {
    sub->currentKey = GFX_SMODEL_NO_KEY;
    sub->instanceCount = 0;
    R_WarnRateLimited(R_WARN_SMODEL_MATERIALS);
    return;
  }
  sub->currentKeyAt = sub->write;
  std::memcpy(sub->write, &key, sizeof(key));
  std::memcpy(sub->write + sizeof(key), &instanceWord, sizeof(instanceWord));
  sub->write += sizeof(key) + sizeof(instanceWord);
  sub->currentKey = key;
  sub->instanceCount = 1;
}

void R_DelayStaticModelDrawSurf(GfxStaticModelSubList* sub, uint64_t key, uint32_t instanceWord) {
  if (sub->delayedCount >= sub->delayedCapacity) {
    R_WarnRateLimited(R_WARN_SMODEL_DELAYED);
    return;
  }
  sub->delayed[sub->delayedCount++] = {0, instanceWord, key};
  if (sub->smallestDelayedKey == GFX_SMODEL_NO_KEY || R_StaticModelKeyAbove(sub->smallestDelayedKey, key)) {
    sub->smallestDelayedKey = key;
  }
}

void R_FlushDelayedBelowKey(GfxStaticModelSubList* category, uint64_t passKey, uint32_t referenceSortIndex) {
  // The pass key's own sort index is replaced by the reference one, masked to 13 bits so that it
  // cannot spill into the count bits.
  const uint64_t limit =
      (passKey & ~GFX_SMODEL_SORT_INDEX_BITS) | (uint64_t{referenceSortIndex} << GFX_SMODEL_SORT_INDEX_SHIFT & GFX_SMODEL_SORT_INDEX_BITS);
  for (int s = 0; s < GFX_SMODEL_CATEGORY_SUBLISTS; s++) {
    GfxStaticModelSubList* sub = &category[s];
    // The tracked smallest key spares a scan when nothing is due; an entry equal to the limit is
    // due.
    if (sub->delayedCount == 0 || R_StaticModelKeyAbove(sub->smallestDelayedKey, limit)) continue;
    // Entries above the limit move to the front and stay; the others follow.
    uint32_t kept = 0;
    uint64_t smallest = GFX_SMODEL_NO_KEY;
    for (uint32_t i = 0; i < sub->delayedCount; i++) {
      if (!R_StaticModelKeyAbove(sub->delayed[i].key, limit)) continue;
      if (smallest == GFX_SMODEL_NO_KEY || R_StaticModelKeyAbove(smallest, sub->delayed[i].key)) {
        smallest = sub->delayed[i].key;
      }
      // What is swapped back to i was already found due, so no entry is missed. Within one sort
      // field, keys 9, 3, 8, 2 at limit 5 become 9, 8, 3, 2 with two kept.
      std::swap(sub->delayed[kept++], sub->delayed[i]);
    }
    const uint32_t end = sub->delayedCount;
    sub->delayedCount = kept;
    sub->smallestDelayedKey = smallest;
    R_SortDelayedStaticModelSurfs(sub->delayed, kept, end);
    for (uint32_t i = kept; i < end; i++) R_AppendStaticModelDrawSurf(sub, sub->delayed[i].key, sub->delayed[i].instanceWord);
  }
}

void R_SortDelayedStaticModelSurfs(GfxStaticModelDelayed* d, uint32_t first, uint32_t end) {
  // The range carried on is never more than half of its parent, so at most one range a bit
  // of the count waits on the stack.
  uint32_t stack[GFX_SMODEL_SORT_STACK][2];
  int depth = 0;
  uint32_t lo = first, hi = end;
  for (;;) {
    if (hi - lo <= GFX_SMODEL_INSERTION_RANGE) {
      R_InsertionSort(d, lo, hi);
      if (depth == 0) return;
      depth--;
      lo = stack[depth][0];
      hi = stack[depth][1];
      continue;
    }
    // Taking the middle entry as pivot splits an already sorted range evenly.
    std::swap(d[lo], d[lo + (hi - lo) / 2]);
    const GfxStaticModelDelayed pivot = d[lo];
    uint32_t store = lo + 1;
    for (uint32_t i = lo + 1; i < hi; i++) {
      // Entries from lo + 1 up to store sort before the pivot, those from store up to i do not;
      // the pivot then lands between them and belongs to neither side.
      if (R_DelayedBefore(d[i], pivot)) std::swap(d[i], d[store++]);
    }
    std::swap(d[lo], d[store - 1]);
    const uint32_t mid = store - 1;
    // The larger side waits on the stack; the smaller goes on.
    if (mid - lo > hi - (mid + 1)) {
      stack[depth][0] = lo;
      stack[depth][1] = mid;
      depth++;
      lo = mid + 1;
    } else {
      stack[depth][0] = mid + 1;
      stack[depth][1] = hi;
      depth++;
      hi = mid;
    }
  }
}

void R_FlushDelayedStaticModelSurfs(GfxStaticModelSubList* subs, int count) {
  for (int s = 0; s < count; s++) {
    GfxStaticModelSubList* sub = &subs[s];
    R_SortDelayedStaticModelSurfs(sub->delayed, 0, sub->delayedCount);
    for (uint32_t i = 0; i < sub->delayedCount; i++) {
      R_AppendStaticModelDrawSurf(sub, sub->delayed[i].key, sub->delayed[i].instanceWord);
    }
    sub->delayedCount = 0;
    sub->smallestDelayedKey = GFX_SMODEL_NO_KEY;
  }
}

void R_CloseStaticModelSubList(GfxStaticModelSubList* sub, const uint8_t* instanceBase, GfxStaticModelListOutput* out) {
  R_CloseDrawSurf(sub);
  // Counts keys and words: runs of 3 and 1 instances make 20 + 12 = 32 bytes. The output points
  // into the window, which must stay intact while it is read.
  out->length = static_cast<uint32_t>(sub->write - sub->start);
  out->start = sub->start;
  out->instanceBase = instanceBase;
}
