/*
 * Keeps the contacts between pairs of fixtures from creation to destruction and brings them up to
 * date. A contact holds one edge per fixture, named by a key: the contact's index times two plus
 * the side. Through these keys a fixture chains its contacts, and a second chain picks out the
 * touching ones in the same order. The range update drops pairs whose fat boxes have parted, then
 * runs the mesh test or the convex dispatch table, whose points inherit impulses from the old
 * manifold. It changes the shared chains, pools and allocator under the critical section.
 */
#include "physics/kestrel/wq_contact.h"

#include <cmath>
#include <cstring>

#include "physics/kestrel/wq_collide_polytope.h"
#include "physics/kestrel/wq_jobs.h"
#include "physics/kestrel/wq_mesh_contact.h"
#include "physics/kestrel/wq_sat.h"
#include "physics/kestrel/wq_simd.h"
#include "physics/kestrel/wq_world.h"

static wqFixture* wqContact_Fixture(wqWorld* world, int32_t index) {
  return &world->fixtures.records[index];
}

// Contact 7 has key 14 for side A and key 15 for side B, as wqContact_Init hands them out.
static wqContactEdge* wqWorld_ContactEdge(wqWorld* world, int32_t key) {
  return wqContact_Edge(&world->contacts.records[wqContactEdge_Contact(key)], wqContactEdge_Side(key));
}

// Creation and destruction.

int32_t wqWorld_CreateContact(wqWorld* world, int32_t a, int32_t b) {
  uint32_t typeA = wqContact_Fixture(world, a)->shape->type;
  uint32_t typeB = wqContact_Fixture(world, b)->shape->type;
  if (typeA == WQ_SHAPE_MESH && typeB == WQ_SHAPE_MESH) return -1;
  // The larger type becomes side A. A mesh is then found by looking at side A alone, and the
  // convex dispatch table needs just its lower half.
  if (typeB > typeA) {
    int32_t t = a;
    a = b;
    b = t;
  }
  int32_t index = wqPool_Alloc(&world->contacts);
  wqContact_Init(&world->contacts.records[index], world, a, b);
  return index;
}

// The edge goes in at the head, so the list runs from the fixture's newest contact to its oldest.
// The touching chain needs no change, as a contact starts out not touching.
static void wqContact_LinkEdge(wqWorld* world, wqContactEdge* edge, wqFixture* fixture, int32_t key) {
  edge->prev = -1;
  edge->next = fixture->contactList;
  if (fixture->contactList != -1) wqWorld_ContactEdge(world, fixture->contactList)->prev = key;
  fixture->contactList = key;
  fixture->contactCount++;
}

// The edge's own prev and next must still be intact, and the contact must already be off the
// touching chain, whose upkeep walks these links.
static void wqContact_UnlinkEdge(wqWorld* world, const wqContactEdge* edge, int32_t key) {
  if (edge->prev != -1) wqWorld_ContactEdge(world, edge->prev)->next = edge->next;
  if (edge->next != -1) wqWorld_ContactEdge(world, edge->next)->prev = edge->prev;
  wqFixture* fixture = wqContact_Fixture(world, edge->fixture);
  if (fixture->contactList == key) fixture->contactList = edge->next;
  fixture->contactCount--;
}

static float wqMax(float a, float b) { return a > b ? a : b; }

