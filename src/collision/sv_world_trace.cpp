/*
 * Answers traces, yes-or-no sight tests and point contents queries against the world and the
 * linked entities. The world is asked first, then a walk from node 1 of the area tree finds the
 * entities. Traces share one TraceResult: each clip may shorten its fraction, and that fraction in
 * turn culls what lies farther away. Sight walks keep no fraction and stop at the first blocker,
 * answered as a number that is zero when clear and negative for an entity. Shapes without size
 * take the point walks, which can test model parts; other shapes take the box walks. The detour
 * code at the end builds on the sight answers.
 */
#include "collision/sv_world_trace.h"

#include <algorithm>
#include <cmath>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "collision/cm_area.h"
#include "collision/cm_brush.h"
#include "collision/cm_capsule.h"
#include "collision/cm_load.h"
#include "collision/cm_local.h"
#include "collision/cm_staticmodel.h"
#include "collision/sv_world.h"
#include "core/math/math_quat.h"
#include "game/g_module.h"
#include "game/g_records.h"
#include "game/g_skeleton.h"
#include "server/server.h"
#include "server/sv_snapshot.h"

namespace {

constexpr int kNone = CM_ENTITY_NONE;
const float kNoAngles[3] = {0.0f, 0.0f, 0.0f};
const GlassFilter kGlass = {G_GlassIsSolid, nullptr};
// Hit boxes of a player-sized model: the box the point clip culls them by.
constexpr float kHitBoxCullLift = 20.0f;
const float kHitBoxCullHalf[3] = {64.0f, 64.0f, 52.0f};

const GameEntity* Entity(uint32_t entityNum) { return &g_sv.gentities[entityNum]; }

// The field holds the owner's entity number plus one, so that zero can mean no owner: 6 gives
// entity 5, and 0 gives -1.
int OwnerOf(const GameEntity* e) { return e->owner.number ? e->owner.number - 1 : -1; }

bool IsPointShape(const Bounds* shape) {
  return shape->half[0] + shape->half[1] + shape->half[2] == 0.0f;
}

// The part of a walk every clip and split reads: the caller's segment and shape (the collision
// routines add the shape's offset themselves) and the trace extents of the offset segment.
struct WalkBase {
  TraceWork tw;
  const float* start;
  const float* end;
  const Bounds* shape;
  uint32_t mask;
};

void InitWalk(WalkBase* w, const float* start, const float* end, const Bounds* shape,
              uint32_t mask) {
  CM_InitTrace(&w->tw, start, end, shape, mask, &kGlass);
  w->start = start;
  w->end = end;
  w->shape = shape;
  w->mask = mask;
}

void SegmentPoints(const WalkBase* w, float* p1, float* p2) {
  for (int i = 0; i < 3; ++i) {
    p1[i] = w->tw.start[i];
    p2[i] = w->tw.end[i];
  }
  // The fourth component is the fraction along the whole trace. CM_Lerp4 blends it with the
  // position, so every split point in the walks knows how far along the trace it lies.
  p1[3] = 0.0f;
  p2[3] = 1.0f;
}

// ---- model parts -------------------------------------------------------------------------

enum class PartMode { kNone, kCollision, kHitBoxes };

// Decides whether an entity is tested by its model or by its shape. Model parts need the caller's
// wish, one of the two flags and a DObj; hit boxes also need a part filter. The collision flag is
// looked at first, so it wins when both are set. With kNone the caller falls back to the entity's
// shape.
PartMode ModelPartMode(const GameEntity* e, bool useModelParts, const void* filter,
                       const DObj** obj) {
  if (!useModelParts || !(e->svFlags & (SVF_HITBOX_SQUARE | SVF_COLLISION_PARTS))) {
    return PartMode::kNone;
  }
  *obj = Com_GetServerDObjForEntity(e);
  if (!*obj) return PartMode::kNone;
  if (e->svFlags & SVF_COLLISION_PARTS) return PartMode::kCollision;
  return filter ? PartMode::kHitBoxes : PartMode::kNone;
}

struct PartQuery {
  const WalkBase* walk;
  const void* filter;
  const TraceOptions* options;
};

// Traces the entity's model parts in its own frame into the result when nearer; false when
// the parts were culled or missed.
bool TraceModelParts(const PartQuery* q, uint32_t entityNum, const GameEntity* e, const DObj* obj,
                     PartMode mode, TraceResult* result) {
  const WalkBase* w = q->walk;
  Bounds cull;
  if (mode == PartMode::kCollision) {
    // The cheapest test comes first: a model without matching contents costs neither the cull nor
    // a skeleton.
    if (!DObj_HasContents(obj, w->mask)) return false;
    const float r = DObj_GetRadius(obj);
    cull = {{e->currentOrigin[0], e->currentOrigin[1], e->currentOrigin[2]}, {r, r, r}};
  } else {
    cull = {{e->currentOrigin[0], e->currentOrigin[1], e->currentOrigin[2] + kHitBoxCullLift},
            {kHitBoxCullHalf[0], kHitBoxCullHalf[1], kHitBoxCullHalf[2]}};
  }
  // Passing the current fraction also drops models that lie beyond the nearest hit so far.
  if (CM_TraceCullsBounds(&w->tw, cull.centre, cull.half, result->fraction)) return false;
  // Posing the skeleton is left until the culls have passed, and it has to be done before the
  // parts are traced.
  G_CalcEntitySkeleton(e, nullptr);
  float start[3], end[3];
  // The segment is moved into the entity's frame once, so the parts need not be turned into the
  // world. It is the offset segment of the TraceWork, not the caller's own.
  CM_TransformPointToModel(w->tw.start, e->currentOrigin, e->currentAngles, start);
  CM_TransformPointToModel(w->tw.end, e->currentOrigin, e->currentAngles, end);
  DObjTrace part = {};
  // The local trace starts with the full length, not with the fraction reached so far, so its hit
  // still has to be compared with the result below.
  part.fraction = 1.0f;
  if (mode == PartMode::kCollision) {
    DObj_TraceCollisionSurfaces(obj, start, end, w->mask, &part);
  } else {
    SvArchivedPose pose;
    // An archived pose holds the first SV_HISTORY_BONES bones only.
    const bool archived = entityNum < MAX_GAME_CLIENTS && q->options && q->options->modelParts &&
                          SV_AllowArchivedPoses() && DObj_GetNumBones(obj) <= SV_HISTORY_BONES &&
                          SV_GetArchivedClientPose(entityNum, &pose);
    // Guards the cast below, which reads the archived bones as an array of DObjAnimMat; a
    // different size would shift every bone after the first.
    static_assert(sizeof(pose.bones[0]) == sizeof(DObjAnimMat));
    DObj_TraceHitBoxes(obj, start, end, static_cast<const uint8_t*>(q->filter), &part, archived,
                       archived ? reinterpret_cast<const DObjAnimMat*>(pose.bones) : nullptr);
  }
  // An equal fraction loses, so of two entities hit at the same distance the one tested first is
  // kept.
  if (!(part.fraction < result->fraction)) return false;
  result->fraction = part.fraction;
  result->surfaceFlags = part.surfaceFlags;
  result->partName = part.boneName;
  result->modelIndex = part.modelIndex;
  result->boneIndex = part.bone;
  result->partIndex = part.bone == DOBJ_NO_BONE ? 0xFF : static_cast<uint8_t>(part.partIndex);
  Mat33 axis;
  Math_AnglesToAxis(e->currentAngles, axis);
  for (int a = 0; a < 3; ++a) {
    // Turns the normal from the model's frame back into the world by summing the model's axes
    // weighted by its parts. If axis[0] is (0, 1, 0), a local normal of (1, 0, 0) becomes (0, 1,
    // 0).
    result->normal[a] =
        axis[0][a] * part.normal[0] + axis[1][a] * part.normal[1] + axis[2][a] * part.normal[2];
  }
  // Taken from the turned normal: a face that is level in the model may be steep in the world.
  result->walkable = result->normal[2] >= CM_WALKABLE_NORMAL_Z;
  return true;
}

// Call this after the clip has shortened the result: the flags are then those of the new hit, and
// the mark is added to them.
void MarkEntityHit(TraceResult* result, uint32_t entityNum, const GameEntity* e) {
  result->hitId = static_cast<uint16_t>(entityNum);
  result->hitType = TRACE_HIT_ENTITY;
  if (e->s.eFlags & SV_ENTITY_FLAG_MARK_HITS) result->surfaceFlags |= SURF_ENTITY_MARKED;
}

// Where a swept box goes at a node: wholly to one child, or split into the part that reaches
// the near child and the rest, which goes on into the far one.
struct BoxStep {
  int child;  // 0 or 1, or -1 for a split
  int nearSide;
  float f1, f2;
};

// Compares the segment with the node's plane, thickened by the box's half size and one unit. With
// a half size of 15 the offset is 16: distances 40 and 20 go wholly to child 0, while 40 and 10
// are split. For a split, f1 is where the near part ends and f2 where the far part begins.
BoxStep StepSweptBox(const AreaNode* node, const float* p1, const float* p2, float halfSize) {
  const float d1 = p1[node->axis] - node->dist;
  const float d2 = p2[node->axis] - node->dist;
  const float offset = halfSize + 1.0f;
  BoxStep step = {-1, 0, 0.0f, 0.0f};
  if (std::min(d1, d2) >= offset) {
    step.child = 0;
  } else if (std::max(d1, d2) <= -offset) {
    step.child = 1;
  } else {
    step.nearSide = CM_SplitSegment(d1, d2, offset, &step.f1, &step.f2);
  }
  return step;
}

// ---- swept box walk ----------------------------------------------------------------------

struct BoxTrace {
  WalkBase base;
  int passEntity;
  int passOwner;
  TraceResult* result;
  // The x, y extent of the whole sweep grown by the box and a unit: an entity wholly outside
  // it is culled at every fraction.
  float sweepLo[2];
  float sweepHi[2];
  const EntityLink* links;  // indexed by entity number
  const LinkAbsBox* absBoxes;
};

bool SV_SweepMisses(const BoxTrace* t, uint32_t entityNum) {
  const LinkAbsBox& b = t->absBoxes[entityNum];
  // Strict comparisons, so rectangles that just touch still get the full test. Height is left to
  // the bounds cull in SV_ClipToLinkedEntity.
  return b.hi[0] < t->sweepLo[0] || b.hi[1] < t->sweepLo[1] || b.lo[0] > t->sweepHi[0] || b.lo[1] > t->sweepHi[1];
}

void SV_ClipToLinkedEntity(BoxTrace* t, uint32_t entityNum) {
  const GameEntity* e = Entity(entityNum);
  const WalkBase* w = &t->base;
  if (!(e->contents & w->mask)) return;
  if (t->passEntity != kNone) {
    if (static_cast<int>(entityNum) == t->passEntity) return;
    const int owner = OwnerOf(e);
    // Passes over what the pass entity owns and what shares its owner. The test for owner >= 0 is
    // needed because no owner is -1 on both sides, and without it all unowned entities would count
    // as siblings.
    if (owner == t->passEntity || (owner >= 0 && owner == t->passOwner)) return;
  }
  float half[3];
  // Growing the entity's bounds by the size of the moving box lets the cull treat the trace as a
  // bare line.
  for (int i = 0; i < 3; ++i) half[i] = e->absBounds.half[i] + w->tw.size[i];
  TraceResult* result = t->result;
  if (CM_TraceCullsBounds(&w->tw, e->absBounds.centre, half, result->fraction)) return;
  const float before = result->fraction;
  if (e->shapeKind == SV_SHAPE_CAPSULE) {
    CM_ClipCapsule(result, w->start, w->end, w->shape, &e->box, e->contents, e->currentOrigin,
                   kNoAngles);
  } else if (e->shapeKind == SV_SHAPE_BRUSH_MODEL) {
    CM_ClipTransformedModel(result, w->start, w->end, w->shape, e->modelIndex, w->mask,
                            e->currentOrigin, e->currentAngles, &kGlass);
  } else {
    return;  // trigger volumes do not stop traces
  }
  // The clip routines work on the shared result directly, so a smaller fraction is the sign that
  // this entity was hit. Otherwise the result still belongs to an earlier hit and its id must
  // stay.
  if (result->fraction < before) MarkEntityHit(result, entityNum, e);
}

// Walks the tree from the given node with the piece of the trace from p1 to p2. The near child is
// handled by recursion and the far one by looping, with p1 moved forward in a private copy. Index
// 0 stands for no child and ends the loop.
void BoxWalk(BoxTrace* t, uint16_t index, const float* p1In, const float* p2) {
  const WalkBase* w = &t->base;
  float p1[4] = {p1In[0], p1In[1], p1In[2], p1In[3]};
  while (index) {
    const AreaNode* node = CM_GetAreaNode(index);
    // The node's masks stand for its whole subtree, so a mismatch ends this branch and not just
    // this node's list.
    if (!(node->contents & w->mask) || !(node->shapeContents & w->mask)) return;
    // Lists hold entity numbers + 1, all below the link count.
    for (uint16_t ref = node->head; ref; ref = t->links[ref - 1u].next) {
      if ((t->links[ref - 1u].shapeContents & w->mask) && !SV_SweepMisses(t, ref - 1u)) {
        SV_ClipToLinkedEntity(t, ref - 1u);
      }
    }
    const BoxStep step = StepSweptBox(node, p1, p2, w->tw.size[node->axis]);
    if (step.child >= 0) {
      index = node->child[step.child];
      continue;
    }
    // p1[3] is the fraction at which this piece begins. Once a hit lies at or before it, nothing
    // in either child can be nearer.
    if (p1[3] >= t->result->fraction) return;
    float mid[4];
    CM_Lerp4(p1, p2, step.f1, mid);
    // The near side goes first, so that a hit there can shorten the result before the far side is
    // looked at.
    BoxWalk(t, node->child[step.nearSide], p1, mid);
    // Moved only now, as the near call above needed the old start. A piece from fraction 0.5 to
    // 1.0 with f2 at 0.4 goes on from 0.7.
    CM_Lerp4(p1, p2, step.f2, p1);
    index = node->child[step.nearSide ^ 1];
  }
}

// ---- swept point walk --------------------------------------------------------------------

struct PointTrace {
  WalkBase base;
  PartQuery parts;
  bool useModelParts;
  const TraceSkip* skip;
  TraceResult* result;
};

bool SkippedByRules(const TraceSkip* s, uint32_t entityNum, const GameEntity* e) {
  // Without a pass entity none of the rules apply, whatever the flags say.
  if (!s || s->passEntity == kNone) return false;
  const int n = static_cast<int>(entityNum);
  const int owner = OwnerOf(e);
  if (s->skipPass && n == s->passEntity) return true;
  if (s->skipOwner && s->passOwner >= 0 && n == s->passOwner) return true;
  // The pass entity shares its own owner too, so it is left out here; whether it is skipped is up
  // to skipPass alone.
  if (s->skipSameOwner && s->passOwner >= 0 && owner == s->passOwner && n != s->passEntity) {
    return true;
  }
  if (s->skipOwned && owner == s->passEntity) return true;
  return s->skipTagChildren && e->tagLink && e->tagLink->parent &&
         e->tagLink->parent->s.number == s->passEntity;
}

void SV_ClipToLinkedEntityPoint(PointTrace* t, uint32_t entityNum) {
  const GameEntity* e = Entity(entityNum);
  const WalkBase* w = &t->base;
  if (!(e->contents & w->mask) || SkippedByRules(t->skip, entityNum, e)) return;
  TraceResult* result = t->result;
  const DObj* obj = nullptr;
  const PartMode mode = ModelPartMode(e, t->useModelParts, t->parts.filter, &obj);
  if (mode != PartMode::kNone) {
    // A miss on the parts is final: the entity's shape is not tried as a second chance.
    if (!TraceModelParts(&t->parts, entityNum, e, obj, mode, result)) return;
  } else {
    // Tested here and not in PointWalk, because the shape's contents mean nothing for an entity
    // that is hit by its model parts.
    if (!(CM_GetEntityLink(entityNum)->shapeContents & w->mask)) return;
    if (CM_TraceCullsBounds(&w->tw, e->absBounds.centre, e->absBounds.half, result->fraction)) {
      return;
    }
    const float before = result->fraction;
    if (e->shapeKind == SV_SHAPE_CAPSULE) {
      CM_ClipCapsule(result, w->start, w->end, w->shape, &e->box, e->contents, e->currentOrigin,
                     kNoAngles);
    } else if (e->shapeKind == SV_SHAPE_BRUSH_MODEL) {
      CM_ClipTransformedModel(result, w->start, w->end, w->shape, e->modelIndex, w->mask,
                              e->currentOrigin, e->currentAngles, &kGlass);
    }
    // Also the way out for shapes that neither branch above clips, such as trigger volumes: their
    // fraction is unchanged.
    if (!(result->fraction < before)) return;
    // An earlier hit on a model may have left its part fields in the shared result, so a shape hit
    // has to reset them.
    result->partIndex = 0xFF;
    result->partName = 0;
    result->modelIndex = 0;
    result->boneIndex = 0;
  }
  MarkEntityHit(result, entityNum, e);
  result->contents = e->contents;
}

void PointWalk(PointTrace* t, uint16_t index, const float* p1In, const float* p2) {
  const uint32_t mask = t->base.mask;
  float p1[4] = {p1In[0], p1In[1], p1In[2], p1In[3]};
  while (index) {
    const AreaNode* node = CM_GetAreaNode(index);
    if (!(node->contents & mask)) return;
    // The shape mask may prune only when model parts are off: a node whose shapes all mismatch can
    // still hold an entity whose parts would be hit.
    if (!t->useModelParts && !(node->shapeContents & mask)) return;
    for (uint16_t ref = node->head; ref; ref = CM_GetEntityLink(ref - 1u)->next) {
      SV_ClipToLinkedEntityPoint(t, ref - 1u);
    }
    const int axis = node->axis;
    const float d1 = p1[axis] - node->dist;
    const float d2 = p2[axis] - node->dist;
    // Not negative means both ends are on one side or one end lies on the plane. The smaller
    // distance then picks the child: 0 and 5 go to child 0, 0 and -5 to child 1.
    if (d1 * d2 >= 0.0f) {
      index = node->child[std::min(d1, d2) >= 0.0f ? 0 : 1];
      continue;
    }
    if (p1[3] >= t->result->fraction) return;
    float cross[4];
    // The signs differ here, so the divisor cannot be zero. Distances of 30 and -10 cross at 30 /
    // 40 = 0.75.
    CM_Lerp4(p1, p2, d1 / (d1 - d2), cross);
    const int nearSide = d2 >= 0.0f ? 1 : 0;
    PointWalk(t, node->child[nearSide], p1, cross);
    // A line has no width, so unlike in the box walk the far piece starts exactly where the near
    // one ended.
    for (int i = 0; i < 4; ++i) p1[i] = cross[i];
    index = node->child[nearSide ^ 1];
  }
}

// ---- sight -------------------------------------------------------------------------------

struct SightWalk {
  WalkBase base;
  PartQuery parts;
  bool useModelParts;
  int pass1;
  int pass2;
};

// The complement keeps entity answers apart from zero, which means clear, and from the world's
// answers: entity 0 gives -1 and entity 5 gives -6. SV_GetSightHitBounds undoes it.
int32_t EntityAnswer(uint32_t entityNum) { return ~static_cast<int32_t>(entityNum); }

// True when the shape blocks the segment. Trigger volumes count here, unlike in the traces;
// cylinders and discs do not block.
bool SV_SightEntityShape(const float* start, const float* end, const Bounds* shape,
                      uint32_t contents, const GameEntity* e) {
  switch (e->shapeKind) {
    case SV_SHAPE_CAPSULE:
      return (e->contents & contents) &&
             CM_SightCapsule(start, end, shape, &e->box, e->currentOrigin, kNoAngles);
    case SV_SHAPE_VOLUME:
      return CM_SegmentTouchesVolume(start, end, shape, e->modelIndex, contents, e->currentOrigin,
                                     e->currentAngles) != 0;
    case SV_SHAPE_BRUSH_MODEL:
      return CM_SightTransformedModel(0, start, end, shape, e->modelIndex, contents,
                                      e->currentOrigin, e->currentAngles, &kGlass) != 0;
    default:
      return false;
  }
}

bool SightExcludes(const SightWalk* w, uint32_t entityNum, const GameEntity* e) {
  if (!(e->contents & w->base.mask)) return true;
  const int n = static_cast<int>(entityNum);
  const int owner = OwnerOf(e);
  // Only direct ownership counts; entities that share an owner with a pass entity still block. A
  // pass number of -1 would match each unowned entity, as OwnerOf answers -1 for those.
  return n == w->pass1 || n == w->pass2 || owner == w->pass1 || owner == w->pass2;
}

int32_t SV_SightLinkedEntity(const SightWalk* w, uint32_t entityNum) {
  const GameEntity* e = Entity(entityNum);
  if (SightExcludes(w, entityNum, e)) return 0;
  const WalkBase* b = &w->base;
  return SV_SightEntityShape(b->start, b->end, b->shape, b->mask, e) ? EntityAnswer(entityNum) : 0;
}

int32_t SV_SightLinkedEntityPoint(const SightWalk* w, uint32_t entityNum) {
  const GameEntity* e = Entity(entityNum);
  if (SightExcludes(w, entityNum, e)) return 0;
  const DObj* obj = nullptr;
  const PartMode mode = ModelPartMode(e, w->useModelParts, w->parts.filter, &obj);
  bool blocked;
  if (mode != PartMode::kNone) {
    // A throwaway result: TraceModelParts reports into one, but sight needs just its yes or no.
    TraceResult local;
    CM_ClearTrace(&local);
    blocked = TraceModelParts(&w->parts, entityNum, e, obj, mode, &local);
  } else {
    const WalkBase* b = &w->base;
    blocked = SV_SightEntityShape(b->start, b->end, b->shape, b->mask, e);
  }
  return blocked ? EntityAnswer(entityNum) : 0;
}

// Same path as BoxWalk without the fraction test, since any blocker ends the search. The answer is
// therefore the first blocker met, which need not be the nearest one.
int32_t SightBoxWalk(const SightWalk* w, uint16_t index, const float* p1In, const float* p2) {
  const WalkBase* b = &w->base;
  float p1[4] = {p1In[0], p1In[1], p1In[2], p1In[3]};
  while (index) {
    const AreaNode* node = CM_GetAreaNode(index);
    if (!(node->contents & b->mask) || !(node->shapeContents & b->mask)) return 0;
    for (uint16_t ref = node->head; ref; ref = CM_GetEntityLink(ref - 1u)->next) {
      // Checked on the link, before the entity itself has to be read.
      if (!(CM_GetEntityLink(ref - 1u)->shapeContents & b->mask)) continue;
      if (const int32_t answer = SV_SightLinkedEntity(w, ref - 1u)) return answer;
    }
    const BoxStep step = StepSweptBox(node, p1, p2, b->tw.size[node->axis]);
    if (step.child >= 0) {
      index = node->child[step.child];
      continue;
    }
    float mid[4];
    CM_Lerp4(p1, p2, step.f1, mid);
    if (const int32_t answer = SightBoxWalk(w, node->child[step.nearSide], p1, mid)) return answer;
    CM_Lerp4(p1, p2, step.f2, p1);
    index = node->child[step.nearSide ^ 1];
  }
  return 0;
}

// Children first, then the node's own links.
int32_t SightPointWalk(const SightWalk* w, uint16_t index, const float* p1, const float* p2) {
  if (!index) return 0;
  const AreaNode* node = CM_GetAreaNode(index);
  const uint32_t mask = w->base.mask;
  if (!(node->contents & mask) || !(node->shapeContents & mask)) return 0;
  const int axis = node->axis;
  const float d1 = p1[axis] - node->dist;
  const float d2 = p2[axis] - node->dist;
  int32_t answer;
  if (d1 * d2 >= 0.0f) {
    answer = SightPointWalk(w, node->child[std::min(d1, d2) >= 0.0f ? 0 : 1], p1, p2);
  } else {
    float cross[4];
    CM_Lerp4(p1, p2, d1 / (d1 - d2), cross);
    const int nearSide = d2 >= 0.0f ? 1 : 0;
    answer = SightPointWalk(w, node->child[nearSide], p1, cross);
    // The far half is searched only if the near half was clear.
    if (!answer) answer = SightPointWalk(w, node->child[nearSide ^ 1], cross, p2);
  }
  if (answer) return answer;
  for (uint16_t ref = node->head; ref; ref = CM_GetEntityLink(ref - 1u)->next) {
    if (const int32_t hit = SV_SightLinkedEntityPoint(w, ref - 1u)) return hit;
  }
  return 0;
}

int32_t SightEntities(const float* start, const float* end, const Bounds* shape, int pass1,
                      int pass2, uint32_t contents, bool useModelParts, const void* filter) {
  SightWalk w = {};
  InitWalk(&w.base, start, end, shape, contents);
  // No trace options are handed over, so sight tests of hit boxes use the current pose and not an
  // archived one.
  w.parts = {&w.base, filter, nullptr};
  w.useModelParts = useModelParts;
  w.pass1 = pass1;
  w.pass2 = pass2;
  float p1[4], p2[4];
  SegmentPoints(&w.base, p1, p2);
  // Node 1 is the root of the area tree. The box walk has no use for model parts, so useModelParts
  // and the filter matter for point shapes alone.
  if (IsPointShape(shape)) return SightPointWalk(&w, 1, p1, p2);
  return SightBoxWalk(&w, 1, p1, p2);
}

bool SegmentClear(const float* start, const float* end, const Bounds* shape, int pass1,
                  int pass2, uint32_t contents) {
  // A hint of its own, so that testing a detour leaves the caller's answer about the original
  // obstacle alone.
  int32_t hint = 0;
  return SV_SightTrace(&hint, start, end, shape, pass1, pass2, contents) == 0;
}

bool CullsEntityBox(const GameEntity* e, const float* centre, const float* half) {
  for (int i = 0; i < 3; ++i) {
    // Boxes are apart as soon as one axis separates them. With half sizes of 10 and 16 and the
    // unit of margin, centres 28 apart are culled and centres 27 apart are not.
    if (std::fabs(e->absBounds.centre[i] - centre[i]) > half[i] + 1.0f + e->absBounds.half[i]) {
      return true;
    }
  }
  return false;
}

}  // namespace

