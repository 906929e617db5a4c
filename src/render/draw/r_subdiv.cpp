/*
 * Prepares subdivision surfaces and refines them on the GPU with compute passes. At load the
 * tables are checked against one another before buffers are made from them. During a frame,
 * producers queue commands whose handlers write constants and dispatch shaders that fill a vertex
 * cache: the surface's own, or the frame's dynamic vertex buffer for skinned surfaces. Level 0
 * reads the base vertices and a later level reads the block before it, so levels must run in
 * order. The constant buffers must exist before handlers run, and the request table must be
 * cleared before a model can be refined again.
 */
#include "render/draw/r_subdiv.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_gpu_resources.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/resources/r_buffers.h"

namespace {

// Words taken by the per-level constants; the packed-vertex passes write their own words directly
// after them in the same buffer.
constexpr int kLevelConstantWords = 14;

// A slot is claimed by swapping its key from null to a model pointer. Bit n of mask then says that
// the model's LOD n has been queued.
struct SubdivRequestSlot {
  std::atomic<const void*> key;
  std::atomic<uint32_t> mask;
};

struct SubdivGlobals {
  GpuBuffer* constants;       // "Subdiv Constants"
  GpuBuffer* patchConstants;  // "Subdiv Patch Constants"
  SubdivRequestSlot requests[R_SUBDIV_REQUEST_SLOTS];
};
SubdivGlobals s_subdiv;

GfxSubdivData* R_DataOf(XModelSurface* surface) { return reinterpret_cast<GfxSubdivData*>(surface->subdiv); }

// Load-time checks: every count a dispatch or a draw reads must agree with the tables loaded.

void R_RefuseSubdiv(uint32_t level, const char* what) {
  // The checks go on to use the values they have just tested, so they rely on ERR_DROP leaving the
  // load here.
  Com_Error(ERR_DROP, "R_CreateSubdivSurfaceBuffers: level %u %s", level, what);
}

// The limit is exclusive: 100 accepts indices 0 to 99. A zero count reads nothing, so indices may
// then be null.
void R_CheckIndices(uint32_t level, const uint16_t* indices, uint64_t count, uint32_t limit, const char* what) {
  for (uint64_t i = 0; i < count; i++) {
    if (indices[i] >= limit) R_RefuseSubdiv(level, what);
  }
}

uint16_t R_TableU16(const uint8_t* table, uint64_t at) {
  // The tables are plain bytes, so the value is copied out rather than read through a cast
  // pointer, which would need alignment.
  uint16_t v;
  memcpy(&v, table + at, sizeof(v));
  return v;
}

// The point tables as the compute passes read them (8 bytes a face point: four input corners;
// 8 bytes an edge point: two input ends and two output face points, the second 0xFFFF on a
// boundary; vertex points through a u32 byte offset each to {vertex, n} and n pairs {input
// neighbour, output face point}, n = 0x8000 a corner, 0x8002 a boundary vertex, else at most
// 64 quads about an inner vertex): every index
// stays in its block, every record in its table, and every point the passes write in the level's
// output block.
void R_CheckPointTables(uint32_t L, const GfxSubdivLevel& lv, uint32_t inputCount) {
  const uint32_t out = lv.outputVertexCount;
  // Face, edge and vertex points share one output block. Adding in 64 bits keeps large counts from
  // wrapping round to a sum that passes.
  if (uint64_t{lv.facePointCount} + lv.edgePointCount + lv.vertexPointCount > out) {
    R_RefuseSubdiv(L, "points past the output block");
  }
  if (lv.facePointCount) {
    // Lengths are cut to whole words because R_CreateLevelBuffers uploads no more than that: a
    // 30-byte table counts as 28 bytes and holds three face points.
    if (uint64_t{lv.facePointCount} * 8 > (lv.facePointBytes & ~3u)) R_RefuseSubdiv(L, "face point table too short");
    for (uint64_t i = 0; i < uint64_t{lv.facePointCount} * 4; i++) {
      if (R_TableU16(lv.facePoints, 2 * i) >= inputCount) R_RefuseSubdiv(L, "face point corner past its block");
    }
  }
  for (uint64_t e = 0; e < lv.edgePointCount; e++) {
    const uint16_t a = R_TableU16(lv.edgePoints, 8 * e), b = R_TableU16(lv.edgePoints, 8 * e + 2);
    // The ends a and b name vertices the level reads, so the input block limits them; f0 and f1
    // name points the level writes, so the output block does.
    const uint16_t f0 = R_TableU16(lv.edgePoints, 8 * e + 4), f1 = R_TableU16(lv.edgePoints, 8 * e + 6);
    if (a >= inputCount || b >= inputCount || f0 >= out || (f1 != 0xFFFF && f1 >= out)) {
      R_RefuseSubdiv(L, "edge point index past its block");
    }
  }
  if (!lv.vertexPointCount) return;
  const uint64_t bytes = lv.vertexPointBytes & ~3u;
  // The table opens with one 4-byte offset per vertex point, and these must fit before the loop
  // reads them.
  if (uint64_t{lv.vertexPointCount} * 4 > bytes) R_RefuseSubdiv(L, "vertex point table too short");
  for (uint64_t v = 0; v < lv.vertexPointCount; v++) {
    uint32_t at;
    memcpy(&at, lv.vertexPoints + 4 * v, 4);
    // A record must start on a word and have room for its vertex and n. The 64-bit sum stops an
    // offset near the top of the 32-bit range from wrapping.
    if (at % 4 || uint64_t{at} + 4 > bytes) R_RefuseSubdiv(L, "vertex point record past its table");
    const uint16_t n = R_TableU16(lv.vertexPoints, uint64_t{at} + 2);
    const bool corner = n == R_SUBDIV_CORNER, boundary = n == R_SUBDIV_BOUNDARY_VERTEX;
    if (!corner && !boundary && (n == 0 || n > R_SUBDIV_MAX_VALENCE)) {
      R_RefuseSubdiv(L, "vertex point of a valence the passes do not take");
    }
    // The pair count sets the record's length: an inner vertex with n = 4 at offset 40 takes 4 +
    // 16 bytes, so the table must reach byte 60.
    const uint64_t pairs = corner ? 0 : boundary ? 2 : n;
    if (uint64_t{at} + 4 + 4 * pairs > bytes) R_RefuseSubdiv(L, "vertex point record past its table");
    if (R_TableU16(lv.vertexPoints, at) >= inputCount) R_RefuseSubdiv(L, "vertex point index past its block");
    for (uint64_t k = 0; k < pairs; k++) {
      const uint16_t neighbour = R_TableU16(lv.vertexPoints, at + 4 + 4 * k);
      const uint16_t face = R_TableU16(lv.vertexPoints, at + 6 + 4 * k);
      // The face half of a boundary vertex's pair is not held to a limit; its neighbour still is.
      if (neighbour >= inputCount || (!boundary && face >= out)) R_RefuseSubdiv(L, "vertex point index past its block");
    }
  }
}

void R_CheckSubdivTables(const XModelSurface* surface, const GfxSubdivData* data) {
  if (surface->subdivCount > R_SUBDIV_MAX_LEVELS) {
    Com_Error(ERR_DROP, "R_CreateSubdivSurfaceBuffers: %u levels (at most %i)", surface->subdivCount,
              R_SUBDIV_MAX_LEVELS);
  }
  if (surface->subdivCount && !data->levels) Com_Error(ERR_DROP, "R_CreateSubdivSurfaceBuffers: no levels");
  // These three follow the chain of levels. With 100 base vertices and a level 0 that writes 350
  // from vertex 100, level 1 must start at 450 or later and may read input indices below 350. Gaps
  // between blocks are allowed.
  uint32_t blockEnd = surface->vertCount;  // the base block
  uint32_t inputCount = surface->vertCount;
  uint32_t patchBase = 0;
  for (uint32_t L = 0; L < surface->subdivCount; L++) {
    const GfxSubdivLevel& lv = data->levels[L];
    if (lv.outputStart < blockEnd) R_RefuseSubdiv(L, "output block overlaps an earlier block");
    const uint64_t end = uint64_t{lv.outputStart} + lv.outputVertexCount;
    // An end of exactly 0x10000 passes, since the block's last vertex is then 0xFFFF.
    if (end > 0xFFFF + 1ull) R_RefuseSubdiv(L, "output block past 16-bit indices");
    // Past the 16-bit check the level's bytes through its block fit 32 bits.
    if (data->cache.size && R_SubdivVertexBytes(surface, L, false) > data->cache.size) {
      R_RefuseSubdiv(L, "output block past the cache");
    }
    // The tessellation factors of the levels lie one after another, so a level's base is the patch
    // count of the levels before it: with 10 and then 40 patches, the bases are 0, 10 and 50.
    if (lv.patchFactorBase != patchBase) R_RefuseSubdiv(L, "patch factor base disagrees with earlier levels");
    const struct {
      uint64_t count;
      const void* table;
    } tables[] = {
        {lv.faceCount, lv.faceIndices},         {lv.regularPatchCount, lv.regularPatchIndices},
        {lv.regularPatchCount, lv.regularPatchFlags}, {lv.facePointBytes & ~3u, lv.facePoints},
        {lv.edgePointCount, lv.edgePoints},      {lv.vertexPointBytes & ~3u, lv.vertexPoints},
        {lv.normalBytes & ~3u, lv.normals},      {lv.transitionPointCount, lv.transitionPoints},
    };
    // Pairs each count or rounded byte length with the table it describes, so a table may be null
    // only where its figure is zero.
    for (const auto& t : tables) {
      if (t.count && !t.table) R_RefuseSubdiv(L, "count without its table");
    }
    // Byte lengths of 1 to 3 round down to zero and pass the loop above, so the point counts are
    // tested against their tables as well.
    if (lv.facePointCount && !lv.facePoints) R_RefuseSubdiv(L, "face points without their table");
    if (lv.vertexPointCount && !lv.vertexPoints) R_RefuseSubdiv(L, "vertex points without their table");
    if (lv.normalCount && !lv.normals) R_RefuseSubdiv(L, "normals without their table");
    R_CheckPointTables(L, lv, inputCount);
    // Faces index the vertices this level writes, six indices each; patches index the vertices it
    // reads, sixteen each.
    R_CheckIndices(L, lv.faceIndices, uint64_t{lv.faceCount} * 6, lv.outputVertexCount, "face index past its block");
    R_CheckIndices(L, lv.regularPatchIndices, uint64_t{lv.regularPatchCount} * 16, inputCount,
                   "patch index past its block");
    // Ranges are optional. There is one 16-byte record per vertex list, whose third and fourth
    // words are the first patch and the patch count that R_SubdivTessFactorsCmd will dispatch.
    if (lv.patchRanges) {
      for (uint32_t r = 0; r < surface->vertListCount; r++) {
        uint32_t range[4];
        memcpy(range, lv.patchRanges + 16 * r, sizeof(range));
        if (uint64_t{range[2]} + range[3] > lv.regularPatchCount) R_RefuseSubdiv(L, "patch range past its patches");
      }
    }
    blockEnd = static_cast<uint32_t>(end);
    inputCount = lv.outputVertexCount;
    patchBase += lv.regularPatchCount;
  }
}

// Immutable buffers of a table padded with zeros to the buffer's size: the tables are loaded at
// their own length, which the rounded buffer sizes may pass.
GpuBuffer* R_PaddedBuffer(uint32_t kind, const void* data, uint64_t loaded, uint64_t bytes) {
  // An empty or absent table, or a size past 32 bits, gives a null buffer instead of an error.
  if (!bytes || !data || bytes > UINT32_MAX) return nullptr;
  std::vector<uint8_t> padded(bytes, 0);
  // Copies the shorter of the two lengths, so the table is not read past its end and the rest of
  // the buffer stays zero.
  memcpy(padded.data(), data, loaded < bytes ? loaded : bytes);
  return R_CreateBuffer(kind | GPU_BUFFER_IMMUTABLE, static_cast<uint32_t>(bytes), padded.data());
}

GpuView* R_RawViewOver(GpuBuffer* buffer, const char* name) {
  GpuView* view = nullptr;
  R_CreateRawSrv(buffer, name, &view);
  return view;
}

// A data table's buffer, kept with the zone: the device's views do not hold their buffers.
void R_CreateDataView(GpuView** field, const void* data, uint64_t loaded, uint64_t bytes, const char* name) {
  R_NoteCreation(name, bytes);
  GpuBuffer* buffer = R_PaddedBuffer(GPU_BUFFER_RAW, data, loaded, bytes);
  R_KeepZoneBuffer(buffer);
  R_StoreZoneViewField(field, R_RawViewOver(buffer, name));
}

// Rounds up to a multiple of to, which must not be zero: 20 to a multiple of 16 gives 32. The
// divisor need not be a power of two.
uint64_t RoundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

void R_CreateLevelBuffers(GfxSubdivLevel* lv) {
  const uint64_t patches = lv->regularPatchCount;
  if (patches) {
    R_NoteCreation("regularPatchIndices", patches * 32);
    // One buffer serves as index buffer and as raw input to the compute passes. Sixteen 16-bit
    // indices make 32 bytes a patch.
    R_StoreZoneBufferField(&lv->regularPatchIndexBuffer, R_PaddedBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_RAW,
                                                                        lv->regularPatchIndices, patches * 32, patches * 32));
    // The view is made from the field just stored, so the buffer must be created and stored first.
    R_StoreZoneViewField(&lv->regularPatchIndexBufferView,
                         R_RawViewOver(lv->regularPatchIndexBuffer, "regularPatchIndexBufferView"));
    // Four bytes a patch are loaded and the buffer is rounded up to 16: five patches load 20 bytes
    // into 32.
    R_CreateDataView(&lv->regularPatchFlagsView, lv->regularPatchFlags, patches * 4, (patches + 3) / 4 * 16,
                     "regularPatchFlags");
    if (lv->regularPatchCones) {
      R_CreateDataView(&lv->regularPatchConesView, lv->regularPatchCones, patches * 32, patches * 32, "regularPatchCones");
    }
  }
  if (lv->faceCount) {
    const uint64_t bytes = uint64_t{lv->faceCount} * 12;
    R_NoteCreation("faceIndices", bytes);
    R_StoreZoneBufferField(&lv->faceIndexBuffer, R_PaddedBuffer(GPU_BUFFER_INDEX, lv->faceIndices, bytes, bytes));
  }
  const uint64_t fp = lv->facePointBytes & ~3u, vp = lv->vertexPointBytes & ~3u, nb = lv->normalBytes & ~3u;
  if (fp) R_CreateDataView(&lv->facePointsView, lv->facePoints, fp, RoundUp(fp, 16), "facePoints");
  if (lv->edgePointCount) {
    // Two 8-byte edge points fill 16 bytes, so an odd count is padded by one: three points load 24
    // bytes into 32.
    R_CreateDataView(&lv->edgePointsView, lv->edgePoints, uint64_t{lv->edgePointCount} * 8,
                     RoundUp(lv->edgePointCount, 2) * 8, "edgePoints");
  }
  if (vp) R_CreateDataView(&lv->vertexPointsView, lv->vertexPoints, vp, RoundUp(vp, 16), "vertexPoints");
  if (lv->normalCount && nb) R_CreateDataView(&lv->normalsView, lv->normals, nb, RoundUp(nb, 16), "normals");
  if (lv->transitionPointCount) {
    R_CreateDataView(&lv->transitionPointsView, lv->transitionPoints, uint64_t{lv->transitionPointCount} * 4,
                     (uint64_t{lv->transitionPointCount} + 3) / 4 * 16, "transitionPoints");
  }
}

