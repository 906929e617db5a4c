// The client game's traces. The world part is the collision map's; the entity part walks the
// client link tree along the segment, near side first, and stops once the result's fraction is
// 0. Entities are tested by their brush model, their packed box (as the server's capsule) or,
// with the model flag, their model's collision surfaces or hit parts.

#include "cgame/entities/cg_trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/glass/cg_glass_states.h"
#include "collision/cm_brush.h"
#include "collision/cm_capsule.h"
#include "collision/cm_load.h"
#include "collision/cm_staticmodel.h"
#include "collision/cm_trace.h"
#include "collision/sv_world_trace.h"
#include "core/math/math_quat.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr int kLocal = 0;  // the traces without a local client number walk the first one's tree
const float kNoAngles[3] = {0.0f, 0.0f, 0.0f};
// The client's filter: a brush of the glass is solid while its state says so.
bool IsBrushSolid(uint32_t brush) { return CG_IsBrushModelSolid(brush); }
const GlassFilter kGlass = {IsBrushSolid, nullptr};
constexpr int32_t CG_EFLAG_BRUSH_NOT_SOLID = 0x1;
constexpr int32_t CG_EFLAG_MARK_HITS = 0x10;
constexpr uint8_t CG_NO_BONE = 255;

bool IsPoint(const Bounds* b) { return b->half[0] == 0.0f && b->half[1] == 0.0f && b->half[2] == 0.0f; }

bool IsCharacter(uint8_t eType) { return eType == ET_PLAYER || eType == ET_AGENT; }

