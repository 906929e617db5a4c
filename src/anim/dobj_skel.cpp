/*
 * Turns local bone poses into model-space matrices, in place, in one buffer of records per
 * instance. DObj_CalcSkel fills the requested records through the pose step, DObj_CalcBaseSkel
 * through the bind pose; both then mark the bones calculated and multiply each remaining one by
 * its parent. Bit sets in dobj->skel carry the state between calls: controlledBones holds bones
 * whose local pose is taken, calculatedBones those already accounted for. The buffer and its stamp
 * must be set before matrices can be produced, and controllers must write their bones before
 * composition reaches them. Parents need lower indices than their children, since composition runs
 * upwards and ancestor search downwards.
 */
#include "anim/dobj_skel.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_constraints.h"
#include "anim/ik_chain.h"
#include "anim/xanim_pose.h"
#include "anim/xmodel.h"
#include "core/math/math_quat.h"

namespace {

// a (x) b, a on the left.
__attribute__((always_inline)) inline void DObj_QuatMul(const float* a, const float* b, float* out) {
  // The four sums go to locals before the first store, so out may be the same array as a or b.
  const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// v + s (w c + u x c) with c = u x v: the rotation of the normalised quaternion, s = 2 / |q|^2.
__attribute__((always_inline)) inline void DObj_Rotate(const DObjAnimMat* m, const float* v, float* out) {
  // The weight cancels the quaternion's length, so no square root is needed. Example: q = (0, 0,
  // 1, 1) has |q|^2 = 2 and weight 1; v = (1, 0, 0) gives c = (0, 1, 0) and d = (-1, 1, 0), so the
  // result is (0, 1, 0), a quarter turn about z. A weight of 0 returns v unchanged.
  const float s = m->transWeight;
  const float x = m->quat[0], y = m->quat[1], z = m->quat[2], w = m->quat[3];
  const float cx = y * v[2] - z * v[1], cy = z * v[0] - x * v[2], cz = x * v[1] - y * v[0];
  const float dx = w * cx + (y * cz - z * cy), dy = w * cy + (z * cx - x * cz), dz = w * cz + (x * cy - y * cx);
  out[0] = v[0] + s * dx;
  out[1] = v[1] + s * dy;
  out[2] = v[2] + s * dz;
}

// Must run again after any change to the rotation's length. For q = (0, 0, 0, 2) the squared
// length is 4 and the weight 0.5.
__attribute__((always_inline)) inline void DObj_SetWeight(DObjAnimMat* m) {
  const float lenSq = m->quat[0] * m->quat[0] + m->quat[1] * m->quat[1] + m->quat[2] * m->quat[2] + m->quat[3] * m->quat[3];
  if (lenSq <= DOBJ_SMALL_QUAT_LENGTH_SQ) {
    // Only w is replaced: x, y and z are at most 0.001 each here, so the rotation is nearly the
    // identity and 2 is close enough as its weight. This also keeps the division below away from
    // zero.
    m->quat[3] = 1.0f;
    m->transWeight = 2.0f;
  } else {
    m->transWeight = 2.0f / lenSq;
  }
}

// True when no bit of bones is missing from set, so an empty bones is in any set.
bool DObj_AllIn(const uint32_t* bones, const uint32_t* set) {
  for (int w = 0; w < 8; ++w) {
    if (bones[w] & ~set[w]) return false;
  }
  return true;
}

// Stands in for a missing duplicate set and switches off both special rotation modes in
// DObj_GetBaseBoneMatrix.
const uint32_t kNoBones[8] = {};

// The bones of one model: its base and which sets the composition reads.
struct DObjComposeSets {
  const uint32_t* rootRelative;
  const uint32_t* keepLocal;
};

// Scalar path for bones in one of the two special sets; keepLocal wins when a bone is in both. It
// leaves transWeight stale, so the caller has to derive it from the new rotation.
void DObj_ComposeRotation(const DObjAnimMat* mat, int bone, const DObjAnimMat* parent, const DObjComposeSets& sets,
                          DObjAnimMat* rec) {
  if (DObj_TestBone(sets.keepLocal, bone)) return;
  if (DObj_TestBone(sets.rootRelative, bone)) {
    // Computes r * q * conj(r) * parent: the parent's rotation first, then the bone's own, taken
    // about the axes of bone 0. Bone 0 must therefore be composed already. The product's length is
    // |r|^2 * |q| * |parent|, which the weight computed afterwards cancels.
    const float* r = mat[0].quat;
    const float conj[4] = {-r[0], -r[1], -r[2], r[3]};
    float a[4], b[4];
    DObj_QuatMul(r, rec->quat, a);
    DObj_QuatMul(a, conj, b);
    DObj_QuatMul(b, parent->quat, rec->quat);
    return;
  }
  float q[4];
  DObj_QuatMul(parent->quat, rec->quat, q);
  std::memcpy(rec->quat, q, sizeof(q));
}

// The sum ends up in all four lanes; the caller reads the lowest.
__m128 DObj_Dot4(__m128 a, __m128 b) {
  __m128 m = _mm_mul_ps(a, b);
  m = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
}

// The w lanes of a and b multiply to the same product on both sides, so w of the result is 0 for
// finite input and cannot disturb the translation sums.
__m128 DObj_Cross(__m128 a, __m128 b) {
  const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)), bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)), byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// a (x) b, a on the left, four lanes at a time.
