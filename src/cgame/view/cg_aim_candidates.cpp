// Aim-assist candidates: the scene set-up queues one sight trace per possible target of the
// newest snapshot; later in the frame each is waited for in list order and the visible ones
// become candidates, nearest first.

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/view/cg_view.h"
#include "collision/cm_brush.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "fx/fx_sight.h"
#include "script/scr_stringlist.h"
#include "server/sv_client_kick.h"

namespace {

constexpr uint8_t kTypePlayer = 1, kTypeScriptMover = 6, kTypeHelicopter = 12, kTypeVehicle = 14, kTypeAgent = 18;
constexpr int32_t kEntityFlagDead = 0x40000;
constexpr uint32_t kStatusSpectating = 0x4000;
constexpr uint32_t kSightMask = 0x803003;
constexpr uint32_t kVirtualLobbyControlHash = 0xBE8267BD;  // vlobby_playerControl

const Dvar* s_characterRadius;
AimAssistSightTraceList s_sightTraces[CG_MAX_LOCAL_CLIENTS];

// Characters take their box from a helmet bone and their radius from a dvar; other targets are
// measured from a brush model or an entity shape.
bool IsCharacter(const ClientEntity* cent) {
  return cent->currentState.eType == kTypePlayer || cent->currentState.eType == kTypeAgent;
}

// The masked value is compared with the whole mask, so an entity with only some of these bits set
// is not a brush model.
bool IsBrushModel(const EntityState& es) {
  return (static_cast<uint32_t>(es.esMember13) & CG_PACKED_BOX_BRUSH) == CG_PACKED_BOX_BRUSH;
}

// Until AimAssist_InitCandidates has registered the dvar, the fallback of 10 matches its default.
float CharacterRadius() { return s_characterRadius ? Dvar_GetFloat(s_characterRadius) : 10.0f; }

// Tested for each entity in AimAssist_QueueSightTrace, so in these movement types the snapshot
// loop still runs but queues nothing.
bool NoTracesForMovementType(const PlayerState& ps) {
  switch (ps.pm_type) {
    case PM_TYPE_NOCLIP:
    case PM_TYPE_NOCLIP_LEVEL:
    case PM_TYPE_SPECTATOR:
    case PM_TYPE_FROZEN:
    case PM_TYPE_DEAD:
    case PM_TYPE_HELD_LINKED:
      return true;
    default:
      return (ps.statusFlags & kStatusSpectating) != 0;
  }
}

// Team 0 never matches, so two clients that are both on team 0 still count as opponents.
bool SameTeam(const CgClientInfo* a, const CgClientInfo* b) { return b->team != 0 && b->team == a->team; }

// The traces write into the list's records: a list is only reused once every job is done.
void WaitForQueuedTraces(AimAssistSightTraceList* list) {
  for (int i = 0; i < list->count; i++) CG_WaitForTrace(&list->traces[i].handle);
  list->count = 0;
}

}  // namespace

void AimAssist_InitCandidates(int localClient) {
  s_characterRadius = Dvar_RegisterFloat(AIM_ASSIST_CHARACTER_RADIUS_HASH, "aim_characterRadius", 10.0f, 0.0f, 128.0f,
                                         0x4);
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  WaitForQueuedTraces(&s_sightTraces[localClient]);
  st->candidateCount = 0;
}

AimAssistSightTraceList* AimAssist_GetSightTraces(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_sightTraces[localClient] : nullptr;
}

