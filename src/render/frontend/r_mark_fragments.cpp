/*
 * Cuts the triangles of a mark's targets to six planes and delivers the pieces through a callback.
 * The caller fills in centre and radius, runs R_MarkSphereQuery if it wants static models, then
 * R_MarkSetup, then adds its targets, and ends with R_MarkFragments. Each kind of target feeds
 * R_MarkClipAndEmitTriangle, which fills the request's shared buffers until R_MarkFlushBatch hands
 * them over and empties them. Brush models and animated parts are cut in their own space, so the
 * request's centre, axes and planes are swapped for that time and then put back. A false result
 * travels up and ends the run.
 */
#include "render/frontend/r_mark_fragments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "anim/xmodel_collision.h"
#include "anim/xmodel_types.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_mark_world.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_sphere_query.h"
#include "render/frontend/r_warnings.h"

namespace {

// The seven masks share no bit, so widening one group cannot set off another.
constexpr uint64_t kGroupA = 0x300000010ull, kGroupB = 0x3E008003000ull, kGroupC = 0x300000020000ull,
                   kGroupD = 0x7000000200000ull, kGroupE = 0xC00000100000ull, kGroupF = 0xC0400000ull,
                   kGroupG = 0xC0001000000ull;

uint64_t R_WidenGroup(uint64_t test, uint64_t result, uint64_t group) { return (test & group) ? result | group : result; }

float R_PlaneDistance(const float* plane, const float* p) { return Vec3_Dot(plane, p) - plane[3]; }

// Layers not in use read value 1.
static_assert(GFX_MARK_LAYERS == 8);
// The list spells out eight ones; further layers would be filled with zero, which is why the
// assert ties it to the layer count.
constexpr GfxMarkFragVert kBlankFragVert = {{}, {}, {}, {1, 1, 1, 1, 1, 1, 1, 1}, {}, {}};

// Reads the static model world without a null test, so it may run only after
// R_MarkGatherStaticModels has made that test.
int R_AcceptMarkStaticModel(uint32_t model, void*) {
  return (R_GetStaticModelWorld()->insts[model].flags & GFX_SMODEL_FLAG_TAKES_MARKS) != 0;
}

void R_MarkGatherStaticModels(MarkFragmentRequest* request) {
  if (!request->staticModelCandidates || !R_GetStaticModelWorld()) return;
  // The fourth value is the squared radius, not the radius.
  const GfxSphere sphere = {{request->centre[0], request->centre[1], request->centre[2]},
                            request->radius * request->radius};
  const GfxStaticModelInst* found[GFX_MARK_MAX_TARGETS];
  int counts[2] = {0, 0};
  R_StaticModelsInSphere(&sphere, request->staticModelCandidates, R_AcceptMarkStaticModel, nullptr, nullptr,
                         GFX_MARK_MAX_TARGETS, counts, found, nullptr, GFX_SMODEL_SPHERE_FIRST_LIST_ONLY);
  // As many as the list holds may mean more were in reach: those are left out.
  if (counts[0] == GFX_MARK_MAX_TARGETS) R_WarnRateLimited(R_WARN_MARK_STATIC_MODELS, GFX_MARK_MAX_TARGETS);
  // The query returns pointers, and subtracting the start of the instance array turns them back
  // into the indices that the request keeps.
  const GfxStaticModelInst* first = R_GetStaticModelWorld()->insts;
  for (int k = 0; k < counts[0]; k++) request->staticModels[k] = static_cast<uint16_t>(found[k] - first);
  request->staticModelCount = static_cast<uint32_t>(counts[0]);
}

// Sums the squared overshoot past the box on each axis. With the centre at 0, half sizes of 10,
// the point (13, 14, 0) and radius 5, that is 9 + 16 = 25 against 25, so a sphere that just
// touches counts. A point inside the box gives 0.
bool R_BoxTouchesSphere(const float* centre, const float* half, const float* point, float radius) {
  float d2 = 0;
  for (int k = 0; k < 3; k++) {
    const float d = std::fabs(point[k] - centre[k]) - half[k];
    if (d > 0) d2 += d * d;
  }
  return d2 <= radius * radius;
}

}  // namespace

