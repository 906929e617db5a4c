#pragma once
// Convex polytopes: a vertex array, face planes and a half-edge topology with a skin radius
// around them. A polytope either shares the arrays of a wqPolytopeData that outlives it (a
// level's collision data) or owns transformed copies, from the world's block memory or the
// library heap.

#include <cstdint>

#include "physics/kestrel/wq_polytope_data.h"

struct wqBlockAllocator;

constexpr float WQ_POLYTOPE_SKIN = 0.09842519f;

class wqPolytope : public wqShape {
 public:
  wqVector centroid;
  wqVector* vertices;
  wqVector* planes;
  uint8_t* faceFirstEdges;
  wqHalfEdge* halfEdges;
  // Per half-edge, the side plane of its face through it (outward unit normal, offset in w), as
  // the face clip cuts by it; the polytope's own (from its allocator, else the heap) or null
  // (borrowed arrays, data shared without an allocator), where the clip works them out itself.
  wqVector* sidePlanes;
  int32_t vertexCount;
  int32_t faceCount;
  int32_t halfEdgeCount;
  float volume;
  float surfaceArea;
  wqBlockAllocator* blockAllocator;  // gives the arrays the polytope owns when set (of shared data, only the side planes)
  const wqPolytopeData* sharedData;  // the arrays are the data's own when set
  int32_t tag;
  uint16_t number;
  uint8_t borrowed;  // the arrays belong to the caller

  wqPolytope();
  ~wqPolytope() override;
  wqPolytope(const wqPolytope&) = delete;
  wqPolytope& operator=(const wqPolytope&) = delete;

  wqAABB* ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const override;
  wqAABB* ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                           const wqTransformMatrix& xfB) const override;
  bool RayCast(wqRayCastResult* out, const wqRayCastInput& input,
               const wqTransform& xf) const override;
  void ComputeMass(wqMassData* out, float density) const override;
  wqVector* GetCentroid(wqVector* out) const override;
  wqVector* GetSurfaceArea(wqVector* out) const override;
  wqVector* GetVolume(wqVector* out) const override;
  wqVector* GetProjectedArea(wqVector* out, const wqVector& direction) const override;
  wqVector* ComputeSubmerged(wqVector* volume, wqVector* centroid, const wqTransform& xf,
                             const wqVector& normal, const wqVector& offset) const override;
  bool TestOverlap(const wqSphere& probe) const override;
  void ApplyScale(const wqVector& scale) override;
};

// In place: the polytope class, type 3, the default skin, no arrays.
wqPolytope* wqPolytope_Construct(void* memory);
// Gives the arrays back to whoever they came from; the polytope is left without arrays.
void wqPolytope_Destruct(wqPolytope* polytope);
// Data that fails wqPolytopeData_IsValid is refused with a print and leaves the polytope
// without arrays.
void wqPolytope_CopyFromData(wqPolytope* polytope, const wqPolytopeData* data,
                             const wqTransform& xf, float scale, wqBlockAllocator* allocator,
                             bool allowShallow);

// The side plane of the reference face's edge e (half-edge e to the next), as the face clip
// cuts by it: the unit normal of (edge x face normal), zero where the edge has no length, and its
// offset through the edge's origin in w.
wqVector wqPolytope_SidePlane(const wqPolytope* polytope, int32_t face, int32_t e);

// The vertex with the largest d.v, the earlier on ties.
int32_t wqPolytope_GetSupport(const wqPolytope* polytope, wqVector* point, const wqVector& d);
// Among the faces around the vertex, the one whose normal is most along d; -1 for none.
int32_t wqPolytope_GetSupportFace(const wqPolytope* polytope, const wqVector& d, int32_t vertex);
// The even half-edge of the pair that runs from a to b; -1 for none.
int32_t wqPolytope_FindEdge(const wqPolytope* polytope, int32_t a, int32_t b);
float wqPolytope_GetExtent(const wqPolytope* polytope);
float wqPolytope_GetInnerRadius(const wqPolytope* polytope);
// A flat two-faced polytope over the caller's arrays (borrowed): vertices holds A, B, C; the
// half-edge and first-edge arrays are used as the caller filled them.
void wqPolytope_InitFromTriangle(wqPolytope* polytope, wqVector* vertices, wqVector* planes,
                                 wqHalfEdge* halfEdges, uint8_t* faceFirstEdges);
// The part below the plane of one fan triangle (v, distances d) closed off at the reference
// point R, added to the volume and the volume-weighted centroid sum.
void wqPolytope_ClipSubmerged(const wqVector v[3], const float d[3], const wqVector& reference,
                              float* volume, wqVector* weighted);