__m128 DObj_QuatMul4(__m128 a, __m128 b) {
  // Each component of a is spread over a register and multiplied by b reordered, with signs
  // flipped by xor with -0.0f. The a[0] row, for example, is a[0] * (b[3], -b[2], b[1], -b[0]),
  // matching the second terms of DObj_QuatMul.
  const __m128 bwzyx = _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3)), _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f));
  const __m128 bzwxy = _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 0, 3, 2)), _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f));
  const __m128 byxwz = _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)), _mm_setr_ps(-0.0f, 0.0f, 0.0f, -0.0f));
  __m128 r = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)), b);
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 0, 0)), bwzyx));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1)), bzwxy));
  return _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 2, 2)), byxwz));
}

// Whole records in registers and one store each: a narrow store followed by a wide load of the
// same record would stall on every bone.
void DObj_ComposeBone(DObjAnimMat* mat, int bone, int parentBone, float scale, const float* baseTrans,
                      const DObjComposeSets& sets) {
  DObjAnimMat* rec = &mat[bone];
  const DObjAnimMat* parent = &mat[parentBone];
  // Loads trans and transWeight together, as they are adjacent. The fourth lane is masked off
  // below, so whatever weight the local record holds has no effect.
  const __m128 own = _mm_loadu_ps(rec->trans);
  const __m128 pq = _mm_loadu_ps(parent->quat);
  __m128 q;
  // The parent record must already be final, weight included: its rotation, translation and weight
  // are all read here, and nothing checks that it was composed.
  if (DObj_TestBone(sets.keepLocal, bone) || DObj_TestBone(sets.rootRelative, bone)) {
    DObj_ComposeRotation(mat, bone, parent, sets, rec);
    q = _mm_loadu_ps(rec->quat);
  } else {
    q = DObj_QuatMul4(pq, _mm_loadu_ps(rec->quat));
  }
  const float lenSq = _mm_cvtss_f32(DObj_Dot4(q, q));
  float weight;
  if (lenSq <= DOBJ_SMALL_QUAT_LENGTH_SQ) {
    // Same rule as DObj_SetWeight for a vanishing rotation: x, y and z stay, and the fourth lane
    // comes from the constant 1.
    q = _mm_shuffle_ps(q, _mm_unpackhi_ps(q, _mm_set1_ps(1.0f)), _MM_SHUFFLE(3, 0, 1, 0));
    weight = 2.0f;
  } else {
    weight = 2.0f / lenSq;
  }
  _mm_storeu_ps(rec->quat, q);
  // t = p.t + rotate(p, s x local + base).
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  // The scale applies to the animated translation only; the bind offset is added afterwards at
  // full size. With scale 0.5, own x = 4 and base x = 1, the local x is 3, and under an unrotated
  // parent at x = 10 the bone lands at 13.
  __m128 local = _mm_and_ps(_mm_mul_ps(own, _mm_set1_ps(scale)), xyz);
  if (baseTrans) local = _mm_add_ps(local, _mm_setr_ps(baseTrans[0], baseTrans[1], baseTrans[2], 0.0f));
  const __m128 pt = _mm_loadu_ps(parent->trans);
  const __m128 c = DObj_Cross(pq, local);
  const __m128 d = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(pq, pq, _MM_SHUFFLE(3, 3, 3, 3)), c), DObj_Cross(pq, c));
  const __m128 s = _mm_shuffle_ps(pt, pt, _MM_SHUFFLE(3, 3, 3, 3));
  __m128 t = _mm_and_ps(_mm_add_ps(_mm_add_ps(pt, local), _mm_mul_ps(s, d)), xyz);
  // Puts the new weight into the lane that the mask cleared, so one store writes translation and
  // weight together.
  t = _mm_or_ps(t, _mm_andnot_ps(xyz, _mm_set1_ps(weight)));
  _mm_storeu_ps(rec->trans, t);
}

