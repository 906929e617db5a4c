/*
 * Gives model instances with physics parts a record each, and moves their bones by simulation. A
 * record's slot in the pool also picks its physics world, so instances never share one, and
 * creating a record fills that world with a body per part and joints between them. On an update
 * the animated skeleton drives the kinematic parts, the world steps to the shared clock, and the
 * poses of the dynamic parts are written back over the skeleton. The pool must be started before
 * records can be made, and the skeleton must hold the animated pose before an update reads it.
 * Pushes and hits act on the same bodies between steps.
 */
#include "physics/phys_dobj.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/math/math_random.h"
#include "physics/phys_body.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_joint.h"
#include "physics/phys_preset.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"

namespace {

constexpr int kEntityTypePlayer = 1;
constexpr int kEntityTypeAgent = 18;
// Compared with the squared length of a box's half sizes, so a box under about 0.001 counts as
// empty.
constexpr float kSmallBoxSq = 1.0000001e-6f;

// Slot i of owners and slot i of records belong together, and an owner's physics pointer leads
// back to that record. Taking and freeing a record must change both sides.
struct DObjPhysicsGlobals {
  DObjPhysics records[DOBJ_PHYSICS_MAX_RECORDS];
  DObj* owners[DOBJ_PHYSICS_MAX_RECORDS];  // null: the record is free
  int32_t clock;
  bool active;
  const DObjPhysicsClientGame* clientGame;
};
DObjPhysicsGlobals s_dobjPhys;

int DObjPhysics_RecordIndex(const DObjPhysics* rec) { return static_cast<int>(rec - s_dobjPhys.records); }
// The world follows from the record's place in the array, so a record must not be moved or copied
// to another slot while its bodies exist.
int DObjPhysics_WorldOf(const DObjPhysics* rec) { return DObjPhysics_RecordIndex(rec) + PHYS_WORLD_FIRST_MODEL; }

// Joints are kept in the record as plain 64-bit values so that a zeroed record has none: 0 is
// tested as no joint before a value is turned back into a handle.
wqJointHandle DObjPhysics_Joint(uint64_t v) {
  wqJointHandle h;
  static_assert(sizeof(h) == sizeof(v));
  std::memcpy(&h, &v, sizeof(h));
  return h;
}
uint64_t DObjPhysics_JointBits(wqJointHandle h) {
  uint64_t v;
  std::memcpy(&v, &h, sizeof(v));
  return v;
}

// Hamilton product a x b of (x, y, z, w) quaternions.
void DObjPhysics_QuatMul(const float* a, const float* b, float* out) { Quat_Multiply(b, a, out); }

// The offset is added when a skeleton position goes to the physics world and taken off again on
// the way back, so both directions must use it. Without a client game it is zero.
void DObjPhysics_OriginOffset(float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  if (s_dobjPhys.clientGame && s_dobjPhys.clientGame->originOffset) s_dobjPhys.clientGame->originOffset(out);
}

// A stored rotation made unit by the factor sqrt(weight / 2).
void DObjPhysics_UnitQuat(const float* q, float weight, float* out) {
  // The weight is 2 / |q|², so the factor equals 1 / |q|. For (0, 0, 0, 2) the weight is 0.5 and
  // the factor 0.5, which gives (0, 0, 0, 1).
  const float s = std::sqrt(weight * 0.5f);
  for (int i = 0; i < 4; i++) out[i] = q[i] * s;
}

// Must follow any change to a bone's quaternion, since readers use the weight to make it unit. A
// quaternion too short to divide by gets w = 1 and weight 2 instead.
void DObjPhysics_SetWeightFromQuat(DObjAnimMat* m) {
  const float lenSq = m->quat[0] * m->quat[0] + m->quat[1] * m->quat[1] + m->quat[2] * m->quat[2] + m->quat[3] * m->quat[3];
  if (lenSq > DOBJ_SMALL_QUAT_LENGTH_SQ) {
    m->transWeight = 2.0f / lenSq;
  } else {
    m->quat[3] = 1.0f;
    m->transWeight = 2.0f;
  }
}

void DObjPhysics_BodyAxis(int world, wqBodyHandle body, int row, float* out) {
  Mat33 axes;
  Phys_ObjGetAxis(world, body, axes);
  for (int i = 0; i < 3; i++) out[i] = axes[row][i];
}

// Selectors 0 to 2 name the part's own axes, 3 to 5 its parent's.
bool DObjPhysics_SelectAxis(int world, wqBodyHandle b, wqBodyHandle a, int32_t selector, float* out) {
  if (selector < 0 || selector > 5) return false;
  // Selector 4, for example, takes row 1 of the parent's axes.
  DObjPhysics_BodyAxis(world, selector < 3 ? b : a, selector % 3, out);
  return true;
}

// Builds a whole joint frame whose third row is the selected axis. Selector 0 gives the rows -axis
// 2, axis 1, axis 0 of the part's own body; selectors 2 and 5 leave the body's axes as they are.
// The tables only turn the axes, so the frame stays right-handed.
bool DObjPhysics_SelectFrame(int world, wqBodyHandle b, wqBodyHandle a, int32_t selector, Mat33 out) {
  static const float kFrames[3][3][3] = {
      {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  if (selector < 0 || selector > 5) return false;
  Mat33 axes;
  Phys_ObjGetAxis(world, selector < 3 ? b : a, axes);
  const float(*f)[3] = kFrames[selector % 3];
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) out[r][c] = f[r][0] * axes[0][c] + f[r][1] * axes[1][c] + f[r][2] * axes[2][c];
  }
  return true;
}

// Joins part b to its parent a at the anchor. The strengths in the definition are factors on the
// load gravity puts on the joint, so the same definition suits light and heavy parts. A bad
// selector or unknown kind gives an empty handle.
wqJointHandle DObjPhysics_MakeJoint(int world, const PhysConstraint* def, wqBodyHandle b, wqBodyHandle a,
                                    const float* anchor) {
  switch (def->kind) {
    case PHYS_CONSTRAINT_SPHERICAL: {
      const wqJointHandle j = Phys_JointCreateSpherical(world, b, a, anchor);
      // The torque is asked of the joint itself, so the joint has to exist before its strength can
      // be set.
      Phys_JointSetStrength(world, j, Phys_JointGetGravityTorque(world, j) * def->spherical.strength);
      return j;
    }
    case PHYS_CONSTRAINT_REVOLUTE: {
      float axis[3];
      if (!DObjPhysics_SelectAxis(world, b, a, def->revolute.axis, axis)) return {};
      const float drive = Phys_GetAnchorGravityTorque(world, b, a, anchor) * def->revolute.strength;
      return Phys_JointCreateRevolute(world, b, a, anchor, axis, 0.0f, drive, def->revolute.lower, def->revolute.upper);
    }
    case PHYS_CONSTRAINT_SHOULDER: {
      Mat33 frameA, frameB;
      if (!DObjPhysics_SelectFrame(world, b, a, def->shoulder.frame2, frameA) ||
          !DObjPhysics_SelectFrame(world, b, a, def->shoulder.frame1, frameB)) {
        return {};
      }
      const float drive = Phys_GetAnchorGravityTorque(world, b, a, anchor) * def->shoulder.strength;
      const wqJointHandle j = Phys_JointCreateShoulder(world, b, a, anchor, frameA, frameB, drive, def->shoulder.cone,
                                                       def->shoulder.lower, def->shoulder.upper);
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      Phys_JointSetTargetRotation(world, j, zero);
      return j;
    }
    case PHYS_CONSTRAINT_PLANE: {
      float normal[3];
      if (!DObjPhysics_SelectAxis(world, b, a, def->plane.axis, normal)) return {};
      float gravity[3];
      Phys_GetGravity(world, gravity);
      const float g = std::sqrt(gravity[0] * gravity[0] + gravity[1] * gravity[1] + gravity[2] * gravity[2]);
      const float mA = Phys_ObjGetMass(world, a);
      const float mB = Phys_ObjGetMass(world, b);
      // The reduced mass of the pair: 2 and 6 give 12 / 8 = 1.5. When only one body has mass, that
      // mass is used alone, and with none the force is zero.
      const float m = mA > 0.0f && mB > 0.0f ? mA * mB / (mA + mB) : (mA > 0.0f ? mA : (mB > 0.0f ? mB : 0.0f));
      const wqJointHandle j = Phys_JointCreatePlane(world, b, a, anchor, normal, g * def->plane.strength * m,
                                                    def->plane.lower, def->plane.upper);
      Phys_JointSetTargetValue(world, j, 0.0f);
      return j;
    }
    default:
      return {};
  }
}

// Centre and inertia per unit mass about the origin of the bone's box.
void DObjPhysics_BoxMassProperties(const XModelHitBox* box, float* props) {
  const float* c = box ? box->centre : nullptr;
  const float* h = box ? box->halfSize : nullptr;
  if (!box || h[0] * h[0] + h[1] * h[1] + h[2] * h[2] < kSmallBoxSq) {
    // Stands in for a missing or empty box: a cube of half size 1 about the origin, for which (1 +
    // 1) / 3 = 2/3 on each axis.
    const float fallback[9] = {0, 0, 0, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0, 0, 0};
    std::memcpy(props, fallback, sizeof(fallback));
    return;
  }
  props[0] = c[0];
  props[1] = c[1];
  props[2] = c[2];
  // A solid box has (b² + c²) / 3 in half sizes, and the centre's squared distance from the axis
  // is added to move it to the bone's origin. Half sizes (1, 2, 3) centred at (1, 0, 0) give 13/3,
  // 10/3 + 1 and 5/3 + 1. Entries 6 to 8 are the products of inertia.
  props[3] = (h[1] * h[1] + h[2] * h[2]) / 3.0f + c[1] * c[1] + c[2] * c[2];
  props[4] = (h[0] * h[0] + h[2] * h[2]) / 3.0f + c[0] * c[0] + c[2] * c[2];
  props[5] = (h[0] * h[0] + h[1] * h[1]) / 3.0f + c[0] * c[0] + c[1] * c[1];
  props[6] = -c[0] * c[1];
  props[7] = -c[0] * c[2];
  props[8] = -c[1] * c[2];
}

int DObjPhysics_CountParts(const DObj* dobj) {
  int n = 0;
  for (int m = 0; m < dobj->numModels; m++) n += dobj->models[m]->physicsPartCount;
  return n;
}

// Claims the first free slot and links instance and record both ways; null when all are taken.
// Parents are filled with the no-parent value because 0 is a real part index, and a last step time
// of -1 marks a record that has not been stepped.
DObjPhysics* DObjPhysics_TakeRecord(DObj* dobj) {
  for (int i = 0; i < DOBJ_PHYSICS_MAX_RECORDS; i++) {
    if (s_dobjPhys.owners[i]) continue;
    s_dobjPhys.owners[i] = dobj;
    DObjPhysics* rec = &s_dobjPhys.records[i];
    std::memset(rec, 0, sizeof(*rec));
    std::memset(rec->partParents, DOBJ_PHYSICS_NONE, sizeof(rec->partParents));
    rec->lastStepTime = -1;
    dobj->physics = rec;
    return rec;
  }
  return nullptr;
}

// The bones below dynamic parts follow the part that moves them.
void DObjPhysics_FindDrivers(const DObj* dobj, DObjPhysics* rec) {
  std::memset(rec->boneDrivers, DOBJ_PHYSICS_NONE, sizeof(rec->boneDrivers));
  std::memset(rec->drivenBones, 0, sizeof(rec->drivenBones));
  int base = 0;
  for (int m = 0; m < dobj->numModels; m++) {
    const XModel* model = dobj->models[m];
    for (int mb = model->numRootBones; mb < model->numBones && model->parentList; mb++) {
      const int bone = base + mb;
      // The list holds the distance back to the parent, and root bones have no entry, hence the
      // shifted index.
      const int parent = bone - model->parentList[mb - model->numRootBones];
      if (bone >= DOBJ_PHYSICS_MAX_BONES || parent < 0) continue;
      // Parents come before their children, so one pass is enough and every driven bone names its
      // dynamic bone directly. With bone 3 dynamic, 4 under 3 and 5 under 4, both 4 and 5 get
      // driver 3. A kinematic bone gets no driver and ends the chain for those below it.
      const int d = DObj_TestBone(rec->dynamicBones, parent) ? parent : rec->boneDrivers[parent];
      if (d < DOBJ_PHYSICS_NONE && !DObj_TestBone(rec->dynamicBones, bone) && !DObj_TestBone(rec->kinematicBones, bone)) {
        rec->boneDrivers[bone] = static_cast<uint8_t>(d);
        DObj_SetBone(rec->drivenBones, bone);
      }
    }
    base += model->numBones;
  }
}

// Makes bodies and joints model by model, with k running on across models while i restarts in
// each. False leaves the record half filled, and the caller must free it.
bool DObjPhysics_CreateParts(DObj* dobj, DObjPhysics* rec) {
  const int world = DObjPhysics_WorldOf(rec);
  int boneBase = 0;
  int k = 0;
  for (int m = 0; m < dobj->numModels; m++) {
    const XModel* model = dobj->models[m];
    for (int i = 0; i < model->physicsPartCount; i++, k++) {
      const XModelPhysicsPart* def = &model->physicsParts[i];
      // Zone data: a part on a bone the model does not have would read past its bones.
      if (def->bone >= model->numBones || boneBase + def->bone >= dobj->numBones) return false;
      const int bone = boneBase + def->bone;
      // The fourth value of the translation is the quaternion's weight, so these defaults are an
      // unturned bone at the origin.
      float quat[4] = {0, 0, 0, 1}, trans[4] = {0, 0, 0, 2};
      DObj_GetBaseBoneMatrix(dobj, bone, quat, trans);
      float rotation[4];
      DObjPhysics_UnitQuat(quat, trans[3], rotation);
      const float still[3] = {0.0f, 0.0f, 0.0f};
      const wqBodyHandle body = Phys_ObjCreate(world, trans, rotation, still, def->preset, 0);
      if (Phys_IsNullBody(body)) return false;
      rec->partBodies[k] = body;
      rec->partBones[k] = static_cast<uint8_t>(bone);
      rec->partPresets[k] = def->preset;
      // Counted up part by part, so that freeing after a failure destroys just the bodies already
      // made.
      rec->partCount = k + 1;
      if (def->kinematic > DOBJ_PHYSICS_KINEMATIC_THRESHOLD) {
        DObj_SetBone(rec->kinematicBones, bone);
        Phys_ObjMakeKinematic(world, body);
      } else {
        DObj_SetBone(rec->dynamicBones, bone);
      }
      Phys_ObjDisableSleep(world, body);
      if (def->collmap) {
        Phys_ObjAddModelShapes(world, body, def->collmap, 1.0f, false);
      } else if (!Phys_ObjIsKinematic(world, body)) {
        // A dynamic part without collision shapes has nothing to take its mass from, so it is
        // worked out from the bone's hit box.
        float props[9];
        DObjPhysics_BoxMassProperties(model->hitBoxes ? &model->hitBoxes[def->bone] : nullptr, props);
        Phys_ObjSetMassProperties(world, body, def->preset ? def->preset->mass : 0.0f, props);
      }
      // A parent outside the model's own parts, or one not made yet, gets no joint.
      uint8_t parent = DOBJ_PHYSICS_NONE;
      // The definition counts parts within its own model and the record across all of them. For i
      // = 2 at k = 7, parent part 0 becomes 0 - 2 + 7 = 5.
      if (def->parentPart != DOBJ_PHYSICS_NONE && def->parentPart < i) parent = static_cast<uint8_t>(def->parentPart - i + k);
      if (def->constraint && parent != DOBJ_PHYSICS_NONE) {
        rec->partJoints[k] =
            DObjPhysics_JointBits(DObjPhysics_MakeJoint(world, def->constraint, body, rec->partBodies[parent], trans));
      }
      rec->partParents[k] = parent;
    }
    boneBase += model->numBones;
  }
  return true;
}

void DObjPhysics_RemoveCapsules(int world) {
  for (int e = 0; e < DOBJ_PHYSICS_CAPSULE_ENTITIES; e++) Phys_RemoveEntityBody(world, e);
}

// Puts capsules for nearby players' and agents' bodies into the instance's world so that its parts
// can touch them. If the instance itself belongs to a player or agent, nothing is placed.
void DObjPhysics_PlaceCapsules(const DObj* dobj, int world) {
  const DObjPhysicsClientGame* cg = s_dobjPhys.clientGame;
  if (!cg || !cg->localClientEntity || !cg->entityState) return;
  const int local = cg->localClientEntity();
  int type = 0;
  float origin[3];
  uint32_t flags = 0;
  // Entity numbers are stored plus one here, so 0 means the instance has no entity.
  if (local >= 0 && dobj->entnum > 0 && cg->entityState(dobj->entnum - 1, &type, origin, &flags) &&
      (type == kEntityTypePlayer || type == kEntityTypeAgent)) {
    return;
  }
  if (cg->updateLocalCapsule) cg->updateLocalCapsule(world);
  const float still[3] = {0.0f, 0.0f, 0.0f};
  for (int e = 0; e < DOBJ_PHYSICS_CAPSULE_ENTITIES; e++) {
    // The local client's capsule was already handled by its own callback above.
    if (e == local) continue;
    if (cg->entityState(e, &type, origin, &flags) && (type == kEntityTypePlayer || type == kEntityTypeAgent)) {
      Phys_SetEntityBodyCapsule(world, e, origin, still, Phys_CapsuleStanceFromFlags(flags), 0xFFFFFFFFu, DOBJ_PHYSICS_CAPSULE_CONTENTS, 0);
    } else {
      // An entity that has gone or changed type since the last update must not leave its capsule
      // behind.
      Phys_RemoveEntityBody(world, e);
    }
  }
}

bool DObjPhysics_Stretched(const DObjPhysics* rec, int world) {
  const float limit = static_cast<float>(Dvar_GetIntByHash(DOBJ_PHYSICS_DVAR_STRETCH_LIMIT));
  for (int k = 0; k < rec->partCount; k++) {
    // Both sides are squared to spare a root: with the default limit of 12, a joint pulled apart
    // by more than 12 units passes 144.
    if (rec->partJoints[k] && Phys_JointGetSeparationSq(world, DObjPhysics_Joint(rec->partJoints[k])) > limit * limit) {
      return true;
    }
  }
  return false;
}

void DObjPhysics_ShiftPart(int world, wqBodyHandle body, const float* offset) {
  float p[3];
  Phys_ObjGetPosition(world, body, p);
  for (int i = 0; i < 3; i++) p[i] += offset[i];
  Phys_ObjSetPosition(world, body, p);
}

// On a reset every part is put on its bone at rest; otherwise only kinematic parts are moved, by
// velocities that bring them to their bones over the coming step. The rate is 1000 / elapsed
// milliseconds: over 50 ms it is 20, so a gap of 2 units needs a speed of 40 per second.
void DObjPhysics_DriveParts(const DObj* dobj, DObjPhysics* rec, int world, bool reset, float rate) {
  const DObjAnimMat* mats = DObj_GetSkelMatrices(dobj);
  if (!mats) return;
  float offset[3];
  DObjPhysics_OriginOffset(offset);
  for (int k = 0; k < rec->partCount; k++) {
    const wqBodyHandle body = rec->partBodies[k];
    if (!reset && !DObj_TestBone(rec->kinematicBones, rec->partBones[k])) continue;
    const DObjAnimMat& m = mats[rec->partBones[k]];
    float q[4], p[3], c[3], cq[4];
    DObjPhysics_UnitQuat(m.quat, m.transWeight, q);
    for (int i = 0; i < 3; i++) p[i] = m.trans[i] + offset[i];
    Phys_ObjGetPositionQuat(world, body, c, cq);
    // q and -q are the same rotation; choosing the one nearer the current pose makes the body turn
    // the short way round.
    if (q[0] * cq[0] + q[1] * cq[1] + q[2] * cq[2] + q[3] * cq[3] < 0.0f) {
      for (float& v : q) v = -v;
    }
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    if (reset) {
      Phys_ObjSetTransform(world, body, p, q);
      Phys_ObjSetLinearVelocity(world, body, zero);
      Phys_ObjSetAngularVelocity(world, body, zero);
      continue;
    }
    float d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    const float r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (r > DOBJ_PHYSICS_SNAP_DISTANCE) {
      // Far targets are reached by a jump, and the parts hanging on this one jump with it.
      const float f = (r - DOBJ_PHYSICS_SNAP_DISTANCE) / r;
      const float jump[3] = {d[0] * f, d[1] * f, d[2] * f};
      bool moved[DOBJ_PHYSICS_MAX_PARTS] = {};
      moved[k] = true;
      DObjPhysics_ShiftPart(world, body, jump);
      // Parents have lower indices than their children, so one forward pass finds the whole
      // branch. Moving it together keeps the joints from being torn apart by the jump.
      for (int j = k + 1; j < rec->partCount; j++) {
        const uint8_t parent = rec->partParents[j];
        if (parent < DOBJ_PHYSICS_MAX_PARTS && moved[parent]) {
          moved[j] = true;
          DObjPhysics_ShiftPart(world, rec->partBodies[j], jump);
        }
      }
      // The gap is measured again from the place the body jumped to, or the velocity would carry
      // it over the jumped distance twice.
      for (int i = 0; i < 3; i++) d[i] = p[i] - (c[i] + jump[i]);
    }
    float conj[4], delta[4], axis[3], angle = 0.0f;
    Quat_Conjugate(cq, conj);
    // Target times the inverse of the current rotation: the turn, in world axes, that takes the
    // body from one to the other.
    DObjPhysics_QuatMul(q, conj, delta);
    Quat_ToAxisAngle(delta, &angle, axis);
    const float linear[3] = {d[0] * rate, d[1] * rate, d[2] * rate};
    const float angular[3] = {axis[0] * angle * rate, axis[1] * angle * rate, axis[2] * angle * rate};
    Phys_ObjSetLinearVelocity(world, body, linear);
    Phys_ObjSetAngularVelocity(world, body, angular);
  }
}

// The bone takes the body's pose, and the bones it drives keep their place relative to it.
void DObjPhysics_WriteBone(const DObjPhysics* rec, DObjAnimMat* mats, int bone, const float* x, const float* r) {
  float offset[3];
  DObjPhysics_OriginOffset(offset);
  DObjAnimMat& b = mats[bone];
  // The old pose has to be saved before it is overwritten, because the driven bones are placed by
  // the change from old to new.
  float oldUnit[4], oldTrans[3];
  DObjPhysics_UnitQuat(b.quat, b.transWeight, oldUnit);
  std::memcpy(oldTrans, b.trans, sizeof(oldTrans));
  for (int i = 0; i < 3; i++) b.trans[i] = x[i] - offset[i];
  std::memcpy(b.quat, r, sizeof(b.quat));
  DObjPhysics_SetWeightFromQuat(&b);
  float conj[4], change[4];
  Quat_Conjugate(oldUnit, conj);
  DObjPhysics_QuatMul(r, conj, change);
  for (int child = bone + 1; child < DOBJ_PHYSICS_MAX_BONES; child++) {
    if (rec->boneDrivers[child] != bone) continue;
    DObjAnimMat& c = mats[child];
    float q[4];
    DObjPhysics_QuatMul(change, c.quat, q);
    std::memcpy(c.quat, q, sizeof(q));
    // The place relative to the old bone is turned and added to the new one. With no offset, a
    // bone going from (10, 0, 0) to (10, 5, 0) while turning 90 degrees about z takes a child from
    // (12, 0, 0) to (10, 7, 0).
    const float rel[3] = {c.trans[0] - oldTrans[0], c.trans[1] - oldTrans[1], c.trans[2] - oldTrans[2]};
    float moved[3];
    Math_QuatTransformVec3(change, rel, moved);
    for (int i = 0; i < 3; i++) c.trans[i] = moved[i] + b.trans[i];
    DObjPhysics_SetWeightFromQuat(&c);
  }
}

}  // namespace

