#pragma once
// Contacts: one per pair of fixtures whose fat boxes overlap and whose filters let them touch.
// Each is threaded into both fixtures' contact lists by two edges, keeps the manifold of its
// last update (a mesh contact up to three) and a narrow-phase record with the pair's caches.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_collide.h"
#include "physics/kestrel/wq_handle.h"
#include "physics/kestrel/wq_shape.h"
#include "physics/kestrel/wq_toi.h"

struct wqWorld;
struct wqFixture;
class wqCriticalSection;

// An edge key is contact index x 2 + side (0 for A, 1 for B); -1 ends a list.
struct wqContactEdge {
  int32_t fixture;
  int32_t owner;  // the fixture's body
  int32_t prev;
  int32_t next;
  int32_t nextTouching;  // while the contact touches: the next touching edge of the fixture
};

constexpr uint8_t WQ_CONTACT_ENABLED = 0x1;  // may join an island and be solved
// The last update produced points. Set and cleared only by wqContact_SetTouching, which keeps
// the fixtures' touching lists.
constexpr uint8_t WQ_CONTACT_TOUCHING = 0x2;

constexpr uint32_t WQ_CONTACT_CONVEX = 0;
constexpr uint32_t WQ_CONTACT_MESH = 1;  // fixture A is a mesh

struct wqContact {
  uint32_t index;  // the pool link word
  wqContactEdge edgeA;
  wqContactEdge edgeB;
  wqManifold* manifolds;  // from the world's block allocator; null when none
  int32_t manifoldCount;
  int32_t narrowIndex;  // the slot in the convex or mesh table
  float friction;
  float restitution;
  float rollingResistance;
  int32_t islandIndexA;
  int32_t islandIndexB;
  uint32_t islandStamp;
  uint32_t kind;
  uint16_t generation;
  uint8_t flags;
};

struct wqConvexContact {
  uint32_t index;  // the pool link word
  union {
    wqSimplexCache simplex;  // every pair but two polytopes
    wqSatCache sat;          // two polytopes
  } cache;
};

struct wqMeshTriangleEntry;

struct alignas(16) wqMeshContact {
  uint32_t index;  // the pool link word
  wqAABB queryBox;
  int32_t triangleCount;
  int32_t triangleCapacity;
  wqMeshTriangleEntry* triangles;
};

inline int32_t wqContactEdge_Contact(int32_t key) { return key >> 1; }
inline int32_t wqContactEdge_Side(int32_t key) { return key & 1; }

// The edges lie side by side, so that a list walk indexes its side instead of choosing it.
static_assert(offsetof(wqContact, edgeB) == offsetof(wqContact, edgeA) + sizeof(wqContactEdge));
inline wqContactEdge* wqContact_Edge(wqContact* contact, int32_t side) {
  return reinterpret_cast<wqContactEdge*>(reinterpret_cast<uint8_t*>(contact) + offsetof(wqContact, edgeA) +
                                          size_t(side & 1) * sizeof(wqContactEdge));
}

// Creation and destruction. CreateContact orders the pair (larger shape type first) and
// returns -1 for two meshes.
int32_t wqWorld_CreateContact(wqWorld* world, int32_t fixtureA, int32_t fixtureB);
void wqContact_Init(wqContact* contact, wqWorld* world, int32_t fixtureA, int32_t fixtureB);
void wqWorld_DestroyContact(wqWorld* world, int32_t index);
void wqContact_Destroy(wqContact* contact, wqWorld* world);
void wqFixture_DestroyContacts(wqFixture* fixture, wqWorld* world);

// Each fixture lists its touching contacts apart, in the order of its contact list, so that the
// island search walks only those. SetTouching changes the flag and both lists (under the
// section in a parallel phase); RebuildTouchingList makes a fixture's list anew from its
// contact list, after that list was relinked wholesale.
void wqContact_SetTouching(wqContact* contact, wqWorld* world, bool touching);
void wqFixture_RebuildTouchingList(wqFixture* fixture, wqWorld* world);

// The narrow phase: 2 when the contact touches afterwards, else 0. The section (null outside a
// parallel phase) guards the block allocator.
int32_t wqContact_Update(wqContact* contact, wqWorld* world, wqCriticalSection* cs, uint8_t reset);
bool wqConvexContact_Update(wqConvexContact* record, wqWorld* world, wqContact* contact,
                            wqCriticalSection* cs, uint8_t reset);
// The collide job's body over slots [first, end).
void wqWorld_UpdateContactRange(wqWorld* world, int32_t first, int32_t end, wqCriticalSection* cs);

// The pair routine by shape types, then warm-start matching into newManifold; true when it has
// points. typeA is never below typeB.
bool wqCollideConvex(const wqManifold* oldManifold, wqManifold* newManifold, wqConvexContact* record,
                     const wqShape* shapeA, const wqShape* shapeB, const wqTransform& xfA,
                     const wqTransform& xfB, uint32_t typeA, uint32_t typeB, uint8_t reset);
// Each new point takes the impulse of the first unmatched old point with the same 64-bit key.
void wqManifold_MatchImpulses(const wqManifold* oldManifold, wqManifold* newManifold);

// A pair routine as the dispatch calls it: shapes in their bodies' frames, transforms to world,
// the pair's last manifold; it writes a world-space manifold. Null entries produce no points.
using wqConvexPairFunc = void (*)(wqManifold* manifold, const wqManifold* oldManifold,
                                  wqConvexContact* record, const wqShape* a, const wqShape* b,
                                  const wqTransform& xfA, const wqTransform& xfB, uint8_t reset);

// Contact iteration through handles.
wqContactHandle wqFixture_GetFirstContact(wqFixtureHandle fixture);
wqContactHandle wqFixture_GetNextContact(wqFixtureHandle fixture, wqContactHandle contact);

// The transform the narrow phase places a fixture's shape with: its body's.
void wqFixture_GetTransform(const wqFixture* fixture, const wqWorld* world, wqTransform* out);

// The time of impact of the pair over the two bodies' sweeps (A's and B's in the contact's
// order); the output's state stays separated when there is none.
void wqContact_ComputeTOI(wqContact* contact, wqTOIOutput* output, wqWorld* world,
                          const wqSweep& sweepA, const wqSweep& sweepB, wqCriticalSection* cs);