void wqContact_Init(wqContact* contact, wqWorld* world, int32_t a, int32_t b) {
  wqFixture* fa = wqContact_Fixture(world, a);
  wqFixture* fb = wqContact_Fixture(world, b);
  contact->edgeA = {a, fa->body, -1, -1, -1};
  contact->edgeB = {b, fb->body, -1, -1, -1};
  // A pair with a sensor starts with no flags set: it is not enabled, yet it can still be marked
  // as touching later.
  contact->flags = (fa->isSensor || fb->isSensor) ? 0 : WQ_CONTACT_ENABLED;
  contact->manifolds = nullptr;
  contact->manifoldCount = 0;
  // The geometric mean lets a frictionless side win: 0.4 and 0.9 give 0.6, while 0 and 0.9 give 0.
  contact->friction = std::sqrt(fa->friction * fb->friction);
  contact->restitution = wqMax(fa->restitution, fb->restitution);
  // The larger of the two shape radii, each scaled by its own fixture's factor; a shape of zero
  // radius adds nothing.
  contact->rollingResistance =
      wqMax(fa->shape->radius * fa->radiusFactor, fb->shape->radius * fb->radiusFactor);
  contact->islandIndexA = contact->islandIndexB = -1;
  contact->islandStamp = 0;
  uint32_t typeA = fa->shape->type, typeB = fb->shape->type;
  if (typeA == WQ_SHAPE_MESH) {
    contact->kind = WQ_CONTACT_MESH;
    // The record's address is taken after the allocation, since adding to a pool can move its
    // array.
    contact->narrowIndex = wqPool_Alloc(&world->meshContacts);
    wqMeshContact_Init(&world->meshContacts.records[contact->narrowIndex]);
  } else {
    contact->kind = WQ_CONTACT_CONVEX;
    contact->narrowIndex = wqPool_Alloc(&world->convexContacts);
    wqConvexContact* record = &world->convexContacts.records[contact->narrowIndex];
    memset(&record->cache, 0, sizeof(record->cache));
    if (typeA == WQ_SHAPE_POLYTOPE && typeB == WQ_SHAPE_POLYTOPE) {
      record->cache.sat.kind = 0;
    } else {
      memset(record->cache.simplex.indexA, 255, sizeof(record->cache.simplex.indexA));
    }
  }
  int32_t key = static_cast<int32_t>(contact->index) * 2;
  wqContact_LinkEdge(world, &contact->edgeA, fa, key);
  wqContact_LinkEdge(world, &contact->edgeB, fb, key + 1);
  wqPairSet_Add(&world->contactPairs, a, b);
  // Handles carry the generation, so raising it makes handles to the slot's former contact stale.
  contact->generation++;
}

// The contact leaves the touching chains first, because finding the touching edge before it walks
// the prev links that unlinking takes apart. The pair entry, the manifolds and the narrow-phase
// record follow; the contact's own slot is released by wqWorld_DestroyContact.
void wqContact_Destroy(wqContact* contact, wqWorld* world) {
  wqContact_SetTouching(contact, world, false);
  int32_t key = static_cast<int32_t>(contact->index) * 2;
  wqContact_UnlinkEdge(world, &contact->edgeA, key);
  wqContact_UnlinkEdge(world, &contact->edgeB, key + 1);
  wqPairSet_Remove(&world->contactPairs, contact->edgeA.fixture, contact->edgeB.fixture);
  if (contact->manifoldCount > 0) {
    wqBlockAllocator_Free(&world->blockAllocator, contact->manifolds,
                          contact->manifoldCount * static_cast<int32_t>(sizeof(wqManifold)), false);
  }
  contact->manifolds = nullptr;
  contact->manifoldCount = 0;
  if (contact->kind == WQ_CONTACT_MESH) {
    wqMeshContact_Destroy(&world->meshContacts.records[contact->narrowIndex], world);
    wqPool_Release(&world->meshContacts, contact->narrowIndex);
  } else {
    wqPool_Release(&world->convexContacts, contact->narrowIndex);
  }
}

void wqWorld_DestroyContact(wqWorld* world, int32_t index) {
  if (index == -1) return;
  wqContact_Destroy(&world->contacts.records[index], world);
  wqPool_Release(&world->contacts, index);
}

void wqFixture_DestroyContacts(wqFixture* fixture, wqWorld* world) {
  // Each destruction unlinks the head, so the head is always the next one.
  while (fixture->contactList != -1) {
    wqWorld_DestroyContact(world, wqContactEdge_Contact(fixture->contactList));
  }
}

// The touching edge before this one in its fixture's contact list, -1 none: the one its touching
// list links from.
static int32_t wqContact_TouchingBefore(wqWorld* world, const wqContactEdge* edge) {
  for (int32_t key = edge->prev; key != -1;) {
    if (world->contacts.records[wqContactEdge_Contact(key)].flags & WQ_CONTACT_TOUCHING) return key;
    key = wqWorld_ContactEdge(world, key)->prev;
  }
  return -1;
}

