/*
 * Carries out a weapon's shot on the client. CG_FireWeapon settles the weapon, its mode and
 * whether the shot is the local player's, then kicks the view, fires bullets or queues a beam, and
 * marks the entity for flash and brass. It ends with entity effects, sound and rumble. A one-shot
 * sound is placed at the flash tag, and its handle sets how long the shooter shows on the compass.
 * The attachment loops stand apart: the caller keeps the alias that CG_StartAttachmentLoop returns
 * and gives it back to stop the loop.
 */
#include "cgame/weapons/cg_weapon_fire.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "bgame/bg_view_state.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_fire_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_local_ent_services.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/entities/cg_vehicle_effects.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_bullets.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "cgame/weapons/cg_view_model.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "core/config/dvar.h"
#include "core/math/math_normal.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "script/scr_stringlist.h"
#include "sound/snd_request.h"

namespace {

constexpr uint32_t CG_EFLAG_NO_SHOT_FLAGS = 0x20;  // the entity shows no flash or brass
constexpr int32_t CG_EFLAG_USING_TURRET = 0x3800;  // the player uses a turret or vehicle
constexpr int32_t CG_EFLAG_HELICOPTER_RUMBLE = 1 << 21;
constexpr int16_t CG_LINK_FLAG_VEHICLE = 0x4;
constexpr uint32_t CG_WEAPON_FLAG_ALTERNATE = 1u << 14;
constexpr uint32_t CG_WEAPON_FLAG_LAST_SHOT = 1u << 9;
constexpr int CG_MAX_CLIENT_BYTE = 42;  // a client byte of 42 or more counts as 0

// The attachment loops' sound slots. The loop and its stop are the slots the server's turrets
// loop and stop; the rest are the engine's own places beside them.
constexpr int CG_WSND_ATTACHMENT_LOOP = 16;
constexpr int CG_WSND_ATTACHMENT_LOOP_PLAYER = 17;
constexpr int CG_WSND_ATTACHMENT_LOOP_PLAYER_2 = 18;
constexpr int CG_WSND_ATTACHMENT_LOOP_SPECIAL = 19;
constexpr int CG_WSND_ATTACHMENT_LOOP_START = 20;
constexpr int CG_WSND_ATTACHMENT_LOOP_START_PLAYER = 21;
constexpr int CG_WSND_ATTACHMENT_END_LOOP = 22;
constexpr int CG_WSND_ATTACHMENT_END_LOOP_PLAYER = 23;
constexpr int CG_WSND_ATTACHMENT_LOOP_STOP = 24;
constexpr int CG_WSND_ATTACHMENT_LOOP_STOP_PLAYER = 27;

// Events 45, 50 and 54 stand in both lists: they are the last shot of the left hand.
constexpr int kLeftHandEvents[] = {44, 45, 46, 49, 50, 53, 54};
constexpr int kLastShotEvents[] = {40, 45, 48, 50, 52, 54};

// The list's length is deduced from the array, so a list can grow without a separate count to keep
// in step.
template <size_t N>
bool CG_InList(const int (&list)[N], int event) {
  for (int e : list) {
    if (e == event) return true;
  }
  return false;
}

}  // namespace

bool CG_IsLeftHandFireEvent(int event) { return CG_InList(kLeftHandEvents, event); }
bool CG_IsLastShotFireEvent(int event) { return CG_InList(kLastShotEvents, event); }

static int CG_EntityClientNum(const ClientEntity* cent) {
  // The cast makes a negative number large, so -1 becomes 255 and ends as client 0.
  const int c = static_cast<uint8_t>(cent->currentState.clientNum);
  return c >= CG_MAX_CLIENT_BYTE ? 0 : c;
}

