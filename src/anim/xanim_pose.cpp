/*
 * Builds local bone poses by summing weighted samples into layers of bone records and then
 * dividing the weights out. XAnim_CalcPose works out which bones still need a pose and fills the
 * skip set that the layer operations read, so it has to come first. XAnim_CalcNode recurses from
 * the root to the leaves, which add their keys to the current layer; on the way back a blend is
 * merged, scaled or normalized, and additive children go on last. Blend-shape weights gather in
 * the workspace during the same walk.
 */
#include "anim/xanim_pose.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "anim/xanim_local.h"
#include "anim/xmodel.h"
#include "core/memory/immutable_pool.h"

namespace {

bool XAnim_LayerSkips(const XAnimWorkspace* ws, int bone) { return DObj_TestBone(ws->skip, bone); }

float XAnim_QuatLengthSq(const float* q) { return q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]; }

// base = base (x) q, base on the left.
void XAnim_QuatMultiplyRight(float* base, const float* q) {
  const float x = base[3] * q[0] + base[0] * q[3] + base[1] * q[2] - base[2] * q[1];
  const float y = base[3] * q[1] - base[0] * q[2] + base[1] * q[3] + base[2] * q[0];
  const float z = base[3] * q[2] + base[0] * q[1] - base[1] * q[0] + base[2] * q[3];
  const float w = base[3] * q[3] - base[0] * q[0] - base[1] * q[1] - base[2] * q[2];
  // Stored after all four sums are done, because each of them reads the old base.
  base[0] = x;
  base[1] = y;
  base[2] = z;
  base[3] = w;
}

// A new layer after the current one (from slot 0 when the current one is the instance's own);
// null when it does not fit.
XAnimPoseRecord* XAnim_OpenLayer(const XAnimCalcContext* ctx) {
  const int numBones = ctx->dobj->numBones;
  XAnimPoseRecord* slots = ctx->workspace->layers;
  // Nothing is reserved: the slot follows from ctx->layer alone, so two calls with one context
  // return the same records. With 100 bones the layers start at 0, 100, 200 and so on up to 1400;
  // a start of 1500 would run to 1600 and gives null.
  const int start = ctx->layer == ctx->dobj->skel.mat ? 0 : static_cast<int>(ctx->layer - slots) + numBones;
  if (start + numBones >= XANIM_LAYER_SLOTS) return nullptr;
  return slots + start;
}

bool XAnim_IsWeightedAdditive(const XAnimInfo& node) {
  return node.weight != 0.0f && !XAnim_NodeIsLeaf(node) && (XAnim_NodeFlags(node) & XANIM_ADDITIVE);
}

// Starts with index itself. Index 0 ends a sibling chain, so a result of 0 means no weighted node
// is left.
int XAnim_NextWeighted(int index) {
  while (index && XAnim_Node(index).weight == 0.0f) index = XAnim_Node(index).next;
  return index;
}

// Blends first and the weighted siblings after it, additive or not, into a layer of their own.
// Their sums are not normalized, so the length of a bone's rotation sum tells
// XAnim_ApplyAdditiveLayer how strongly to turn it. reuse is a layer whose content is already
// merged and may be overwritten.
void XAnim_CalcAdditiveSection(int first, float weight, XAnimPoseRecord* reuse, const XAnimCalcContext* ctx) {
  XAnimCalcContext sub = *ctx;
  sub.layer = reuse ? reuse : XAnim_OpenLayer(ctx);
  if (!sub.layer) return;
  bool any = false;
  for (int c = first; c; c = XAnim_Node(c).next) {
    const XAnimInfo& node = XAnim_Node(c);
    if (node.weight == 0.0f) continue;
    // A blend-shape fraction of 0 keeps what is mixed so far and adds nothing, so additive nodes
    // leave the blend shapes alone.
    XAnim_CalcNode(c, node.weight, 0.0f, !any, true, &sub);
    any = true;
  }
  if (any) XAnim_ApplyAdditiveLayer(ctx->layer, sub.layer, weight, ctx->dobj, ctx->workspace);
}

}  // namespace