// Only the pointer is kept, so the table must live as long as it is set. Null is allowed: the
// offset is then zero and no capsules are placed.
void DObjPhysics_SetClientGame(const DObjPhysicsClientGame* services) { s_dobjPhys.clientGame = services; }

void DObjPhysics_RegisterSettings() {
  Dvar_RegisterInt(DOBJ_PHYSICS_DVAR_STRETCH_LIMIT, "", 12, 0, 0x7FFFFFFF, 0);
}

void DObjPhysics_Init(bool rebuild) {
  // A pool already up (a map restart) lets go of its records first: clearing them would leave
  // their bodies in the worlds and their instances pointing at empty records.
  DObjPhysics_ShutdownAll();
  std::memset(s_dobjPhys.records, 0, sizeof(s_dobjPhys.records));
  std::memset(s_dobjPhys.owners, 0, sizeof(s_dobjPhys.owners));
  s_dobjPhys.clock = 0;
  // Set before the rebuild, since no record is created while the pool is inactive.
  s_dobjPhys.active = true;
  if (!rebuild) return;
  for (int e = 0; e < DOBJ_CLIENT_ENTITIES - 2; e++) {
    DObj* dobj = Com_GetClientDObj(e);
    if (dobj && !dobj->physics) DObjPhysics_Create(dobj);
  }
}