void SV_SetupTraceSkip(TraceSkip* out, int passEntity) {
  *out = TraceSkip{};
  out->passEntity = static_cast<int16_t>(passEntity);
  out->passOwner = -1;
  // The range test comes before the entity is read. A pass number outside the array leaves the
  // owner at -1, so no owner rule can match.
  if (passEntity != kNone && g_sv.gentities && passEntity >= 0 && passEntity < MAX_GENTITIES) {
    out->passOwner = static_cast<int16_t>(OwnerOf(Entity(static_cast<uint32_t>(passEntity))));
  }
  // By default a trace passes through the entity itself, what it owns and what shares its owner.
  // It can still hit the entity's owner and the entities attached to its tags.
  out->skipPass = 1;
  out->skipOwner = 0;
  out->skipSameOwner = 1;
  out->skipOwned = 1;
  out->skipTagChildren = 0;
}

void SV_TraceLinkedEntitiesPoint(TraceResult* result, const float* start, const float* end,
                                 const Bounds* shape, const TraceSkip* skip, uint32_t contents,
                                 bool useModelParts, const void* partFilter,
                                 const TraceOptions* options) {
  if (!g_sv.gentities) return;
  PointTrace t = {};
  InitWalk(&t.base, start, end, shape, contents);
  // Points into t itself, so t must not be copied or moved while the walk runs.
  t.parts = {&t.base, partFilter, options};
  t.useModelParts = useModelParts;
  t.skip = skip;
  // The result must come in already filled: its fraction is the limit that entity hits have to
  // beat, and it is left as it was when nothing is nearer.
  t.result = result;
  float p1[4], p2[4];
  SegmentPoints(&t.base, p1, p2);
  PointWalk(&t, 1, p1, p2);
}

