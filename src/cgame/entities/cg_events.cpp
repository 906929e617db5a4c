/*
 * Turns one event of an entity into sounds, effects, view kicks, HUD messages and weapon steps.
 * CG_HandleEntityEvent gathers what the handlers share into a context: whose event it is, which
 * weapon counts, the parameter and the time. It then offers the context to five row functions in
 * turn, and the first that returns true ends the search. The two heavier landing events branch off
 * before the rows, and an event that no row knows ends in Com_Error. What outlives the call sits
 * in s_events, one view state per local client, or as flag bits on the entity.
 */
#include "cgame/art/cg_exploders.h"
#include "cgame/entities/cg_events.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_view_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/bg_dvars.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_shared_rules.h"
#include "bgame/bg_view_model.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_helpers.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/entities/cg_pickup_feedback.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/glass/cg_glass_states.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_bullet_impacts.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "cgame/weapons/cg_melee_sweep.h"
#include "cgame/weapons/cg_out_of_ammo.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "cgame/weapons/cg_weapon_fire.h"
#include "client/cl_cgame.h"
#include "client/cl_usercmd.h"
#include "core/math/math_angles.h"
#include "core/math/math_normal.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "render/frontend/r_scene_ents.h"
#include "sound/env/snd_movement.h"
#include "sound/snd_voice_control.h"

namespace {

// Client numbers from the entity's client byte count as real below this; CG_HandleEntityEvent
// turns 42 and up into 0.
constexpr int CG_MAX_CLIENT_BYTE = 42;
constexpr uint32_t CG_WEAPON_FLAG_ALTERNATE = 1u << 14;
constexpr uint32_t CG_STATUS_FOLLOWING = 0x4000;
constexpr uint32_t CG_STATUS_FOLLOWING_ALT = 0x8000;
constexpr uint32_t CG_MOVE_FLAG_NO_STANCE_HINT = 0x4;
// A mask of three bits (11, 12 and 13). The tests ask whether any of them is set, so one bit is
// enough.
constexpr int32_t CG_EFLAG_USING_TURRET = 0x3800;
constexpr int CG_NIGHTVISION_WEAR_ANIM = 62;
constexpr int CG_NIGHTVISION_REMOVE_ANIM = 63;
constexpr int CG_RADAR_WAVE_MS = 2000;
constexpr float CG_RADAR_WAVE_RADIUS = 700.0f;
constexpr int CG_STANCE_HINT_PARMS = 3;
constexpr int CG_MELEE_KNIFE_SWIPE_START = 0;  // rows of the melee sound set
constexpr int CG_MELEE_KNIFE_STAB_START = 2;

// Sound slots of the weapon definition: n for others, n + 1 for an own event.
enum CgWeaponSound {
  // The context's own flag adds 1 through CG_WeaponSound: a reload heard from another player uses
  // slot 47, the player's own uses 48. A new slot with both variants therefore needs its neighbour
  // n + 1 reserved.
  CG_WSND_PULLBACK = 5,
  CG_WSND_RELOAD_LOOP = 25,
  CG_WSND_EMPTY_FIRE = 36,
  // Passed straight to BG_GetWeaponSoundAlias without the own + 1, since its row runs for own
  // events alone. CG_WSND_ZOOM is used the same way.
  CG_WSND_ADS_REQUIRED = 38,
  CG_WSND_RECHAMBER = 45,
  CG_WSND_RELOAD = 47,
  CG_WSND_RELOAD_EMPTY = 49,
  CG_WSND_RELOAD_START = 51,
  CG_WSND_RELOAD_END = 53,
  CG_WSND_DETONATE = 55,
  CG_WSND_NIGHTVISION_WEAR = 57,
  CG_WSND_NIGHTVISION_REMOVE = 59,
  CG_WSND_RAISE = 61,
  CG_WSND_FIRST_RAISE = 63,
  CG_WSND_ALT_SWITCH = 65,
  CG_WSND_PUTAWAY = 67,
  CG_WSND_ZOOM = 70,
};
// Attachment override indices, own event + 1.
enum CgAttachmentSound {
  // These index the attachment overrides, a numbering separate from the weapon's slots: an own
  // reload looks up override 9 first and falls back to weapon slot 48.
  CG_ASND_EMPTY_FIRE = 6,
  CG_ASND_RELOAD = 8,
  CG_ASND_RELOAD_EMPTY = 10,
};

// What one call derives before the table.
struct CgEventContext {
  // Built on the stack for one event and passed by reference. The pointers are borrowed from the
  // entity and the predicted player state, so nothing may keep the context after the call.
  int localClientNum;
  ClientEntity* cent;
  // Points at currentState inside cent, so both always describe the same entity.
  const EntityState* es;
  // The predicted player state, which may be null; each row that reads it tests it first.
  PlayerState* ps;
  int event;
  int number;
  // The raw event parameter. Its meaning depends on the event: a sound index, a client number, a
  // surface, or several fields packed together.
  uint32_t parm;
  // True when the caller passed CG_EVENT_FLAG_OWN and no kill cam entity is active. It picks the
  // own variant of sounds and gates view kicks and most HUD messages.
  bool own;
  bool localEntity;  // the entity's client is the local player
  // Taken from the player state for own events and from the entity state otherwise, together with
  // alt. It may be no usable weapon at all, hence the CG_ValidWeapon tests.
  uint32_t weapon;
  bool alt;
  // Stays null until CG_FireEvents fills it, which is why that function takes the context without
  // const.
  const char* flashTag;  // set for the shot rows
  bool clientFlag;
  int32_t time;
};

struct CgEventGlobals {
  // Static storage, so each local client's state starts zeroed. Events write here, and other code
  // gets at it through CG_GetEventViewState.
  CgEventViewState view[CG_MAX_LOCAL_CLIENTS];
};
CgEventGlobals s_events;

}  // namespace

// Returns null for a client number outside the table, so callers test the result before they
// write.
CgEventViewState* CG_GetEventViewState(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_events.view[localClientNum] : nullptr;
}

// Gives the event's name, or writes its number into the caller's buffer and returns that. The
// result may point into the buffer, so it must not outlive it. Negative events skip the name
// lookup, because the cast to unsigned would turn -1 into a huge index.
const char* CG_EventName(int event, char* buffer, int size) {
  const char* name = event >= 0 ? BG_GetEntityEventName(static_cast<uint32_t>(event)) : nullptr;
  if (name) return name;
  snprintf(buffer, static_cast<size_t>(size), "%d", event);
  return buffer;
}

