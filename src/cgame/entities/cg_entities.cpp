// The per-frame pass over the newest snapshot's entities: each brought to the frame's time from
// its trajectories, the two snapshots, its parent or its physics body, then its events replayed.

#include "cgame/entities/cg_entities.h"
#include "cgame/view/cg_aim_assist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_events.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "physics/ragdoll.h"

// The last pose moves to the previous one before the new pose overwrites it; the other order would
// make both equal and lose the motion between frames.
void CG_CopyPose(ClientEntity* cent) {
  memcpy(cent->pose.scene.prevOrigin, cent->pose.scene.origin, sizeof(cent->pose.scene.prevOrigin));
  memcpy(cent->pose.scene.prevAngles, cent->pose.scene.angles, sizeof(cent->pose.scene.prevAngles));
  memcpy(cent->pose.scene.origin, cent->lerpOrigin, sizeof(cent->pose.scene.origin));
  memcpy(cent->pose.scene.angles, cent->lerpAngles, sizeof(cent->pose.scene.angles));
  cent->pose.eType = cent->currentState.eType;
  cent->pose.scene.useState = CG_POSE_FRESH;
  // The skeleton takes the ragdoll's bones while the entity holds one.
  for (int i = 0; i < 2; i++) cent->pose.ragdollValues[i] = static_cast<uint32_t>(cent->ragdollHandles[i]);
  cent->pose.ragdollHandle = CG_EntityRagdollHandle(cent) != 0;
}

namespace {

constexpr int CG_FIRST_CORPSE = 42;
constexpr int CG_EVENT_SEQUENCE_WRAP = 256;
// How far the handled count may lie beyond the entity's counter before the counter is taken to
// have wrapped.
constexpr int CG_EVENT_SEQUENCE_AHEAD = 64;
constexpr int32_t CG_PHYSICS_LATE_MS = 1000;
constexpr float CG_STANDING_VIEW_HEIGHT = 60.0f;
constexpr float CG_CROUCHED_VIEW_HEIGHT = 40.0f;
constexpr float CG_PRONE_VIEW_HEIGHT = 11.0f;
constexpr uint32_t CG_STATUS_VIEWED_PLAYER = 0x4000 | 0x8000;
constexpr uint32_t CG_TR_RAGDOLL_FIRST = 12, CG_TR_RAGDOLL_LAST = 14;
constexpr int CG_MOVER_FIRST = 1, CG_MOVER_LAST = 2045;

// State of the entity pass for one local client. The deferred list is rebuilt in each pass, while
// the throttled numbers stay until CG_TakeThrottledEntities collects them.
struct CgEntityPassGlobals {
  int parity;  // flips every pass
  CgDeferredList deferred;
  int throttled[CG_MAX_THROTTLED_ENTITIES];
  int throttledCount;
};
CgEntityPassGlobals s_cgEnt[CG_MAX_LOCAL_CLIENTS];
CgEntityEventObserver s_cgEventObserver;

// The handler takes no parameter argument, so the value is left on the entity before the call. The
// observer, if set, sees the event before it is handled.
void CG_HandOnEvent(int localClient, ClientEntity* cent, int event, uint32_t parm, int flags) {
  cent->eventParm = parm;
  if (s_cgEventObserver) s_cgEventObserver(cent->currentState.number, event, parm);
  CG_HandleEntityEvent(localClient, cent, event, flags);
}

// Holds the count within the snapshot's entity array, so a loop up to it cannot run past the end;
// a negative count reads as none.
int CG_SnapshotEntityCount(const ClientGameSnapshot* snap) {
  return snap->numEntities < 0 ? 0 : std::min<int>(snap->numEntities, CG_MAX_SNAPSHOT_ENTITIES);
}

bool CG_IsPhysicsTrajectory(uint32_t type) { return type == TR_CLIENT_PHYSICS_LAUNCH || type == TR_CLIENT_PHYSICS_VELOCITY; }

float CG_LerpAngle(float from, float to, float f) {
  float d = (to - from) / 360.0f;
  d = d - std::floor(d + 0.5f);
  return from + d * 360.0f * f;
}

void CG_EvaluatePosAndAngles(const Trajectory* pos, const Trajectory* apos, int32_t time, float* outPos,
                             float* outAngles) {
  BG_EvaluateTrajectory(pos, time, outPos);
  BG_EvaluateTrajectory(apos, time, outAngles);
}

// The current state's trajectories as an entity state, for the shared evaluation rules.
EntityState CG_PreviousEntityState(const ClientEntity* cent) {
  // Number, type and link come from the current state; the flags, both trajectories and the type
  // data are then put back to what the previous snapshot had.
  EntityState es = cent->currentState;
  es.eFlags = cent->prevState.eFlags;
  es.pos = cent->prevState.pos;
  es.apos = cent->prevState.apos;
  memcpy(es.typeData, cent->prevState.typeData, sizeof(es.typeData));
  return es;
}

// True when a missile that was falling has changed its trajectory type or its base between the two
// snapshots. The old arc no longer leads to the new state then, and the caller blends between the
// snapshots instead of following it.
bool CG_IsMissileGravityChange(const ClientEntity* cent) {
  if (cent->currentState.eType != ET_MISSILE) return false;
  const Trajectory& a = cent->prevState.pos;
  const Trajectory& b = cent->currentState.pos;
  const bool gravity = a.trType == TR_GRAVITY || a.trType == TR_GRAVITY_6;
  return gravity && (a.trType != b.trType || memcmp(a.trBase, b.trBase, sizeof(a.trBase)) != 0);
}

// Acts on the newest state's trajectory type, 12 to 14. The ragdoll is started once, but the
// entity is set from its physics object at each call, which replaces the position worked out
// before; the call therefore comes last in CG_CalcEntityLerpPositions.
void CG_StartRagdollIfWanted(int localClient, ClientEntity* cent) {
  const Dvar* enabled = Dvar_FindByHash(RAGDOLL_DVAR_ENABLE);
  const uint32_t next = cent->currentState.pos.trType;
  if (!enabled || !Dvar_GetBool(enabled) || next < CG_TR_RAGDOLL_FIRST || next > CG_TR_RAGDOLL_LAST) return;
  if (!cent->ragdollStarted) CG_StartRagdoll(localClient, cent);
  CG_SetEntityFromPhysicsObject(cent);
}

// The parity flag must match the running pass. As the parity flips from pass to pass, a mark from
// the pass before reads as not processed, and no loop is needed to clear the marks.
bool CG_IsProcessed(const ClientEntity* cent, int pass) {
  return (cent->flags & CG_CENT_PROCESSED) && ((cent->flags & CG_CENT_PARITY) != 0) == (pass != 0);
}

// The link sits in the entity itself, so an entity can be in one list at a time. The order of
// arrival is kept, and the count lets the flush tell whether a sweep got anywhere.
void CG_AppendDeferred(CgDeferredList* list, ClientEntity* cent) {
  cent->nextDeferred = nullptr;
  if (list->tail) {
    list->tail->nextDeferred = cent;
  } else {
    list->head = cent;
  }
  list->tail = cent;
  list->count++;
}

// Two ways to be in use: the player state names the turret and has a turret flag set, or the
// turret itself names the player and its type data marks it as used.
bool CG_IsUsedTurret(const ClientEntity* cent, const PlayerState* ps) {
  const EntityState& es = cent->currentState;
  if (es.eType != ET_TURRET) return false;
  if (es.number == ps->usedEntityNum && (ps->eFlags & CG_EF_TURRET_USE_BITS)) return true;
  return es.otherEntityNum == ps->clientNum && es.typeData[6] != 0;
}

// The entity the used turret or vehicle names, 2047 when the player uses nothing.
int CG_UsedEntityRider(int localClient, const PlayerState* ps) {
  const ClientEntity* used = CG_GetClientEntity(localClient, ps->usedEntityNum);
  return used && (used->flags & CG_CENT_VALID) ? used->currentState.otherEntityNum : CG_ENTITY_NONE;
}

// The point unchanged and both optional deltas zero, until a mover moves it.
void CG_StartMoverOutputs(const float* in, float* out, float* outAngleDelta, float* outPosDelta) {
  if (outAngleDelta) memset(outAngleDelta, 0, 3 * sizeof(float));
  if (outPosDelta) memset(outPosDelta, 0, 3 * sizeof(float));
  // Callers may pass the same array for both; copying it onto itself with memcpy is not allowed.
  if (out != in) memcpy(out, in, 3 * sizeof(float));
}

}  // namespace

