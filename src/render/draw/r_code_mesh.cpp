/*
 * Collects geometry built by code into a fixed set of streams and hands each view a sorted list of
 * its surfaces. A writer claims a stream with R_BeginCodeMesh, reserves vertices, indices and
 * arguments, lists surfaces that refer to them, and publishes the new counts with R_EndCodeMesh,
 * which also frees the claim. R_AddCodeMeshSurfsToView then moves the listed surfaces into
 * per-frame storage and empties the stream's list. Argument data and view lists have one copy per
 * back-end frame, while the surface lists are shared between frames, so R_ResetCodeMeshFrame must
 * run before a frame slot is filled again.
 */
#include "render/draw/r_code_mesh.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "core/config/dvar.h"
#include "render/draw/r_flares.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

// Capacities of one stream, then the warning numbers reported when each of them runs out.
struct CodeMeshLimits {
  uint32_t surfs, verts, indices, args;
  uint32_t surfWarning, vertWarning, indexWarning, argWarning;
};
// Indexed by stream number. Each row allows 8 vertices and 12 indices per surface on average, as
// in 2048, 16384 and 24576. The last three rows share their warning numbers, so a warning does not
// tell those streams apart.
constexpr CodeMeshLimits kLimits[R_CODE_MESH_STREAM_COUNT] = {
    {8832, 70656, 105984, 256, 30, 55, 54, 56},
    {8192, 65536, 98304, 256, 29, 45, 44, 46},
    {2048, 16384, 24576, 2048, 50, 52, 51, 53},
    {2048, 16384, 24576, 2048, 50, 52, 51, 53},
    {2048, 16384, 24576, 2048, 50, 52, 51, 53},
};
// Must equal the sum of the surfs column above, because R_CodeMeshSurfStart places each stream's
// part of the arrays by adding up that column.
constexpr uint32_t kSurfsTotal = 8832 + 8192 + 3 * 2048;
constexpr uint32_t kArgsTotal = R_CODE_MESH_ARG_TOTAL;
constexpr uint64_t kCodeMeshKeyBits = 15ull << 6;
constexpr uint32_t kDvarDistanceSort = 0xA373E220;
constexpr uint32_t kSortIndexCount = 0x2000;

struct CodeMeshGlobals {
  // Zero means idle, so an owner has to pass a nonzero value for its claim to hold.
  std::atomic<uint32_t> claims[R_CODE_MESH_STREAM_COUNT + 1];  // the sixth guards the mark mesh
  // One per stream, refilled by each successful R_BeginCodeMesh; a pointer to it is meaningful
  // only until the matching R_EndCodeMesh.
  GfxCodeMesh meshes[R_CODE_MESH_STREAM_COUNT];
  GfxCodeMeshSurf surfs[kSurfsTotal];
  uint32_t surfCounters[R_CODE_MESH_STREAM_COUNT];
  // Per frame data: the argument arrays and their counts.
  alignas(16) uint8_t args[GFX_BACKEND_FRAME_COUNT][kArgsTotal * R_CODE_MESH_ARG_SIZE];
  uint32_t argCounts[GFX_BACKEND_FRAME_COUNT][R_CODE_MESH_STREAM_COUNT];
  GfxMeshBuffer* buffers;  // tools and tests; null: the current frame's
  uint32_t testFrame;
  // The default range takes in every 13-bit material index, which leaves surfaces in listing order
  // until R_SetCodeMeshSortGroup narrows it.
  uint32_t sortGroupLo = 0, sortGroupHi = kSortIndexCount;
  // The views' sorted copies, per frame data slot: each stream's room is shared by the views.
  GfxCodeMeshSurf viewSurfs[GFX_BACKEND_FRAME_COUNT][kSurfsTotal];
  // Surfaces already handed to views in this slot; the next view's copy begins after them.
  uint32_t viewUsed[GFX_BACKEND_FRAME_COUNT][R_CODE_MESH_STREAM_COUNT];
  // Every surface the views ever took, per stream: read from other threads.
  std::atomic<uint32_t> viewTotals[R_CODE_MESH_STREAM_COUNT];
};
CodeMeshGlobals s_cm;

