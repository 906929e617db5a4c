/*
 * Turns collision geometry into flat surfaces, each with a bounding box, that impact marks can be
 * clipped against. The two getters compare the installed map with the one their stores came from
 * and build only when it differs or the store is not built yet. A build cuts brushes into faces by
 * plane clipping, makes each triangle partition one surface, and appends everything to the store
 * s_building points at. That pointer is shared, so builds must not overlap. The worlds handed out
 * point into the stores and last until those are cleared.
 */
#include "render/frontend/r_mark_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "collision/cm_load.h"
#include "core/math/math_vector.h"

namespace {

constexpr uint32_t CONTENTS_SOLID = 1;
// Half the side of the starting square. The square is centred on the plane's point nearest the
// origin, so a face reaching further than this from there is cut short.
constexpr float kFaceExtent = 65536.0f;

// Derived from the loaded map, so sized by it: one build per map.
struct MarkWorldStore {
  std::vector<GfxMarkWorldSurface> surfaces;
  std::vector<GfxMarkWorldVertex> vertices;
  std::vector<uint16_t> indices;
  // Points into the three vectors above, so it holds only until they change.
  GfxMarkWorld world;
  bool built;
};
MarkWorldStore s_world;
// The inline models' own surfaces in their own space, built on first use; index 0 stays empty.
std::vector<MarkWorldStore> s_brushWorlds;
const CollisionMap* s_brushWorldSource;
// Another map may be loaded at the same address, so the checksum is compared as well as the
// pointer.
uint32_t s_brushWorldChecksum;
// The store the face and triangle builders append to.
MarkWorldStore* s_building = &s_world;

struct FacePlane {
  float n[3];
  float d;  // inside: n.p - d <= 0
  uint16_t material;
};

// Keeps the part of the polygon behind the plane.
int R_ClipFaceBehind(const float (*in)[3], int count, const FacePlane& p, float (*out)[3]) {
  int n = 0;
  for (int i = 0; i < count; i++) {
    const float* a = in[i];
    const float* b = in[(i + 1) % count];
    const float da = Vec3_Dot(p.n, a) - p.d;
    const float db = Vec3_Dot(p.n, b) - p.d;
    // Points on the plane count as inside. The input and output must be different buffers, and the
    // cap keeps the result within them.
    if (da <= 0 && n < static_cast<int>(GFX_MARK_WORLD_MAX_FACE_VERTS)) std::memcpy(out[n++], a, sizeof(float[3]));
    // A new point is made only when the ends lie strictly on opposite sides; an end on the plane
    // is copied itself, and a second point there would be a duplicate. With da = -2 and db = 6, t
    // is 0.25, a quarter of the way from a to b.
    if ((da < 0) != (db < 0) && da != 0 && db != 0 && n < static_cast<int>(GFX_MARK_WORLD_MAX_FACE_VERTS)) {
      const float t = da / (da - db);
      for (int k = 0; k < 3; k++) out[n][k] = a[k] + t * (b[k] - a[k]);
      n++;
    }
  }
  return n;
}

// Surfaces are built one at a time: R_EndSurface counts every vertex from firstVertex to the end
// of the store as this surface's.
void R_BeginSurface(GfxMarkWorldSurface* s, uint16_t material) {
  *s = {};
  s->firstVertex = static_cast<uint32_t>(s_building->vertices.size());
  s->firstIndex = static_cast<uint32_t>(s_building->indices.size());
  s->acceptsMarks = 1;
  s->material = material;
}

void R_EndSurface(GfxMarkWorldSurface* s) {
  // A partition whose triangles were all passed over has added no vertices, so nothing is left
  // behind in the store.
  if (!s->triCount) return;
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (size_t v = s->firstVertex; v < s_building->vertices.size(); v++) {
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], s_building->vertices[v].xyz[k]);
      hi[k] = std::max(hi[k], s_building->vertices[v].xyz[k]);
    }
  }
  for (int k = 0; k < 3; k++) {
    s->centre[k] = 0.5f * (lo[k] + hi[k]);
    s->half[k] = 0.5f * (hi[k] - lo[k]);
  }
  s_building->surfaces.push_back(*s);
}

void R_AddVertex(const float* xyz, const float* normal) {
  GfxMarkWorldVertex v = {};
  std::memcpy(v.xyz, xyz, sizeof(v.xyz));
  std::memcpy(v.normal, normal, sizeof(v.normal));
  s_building->vertices.push_back(v);
}