// Puts the contact into both fixtures' touching chains or takes it out, keeping each chain in
// contact-list order. In a contact list of keys 14, 9, 4 where 14 and 4 touch, key 9 finds 14
// before it, so 14 then links to 9 and 9 to 4. Edges of other contacts are written, so the narrow
// phase calls this under the critical section.
void wqContact_SetTouching(wqContact* contact, wqWorld* world, bool touching) {
  // Asking for the state the contact already has must do nothing: a second insertion of key 9
  // would read 9 from the link and chain the edge to itself.
  if (((contact->flags & WQ_CONTACT_TOUCHING) != 0) == touching) return;
  int32_t key = static_cast<int32_t>(contact->index) * 2;
  for (int32_t side = 0; side < 2; side++) {
    wqContactEdge* edge = wqContact_Edge(contact, side);
    wqFixture* fixture = wqContact_Fixture(world, edge->fixture);
    int32_t before = wqContact_TouchingBefore(world, edge);
    int32_t* link = before == -1 ? &fixture->touchingList : &wqWorld_ContactEdge(world, before)->nextTouching;
    if (touching) {
      edge->nextTouching = *link;
      *link = key + side;
    } else {
      *link = edge->nextTouching;
      edge->nextTouching = -1;
    }
  }
  if (touching) {
    contact->flags |= WQ_CONTACT_TOUCHING;
  } else {
    contact->flags &= static_cast<uint8_t>(~WQ_CONTACT_TOUCHING);
  }
}

// Remakes the chain from the touching flags in one walk of the contact list, without reading any
// old nextTouching. The link names the place where the next touching key goes: first the fixture's
// head, then the last touching edge found. The final store ends the chain, or empties it when
// nothing touches.
void wqFixture_RebuildTouchingList(wqFixture* fixture, wqWorld* world) {
  int32_t* link = &fixture->touchingList;
  for (int32_t key = fixture->contactList; key != -1;) {
    wqContact* c = &world->contacts.records[wqContactEdge_Contact(key)];
    wqContactEdge* edge = wqContact_Edge(c, wqContactEdge_Side(key));
    if (c->flags & WQ_CONTACT_TOUCHING) {
      *link = key;
      link = &edge->nextTouching;
    }
    key = edge->next;
  }
  *link = -1;
}

// The narrow phase.

void wqFixture_GetTransform(const wqFixture* fixture, const wqWorld* world, wqTransform* out) {
  *out = wqBody_GetTransformInternal(&world->bodies.records[fixture->body]);
}

// Touching boxes overlap: only a negative gap (sign bit set) on x, y or z separates them.
static bool wqAABB_Overlaps(const wqVector& minA, const wqVector& maxA, const wqVector& minB,
                            const wqVector& maxB) {
  // Each box's maximum less the other's minimum is negative exactly when they are apart on that
  // axis, and the OR gathers the sign bits of both directions. A maximum of 1 against a minimum of
  // 1 gives 0 and overlaps; against 1.5 it gives -0.5 and separates.
  __m128 gaps = _mm_or_ps(_mm_sub_ps(wqSimd_Load(maxA), wqSimd_Load(minB)),
                          _mm_sub_ps(wqSimd_Load(maxB), wqSimd_Load(minA)));
  return wqSimd_SignsXyz(gaps) == 0;
}

// The node of a proxy's fat box; an id outside the node array reads as the all-zero box.
static const wqTreeNode s_zeroNode = {};
// As an unsigned number a proxy of -1 becomes 4294967295, so one comparison turns away both
// negative ids and ids past the end.
static const wqTreeNode* wqContact_FatBox(const wqTreeNode* nodes, uint32_t nodeCount, int32_t proxy) {
  return uint32_t(proxy) < nodeCount ? &nodes[proxy] : &s_zeroNode;
}

// Stands in for the old manifold of a pair that has none: it has no points to match and zero
// impulses, so the new points begin without any.
static const wqManifold s_emptyManifold = [] {
  wqManifold m = {};
  for (wqManifoldPoint& p : m.points) p.isNew = 1;
  return m;
}();

// Returns 2 while the pair touches and 0 otherwise, whether or not the state has just changed.
int32_t wqContact_Update(wqContact* contact, wqWorld* world, wqCriticalSection* cs, uint8_t reset) {
  bool touching =
      contact->kind == WQ_CONTACT_MESH
          ? wqMeshContact_Update(&world->meshContacts.records[contact->narrowIndex], world, contact,
                                 cs, reset)
          : wqConvexContact_Update(&world->convexContacts.records[contact->narrowIndex], world,
                                   contact, cs, reset);
  // Changes only, under the section: they relink other contacts' edges.
  if (touching != ((contact->flags & WQ_CONTACT_TOUCHING) != 0)) {
    wqCriticalSectionLock lock(cs);
    wqContact_SetTouching(contact, world, touching);
  }
  return touching ? 2 : 0;
}

