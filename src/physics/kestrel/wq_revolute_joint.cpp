// The revolute joint: a hinge about frame A's z axis, with an optional angle limit and motor.
// The angle is 0 where the two joint frames coincide.
#include "physics/kestrel/wq_joint_local.h"

// The impulses start at zero, so the first warm start adds nothing. The axis, hinge rows, masses
// and motor speed that the velocity solver reads are not set here;
// wqRevoluteJoint_InitVelocityConstraints fills them and has to run first.
void wqRevoluteJoint_Init(wqRevoluteJoint* j, const wqJointDef& def) {
  const wqRevoluteJointDef& d = def.revolute;
  j->localFrameA = d.localFrameA;
  j->localAnchorA = d.localAnchorA;
  j->localFrameB = d.localFrameB;
  j->localAnchorB = d.localAnchorB;
  j->motorMode = d.motorMode;
  j->maxMotorTorque = d.maxMotorTorque;
  j->lowerAngle = d.lowerAngle;
  j->upperAngle = d.upperAngle;
  j->limitState = d.enableLimit ? WQ_LIMIT_INACTIVE : WQ_LIMIT_OFF;
  j->motorSpeedBase = 0.0f;
  j->targetAngle = 0.0f;
  j->motorMass = 0.0f;
  j->iAxisA = j->iAxisB = wqVec_Zero();
  j->iCrossA = j->iCrossB = wqMat33_Zero();
  j->hingeImpulse = wqVec_Zero();
  j->pointImpulse = wqVec_Zero();
  j->motorImpulse = 0.0f;
  j->limitImpulse = 0.0f;
}

// The frames' relative rotation, the hinge axis and angle, and the two hinge rows.
struct wqHinge {
  // World rotation of A's joint frame, which turns the hinge axis and both rows into world space.
  wqQuat frameA;
  wqQuat rel;  // conj(QA) (x) QB
  wqVector axis;
  float angle;
  wqMat33 rows;  // j1, j2, 0
};

// Both solvers build the hinge from the rotations they are given. A pure turn t about z gives rel
// = (0, 0, sin(t/2), cos(t/2)), so rel.x and rel.y are the misalignment and z and w hold the
// angle; 90 degrees gives z = w = 0.7071.
static wqHinge wqRevoluteJoint_Hinge(const wqRevoluteJoint* j, const wqQuat& qA, const wqQuat& qB) {
  wqHinge h;
  h.frameA = wqQuat_Mul(qA, j->localFrameA);
  h.rel = wqQuat_Mul(wqQuat_Conjugate(h.frameA), wqQuat_Mul(qB, j->localFrameB));
  h.axis = wqQuat_Rotate(h.frameA, wqVec(0, 0, 1));
  h.angle = wqJoint_HalfAngle(h.rel.z, h.rel.w);
  // d(rel.x)/dt and d(rel.y)/dt per unit of relative angular velocity.
  wqVector r = wqVec(h.rel.x, h.rel.y, h.rel.z);
  wqVector ex = wqVec(1, 0, 0), ey = wqVec(0, 1, 0);
  // Half of w e + r x e comes from the quaternion derivative, expressed in frame A and then
  // rotated to world. With the frames aligned, r is zero and w is 1, so the row is half of frame
  // A's x axis.
  h.rows.ex = wqQuat_Rotate(h.frameA, (ex * h.rel.w + wqVec_Cross(r, ex)) * 0.5f);
  h.rows.ey = wqQuat_Rotate(h.frameA, (ey * h.rel.w + wqVec_Cross(r, ey)) * 0.5f);
  h.rows.ez = wqVec_Zero();
  return h;
}

// J (IA + IB) J^T of the two hinge rows, in the upper-left block.
static wqMat33 wqHinge_Matrix(const wqMat33& rows, const wqMat33& iAB) {
  // The matrix is symmetric, so the off-diagonal term is computed once. The third row and column
  // stay zero, so only the 2x2 inverse and solve fit it.
  wqVector i1 = wqMat33_Mul(iAB, rows.ex), i2 = wqMat33_Mul(iAB, rows.ey);
  float a = wqVec_Dot3(rows.ex, i1), c = wqVec_Dot3(rows.ex, i2), d = wqVec_Dot3(rows.ey, i2);
  return {wqVec(a, c, 0), wqVec(c, d, 0), wqVec_Zero()};
}

