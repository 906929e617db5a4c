#pragma once
// Animated model instances (up to 32 models on one skeleton, an animation tree, hidden parts,
// fade, a spin lock) and the registry that maps client and server entities to the slots of
// their one static pool.

#include <cstdint>

#include "anim/dobj_skel.h"

struct XModel;
struct XAnimTree;
struct Material;
struct GameEntity;
struct ConstraintSetup;
struct DObjMaterialOverride;
struct DObjPhysics;

constexpr int DOBJ_MAX_MODELS = 32;
constexpr int DOBJ_MAX_BONES = 254;
constexpr int DOBJ_MAX_BLEND_SHAPES = 1024;  // weights, and targets
constexpr int DOBJ_MAX_SLOTS = 4096;         // slot 0 is never handed out
constexpr int DOBJ_CLIENT_ENTITIES = 2050;
constexpr int DOBJ_SERVER_ENTITIES = 2048;
constexpr uint8_t DOBJ_NO_BONE = 255;
constexpr int DOBJ_DUPLICATES_HEADER = 33;  // the set and the terminator
constexpr float DOBJ_FADE_MIN_TIME = 1.1754944e-38f;
constexpr int DOBJ_OVERRIDE_MATERIALS = 5;

// Flags.
constexpr uint8_t DOBJ_FLAG_RENDER_A = 0x01;
constexpr uint8_t DOBJ_FLAG_RENDER_B = 0x02;
constexpr uint8_t DOBJ_FLAG_SERVER = 0x04;
constexpr uint8_t DOBJ_FLAG_MODEL_FLAG = 0x08;  // a model carries XMODEL_FLAG_REBUILD
constexpr uint8_t DOBJ_FLAG_TIME_FROZEN = 0x10;
constexpr uint8_t DOBJ_MODE_MASK = 0xC0;

// What callers build an instance from, one per model.
struct DObjModelEntry {
  XModel* model;
  uint32_t parentBoneName;  // script string of a bone of an earlier model; 0 or "": none
  uint8_t ignoreCollision;
  uint8_t replaceMaterials;
  Material* overrideMaterials[DOBJ_OVERRIDE_MATERIALS];
  Material* replacedMaterials[DOBJ_OVERRIDE_MATERIALS];
  Material* emblem;  // a weapon entry's emblem material
  Material* colorMapFrom;
  Material* colorMapTo;
};

struct DObjFade {
  uint8_t fadeActive;
  uint8_t fade;  // 0..255
  uint8_t fadeTarget;
  float fadeTimeLeft;
};

struct DObj {
  XAnimTree* tree;
  uint32_t duplicateParts;  // script string of the duplicate-bone record
  uint16_t entnum;          // entity + 1, 0 none
  uint8_t duplicatePartsSize;
  uint8_t numModels;
  uint8_t numBones;
  uint8_t flags;
  uint32_t ignoreCollision;  // bit i: model i
  uint32_t lock;             // 0 free, 1 held
  float radius;
  DObjSkelState skel;
  uint32_t hidePartBits[8];
  // numModels model pointers, then numModels parent-bone bytes (255: not attached); one
  // block of the script memory tree.
  XModel** models;
  float updateTime;
  ConstraintSetup* constraintSetup;
  DObjMaterialOverride* materialOverrides;
  DObjPhysics* physics;
  DObjFade fade;
  uint8_t externalPose;  // set while a ragdoll's pose is written into the skeleton
  uint16_t numBlendShapeWeights;
  uint16_t numBlendShapeTargets;
};

// The duplicate-bone record: a 256-bit set of the bones that merge with a bone of an earlier
// model, then (duplicate + 1, source + 1) pairs by increasing duplicate, then a 0.
struct DObjDuplicates {
  uint32_t bones[8];
  uint8_t pairs[1];
};

inline uint32_t DObj_BoneBit(int bone) { return 0x80000000u >> (bone & 31); }
inline bool DObj_TestBone(const uint32_t* set, int bone) { return (set[bone >> 5] & DObj_BoneBit(bone)) != 0; }
inline void DObj_SetBone(uint32_t* set, int bone) { set[bone >> 5] |= DObj_BoneBit(bone); }