// Does nothing for an instance that already has a record, has no parts, or finds the pool inactive
// or full. Such an instance simply keeps its animated pose.
void DObjPhysics_Create(DObj* dobj) {
  if (!dobj || !s_dobjPhys.active || dobj->physics) return;
  const int n = DObjPhysics_CountParts(dobj);
  // The record holds 16 parts: an instance with more gets none rather than overrunning it.
  if (n == 0 || n > DOBJ_PHYSICS_MAX_PARTS) return;
  DObjPhysics* rec = DObjPhysics_TakeRecord(dobj);
  if (!rec) return;
  if (Phys_GetLibraryWorld(DObjPhysics_WorldOf(rec)) == PHYS_NO_LIBRARY_WORLD || !DObjPhysics_CreateParts(dobj, rec)) {
    DObjPhysics_Free(dobj);
    return;
  }
  rec->partCount = n;
  DObjPhysics_FindDrivers(dobj, rec);
  const int world = DObjPhysics_WorldOf(rec);
  // Waits until every part exists, because the joints from a part to its children are made with
  // the children, which come later.
  for (int k = 0; k < n; k++) {
    if (DObj_TestBone(rec->kinematicBones, rec->partBones[k])) {
      Phys_ObjBalanceJointMasses(world, rec->partBodies[k], 1.0f, 1.0f);
    }
  }
}