// Hands on the events of the newest snapshot's entities. Effect entities, the entity the player
// uses, its rider and a turret the player operates are left out. Entities whose type is itself an
// event are handled once, guarded by a flag; the rest go through their event ring in
// CG_ReplayEntityEvents.
void CG_ReplaySnapshotEvents(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const ClientGameSnapshot* snap = cgs ? cgs->nextSnapshot : nullptr;
  if (!snap || !ps) return;
  const int rider = CG_UsedEntityRider(localClient, ps);
  for (int i = 0; i < CG_SnapshotEntityCount(snap); i++) {
    ClientEntity* cent = CG_GetClientEntity(localClient, snap->entities[i].number);
    if (!cent) continue;
    EntityState& es = cent->currentState;
    if (es.eType == ET_FX || es.eType == ET_LOOP_FX || es.number == ps->usedEntityNum || es.number == rider) continue;
    if (es.eType == ET_TURRET && es.otherEntityNum == ps->clientNum && es.typeData[6] != 0) continue;
    if (es.eType >= ET_EVENTS) {
      if (cent->flags & CG_CENT_EVENT_HANDLED) continue;
      cent->flags |= CG_CENT_EVENT_HANDLED;
      // The entity pass returns early for event entities, so they have no position for this frame
      // until this call. It must come before the handler.
      CG_CalcEntityLerpPositions(localClient, cent);
      // An event entity carries a wide parameter (sound and effect indices) in its event word
      // and a byte one (directions, means of death) in the byte before it.
      CG_HandOnEvent(localClient, cent, es.eType - ET_EVENTS, es.esMember9 ? es.esMember9 : es.esMember8, 0);
      continue;
    }
    CG_ReplayEntityEvents(localClient, cent, 0);
  }
}

void CG_SetEntityEventObserver(CgEntityEventObserver observer) { s_cgEventObserver = observer; }

