/*
 * Clips a moving shape against the convex brushes of a collision tree, in three variants: a sweep
 * that keeps the nearest hit, a stationary overlap test and a yes-or-no sight test. Each variant
 * starts at a leaf, rejects it by its bounds, walks the tree of leaf brush nodes and ends in a
 * per-brush routine. The shape is reduced to a point by growing boxes and planes by its extents,
 * so the inner tests are segment or point against convex volume. TraceWork is read-only input,
 * while TraceResult carries state from brush to brush: its fraction only shrinks in a sweep, and
 * later culls and clips depend on it. Point contents are gathered by a separate walk without a
 * trace.
 */
#include "collision/cm_brush.h"

#include <cmath>

#include "collision/cm_local.h"
#include "core/math/math_quat.h"

static float CM_Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The separating-axis part of the segment-against-box cull; d is the half delta.
static bool CM_CrossAxesSeparate(const float* d, const float* w, const float* h) {
  if (std::fabs(d[1] * w[2] - d[2] * w[1]) > h[1] * std::fabs(d[2]) + h[2] * std::fabs(d[1])) {
    return true;
  }
  if (std::fabs(d[2] * w[0] - d[0] * w[2]) > h[0] * std::fabs(d[2]) + h[2] * std::fabs(d[0])) {
    return true;
  }
  return std::fabs(d[0] * w[1] - d[1] * w[0]) > h[0] * std::fabs(d[1]) + h[1] * std::fabs(d[0]);
}

// Tests the part of the segment from the start to fraction f against a box already grown by the
// shape. The centre of that part is start + f * halfDelta, because half of f times the full delta
// is f times the half delta. With start 0, halfDelta 50 and f 0.5, the part covers 0 to 50, so its
// centre m is 25 and its half extent e is 25.
static bool CM_CullsBoundsWith(const TraceWork* tw, const float* centre, const float* half,
                               float f, bool allowSkip) {
  float w[3];
  for (int a = 0; a < 3; ++a) {
    const float m = tw->start[a] + f * tw->halfDelta[a];
    const float e = f * tw->halfDeltaAbs[a];
    w[a] = m - centre[a];
    if (e + half[a] < std::fabs(w[a])) {
      return true;
    }
  }
  // The work's skip flag is honoured just for callers that allow it. The brush cull passes false
  // and so runs the cross-axis tests regardless of the flag.
  if (allowSkip && tw->skipSeparatingAxis) {
    return false;
  }
  return CM_CrossAxesSeparate(tw->halfDelta, w, half);
}

bool CM_TraceCullsBounds(const TraceWork* tw, const float* centre, const float* half, float f) {
  return CM_CullsBoundsWith(tw, centre, half, f, true);
}

// Moves the plane outwards by the reach of the capsule along its normal, so the capsule's centre
// can be tested as a point. With dist 64, radius 15 and half axis (0, 0, 20), a normal of (0, 0,
// 1) gives 99 and a normal of (1, 0, 0) gives 79.
static float CM_ExpandedDist(const TraceWork* tw, const CollisionPlane* plane) {
  return plane->dist + tw->radius + std::fabs(CM_Dot(plane->normal, tw->capsuleHalfAxis));
}

// ---------------------------------------------------------------------------------------------

bool CM_TraceCullsBrush(const TraceWork* tw, uint32_t b) {
  const Bounds* bb = &tw->tree->brushBounds[b];
  const float half[3] = {bb->half[0] + tw->capsuleBoundHalf[0],
                         bb->half[1] + tw->capsuleBoundHalf[1],
                         bb->half[2] + tw->capsuleBoundHalf[2]};
  // The whole segment is used here, not the part up to the current hit. Brushes behind an earlier
  // hit are dropped later, in CM_TraceBrush, where leaveMin starts at the result's fraction.
  return CM_CullsBoundsWith(tw, bb->centre, half, 1.0f, false);
}

static void CM_TraceBrushList(const TraceWork* tw, const LeafBrushNode* node,
                              TraceResult* result) {
  const CollisionTree* tree = tw->tree;
  for (int i = 0; i < node->leafBrushCount; ++i) {
    const uint16_t b = node->data.brushes[i];
    // The node's contents cover its list as a whole, so each brush still needs its own mask test
    // before the costlier clip.
    if (!(tree->brushContents[b] & tw->contents) || CM_TraceCullsBrush(tw, b)) {
      continue;
    }
    CM_TraceBrush(tw, b, result);
  }
}

