// Client entities into the scene by type: the per-type handlers of players, movers, turrets,
// lights and sound blends, and the model instance an entity shows.

#include "cgame/entities/cg_scene_entities.h"
#include "cgame/weapons/cg_turret_anims.h"
#include "cgame/weapons/cg_turret_sounds.h"
#include "cgame/weapons/cg_turret_world.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_main.h"
#include "cgame/cg_media.h"
#include "cgame/cg_player_answers.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_ping_markers.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/entities/cg_world_helpers.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_lasers.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "cgame/weapons/cg_world_weapons.h"
#include "client/cl_cgame.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/text/com_helpers.h"
#include "fx/fx_bolt.h"
#include "fx/fx_spawn.h"
#include "render/draw/r_ground_disturbance.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_world.h"
#include "script/scr_stringlist.h"
#include "sound/snd_alias.h"
#include "sound/snd_request.h"
#include "vehicles/veh_client.h"

namespace {

// Holds all the bits of CG_RF_NO_SHADOW plus CG_RF_SHADOW: 0x2500 is 0x2100 | 0x400. A player's
// flags therefore gain 0x2100 whether or not he casts a shadow, and the 0x400 bit alone tells the
// two cases apart.
constexpr uint32_t CG_RF_SHADOW_KEPT = 0x2500;
constexpr uint32_t CG_RF_NO_SHADOW = 0x2100;
constexpr uint32_t CG_RF_SHADOW = 0x400;
constexpr uint32_t CG_RF_NO_SCRIPTABLE_SHADOW = 0x40;
// The first bit takes the shadow away outright, the second only while CG_IsShadowSuppressed holds
// for the local client.
constexpr uint32_t CG_CI_NO_SHADOW = 1u << 19, CG_CI_SHADOW_SUPPRESSIBLE = 1u << 22;
// Tested as a mask, so either of the two bits is enough to count as following.
constexpr uint32_t CG_STATUS_FOLLOWING = (1u << 14) | (1u << 15);
constexpr float CG_PRONE_LIGHT_HEIGHT = 12.0f, CG_CROUCH_LIGHT_HEIGHT = 20.0f, CG_STAND_LIGHT_HEIGHT = 32.0f;
constexpr float CG_TURRET_LIGHT_HEIGHT = 32.0f, CG_ITEM_LIGHT_HEIGHT = 4.0f;
// The item's flag byte (the weapon record's item flag the server copies): this bit lays the
// weapon down as a dropped gun, scope off and its clip showing.
constexpr uint8_t CG_ITEM_FLAG_DROPPED_PARTS = 0x1;
// Exclusive upper bound for the effect number an entity carries in its type words; 0 means no
// effect, which leaves 1..511 as playable numbers.
constexpr int CG_MAX_EFFECTS = 512;
// One bit per character, rounded up to whole words: 33 characters would need (33 + 31) / 32 = 2
// words, 32 characters just 1.
constexpr int CG_THERMAL_WORDS = (MAX_CHARACTERS + 31) / 32;
constexpr int CG_TURRET_BONE_COUNT = 6;

// State kept between calls for each local client. The beacon bits remember which characters have
// had their beacon started, so that it starts once and not every frame. The highlight list is
// filled by the entity handlers as they run and grows until CG_ClearHighlightList resets its
// count.
struct CgSceneEntityGlobals {
  uint32_t thermalBeacons[CG_MAX_LOCAL_CLIENTS][CG_THERMAL_WORDS];
  int highlighted[CG_MAX_LOCAL_CLIENTS][CG_HIGHLIGHT_LIST_SIZE];
  int highlightCount[CG_MAX_LOCAL_CLIENTS];
};
CgSceneEntityGlobals s_cgScene;

// Interpolates between two angles in degrees along the shorter way round. From 350 to 10 with f =
// 0.5, d is -340, the whole turn is taken out to leave +20, and the result is 360. The result is
// not wrapped back into one turn, and a difference of exactly half a turn goes in the negative
// direction.
float CG_LerpAngleShortest(float from, float to, float f) {
  const float d = to - from;
  return from + (d / 360.0f - std::floor(d / 360.0f + 0.5f)) * 360.0f * f;
}

// The used entity number alone is not enough: the player state must also carry one of the turret
// use bits, since usedEntityNum is read for vehicles being ridden as well.
bool CG_IsLocalPlayerOn(int localClient, const ClientEntity* cent) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  return ps && ps->usedEntityNum == cent->currentState.number && (ps->eFlags & CG_EF_TURRET_USE_BITS);
}

// Brush models are part of the world and have no DObj, so they take this way into the scene. The
// previous origin and angles go along with the current ones; an index without a world brush adds
// nothing.
void CG_AddBrushModel(ClientEntity* cent, uint32_t flags) {
  const GfxBrushModel* brush = R_GetWorldBrushModel(CG_EntityBrushOrLightIndex(&cent->currentState));
  if (!brush) return;
  R_AddBrushModelToScene(brush, cent->lerpOrigin, cent->lerpAngles, cent->pose.scene.prevOrigin,
                         cent->pose.scene.prevAngles, cent->currentState.number, flags);
}

// Writes the world position of the centre of the model's visible bounds, which the callers use as
// the point to light the model from. The centre is in model space, so each component moves along
// its own row of the axis: with a centre of (10, 0, 0) and axis[0] = (0, 1, 0), the result is the
// origin plus (0, 10, 0).
void CG_ModelCentre(const ClientEntity* cent, const DObj* dobj, float* out) {
  float centre[3], half[3];
  DObj_GetVisibleBaseBounds(dobj, centre, half);
  Mat33 axis;
  Math_AnglesToAxis(cent->lerpAngles, axis);
  for (int i = 0; i < 3; i++) {
    out[i] = cent->lerpOrigin[i] + centre[0] * axis[0][i] + centre[1] * axis[1][i] + centre[2] * axis[2][i];
  }
}

