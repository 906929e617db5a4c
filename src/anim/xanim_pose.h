#pragma once
// Pose evaluation: an instance's animation tree turned into local bone poses for a set of
// bones, blended in a stack of scratch layers, with additive sub-trees and blend-shape targets.

#include <cstdint>

#include "anim/dobj.h"
#include "anim/xanim_sample.h"

struct XAnimInfo;

constexpr int XANIM_LAYER_SLOTS = 1524;  // six layers of 254 bones

// Provided by the caller for one evaluation.
struct XAnimWorkspace {
  XAnimPoseRecord layers[XANIM_LAYER_SLOTS];
  uint32_t evaluated[8];
  uint32_t skip[8];
  float blendShapeTotal;
  // One spare entry at numBlendShapeWeights takes curves the instance has no weight for.
  float blendShapeWeights[DOBJ_MAX_BLEND_SHAPES + 1];
};

// What the recursion passes down.
struct XAnimCalcContext {
  DObj* dobj;
  XAnimWorkspace* workspace;
  XAnimPoseRecord* layer;
};

// Poses the requested bones not yet controlled into the instance's matrices and marks them
// controlled; the bones no animation drives take the bind pose.
void XAnim_CalcPose(DObj* dobj, const uint32_t* requestedBones, XAnimWorkspace* workspace);
void XAnim_CalcNode(int node, float weight, float fraction, bool clear, bool inBlend, const XAnimCalcContext* context);
void XAnim_CalcLeaf(int node, float weight, float fraction, const XAnimCalcContext* context);
void XAnim_MixBlendShapeCurves(const XAnimInfo* node, const XAnim* asset, float fraction, float time,
                               const XAnimCalcContext* context);

// Layer operations over bones 0..numBones-1 outside the workspace's skip set.
void XAnim_ClearLayer(const XAnimCalcContext* context);
void XAnim_MergeLayer(int numBones, const XAnimWorkspace* workspace, float weight, const XAnimPoseRecord* source,
                      XAnimPoseRecord* destination);
void XAnim_ScaleLayer(int numBones, const XAnimWorkspace* workspace, float weight, XAnimPoseRecord* layer);
void XAnim_NormalizeLayer(int numBones, const XAnimWorkspace* workspace, XAnimPoseRecord* layer);
void XAnim_ApplyAdditiveLayer(XAnimPoseRecord* base, const XAnimPoseRecord* additive, float weight, const DObj* dobj,
                              const XAnimWorkspace* workspace);
// The instance's blend-shape target weights from its weights, through the in-between lists.
void XAnim_ApplyBlendShapeWeights(DObj* dobj, const float* weights);
// The fast reciprocal square root with one Newton step.
float XAnim_RSqrt(float x);
// The bind-pose local record of a bone of a model (a root bone: identity).
void XAnim_SetBaseLocalPose(const XModel* model, int modelBone, XAnimPoseRecord* rec);