// A pair whose own boxes are apart, or whose shapes yield no point, gives up its manifold and the
// impulses in it, so a later touch starts from zero. The record's cache is not cleared here and
// serves the next update.
bool wqConvexContact_Update(wqConvexContact* record, wqWorld* world, wqContact* contact,
                            wqCriticalSection* cs, uint8_t reset) {
  // The stored manifold is the old one; the new one is built aside and then copied over it.
  const wqManifold* old = contact->manifoldCount > 0 ? contact->manifolds : &s_emptyManifold;
  wqManifold fresh;
  fresh.pointCount = 0;
  const wqFixture* fa = wqContact_Fixture(world, contact->edgeA.fixture);
  const wqFixture* fb = wqContact_Fixture(world, contact->edgeB.fixture);
  if (wqAABB_Overlaps(fa->box.min, fa->box.max, fb->box.min, fb->box.max)) {
    wqTransform xfA, xfB;
    wqFixture_GetTransform(fa, world, &xfA);
    wqFixture_GetTransform(fb, world, &xfB);
    if (wqCollideConvex(old, &fresh, record, fa->shape, fb->shape, xfA, xfB, fa->shape->type,
                        fb->shape->type, reset)) {
      // The section covers the allocation alone. The copy after it writes this contact's own
      // manifold, and by then the old impulses have been carried into the fresh one.
      if (contact->manifoldCount == 0) {
        wqCriticalSectionLock lock(cs);
        contact->manifolds = static_cast<wqManifold*>(
            wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqManifold), false));
      }
      *contact->manifolds = fresh;
      contact->manifoldCount = 1;
      return true;
    }
  }
  if (contact->manifoldCount > 0) {
    wqCriticalSectionLock lock(cs);
    wqBlockAllocator_Free(&world->blockAllocator, contact->manifolds,
                          contact->manifoldCount * static_cast<int32_t>(sizeof(wqManifold)), false);
  }
  contact->manifolds = nullptr;
  contact->manifoldCount = 0;
  return false;
}

void wqWorld_UpdateContactRange(wqWorld* world, int32_t first, int32_t end, wqCriticalSection* cs) {
  // Nothing here adds records to the pools or nodes to the tree: their arrays stay where they
  // are (read once, not again after every store the compiler cannot see past).
  const wqDynamicTree& tree = world->broadPhase.tree;
  const wqTreeNode* nodes = tree.nodes;
  // A negative capacity would turn into a huge unsigned count and let bad ids through, so it is
  // clamped to zero first.
  const uint32_t nodeCount = static_cast<uint32_t>(tree.capacity > 0 ? tree.capacity : 0);
  wqContact* contacts = world->contacts.records;
  const wqFixture* fixtures = world->fixtures.records;
  const wqBody* bodies = world->bodies.records;
  for (int32_t i = first; i < end; i++) {
    wqContact* contact = &contacts[i];
    // A contact in use holds its own position in the array; slots that do not are passed over.
    if (static_cast<int32_t>(contact->index) != i) continue;
    const wqFixture* fa = &fixtures[contact->edgeA.fixture];
    const wqFixture* fb = &fixtures[contact->edgeB.fixture];
    const wqTreeNode* boxA = wqContact_FatBox(nodes, nodeCount, fa->proxy);
    const wqTreeNode* boxB = wqContact_FatBox(nodes, nodeCount, fb->proxy);
    // This comes before the test for sleep, so even a pair at rest is destroyed once its fat boxes
    // have parted.
    if (!wqAABB_Overlaps(boxA->lower, boxA->upper, boxB->lower, boxB->upper)) {
      wqCriticalSectionLock lock(cs);
      wqWorld_DestroyContact(world, i);
      continue;
    }
    // Most pairs of the broad phase's fat boxes do not touch: a convex pair whose own boxes
    // stay apart and that has no manifold to free is done here, before its bodies are read
    // (without a manifold it is not touching, moving or not).
    if (contact->kind == WQ_CONTACT_CONVEX && contact->manifoldCount == 0 &&
        !wqAABB_Overlaps(fa->box.min, fa->box.max, fb->box.min, fb->box.max)) {
      if (contact->flags & WQ_CONTACT_TOUCHING) {
        wqCriticalSectionLock lock(cs);
        wqContact_SetTouching(contact, world, false);
      }
      continue;
    }
    const wqBody& a = bodies[contact->edgeA.owner];
    const wqBody& b = bodies[contact->edgeB.owner];
    bool movesA = !(a.flags & WQ_BODY_ASLEEP) && wqBody_TypeOf(&a) != WQ_BODY_STATIC;
    bool movesB = !(b.flags & WQ_BODY_ASLEEP) && wqBody_TypeOf(&b) != WQ_BODY_STATIC;
    // With neither body awake and non-static nothing can have changed, so the contact keeps its
    // manifold and touching flag.
    if (!movesA && !movesB) continue;
    wqContact_Update(contact, world, cs, 0);
  }
}