void R_ReleaseLevelBuffers(GfxSubdivLevel* lv) {
  GpuView** views[] = {&lv->regularPatchIndexBufferView, &lv->regularPatchFlagsView, &lv->facePointsView,
                       &lv->edgePointsView, &lv->vertexPointsView, &lv->normalsView, &lv->transitionPointsView,
                       &lv->regularPatchConesView};
  for (GpuView** v : views) R_ReleaseShaderViewObject(static_cast<void*>(v));
  // The level has fields for these two buffers alone. Those behind the data views went to
  // R_KeepZoneBuffer when they were created, so they are not released here.
  R_ReleaseBufferObject(static_cast<void*>(&lv->regularPatchIndexBuffer));
  R_ReleaseBufferObject(static_cast<void*>(&lv->faceIndexBuffer));
}

// Once-bits: one mask per model for the frame, found by open addressing.

std::atomic<uint32_t>* R_RequestMask(const void* key) {
  // The low four bits say little about an aligned pointer and are dropped; the odd multiplier then
  // spreads nearby addresses over the table.
  size_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
  for (int probe = 0; probe < R_SUBDIV_REQUEST_SLOTS; probe++) {
    SubdivRequestSlot& slot = s_subdiv.requests[(h + probe) & (R_SUBDIV_REQUEST_SLOTS - 1)];
    const void* seen = slot.key.load(std::memory_order_acquire);
    if (seen == key) return &slot.mask;
    if (!seen) {
      const void* empty = nullptr;
      // When the exchange fails, empty receives the key that got in first. If that is the same
      // model, both threads share the slot; otherwise the probe moves on.
      if (slot.key.compare_exchange_strong(empty, key, std::memory_order_acq_rel) || empty == key) return &slot.mask;
    }
  }
  return nullptr;  // more models than slots: refined without the once-bit
}
static_assert((R_SUBDIV_REQUEST_SLOTS & (R_SUBDIV_REQUEST_SLOTS - 1)) == 0);

