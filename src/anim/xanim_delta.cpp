/*
 * Works out how far an animation, or a weighted blend of a tree of them, moves and turns its root,
 * either between two times or from its start. Leaves add weighted samples to an
 * XAnimDeltaAccumulator; XAnim_CalcDeltaTree recurses through the nodes and turns a blend's sums
 * back into an average. The outer functions zero an accumulator, have it filled and then report
 * it, so an animation that adds nothing comes out as identity. Rotations are summed as quaternions
 * of arbitrary length, and a caller that needs unit length has to normalise the result. Nodes are
 * indices, with 0 for none.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_local.h"
#include "anim/xanim_sample.h"

namespace {

constexpr float kKeyScale = 3.051851e-5f;   // one rotation sample, / 32767
constexpr float kKeyScale2 = 9.313794e-10f;  // a product of two samples, / 32767^2

constexpr uint32_t DELTA_CLEAR = XANIM_DELTA_CLEAR;
constexpr uint32_t DELTA_NESTED = XANIM_DELTA_NESTED;
constexpr uint32_t DELTA_ABSOLUTE = XANIM_DELTA_ABSOLUTE;
constexpr uint32_t DELTA_GOAL = XANIM_DELTA_GOAL;

void XAnim_ZeroDelta(XAnimDeltaAccumulator* a) { std::memset(a, 0, sizeof(*a)); }

// Both leaf functions test this first, so a leaf without a delta track adds neither motion nor
// weight and does not dilute the average of its siblings.
bool XAnim_HasDelta(const XAnim* asset) {
  return asset && (asset->flags & (XANIM_FLAG_DELTA_2D | XANIM_FLAG_DELTA_3D));
}

// The rotation sample at time in key units, (x, y, z, w); a yaw-only track fills z and w.
void XAnim_SampleDelta(const XAnim* asset, float time, bool full, float* quat, float* trans) {
  if (full && (asset->flags & XANIM_FLAG_DELTA_3D)) {
    XAnim_GetDeltaQuat(asset, time, quat, trans);
    return;
  }
  float q2[2];
  // A 3D track sampled for yaw keeps just z and w. That pair is generally shorter than a full
  // sample, which is why the yaw code divides by its squared length.
  if (asset->flags & XANIM_FLAG_DELTA_3D) {
    float q4[4];
    XAnim_GetDeltaQuat(asset, time, q4, trans);
    q2[0] = q4[2];
    q2[1] = q4[3];
  } else {
    XAnim_GetDeltaQuat2D(asset, time, q2, trans);
  }
  quat[0] = quat[1] = 0.0f;
  quat[2] = q2[0];
  quat[3] = q2[1];
}

// v rotated by the inverse of q, of any length (normalised with 2 / |q|^2; unturned for 0).
void XAnim_InverseRotate(const float* q, const float* v, float* out) {
  // Dividing by the squared length lets callers pass raw samples in key units, about 32767 long,
  // without scaling them first.
  const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  const float s = len2 > 0.0f ? 2.0f / len2 : 0.0f;
  // conj(q) v q with u = -q.xyz: v + s (w (u x v) + u x (u x v)).
  const float ux = -q[0], uy = -q[1], uz = -q[2], w = q[3];
  const float tx = uy * v[2] - uz * v[1];
  const float ty = uz * v[0] - ux * v[2];
  const float tz = ux * v[1] - uy * v[0];
  out[0] = v[0] + s * (w * tx + (uy * tz - uz * ty));
  out[1] = v[1] + s * (w * ty + (uz * tx - ux * tz));
  out[2] = v[2] + s * (w * tz + (ux * ty - uy * tx));
}

// v turned about the vertical axis by the inverse of the yaw (z, w); unturned for (0, 0).
void XAnim_InverseYaw(float z, float w, const float* v, float* out) {
  const float len2 = z * z + w * w;
  if (len2 == 0.0f) {
    std::memcpy(out, v, 3 * sizeof(float));
    return;
  }
  const float s = 2.0f / len2;
  // c and n are the cosine and sine of the yaw, from the half-angle pair. With z = w (a quarter
  // turn) s is 1 / z^2, so c = 0 and n = 1, and (1, 0, 0) becomes (0, -1, 0).
  const float c = 1.0f - s * z * z;
  const float n = s * z * w;
  out[0] = c * v[0] + n * v[1];
  out[1] = c * v[1] - n * v[0];
  out[2] = v[2];
}

// A leaf's motion between t0 and t1, weighted; the translation in the frame of the rotation
// at t1 (useStart false) or at t0.
void XAnim_AddDeltaBetween(const XAnim* asset, float t0, float t1, float w, bool full, bool useStart,
                           XAnimDeltaAccumulator* a) {
  if (!XAnim_HasDelta(asset)) return;
  const bool full4 = full && (asset->flags & XANIM_FLAG_DELTA_3D);
  float q0[4], q1[4], T0[4], T1[4];
  XAnim_SampleDelta(asset, t0, full4, q0, T0);
  XAnim_SampleDelta(asset, t1, full4, q1, T1);
  // On a track running evenly from 0 to 100, going from 0.9 to 0.1 samples T0 = 90 and T1 = 10;
  // adding the cycle's 100 gives 110, a step of 20 forward instead of 80 back.
  if ((asset->flags & XANIM_FLAG_LOOPED) && t0 > t1) {
    // Wrapped: one whole cycle's movement, the last key less the first.
    float first[4], firstQ[4], last[4];
    XAnim_SampleDelta(asset, 0.0f, full4, firstQ, first);
    XAnim_GetDeltaTransAtEnd(asset->motion, last);
    for (int i = 0; i < 3; ++i) T1[i] += last[i] - first[i];
  }
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = (T1[i] - T0[i]) * w;
  // The track stores movement in the animation's own space; turning it back by this rotation makes
  // it relative to the way the root faces, so steps of differently turned leaves can be added.
  const float* q = useStart ? q0 : q1;
  float turned[3];
  if (full4) {
    // conj(q0) q1
    const float x0 = -q0[0], y0 = -q0[1], z0 = -q0[2], w0 = q0[3];
    const float r[4] = {w0 * q1[0] + x0 * q1[3] + y0 * q1[2] - z0 * q1[1],
                        w0 * q1[1] - x0 * q1[2] + y0 * q1[3] + z0 * q1[0],
                        w0 * q1[2] + x0 * q1[1] - y0 * q1[0] + z0 * q1[3],
                        w0 * q1[3] - x0 * q1[0] - y0 * q1[1] - z0 * q1[2]};
    // The product of two samples carries the key scale twice, hence kKeyScale2. For unit rotations
    // the added quaternion is about w long, so a heavier leaf pulls the sum harder.
    for (int i = 0; i < 4; ++i) a->quat[i] += r[i] * w * kKeyScale2;
    XAnim_InverseRotate(q, d, turned);
  } else {
    const float z0 = q0[2], w0 = q0[3], z1 = q1[2], w1 = q1[3];
    // The same conj(q0) q1 with x and y zero. For equal samples z cancels to 0 and w becomes z0^2
    // + w0^2, which scales to about one: no turn, at this leaf's weight.
    a->quat[2] += (w0 * z1 - z0 * w1) * w * kKeyScale2;
    a->quat[3] += (w0 * w1 + z0 * z1) * w * kKeyScale2;
    XAnim_InverseYaw(q[2], q[3], d, turned);
  }
  for (int i = 0; i < 3; ++i) a->trans[i] += turned[i];
  a->weight += w;
}

// A leaf's position at time t relative to its start, weighted.
void XAnim_AddDeltaAt(const XAnim* asset, float t, float w, XAnimDeltaAccumulator* a) {
  if (!XAnim_HasDelta(asset)) return;
  const bool full = (asset->flags & XANIM_FLAG_DELTA_3D) != 0;
  float q[4], T[4];
  XAnim_SampleDelta(asset, t, full, q, T);
  // One sample is used here and not a product, so the key scale applies once.
  for (int i = full ? 0 : 2; i < 4; ++i) a->quat[i] += q[i] * w * kKeyScale;
  for (int i = 0; i < 3; ++i) a->trans[i] += T[i] * w;
  a->weight += w;
}

// Goal weights give the blend as it will be once the fades have finished, current weights the
// blend as it stands.
float XAnim_DeltaWeight(const XAnimInfo& node, uint32_t flags) {
  return (flags & DELTA_GOAL) ? node.goalWeight : node.weight;
}

// Tests index itself before moving on, so callers pass a first child or the next link of the last
// one used. Returns 0 at the end of the list.
int XAnim_NextDeltaChild(int index, uint32_t flags) {
  while (index && XAnim_DeltaWeight(XAnim_Node(index), flags) == 0.0f) index = XAnim_Node(index).next;
  return index;
}

// q scaled to length len (fast inverse square root, one Newton step).
void XAnim_ScaleQuatTo(const float* q, float len, float* out) {
  // The length is approximate, within about 0.2 percent after the one Newton step. A zero
  // quaternion stays zero because inv stays 0. out may be q itself, since n2 is complete before
  // anything is written.
  const float n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  float inv = 0.0f;
  if (n2 > 0.0f) {
    uint32_t bits;
    std::memcpy(&bits, &n2, 4);
    bits = 0x5f3759dfu - (bits >> 1);
    std::memcpy(&inv, &bits, 4);
    inv = inv * (1.5f - 0.5f * n2 * inv * inv);
  }
  for (int i = 0; i < 4; ++i) out[i] = q[i] * inv * len;
}

void XAnim_CalcDeltaLeaf(const XAnimInfo& info, float weight, uint32_t flags, XAnimDeltaAccumulator* acc,
                         bool fullRotation) {
  // Must come before the leaf functions, which return early for an asset without delta data and
  // would otherwise leave acc with stale or uninitialised contents.
  if (flags & DELTA_CLEAR) XAnim_ZeroDelta(acc);
  const XAnim* asset = info.entry.asset;
  if (flags & DELTA_ABSOLUTE) {
    XAnim_AddDeltaAt(asset, info.time, weight, acc);
  } else {
    XAnim_AddDeltaBetween(asset, info.oldTime, info.time, weight, fullRotation, false, acc);
  }
}

}  // namespace

// Adds the node's blended motion to acc at the given weight, or replaces acc when DELTA_CLEAR is
// set. DELTA_NESTED marks a result that a parent will go on summing, so it must carry exactly that
// weight.
void XAnim_CalcDeltaTree(const DObj* dobj, int node, float weight, uint32_t flags, XAnimDeltaAccumulator* acc,
                         bool fullRotation) {
  const XAnimInfo& info = XAnim_Node(node);
  if (XAnim_NodeIsLeaf(info)) {
    XAnim_CalcDeltaLeaf(info, weight, flags, acc, fullRotation);
    return;
  }
  const int first = XAnim_NextDeltaChild(info.firstChild, flags);
  if (!first) {
    // Even an empty blend has to honour the clear, because the parent's accumulator may be an
    // uninitialised local.
    if (flags & DELTA_CLEAR) XAnim_ZeroDelta(acc);
    return;
  }
  const int second = XAnim_NextDeltaChild(XAnim_Node(first).next, flags);
  if (!second) {
    // A lone weighted child stands for the whole node: it takes over the node's weight and flags,
    // and its own weight does not matter.
    XAnim_CalcDeltaTree(dobj, first, weight, flags, acc, fullRotation);
    return;
  }
  // When acc is to be cleared anyway, the children can be summed straight into it. Otherwise it
  // already holds earlier siblings, whose sum must not be rescaled with this one, so temp is used.
  const bool inPlace = (flags & DELTA_CLEAR) != 0;
  XAnimDeltaAccumulator temp;
  XAnimDeltaAccumulator* into = inPlace ? acc : &temp;
  const uint32_t kept = flags & (DELTA_ABSOLUTE | DELTA_GOAL);
  // The first child clears the accumulator and the later ones add to it; swapping that order would
  // lose or corrupt the sum.
  XAnim_CalcDeltaTree(dobj, first, XAnim_DeltaWeight(XAnim_Node(first), flags), kept | DELTA_CLEAR | DELTA_NESTED,
                      into, fullRotation);
  for (int c = second; c; c = XAnim_NextDeltaChild(XAnim_Node(c).next, flags)) {
    XAnim_CalcDeltaTree(dobj, c, XAnim_DeltaWeight(XAnim_Node(c), flags), kept | DELTA_NESTED, into, fullRotation);
  }
  const float sum = into->weight;
  // Turns the sum into an average at this node's weight. Children of weight 1 and 3 moving 8 and
  // 16 sum to 56 with sum 4; for a node weight of 0.5, share is 0.125 and the result 7, half the
  // average of 14.
  const float share = sum != 0.0f ? weight / sum : 0.0f;
  // At the top the translation becomes a plain average, while the rotation keeps its summed
  // length.
  if (!(flags & DELTA_NESTED)) {
    if (sum != 0.0f) {
      for (float& t : into->trans) t /= sum;
    }
    if (!inPlace) *acc = temp;
  } else if (inPlace) {
    XAnim_ScaleQuatTo(acc->quat, weight, acc->quat);
    for (float& t : acc->trans) t *= share;
    acc->weight = weight;
  } else {
    float q[4];
    // However far the children's rotations disagree, the blended one enters the parent's sum with
    // length weight, as a single leaf would.
    XAnim_ScaleQuatTo(temp.quat, weight, q);
    for (int i = 0; i < 4; ++i) acc->quat[i] += q[i];
    for (int i = 0; i < 3; ++i) acc->trans[i] += temp.trans[i] * share;
    acc->weight += weight;
  }
}

namespace {

// The reported result: identity and no translation for a zero rotation.
void XAnim_ReportDelta(const XAnimDeltaAccumulator& a, float* quat, float* trans) {
  // Besides an empty accumulator, this also catches rotations that cancel out exactly; the
  // translation is dropped with them.
  const bool zero = a.quat[0] == 0.0f && a.quat[1] == 0.0f && a.quat[2] == 0.0f && a.quat[3] == 0.0f;
  for (int i = 0; i < 4; ++i) quat[i] = zero ? (i == 3 ? 1.0f : 0.0f) : a.quat[i];
  for (int i = 0; i < 3; ++i) trans[i] = zero ? 0.0f : a.trans[i];
}

void XAnim_Report2D(const XAnimDeltaAccumulator& a, float* rot, float* trans) {
  float q[4];
  XAnim_ReportDelta(a, q, trans);
  rot[0] = q[2];
  rot[1] = q[3];
  if (rot[0] == 0.0f || rot[1] == 0.0f) {
    rot[0] = 0.0f;
    rot[1] = 1.0f;
  }
}

// The tree blend from the animation's node; false without state or node.
bool XAnim_CalcTreeDelta(const DObj* dobj, int anim, uint32_t flags, bool full, XAnimDeltaAccumulator* a) {
  // Done before the early returns, since the callers ignore the result and report the accumulator
  // either way.
  XAnim_ZeroDelta(a);
  const XAnimTree* tree = dobj ? DObj_GetTree(dobj) : nullptr;
  if (!tree || !tree->root) return false;
  const int node = XAnim_GetInfoForAnim(tree, anim);
  if (!node) return false;
  XAnim_CalcDeltaTree(dobj, node, 1.0f, flags | DELTA_CLEAR, a, full);
  return true;
}

const XAnim* XAnim_LeafAsset(const XAnimSet* anims, int index) {
  if (!anims || index < 0 || index >= XAnim_GetSize(anims)) return nullptr;
  return XAnim_EntryAsset(XAnim_Entry(anims, index));
}

}  // namespace

// The quaternion is as long as the summed weights made it; XAnim_GetRootMotion normalises it
// afterwards.
void XAnim_CalcDelta(const DObj* dobj, int anim, float* quat, float* trans, bool useGoalWeights) {
  XAnimDeltaAccumulator a;
  XAnim_CalcTreeDelta(dobj, anim, useGoalWeights ? DELTA_GOAL : 0, true, &a);
  XAnim_ReportDelta(a, quat, trans);
}

void XAnim_CalcDelta2D(const DObj* dobj, int anim, float* rot, float* trans, bool useGoalWeights) {
  XAnimDeltaAccumulator a;
  XAnim_CalcTreeDelta(dobj, anim, useGoalWeights ? DELTA_GOAL : 0, false, &a);
  XAnim_Report2D(a, rot, trans);
}

// Uses goal weights, so fades in progress do not show in the result.
void XAnim_CalcAbsDelta(const DObj* dobj, int anim, float* quat, float* trans) {
  XAnimDeltaAccumulator a;
  XAnim_CalcTreeDelta(dobj, anim, DELTA_ABSOLUTE | DELTA_GOAL, true, &a);
  XAnim_ReportDelta(a, quat, trans);
}

namespace {

void NormaliseOrIdentity(float* q) {
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Written as a negated test so that a NaN length also ends in identity.
  if (!(len > 0.0f)) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
    return;
  }
  for (int i = 0; i < 4; i++) q[i] /= len;
}

}  // namespace

// A nonzero flag asks for the full rotation; zero blends yaw alone and fills x and y with 0.
void XAnim_GetRootMotion(const DObj* dobj, int flag, float* trans, float* quat) {
  if (flag) {
    XAnim_CalcDelta(dobj, 0, quat, trans, false);
  } else {
    float rot[2];
    XAnim_CalcDelta2D(dobj, 0, rot, trans, false);
    quat[0] = quat[1] = 0.0f;
    quat[2] = rot[0];
    quat[3] = rot[1];
  }
  NormaliseOrIdentity(quat);
}

void XAnim_GetRootTransform(const DObj* dobj, float* trans, float* quat) {
  // The outputs are in the opposite order here: trans comes first in this function's parameters,
  // quat first in the callee's.
  XAnim_CalcAbsDelta(dobj, 0, quat, trans);
  NormaliseOrIdentity(quat);
}

void XAnim_GetNodeDelta(const XAnimSet* anims, int index, float* quat, float* trans, float time) {
  XAnimDeltaAccumulator a;
  XAnim_ZeroDelta(&a);
  if (const XAnim* asset = XAnim_LeafAsset(anims, index)) XAnim_AddDeltaAt(asset, time, 1.0f, &a);
  XAnim_ReportDelta(a, quat, trans);
}

// Gives the translation in the frame of the rotation at time0, whereas the tree blend uses the one
// at the later time.
void XAnim_GetLeafDeltaBetween(const XAnimSet* anims, int index, float* quat, float* trans, float time0, float time1) {
  XAnimDeltaAccumulator a;
  XAnim_ZeroDelta(&a);
  if (const XAnim* asset = XAnim_LeafAsset(anims, index)) XAnim_AddDeltaBetween(asset, time0, time1, 1.0f, true, true, &a);
  XAnim_ReportDelta(a, quat, trans);
}

void XAnim_GetLeafDeltaBetween2D(const XAnimSet* anims, int index, float* rot, float* trans, float time0, float time1) {
  XAnimDeltaAccumulator a;
  XAnim_ZeroDelta(&a);
  if (const XAnim* asset = XAnim_LeafAsset(anims, index)) XAnim_AddDeltaBetween(asset, time0, time1, 1.0f, false, true, &a);
  XAnim_Report2D(a, rot, trans);
}