// Slab test of the segment p1 + t (p2 - p1), t in [0, maxT], against a box grown by grow.
bool SegmentTouchesBox(const float* p1, const float* p2, const float* centre, const float* half, const float* grow,
                       float maxT) {
  float lo = 0.0f, hi = maxT;
  for (int i = 0; i < 3; i++) {
    const float h = half[i] + grow[i];
    const float d = p2[i] - p1[i];
    const float a = centre[i] - h - p1[i], b = centre[i] + h - p1[i];
    if (d == 0.0f) {
      if (a > 0.0f || b < 0.0f) return false;
      continue;
    }
    float t0 = a / d, t1 = b / d;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  return true;
}

// What one walk asks: the segment (moved by the shape's centre), the shape's half extents as
// the entity pass widens them, and a visit for each linked entity.
struct Walk {
  float start[3];
  float end[3];
  float half[3];
  float inverseDelta[3];  // 1 / (end - start) on each axis, 0 where the segment keeps it
  bool point;
  int skip;
  uint32_t mask;
  const EntityTreeNode* nodes;
  const EntityTreeLink* links;
  // Returns true to stop the walk.
  bool (*visit)(Walk* w, int entityNum);
  const float* stopFraction;  // the walk ends once this reaches 0; null: never
  void* context;
};

// Side 0 the greater child, 1 the lesser.
uint16_t ChildOn(const EntityTreeNode& node, int side) { return side == 0 ? node.childGreater : node.childLesser; }

// The first local client's arrays.
void TreeArrays(const EntityTreeNode** nodes, const EntityTreeLink** links) {
  CG_GetEntityTreeArrays(nodes, links);
  *nodes += kLocal * CG_ENTITY_TREE_NODES;
  *links += kLocal * CG_ENTITY_TREE_ENTITIES;
}

// Whether the walk's segment (t in [0, 1]) meets every slab a[i] <= t (end - start)[i] <= b[i]
// of the first `axes` axes, a and b measured from the segment's start. Inlined: the walk asks it
// of every entity of every node it passes.
[[gnu::always_inline]] inline bool CrossesSlabs(const Walk* w, const float* a, const float* b, int axes) {
  float lo = 0.0f, hi = 1.0f;
  for (int i = 0; i < axes; i++) {
    if (w->start[i] == w->end[i]) {
      if (a[i] > 0.0f || b[i] < 0.0f) return false;
      continue;
    }
    float t0 = a[i] * w->inverseDelta[i], t1 = b[i] * w->inverseDelta[i];
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  return true;
}

// The x-y box the tree keeps in the link record the walk reads for the list answers most
// entities off the segment before any visit looks at their other records: every visit wants
// only entities whose link cube the segment reaches, and that cube's x-y extent is this box.
// Widened by a unit, its rounding never refuses one the exact tests would take.
bool MissesTreeBox(const Walk* w, const EntityTreeLink& link) {
  constexpr float kMargin = 1.0f;
  float a[2], b[2];
  for (int i = 0; i < 2; i++) {
    const float grow = w->half[i] + kMargin;
    a[i] = link.mins[i] - grow - w->start[i];
    b[i] = link.maxs[i] + grow - w->start[i];
  }
  return !CrossesSlabs(w, a, b, 2);
}

// Whether the walk's segment, widened by its shape, reaches the cube the entity is linked with;
// whatever the entity's shapes are, they lie inside it (it is linked again whenever it moves).
// The slab test of SegmentTouchesBox with the walk's inverse deltas: every entity the walk's
// x-y test lets through is asked this.
bool ReachesLinkCube(const Walk* w, int n) {
  const Bounds* cube = CG_GetEntityLinkBounds(kLocal, n);
  if (!cube) return false;
  float a[3], b[3];
  for (int i = 0; i < 3; i++) {
    const float h = cube->half[i] + w->half[i];
    a[i] = cube->centre[i] - h - w->start[i];
    b[i] = cube->centre[i] + h - w->start[i];
  }
  return CrossesSlabs(w, a, b, 3);
}

bool WalkNode(Walk* w, uint16_t index, const float* p1In, const float* p2) {
  float p1[4] = {p1In[0], p1In[1], p1In[2], p1In[3]};
  while (index) {
    const EntityTreeNode* node = &w->nodes[index];
    for (uint16_t ref = node->head; ref; ref = w->links[ref - 1].next) {
      const int n = ref - 1;
      if (n == w->skip || MissesTreeBox(w, w->links[n])) continue;
      if (w->visit(w, n)) return true;
      if (w->stopFraction && *w->stopFraction == 0.0f) return true;
    }
    if (!node->childGreater && !node->childLesser) return false;
    const int axis = node->axis;
    const float d1 = p1[axis] - node->split, d2 = p2[axis] - node->split;
    const float offset = w->half[axis];
    if (std::min(d1, d2) > offset) {
      index = node->childGreater;
      continue;
    }
    if (std::max(d1, d2) < -offset) {
      index = node->childLesser;
      continue;
    }
    if (w->stopFraction && p1[3] >= *w->stopFraction) return false;
    const float diff = d2 - d1;
    if (std::fabs(diff) <= 1e-6f) {
      // Along the plane: both sides see the whole piece.
      if (WalkNode(w, node->childGreater, p1, p2)) return true;
      index = node->childLesser;
      continue;
    }
    const int nearSide = d1 >= 0.0f ? 0 : 1;
    const float s = nearSide == 0 ? d1 : -d1;
    const float f1 = std::min((s + offset) / std::fabs(diff), 1.0f);
    const float f2 = std::max((s - offset) / std::fabs(diff), 0.0f);
    float mid[4];
    for (int i = 0; i < 4; i++) mid[i] = p1[i] + f1 * (p2[i] - p1[i]);
    if (WalkNode(w, ChildOn(*node, nearSide), p1, mid)) return true;
    for (int i = 0; i < 4; i++) p1[i] = p1[i] + f2 * (p2[i] - p1[i]);
    index = ChildOn(*node, nearSide ^ 1);
  }
  return false;
}

void RunWalk(Walk* w) {
  TreeArrays(&w->nodes, &w->links);
  const float p1[4] = {w->start[0], w->start[1], w->start[2], 0.0f};
  const float p2[4] = {w->end[0], w->end[1], w->end[2], 1.0f};
  WalkNode(w, 1, p1, p2);
}

void InitWalk(Walk* w, const float* start, const float* end, const Bounds* bounds, int skip, uint32_t mask) {
  *w = {};
  const Bounds none{};
  if (!bounds) bounds = &none;
  w->point = IsPoint(bounds);
  for (int i = 0; i < 3; i++) {
    w->start[i] = start[i] + bounds->centre[i];
    w->end[i] = end[i] + bounds->centre[i];
    w->half[i] = w->point ? 0.0f : bounds->half[i] + 1.0f;
    const float d = w->end[i] - w->start[i];
    w->inverseDelta[i] = d != 0.0f ? 1.0f / d : 0.0f;
  }
  w->skip = skip;
  w->mask = mask;
}

// The trace of one walk.
struct TraceWalk {
  TraceResult* result;
  const float* start;  // the caller's, not moved by the shape's centre
  const float* end;
  const Bounds* shape;
  bool modelFlag;
  bool poseFlag;
  const uint8_t* hitParts;
};

void NoteEntityHit(TraceResult* result, int n, const ClientEntity* cent, uint32_t contents) {
  result->hitType = TRACE_HIT_ENTITY;
  result->hitId = static_cast<uint16_t>(n);
  result->contents = contents;
  if (cent->currentState.eFlags & CG_EFLAG_MARK_HITS) result->surfaceFlags |= CG_SURF_ENTITY_MARKED;
  result->walkable = result->normal[2] >= CM_WALKABLE_NORMAL_Z;
}

// The model entities' test: collision surfaces, or hit parts of a player or agent, in the
// entity's own frame.
bool TraceModel(const Walk* w, const TraceWalk* t, const ClientEntity* cent, DObj* obj, TraceResult* out) {
  const uint8_t eType = cent->currentState.eType;
  const bool parts = t->hitParts && IsCharacter(eType);
  if (!parts && !DObj_HasContents(obj, w->mask)) return false;
  const float r = DObj_GetRadius(obj);
  const float cube[3] = {r, r, r};
  if (!SegmentTouchesBox(w->start, w->end, cent->lerpOrigin, cube, w->half, out->fraction)) return false;
  if (t->poseFlag) {
    CG_CalcEntitySkeletonLocked(obj, cent, nullptr);
  } else if (!DObj_GetSkelMatrices(obj)) {
    return false;
  }
  float s[3], e[3];
  CM_TransformPointToModel(w->start, cent->lerpOrigin, cent->lerpAngles, s);
  CM_TransformPointToModel(w->end, cent->lerpOrigin, cent->lerpAngles, e);
  DObjTrace hit{};
  hit.fraction = 1.0f;
  DObj_Lock(obj);
  if (parts) {
    DObj_TraceHitBoxes(obj, s, e, t->hitParts, &hit, false, nullptr);
  } else if (DObj_GetTree(obj)) {
    DObj_TraceCollisionSurfaces(obj, s, e, w->mask, &hit);
  } else {
    DObj_TraceBaseCollisionSurfaces(obj, s, e, w->mask, &hit);
  }
  DObj_Unlock(obj);
  if (!(hit.fraction < out->fraction)) return false;
  Mat33 axis;
  Math_AnglesToAxis(cent->lerpAngles, axis);
  out->fraction = hit.fraction;
  out->surfaceFlags = hit.surfaceFlags;
  for (int a = 0; a < 3; a++) out->normal[a] = axis[0][a] * hit.normal[0] + axis[1][a] * hit.normal[1] + axis[2][a] * hit.normal[2];
  out->partName = hit.boneName;
  out->modelIndex = hit.modelIndex;
  out->boneIndex = hit.bone;
  out->partIndex = hit.bone == CG_NO_BONE ? 0xFF : static_cast<uint8_t>(hit.partIndex);
  return true;
}

// A brush or packed-box entity clipped into the result; true when it came nearer. swept: whether
// the shape's clip ran (its box test let it).
bool ClipShape(const Walk* w, const TraceWalk* t, const ClientEntity* cent, TraceResult* out,
               bool* swept = nullptr) {
  const EntityState& es = cent->currentState;
  Bounds box;
  if (!CG_GetEntityShape(kLocal, es.number, &box)) return false;
  const float before = out->fraction;
  const uint32_t packed = static_cast<uint32_t>(es.esMember13) & CG_PACKED_BOX_BRUSH;
  if (packed == CG_PACKED_BOX_BRUSH) {
    Bounds placed = box;
    for (int i = 0; i < 3; i++) placed.centre[i] += cent->lerpOrigin[i];
    const float r = std::sqrt(box.half[0] * box.half[0] + box.half[1] * box.half[1] + box.half[2] * box.half[2]) +
                    std::sqrt(box.centre[0] * box.centre[0] + box.centre[1] * box.centre[1] + box.centre[2] * box.centre[2]);
    const float cube[3] = {r, r, r};
    if (!SegmentTouchesBox(w->start, w->end, cent->lerpOrigin, cube, w->half, out->fraction)) return false;
    CM_ClipTransformedModel(out, t->start, t->end, t->shape, CG_EntityBrushModel(es), w->mask, cent->lerpOrigin,
                            cent->lerpAngles, &kGlass);
  } else {
    float centre[3];
    for (int i = 0; i < 3; i++) centre[i] = cent->lerpOrigin[i] + box.centre[i];
    if (!SegmentTouchesBox(w->start, w->end, centre, box.half, w->half, out->fraction)) return false;
    if (swept) *swept = true;
    CM_ClipCapsule(out, t->start, t->end, t->shape, &box, CG_EntityTraceContents(kLocal, es.number), cent->lerpOrigin,
                   kNoAngles);
  }
  if (!(out->fraction < before)) return false;
  out->partIndex = 0xFF;
  out->partName = 0;
  out->modelIndex = 0;
  out->boneIndex = 0;
  return true;
}

// The trace's test of one entity the walk reached.
void TraceEntity(const Walk* w, const TraceWalk* t, int n, const ClientEntity* cent) {
  TraceResult* out = t->result;
  const uint32_t packed = static_cast<uint32_t>(cent->currentState.esMember13) & CG_PACKED_BOX_BRUSH;
  if (packed) {
    const uint32_t contents = CG_EntityTraceContents(kLocal, n);
    if (!(contents & w->mask)) return;
    if (ClipShape(w, t, cent, out)) NoteEntityHit(out, n, cent, contents);
    return;
  }
  DObj* obj = CG_EntityModelInstance(kLocal, n);
  if (!obj || !t->modelFlag) return;
  if (TraceModel(w, t, cent, obj, out)) NoteEntityHit(out, n, cent, w->mask);
}

bool VisitTrace(Walk* w, int n) {
  if (!ReachesLinkCube(w, n)) return false;
  const ClientEntity* cent = CG_GetClientEntity(kLocal, n);
  if (!cent) return false;
  TraceEntity(w, static_cast<const TraceWalk*>(w->context), n, cent);
  return false;
}

void CG_TraceEntitiesInTree(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int skip,
                   uint32_t mask, bool modelFlag, const uint8_t* hitParts, bool poseFlag) {
  const Bounds none{};
  if (!bounds) bounds = &none;
  Walk w;
  InitWalk(&w, start, end, bounds, skip, mask);
  TraceWalk t = {result, start, end, bounds, modelFlag, poseFlag, hitParts};
  w.visit = VisitTrace;
  w.stopFraction = &result->fraction;
  w.context = &t;
  RunWalk(&w);
}

// ---- sight -------------------------------------------------------------------------------

struct SightWalkState {
  const float* start;
  const float* end;
  const Bounds* shape;
  int blocker;
};

// Whether entity n blocks the sight of the segment, once the walk reached it (its link cube).
bool SightBlockedBy(const Walk* w, const SightWalkState* s, int n, const ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  const uint32_t packed = static_cast<uint32_t>(es.esMember13) & CG_PACKED_BOX_BRUSH;
  if (packed) {
    if (!(CG_EntityTraceContents(kLocal, n) & w->mask)) return false;
    Bounds box;
    if (!CG_GetEntityShape(kLocal, n, &box)) return false;
    if (packed == CG_PACKED_BOX_BRUSH) {
      return CM_SightTransformedModel(0, s->start, s->end, s->shape, CG_EntityBrushModel(es), w->mask,
                                      cent->lerpOrigin, cent->lerpAngles, &kGlass) != 0;
    }
    return CM_SightCapsule(s->start, s->end, s->shape, &box, cent->lerpOrigin, kNoAngles) != 0;
  }
  if (DObj* obj = CG_EntityModelInstance(kLocal, n)) {
    TraceResult local;
    CM_ClearTrace(&local);
    TraceWalk t = {&local, s->start, s->end, s->shape, true, true, nullptr};
    return TraceModel(w, &t, cent, obj, &local) && local.fraction < 1.0f;
  }
  return false;
}

bool VisitSight(Walk* w, int n) {
  SightWalkState* s = static_cast<SightWalkState*>(w->context);
  if (!ReachesLinkCube(w, n)) return false;
  const ClientEntity* cent = CG_GetClientEntity(kLocal, n);
  if (!cent) return false;
  if (!SightBlockedBy(w, s, n, cent)) return false;
  s->blocker = n;
  return true;
}

// The sight walk and the entity trace of one point segment in one walk. Until the sight's first
// blocker is found the walk runs as the sight walk would (no pruning), so the blocker is the one
// that walk stops at; from then on it runs as the trace's walk. Pruning only ever skips entities
// that cannot come strictly nearer, so the trace's answer is the trace walk's.
struct SightAndTraceState {
  SightWalkState sight;
  TraceWalk trace;
  int target;  // the entity the segment ends on: no obstacle to either answer
};

bool VisitSightAndTrace(Walk* w, int n) {
  SightAndTraceState* st = static_cast<SightAndTraceState*>(w->context);
  if (n == st->target) return false;
  if (!ReachesLinkCube(w, n)) return false;
  const ClientEntity* cent = CG_GetClientEntity(kLocal, n);
  if (!cent) return false;
  TraceResult* out = st->trace.result;
  if (st->sight.blocker < 0) {
    const uint32_t packed = static_cast<uint32_t>(cent->currentState.esMember13) & CG_PACKED_BOX_BRUSH;
    DObj* obj = packed ? nullptr : CG_EntityModelInstance(kLocal, n);
    if (obj && out->fraction == 1.0f) {
      // Nothing hit yet: the trace's model test is the sight's, and one run answers both.
      if (TraceModel(w, &st->trace, cent, obj, out)) {
        NoteEntityHit(out, n, cent, w->mask);
        if (out->fraction < 1.0f) {
          st->sight.blocker = n;
          w->stopFraction = &out->fraction;
        }
      }
      return false;
    }
    if (packed && packed != CG_PACKED_BOX_BRUSH && out->fraction == 1.0f) {
      // A capsule's sweep decides by the fraction alone, so from an untouched fraction the
      // trace's clip is the sight's sweep: a hit is the blocker, a miss no blocker. When the
      // clip's box test skipped the sweep, the sight sweeps as it would have.
      const uint32_t contents = CG_EntityTraceContents(kLocal, n);
      if (!(contents & w->mask)) return false;
      bool swept = false;
      if (ClipShape(w, &st->trace, cent, out, &swept)) {
        NoteEntityHit(out, n, cent, contents);
      } else if (swept || !SightBlockedBy(w, &st->sight, n, cent)) {
        return false;
      }
      st->sight.blocker = n;
      w->stopFraction = &out->fraction;
      return false;
    }
    if (SightBlockedBy(w, &st->sight, n, cent)) {
      st->sight.blocker = n;
      w->stopFraction = &out->fraction;
    }
  }
  TraceEntity(w, &st->trace, n, cent);
  return false;
}

// ---- queued traces -----------------------------------------------------------------------

enum CgTraceJobForm : uint8_t { CG_JOB_POINT, CG_JOB_MODEL, CG_JOB_TO_ENTITY };

struct CgTraceJob {
  CgTraceHandle* handle;
  TraceResult* result;
  int32_t localClient;
  int32_t time;
  float start[3];
  float end[3];
  uint32_t mask;
  int32_t skip;
  int32_t target;
  uint8_t form;
};
// The worker queue copies whole records of its own size.
constexpr size_t CG_TRACE_JOB_RECORD_SIZE = 368;
static_assert(sizeof(CgTraceJob) <= CG_TRACE_JOB_RECORD_SIZE, "a trace job fits the worker queue's record");

thread_local CgTraceHandle* t_waitHandle;

bool TraceHandleDone() { return t_waitHandle->state.load(std::memory_order_acquire) == CG_TRACE_DONE; }

void WaitForHandle(CgTraceHandle* handle) {
  CgTraceHandle* outer = t_waitHandle;
  t_waitHandle = handle;
  R_ProcessWorkerCmdsUntil(TraceHandleDone, 1);
  t_waitHandle = outer;
}

void QueueJob(CgTraceHandle* handle, TraceResult* result, int localClient, const float* start, const float* end,
              int target, int skip, uint32_t mask, CgTraceJobForm form) {
  if (handle->state.load(std::memory_order_acquire) == CG_TRACE_QUEUED) WaitForHandle(handle);
  CgTraceJob job{};
  job.handle = handle;
  job.result = result;
  job.localClient = localClient;
  if (const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient)) job.time = cg->time;
  memcpy(job.start, start, sizeof(job.start));
  if (end) memcpy(job.end, end, sizeof(job.end));
  job.mask = mask;
  job.skip = skip;
  job.target = target;
  job.form = form;
  handle->result = result;
  handle->state.store(CG_TRACE_QUEUED, std::memory_order_release);
  alignas(16) uint8_t record[CG_TRACE_JOB_RECORD_SIZE] = {};
  memcpy(record, &job, sizeof(job));
  R_AddWorkerCmd(form == CG_JOB_TO_ENTITY ? WRKCMD_TRACE_TO_ENTITY : WRKCMD_TRACE, record);
}

}  // namespace

