#include "physics/kestrel/wq_contact_solver.h"

#include <cmath>
#include <utility>

#include "physics/kestrel/wq_island.h"
#include "physics/kestrel/wq_sphere.h"
#include "physics/kestrel/wq_world.h"

constexpr float WQ_TWO_PI = 6.28318531f;

void wqContactSolver_Begin(wqContactSolver* solver, const int32_t* contacts, int32_t count,
                           wqWorld* world, wqStackAllocator* stack) {
  solver->contacts = contacts;
  solver->contactCount = count;
  solver->fixtures = world->fixtures.records;
  int32_t manifolds = 0, points = 0;
  for (int32_t i = 0; i < count; i++) {
    const wqContact& c = world->contacts.records[contacts[i]];
    manifolds += c.manifoldCount;
    for (int32_t m = 0; m < c.manifoldCount; m++) points += c.manifolds[m].pointCount;
  }
  solver->constraintCount = manifolds;
  solver->pointCount = points;
  solver->reports = world->contactListener != nullptr;
  solver->batches = nullptr;
  solver->batchCount = 0;
  solver->batchScratch = nullptr;
  uint32_t m = static_cast<uint32_t>(manifolds), p = static_cast<uint32_t>(points);
  solver->velocityConstraints = static_cast<wqContactVelocityConstraint*>(
      wqStack_Alloc(stack, m * static_cast<uint32_t>(sizeof(wqContactVelocityConstraint))));
  solver->positionConstraints = static_cast<wqContactPositionConstraint*>(
      wqStack_Alloc(stack, m * static_cast<uint32_t>(sizeof(wqContactPositionConstraint))));
  solver->velocityPoints = static_cast<wqContactVelocityPoint*>(
      wqStack_Alloc(stack, p * static_cast<uint32_t>(sizeof(wqContactVelocityPoint))));
  solver->positionPoints = static_cast<wqContactPositionPoint*>(
      wqStack_Alloc(stack, p * static_cast<uint32_t>(sizeof(wqContactPositionPoint))));
}

void wqContactSolver_End(wqContactSolver* solver, wqStackAllocator* stack) {
  if (solver->batchScratch) {
    wqStack_Free(stack, solver->batches);
    wqStack_Free(stack, solver->batchScratch);
    solver->batches = nullptr;
    solver->batchScratch = nullptr;
    solver->batchCount = 0;
  }
  wqStack_Free(stack, solver->positionPoints);
  wqStack_Free(stack, solver->velocityPoints);
  wqStack_Free(stack, solver->positionConstraints);
  wqStack_Free(stack, solver->velocityConstraints);
  solver->constraintCount = 0;
  solver->pointCount = 0;
}

static float wqMaxf(float a, float b) { return a > b ? a : b; }
static float wqMinf(float a, float b) { return a < b ? a : b; }

static wqVector wqVec_Normalize3Fast(const wqVector& v) {
  return wqVec_Xyz(v) * wqFastRsqrt(wqVec_LengthSq3(v));
}

// t1 from the normal's larger horizontal or vertical part; t2 = n x t1.
static void wqContact_Tangents(const wqVector& n, wqVector* t1, wqVector* t2) {
  *t1 = std::fabs(n.y) > 0.5f ? wqVec_Normalize3Fast(wqVec(n.y, -n.x, 0))
                              : wqVec_Normalize3Fast(wqVec(n.z, 0, -n.x));
  *t2 = wqVec_Cross(n, *t1);
}

// The soft spring's softness and bias factor for an effective mass.
struct wqSoftRow {
  float softness;
  float biasFactor;  // times the separation
};

static wqSoftRow wqSoftRow_Make(float normalMass, float h) {
  float omega = WQ_TWO_PI * WQ_SOFT_CONTACT_HZ;
  float k = normalMass * omega * omega;
  float c = 2.0f * normalMass * WQ_SOFT_CONTACT_DAMPING * omega;
  float gamma = wqFastRecip(h * (c + h * k));
  return {gamma, h * k * gamma};
}

// Everything of one manifold point: its velocity and position rows, and its warm start.
struct wqContactBodies {
  wqVector vA, wA, vB, wB;      // solver velocities, updated by warm starts
  wqVector bodyVA, bodyWA, bodyVB, bodyWB;  // the body records' velocities
  wqVector cA, cB;
  wqQuat qA, qB;
  const wqMat33* iA;
  const wqMat33* iB;
  float invMassA, invMassB, massA, massB;
  // A round body's shape (a sphere or capsule) where its position anchors are taken in to its
  // core (see wqContactSolver_InitPoint), else null; and each body's centre of mass in its frame.
  const wqShape* roundA;
  const wqShape* roundB;
  wqVector localCenterA, localCenterB;
};

// A sphere's or capsule's shape, else null.
static const wqShape* wqFixture_RoundShape(const wqFixture* f) {
  const wqShape* shape = f->shape;
  return shape && (shape->type == WQ_SHAPE_SPHERE || shape->type == WQ_SHAPE_CAPSULE) ? shape : nullptr;
}

// The position anchor of a contact at r from the centre of mass (world, body turned by q): for a
// round shape the point of its core nearest it (the sphere's centre, the capsule's segment), in
// the body's frame from its centre of mass; else r itself.
static wqVector wqContact_LocalAnchor(const wqShape* round, const wqVector& localCenter, const wqQuat& q,
                                      const wqVector& r) {
  wqVector local = wqQuat_InvRotate(q, r);
  if (!round) return local;
  if (round->type == WQ_SHAPE_SPHERE) return wqVec_Xyz(static_cast<const wqSphere*>(round)->center - localCenter);
  const wqCapsule* capsule = static_cast<const wqCapsule*>(round);
  wqVector axis = wqVec_Xyz(capsule->p2 - capsule->p1);
  float ll = wqVec_LengthSq3(axis);
  float t = ll > WQ_TAU ? wqVec_Dot3(wqVec_Xyz(local + localCenter - capsule->p1), axis) / ll : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return wqVec_Xyz(capsule->p1 + axis * t - localCenter);
}

