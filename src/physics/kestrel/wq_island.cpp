/*
 * Turns a gathered group of bodies, contacts and joints into a self-contained solver problem,
 * solves one step of it and writes the result back to the world's body records. Init copies the
 * index lists and takes work arrays from the step stack; Solve loads the bodies into those arrays,
 * iterates velocities, integrates, iterates positions and copies back; FinishList reports the
 * contacts and returns the memory. During the solve the constraint calls share the position and
 * velocity arrays through wqSolverData, not the bodies themselves. Stack blocks are freed in the
 * reverse of the order in which they were taken, so a new allocation in Init needs its matching
 * free at the mirrored place in Release.
 */
#include "physics/kestrel/wq_island.h"

#include <cstring>

#include "physics/kestrel/wq_world.h"

// Squares of the sleep tolerances, as the test compares them.
constexpr float WQ_LINEAR_SLEEP_TOLERANCE_SQ = 3.8750079f;
// Both constants are squared copies of the header's tolerances, so changing one there means
// changing it here: 0.08726647 squared is about 0.0076154.
constexpr float WQ_ANGULAR_SLEEP_TOLERANCE_SQ = 0.0076154363f;

// The record pointers are cached here, so the world's body, joint, fixture and contact arrays must
// not be reallocated while the island lives. The step and the index lists are copied, so the
// builder can be reused for the next island.
void wqIsland_Init(wqIsland* island, const wqIslandBuilder* builder) {
  wqWorld* world = builder->world;
  island->world = world->index;
  island->gravity = world->gravity;
  island->bodies = world->bodies.records;
  island->bodyHighWater = world->bodies.highWater;
  island->joints = world->joints.records;
  island->jointHighWater = world->joints.highWater;
  island->fixtures = world->fixtures.records;
  island->contacts = world->contacts.records;
  island->contactListener = world->contactListener;
  island->stack = &world->stack;
  island->jointKinds = {world->distanceJoints.records, world->mouseJoints.records,
                        world->planeJoints.records,    world->revoluteJoints.records,
                        world->shoulderJoints.records, world->sphericalJoints.records,
                        world->weldJoints.records};
  island->step = *builder->step;
  island->bodyCount = builder->bodyCount;
  island->contactCount = builder->contactCount;
  island->jointCount = builder->jointCount;

  // One block holds the three lists end to end. With 3 bodies, 2 contacts and 1 joint it is 6
  // entries or 24 bytes, contacts starting at entry 3 and the joint at entry 5. Release frees it
  // through bodyList, the block's start.
  uint32_t listed = static_cast<uint32_t>(builder->bodyCount + builder->contactCount + builder->jointCount);
  auto* lists = static_cast<int32_t*>(wqStack_Alloc(island->stack, listed * 4u));
  island->bodyList = lists;
  island->contactList = lists + builder->bodyCount;
  island->jointList = island->contactList + builder->contactCount;
  memcpy(island->bodyList, builder->bodies, sizeof(int32_t) * size_t(builder->bodyCount));
  // The guards let the builder pass a null list with a count of zero, which memcpy does not
  // permit. Bodies have no guard, so their list must be a valid pointer.
  if (builder->contactCount) {
    memcpy(island->contactList, builder->contacts, sizeof(int32_t) * size_t(builder->contactCount));
  }
  if (builder->jointCount) {
    memcpy(island->jointList, builder->joints, sizeof(int32_t) * size_t(builder->jointCount));
  }
  uint32_t n = static_cast<uint32_t>(builder->bodyCount);
  island->positions = static_cast<wqSolverPosition*>(
      wqStack_Alloc(island->stack, n * static_cast<uint32_t>(sizeof(wqSolverPosition))));
  island->velocities = static_cast<wqSolverVelocity*>(
      wqStack_Alloc(island->stack, n * static_cast<uint32_t>(sizeof(wqSolverVelocity))));
  island->inverseInertias = static_cast<wqMat33*>(
      wqStack_Alloc(island->stack, n * static_cast<uint32_t>(sizeof(wqMat33))));
  // Begun last and ended first in Release. It is given the island's own contact list, not the
  // builder's, which may be refilled before the job runs.
  wqContactSolver_Begin(&island->contactSolver, island->contactList, island->contactCount, world,
                        island->stack);
  island->next = nullptr;
  // Cleared here, so a joint group has to be attached after Init; Release then frees it last.
  island->toiGroup = nullptr;
}

