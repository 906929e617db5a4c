// The weld joint: locks all six relative degrees of freedom. The rotation lock and the point
// lock are separate three-axis blocks, each rigid or a spring given by a frequency and a
// damping ratio; the position step corrects only the rigid ones.
#include "physics/kestrel/wq_joint_local.h"

void wqWeldJoint_Init(wqWeldJoint* j, const wqJointDef& def) {
  const wqWeldJointDef& d = def.weld;
  j->localFrameA = d.localFrameA;
  j->localAnchorA = d.localAnchorA;
  j->localFrameB = d.localFrameB;
  j->localAnchorB = d.localAnchorB;
  j->angularFrequencyHz = d.angularFrequencyHz;
  j->angularDampingRatio = d.angularDampingRatio;
  j->linearFrequencyHz = d.linearFrequencyHz;
  j->linearDampingRatio = d.linearDampingRatio;
  j->angularImpulse = j->linearImpulse = wqVec_Zero();
}

// B's frame rotation relative to A's, the short way round, as a world rotation vector.
static wqVector wqWeldJoint_RotationError(const wqWeldJoint* j, const wqQuat& qA, const wqQuat& qB) {
  wqQuat frameA = wqQuat_Mul(qA, j->localFrameA);
  wqQuat rel = wqQuat_Mul(wqQuat_Conjugate(frameA), wqQuat_Mul(qB, j->localFrameB));
  if (rel.w < 0.0f) rel = wqQuat_Negate(rel);
  return wqQuat_Rotate(frameA, wqVec(2.0f * rel.x, 2.0f * rel.y, 2.0f * rel.z));
}

// Makes a block of matrix k soft per axis: softness and bias of a spring on the error e, and the
// block's mass becomes (K + diag(softness))^-1. A rigid block keeps inverse(K) and no terms.
static void wqWeld_Soften(const wqMat33& k, const wqVector& e, float frequencyHz, float dampingRatio,
                          float h, wqMat33* mass, wqVector* softness, wqVector* bias) {
  *mass = wqMat33_GetInverse(k);
  *softness = *bias = wqVec_Zero();
  if (!(frequencyHz > 0.0f)) return;
  float omega = WQ_JOINT_TWO_PI * frequencyHz;
  const float diag[3] = {mass->ex.x, mass->ey.y, mass->ez.z};
  float gamma[3], b[3];
  const float err[3] = {e.x, e.y, e.z};
  for (int i = 0; i < 3; i++) {
    float stiffness = omega * omega * diag[i];
    gamma[i] = wqFastRecip(h * (2.0f * diag[i] * dampingRatio * omega + h * stiffness));
    // The spring pulls the error back: a positive error asks for a negative relative velocity.
    b[i] = err[i] * gamma[i] * h * stiffness;
  }
  *softness = wqVec(gamma[0], gamma[1], gamma[2]);
  *bias = wqVec(b[0], b[1], b[2]);
  wqMat33 soft = k;
  soft.ex.x += gamma[0];
  soft.ey.y += gamma[1];
  soft.ez.z += gamma[2];
  *mass = wqMat33_GetInverse(soft);
}

void wqWeldJoint_Prepare(wqWeldJoint* j, wqBody* bodyA, wqBody* bodyB, wqJoint* joint,
                         wqSolverData* data) {
  j->localCentreA = bodyA->localCenter;
  j->localCentreB = bodyB->localCenter;
  const wqSolverPosition& pA = data->positions[joint->solverIndexA];
  const wqSolverPosition& pB = data->positions[joint->solverIndexB];
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  float h = data->h.x;
  wqVector rA = wqJoint_Arm(pA.q, j->localAnchorA, j->localCentreA);
  wqVector rB = wqJoint_Arm(pB.q, j->localAnchorB, j->localCentreB);
  j->crossA = wqMat33_Cross(rA);
  j->crossB = wqMat33_Cross(rB);
  wqMat33 iCrossA = wqMat33_MulMat(iA, j->crossA), iCrossB = wqMat33_MulMat(iB, j->crossB);

  wqWeld_Soften(wqMat33_Add(iA, iB), wqWeldJoint_RotationError(j, pA.q, pB.q), j->angularFrequencyHz,
                j->angularDampingRatio, h, &j->angularMass, &j->angularSoftness, &j->angularBias);
  wqVector separation = wqVec_Xyz((pB.c + rB) - (pA.c + rA));
  wqMat33 point =
      wqJoint_PointMatrix(joint->invMassA, joint->invMassB, j->crossA, iCrossA, j->crossB, iCrossB);
  wqWeld_Soften(point, separation, j->linearFrequencyHz, j->linearDampingRatio, h, &j->linearMass,
                &j->linearSoftness, &j->linearBias);

  if (!data->warmStarting) {
    j->angularImpulse = j->linearImpulse = wqVec_Zero();
    return;
  }
  j->angularImpulse = wqVec_Mul(j->angularImpulse, data->dtRatio);
  j->linearImpulse = wqVec_Mul(j->linearImpulse, data->dtRatio);
  wqJointVelocities v(joint, data);
  v.ApplyAngular(iA, iB, j->angularImpulse);
  wqJoint_ApplyPoint(&v, joint, iCrossA, iCrossB, j->linearImpulse);
  v.Store();
}

void wqWeldJoint_SolveVelocity(wqWeldJoint* j, wqSolverData* data, wqJoint* joint) {
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  wqJointVelocities v(joint, data);
  wqVector cdot = v.wB - v.wA + j->angularBias + wqVec_Mul(j->angularSoftness, j->angularImpulse);
  wqVector lambda = -wqMat33_Mul(j->angularMass, cdot);
  j->angularImpulse = j->angularImpulse + lambda;
  v.ApplyAngular(iA, iB, lambda);

  cdot = wqJoint_PointCdot(v, j->crossA, j->crossB) + j->linearBias +
         wqVec_Mul(j->linearSoftness, j->linearImpulse);
  lambda = -wqMat33_Mul(j->linearMass, cdot);
  j->linearImpulse = j->linearImpulse + lambda;
  v.vA = v.vA - lambda * joint->invMassA;
  v.wA = v.wA - wqMat33_Mul(iA, wqMat33_Mul(j->crossA, lambda));
  v.vB = v.vB + lambda * joint->invMassB;
  v.wB = v.wB + wqMat33_Mul(iB, wqMat33_Mul(j->crossB, lambda));
  v.Store();
}

void wqWeldJoint_SolvePosition(wqWeldJoint* j, wqSolverData* data, wqJoint* joint) {
  wqJointPositions p(joint, data);
  if (!(j->angularFrequencyHz > 0.0f)) {
    wqVector e = wqWeldJoint_RotationError(j, p.qA, p.qB);
    wqVector turn = -wqMat33_Solve33Clean(wqMat33_Add(p.iA, p.iB), e);
    // c turns A by -IA c and B by +IB c.
    p.TurnAngular(turn, turn);
    p.Refresh();
  }
  if (!(j->linearFrequencyHz > 0.0f)) {
    wqJoint_SolvePointPosition(&p, j->localAnchorA, j->localCentreA, j->localAnchorB, j->localCentreB);
  }
  p.Store();
}
