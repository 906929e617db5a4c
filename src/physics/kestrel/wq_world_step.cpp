/*
 * Advances a world by one time step. wqWorld_Step guards against re-entry, and
 * wqWorld_StepInternal then updates contacts, solves, runs continuous collision and rebuilds the
 * free lists. wqWorld_Solve floods out from each awake body over touching contacts and joints to
 * gather an island, and dispatches it as a job while the search goes on. Stamps on bodies,
 * contacts and joints record which island took them last. Only after all jobs are done are the
 * islands finished, the fixtures synchronised and the fast bodies listed for continuous collision.
 */
#include <cmath>

#include "physics/kestrel/wq_continuous.h"
#include "physics/kestrel/wq_island.h"
#include "physics/kestrel/wq_jobs.h"
#include "physics/kestrel/wq_world.h"

// Stamps at or past this are cleared before the next solve, so that they never wrap.
constexpr uint32_t WQ_ISLAND_STAMP_LIMIT = 0x7fffffffu;

// Bounds how far the body can travel in dt by adding its spin speed times maxExtent to the speed
// of its origin, and calls it fast when that exceeds a quarter of minExtent. With minExtent 0.4,
// no spin and dt 1/60, the limit is 0.1 per step, or a speed of 6.
bool wqBody_IsFast(const wqBody* body, float dt) {
  wqVector r = wqVec_Xyz(body->position - body->center);
  wqVector vo = body->linearVelocity + wqVec_Cross(body->angularVelocity, r);
  float reach = wqVec_Length3(body->angularVelocity) * body->maxExtent + wqVec_Length3(vo);
  return 0.25f * body->minExtent < reach * dt;
}

void wqWorld_Step(uint16_t index, float dt, int32_t velocityIterations, int32_t positionIterations,
                  uint8_t clearForces) {
  wqWorld* world = wqWorld_Get(index);
  if (!world || wqWorld_IsStepping(world)) return;
  // While this is 1, a listener that calls wqWorld_Step or a setter built on wqWorld_GetIdle is
  // turned away.
  wqAtomic_SetInt(&world->stepping, 1);
  wqWorld_StepInternal(world, wqVec_Splat(dt), velocityIterations, positionIterations, clearForces);
  wqAtomic_SetInt(&world->stepping, 0);
}

// A step without time: every manifold is reported as it stands, with nothing solved.
static void wqWorld_ReportUnsolved(wqWorld* world) {
  wqContactListener* listener = world->contactListener;
  for (int32_t i = 0; i < world->contacts.highWater; i++) {
    const wqContact& c = world->contacts.records[i];
    // A record in use carries its own slot number; any other is passed over.
    if (static_cast<int32_t>(c.index) != i) continue;
    for (int32_t mi = 0; mi < c.manifoldCount; mi++) {
      const wqManifold& m = c.manifolds[mi];
      // Zeroed first, since only positions, normal, fixtures and count are filled in here; the
      // remaining fields report as zero.
      wqContactReport report = {};
      for (int32_t j = 0; j < m.pointCount; j++) report.points[j].position = m.points[j].position;
      report.normal = m.normal;
      const wqFixture& fa = world->fixtures.records[c.edgeA.fixture];
      const wqFixture& fb = world->fixtures.records[c.edgeB.fixture];
      report.fixtureA = {static_cast<uint32_t>(c.edgeA.fixture), fa.generation, world->index};
      report.fixtureB = {static_cast<uint32_t>(c.edgeB.fixture), fb.generation, world->index};
      report.count = static_cast<uint32_t>(m.pointCount);
      listener->OnContact(&report);
    }
  }
}

void wqWorld_StepInternal(wqWorld* world, const wqVector& dt, int32_t velocityIterations,
                          int32_t positionIterations, uint8_t clearForces) {
  // Fixtures added since the last step get their pairs now; otherwise they would miss this step's
  // collision and solve.
  if (world->flags & WQ_WORLD_NEW_FIXTURE) {
    wqBroadPhase_UpdatePairs(&world->broadPhase, world);
    world->flags &= static_cast<uint8_t>(~WQ_WORLD_NEW_FIXTURE);
  }
  wqTimeStep step;
  step.dt = dt;
  step.invDt = wqVec_Splat(wqFastRecip(dt.x));
  // Rescales the stored impulses to the new step length: going from 1/60 to 1/30 gives 1/30 * 60 =
  // 2.
  step.dtRatio = wqVec_Splat(dt.x * world->invDt0.x);
  step.velocityIterations = velocityIterations;
  step.positionIterations = positionIterations;
  step.warmStarting = (world->flags & WQ_WORLD_WARM_START) ? 1 : 0;
  step.allowSleep = (world->flags & WQ_WORLD_ALLOW_SLEEP) ? 1 : 0;
  step.clearForces = clearForces;

  wqWorld_Collide(world);
  bool moves = dt.x > 0.0f;
  if (moves) {
    wqWorld_Solve(world, &step);
  } else if (world->contactListener) {
    wqWorld_ReportUnsolved(world);
  }
  // Has to follow wqWorld_Solve, which fills toiBodies with this step's fast bodies.
  if ((world->flags & WQ_WORLD_CONTINUOUS) && moves) wqWorld_SolveContinuous(world, &step);
  // A step without time leaves the last real rate in place, so the next timed step still gets a
  // proper ratio.
  if (moves) world->invDt0 = step.invDt;
  wqWorld_RebuildFreeLists(world);
}