// Teams are the character records' (a team of 0 is nobody's team).
bool CG_IsTeammate(int localClient, const PlayerState* ps, int clientNum) {
  const CgClientInfo* theirs = CG_GetClientInfo(localClient, clientNum);
  const CgClientInfo* own = ps ? CG_GetClientInfo(localClient, ps->clientNum) : nullptr;
  return theirs && own && theirs->team != 0 && theirs->team == own->team;
}

// The entity's ping marker follows it while it stands for the local player or a teammate. The
// player state carries no marker-suppression value, so the marker is always allowed.
void CG_RefreshEntityPing(int localClient, int entityNum, int clientNum, const float* origin) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgClientInfo* theirs = CG_GetClientInfo(localClient, clientNum);
  const CgClientInfo* own = ps ? CG_GetClientInfo(localClient, ps->clientNum) : nullptr;
  if (!theirs || !own || !theirs->valid || !own->valid) return;
  // The local player's own number is let through before the team test, because CG_IsTeammate is
  // false for a player on team 0.
  if (clientNum != ps->clientNum && !CG_IsTeammate(localClient, ps, clientNum)) return;
  CG_RefreshPingMarker(localClient, entityNum, origin);
}

const EffectDef* CG_ThermalBeaconEffect() {
  const CgMedia* media = CG_GetMedia();
  return media ? media->fixedEffects[CG_MEDIA_THERMAL_BEACON] : nullptr;
}

// The ground a player crosses: its move from the previous snapshot to the next, scaled by the
// snapshots' interval in seconds.
void CG_AddPlayerGroundDisturbance(int localClient, const ClientEntity* cent) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !cgs->currentSnapshot || !cgs->nextSnapshot) return;
  const int32_t from = cgs->currentSnapshot->serverTime, to = cgs->nextSnapshot->serverTime;
  float before[3], after[3], displacement[3];
  BG_EvaluateTrajectory(&cent->prevState.pos, from, before);
  BG_EvaluateTrajectory(&cent->currentState.pos, to, after);
  const float interval = static_cast<float>(to - from) * 0.001f;
  for (int i = 0; i < 3; i++) displacement[i] = (after[i] - before[i]) * interval;
  R_AddGroundDisturbance(cent->lerpOrigin, displacement);
}

// Starts or stops the beacon when the wanted state differs from the remembered bit, so calling it
// every frame does not stack effects. Character 37 is kept in word 37 >> 5 = 1 under bit 37 & 31 =
// 5. The local client number must already be in range, as it indexes the table unchecked.
void CG_UpdateThermalBeacon(int localClient, ClientEntity* cent, bool teammate) {
  const int client = cent->currentState.clientNum;
  if (client < 0 || client >= MAX_CHARACTERS) return;
  uint32_t& word = s_cgScene.thermalBeacons[localClient][client >> 5];
  const uint32_t bit = 1u << (client & 31);
  const bool wanted = teammate && CG_IsThermalActive(localClient);
  if (wanted && !(word & bit)) {
    DObj* dobj = Com_GetClientDObj(cent->currentState.number);
    uint8_t bone = DOBJ_NO_START_BONE;
    if (dobj && DObj_GetBoneIndex(dobj, SL_FindString("j_spine4"), &bone)) {
      CG_PlayBoneEffect(localClient, CG_ThermalBeaconEffect(), cent->currentState.number, bone, false);
    }
    word |= bit;
  } else if (!wanted && (word & bit)) {
    // The bit is cleared in there together with stopping the effect, so the word needs no change
    // here.
    CG_ClearThermalBeacon(localClient, client);
  }
}

}  // namespace

// Entry point for one entity in a frame. The loop sound comes before the dispatch and the laser
// after it, both outside the handlers, so a handler that returns early, for example for a hidden
// entity, silences neither. Types without a case get only these two.
void CG_AddClientEntity(int localClient, ClientEntity* cent) {
  EntityState& es = cent->currentState;
  if (es.esMember4 != 0) CG_AddEntityLoopSound(localClient, cent);
  switch (static_cast<EntityType>(es.eType)) {
    case ET_GENERAL: CG_AddGeneralEntity(localClient, cent); break;
    case ET_PLAYER:
    case ET_AGENT: CG_AddPlayerEntity(localClient, cent); break;
    case ET_CORPSE: CG_AddCorpseEntity(localClient, cent); break;
    case ET_ITEM: CG_AddItemEntity(localClient, cent); break;
    case ET_MISSILE: CG_AddMissileEntity(localClient, cent); break;
    case ET_SCRIPTMOVER: CG_AddModelEntity(localClient, cent); break;
    case ET_SOUND_BLEND: CG_UpdateSoundBlendEntity(localClient, cent); break;
    case ET_PRIMARY_LIGHT: CG_UpdatePrimaryLightEntity(localClient, cent); break;
    case ET_TURRET: CG_AddTurretEntity(localClient, cent); break;
    case ET_HELICOPTER:
    case ET_VEHICLE:
      // The vehicle's record first: its bones and tread scroll for this frame's model.
      VEH_ClientAddEntity(localClient, cent);
      CG_AddModelEntity(localClient, cent);
      break;
    case ET_PLANE:
      CG_UpdatePlaneRecord(localClient, cent);
      CG_AddModelEntity(localClient, cent);
      break;
    case ET_AGENT_CORPSE: CG_AddAgentCorpseEntity(localClient, cent); break;
    default: break;
  }
  if (es.eFlags & CG_ENTITY_FLAG_LASER) CG_AddLaserEntity(localClient, es.number);
}