// A round body's position anchor sits at its core: one on its surface would swing round with
// the body, so that a ball rolled a quarter turn by its joints (and pushed through the ground)
// measured itself clear of it. The separation is kept as the manifold gives it.
static void wqContactSolver_InitPoint(const wqContactBodies& b, const wqManifoldPoint& mp,
                                      const wqVector& n, bool soft, float restitution, bool report,
                                      const wqSolverData* data, wqContactVelocityPoint* vp,
                                      wqContactPositionPoint* pp, wqContactBodies* out) {
  float h = data->h.x;
  wqVector rA = wqVec_Xyz(mp.position - b.cA), rB = wqVec_Xyz(mp.position - b.cB);
  pp->localAnchorA = wqContact_LocalAnchor(b.roundA, b.localCenterA, b.qA, rA);
  pp->localAnchorB = wqContact_LocalAnchor(b.roundB, b.localCenterB, b.qB, rB);
  pp->separation = mp.separation;
  if (b.roundA || b.roundB) {
    wqVector gap = wqVec_Xyz(b.cB + wqQuat_Rotate(b.qB, pp->localAnchorB) - b.cA -
                             wqQuat_Rotate(b.qA, pp->localAnchorA));
    pp->separation = mp.separation - wqVec_Dot3(gap, n);
  }
  vp->rAxN = wqVec_Cross(rA, n);
  vp->iArAxN = wqMat33_Mul(*b.iA, vp->rAxN);
  vp->rBxN = wqVec_Cross(rB, n);
  vp->iBrBxN = wqMat33_Mul(*b.iB, vp->rBxN);
  float angularA = wqVec_Dot3(vp->rAxN, vp->iArAxN), angularB = wqVec_Dot3(vp->rBxN, vp->iBrBxN);
  float k = b.invMassA + b.invMassB + angularA + angularB;
  float normalMass = wqFastRecip(k);
  float softness = 0.0f, bias = 0.0f;
  if (soft) {
    wqSoftRow row = wqSoftRow_Make(normalMass, h);
    softness = row.softness;
    bias = wqMaxf(mp.separation, WQ_SOFT_CONTACT_MIN_SEPARATION) * row.biasFactor;
    normalMass = wqFastRecip(k + softness);
  }
  pp->positionMass = wqFastRecip(b.massA * (b.invMassA + angularA) + b.massB * (b.invMassB + angularB));
  // The approach speed is read by a bounce and by a listener; no bounce adds nothing.
  bool bounces = !data->speculative && restitution != 0.0f;
  wqVector vrel = wqVec_Zero();
  float vn = 0.0f;
  if (bounces || report) {
    vrel = b.bodyVB + wqVec_Cross(b.bodyWB, rB) - b.bodyVA - wqVec_Cross(b.bodyWA, rA);
    vn = wqVec_Dot3(vrel, n);
  }
  if (data->speculative) {
    // A group stopped as a whole does not bounce off what stopped it: a bounce of the member
    // that hit first, against the rest still coming down, would tear the group's joints.
    if (mp.separation > 0.0f) bias = mp.separation * data->invH.x;
  } else if (bounces && vn < -WQ_RESTITUTION_SPEED) {
    bias += restitution * vn;
  }
  float impulse = 0.0f;
  if (data->warmStarting) {
    impulse = mp.normalImpulse * data->dtRatio.x;
    wqVector p = n * impulse;
    out->vA = out->vA - p * b.invMassA;
    out->vB = out->vB + p * b.invMassB;
    out->wA = out->wA - vp->iArAxN * impulse;
    out->wB = out->wB + vp->iBrBxN * impulse;
  }
  vp->row = {normalMass, softness, bias, impulse};
  vp->report = report ? wqVec(mp.isNew ? 1.0f : 0.0f, vn, wqVec_Length3(vrel - n * vn), 0.0f) : wqVec_Zero();
}

