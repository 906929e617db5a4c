/*
 * Answers box, ray and bounds queries on a triangle mesh through a flat array of tree nodes. A
 * query is first carried into stored space, where node bounds and vertices compare directly; a
 * triangle goes back to the mesh frame only when a caller asks for it. Both searches drop a whole
 * subtree once its box misses, and neither checks the indices it follows. wqTreeMesh_IsValid
 * therefore has to pass on the description before wqTreeMesh_Init takes it over.
 */
#include "physics/kestrel/wq_tree_mesh.h"

#include <new>

#include "physics/kestrel/wq_array.h"
#include "physics/kestrel/wq_hooks.h"

// The ray search holds this many pending nodes inline, then doubles on the library heap; trees
// deeper than the box queries accept still need room.
constexpr uint32_t WQ_TREE_MESH_RAY_STACK = 256;

// Until wqTreeMesh_Init runs, null nodes make RayCast miss and CollectTriangles add nothing, and a
// zero secondCount gives ComputeAABB its fixed box.
wqTreeMesh::wqTreeMesh()
    : wqMesh(WQ_MESH_TREE),
      centre(wqVec_Zero()),
      halfExtents(wqVec_Zero()),
      quantisation(wqVec_Zero()),
      scale(wqVec(1.0f, 1.0f, 1.0f, 1.0f)),
      inverseScale(wqVec(1.0f, 1.0f, 1.0f, 1.0f)),
      nodes(nullptr),
      vertices(nullptr),
      triangles(nullptr),
      firstCount(0),
      secondCount(0),
      depth(0) {}

// Placement new: the caller supplies memory large enough and aligned for a wqTreeMesh, and keeps
// ownership of it.
wqTreeMesh* wqTreeMesh_Construct(void* memory) { return new (memory) wqTreeMesh(); }

// Works on all four lanes. The rule that a zero scale has a zero inverse rests on what wqFastRecip
// returns for 0.
static wqVector wqVec_Recip(const wqVector& v) {
  return {wqFastRecip(v.x), wqFastRecip(v.y), wqFastRecip(v.z), wqFastRecip(v.w)};
}

// Copies the array pointers, not the arrays, so these must outlive the mesh; the description
// itself may go. Nothing is checked here.
void wqTreeMesh_Init(wqTreeMesh* m, const wqTreeMeshDesc& desc, const wqVector& scale) {
  m->scale = scale;
  m->inverseScale = wqVec_Recip(scale);
  m->centre = wqVec(desc.centre[0], desc.centre[1], desc.centre[2]);
  m->halfExtents = wqVec(desc.halfExtents[0], desc.halfExtents[1], desc.halfExtents[2]);
  m->quantisation = wqVec(desc.quantisation[0], desc.quantisation[1], desc.quantisation[2]);
  m->nodes = desc.nodes;
  m->vertices = desc.vertices;
  m->triangles = desc.triangles;
  m->firstCount = desc.firstCount;
  m->secondCount = desc.secondCount;
  m->triangleCount = desc.triangleCount;
  m->depth = desc.depth;
}

