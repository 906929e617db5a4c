/*
 * Creates, drives and destroys the joints between two bodies of a world. Each creator resolves
 * both bodies' poses, turns the world-space anchor and axes into each body's own frame, fills a
 * library definition and hands it to Phys_CreateJoint, which checks for room and takes the world's
 * lock. Later calls work from the joint's handle, and only destruction uses the world number, for
 * its lock. Callers see an all-zero handle where there is no joint; it is converted to the
 * library's invalid handle on the way in.
 */
#include "physics/phys_joint.h"

#include <cmath>

#include "core/math/math_quat.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_joint.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"

namespace {

bool Phys_IsNullJoint(wqJointHandle h) { return h.index == 0 && h.generation == 0 && h.world == 0; }
wqJointHandle Phys_ToLibraryJoint(wqJointHandle h) {
  return Phys_IsNullJoint(h) ? wqHandle_Invalid<wqJointHandle>() : h;
}

wqVector Phys_Vec(const float* v) { return wqVec(v[0], v[1], v[2]); }

// One side of a joint: its library body and pose.
struct PhysJointSide {
  wqBodyHandle body;
  wqVector position;
  wqQuat rotation;
};

// A null body can stand for the world itself: the creators ask for that on the bodyA side only,
// which then becomes the world's static body. bodyB gets no such replacement.
PhysJointSide Phys_JointSide(int world, wqBodyHandle body, bool staticWhenNull) {
  PhysJointSide side;
  side.body = Phys_IsNullBody(body) && staticWhenNull ? Phys_GetWorldStaticBody(world) : Phys_ToLibraryBody(body);
  side.position = wqBody_GetPosition(side.body);
  side.rotation = wqBody_GetRotation(side.body);
  return side;
}

wqVector Phys_LocalPoint(const PhysJointSide& side, const float* point) {
  // The position comes off before the rotation is undone. For a body at (10, 0, 0) turned 90
  // degrees about z, the point (10, 5, 0) leaves (0, 5, 0), which is (5, 0, 0) in the body's
  // frame.
  return wqQuat_InvRotate(side.rotation, Phys_Vec(point) - side.position);
}

// The frame whose z axis is the world axis, in the body's frame.
wqQuat Phys_LocalAxisFrame(const PhysJointSide& side, const float* axis) {
  // An axis of zero length falls back to the body's own z, and the frame is then the identity.
  const wqVector local = wqVec_NormalizeOr(wqQuat_InvRotate(side.rotation, Phys_Vec(axis)), wqVec(0.0f, 0.0f, 1.0f));
  return wqQuat_FromTo(wqVec(0.0f, 0.0f, 1.0f), local);
}

wqQuat Phys_LocalFrame(const PhysJointSide& side, const Mat33 frame) {
  quat_t q;
  Math_AxisToQuat(frame, q);
  // The conjugate of a unit quaternion is its inverse, so this takes the body's rotation out of
  // the world frame. A frame turned exactly as the body is gives the identity.
  return wqQuat_Mul(wqQuat_Conjugate(side.rotation), {q[0], q[1], q[2], q[3]});
}

// A kind without capacity in the world, or with all of it in use, makes no joint.
bool Phys_JointRoom(int world, uint32_t kind) {
  const wqWorld* w = wqWorld_Get(Phys_GetLibraryWorld(world));
  if (!w) return false;
  // The capacities are stored from index 0 while the joint kinds count from 1, so a kind of 0 must
  // not get here.
  const int32_t capacity = Phys_GetWorldSettings(world)->jointCapacities[kind - 1];
  int32_t used = 0;
  switch (kind) {
    case WQ_JOINT_PLANE: used = w->planeJoints.count; break;
    case WQ_JOINT_REVOLUTE: used = w->revoluteJoints.count; break;
    case WQ_JOINT_SHOULDER: used = w->shoulderJoints.count; break;
    case WQ_JOINT_SPHERICAL: used = w->sphericalJoints.count; break;
    default: return false;
  }
  return used < capacity;
}

// Having no room and being refused by the library both come back as the zero handle, so callers
// have a single value to test for failure.
wqJointHandle Phys_CreateJoint(int world, const wqJointDef& def) {
  if (!Phys_JointRoom(world, def.type)) return {0, 0, 0};
  Phys_LockWorld(world);
  const wqJointHandle h = wqJoint_Create(Phys_GetLibraryWorld(world), def);
  Phys_UnlockWorld(world);
  return h.index == WQ_INVALID_INDEX ? wqJointHandle{0, 0, 0} : h;
}

// The sides come in as B then A, the order the creators take their bodies in; swapping them would
// reverse the joint.
wqJointDef Phys_JointDef(uint32_t kind, const PhysJointSide& b, const PhysJointSide& a) {
  wqJointDef def = {};
  def.type = kind;
  def.bodyA = a.body;
  def.bodyB = b.body;
  def.collideConnected = 0;
  return def;
}

float Phys_BodyGravityTorque(wqBodyHandle body, float distance) {
  // The most torque the body's weight can exert at this distance, as if the arm were level: mass
  // 10 at distance 5 gives 50 times the gravity constant. A mass or distance of 0 gives 0, which
  // the callers take as a sign to try the other body.
  return std::fabs(-PHYS_JOINT_GRAVITY * wqBody_GetMass(body) * distance);
}

// The joint's record when the handle is live.
wqJoint* Phys_FindJoint(wqJointHandle h, wqWorld** world) {
  return wqWorld_FindRecord(Phys_ToLibraryJoint(h), &wqWorld::joints, world);
}

// Needed after a joint record is written directly, since bodies left asleep would not respond to
// the new value.
void Phys_WakeJointBodies(wqJointHandle h) {
  wqBody_SetAsleep(wqJoint_GetBodyA(h), 0);
  wqBody_SetAsleep(wqJoint_GetBodyB(h), 0);
}

}  // namespace

