#pragma once
// Animation sets (the hierarchy of one tree file), animation trees (the playing state of one
// instance, as state nodes from one shared pool), goal weights and the per-frame update.
// Animation times inside trees are fractions of an animation; goal times and steps are seconds.

#include <cstdint>

struct XAnim;  // the animation asset (xanim_types.h)
struct DObj;

using XAnimAllocFunc = void* (*)(int size);
using XAnimFreeFunc = void (*)(void* block, int size);

constexpr int XANIM_INFO_COUNT = 5120;  // record 0 heads the free list
constexpr int XANIM_NOTETRACK_QUEUE_SIZE = 128;
constexpr uint8_t XANIM_NO_BONE = 253;  // an animation bone the instance lacks

// Inner node flags.
constexpr uint8_t XANIM_SYNC_LOOPING = 0x01;
constexpr uint8_t XANIM_SYNC_NONLOOPING = 0x02;
constexpr uint8_t XANIM_SYNC_ROOT = 0x04;
constexpr uint8_t XANIM_ADDITIVE = 0x10;

struct XAnimInner {
  uint8_t flags;
  uint16_t firstChild;  // the children are consecutive indices
};

union XAnimEntryUnion {
  XAnim* asset;  // a leaf
  XAnimInner inner;
};

struct XAnimEntry {
  uint16_t numChildren;  // 0 for a leaf
  uint16_t parent;
  XAnimEntryUnion u;
};
static_assert(sizeof(XAnimEntry) == 16);

// Entry 0 is the root. Its memory is the caller's (XAnim_SetBytes).
struct XAnimSet {
  uint32_t size;
  uint32_t unused;
  XAnimEntry entries[1];
};
constexpr int XAnim_SetBytes(int size) { return size * 16 + 8; }

struct XAnimTree {
  XAnimSet* anims;
  uint16_t root;  // state node, 0: no state
};

// A state node.
struct XAnimInfo {
  uint16_t notetrackAnim;  // the leaf whose notetracks stand for a sync group
  int16_t notetrackCursor;  // -1: search again
  uint32_t notifyName;      // counted script-string reference
  uint16_t clientNotifyId;
  uint16_t prev;
  uint16_t next;
  uint16_t firstChild;
  uint16_t parent;
  uint16_t animIndex;
  uint16_t boneMap;  // immutable pool handle; non-zero exactly for leaves
  XAnimEntryUnion entry;
  uint16_t blendShapeMap;
  float time;
  float oldTime;
  int16_t cycleCount;
  int16_t oldCycleCount;
  float goalTime;
  float goalWeight;
  float weight;
  float rate;
};

// Bone map of a leaf for one instance (immutable pool): the bones it drives, then per
// animation bone the instance bone or XANIM_NO_BONE.
struct XAnimBoneMap {
  uint32_t bones[8];
  uint8_t count;
  uint8_t bone[1];
};

// Blend-shape map: per curve the instance's weight, or its numBlendShapeWeights when absent.
struct XAnimBlendShapeMap {
  uint16_t count;
  uint16_t weight[1];
};

struct XAnimNotetrackQueueEntry {
  const char* name;
  uint16_t clientNotifyId;
  uint16_t entnum;  // entity + 1
  float fraction;   // of the frame step
};

// Pool and notify string.
void XAnim_Init();
void XAnim_Shutdown();
int XAnim_GetFreeInfoCount();
XAnimInfo* XAnim_GetInfoPtr(int index);
uint32_t XAnim_GetEndString();

// Sets, built by the tree-file loader. The name is not kept.
XAnimSet* XAnim_CreateAnims(const char* name, int size, XAnimAllocFunc alloc);
void XAnim_SetNodeChildren(XAnimSet* anims, int index, uint32_t name, int firstChild, int numChildren, uint32_t flags);
void XAnim_SetLeafAnim(XAnimSet* anims, int index, const char* animName);
void XAnim_SetLeafAsset(XAnimSet* anims, int index, XAnim* asset);
void XAnim_SetupSyncNodes(XAnimSet* anims);
// The sync check of a built set.
void XAnim_FinishAnimSet(XAnimSet* anims);

// Queries on a set.
int XAnim_GetSize(const XAnimSet* anims);
int XAnim_GetNumChildren(const XAnimSet* anims, int index);
bool XAnim_IsLeaf(const XAnimSet* anims, int index);
int XAnim_GetChild(const XAnimSet* anims, int index, int n);
const char* XAnim_GetAnimName(const XAnimSet* anims, uint32_t index);
const char* XAnim_GetLeafName(const XAnimSet* anims, int index);
bool XAnim_IsLooped(const XAnimSet* anims, int index);
int XAnim_GetNumFrames(const XAnimSet* anims, int index);
float XAnim_GetLength(const XAnimSet* anims, int index);
int XAnim_GetLengthMsec(const XAnimSet* anims, int index);
float XAnim_GetNotetrackTime(const XAnimSet* anims, int index, uint32_t name);
float XAnim_GetAssetNotetrackTime(const XAnim* asset, uint32_t name);
float XAnim_GetNotetrackTimeByName(const XAnimSet* anims, int index, const char* name);
float XAnim_GetAssetNotetrackTimeByName(const XAnim* asset, const char* name);
bool XAnim_HasNotetrack(const XAnimSet* anims, int index, uint32_t name);
void XAnim_AddNotetrackTimes(const XAnimSet* anims, int index, uint32_t name);