// Runs the whole pass for one client. Entities whose parent is not yet done wait in the deferred
// list, the others are updated at once, and the flush then works off the list. The numbers of used
// turrets and of entities carried by the used entity come back in the two arrays instead of being
// updated here. Both counts are reset even when there is no snapshot to work on.
void CG_ProcessSnapshotEntities(int localClient, int* usedTurrets, int* usedTurretCount, int* riders,
                                int* riderCount) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  *usedTurretCount = 0;
  *riderCount = 0;
  if (!cgs || !ps || !cgs->nextSnapshot) return;
  CgEntityPassGlobals* pass = &s_cgEnt[localClient];
  // The whole pass, the flush included, works with this copy; the stored value already belongs to
  // the next pass.
  const int parity = pass->parity;
  pass->parity ^= 1;
  pass->deferred = {};
  CG_ClearHighlightList(localClient);
  CG_UpdateSoundEntities(localClient);
  const ClientGameSnapshot* snap = cgs->nextSnapshot;
  for (int i = 0; i < CG_SnapshotEntityCount(snap); i++) {
    ClientEntity* cent = CG_GetClientEntity(localClient, snap->entities[i].number);
    if (!cent) continue;
    // Has to happen before the update, which overwrites the angles.
    memcpy(cent->prevLerpAngles, cent->lerpAngles, sizeof(cent->prevLerpAngles));
    if (CG_WaitsForParent(localClient, cent, parity)) {
      CG_AppendDeferred(&pass->deferred, cent);
      continue;
    }
    CG_UpdateDeferredEntity(localClient, cent->currentState.number, cgs->time, usedTurrets, usedTurretCount, riders,
                            riderCount, parity);
  }
  CG_FlushDeferredEntities(localClient, &pass->deferred, usedTurrets, usedTurretCount, riders, riderCount, parity);
  // Events come last so that the entities this pass updated already stand at this frame's
  // positions. Without a new snapshot there are no new events to look for.
  if (cgs->newSnapshotThisFrame) CG_ReplaySnapshotEvents(localClient);
}

// Brings one entity to the frame's time and passes it on to collision, compass and scene. Unlinked
// entities follow their trajectories and linked ones their parent, which must have been updated
// first. The relink, the pose copy and the drawing all read the new position and so come after it.
void CG_UpdateEntity(int localClient, int entityNum) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return;
  EntityState& es = cent->currentState;
  if (es.eType == ET_PLAYER || es.eType == ET_AGENT || (es.eFlags & CG_EF_AIM_TRACKED)) {
    // Must run before the position changes below, or the previous position would already be the
    // new one.
    AimAssist_StorePreviousPosition(localClient, entityNum);
  }
  cent->flags &= ~CG_CENT_MOVED;
  float origin[3], angles[3];
  memcpy(origin, cent->lerpOrigin, sizeof(origin));
  memcpy(angles, cent->lerpAngles, sizeof(angles));
  if (CG_LinkParent(&es) < 0) {
    CG_CalcEntityLerpPositions(localClient, cent);
  } else {
    CG_UpdateLinkedEntityFromTag(localClient, entityNum);
  }
  // A byte compare against the copies taken above: the smallest change counts as movement.
  const bool moved = memcmp(origin, cent->lerpOrigin, sizeof(origin)) != 0 || memcmp(angles, cent->lerpAngles, sizeof(angles)) != 0;
  CG_RelinkMovedEntity(localClient, entityNum, moved);
  if (moved) cent->flags |= CG_CENT_MOVED;
  CG_CopyPose(cent);
  const bool character = es.eType == ET_PLAYER || es.eType == ET_CORPSE || es.eType == ET_ITEM ||
                         es.eType == ET_AGENT || es.eType == ET_AGENT_CORPSE;
  if (!character) {
    if (DObj* dobj = Com_GetClientDObj(entityNum)) DObj_SetHidePartBits(dobj, es.extra);
  }
  CG_FeedCompassEntity(localClient, cent);
  CG_AddClientEntity(localClient, cent);
}

// Effect entities sit at their trajectory bases without interpolation. One with no effect set is
// skipped altogether and keeps its old pose.
void CG_UpdateEffectEntity(int localClient, int entityNum) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent || cent->currentState.typeData[CG_FX_EFFECT_WORD] == 0) return;
  CG_SetEffectEntityPosition(cent);
  CG_CopyPose(cent);
  CG_UpdateEntityEffects(localClient, cent);
  CG_UpdateEffectBone(localClient, cent);
  if (cent->currentState.eType == ET_FX) {
    CG_AddFxEntity(localClient, cent);
  } else {
    CG_UpdateLoopEffectEntity(localClient, CG_GetLocalClientGlobals(localClient)->time, cent);
  }
}

