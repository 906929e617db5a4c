/*
 * Moves a shape, handled as a capsule, through the collision map and records the nearest hit as a
 * fraction of the way. An entry point fills a TraceWork, then CM_ClipToModel picks the model's
 * tree and either descends the world's splitting planes or goes straight to an inline model's
 * single leaf, where the brush and triangle code narrows the result. Traces without motion take a
 * separate position test, and sight traces follow similar walks but end at the first blocker.
 * Results accumulate over several clips until cleared. Set-up also draws a new count from the
 * calling thread's record, so it must run before each clip.
 */
#include "collision/cm_trace.h"

#include <cmath>
#include <cstring>

#include "collision/cm_local.h"
#include "core/math/math_quat.h"
#include "core/platform/sys_thread.h"

// CM_GetThreadQuery casts the thread's storage to this record, so a larger record would run past
// its end.
static_assert(sizeof(ThreadQuery) <= THREAD_TRACE_STORAGE_SIZE, "the query record fits value 4");

// Fraction 1 means nothing was hit. The option fields are wiped as well, so callers set them after
// this call.
void CM_ClearTrace(TraceResult* result) {
  memset(result, 0, sizeof(*result));
  result->fraction = 1.0f;
}

// Without a filter all glass is solid. Glass is numbered from 1 here and from 0 in the filter:
// glass 5 asks for 4.
bool CM_GlassIsSolid(const TraceWork* tw, uint32_t glassNumber) {
  if (!tw->glass || !tw->glass->isSolid) {
    return true;
  }
  return tw->glass->isSolid(glassNumber - 1);
}

const CollisionTree* CM_GetModelTree(uint32_t model) {
  const CollisionMap* map = CM_GetCollisionMap();
  if (model == 0) return &map->worldTree;
  const CollisionTree* tree = map->inlineModels[model].tree;
  // An inline model whose tree is the fixed geometry uses the world's tree, so comparing tree
  // pointers in CM_SightLeaf treats it as world.
  return tree == CM_GetFixedGeometry() ? &map->worldTree : tree;
}

const CollisionLeaf* CM_GetModelLeaf(uint32_t model) {
  return &CM_GetCollisionMap()->inlineModels[model].leaf;
}

// The calling thread's query record, reset when a new map was installed since its last trace.
static ThreadQuery* CM_GetThreadQuery() {
  auto* q = reinterpret_cast<ThreadQuery*>(Sys_GetThreadValue(THREAD_VALUE_TRACE));
  uint32_t count, generation;
  const uint64_t slot = Sys_GetThreadValue(THREAD_VALUE_SLOT);
  // Every slot from 11 up is passed as 11, for which there is no stamp array.
  uint32_t* stamps =
      CM_GetSlotStamps(slot < CM_THREAD_QUERY_SLOTS ? static_cast<uint32_t>(slot)
                                                    : CM_THREAD_QUERY_SLOTS,
                       &count, &generation);
  // The stamp pointer is renewed here and nowhere else; without the generation test a thread would
  // go on using the array of an earlier map.
  if (q->generation != generation) {
    q->generation = generation;
    q->checkCount = 0;
    q->stamps = stamps;
    q->stampCount = count;
  }
  return q;
}

static void CM_CalcTraceExtents(TraceWork* tw) {
  for (int a = 0; a < 3; ++a) {
    tw->midpoint[a] = (tw->start[a] + tw->end[a]) * 0.5f;
    tw->halfDelta[a] = (tw->end[a] - tw->start[a]) * 0.5f;
    tw->halfDeltaAbs[a] = std::fabs(tw->halfDelta[a]);
    const float d = std::fabs(tw->end[a] - tw->start[a]);
    // An axis with next to no motion gets 1e6, the inverse of the epsilon, instead of a division
    // by zero. Moving from 10 to 30 gives 1/20 = 0.05.
    tw->invDeltaAbs[a] = d < CM_AXIS_EPSILON ? 1e6f : 1.0f / d;
  }
  tw->midpoint[3] = tw->halfDelta[3] = tw->halfDeltaAbs[3] = tw->invDeltaAbs[3] = 0.0f;
}