// Composes the bones of S in model order, copying duplicates from their sources first.
void DObj_Compose(const DObj* dobj, DObjAnimMat* mat, const uint32_t* S, const DObjComposeSets& sets) {
  // Pairs are (duplicate + 1, source + 1), ended by a 0, and must ascend by duplicate because the
  // list is walked only once alongside the models.
  const DObjDuplicates* dup = DObj_GetDuplicates(dobj);
  const uint8_t* pair = dup ? dup->pairs : nullptr;
  const uint8_t* parentBones = DObj_GetModelParentBones(dobj);
  int base = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    const int numBones = model->numBones;
    // Stops at the first model whose bones would run past the instance's count, leaving it and the
    // models after it uncomposed.
    if (base + numBones > dobj->numBones) break;
    // The end mark 0 becomes 255 after the subtraction and the cast, which stops the loop as long
    // as the bone total stays at or below 255. Copies happen whether or not S names the duplicate,
    // and before this model's own bones are composed, so a source has to be final by then.
    while (pair && static_cast<unsigned>(static_cast<uint8_t>(pair[0] - 1)) < static_cast<unsigned>(base + numBones)) {
      mat[pair[0] - 1] = mat[pair[1] - 1];
      pair += 2;
    }
    const int parent = parentBones ? parentBones[m] : DOBJ_NO_BONE;
    const int numRoot = model->numRootBones < numBones ? model->numRootBones : numBones;
    // Bits from the most significant down, a word at a time.
    for (int w = base >> 5; w <= (base + numBones - 1) >> 5; ++w) {
      uint32_t bits = S[w];
      while (bits) {
        // Bit 0 of a word is its highest bit, so counting leading zeros visits bones in ascending
        // order and parents come before children. Bone 33 is word 1, mask 0x40000000.
        const int bit = __builtin_clz(bits);
        bits &= ~(0x80000000u >> bit);
        const int bone = w * 32 + bit;
        const int mb = bone - base;
        // The first and last word may be shared with neighbouring models: lower bones are skipped,
        // and the first bone past this model ends the word.
        if (mb < 0) continue;
        if (mb >= numBones) break;
        if (DObj_TestBone(dup ? dup->bones : kNoBones, bone)) continue;
        const float scale = DObj_TestBone(model->unscaledBones, bone) ? 1.0f : model->translationScale;
        if (mb < numRoot) {
          // A root bone of an unattached model has no parent to apply, so its local pose already
          // is its model-space pose and only the weight is missing. A parent at or above the bone
          // would not be composed yet and is treated as no parent.
          if (parent == DOBJ_NO_BONE || parent >= bone) {
            DObj_SetTransWeight(&mat[bone]);
          } else {
            DObj_ComposeBone(mat, bone, parent, scale, nullptr, sets);
          }
          continue;
        }
        // parentList stores distances back, with no entries for root bones. With base 10, one root
        // bone and mb = 3, entry 2 is read; if it holds 2, bone 13 has parent 11.
        const int offset = model->parentList ? model->parentList[mb - numRoot] : 0;
        const int parentBone = bone - offset;
        if (offset <= 0 || parentBone < 0) {
          DObj_SetTransWeight(&mat[bone]);
          continue;
        }
        DObj_ComposeBone(mat, bone, parentBone, scale, model->baseTrans ? model->baseTrans + 3 * (mb - numRoot) : nullptr,
                         sets);
      }
    }
    base += numBones;
  }
}

