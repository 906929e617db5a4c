// The plane joint: a slider. The relative rotation is locked whole; body B's anchor moves
// relative to body A's only along frame A's z axis, with an optional limit and motor on it.
#include "physics/kestrel/wq_joint_local.h"

// The impulses start at zero, so the first warm start pushes nothing. Local centres, world axes
// and masses are not set here: wqPlaneJoint_InitVelocityConstraints fills them and must run before
// either solve step.
void wqPlaneJoint_Init(wqPlaneJoint* j, const wqJointDef& def) {
  const wqPlaneJointDef& d = def.plane;
  j->localFrameA = d.localFrameA;
  j->localAnchorA = d.localAnchorA;
  j->localFrameB = d.localFrameB;
  j->localAnchorB = d.localAnchorB;
  j->lowerTranslation = d.lowerTranslation;
  j->upperTranslation = d.upperTranslation;
  j->motorMode = d.motorMode;
  j->maxMotorForce = d.maxMotorForce;
  j->limitState = d.enableLimit ? WQ_LIMIT_INACTIVE : WQ_LIMIT_OFF;
  j->motorSpeedBase = 0.0f;
  j->targetTranslation = 0.0f;
  j->motorImpulse = 0.0f;
  j->limitImpulse = 0.0f;
  j->perpImpulse[0] = j->perpImpulse[1] = 0.0f;
  j->angularImpulse = wqVec_Zero();
}

// Frame A's axes, the anchors and the rows' angular parts for the given rotations and centres.
struct wqPlaneGeometry {
  wqVector frameX, frameY, axis;
  wqVector rA, rB, d;
  // a1 and a2 are the angular parts of bodies A and B for the row along axis; s1 and s2 are the
  // same for the rows along frameX and frameY.
  wqVector a1, a2, s1A, s1B, s2A, s2B;
};

static wqPlaneGeometry wqPlaneJoint_Geometry(const wqPlaneJoint* j, const wqVector& cA, const wqQuat& qA,
                                             const wqVector& cB, const wqQuat& qB) {
  wqPlaneGeometry g;
  wqMat33 frame = wqQuat_ToMat33(wqQuat_Mul(qA, j->localFrameA));
  g.frameX = frame.ex;
  g.frameY = frame.ey;
  g.axis = frame.ez;
  g.rA = wqJoint_Arm(qA, j->localAnchorA, j->localCentreA);
  g.rB = wqJoint_Arm(qB, j->localAnchorB, j->localCentreB);
  wqVector centres = wqVec_Xyz(cB - cA);
  // From A's anchor to B's. Its part along axis is the joint's translation; its parts along frameX
  // and frameY are the error to remove.
  g.d = centres + g.rB - g.rA;
  // A's angular part of a row along n is n x (d + rA) = n x (cB - cA + rB): the lever of the
  // separation turning with body A.
  wqVector lever = centres + g.rB;
  g.a1 = wqVec_Cross(g.axis, lever);
  g.a2 = wqVec_Cross(g.rB, g.axis);
  g.s1A = wqVec_Cross(g.frameX, lever);
  g.s1B = wqVec_Cross(g.rB, g.frameX);
  g.s2A = wqVec_Cross(g.frameY, lever);
  g.s2B = wqVec_Cross(g.rB, g.frameY);
  return g;
}

// The inverse effective mass of a row. The linear part is just the sum of inverse masses because n
// has unit length.
static float wqPlane_RowMass(float m, const wqMat33& iA, const wqVector& jA, const wqMat33& iB,
                             const wqVector& jB) {
  return m + wqVec_Dot3(jA, wqMat33_Mul(iA, jA)) + wqVec_Dot3(jB, wqMat33_Mul(iB, jB));
}

// The coupling between two rows. It has no linear term because frameX and frameY are
// perpendicular, so their dot product is zero.
static float wqPlane_RowCross(const wqMat33& iA, const wqVector& jA1, const wqVector& jA2, const wqMat33& iB,
                              const wqVector& jB1, const wqVector& jB2) {
  return wqVec_Dot3(jA1, wqMat33_Mul(iA, jA2)) + wqVec_Dot3(jB1, wqMat33_Mul(iB, jB2));
}