// Adds the shape's centre to both ends, which leaves the fraction unchanged. The capsule fields
// are not set yet: they must be filled before CM_FinishInit.
static void CM_InitTraceBase(TraceWork* tw, const float* start, const float* end,
                             const Bounds* shape, uint32_t contents, const GlassFilter* glass) {
  for (int a = 0; a < 3; ++a) {
    tw->start[a] = start[a] + shape->centre[a];
    tw->end[a] = end[a] + shape->centre[a];
    tw->size[a] = shape->half[a];
    tw->delta[a] = tw->end[a] - tw->start[a];
    tw->axisTiny[a] = std::fabs(tw->delta[a]) < CM_AXIS_EPSILON;
  }
  tw->start[3] = tw->end[3] = tw->size[3] = 0.0f;
  tw->deltaLenSq = tw->delta[0] * tw->delta[0] + tw->delta[1] * tw->delta[1] +
                   tw->delta[2] * tw->delta[2];
  tw->deltaLen = std::sqrt(tw->deltaLenSq);
  tw->deltaLen2DSq = tw->delta[0] * tw->delta[0] + tw->delta[1] * tw->delta[1];
  tw->deltaLen2D = std::sqrt(tw->deltaLen2DSq);
  CM_CalcTraceExtents(tw);
  // The capsule takes the smaller horizontal half extent as its radius.
  tw->radius = std::min(shape->half[0], shape->half[1]);
  for (int a = 0; a < 3; ++a) {
    // Half the motion plus the radius. It needs the midpoint from CM_CalcTraceExtents, and the
    // capsule's axis is added later.
    tw->sweptHalf[a] = std::fabs(tw->start[a] - tw->midpoint[a]) + tw->radius;
  }
  tw->contents = contents;
  tw->glass = glass;
  // Chosen later by CM_ClipToModel or CM_SightInTraceWork.
  tw->tree = nullptr;
}

static void CM_SetCapsule(TraceWork* tw, const Bounds* shape) {
  // Half the length of the axis between the end spheres' centres. Half extents 16, 16, 36 give
  // radius 16 and h = 20.
  const float h = shape->half[2] - tw->radius;
  tw->capsuleHalfAxis[0] = 0.0f;
  tw->capsuleHalfAxis[1] = 0.0f;
  tw->capsuleHalfAxis[2] = h;
  tw->sweptHalf[2] += h;
  tw->capsuleBoundHalf[0] = tw->radius;
  tw->capsuleBoundHalf[1] = tw->radius;
  // A flat box makes h negative: 16, 16, 4 gives -12 and a bound of 12 + 16 = 28, taller than the
  // box itself. CM_FinishInit takes the larger of the two for the walk.
  tw->capsuleBoundHalf[2] = std::fabs(h) + tw->radius;
}

// Must follow the capsule set-up, as both the walk extents and the flag below are computed from
// it.
static void CM_FinishInit(TraceWork* tw, const Bounds* shape) {
  for (int a = 0; a < 3; ++a) {
    tw->walkHalf[a] = std::max(tw->size[a], tw->capsuleBoundHalf[a]);
  }
  tw->walkHalfLen = std::sqrt(tw->walkHalf[0] * tw->walkHalf[0] + tw->walkHalf[1] * tw->walkHalf[1] +
                              tw->walkHalf[2] * tw->walkHalf[2]);
  const float* s = tw->sweptHalf;
  // Compares twice the box's volume times the trace length with the volume of the swept bounds.
  // For half extents of 1 and a move of 10 along x it is 160 against 8 * 6 * 1 * 1 = 48, so the
  // flag is set. A move of 10 on all three axes gives about 277 against 1728 and leaves it clear.
  tw->skipSeparatingAxis =
      16.0f * shape->half[0] * shape->half[1] * shape->half[2] * tw->deltaLen >
      8.0f * s[0] * s[1] * s[2];
  tw->isPoint = shape->half[0] + shape->half[1] + shape->half[2] == 0.0f;
  ThreadQuery* q = CM_GetThreadQuery();
  // Each trace gets a count of its own, so stamps left by earlier traces of this thread do not
  // match it.
  if (++q->checkCount == 0) {
    // After 2^32 traces a stale stamp could equal the count: start the stamps afresh.
    if (q->stamps) {
      memset(q->stamps, 0, sizeof(uint32_t) * q->stampCount);
    }
    // Not 0, because the stamps just cleared hold 0 and would equal the count.
    q->checkCount = 1;
  }
  tw->checkCount = q->checkCount;
  tw->stamps = q->stamps;
  tw->stampCount = q->stampCount;
}

