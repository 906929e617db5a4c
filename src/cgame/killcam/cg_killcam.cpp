// Killcam tracking: the replay's start and end as the snapshots announce them, the subject the
// camera follows and its camera kind; and the fast map restart of the 'k' and 'v' commands.

#include "cgame/killcam/cg_killcam.h"

#include <cstring>

#include "anim/xanim.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/art/cg_art.h"
#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_level_services.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_main.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_scores.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_server_services.h"
#include "cgame/cg_snapshot.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_services.h"
#include "cgame/weapons/cg_view_model_hits.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "game/g_destructible.h"
#include "physics/phys_client_worlds.h"
#include "physics/phys_dobj.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "render/frontend/r_client_view.h"
#include "render/frontend/r_world.h"
#include "sound/env/snd_ambience.h"
#include "sound/snd.h"
#include "sound/snd_cgame_services.h"
#include "ui/lui/lui_notify.h"
#include "ui/menus/ui_menu_commands.h"
#include "vehicles/veh_client.h"

namespace {

// Marks "no entity" in the subject fields; 0 is an ordinary entity number, so a zeroed field does
// not mean none.
constexpr uint16_t kNone = 2047;
constexpr uint8_t kTypePlayer = 1, kTypeCorpse = 2, kTypeMissile = 4, kTypeScriptMover = 6, kTypeTurret = 11,
                  kTypeHelicopter = 12, kTypeAgent = 18, kTypeAgentCorpse = 19;
constexpr uint32_t kWeaponClassRocketLauncher = 7;
constexpr uint32_t kWeaponTypeProjectile = 3;
constexpr int kKillcamModeMissileCamera = 3, kKillcamModeHigh = 2;
constexpr uint32_t kTrajectoryStatic = 9, kTrajectoryStaticLinked = 10;

struct KillcamGlobals {
  KillcamState clients[CG_MAX_LOCAL_CLIENTS];
  // Packed from the front; 0 marks a free slot.
  WeaponValue weapons[CG_MAX_LOCAL_CLIENTS][CG_KILLCAM_WEAPON_COUNT];
};
KillcamGlobals s_killcam;

// The replay's time offset: non-zero while the server sends snapshots from the past.
int32_t KillcamWord(const PlayerState& ps) { return static_cast<int32_t>(BG_KillcamTime(&ps)); }

bool IsCharacterOrCorpse(uint8_t type) {
  return type == kTypePlayer || type == kTypeAgent || type == kTypeCorpse || type == kTypeAgentCorpse;
}

// Forgets the subject and its kind but leaves active, startTime and endTime to the caller. Both
// subjects become equal, so the next comparison sees a change only when a real subject arrives.
void ClearRecord(KillcamState* k) {
  k->previousSubject = k->currentSubject = kNone;
  k->rememberedEntity = kNone;
  k->kind = CG_KILLCAM_NONE;
  k->subKind = 0;
  k->freezeStart = 0;
  k->previousValid = 0;
}

// Stores an absolute time on the client's clock, not a duration: at time 50000 a turret without
// the dvar gives 50900, another kind 50300. It reads the kind, so the subject must be classified
// first.
void SetFreezeTime(const ClientGameGlobals* cgs, KillcamState* k) {
  const Dvar* d = Dvar_FindByHash(k->kind == CG_KILLCAM_TURRET ? CG_KILLCAM_TIME_B_HASH : CG_KILLCAM_TIME_A_HASH);
  const int32_t fallback = k->kind == CG_KILLCAM_TURRET ? 900 : 300;
  k->freezeTime = cgs->time + (d ? Dvar_GetInt(d) : fallback);
}

// The kind of a missile subject and its sub-kind.
void ClassifyMissile(int localClient, KillcamState* k, const ClientEntity* cent, int subject) {
  const EntityState& es = cent->currentState;
  const WeaponValue w = es.weapon;
  const int mode = BG_GetWeaponKillcamMode(w, false);
  // The first match wins. Mode 3 also needs a zero typeData[0]; otherwise the missile falls
  // through to the weapon class and type, as it does for modes other than 2 and 3.
  if (mode == kKillcamModeMissileCamera && es.typeData[0] == 0) {
    k->kind = CG_KILLCAM_MISSILE;
  } else if (mode == kKillcamModeHigh) {
    k->kind = CG_KILLCAM_HIGH;
  } else if (BG_GetWeaponClass(w, false) != kWeaponClassRocketLauncher) {
    k->kind = BG_GetWeaponType(w, false) == kWeaponTypeProjectile ? CG_KILLCAM_PROJECTILE_TYPE3 : CG_KILLCAM_PROJECTILE;
  } else {
    k->kind = CG_KILLCAM_ROCKET;
  }
  k->subKind = 0;
  if (es.refEntityNum != kNone) {
    const int projectile = BG_GetWeaponProjectileKind(w, false);
    k->subKind = (projectile == 1 || projectile == 2 || projectile == 5) ? 3 : (projectile == 3 || projectile == 4) ? 2 : 1;
  }
  // A character or corpse as the other entity overrides the sub-kind found above, and remembering
  // the subject keeps later updates from classifying it again while it stays the subject.
  const ClientEntity* owner = CG_GetClientEntity(localClient, es.otherEntityNum);
  if (owner && IsCharacterOrCorpse(owner->currentState.eType)) {
    k->rememberedEntity = subject;
    k->subKind = 4;
  }
}

void ClassifySubject(int localClient, KillcamState* k, const ClientEntity* cent, int subject) {
  switch (cent->prevEType) {
    case kTypePlayer:
      k->kind = CG_KILLCAM_PLAYER;
      break;
    case kTypeMissile:
      ClassifyMissile(localClient, k, cent, subject);
      break;
    case kTypeScriptMover: {
      // A mover can name its own camera kind: 7 is used as it is, while 0 or 11 gives the generic
      // one, so the player kind cannot be chosen this way.
      const uint32_t own = cent->currentState.typeData[0];
      k->kind = own >= 1 && own <= 10 ? own : CG_KILLCAM_GENERIC;
      break;
    }
    case kTypeTurret:
      if (cent->turretLinked) {
        // A linked turret gets no camera. Dropping the subject also keeps the caller from setting
        // a freeze time, as that needs currentSubject to match the snapshot's entity.
        k->kind = CG_KILLCAM_NONE;
        k->currentSubject = kNone;
      } else {
        k->kind = CG_KILLCAM_TURRET;
      }
      break;
    case kTypeHelicopter:
      k->kind = CG_KILLCAM_HELICOPTER;
      CG_GetVehicleCameraOffset(localClient, subject, k->vehicleOffset);
      break;
    default:
      k->kind = CG_KILLCAM_GENERIC;
      break;
  }
}

void ForEachNextEntity(const ClientGameGlobals* cgs, int localClient, void (*fn)(int, ClientEntity*)) {
  const ClientGameSnapshot* next = cgs->nextSnapshot;
  if (!next) return;
  // The count comes from the snapshot and is capped so that the loop stays within the entity
  // limit.
  const int count = next->numEntities < CG_MAX_SNAPSHOT_ENTITIES ? next->numEntities : CG_MAX_SNAPSHOT_ENTITIES;
  for (int i = 0; i < count; i++) {
    if (ClientEntity* cent = CG_GetClientEntity(localClient, next->entities[i].number)) fn(localClient, cent);
  }
}

void ResetTurret(int, ClientEntity* cent) {
  if (cent->currentState.eType != kTypeTurret) return;
  memset(cent->turretAngles, 0, sizeof(cent->turretAngles));
  memset(cent->turretDelta, 0, sizeof(cent->turretDelta));
  cent->barrelSpin = 0.0f;
}

// Entities come out of the replay fresh: no replayed event fires again; corpses lie still.
void ResetAfterReplay(int localClient, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  // A mover whose previous and current trajectories are both static keeps its state; the reset is
  // for the rest.
  if (es.eType == kTypeScriptMover && (cent->prevState.pos.trType == kTrajectoryStatic ||
                                        cent->prevState.pos.trType == kTrajectoryStaticLinked) &&
      (es.pos.trType == kTrajectoryStatic || es.pos.trType == kTrajectoryStaticLinked)) {
    return;
  }
  // An event entity raises its event once, marked in a flag the reset clears: one raised in the
  // replay keeps the mark, one not raised yet still raises.
  const uint32_t raised = cent->flags & CG_CENT_EVENT_HANDLED;
  CG_ResetClientEntity(localClient, cent, true, false, false, true);
  cent->flags |= raised;
  // The current counter becomes the last one handled: at 7, the events up to 7 count as already
  // played.
  cent->lastEventSequence = static_cast<uint32_t>(es.eventCounter);
  if (es.eType != kTypeCorpse && es.eType != kTypeAgentCorpse) return;
  CgClientInfo* ci = es.eType == kTypeCorpse ? CG_GetCorpseInfo(localClient, es.number)
                                            : CG_GetAgentCorpseInfo(localClient, es.number);
  if (ci && ci->tree && ci->legsAnim) XAnim_SetTime(ci->tree, static_cast<int>(ci->legsAnim), 1.0f);
}

void ResetEffectEntity(int, ClientEntity* cent) {
  const uint8_t type = cent->currentState.eType;
  if (type != 8 && type != 9) return;
  cent->typeWords[0] = cent->typeWords[1] = 0;
  cent->moverTimer = 0;
  cent->effectState = 254;
}

}  // namespace

