/*
 * Turns the constraint lists of an instance's models into a shared, reference-counted setup and
 * solves its records on the world matrices in skel.mat. Creation looks up the bones, precomputes
 * base-pose data and sorts the records into passes, under CRITSECT_ANIM_3. For a bone request,
 * Constraint_AddInputBones widens the set by what the records read; Constraint_SolvePass is then
 * stepped from pass 0 until it returns false, each call solving that pass's records and reporting
 * the requested bones assigned to it. The solvers overwrite matrices in place, so a record's
 * inputs must be in skel.mat before its pass runs.
 */
#include "anim/dobj_constraints.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xanim_types.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"

namespace {

constexpr uint8_t kNone = 255;
constexpr int kReachIterations = 40;
// Compared with squared lengths: the reach solver stops once the end is within 0.01 units of its
// target.
constexpr float kReachTolerance = 0.0001f;
// Also a squared length: the pole twist is skipped when the target is less than 0.1 units from the
// chain root.
constexpr float kTwistMinAxis = 0.01f;
constexpr int kFitSamples = 65;
constexpr int kFitBisections = 30;

// Pool of setups, guarded by CRITSECT_ANIM_3. Slots below taken have been used at least once;
// those with refCount 0 have their index in freeList. An index is pushed only when its count drops
// to 0, so the list cannot outgrow the pool.
struct ConstraintGlobals {
  ConstraintSetup setups[CONSTRAINT_SETUP_COUNT];
  int taken;  // entries ever handed out
  int freeList[CONSTRAINT_SETUP_COUNT];
  int numFree;
};
ConstraintGlobals s_constraint;

// ---- quaternion helpers ----

void QMul(const float* a, const float* b, float* out) { Quat_Multiply(b, a, out); }  // a (x) b
void QRot(const float* q, const float* v, float* out) { Math_QuatTransformVec3(q, v, out); }
void QConj(const float* q, float* out) { Quat_Conjugate(q, out); }
void QIdentity(float* q) {
  q[0] = q[1] = q[2] = 0.0f;
  q[3] = 1.0f;
}
void QNlerp(const float* a, const float* b, float s, float* out) {
  const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // q and -q are the same rotation; flipping b when the dot product is negative makes the blend
  // take the shorter way.
  const float sign = d < 0.0f ? -1.0f : 1.0f;
  for (int i = 0; i < 4; ++i) out[i] = a[i] + (sign * b[i] - a[i]) * s;
  Quat_Normalize(out);
}

// A world pose: rotation and position.
struct Pose {
  float q[4];
  float p[3];
};

// B expressed in A's frame.
Pose Relative(const Pose& a, const Pose& b) {
  // Inverse of Compose: Compose(a, Relative(a, b)) gives b back, provided a.q is of unit length,
  // since the conjugate stands in for the inverse.
  Pose r;
  float c[4], d[3];
  QConj(a.q, c);
  QMul(c, b.q, r.q);
  Vec3_Sub(b.p, a.p, d);
  QRot(c, d, r.p);
  return r;
}

// A child pose composed onto its parent.
Pose Compose(const Pose& parent, const Pose& local) {
  Pose r;
  QMul(parent.q, local.q, r.q);
  float d[3];
  QRot(parent.q, local.p, d);
  Vec3_Add(parent.p, d, r.p);
  return r;
}

Pose BasePose(const DObj* dobj, int bone) {
  Pose r;
  float trans[4];
  QIdentity(r.q);
  DObj_GetBaseBoneMatrix(dobj, bone, r.q, trans);
  Quat_Normalize(r.q);
  Vec3_Copy(trans, r.p);
  return r;
}

Pose Load(const DObjAnimMat* mats, int bone) {
  Pose r;
  std::memcpy(r.q, mats[bone].quat, sizeof(r.q));
  Quat_Normalize(r.q);
  Vec3_Copy(mats[bone].trans, r.p);
  return r;
}

void Store(DObjAnimMat* mats, int bone, const Pose& pose) {
  std::memcpy(mats[bone].quat, pose.q, sizeof(pose.q));
  Vec3_Copy(pose.p, mats[bone].trans);
  mats[bone].transWeight = 2.0f;
}

// ---- setup ----

void SetBones(uint32_t* set, const uint8_t* bones, int n) {
  for (int i = 0; i < n; ++i) {
    // kNone must be skipped, or it would set the bit of bone 255.
    if (bones[i] != kNone) DObj_SetBone(set, bones[i]);
  }
}

void AddAncestors(const ConstraintSetup* s, uint32_t* set) {
  // Parents have lower indices than their children, so one walk from the last bone down also picks
  // up the parents of bones added on the way.
  for (int b = s->numBones - 1; b >= 0; --b) {
    if (DObj_TestBone(set, b) && s->parents[b] != kNone) DObj_SetBone(set, s->parents[b]);
  }
}

int SourceOf(const DObjDuplicates* dup, int bone) {
  // Pairs are stored plus one so that 0 can end the list: the pair (13, 5) maps duplicate bone 12
  // to bone 4.
  if (!dup || !DObj_TestBone(dup->bones, bone)) return bone;
  for (const uint8_t* p = dup->pairs; p[0]; p += 2) {
    if (p[0] - 1 == bone) return p[1] - 1;
  }
  return bone;
}

void FillParents(const DObj* dobj, ConstraintSetup* s) {
  const DObjDuplicates* dup = DObj_GetDuplicates(dobj);
  const uint8_t* attach = DObj_GetModelParentBones(dobj);
  std::memset(s->parents, kNone, sizeof(s->parents));
  int bone = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    // bone counts through the models' bones in a row, while mb restarts for each model.
    for (int mb = 0; mb < model->numBones && bone < dobj->numBones; ++mb, ++bone) {
      int parent = kNone;
      if (mb < model->numRootBones) {
        // A model's root bones hang from the bone the model is attached to; 255 there equals kNone
        // and leaves them without a parent.
        parent = attach ? attach[m] : kNone;
      } else if (model->parentList) {
        // parentList has no entries for root bones and stores distances back. With 2 root bones
        // and the model starting at bone 10, mb 3 is bone 13; parentList[1] = 2 makes its parent
        // bone 11.
        parent = bone - model->parentList[mb - model->numRootBones];
      }
      // Accepting only a lower index keeps the order that AddAncestors and
      // Constraint_SchedulePasses rely on. A parent that is a duplicate is replaced by its source,
      // so chains run through the merged bone.
      if (parent != kNone && parent >= 0 && parent < bone) s->parents[bone] = static_cast<uint8_t>(SourceOf(dup, parent));
    }
  }
}

