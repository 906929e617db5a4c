/*
 * Traces a line segment against an instance's models, either against their collision surfaces or
 * against per-bone hit boxes ranked by class. The trace's fraction is input as well as output: it
 * comes in as the farthest hit of interest and shrinks or changes as hits are accepted. Surface
 * traces keep the nearest hit over the models, while box traces may prefer a farther box of a
 * higher class. DObj_GetCollisionPartBits gives the bones whose matrices a posed surface trace
 * needs; they must be calculated before DObj_TraceCollisionSurfaces runs.
 */
#include <cmath>
#include <cstring>

#include "anim/dobj_query.h"
#include "anim/xmodel.h"
#include "anim/xmodel_collision.h"
#include "collision/cm_trace.h"

// Contents, collision-part bones and the traces live apart from the other instance queries, so
// that world-collision tests can stand instance doubles in for them.

bool DObj_HasContents(const DObj* dobj, uint32_t mask) {
  if (!dobj || !dobj->models) return false;
  for (int m = 0; m < dobj->numModels; ++m) {
    if (XModel_GetContents(dobj->models[m]) & mask) return true;
  }
  return false;
}

// A null instance or one without models gives an empty set. Otherwise ancestors are added at the
// end, so bone 0 is present even when no part matches the mask.
void DObj_GetCollisionPartBits(const DObj* dobj, uint32_t contentMask, uint32_t* bones) {
  std::memset(bones, 0, 8 * sizeof(uint32_t));
  if (!dobj || !dobj->models) return;
  int base = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    if (model->collisionLod >= 0) XModel_GetCollisionPartBits(model, dobj, base, contentMask, bones);
    // Advances past models without a collision level too, or the following models' bones would be
    // numbered wrongly.
    base += model->numBones;
  }
  DObj_GetHierarchyBits(dobj, bones);
}

namespace {

// Leaves fraction alone, because the traces read it as their limit.
void DObj_ClearTrace(DObjTrace* trace) {
  trace->surfaceFlags = 0;
  trace->normal[0] = trace->normal[1] = trace->normal[2] = 0.0f;
  trace->boneName = 0;
  trace->modelIndex = 0;
  trace->partIndex = 0;
  trace->bone = DOBJ_NO_BONE;
}

// The models' parts, posed by matrices (none: the bind pose, only models whose contents meet the mask).
uint32_t DObj_TraceSurfaces(const DObj* dobj, const DObjAnimMat* matrices, const float* start, const float* end,
                            uint32_t mask, DObjTrace* trace) {
  DObj_ClearTrace(trace);
  if (!dobj || !dobj->models) return 0;
  int base = 0;
  for (int m = 0; m < dobj->numModels; ++m) {
    const XModel* model = dobj->models[m];
    TraceResult r = {};
    // Each model starts from the best fraction so far, so it only needs to find something nearer.
    r.fraction = trace->fraction;
    int bone = -1;
    if (matrices) {
      bone = XModel_TraceInstance(dobj, m, base, &r, matrices, start, end, mask);
    } else if (XModel_GetContents(model) & mask) {
      bone = XModel_Trace(model, &r, start, end, mask);
    }
    // The strict comparison keeps the earlier model on a tie.
    if (bone >= 0 && r.fraction < trace->fraction) {
      trace->fraction = r.fraction;
      trace->surfaceFlags = r.surfaceFlags;
      std::memcpy(trace->normal, r.normal, sizeof(trace->normal));
      trace->modelIndex = static_cast<uint16_t>(m);
      // The index is relative to the model, so modelIndex is needed to identify the bone.
      trace->bone = static_cast<uint8_t>(bone);
      trace->boneName = model->boneNames && bone < model->numBones ? model->boneNames[bone] : 0;
    }
    base += model->numBones;
  }
  // A surface without flags also returns 0, so a hit is told by the bone or the fraction, not by
  // this value.
  return trace->surfaceFlags;
}

}  // namespace

uint32_t DObj_TraceCollisionSurfaces(const DObj* dobj, const float* start, const float* end, uint32_t contentMask,
                                     DObjTrace* trace) {
  if (!dobj || !dobj->skel.mat) {
    DObj_ClearTrace(trace);
    return 0;
  }
  return DObj_TraceSurfaces(dobj, dobj->skel.mat, start, end, contentMask, trace);
}

