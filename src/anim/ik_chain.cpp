/*
 * Bends an arm with a two-bone solve so that the wrist reaches a target bone, blended by how
 * strongly the playing animations ask for it. One global chain definition holds the bone and
 * notetrack names. For each skeleton, IK_PrepareChain finds the bones, takes the weight from the
 * animation tree and adds the bones it needs to the requested set. IK_SolveChain must come later
 * with the same state, once the bone matrices hold the pose, because it reads and rewrites them in
 * place. The bone sets marked while preparing decide which matrices each rotation moves.
 */
#include "anim/ik_chain.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_local.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "core/memory/immutable_pool.h"
#include "script/scr_stringlist.h"

namespace {

// Compared with squared lengths: below it a rotation axis is too short to give a direction.
constexpr float kAxisEpsilon = 1.0000001e-6f;
// Passed as the excluded bone when IK_MarkSubtree is to leave nothing out.
constexpr int kNoBone = 254;

struct IKGlobals {
  IKChainDef chain;
};
// Prepared states keep a pointer to this chain, so clearing it also stops a state that was
// prepared before: IK_SolveChain tests the name again.
IKGlobals s_ik;

bool IK_SettingOn() {
  // A setting that is not registered counts as on.
  const Dvar* d = Dvar_FindByHash(IK_SETTING_HASH);
  return !d || Dvar_GetBool(d);
}

void IK_Identity(float* q) {
  q[0] = q[1] = q[2] = 0.0f;
  q[3] = 1.0f;
}

void IK_RotateVec(const float* q, const float* v, float* out) { Math_QuatTransformVec3(q, v, out); }

// a then b: the Hamilton product a (x) b.
void IK_Mul(const float* a, const float* b, float* out) { Quat_Multiply(b, a, out); }

// w x (+-q) + (1 - w) x identity, normalised, q's sign chosen so that its w is not negative.
void IK_Fade(const float* q, float w, float* out) {
  // q and -q are the same turn. Taking the one with w >= 0 blends along the short way and keeps
  // the sum from cancelling against the identity. A 90 degree turn (0, 0, 0.707, 0.707) at w = 0.5
  // gives (0, 0, 0.354, 0.854), which is 45 degrees once normalised.
  const float sign = q[3] < 0.0f ? -1.0f : 1.0f;
  for (int i = 0; i < 4; ++i) out[i] = w * sign * q[i];
  out[3] += 1.0f - w;
  Quat_Normalize(out);
}

uint32_t IK_NotetrackName(const char* prefix, const char* name) {
  // Holds 31 characters, and a longer name would be cut and not found. The longest in use,
  // "ik_out_start_left_hand", has 22.
  char text[32];
  std::snprintf(text, sizeof(text), "%s%s", prefix, name);
  return SL_FindString(text);
}

bool IK_HasChainBone(const uint32_t* set, const IKChainState* s) {
  const uint32_t bones[4] = {s->shoulder, s->elbow, s->wrist, s->target};
  for (uint32_t b : bones) {
    if (b < DOBJ_NO_BONE && DObj_TestBone(set, static_cast<int>(b))) return true;
  }
  return false;
}

// The bone's parent for marking: a duplicate's source, a non-root bone's parent, the attach
// bone for a model's first bone; none otherwise.
int IK_MarkParent(const DObj* dobj, const DObjDuplicates* dup, int m, int mb, int bone, const uint8_t* attach) {
  // The pairs are (duplicate, source) bytes, each stored one higher than the bone so that 0 can
  // end the list: bone 7 copying bone 3 is 8, 4.
  if (dup && DObj_TestBone(dup->bones, bone)) {
    for (const uint8_t* p = dup->pairs; p[0]; p += 2) {
      if (p[0] - 1 == bone) return p[1] - 1;
    }
    return -1;
  }
  const XModel* model = dobj->models[m];
  // parentList starts after the root bones and holds the distance back to the parent. With one
  // root bone, model bone 5 reads entry 4; a 2 there makes bone 12's parent bone 10.
  if (mb >= model->numRootBones) return model->parentList ? bone - model->parentList[mb - model->numRootBones] : -1;
  return mb == 0 && attach && attach[m] != DOBJ_NO_BONE ? attach[m] : -1;
}

bool IK_IsDuplicateOf(const DObjDuplicates* dup, int bone, int source) {
  if (!dup || source < 0) return false;
  for (const uint8_t* p = dup->pairs; p[0]; p += 2) {
    if (p[0] - 1 == bone && p[1] - 1 == source) return true;
  }
  return false;
}

// Turns the pivot in place, then swings each later bone of the set around it. The pivot turns
// whether or not the set has it, and bones numbered below it are not visited. q is a world-space
// turn, so it goes in front of each bone's own rotation. Every bone touched is recorded as
// controlled, which takes it out of the pending test in IK_PrepareChain.
void IK_RotateBonesAboutPivot(DObj* dobj, DObjAnimMat* mats, int pivot, const uint32_t* set, const float* q) {
  DObjAnimMat& pm = mats[pivot];
  float r[4];
  IK_Mul(q, pm.quat, r);
  std::memcpy(pm.quat, r, sizeof(r));
  DObj_SetBone(dobj->skel.controlledBones, pivot);
  for (int b = pivot + 1; b < dobj->numBones; ++b) {
    if (!DObj_TestBone(set, b)) continue;
    DObjAnimMat& m = mats[b];
    float rel[3], turned[3];
    Vec3_Sub(m.trans, pm.trans, rel);
    IK_RotateVec(q, rel, turned);
    Vec3_Add(pm.trans, turned, m.trans);
    IK_Mul(q, m.quat, r);
    std::memcpy(m.quat, r, sizeof(r));
    DObj_SetBone(dobj->skel.controlledBones, b);
  }
}

void IK_TranslateBones(DObj* dobj, DObjAnimMat* mats, int start, const uint32_t* set, const float* delta) {
  for (int b = start; b < dobj->numBones; ++b) {
    if (DObj_TestBone(set, b)) Vec3_Add(mats[b].trans, delta, mats[b].trans);
  }
}

// The inputs are the pose from before the solve, not the matrices being changed. The elbow must
// turn first: qe was worked out for the unturned arm, and the shoulder's set then carries the bent
// forearm along.
void IK_ApplyChain(DObj* dobj, DObjAnimMat* mats, const IKChainState* s, const float* qs, const float* qe,
                   const float* ps, const float* pe, const float* pw, const float* qw, const float* qt) {
  const float w = s->weight;
  if (!(w > 0.0f)) return;
  float qs1[4], qe1[4];
  IK_Fade(qs, w, qs1);
  IK_Fade(qe, w, qe1);
  IK_RotateBonesAboutPivot(dobj, mats, static_cast<int>(s->elbow), s->elbowBones, qe1);
  IK_RotateBonesAboutPivot(dobj, mats, static_cast<int>(s->shoulder), s->shoulderBones, qs1);
  if (!s->chain->orientHand) return;
  // The wrist's bones were left out of both sets above, so the hand still has its old place and
  // rotation. The faded turns are replayed on the old wrist position, first about the elbow and
  // then about the shoulder, and the hand is moved by the difference.
  float v[3], turned[3], landed[3], n[3], delta[3];
  Vec3_Sub(pw, pe, v);
  IK_RotateVec(qe1, v, turned);
  Vec3_Add(pe, turned, landed);
  Vec3_Sub(landed, ps, v);
  IK_RotateVec(qs1, v, turned);
  Vec3_Add(ps, turned, n);
  Vec3_Sub(n, pw, delta);
  IK_TranslateBones(dobj, mats, static_cast<int>(s->wrist), s->wristBones, delta);
  float conjW[4], qo[4], qo1[4];
  Quat_Conjugate(qw, conjW);
  // The turn that takes the wrist's old rotation to the target's: qo times qw is qt, so at full
  // weight the hand ends with the target's rotation.
  IK_Mul(qt, conjW, qo);
  IK_Fade(qo, w, qo1);
  IK_RotateBonesAboutPivot(dobj, mats, static_cast<int>(s->wrist), s->wristBones, qo1);
}

void IK_SolveTwoBone(DObj* dobj, DObjAnimMat* mats, const IKChainDef* chain, const IKChainState* s) {
  const float* ps = mats[s->shoulder].trans;
  const float* pe = mats[s->elbow].trans;
  const float* pw = mats[s->wrist].trans;
  const float* pt = mats[s->target].trans;
  // Copies, because IK_ApplyChain writes the matrices these pointers lead into while it still
  // needs the old values.
  float Ps[3], Pe[3], Pw[3], Pt[3], qw[4], qt[4];
  Vec3_Copy(ps, Ps);
  Vec3_Copy(pe, Pe);
  Vec3_Copy(pw, Pw);
  Vec3_Copy(pt, Pt);
  std::memcpy(qw, mats[s->wrist].quat, sizeof(qw));
  std::memcpy(qt, mats[s->target].quat, sizeof(qt));
  Quat_Normalize(qw);
  Quat_Normalize(qt);
  float qe[4];
  IK_ElbowRotation(chain, Ps, Pe, Pw, Pt, qe);
  float v[3], turned[3], landed[3], a[3], b[3];
  // Where the wrist lands after the elbow's turn alone. The shoulder then only has to swing that
  // direction onto the target's.
  Vec3_Sub(Pw, Pe, v);
  IK_RotateVec(qe, v, turned);
  Vec3_Add(Pe, turned, landed);
  Vec3_Sub(landed, Ps, a);
  Vec3_Sub(Pt, Ps, b);
  Math_NormalizeVec3(a);
  Math_NormalizeVec3(b);
  float qs[4];
  IK_Identity(qs);
  // Half-angle form without trigonometry: c = cos(angle / 2) = sqrt((1 + cos) / 2), and the cross
  // product over 2c has length sin(angle / 2). For directions 90 degrees apart both are 0.707. The
  // clamp keeps rounding from putting a negative number under the root.
  float dot = Vec3_Dot(a, b) + 1.0f;
  dot = dot < 0.0f ? 0.0f : (dot > 2.0f ? 2.0f : dot);
  const float c = std::sqrt(dot * 0.5f);
  // Opposite directions give c = 0 and no axis, and nearly equal ones need no turn; in both cases
  // the shoulder keeps the identity.
  if (c > 0.0f) {
    float axis[3];
    Vec3_Cross(a, b, axis);
    Vec3_Scale(axis, 0.5f / c, axis);
    if (Vec3_LengthSquared(axis) > kAxisEpsilon) {
      qs[0] = axis[0];
      qs[1] = axis[1];
      qs[2] = axis[2];
      qs[3] = c;
      Quat_Normalize(qs);
    }
  }
  IK_ApplyChain(dobj, mats, s, qs, qe, Ps, Pe, Pw, qw, qt);
}

}  // namespace