// The compute passes

const ComputeShader* R_SubdivShader(const char* name, const char* variant) {
  char full[64];
  // The name and variant are joined directly, so variants carry their own underscore: "cs_normal"
  // and "_color" give "subdiv/cs_normal_color".
  snprintf(full, sizeof(full), "subdiv/%s%s", name, variant);
  return R_FindCodeComputeShader(full);
}

// The variant of the normal and transition-point passes.
const char* R_SubdivVariant(uint8_t flags, bool vertexLit) {
  const bool colour = !(flags & R_SUBDIV_SURF_NO_COLOR);
  // The order of the tests is the priority: vertex lighting wins over the lightmap flag, and that
  // over tension, which has no colour form.
  if (vertexLit) return colour ? "_vertexlit_color" : "_vertexlit";
  if (flags & R_SUBDIV_SURF_LIGHTMAP) return colour ? "_lightmap_color" : "_lightmap";
  if (flags & R_SUBDIV_SURF_TENSION) return "_tension";
  return colour ? "_color" : "";
}

struct SubdivBlock {
  uint32_t start;  // vertices
  uint32_t count;
};

SubdivBlock R_InputBlock(const XModelSurface* surface, const GfxSubdivData* data, uint32_t level) {
  if (level == 0) return {0, surface->vertCount};
  // Level 2 reads what level 1 wrote. The caller must pass a level that exists, since the index is
  // not checked here.
  const GfxSubdivLevel& prev = data->levels[level - 1];
  return {prev.outputStart, prev.outputVertexCount};
}