// The sign of leafBrushCount selects the kind of node: positive is a list of brushes, zero is a
// split, and negative is a split whose next record, at index + 1, holds brushes that belong to
// neither child. Near pieces are handled by recursion and the remaining piece by the loop. The
// fourth component of p1 and p2 is a fraction that is interpolated with the position.
static void CM_TraceLeafBrushNode(const TraceWork* tw, uint32_t index, const float* p1In,
                                  const float* p2, TraceResult* result) {
  const LeafBrushNode* nodes = tw->tree->leafBrushNodes;
  if (!(nodes[index].contents & tw->contents)) {
    return;
  }
  float p1[4] = {p1In[0], p1In[1], p1In[2], p1In[3]};
  for (;;) {
    const LeafBrushNode* n = &nodes[index];
    if (n->leafBrushCount > 0) {
      CM_TraceBrushList(tw, n, result);
      return;
    }
    if (n->leafBrushCount < 0) {
      // The extra record is walked with the whole remaining segment, before p1 is moved forward by
      // the split below.
      CM_TraceLeafBrushNode(tw, index + 1, p1, p2, result);
    }
    const int a = n->axis;
    const float d1 = p1[a] - n->data.split.dist;
    const float d2 = p2[a] - n->data.split.dist;
    // Child 0 lies on the positive side and child 1 on the negative side, and range is the
    // distance each keeps from the plane. A range larger than the shape's reach makes offset
    // negative, which leaves a gap between the children. Ignoring the epsilon, walkHalf 16 and
    // range 40 give -24, so a segment that stays within 24 units of the plane touches neither
    // child and the walk ends.
    const float offset = tw->walkHalf[a] + CM_SURFACE_CLIP_EPSILON - n->data.split.range;
    int child;
    if (std::min(d1, d2) >= offset && std::max(d1, d2) <= -offset) {
      return;
    }
    if (std::min(d1, d2) >= offset) {
      child = 0;
    } else if (std::max(d1, d2) <= -offset) {
      child = 1;
    } else {
      // A piece that begins at or beyond the nearest hit so far can't improve on it. The near side
      // is walked first so that its hits shorten the fraction before this test meets the far
      // side's nodes.
      if (p1[3] >= result->fraction) {
        return;
      }
      float f1, f2;
      const int nearSide = CM_SplitSegment(d1, d2, offset, &f1, &f2);
      float mid[4];
      CM_Lerp4(p1, p2, f1, mid);
      CM_TraceLeafBrushNode(tw, index + n->childOffset[nearSide], p1, mid, result);
      // This overwrites p1, so it must come after the near side has been walked from the old p1.
      // The two pieces may overlap or leave a gap, which is why f1 and f2 are separate.
      CM_Lerp4(p1, p2, f2, p1);
      child = nearSide ^ 1;
    }
    index += n->childOffset[child];
    if (!(nodes[index].contents & tw->contents)) {
      return;
    }
  }
}

// Answers true once the fraction is 0, when no further brush can be nearer. Node 0 stands for a
// leaf without brushes. The bounds test uses the current fraction, so a leaf beyond the nearest
// hit is dropped before its nodes are read.
bool CM_TraceLeafBrushes(const TraceWork* tw, const CollisionLeaf* leaf, TraceResult* result) {
  const float half[3] = {leaf->bounds.half[0] + tw->capsuleBoundHalf[0],
                         leaf->bounds.half[1] + tw->capsuleBoundHalf[1],
                         leaf->bounds.half[2] + tw->capsuleBoundHalf[2]};
  if (CM_TraceCullsBounds(tw, leaf->bounds.centre, half, result->fraction)) {
    return false;
  }
  if (leaf->leafBrushNode == 0) {
    return result->fraction == 0.0f;
  }
  const float p1[4] = {tw->start[0], tw->start[1], tw->start[2], 0.0f};
  const float p2[4] = {tw->end[0], tw->end[1], tw->end[2], result->fraction};
  CM_TraceLeafBrushNode(tw, static_cast<uint32_t>(leaf->leafBrushNode), p1, p2, result);
  return result->fraction == 0.0f;
}

// Holds the candidate face until the whole brush has been clipped, since a later face can still
// turn the hit into a miss. If recorded is still false at the end, the start was outside no face.
struct CmBrushHit {
  bool recorded;
  float normal[3];
  uint32_t material;
};

