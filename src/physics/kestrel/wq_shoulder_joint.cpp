// The shoulder joint: a ball joint whose frames' z axes stay within a cone (the swing), with an
// optional limit on the turn about them (the twist) and an angular motor that servos body B to
// a target orientation relative to body A or drives it at a target angular velocity.
#include "physics/kestrel/wq_joint_local.h"

void wqShoulderJoint_Init(wqShoulderJoint* j, const wqJointDef& def) {
  const wqShoulderJointDef& d = def.shoulder;
  j->localFrameA = d.localFrameA;
  j->localAnchorA = d.localAnchorA;
  j->localFrameB = d.localFrameB;
  j->localAnchorB = d.localAnchorB;
  j->lowerTwist = d.lowerTwist;
  j->upperTwist = d.upperTwist;
  j->maxMotorTorque = d.maxMotorTorque;
  j->motorMode = d.motorMode;
  j->coneAngle = wqJoint_Clamp(d.coneAngle, WQ_SHOULDER_MIN_CONE, WQ_SHOULDER_MAX_CONE);
  // The state doubles as the enable flag: off is never evaluated, while inactive is re-evaluated
  // at each velocity initialization.
  j->twistLimitState = d.enableTwistLimit ? WQ_LIMIT_INACTIVE : WQ_LIMIT_OFF;
  j->coneState = WQ_LIMIT_INACTIVE;
  // The motor's targets are not read from the definition; they start as no velocity and the
  // identity orientation.
  j->targetAngularVelocity = wqVec_Zero();
  j->targetOrientation = wqQuat_Identity();
  j->pointImpulse = j->motorImpulse = wqVec_Zero();
  j->twistImpulse = j->coneImpulse = 0.0f;
  j->crossA = j->crossB = j->iCrossA = j->iCrossB = wqMat33_Zero();
  j->twistAxis = j->iTwistA = j->iTwistB = wqVec_Zero();
  j->swingAxis = j->iSwingA = j->iSwingB = wqVec_Zero();
  j->pointMass = j->motorMass = wqMat33_Zero();
  j->twistMass = j->coneMass = 0.0f;
  j->motorBias = wqVec_Zero();
}

// Swing (the angle between the frames' z axes, about n) and twist (the turn about them).
struct wqShoulderAngles {
  wqQuat frameA;
  wqQuat rel;  // conj(QA) (x) QB
  wqVector n;  // zA x zB, unit when not degenerate
  // From 0 to pi, since the sine given to the arctangent is never negative.
  float swing;
  float twist;
};

// Works from the orientations passed in, so the velocity setup and the position pass can each
// measure the angles at their own poses.
static wqShoulderAngles wqShoulderJoint_Angles(const wqShoulderJoint* j, const wqQuat& qA, const wqQuat& qB) {
  wqShoulderAngles s;
  s.frameA = wqQuat_Mul(qA, j->localFrameA);
  wqQuat frameB = wqQuat_Mul(qB, j->localFrameB);
  s.rel = wqQuat_Mul(wqQuat_Conjugate(s.frameA), frameB);
  wqVector zA = wqQuat_Rotate(s.frameA, wqVec(0, 0, 1));
  wqVector zB = wqQuat_Rotate(frameB, wqVec(0, 0, 1));
  s.n = wqVec_Cross(zA, zB);
  float nn = wqVec_LengthSq3(s.n);
  float sinSwing = 0.0f;
  if (nn > WQ_TAU) {
    float r = wqFastRsqrt(nn);
    // nn * r is the square root of nn, the sine of the swing. When the axes are parallel it stays
    // 0 and n is left unnormalized; the swing then comes out as 0 or pi by the sign of the dot
    // product.
    sinSwing = nn * r;
    s.n = s.n * r;
  }
  s.swing = wqAtan2(sinSwing, wqVec_Dot3(zA, zB));
  // Only z and w of the relative rotation carry the twist. A pure turn of 60 degrees about z gives
  // 0.5 and 0.866, the sine and cosine of 30 degrees.
  s.twist = wqJoint_HalfAngle(s.rel.z, s.rel.w);
  return s;
}