// Reads the request's centre and radius, and for model marks its static model candidates, so those
// must be set before. It also empties the target lists that the chosen kind uses, so the R_MarkAdd
// functions have to be called after it or their targets are lost.
void R_MarkSetup(MarkFragmentRequest* request, int32_t kind, const float (*axes)[3], const float* poseOffset,
                 const Material* material, uint8_t materialFlags, uint32_t callerValue, bool skipStaticModels,
                 uint32_t callerId) {
  request->kind = kind;
  std::memcpy(request->axes, axes, sizeof(request->axes));
  if (poseOffset) {
    Vec3_Copy(poseOffset, request->poseOffset);
  } else {
    Vec3_Set(request->poseOffset, 0, 0, 0);
  }
  request->material = material;
  request->noMarksOnKind31 = materialFlags & GFX_MARK_MATERIAL_NO_KIND31;
  request->acceptingSurfacesOnly = materialFlags & GFX_MARK_MATERIAL_ACCEPTING_ONLY;
  request->callerValue = callerValue;
  request->callerId = callerId;
  // Each axis gives two planes that face inwards. For axis (1, 0, 0), centre x 100 and radius 8,
  // the first has distance 92 and keeps x >= 92; the second has normal (-1, 0, 0) and distance
  // -108 and keeps x <= 108.
  for (int a = 0; a < 3; a++) {
    const float* axis = request->axes[a];
    const float along = Vec3_Dot(axis, request->centre);
    float* in = request->planes[2 * a];
    float* out = request->planes[2 * a + 1];
    Vec3_Copy(axis, in);
    in[3] = along - request->radius;
    Vec3_Set(out, -axis[0], -axis[1], -axis[2]);
    out[3] = -along - request->radius;
  }
  if (kind == 0) {
    request->brushCount = 0;
  } else {
    request->animatedCount = 0;
    request->specialCount = 0;
    request->staticModelCount = 0;
    if (!skipStaticModels) R_MarkGatherStaticModels(request);
  }
}

void R_MarkSphereQuery(MarkFragmentRequest* request, uint32_t* surfaceBits, uint32_t* staticModelBits) {
  // Cleared first, so that the early return below leaves no candidates from an earlier query, and
  // R_MarkGatherStaticModels then does nothing.
  request->surfaceCandidates = request->staticModelCandidates = nullptr;
  const GfxWorldVisData* vis = R_GetWorldVisData();
  // One bit per surface or model: 2048 words of 32 bits give room for 65536 of each.
  const uint32_t capacity = GFX_MARK_QUERY_WORDS * 32;
  if (!vis || vis->surfaceCount > capacity || vis->staticModelIndexCount > capacity) return;
  CellSphereQuery query = {staticModelBits, surfaceBits, {request->centre[0], request->centre[1], request->centre[2]},
                           request->radius, request->radius * request->radius, {}};
  R_FindCellsInSphere(&query);
  // The request only points at the caller's buffers, so these must stay alive and unchanged until
  // R_MarkSetup has gathered the static models from them.
  request->surfaceCandidates = surfaceBits;
  request->staticModelCandidates = staticModelBits;
}

bool R_MarkAddBrushModel(MarkFragmentRequest* request, const GfxBrushModel* brush, const GfxEntityPose* entity,
                         uint16_t number) {
  // A full list refuses the target and keeps the 32 it has. The brush and entity are held as
  // pointers and are read only when R_MarkBrushModels runs, so they must live until then.
  if (request->brushCount >= GFX_MARK_MAX_TARGETS) return false;
  request->brushes[request->brushCount++] = {brush, entity, number};
  return true;
}

bool R_MarkAddAnimatedModel(MarkFragmentRequest* request, DObj* dobj, const void* poseContext, uint16_t entity) {
  if (request->animatedCount >= GFX_MARK_MAX_TARGETS) return false;
  request->animated[request->animatedCount++] = {dobj, poseContext, entity};
  return true;
}

bool R_MarkAddSpecialModel(MarkFragmentRequest* request, DObj* dobj, const void* poseContext) {
  // There is room for one special model; a second is refused and the first stays.
  if (request->specialCount >= 1) return false;
  request->special = {dobj, poseContext, 0};
  request->specialCount = 1;
  return true;
}

