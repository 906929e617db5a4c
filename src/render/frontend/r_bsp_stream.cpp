/*
 * Turns sets of visible world surfaces into compact draw streams and reads those streams back in
 * groups. A build reserves a window of the frame's buffer with one atomic add, walks its
 * candidates, merges surfaces with adjoining indices and equal keys into runs, and writes each run
 * as a command of two or three words. Tessellated runs first get factor space and a compute
 * command through the hooks. The camera, sun, spot and list builders mostly choose which surfaces
 * to keep. R_ResetBspStreamBuffer has to come before a frame's builds, and a world's join bits
 * have to match its surfaces.
 */
#include "render/frontend/r_bsp_stream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/config/dvar.h"
#include "render/backend/r_light_set.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr int R_WARN_SURF_LIST_FULL = 24;
constexpr uint32_t GFX_BSP_WINDOW_SPARE = 6;  // never written by commands: room for the terminator
constexpr uint32_t R_DVAR_HASH_DISTANCE_SORT = R_DVAR_HASH_BSP_DISTANCE_SORT;
constexpr uint32_t R_DVAR_HASH_TESSELLATION = 0xDF9A1737;
constexpr uint32_t R_DVAR_HASH_DRAW_TIME_TESSELLATION = 0x24B9687A;
constexpr uint32_t R_DVAR_HASH_STATIC_CASTER_MASK = 0xACECB73C;
constexpr uint32_t R_DVAR_HASH_PER_LIGHT_LISTS = 0x76B79CA0;
// A range asks for its amount twice, once for the stream inside the sun partitions and once for
// the one outside, so a camera view reserves up to 2 * 45056 = 90112 words.
constexpr uint32_t GFX_CAMERA_REQUESTS[4] = {26624, 2048, 8192, 8192};  // ranges A to D
constexpr uint32_t GFX_SUN_REQUEST_FIRST = 12288;                        // partition 0 and its cells
constexpr uint32_t GFX_SUN_REQUEST_OTHER = 24576;
constexpr uint32_t GFX_SPOT_REQUEST = 3072;
constexpr int GFX_TESS_VIEW_SUN_CELL = 4;
constexpr uint32_t GFX_LIGHT_SET_BITS = 0x3FFFF;
constexpr int GFX_BOX_DENSITY_BYTES = 10;  // after the streaming radius
constexpr int GFX_TESSELLATION_OFF = 0;
constexpr uint64_t GFX_KEY_SORT_INDEX_BITS = 0x1FFFull << 50;
constexpr int GFX_KEY_DISTANCE_SHIFT = 30;
constexpr uint64_t GFX_KEY_DISTANCE_BITS = 0xFFFFull << GFX_KEY_DISTANCE_SHIFT;
// The part of a material's high key that splits runs: the tessellation type in bits 0 to 2, the
// light set in bits 6 to 23 and the distance key in bits 30 to 45. Surfaces that differ only in
// other high bits can still share a command.
constexpr uint64_t GFX_KEY_RUN_HIGH_BITS = 0x7ull | 0xFFFFC0ull | GFX_KEY_DISTANCE_BITS;
constexpr uint32_t GFX_CMD_TYPE_BITS = 0x7u << GFX_BSP_CMD_TYPE_SHIFT;

struct BspStreamBuffer {
  uint32_t words[GFX_BSP_STREAM_WORDS];
  // Runs parallel to the words: a command's distance key sits at the index of its header word, and
  // the slots beside its other words are not written.
  uint16_t keys[GFX_BSP_STREAM_WORDS];
  // Words handed out so far. It goes on growing past the buffer's size when requests overrun, so a
  // builder has to check the old value before using it as an index.
  std::atomic<uint32_t> used;
};
// One buffer a frame: the back end draws the last frame's streams while this frame's are built.
BspStreamBuffer s_streams[2];
// A plain pointer, so the switch in R_ResetBspStreamBuffer must not overlap a build that reads it.
BspStreamBuffer* s_stream = &s_streams[0];
GfxBspTessHooks s_tess;

// These words are read most significant bit first: surface 35 is bit 0x10000000 of word 1. A null
// array counts as all clear, which R_BuildStream uses to turn the join bits off.
bool R_SurfaceBit(const uint32_t* bits, uint32_t s) { return bits && (bits[s >> 5] & (0x80000000u >> (s & 31))); }

bool R_TakesTess(uint32_t type) { return type == GFX_TESS_ON || type == GFX_TESS_AT_DRAW; }

// Surfaces being gathered into one command. The type is already resolved against the settings, and
// the key holds only the bits that split runs, so two runs with equal keys can follow each other
// when their index data does not adjoin.
struct BspRun {
  uint32_t first, count, type;
  uint16_t distanceKey;
  uint64_t key[2];
};

// One stream's writing state inside its window.
struct BspWriter {
  uint32_t* words;
  uint16_t* keys;
  uint32_t at, end;  // end: where commands stop
  // Stays set once a command does not fit: later runs are refused and the walk ends, so the stream
  // is cut at one point and has no holes.
  bool full;
  bool wroteAny;
  // The key of the last command written, not of the last run tried, so a run dropped for want of
  // factor space does not affect the next group mark.
  uint64_t lastKey[2];
  uint32_t blockStart;  // UINT32_MAX: no draw-time block open
  uint16_t blockKey;
};

// The warning is raised once per stream, at the first command that does not fit.
void R_StreamFull(BspWriter* w) {
  if (!w->full) R_WarnRateLimited(R_WARN_SURF_LIST_FULL);
  w->full = true;
}

// The block of draw-time commands again, as replayed copies.
void R_FlushTessReplay(BspWriter* w) {
  if (w->blockStart == UINT32_MAX) return;
  // Fixed before the copying starts: the copies are appended at the same write position, and the
  // loop would otherwise chase its own output.
  const uint32_t blockEnd = w->at;
  bool firstCopy = true;
  for (uint32_t p = w->blockStart; p < blockEnd;) {
    const uint32_t n = R_BspCmdWords(w->words[p]);
    if (w->at + n > w->end) {
      R_StreamFull(w);
      break;
    }
    // The copy keeps the count, first surface and factor offset, so it uses the factors already
    // reserved for the original; only the type changes. Group marks inside the block are dropped,
    // and the first copy alone gets one.
    uint32_t header = (w->words[p] & ~(GFX_CMD_TYPE_BITS | GFX_BSP_CMD_NEW_GROUP)) | GFX_TESS_REPLAY << GFX_BSP_CMD_TYPE_SHIFT;
    if (firstCopy) header |= GFX_BSP_CMD_NEW_GROUP;
    firstCopy = false;
    w->words[w->at] = header;
    for (uint32_t k = 1; k < n; k++) w->words[w->at + k] = w->words[p + k];
    w->keys[w->at] = w->keys[p];
    w->at += n;
    p += n;
  }
  w->blockStart = UINT32_MAX;
}