void CG_UpdatePlaneRecord(int localClient, ClientEntity* cent) {
  // The server's type words: the owner, then the second and the first minimap icon.
  const EntityState& es = cent->currentState;
  CG_TrackCompassPlane(localClient, cent, static_cast<int>(es.typeData[2]), static_cast<int>(es.typeData[1]));
}

void CG_AddEntityLoopSound(int localClient, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  float origin[3];
  memcpy(origin, cent->lerpOrigin, sizeof(origin));
  // A brush entity is heard from the centre of its brush, which is added to its origin; other
  // entities are heard from the origin itself.
  if (CG_EntityModelIndex(&es) == CG_MODEL_BRUSH) {
    if (const GfxBrushModel* brush = R_GetWorldBrushModel(CG_EntityBrushOrLightIndex(&es))) {
      for (int i = 0; i < 3; i++) origin[i] += brush->centre[i];
    }
  }
  CG_PlayEntitySoundByIndex(localClient, es.number, origin, es.esMember4);
}

void CG_AddGeneralEntity(int localClient, ClientEntity* cent) { CG_AddEntityModelToScene(localClient, cent); }

void CG_AddEntityModelToScene(int localClient, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  // Hidden entities leave before CG_GetEntityModel, so a model change that arrives while the
  // entity is hidden is built only once it shows again.
  if (es.eFlags & CG_EF_NODRAW) return;
  DObj* dobj = CG_GetEntityModel(localClient, cent);
  if (!dobj) return;
  float lighting[3];
  CG_ModelCentre(cent, dobj, lighting);
  R_AddDObjToScene(dobj, &cent->pose.scene, es.number, CG_GetEntityLightingFlags(localClient, cent, dobj, es.eFlags),
                   lighting, 0.0f, 0);
}

void CG_AddItemEntity(int localClient, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  // An item whose pickup is pending is treated like a hidden one: neither its weapon model nor its
  // scene entry is touched.
  if ((es.eFlags & CG_EF_NODRAW) || CG_IsItemPickupPending(localClient, cent)) return;
  bool created = false;
  DObj* dobj = CG_SetItemWeaponModel(localClient, es.number, es.weapon, &created);
  if (!dobj) return;
  CG_UpdateEntityFlicker(dobj, nullptr, 0, true, cent, es.eFlags, &cent->flickerState);
  // A new weapon gives a new instance, so a new instance alone needs its hidden parts.
  if (created) {
    BG_SetWeaponHidePartBits(dobj, es.weapon, 0, 0);
    if (es.weaponFlag & CG_ITEM_FLAG_DROPPED_PARTS) {
      for (const char* tag : {"tag_scope_ads_on", "tag_reticle_attach"}) {
        // SL_FindString only looks a name up. A result of 0 means the string is not known, and
        // there is then no tag to hide.
        if (const uint32_t name = SL_FindString(tag)) BG_SetTagHidden(dobj, name, 0, true);
      }
      CG_HideItemBulletJoints(localClient, es.weapon, dobj);
    }
  }
  // The lighting point is raised above the origin, off the surface the item lies on.
  const float lighting[3] = {cent->lerpOrigin[0], cent->lerpOrigin[1], cent->lerpOrigin[2] + CG_ITEM_LIGHT_HEIGHT};
  R_AddDObjToScene(dobj, &cent->pose.scene, es.number, CG_GetEntityLightingFlags(localClient, cent, dobj, es.eFlags),
                   lighting, 0.0f, 0);
}

// Draws a player or agent whose body already exists: unlike the handlers that go through
// CG_GetEntityModel, this one builds no instance and returns when there is none. Animation is
// updated before the body goes into the scene.
void CG_AddPlayerEntity(int localClient, ClientEntity* cent) {
  EntityState& es = cent->currentState;
  const int num = es.number;
  DObj* dobj = Com_GetClientDObj(num);
  if ((es.eFlags & (CG_EF_NODRAW | CG_EF_NO_ANIMATION)) || !dobj) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const ClientInfo* ci = BG_GetClientInfo(es.clientNum);
  const bool teammate = CG_IsTeammate(localClient, ps, es.clientNum);
  // True for the player the local client is following, not for the local player in general. His
  // animation is not updated here, and he is left out of the enemy distance and ping steps below.
  const bool viewed = ps && (ps->statusFlags & CG_STATUS_FOLLOWING) && ps->clientNum == es.clientNum;
  if (!viewed) CG_UpdatePlayerAnimation(localClient, cent);
  CG_QueueThrottledEntity(localClient, cent);
  float lighting[3];
  memcpy(lighting, cent->lerpOrigin, sizeof(lighting));
  // The lighting point follows the stance. Prone is tested first, so it wins if both stance flags
  // are set.
  lighting[2] += (es.eFlags & CG_EF_PRONE) ? CG_PRONE_LIGHT_HEIGHT
                 : (es.eFlags & CG_EF_CROUCHING) ? CG_CROUCH_LIGHT_HEIGHT
                                                  : CG_STAND_LIGHT_HEIGHT;
  if (viewed) R_UpdateEntityLighting(localClient, num, cent->lerpOrigin, DObj_GetRadius(dobj));
  const uint32_t ciFlags = ci ? CG_ClientFlags(ci) : 0;
  const bool shadow = !(ciFlags & CG_CI_NO_SHADOW) && !((ciFlags & CG_CI_SHADOW_SUPPRESSIBLE) && CG_IsShadowSuppressed(localClient));
  uint32_t flags = CG_GetEntityLightingFlags(localClient, cent, dobj, es.eFlags);
  // Clearing CG_RF_SHADOW is needed as well as setting the other bits, because
  // CG_GetEntityLightingFlags may already have put it into the flags.
  flags = shadow ? (flags | CG_RF_SHADOW_KEPT) : ((flags | CG_RF_NO_SHADOW) & ~CG_RF_SHADOW);
  // The fade alpha travels in the top byte of the last scene argument: an alpha of 128 becomes
  // 0x80000000.
  const uint32_t fade = CG_GetPlayerFadeAlpha(localClient, cent) << 24;
  R_AddDObjToScene(dobj, &cent->pose.scene, num, flags, lighting, 0.0f, fade);
  // Restricted to the first local client, so that with several local clients the same player does
  // not disturb the ground once for each of them.
  if (localClient == 0) CG_AddPlayerGroundDisturbance(localClient, cent);
  CG_PlacePlayerWeapon(localClient, nullptr, nullptr, nullptr, cent, true);
  CG_UpdateThermalBeacon(localClient, cent, teammate);
  if (!viewed && (es.eFlags & CG_EF_ENEMY_DISTANCE)) CG_NoteEnemyDistance(localClient, num, cent->lerpOrigin);
  if (!viewed && (es.eFlags & CG_EF_PING_MARKER)) CG_RefreshEntityPing(localClient, num, es.clientNum, cent->lerpOrigin);
  if (es.eType == ET_AGENT && (es.eFlags & CG_EF_HIGHLIGHT)) CG_AddToHighlightList(localClient, num);
  // The local player's own entity is skipped; without a player state no entity can be recognised
  // as his, so the flicker is updated for whichever player comes in.
  if (!ps || num != ps->clientNum) {
    CG_UpdateEntityFlicker(dobj, nullptr, 0, true, cent, es.eFlags, &cent->flickerState);
  }
}