// Walks the edges in order, keeping corners that are not behind the plane and adding a point
// wherever an edge crosses from one side to the other. The two arrays must not overlap, because
// corners of the input are still read after output has been written. The order of the corners, and
// with it the winding, is kept.
int R_ClipMarkPolygon(const float (*in)[GFX_MARK_CLIP_FLOATS], int count, const float* plane,
                      float (*out)[GFX_MARK_CLIP_FLOATS]) {
  enum Side { FRONT, BACK, ON };
  float dist[GFX_MARK_CLIP_MAX_VERTS + 1];
  Side side[GFX_MARK_CLIP_MAX_VERTS + 1];
  bool anyFront = false, anyBack = false;
  for (int i = 0; i < count; i++) {
    dist[i] = R_PlaneDistance(plane, in[i]);
    // Corners within half a unit of the plane count as lying on it: they are kept where they are
    // and never split an edge. A piece can therefore stick out of the box by up to that much.
    side[i] = dist[i] > GFX_MARK_PLANE_EPSILON ? FRONT : dist[i] < -GFX_MARK_PLANE_EPSILON ? BACK : ON;
    anyFront |= side[i] == FRONT;
    anyBack |= side[i] == BACK;
  }
  // A polygon lying in the plane is kept whole.
  if (!anyBack) {
    std::memcpy(out, in, sizeof(in[0]) * count);
    return count;
  }
  // This test must come after the one above, since a polygon lying in the plane has no corner in
  // front either and would be dropped here. What is left to drop touches the plane at most.
  if (!anyFront) return 0;
  int n = 0;
  for (int i = 0; i < count; i++) {
    const int j = (i + 1) % count;
    if (side[i] != BACK && n < GFX_MARK_CLIP_MAX_VERTS) std::memcpy(out[n++], in[i], sizeof(in[i]));
    if (side[i] != ON && side[j] != ON && side[i] != side[j] && n < GFX_MARK_CLIP_MAX_VERTS) {
      // The two corners lie on opposite sides and each more than half a unit away, so the divisor
      // is never near zero. Distances 6 and -2 give t = 6 / 8 = 0.75, three quarters of the way to
      // the next corner.
      const float t = dist[i] / (dist[i] - dist[j]);
      // The weights are mixed along with the position, so a new corner still knows its share of
      // each original corner.
      for (int k = 0; k < GFX_MARK_CLIP_FLOATS; k++) out[n][k] = in[i][k] + t * (in[j][k] - in[i][k]);
      n++;
    }
  }
  return n;
}

bool R_MarkTriangleFaces(const float* p0, const float* p1, const float* p2, const float* direction) {
  float a[3], b[3], n[3];
  Vec3_Sub(p2, p1, a);
  Vec3_Sub(p0, p1, b);
  Vec3_Cross(a, b, n);
  const float facing = Vec3_Dot(n, direction);
  // Compares squares to avoid a root: facing is |n| times the cosine, and 0.25 is the square of
  // cos 60. This holds only for a direction of unit length. The sign test is needed because
  // squaring would let triangles that face away pass. With |n| = 2 and facing 1, both sides are 1
  // and the triangle is just accepted.
  return facing >= 0.0f && facing * facing >= 0.25f * Vec3_LengthSquared(n);
}

// Returns true for a triangle that faces wrongly or is cut away entirely, since the caller should
// carry on with the next one. False means only that the buffers lack room, and that is found
// before anything is written, so the batch keeps its earlier triangles intact. The corners must be
// in the same space as the request's planes.
bool R_MarkClipAndEmitTriangle(MarkFragmentRequest* request, const float (*corners)[3], const float (*normals)[3],
                               const GfxMarkSurfaceInfo* info) {
  if (!R_MarkTriangleFaces(corners[0], corners[1], corners[2], request->axes[0])) return true;
  float buffers[2][GFX_MARK_CLIP_MAX_VERTS][GFX_MARK_CLIP_FLOATS];
  for (int c = 0; c < 3; c++) {
    Vec3_Copy(corners[c], buffers[0][c]);
    // Corner c starts with weight 1 for itself and 0 for the others; the cuts turn these into the
    // shares used for the normals below.
    for (int w = 0; w < 3; w++) buffers[0][c][3 + w] = c == w ? 1.0f : 0.0f;
  }
  int count = 3, from = 0;
  for (int p = 0; p < 6 && count; p++) {
    // Most planes leave a small mark's triangles whole: those cost no copy.
    bool cut = false;
    // Uses the same tolerance as R_ClipMarkPolygon, so a plane is skipped only where that function
    // would have returned the polygon unchanged.
    for (int v = 0; v < count && !cut; v++) cut = R_PlaneDistance(request->planes[p], buffers[from][v]) < -GFX_MARK_PLANE_EPSILON;
    if (!cut) continue;
    count = R_ClipMarkPolygon(buffers[from], count, request->planes[p], buffers[from ^ 1]);
    // The buffers change roles only after a real cut; doing so for a skipped plane would make the
    // next step read stale corners.
    from ^= 1;
  }
  if (count < 3) return true;
  const uint32_t k = static_cast<uint32_t>(count);
  if (k > request->vertCapacity - request->vertCount || 3 * (k - 2) > request->triCapacity - request->triCount) return false;
  const uint32_t first = request->vertCount;
  for (uint32_t v = 0; v < k; v++) {
    const float* src = buffers[from][v];
    GfxMarkFragVert& out = request->verts[first + v];
    out = kBlankFragVert;
    Vec3_Copy(src, out.xyz);
    for (int a = 0; a < 3; a++) out.normal[a] = src[3] * normals[0][a] + src[4] * normals[1][a] + src[5] * normals[2][a];
    const float length2 = Vec3_LengthSquared(out.normal);
    // Opposite corner normals can cancel out to zero; such a normal stays zero instead of being
    // divided by its length.
    if (length2 > 0.0f) {
      const float scale = 1.0f / std::sqrt(length2);
      for (float& a : out.normal) a *= scale;
    }
  }
  // Every triangle of the fan shares the first corner. Four corners stored from vertex 10 on give
  // (11, 12, 10) and (12, 13, 10), which keeps the polygon's winding. Indices count from the start
  // of the batch and have 16 bits, so a batch must not grow past 65536 vertices.
  for (uint32_t i = 2; i < k; i++) {
    GfxMarkFragTri& tri = request->tris[request->triCount++];
    tri.indices[0] = static_cast<uint16_t>(first + i - 1);
    tri.indices[1] = static_cast<uint16_t>(first + i);
    tri.indices[2] = static_cast<uint16_t>(first);
    tri.info = *info;
  }
  request->vertCount += k;
  return true;
}

