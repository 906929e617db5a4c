/*
 * Decides which weight the nodes of an animation tree should reach and how quickly, and starts,
 * restarts and re-times animations. The setting calls find or create a node, restart it if asked,
 * and let XAnim_SetInfoGoal write the goal; some then switch on the ancestors or fade out the
 * siblings. A restart may leave the old node fading and return a fresh copy, so code must carry on
 * with the returned index. Index 0 means no node. Changing a goal also releases the node's pending
 * notify and resets its notetrack cursor to -1.
 */
#include <algorithm>
#include <cmath>

#include "anim/dobj.h"
#include "anim/xanim_local.h"
#include "core/memory/immutable_pool.h"

namespace {

// Serves as the smallest weight kept, as the start weight of an ancestor being switched on, and as
// the factor for a node's first weight.
constexpr float kNotifyWeight = 0.001f;

// 0.0005 becomes 0 without a notify and 0.001 with one. A weight of 0 would keep
// XAnim_FindOrEnsure from creating the node, and the notify would have nothing to sit on.
float XAnim_ClampWeight(float weight, bool wantsNotify) {
  if (weight >= kNotifyWeight) return weight;
  return wantsNotify ? kNotifyWeight : 0.0f;
}

// Steps 4b-4c of the goal rule: how long the blend from the current weight to goal g takes.
void XAnim_BlendGoalTime(XAnimInfo& node, float g, float t) {
  const float w = node.weight;
  const float d = w - g;
  // The product is positive when the old goal and the current weight lie on the same side of g, so
  // the blend has to go further or turn round and gets the full t. Otherwise the weight was
  // already heading for g or past it, and a shorter remaining time is kept.
  if (d == 0.0f || (node.goalWeight - g) * d > 0.0f) {
    node.goalTime = t;
  } else {
    node.goalTime = std::min(node.goalTime, t);
  }
  if (g != 0.0f) {
    // Keeps a nonzero goal from being reached too abruptly: the time is at least t times the part
    // of the way still to go. From 0.25 to 1 with t = 0.4, share is 0.75, so a remaining time of
    // 0.1 is raised to 0.3. Fades to 0 skip this and may stay short.
    const float share = g >= w ? (g - w) / g : (w - g) / w;
    node.goalTime = std::max(node.goalTime, share * t);
  }
}

// Clearing one node; withFlag takes the new time even when the goal was already 0.
void XAnim_ClearInfoGoal(XAnimInfo& node, float blendTime, bool withFlag) {
  // Clearing a node that is already fading out does not prolong its fade unless withFlag asks for
  // it.
  node.goalTime = node.goalWeight == 0.0f && !withFlag ? std::min(node.goalTime, blendTime) : blendTime;
  node.goalWeight = 0.0f;
  if (blendTime == 0.0f) node.weight = 0.0f;
  XAnim_ReleaseNotify(&node);
  node.notetrackCursor = -1;
}

// Older copies of a restarted animation (a run of equal indices) keep their shorter fade.
void XAnim_ClearDescendants(int index, float blendTime, bool parentFlag) {
  int before = 0;
  for (int child = XAnim_Node(index).firstChild; child; child = XAnim_Node(child).next) {
    XAnimInfo& node = XAnim_Node(child);
    // Under a set parentFlag, children with indices 5, 5, 7 get true, false, true: the first of a
    // run takes the new time, the copies behind it keep the shorter one. The flag passes down, so
    // the subtree of an older copy is treated the same way.
    const bool flag = parentFlag && node.animIndex != before;
    before = node.animIndex;
    XAnim_ClearInfoGoal(node, blendTime, flag);
    XAnim_ClearDescendants(child, blendTime, flag);
  }
}

// Rewinds the whole subtree but leaves weights, goals and rates alone.
void XAnim_RestartInPlace(int index) {
  XAnimInfo& node = XAnim_Node(index);
  node.time = node.oldTime = 0.0f;
  node.cycleCount = node.oldCycleCount = 0;
  node.notetrackCursor = -1;
  for (int child = node.firstChild; child; child = XAnim_Node(child).next) XAnim_RestartInPlace(child);
}

int XAnim_FindOrEnsure(DObj* dobj, int anim, int fromNode, float weight) {
  XAnimTree* tree = dobj->tree;
  XAnim_CheckAnimIndex(tree->anims, anim);
  const int node = fromNode ? XAnim_FindInfo(anim, fromNode) : XAnim_GetInfoForAnim(tree, anim);
  // Fading out an animation that is not in the tree needs no node, so none is created and the
  // caller gets 0.
  if (node || weight == 0.0f) return node;
  return XAnim_EnsureInfo(dobj, anim);
}

int XAnim_SetGoalFrom(DObj* dobj, int anim, int fromNode, float weight, float goalTime, float rate,
                      uint32_t notifyName, uint16_t clientNotifyId, bool restart, int* nodeOut) {
  weight = XAnim_ClampWeight(weight, notifyName || clientNotifyId);
  int node = XAnim_FindOrEnsure(dobj, anim, fromNode, weight);
  *nodeOut = node;
  if (!node) return 0;
  // The goal has to go to the index returned here; the old one may now belong to the copy that is
  // fading out.
  if (restart) node = XAnim_RestartSyncGroup(dobj->tree, node, goalTime);
  *nodeOut = node;
  return XAnim_SetInfoGoal(dobj->tree, node, weight, goalTime, rate, notifyName, clientNotifyId);
}

// A node shows only if its ancestors have weight too. Those with a nonzero goal are left as they
// are; the rest head for 1. A stopAnim of -1 goes up to the root, and the stop node itself is not
// touched.
void XAnim_SwitchAncestorsOn(XAnimTree* tree, int node, int stopAnim, float goalTime) {
  for (int p = XAnim_Node(node).parent; p; p = XAnim_Node(p).parent) {
    XAnimInfo& up = XAnim_Node(p);
    if (stopAnim >= 0 && up.animIndex == stopAnim) return;
    if (up.goalWeight != 0.0f) continue;
    XAnim_ReleaseNotify(&up);
    up.notetrackCursor = -1;
    if (p == tree->root || goalTime == 0.0f) {
      up.weight = 1.0f;
      up.goalTime = 0.0f;
    } else {
      // Starts just above 0, since a weight of exactly 0 counts as not playing, for instance in
      // the delta blend.
      if (up.weight == 0.0f) up.weight = kNotifyWeight;
      XAnim_BlendGoalTime(up, 1.0f, goalTime);
    }
    up.goalWeight = 1.0f;
    up.rate = 1.0f;
    up.clientNotifyId = 0;
    up.notetrackAnim = 0;
  }
}

void XAnim_FadeOutSiblings(XAnimTree* tree, int node, float goal, float goalTime) {
  const XAnimInfo& self = XAnim_Node(node);
  const int first = self.parent ? XAnim_Node(self.parent).firstChild : tree->root;
  // The fade is scaled by the largest weight change involved. With a goal of 1, an own weight of
  // 0.4 and siblings at 0.6 and 0.2, m is 0.6, so a goalTime of 0.5 fades the siblings in 0.3.
  float m = std::fabs(goal - self.weight);
  for (int s = first; s; s = XAnim_Node(s).next) {
    if (s != node) m = std::max(m, XAnim_Node(s).weight);
  }
  const float fade = m * goalTime;
  for (int s = first; s; s = XAnim_Node(s).next) {
    if (s == node) continue;
    XAnimInfo& other = XAnim_Node(s);
    // A sibling already on its way out keeps its time if that is shorter.
    other.goalTime = other.goalWeight != 0.0f ? fade : std::min(other.goalTime, fade);
    other.goalWeight = 0.0f;
    if (fade == 0.0f) other.weight = 0.0f;
    XAnim_ReleaseNotify(&other);
    other.notetrackCursor = -1;
  }
}

// Seconds to a fraction of the animation.
float XAnim_SecondsToFraction(const XAnimSet* anims, int anim, float seconds) {
  const float length = XAnim_GetLength(anims, anim);
  if (length <= 0.0f) return 0.0f;
  // Looped time wraps, so 2.5 seconds of a 1 second animation give 0.5; otherwise time past the
  // end stops at 1.
  if (XAnim_IsLooped(anims, anim)) return std::fmod(seconds, length) / length;
  return seconds >= length ? 1.0f : seconds / length;
}

void XAnim_SetNodeTime(XAnimInfo& node, float fraction) {
  // Setting both times alike means the jump itself produces no root movement, which is measured
  // from oldTime to time.
  node.time = node.oldTime = fraction;
  node.cycleCount = node.oldCycleCount = 0;
  node.notetrackCursor = -1;
}

}  // namespace