void CM_InitTrace(TraceWork* tw, const float* start, const float* end, const Bounds* shape,
                  uint32_t contents, const GlassFilter* glass) {
  CM_InitTraceBase(tw, start, end, shape, contents, glass);
  CM_SetCapsule(tw, shape);
  CM_FinishInit(tw, shape);
}

// ---------------------------------------------------------------------------------------------

static void CM_TraceThroughLeaf(TraceWork* tw, const CollisionLeaf* leaf, TraceResult* result) {
  // No hit can come before fraction 0, so the leaf is not worth testing.
  if (result->fraction == 0.0f) {
    return;
  }
  if (leaf->brushContents & tw->contents) {
    // A true answer ends the work on this leaf, and its triangles are skipped.
    if (CM_TraceLeafBrushes(tw, leaf, result)) {
      return;
    }
  }
  if (leaf->triangleContents & tw->contents) {
    for (uint32_t e = 0; e < leaf->aabbCount && result->fraction != 0.0f; ++e) {
      CM_TraceAabbEntry(tw, leaf->firstAabb + e, result);
    }
  }
}

// The fourth component is blended along with the point, so each cut point knows how far along the
// trace it lies.
void CM_Lerp4(const float* a, const float* b, float f, float* out) {
  for (int i = 0; i < 4; ++i) {
    out[i] = a[i] + f * (b[i] - a[i]);
  }
}

// Gives the signed distances of both ends from the plane and how far the shape reaches towards it.
static void CM_PlaneDistances(const TraceWork* tw, const CollisionPlane* plane, const float* p1,
                              const float* p2, float* d1, float* d2, float* offset) {
  const int t = plane->type;
  // Types 0 to 2 are planes across that axis: one coordinate gives the distance, and the half
  // extent on that axis is the reach.
  if (t < 3) {
    *d1 = p1[t] - plane->dist;
    *d2 = p2[t] - plane->dist;
    *offset = tw->walkHalf[t] + CM_SURFACE_CLIP_EPSILON;
    return;
  }
  // A slanted plane uses the half diagonal, which covers the box in any direction. Half extents
  // 16, 16, 36 reach about 42.5, so some leaves are visited without need but none is missed.
  const float* n = plane->normal;
  *d1 = n[0] * p1[0] + n[1] * p1[1] + n[2] * p1[2] - plane->dist;
  *d2 = n[0] * p2[0] + n[1] * p2[1] + n[2] * p2[2] - plane->dist;
  *offset = tw->isPoint ? CM_SURFACE_CLIP_EPSILON : tw->walkHalfLen + CM_SURFACE_CLIP_EPSILON;
}

// The near part runs until the shape has wholly left the near side, the far part starts where it
// first reaches over, so the two overlap. With d1 = 30, d2 = -50 and offset 10, the near side is
// 0, f1 = 40/80 = 0.5 and f2 = 20/80 = 0.25. The callers come here only when neither side holds
// the whole segment, which is why one clamp for each fraction is enough.
int CM_SplitSegment(float d1, float d2, float offset, float* f1, float* f2) {
  const float diff = d2 - d1;
  const float adiff = std::fabs(diff);
  // A segment almost parallel to the plane would divide by nearly zero. It goes whole to both
  // sides instead, with f1 = 1 and f2 = 0.
  if (adiff > CM_SPLIT_EPSILON) {
    int nearSide;
    float s;
    if (diff >= 0.0f) {
      nearSide = 1;
      s = -d1;
    } else {
      nearSide = 0;
      s = d1;
    }
    *f1 = std::min((s + offset) / adiff, 1.0f);
    *f2 = std::max((s - offset) / adiff, 0.0f);
    return nearSide;
  }
  *f1 = 1.0f;
  *f2 = 0.0f;
  return 0;
}