// Marks the request calculated and returns the bones to compose.
void DObj_TakeBonesToCompose(DObj* dobj, const uint32_t* request, uint32_t* compose) {
  const DObjDuplicates* dup = DObj_GetDuplicates(dobj);
  for (int w = 0; w < 8; ++w) {
    const uint32_t old = dobj->skel.calculatedBones[w];
    dobj->skel.calculatedBones[w] |= request[w];
    compose[w] = request[w] & ~old & ~(dup ? dup->bones[w] : 0u);
  }
}

// The model a bone belongs to and its base.
int DObj_FindModelOfBone(const DObj* dobj, int bone, int* base) {
  int b = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const int n = dobj->models[m]->numBones;
    if (bone < b + n) {
      *base = b;
      return m;
    }
    b += n;
  }
  return -1;
}

void DObj_QuatFromAnglesOrIdentity(const float* angles, float* q) {
  if (angles) {
    DObj_AnglesToQuat(angles, q);
  } else {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
  }
}

// Null angles mean no rotation and a null origin means zero translation. The weight stays 0 until
// composition computes it, so the record cannot rotate vectors before then.
void DObj_WriteLocal(DObj* dobj, int bone, const float* origin, const float* angles) {
  DObjAnimMat* rec = &dobj->skel.mat[bone];
  DObj_QuatFromAnglesOrIdentity(angles, rec->quat);
  for (int i = 0; i < 3; ++i) rec->trans[i] = origin ? origin[i] : 0.0f;
  rec->transWeight = 0.0f;
}

// The first controller to take a bone keeps it: later ones are refused until the controlled bit is
// cleared. Bones outside the set being computed are refused too.
bool DObj_ControllerAccepts(const DObj* dobj, const uint32_t* bones, int bone) {
  return bone >= 0 && bone < DOBJ_CONTROLLED_BONE_LIMIT && DObj_TestBone(bones, bone) &&
         !DObj_TestBone(dobj->skel.controlledBones, bone);
}

// The pose workspace lives on the caller's stack, never on the heap.
void DObj_CalcPoseInto(DObj* dobj, const uint32_t* bones) {
  XAnimWorkspace workspace;
  XAnim_CalcPose(dobj, bones, &workspace);
}

}  // namespace

void DObj_SetTransWeight(DObjAnimMat* m) { DObj_SetWeight(m); }

void DObj_RotateVector(const DObjAnimMat* m, const float* v, float* out) { DObj_Rotate(m, v, out); }