// Steps 4 to 9 for one manifold: the friction anchor, its rows and their warm start.
static void wqContactSolver_InitFriction(wqContactVelocityConstraint* vc, const wqManifold& m,
                                         const wqVector& sum, float friction, float rolling,
                                         const wqSolverData* data, wqContactBodies* b) {
  float count = static_cast<float>(m.pointCount);
  wqVector anchor = wqVec_Xyz(sum * (1.0f / count));
  vc->anchor = anchor;
  wqVector rA = anchor - b->cA, rB = anchor - b->cB;
  rA.w = rB.w = 0.0f;
  const wqVector& n = vc->normal;
  wqContact_Tangents(n, &vc->tangent1, &vc->tangent2);
  const wqMat33& iA = *b->iA;
  const wqMat33& iB = *b->iB;
  vc->rAxT1 = wqVec_Cross(rA, vc->tangent1);
  vc->rBxT1 = wqVec_Cross(rB, vc->tangent1);
  vc->iArAxT1 = wqMat33_Mul(iA, vc->rAxT1);
  vc->iBrBxT1 = wqMat33_Mul(iB, vc->rBxT1);
  vc->rAxT2 = wqVec_Cross(rA, vc->tangent2);
  vc->rBxT2 = wqVec_Cross(rB, vc->tangent2);
  vc->iArAxT2 = wqMat33_Mul(iA, vc->rAxT2);
  vc->iBrBxT2 = wqMat33_Mul(iB, vc->rBxT2);
  float linear = b->invMassA + b->invMassB;
  float k11 = linear + wqVec_Dot3(vc->rAxT1, vc->iArAxT1) + wqVec_Dot3(vc->rBxT1, vc->iBrBxT1);
  float k22 = linear + wqVec_Dot3(vc->rAxT2, vc->iArAxT2) + wqVec_Dot3(vc->rBxT2, vc->iBrBxT2);
  float k12 = wqVec_Dot3(vc->rAxT1, vc->iArAxT2) + wqVec_Dot3(vc->rBxT1, vc->iBrBxT2);
  float d = wqFastRecip(k11 * k22 - k12 * k12);
  vc->iAn = wqMat33_Mul(iA, n);
  vc->iBn = wqMat33_Mul(iB, n);
  float twistMass = wqFastRecip(wqVec_Dot3(n, vc->iAn) + wqVec_Dot3(n, vc->iBn));
  vc->frictionMass = {k22 * d, -k12 * d, k11 * d, twistMass};

  float spread = 0.0f;
  for (int32_t j = 0; j < m.pointCount; j++) spread += wqVec_LengthSq3(m.points[j].position - anchor);
  float twistScale = friction * 0.5f * std::sqrt(spread / count);
  vc->frictionLimits = {friction, twistScale, rolling, 0.0f};
  vc->rollingMass = rolling > 0.0f ? wqMat33_GetInverse(wqMat33_Add(iA, iB)) : wqMat33_Zero();

  if (!data->warmStarting) {
    vc->frictionImpulses = wqVec_Zero();
    vc->rollingImpulse = wqVec_Zero();
    return;
  }
  float ratio = data->dtRatio.x;
  float t1 = ratio * wqVec_Dot3(m.frictionImpulse, vc->tangent1);
  float t2 = ratio * wqVec_Dot3(m.frictionImpulse, vc->tangent2);
  float twist = ratio * m.twistImpulse;
  wqVector roll = wqVec_Xyz(m.rollingImpulse * ratio);
  vc->frictionImpulses = {t1, t2, twist, 0.0f};
  vc->rollingImpulse = roll;
  wqVector p = vc->tangent1 * t1 + vc->tangent2 * t2;
  b->vA = b->vA - p * b->invMassA;
  b->vB = b->vB + p * b->invMassB;
  wqVector angularA = vc->rAxT1 * t1 + vc->rAxT2 * t2 + n * twist + roll;
  wqVector angularB = vc->rBxT1 * t1 + vc->rBxT2 * t2 + n * twist + roll;
  b->wA = b->wA - wqMat33_Mul(iA, angularA);
  b->wB = b->wB + wqMat33_Mul(iB, angularB);
}

// The inverse of the normal mass matrix of a manifold's points, K_ij = linear + scaleA (rA_i x
// n).IA (rA_j x n) + scaleB (rB_i x n).IB (rB_j x n), its diagonal raised by a small share of
// its mean (four points on a face leave it singular). K is symmetric and, raised, positive
// definite: its inverse comes from its Cholesky factor L as inv(L)^T inv(L). False when a pivot
// vanishes. The velocity rows take linear mA + mB and scales 1, the position pass its
// mass-scaled metric.
// The point count is a template argument so that the loops unroll: a set-up per manifold of a
// pile, as dear as the solve of its rows.
template <int32_t count>
static bool wqContactSolver_InitBlockOf(const wqContactVelocityPoint* points, float linear, float scaleA,
                                        float scaleB, wqVector* inverse) {
  float k[WQ_MANIFOLD_POINTS][WQ_MANIFOLD_POINTS];
  float trace = 0.0f;
  #pragma GCC unroll 4
  for (int32_t i = 0; i < count; i++) {
    #pragma GCC unroll 4
    for (int32_t j = 0; j <= i; j++) {
      k[i][j] = linear + scaleA * wqVec_Dot3(points[i].rAxN, points[j].iArAxN) +
                scaleB * wqVec_Dot3(points[i].rBxN, points[j].iBrBxN);
    }
    trace += k[i][i];
  }
  float raise = WQ_CONTACT_BLOCK_REGULARISATION * trace / static_cast<float>(count);
  float l[WQ_MANIFOLD_POINTS][WQ_MANIFOLD_POINTS] = {};
  #pragma GCC unroll 4
  for (int32_t i = 0; i < count; i++) {
    #pragma GCC unroll 4
    for (int32_t j = 0; j <= i; j++) {
      float sum = k[i][j] + (i == j ? raise : 0.0f);
      #pragma GCC unroll 4
      for (int32_t p = 0; p < j; p++) sum -= l[i][p] * l[j][p];
      if (i != j) {
        l[i][j] = sum / l[j][j];
      } else if (sum > WQ_TAU) {
        l[i][i] = std::sqrt(sum);
      } else {
        return false;
      }
    }
  }
  float m[WQ_MANIFOLD_POINTS][WQ_MANIFOLD_POINTS] = {};  // inv(L), lower
  #pragma GCC unroll 4
  for (int32_t i = 0; i < count; i++) {
    m[i][i] = 1.0f / l[i][i];
    #pragma GCC unroll 4
    for (int32_t j = 0; j < i; j++) {
      float sum = 0.0f;
      #pragma GCC unroll 4
      for (int32_t p = j; p < i; p++) sum += l[i][p] * m[p][j];
      m[i][j] = -sum * m[i][i];
    }
  }
  // inv(L)^T inv(L) is symmetric: each entry below the diagonal is also the one above it.
  float product[WQ_MANIFOLD_POINTS][WQ_MANIFOLD_POINTS] = {};
  #pragma GCC unroll 4
  for (int32_t i = 0; i < count; i++) {
    #pragma GCC unroll 4
    for (int32_t j = 0; j <= i; j++) {
      float sum = 0.0f;
      #pragma GCC unroll 4
      for (int32_t p = i; p < count; p++) sum += m[p][i] * m[p][j];
      product[i][j] = product[j][i] = sum;
    }
  }
  #pragma GCC unroll 4
  for (int32_t i = 0; i < WQ_MANIFOLD_POINTS; i++) {
    inverse[i] = wqVec(product[i][0], product[i][1], product[i][2], product[i][3]);
  }
  return true;
}

