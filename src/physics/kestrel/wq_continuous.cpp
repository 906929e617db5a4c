#include "physics/kestrel/wq_continuous.h"

#include <cstring>
#include <new>

#include "physics/kestrel/wq_distance.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_island.h"
#include "physics/kestrel/wq_jobs.h"
#include "physics/kestrel/wq_joint.h"
#include "physics/kestrel/wq_world.h"

static wqSweep wqBody_GetSweep(const wqBody* b) {
  return {b->center, b->sweepRotation, b->localCenter, b->center0, b->rotation0, b->alpha0};
}

static void wqBody_SetSweep(wqBody* b, const wqSweep& s) {
  b->center = s.center;
  b->sweepRotation = s.rotation;
  b->center0 = s.center0;
  b->rotation0 = s.rotation0;
  b->alpha0 = s.alpha0;
}

static void wqBody_PlaceAtCenter(wqBody* b) {
  b->position = wqVec_Xyz(b->center - wqQuat_Rotate(b->rotation, b->localCenter));
}

// The body ends its step at the end of its sweep.
static void wqBody_FinishSweep(wqBody* b) {
  b->center0 = b->center;
  b->rotation0 = b->sweepRotation;
  b->alpha0 = wqVec_Splat(1.0f);
  b->rotation = b->sweepRotation;
  wqBody_PlaceAtCenter(b);
}

// The sweep advanced to alpha (its start becomes the pose there) and the body placed at it.
static void wqBody_AdvanceTo(wqBody* b, const wqSweep& sweep, float alpha) {
  wqSweep advanced = sweep;
  wqSweep_Advance(&advanced, alpha);
  wqBody_SetSweep(b, advanced);
  b->center = b->center0;
  b->sweepRotation = b->rotation = b->rotation0;
  wqBody_PlaceAtCenter(b);
}

// The advance undone: the sweep as it was, the body at its end.
static void wqBody_Restore(wqBody* b, const wqSweep& sweep) {
  wqBody_SetSweep(b, sweep);
  b->rotation = b->sweepRotation;
  wqBody_PlaceAtCenter(b);
}

// A body held by joints to other active bodies is stopped with its joint group.
static bool wqBody_IsJointed(const wqWorld* world, const wqBody* body) {
  for (int32_t e = body->jointList; e != -1;) {
    const wqJoint& j = world->joints.records[wqJointEdge_Joint(e)];
    bool sideB = wqJointEdge_Side(e) != 0;
    e = sideB ? j.edgeB.next : j.edgeA.next;
    if (world->bodies.records[sideB ? j.edgeA.body : j.edgeB.body].flags & WQ_BODY_ACTIVE) return true;
  }
  return false;
}

// What a fast body is stopped against: static bodies, and kinematic ones when the world says so.
static bool wqToi_IsTarget(const wqWorld* world, const wqBody* other) {
  int32_t type = wqBody_TypeOf(other);
  return type == WQ_BODY_STATIC ||
         (type == WQ_BODY_KINEMATIC && (world->flags & WQ_WORLD_CONTINUOUS_KINEMATIC));
}

// Calls visit(contact index, side of the body's fixture) for each contact edge of the body's
// fixtures, in list order, while visit returns true.
template <class Visit>
static void wqBody_ForEachContact(wqWorld* world, const wqBody* body, Visit visit) {
  for (int32_t f = body->fixtureList; f != -1; f = world->fixtures.records[f].next) {
    for (int32_t key = world->fixtures.records[f].contactList; key != -1;) {
      int32_t c = wqContactEdge_Contact(key);
      int32_t side = wqContactEdge_Side(key);
      key = wqContact_Edge(&world->contacts.records[c], side)->next;
      if (!visit(c, side)) return;
    }
  }
}

static const wqBody* wqContact_OtherBody(const wqWorld* world, const wqContact* contact, int32_t side) {
  return &world->bodies.records[side ? contact->edgeA.owner : contact->edgeB.owner];
}

