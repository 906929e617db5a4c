// Ragdoll bodies and joints: the animated pose and motion, bodies and joints in world 2, the
// pull that frees bones stuck behind geometry, the simulated pose read back into the skeleton,
// base-lerp bones and explosion pushes.
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/platform/com_frame.h"
#include "physics/phys_body.h"
#include "physics/phys_joint.h"
#include "physics/phys_preset.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "physics/ragdoll.h"
#include "physics/ragdoll_local.h"

namespace {

constexpr int kWorld = PHYS_WORLD_RAGDOLL;
constexpr float kHalfPi = 1.5707964f;
// Squared quaternion length at or below which Ragdoll_WriteSkeleton writes the identity rotation,
// so that 2 / lenSq is not taken of a value near zero.
constexpr float kSmallQuatSq = 1e-6f;
// Half a turn about z as (x, y, z, w). Applied twice it gives the negated quaternion, which is the
// same rotation, so one function can convert both from bone to body and back.
const float kHalfTurnZ[4] = {0.0f, 0.0f, 1.0f, 0.0f};

// One push kept for a ragdoll that does not simulate yet. It holds the squared radii and the
// strength and bias already read from the settings, so a later change of those settings does not
// alter a waiting push.
struct RagdollQueuedExplosion {
  int32_t instance;  // handle
  float origin[3];
  float direction[3];
  float innerRadiusSq;
  float outerRadiusSq;
  float strength;
  float upwardBias;
  float falloff;
  float scale;
  uint8_t flat;
  uint8_t inUse;
};
RagdollQueuedExplosion s_queue[RAGDOLL_MAX_LOCAL_CLIENTS][RAGDOLL_EXPLOSION_QUEUE];
uint32_t s_randomSeed = 0x1234567u;

// Hamilton product a x b of (x, y, z, w) quaternions.
void Ragdoll_QuatMul(const float* a, const float* b, float* out) { Quat_Multiply(b, a, out); }

// Linear congruential generator; its top 24 bits, which a float holds exactly, are mapped to [-1,
// 1). The largest result is 16777215 * 2 / 16777216 - 1, just below 1. The seed is fixed at
// start-up, so the sequence repeats from run to run for the same calls.
float Ragdoll_Random() {
  s_randomSeed = s_randomSeed * 1664525u + 1013904223u;
  return static_cast<float>(s_randomSeed >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// Leaves a zero origin when the client game gives none, so poses then stay in the skeleton's own
// space.
void Ragdoll_SkeletonOrigin(const RagdollInstance* r, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  const RagdollClientGame* cg = Ragdoll_ClientGame();
  if (cg && cg->getSkeletonOrigin) cg->getSkeletonOrigin(r->localClient, out);
}

// The instance's model bones (and base-lerp bones) as a bone set.
void Ragdoll_BoneSet(const RagdollInstance* r, uint32_t* bones) {
  // Eight words give 256 bits, enough for a bone index held in a uint8_t.
  std::memset(bones, 0, 8 * sizeof(uint32_t));
  for (int i = 0; i < r->boneCount; i++) DObj_SetBone(bones, r->bones[i].modelBone);
  for (int i = 0; i < r->baseLerpBoneCount; i++) DObj_SetBone(bones, r->baseLerpBones[i].modelBone);
}

// Computes just the bones this ragdoll uses. The lock is taken here because calcSkeleton expects
// its caller to hold it. Returns null without a model or when the client game has no skeleton;
// Ragdoll_ComputeAnimPose then puts the instance back to idle.
const DObjAnimMat* Ragdoll_ComputeSkeleton(const RagdollInstance* r) {
  DObj* dobj = Ragdoll_GetDObj(r);
  if (!dobj) return nullptr;
  uint32_t bones[8];
  Ragdoll_BoneSet(r, bones);
  const RagdollClientGame* cg = Ragdoll_ClientGame();
  DObj_Lock(dobj);
  const DObjAnimMat* mats = nullptr;
  if (cg && cg->calcSkeleton) {
    mats = cg->calcSkeleton(r->localClient, r->entity, dobj, bones);
  } else {
    DObj_CalcSkel(dobj, bones);
    mats = DObj_GetSkelMatrices(dobj);
  }
  DObj_Unlock(dobj);
  return mats;
}

// The half turn is multiplied on the right, so it acts in the bone's own frame.
// Ragdoll_ReadBodyPoses calls this again on the body's rotation to undo the flip.
void Ragdoll_BodyRotation(const RagdollBoneDef& def, const float* boneRotation, float* out) {
  if (def.flip) {
    Ragdoll_QuatMul(boneRotation, kHalfTurnZ, out);
  } else {
    std::memcpy(out, boneRotation, 4 * sizeof(float));
  }
}

// The base pose of a model bone placed by the entity's transform.
void Ragdoll_PlaceBasePose(DObj* dobj, int modelBone, const RagdollPose& entity, RagdollPose* out) {
  // A weight of 2 makes Ragdoll_PoseFromMatrix scale by sqrt(2 * 0.5) = 1, so these starting
  // values stand for an unrotated bone at the origin.
  float q[4] = {0, 0, 0, 1}, t[4] = {0, 0, 0, 2};
  DObj_GetBaseBoneMatrix(dobj, modelBone, q, t);
  RagdollPose bone;
  Ragdoll_PoseFromMatrix(q, t, nullptr, &bone);
  Ragdoll_TransformPose(&entity, &bone, out);
}

// Walks the full array rather than jointCount, so a half-built set is released too. Clearing the
// handles lets this run again without destroying a joint twice.
void Ragdoll_DestroyJoints(RagdollInstance* r) {
  for (wqJointHandle& j : r->joints) {
    if (j.index || j.generation || j.world) Phys_JointDestroy(kWorld, j);
    j = {};
  }
}

void Ragdoll_DestroyBodies(RagdollInstance* r) {
  for (RagdollBone& b : r->bones) {
    if (!Phys_IsNullBody(b.body)) Phys_ObjDestroy(kWorld, b.body);
    b.body = {};
  }
}

// Builds the bodies in the model's base pose, placed at the entity, not in the animated pose;
// Ragdoll_MakeJoints relies on that. On false, the bodies made so far stay in the instance, and
// Ragdoll_CreateBodies destroys them.
bool Ragdoll_MakeBodies(RagdollInstance* r, DObj* dobj, const RagdollDef* def) {
  const RagdollClientGame* cg = Ragdoll_ClientGame();
  float origin[3], angles[3];
  if (!cg || !cg->getEntityPose || !cg->getEntityPose(r->localClient, r->entity, origin, angles)) return false;
  RagdollPose entity;
  std::memcpy(entity.position, origin, sizeof(origin));
  Math_AnglesToUnitQuat(angles, entity.rotation);
  const float still[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < r->boneCount; i++) {
    const RagdollBoneDef& bd = def->bones[i];
    RagdollPose pose, end;
    Ragdoll_PlaceBasePose(dobj, r->bones[i].modelBone, entity, &pose);
    float rotation[4];
    Ragdoll_BodyRotation(bd, pose.rotation, rotation);
    if (bd.endBoneNameId) {
      Ragdoll_PlaceBasePose(dobj, r->bones[i].endModelBone, entity, &end);
    } else {
      // Without an end bone the measured distance is 0, so such a bone needs a length in its
      // definition to get any extent along x.
      end = pose;
    }
    PhysPreset preset = {};
    preset.name = "ragdoll_bone";
    preset.impactSoundClass = PHYS_NO_IMPACT_SOUND;
    preset.mass = bd.mass;
    preset.friction = bd.friction;
    preset.restitution = 0.0f;
    preset.contentsMask = bd.contents;
    const wqBodyHandle body = Phys_ObjCreate(kWorld, pose.position, rotation, still, &preset,
                                             static_cast<uint32_t>(r->localClient + 1));
    if (Phys_IsNullBody(body)) return false;
    // Stored at once, so that a failure on a later bone still finds this body to destroy.
    r->bones[i].body = body;
    const float d[3] = {end.position[0] - pose.position[0], end.position[1] - pose.position[1],
                        end.position[2] - pose.position[2]};
    // A negative length means the distance between the two base-pose bones: an offset of (3, 4, 0)
    // gives 5.
    const float length = bd.length >= 0.0f ? bd.length : std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    r->bones[i].length = length;
    // The bone runs along the body's local x. A length of 10 with a centreOffset of 0.5 puts the
    // shape's centre at x = 5.
    const float centre[3] = {length * bd.centreOffset, bd.centreHeight, 0.0f};
    switch (bd.shape) {
      case RAGDOLL_SHAPE_BOX: {
        // The box starts at the bone's origin and reaches along x to its length: length 10 and
        // radius 2 give x from 0 to 10 and y and z from -2 to 2. It ignores centreOffset,
        // centreHeight and axis.
        const PhysBox box = {{length * 0.5f, 0.0f, 0.0f}, {length * 0.5f, bd.radius, bd.radius}};
        Phys_ObjAddBoxAxisAligned(kWorld, body, &box, false);
        break;
      }
      case RAGDOLL_SHAPE_CYLINDER:
        Phys_ObjAddCylinderAligned(kWorld, body, static_cast<int>(bd.axis), bd.radius, length * 0.5f, centre, false);
        break;
      case RAGDOLL_SHAPE_CAPSULE:
        Phys_ObjAddCapsule(kWorld, body, static_cast<int>(bd.axis), bd.radius, length * 0.5f, centre, false);
        break;
      // Other shapes add no geometry, but the body still exists and can carry joints.
      default:
        break;
    }
    Phys_ObjSetContents(kWorld, body, bd.contents, bd.category, false);
  }
  return true;
}

void Ragdoll_WorldAxis(wqBodyHandle body, const float* local, float* out) {
  float p[3], q[4];
  Phys_ObjGetPositionQuat(kWorld, body, p, q);
  Math_QuatTransformVec3(q, local, out);
}

// Must run while the bodies stand in the base pose: anchors and axes are taken from their current
// transforms, so the limit angles are measured from that pose. The definition is not const because
// a joint without limits gets a default one written into it.
bool Ragdoll_MakeJoints(RagdollInstance* r, RagdollDef* def) {
  for (int j = 0; j < r->jointCount; j++) {
    RagdollJointDef& jd = def->joints[j];
    if (jd.bone >= r->boneCount) return false;
    const int parent = def->bones[jd.bone].parent;
    const wqBodyHandle b = r->bones[jd.bone].body;
    // A bone without a valid parent is joined to a null body handle.
    const wqBodyHandle a = parent >= 0 && parent < r->boneCount ? r->bones[parent].body : wqBodyHandle{};
    if (jd.limitCount == 0) {
      // The default is a quarter turn either way about the bone's local z. Its strength of 0 makes
      // the joint's strength 0 as well. It stays in the shared definition, so later instances find
      // limitCount already 1.
      jd.limits[0] = {{0.0f, 0.0f, 1.0f}, -kHalfPi, kHalfPi, 0.0f};
      jd.limitCount = 1;
    }
    float axes[RAGDOLL_MAX_LIMITS][3] = {};
    for (uint32_t l = 0; l < jd.limitCount && l < RAGDOLL_MAX_LIMITS; l++) Ragdoll_WorldAxis(b, jd.limits[l].axis, axes[l]);
    float anchor[3];
    Phys_ObjGetPosition(kWorld, b, anchor);
    const RagdollLimitDef& first = jd.limits[0];
    // Strength is relative to the gravity torque reported for the anchor, so heavier limbs get
    // stiffer joints. A limit strength of 80 gives 80 * 0.0125 = 1 times that torque.
    const float s = Phys_GetAnchorGravityTorque(kWorld, b, a, anchor) * RAGDOLL_JOINT_STRENGTH_SCALE * first.strength;
    wqJointHandle joint = {};
    if (jd.kind == RAGDOLL_JOINT_HINGE) {
      joint = Phys_JointCreateRevolute(kWorld, b, a, anchor, axes[0], 0.0f, s, first.minAngle, first.maxAngle);
    } else if (jd.kind == RAGDOLL_JOINT_SWIVEL) {
      // A swivel uses three limits: the first gives the angle range passed to the joint, the other
      // two the middle and the width of the swing cone.
      const RagdollLimitDef& l1 = jd.limits[1];
      const RagdollLimitDef& l2 = jd.limits[2];
      const float m1 = (l1.minAngle + l1.maxAngle) * 0.5f;
      const float m2 = (l2.minAngle + l2.maxAngle) * 0.5f;
      // The rows are minus axis 2, axis 1 and axis 0. The minus sign keeps the frame right-handed
      // after the order is reversed, provided the three axes themselves are right-handed.
      Mat33 frameA = {{-axes[2][0], -axes[2][1], -axes[2][2]},
                      {axes[1][0], axes[1][1], axes[1][2]},
                      {axes[0][0], axes[0][1], axes[0][2]}};
      const float c1 = std::cos(m1), s1 = std::sin(m1), c2 = std::cos(m2), s2 = std::sin(m2);
      // Turns the frame by the middle angles of limits 1 and 2, so that the cone is centred on
      // their ranges. Limits that are symmetric about 0 give m1 = m2 = 0, this matrix becomes the
      // identity and frameB equals frameA.
      const float rot[3][3] = {{c2 * c1, s2 * c1, -s1}, {-s2, c2, 0.0f}, {c2 * s1, s2 * s1, c1}};
      Mat33 frameB;
      for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
          frameB[row][col] = rot[row][0] * frameA[0][col] + rot[row][1] * frameA[1][col] + rot[row][2] * frameA[2][col];
        }
      }
      // One cone covers both swing directions, so the wider range decides. With -0.2 to 0.6 and
      // -0.3 to 0.3 the half widths are 0.4 and 0.3, and the cone is 0.4.
      const float cone = std::fmax(std::fabs(l1.maxAngle - l1.minAngle), std::fabs(l2.maxAngle - l2.minAngle)) * 0.5f;
      joint = Phys_JointCreateShoulder(kWorld, b, a, anchor, frameA, frameB, s, cone, first.minAngle, first.maxAngle);
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      if (joint.index || joint.generation || joint.world) Phys_JointSetTargetPosition(kWorld, joint, zero);
    } else {
      // A joint of another kind is no error: its slot stays empty and the loop goes on. A hinge or
      // swivel that could not be created fails the whole set.
      continue;
    }
    if (!joint.index && !joint.generation && !joint.world) return false;
    r->joints[j] = joint;
  }
  return true;
}

// The rotation between two samples as an angular velocity (radians per sample).
void Ragdoll_SampleSpin(const float* current, const float* previous, float* out) {
  float a[4], b[4];
  std::memcpy(a, current, sizeof(a));
  std::memcpy(b, previous, sizeof(b));
  // q and -q are the same rotation. Flipping the sign when the dot product is negative picks the
  // shorter way round; otherwise a small turn could come out as nearly a full one.
  if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0.0f) for (float& v : b) v = -v;
  Quat_Normalize(a);
  Quat_Normalize(b);
  float conj[4], d[4];
  Quat_Conjugate(b, conj);
  Ragdoll_QuatMul(a, conj, d);
  Quat_Normalize(d);
  // Rounding can push w slightly past 1, for which acos gives NaN.
  const float w = std::fmax(-1.0f, std::fmin(1.0f, d[3]));
  const float angle = std::acos(w);
  const float s = std::sin(angle);
  if (std::fabs(s) <= 1e-6f) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  // The angle here is half the turn, and d's vector part is the axis times its sine. A quarter
  // turn about z has d = (0, 0, 0.7071, 0.7071), angle 0.7854 and k = 2.2214, which gives 1.5708
  // radians about z.
  const float k = 2.0f * angle / s;
  for (int i = 0; i < 3; i++) out[i] = d[i] * k;
}

