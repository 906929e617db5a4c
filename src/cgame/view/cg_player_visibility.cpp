#include "cgame/view/cg_player_visibility.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/view/cg_crosshair_target.h"
#include "core/config/dvar.h"
#include "fx/fx_sight.h"
#include "script/scr_stringlist.h"

namespace {

struct VisibilityGlobals {
  CgPlayerVisibility records[CG_MAX_LOCAL_CLIENTS][CG_VIS_LIST_MAX];
  CgVisibilityList lists[CG_MAX_LOCAL_CLIENTS];
  CgPairVisibility pairs[CG_VIS_LIST_MAX][CG_VIS_LIST_MAX];
  // The bone names, looked up once per update (script strings may restart between levels).
  uint32_t headName, rootName;
  // The shortcut setting, read once per update: 0 not read (a lone check reads it), 1 off, 2 on.
  uint8_t shortcut;
  // Each record's last head and root bone indices: a lookup that finds its hint still naming the
  // bone answers without searching the models (a rebuilt model fails the check and searches).
  uint8_t boneHints[CG_MAX_LOCAL_CLIENTS][CG_VIS_LIST_MAX][2];
  // Whether the effects hold sight blockers, asked once per update (the test takes their lock):
  // 0 not asked (a lone check tests), 1 none, 2 some.
  uint8_t effectBlockers;
};
VisibilityGlobals s_vis;

// The bone's index in the player's model instance: the hint, the index found last time, while
// the model still names that bone there; the entity bone lookup otherwise.
bool FindBone(int localClient, int target, const DObj* obj, uint32_t name, uint8_t* hint, int* index) {
  if (*hint < DObj_GetNumBones(obj) && DObj_GetBoneNameId(obj, *hint) == name) {
    *index = *hint;
    return true;
  }
  if (!CG_GetEntityBoneIndex(localClient, target, name, index)) return false;
  *hint = static_cast<uint8_t>(*index);
  return true;
}

bool IsLocal(int localClient) { return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS; }

const float* ViewOrigin(int localClient) { return CG_GetActiveFrameState(localClient)->scene.viewOrigin; }

// An entity's own body at the end of the segment does not hide it.
bool HitIsClear(int hitId, int target) { return hitId <= 0 || hitId == target + 1; }

void ApplyTeamShortcut(CgPlayerVisibility* vis) {
  vis->flagsB = static_cast<uint8_t>((vis->flagsB | CG_VIS_DIRECT_CLEAR) & ~CG_VIS_EFFECT_BLOCKED);
  vis->lastResult = 0;
  vis->flagsA = static_cast<uint8_t>((vis->flagsA & ~(CG_VIS_QUEUED | CG_VIS_HEAD_BLOCKED | CG_VIS_ROOT_BLOCKED)) |
                                     CG_VIS_TEAMMATE);
}

bool SameTeamShortcut(int localClient, const ClientEntity* cent) {
  const bool on = s_vis.shortcut ? s_vis.shortcut == 2 : Dvar_GetBoolByHash(CG_DVAR_OVERHEAD_ALWAYS);
  if (!on) return false;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgClientInfo* me = CG_GetClientInfo(localClient, cgs->clientNum);
  const CgClientInfo* them = CG_GetClientInfo(localClient, cent->currentState.number);
  return me && them && me->team != 0 && them->team == me->team;
}

// Step 3: the bone bit 7 names is checked with the first-hit trace, the last answer its hint; bit 7
// then flips. The world's part of that trace is step 5's world sight trace of the same segment,
// and its entity walk also gives step 5's entity trace: both are returned. The walk passes over
// the player's own body, which the segment ends inside and which hides nothing. A hint that names
// an entity (number + 1) costs one brush test: any brush that blocks the segment is a right answer.
bool CheckLastResult(CgPlayerVisibility* vis, int target, int skip, const float* eye, const float* bone,
                     uint32_t contents, bool head, TraceResult* entities) {
  bool worldBlocked = false;
  const int hit =
      CG_FirstHitOfSight(CG_TraceSightAndEntities(entities, eye, bone, skip, contents, &worldBlocked, target,
                                                  vis->lastResult));
  vis->lastResult = HitIsClear(hit, target) ? 0 : hit;
  const uint8_t blocked = head ? CG_VIS_HEAD_BLOCKED : CG_VIS_ROOT_BLOCKED;
  if (vis->lastResult >= 1) vis->flagsA |= blocked;
  else vis->flagsA = static_cast<uint8_t>(vis->flagsA & ~blocked);
  vis->flagsA ^= CG_VIS_NEXT_CHECK_HEAD;
  return worldBlocked;
}

// Step 5: the entity trace and the world's sight of the segment, both known.
bool DirectTracesClear(int target, const TraceResult& entities, bool worldBlocked) {
  if (worldBlocked) return false;
  return !(entities.fraction < 1.0f && Trace_GetEntityHitId(&entities) != target);
}

}  // namespace