// Returns 0, or 2 when a notify was asked for on a synchronised inner node under which no leaf
// with a goal weight was found.
int XAnim_SetInfoGoal(XAnimTree* tree, int index, float weight, float goalTime, float rate, uint32_t notifyName,
                      uint16_t clientNotifyId) {
  XAnimInfo& node = XAnim_Node(index);
  XAnim_ReleaseNotify(&node);
  node.notetrackCursor = -1;
  // The root is held at full weight and normal rate whatever the caller passes.
  if (index == tree->root) {
    weight = 1.0f;
    goalTime = 0.0f;
    rate = 1.0f;
  }
  if (goalTime == 0.0f) {
    node.weight = weight;
    node.goalTime = 0.0f;
  } else {
    // Gives a starting node a small nonzero weight at once, for example 0.0005 for a goal of 0.5,
    // so that it counts as playing from the start.
    if (node.weight == 0.0f) node.weight = weight * kNotifyWeight;
    XAnim_BlendGoalTime(node, weight, goalTime);
  }
  node.goalWeight = weight;
  node.rate = rate;
  XAnim_SetNotify(&node, notifyName);
  node.clientNotifyId = clientNotifyId;
  if (notifyName && !XAnim_NodeIsLeaf(node) &&
      (node.entry.inner.flags & (XANIM_SYNC_LOOPING | XANIM_SYNC_NONLOOPING))) {
    // For a synchronised inner node, the index of its heaviest leaf is remembered along with the
    // notify.
    node.notetrackAnim = static_cast<uint16_t>(XAnim_GetMostWeightedLeaf(tree, index));
    return node.notetrackAnim ? 0 : 2;
  }
  node.notetrackAnim = 0;
  return 0;
}