// J^T lambda: the angular impulse of the two hinge rows.
static wqVector wqHinge_Impulse(const wqMat33& rows, const wqVector& lambda) {
  return rows.ex * lambda.x + rows.ey * lambda.y;
}

// Computes the world-space terms once per step from the current rotations, then applies last
// step's impulses. The velocity solver reuses these terms unchanged in its iterations.
void wqRevoluteJoint_InitVelocityConstraints(wqRevoluteJoint* j, wqBody* bodyA, wqBody* bodyB,
                                             wqJoint* joint, wqSolverData* data) {
  // Kept in the joint because the position solver receives no bodies and needs the centres for its
  // point solve.
  j->localCentreA = bodyA->localCenter;
  j->localCentreB = bodyB->localCenter;
  const wqQuat& qA = bodyA->rotation;
  const wqQuat& qB = bodyB->rotation;
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  wqMat33 iAB = wqMat33_Add(iA, iB);

  wqHinge h = wqRevoluteJoint_Hinge(j, qA, qB);
  j->axis = h.axis;
  j->iAxisA = wqMat33_Mul(iA, h.axis);
  j->iAxisB = wqMat33_Mul(iB, h.axis);
  // Shared by the motor and the limit, which act about the same axis. If the two bodies contribute
  // 2 and 3 along it, the mass is about 1/5 = 0.2.
  j->motorMass = wqFastRecip(wqVec_Dot3(h.axis, j->iAxisA + j->iAxisB));
  j->hingeJ = h.rows;
  j->hingeMass = wqMat33_GetSymInverse22(wqHinge_Matrix(h.rows, iAB));

  j->pointMass = wqJoint_InitPointBlock(joint, qA, j->localAnchorA, j->localCentreA, qB, j->localAnchorB,
                                        j->localCentreB, iA, iB, &j->crossA, &j->iCrossA, &j->crossB,
                                        &j->iCrossB);

  // Has to come before the warm start, which applies limitImpulse: the call is handed a pointer to
  // it along with the new angle.
  j->limitState = wqJoint_UpdateLimitState(j->limitState, h.angle, j->lowerAngle, j->upperAngle,
                                           WQ_JOINT_EQUAL_ANGLES, &j->limitImpulse);
  j->motorSpeed = 0.0f;
  if (j->motorMode == WQ_MOTOR_SERVO) {
    // Asks for the speed that closes a Baumgarte fraction of the angle error in one step. At invH
    // = 60, an error of 0.1 asks for 6 times that fraction, plus the base speed.
    j->motorSpeed = WQ_JOINT_BAUMGARTE * data->invH.x * (j->targetAngle - h.angle) + j->motorSpeedBase;
  } else if (j->motorMode == WQ_MOTOR_DRIVE) {
    j->motorSpeed = j->motorSpeedBase;
  } else {
    // Without this, an impulse left from when the motor ran would be warm started.
    j->motorImpulse = 0.0f;
  }

  if (!data->warmStarting) {
    j->pointImpulse = j->hingeImpulse = wqVec_Zero();
    j->motorImpulse = j->limitImpulse = 0.0f;
    return;
  }
  float ratio = data->dtRatio.x;
  // An impulse is force times time, so it is rescaled when the step length changes: a ratio of 0.5
  // turns an impulse of 4 into 2.
  j->pointImpulse = wqVec_Mul(j->pointImpulse, data->dtRatio);
  j->hingeImpulse = wqVec_Mul(j->hingeImpulse, data->dtRatio);
  j->motorImpulse *= ratio;
  j->limitImpulse *= ratio;
  wqJointVelocities v(joint, data);
  wqJoint_ApplyPoint(&v, joint, j->iCrossA, j->iCrossB, j->pointImpulse);
  v.ApplyAngular(iA, iB, wqHinge_Impulse(j->hingeJ, j->hingeImpulse));
  float axial = j->motorImpulse + j->limitImpulse;
  v.wA = v.wA - j->iAxisA * axial;
  v.wB = v.wB + j->iAxisB * axial;
  v.Store();
}

