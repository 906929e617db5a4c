/*
 * Keeps a short queue of packed hit bytes per local client and, once a frame, turns each into an
 * effect on the surface of hand 0's model. Applying unpacks a byte into a point and a side around
 * the current view, traces a segment through that point against the hand, and places the effect
 * where the trace ends. The view state and the hand's pose therefore have to be this frame's
 * before the hits are applied. Applying empties the queue even when nothing could be played.
 */
#include "cgame/weapons/cg_view_model_hits.h"

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_player_queries.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_media.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_view_model.h"
#include "collision/cm_brush.h"
#include "core/math/math_quat.h"

namespace {

struct CgViewModelHits {
  uint8_t packed[CG_MAX_VIEW_MODEL_HITS];
  int count;
};

CgViewModelHits s_hits[CG_MAX_LOCAL_CLIENTS];

bool ValidClient(int localClientNum) { return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS; }

// The hand's surfaces along start..end (world), in the hand's own frame as the model traces
// read them; the hit's fraction and its normal turned back into the world.
bool TraceHand(const CgViewModelHand& hand, const float* start, const float* end, float* fraction, float* normal) {
  DObj* obj = hand.dobj;
  CG_CalcEntitySkeletonLocked(obj, nullptr, nullptr);
  float s[3], e[3];
  // Both ends go through the same rigid transform, so the fraction found in the model's frame
  // holds for the world segment too; only the normal has to be turned back.
  CM_TransformPointToModel(start, hand.pose.origin, hand.pose.angles, s);
  CM_TransformPointToModel(end, hand.pose.origin, hand.pose.angles, e);
  DObjTrace hit{};
  hit.fraction = 1.0f;
  DObj_Lock(obj);
  if (DObj_GetTree(obj)) {
    DObj_TraceCollisionSurfaces(obj, s, e, CG_VIEW_MODEL_HIT_CONTENTS, &hit);
  } else {
    DObj_TraceBaseCollisionSurfaces(obj, s, e, CG_VIEW_MODEL_HIT_CONTENTS, &hit);
  }
  DObj_Unlock(obj);
  // A fraction still at the preset 1 is a miss, and the negated test also turns away a NaN. On a
  // miss neither output is written.
  if (!(hit.fraction < 1.0f)) return false;
  Mat33 axis;
  Math_AnglesToAxis(hand.pose.angles, axis);
  for (int a = 0; a < 3; a++) {
    normal[a] = axis[0][a] * hit.normal[0] + axis[1][a] * hit.normal[1] + axis[2][a] * hit.normal[2];
  }
  *fraction = hit.fraction;
  return true;
}

}  // namespace

void CG_UnpackViewModelHit(int localClientNum, const PlayerState*, uint8_t packed, float* outPosition,
                           float* outNormal) {
  float offset[3];
  int front = 0;
  BG_UnpackOffset(packed, offset, &front);
  const CgViewState* view = CG_GetViewState(localClientNum);
  for (int a = 0; a < 3; a++) {
    outPosition[a] = view->origin[a] + view->axis[0][a] * offset[0] + view->axis[1][a] * offset[1] +
                     view->axis[2][a] * offset[2];
    // Only offset[0] counts here: its sign picks the side, and its size scales the segment
    // CG_ApplyViewModelHits builds.
    outNormal[a] = view->axis[0][a] * offset[0];
  }
}

bool CG_QueueViewModelHit(int localClientNum, uint8_t packed) {
  if (!ValidClient(localClientNum)) return false;
  CgViewModelHits& q = s_hits[localClientNum];
  if (q.count < 0) q.count = 0;
  if (q.count >= CG_MAX_VIEW_MODEL_HITS) return false;
  q.packed[q.count++] = packed;
  return true;
}

void CG_ApplyViewModelHits(int localClientNum) {
  if (!ValidClient(localClientNum)) return;
  CgViewModelHits& q = s_hits[localClientNum];
  const CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const CgViewModelHand* hand = vm ? &vm->hands[0] : nullptr;
  if (hand && hand->dobj && DObj_HasContents(hand->dobj, CG_VIEW_MODEL_HIT_CONTENTS)) {
    const EffectDef* effect = CG_GetMedia()->fleshEffects[CG_MEDIA_VIEW_MODEL_HIT];
    for (int i = 0; i < q.count && i < CG_MAX_VIEW_MODEL_HITS; i++) {
      float point[3], side[3];
      CG_UnpackViewModelHit(localClientNum, nullptr, q.packed[i], point, side);
      float start[3], end[3];
      for (int a = 0; a < 3; a++) {
        // The segment starts on the side the hit came from, so a surface facing that side is met
        // first. With a side of length 1 it is 200 units long: a fraction of 0.45 lands 10 units
        // before the point, and the lift then adds 0.5 along the surface normal.
        start[a] = point[a] + side[a] * CG_VIEW_MODEL_HIT_REACH;
        end[a] = point[a] - side[a] * CG_VIEW_MODEL_HIT_REACH;
      }
      float fraction = 1.0f, normal[3];
      if (!TraceHand(*hand, start, end, &fraction, normal) || !effect) continue;
      float at[3];
      for (int a = 0; a < 3; a++) at[a] = start[a] + (end[a] - start[a]) * fraction + normal[a] * CG_VIEW_MODEL_HIT_LIFT;
      CG_PlayEffectAlongDir(localClientNum, effect, at, normal);
    }
  }
  q.count = 0;
}

// A hit queued in a frame that drew no view (the last of a level, one before a restart) is not
// played on the next round's weapon.
void CG_ResetViewModelTraces(int localClientNum) {
  if (ValidClient(localClientNum)) s_hits[localClientNum].count = 0;
}

int CG_GetQueuedViewModelHitCount(int localClientNum) {
  return ValidClient(localClientNum) ? s_hits[localClientNum].count : 0;
}

void CG_UpdateModelImpacts(int localClientNum) { CG_ApplyViewModelHits(localClientNum); }