void wqToi_ComputeBody(wqToiRangeJobData* job, int32_t index) {
  wqWorld* world = job->world;
  wqBody* body = &world->bodies.records[world->toiBodies[index]];
  if (job->alphas[index] == 1.0f) {
    job->hitFlags[index] = 0;
    return;
  }
  // A jointed body keeps its sweep whole: its group may yet go back to any time of the step.
  bool jointed = wqBody_IsJointed(world, body);
  auto finish = [&] {
    if (!jointed) wqBody_FinishSweep(body);
    job->alphas[index] = 1.0f;
    job->hitFlags[index] = 0;
  };
  if (body->toiCount >= WQ_TOI_MAX_SUBSTEPS || body->fixtureList == -1) return finish();

  wqSweep sweep = wqBody_GetSweep(body);
  int32_t taken[WQ_TOI_MAX_CONTACTS];
  int32_t takenCount = 0;
  float t = WQ_FLT_MAX;
  wqBody_ForEachContact(world, body, [&](int32_t c, int32_t side) {
    wqContact* contact = &world->contacts.records[c];
    const wqBody* other = wqContact_OtherBody(world, contact, side);
    // A sensor never stops a body: its contact is left to the next step's update.
    if (!(contact->flags & WQ_CONTACT_ENABLED) || !wqToi_IsTarget(world, other)) return true;
    taken[takenCount++] = c;
    // A jointed body takes its time of impact from contacts that did not touch: one that touched
    // was solved with the body's joints, and stopping the group on it again would only undo
    // that solve (a resting ragdoll would never come to rest).
    if (jointed && (contact->flags & WQ_CONTACT_TOUCHING)) return takenCount < WQ_TOI_MAX_CONTACTS;
    wqSweep target = wqBody_GetSweep(other);
    target.alpha0 = sweep.alpha0;
    wqTOIOutput out;
    wqContact_ComputeTOI(contact, &out, world, side ? target : sweep, side ? sweep : target,
                         job->criticalSection);
    if (out.state != WQ_TOI_SEPARATED && out.t < t) t = out.t;
    return takenCount < WQ_TOI_MAX_CONTACTS;
  });
  if (t == WQ_FLT_MAX) return finish();

  float a0 = sweep.alpha0.x;
  float alpha = a0 + (1.0f - a0) * t;
  if (alpha > WQ_TOI_ALPHA_SNAP) alpha = 1.0f;
  job->alphas[index] = alpha;
  job->hitFlags[index] = 1;
  body->toiCount++;
  wqBody_AdvanceTo(body, sweep, alpha);

  bool touching = false;
  for (int32_t k = 0; k < takenCount; k++) {
    // The body jumped back along its path: cached axes from the end of the step are dropped.
    touching |= wqContact_Update(&world->contacts.records[taken[k]], world, job->criticalSection, 1) == 2;
  }
  if (!touching) {
    wqBody_Restore(body, sweep);
    finish();
  } else if (jointed) {
    // Its contacts hold their manifolds at the time of impact; the body itself waits at the
    // end of its sweep until its group is placed.
    wqBody_Restore(body, sweep);
  }
}

// The island's step for the rest of the body's step from alpha.
static wqTimeStep wqToi_SubStep(const wqTimeStep* step, float alpha) {
  wqTimeStep sub;
  float dt = (1.0f - alpha) * step->dt.x;
  sub.dt = wqVec_Splat(dt);
  sub.invDt = wqVec_Splat(wqFastRecip(dt));
  sub.dtRatio = wqVec_Splat(1.0f);
  sub.velocityIterations = step->velocityIterations;
  sub.positionIterations = WQ_TOI_POSITION_ITERATIONS;
  sub.warmStarting = 0;
  sub.allowSleep = 0;
  sub.clearForces = 0;
  return sub;
}

// A continuous island's lists as they are gathered (a body reached by two contacts is listed
// twice).
struct wqToiIslandLists {
  int32_t bodies[WQ_TOI_GROUP_ISLAND_BODIES];
  int32_t contacts[WQ_TOI_GROUP_CONTACTS];
  int32_t bodyCount = 0;
  int32_t contactCount = 0;
  int32_t contactRoom = WQ_TOI_MAX_CONTACTS;
};