// Recurses into the near child and loops on the far one, which keeps the recursion shallower. The
// start is copied because the loop moves it forward.
static void CM_TraceThroughNode(TraceWork* tw, int node, const float* p1In, const float* p2,
                                TraceResult* result) {
  const CollisionMap* map = CM_GetCollisionMap();
  float p1[4] = {p1In[0], p1In[1], p1In[2], p1In[3]};
  while (node >= 0) {
    const CollisionNode* n = &map->nodes[node];
    float d1, d2, offset;
    CM_PlaneDistances(tw, n->plane, p1, p2, &d1, &d2, &offset);
    if (std::min(d1, d2) >= offset) {
      node = n->children[0];
      continue;
    }
    if (std::max(d1, d2) <= -offset) {
      node = n->children[1];
      continue;
    }
    // This part begins at or beyond the nearest hit so far. As the near side is walked first, a
    // hit there often drops the far side here.
    if (p1[3] >= result->fraction) {
      return;
    }
    float f1, f2;
    const int nearSide = CM_SplitSegment(d1, d2, offset, &f1, &f2);
    float mid[4];
    CM_Lerp4(p1, p2, f1, mid);
    CM_TraceThroughNode(tw, n->children[nearSide], p1, mid, result);
    // The start may move only now: the near part and its cut point were both taken from the old
    // one.
    CM_Lerp4(p1, p2, f2, p1);
    node = n->children[nearSide ^ 1];
  }
  // Leaves are stored as the complement of their index: node -1 is leaf 0 and node -5 is leaf 4.
  CM_TraceThroughLeaf(tw, &map->leaves[~node], result);
}

// Leaves whose box of reach touches the stationary shape, in descent order.
struct CmLeafList {
  uint32_t count;
  uint32_t leaves[CM_MAX_STATIONARY_LEAVES];
};

static void CM_CollectBoxLeaves(const CollisionMap* map, int node, const float* centre,
                                const float* half, CmLeafList* list) {
  while (node >= 0) {
    const CollisionPlane* plane = map->nodes[node].plane;
    const float* n = plane->normal;
    // The box's extent along the plane's normal, less a small margin so that a bare touch does not
    // count as straddling. For normal (0.6, 0.8, 0) and half extents of 10 it is 6 + 8 - 0.001 =
    // 13.999.
    const float reach = std::fabs(n[0]) * half[0] + std::fabs(n[1]) * half[1] +
                        std::fabs(n[2]) * half[2] - 0.001f;
    const float d = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] - plane->dist;
    if (d > reach) {
      node = map->nodes[node].children[0];
    } else if (d < -reach) {
      node = map->nodes[node].children[1];
    } else {
      // A straddling box goes down both sides, front first by recursion and then back by the loop.
      CM_CollectBoxLeaves(map, map->nodes[node].children[0], centre, half, list);
      node = map->nodes[node].children[1];
    }
  }
  // A full list takes no further leaves, which keeps the write inside the array.
  if (list->count < CM_MAX_STATIONARY_LEAVES) {
    list->leaves[list->count++] = static_cast<uint32_t>(~node);
  }
}

static void CM_TestStationaryLeaf(TraceWork* tw, const CollisionLeaf* leaf, TraceResult* result) {
  if (leaf->brushContents & tw->contents) {
    if (CM_TestLeafBrushes(tw, leaf, result)) {
      return;
    }
  }
  if (leaf->triangleContents & tw->contents) {
    CM_TestLeafTriangles(tw, leaf, result);
  }
}

static void CM_TestStationaryInWorld(TraceWork* tw, TraceResult* result) {
  // Nothing found later can add to a result that is already all solid.
  if (result->allSolid) {
    return;
  }
  const CollisionMap* map = CM_GetCollisionMap();
  // One unit of slack on every side, so that leaves just beside the shape are tested too.
  const float half[3] = {tw->walkHalf[0] + 1.0f, tw->walkHalf[1] + 1.0f, tw->walkHalf[2] + 1.0f};
  CmLeafList list;
  list.count = 0;
  CM_CollectBoxLeaves(map, 0, tw->start, half, &list);
  for (uint32_t i = 0; i < list.count && !result->allSolid; ++i) {
    CM_TestStationaryLeaf(tw, &map->leaves[list.leaves[i]], result);
  }
}