// Chooses how an entity reaches the frame's time from the trajectory types of its previous and
// newest states. The order of the branches matters: physics comes first, then blending between the
// snapshots, then plain evaluation of the previous trajectory, and what is left are movers. Movers
// follow their animation, a scriptable's pose or, failing both, the blend. Aim angles, corpse
// angles and ragdolls are treated afterwards for the branches that do not return.
void CG_CalcEntityLerpPositions(int localClient, ClientEntity* cent) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  EntityState& es = cent->currentState;
  const uint32_t cur = cent->prevState.pos.trType;
  const uint32_t next = es.pos.trType;
  const int num = es.number;
  const bool mover = es.eType == ET_SCRIPTMOVER || es.eType == ET_VEHICLE;
  if (CG_IsPhysicsTrajectory(cur)) {
    CG_UpdatePhysicsEntity(localClient, cent);
  } else if (next != TR_ANIMATED && ((cur == TR_INTERPOLATE && !CG_IsPhysicsTrajectory(next)) ||
                                     (cur == TR_LINEAR_STOP && num < MAX_CHARACTERS) ||
                                     CG_IsMissileGravityChange(cent))) {
    CG_InterpolateEntity(cgs, cent);
    // The blend has already set a character's aim angles with the snapshot fraction. Going on
    // would work them out again with a fraction of 1.
    return;
  } else if (!mover || CG_IsPhysicsTrajectory(next)) {
    // Runs the previous snapshot's trajectory forward to the frame's time. A mover gets here when
    // its newest trajectory is a physics one.
    CG_EvaluatePosAndAngles(&cent->prevState.pos, &cent->prevState.apos, cgs->time, cent->lerpOrigin, cent->lerpAngles);
  } else if (next == TR_ANIMATED) {
    CG_LerpLinkedEntity(localClient, cent, Com_GetClientDObj(num), cgs->snapshotLerpFraction, cent->lerpOrigin,
                        cent->lerpAngles);
  } else if (cur == TR_ANIMATED) {
    // A mover that has just left its animation has no plain previous trajectory to evaluate, so
    // the newest one is used.
    CG_EvaluatePosAndAngles(&es.pos, &es.apos, cgs->time, cent->lerpOrigin, cent->lerpAngles);
  } else {
    int index;
    if (!CG_GetScriptableIndex(localClient, &es, &index) ||
        !CG_GetScriptableLinkedPose(localClient, index, cent->lerpOrigin, cent->lerpAngles)) {
      CG_InterpolateEntity(cgs, cent);
      return;
    }
  }
  if (es.eType == ET_PLAYER || es.eType == ET_AGENT) {
    CG_CalcPlayerAimAngles(cgs, cent, 1.0f);
  } else if (es.eType == ET_CORPSE || es.eType == ET_AGENT_CORPSE) {
    // Corpses keep nothing but their heading.
    cent->lerpAngles[PITCH] = cent->lerpAngles[ROLL] = 0.0f;
  }
  CG_StartRagdollIfWanted(localClient, cent);
}

// Evaluates each state at its own snapshot's server time and blends the results. With f = 0.25 an
// entity going from 100 to 108 is placed at 102. Angles take the short way round. A missing
// snapshot is replaced by the frame's time.
void CG_InterpolateEntity(ClientGameGlobals* cgs, ClientEntity* cent) {
  const float f = cgs->snapshotLerpFraction;
  const int32_t t0 = cgs->currentSnapshot ? cgs->currentSnapshot->serverTime : cgs->time;
  const int32_t t1 = cgs->nextSnapshot ? cgs->nextSnapshot->serverTime : cgs->time;
  float p0[3], p1[3], a0[3], a1[3];
  CG_EvaluatePosAndAngles(&cent->prevState.pos, &cent->prevState.apos, t0, p0, a0);
  CG_EvaluatePosAndAngles(&cent->currentState.pos, &cent->currentState.apos, t1, p1, a1);
  for (int i = 0; i < 3; i++) {
    cent->lerpOrigin[i] = p0[i] + (p1[i] - p0[i]) * f;
    cent->lerpAngles[i] = CG_LerpAngle(a0[i], a1[i], f);
  }
  const uint8_t type = cent->currentState.eType;
  if (type == ET_PLAYER || type == ET_AGENT) CG_CalcPlayerAimAngles(cgs, cent, f);
}

// Like CG_InterpolateEntity, but through the shared evaluation that also takes the model instance.
// A trajectory time above 0 replaces the snapshot's server time on that side. The results go to
// the caller's arrays and leave the entity's own pose alone.
void CG_LerpLinkedEntity(int localClient, ClientEntity* cent, const DObj* dobj, float fraction, float* outPos,
                         float* outAngles) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const EntityState prev = CG_PreviousEntityState(cent);
  const int32_t t0 = prev.pos.trTime > 0 ? prev.pos.trTime : (cgs->currentSnapshot ? cgs->currentSnapshot->serverTime : cgs->time);
  const int32_t t1 = cent->currentState.pos.trTime > 0 ? cent->currentState.pos.trTime
                                                       : (cgs->nextSnapshot ? cgs->nextSnapshot->serverTime : cgs->time);
  float p0[3], a0[3], p1[3], a1[3];
  BG_EvaluateEntityPosAndAngles(&prev, dobj, t0, p0, a0);
  BG_EvaluateEntityPosAndAngles(&cent->currentState, dobj, t1, p1, a1);
  for (int i = 0; i < 3; i++) {
    outPos[i] = p0[i] + (p1[i] - p0[i]) * fraction;
    outAngles[i] = CG_LerpAngle(a0[i], a1[i], fraction);
  }
}