float XAnim_RSqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  // Halving the bit pattern halves the exponent, which gives the first estimate. The Newton step
  // leaves it slightly low: for 1 the result is about 0.9983. Callers rule out zero beforehand.
  bits = 0x5f3759df - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, sizeof(y));
  return y * (1.5f - 0.5f * x * y * y);
}

void XAnim_SetBaseLocalPose(const XModel* model, int modelBone, XAnimPoseRecord* rec) {
  // Two whole stores: the composition reads the record back a register at a time.
  _mm_storeu_ps(rec->trans, _mm_setzero_ps());
  // Root bones have no stored rotation, so baseQuats begins with the first bone after them: with
  // one root bone, bone 3 reads shorts 8 to 11.
  if (modelBone < model->numRootBones || !model->baseQuats) {
    _mm_storeu_ps(rec->quat, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
    return;
  }
  const int16_t* q = model->baseQuats + 4 * (modelBone - model->numRootBones);
  _mm_storeu_ps(rec->quat, _mm_mul_ps(_mm_setr_ps(q[0], q[1], q[2], q[3]), _mm_set1_ps(XANIM_KEY_SCALE)));
}

void XAnim_ClearLayer(const XAnimCalcContext* ctx) {
  const int numBones = ctx->dobj->numBones;
  for (int b = 0; b < numBones; ++b) {
    // Skipped bones keep their records, since the layer can be the instance's own and then holds
    // poses from earlier calls.
    if (!XAnim_LayerSkips(ctx->workspace, b)) std::memset(&ctx->layer[b], 0, sizeof(XAnimPoseRecord));
  }
}

void XAnim_MergeLayer(int numBones, const XAnimWorkspace* ws, float weight, const XAnimPoseRecord* source,
                      XAnimPoseRecord* destination) {
  for (int b = 0; b < numBones; ++b) {
    if (XAnim_LayerSkips(ws, b)) continue;
    const XAnimPoseRecord& s = source[b];
    XAnimPoseRecord& d = destination[b];
    // Whatever the children's weights added up to, the sum is first brought back to an average. A
    // translation sum of 2 with weight 0.5, merged at 0.25, adds 2 x 0.25 / 0.5 = 1 and raises the
    // weight by 0.25. Zero sums mean that nothing was sampled for the bone, and they add nothing.
    const float lenSq = XAnim_QuatLengthSq(s.quat);
    if (lenSq != 0.0f) {
      const float k = weight * XAnim_RSqrt(lenSq);
      for (int i = 0; i < 4; ++i) d.quat[i] += s.quat[i] * k;
    }
    if (s.transWeight != 0.0f) {
      const float k = weight / s.transWeight;
      for (int i = 0; i < 3; ++i) d.trans[i] += s.trans[i] * k;
      d.transWeight += weight;
    }
  }
}

// Leaves the layer as if it had been merged into a cleared one, so that later siblings can be
// added on top at matching weights.
void XAnim_ScaleLayer(int numBones, const XAnimWorkspace* ws, float weight, XAnimPoseRecord* layer) {
  for (int b = 0; b < numBones; ++b) {
    if (XAnim_LayerSkips(ws, b)) continue;
    XAnimPoseRecord& r = layer[b];
    const float lenSq = XAnim_QuatLengthSq(r.quat);
    if (lenSq != 0.0f) {
      const float k = weight * XAnim_RSqrt(lenSq);
      for (int i = 0; i < 4; ++i) r.quat[i] *= k;
    }
    if (r.transWeight != 0.0f) {
      const float k = weight / r.transWeight;
      for (int i = 0; i < 3; ++i) r.trans[i] *= k;
      r.transWeight = weight;
    }
  }
}

void XAnim_NormalizeLayer(int numBones, const XAnimWorkspace* ws, XAnimPoseRecord* layer) {
  for (int b = 0; b < numBones; ++b) {
    if (XAnim_LayerSkips(ws, b)) continue;
    XAnimPoseRecord& r = layer[b];
    if (r.transWeight == 0.0f) continue;
    // One divisor serves both parts: translations 0 and 4 at weights 1 and 3 sum to 12 and give 12
    // / 4 = 3.
    const float k = 1.0f / r.transWeight;
    for (int i = 0; i < 4; ++i) r.quat[i] *= k;
    for (int i = 0; i < 3; ++i) r.trans[i] *= k;
  }
}

void XAnim_ApplyAdditiveLayer(XAnimPoseRecord* base, const XAnimPoseRecord* additive, float weight, const DObj* dobj,
                              const XAnimWorkspace* ws) {
  int bone = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    for (int mb = 0; mb < model->numBones; ++mb, ++bone) {
      if (bone >= dobj->numBones) return;
      if (XAnim_LayerSkips(ws, bone)) continue;
      XAnimPoseRecord& b = base[bone];
      const XAnimPoseRecord& a = additive[bone];
      // Multiplying onto an all-zero rotation would lose the additive turn, so a bone the base did
      // not pose starts from its bind rotation.
      if (b.quat[0] == 0.0f && b.quat[1] == 0.0f && b.quat[2] == 0.0f && b.quat[3] == 0.0f) {
        XAnimPoseRecord pose;
        XAnim_SetBaseLocalPose(model, mb, &pose);
        std::memcpy(b.quat, pose.quat, sizeof(b.quat));
      }
      const float lenSq = XAnim_QuatLengthSq(a.quat);
      if (lenSq != 0.0f) {
        const float n = std::sqrt(lenSq);
        // The sum's length n times weight sets how far to go from identity towards the unit
        // rotation. For a unit rotation (0.6, 0, 0, 0.8) and k = 0.5, q becomes (0.3, 0, 0, 0.9).
        const float k = n * weight;
        const float inv = 1.0f / n;
        const float q[4] = {k * a.quat[0] * inv, k * a.quat[1] * inv, k * a.quat[2] * inv,
                            1.0f + (a.quat[3] * inv - 1.0f) * k};
        XAnim_QuatMultiplyRight(b.quat, q);
      }
      for (int i = 0; i < 3; ++i) b.trans[i] += weight * a.trans[i];
    }
  }
}

