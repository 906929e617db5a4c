/*
 * Builds ten capsule bodies and nine joints in a world from two constant tables that describe the
 * standing pose. Kestrel_AddRagdoll makes the bodies first, because each joint definition needs
 * the handles of both its bodies, and turns the tables' world points into body-local ones by
 * taking off the part's centre. KestrelRagdoll_MaxAnchorGap later reads the joints back to tell
 * how well they hold together.
 */
#include "kestrel_ragdoll.h"

#include "physics/kestrel/wq_fixture.h"

namespace {

// Sine and cosine of 45 degrees, half of the quarter turn about y that kHingeX makes.
constexpr float kS = 0.70710678f;
// z onto x (a hinge about the body's x axis), and z onto -z (a cone hanging down).
constexpr wqQuat kHingeX = {0.0f, kS, 0.0f, kS};
constexpr wqQuat kDown = {1.0f, 0.0f, 0.0f, 0.0f};
constexpr wqQuat kUp = {0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

// A part's place in this table is the number that child and parent in the joint table refer to, so
// moving or inserting a row means renumbering the joints.
const KestrelRagdollPart kKestrelRagdollParts[KESTREL_RAGDOLL_BODIES] = {
    {"pelvis", {0, 0, 36}, {0, 0, 40}, 6.0f},
    {"spine", {0, 0, 47}, {0, 0, 50}, 5.5f},
    {"chest", {0, 0, 55}, {0, 0, 58}, 6.5f},
    {"head", {0, 0, 67}, {0, 0, 69}, 4.5f},
    {"left arm", {-11, 0, 36}, {-11, 0, 57}, 2.5f},
    {"right arm", {11, 0, 36}, {11, 0, 57}, 2.5f},
    {"left thigh", {-4, 0, 21}, {-4, 0, 31}, 3.2f},
    {"right thigh", {4, 0, 21}, {4, 0, 31}, 3.2f},
    {"left shin", {-4, 0, 5}, {-4, 0, 17}, 2.8f},
    {"right shin", {4, 0, 5}, {4, 0, 17}, 2.8f},
};

// Bending forward turns the upper body about -x, so forward angles are negative.
const KestrelRagdollJoint kKestrelRagdollJoints[KESTREL_RAGDOLL_JOINTS] = {
    {1, 0, WQ_JOINT_REVOLUTE, {0, 0, 44}, kHingeX, -0.6f, 0.3f, 0, 0},
    {2, 1, WQ_JOINT_SPHERICAL, {0, 0, 52.5f}, kUp, 0, 0, 0, 10000.0f},
    {3, 2, WQ_JOINT_SHOULDER, {0, 0, 63.5f}, kUp, -0.8f, 0.8f, 0.6f, 0},
    {4, 2, WQ_JOINT_SHOULDER, {-11, 0, 59.5f}, kDown, -0.5f, 0.5f, 1.6f, 0},
    {5, 2, WQ_JOINT_SHOULDER, {11, 0, 59.5f}, kDown, -0.5f, 0.5f, 1.6f, 0},
    {6, 0, WQ_JOINT_SHOULDER, {-4, 0, 33}, kDown, -0.3f, 0.3f, 0.9f, 0},
    {7, 0, WQ_JOINT_SHOULDER, {4, 0, 33}, kDown, -0.3f, 0.3f, 0.9f, 0},
    {8, 6, WQ_JOINT_REVOLUTE, {-4, 0, 18.5f}, kHingeX, -2.2f, 0.02f, 0, 0},
    {9, 7, WQ_JOINT_REVOLUTE, {4, 0, 18.5f}, kHingeX, -2.2f, 0.02f, 0, 0},
};

// The midpoint of the capsule core: the pelvis, from z 36 to z 40, has its centre at z 38.
wqVector KestrelRagdoll_Centre(int part) {
  const KestrelRagdollPart& p = kKestrelRagdollParts[part];
  return wqVec(0.5f * (p.a[0] + p.b[0]), 0.5f * (p.a[1] + p.b[1]), 0.5f * (p.a[2] + p.b[2]));
}

// A plain difference is enough because the standing parts are unrotated. The spine's pivot at z 44
// is 6 above the pelvis centre (38) and 4.5 below the spine centre (48.5).
static wqVector KestrelRagdoll_Local(const float point[3], int part) {
  return wqVec(point[0], point[1], point[2]) - KestrelRagdoll_Centre(part);
}

KestrelRagdoll Kestrel_AddRagdoll(uint16_t world, const wqTransform& placement, float friction) {
  KestrelRagdoll r;
  wqBodyDef def = {};
  def.rotation = placement.rotation;
  def.type = WQ_BODY_DYNAMIC;
  def.inertiaScale = def.gravityScale = 1.0f;
  def.sleepingAllowed = def.active = 1;
  wqFixtureDef f = {};
  f.filter = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
  f.friction = friction;
  f.radiusFactor = 0.1f;
  f.density = 1.0f;
  f.updateMass = 1;
  f.addToMoveBuffer = 1;
  f.shapeKind = WQ_FIXTURE_CAPSULE;
  for (int i = 0; i < KESTREL_RAGDOLL_BODIES; i++) {
    const KestrelRagdollPart& p = kKestrelRagdollParts[i];
    // Only the centre goes through placement. The capsule ends stay local, since the body's own
    // rotation already turns them.
    def.position = wqTransform_Apply(placement, KestrelRagdoll_Centre(i));
    def.name = p.name;
    r.bodies[i] = wqBody_Create(world, def);
    f.capsule = {KestrelRagdoll_Local(p.a, i), KestrelRagdoll_Local(p.b, i), p.radius};
    wqFixture_Create(r.bodies[i], f);
  }
  for (int i = 0; i < KESTREL_RAGDOLL_JOINTS; i++) {
    const KestrelRagdollJoint& j = kKestrelRagdollJoints[i];
    wqJointDef d = {};
    d.type = j.type;
    d.bodyA = r.bodies[j.parent];
    d.bodyB = r.bodies[j.child];
    wqVector anchorA = KestrelRagdoll_Local(j.pivot, j.parent);
    wqVector anchorB = KestrelRagdoll_Local(j.pivot, j.child);
    switch (j.type) {
      case WQ_JOINT_REVOLUTE:
        // One frame serves both sides because all bodies start with the same rotation, so the
        // joint starts at angle zero, which lies between lower and upper in every row.
        d.revolute = {j.frame, anchorA, j.frame, anchorB, j.lower, j.upper, 0.0f, WQ_MOTOR_OFF, 1};
        break;
      case WQ_JOINT_SHOULDER:
        d.shoulder = {j.frame, anchorA, j.frame, anchorB, j.lower, j.upper, j.cone, 0.0f, WQ_MOTOR_OFF, 1};
        break;
      // The table's one remaining type is the spherical joint; a row of a new type needs its own
      // case, or it would be filled in as spherical.
      default:
        d.spherical = {anchorA, anchorB, j.friction};
        break;
    }
    r.joints[i] = wqJoint_Create(world, d);
  }
  return r;
}

float KestrelRagdoll_MaxAnchorGap(const KestrelRagdoll& ragdoll) {
  float gap = 0.0f;
  for (const wqJointHandle& j : ragdoll.joints) {
    float d = wqVec_Length3(wqJoint_GetAnchorB(j) - wqJoint_GetAnchorA(j));
    if (d > gap) gap = d;
  }
  return gap;
}