// Shared by script movers, helicopters, vehicles and planes. There are three ways through: a
// scriptable shows the model of its scriptable instance, a brush entity goes to the scene as a
// world brush, and the rest show the DObj that CG_GetEntityModel keeps up to date.
void CG_AddModelEntity(int localClient, ClientEntity* cent) {
  if (!(cent->flags & CG_CENT_VALID)) return;
  EntityState& es = cent->currentState;
  const int num = es.number;
  int scriptable;
  // Scriptables are finished inside this block, so the hidden, ping, highlight and flicker
  // handling further down does not apply to them.
  if (CG_GetScriptableIndex(localClient, &es, &scriptable)) {
    CG_SetScriptableEntityNumber(localClient, scriptable, num);
    const ScriptableInstance* inst = CG_GetScriptableInstance(localClient, scriptable);
    DObj* dobj = inst && inst->model ? CG_SetEntityModel(localClient, num, es.eType, inst->model, nullptr) : nullptr;
    if (!dobj) return;
    float lighting[3];
    CG_ModelCentre(cent, dobj, lighting);
    uint32_t flags = CG_GetEntityLightingFlags(localClient, cent, dobj, es.eFlags);
    if (!Scriptable_CastsShadow(localClient, scriptable)) flags |= CG_RF_NO_SCRIPTABLE_SHADOW;
    R_AddDObjToScene(dobj, &cent->pose.scene, num, flags, lighting, 0.0f, 0);
    return;
  }
  const uint32_t model = CG_EntityModelIndex(&es);
  if (es.eFlags & CG_EF_NODRAW) {
    if (model == CG_MODEL_BRUSH) return;
    const PlayerState* ps = CG_PredictedPlayerState(localClient);
    const bool riding = ps && (ps->linkFlags & 4) && ps->usedEntityNum == num;
    // A hidden entity is not added to the scene, but its instance is still kept current when its
    // link word asks for it or the local player is riding it.
    if ((es.linkWord & CG_LINK_KEEP_MODEL) || riding) CG_GetEntityModel(localClient, cent);
    return;
  }
  if (es.eFlags & CG_EF_ENEMY_DISTANCE) CG_NoteEnemyDistance(localClient, es.otherEntityNum, cent->lerpOrigin);
  // For these entities otherEntityNum names the character the marker belongs to, and the team test
  // is made on that character, not on the entity's own number.
  if (es.eFlags & CG_EF_PING_MARKER) CG_RefreshEntityPing(localClient, num, es.otherEntityNum, cent->lerpOrigin);
  // For a brush entity this returns null and also frees any instance left from when the same
  // entity number showed a model.
  DObj* dobj = CG_GetEntityModel(localClient, cent);
  // Worked out before the null check because the brush path below needs the flags too; the call
  // therefore has to accept a null dobj.
  const uint32_t flags = CG_GetEntityLightingFlags(localClient, cent, dobj, es.eFlags);
  if (!dobj) {
    if (model == CG_MODEL_BRUSH) CG_AddBrushModel(cent, flags);
    return;
  }
  // The pending test has to follow CG_GetEntityModel, which may just have replaced the instance
  // with one that has no animation tree yet.
  if (es.eType == ET_SCRIPTMOVER && CG_ScriptMoverAnimsEnabled() && !CG_ScriptMoverAnimPending(localClient, cent)) {
    CG_UpdateScriptAnim(localClient, &cent->currentState, dobj);
  }
  float lighting[3];
  CG_ModelCentre(cent, dobj, lighting);
  R_AddDObjToScene(dobj, &cent->pose.scene, num, flags, lighting, 0.0f, 0);
  if (model != 0 && (es.eFlags & CG_EF_HIGHLIGHT)) CG_AddToHighlightList(localClient, num);
  CG_UpdateEntityFlicker(dobj, nullptr, 0, true, cent, es.eFlags, &cent->flickerState);
}