// An empty batch makes no call, but the counts are reset either way. The callback gets the
// request's own buffers, which the next target overwrites, so it has to take what it needs before
// it returns. Centre and axis must be in the same space as the vertices, which is why callers
// flush before they restore the world's values.
void R_MarkFlushBatch(MarkFragmentRequest* request, const float* centre, const float* axis1) {
  if (request->triCount && request->callback) {
    request->callback(request->callbackContext, request->triCount, request->tris, request->vertCount, request->verts,
                      centre, axis1);
  }
  request->triCount = 0;
  request->vertCount = 0;
}

// One bit is enough to bring in its whole group: an input of 0x10 comes out as 0x300000010. Bits
// outside every group pass through unchanged. Because the groups do not overlap, the intermediate
// values tested here give the same answer as the input would.
uint64_t R_ExpandSurfaceTypeBits(uint64_t bits) {
  uint64_t out = bits;
  out = R_WidenGroup(bits, out, kGroupA);
  out = R_WidenGroup(bits, out, kGroupB);
  out = R_WidenGroup(bits, out, kGroupC);
  const uint64_t afterC = out;
  out = R_WidenGroup(bits, out, kGroupD);
  const uint64_t afterD = out;
  out = R_WidenGroup(afterC, out, kGroupE);
  out = R_WidenGroup(afterC, out, kGroupF);
  return R_WidenGroup(afterD, out, kGroupG);
}

namespace {

bool R_MarkSurfaceOf(MarkFragmentRequest* request, const GfxMarkWorld* world, uint32_t surface, uint8_t kind,
                     uint16_t number) {
  // A surface out of range, or of a kind the material refuses, is reported as done rather than as
  // a failure, so the remaining surfaces still get their turn.
  if (surface >= world->surfaceCount) return true;
  const GfxMarkWorldSurface& s = world->surfaces[surface];
  if (request->noMarksOnKind31 && s.kind == GFX_MARK_SURFACE_KIND_31) return true;
  GfxMarkSurfaceInfo info = {};
  info.kind = kind;
  info.surfaceByte = s.kind;
  info.number = number;
  const uint16_t* indices = world->indices + s.firstIndex;
  // The indices count from the surface's first vertex, not from the start of the world's vertex
  // array.
  const GfxMarkWorldVertex* verts = world->vertices + s.firstVertex;
  for (uint32_t t = 0; t < s.triCount; t++) {
    float corners[3][3], normals[3][3];
    for (int c = 0; c < 3; c++) {
      const GfxMarkWorldVertex& v = verts[indices[3 * t + c]];
      Vec3_Copy(v.xyz, corners[c]);
      Vec3_Copy(v.normal, normals[c]);
    }
    const uint32_t first = request->vertCount;
    if (!R_MarkClipAndEmitTriangle(request, corners, normals, &info)) return false;
    // The second texture coordinates mixed from the corners by the cut's weights: the corners
    // of a world surface from the collision map carry none.
    for (uint32_t v = first; v < request->vertCount; v++) request->verts[v].st[0] = request->verts[v].st[1] = 0;
  }
  return true;
}

// The surfaces of a mark world whose boxes reach the request's sphere, at most 256.
uint32_t R_MarkGatherSurfaces(const MarkFragmentRequest* request, const GfxMarkWorld* world, uint32_t* found) {
  uint32_t count = 0;
  for (uint32_t s = 0; s < world->surfaceCount; s++) {
    const GfxMarkWorldSurface& surface = world->surfaces[s];
    if (!R_BoxTouchesSphere(surface.centre, surface.half, request->centre, request->radius)) continue;
    if (request->acceptingSurfacesOnly && !surface.acceptsMarks) continue;
    // The test sits after the filters, so refused surfaces use up no room and the warning comes
    // only when a 257th surface qualifies. Exactly 256 give no warning.
    if (count >= GFX_MARK_MAX_WORLD_SURFACES) {
      R_WarnRateLimited(R_WARN_MARK_WORLD_SURFACES, GFX_MARK_MAX_WORLD_SURFACES);
      break;
    }
    found[count++] = s;
  }
  return count;
}

// The request's centre, planes and axes taken into the space that `placement` (row vectors,
// local to world) places in the world; the world's are kept in `saved` for R_MarkLeaveSpace.
struct MarkSpaceSave {
  float centre[3];
  float axes[3][3];
  float planes[6][4];
};

// Dot products with the placement's rows undo its rotation only if those rows are perpendicular
// and of unit length. The radius is left alone, so the placement must not scale either.
void R_MarkEnterSpace(MarkFragmentRequest* request, const Mat43 placement, MarkSpaceSave* saved) {
  std::memcpy(saved->centre, request->centre, sizeof(saved->centre));
  std::memcpy(saved->axes, request->axes, sizeof(saved->axes));
  std::memcpy(saved->planes, request->planes, sizeof(saved->planes));
  Mat43_InverseTransformPoint(saved->centre, placement, request->centre);
  for (int a = 0; a < 3; a++)
    for (int k = 0; k < 3; k++) request->axes[a][k] = Vec3_Dot(saved->axes[a], placement[k]);
  for (int p = 0; p < 6; p++) {
    const float* n = saved->planes[p];
    for (int k = 0; k < 3; k++) request->planes[p][k] = Vec3_Dot(n, placement[k]);
    // The distance loses the part due to the placement's origin. With normal (1, 0, 0), distance
    // 92 and an unrotated model at x 90, the local distance is 2, which is the same plane seen
    // from the model.
    request->planes[p][3] = n[3] - Vec3_Dot(n, placement[3]);
  }
}

// Has to follow each R_MarkEnterSpace before the next target is handled, also when the buffers ran
// out, because every target starts from the world's values.
void R_MarkLeaveSpace(MarkFragmentRequest* request, const MarkSpaceSave& saved) {
  std::memcpy(request->centre, saved.centre, sizeof(saved.centre));
  std::memcpy(request->axes, saved.axes, sizeof(saved.axes));
  std::memcpy(request->planes, saved.planes, sizeof(saved.planes));
}

}  // namespace