// Appends one run as a command. It closes an open draw-time block first, then checks the room,
// then reserves the factors, and writes its own words only when all of that has succeeded.
void R_WriteRun(BspWriter* w, const BspRun& run, int viewIndex) {
  if (w->full) return;
  // A draw-time block ends at a run of another type or another distance key.
  if (w->blockStart != UINT32_MAX && (run.type != GFX_TESS_AT_DRAW || run.distanceKey != w->blockKey)) {
    R_FlushTessReplay(w);
    if (w->full) return;
  }
  const uint32_t n = R_TakesTess(run.type) ? 3 : 2;
  // Tested before the hooks are called, so a command that does not fit reserves no factor words
  // and queues no compute command.
  if (w->at + n > w->end) {
    R_StreamFull(w);
    return;
  }
  uint32_t offset = 0;
  if (n == 3) {
    const uint32_t level = s_tess.level ? s_tess.level(viewIndex, run.first, run.count) : 0;
    // The compute command needs the offset that allocFactors fills in, hence the order. If a hook
    // is missing or refuses, this run alone is dropped: the stream is not marked full and later
    // runs go on.
    if (!s_tess.allocFactors || !s_tess.allocFactors(level, run.first, run.count, &offset) || !s_tess.addCmd ||
        !s_tess.addCmd(viewIndex, level, run.first, run.count, offset, run.type)) {
      return;
    }
  }
  // The count is stored less one, so a run of a single surface has 0 in the low bits. A run holds
  // at least one surface, so the subtraction cannot wrap.
  uint32_t header = (run.count - 1) | run.type << GFX_BSP_CMD_TYPE_SHIFT;
  // The first command has no predecessor and gets no mark. Later ones are marked when any bit of
  // the run key differs, which is stricter than the combined key that R_NextBspDrawGroup compares.
  if (w->wroteAny && (run.key[0] != w->lastKey[0] || run.key[1] != w->lastKey[1])) header |= GFX_BSP_CMD_NEW_GROUP;
  // The block remembers where its first command starts, because R_FlushTessReplay later walks the
  // commands from there to the write position.
  if (run.type == GFX_TESS_AT_DRAW && w->blockStart == UINT32_MAX) {
    w->blockStart = w->at;
    w->blockKey = run.distanceKey;
  }
  w->words[w->at] = header;
  w->words[w->at + 1] = run.first;
  if (n == 3) w->words[w->at + 2] = offset;
  w->keys[w->at] = run.distanceKey;
  w->at += n;
  w->wroteAny = true;
  w->lastKey[0] = run.key[0];
  w->lastKey[1] = run.key[1];
}

// Only the draw-time type depends on the settings. Tessellation set to off wins over everything,
// the draw-time setting keeps the type as it is, and otherwise the surface's own bit chooses
// between off and on.
uint32_t R_ResolveTessType(const GfxBspWorld* world, uint32_t s, uint32_t type) {
  if (type != GFX_TESS_AT_DRAW) return type;
  if (Dvar_GetIntByHash(R_DVAR_HASH_TESSELLATION) == GFX_TESSELLATION_OFF) return GFX_TESS_OFF;
  if (Dvar_GetBoolByHash(R_DVAR_HASH_DRAW_TIME_TESSELLATION)) return GFX_TESS_AT_DRAW;
  return R_SurfaceBit(world->tessOffBits, s) ? GFX_TESS_OFF : GFX_TESS_ON;
}

// The merge test's record half: back to back in the index buffer, equal compared words.
bool R_SurfacesJoin(const GfxBspSurface& prev, const GfxBspSurface& surface) {
  // If the previous surface starts at index 300 and has 20 triangles, this one has to start at 300
  // + 3 * 20 = 360, so that one index range covers both.
  return surface.firstIndex == prev.firstIndex + 3u * prev.triCount && surface.secondWord == prev.secondWord &&
         surface.mergeWord == prev.mergeWord;
}

// The set bits of [first, end) in surface order, a word at a time: fn(s) for each, until it
// returns false. A view sees a small share of the world, and words without a bit are passed by
// whole. Each word is reversed once, so that the walk to the next bit is one short step.


template <typename Fn>
void R_ForEachSetBit(const uint32_t* bits, uint32_t first, uint32_t end, Fn fn) {
  if (!bits || first >= end) return;
  const uint32_t lastWord = (end - 1) >> 5;
  for (uint32_t w = first >> 5; w <= lastWord; w++) {
    uint32_t word = bits[w];
    // Clears the surfaces before the range: for a first surface of 35 the shift is 3 and the mask
    // 0x1FFFFFFF drops surfaces 32 to 34.
    if (w == first >> 5) word &= 0xFFFFFFFFu >> (first & 31);
    // Clears the surfaces from end on: for an end of 40 the shift is 7 and the mask 0xFF000000
    // keeps 32 to 39. Working from end - 1 also handles an end on a word boundary, where 64 gives
    // a shift of 31 and a full mask.
    if (w == lastWord) word &= ~(0x7FFFFFFFu >> ((end - 1) & 31));
    if (!word) continue;
    // After the reversal the lowest surface is the lowest set bit, so ctz gives its place in the
    // word and rest & (rest - 1) removes it.
    for (uint32_t rest = R_ReverseBits(word); rest; rest &= rest - 1) {
      if (!fn((w << 5) + static_cast<uint32_t>(__builtin_ctz(rest)))) return;
    }
  }
}

// Every k below the count is a candidate.
struct EveryCandidate {
  template <typename Fn>
  void Walk(uint32_t count, Fn fn) const {
    for (uint32_t k = 0; k < count; k++) {
      if (!fn(k)) return;
    }
  }
};

// Only the k whose surface first + k has its bit set.
struct BitCandidates {
  const uint32_t* bits;
  uint32_t first, end;
  template <typename Fn>
  void Walk(uint32_t, Fn fn) const {
    // Visitors add the range's start back themselves, so they are given the offset from first. The
    // count goes unused because first and end already bound the walk.
    R_ForEachSetBit(bits, first, end, [&](uint32_t s) { return fn(s - first); });
  }
};