void CG_FireWeapon(int localClientNum, ClientEntity* cent, int event, int targetClient, const char* flashTag,
                   uint32_t weaponOverride, bool altOverride, int variant, bool own, bool withSound, int,
                   uint8_t secondBarrel) {
  const EntityState& es = cent->currentState;
  // An override brings its own mode and variant along; otherwise both weapon and mode come from
  // the entity state and the variant is 0.
  uint32_t weapon = weaponOverride ? weaponOverride : es.weapon;
  bool alt = weaponOverride ? altOverride : es.weaponFlag != 0;
  if (!weaponOverride) variant = 0;
  const uint32_t index = BG_GetWeaponIndex(weapon);
  // No weapon is quietly ignored, while an index past the table is an error that drops the game.
  if (index == 0) return;
  if (index >= BG_GetNumWeapons()) Com_Error(ERR_DROP, "\x1f" "CG_FireWeapon: base weapon >= BG_GetNumWeapons()");
  PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  // The caller's answer is kept because a turret's is worked out anew below: its shot is the
  // player's own when the player is using that turret. The view kick still follows the caller's
  // answer, and the sounds and effects follow the new one.
  const bool callerOwn = own;
  if (es.eType == ET_TURRET) own = ps && (ps->eFlags & CG_EFLAG_USING_TURRET) && ps->usedEntityNum == es.number;
  const bool left = CG_IsLeftHandFireEvent(event);
  const DObj* model = nullptr;
  if (own && ps) {
    // The hand is brought up to the view first: the shot's sound and effects leave its tags.
    model = CG_PlaceViewModelEntityAtSavedView(localClientNum, left ? 1 : 0);
    // For the player's own shot the predicted mode replaces the one chosen above, even one given
    // by an override.
    alt = (ps->weapFlags & CG_WEAPON_FLAG_ALTERNATE) != 0;
    variant = 0;
  } else if (es.eType < ET_EVENTS) {
    // Types from ET_EVENTS up are event entities, so no model is looked up for them.
    model = Com_GetClientDObj(es.number);
  }
  if (callerOwn && ps) {
    if (CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum)) {
      BG_StartViewKick(ps, cg->kickVelocities[0], cg->kickVelocities[1], static_cast<uint32_t>(ps->commandTime), left);
    }
  }
  if (BG_GetWeaponType(weapon, alt) == WEAPTYPE_BULLET && !BG_IsBallWeapon(weapon, alt)) {
    // The caller's marker for no target is translated into the -1 that CG_FireBullets is given.
    const int victim = targetClient == CG_NO_TARGET_CLIENT ? -1 : targetClient;
    CG_FireBullets(localClientNum, cent, victim, weapon, alt, 0, flashTag, false, false, left);
  } else if (BG_IsBeamWeapon(weapon, alt) || BG_IsEnergyTurretWeapon(weapon, alt)) {
    CG_QueueBeamShot(localClientNum, cent, flashTag, weapon, alt, 0, own, false, left);
  }
  // The shot is only marked on the entity here. For a player this is the whole of the flash and
  // brass step, since CG_FireWeaponEntityEffects has no branch for that type.
  if (!(es.eFlags & CG_EFLAG_NO_SHOT_FLAGS)) {
    cent->flags |= left ? CG_ENTITY_FIRED_LEFT : CG_ENTITY_FIRED_RIGHT;
    cent->secondBarrel = secondBarrel;
    if (!BG_WeaponHasNoBrass(weapon, alt)) {
      cent->flags |= left ? CG_ENTITY_BRASS_LEFT : CG_ENTITY_BRASS_RIGHT;
      // The last-shot mark only refines the brass, so a weapon without brass does not get it.
      if (CG_IsLastShotFireEvent(event)) cent->flags |= CG_ENTITY_BRASS_LAST_SHOT;
    }
  }
  CG_FireWeaponEntityEffects(localClientNum, cent, flashTag, weapon, alt, variant, own);
  if (withSound) CG_PlayWeaponFireSound(localClientNum, cent, event, flashTag, model, weapon, alt, own, left);
  CG_PlayFireRumble(localClientNum, &es, weapon, alt, own);
  if (own) {
    // This comes after the effects, sound and rumble, which all still work with the weapon that
    // fired.
    if (PlayerState* ps = CG_PredictedPlayerState(localClientNum)) CG_CheckSpentWeapon(localClientNum, ps);
  }
}