void XAnim_MixBlendShapeCurves(const XAnimInfo* node, const XAnim* asset, float fraction, float time,
                               const XAnimCalcContext* ctx) {
  if (ctx->dobj->skel.blendShapesComputed) return;  // the weights are not read again this frame
  XAnimWorkspace* ws = ctx->workspace;
  // A running mix: earlier leaves shrink by what this one takes. Leaves weighted 1 and 3 arrive
  // with fractions 1 and 0.75, which leaves the first 0.25. If the second has no curves the total
  // stays at 0.25, and XAnim_CalcPose divides by it to restore the first in full.
  const float keep = 1.0f - fraction;
  ws->blendShapeTotal *= keep;
  const int numWeights = ctx->dobj->numBlendShapeWeights;
  for (int i = 0; i < numWeights; ++i) ws->blendShapeWeights[i] *= keep;
  if (!asset->numBlendShapeCurves || !node->blendShapeMap || !asset->curveKeyCounts) return;
  const auto* map = static_cast<const XAnimBlendShapeMap*>(ImmutablePool_GetData(node->blendShapeMap));
  ws->blendShapeTotal += fraction;
  XAnim_AddBlendShapeCurves(time, fraction, asset, map->weight, map->count, ws->blendShapeWeights);
}

void XAnim_CalcLeaf(int index, float weight, float fraction, const XAnimCalcContext* ctx) {
  const XAnimInfo& node = XAnim_Node(index);
  const auto* map = static_cast<const XAnimBoneMap*>(ImmutablePool_GetData(node.boneMap));
  XAnimWorkspace* ws = ctx->workspace;
  uint32_t any = 0;
  for (int w = 0; w < 8; ++w) {
    // The bones this leaf drives that are still wanted; marking them evaluated keeps the bind pose
    // from replacing them later.
    const uint32_t fresh = map->bones[w] & ~ws->skip[w];
    ws->evaluated[w] |= fresh;
    any |= fresh;
  }
  const XAnim* asset = node.entry.asset;
  if (!any || !asset) return;
  XAnim_MixBlendShapeCurves(&node, asset, fraction, node.time, ctx);
  if (node.time == 1.0f || asset->numFrames == 0) {
    XAnim_AddLastKeys(asset, map->bone, map->count, ctx->layer, weight, ws->skip);
  } else {
    XAnim_AddKeysAtTime(asset, map->bone, map->count, node.time, weight, ctx->layer, ws->skip);
  }
}