void DObj_CalcSkel(DObj* dobj, const uint32_t* bones) {
  uint32_t request[8];
  std::memcpy(request, bones, sizeof(request));
  IKChainState ik;
  // The three preparation steps receive the local set before it is tested, so the early return is
  // judged on that set and not on the caller's.
  IK_PrepareChain(dobj, &ik, request);
  const bool rig = dobj->constraintSetup && Constraint_Enabled();
  if (rig) Constraint_AddInputBones(request, dobj->constraintSetup);
  DObj_AddPhysicsBones(dobj, request);
  if (DObj_AllIn(request, dobj->skel.calculatedBones)) return;
  DObj_CalcPoseInto(dobj, request);
  // Without a buffer the function leaves before marking the request calculated, so this step does
  // not hide the bones from a later call.
  if (!dobj->skel.mat) return;
  uint32_t compose[8];
  DObj_TakeBonesToCompose(dobj, request, compose);
  const DObjComposeSets sets = {dobj->skel.rootRelativeBones, dobj->skel.keepLocalRotationBones};
  if (rig) {
    // Records whose bones were final before this call do not run again.
    uint32_t pass[8];
    // Each pass names the bones to compose next, and the loop ends when the solver returns false.
    // Every composition of a pass sees the records finished by the passes before it.
    for (int p = 0; Constraint_SolvePass(dobj, p, compose, pass); ++p) DObj_Compose(dobj, dobj->skel.mat, pass, sets);
  } else {
    DObj_Compose(dobj, dobj->skel.mat, compose, sets);
  }
  // Runs after composition, when the requested records are in model space. The early returns above
  // skip it.
  IK_SolveChain(dobj, &ik, request);
}

// Nothing here adds ancestors, so bones must already include them, as DObj_GetHierarchyBits
// arranges; a missing parent's record would be read as it lies.
void DObj_CalcBaseSkel(DObj* dobj, const uint32_t* bones) {
  DObjSkelState& skel = dobj->skel;
  if (DObj_AllIn(bones, skel.calculatedBones) || !skel.mat) return;
  if (!DObj_AllIn(bones, skel.controlledBones)) {
    int base = 0;
    for (int m = 0; m < dobj->numModels; ++m) {
      const XModel* model = dobj->models[m];
      for (int mb = 0; mb < model->numBones && base + mb < dobj->numBones; ++mb) {
        const int bone = base + mb;
        // Bones under control keep the local pose they were given; only the others get the bind
        // pose.
        if (DObj_TestBone(bones, bone) && !DObj_TestBone(skel.controlledBones, bone)) {
          XAnim_SetBaseLocalPose(model, mb, &skel.mat[bone]);
        }
      }
      base += model->numBones;
    }
    // Claims the bones, so controllers that run later cannot overwrite records that are about to
    // be composed.
    for (int w = 0; w < 8; ++w) skel.controlledBones[w] |= bones[w];
  }
  uint32_t compose[8];
  DObj_TakeBonesToCompose(dobj, bones, compose);
  DObj_Compose(dobj, skel.mat, compose, {skel.rootRelativeBones, skel.keepLocalRotationBones});
}

// Writes four floats to each output, the fourth of trans being the weight. Both stay untouched
// when no model holds the bone or the first model has no stored base matrices.
void DObj_GetBaseBoneMatrix(const DObj* dobj, int bone, float* quat, float* trans) {
  int base = 0;
  const int m = DObj_FindModelOfBone(dobj, bone, &base);
  if (m < 0) return;
  // The first model starts at bone 0, so the instance index is also the model index and the stored
  // matrix can be copied.
  if (m == 0) {
    if (!dobj->models[0]->baseMats) return;
    const XModelBaseMat& b = dobj->models[0]->baseMats[bone];
    std::memcpy(quat, b.quat, sizeof(b.quat));
    std::memcpy(trans, b.trans, sizeof(b.trans));
    trans[3] = b.scale;
    return;
  }
  // Later models depend on where they are attached, so the ancestor chain is composed from bind
  // poses in a stack buffer. The instance's own skeleton and its controllers play no part.
  uint32_t chain[8];
  DObj_GetBoneAncestors(dobj, bone, chain);
  DObjAnimMat mat[DOBJ_MAX_BONES];
  int b = 0;
  for (int i = 0; i < dobj->numModels; ++i) {
    const XModel* model = dobj->models[i];
    for (int mb = 0; mb < model->numBones && b < dobj->numBones; ++mb, ++b) {
      if (mb < model->numRootBones || DObj_TestBone(chain, b)) XAnim_SetBaseLocalPose(model, mb, &mat[b]);
    }
  }
  DObj_Compose(dobj, mat, chain, {kNoBones, kNoBones});
  std::memcpy(quat, mat[bone].quat, sizeof(mat[bone].quat));
  std::memcpy(trans, mat[bone].trans, sizeof(mat[bone].trans));
  trans[3] = mat[bone].transWeight;
}