void IK_InitLeftHandChain() {
  IK_ClearChain();
  IKChainDef& c = s_ik.chain;
  // The cosine falls as the angle grows, so the widest angle, 160 degrees, gives the lower bound
  // of about -0.94, and a fully folded arm gives the upper bound of 1.
  const float lo = std::cos(IK_LEFT_HAND_MIN_ANGLE), hi = std::cos(0.0f);
  for (int i = 0; i < 4; ++i) {
    c.minCos[i] = lo;
    c.maxCos[i] = hi;
  }
  // Must be set before IK_InitNotetrackNames, which does nothing for a chain without a name.
  c.name = "left_hand";
  // Held for the game like the level's other constant strings, once however often it starts.
  c.shoulder = SL_GetStringForGame("j_shoulder_le");
  c.elbow = SL_GetStringForGame("j_elbow_le");
  c.wrist = SL_GetStringForGame("j_wrist_le");
  c.target = SL_GetStringForGame("tag_ik_target");
  c.orientHand = 1;
  IK_InitNotetrackNames();
}

void IK_InitNotetrackNames() {
  IKChainDef& c = s_ik.chain;
  if (!c.name) return;
  // A server thread may be reading the chain: a name found already is not written again.
  const char* chainName = c.name;
  const auto look = [chainName](uint32_t* id, const char* prefix) {
    const uint32_t found = IK_NotetrackName(prefix, chainName);
    if (found != *id) *id = found;
  };
  look(&c.inStart, "ik_in_start_");
  look(&c.inEnd, "ik_in_end_");
  look(&c.outStart, "ik_out_start_");
  look(&c.outEnd, "ik_out_end_");
}

