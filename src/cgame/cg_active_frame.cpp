// The client game's per-frame hub: the clock, the snapshot step and the conditions that end a
// frame early, then every per-frame system in its fixed order, and the hand-over of the user
// command's values and of the scene to the renderer.

#include "cgame/cg_active_frame.h"
#include "cgame/cg_queries.h"
#include "cgame/weapons/cg_weapon_events.h"

#include <cstring>

#include "anim/dobj.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_view_state.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/art/cg_exploders.h"
#include "cgame/art/cg_level_fx.h"
#include "cgame/art/cg_light_set_fog.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/art/cg_vision.h"
#include "cgame/art/cg_water_volumes.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_media.h"
#include "cgame/cg_snapshot.h"
#include "cgame/dynent/cg_hinge.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_head_icons.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/entities/cg_world_helpers.h"
#include "cgame/glass/cg_glass_states.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/killcam/cg_killcam_camera.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/view/cg_shellshock.h"
#include "cgame/view/cg_spawn_visibility.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_underwater.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "cgame/weapons/cg_mounted_zoom.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_cycle.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_gamemsg.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "client/cl_usercmd.h"
#include "collision/cm_lighting.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "database/db_stream.h"
#include "fx/fx_commands.h"
#include "fx/fx_frame.h"
#include "fx/marks/fx_marks.h"
#include "net/omnvar.h"
#include "online/community/playercard_sources.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_vision_film.h"
#include "render/draw/r_world_anim.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_reactive_motion.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ents.h"
#include "server/sv_client_kick.h"
#include "sound/snd_helpers.h"
#include "sound/snd_reverb_levels.h"
#include "ui/lui/lui.h"
#include "ui/menus/ui_main.h"
#include "vehicles/veh_audio.h"
#include "vehicles/veh_client.h"