// A turret's second barrel ejects from its own brass tag when the model has one.
static const char* CG_TurretBrassTag(int entityNum, const char* flashTag) {
  uint8_t bone = DOBJ_NO_START_BONE;
  const DObj* model = Com_GetClientDObj(entityNum);
  const uint32_t second = SL_FindString("tag_brass_2");
  const bool secondBarrel = flashTag && std::strcmp(flashTag, "tag_flash_2") == 0;
  // Each condition must hold for the second tag: the shot left by the second flash tag, the model
  // exists, and it has that bone. Anything else falls back to the common brass tag.
  return secondBarrel && model && second && DObj_GetBoneIndex(model, second, &bone) ? "tag_brass_2" : "tag_brass";
}

void CG_FireWeaponEntityEffects(int localClientNum, ClientEntity* cent, const char* flashTag, uint32_t weapon,
                                bool alternate, int, bool own) {
  const EntityState& es = cent->currentState;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (es.eType == ET_TURRET) {
    // An energy turret shows its beam and nothing else, so it returns before brass and flash.
    if (BG_IsEnergyTurretWeapon(weapon, alternate)) {
      CG_UpdateEnergyTurretBeam(localClientNum, cent);
      return;
    }
    WeaponEjectBrass(localClientNum, es.number, weapon, alternate, false, false,
                     CG_TurretBrassTag(es.number, flashTag));
    CG_PlayMuzzleFlash(localClientNum, cent, flashTag, ps ? ps->adsFraction : 0.0f);
    return;
  }
  if (es.eType == ET_HELICOPTER) {
    // Each shot speeds up the gun's rotating barrels.
    CG_AddBarrelSpin(localClientNum, es.number, Dvar_GetFloat(g_cgDvars.barrelSpinImpulse));
    const EffectDef* second = nullptr;
    const EffectDef* flash = BG_GetWeaponFlashEffect(weapon, alternate, BG_IsWeaponSilenced(weapon, alternate), own,
                                                     &second);
    CG_PlayEffectOnTag(localClientNum, flash, es.number, flashTag);
    // The second flash has a fixed tag of its own, whatever tag the shot was given.
    if (second) CG_PlayEffectOnTag(localClientNum, second, es.number, "tag_flash_2");
    if (const EffectDef* extra = BG_GetWeaponHeliExtraEffect(weapon, alternate)) {
      CG_PlayEffectOnTag(localClientNum, extra, es.number, "tag_brass");
    }
    const bool usedByPlayer = ps && (ps->eFlags & CG_EFLAG_USING_TURRET) && ps->usedEntityNum == es.number;
    // The shake is left out when the local player is the one using this helicopter.
    if (!usedByPlayer) CG_HelicopterFireShake(localClientNum, cent, 1.0f);
    return;
  }
  // An event entity's type is ET_EVENTS plus its event number, so these two branches recognize
  // shots that exist only as an event.
  if (es.eType == ET_EVENTS + static_cast<int>(EV_FIRE_RICOCHET)) {
    float dir[3];
    // The ricochet's direction is packed into a single byte of the entity state.
    Math_ByteToDir(es.esMember8, dir);
    CG_PlayEffectAlongDir(localClientNum, BG_GetWeaponRicochetEffect(weapon, alternate), cent->lerpOrigin, dir);
  } else if (es.eType == ET_EVENTS + static_cast<int>(EV_SHOOT_BLANK)) {
    const EffectDef* second = nullptr;
    // A blank shot takes the flash that is neither silenced nor the view's, and plays it at the
    // entity's origin by its angles, as there is no model tag to use.
    const EffectDef* flash = BG_GetWeaponFlashEffect(weapon, alternate, false, false, &second);
    float axis[3][3];
    Math_AnglesToAxis(cent->lerpAngles, axis);
    CG_PlayEffectAt(localClientNum, flash, cent->lerpOrigin, axis);
  }
}