KillcamState* CG_GetKillcamState(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_killcam.clients[localClient] : nullptr;
}

bool CG_IsKillCamEntityActive(int localClient) {
  const KillcamState* k = CG_GetKillcamState(localClient);
  return k && k->active && k->kind != CG_KILLCAM_NONE;
}

bool CG_IsExcludedKillcam(int localClient) {
  const KillcamState* k = CG_GetKillcamState(localClient);
  if (!k || !k->active) return false;
  switch (k->kind) {
    case CG_KILLCAM_HELICOPTER:
    case CG_KILLCAM_PROJECTILE:
    case CG_KILLCAM_MOVER:
    case CG_KILLCAM_TURRET:
    case CG_KILLCAM_PLAYER: return true;
    default: return false;
  }
}

void CG_ResetKillcamTurrets(int localClient) {
  if (const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient)) ForEachNextEntity(cgs, localClient, ResetTurret);
}

void CG_ReplayKillcamWeaponEffects(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  const int32_t w = cgs->nextSnapshot ? KillcamWord(cgs->nextSnapshot->ps) : 0;
  for (WeaponValue weapon : s_killcam.weapons[localClient]) {
    if (weapon == 0 || !BG_IsWeaponIndexValid(weapon)) continue;
    // Effects are started at replay time: with the clock at 60000 and an offset of 5000, at 55000.
    // Without a next snapshot the offset is 0.
    if (const EffectDef* def = BG_GetWeaponKillcamEffect(weapon, false)) FX_PlayKillcamEffect(localClient, def, cgs->time - w);
  }
}