void SV_TraceLinkedEntitiesBox(TraceResult* result, const float* start, const float* end,
                               const Bounds* shape, const TraceSkip* skip, uint32_t contents) {
  if (!g_sv.gentities) return;
  BoxTrace t = {};
  InitWalk(&t.base, start, end, shape, contents);
  // The box walk takes just these two numbers and applies fixed rules; the flags in skip are read
  // by the point walk.
  t.passEntity = skip ? skip->passEntity : kNone;
  t.passOwner = skip ? skip->passOwner : -1;
  t.result = result;
  // The address of entity 0's link serves as the base of the array, which saves a call per link in
  // the walk.
  t.links = CM_GetEntityLink(0);
  t.absBoxes = CM_GetEntityLinkAbsBoxes();
  const TraceWork& tw = t.base.tw;
  for (int a = 0; a < 2; ++a) {
    // A sweep from x 100 to x 40 with a half size of 15 covers 24 to 116.
    t.sweepLo[a] = std::min(tw.start[a], tw.end[a]) - tw.size[a] - 1.0f;
    t.sweepHi[a] = std::max(tw.start[a], tw.end[a]) + tw.size[a] + 1.0f;
  }
  float p1[4], p2[4];
  SegmentPoints(&t.base, p1, p2);
  BoxWalk(&t, 1, p1, p2);
}

