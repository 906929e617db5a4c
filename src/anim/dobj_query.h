#pragma once
// Queries of model instances: bones by name, parents and names, models, contents, bone sets of
// collision parts, hit boxes and levels of detail, bind-pose bounds, and segment traces against
// the instance's models.

#include <cstdint>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"

struct PhysPreset;

// A trace in and out. fraction enters as the largest fraction to accept.
struct DObjTrace {
  float fraction;
  uint32_t surfaceFlags;
  float normal[3];
  uint32_t boneName;  // script string, 0 none
  uint16_t modelIndex;
  uint16_t partIndex;
  uint8_t bone;  // within its model, 255 none
};

constexpr uint8_t DOBJ_NO_START_BONE = 254;  // "search every model"
constexpr int DOBJ_HITBOX_CLASS_INHERIT = 1;
constexpr int DOBJ_HITBOX_CLASS_FIRST = 2;
constexpr int DOBJ_HITBOX_CLASS_CONFIRMED = 201;  // needs the model's surfaces to agree
constexpr int DOBJ_HITBOX_CLASS_PLAIN = 202;

// Bone lookups.
bool DObj_HasBoneInModelsFrom(const DObj* dobj, uint32_t name, int firstModel, uint8_t* cachedIndex);
int DObj_FindBoneAfter(const DObj* dobj, uint32_t name, int afterBone);
int DObj_FindBoneAfterInModel(const DObj* dobj, const char* modelName, uint32_t name, int afterBone);
int DObj_FindBoneFromLast(const DObj* dobj, uint32_t name);
int DObj_FindBoneInNamedModel(const DObj* dobj, const char* modelName, uint32_t name);
int DObj_GetParentBone(const DObj* dobj, int bone);
uint32_t DObj_GetBoneNameId(const DObj* dobj, int bone);
const char* DObj_GetModelParentBoneName(const DObj* dobj, int modelIndex);
bool XModel_GetBoneIndexAfter(const XModel* model, int bone, int base, uint8_t* index);

// Models.
XModel* DObj_GetFirstModel(const DObj* dobj);
const char* DObj_GetFirstModelName(const DObj* dobj);
int DObj_GetNumRootBones(const DObj* dobj);
int DObj_GetModelBoneBase(const DObj* dobj, int modelIndex);
int DObj_GetModelIndex(const DObj* dobj, const XModel* model);
int DObj_FindModelByName(const DObj* dobj, const char* name, int startIndex);
// Whether model is one of the parts an instance holds in place of the composite.
bool DObj_IsPartOf(const XModel* composite, const XModel* model);
bool DObj_IsModelIgnoringCollision(const DObj* dobj, int modelIndex);
uint32_t DObj_GetContents(const DObj* dobj);
PhysPreset* DObj_GetPhysPreset(const DObj* dobj);
void DObj_GetBounds(const DObj* dobj, XModelBounds* out);
PhysCollmap* DObj_GetPhysicsShapeData(const DObj* dobj);
void DObj_GetBoneBoundsRecords(const DObj* dobj, const XModelHitBox** records);
void DObj_GetRadiusBox(const DObj* dobj, XModelBounds* box);

// Bone sets (with every ancestor added).
void DObj_GetHitBoxBones(const DObj* dobj, uint32_t* bones);
// lods: a level per model, -1 (255) none.
int DObj_GetLodBones(const DObj* dobj, uint32_t* bones, const int8_t* lods);
int DObj_GetLodBonesWithCollision(const DObj* dobj, uint32_t* bones, const int8_t* lods);

// Shape.
// The level of detail of each model seen from viewOrigin (model space of the view).
void DObj_GetLods(const DObj* dobj, const float* viewOrigin, int8_t* lods);
void DObj_GetVisibleBaseBounds(const DObj* dobj, float* centre, float* halfSize);

// Apart from the other queries (world-collision tests stand doubles in for these).
bool DObj_HasContents(const DObj* dobj, uint32_t mask);
void DObj_GetCollisionPartBits(const DObj* dobj, uint32_t contentMask, uint32_t* bones);
// Traces, start and end in the instance's model space.
uint32_t DObj_TraceCollisionSurfaces(const DObj* dobj, const float* start, const float* end, uint32_t contentMask,
                                     DObjTrace* trace);
uint32_t DObj_TraceBaseCollisionSurfaces(const DObj* dobj, const float* start, const float* end, uint32_t contentMask,
                                         DObjTrace* trace);
// partClasses: a class for each of the 256 part indices; matrices replace the instance's skeleton when given.
void DObj_TraceHitBoxes(const DObj* dobj, const float* start, const float* end, const uint8_t* partClasses,
                        DObjTrace* trace, bool useGivenMatrices, const DObjAnimMat* matrices);