CgPairVisibility* CG_GetPairVisibility(int observer, int target) {
  if (observer < 0 || observer >= CG_VIS_LIST_MAX || target < 0 || target >= CG_VIS_LIST_MAX) return nullptr;
  return &s_vis.pairs[observer][target];
}

void CG_UpdatePairVisibility(int observer, int target) {
  CgPairVisibility* pair = CG_GetPairVisibility(observer, target);
  if (!pair || !(pair->flags & CG_PAIR_PENDING)) return;
  CG_WaitForTrace(&pair->handle);
  const TraceResult& r = pair->result;
  const bool visible = r.fraction >= 1.0f || Trace_GetEntityHitId(&r) == target;
  const uint8_t bit = (pair->flags & CG_PAIR_MODE) ? CG_PAIR_VISIBLE_IN_MODE : CG_PAIR_VISIBLE;
  pair->flags = static_cast<uint8_t>(visible ? (pair->flags | bit) : (pair->flags & ~bit));
  pair->flags &= static_cast<uint8_t>(~CG_PAIR_PENDING);
}

CgPlayerVisibility* CG_GetPlayerVisibility(int localClient, int entityNum) {
  if (!IsLocal(localClient) || entityNum < 0 || entityNum >= CG_VIS_LIST_MAX) return nullptr;
  return &s_vis.records[localClient][entityNum];
}

CgVisibilityList* CG_GetVisibilityList(int localClient) {
  return IsLocal(localClient) ? &s_vis.lists[localClient] : nullptr;
}

void CG_ResetPlayerVisibility(int localClient) {
  if (!IsLocal(localClient)) return;
  for (CgPlayerVisibility& vis : s_vis.records[localClient]) {
    if (vis.handle.state.load(std::memory_order_acquire) == CG_TRACE_QUEUED) CG_WaitForTrace(&vis.handle);
    vis.flagsA = vis.flagsB = 0;
    vis.lastResult = 0;
    vis.handle.state.store(0, std::memory_order_relaxed);
    vis.handle.result = nullptr;
  }
  s_vis.lists[localClient] = CgVisibilityList{};
  memset(s_vis.boneHints[localClient], DOBJ_NO_BONE, sizeof(s_vis.boneHints[localClient]));
  for (auto& row : s_vis.pairs) {
    for (CgPairVisibility& pair : row) {
      if (pair.handle.state.load(std::memory_order_acquire) == CG_TRACE_QUEUED) CG_WaitForTrace(&pair.handle);
      pair.flags = 0;
      pair.handle.state.store(0, std::memory_order_relaxed);
      pair.handle.result = nullptr;
    }
  }
}

void CG_BuildVisibilityList(int localClient) {
  CgVisibilityList* list = CG_GetVisibilityList(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!list || !cgs) return;
  list->count = 0;
  const ClientGameSnapshot* snap = cgs->nextSnapshot;
  if (!snap) return;
  const int count = snap->numEntities < CG_MAX_SNAPSHOT_ENTITIES ? snap->numEntities : CG_MAX_SNAPSHOT_ENTITIES;
  for (int i = 0; i < count && list->count < CG_VIS_LIST_MAX; i++) {
    const int num = snap->entities[i].number;
    if (num >= CG_VIS_LIST_MAX || num == cgs->clientNum) continue;
    const ClientEntity* cent = CG_GetClientEntity(localClient, num);
    if (!(cent->flags & CG_CENT_VALID) || cent->currentState.eType != ET_PLAYER ||
        (cent->currentState.eFlags & CG_EF_NODRAW))
      continue;
    if (CG_IsEntityInViewCone(localClient, cent, 0.0f)) list->entities[list->count++] = static_cast<uint16_t>(num);
  }
  if (list->lastQueued >= list->count) list->lastQueued = list->count > 0 ? list->count - 1 : 0;
}

void CG_UpdatePlayerVisibility(int localClient) {
  if (!CG_GetLocalClientGlobals(localClient)) return;
  CG_BuildVisibilityList(localClient);
  CgVisibilityList* list = &s_vis.lists[localClient];
  s_vis.headName = SL_FindString("j_head");
  s_vis.rootName = SL_FindString("j_mainroot");
  s_vis.shortcut = Dvar_GetBoolByHash(CG_DVAR_OVERHEAD_ALWAYS) ? 2 : 1;
  s_vis.effectBlockers = FX_SightBlockerCount(localClient) > 0 ? 2 : 1;
  bool queued = false;
  const int first = list->lastQueued;
  for (int k = 1; k <= list->count; k++) {
    const int index = (first + k) % list->count;
    const int num = list->entities[index];
    CG_CheckPlayerVisibility(localClient, &s_vis.records[localClient][num], CG_GetClientEntity(localClient, num),
                             index, &queued, CG_VIS_CONTENTS);
  }
  s_vis.headName = s_vis.rootName = 0;
  s_vis.shortcut = 0;
  s_vis.effectBlockers = 0;
}