wqJointHandle Phys_JointCreateSpherical(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor) {
  const PhysJointSide b = Phys_JointSide(world, bodyB, false);
  const PhysJointSide a = Phys_JointSide(world, bodyA, true);
  wqJointDef def = Phys_JointDef(WQ_JOINT_SPHERICAL, b, a);
  def.spherical.localAnchorA = Phys_LocalPoint(a, anchor);
  def.spherical.localAnchorB = Phys_LocalPoint(b, anchor);
  // The friction matches the pull of bodyB's weight about the anchor, or bodyA's when that is
  // zero. The callee takes the caller's own handles and resolves a null bodyA itself.
  def.spherical.maxFrictionTorque = Phys_GetAnchorGravityTorque(world, bodyB, bodyA, anchor);
  return Phys_CreateJoint(world, def);
}

wqJointHandle Phys_JointCreateShoulder(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor,
                                       const Mat33 frameA, const Mat33 frameB, float a, float b, float lower,
                                       float upper) {
  const PhysJointSide sb = Phys_JointSide(world, bodyB, false);
  const PhysJointSide sa = Phys_JointSide(world, bodyA, true);
  wqJointDef def = Phys_JointDef(WQ_JOINT_SHOULDER, sb, sa);
  def.shoulder.localFrameA = Phys_LocalFrame(sa, frameA);
  def.shoulder.localAnchorA = Phys_LocalPoint(sa, anchor);
  def.shoulder.localFrameB = Phys_LocalFrame(sb, frameB);
  def.shoulder.localAnchorB = Phys_LocalPoint(sb, anchor);
  def.shoulder.lowerTwist = lower;
  def.shoulder.upperTwist = upper;
  // Bounds passed the wrong way round, such as lower 1 and upper -1, switch the limit off. Equal
  // bounds keep it on and leave a single allowed angle. The revolute and plane joints follow the
  // same rule.
  def.shoulder.enableTwistLimit = upper >= lower ? 1 : 0;
  // The parameter a is the motor's torque ceiling and b the cone angle, which is set whatever the
  // twist bounds are.
  def.shoulder.maxMotorTorque = a;
  def.shoulder.coneAngle = b;
  return Phys_CreateJoint(world, def);
}

// The library's revolute joint has no reference angle: the reference is not used.
wqJointHandle Phys_JointCreateRevolute(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor,
                                       const float* axis, float, float drive, float lower, float upper) {
  const PhysJointSide b = Phys_JointSide(world, bodyB, false);
  const PhysJointSide a = Phys_JointSide(world, bodyA, true);
  wqJointDef def = Phys_JointDef(WQ_JOINT_REVOLUTE, b, a);
  // Both frames are built from the same world axis, so their z axes coincide when the joint is
  // made, however the two bodies are turned.
  def.revolute.localFrameA = Phys_LocalAxisFrame(a, axis);
  def.revolute.localAnchorA = Phys_LocalPoint(a, anchor);
  def.revolute.localFrameB = Phys_LocalAxisFrame(b, axis);
  def.revolute.localAnchorB = Phys_LocalPoint(b, anchor);
  def.revolute.lowerAngle = lower;
  def.revolute.upperAngle = upper;
  def.revolute.enableLimit = upper >= lower ? 1 : 0;
  def.revolute.maxMotorTorque = drive;
  return Phys_CreateJoint(world, def);
}

wqJointHandle Phys_JointCreatePlane(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor,
                                    const float* normal, float drive, float lower, float upper) {
  const PhysJointSide b = Phys_JointSide(world, bodyB, false);
  const PhysJointSide a = Phys_JointSide(world, bodyA, true);
  wqJointDef def = Phys_JointDef(WQ_JOINT_PLANE, b, a);
  def.plane.localFrameA = Phys_LocalAxisFrame(a, normal);
  def.plane.localAnchorA = Phys_LocalPoint(a, anchor);
  def.plane.localFrameB = Phys_LocalAxisFrame(b, normal);
  def.plane.localAnchorB = Phys_LocalPoint(b, anchor);
  def.plane.lowerTranslation = lower;
  def.plane.upperTranslation = upper;
  def.plane.enableLimit = upper >= lower ? 1 : 0;
  // A plane joint slides, so here the drive is a ceiling on force, where the revolute joint takes
  // it as torque.
  def.plane.maxMotorForce = drive;
  return Phys_CreateJoint(world, def);
}