// Takes away the body's contents and pushes it, then does the same for its descendants with the
// full amount. The recursion ends because it looks for children only at higher indices, so a
// definition must list parents before their children.
void Ragdoll_Pull(RagdollInstance* r, int bone, const float* direction, float amount, bool* pulled) {
  const RagdollDef* def = Ragdoll_DefOf(r);
  float gravity[3];
  Phys_GetGravity(kWorld, gravity);
  const float g = std::sqrt(gravity[0] * gravity[0] + gravity[1] * gravity[1] + gravity[2] * gravity[2]);
  // The force is a multiple of the bone's weight: with a time scale factor of 1, an amount of 0.25
  // and a strength setting of 2, it is half the weight.
  const float k = Com_GetTimeScaleFactor() * amount * Dvar_GetFloatByHash(RAGDOLL_DVAR_UNSTICK_STRENGTH) * g *
                  def->bones[bone].mass;
  const wqBodyHandle body = r->bones[bone].body;
  Phys_ObjSetContents(kWorld, body, 0, 0, false);
  float centre[3];
  Phys_ObjGetCentreOfMass(kWorld, body, centre);
  const float force[3] = {direction[0] * k, direction[1] * k, direction[2] * k};
  Phys_ObjApplyForce(kWorld, body, centre, force);
  pulled[bone] = true;
  for (int c = bone + 1; c < r->boneCount; c++) {
    if (r->bones[c].parent == bone) Ragdoll_Pull(r, c, direction, 1.0f, pulled);
  }
}

