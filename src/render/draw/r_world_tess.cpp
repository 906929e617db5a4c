/*
 * Picks tessellation levels for runs of world surfaces, has a compute pass write their factors and
 * draw arguments, and binds the results for drawing. Through the installed hooks a run gets a
 * level, a reserved stretch of the frame's compute buffer and a queued command.
 * R_BspTessFactorsCmd later walks those commands, writing headers first and factors second, and
 * the drawing functions address the same stretch by its offset. Views, constant buffers and the
 * subdomain table live in s_wt; the views and the main view scale must be set before levels are
 * asked for, or runs fall back to level 0.
 */
#include "render/draw/r_world_tess.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_gpu_resources.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr uint32_t kDvarMaxTessellation = 0x466B1C5F;
constexpr uint32_t kHullSubdomainSlot = 5;
constexpr uint32_t kHullPatchSlot = 8;
constexpr uint32_t kHullFactorsSlot = 0;  // hull resource slot of the compute buffer
// The device has four compute constant slots (its pushed set is full): the headers take the
// single run's slot 3, free until the triangle pass.
constexpr int kHeadersSlot = 3;
constexpr int kMappingFloats = R_SUBDOMAIN_MAPPING_BYTES / 4;

// The sub-triangle patterns: a byte of 64 or more opens a pattern (levels in bits 4-5, 2-3,
// 0-1), three corner bytes follow per sub-triangle, 255 ends.
constexpr uint8_t kDescriptor[] = {
    64,  56, 7,  0,  80,  56, 36, 0,  36,  7,  0,  84,  56, 36, 0,  36,  4,  0,  36,  7,  4,  85,  56, 36,
    32,  32, 36, 4,  32,  4,  0,  36, 7,   4,  96, 56,  42, 0,  42, 21,  0,  21, 7,   0,  100, 56, 42, 0,
    42,  4,  0,  42, 21,  4,  21, 7,  4,   101, 56, 42,  32, 42, 4,  32,  32, 4,  0,   42, 21,  4,  21, 7,
    4,   104, 56, 42, 0,   42, 2,  0,  42,  21, 2,  21,  5,  2,  21, 7,   5,  105, 56, 42, 32,  42, 2,  32,
    32,  2,  0,  42, 21,  2,  21, 5,  2,   21, 7,  5,   106, 56, 42, 40,  42, 18, 40, 40, 18,  16, 16, 18,
    2,   16, 2,  0,  42,  21, 18, 21, 5,   18, 18, 5,   2,  21, 7,  5,   112, 56, 49, 0,  49,  36, 0,  36,
    14,  0,  14, 7,  0,   116, 56, 49, 0,   49, 36, 0,   36, 4,  0,  36,  14, 4,  14, 7,  4,   117, 56, 49,
    32,  49, 36, 32, 32,  36, 0,  36, 4,   0,  36, 14,  4,  14, 7,  4,   120, 56, 49, 0,  49,  2,  0,  49,
    36,  2,  36, 5,  2,   36, 14, 5,  14,  7,  5,  121, 56, 49, 32, 49,  2,  32, 32, 2,  0,   49, 36, 2,
    36,  5,  2,  36, 14,  5,  14, 7,  5,   122, 56, 49, 40, 49, 18, 40,  40, 18, 16, 16, 18,  2,  16, 2,
    0,   49, 36, 18, 36,  14, 18, 14, 5,   18, 5,  2,   18, 14, 7,  5,   124, 56, 49, 0,  49,  1,  0,  49,
    36,  1,  36, 4,  1,   36, 14, 4,  14,  6,  4,  14,  7,  6,  125, 56, 49,  32, 49, 1,  32,  32, 1,  0,
    49,  36, 1,  36, 4,   1,  36, 14, 4,   14, 6,  4,   14, 7,  6,  126, 56,  49, 40, 49, 25,  40, 40, 25,
    16,  16, 25, 1,  16,  1,  0,  49, 36,  25, 36, 4,   25, 4,  1,  25,  36,  14, 4,  14, 6,   4,  14, 7,
    6,   127, 56, 49, 48, 49, 18, 48, 48,  18, 32, 32,  18, 8,  8,  18,  1,   8,  1,  0,  49,  36, 18, 36,
    14,  18, 14, 6,  18,  6,  4,  18, 4,   1,  18, 14,  7,  6,  255,
};
constexpr int kPositions[8] = {0, 6, 8, 9, 12, 16, 18, 24};  // in 24ths