static bool wqContactSolver_InitBlock(const wqContactVelocityPoint* points, int32_t count, float linear,
                                      float scaleA, float scaleB, wqVector* inverse) {
  static_assert(WQ_MANIFOLD_POINTS == 4);
  switch (count) {
    case 2: return wqContactSolver_InitBlockOf<2>(points, linear, scaleA, scaleB, inverse);
    case 3: return wqContactSolver_InitBlockOf<3>(points, linear, scaleA, scaleB, inverse);
    case 4: return wqContactSolver_InitBlockOf<4>(points, linear, scaleA, scaleB, inverse);
    default: return false;
  }
}

void wqContactSolver_InitVelocityConstraints(wqContactSolver* solver, wqSolverData* data) {
  int32_t ci = 0, pi = 0;
  for (int32_t k = 0; k < solver->contactCount; k++) {
    wqContact* contact = &data->contacts[solver->contacts[k]];
    int32_t ia = contact->islandIndexA, ib = contact->islandIndexB;
    const wqBody* bodyA = &data->bodies[contact->edgeA.owner];
    const wqBody* bodyB = &data->bodies[contact->edgeB.owner];
    wqContactBodies b;
    b.vA = data->velocities[ia].v;
    b.wA = data->velocities[ia].w;
    b.vB = data->velocities[ib].v;
    b.wB = data->velocities[ib].w;
    b.bodyVA = bodyA->linearVelocity;
    b.bodyWA = bodyA->angularVelocity;
    b.bodyVB = bodyB->linearVelocity;
    b.bodyWB = bodyB->angularVelocity;
    b.cA = data->positions[ia].c;
    b.qA = data->positions[ia].q;
    b.cB = data->positions[ib].c;
    b.qB = data->positions[ib].q;
    b.iA = &data->inverseInertias[ia];
    b.iB = &data->inverseInertias[ib];
    b.invMassA = bodyA->inverseMass;
    b.invMassB = bodyB->inverseMass;
    b.massA = bodyA->mass;
    b.massB = bodyB->mass;
    int32_t typeA = wqBody_TypeOf(bodyA), typeB = wqBody_TypeOf(bodyB);
    bool bothDynamic = typeA == WQ_BODY_DYNAMIC && typeB == WQ_BODY_DYNAMIC;
    bool soft = typeA == WQ_BODY_KINEMATIC ||
                (bothDynamic && (b.massB * WQ_SOFT_CONTACT_MASS_RATIO < b.massA ||
                                 b.massA * WQ_SOFT_CONTACT_MASS_RATIO < b.massB));

    // A jointed round body's position anchor against what does not move sits at its core (see
    // wqContactSolver_InitPoint): the ground is a floor its joints may not roll it through. The
    // other anchors stay on the surfaces: measured from their cores, a pile of 1000 free balls
    // on a floor of logs never came to sleep; between two moving bodies a jointed heap whose joints cannot
    // all close as it lies (a tree of hinges) held them open further; and a ragdoll's limits
    // (masses conditioned for its joints) are tuned to the surface.
    bool floor = !bothDynamic && (bodyA->jointList != -1 || bodyB->jointList != -1) &&
                 !((bodyA->flags | bodyB->flags) & WQ_BODY_CONDITIONED);
    b.roundA = floor ? wqFixture_RoundShape(&solver->fixtures[contact->edgeA.fixture]) : nullptr;
    b.roundB = floor ? wqFixture_RoundShape(&solver->fixtures[contact->edgeB.fixture]) : nullptr;
    b.localCenterA = bodyA->localCenter;
    b.localCenterB = bodyB->localCenter;
    for (int32_t mi = 0; mi < contact->manifoldCount; mi++, ci++) {
      wqManifold& m = contact->manifolds[mi];
      wqContactVelocityConstraint* vc = &solver->velocityConstraints[ci];
      wqContactPositionConstraint* pc = &solver->positionConstraints[ci];
      wqVector n = wqVec_Xyz(m.normal);
      vc->invInertiaA = *b.iA;
      vc->invInertiaB = *b.iB;
      vc->normal = n;
      vc->masses = {b.invMassA, b.invMassB, b.massA, b.massB};
      vc->manifold = &m;
      vc->fixtureA = contact->edgeA.fixture;
      vc->fixtureB = contact->edgeB.fixture;
      vc->islandIndexA = ia;
      vc->islandIndexB = ib;
      vc->firstPoint = pi;
      vc->pointCount = m.pointCount;
      pc->localInvInertiaA = bodyA->inverseInertia;
      pc->localInvInertiaB = bodyB->inverseInertia;
      pc->normal = n;
      pc->masses = vc->masses;
      pc->islandIndexA = ia;
      pc->islandIndexB = ib;
      pc->firstPoint = pi;
      pc->pointCount = soft ? 0 : m.pointCount;
      wqVector sum = wqVec_Zero();
      for (int32_t j = 0; j < m.pointCount; j++, pi++) {
        wqContactSolver_InitPoint(b, m.points[j], n, soft, contact->restitution, solver->reports, data,
                                  &solver->velocityPoints[pi], &solver->positionPoints[pi], &b);
        sum = sum + m.points[j].position;
      }
      wqContactSolver_InitFriction(vc, m, sum, contact->friction, contact->rollingResistance, data, &b);
      const wqContactVelocityPoint* rows = &solver->velocityPoints[vc->firstPoint];
      vc->block = !soft && m.pointCount >= 2 &&
                  wqContactSolver_InitBlock(rows, m.pointCount, b.invMassA + b.invMassB, 1.0f, 1.0f,
                                            vc->blockInverse);
      // With one body still or both of one mass the position metric is the velocity rows' times
      // that mass, and so is its inverse divided by it.
      float shared = b.massA == 0.0f ? b.massB : (b.massB == 0.0f || b.massB == b.massA ? b.massA : 0.0f);
      if (vc->block && shared > 0.0f) {
        pc->block = 1;
        for (int32_t j = 0; j < WQ_MANIFOLD_POINTS; j++) pc->blockInverse[j] = vc->blockInverse[j] * (1.0f / shared);
      } else {
        pc->block = !soft && m.pointCount >= 2 &&
                    wqContactSolver_InitBlock(rows, m.pointCount, b.massA * b.invMassA + b.massB * b.invMassB,
                                              b.massA, b.massB, pc->blockInverse);
      }
    }
    data->velocities[ia].v = b.vA;
    data->velocities[ia].w = b.wA;
    data->velocities[ib].v = b.vB;
    data->velocities[ib].w = b.wB;
  }
}