// Tells whether an animated script mover still waits for its animation to be set up: its animation
// word differs between the two snapshots, or its instance or tree is missing. CG_SetEntityModel
// gives trees to turrets and helicopters only, so a freshly built mover stays pending until a tree
// is supplied elsewhere. Movers on other trajectories, scriptables and hidden entities are not
// pending.
bool CG_ScriptMoverAnimPending(int localClient, const ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  if (!(cent->flags & CG_CENT_VALID) || es.eType != ET_SCRIPTMOVER || (es.eFlags & CG_EF_NODRAW)) return false;
  if (CG_IsScriptableEntity(localClient, &es) || es.pos.trType != TR_ANIMATED) return false;
  const DObj* dobj = Com_GetClientDObj(es.number);
  return es.typeData[CG_MOVER_ANIM_WORD] != cent->prevState.typeData[CG_MOVER_ANIM_WORD] || !dobj ||
         !DObj_GetTree(dobj);
}

// Writes the entity's interpolated colour, radius, cone and direction into this frame's copy of
// the light, leaving the world's own record untouched as the base. Index 0 is rejected, and the
// index must fit both the world's light count and the frame's fixed array.
void CG_UpdatePrimaryLightEntity(int localClient, ClientEntity* cent) {
  const GfxPrimaryLightWorld* world = R_GetWorldPrimaryLights();
  const uint32_t index = CG_EntityBrushOrLightIndex(&cent->currentState);
  CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (!world || !frame || index == 0 || index >= world->count || index >= GFX_MAX_PRIMARY_LIGHTS) return;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const float f = cgs->snapshotLerpFraction;
  const EntityState& es = cent->currentState;
  GfxLight* light = &frame->scene.primaryLights[index];
  const GfxLight& base = world->lights[index];
  uint8_t from[4], to[4];
  // The colour is packed as bytes in one type word, and the first three are used. Both ends are
  // unpacked, since the previous state may hold another colour.
  memcpy(from, &cent->prevState.typeData[CG_LIGHT_COLOR_WORD], sizeof(from));
  memcpy(to, &es.typeData[CG_LIGHT_COLOR_WORD], sizeof(to));
  float prevIntensity, intensity;
  memcpy(&prevIntensity, &cent->prevState.typeData[CG_LIGHT_INTENSITY_WORD], sizeof(float));
  intensity = CG_TypeFloat(&es, CG_LIGHT_INTENSITY_WORD);
  for (int i = 0; i < 3; i++) {
    // Each end is multiplied by its own intensity before the blend. Byte 255 at intensity 1 gives
    // 1.0 and byte 51 at intensity 2 gives 0.4, so halfway between them the light has 0.7.
    const float a = from[i] / 255.0f * prevIntensity, b = to[i] / 255.0f * intensity;
    light->color[i] = a + (b - a) * f;
  }
  // The type words hold raw float bits, so the previous value is copied out with memcpy; a numeric
  // conversion of the word would give a different number.
  const auto lerpWord = [&](int word) {
    float a;
    memcpy(&a, &cent->prevState.typeData[word], sizeof(a));
    return a + (CG_TypeFloat(&es, word) - a) * f;
  };
  light->radius = lerpWord(CG_LIGHT_RADIUS_WORD);
  light->cosOuter = lerpWord(CG_LIGHT_OUTER_WORD);
  light->cosInner = lerpWord(CG_LIGHT_INNER_WORD);
  // The direction is updated only when the world's light has a real cone. An outer cosine of 1 is
  // an angle of zero, and such a light keeps the direction it has.
  if (base.cosOuter < 1.0f) {
    float a0[3], a1[3], angles[3], forward[3];
    BG_EvaluateTrajectory(&cent->prevState.apos, cgs->currentSnapshot ? cgs->currentSnapshot->serverTime : cgs->time, a0);
    BG_EvaluateTrajectory(&es.apos, cgs->nextSnapshot ? cgs->nextSnapshot->serverTime : cgs->time, a1);
    // Angles need the shortest way round. A plain blend from 350 to 10 degrees would swing the
    // light backwards through 180.
    for (int i = 0; i < 3; i++) angles[i] = CG_LerpAngleShortest(a0[i], a1[i], f);
    Math_AngleVectors(angles, forward, nullptr, nullptr);
    // The light's direction is stored opposite to the way the entity faces, hence the sign.
    for (int i = 0; i < 3; i++) light->dir[i] = -forward[i];
  }
}

// Plays two looped aliases as one mix whose balance moves smoothly between snapshots. Both aliases
// must resolve, otherwise nothing is played, not even the one that was found.
void CG_UpdateSoundBlendEntity(int localClient, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  // One word carries both sound indices, the first in the low half: 0x00070003 means sounds 3 and
  // 7. An index of 0 means not set.
  const uint32_t first = es.typeData[CG_BLEND_SOUND_WORD] & 0xFFFF;
  const uint32_t second = es.typeData[CG_BLEND_SOUND_WORD] >> 16;
  if (!first || !second) return;
  const char* nameA = CG_GetSoundAliasName(localClient, static_cast<int>(first));
  const char* nameB = CG_GetSoundAliasName(localClient, static_cast<int>(second));
  const SndAlias* aliasA = nameA ? CL_PickSoundAliasByName(nameA, es.number) : nullptr;
  const SndAlias* aliasB = nameB ? CL_PickSoundAliasByName(nameB, es.number) : nullptr;
  if (!aliasA || !aliasB) return;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  float from;
  memcpy(&from, &cent->prevState.typeData[CG_BLEND_FRACTION_WORD], sizeof(from));
  // From 0.2 to 0.6 at a lerp fraction of 0.25 the blend is 0.3.
  const float blend = from + (CG_TypeFloat(&es, CG_BLEND_FRACTION_WORD) - from) * cgs->snapshotLerpFraction;
  SND_PlayBlendedSoundAliases(aliasA, aliasB, blend, 1.0f, 1.0f, es.number, cent->lerpOrigin, 0, 0);
}