void wqIsland_Release(wqIsland* island) {
  wqContactSolver_End(&island->contactSolver, island->stack);
  wqStack_Free(island->stack, island->inverseInertias);
  wqStack_Free(island->stack, island->velocities);
  wqStack_Free(island->stack, island->positions);
  wqStack_Free(island->stack, island->bodyList);
  if (island->toiGroup) wqStack_Free(island->stack, island->toiGroup);
}

// Frees the island records themselves, so every job solving one of them must have ended before
// this call.
void wqIsland_FinishList(wqWorld* world, wqIsland* islands) {
  // Newest first: each island's step-stack blocks go back in the order they came.
  for (wqIsland* island = islands; island;) {
    // The link is read before the record is freed, and the contacts are reported while the
    // island's lists and solver blocks are still held.
    wqIsland* next = island->next;
    wqIsland_ReportContacts(island);
    wqIsland_Release(island);
    wqBlockAllocator_Free(&world->blockAllocator, island, sizeof(wqIsland), false);
    island = next;
  }
}

void wqIsland_SolveJob(void* island) { wqIsland_Solve(static_cast<wqIsland*>(island)); }

// S(a) m: the cross-product matrix of a times m, column by column.
static wqMat33 wqMat33_CrossLeft(const wqVector& a, const wqMat33& m) {
  return {wqVec_Cross(a, m.ex), wqVec_Cross(a, m.ey), wqVec_Cross(a, m.ez)};
}

wqVector wqGyroscopicCorrection(const wqQuat& q, const wqMat33& inertia, const wqVector& w, float dt) {
  wqVector wb = wqQuat_InvRotate(q, w);
  wqVector iwb = wqMat33_Mul(inertia, wb);
  wqVector f = wqVec_Cross(wb, iwb) * dt;
  wqMat33 j = wqMat33_Add(
      inertia, wqMat33_Scale(wqMat33_Add(wqMat33_CrossLeft(wb, inertia),
                                         wqMat33_Scale(wqMat33_Cross(iwb), -1.0f)),
                             dt));
  wqVector d = wqMat33_Solve33(j, f);
  return wqQuat_Rotate(q, wqVec_Xyz(wb - d));
}

static float wqClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The arrays are passed by pointer, so what a constraint writes through the returned data lands in
// the island.
wqSolverData wqIsland_SolverData(wqIsland* island) {
  const wqTimeStep& s = island->step;
  wqSolverData data;
  data.h = s.dt;
  data.invH = s.invDt;
  data.dtRatio = s.dtRatio;
  data.velocityIterations = s.velocityIterations;
  data.positionIterations = s.positionIterations;
  data.warmStarting = s.warmStarting;
  data.allowSleep = s.allowSleep;
  data.clearForces = s.clearForces;
  data.speculative = 0;
  data.positions = island->positions;
  data.velocities = island->velocities;
  data.inverseInertias = island->inverseInertias;
  data.bodies = island->bodies;
  data.contacts = island->contacts;
  return data;
}

