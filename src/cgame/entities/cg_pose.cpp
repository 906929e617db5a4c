/*
 * Builds entity skeletons and answers where their bones are. A request for bones first looks for
 * matrices already made this frame; otherwise the missing bones go through the controllers of the
 * entity's type, the root bones are placed in the world, and the rest of the hierarchy is
 * calculated from them. Translations are stored relative to a shared scene origin, which is taken
 * off at the roots and added back for world positions, so a change of origin discards the finished
 * skeletons. Model material lists and the aim marker are handled here as well.
 */
#include "cgame/entities/cg_pose.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_cgame.h"
#include "client/cl_main.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "core/memory/hunk.h"
#include "physics/ragdoll.h"
#include "render/resources/r_material_types.h"
#include "script/scr_stringlist.h"

namespace {

// A full circle is 65536 steps, so 16384 is 90 degrees.
constexpr float CG_SHORT_TO_DEGREES = 360.0f / 65536.0f;
constexpr float CG_WHEEL_TRAVEL = 40.0f;
// Eight 32-bit words make a mask of 256 bones.
constexpr int CG_BONE_WORDS = 8;
constexpr float CG_VERTICAL_EPSILON = 1e-6f;

struct CgPoseGlobals {
  float sceneOrigin[3];
};
CgPoseGlobals s_cgPose;

// Wraps into -180 up to but not including 180: 190 becomes -170, and 180 becomes -180.
float CG_WrapSigned180(float a) { return a - 360.0f * std::floor((a + 180.0f) / 360.0f); }
float CG_Wrap360(float a) { return a - 360.0f * std::floor(a / 360.0f); }

void CG_SetBoneAngles(DObj* dobj, const uint32_t* bones, int bone, float p, float y, float r) {
  if (bone >= CG_POSE_NO_BONE) return;
  const float angles[3] = {p, y, r};
  DObj_SetControlRotation(dobj, bones, bone, angles);
}

// True for a bone that exists, is asked for and has no controller yet. The range tests come first
// so that the masks are not read at an index outside the model.
bool CG_BoneFree(const DObj* dobj, const uint32_t* bones, int bone) {
  return bone < CG_POSE_NO_BONE && bone < dobj->numBones && DObj_TestBone(bones, bone) &&
         !DObj_TestBone(dobj->skel.controlledBones, bone);
}

// Gives the gun's pitch and yaw relative to the turret from one of three sources: a world
// direction, world angles behind a pointer, or a stored pair used as it is.
void CG_TurretAim(const EntityPose* pose, float* pitch, float* yaw) {
  const EntityPoseTurret& t = pose->turret;
  const float* pair = t.aimKind == 1 && t.aimPointer ? t.aimPointer : t.aim;
  // A world aim is turned into a direction and measured on the turret's own axes, because
  // subtracting angles would be wrong on a tilted turret.
  if (t.worldAim) {
    const float aim[3] = {pair[0], pair[1], 0.0f};
    float forward[3], local[3];
    Math_AngleVectors(aim, forward, nullptr, nullptr);
    Mat33 axis;
    Math_AnglesToAxis(pose->scene.angles, axis);
    // The axis is orthonormal: its inverse is its transpose.
    for (int i = 0; i < 3; i++) local[i] = forward[0] * axis[i][0] + forward[1] * axis[i][1] + forward[2] * axis[i][2];
    // Positive pitch looks down, so straight down is 90 and straight up is -90, written as 270.
    // Yaw has no meaning there and is set to 0.
    const float flat = std::sqrt(local[0] * local[0] + local[1] * local[1]);
    // Straight up or down within float error of the arc functions.
    if (flat < CG_VERTICAL_EPSILON) {
      *yaw = 0.0f;
      *pitch = local[2] < 0.0f ? 90.0f : 270.0f;
      return;
    }
    *yaw = CG_Wrap360(std::atan2(local[1], local[0]) * MATH_RAD2DEG);
    *pitch = CG_Wrap360(-std::atan2(local[2], flat) * MATH_RAD2DEG);
  } else if (t.aimKind == 1 && t.aimPointer) {
    *pitch = CG_WrapSigned180(pair[0] - pose->scene.angles[0]);
    *yaw = CG_WrapSigned180(pair[1] - pose->scene.angles[1]);
  } else {
    *pitch = pair[0];
    *yaw = pair[1];
  }
}

// The bone moved along the pose's up direction, the offset carried into the model's frame.
void CG_SetWheelBone(DObj* dobj, const uint32_t* bones, const EntityPose* pose, const Mat33 axis, int wheel,
                     const XModelBaseMat* base, float steer) {
  const EntityPoseVehicle& v = pose->vehicle;
  const int bone = v.wheelBones[wheel];
  if (!CG_BoneFree(dobj, bones, bone)) return;
  const float suspension = static_cast<float>(v.wheelValues[CG_VEHICLE_WHEELS + wheel]) / 65535.0f;
  // The offset along the up axis runs from suspensionBase at value 0 to its negative at full
  // value, as long as the base is at most 40. With a base of 20, suspension 0 gives 40 - 20 = 20,
  // 0.5 gives 40 - 30 = 10 and 1 gives 40 - 60 = -20. Up to one third the max() holds it at 20.
  const float drop = CG_WHEEL_TRAVEL -
                     std::max(suspension * (v.suspensionBase + CG_WHEEL_TRAVEL), CG_WHEEL_TRAVEL - v.suspensionBase);
  float world[3], local[3];
  for (int i = 0; i < 3; i++) world[i] = axis[2][i] * drop;
  for (int i = 0; i < 3; i++) local[i] = world[0] * axis[i][0] + world[1] * axis[i][1] + world[2] * axis[i][2];
  float origin[3] = {local[0], local[1], local[2]};
  // The offset is added to the bone's rest position. The base matrices belong to the first model,
  // so a bone of an attached model gets the offset alone.
  if (base && bone < DObj_GetModel(dobj, 0)->numBones) {
    for (int i = 0; i < 3; i++) origin[i] += base[bone].trans[i];
  }
  const float angles[3] = {0.0f, steer, 0.0f};
  DObj_SetBoneTransformIfClaimed(dobj, bones, bone, origin, angles);
  // Read as signed, so 49152 becomes -16384, a quarter turn backwards. A spin of exactly 0 leaves
  // the spin bone without a controller.
  const int16_t spin = static_cast<int16_t>(v.wheelValues[wheel]);
  const int spinBone = v.spinBones[wheel];
  if (spin != 0 && CG_BoneFree(dobj, bones, spinBone)) {
    const float spinAngles[3] = {spin * CG_SHORT_TO_DEGREES, 0.0f, 0.0f};
    DObj_SetBoneTransformIfClaimed(dobj, bones, spinBone, nullptr, spinAngles);
  }
}

void CG_SetTrackBones(DObj* dobj, const uint32_t* bones, const EntityPose* pose, const XModelBaseMat* base) {
  const EntityPoseVehicle& v = pose->vehicle;
  const float u = 2.0f * v.wheelValues[0] / 65535.0f - 1.0f;
  const float w2 = 2.0f * v.wheelValues[1] / 65535.0f - 1.0f;
  const float w = 2.0f * v.wheelValues[2] / 65535.0f - 1.0f;
  const float t4 = static_cast<int16_t>(v.wheelValues[3]) * CG_SHORT_TO_DEGREES;
  const float t5 = static_cast<int16_t>(v.wheelValues[4]) * CG_SHORT_TO_DEGREES;
  const int modelBones = DObj_GetModel(dobj, 0)->numBones;
  for (int g = 0; g < CG_VEHICLE_TRACK_BONES / 3; g++) {
    const uint8_t* group = &v.trackBones[g * 3];
    if (CG_BoneFree(dobj, bones, group[2])) {
      const float angles[3] = {0.0f, t5, 0.0f};
      DObj_SetBoneTransformIfClaimed(dobj, bones, group[2], nullptr, angles);
    }
    for (int k = 1; k >= 0; k--) {
      const int bone = group[k];
      if (!CG_BoneFree(dobj, bones, bone)) continue;
      Mat33 rest;
      float restAngles[3] = {0.0f, 0.0f, 0.0f};
      // The rest pose tells which way the bone faces, and so how much of u and w2 acts on it. A
      // bone outside the first model is treated as unrotated.
      if (base && bone < modelBones) {
        Quat_ToAxis(base[bone].quat, rest);
        Quat_ToAngles(base[bone].quat, restAngles);
      } else {
        Mat33_Identity(rest);
      }
      if (k == 1) {
        // The tilt is projected on the bone's forward axis. For an unrotated bone only u counts: u
        // 0.5 with t4 at 10 degrees pitches it by 5.
        const float angles[3] = {(rest[0][0] * u + rest[0][1] * w2) * t4, 0.0f, 0.0f};
        DObj_SetBoneTransformIfClaimed(dobj, bones, bone, nullptr, angles);
      } else {
        // The sum is clamped before scaling, so the lean never exceeds t4. On an unrotated bone,
        // w2 0.8 plus w 0.6 is cut from 1.4 to 1. Unlike the pitch above, it is taken off the
        // bone's rest roll.
        const float lean = std::clamp(rest[1][0] * u + rest[1][1] * w2 + w, -1.0f, 1.0f) * t4;
        const float angles[3] = {restAngles[0], restAngles[1], restAngles[2] - lean};
        DObj_SetBoneTransformIfClaimed(dobj, bones, bone, nullptr, angles);
      }
    }
  }
}

// R(q) with the scale 2 / |q|^2, as the skeleton stores rotations of any length.
void CG_RotateByQuat(const float* q, const float* v, float* out) {
  float lenSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  float w = q[3];
  float s = 2.0f / lenSq;
  // A quaternion this short would make the scale huge or infinite, so w and the scale are replaced
  // before use. An all-zero one then leaves the vector unchanged.
  if (lenSq <= DOBJ_SMALL_QUAT_LENGTH_SQ) {
    w = 1.0f;
    s = 2.0f;
  }
  const float x = q[0], y = q[1], z = q[2];
  const float xx = x * x * s, yy = y * y * s, zz = z * z * s;
  const float xy = x * y * s, xz = x * z * s, yz = y * z * s;
  const float wx = w * x * s, wy = w * y * s, wz = w * z * s;
  out[0] = (1.0f - yy - zz) * v[0] + (xy - wz) * v[1] + (xz + wy) * v[2];
  out[1] = (xy + wz) * v[0] + (1.0f - xx - zz) * v[1] + (yz - wx) * v[2];
  out[2] = (xz - wy) * v[0] + (yz + wx) * v[1] + (1.0f - xx - yy) * v[2];
}

// Returns the frame's cached matrices when they cover the bones, and otherwise calculates them.
const DObjAnimMat* CG_CalcSkeleton(const EntityPose* pose, DObj* dobj, const uint32_t* bones, bool lights) {
  DObjAnimMat* mat = nullptr;
  if (CL_GetSkeletonMatrices(dobj, bones, &mat)) return mat;
  // A light request does not start the skeleton of an animated model. It gets null unless another
  // caller has already had the bones built.
  if (lights && DObj_GetTree(dobj)) return nullptr;
  uint32_t wanted[CG_BONE_WORDS];
  memcpy(wanted, bones, sizeof(wanted));
  // A bone's matrix depends on its parents, so the whole chain up to the root joins the request.
  DObj_GetHierarchyBits(dobj, wanted);
  // Only the bones still missing this frame run through the controllers again.
  uint32_t missing[CG_BONE_WORDS];
  for (int i = 0; i < CG_BONE_WORDS; i++) missing[i] = wanted[i] & ~dobj->skel.calculatedBones[i];
  // Controllers have to run before DObj_CalcSkel, which builds on the bones they set. Without a
  // pose the roots are not placed in the world either.
  if (pose) CG_ApplyBoneControllers(pose, dobj, missing);
  DObj_CalcSkel(dobj, wanted);
  return DObj_GetSkelMatrices(dobj);
}

// The scene names a view-model hand by its own entity number (2047, 2046), not by the pseudo
// entity that owns the instance: the hand's record carries the pose it is drawn at. Posed
// without it, the hand's skeleton (cached for the frame) stands at the world's origin.
const ClientEntity* ViewModelRecordOf(const DObj* dobj) {
  for (int hand = 0; dobj && hand < CG_VIEWMODEL_HANDS; hand++) {
    const int number = CG_ViewModelEntityNumber(0, hand);
    if (Com_GetClientDObj(number) == dobj) return CG_GetEntity(0, number);
  }
  return nullptr;
}

}  // namespace