// |x| limited to limit (both squared tests as the clamps of the friction rows have them).
static wqVector wqVec_ClampToLength(const wqVector& x, float limit) {
  float ll = wqVec_LengthSq3(x);
  if (ll > limit * limit && ll > WQ_TAU) return x * (limit * wqFastRsqrt(ll));
  return x;
}

static __m128 wqSimd_MulAdd(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }

// The relative velocity of the two anchors along a row: (vB - vA).d + wB.rB - wA.rA.
static float wqContact_RowVelocity(__m128 dv, __m128 wA, __m128 wB, const wqVector& d,
                                   const wqVector& rA, const wqVector& rB) {
  __m128 m = _mm_mul_ps(dv, wqSimd_Load(d));
  m = wqSimd_MulAdd(wB, wqSimd_Load(rB), m);
  m = _mm_sub_ps(m, _mm_mul_ps(wA, wqSimd_Load(rA)));
  return wqSimd_Sum3(m);
}

void wqContactSolver_SolveVelocityConstraints(wqContactSolver* solver, wqSolverData* data) {
  for (int32_t ci = 0; ci < solver->constraintCount; ci++) {
    wqContactVelocityConstraint* vc = &solver->velocityConstraints[ci];
    wqSolverVelocity& sa = data->velocities[vc->islandIndexA];
    wqSolverVelocity& sb = data->velocities[vc->islandIndexB];
    __m128 vA = wqSimd_Load(sa.v), wA = wqSimd_Load(sa.w), vB = wqSimd_Load(sb.v), wB = wqSimd_Load(sb.w);
    __m128 invMassA = _mm_set1_ps(vc->masses.x), invMassB = _mm_set1_ps(vc->masses.y);
    wqContactVelocityPoint* points = &solver->velocityPoints[vc->firstPoint];
    const wqMat33& iA = vc->invInertiaA;
    const wqMat33& iB = vc->invInertiaB;

    float s = 0.0f;
    for (int32_t j = 0; j < vc->pointCount; j++) s += points[j].row.w;

    // Rolling resistance on the relative angular velocity. A row with no limit and no impulse
    // would add nothing; it is skipped (so is twist below).
    float rolling = vc->frictionLimits.z;
    if (rolling != 0.0f || wqVec_LengthSq3(vc->rollingImpulse) > 0.0f) {
      wqVector lambda = wqMat33_Mul(vc->rollingMass, wqVec_From(_mm_sub_ps(wA, wB)));
      wqVector next = wqVec_ClampToLength(wqVec_Xyz(vc->rollingImpulse + lambda), rolling * s);
      wqVector delta = next - vc->rollingImpulse;
      wA = _mm_sub_ps(wA, wqSimd_Load(wqMat33_Mul(iA, delta)));
      wB = _mm_add_ps(wB, wqSimd_Load(wqMat33_Mul(iB, delta)));
      vc->rollingImpulse = next;
    }

    // Friction at the anchor.
    {
      __m128 dv = _mm_sub_ps(vB, vA);
      float u1 = wqContact_RowVelocity(dv, wA, wB, vc->tangent1, vc->rAxT1, vc->rBxT1);
      float u2 = wqContact_RowVelocity(dv, wA, wB, vc->tangent2, vc->rAxT2, vc->rBxT2);
      const wqVector& fm = vc->frictionMass;
      float old1 = vc->frictionImpulses.x, old2 = vc->frictionImpulses.y;
      float new1 = old1 - (fm.x * u1 + fm.y * u2);
      float new2 = old2 - (fm.z * u2 + fm.y * u1);
      float limit = vc->frictionLimits.x * s;
      float ll = new1 * new1 + new2 * new2;
      if (ll > limit * limit && ll > WQ_TAU) {
        float k = limit * wqFastRsqrt(ll);
        new1 *= k;
        new2 *= k;
      }
      __m128 d1 = _mm_set1_ps(new1 - old1), d2 = _mm_set1_ps(new2 - old2);
      __m128 p = wqSimd_MulAdd(wqSimd_Load(vc->tangent1), d1, _mm_mul_ps(wqSimd_Load(vc->tangent2), d2));
      vA = _mm_sub_ps(vA, _mm_mul_ps(p, invMassA));
      vB = wqSimd_MulAdd(p, invMassB, vB);
      wA = _mm_sub_ps(wA, wqSimd_MulAdd(wqSimd_Load(vc->iArAxT1), d1, _mm_mul_ps(wqSimd_Load(vc->iArAxT2), d2)));
      wB = _mm_add_ps(wB, wqSimd_MulAdd(wqSimd_Load(vc->iBrBxT1), d1, _mm_mul_ps(wqSimd_Load(vc->iBrBxT2), d2)));
      vc->frictionImpulses.x = new1;
      vc->frictionImpulses.y = new2;
    }

    // Twist about the normal.
    __m128 n = wqSimd_Load(vc->normal);
    float twistLimit = vc->frictionLimits.y * s;
    float twist = vc->frictionImpulses.z;
    if (twistLimit != 0.0f || twist != 0.0f) {
      float next = twist - vc->frictionMass.w * wqSimd_Sum3(_mm_mul_ps(_mm_sub_ps(wB, wA), n));
      next = wqMaxf(-twistLimit, wqMinf(next, twistLimit));
      __m128 delta = _mm_set1_ps(next - twist);
      wA = _mm_sub_ps(wA, _mm_mul_ps(wqSimd_Load(vc->iAn), delta));
      wB = wqSimd_MulAdd(wqSimd_Load(vc->iBn), delta, wB);
      vc->frictionImpulses.z = next;
    }

    // Non-penetration: the manifold's rows at once while they all push, else point by point.
    float next[WQ_MANIFOLD_POINTS];
    bool together = vc->block != 0;
    if (together) {
      float error[WQ_MANIFOLD_POINTS] = {};
      __m128 dv = _mm_sub_ps(vB, vA);
      for (int32_t j = 0; j < vc->pointCount; j++) {
        error[j] = wqContact_RowVelocity(dv, wA, wB, vc->normal, points[j].rAxN, points[j].rBxN) + points[j].row.z;
      }
      // The inverse is symmetric: its rows weighted by the errors sum to the impulses' change.
      __m128 change = _mm_setzero_ps();
      for (int32_t j = 0; j < vc->pointCount; j++) {
        change = wqSimd_MulAdd(wqSimd_Load(vc->blockInverse[j]), _mm_set1_ps(error[j]), change);
      }
      float changes[WQ_MANIFOLD_POINTS];
      _mm_storeu_ps(changes, change);
      for (int32_t j = 0; j < vc->pointCount; j++) {
        next[j] = points[j].row.w - changes[j];
        together = together && next[j] >= 0.0f;
      }
    }
    for (int32_t j = 0; j < vc->pointCount; j++) {
      wqContactVelocityPoint& p = points[j];
      float old = p.row.w;
      if (!together) {
        float vn = wqContact_RowVelocity(_mm_sub_ps(vB, vA), wA, wB, vc->normal, p.rAxN, p.rBxN);
        next[j] = wqMaxf(old - p.row.x * (vn + p.row.z + p.row.y * old), 0.0f);
      }
      __m128 delta = _mm_set1_ps(next[j] - old);
      __m128 dn = _mm_mul_ps(n, delta);
      vA = _mm_sub_ps(vA, _mm_mul_ps(dn, invMassA));
      vB = wqSimd_MulAdd(dn, invMassB, vB);
      wA = _mm_sub_ps(wA, _mm_mul_ps(wqSimd_Load(p.iArAxN), delta));
      wB = wqSimd_MulAdd(wqSimd_Load(p.iBrBxN), delta, wB);
      p.row.w = next[j];
    }
    wqSimd_Store(&sa.v, vA);
    wqSimd_Store(&sa.w, wA);
    wqSimd_Store(&sb.v, vB);
    wqSimd_Store(&sb.w, wB);
  }
}