// A convex contact the body has not reached yet, given one point where the two surfaces come
// closest, apart by their distance, when that is within reach; the contact keeps it until its
// next update (it is not touching, so no island of a step takes it).
static bool wqToi_AheadManifold(wqWorld* world, wqContact* contact, float reach) {
  if (contact->kind != WQ_CONTACT_CONVEX) return false;
  const wqFixture* fa = &world->fixtures.records[contact->edgeA.fixture];
  const wqFixture* fb = &world->fixtures.records[contact->edgeB.fixture];
  if (!fa->shape || !fb->shape) return false;
  wqDistanceInput in;
  memset(&in, 0, sizeof(in));
  wqDistanceProxy_Set(&in.proxyA, fa->shape);
  wqDistanceProxy_Set(&in.proxyB, fb->shape);
  if (in.proxyA.count <= 0 || in.proxyB.count <= 0) return false;
  wqFixture_GetTransform(fa, world, &in.transformA);
  wqFixture_GetTransform(fb, world, &in.transformB);
  wqSimplexCache_Reset(&in.cache);
  in.useRadii = 1;
  wqDistanceOutput out;
  wqDistance(&out, in);
  if (!(out.distance > 0.0f) || out.distance > reach || wqVec_LengthSq3(out.normal) < 0.5f) return false;
  contact->manifolds = static_cast<wqManifold*>(
      wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqManifold), false));
  contact->manifoldCount = 1;
  wqManifold& m = *contact->manifolds;
  m = {};
  wqManifoldPoint_Set(&m.points[0], (out.pointA + out.pointB) * 0.5f, out.distance, WQ_TOI_AHEAD_KEY);
  m.normal = wqVec_Xyz(out.normal);
  m.pointCount = 1;
  return true;
}

// Each touching enabled contact of the body (in island slot `slot`) with a target, and the
// target in the next slot, while there is room; with `update` each contact is first brought to
// where the body now stands, and with a reach above 0 a contact not touching there takes a
// point ahead when the body may reach it.
static void wqToi_TakeTargets(wqWorld* world, const wqBody* body, int32_t slot, bool update, float reach,
                              wqToiIslandLists* l) {
  if (l->contactCount >= l->contactRoom) return;
  wqBody_ForEachContact(world, body, [&](int32_t c, int32_t side) {
    wqContact* contact = &world->contacts.records[c];
    const wqBody* other = wqContact_OtherBody(world, contact, side);
    if (!(contact->flags & WQ_CONTACT_ENABLED) || !wqToi_IsTarget(world, other)) return true;
    if (update) wqContact_Update(contact, world, nullptr, 1);
    if (contact->manifoldCount < 1 && !(reach > 0.0f && wqToi_AheadManifold(world, contact, reach))) return true;
    int32_t target = l->bodyCount;
    l->bodies[l->bodyCount++] = static_cast<int32_t>(other->index);
    l->contacts[l->contactCount++] = c;
    contact->islandIndexA = side ? target : slot;
    contact->islandIndexB = side ? slot : target;
    return l->contactCount < l->contactRoom;
  });
}

static wqIsland* wqToi_NewIsland(wqWorld* world, const wqTimeStep* sub, const wqToiIslandLists& l) {
  auto* island = static_cast<wqIsland*>(
      wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqIsland), false));
  wqIslandBuilder builder = {world, sub, l.bodies, l.contacts, nullptr, l.bodyCount, l.contactCount, 0};
  wqIsland_Init(island, &builder);
  return island;
}

// The body's island for the rest of its step: the body in slot 0 and, per touching enabled
// contact with a target, the target in the next slot.
static wqIsland* wqToi_BuildIsland(wqWorld* world, const wqTimeStep* step, int32_t bodyIndex,
                                   float alpha) {
  wqToiIslandLists l;
  l.bodies[l.bodyCount++] = bodyIndex;
  wqToi_TakeTargets(world, &world->bodies.records[bodyIndex], 0, false, 0.0f, &l);
  wqTimeStep sub = wqToi_SubStep(step, alpha);
  return wqToi_NewIsland(world, &sub, l);
}

// A joint of a group island. The island works on copies of the joint and its typed record, so
// that the accumulated impulses the next step warm-starts from stay as the solve left them.
template <class... T>
constexpr size_t wqMaxSize() {
  size_t n = 0;
  ((n = sizeof(T) > n ? sizeof(T) : n), ...);
  return n;
}
constexpr size_t WQ_TOI_TYPED_JOINT_BYTES = wqMaxSize<wqDistanceJoint, wqMouseJoint, wqPlaneJoint,
                                                      wqRevoluteJoint, wqShoulderJoint,
                                                      wqSphericalJoint, wqWeldJoint>();

