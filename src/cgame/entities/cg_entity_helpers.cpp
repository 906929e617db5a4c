/*
 * Turns linked entities to face their parents, relinks entities that moved, runs the kept effects
 * of effect entities, keeps the missile flag bits and plays the knife effect. Most state sits in
 * the entity's own typeWords, whose slots change meaning with the entity type. An effect is asked
 * for through CG_PlayEntityEffect, and its handle comes back later through CG_ReceiveEntityEffect,
 * perhaps on a worker, so the handle word is accessed atomically. CG_UpdateEntityEffects has to
 * run before the type's own handler if a changed effect is to restart in the same frame.
 */
#include "cgame/entities/cg_entity_helpers.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_media.h"
#include "cgame/cg_player_answers.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/entities/cg_world_helpers.h"
#include "cgame/hud/cg_indicators.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_bullet_impacts.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "fx/fx_commands.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "game/g_entity_link.h"
#include "game/g_utils.h"
#include "render/frontend/r_cell_ents.h"
#include "script/scr_stringlist.h"

namespace {

struct CgEntityHelperGlobals {
  // Indexed by local client and zero at startup, so 0 reads as "not held yet".
  int32_t lastHeldSpecialProjectile[CG_MAX_LOCAL_CLIENTS];
};
CgEntityHelperGlobals s_entityHelpers;

constexpr int kRenderEntityKind = 0;
constexpr uint8_t kMoverFlagged = 0x1;

// Crouching is tested before prone, so an entity with both flags set gets 35, not 10.
float EyeHeight(int32_t eFlags) {
  if (eFlags & CG_EF_CROUCHING) return CG_LINK_EYE_CROUCH;
  if (eFlags & CG_EF_PRONE) return CG_LINK_EYE_PRONE;
  return CG_LINK_EYE_STAND;
}

// Takes null, so a lookup's result can be passed straight in.
bool Usable(const ClientEntity* cent) { return cent && (cent->flags & CG_CENT_VALID); }

// A kept-effect word decoded: another entity type may have left anything in it, and only a
// handle of the effect pool counts.
uint32_t KeptEffectHandle(uint32_t word) {
  // Words store the handle plus one. A cleared word wraps to 0xFFFFFFFF here and must fail the
  // pool test below to read as no effect.
  const uint32_t handle = word - 1;
  // A pool handle is an index times the scale, so a remainder, or an index at or past the limit,
  // marks a word left by something else.
  const bool inPool = handle % FX_EFFECT_HANDLE_SCALE == 0 && handle / FX_EFFECT_HANDLE_SCALE < FX_EFFECT_LIMIT;
  return inPool ? handle : FX_HANDLE_NONE;
}

// The table may still hold entries of an earlier snapshot: every number is checked again here.
void ApplyLink(int localClient, const EntityLinkEntry& link) {
  if (link.entity >= CG_MAX_ENTITIES || link.parent >= CG_MAX_ENTITIES) return;
  ClientEntity* cent = CG_GetClientEntity(localClient, link.entity);
  const ClientEntity* parent = CG_GetClientEntity(localClient, link.parent);
  if (!Usable(cent) || !Usable(parent)) return;
  // The point to face starts at the parent's origin. The flags then move it in order, with the
  // random and fixed offsets last so that they apply on top of whichever base was chosen.
  float target[3];
  memcpy(target, parent->lerpOrigin, sizeof(target));
  const int32_t parentFlags = parent->currentState.eFlags;
  if (link.flags & G_FOLLOW_STANCE) target[2] += EyeHeight(parentFlags);
  if (link.flags & G_FOLLOW_BONE) {
    const uint32_t name = CG_GetEntityBoneName(localClient, link.parent, link.bone);
    const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
    // The local player's own eye comes from the stance height instead of a bone. The test on name
    // keeps a zero name from matching a failed string lookup.
    if (link.parent == cgs->clientNum && name && name == SL_FindString("tag_eye")) {
      target[2] += EyeHeight(parentFlags);
    } else if (name && Com_GetClientDObj(link.parent)) {
      CG_GetBoneWorldPosition(localClient, link.parent, name, target);
    }
  }
  if (link.flags & G_FOLLOW_RANDOM_OFFSET) {
    // Runs from z down to x, so the first random number goes to z. Turning the loop round would
    // hand the same sequence to different axes.
    for (int i = 2; i >= 0; i--) target[i] += G_RandomFloatSigned();
  }
  if (link.flags & G_FOLLOW_FIXED_OFFSET) {
    for (int i = 0; i < 3; i++) target[i] += link.offset[i];
  }
  float dir[3], angles[3];
  for (int i = 0; i < 3; i++) dir[i] = target[i] - cent->lerpOrigin[i];
  Math_VectorToAngles(dir, angles);
  // The previous and scene angles are overwritten along with the current ones, so the turn takes
  // effect at once and nothing blends from the old direction.
  memcpy(cent->lerpAngles, angles, sizeof(angles));
  memcpy(cent->prevLerpAngles, angles, sizeof(angles));
  memcpy(cent->pose.scene.angles, angles, sizeof(angles));
}

// All bits of the mask must be set; any other non-zero value under the mask is a packed box size.
bool IsBrushModel(const EntityState& es) {
  return (static_cast<uint32_t>(es.esMember13) & CG_PACKED_BOX_BRUSH) == CG_PACKED_BOX_BRUSH;
}

}  // namespace