void CG_TraceWorldAndEntities(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                              int skipEntity, uint32_t mask, bool modelFlag, bool extraPass, const void*,
                              const uint8_t* hitParts, bool poseFlag, bool, const TraceOptions* worldOptions) {
  const Bounds none{};
  if (!bounds) bounds = &none;
  CM_TraceWorld(result, start, end, bounds, mask, &kGlass, worldOptions);
  if (result->fraction == 0.0f) return;
  if (IsPoint(bounds) && extraPass) {
    float s[3], e[3];
    for (int i = 0; i < 3; i++) {
      s[i] = start[i] + bounds->centre[i];
      e[i] = end[i] + bounds->centre[i];
    }
    CM_TraceStaticModels(result, s, e, mask);
    if (result->fraction == 0.0f) return;
  }
  CG_TraceEntitiesInTree(result, start, end, bounds, skipEntity, mask, modelFlag, hitParts, poseFlag);
}

void CG_TraceBox(TraceResult* result, const float* start, const float* end, const Bounds* box, uint16_t skipEntity,
                 uint32_t contentMask, uint32_t extra) {
  // Movement fills only the second byte of its extra record, as for the server's traces:
  // prediction must meet the world as the server's movement does.
  TraceOptions options = {};
  options.uprightCapsule = static_cast<uint8_t>(extra >> 8);
  CG_TraceWorldAndEntities(result, start, end, box, skipEntity, contentMask, false, false, nullptr, nullptr, true,
                           true, &options);
}