// Step 1: the bodies into the solver arrays, dynamic ones with their velocities integrated.
// True when a dynamic body's masses are not conditioned for its joints (shock propagation may
// take its joints).
static bool wqIsland_LoadBodies(wqIsland* island, float dt) {
  // Starts as the flag's mask and is ANDed with each dynamic body's flags, so it stays nonzero
  // only if all of them carry the flag. Static and kinematic bodies leave the loop earlier and do
  // not count; an island without dynamic bodies returns false.
  uint8_t conditioned = WQ_BODY_CONDITIONED;
  for (int32_t i = 0; i < island->bodyCount; i++) {
    wqBody* b = &island->bodies[island->bodyList[i]];
    island->positions[i] = {b->center, b->sweepRotation};
    int32_t type = wqBody_TypeOf(b);
    if (type == WQ_BODY_STATIC) {
      // Zero velocity and zero inverse inertia let constraints treat the body as immovable.
      // Nothing is written to the body, since other islands' jobs may be reading it.
      island->velocities[i] = {wqVec_Zero(), wqVec_Zero()};
      island->inverseInertias[i] = wqMat33_Zero();
      continue;
    }
    // A kinematic body keeps the velocity it was given, without gravity, forces or damping, and
    // its zero inverse inertia keeps constraints from turning it.
    if (type == WQ_BODY_KINEMATIC) {
      island->velocities[i] = {b->linearVelocity, b->angularVelocity};
      island->inverseInertias[i] = wqMat33_Zero();
      b->center0 = b->center;
      b->rotation0 = b->sweepRotation;
      continue;
    }
    wqMat33 g = wqWorldInverseInertia(wqQuat_ToMat33(b->sweepRotation), b->inverseInertia);
    island->inverseInertias[i] = g;
    // Gravity is multiplied by the mass here and by the inverse mass below, so it accelerates
    // light and heavy bodies alike, while an applied force does not.
    wqVector push = island->gravity * (b->gravityScale * b->mass) + b->force;
    wqVector v = wqVec_Xyz(b->linearVelocity + push * (b->inverseMass * dt));
    wqVector w = wqVec_Xyz(b->angularVelocity + wqMat33_Mul(g, b->torque) * dt);
    w = wqGyroscopicCorrection(b->sweepRotation, b->inertia, w, dt);
    // Cleared only after both have been used above. Without clearForces they stay on the body and
    // act again in the next step.
    if (island->step.clearForces) {
      b->force = wqVec_Zero();
      b->torque = wqVec_Zero();
    }
    // The clamp stops strong damping from reversing the motion: with dt 0.5 and damping 3 the
    // factor would be -0.5 and becomes 0.
    w = w * wqClamp01(1.0f - dt * b->angularDamping);
    v = v * wqClamp01(1.0f - dt * b->linearDamping);
    island->velocities[i] = {v, w};
    b->center0 = b->center;
    b->rotation0 = b->sweepRotation;
    b->alpha0 = wqVec_Zero();
    conditioned &= b->flags;
  }
  return !conditioned;
}

// Step 5: positions from the solved velocities, with the bodies' speed limits.
static void wqIsland_IntegratePositions(wqIsland* island, float dt) {
  for (int32_t i = 0; i < island->bodyCount; i++) {
    const wqBody* b = &island->bodies[island->bodyList[i]];
    if (wqBody_TypeOf(b) == WQ_BODY_STATIC) continue;
    wqVector v = island->velocities[i].v, w = island->velocities[i].w;
    // One non-finite component drops both velocities, so the body stays in place for this step
    // instead of spreading the bad value into its pose.
    if (!wqVec_IsFinite3(v) || !wqVec_IsFinite3(w)) v = w = wqVec_Zero();
    v = wqVec_ClampLength(v, b->maxLinearSpeed);
    w = wqVec_ClampLength(w, b->maxAngularSpeed);
    wqSolverPosition& p = island->positions[i];
    p.c = wqVec_Xyz(p.c + v * dt);
    wqQuat q = wqQuat_AddWorldSpin(p.q, w, 0.5f * dt);
    // A quaternion of almost no length is left as it is, since normalizing would divide by nearly
    // zero.
    if (wqQuat_LengthSq(q) > WQ_TAU) q = wqQuat_NormalizeFast(q);
    p.q = q;
    // The limited speeds go back to the array, so the later passes and the copy to the body see
    // the same velocity that moved it.
    island->velocities[i] = {v, w};
  }
}