bool FindBone(const DObj* dobj, uint32_t name, uint8_t* bone) {
  uint8_t cached = 0;
  if (!name || !DObj_GetBoneIndex(dobj, name, &cached) || cached >= dobj->numBones) return false;
  *bone = cached;
  return true;
}

// The end bone's ancestors, nearest last: false with fewer than needed.
bool FillChain(const ConstraintSetup* s, int end, int needed, uint8_t* chain) {
  chain[3] = static_cast<uint8_t>(end);
  int b = end;
  for (int k = 2; k >= 0; --k) {
    b = s->parents[b];
    if (b == kNone) return false;
    chain[k] = static_cast<uint8_t>(b);
  }
  // Three ancestors fill the chain; needed = 4 also demands that the chain root has a parent of
  // its own.
  return needed < 4 || s->parents[b] != kNone;
}

// Distance from the chain root to its end with the local rotations r1, r2 of chain bones 1
// and 2 and the base links.
float ReachOf(const float links[3][3], const float* r1, const float* r2) {
  float q2[4], p2[3], p3[3], d[3];
  // Works in the frame of joint 0 with that joint at the origin. The root's own rotation is left
  // out because it cannot change the distance.
  QRot(r1, links[1], d);
  Vec3_Add(links[0], d, p2);
  QMul(r1, r2, q2);
  QRot(q2, links[2], d);
  Vec3_Add(p2, d, p3);
  return Vec3_Length(p3);
}

// The fixed least-squares map from 65 samples at i / 64 to the coefficients of a degree-7
// polynomial, computed once.
const double (*FitMatrix())[kFitSamples] {
  // Filled on first use without a lock of its own; DObj_CreateConstraintSetup gets here while
  // holding CRITSECT_ANIM_3.
  static double m[8][kFitSamples];
  static bool ready = false;
  if (ready) return m;
  // Left half: the normal matrix, sums of x^(r + c) over the samples. Right half: the identity,
  // which the elimination turns into the inverse.
  double a[8][16] = {};
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      double sum = 0.0;
      for (int i = 0; i < kFitSamples; ++i) sum += std::pow(i / 64.0, r + c);
      a[r][c] = sum;
    }
    a[r][8 + r] = 1.0;
  }
  for (int c = 0; c < 8; ++c) {  // Gauss-Jordan with partial pivoting
    int pivot = c;
    for (int r = c + 1; r < 8; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    for (int k = 0; k < 16; ++k) std::swap(a[c][k], a[pivot][k]);
    const double inv = 1.0 / a[c][c];
    for (int k = 0; k < 16; ++k) a[c][k] *= inv;
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int k = 0; k < 16; ++k) a[r][k] -= f * a[c][k];
    }
  }
  // The inverse times the transposed sample powers. The result depends only on the sample
  // positions, so one matrix serves every curve and a fit is just 8 dot products.
  for (int r = 0; r < 8; ++r) {
    for (int i = 0; i < kFitSamples; ++i) {
      double sum = 0.0;
      for (int c = 0; c < 8; ++c) sum += a[r][8 + c] * std::pow(i / 64.0, c);
      m[r][i] = sum;
    }
  }
  ready = true;
  return m;
}

}  // namespace