// Reads the lerpOrigin of both ends and overwrites the entity's angles, so it belongs after the
// frame's interpolation, which would otherwise undo the turn. Table entries with either end unset
// are skipped.
void CG_ApplyEntityLinks(int localClient) {
  if (!CG_GetLocalClientGlobals(localClient)) return;
  for (const EntityLinkEntry& link : G_GetEntityLinkTable()->entries) {
    if (link.entity != G_ENTITY_LINK_NONE && link.parent != G_ENTITY_LINK_NONE) ApplyLink(localClient, link);
  }
}

// Keeps two separate links up to date: the render sphere, which depends on the distance moved, and
// the collision link, which depends on whether the entity has a shape and on force.
void CG_RelinkMovedEntity(int localClient, int entityNum, bool force) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return;
  const EntityState& es = cent->currentState;
  const bool brushMover = (es.eType == ET_SCRIPTMOVER || es.eType == ET_PLANE) && IsBrushModel(es);
  // A brush mover's move inside the margin of its linked box keeps its cells.
  if (brushMover && force) CG_UpdateBrushModelBounds(localClient, entityNum, false);
  float d = 0.0f;
  for (int i = 0; i < 3; i++) d += (cent->lerpOrigin[i] - cent->lastLinkedPos[i]) * (cent->lerpOrigin[i] - cent->lastLinkedPos[i]);
  // Squared distances are compared, so the limit is 16 * 16 = 256. A move of (9, 9, 9) gives 243
  // and keeps the old link; (10, 10, 10) gives 300 and relinks. Small moves add up, because
  // lastLinkedPos changes only here.
  if (!brushMover && d > CG_RELINK_DISTANCE * CG_RELINK_DISTANCE) {
    memcpy(cent->lastLinkedPos, cent->lerpOrigin, sizeof(cent->lastLinkedPos));
    if (const DObj* obj = Com_GetClientDObj(entityNum)) {
      // The margin is as large as the relink distance, so the linked sphere still covers the model
      // while it drifts up to 16 units before the next relink.
      R_LinkEntitySphere(kRenderEntityKind, entityNum, cent->lerpOrigin, DObj_GetRadius(obj) + CG_RELINK_RADIUS_MARGIN);
    }
  }
  const bool linked = CG_IsEntityLinked(localClient, entityNum);
  // Without force an entity already linked is left as it is. One that has lost its box and its
  // model is taken out of the tree, whatever force says.
  if (CG_EntityHasCollision(localClient, entityNum)) {
    if (!linked || force) CG_LinkEntity(localClient, entityNum);
  } else if (linked) {
    CG_UnlinkEntity(localClient, entityNum);
  }
}

