#pragma once
// What the joint kinds share: the solver constants, their two bodies' solver state, the point
// block that keeps two anchors together, and the limit rows of the plane, revolute and shoulder
// kinds. Only the joint sources include it.

#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_joint.h"

constexpr float WQ_JOINT_LINEAR_SLOP = 0.049212597f;
constexpr float WQ_JOINT_LINEAR_SLOP_SQ = 0.0024218797f;
constexpr float WQ_JOINT_MAX_LINEAR_CORRECTION = 0.25f;
constexpr float WQ_JOINT_BAUMGARTE = 0.2f;
constexpr float WQ_JOINT_ANGULAR_SLOP = 0.03490659f;      // 2 degrees
constexpr float WQ_JOINT_EQUAL_ANGLES = 0.06981318f;      // 4 degrees
constexpr float WQ_JOINT_MAX_ANGULAR_CORRECTION = 0.5235988f;  // 30 degrees
constexpr float WQ_SHOULDER_MIN_CONE = 0.17453294f;       // 10 degrees
constexpr float WQ_SHOULDER_MAX_CONE = 2.9670596f;        // 170 degrees
constexpr float WQ_MOUSE_ANGULAR_DAMPING = 0.98f;
constexpr float WQ_JOINT_TWO_PI = 6.2831855f;

inline float wqJoint_Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The velocities of a joint's two bodies: read once per call, written back once at its end.
struct wqJointVelocities {
  wqVector vA, wA, vB, wB;
  wqSolverVelocity* a;
  wqSolverVelocity* b;

  wqJointVelocities(const wqJoint* joint, wqSolverData* data)
      : a(&data->velocities[joint->solverIndexA]), b(&data->velocities[joint->solverIndexB]) {
    vA = a->v;
    wA = a->w;
    vB = b->v;
    wB = b->w;
  }
  void Store() {
    a->v = vA;
    a->w = wA;
    b->v = vB;
    b->w = wB;
  }
  // An angular impulse L on the rows (0, -E, 0, E).
  void ApplyAngular(const wqMat33& iA, const wqMat33& iB, const wqVector& l) {
    wA = wA - wqMat33_Mul(iA, l);
    wB = wB + wqMat33_Mul(iB, l);
  }
};

// The island's world inverse inertias of a joint's two bodies.
inline const wqMat33& wqJoint_InertiaA(const wqJoint* joint, const wqSolverData* data) {
  return data->inverseInertias[joint->solverIndexA];
}
inline const wqMat33& wqJoint_InertiaB(const wqJoint* joint, const wqSolverData* data) {
  return data->inverseInertias[joint->solverIndexB];
}

// The positions and rotations of a joint's two bodies during a position step, with world
// inverse inertias rebuilt from the joint's body-frame copies for the current rotations.
struct wqJointPositions {
  wqVector cA, cB;
  wqQuat qA, qB;
  wqMat33 iA, iB;
  const wqJoint* joint;
  wqSolverPosition* a;
  wqSolverPosition* b;

  wqJointPositions(const wqJoint* j, wqSolverData* data)
      : joint(j), a(&data->positions[j->solverIndexA]), b(&data->positions[j->solverIndexB]) {
    cA = a->c;
    qA = a->q;
    cB = b->c;
    qB = b->q;
    Refresh();
  }
  void Refresh() {
    iA = wqWorldInverseInertia(wqQuat_ToMat33(qA), joint->invInertiaA);
    iB = wqWorldInverseInertia(wqQuat_ToMat33(qB), joint->invInertiaB);
  }
  void Store() {
    a->c = cA;
    a->q = qA;
    b->c = cB;
    b->q = qB;
  }
  // Turns both bodies by an angular correction impulse L: A by -IA L, B by +IB L.
  void TurnAngular(const wqVector& lA, const wqVector& lB) {
    qA = wqQuat_NormalizeFast(wqQuat_AddWorldSpin(qA, wqMat33_Mul(iA, lA), -0.5f));
    qB = wqQuat_NormalizeFast(wqQuat_AddWorldSpin(qB, wqMat33_Mul(iB, lB), 0.5f));
  }
};