struct alignas(16) wqToiJoint {
  wqJoint joint;
  wqJointKindRecords kinds;
  alignas(16) unsigned char typed[WQ_TOI_TYPED_JOINT_BYTES];
};

// The joint group of a group island: its bodies are the island's first memberCount slots.
struct alignas(16) wqToiGroup {
  float alpha;
  int32_t memberCount;
  int32_t jointCount;
  wqToiJoint joints[1];  // jointCount of them
};

static uint32_t wqToiGroup_Size(int32_t jointCount) {
  int32_t extra = jointCount > 1 ? jointCount - 1 : 0;
  return static_cast<uint32_t>(sizeof(wqToiGroup) + sizeof(wqToiJoint) * size_t(extra));
}

template <class T>
static T* wqToiJoint_CopyTyped(wqToiJoint* tj, const T& record) {
  static_assert(sizeof(T) <= WQ_TOI_TYPED_JOINT_BYTES && alignof(T) <= 16);
  return new (tj->typed) T(record);
}

static void wqToiJoint_Copy(wqToiJoint* tj, const wqWorld* world, const wqJoint& joint) {
  tj->joint = joint;
  tj->joint.kindIndex = 0;
  tj->kinds = {};
  int32_t k = joint.kindIndex;
  wqJointKindRecords& r = tj->kinds;
  switch (joint.type) {
    case WQ_JOINT_DISTANCE: r.distance = wqToiJoint_CopyTyped(tj, world->distanceJoints.records[k]); break;
    case WQ_JOINT_MOUSE: r.mouse = wqToiJoint_CopyTyped(tj, world->mouseJoints.records[k]); break;
    case WQ_JOINT_PLANE: r.plane = wqToiJoint_CopyTyped(tj, world->planeJoints.records[k]); break;
    case WQ_JOINT_REVOLUTE: r.revolute = wqToiJoint_CopyTyped(tj, world->revoluteJoints.records[k]); break;
    case WQ_JOINT_SHOULDER: r.shoulder = wqToiJoint_CopyTyped(tj, world->shoulderJoints.records[k]); break;
    case WQ_JOINT_SPHERICAL: r.spherical = wqToiJoint_CopyTyped(tj, world->sphericalJoints.records[k]); break;
    case WQ_JOINT_WELD: r.weld = wqToiJoint_CopyTyped(tj, world->weldJoints.records[k]); break;
    default: break;
  }
}

// The continuous phase's per-body bookkeeping: each listed body's entry, and the pass that
// last took a body or joint into a group.
struct wqToiMarks {
  int32_t* entryOf;  // per body: its entry, or -1
  int32_t* bodyPass;
  int32_t* jointPass;
  int32_t pass;
};

// The joint group of a hit body, gathered over joints to active bodies: its dynamic bodies
// (the members) and its joints; the other bodies of its joints stay where they are. False when
// the group is the body alone or too large to be solved as a whole; nothing stays taken then.
struct wqToiGroupScan {
  int32_t members[WQ_TOI_GROUP_BODIES];
  int32_t joints[WQ_TOI_GROUP_JOINTS];
  int32_t memberCount = 0;
  int32_t jointCount = 0;
};

static bool wqToi_ScanGroup(wqWorld* world, int32_t seed, wqToiMarks* marks, wqToiGroupScan* g) {
  int32_t pass = marks->pass;
  marks->bodyPass[seed] = pass;
  g->members[g->memberCount++] = seed;
  bool fits = true;
  for (int32_t next = 0; next < g->memberCount && fits; next++) {
    const wqBody* body = &world->bodies.records[g->members[next]];
    for (int32_t e = body->jointList; e != -1 && fits;) {
      int32_t ji = wqJointEdge_Joint(e);
      const wqJoint& j = world->joints.records[ji];
      bool sideB = wqJointEdge_Side(e) != 0;
      e = sideB ? j.edgeB.next : j.edgeA.next;
      int32_t other = sideB ? j.edgeA.body : j.edgeB.body;
      const wqBody* o = &world->bodies.records[other];
      if (marks->jointPass[ji] == pass || !(o->flags & WQ_BODY_ACTIVE)) continue;
      if (g->jointCount == WQ_TOI_GROUP_JOINTS) {
        fits = false;
        break;
      }
      marks->jointPass[ji] = pass;
      g->joints[g->jointCount++] = ji;
      if (wqBody_TypeOf(o) != WQ_BODY_DYNAMIC || marks->bodyPass[other] == pass) continue;
      if (g->memberCount == WQ_TOI_GROUP_BODIES) {
        fits = false;
        break;
      }
      marks->bodyPass[other] = pass;
      g->members[g->memberCount++] = other;
    }
  }
  if (fits && g->jointCount > 0) return true;
  for (int32_t k = 0; k < g->memberCount; k++) marks->bodyPass[g->members[k]] = 0;
  for (int32_t k = 0; k < g->jointCount; k++) marks->jointPass[g->joints[k]] = 0;
  return false;
}