void R_WriteLevelConstants(ComputeContext* ctx, const XModelSurface* surface, const GfxSubdivLevel& lv,
                           SubdivBlock in, uint32_t cacheOffset, uint32_t attribStride) {
  auto* w = static_cast<uint32_t*>(R_ComputeMapConstants(ctx, 0, s_subdiv.constants));
  if (!w) return;
  // Fewer words are written than the buffer holds, so the rest is cleared rather than left as the
  // mapping returned it.
  memset(w, 0, R_SUBDIV_CONSTANTS_BYTES);
  // A block stores 16 bytes for each of its vertices first and the attributes of them all after
  // that. With an attribute stride of 16, a block of 100 vertices from vertex 50 starts at byte
  // 1600 and its attributes at byte 3200.
  const uint32_t vertexBytes = attribStride + 16;
  const uint32_t inPos = cacheOffset + in.start * vertexBytes, outPos = cacheOffset + lv.outputStart * vertexBytes;
  const uint32_t words[kLevelConstantWords] = {
      lv.facePointCount, lv.facePointCount2, lv.edgePointCount, lv.edgePointCount2, lv.edgePointCount3,
      lv.vertexPointCount, lv.vertexPointCount2, lv.normalCount, lv.transitionPointCount, attribStride,
      inPos, inPos + in.count * 16, outPos, outPos + lv.outputVertexCount * 16};
  memcpy(w, words, sizeof(words));
  (void)surface;
  R_ComputeUnmapConstants(ctx, s_subdiv.constants);
}

void R_RunSubdivPass(ComputeContext* ctx, const ComputeShader* shader, uint32_t threads) {
  if (!threads) return;
  R_ComputeSetShader(ctx, shader);
  // Threads come in groups of 64, rounded up, so 65 points take two groups.
  R_ComputeDispatch(ctx, (threads + 63) / 64, 1, 1);
  // Later passes read what this one wrote to the same cache, so the writes must be finished before
  // the next dispatch.
  R_ComputeBarrier(ctx);
}

void R_BindLevelTables(ComputeContext* ctx, const GfxSubdivLevel& lv) {
  GpuView* views[4] = {lv.facePointsView, lv.edgePointsView, lv.vertexPointsView, lv.normalsView};
  // Slots 0 to 3 hold the point tables for the passes of a level; the transition pass adds its own
  // at 4 to 6.
  R_ComputeSetResources(ctx, 0, 4, views);
}

void R_TransitionPass(ComputeContext* ctx, const XModelSurface* surface, const GfxSubdivData* data, uint32_t L,
                      uint32_t cacheOffset, uint32_t stride, const char* variant) {
  const GfxSubdivLevel& lv = data->levels[L];
  if (!lv.transitionPointCount) return;
  // With this flag, transition points are worked out from level 0's patches and the base vertices
  // whatever level is drawn. The output block and the point table remain those of level L.
  const bool fromBase = (data->flags & R_SUBDIV_DATA_TRANSITION_FROM_BASE) != 0;
  const GfxSubdivLevel& patches = fromBase ? data->levels[0] : lv;
  R_WriteLevelConstants(ctx, surface, lv, fromBase ? SubdivBlock{0, surface->vertCount} : R_InputBlock(surface, data, L),
                        cacheOffset, stride);
  GpuView* views[3] = {lv.transitionPointsView, patches.regularPatchIndexBufferView, patches.regularPatchFlagsView};
  R_ComputeSetResources(ctx, 4, 3, views);
  R_RunSubdivPass(ctx, R_SubdivShader("cs_transition_point", variant), lv.transitionPointCount);
}

// The order matters: R_RefineWholeLevel counts through these values, and edge and vertex points
// refer to face points of the same level, so faces come first.
enum SubdivPass { PASS_FACE, PASS_EDGE, PASS_VERTEX, PASS_TRANSITION, PASS_NORMAL, PASS_COUNT };

// One pass of one level into a cache.
void R_RunLevelPass(ComputeContext* ctx, const XModelSurface* surface, const GfxSubdivData* data, uint32_t L,
                    uint32_t cacheOffset, GpuView* cache, SubdivPass pass) {
  const GfxSubdivLevel& lv = data->levels[L];
  const uint32_t stride = R_SubdivAttribStride(surface->flags, false);
  const char* tension = (surface->flags & R_SUBDIV_SURF_TENSION) ? "_tension" : "";
  const char* variant = R_SubdivVariant(surface->flags, false);
  R_ComputeSetUavs(ctx, 0, 1, &cache);
  R_BindLevelTables(ctx, lv);
  // The transition pass leaves early because it chooses its own input block and binds extra
  // tables; its entries in the two arrays below are placeholders.
  if (pass == PASS_TRANSITION) {
    R_TransitionPass(ctx, surface, data, L, cacheOffset, stride, variant);
    return;
  }
  static const char* const kNames[PASS_COUNT] = {"cs_face_point", "cs_edge_point", "cs_vertex_point", "", "cs_normal"};
  const uint32_t counts[PASS_COUNT] = {lv.facePointCount, lv.edgePointCount, lv.vertexPointCount, 0, lv.normalCount};
  if (!counts[pass]) return;
  R_WriteLevelConstants(ctx, surface, lv, R_InputBlock(surface, data, L), cacheOffset, stride);
  // The three point passes differ only by tension, while the normal pass needs the full variant
  // with colour and lightmap.
  R_RunSubdivPass(ctx, R_SubdivShader(kNames[pass], pass == PASS_NORMAL ? variant : tension), counts[pass]);
}