void CG_TraceBoxWithParts(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                          int skipEntity, uint32_t mask, const void* partList) {
  CG_TraceWorldAndEntities(result, start, end, bounds, skipEntity, mask, false, false, partList, nullptr, true, false);
}

void CG_TracePoint(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t mask) {
  CG_TraceWorldAndEntities(result, start, end, nullptr, skipEntity, mask, true, true, nullptr, nullptr, true, true);
}

void CG_TraceWithParts(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int skipEntity,
                       uint32_t mask, const uint8_t* hitParts) {
  CG_TraceWorldAndEntities(result, start, end, bounds, skipEntity, mask, true, true, nullptr, hitParts, true, false);
}

void CG_TracePointNoPose(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t mask) {
  CG_TraceWorldAndEntities(result, start, end, nullptr, skipEntity, mask, true, true, nullptr, nullptr, false, true);
}

void CG_TracePointFiltered(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t mask,
                           bool filterFlag) {
  CG_TraceWorldAndEntities(result, start, end, nullptr, skipEntity, mask, true, true, nullptr, nullptr, true,
                           filterFlag);
}

void CG_TraceStaticWorld(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                         uint32_t mask, const void*) {
  const Bounds none{};
  CM_TraceWorld(result, start, end, bounds ? bounds : &none, mask, &kGlass, nullptr);
}

