#pragma once
// Triangles and meshes. A mesh (height field or tree mesh) is never collided whole: the narrow
// phase asks it for the triangles near the other shape and collides each as a wqTriangle that
// lives for the query only. Triangles are one-sided (the front is where (B - A) x (C - A)
// points) and may carry their neighbours across each edge, which lets the collision code keep
// contact normals from pointing across interior edges.

#include <cstdint>

#include "physics/kestrel/wq_sphere.h"

// The margin of every triangle a mesh hands out.
constexpr float WQ_TRIANGLE_SKIN = 0.09842519f;
constexpr uint32_t WQ_TRIANGLE_NO_ID = 0xFFFFFFFFu;

class wqTriangle : public wqShape {
 public:
  wqVector vertices[3];    // A, B, C: one array, so the three read as a distance proxy
  wqVector neighbours[3];  // across AB, BC, CA: the adjacent triangle's vertex off the edge
  uint32_t ids[6];         // A, B, C, then the three neighbours, in the mesh's own numbering
  uint8_t neighbourFlags[3];  // 1 when the neighbour point is meaningful
  int32_t triangleIndex;      // -1 for none
  uint16_t material;
  uint16_t extra;
  uint32_t categoryBits;

  // The defaults of a temporary triangle: no ids, no neighbours, no index.
  wqTriangle();
  wqAABB* ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const override;
  wqAABB* ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                           const wqTransformMatrix& xfB) const override;
  bool RayCast(wqRayCastResult* out, const wqRayCastInput& input,
               const wqTransform& xf) const override;
  wqVector* GetCentroid(wqVector* out) const override;
  bool TestOverlap(const wqSphere& probe) const override;
};

// Every field but the class identity.
inline void wqTriangle_Assign(wqTriangle* out, const wqTriangle& in) { *out = in; }

// What lets the collision code reject normals that point across an interior edge: the face
// plane and, per edge, the plane of the neighbouring triangle (the face itself for a concave
// edge, the back face for an open one). Offsets in the fourth lanes.
struct wqTriangleContactLimits {
  wqVector vertices[3];
  wqVector face;
  wqVector edgePlanes[3];  // AB, BC, CA
  wqVector centroid;
  uint32_t planeCount;  // 4
};

// Indices a mesh reports for a box: 128 inline, then doubling storage from the library heap,
// released with the list.
constexpr uint32_t WQ_TRIANGLE_LIST_INLINE = 128;
// Past this the list would not fit one allocation of the hook's 32-bit size.
constexpr uint32_t WQ_TRIANGLE_LIST_MAX = 1u << 28;

struct wqTriangleIndexList {
  uint32_t inlineEntries[WQ_TRIANGLE_LIST_INLINE];
  uint32_t* data;
  uint32_t capacity;
  uint32_t count;
  uint8_t dropped;  // an index could not be stored (printed once)

  wqTriangleIndexList()
      : data(inlineEntries), capacity(WQ_TRIANGLE_LIST_INLINE), count(0), dropped(0) {}
  ~wqTriangleIndexList();
  wqTriangleIndexList(const wqTriangleIndexList&) = delete;
  wqTriangleIndexList& operator=(const wqTriangleIndexList&) = delete;
};

// False (with one print per list) when the list cannot grow further; the index is dropped.
bool wqTriangleIndexList_Append(wqTriangleIndexList* list, uint32_t index);

enum wqMeshKind : uint32_t {
  WQ_MESH_TREE = 0,
  WQ_MESH_HEIGHT_FIELD = 1,
};

// The six operations every mesh adds to the shape interface; t is a triangle index below
// triangleCount. A mesh has no radius, mass or scale of its own unless its kind says so.
class wqMesh : public wqShape {
 public:
  uint32_t meshKind;  // a wqMeshKind
  uint32_t triangleCount;

  explicit wqMesh(uint32_t kind) : wqShape(WQ_SHAPE_MESH, 0.0f), meshKind(kind), triangleCount(0) {}
  bool TestOverlap(const wqSphere& probe) const override;

  // False only for a height-field triangle inside a hole.
  virtual bool IsTriangleSolid(uint32_t t) const = 0;
  // The vertices in the mesh's frame and the numbers the mesh keeps per triangle.
  virtual void GetTriangle(wqTriangle* out, uint32_t t) const = 0;
  virtual void GetTriangleTransformed(wqTriangle* out, uint32_t t, const wqTransform& xf) const = 0;
  // Vertices, neighbour points, ids, flags, index and material.
  virtual void GetTriangleWithNeighbours(wqTriangle* out, uint32_t t) const = 0;
  virtual uint16_t GetTriangleMaterial(uint32_t t) const = 0;
  // Appends the triangles that may touch the box (mesh frame).
  virtual void CollectTriangles(wqTriangleIndexList* out, const wqAABB& box) const = 0;
};

// One-sided: a hit needs the segment p-q to travel against the face normal and start in front
// of the plane, within the maximum fraction. Writes the unit normal and the fraction.
bool wqTriangle_RayIntersect(const wqTriangle* triangle, wqRayCastResult* out, const wqVector& p,
                             const wqVector& q, float maxFraction);
// The vertex with the largest d.v (the earlier on ties) and its index.
int32_t wqTriangle_GetSupport(const wqVector vertices[3], wqVector* out, const wqVector& d);
void wqTriangle_ComputeContactLimits(wqTriangleContactLimits* out, const wqTriangle* triangle);
// Within about 5 degrees of the face normal every direction is allowed.
constexpr float WQ_TRIANGLE_NORMAL_ALIGNMENT = 0.99619f;
bool wqTriangle_IsNormalAllowed(const wqTriangleContactLimits* limits, const wqVector& d);
// Separating axes of a box (centre, half extents) and a triangle; touching counts as overlap.
bool wqTriangle_OverlapsBox(const wqVector& centre, const wqVector& halfExtents, const wqVector& a,
                            const wqVector& b, const wqVector& c);
bool wqMesh_TestOverlap(const wqMesh* mesh, const wqSphere& probe);