// Gives the pose of an entity at a fraction between the snapshots, carried by the topmost parent
// of its chain. The time argument is not used; the fraction alone decides. An entity without a
// valid parent is its own root and is interpolated directly.
void CG_GetLinkedEntityTransform(int localClient, ClientEntity* cent, int32_t, float fraction, float* outPos,
                                 float* outAngles) {
  // The chain ends at the root; a parent cycle ends at the deferred pass's bound.
  ClientEntity* root = cent;
  for (int steps = 0; steps < CG_DEFERRED_SKIP_LIMIT; steps++) {
    ClientEntity* parent = CG_GetClientEntity(localClient, CG_LinkParent(&root->currentState));
    if (!parent || !(parent->flags & CG_CENT_VALID)) break;
    root = parent;
  }
  DObj* rootModel = Com_GetClientDObj(root->currentState.number);
  // An animated root whose model has no animation tree cannot be evaluated at another time, so the
  // entity's present pose stands in. The copy also covers the other case, where the next line
  // replaces it when the arrays are separate from the entity.
  if (root == cent || (root->currentState.pos.trType == TR_ANIMATED && !(rootModel && DObj_GetTree(rootModel)))) {
    memcpy(outPos, cent->lerpOrigin, 3 * sizeof(float));
    memcpy(outAngles, cent->lerpAngles, 3 * sizeof(float));
    if (root == cent) CG_LerpLinkedEntity(localClient, cent, rootModel, fraction, outPos, outAngles);
    return;
  }
  float rootPos[3], rootAngles[3];
  CG_LerpLinkedEntity(localClient, root, rootModel, fraction, rootPos, rootAngles);
  // The entity's offset from its parent, carried by the root's pose.
  Mat33 rootAxis, offsetAxis, world;
  Math_AnglesToAxis(rootAngles, rootAxis);
  float offset[3], offsetAngles[3];
  for (int i = 0; i < 3; i++) {
    // The offset is read from the poses both entities have now, so they should come from the same
    // frame.
    offset[i] = cent->lerpOrigin[i] - root->lerpOrigin[i];
    offsetAngles[i] = cent->lerpAngles[i] - root->lerpAngles[i];
  }
  Math_AnglesToAxis(offsetAngles, offsetAxis);
  Mat33_Multiply(offsetAxis, rootAxis, world);
  Math_AxisToAngles(world, outAngles);
  for (int i = 0; i < 3; i++) outPos[i] = rootPos[i] + offset[i];
}

// Places a linked entity in its parent's frame: the parent's own pose, or the linked bone's. With
// no valid parent the position falls back to the world's origin. The parent's pose is read as it
// is, which is why the pass holds children back until the parent is done.
void CG_UpdateLinkedEntityFromTag(int localClient, int entityNum) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return;
  const EntityState& es = cent->currentState;
  ClientEntity* parent = CG_GetClientEntity(localClient, CG_LinkParent(&es));
  if (!parent || !(parent->flags & CG_CENT_VALID)) {
    memset(cent->lerpOrigin, 0, sizeof(cent->lerpOrigin));
    cent->lerpAngles[PITCH] = cent->lerpAngles[YAW] = 0.0f;
    return;
  }
  float frameOrigin[3];
  Mat33 frameAxis;
  memcpy(frameOrigin, parent->lerpOrigin, sizeof(frameOrigin));
  Math_AnglesToAxis(parent->lerpAngles, frameAxis);
  // Without the link-to-origin flag a bone is wanted. A bone number beyond the model's bones falls
  // back to the origin tag. If that is missing too, or there is no model, the parent's own frame
  // set above stays in force.
  if (!(es.linkWord & CG_LINK_TO_ORIGIN)) {
    const int bone = CG_LinkBone(&es);
    DObj* model = Com_GetClientDObj(parent->currentState.number);
    int use = -1;
    if (model && bone < DObj_GetNumBones(model)) {
      use = bone;
    } else if (model) {
      uint8_t index = DOBJ_NO_START_BONE;
      if (DObj_GetBoneIndex(model, CG_TagOriginName(), &index)) use = index;
    }
    if (use >= 0) CG_GetBoneWorldTransform(localClient, parent, model, use, frameOrigin, frameAxis);
  }
  // The offsets ride in the linked state's trajectory bases.
  Mat33 offsetAxis, world;
  Math_AnglesToAxis(es.apos.trBase, offsetAxis);
  Mat33_Multiply(offsetAxis, frameAxis, world);
  Math_AxisToAngles(world, cent->lerpAngles);
  for (int i = 0; i < 3; i++) {
    // The base is measured along the frame's axes. With frameAxis[0] = (0, 1, 0) a base of (10, 0,
    // 0) moves the entity 10 along the world's y.
    cent->lerpOrigin[i] = frameOrigin[i] + es.pos.trBase[0] * frameAxis[0][i] + es.pos.trBase[1] * frameAxis[1][i] +
                          es.pos.trBase[2] * frameAxis[2][i];
  }
}