// A row (-n, jA, n, jB) pushed with lambda.
static void wqPlane_ApplyRow(wqJointVelocities* v, const wqJoint* joint, const wqMat33& iA, const wqMat33& iB,
                             const wqVector& n, const wqVector& jA, const wqVector& jB, float lambda) {
  v->vA = v->vA - n * (joint->invMassA * lambda);
  v->wA = v->wA + wqMat33_Mul(iA, jA) * lambda;
  v->vB = v->vB + n * (joint->invMassB * lambda);
  v->wB = v->wB + wqMat33_Mul(iB, jB) * lambda;
}

// The rate at which B's anchor moves along n as seen from A, including the turning of n with body
// A.
static float wqPlane_RowCdot(const wqJointVelocities& v, const wqVector& n, const wqVector& jA,
                             const wqVector& jB) {
  return wqVec_Dot3(n, v.vB - v.vA) + wqVec_Dot3(jA, v.wA) + wqVec_Dot3(jB, v.wB);
}

void wqPlaneJoint_InitVelocityConstraints(wqPlaneJoint* j, wqBody* bodyA, wqBody* bodyB, wqJoint* joint,
                                          wqSolverData* data) {
  // Kept in the joint because the position step rebuilds the geometry without being given the
  // bodies.
  j->localCentreA = bodyA->localCenter;
  j->localCentreB = bodyB->localCenter;
  const wqSolverPosition& pA = data->positions[joint->solverIndexA];
  const wqSolverPosition& pB = data->positions[joint->solverIndexB];
  wqPlaneGeometry g = wqPlaneJoint_Geometry(j, pA.c, pA.q, pB.c, pB.q);
  j->frameX = g.frameX;
  j->frameY = g.frameY;
  j->axis = g.axis;
  float t = wqVec_Dot3(g.axis, g.d);
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  float m = joint->invMassA + joint->invMassB;

  j->a1 = g.a1;
  j->a2 = g.a2;
  j->axialMass = wqFastRecip(wqPlane_RowMass(m, iA, g.a1, iB, g.a2));

  float invH = data->invH.x;
  if (j->motorMode == WQ_MOTOR_SERVO) {
    // Aims to close a fraction of the remaining distance in one step: with target 2, translation
    // 1.5 and invH 60, the speed is 30 times WQ_JOINT_BAUMGARTE plus the base speed.
    j->motorSpeed = (j->targetTranslation - t) * invH * WQ_JOINT_BAUMGARTE + j->motorSpeedBase;
  } else if (j->motorMode == WQ_MOTOR_DRIVE) {
    j->motorSpeed = j->motorSpeedBase;
  } else {
    // A switched-off motor keeps no impulse, or the warm start would push on with it forever.
    j->motorSpeed = 0.0f;
    j->motorImpulse = 0.0f;
  }

  // Runs before the warm start, since it is handed the limit impulse that the warm start then
  // applies.
  j->limitState = wqJoint_UpdateLimitState(j->limitState, t, j->lowerTranslation, j->upperTranslation,
                                           2.0f * WQ_JOINT_LINEAR_SLOP, &j->limitImpulse);
  j->angularMass = wqMat33_GetInverse(wqMat33_Add(iA, iB));

  j->s1A = g.s1A;
  j->s1B = g.s1B;
  j->s2A = g.s2A;
  j->s2B = g.s2B;
  float k11 = wqPlane_RowMass(m, iA, g.s1A, iB, g.s1B);
  float k12 = wqPlane_RowCross(iA, g.s1A, g.s2A, iB, g.s1B, g.s2B);
  float k22 = wqPlane_RowMass(m, iA, g.s2A, iB, g.s2B);
  // Inverts the symmetric 2x2 matrix of the two sideways rows, stored as its three distinct
  // entries. With k11 = 2, k12 = 1 and k22 = 3 the determinant is 5 and the entries are 0.6, -0.2
  // and 0.4.
  float r = wqFastRecip(k11 * k22 - k12 * k12);
  j->perpMass[0] = k22 * r;
  j->perpMass[1] = -k12 * r;
  j->perpMass[2] = k11 * r;

  // Without warm starting the old impulses must be dropped: the solver accumulates on top of them,
  // and the motor clamp works on the running total.
  if (!data->warmStarting) {
    j->angularImpulse = wqVec_Zero();
    j->perpImpulse[0] = j->perpImpulse[1] = 0.0f;
    j->motorImpulse = j->limitImpulse = 0.0f;
    return;
  }
  float ratio = data->dtRatio.x;
  j->angularImpulse = wqVec_Mul(j->angularImpulse, data->dtRatio);
  j->perpImpulse[0] *= ratio;
  j->perpImpulse[1] *= ratio;
  j->motorImpulse *= ratio;
  j->limitImpulse *= ratio;
  wqJointVelocities v(joint, data);
  // Motor and limit act along the same row, so one push with their sum does for both.
  wqPlane_ApplyRow(&v, joint, iA, iB, j->axis, j->a1, j->a2, j->motorImpulse + j->limitImpulse);
  wqPlane_ApplyRow(&v, joint, iA, iB, j->frameX, j->s1A, j->s1B, j->perpImpulse[0]);
  wqPlane_ApplyRow(&v, joint, iA, iB, j->frameY, j->s2A, j->s2B, j->perpImpulse[1]);
  v.ApplyAngular(iA, iB, j->angularImpulse);
  v.Store();
}