void R_RefineWholeLevel(ComputeContext* ctx, const XModelSurface* surface, const GfxSubdivData* data, uint32_t L,
                        GpuView* cache) {
  for (int pass = PASS_FACE; pass < PASS_COUNT; pass++) {
    // The offset is 0 because a surface's own cache starts with its base block.
    R_RunLevelPass(ctx, surface, data, L, 0, cache, static_cast<SubdivPass>(pass));
  }
}

GfxVertexStream* R_FrameVertexCache(const ComputeContext* ctx) { return ctx->data ? ctx->data->dynamicVb : nullptr; }

// Fills what the producers have in common. Kind 0 is an entity, 1 a skinned surface and 2 a placed
// one; a range index of -1 stands for the whole level.
GfxSubdivTessCmd R_TessCmdOf(uint32_t kind, uint32_t lastLevel, const XModelSurface* surface, uint32_t factorOffset) {
  GfxSubdivTessCmd cmd = {};
  cmd.kind = kind;
  cmd.lastLevel = lastLevel;
  cmd.surface = surface;
  cmd.factorOffset = factorOffset;
  cmd.rangeIndex = -1;
  cmd.scale = 1.0f;
  return cmd;
}

bool R_AddTessCmds(ComputeCmdList* list, const GfxSubdivTessCmd& cmd) {
  // One payload is shared by the commands of all the levels; the level itself is carried by the
  // command number.
  auto* payload = static_cast<GfxSubdivTessCmd*>(R_AllocComputeCmdData(list, sizeof(GfxSubdivTessCmd)));
  if (!payload) return false;
  *payload = cmd;
  for (uint32_t L = 0; L <= cmd.lastLevel && L < R_SUBDIV_MAX_LEVELS; L++) {
    // The level is encoded as a multiple of the stride added to the base command, matching
    // R_BindSubdivCmdHandlers. If this fails, commands of earlier levels stay in the list.
    if (!R_AddComputeCmd(list, COMPUTE_CMD_SUBDIV_TESS_FACTORS + R_COMPUTE_CMD_LEVEL_STRIDE * static_cast<int>(L),
                         payload)) {
      return false;
    }
  }
  return true;
}

void R_ObjectMatrix(const GfxSubdivTessCmd& cmd, const ComputeContext* ctx, float m[4][4]) {
  // Rows 0 to 2 hold the scaled axes and row 3 the translation.
  memset(m, 0, 16 * sizeof(float));
  m[3][3] = 1.0f;
  // A skinned surface has no placement of its own: it gets unit axes and the first view's origin
  // as translation, or a plain identity matrix when there is no view.
  if (cmd.kind == 1) {
    for (int i = 0; i < 3; i++) m[i][i] = 1.0f;
    if (ctx->data && ctx->data->viewCount) {
      for (int i = 0; i < 3; i++) m[3][i] = ctx->data->views[0].viewParms.origin[i];
    }
    return;
  }
  Mat33 axis;
  if (cmd.kind == 0) {
    Quat_UnitToAxis(cmd.quat, axis);
  } else {
    memcpy(axis, cmd.axis, sizeof(axis));
  }
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) m[i][j] = axis[i][j] * cmd.scale;
    // An entity's translation is given in whole steps of 1/4096, so 1.5 becomes 6144; a placed
    // surface keeps its origin as it came.
    m[3][i] = cmd.kind == 0 ? static_cast<float>(static_cast<int32_t>(cmd.origin[i] * 4096.0f)) : cmd.origin[i];
  }
}

}  // namespace

const GfxSubdivData* R_SubdivData(const XModelSurface* surface) {
  return surface ? reinterpret_cast<const GfxSubdivData*>(surface->subdiv) : nullptr;
}

const GfxSubdivLevel* R_SubdivLevel(const XModelSurface* surface, uint32_t level) {
  const GfxSubdivData* data = R_SubdivData(surface);
  // One null result covers missing data, missing levels and a level out of range, which lets
  // callers walk levels until it appears.
  if (!data || !data->levels || level >= surface->subdivCount || level >= R_SUBDIV_MAX_LEVELS) return nullptr;
  return &data->levels[level];
}

// Load and device lifetime

void R_CreateSubdivSurfaceBuffers(XModelSurface* surface) {
  GfxSubdivData* data = R_DataOf(surface);
  if (!data) return;
  // The check comes before the setting is read, so bad tables are refused even when no buffers are
  // to be made.
  R_CheckSubdivTables(surface, data);
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_SUBDIV_BUFFERS)) return;
  for (uint32_t L = 0; L < surface->subdivCount; L++) R_CreateLevelBuffers(&data->levels[L]);
}

void R_ReleaseSubdivSurfaceBuffers(XModelSurface* surface) {
  GfxSubdivData* data = R_DataOf(surface);
  if (!data) return;
  if (data->levels) {
    for (uint32_t L = 0; L < surface->subdivCount && L < R_SUBDIV_MAX_LEVELS; L++) R_ReleaseLevelBuffers(&data->levels[L]);
  }
  R_ReleaseSubdivCache(&data->cache);
}

void R_CreateSubdivCache(void* cache) {
  uint32_t size;
  // The cache record is handled as raw bytes: size at offset 0, buffer at 8 and view at 16. The
  // layout must match in R_ReleaseSubdivCache.
  memcpy(&size, cache, 4);
  if (!size) return;
  auto* at = static_cast<uint8_t*>(cache);
  R_NoteCreation("subdivCache", size);
  R_NoteCreation("subdivCacheView", size);
  GpuBuffer* buffer = nullptr;
  // Created as a vertex buffer with a raw unordered view, so compute passes can write it and draws
  // can fetch vertices from it.
  R_CreateRawBuffer(size, GPU_BUFFER_VERTEX, 0, nullptr, "subdivCache", &buffer);
  GpuView* view = nullptr;
  R_CreateRawUav(buffer, "subdivCacheView", &view);
  R_StoreZoneBufferField(at + 8, buffer);
  R_StoreZoneViewField(at + 16, view);
}

void R_ReleaseSubdivCache(void* cache) {
  uint32_t size;
  memcpy(&size, cache, 4);
  if (!size) return;
  auto* at = static_cast<uint8_t*>(cache);
  R_ReleaseBufferObject(static_cast<void*>(at + 8));
  R_ReleaseShaderViewObject(static_cast<void*>(at + 16));
}