// The result is set to an open path before the service is checked, so a caller that ignores the
// return value sees a clear link when there is no trace function.
bool Ragdoll_LinkTrace(const RagdollInstance* r, const float* from, const float* to, RagdollTrace* out) {
  const RagdollClientGame* cg = Ragdoll_ClientGame();
  *out = {1.0f, {0.0f, 0.0f, 0.0f}, false, false, -1};
  if (!cg || !cg->traceStaticWorld) return false;
  cg->traceStaticWorld(r->localClient, from, to, RAGDOLL_CONTENTS, out);
  return true;
}

// Tests the line between the centres of mass of a parent and each of its children, and goes down
// the tree only through clear links. Below a blocked link there is nothing left to test, since
// Ragdoll_Pull has already taken that whole branch.
bool Ragdoll_CheckChildren(RagdollInstance* r, int parent, bool* pulled) {
  bool clear = true;
  for (int c = parent + 1; c < r->boneCount; c++) {
    if (r->bones[c].parent != parent) continue;
    float pc[3], cc[3];
    Phys_ObjGetCentreOfMass(kWorld, r->bones[parent].body, pc);
    Phys_ObjGetCentreOfMass(kWorld, r->bones[c].body, cc);
    RagdollTrace there, back;
    Ragdoll_LinkTrace(r, pc, cc, &there);
    bool linkClear = !there.startSolid && there.fraction == 1.0f;
    if (!linkClear) {
      Ragdoll_LinkTrace(r, cc, pc, &back);
      // A blocked trace gets a second chance from the child's side. If the parent's centre is in
      // solid, it is enough that the child's is not; otherwise the way back must be free over its
      // full length.
      linkClear = there.startSolid ? !back.startSolid : (!back.startSolid && back.fraction == 1.0f);
    }
    if (linkClear) {
      if (!Ragdoll_CheckChildren(r, c, pulled)) clear = false;
      continue;
    }
    clear = false;
    // Both centres are in solid here, so no surface normal can be used and the child is pulled
    // towards its parent. Coinciding centres leave a zero direction, and so no force.
    if (there.startSolid) {
      float d[3] = {pc[0] - cc[0], pc[1] - cc[1], pc[2] - cc[2]};
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (len > 0.0f) for (float& v : d) v /= len;
      Ragdoll_Pull(r, c, d, 1.0f, pulled);
    } else {
      // The child lies behind a surface and is pushed out along that surface's normal. The amount
      // is the share of the link beyond the hit: a fraction of 0.25 gives 0.75.
      Ragdoll_Pull(r, c, there.normal, 1.0f - there.fraction, pulled);
    }
  }
  return clear;
}