// Adds one model's hits to the result, which may already hold hits from earlier clips. The
// TraceWork must have been through its whole set-up.
void CM_ClipToModel(TraceWork* tw, TraceResult* result, uint32_t model) {
  tw->tree = CM_GetModelTree(model);
  // A trace of no length has no direction to sweep along, so it is tested in place, as is a trace
  // with the stationary option.
  if (tw->deltaLen != 0.0f && !result->optStationary) {
    if (model != 0) {
      // Inline models have no splitting planes of their own, just one leaf.
      CM_TraceThroughLeaf(tw, CM_GetModelLeaf(model), result);
    } else {
      const float p1[4] = {tw->start[0], tw->start[1], tw->start[2], 0.0f};
      // On a fresh result the end carries 1, so the fourth component of a cut point is its
      // fraction of the trace.
      const float p2[4] = {tw->end[0], tw->end[1], tw->end[2], result->fraction};
      CM_TraceThroughNode(tw, 0, p1, p2, result);
    }
  } else {
    // The position test runs with the point flag off, even for a shape of zero size.
    tw->isPoint = 0;
    if (model == 0) {
      CM_TestStationaryInWorld(tw, result);
    } else if (!result->allSolid) {
      CM_TestStationaryLeaf(tw, CM_GetModelLeaf(model), result);
    }
  }
  // The normal is still in the model's frame here; CM_ClipRotatedModel decides again once it has
  // turned it.
  if (!result->walkable && !result->startSolid) {
    result->walkable = result->normal[2] >= CM_WALKABLE_NORMAL_Z;
  }
}

// ---------------------------------------------------------------------------------------------

void CM_TraceWorld(TraceResult* result, const float* start, const float* end, const Bounds* shape,
                   uint32_t contents, const GlassFilter* glass, const TraceOptions* options) {
  // Clearing comes before the options are copied, or it would wipe them.
  CM_ClearTrace(result);
  if (options) {
    result->optStationary = options->stationary;
    result->optUprightCapsule = options->uprightCapsule;
    result->optParallelTriangles = options->parallelTriangles;
    // Leaves a miss with fraction 1 and the options in place, ready for later clips against
    // models.
    if (options->skipWorld) {
      return;
    }
  }
  CM_TraceShape(result, start, end, shape, 0, contents, glass);
  if (result->fraction > 1.0f) {
    result->fraction = 1.0f;
  }
}

// Does not clear the result, so several models can be clipped in turn and the nearest hit stays.
// An invalid model number leaves it as it was.
void CM_TraceShape(TraceResult* result, const float* start, const float* end, const Bounds* shape,
                   uint32_t model, uint32_t contents, const GlassFilter* glass) {
  if (!CM_IsValidInlineModel(model)) {
    return;
  }
  TraceWork tw;
  CM_InitTrace(&tw, start, end, shape, contents, glass);
  CM_ClipToModel(&tw, result, model);
}

// An exact test: 360 degrees is not zero and takes the rotated path.
static bool CM_AnglesZero(const float* angles) {
  return angles[0] == 0.0f && angles[1] == 0.0f && angles[2] == 0.0f;
}

// Dots the point with each axis row, which takes it from the world into the model's frame. The way
// back uses the columns.
static void CM_RotateIn(const Mat33 axis, const float* p, float* out) {
  for (int i = 0; i < 3; ++i) {
    out[i] = axis[i][0] * p[0] + axis[i][1] * p[1] + axis[i][2] * p[2];
  }
}