void SV_TraceWorldAndEntities(TraceResult* result, const float* start, const float* end,
                              const Bounds* shape, const TraceSkip* skip, uint32_t contents,
                              bool useModelParts, const void* partFilter, bool traceStaticModels,
                              const TraceOptions* options) {
  CM_TraceWorld(result, start, end, shape, contents, &kGlass, options);
  // The trace is stopped at its very start, so nothing can be nearer. The same test after the
  // static models saves the tree walk.
  if (result->fraction == 0.0f) return;
  // Shapes with size are tested against entity shapes only; static models, model parts and the
  // trace options are for point traces.
  if (!IsPointShape(shape)) {
    SV_TraceLinkedEntitiesBox(result, start, end, shape, skip, contents);
    return;
  }
  if (traceStaticModels) {
    float s[3], e[3];
    for (int i = 0; i < 3; ++i) {
      // CM_TraceStaticModels gets no shape, so its offset has to be added here; the other calls
      // take the shape and add it themselves.
      s[i] = start[i] + shape->centre[i];
      e[i] = end[i] + shape->centre[i];
    }
    CM_TraceStaticModels(result, s, e, contents);
    if (result->fraction == 0.0f) return;
  }
  SV_TraceLinkedEntitiesPoint(result, start, end, shape, skip, contents, useModelParts, partFilter,
                              options);
}