uint32_t DObj_TraceBaseCollisionSurfaces(const DObj* dobj, const float* start, const float* end, uint32_t contentMask,
                                         DObjTrace* trace) {
  return DObj_TraceSurfaces(dobj, nullptr, start, end, contentMask, trace);
}

namespace {

// Hits of these two classes do not raise bestClass; they lower the fraction limit for higher
// classes instead.
bool DObj_IsSpecialClass(int c) { return c == DOBJ_HITBOX_CLASS_CONFIRMED || c == DOBJ_HITBOX_CLASS_PLAIN; }

struct DObjHitBoxWalk {
  const DObj* dobj;
  const DObjAnimMat* mat;
  const float* start;
  const float* end;
  float delta[3];
  float deltaLenSq;
  const uint8_t* partClasses;
  DObjTrace* trace;
  // Highest class hit so far, special classes excepted. Boxes of a lower class are ignored from
  // then on.
  int bestClass;
  float maxFraction;  // the caller's, or the last special hit's
  // The box whose entry face gives the normal.
  int normalBone;
  int normalAxis;
  float normalSide;
  bool done;
  // Indexed by instance bone and filled in ascending order, so a bone can look up its parent or
  // its duplicate source.
  uint8_t resolvedPart[256];
};

// The duplicate source of a bone, or -1.
int DObj_DuplicateSource(const DObj* dobj, int bone) {
  const DObjDuplicates* dup = DObj_GetDuplicates(dobj);
  if (!dup || !DObj_TestBone(dup->bones, bone)) return -1;
  for (const uint8_t* p = dup->pairs; p[0]; p += 2) {
    if (p[0] - 1 == bone) return p[1] - 1;
  }
  return -1;
}

int DObj_ResolvePart(DObjHitBoxWalk* w, const XModel* model, int m, int mb, int bone) {
  const int own = model->partClassification ? model->partClassification[mb] : 0;
  // Returns a part number, not a class. If part 5 is marked as inheriting and the parent was
  // resolved to part 2, the answer is 2; since the parent's entry is itself resolved, one step is
  // enough.
  if (w->partClasses[own] != DOBJ_HITBOX_CLASS_INHERIT) return own;
  const int source = DObj_DuplicateSource(w->dobj, bone);
  if (source >= 0) return w->resolvedPart[source];
  int parent;
  if (mb < model->numRootBones) {
    parent = DObj_GetModelParentBones(w->dobj)[m];
  } else {
    parent = model->parentList ? bone - model->parentList[mb - model->numRootBones] : DOBJ_NO_BONE;
  }
  return parent != DOBJ_NO_BONE && parent >= 0 && parent < bone ? w->resolvedPart[parent] : 0;
}

// Sphere, then box; the entry fraction, or -1 for no hit.
float DObj_HitBoxEntry(DObjHitBoxWalk* w, const XModelHitBox& box, const DObjAnimMat& m, int cls, float limit, int* axis,
                       float* side) {
  float c[3];
  DObj_RotateVector(&m, box.centre, c);
  for (int i = 0; i < 3; ++i) c[i] += m.trans[i];
  float toCentre[3];
  for (int i = 0; i < 3; ++i) toCentre[i] = c[i] - w->start[i];
  // Fraction of the segment nearest the sphere's centre, clamped to the segment's ends. The caller
  // rules out a zero length, which would divide by zero here.
  float t = (toCentre[0] * w->delta[0] + toCentre[1] * w->delta[1] + toCentre[2] * w->delta[2]) / w->deltaLenSq;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  float distSq = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = w->start[i] + w->delta[i] * t - c[i];
    distSq += d * d;
  }
  if (distSq > box.radiusSq) return -1.0f;
  if (DObj_IsSpecialClass(cls) || cls == w->bestClass) {
    // Estimates where the segment enters the sphere, to reject before the box test. With length
    // 100, t = 0.5, radius 5 and distance 3, half the chord is 4 units or 0.04, so entry is at
    // 0.46 and a limit of 0.4 rejects it.
    const float halfChord = std::sqrt((box.radiusSq - distSq) / w->deltaLenSq);
    if (!(t - halfChord < limit)) return -1.0f;
  }
  // Into the bone's frame: the inverse rotation is that of the conjugate.
  DObjAnimMat inv = m;
  // The copied weight stays right, since the conjugate has the same length.
  inv.quat[0] = -m.quat[0];
  inv.quat[1] = -m.quat[1];
  inv.quat[2] = -m.quat[2];
  float s[3], e[3], rel[3];
  for (int i = 0; i < 3; ++i) rel[i] = w->start[i] - m.trans[i];
  DObj_RotateVector(&inv, rel, s);
  for (int i = 0; i < 3; ++i) rel[i] = w->end[i] - m.trans[i];
  DObj_RotateVector(&inv, rel, e);
  float enter = -1.0f, leave = 1.0f;
  bool inside = true;
  // Clips the segment against one pair of faces per axis: the latest entry and the earliest exit
  // remain. From -10 to 10 against faces at -2 and 2, this axis gives 0.4 to 0.6, entered through
  // the low face.
  for (int a = 0; a < 3; ++a) {
    const float lo = box.centre[a] - box.halfSize[a], hi = box.centre[a] + box.halfSize[a];
    if (s[a] < lo || s[a] > hi) inside = false;
    const float d = e[a] - s[a];
    // Parallel to the faces, the segment is either outside them throughout or not limited by them;
    // dividing by d is not possible.
    if (d == 0.0f) {
      if (s[a] < lo || s[a] > hi) return -1.0f;
      continue;
    }
    float t0 = (lo - s[a]) / d, t1 = (hi - s[a]) / d;
    float faceSide = -1.0f;
    if (t0 > t1) {
      const float tmp = t0;
      t0 = t1;
      t1 = tmp;
      faceSide = 1.0f;
    }
    if (t0 > enter) {
      enter = t0;
      *axis = a;
      *side = faceSide;
    }
    if (t1 < leave) leave = t1;
  }
  // -2 tells the caller that the start lies inside the box, where no entry face exists.
  if (inside) return -2.0f;
  if (enter > leave || enter < 0.0f) return -1.0f;
  return enter;
}