// Rotated start and end in the model's frame, shape offset applied.
static void CM_PointsToModelFrame(const float* start, const float* end, const Bounds* shape,
                                  const float* origin, const Mat33 axis, bool upright,
                                  float* outStart, float* outEnd) {
  const float* in[2] = {start, end};
  float* out[2] = {outStart, outEnd};
  for (int k = 0; k < 2; ++k) {
    float p[3];
    for (int a = 0; a < 3; ++a) {
      p[a] = in[k][a] + shape->centre[a] - origin[a];
    }
    // For an upright capsule it is the bottom of the shape that is turned about the model's
    // origin. The half height is taken off before the rotation and put back along the model's z,
    // so the capsule still stands on the turned point.
    if (upright) {
      p[2] -= shape->half[2];
    }
    CM_RotateIn(axis, p, out[k]);
    if (upright) {
      out[k][2] += shape->half[2];
    }
  }
}

static void CM_ClipRotatedModel(TraceResult* result, const float* start, const float* end,
                                const Bounds* shape, uint32_t model, uint32_t contents,
                                const float* origin, const float* angles,
                                const GlassFilter* glass) {
  Mat33 axis;
  Math_AnglesToAxis(angles, axis);
  float s[3], e[3];
  const bool upright = result->optUprightCapsule != 0;
  CM_PointsToModelFrame(start, end, shape, origin, axis, upright, s, e);
  // The centre went into the points before they were rotated. Left in the bounds, it would be
  // added a second time by CM_InitTraceBase.
  Bounds local = *shape;
  local.centre[0] = local.centre[1] = local.centre[2] = 0.0f;
  TraceWork tw;
  CM_InitTraceBase(&tw, s, e, &local, contents, glass);
  const float h = shape->half[2] - tw.radius;
  if (!upright) {
    // The world's up direction seen from the model, scaled to the half axis: the third column of
    // the rotation times h.
    float up[3] = {axis[0][2] * h, axis[1][2] * h, axis[2][2] * h};
    // A capsule is the same with its axis reversed, so the axis is kept pointing up.
    if (up[2] < 0.0f) {
      up[0] = -up[0];
      up[1] = -up[1];
      up[2] = -up[2];
    }
    for (int a = 0; a < 3; ++a) {
      tw.capsuleHalfAxis[a] = up[a];
      // A tilted axis reaches out on all three axes, so each bound grows by its absolute share.
      tw.sweptHalf[a] += std::fabs(up[a]);
      tw.capsuleBoundHalf[a] = std::fabs(up[a]) + tw.radius;
    }
  } else {
    CM_SetCapsule(&tw, shape);
  }
  CM_FinishInit(&tw, shape);
  // Only a hit nearer than this was made by the present model. An older normal is already in world
  // space and must not be turned again.
  const float before = result->fraction;
  CM_ClipToModel(&tw, result, model);
  if (result->fraction < before) {
    const float n[3] = {result->normal[0], result->normal[1], result->normal[2]};
    for (int a = 0; a < 3; ++a) {
      // Multiplying by the columns undoes CM_RotateIn.
      result->normal[a] = axis[0][a] * n[0] + axis[1][a] * n[1] + axis[2][a] * n[2];
    }
    if (!result->startSolid) {
      // What is a floor in the model's frame may be a wall in the world, so the slope is judged
      // again on the turned normal.
      result->walkable = result->normal[2] >= CM_WALKABLE_NORMAL_Z;
    }
  }
}

void CM_ClipTransformedModel(TraceResult* result, const float* start, const float* end,
                             const Bounds* shape, uint32_t model, uint32_t contents,
                             const float* origin, const float* angles, const GlassFilter* glass) {
  if (!CM_IsValidInlineModel(model)) {
    return;
  }
  if (!CM_AnglesZero(angles)) {
    CM_ClipRotatedModel(result, start, end, shape, model, contents, origin, angles, glass);
    return;
  }
  // Without rotation the two frames differ by a shift alone, and the normal needs no turning back.
  const float s[3] = {start[0] - origin[0], start[1] - origin[1], start[2] - origin[2]};
  const float e[3] = {end[0] - origin[0], end[1] - origin[1], end[2] - origin[2]};
  CM_TraceShape(result, s, e, shape, model, contents, glass);
}