void CG_AddKillcamEffect(int localClient, int weapon) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || weapon == 0) return;
  WeaponValue* list = s_killcam.weapons[localClient];
  // The list has no gaps, so the first 0 proves that the weapon is not in it yet; with all five
  // slots taken by others the weapon is dropped.
  for (int i = 0; i < CG_KILLCAM_WEAPON_COUNT; i++) {
    if (list[i] == static_cast<WeaponValue>(weapon)) return;
    if (list[i] == 0) {
      list[i] = static_cast<WeaponValue>(weapon);
      return;
    }
  }
}

// Compares the active flag with the time offset in the next snapshot. An offset while inactive
// starts a replay, offset 0 while active ends it, and a running replay goes on to pick and
// classify the subject. Without a next snapshot nothing changes.
void CG_UpdateKillcamTracking(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  KillcamState* k = CG_GetKillcamState(localClient);
  if (!cgs || !k || !cgs->nextSnapshot) return;
  // The snapshot just taken: prediction copies its player state later in the frame.
  const PlayerState& ps = cgs->nextSnapshot->ps;
  const int32_t w = KillcamWord(ps);
  const int32_t nextTime = cgs->nextSnapshot->serverTime;
  bool started = false;
  if (!k->active && w != 0) {
    CG_ResetKillcamTurrets(localClient);
    // Attachments go with their side effects (loop sounds, effects, entity flags), then the rest.
    CG_RemoveAllAttachments(localClient);
    CG_InitLocalEntities(localClient);
    k->active = 1;
    k->startTime = nextTime;
    ClearRecord(k);
    CG_SetHudWeapon(localClient, 0);
    CG_RestartSmokeEffects(localClient, cgs->time - w);
    CG_ResetMoverPhysics(localClient);
    CG_ReplayKillcamWeaponEffects(localClient);
    // A start goes on to the subject steps below, but this flag keeps the subject found in the
    // same update from setting a freeze time.
    started = true;
  } else if (w == 0) {
    if (!k->active) return;
    // Taken before startTime is cleared. A replay from 40000 to 47000 gives 7000, which is added
    // to the clock for the smoke effects.
    const int32_t d = nextTime - k->startTime;
    CG_ResetKillcamTurrets(localClient);
    CG_RemoveAllAttachments(localClient);
    CG_InitLocalEntities(localClient);
    k->active = 0;
    k->startTime = 0;
    k->endTime = nextTime;
    CG_RestartSmokeEffects(localClient, cgs->time + d);
    CG_ResetMoverPhysics(localClient);
    ForEachNextEntity(cgs, localClient, ResetAfterReplay);
    ClearRecord(k);
    return;
  }
  const int s = BG_KillcamEntity(&ps);
  // Compared before currentSubject is updated below, or the change would go unnoticed.
  if (s != k->currentSubject) LUI_SendCameraClientChanged(localClient);
  if (s == kNone) {
    k->rememberedEntity = kNone;
    k->kind = CG_KILLCAM_NONE;
  } else if (s != k->rememberedEntity) {
    const ClientEntity* cent = CG_GetClientEntity(localClient, s);
    if (cent && (cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT)) {
      k->currentSubject = static_cast<uint16_t>(s);
      // Cleared before classifying, because ClassifyMissile may set it to this very subject.
      k->rememberedEntity = kNone;
      ClassifySubject(localClient, k, cent, s);
    } else if (s == k->previousSubject) {
      // The subject has dropped out of the snapshot, so its last kind stays in use and it is not
      // classified again until the snapshots name another entity or none. A new subject that is
      // still absent changes nothing and is tried again on the next update.
      k->rememberedEntity = s;
    }
  }
  // Only a change of subject during a replay sets the freeze: going from entity 5 to 9 sets it
  // once, since the next line makes 9 the previous subject. A subject that is absent or was
  // dropped fails the test.
  if (!started && k->currentSubject != k->previousSubject && k->currentSubject == s) SetFreezeTime(cgs, k);
  k->previousSubject = k->currentSubject;
  k->secondWord = static_cast<int32_t>(BG_KillcamSecondWord(&ps));
}