// Turns a landing's severity in hundredths into a view dip, returned positive; the caller negates
// it. With 50 and no high jump, h is 0.5 * 172 + 128 = 214, and (214 - 12) / 26 * 4 + 4 is about
// 35.08, cut to 35 unless the cap is lower. With high jump and 0, h is 256 and the dip 41.
int CG_LandingPainDip(int fractionHundredths, bool highJump) {
  const float fraction = static_cast<float>(fractionHundredths) * 0.01f;
  const float h = highJump ? fraction * 256.0f + 256.0f : fraction * 172.0f + 128.0f;
  // At a fraction of zero h is already 128 or 256, so this exit needs a clearly negative fraction.
  // A result of 0 tells CG_LandingEvent to start no dip.
  if (!(h > 12.0f)) return 0;
  const int dip = static_cast<int>((h - 12.0f) / 26.0f * 4.0f + 4.0f);
  return dip < CG_LANDING_DIP_CAP ? dip : CG_LANDING_DIP_CAP;
}

// A weapon named by the server is read only when it lies in the table.
static bool CG_ValidWeapon(uint32_t weapon) {
  // The test is made on the index taken out of the weapon word, not on the word itself. Index 0
  // counts as no weapon.
  const uint32_t index = BG_GetWeaponIndex(weapon);
  return index != 0 && index < BG_GetNumWeapons();
}

// Picks the weapon's alias for the listener: slot for others, slot + 1 for an own event. An
// invalid weapon gives null, and most callers hand the result on to CG_PlayOnEntity untested, so
// null must remain an accepted value there.
static SndAliasList* CG_WeaponSound(const CgEventContext& c, uint32_t weapon, int slot) {
  if (!CG_ValidWeapon(weapon)) return nullptr;
  return BG_GetWeaponSoundAlias(weapon, c.alt, slot + (c.own ? 1 : 0));
}

// An attachment's own sound wins over the weapon's. The validity test comes first because
// BG_FindSoundOverride reads the weapon too.
static SndAliasList* CG_AttachmentOrWeaponSound(const CgEventContext& c, int attachmentIndex, int slot) {
  if (!CG_ValidWeapon(c.weapon)) return nullptr;
  if (SndAliasList* o = BG_FindSoundOverride(c.weapon, c.alt, attachmentIndex + (c.own ? 1 : 0))) return o;
  return CG_WeaponSound(c, c.weapon, slot);
}

static void CG_PlayOnEntity(const CgEventContext& c, SndAliasList* alias) {
  CG_PlaySoundOnEntity(c.localClientNum, c.number, alias);
}

// The HUD's refused-action message (its ids are the hint numbers).
static void CG_SetHint(const CgEventContext& c, int hint, uint32_t weapon) {
  CG_SetBlockedActionMessage(c.localClientNum, hint, weapon, c.time);
}

static void CG_SetStanceHint(const CgEventContext& c) {
  // Parameters 1 to 3 map to three consecutive hint ids from CG_HINT_STANCE_FIRST: 1 gives the
  // first, 3 the third. Zero or anything above 3 shows no message. Those hint ids must stay in a
  // row.
  if (c.parm >= 1 && c.parm <= CG_STANCE_HINT_PARMS) {
    CG_SetHint(c, CG_HINT_STANCE_FIRST + static_cast<int>(c.parm) - 1, c.ps ? c.ps->weapon : 0);
  }
}

// Records when the dip began and how far it goes; a new landing overwrites one still in progress.
// Callers pass a negative change for a downward kick, or 0.
static void CG_StartLandingDip(const CgEventContext& c, int change) {
  CgEventViewState* v = CG_GetEventViewState(c.localClientNum);
  if (!v) return;
  v->landTime = c.time;
  v->landChange = change;
}

// Handles the two landings whose parameters are packed differently from the other movement events.
// The heavy one carries its dip ready made, while the pain one carries a fraction that
// CG_LandingPainDip converts.
static void CG_LandingEvent(const CgEventContext& c) {
  uint32_t a, b, d, e, surface;
  if (c.event == EV_LANDING_HEAVY) {
    BG_UnpackEventParmD(c.parm, &a, &b, &d, &surface);
    // The unpacked amount is unsigned, so it is cast before the minus sign; negating it as
    // unsigned would wrap to a huge number.
    if (c.own) CG_StartLandingDip(c, -static_cast<int>(a));
    SND_PlayMovementEvent(c.localClientNum, c.number, EV_LANDING_HEAVY, static_cast<int>(surface), c.own, c.clientFlag,
                          0, false);
    return;
  }
  uint32_t fraction, heavy;
  BG_UnpackEventParmB(c.parm, &fraction, &heavy, &d, &e, &surface);
  if (c.own) {
    const int dip = CG_LandingPainDip(static_cast<int>(fraction), BG_ExtendedMovementOn());
    if (dip) CG_StartLandingDip(c, -dip);
  }
  // The flag in the parameter, not the event number, decides which of the two landing sounds is
  // heard, so a pain landing can sound like a heavy one. The sound is played for everyone, the dip
  // above for own landings alone.
  SND_PlayMovementEvent(c.localClientNum, c.number, heavy ? EV_LANDING_HEAVY : EV_LANDING_PAIN,
                        static_cast<int>(surface), c.own, c.clientFlag, 0, false);
}

static void CG_MovementEvent(const CgEventContext& c) {
  uint32_t a, b, bit6, surface;
  // The unpacker must match the layout the event was packed with. Of its four fields only the
  // surface and the single bit are used here; a and b are read and dropped.
  BG_UnpackEventParmA(c.parm, &a, &b, &bit6, &surface);
  SND_PlayMovementEvent(c.localClientNum, c.number, c.event, static_cast<int>(surface), c.own, c.clientFlag,
                        static_cast<int>(bit6), false);
}

static void CG_MantleEvent(const CgEventContext& c) {
  uint32_t mantle, surface;
  float rate;
  // Mantles use another layout than footsteps: which mantle it is, a playback rate, and the
  // surface.
  BG_UnpackEventParmC(c.parm, &mantle, &rate, &surface);
  SND_PlayMantleEvent(c.localClientNum, c.number, c.event, static_cast<int>(mantle), c.own, rate);
}