// The matrices and origin mean something only while set is true; clearing the views drops the flag
// and leaves the old numbers behind.
struct TessViewSlot {
  GfxMatrix viewProjection;
  GfxMatrix projection;
  float origin[3];
  float size;
  bool set;
};

struct TessPattern {
  int a, b, c;
  // Points into kDescriptor, so the pattern owns nothing.
  const uint8_t* triangles;  // three corner bytes each
  int count;
};

struct WorldTessGlobals {
  TessViewSlot views[R_TESS_VIEW_COUNT];
  float mainViewScale;
  // Built once and kept on the CPU, so the buffer can be created again after a device release
  // without decoding the patterns a second time.
  float mapping[kMappingFloats];
  bool mappingBuilt;
  GpuBuffer* mappingBuffer;
  GpuBuffer* headers;
  GpuBuffer* global;
  GpuBuffer* batch;
  GpuBuffer* single;
  GpuBuffer* patch;
};
WorldTessGlobals s_wt;

// Subdomain mapping

void R_DecodeCorner(uint8_t byte, int out[3]) {
  // Two 3-bit fields pick the first two barycentric coordinates, and the third is what is left of
  // 24. Fields 1 and 2 give 6 and 8, so the third is 10.
  out[0] = kPositions[(byte >> 3) & 7];
  out[1] = kPositions[byte & 7];
  out[2] = 24 - out[0] - out[1];
}

void R_WriteMappingEntry(const TessPattern& p, int x, int y, int z, int d, int r, int f) {
  // The three levels, each 0 to 3, select a pair of entries, and d and f together pick one of the
  // pair. Levels 1, 2, 3 with d = 1 give entry 55 when f is 0 and entry 54 when f is 1.
  const int entry = (((x * 4 + y) * 4 + z) * 2 + d) ^ f;
  float* e = s_wt.mapping + entry * R_SUBDOMAIN_MAPPING_VECTORS * 4;
  memset(e, 0, R_SUBDOMAIN_MAPPING_VECTORS * 16);
  // r turns the pattern round the triangle and f mirrors it by swapping u and v. Corners 1 and 2
  // are swapped below as well when f is set; the two reversals cancel, so the sub-triangle keeps
  // its winding.
  const int u = f ? r : (r + 2) % 3;
  const int v = f ? (r + 2) % 3 : r;
  for (int t = 0; t < p.count; t++) {
    int k0[3], k1[3], k2[3];
    R_DecodeCorner(p.triangles[3 * t], k0);
    R_DecodeCorner(p.triangles[3 * t + (f ? 2 : 1)], k1);
    R_DecodeCorner(p.triangles[3 * t + (f ? 1 : 2)], k2);
    // Each sub-triangle takes two vectors, one for u and one for v, so a pattern may hold at most
    // R_SUBDOMAIN_MAPPING_VECTORS / 2 of them. Each vector holds two edges and a base: weights (0,
    // 0) give corner k1, (1, 0) give k2 and (0, 1) give k0.
    float* vec = e + 8 * t;
    vec[0] = static_cast<float>(k2[u] - k1[u]) / 24.0f;
    vec[1] = static_cast<float>(k0[u] - k1[u]) / 24.0f;
    vec[2] = static_cast<float>(k1[u]) / 24.0f;
    // Tells a written sub-triangle from the unused ones, which the memset left at 0.
    vec[3] = 1.0f;
    vec[4] = static_cast<float>(k2[v] - k1[v]) / 24.0f;
    vec[5] = static_cast<float>(k0[v] - k1[v]) / 24.0f;
    vec[6] = static_cast<float>(k1[v]) / 24.0f;
    vec[7] = 0.0f;
  }
}