// The dispatch by shape types.

static wqSphere wqSphere_InWorld(const wqShape* shape, const wqTransform& xf) {
  const auto* s = static_cast<const wqSphere*>(shape);
  wqSphere out;
  wqSphere_Set(&out, wqTransform_Apply(xf, s->center), s->radius);
  return out;
}

static wqCapsule wqCapsule_InWorld(const wqShape* shape, const wqTransform& xf) {
  const auto* c = static_cast<const wqCapsule*>(shape);
  wqCapsule out;
  wqCapsule_Set(&out, wqTransform_Apply(xf, c->p1), wqTransform_Apply(xf, c->p2), c->radius);
  return out;
}

// Pairs of spheres and capsules are collided directly in world space. They use neither the cache
// nor the old manifold, and their points need no move afterwards.
static void wqConvexPair_Spheres(wqManifold* m, const wqManifold*, wqConvexContact*, const wqShape* a, const wqShape* b,
                                 const wqTransform& xfA, const wqTransform& xfB, uint8_t) {
  wqCollideSpheres(m, wqSphere_InWorld(a, xfA), wqSphere_InWorld(b, xfB));
}

static void wqConvexPair_CapsuleSphere(wqManifold* m, const wqManifold*, wqConvexContact*, const wqShape* a,
                                       const wqShape* b, const wqTransform& xfA,
                                       const wqTransform& xfB, uint8_t) {
  wqCollideCapsuleSphere(m, wqCapsule_InWorld(a, xfA), wqSphere_InWorld(b, xfB));
}

static void wqConvexPair_Capsules(wqManifold* m, const wqManifold*, wqConvexContact*, const wqShape* a, const wqShape* b,
                                  const wqTransform& xfA, const wqTransform& xfB, uint8_t) {
  wqCollideCapsules(m, wqCapsule_InWorld(a, xfA), wqCapsule_InWorld(b, xfB));
}

// The polytope pairs run in A's frame; their manifold is moved to world space after.
static void wqManifold_ToWorld(wqManifold* m, const wqTransform& xfA) {
  // A manifold without points is dropped (most pairs a step are apart): its normal is not read.
  if (m->pointCount <= 0) return;
  for (int32_t i = 0; i < m->pointCount; i++) {
    m->points[i].position = wqTransform_Apply(xfA, m->points[i].position);
  }
  m->normal = wqQuat_Rotate(xfA.rotation, m->normal);
}

static void wqConvexPair_PolytopeSphere(wqManifold* m, const wqManifold*, wqConvexContact* record, const wqShape* a,
                                        const wqShape* b, const wqTransform& xfA,
                                        const wqTransform& xfB, uint8_t) {
  const auto* s = static_cast<const wqSphere*>(b);
  wqSphere local;
  wqSphere_Set(&local, wqTransform_ApplyInverse(xfA, wqTransform_Apply(xfB, s->center)), s->radius);
  wqCollideConvexSphere(m, &record->cache.simplex, static_cast<const wqPolytope*>(a), local);
  wqManifold_ToWorld(m, xfA);
}