// The sound-parameter events: bits 0-14 the time in ms, bits 15 and up the value over 32767.
static void CG_ApplySoundParameter(const CgEventContext& c, void (*setter)(uint32_t, float, int), float minimum,
                                   float maximum) {
  CgEventOutput out{};
  out.kind = CG_OUT_SOUND_PARAM;
  out.entityNum = c.number;
  // Maps the upper bits linearly onto minimum to maximum. For a volume scale (0 to 4), parm
  // 0x3FFF8064 holds 100 ms in its low bits and 32767 above them, which gives 32767 / 32767 * 4 =
  // 4.0; zero in the upper bits gives the minimum. Upper bits beyond 32767 go past the maximum, as
  // no clamp follows here.
  out.value = static_cast<float>(c.parm >> 15) / 32767.0f * (maximum - minimum) + minimum;
  out.aux = c.event;
  CG_ReportEventOutput(out);
  // Gets the raw parameter, not the value computed above, which serves the observer. Note the
  // order: maximum goes before minimum, the reverse of this function's own parameters.
  CG_ApplySoundParamEvent(c.localClientNum, c.number, c.parm, setter, maximum, minimum);
}

// The point a positioned sound plays from: a brush entity's centre, else its position.
static void CG_SoundPosition(const CgEventContext& c, float* origin) {
  memcpy(origin, c.cent->lerpOrigin, 3 * sizeof(float));
  // A brush entity's geometry lies about its centre, not its origin (often the world's).
  if (CG_EntityModelIndex(c.es) != CG_MODEL_BRUSH) return;
  // The centre is added to the position already copied: a brush entity at the world's origin with
  // centre (100, 200, 50) is heard at that centre. Without a brush model the plain position stays.
  if (const GfxBrushModel* brush = R_GetWorldBrushModel(CG_EntityBrushOrLightIndex(c.es))) {
    for (int i = 0; i < 3; i++) origin[i] += brush->centre[i];
  }
}

static void CG_FoliageEvent(const CgEventContext& c) {
  // The foliage sound's setting is not registered yet: no alias is named.
  (void)c;
}

static void CG_GrenadeSurfaceEvent(const CgEventContext& c, bool roll, const float* origin) {
  // Bounce and roll sounds by surface come with the weapon media; the parameter names the surface.
  const int surface = static_cast<int>(c.parm & 0x3F);
  // Six bits can name 0 to 63, so a surface past the table is dropped before it is used in a
  // lookup.
  if (surface >= CG_IMPACT_SURFACES) return;
  const CgImpactMedia* media = CG_GetImpactMedia();
  // The bounce sound is picked through a function pointer in the impact media, which may not be
  // set, so it is tested before the call.
  if (!roll && media->weaponBounceSound) {
    CG_PlaySoundAtPosition(c.localClientNum, c.number, origin, media->weaponBounceSound(c.weapon, c.alt, surface), 1.0f,
                           1.0f);
  }
}

// The attachments' own explosion effect and sound, which a recent custom explosion would skip,
// name no override slot: an explosion plays the impact table's effect and sound alone.
static void CG_ExplodeEvent(const CgEventContext& c) {
  // Both start as null, so a lookup that finds nothing leaves a defined value for the calls below.
  const EffectDef* effect = nullptr;
  SndAliasList* sound = nullptr;
  // For an explosion the surface comes from the entity state and not from the event parameter,
  // unlike the grenade bounces. The direction is packed into one byte beside it and is unpacked
  // below.
  const int surface = static_cast<int>(c.es->esMember6);
  CG_GetImpactEffectAndSound(c.localClientNum, c.number, c.weapon, c.alt, surface, 0, &effect, &sound);
  float dir[3];
  Math_ByteToDir(c.es->esMember8, dir);
  CG_PlayEffectAlongDir(c.localClientNum, effect, c.cent->lerpOrigin, dir);
  CG_PlaySoundAliasAt(c.localClientNum, c.number, c.cent->lerpOrigin, sound);
  CG_Explosion(c.localClientNum, c.cent, c.event, c.cent->lerpOrigin, c.weapon, c.alt);
}

static void CG_NightVisionEvent(const CgEventContext& c, bool wear) {
  // The goggles' own sound only when the player is seen putting them on or off: on a turret or
  // vehicle, or with the view weapon's animation for it.
  if (c.own && c.ps &&
      ((c.ps->eFlags & CG_EFLAG_USING_TURRET) ||
       BG_ViewModelHasAnim(c.ps, wear ? CG_NIGHTVISION_WEAR_ANIM : CG_NIGHTVISION_REMOVE_ANIM, 0, 0))) {
    CG_PlaySoundOnEntity(c.localClientNum, c.ps->clientNum,
                         CG_GetLevelSound(wear ? "item_nightvision_on" : "item_nightvision_off"));
  }
  // Played in either case, on top of the goggles' own sound above, and with the own or others'
  // slot as usual.
  CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, wear ? CG_WSND_NIGHTVISION_WEAR : CG_WSND_NIGHTVISION_REMOVE));
}

static void CG_ShieldShakeEvent(const CgEventContext& c, bool impact) {
  if (!c.own) return;
  if (impact) {
    CG_ShieldImpactShake(c.localClientNum);
  } else {
    CG_ShieldSplashShake(c.localClientNum);
  }
}

// Type words are stored as integers, and some events put a float's bits in them. Copying the bytes
// keeps the bits, where a cast would convert the number: 0x3F000000 reads as 0.5, not as
// 1056964608.
static float CG_EventFloat(const CgEventContext& c, int word) {
  float v;
  memcpy(&v, &c.es->typeData[word], sizeof(v));
  return v;
}

// The type words carry the outer and inner radius, then the strength (sphere and cylinder) or
// the jolt's impulse.
static void CG_PhysicsExplosionEvent(const CgEventContext& c) {
  // The words hold the outer radius first, but CG_ExplosionPushBodies is given inner before outer.
  // Mind the swap when touching either.
  const float outer = CG_EventFloat(c, 0), inner = CG_EventFloat(c, 1);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  if (c.event == EV_PHYS_EXPLOSION_JOLT) {
    // For a jolt, words 2 to 4 form the impulse vector and the strength is fixed at 1. The other
    // two shapes read word 2 as the strength and pass a zero impulse, so the same word means
    // different things by event.
    const float impulse[3] = {CG_EventFloat(c, 2), CG_EventFloat(c, 3), CG_EventFloat(c, 4)};
    CG_ExplosionPushBodies(c.localClientNum, false, c.cent->lerpOrigin, inner, outer, impulse, 1.0f, true);
    return;
  }
  CG_ExplosionPushBodies(c.localClientNum, c.event == EV_PHYS_EXPLOSION_CYLINDER, c.cent->lerpOrigin, inner, outer,
                         zero, CG_EventFloat(c, 2), false);
}