void DObj_RecordHitBox(DObjHitBoxWalk* w, const XModel* model, int m, int mb, int bone, int part, float fraction) {
  DObjTrace* trace = w->trace;
  trace->fraction = fraction;
  trace->modelIndex = static_cast<uint16_t>(m);
  trace->boneName = model->boneNames ? model->boneNames[mb] : 0;
  trace->partIndex = static_cast<uint16_t>(part);
  trace->bone = static_cast<uint8_t>(mb);
  // Needs the instance index, to find the matrix that turns the normal; the trace itself gets the
  // index within the model.
  w->normalBone = bone;
}

// The part's own surfaces must agree with a class-201 box.
bool DObj_SurfacesConfirm(const DObjHitBoxWalk* w, int m, int base) {
  TraceResult r = {};
  r.fraction = 1.0f;
  // Traces the full segment with every contents bit set. Any bone returned confirms; the surface's
  // fraction is not compared with the box's.
  return XModel_TraceInstance(w->dobj, m, base, &r, w->mat, w->start, w->end, 0xFFFFFFFFu) >= 0;
}

void DObj_TestHitBox(DObjHitBoxWalk* w, const XModel* model, int m, int base, int mb) {
  const int bone = base + mb;
  const int part = DObj_ResolvePart(w, model, m, mb, bone);
  // Stored before the tests below, so children of a hidden or boxless bone can still inherit from
  // it.
  w->resolvedPart[bone] = static_cast<uint8_t>(part);
  const int cls = w->partClasses[part];
  if (DObj_IsModelIgnoringCollision(w->dobj, m) || !model->hitBoxes || model->hitBoxes[mb].radiusSq == 0.0f ||
      DObj_TestBone(w->dobj->hidePartBits, bone) || cls < w->bestClass) {
    return;
  }
  const bool special = DObj_IsSpecialClass(cls);
  // A box of a higher class competes only with the caller's limit or the last special hit, so it
  // can replace a nearer hit. After class 2 at 0.3, class 4 at 0.6 wins; had a special box been
  // hit at 0.5, the limit would be 0.5 and it would lose.
  const float limit = special || cls == w->bestClass ? w->trace->fraction : w->maxFraction;
  int axis = 0;
  float side = -1.0f;
  const float entry = DObj_HitBoxEntry(w, model->hitBoxes[mb], w->mat[bone], cls, limit, &axis, &side);
  if (entry == -2.0f) {
    // Starting inside: a hit only when moving toward the instance's vertical axis.
    if (w->delta[0] * w->start[0] + w->delta[1] * w->start[1] >= 0.0f) return;
    DObj_RecordHitBox(w, model, m, mb, bone, part, 0.0f);
    // The normal points horizontally from the axis to the start: (3, 4, z) gives (0.6, 0.8, 0).
    // This relies on start being relative to the instance's origin.
    const float len = std::sqrt(w->start[0] * w->start[0] + w->start[1] * w->start[1]);
    const float inv = len > 0.0f ? 1.0f / len : 0.0f;
    w->trace->normal[0] = w->start[0] * inv;
    w->trace->normal[1] = w->start[1] * inv;
    w->trace->normal[2] = 0.0f;
    // Set after DObj_RecordHitBox, which assigns normalBone; -1 keeps the caller from replacing
    // this normal with a face normal.
    w->normalBone = -1;
    w->done = true;
    return;
  }
  if (entry < 0.0f || !(entry < limit)) return;
  if (cls == DOBJ_HITBOX_CLASS_CONFIRMED && !DObj_SurfacesConfirm(w, m, base)) return;
  if (special) {
    w->maxFraction = entry;
  } else {
    w->bestClass = cls;
  }
  DObj_RecordHitBox(w, model, m, mb, bone, part, entry);
  w->normalAxis = axis;
  w->normalSide = side;
}

}  // namespace