static void CM_RecordAxialFace(CmBrushHit* hit, const CollisionBrush* brush, int a,
                               float sigma) {
  hit->recorded = true;
  hit->normal[0] = hit->normal[1] = hit->normal[2] = 0.0f;
  // The struck face looks against the motion. Moving towards +y (a = 1, sigma = 1) gives the
  // normal (0, -1, 0) and material slot 1; moving towards -y gives (0, 1, 0) and slot 4.
  hit->normal[a] = -sigma;
  hit->material = brush->axialMaterial[sigma > 0.0f ? a : 3 + a];
}

// Narrows the interval enterMax to leaveMin face by face, first with the six box faces and then
// with the remaining sides, and misses as soon as the interval is empty. Since leaveMin starts at
// the current fraction, a hit is recorded only if it is nearer than the previous one. The result
// is left untouched until the clipping and the glass check have passed.
void CM_TraceBrush(const TraceWork* tw, uint32_t b, TraceResult* result) {
  const CollisionTree* tree = tw->tree;
  const CollisionBrush* brush = &tree->brushes[b];
  const Bounds* bb = &tree->brushBounds[b];
  float enterMax = 0.0f;
  float leaveMin = result->fraction;
  bool endInside = true;
  CmBrushHit hit{};

  for (int a = 0; a < 3; ++a) {
    const float H = bb->half[a] + tw->capsuleBoundHalf[a];
    // An axis with almost no movement would divide by a value near zero, so it gets a plain
    // overlap test. Exact contact counts as outside.
    if (tw->axisTiny[a]) {
      if (std::fabs(tw->midpoint[a] - bb->centre[a]) - H >= 0.0f) {
        return;
      }
      continue;
    }
    // Multiplying by sigma mirrors the axis so that the motion always runs in the positive
    // direction. Then s + v is how far the end lies past the exit face and v - s is how far the
    // start lies before the entry face. From -10 to 10 with H = 2, s is 0 and v is 8, so the
    // segment leaves at (20 - 8) / 20 = 0.6 and enters at 8 / 20 = 0.4, less the epsilon.
    const float sigma = tw->delta[a] >= 0.0f ? 1.0f : -1.0f;
    const float s = (tw->midpoint[a] - bb->centre[a]) * sigma;
    const float v = tw->halfDeltaAbs[a] - H;
    const float absDelta = std::fabs(tw->delta[a]);
    if (s + v > 0.0f) {
      const float leave = (2.0f * tw->halfDeltaAbs[a] - (s + v)) / absDelta;
      if (enterMax >= leave) {
        return;
      }
      endInside = false;
      leaveMin = std::min(leaveMin, leave);
    }
    if (v - s > 0.0f) {
      const float enter = (v - s - CM_SURFACE_CLIP_EPSILON) / absDelta;
      if (enter >= leaveMin) {
        return;
      }
      if (enter > enterMax) {
        enterMax = enter;
        // The face with the latest entry supplies the normal and material. The branch below covers
        // a start that is outside but within the epsilon of the face: enter is then zero or
        // negative, yet the face must be recorded, or the brush would be treated as containing the
        // start.
        CM_RecordAxialFace(&hit, brush, a, sigma);
      } else if (!hit.recorded) {
        CM_RecordAxialFace(&hit, brush, a, sigma);
      }
    }
  }

  for (uint32_t i = 0; i < brush->sideCount; ++i) {
    const CollisionBrushSide* side = &brush->sides[i];
    const CollisionPlane* plane = &tree->planes[side->planeIndex];
    const float D = CM_ExpandedDist(tw, plane);
    const float d1 = CM_Dot(plane->normal, tw->start) - D;
    const float d2 = CM_Dot(plane->normal, tw->end) - D;
    if (d1 > 0.0f) {
      // Misses if the end stays outside by at least the epsilon or is no nearer to the plane than
      // the start. What passes has d2 < d1, so the division below has a positive divisor.
      if (d2 >= std::min(d1, CM_SURFACE_CLIP_EPSILON)) {
        return;
      }
      if (d2 > 0.0f) {
        endInside = false;
      }
      const float f = (d1 - CM_SURFACE_CLIP_EPSILON) / (d1 - d2);
      if (f > enterMax) {
        enterMax = f;
        if (enterMax >= leaveMin) {
          return;
        }
        hit.recorded = true;
        hit.normal[0] = plane->normal[0];
        hit.normal[1] = plane->normal[1];
        hit.normal[2] = plane->normal[2];
        hit.material = side->materialIndex;
      } else if (!hit.recorded) {
        hit.recorded = true;
        hit.normal[0] = plane->normal[0];
        hit.normal[1] = plane->normal[1];
        hit.normal[2] = plane->normal[2];
        hit.material = side->materialIndex;
      }
    } else if (d2 > 0.0f) {
      // The start is behind the plane and the end in front, so this is an exit. With d1 = -3 and
      // d2 = 1 the fraction is -3 / -4 = 0.75. No epsilon is taken off here.
      const float f = d1 / (d1 - d2);
      if (f < leaveMin) {
        leaveMin = f;
        if (enterMax >= leaveMin) {
          return;
        }
      }
      endInside = false;
    }
  }

  // A glass number of 0 means an ordinary brush. The state of the glass is looked up last, so it
  // is asked only for brushes the sweep really meets.
  if (brush->glassNumber && !CM_GlassIsSolid(tw, brush->glassNumber)) {
    return;
  }
  if (hit.recorded) {
    result->fraction = enterMax;
    result->contents = tree->brushContents[b];
    result->normal[0] = hit.normal[0];
    result->normal[1] = hit.normal[1];
    result->normal[2] = hit.normal[2];
    result->walkable = 0;
    result->surfaceFlags = tree->materials[hit.material].surfaceFlags;
    if (brush->glassNumber) {
      result->hitType = TRACE_HIT_GLASS;
      result->hitId = brush->glassNumber;
    } else {
      result->hitType = TRACE_HIT_ENTITY;
      result->hitId = CM_ENTITY_WORLD;
    }
    return;
  }
  // No face was recorded, so the start is inside the brush. If the end has left it, only
  // startSolid is set and the fraction stays, so that a later brush can still stop the move. If
  // the end is inside as well, the fraction drops to 0.
  result->startSolid = 1;
  if (endInside) {
    result->allSolid = 1;
    result->fraction = 0.0f;
    result->contents = tree->brushContents[b];
    result->surfaceFlags = 0;
    result->hitType = TRACE_HIT_ENTITY;
    result->hitId = CM_ENTITY_WORLD;
  }
}

