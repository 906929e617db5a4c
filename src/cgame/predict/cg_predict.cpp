// Local player prediction. Each frame the predicted state starts where the last frame left it
// (or from the newest snapshot when one arrived), and the user commands the server has not run
// yet are run on it with the same movement code the server uses; where the replay of a new
// snapshot disagrees with what was predicted before, the difference becomes an error that the
// view lets fade.

#include "cgame/entities/cg_entities.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_aim_assist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mover.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_pickup_feedback.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/view/cg_view_services.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/cl_usercmd.h"
#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/math/math_vector.h"

namespace {

constexpr uint32_t kStatusMoverRide = 0x2000000;
constexpr uint32_t kStatusFollowing = 0x4000;
constexpr uint32_t kStatusScopeOffset = 0x8000;
constexpr float kZoomedAimFraction = 0.01f;
constexpr uint32_t kStatusViewLocked = 0x2;
constexpr int16_t kLinkFlagLinked = 0x4;
constexpr uint32_t kMoveFlagMantle = 0x4;
constexpr uint32_t kMoverSearchMask = 0x810011;
constexpr uint32_t kMaskSpectatorMove = 0x800211;
constexpr uint8_t kEntityTypeScriptMover = 6, kEntityTypeVehicle = 14;

CgPredictionState s_predict[CG_MAX_LOCAL_CLIENTS];
ItemEntityList s_items = {{}, 0, -1, 0};
int32_t s_itemPickupTime[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];

bool CG_IsNonPlayerEntity(int n) { return n >= BG_FIRST_MOVER_ENTITY && n <= BG_LAST_MOVER_ENTITY; }

float CG_Lerp(float a, float b, float f) { return a + (b - a) * f; }

void CG_LerpAngles(const float* from, const float* to, float f, float* out) {
  for (int i = 0; i < 3; i++) out[i] = from[i] + CG_WrapAngleDelta(to[i] - from[i]) * f;
}

// The mover search of a replay: a script mover or vehicle that the player stands in or was
// carried by last.
int CG_FindMover(int localClient, CgPredictionState* P, const PlayerState* ps) {
  if (CG_IsNonPlayerEntity(P->moverEntity)) return P->moverEntity;
  TraceResult tr;
  Bounds box;
  BG_GetStandingBox(ps, &box);
  BG_TraceForModule(GAME_MODULE_CGAME, &tr, ps->origin, ps->origin, &box, static_cast<uint16_t>(ps->clientNum),
                    kMoverSearchMask, 0);
  if (tr.fraction >= 1.0f && !tr.startSolid) return CG_ENTITY_NONE;
  const int hit = Trace_GetEntityHitId(&tr);
  const ClientEntity* cent = hit < CG_ENTITY_NONE ? CG_GetClientEntity(localClient, hit) : nullptr;
  if (!cent) return CG_ENTITY_NONE;
  const uint8_t type = cent->currentState.eType;
  return type == kEntityTypeScriptMover || type == kEntityTypeVehicle ? hit : CG_ENTITY_NONE;
}

// The mover's motion since the time base carries the player; the angular velocity divides by
// the elapsed time only when some has passed.
void CG_CarryWithMover(int localClient, CgPredictionState* P, PlayerState* ps, int32_t now) {
  float angleChange[3] = {0, 0, 0};
  const float before[3] = {ps->origin[0], ps->origin[1], ps->origin[2]};
  CG_AdjustPositionForMover(localClient, ps->origin, ps->groundEntityNum, P->moverTimeBase, now, ps->origin,
                            angleChange, nullptr, CG_GetLocalClientGlobals(localClient), ps);
  if (!CG_IsNonPlayerEntity(ps->groundEntityNum)) return;
  const ClientEntity* mover = CG_GetClientEntity(localClient, ps->groundEntityNum);
  float moverAngles[3] = {0, 0, 0};
  if (mover) memcpy(moverAngles, mover->lerpAngles, sizeof(moverAngles));
  float change[3];
  BG_GetMoverAngleChange(ps, angleChange, moverAngles, change);
  const int32_t elapsed = now - P->moverTimeBase;
  if (elapsed > 0) {
    for (int i = 0; i < 3; i++) {
      const float a = i < 2 ? change[i] - 360.0f * std::floor(change[i] / 360.0f + 0.5f) : change[i];
      P->moverAngularVelocity[i] = a * 1000.0f / static_cast<float>(elapsed);
    }
  }
  // The server turns the rider's velocity with the same rule.
  BG_RotateVectorWithMover(ps->velocity, moverAngles, change);
  // A mantle's stored start point rides the mover rigidly, as the origin did (the server carries
  // it with the same motion).
  if (ps->moveFlags & kMoveFlagMantle) {
    float* start = ps->mantleState.mantleStartOrigin;
    CG_AdjustPositionForMover(localClient, start, ps->groundEntityNum, P->moverTimeBase, now, start, nullptr, nullptr,
                              CG_GetLocalClientGlobals(localClient), ps);
  }
  const float moved[3] = {ps->origin[0] - before[0], ps->origin[1] - before[1], ps->origin[2] - before[2]};
  AimAssist_ShiftEyeByMover(localClient, moved);
}

// The error of this replay against what was predicted before the snapshot came: taken once, at
// the command time the baseline stood at.
void CG_TakePredictionError(int localClient, CgPredictionState* P, const ClientGameGlobals* cgs, PlayerState* ps) {
  P->baselineCompared = 1;
  float carried[3];
  CG_AdjustPositionForMover(localClient, ps->origin, ps->groundEntityNum, P->moverTimeBase, cgs->previousTime,
                            carried, nullptr, nullptr, cgs, ps);
  float delta[3];
  Vec3_Sub(P->baseline.origin, carried, delta);
  P->lastMiss = Vec3_Length(delta);
  P->misses++;
  if (cgs->localPlayerTeleported || CG_IsNonPlayerEntity(ps->groundEntityNum)) return;
  CG_AddPredictionErrorDelta(P, delta, cgs->time, cgs->previousTime, Dvar_GetFloat(g_cgDvars.predictionErrorDecay));
}

void CG_CopyEventBlock(const PlayerState* ps, PredictionEventBlock* block) {
  block->eventSequence = ps->eventSequence;
  memcpy(block->events, ps->events, sizeof(block->events));
  block->handedOn = ps->psMember055;
}


void CG_ClearPlayerPlacement(PlayerState* ps) {
  memset(ps->origin, 0, sizeof(ps->origin));
  memset(ps->velocity, 0, sizeof(ps->velocity));
  memset(ps->deltaAngles, 0, sizeof(ps->deltaAngles));
  memset(ps->viewAngles, 0, sizeof(ps->viewAngles));
  ps->viewHeightCurrent = 0.0f;
}

// Once while status 0x8000 holds and the scope is up, the view takes a random offset of the
// weapon's radii; the flag is set before the draw, so a weapon without radii uses it up too.
void CG_DrawScopeOffset(int localClient, CgPredictionState* P, const PlayerState* ps) {
  if (!(ps->statusFlags & kStatusScopeOffset)) {
    P->offsetDrawn = 0;
    return;
  }
  if (P->offsetDrawn || !CG_IsWeaponZoomed(localClient)) return;
  P->offsetDrawn = 1;
  const WeaponValue weapon = ps->weapon;
  if (BG_GetWeaponIndex(weapon) == 0 || !BG_IsWeaponIndexValid(weapon)) return;
  float first, second;
  BG_GetWeaponOffsetRadiusRange(ps, weapon, BG_PlayerInAltMode(ps), &first, &second);
  if (second == 0.0f) return;
  const float radius = Math_RandomFloatRange(first, second);
  const float direction = Math_RandomUnit() * 2.0f * 3.14159265f;
  const float step[2] = {radius * std::cos(direction), radius * std::sin(direction)};
  for (int i = 0; i < 2; i++) {
    const float a = P->offsetAngles[i] + step[i];
    P->offsetAngles[i] = a - 360.0f * std::floor(a / 360.0f);
  }
}

}  // namespace