void wqContactSolver_StoreImpulses(wqContactSolver* solver) {
  for (int32_t ci = 0; ci < solver->constraintCount; ci++) {
    const wqContactVelocityConstraint* vc = &solver->velocityConstraints[ci];
    wqManifold* m = vc->manifold;
    for (int32_t j = 0; j < vc->pointCount; j++) {
      m->points[j].normalImpulse = solver->velocityPoints[vc->firstPoint + j].row.w;
    }
    m->frictionImpulse =
        wqVec_Xyz(vc->tangent1 * vc->frictionImpulses.x + vc->tangent2 * vc->frictionImpulses.y);
    m->twistImpulse = vc->frictionImpulses.z;
    m->rollingImpulse = vc->rollingImpulse;
  }
}

// I v for a symmetric tensor given by its three vectors.
static __m128 wqSimd_MatMul(const wqMat33& m, __m128 v) {
  __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
  __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  return wqSimd_MulAdd(wqSimd_Load(m.ez), z,
                       wqSimd_MulAdd(wqSimd_Load(m.ey), y, _mm_mul_ps(wqSimd_Load(m.ex), x)));
}

// A body's share of position impulses: its centre moves by their sum (scaled by mass x inverse
// mass) and it turns by mass x inverse inertia (in its own frame) x the sum of their moments.
static void wqContact_MoveBodyBy(__m128* c, __m128* q, __m128 impulse, __m128 moment, float invMass,
                                 float mass, const wqMat33& localInvInertia, float sign) {
  *c = wqVec_MaskXyz(wqSimd_MulAdd(impulse, _mm_set1_ps(sign * invMass * mass), *c));
  __m128 local = wqSimd_QuatRotate(wqSimd_QuatConjugate(*q), moment);
  __m128 omega = _mm_mul_ps(wqSimd_MatMul(localInvInertia, local), _mm_set1_ps(mass));
  *q = wqSimd_QuatNormalizeFast(wqSimd_QuatSpin(*q, omega, 0.5f * sign, true));
}

// One body's share of a position impulse: its centre moves by the impulse (scaled by mass x
// inverse mass) and it turns by mass x inverse inertia (in its own frame) x (r x impulse).
static void wqContact_MoveBody(__m128* c, __m128* q, __m128 r, __m128 impulse, float invMass,
                               float mass, const wqMat33& localInvInertia, float sign) {
  wqContact_MoveBodyBy(c, q, impulse, wqSimd_Cross(r, impulse), invMass, mass, localInvInertia, sign);
}