int CG_FirstHitOfSight(int32_t sight) {
  if (sight == 0) return 0;
  // Entities answer as their number + 1, the world as its own positive id.
  return sight > 0 ? sight : (~sight) + 1;
}

int CG_TraceFirstHit(int, const float* start, const float* end, const Bounds* bounds, int skipEntity, uint32_t mask) {
  return CG_FirstHitOfSight(CG_TraceSight(start, end, bounds, skipEntity, mask));
}

int CG_TraceFirstHit(int localClient, const float* start, const float* end, uint32_t contents) {
  return CG_TraceFirstHit(localClient, start, end, nullptr, CG_ENTITY_NONE, contents);
}

int32_t CG_TraceSight(const float* start, const float* end, const Bounds* bounds, int skipEntity, uint32_t mask,
                      bool* worldBlocked) {
  const Bounds none{};
  if (!bounds) bounds = &none;
  const uint32_t world = CM_SightTrace(0, start, end, bounds, 0, mask, &kGlass);
  if (worldBlocked) *worldBlocked = world != 0;
  // An inline model's answer (all ones) would read as entity 0: world answers stay positive.
  if (world) return static_cast<int32_t>(world & 0x7FFFFFFF);
  Walk w;
  InitWalk(&w, start, end, bounds, skipEntity, mask);
  SightWalkState s = {start, end, bounds, -1};
  w.visit = VisitSight;
  w.context = &s;
  RunWalk(&w);
  return s.blocker >= 0 ? ~s.blocker : 0;
}