// The 16 bytes are enough for any 32-bit number with its sign and the closing zero, so an event
// without a name still prints whole.
static void CG_UnknownEvent(int event) {
  char number[16];
  Com_Error(ERR_DROP, "\x1f" "Unknown event: '%s'", CG_EventName(event, number, sizeof(number)));
}

// The sound, weapon and pickup rows.
static bool CG_SoundEvents(const CgEventContext& c) {
  float origin[3];
  switch (c.event) {
    case EV_FOLIAGE_SOUND: CG_FoliageEvent(c); return true;
    case EV_STOP_WEAPON_SOUND:
      CG_StopWeaponSoundEvent(c.localClientNum, c.own, c.weapon, c.alt, c.number, c.parm);
      return true;
    case EV_SOUND_ALIAS:
      // Sound index 0 means no sound, so the event is accepted without playing anything.
      if (c.parm) {
        CG_SoundPosition(c, origin);
        // An entity whose type is ET_EVENTS or above does not get the sound attached to its own
        // number; it goes to the world entity, 2046, at the position worked out above.
        const int ent = c.es->eType >= ET_EVENTS ? CG_WORLD_ENTITY : c.number;
        CG_PlaySoundIndexOnEntity(c.localClientNum, ent, origin, static_cast<int>(c.parm));
      }
      return true;
    case EV_SOUND_ALIAS_AS_MASTER:
      if (c.parm) CG_PlaySoundIndexAsMaster(c.localClientNum, c.number, c.cent->lerpOrigin, static_cast<int>(c.parm));
      return true;
    case EV_SOUND_ALIAS_SET_PITCH:
      // The two pitch events ignore a zero parameter, which would otherwise ask for the minimum
      // pitch of 0.001 or 0.01. The two volume events below accept zero, since it is a meaningful
      // request: silence, at once.
      if (c.parm) CG_ApplySoundParameter(c, SND_SetEntPitch, 0.001f, 2.0f);
      return true;
    case EV_SOUND_ALIAS_SCALE_PITCH:
      if (c.parm) CG_ApplySoundParameter(c, SND_SetEntPitchScale, 0.01f, 4.0f);
      return true;
    case EV_SOUND_ALIAS_SET_VOLUME: CG_ApplySoundParameter(c, SND_SetEntVolume, 0.0f, 1.0f); return true;
    case EV_SOUND_ALIAS_SCALE_VOLUME: CG_ApplySoundParameter(c, SND_SetEntVolumeScale, 0.0f, 4.0f); return true;
    case EV_STOPSOUND: CG_StopSoundIndexOnEntity(c.localClientNum, c.number, static_cast<int>(c.parm)); return true;
    case EV_STOPSOUNDS:
      CG_StopSoundsOnEntity(c.localClientNum, c.number);
      // Fire loops are keyed by entity number plus one, so entity 0 has key 1. EV_FIRE_WEAPON_END
      // uses the same key, and the two must stay alike.
      CG_StopFireLoopsForEntity(static_cast<uint64_t>(c.number) + 1);
      return true;
    case EV_ITEM_PICKUP:
    case EV_AMMO_PICKUP:
      CG_PickupFeedback(c.localClientNum, c.number, c.event, c.parm, c.own);
      return true;
    case EV_NOAMMO:
      if (c.own) CG_OutOfAmmoChange(c.localClientNum, false, false);
      return true;
    case EV_NOAMMO_FIREATTEMPT:
      // A clip-only weapon gets neither the empty click nor the out-of-ammo change for the player.
      if (!CG_ValidWeapon(c.weapon) || BG_WeaponIsClipOnly(c.weapon, c.alt)) return true;
      CG_PlayOnEntity(c, CG_AttachmentOrWeaponSound(c, CG_ASND_EMPTY_FIRE, CG_WSND_EMPTY_FIRE));
      if (c.own) CG_OutOfAmmoChange(c.localClientNum, true, false);
      return true;
    case EV_ADSREQUIRED_FIREATTEMPT:
      if (c.own && CG_ValidWeapon(c.weapon)) {
        CG_PlayOnEntity(c, BG_GetWeaponSoundAlias(c.weapon, c.alt, CG_WSND_ADS_REQUIRED));
      }
      return true;
    case EV_RELOAD: CG_PlayOnEntity(c, CG_AttachmentOrWeaponSound(c, CG_ASND_RELOAD, CG_WSND_RELOAD)); return true;
    case EV_RELOAD_FROM_EMPTY:
      CG_PlayOnEntity(c, CG_AttachmentOrWeaponSound(c, CG_ASND_RELOAD_EMPTY, CG_WSND_RELOAD_EMPTY));
      return true;
    case EV_RELOAD_START: CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, CG_WSND_RELOAD_START)); return true;
    case EV_RELOAD_END: CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, CG_WSND_RELOAD_END)); return true;
    case EV_RAISE_WEAPON: CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, CG_WSND_RAISE)); return true;
    case EV_FIRST_RAISE_WEAPON: {
      SndAliasList* first = CG_WeaponSound(c, c.weapon, CG_WSND_FIRST_RAISE);
      // A weapon without a first-raise sound falls back to its ordinary raise sound.
      CG_PlayOnEntity(c, first ? first : CG_WeaponSound(c, c.weapon, CG_WSND_RAISE));
      return true;
    }
    case EV_PUTAWAY_WEAPON: CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, CG_WSND_PUTAWAY)); return true;
    case EV_WEAPON_ALT: CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, CG_WSND_ALT_SWITCH)); return true;
    case EV_PULLBACK_WEAPON: CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, CG_WSND_PULLBACK)); return true;
    case EV_RECHAMBER_WEAPON: CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, CG_WSND_RECHAMBER)); return true;
    case EV_FIRE_WEAPON_END: CG_StopFireLoopsForEntity(static_cast<uint64_t>(c.number) + 1); return true;
    case EV_PREP_OFFHAND: CG_PrepOffhandEvent(c.localClientNum, c.es, c.parm, c.own); return true;
    case EV_DETONATE_BY_EMPTY_THROW:
      CG_PlayOnEntity(c, CG_WeaponSound(c, c.own && c.ps ? c.ps->weapon : c.weapon, CG_WSND_DETONATE));
      return true;
    case EV_VARIABLE_ZOOM_CHANGE:
      if (c.own && c.localEntity && CG_ValidWeapon(c.weapon)) {
        CG_PlayOnEntity(c, BG_GetWeaponSoundAlias(c.weapon, c.alt, CG_WSND_ZOOM));
      }
      return true;
    case EV_NIGHTVISION_WEAR: CG_NightVisionEvent(c, true); return true;
    case EV_NIGHTVISION_REMOVE: CG_NightVisionEvent(c, false); return true;
    default: return false;
  }
}