// Moves a fresh pose to used and returns the state it had before. If several threads call at once,
// exactly one gets CG_POSE_FRESH back; the others see the state already set.
uint8_t CG_PoseMarkUsed(GfxEntityPose* pose) {
  std::atomic_ref<uint8_t> state(pose->useState);
  uint8_t expected = CG_POSE_FRESH;
  state.compare_exchange_strong(expected, CG_POSE_USED);
  return expected;
}

void CG_PoseMarkRenderer(GfxEntityPose* pose) { std::atomic_ref<uint8_t>(pose->useState).store(CG_POSE_RENDERER); }

void CG_SetSceneOrigin(const float* origin) {
  if (memcmp(s_cgPose.sceneOrigin, origin, sizeof(s_cgPose.sceneOrigin)) == 0) return;
  memcpy(s_cgPose.sceneOrigin, origin, sizeof(s_cgPose.sceneOrigin));
  // Skeletons taken earlier in the frame stand around the old point, and the renderer would add
  // the new one back: they are taken again when next asked for.
  Com_ClearClientDObjBoneSets(CL_GetSkeletonFrameStamp());
}
const float* CG_GetSceneOrigin() { return s_cgPose.sceneOrigin; }

const DObjAnimMat* CG_CalcEntitySkeleton(const EntityPose* pose, DObj* dobj, const uint32_t* bones) {
  return CG_CalcSkeleton(pose, dobj, bones, false);
}