void R_WritePattern(const TessPattern& p) {
  const int a = p.a, b = p.b, c = p.c;
  // Counts the neighbouring levels that differ: 0 when all three are equal, so that turning or
  // mirroring the levels yields no new triple to write.
  const int n = (a != b) + (b != c);
  R_WriteMappingEntry(p, a, b, c, 1, 0, 0);
  if (n >= 1) {
    R_WriteMappingEntry(p, b, c, a, 1, 1, 0);
    R_WriteMappingEntry(p, c, a, b, 1, 2, 0);
  }
  if (n >= 2) {
    R_WriteMappingEntry(p, b, a, c, 1, 0, 1);
    R_WriteMappingEntry(p, c, b, a, 1, 1, 1);
    R_WriteMappingEntry(p, a, c, b, 1, 2, 1);
  }
  // This part fills the other entry of each pair. Equal levels reuse the pattern unchanged, while
  // two equal neighbours use its mirror image, with r chosen to bring the levels back into the
  // same order. Levels 1, 1, 0 thus fill six entries: three rotations, two entries each.
  if (a == b && b == c) {
    R_WriteMappingEntry(p, a, b, c, 0, 0, 0);
  } else if (a == b) {
    R_WriteMappingEntry(p, a, b, c, 1, 0, 1);
    R_WriteMappingEntry(p, b, c, a, 1, 2, 1);
    R_WriteMappingEntry(p, c, a, b, 1, 1, 1);
  } else if (b == c) {
    R_WriteMappingEntry(p, a, b, c, 1, 2, 1);
    R_WriteMappingEntry(p, b, c, a, 1, 1, 1);
    R_WriteMappingEntry(p, c, a, b, 1, 0, 1);
  } else {
    // With no equal neighbours, the three rotations and three mirrored orders are written again
    // with d = 0, which lands them in the entries the calls above did not touch.
    R_WriteMappingEntry(p, a, b, c, 0, 0, 0);
    R_WriteMappingEntry(p, b, c, a, 0, 1, 0);
    R_WriteMappingEntry(p, c, a, b, 0, 2, 0);
    R_WriteMappingEntry(p, b, a, c, 0, 0, 1);
    R_WriteMappingEntry(p, c, b, a, 0, 1, 1);
    R_WriteMappingEntry(p, a, c, b, 0, 2, 1);
  }
}

void R_BuildSubdomainMapping() {
  memset(s_wt.mapping, 0, sizeof(s_wt.mapping));
  size_t at = 0;
  while (at < sizeof(kDescriptor) && kDescriptor[at] != 255) {
    const uint8_t open = kDescriptor[at++];
    TessPattern p = {(open >> 4) & 3, (open >> 2) & 3, open & 3, kDescriptor + at, 0};
    // An opening byte and the closing 255 are both 64 or more, so either one ends the pattern. The
    // bound on at + 2 keeps a cut-off corner triple from being counted.
    while (at + 2 < sizeof(kDescriptor) && kDescriptor[at] < 64) {
      p.count++;
      at += 3;
    }
    R_WritePattern(p);
  }
  s_wt.mappingBuilt = true;
}

// Levels and reservations

const GfxWorldSurface* R_TessSurface(const GfxDrawWorld* world, uint32_t index) {
  // Null stands for no world or an index past its end. Callers that walk a run stop at the first
  // null, so a run reaching past the array is cut short.
  return world && world->surfaces && index < world->surfaceCount ? &world->surfaces[index] : nullptr;
}

bool R_TessViewOf(int viewIndex, GfxTessellationView* out) {
  if (viewIndex < 0 || viewIndex >= R_TESS_VIEW_COUNT || !s_wt.views[viewIndex].set) return false;
  // The matrices are handed out as pointers into the slot and the origin as a copy, so the result
  // should be used before the slot is set again.
  const TessViewSlot& slot = s_wt.views[viewIndex];
  *out = {&slot.viewProjection, &slot.projection, {slot.origin[0], slot.origin[1], slot.origin[2]}};
  return true;
}

bool R_TessEnabled(const GfxDrawWorld* world) {
  // R_ClearTessViews zeroes the scale, so tessellation stays off until R_SetMainViewTessScale
  // gives a positive one.
  return world && s_wt.mainViewScale > 0.0f && Dvar_GetIntByHash(kDvarMaxTessellation) > 0;
}

int R_ClampTessLevel(int level) {
  const int maxLevel = Dvar_GetIntByHash(kDvarMaxTessellation);
  // The outer max comes last so that a negative setting still yields 0.
  return std::max(0, std::min(level, maxLevel));
}

uint32_t R_WordOf(const GfxWorldSurface* s, int word) {
  uint32_t w;
  // Copies the raw word by its byte position, so the record's layout is part of the contract with
  // the compute programs.
  memcpy(&w, reinterpret_cast<const uint8_t*>(s) + 4 * word, 4);
  return w;
}

GfxComputeRawBuffer* R_FrameComputeBuffer(const GfxBackEndData* data) {
  // The buffer goes with a frame. Reserving uses the front end's frame, the compute pass its
  // context's and drawing the list's; an offset is good only in the buffer of the frame it was
  // reserved in.
  return data ? R_GetComputeRawBuffer(static_cast<int>(data->frameIndex)) : nullptr;
}