// The shot rows.
static bool CG_FireEvents(CgEventContext& c) {
  ClientEntity* cent = c.cent;
  const int lc = c.localClientNum;
  // The flash tag reads the weapon's attachments: only shots need it.
  if (c.event >= static_cast<int>(EV_FIRE_WEAPON) && c.event <= static_cast<int>(EV_FIRE_QUADBARREL_2)) {
    c.flashTag = BG_GetWeaponFlashTag(c.weapon, c.alt);
  } else if (c.event == static_cast<int>(EV_SHOOT_BLANK)) {
    c.flashTag = BG_GetWeaponFlashTag(c.weapon, c.alt);
  }
  switch (c.event) {
    case EV_FIRE_WEAPON:
    case EV_FIRE_WEAPON_LASTSHOT:
    case EV_FIRE_WEAPON_LEFT:
    case EV_FIRE_WEAPON_LASTSHOT_LEFT:
      if (!c.own) CG_FireWeapon(lc, cent, c.event, CG_NO_TARGET_CLIENT, c.flashTag, 0, false, 0, false, true, 0, 0);
      return true;
    case EV_FIRE_RICOCHET:
      // Unlike the rows around it, this one runs for own and others' shots alike and passes the
      // owner on.
      CG_FireWeapon(lc, cent, c.event, CG_NO_TARGET_CLIENT, c.flashTag, 0, false, 0, c.own, false, 0, 0);
      return true;
    case EV_HITCLIENT_FIRE_WEAPON:
    case EV_HITCLIENT_FIRE_WEAPON_LASTSHOT:
    case EV_HITCLIENT_FIRE_WEAPON_LEFT:
    case EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT:
      if (!c.own) {
        // The low six bits of the parameter name the client that was hit, 0 to 63. It takes the
        // place of CG_NO_TARGET_CLIENT in the plain fire rows.
        CG_FireWeapon(lc, cent, c.event, static_cast<int>(c.parm & 0x3F), c.flashTag, 0, false, 0, false, true, 0, 0);
      }
      return true;
    case EV_SV_FIRE_WEAPON:
    case EV_SV_FIRE_WEAPON_LASTSHOT:
    case EV_SV_FIRE_WEAPON_LEFT:
    case EV_SV_FIRE_WEAPON_LASTSHOT_LEFT:
    case EV_SV_FIRE_WEAPON_BALL_PASS:
      if (c.own && c.localEntity) {
        CG_FireWeapon(lc, cent, c.event, CG_NO_TARGET_CLIENT, c.flashTag, 0, false, 0, true, true, 0, 0);
      }
      return true;
    case EV_EJECT_BRASS:
    case EV_EJECT_BRASS_LEFT:
      // No casing is thrown here: the event leaves a bit on the entity, one for each side, for
      // other code to act on.
      cent->flags |= c.event == EV_EJECT_BRASS ? CG_ENTITY_BRASS_RIGHT : CG_ENTITY_BRASS_LEFT;
      if (CG_IsLastShotFireEvent(c.event)) cent->flags |= CG_ENTITY_BRASS_LAST_SHOT;
      return true;
    case EV_FIRE_QUADBARREL_1:
    case EV_FIRE_QUADBARREL_2: {
      const bool second = c.event == EV_FIRE_QUADBARREL_2;
      // Each of these events fires two barrels, so CG_FireWeapon runs twice with fixed tags in
      // place of c.flashTag: the first event uses tag_flash and tag_flash_11, the second
      // tag_flash_2 and tag_flash_22. The last argument tells the pairs apart, 0 or 1.
      CG_FireWeapon(lc, cent, c.event, CG_NO_TARGET_CLIENT, second ? "tag_flash_2" : "tag_flash", 0, false, 0, c.own,
                    true, 0, second ? 1 : 0);
      CG_FireWeapon(lc, cent, c.event, CG_NO_TARGET_CLIENT, second ? "tag_flash_22" : "tag_flash_11", 0, false, 0,
                    c.own, true, 0, second ? 1 : 0);
      return true;
    }
    case EV_SHOOT_BLANK:
      // A nonzero parameter asks for the tracer alone; zero means a normal shot, shown for other
      // players.
      if (c.parm) {
        CG_SpawnBlankTracer(lc, cent);
      } else if (!c.own) {
        CG_FireWeapon(lc, cent, c.event, CG_NO_TARGET_CLIENT, c.flashTag, 0, false, 0, false, true, 0, 0);
      }
      return true;
    case EV_SV_FIRE_TURRET:
      if (c.localEntity) {
        // Adds to the local player's turret shot count and plays nothing.
        if (CgActiveFrameState* cg = CG_GetActiveFrameState(lc)) cg->turretShotCount++;
      }
      return true;
    case EV_FIRE_VEH_TURRET:
    case EV_FIRE_TURRET:
    case EV_FIRE_SENTRY: {
      // When the predicted player is using this very turret, its fire is not started from the
      // event. All three parts are needed: another player's turret, or one the player has left,
      // still fires here.
      const bool inFirstPerson = c.ps && (c.ps->eFlags & CG_EFLAG_USING_TURRET) && c.ps->usedEntityNum == c.number;
      if (!inFirstPerson) CG_FireTurret(lc, c.number, c.event, static_cast<int>(c.parm), c.own);
      return true;
    }
    default: return false;
  }
}

// A knife's swing or stab starts with its row of the melee sound set: the player's own row, the
// next for others.
static void CG_KnifeStartSound(const CgEventContext& c, int row) {
  if (!CG_ValidWeapon(c.weapon) || !BG_GetWeaponKnifeModel(c.weapon, c.alt)) return;
  // The order is the reverse of the weapon slots: the player's own row comes first. A swipe uses
  // row 0 for the player and 1 for others, a stab 2 and 3.
  CG_PlayOnEntity(c, CG_GetMeleeSound(BG_GetWeaponIndex(c.weapon), row + (c.own ? 0 : 1)));
}