// ---------------------------------------------------------------------------------------------
// Stationary tests.

static bool CM_BoxOutsideSwept(const TraceWork* tw, const float* centre, const float* half) {
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(tw->midpoint[a] - centre[a]) >= tw->sweptHalf[a] + half[a]) {
      return true;
    }
  }
  return false;
}

// Tests the shape at rest: it is solid if its centre is behind every side grown by the capsule.
// Touching the brush bounds counts as outside, while touching a side plane counts as inside. The
// caller must have checked the contents mask, as CM_TestLeafBrushNode does.
void CM_TestBrush(const TraceWork* tw, uint32_t b, TraceResult* result) {
  const CollisionTree* tree = tw->tree;
  const CollisionBrush* brush = &tree->brushes[b];
  const Bounds* bb = &tree->brushBounds[b];
  if (CM_BoxOutsideSwept(tw, bb->centre, bb->half)) {
    return;
  }
  for (uint32_t i = 0; i < brush->sideCount; ++i) {
    const CollisionPlane* plane = &tree->planes[brush->sides[i].planeIndex];
    if (CM_Dot(plane->normal, tw->start) - CM_ExpandedDist(tw, plane) > 0.0f) {
      return;
    }
  }
  if (brush->glassNumber && !CM_GlassIsSolid(tw, brush->glassNumber)) {
    return;
  }
  result->allSolid = 1;
  result->startSolid = 1;
  result->fraction = 0.0f;
  result->surfaceFlags = 0;
  result->contents = tree->brushContents[b];
  result->hitType = TRACE_HIT_ENTITY;
  result->hitId = CM_ENTITY_WORLD;
  // For a stationary request the normal field carries a displacement, not a unit vector. Other
  // callers keep the normal as it was.
  if (!result->optStationary) {
    return;
  }
  // The push-out vector: the shallowest way out, skin included.
  float best = 0.0f;
  float push[3] = {0.0f, 0.0f, 0.0f};
  for (int a = 0; a < 3; ++a) {
    const float off = tw->midpoint[a] - bb->centre[a];
    // This is the distance to the nearer face on the axis. With brush half 16, swept half 15 and
    // an offset of 20 the depth is 11, and the push is 11 plus the epsilon, away from the brush
    // centre. On equal depths the earlier axis wins, and a side plane below must be strictly
    // shallower to replace it.
    const float depth = bb->half[a] + tw->sweptHalf[a] - std::fabs(off);
    if (a == 0 || depth < best) {
      best = depth;
      push[0] = push[1] = push[2] = 0.0f;
      push[a] = (depth + CM_SURFACE_CLIP_EPSILON) * (off >= 0.0f ? 1.0f : -1.0f);
    }
  }
  for (uint32_t i = 0; i < brush->sideCount; ++i) {
    const CollisionPlane* plane = &tree->planes[brush->sides[i].planeIndex];
    const float depth = CM_ExpandedDist(tw, plane) - CM_Dot(plane->normal, tw->start);
    if (depth < best) {
      best = depth;
      for (int a = 0; a < 3; ++a) {
        push[a] = plane->normal[a] * (depth + CM_SURFACE_CLIP_EPSILON);
      }
    }
  }
  result->normal[0] = push[0];
  result->normal[1] = push[1];
  result->normal[2] = push[2];
}