const DObjAnimMat* CG_CalcEntitySkeletonForLights(const EntityPose* pose, DObj* dobj, const uint32_t* bones) {
  return CG_CalcSkeleton(pose, dobj, bones, true);
}

const DObjAnimMat* CG_DObjCalcPose(int entityNum, DObj* dobj, const uint32_t* bones) {
  const ClientEntity* cent = CG_GetClientEntity(0, entityNum);
  // The entity number is accepted only if its registered model is the one being posed. Otherwise
  // the view-model hands are searched for the owner.
  if (!cent || Com_GetClientDObj(entityNum) != dobj) cent = ViewModelRecordOf(dobj);
  return CG_CalcEntitySkeleton(cent ? &cent->pose : nullptr, dobj, bones);
}

const DObjAnimMat* CG_ComputeMarkedBones(DObj* dobj, int entityNum, const uint32_t* bones) {
  if (!dobj) return nullptr;
  DObj_Lock(dobj);
  const DObjAnimMat* poses = CG_DObjCalcPose(entityNum, dobj, bones);
  DObj_Unlock(dobj);
  return poses;
}

// The context has to be an EntityPose or null. The bone count is nonzero only together with valid
// matrices, so a caller can loop over it without testing the pointer first.
const DObjAnimMat* CG_GetDObjPose(const void* poseContext, DObj* dobj, int* boneCount) {
  if (boneCount) *boneCount = 0;
  if (!dobj) return nullptr;
  uint32_t all[CG_BONE_WORDS] = {};
  for (int b = 0; b < dobj->numBones; b++) DObj_SetBone(all, b);
  const DObjAnimMat* mat = CG_CalcEntitySkeleton(static_cast<const EntityPose*>(poseContext), dobj, all);
  if (mat && boneCount) *boneCount = dobj->numBones;
  return mat;
}