namespace {

constexpr uint32_t kAntiAliasingHash = 0x2CF72D9E;  // the renderer's anti-aliasing mode
// The server's not-in-the-world flag; its 0x4 is the restart bit, which toggles with every
// map restart and says nothing of the snapshot.
constexpr uint32_t kSnapFlagNotActive = 0x2;
constexpr float kMaxStreamEyeDistanceSq = 4194304.0f;  // 2048 units
constexpr int kStreamGroupServer = 0, kStreamGroupView = 1, kStreamGroupEye = 2;
constexpr int32_t kDefaultScreenEffectMs = 3000;
constexpr int kReverbSlotStatus = 4;
constexpr int kCameraFaceNone = 0;
// Player-state status and entity bits the frame tests.
constexpr uint32_t kStatusReverb = 0x20;
constexpr uint32_t kStatusOwnBody = 0x4000;
constexpr uint32_t kStatusViewKick = 0x8000;
constexpr uint32_t kStatusOwnBodyDrawn = 0x400000;
constexpr int32_t kEntityFlagsHideOwnBody = 0x20 | 0x40000;
constexpr uint32_t kWeaponFlagAlternate = 0x4000;
constexpr uint32_t kHandStateFirstSwitch = 9, kHandStateLastSwitch = 13;
// The zoom's mouse scale is 1 at the default field of view (tangent 0.63707024 across 4:3).
constexpr float kFovSensitivityAspect = 1.3333334f;
constexpr float kFovSensitivityReference = 0.63707024f;


struct CgFrameDvars {
  const Dvar* antiAliasMode;
  const Dvar* antiAliasSharpness;
  const Dvar* antiAliasThresholds[2];
  const Dvar* hudEffects;
  const Dvar* draw2D;
  const Dvar* reverbRoom;
  const Dvar* reverbDry;
  const Dvar* reverbWet;
};

struct CgFrameGlobals {
  CgActiveFrameState clients[CG_MAX_LOCAL_CLIENTS];
  GameModuleContext contexts[CG_MAX_LOCAL_CLIENTS];
  int lightingStateIndex = -1;
  int currentLocalClient = -1;
  const GfxSceneDef* currentScene;
  CgFrameDvars dvars;
  bool dvarsRegistered;
};
CgFrameGlobals s_cgFrame;

// The hub's settings beside the renderer's anti-aliasing mode, registered with its first frame.
void CG_RegisterActiveFrameDvars() {
  if (s_cgFrame.dvarsRegistered) return;
  s_cgFrame.dvarsRegistered = true;
  CgFrameDvars* d = &s_cgFrame.dvars;
  d->antiAliasSharpness = Dvar_RegisterFloat(Dvar_HashName("cg_antiAliasSharpness"), "cg_antiAliasSharpness", 0.33f,
                                             0.0f, 1.0f, 0);
  d->antiAliasThresholds[0] = Dvar_RegisterVec2(Dvar_HashName("cg_antiAliasThresholdA"), "cg_antiAliasThresholdA", 0.1f,
                                                0.1f, 0.0f, 1.0f, 0);
  d->antiAliasThresholds[1] = Dvar_RegisterVec2(Dvar_HashName("cg_antiAliasThresholdB"), "cg_antiAliasThresholdB", 0.4f,
                                                0.8f, 0.0f, 1.0f, 0);
  d->hudEffects = Dvar_RegisterBool(Dvar_HashName("cg_hudEffects"), "cg_hudEffects", true, 0);
  d->draw2D = Dvar_RegisterBool(Dvar_HashName("cg_draw2D"), "cg_draw2D", true, 0);
  d->reverbRoom = Dvar_RegisterString(Dvar_HashName("cg_reverbRoom"), "cg_reverbRoom", "", 0);
  d->reverbDry = Dvar_RegisterFloat(Dvar_HashName("cg_reverbDryLevel"), "cg_reverbDryLevel", 1.0f, 0.0f, 1.0f, 0);
  d->reverbWet = Dvar_RegisterFloat(Dvar_HashName("cg_reverbWetLevel"), "cg_reverbWetLevel", 1.0f, 0.0f, 1.0f, 0);
}

// The global omnvar "lighting_state": its index found once (again every frame while none
// exists), its value the definition's minimum plus client 0's stored integer.
int CG_ReadLightingState() {
  if (s_cgFrame.lightingStateIndex < 0) s_cgFrame.lightingStateIndex = Omnvar_FindIndexByName("lighting_state");
  if (s_cgFrame.lightingStateIndex < 0) return 0;
  const OmnvarDef* def = Omnvar_GetDef(s_cgFrame.lightingStateIndex);
  const OmnvarSlot* slot = Omnvar_GetValueForClient(0, s_cgFrame.lightingStateIndex);
  if (!def || !slot) return 0;
  return def->minValue + static_cast<int32_t>(slot->value);
}

// The mode always; the tuning values only for a mode that uses them, so that "None" leaves the
// last ones in place.
void CG_CopyAntiAliasing(GfxSceneDef* scene) {
  const CgFrameDvars& d = s_cgFrame.dvars;
  const Dvar* mode = d.antiAliasMode ? d.antiAliasMode : Dvar_FindByHash(kAntiAliasingHash);
  scene->antiAliasMode = static_cast<uint16_t>(mode ? Dvar_GetInt(mode) : 1);
  if (scene->antiAliasMode != 0) {
    const float sharpness = Dvar_GetFloat(d.antiAliasSharpness);
    memcpy(scene->antiAliasing + 2, &sharpness, sizeof(sharpness));
    memcpy(scene->antiAliasing + 6, d.antiAliasThresholds[0]->current.vector, 2 * sizeof(float));
    memcpy(scene->antiAliasExtra, d.antiAliasThresholds[1]->current.vector, 2 * sizeof(float));
  }
  memset(scene->passThrough, 0, sizeof(scene->passThrough));
}

// Step 15: the snapshot's shock, run with the longer of its two durations.
void CG_ApplyShellShock(int localClientNum) {
  CG_SetShellShockFromSnapshot(localClientNum);
  const CgShellShockState& shock = CG_GetLocalClientGlobals(localClientNum)->shellShock;
  const int32_t longer = shock.duration > shock.secondDuration ? shock.duration : shock.secondDuration;
  CG_UpdateShellShock(localClientNum, shock.params, shock.startTime, longer);
}

// Steps 21 and 31: the deferred entities updated, their events replayed in a frame that took a
// new snapshot (the entity pass skipped them).
void CG_UpdateDeferredEntities(int localClientNum, const int* entities, int count, bool pendingEvents) {
  for (int i = 0; i < count; i++) {
    CG_UpdateEntity(localClientNum, entities[i]);
    if (pendingEvents) CG_ReplayEntityEvents(localClientNum, CG_GetClientEntity(localClientNum, entities[i]), 0);
  }
}

// Step 25: the local player's own model, drawn or only animated for what hangs on it.
void CG_UpdateOwnBody(int localClientNum, const CgActiveFrameState& cg, const PlayerState& ps) {
  if (!(ps.statusFlags & (kStatusOwnBody | kStatusViewKick))) return;
  DObj* body = Com_GetClientDObj(ps.clientNum);
  if (!body || (ps.eFlags & kEntityFlagsHideOwnBody)) return;
  const bool drawn = (ps.statusFlags & kStatusOwnBodyDrawn) || cg.ownBodyVisible || BG_IsThirdPerson(&ps);
  if (!drawn && !cg.ownBodyUpdateRequest) return;
  DObj_AdvanceAnimation(body, static_cast<float>(cg.frameTime) / 1000.0f);
  CG_UpdatePlayerAnimClass(localClientNum);
  if (ClientEntity* own = CG_GetClientEntity(localClientNum, ps.clientNum)) CG_UpdatePlayerAnimation(localClientNum, own);
  if (drawn) CG_AddPlayerModelToScene(localClientNum);
}

}  // namespace