float CG_WrapAngleDelta(float x) { return (x / 360.0f - std::floor(x / 360.0f + 0.5f)) * 360.0f; }

bool CG_PlayerStateIsFinite(const PlayerState* ps) {
  for (int i = 0; i < 3; i++) {
    if (!std::isfinite(ps->origin[i]) || !std::isfinite(ps->velocity[i]) || !std::isfinite(ps->viewAngles[i]) ||
        !std::isfinite(ps->deltaAngles[i])) {
      return false;
    }
  }
  return std::isfinite(ps->viewHeightCurrent);
}

PlayerState* CG_PredictedPlayerState(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? &cgs->localPredictedState : nullptr;
}

// Omnvar times in the player state are the server's; the prediction keeps them on that clock.
int32_t CG_GetPredictedPlayerStateTimeBase(int) { return 0; }

CgPredictionState* CG_GetPredictionState(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_predict[localClient] : nullptr;
}

bool CG_AddPredictionErrorDelta(CgPredictionState* P, const float* delta, int32_t time, int32_t previousTime,
                                float decay) {
  if (Vec3_Length(delta) <= CG_PREDICTION_ERROR_MIN) return false;
  float keep = 0.0f;
  if (decay > 0.0f) {
    keep = (decay - static_cast<float>(time - P->errorTime)) / decay;
    if (keep < 0.0f) keep = 0.0f;
  }
  for (int i = 0; i < 3; i++) P->error[i] = P->error[i] * keep + delta[i];
  P->errorTime = previousTime;
  return true;
}