// The hooks the stream builders call; a run decided at draw time queues the kind-3 flag.
uint32_t R_HookLevel(int viewIndex, uint32_t first, uint32_t count) { return R_BspTessLevel(viewIndex, first, count); }
bool R_HookAlloc(uint32_t S, uint32_t first, uint32_t count, uint32_t* offset) {
  return R_AllocTessFactors(S, first, count, offset);
}
bool R_HookAddCmd(int viewIndex, uint32_t S, uint32_t first, uint32_t count, uint32_t offset, uint32_t type) {
  // World runs pass no placement, which R_PlacementMatrix turns into the identity.
  return R_AddBspTessCmd(R_GetCurrentComputeCmdList(), viewIndex, nullptr, S, first, count, offset,
                         type == GFX_TESS_AT_DRAW ? 1 : 0);
}

// The compute pass

struct TessBatch {
  GfxTessTriangleRecord records[R_TESS_BATCH_RECORDS];
  const GfxPlacement* placements[R_TESS_BATCH_RECORDS];
  int count;
};

struct TessPassShaders {
  const ComputeShader* headers;
  const ComputeShader* batch;
  const ComputeShader* single;
};

void R_PlacementMatrix(const GfxPlacement* placement, GfxMatrix* out) {
  *out = {};
  if (!placement) {
    for (int i = 0; i < 4; i++) out->m[i][i] = 1.0f;
    return;
  }
  Mat33 axis;
  // The quaternion has to be of unit length. The axes go into the rows and the origin into the
  // fourth row, so points are row vectors multiplied from the left.
  Quat_UnitToAxis(placement->quat, axis);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) out->m[i][j] = axis[i][j];
    out->m[3][i] = placement->origin[i];
  }
  out->m[3][3] = 1.0f;
}

void R_FlushTessHeaders(ComputeContext* ctx, const TessPassShaders& shaders, const float (*records)[4], uint32_t count) {
  if (!count) return;
  R_ComputeSetShader(ctx, shaders.headers);
  auto* mem = static_cast<uint8_t*>(R_ComputeMapConstants(ctx, kHeadersSlot, s_wt.headers));
  if (mem) {
    memcpy(mem, records, count * 16);
    // The count sits behind room for a full set of records, so its place does not depend on how
    // many there are.
    memcpy(mem + R_TESS_BATCH_RECORDS * 16, &count, 4);
    R_ComputeUnmapConstants(ctx, s_wt.headers);
  }
  // One group covers 64 headers, rounded up: 65 headers need two groups.
  R_ComputeDispatch(ctx, (count + 63) / 64, 1, 1);
}

void R_FillTessGlobals(ComputeContext* ctx) {
  auto* mem = static_cast<float*>(R_ComputeMapConstants(ctx, 0, s_wt.global));
  if (!mem) return;
  // Views that are not set stay all zero, and so do the two leading vectors.
  memset(mem, 0, R_TESS_GLOBAL_CB_BYTES);
  // The blocks follow one another as the program expects them: two vectors, the view projections,
  // the projections, the origins, then the sizes. Changing R_TESS_VIEW_COUNT shifts every block
  // after the first matrices.
  float* vp = mem + 2 * 4;
  float* proj = vp + R_TESS_VIEW_COUNT * 16;
  float* origins = proj + R_TESS_VIEW_COUNT * 16;
  float* sizes = origins + R_TESS_VIEW_COUNT * 4;
  for (int i = 0; i < R_TESS_VIEW_COUNT; i++) {
    const TessViewSlot& slot = s_wt.views[i];
    if (!slot.set) continue;
    memcpy(vp + 16 * i, &slot.viewProjection, 64);
    memcpy(proj + 16 * i, &slot.projection, 64);
    memcpy(origins + 4 * i, slot.origin, 12);
    origins[4 * i + 3] = i == 0 || i >= 31 ? 1.0f : 0.0f;
    sizes[4 * i] = slot.size;
    sizes[4 * i + 1] = i == 0 ? 0.0f : 1.0f;
  }
  R_ComputeUnmapConstants(ctx, s_wt.global);
}