// The twist angle's rate per unit of relative angular velocity; it grows without bound as the
// swing nears a half turn, which is why callers stop using it beyond 170 degrees.
static wqVector wqShoulderJoint_TwistAxis(const wqShoulderAngles& s) {
  const wqQuat& r = s.rel;
  wqVector v = wqVec(r.x, r.y, r.z);
  wqVector ez = wqVec(0, 0, 1);
  // Follows from differentiating 2 atan2(z, w) with the quaternion rate 0.5 w (x) rel, w being the
  // angular velocity in A's joint frame. Without swing it reduces to that frame's z axis. The
  // divisor below equals the squared cosine of half the swing: 1 at no swing, 0.5 at 90 degrees, 0
  // at a half turn.
  wqVector t = (ez * r.w + wqVec_Cross(v, ez)) * r.w + v * r.z;
  return wqQuat_Rotate(s.frameA, t) * wqFastRecip(r.z * r.z + r.w * r.w);
}

// iA and iB are the inverse inertias already multiplied by the axis, so the dot product is the
// angular response of both bodies to a unit impulse about it.
static float wqShoulder_AxisMass(const wqVector& axis, const wqVector& iA, const wqVector& iB) {
  return wqFastRecip(wqVec_Dot3(axis, iA + iB));
}

// Step 1: the relative angular velocity the motor aims at.
static wqVector wqShoulderJoint_MotorBias(const wqShoulderJoint* j, const wqQuat& qA, const wqQuat& qB,
                                          float invH) {
  if (j->motorMode == WQ_MOTOR_DRIVE) return wqQuat_Rotate(qA, j->targetAngularVelocity);
  if (j->motorMode != WQ_MOTOR_SERVO) return wqVec_Zero();
  wqQuat rb = wqQuat_Mul(wqQuat_Conjugate(qA), qB);
  // A quaternion and its negative are the same orientation; picking the sign nearer the target
  // makes the servo take the short way round.
  if (wqQuat_Dot(rb, j->targetOrientation) < 0.0f) rb = wqQuat_Negate(rb);
  const wqQuat& t = j->targetOrientation;
  // Equals target (x) conj(rb) minus the identity, so its vector part is the error axis times the
  // sine of half the error angle. Doubled by the gain, an error of 0.2 radians reads as about
  // 0.1997; the rest of the gain asks for a WQ_JOINT_BAUMGARTE share of it in one step.
  wqQuat diff = wqQuat_Mul({t.x - rb.x, t.y - rb.y, t.z - rb.z, t.w - rb.w}, wqQuat_Conjugate(rb));
  float gain = 2.0f * invH * WQ_JOINT_BAUMGARTE;
  return wqQuat_Rotate(qA, wqVec(diff.x, diff.y, diff.z) * gain) + wqVec_Xyz(j->targetAngularVelocity);
}