// Unlike the sweep, this walk compares the swept box directly with the split plane and doesn't use
// its range. A box that straddles or touches the plane visits child 0 by recursion and child 1 by
// the loop. It stops at the first solid brush, because allSolid can't be improved on.
static void CM_TestLeafBrushNode(const TraceWork* tw, uint32_t index, TraceResult* result) {
  const LeafBrushNode* nodes = tw->tree->leafBrushNodes;
  for (;;) {
    const LeafBrushNode* n = &nodes[index];
    if (!(n->contents & tw->contents)) {
      return;
    }
    if (n->leafBrushCount > 0) {
      // A list mixes contents: a brush outside the mask must not make the shape solid.
      for (int i = 0; i < n->leafBrushCount && !result->allSolid; ++i) {
        const uint16_t b = n->data.brushes[i];
        if (tw->tree->brushContents[b] & tw->contents) {
          CM_TestBrush(tw, b, result);
        }
      }
      return;
    }
    if (n->leafBrushCount < 0) {
      CM_TestLeafBrushNode(tw, index + 1, result);
      if (result->allSolid) {
        return;
      }
    }
    const int a = n->axis;
    const float lo = tw->midpoint[a] - tw->sweptHalf[a];
    const float hi = tw->midpoint[a] + tw->sweptHalf[a];
    if (lo > n->data.split.dist) {
      index += n->childOffset[0];
      continue;
    }
    if (hi >= n->data.split.dist) {
      CM_TestLeafBrushNode(tw, index + n->childOffset[0], result);
      if (result->allSolid) {
        return;
      }
    }
    index += n->childOffset[1];
  }
}

bool CM_TestLeafBrushes(const TraceWork* tw, const CollisionLeaf* leaf, TraceResult* result) {
  if (CM_BoxOutsideSwept(tw, leaf->bounds.centre, leaf->bounds.half)) {
    // Returns the state already in the result, so a solid found in an earlier leaf is still
    // reported when this one is skipped.
    return result->allSolid != 0;
  }
  if (leaf->leafBrushNode != 0) {
    CM_TestLeafBrushNode(tw, static_cast<uint32_t>(leaf->leafBrushNode), result);
  }
  return result->allSolid != 0;
}

// ---------------------------------------------------------------------------------------------
// Sight tests.

