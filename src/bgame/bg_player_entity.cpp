/*
 * Copies a player state into an entity state, the form in which others see the player.
 * BG_PlayerStateToEntityState writes trajectories and flags, then the entity type, which the
 * animation step reads, and last the shown weapons. It updates the entity in place: some words are
 * changed by mask and a seated player's angles are left alone, so the entity must keep its
 * contents between calls. Events go separately through BG_PlayerStateToEntityStateEvents, which
 * also stores the hand-over counts in the player state. The box test at the end changes neither
 * state.
 */
#include "bgame/bg_player_entity.h"

#include <cmath>
#include <cstring>

#include "anim/anim_class.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_stow.h"
#include "core/math/math_vector.h"
#include "script/scr_stringlist.h"

namespace {

// Two bits, either of which marks a player.
constexpr uint32_t kStatusPlayer = 0xC000;
constexpr uint32_t kStatusAgent = 0x1000000;
// Hand 0's offhand states, WEAPON_OFFHAND_INIT to WEAPON_OFFHAND_DETONATE.
constexpr uint32_t kOffhandFirstState = 17;
constexpr uint32_t kOffhandLastState = 23;
constexpr int kRiflesAndRocketAnimType = 18;
constexpr uint32_t kTypeDataShownWeapons = 0x2 | 0x4;

// Copies the bits unchanged so a float can travel in an integer word: 1.0 becomes 0x3F800000. The
// reader must turn it back the same way.
uint32_t FloatBits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The alternative angles the view follows while linked: psMember077 to psMember079.
const float* LinkAngles(const PlayerState* ps) { return &ps->proneBodyPitch; }
// LinkAngles hands out the first field as an array of three floats, so the three must stay
// adjacent and in this order.
static_assert(offsetof(PlayerState, proneViewPitch) == offsetof(PlayerState, proneBodyPitch) + 4 &&
              offsetof(PlayerState, psMember079) == offsetof(PlayerState, proneBodyPitch) + 8);

void SetTrajectories(const PlayerState* ps, EntityState* es, bool snap) {
  es->pos.trType = TR_INTERPOLATE;
  es->pos.trTime = 0;
  es->pos.trDuration = 0;
  Vec3_Copy(ps->origin, es->pos.trBase);
  Vec3_Set(es->pos.trDelta, 0.0f, 0.0f, 0.0f);
  es->apos.trType = TR_INTERPOLATE;
  es->apos.trDuration = 0;
  Vec3_Set(es->apos.trDelta, 0.0f, 0.0f, 0.0f);
  // While seated, the entity's angles keep their earlier values, since nothing here overwrites
  // them.
  if (!(ps->eFlags & EF_SEATED)) {
    Vec3_Copy((ps->linkFlags & PLF_VIEW_FOLLOWS_LINK) ? LinkAngles(ps) : ps->viewAngles,
              es->apos.trBase);
  }
  es->typeData[0] = static_cast<uint32_t>(ps->psMember050);
  // Truncation goes toward zero, so 10.9 becomes 10 and -10.9 becomes -10. On a mover the
  // fractions are kept.
  if (snap && !BG_IsMoverEntity(ps->moverEntityNum)) {
    for (int i = 0; i < 3; ++i) {
      es->pos.trBase[i] = std::trunc(es->pos.trBase[i]);
      es->apos.trBase[i] = std::trunc(es->apos.trBase[i]);
    }
  }
}

// Death and aiming are worked out afresh from the movement state, so stale copies of those two
// bits in the player's flags don't reach the entity.
void SetFlags(const PlayerState* ps, EntityState* es) {
  int32_t flags = ps->eFlags & ~(EF_DEAD | EF_AIMING);
  // Relies on the order of the movement types: PM_TYPE_DEAD and those numbered after it count as
  // dead.
  if (ps->pm_type >= PM_TYPE_DEAD) flags |= EF_DEAD;
  if (ps->moveFlags & PMF_ADS) flags |= EF_AIMING;
  es->eFlags = flags;
  // Cleared first so the bit goes away when the player steps off. The other bits of the word are
  // kept.
  es->typeData[8] &= ~PLAYER_TYPE_DATA_ON_MOVER;
  if (BG_IsMoverEntity(ps->moverEntityNum)) es->typeData[8] |= PLAYER_TYPE_DATA_ON_MOVER;
}

// Needs the entity type of this update and the animation word left by the last one, so it must run
// after the type is set.
void SetAnimation(const PlayerState* ps, EntityState* es) {
  if (es->eType != ET_PLAYER && es->eType != ET_AGENT) {
    BG_PackPlayerAnimWord(ps, es);
    return;
  }
  const GameModuleContext* context = BG_GetThreadGameContext();
  BGPlayerAnimRecord* record = context && context->clientAnimRecord
                                   ? context->clientAnimRecord(ps->clientNum)
                                   : nullptr;
  // An animation-class entity's word holds its class, state and animation, which its record
  // drives: packing the player animations over it would lose them.
  const bool classDriven = (es->animWord & ANIM_WORD_CLASS_ENTITY) != 0;
  // Without a context or record the word is packed here, unless the entity is class driven.
  if (!classDriven && (!record || !record->drivesAnimWord)) BG_PackPlayerAnimWord(ps, es);
  // Copied even when the word was left alone.
  if (record) record->meleeChargeEnt = ps->meleeChargeEnt;
}

bool ShowableLongGun(WeaponValue w) {
  return BG_GetWeaponInventoryType(w, false) == WEAPINVENTORY_PRIMARY &&
         BG_GetWeaponClass(w, false) != WEAPCLASS_PISTOL &&
         BG_GetWeaponType(w, false) != WEAPTYPE_RIOTSHIELD;
}

bool ItemOfClass(WeaponValue w, uint32_t weaponClass) {
  return BG_GetWeaponInventoryType(w, false) == WEAPINVENTORY_ITEM &&
         BG_GetWeaponClass(w, false) == weaponClass;
}

// The grenades stowed on the back are drawn by the stowed-weapon models, not as the carried one.
bool IsCarriedGrenade(const PlayerState* ps, WeaponValue w) {
  if (!ItemOfClass(w, WEAPCLASS_GRENADE)) return false;
  // Zero means no tag, and testing it first keeps an untagged weapon from matching a failed string
  // lookup.
  const uint32_t tag = BG_GetWeaponStowTag(w, false);
  if (tag != 0 && tag == SL_FindString("tag_stowed_back")) return false;
  return BG_GetTotalAmmo(ps, w, false) > 0;
}

// Picks weapons to draw besides the current one. With the two-gun animation type, slots 5 and 6
// hold the first and second long gun. Otherwise slot 6 holds one gun and slot 5 the offhand weapon
// while it is in use.
void SetShownWeapons(const PlayerState* ps, EntityState* es) {
  const WeaponValue current = ps->weapon;
  const bool twoLongGuns =
      BG_GetWeaponPlayerAnimType(current, BG_PlayerInAltMode(ps)) == kRiflesAndRocketAnimType;
  WeaponValue grenade = 0, first = 0, second = 0, shown = 0;
  // With an offhand weapon as the current one the search is skipped, so no stowed gun or grenade
  // is shown.
  if (BG_GetWeaponInventoryType(current, BG_PlayerInAltMode(ps)) != WEAPINVENTORY_OFFHAND) {
    for (const WeaponValue w : ps->weapons) {
      if (BG_GetWeaponIndex(w) == 0 || w == current) continue;
      if (!grenade && IsCarriedGrenade(ps, w)) grenade = w;
      // Guns fill empty places in slot order, but a rocket launcher overwrites its place and later
      // guns can't take it back. Rifle, rifle, launcher with two guns shown gives the first rifle
      // and the launcher.
      if (ShowableLongGun(w)) {
        if (twoLongGuns) {
          if (!first) {
            first = w;
          } else if (!second) {
            second = w;
          }
        } else if (!shown) {
          shown = w;
        }
      } else if (ItemOfClass(w, WEAPCLASS_ROCKETLAUNCHER)) {
        (twoLongGuns ? second : shown) = w;
      }
    }
  }
  if (twoLongGuns) {
    es->typeData[6] = second;
    es->typeData[5] = first;
  } else {
    es->typeData[6] = shown;
    const uint32_t state = ps->hands[0].weaponState;
    es->typeData[5] =
        state >= kOffhandFirstState && state <= kOffhandLastState ? ps->offHandWeapon : 0;
  }
  es->typeData[2] &= ~kTypeDataShownWeapons;
  // An index of zero is ruled out in both tests, so finding no grenade can't match a weapon that
  // isn't defined.
  const uint32_t grenadeIndex = BG_GetWeaponIndex(grenade);
  if (grenadeIndex != 0 && grenadeIndex == BG_GetC4WeaponIndex()) {
    es->typeData[2] |= PLAYER_TYPE_DATA_C4;
  }
  if (grenadeIndex != 0 && grenadeIndex == BG_GetClaymoreWeaponIndex()) {
    es->typeData[2] |= PLAYER_TYPE_DATA_CLAYMORE;
  }
}

// The counters wrap at 256: a handed-over count far ahead of the sequence is one lap behind.
// Both are taken as the 8-bit counts they are; a predicted state read from snapshots can carry
// any value, and that must not turn into billions of hand-overs.
void HandOverRing(const uint32_t* sequence, int32_t* handed, const EntityEventSlot* ring,
                  EntityState* es, const GameModuleCallbacks* row) {
  int32_t s = *handed & 255;
  const int32_t e = static_cast<int32_t>(*sequence & 255);
  // With 3 as the sequence and 250 handed over, 250 exceeds 67 and becomes -6, so the nine events
  // from -6 to 2 follow. A count ahead by 64 or less hands over nothing.
  if (s > e + 64) s -= 256;
  for (; s < e; ++s) {
    // The mask gives a negative count the same slot as the count one lap later.
    const EntityEventSlot& slot = ring[s & BG_EVENT_RING_MASK];
    // The callback gets every pending slot, even an empty or owner-only event. The filter below
    // applies to the entity's ring alone.
    if (row->playerEvent) row->playerEvent(static_cast<uint8_t>(es->number), slot.event);
    if (slot.event != 0 && !BG_IsServerNotificationEvent(slot.event) &&
        !BG_IsOwnerOnlyEvent(slot.event)) {
      BG_AddEntityStateEvent(slot.event, slot.parm, es);
    }
  }
  *handed = e;
}

}  // namespace