void CG_AddTurretEntity(int localClient, ClientEntity* cent) {
  EntityState& es = cent->currentState;
  if (!(cent->flags & CG_CENT_VALID) || (es.eFlags & CG_EF_NODRAW)) return;
  DObj* dobj = CG_GetEntityModel(localClient, cent);
  if (!dobj) return;
  // Saved before CG_UpdateTurretState overwrites the deltas; the turn sounds at the end compare
  // this frame's movement with the last one's.
  const float oldDelta[2] = {cent->turretDelta[0], cent->turretDelta[1]};
  CG_UpdateTurretState(localClient, dobj, cent);
  CG_UpdateTurretSpinSounds(localClient, cent);
  CG_UpdateTurretRumble(localClient, cent);
  // The state, spin sounds and rumble above also run for the turret the local player is using, but
  // its world model is not added here. While a kill cam entity is active the turret is drawn like
  // any other.
  if (CG_IsLocalPlayerOn(localClient, cent) && !CG_IsKillCamEntityActive(localClient)) return;
  CG_UpdateCarriedObject(localClient, cent, cent->lerpOrigin, cent->lerpAngles, -1.0f);
  CG_UpdateSatcomDish(dobj, cent);
  memcpy(cent->pose.scene.origin, cent->lerpOrigin, sizeof(cent->lerpOrigin));
  float lighting[3] = {cent->lerpOrigin[0], cent->lerpOrigin[1], cent->lerpOrigin[2] + CG_TURRET_LIGHT_HEIGHT};
  const uint32_t flags = CG_GetEntityLightingFlags(localClient, cent, dobj, es.eFlags) | GFX_RF_USE_DOBJ;
  R_AddDObjToScene(dobj, &cent->pose.scene, es.number, flags, lighting, 0.0f, 0);
  CG_UpdateTurretLaser(localClient, cent);
  if (es.eFlags & CG_EF_HIGHLIGHT) CG_AddToHighlightList(localClient, es.number);
  CG_UpdateEntityFlicker(dobj, nullptr, 0, true, cent, es.eFlags, &cent->flickerState);
  CG_UpdateTurretTurnSounds(localClient, cent, oldDelta[0], cent->turretDelta[0], oldDelta[1], cent->turretDelta[1]);
}

// Derives everything the turret's pose needs for this frame: interpolated angles, their change
// since the last call, the bones to turn and the animation to show. It must run once per frame
// before the turret goes into the scene, because the deltas are measured against the angles left
// by the previous call.
void CG_UpdateTurretState(int localClient, DObj* dobj, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  cent->turretInUse = 0;
  if (es.eFlags & CG_EF_TURRET_USE_BITS) cent->turretLinked = 0;
  cent->turretSecondUse = (es.eFlags & CG_EF_TURRET_USE_SECOND) ? 1 : 0;
  const float f = cgs->snapshotLerpFraction;
  float previous[3];
  memcpy(previous, cent->turretAngles, sizeof(previous));
  for (int i = 0; i < 3; i++) {
    float from;
    memcpy(&from, &cent->prevState.typeData[CG_TURRET_ANGLE_WORD + i], sizeof(from));
    cent->turretAngles[i] = CG_LerpAngleShortest(from, CG_TypeFloat(&es, CG_TURRET_ANGLE_WORD + i), f);
  }
  // Previous minus new, so a turret going from 10 to 12 degrees has a delta of -2.
  cent->turretDelta[0] = previous[0] - cent->turretAngles[0];
  cent->turretDelta[1] = previous[1] - cent->turretAngles[1];
  // The order is fixed: the pose below takes entries 0, 1 and 2 as aiming bones and entry 5 as the
  // rolling barrel. A tag the model lacks is recorded as DOBJ_NO_BONE instead of failing the
  // turret.
  static const char* const kTags[CG_TURRET_BONE_COUNT] = {"tag_aim",   "tag_aim_animated", "tag_aim_pivot",
                                                          "tag_flash", "tag_flash_2",      "tag_barrel"};
  for (int i = 0; i < CG_TURRET_BONE_COUNT; i++) {
    uint8_t bone = DOBJ_NO_START_BONE;
    // The bone is used only if the lookup succeeds. Since it is declared inside the loop, a failed
    // tag cannot inherit the index of the one before.
    cent->turretBones[i] = DObj_GetBoneIndex(dobj, SL_FindString(kTags[i]), &bone) ? bone : DOBJ_NO_BONE;
  }
  EntityPoseTurret& pose = cent->pose.turret;
  pose.aimKind = 0;
  pose.worldAim = 0;
  pose.aim[0] = cent->turretAngles[0];
  pose.aim[1] = cent->turretAngles[1];
  pose.yawBone = cent->turretBones[0];
  pose.pitchBone1 = cent->turretBones[1];
  pose.pitchBone2 = cent->turretBones[2];
  pose.pitchBone3 = DOBJ_NO_BONE;
  pose.rollBone = cent->turretBones[5];
  pose.rollAngle = cent->barrelSpin;
  if (DObj_GetTree(dobj)) {
    const bool on = CG_IsLocalPlayerOn(localClient, cent);
    const bool alt = (es.eFlags & CG_EF_TURRET_ALT_ANIM) != 0;
    const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(es.weapon));
    const bool hasFourth = def && def->anims && def->anims[CG_TURRET_ANIM_WEAPON_SLOTS[2]];
    // For the local user this is 3 when the alternate flag is set and the weapon has the animation
    // that 3 depends on, else 1. For anyone else's turret it is 2 with the flag and 1 without it.
    const int anim = on ? (alt && hasFourth ? 3 : 1) : 1 + (alt ? 1 : 0);
    XAnim_SetGoalWeight(dobj, anim, 1.0f, 0.1f, 1.0f, 0, 0, false);
  }
}