void IK_ClearChain() { s_ik.chain = IKChainDef{}; }

const IKChainDef* IK_GetChain() { return &s_ik.chain; }

bool IK_FindChainBones(const DObj* dobj, IKChainState* s) {
  // The chain is the one input inside the state, so it is kept across the clearing.
  const IKChainDef* chain = s->chain;
  std::memset(s, 0, sizeof(*s));
  s->chain = chain;
  s->shoulder = s->elbow = s->wrist = s->target = DOBJ_NO_BONE;
  if (!chain) return false;
  uint32_t* slots[4] = {&s->shoulder, &s->elbow, &s->wrist, &s->target};
  const uint32_t names[4] = {chain->shoulder, chain->elbow, chain->wrist, chain->target};
  int bone = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    for (int mb = 0; mb < model->numBones; ++mb, ++bone) {
      const uint32_t name = model->boneNames ? model->boneNames[mb] : 0;
      for (int k = 0; k < 4; ++k) {
        if (name && name == names[k]) {
          // Bones are numbered through all models in order, and the first bone with a name wins;
          // the same name in a later model is ignored.
          if (*slots[k] == DOBJ_NO_BONE) *slots[k] = static_cast<uint32_t>(bone);
          break;
        }
      }
    }
  }
  s->found = s->shoulder != DOBJ_NO_BONE && s->elbow != DOBJ_NO_BONE && s->wrist != DOBJ_NO_BONE &&
             s->target != DOBJ_NO_BONE;
  if (!s->found) s->weight = 0.0f;
  return s->found != 0;
}