// The melee, offhand and view rows of the local player.
static bool CG_PlayerEvents(const CgEventContext& c) {
  const int lc = c.localClientNum;
  // The stricter test, used where the outcome touches the local player's HUD or input: the event
  // is own and the entity's client is the player whose state is predicted.
  const bool ownLocal = c.own && c.localEntity;
  switch (c.event) {
    case EV_STANCE_FORCE_STAND:
    case EV_STANCE_FORCE_CROUCH:
    case EV_STANCE_FORCE_PRONE:
      if (!c.localEntity) return true;
      // The stance is the distance from EV_STANCE_FORCE_STAND, so the three events must stay
      // consecutive in the enum, in the order CL_SetStanceIfFree numbers its stances.
      CL_SetStanceIfFree(lc, c.event - EV_STANCE_FORCE_STAND);
      if (c.event == EV_STANCE_FORCE_PRONE) {
        CG_WeaponCycleOnProne(lc);
        CG_SetStanceHint(c);
      }
      return true;
    case EV_STANCE_INVALID:
      if (ownLocal && c.ps && !(c.ps->moveFlags & CG_MOVE_FLAG_NO_STANCE_HINT)) CG_SetStanceHint(c);
      return true;
    case EV_EMPTY_OFFHAND_PRIMARY:
    case EV_EMPTY_OFFHAND_SECONDARY:
      if (ownLocal) CG_ShowHudElementSet(lc, CG_HUD_SET_WEAPON_BUTTON);
      return true;
    case EV_EMP_OFFHAND:
      if (ownLocal) {
        CG_ShowHudElementSet(lc, CG_HUD_SET_WEAPON_BUTTON);
        CG_SetHint(c, CG_HINT_EMP_OFFHAND, 0);
      }
      return true;
    case EV_RESET_ADS:
      if (ownLocal) CL_SetAdsToggle(lc, 0);
      return true;
    case EV_WEAPON_SWITCH_STARTED:
      // Acts while a kill cam entity is active or the player state is following someone, and only
      // for a nonzero parameter. The value itself is left in the view state; the UI call carries
      // 0.
      if (c.parm && (CG_IsKillCamEntityActive(lc) || (c.ps && (c.ps->statusFlags & CG_STATUS_FOLLOWING)))) {
        if (CgEventViewState* v = CG_GetEventViewState(lc)) v->weaponSwitchUi = static_cast<int>(c.parm);
        CG_SendWeaponSwitchUiEvent(lc, 0);
      }
      return true;
    case EV_FIRE_MELEE_SWIPE:
      CG_KnifeStartSound(c, CG_MELEE_KNIFE_SWIPE_START);
      // The swing and the end of a stab run the same three hit steps, on the world, on glass and
      // on dynamic entities. The start of a stab has a sound and no hit, as its hit comes with the
      // end event.
      CG_MeleeHitWorld(lc, c.cent, true);
      CG_MeleeGlassBreak(lc, c.cent);
      CG_MeleeDynEntTraces(lc, c.number, c.alt);
      return true;
    case EV_FIRE_MELEE_STAB_START: CG_KnifeStartSound(c, CG_MELEE_KNIFE_STAB_START); return true;
    case EV_FIRE_MELEE_STAB_END:
      CG_MeleeHitWorld(lc, c.cent, false);
      CG_MeleeGlassBreak(lc, c.cent);
      CG_MeleeDynEntTraces(lc, c.number, c.alt);
      return true;
    case EV_USE_OFFHAND: CG_UseOffhand(lc, c.cent, false); return true;
    case EV_USE_OFFHAND_THROWBACK: CG_UseOffhand(lc, c.cent, true); return true;
    case EV_SWITCH_OFFHAND:
      if (ownLocal) {
        if (CgEventViewState* v = CG_GetEventViewState(lc)) v->offhandSelection = c.parm;
        CG_ShowHudElementSet(lc, CG_HUD_SET_WEAPON_BUTTON);
      }
      return true;
    case EV_PREP_RIOTSHIELD:
    case EV_LOWER_RIOTSHIELD:
      if (c.own) CG_PlayOnEntity(c, CG_GetLevelSound("wpn_riot_shield_plant_move"));
      return true;
    case EV_DEPLOY_RIOTSHIELD:
      if (c.own) CG_AddEarthquake(lc, 0.35f, 500, c.cent->lerpOrigin, 100.0f);
      return true;
    case EV_CANNOTPLANT:
      if (c.ps && (c.ps->statusFlags & (CG_STATUS_FOLLOWING | CG_STATUS_FOLLOWING_ALT)) && c.localEntity) {
        CG_SetHint(c, CG_HINT_CANNOT_PLANT, 0);
      }
      // There is no slot for a refused plant, so the empty-fire sound is used. It is not bound by
      // the condition on the message above.
      CG_PlayOnEntity(c, CG_WeaponSound(c, c.weapon, CG_WSND_EMPTY_FIRE));
      return true;
    case EV_MELEE_HIT:
    case EV_MELEE_MISS:
      CG_MeleeEvent(lc, c.es, c.weapon, c.cent->lerpOrigin, c.event, c.parm, c.alt, c.es->esMember6);
      return true;
    case EV_MELEE_BLOOD:
      if (ownLocal) CG_KnifeEffect(lc);
      return true;
    case EV_DETONATE_BY_DOUBLE_TAP:
      if (c.own) {
        if (CgEventViewState* v = CG_GetEventViewState(lc)) v->detonatePrompt = false;
      }
      return true;
    case EV_NO_PRIMARY_GRENADE_HINT:
      if (ownLocal && c.ps) CG_SetHint(c, CG_HINT_NO_LETHAL, c.ps->offHandPrimary);
      return true;
    case EV_NO_SECONDARY_GRENADE_HINT:
      if (ownLocal && c.ps) CG_SetHint(c, CG_HINT_NO_TACTICAL, c.ps->offHandSecondary);
      return true;
    case EV_TARGET_TOO_CLOSE_HINT:
      if (ownLocal) CG_SetHint(c, CG_HINT_TARGET_TOO_CLOSE, 0);
      return true;
    case EV_TARGET_NOT_ENOUGH_CLEARANCE_HINT:
      if (ownLocal) CG_SetHint(c, CG_HINT_NO_CLEARANCE, 0);
      return true;
    case EV_LOCKON_REQUIRED_HINT:
      if (ownLocal) CG_SetHint(c, CG_HINT_LOCKON_REQUIRED, 0);
      return true;
    default: return false;
  }
}