// Step 7: finite results back into the bodies; a non-finite quantity keeps its old value.
static void wqIsland_CopyBack(wqIsland* island) {
  for (int32_t i = 0; i < island->bodyCount; i++) {
    wqBody* b = &island->bodies[island->bodyList[i]];
    if (wqBody_TypeOf(b) == WQ_BODY_STATIC) continue;
    const wqSolverPosition& p = island->positions[i];
    // Pose and velocity are checked separately, so a bad pose does not discard a good velocity.
    // Centre and rotation are accepted only together, because the origin is derived from both.
    if (wqVec_IsFinite3(p.c) && wqQuat_IsFinite(p.q)) {
      b->center = p.c;
      b->sweepRotation = b->rotation = p.q;
      // The solver moves the centre of mass; the body's origin follows from it. Unrotated, a
      // centre at x = 5 with a local centre of x = 1 puts the origin at x = 4.
      b->position = wqVec_Xyz(p.c - wqQuat_Rotate(p.q, b->localCenter));
    }
    const wqSolverVelocity& s = island->velocities[i];
    if (wqVec_IsFinite3(s.v) && wqVec_IsFinite3(s.w)) {
      b->linearVelocity = s.v;
      b->angularVelocity = s.w;
    }
  }
}

// Step 8: the island sleeps as a whole once its slowest-to-settle body has rested long enough.
static void wqIsland_Sleep(wqIsland* island, float dt) {
  // The smallest rest time decides: times of 0.7, 0.6 and 0.4 give 0.4, below the half second, and
  // all stay awake. One body that moves or may not sleep makes it 0. Kinematic bodies take part,
  // static ones do not.
  float minSleep = WQ_FLT_MAX;
  for (int32_t i = 0; i < island->bodyCount; i++) {
    wqBody* b = &island->bodies[island->bodyList[i]];
    if (wqBody_TypeOf(b) == WQ_BODY_STATIC) continue;
    if ((b->flags & WQ_BODY_SLEEP_ALLOWED) &&
        wqVec_LengthSq3(b->angularVelocity) <= WQ_ANGULAR_SLEEP_TOLERANCE_SQ &&
        wqVec_LengthSq3(b->linearVelocity) <= WQ_LINEAR_SLEEP_TOLERANCE_SQ) {
      b->sleepTime += dt;
      if (b->sleepTime < minSleep) minSleep = b->sleepTime;
    } else {
      b->sleepTime = 0.0f;
      minSleep = 0.0f;
    }
  }
  if (minSleep < WQ_TIME_TO_SLEEP) return;
  for (int32_t i = 0; i < island->bodyCount; i++) {
    wqBody* b = &island->bodies[island->bodyList[i]];
    if (wqBody_TypeOf(b) == WQ_BODY_STATIC || (b->flags & WQ_BODY_ASLEEP)) continue;
    b->flags |= WQ_BODY_ASLEEP;
    b->linearVelocity = b->angularVelocity = wqVec_Zero();
    b->force = b->torque = wqVec_Zero();
  }
}