void R_FlushTessBatch(ComputeContext* ctx, const TessPassShaders& shaders, TessBatch* batch) {
  if (!batch->count) return;
  // Largest runs come first, with the offset breaking ties. The placements are not reordered along
  // with the records, which is sound because a batch holds a single placement and just entry 0 is
  // read.
  std::sort(batch->records, batch->records + batch->count, [](const GfxTessTriangleRecord& a, const GfxTessTriangleRecord& b) {
    if (a.triangleCount != b.triangleCount) return a.triangleCount > b.triangleCount;
    return a.factorOffset > b.factorOffset;
  });
  R_ComputeSetShader(ctx, shaders.batch);
  auto* mem = static_cast<uint8_t*>(R_ComputeMapConstants(ctx, 2, s_wt.batch));
  if (mem) {
    GfxMatrix m;
    R_PlacementMatrix(batch->placements[0], &m);
    memcpy(mem, &m, 64);
    memcpy(mem + 64, batch->records, batch->count * sizeof(GfxTessTriangleRecord));
    const uint32_t count = static_cast<uint32_t>(batch->count);
    memcpy(mem + 64 + R_TESS_BATCH_RECORDS * sizeof(GfxTessTriangleRecord), &count, 4);
    R_ComputeUnmapConstants(ctx, s_wt.batch);
  }
  // Groups are counted by records here, 64 to a group, whereas the single-run program counts
  // triangles.
  R_ComputeDispatch(ctx, (static_cast<uint32_t>(batch->count) + 63) / 64, 1, 1);
  batch->count = 0;
}

void R_FlushTessSingles(ComputeContext* ctx, const TessPassShaders& shaders, TessBatch* singles) {
  R_ComputeSetShader(ctx, shaders.single);
  for (int i = 0; i < singles->count; i++) {
    // The constants are rewritten before every dispatch, so singles of different placements can
    // share one flush. Slot 3 held the headers until now, which is why the header pass has to be
    // finished.
    auto* mem = static_cast<uint8_t*>(R_ComputeMapConstants(ctx, 3, s_wt.single));
    if (mem) {
      GfxMatrix m;
      R_PlacementMatrix(singles->placements[i], &m);
      memcpy(mem, &m, 64);
      memcpy(mem + 64, &singles->records[i], sizeof(GfxTessTriangleRecord));
      R_ComputeUnmapConstants(ctx, s_wt.single);
    }
    // One group covers 64 triangles: a run of 1000 takes 16 groups, and an empty run takes none.
    R_ComputeDispatch(ctx, (singles->records[i].triangleCount + 63) / 64, 1, 1);
  }
  singles->count = 0;
}

GfxTessTriangleRecord R_TessRecordOf(const GfxDrawWorld* world, const GfxBspTessCmd& cmd) {
  const GfxWorldSurface* s = R_TessSurface(world, cmd.firstSurface);
  GfxTessTriangleRecord r = {};
  if (s) {
    r.surfaceWord3 = R_WordOf(s, 3);
    r.surfaceWord1 = R_WordOf(s, 1);
    r.surfaceWord0 = R_WordOf(s, 0);
  }
  // These two fields are filled in by the header loop of R_BspTessFactorsCmd, so a record made
  // before that loop would describe an empty run.
  r.firstTriangle = cmd.firstTriangle;
  r.triangleCount = cmd.triangleCount;
  r.factorOffset = cmd.factorOffset;
  r.S = cmd.S;
  // The view index must stay below 256 to keep clear of the flag: kind 1 with view 2 gives 258.
  r.kindAndView = (cmd.kind3 << 8) | cmd.viewIndex;
  return r;
}

}  // namespace

// Views

void R_SetTessView(int index, const GfxMatrix* viewProjection, const GfxMatrix* projection, const float* origin,
                   float size) {
  if (index < 0 || index >= R_TESS_VIEW_COUNT) return;
  TessViewSlot& slot = s_wt.views[index];
  // The matrices and origin are copied, so the caller's need not outlive the call. All three
  // pointers must be valid.
  slot.viewProjection = *viewProjection;
  slot.projection = *projection;
  memcpy(slot.origin, origin, sizeof(slot.origin));
  slot.size = size;
  slot.set = true;
}

void R_ClearTessViews() {
  for (TessViewSlot& slot : s_wt.views) slot.set = false;
  s_wt.mainViewScale = 0.0f;
}

void R_SetMainViewTessScale(float scale) { s_wt.mainViewScale = scale; }
float R_GetMainViewTessScale() { return s_wt.mainViewScale; }
float R_SceneViewTessScale() { return Dvar_GetIntByHash(kDvarMaxTessellation) > 0 ? 1.0f : 0.0f; }

// Levels and reservations

uint32_t R_TessFactorWords(uint32_t S, uint32_t triangles) {
  // Each triangle takes 5 * S + 3 words and the sum is rounded up to four: S = 2 with 3 triangles
  // needs 39, so 40 plus the header. As offsets are passed on in units of four words, the header
  // size has to be a multiple of four too.
  return R_TESS_HEADER_WORDS + ((triangles * (5 * S + 3) + 3u) & ~3u);
}