// Finds the model the entity should show now and hands it to CG_SetEntityModel, which rebuilds
// only on a change. A script mover's scripted model takes precedence over its model index. A brush
// or an index outside the table leaves the model null, which makes the call below drop the old
// instance.
DObj* CG_GetEntityModel(int localClient, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  XModel* model = nullptr;
  if (es.eType == ET_SCRIPTMOVER && es.typeData[CG_MOVER_SCRIPTED_MODEL_WORD] != 0) {
    model = CG_GetScriptedModel(localClient, es.typeData[CG_MOVER_SCRIPTED_MODEL_WORD]);
  } else {
    const uint32_t index = CG_EntityModelIndex(&es);
    const ClientGameStatic* cgs = CG_GetStatic();
    if (index != CG_MODEL_BRUSH && index < CG_MAX_LEVEL_MODELS && cgs) model = cgs->models[index];
  }
  return CG_SetEntityModel(localClient, es.number, es.eType, model, nullptr);
}

// Makes the entity's DObj match the given type and model and returns it, or null if there is
// nothing to show. An unchanged instance comes back as it is, with created at 0, so callers can do
// one-time setup only on 1. A null model removes the instance.
DObj* CG_SetEntityModel(int localClient, int entityNum, int entityType, XModel* model, int* created) {
  if (created) *created = 0;
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return nullptr;
  DObj* dobj = Com_GetClientDObj(entityNum);
  // The keys say what the instance was built from: the entity's type and its model.
  const uint64_t modelKey = reinterpret_cast<uintptr_t>(model);
  // The type is part of the key because it decides which animation tree is attached, so the same
  // model under a new type is built again. Without an instance the keys are not consulted, and a
  // creation that failed is tried again on the next call.
  if (dobj && CG_ModelKeysMatch(localClient, entityNum, static_cast<uint32_t>(entityType), modelKey)) return dobj;
  if (dobj) {
    CG_ReleaseEntityModel(localClient, cent);
    // Effects attached to the entity go before the DObj is freed, since they may be bolted to its
    // bones.
    FX_KillEntityEffects(localClient, entityNum);
    Com_ClientDObjFree(entityNum);
    CG_SetModelKeys(localClient, entityNum, 0, 0);
  }
  // The old instance's tree is the entity's: the new instance gets one of its own.
  if (cent->tree) Com_XAnimTreeFree(cent->tree);
  cent->tree = nullptr;
  cent->shownModel = nullptr;
  if (!model) return nullptr;
  XAnimTree* tree = nullptr;
  if (entityType == ET_TURRET) tree = CG_GetTurretAnimTree(localClient, cent);
  if (entityType == ET_HELICOPTER) tree = CG_GetHelicopterAnimTree(localClient);
  DObjModelEntry entry{};
  entry.model = model;
  dobj = Com_ClientDObjCreate(&entry, 1, tree, entityNum);
  if (!dobj) {
    // The entity takes ownership of the tree only once the instance exists, so on failure it must
    // be freed here.
    if (tree) Com_XAnimTreeFree(tree);
    return nullptr;
  }
  cent->tree = tree;
  cent->shownModel = model;
  cent->shownType = static_cast<uint8_t>(entityType);
  CG_SetModelKeys(localClient, entityNum, static_cast<uint32_t>(entityType), modelKey);
  // Replaces the position remembered for the old instance with a marker value, so that the new one
  // does not count as already linked there.
  const float relink[3] = {CG_RELINK_POSITION, CG_RELINK_POSITION, CG_RELINK_POSITION};
  CG_SetLastLinkedPosition(localClient, entityNum, relink);
  if (entityType == ET_HELICOPTER && tree) XAnim_SetGoalWeight(dobj, 1, 1.0f, 0.2f, 1.5f, 0, 0, false);
  if (created) *created = 1;
  return dobj;
}

// Plays the entity's effect either on a bone of a parent entity or at the entity's own position
// and angles. If a parent is named but it, its model or the bone is unavailable, nothing is
// played; the effect does not fall back to the entity's position.
void CG_PlayEntityEffect(int localClient, int32_t startTime, ClientEntity* cent, uint32_t, int handleSlot) {
  const EntityState& es = cent->currentState;
  const uint32_t effect = es.typeData[CG_FX_EFFECT_WORD];
  if (effect == 0 || effect >= CG_MAX_EFFECTS) return;
  const EffectDef* def = CG_GetEffectDef(localClient, static_cast<int>(effect));
  if (!def) return;
  const uint32_t slot = static_cast<uint32_t>(handleSlot);
  // Stored plus one so that 0 can mean no parent: a value of 6 is entity 5. The bone byte below
  // uses the same scheme.
  const uint32_t parentPlusOne = es.typeData[CG_FX_PARENT_WORD];
  if (es.eType == ET_FX && parentPlusOne != 0) {
    ClientEntity* parent = CG_GetClientEntity(localClient, static_cast<int>(parentPlusOne) - 1);
    if (!parent || !(parent->flags & CG_CENT_VALID)) return;
    DObj* model = Com_GetClientDObj(parent->currentState.number);
    const uint32_t boneByte = es.typeData[CG_FX_BONE_WORD] & 0xFF;
    if (!model || boneByte == 0) return;
    const uint8_t type = parent->currentState.eType;
    int bone = static_cast<int>(boneByte) - 1;
    if (type == ET_PLAYER || type == ET_AGENT) {
      // A character's bone travels as one of the client tag strings.
      const int parentNum = parent->currentState.number;
      const uint8_t index = CG_ResolveEventTag(localClient, parentNum, parentNum, static_cast<uint32_t>(bone));
      // Kept on the effect entity so that CG_UpdateEffectBone can later tell whether the tag has
      // moved to another bone.
      cent->boltBone = index == CG_NO_EVENT_BONE ? CG_POSE_NO_BONE : index;
      if (cent->boltBone == CG_POSE_NO_BONE) return;
      bone = cent->boltBone;
    } else if (bone >= DObj_GetNumBones(model)) {
      return;
    }
    FX_PlayEntityEffectOnTag(localClient, def, startTime, parent->currentState.number, bone, es.number, slot, 0);
    return;
  }
  Mat33 axis;
  Math_AnglesToAxis(cent->lerpAngles, axis);
  FX_PlayEntityEffect(localClient, def, startTime, cent->lerpOrigin, axis, es.number, slot, 0);
}

