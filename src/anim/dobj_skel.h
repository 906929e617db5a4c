#pragma once
// The per-frame skeleton of a model instance: model-space bone matrices computed on demand, at
// most once per frame stamp, from the pose, bone controllers and the bind pose.

#include <cstdint>

struct DObj;

// One bone: rotation (any length), translation and 2 / |rotation|^2. Before composition the
// same records hold local poses.
struct DObjAnimMat {
  float quat[4];
  float trans[3];
  float transWeight;
};
using DObjSkelMat = DObjAnimMat;

// Cleared together; belongs to the frame stamp of its buffer.
struct DObjSkelState {
  uint32_t controlledBones[8];
  uint32_t rootRelativeBones[8];
  uint32_t keepLocalRotationBones[8];
  uint32_t calculatedBones[8];
  uint8_t blendShapesComputed;
  DObjAnimMat* mat;
  uint32_t timeStamp;
};

struct DObjPrevSkel {
  DObjSkelState skel;
  uint32_t timeStamp;
  uint8_t numBones;
};

constexpr int DOBJ_CONTROLLED_BONE_LIMIT = 254;  // controllers ignore bones from here on
constexpr float DOBJ_SMALL_QUAT_LENGTH_SQ = 1e-6f;

// Skeletons.
void DObj_CalcSkel(DObj* dobj, const uint32_t* bones);
void DObj_CalcBaseSkel(DObj* dobj, const uint32_t* bones);
void DObj_GetBaseBoneMatrix(const DObj* dobj, int bone, float* quat, float* trans);
void DObj_GetHierarchyBits(const DObj* dobj, uint32_t* bones);
void DObj_GetBoneAncestors(const DObj* dobj, int bone, uint32_t* bones);
bool DObj_IsSkeletonCurrent(DObj* dobj, uint32_t stamp);
void DObj_SetSkelMatrices(DObj* dobj, void* buffer, uint32_t stamp);
DObjAnimMat* DObj_GetSkelMatrices(const DObj* dobj);
int DObj_GetSkelAllocSize(const DObj* dobj);
int DObj_IsBoneCalculated(const DObj* dobj, int bone);
void DObj_GetControlledBones(const DObj* dobj, uint32_t* bones);
bool DObj_AreBonesControlled(const DObj* dobj, const uint32_t* bones);
void DObj_ClearSkeletonSets(DObj* dobj);
void DObj_ClearCalculated(DObj* dobj);
bool DObj_HasSkeletonFor(const DObj* dobj, uint32_t stamp);
void DObj_SetMatTranslation(DObjAnimMat* matrix, const float* vector);
void DObj_SavePrevSkel(const DObj* dobj);
const DObjPrevSkel* DObj_GetPrevSkel(const DObj* dobj, uint32_t stamp, uint32_t maxAge);
void DObj_LerpBoneMatrix(const DObjAnimMat* a, const DObjAnimMat* b, float fraction, DObjAnimMat* out);
// transWeight from the rotation (a rotation of almost no length becomes w = 1, weight 2).
void DObj_SetTransWeight(DObjAnimMat* matrix);
// v rotated by the matrix's rotation.
void DObj_RotateVector(const DObjAnimMat* matrix, const float* v, float* out);

// Controllers; bones is the set being computed.
void DObj_SetControlRotation(DObj* dobj, const uint32_t* bones, int bone, const float* angles);
void DObj_SetControlTransform(DObj* dobj, const uint32_t* bones, int bone, const float* origin, const float* angles);
void DObj_SetLocalTransform(DObj* dobj, const float* origin, const float* angles, int bone);
bool DObj_ClaimBone(DObj* dobj, const uint32_t* bones, int bone);
bool DObj_SetBoneTransformIfClaimed(DObj* dobj, const uint32_t* bones, int bone, const float* origin,
                                    const float* angles);
bool DObj_MarkBoneCalculated(DObj* dobj, const uint32_t* bones, int bone);
void DObj_ResetBone(DObj* dobj, int bone);
// Pitch, yaw, roll in degrees.
void DObj_AnglesToQuat(const float* angles, float* quat);

// A bone-driver program of numWords words over variables (0 is the instance's update time);
// the last value left on the stack in *result. False for a program that breaks its rules
// (division by 0, asin or acos outside -1..1, unknown opcodes, stack or variable overrun).
constexpr int XANIM_DRIVER_STACK = 503;
bool XAnim_EvalDriverExpression(const uint32_t* program, int numWords, float* variables, int numVariables,
                                float* result);

// The index of a bone named by a script string; the in value is a cache.
bool DObj_GetBoneIndex(const DObj* dobj, uint32_t name, uint8_t* cachedIndex);

// Not built yet: a skeleton query and a model query of the server.
int DObj_SkelQuery(const DObj* obj, void* out);
int DObj_ModelQuery(const DObj* obj, int value);