// The enabled contacts between two members, brought to where both now stand, with a point
// ahead where they are apart but may meet: a group that folds onto itself as it lands (a
// chain coming down end first) keeps its members apart instead of driving them through each
// other and, from there, the lowest through its target.
static void wqToi_TakeMemberContacts(wqWorld* world, const wqToiGroupScan& g, float dt, wqToiIslandLists* l) {
  for (int32_t k = 0; k < g.memberCount && l->contactCount < l->contactRoom; k++) {
    const wqBody* member = &world->bodies.records[g.members[k]];
    wqBody_ForEachContact(world, member, [&](int32_t c, int32_t side) {
      wqContact* contact = &world->contacts.records[c];
      if (!(contact->flags & WQ_CONTACT_ENABLED)) return true;
      int32_t other = side ? contact->edgeA.owner : contact->edgeB.owner;
      int32_t slot = -1;
      for (int32_t m = k + 1; m < g.memberCount; m++) {
        if (g.members[m] == other) slot = m;
      }
      if (slot < 0) return true;  // not a member, or one whose contacts came first
      const wqBody* o = &world->bodies.records[other];
      float reach = (wqVec_Length3(member->linearVelocity - o->linearVelocity) +
                     wqVec_Length3(member->angularVelocity) * member->maxExtent +
                     wqVec_Length3(o->angularVelocity) * o->maxExtent) * dt + WQ_LINEAR_SLOP;
      wqContact_Update(contact, world, nullptr, 1);
      if (contact->manifoldCount < 1 && !wqToi_AheadManifold(world, contact, reach)) return true;
      l->contacts[l->contactCount++] = c;
      contact->islandIndexA = side ? slot : k;
      contact->islandIndexB = side ? k : slot;
      return l->contactCount < l->contactRoom;
    });
  }
}

// Where a member stands at fraction alpha of the step: its sweep there, the whole group having
// started its sweeps together.
static void wqToi_PlaceMember(wqBody* b, float alpha) {
  wqSweep sweep = wqBody_GetSweep(b);
  if (alpha < sweep.alpha0.x) alpha = sweep.alpha0.x;
  wqBody_AdvanceTo(b, sweep, alpha);
}