// The blend parameter that makes the reach move evenly from f(0) to f(1), as a curve.
void Constraint_FitInverseReach(const float links[3][3], const float a[2][4], const float b[2][4],
                                ConstraintCurve* out) {
  auto f = [&](float s) {
    float r1[4], r2[4];
    QNlerp(a[0], b[0], s, r1);
    QNlerp(a[1], b[1], s, r2);
    return ReachOf(links, r1, r2);
  };
  // The search below moves hi down when the reach is too large, so it expects the reach to grow
  // with s, from a (shorter) to b (longer).
  const float y0 = f(0.0f), y1 = f(1.0f);
  float x[kFitSamples];
  x[0] = 0.0f;
  x[kFitSamples - 1] = 1.0f;
  for (int i = 1; i < kFitSamples - 1; ++i) {
    // Inverts f at evenly spaced reaches: with y0 = 10 and y1 = 18, sample 32 looks for the s at
    // which the reach is 14.
    const float goal = y0 + (y1 - y0) * static_cast<float>(i) / 64.0f;
    float lo = 0.0f, hi = 1.0f;
    for (int k = 0; k < kFitBisections; ++k) {
      const float mid = (lo + hi) * 0.5f;
      if (f(mid) > goal) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    x[i] = (lo + hi) * 0.5f;
  }
  const double (*m)[kFitSamples] = FitMatrix();
  for (int r = 0; r < 8; ++r) {
    double sum = 0.0;
    for (int i = 0; i < kFitSamples; ++i) sum += m[r][i] * x[i];
    out->c[r] = static_cast<float>(sum);
  }
  // Lets the solver turn a distance into the polynomial's input as (d - offset) / scale, which is
  // 0 at y0 and 1 at y1.
  out->scale = y1 - y0;
  out->offset = y0;
}

namespace {

// names holds the end bone, the reference bone and, with a pole, the pole bone. Returns false
// without adding a record when a bone is not found, the chain is too short or the setup is full.
bool BuildReach(const DObj* dobj, ConstraintSetup* s, const uint32_t* names, bool withPole) {
  ConstraintRecord r = {};
  uint8_t end, ref, pole = kNone;
  if (!FindBone(dobj, names[0], &end) || !FindBone(dobj, names[1], &ref)) return false;
  if (withPole && !FindBone(dobj, names[2], &pole)) return false;
  if (!FillChain(s, end, withPole ? 3 : 4, r.chain)) return false;
  r.type = withPole ? CONSTRAINT_REACH_POLE : CONSTRAINT_REACH;
  r.numChain = 4;
  r.numRefs = withPole ? 2 : 1;
  r.refs[0] = ref;
  r.refs[1] = pole;
  const Pose e = BasePose(dobj, end), rp = BasePose(dobj, ref);
  // Where the end sits in the reference bone's frame in the base pose; TargetOf carries this point
  // along with the reference at run time.
  Vec3_Copy(Relative(rp, e).p, r.offset);
  if (withPole) {
    Pose c[4];
    for (int k = 0; k < 4; ++k) c[k] = BasePose(dobj, r.chain[k]);
    const Pose p = BasePose(dobj, pole);
    float d[3], conj[4];
    // The pole's base position in the chain root's frame, so that the solver can tell where the
    // pole side of the chain points after the root has turned.
    Vec3_Sub(p.p, c[0].p, d);
    QConj(c[0].q, conj);
    QRot(conj, d, r.pole);
    float links[3][3], base[2][4];
    for (int k = 0; k < 3; ++k) Vec3_Copy(Relative(c[k], c[k + 1]).p, links[k]);
    for (int k = 0; k < 2; ++k) {
      std::memcpy(base[k], Relative(c[k], c[k + 1]).q, sizeof(base[k]));
      float back[3];
      Vec3_Scale(links[k + 1], -1.0f, back);
      // straightRot turns each link into line with the one before it, giving the longest reach;
      // bentRot folds it back against that link.
      Quat_FromTwoVectors(links[k + 1], links[k], r.straightRot[k]);
      Quat_FromTwoVectors(back, links[k], r.bentRot[k]);
    }
    // Both curves run from the shorter pose to the longer one: base to straight for extending,
    // folded to base for bending. The solver blends in the same directions.
    Constraint_FitInverseReach(links, base, r.straightRot, &r.extendCurve);
    Constraint_FitInverseReach(links, r.bentRot, base, &r.bendCurve);
  }
  if (s->numRecords >= CONSTRAINT_MAX_RECORDS) return false;
  s->records[s->numRecords++] = r;
  return true;
}

// names[0] is the driven bone, the others are its drivers. programIndex counts 32-bit words in
// data56, and the program may use all words from there to the end: 100 words and index 40 leave
// 60.
bool BuildDriven(const DObj* dobj, ConstraintSetup* s, const uint32_t* names, int numNames, const SkeletonScript* list,
                 uint32_t programIndex) {
  ConstraintRecord r = {};
  r.type = CONSTRAINT_DRIVEN;
  r.numChain = 1;
  r.numRefs = static_cast<uint8_t>(numNames - 1);
  if (!FindBone(dobj, names[0], &r.chain[0])) return false;
  for (int k = 0; k < r.numRefs; ++k) {
    if (!FindBone(dobj, names[1 + k], &r.refs[k])) return false;
  }
  if (!list->data56 || list->count56 < 0 || programIndex >= static_cast<uint32_t>(list->count56)) return false;
  r.program = reinterpret_cast<const uint32_t*>(list->data56) + programIndex;
  r.programWords = static_cast<uint32_t>(list->count56) - programIndex;
  // Parents are stored here because the solver gives the expression each bone's pose relative to
  // its parent.
  r.drivenParent = s->parents[r.chain[0]];
  for (int k = 0; k < r.numRefs; ++k) r.driverParents[k] = s->parents[r.refs[k]];
  if (s->numRecords >= CONSTRAINT_MAX_RECORDS) return false;
  s->records[s->numRecords++] = r;
  return true;
}

// Every constraint of the model's list, its entries consumed by kind; false when the list's
// counts do not cover what its kinds consume or when the records overflow the setup.
bool BuildModel(const DObj* dobj, ConstraintSetup* s, const SkeletonScript* list) {
  // The kinds share two running cursors, one over names and one over programs. A null bytes array
  // means no constraints and counts as success.
  const SkeletonScriptData& d = list->data;
  const int count = d.counts[0];
  uint32_t programAt = 0, nameAt = 0;
  const uint32_t* programs = reinterpret_cast<const uint32_t*>(d.data24);
  for (int i = 0; i < count && d.bytes; ++i) {
    const uint8_t kind = d.bytes[i];
    const uint32_t numPrograms = kind >= 3 && kind <= 11 ? 1 : 0;
    // Names per kind: 2 for kind 0, 3 for kind 1, 1 for kind 2, and kind - 2 for kinds 3 to 11
    // (the driven bone plus up to 8 drivers).
    const uint32_t numNames = kind <= 1 ? kind + 2u : (kind == 2 ? 1u : (kind <= 11 ? kind - 2u : 0u));
    if (kind > 11) return false;
    // Checked before any read, so a list whose counts are too small is refused instead of being
    // read past its end.
    if (programAt + numPrograms > d.counts[2] || nameAt + numNames > d.counts[3] || !d.scriptStrings ||
        (numPrograms && !programs)) {
      return false;
    }
    const uint32_t* names = d.scriptStrings + nameAt;
    const int before = s->numRecords;
    bool built = false;
    if (kind <= 1) {
      built = BuildReach(dobj, s, names, kind == 1);
    } else if (kind >= 3) {
      built = BuildDriven(dobj, s, names, static_cast<int>(numNames), list, programs[programAt]);
    }
    // A full setup cannot take the record: the rig would be incomplete.
    if (!built && before == CONSTRAINT_MAX_RECORDS && kind != 2) return false;
    // The cursors move on even when no record was built, as for kind 2 or a missing bone;
    // otherwise later constraints would read the wrong names.
    programAt += numPrograms;
    nameAt += numNames;
  }
  return true;
}

void RecordBones(const ConstraintRecord& r, uint8_t* bones, int* n) {
  *n = 0;
  for (int k = 0; k < r.numChain; ++k) bones[(*n)++] = r.chain[k];
  for (int k = 0; k < r.numRefs; ++k) {
    if (r.refs[k] != kNone) bones[(*n)++] = r.refs[k];
  }
}

}  // namespace

// Reorders records so that each pass is a consecutive range, and assigns each bone to a passBones
// set. Example: a single record with chain 1-2-3-4, where bone 5 is a child of 4 and bone 0 the
// parent of 1. In pass 0 the chain is marked 1, bone 5 inherits 1, and the chain goes back to 0.
// So passBones[0] holds bones 0 to 4 and passBones[1] holds bone 5, whose parent has been solved
// by then.
bool Constraint_SchedulePasses(ConstraintSetup* s) {
  uint8_t level[256] = {};
  int placed = 0;
  s->passEnds[0] = 0;
  for (int p = 0; placed < s->numRecords; ++p) {
    if (p >= CONSTRAINT_MAX_RECORDS) return false;
    uint8_t saved[CONSTRAINT_MAX_RECORDS][4];
    // Marks the chains of all unplaced records for the next pass, keeping the old levels for the
    // restore below.
    for (int i = placed; i < s->numRecords; ++i) {
      const ConstraintRecord& r = s->records[i];
      for (int k = 0; k < r.numChain; ++k) {
        saved[i][k] = level[r.chain[k]];
        level[r.chain[k]] = static_cast<uint8_t>(p + 1);
      }
    }
    // Ascending order carries the mark from parent to child down a whole branch in one sweep.
    for (int b = 0; b < s->numBones; ++b) {
      if (s->parents[b] != kNone && level[s->parents[b]] > p) level[b] = static_cast<uint8_t>(p + 1);
    }
    // Undone in reverse, so a bone shared by several chains ends with the level it had before the
    // first mark.
    for (int i = s->numRecords - 1; i >= placed; --i) {
      const ConstraintRecord& r = s->records[i];
      for (int k = r.numChain - 1; k >= 0; --k) level[r.chain[k]] = saved[i][k];
    }
    const int first = placed;
    for (int i = first; i < s->numRecords; ++i) {
      ConstraintRecord& r = s->records[i];
      uint8_t bones[4 + CONSTRAINT_MAX_REFS];
      int n = 0;
      RecordBones(r, bones, &n);
      bool ready = true;
      // A record waits while one of its bones still has a level above this pass, as a reference
      // bone below an unsolved chain does.
      for (int k = 0; k < n; ++k) ready = ready && level[bones[k]] <= p;
      if (!ready) continue;
      // The record moved to index i was already refused in this pass, so going on with i + 1
      // misses nothing. Records may change their relative order.
      std::swap(s->records[i], s->records[placed]);
      ConstraintRecord& q = s->records[placed++];
      std::memset(q.writes, 0, sizeof(q.writes));
      std::memset(q.needs, 0, sizeof(q.needs));
      SetBones(q.writes, q.chain, q.numChain);
      RecordBones(q, bones, &n);
      // needs covers the chain, the references and all their ancestors, as world poses depend on
      // every parent above.
      SetBones(q.needs, bones, n);
      AddAncestors(s, q.needs);
    }
    // A full sweep placed nothing, so the remaining records can never become ready, for instance
    // when a reference hangs below its own chain.
    if (placed == first) return false;
    s->passEnds[p + 1] = static_cast<uint8_t>(placed);
    // Filling the later ends with the record count is how Constraint_SolvePass sees that no pass
    // is left; a further pass overwrites its own entry.
    for (int e = p + 2; e <= CONSTRAINT_MAX_RECORDS; ++e) s->passEnds[e] = static_cast<uint8_t>(s->numRecords);
  }
  for (int b = 0; b < s->numBones; ++b) DObj_SetBone(s->passBones[level[b]], b);
  return true;
}

// Returns null when no model has a script, when there are too many models, when the pool is used
// up or when nothing could be built. Otherwise the caller holds one reference, to be given back
// with DObj_ReleaseConstraintSetup.
ConstraintSetup* DObj_CreateConstraintSetup(DObj* dobj) {
  if (dobj->numModels == 0 || dobj->numModels > CONSTRAINT_MAX_MODELS) return nullptr;
  bool any = false;
  for (int m = 0; m < dobj->numModels; ++m) any = any || dobj->models[m]->skeletonScript;
  if (!any) return nullptr;
  Sys_EnterCriticalSection(CRITSECT_ANIM_3);
  for (int i = 0; i < s_constraint.taken; ++i) {
    ConstraintSetup& e = s_constraint.setups[i];
    // Instances with the same model pointers in the same order share one setup. Entries with
    // refCount 0 keep stale contents and are in the free list, so they must not match.
    if (e.refCount == 0 || e.numModels != dobj->numModels) continue;
    if (std::memcmp(e.models, dobj->models, dobj->numModels * sizeof(XModel*)) != 0) continue;
    ++e.refCount;
    Sys_LeaveCriticalSection(CRITSECT_ANIM_3);
    return &e;
  }
  int index = -1;
  if (s_constraint.numFree > 0) {
    index = s_constraint.freeList[--s_constraint.numFree];
  } else if (s_constraint.taken < CONSTRAINT_SETUP_COUNT) {
    index = s_constraint.taken++;
  }
  if (index < 0) {
    Sys_LeaveCriticalSection(CRITSECT_ANIM_3);
    return nullptr;
  }
  ConstraintSetup* s = &s_constraint.setups[index];
  std::memset(s, 0, sizeof(*s));
  s->numBones = dobj->numBones;
  // Must come before BuildModel, whose chains and driver parents are read from s->parents.
  FillParents(dobj, s);
  s->numModels = dobj->numModels;
  for (int m = 0; m < dobj->numModels; ++m) s->models[m] = dobj->models[m];
  s->refCount = 1;
  bool ok = true;
  for (int m = 0; m < dobj->numModels && ok; ++m) {
    if (const SkeletonScript* list = dobj->models[m]->skeletonScript) ok = BuildModel(dobj, s, list);
  }
  // A failed build returns its slot at once and is not remembered, so the next instance with these
  // models tries again.
  if (!ok || s->numRecords == 0 || !Constraint_SchedulePasses(s)) {
    s->refCount = 0;
    s_constraint.freeList[s_constraint.numFree++] = index;
    s = nullptr;
  }
  Sys_LeaveCriticalSection(CRITSECT_ANIM_3);
  return s;
}

void DObj_ReleaseConstraintSetup(ConstraintSetup* setup) {
  if (!setup) return;
  Sys_EnterCriticalSection(CRITSECT_ANIM_3);
  // The slot is freed with the last reference; a setup whose count is already 0 is left alone, so
  // its index is not pushed twice.
  if (setup->refCount > 0 && --setup->refCount == 0) {
    s_constraint.freeList[s_constraint.numFree++] = static_cast<int>(setup - s_constraint.setups);
  }
  Sys_LeaveCriticalSection(CRITSECT_ANIM_3);
}

int Constraint_GetUsedSetupCount() {
  Sys_EnterCriticalSection(CRITSECT_ANIM_3);
  int n = 0;
  for (int i = 0; i < s_constraint.taken; ++i) n += s_constraint.setups[i].refCount > 0;
  Sys_LeaveCriticalSection(CRITSECT_ANIM_3);
  return n;
}

bool Constraint_Enabled() {
  const Dvar* d = Dvar_FindByHash(CONSTRAINT_DISABLE_HASH);
  // Without the dvar, constraints are on; only a true value turns them off.
  return !d || !Dvar_GetBool(d);
}

void Constraint_AddInputBones(uint32_t* requested, const ConstraintSetup* s) {
  // Runs from the last record to the first: what a later record needs may be written by an earlier
  // one, which is then met further on in the same walk.
  for (int i = s->numRecords - 1; i >= 0; --i) {
    const ConstraintRecord& r = s->records[i];
    bool meets = false;
    for (int w = 0; w < 8; ++w) meets = meets || (r.writes[w] & requested[w]);
    if (!meets) continue;
    for (int w = 0; w < 8; ++w) requested[w] |= r.needs[w];
  }
}

// ---- solvers ----

namespace {

// Forward kinematics from joint 0 through the links.
void Rebuild(Pose* c, const Pose* links) {
  // c[0] must be up to date; the other joints are derived from it. Link offsets are kept, so bones
  // do not stretch.
  for (int k = 1; k < 4; ++k) c[k] = Compose(c[k - 1], links[k - 1]);
}

void LoadChain(const DObjAnimMat* mats, const ConstraintRecord& r, Pose* c, Pose* links) {
  for (int k = 0; k < 4; ++k) c[k] = Load(mats, r.chain[k]);
  for (int k = 0; k < 3; ++k) links[k] = Relative(c[k], c[k + 1]);
}

void StoreChain(DObjAnimMat* mats, const ConstraintRecord& r, const Pose* c) {
  for (int k = 0; k < 4; ++k) Store(mats, r.chain[k], c[k]);
}

void TargetOf(const DObjAnimMat* mats, const ConstraintRecord& r, float* t) {
  const Pose ref = Load(mats, r.refs[0]);
  float d[3];
  // With an unrotated reference at (10, 0, 20) and the offset (0, 0, 5), the target is (10, 0,
  // 25).
  QRot(ref.q, r.offset, d);
  Vec3_Add(ref.p, d, t);
}

void AxisTurn(const float* axis, float angle, float* q) {
  const float s = std::sin(angle * 0.5f);
  q[0] = axis[0] * s;
  q[1] = axis[1] * s;
  q[2] = axis[2] * s;
  q[3] = std::cos(angle * 0.5f);
}

}  // namespace

// Iterative solver using the Jacobian transpose: each of the first three joints turns about its
// own axes in proportion to how much that moves the end towards the target. The root keeps its
// position. After at most 40 rounds the chain is stored as far as it got, even if the target is
// out of reach.
void Constraint_SolveReach(DObj* dobj, const ConstraintRecord& r) {
  DObjAnimMat* mats = dobj->skel.mat;
  float t[3];
  TargetOf(mats, r, t);
  Pose c[4], links[3];
  LoadChain(mats, r, c, links);
  static const float kAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int it = 0; it < kReachIterations; ++it) {
    float e[3];
    Vec3_Sub(t, c[3].p, e);
    if (Vec3_LengthSquared(e) < kReachTolerance) break;
    float cols[9][3], g[9];
    for (int k = 0; k < 3; ++k) {
      float arm[3];
      Vec3_Sub(c[3].p, c[k].p, arm);
      for (int a = 0; a < 3; ++a) {
        float axis[3];
        QRot(c[k].q, kAxes[a], axis);
        // axis x arm is the end's velocity per radian about that axis; its dot product with the
        // error is the gradient for this angle.
        Vec3_Cross(axis, arm, cols[3 * k + a]);
        g[3 * k + a] = Vec3_Dot(cols[3 * k + a], e);
      }
    }
    float v[3] = {};
    for (int i = 0; i < 9; ++i) Vec3_MA(v, g[i], cols[i], v);
    const float vv = Vec3_LengthSquared(v);
    // No turn moves the end towards the target, for example when a straight chain points right at
    // it. Stopping also avoids dividing by almost zero.
    if (vv < kReachTolerance) break;
    // The step length that leaves the smallest error if the end moved in a straight line along v.
    const float alpha = Vec3_Dot(v, e) / vv;
    for (int k = 0; k < 3; ++k) {
      // Joint 0 is turned in world space and joints 1 and 2 relative to their parents. Multiplying
      // the turn on the right makes it act about the joint's own axes, matching the columns above.
      float* q = k == 0 ? c[0].q : links[k - 1].q;
      for (int a = 0; a < 3; ++a) {
        float turn[4], out[4];
        AxisTurn(kAxes[a], alpha * g[3 * k + a], turn);
        QMul(q, turn, out);
        std::memcpy(q, out, sizeof(out));
      }
      Quat_Normalize(q);
    }
    Rebuild(c, links);
  }
  StoreChain(mats, r, c);
}