// The old traces and candidates are cleared before the snapshot is looked at, so a client without
// a next snapshot ends up with empty lists and not with stale targets.
void AimAssist_QueueSightTraces(int localClient) {
  AimAssistState* st = AimAssist_GetState(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!st || !cgs) return;
  WaitForQueuedTraces(&s_sightTraces[localClient]);
  st->candidateCount = 0;
  const ClientGameSnapshot* snap = cgs->nextSnapshot;
  if (!snap) return;
  const int count = snap->numEntities < CG_MAX_SNAPSHOT_ENTITIES ? snap->numEntities : CG_MAX_SNAPSHOT_ENTITIES;
  for (int i = 0; i < count; i++) {
    const int num = snap->entities[i].number;
    ClientEntity* cent = CG_GetClientEntity(localClient, num);
    if (!cent) continue;
    const EntityState& es = cent->currentState;
    if ((es.eFlags & CG_EF_NODRAW) || !(cent->flags & CG_CENT_VALID) || num == cgs->clientNum) continue;
    switch (es.eType) {
      case kTypePlayer:
      case kTypeAgent:
        if (es.eFlags & kEntityFlagDead) continue;
        break;
      case kTypeScriptMover:
        // A script mover needs both the brush model and the tracking flag; helicopters and
        // vehicles below need only the flag.
        if (!IsBrushModel(es) || !(es.eFlags & CG_EF_AIM_TRACKED)) continue;
        break;
      case kTypeHelicopter:
      case kTypeVehicle:
        if (!(es.eFlags & CG_EF_AIM_TRACKED)) continue;
        break;
      default:
        continue;
    }
    AimAssist_QueueSightTrace(localClient, num, cent);
  }
}

void AimAssist_QueueSightTrace(int localClient, int entityNum, ClientEntity* cent) {
  AimAssistState* st = AimAssist_GetState(localClient);
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  AimAssistSightTraceList* list = AimAssist_GetSightTraces(localClient);
  if (!st || !cgs || !frame || !list || NoTracesForMovementType(cgs->localPredictedState)) return;
  // Places are given out in snapshot order, not by distance: once 64 traces are queued, a further
  // valid target is dropped even if it is nearer. Sorting by distance only happens among the
  // visible ones.
  if (!AimAssist_IsValidTarget(cgs, cent) || list->count >= AIM_ASSIST_MAX_SIGHT_TRACES) return;
  AimAssistSightTrace* t = &list->traces[list->count++];
  memcpy(t->start, frame->scene.viewOrigin, sizeof(t->start));
  // The ray ends at the entity's origin unless it is a character, whose j_head bone then replaces
  // it, so what counts for a character is a clear line to the head.
  memcpy(t->end, cent->lerpOrigin, sizeof(t->end));
  if (IsCharacter(cent)) {
    DObj* obj = Com_GetClientDObj(cent->currentState.number);
    float axis[3][3];
    if (obj) CG_DObjGetWorldTagMatrix(localClient, cent, obj, SL_FindString("j_head"), t->end, axis);
  }
  t->cent = cent;
  (void)entityNum;
  // The job keeps pointers to this record's handle and result, so the record must stay in place
  // until CG_WaitForTrace has returned for it.
  CG_QueueTrace(&t->handle, &t->result, localClient, t->start, t->end, cgs->clientNum, kSightMask);
}

// Applies the rules of the target's kind first, then one test shared by all kinds that drops what
// lies wholly behind the player. A missing local client info skips the team check for characters
// but rejects vehicles.
bool AimAssist_IsValidTarget(ClientGameGlobals* cgs, ClientEntity* cent) {
  const int lc = cgs->localClientNum;
  const EntityState& es = cent->currentState;
  const CgClientInfo* me = CG_GetClientInfo(lc, cgs->clientNum);
  if (IsCharacter(cent)) {
    const CgClientInfo* ci = CG_GetClientInfo(lc, es.clientNum);
    if (!ci || !ci->valid || !Com_GetClientDObj(cent->currentState.number)) return false;
    if (me && SameTeam(me, ci)) return false;
    // A character whose otherEntityNum is the local player is left out even when the teams don't
    // match; the crosshair code treats such an agent as friendly.
    if (es.otherEntityNum == cgs->clientNum) return false;
  } else if (es.eType == kTypeHelicopter || es.eType == kTypeVehicle) {
    if (!(es.eFlags & CG_EF_AIM_TRACKED)) return false;
    // A vehicle is judged by the player in otherEntityNum: without a valid owner it is no target,
    // and neither is the local player's own or a teammate's.
    const int owner = es.otherEntityNum;
    if (owner < 0 || owner >= MAX_CHARACTERS) return false;
    const CgClientInfo* ownerInfo = CG_GetClientInfo(lc, owner);
    if (!me || !me->valid || !ownerInfo || !ownerInfo->valid) return false;
    if (SameTeam(me, ownerInfo) || owner == cgs->clientNum) return false;
  } else if (!(es.eFlags & CG_EF_AIM_TRACKED) || !IsBrushModel(es)) {
    return false;
  }
  const CgActiveFrameState* frame = CG_GetActiveFrameState(lc);
  const float* forward = frame->scene.viewAxis[0];
  const float* origin = cgs->localPredictedState.origin;
  float d = 0.0f;
  for (int i = 0; i < 3; i++) d += forward[i] * (cent->lerpOrigin[i] - origin[i]);
  // d is the distance along the view direction from the player's origin, negative behind it. With
  // a radius of 10, a target at d = -8 gives 2 and is kept, while one at d = -12 gives -2 and is
  // rejected.
  return AimAssist_GetTargetRadius(lc, cent) + d >= 0.0f;
}

