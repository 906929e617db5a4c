#include "render/frontend/r_bsp_stream.h"

#include <algorithm>
#include <atomic>

#include "core/config/dvar.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr int R_WARN_SURF_LIST_FULL = 24;
constexpr uint32_t GFX_BSP_WINDOW_SPARE = 6;  // never written by commands: room for the terminator
constexpr uint32_t R_DVAR_HASH_DISTANCE_SORT = 0xA373E220;
constexpr uint32_t R_DVAR_HASH_TESSELLATION = 0xDF9A1737;
constexpr uint32_t R_DVAR_HASH_DRAW_TIME_TESSELLATION = 0x24B9687A;
constexpr int GFX_TESSELLATION_OFF = 0;
constexpr uint64_t GFX_KEY_SORT_INDEX_BITS = 0x1FFFull << 50;
constexpr int GFX_KEY_DISTANCE_SHIFT = 30;
constexpr uint64_t GFX_KEY_DISTANCE_BITS = 0xFFFFull << GFX_KEY_DISTANCE_SHIFT;
constexpr uint64_t GFX_KEY_RUN_HIGH_BITS = 0x7ull | 0xFFFFC0ull | GFX_KEY_DISTANCE_BITS;
constexpr uint32_t GFX_CMD_TYPE_BITS = 0x7u << GFX_BSP_CMD_TYPE_SHIFT;

struct BspStreamBuffer {
  uint32_t words[GFX_BSP_STREAM_WORDS];
  uint16_t keys[GFX_BSP_STREAM_WORDS];
  std::atomic<uint32_t> used;
};
BspStreamBuffer s_stream;
GfxBspTessHooks s_tess;

bool R_SurfaceBit(const uint32_t* bits, uint32_t s) { return bits && (bits[s >> 5] & (0x80000000u >> (s & 31))); }

bool R_TakesTess(uint32_t type) { return type == GFX_TESS_ON || type == GFX_TESS_AT_DRAW; }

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
  bool full;
  bool wroteAny;
  uint64_t lastKey[2];
  uint32_t blockStart;  // UINT32_MAX: no draw-time block open
  uint16_t blockKey;
};

void R_StreamFull(BspWriter* w) {
  if (!w->full) R_WarnRateLimited(R_WARN_SURF_LIST_FULL);
  w->full = true;
}

uint32_t R_CmdWords(uint32_t header) {
  const uint32_t type = (header & GFX_CMD_TYPE_BITS) >> GFX_BSP_CMD_TYPE_SHIFT;
  return type == GFX_TESS_ON || type == GFX_TESS_AT_DRAW || type == GFX_TESS_REPLAY ? 3 : 2;
}