// Solves in closed steps: bend or stretch the two inner joints until the reach fits the distance,
// aim the chain at the target, then twist it about that line towards the pole.
void Constraint_SolveReachWithPole(DObj* dobj, const ConstraintRecord& r) {
  DObjAnimMat* mats = dobj->skel.mat;
  float t[3];
  TargetOf(mats, r, t);
  Pose c[4], links[3];
  LoadChain(mats, r, c, links);
  float toT[3], toEnd[3];
  Vec3_Sub(t, c[0].p, toT);
  Vec3_Sub(c[3].p, c[0].p, toEnd);
  const float d = Vec3_Length(toT), reach = Vec3_Length(toEnd);
  const bool extend = d > reach;
  const ConstraintCurve& curve = extend ? r.extendCurve : r.bendCurve;
  float x = curve.scale != 0.0f ? (d - curve.offset) / curve.scale : 0.0f;
  // Clamping keeps the blend between the folded and the straight pose, so a target beyond full
  // length leaves the chain straight and short of it. With offset 10 and scale 8, d = 14 gives x =
  // 0.5, and d = 20 is cut to 1.
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  float s = 0.0f, power = 1.0f;
  for (float coeff : curve.c) {
    s += coeff * power;
    power *= x;
  }
  for (int k = 0; k < 2; ++k) {
    float out[4];
    // The blend starts from or ends at the current joint rotation, whereas the curve was fitted
    // with the base pose; the reach is therefore approximate when the two differ.
    if (extend) {
      QNlerp(links[k].q, r.straightRot[k], s, out);
    } else {
      QNlerp(r.bentRot[k], links[k].q, s, out);
    }
    std::memcpy(links[k].q, out, sizeof(out));
  }
  Rebuild(c, links);
  float aim[4], turned[4];
  Vec3_Sub(c[3].p, c[0].p, toEnd);
  Quat_FromTwoVectors(toEnd, toT, aim);
  // Only c[0].q changes here and in the twist, so a single Rebuild afterwards brings the other
  // joints along.
  QMul(aim, c[0].q, turned);
  std::memcpy(c[0].q, turned, sizeof(turned));
  if (Vec3_LengthSquared(toT) >= kTwistMinAxis) {
    float axis[3], have[3], want[3], a[3], b[3], twist[4];
    Vec3_Copy(toT, axis);
    Math_NormalizeVec3(axis);
    QRot(c[0].q, r.pole, have);
    const Pose pole = Load(mats, r.refs[1]);
    Vec3_Sub(pole.p, c[0].p, want);
    // Both directions are flattened onto the plane across the aim line, so the twist turns about
    // that line and leaves the end on it. If either lies along the line, nothing remains to align
    // and the twist is skipped.
    Vec3_MA(have, -Vec3_Dot(have, axis), axis, a);
    Vec3_MA(want, -Vec3_Dot(want, axis), axis, b);
    if (Vec3_LengthSquared(a) > 0.0f && Vec3_LengthSquared(b) > 0.0f) {
      Quat_FromTwoVectors(a, b, twist);
      QMul(twist, c[0].q, turned);
      std::memcpy(c[0].q, turned, sizeof(turned));
    }
  }
  Rebuild(c, links);
  StoreChain(mats, r, c);
}