// The wait must come first, since a worker fills in the result. A trace that hits nothing or hits
// the target itself passes; any other hit fails unless the target is a brush model that contains
// the hit point.
bool AimAssist_CheckSightTrace(int localClient, AimAssistSightTrace* trace) {
  CG_WaitForTrace(&trace->handle);
  const TraceResult& tr = trace->result;
  ClientEntity* cent = trace->cent;
  const EntityState& es = cent->currentState;
  if (tr.fraction < 1.0f && Trace_GetEntityHitId(&tr) != es.number) {
    if (!IsBrushModel(es)) return false;
    // The target's own brush model may stand in the way of its centre: the hit point must lie
    // inside the model.
    float hit[3], axis[4][3], inverse[4][3], local[3];
    for (int i = 0; i < 3; i++) hit[i] = trace->start[i] + (trace->end[i] - trace->start[i]) * tr.fraction;
    // The angles and the position in the fourth row form the model-to-world matrix. Its inverse
    // brings the hit point into the model's own frame, where the contents test works; a result of
    // 0 means the point is outside the model.
    Math_AnglesToAxis(cent->lerpAngles, axis);
    memcpy(axis[3], cent->lerpOrigin, sizeof(axis[3]));
    Mat43_InverseRigid(axis, inverse);
    Mat43_TransformPoint(hit, inverse, local);
    if (CM_PointContentsOfModel(CG_EntityBrushModel(es), local) == 0) return false;
  }
  // Effects are checked along the whole segment to the target point, even if the trace stopped
  // earlier at the model.
  return FX_IsSightClear(localClient, trace->start, trace->end);
}

// Fills every field of the caller's scratch record, which the sorted insertion then copies, so the
// record needn't outlive the call.
void AimAssist_AddCandidate(int localClient, ClientEntity* cent, AimAssistCandidate* c) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const float* origin = cgs->localPredictedState.origin;
  c->entityNum = static_cast<int16_t>(cent->currentState.number);
  c->distSq = 0.0f;
  for (int i = 0; i < 3; i++) c->distSq += (cent->lerpOrigin[i] - origin[i]) * (cent->lerpOrigin[i] - origin[i]);
  AimAssist_GetTargetBounds(localClient, cent, &c->bounds);
  memset(c->velocity, 0, sizeof(c->velocity));
  const ClientGameSnapshot* cur = cgs->currentSnapshot;
  const ClientGameSnapshot* next = cgs->nextSnapshot;
  if (cur && next) {
    // Velocity is the distance between the two snapshots' trajectory positions over the time in
    // seconds: 10 units in 50 ms give 200 units per second. Snapshots with no time between them
    // leave it at zero and avoid the division.
    const float dt = static_cast<float>(next->serverTime - cur->serverTime) * 0.001f;
    if (dt > 0.0f) {
      float a[3], b[3];
      // currentState belongs to the next snapshot and prevState to the current one, so each
      // trajectory must be evaluated at its own snapshot's time.
      BG_EvaluateTrajectory(&cent->currentState.pos, next->serverTime, a);
      BG_EvaluateTrajectory(&cent->prevState.pos, cur->serverTime, b);
      for (int i = 0; i < 3; i++) c->velocity[i] = (a[i] - b[i]) / dt;
    }
  }
  AimAssist_InsertCandidate(localClient, c);
}