void CG_ApplyBoneControllers(const EntityPose* pose, DObj* dobj, const uint32_t* bones) {
  uint32_t setBefore[CG_BONE_WORDS];
  // Remembers which bones had a controller before this pass. CG_PlaceRootBones needs that to tell
  // a root placed earlier in the frame from one the controllers have just set.
  memcpy(setBefore, dobj->skel.controlledBones, sizeof(setBefore));
  switch (pose->eType) {
    case ET_TURRET: CG_ApplyTurretControllers(pose, dobj, bones); break;
    case ET_HELICOPTER:
    case ET_VEHICLE: CG_ApplyVehicleControllers(pose, dobj, bones); break;
    case ET_PLAYER:
    case ET_AGENT:
      if (pose->player.script) BG_ApplyBoneControllers(pose->player.script, dobj, bones);
      break;
    default: break;
  }
  CG_PlaceRootBones(pose, dobj, setBefore);
  // The ragdoll comes last, so the bones it writes replace what the controllers and the root
  // placement left.
  if (pose->ragdollHandle && (pose->ragdollValues[0] || pose->ragdollValues[1]) && dobj->skel.mat) {
    dobj->externalPose = 1;
    Ragdoll_WriteSkeleton(reinterpret_cast<const int*>(pose->ragdollValues), dobj, dobj->skel.mat, bones);
  }
}