// Lets a client-side physics body drive the entity. physicsBody is 0 while none has been tried and
// -1 once it came too late. Hidden entities, brush models and entities without a model are left
// where they are. Without a body the entity stays at the base of its previous trajectory.
void CG_UpdatePhysicsEntity(int localClient, ClientEntity* cent) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const EntityState& es = cent->currentState;
  if (!(cent->flags & CG_CENT_VALID) || (es.eFlags & CG_EF_NODRAW)) return;
  const uint32_t model = CG_EntityModelIndex(&es);
  if (model == CG_MODEL_BRUSH || model >= CG_MAX_LEVEL_MODELS || model == 0) return;
  const Trajectory& pos = cent->prevState.pos;
  if (cent->physicsBody == 0) {
    // A launch at 5000 first seen at 6200 is 1200 ms old: a body started now would replay a motion
    // that is long over. The -1 keeps later frames from trying again.
    if (cgs->time - pos.trTime > CG_PHYSICS_LATE_MS) {
      cent->physicsBody = -1;
    } else {
      // The body takes the model instance's preset and shape: an entity seen first on its
      // trajectory has not been drawn yet.
      CG_GetEntityModel(localClient, cent);
      CG_CreatePhysicsObject(localClient, cent);
    }
  }
  wqBodyHandle body;
  if (CG_GetEntityBodyHandle(localClient, cent->physicsBody, &body)) {
    CG_SetEntityFromPhysicsBody(cent);
    return;
  }
  memcpy(cent->lerpOrigin, pos.trBase, sizeof(cent->lerpOrigin));
  memcpy(cent->lerpAngles, cent->prevState.apos.trBase, sizeof(cent->lerpAngles));
}

void CG_SetEffectEntityPosition(ClientEntity* cent) {
  memcpy(cent->lerpOrigin, cent->currentState.pos.trBase, sizeof(cent->lerpOrigin));
  memcpy(cent->lerpAngles, cent->currentState.apos.trBase, sizeof(cent->lerpAngles));
}

// Hands on the events between the last handled sequence and the entity's counter, oldest first.
// The counter runs to 255 and starts over, so the handled count is first shifted to lie at or
// below it.
void CG_ReplayEntityEvents(int localClient, ClientEntity* cent, int flags) {
  EntityState& es = cent->currentState;
  int done = static_cast<int>(cent->lastEventSequence);
  const int seq = es.eventCounter;
  if (done == seq) return;
  // A sequence back at 0 starts the entity's events again, unless the ring has just wrapped
  // past 255: then the events that led to 0 are new (the wrapping one was lost).
  if (seq == 0 && done < CG_EVENT_SEQUENCE_WRAP - CG_EVENT_SEQUENCE_AHEAD) done = 0;
  // With 250 handled and the counter at 3 the gap of 247 is a wrap: done becomes -6 and nine
  // events are due. Negative indices still find their slots because the mask keeps the low bits.
  if (done - seq > CG_EVENT_SEQUENCE_AHEAD) done -= CG_EVENT_SEQUENCE_WRAP;
  // An entity that fell far behind loses its oldest events instead of replaying slots the ring has
  // since reused.
  if (seq - done > CG_EVENT_REPLAY_LIMIT) done = seq - CG_EVENT_REPLAY_LIMIT;
  for (int i = done; i < seq; i++) {
    const EntityEventSlot& slot = es.events[i & BG_EVENT_RING_MASK];
    CG_HandOnEvent(localClient, cent, static_cast<int>(slot.event), slot.parm, flags);
  }
  // Stored even when events were skipped, so the skipped ones are not looked for again.
  cent->lastEventSequence = static_cast<uint32_t>(seq);
}

// Moves a point along with the mover it stands on, from one time to another. With a player state
// the work goes to CG_AdjustPlayerForMover, which also turns the point about the mover. Without
// one the point is shifted by the mover's travel alone, taken from its previous trajectories. For
// numbers outside 1 to 2045 and for other entity types the point comes back unchanged with zero
// deltas.
void CG_AdjustPositionForMover(int localClient, const float* in, int moverNum, int32_t fromTime, int32_t toTime,
                               float* out, float* outAngleDelta, float* outPosDelta, const ClientGameGlobals* cgs,
                               PlayerState* ps) {
  CG_StartMoverOutputs(in, out, outAngleDelta, outPosDelta);
  if (moverNum < CG_MOVER_FIRST || moverNum > CG_MOVER_LAST) return;
  ClientEntity* mover = CG_GetClientEntity(localClient, moverNum);
  const uint8_t type = mover->currentState.eType;
  if (type != ET_SCRIPTMOVER && type != ET_VEHICLE) return;
  if (ps) {
    CG_AdjustPlayerForMover(localClient, in, moverNum, fromTime, toTime, out, outAngleDelta, outPosDelta, cgs, ps);
    return;
  }
  float p0[3], p1[3], a0[3], a1[3];
  CG_EvaluatePosAndAngles(&mover->prevState.pos, &mover->prevState.apos, fromTime, p0, a0);
  CG_EvaluatePosAndAngles(&mover->prevState.pos, &mover->prevState.apos, toTime, p1, a1);
  for (int i = 0; i < 3; i++) {
    out[i] = in[i] + (p1[i] - p0[i]);
    if (outAngleDelta) outAngleDelta[i] = a1[i] - a0[i];
    if (outPosDelta) outPosDelta[i] = p1[i] - p0[i];
  }
}