// Closes the set under parents in a single downward pass: a parent added here is below the current
// bone and is visited later. From {7} with parents 7 to 4, 4 to 1 and 1 to 0, the result is {0, 1,
// 4, 7}. The models' bone counts must add up to dobj->numBones for base to line up.
void DObj_GetHierarchyBits(const DObj* dobj, uint32_t* bones) {
  const DObjDuplicates* dup = DObj_GetDuplicates(dobj);
  const uint8_t* parentBones = DObj_GetModelParentBones(dobj);
  int base = dobj->numBones;
  for (int m = dobj->numModels - 1; m >= 0; --m) {
    const XModel* model = dobj->models[m];
    base -= model->numBones;
    for (int mb = model->numBones - 1; mb >= 0; --mb) {
      const int bone = base + mb;
      if (bone < 0 || bone >= dobj->numBones || !DObj_TestBone(bones, bone)) continue;
      int parent = DOBJ_NO_BONE;
      // A duplicate depends on the bone it is copied from, not on its own parent.
      if (dup && DObj_TestBone(dup->bones, bone)) {
        for (const uint8_t* p = dup->pairs; p[0]; p += 2) {
          if (p[0] - 1 == bone) {
            parent = p[1] - 1;
            break;
          }
        }
      } else if (mb >= model->numRootBones) {
        parent = bone - (model->parentList ? model->parentList[mb - model->numRootBones] : 0);
      } else if (parentBones) {
        parent = parentBones[m];
      }
      if (parent != DOBJ_NO_BONE && parent >= 0 && parent < bone) DObj_SetBone(bones, parent);
    }
  }
  // Bone 0 is added even to an empty set; root-relative rotations read its record.
  DObj_SetBone(bones, 0);
}

// The result includes the bone itself. An index out of range leaves just bone 0.
void DObj_GetBoneAncestors(const DObj* dobj, int bone, uint32_t* bones) {
  std::memset(bones, 0, 8 * sizeof(uint32_t));
  if (bone >= 0 && bone < dobj->numBones) DObj_SetBone(bones, bone);
  DObj_GetHierarchyBits(dobj, bones);
}

bool DObj_IsSkeletonCurrent(DObj* dobj, uint32_t stamp) {
  if (stamp != dobj->skel.timeStamp) {
    // A stale skeleton is dropped whole, buffer pointer and stamp included. The buffer is not
    // released here, so its memory belongs to someone else.
    std::memset(&dobj->skel, 0, sizeof(dobj->skel));
    return false;
  }
  return dobj->skel.mat != nullptr;
}

// Does not clear the bone sets. They must have been reset first, or bones of the old buffer would
// count as calculated in the new one.
void DObj_SetSkelMatrices(DObj* dobj, void* buffer, uint32_t stamp) {
  dobj->skel.mat = static_cast<DObjAnimMat*>(buffer);
  dobj->skel.timeStamp = stamp;
}

DObjAnimMat* DObj_GetSkelMatrices(const DObj* dobj) { return dobj->skel.mat; }