// All three tables and the counter are reset together, dead records included: an old high stamp
// left on a body would make wqWorld_IsSeed take it for one already visited. Must not run while
// island jobs do.
void wqWorld_ClearIslandStamps(wqWorld* world) {
  for (int32_t i = 0; i < world->bodies.highWater; i++) world->bodies.records[i].islandStamp = 0;
  for (int32_t i = 0; i < world->contacts.highWater; i++) world->contacts.records[i].islandStamp = 0;
  for (int32_t i = 0; i < world->joints.highWater; i++) world->joints.records[i].islandStamp = 0;
  world->islandStamp = 0;
}

// The search of one solve: flat step-stack arrays and the running stamp.
struct wqIslandSearch {
  wqWorld* world;
  int32_t* stack;
  int32_t* bodies;
  int32_t* contacts;
  int32_t* joints;
  int32_t* slotOf;  // body index -> slot in the island being built
  int32_t stackCount;
  int32_t bodyCount;
  int32_t contactCount;
  int32_t jointCount;
  uint32_t stamp;

  // Takes a body into the island: searched from later unless static.
  void Add(int32_t index) {
    wqBody* body = &world->bodies.records[index];
    // Static bodies get a slot but are not searched from, so two piles on the same ground stay
    // separate islands.
    if (wqBody_TypeOf(body) != WQ_BODY_STATIC) stack[stackCount++] = index;
    slotOf[index] = bodyCount;
    bodies[bodyCount++] = index;
    body->islandStamp = stamp;
  }
};

// Step 4c: the touching, enabled contacts of the body's fixtures and the bodies across them.
static void wqIslandSearch_Contacts(wqIslandSearch* s, const wqBody* body) {
  wqWorld* world = s->world;
  wqContact* contacts = world->contacts.records;
  const wqFixture* fixtures = world->fixtures.records;
  for (int32_t f = body->fixtureList; f != -1; f = fixtures[f].next) {
    // Most pairs a body lists do not touch: only the touching ones, in the same order.
    for (int32_t key = fixtures[f].touchingList; key != -1;) {
      int32_t c = wqContactEdge_Contact(key);
      wqContact* contact = &contacts[c];
      bool sideB = wqContactEdge_Side(key) != 0;
      // Step to the next edge before the tests below, because they may skip the rest of the loop
      // body.
      key = wqContact_Edge(contact, wqContactEdge_Side(key))->nextTouching;
      if (!(contact->flags & WQ_CONTACT_ENABLED) || contact->islandStamp == s->stamp) continue;
      s->contacts[s->contactCount++] = c;
      contact->islandStamp = s->stamp;
      int32_t other = (sideB ? contact->edgeA : contact->edgeB).owner;
      if (world->bodies.records[other].islandStamp != s->stamp) s->Add(other);
      // Both owners have a slot by now. The slots are kept on the contact because slotOf is
      // overwritten when a static body joins a later island.
      contact->islandIndexA = s->slotOf[contact->edgeA.owner];
      contact->islandIndexB = s->slotOf[contact->edgeB.owner];
    }
  }
}

// Step 4d: the joints to active bodies.
static void wqIslandSearch_Joints(wqIslandSearch* s, const wqBody* body) {
  wqWorld* world = s->world;
  for (int32_t e = body->jointList; e != -1;) {
    int32_t j = wqJointEdge_Joint(e);
    wqJoint* joint = &world->joints.records[j];
    bool sideB = wqJointEdge_Side(e) != 0;
    e = (sideB ? joint->edgeB : joint->edgeA).next;
    if (joint->islandStamp == s->stamp) continue;
    int32_t other = sideB ? joint->edgeA.body : joint->edgeB.body;
    const wqBody& o = world->bodies.records[other];
    // Left before stamping, so a joint to an inactive body pulls neither itself nor that body into
    // the island.
    if (!(o.flags & WQ_BODY_ACTIVE)) continue;
    s->joints[s->jointCount++] = j;
    joint->islandStamp = s->stamp;
    if (o.islandStamp != s->stamp) s->Add(other);
    // The joint solvers index the island's position array with these, as wqWeldJoint_Prepare does.
    joint->solverIndexA = s->slotOf[joint->edgeA.body];
    joint->solverIndexB = s->slotOf[joint->edgeB.body];
  }
}