// Stream 2, for example, starts at 8832 + 8192 = 17024.
uint32_t R_CodeMeshSurfStart(int stream) {
  uint32_t at = 0;
  for (int s = 0; s < stream; ++s) at += kLimits[s].surfs;
  return at;
}
uint32_t R_CodeMeshArgStart(int stream) {
  uint32_t at = 0;
  for (int s = 0; s < stream; ++s) at += kLimits[s].args;
  return at;
}

}  // namespace

// The frame data slot of the current front-end frame, and its mesh buffers.
bool R_CodeMeshFrame(uint32_t* slot, GfxMeshBuffer** buffers) {
  // Buffers set by R_SetCodeMeshBuffers win over the frame's and always use slot 0, so no back-end
  // frame is needed.
  if (s_cm.buffers) {
    *slot = 0;
    *buffers = s_cm.buffers;
    return true;
  }
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  if (!data) return false;
  *slot = data == R_GetBackEndFrame(1) ? 1 : 0;
  *buffers = data->meshBuffers;
  return true;
}

namespace {

bool R_CodeMeshVertsFit(GfxCodeMesh* mesh, int count) {
  // The sign test has to come first: as unsigned, -1 would wrap the sum, and 10 + 0xFFFFFFFF is 9,
  // which would pass as fitting.
  if (count < 0 || mesh->vertCount + static_cast<uint32_t>(count) > mesh->maxVerts) {
    R_WarnRateLimited(static_cast<int>(mesh->vertWarning));
    return false;
  }
  return true;
}
bool R_CodeMeshIndicesFit(GfxCodeMesh* mesh, int count) {
  if (count < 0 || mesh->indexCount + static_cast<uint32_t>(count) > mesh->maxIndices) {
    R_WarnRateLimited(static_cast<int>(mesh->indexWarning));
    return false;
  }
  return true;
}
bool R_CodeMeshArgsFit(GfxCodeMesh* mesh, int count) {
  if (count < 0 || mesh->argCount + static_cast<uint32_t>(count) > mesh->maxArgs) {
    R_WarnRateLimited(static_cast<int>(mesh->argWarning));
    return false;
  }
  return true;
}

// Indices are 16 bits wide and count from a base vertex, so a reservation must lie wholly within
// one window. If it would cross the end, a new window opens at the current vertex. With vertBase
// 40 and vertCount 100, three vertices give base 40 and first 60, and vertCount becomes 103. The
// caller has already checked the capacity.
void R_TakeCodeMeshVerts(GfxCodeMesh* mesh, uint32_t count, uint32_t* base, uint16_t* first) {
  uint32_t offset = mesh->vertCount - mesh->vertBase;
  if (offset + count > R_CODE_MESH_INDEX_WINDOW) {
    mesh->vertBase = mesh->vertCount;
    offset = 0;
  }
  *base = mesh->vertBase;
  *first = static_cast<uint16_t>(offset);
  mesh->vertCount += count;
}

// The material's 13-bit sorted index, by which the back end finds the material of a run; no
// material gives the index that names none.
uint32_t R_CodeMeshMaterialSortIndex(const Material* material) {
  return material ? R_GetMaterialSortedIndex(material) & R_SORTED_MATERIAL_LIMIT : R_SORTED_MATERIAL_LIMIT;
}

}  // namespace

// A material loaded without its technique set (tools) is taken as it is.
bool R_MaterialIsEffect(const Material* material) {
  if (!material) return false;
  return !material->techniqueSet || material->techniqueSet->techniques[R_TECHNIQUE_EMISSIVE] != nullptr;
}

