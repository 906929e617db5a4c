#pragma once
// The per-frame skeleton of a model instance and the queries that need it.

#include <cstdint>

struct DObj;

// One bone: rotation, translation and 2 / |rotation|^2.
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

// Not built yet: the index of a bone named by a script string; the in value is a hint.
bool DObj_GetBoneIndex(const DObj* obj, uint32_t boneName, uint8_t* index);
// Not built yet: the bone matrices of the skeleton being built this frame.
const DObjSkelMat* DObj_GetSkelMatrices(const DObj* obj);
// Not built yet: skeleton frames.
bool DObj_IsSkeletonCurrent(const DObj* obj, uint32_t frameStamp);
int DObj_IsBoneCalculated(const DObj* obj, int bone);
int DObj_GetSkeletonSize(const DObj* obj);
void DObj_AttachSkeleton(DObj* obj, void* buffer, uint32_t frameStamp);
int DObj_SkelQuery(const DObj* obj, void* out);
// Not built yet: a model query and two animation-tree operations.
int DObj_ModelQuery(const DObj* obj, int value);
void DObj_AnimQuery(DObj* obj, int time);
void DObj_AnimQuery2(DObj* obj, int time, int flag);