static bool wqWorld_IsSeed(const wqWorld* world, int32_t i, uint32_t base) {
  if (!wqPool_IsLive(&world->bodies, i)) return false;
  const wqBody& b = world->bodies.records[i];
  // The stamp first: bodies of islands already dispatched may be written by their jobs.
  if (b.islandStamp > base || wqBody_TypeOf(&b) == WQ_BODY_STATIC) return false;
  // A sleeping body never starts an island, so a group that sleeps as a whole costs no solve.
  return !(b.flags & WQ_BODY_ASLEEP) && (b.flags & WQ_BODY_ACTIVE);
}

static int32_t* wqWorld_StackInts(wqWorld* world, int32_t count) {
  return static_cast<int32_t*>(wqStack_Alloc(&world->stack, static_cast<uint32_t>(count) * 4u));
}

void wqWorld_Solve(wqWorld* world, const wqTimeStep* step) {
  if (static_cast<uint32_t>(world->islandStamp) >= WQ_ISLAND_STAMP_LIMIT) wqWorld_ClearIslandStamps(world);
  // Stamps above base belong to this solve. They may pass the limit within it, as the comparisons
  // are unsigned; the next solve then clears them.
  uint32_t base = static_cast<uint32_t>(world->islandStamp);
  world->toiCount = 0;

  wqIslandSearch s;
  s.world = world;
  // A body is pushed at most once per island, when it is stamped, so the live count is enough
  // room.
  s.stack = wqWorld_StackInts(world, world->bodies.count);
  s.bodies = wqWorld_StackInts(world, world->bodies.highWater);
  s.contacts = wqWorld_StackInts(world, world->contacts.highWater);
  s.joints = wqWorld_StackInts(world, world->joints.highWater);
  s.slotOf = wqWorld_StackInts(world, world->bodies.highWater);
  s.stamp = base;

  wqIsland* islands = nullptr;
  for (int32_t seed = 0; seed < world->bodies.highWater; seed++) {
    if (!wqWorld_IsSeed(world, seed, base)) continue;
    s.stamp++;
    s.stackCount = s.bodyCount = s.contactCount = s.jointCount = 0;
    s.Add(seed);
    while (s.stackCount > 0) {
      wqBody* body = &world->bodies.records[s.stack[--s.stackCount]];
      // Being reached from an awake body wakes a sleeping one.
      body->flags &= static_cast<uint8_t>(~WQ_BODY_ASLEEP);
      wqIslandSearch_Contacts(&s, body);
      wqIslandSearch_Joints(&s, body);
    }
    auto* island = static_cast<wqIsland*>(
        wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqIsland), false));
    wqIslandBuilder builder = {world, step, s.bodies, s.contacts, s.joints,
                               s.bodyCount, s.contactCount, s.jointCount};
    // The search arrays are reused for the next seed while this island's job may still run, so the
    // island must have taken what it needs from them by the time this returns.
    wqIsland_Init(island, &builder);
    // The solve's batches come from the world's step stack, so here and not in the job.
    wqContactSolver* contacts = &island->contactSolver;
    if (island->jointCount == 0 && contacts->constraintCount >= WQ_CONTACT_BATCH_MIN_MANIFOLDS) {
      wqContactSolver_PlanBatches(contacts, world, island->bodyCount, island->stack);
    }
    // Linked before the dispatch, as the job may start on the island at once. The list runs newest
    // first.
    island->next = islands;
    islands = island;
    world->jobDispatcher->Dispatch(wqIsland_SolveJob, island);
  }
  world->islandStamp = static_cast<int32_t>(s.stamp);
  // Finishing the islands and freeing the step stack below must wait until no job uses them.
  world->jobDispatcher->Wait();

  wqIsland_FinishList(world, islands);
  // Freed in the reverse order of allocation, as a stack allocator needs.
  wqStack_Free(&world->stack, s.slotOf);
  wqStack_Free(&world->stack, s.joints);
  wqStack_Free(&world->stack, s.contacts);
  wqStack_Free(&world->stack, s.bodies);
  wqStack_Free(&world->stack, s.stack);

  for (int32_t i = 0; i < world->bodies.highWater; i++) {
    if (!wqPool_IsLive(&world->bodies, i)) continue;
    wqBody* body = &world->bodies.records[i];
    int32_t type = wqBody_TypeOf(body);
    // Islands may have been put to sleep by the solve, so the flags are read afresh here.
    if (type == WQ_BODY_STATIC || (body->flags & WQ_BODY_ASLEEP) || !(body->flags & WQ_BODY_ACTIVE)) {
      continue;
    }
    wqBody_SynchronizeFixtures(body, world);
    // Kinematic bodies have their fixtures synchronised too but are never listed as fast.
    if (type == WQ_BODY_DYNAMIC && wqBody_IsFast(body, step->dt.x)) {
      body->toiCount = 0;
      world->toiBodies[world->toiCount++] = i;
    }
  }
  // Runs after every moved body is synchronised, so the next step's collision pass starts with
  // pairs for the new positions.
  wqBroadPhase_UpdatePairs(&world->broadPhase, world);
}