int XAnim_SetGoalWeight(DObj* dobj, int anim, float weight, float goalTime, float rate, uint32_t notifyName,
                        uint16_t clientNotifyId, bool restart) {
  int node = 0;
  return XAnim_SetGoalFrom(dobj, anim, 0, weight, goalTime, rate, notifyName, clientNotifyId, restart, &node);
}

// fromNode affects the lookup alone; if the animation is not found there, XAnim_EnsureInfo creates
// it without being told of fromNode.
int XAnim_SetGoalWeightBelow(DObj* dobj, int anim, int fromNode, float weight, float goalTime, float rate,
                             uint32_t notifyName, uint16_t clientNotifyId, bool restart) {
  int node = 0;
  return XAnim_SetGoalFrom(dobj, anim, fromNode, weight, goalTime, rate, notifyName, clientNotifyId, restart,
                           &node);
}

int XAnim_SetGoalWeightAndParents(DObj* dobj, int anim, float weight, float goalTime, float rate,
                                  uint32_t notifyName, uint16_t clientNotifyId, bool restart) {
  int node = 0;
  const int result =
      XAnim_SetGoalFrom(dobj, anim, 0, weight, goalTime, rate, notifyName, clientNotifyId, restart, &node);
  // node is 0 when a zero weight was set on an animation that is not in the tree; the ancestors
  // then stay as they are.
  if (node) XAnim_SwitchAncestorsOn(dobj->tree, node, -1, goalTime);
  return result;
}