// Keeps an effect on the right bone when the body of its parent character is rebuilt, by resolving
// the tag again and moving the running effect from the old bone to the new one. Parents that are
// not characters use fixed bone indices and are left alone.
void CG_UpdateEffectBone(int localClient, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  const uint32_t parentPlusOne = es.typeData[CG_FX_PARENT_WORD];
  const uint32_t boneByte = es.typeData[CG_FX_BONE_WORD] & 0xFF;
  if (es.eType != ET_FX || parentPlusOne == 0 || boneByte == 0) return;
  const ClientEntity* parent = CG_GetClientEntity(localClient, static_cast<int>(parentPlusOne) - 1);
  if (!parent || !(parent->flags & CG_CENT_VALID)) return;
  const uint8_t type = parent->currentState.eType;
  if (type != ET_PLAYER && type != ET_AGENT) return;
  // A body built again may hold the named bone at another index: only then is it looked up.
  const int character = parent->currentState.clientNum;
  const PlayerAnimModule* anim = BG_GetPlayerAnimModule(GAME_MODULE_CGAME);
  if (character < 0 || character >= ANIM_CLIENT_INFO_COUNT) return;
  // Equal only while the animation time is still that of the rebuild, so this has to run after the
  // bodies are rebuilt and before that time advances, or the change is missed.
  if (anim->clientInfo[character].models.rebuildTime != anim->times.animTime) return;
  const int parentNum = parent->currentState.number;
  const uint8_t index = CG_ResolveEventTag(localClient, parentNum, parentNum, boneByte - 1);
  const uint8_t bone = index == CG_NO_EVENT_BONE ? CG_POSE_NO_BONE : index;
  if (bone == cent->boltBone) return;
  const uint32_t effect = es.typeData[CG_FX_EFFECT_WORD];
  const EffectDef* def = effect < CG_MAX_EFFECTS ? CG_GetEffectDef(localClient, static_cast<int>(effect)) : nullptr;
  // A move needs a valid bone at both ends. If the tag was missing before or is missing now, only
  // the remembered bone changes.
  if (def && cent->boltBone != CG_POSE_NO_BONE && bone != CG_POSE_NO_BONE) {
    FX_QueueRebolt(localClient, def, parentNum, cent->boltBone, bone);
  }
  cent->boltBone = bone;
}

// Stops the effect on the bone that carries the name now; a missing effect, instance or bone makes
// it do nothing.
void CG_StopTagEffect(int localClient, const EffectDef* effect, int entityNum, uint32_t boneName) {
  DObj* dobj = Com_GetClientDObj(entityNum);
  uint8_t bone = DOBJ_NO_START_BONE;
  if (!effect || !dobj || !DObj_GetBoneIndex(dobj, boneName, &bone)) return;
  FX_StopEffectOnTag(localClient, effect, entityNum, bone);
}

// Appends without looking for duplicates. Once the list is full, further entities are dropped and
// the earlier ones stay.
void CG_AddToHighlightList(int localClient, int entityNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  int& count = s_cgScene.highlightCount[localClient];
  if (count < CG_HIGHLIGHT_LIST_SIZE) s_cgScene.highlighted[localClient][count++] = entityNum;
}

// Returns the live list, not a copy: its content changes with the next add. Only the first count
// entries are meaningful, since clearing resets the count and leaves old numbers behind. A bad
// client number gives null and a count of 0.
const int* CG_GetHighlightList(int localClient, int* count) {
  *count = 0;
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return nullptr;
  *count = s_cgScene.highlightCount[localClient];
  return s_cgScene.highlighted[localClient];
}

void CG_ClearHighlightList(int localClient) {
  if (localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS) s_cgScene.highlightCount[localClient] = 0;
}

// Forgets the beacon and stops its effect. With the bit cleared, CG_UpdateThermalBeacon will start
// the effect again on its next call if it is still wanted. Clearing a bit that is not set leaves
// the word unchanged.
void CG_ClearThermalBeacon(int localClient, int clientNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || clientNum < 0 || clientNum >= MAX_CHARACTERS) return;
  s_cgScene.thermalBeacons[localClient][clientNum >> 5] &= ~(1u << (clientNum & 31));
  CG_StopTagEffect(localClient, CG_ThermalBeaconEffect(), clientNum, SL_FindString("j_spine4"));
}

// The position must supply as many floats as lastLinkedPos holds, because the size of the copy is
// taken from the destination.
void CG_SetLastLinkedPosition(int localClient, int entityNum, const float* position) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (cent) memcpy(cent->lastLinkedPos, position, sizeof(cent->lastLinkedPos));
}
