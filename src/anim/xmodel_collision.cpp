/*
 * Traces segments against a model's collision triangles and hands triangles near a box to a
 * callback. XModel_TraceParts walks the parts of the collision level's surfaces, rejects them by
 * contents and box, and lets XModel_TracePart test the triangles directly or through the part's
 * tree. The nearest fraction so far goes down into these tests, so a later triangle must be
 * strictly nearer to replace a hit. Box queries walk the same trees but compare in the tree's
 * integer units.
 */
#include "anim/xmodel_collision.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "anim/xmodel_collision_local.h"
#include "collision/cm_trace.h"
#include "core/math/math_matrix.h"

namespace {

void Sub(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The reciprocal estimate and one Newton step.
float XModel_Recip(float x) {
  const float e = 1.0f / x;
  return e * (2.0f - x * e);
}

const XModelCollVert* XModel_Vert(const XModelSurface* s, int triangle, int corner) {
  const int v = s->triangles[3 * triangle + corner];
  return v < s->vertCount ? &s->collVerts[v] : nullptr;
}

}  // namespace

// Rows 0 to 2 are the rotated unit axes and row 3 is the translation.
void XModel_MatToMat43(const float* quat, const float* trans, Mat43 out) {
  DObjAnimMat m = {};
  std::memcpy(m.quat, quat, sizeof(m.quat));
  DObj_SetTransWeight(&m);
  for (int axis = 0; axis < 3; ++axis) {
    float unit[3] = {0.0f, 0.0f, 0.0f};
    unit[axis] = 1.0f;
    DObj_RotateVector(&m, unit, out[axis]);
  }
  std::memcpy(out[3], trans, 3 * sizeof(float));
}

// Narrows the range of fractions inside the box axis by axis; an empty range is a miss. On one
// axis, start 0, delta 10 and a box at 5 with half size 1 give 3.99 to 6.01 with the margin, so
// the range is 0.399 to 0.601. If f is already 0.3, enter passes leave and the box is skipped.
bool XModel_SegmentMissesBox(const XModelSegment* seg, const float* centre, const float* half, float f) {
  constexpr float kMargin = 0.01f;
  float enter = 0.0f, leave = f;
  for (int a = 0; a < 3; ++a) {
    const float lo = centre[a] - half[a] - kMargin, hi = centre[a] + half[a] + kMargin;
    const float s = seg->start[a], d = seg->delta[a];
    // Without movement on this axis the division below has no meaning: the start is either outside
    // the slab, or the axis sets no limit.
    if (d == 0.0f) {
      if (s < lo || s > hi) return true;
      continue;
    }
    float t0 = (lo - s) / d, t1 = (hi - s) / d;
    if (t0 > t1) {
      const float t = t0;
      t0 = t1;
      t1 = t;
    }
    if (t0 > enter) enter = t0;
    if (t1 < leave) leave = t1;
    if (enter > leave) return true;
  }
  return false;
}

// For A (0,0,0), B (1,0,0), C (0,1,0), start (0.25,0.25,-1) and delta (0,0,2), n is (0,0,-1), tNum
// -1, den -2, a 0.5 and b -0.5, which gives a hit at fraction 0.5. The stored normal is not yet of
// unit length.
void XModel_TraceTriangle(const XModelSegment* seg, const float* A, const float* B, const float* C, XModelPartHit* hit) {
  float ac[3], ab[3], n[3], w[3], q[3];
  Sub(A, C, ac);
  Sub(A, B, ab);
  Cross(ac, ab, n);
  Sub(A, seg->start, w);
  Cross(seg->delta, w, q);
  const float tNum = Dot(w, n), den = Dot(n, seg->delta);
  const float a = Dot(q, ac), b = Dot(q, ab);
  // With a fraction of 0 or more, the last two tests can both hold only for a negative den, so a
  // triangle is hit from one side and XModel_Recip never gets 0. The first three tests then say
  // that the barycentric weights -a/den and b/den are not negative and add up to at most 1.
  // Multiplying out the comparison leaves the division to accepted hits.
  if (a >= 0.0f && b <= 0.0f && b - a >= den && tNum <= 0.0f && den * hit->fraction < tNum) {
    std::memcpy(hit->normal, n, sizeof(n));
    hit->fraction = tNum * XModel_Recip(den);
    hit->hit = true;
  }
}

void XModel_TraceTriangleIndex(const XModelSegment* seg, const XModelSurface* s, const XSurfaceCollisionPart& part,
                               int local, XModelPartHit* hit) {
  // local counts from the part's first triangle. Numbers out of range are dropped, which also
  // covers a pair reference whose second triangle runs past the part's end.
  if (local < 0 || local >= part.triangleCount) return;
  const int t = part.firstTriangle + local;
  if (t >= s->triCount) return;
  const XModelCollVert* v0 = XModel_Vert(s, t, 0);
  const XModelCollVert* v1 = XModel_Vert(s, t, 1);
  const XModelCollVert* v2 = XModel_Vert(s, t, 2);
  if (v0 && v1 && v2) XModel_TraceTriangle(seg, v0->xyz, v1->xyz, v2->xyz, hit);
}

namespace {

void XModel_TreeNodeBox(const CollTree* tree, const CollTreeNode& node, float* centre, float* half) {
  for (int a = 0; a < 3; ++a) {
    // Reverses the scaling of XModel_Quantise. With scale 2 and offset 10, a stored 16 to 24
    // becomes -2 to 2, so centre 0 and half size 2.
    const float lo = static_cast<float>(node.mins[a]) / tree->scale[a] - tree->offset[a];
    const float hi = static_cast<float>(node.maxs[a]) / tree->scale[a] - tree->offset[a];
    centre[a] = 0.5f * (lo + hi);
    half[a] = std::fabs(0.5f * (hi - lo));
  }
}

void XModel_TraceTreeNode(const XModelSegment* seg, const XModelSurface* s, const XSurfaceCollisionPart& part,
                          int index, int depth, XModelPartHit* hit) {
  const CollTree* tree = part.tree;
  // The depth limit ends the recursion even if child links form a loop.
  if (index >= tree->numNodes || depth > XMODEL_TREE_MAX_DEPTH) return;
  const CollTreeNode& node = tree->nodes[index];
  float centre[3], half[3];
  XModel_TreeNodeBox(tree, node, centre, half);
  if (XModel_SegmentMissesBox(seg, centre, half, hit->fraction)) return;
  // A count below COLL_TREE_LEAF is a number of children, stored side by side from node.first.
  // From that value up the node is a leaf, and the excess is its number of triangle references.
  if (node.count < COLL_TREE_LEAF) {
    for (int c = 0; c < node.count; ++c) XModel_TraceTreeNode(seg, s, part, node.first + c, depth + 1, hit);
    return;
  }
  const int refs = node.count - COLL_TREE_LEAF;
  for (int r = 0; r < refs; ++r) {
    if (node.first + r >= tree->numTriangleRefs) return;
    const int ref = tree->triangleRefs[node.first + r];
    // A reference below COLL_TREE_LEAF names one triangle; COLL_TREE_LEAF + 7 names the neighbours
    // 7 and 8.
    if (ref < COLL_TREE_LEAF) {
      XModel_TraceTriangleIndex(seg, s, part, ref, hit);
    } else {
      XModel_TraceTriangleIndex(seg, s, part, ref - COLL_TREE_LEAF, hit);
      XModel_TraceTriangleIndex(seg, s, part, ref - COLL_TREE_LEAF + 1, hit);
    }
  }
}

}  // namespace

void XModel_TracePartTree(const XModelSegment* seg, const XModelSurface* s, const XSurfaceCollisionPart& part,
                          XModelPartHit* hit) {
  if (part.tree && part.tree->nodes && part.tree->numNodes) XModel_TraceTreeNode(seg, s, part, 0, 0, hit);
}

// The surfaces of the collision level and the parts on them; false when the model has none.
bool XModel_CollisionSurfaces(const XModel* model, XModelSurface** surfaces, int* count) {
  if (model->collisionLod < 0 || model->collisionLod >= XMODEL_LOD_COUNT || !model->collParts) return false;
  *surfaces = XModel_GetSurfaces(model, count, model->collisionLod);
  return *surfaces && *count > 0;
}

bool XModel_GetSurfacePart(const XModelSurface* surface, int part, XSurfaceCollisionPart* out) {
  if (part < 0 || part >= surface->numCollParts || !surface->collVerts || !surface->triangles) return false;
  if (surface->partTriangles) {
    *out = surface->partTriangles[part];
    return true;
  }
  // A loaded surface keeps no part list: its one part is all of its triangles.
  if (surface->numCollParts != 1) return false;
  *out = {};
  out->triangleCount = surface->triCount;
  return true;
}

// Tests one part's triangles (through its tree when it has one); true when the hit got nearer.
bool XModel_TracePart(const XModelSegment* seg, const XModelSurface* s, int part, float* fraction, float* normal) {
  XSurfaceCollisionPart p;
  if (!XModel_GetSurfacePart(s, part, &p)) return false;
  XModelPartHit hit = {*fraction, {0, 0, 0}, false};
  if (p.tree) {
    XModel_TracePartTree(seg, s, p, &hit);
  } else {
    for (int t = 0; t < p.triangleCount; ++t) XModel_TraceTriangleIndex(seg, s, p, t, &hit);
  }
  if (!hit.hit || !(hit.fraction < *fraction)) return false;
  // The normal arrives as a cross product, as long as twice the triangle's area, and is scaled to
  // length 1 here. The caller's normal and fraction change only for a nearer hit.
  const float lenSq = Dot(hit.normal, hit.normal);
  const float inv = lenSq > 0.0f ? 1.0f / std::sqrt(lenSq) : 0.0f;
  for (int i = 0; i < 3; ++i) normal[i] = hit.normal[i] * inv;
  *fraction = hit.fraction;
  return true;
}

namespace {

void XModel_RecordHit(TraceResult* trace, float fraction, const float* normal, const XModelCollPart& part) {
  trace->fraction = fraction;
  std::memcpy(trace->normal, normal, 3 * sizeof(float));
  trace->surfaceFlags = part.surfaceFlags;
  trace->contents = part.contents;
  trace->startSolid = 0;
}

// Walks the collision parts of every surface; posed != null moves the segment per bone.
int XModel_TraceParts(const XModel* model, const DObj* dobj, int boneBase, const DObjAnimMat* posed, TraceResult* trace,
                      const float* start, const float* end, uint32_t mask, int partLimit) {
  XModelSurface* surfaces = nullptr;
  int count = 0;
  if (!XModel_CollisionSurfaces(model, &surfaces, &count)) return -1;
  int answer = -1, index = 0;
  const int numParts = partLimit < model->numCollParts ? partLimit : model->numCollParts;
  for (int si = 0; si < count; ++si) {
    const XModelSurface* s = &surfaces[si];
    // index runs on across surfaces because model->collParts lists the parts surface after
    // surface: with 2 parts on the first surface, part 1 of the second is entry 3. It advances in
    // the loop header so that a continue keeps both lists in step.
    for (int p = 0; p < s->numCollParts; ++p, ++index) {
      if (index >= numParts) return answer;
      const XModelCollPart& part = model->collParts[index];
      if (!(part.contents & mask)) continue;
      const int bone = boneBase + static_cast<int>(part.bone);
      if (dobj && (part.bone >= model->numBones || bone >= dobj->numBones || DObj_TestBone(dobj->hidePartBits, bone))) {
        continue;
      }
      XModelSegment seg;
      std::memcpy(seg.start, start, sizeof(seg.start));
      Sub(end, start, seg.delta);
      bool moved = false;
      Mat43 T;
      if (posed && model->baseMats) {
        const DObjAnimMat& cur = posed[bone];
        const XModelBaseMat& bind = model->baseMats[part.bone];
        // T takes the bind pose to the current one, so its inverse brings the segment to the
        // stored vertices and no vertex has to move. A bone still in its bind pose skips the work.
        if (std::memcmp(cur.quat, bind.quat, sizeof(bind.quat)) != 0 || std::memcmp(cur.trans, bind.trans, sizeof(bind.trans)) != 0) {
          Mat43 B, Binv, C, Tinv;
          XModel_MatToMat43(bind.quat, bind.trans, B);
          XModel_MatToMat43(cur.quat, cur.trans, C);
          Mat43_InverseRigid(B, Binv);
          Mat43_Multiply(Binv, C, T);
          Mat43_InverseRigid(T, Tinv);
          float e[3];
          // The transform is rigid, so a fraction along the moved segment means the same point on
          // the original one and can be compared between parts.
          Mat43_TransformPoint(start, Tinv, seg.start);
          Mat43_TransformPoint(end, Tinv, e);
          Sub(e, seg.start, seg.delta);
          moved = true;
        }
      }
      if (XModel_SegmentMissesBox(&seg, part.centre, part.halfSize, trace->fraction)) continue;
      float fraction = trace->fraction, normal[3];
      if (!XModel_TracePart(&seg, s, p, &fraction, normal)) continue;
      if (moved) {
        float world[3];
        // The normal was found in the bind pose and has to be turned with the bone.
        Mat33_TransformVector(normal, T, world);
        std::memcpy(normal, world, sizeof(world));
      }
      XModel_RecordHit(trace, fraction, normal, part);
      answer = static_cast<int>(part.bone);
    }
  }
  return answer;
}

}  // namespace

// boneBase and boneRecords follow instance numbering, but the returned bone is in the model's own
// numbering, so add boneBase to get the instance's bone. -1 means no nearer hit or a bad model
// index.
int XModel_TraceInstance(const DObj* dobj, int modelIndex, int boneBase, TraceResult* trace,
                         const DObjAnimMat* boneRecords, const float* start, const float* end, uint32_t contentsMask) {
  if (!dobj || modelIndex < 0 || modelIndex >= dobj->numModels) return -1;
  return XModel_TraceParts(dobj->models[modelIndex], dobj, boneBase, boneRecords, trace, start, end, contentsMask,
                           0x10000);
}

int XModel_TraceModelSpace(const XModel* model, TraceResult* trace, const float* start, const float* end,
                           uint32_t contentsMask) {
  return XModel_TraceParts(model, nullptr, 0, nullptr, trace, start, end, contentsMask, model->numCollParts);
}

// Bits are added to what bones already holds, so the caller clears it first to get these parts
// alone. Bones from 256 up do not fit the set and are skipped.
void XModel_GetCollisionPartBits(const XModel* model, const DObj* dobj, int boneBase, uint32_t contentsMask,
                                 uint32_t* bones) {
  if (!model->collParts) return;
  for (int i = 0; i < model->numCollParts; ++i) {
    const XModelCollPart& part = model->collParts[i];
    const int bone = boneBase + static_cast<int>(part.bone);
    if (!(part.contents & contentsMask) || part.bone >= model->numBones || bone >= 256) continue;
    if (dobj && DObj_TestBone(dobj->hidePartBits, bone)) continue;
    DObj_SetBone(bones, bone);
  }
}

// The 10-bit fields are masked but not shifted down, so bias and scale are sized for each field's
// place: 523776 is 511.5 * 1024. A field of 0 gives about -1 and 1023 about 1; the top two bits
// are ignored.
void XModel_UnpackCollNormal(uint32_t packed, float* normal) {
  normal[0] = (static_cast<float>(packed & 0x3FFu) - 511.5f) * 0.0019550342f;
  normal[1] = (static_cast<float>(packed & 0xFFC00u) - 523776.0f) * 1.909213e-6f;
  normal[2] = (static_cast<float>(packed & 0x3FF00000u) - 536346624.0f) * 1.864466e-9f;
}

namespace {

// Borrows the surface and part for one query. qmin and qmax are in tree units and are filled only
// on the tree path.
struct XModelBoxQuery {
  const XModelSurface* surface;
  const XSurfaceCollisionPart* part;
  int qmin[3], qmax[3];
  XModelTriangleCallback callback;
  void* context;
};

bool XModel_EmitTriangle(const XModelBoxQuery* q, int local) {
  const XSurfaceCollisionPart& p = *q->part;
  // True means carry on: a triangle with bad indices is skipped without ending the walk, while a
  // false from the callback stops it all the way up.
  if (local < 0 || local >= p.triangleCount || p.firstTriangle + local >= q->surface->triCount) return true;
  XModelTriangleVerts tri;
  for (int c = 0; c < 3; ++c) {
    const XModelCollVert* v = XModel_Vert(q->surface, p.firstTriangle + local, c);
    if (!v) return true;
    std::memcpy(tri.xyz[c], v->xyz, sizeof(tri.xyz[c]));
    XModel_UnpackCollNormal(v->normal, tri.normal[c]);
  }
  return q->callback(q->context, &tri);
}

bool XModel_TriangleMeetsBox(const XModelSurface* s, int triangle, const float* boxMin, const float* boxMax) {
  const XModelCollVert* v[3] = {XModel_Vert(s, triangle, 0), XModel_Vert(s, triangle, 1), XModel_Vert(s, triangle, 2)};
  if (!v[0] || !v[1] || !v[2]) return false;
  for (int a = 0; a < 3; ++a) {
    const float lo = std::fmin(v[0]->xyz[a], std::fmin(v[1]->xyz[a], v[2]->xyz[a]));
    const float hi = std::fmax(v[0]->xyz[a], std::fmax(v[1]->xyz[a], v[2]->xyz[a]));
    if (lo > boxMax[a] || hi < boxMin[a]) return false;
  }
  return true;
}

// Tests node boxes but not the single triangles of a leaf, so the callback may get triangles that
// lie outside the query box.
bool XModel_QueryNode(const XModelBoxQuery* q, int index, int depth) {
  const CollTree* tree = q->part->tree;
  if (index >= tree->numNodes || depth > XMODEL_TREE_MAX_DEPTH) return true;
  const CollTreeNode& node = tree->nodes[index];
  for (int a = 0; a < 3; ++a) {
    if (q->qmin[a] > node.maxs[a] || q->qmax[a] < node.mins[a]) return true;
  }
  if (node.count < COLL_TREE_LEAF) {
    for (int c = 0; c < node.count; ++c) {
      if (!XModel_QueryNode(q, node.first + c, depth + 1)) return false;
    }
    return true;
  }
  for (int r = 0; r < node.count - COLL_TREE_LEAF && node.first + r < tree->numTriangleRefs; ++r) {
    const int ref = tree->triangleRefs[node.first + r];
    if (ref < COLL_TREE_LEAF) {
      if (!XModel_EmitTriangle(q, ref)) return false;
    } else if (!XModel_EmitTriangle(q, ref - COLL_TREE_LEAF) || !XModel_EmitTriangle(q, ref - COLL_TREE_LEAF + 1)) {
      return false;
    }
  }
  return true;
}

// The bias widens the box: a scaled minimum of 16.4 becomes 15 and a maximum of 16.6 becomes 17.
// The clamp comes before the cast because converting a float beyond int's range is undefined.
int XModel_Quantise(float p, float offset, float scale, float bias) {
  float v = (p + offset) * scale + bias;
  if (v > 1000000.0f) v = 1000000.0f;
  if (v < -1000000.0f) v = -1000000.0f;
  return static_cast<int>(v);
}

}  // namespace

// True when the walk ran to its end, even if nothing met the box. False stands for a part that
// cannot be had, a listed part without a filled tree, or a callback that stopped the walk.
bool XModel_QuerySurfaceTriangles(const XModelSurface* surface, int part, const float* boxMin, const float* boxMax,
                                  XModelTriangleCallback callback, void* context) {
  XSurfaceCollisionPart p;
  if (!XModel_GetSurfacePart(surface, part, &p)) return false;
  XModelBoxQuery q = {surface, &p, {}, {}, callback, context};
  if (!surface->partTriangles && !p.tree) {
    // A loaded surface's part has no tree: every triangle whose box meets the query box.
    for (int t = 0; t < p.triangleCount; ++t) {
      if (XModel_TriangleMeetsBox(surface, t, boxMin, boxMax) && !XModel_EmitTriangle(&q, t)) return false;
    }
    return true;
  }
  if (!p.tree || !p.tree->nodes || !p.tree->numNodes) return false;
  for (int a = 0; a < 3; ++a) {
    q.qmin[a] = XModel_Quantise(boxMin[a], p.tree->offset[a], p.tree->scale[a], -0.5f);
    q.qmax[a] = XModel_Quantise(boxMax[a], p.tree->offset[a], p.tree->scale[a], 0.5f);
  }
  return XModel_QueryNode(&q, 0, 0);
}