// Any frame other than back-end frame 1, null included, reads slot 0. The array covers all
// streams, not just one.
const float* R_GetCodeMeshArgArray(const GfxBackEndData* frame) {
  const uint32_t slot = frame && frame == R_GetBackEndFrame(1) ? 1 : 0;
  return reinterpret_cast<const float*>(s_cm.args[slot]);
}

// Never waits: a stream already claimed gives false. A lost device returns before out is touched,
// while the later failures leave it null.
bool R_BeginCodeMesh(uint32_t owner, int stream, GfxCodeMesh** out) {
  if (R_IsDeviceLost()) return false;
  *out = nullptr;
  if (stream < 0 || stream >= R_CODE_MESH_STREAM_COUNT) return false;
  uint32_t slot;
  GfxMeshBuffer* buffers;
  if (!R_CodeMeshFrame(&slot, &buffers)) return false;
  GfxMeshBuffer* mb = &buffers[stream];
  // Vertex addresses are computed with the fixed vertex size, so a buffer with another stride
  // cannot be used.
  if (!mb->vertices || !mb->indices || mb->vertexStride != R_CODE_MESH_VERTEX_SIZE) return false;
  uint32_t idle = 0;
  // The claim comes after every check that can fail, so no early return leaves the stream locked.
  if (!s_cm.claims[stream].compare_exchange_strong(idle, owner)) return false;
  const CodeMeshLimits& l = kLimits[stream];
  GfxCodeMesh* m = &s_cm.meshes[stream];
  m->argCount = s_cm.argCounts[slot][stream];
  m->stream = static_cast<uint32_t>(stream);
  // A buffer smaller than the stream's limits bounds them.
  m->maxSurfs = l.surfs;
  // The vertex capacity is in bytes, the index capacity below in elements.
  m->maxVerts = l.verts < mb->vertexCapacity / R_CODE_MESH_VERTEX_SIZE ? l.verts : mb->vertexCapacity / R_CODE_MESH_VERTEX_SIZE;
  m->maxIndices = l.indices < mb->indexCapacity ? l.indices : mb->indexCapacity;
  m->maxArgs = l.args;
  m->surfWarning = l.surfWarning;
  m->vertWarning = l.vertWarning;
  m->indexWarning = l.indexWarning;
  m->argWarning = l.argWarning;
  m->surfs = s_cm.surfs + R_CodeMeshSurfStart(stream);
  m->surfCounter = &s_cm.surfCounters[stream];
  // Counting goes on from where the previous claim in this frame stopped, so several writers can
  // fill one stream in turn.
  m->surfCount = *m->surfCounter;
  m->args = s_cm.args[slot] + R_CodeMeshArgStart(stream) * R_CODE_MESH_ARG_SIZE;
  // The base starts at the current vertex, so the first reservation of a claim gets first vertex
  // 0.
  m->vertCount = m->vertBase = mb->vertexBytes / mb->vertexStride;
  m->indexCount = mb->indexCount;
  m->vertices = mb->vertices;
  m->indices = mb->indices;
  m->meshBuffer = mb;
  // Remembered so that R_EndCodeMesh stores the argument count in the slot it was read from.
  m->frameSlot = slot;
  *out = m;
  return true;
}

// Until this runs, the buffer and the shared counters do not show what was reserved or listed.
// Null is ignored.
void R_EndCodeMesh(GfxCodeMesh* mesh, uint32_t) {
  if (!mesh) return;
  const int stream = static_cast<int>(mesh->stream);
  *mesh->surfCounter = mesh->surfCount;
  mesh->meshBuffer->vertexBytes = mesh->vertCount * R_CODE_MESH_VERTEX_SIZE;
  mesh->meshBuffer->indexCount = mesh->indexCount;
  s_cm.argCounts[mesh->frameSlot][stream] = mesh->argCount;
  // Released last: the next claimant reads the counts stored above.
  s_cm.claims[stream].store(0);
}