void CG_CheckPlayerVisibility(int localClient, CgPlayerVisibility* vis, ClientEntity* cent, int listIndex,
                              bool* queued, uint32_t contents) {
  if (SameTeamShortcut(localClient, cent)) {
    ApplyTeamShortcut(vis);
    return;
  }
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const int target = cent->currentState.number;
  const int skip = cgs->clientNum;
  float eye[3];
  memcpy(eye, ViewOrigin(localClient), sizeof(eye));
  const uint32_t headName = s_vis.headName ? s_vis.headName : SL_FindString("j_head");
  const uint32_t rootName = s_vis.rootName ? s_vis.rootName : SL_FindString("j_mainroot");
  // Both bones must be there; only the ones the steps trace to are placed.
  int headBone, rootBone;
  ClientEntity* valid = CG_GetValidEntity(localClient, target, true);
  DObj* obj = valid ? Com_GetClientDObj(target) : nullptr;
  uint8_t spare[2] = {DOBJ_NO_BONE, DOBJ_NO_BONE};
  uint8_t* hints = target >= 0 && target < CG_VIS_LIST_MAX ? s_vis.boneHints[localClient][target] : spare;
  if (!obj || !FindBone(localClient, target, obj, headName, &hints[0], &headBone) ||
      !FindBone(localClient, target, obj, rootName, &hints[1], &rootBone))
    return;
  const bool checkHead = (vis->flagsA & CG_VIS_NEXT_CHECK_HEAD) != 0;
  float bone[3];
  if (!CG_DObjGetWorldBonePosition(valid, obj, checkHead ? headBone : rootBone, bone)) return;
  TraceResult entities;
  const bool worldBlocked = CheckLastResult(vis, target, skip, eye, bone, contents, checkHead, &entities);
  if (s_vis.effectBlockers == 1 || FX_IsSightClear(localClient, eye, bone)) vis->flagsB = static_cast<uint8_t>(vis->flagsB & ~CG_VIS_EFFECT_BLOCKED);
  else vis->flagsB |= CG_VIS_EFFECT_BLOCKED;
  const uint8_t bothBlocked = CG_VIS_HEAD_BLOCKED | CG_VIS_ROOT_BLOCKED;
  if ((vis->flagsA & bothBlocked) == bothBlocked && (vis->flagsB & CG_VIS_EFFECT_BLOCKED)) return;
  if (DirectTracesClear(target, entities, worldBlocked)) vis->flagsB |= CG_VIS_DIRECT_CLEAR;
  else vis->flagsB = static_cast<uint8_t>(vis->flagsB & ~CG_VIS_DIRECT_CLEAR);
  if ((vis->flagsB & CG_VIS_DIRECT_CLEAR) || *queued) return;
  const bool queueHead = (vis->flagsA & CG_VIS_NEXT_QUEUE_HEAD) != 0;
  float queuedBone[3];
  if (queueHead == checkHead) {
    memcpy(queuedBone, bone, sizeof(queuedBone));
  } else if (!CG_DObjGetWorldBonePosition(valid, obj, queueHead ? headBone : rootBone, queuedBone)) {
    return;
  }
  *queued = true;
  vis->flagsA |= CG_VIS_QUEUED;
  CG_QueueTrace(&vis->handle, &vis->queuedResult, localClient, eye, queuedBone, skip, contents);
  vis->flagsA ^= CG_VIS_NEXT_QUEUE_HEAD;
  if (CgVisibilityList* list = CG_GetVisibilityList(localClient)) list->lastQueued = listIndex;
}

bool CG_IsEntityInViewCone(int localClient, const ClientEntity* cent, float cosLimit) {
  if (!Com_GetClientDObj(cent->currentState.number)) return false;
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  const float* origin = frame->scene.viewOrigin;
  const float* forward = frame->scene.viewAxis[0];
  float d[3];
  for (int i = 0; i < 3; i++) d[i] = cent->lerpOrigin[i] - origin[i];
  const float dot = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
  if (cosLimit == 0.0f) return dot >= 0.0f;
  const float lengthSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (lengthSq <= 0.0f) return false;
  // The fast inverse square root with one refinement step, as the view code's other cone tests.
  float half = lengthSq * 0.5f, y = lengthSq;
  uint32_t bits;
  memcpy(&bits, &y, sizeof(bits));
  bits = 0x5F3759DF - (bits >> 1);
  memcpy(&y, &bits, sizeof(y));
  y = y * (1.5f - half * y * y);
  return dot * y >= cosLimit;
}