bool R_MarkWorldSurface(MarkFragmentRequest* request, uint32_t surface) {
  // The surface's own index goes out as the fragment's number, in 16 bits.
  return R_MarkSurfaceOf(request, R_GetMarkWorld(), surface, GFX_MARK_KIND_WORLD, static_cast<uint16_t>(surface));
}

bool R_MarkWorldSurfaces(MarkFragmentRequest* request) {
  const GfxMarkWorld* world = R_GetMarkWorld();
  uint32_t found[GFX_MARK_MAX_WORLD_SURFACES];
  const uint32_t count = R_MarkGatherSurfaces(request, world, found);
  for (uint32_t i = 0; i < count; i++) {
    if (!R_MarkWorldSurface(request, found[i])) return false;
  }
  // All world surfaces share one batch, so their pieces must fit the buffers together. When they
  // do not, the function has already returned and nothing of that batch is handed over.
  R_MarkFlushBatch(request, request->centre, request->axes[1]);
  return true;
}

bool R_MarkBrushModels(MarkFragmentRequest* request) {
  const GfxBrushModel* first = R_GetWorldBrushModel(0);
  for (uint32_t b = 0; b < request->brushCount && b < GFX_MARK_MAX_TARGETS; b++) {
    const GfxMarkBrushTarget& target = request->brushes[b];
    if (!first || !target.brush || !target.entity || target.brush < first) continue;
    // The world's brush-model records and the collision map's inline models share their order.
    const uint32_t index = static_cast<uint32_t>(target.brush - first);
    // Looking the index up again rejects a pointer that does not match the record at that index,
    // before the index is used to pick a collision model.
    if (R_GetWorldBrushModel(index) != target.brush) continue;
    const GfxMarkWorld* world = R_GetMarkBrushModelWorld(index);
    if (!world) continue;
    Mat33 axis;
    Math_AnglesToAxis(target.entity->angles, axis);
    Mat43 placement;
    // The three axes fill the first three rows and the origin becomes the fourth, the layout
    // R_MarkEnterSpace expects.
    std::memcpy(placement, axis, sizeof(axis));
    Vec3_Copy(target.entity->origin, placement[3]);
    MarkSpaceSave saved;
    R_MarkEnterSpace(request, placement, &saved);
    uint32_t found[GFX_MARK_MAX_WORLD_SURFACES];
    const uint32_t count = R_MarkGatherSurfaces(request, world, found);
    bool fits = true;
    for (uint32_t i = 0; i < count && fits; i++)
      fits = R_MarkSurfaceOf(request, world, found[i], GFX_MARK_KIND_BRUSH_MODEL, target.number);
    // Flushed while the request is still in the model's space, so the callback gets centre, axis
    // and vertices that belong together.
    if (fits) R_MarkFlushBatch(request, request->centre, request->axes[1]);
    // Comes before the failure return, so the world's values are back on both paths.
    R_MarkLeaveSpace(request, saved);
    if (!fits) return false;
  }
  return true;
}