// One position pass over a rigid manifold of two or more points as one block: the impulses that
// bring every point's corrected separation to its target together, from the same poses, by the
// inverse set up with the velocity rows. Point by point, the corners of a face each turn the
// body a little and one way, so a column of boxes leans further every step until it topples.
// False, with nothing moved, when the block would pull at a point; the caller then goes point
// by point.
static bool wqContactSolver_SolvePositionBlock(const wqContactPositionConstraint* pc,
                                               const wqContactPositionPoint* points, const wqVector& beta,
                                               float maxCorrection, __m128* cA, __m128* qA, __m128* cB,
                                               __m128* qB, float* minSeparation) {
  int32_t count = pc->pointCount;
  __m128 n = wqSimd_Load(pc->normal);
  __m128 rA[WQ_MANIFOLD_POINTS], rB[WQ_MANIFOLD_POINTS];
  float correction[WQ_MANIFOLD_POINTS] = {};
  float deepest = 0.0f;
  for (int32_t j = 0; j < count; j++) {
    const wqContactPositionPoint& p = points[j];
    rA[j] = wqSimd_QuatRotate(*qA, wqSimd_Load(p.localAnchorA));
    rB[j] = wqSimd_QuatRotate(*qB, wqSimd_Load(p.localAnchorB));
    __m128 gap = _mm_sub_ps(_mm_add_ps(*cB, rB[j]), _mm_add_ps(*cA, rA[j]));
    float sep = wqSimd_Sum3(_mm_mul_ps(gap, n)) + p.separation;
    deepest = wqMinf(deepest, sep);
    correction[j] = -wqMaxf(wqMinf(beta.x * (sep + WQ_LINEAR_SLOP), 0.0f), -maxCorrection);
  }
  *minSeparation = wqMinf(*minSeparation, deepest);
  // No point deeper than the slop: nothing to move.
  __m128 c = _mm_loadu_ps(correction);
  if (_mm_movemask_ps(_mm_cmpneq_ps(c, _mm_setzero_ps())) == 0) return true;
  __m128 impulse = _mm_setzero_ps(), momentA = _mm_setzero_ps(), momentB = _mm_setzero_ps();
  for (int32_t j = 0; j < count; j++) {
    float lambda = wqSimd_Sum4(_mm_mul_ps(wqSimd_Load(pc->blockInverse[j]), c));
    if (!(lambda >= 0.0f)) return false;
    __m128 pj = _mm_mul_ps(n, _mm_set1_ps(lambda));
    impulse = _mm_add_ps(impulse, pj);
    momentA = _mm_add_ps(momentA, wqSimd_Cross(rA[j], pj));
    momentB = _mm_add_ps(momentB, wqSimd_Cross(rB[j], pj));
  }
  float invMassA = pc->masses.x, invMassB = pc->masses.y;
  float massA = pc->masses.z, massB = pc->masses.w;
  if (massA > 0.0f) wqContact_MoveBodyBy(cA, qA, impulse, momentA, invMassA, massA, pc->localInvInertiaA, -1.0f);
  if (massB > 0.0f) wqContact_MoveBodyBy(cB, qB, impulse, momentB, invMassB, massB, pc->localInvInertiaB, 1.0f);
  return true;
}

// One position pass over one manifold; its deepest separation at the poses it started from
// goes into *minSeparation. Inlined: the island solve's position loop is hot.
[[gnu::always_inline]] static inline void wqContactSolver_SolvePositionOne(const wqContactPositionConstraint* pc,
                                             const wqContactPositionPoint* points, wqSolverData* data,
                                             const wqVector& beta, float maxCorrection, float* minSeparation) {
  wqSolverPosition& pa = data->positions[pc->islandIndexA];
  wqSolverPosition& pb = data->positions[pc->islandIndexB];
  __m128 cA = wqSimd_Load(pa.c), cB = wqSimd_Load(pb.c);
  __m128 qA = wqSimd_LoadQuat(pa.q), qB = wqSimd_LoadQuat(pb.q);
  float invMassA = pc->masses.x, invMassB = pc->masses.y;
  float massA = pc->masses.z, massB = pc->masses.w;
  __m128 n = wqSimd_Load(pc->normal);
  bool together = pc->block &&
                  wqContactSolver_SolvePositionBlock(pc, points, beta, maxCorrection, &cA, &qA, &cB, &qB,
                                                     minSeparation);
  for (int32_t j = 0; j < pc->pointCount && !together; j++) {
    const wqContactPositionPoint& p = points[j];
    __m128 rA = wqSimd_QuatRotate(qA, wqSimd_Load(p.localAnchorA));
    __m128 rB = wqSimd_QuatRotate(qB, wqSimd_Load(p.localAnchorB));
    __m128 gap = _mm_sub_ps(_mm_add_ps(cB, rB), _mm_add_ps(cA, rA));
    float sep = wqSimd_Sum3(_mm_mul_ps(gap, n)) + p.separation;
    *minSeparation = wqMinf(*minSeparation, sep);
    float c = wqMaxf(wqMinf(beta.x * (sep + WQ_LINEAR_SLOP), 0.0f), -maxCorrection);
    if (c == 0.0f) {
      // A point within the slop moves nothing, but a move renormalises the rotation and the
      // next points start from that: so does this.
      if (massA > 0.0f) qA = wqSimd_QuatNormalizeFast(qA);
      if (massB > 0.0f) qB = wqSimd_QuatNormalizeFast(qB);
      continue;
    }
    __m128 impulse = _mm_mul_ps(n, _mm_set1_ps(-c * p.positionMass));
    // Bodies of mass 0 (static, kinematic) do not move; their steps would be zero.
    if (massA > 0.0f) wqContact_MoveBody(&cA, &qA, rA, impulse, invMassA, massA, pc->localInvInertiaA, -1.0f);
    if (massB > 0.0f) wqContact_MoveBody(&cB, &qB, rB, impulse, invMassB, massB, pc->localInvInertiaB, 1.0f);
  }
  wqSimd_Store(&pa.c, cA);
  _mm_store_ps(&pa.q.x, qA);
  wqSimd_Store(&pb.c, cB);
  _mm_store_ps(&pb.q.x, qB);
}