// Solves motor, limit, hinge and point in turn, each on the velocities the previous one left. The
// point row comes last, so its error is the smallest when the iteration ends.
void wqRevoluteJoint_SolveVelocityConstraints(wqRevoluteJoint* j, wqSolverData* data, wqJoint* joint) {
  wqJointVelocities v(joint, data);
  // With equal limits the angle is locked, and a motor on the same axis would only fight the limit
  // row.
  if (j->motorMode != WQ_MOTOR_OFF && j->limitState != WQ_LIMIT_EQUAL) {
    float cdot = wqVec_Dot3(j->axis, v.wB - v.wA);
    float limit = j->maxMotorTorque * data->h.x;
    // The clamp bounds the accumulated impulse, not this iteration's change. With a limit of 1.0,
    // 0.9 already accumulated and 0.3 more wanted, the total stops at 1.0 and only 0.1 is applied.
    float next = wqJoint_Clamp(j->motorImpulse - j->motorMass * (cdot - j->motorSpeed), -limit, limit);
    float change = next - j->motorImpulse;
    j->motorImpulse = next;
    v.wA = v.wA - j->iAxisA * change;
    v.wB = v.wB + j->iAxisB * change;
  }
  // Depends on the order of the limit states: those that need a row must compare greater than
  // WQ_LIMIT_INACTIVE, and WQ_LIMIT_OFF must not.
  if (j->limitState > WQ_LIMIT_INACTIVE) {
    float cdot = wqVec_Dot3(j->axis, v.wB - v.wA);
    float change = wqJoint_SolveLimitRow(j->limitState, &j->limitImpulse, -j->motorMass * cdot);
    v.wA = v.wA - j->iAxisA * change;
    v.wB = v.wB + j->iAxisB * change;
  }
  wqVector dw = v.wB - v.wA;
  wqVector cdot = wqVec(wqVec_Dot3(j->hingeJ.ex, dw), wqVec_Dot3(j->hingeJ.ey, dw), 0);
  // Not clamped, since these rows are equalities and may push either way.
  wqVector lambda = -wqMat33_Mul(j->hingeMass, cdot);
  j->hingeImpulse = j->hingeImpulse + lambda;
  v.ApplyAngular(wqJoint_InertiaA(joint, data), wqJoint_InertiaB(joint, data),
                 wqHinge_Impulse(j->hingeJ, lambda));

  wqVector point = -wqMat33_Mul(j->pointMass, wqJoint_PointCdot(v, j->crossA, j->crossB));
  j->pointImpulse = j->pointImpulse + point;
  wqJoint_ApplyPoint(&v, joint, j->iCrossA, j->iCrossB, point);
  v.Store();
}

// Corrects the limit, then the axis alignment, then the anchors, from current positions rather
// than the terms cached for velocities. Nothing is accumulated between calls.
void wqRevoluteJoint_SolvePositionConstraints(wqRevoluteJoint* j, wqSolverData* data, wqJoint* joint) {
  wqJointPositions p(joint, data);
  if (j->limitState != WQ_LIMIT_OFF) {
    wqHinge h = wqRevoluteJoint_Hinge(j, p.qA, p.qB);
    float c = wqJoint_LimitError(j->limitState, h.angle, j->lowerAngle, j->upperAngle, WQ_JOINT_ANGULAR_SLOP,
                                 WQ_JOINT_MAX_ANGULAR_CORRECTION);
    if (c != 0.0f) {
      wqVector iAxis = wqMat33_Mul(p.iA, h.axis) + wqMat33_Mul(p.iB, h.axis);
      float lambda = -wqFastRecip(wqVec_Dot3(h.axis, iAxis)) * (WQ_JOINT_BAUMGARTE * c);
      p.TurnAngular(h.axis * lambda, h.axis * lambda);
      p.Refresh();
    }
  }

  // Rebuilt because the limit correction may have turned both bodies.
  wqHinge h = wqRevoluteJoint_Hinge(j, p.qA, p.qB);
  wqMat33 k = wqHinge_Matrix(h.rows, wqMat33_Add(p.iA, p.iB));
  // Aims at the whole misalignment, whereas the limit above removes only a Baumgarte fraction.
  wqVector lambda = wqMat33_Solve22(k, wqVec(-h.rel.x, -h.rel.y, 0));
  wqVector turn = wqHinge_Impulse(h.rows, lambda);
  p.TurnAngular(turn, turn);
  p.Refresh();

  // Comes last because turning a body moves any anchor that is off its centre.
  wqJoint_SolvePointPosition(&p, j->localAnchorA, j->localCentreA, j->localAnchorB, j->localCentreB);
  p.Store();
}