// One face of a convex brush: a large square on the plane cut by every other plane, wound so
// that the clipper's facing test sees the outward normal.
void R_AddBrushFace(const FacePlane* planes, int count, int face) {
  const FacePlane& p = planes[face];
  float u[3] = {0, 0, 0}, w[3];
  // The helper axis must not be nearly parallel to the normal, or the cross product would shrink
  // towards zero before the division. For a normal of (0, 0, 1) x is picked, which gives w = (0,
  // 1, 0) and u = (1, 0, 0).
  u[std::fabs(p.n[2]) < 0.9f ? 2 : 0] = 1.0f;
  Vec3_Cross(p.n, u, w);
  const float wl = std::sqrt(Vec3_Dot(w, w));
  for (float& c : w) c /= wl;
  Vec3_Cross(w, p.n, u);
  float buffers[2][GFX_MARK_WORLD_MAX_FACE_VERTS][3];
  for (int c = 0; c < 4; c++) {
    const float su = (c == 0 || c == 3) ? -kFaceExtent : kFaceExtent;
    const float sw = c < 2 ? -kFaceExtent : kFaceExtent;
    for (int k = 0; k < 3; k++) buffers[0][c][k] = p.n[k] * p.d + u[k] * su + w[k] * sw;
  }
  int n = 4, from = 0;
  // Each cut reads one buffer and writes the other, then they swap roles. With fewer than three
  // points left, the plane bounds no part of the brush and gives no surface.
  for (int other = 0; other < count && n >= 3; other++) {
    if (other == face) continue;
    n = R_ClipFaceBehind(buffers[from], n, planes[other], buffers[from ^ 1]);
    from ^= 1;
  }
  if (n < 3) return;
  GfxMarkWorldSurface s;
  R_BeginSurface(&s, p.material);
  for (int v = 0; v < n; v++) R_AddVertex(buffers[from][v], p.n);
  // A fan from the first vertex: five vertices give 0-1-2, 0-2-3 and 0-3-4, numbered from the
  // surface's own first vertex.
  for (int i = 2; i < n; i++) {
    const uint16_t tri[3] = {0, static_cast<uint16_t>(i - 1), static_cast<uint16_t>(i)};
    float a[3], b[3], normal[3];
    for (int k = 0; k < 3; k++) {
      a[k] = buffers[from][tri[2]][k] - buffers[from][tri[1]][k];
      b[k] = buffers[from][tri[0]][k] - buffers[from][tri[1]][k];
    }
    Vec3_Cross(a, b, normal);
    const bool outward = Vec3_Dot(normal, p.n) >= 0;
    s_building->indices.push_back(tri[0]);
    s_building->indices.push_back(outward ? tri[1] : tri[2]);
    s_building->indices.push_back(outward ? tri[2] : tri[1]);
    s.triCount++;
  }
  R_EndSurface(&s);
}

void R_AddBrushFaces(const CollisionTree* tree, uint32_t b) {
  const CollisionBrush& brush = tree->brushes[b];
  if (brush.glassNumber || !(tree->brushContents[b] & CONTENTS_SOLID)) return;
  const Bounds& bounds = tree->brushBounds[b];
  std::vector<FacePlane> planes;
  for (int a = 0; a < 3; a++) {
    // The low side has a negated normal so that n.p - d <= 0 holds inside for both. Centre 10 and
    // half 4 give d = -6 for the low plane and 14 for the high one; at 10 both tests come to -4.
    // High sides use materials 0 to 2, low sides 3 to 5.
    FacePlane lo = {{0, 0, 0}, -(bounds.centre[a] - bounds.half[a]), brush.axialMaterial[3 + a]};
    lo.n[a] = -1.0f;
    FacePlane hi = {{0, 0, 0}, bounds.centre[a] + bounds.half[a], brush.axialMaterial[a]};
    hi.n[a] = 1.0f;
    planes.push_back(lo);
    planes.push_back(hi);
  }
  for (uint32_t k = 0; k < brush.sideCount && brush.sides; k++) {
    const CollisionBrushSide& side = brush.sides[k];
    if (side.planeIndex >= tree->planeCount) continue;
    const CollisionPlane& cp = tree->planes[side.planeIndex];
    planes.push_back({{cp.normal[0], cp.normal[1], cp.normal[2]}, cp.dist, side.materialIndex});
  }
  // Runs once the plane list is complete, because each face is cut by all the others.
  for (int f = 0; f < static_cast<int>(planes.size()); f++) R_AddBrushFace(planes.data(), static_cast<int>(planes.size()), f);
}

