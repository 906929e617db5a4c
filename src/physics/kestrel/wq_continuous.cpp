#include "physics/kestrel/wq_continuous.h"

#include "physics/kestrel/wq_island.h"
#include "physics/kestrel/wq_jobs.h"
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
  auto finish = [&] {
    wqBody_FinishSweep(body);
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
    wqSweep target = wqBody_GetSweep(other);
    target.alpha0 = sweep.alpha0;
    taken[takenCount++] = c;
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
  wqSweep advanced = sweep;
  wqSweep_Advance(&advanced, alpha);
  wqBody_SetSweep(body, advanced);
  body->center = body->center0;
  body->sweepRotation = body->rotation = body->rotation0;
  wqBody_PlaceAtCenter(body);

  bool touching = false;
  for (int32_t k = 0; k < takenCount; k++) {
    // The body jumped back along its path: cached axes from the end of the step are dropped.
    touching |= wqContact_Update(&world->contacts.records[taken[k]], world, job->criticalSection, 1) == 2;
  }
  if (!touching) {
    wqBody_SetSweep(body, sweep);
    finish();
  }
}

// The body's island for the rest of its step: the body in slot 0 and, per touching enabled
// contact with a target, the target in the next slot.
static wqIsland* wqToi_BuildIsland(wqWorld* world, const wqTimeStep* step, int32_t bodyIndex,
                                   float alpha) {
  const wqBody* body = &world->bodies.records[bodyIndex];
  int32_t bodies[WQ_TOI_ISLAND_BODIES];
  int32_t contacts[WQ_TOI_MAX_CONTACTS];
  int32_t bodyCount = 0, contactCount = 0;
  bodies[bodyCount++] = bodyIndex;
  wqBody_ForEachContact(world, body, [&](int32_t c, int32_t side) {
    wqContact* contact = &world->contacts.records[c];
    const wqBody* other = wqContact_OtherBody(world, contact, side);
    if (!(contact->flags & WQ_CONTACT_ENABLED) || contact->manifoldCount < 1 ||
        !wqToi_IsTarget(world, other)) {
      return true;
    }
    int32_t slot = bodyCount;
    bodies[bodyCount++] = static_cast<int32_t>(other->index);
    contacts[contactCount++] = c;
    contact->islandIndexA = side ? slot : 0;
    contact->islandIndexB = side ? 0 : slot;
    return contactCount < WQ_TOI_MAX_CONTACTS;
  });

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
  auto* island = static_cast<wqIsland*>(
      wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqIsland), false));
  wqIslandBuilder builder = {world, &sub, bodies, contacts, nullptr, bodyCount, contactCount, 0};
  wqIsland_Init(island, &builder);
  return island;
}

void wqWorld_SolveContinuous(wqWorld* world, const wqTimeStep* step) {
  int32_t n = world->toiCount;
  auto* alphas = static_cast<float*>(wqStack_Alloc(&world->stack, static_cast<uint32_t>(n) * 4u));
  auto* hits = static_cast<uint8_t*>(wqStack_Alloc(&world->stack, static_cast<uint32_t>(n)));
  for (int32_t i = 0; i < n; i++) {
    alphas[i] = 0.0f;
    hits[i] = 0;
  }
  for (;;) {
    wqWorld_ComputeToiRange(world, alphas, hits);
    if (n == 0) break;
    wqIsland* islands = nullptr;
    for (int32_t i = 0; i < n; i++) {
      if (!hits[i]) continue;
      wqIsland* island = wqToi_BuildIsland(world, step, world->toiBodies[i], alphas[i]);
      island->next = islands;
      islands = island;
      world->jobDispatcher->Dispatch(wqToiIsland_SolveJob, island);
    }
    if (!islands) break;
    world->jobDispatcher->Wait();
    wqIsland_FinishList(world, islands);
    for (int32_t i = 0; i < n; i++) {
      if (hits[i]) wqBody_SynchronizeFixtures(&world->bodies.records[world->toiBodies[i]], world);
    }
    wqBroadPhase_UpdatePairs(&world->broadPhase, world);
  }
  wqStack_Free(&world->stack, hits);
  wqStack_Free(&world->stack, alphas);
}

void wqToiIsland_SolveJob(void* island) { wqToiIsland_Solve(static_cast<wqIsland*>(island)); }

void wqToiIsland_Solve(wqIsland* island) {
  float dt = island->step.dt.x;
  wqSolverData data = wqIsland_SolverData(island);
  for (int32_t i = 0; i < island->bodyCount; i++) {
    const wqBody* b = &island->bodies[island->bodyList[i]];
    island->positions[i] = {b->center, b->sweepRotation};
    if (wqBody_TypeOf(b) == WQ_BODY_STATIC) {
      island->velocities[i] = {wqVec_Zero(), wqVec_Zero()};
      island->inverseInertias[i] = wqMat33_Zero();
    } else {
      island->velocities[i] = {b->linearVelocity, b->angularVelocity};
      island->inverseInertias[i] =
          wqWorldInverseInertia(wqQuat_ToMat33(b->sweepRotation), b->inverseInertia);
    }
  }
  wqContactSolver_InitVelocityConstraints(&island->contactSolver, &data);
  for (int32_t it = 0; it < island->step.velocityIterations; it++) {
    wqContactSolver_SolveVelocityConstraints(&island->contactSolver, &data);
  }
  wqVector beta = wqVec_Splat(WQ_TOI_POSITION_CORRECTION);
  for (int32_t it = 0; it < island->step.positionIterations; it++) {
    if (wqContactSolver_SolvePositionConstraints(&island->contactSolver, &data, beta)) break;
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
  wqVector v = island->velocities[0].v, w = island->velocities[0].w;
  if (!wqVec_IsFinite3(v) || !wqVec_IsFinite3(w)) v = w = wqVec_Zero();
  v = wqVec_ClampLength(v, b->maxLinearSpeed);
  w = wqVec_ClampLength(w, b->maxAngularSpeed);
  wqVector c = wqVec_Xyz(p.c + v * dt);
  wqQuat q = wqQuat_NormalizeFast(wqQuat_AddWorldSpin(p.q, w, 0.5f * dt));
  island->velocities[0] = {v, w};
  if (wqVec_IsFinite3(c) && wqQuat_IsFinite(q)) {
    b->center = c;
    b->sweepRotation = b->rotation = q;
    wqBody_PlaceAtCenter(b);
  }
  if (wqVec_IsFinite3(v) && wqVec_IsFinite3(w)) {
    b->linearVelocity = v;
    b->angularVelocity = w;
  }
}