uint32_t R_BspTessLevel(int viewIndex, uint32_t firstSurface, uint32_t count) {
  const GfxDrawWorld* world = R_GetDrawWorld();
  GfxTessellationView view;
  if (!R_TessEnabled(world) || count == 0 || !world->surfaceBoxes || !R_TessViewOf(viewIndex, &view)) {
    return static_cast<uint32_t>(R_GetTessellationCount(0));
  }
  int level = 0;
  for (uint32_t i = 0; i < count; i++) {
    const GfxWorldSurface* s = R_TessSurface(world, firstSurface + i);
    if (!s) break;
    const GfxCullBox& box = world->surfaceBoxes[firstSurface + i];
    // The whole run shares one level, so the most demanding surface decides it for the others.
    level = std::max(level, R_GetTessellationLevel(&view, box.centre, box.halfSize, s->tessSize, s_wt.mainViewScale));
  }
  return static_cast<uint32_t>(R_GetTessellationCount(R_ClampTessLevel(level)));
}

uint32_t R_BspTessLevelForSurface(int viewIndex, const GfxCullBox* bounds, const GfxWorldSurface* surface) {
  const GfxDrawWorld* world = R_GetDrawWorld();
  GfxTessellationView view;
  // A missing surface falls back to level 0, but bounds is read unchecked once tessellation is on
  // and the view is set.
  if (!R_TessEnabled(world) || !surface || !R_TessViewOf(viewIndex, &view)) {
    return static_cast<uint32_t>(R_GetTessellationCount(0));
  }
  const int level = R_GetTessellationLevel(&view, bounds->centre, bounds->halfSize, surface->tessSize,
                                           s_wt.mainViewScale);
  return static_cast<uint32_t>(R_GetTessellationCount(R_ClampTessLevel(level)));
}

bool R_AllocTessFactorsIn(GfxComputeRawBuffer* raw, uint32_t S, uint32_t firstSurface, uint32_t count,
                          uint32_t* offset16) {
  if (!raw) return false;
  const GfxDrawWorld* world = R_GetDrawWorld();
  uint32_t triangles = 0;
  for (uint32_t i = 0; i < count; i++) {
    const GfxWorldSurface* s = R_TessSurface(world, firstSurface + i);
    if (!s) break;
    triangles += s->triCount;
  }
  const uint32_t words = R_TessFactorWords(S, triangles);
  // The atomic add gives threads reserving at once separate stretches without a lock. Other code
  // touching used at the same time must go through an atomic_ref as well.
  const uint32_t old = std::atomic_ref<uint32_t>(raw->used).fetch_add(words);
  // The sum is taken in 64 bits so it cannot wrap past the limit. A refused request stays counted
  // in used, so later ones in this buffer are refused too until used is set back. On success the
  // caller gets the offset in 16-byte units: word 160 becomes 40.
  if (uint64_t{old} + words > R_MAX_TESS_FACTORS) {
    R_WarnRateLimited(R_WARN_MAX_TESS_FACTORS);
    return false;
  }
  *offset16 = old / 4;
  return true;
}

bool R_AllocTessFactors(uint32_t S, uint32_t firstSurface, uint32_t count, uint32_t* offset16) {
  return R_AllocTessFactorsIn(R_FrameComputeBuffer(R_GetCurrentFrontEndFrame()), S, firstSurface, count, offset16);
}

bool R_AddBspTessCmd(ComputeCmdList* list, int viewIndex, const GfxPlacement* placement, uint32_t S,
                     uint32_t firstSurface, uint32_t count, uint32_t offset16, uint32_t kind3) {
  if (!list) return false;
  // The offset goes back from 16-byte units to words, 40 becoming 160. The two zeros are the
  // triangle range, which the compute pass fills in. The placement is kept as a pointer, so it
  // must live until that pass has run.
  const GfxBspTessCmd cmd = {placement, static_cast<uint32_t>(viewIndex), firstSurface, count, offset16 * 4, S, 0, 0,
                             kind3};
  return R_AddComputeCmdWithData(list, COMPUTE_CMD_BSP_TESS_FACTORS, &cmd, sizeof(cmd));
}

void R_InstallBspTessHooks() {
  // Static, so that the address handed over stays valid after this function returns.
  static const GfxBspTessHooks kHooks = {R_HookLevel, R_HookAlloc, R_HookAddCmd};
  R_SetBspTessHooks(&kHooks);
}