// All three checks pass before anything is taken, so a failure costs no space. They stop at the
// first shortage, and only that one is warned about.
bool R_ReserveCodeMesh(GfxCodeMeshReservation* out, GfxCodeMesh* mesh, int vertexCount, int indexCount, int argCount) {
  if (!R_CodeMeshVertsFit(mesh, vertexCount) || !R_CodeMeshIndicesFit(mesh, indexCount) ||
      !R_CodeMeshArgsFit(mesh, argCount))
    return false;
  R_TakeCodeMeshVerts(mesh, static_cast<uint32_t>(vertexCount), &out->baseVertex, &out->firstVertex);
  out->indices = mesh->indices + mesh->indexCount;
  // Counted from the stream's own first argument, as R_GetCodeMeshArg expects.
  out->firstArg = mesh->argCount;
  mesh->indexCount += static_cast<uint32_t>(indexCount);
  mesh->argCount += static_cast<uint32_t>(argCount);
  return true;
}

bool R_ReserveCodeMeshVerts(GfxCodeMesh* mesh, int count, uint32_t* outBaseVertex, uint16_t* outFirstVertex) {
  if (!R_CodeMeshVertsFit(mesh, count)) return false;
  R_TakeCodeMeshVerts(mesh, static_cast<uint32_t>(count), outBaseVertex, outFirstVertex);
  return true;
}

bool R_ReserveCodeMeshIndices(GfxCodeMesh* mesh, int count, uint16_t** outIndices) {
  if (!R_CodeMeshIndicesFit(mesh, count)) return false;
  *outIndices = mesh->indices + mesh->indexCount;
  mesh->indexCount += static_cast<uint32_t>(count);
  return true;
}

bool R_ReserveCodeMeshArgs(GfxCodeMesh* mesh, int count, uint32_t* outFirstArg) {
  if (!R_CodeMeshArgsFit(mesh, count)) return false;
  // A count of 0 succeeds but leaves outFirstArg unwritten.
  if (count > 0) {
    *outFirstArg = mesh->argCount & 0xFFFF;
    mesh->argCount += static_cast<uint32_t>(count);
  }
  return true;
}

// Just lowers the count, so it suits only the most recent reservation. With vertBase 40 and
// vertCount 100, releasing 30 gives 70 and releasing 80 stops at 40. A negative count releases
// nothing; indices and arguments stay taken.
void R_ReleaseCodeMeshVerts(GfxCodeMesh* mesh, int count) {
  const uint32_t n = count < 0 ? 0 : static_cast<uint32_t>(count);
  const uint32_t floor = mesh->vertBase;  // never below the window the reservation was made in
  mesh->vertCount = mesh->vertCount - floor < n ? floor : mesh->vertCount - n;
}

void R_AddCodeMeshSurf(GfxCodeMesh* mesh, const GfxCodeMeshSurfDesc* desc) {
  // Stream 1 takes only materials with an emissive technique; others are dropped with a warning
  // that names the material and the surface.
  if (mesh->stream == 1 && !R_MaterialIsEffect(desc->material)) {
    R_WarnRateLimited(36, desc->material && desc->material->info.name ? desc->material->info.name : "<none>",
                      desc->name ? desc->name : "");
    return;
  }
  // A full list drops the surface, but its reserved vertices and indices remain used.
  if (mesh->surfCount >= mesh->maxSurfs) {
    R_WarnRateLimited(static_cast<int>(mesh->surfWarning));
    return;
  }
  GfxCodeMeshSurf* s = &mesh->surfs[mesh->surfCount++];
  // The material index sits at bit 34 and the sort value at bit 48, so the sort value outranks the
  // material when whole keys are compared. Index 5 with sort value 2 gives 0x00020014000003C0.
  // Surfaces with equal keys form one run for R_SkipCodeMeshSurfRun.
  s->key = kCodeMeshKeyBits | uint64_t{R_CodeMeshMaterialSortIndex(desc->material)} << 34 |
           uint64_t{desc->sortValue} << 48;
  s->specialModel = 0;
  if (desc->flags & R_CODE_MESH_SPECIAL_MODEL_FLAGS) {
    // A full pool leaves the surface listed without its record.
    const int record = R_AllocSpecialModel(desc->flags & R_CODE_MESH_SPECIAL_MODEL_FLAGS, 0.0f, 0, nullptr, nullptr, false);
    // Zero stands for no record, so a result of 0 or less from the pool becomes 0.
    s->specialModel = record > 0 ? static_cast<uint32_t>(record) : 0u;
  }
  // Indices beyond a multiple of three are ignored: 7 give 2 triangles.
  s->triCount = desc->indexCount / 3;
  s->baseVertex = desc->baseVertex;
  s->indices = desc->indices;
  s->firstArg = static_cast<uint16_t>(desc->firstArg);
  s->argCount = static_cast<uint16_t>(desc->argCount);
}