void wqShoulderJoint_InitVelocityConstraints(wqShoulderJoint* j, wqBody* bodyA, wqBody* bodyB,
                                             wqJoint* joint, wqSolverData* data) {
  // Copied into the joint because the position pass is not handed the bodies.
  j->localCentreA = bodyA->localCenter;
  j->localCentreB = bodyB->localCenter;
  const wqQuat& qA = data->positions[joint->solverIndexA].q;
  const wqQuat& qB = data->positions[joint->solverIndexB].q;
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);

  // Left stale while the motor is off; the solver tests the mode before reading it.
  if (j->motorMode != WQ_MOTOR_OFF) j->motorMass = wqMat33_GetInverse(wqMat33_Add(iA, iB));
  j->motorBias = wqShoulderJoint_MotorBias(j, qA, qB, data->invH.x);
  // A motor that cannot act keeps no impulse, or the warm start would go on applying it.
  if (j->motorMode == WQ_MOTOR_OFF || !(j->maxMotorTorque > 0.0f)) j->motorImpulse = wqVec_Zero();

  wqShoulderAngles s = wqShoulderJoint_Angles(j, qA, qB);
  if (j->twistLimitState != WQ_LIMIT_OFF) {
    j->twistLimitState = wqJoint_UpdateLimitState(j->twistLimitState, s.twist, j->lowerTwist, j->upperTwist,
                                                  WQ_JOINT_EQUAL_ANGLES, &j->twistImpulse);
    if (j->twistLimitState != WQ_LIMIT_INACTIVE && s.swing < WQ_SHOULDER_MAX_CONE) {
      j->twistAxis = wqShoulderJoint_TwistAxis(s);
      j->iTwistA = wqMat33_Mul(iA, j->twistAxis);
      j->iTwistB = wqMat33_Mul(iB, j->twistAxis);
      j->twistMass = wqShoulder_AxisMass(j->twistAxis, j->iTwistA, j->iTwistB);
    }
  } else {
    // The warm start below applies the twist impulse without testing the state, so a disabled
    // limit must hold zero.
    j->twistImpulse = 0.0f;
  }

  if (s.swing >= j->coneAngle) {
    if (j->coneState != WQ_LIMIT_UPPER) j->coneImpulse = 0.0f;
    j->coneState = WQ_LIMIT_UPPER;
    // n is zA x zB, so a positive relative velocity of B about it opens the swing; the sign of the
    // cone clamp in the solver depends on this.
    j->swingAxis = s.n;
    j->iSwingA = wqMat33_Mul(iA, s.n);
    j->iSwingB = wqMat33_Mul(iB, s.n);
    j->coneMass = wqShoulder_AxisMass(s.n, j->iSwingA, j->iSwingB);
  } else {
    j->coneState = WQ_LIMIT_INACTIVE;
    j->coneImpulse = 0.0f;
  }

  // The cross matrices and the inverse mass block are built once here and reused by every velocity
  // iteration.
  j->pointMass = wqJoint_InitPointBlock(joint, qA, j->localAnchorA, j->localCentreA, qB, j->localAnchorB,
                                        j->localCentreB, iA, iB, &j->crossA, &j->iCrossA, &j->crossB,
                                        &j->iCrossB);

  if (!data->warmStarting) {
    j->pointImpulse = j->motorImpulse = wqVec_Zero();
    j->twistImpulse = j->coneImpulse = 0.0f;
    return;
  }
  // The stored impulses belong to the previous step and are rescaled before reuse: a ratio of 0.5
  // halves them.
  float ratio = data->dtRatio.x;
  j->pointImpulse = wqVec_Mul(j->pointImpulse, data->dtRatio);
  j->motorImpulse = wqVec_Mul(j->motorImpulse, data->dtRatio);
  j->twistImpulse *= ratio;
  j->coneImpulse *= ratio;
  wqJointVelocities v(joint, data);
  wqJoint_ApplyPoint(&v, joint, j->iCrossA, j->iCrossB, j->pointImpulse);
  v.ApplyAngular(iA, iB, j->motorImpulse);
  v.wA = v.wA - j->iTwistA * j->twistImpulse - j->iSwingA * j->coneImpulse;
  v.wB = v.wB + j->iTwistB * j->twistImpulse + j->iSwingB * j->coneImpulse;
  v.Store();
}