int32_t SV_SightTraceWorld(int32_t hint, const float* start, const float* end,
                           const Bounds* shape, uint32_t model, uint32_t contents) {
  return static_cast<int32_t>(
      CM_SightTrace(static_cast<uint32_t>(hint), start, end, shape, model, contents, &kGlass));
}

// The hint goes both ways: its old value is passed to the world test, and it comes back as the
// answer, 0 for a clear line. Entities are asked only if the world is clear, so a negative answer
// also says that the world did not block.
int32_t SV_SightTrace(int32_t* hint, const float* start, const float* end, const Bounds* shape,
                      int passEntity1, int passEntity2, uint32_t contents) {
  *hint = SV_SightTraceWorld(*hint, start, end, shape, 0, contents);
  if (*hint || !g_sv.gentities) return *hint;
  *hint = SightEntities(start, end, shape, passEntity1, passEntity2, contents, false, nullptr);
  return *hint;
}

int SV_IsPathClear(const float* start, const float* end, const Bounds* shape, int passEntity1,
                   int passEntity2, uint32_t contents, bool useModelParts,
                   const void* partFilter, bool testStaticModels) {
  if (SV_SightTraceWorld(0, start, end, shape, 0, contents)) return 0;
  if (testStaticModels) {
    float s[3], e[3];
    for (int i = 0; i < 3; ++i) {
      s[i] = start[i] + shape->centre[i];
      e[i] = end[i] + shape->centre[i];
    }
    // This call answers true for a clear line, the reverse of the sight tests around it. It gets
    // the line of the shape's centre without the half size.
    if (!CM_SightStaticModels(s, e, contents)) return 0;
  }
  if (!g_sv.gentities) return 1;
  return SightEntities(start, end, shape, passEntity1, passEntity2, contents, useModelParts,
                       partFilter) == 0;
}