void CG_PlayWeaponFireSound(int localClientNum, ClientEntity* cent, int event, const char* flashTag, const DObj*,
                            uint32_t weapon, bool alternate, bool own, bool left) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const EntityState& es = cent->currentState;
  const bool ownHelicopterTurret =
      es.eType == ET_HELICOPTER && ps && (ps->linkFlags & CG_LINK_FLAG_VEHICLE) && ps->usedEntityNum == es.number;
  // The event number tells of a last shot for everyone; for the player's own shot the predicted
  // weapon flag can tell it too.
  const bool lastShot = CG_IsLastShotFireEvent(event) || (own && ps && (ps->weapFlags & CG_WEAPON_FLAG_LAST_SHOT));
  // Beam and energy weapons get no shot sound from this path.
  if (BG_IsBeamWeapon(weapon, alternate) || BG_IsEnergyTurretWeapon(weapon, alternate)) return;
  const uint32_t fireType = BG_GetWeaponFireType(weapon, alternate);
  // These fire types play a separate sound for each shot. The others go to the automatic fire
  // sound, except while a kill-cam entity is active, when they too are played shot by shot.
  if (fireType == WEAPON_FIRETYPE_SINGLESHOT || fireType == WEAPON_FIRETYPE_BURSTFIRE2 ||
      fireType == WEAPON_FIRETYPE_DOUBLEBARREL || CG_IsKillCamEntityActive(localClientNum)) {
    CG_PlayFireSoundOnce(localClientNum, cent, weapon, flashTag, own, alternate, ownHelicopterTurret, lastShot,
                         left ? 1 : 0, 0, false);
  } else {
    CG_PlayAutoFireSound(localClientNum, cent, weapon, alternate, flashTag, own, left);
  }
}

void CG_PlayWeaponFireEffects(int localClientNum, int entityNum, uint32_t weapon, bool alternate, const char* tag,
                              bool view) {
  // A missing or unknown weapon is skipped here without the error that CG_FireWeapon raises.
  if (BG_GetWeaponIndex(weapon) == 0 || BG_GetWeaponIndex(weapon) >= BG_GetNumWeapons()) return;
  const EffectDef* second = nullptr;
  const EffectDef* flash =
      BG_GetWeaponFlashEffect(weapon, alternate, BG_IsWeaponSilenced(weapon, alternate), view, &second);
  CG_PlayEffectOnTag(localClientNum, flash, entityNum, tag);
  CG_PlayEffectOnTag(localClientNum, second, entityNum, "j_gun");
}

// A player or agent whose shot the local player may notice shows firing on the compass for the
// sound's length, or the default time when the sound has none.
void CG_NotifyEntitySoundOnTracker(int localClientNum, const ClientEntity* cent, uint32_t weapon, bool alternate,
                                   const float* origin, int32_t handle) {
  const int type = cent->currentState.eType;
  if (type != ET_PLAYER && type != ET_AGENT) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!ps || !CG_IsShotShownOnCompass(ps, localClientNum, cent, weapon, alternate, origin)) return;
  int32_t ms = 0;
  // No sound, an unknown duration and a duration of zero all get the default time, so the compass
  // mark still appears.
  if (handle < 0 || !SND_GetSoundDuration(handle, &ms) || ms <= 0) ms = CG_COMPASS_FIRE_DEFAULT_MS;
  CG_CompassWeaponFired(localClientNum, cent, ms);
}

// The player's variant of a weapon sound when asked for and present, else the sound itself.
static SndAliasList* CG_WeaponSoundWithPlayerVariant(WeaponValue weapon, bool altMode, int slot, int playerSlot,
                                                     bool player) {
  // The variant is looked up only when asked for, and a weapon without one falls through to the
  // common sound.
  SndAliasList* own = player ? BG_GetWeaponSoundAlias(weapon, altMode, playerSlot) : nullptr;
  return own ? own : BG_GetWeaponSoundAlias(weapon, altMode, slot);
}

