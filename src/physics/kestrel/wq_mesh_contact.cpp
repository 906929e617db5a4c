/*
 * Turns a cached list of nearby mesh triangles into contact manifolds on each update, or into a
 * time of impact for a sweep. wqMeshContact_Update and wqMeshContact_ComputeTOI both start with
 * wqMeshContact_RefreshTriangles, which may replace the triangle array, so pointers into it are
 * taken only afterwards. Update then expresses the convex shape in the mesh's frame and runs it
 * through wqMeshContact_CollideEach, which collects one manifold per touching triangle, has
 * wqMeshContact_MergeManifolds cluster them and finally turns the stored result to world space.
 * The caches in the triangle entries carry over between calls and are shared by both paths.
 */
#include "physics/kestrel/wq_mesh_contact.h"

#include <cstring>

#include "physics/kestrel/wq_array.h"
#include "physics/kestrel/wq_collide_triangle.h"
#include "physics/kestrel/wq_jobs.h"
#include "physics/kestrel/wq_world.h"

// A contact keeps at most this many triangles (a box over a vast terrain); the rest are
// dropped with a print.
constexpr int32_t WQ_MESH_MAX_TRIANGLES = 1 << 24;

// Contacts hold fixture indices, so the pointer is looked up on each call; it holds only as long
// as the world's record array stays put.
static const wqFixture* wqMeshContact_Fixture(const wqWorld* world, int32_t index) {
  return &world->fixtures.records[index];
}

// Capacity 0 goes with a null array. The zero box cannot contain a box of any extent, so the first
// refresh goes on to query the mesh.
void wqMeshContact_Init(wqMeshContact* record) {
  record->queryBox = {wqVec_Zero(), wqVec_Zero()};
  record->triangleCount = 0;
  record->triangleCapacity = 0;
  record->triangles = nullptr;
}

// The allocator is given the size on free as well as on allocation, so both must use the capacity,
// not triangleCount.
static int32_t wqMeshContact_ArrayBytes(int32_t entries) {
  return entries * static_cast<int32_t>(sizeof(wqMeshTriangleEntry));
}

// Ends in the Init state, so a second call finds no array and frees nothing.
void wqMeshContact_Destroy(wqMeshContact* record, wqWorld* world) {
  if (record->triangles) {
    wqBlockAllocator_Free(&world->blockAllocator, record->triangles,
                          wqMeshContact_ArrayBytes(record->triangleCapacity), true);
  }
  wqMeshContact_Init(record);
}

// Locks only when there is a block to free. Pointer and count are cleared together because the
// merge reads the count to tell whether a block exists.
void wqMeshContact_FreeManifolds(wqContact* contact, wqWorld* world, wqCriticalSection* cs) {
  if (contact->manifoldCount > 0) {
    wqCriticalSectionLock lock(cs);
    wqBlockAllocator_Free(&world->blockAllocator, contact->manifolds,
                          contact->manifoldCount * static_cast<int32_t>(sizeof(wqManifold)), false);
  }
  contact->manifolds = nullptr;
  contact->manifoldCount = 0;
}