IKTreeWeight IK_GetLeafWeight(const DObj*, const IKChainState* s, int node) {
  const XAnimInfo& info = XAnim_Node(node);
  IKTreeWeight out = {0.0f, 0.0f};
  const auto* map = static_cast<const XAnimBoneMap*>(ImmutablePool_GetData(info.boneMap));
  // Relevance 0 keeps a leaf that drives no chain bone out of the average in IK_GetTreeWeight.
  if (!map || !IK_HasChainBone(map->bones, s)) return out;
  out.relevance = info.weight;
  const XAnim* asset = info.entry.asset;
  // Here the leaf does move the arm but does not ask for the chain: its relevance stays with
  // strength 0, so it pulls the blend down.
  if (!asset || !(asset->ikFlags & 1)) return out;
  const IKChainDef* c = s->chain;
  // Notetrack times are fractions from 0 up, so -1 marks one that is absent.
  float inS = -1.0f, inE = -1.0f, outS = -1.0f, outE = -1.0f;
  for (int i = 0; i < asset->notetrackCount && asset->notetracks; ++i) {
    const XAnimNotetrack& n = asset->notetracks[i];
    if (!n.name) continue;
    if (n.name == c->inStart) inS = n.time;
    if (n.name == c->inEnd) inE = n.time;
    if (n.name == c->outStart) outS = n.time;
    if (n.name == c->outEnd) outE = n.time;
  }
  const float t = info.time;
  float strength = 1.0f;
  const bool hasIn = inS >= 0.0f, hasOut = outS >= 0.0f;
  // Inside a fade the strength is linear: with a fade-out from 0.2 to 0.4, time 0.25 gives 1 -
  // 0.05 / 0.2 = 0.75. The strict upper test also means the divisor is never 0, and a missing end
  // skips the ramp.
  if (hasOut && outS <= t && t < outE) {
    strength = 1.0f - (t - outS) / (outE - outS);
  } else if (hasIn && inS <= t && t < inE) {
    strength = (t - inS) / (inE - inS);
  } else if (!hasOut && hasIn) {
    if (t < inS) strength = 0.0f;
  } else if (hasOut && !hasIn) {
    if (t > outE) strength = 0.0f;
  } else if (hasOut && hasIn) {
    // When the fade-out starts first, the chain is off between the two fades; otherwise it is off
    // before the fade-in and past the fade-out.
    if (inS > outS ? (outE < t && t < inS) : (t < inS || t > outE)) strength = 0.0f;
  }
  out.strength = strength;
  return out;
}