// Expects 4 vertices reserved from baseVertex + f and 6 writable indices at desc->indices. The
// quad is centred on origin and spanned by axis[1] and axis[2]; axis[0] is not read.
void R_AddCodeMeshQuad(GfxCodeMesh* mesh, const GfxCodeMeshSurfDesc* desc, uint16_t f, const float* origin,
                       const float (*axis)[3], float width, float height, const uint32_t* color) {
  static const float kCorners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  // Texture coordinates as half floats, where 0x3C00 is 1.0; the corner at +width, +height gets
  // (0, 0).
  static const uint16_t kHalfST[4][2] = {{0x0000, 0x0000}, {0x3C00, 0x0000}, {0x3C00, 0x3C00}, {0x0000, 0x3C00}};
  uint16_t* indices = const_cast<uint16_t*>(desc->indices);
  // Two triangles sharing the diagonal from corner 0 to corner 2: f = 8 gives 8, 9, 10 and 10, 11,
  // 8.
  const uint16_t quad[6] = {f, static_cast<uint16_t>(f + 1), static_cast<uint16_t>(f + 2),
                            static_cast<uint16_t>(f + 2), static_cast<uint16_t>(f + 3), f};
  std::memcpy(indices, quad, sizeof(quad));
  // The result of listing is not known here, so the vertices are written even if the surface was
  // dropped.
  R_AddCodeMeshSurf(mesh, desc);
  const float hw = width * 0.5f, hh = height * 0.5f;
  for (int k = 0; k < 4; k++) {
    // Indices count from baseVertex, but the buffer address needs the absolute vertex, hence the
    // sum.
    auto* v = static_cast<GfxCodeMeshVertex*>(R_GetCodeMeshVertex(mesh, desc->baseVertex + f + k));
    const float u = kCorners[k][0] * hw, w = kCorners[k][1] * hh;
    for (int c = 0; c < 3; c++) v->xyzw[c] = origin[c] + axis[1][c] * u + axis[2][c] * w;
    v->xyzw[3] = 1.0f;
    std::memcpy(v->color, color, sizeof(v->color));
    v->texCoord[0] = kHalfST[k][0];
    v->texCoord[1] = kHalfST[k][1];
    std::memset(v->zero, 0, sizeof(v->zero));
  }
}

// Moves past the current surface and those directly behind it with the same full key: keys A, A, B
// leave the cursor at B. An exhausted cursor stays put.
void R_SkipCodeMeshSurfRun(GfxCodeMeshSurfCursor* cursor) {
  if (cursor->current >= cursor->end) return;
  const uint64_t key = cursor->current->key;
  do {
    ++cursor->current;
  } while (cursor->current < cursor->end && cursor->current->key == key);
}