void Ragdoll_WriteBodyTransform(RagdollInstance* r, int i, const RagdollPose& pose) {
  const RagdollDef* def = Ragdoll_DefOf(r);
  float rotation[4];
  Ragdoll_BodyRotation(def->bones[i], pose.rotation, rotation);
  Phys_ObjSetTransform(kWorld, r->bones[i].body, pose.position, rotation);
}

// Takes the first free slot of the ragdoll's own local client. With no free slot the push is
// dropped without notice.
void Ragdoll_QueueExplosion(const RagdollInstance* r, bool flat, const float* origin, float innerSq, float outerSq,
                            float strength, float upwardBias, float falloff, const float* direction, float scale) {
  if (r->localClient < 0 || r->localClient >= RAGDOLL_MAX_LOCAL_CLIENTS) return;
  for (RagdollQueuedExplosion& q : s_queue[r->localClient]) {
    if (q.inUse) continue;
    // Handles are the array index plus one.
    q.instance = static_cast<int32_t>(r - Ragdoll_Instances()) + 1;
    std::memcpy(q.origin, origin, sizeof(q.origin));
    std::memcpy(q.direction, direction, sizeof(q.direction));
    q.innerRadiusSq = innerSq;
    q.outerRadiusSq = outerSq;
    q.strength = strength;
    q.upwardBias = upwardBias;
    q.falloff = falloff;
    q.scale = scale;
    q.flat = flat;
    q.inUse = 1;
    return;
  }
}

}  // namespace