void CG_ApplyTurretControllers(const EntityPose* pose, DObj* dobj, const uint32_t* bones) {
  const EntityPoseTurret& t = pose->turret;
  float pitch, yaw;
  CG_TurretAim(pose, &pitch, &yaw);
  CG_SetBoneAngles(dobj, bones, t.yawBone, 0.0f, yaw, 0.0f);
  // Two bones share the aim pitch, while the third has an angle of its own that does not follow
  // the aim.
  CG_SetBoneAngles(dobj, bones, t.pitchBone1, pitch, 0.0f, 0.0f);
  CG_SetBoneAngles(dobj, bones, t.pitchBone2, pitch, 0.0f, 0.0f);
  CG_SetBoneAngles(dobj, bones, t.pitchBone3, t.thirdAngle, 0.0f, 0.0f);
  CG_SetBoneAngles(dobj, bones, t.rollBone, 0.0f, 0.0f, t.rollAngle);
}

void CG_ApplyVehicleControllers(const EntityPose* pose, DObj* dobj, const uint32_t* bones) {
  const EntityPoseVehicle& v = pose->vehicle;
  float a[5];
  for (int i = 0; i < 5; i++) a[i] = v.angles[i] * CG_SHORT_TO_DEGREES;
  CG_SetBoneAngles(dobj, bones, v.bodyBones[0], a[0], 0.0f, a[2]);
  CG_SetBoneAngles(dobj, bones, v.bodyBones[1], 0.0f, a[1], 0.0f);
  CG_SetBoneAngles(dobj, bones, v.bodyBones[2], a[3], 0.0f, pose->eType == ET_HELICOPTER ? v.helicopterRoll : 0.0f);
  const XModel* model = DObj_GetModel(dobj, 0);
  // The body bones above are set even when there is no model, but wheels and tracks need one for
  // its bone count and rest pose.
  if (!model) return;
  Mat33 axis;
  Math_AnglesToAxis(pose->scene.angles, axis);
  const XModelBaseMat* base = XModel_GetBaseMats(model);
  if (v.driveMode == 1) {
    CG_SetTrackBones(dobj, bones, pose, base);
    return;
  }
  for (int wheel = 0; wheel < CG_VEHICLE_WHEELS; wheel++) {
    // Only the first two wheels steer, by the fifth angle.
    CG_SetWheelBone(dobj, bones, pose, axis, wheel, base, wheel < 2 ? a[4] : 0.0f);
  }
}