void wqIsland_SolveShock(wqIsland* island, wqSolverData* data, float deepestBefore, const wqShockJoints& joints) {
  int32_t bodyCount = island->bodyCount;
  // The limits match the fixed arrays below, which live on the thread's own stack; raising a limit
  // enlarges them.
  if (bodyCount > WQ_SHOCK_MAX_BODIES || joints.count > WQ_SHOCK_MAX_JOINTS || joints.count == 0) return;
  wqContactSolver* solver = &island->contactSolver;
  // Only where the passes pushed something further into the ground than it came.
  if (!(wqContactSolver_DeepestGround(solver, data) < deepestBefore)) return;
  wqVector before[WQ_SHOCK_MAX_BODIES];
  int16_t level[WQ_SHOCK_MAX_BODIES];
  float sinking[WQ_SHOCK_MAX_BODIES];
  for (int32_t i = 0; i < bodyCount; i++) {
    before[i] = data->positions[i].c;
    level[i] = -1;
    // The depth a body may have before it counts as sunk: a minExtent of 1 gives 0.5, one of 0.3
    // gives 0.15 and is raised to WQ_SHOCK_DEPTH, 0.25.
    float half = 0.5f * island->bodies[island->bodyList[i]].minExtent;
    sinking[i] = half > WQ_SHOCK_DEPTH ? half : WQ_SHOCK_DEPTH;
  }
  if (!wqContactSolver_FindGround(solver, data, sinking, level)) return;
  const wqVector up = wqVec_NormalizeOr(island->gravity * -1.0f, wqVec(0.0f, 0.0f, 1.0f));
  // Outward from the ground: a joint is taken once one of its bodies has a level, and its other
  // body is given the next. The order so holds every joint after the one that set its support.
  int16_t order[WQ_SHOCK_MAX_JOINTS];
  int8_t held[WQ_SHOCK_MAX_JOINTS];  // 0 or 1: the side held still; -1: both move
  uint8_t taken[WQ_SHOCK_MAX_JOINTS] = {};
  int32_t count = 0;
  // Repeats until a sweep takes no joint, because a joint may be listed before the one that gives
  // its body a level. Joints with no path to the ground are never taken and do not enter the
  // order.
  for (bool grew = true; grew;) {
    grew = false;
    for (int32_t k = 0; k < joints.count; k++) {
      if (taken[k]) continue;
      const wqJointKindRecords* kinds = nullptr;
      const wqJoint* joint = joints.at(joints.context, k, &kinds);
      int32_t a = joint->solverIndexA, b = joint->solverIndexB;
      if (level[a] < 0 && level[b] < 0) continue;
      int8_t side = -1;
      // The side with the lower level is held. With A at level 0 and B unreached, A is held and B
      // becomes level 1; with equal levels neither side is held.
      if (level[b] < 0 || (level[a] >= 0 && level[a] < level[b])) side = 0;
      if (level[a] < 0 || (level[b] >= 0 && level[b] < level[a])) side = 1;
      if (level[a] < 0) level[a] = static_cast<int16_t>(level[b] + 1);
      if (level[b] < 0) level[b] = static_cast<int16_t>(level[a] + 1);
      // A joint to what does not move already holds that side.
      if (!(joint->invMassA > 0.0f) || !(joint->invMassB > 0.0f)) side = -1;
      // A ragdoll's masses are conditioned so that each parent carries its children, and its
      // limits are tuned to the passes: its joints are left to them.
      if ((island->bodies[island->bodyList[a]].flags | island->bodies[island->bodyList[b]].flags) &
          WQ_BODY_CONDITIONED) {
        side = -1;
      }
      taken[k] = 1;
      order[count] = static_cast<int16_t>(k);
      held[count++] = side;
      grew = true;
    }
  }
  // When no joint has a side to hold, the function leaves before the full ground correction, so
  // positions and velocities stay as the passes left them.
  int32_t holding = 0;
  for (int32_t o = 0; o < count; o++) holding += held[o] >= 0;
  if (holding == 0) return;
  wqContactSolver_SolveGroundPositions(solver, data);
  for (int32_t o = 0; o < count; o++) {
    const wqJointKindRecords* kinds = nullptr;
    wqJoint* joint = joints.at(joints.context, order[o], &kinds);
    if (held[o] < 0) {
      wqJoint_SolvePositionConstraints(joint, kinds, data);
      continue;
    }
    // References into the joint: the zeros make the held side immovable for this one solve, and
    // the kept values must be restored afterwards because the joint record outlives the call.
    float& invMass = held[o] ? joint->invMassB : joint->invMassA;
    wqMat33& invInertia = held[o] ? joint->invInertiaB : joint->invInertiaA;
    const float keptMass = invMass;
    const wqMat33 keptInertia = invInertia;
    invMass = 0.0f;
    invInertia = wqMat33_Zero();
    wqJoint_SolvePositionConstraints(joint, kinds, data);
    invMass = keptMass;
    invInertia = keptInertia;
    // Nor does the body set on its support keep closing on it.
    int32_t lo = held[o] ? joint->solverIndexB : joint->solverIndexA;
    int32_t hi = held[o] ? joint->solverIndexA : joint->solverIndexB;
    wqVector link = wqVec_NormalizeOr(data->positions[hi].c - data->positions[lo].c, up);
    // Only the outer body is changed, and only along the link. If it moves at -3 and its support
    // at -1, closing is -2 and its speed becomes -1, equal to the support's; a separating pair is
    // left alone.
    wqVector& v = data->velocities[hi].v;
    float closing = wqVec_Dot3(v - data->velocities[lo].v, link);
    if (closing < 0.0f) v = wqVec_Xyz(v - link * closing);
  }
  // What a body was moved by this pass it would otherwise move back into next step.
  float invDt = data->invH.x;
  for (int32_t i = 0; i < bodyCount; i++) {
    wqVector d = wqVec_Xyz(data->positions[i].c - before[i]);
    float moved = wqVec_Length3(d);
    if (!(moved > WQ_TAU)) continue;
    wqVector n = d * (1.0f / moved);
    wqVector& v = data->velocities[i].v;
    float vn = wqVec_Dot3(v, n);
    if (vn >= 0.0f) continue;
    // Removes at most the speed that would undo the move, and never reverses it. Moved 0.1 at 60
    // steps a second allows for 6: a speed of -10 against the move becomes -4, and one of -2
    // becomes 0.
    float kept = vn + moved * invDt;
    v = wqVec_Xyz(v + n * ((kept < 0.0f ? kept : 0.0f) - vn));
  }
}