// The weight is 2 over the squared length of the quaternion, so sqrt(weight / 2) normalizes it.
// For (0, 0, 0, 2) the weight is 0.5, the factor is 0.5 and the result is (0, 0, 0, 1). A null
// origin adds nothing.
void Ragdoll_PoseFromMatrix(const float* quat, const float* transAndWeight, const float* origin, RagdollPose* out) {
  const float s = std::sqrt(transAndWeight[3] * 0.5f);
  for (int i = 0; i < 4; i++) out->rotation[i] = quat[i] * s;
  for (int i = 0; i < 3; i++) out->position[i] = transAndWeight[i] + (origin ? origin[i] : 0.0f);
}

// Places rel, given in base's space, into the space base is in. The results are worked out in
// temporaries first, so out may be the same pose as an input.
void Ragdoll_TransformPose(const RagdollPose* base, const RagdollPose* rel, RagdollPose* out) {
  float p[3], q[4];
  Math_QuatTransformVec3(base->rotation, rel->position, p);
  Ragdoll_QuatMul(base->rotation, rel->rotation, q);
  for (int i = 0; i < 3; i++) out->position[i] = base->position[i] + p[i];
  std::memcpy(out->rotation, q, sizeof(q));
}

// The inverse of Ragdoll_TransformPose: applying base to the result gives pose back. The conjugate
// is the inverse only for a unit quaternion, so base's rotation must be normalized.
void Ragdoll_RelativePose(const RagdollPose* base, const RagdollPose* pose, RagdollPose* out) {
  float conj[4], q[4], p[3];
  Quat_Conjugate(base->rotation, conj);
  const float d[3] = {pose->position[0] - base->position[0], pose->position[1] - base->position[1],
                      pose->position[2] - base->position[2]};
  Math_QuatTransformVec3(conj, d, p);
  Ragdoll_QuatMul(conj, pose->rotation, q);
  std::memcpy(out->position, p, sizeof(p));
  std::memcpy(out->rotation, q, sizeof(q));
}

// Fills the current pose for the simulated bones only; the base-lerp entries come from
// Ragdoll_UpdateBaseLerpBones. The skeleton origin is added to bring the translations into world
// space.
bool Ragdoll_ComputeAnimPose(RagdollInstance* r) {
  const DObjAnimMat* mats = Ragdoll_ComputeSkeleton(r);
  if (!mats) {
    Ragdoll_SetState(r, RAGDOLL_STATE_IDLE);
    return false;
  }
  float origin[3];
  Ragdoll_SkeletonOrigin(r, origin);
  RagdollPose* pose = Ragdoll_CurrentPose(r);
  for (int i = 0; i < r->boneCount; i++) {
    const DObjAnimMat& m = mats[r->bones[i].modelBone];
    const float tw[4] = {m.trans[0], m.trans[1], m.trans[2], m.transWeight};
    Ragdoll_PoseFromMatrix(m.quat, tw, origin, &pose[i]);
  }
  return true;
}

// Leaves either a full set of bodies or none.
bool Ragdoll_CreateBodies(RagdollInstance* r) {
  DObj* dobj = Ragdoll_GetDObj(r);
  const RagdollDef* def = Ragdoll_DefOf(r);
  if (!dobj || !def || Phys_GetLibraryWorld(kWorld) == PHYS_NO_LIBRARY_WORLD || !Ragdoll_MakeBodies(r, dobj, def)) {
    Ragdoll_DestroyBodies(r);
    return false;
  }
  return true;
}

// A failure also destroys the bodies, so the caller is not left with a ragdoll without its joints.
bool Ragdoll_CreateJoints(RagdollInstance* r) {
  RagdollDef* def = Ragdoll_GetDef(r->def);
  if (!def || !Ragdoll_MakeJoints(r, def)) {
    Ragdoll_DestroyPhysics(r);
    return false;
  }
  return true;
}

void Ragdoll_SetBodyTransforms(RagdollInstance* r) {
  const RagdollPose* pose = Ragdoll_CurrentPose(r);
  for (int i = 0; i < r->boneCount; i++) Ragdoll_WriteBodyTransform(r, i, pose[i]);
}

// Shares the hit's velocity out over the bodies and stops their spin. With 17 bones the hit one
// gets about 0.2 of it and each other 0.8 / 16 = 0.05, so a speed of 100 becomes about 20 and 5.
// hitLocation must be a valid index into hitLocationBones.
void Ragdoll_SetHitVelocities(RagdollInstance* r) {
  const RagdollDef* def = Ragdoll_DefOf(r);
  const int hitBone = def->hitLocationBones[r->hitLocation];
  const float others = r->boneCount > 1 ? RAGDOLL_HIT_OTHER_SPEED_SHARE / static_cast<float>(r->boneCount - 1) : 0.0f;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < r->boneCount; i++) {
    const float k = i == hitBone ? RAGDOLL_HIT_BONE_SPEED_SCALE : others;
    const float v[3] = {r->hitVelocity[0] * k, r->hitVelocity[1] * k, r->hitVelocity[2] * k};
    Phys_ObjSetAngularVelocity(kWorld, r->bones[i].body, zero);
    Phys_ObjSetLinearVelocity(kWorld, r->bones[i].body, v);
  }
}