bool wqTreeMesh_IsValid(const wqTreeMeshDesc& desc, uint32_t nodeCount, uint32_t vertexCount) {
  // Null arrays are accepted as long as there are no triangles to read from them.
  if (desc.triangleCount > 0 && (!desc.triangles || !desc.vertices)) {
    wqPrintf("tree mesh refused: %u triangles without arrays\n", desc.triangleCount);
    return false;
  }
  for (uint32_t t = 0; t < desc.triangleCount; t++) {
    const wqTreeMeshTriangle& tri = desc.triangles[t];
    for (int k = 0; k < 3; k++) {
      // WQ_TRIANGLE_NO_ID is larger than any real vertex count allows, so it has to be let through
      // before the range test. Any other neighbour must be a vertex index, because
      // GetTriangleWithNeighbours reads vertices[] with it.
      bool openEdge = tri.neighbour[k] == WQ_TRIANGLE_NO_ID;
      if (tri.vertex[k] >= vertexCount || (!openEdge && tri.neighbour[k] >= vertexCount)) {
        wqPrintf("tree mesh refused: triangle %u names a vertex past the %u there are\n", t,
                 vertexCount);
        return false;
      }
    }
  }
  // A mesh without a tree is valid, since both searches return early on null nodes. The triangles
  // are checked before this because the getters read them with or without a tree.
  if (!desc.nodes) return true;
  if (nodeCount == 0) {
    wqPrintf("tree mesh refused: a tree without nodes\n");
    return false;
  }
  // Each pending node with the end of its part of the array and its level: a child's part is
  // strictly inside its parent's, so the walk visits every node at most once.
  struct Pending {
    uint32_t node, end, level;
  };
  // The walk keeps its own stack, so a bad depth in the data can't exhaust the call stack.
  wqInlineArray<Pending, 64> stack;
  stack.Push({0, nodeCount, 0});
  const char* fault = nullptr;
  uint32_t at = 0;
  while (stack.count > 0 && !fault) {
    Pending p = stack.items[--stack.count];
    // Remembered outside the loop so that the message can name the node at fault.
    at = p.node;
    const wqTreeMeshNode& n = desc.nodes[p.node];
    // The root is level 0, so a stated depth of 2 admits levels 0, 1 and 2. CollectTriangles
    // relies on this bound for its fixed stack.
    if (p.level > desc.depth) {
      fault = "deeper than its stated depth";
    } else if (uint32_t leaf = wqTreeMeshNode_LeafCount(n)) {
      if (uint64_t(wqTreeMeshNode_Index(n)) + leaf > desc.triangleCount) fault = "a leaf past the triangles";
    } else {
      // The first child owns the nodes from p.node + 1 up to second, the second child those from
      // second to p.end. With node 0, end 7 and distance 4 the parts are 1 to 3 and 4 to 6.
      uint32_t second = p.node + wqTreeMeshNode_Index(n);
      if (wqTreeMeshNode_Axis(n) > 2) {
        fault = "an inner node without a split axis";
      } else if (wqTreeMeshNode_Index(n) < 2 || second >= p.end || second < p.node) {
        fault = "an inner node whose children leave its part of the tree";
      } else {
        stack.Push({second, p.end, p.level + 1});
        stack.Push({p.node + 1, second, p.level + 1});
      }
    }
  }
  if (fault) {
    wqPrintf("tree mesh refused: node %u: %s\n", at, fault);
    return false;
  }
  return true;
}

// Stored space and back.

static wqVector wqTreeMesh_ToMesh(const wqTreeMesh* m, const wqVector& stored) {
  // The centre is added before scaling, so the way back has to scale first. With centre 10 and
  // scale 2, stored 3 becomes 26, and 26 x 0.5 - 10 is 3 again.
  return wqVec_Xyz(wqVec_Mul(stored + m->centre, m->scale));
}

static wqVector wqTreeMesh_ToStored(const wqTreeMesh* m, const wqVector& p) {
  return wqVec_Xyz(wqVec_Mul(p, m->inverseScale) - m->centre);
}

static const wqVector& wqTreeMesh_Vertex(const wqTreeMesh* m, const wqTreeMeshTriangle& t, int k) {
  return m->vertices[t.vertex[k]];
}

bool wqTreeMesh::IsTriangleSolid(uint32_t) const { return true; }

uint16_t wqTreeMesh::GetTriangleMaterial(uint32_t t) const { return triangles[t].material; }

// Neighbours, ids, index and material are not written; GetTriangleWithNeighbours fills those.
void wqTreeMesh::GetTriangle(wqTriangle* out, uint32_t t) const {
  const wqTreeMeshTriangle& tri = triangles[t];
  for (int k = 0; k < 3; k++) out->vertices[k] = wqTreeMesh_ToMesh(this, wqTreeMesh_Vertex(this, tri, k));
  out->extra = tri.extra;
  out->categoryBits = tri.categoryBits;
}

// Writes the vertices alone; the other fields of out keep what they held.
void wqTreeMesh::GetTriangleTransformed(wqTriangle* out, uint32_t t, const wqTransform& xf) const {
  const wqTreeMeshTriangle& tri = triangles[t];
  for (int k = 0; k < 3; k++) {
    out->vertices[k] = wqTransform_Apply(xf, wqTreeMesh_ToMesh(this, wqTreeMesh_Vertex(this, tri, k)));
  }
}

void wqTreeMesh::GetTriangleWithNeighbours(wqTriangle* out, uint32_t t) const {
  const wqTreeMeshTriangle& tri = triangles[t];
  for (int k = 0; k < 3; k++) out->vertices[k] = wqTreeMesh_ToMesh(this, wqTreeMesh_Vertex(this, tri, k));
  // Needs all three vertices already written: open edge 0 takes vertex 2, which a single merged
  // loop would not have reached yet.
  for (int k = 0; k < 3; k++) {
    if (tri.neighbour[k] != WQ_TRIANGLE_NO_ID) {
      out->neighbours[k] = wqTreeMesh_ToMesh(this, vertices[tri.neighbour[k]]);
      out->neighbourFlags[k] = 1;
    } else {
      // An open edge: the triangle's own vertex opposite it.
      out->neighbours[k] = out->vertices[(k + 2) % 3];
      out->neighbourFlags[k] = 0;
    }
    out->ids[k] = tri.vertex[k];
    out->ids[3 + k] = tri.neighbour[k];
  }
  out->triangleIndex = int32_t(t);
  out->material = tri.material;
  out->extra = tri.extra;
  out->categoryBits = tri.categoryBits;
}