void Constraint_SolveDriven(DObj* dobj, const ConstraintRecord& r) {
  DObjAnimMat* mats = dobj->skel.mat;
  // Variables: v[0] the update time, v[1..6] the driven bone's angles and position, then six for
  // each driver from v[7]. Two drivers make 19 variables.
  float v[1 + (1 + CONSTRAINT_MAX_REFS) * 6] = {};
  v[0] = dobj->updateTime;
  auto local = [&](int bone, int parent, float* out) {
    Pose world = Load(mats, bone), rel = world;
    if (parent != kNone) rel = Relative(Load(mats, parent), world);
    Quat_ToAngles(rel.q, out);
    Vec3_Copy(rel.p, out + 3);
  };
  local(r.chain[0], r.drivenParent, v + 1);
  for (int k = 0; k < r.numRefs; ++k) local(r.refs[k], r.driverParents[k], v + 7 + 6 * k);
  const int numVars = (1 + r.numRefs) * 6 + 1;
  float result = 0.0f;
  // A failed evaluation leaves the bone's matrix as it was.
  if (!XAnim_EvalDriverExpression(r.program, static_cast<int>(r.programWords), v, numVars, &result)) return;
  Pose pose;
  DObj_AnglesToQuat(v + 1, pose.q);
  Quat_Normalize(pose.q);
  Vec3_Copy(v + 4, pose.p);
  // v[1..6] are relative to the parent, so the pose is composed back into world space with the
  // parent's current matrix.
  if (r.drivenParent != kNone) pose = Compose(Load(mats, r.drivenParent), pose);
  Store(mats, r.chain[0], pose);
}