bool wqContactSolver_SolvePositionConstraints(wqContactSolver* solver, wqSolverData* data,
                                              const wqVector& beta, float maxCorrection) {
  float minSeparation = 0.0f;
  for (int32_t ci = 0; ci < solver->constraintCount; ci++) {
    const wqContactPositionConstraint* pc = &solver->positionConstraints[ci];
    if (pc->pointCount == 0) continue;
    wqContactSolver_SolvePositionOne(pc, &solver->positionPoints[pc->firstPoint], data, beta, maxCorrection,
                                     &minSeparation);
  }
  return minSeparation >= -1.5f * WQ_LINEAR_SLOP;
}

// A manifold between a moving body and one that does not move.
static bool wqContact_IsGround(const wqContactPositionConstraint* pc) {
  return pc->pointCount > 0 && (pc->masses.z > 0.0f) != (pc->masses.w > 0.0f);
}

// The deepest separation of a manifold's points at the solver's poses.
static float wqContact_Deepest(const wqContactPositionConstraint* pc, const wqContactPositionPoint* points,
                               const wqSolverData* data) {
  const wqSolverPosition& pa = data->positions[pc->islandIndexA];
  const wqSolverPosition& pb = data->positions[pc->islandIndexB];
  float deepest = WQ_FLT_MAX;
  for (int32_t j = 0; j < pc->pointCount; j++) {
    wqVector gap = wqVec_Xyz(pb.c + wqQuat_Rotate(pb.q, points[j].localAnchorB) - pa.c -
                             wqQuat_Rotate(pa.q, points[j].localAnchorA));
    deepest = wqMinf(deepest, wqVec_Dot3(gap, pc->normal) + points[j].separation);
  }
  return deepest;
}

float wqContactSolver_DeepestGround(const wqContactSolver* solver, const wqSolverData* data) {
  float deepest = WQ_FLT_MAX;
  for (int32_t ci = 0; ci < solver->constraintCount; ci++) {
    const wqContactPositionConstraint* pc = &solver->positionConstraints[ci];
    if (wqContact_IsGround(pc)) {
      deepest = wqMinf(deepest, wqContact_Deepest(pc, &solver->positionPoints[pc->firstPoint], data));
    }
  }
  return deepest;
}

bool wqContactSolver_FindGround(const wqContactSolver* solver, const wqSolverData* data, const float* depth,
                                int16_t* level) {
  bool deep = false;
  for (int32_t ci = 0; ci < solver->constraintCount; ci++) {
    const wqContactPositionConstraint* pc = &solver->positionConstraints[ci];
    if (!wqContact_IsGround(pc)) continue;
    int32_t moving = pc->masses.z > 0.0f ? pc->islandIndexA : pc->islandIndexB;
    float sep = wqContact_Deepest(pc, &solver->positionPoints[pc->firstPoint], data);
    deep = deep || sep < -depth[moving];
    // A point ahead not reached yet holds nothing up.
    if (sep < 2.0f * WQ_LINEAR_SLOP) level[moving] = 0;
  }
  return deep;
}

void wqContactSolver_SolveGroundPositions(wqContactSolver* solver, wqSolverData* data) {
  const wqVector full = wqVec_Splat(1.0f);
  float deepest = WQ_FLT_MAX;
  for (int32_t ci = 0; ci < solver->constraintCount; ci++) {
    const wqContactPositionConstraint* pc = &solver->positionConstraints[ci];
    if (wqContact_IsGround(pc)) {
      wqContactSolver_SolvePositionOne(pc, &solver->positionPoints[pc->firstPoint], data, full, WQ_FLT_MAX,
                                       &deepest);
    }
  }
}

void wqIsland_ReportContacts(wqIsland* island) {
  wqContactListener* listener = island->contactListener;
  if (!listener) return;
  const wqContactSolver* solver = &island->contactSolver;
  for (int32_t ci = 0; ci < solver->constraintCount; ci++) {
    const wqContactVelocityConstraint* vc = &solver->velocityConstraints[ci];
    const wqManifold* m = vc->manifold;
    wqContactReport report = {};
    for (int32_t j = 0; j < vc->pointCount; j++) {
      const wqContactVelocityPoint& vp = solver->velocityPoints[vc->firstPoint + j];
      wqContactReportPoint& rp = report.points[j];
      rp.position = m->points[j].position;
      rp.key = m->points[j].key;
      rp.approachVelocity = vp.report.y;
      rp.tangentialSpeed = vp.report.z;
      rp.normalImpulse = vp.row.w;
      rp.flags = static_cast<uint8_t>((vp.report.x != 0.0f ? WQ_REPORT_POINT_NEW : 0) |
                                      (wqContactKey_TypeA(rp.key) == WQ_FEATURE_EDGE ? WQ_REPORT_POINT_EDGE : 0));
    }
    report.normal = vc->normal;
    report.anchor = vc->anchor;
    report.frictionImpulse = m->frictionImpulse;
    const wqFixture& fa = island->fixtures[vc->fixtureA];
    const wqFixture& fb = island->fixtures[vc->fixtureB];
    report.fixtureA = {static_cast<uint32_t>(vc->fixtureA), fa.generation, island->world};
    report.fixtureB = {static_cast<uint32_t>(vc->fixtureB), fb.generation, island->world};
    report.count = static_cast<uint32_t>(vc->pointCount);
    listener->OnContact(&report);
  }
}