void R_BspTessFactorsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int) {
  const TessPassShaders shaders = {R_FindCodeComputeShader("cs_bsp_tessfactors/cs_bsp_tessfactors_headers"),
                                   R_FindCodeComputeShader("cs_bsp_tessfactors/cs_bsp_tessfactors"),
                                   R_FindCodeComputeShader("cs_bsp_tessfactors/cs_bsp_tessfactors_single")};
  const GfxDrawWorld* world = R_GetDrawWorld();
  GfxComputeRawBuffer* raw = R_FrameComputeBuffer(ctx->data);
  GpuView* uav = raw ? raw->unorderedView : nullptr;
  R_ComputeSetUavs(ctx, 0, 1, &uav);

  // Headers: each run's first triangle and triangle count, then its draw arguments.
  float headers[R_TESS_BATCH_RECORDS][4];
  uint32_t headerCount = 0;
  for (const ComputeCmdNode* node = first; node; node = R_NextComputeCmd(list, node)) {
    auto* cmd = static_cast<GfxBspTessCmd*>(R_GetComputeCmdData(list, node));
    const GfxWorldSurface* s = R_TessSurface(world, cmd->firstSurface);
    // Just the first surface's index position is used, so the triangles of a run must lie one
    // after another in the index data. A first index of 300 means triangle 100.
    cmd->firstTriangle = s ? s->firstIndex / 3 : 0;
    cmd->triangleCount = 0;
    for (uint32_t i = 0; i < cmd->surfaceCount; i++) {
      const GfxWorldSurface* t = R_TessSurface(world, cmd->firstSurface + i);
      if (!t) break;
      cmd->triangleCount += t->triCount;
    }
    // A header the programs leave unwritten then holds draws of nothing, not garbage counts the
    // device would spend itself on.
    if (raw && raw->buffer) {
      Gpu_FillBuffer(ctx->context, raw->buffer, cmd->factorOffset * 4, R_TESS_HEADER_WORDS * 4, 0);
    }
    // The values travel as floats, which hold whole numbers exactly up to 16777216; a larger
    // offset could be rounded to another place.
    headers[headerCount][0] = static_cast<float>(cmd->factorOffset);
    headers[headerCount][1] = static_cast<float>(cmd->triangleCount);
    headers[headerCount][2] = static_cast<float>(cmd->S);
    headers[headerCount][3] = 0.0f;
    if (++headerCount == R_TESS_BATCH_RECORDS) {
      R_FlushTessHeaders(ctx, shaders, headers, headerCount);
      headerCount = 0;
    }
  }
  // Sends the remainder; a count of 0 does nothing. The barrier after it orders the header writes
  // before the factor programs use the same buffer.
  R_FlushTessHeaders(ctx, shaders, headers, headerCount);
  R_ComputeBarrier(ctx);

  if (world) R_ComputeSetResources(ctx, 0, R_WORLD_GEOMETRY_VIEWS, world->geometryViews);
  R_ComputeSetConstantBuffers(ctx, 1, 1, &s_wt.mappingBuffer);
  R_FillTessGlobals(ctx);
  const int threshold = Dvar_GetIntByHash(R_DVAR_HASH_TESS_SINGLE_THRESHOLD);
  TessBatch batch, singles;
  batch.count = singles.count = 0;
  for (const ComputeCmdNode* node = first; node; node = R_NextComputeCmd(list, node)) {
    const auto* cmd = static_cast<const GfxBspTessCmd*>(R_GetComputeCmdData(list, node));
    const GfxTessTriangleRecord record = R_TessRecordOf(world, *cmd);
    // Small runs are gathered and larger ones get their own dispatch. The signed 64-bit comparison
    // keeps a negative threshold from turning into a huge unsigned one; at 0 or below, every run
    // goes to the singles.
    if (static_cast<int64_t>(cmd->triangleCount) < threshold) {
      // Placements are compared by address, so equal placements stored in two places still split
      // the batch.
      if (batch.count == R_TESS_BATCH_RECORDS || (batch.count && batch.placements[0] != cmd->placement)) {
        R_FlushTessBatch(ctx, shaders, &batch);
      }
      batch.placements[batch.count] = cmd->placement;
      batch.records[batch.count++] = record;
    } else {
      if (singles.count == R_TESS_BATCH_RECORDS) R_FlushTessSingles(ctx, shaders, &singles);
      singles.placements[singles.count] = cmd->placement;
      singles.records[singles.count++] = record;
    }
  }
  R_FlushTessSingles(ctx, shaders, &singles);
  R_FlushTessBatch(ctx, shaders, &batch);
  // The draws read factors, indices and arguments from this buffer, so the writes have to be
  // finished first.
  R_ComputeBarrier(ctx);
}

// Drawing