void wqPlaneJoint_SolveVelocityConstraints(wqPlaneJoint* j, wqSolverData* data, wqJoint* joint) {
  const wqMat33& iA = wqJoint_InertiaA(joint, data);
  const wqMat33& iB = wqJoint_InertiaB(joint, data);
  wqJointVelocities v(joint, data);
  float h = data->h.x;
  // With equal limits the axis is held by the limit row, and a motor would only work against it.
  if (j->motorMode != WQ_MOTOR_OFF && j->limitState != WQ_LIMIT_EQUAL) {
    float cdot = wqPlane_RowCdot(v, j->axis, j->a1, j->a2);
    float limit = j->maxMotorForce * h;
    // The accumulated impulse is clamped, not the change, so later iterations can take back what
    // earlier ones gave. With 4 stored, a limit of 5 and a wanted change of 3, next is 5 and only
    // 1 is applied.
    float next = wqJoint_Clamp(j->motorImpulse - j->axialMass * (cdot - j->motorSpeed), -limit, limit);
    float change = next - j->motorImpulse;
    j->motorImpulse = next;
    wqPlane_ApplyRow(&v, joint, iA, iB, j->axis, j->a1, j->a2, change);
  }
  // Relies on the enum placing the states that need a row above WQ_LIMIT_INACTIVE. The speed is
  // measured again because the motor may just have changed it.
  if (j->limitState > WQ_LIMIT_INACTIVE) {
    float cdot = wqPlane_RowCdot(v, j->axis, j->a1, j->a2);
    float change = wqJoint_SolveLimitRow(j->limitState, &j->limitImpulse, -j->axialMass * cdot);
    wqPlane_ApplyRow(&v, joint, iA, iB, j->axis, j->a1, j->a2, change);
  }
  wqVector angular = wqMat33_Mul(j->angularMass, v.wA - v.wB);
  j->angularImpulse = j->angularImpulse + angular;
  v.ApplyAngular(iA, iB, angular);

  // Both speeds are read before either impulse is applied, because the 2x2 solve handles the rows
  // together. Running after the motor, limit and rotation rows, it also cancels the sideways speed
  // they caused.
  float cdot1 = wqPlane_RowCdot(v, j->frameX, j->s1A, j->s1B);
  float cdot2 = wqPlane_RowCdot(v, j->frameY, j->s2A, j->s2B);
  float l1 = -(j->perpMass[0] * cdot1 + j->perpMass[1] * cdot2);
  float l2 = -(j->perpMass[1] * cdot1 + j->perpMass[2] * cdot2);
  j->perpImpulse[0] += l1;
  j->perpImpulse[1] += l2;
  wqPlane_ApplyRow(&v, joint, iA, iB, j->frameX, j->s1A, j->s1B, l1);
  wqPlane_ApplyRow(&v, joint, iA, iB, j->frameY, j->s2A, j->s2B, l2);
  v.Store();
}

// A correction lambda on the row (-n, jA, n, jB), on positions.
static void wqPlane_CorrectRow(wqJointPositions* p, const wqVector& n, const wqVector& jA, const wqVector& jB,
                               float lambda) {
  p->cA = wqVec_Xyz(p->cA - n * (p->joint->invMassA * lambda));
  p->cB = wqVec_Xyz(p->cB + n * (p->joint->invMassB * lambda));
  p->TurnAngular(jA * -lambda, jB * lambda);
}