int DObj_GetSkelAllocSize(const DObj* dobj) {
  // Eight floats per bone and one 4-byte slot per blend shape target, rounded up to 32 bytes. 10
  // bones and 3 targets need 332 bytes and get 352.
  const int bytes = (dobj->numBlendShapeTargets + dobj->numBones * 8) * 4;
  return (bytes + 31) & ~31;
}

int DObj_IsBoneCalculated(const DObj* dobj, int bone) {
  return bone >= 0 && bone < 256 && DObj_TestBone(dobj->skel.calculatedBones, bone);
}

void DObj_GetControlledBones(const DObj* dobj, uint32_t* bones) {
  std::memcpy(bones, dobj->skel.controlledBones, sizeof(dobj->skel.controlledBones));
}

bool DObj_AreBonesControlled(const DObj* dobj, const uint32_t* bones) {
  return DObj_AllIn(bones, dobj->skel.controlledBones);
}

// Keeps the buffer and its stamp, so the same memory can be computed afresh.
void DObj_ClearSkeletonSets(DObj* dobj) {
  DObjSkelState& s = dobj->skel;
  std::memset(s.controlledBones, 0, sizeof(s.controlledBones));
  std::memset(s.rootRelativeBones, 0, sizeof(s.rootRelativeBones));
  std::memset(s.keepLocalRotationBones, 0, sizeof(s.keepLocalRotationBones));
  std::memset(s.calculatedBones, 0, sizeof(s.calculatedBones));
  s.blendShapesComputed = 0;
}

// Unlike DObj_ClearSkeletonSets, this keeps the two rotation mode sets and the blend shape flag.
void DObj_ClearCalculated(DObj* dobj) {
  std::memset(dobj->skel.controlledBones, 0, sizeof(dobj->skel.controlledBones));
  std::memset(dobj->skel.calculatedBones, 0, sizeof(dobj->skel.calculatedBones));
}

// Read-only counterpart of DObj_IsSkeletonCurrent: a mismatch resets nothing.
bool DObj_HasSkeletonFor(const DObj* dobj, uint32_t stamp) {
  return dobj->skel.timeStamp == stamp && dobj->skel.mat != nullptr;
}

// The weight is cleared, so DObj_SetTransWeight or composition has to follow before the record can
// rotate vectors.
void DObj_SetMatTranslation(DObjAnimMat* matrix, const float* vector) {
  std::memcpy(matrix->trans, vector, sizeof(matrix->trans));
  matrix->transWeight = 0.0f;
}

void DObj_SavePrevSkel(const DObj* dobj) {
  DObjPrevSkel* prev = Com_GetPrevSkel(dobj);
  if (!prev) return;
  // Copies the buffer pointer, not the matrices, so the saved skeleton is usable only while that
  // buffer keeps its contents.
  prev->skel = dobj->skel;
  prev->timeStamp = dobj->skel.timeStamp;
  prev->numBones = dobj->numBones;
}

const DObjPrevSkel* DObj_GetPrevSkel(const DObj* dobj, uint32_t stamp, uint32_t maxAge) {
  const DObjPrevSkel* prev = Com_GetPrevSkel(dobj);
  // Stamp 0 counts as nothing saved. The difference is unsigned: stamp 1000 against 950 is an age
  // of 50, while a saved 1010 wraps to a huge age and is refused.
  if (!prev || prev->timeStamp == 0 || prev->numBones != dobj->numBones || stamp - prev->timeStamp > maxAge) {
    return nullptr;
  }
  return prev;
}

void DObj_LerpBoneMatrix(const DObjAnimMat* a, const DObjAnimMat* b, float fraction, DObjAnimMat* out) {
  // Built in a local, so out may be a or b. Two unit rotations both have weight 2, and so does
  // their blend.
  DObjAnimMat r;
  r.transWeight = a->transWeight + (b->transWeight - a->transWeight) * fraction;
  for (int i = 0; i < 3; ++i) r.trans[i] = a->trans[i] + (b->trans[i] - a->trans[i]) * fraction;
  Quat_Slerp(a->quat, b->quat, fraction, r.quat);
  *out = r;
}