// rotate(q, anchor - centre): a body's anchor offset from its centre of mass in world axes.
inline wqVector wqJoint_Arm(const wqQuat& q, const wqVector& anchor, const wqVector& centre) {
  return wqQuat_Rotate(q, wqVec_Xyz(anchor - centre));
}

// The point block's matrix (mA + mB) E + [rA]^T IA [rA] + [rB]^T IB [rB], from the cross-product
// matrices and their inertia products: [r]^T = -[r].
inline wqMat33 wqJoint_PointMatrix(float mA, float mB, const wqMat33& crossA, const wqMat33& iCrossA,
                                   const wqMat33& crossB, const wqMat33& iCrossB) {
  wqMat33 k = wqMat33_Scale(wqMat33_Identity(), mA + mB);
  k = wqMat33_Add(k, wqMat33_Scale(wqMat33_MulMat(crossA, iCrossA), -1.0f));
  return wqMat33_Add(k, wqMat33_Scale(wqMat33_MulMat(crossB, iCrossB), -1.0f));
}

// The point block of a step: the arms' cross-product matrices from the rotations, their inertia
// products, and the inverse of the block's matrix (returned).
wqMat33 wqJoint_InitPointBlock(const wqJoint* joint, const wqQuat& qA, const wqVector& anchorA,
                               const wqVector& centreA, const wqQuat& qB, const wqVector& anchorB,
                               const wqVector& centreB, const wqMat33& iA, const wqMat33& iB,
                               wqMat33* crossA, wqMat33* iCrossA, wqMat33* crossB, wqMat33* iCrossB);

// The point block's velocity error vB + wB x rB - vA - wA x rA.
inline wqVector wqJoint_PointCdot(const wqJointVelocities& v, const wqMat33& crossA,
                                  const wqMat33& crossB) {
  return v.vB - wqMat33_Mul(crossB, v.wB) - v.vA + wqMat33_Mul(crossA, v.wA);
}

// A point impulse P: vA -= mA P, wA -= IA (rA x P), vB += mB P, wB += IB (rB x P).
inline void wqJoint_ApplyPoint(wqJointVelocities* v, const wqJoint* joint, const wqMat33& iCrossA,
                               const wqMat33& iCrossB, const wqVector& p) {
  v->vA = v->vA - p * joint->invMassA;
  v->wA = v->wA - wqMat33_Mul(iCrossA, p);
  v->vB = v->vB + p * joint->invMassB;
  v->wB = v->wB + wqMat33_Mul(iCrossB, p);
}

// The point block's position step: the anchors' full separation solved at once, no clamp.
void wqJoint_SolvePointPosition(wqJointPositions* p, const wqVector& anchorA, const wqVector& centreA,
                                const wqVector& anchorB, const wqVector& centreB);

// A limit state from the current translation or angle: equal limits lock; entering a different
// active state or the inactive one drops the accumulated impulse; a switched-off limit keeps none.
int32_t wqJoint_UpdateLimitState(int32_t state, float value, float lower, float upper,
                                 float equalBelow, float* impulse);

// One limit row iteration on the accumulated impulse; returns the change to apply.
float wqJoint_SolveLimitRow(int32_t state, float* impulse, float lambda);

// The position error a limit corrects (0 inside the limits): equal limits hold the value at
// their middle, a limit lets slop of overshoot pass, and each correction is at most maxCorrection.
float wqJoint_LimitError(int32_t state, float value, float lower, float upper, float slop,
                         float maxCorrection);

// A joint angle: twice the fast arc tangent of a quaternion component over its w, wrapped once.
inline float wqJoint_HalfAngle(float component, float w) {
  float angle = 2.0f * wqAtan2(component, w);
  if (angle < -WQ_PI) angle += 2.0f * WQ_PI;
  if (angle > WQ_PI) angle -= 2.0f * WQ_PI;
  return angle;
}

// x scaled down to length limit when longer (and not near zero), through the refined estimate.
inline wqVector wqJoint_ClampLength(const wqVector& x, float limit) {
  float ll = wqVec_LengthSq3(x);
  if (ll > limit * limit && ll > WQ_TAU) return x * (limit * wqFastRsqrt(ll));
  return x;
}