// Corrects in three stages: limit, relative rotation, then sideways offset. Each stage works from
// the pose the one before it left.
void wqPlaneJoint_SolvePositionConstraints(wqPlaneJoint* j, wqSolverData* data, wqJoint* joint) {
  wqJointPositions p(joint, data);
  float m = joint->invMassA + joint->invMassB;
  if (j->limitState != WQ_LIMIT_OFF) {
    wqPlaneGeometry g = wqPlaneJoint_Geometry(j, p.cA, p.qA, p.cB, p.qB);
    float t = wqVec_Dot3(g.axis, g.d);
    float c = wqJoint_LimitError(j->limitState, t, j->lowerTranslation, j->upperTranslation,
                                 WQ_JOINT_LINEAR_SLOP, WQ_JOINT_MAX_LINEAR_CORRECTION);
    if (c != 0.0f) {
      float k = wqPlane_RowMass(m, p.iA, g.a1, p.iB, g.a2);
      // Only a fraction of the limit error is removed per call, unlike the rotation and sideways
      // errors below, which are solved for in full.
      wqPlane_CorrectRow(&p, g.axis, g.a1, g.a2, -WQ_JOINT_BAUMGARTE * c * wqFastRecip(k));
      p.Refresh();
    }
  }

  // The rotation error of B's frame against A's, the short way round, in world axes.
  wqQuat frameA = wqQuat_Mul(p.qA, j->localFrameA);
  wqQuat rel = wqQuat_Mul(wqQuat_Conjugate(frameA), wqQuat_Mul(p.qB, j->localFrameB));
  if (rel.w < 0.0f) rel = wqQuat_Negate(rel);
  // For a unit rel, (1 - rel) times its conjugate equals the conjugate minus 1, so q's vector part
  // is that of rel negated. A twist of 0.02 rad about z has rel.z near 0.01 and gives e.z near
  // -0.02 in frame A, the turn B needs relative to A.
  wqQuat off = {-rel.x, -rel.y, -rel.z, 1.0f - rel.w};
  wqQuat q = wqQuat_Mul(off, wqQuat_Conjugate(rel));
  wqVector e = wqQuat_Rotate(frameA, wqVec(2.0f * q.x, 2.0f * q.y, 2.0f * q.z));
  // Dividing by the summed inverse inertias shares the turn: the body that is easier to rotate
  // takes more of it.
  wqVector turn = wqMat33_Mul(wqMat33_GetInverse(wqMat33_Add(p.iA, p.iB)), e);
  p.TurnAngular(turn, turn);
  p.Refresh();

  // Rebuilt because the corrections above moved the anchors and turned frame A; the old offsets
  // and levers no longer fit.
  wqPlaneGeometry g = wqPlaneJoint_Geometry(j, p.cA, p.qA, p.cB, p.qB);
  float c1 = wqVec_Dot3(g.frameX, g.d), c2 = wqVec_Dot3(g.frameY, g.d);
  float k11 = wqPlane_RowMass(m, p.iA, g.s1A, p.iB, g.s1B);
  float k12 = wqPlane_RowCross(p.iA, g.s1A, g.s2A, p.iB, g.s1B, g.s2B);
  float k22 = wqPlane_RowMass(m, p.iA, g.s2A, p.iB, g.s2B);
  float r = wqFastRecip(k11 * k22 - k12 * k12);
  // With k11 = 2, k12 = 1, k22 = 3, c1 = 0.1 and c2 = 0, l1 is -0.06 and l2 is 0.02. Row one then
  // changes by 2 * -0.06 + 0.02 = -0.1, cancelling c1, and row two by -0.06 + 3 * 0.02 = 0.
  float l1 = -r * (k22 * c1 - k12 * c2);
  float l2 = -r * (k11 * c2 - k12 * c1);
  p.cA = wqVec_Xyz(p.cA - (g.frameX * l1 + g.frameY * l2) * joint->invMassA);
  p.cB = wqVec_Xyz(p.cB + (g.frameX * l1 + g.frameY * l2) * joint->invMassB);
  p.TurnAngular(-(g.s1A * l1 + g.s2A * l2), g.s1B * l1 + g.s2B * l2);
  p.Store();
}