IKTreeWeight IK_GetTreeWeight(const DObj* dobj, const IKChainState* s, int node) {
  const XAnimInfo& info = XAnim_Node(node);
  if (XAnim_NodeIsLeaf(info)) return IK_GetLeafWeight(dobj, s, node);
  // Children past the tables' size are not weighed.
  float relevance[IK_MAX_CHILD_WEIGHTS] = {};
  float strength[IK_MAX_CHILD_WEIGHTS] = {};
  int n = 0;
  for (int c = info.firstChild; c && n < IK_MAX_CHILD_WEIGHTS; c = XAnim_Node(c).next, ++n) {
    const XAnimInfo& child = XAnim_Node(c);
    // Only inner nodes have flags; in a leaf the same union holds the asset pointer. A skipped
    // child leaves zeros in its slot.
    if (!XAnim_NodeIsLeaf(child) && (XAnim_NodeFlags(child) & XANIM_ADDITIVE)) continue;
    const IKTreeWeight w = IK_GetTreeWeight(dobj, s, c);
    relevance[n] = w.relevance;
    strength[n] = w.strength;
  }
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += relevance[i];
  IKTreeWeight out = {0.0f, 0.0f};
  if (sum > 0.0f) {
    for (int i = 0; i < n; ++i) out.strength += relevance[i] / sum * strength[i];
    out.relevance = info.weight;
  }
  return out;
}

// Marks start and everything that hangs from it in one pass, which works because a parent counts
// only when it is numbered below its child. Skipping the excluded bone also drops what hangs from
// it, since its children find their parent unmarked. Marks are added to out and requested; neither
// is cleared first.
void IK_MarkSubtree(const DObj* dobj, int start, int excluded, uint32_t* requested, uint32_t* out) {
  const DObjDuplicates* dup = DObj_GetDuplicates(dobj);
  const uint8_t* attach = DObj_GetModelParentBones(dobj);
  uint32_t marked[8] = {};
  int bone = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    for (int mb = 0; mb < model->numBones && bone < dobj->numBones; ++mb, ++bone) {
      if (bone == excluded || IK_IsDuplicateOf(dup, bone, excluded)) continue;
      bool mark = bone == start;
      if (!mark) {
        const int parent = IK_MarkParent(dobj, dup, m, mb, bone, attach);
        mark = parent >= 0 && parent < bone && DObj_TestBone(marked, parent);
      }
      if (!mark) continue;
      DObj_SetBone(marked, bone);
      DObj_SetBone(out, bone);
      DObj_SetBone(requested, bone);
    }
  }
}