// The handle is passed by value: the caller's copy keeps its old numbers and has to be cleared by
// its owner.
void Phys_JointDestroy(int world, wqJointHandle joint) {
  Phys_LockWorld(world);
  wqJoint_Destroy(Phys_ToLibraryJoint(joint));
  Phys_UnlockWorld(world);
}

void Phys_JointSetStrength(int, wqJointHandle joint, float value) {
  const wqJointHandle h = Phys_ToLibraryJoint(joint);
  wqWorld* lw = nullptr;
  const wqJoint* record = Phys_FindJoint(joint, &lw);
  if (!record) return;
  // A plane joint's strength is a force, so the torque setter does not fit it, and its record is
  // changed in place below.
  if (record->type != WQ_JOINT_PLANE) {
    wqJoint_SetMaxMotorTorque(h, value, 0);
    return;
  }
  float& force = lw->planeJoints.records[record->kindIndex].maxMotorForce;
  // Setting the same strength again returns before the wake, so repeated calls do not keep resting
  // bodies awake.
  if (force == value) return;
  force = value;
  Phys_WakeJointBodies(h);
}

void Phys_JointSetTargetPosition(int, wqJointHandle joint, const float* target) {
  const wqJointHandle h = Phys_ToLibraryJoint(joint);
  wqJoint_SetMotorMode(h, WQ_MOTOR_DRIVE, 0);
  // Despite the function's name, the target is used as an angular velocity, with the motor in
  // drive mode rather than the servo mode of the other two target setters.
  wqJoint_SetTargetAngularVelocity(h, Phys_Vec(target), 0);
}

void Phys_JointSetTargetRotation(int, wqJointHandle joint, const float* rotation) {
  const wqJointHandle h = Phys_ToLibraryJoint(joint);
  wqJoint_SetMotorMode(h, WQ_MOTOR_SERVO, 0);
  wqJoint_SetTargetOrientation(h, {rotation[0], rotation[1], rotation[2], rotation[3]}, 0);
}

// A plane joint's target is its translation, a revolute joint's its angle.
void Phys_JointSetTargetValue(int, wqJointHandle joint, float value) {
  const wqJointHandle h = Phys_ToLibraryJoint(joint);
  wqJoint_SetMotorMode(h, WQ_MOTOR_SERVO, 0);
  wqWorld* lw = nullptr;
  const wqJoint* record = Phys_FindJoint(joint, &lw);
  // Anything but a live revolute joint takes the library's translation setter.
  if (!record || record->type != WQ_JOINT_REVOLUTE) {
    wqJoint_SetTargetTranslation(h, value, 0);
    return;
  }
  // A reference into the live record: the assignment below changes the joint itself, and the
  // waking has to be done here as well.
  float& angle = lw->revoluteJoints.records[record->kindIndex].targetAngle;
  if (angle == value) return;
  angle = value;
  Phys_WakeJointBodies(h);
}

float Phys_JointGetSeparationSq(int, wqJointHandle joint) {
  const wqJointHandle h = Phys_ToLibraryJoint(joint);
  // The square of the gap between the two anchors, so it must be compared with a squared limit:
  // anchors apart by (3, 4, 0) give 25, not 5.
  return wqVec_LengthSq3(wqJoint_GetAnchorA(h) - wqJoint_GetAnchorB(h));
}

float Phys_GetAnchorGravityTorque(int world, wqBodyHandle bodyB, wqBodyHandle bodyA, const float* anchor) {
  const wqBodyHandle b = Phys_ToLibraryBody(bodyB);
  const float torqueB = Phys_BodyGravityTorque(b, wqVec_Length3(Phys_Vec(anchor) - wqBody_GetWorldCenter(b)));
  // Zero means that bodyB has no mass or that the anchor lies on its centre of mass; only then
  // does bodyA, or the static body in its place, supply the torque.
  if (torqueB != 0.0f) return torqueB;
  const wqBodyHandle a = Phys_JointSide(world, bodyA, true).body;
  return Phys_BodyGravityTorque(a, wqVec_Length3(Phys_Vec(anchor) - wqBody_GetWorldCenter(a)));
}

float Phys_JointGetGravityTorque(int, wqJointHandle joint) {
  const wqJointHandle h = Phys_ToLibraryJoint(joint);
  // The same choice of body as in Phys_GetAnchorGravityTorque, for a joint that already exists:
  // the arm lengths come from the joint instead of a given anchor.
  const float torqueB = Phys_BodyGravityTorque(wqJoint_GetBodyB(h), wqJoint_GetArmLengthB(h));
  if (torqueB != 0.0f) return torqueB;
  return Phys_BodyGravityTorque(wqJoint_GetBodyA(h), wqJoint_GetArmLengthA(h));
}