// The block of draw-time commands again, as replayed copies.
void R_FlushTessReplay(BspWriter* w) {
  if (w->blockStart == UINT32_MAX) return;
  const uint32_t blockEnd = w->at;
  bool firstCopy = true;
  for (uint32_t p = w->blockStart; p < blockEnd;) {
    const uint32_t n = R_CmdWords(w->words[p]);
    if (w->at + n > w->end) {
      R_StreamFull(w);
      break;
    }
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

void R_WriteRun(BspWriter* w, const BspRun& run, int viewIndex) {
  if (w->full) return;
  // A draw-time block ends at a run of another type or another distance key.
  if (w->blockStart != UINT32_MAX && (run.type != GFX_TESS_AT_DRAW || run.distanceKey != w->blockKey)) {
    R_FlushTessReplay(w);
    if (w->full) return;
  }
  const uint32_t n = R_TakesTess(run.type) ? 3 : 2;
  if (w->at + n > w->end) {
    R_StreamFull(w);
    return;
  }
  uint32_t offset = 0;
  if (n == 3) {
    const uint32_t level = s_tess.level ? s_tess.level(viewIndex, run.first, run.count) : 0;
    if (!s_tess.allocFactors || !s_tess.allocFactors(level, run.first, run.count, &offset) || !s_tess.addCmd ||
        !s_tess.addCmd(viewIndex, level, run.first, run.count, offset)) {
      return;
    }
  }
  uint32_t header = (run.count - 1) | run.type << GFX_BSP_CMD_TYPE_SHIFT;
  if (w->wroteAny && (run.key[0] != w->lastKey[0] || run.key[1] != w->lastKey[1])) header |= GFX_BSP_CMD_NEW_GROUP;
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

uint32_t R_ResolveTessType(const GfxBspWorld* world, uint32_t s, uint32_t type) {
  if (type != GFX_TESS_AT_DRAW) return type;
  if (Dvar_GetIntByHash(R_DVAR_HASH_TESSELLATION) == GFX_TESSELLATION_OFF) return GFX_TESS_OFF;
  if (Dvar_GetBoolByHash(R_DVAR_HASH_DRAW_TIME_TESSELLATION)) return GFX_TESS_AT_DRAW;
  return R_SurfaceBit(world->tessOffBits, s) ? GFX_TESS_OFF : GFX_TESS_ON;
}

}  // namespace

void R_SetBspTessHooks(const GfxBspTessHooks* hooks) { s_tess = hooks ? *hooks : GfxBspTessHooks{}; }

void R_ResetBspStreamBuffer() { s_stream.used.store(0, std::memory_order_relaxed); }

uint32_t R_GetBspStreamWordsReserved() { return s_stream.used.load(std::memory_order_relaxed); }

void R_BuildBspDrawStream(const GfxBspWorld* world, uint32_t first, uint32_t end, const uint32_t* visBits, int viewIndex,
                          uint32_t request, GfxBspStreamOutput* output) {
  end = std::min(end, world->surfaceCount);
  if (first >= end) return;
  const uint32_t old = s_stream.used.fetch_add(request, std::memory_order_relaxed);
  if (old >= GFX_BSP_STREAM_WORDS) return;
  const uint32_t window = std::min(request, GFX_BSP_STREAM_WORDS - old);
  BspWriter w = {};
  w.words = s_stream.words + old;
  w.keys = s_stream.keys + old;
  w.end = window > GFX_BSP_WINDOW_SPARE ? window - GFX_BSP_WINDOW_SPARE : 0;
  w.blockStart = UINT32_MAX;
  const bool distanceKeys = Dvar_GetBoolByHash(R_DVAR_HASH_DISTANCE_SORT) && world->sortArray &&
                            first == world->rangeD[0] && end == world->rangeD[1];
  BspRun run = {};
  const GfxBspSurface* prev = nullptr;
  for (uint32_t k = first; k < end && !w.full; k++) {
    uint32_t s = k;
    uint16_t distanceKey = 0;
    if (distanceKeys) {
      s = world->sortArray[k].surfaceIndex;
      distanceKey = world->sortArray[k].distanceKey;
      if (s >= world->surfaceCount) continue;
    }
    if (!R_SurfaceBit(visBits, s)) continue;
    const GfxBspSurface& surface = world->surfaces[s];
    uint64_t lo = world->materialKeys[s][0], hi = world->materialKeys[s][1];
    const uint32_t type = R_ResolveTessType(world, s, static_cast<uint32_t>(hi & 7));
    if (distanceKeys) hi = (hi & ~GFX_KEY_DISTANCE_BITS) | uint64_t{distanceKey} << GFX_KEY_DISTANCE_SHIFT;
    const uint64_t key[2] = {lo & GFX_KEY_SORT_INDEX_BITS, ((hi & ~7ull) | type) & GFX_KEY_RUN_HIGH_BITS};
    const bool joins = prev && surface.firstIndex == prev->firstIndex + 3u * prev->triCount &&
                       surface.secondWord == prev->secondWord && surface.mergeWord == prev->mergeWord &&
                       key[0] == run.key[0] && key[1] == run.key[1];
    if (joins) {
      run.count++;
    } else {
      if (prev) R_WriteRun(&w, run, viewIndex);
      run = {s, 1, type, distanceKey, {key[0], key[1]}};
    }
    prev = &surface;
  }
  if (prev) R_WriteRun(&w, run, viewIndex);
  R_FlushTessReplay(&w);
  if (!w.wroteAny) return;
  // The spare words hold the terminator whatever stopped the stream.
  w.words[w.at++] = GFX_BSP_STREAM_END;
  *output = {w.at, w.words, w.keys};
}