bool R_MarkGlass(MarkFragmentRequest* request) {
  uint16_t pieces[GFX_MARK_MAX_GLASS_PIECES];
  uint32_t count = 0;
  // A failed query gives the same false result as full buffers.
  if (!g_rClientGame.glassShapesInSphere(request->centre, request->radius, pieces, GFX_MARK_MAX_GLASS_PIECES, &count)) return false;
  // The triangles are wound to face back along the projection, whichever side the mark hits.
  const float into[3] = {-request->axes[0][0], -request->axes[0][1], -request->axes[0][2]};
  for (uint32_t p = 0; p < count && p < GFX_MARK_MAX_GLASS_PIECES; p++) {
    uint16_t indices[GFX_MARK_GLASS_MAX_INDICES];
    float verts[GFX_MARK_GLASS_MAX_VERTS][3];
    float normal[3] = {0, 0, 1};
    uint32_t indexCount = 0, vertexCount = 0;
    if (!g_rClientGame.glassShapeTriangles(pieces[p], into, verts, GFX_MARK_GLASS_MAX_VERTS, &vertexCount, indices,
                                 GFX_MARK_GLASS_MAX_INDICES, &indexCount, normal))
      continue;
    GfxMarkSurfaceInfo info = {};
    info.kind = GFX_MARK_KIND_GLASS;
    info.number = pieces[p];
    // A piece is flat, so all corners share one normal and every cut point ends up with it too.
    const float normals[3][3] = {{normal[0], normal[1], normal[2]}, {normal[0], normal[1], normal[2]},
                                 {normal[0], normal[1], normal[2]}};
    // Only whole triples inside the array are read. With all 64 indices in use, the last triangle
    // starts at 60 and index 63 is left over.
    for (uint32_t i = 0; i + 2 < indexCount && i + 2 < GFX_MARK_GLASS_MAX_INDICES; i += 3) {
      float corners[3][3];
      bool inside = true;
      for (int c = 0; c < 3; c++) {
        // An index past the vertex array drops its triangle alone. Once one corner fails, the flag
        // stays false and no later corner is copied.
        inside &= indices[i + c] < GFX_MARK_GLASS_MAX_VERTS;
        if (inside) Vec3_Copy(verts[indices[i + c]], corners[c]);
      }
      if (inside && !R_MarkClipAndEmitTriangle(request, corners, normals, &info)) return false;
    }
    R_MarkFlushBatch(request, request->centre, request->axes[1]);
  }
  return true;
}

namespace {

// What the triangle callback needs to reach through its untyped context. The full flag carries a
// lack of room back to R_MarkStaticModels, which does not look at the query's own result.
struct StaticModelClip {
  MarkFragmentRequest* request;
  const GfxStaticModelInst* inst;
  GfxMarkSurfaceInfo info;
  bool full;
};

// A collision triangle faces where traces hit it from, (A - C) x (A - B); the facing test takes
// (C - B) x (A - B): the corners go to it as A, C, B.
constexpr int kMarkCorner[3] = {0, 2, 1};

// A triangle of the model's space placed in the world, then cut like a world triangle.
bool R_MarkStaticModelTriangle(void* context, const XModelTriangleVerts* tri) {
  auto* c = static_cast<StaticModelClip*>(context);
  const GfxStaticModelInst& m = *c->inst;
  float corners[3][3], normals[3][3];
  for (int v = 0; v < 3; v++) {
    for (int k = 0; k < 3; k++) {
      const float* p = tri->xyz[kMarkCorner[v]];
      const float* n = tri->normal[kMarkCorner[v]];
      // Scaled, turned by the instance's axes and then moved: with scale 2, unturned axes and
      // origin x 100, a local x of 3 lands at 106. The request stays in world space here, so no
      // change of space is needed.
      corners[v][k] = m.origin[k] + m.scale * (p[0] * m.axis[0][k] + p[1] * m.axis[1][k] + p[2] * m.axis[2][k]);
      // Normals are only turned. A uniform scale does not change their direction, and their length
      // is set to one when they are emitted.
      normals[v][k] = n[0] * m.axis[0][k] + n[1] * m.axis[1][k] + n[2] * m.axis[2][k];
    }
  }
  if (R_MarkClipAndEmitTriangle(c->request, corners, normals, &c->info)) return true;
  c->full = true;
  return false;
}

}  // namespace