int32_t SV_SightEntityBox(const float* start, const float* end, int entityNum, uint32_t contents) {
  // The number is used as an index straight away, so the caller must pass a valid one and the
  // entity array must be set.
  const GameEntity* e = Entity(static_cast<uint32_t>(entityNum));
  if (!(e->contents & contents)) return 0;
  float mid[3], half[3];
  for (int i = 0; i < 3; ++i) {
    // The box around the segment, for a cheap cull before the exact test: x from 0 to 100 gives
    // centre 50 and half size 50.
    mid[i] = (start[i] + end[i]) * 0.5f;
    half[i] = std::fabs(end[i] - start[i]) * 0.5f;
  }
  if (CullsEntityBox(e, mid, half)) return 0;
  const Bounds point = {};
  return SV_SightEntityShape(start, end, &point, contents, e) ? EntityAnswer(entityNum) : 0;
}

int32_t SV_SightEntitySweptBox(const float* start, const float* end, const Bounds* shape,
                               int entityNum, uint32_t contents) {
  const GameEntity* e = Entity(static_cast<uint32_t>(entityNum));
  if (!(e->contents & contents)) return 0;
  float centre[3], half[3];
  for (int i = 0; i < 3; ++i) {
    // The box around the whole sweep, with the shape's offset included. From 0 to 100 with a
    // centred half size of 15 it runs from -15 to 115, which is centre 50 and half size 65.
    const float lo = std::min(start[i], end[i]) + shape->centre[i] - shape->half[i];
    const float hi = std::max(start[i], end[i]) + shape->centre[i] + shape->half[i];
    centre[i] = (lo + hi) * 0.5f;
    half[i] = (hi - lo) * 0.5f;
  }
  if (CullsEntityBox(e, centre, half)) return 0;
  return SV_SightEntityShape(start, end, shape, contents, e) ? EntityAnswer(entityNum) : 0;
}