int32_t CG_TraceSightAndEntities(TraceResult* result, const float* start, const float* end, int skipEntity,
                                 uint32_t mask, bool* worldBlocked, int targetEntity, int hint) {
  CM_ClearTrace(result);
  const Bounds none{};
  const uint32_t worldHint = hint > 0 ? static_cast<uint32_t>(hint) : 0;
  const uint32_t world = CM_SightTrace(worldHint, start, end, &none, 0, mask, &kGlass);
  *worldBlocked = world != 0;
  if (world) return static_cast<int32_t>(world & 0x7FFFFFFF);
  Walk w;
  InitWalk(&w, start, end, &none, skipEntity, mask);
  SightAndTraceState st = {{start, end, &none, -1}, {result, start, end, &none, true, true, nullptr}, targetEntity};
  w.visit = VisitSightAndTrace;
  w.context = &st;
  RunWalk(&w);
  return st.sight.blocker >= 0 ? ~st.sight.blocker : 0;
}

float CG_SightVisibilityFraction(const float* start, const float* end, const Bounds* bounds, int skipEntity,
                                 uint32_t mask) {
  const int32_t hit = CG_TraceSight(start, end, bounds, skipEntity, mask);
  if (hit == 0) return 1.0f;
  Bounds obstacle;
  const Bounds* linked = hit < 0 ? CG_GetEntityLinkBounds(kLocal, ~hit) : nullptr;
  if (linked) {
    obstacle = *linked;
  } else if (hit < 0) {
    return 0.0f;
  } else {
    CM_GetSightHitBounds(static_cast<uint32_t>(hit), &obstacle);
  }
  const float delta[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  if (delta[0] == 0.0f && delta[1] == 0.0f) return 0.0f;  // a vertical sight has no side to go round
  float points[2][3], dist[2];
  CM_CalcDetourPoints(start, delta, &obstacle, CG_DETOUR_MARGIN, points, dist);
  for (int k = 0; k < 2; k++) {
    if (dist[k] <= CG_DETOUR_MAX && CG_TraceSight(start, points[k], bounds, skipEntity, mask) == 0 &&
        CG_TraceSight(points[k], end, bounds, skipEntity, mask) == 0) {
      return 1.0f - (dist[k] - CG_DETOUR_MARGIN) / (CG_DETOUR_MAX - CG_DETOUR_MARGIN);
    }
  }
  return 0.0f;
}

namespace {

struct BoundsWalkState {
  int found;
};

bool VisitBounds(Walk* w, int n) {
  BoundsWalkState* s = static_cast<BoundsWalkState*>(w->context);
  const Bounds* linked = CG_GetEntityLinkBounds(kLocal, n);
  if (!linked || !(CG_EntityTraceContents(kLocal, n) & w->mask)) return false;
  const Bounds& box = *linked;
  if (!SegmentTouchesBox(w->start, w->end, box.centre, box.half, w->half, 1.0f)) return false;
  s->found = n;
  return true;
}

struct BoxQueryState {
  const float* mins;
  const float* maxs;
  uint16_t* list;
  int count;
  int max;
};

bool VisitBox(Walk* w, int n) {
  BoxQueryState* q = static_cast<BoxQueryState*>(w->context);
  const Bounds* linked = CG_GetEntityLinkBounds(kLocal, n);
  if (!linked) return false;
  const Bounds& box = *linked;
  for (int i = 0; i < 3; i++) {
    if (box.centre[i] + box.half[i] <= q->mins[i] || box.centre[i] - box.half[i] >= q->maxs[i]) return false;
  }
  if (!(CG_EntityTraceContents(kLocal, n) & w->mask)) return false;
  q->list[q->count++] = static_cast<uint16_t>(n);
  return q->count >= q->max;
}

// The box goes down to each child it reaches: both when it straddles the split. True once the
// list is full.
bool BoxQueryNode(Walk* w, uint16_t index) {
  const BoxQueryState* q = static_cast<const BoxQueryState*>(w->context);
  while (index) {
    const EntityTreeNode* node = &w->nodes[index];
    for (uint16_t ref = node->head; ref; ref = w->links[ref - 1].next) {
      if (VisitBox(w, ref - 1)) return true;
    }
    const int axis = node->axis;
    if (q->mins[axis] > node->split) {
      index = node->childGreater;
    } else if (q->maxs[axis] < node->split) {
      index = node->childLesser;
    } else {
      if (BoxQueryNode(w, node->childGreater)) return true;
      index = node->childLesser;
    }
  }
  return false;
}

}  // namespace

int CG_TraceEntityBounds(const float* start, const float* end, int skipEntity, uint32_t mask) {
  Walk w;
  InitWalk(&w, start, end, nullptr, skipEntity, mask);
  BoundsWalkState s = {-1};
  w.visit = VisitBounds;
  w.context = &s;
  RunWalk(&w);
  return s.found;
}

void CG_TraceEntitiesOnly(TraceResult* result, const float* start, const float* end, int skipEntity, uint32_t mask) {
  CM_ClearTrace(result);
  CG_TraceEntitiesInTree(result, start, end, nullptr, skipEntity, mask, true, nullptr, true);
}

int CG_EntitiesInBox(const Bounds* box, uint16_t* list, int maxCount, uint32_t mask) {
  if (maxCount <= 0) return 0;
  float mins[3], maxs[3];
  for (int i = 0; i < 3; i++) {
    mins[i] = box->centre[i] - box->half[i];
    maxs[i] = box->centre[i] + box->half[i];
  }
  BoxQueryState q = {mins, maxs, list, 0, maxCount};
  Walk w{};
  TreeArrays(&w.nodes, &w.links);
  w.skip = CG_ENTITY_NONE;
  w.mask = mask;
  w.context = &q;
  BoxQueryNode(&w, 1);
  return q.count;
}

bool CG_GetEntityTagPosition(int localClient, int modelIndex, const float* offset, int entityNum, uint32_t tag,
                             float* outPosition) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return false;
  if (!tag) {
    memcpy(outPosition, cent->lerpOrigin, 3 * sizeof(float));
    return true;
  }
  DObj* obj = CG_EntityModelInstance(localClient, entityNum);
  if (!obj || modelIndex < 0 || modelIndex >= DObj_GetNumModels(obj)) return false;
  // The lookup's cache starts at "search": "known missing" would answer without looking.
  uint8_t bone = DOBJ_NO_START_BONE;
  if (!DObj_GetBoneIndex(obj, tag, &bone) || bone == CG_NO_BONE) return false;
  DObj_Lock(obj);
  const DObjAnimMat* skel = DObj_GetSkelMatrices(obj);
  bool found = false;
  if (skel && bone < DObj_GetNumBones(obj) && DObj_IsBoneCalculated(obj, bone)) {
    for (int i = 0; i < 3; i++) outPosition[i] = skel[bone].trans[i] + (offset ? offset[i] : 0.0f);
    found = true;
  }
  DObj_Unlock(obj);
  return found;
}

