/*
 * Turns entity events, missiles in flight and view-model animation notes into sounds and effects.
 * Handlers given a weapon first check its index and do nothing for index 0 or one past the table,
 * then pick an alias or effect and pass it to the playing services. Effects on a model go through
 * CG_PlayBoneEffect, usually with a bone that CG_FindEntityBone found by tag name. The fly-by and
 * the view-model notes are driven by the predicted player state rather than by an event.
 */
#include "cgame/weapons/cg_weapon_events.h"
#include "cgame/weapons/cg_view_model.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "anim/xmodel.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_remote_view.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_player_answers.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_services.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "fx/fx_bolt.h"
#include "fx/fx_effect_def.h"
#include "script/scr_stringlist.h"
#include "sound/snd_request.h"
#include "sound/snd_types.h"
#include "vehicles/veh_client.h"

namespace {

// Besides being the entity that positional sounds play on, this is the exclusive upper limit for a
// trophy's owner number.
constexpr int kWorld = 2046;
constexpr int kNone = 2047;
constexpr int kCsEffects = 2904;  // + the effect index
constexpr int kMaxEffectIndex = 511;
constexpr int kMaxPlayers = 18;

// The table is flat, rows times surfaces. An entry outside it, or media not yet present, gives
// null, so callers can add a surface type to a base entry without a check of their own.
const EffectDef* ImpactTableEntry(int entry) {
  const CgImpactMedia* media = CG_GetImpactMedia();
  constexpr int kEntries = CG_IMPACT_ROWS * CG_IMPACT_SURFACES;
  return media && entry >= 0 && entry < kEntries ? media->effects[entry] : nullptr;
}

}  // namespace

void CG_ImpactSoundAndEffect(int localClientNum, int shooter, int hitEntity, SndAliasList* sound,
                             const EffectDef* effect, const float* position, const float* normal) {
  // The sound comes before the tests below, so an impact without an effect, without a normal or
  // culled is still heard.
  if (sound) CG_PlaySoundAliasAt(localClientNum, kWorld, position, sound);
  if (!effect || (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f)) return;
  // With the dvar on, the effect of a player's shot is tied to no entity and stays where it
  // struck; shooters numbered 18 and up keep the attachment.
  if (Dvar_GetBoolByHash(CG_DVAR_IMPACT_DETACHED) && shooter < kMaxPlayers) hitEntity = kNone;
  if (CG_IsImpactCulled(localClientNum, position)) return;
  CG_PlayImpactEffectOn(localClientNum, effect, position, normal, hitEntity);
}

void CG_PlayFxEvent(int localClientNum, ClientEntity* cent, const float* angles) {
  const uint32_t index = cent->eventParm;
  // The range keeps the read within the effect configstrings: index 1 reads 2905 and index 511
  // reads 3415.
  if (index < 1 || index > kMaxEffectIndex) return;
  const char* name = CL_GetConfigstring(localClientNum, kCsEffects + static_cast<int>(index));
  if (!name || !name[0]) return;
  float axis[3][3];
  Math_AnglesToAxis(angles, axis);
  CG_PlayEffectAt(localClientNum, FX_FindEffectDef(name), cent->lerpOrigin, axis);
}

void CG_HeadImpactFatalEvent(int localClientNum, ClientEntity* cent, const float* angles) {
  float axis[3][3];
  Math_AnglesToAxis(angles, axis);
  CG_PlayEffectAt(localClientNum, ImpactTableEntry(CG_IMPACT_ENTRY_HEAD_FATAL), cent->lerpOrigin, axis);
}

void CG_DudImpactEvent(int localClientNum, const float* position, const float (*axis)[3], uint32_t weapon,
                       bool alternate, int surfaceType) {
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  // Only surface types 0..52 name a dud entry.
  if (surfaceType < 0 || surfaceType >= CG_SURFACE_TYPE_COUNT) return;
  // A dud gives three things in turn: the surface's bullet sound, the surface's dud effect and the
  // weapon's own dud sound. Surface type 5, for example, uses effect entry 905.
  CG_PlaySoundAliasAt(localClientNum, kWorld, position, CG_GetImpactSurfaceSound("bullet_large", surfaceType));
  CG_PlayEffectAt(localClientNum, ImpactTableEntry(CG_IMPACT_ENTRY_DUD + surfaceType), position, axis);
  CG_PlayWeaponDud(localClientNum, position, weapon, alternate);
}