int SV_TraceHitsEntity(const float* start, const float* end, const Bounds* shape, int entityNum, uint32_t contents) {
  return SV_SightEntitySweptBox(start, end, shape, entityNum, contents) != 0;
}

void SV_GetSightHitBounds(int32_t hitId, Bounds* out) {
  if (hitId >= 0) {
    CM_GetSightHitBounds(static_cast<uint32_t>(hitId), out);
    return;
  }
  // Undoes EntityAnswer: -6 becomes 5. The remainder keeps the index inside the entity array.
  const GameEntity* e = Entity(static_cast<uint32_t>(~hitId) % MAX_GENTITIES);
  if (e->shapeKind != SV_SHAPE_BRUSH_MODEL) {
    *out = e->absBounds;
    return;
  }
  // A turned brush model's absolute bounds are blown up to a radius, so a tighter box is built
  // from the model's own bounds. Half sizes of 40 by 10 turned by 90 degrees give 10 by 40 here,
  // where the absolute bounds have about 42.2 both ways.
  Bounds model;
  CM_GetInlineModelBounds(e->modelIndex, &model);
  Mat33 axis;
  Math_AnglesToAxis(e->currentAngles, axis);
  for (int a = 0; a < 3; ++a) {
    out->centre[a] = e->currentOrigin[a];
    out->half[a] = 0.0f;
    for (int k = 0; k < 3; ++k) {
      out->centre[a] += axis[k][a] * model.centre[k];
      // Absolute values, because a half size must add up whichever way the axis points; the centre
      // above keeps its signs.
      out->half[a] += std::fabs(axis[k][a]) * model.half[k];
    }
  }
}