bool R_MarkStaticModels(MarkFragmentRequest* request) {
  const GfxStaticModelWorld* world = R_GetStaticModelWorld();
  if (!world) return true;
  for (uint32_t i = 0; i < request->staticModelCount; i++) {
    const uint16_t index = request->staticModels[i];
    // A stale or unusable entry is passed over without ending the run.
    if (index >= world->count) continue;
    const GfxStaticModelInst& inst = world->insts[index];
    const XModel* model = inst.model;
    if (!model || model->collisionLod < 0 || model->numLods < 1 || !model->lods[0].surfaces || !(inst.scale > 0))
      continue;
    // The mark's box in the model's space.
    float d[3], local[3], lo[3], hi[3];
    Vec3_Sub(request->centre, inst.origin, d);
    // Dividing by the scale takes lengths into model space: a radius of 8 on a model of scale 2
    // reaches 4 units there. The check for a positive scale above keeps this division valid.
    const float reach = request->radius / inst.scale;
    for (int a = 0; a < 3; a++) {
      local[a] = Vec3_Dot(d, inst.axis[a]) / inst.scale;
      lo[a] = local[a] - reach;
      hi[a] = local[a] + reach;
    }
    StaticModelClip clip = {request, &inst, {}, false};
    clip.info.kind = GFX_MARK_KIND_STATIC_MODEL;
    clip.info.surfaceByte = GFX_MARK_SURFACE_KIND_31;
    clip.info.number = index;
    const uint32_t surfaces = std::min<uint32_t>(model->lods[0].numsurfs, GFX_MARK_MAX_SMODEL_SURFACES);
    for (uint32_t s = 0; s < surfaces; s++) {
      const XModelSurface* surface = &model->lods[0].surfaces[s];
      clip.info.modelIndex = static_cast<uint8_t>(s);
      for (int part = 0; part < surface->numCollParts; part++) {
        XModel_QuerySurfaceTriangles(surface, part, lo, hi, R_MarkStaticModelTriangle, &clip);
        // Checked after every part, since otherwise the next query would go on adding triangles to
        // a batch that has already been refused one.
        if (clip.full) return false;
      }
    }
    // One batch per model, with vertices in world space.
    R_MarkFlushBatch(request, request->centre, request->axes[1]);
  }
  return true;
}

namespace {

struct PartClip {
  MarkFragmentRequest* request;
  GfxMarkSurfaceInfo info;
  bool full;
};

// A triangle of the part, cut in the part's own space.
bool R_MarkPartTriangle(void* context, const XModelTriangleVerts* tri) {
  // The corners are passed on untransformed, because R_MarkPosedInstance has already moved the
  // request's planes into the part's space.
  auto* c = static_cast<PartClip*>(context);
  float corners[3][3], normals[3][3];
  for (int v = 0; v < 3; v++) {
    std::memcpy(corners[v], tri->xyz[kMarkCorner[v]], sizeof(corners[v]));
    std::memcpy(normals[v], tri->normal[kMarkCorner[v]], sizeof(normals[v]));
  }
  if (R_MarkClipAndEmitTriangle(c->request, corners, normals, &c->info)) return true;
  c->full = true;
  return false;
}

// Every model of a posed instance: each collision part of the first level, in the space its
// bone's bind pose gives, with one batch per part that took fragments.
bool R_MarkPosedInstance(MarkFragmentRequest* request, const GfxMarkAnimatedTarget& target, bool special,
                         const DObjAnimMat* pose, int boneCount) {
  const DObj* dobj = target.dobj;
  int boneBase = 0;
  // The pose holds the bones of all models one after another. The base grows in the loop's step,
  // so models skipped with continue still count: after a model of 20 bones, bone 3 of the next is
  // entry 23.
  for (int m = 0; m < dobj->numModels; boneBase += XModel_GetNumBones(dobj->models[m]), m++) {
    const XModel* model = dobj->models[m];
    const XModelBaseMat* bind = model ? XModel_GetBaseMats(model) : nullptr;
    if (!bind || !model->collParts || model->numLods < 1 || !model->lods[0].surfaces) continue;
    PartClip clip = {request, {}, false};
    clip.info.kind = GFX_MARK_KIND_ANIMATED_MODEL;
    clip.info.number = target.entity;
    // For the special model the byte has its top bit set, the low two bits of callerId in bits 5
    // and 6, and the model's index below. Caller 2 with model 3 gives 128 + 64 + 3 = 195. The
    // index must stay under 32 to leave the upper bits alone.
    clip.info.modelIndex = special ? static_cast<uint8_t>(((request->callerId | 252u) * 32u) | static_cast<uint32_t>(m))
                                   : static_cast<uint8_t>(m);
    // Counts parts across all surfaces of the model, because collParts is one list for the whole
    // model. It also advances for skipped parts, or later parts would get the wrong bone.
    int partIndex = 0;
    for (uint32_t s = 0; s < model->lods[0].numsurfs; s++) {
      const XModelSurface* surface = &model->lods[0].surfaces[s];
      for (int part = 0; part < surface->numCollParts; part++, partIndex++) {
        if (partIndex >= model->numCollParts) break;
        const uint32_t own = model->collParts[partIndex].bone;
        const int bone = boneBase + static_cast<int>(own);
        // The bone must exist in its own model and also in the copied pose, which can be shorter
        // than the instance's bone list.
        if (own >= static_cast<uint32_t>(XModel_GetNumBones(model)) || bone >= boneCount ||
            DObj_TestBone(dobj->hidePartBits, bone))
          continue;
        // The bone's posed placement after the inverse of its bind pose: model space to world.
        Mat43 bindMat, bindInverse, posed, placement;
        XModel_MatToMat43(bind[own].quat, bind[own].trans, bindMat);
        Mat43_InverseRigid(bindMat, bindInverse);
        float trans[3];
        Vec3_Add(pose[bone].trans, request->poseOffset, trans);
        XModel_MatToMat43(pose[bone].quat, trans, posed);
        // The order matters with row vectors: out of the bind pose first, then into the current
        // one. A bone still in its bind pose leaves only poseOffset as the placement.
        Mat43_Multiply(bindInverse, posed, placement);
        MarkSpaceSave saved;
        R_MarkEnterSpace(request, placement, &saved);
        float lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
          // Built after R_MarkEnterSpace, because centre is now in the part's space, where the
          // query expects its box.
          lo[a] = request->centre[a] - request->radius;
          hi[a] = request->centre[a] + request->radius;
        }
        // For animated models this byte holds the bone's index within its model, not a surface
        // kind.
        clip.info.surfaceByte = static_cast<uint8_t>(own);
        XModel_QuerySurfaceTriangles(surface, part, lo, hi, R_MarkPartTriangle, &clip);
        if (!clip.full) R_MarkFlushBatch(request, request->centre, request->axes[1]);
        // Runs whether or not the part fitted, and only then is the failure returned.
        R_MarkLeaveSpace(request, saved);
        if (clip.full) return false;
      }
    }
  }
  return true;
}