void R_CreateSubdivConstantBuffers() {
  R_CreateDynamicConstantBuffer(R_SUBDIV_CONSTANTS_BYTES, "Subdiv Constants", &s_subdiv.constants);
  R_CreateDynamicConstantBuffer(R_SUBDIV_PATCH_CONSTANTS_BYTES, "Subdiv Patch Constants", &s_subdiv.patchConstants);
}

void R_ReleaseSubdivConstantBuffers() {
  R_ReleaseBufferObject(&s_subdiv.patchConstants);
  R_ReleaseBufferObject(&s_subdiv.constants);
}

GpuBuffer* R_GetSubdivPatchConstantBuffer() { return s_subdiv.patchConstants; }

// Producers

bool R_RequestSubdivision(const XModel* model, uint32_t index, const void* instance, const void* instanceInfo) {
  if (!model || index >= XMODEL_LOD_COUNT) return false;
  std::atomic<uint32_t>* mask = R_RequestMask(model);
  const uint32_t bit = 1u << (index & 31);
  // fetch_or returns the mask as it was, so one thread alone finds the bit clear and queues the
  // work. For index 2 the bit is 4. Without a mask, each call queues again.
  if (mask && (mask->fetch_or(bit) & bit)) return true;  // refined already, or by the thread that won
  ComputeCmdList* list = R_GetCurrentComputeCmdList();
  const XModelLod& lod = model->lods[index];
  // A LOD without surfaces counts as done, and its bit stays set.
  if (!lod.surfaces) return true;
  for (uint32_t s = 0; s < lod.numsurfs; s++) {
    const XModelSurface* surface = &lod.surfaces[s];
    // Surfaces without subdivision need no command and do not make the request fail.
    if (!surface->subdivCount || !surface->subdiv) continue;
    if (!R_AddSubdivSurfaceCmd(list, surface, instance, instanceInfo)) {
      // Nothing refines the cache this frame: a later caller tries again rather than drawing
      // the last frame's refinement.
      if (mask) mask->fetch_and(~bit);
      return false;
    }
  }
  return true;
}

bool R_AddSubdivSurfaceCmd(ComputeCmdList* list, const XModelSurface* surface, const void* instance,
                           const void* instanceInfo) {
  if (!list) return false;
  const GfxSubdivSurfaceCmd cmd = {surface, instance, instanceInfo};
  return R_AddComputeCmdWithData(list, COMPUTE_CMD_SUBDIV_SURFACE, &cmd, sizeof(cmd));
}

bool R_AddSubdivSkinnedCmds(ComputeCmdList* list, const XModelSurface* surface, uint32_t inputOffset,
                            uint32_t lastLevel, uint32_t cacheOffset) {
  if (!list) return false;
  // The input, point, transition and normal commands share this one payload, so handlers must not
  // change it.
  auto* cmd = static_cast<GfxSubdivSkinnedCmd*>(R_AllocComputeCmdData(list, sizeof(GfxSubdivSkinnedCmd)));
  if (!cmd) return false;
  *cmd = {inputOffset, cacheOffset, lastLevel, 0, surface};
  // The base block is queued ahead of the levels, since level 0 refines it.
  if (!R_AddComputeCmd(list, COMPUTE_CMD_SUBDIV_SKINNED_INPUT, cmd)) return false;
  for (uint32_t L = 0; L <= lastLevel; L++) {
    const GfxSubdivLevel* lv = R_SubdivLevel(surface, L);
    // A last level beyond those the surface has ends the loop without an error. Transition points
    // and normals are then not queued.
    if (!lv) break;
    const int at = R_COMPUTE_CMD_LEVEL_STRIDE * static_cast<int>(L);
    if (lv->facePointCount && !R_AddComputeCmd(list, COMPUTE_CMD_SUBDIV_FACE_POINTS + at, cmd)) return false;
    if (lv->edgePointCount && !R_AddComputeCmd(list, COMPUTE_CMD_SUBDIV_EDGE_POINTS + at, cmd)) return false;
    if (lv->vertexPointCount && !R_AddComputeCmd(list, COMPUTE_CMD_SUBDIV_VERTEX_POINTS + at, cmd)) return false;
    // Intermediate levels serve only as input to the next one, so the finishing passes are queued
    // for the last level alone.
    if (L == lastLevel) {
      if (!R_AddComputeCmd(list, COMPUTE_CMD_SUBDIV_TRANSITION_POINTS + at, cmd)) return false;
      if (!R_AddComputeCmd(list, COMPUTE_CMD_SUBDIV_NORMALS + at, cmd)) return false;
    }
  }
  return true;
}

bool R_AddSubdivTessCmdsEntity(ComputeCmdList* list, uint32_t lastLevel, const XModelSurface* surface,
                               uint32_t factorOffset, const float* quat, const int32_t* origin4096, int32_t rangeIndex,
                               float scale) {
  if (!list) return false;
  GfxSubdivTessCmd cmd = R_TessCmdOf(0, lastLevel, surface, factorOffset);
  memcpy(cmd.quat, quat, sizeof(cmd.quat));
  // The origin arrives in steps of 1/4096: 6144 becomes 1.5. R_ObjectMatrix later scales it back.
  for (int i = 0; i < 3; i++) cmd.origin[i] = static_cast<float>(origin4096[i]) / 4096.0f;
  cmd.rangeIndex = rangeIndex;
  cmd.scale = scale;
  return R_AddTessCmds(list, cmd);
}

bool R_AddSubdivTessCmdsSkinned(ComputeCmdList* list, uint32_t lastLevel, const XModelSurface* surface,
                                uint32_t cacheOffset, uint32_t factorOffset) {
  if (!list) return false;
  GfxSubdivTessCmd cmd = R_TessCmdOf(1, lastLevel, surface, factorOffset);
  // Skinned vertices lie somewhere inside the frame's shared vertex buffer, so the handler needs
  // this offset; the other kinds start at 0 in their own cache.
  cmd.cacheOffset = cacheOffset;
  return R_AddTessCmds(list, cmd);
}