void IK_ElbowRotation(const IKChainDef* chain, const float* ps, const float* pe, const float* pw, const float* pt,
                      float* qe) {
  float u[3], v[3], d[3];
  Vec3_Sub(pe, ps, u);
  Vec3_Sub(pw, pe, v);
  Vec3_Sub(pt, ps, d);
  const float lu = Vec3_Length(u), lv = Vec3_Length(v);
  IK_Identity(qe);
  if (lu == 0.0f || lv == 0.0f) return;
  // Law of cosines for the interior elbow angle. Two bones of length 10 and a target 10 away give
  // 100 / 200 = 0.5, or 60 degrees; a target 20 away gives -1, which the limit raises so the arm
  // stays slightly bent.
  float cosWanted = (Vec3_LengthSquared(v) - Vec3_LengthSquared(d) + Vec3_LengthSquared(u)) / (2.0f * lu * lv);
  if (cosWanted < chain->minCos[0]) cosWanted = chain->minCos[0];
  if (cosWanted > chain->maxCos[0]) cosWanted = chain->maxCos[0];
  const float wanted = std::acos(cosWanted);
  float a[3], b[3];
  Vec3_Sub(ps, pe, a);
  Math_NormalizeVec3(a);
  Vec3_Copy(v, b);
  Math_NormalizeVec3(b);
  float dot = Vec3_Dot(a, b);
  dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
  const float current = std::acos(dot);
  float axis[3];
  Vec3_Cross(a, b, axis);
  // A straight or fully folded arm has no bending plane, so any axis at right angles to the
  // forearm is taken. The signs of y and z choose the form in which they add up instead of
  // cancelling, so the axis is not zero.
  if (!(Vec3_LengthSquared(axis) > kAxisEpsilon)) {
    const bool same = (v[1] >= 0.0f) == (v[2] >= 0.0f);
    if (same) {
      Vec3_Set(axis, v[1] + v[2], -v[0], -v[0]);
    } else {
      Vec3_Set(axis, v[1] - v[2], -v[0], v[0]);
    }
  }
  Math_NormalizeVec3(axis);
  // The axis runs from the upper arm's direction to the forearm's, so a positive angle opens the
  // elbow. A quaternion takes half the angle.
  const float h = (wanted - current) * 0.5f;
  const float sh = std::sin(h);
  qe[0] = axis[0] * sh;
  qe[1] = axis[1] * sh;
  qe[2] = axis[2] * sh;
  qe[3] = std::cos(h);
  Quat_Normalize(qe);
}

void IK_PrepareChain(DObj* dobj, IKChainState* s, uint32_t* requested) {
  std::memset(s, 0, sizeof(*s));
  s->shoulder = s->elbow = s->wrist = s->target = DOBJ_NO_BONE;
  if (!IK_SettingOn()) return;
  s->chain = &s_ik.chain;
  if (!s->chain->name) return;
  IK_FindChainBones(dobj, s);
  if (s->found) {
    const XAnimTree* tree = DObj_GetTree(dobj);
    s->weight = tree && tree->root ? IK_GetTreeWeight(dobj, s, tree->root).strength : 0.0f;
  }
  if (!s->found || !(s->weight > 0.0f)) return;
  // Bones already controlled do not count. When no chain bone is left to compute, the request is
  // not widened.
  uint32_t pending[8];
  for (int w = 0; w < 8; ++w) pending[w] = requested[w] & ~dobj->skel.controlledBones[w];
  if (!IK_HasChainBone(pending, s)) return;
  // The solve needs all four matrices even if the caller asked for only one of these bones.
  for (uint32_t b : {s->shoulder, s->elbow, s->wrist, s->target}) DObj_SetBone(requested, static_cast<int>(b));
  DObj_GetHierarchyBits(dobj, requested);
  if (!s->chain->orientHand) {
    IK_MarkSubtree(dobj, static_cast<int>(s->shoulder), kNoBone, requested, s->shoulderBones);
    IK_MarkSubtree(dobj, static_cast<int>(s->elbow), kNoBone, requested, s->elbowBones);
    return;
  }
  // The hand is kept out of the arm's sets and gets its own, because IK_ApplyChain moves and turns
  // it separately.
  const int wrist = static_cast<int>(s->wrist);
  DObj_SetBone(s->wristBones, wrist);
  IK_MarkSubtree(dobj, static_cast<int>(s->shoulder), wrist, requested, s->shoulderBones);
  IK_MarkSubtree(dobj, static_cast<int>(s->elbow), wrist, requested, s->elbowBones);
  IK_MarkSubtree(dobj, wrist, kNoBone, requested, s->wristBones);
}

void IK_SolveChain(DObj* dobj, IKChainState* s, const uint32_t* requested) {
  if (!IK_SettingOn() || !s->chain || !s->chain->name) return;
  // The finite test also rejects an infinite weight, which would pass the comparison with 0.
  if (!std::isfinite(s->weight) || !(s->weight > 0.0f) || !s->found) return;
  if (!DObj_TestBone(requested, static_cast<int>(s->shoulder)) || !DObj_TestBone(requested, static_cast<int>(s->target))) {
    return;
  }
  DObjAnimMat* mats = dobj->skel.mat;
  if (!mats) return;
  IK_SolveTwoBone(dobj, mats, s->chain, s);
}