void CG_PlayWeaponDud(int localClientNum, const float* position, uint32_t weapon, bool alternate) {
  const uint32_t index = BG_GetWeaponIndex(weapon);
  // The check is repeated here because this function can also be called without CG_DudImpactEvent.
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  const CgImpactMedia* media = CG_GetImpactMedia();
  // The media holds a lookup function rather than an alias, and it may be unset.
  if (media && media->weaponDudSound) {
    CG_PlaySoundAliasAt(localClientNum, kWorld, position, media->weaponDudSound(weapon, alternate));
  }
}

// The attachment's sound of that override slot first, then the weapon's own slot.
static SndAliasList* CG_WeaponOrOverrideSound(uint32_t weapon, bool alternate, int overrideSlot, int slot) {
  if (SndAliasList* o = BG_FindSoundOverride(weapon, alternate, overrideSlot)) return o;
  return BG_GetWeaponSoundAlias(weapon, alternate, slot);
}

void CG_StopWeaponSoundEvent(int localClientNum, bool own, uint32_t weapon, bool alternate, int entityNum,
                             uint32_t parameter) {
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  // Sound slots come in pairs, others first and own second. For an own weapon the loop's end tries
  // override 9 and then slot 48, and the tail tries override 11 and then slot 50.
  const int o = own ? 1 : 0;
  switch (parameter) {
    // Both values do the same; the own flag, not the parameter, picks the variant.
    case 9:
    case 10:
      // The loop's end, then its tail.
      CG_PlaySoundOnEntity(localClientNum, entityNum, CG_WeaponOrOverrideSound(weapon, alternate, 8 + o, 47 + o));
      CG_PlaySoundOnEntity(localClientNum, entityNum, CG_WeaponOrOverrideSound(weapon, alternate, 10 + o, 49 + o));
      return;
    case 11:
    // These closing sounds take the weapon's slot directly and do not ask for an attachment
    // override.
    case 12: CG_PlaySoundOnEntity(localClientNum, entityNum, BG_GetWeaponSoundAlias(weapon, alternate, 51 + o)); return;
    case 13: CG_PlaySoundOnEntity(localClientNum, entityNum, BG_GetWeaponSoundAlias(weapon, alternate, 53 + o)); return;
    default: return;
  }
}

// Effects on bones.

void CG_PlayBoneEffect(int localClient, const EffectDef* def, int entityNum, uint8_t bone, bool bolt) {
  if (!def || bone == DOBJ_NO_BONE) return;
  DObj* obj = Com_GetClientDObj(entityNum);
  ClientEntity* cent = obj ? CG_GetEntity(localClient, entityNum) : nullptr;
  float axis[3][3], origin[3];
  // If the bone cannot be placed, nothing is reported or played. The matrix serves this test and
  // the report's origin; the effect itself is started by entity and bone.
  if (!cent || !CG_DObjGetWorldBoneMatrix(cent, obj, bone, axis, origin)) return;
  CgEventOutput out{};
  out.kind = CG_OUT_EFFECT;
  out.entityNum = entityNum;
  out.name = def->name;
  memcpy(out.origin, origin, sizeof(out.origin));
  out.aux = bolt ? 1 : 0;
  CG_ReportEventOutput(out);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  FX_PlayEffectOnTag(localClient, def, cgs ? cgs->time : 0, entityNum, bone, bolt, kNone);
  CG_NoteViewModelEffect(localClient, reinterpret_cast<uintptr_t>(def), entityNum, bone);
}

// The bone of that name: its first occurrence, or its first in the models after the one that
// holds the first (the second weapon of a two-weapon model).
static uint8_t CG_FindEntityBone(int entityNum, const char* tag, bool second) {
  // A null tag, a missing model and a name the string table does not know all end as name 0, so
  // one test covers them.
  DObj* obj = tag ? Com_GetClientDObj(entityNum) : nullptr;
  const uint32_t name = obj ? SL_FindString(tag) : 0;
  if (!name) return DOBJ_NO_BONE;
  bool found = false;
  // With models body, gun, gun and the tag on both guns, the plain search answers from model 1.
  // The second search only marks model 1 as found and answers from model 2. The bone base passed
  // along makes the index count over the whole object, not within one model.
  for (int m = 0, n = DObj_GetNumModels(obj); m < n; m++) {
    uint8_t bone = DOBJ_NO_BONE;
    if (!XModel_GetBoneIndex(DObj_GetModel(obj, m), name, DObj_GetModelBoneBase(obj, m), &bone)) continue;
    if (!second || found) return bone;
    found = true;
  }
  return DOBJ_NO_BONE;
}