// Set bits of a word, without a library call on processors the build does not assume have one.
inline uint32_t R_CountBits(uint32_t x) {
  // Sums the bits in pairs, then fours, then bytes, and the multiplication gathers the four byte
  // counts in the top byte. For 0xFF the steps give 0xAA, 0x44, 0x08 and at last 8.
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return (((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

// The set bits of [first, end), all of them taken: a surface whose join bit is set and whose
// predecessor's bit is set passes in a count, fast(n, last surface of the n), the others one by
// one, slow(s), until it returns false.
struct KeptBitRuns {
  const uint32_t* bits;
  uint32_t first, end;
};

// Splits each word into slow surfaces, which need the full test, and fast ones, which just
// lengthen the current run. With surfaces 2, 3, 4 and 7 taken and the join bits of 3 and 4 set,
// the calls are slow(2), fast(2, 4), slow(7).
template <typename Slow, typename Fast, typename Soon>
void R_WalkKeptRuns(const KeptBitRuns& c, const uint32_t* joinBits, Slow slow, Fast fast, Soon soon) {
  if (!c.bits || c.first >= c.end) return;
  const uint32_t lastWord = (c.end - 1) >> 5;
  uint32_t carry = 0;  // the word's first surface follows a taken one
  for (uint32_t w = c.first >> 5; w <= lastWord; w++) {
    uint32_t word = c.bits[w];
    if (w == c.first >> 5) word &= 0xFFFFFFFFu >> (c.first & 31);
    if (w == lastWord) word &= ~(0x7FFFFFFFu >> ((c.end - 1) & 31));
    // The shift lays each predecessor's bit over its surface's own. The range masks are applied
    // before this, so the first surface taken is a slow one and a fast call has a run to extend.
    const uint32_t joined = word & joinBits[w] & ((word >> 1) | carry);
    // The word's last surface is its lowest bit; moved to the top it stands as the predecessor of
    // the next word's first surface. This comes before empty words are skipped, so that such a
    // word clears the carry.
    carry = (word & 1u) << 31;
    if (!word) continue;
    // Least significant bit first from here: bit i is surface (w << 5) + i.
    uint32_t slowBits = R_ReverseBits(word & ~joined);
    uint32_t fastBits = R_ReverseBits(joined);
    // The word's slow surfaces lie apart: their records are asked for together.
    for (uint32_t rest = slowBits; rest; rest &= rest - 1) soon((w << 5) + static_cast<uint32_t>(__builtin_ctz(rest)));
    for (; slowBits; slowBits &= slowBits - 1) {
      const uint32_t i = static_cast<uint32_t>(__builtin_ctz(slowBits));
      // Fast surfaces that lie before the next slow one have to be counted first, because slow may
      // end the current run and write it with the count it has by then.
      const uint32_t before = fastBits & ((1u << i) - 1);
      if (before) {
        // The highest set bit is the last surface counted: bits 3 and 4 give a clz of 27, and 31 -
        // 27 = 4.
        fast(R_CountBits(before), (w << 5) + 31 - static_cast<uint32_t>(__builtin_clz(before)));
        fastBits &= ~before;
      }
      if (!slow((w << 5) + i)) return;
    }
    // What follows the word's last slow surface, or the whole word when it only continues a run
    // from the word before.
    if (fastBits) {
      fast(R_CountBits(fastBits), (w << 5) + 31 - static_cast<uint32_t>(__builtin_clz(fastBits)));
    }
  }
}

// The builders' common walk: visit(k, &surface, &distanceKey) gives the k-th surface to take,
// or false to pass it by; the candidates name the k that visit may take, in increasing order.
template <typename Visit, typename Candidates = EveryCandidate>
void R_BuildStream(const GfxBspWorld* world, uint32_t count, Visit visit, bool distanceKeys, int viewIndex,
                   uint32_t request, GfxBspStreamOutput* output, Candidates candidates = {}) {
  // Tested before the reservation, so an empty walk takes no room. Here and at the other early
  // returns the output is left as it was, so what the caller had put there stays.
  if (count == 0) return;
  // The atomic add gives each builder a window of its own, so the words can be written without a
  // lock. Relaxed order is enough for dividing up the buffer.
  const uint32_t old = s_stream->used.fetch_add(request, std::memory_order_relaxed);
  if (old >= GFX_BSP_STREAM_WORDS) return;
  // The last window can be shorter than the request: with 1000 words left, a request of 3072 gets
  // 1000, of which commands may fill 994.
  const uint32_t window = std::min(request, GFX_BSP_STREAM_WORDS - old);
  BspWriter w = {};
  w.words = s_stream->words + old;
  w.keys = s_stream->keys + old;
  // A window no larger than the spare gets an end of 0, so no command fits, wroteAny stays false
  // and no terminator is written.
  w.end = window > GFX_BSP_WINDOW_SPARE ? window - GFX_BSP_WINDOW_SPARE : 0;
  w.blockStart = UINT32_MAX;
  BspRun run = {};
  // Adding 1 to this value wraps to 0, so surface 0 looks like the successor of no surface at all.
  // R_BuildBspJoinBits leaves both bits of surface 0 clear, which sends that case on to the test
  // against none.
  constexpr uint32_t none = UINT32_MAX;
  uint32_t prev = none;  // the last surface taken
  // Distance keys take the place of bits the join bits compare: then every join is tested.
  const uint32_t* joinBits = distanceKeys ? nullptr : world->joinBits;
  const uint32_t* neverJoinBits = distanceKeys ? nullptr : world->neverJoinBits;
  // Returns false only when the writer is full, which ends the walk. A surface that visit passes
  // by leaves prev alone, so the next one is compared with the last surface taken.
  auto take = [&](uint32_t k) {
    uint32_t s = 0;
    uint16_t distanceKey = 0;
    if (!visit(k, &s, &distanceKey)) return true;
    // A surface that always joins the one before it, taken right after it, needs no test.
    if (prev + 1 == s && R_SurfaceBit(joinBits, s)) {
      run.count++;
      prev = s;
      return true;
    }
    const GfxBspSurface& surface = world->surfaces[s];
    uint64_t lo = world->materialKeys[s][0], hi = world->materialKeys[s][1];
    const uint32_t type = R_ResolveTessType(world, s, static_cast<uint32_t>(hi & 7));
    // The entry's distance key replaces the stored bits, so a change of distance splits a run just
    // as a change of light set does.
    if (distanceKeys) hi = (hi & ~GFX_KEY_DISTANCE_BITS) | uint64_t{distanceKey} << GFX_KEY_DISTANCE_SHIFT;
    // The key carries the resolved type, not the stored one, so surfaces of different stored types
    // can still join when the settings resolve them alike.
    const uint64_t key[2] = {lo & GFX_KEY_SORT_INDEX_BITS, ((hi & ~7ull) | type) & GFX_KEY_RUN_HIGH_BITS};
    // The record test is skipped for a surface that can never join the one before it.
    const bool joins = prev != none && !(prev + 1 == s && R_SurfaceBit(neverJoinBits, s)) &&
                       R_SurfacesJoin(world->surfaces[prev], surface) && key[0] == run.key[0] && key[1] == run.key[1];
    if (joins) {
      run.count++;
    } else {
      // A run is written only when a surface fails to join it, so the walk holds one unwritten
      // run, and the write after the walk takes the last.
      if (prev != none) R_WriteRun(&w, run, viewIndex);
      run = {s, 1, type, distanceKey, {key[0], key[1]}};
    }
    prev = s;
    return !w.full;
  };
  // The fast calls bypass visit, so this path suits only a walk that takes every set surface. A
  // builder with a further test passes BitCandidates instead.
  if constexpr (std::is_same_v<Candidates, KeptBitRuns>) {
    if (joinBits) {
      R_WalkKeptRuns(
          candidates, joinBits, [&](uint32_t s) { return take(s - candidates.first); },
          [&](uint32_t n, uint32_t last) {
            run.count += n;
            prev = last;
          },
          [world](uint32_t s) {
            __builtin_prefetch(&world->surfaces[s]);
            __builtin_prefetch(world->materialKeys[s]);
          });
    } else {
      R_ForEachSetBit(candidates.bits, candidates.first, candidates.end,
                      [&](uint32_t s) { return take(s - candidates.first); });
    }
  } else {
    candidates.Walk(count, take);
  }
  if (prev != none) R_WriteRun(&w, run, viewIndex);
  // A draw-time block that reaches the end of the walk has no later run to close it, so its copies
  // are written here.
  R_FlushTessReplay(&w);
  if (!w.wroteAny) return;
  // The spare words hold the terminator whatever stopped the stream.
  w.words[w.at++] = GFX_BSP_STREAM_END;
  *output = {w.at, w.words, w.keys};
}

// Only the exact range counts. Once sorted, the entries are spread over the whole of range D, and
// a part of the array could name surfaces from outside that part.
bool R_IsRangeD(const GfxBspWorld* world, uint32_t first, uint32_t end) {
  const uint32_t* d = world->ranges[GFX_BSP_RANGE_D];
  return world->sortArray && first == d[0] && end == d[1] && end <= world->surfaceCount;
}

// Puts the entries back in surface order with a key of 0, so a walk through the array visits the
// same surfaces as one by index.
void R_ResetSortEntries(const GfxBspWorld* world, uint32_t first, uint32_t end) {
  for (uint32_t k = first; k < end; k++) world->sortArray[k] = {0, k};
}

// Packs what has to stay equal within a draw group: the distance key in bits 48 to 63, the sort
// index in bits 34 to 46, an untessellated flag in bit 30 and the light set in bits 12 to 29. Off
// and replay share the flag, and the on and draw-time types both lack it, so a change within
// either pair does not split a group.
uint64_t R_CombinedGroupKey(const GfxBspWorld* world, const GfxBspDrawStream& stream, uint32_t at) {
  const uint32_t header = stream.words[at];
  const uint32_t first = stream.words[at + 1];
  const uint32_t type = (header & GFX_CMD_TYPE_BITS) >> GFX_BSP_CMD_TYPE_SHIFT;
  // The run's first surface speaks for all of them, since they share these bits. An index past the
  // world counts as a key of 0.
  const uint64_t lo = first < world->surfaceCount ? world->materialKeys[first][0] : 0;
  const uint64_t hi = first < world->surfaceCount ? world->materialKeys[first][1] : 0;
  const uint64_t untessellated = type == GFX_TESS_OFF || type == GFX_TESS_REPLAY ? 0x1000000ull : 0;
  return ((uint64_t{stream.keys[at]} << 42) | (hi & 0xFFFFC0ull) | untessellated) * 64 | ((lo >> 16) & 0x7FFC00000000ull);
}


// A range in index order, or range D in sort order with its distance keys; keep(s) says which
// surfaces the stream takes. `required`: bits that every kept surface has, or null; in index
// order the walk passes the surfaces without one by whole words.
template <typename Keep>
void R_BuildRangeStream(const GfxBspWorld* world, uint32_t first, uint32_t end, Keep keep, int viewIndex,
                        uint32_t request, GfxBspStreamOutput* output, const uint32_t* required = nullptr) {
  end = std::min(end, world->surfaceCount);
  if (first >= end) return;
  const bool distanceKeys = Dvar_GetBoolByHash(R_DVAR_HASH_DISTANCE_SORT) && R_IsRangeD(world, first, end);
  auto visit = [&](uint32_t k, uint32_t* s, uint16_t* distanceKey) {
    *s = first + k;
    if (distanceKeys) {
      *s = world->sortArray[first + k].surfaceIndex;
      *distanceKey = world->sortArray[first + k].distanceKey;
      if (*s >= world->surfaceCount) return false;
    }
    return keep(*s);
  };
  // Skipping by bits relies on k standing for surface first + k, which no longer holds when the
  // sort array decides the order.
  if (required && !distanceKeys) {
    R_BuildStream(world, end - first, visit, false, viewIndex, request, output, BitCandidates{required, first, end});
    return;
  }
  R_BuildStream(world, end - first, visit, distanceKeys, viewIndex, request, output);
}

// A list of surface indices in its own order; indices past the world are passed over.
template <typename Keep>
void R_BuildIndexListStream(const GfxBspWorld* world, const uint32_t* surfaces, uint32_t count, Keep keep,
                            int viewIndex, uint32_t request, GfxBspStreamOutput* output) {
  if (!surfaces) return;
  auto visit = [&](uint32_t k, uint32_t* s, uint16_t*) {
    *s = surfaces[k];
    // The range check has to come first, because keep reads the surface's record.
    return *s < world->surfaceCount && keep(*s);
  };
  R_BuildStream(world, count, visit, false, viewIndex, request, output);
}

enum SplitSense { SPLIT_ANY, SPLIT_IN, SPLIT_OUT };

// The 13 bits from bit 50 of the low key, a value from 0 to 8191.
uint32_t R_SurfaceSortIndex(const GfxBspWorld* world, uint32_t s) {
  return static_cast<uint32_t>(world->materialKeys[s][0] >> 50) & 0x1FFF;
}

// Without a split set no surface is in it: a SPLIT_IN stream then stays empty and a SPLIT_OUT
// stream takes every caster.
bool R_InSplitSet(const GfxBspWorld* world, uint32_t s) {
  const uint32_t index = R_SurfaceSortIndex(world, s);
  return world->splitMaterialBits && (world->splitMaterialBits[index >> 5] & (0x80000000u >> (index & 31)));
}

bool R_KeepCaster(const GfxBspWorld* world, uint32_t s, SplitSense split) {
  // With no caster callback nothing casts, and every shadow stream comes out empty.
  if (!world->isShadowCaster || !world->isShadowCaster(world->surfaces[s].material)) return false;
  return split == SPLIT_ANY || R_InSplitSet(world, s) == (split == SPLIT_IN);
}

// Static caster masks are read least significant bit first.
bool R_CasterMaskBit(const GfxBspWorld* world, const uint32_t* mask, uint32_t s) {
  // Surface 35 is bit 0x8 of word 1 here but 0x10000000 in the visibility words, so the two kinds
  // of mask cannot be combined a word at a time. A surface past the mask's count does not cast.
  return s < world->casterMaskCount && (mask[s >> 5] & (1u << (s & 31)));
}

SplitSense R_Split(bool inSet) { return inSet ? SPLIT_IN : SPLIT_OUT; }

// Every shadow stream over the world walks from range A's start to range E's end.
void R_BuildCasterRange(const GfxBspWorld* world, const uint32_t* visBits, const uint32_t* casterMask,
                        SplitSense split, int viewIndex, uint32_t request, GfxBspStreamOutput* output) {
  auto keep = [=](uint32_t s) {
    return R_SurfaceBit(visBits, s) && (!casterMask || R_CasterMaskBit(world, casterMask, s)) &&
           R_KeepCaster(world, s, split);
  };
  // The visibility bits are also passed as the required bits, which lets the walk skip empty
  // words.
  R_BuildRangeStream(world, world->ranges[GFX_BSP_RANGE_A][0], world->ranges[GFX_BSP_RANGE_E][1], keep, viewIndex,
                     request, output, visBits);
}

void R_MarkLightUsed(const GfxBspWorld* world, uint32_t light) {
  if (light < world->lightUseCount) {
    // The atomic or keeps a mark that another thread makes in the same word at the same time.
    world->lightUseBits[light >> 5].fetch_or(0x80000000u >> (light & 31), std::memory_order_relaxed);
  }
}

// The lights of a surface's light set: a combined set's lights, or the one light it stands for.
void R_MarkSurfaceLights(const GfxBspWorld* world, uint32_t s) {
  if (!world->lightUseBits) return;
  // Values below the combined count name a combined set, those from it on a single light. With 40
  // combined sets and a first single light of 5, a value of 43 stands for light 43 - 40 + 5 = 8.
  const uint32_t lightSet = static_cast<uint32_t>(world->materialKeys[s][1] >> 6) & GFX_LIGHT_SET_BITS;
  if (lightSet < world->combinedLightSetCount) {
    if (!world->combinedLightSets) return;
    const GfxLightSet& set = world->combinedLightSets[lightSet];
    const int count = std::min<int>(set.count, R_LIGHT_SET_MAX_LIGHTS);
    for (int i = 0; i < count; i++) R_MarkLightUsed(world, set.lights[i]);
    return;
  }
  R_MarkLightUsed(world, lightSet - world->combinedLightSetCount + world->firstSingleLight);
}

GfxBspView* R_RecordView(const void* record) {
  GfxBspView* view;
  // The record holds the view's address as raw bytes; copying them out asks nothing of the
  // record's alignment.
  std::memcpy(&view, record, sizeof(view));
  return view;
}

}  // namespace

// Null clears the hooks. R_WriteRun then drops tessellated runs, while plain ones are still
// written.
void R_SetBspTessHooks(const GfxBspTessHooks* hooks) { s_tess = hooks ? *hooks : GfxBspTessHooks{}; }

// The streams built before this call stay intact until the next call but one gets back to their
// buffer, so their words and keys must not be used after that.
void R_ResetBspStreamBuffer() {
  s_stream = s_stream == &s_streams[0] ? &s_streams[1] : &s_streams[0];
  s_stream->used.store(0, std::memory_order_relaxed);
}

// Counts whole requests rather than words written, and can exceed GFX_BSP_STREAM_WORDS once
// requests overrun.
uint32_t R_GetBspStreamWordsReserved() { return s_stream->used.load(std::memory_order_relaxed); }

// Readers step from header to header by this size, so it has to agree with what R_WriteRun and
// R_FlushTessReplay write.
uint32_t R_BspCmdWords(uint32_t header) {
  const uint32_t type = (header & GFX_CMD_TYPE_BITS) >> GFX_BSP_CMD_TYPE_SHIFT;
  return type == GFX_TESS_ON || type == GFX_TESS_AT_DRAW || type == GFX_TESS_REPLAY ? 3 : 2;
}

// Packs the keys in place, one per command: commands of 2, 3 and 2 words have headers at 0, 2 and
// 5, and their keys move to 0, 1 and 2. R_NextBspDrawGroup looks keys up by word index, so it has
// to read a stream before this call, and a stream can be packed only once.
void R_CloseUpBspStreamKeys(const GfxBspStreamOutput* out) {
  if (!out->words || !out->keys) return;
  auto* keys = const_cast<uint16_t*>(out->keys);
  uint32_t commands = 0;
  for (uint32_t at = 0; at + 1 < out->wordCount; at += R_BspCmdWords(out->words[at])) keys[commands++] = keys[at];
}


// Sorts neighbours into three kinds: always joined, never joined, or neither, where the settings
// decide. A draw-time surface next to an otherwise equal one of type off gets neither bit, since
// they join only when the first resolves to off. The bits have to be built again when the
// surfaces, their keys or tessOffBits change.
void R_BuildBspJoinBits(const GfxBspWorld* world, uint32_t* joins, uint32_t* neverJoins) {
  const uint32_t count = world->surfaceCount;
  if (!count) return;
  // Both arrays need room for a bit per surface in whole words: 32 surfaces take one word, 33 take
  // two.
  std::memset(joins, 0, ((count - 1) / 32 + 1) * sizeof(uint32_t));
  std::memset(neverJoins, 0, ((count - 1) / 32 + 1) * sizeof(uint32_t));
  for (uint32_t s = 1; s < count; s++) {
    const uint64_t* a = world->materialKeys[s - 1];
    const uint64_t* b = world->materialKeys[s];
    const uint32_t bit = 0x80000000u >> (s & 31);
    // Only the tessellation type is resolved by the settings: the rest of the run key is fixed.
    const bool fixedPartsEqual = ((a[0] ^ b[0]) & GFX_KEY_SORT_INDEX_BITS) == 0 &&
                                 ((a[1] ^ b[1]) & GFX_KEY_RUN_HIGH_BITS & ~7ull) == 0;
    if (!fixedPartsEqual || !R_SurfacesJoin(world->surfaces[s - 1], world->surfaces[s])) {
      neverJoins[s >> 5] |= bit;
      continue;
    }
    // Equal raw types resolve alike, a draw-time type by the surface's tessellation-off bit.
    const uint32_t type = static_cast<uint32_t>(b[1] & 7);
    if (type == (a[1] & 7) &&
        (type != GFX_TESS_AT_DRAW || R_SurfaceBit(world->tessOffBits, s - 1) == R_SurfaceBit(world->tessOffBits, s))) {
      joins[s >> 5] |= bit;
    }
  }
}

void R_BuildBspDrawStream(const GfxBspWorld* world, uint32_t first, uint32_t end, const uint32_t* visBits, int viewIndex,
                          uint32_t request, GfxBspStreamOutput* output) {
  end = std::min(end, world->surfaceCount);
  const bool distanceKeys = Dvar_GetBoolByHash(R_DVAR_HASH_DISTANCE_SORT) && R_IsRangeD(world, first, end);
  if (first >= end || distanceKeys) {
    R_BuildRangeStream(world, first, end, [visBits](uint32_t s) { return R_SurfaceBit(visBits, s); }, viewIndex,
                       request, output);
    return;
  }
  // In index order the walk goes from one visible surface to the next.
  auto visit = [&](uint32_t k, uint32_t* s, uint16_t*) {
    *s = first + k;
    return true;
  };
  // The visitor takes whatever it is offered, as the kept-run walk requires; that walk offers only
  // surfaces whose visibility bit is set.
  R_BuildStream(world, end - first, visit, false, viewIndex, request, output, KeptBitRuns{visBits, first, end});
}

// The smaller distance key comes first, then the smaller high key, then the smaller low key.
// Surfaces with the same distance and material keys thus end up side by side.
bool R_CompareSurfaceSortEntries(const GfxBspWorld* world, const GfxSurfaceSortEntry& a, const GfxSurfaceSortEntry& b) {
  if (a.distanceKey != b.distanceKey) return a.distanceKey < b.distanceKey;
  const uint64_t* ka = world->materialKeys[a.surfaceIndex];
  const uint64_t* kb = world->materialKeys[b.surfaceIndex];
  if (ka[1] != kb[1]) return ka[1] < kb[1];
  return ka[0] < kb[0];
}

void R_SetSurfaceDistanceKeys(const GfxBspWorld* world, const float* viewOrigin) {
  const uint32_t first = world->ranges[GFX_BSP_RANGE_D][0], end = world->ranges[GFX_BSP_RANGE_D][1];
  if (!world->sortArray || first >= end || end > world->surfaceCount) return;
  for (uint32_t s = first; s < end; s++) {
    // A surface without the flag keeps 0 and sorts to the front. A sort byte at or above
    // upperSortLimit gives 0xFFFF and goes to the back, and the ones between get a key computed
    // from the view origin.
    uint16_t key = 0;
    if ((world->surfaces[s].flags & GFX_BSP_SURF_DISTANCE_KEY) && world->surfaceCentre && world->materialSortByte) {
      const uint8_t sortByte = world->materialSortByte(world->surfaces[s].material);
      key = sortByte < world->upperSortLimit ? R_ComputeDistanceSortKey(viewOrigin, world->surfaceCentre(s), sortByte)
                                             : 0xFFFF;
    }
    world->sortArray[s] = {key, s};
  }
  // Entries start in surface order, so the surface index as the last tie keeps the sort stable
  // without the memory a stable sort takes.
  std::sort(world->sortArray + first, world->sortArray + end,
            [world](const GfxSurfaceSortEntry& a, const GfxSurfaceSortEntry& b) {
              if (R_CompareSurfaceSortEntries(world, a, b)) return true;
              if (R_CompareSurfaceSortEntries(world, b, a)) return false;
              return a.surfaceIndex < b.surfaceIndex;
            });
}

void R_AddBspCameraRange(const GfxBspWorld* world, uint32_t first, uint32_t end, const uint32_t* visBits,
                         uint32_t request, GfxBspStreamOutput* output) {
  // Clears the order and keys that an earlier distance sort may have left in range D, so this
  // stream comes out in surface order.
  if (Dvar_GetBoolByHash(R_DVAR_HASH_DISTANCE_SORT) && R_IsRangeD(world, first, end)) R_ResetSortEntries(world, first, end);
  R_BuildBspDrawStream(world, first, end, visBits, 0, request, output);
}

void R_BuildBspDrawStreamFromList(const GfxBspWorld* world, const GfxBspSurface* const* list, uint32_t count,
                                  int viewIndex, uint32_t request, GfxBspStreamOutput* output) {
  auto visit = [&](uint32_t k, uint32_t* s, uint16_t*) {
    // The distance from the start of the surface array is the index. A pointer that falls outside
    // the world's surfaces is passed by.
    const ptrdiff_t index = list[k] - world->surfaces;
    if (index < 0 || static_cast<uint64_t>(index) >= world->surfaceCount) return false;
    *s = static_cast<uint32_t>(index);
    return true;
  };
  R_BuildStream(world, count, visit, false, viewIndex, request, output);
}

void R_AddBspDynLightSurfaces(const GfxBspWorld* world, const GfxBspSurface** list, uint32_t count, uint32_t request,
                              GfxBspStreamOutput* output) {
  // Pointers into one array sort in index order, which brings neighbouring surfaces together so
  // that they can share runs. The caller's list is reordered in place.
  std::sort(list, list + count);
  R_BuildBspDrawStreamFromList(world, list, count, 0, request, output);
}

void R_AddBspDynLightSurfacesSorted(const GfxBspWorld* world, const GfxBspSurface** list, uint32_t count,
                                    uint32_t request, GfxBspStreamOutput* output) {
  R_AddBspDynLightSurfaces(world, list, count, request, output);
}

// Returns the number of commands in the group at the reader's position and moves the reader past
// them, or 0 at the end. A caller that needs the group's first word has to note the position
// before the call.
uint32_t R_NextBspDrawGroup(GfxBspDrawGroupReader* reader) {
  const GfxBspDrawStream& st = reader->stream;
  // The length is tested first, so no word past the stream is read.
  auto atEnd = [&](uint32_t at) { return at + 1 >= st.wordCount || st.words[at] == GFX_BSP_STREAM_END; };
  if (atEnd(reader->at)) return 0;
  const uint64_t groupKey = R_CombinedGroupKey(reader->world, st, reader->at);
  uint32_t commands = 0;
  uint32_t at = reader->at;
  for (;;) {
    at += R_BspCmdWords(st.words[at]);
    commands++;
    if (atEnd(at)) break;
    // The mark is a cheap first test, since an unmarked command has the run key of the one before.
    // A marked one may still belong to the group, as when a tessellated run is followed by a
    // draw-time run with the same sort index, light set and distance key.
    if ((st.words[at] & GFX_BSP_CMD_NEW_GROUP) && R_CombinedGroupKey(reader->world, st, at) != groupKey) break;
  }
  reader->at = at;
  return commands;
}

// The set is kept per sort index, so one flagged material brings in all that share its index. The
// highest index, 8191, falls in word 255.
void R_BuildSplitMaterialBits(const GfxBspWorld* world, uint8_t (*materialFlags)(const Material* material),
                              uint32_t* bits) {
  std::memset(bits, 0, GFX_SPLIT_MATERIAL_WORDS * sizeof(uint32_t));
  for (uint32_t s = 0; s < world->surfaceCount; s++) {
    if (!(materialFlags(world->surfaces[s].material) & 0x02)) continue;
    const uint32_t index = R_SurfaceSortIndex(world, s);
    bits[index >> 5] |= 0x80000000u >> (index & 31);
  }
}

void R_UpdateSurfaceImageStreaming(const GfxBspView* view, uint32_t surface) {
  const GfxBspWorld* world = view->world;
  if (!world->surfaceBoxes || !world->materialImages) return;
  const GfxCullBox& box = world->surfaceBoxes[surface];
  uint16_t radius;
  std::memcpy(&radius, box.extra, sizeof(radius));
  const float d[3] = {view->lodOrigin[0] - box.centre[0], view->lodOrigin[1] - box.centre[1],
                      view->lodOrigin[2] - box.centre[2]};
  // The radius is taken off the distance, so the scale reaches 0 at the radius and is negative
  // inside it. A distance of 1124, a radius of 100 and a fovFactor of 16 give 1024 * 16 / 16384 =
  // 1, and a density byte of 8 then asks for 8.
  const float scale = (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - radius) * (view->fovFactor / 16384.0f);
  const GfxBspMaterialImages images = world->materialImages(world->surfaces[surface].material);
  const uint32_t count = std::min<uint32_t>(images.count, GFX_BOX_DENSITY_BYTES);
  for (uint32_t i = 0; i < count; i++) {
    std::atomic<float>* distance = images.distances[i];
    if (!distance) continue;
    // A racy minimum: a lost lower value only streams the image a frame later.
    const float wanted = box.extra[sizeof(radius) + i] * scale;
    if (wanted < distance->load(std::memory_order_relaxed)) distance->store(wanted, std::memory_order_relaxed);
  }
}

// Splits the camera's visible surfaces into two streams by whether an active sun partition sees
// them too. Image streaming and light marks are updated once per visible surface, in a pass of
// their own, so they do not depend on whether the streams have room.
void R_BuildBspDrawStreamCamera(const GfxBspView* view, uint32_t first, uint32_t end, uint32_t request,
                                GfxBspStreamOutput* inside, GfxBspStreamOutput* outside) {
  const GfxBspWorld* world = view->world;
  end = std::min(end, world->surfaceCount);
  if (first >= end) return;
  if (Dvar_GetBoolByHash(R_DVAR_HASH_DISTANCE_SORT) && world->sortArray) {
    if (R_IsRangeD(world, first, end)) {
      // Has to run before the two builds below, which both take their order and keys from the sort
      // array.
      R_SetSurfaceDistanceKeys(world, view->origin);
    } else {
      R_ResetSortEntries(world, first, end);
    }
  }
  const uint32_t* camera = view->cameraBits;
  R_ForEachSetBit(camera, first, end, [&](uint32_t s) {
    R_UpdateSurfaceImageStreaming(view, s);
    R_MarkSurfaceLights(world, s);
    return true;
  });
  // With no active partition inPartition is false for every surface, and all of them go to the
  // outside stream.
  const uint32_t partitions = std::min<uint32_t>(view->activePartitions, GFX_VIEW_SUN_PARTITIONS);
  auto inPartition = [view, partitions](uint32_t s) {
    for (uint32_t p = 0; p < partitions; p++) {
      if (R_SurfaceBit(view->partitionBits[p], s)) return true;
    }
    return false;
  };
  R_BuildRangeStream(world, first, end, [&](uint32_t s) { return R_SurfaceBit(camera, s) && inPartition(s); }, 0,
                     request, inside, camera);
  R_BuildRangeStream(world, first, end, [&](uint32_t s) { return R_SurfaceBit(camera, s) && !inPartition(s); }, 0,
                     request, outside, camera);
}

void R_BuildBspShadowStream(const GfxBspWorld* world, const uint32_t* visBits, int viewIndex, uint32_t request,
                            GfxBspStreamOutput* output) {
  R_BuildCasterRange(world, visBits, nullptr, SPLIT_ANY, viewIndex, request, output);
}

// With inSet true the stream takes the casters whose sort index is in the split set, with false
// the others, so a pair of calls covers each visible caster once.
void R_BuildBspShadowStreamSplit(const GfxBspWorld* world, const uint32_t* visBits, bool inSet, int viewIndex,
                                 uint32_t request, GfxBspStreamOutput* output) {
  R_BuildCasterRange(world, visBits, nullptr, R_Split(inSet), viewIndex, request, output);
}

void R_BuildBspShadowStreamMasked(const GfxBspWorld* world, const uint32_t* visBits, const uint32_t* casterMask,
                                  int viewIndex, uint32_t request, GfxBspStreamOutput* output) {
  R_BuildCasterRange(world, visBits, casterMask, SPLIT_ANY, viewIndex, request, output);
}

void R_BuildBspShadowStreamMaskedSplit(const GfxBspWorld* world, const uint32_t* visBits, const uint32_t* casterMask,
                                       bool inSet, int viewIndex, uint32_t request, GfxBspStreamOutput* output) {
  R_BuildCasterRange(world, visBits, casterMask, R_Split(inSet), viewIndex, request, output);
}

// A list stream has no visibility test: every caster in the list is taken, in list order.
void R_BuildBspShadowStreamFromList(const GfxBspWorld* world, const uint32_t* surfaces, uint32_t count, int viewIndex,
                                    uint32_t request, GfxBspStreamOutput* output) {
  R_BuildIndexListStream(world, surfaces, count, [world](uint32_t s) { return R_KeepCaster(world, s, SPLIT_ANY); },
                         viewIndex, request, output);
}

void R_BuildBspShadowStreamFromListSplit(const GfxBspWorld* world, const uint32_t* surfaces, uint32_t count, bool inSet,
                                         int viewIndex, uint32_t request, GfxBspStreamOutput* output) {
  const SplitSense split = R_Split(inSet);
  R_BuildIndexListStream(world, surfaces, count, [world, split](uint32_t s) { return R_KeepCaster(world, s, split); },
                         viewIndex, request, output);
}

// Null means that no mask applies, and the sun streams then go by visibility alone.
const uint32_t* R_SunCasterMask(const GfxBspView* view) {
  const GfxBspWorld* world = view->world;
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_STATIC_CASTER_MASK) || view->casterMaskOff) return nullptr;
  const uint32_t light = view->activePrimaryLight;
  if (Dvar_GetBoolByHash(R_DVAR_HASH_PER_LIGHT_LISTS) && world->lightCasterMasks && world->lightCasterMaskCount &&
      light >= 1 && light <= world->staticLightCount) {
    // Light 1 uses mask 0. Lights beyond the number of masks share the last one: with 4 masks,
    // light 6 uses mask 3.
    const uint32_t mask = std::min(world->lightCasterMaskCount, light) - 1;
    return world->lightCasterMasks + static_cast<size_t>(mask) * world->lightCasterMaskStride;
  }
  return world->defaultCasterMask;
}

void R_AddBspWorkerCmd(const void* record) {
  GfxBspView* view = R_RecordView(record);
  if (!view || !view->world) return;
  const GfxBspWorld* world = view->world;
  R_BuildBspDrawStreamCamera(view, world->ranges[GFX_BSP_RANGE_A][0], world->ranges[GFX_BSP_RANGE_A][1],
                             GFX_CAMERA_REQUESTS[0], &view->lists[GFX_BSP_LIST_CAMERA_INSIDE][0],
                             &view->lists[GFX_BSP_LIST_CAMERA_OUTSIDE][0]);
  for (int r = GFX_BSP_RANGE_B; r <= GFX_BSP_RANGE_D; r++) {
    GfxBspStreamOutput* list = view->lists[GFX_BSP_LIST_RANGE_B + r - GFX_BSP_RANGE_B];
    R_BuildBspDrawStreamCamera(view, world->ranges[r][0], world->ranges[r][1], GFX_CAMERA_REQUESTS[r], &list[0],
                               &list[1]);
  }
}

void R_AddBspSunWorkerCmd(const void* record) {
  GfxBspView* view = R_RecordView(record);
  if (!view || !view->world) return;
  const GfxBspWorld* world = view->world;
  const uint32_t* mask = R_SunCasterMask(view);
  // The first partition's cell count decides for all partitions whether the cache is in use.
  const bool cells = view->useSunCache && view->cellCounts[0] >= 1;
  const uint32_t partitions = std::min<uint32_t>(view->activePartitions, GFX_VIEW_SUN_PARTITIONS);
  for (uint32_t p = 0; p < partitions; p++) {
    const uint32_t request = p == 0 ? GFX_SUN_REQUEST_FIRST : GFX_SUN_REQUEST_OTHER;
    const int viewIndex = static_cast<int>(p) + 1;
    GfxBspStreamOutput* out = &view->lists[GFX_BSP_LIST_SUN + p][0];
    const uint32_t* bits = view->partitionBits[p];
    if (cells) {
      // While cells are in use a partition's stream keeps only the materials of the split set.
      if (mask) R_BuildBspShadowStreamMaskedSplit(world, bits, mask, true, viewIndex, request, out);
      else R_BuildBspShadowStreamSplit(world, bits, true, viewIndex, request, out);
    } else {
      if (mask) R_BuildBspShadowStreamMasked(world, bits, mask, viewIndex, request, out);
      else R_BuildBspShadowStream(world, bits, viewIndex, request, out);
    }
  }
  if (!cells) return;
  // The cells being rebuilt take the materials the partitions' streams leave out.
  for (uint32_t p = 0; p < partitions; p++) {
    const uint32_t request = p == 0 ? GFX_SUN_REQUEST_FIRST : GFX_SUN_REQUEST_OTHER;
    const uint32_t count = std::min<uint32_t>(view->cellCounts[p], GFX_SUN_CACHE_CELLS);
    for (uint32_t j = 0; j < count; j++) {
      // A cell without its rebuild flag gets no stream, and its list is left untouched.
      if (!view->cellRebuild[p][j]) continue;
      const uint32_t cell = GFX_SUN_CACHE_CELLS * p + j;
      const int viewIndex = GFX_TESS_VIEW_SUN_CELL + static_cast<int>(cell);
      GfxBspStreamOutput* out = &view->lists[GFX_BSP_LIST_SUN_CELL + cell][0];
      if (mask) R_BuildBspShadowStreamMaskedSplit(world, view->cellBits[p][j], mask, false, viewIndex, request, out);
      else R_BuildBspShadowStreamSplit(world, view->cellBits[p][j], false, viewIndex, request, out);
    }
  }
}

static const GfxBspWorld* s_bspWorld;
// Keeps the pointer, not a copy, so the world has to outlive its use through R_GetBspWorld.
void R_SetBspWorld(const GfxBspWorld* world) { s_bspWorld = world; }
const GfxBspWorld* R_GetBspWorld() { return s_bspWorld; }

void R_BindBspWorkerCmds() {
  R_SetWorkerCmdHandler(WRKCMD_ADD_BSP, R_AddBspWorkerCmd);
  R_SetWorkerCmdHandler(WRKCMD_ADD_BSP_SUN, R_AddBspSunWorkerCmd);
}

// A cached light is drawn in two parts: surfaces outside the split set go to the cached list, and
// only when a redraw is due, while those in the set go to the per-frame list on each call. An
// uncached light puts all its casters in the per-frame list.
void R_AddBspSpotShadowSurfaces(GfxBspView* view, int spot, uint32_t primaryLight) {
  const GfxBspWorld* world = view->world;
  if (!world || spot < 0 || spot >= GFX_VIEW_SPOT_SHADOWS) return;
  const GfxBspLightSurfaces* record = R_SpotLightSurfaces(world, primaryLight);
  if (!record) return;
  const GfxBspLightSurfaces& light = *record;
  // The list's index also serves as the tessellation view index, so the two numberings have to
  // stay in step.
  const int viewIndex = GFX_BSP_LIST_SPOT + spot;
  GfxBspStreamOutput* perFrame = &view->lists[GFX_BSP_LIST_SPOT + spot][0];
  if (view->cachesSpotShadows && view->spotCached[spot]) {
    if (view->spotRedraw[spot]) {
      R_BuildBspShadowStreamFromListSplit(world, light.surfaces, light.surfaceCount, false, viewIndex, GFX_SPOT_REQUEST,
                                          &view->lists[GFX_BSP_LIST_SPOT_CACHED + spot][0]);
    }
    R_BuildBspShadowStreamFromListSplit(world, light.surfaces, light.surfaceCount, true, viewIndex, GFX_SPOT_REQUEST,
                                        perFrame);
    return;
  }
  R_BuildBspShadowStreamFromList(world, light.surfaces, light.surfaceCount, viewIndex, GFX_SPOT_REQUEST, perFrame);
}

// The override table is used only while its setting is on and the world has one. Both tables are
// bounded by the same count, so they need equally many entries. A light past the count, or a
// missing table, gives null.
const GfxBspLightSurfaces* R_SpotLightSurfaces(const GfxBspWorld* world, uint32_t primaryLight) {
  const GfxBspLightSurfaces* table =
      Dvar_GetBoolByHash(R_DVAR_HASH_PER_LIGHT_LISTS) && world->spotLightOverrides ? world->spotLightOverrides
                                                                                  : world->spotLights;
  return table && primaryLight < world->spotLightCount ? &table[primaryLight] : nullptr;
}