// Step 39: the server command's timed screen effect ends after its duration; the HUD effects
// follow their setting and the frame's time.
void CG_UpdateTimedScreenEffects(CgActiveFrameState* cg) {
  if (cg->screenEffectStart) {
    const int32_t duration = cg->screenEffectDuration < 0 ? kDefaultScreenEffectMs : cg->screenEffectDuration;
    if (cg->time - cg->screenEffectStart > duration) cg->screenEffectStart = 0;
  }
  cg->hudEffectsEnabled = Dvar_GetBool(s_cgFrame.dvars.hudEffects) ? 1 : 0;
  if (cg->hudEffectsEnabled) cg->hudEffectsTime = cg->time;
}

// Step 42: the view origin always; the eye when it is far from the view; the server's streaming
// position unless the player moves normally outside the status that allows it.
void CG_UpdateStreamOrigins(int localClientNum, const CgActiveFrameState& cg, const PlayerState& ps) {
  const float* view = cg.scene.viewOrigin;
  DB_StreamSetViewPoint(kStreamGroupView, localClientNum, true, view);
  const float eye[3] = {ps.origin[0], ps.origin[1], ps.origin[2] + ps.viewHeightCurrent};
  if (Vec3_DistanceSquared(eye, view) > kMaxStreamEyeDistanceSq) {
    DB_StreamSetViewPoint(kStreamGroupEye, localClientNum, true, eye);
  }
  const bool serverGiven = !(ps.pm_type <= PM_TYPE_HELD && !(ps.statusFlags & kStatusOwnBody)) && cg.serverStreamSet;
  DB_StreamSetViewPoint(kStreamGroupServer, localClientNum, serverGiven, serverGiven ? cg.serverStreamOrigin : nullptr);
}

namespace {

// Step 40: a selected weapon the weapon table does not have gives way to the first weapon of
// the player's list that can be selected, or to none.
void CG_RepairWeaponSelect(int localClientNum, CgActiveFrameState* cg, const PlayerState& ps) {
  if (BG_GetWeaponIndex(cg->weaponSelect) < BG_GetNumWeapons()) return;
  cg->weaponSelect = 0;
  cg->weaponSelectAlternate = 0;
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (ps.weapons[i] && CG_SelectWeapon(localClientNum, ps.weapons[i], ps.weaponRecords[i].altMode)) return;
  }
}

