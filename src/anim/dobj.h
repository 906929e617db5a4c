#pragma once
// Animated-object slots and entity maps, and the queries the server makes of the model
// instance of a game entity.

#include <cstdint>

struct DObj;
struct GameEntity;

// One bone of a skeleton: rotation, translation and weight.
struct DObjSkelMat {
  float quat[4];
  float trans[3];
  float transWeight;
};

// Not built yet: clears the animated-object pool and both entity maps.
void Com_InitDObjs();
// Not built yet: the server model instance of an entity (none yet).
DObj* Com_GetServerDObjForEntity(const GameEntity* ent);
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
// Not built yet: a model query, the instance radius and two animation-tree operations.
int DObj_ModelQuery(const DObj* obj, int value);
float DObj_GetRadius(const DObj* obj);
void DObj_AnimQuery(DObj* obj, int time);
void DObj_AnimQuery2(DObj* obj, int time, int flag);