void CG_RestartLevel(int localClient, int keepScores) { CG_ResetForMapRestart(localClient, keepScores); }

// Shuts down the client's level state, then sets it up again. Teardown comes first: effects,
// dynamic entities and bodies go before the physics worlds are created, and destructibles and
// dynamic entities are initialised after that.
void CG_ResetForMapRestart(int localClient, int keepScores) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  const bool primary = localClient == 0;
  CG_InitLocalEntities(localClient);
  CG_ClearCenterPrint(localClient);
  // Pending physics jobs are flushed before the calls below free the things they may work on.
  Phys_FlushWorkerJobs();
  FX_KillAllEffects(localClient);
  DynEnt_Shutdown(localClient);
  CG_FreeEntityPhysics(localClient);
  CG_RemoveEntityBodies(localClient);
  // These calls take no client number: what they set up is shared, so client 0 alone makes it.
  if (primary) {
    Phys_CreateClientWorlds();
    Phys_InitDObjPhysicsPool(true);
  }
  G_InitClientDestructibles(localClient);
  DynEnt_InitForLevel(localClient);
  if (CgActiveFrameState* frame = CG_GetActiveFrameState(localClient)) R_CopyPrimaryLights(&frame->scene);
  R_ClearClientView(localClient);
  FX_InitSystem(localClient);
  ForEachNextEntity(cgs, localClient, ResetEffectEntity);
  // The server's panes are whole again: so are the client's, and they may break anew.
  CG_ResetLevelLists(localClient);
  VEH_ClientLoadDefs();
  VEH_ClientInit(localClient);
  cgs->levelRestartPending = 1;
  SND_StopSounds(0);
  CG_ApplyMusicConfigstrings(localClient);
  CL_ResetWeaponSwitchInput(localClient);
  // With keepScores set, the menus, the score list and the view model traces stay as they are; the
  // rest of the reset runs either way.
  if (!keepScores) {
    // The menu state goes back and a script menu still waiting to open is forgotten.
    CG_ClearMenuResponse(localClient, 0);
    UI_CloseAllMenus(localClient);
    CG_ClearScoreList(localClient);
    CG_ResetViewModelTraces(localClient);
  }
  CG_ClearObjectiveText(localClient);
  CG_StopAllRumbles(localClient);
  SND_ShutdownSoundTables(localClient);
  SND_LoadDefaultAmbience(localClient);
  CG_ShutdownLevelEffects(localClient);
  CG_LoadLevelEffectScripts(localClient);
  CG_ResetArtState(localClient);
  CG_LoadMapArt(localClient);
  for (int slot = 0; slot < 6; slot++) CG_ParseVisionSlotConfigstring(localClient, slot);
  *CG_GetKillcamState(localClient) = {};
  // Zeroing alone would leave entity 0 as the subject; this puts the "none" number back in the
  // subject fields.
  ClearRecord(CG_GetKillcamState(localClient));
}