// Swaps the new handle in and gives the caller the one it replaced. Bad entity numbers return
// FX_HANDLE_NONE, and then nothing was stored.
uint32_t CG_ReceiveEntityEffect(int localClient, int entityNum, uint32_t value, uint32_t handle) {
  if (entityNum < 0 || entityNum >= CG_MAX_ENTITIES) return FX_HANDLE_NONE;
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return FX_HANDLE_NONE;
  // The effects may create it on a worker while the main thread reads the entity.
  std::atomic_ref<uint32_t>(cent->typeWords[CG_EFFECT_VALUE_WORD]).store(value, std::memory_order_relaxed);
  // The value is stored before this exchange, whose release half publishes it: a thread that loads
  // the new handle with acquire also sees the value that belongs to it.
  const uint32_t kept = KeptEffectHandle(
      std::atomic_ref<uint32_t>(cent->typeWords[CG_EFFECT_HANDLE_WORD]).exchange(handle + 1, std::memory_order_acq_rel));
  // If the same handle is delivered twice, none is returned, or the caller would let go of the
  // effect the entity still keeps.
  return kept == handle ? FX_HANDLE_NONE : kept;
}

void CG_DropEntityEffects(int localClient) {
  for (int n = 0; n < CG_MAX_ENTITIES; n++) {
    ClientEntity* cent = CG_GetClientEntity(localClient, n);
    // The type test matters because other entity types keep unrelated data in the same words.
    if (!cent || (cent->currentState.eType != ET_FX && cent->currentState.eType != ET_LOOP_FX)) continue;
    // Nothing is stopped here, and the started flag is left alone, so a one-shot entity does not
    // replay its effect for the trigger it has already played.
    std::atomic_ref<uint32_t>(cent->typeWords[CG_EFFECT_HANDLE_WORD]).store(0, std::memory_order_release);
    cent->typeWords[CG_EFFECT_VALUE_WORD] = 0;
    cent->effectState = CG_POSE_NO_BONE;
  }
}

// The acquire load pairs with the exchange in CG_ReceiveEntityEffect. A word that does not decode
// to a pool handle gives FX_HANDLE_NONE.
uint32_t CG_GetEntityEffectHandle(const ClientEntity* cent) {
  return KeptEffectHandle(std::atomic_ref<const uint32_t>(cent->typeWords[CG_EFFECT_HANDLE_WORD]).load(std::memory_order_acquire));
}

// Starts the effect on the first call that passes the cull and interval tests, then respawns it
// once for each interval that has passed. The next time is kept in the entity between calls.
int32_t CG_UpdateLoopEffectEntity(int localClient, int32_t time, ClientEntity* cent) {
  const EntityState& es = cent->currentState;
  // The state carries the float's bits in an integer word, so they are reinterpreted, not
  // converted. A distance of 0 turns culling off.
  const float cull = std::bit_cast<float>(es.typeData[CG_LOOPFX_CULL_DATA]);
  const int32_t interval = static_cast<int32_t>(es.typeData[CG_LOOPFX_INTERVAL_DATA]);
  int32_t& next = reinterpret_cast<int32_t&>(cent->typeWords[CG_LOOPFX_NEXT_TIME_WORD]);
  if (cull != 0.0f) {
    const float* eye = CG_GetLocalClientGlobals(localClient)->localPredictedState.origin;
    float d = 0.0f;
    for (int i = 0; i < 3; i++) d += (eye[i] - cent->lerpOrigin[i]) * (eye[i] - cent->lerpOrigin[i]);
    // Out of range the schedule stands still: next is not advanced, and a loop that has not
    // started yet stays unstarted.
    if (d >= cull * cull) return next;
  }
  // An interval below 1 ms would never catch up with the clock.
  if (interval < 1) return next;
  if (!cent->typeWords[CG_LOOPFX_STARTED_WORD]) {
    // The handle arrives when the effects create the effect; until then the respawns find none.
    // An effect kept from before the entity's reset holds a reference that is let go here.
    const uint32_t kept =
        KeptEffectHandle(std::atomic_ref<uint32_t>(cent->typeWords[CG_LOOPFX_HANDLE_WORD]).exchange(0, std::memory_order_acq_rel));
    if (kept != FX_HANDLE_NONE) FX_StopOrKillEffect(localClient, FX_EffectFromHandle(FX_GetSystem(localClient), kept), false);
    CG_PlayEntityEffect(localClient, time, cent, 0, 0);
    cent->typeWords[CG_LOOPFX_STARTED_WORD] = 1;
    // The play above counts as the first spawn. With next at time + interval, the loop below does
    // not run in the same call and spawn it twice.
    next = time + interval;
  }
  const uint32_t handle = CG_GetEntityEffectHandle(cent);
  // Catches up on missed spawns, each at its own due time. With next 1000, interval 100 and time
  // 1350 it respawns at 1000, 1100, 1200 and 1300 and leaves next at 1400.
  while (time - next >= 0) {
    FX_RespawnLoopEffect(localClient, handle, next);
    next += interval;
  }
  return next;
}