void Ragdoll_SetPoseVelocities(RagdollInstance* r) {
  const RagdollPose* cur = Ragdoll_CurrentPose(r);
  const RagdollPose* prev = Ragdoll_OtherPose(r);
  // Turns movement per sample into movement per second: 5 units within 50 ms are 5 * 20 = 100
  // units per second. An interval of 0 gives a rate of 0, and the bodies start at rest. Both poses
  // must have been sampled before.
  const float rate = r->sampleInterval ? 1000.0f / static_cast<float>(r->sampleInterval) : 0.0f;
  const float spinScale = Dvar_GetFloatByHash(RAGDOLL_DVAR_ANGULAR_VELOCITY_SCALE);
  for (int i = 0; i < r->boneCount; i++) {
    float v[3], w[3];
    for (int k = 0; k < 3; k++) v[k] = (cur[i].position[k] - prev[i].position[k]) * rate;
    Ragdoll_SampleSpin(cur[i].rotation, prev[i].rotation, w);
    for (float& x : w) x *= rate * spinScale;
    Phys_ObjSetLinearVelocity(kWorld, r->bones[i].body, v);
    Phys_ObjSetAngularVelocity(kWorld, r->bones[i].body, w);
  }
}

// The order matters: bodies and joints are made in the base pose, and only then are the bodies
// moved to the animated one. Moving them first would measure the joint limits from whatever pose
// the animation was in. On failure no bodies or joints are left behind.
bool Ragdoll_StartPhysics(RagdollInstance* r, bool withMotion) {
  if (!Ragdoll_CreateBodies(r) || !Ragdoll_CreateJoints(r)) return false;
  Ragdoll_SetBodyTransforms(r);
  if (!withMotion) return true;
  // Location 0 means no hit, so the bodies carry on with the motion of the last two animation
  // samples.
  if (r->hitLocation) {
    Ragdoll_SetHitVelocities(r);
  } else {
    Ragdoll_SetPoseVelocities(r);
  }
  if (!Ragdoll_UpdateBaseLerpBones(r) || !Ragdoll_UpdateCentre(r)) {
    Ragdoll_DestroyPhysics(r);
    return false;
  }
  float centre[3];
  Phys_ObjGetCentreOfMass(kWorld, r->bones[0].body, centre);
  RagdollTrace trace;
  // A trace of zero length asks whether the first bone's centre is inside the static world; if so,
  // the start is given up. Without a trace function the test is skipped.
  if (Ragdoll_LinkTrace(r, centre, centre, &trace) && trace.startSolid) {
    Ragdoll_DestroyPhysics(r);
    return false;
  }
  return true;
}

bool Ragdoll_CheckLinks(RagdollInstance* r) {
  if (r->boneCount == 0) return true;
  bool pulled[RAGDOLL_MAX_BONES] = {};
  const bool clear = Ragdoll_CheckChildren(r, 0, pulled);
  const RagdollDef* def = Ragdoll_DefOf(r);
  for (int i = 0; i < r->boneCount; i++) {
    // Gives contents back to the bodies that were not pulled this time, which ends the pass
    // through geometry for a bone that an earlier check had pulled and that is now free.
    if (!pulled[i]) Phys_ObjSetContents(kWorld, r->bones[i].body, def->bones[i].contents, def->bones[i].category, false);
  }
  return clear;
}

void Ragdoll_ReadBodyPoses(RagdollInstance* r) {
  const RagdollDef* def = Ragdoll_DefOf(r);
  RagdollPose* pose = Ragdoll_CurrentPose(r);
  for (int i = 0; i < r->boneCount; i++) {
    float rotation[4];
    Phys_ObjGetInterpolatedPose(kWorld, Phys_ToLibraryBody(r->bones[i].body), pose[i].position, rotation);
    Ragdoll_BodyRotation(def->bones[i], rotation, pose[i].rotation);
  }
  // Comes after the loop because these bones are attached to the simulated poses just read.
  Ragdoll_UpdateBaseLerpBones(r);
}