// The island of a hit jointed body's group for the rest of the step from the earliest time of
// impact of its hit members: every member placed there, the group's joints, and the targets of
// the members' touching contacts. Null when the body is to be stopped alone.
static wqIsland* wqToi_BuildGroupIsland(wqWorld* world, const wqTimeStep* step, int32_t seed,
                                        const float* alphas, const uint8_t* hits, wqToiMarks* marks) {
  wqToiGroupScan g;
  if (!wqToi_ScanGroup(world, seed, marks, &g)) return nullptr;
  // The earliest hit member goes to slot 0.
  int32_t first = 0;
  float alpha = 1.0f;
  for (int32_t k = 0; k < g.memberCount; k++) {
    int32_t entry = marks->entryOf[g.members[k]];
    if (entry >= 0 && hits[entry] && alphas[entry] < alpha) {
      alpha = alphas[entry];
      first = k;
    }
  }
  int32_t swap = g.members[0];
  g.members[0] = g.members[first];
  g.members[first] = swap;

  // Taken before the island's own blocks, released after them.
  auto* group = static_cast<wqToiGroup*>(wqStack_Alloc(&world->stack, wqToiGroup_Size(g.jointCount)));
  group->alpha = alpha;
  group->memberCount = g.memberCount;
  group->jointCount = g.jointCount;
  wqToiIslandLists l;
  for (int32_t k = 0; k < g.memberCount; k++) {
    wqToi_PlaceMember(&world->bodies.records[g.members[k]], alpha);
    l.bodies[l.bodyCount++] = g.members[k];
  }
  auto slotOf = [&](int32_t body) {
    for (int32_t s = 0; s < l.bodyCount; s++) {
      if (l.bodies[s] == body) return s;
    }
    l.bodies[l.bodyCount] = body;
    return l.bodyCount++;
  };
  for (int32_t k = 0; k < g.jointCount; k++) {
    wqToiJoint* tj = &group->joints[k];
    wqToiJoint_Copy(tj, world, world->joints.records[g.joints[k]]);
    tj->joint.solverIndexA = slotOf(tj->joint.edgeA.body);
    tj->joint.solverIndexB = slotOf(tj->joint.edgeB.body);
  }
  // The members moved since their contacts were last updated (at the start of the step, or
  // at their own time of impact).
  wqTimeStep sub = wqToi_SubStep(step, alpha);
  l.contactRoom = WQ_TOI_GROUP_CONTACTS;
  for (int32_t k = 0; k < g.memberCount; k++) {
    const wqBody* member = &world->bodies.records[g.members[k]];
    float reach = (wqVec_Length3(member->linearVelocity) + wqVec_Length3(member->angularVelocity) * member->maxExtent) *
                      sub.dt.x + WQ_LINEAR_SLOP;
    wqToi_TakeTargets(world, member, k, true, reach, &l);
  }
  wqToi_TakeMemberContacts(world, g, sub.dt.x, &l);
  wqIsland* island = wqToi_NewIsland(world, &sub, l);
  island->toiGroup = group;
  return island;
}

// The group's members and their entries after its island: the rest of their step starts from
// the group's time, so each listed member is swept again from there.
static void wqToi_FinishGroup(wqWorld* world, const wqIsland* island, float* alphas,
                              const wqToiMarks* marks) {
  for (int32_t k = 0; k < island->toiGroup->memberCount; k++) {
    int32_t b = island->bodyList[k];
    wqBody_SynchronizeFixtures(&world->bodies.records[b], world);
    if (marks->entryOf[b] >= 0) alphas[marks->entryOf[b]] = island->toiGroup->alpha;
  }
}

void wqWorld_SolveContinuous(wqWorld* world, const wqTimeStep* step) {
  int32_t n = world->toiCount;
  wqStackAllocator* stack = &world->stack;
  auto* alphas = static_cast<float*>(wqStack_Alloc(stack, static_cast<uint32_t>(n) * 4u));
  auto* hits = static_cast<uint8_t*>(wqStack_Alloc(stack, static_cast<uint32_t>(n)));
  for (int32_t i = 0; i < n; i++) {
    alphas[i] = 0.0f;
    hits[i] = 0;
  }
  uint32_t bodyRoom = static_cast<uint32_t>(world->bodies.highWater) * 4u;
  uint32_t jointRoom = static_cast<uint32_t>(world->joints.highWater) * 4u;
  wqToiMarks marks = {static_cast<int32_t*>(wqStack_Alloc(stack, bodyRoom)),
                      static_cast<int32_t*>(wqStack_Alloc(stack, bodyRoom)),
                      static_cast<int32_t*>(wqStack_Alloc(stack, jointRoom)), 0};
  for (int32_t b = 0; b < world->bodies.highWater; b++) marks.entryOf[b] = -1, marks.bodyPass[b] = 0;
  for (int32_t j = 0; j < world->joints.highWater; j++) marks.jointPass[j] = 0;
  for (int32_t i = 0; i < n; i++) marks.entryOf[world->toiBodies[i]] = i;
  for (;;) {
    wqWorld_ComputeToiRange(world, alphas, hits);
    if (n == 0) break;
    marks.pass++;
    // Every island is built before any is dispatched: building places the bodies of a group,
    // which no other island of the pass holds.
    wqIsland* islands = nullptr;
    for (int32_t i = 0; i < n; i++) {
      if (!hits[i]) continue;
      int32_t b = world->toiBodies[i];
      wqBody* body = &world->bodies.records[b];
      wqIsland* island = nullptr;
      if (wqBody_IsJointed(world, body)) {
        if (marks.bodyPass[b] == marks.pass) continue;  // its group's island holds it
        island = wqToi_BuildGroupIsland(world, step, b, alphas, hits, &marks);
        // Alone after all: it goes where its own time of impact put it.
        if (!island) wqBody_AdvanceTo(body, wqBody_GetSweep(body), alphas[i]);
      }
      if (!island) island = wqToi_BuildIsland(world, step, b, alphas[i]);
      island->next = islands;
      islands = island;
    }
    if (!islands) break;
    for (wqIsland* island = islands; island; island = island->next) {
      world->jobDispatcher->Dispatch(island->toiGroup ? wqToiGroup_SolveJob : wqToiIsland_SolveJob, island);
    }
    world->jobDispatcher->Wait();
    for (wqIsland* island = islands; island; island = island->next) {
      if (island->toiGroup) {
        wqToi_FinishGroup(world, island, alphas, &marks);
      } else {
        wqBody_SynchronizeFixtures(&world->bodies.records[island->bodyList[0]], world);
      }
    }
    wqIsland_FinishList(world, islands);
    wqBroadPhase_UpdatePairs(&world->broadPhase, world);
  }
  wqStack_Free(stack, marks.jointPass);
  wqStack_Free(stack, marks.bodyPass);
  wqStack_Free(stack, marks.entryOf);
  wqStack_Free(stack, hits);
  wqStack_Free(stack, alphas);
}