// The same clip on a freshly cleared result. The skipWorld option is not read here.
void CM_TraceTransformedModel(TraceResult* result, const float* start, const float* end,
                              const Bounds* shape, uint32_t model, uint32_t contents,
                              const float* origin, const float* angles,
                              const TraceOptions* options, const GlassFilter* glass) {
  CM_ClearTrace(result);
  if (options) {
    result->optStationary = options->stationary;
    result->optUprightCapsule = options->uprightCapsule;
    result->optParallelTriangles = options->parallelTriangles;
  }
  CM_ClipTransformedModel(result, start, end, shape, model, contents, origin, angles, glass);
}

// ---------------------------------------------------------------------------------------------
// Sight traces.

static uint32_t CM_SightLeaf(TraceWork* tw, const CollisionLeaf* leaf, TraceResult* local) {
  const CollisionTree* tree = tw->tree;
  if (leaf->brushContents & tw->contents) {
    const uint32_t hit = CM_SightLeafBrushes(tw, leaf);
    if (hit) {
      return hit;
    }
  }
  if (leaf->triangleContents & tw->contents) {
    for (uint32_t e = 0; e < leaf->aabbCount; ++e) {
      CM_TraceAabbEntry(tw, leaf->firstAabb + e, local);
      // The scratch result starts at 1 and the walk ends at the first change, so any other value
      // means this entry was hit.
      if (local->fraction != 1.0f) {
        // World hits share one number range: brushes are 1 to brushCount and triangle entries
        // follow. With 500 brushes, entry 20 + 3 becomes 501 + 23 = 524, which
        // CM_GetSightHitBounds turns back into 23.
        return tree == &CM_GetCollisionMap()->worldTree
                   ? tree->brushCount + 1u + leaf->firstAabb + e
                   : CM_SIGHT_HIT_MODEL;
      }
    }
  }
  return 0;
}

// Walks like CM_TraceThroughNode but carries no fractions, because the first hit ends the whole
// walk and there is no nearest one to compare with.
static uint32_t CM_SightThroughNode(TraceWork* tw, int node, const float* p1In, const float* p2,
                                    TraceResult* local) {
  const CollisionMap* map = CM_GetCollisionMap();
  float p1[4] = {p1In[0], p1In[1], p1In[2], 0.0f};
  while (node >= 0) {
    const CollisionNode* n = &map->nodes[node];
    float d1, d2, offset;
    CM_PlaneDistances(tw, n->plane, p1, p2, &d1, &d2, &offset);
    if (std::min(d1, d2) >= offset) {
      node = n->children[0];
      continue;
    }
    if (std::max(d1, d2) <= -offset) {
      node = n->children[1];
      continue;
    }
    float f1, f2;
    const int nearSide = CM_SplitSegment(d1, d2, offset, &f1, &f2);
    float mid[4];
    CM_Lerp4(p1, p2, f1, mid);
    const uint32_t hit = CM_SightThroughNode(tw, n->children[nearSide], p1, mid, local);
    if (hit) {
      return hit;
    }
    CM_Lerp4(p1, p2, f2, p1);
    node = n->children[nearSide ^ 1];
  }
  return CM_SightLeaf(tw, &map->leaves[~node], local);
}

static uint32_t CM_SightInTraceWork(TraceWork* tw, uint32_t hint, uint32_t model) {
  TraceResult local;
  CM_ClearTrace(&local);
  tw->tree = CM_GetModelTree(model);
  // An inline model is tested through its one leaf, and the hint is not used.
  if (model != 0) {
    const CollisionLeaf* leaf = CM_GetModelLeaf(model);
    if (leaf->brushContents & tw->contents) {
      const uint32_t hit = CM_SightLeafBrushes(tw, leaf);
      if (hit) {
        return hit;
      }
    }
    if (leaf->triangleContents & tw->contents) {
      for (uint32_t e = 0; e < leaf->aabbCount; ++e) {
        CM_TraceAabbEntry(tw, leaf->firstAabb + e, &local);
        if (local.fraction != 1.0f) {
          return CM_SIGHT_HIT_MODEL;
        }
      }
    }
    return 0;
  }
  // A hint in the brush range names a world brush to try first. If it blocks, the whole tree walk
  // is saved; if not, the walk runs as usual.
  if (hint > 0 && hint <= tw->tree->brushCount) {
    const uint32_t hit = CM_SightBrush(tw, hint - 1);
    if (hit) {
      return hit;
    }
  }
  const float p1[4] = {tw->start[0], tw->start[1], tw->start[2], 0.0f};
  const float p2[4] = {tw->end[0], tw->end[1], tw->end[2], 0.0f};
  return CM_SightThroughNode(tw, 0, p1, p2, &local);
}