// Impacts, grenades, explosions and world effects.
static bool CG_WorldEvents(const CgEventContext& c) {
  const int lc = c.localClientNum;
  ClientEntity* cent = c.cent;
  switch (c.event) {
    case EV_BULLET_HIT:
    case EV_BULLET_HIT_EXPLODE:
    case EV_BULLET_HIT_SHIELD:
    case EV_BULLET_HIT_CLIENT_SMALL:
    case EV_BULLET_HIT_CLIENT_LARGE:
    case EV_BULLET_HIT_CLIENT_EXPLODE:
    case EV_BULLET_HIT_CLIENT_SMALL_FATAL:
    case EV_BULLET_HIT_CLIENT_LARGE_FATAL:
    case EV_BULLET_HIT_CLIENT_EXPLODE_FATAL:
    case EV_BULLET_HIT_CLIENT_SHIELD:
    case EV_BEAM_HIT:
    case EV_BEAM_HIT_SHIELD: {
      float normal[3];
      Math_ByteToDir(c.es->esMember8, normal);
      // The event's other entity is the shooter, whose position gives the line of the bullet. If
      // it cannot be found, the impact entity's own position is used, so a start point is always
      // passed.
      const ClientEntity* shooter = CG_GetClientEntity(lc, c.es->otherEntityNum);
      const float* start = shooter ? shooter->lerpOrigin : cent->lerpOrigin;
      CG_BulletHitEvent(lc, cent, c.event, start, normal);
      return true;
    }
    case EV_BULLET_DESTROY_CLIENT_SHIELD:
    case EV_DROP_CLIENT_SHIELD: CG_ReportEventStep(c.number, "FX_ClearShieldMarks"); return true;
    case EV_EXPLOSIVE_IMPACT_ON_SHIELD: CG_ShieldShakeEvent(c, true); return true;
    case EV_EXPLOSIVE_SPLASH_ON_SHIELD: CG_ShieldShakeEvent(c, false); return true;
    case EV_GRENADE_THROW: cent->throwValue = static_cast<int32_t>(c.parm); return true;
    case EV_GRENADE_BOUNCE:
    case EV_GRENADE_STICK: CG_GrenadeSurfaceEvent(c, false, cent->lerpOrigin); return true;
    case EV_GRENADE_REST:
      // The bit is set when a grenade rests or is picked up, and by EV_TRAIL_DESTROY;
      // EV_GRENADE_LETGO clears it again.
      cent->flags |= CG_ENTITY_GRENADE_AT_REST;
      // The resting sound is placed at the trajectory's base, not at the interpolated position the
      // bounce uses.
      CG_GrenadeSurfaceEvent(c, false, cent->currentState.pos.trBase);
      return true;
    case EV_GRENADE_ROLL: CG_GrenadeSurfaceEvent(c, true, cent->lerpOrigin); return true;
    case EV_GRENADE_EXPLODE:
    case EV_ROCKET_EXPLODE:
    case EV_CUSTOM_EXPLODE: CG_ExplodeEvent(c); return true;
    case EV_GRENADE_PICKUP:
    case EV_TRAIL_DESTROY: cent->flags |= CG_ENTITY_GRENADE_AT_REST; return true;
    case EV_GRENADE_LETGO: cent->flags &= ~CG_ENTITY_GRENADE_AT_REST; return true;
    // A flashbang skips the impact table's effect and sound and goes directly to CG_Explosion.
    case EV_FLASHBANG_EXPLODE: CG_Explosion(lc, cent, c.event, cent->lerpOrigin, c.weapon, c.alt); return true;
    case EV_CHANGE_TO_DUD:
      // The client game's dud effect is not registered yet.
      return true;
    case EV_DUD_EXPLODE_ONLY: CG_PlayWeaponDud(lc, cent->lerpOrigin, c.weapon, c.alt); return true;
    case EV_DUD_EXPLODE:
    case EV_DUD_IMPACT: {
      float axis[3][3];
      Math_AnglesToAxis(cent->lerpAngles, axis);
      CG_DudImpactEvent(lc, cent->lerpOrigin, axis, c.weapon, c.alt, c.es->esMember6);
      return true;
    }
    case EV_TROPHY_EXPLODE: {
      float dir[3], axis[3][3];
      Math_ByteToDir(c.es->esMember8, dir);
      // The unpacked direction becomes the forward row of the axis, and the next call fills the
      // other two rows to stand across it. It has to be set before they are derived.
      Vec3_Copy(dir, axis[0]);
      Vec3_Perpendicular(axis[0], axis[1], axis[2]);
      CG_TrophyExplodeEvent(lc, cent->lerpOrigin, axis, c.es->otherEntityNum);
      return true;
    }
    case EV_PLAY_FX: CG_PlayFxEvent(lc, cent, cent->lerpAngles); return true;
    case EV_PLAY_FX_ON_TAG:
    case EV_STOP_FX_ON_TAG:
    case EV_KILL_FX_ON_TAG:
    case EV_PLAY_FX_ON_TAG_FOR_CLIENTS:
    case EV_STOP_FX_ON_TAG_FOR_CLIENT:
    case EV_KILL_FX_ON_TAG_FOR_CLIENT:
    case EV_PLAY_FX_ON_WEAPON:
    case EV_STOP_FX_ON_WEAPON:
    case EV_KILL_FX_ON_WEAPON: CG_TagEffectEvent(lc, cent, c.event, c.parm); return true;
    case EV_PLAY_IMPACT_HEAD_FATAL_FX: CG_HeadImpactFatalEvent(lc, cent, cent->lerpAngles); return true;
    case EV_PHYS_EXPLOSION_SPHERE:
    case EV_PHYS_EXPLOSION_CYLINDER:
    case EV_PHYS_EXPLOSION_JOLT:
      // The push on bodies comes first, then the same event goes to the dynamic entities, which
      // the jitter, impulse and damage events below reach directly.
      CG_PhysicsExplosionEvent(c);
      CG_DynEntEvent(lc, cent, c.event);
      return true;
    case EV_RADIUSDAMAGE:
    case EV_PHYS_JITTER:
    case EV_PHYS_APPLY_ACCELERATION:
    case EV_PHYS_APPLY_IMPULSE: CG_DynEntEvent(lc, cent, c.event); return true;
    case EV_EARTHQUAKE:
      // Scale and radius travel as floats in the type words, the duration in ms after them.
      CG_AddEarthquake(lc, CG_EventFloat(c, 0), static_cast<int>(c.es->typeData[2]), cent->lerpOrigin,
                       CG_EventFloat(c, 1));
      return true;
    case EV_PLAY_RUMBLE_ON_ENT:
    case EV_PLAY_RUMBLE_ON_POS:
    case EV_PLAY_RUMBLELOOP_ON_ENT:
    case EV_PLAY_RUMBLELOOP_ON_POS:
    case EV_STOP_RUMBLE:
    case EV_STOP_ALL_RUMBLES: CG_RumbleEvent(lc, cent, c.event, nullptr); return true;
    case EV_OBITUARY: CG_Obituary(lc, c.es, static_cast<int>(c.parm)); return true;
    case EV_VEHICLE_COLLISION:
    case EV_VEHICLE_SUSPENSION_SOFT:
    case EV_VEHICLE_SUSPENSION_HARD: CG_VehicleEventSound(lc, cent, c.event); return true;
    case EV_EXPLODER: CG_FireExploder(lc, c.es, static_cast<int>(c.parm)); return true;
    case EV_STOP_EXPLODER: CG_StopExploder(lc, static_cast<int>(c.parm), false); return true;
    case EV_KILL_EXPLODER: CG_StopExploder(lc, static_cast<int>(c.parm), true); return true;
    case EV_PHYSICS_IMPACT_SOUND: CG_PlayPhysicsImpactSound(lc, cent); return true;
    case EV_PORTABLE_RADAR_PING: CG_SpawnRadarWave(lc, cent->lerpOrigin, CG_RADAR_WAVE_MS, CG_RADAR_WAVE_RADIUS); return true;
    case EV_MISSILE_PENETRATE_SCRIPTABLE_GLASS: CG_MissileGlassPenetration(lc, cent); return true;
    // These need nothing done here, but they must be listed: an event without a row is treated as
    // unknown and raises an error.
    case EV_OFFHAND_END_NOTIFY:
    case EV_RELOAD_START_NOTIFY:
    case EV_RELOAD_ADDAMMO:
    case EV_WEAPON_SWITCH_STARTED_OFFHAND:
    case EV_STARTDEPLOY_RIOTSHIELD:
    case EV_GRENADE_SUICIDE:
    case EV_SOUND_FOCUS:
    case EV_PLAY_FX_ON_TAG_OBJ_SPACE: return true;
    default: return false;
  }
}