// Finds a point on each side of the obstacle through which a path could go around it, and how far
// each lies from the line. The line must have some horizontal length, since everything here is
// divided by it; SV_SightFraction turns vertical lines away first.
void CM_CalcDetourPoints(const float* start, const float* delta, const Bounds* bounds,
                         float minDist, float (*outPoints)[3], float* outDist) {
  const float length2D = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
  const float u[2] = {delta[0] / length2D, delta[1] / length2D};
  // The horizontal direction at right angles to the line: for u = (1, 0) it is (0, -1). Sideways
  // distances are measured along it and are negative on the other side.
  const float r[2] = {u[1], -u[0]};
  float lowest = 0.0f, highest = 0.0f;
  float low[2] = {0.0f, 0.0f}, high[2] = {0.0f, 0.0f};
  for (int corner = 0; corner < 4; ++corner) {
    const float x = bounds->centre[0] + ((corner & 1) ? 1.0f : -1.0f) * (bounds->half[0] + SV_DETOUR_WIDEN);
    const float y = bounds->centre[1] + ((corner & 2) ? 1.0f : -1.0f) * (bounds->half[1] + SV_DETOUR_WIDEN);
    const float side = (x - start[0]) * r[0] + (y - start[1]) * r[1];
    // The first corner sets both extremes. Starting from zero would be wrong for an obstacle whose
    // corners all lie on one side of the line.
    if (corner == 0 || side < lowest) {
      lowest = side;
      low[0] = x;
      low[1] = y;
    }
    if (corner == 0 || side > highest) {
      highest = side;
      high[0] = x;
      high[1] = y;
    }
  }
  // Pushed out sideways to at least minDist from the line.
  const float pushLow = std::min(0.0f, -minDist - lowest);
  const float pushHigh = std::max(0.0f, minDist - highest);
  const float* corners[2] = {low, high};
  const float pushes[2] = {pushLow, pushHigh};
  // These match the points after the push. For corners between 5 and 60 and a minDist of 20, the
  // low point moves by -25 to -20 and the high one stays at 60, so the distances are 20 and 60.
  outDist[0] = std::max(-lowest, minDist);
  outDist[1] = std::max(highest, minDist);
  const float slope = delta[2] / length2D;
  for (int k = 0; k < 2; ++k) {
    float* p = outPoints[k];
    p[0] = corners[k][0] + pushes[k] * r[0];
    p[1] = corners[k][1] + pushes[k] * r[1];
    // The height follows the original line at the same distance along it: a rise of 10 over a
    // length of 100 puts a point 50 along at 5 above the start.
    const float along = (p[0] - start[0]) * u[0] + (p[1] - start[1]) * u[1];
    p[2] = start[2] + along * slope;
  }
}

// Rates how open the line is: 1 when clear, 0 when blocked without a usable detour, and between
// them according to how far a detour has to swing out.
float SV_SightFraction(const float* start, const float* end, const Bounds* shape,
                       int passEntity1, int passEntity2, uint32_t contents) {
  int32_t hint = 0;
  if (!SV_SightTrace(&hint, start, end, shape, passEntity1, passEntity2, contents)) return 1.0f;
  const float delta[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  // A vertical line has no sideways direction to go around an obstacle by.
  if (delta[0] == 0.0f && delta[1] == 0.0f) return 0.0f;
  Bounds obstacle;
  // The hint now names the blocker, from either the world or an entity, and this call tells the
  // two apart by its sign.
  SV_GetSightHitBounds(hint, &obstacle);
  float points[2][3], dist[2];
  CM_CalcDetourPoints(start, delta, &obstacle, SV_DETOUR_MIN_DIST, points, dist);
  for (int k = 0; k < 2; ++k) {
    // Both legs of the detour must be clear for the same shape and pass entities. The low side is
    // tried first, and the first side that works decides the answer.
    if (dist[k] <= SV_DETOUR_MAX_DIST &&
        SegmentClear(start, points[k], shape, passEntity1, passEntity2, contents) &&
        SegmentClear(points[k], end, shape, passEntity1, passEntity2, contents)) {
      // Stays within 0 to 1: CM_CalcDetourPoints makes no distance smaller than the minimum, and
      // the test above rejects those over the maximum. A distance halfway between the two gives
      // 0.5.
      return 1.0f - (dist[k] - SV_DETOUR_MIN_DIST) / (SV_DETOUR_MAX_DIST - SV_DETOUR_MIN_DIST);
    }
  }
  return 0.0f;
}

float Trace_DetourFraction(const float* start, const float* end, const Bounds* box, uint32_t contents) {
  // No entity is exempt here, so one that stands at either end of the line can block it.
  return SV_SightFraction(start, end, box, ENTITYNUM_NONE, ENTITYNUM_NONE, contents);
}

uint32_t SV_PointContents(const float* point, int skipEntity, uint32_t contentMask) {
  uint32_t contents = CM_PointContentsOfModel(0, point);
  if (g_sv.gentities) {
    const Bounds box = {{point[0], point[1], point[2]}, {0.0f, 0.0f, 0.0f}};
    // Has room for every entity, so the area query cannot run out of space.
    uint16_t list[MAX_GENTITIES];
    // Asks for all contents, because the caller's mask is applied once at the end to the world's
    // and the entities' bits together.
    const int count = CM_AreaEntities(&box, list, MAX_GENTITIES, 0xFFFFFFFFu);
    for (int i = 0; i < count; ++i) {
      if (list[i] == skipEntity) continue;
      const GameEntity* e = Entity(list[i]);
      float local[3];
      // The contents tests of volumes and brush models work in the model's own frame, so the point
      // is moved there, as the traces do with their segments.
      CM_TransformPointToModel(point, e->currentOrigin, e->currentAngles, local);
      if (e->shapeKind == SV_SHAPE_CAPSULE) {
        contents |= CM_PointInCapsule(&e->box, e->contents, local);
      } else if (e->shapeKind == SV_SHAPE_VOLUME) {
        contents |= CM_PointContentsInVolume(e->modelIndex, local);
      } else if (e->shapeKind == SV_SHAPE_BRUSH_MODEL) {
        contents |= CM_PointContentsOfModel(e->modelIndex, local);
      }
    }
  }
  return contents & contentMask;
}