bool R_MarkAnimatedTarget(MarkFragmentRequest* request, const GfxMarkAnimatedTarget& target, bool special) {
  DObj* dobj = target.dobj;
  // Nothing to mark is not a failure, so the other targets still run.
  if (!dobj || !dobj->models || dobj->numBones == 0) return true;
  // The pose is copied under the instance's lock; the effects' callback runs outside it.
  static thread_local DObjAnimMat pose[256];
  DObj_Lock(dobj);
  int boneCount = 0;
  const DObjAnimMat* current = g_rClientGame.dobjPose(target.poseContext, dobj, &boneCount);
  // Keeps the copy within the 256 entries; bones past that are skipped in R_MarkPosedInstance.
  boneCount = std::clamp(boneCount, 0, 256);
  if (current) std::memcpy(pose, current, sizeof(DObjAnimMat) * static_cast<size_t>(boneCount));
  // Released before the null test, so a missing pose does not leave the instance locked.
  DObj_Unlock(dobj);
  if (!current) return true;
  return R_MarkPosedInstance(request, target, special, pose, boneCount);
}

}  // namespace

bool R_MarkAnimatedModels(MarkFragmentRequest* request) {
  for (uint32_t i = 0; i < request->animatedCount && i < GFX_MARK_MAX_TARGETS; i++) {
    if (!R_MarkAnimatedTarget(request, request->animated[i], false)) return false;
  }
  // Comes last, so it is reached only if all listed models fitted.
  if (request->specialCount) return R_MarkAnimatedTarget(request, request->special, true);
  return true;
}

// Needs a request prepared by R_MarkSetup, whose planes and kind it uses. Capacities are counted
// in array entries, and both buffers are used again for every batch, so they have to hold the
// largest batch rather than the whole mark.
bool R_MarkFragments(MarkFragmentRequest* request, GfxMarkFragmentCallback callback, void* context,
                     uint32_t triCapacity, GfxMarkFragTri* tris, uint32_t vertCapacity, GfxMarkFragVert* verts) {
  request->callback = callback;
  request->callbackContext = context;
  request->tris = tris;
  request->triCapacity = triCapacity;
  request->triCount = 0;
  request->verts = verts;
  request->vertCapacity = vertCapacity;
  request->vertCount = 0;
  if (request->kind == 0) return R_MarkWorldSurfaces(request) && R_MarkBrushModels(request);
  // The first step that returns false stops the chain: if static models run out of room, animated
  // models and glass get no marks.
  return R_MarkStaticModels(request) && R_MarkAnimatedModels(request) && R_MarkGlass(request);
}