// Inclusive on every face: a box that touches the outer boundary from within still counts as
// contained.
static bool wqAABB_Contains(const wqAABB& outer, const wqAABB& inner) {
  return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
         inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

// The translation has to be turned as well as negated. For a quarter turn about z and position (3,
// 0, 0), the inverse position is (0, 3, 0).
static wqTransform wqTransform_Invert(const wqTransform& xf) {
  wqQuat inv = wqQuat_Conjugate(xf.rotation);
  return {inv, wqQuat_Rotate(inv, -wqVec_Xyz(xf.position))};
}

// Zeroing the entry leaves axis at "none" and satCache.kind at 0, the same value a reset writes in
// wqMeshContact_CollidePolytope.
static wqMeshTriangleEntry wqMeshTriangleEntry_Make(uint32_t triangle) {
  wqMeshTriangleEntry e;
  memset(&e, 0, sizeof(e));
  e.triangle = triangle;
  wqSimplexCache_Reset(&e.distanceCache);
  return e;
}

void wqMeshContact_RefreshTriangles(wqMeshContact* record, wqWorld* world, wqContact* contact,
                                    wqCriticalSection* cs) {
  const wqFixture* fa = wqMeshContact_Fixture(world, contact->edgeA.fixture);
  const wqFixture* fb = wqMeshContact_Fixture(world, contact->edgeB.fixture);
  wqTransform meshXf;
  wqFixture_GetTransform(fa, world, &meshXf);
  wqAABB box;
  wqAABB_TransformBy(&box, wqTransform_Invert(meshXf), fb->box);
  // The comparison is made in the mesh's frame, so a mesh and shape that translate together keep
  // their list and caches without a new query.
  if (wqAABB_Contains(record->queryBox, box)) return;

  wqVector half = (box.max - box.min) * 0.5f, centre = (box.max + box.min) * 0.5f;
  wqVector vA, vB;
  wqFixture_GetLinearVelocity(fa, world, &vA);
  wqFixture_GetLinearVelocity(fb, world, &vB);
  // Signed motion of B relative to the mesh, in the mesh's axes. Only linear velocity counts;
  // rotation is left to the margin and the next refresh.
  wqVector d = wqQuat_InvRotate(meshXf.rotation, vB - vA) * WQ_MESH_PREDICTION_TIME;
  wqVector margin = wqVec(WQ_MESH_QUERY_MARGIN, WQ_MESH_QUERY_MARGIN, WQ_MESH_QUERY_MARGIN);
  // Each face moves out by the margin or the predicted motion, whichever reaches further, but by
  // at most half the box's extent on that axis, which bounds the query for small or fast shapes.
  // For a side from 0 to 4, centre and half are both 2; with d = 3 the candidates are about 5.97
  // and 7, and the cap of 6 wins.
  wqVector upper = wqVec_Min(wqVec_Max(box.max + margin, box.max + d), centre + half * 2.0f);
  wqVector lower = wqVec_Max(wqVec_Min(box.min - margin, box.min + d), centre - half * 2.0f);
  record->queryBox = {wqVec_Xyz(lower), wqVec_Xyz(upper)};

  wqTriangleIndexList list;
  static_cast<const wqMesh*>(fa->shape)->CollectTriangles(&list, record->queryBox);
  int32_t count = list.count < uint32_t(WQ_MESH_MAX_TRIANGLES) ? int32_t(list.count)
                                                                : WQ_MESH_MAX_TRIANGLES;
  if (count < int32_t(list.count)) {
    wqPrintf("mesh contact keeps %d of %u triangles\n", count, list.count);
  }

  // Old entries are walked once alongside the new list: caches survive for indices that come
  // in ascending order.
  wqInlineArray<wqMeshTriangleEntry, 32> fresh;
  // Old indices 3, 7, 9 against new 7, 8, 9: 3 is passed over, 7 keeps its caches, 8 starts fresh,
  // 9 keeps its caches. An index out of order merely gets a fresh entry; the triangle itself is
  // not lost.
  int32_t old = 0;
  for (int32_t i = 0; i < count; i++) {
    uint32_t t = list.data[i];
    while (old < record->triangleCount && record->triangles[old].triangle < t) old++;
    if (old < record->triangleCount && record->triangles[old].triangle == t) {
      fresh.Push(record->triangles[old]);
    } else {
      fresh.Push(wqMeshTriangleEntry_Make(t));
    }
  }
  // The surviving entries are already copied to fresh, so the old block can go before the new one
  // is allocated. Doubling leaves room for later refreshes: 5 triangles get 10 slots, 1 triangle
  // gets 4.
  if (record->triangleCapacity < count) {
    wqCriticalSectionLock lock(cs);
    if (record->triangles) {
      wqBlockAllocator_Free(&world->blockAllocator, record->triangles,
                            wqMeshContact_ArrayBytes(record->triangleCapacity), true);
    }
    int32_t capacity = 2 * count > 4 ? 2 * count : 4;
    record->triangles = static_cast<wqMeshTriangleEntry*>(
        wqBlockAllocator_Alloc(&world->blockAllocator, wqMeshContact_ArrayBytes(capacity), true));
    record->triangleCapacity = capacity;
  }
  // An empty list keeps its block; only the count says that there are no triangles.
  if (count > 0) memcpy(record->triangles, fresh.items, sizeof(wqMeshTriangleEntry) * size_t(count));
  record->triangleCount = count;
}

// Merging.

static bool wqVec_IsZero3(const wqVector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The cluster whose normal is most along n (the first on ties); -1 when every cluster is zero.
static int32_t wqMeshMerge_Nearest(const wqVector* normals, int32_t clusters, const wqVector& n) {
  int32_t best = -1;
  float bestDot = 0.0f;
  for (int32_t c = 0; c < clusters; c++) {
    if (wqVec_IsZero3(normals[c])) continue;
    float d = wqVec_Dot3(normals[c], n);
    // The best < 0 test lets the first nonzero cluster win even with a negative dot, so a normal
    // stays unassigned only when no cluster is left.
    if (best < 0 || d > bestDot) {
      best = c;
      bestDot = d;
    }
  }
  return best;
}

static void wqManifold_ClearImpulses(wqManifold* m) {
  m->frictionImpulse = m->rollingImpulse = wqVec_Zero();
  m->twistImpulse = 0.0f;
}

// Needs n of at least 1, because list[0] becomes the first seed; wqMeshContact_CollideEach returns
// early when there is nothing to merge.
void wqMeshContact_MergeManifolds(wqManifold** stored, int32_t* storedCount, const wqManifold* list,
                                  int32_t n, const wqQuat& q, wqBlockAllocator* allocator,
                                  wqCriticalSection* cs) {
  // Copied by value: the stored array is freed or overwritten below while the warm start still
  // reads the old manifolds.
  wqManifold previous[WQ_MESH_MAX_MANIFOLDS];
  bool taken[WQ_MESH_MAX_MANIFOLDS] = {};
  int32_t previousCount = *storedCount < WQ_MESH_MAX_MANIFOLDS ? *storedCount : WQ_MESH_MAX_MANIFOLDS;
  for (int32_t i = 0; i < previousCount; i++) previous[i] = (*stored)[i];

  // Seeds: the first normal, then any normal more than 5 degrees from every seed.
  wqVector normals[WQ_MESH_MAX_MANIFOLDS];
  int32_t clusters = 0;
  normals[clusters++] = list[0].normal;
  // Seeding follows list order and stops at three; further normals join the nearest cluster
  // however far off it is. Normals tilted 0, 3 and 40 degrees in one plane give two seeds, 0 and
  // 40, since cos 3 degrees is 0.9986, above the threshold.
  for (int32_t k = 1; k < n && clusters < WQ_MESH_MAX_MANIFOLDS; k++) {
    bool apart = true;
    for (int32_t c = 0; c < clusters && apart; c++) {
      apart = wqVec_Dot3(list[k].normal, normals[c]) < WQ_MESH_MERGE_COSINE;
    }
    if (apart) normals[clusters++] = list[k].normal;
  }

  wqInlineArray<int32_t, 32> assigned;
  for (int32_t k = 0; k < n; k++) assigned.Push(-1);
  // At most four rounds of assigning each normal to its nearest cluster and re-averaging. When
  // nothing changes, the cluster normals are already the means of this assignment, so the loop can
  // stop before recomputing them.
  for (int32_t pass = 0; pass < 4; pass++) {
    wqVector sums[WQ_MESH_MAX_MANIFOLDS] = {wqVec_Zero(), wqVec_Zero(), wqVec_Zero()};
    bool changed = false;
    for (int32_t k = 0; k < n; k++) {
      int32_t c = wqMeshMerge_Nearest(normals, clusters, list[k].normal);
      changed |= c != assigned.items[k];
      assigned.items[k] = c;
      if (c >= 0) sums[c] = sums[c] + list[k].normal;
    }
    if (!changed) break;
    // A cluster that lost its members sums to zero, and its zero normal keeps it out of later
    // rounds.
    for (int32_t c = 0; c < clusters; c++) normals[c] = wqVec_NormalizeOr(sums[c], wqVec_Zero());
  }

  wqInlineArray<wqManifoldPoint, 64> points[WQ_MESH_MAX_MANIFOLDS];
  for (int32_t k = 0; k < n; k++) {
    if (assigned.items[k] < 0) continue;
    for (int32_t j = 0; j < list[k].pointCount; j++) points[assigned.items[k]].Push(list[k].points[j]);
  }
  wqManifold merged[WQ_MESH_MAX_MANIFOLDS];
  int32_t mergedCount = 0;
  for (int32_t c = 0; c < clusters; c++) {
    // Skipping empty clusters keeps merged packed, so mergedCount may be below clusters, or even
    // 0.
    if (points[c].count == 0) continue;
    wqManifold& m = merged[mergedCount++];
    m.normal = normals[c];
    wqManifold_ClearImpulses(&m);
    wqReduceContacts(&m, points[c].items, points[c].count);
  }

  // The block is sized exactly to the count, so an unchanged count reuses it without taking the
  // lock.
  if (mergedCount != *storedCount) {
    wqCriticalSectionLock lock(cs);
    if (*storedCount > 0) {
      wqBlockAllocator_Free(allocator, *stored, *storedCount * int32_t(sizeof(wqManifold)), false);
    }
    *stored = mergedCount > 0 ? static_cast<wqManifold*>(wqBlockAllocator_Alloc(
                                    allocator, mergedCount * int32_t(sizeof(wqManifold)), false))
                              : nullptr;
    *storedCount = mergedCount;
  }

  // Warm starts from the first unused previous manifold facing the same way.
  for (int32_t i = 0; i < mergedCount; i++) {
    wqManifold& m = merged[i];
    // The previous normals are in world space and m is still in the mesh's frame. The rotated copy
    // serves the comparison only; wqMeshContact_CollideEach turns m.normal itself later.
    wqVector facing = wqQuat_Rotate(q, m.normal);
    int32_t partner = -1;
    for (int32_t p = 0; p < previousCount && partner < 0; p++) {
      // The taken flags keep two merged manifolds from starting with the same old impulses, which
      // would apply them twice.
      if (!taken[p] && wqVec_Dot3(previous[p].normal, facing) > WQ_MESH_MERGE_COSINE) partner = p;
    }
    if (partner >= 0) {
      taken[partner] = true;
      m.frictionImpulse = previous[partner].frictionImpulse;
      m.rollingImpulse = previous[partner].rollingImpulse;
      m.twistImpulse = previous[partner].twistImpulse;
      wqManifold_MatchImpulses(&previous[partner], &m);
    } else {
      for (int32_t j = 0; j < m.pointCount; j++) {
        m.points[j].normalImpulse = 0.0f;
        m.points[j].isNew = 1;
      }
    }
    (*stored)[i] = m;
  }
}

// The per-triangle collisions.

static wqManifold wqManifold_Empty() {
  wqManifold m;
  memset(&m, 0, sizeof(m));
  for (wqManifoldPoint& p : m.points) p.isNew = 1;
  return m;
}

// Fills and filters each listed triangle, runs pair(manifold, entry, triangle) on it and merges
// what the triangles produced.
template <class Pair>
static bool wqMeshContact_CollideEach(const wqMeshCollideArgs& a, Pair pair) {
  wqInlineArray<wqManifold, 16> made;
  for (int32_t i = 0; i < a.entryCount; i++) {
    wqMeshTriangleEntry* entry = &a.entries[i];
    wqTriangle triangle;
    a.mesh->GetTriangleWithNeighbours(&triangle, entry->triangle);
    // Rebuilt for each triangle, so what the callback writes for one does not carry over to the
    // next.
    wqFilter filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    wqCallFilterCallback(a.world, &triangle, &filter);
    if (!wqShouldCollide(filter, *a.filter)) continue;
    wqManifold m = wqManifold_Empty();
    pair(&m, entry, &triangle);
    if (m.pointCount > 0) made.Push(m);
  }
  // The stored manifolds are untouched on this path, so the caller has to drop them, as
  // wqMeshContact_Update does.
  if (made.count == 0) return false;
  const wqTransform& xf = a.meshTransform;
  wqMeshContact_MergeManifolds(a.manifolds, a.manifoldCount, made.items, made.count, xf.rotation,
                               a.allocator, a.cs);
  // The count is read again through the pointer because the merge may have changed it. The
  // world-space normals written here are what the next merge compares with.
  for (int32_t k = 0; k < *a.manifoldCount; k++) {
    wqManifold& m = (*a.manifolds)[k];
    m.normal = wqQuat_Rotate(xf.rotation, m.normal);
    for (int32_t j = 0; j < m.pointCount; j++) m.points[j].position = wqTransform_Apply(xf, m.points[j].position);
  }
  return true;
}

bool wqMeshContact_CollideSphere(const wqMeshCollideArgs& args, const wqSphere& sphere) {
  return wqMeshContact_CollideEach(args, [&](wqManifold* m, wqMeshTriangleEntry* e, const wqTriangle* t) {
    wqCollideTriangleSphere(m, &e->distanceCache, t, sphere);
  });
}

bool wqMeshContact_CollideCapsule(const wqMeshCollideArgs& args, const wqCapsule& capsule) {
  return wqMeshContact_CollideEach(args, [&](wqManifold* m, wqMeshTriangleEntry* e, const wqTriangle* t) {
    wqCollideTriangleCapsule(m, &e->distanceCache, t, capsule);
  });
}

bool wqMeshContact_CollidePolytope(const wqMeshCollideArgs& args, const wqPolytope* polytope,
                                   const wqTransform& relative, uint8_t reset) {
  return wqMeshContact_CollideEach(args, [&](wqManifold* m, wqMeshTriangleEntry* e, const wqTriangle* t) {
    // Returns the entry to its fresh state before the test, so an earlier result does not steer
    // this one.
    if (reset) e->satCache.kind = 0;
    wqCollideTrianglePolytope(m, &e->satCache, t, polytope, relative);
  });
}

// Each return of false leaves the contact without manifolds, so old ones cannot outlive the touch
// that made them.
bool wqMeshContact_Update(wqMeshContact* record, wqWorld* world, wqContact* contact,
                          wqCriticalSection* cs, uint8_t reset) {
  const wqFixture* fa = wqMeshContact_Fixture(world, contact->edgeA.fixture);
  const wqFixture* fb = wqMeshContact_Fixture(world, contact->edgeB.fixture);
  // A missing shape is given the mesh type, which the test below rejects, so fb->shape is not
  // dereferenced further on.
  uint32_t typeB = fb->shape ? fb->shape->type : WQ_SHAPE_MESH;
  if (!fa->shape || fa->shape->type != WQ_SHAPE_MESH ||
      (typeB != WQ_SHAPE_SPHERE && typeB != WQ_SHAPE_CAPSULE && typeB != WQ_SHAPE_POLYTOPE)) {
    wqMeshContact_FreeManifolds(contact, world, cs);
    return false;
  }
  wqTransform xfA, xfB;
  wqFixture_GetTransform(fa, world, &xfA);
  wqFixture_GetTransform(fb, world, &xfB);
  wqFilter filter;
  wqFixture_GetFilter(world, fb, &filter);

  wqMeshContact_RefreshTriangles(record, world, contact, cs);
  if (record->triangleCount == 0) {
    wqMeshContact_FreeManifolds(contact, world, cs);
    return false;
  }
  // Built after the refresh, which may have moved the triangles. The addresses of the contact's
  // manifold fields go in so that the merge can replace the block in place.
  wqMeshCollideArgs args = {static_cast<const wqMesh*>(fa->shape), record->triangles,
                            record->triangleCount, &contact->manifolds, &contact->manifoldCount,
                            xfA, &world->blockAllocator, cs, world, &filter};
  bool made = false;
  if (typeB == WQ_SHAPE_SPHERE) {
    const auto* s = static_cast<const wqSphere*>(fb->shape);
    wqSphere local;
    // From B's frame to world and on into the mesh's frame; both transforms are rigid, so the
    // radius carries over unchanged.
    wqSphere_Set(&local, wqTransform_ApplyInverse(xfA, wqTransform_Apply(xfB, s->center)), s->radius);
    made = wqMeshContact_CollideSphere(args, local);
  } else if (typeB == WQ_SHAPE_CAPSULE) {
    const auto* c = static_cast<const wqCapsule*>(fb->shape);
    wqCapsule local;
    wqCapsule_Set(&local, wqTransform_ApplyInverse(xfA, wqTransform_Apply(xfB, c->p1)),
                  wqTransform_ApplyInverse(xfA, wqTransform_Apply(xfB, c->p2)), c->radius);
    made = wqMeshContact_CollideCapsule(args, local);
  } else {
    // The polytope stays in its own frame and only the relative transform is computed. With both
    // unrotated, the mesh at (10, 0, 0) and the polytope at (13, 0, 0), its position is (3, 0, 0).
    wqQuat inv = wqQuat_Conjugate(xfA.rotation);
    wqTransform relative = {wqQuat_Mul(inv, xfB.rotation),
                            wqQuat_Rotate(inv, xfB.position - xfA.position)};
    made = wqMeshContact_CollidePolytope(args, static_cast<const wqPolytope*>(fb->shape), relative,
                                         reset);
  }
  if (!made) {
    wqMeshContact_FreeManifolds(contact, world, cs);
    return false;
  }
  // Triangles may have made points and still leave no manifold, when all their normals were zero
  // and no cluster took them.
  return contact->manifoldCount > 0;
}

// Time of impact.

// The separation of the two proxies' support points along a (from A towards B) at a fraction
// of both sweeps.
static float wqMeshToi_Gap(const wqTOIInput& in, const wqVector& a, float beta) {
  wqTransform xa, xb;
  wqSweep_GetTransform(in.sweepA, &xa, beta);
  wqSweep_GetTransform(in.sweepB, &xb, beta);
  wqVector va, vb;
  // Supports are searched in each body's own frame, so the direction is turned in and the point
  // brought back out. B is searched along -a, its side facing A; a positive result means that a
  // plane across a separates the two point sets.
  wqDistanceProxy_GetSupport(in.proxyA, wqQuat_InvRotate(xa.rotation, a), &va);
  wqDistanceProxy_GetSupport(in.proxyB, wqQuat_InvRotate(xb.rotation, -a), &vb);
  return wqVec_Dot3(a, wqTransform_Apply(xb, vb)) - wqVec_Dot3(a, wqTransform_Apply(xa, va));
}

static void wqMeshTriangleEntry_SetAxis(wqMeshTriangleEntry* e, const wqTOIOutput& o) {
  wqVector d = wqVec_Xyz(o.pointB - o.pointA);
  float len2 = wqVec_LengthSq3(d);
  // Written as a negated comparison so that a NaN length also ends with no axis.
  if (!(len2 > WQ_TAU)) {
    e->axis[0] = e->axis[1] = e->axis[2] = 0;
    return;
  }
  // Truncated to 16 bits: (0.6, 0, 0.8) is stored as (19660, 0, 26213). The clamp keeps rounding
  // from pushing a component past the int16_t range.
  wqVector u = d * (1.0f / std::sqrt(len2)) * WQ_MESH_AXIS_SCALE;
  auto quantise = [](float c) {
    float v = c < -WQ_MESH_AXIS_SCALE ? -WQ_MESH_AXIS_SCALE : (c > WQ_MESH_AXIS_SCALE ? WQ_MESH_AXIS_SCALE : c);
    return int16_t(v);
  };
  e->axis[0] = quantise(u.x);
  e->axis[1] = quantise(u.y);
  e->axis[2] = quantise(u.z);
}

void wqMeshContact_ComputeTOI(wqMeshContact* record, wqTOIOutput* output, wqWorld* world,
                              wqContact* contact, const wqSweep& sweepA, const wqSweep& sweepB,
                              wqCriticalSection* cs) {
  output->state = WQ_TOI_SEPARATED;
  output->t = WQ_FLT_MAX;
  const wqFixture* fa = wqMeshContact_Fixture(world, contact->edgeA.fixture);
  const wqFixture* fb = wqMeshContact_Fixture(world, contact->edgeB.fixture);
  if (!fa->shape || fa->shape->type != WQ_SHAPE_MESH || !fb->shape) return;
  wqMeshContact_RefreshTriangles(record, world, contact, cs);
  const auto* mesh = static_cast<const wqMesh*>(fa->shape);

  wqTOIInput in;
  memset(&in.proxyB, 0, sizeof(in.proxyB));
  wqDistanceProxy_Set(&in.proxyB, fb->shape);
  in.sweepA = sweepA;
  in.sweepB = sweepB;
  wqVector centroid;
  fb->shape->GetCentroid(&centroid);
  wqTransform startA, startB;
  wqSweep_GetTransform(sweepA, &startA, 0.0f);
  wqSweep_GetTransform(sweepB, &startB, 0.0f);
  // B's centroid at the start of the sweep, in the mesh's frame, to match the untransformed
  // triangle vertices it is tested against.
  wqVector x = wqTransform_ApplyInverse(startA, wqTransform_Apply(startB, centroid));
  wqFilter filter;
  wqFixture_GetFilter(world, fb, &filter);

  for (int32_t i = 0; i < record->triangleCount; i++) {
    wqMeshTriangleEntry* entry = &record->triangles[i];
    wqTriangle triangle;
    mesh->GetTriangle(&triangle, entry->triangle);
    wqFilter triangleFilter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    wqCallFilterCallback(world, &triangle, &triangleFilter);
    if (!wqShouldCollide(triangleFilter, filter)) continue;
    in.proxyA = {triangle.vertices, 3, triangle.radius};
    // The axis that separated them last time still does, and they do not close in along it.
    if (entry->axis[0] || entry->axis[1] || entry->axis[2]) {
      // The world-space axis may be stale, so the gap is measured anew at both ends of the current
      // sweeps. Only a positive gap at both ends that shrinks by no more than the slop skips the
      // triangle.
      wqVector a = wqVec(entry->axis[0], entry->axis[1], entry->axis[2]) * (1.0f / WQ_MESH_AXIS_SCALE);
      float gapStart = wqMeshToi_Gap(in, a, 0.0f), gapEnd = wqMeshToi_Gap(in, a, 1.0f);
      if (gapStart > 0.0f && gapEnd > 0.0f && gapEnd - gapStart >= -WQ_LINEAR_SLOP) continue;
    }
    const wqVector* v = triangle.vertices;
    wqVector n = wqVec_NormalizeOr(wqVec_Cross(v[1] - v[0], v[2] - v[0]), wqVec_Zero());
    // One-sided: a shape whose centroid starts on or behind the plane is ignored. For vertices (0,
    // 0, 0), (1, 0, 0), (0, 1, 0) the normal is (0, 0, 1), so a centroid at z = -0.5 is skipped. A
    // degenerate triangle has a zero normal and is skipped too.
    if (wqVec_Dot3(n, x - v[0]) <= 0.0f) continue;

    in.cache = entry->distanceCache;
    wqTOIOutput o;
    o.state = WQ_TOI_SEPARATED;
    wqTimeOfImpact(&o, in);
    entry->distanceCache = o.cache;
    // Cleared first, so that only a separated result leaves an axis for the next call.
    entry->axis[0] = entry->axis[1] = entry->axis[2] = 0;
    if (o.state == WQ_TOI_SEPARATED) {
      wqMeshTriangleEntry_SetAxis(entry, o);
    } else if (o.state == WQ_TOI_TOUCHING) {
      // Since output->t starts at WQ_FLT_MAX, the first touch is taken; after 0.7, a touch at 0.4
      // replaces it.
      if (o.t < output->t) *output = o;
    } else if (o.state == WQ_TOI_FAILED) {
      *output = o;
      // A failure overwrites a touch found earlier and ends the search, so the caller sees the
      // failed state.
      return;
    }
  }
}