int XAnim_SetGoalWeightAndParentsUpTo(DObj* dobj, int anim, int stopAnim, float weight, float goalTime, float rate,
                                      uint32_t notifyName, uint16_t clientNotifyId, bool restart) {
  int node = 0;
  const int result =
      XAnim_SetGoalFrom(dobj, anim, 0, weight, goalTime, rate, notifyName, clientNotifyId, restart, &node);
  if (node) XAnim_SwitchAncestorsOn(dobj->tree, node, stopAnim, goalTime);
  return result;
}

// Makes anim the one that wins at its level and, going up, does the same for each ancestor below
// stopAnim. Returns the goal call's result if stopAnim is met, and 1 if the walk runs out at the
// top. The node is created even for a weight of 0.
int XAnim_SetGoalWeightKnobAll(DObj* dobj, int anim, int stopAnim, float weight, float goalTime, float rate,
                               uint32_t notifyName, bool restart) {
  XAnimTree* tree = dobj->tree;
  weight = XAnim_ClampWeight(weight, notifyName != 0);
  const int node = XAnim_FindOrCreateInfoFromRoot(dobj, anim, goalTime, restart);
  // Comes before the goal is set because the fade length is measured from the node's weight as it
  // stands, which XAnim_SetInfoGoal may change.
  XAnim_FadeOutSiblings(tree, node, weight, goalTime);
  const int result = XAnim_SetInfoGoal(tree, node, weight, goalTime, rate, notifyName, 0);
  for (int p = XAnim_Node(node).parent; p; p = XAnim_Node(p).parent) {
    if (XAnim_Node(p).animIndex == stopAnim) return result;
    // p moves to the copy, if one was made, so that the siblings being faded include the old node.
    if (restart) p = XAnim_RestartSyncGroup(tree, p, goalTime);
    XAnim_FadeOutSiblings(tree, p, 1.0f, goalTime);
    XAnim_SetInfoGoal(tree, p, 1.0f, goalTime, 1.0f, 0, 0);
  }
  return 1;
}

int XAnim_FindOrCreateInfo(DObj* dobj, int anim, int fromNode, float blendTime, bool restart) {
  XAnimTree* tree = dobj->tree;
  XAnim_CheckAnimIndex(tree->anims, anim);
  int node = XAnim_FindInfo(anim, fromNode);
  // A node that was missing needs no restart, so restart applies to one found in the tree.
  if (!node) return XAnim_EnsureInfo(dobj, anim);
  if (restart) node = XAnim_RestartSyncGroup(tree, node, blendTime);
  return node;
}

int XAnim_FindOrCreateInfoFromRoot(DObj* dobj, int anim, float blendTime, bool restart) {
  const int root = XAnim_EnsureInfo(dobj, 0);
  return XAnim_FindOrCreateInfo(dobj, anim, root, blendTime, restart);
}

// Copies a node and its subtree with goals, rates and notifies. Weight, time and cycle counts are
// not carried over from the source.
int XAnim_DuplicateInfo(XAnimTree* tree, int index, int parent, bool appendAfterEqual) {
  const XAnimInfo& src = XAnim_Node(index);
  uint16_t boneMap = src.boneMap;
  uint16_t shapeMap = src.blendShapeMap;
  // The copy holds the same maps as the source, so it needs references of its own.
  if (boneMap) ImmutablePool_AddRef(&boneMap);
  if (shapeMap) ImmutablePool_AddRef(&shapeMap);
  // Packs both map handles into one word, the bone map in the low 16 bits: 3 and 5 give
  // 0x00050003.
  const int copy = XAnim_AllocInfo(tree, boneMap | static_cast<uint32_t>(shapeMap) << 16, src.animIndex, parent,
                                   appendAfterEqual);
  XAnimInfo& dst = XAnim_Node(copy);
  XAnim_ZeroNodeState(&dst);
  dst.goalTime = src.goalTime;
  dst.goalWeight = src.goalWeight;
  dst.rate = src.rate;
  dst.notetrackAnim = src.notetrackAnim;
  dst.clientNotifyId = src.clientNotifyId;
  XAnim_SetNotify(&dst, src.notifyName);
  for (int child = src.firstChild; child; child = XAnim_Node(child).next) XAnim_DuplicateInfo(tree, child, copy, true);
  return copy;
}