// Also undoes a half-made record, as joints and bodies are each tested before they are destroyed.
void DObjPhysics_Free(DObj* dobj) {
  if (!dobj || !dobj->physics) return;
  DObjPhysics* rec = dobj->physics;
  const int index = DObjPhysics_RecordIndex(rec);
  const int world = DObjPhysics_WorldOf(rec);
  // Runs backwards so that a joint, which links a part to one of lower index, is destroyed before
  // either of its bodies.
  for (int k = rec->partCount - 1; k >= 0; k--) {
    if (rec->partJoints[k]) Phys_JointDestroy(world, DObjPhysics_Joint(rec->partJoints[k]));
    if (!Phys_IsNullBody(rec->partBodies[k])) Phys_ObjDestroy(world, rec->partBodies[k]);
  }
  // The world goes to the next record: the capsules go with this one.
  if (Phys_GetLibraryWorld(world) != PHYS_NO_LIBRARY_WORLD) DObjPhysics_RemoveCapsules(world);
  std::memset(rec, 0, sizeof(*rec));
  s_dobjPhys.owners[index] = nullptr;
  dobj->physics = nullptr;
}

void DObjPhysics_ShutdownAll() {
  if (!s_dobjPhys.active) return;
  for (int i = 0; i < DOBJ_PHYSICS_MAX_RECORDS; i++) {
    if (s_dobjPhys.owners[i]) DObjPhysics_Free(s_dobjPhys.owners[i]);
  }
  s_dobjPhys.active = false;
}