// Takes the mover's pose at both times through its chain of parents and carries the point from the
// first to the second, turn included. ps must not be null, as its status flags are read for the
// angle delta.
void CG_AdjustPlayerForMover(int localClient, const float* in, int moverNum, int32_t fromTime, int32_t toTime,
                             float* out, float* outAngleDelta, float* outPosDelta, const ClientGameGlobals* cgs,
                             PlayerState* ps) {
  CG_StartMoverOutputs(in, out, outAngleDelta, outPosDelta);
  ClientEntity* mover = CG_GetClientEntity(localClient, moverNum);
  if (!mover) return;
  const int32_t t0 = cgs->currentSnapshot ? cgs->currentSnapshot->serverTime : cgs->time;
  const int32_t t1 = cgs->nextSnapshot ? cgs->nextSnapshot->serverTime : t0;
  // Turns times into fractions of the snapshot interval: with snapshots at 1000 and 1050, time
  // 1025 is 0.5 and 1060 is 1.2, beyond the newest one. The 50 avoids a division by zero when both
  // times are equal.
  const float interval = t1 == t0 ? 50.0f : static_cast<float>(t1 - t0);
  float p0[3], a0[3], p1[3], a1[3];
  CG_GetLinkedEntityTransform(localClient, mover, fromTime, static_cast<float>(fromTime - t0) / interval, p0, a0);
  CG_GetLinkedEntityTransform(localClient, mover, toTime, static_cast<float>(toTime - t0) / interval, p1, a1);
  bool movedAtAll = false;
  for (int i = 0; i < 3; i++) {
    movedAtAll = movedAtAll || std::fabs(p1[i] - p0[i]) > 0.001f || std::fabs(a1[i] - a0[i]) > 0.001f;
  }
  // Leaving early keeps the point exactly as it came in; the way through the matrices would add
  // rounding at every call on a mover at rest.
  if (!movedAtAll) return;
  // The player rides the mover's motion from the "from" pose to the "to" pose.
  Mat33 axis0, axis1, inverse, turn;
  Math_AnglesToAxis(a0, axis0);
  Math_AnglesToAxis(a1, axis1);
  // The transpose of a rotation is its inverse, so turn holds just the rotation between the two
  // poses. A point 10 along x from a mover that yaws a quarter turn left ends up 10 along y from
  // the mover's new position.
  Mat33_Transpose(axis0, inverse);
  Mat33_Multiply(inverse, axis1, turn);
  float local[3];
  for (int i = 0; i < 3; i++) local[i] = in[i] - p0[i];
  float rotated[3];
  for (int i = 0; i < 3; i++) rotated[i] = local[0] * turn[0][i] + local[1] * turn[1][i] + local[2] * turn[2][i];
  for (int i = 0; i < 3; i++) {
    out[i] = p1[i] + rotated[i];
    if (outPosDelta) outPosDelta[i] = p1[i] - p0[i];
    // With this status bit set the point still travels and turns with the mover, but the caller is
    // told of no change in angles.
    if (outAngleDelta) outAngleDelta[i] = (ps->statusFlags & (1u << 25)) ? 0.0f : a1[i] - a0[i];
  }
}

// The viewed local player's eye is the view itself. For others it is the entity's origin raised by
// 11, 40 or 60 for prone, crouched or standing; entity numbers from 42 up get the bare origin.
void CG_GetEntityEyePosition(int localClient, const ClientEntity* cent, float* out) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const int num = cent->currentState.number;
  if (ps && num == ps->clientNum && (ps->statusFlags & CG_STATUS_VIEWED_PLAYER)) {
    CL_GetViewOrigin(localClient, out);
    return;
  }
  memcpy(out, cent->lerpOrigin, 3 * sizeof(float));
  if (num >= CG_FIRST_CORPSE) return;
  const int32_t flags = cent->currentState.eFlags;
  out[2] += (flags & CG_EF_PRONE) ? CG_PRONE_VIEW_HEIGHT : (flags & CG_EF_CROUCHING) ? CG_CROUCHED_VIEW_HEIGHT
                                                                                     : CG_STANDING_VIEW_HEIGHT;
}

// Prefers the tag's position and falls back to the eye position when the tag cannot be found. For
// the viewed local player the tag is ignored, and a point in front of the view is returned.
void CG_GetEntityTagOrEyePosition(int localClient, const ClientEntity* cent, uint32_t tag, float* out) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const int num = cent->currentState.number;
  if (ps && num == ps->clientNum && (ps->statusFlags & CG_STATUS_VIEWED_PLAYER)) {
    float forward[3];
    CL_GetViewOrigin(localClient, out);
    Math_AngleVectors(ps->viewAngles, forward, nullptr, nullptr);
    const int32_t flags = ps->eFlags;
    const float down = (flags & CG_EF_PRONE) ? 2.5f : (flags & CG_EF_CROUCHING) ? 5.0f : 8.0f;
    // 45 units ahead along the view, then lowered by 8 standing, 5 crouched or 2.5 prone, so that
    // the point stays above the ground in the low stances.
    for (int i = 0; i < 3; i++) out[i] += forward[i] * 45.0f;
    out[2] -= down;
    return;
  }
  Mat33 axis;
  if (CG_DObjGetWorldTagMatrix(localClient, const_cast<ClientEntity*>(cent), Com_GetClientDObj(num), tag, out, axis)) {
    return;
  }
  CG_GetEntityEyePosition(localClient, cent, out);
}

// Turns a point of the model's space by the entity's present angles and adds its origin. The model
// argument is not used.
void CG_GetEntityModelPoint(const ClientEntity* cent, const XModel*, const float* point, float* out) {
  Mat33 axis;
  Math_AnglesToAxis(cent->lerpAngles, axis);
  for (int i = 0; i < 3; i++) {
    out[i] = cent->lerpOrigin[i] + point[0] * axis[0][i] + point[1] * axis[1][i] + point[2] * axis[2][i];
  }
}