int XAnim_RestartInfo(XAnimTree* tree, int index, float blendTime) {
  XAnimInfo& node = XAnim_Node(index);
  // Nothing to do for a node still at its start, or one whose cycle count changed in its latest
  // step and so has just begun again.
  if ((node.time == 0.0f && node.cycleCount == 0) || node.cycleCount != node.oldCycleCount) return index;
  // With no blend time or no weight there is nothing to fade from, so a copy would be wasted.
  if (blendTime == 0.0f || node.weight == 0.0f) {
    XAnim_RestartInPlace(index);
    return index;
  }
  // The copy takes over the goal and plays from the start under the same parent, while the old
  // node and its subtree fade to 0 over blendTime.
  const int copy = XAnim_DuplicateInfo(tree, index, node.parent, false);
  XAnimInfo& old = XAnim_Node(index);
  old.goalTime = blendTime;
  old.goalWeight = 0.0f;
  XAnim_ReleaseNotify(&old);
  old.notetrackCursor = -1;
  XAnim_ClearDescendants(index, blendTime, true);
  return copy;
}

// Synchronised animations must restart together, so the nearest sync root above the node, or the
// node itself, is restarted instead of the node alone. Without one, a leaf restarts by itself and
// an inner node is left unchanged.
int XAnim_RestartSyncGroup(XAnimTree* tree, int index, float blendTime) {
  const int anim = XAnim_Node(index).animIndex;
  for (int n = index; n; n = XAnim_Node(n).parent) {
    if (XAnim_NodeFlags(XAnim_Node(n)) & XANIM_SYNC_ROOT) {
      XAnim_RestartInfo(tree, n, blendTime);
      // Restarting the sync root may have copied the whole subtree, so the animation is looked up
      // again.
      const int found = XAnim_GetInfoForAnim(tree, anim);
      return found ? found : index;
    }
  }
  if (XAnim_NodeIsLeaf(XAnim_Node(index))) return XAnim_RestartInfo(tree, index, blendTime);
  return index;
}

void XAnim_ClearGoalWeight(XAnimTree* tree, int anim, float blendTime) {
  const int node = XAnim_GetInfoForAnim(tree, anim);
  if (!node) return;
  XAnim_ClearInfoGoal(XAnim_Node(node), blendTime, true);
  XAnim_ClearDescendants(node, blendTime, true);
}

void XAnim_ClearGoalWeightsOfChildren(XAnimTree* tree, int parentAnim, float blendTime) {
  XAnim_CheckAnimIndex(tree->anims, parentAnim);
  const XAnimEntry& entry = tree->anims->entries[parentAnim];
  if (XAnim_EntryIsLeaf(entry)) return;
  // Goes by the asset's entries, whose children have consecutive indices, and clears each one's
  // subtree as well.
  for (int i = 0; i < entry.numChildren; i++) XAnim_ClearGoalWeight(tree, entry.u.inner.firstChild + i, blendTime);
}

// Walks the live nodes instead, older copies included, and clears direct children alone; their
// descendants keep their goals.
void XAnim_ClearChildGoalWeights(XAnimTree* tree, int parentAnim, float blendTime) {
  const int node = XAnim_GetInfoForAnim(tree, parentAnim);
  if (!node) return;
  for (int child = XAnim_Node(node).firstChild; child; child = XAnim_Node(child).next) {
    XAnim_ClearInfoGoal(XAnim_Node(child), blendTime, false);
  }
}

void XAnim_SetRate(XAnimTree* tree, int anim, float rate) {
  if (const int node = XAnim_GetInfoForAnim(tree, anim)) XAnim_Node(node).rate = rate;
}

void XAnim_SetTime(XAnimTree* tree, int anim, float timeFraction) {
  if (const int node = XAnim_GetInfoForAnim(tree, anim)) XAnim_SetNodeTime(XAnim_Node(node), timeFraction);
}