bool DObjPhysics_IsActive() { return s_dobjPhys.active; }

// Steps the instance's world up to the shared clock and lays the result over the skeleton. The
// skeleton has to be read for driving before it is written, so the order of the two halves
// matters.
void DObjPhysics_Update(DObj* dobj) {
  if (!dobj || !dobj->physics || !s_dobjPhys.active) return;
  DObjPhysics* rec = dobj->physics;
  const int world = DObjPhysics_WorldOf(rec);
  if (Phys_GetLibraryWorld(world) == PHYS_NO_LIBRARY_WORLD) return;
  const int t = s_dobjPhys.clock;
  int elapsed;
  if (rec->lastStepTime == -1) {
    // The world's time is set back by one first step, so that the step to t below has a definite
    // length on a record with no earlier time.
    Phys_SetWorldTime(world, t - DOBJ_PHYSICS_FIRST_STEP_MSEC);
    elapsed = DOBJ_PHYSICS_FIRST_STEP_MSEC;
  } else {
    elapsed = t - rec->lastStepTime;
  }
  bool reset = rec->lastStepTime == -1;
  // A second update at the same clock takes no step and avoids dividing by zero, but still writes
  // the poses, since the skeleton may have been animated afresh.
  if (elapsed != 0) {
    const float rate = 1000.0f / static_cast<float>(elapsed);
    // A joint pulled too far apart puts the whole instance back on its animated pose rather than
    // letting the solver drag it together.
    if (!reset) reset = DObjPhysics_Stretched(rec, world);
    DObjPhysics_DriveParts(dobj, rec, world, reset, rate);
    DObjPhysics_PlaceCapsules(dobj, world);
    Phys_StepWorldNow(world, t);
    rec->lastStepTime = t;
  }
  DObjAnimMat* mats = DObj_GetSkelMatrices(dobj);
  if (!mats) return;
  for (int k = 0; k < rec->partCount; k++) {
    // Kinematic parts follow the animation, so their bones already hold the pose wanted.
    if (Phys_ObjIsKinematic(world, rec->partBodies[k])) continue;
    float x[3], r[4];
    Phys_ObjGetInterpolatedPose(world, Phys_ToLibraryBody(rec->partBodies[k]), x, r);
    DObjPhysics_WriteBone(rec, mats, rec->partBones[k], x, r);
  }
}

