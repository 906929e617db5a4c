/*
 * Turns weapon-related entity events into sounds and effects. The handlers check the event's
 * index, surface or weapon, look up the media in the impact table, the configstrings or the
 * weapon's sound slots, and pass it to the client game's play calls. They keep no state between
 * events, and an index outside its range plays nothing.
 */
#include "cgame/cg_weapon_events.h"

#include "bgame/bg_weapon_fields.h"
#include "bgame/bg_weapon_rules.h"
#include "bgame/bg_weapons.h"
#include "cgame/cg_event_services.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_impact.h"
#include "cgame/cg_level_sounds.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "fx/fx_effect_def.h"

namespace {

constexpr int kWorld = 2046;
constexpr int kNone = 2047;
constexpr int kCsEffects = 2904;  // + the effect index
constexpr int kMaxEffectIndex = 511;
constexpr int kMaxPlayers = 18;

// Null both when the media is not there and when the entry lies outside the rows by surfaces
// table, so callers can pass a computed entry unchecked.
const EffectDef* ImpactTableEntry(int entry) {
  const CgImpactMedia* media = CG_GetImpactMedia();
  constexpr int kEntries = CG_IMPACT_ROWS * CG_IMPACT_SURFACES;
  return media && entry >= 0 && entry < kEntries ? media->effects[entry] : nullptr;
}

}  // namespace

void CG_ImpactSoundAndEffect(int localClientNum, int shooter, int hitEntity, SndAliasList* sound,
                             const EffectDef* effect, const float* position, const float* normal) {
  // The sound comes before the effect's tests, so an impact with a zero normal or a culled
  // position is still heard.
  if (sound) CG_PlaySoundAliasAt(localClientNum, kWorld, position, sound);
  // A zero normal gives no direction to orient the effect by.
  if (!effect || (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f)) return;
  if (Dvar_GetBoolByHash(CG_DVAR_IMPACT_DETACHED) && shooter < kMaxPlayers) hitEntity = kNone;
  (void)hitEntity;  // effects are not bolted to entities yet: the effect stays where it started
  if (CG_IsImpactCulled(localClientNum, position)) return;
  CG_PlayEffectAlongDir(localClientNum, effect, position, normal);
}

void CG_PlayFxEvent(int localClientNum, ClientEntity* cent, const float* angles) {
  const uint32_t index = cent->eventParm;
  // Index 0 names no effect. Index 5 reads configstring 2909, whose text is the effect's name.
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
  // Weapon index 0 and indices past the weapon table end the event before any sound or effect.
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0 || index >= BG_GetNumWeapons()) return;
  // Only surface types 0..52 name a dud entry.
  if (surfaceType < 0 || surfaceType >= CG_SURFACE_TYPE_COUNT) return;
  CG_PlaySoundAliasAt(localClientNum, kWorld, position, CG_GetImpactSurfaceSound("bullet_large", surfaceType));
  // Surface type 7 takes entry 900 + 7 = 907.
  CG_PlayEffectAt(localClientNum, ImpactTableEntry(CG_IMPACT_ENTRY_DUD + surfaceType), position, axis);
  const CgImpactMedia* media = CG_GetImpactMedia();
  // The weapon's own dud sound is an optional callback, played on top of the surface's sound.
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
  // Sound slots come in pairs, the second for the player's own weapon. The loop's end uses
  // override 8 and slot 47 for others, 9 and 48 for own; its tail uses 10 and 49, or 11 and 50.
  const int o = own ? 1 : 0;
  switch (parameter) {
    case 9:
    case 10:
      // The loop's end, then its tail.
      CG_PlaySoundOnEntity(localClientNum, entityNum, CG_WeaponOrOverrideSound(weapon, alternate, 8 + o, 47 + o));
      CG_PlaySoundOnEntity(localClientNum, entityNum, CG_WeaponOrOverrideSound(weapon, alternate, 10 + o, 49 + o));
      return;
    case 11:
    // The closing sounds skip the attachment overrides and read the weapon's slot directly: 51 or
    // 52 here, 53 or 54 for parameter 13.
    case 12: CG_PlaySoundOnEntity(localClientNum, entityNum, BG_GetWeaponSoundAlias(weapon, alternate, 51 + o)); return;
    case 13: CG_PlaySoundOnEntity(localClientNum, entityNum, BG_GetWeaponSoundAlias(weapon, alternate, 53 + o)); return;
    default: return;
  }
}