// Moves the root bones from model space to the entity's place in the world. Roots in setBefore
// were moved by an earlier pass of the frame, and moving them again would apply the entity's
// transform twice.
void CG_PlaceRootBones(const EntityPose* pose, DObj* dobj, const uint32_t* setBefore) {
  const int roots = DObj_GetNumRootBones(dobj);
  bool allSet = true;
  for (int b = 0; b < roots; b++) allSet = allSet && DObj_TestBone(setBefore, b);
  if (allSet || !dobj->skel.mat) return;
  float q[4];
  Math_AnglesToQuat(pose->scene.angles, q);
  const float* o = pose->scene.origin;
  uint32_t all[CG_BONE_WORDS];
  // A full mask lets any root be claimed, whichever bones the caller asked for.
  memset(all, 0xFF, sizeof(all));
  for (int b = 0; b < roots && b < dobj->numBones; b++) {
    if (DObj_TestBone(setBefore, b)) continue;
    DObjAnimMat* m = &dobj->skel.mat[b];
    float pos[3];
    // A successful claim means no controller has set this root, so it takes the entity's transform
    // directly.
    if (DObj_ClaimBone(dobj, all, b)) {
      memcpy(m->quat, q, sizeof(q));
      memcpy(pos, o, sizeof(pos));
    } else {
      float r[4], t[3], rotated[3];
      memcpy(r, m->quat, sizeof(r));
      memcpy(t, m->trans, sizeof(t));
      // A controller has just set this root in model space, so the entity's transform goes on top.
      // With the entity at (100, 0, 0) and yaw 90, an offset of (10, 0, 0) ends up at (100, 10,
      // 0).
      Quat_Multiply(q, r, m->quat);
      CG_RotateByQuat(q, t, rotated);
      for (int i = 0; i < 3; i++) pos[i] = o[i] + rotated[i];
    }
    // The children are built from the roots, so taking the scene origin off here shifts the whole
    // skeleton.
    for (int i = 0; i < 3; i++) m->trans[i] = pos[i] - s_cgPose.sceneOrigin[i];
    // Comes after the rotation and translation have their final values.
    DObj_SetTransWeight(m);
  }
}

// Calculates just the bone and its ancestors, then gives its world origin and rotation. On false
// neither output has been written, so callers have to test the result.
bool CG_GetBoneWorldTransform(int, ClientEntity* cent, DObj* dobj, int bone, float* origin, float (*axis)[3]) {
  if (!dobj || bone < 0 || bone >= DObj_GetNumBones(dobj)) return false;
  uint32_t bones[CG_BONE_WORDS];
  DObj_GetBoneAncestors(dobj, bone, bones);
  DObj_Lock(dobj);
  const DObjAnimMat* mat = CG_CalcEntitySkeleton(cent ? &cent->pose : nullptr, dobj, bones);
  DObjAnimMat m{};
  // Copied while the model is locked, so the values used below cannot change under another thread.
  if (mat) m = mat[bone];
  DObj_Unlock(dobj);
  if (!mat) return false;
  for (int i = 0; i < 3; i++) origin[i] = m.trans[i] + s_cgPose.sceneOrigin[i];
  float q[4];
  memcpy(q, m.quat, sizeof(q));
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // A rotation of zero length cannot be normalized. The origin is still good, so the call succeeds
  // with an identity axis.
  if (length <= 0.0f) {
    Mat33_Identity(axis);
    return true;
  }
  for (float& c : q) c /= length;
  Quat_UnitToAxis(q, axis);
  return true;
}

bool CG_DObjGetWorldTagMatrix(int localClient, ClientEntity* cent, DObj* dobj, uint32_t tagName, float* origin,
                              float (*axis)[3]) {
  uint8_t bone = DOBJ_NO_START_BONE;
  return dobj && DObj_GetBoneIndex(dobj, tagName, &bone) &&
         CG_GetBoneWorldTransform(localClient, cent, dobj, bone, origin, axis);
}

uint32_t CG_TagOriginName() { return SL_FindString("tag_origin"); }

const EntityPose* CG_GetEntityPose(const EntityPose* pose) { return pose; }

void CG_EmptyViewHook() {}

// Appends the finest level's materials whose names end in the suffix, in any case, and returns the
// new count. The incoming count covers entries already in the list, which also take part in the
// duplicate test. A full list ends the search without an error.
int CG_CollectModelMaterials(const XModel* model, const char* suffix, Material** out, int capacity, int count) {
  Material** materials = XModel_GetLodMaterials(model, 0);
  const int surfaces = XModel_GetLodSurfaceCount(model, 0);
  const size_t suffixLength = strlen(suffix);
  for (int i = 0; i < surfaces && count < capacity; i++) {
    Material* m = materials[i];
    const char* name = m ? m->info.name : nullptr;
    if (!name) continue;
    const size_t length = strlen(name);
    if (length < suffixLength || strcasecmp(name + length - suffixLength, suffix) != 0) continue;
    bool seen = false;
    for (int k = 0; k < count && !seen; k++) seen = strcmp(out[k]->info.name, name) == 0;
    if (!seen) out[count++] = m;
  }
  return count;
}