void CG_PlayTagEffectFlagged(int localClient, const EffectDef* def, int entityNum, const char* tag) {
  // The bone search is skipped when there is no effect to play.
  if (def) CG_PlayBoneEffect(localClient, def, entityNum, CG_FindEntityBone(entityNum, tag, false), true);
}

void CG_PlaySecondTagEffect(int localClient, const EffectDef* def, int entityNum, const char* tag) {
  if (def) CG_PlayBoneEffect(localClient, def, entityNum, CG_FindEntityBone(entityNum, tag, true), false);
}

// Melee.

namespace {

// The melee set's rows (the weapon's sound class) and the weapon's own melee sounds: n for
// others, n + 1 for the local player; the attachment overrides likewise.
constexpr int kMeleeRowSwipeHitPlayer = 4, kMeleeRowStabHitPlayer = 6, kMeleeRowMissPlayer = 8;
constexpr int kMeleeRowShieldHit = 11;
constexpr int kWeaponSoundMeleeHit = 40, kWeaponSoundMeleeMiss = 42;
constexpr int kOverrideMeleeHit = 12, kOverrideMeleeMiss = 14;
// The shield, stab and surface bits are read only when the set bit is on; without it the weapon's
// own sounds are used.
constexpr uint32_t kMeleeFromSet = 0x1, kMeleeShield = 0x2, kMeleeBySurface = 0x4, kMeleeStab = 0x10;
constexpr uint8_t kEntityPlayer = 1, kEntityAgent = 18;
constexpr int kPrepOffhandSound = 5;

// The weapon's own melee sound: the attachment's first, the local player's variant first.
SndAliasList* WeaponMeleeSound(uint32_t weapon, bool alternate, int overrideSlot, int slot, bool localPlayer) {
  // Overrides are exhausted before the weapon's slots. For a hit the local player's order is
  // override 13, 12, then slot 41, 40; for others it is override 12, then slot 40.
  for (int variant = localPlayer ? 1 : 0; variant >= 0; variant--) {
    if (SndAliasList* o = BG_FindSoundOverride(weapon, alternate, overrideSlot + variant)) return o;
  }
  for (int variant = localPlayer ? 1 : 0; variant >= 0; variant--) {
    if (SndAliasList* s = BG_GetWeaponSoundAlias(weapon, alternate, slot + variant)) return s;
  }
  return nullptr;
}

// The set's row of the local player (row) or of others (row + 1).
int MeleeRow(int row, bool localPlayer) { return localPlayer ? row : row + 1; }

}  // namespace

void CG_MeleeEvent(int localClient, const EntityState* es, uint32_t weapon, const float* position, int event,
                   uint32_t parameter, bool alternate, int surfaceType) {
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const ClientEntity* target = CG_GetClientEntity(localClient, es->otherEntityNum);
  // The local player here is the one named by the event's other entity, matched by client number.
  // Without a predicted state or that entity, the variant for others is used.
  const bool localPlayer = ps && target && target->currentState.clientNum == ps->clientNum;
  SndAliasList* sound = nullptr;
  int entityNum = kWorld;
  if (event == EV_MELEE_HIT) {
    if (parameter & kMeleeFromSet) {
      // The shield row has no pair for local player and others, so it is not passed through
      // MeleeRow.
      int row = kMeleeRowShieldHit;
      if (!(parameter & kMeleeShield)) {
        row = MeleeRow((parameter & kMeleeStab) ? kMeleeRowStabHitPlayer : kMeleeRowSwipeHitPlayer, localPlayer);
      }
      sound = CG_GetMeleeSound(index, row);
    } else {
      sound = WeaponMeleeSound(weapon, alternate, kOverrideMeleeHit, kWeaponSoundMeleeHit, localPlayer);
    }
  } else {
    // An event other than a hit is treated as a miss, and its sound belongs to the referenced
    // entity instead of the world.
    entityNum = es->refEntityNum;
    if (parameter & kMeleeFromSet) {
      sound = CG_GetMeleeSound(index, MeleeRow(kMeleeRowMissPlayer, localPlayer));
      // Only surface types 0..52 have a row of the set.
      if (parameter & kMeleeBySurface) {
        // The surface's sound replaces the miss row only when there is one, so the miss row stays
        // as the fallback.
        if (SndAliasList* bySurface = CG_GetMeleeSurfaceSound(index, 0, surfaceType)) sound = bySurface;
      }
    } else {
      sound = WeaponMeleeSound(weapon, alternate, kOverrideMeleeMiss, kWeaponSoundMeleeMiss, localPlayer);
    }
  }
  CG_PlaySoundAliasAt(localClient, entityNum, position, sound);
}

