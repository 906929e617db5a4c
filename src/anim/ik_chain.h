#pragma once
// The left-hand chain: bends the left arm inside the skeleton computation so that the wrist
// reaches the "tag_ik_target" bone and the hand takes its orientation.

#include <cstdint>

struct DObj;

constexpr uint32_t IK_SETTING_HASH = 0x3E8CB04C;  // on by default
constexpr int IK_MAX_CHILD_WEIGHTS = 32;          // children of one state node that are weighed
constexpr float IK_LEFT_HAND_MIN_ANGLE = 2.7925267f;  // the widest interior elbow angle, 160 degrees

struct IKChainDef {
  float minCos[4];
  float maxCos[4];
  const char* name;  // none: the chain is off
  uint32_t shoulder, elbow, wrist, target;  // script strings
  uint32_t orientHand;
  uint32_t inStart, inEnd, outStart, outEnd;  // notetracks; 0 when no script knows the string
};

struct IKChainState {
  float weight;
  uint32_t found;
  uint32_t shoulderBones[8];
  uint32_t elbowBones[8];
  uint32_t wristBones[8];
  uint32_t shoulder, elbow, wrist, target;
  const IKChainDef* chain;
};

void IK_InitLeftHandChain();
// The chain's four notetrack names looked up again: a name no script knew when the chain was
// set up has an id once the level's scripts are in (0 while none knows it). No chain, nothing.
void IK_InitNotetrackNames();
void IK_ClearChain();
const IKChainDef* IK_GetChain();
void IK_PrepareChain(DObj* dobj, IKChainState* state, uint32_t* requestedBones);
void IK_SolveChain(DObj* dobj, IKChainState* state, const uint32_t* requestedBones);

// The parts, for tests.
struct IKTreeWeight {
  float strength;
  float relevance;
};
bool IK_FindChainBones(const DObj* dobj, IKChainState* state);
IKTreeWeight IK_GetTreeWeight(const DObj* dobj, const IKChainState* state, int node);
IKTreeWeight IK_GetLeafWeight(const DObj* dobj, const IKChainState* state, int node);
void IK_MarkSubtree(const DObj* dobj, int start, int excluded, uint32_t* requested, uint32_t* out);
// The elbow's rotation (world space) that brings the wrist to the target's distance.
void IK_ElbowRotation(const IKChainDef* chain, const float* ps, const float* pe, const float* pw, const float* pt,
                      float* qe);