bool Constraint_SolvePass(DObj* dobj, int pass, const uint32_t* requested, uint32_t* out) {
  const ConstraintSetup* s = dobj->constraintSetup;
  if (!s || pass < 0 || pass > CONSTRAINT_MAX_RECORDS) return false;
  if (pass > 0) {
    // Ends the caller's loop. With passEnds 0, 2, 3, 3, ... and 3 records, passes 1 and 2 solve
    // and pass 3 returns false.
    if (s->passEnds[pass - 1] == s->numRecords) return false;
    for (int i = s->passEnds[pass - 1]; i < s->passEnds[pass]; ++i) {
      const ConstraintRecord& r = s->records[i];
      bool meets = false;
      for (int w = 0; w < 8; ++w) meets = meets || (r.writes[w] & requested[w]);
      // Records that write no requested bone are skipped, since their result would not be used.
      if (!meets) continue;
      switch (r.type) {
        case 0:
        case 4:
        case 5:
          break;
        case CONSTRAINT_REACH:
          Constraint_SolveReach(dobj, r);
          break;
        case CONSTRAINT_REACH_POLE:
          Constraint_SolveReachWithPole(dobj, r);
          break;
        case CONSTRAINT_DRIVEN:
          Constraint_SolveDriven(dobj, r);
          break;
        default:
          Com_Error(ERR_DROP, "Solver type (%d) not supported", static_cast<int>(r.type));
      }
    }
  }
  // Pass 0 solves nothing and only reports its bones. Inputs of a record show up here only if
  // requested already contains them, which Constraint_AddInputBones sees to.
  for (int w = 0; w < 8; ++w) out[w] = s->passBones[pass][w] & requested[w];
  return true;
}