void CG_ClearPredictionError(int localClient) {
  CgPredictionState* P = CG_GetPredictionState(localClient);
  if (!P) return;
  memset(P->error, 0, sizeof(P->error));
  P->errorTime = 0;
}

void CG_CopyEventBlockToBaseline(int localClient) {
  CgPredictionState* P = CG_GetPredictionState(localClient);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (P && ps) CG_CopyEventBlock(ps, &P->baseline.events);
}

void CG_SavePredictionBaseline(int localClient) {
  CgPredictionState* P = CG_GetPredictionState(localClient);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!P || !ps) return;
  PredictionBaseline* b = &P->baseline;
  b->commandTime = ps->commandTime;
  memcpy(b->origin, ps->origin, sizeof(b->origin));
  b->velocity[0] = ps->velocity[0];
  b->velocity[1] = ps->velocity[1];
  b->moveFlagByte = (ps->moveFlags & PMF_PRONE) ? 1 : static_cast<uint8_t>((ps->moveFlags & PMF_DUCKED) != 0);
  // Of two snapshots taken in one frame, the second finds the first's unpredicted state: the
  // view predicted before both stands, and the record keeps the events last handled, so that the
  // first's are handled with the second's.
  if (!P->notPredicted) {
    memcpy(b->viewAngles, ps->viewAngles, sizeof(b->viewAngles));
    CG_SaveEventRecord(ps, &b->eventRecord);
  }
  CG_CopyEventBlock(ps, &b->events);
  P->baselineCompared = 0;
}

void CG_ResetPredictionBaseline(int localClient) {
  CgPredictionState* P = CG_GetPredictionState(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!P || !cgs) return;
  PredictionBaseline* b = &P->baseline;
  b->commandTime = 0;
  memset(b->origin, 0, sizeof(b->origin));
  if (cgs->nextSnapshot) memcpy(b->viewAngles, cgs->nextSnapshot->ps.deltaAngles, sizeof(b->viewAngles));
  memset(&b->eventRecord, 0, sizeof(b->eventRecord));
  P->pm.numtouch = 0;
  P->pm.lastHitEntity = CG_ENTITY_NONE;
  P->baselineCompared = 1;
}

void CG_BlendSnapshotPlayerStates(int localClient, int full) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !cgs->nextSnapshot) return;
  PlayerState* out = &cgs->localPredictedState;
  const PlayerState& next = cgs->nextSnapshot->ps;
  *out = next;
  const ClientGameSnapshot* cur = cgs->currentSnapshot;
  if (!cur || cur->serverTime >= cgs->nextSnapshot->serverTime) return;
  const PlayerState& prev = cur->ps;
  const float f = cgs->snapshotLerpFraction;
  if (full) {
    out->adsFraction = CG_Lerp(prev.adsFraction, next.adsFraction, f);
    out->adsFractionPrev = CG_Lerp(prev.adsFractionPrev, next.adsFractionPrev, f);
    out->viewHeightCurrent = CG_Lerp(prev.viewHeightCurrent, next.viewHeightCurrent, f);
  }
  for (int i = 0; i < 3; i++) {
    out->origin[i] = CG_Lerp(prev.origin[i], next.origin[i], f);
    out->velocity[i] = CG_Lerp(prev.velocity[i], next.velocity[i], f);
  }
  CG_LerpAngles(prev.viewAngles, next.viewAngles, f, out->viewAngles);
  CG_LerpAngles(prev.deltaAngles, next.deltaAngles, f, out->deltaAngles);
}

