#pragma once
// Tree meshes: static triangle meshes of the level's collision data with their own quantised
// bounding-box tree, read in place. Vertices and node bounds are stored relative to the mesh's
// box centre and unscaled: a stored point v stands for the mesh-frame point (v + centre) x
// scale, per component.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_triangle.h"

// Box queries refuse trees this deep or deeper; their search stack holds one entry per level.
constexpr uint32_t WQ_TREE_MESH_MAX_DEPTH = 128;
// Leaves hold 1 to 15 consecutive triangles.
constexpr uint32_t WQ_TREE_MESH_LEAF_MAX = 15;

// Bits 0-1: the split axis of an inner node; bits 2-5: a leaf's triangle count (0 for an inner
// node); bits 6-31: a leaf's first triangle, or an inner node's distance to its second child
// (the first child is the next node).
struct wqTreeMeshNode {
  int16_t min[3];  // times the quantisation scale, in stored space
  int16_t max[3];
  uint32_t word;
};
static_assert(sizeof(wqTreeMeshNode) == 16, "nodes are 16 bytes");

inline uint32_t wqTreeMeshNode_Axis(const wqTreeMeshNode& n) { return n.word & 3u; }
inline uint32_t wqTreeMeshNode_LeafCount(const wqTreeMeshNode& n) { return (n.word >> 2) & 15u; }
inline uint32_t wqTreeMeshNode_Index(const wqTreeMeshNode& n) { return n.word >> 6; }

struct wqTreeMeshTriangle {
  uint32_t vertex[3];
  uint32_t neighbour[3];  // opposite the edges (0, 1), (1, 2), (2, 0); WQ_TRIANGLE_NO_ID for open
  uint16_t material;
  uint16_t extra;
  uint32_t categoryBits;
};
static_assert(sizeof(wqTreeMeshTriangle) == 32, "triangles are 32 bytes");

struct wqTreeMeshDesc {
  const wqTreeMeshNode* nodes;  // the root first; null for no tree
  const wqVector* vertices;
  const wqTreeMeshTriangle* triangles;
  float centre[3];
  float halfExtents[3];
  float quantisation[3];
  uint32_t firstCount;
  uint32_t secondCount;  // 0 for a mesh without content
  uint32_t triangleCount;
  uint32_t depth;
  uint32_t tag;  // the game's, not the mesh's
};

class wqTreeMesh : public wqMesh {
 public:
  wqVector centre;
  wqVector halfExtents;
  wqVector quantisation;
  wqVector scale;
  wqVector inverseScale;  // 0 in lanes whose scale is 0
  const wqTreeMeshNode* nodes;
  const wqVector* vertices;
  const wqTreeMeshTriangle* triangles;
  uint32_t firstCount;
  uint32_t secondCount;
  uint32_t depth;

  wqTreeMesh();
  wqAABB* ComputeAABB(wqAABB* out, const wqTransformMatrix& xf) const override;
  wqAABB* ComputeSweptAABB(wqAABB* out, const wqTransformMatrix& xfA,
                           const wqTransformMatrix& xfB) const override;
  bool RayCast(wqRayCastResult* out, const wqRayCastInput& input,
               const wqTransform& xf) const override;
  void ApplyScale(const wqVector& scale) override;
  bool IsTriangleSolid(uint32_t t) const override;
  void GetTriangle(wqTriangle* out, uint32_t t) const override;
  void GetTriangleTransformed(wqTriangle* out, uint32_t t, const wqTransform& xf) const override;
  void GetTriangleWithNeighbours(wqTriangle* out, uint32_t t) const override;
  uint16_t GetTriangleMaterial(uint32_t t) const override;
  void CollectTriangles(wqTriangleIndexList* out, const wqAABB& box) const override;
};

// In place: the class, type 4, unit scale, no arrays.
wqTreeMesh* wqTreeMesh_Construct(void* memory);
void wqTreeMesh_Init(wqTreeMesh* mesh, const wqTreeMeshDesc& desc, const wqVector& scale);

// The description holds only the triangle count, so whoever loads the arrays checks them with
// their sizes before a mesh is made: every inner node's children lie inside its own part of the
// node array (so every walk ends), the tree is no deeper than its stated depth, every leaf's
// triangles lie in the triangle array and every vertex and neighbour index in the vertex array.
// Prints the first fault.
bool wqTreeMesh_IsValid(const wqTreeMeshDesc& desc, uint32_t nodeCount, uint32_t vertexCount);