// weight is what the node's result counts for in ctx->layer, and fraction is its share of the
// blend shapes. With clear set the layer holds leftovers and must be zeroed even if the node adds
// nothing, because siblings add to it next. inBlend asks for a weighted sum instead of a
// normalized pose.
void XAnim_CalcNode(int index, float weight, float fraction, bool clear, bool inBlend, const XAnimCalcContext* ctx) {
  const XAnimInfo& node = XAnim_Node(index);
  if (XAnim_NodeIsLeaf(node)) {
    if (clear) XAnim_ClearLayer(ctx);
    XAnim_CalcLeaf(index, weight, fraction, ctx);
    return;
  }
  const int first = XAnim_NextWeighted(node.firstChild);
  if (!first || XAnim_IsWeightedAdditive(XAnim_Node(first))) {
    if (clear) XAnim_ClearLayer(ctx);
    return;
  }
  // The blended children run up to the first weighted additive node.
  int additive = 0, second = 0;
  for (int c = XAnim_NextWeighted(XAnim_Node(first).next); c; c = XAnim_NextWeighted(XAnim_Node(c).next)) {
    if (XAnim_IsWeightedAdditive(XAnim_Node(c))) {
      additive = c;
      break;
    }
    if (!second) second = c;
  }
  XAnimPoseRecord* opened = nullptr;
  if (!second) {
    // A lone child is the whole blend, so it takes the node's weight in place of its own.
    XAnim_CalcNode(first, weight, fraction, clear, inBlend, ctx);
  } else {
    XAnimCalcContext sub = *ctx;
    // A layer that already holds siblings' sums cannot take this blend directly, as it has to be
    // averaged on its own first.
    if (!clear) {
      opened = XAnim_OpenLayer(ctx);
      if (!opened) return;
      sub.layer = opened;
    }
    float acc = XAnim_Node(first).weight;
    XAnim_CalcNode(first, acc, fraction, true, true, &sub);
    for (int c = second; c && c != additive; c = XAnim_NextWeighted(XAnim_Node(c).next)) {
      const float w = XAnim_Node(c).weight;
      acc += w;
      // Dividing by the weight so far makes the running mix come out in proportion: weights 1, 1
      // and 2 get fractions 1, 0.5 and 0.5, which end as shares of 0.25, 0.25 and 0.5.
      XAnim_CalcNode(c, w, w * fraction / acc, false, true, &sub);
    }
    const int numBones = ctx->dobj->numBones;
    if (opened) {
      XAnim_MergeLayer(numBones, ctx->workspace, weight, opened, ctx->layer);
    } else if (inBlend) {
      XAnim_ScaleLayer(numBones, ctx->workspace, weight, ctx->layer);
    } else {
      XAnim_NormalizeLayer(numBones, ctx->workspace, ctx->layer);
    }
  }
  // Comes after the merge, so the additive turn acts on the blended pose and the opened layer is
  // free again.
  if (additive) XAnim_CalcAdditiveSection(additive, weight, opened, ctx);
}