// Trees.
XAnimTree* XAnim_CreateTree(XAnimSet* anims, XAnimAllocFunc alloc);
void XAnim_FreeTree(XAnimTree* tree, XAnimFreeFunc free);
void XAnim_ClearTree(XAnimTree* tree);
void XAnim_ClearTreeState(DObj* dobj);
void XAnim_CloneTree(const XAnimTree* from, XAnimTree* to);
const XAnimSet* XAnim_GetAnims(const XAnimTree* tree);
bool XAnim_IsScriptedTalking(const XAnimTree* tree, int node);
// The tree as text, one line per state node in depth-first order: the node's animation name
// indented two spaces a level, its goal weight, weight, time and rate.
constexpr int XANIM_LIST_LINE_SIZE = 256;
using XAnimListLineFunc = void (*)(const char* line, void* context);
void XAnim_ListTree(const XAnimTree* tree, XAnimListLineFunc line, void* context);
// Appends one script array per visited node to the array on the script stack.
void XAnim_DumpTreeInfo(void* context, const XAnimTree* tree, int node, int depth, float weight, bool insideAdditive,
                        bool includeZero);

// State nodes.
int XAnim_FindInfo(int animIndex, int fromNode);
int XAnim_GetInfoForAnim(const XAnimTree* tree, int animIndex);
int XAnim_EnsureInfo(DObj* dobj, int animIndex);
int XAnim_CreateInfo(DObj* dobj, int animIndex, bool appendAfterEqual);
XAnimInfo* XAnim_CreateInfoPtr(DObj* dobj, int animIndex, bool appendAfterEqual);
int XAnim_AllocInfo(XAnimTree* tree, uint32_t maps, int animIndex, int parent, bool appendAfterEqual);
void XAnim_FreeInfo(XAnimTree* tree, int node);
void XAnim_RebuildBoneMaps(DObj* dobj, int node);

// Trees without a tree file: the tree and its set in one block of the script memory tree.
XAnimTree* XAnim_CreateSimpleTree2(const char* anim1Name, const char* anim2Name);
XAnimTree* XAnim_CreateSimpleTree1(const char* animName);
XAnimTree* XAnim_CreateSimpleTree1FromAsset(XAnim* asset);
void XAnim_FreeSimpleTree2(XAnimTree* tree);
void XAnim_FreeSimpleTree1(XAnimTree* tree);
bool XAnim_IsSimpleTree2(const XAnimTree* tree);
bool XAnim_IsSimpleTree1(const XAnimTree* tree);
const char* XAnim_GetSimpleAnimName1(const XAnimTree* tree);
const char* XAnim_GetSimpleAnimName2(const XAnimTree* tree);

// Goal weights. A weight below 0.001 is 0.001 when a notify is asked for, 0 otherwise.
int XAnim_SetGoalWeight(DObj* dobj, int anim, float weight, float goalTime, float rate, uint32_t notifyName,
                        uint16_t clientNotifyId, bool restart);
int XAnim_SetGoalWeightBelow(DObj* dobj, int anim, int fromNode, float weight, float goalTime, float rate,
                             uint32_t notifyName, uint16_t clientNotifyId, bool restart);
int XAnim_SetGoalWeightAndParents(DObj* dobj, int anim, float weight, float goalTime, float rate, uint32_t notifyName,
                                  uint16_t clientNotifyId, bool restart);
int XAnim_SetGoalWeightAndParentsUpTo(DObj* dobj, int anim, int stopAnim, float weight, float goalTime, float rate,
                                      uint32_t notifyName, uint16_t clientNotifyId, bool restart);
int XAnim_SetGoalWeightKnobAll(DObj* dobj, int anim, int stopAnim, float weight, float goalTime, float rate,
                               uint32_t notifyName, bool restart);
int XAnim_SetInfoGoal(XAnimTree* tree, int node, float weight, float goalTime, float rate, uint32_t notifyName,
                      uint16_t clientNotifyId);
int XAnim_FindOrCreateInfo(DObj* dobj, int anim, int fromNode, float blendTime, bool restart);
int XAnim_FindOrCreateInfoFromRoot(DObj* dobj, int anim, float blendTime, bool restart);
int XAnim_RestartSyncGroup(XAnimTree* tree, int node, float blendTime);
int XAnim_RestartInfo(XAnimTree* tree, int node, float blendTime);
int XAnim_DuplicateInfo(XAnimTree* tree, int node, int parent, bool appendAfterEqual);
void XAnim_ClearGoalWeight(XAnimTree* tree, int anim, float blendTime);
void XAnim_ClearGoalWeightsOfChildren(XAnimTree* tree, int parentAnim, float blendTime);
void XAnim_ClearChildGoalWeights(XAnimTree* tree, int parentAnim, float blendTime);
void XAnim_SetRate(XAnimTree* tree, int anim, float rate);
void XAnim_SetTime(XAnimTree* tree, int anim, float timeFraction);
void XAnim_SetChildrenTime(XAnimTree* tree, int anim, int fromNode, float timeFraction);
void XAnim_CrossFadeSimpleTree2(DObj* dobj, float time1, float rate1, float time2, float rate2, float blendTime,
                                uint16_t clientNotifyId);