// Re-times the direct children but not the node itself. A fromNode of 0 searches from the root.
void XAnim_SetChildrenTime(XAnimTree* tree, int anim, int fromNode, float timeFraction) {
  if (!fromNode) fromNode = tree->root;
  if (!fromNode) return;
  const int node = XAnim_FindInfo(anim, fromNode);
  if (!node) return;
  for (int child = XAnim_Node(node).firstChild; child; child = XAnim_Node(child).next) {
    XAnim_SetNodeTime(XAnim_Node(child), timeFraction);
  }
}

void XAnim_CrossFadeSimpleTree2(DObj* dobj, float time1, float rate1, float time2, float rate2, float blendTime,
                                uint16_t clientNotifyId) {
  XAnimTree* tree = dobj->tree;
  // Puts animation 1 at full weight immediately, so the next call fades it from 1 over the whole
  // blendTime. That call also replaces its client notify id with 0, leaving the id on animation 2.
  XAnim_SetGoalWeight(dobj, 1, 1.0f, 0.0f, rate1, 0, clientNotifyId, false);
  XAnim_SetGoalWeight(dobj, 1, 0.0f, blendTime, rate1, 0, 0, false);
  XAnim_SetGoalWeight(dobj, 2, 1.0f, blendTime, rate2, 0, clientNotifyId, true);
  // The times are set last because the restart above may rewind a node or replace it with a copy.
  XAnim_SetTime(tree, 1, XAnim_SecondsToFraction(tree->anims, 1, time1));
  XAnim_SetTime(tree, 2, XAnim_SecondsToFraction(tree->anims, 2, time2));
}

void XAnim_PlaySimpleTree1(DObj* dobj, float time, float rate, uint16_t clientNotifyId, uint32_t notifyName) {
  XAnimTree* tree = dobj->tree;
  XAnim_SetGoalWeight(dobj, 1, 1.0f, 1.0f, rate, notifyName, clientNotifyId, true);
  XAnim_SetTime(tree, 1, XAnim_SecondsToFraction(tree->anims, 1, time));
  dobj->flags &= static_cast<uint8_t>(~DOBJ_FLAG_TIME_FROZEN);
}

float XAnim_GetGoalWeight(const XAnimTree* tree, int anim) {
  const int node = XAnim_GetInfoForAnim(tree, anim);
  return node ? XAnim_Node(node).goalWeight : 0.0f;
}

float XAnim_GetGoalTime(const XAnimTree* tree, int anim) {
  const int node = XAnim_GetInfoForAnim(tree, anim);
  return node ? XAnim_Node(node).goalTime : 0.0f;
}

float XAnim_GetWeight(const XAnimTree* tree, int anim) {
  const int node = XAnim_GetInfoForAnim(tree, anim);
  return node ? XAnim_Node(node).weight : 0.0f;
}

float XAnim_GetRate(const XAnimTree* tree, int anim) {
  const int node = XAnim_GetInfoForAnim(tree, anim);
  return node ? XAnim_Node(node).rate : 0.0f;
}

float XAnim_GetInfoGoalWeight(int node) { return node ? XAnim_Node(node).goalWeight : 0.0f; }
float XAnim_GetInfoWeight(int node) { return node ? XAnim_Node(node).weight : 0.0f; }

// Goes by goal weights, since a node that has just started still has a current weight near 0. The
// choice is made level by level, without multiplying weights along the path.
int XAnim_GetMostWeightedLeaf(const XAnimTree* tree, int index) {
  const XAnimInfo& node = XAnim_Node(index);
  if (XAnim_NodeIsLeaf(node)) return node.animIndex;
  int best = 0;
  float bestWeight = 0.0f;
  for (int child = node.firstChild; child; child = XAnim_Node(child).next) {
    const float goal = XAnim_Node(child).goalWeight;
    // Ties keep the earlier child, and a goal of 0 is not chosen. A child without a usable leaf
    // leaves bestWeight alone: with goals 0.3, 0.7 (no leaf) and 0.5, the third wins.
    if (goal <= bestWeight) continue;
    const int leaf = XAnim_GetMostWeightedLeaf(tree, child);
    if (!leaf) continue;
    best = leaf;
    bestWeight = goal;
  }
  return best;
}