// Where a shot sounds: the flash tag of the view model's hand for the player's own shot, of the
// shooter's model for another's, and for another without a model of its own the right hand's
// view model placed by the shooter's record; without that tag, where the entity's trajectory
// puts it now.
static void CG_FireSoundOrigin(int localClientNum, const ClientEntity* cent, const char* flashTag, bool own, int hand,
                               float* origin) {
  const EntityState& es = cent->currentState;
  // While this stays -1 there is no entity to ask for a tag, and the trajectory below decides the
  // place.
  int tagged = -1;
  if (own) {
    tagged = CG_ViewModelEntityNumber(localClientNum, hand);
  } else if (es.number < CG_MAX_ENTITIES && es.eType < ET_EVENTS) {
    tagged = es.number;
  }
  // A name the string table does not know gives 0, which also skips the tag search.
  const uint32_t tag = flashTag ? SL_FindString(flashTag) : 0;
  if (tagged >= 0 && tag) {
    ClientEntity* holder = CG_GetEntity(localClientNum, tagged);
    DObj* obj = holder ? Com_GetClientDObj(tagged) : nullptr;
    float axis[3][3];
    if (obj) {
      // A model without the tag does not try the view model; it goes on to the trajectory.
      if (CG_DObjGetWorldBoneMatrixByName(holder, obj, tag, axis, origin)) return;
    } else if (!own && holder) {
      DObj* gun = Com_GetClientDObj(CG_ViewModelEntityNumber(localClientNum, 0));
      // The hand's skeleton is cached for the frame: posed by another's record it would be drawn
      // there, and one posed already would answer with the hand's own place.
      if (gun) DObj_ClearCalculated(gun);
      const bool found = gun && CG_DObjGetWorldBoneMatrixByName(holder, gun, tag, axis, origin);
      if (gun) DObj_ClearCalculated(gun);
      if (found) return;
    }
  }
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  // This fallback fills origin whenever no tag did, so the caller need not test for failure.
  BG_EvaluateTrajectory(&es.pos, cgs ? cgs->time : 0, origin);
}

int32_t CG_PlayFireSoundOnce(int localClientNum, ClientEntity* cent, uint32_t weapon, const char* flashTag, bool own,
                             bool alternate, bool, bool lastShot, int viewModelIndex, int32_t, bool) {
  SndAliasList* alias = CG_SelectWeaponActionSound(localClientNum, weapon, alternate, own, lastShot, 0, false);
  // Without an alias nothing sounds and the compass is not told; -1 is the answer for no sound
  // handle.
  if (!alias) return -1;
  const EntityState& es = cent->currentState;
  float origin[3];
  CG_FireSoundOrigin(localClientNum, cent, flashTag, own, viewModelIndex, origin);
  // The same origin serves the sound and the compass test.
  const int32_t handle = CG_PlaySoundAliasAt(localClientNum, es.number, origin, alias);
  CG_NotifyEntitySoundOnTracker(localClientNum, cent, weapon, alternate, origin, handle);
  return handle;
}

// Attachment loops: the loop, its start and stop sounds and the loop where the beam ends, each
// with a player's variant.
SndAliasList* CG_StartAttachmentLoop(int localClientNum, int entityNum, WeaponValue weapon, bool altMode,
                                     uint8_t playerVariant, uint32_t mode, const float* origin) {
  SndAliasList* loop = nullptr;
  // The special loop wins when alternate weapon sounds are on and the weapon has one. Otherwise
  // the choice falls back step by step: in mode 1 the player's second loop, then the player's
  // loop, then the common one. Without playerVariant only the common loop is considered.
  if (CG_AlternateWeaponSoundsOn()) loop = BG_GetWeaponSoundAlias(weapon, altMode, CG_WSND_ATTACHMENT_LOOP_SPECIAL);
  if (!loop) {
    loop = BG_GetWeaponSoundAlias(weapon, altMode, CG_WSND_ATTACHMENT_LOOP);
    if (playerVariant) {
      if (SndAliasList* own = BG_GetWeaponSoundAlias(weapon, altMode, CG_WSND_ATTACHMENT_LOOP_PLAYER)) loop = own;
      if (mode == 1) {
        if (SndAliasList* second = BG_GetWeaponSoundAlias(weapon, altMode, CG_WSND_ATTACHMENT_LOOP_PLAYER_2)) loop = second;
      }
    }
  }
  // This call is what starts the loop playing. The start sound after it is requested even when the
  // weapon has no loop.
  if (loop) CG_UpdateAttachmentEndSound(localClientNum, entityNum, weapon, altMode, loop, origin);
  CG_PlaySoundAliasAt(localClientNum, entityNum, origin,
                      CG_WeaponSoundWithPlayerVariant(weapon, altMode, CG_WSND_ATTACHMENT_LOOP_START,
                                                      CG_WSND_ATTACHMENT_LOOP_START_PLAYER, playerVariant));
  return loop;
}