void CG_UpdatePlayerStateFromSnapshots(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgPredictionState* P = CG_GetPredictionState(localClient);
  CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (!cgs || !P || !frame || !cgs->nextSnapshot) return;
  const PlayerState& next = cgs->nextSnapshot->ps;
  memcpy(P->prevViewOrigin, P->viewOrigin, sizeof(P->viewOrigin));
  P->moverTimeBase = cgs->nextSnapshot->serverTime;
  const bool linked = (next.linkFlags & kLinkFlagLinked) != 0;
  if (CG_IsKillCamEntityActive(localClient)) {
    CG_KillcamSetPlayerPosition(localClient);
  } else {
    const ClientEntity* link = linked ? CG_GetClientEntity(localClient, BG_GetPlayerLinkedEntity(&next)) : nullptr;
    if (link && (link->flags & CG_ENTITY_IN_NEXT_SNAPSHOT)) {
      memcpy(P->viewOrigin, link->lerpOrigin, sizeof(P->viewOrigin));
    } else {
      if (!(next.statusFlags & kStatusViewLocked) && !linked) {
        const PlayerState& prev = cgs->currentSnapshot ? cgs->currentSnapshot->ps : next;
        const float f = cgs->snapshotLerpFraction;
        for (int i = 0; i < 3; i++) P->viewOrigin[i] = CG_Lerp(prev.origin[i], next.origin[i], f);
        P->viewOrigin[2] += next.viewHeightCurrent;
      }
      CG_AdjustViewOrigin(localClient, &next, P->viewOrigin, true);
    }
  }
  memcpy(frame->listenerOrigin, P->viewOrigin, sizeof(frame->listenerOrigin));
  if (frame->noPrediction || (next.statusFlags & kStatusFollowing)) {
    CG_BlendSnapshotPlayerStates(localClient, 1);
    return;
  }
  if (next.pm_type == PM_TYPE_HELD || next.pm_type == PM_TYPE_HELD_LINKED || linked) {
    CG_BlendSnapshotPlayerStates(localClient, 0);
    return;
  }
  const int16_t ground = cgs->localPredictedState.groundEntityNum;
  if ((next.moverEntityNum >= 1 && next.moverEntityNum <= BG_LAST_MOVER_ENTITY) || CG_IsNonPlayerEntity(ground)) {
    P->moverTime = cgs->time;
  }
  if (P->moverTime != 0 && cgs->time - P->moverTime < CG_MOVER_RESTART_MSEC) cgs->localPredictedState = next;
}

