#pragma once
// Mesh contacts: a mesh fixture (always fixture A) against a sphere, capsule or polytope. The
// contact keeps the triangles near the convex shape, with each triangle's pair caches, and
// refreshes the list only when the shape leaves the box it was collected for. Each update
// collides the shape with every listed triangle the filter lets through and merges the
// per-triangle manifolds into at most three by normal direction, carrying impulses over from
// the manifolds of the last update that point the same way. Work happens in the mesh's frame;
// the stored manifolds are in world space.

#include <cstdint>

#include "physics/kestrel/wq_contact.h"
#include "physics/kestrel/wq_toi.h"
#include "physics/kestrel/wq_triangle.h"

struct wqBlockAllocator;
struct wqFilter;
class wqPolytope;

// Margin and predicted motion (over 1/60 s) that keep most updates from querying the mesh.
constexpr float WQ_MESH_QUERY_MARGIN = 1.9685039f;
constexpr float WQ_MESH_PREDICTION_TIME = 1.0f / 60.0f;
constexpr int32_t WQ_MESH_MAX_MANIFOLDS = 3;
// cos 5 degrees: normals closer than this share a merged manifold.
constexpr float WQ_MESH_MERGE_COSINE = 0.9961947f;
// A separating axis component q stands for q / 32767.
constexpr float WQ_MESH_AXIS_SCALE = 32767.0f;

struct wqMeshTriangleEntry {
  uint32_t triangle;
  wqSimplexCache distanceCache;
  wqSatCache satCache;
  int16_t axis[3];  // a direction that separated the shapes at the last time of impact; 0 none
};

void wqMeshContact_Init(wqMeshContact* record);
void wqMeshContact_Destroy(wqMeshContact* record, wqWorld* world);
void wqMeshContact_RefreshTriangles(wqMeshContact* record, wqWorld* world, wqContact* contact,
                                    wqCriticalSection* cs);
// True when the contact ends with at least one manifold.
bool wqMeshContact_Update(wqMeshContact* record, wqWorld* world, wqContact* contact,
                          wqCriticalSection* cs, uint8_t reset);
void wqMeshContact_FreeManifolds(wqContact* contact, wqWorld* world, wqCriticalSection* cs);

// The per-triangle collisions and the merge; the convex shape is placed in the mesh's frame,
// the results land in the contact's manifolds in world space. True when a triangle made points.
struct wqMeshCollideArgs {
  const wqMesh* mesh;
  wqMeshTriangleEntry* entries;
  int32_t entryCount;
  wqManifold** manifolds;
  int32_t* manifoldCount;
  wqTransform meshTransform;
  wqBlockAllocator* allocator;
  wqCriticalSection* cs;
  wqWorld* world;
  const wqFilter* filter;  // the convex fixture's
};
bool wqMeshContact_CollideSphere(const wqMeshCollideArgs& args, const wqSphere& sphere);
bool wqMeshContact_CollideCapsule(const wqMeshCollideArgs& args, const wqCapsule& capsule);
bool wqMeshContact_CollidePolytope(const wqMeshCollideArgs& args, const wqPolytope* polytope,
                                   const wqTransform& relative, uint8_t reset);
// Merges the list (mesh frame) into the stored manifolds (world, rotated by q): clustering,
// reduction to four points, storage and the warm-start match.
void wqMeshContact_MergeManifolds(wqManifold** stored, int32_t* storedCount, const wqManifold* list,
                                  int32_t count, const wqQuat& meshRotation,
                                  wqBlockAllocator* allocator, wqCriticalSection* cs);
// The earliest time of impact of the convex shape against the listed triangles; the output's
// state stays separated when none is found.
void wqMeshContact_ComputeTOI(wqMeshContact* record, wqTOIOutput* output, wqWorld* world,
                              wqContact* contact, const wqSweep& sweepA, const wqSweep& sweepB,
                              wqCriticalSection* cs);