// Each row disturbs those solved before it. The point row comes last, so the anchors' relative
// velocity is what the pass leaves best satisfied.
void wqShoulderJoint_SolveVelocityConstraints(wqShoulderJoint* j, wqSolverData* data, wqJoint* joint) {
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  wqJointVelocities v(joint, data);
  if (j->motorMode != WQ_MOTOR_OFF && j->maxMotorTorque > 0.0f) {
    wqVector cdot = v.wB - v.wA - j->motorBias;
    // The accumulated impulse is clamped by its length, and only the difference is applied. With a
    // torque of 100 and a step of 1/60 the cap is 1.67: an accumulated 1.5 asked to grow by 1
    // along the same direction applies just 0.17.
    wqVector next = wqJoint_ClampLength(j->motorImpulse - wqMat33_Mul(j->motorMass, cdot),
                                        j->maxMotorTorque * data->h.x);
    wqVector change = wqVec_Xyz(next - j->motorImpulse);
    j->motorImpulse = wqVec_Xyz(next);
    v.ApplyAngular(iA, iB, change);
  }
  // Relies on the order of the enum: the off and inactive states must not compare greater than
  // WQ_LIMIT_INACTIVE.
  if (j->twistLimitState > WQ_LIMIT_INACTIVE) {
    float cdot = wqVec_Dot3(j->twistAxis, v.wB - v.wA);
    float change = wqJoint_SolveLimitRow(j->twistLimitState, &j->twistImpulse, -j->twistMass * cdot);
    v.wA = v.wA - j->iTwistA * change;
    v.wB = v.wB + j->iTwistB * change;
  }
  if (j->coneState == WQ_LIMIT_UPPER) {
    float cdot = wqVec_Dot3(j->swingAxis, v.wB - v.wA);
    float old = j->coneImpulse;
    float next = old - j->coneMass * cdot;
    // The total may only be zero or negative, so the cone pushes the swing closed and never open.
    // With mass 2, a velocity of 0.5 takes the total from 0 to -1; a later velocity of -1 would
    // give +1, is clamped to 0 and hands back the earlier push.
    j->coneImpulse = next < 0.0f ? next : 0.0f;
    float change = j->coneImpulse - old;
    v.wA = v.wA - j->iSwingA * change;
    v.wB = v.wB + j->iSwingB * change;
  }
  // An equality row: its impulse accumulates without a clamp.
  wqVector point = -wqMat33_Mul(j->pointMass, wqJoint_PointCdot(v, j->crossA, j->crossB));
  j->pointImpulse = j->pointImpulse + point;
  wqJoint_ApplyPoint(&v, joint, j->iCrossA, j->iCrossB, point);
  v.Store();
}

// A correction lambda through an angular row (0, -axis, 0, axis).
static void wqShoulder_Turn(wqJointPositions* p, const wqVector& axis, float c) {
  wqVector iAxis = wqMat33_Mul(p->iA, axis) + wqMat33_Mul(p->iB, axis);
  // A positive error gives a negative lambda, which reduces the angle. Just a WQ_JOINT_BAUMGARTE
  // share is removed per call, and nothing accumulates.
  float lambda = -wqFastRecip(wqVec_Dot3(axis, iAxis)) * (WQ_JOINT_BAUMGARTE * c);
  p->TurnAngular(axis * lambda, axis * lambda);
  p->Refresh();
}

void wqShoulderJoint_SolvePositionConstraints(wqShoulderJoint* j, wqSolverData* data, wqJoint* joint) {
  wqJointPositions p(joint, data);
  wqShoulderAngles s = wqShoulderJoint_Angles(j, p.qA, p.qB);
  if (j->twistLimitState != WQ_LIMIT_OFF && s.swing < WQ_SHOULDER_MAX_CONE) {
    float c = wqJoint_LimitError(j->twistLimitState, s.twist, j->lowerTwist, j->upperTwist,
                                 WQ_JOINT_ANGULAR_SLOP, WQ_JOINT_MAX_ANGULAR_CORRECTION);
    if (c != 0.0f) {
      wqShoulder_Turn(&p, wqShoulderJoint_TwistAxis(s), c);
      // The twist correction has turned the bodies, so the swing and its axis must be measured
      // again before the cone uses them.
      s = wqShoulderJoint_Angles(j, p.qA, p.qB);
    }
  }
  if (s.swing >= j->coneAngle) {
    // Errors inside the slop are left alone. The correction thus aims no lower than the cone angle
    // plus the slop, where the swing still counts as past the cone and the velocity row stays
    // engaged.
    float c = wqJoint_Clamp(s.swing - j->coneAngle - WQ_JOINT_ANGULAR_SLOP, 0.0f,
                            WQ_JOINT_MAX_ANGULAR_CORRECTION);
    if (c != 0.0f) wqShoulder_Turn(&p, s.n, c);
  }
  // Runs after the angular corrections because turning the bodies moves their anchors apart.
  wqJoint_SolvePointPosition(&p, j->localAnchorA, j->localCentreA, j->localAnchorB, j->localCentreB);
  p.Store();
}
