/*
 * Runs point traces against the world's placed static models. One recursive walk over the
 * bounding-volume tree serves three queries: the trace keeps the nearest hit, the sight query
 * stops at the first model that blocks, and the third stops at the first model whose bounds are
 * not culled. Points go into a model's own frame for the surface test, and the normal of a hit
 * comes back to the world. The current layer is shared by all threads and read anew for each
 * layered model met.
 */
#include "collision/cm_staticmodel.h"

#include <atomic>
#include <cmath>

#include "anim/xmodel_collision.h"
#include "collision/cm_local.h"

// Written by the client game's frame, read by traces on any thread: a trace may see the old
// or the new layer during the change.
static std::atomic<uint32_t> s_staticModelLayer{0};

// Relaxed order is enough because no other data is published along with the number.
void CM_SetStaticModelLayer(uint32_t layer) {
  s_staticModelLayer.store(layer, std::memory_order_relaxed);
}

uint32_t CM_GetStaticModelLayer() { return s_staticModelLayer.load(std::memory_order_relaxed); }

// The model must share a content bit with the query. Layer 0 collides on every layer; a model with
// layer 2 collides only while the current layer is 2.
static bool CM_StaticModelCollides(const StaticModel* sm, uint32_t contents) {
  if (!(XModel_GetContents(sm->model) & contents)) {
    return false;
  }
  return sm->layer == 0 || sm->layer == CM_GetStaticModelLayer();
}

static void CM_ToModelFrame(const StaticModel* sm, const float* p, float* out) {
  const float d[3] = {p[0] - sm->origin[0], p[1] - sm->origin[1], p[2] - sm->origin[2]};
  // Aᵀ (p - origin).
  for (int i = 0; i < 3; ++i) {
    out[i] = sm->axis[0][i] * d[0] + sm->axis[1][i] * d[1] + sm->axis[2][i] * d[2];
  }
}

enum CmStaticQuery { SMQ_TRACE, SMQ_SIGHT, SMQ_FIRST };

// State of one walk. The points stay in world space, tw serves the bounds culls, and result is
// null for the sight and first queries.
struct CmStaticWalk {
  CmStaticQuery query;
  const CollisionTree* tree;
  TraceWork tw;
  TraceResult* result;
  const float* start;
  const float* end;
  uint32_t contents;
};

// Trace: accumulates. Sight: answers whether the model blocks.
static bool CM_TraceStaticModel(CmStaticWalk* w, const StaticModel* sm) {
  float s[3], e[3];
  CM_ToModelFrame(sm, w->start, s);
  CM_ToModelFrame(sm, w->end, e);
  if (w->query == SMQ_SIGHT) {
    // A scratch result, since a sight query has none of its own to write to.
    TraceResult local;
    CM_ClearTrace(&local);
    return XModel_Trace(sm->model, &local, s, e, w->contents) >= 0;
  }
  // The result carries over from model to model. The fraction needs no conversion, as it is the
  // same along the segment in both frames; only the normal does.
  if (XModel_Trace(sm->model, w->result, s, e, w->contents) < 0) {
    return false;
  }
  TraceResult* r = w->result;
  r->hitType = TRACE_HIT_ENTITY;
  r->hitId = CM_ENTITY_WORLD;
  // Back by A, the inverse of the Aᵀ that took the points into the model's frame.
  float n[3];
  for (int i = 0; i < 3; ++i) {
    n[i] = sm->axis[i][0] * r->normal[0] + sm->axis[i][1] * r->normal[1] +
           sm->axis[i][2] * r->normal[2];
  }
  float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A zero normal is divided by 1 and stays zero instead of turning into NaN.
  if (len == 0.0f) {
    len = 1.0f;
  }
  r->normal[0] = n[0] / len;
  r->normal[1] = n[1] / len;
  r->normal[2] = n[2] / len;
  return true;
}

// Answers -1 to go on; otherwise the query's answer (sight 0 blocked, first the model index).
static int CM_WalkStaticNode(CmStaticWalk* w, uint32_t index) {
  const StaticModelTree* smt = &w->tree->staticModelTree;
  const StaticModelNode* node = &smt->nodes[index];
  // One field serves two uses. Below refLimit it is the first model's index; from refLimit on it
  // is the first child node plus refLimit. With a limit of 100, 103 means children from node 3.
  if (node->firstRef < smt->refLimit) {
    for (uint32_t k = 0; k < node->refCount; ++k) {
      const uint32_t m = node->firstRef + k;
      const StaticModel* sm = &w->tree->staticModels[m];
      if (!CM_StaticModelCollides(sm, w->contents) ||
          CM_TraceCullsBounds(&w->tw, sm->bounds.centre, sm->bounds.half,
                              w->query == SMQ_TRACE ? w->result->fraction : 1.0f)) {
        continue;
      }
      // Answered on the bounds alone; the model's surfaces are not tested.
      if (w->query == SMQ_FIRST) {
        return static_cast<int>(m);
      }
      // A trace goes on after a hit, because a later model may be nearer. Its culls then use the
      // shortened fraction.
      if (CM_TraceStaticModel(w, sm) && w->query == SMQ_SIGHT) {
        return 0;
      }
    }
    return -1;
  }
  for (uint32_t k = 0; k < node->refCount; ++k) {
    const uint32_t child = node->firstRef - smt->refLimit + k;
    const StaticModelNode* cn = &smt->nodes[child];
    if (CM_TraceCullsBounds(&w->tw, cn->bounds.centre, cn->bounds.half,
                            w->query == SMQ_TRACE ? w->result->fraction : 1.0f)) {
      continue;
    }
    const int answer = CM_WalkStaticNode(w, child);
    if (answer >= 0) {
      return answer;
    }
  }
  return -1;
}

// The result is written by the trace query only.
static int CM_WalkStaticModels(CmStaticQuery query, const float* start, const float* end,
                               uint32_t contents, TraceResult* result) {
  CmStaticWalk w{};
  w.query = query;
  w.result = result;
  w.start = start;
  w.end = end;
  w.contents = contents;
  w.tree = &CM_GetCollisionMap()->worldTree;
  if (!w.tree->staticModelTree.nodeCount) {
    return -1;
  }
  // Zero bounds make the shape a point. The root's own bounds are not tested, only those of its
  // children.
  const Bounds point = {};
  CM_InitTrace(&w.tw, w.start, w.end, &point, w.contents, nullptr);
  return CM_WalkStaticNode(&w, 0);
}

void CM_TraceStaticModels(TraceResult* result, const float* start, const float* end,
                          uint32_t contents) {
  CM_WalkStaticModels(SMQ_TRACE, start, end, contents, result);
}

// Gives 1 for a clear line and 0 for a blocked one.
int CM_SightStaticModels(const float* start, const float* end, uint32_t contents) {
  return CM_WalkStaticModels(SMQ_SIGHT, start, end, contents, nullptr) == 0 ? 0 : 1;
}

// The points a and b are the ends of the walked segment. The answer is the model's index, or -1
// for none.
int CM_FirstStaticModelInBox(const float* a, const float* b, uint32_t contents) {
  return CM_WalkStaticModels(SMQ_FIRST, a, b, contents, nullptr);
}