void DObj_TraceHitBoxes(const DObj* dobj, const float* start, const float* end, const uint8_t* partClasses,
                        DObjTrace* trace, bool useGivenMatrices, const DObjAnimMat* matrices) {
  DObj_ClearTrace(trace);
  const DObjAnimMat* mat = useGivenMatrices ? matrices : (dobj ? dobj->skel.mat : nullptr);
  float delta[3];
  for (int i = 0; i < 3; ++i) delta[i] = end[i] - start[i];
  const float lenSq = delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2];
  // With useGivenMatrices set, null matrices mean no hit; the instance's own skeleton is not used
  // instead.
  if (!dobj || !dobj->models || !mat || !partClasses || lenSq == 0.0f) return;
  DObjHitBoxWalk w = {};
  w.dobj = dobj;
  w.mat = mat;
  w.start = start;
  w.end = end;
  std::memcpy(w.delta, delta, sizeof(delta));
  w.deltaLenSq = lenSq;
  w.partClasses = partClasses;
  w.trace = trace;
  w.bestClass = DOBJ_HITBOX_CLASS_FIRST;
  // The incoming fraction bounds every box entry, since no hit has lowered it yet.
  w.maxFraction = trace->fraction;
  w.normalBone = -1;
  int base = 0;
  for (int m = 0; m < dobj->numModels && !w.done; ++m) {
    const XModel* model = dobj->models[m];
    for (int mb = 0; mb < model->numBones && base + mb < dobj->numBones && !w.done; ++mb) DObj_TestHitBox(&w, model, m, base, mb);
    base += model->numBones;
  }
  // Either nothing was hit or the start was inside a box, where the normal is already written.
  if (w.normalBone < 0) return;
  float axis[3] = {0.0f, 0.0f, 0.0f}, n[3];
  // The entry face's normal in the bone's frame, turned below by that bone's rotation.
  axis[w.normalAxis] = w.normalSide;
  DObj_RotateVector(&mat[w.normalBone], axis, n);
  // A weight that does not match its rotation changes a vector's length, so normals from given
  // matrices are scaled back to 1; a zero vector stays zero.
  if (useGivenMatrices) {
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float inv = len > 0.0f ? 1.0f / len : 0.0f;
    for (int i = 0; i < 3; ++i) n[i] *= inv;
  }
  std::memcpy(trace->normal, n, sizeof(n));
}