// Moves each extra bone from its animated offset to its rest offset, both relative to a simulated
// reference bone, and then attaches it to that bone's simulated pose. It reads the skeleton
// matrices as they are and does not compute them.
bool Ragdoll_UpdateBaseLerpBones(RagdollInstance* r) {
  if (r->baseLerpBoneCount == 0) return true;
  const RagdollDef* def = Ragdoll_DefOf(r);
  DObj* dobj = Ragdoll_GetDObj(r);
  const DObjAnimMat* mats = dobj ? DObj_GetSkelMatrices(dobj) : nullptr;
  if (!mats || !def) {
    Ragdoll_SetState(r, RAGDOLL_STATE_IDLE);
    return false;
  }
  RagdollPose* pose = Ragdoll_CurrentPose(r);
  for (int i = 0; i < r->baseLerpBoneCount; i++) {
    const RagdollBaseLerpBone& bl = r->baseLerpBones[i];
    if (bl.referenceBone >= static_cast<uint32_t>(r->boneCount)) continue;
    const int duration = static_cast<int>(def->baseLerpBones[i].duration);
    float f = duration > 0 ? static_cast<float>(r->stateMsec) / static_cast<float>(duration) : 1.0f;
    // The time in the state drives the blend: 500 ms of a 2000 ms duration gives 0.25. At 0 the
    // bone follows the animation, from the full duration on it keeps its rest offset, and a
    // duration of 0 goes straight to rest.
    f = std::fmax(0.0f, std::fmin(1.0f, f));
    const DObjAnimMat& rm = mats[r->bones[bl.referenceBone].modelBone];
    const DObjAnimMat& bm = mats[bl.modelBone];
    const float rt[4] = {rm.trans[0], rm.trans[1], rm.trans[2], rm.transWeight};
    const float bt[4] = {bm.trans[0], bm.trans[1], bm.trans[2], bm.transWeight};
    RagdollPose refAnim, boneAnim, animated, blended;
    // No origin is needed, as it would cancel out in the relative pose.
    Ragdoll_PoseFromMatrix(rm.quat, rt, nullptr, &refAnim);
    Ragdoll_PoseFromMatrix(bm.quat, bt, nullptr, &boneAnim);
    Ragdoll_RelativePose(&refAnim, &boneAnim, &animated);
    const RagdollPose& rest = r->baseLerpRest[i];
    const float* t = animated.position;
    // An offset of more than 400 units is not blended and the rest offset is used at once. For
    // (300, 300, 0) the squares add up to 180000, above 160000.
    if (t[0] * t[0] + t[1] * t[1] + t[2] * t[2] > RAGDOLL_BASELERP_MAX_OFFSET * RAGDOLL_BASELERP_MAX_OFFSET) {
      blended = rest;
    } else {
      for (int k = 0; k < 3; k++) blended.position[k] = t[k] + (rest.position[k] - t[k]) * f;
      Quat_LerpNormalized(animated.rotation, rest.rotation, f, blended.rotation);
    }
    // These entries start at RAGDOLL_MAX_BONES whatever boneCount is; Ragdoll_WriteSkeleton reads
    // them from the same place.
    Ragdoll_TransformPose(&pose[bl.referenceBone], &blended, &pose[RAGDOLL_MAX_BONES + i]);
  }
  return true;
}

// Joints go first, while the bodies they connect still exist.
void Ragdoll_DestroyPhysics(RagdollInstance* r) {
  Ragdoll_DestroyJoints(r);
  Ragdoll_DestroyBodies(r);
}

void Ragdoll_WriteSkeleton(const int* handles, DObj* dobj, DObjAnimMat* skeleton, const uint32_t* bones) {
  if (!handles || !dobj || !skeleton || !dobj->externalPose) return;
  // The second handle wins over the first when it is set.
  RagdollInstance* r = Ragdoll_GetInstance(handles[1] ? handles[1] : handles[0]);
  // Before the start state the animation still poses the model, so the skeleton is left alone.
  if (!r || r->refCount <= 0 || r->state < RAGDOLL_STATE_START) return;
  float origin[3];
  Ragdoll_SkeletonOrigin(r, origin);
  const RagdollPose* pose = Ragdoll_CurrentPose(r);
  auto write = [&](int modelBone, const RagdollPose& p) {
    // A null bone set means that no bone is filtered out.
    if (modelBone >= dobj->numBones || (bones && !DObj_TestBone(bones, modelBone))) return;
    // The matrix is final: the animation must neither pose nor compose it again this frame.
    DObj_SetBone(dobj->skel.calculatedBones, modelBone);
    DObj_SetBone(dobj->skel.controlledBones, modelBone);
    DObjAnimMat& m = skeleton[modelBone];
    const float* q = p.rotation;
    const float lenSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (lenSq <= kSmallQuatSq) {
      m.quat[0] = m.quat[1] = m.quat[2] = 0.0f;
      m.quat[3] = 1.0f;
      m.transWeight = 2.0f;
    } else {
      std::memcpy(m.quat, q, sizeof(m.quat));
      // The reverse of Ragdoll_PoseFromMatrix: the quaternion is stored as it is and the weight
      // makes up for its length, 2 for a unit quaternion.
      m.transWeight = 2.0f / lenSq;
    }
    for (int i = 0; i < 3; i++) m.trans[i] = p.position[i] - origin[i];
  };
  for (int i = 0; i < r->boneCount; i++) write(r->bones[i].modelBone, pose[i]);
  for (int i = 0; i < r->baseLerpBoneCount; i++) write(r->baseLerpBones[i].modelBone, pose[RAGDOLL_MAX_BONES + i]);
}

void Ragdoll_Explosion(int localClient, bool flat, const float* origin, float innerRadius, float outerRadius,
                       const float* direction, float scale, bool secondKind) {
  // Written as a negated condition so that NaN radii are refused as well.
  if (!(innerRadius >= 0.0f && innerRadius <= outerRadius && outerRadius != 0.0f)) return;
  float strength, upwardBias;
  if (secondKind) {
    strength = Dvar_GetFloatByHash(RAGDOLL_DVAR_EXPLODE2_STRENGTH);
    upwardBias = Dvar_GetFloatByHash(RAGDOLL_DVAR_EXPLODE2_UPBIAS);
  } else {
    // The game mode's own switch is only read here, as a bool; its value never feeds the
    // strength setting, which keeps its own hash and range.
    strength = Dvar_GetBoolByHash(RAGDOLL_DVAR_GAME_MODE) ? RAGDOLL_GAME_MODE_EXPLOSION_STRENGTH
                                                          : Dvar_GetFloatByHash(RAGDOLL_DVAR_EXPLODE_STRENGTH);
    upwardBias = Dvar_GetFloatByHash(RAGDOLL_DVAR_EXPLODE_UPBIAS);
  }
  const float innerSq = innerRadius * innerRadius;
  const float outerSq = outerRadius * outerRadius;
  // Makes the push fall linearly with the squared distance, from full at the inner radius to zero
  // at the outer one. With equal radii 0 is enough: a bone inside the outer radius is then never
  // beyond the inner one.
  const float falloff = outerRadius > innerRadius ? 1.0f / (outerSq - innerSq) : 0.0f;
  const float none[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < RAGDOLL_MAX_INSTANCES; i++) {
    Ragdoll_ApplyExplosion(&Ragdoll_Instances()[i], localClient, flat, origin, innerSq, outerSq, strength, upwardBias,
                           falloff, direction ? direction : none, scale);
  }
}