uint32_t CM_SightBrush(const TraceWork* tw, uint32_t b) {
  const CollisionTree* tree = tw->tree;
  if (!(tree->brushContents[b] & tw->contents)) {
    return 0;
  }
  const CollisionBrush* brush = &tree->brushes[b];
  const Bounds* bb = &tree->brushBounds[b];
  float enterMax = 0.0f;
  float leaveMin = 1.0f;
  for (int a = 0; a < 3; ++a) {
    const float H = bb->half[a] + tw->capsuleBoundHalf[a];
    const float sigma = tw->delta[a] >= 0.0f ? 1.0f : -1.0f;
    const float s = (tw->midpoint[a] - bb->centre[a]) * sigma;
    const float v = tw->halfDeltaAbs[a] - H;
    const float absDelta = std::fabs(tw->delta[a]);
    if (s + v > 0.0f) {
      // An axis without movement isn't singled out here. If the start lies beyond the exit face,
      // the zero divisor makes leave minus infinity, and the next test reports a miss.
      const float leave = (2.0f * tw->halfDeltaAbs[a] - (s + v)) / absDelta;
      if (enterMax >= leave) {
        return 0;
      }
      leaveMin = std::min(leaveMin, leave);
    }
    if (v - s > 0.0f) {
      const float enter = (v - s - CM_SURFACE_CLIP_EPSILON) / absDelta;
      if (enter >= leaveMin) {
        return 0;
      }
      enterMax = std::max(enterMax, enter);
    }
  }
  const float h = tw->capsuleHalfAxis[2];
  for (uint32_t i = 0; i < brush->sideCount; ++i) {
    const CollisionPlane* plane = &tree->planes[brush->sides[i].planeIndex];
    const float D = plane->dist + tw->radius + std::fabs(h * plane->normal[2]);
    const float d1 = CM_Dot(plane->normal, tw->start) - D;
    const float d2 = CM_Dot(plane->normal, tw->end) - D;
    if (d1 > 0.0f) {
      if (d2 > 0.0f) {
        return 0;
      }
      enterMax = std::max(enterMax, d1 / (d1 - d2));
      if (enterMax >= leaveMin) {
        return 0;
      }
    } else if (d2 > 0.0f) {
      leaveMin = std::min(leaveMin, d1 / (d1 - d2));
      if (enterMax >= leaveMin) {
        return 0;
      }
    }
  }
  if (brush->glassNumber && !CM_GlassIsSolid(tw, brush->glassNumber)) {
    return 0;
  }
  return tree == &CM_GetCollisionMap()->worldTree ? b + 1 : CM_SIGHT_HIT_MODEL;
}

// Walks the nodes like CM_TraceLeafBrushNode, but the first blocking brush ends it. No fraction is
// carried, as there is no nearest hit to compare with. The contents mask of a listed brush is
// tested inside CM_SightBrush.
static uint32_t CM_SightLeafBrushNode(const TraceWork* tw, uint32_t index, const float* p1In,
                                      const float* p2) {
  const LeafBrushNode* nodes = tw->tree->leafBrushNodes;
  if (!(nodes[index].contents & tw->contents)) {
    return 0;
  }
  float p1[3] = {p1In[0], p1In[1], p1In[2]};
  for (;;) {
    const LeafBrushNode* n = &nodes[index];
    if (n->leafBrushCount > 0) {
      for (int i = 0; i < n->leafBrushCount; ++i) {
        const uint32_t hit = CM_SightBrush(tw, n->data.brushes[i]);
        if (hit) {
          return hit;
        }
      }
      return 0;
    }
    if (n->leafBrushCount < 0) {
      const uint32_t hit = CM_SightLeafBrushNode(tw, index + 1, p1, p2);
      if (hit) {
        return hit;
      }
    }
    const int a = n->axis;
    const float d1 = p1[a] - n->data.split.dist;
    const float d2 = p2[a] - n->data.split.dist;
    const float offset = tw->walkHalf[a] + CM_SURFACE_CLIP_EPSILON - n->data.split.range;
    int child;
    if (std::min(d1, d2) >= offset && std::max(d1, d2) <= -offset) {
      return 0;
    }
    if (std::min(d1, d2) >= offset) {
      child = 0;
    } else if (std::max(d1, d2) <= -offset) {
      child = 1;
    } else {
      float f1, f2;
      const int nearSide = CM_SplitSegment(d1, d2, offset, &f1, &f2);
      float mid[3];
      for (int k = 0; k < 3; ++k) {
        mid[k] = p1[k] + f1 * (p2[k] - p1[k]);
      }
      const uint32_t hit = CM_SightLeafBrushNode(tw, index + n->childOffset[nearSide], p1, mid);
      if (hit) {
        return hit;
      }
      // Each component is read before it is written, so p1 can be advanced in place. The near
      // piece has already been walked from the old value.
      for (int k = 0; k < 3; ++k) {
        p1[k] = p1[k] + f2 * (p2[k] - p1[k]);
      }
      child = nearSide ^ 1;
    }
    index += n->childOffset[child];
    if (!(nodes[index].contents & tw->contents)) {
      return 0;
    }
  }
}

