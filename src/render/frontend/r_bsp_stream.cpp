#include "render/frontend/r_bsp_stream.h"

#include <algorithm>
#include <atomic>

#include "core/config/dvar.h"
#include "render/backend/r_light_set.h"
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

// The block of draw-time commands again, as replayed copies.
void R_FlushTessReplay(BspWriter* w) {
  if (w->blockStart == UINT32_MAX) return;
  const uint32_t blockEnd = w->at;
  bool firstCopy = true;
  for (uint32_t p = w->blockStart; p < blockEnd;) {
    const uint32_t n = R_BspCmdWords(w->words[p]);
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

// The builders' common walk: visit(k, &surface, &distanceKey) gives the k-th surface to take,
// or false to pass it by.
template <typename Visit>
void R_BuildStream(const GfxBspWorld* world, uint32_t count, Visit visit, bool distanceKeys, int viewIndex,
                   uint32_t request, GfxBspStreamOutput* output) {
  if (count == 0) return;
  const uint32_t old = s_stream.used.fetch_add(request, std::memory_order_relaxed);
  if (old >= GFX_BSP_STREAM_WORDS) return;
  const uint32_t window = std::min(request, GFX_BSP_STREAM_WORDS - old);
  BspWriter w = {};
  w.words = s_stream.words + old;
  w.keys = s_stream.keys + old;
  w.end = window > GFX_BSP_WINDOW_SPARE ? window - GFX_BSP_WINDOW_SPARE : 0;
  w.blockStart = UINT32_MAX;
  BspRun run = {};
  const GfxBspSurface* prev = nullptr;
  for (uint32_t k = 0; k < count && !w.full; k++) {
    uint32_t s = 0;
    uint16_t distanceKey = 0;
    if (!visit(k, &s, &distanceKey)) continue;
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

bool R_IsRangeD(const GfxBspWorld* world, uint32_t first, uint32_t end) {
  return world->sortArray && first == world->rangeD[0] && end == world->rangeD[1] && end <= world->surfaceCount;
}

void R_ResetSortEntries(const GfxBspWorld* world, uint32_t first, uint32_t end) {
  for (uint32_t k = first; k < end; k++) world->sortArray[k] = {0, k};
}

uint64_t R_CombinedGroupKey(const GfxBspWorld* world, const GfxBspDrawStream& stream, uint32_t at) {
  const uint32_t header = stream.words[at];
  const uint32_t first = stream.words[at + 1];
  const uint32_t type = (header & GFX_CMD_TYPE_BITS) >> GFX_BSP_CMD_TYPE_SHIFT;
  const uint64_t lo = first < world->surfaceCount ? world->materialKeys[first][0] : 0;
  const uint64_t hi = first < world->surfaceCount ? world->materialKeys[first][1] : 0;
  const uint64_t untessellated = type == GFX_TESS_OFF || type == GFX_TESS_REPLAY ? 0x1000000ull : 0;
  return ((uint64_t{stream.keys[at]} << 42) | (hi & 0xFFFFC0ull) | untessellated) * 64 | ((lo >> 16) & 0x7FFC00000000ull);
}

}  // namespace

void R_SetBspTessHooks(const GfxBspTessHooks* hooks) { s_tess = hooks ? *hooks : GfxBspTessHooks{}; }

void R_ResetBspStreamBuffer() { s_stream.used.store(0, std::memory_order_relaxed); }

uint32_t R_GetBspStreamWordsReserved() { return s_stream.used.load(std::memory_order_relaxed); }

uint32_t R_BspCmdWords(uint32_t header) {
  const uint32_t type = (header & GFX_CMD_TYPE_BITS) >> GFX_BSP_CMD_TYPE_SHIFT;
  return type == GFX_TESS_ON || type == GFX_TESS_AT_DRAW || type == GFX_TESS_REPLAY ? 3 : 2;
}

void R_BuildBspDrawStream(const GfxBspWorld* world, uint32_t first, uint32_t end, const uint32_t* visBits, int viewIndex,
                          uint32_t request, GfxBspStreamOutput* output) {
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
    return R_SurfaceBit(visBits, *s);
  };
  R_BuildStream(world, end - first, visit, distanceKeys, viewIndex, request, output);
}

bool R_CompareSurfaceSortEntries(const GfxBspWorld* world, const GfxSurfaceSortEntry& a, const GfxSurfaceSortEntry& b) {
  if (a.distanceKey != b.distanceKey) return a.distanceKey < b.distanceKey;
  const uint64_t* ka = world->materialKeys[a.surfaceIndex];
  const uint64_t* kb = world->materialKeys[b.surfaceIndex];
  if (ka[1] != kb[1]) return ka[1] < kb[1];
  return ka[0] < kb[0];
}

void R_SetSurfaceDistanceKeys(const GfxBspWorld* world, const float* viewOrigin) {
  const uint32_t first = world->rangeD[0], end = world->rangeD[1];
  if (!world->sortArray || first >= end || end > world->surfaceCount) return;
  for (uint32_t s = first; s < end; s++) {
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
  if (Dvar_GetBoolByHash(R_DVAR_HASH_DISTANCE_SORT) && R_IsRangeD(world, first, end)) R_ResetSortEntries(world, first, end);
  R_BuildBspDrawStream(world, first, end, visBits, 0, request, output);
}

void R_BuildBspDrawStreamFromList(const GfxBspWorld* world, const GfxBspSurface* const* list, uint32_t count,
                                  int viewIndex, uint32_t request, GfxBspStreamOutput* output) {
  auto visit = [&](uint32_t k, uint32_t* s, uint16_t*) {
    const ptrdiff_t index = list[k] - world->surfaces;
    if (index < 0 || static_cast<uint64_t>(index) >= world->surfaceCount) return false;
    *s = static_cast<uint32_t>(index);
    return true;
  };
  R_BuildStream(world, count, visit, false, viewIndex, request, output);
}

void R_AddBspDynLightSurfaces(const GfxBspWorld* world, const GfxBspSurface** list, uint32_t count, uint32_t request,
                              GfxBspStreamOutput* output) {
  std::sort(list, list + count);
  R_BuildBspDrawStreamFromList(world, list, count, 0, request, output);
}

void R_AddBspDynLightSurfacesSorted(const GfxBspWorld* world, const GfxBspSurface** list, uint32_t count,
                                    uint32_t request, GfxBspStreamOutput* output) {
  R_AddBspDynLightSurfaces(world, list, count, request, output);
}

uint32_t R_NextBspDrawGroup(GfxBspDrawGroupReader* reader) {
  const GfxBspDrawStream& st = reader->stream;
  auto atEnd = [&](uint32_t at) { return at + 1 >= st.wordCount || st.words[at] == GFX_BSP_STREAM_END; };
  if (atEnd(reader->at)) return 0;
  const uint64_t groupKey = R_CombinedGroupKey(reader->world, st, reader->at);
  uint32_t commands = 0;
  uint32_t at = reader->at;
  for (;;) {
    at += R_BspCmdWords(st.words[at]);
    commands++;
    if (atEnd(at)) break;
    if ((st.words[at] & GFX_BSP_CMD_NEW_GROUP) && R_CombinedGroupKey(reader->world, st, at) != groupKey) break;
  }
  reader->at = at;
  return commands;
}