void CG_UpdateAttachmentEndSound(int localClientNum, int entityNum, WeaponValue weapon, bool altMode,
                                 SndAliasList* loopAlias, const float* origin) {
  if (!loopAlias) return;
  // Each call plays the loop's alias again at the given origin and renews the shooter's mark on
  // the compass from the new handle.
  const int32_t handle = CG_PlaySoundAliasAt(localClientNum, entityNum, origin, loopAlias);
  if (const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum)) {
    CG_NotifyEntitySoundOnTracker(localClientNum, cent, weapon, altMode, origin, handle);
  }
}

void CG_PlayAttachmentEndSound(int localClientNum, int entityNum, WeaponValue weapon, bool altMode,
                               uint8_t playerVariant, SndAliasList** hitLoopAlias, const float* origin) {
  // The caller's pointer remembers the choice between calls. While it is set, the weapon, mode and
  // variant are ignored, so it must be null again before another weapon's end sound can be chosen.
  if (!*hitLoopAlias) {
    *hitLoopAlias = CG_WeaponSoundWithPlayerVariant(weapon, altMode, CG_WSND_ATTACHMENT_END_LOOP,
                                                    CG_WSND_ATTACHMENT_END_LOOP_PLAYER, playerVariant);
  }
  CG_PlaySoundAliasAt(localClientNum, entityNum, origin, *hitLoopAlias);
}

void CG_StopAttachmentLoop(int localClientNum, int entityNum, WeaponValue weapon, bool altMode, uint8_t playerVariant,
                           SndAliasList* loopAlias, const float* origin) {
  // loopAlias has to be the alias that was started, because the sound is stopped by entity and
  // alias. The loop is ended before its closing sound begins on the same entity.
  CG_StopSoundAliasOnEntity(localClientNum, entityNum, loopAlias);
  CG_PlaySoundAliasAt(localClientNum, entityNum, origin,
                      CG_WeaponSoundWithPlayerVariant(weapon, altMode, CG_WSND_ATTACHMENT_LOOP_STOP,
                                                      CG_WSND_ATTACHMENT_LOOP_STOP_PLAYER, playerVariant));
}

void CG_PlayFireRumble(int localClientNum, const EntityState* es, uint32_t weapon, bool alternate, bool own) {
  char name[WEAPON_FIRE_RUMBLE_SIZE];
  const char* rumble = BG_GetWeaponFireRumble(weapon, alternate, name, sizeof(name));
  // An empty name means the weapon has no fire rumble.
  if (!rumble[0]) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  // A shot that is not the player's own still shakes the controller when it comes from the
  // helicopter or turret the player is using, each under its own flag.
  const bool playersVehicle = ps && ps->usedEntityNum == es->number;
  const bool helicopter = es->eType == ET_HELICOPTER && playersVehicle && (ps->eFlags & CG_EFLAG_HELICOPTER_RUMBLE);
  const bool turret = es->eType == ET_TURRET && playersVehicle && (ps->linkFlags & CG_LINK_FLAG_VEHICLE);
  if (own || helicopter || turret) CG_PlayRumbleOnPlayer(localClientNum, rumble);
}

bool CG_IsShotShownOnCompass(const PlayerState* predicted, int localClientNum, const ClientEntity* cent,
                             uint32_t weapon, bool alternate, const float*) {
  if (BG_GetWeaponType(weapon, alternate) == WEAPTYPE_GRENADE) return false;
  const int shooterTeam = CG_GetClientTeam(localClientNum, CG_EntityClientNum(cent));
  // Team 0 does not count as shared, so two players who both have team 0 are not taken for
  // teammates.
  if (shooterTeam != 0 && shooterTeam == CG_GetClientTeam(localClientNum, predicted->clientNum)) return true;
  // The order of the rules matters: a grenade is never shown, a teammate's shot is shown even when
  // silenced, and an unsilenced shot is shown whoever fired it. Only silenced shots from outside
  // the team reach the last rule.
  if (!BG_IsWeaponSilenced(weapon, alternate)) return true;
  // The last rule looks at the weapon and mode of the player watching the compass, not at those of
  // the shooter.
  const bool localAlt = (predicted->weapFlags & CG_WEAPON_FLAG_ALTERNATE) != 0;
  // A silenced shot no rule shows stays hidden: no radius reveals it.
  return BG_WeaponShowsSilencedShots(predicted->weapon, localAlt);
}