uint32_t CM_SightLeafBrushes(const TraceWork* tw, const CollisionLeaf* leaf) {
  const float half[3] = {leaf->bounds.half[0] + tw->walkHalf[0], leaf->bounds.half[1] + tw->walkHalf[1],
                         leaf->bounds.half[2] + tw->walkHalf[2]};
  if (CM_TraceCullsBounds(tw, leaf->bounds.centre, half, 1.0f)) {
    return 0;
  }
  if (leaf->leafBrushNode == 0) {
    return 0;
  }
  return CM_SightLeafBrushNode(tw, static_cast<uint32_t>(leaf->leafBrushNode), tw->start,
                               tw->end);
}

// ---------------------------------------------------------------------------------------------

uint32_t CM_PointContentsOfModel(uint32_t model, const float* p) {
  if (!CM_IsValidInlineModel(model)) {
    return 0;
  }
  const CollisionMap* map = CM_GetCollisionMap();
  const CollisionLeaf* leaf;
  const CollisionTree* tree;
  if (model == 0) {
    int node = 0;
    while (node >= 0) {
      const CollisionPlane* plane = map->nodes[node].plane;
      // For types below 3 the type is also the axis index, and one component replaces the dot
      // product. A point exactly on the plane goes to child 0.
      const float d = plane->type < 3 ? p[plane->type] - plane->dist
                                      : CM_Dot(plane->normal, p) - plane->dist;
      node = map->nodes[node].children[d < 0.0f ? 1 : 0];
    }
    // A negative child is the complement of a leaf index: -1 is leaf 0 and -5 is leaf 4.
    leaf = &map->leaves[~node];
    tree = &map->worldTree;
  } else {
    leaf = CM_GetModelLeaf(model);
    tree = CM_GetModelTree(model);
  }
  if (leaf->leafBrushNode == 0) {
    return 0;
  }
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(p[a] - leaf->bounds.centre[a]) >= leaf->bounds.half[a]) {
      return 0;
    }
  }
  uint32_t index = static_cast<uint32_t>(leaf->leafBrushNode);
  uint32_t contents = 0;
  // Iterative with a small stack: a split may also walk the straddler record after it.
  uint32_t stack[CM_MAX_TREE_DEPTH];
  uint32_t depth = 0;
  stack[depth++] = index;
  while (depth) {
    index = stack[--depth];
    for (;;) {
      const LeafBrushNode* n = &tree->leafBrushNodes[index];
      if (n->leafBrushCount > 0) {
        for (int i = 0; i < n->leafBrushCount; ++i) {
          const uint16_t b = n->data.brushes[i];
          const Bounds* bb = &tree->brushBounds[b];
          // Surfaces count as inside, both for the box and for the sides. The loop goes on after a
          // match because overlapping brushes each add their bits, so contents 1 and 32 give 33.
          bool inside = std::fabs(p[0] - bb->centre[0]) <= bb->half[0] &&
                        std::fabs(p[1] - bb->centre[1]) <= bb->half[1] &&
                        std::fabs(p[2] - bb->centre[2]) <= bb->half[2];
          const CollisionBrush* brush = &tree->brushes[b];
          for (uint32_t s = 0; s < brush->sideCount && inside; ++s) {
            const CollisionPlane* plane = &tree->planes[brush->sides[s].planeIndex];
            inside = CM_Dot(plane->normal, p) <= plane->dist;
          }
          if (inside) {
            contents |= tree->brushContents[b];
          }
        }
        break;
      }
      if (n->leafBrushCount < 0 && depth < CM_MAX_TREE_DEPTH) {
        // The extra record is put aside on the stack while the loop continues into the child that
        // holds the point.
        stack[depth++] = index + 1;
      }
      index += n->childOffset[n->data.split.dist >= p[n->axis] ? 1 : 0];
    }
  }
  return contents;
}

// Subtracts the origin and then projects on the model's axes, which undoes the model's rotation.
// With d = (10, 0, 0) and axis rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1), the result is (0, -10,
// 0). The offset is copied first, so out may be the same array as point.
void CM_TransformPointToModel(const float* point, const float* origin, const float* angles,
                              float* out) {
  const float d[3] = {point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
  if (angles[0] == 0.0f && angles[1] == 0.0f && angles[2] == 0.0f) {
    out[0] = d[0];
    out[1] = d[1];
    out[2] = d[2];
    return;
  }
  Mat33 axis;
  Math_AnglesToAxis(angles, axis);
  for (int i = 0; i < 3; ++i) {
    out[i] = axis[i][0] * d[0] + axis[i][1] * d[1] + axis[i][2] * d[2];
  }
}