void R_AddPartition(const CollisionTree* tree, const TrianglePartition& part) {
  GfxMarkWorldSurface s;
  R_BeginSurface(&s, 0);
  // Triangle corners are numbered from the partition's vertex block, so its start is added before
  // the range check.
  const uint32_t base = uint32_t{part.vertexBlock} * CM_VERTEX_BLOCK_SIZE;
  for (uint32_t t = 0; t < part.triangleCount; t++) {
    const uint32_t tri = part.firstTriangle + t;
    if (tri >= tree->triangleCount) break;
    const float* corner[3];
    bool inside = true;
    for (int c = 0; c < 3; c++) {
      const uint32_t v = base + tree->triangles[3 * tri + c];
      // Once a corner is out of range, inside stays false, no later corner is looked up and the
      // whole triangle is passed over.
      inside &= v < tree->vertexCount;
      corner[c] = inside ? tree->vertices[v] : nullptr;
    }
    if (!inside) continue;
    float a[3], b[3], normal[3];
    for (int k = 0; k < 3; k++) {
      a[k] = corner[2][k] - corner[1][k];
      b[k] = corner[0][k] - corner[1][k];
    }
    Vec3_Cross(a, b, normal);
    const float length = std::sqrt(Vec3_Dot(normal, normal));
    // A triangle without area keeps its zero normal instead of dividing by zero, and is still
    // added.
    if (length > 0)
      for (float& c : normal) c /= length;
    // Corners are not shared between triangles, since each vertex carries its triangle's flat
    // normal. The 16-bit offsets hold for up to 21845 triangles in a partition.
    for (int c = 0; c < 3; c++) {
      s_building->indices.push_back(static_cast<uint16_t>(s_building->vertices.size() - s.firstVertex));
      R_AddVertex(corner[c], normal);
    }
    s.triCount++;
  }
  R_EndSurface(&s);
}

void R_ClearMarkStore(MarkWorldStore* store) {
  store->surfaces.clear();
  store->vertices.clear();
  store->indices.clear();
  // The pointers have to go together with the contents they refer to.
  store->world = {};
  store->built = false;
}