static void wqConvexPair_PolytopeCapsule(wqManifold* m, const wqManifold*, wqConvexContact* record,
                                         const wqShape* a, const wqShape* b,
                                         const wqTransform& xfA, const wqTransform& xfB, uint8_t) {
  const auto* c = static_cast<const wqCapsule*>(b);
  wqCapsule local;
  wqCapsule_Set(&local, wqTransform_ApplyInverse(xfA, wqTransform_Apply(xfB, c->p1)),
                wqTransform_ApplyInverse(xfA, wqTransform_Apply(xfB, c->p2)), c->radius);
  wqCollidePolytopeCapsule(m, &record->cache.simplex, static_cast<const wqPolytope*>(a), local);
  wqManifold_ToWorld(m, xfA);
}

static void wqConvexPair_Polytopes(wqManifold* m, const wqManifold* old, wqConvexContact* record, const wqShape* a,
                                   const wqShape* b, const wqTransform& xfA,
                                   const wqTransform& xfB, uint8_t reset) {
  wqQuat inv = wqQuat_Conjugate(xfA.rotation);
  // B's pose is expressed in A's frame. With A at (5,0,0) turned a quarter about z and B at
  // (7,0,0), the world offset (2,0,0) becomes (0,-2,0).
  wqTransform relative = {wqQuat_Mul(inv, xfB.rotation),
                          wqQuat_Rotate(inv, xfB.position - xfA.position)};
  // Puts the kind back to the value wqContact_Init gives it. The other pair routines take no
  // notice of reset.
  if (reset) record->cache.sat.kind = 0;
  wqCollidePolytopesAfter(m, &record->cache.sat, old, static_cast<const wqPolytope*>(a),
                          static_cast<const wqPolytope*>(b), relative);
  wqManifold_ToWorld(m, xfA);
}

