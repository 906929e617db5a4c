// The spherical joint: a ball and socket that keeps two anchors together and leaves the relative
// rotation free, optionally resisted by an angular friction of bounded torque.
#include "physics/kestrel/wq_joint_local.h"

// The accumulated impulses start at zero because the first warm start reads them. The local
// centres are placeholders until the velocity constraints are initialised.
void wqSphericalJoint_Init(wqSphericalJoint* j, const wqJointDef& def) {
  j->localAnchorA = def.spherical.localAnchorA;
  j->localAnchorB = def.spherical.localAnchorB;
  j->maxFrictionTorque = def.spherical.maxFrictionTorque;
  j->localCentreA = j->localCentreB = wqVec_Zero();
  j->pointImpulse = wqVec_Zero();
  j->frictionImpulse = wqVec_Zero();
}

void wqSphericalJoint_InitVelocityConstraints(wqSphericalJoint* j, wqBody* bodyA, wqBody* bodyB,
                                              wqJoint* joint, wqSolverData* data) {
  // The centres are cached here for the position solve, which is given no bodies, so this call has
  // to come first.
  j->localCentreA = bodyA->localCenter;
  j->localCentreB = bodyB->localCenter;
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  wqMat33 iCrossA, iCrossB;
  j->pointMass = wqJoint_InitPointBlock(joint, bodyA->rotation, j->localAnchorA, j->localCentreA,
                                        bodyB->rotation, j->localAnchorB, j->localCentreB, iA, iB, &j->crossA,
                                        &iCrossA, &j->crossB, &iCrossB);
  if (j->maxFrictionTorque > 0.0f) {
    // The inverse of the summed inertias turns a relative spin into the impulse that stops it. It
    // is only filled, and later only read, while friction is on.
    j->frictionMass = wqMat33_GetInverse(wqMat33_Add(iA, iB));
  } else {
    // Clears what friction had gathered, so that the warm start below does not apply it after
    // friction was switched off.
    j->frictionImpulse = wqVec_Zero();
  }
  if (!data->warmStarting) {
    j->pointImpulse = j->frictionImpulse = wqVec_Zero();
    return;
  }
  // Impulses grow with the step length, so last step's values are rescaled by dtRatio before they
  // are applied as a first guess.
  j->pointImpulse = wqVec_Mul(j->pointImpulse, data->dtRatio);
  j->frictionImpulse = wqVec_Mul(j->frictionImpulse, data->dtRatio);
  wqJointVelocities v(joint, data);
  wqJoint_ApplyPoint(&v, joint, iCrossA, iCrossB, j->pointImpulse);
  v.ApplyAngular(iA, iB, j->frictionImpulse);
  v.Store();
}

void wqSphericalJoint_SolveVelocityConstraints(wqSphericalJoint* j, wqSolverData* data, wqJoint* joint) {
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  wqJointVelocities v(joint, data);
  wqVector lambda = -wqMat33_Mul(j->pointMass, wqJoint_PointCdot(v, j->crossA, j->crossB));
  j->pointImpulse = j->pointImpulse + lambda;
  v.vA = v.vA - lambda * joint->invMassA;
  v.wA = v.wA - wqMat33_Mul(iA, wqMat33_Mul(j->crossA, lambda));
  v.vB = v.vB + lambda * joint->invMassB;
  v.wB = v.wB + wqMat33_Mul(iB, wqMat33_Mul(j->crossB, lambda));
  if (j->maxFrictionTorque > 0.0f) {
    // Friction reads the angular velocities already changed by the point impulse above.
    wqVector next = j->frictionImpulse + wqMat33_Mul(j->frictionMass, v.wA - v.wB);
    // The limit applies to the accumulated impulse, not to this iteration's change, so later
    // iterations can take back an earlier excess. A torque of 12 over a step of 1/60 allows 0.2 in
    // total.
    next = wqJoint_ClampLength(next, j->maxFrictionTorque * data->h.x);
    wqVector change = wqVec_Xyz(next - j->frictionImpulse);
    j->frictionImpulse = wqVec_Xyz(next);
    v.ApplyAngular(iA, iB, change);
  }
  v.Store();
}

void wqSphericalJoint_SolvePositionConstraints(wqSphericalJoint* j, wqSolverData* data, wqJoint* joint) {
  wqJointPositions p(joint, data);
  wqJoint_SolvePointPosition(&p, j->localAnchorA, j->localCentreA, j->localAnchorB, j->localCentreB);
  p.Store();
}