// The brushes a model's leaf lists, each once, through its leaf-brush records: a split's
// straddlers, then both sides; records outside the tree's are passed over.
std::vector<uint16_t> R_LeafBrushes(const CollisionTree* tree, const CollisionLeaf& leaf) {
  std::vector<uint16_t> out;
  if (!tree->leafBrushNodes || leaf.leafBrushNode <= 0) return out;
  std::vector<bool> taken(tree->brushCount, false);
  std::vector<bool> visited(tree->leafBrushNodeCount, false);
  std::vector<uint32_t> pending = {static_cast<uint32_t>(leaf.leafBrushNode)};
  while (!pending.empty()) {
    const uint32_t index = pending.back();
    pending.pop_back();
    // Walking each record once also ends loops: a child offset of 0 leads back to the record
    // itself.
    if (index >= tree->leafBrushNodeCount || visited[index]) continue;
    visited[index] = true;
    const LeafBrushNode& n = tree->leafBrushNodes[index];
    if (n.leafBrushCount > 0) {
      for (int i = 0; i < n.leafBrushCount && n.data.brushes; i++) {
        const uint16_t b = n.data.brushes[i];
        if (b < tree->brushCount && !taken[b]) {
          taken[b] = true;
          out.push_back(b);
        }
      }
      continue;
    }
    // A negative count means a further record directly behind this one. Record 10 with offsets 2
    // and 5 then queues 11, 12 and 15.
    if (n.leafBrushCount < 0) pending.push_back(index + 1);
    for (const uint16_t offset : n.childOffset) pending.push_back(index + offset);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Brushes: those listed (null: every brush of the tree); triangles only for the world.
void R_BuildMarkStore(MarkWorldStore* store, const CollisionTree* tree, const CollisionMap* source,
                      const std::vector<uint16_t>* brushes = nullptr, bool triangles = true) {
  // The store must come in empty, since the builders only append.
  s_building = store;
  if (tree && tree->brushes && tree->brushBounds && tree->brushContents) {
    if (brushes) {
      for (const uint16_t b : *brushes) R_AddBrushFaces(tree, b);
    } else {
      for (uint32_t b = 0; b < tree->brushCount; b++) R_AddBrushFaces(tree, b);
    }
  }
  if (tree && triangles) {
    for (uint32_t p = 0; p < tree->partitionCount && tree->partitions && tree->triangles && tree->vertices; p++)
      R_AddPartition(tree, tree->partitions[p]);
  }
  s_building = &s_world;
  // The pointers are taken after the last append, because a growing vector may move its storage.
  GfxMarkWorld& w = store->world;
  w.source = source;
  w.sourceChecksum = source ? source->checksum : 0;
  w.surfaces = store->surfaces.data();
  w.surfaceCount = static_cast<uint32_t>(store->surfaces.size());
  w.vertices = store->vertices.data();
  w.indices = store->indices.data();
  // Set even if no surface came out, so an empty store is not rebuilt on each call.
  store->built = true;
}

}  // namespace

// Drops the inline models' stores as well, so worlds from R_GetMarkBrushModelWorld end here too.
void R_ClearMarkWorld() {
  R_ClearMarkStore(&s_world);
  s_brushWorlds.clear();
  s_brushWorldSource = nullptr;
}

// Takes the brushes of the whole tree, including those inline models list. If source is not the
// installed map, the next R_GetMarkWorld replaces the result.
void R_BuildMarkWorld(const CollisionTree* tree, const CollisionMap* source) {
  R_ClearMarkStore(&s_world);
  R_BuildMarkStore(&s_world, tree, source);
}

// Inline models may keep their brushes in the world's tree (each model's leaf lists its own):
// those are not the world's, or they would stand in it too, at their models' own origins.
static std::vector<uint16_t> R_WorldOwnBrushes(const CollisionMap* map) {
  const CollisionTree* tree = &map->worldTree;
  std::vector<bool> modelBrush(tree->brushCount, false);
  for (uint32_t m = 1; map->inlineModels && m < map->inlineModelCount; m++) {
    const InlineModel& model = map->inlineModels[m];
    // A model with its own tree numbers its brushes there, so its leaf says nothing about the
    // world's.
    if (model.tree != &map->worldTree && model.tree != map->worldGeometry) continue;
    for (const uint16_t b : R_LeafBrushes(tree, model.leaf)) modelBrush[b] = true;
  }
  std::vector<uint16_t> own;
  for (uint32_t b = 0; b < tree->brushCount; b++)
    if (!modelBrush[b]) own.push_back(static_cast<uint16_t>(b));
  return own;
}

const GfxMarkWorld* R_GetMarkWorld() {
  const CollisionMap* map = CM_GetCollisionMap();
  GfxMarkWorld& w = s_world.world;
  if (!s_world.built || w.source != map || w.sourceChecksum != map->checksum) {
    R_ClearMarkWorld();
    const std::vector<uint16_t> brushes = R_WorldOwnBrushes(map);
    R_BuildMarkStore(&s_world, &map->worldTree, map, &brushes);
  }
  return &s_world.world;
}

const GfxMarkWorld* R_GetMarkBrushModelWorld(uint32_t model) {
  const CollisionMap* map = CM_GetCollisionMap();
  if (s_brushWorldSource != map || s_brushWorldChecksum != map->checksum ||
      s_brushWorlds.size() != map->inlineModelCount) {
    s_brushWorlds.clear();
    // This makes empty stores; a model is built when first asked for. The vector then keeps its
    // size until the map changes, so pointers already returned survive the building of other
    // models.
    s_brushWorlds.resize(map->inlineModels ? map->inlineModelCount : 0);
    s_brushWorldSource = map;
    s_brushWorldChecksum = map->checksum;
  }
  if (model == 0 || model >= s_brushWorlds.size()) return nullptr;
  const InlineModel& m = map->inlineModels[model];
  if (!m.tree) return nullptr;
  MarkWorldStore& store = s_brushWorlds[model];
  if (!store.built) {
    // A model in the world's tree is the brushes its leaf lists, in its own space.
    if (m.tree == &map->worldTree || m.tree == map->worldGeometry) {
      const std::vector<uint16_t> brushes = R_LeafBrushes(&map->worldTree, m.leaf);
      // Triangles are off because the partitions here belong to the world and would be repeated in
      // each such model.
      R_BuildMarkStore(&store, &map->worldTree, map, &brushes, false);
    } else {
      R_BuildMarkStore(&store, m.tree, map);
    }
  }
  return &store.world;
}