// Pushes a simulating or frozen ragdoll and queues the push for one still on its way there. The
// distance of the first bone decides for the whole ragdoll; after that, each bone is tested for
// itself.
void Ragdoll_ApplyExplosion(RagdollInstance* r, int localClient, bool flat, const float* origin, float innerSq,
                            float outerSq, float strength, float upwardBias, float falloff, const float* direction,
                            float scale) {
  if (r->refCount <= 0) return;
  if (r->state >= RAGDOLL_STATE_WAIT_MODEL && r->state <= RAGDOLL_STATE_START) {
    Ragdoll_QueueExplosion(r, flat, origin, innerSq, outerSq, strength, upwardBias, falloff, direction, scale);
    return;
  }
  if (r->state < RAGDOLL_STATE_SIMULATE || r->localClient != localClient || r->boneCount == 0) return;
  const float* first = Ragdoll_CurrentPose(r)[0].position;
  const float dx = first[0] - origin[0], dy = first[1] - origin[1], dz = flat ? 0.0f : first[2] - origin[2];
  if (!(dx * dx + dy * dy + dz * dz < outerSq)) return;
  // The frame's world step may be running on a worker: a push given meanwhile would be lost
  // when the step writes the velocities it read before.
  Phys_FlushWorkerJobs();
  // A frozen ragdoll has to simulate again before a push can move it; if that fails, the push is
  // dropped.
  if (r->state == RAGDOLL_STATE_FROZEN && !Ragdoll_SetState(r, RAGDOLL_STATE_SIMULATE)) return;
  // Restarts the time in the state, which also sends the base-lerp bones back to the start of
  // their blend.
  r->stateMsec = 0;
  const float dirLen = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  for (int i = 0; i < r->boneCount; i++) {
    const wqBodyHandle body = r->bones[i].body;
    float point[3];
    Phys_ObjGetCentreOfMass(kWorld, body, point);
    // Moves the point of attack by up to one unit on each axis, so the impulse misses the centre
    // of mass and makes the body spin.
    for (float& v : point) v += Ragdoll_Random();
    const float d[3] = {point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
    const float dSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (dSq >= outerSq) continue;
    // For radii 100 and 200 and a distance of 150 this is (40000 - 22500) / 30000 = 0.583 times
    // scale.
    const float f = dSq > innerSq ? (outerSq - dSq) * falloff * scale : scale;
    float dir[3], factor = 1.0f;
    if (dirLen > 0.0f) {
      for (int k = 0; k < 3; k++) dir[k] = direction[k] / dirLen;
      // A given direction replaces the one away from the origin, and its length multiplies the
      // push.
      factor = dirLen;
    } else {
      dir[0] = d[0];
      dir[1] = d[1];
      dir[2] = flat ? 0.0f : d[2];
      const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      if (len > 0.0f) for (float& v : dir) v /= len;
    }
    // Added to a unit vector that is then normalized again, so the bias tilts the push without
    // making it stronger: (1, 0, 0) with a bias of 1 becomes (0.707, 0, 0.707).
    dir[2] += upwardBias;
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (len > 0.0f) for (float& v : dir) v /= len;
    // Divided by the bone count, so a ragdoll with more bones does not get a larger total push.
    const float k = strength * f * factor / static_cast<float>(r->boneCount);
    const float impulse[3] = {dir[0] * k, dir[1] * k, dir[2] * k};
    Phys_ObjApplyImpulse(kWorld, body, point, impulse);
  }
}

// A push for a released ragdoll is discarded, and one for a ragdoll that does not simulate yet
// keeps its slot for a later call.
void Ragdoll_FlushQueuedExplosions(int localClient) {
  if (localClient < 0 || localClient >= RAGDOLL_MAX_LOCAL_CLIENTS) return;
  for (RagdollQueuedExplosion& q : s_queue[localClient]) {
    if (!q.inUse) continue;
    RagdollInstance* r = Ragdoll_GetInstance(q.instance);
    if (!r || r->refCount <= 0) {
      q.inUse = 0;
      continue;
    }
    if (r->state < RAGDOLL_STATE_SIMULATE) continue;
    // The push is used up here even if Ragdoll_ApplyExplosion then finds the ragdoll out of range.
    q.inUse = 0;
    Ragdoll_ApplyExplosion(r, localClient, q.flat, q.origin, q.innerRadiusSq, q.outerRadiusSq, q.strength,
                           q.upwardBias, q.falloff, q.direction, q.scale);
  }
}

int Ragdoll_CountQueuedExplosions(int localClient) {
  int n = 0;
  if (localClient < 0 || localClient >= RAGDOLL_MAX_LOCAL_CLIENTS) return 0;
  // inUse is 0 or 1, so the sum is the count.
  for (const RagdollQueuedExplosion& q : s_queue[localClient]) n += q.inUse;
  return n;
}

void Ragdoll_ClearQueuedExplosions() { std::memset(s_queue, 0, sizeof(s_queue)); }