void XAnim_ApplyBlendShapeWeights(DObj* dobj, const float* weights) {
  // The target weights lie directly behind the bone matrices in the same block.
  float* targets = reinterpret_cast<float*>(dobj->skel.mat + dobj->numBones);
  const int numTargets = dobj->numBlendShapeTargets;
  const int numWeights = dobj->numBlendShapeWeights;
  for (int i = 0; i < numTargets; ++i) targets[i] = 0.0f;
  int weightBase = 0, targetBase = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    const XModelBlendShapeInBetween* list = model->blendShapeInBetweens;
    const int count = list ? model->numBlendShapeInBetweens : 0;
    // Target indices count from the model's own first target; those outside the model or the
    // instance are dropped.
    auto target = [&](int t, float value) {
      if (t >= 0 && t < model->numBlendShapeTargets && targetBase + t < numTargets) targets[targetBase + t] = value;
    };
    for (int i = 0; i < count;) {
      const int c = list[i].weightIndex;
      int end = i + 1;
      while (end < count && list[end].weightIndex == c) ++end;
      if (c >= 0 && c < model->numBlendShapeWeights && weightBase + c < numWeights) {
        const float x = weights[weightBase + c];
        // A run of entries with one weightIndex is a ramp through its thresholds. With thresholds
        // 0.5 and 1, x = 0.25 sets the first target to 0.5, x = 0.75 sets both to 0.5, and x = 2
        // sets the second to 1.
        if (list[i].threshold >= x) {
          target(list[i].targetIndex, x / list[i].threshold);
        } else {
          int p = i;
          while (p + 1 < end && x > list[p + 1].threshold) ++p;
          if (p + 1 < end) {
            const XModelBlendShapeInBetween& e = list[p + 1];
            const float f = (x - list[p].threshold) / (e.threshold - list[p].threshold);
            target(e.targetIndex, f);
            target(list[p].targetIndex, 1.0f - f);
          } else {
            target(list[p].targetIndex, 1.0f);
          }
        }
      }
      i = end;
    }
    // Both bases move on even for a model without a list, or later models would read their
    // neighbours' entries.
    weightBase += model->numBlendShapeWeights;
    targetBase += model->numBlendShapeTargets;
  }
}

void XAnim_CalcPose(DObj* dobj, const uint32_t* requestedBones, XAnimWorkspace* ws) {
  DObjSkelState& skel = dobj->skel;
  uint32_t all = ~0u;
  for (int w = 0; w < 8; ++w) {
    // A set bit means nothing is left to do. With bones 0 to 2 requested and bone 0 controlled,
    // bits 1 and 2 stay clear.
    ws->evaluated[w] = ~requestedBones[w] | skel.controlledBones[w];
    all &= ws->evaluated[w];
  }
  if (all == ~0u) return;
  for (int w = 0; w < 8; ++w) {
    skel.controlledBones[w] |= requestedBones[w];
    ws->skip[w] = ws->evaluated[w];
  }
  if (!skel.mat) return;
  const XAnimTree* tree = dobj->tree;
  if (tree && tree->root) {
    ws->blendShapeTotal = 0.0f;
    for (int i = 0; i < dobj->numBlendShapeWeights; ++i) ws->blendShapeWeights[i] = 0.0f;
    // Set in skip alone, so a leaf that maps bones to XANIM_NO_BONE does not count them as wanted.
    DObj_SetBone(ws->skip, XANIM_NO_BONE);
    const XAnimCalcContext ctx = {dobj, ws, skel.mat};
    XAnim_CalcNode(tree->root, 1.0f, 1.0f, true, false, &ctx);
    if (!skel.blendShapesComputed) {
      skel.blendShapesComputed = 1;
      // Done once until the flag is reset; a total of zero means no curve contributed, and the
      // targets are cleared.
      if (ws->blendShapeTotal > 0.0f) {
        for (int i = 0; i < dobj->numBlendShapeWeights; ++i) ws->blendShapeWeights[i] /= ws->blendShapeTotal;
        XAnim_ApplyBlendShapeWeights(dobj, ws->blendShapeWeights);
      } else {
        float* targets = reinterpret_cast<float*>(skel.mat + dobj->numBones);
        for (int i = 0; i < dobj->numBlendShapeTargets; ++i) targets[i] = 0.0f;
      }
    }
  }
  int bone = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    for (int mb = 0; mb < model->numBones && bone < dobj->numBones; ++mb, ++bone) {
      // Bits still clear here belong to wanted bones that no leaf drives, or to all wanted bones
      // when there is no tree.
      if (!DObj_TestBone(ws->evaluated, bone)) XAnim_SetBaseLocalPose(model, mb, &skel.mat[bone]);
    }
  }
}
