#pragma once
// Animated-object slots and entity maps, and the queries the server makes of the model
// instance of a game entity.

#include <cstdint>

struct DObj;
struct GameEntity;
struct XAnimTree;

// One bone of a skeleton: rotation, translation and weight.
struct DObjSkelMat {
  float quat[4];
  float trans[3];
  float transWeight;
};

// Not built yet: clears the animated-object pool and both entity maps.
void Com_InitDObjs();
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
void DObj_AnimQuery(DObj* obj, int time);
void DObj_AnimQuery2(DObj* obj, int time, int flag);

// Not built yet: the instance's animation tree (none yet).
const XAnimTree* DObj_GetTree(const DObj* obj);

// What a trace of an instance's model parts hit.
struct DObjPartTrace {
  float fraction;
  float normal[3];  // in the model frame
  uint32_t surfaceFlags;
  uint32_t partName;
  uint16_t modelIndex;
  uint16_t boneIndex;
  uint8_t partIndex;  // 0xFF none
};
constexpr int DOBJ_BONE_BIT_WORDS = 8;

// Not built yet: the server model instance of an entity (none yet) and its bounding radius.
DObj* Com_GetServerDObjForEntity(const GameEntity* ent);
float DObj_GetRadius(const DObj* obj);
// Not built yet: the traces of an instance's parts; start and end in the model frame. The
// collision surfaces of the bones given, or the hit boxes selected by the filter (with pose
// data in place of the current pose when given).
bool DObj_HasModelWithContents(const DObj* obj, uint32_t contents);
void DObj_GetCollisionPartBits(const DObj* obj, uint32_t contents, uint32_t* outBoneBits);
void DObj_TraceCollisionSurfaces(const DObj* obj, const uint32_t* boneBits, const float* start,
                                 const float* end, uint32_t contents, DObjPartTrace* out);
void DObj_TraceHitBoxes(const DObj* obj, const float* start, const float* end,
                        const void* partFilter, DObjPartTrace* out, const void* pose,
                        int poseFlag);