bool R_AddSubdivTessCmdsPlaced(ComputeCmdList* list, uint32_t lastLevel, const XModelSurface* surface,
                               uint32_t factorOffset, const float* origin, const float (*axis)[3], float scale,
                               const void* instanceInfo) {
  if (!list) return false;
  GfxSubdivTessCmd cmd = R_TessCmdOf(2, lastLevel, surface, factorOffset);
  memcpy(cmd.origin, origin, sizeof(cmd.origin));
  memcpy(cmd.axis, axis, sizeof(cmd.axis));
  cmd.scale = scale;
  cmd.instanceInfo = instanceInfo;
  return R_AddTessCmds(list, cmd);
}

void R_ClearSubdivRequests() {
  for (SubdivRequestSlot& slot : s_subdiv.requests) {
    // Key and mask are cleared by separate relaxed stores, so no thread may be requesting
    // subdivision while this runs.
    slot.key.store(nullptr, std::memory_order_relaxed);
    slot.mask.store(0, std::memory_order_relaxed);
  }
}

// Handlers

void R_SubdivSurfaceCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int) {
  for (const ComputeCmdNode* node = first; node; node = R_NextComputeCmd(list, node)) {
    const auto* cmd = static_cast<const GfxSubdivSurfaceCmd*>(R_GetComputeCmdData(list, node));
    const XModelSurface* surface = cmd->surface;
    const GfxSubdivData* data = R_SubdivData(surface);
    // Without an unordered view there is nowhere to write, so the surface is passed over and the
    // rest of the chain still runs.
    if (!data || !data->levels || !data->cache.view) continue;
    GpuView* cache = data->cache.view;
    const bool lightmap = (surface->flags & R_SUBDIV_SURF_LIGHTMAP) != 0;
    const bool colour = !(surface->flags & R_SUBDIV_SURF_NO_COLOR);
    // The base block from the packed vertices.
    const char* variant = lightmap ? (colour ? "_lightmap_color" : "_lightmap") : (colour ? "_color" : "");
    auto* w = static_cast<uint32_t*>(R_ComputeMapConstants(ctx, 0, s_subdiv.constants));
    if (w) {
      memset(w, 0, R_SUBDIV_CONSTANTS_BYTES);
      // Vertex count, input offset and the two output offsets: 16-byte entries start at byte 0 and
      // attributes follow them, at byte 1600 for 100 vertices.
      const uint32_t words[5] = {surface->vertCount, 0, 0, surface->vertCount * 16u, 0};
      memcpy(w + kLevelConstantWords, words, sizeof(words));
      R_ComputeUnmapConstants(ctx, s_subdiv.constants);
    }
    R_ComputeSetUavs(ctx, 0, 1, &cache);
    GpuView* inputs[2] = {static_cast<GpuView*>(surface->vertexBufferView),
                          lightmap ? static_cast<GpuView*>(surface->lmapView) : nullptr};
    R_ComputeSetResources(ctx, 7, 2, inputs);
    // This pass ends with a barrier, so level 0 can read the base block straight away.
    R_RunSubdivPass(ctx, R_SubdivShader("cs_packed_to_subdiv", variant), surface->vertCount);
    const uint32_t levels = surface->subdivCount < R_SUBDIV_MAX_LEVELS ? surface->subdivCount : R_SUBDIV_MAX_LEVELS;
    for (uint32_t L = 0; L < levels; L++) R_RefineWholeLevel(ctx, surface, data, L, cache);
    // Unbinds the cache from compute output, so that it can be bound as a vertex source for
    // drawing.
    R_ComputeClearUavs(ctx, 0, 4);
  }
}

void R_SubdivSkinnedInputCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int) {
  GfxVertexStream* vc = R_FrameVertexCache(ctx);
  GpuView* cache = vc ? vc->rawUnorderedView : nullptr;
  for (const ComputeCmdNode* node = first; node; node = R_NextComputeCmd(list, node)) {
    const auto* cmd = static_cast<const GfxSubdivSkinnedCmd*>(R_GetComputeCmdData(list, node));
    const XModelSurface* surface = cmd->surface;
    // Tension is tested first, so a surface with that flag takes the tension shader whatever its
    // colour flag says.
    const char* variant = (surface->flags & R_SUBDIV_SURF_TENSION) ? "_skinned_tension"
                          : (surface->flags & R_SUBDIV_SURF_NO_COLOR) ? "_skinned"
                                                                       : "_skinned_color";
    auto* w = static_cast<uint32_t*>(R_ComputeMapConstants(ctx, 0, s_subdiv.constants));
    if (w) {
      memset(w, 0, R_SUBDIV_CONSTANTS_BYTES);
      // Unlike the surface's own cache, the input and output here start at offsets given by the
      // command. They are byte offsets, as the attributes begin 16 bytes per vertex further on.
      const uint32_t words[4] = {surface->vertCount, cmd->inputOffset, cmd->cacheOffset,
                                 cmd->cacheOffset + surface->vertCount * 16u};
      memcpy(w + kLevelConstantWords, words, sizeof(words));
      R_ComputeUnmapConstants(ctx, s_subdiv.constants);
    }
    R_ComputeSetUavs(ctx, 0, 1, &cache);
    R_ComputeSetShader(ctx, R_SubdivShader("cs_packed_to_subdiv", variant));
    R_ComputeDispatch(ctx, (surface->vertCount + 63u) / 64u, 1, 1);
  }
  R_ComputeClearUavs(ctx, 0, 4);
}

namespace {

// A skinned pass of one level into the frame's dynamic vertex cache; transition points and
// normals are queued for the drawn level only.
void R_SkinnedPass(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level, SubdivPass pass) {
  GfxVertexStream* vc = R_FrameVertexCache(ctx);
  GpuView* cache = vc ? vc->rawUnorderedView : nullptr;
  for (const ComputeCmdNode* node = first; node; node = R_NextComputeCmd(list, node)) {
    const auto* cmd = static_cast<const GfxSubdivSkinnedCmd*>(R_GetComputeCmdData(list, node));
    // Skips a surface that lacks this level; R_RunLevelPass indexes the levels without checking.
    if (!R_SubdivLevel(cmd->surface, static_cast<uint32_t>(level))) continue;
    R_RunLevelPass(ctx, cmd->surface, R_SubdivData(cmd->surface), static_cast<uint32_t>(level), cmd->cacheOffset,
                   cache, pass);
  }
  R_ComputeClearUavs(ctx, 0, 4);
}

}  // namespace