// Registry.
void Com_InitDObjs();
DObj* Com_ClientDObjCreate(const DObjModelEntry* entries, int numEntries, XAnimTree* tree, int entnum);
DObj* Com_ServerDObjCreate(const DObjModelEntry* entries, int numEntries, XAnimTree* tree, int entnum);
int Com_AllocDObjSlot();
DObj* Com_GetClientDObj(int entnum);
DObj* Com_GetServerDObj(int entnum);
DObj* Com_GetServerDObjForEntity(const GameEntity* ent);
void Com_GetDObjTables(int16_t** clientMap, DObj** pool);
void Com_ClientDObjFree(int entnum);
void Com_ServerDObjFree(int entnum);
void Com_ClearClientDObjSkeletons();
// The bone sets of the client instances whose skeleton belongs to the stamp are cleared (buffer
// and stamp kept): their next request computes them again.
void Com_ClearClientDObjBoneSets(uint32_t stamp);
void Com_ArchiveDObjs();
void Com_RebuildDObjs();
// The slot's previous-skeleton record.
DObjPrevSkel* Com_GetPrevSkel(const DObj* dobj);
int Com_GetFreeDObjCount();

// Instances.
void DObj_InitDefaultDuplicates();
void DObj_ShutdownDefaultDuplicates();
uint32_t DObj_GetDefaultDuplicates();
void DObj_Create(const DObjModelEntry* entries, int numEntries, XAnimTree* tree, DObj* dobj, int entnumPlusOne);
void DObj_Free(DObj* dobj);
void DObj_Archive(DObj* dobj);
void DObj_Rebuild(DObj* dobj);
// Entries as the instance could be built again (at most DOBJ_MAX_MODELS).
void DObj_GetModelEntries(const DObj* dobj, DObjModelEntry* entries, int* numModels, XAnimTree** tree,
                          int* entnumPlusOne);
void DObj_SetTree(DObj* dobj, XAnimTree* tree);
XAnimTree* DObj_GetTree(const DObj* dobj);
int DObj_GetNumModels(const DObj* dobj);
XModel* DObj_GetModel(const DObj* dobj, int index);
const uint8_t* DObj_GetModelParentBones(const DObj* dobj);
int DObj_GetNumBones(const DObj* dobj);
float DObj_GetRadius(const DObj* dobj);
int DObj_GetEntNum(const DObj* dobj);
int DObj_GetNumBlendShapeTargets(const DObj* dobj);
int DObj_GetMode(const DObj* dobj);
void DObj_SetMode(DObj* dobj, int mode);
bool DObj_GetRenderFlagA(const DObj* dobj);
bool DObj_GetRenderFlagB(const DObj* dobj);
void DObj_SetRenderFlag(DObj* dobj, bool on);
bool DObj_HasModelFlag(const DObj* dobj);
const DObjDuplicates* DObj_GetDuplicates(const DObj* dobj);
void DObj_SetHidePartBits(DObj* dobj, const uint32_t* bits);
void DObj_GetHidePartBits(const DObj* dobj, uint32_t* bits);
// Spin lock; not re-entrant.
void DObj_Lock(DObj* dobj);
void DObj_Unlock(DObj* dobj);
void DObj_SetFade(DObj* dobj, float level, float time, bool active);
float DObj_GetFade(const DObj* dobj);
bool DObj_IsFading(const DObj* dobj);
void DObj_UpdateFade(DObjFade* fade, float dt);
// Forgets the skeleton of this frame (sets, buffer and stamp).
void DObj_ClearSkeleton(DObj* dobj);

constexpr int DOBJ_BONE_BIT_WORDS = 8;

// The frame's sorted list of model instances (at most 128), emptied each client-game frame.
void DObj_ResetFrameList();
// Advances the animation tree of a model instance.
void DObj_AdvanceAnimation(DObj* dobj, float seconds);