// The vertex number is absolute within the buffer, base plus first, and is not range-checked.
// Widening before the multiplication keeps the byte offset from wrapping at 32 bits.
void* R_GetCodeMeshVertex(GfxCodeMesh* mesh, uint32_t vertex) {
  return mesh->vertices + size_t{vertex} * R_CODE_MESH_VERTEX_SIZE;
}
float* R_GetCodeMeshArg(GfxCodeMesh* mesh, uint32_t slot) {
  return reinterpret_cast<float*>(mesh->args + size_t{slot} * R_CODE_MESH_ARG_SIZE);
}
uint16_t* R_GetCodeMeshIndices(GfxCodeMesh* mesh) { return mesh->indices; }
int R_GetCodeMeshStream(const GfxCodeMesh* mesh) { return static_cast<int>(mesh->stream); }
void R_FinishCodeMesh(GfxCodeMesh*) {}

namespace {

// One order value per surface: the sort fields above the listing position, which keeps ties in
// listing order whatever sort the values get.
thread_local uint64_t t_order[R_CODE_MESH_TRANS_SURFS];

// Sorts every order value before cutting to the room, so a shortage drops the surfaces that come
// last in order. The low 14 bits hold the listing position, which limits a list to 16384 surfaces.
void R_GatherCodeMeshSurfs(const GfxCodeMeshSurf* surfs, uint32_t count, uint32_t room, GfxCodeMeshSurf* out) {
  std::sort(t_order, t_order + count);
  const uint32_t n = count < room ? count : room;
  for (uint32_t k = 0; k < n; ++k) out[k] = surfs[t_order[k] & 0x3FFF];
}

// Three bands: materials below lo by index, those in [lo, hi) in listing order, then the rest by
// index. Bits 62 and 63 keep the bands apart, above the 14-bit index at bit 30. With lo 10 and hi
// 20, materials listed as 25, 15, 5, 12 come out as 5, 15, 12, 25. The sort value takes no part.
void R_FillGroupOrder(const GfxCodeMeshSurf* surfs, uint32_t count, uint32_t lo, uint32_t hi) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t m = (surfs[i].key >> 34) & 0x3FFF;
    t_order[i] = m < lo ? m << 30 | i : m < hi ? 1ull << 62 | i : 1ull << 63 | m << 30 | i;
  }
}

}  // namespace

// Returns the number written. The output must not overlap the input, as entries are read out of
// order while it is being filled.
uint32_t R_SortCodeMeshSurfs(const GfxCodeMeshSurf* surfs, uint32_t count, uint32_t lo, uint32_t hi, GfxCodeMeshSurf* out,
                             uint32_t room) {
  if (count > R_CODE_MESH_TRANS_SURFS) count = R_CODE_MESH_TRANS_SURFS;
  R_FillGroupOrder(surfs, count, lo, hi);
  R_GatherCodeMeshSurfs(surfs, count, room, out);
  return count < room ? count : room;
}

// Takes no claim, so writers must have ended first: an open mesh would put its own surface count
// back at R_EndCodeMesh.
uint32_t R_CopyCodeMeshSurfs(GfxCodeMeshSurf* list, uint32_t room, int stream) {
  if (stream < 0 || stream >= R_CODE_MESH_STREAM_COUNT) return 0;
  const GfxCodeMeshSurf* surfs = s_cm.surfs + R_CodeMeshSurfStart(stream);
  uint32_t n = s_cm.surfCounters[stream];
  if (n > kLimits[stream].surfs) n = kLimits[stream].surfs;
  // Empties the list whatever the room, so surfaces that do not fit are not kept for a later view.
  s_cm.surfCounters[stream] = 0;
  // With the setting on, stream 0 sorts by sort value first and material second: sort value 1 with
  // material 900 goes before sort value 2 with material 3.
  if (stream == 0 && Dvar_GetBoolByHash(kDvarDistanceSort)) {
    // The key's variable fields start at bit 34; below them only the fixed bits 6-9 are set.
    for (uint32_t i = 0; i < n; ++i) t_order[i] = (surfs[i].key >> 34) << 14 | i;
    R_GatherCodeMeshSurfs(surfs, n, room, list);
    return n < room ? n : room;
  }
  return R_SortCodeMeshSurfs(surfs, n, s_cm.sortGroupLo, s_cm.sortGroupHi, list, room);
}