bool CG_IsBrushModelSolid(uint32_t brushModel) { return CG_IsGlassSolid(brushModel); }

uint32_t CG_EntityTraceContents(int localClient, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return 0;
  const EntityState& es = cent->currentState;
  const uint32_t packed = static_cast<uint32_t>(es.esMember13) & CG_PACKED_BOX_BRUSH;
  if (packed == CG_PACKED_BOX_BRUSH) {
    if (es.eFlags & CG_EFLAG_BRUSH_NOT_SOLID) return 0;
    return CM_GetInlineModelContents(CG_EntityBrushModel(es));
  }
  if (packed) return IsCharacter(es.eType) ? CG_CONTENTS_CHARACTER : 1u;
  // A model answers each mask itself: every bit may be its.
  return CG_EntityModelInstance(localClient, entityNum) ? 0xFFFFFFFFu : 0u;
}

void CG_QueueTrace(CgTraceHandle* handle, TraceResult* result, int localClient, const float* start, const float* end,
                   int skipEntity, uint32_t mask) {
  QueueJob(handle, result, localClient, start, end, -1, skipEntity, mask, CG_JOB_POINT);
}

void CG_QueueModelTrace(CgTraceHandle* handle, TraceResult* result, int localClient, const float* start,
                        const float* end, int skipEntity, uint32_t mask) {
  QueueJob(handle, result, localClient, start, end, -1, skipEntity, mask, CG_JOB_MODEL);
}