// Adapter for wqShockJoints: k counts within the island's list, and the list turns it into a world
// joint index.
static wqJoint* wqIsland_ShockJoint(void* context, int32_t k, const wqJointKindRecords** kinds) {
  wqIsland* island = static_cast<wqIsland*>(context);
  *kinds = &island->jointKinds;
  return &island->joints[island->jointList[k]];
}

// Velocities are solved before positions are integrated, so bodies move with speeds that already
// respect the constraints. Joints come before contacts in each iteration, which gives contacts the
// last correction.
void wqIsland_Solve(wqIsland* island) {
  float dt = island->step.dt.x;
  wqSolverData data = wqIsland_SolverData(island);
  bool unconditioned = wqIsland_LoadBodies(island, dt);

  for (int32_t j = 0; j < island->jointCount; j++) {
    wqJoint* joint = &island->joints[island->jointList[j]];
    wqJoint_InitVelocityConstraints(joint, &island->jointKinds, &island->bodies[joint->edgeA.body],
                                    &island->bodies[joint->edgeB.body], &data);
  }
  wqContactSolver_InitVelocityConstraints(&island->contactSolver, &data);

  wqContactSolver* contacts = &island->contactSolver;
  bool batched = contacts->batches != nullptr;
  // Batches are filled once ahead of the iterations and ended before the impulses are stored; keep
  // both outside the loop.
  if (batched) wqContactSolver_FillBatches(contacts);
  for (int32_t it = 0; it < island->step.velocityIterations; it++) {
    for (int32_t j = 0; j < island->jointCount; j++) {
      wqJoint_SolveVelocityConstraints(&island->joints[island->jointList[j]], &island->jointKinds, &data);
    }
    if (batched) {
      wqContactSolver_SolveVelocityBatches(contacts, &data);
    } else {
      wqContactSolver_SolveVelocityConstraints(contacts, &data);
    }
  }
  if (batched) wqContactSolver_EndBatches(contacts);
  wqContactSolver_StoreImpulses(&island->contactSolver);

  wqIsland_IntegratePositions(island, dt);

  bool shock = island->jointCount > 0 && unconditioned;
  // Measured after integration but before the position passes, so that SolveShock can tell whether
  // those passes pushed a body deeper. More negative means deeper.
  float deepestBefore = shock ? wqContactSolver_DeepestGround(&island->contactSolver, &data) : WQ_FLT_MAX;
  wqVector beta = wqVec_Splat(WQ_POSITION_CORRECTION);
  for (int32_t it = 0; it < island->step.positionIterations; it++) {
    for (int32_t j = 0; j < island->jointCount; j++) {
      wqJoint_SolvePositionConstraints(&island->joints[island->jointList[j]], &island->jointKinds, &data);
    }
    wqContactSolver_SolvePositionConstraints(&island->contactSolver, &data, beta, WQ_CONTACT_MAX_CORRECTION);
  }
  if (shock) {
    wqShockJoints joints = {island, wqIsland_ShockJoint, island->jointCount};
    wqIsland_SolveShock(island, &data, deepestBefore, joints);
  }

  // Must precede the sleep test, which reads speeds from the bodies and zeroes them when the
  // island falls asleep; copying afterwards would overwrite those zeros.
  wqIsland_CopyBack(island);
  if (island->step.allowSleep) wqIsland_Sleep(island, dt);
}