// The exchange takes the handle out in one step, so a handle arriving on a worker at that moment
// is either taken here or left in the word, not lost. The started flag is the caller's to clear.
void CG_StopEntityEffect(int localClient, ClientEntity* cent, bool immediate) {
  const uint32_t kept =
      KeptEffectHandle(std::atomic_ref<uint32_t>(cent->typeWords[CG_EFFECT_HANDLE_WORD]).exchange(0, std::memory_order_acq_rel));
  cent->typeWords[CG_EFFECT_VALUE_WORD] = 0;
  if (kept != FX_HANDLE_NONE) FX_StopOrKillEffect(localClient, FX_EffectFromHandle(FX_GetSystem(localClient), kept), immediate);
}

void CG_UpdateEntityEffects(int localClient, ClientEntity* cent) {
  // Another effect in the state restarts the entity's: the running one is stopped, and the
  // entity's type starts the new one.
  const uint32_t effect = cent->currentState.typeData[CG_FX_EFFECT_WORD];
  if (cent->typeWords[CG_FX_STARTED_WORD] && cent->typeWords[CG_FX_STARTED_EFFECT_WORD] != effect) {
    CG_StopEntityEffect(localClient, cent, false);
    // The cleared flag is what makes CG_AddFxEntity or CG_UpdateLoopEffectEntity play again.
    cent->typeWords[CG_FX_STARTED_WORD] = 0;
  }
  // Until the entity starts, this follows the state's effect. Once started, the word stays fixed,
  // so the test above compares with the effect that was really played.
  if (!cent->typeWords[CG_FX_STARTED_WORD]) cent->typeWords[CG_FX_STARTED_EFFECT_WORD] = effect;
}

void CG_AddFxEntity(int localClient, ClientEntity* cent) {
  // Played once for each time the server triggers it; 0 is never.
  const int32_t start = cent->currentState.time;
  if (start == 0) return;
  // The times are compared for equality, not order, so any different non-zero trigger plays. The
  // flag is needed too: after an effect change the time word still holds the old trigger, and the
  // new effect must play for it.
  if (cent->typeWords[CG_FX_STARTED_WORD] && static_cast<int32_t>(cent->typeWords[CG_FX_START_TIME_WORD]) == start) return;
  // A trigger again plays the effect again; the effects let go of the one kept until now when
  // the new one arrives.
  CG_PlayEntityEffect(localClient, start, cent, 0, 0);
  cent->typeWords[CG_FX_STARTED_WORD] = 1;
  cent->typeWords[CG_FX_START_TIME_WORD] = static_cast<uint32_t>(start);
}

bool CG_IsFlaggedScriptMover(const ClientEntity* cent) {
  return Usable(cent) && cent->currentState.eType == ET_SCRIPTMOVER && (cent->currentState.esMember6 & kMoverFlagged);
}

// The range test comes before the lookup, so callers may pass any number, such as one that means
// no entity.
bool CG_EntityIsFlaggedScriptMover(int localClient, int entityNum) {
  if (entityNum < 0 || entityNum >= CG_MAX_ENTITIES) return false;
  return CG_IsFlaggedScriptMover(CG_GetClientEntity(localClient, entityNum));
}

bool CG_IsWithinWeaponFuse(WeaponValue weapon, const EntityState* es, int32_t time) {
  if (BG_GetWeaponIndex(weapon) >= BG_GetNumWeapons()) return false;
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, es->weaponFlag != 0);
  if (!def || (def->weapType != WEAPTYPE_GRENADE && def->weapType != WEAPTYPE_PROJECTILE)) return false;
  // The limit is inclusive: launched at 5000 with a fuse of 3000, it is in its fuse up to 8000 and
  // out of it at 8001.
  return time - es->time <= def->fuseTime;
}