void CG_QueueTraceToEntity(CgTraceHandle* handle, TraceResult* result, int localClient, const float* start,
                           int targetEntity, int skipEntity, uint32_t mask) {
  QueueJob(handle, result, localClient, start, nullptr, targetEntity, skipEntity, mask, CG_JOB_TO_ENTITY);
}

void CG_WaitForTrace(CgTraceHandle* handle) {
  if (handle->state.load(std::memory_order_acquire) != CG_TRACE_DONE) WaitForHandle(handle);
}

void CG_DeferredTraceJob(const void* record) {
  CgTraceJob job;
  memcpy(&job, record, sizeof(job));
  TraceResult result;
  CM_ClearTrace(&result);
  float end[3] = {job.end[0], job.end[1], job.end[2]};
  bool reachable = true;
  if (job.form == CG_JOB_TO_ENTITY) reachable = CG_ResolveTraceEndEntity(static_cast<int16_t>(job.target), end);
  if (!reachable) {
    result.fraction = 0.0f;
  } else {
    // The worker never poses a model: it reads the skeletons the main thread computed.
    CG_TraceWorldAndEntities(&result, job.start, end, nullptr, job.skip, job.mask, job.form == CG_JOB_MODEL, true,
                             nullptr, nullptr, false, true);
    // A trace to an entity ends on it: the target itself is no obstacle.
    if (job.form == CG_JOB_TO_ENTITY && result.hitType == TRACE_HIT_ENTITY && result.hitId == job.target) {
      CM_ClearTrace(&result);
    }
  }
  *job.result = result;
  job.handle->state.store(CG_TRACE_DONE, std::memory_order_release);
}

float CG_TraceFraction(const float* start, const float* end, const Bounds* shape, uint16_t skipEntity,
                       uint32_t contents) {
  TraceResult result;
  CM_ClearTrace(&result);
  CG_TraceWorldAndEntities(&result, start, end, shape, skipEntity, contents, false, false, nullptr, nullptr, false,
                           true);
  return result.fraction;
}

void CG_PointTrace(TraceResult* result, const float* start, const float* end, uint16_t skipEntity,
                   uint32_t contents) {
  CG_TracePoint(result, start, end, skipEntity, contents);
}

void CG_ClipTraceToEntities(const TraceJobRequest* request, TraceResult* result) {
  CG_TraceEntitiesInTree(result, request->start, request->end, &request->shape, CG_ENTITY_NONE, request->contents, true,
                nullptr, false);
}

bool CG_ResolveTraceEndEntity(int16_t entity, float* outEnd) {
  const ClientEntity* cent = CG_GetClientEntity(kLocal, entity);
  if (!cent || !(cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT)) return false;
  memcpy(outEnd, cent->lerpOrigin, 3 * sizeof(float));
  return true;
}