void BG_PlayerStateToEntityState(const PlayerState* ps, EntityState* es, bool snap) {
  SetTrajectories(ps, es, snap);
  SetFlags(ps, es);
  es->clientNum = ps->clientNum;
  es->esMember4 = ps->psMember033;
  if (ps->eFlags & EF_SEATED) es->otherEntityNum = ps->usedEntityNum;
  // The player bits are tested first, so they win when the agent bit is set as well.
  if (ps->statusFlags & kStatusPlayer) {
    es->eType = ET_PLAYER;
  } else if (ps->statusFlags & kStatusAgent) {
    es->eType = ET_AGENT;
  } else {
    es->eType = ET_INVISIBLE;
  }
  SetAnimation(ps, es);
  es->packedWord = ps->psMember180;
  es->weapon = ps->weapon;
  // The flag bit alone isn't enough: a weapon without an alternate mode reports 0.
  es->weaponFlag =
      BG_WeaponHasAltMode(ps->weapon) && (ps->weapFlags & WEAPFLAG_ALT_MODE) ? 1 : 0;
  es->typeData[1] = FloatBits(ps->lean);
  es->refEntityNum = ps->groundEntityNum;
  const uint32_t extra[8] = {ps->psMember171, ps->psMember172, ps->psMember173, ps->psMember174,
                             ps->psMember175, ps->psMember176, ps->psMember177, ps->psMember178};
  memcpy(es->extra, extra, sizeof(extra));
  es->esMember8 = ps->psMember011;
  SetShownWeapons(ps, es);
}

// Advances both handed-over counts, so a second call without new events adds nothing. The first
// ring goes before the second, and the entity's number must be set beforehand because the callback
// receives it.
void BG_PlayerStateToEntityStateEvents(PlayerState* ps, EntityState* es, uint8_t module) {
  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(module);
  HandOverRing(&ps->eventSequence, &ps->psMember055, ps->events, es, row);
  HandOverRing(&ps->secondEventSequence, &ps->psMember057, ps->secondEvents, es, row);
  es->esMember14 = 0;
}

bool BG_IsPlayerInEntityBox(const PlayerState* ps, const EntityState* es, int32_t time) {
  float at[3];
  BG_EvaluateEntityTrajectory(es, time, at);
  const float dz = ps->origin[2] - at[2];
  // With the entity at height 100, a player's origin from 12 to 118 is inside, limits included.
  return std::fabs(ps->origin[0] - at[0]) <= 36.0f && std::fabs(ps->origin[1] - at[1]) <= 36.0f &&
         dz <= 18.0f && dz >= -88.0f;
}