int CG_CollectCompositeModelMaterials(const XModel* model, const char* suffix, Material** out, int capacity) {
  if (!model) return 0;
  if (!(model->flags & XMODEL_FLAG_COMPOSITE) || !model->parts) return CG_CollectModelMaterials(model, suffix, out, capacity, 0);
  int count = 0;
  for (int p = 0; p < model->numParts && count < capacity; p++) {
    // The running count goes from part to part, so a material shared by two parts is listed once.
    if (model->parts[p]) count = CG_CollectModelMaterials(model->parts[p], suffix, out, capacity, count);
  }
  return count;
}

void* CG_HunkAllocCallback(int size) { return Hunk_Alloc(static_cast<size_t>(size)); }

// Puts the marker where the view ray hits and returns the surface bits found there, or 0 if the
// marker is not a valid script mover.
uint32_t CG_PlaceAimMarker(int localClient, const PlayerState*, const ClientEntity* controller, int markerNum) {
  ClientEntity* marker = CG_GetClientEntity(localClient, markerNum);
  if (!marker || !(marker->flags & CG_CENT_VALID) || marker->currentState.eType != ET_SCRIPTMOVER) return 0;
  float start[3], forward[3], end[3];
  CL_GetViewOrigin(localClient, start);
  CL_GetViewForward(localClient, forward);
  for (int i = 0; i < 3; i++) end[i] = start[i] + forward[i] * CG_AIM_MARKER_RANGE;
  const int skip = controller ? BG_ResolveOwnerEntityNumber(1, controller->currentState.number) : CG_ENTITY_NONE;
  TraceResult tr;
  CG_TracePoint(&tr, start, end, skip, CG_AIM_MARKER_MASK);
  // Pulled back a little so the marker sits in front of the surface, not in it.
  const float along = tr.startSolid ? 0.0f : std::max(0.0f, tr.fraction - 0.00005f);
  float point[3];
  for (int i = 0; i < 3; i++) point[i] = start[i] + (end[i] - start[i]) * along;
  // The marker faces back along the view.
  float axis[3][3];
  for (int i = 0; i < 3; i++) axis[0][i] = -forward[i];
  Vec3_PerpendicularUnit(axis[0], axis[1]);
  Vec3_Cross(axis[0], axis[1], axis[2]);
  float angles[3];
  Math_AxisToAngles(axis, angles);
  EntityState& es = marker->currentState;
  // Both trajectories are made stationary, so evaluating them at any time gives the base values
  // written below.
  for (Trajectory* t : {&es.pos, &es.apos}) {
    t->trType = TR_STATIONARY;
    t->trTime = 0;
    t->trDuration = 0;
    memset(t->trDelta, 0, sizeof(t->trDelta));
  }
  memcpy(es.pos.trBase, point, sizeof(point));
  memcpy(es.apos.trBase, angles, sizeof(angles));
  // The pose is written along with the state, so the marker is already in its new place for code
  // that reads the pose this frame.
  memcpy(marker->pose.scene.origin, point, sizeof(point));
  memcpy(marker->pose.scene.angles, angles, sizeof(angles));
  const uint32_t surface = tr.surfaceFlags & CG_AIM_MARKER_SURFACE_MASK;
  // These are surface types 21, 47 and 48 in the same bits that CG_UpdateGroundSurface extracts.
  const bool onTarget = surface == 0x1500000 || surface == 0x2F00000 || surface == 0x3000000;
  uint32_t& moverFlags = es.typeData[CG_MOVER_FLAGS_WORD];
  // The flag is cleared as well as set, so it does not linger once the view leaves such a surface.
  moverFlags = onTarget ? moverFlags | CG_MOVER_FLAG_ON_TARGET : moverFlags & ~CG_MOVER_FLAG_ON_TARGET;
  return surface;
}
