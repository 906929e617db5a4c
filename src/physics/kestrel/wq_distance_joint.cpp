// The distance joint (a rigid rod between two anchors that pushes and pulls) and the mouse joint
// (a soft, force-limited spring pulling an anchor of body B towards a world point).
#include "physics/kestrel/wq_joint_local.h"

// The length and impulse are splatted, and the solver reads them through the x lane. The impulse
// must start at zero because the first velocity set-up may apply it as a warm start.
void wqDistanceJoint_Init(wqDistanceJoint* j, const wqJointDef& def) {
  j->localAnchorA = def.distance.localAnchorA;
  j->localAnchorB = def.distance.localAnchorB;
  j->length = wqVec_Splat(def.distance.length);
  j->impulse = wqVec_Zero();
}

// An impulse along the rod: P = lambda u on both anchors.
static void wqDistanceJoint_Apply(const wqDistanceJoint* j, const wqJoint* joint, wqJointVelocities* v,
                                  float lambda) {
  // A positive lambda drives the anchors apart and a negative one draws them together. iAxU and
  // iBxU already include the inverse inertia, so the spin change needs only the scale.
  wqVector p = j->u * lambda;
  v->vA = v->vA - p * joint->invMassA;
  v->wA = v->wA - j->iAxU * lambda;
  v->vB = v->vB + p * joint->invMassB;
  v->wB = v->wB + j->iBxU * lambda;
}

void wqDistanceJoint_InitVelocityConstraints(wqDistanceJoint* j, wqBody* bodyA, wqBody* bodyB,
                                             wqJoint* joint, wqSolverData* data) {
  // Saved here because the position solve is not given the bodies.
  j->localCentreA = bodyA->localCenter;
  j->localCentreB = bodyB->localCenter;
  const wqSolverPosition& pA = data->positions[joint->solverIndexA];
  const wqSolverPosition& pB = data->positions[joint->solverIndexB];
  wqVector rA = wqJoint_Arm(pA.q, j->localAnchorA, j->localCentreA);
  wqVector rB = wqJoint_Arm(pB.q, j->localAnchorB, j->localCentreB);
  wqVector u = wqVec_Xyz((pB.c - pA.c) + rB - rA);
  if (wqVec_LengthSq3(u) > WQ_JOINT_LINEAR_SLOP_SQ) {
    const wqMat33& iA = wqJoint_InertiaA(joint, data);
    const wqMat33& iB = wqJoint_InertiaB(joint, data);
    j->u = wqVec_NormalizeFast3(u);
    j->rAxU = wqVec_Cross(rA, j->u);
    j->rBxU = wqVec_Cross(rB, j->u);
    j->iAxU = wqMat33_Mul(iA, j->rAxU);
    j->iBxU = wqMat33_Mul(iB, j->rBxU);
    // k is the change in separation speed along u per unit of impulse, and its inverse is the
    // row's effective mass. With both inverse masses 1 and both arms parallel to the rod, the
    // cross products vanish, k is 2 and the mass is 0.5.
    float k = joint->invMassA + joint->invMassB + wqVec_Dot3(j->rAxU, j->iAxU) + wqVec_Dot3(j->rBxU, j->iBxU);
    j->mass = wqVec_Splat(wqFastRecip(k));
  } else {
    // The anchors nearly coincide: no direction to hold, so the row is inert for the step.
    j->u = j->rAxU = j->rBxU = j->iAxU = j->iBxU = j->mass = wqVec_Zero();
  }
  // The velocity solve adds to the stored impulse, so without warm starting it has to be cleared
  // each step.
  if (!data->warmStarting) {
    j->impulse = wqVec_Zero();
    return;
  }
  // The old impulse is rescaled by dtRatio and then applied along this step's u, so the direction
  // must be rebuilt first.
  j->impulse = wqVec_Mul(j->impulse, data->dtRatio);
  wqJointVelocities v(joint, data);
  wqDistanceJoint_Apply(j, joint, &v, j->impulse.x);
  v.Store();
}

void wqDistanceJoint_SolveVelocityConstraints(wqDistanceJoint* j, wqSolverData* data, wqJoint* joint) {
  wqJointVelocities v(joint, data);
  float cdot = wqVec_Dot3(j->u, v.vB - v.vA) + wqVec_Dot3(j->rBxU, v.wB) - wqVec_Dot3(j->rAxU, v.wA);
  // cdot is the speed at which the anchors separate. With a mass of 0.5 and cdot of 2, lambda is
  // -1, which cancels the motion. The total is not clamped, so the rod resists both stretch and
  // compression.
  float lambda = -j->mass.x * cdot;
  j->impulse = j->impulse + wqVec_Splat(lambda);
  wqDistanceJoint_Apply(j, joint, &v, lambda);
  v.Store();
}