bool DObj_HasPhysicsRecord(const DObj* dobj) { return dobj && dobj->physics; }

void DObjPhysics_PushPart(DObj* dobj, int modelIndex, int bone, const float* point, const float* direction,
                          float speed) {
  if (!dobj || !dobj->physics || modelIndex < 0 || modelIndex >= dobj->numModels) return;
  const DObjPhysics* rec = dobj->physics;
  int target = bone;
  // The bone is numbered within its model; adding the bones of the models before it gives the
  // instance's own numbering.
  for (int m = 0; m < modelIndex; m++) target += dobj->models[m]->numBones;
  // Finds the first part whose bone is not below the target, which relies on part bones being in
  // rising order. With parts on bones 2, 5 and 9, target 6 picks the part on 9, and target 10
  // finds none.
  int lo = 0, hi = rec->partCount;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (rec->partBones[mid] < target) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= rec->partCount) return;
  const PhysPreset* preset = rec->partPresets[lo];
  Phys_ObjPushToward(DObjPhysics_WorldOf(rec), rec->partBodies[lo], point, direction, speed,
                     preset ? preset->pushStrength : 0.0f);
}

// Pushes every part within the outer radius, measured to the body's position; flat leaves height
// out of the distance and the outward direction. A given nonzero direction is used as it stands,
// so its length scales the impulse, and the least strength and upward bias then have no effect.
void DObjPhysics_RadiusPush(DObj* dobj, bool flat, const float* centre, float innerRadius, float outerRadius,
                            const float* direction, float scale1, float scale2, float upwardBias, float scatter,
                            float leastStrength) {
  if (!dobj || !dobj->physics) return;
  const DObjPhysics* rec = dobj->physics;
  const int world = DObjPhysics_WorldOf(rec);
  const bool given = direction && (direction[0] != 0.0f || direction[1] != 0.0f || direction[2] != 0.0f);
  for (int k = 0; k < rec->partCount; k++) {
    const wqBodyHandle body = rec->partBodies[k];
    float pos[3];
    Phys_ObjGetPosition(world, body, pos);
    const float dx = pos[0] - centre[0], dy = pos[1] - centre[1], dz = flat ? 0.0f : pos[2] - centre[2];
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(dist < outerRadius)) continue;
    float f = 1.0f;
    // Full strength inside the inner radius, falling evenly to zero at the outer: with radii 100
    // and 300, a part at 200 gets 0.5.
    if (dist > innerRadius) f = outerRadius > innerRadius ? std::fmax(0.0f, (outerRadius - dist) / (outerRadius - innerRadius)) : 0.0f;
    const PhysPreset* preset = rec->partPresets[k];
    // Multiplying by mass gives light and heavy parts a like change of speed. Without a preset the
    // strength is 0 and the part is skipped below.
    const float s = preset ? f * scale1 * preset->explosionPushScale * scale2 * preset->mass : 0.0f;
    float dir[3];
    if (given) {
      std::memcpy(dir, direction, sizeof(dir));
    } else {
      if (s < leastStrength) continue;
      dir[0] = pos[0] - centre[0];
      dir[1] = pos[1] - centre[1];
      dir[2] = flat ? 0.0f : pos[2] - centre[2];
      float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      if (len > 0.0f) for (float& v : dir) v /= len;
      // The bias is added to a unit direction, which is then made unit again: (1, 0, 0) with bias
      // 1 becomes about (0.71, 0, 0.71). A part right at the centre has no direction but the bias.
      dir[2] += upwardBias;
      len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      if (len > 0.0f) for (float& v : dir) v /= len;
    }
    if (!(s > 0.0f)) continue;
    float point[3];
    Phys_ObjGetCentreOfMass(world, body, point);
    // Seeded from the clock for each part, so the parts share one offset per call and the result
    // repeats for the same clock. Pushing away from the centre of mass also makes the part spin.
    uint32_t seed = static_cast<uint32_t>(s_dobjPhys.clock);
    for (float& v : point) v += Math_SeededRandomFloat(-1.0f, 1.0f, &seed) * scatter;
    const float impulse[3] = {dir[0] * s, dir[1] * s, dir[2] * s};
    Phys_ObjApplyImpulse(world, body, point, impulse);
  }
}