void CG_PrepOffhandEvent(int localClient, const EntityState* es, uint32_t weapon, bool own) {
  // Other entity types are ignored, although the event may carry a valid weapon.
  if (es->eType != kEntityPlayer && es->eType != kEntityAgent) return;
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  const bool alternate = es->weaponFlag != 0;
  CG_PlaySoundOnEntity(localClient, es->number, BG_GetWeaponSoundAlias(weapon, alternate, kPrepOffhandSound + (own ? 1 : 0)));
}

// Missile fly-by.

namespace {

constexpr uint32_t kStatusRemoteView = 0x2;
constexpr int16_t kLinkFlagLinked = 0x4;

// 0 before the first margin, 1 past 1 - the second, linear between.
float WindowFraction(float u, const float* margins) {
  // With margins 0.2 and 0.3 the window runs from 0.2 to 0.7, so u = 0.5 gives 0.3 / 0.5 = 0.6.
  if (u < margins[0]) return 0.0f;
  if (u > 1.0f - margins[1]) return 1.0f;
  const float span = 1.0f - margins[1] - margins[0];
  // Margins that meet leave no span to divide by, and the window then counts as passed.
  return span > 0.0f ? (u - margins[0]) / span : 1.0f;
}

void ReportFlyby(int entityNum, const SndAlias* alias, const float* at, float volume, float pitch) {
  CgEventOutput out{};
  out.kind = CG_OUT_SOUND;
  out.entityNum = entityNum;
  out.name = alias->name;
  memcpy(out.origin, at, sizeof(out.origin));
  out.value = volume;
  // The pitch travels in the report's radius field.
  out.radius = pitch;
  CG_ReportEventOutput(out);
}

}  // namespace

void CG_MissileFlybySound(int localClient, const ClientEntity* cent) {
  // The listener's cheap tests first: this runs for every missile every frame.
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const int number = cent->currentState.number;
  // A player looking through the missile itself must not hear it fly past.
  if (ps && (ps->statusFlags & kStatusRemoteView) && BG_GetViewLinkedEntity(ps) == number) return;
  if (ps && (ps->linkFlags & kLinkFlagLinked)) return;
  CgMissileFlyby f;
  if (!CG_GetMissileFlybyRecord(cent, &f)) return;
  float listener[3], toListener[3], closest[3];
  CG_GetListenerOrigin(localClient, listener);
  Vec3_Sub(listener, f.lineStart, toListener);
  // u is the listener's projection onto the missile's line as a fraction of its length, 0 at the
  // start and 1 at the end. A listener behind the start hears nothing; one beyond the end is
  // measured against the end point.
  float u = Vec3_Dot(toListener, f.direction) / f.length;
  if (u < 0.0f) return;
  if (u > 1.0f) u = 1.0f;
  for (int k = 0; k < 3; k++) closest[k] = f.lineStart[k] + f.direction[k] * (u * f.length);
  // The audible radius changes along the line: from 100 near to 300 far, it is 200 at u = 0.5.
  const float radius = f.nearRadius + (f.farRadius - f.nearRadius) * u;
  float off[3];
  Vec3_Sub(closest, listener, off);
  // A radius of zero or less yields 2, which the next test rejects, so there is no division by
  // zero.
  const float r = radius > 0.0f ? Vec3_Length(off) / radius : 2.0f;
  if (r > 1.0f) return;
  const float i = f.innerFraction;
  // Inside the inner fraction the line volume holds, and from there it runs linearly to the edge
  // volume. With an inner fraction of 0.5, r = 0.75 gives an edge of 0.5, halfway between the two.
  // An inner fraction of 1 or more has no such band and would divide by zero.
  const float edge = (r < i || i >= 1.0f) ? 0.0f : (r - i) / (1.0f - i);
  const float volume = f.volumeLine + (f.volumeEdge - f.volumeLine) * edge;
  const float pitch = f.pitchOn ? f.pitchStart + (f.pitchEnd - f.pitchStart) * WindowFraction(u, f.pitchMargins) : 1.0f;
  const uint32_t ent = static_cast<uint32_t>(number);
  if (!f.blendOn) {
    ReportFlyby(number, f.aliasA, closest, volume, pitch);
    SND_PlaySoundAlias(f.aliasA, volume, pitch, ent, closest, 0, 0);
    return;
  }
  // The blend switch is on only with both aliases, which the sound system can always blend.
  const float w = WindowFraction(u, f.blendMargins);
  // The report lists two sounds with the volume split by weight, while the sound system gets one
  // blended call. At volume 0.8 and w = 0.25 the reports carry 0.6 and 0.2.
  ReportFlyby(number, f.aliasA, closest, volume * (1.0f - w), pitch);
  ReportFlyby(number, f.aliasB, closest, volume * w, pitch);
  SND_PlayBlendedSoundAliases(f.aliasA, f.aliasB, w, volume, pitch, ent, closest, 0, 0);
}