int CG_ReplayUserCommands(int localClient, int moverPass) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgPredictionState* P = CG_GetPredictionState(localClient);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (!cgs || !P || !frame || !cgs->nextSnapshot) return 0;
  PlayerState* ps = &cgs->localPredictedState;
  P->replayed = 0;
  if (frame->noPrediction || (ps->statusFlags & kStatusFollowing)) return 0;
  if (!CG_IsNonPlayerEntity(ps->groundEntityNum)) {
    const int mover = CG_FindMover(localClient, P, ps);
    if (mover != CG_ENTITY_NONE) {
      ps->groundEntityNum = static_cast<int16_t>(mover);
      if (!(ps->moveFlags & kMoveFlagMantle)) ps->statusFlags |= kStatusMoverRide;
      if (cgs->currentSnapshot) P->moverTimeBase = cgs->currentSnapshot->serverTime;
    }
  }
  PlayerMoveState* pm = &P->pm;
  pm->ps = ps;
  pm->gameModule = GAME_MODULE_CGAME;
  if ((localClient == 0) == (moverPass != 0)) CG_CarryWithMover(localClient, P, ps, cgs->time);
  pm->lastHitEntity = CG_ENTITY_NONE;
  pm->tracemask = ps->pm_type < PM_TYPE_DEAD ? MASK_PLAYER_ALIVE : MASK_PLAYER_DEAD;
  if (ps->pm_type == PM_TYPE_SPECTATOR) pm->tracemask = kMaskSpectatorMove;

  const int latest = CL_LatestUserCmdNumber(localClient);
  UserCmd probe;
  if (!CL_GetUserCmd(localClient, latest - CG_MAX_REPLAYED_COMMANDS, &probe)) return 1;
  UserCmd newest;
  if (!CL_GetUserCmd(localClient, latest, &newest)) return 1;
  if (ps->commandTime >= newest.serverTime) {
    // The server holds the view angles back, so a state just taken from the snapshot carries
    // stale ones and the view predicted before it stands. A state already predicted past the
    // snapshot (by the mover pass, or an earlier frame) keeps its own: the baseline's would
    // turn the view back at every frame, and the player could never turn.
    const bool fromSnapshot = ps->commandTime <= cgs->nextSnapshot->ps.commandTime;
    if (fromSnapshot && !cgs->localPlayerTeleported) {
      memcpy(ps->viewAngles, P->baseline.viewAngles, sizeof(ps->viewAngles));
    }
  } else {
    for (int n = latest - CG_MAX_REPLAYED_COMMANDS; n <= latest; n++) {
      if (!CL_GetUserCmd(localClient, n, &pm->cmd)) continue;
      if (pm->cmd.serverTime <= ps->commandTime || pm->cmd.serverTime > newest.serverTime) continue;
      if (!CL_GetUserCmd(localClient, n - 1, &pm->oldcmd)) continue;
      if (!P->baselineCompared && ps->commandTime == P->baseline.commandTime) {
        CG_TakePredictionError(localClient, P, cgs, ps);
      }
      BG_PlayerMove(pm);
      P->replayed++;
      CG_PredictItemTouches(localClient);
    }
  }
  if (!CG_IsNonPlayerEntity(P->moverEntity) && CG_IsNonPlayerEntity(pm->lastHitEntity)) {
    P->moverEntity = pm->lastHitEntity;
  }
  return 1;
}

void CG_PredictOnMoversFirstPass(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgPredictionState* P = CG_GetPredictionState(localClient);
  if (localClient != 0 || !cgs || !P || !cgs->nextSnapshot) return;
  // The main pass finds these commands run: the events they raised stay in the ring, and only
  // the hand-off to the entity goes back, so that the main pass hands them on again.
  if (CG_ReplayUserCommands(localClient, 1)) CG_PredictedPlayerState(0)->psMember055 = P->baseline.events.handedOn;
}

void CG_UpdatePredictedPlayer(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgPredictionState* P = CG_GetPredictionState(localClient);
  if (!cgs || !P || !cgs->nextSnapshot) return;
  PlayerState* ps = &cgs->localPredictedState;
  CG_ReplayUserCommands(localClient, 0);
  // A held player's stance input goes back to standing, as the server stands him.
  if (ps->moveFlags & PMF_HELD) CL_SetStanceIfFree(localClient, 0);
  CG_DrawScopeOffset(localClient, P, ps);
  ClientEntity* cent = CG_GetClientEntity(localClient, ps->clientNum);
  if (!cent) return;
  BG_PlayerStateToEntityState(ps, &cent->currentState, false);
  BG_PlayerStateToEntityStateEvents(ps, &cent->currentState, GAME_MODULE_CGAME);
  cent->flags &= ~CG_ENTITY_LERP_TAKEN;
  memcpy(cent->lerpOrigin, ps->origin, sizeof(cent->lerpOrigin));
  BG_EvaluateTrajectory(&cent->currentState.apos, cgs->time, cent->lerpAngles);
  cent->currentState.number = static_cast<uint16_t>(ps->clientNum);
  P->predictedEntity = cent;
  CL_SetPredictedPlayerValues(localClient, ps);
  CG_UpdateAimAssistPlayerVelocity(localClient, ps, cgs);
}

bool CG_IsWeaponZoomed(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps || !(ps->adsFraction > kZoomedAimFraction)) return false;
  // The weapon is the snapshot's: one past the table has no definition to read.
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  if (BG_GetWeaponIndex(weapon) == 0 || !BG_IsWeaponIndexValid(weapon)) return false;
  return BG_WeaponHasScopeOverlay(weapon, BG_PlayerInAltMode(ps));
}