// False when the entity is missing or not valid, and out is then left untouched. For a player the
// point is raised 50 above the origin.
bool CG_GetFollowedEntityPosition(int localClient, float* out) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps) return false;
  const ClientEntity* cent = CG_GetClientEntity(localClient, ps->psMember024);
  if (!cent || !(cent->flags & CG_CENT_VALID)) return false;
  memcpy(out, cent->lerpOrigin, 3 * sizeof(float));
  if (cent->currentState.eType == ET_PLAYER) out[2] += 50.0f;
  return true;
}

// Spreads costly checks over several calls. With the setting at 3 an entity is queued, passed over
// three times and queued again on the next call, so every fourth call counts. A missing setting, 0
// or less queues it every time.
void CG_QueueThrottledEntity(int localClient, ClientEntity* cent) {
  if (cent->throttleCountdown != 0) {
    cent->throttleCountdown--;
    return;
  }
  const int reload = g_cgDvars.entityThrottleCount ? Dvar_GetInt(g_cgDvars.entityThrottleCount) : 0;
  cent->throttleCountdown = static_cast<uint8_t>(reload > 0 ? reload : 0);
  CgEntityPassGlobals* pass = &s_cgEnt[localClient];
  // The countdown is already reloaded, so an entity that finds the list full waits for its next
  // turn.
  if (pass->throttledCount < CG_MAX_THROTTLED_ENTITIES) pass->throttled[pass->throttledCount++] = cent->currentState.number;
}

// out must have room for CG_MAX_THROTTLED_ENTITIES numbers. Taking them empties the list, so a
// second call before new ones are queued returns 0.
int CG_TakeThrottledEntities(int localClient, int* out) {
  CgEntityPassGlobals* pass = &s_cgEnt[localClient];
  const int n = pass->throttledCount;
  memcpy(out, pass->throttled, sizeof(int) * n);
  pass->throttledCount = 0;
  return n;
}

// An entity waits while its parent is valid but not yet done in this pass. An absent or invalid
// parent would hold it for good, and the local player's entity is not waited for either.
bool CG_WaitsForParent(int localClient, const ClientEntity* cent, int pass) {
  const int parentNum = CG_LinkParent(&cent->currentState);
  const ClientEntity* parent = CG_GetClientEntity(localClient, parentNum);
  if (!parent || !(parent->flags & CG_CENT_VALID)) return false;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (ps && parentNum == ps->clientNum) return false;
  return !CG_IsProcessed(parent, pass);
}

// Sweeps the list until it is empty or a sweep frees nothing, which is how a cycle of parents
// ends. If C hangs on B and the list holds C then B, the first sweep skips C and updates B, and
// the second updates C.
void CG_FlushDeferredEntities(int localClient, CgDeferredList* list, int* listA, int* countA, int* listB,
                              int* countB, int pass) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  int before;
  do {
    before = list->count;
    ClientEntity* prev = nullptr;
    ClientEntity* cur = list->head;
    int skips = 0;
    while (cur) {
      ClientEntity* next = cur->nextDeferred;
      if (CG_WaitsForParent(localClient, cur, pass)) {
        // Bounds the work of one sweep. The entities still in the list then get no update in this
        // pass.
        if (++skips >= CG_DEFERRED_SKIP_LIMIT) return;
        prev = cur;
        cur = next;
        continue;
      }
      // Unlinked before the update, with next read beforehand, so the sweep does not depend on
      // what the update does to the entity's link.
      if (prev) {
        prev->nextDeferred = next;
      } else {
        list->head = next;
      }
      if (list->tail == cur) list->tail = prev;
      cur->nextDeferred = nullptr;
      list->count--;
      CG_UpdateDeferredEntity(localClient, cur->currentState.number, cgs->time, listA, countA, listB, countB, pass);
      cur = next;
    }
  } while (list->count < before && list->count > 0);
}

// Marks an entity as done and sends it on its way: effects to their own update, used turrets to
// listA, entities carried by the used entity to listB, the rest to CG_UpdateEntity. Event entities
// are left alone. The time argument is not used.
void CG_UpdateDeferredEntity(int localClient, int entityNum, int32_t, int* listA, int* countA, int* listB,
                             int* countB, int pass) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent || cent->currentState.eType >= ET_EVENTS) return;
  // The mark is set before the lists are filled, so children of a listed entity stop waiting
  // although the entity itself has not been moved here.
  cent->flags = (cent->flags | CG_CENT_PROCESSED) & ~CG_CENT_PARITY;
  if (pass) cent->flags |= CG_CENT_PARITY;
  const uint8_t type = cent->currentState.eType;
  if (type == ET_FX || type == ET_LOOP_FX) {
    CG_UpdateEffectEntity(localClient, entityNum);
    return;
  }
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // When the list is full the turret is updated like an ordinary entity instead of being dropped.
  if (ps && CG_IsUsedTurret(cent, ps) && *countA < CG_MAX_USED_TURRET_ENTITIES) {
    listA[(*countA)++] = entityNum;
    return;
  }
  const bool linked = ps && ps->usedEntityNum != CG_ENTITY_NONE && (ps->linkFlags & 4);
  if (linked && CG_LinkParent(&cent->currentState) == ps->usedEntityNum && *countB < CG_MAX_CARRIED_ENTITIES) {
    listB[(*countB)++] = entityNum;
    return;
  }
  CG_UpdateEntity(localClient, entityNum);
}