void AimAssist_InsertCandidate(int localClient, const AimAssistCandidate* c) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  // The strict comparison keeps equal distances in order of arrival. Adding 9 to 4, 9, 25 first
  // tests index 1, moves right because 9 is not greater than 9, then stops before 25 and lands at
  // index 2.
  AimAssist_InsertSorted(st->candidates, &st->candidateCount, AIM_ASSIST_MAX_CANDIDATES, *c,
                         [](const AimAssistCandidate& a, const AimAssistCandidate& b) { return b.distSq > a.distSq; });
}

void AimAssist_GetTargetBounds(int localClient, ClientEntity* cent, Bounds* out) {
  // The character branch writes only the centre's height and the half sizes, so it relies on this
  // for a centre of zero in x and y.
  memset(out, 0, sizeof(*out));
  if (IsCharacter(cent)) {
    float top[3];
    DObj* obj = Com_GetClientDObj(cent->currentState.number);
    float axis[3][3];
    if (!obj || !CG_DObjGetWorldTagMatrix(localClient, cent, obj, SL_FindString("j_helmet"), top, axis)) {
      memcpy(top, cent->lerpOrigin, sizeof(top));
      top[2] += BG_GetStandingViewHeight();
    }
    // The box runs from the origin up to the helmet: a height of 70 gives a centre at 35 and a
    // half height of 35, so it spans 0 to 70.
    const float h = top[2] - cent->lerpOrigin[2];
    const float r = CharacterRadius();
    out->centre[2] = h * 0.5f;
    out->half[0] = out->half[1] = r;
    out->half[2] = h * 0.5f;
    return;
  }
  if (cent->currentState.eType == kTypeHelicopter || cent->currentState.eType == kTypeVehicle) {
    CG_GetEntityShape(localClient, cent->currentState.number, out);
    return;
  }
  CM_GetInlineModelBounds(CG_EntityBrushModel(cent->currentState), out);
}

// For a non-character this is the distance from its origin to the farthest corner of its box. A
// centre of (0, 0, 40) with half sizes (30, 40, 80) reaches (30, 40, 120), which gives 130.
float AimAssist_GetTargetRadius(int localClient, ClientEntity* cent) {
  if (IsCharacter(cent)) return CharacterRadius();
  Bounds b;
  AimAssist_GetTargetBounds(localClient, cent, &b);
  float sum = 0.0f;
  for (int i = 0; i < 3; i++) sum += (std::fabs(b.centre[i]) + b.half[i]) * (std::fabs(b.centre[i]) + b.half[i]);
  return std::sqrt(sum);
}

void AimAssist_AddVisibleCandidates(int localClient) {
  AimAssistSightTraceList* list = AimAssist_GetSightTraces(localClient);
  if (!list) return;
  const Dvar* control = Dvar_FindByHash(kVirtualLobbyControlHash);
  // In virtual lobby mode no candidates are added unless the control dvar exists and is on.
  const bool skip = SV_VirtualLobbyMode() && !(control && Dvar_GetBool(control));
  for (int i = 0; i < list->count; i++) {
    AimAssistSightTrace* t = &list->traces[i];
    if (skip) {
      // Skipped traces are still waited for, so no worker is writing into the list once this
      // function returns.
      CG_WaitForTrace(&t->handle);
      continue;
    }
    AimAssistCandidate scratch;
    if (AimAssist_CheckSightTrace(localClient, t)) AimAssist_AddCandidate(localClient, t->cent, &scratch);
  }
}