int CG_EndFrame(int result) {
  BG_SetThreadGameContext(nullptr);
  CG_SetCurrentLocalClient(-1);
  return result;
}

}  // namespace

CgActiveFrameState* CG_GetActiveFrameState(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_cgFrame.clients[localClientNum] : nullptr;
}

GameModuleContext* CG_GetModuleContext(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_cgFrame.contexts[localClientNum] : nullptr;
}

int CG_GetCurrentLocalClient() { return s_cgFrame.currentLocalClient; }
void CG_SetCurrentLocalClient(int localClient) { s_cgFrame.currentLocalClient = localClient; }

bool CG_AdvanceClock(CgActiveFrameState* cg, int32_t serverTime, int drawFrame, int cubeFaceSize, int noPrediction,
                     int cubeFace, int32_t* rewound) {
  cg->oldTime = cg->time;
  cg->drawFrame = drawFrame;
  cg->cubeFaceSize = cubeFaceSize;
  cg->noPrediction = noPrediction;
  cg->cubeFace = cubeFace;
  cg->time = serverTime;
  cg->frameTime = cg->time - cg->oldTime;
  *rewound = 0;
  if (cg->frameTime >= 0) return false;
  *rewound = cg->frameTime;
  cg->frameTime = 0;
  cg->oldTime = cg->time;
  return true;
}