void wqDistanceJoint_SolvePositionConstraints(wqDistanceJoint* j, wqSolverData* data, wqJoint* joint) {
  // Arms, direction and mass are rebuilt from the current positions, since the values from the
  // velocity set-up are out of date once the bodies have moved.
  wqJointPositions p(joint, data);
  wqVector rA = wqJoint_Arm(p.qA, j->localAnchorA, j->localCentreA);
  wqVector rB = wqJoint_Arm(p.qB, j->localAnchorB, j->localCentreB);
  wqVector d = wqVec_Xyz((p.cB + rB) - (p.cA + rA));
  float len = wqVec_Length3(d);
  if (len < WQ_JOINT_LINEAR_SLOP) return;
  wqVector u = wqVec_NormalizeFast3(d);
  wqVector rAxU = wqVec_Cross(rA, u), rBxU = wqVec_Cross(rB, u);
  float k = joint->invMassA + joint->invMassB + wqVec_Dot3(rAxU, wqMat33_Mul(p.iA, rAxU)) +
            wqVec_Dot3(rBxU, wqMat33_Mul(p.iB, rBxU));
  // This overwrites the velocity row's mass, so the velocity set-up must run again before the next
  // velocity solve.
  j->mass = wqVec_Splat(wqFastRecip(k));
  // With a length of 2, a distance of 2.5 and a mass of 0.5, lambda is -0.25. Two bodies of
  // inverse mass 1 then each move 0.25 inwards, closing the whole error.
  float lambda = -j->mass.x * (len - j->length.x);
  wqVector impulse = u * lambda;
  p.cA = wqVec_Xyz(p.cA - impulse * joint->invMassA);
  p.cB = wqVec_Xyz(p.cB + impulse * joint->invMassB);
  p.TurnAngular(rAxU * lambda, rBxU * lambda);
  p.Store();
}

void wqMouseJoint_Init(wqMouseJoint* j, const wqJointDef& def) {
  j->target = def.mouse.target;
  j->localAnchorB = def.mouse.localAnchorB;
  j->maxForce = def.mouse.maxForce;
  j->frequencyHz = def.mouse.frequencyHz;
  j->dampingRatio = def.mouse.dampingRatio;
  j->impulse = wqVec_Zero();
  j->bias = wqVec_Zero();
  j->gamma = 0.0f;
}

void wqMouseJoint_InitVelocityConstraints(wqMouseJoint* j, wqBody* bodyB, wqJoint* joint,
                                          wqSolverData* data) {
  float h = data->h.x;
  float m = bodyB->mass;
  float omega = WQ_JOINT_TWO_PI * j->frequencyHz;
  float d = 2.0f * m * j->dampingRatio * omega;
  float k = m * omega * omega;
  // Stiffness k and damping d become a softness gamma and a position gain beta, both dependent on
  // the step. For m = 1, omega = 10, a damping ratio of 0.5 and h = 0.01, d is 10, k is 100, and
  // gamma and beta are both about 9.09. A frequency of zero leaves both at zero, so the row only
  // opposes the anchor's velocity.
  float gamma = h * (d + h * k);
  if (gamma > 0.0f) gamma = 1.0f / gamma;
  j->gamma = gamma;
  float beta = h * k * gamma;
  wqVector anchor = wqQuat_Rotate(bodyB->rotation, j->localAnchorB) + wqVec_Xyz(bodyB->position);
  j->bias = wqVec_Xyz(j->target - anchor) * beta;

  wqVector rB = wqJoint_Arm(bodyB->rotation, j->localAnchorB, bodyB->localCenter);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  wqMat33 cross = wqMat33_Cross(rB);
  // The negated matrix turns the spin into the anchor velocity w x rB, while iCrossB turns an
  // impulse into a spin change.
  j->crossB = wqMat33_Scale(cross, -1.0f);
  j->iCrossB = wqMat33_MulMat(iB, cross);
  wqMat33 kMat = wqMat33_Scale(wqMat33_Identity(), joint->invMassB + gamma);
  kMat = wqMat33_Add(kMat, wqMat33_Scale(wqMat33_MulMat(cross, j->iCrossB), -1.0f));
  j->mass = wqMat33_GetInverse(kMat);

  // The dragged body's spin is damped, and last step's impulse always comes back unscaled.
  wqSolverVelocity* vB = &data->velocities[joint->solverIndexB];
  // Damping comes before the warm start, so the spin added by the old impulse is not reduced.
  vB->w = vB->w * WQ_MOUSE_ANGULAR_DAMPING;
  vB->v = vB->v + j->impulse * joint->invMassB;
  vB->w = vB->w + wqMat33_Mul(j->iCrossB, j->impulse);
}

void wqMouseJoint_SolveVelocityConstraints(wqMouseJoint* j, wqSolverData* data, wqJoint* joint) {
  wqSolverVelocity* vB = &data->velocities[joint->solverIndexB];
  wqVector cdot = vB->v + wqMat33_Mul(j->crossB, vB->w);
  // The gamma term yields in proportion to the impulse already built up, which makes the
  // constraint a spring.
  wqVector lambda = wqMat33_Mul(j->mass, j->bias - cdot - j->impulse * j->gamma);
  wqVector old = j->impulse;
  wqVector impulse = wqVec_Xyz(old + lambda);
  float maxImpulse = j->maxForce * data->h.x;
  float ll = wqVec_LengthSq3(impulse);
  // The accumulated impulse is limited, not the increment, so a later pass can take back what an
  // earlier one added. Only the difference from the old total is applied.
  if (ll > maxImpulse * maxImpulse) impulse = impulse * (maxImpulse * wqFastRsqrt(ll));
  j->impulse = impulse;
  lambda = impulse - old;
  vB->v = vB->v + lambda * joint->invMassB;
  vB->w = vB->w + wqMat33_Mul(j->iCrossB, lambda);
}