static wqAABB wqTreeMesh_StoredBox(const wqTreeMesh* m) {
  return {wqVec_Xyz(m->centre - m->halfExtents), wqVec_Xyz(m->centre + m->halfExtents)};
}

wqAABB* wqTreeMesh::ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const {
  if (secondCount == 0) {
    *out = {wqVec(-1.0f, -1.0f, -1.0f), wqVec(1.0f, 1.0f, 1.0f)};
    return out;
  }
  wqAABB_TransformByMatrix(out, xf, wqTreeMesh_StoredBox(this));
  return out;
}

wqAABB* wqTreeMesh::ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                                     const wqTransformMatrix& xfB) const {
  wqAABB a, b;
  wqAABB_TransformByMatrix(&a, xfA, wqTreeMesh_StoredBox(this));
  wqAABB_TransformByMatrix(&b, xfB, wqTreeMesh_StoredBox(this));
  *out = wqAABB_Union(a, b);
  return out;
}

// Multiplies onto the present scale rather than replacing it: 2 followed by 3 gives 6, with an
// inverse of about 1/6. Both fields must change together or queries would no longer match the
// triangles handed out.
void wqTreeMesh::ApplyScale(const wqVector& k) {
  scale = wqVec_Mul(scale, k);
  inverseScale = wqVec_Mul(inverseScale, wqVec_Recip(k));
}

// A node's bounds in stored space.
static wqAABB wqTreeMesh_NodeBox(const wqTreeMesh* m, const wqTreeMeshNode& n) {
  // With a quantisation of 0.01 a stored bound of -250 means -2.5, measured from the mesh's centre
  // like the vertices.
  wqVector lo = wqVec(float(n.min[0]), float(n.min[1]), float(n.min[2]));
  wqVector hi = wqVec(float(n.max[0]), float(n.max[1]), float(n.max[2]));
  return {wqVec_Mul(lo, m->quantisation), wqVec_Mul(hi, m->quantisation)};
}

static bool wqAABB_Disjoint(const wqAABB& a, const wqAABB& b) {
  // Strict comparisons: boxes that only touch are not disjoint, so a triangle lying exactly on a
  // boundary is still reached.
  return a.max.x < b.min.x || a.max.y < b.min.y || a.max.z < b.min.z || b.max.x < a.min.x ||
         b.max.y < a.min.y || b.max.z < a.min.z;
}

void wqTreeMesh::CollectTriangles(wqTriangleIndexList* out, const wqAABB& box) const {
  if (!nodes || depth >= WQ_TREE_MESH_MAX_DEPTH) return;
  // The query moves to stored space once, instead of every node and vertex moving to the mesh
  // frame.
  wqAABB query = {wqTreeMesh_ToStored(this, box.min), wqTreeMesh_ToStored(this, box.max)};
  wqVector b = (query.min + query.max) * 0.5f;
  wqVector h = (query.max - query.min) * 0.5f;
  // Depth-first, the first child next; a tree no deeper than it says never fills the stack.
  uint32_t stack[WQ_TREE_MESH_MAX_DEPTH];
  uint32_t count = 0;
  stack[count++] = 0;
  while (count > 0) {
    uint32_t index = stack[--count];
    const wqTreeMeshNode& n = nodes[index];
    if (wqAABB_Disjoint(wqTreeMesh_NodeBox(this, n), query)) continue;
    if (uint32_t leaf = wqTreeMeshNode_LeafCount(n)) {
      uint32_t first = wqTreeMeshNode_Index(n);
      for (uint32_t t = first; t < first + leaf; t++) {
        const wqTreeMeshTriangle& tri = triangles[t];
        if (wqTriangle_OverlapsBox(b, h, wqTreeMesh_Vertex(this, tri, 0),
                                   wqTreeMesh_Vertex(this, tri, 1), wqTreeMesh_Vertex(this, tri, 2))) {
          // A full list drops the index and sets its dropped flag; the walk carries on regardless.
          wqTriangleIndexList_Append(out, t);
        }
      }
    } else if (count + 2 <= WQ_TREE_MESH_MAX_DEPTH) {
      stack[count++] = index + wqTreeMeshNode_Index(n);
      stack[count++] = index + 1;
    }
  }
}