void XAnim_PlaySimpleTree1(DObj* dobj, float time, float rate, uint16_t clientNotifyId, uint32_t notifyName);
float XAnim_GetGoalWeight(const XAnimTree* tree, int anim);
float XAnim_GetGoalTime(const XAnimTree* tree, int anim);
float XAnim_GetWeight(const XAnimTree* tree, int anim);
float XAnim_GetRate(const XAnimTree* tree, int anim);
float XAnim_GetInfoGoalWeight(int node);
float XAnim_GetInfoWeight(int node);
int XAnim_GetMostWeightedLeaf(const XAnimTree* tree, int node);

// The per-frame update.
void DObj_UpdateClientTree(DObj* dobj, float dt, bool notify, int node);
void DObj_UpdateServerWeights(DObj* dobj, float dt);
// 1 when it stopped just past a notify: call again after the scripts ran, until 0.
int DObj_UpdateServerTree(DObj* dobj, float dt, bool notify);
void XAnim_UpdateWeights(DObj* dobj, int node, const XAnimInfo* master, float step, bool blend, bool* hasTime);
void XAnim_UpdateTime(DObj* dobj, int node, float step, bool notify);
void XAnim_PruneInfo(XAnimTree* tree, int node, bool keep);
float XAnim_GetSyncFrequency(const XAnimTree* tree, int node);
float XAnim_GetNotifyStepFraction(DObj* dobj, int node, float step);
float XAnim_GetTime(const XAnimTree* tree, int anim);
bool XAnim_HasFinishedCycle(const XAnimTree* tree, int anim);
void XAnim_ResetNotetrackQueue();
// A client note of this frame, kept in order of its fraction; dropped when the queue is full.
void XAnim_QueueNotetrack(const char* name, uint16_t clientNotifyId, uint16_t entnum, float fraction);
const XAnimNotetrackQueueEntry* XAnim_GetNotetrackQueue(int* count);

// Where notetrack notifies go (entity, event, its one parameter); the script VM when null.
using XAnimNotifyFunc = void (*)(int entnum, uint32_t event, uint32_t param);
void XAnim_SetNotifyHandler(XAnimNotifyFunc handler);

// Root motion. Rotations are not normalised; identity and no translation without state, node
// or accumulated rotation. A yaw-only result (z, w) with either component 0 is (0, 1).
struct XAnimDeltaAccumulator {
  float quat[4];  // a weighted sum
  float weight;   // of the contributing weights
  float trans[3];
};
static_assert(sizeof(XAnimDeltaAccumulator) == 32);
constexpr uint32_t XANIM_DELTA_CLEAR = 0x1;     // start the accumulator from zero
constexpr uint32_t XANIM_DELTA_NESTED = 0x2;    // called from a blend above
constexpr uint32_t XANIM_DELTA_ABSOLUTE = 0x4;  // leaves give their position at the current time
constexpr uint32_t XANIM_DELTA_GOAL = 0x8;      // children weighted by their goal weights
void XAnim_CalcDeltaTree(const DObj* dobj, int node, float weight, uint32_t flags, XAnimDeltaAccumulator* acc,
                         bool fullRotation);
// The subtree's motion during the last update (oldTime to time of every leaf).
void XAnim_CalcDelta(const DObj* dobj, int anim, float* quat, float* trans, bool useGoalWeights);
void XAnim_CalcDelta2D(const DObj* dobj, int anim, float* rot, float* trans, bool useGoalWeights);
// Where the root stands at the current time of every leaf, blended with the goal weights.
void XAnim_CalcAbsDelta(const DObj* dobj, int anim, float* quat, float* trans);
// The whole tree's root motion of the last update, rotation normalised (the identity when
// there is none): flag 0 keeps only the turn about the vertical, flag 1 the full rotation.
void XAnim_GetRootMotion(const DObj* dobj, int flag, float* trans, float* quat);
// The root's current translation and rotation, blended over the whole tree.
void XAnim_GetRootTransform(const DObj* dobj, float* trans, float* quat);
// A leaf's motion from its start to the time fraction; the identity for an inner node.
void XAnim_GetNodeDelta(const XAnimSet* anims, int index, float* quat, float* trans, float time);
// A leaf's motion between two fractions, the translation in the root's frame at time0.
void XAnim_GetLeafDeltaBetween(const XAnimSet* anims, int index, float* quat, float* trans, float time0, float time1);
void XAnim_GetLeafDeltaBetween2D(const XAnimSet* anims, int index, float* rot, float* trans, float time0, float time1);