int CG_RunActiveFrame(int localClientNum, int32_t serverTime, int noPrediction, int cubeFace, int cubeFaceSize,
                      int drawFrame, int sceneFlags) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS) return 0;
  CG_RegisterActiveFrameDvars();
  CgActiveFrameState* cg = &s_cgFrame.clients[localClientNum];
  const bool first = CL_IsFirstLocalClient(localClientNum);

  // 1-6: the frame's scene starts empty.
  R_ClearScene();
  R_BeginScene(localClientNum);
  CG_ClearLaserList();
  FX_SetMarkTime(localClientNum, serverTime);
  FX_ClearFrameLists(localClientNum);
  CL_SetPlacementMode1();
  CG_SetEntityTreeLocalClient(localClientNum);
  cg->lightingState = CG_ReadLightingState();
  CM_SetLightingState(cg->lightingState);
  CG_SetLightingState(cg->lightingState);
  s_cgFrame.currentScene = &cg->scene;
  CG_CopyAntiAliasing(&cg->scene);

  // 7-10: the clock, the snapshots, and what ends the frame early.
  int32_t rewound;
  const bool wentBack = CG_AdvanceClock(cg, serverTime, drawFrame, cubeFaceSize, noPrediction, cubeFace, &rewound);
  GameModuleContext* context = &s_cgFrame.contexts[localClientNum];
  context->module = 0;
  context->localClient = localClientNum;
  BG_SetThreadGameContext(context);
  cg->waterDistance = -1.0f;
  cg->ownBodyUpdateRequest = 0;
  const int killCamBefore = cg->killCamState;
  CG_ProcessSnapshots(localClientNum);
  CG_SetPlayerAnimTimes(localClientNum);
  CG_ApplyGlassStates(localClientNum, cg->scene.viewOrigin);
  if (wentBack && cg->killCamState == killCamBefore) FX_RewindTime(localClientNum, cg->time, rewound);
  if (!drawFrame || !cg->nextSnap || (cg->nextSnap->snapFlags & kSnapFlagNotActive) || CL_IsMapLoadPending()) {
    return CG_EndFrame(0);
  }

  // 11-14: prediction and the view's start.
  CL_SetWaitingScreenFlag(localClientNum, 0);
  CG_SetCurrentLocalClient(localClientNum);
  CG_PredictPlayerState(localClientNum);
  PlayerState* predicted = CG_PredictedPlayerState(localClientNum);
  if (!predicted) return CG_EndFrame(0);
  const PlayerState& ps = *predicted;
  CL_SkeletonFrameBegin();
  DObj_ResetFrameList();
  memcpy(cg->scene.viewOrigin, cg->listenerOrigin, sizeof(cg->scene.viewOrigin));
  cg->scene.time = static_cast<uint32_t>(cg->time);
  R_SetFrameSceneParms(&cg->scene, 1.0f);
  CG_UpdateTrackerSweep(localClientNum);
  FX_BeginFrame(localClientNum, cg->time, cg->scene.viewOrigin, 0.001f);

  // 15-17: shock, snapshot entities, world ambience.
  CG_ApplyShellShock(localClientNum);
  CG_UpdateThirdPersonFlag(localClientNum);
  const float frameSeconds = static_cast<float>(cg->frameTime) / 1000.0f;
  R_UpdateReactiveMotion(static_cast<float>(cg->time) * 0.001f, frameSeconds, cg->scene.viewOrigin);
  CG_UpdateOwnBodyVisibility(localClientNum);
  CG_ClearGrenadeIndicators(localClientNum);
  CG_AnimateSnapshotEntities(localClientNum, frameSeconds);
  AimAssist_ClearStoredPositions(localClientNum);
  CgDeferredEntities* deferred = &cg->deferred;
  CG_ProcessSnapshotEntities(localClientNum, deferred->usedTurrets, &deferred->usedTurretCount, deferred->carried,
                             &deferred->carriedCount);
  deferred->pendingEvents = CG_GetLocalClientGlobals(localClientNum)->newSnapshotThisFrame != 0;
  CG_UpdateUnderwaterFactor(localClientNum);
  CG_UpdateEnemyProximity(localClientNum);
  CG_UpdateRumble(localClientNum);
  CG_UpdateLightSetBlend(localClientNum, CG_GetLightSetBlendState(), cg->time);
  CG_UpdateLightSetFog(localClientNum, cg->time);
  CG_UpdateVisionSlots(localClientNum, CG_GetVisionState(localClientNum), cg->time);
  CG_UpdateColorTableBlend(localClientNum, CG_GetViewState(localClientNum)->colorTable, cg->time);
  CG_UpdateFogTransition(localClientNum, cg->time);

  // 18-24: the world's clocks, the user command, the player's own events and weapons.
  if (first) {
    R_SetWorldAnimationTime(static_cast<float>(cg->time) / 1000.0f, frameSeconds, &cg->scene);
    R_GetSceneLists()->soundRefreshRequest = 1;
    CG_CopyPredictedViewParms(localClientNum);
    CL_BeginWorkerFrame(1);
    DB_StreamEndFrame(true);
  }
  // Without a usable device no frame is built: the scene goes nowhere.
  if (R_IsDeviceUsable() && R_GetCurrentCommandList()) R_BeginFrontEndFrame();
  CL_StoreNewUserCmd(localClientNum);
  CG_UpdatePlayerEntity(localClientNum);
  CG_UpdateViewModel(localClientNum);
  cg->turretShotCount = 0;
  CG_ApplyPlayerStateChanges(localClientNum, &ps, &CG_GetPredictionState(localClientNum)->baseline.eventRecord);
  CG_UpdateDeferredEntities(localClientNum, cg->deferred.usedTurrets, cg->deferred.usedTurretCount,
                            cg->deferred.pendingEvents);
  if (first) {
    CG_UpdateWeaponFireTimers(localClientNum);
    CL_StartQueuedSounds();
  }
  if (cg->turretShotCount > 0 && ps.usedEntityNum != BG_ENTITY_NONE) {
    for (int i = 0; i < cg->turretShotCount; i++) CG_FireTurret(localClientNum, ps.usedEntityNum, EV_SV_FIRE_TURRET, 0, 0);
  }
  CG_UpdateWeaponAttachments(localClientNum, 0);

  // 25-31: the own body, the world's moving parts, sound, the view.
  CG_UpdateOwnBody(localClientNum, *cg, ps);
  CG_UpdateDestructibles(localClientNum, cg->frameTime);
  if (first) {
    CG_UpdatePhysicsVolumes();
    DynEnt_RunFrame(localClientNum);
    Hinge_RunFrame(frameSeconds);
    CG_UpdateLocalPlayerBody(localClientNum);
    if (cg->frameTime > 0) CG_RemoveExpiredPhysicsBodies(PHYS_WORLD_CLIENT_OBJECTS);
    Phys_QueueWorldStep(PHYS_WORLD_CLIENT_OBJECTS, cg->time);
    FX_QueuePhysicsStep(localClientNum);
    FX_UpdateWind(frameSeconds);
  }
  CG_UpdateSpawnVisibility(localClientNum);
  CG_UpdateMountedWeaponZoom(localClientNum);
  CG_UpdateThermalView(localClientNum);
  CG_UpdateBreathHold(localClientNum);
  CG_UpdateAmbientSounds(localClientNum);
  CG_UpdatePendingEffectSounds();
  if (ps.statusFlags & kStatusReverb) {
    const CgFrameDvars& d = s_cgFrame.dvars;
    SND_SetReverb(kReverbSlotStatus, Dvar_GetString(d.reverbRoom), Dvar_GetFloat(d.reverbDry), Dvar_GetFloat(d.reverbWet),
                  0);
  } else {
    SND_DeactivateReverb(kReverbSlotStatus, 0);
  }
  CG_UpdateRemoteControlFocus(localClientNum, CG_GetLocalClientGlobals(localClientNum));
  if (ps.statusFlags & kStatusViewKick) {
    BG_UpdateViewKick(&ps, cg->frameTime, cg->kickAngles, cg->kickVelocities[0], cg->kickVelocities[1]);
  } else {
    memset(cg->kickAngles, 0, sizeof(cg->kickAngles));
    memset(cg->kickVelocities, 0, sizeof(cg->kickVelocities));
  }
  CG_UpdateScriptedModels(localClientNum);
  CL_SendPacketIfDue(localClientNum);
  CG_UpdateWeaponSounds();
  CG_UpdateViewModelHands(localClientNum);
  CG_ProcessViewModelNotes(localClientNum);
  CG_ProcessGunHandNotes(localClientNum, ps.clientNum);
  XAnim_ResetNotetrackQueue();  // read: the next frame's notes start afresh
  CG_UpdateKillCamTargets(localClientNum);
  CG_UpdateKillcamEntityPose(localClientNum);
  CG_ComputeView(localClientNum);
  // Bone positions are made relative to the view; the renderer adds the same point back (and last
  // frame's to last frame's poses).
  float previousOrigin[3];
  memcpy(previousOrigin, CG_GetSceneOrigin(), sizeof(previousOrigin));
  CG_SetSceneOrigin(cg->scene.viewOrigin);
  R_SetSkinningOrigins(cg->scene.viewOrigin, previousOrigin);
  VEH_UpdateVisionSet(localClientNum);
  VehicleAudio_Frame(localClientNum);
  CG_UpdateTurretView(localClientNum);
  CG_UpdateDeferredEntities(localClientNum, cg->deferred.carried, cg->deferred.carriedCount, cg->deferred.pendingEvents);
  CG_AddHeadIcons(localClientNum);

  // 32-38: marks, killcam, scope, the effects' frame, lasers, tracker, aim assist.
  FX_QueueMarksJob(localClientNum);
  CG_UpdateKillCamCamera(localClientNum);
  memcpy(cg->hudViewOrigin, cg->scene.viewOrigin, sizeof(cg->hudViewOrigin));
  CG_UpdateModelImpacts(localClientNum);
  CG_UpdateViewWeapon(localClientNum);
  CG_CalcWeaponFlashPosition(localClientNum);
  cg->scopeOverlayDrawn = 0;
  if (cg->cubeFace == kCameraFaceNone && Dvar_GetBool(s_cgFrame.dvars.draw2D) && ps.pm_type <= PM_TYPE_NORMAL_LINKED) {
    CG_UpdateScopeViewRect(localClientNum);
  }
  if (cg->thermalViewOn || cg->secondViewFlag) R_ResetFrameVisionFilm();
  CG_UpdateWeaponAttachments(localClientNum, 1);
  FX_QueueGlassJob(localClientNum);
  FX_QueuePass2(localClientNum, &cg->scene, 0.0f, cg->thermalViewOn, 0);
  CG_SetRumbleListener(localClientNum, ps.clientNum, cg->scene.viewOrigin);
  CG_TraceCeilingHeight(localClientNum, &ps);
  R_PublishSceneModelCount();
  cg->sceneModelCount = static_cast<int>(R_GetSceneLists()->publishedModelCount);
  if (BG_WeaponHasMotionTracker(ps.weapon, (ps.weapFlags & kWeaponFlagAlternate) != 0) || cg->motionTrackerOn) {
    CG_RegisterMotionTrackerMedia(localClientNum);
    CG_DrawMotionTracker3D(localClientNum);
  }
  CG_DrawLaserList(localClientNum);
  FX_QueuePasses4And5(localClientNum);
  FX_QueuePhysicsRemovalJob(localClientNum);
  CG_UpdateAimAssistTargets(localClientNum);
  CG_UpdateViewDepthOfField(localClientNum);
  CG_UpdateViewLimits(localClientNum);

  // 39-42: timed effects, the weapon selection, media and streaming.
  if (cg->snap) CG_UpdateTimedScreenEffects(cg);
  CG_RepairWeaponSelect(localClientNum, cg, ps);
  // The player-card media: the listed clients' emblems and calling cards.
  CG_TouchClientIcons(localClientNum);
  PlayerCard_PrefetchImages(localClientNum);
  if (!SV_VirtualLobbyMode()) CG_TouchHudMaterials();
  CG_UpdateStreamOrigins(localClientNum, *cg, ps);

  // 43-45: the hand-over, the aim-assist targets the scene set-up found, the frame's end.
  CG_SubmitFrame(localClientNum, sceneFlags);
  // The 2-D HUD pass draws into the frame begun above, over the scene: before the frame begins,
  // the current command list is the last frame's, closed and perhaps still being drawn.
  CgShellShockState* shock = &CG_GetLocalClientGlobals(localClientNum)->shellShock;
  shock->captureClaimed = 0;
  CG_DrawHud2D(localClientNum);
  CG_UpdateShellshockBlend(localClientNum);
  AimAssist_AddVisibleCandidates(localClientNum);
  CG_EndFrame(1);
  SND_PlayNearestSounds();
  cg->newSnapshot = 0;
  cg->prevWeaponFlags = ps.weapFlags;
  cg->prevStatusFlags = ps.statusFlags;
  return 1;
}