void R_SetSubdomainMappingHS(GfxGpuStateCache* cache) {
  Gpu_SetConstantBuffers(cache->context, GPU_STAGE_HULL, kHullSubdomainSlot, 1, &s_wt.mappingBuffer);
}

void R_SetTessPatchConstants(GfxGpuStateCache* cache, uint32_t offset16) {
  if (!s_wt.patch) return;
  GpuMapped mapped = {};
  if (Gpu_MapBuffer(cache->context, s_wt.patch, GPU_MAP_WRITE_DISCARD, &mapped)) {
    // Skips the header to reach the run's first factor word: offset 40 gives word 160 plus the
    // header.
    const uint32_t word = offset16 * 4 + R_TESS_HEADER_WORDS;
    memcpy(mapped.data, &word, 4);
    Gpu_UnmapBuffer(cache->context, s_wt.patch);
  }
  Gpu_SetConstantBuffers(cache->context, GPU_STAGE_HULL, kHullPatchSlot, 1, &s_wt.patch);
  // The hull program reads its patch's words from the frame's compute buffer.
  GfxComputeRawBuffer* raw = R_FrameComputeBuffer(R_ListDrawFrame());
  if (raw && raw->shaderView) Gpu_SetShaderResources(cache->context, GPU_STAGE_HULL, kHullFactorsSlot, 1, &raw->shaderView);
}

void R_SetTessIndexBuffer(GfxGpuStateCache* cache) {
  GfxComputeRawBuffer* raw = R_FrameComputeBuffer(R_ListDrawFrame());
  // Indices come from the same buffer as the factors and draw arguments, as 32-bit values.
  if (raw && raw->buffer) R_SetIndexBufferFormat(cache, raw->buffer, GPU_FORMAT_R32_UINT);
}

void R_DrawTessIndirect(GfxGpuStateCache* cache, uint32_t passKind, uint32_t offset16) {
  GfxComputeRawBuffer* raw = R_FrameComputeBuffer(R_ListDrawFrame());
  if (!raw || !raw->buffer) return;
  // The device wants bytes: offset 40 is byte 640, the same place as word 160 where the run's
  // header begins. Pass kind 4 takes the second set of arguments in that header.
  const uint32_t offset = 16 * offset16 + (passKind == 4 ? R_TESS_SECOND_ARGS_BYTES : 0);
  Gpu_DrawIndexedInstancedIndirect(cache->context, raw->buffer, offset);
}

// Device lifetime

void R_CreateSubdomainMapping() {
  if (!s_wt.mappingBuilt) R_BuildSubdomainMapping();
  // An immutable buffer takes its contents at creation, so the table must be complete by now.
  R_CreateConstantBufferWithData(R_SUBDOMAIN_MAPPING_BYTES, GPU_BUFFER_IMMUTABLE, s_wt.mapping, "Subdomain Mapping",
                                 &s_wt.mappingBuffer);
}

void R_CreateTessConstantBuffers() {
  // The sizes have to cover what the flushes write: for headers and batches a full set of records
  // plus the count, with a 64-byte matrix in front for batches and singles.
  R_CreateDynamicConstantBuffer(R_TESS_HEADERS_CB_BYTES, "bspTessFactorsHeadersConstantBuffer", &s_wt.headers);
  R_CreateDynamicConstantBuffer(R_TESS_GLOBAL_CB_BYTES, "bspTessFactorsGlobalConstantBuffer", &s_wt.global);
  R_CreateDynamicConstantBuffer(R_TESS_BATCH_CB_BYTES, "bspTessFactorsConstantBuffer", &s_wt.batch);
  R_CreateDynamicConstantBuffer(R_TESS_SINGLE_CB_BYTES, "bspTessFactorsSingleConstantBuffer", &s_wt.single);
  R_CreateDynamicConstantBuffer(R_TESS_PATCH_CB_BYTES, "bspPatchConstantBuffer", &s_wt.patch);
}

void R_ReleaseTessConstantBuffers() {
  R_ReleaseBufferObject(&s_wt.patch);
  R_ReleaseBufferObject(&s_wt.single);
  R_ReleaseBufferObject(&s_wt.batch);
  R_ReleaseBufferObject(&s_wt.global);
  R_ReleaseBufferObject(&s_wt.headers);
}

void R_ReleaseSubdomainMapping() { R_ReleaseBufferObject(&s_wt.mappingBuffer); }

const float* R_GetSubdomainMappingData() {
  // Builds the table on demand, so it can be read before any device buffer exists.
  if (!s_wt.mappingBuilt) R_BuildSubdomainMapping();
  return s_wt.mapping;
}