// The velocities of a moving body of a continuous island within its speed limits (both zero
// when one is not finite), and its pose after dt with them.
static void wqToi_Integrate(const wqBody* b, wqSolverPosition* p, wqSolverVelocity* v, float dt) {
  if (!wqVec_IsFinite3(v->v) || !wqVec_IsFinite3(v->w)) v->v = v->w = wqVec_Zero();
  v->v = wqVec_ClampLength(v->v, b->maxLinearSpeed);
  v->w = wqVec_ClampLength(v->w, b->maxAngularSpeed);
  p->c = wqVec_Xyz(p->c + v->v * dt);
  p->q = wqQuat_NormalizeFast(wqQuat_AddWorldSpin(p->q, v->w, 0.5f * dt));
}

// Finite results into the body: its pose (centre0 and rotation0 keep the start of the island's
// time) and its velocities.
static void wqToi_CopyBack(wqBody* b, const wqSolverPosition& p, const wqSolverVelocity& v) {
  if (wqVec_IsFinite3(p.c) && wqQuat_IsFinite(p.q)) {
    b->center = p.c;
    b->sweepRotation = b->rotation = p.q;
    wqBody_PlaceAtCenter(b);
  }
  if (wqVec_IsFinite3(v.v) && wqVec_IsFinite3(v.w)) {
    b->linearVelocity = v.v;
    b->angularVelocity = v.w;
  }
}

// The island's bodies into its arrays: static ones still, the others with their velocities,
// the moving ones (the first `moving` slots) with their inverse inertia.
static void wqToi_LoadBodies(wqIsland* island, int32_t moving) {
  for (int32_t i = 0; i < island->bodyCount; i++) {
    const wqBody* b = &island->bodies[island->bodyList[i]];
    island->positions[i] = {b->center, b->sweepRotation};
    if (wqBody_TypeOf(b) == WQ_BODY_STATIC) {
      island->velocities[i] = {wqVec_Zero(), wqVec_Zero()};
      island->inverseInertias[i] = wqMat33_Zero();
    } else {
      island->velocities[i] = {b->linearVelocity, b->angularVelocity};
      island->inverseInertias[i] = i < moving ? wqWorldInverseInertia(wqQuat_ToMat33(b->sweepRotation), b->inverseInertia)
                                              : wqMat33_Zero();
    }
  }
}

void wqToiIsland_SolveJob(void* island) { wqToiIsland_Solve(static_cast<wqIsland*>(island)); }