void DObj_SetControlRotation(DObj* dobj, const uint32_t* bones, int bone, const float* angles) {
  if (!DObj_ControllerAccepts(dobj, bones, bone)) return;
  // Makes composition apply the angles about bone 0's axes instead of the parent's. Both marks are
  // kept even when there is no buffer to write to.
  DObj_SetBone(dobj->skel.rootRelativeBones, bone);
  DObj_SetBone(dobj->skel.controlledBones, bone);
  if (dobj->skel.mat && bone < dobj->numBones) DObj_WriteLocal(dobj, bone, nullptr, angles);
}

void DObj_SetControlTransform(DObj* dobj, const uint32_t* bones, int bone, const float* origin, const float* angles) {
  if (!DObj_ControllerAccepts(dobj, bones, bone)) return;
  DObj_SetBone(dobj->skel.controlledBones, bone);
  if (dobj->skel.mat && bone < dobj->numBones) DObj_WriteLocal(dobj, bone, origin, angles);
}

// Checks neither the request nor the controlled set, so it overwrites what another controller
// wrote; callers claim the bone first.
void DObj_SetLocalTransform(DObj* dobj, const float* origin, const float* angles, int bone) {
  if (dobj->skel.mat && bone >= 0 && bone < dobj->numBones) DObj_WriteLocal(dobj, bone, origin, angles);
}

bool DObj_ClaimBone(DObj* dobj, const uint32_t* bones, int bone) {
  if (bone < 0 || bone >= 256) return false;
  const bool claimed = DObj_TestBone(bones, bone) && !DObj_TestBone(dobj->skel.controlledBones, bone);
  // The bit is set even when the answer is false, so a bone outside the request is closed to later
  // controllers as well.
  DObj_SetBone(dobj->skel.controlledBones, bone);
  return claimed;
}

bool DObj_SetBoneTransformIfClaimed(DObj* dobj, const uint32_t* bones, int bone, const float* origin,
                                    const float* angles) {
  if (!DObj_ClaimBone(dobj, bones, bone)) return false;
  DObj_SetLocalTransform(dobj, origin, angles, bone);
  return true;
}

// False only when the bone is requested but already controlled; a bone out of range or not
// requested gives true with nothing marked. After marking, composition skips the bone, so its
// record must be written in final model-space form, weight included.
bool DObj_MarkBoneCalculated(DObj* dobj, const uint32_t* bones, int bone) {
  if (bone < 0 || bone >= 256 || !DObj_TestBone(bones, bone)) return true;
  if (DObj_TestBone(dobj->skel.controlledBones, bone)) return false;
  DObj_SetBone(dobj->skel.calculatedBones, bone);
  DObj_SetBone(dobj->skel.controlledBones, bone);
  return true;
}

void DObj_ResetBone(DObj* dobj, int bone) {
  if (bone < 0 || bone >= 256) return;
  dobj->skel.controlledBones[bone >> 5] &= ~DObj_BoneBit(bone);
  dobj->skel.calculatedBones[bone >> 5] &= ~DObj_BoneBit(bone);
}

void DObj_AnglesToQuat(const float* angles, float* q) {
  // The factor is pi / 360: degrees to radians, halved for the quaternion. Yaw 90 alone gives (0,
  // 0, 0.7071, 0.7071), a unit rotation that takes x to y.
  const float p = angles[0] * 0.008726646f, y = angles[1] * 0.008726646f, r = angles[2] * 0.008726646f;
  const float sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y), sr = std::sin(r), cr = std::cos(r);
  q[0] = cp * cy * sr - sp * sy * cr;
  q[1] = sp * cy * cr + cp * sy * sr;
  q[2] = cp * sy * cr - sp * cy * sr;
  q[3] = cp * cy * cr + sp * sy * sr;
}