// Works as a small state machine on the bits of one type word, which carry over from frame to
// frame. Until the launch time in the state is reached nothing changes.
void CG_AddMissileEntity(int localClient, ClientEntity* cent) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || cgs->time < cent->currentState.time) return;
  uint32_t& fx = cent->typeWords[CG_MISSILE_FX_WORD];
  const uint32_t both = CG_MISSILE_TRAIL_STARTED | CG_MISSILE_STOP_REQUEST;
  // Also false for a weapon that is neither grenade nor projectile or whose index is out of range,
  // so such a missile counts as past its fuse at once.
  const bool inFuse = CG_IsWithinWeaponFuse(cent->currentState.weapon, &cent->currentState, cgs->time);
  if (cent->currentState.eFlags & CG_EF_MISSILE_STOP) {
    fx |= CG_MISSILE_STOP_REQUEST;
    // The trail bit goes and the request stays: 0x42 becomes 0x40. The remaining 0x40 keeps the
    // trail from being started again further down.
    if ((fx & both) == both) fx &= ~CG_MISSILE_TRAIL_STARTED;
    return;
  }
  if (CG_LinkParent(&cent->currentState) == cgs->clientNum) {
    if (CG_IsSpecialProjectileWeapon(cent->currentState.weapon, cent->currentState.weaponFlag != 0)) {
      s_entityHelpers.lastHeldSpecialProjectile[localClient] = cgs->time;
    }
    // Still held by the local player: launch effects wait for the throw.
    if (!(fx & CG_MISSILE_LAUNCH_DONE) && !inFuse) fx |= CG_MISSILE_LAUNCH_DONE;
    if ((fx & both) == both) fx &= ~CG_MISSILE_TRAIL_STARTED;
    // Cleared while attached to the local player, so that it is set afresh once the missile has
    // left him.
    fx &= ~CG_MISSILE_SECOND_STARTED;
    return;
  }
  CG_MissileFlybySound(localClient, cent);
  // Needs both bits clear, so a trail already running is not restarted and a stopped one stays
  // stopped.
  if (!(fx & both) && !inFuse) {
    fx |= CG_MISSILE_TRAIL_STARTED;
  } else if ((fx & both) == both) {
    fx &= ~CG_MISSILE_TRAIL_STARTED;
  }
  if (!(fx & CG_MISSILE_LAUNCH_DONE) && !inFuse) fx |= CG_MISSILE_LAUNCH_DONE;
  fx |= CG_MISSILE_SECOND_STARTED;
  // Reached only by missiles that are neither stopped nor attached to the local player, so his own
  // held grenade gets no indicator.
  CG_AddGrenadeIndicator(localClient, cent);
}

int32_t CG_GetLastHeldSpecialProjectileTime(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? s_entityHelpers.lastHeldSpecialProjectile[localClient] : 0;
}

void CG_PlayTagEffect(int localClient, const EffectDef* def, int entityNum, uint32_t tag) {
  DObj* obj = Com_GetClientDObj(entityNum);
  uint8_t bone = DOBJ_NO_START_BONE;
  // Tested left to right, so the bone lookup runs only with an instance and a non-zero tag.
  if (!def || !obj || !tag || !DObj_GetBoneIndex(obj, tag, &bone)) return;
  CG_PlayBoneEffect(localClient, def, entityNum, bone, false);
}

void CG_KnifeEffect(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps || !BG_GetWeaponKnifeModel(BG_GetPlayerActiveWeapon(ps), BG_PlayerInAltMode(ps))) return;
  // When the setting is not registered, blood counts as on.
  const bool blood = !Dvar_FindByHash(CG_DVAR_BLOOD_EFFECTS) || Dvar_GetBoolByHash(CG_DVAR_BLOOD_EFFECTS);
  const EffectDef* def = CG_GetMedia()->fleshEffects[blood ? CG_MEDIA_FLESH_KNIFE : CG_MEDIA_FLESH_KNIFE_NO_BLOOD];
  CG_PlayTagEffect(localClient, def, CG_VIEW_MODEL_ENTITY_RIGHT, SL_FindString("tag_knife_fx"));
}