void R_SubdivFacePointsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level) {
  R_SkinnedPass(ctx, list, first, level, PASS_FACE);
}
void R_SubdivEdgePointsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level) {
  R_SkinnedPass(ctx, list, first, level, PASS_EDGE);
}
void R_SubdivVertexPointsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level) {
  R_SkinnedPass(ctx, list, first, level, PASS_VERTEX);
}
void R_SubdivTransitionPointsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level) {
  R_SkinnedPass(ctx, list, first, level, PASS_TRANSITION);
}
void R_SubdivNormalsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level) {
  R_SkinnedPass(ctx, list, first, level, PASS_NORMAL);
}

void R_SubdivTessFactorsCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level) {
  GfxVertexStream* vc = R_FrameVertexCache(ctx);
  for (const ComputeCmdNode* node = first; node; node = R_NextComputeCmd(list, node)) {
    const auto* cmd = static_cast<const GfxSubdivTessCmd*>(R_GetComputeCmdData(list, node));
    const GfxSubdivLevel* lv = R_SubdivLevel(cmd->surface, static_cast<uint32_t>(level));
    const GfxSubdivData* data = R_SubdivData(cmd->surface);
    if (!lv || !data) continue;
    // Starts with the whole level. An entity with a valid range index is cut to that vertex list's
    // patches, using the words R_CheckSubdivTables has compared with the patch count.
    uint32_t firstPatch = 0, patches = lv->regularPatchCount;
    if (cmd->kind == 0 && cmd->rangeIndex >= 0 && lv->patchRanges &&
        static_cast<uint32_t>(cmd->rangeIndex) < cmd->surface->vertListCount) {
      uint32_t range[4];
      memcpy(range, lv->patchRanges + 16 * cmd->rangeIndex, sizeof(range));
      firstPatch = range[2];
      patches = range[3];
    }
    if (!patches) continue;
    // This is the full size of a vertex, its 16-byte entry included, whereas R_RunLevelPass keeps
    // the attribute stride alone.
    const uint32_t stride = R_SubdivAttribStride(cmd->surface->flags, false) + 16;
    const SubdivBlock in = R_InputBlock(cmd->surface, data, static_cast<uint32_t>(level));
    const uint32_t base = cmd->kind == 1 ? cmd->cacheOffset : 0;
    auto* w = static_cast<uint32_t*>(R_ComputeMapConstants(ctx, 0, s_subdiv.constants));
    if (w) {
      memset(w, 0, R_SUBDIV_CONSTANTS_BYTES);
      // Byte addresses of the level's input block, its output block and its first factor. With a
      // factor offset of 1000 and a base of 10 patches, factors start at byte 1040.
      w[0] = base + in.start * stride;
      w[1] = base + lv->outputStart * stride;
      w[2] = cmd->factorOffset + lv->patchFactorBase * 4;
      w[3] = firstPatch;
      w[4] = patches;
      float adaptive[3];
      R_SubdivAdaptiveValues(cmd->surface, cmd->lastLevel, static_cast<uint32_t>(level), adaptive);
      memcpy(w + 5, adaptive, sizeof(adaptive));
      float m[4][4];
      R_ObjectMatrix(*cmd, ctx, m);
      // The object matrix takes words 8 to 23, the first view's matrix 24 to 39 and its origin 40
      // to 42. Without a view, the last two stay zero.
      memcpy(w + 8, m, sizeof(m));
      if (ctx->data && ctx->data->viewCount) {
        memcpy(w + 24, &ctx->data->views[0].viewParms.viewProjectionMatrix, 64);
        memcpy(w + 40, ctx->data->views[0].viewParms.origin, 12);
      }
      R_ComputeUnmapConstants(ctx, s_subdiv.constants);
    }
    // For a skinned surface the vertices are in the frame's buffer, bound once at slot 0.
    // Otherwise slot 0 is the surface's own cache and slot 1 the frame's buffer.
    GpuView* uavs[2] = {cmd->kind == 1 ? (vc ? vc->rawUnorderedView : nullptr) : data->cache.view,
                        cmd->kind == 1 ? nullptr : (vc ? vc->rawUnorderedView : nullptr)};
    R_ComputeSetUavs(ctx, 0, 2, uavs);
    GpuView* views[3] = {lv->regularPatchIndexBufferView, lv->regularPatchFlagsView, lv->regularPatchConesView};
    R_ComputeSetResources(ctx, 5, 3, views);
    // The skinned shader goes with the different buffer layout above, so the two choices must
    // change together.
    R_ComputeSetShader(ctx, R_SubdivShader(cmd->kind == 1 ? "cs_tessfactor_skinned" : "cs_tessfactor", ""));
    R_ComputeDispatch(ctx, (patches + 63) / 64, 1, 1);
  }
  R_ComputeClearUavs(ctx, 0, 4);
}

void R_BindSubdivCmdHandlers() {
  R_SetComputeCmdHandler(COMPUTE_CMD_SUBDIV_SURFACE, R_SubdivSurfaceCmd);
  R_SetComputeCmdHandler(COMPUTE_CMD_SUBDIV_SKINNED_INPUT, R_SubdivSkinnedInputCmd);
  // Each level has its own command numbers, so the per-level handlers are registered once for each
  // level, with the same stride the producers use.
  for (int L = 0; L < R_SUBDIV_MAX_LEVELS; L++) {
    const int at = R_COMPUTE_CMD_LEVEL_STRIDE * L;
    R_SetComputeCmdHandler(COMPUTE_CMD_SUBDIV_TESS_FACTORS + at, R_SubdivTessFactorsCmd);
    R_SetComputeCmdHandler(COMPUTE_CMD_SUBDIV_TRANSITION_POINTS + at, R_SubdivTransitionPointsCmd);
    R_SetComputeCmdHandler(COMPUTE_CMD_SUBDIV_FACE_POINTS + at, R_SubdivFacePointsCmd);
    R_SetComputeCmdHandler(COMPUTE_CMD_SUBDIV_EDGE_POINTS + at, R_SubdivEdgePointsCmd);
    R_SetComputeCmdHandler(COMPUTE_CMD_SUBDIV_VERTEX_POINTS + at, R_SubdivVertexPointsCmd);
    R_SetComputeCmdHandler(COMPUTE_CMD_SUBDIV_NORMALS + at, R_SubdivNormalsCmd);
  }
}