// Rows: shape A's type; columns: shape B's (sphere, capsule, triangle, polytope). Triangles are
// never fixtures.
constexpr int WQ_CONVEX_TYPES = 4;
// Contacts from wqWorld_CreateContact do not reach the null cells above the diagonal, because the
// larger type is on side A. A new convex type needs its row, its column and a larger
// WQ_CONVEX_TYPES together.
static const wqConvexPairFunc s_convexPairs[WQ_CONVEX_TYPES][WQ_CONVEX_TYPES] = {
    {wqConvexPair_Spheres, nullptr, nullptr, nullptr},
    {wqConvexPair_CapsuleSphere, wqConvexPair_Capsules, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    {wqConvexPair_PolytopeSphere, wqConvexPair_PolytopeCapsule, nullptr, wqConvexPair_Polytopes},
};

// Carries normal impulses over to the points whose keys persist. With old keys 5, 8 and new keys
// 8, 9, the first new point takes the impulse stored under 8 and has isNew cleared, while the
// second starts at zero with isNew set.
void wqManifold_MatchImpulses(const wqManifold* old, wqManifold* fresh) {
  // The same keys in the same order (a manifold rebuilt from its features): each point takes
  // its own, as the search below would find it.
  bool same = old->pointCount == fresh->pointCount;
  for (int32_t i = 0; i < fresh->pointCount && same; i++) same = old->points[i].key == fresh->points[i].key;
  if (same) {
    for (int32_t i = 0; i < fresh->pointCount; i++) {
      fresh->points[i].normalImpulse = old->points[i].normalImpulse;
      fresh->points[i].isNew = 0;
    }
    return;
  }
  // An old point is given away once, so two new points that share a key cannot both take the same
  // impulse.
  bool taken[WQ_MANIFOLD_POINTS] = {};
  for (int32_t i = 0; i < fresh->pointCount; i++) {
    wqManifoldPoint& p = fresh->points[i];
    p.normalImpulse = 0.0f;
    p.isNew = 1;
    for (int32_t j = 0; j < old->pointCount; j++) {
      if (taken[j] || old->points[j].key != p.key) continue;
      taken[j] = true;
      p.normalImpulse = old->points[j].normalImpulse;
      p.isNew = 0;
      break;
    }
  }
}

bool wqCollideConvex(const wqManifold* old, wqManifold* fresh, wqConvexContact* record,
                     const wqShape* shapeA, const wqShape* shapeB, const wqTransform& xfA,
                     const wqTransform& xfB, uint32_t typeA, uint32_t typeB, uint8_t reset) {
  fresh->pointCount = 0;
  // A type past the table or a null cell leaves the pair without a routine, and the result is then
  // false, as for shapes that are apart.
  wqConvexPairFunc pair =
      typeA < WQ_CONVEX_TYPES && typeB < WQ_CONVEX_TYPES ? s_convexPairs[typeA][typeB] : nullptr;
  if (pair) pair(fresh, old, record, shapeA, shapeB, xfA, xfB, reset);
  if (fresh->pointCount <= 0) return false;
  // These impulses belong to the manifold as a whole, so they pass over even when no point finds
  // its old key.
  fresh->frictionImpulse = old->frictionImpulse;
  fresh->rollingImpulse = old->rollingImpulse;
  fresh->twistImpulse = old->twistImpulse;
  wqManifold_MatchImpulses(old, fresh);
  return true;
}

void wqContact_ComputeTOI(wqContact* contact, wqTOIOutput* output, wqWorld* world,
                          const wqSweep& sweepA, const wqSweep& sweepB, wqCriticalSection* cs) {
  // Set before anything else, so that the early return for an empty proxy still reports a result.
  output->state = WQ_TOI_SEPARATED;
  if (contact->kind == WQ_CONTACT_MESH) {
    wqMeshContact_ComputeTOI(&world->meshContacts.records[contact->narrowIndex], output, world,
                             contact, sweepA, sweepB, cs);
    return;
  }
  const wqFixture* fa = wqContact_Fixture(world, contact->edgeA.fixture);
  const wqFixture* fb = wqContact_Fixture(world, contact->edgeB.fixture);
  wqTOIInput in;
  // Zeroed first, so that the counts tested below are defined even if wqDistanceProxy_Set leaves a
  // proxy untouched.
  memset(&in.proxyA, 0, sizeof(in.proxyA));
  memset(&in.proxyB, 0, sizeof(in.proxyB));
  wqDistanceProxy_Set(&in.proxyA, fa->shape);
  wqDistanceProxy_Set(&in.proxyB, fb->shape);
  // A shape that gives the query no vertex has no time of impact.
  if (in.proxyA.count <= 0 || in.proxyB.count <= 0) return;
  // The query starts from a reset cache of its own and leaves the one in the contact's record as
  // the narrow phase left it.
  wqSimplexCache_Reset(&in.cache);
  in.sweepA = sweepA;
  in.sweepB = sweepB;
  wqTimeOfImpact(output, in);
}

// Iteration through handles.

wqContactHandle wqFixture_GetFirstContact(wqFixtureHandle handle) {
  wqWorld* world;
  const wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  if (!fixture || fixture->contactList == -1) return wqHandle_Invalid<wqContactHandle>();
  int32_t c = wqContactEdge_Contact(fixture->contactList);
  return {static_cast<uint32_t>(c), world->contacts.records[c].generation, handle.world};
}

// Takes one step along the fixture's contact list, touching or not, and reads the links at the
// time of the call, so a caller that destroys contacts must fetch the next handle first. A handle
// from another world, a contact that is no longer found and the end of the list all give the
// invalid handle, which ends a walk.
wqContactHandle wqFixture_GetNextContact(wqFixtureHandle fixtureHandle, wqContactHandle handle) {
  wqWorld* world;
  if (!wqFixture_FromHandle(fixtureHandle, &world) || handle.world != fixtureHandle.world) {
    return wqHandle_Invalid<wqContactHandle>();
  }
  wqContact* contact = wqPool_Find(&world->contacts, handle.index, handle.generation);
  if (!contact) return wqHandle_Invalid<wqContactHandle>();
  int32_t next;
  // A contact sits in two lists, one for each side, so the fixture decides which edge's next to
  // follow.
  if (contact->edgeA.fixture == static_cast<int32_t>(fixtureHandle.index)) {
    next = contact->edgeA.next;
  } else if (contact->edgeB.fixture == static_cast<int32_t>(fixtureHandle.index)) {
    next = contact->edgeB.next;
  } else {
    // A contact of another fixture's list has no place in this one.
    return wqHandle_Invalid<wqContactHandle>();
  }
  if (next == -1) return wqHandle_Invalid<wqContactHandle>();
  int32_t c = wqContactEdge_Contact(next);
  return {static_cast<uint32_t>(c), world->contacts.records[c].generation, handle.world};
}