// The movement rows.
static bool CG_MoveEvents(const CgEventContext& c) {
  // Both range tests rely on the enum's order. An event inserted between the first and last
  // footstep, or between the mantles, would be unpacked with that layout.
  if (c.event >= static_cast<int>(EV_FOOTSTEP_PRONE_ENTER) && c.event <= static_cast<int>(EV_FOOTSTEP_SPRINT)) {
    CG_MovementEvent(c);
    return true;
  }
  if (c.event >= static_cast<int>(EV_MANTLE_UP_HIGH) && c.event <= static_cast<int>(EV_MANTLE_OVER_LOW)) {
    CG_MantleEvent(c);
    return true;
  }
  switch (c.event) {
    case EV_JUMP:
    case EV_LANDING_LIGHT: CG_MovementEvent(c); return true;
    case EV_LANDING_MEDIUM:
      // A zero change still stamps the landing time and replaces the dip of an earlier landing.
      if (c.own) CG_StartLandingDip(c, 0);
      CG_MovementEvent(c);
      return true;
    default: return false;
  }
}

// The entry point for an event. EV_NONE or a missing entity returns at once; everything else
// either finds a row or raises the unknown-event error.
void CG_HandleEntityEvent(int localClientNum, ClientEntity* cent, int event, int flags) {
  if (event == EV_NONE || !cent) return;
  CgEventContext c{};
  c.localClientNum = localClientNum;
  c.cent = cent;
  c.es = &cent->currentState;
  c.ps = CG_PredictedPlayerState(localClientNum);
  c.event = event;
  c.number = cent->currentState.number;
  c.parm = cent->eventParm;
  // While a kill cam entity is active no event counts as own, even with the flag set, so sounds,
  // shots and weapon data follow the path for other players.
  c.own = (flags & CG_EVENT_FLAG_OWN) && !CG_IsKillCamEntityActive(localClientNum);
  int client = static_cast<uint8_t>(c.es->clientNum);
  // The client number is read as one byte, so 255 lands here and is compared as client 0.
  if (client >= CG_MAX_CLIENT_BYTE) client = 0;
  c.localEntity = c.ps && client == c.ps->clientNum;
  if (c.own && c.ps) {
    // For own events the player state names the weapon and its alternate mode, the latter as bit
    // 14 of the weapon flags. Without a player state the entity's fields serve even for an own
    // event.
    c.weapon = c.ps->weapon;
    c.alt = (c.ps->weapFlags & CG_WEAPON_FLAG_ALTERNATE) != 0;
  } else {
    c.weapon = c.es->weapon;
    c.alt = c.es->weaponFlag != 0;
  }
  // The client records' flag words are not kept yet: the event sounds' client flag is clear.
  c.clientFlag = false;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  // Without client globals the time is 0, which then also stamps messages and landing dips.
  c.time = cgs ? cgs->time : 0;
  // These two must leave before the rows: CG_MoveEvents has no case for them, so they would end as
  // unknown.
  if (event == EV_LANDING_HEAVY || event == EV_LANDING_PAIN) {
    CG_LandingEvent(c);
    return;
  }
  // EV_BULLET is a number inside the enum, yet it is refused here together with negative events
  // and those from EV_COUNT up.
  if (event == EV_BULLET || event >= static_cast<int>(EV_COUNT) || event < 0) CG_UnknownEvent(event);
  // The calls stop at the first true, so one event is handled by one function. A new event needs a
  // case in one of them, even an empty one.
  if (CG_SoundEvents(c) || CG_FireEvents(c) || CG_PlayerEvents(c) || CG_WorldEvents(c) || CG_MoveEvents(c)) return;
  CG_UnknownEvent(event);
}