void CG_PredictPlayerState(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgPredictionState* P = CG_GetPredictionState(localClient);
  if (!cgs || !P || !cgs->nextSnapshot) return;
  // The snapshot is outside input: a state that is not finite would spread into every trace and
  // the view, so the last finite one stands and nothing is traced this frame.
  if (!CG_PlayerStateIsFinite(&cgs->nextSnapshot->ps) || !CG_PlayerStateIsFinite(&cgs->localPredictedState)) {
    if (!P->nonFiniteNoted) {
      P->nonFiniteNoted = 1;
      CL_ConsolePrint(localClient, CON_CHANNEL_ERROR,
                      "the snapshot's player state is not finite: the last one stands\n", 0, 0, 0);
    }
    if (P->haveFiniteState) {
      cgs->localPredictedState = P->lastFiniteState;
    } else {
      CG_ClearPlayerPlacement(&cgs->localPredictedState);
    }
    P->notPredicted = 0;
    return;
  }
  CG_UpdatePlayerStateFromSnapshots(localClient);
  CG_PredictOnMoversFirstPass(localClient);
  CG_UpdatePredictedPlayer(localClient);
  P->notPredicted = 0;
  P->lastFiniteState = cgs->localPredictedState;
  P->haveFiniteState = 1;
}

bool CG_BuildItemEntityList(int localClient, const ClientGameSnapshot* snap) {
  if (!snap) return false;
  if (s_items.localClient == localClient && s_items.serverTime == snap->serverTime) return false;
  s_items.count = 0;
  s_items.localClient = localClient;
  s_items.serverTime = snap->serverTime;
  const int n = std::clamp(snap->numEntities, 0, CG_MAX_SNAPSHOT_ENTITIES);
  for (int i = 0; i < n; i++) {
    const EntityState& es = snap->entities[i];
    ClientEntity* cent = CG_GetClientEntity(localClient, es.number);
    if (es.eType != ET_ITEM || !cent || cent->currentState.eType != ET_ITEM || cent->currentState.weapon == 0) continue;
    s_items.items[s_items.count++] = cent;
  }
  return true;
}

void CG_ResetItemEntityList() {
  s_items.count = 0;
  s_items.localClient = -1;
  s_items.serverTime = 0;
}

ClientEntity* CG_GetItemEntity(int localClient, int index) {
  if (localClient != s_items.localClient || index < 0 || index >= s_items.count) return nullptr;
  return s_items.items[index];
}

int CG_GetItemEntityCount(int localClient) { return localClient == s_items.localClient ? s_items.count : 0; }

bool CG_IsItemPickupPending(int localClient, const ClientEntity* item) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !item || item->currentState.number >= CG_MAX_ENTITIES) return false;
  return s_itemPickupTime[localClient][item->currentState.number] - cgs->time > 0;
}

void CG_PredictItemPickup(int localClient, ClientEntity* item) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !item || item->currentState.number >= CG_MAX_ENTITIES || CG_IsItemPickupPending(localClient, item))
    return;
  const PlayerState* ps = &cgs->localPredictedState;
  const EntityState* es = &item->currentState;
  if (!BG_IsPlayerInEntityBox(ps, es, cgs->time) || !BG_CanTouchItem(es, ps, true)) return;
  const WeaponValue weapon = es->weapon;
  if (!BG_IsScavengerWeapon(weapon) && !(BG_PlayerHasWeapon(ps, weapon) && BG_ItemHasAmmoRoom(es, ps))) return;
  s_itemPickupTime[localClient][es->number] = cgs->time + CG_ITEM_PICKUP_BLOCK_MSEC;
  CG_PickupFeedback(localClient, es->number, EV_ITEM_PICKUP, weapon, 1);
}

void CG_PredictItemTouches(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !cgs->nextSnapshot) return;
  const uint8_t type = cgs->localPredictedState.pm_type;
  if (type != PM_TYPE_NORMAL && type != PM_TYPE_HELD) return;
  CG_BuildItemEntityList(localClient, cgs->nextSnapshot);
  for (int i = 0; i < CG_GetItemEntityCount(localClient); i++) {
    CG_PredictItemPickup(localClient, CG_GetItemEntity(localClient, i));
  }
}