void wqToiIsland_Solve(wqIsland* island) {
  float dt = island->step.dt.x;
  wqSolverData data = wqIsland_SolverData(island);
  wqToi_LoadBodies(island, island->bodyCount);
  wqContactSolver_InitVelocityConstraints(&island->contactSolver, &data);
  for (int32_t it = 0; it < island->step.velocityIterations; it++) {
    wqContactSolver_SolveVelocityConstraints(&island->contactSolver, &data);
  }
  wqVector beta = wqVec_Splat(WQ_TOI_POSITION_CORRECTION);
  for (int32_t it = 0; it < island->step.positionIterations; it++) {
    if (wqContactSolver_SolvePositionConstraints(&island->contactSolver, &data, beta, WQ_FLT_MAX)) break;
  }

  // Only the body in slot 0 moves; the rest are static or kinematic.
  wqBody* b = &island->bodies[island->bodyList[0]];
  wqSolverPosition& p = island->positions[0];
  if (wqVec_IsFinite3(p.c) && wqQuat_IsFinite(p.q)) {
    b->center = b->center0 = p.c;
    b->sweepRotation = b->rotation0 = b->rotation = p.q;
    wqBody_PlaceAtCenter(b);
  }
  if (wqBody_TypeOf(b) == WQ_BODY_STATIC) return;
  wqToi_Integrate(b, &p, &island->velocities[0], dt);
  wqToi_CopyBack(b, p, island->velocities[0]);
}

void wqToiGroup_SolveJob(void* island) { wqToiGroup_Solve(static_cast<wqIsland*>(island)); }

static wqJoint* wqToiGroup_ShockJoint(void* context, int32_t k, const wqJointKindRecords** kinds) {
  wqToiJoint* tj = &static_cast<wqToiGroup*>(context)->joints[k];
  *kinds = &tj->kinds;
  return &tj->joint;
}

void wqToiGroup_Solve(wqIsland* island) {
  float dt = island->step.dt.x;
  wqSolverData data = wqIsland_SolverData(island);
  data.speculative = 1;
  wqToiGroup* group = island->toiGroup;
  int32_t members = group->memberCount;
  wqToi_LoadBodies(island, members);
  for (int32_t k = 0; k < group->jointCount; k++) {
    wqToiJoint& tj = group->joints[k];
    wqJoint_InitVelocityConstraints(&tj.joint, &tj.kinds, &island->bodies[tj.joint.edgeA.body],
                                    &island->bodies[tj.joint.edgeB.body], &data);
  }
  wqContactSolver_InitVelocityConstraints(&island->contactSolver, &data);
  for (int32_t it = 0; it < island->step.velocityIterations; it++) {
    for (int32_t k = 0; k < group->jointCount; k++) {
      wqJoint_SolveVelocityConstraints(&group->joints[k].joint, &group->joints[k].kinds, &data);
    }
    wqContactSolver_SolveVelocityConstraints(&island->contactSolver, &data);
  }
  // As the island solve: the group moves through the rest of the step, then its joints and
  // contacts correct the poses it arrives at.
  for (int32_t i = 0; i < members; i++) {
    wqToi_Integrate(&island->bodies[island->bodyList[i]], &island->positions[i], &island->velocities[i], dt);
  }
  // Shock propagation leaves conditioned masses (ragdolls) to the passes.
  uint8_t conditioned = WQ_BODY_CONDITIONED;
  for (int32_t i = 0; i < members; i++) conditioned &= island->bodies[island->bodyList[i]].flags;
  float deepestBefore = conditioned ? WQ_FLT_MAX : wqContactSolver_DeepestGround(&island->contactSolver, &data);
  wqVector beta = wqVec_Splat(WQ_TOI_POSITION_CORRECTION);
  for (int32_t it = 0; it < island->step.positionIterations; it++) {
    for (int32_t k = 0; k < group->jointCount; k++) {
      wqJoint_SolvePositionConstraints(&group->joints[k].joint, &group->joints[k].kinds, &data);
    }
    if (wqContactSolver_SolvePositionConstraints(&island->contactSolver, &data, beta, WQ_FLT_MAX)) break;
  }
  wqShockJoints joints = {group, wqToiGroup_ShockJoint, group->jointCount};
  if (!conditioned) wqIsland_SolveShock(island, &data, deepestBefore, joints);
  for (int32_t i = 0; i < members; i++) {
    wqToi_CopyBack(&island->bodies[island->bodyList[i]], island->positions[i], island->velocities[i]);
  }
}