void CG_SubmitFrame(int localClientNum, int sceneFlags) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!cg || !ps) return;
  float scale = cg->fovSensitivity * kFovSensitivityAspect / kFovSensitivityReference;
  const float shock = CG_GetLocalClientGlobals(localClientNum)->shellShock.lookSensitivityScale;
  if (shock != 0.0f) scale *= shock;
  CL_SetMouseSensitivityScale(localClientNum, scale);
  CL_SetAngleOffset(localClientNum, cg->kickAngles);
  const uint32_t hand0 = ps->hands[0].weaponState, hand1 = ps->hands[1].weaponState;
  const auto switching = [](uint32_t state) { return state >= kHandStateFirstSwitch && state <= kHandStateLastSwitch; };
  if ((ps->weapFlags & kWeaponFlagAlternate) && BG_WeaponHasAltMode(ps->weapon) && (switching(hand0) || switching(hand1))) {
    cg->weaponSelectAlternate = 0;
    LUI_SetPendingEvent(localClientNum, 0);
  }
  CL_SetWeapons(localClientNum, cg->weaponSelect, ps->offHandWeapon, static_cast<int>(cg->weaponSelectAlternate));
  CL_SetExtraButtons(localClientNum, cg->extraButtons);
  cg->extraButtons = 0;
  CL_RenderScene(localClientNum, &cg->scene, sceneFlags);
}