// The part is an index into the record, not a bone number. True means an impulse was applied; a
// kinematic part refuses it because the animation sets its motion.
bool DObj_ApplyPhysicsHit(DObj* dobj, int part, uint32_t, const float* point, const float* direction,
                          float strength) {
  if (!dobj || !dobj->physics || part < 0 || part >= dobj->physics->partCount) return false;
  const int world = DObjPhysics_WorldOf(dobj->physics);
  const wqBodyHandle body = dobj->physics->partBodies[part];
  if (Phys_ObjIsKinematic(world, body)) return false;
  const float impulse[3] = {direction[0] * strength, direction[1] * strength, direction[2] * strength};
  Phys_ObjApplyImpulse(world, body, point, impulse);
  return true;
}

// All records step to this one clock, so while the pause setting is on their updates take no new
// steps.
void DObjPhysics_AdvanceClock(int msec) {
  if (s_dobjPhys.active && Dvar_GetIntByHash(PHYS_DVAR_PAUSE) == 0) s_dobjPhys.clock += msec;
}

int DObjPhysics_GetClock() { return s_dobjPhys.clock; }

// -1 means the instance has no record and so no world.
int DObjPhysics_GetWorld(const DObj* dobj) {
  return dobj && dobj->physics ? DObjPhysics_WorldOf(dobj->physics) : -1;
}