// View-model notes.

namespace {

constexpr uint8_t kLastViewModelMoveType = 4;

// The note names a magazine ejection of that hand.
bool IsMagEjectNote(const char* name, int hand) {
  return strcmp(name, hand == 0 ? "mag_eject" : "mag_eject_left") == 0;
}

}  // namespace

void CG_ProcessViewModelNotes(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // The notes belong to the first-person hands, so they are passed over in the follow camera, in
  // third person and in movement types above 4.
  if (!ps || ps->pm_type > kLastViewModelMoveType || CG_FollowCameraActive(localClient) ||
      CG_IsThirdPersonFlagSet(localClient)) {
    return;
  }
  const uint32_t weapon = ps->weapon;
  if (weapon == 0 || BG_GetWeaponIndex(weapon) >= BG_GetNumWeapons()) return;
  const bool alt = BG_PlayerInAltMode(ps);
  const int hands = BG_PlayerWeaponDualWield(ps, weapon) ? 2 : 1;
  int count = 0;
  // One queue holds the notes of all animated models, so each hand walks the whole queue and picks
  // out its own by entity number.
  const XAnimNotetrackQueueEntry* notes = XAnim_GetNotetrackQueue(&count);
  for (int hand = 0; hand < hands; hand++) {
    const int entityNum = CG_VIEW_MODEL_ENTITY_RIGHT + hand;
    if (!Com_GetClientDObj(entityNum)) continue;
    for (int i = 0; i < count; i++) {
      const XAnimNotetrackQueueEntry& note = notes[i];
      // A queued note names its model's entity number + 1.
      if (note.entnum != entityNum + 1 || !note.name || strcmp(note.name, "end") == 0) continue;
      if (IsMagEjectNote(note.name, hand)) {
        const EffectDef* effect = BG_GetWeaponEffectField(weapon, alt, CG_FIELD_MAG_EJECT_EFFECT);
        // A weapon without this effect gives a null definition, which CG_PlayBoneEffect turns
        // away.
        CG_PlayBoneEffect(localClient, effect, entityNum, CG_FindEntityBone(entityNum, "tag_clip", false), false);
      }
      // An ejection note is passed on too; the effect above is an addition, not a replacement.
      CG_ViewModelNotetrack(localClient, hand, note.name, weapon, alt);
    }
  }
}

void CG_TrophyExplodeEvent(int localClient, const float* position, const float (*axis)[3], int ownerNum) {
  // Negative numbers, the world and the no-entity number own no vehicle.
  if (ownerNum < 0 || ownerNum >= kWorld) return;
  const ClientVehicleDef* def = VEH_GetClientVehicleDef(VEH_GetClientVehicle(localClient, ownerNum));
  if (!def) return;
  // The explosion needs only the vehicle's definition, so it plays even when the tag effect below
  // lacks its entity or model.
  CG_PlayEffectAt(localClient, def->trophyExplosionEffect, position, axis);
  ClientEntity* cent = CG_GetClientEntity(localClient, ownerNum);
  DObj* obj = Com_GetClientDObj(ownerNum);
  if (!def->trophyTagEffect || !cent || !obj) return;
  // This value marks that no tag has been accepted yet, so the first usable one wins at whatever
  // distance. If none is usable it reaches CG_PlayBoneEffect unchanged, which then plays nothing.
  uint8_t nearest = DOBJ_NO_BONE;
  float nearestSq = 0.0f;
  for (const uint32_t tag : def->trophyTags) {
    uint8_t bone = DOBJ_NO_START_BONE;
    float tagAxis[3][3], at[3];
    if (!tag || !DObj_GetBoneIndex(obj, tag, &bone) || !CG_DObjGetWorldBoneMatrix(cent, obj, bone, tagAxis, at)) continue;
    // Squared distances order the tags just as well and save the square root.
    const float d = Vec3_DistanceSquared(at, position);
    if (nearest == DOBJ_NO_BONE || d < nearestSq) {
      nearest = bone;
      nearestSq = d;
    }
  }
  CG_PlayBoneEffect(localClient, def->trophyTagEffect, ownerNum, nearest, false);
}