// The range is half open and applies to later copies. With lo equal to hi, all surfaces sort by
// material index.
void R_SetCodeMeshSortGroup(uint32_t lo, uint32_t hi) {
  s_cm.sortGroupLo = lo;
  s_cm.sortGroupHi = hi;
}

// Gives the view the surfaces listed since the previous call for this stream. A failure leaves the
// draw list untouched.
uint32_t R_AddCodeMeshSurfsToView(GfxDrawList* list, int stream) {
  if (stream < 0 || stream >= R_CODE_MESH_STREAM_COUNT) return 0;
  uint32_t slot;
  GfxMeshBuffer* buffers;
  if (!R_CodeMeshFrame(&slot, &buffers)) return 0;
  uint32_t& used = s_cm.viewUsed[slot][stream];
  // Each view gets its own stretch, so earlier lists stay intact: after a view of 3000 surfaces in
  // stream 0, the next starts at 3000 with room for 5832.
  GfxCodeMeshSurf* room = s_cm.viewSurfs[slot] + R_CodeMeshSurfStart(stream) + used;
  const uint32_t copied = R_CopyCodeMeshSurfs(room, kLimits[stream].surfs - used, stream);
  used += copied;
  // Relaxed order is enough for a running total; it does not announce that the surfaces themselves
  // are ready.
  s_cm.viewTotals[stream].fetch_add(copied, std::memory_order_relaxed);
  // The draw list points into the slot's storage, which is reused once R_ResetCodeMeshFrame clears
  // that slot.
  list->surfaces = room;
  list->surfaceCount = copied;
  return copied;
}

// Neither reset function clears this total, so callers wanting a per-frame figure need the
// difference of two readings.
uint32_t R_GetCodeMeshViewSurfTotal(int stream) {
  if (stream < 0 || stream >= R_CODE_MESH_STREAM_COUNT) return 0;
  return s_cm.viewTotals[stream].load(std::memory_order_relaxed);
}

// Clears the counts of this slot only, as the other slot's arguments and view lists may still be
// in use. Vertex and index counts belong to the mesh buffers and are not touched.
void R_ResetCodeMeshFrame(const GfxBackEndData* frameData) {
  const uint32_t slot = frameData == R_GetBackEndFrame(1) ? 1 : 0;
  std::memset(s_cm.argCounts[slot], 0, sizeof(s_cm.argCounts[slot]));
  std::memset(s_cm.viewUsed[slot], 0, sizeof(s_cm.viewUsed[slot]));
  // Surfaces listed in a frame that drew no view would otherwise carry over into the next.
  std::memset(s_cm.surfCounters, 0, sizeof(s_cm.surfCounters));
  R_ResetFlareFrame();
}

// Null goes back to the current frame's buffers. Both slots are cleared, since the change also
// alters which slot is used.
void R_SetCodeMeshBuffers(GfxMeshBuffer* buffers) {
  s_cm.buffers = buffers;
  R_ResetFlareFrame();
  std::memset(s_cm.surfCounters, 0, sizeof(s_cm.surfCounters));
  std::memset(s_cm.argCounts, 0, sizeof(s_cm.argCounts));
  std::memset(s_cm.viewUsed, 0, sizeof(s_cm.viewUsed));
}

int R_GetSunShadowCascadeCount() {
  const GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  if (!data) return 0;
  const uint32_t n = data->sunCascadeCount;
  // Capped at the number of streams after the first two, so a larger cascade count in the frame
  // data is cut to fit.
  return n < R_CODE_MESH_STREAM_COUNT - 2 ? static_cast<int>(n) : R_CODE_MESH_STREAM_COUNT - 2;
}