static wqAABB wqSegment_Box(const wqVector& s, const wqVector& d, float f) {
  // Any component of d may be negative, hence the min and max over both ends.
  wqVector e = s + d * f;
  return {wqVec_Min(s, e), wqVec_Max(s, e)};
}

// One of the three axes of the segment's line (m x d with m = s - c) separates the node's box.
static bool wqTreeMesh_LineSeparates(const wqAABB& node, const wqVector& s, const wqVector& d) {
  wqVector c = (node.min + node.max) * 0.5f;
  wqVector k = (node.max - node.min) * 0.5f;
  // This tests the endless line, so it needs the box test beside it to bound the ends. For d = (1,
  // 0, 0) and s - c = (0, 2, 0), w.z is -2; against a half height k.y of 1 the line passes above
  // the box and separates.
  wqVector w = wqVec_Cross(s - c, d);
  wqVector ad = wqVec_Abs(d);
  return std::fabs(w.x) > k.y * ad.z + k.z * ad.y || std::fabs(w.y) > k.x * ad.z + k.z * ad.x ||
         std::fabs(w.z) > k.x * ad.y + k.y * ad.x;
}

bool wqTreeMesh::RayCast(wqRayCastResult* out, const wqRayCastInput& input,
                         const wqTransform& xf) const {
  out->innerNodesVisited = 0;
  out->leavesVisited = 0;
  if (!nodes) return false;
  wqVector s = wqTreeMesh_ToStored(this, wqTransform_ApplyInverse(xf, input.start));
  wqVector e = wqTreeMesh_ToStored(this, wqTransform_ApplyInverse(xf, input.end));
  // The change of space is affine, so a fraction along s to e is the same fraction along the world
  // segment and needs no conversion.
  wqVector d = wqVec_Xyz(e - s);
  float f = input.maxFraction.x;
  wqAABB segment = wqSegment_Box(s, d, f);
  uint32_t inner = 0, leaves = 0;
  bool hit = false;
  wqInlineArray<uint32_t, WQ_TREE_MESH_RAY_STACK> stack;
  stack.Push(0);
  while (stack.count > 0) {
    uint32_t index = stack.items[--stack.count];
    const wqTreeMeshNode& n = nodes[index];
    wqAABB box = wqTreeMesh_NodeBox(this, n);
    if (wqAABB_Disjoint(box, segment) || wqTreeMesh_LineSeparates(box, s, d)) continue;
    uint32_t leaf = wqTreeMeshNode_LeafCount(n);
    if (!leaf) {
      inner++;
      uint32_t first = index + 1, second = index + wqTreeMeshNode_Index(n);
      // The child nearer the start comes off first.
      uint32_t axis = wqTreeMeshNode_Axis(n);
      // The order only decides how early f shrinks and prunes the rest. Every hit is still tested
      // against the current f, so the nearest one wins whichever child comes first.
      bool forward = (axis == 0 ? d.x : axis == 1 ? d.y : d.z) > 0.0f;
      stack.Push(forward ? second : first);
      stack.Push(forward ? first : second);
      continue;
    }
    leaves++;
    uint32_t firstTriangle = wqTreeMeshNode_Index(n);
    for (uint32_t t = firstTriangle; t < firstTriangle + leaf; t++) {
      const wqTreeMeshTriangle& tri = triangles[t];
      // A masked-out triangle neither hits nor shortens the ray.
      if (!(tri.categoryBits & input.triangleMask)) continue;
      wqTriangle triangle;
      for (int k = 0; k < 3; k++) triangle.vertices[k] = wqTreeMesh_Vertex(this, tri, k);
      wqRayCastResult r;
      if (!wqTriangle_RayIntersect(&triangle, &r, s, e, f)) continue;
      const wqVector* v = triangle.vertices;
      // The hit's own normal belongs to unscaled space and would tilt wrongly under uneven scale.
      // Edges (1, 1, 0) and (0, 0, 1) give (1, -1, 0), but with scale (2, 1, 1) the real normal
      // runs along (1, -2, 0). The centre cancels out of the edges.
      wqVector n3 = wqVec_Cross(wqVec_Mul(v[1] - v[0], scale), wqVec_Mul(v[2] - v[0], scale));
      out->normal = wqQuat_Rotate(xf.rotation, wqVec_NormalizeOr(n3, wqVec_Zero()));
      out->fraction = r.fraction;
      out->triangleIndex = int32_t(t);
      out->material = tri.material;
      // From here a hit must lie no farther than this one, and the shorter segment box rejects
      // nodes beyond it.
      f = r.fraction.x;
      segment = wqSegment_Box(s, d, f);
      hit = true;
    }
  }
  out->innerNodesVisited = inner;
  out->leavesVisited = leaves;
  return hit;
}