uint32_t CM_SightTrace(uint32_t hint, const float* start, const float* end, const Bounds* shape,
                       uint32_t model, uint32_t contents, const GlassFilter* glass) {
  // An invalid model blocks nothing, and 0 means a clear line.
  if (!CM_IsValidInlineModel(model)) {
    return 0;
  }
  TraceWork tw;
  CM_InitTrace(&tw, start, end, shape, contents, glass);
  return CM_SightInTraceWork(&tw, hint, model);
}

uint32_t CM_SightTransformedModel(uint32_t hint, const float* start, const float* end,
                                  const Bounds* shape, uint32_t model, uint32_t contents,
                                  const float* origin, const float* angles,
                                  const GlassFilter* glass) {
  float s[3], e[3];
  if (CM_AnglesZero(angles)) {
    for (int a = 0; a < 3; ++a) {
      s[a] = start[a] - origin[a];
      e[a] = end[a] - origin[a];
    }
  } else {
    Mat33 axis;
    Math_AnglesToAxis(angles, axis);
    float ps[3], pe[3];
    // The origin comes off before the rotation, since the model turns about its own origin.
    for (int a = 0; a < 3; ++a) {
      ps[a] = start[a] - origin[a];
      pe[a] = end[a] - origin[a];
    }
    CM_RotateIn(axis, ps, s);
    CM_RotateIn(axis, pe, e);
  }
  return CM_SightTrace(hint, s, e, shape, model, contents, glass);
}

// Decodes the numbers that CM_SightLeaf builds for the world. Zero and numbers past both ranges
// give empty bounds.
void CM_GetSightHitBounds(uint32_t hitId, Bounds* out) {
  const CollisionTree* world = &CM_GetCollisionMap()->worldTree;
  if (hitId == 0) {
    *out = Bounds{};
    return;
  }
  if (hitId - 1 < world->brushCount) {
    *out = world->brushBounds[hitId - 1];
    return;
  }
  const uint64_t aabb = uint64_t{hitId} - 1 - world->brushCount;
  if (aabb >= static_cast<uint64_t>(world->aabbCount)) {
    *out = Bounds{};
    return;
  }
  const CollisionAabb* a = &world->aabbs[aabb];
  for (int i = 0; i < 3; ++i) {
    out->centre[i] = a->centre[i];
    out->half[i] = a->half[i];
  }
}

// ---------------------------------------------------------------------------------------------

uint16_t Trace_GetEntityHitId(const TraceResult* result) {
  // Dynamic entities and glass keep numbers of their own kind in hitId, which must not be read as
  // entity numbers. They count as the world here.
  switch (result->hitType) {
    case TRACE_HIT_ENTITY:
      return result->hitId;
    case TRACE_HIT_DYNENT_MODEL:
    case TRACE_HIT_DYNENT_BRUSH:
    case TRACE_HIT_GLASS:
      return CM_ENTITY_WORLD;
    default:
      return CM_ENTITY_NONE;
  }
}

// 0 can stand for no glass because glass numbers start at 1.
uint16_t Trace_GetGlassHitId(const TraceResult* result) {
  return result->hitType == TRACE_HIT_GLASS ? result->hitId : 0;
}

// On 0xFFFF, meaning no dynamic entity, isBrush is left unwritten, so callers must look at the
// return value first.
uint16_t Trace_GetDynamicEntityHit(const TraceResult* result, int* isBrush) {
  if (result->hitType == TRACE_HIT_DYNENT_MODEL) {
    *isBrush = 0;
    return result->hitId;
  }
  if (result->hitType == TRACE_HIT_DYNENT_BRUSH) {
    *isBrush = 1;
    return result->hitId;
  }
  return 0xFFFF;
}
