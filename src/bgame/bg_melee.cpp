/*
 * Runs the melee swipe, the melee charge and the riot shield as weapon states of the hands, most
 * steps setting the next state with its time, delay, animation and event. A melee press passes the
 * checks, updates the charge request and starts either a charge or a swipe. A finished charge
 * moves on to the swipe's state or straight to the melee end, which recovers or idles. The shield
 * goes from prepare to hold, tests its placement there on each step, and on release is either
 * deployed or lowered. meleeChargeResult carries a charge's outcome between steps, so it is reset
 * both at the start and at the end.
 */
#include "bgame/bg_melee.h"

#include "bgame/anim/bg_anim_weapon.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_aim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_freefly.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_change.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "bgame/weapons/bg_weapon_rules.h"

namespace {

// View animations of the melee and the shield.
constexpr uint32_t ANIM_IDLE_EXPLICIT = 1;
constexpr uint32_t ANIM_DEPLOY = 2;
constexpr uint32_t ANIM_MELEE_SWIPE = 10;
constexpr uint32_t ANIM_MELEE_CHARGE = 12;
constexpr uint32_t ANIM_MELEE_CHARGE_HIT = 13;
constexpr uint32_t ANIM_MELEE_CHARGE_ALT = 14;
constexpr uint32_t ANIM_MELEE_CHARGE_ALT_KEEP = 15;
constexpr uint32_t ANIM_MELEE_CHARGE_ALT_HIT = 16;
constexpr uint32_t ANIM_SHIELD_LOWER = 20;
constexpr uint32_t ANIM_MELEE_RECOVER = 28;
constexpr uint32_t ANIM_SHIELD_PREPARE = 38;

// The melee-time slot whose variant time tells a weapon that can charge.
constexpr int MELEE_CHARGE_TEST_SLOT = 10;

// The byte offset of a WeaponDef field, which the weapon field readers take as their key.
#define KEY(field) static_cast<int>(offsetof(WeaponDef, field))

// Animation numbers are generic, so the number is first mapped to this weapon's own table index
// for its mode and hand.
bool HasViewAnim(const PlayerState* ps, uint32_t anim, int hand) {
  return BG_WeaponAnimExists(
      ps, BG_GetWeaponAnimTableIndex(ps, anim, ps->weapon, BG_AltMode(ps), hand, true), hand, true);
}

bool HasKnife(const PlayerState* ps) {
  return BG_GetWeaponKnifeModel(ps->weapon, BG_AltMode(ps)) != nullptr;
}

bool HoldsRiotShield(const PlayerState* ps) {
  return BG_GetWeaponType(ps->weapon, BG_AltMode(ps)) == WEAPTYPE_RIOTSHIELD;
}

bool Standing(const PlayerState* ps) {
  return !(ps->eFlags & (EF_CROUCHING | EF_PRONE)) && !(ps->statusFlags & PSF_LAST_STAND);
}

// The active weapon and the mode its definition is read in.
struct Active {
  WeaponValue value;
  bool alt;
};
// An active offhand is read with alt false, even while the held weapon is in its alt mode.
Active ActiveWeapon(const PlayerState* ps) {
  const bool offhand = (ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE) != 0;
  return {BG_GetPlayerActiveWeapon(ps), offhand ? false : BG_AltMode(ps)};
}

bool MeleeRefusedByState(uint32_t s) {
  // The range relies on the order of the weapon state values: a state inserted between these two
  // is refused as well.
  return WS_In(s, WEAPON_MELEE_CHARGE, WEAPON_OFFHAND_END) || s == WEAPON_FORCED_LOWER_START ||
         s == WEAPON_FORCED_LOWER_LOOP || WS_StanceChange(s) || WS_RiotShield(s);
}

// Steps 1 to 4 of the melee check.
bool MeleeAllowed(const PlayerMoveState* pm, int delayDone) {
  const PlayerState* ps = pm->ps;
  const Active w = ActiveWeapon(ps);
  if ((ps->moveFlags & PMF_NO_MELEE) || (ps->eFlags & EF_SEATED)) return false;
  if (MeleeRefusedByState(ps->hands[0].weaponState) || PM_Mantling(ps)) return false;
  // A melee time of 0 marks a weapon without melee. The active weapon is asked here, so an offhand
  // in use is judged by its own definition.
  if (BG_GetWeaponIntField(w.value, w.alt, KEY(meleeTime)) == 0) return false;
  if (delayDone || !PM_Pressed(pm, BUTTON_MELEE)) return false;
  // Only full aim counts: at 0.99 the button still starts a melee.
  if (ps->adsFraction == 1.0f) {
    // The button then toggles the scope or holds the breath.
    const bool scopeToggle =
        BG_Flag(ps->weapon, BG_AltMode(ps), KEY(scopeToggle)) &&
        BG_Flag(ps->weapon, BG_AltMode(ps), KEY(scopeToggleAlt));
    if (scopeToggle || BG_WeaponCanHoldBreath(ps)) return false;
  }
  // Comparing with the whole mask requires both buttons at once; either one alone does not refuse
  // the melee.
  if ((pm->cmd.buttons & (BUTTON_ATTACK | BUTTON_SWAP_HANDS)) ==
          (BUTTON_ATTACK | BUTTON_SWAP_HANDS) &&
      !BG_WeaponHasNoEmptyRaise(ps->weapon, BG_AltMode(ps)) &&
      BG_GetWeaponIntField(ps->weapon, BG_AltMode(ps), KEY(fireTime)) != 0) {
    return false;
  }
  const bool interruptible = PM_Weapon_IsAnimInterruptible(ps, 0, pm->gameModule);
  const int hands = PM_Weapon_HandCount(ps);
  for (int hand = 0; hand < hands; ++hand) {
    const WeaponHandState& h = ps->hands[hand];
    // A running delay in either hand refuses the melee, except during a reload, which a melee may
    // cut short.
    if (h.weaponDelay != 0 && !WS_Reloading(h.weaponState)) return false;
    // interruptible was read for hand 0 but decides for both hands.
    if (WS_Changing(h.weaponState) && !interruptible) return false;
  }
  return true;
}

// Sets all three together so that no time or delay of the previous state runs on into the new one.
void SetHand(PlayerState* ps, int hand, uint32_t state, int32_t time, int32_t delay) {
  ps->hands[hand].weaponState = state;
  ps->hands[hand].weaponTime = time;
  ps->hands[hand].weaponDelay = delay;
}

// The shield goes down; resetAll also clears the preview of every owned shield.
void RiotShieldLower(PlayerMoveState* pm, bool resetAll) {
  PlayerState* ps = pm->ps;
  // The weapon's reload time serves as the length of the lowering.
  SetHand(ps, 0, WEAPON_RIOTSHIELD_END, BG_GetWeaponReloadTime(ps->weapon, false, false, false),
          0);
  if (resetAll) BG_ResetRiotShieldPreviews(ps);
  PM_SetWeaponAnim(ps, 0, ANIM_SHIELD_LOWER);
  PM_AddEvent(EV_LOWER_RIOTSHIELD, ps->weapon, ps);
}

}  // namespace

// ---- melee ----

void PM_Weapon_CheckForMelee(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone,
                             uint32_t* seed) {
  if (!MeleeAllowed(pm, delayDone)) return;
  PlayerState* ps = pm->ps;
  if (PM_Held(pm, BUTTON_ADS_TOGGLE)) ps->moveFlags &= ~PMF_ADS;
  // Must come before the start, which chooses between charge and swipe from the move flags.
  PM_UpdateMeleeChargeRequest(pm, pml);
  PM_Weapon_MeleeStart(pm, pml->msec, ps, seed);
}

void PM_Weapon_MeleeStart(PlayerMoveState* pm, int32_t msec, PlayerState* ps, uint32_t* seed) {
  PM_UpdateMeleeChargeTargets(pm);
  const WeaponValue w = ps->weapon;
  const bool alt = BG_AltMode(ps), akimbo = BG_Akimbo(ps);
  int time = 0, delay = 0;
  // These times only test whether the weapon can charge; both branches below replace them. If the
  // slot's time is 0, the melee is a swipe even with the charge flag set and the animation
  // present.
  BG_GetWeaponMeleeVariantTimes(ps->perks, w, alt, akimbo, MELEE_CHARGE_TEST_SLOT, &time, &delay);
  const bool charge =
      (ps->moveFlags & PMF_MELEE_CHARGE) && HasViewAnim(ps, ANIM_MELEE_CHARGE, 0) && time >= 1;
  ps->meleeChargeResult = MELEE_CHARGE_RESULT_NONE;
  uint32_t state, anim;
  if (charge) {
    BG_GetWeaponMeleeVariantTimes(
        ps->perks, w, alt, akimbo,
        BG_GetWeaponAnimTableIndex(ps, ANIM_MELEE_CHARGE, w, alt, 0, true), &time, &delay);
    state = WEAPON_MELEE_CHARGE;
    anim = ANIM_MELEE_CHARGE;
    PM_AddEvent(EV_FIRE_MELEE_STAB_START, 0, ps);
  } else {
    BG_GetWeaponMeleeTimes(ps->perks, w, alt, akimbo, &time, &delay);
    // The delay just read is dropped, so a swipe starts with none, while a charge keeps its
    // variant's delay.
    delay = 0;
    state = WEAPON_MELEE_FIRE;
    anim = ANIM_MELEE_SWIPE;
    PM_AddEvent(EV_FIRE_MELEE_SWIPE, 0, ps);
  }
  SetHand(ps, 0, state, time, delay);
  PM_SetWeaponAnimBothHands(ps, anim);
  // The second hand gets the same state and times, so both hands start the melee alike.
  if (ps->dualWield) SetHand(ps, 1, state, time, delay);
  // The knife is tested first: without one, even a charge plays the plain melee event.
  const PlayerAnimEvent event = !HasKnife(ps) ? ANIM_EVENT_MELEEATTACK
                                : charge      ? ANIM_EVENT_KNIFE_MELEE_CHARGE
                                              : ANIM_EVENT_KNIFE_MELEE;
  BG_AnimScriptEvent(ps, event, false, true, seed);
  PM_SetProneBlocked(ps);
  PM_UpdateAimDownSightLerp(pm, msec);
}

void PM_Weapon_MeleeChargeAnim(PlayerMoveState* pm, int hand) {
  PlayerState* ps = pm->ps;
  const uint32_t current = PM_WeaponAnimNumber(ps, hand);
  // A swipe is never turned into a charge animation, and a player who is crouched, prone or in
  // last stand keeps the current one.
  if (current == ANIM_MELEE_SWIPE || !Standing(ps)) return;
  uint32_t next;
  if (ps->meleeChargeResult == MELEE_CHARGE_RESULT_HIT) {
    // On a hit, animation 14 goes on to 16 and any other to 13.
    next = current == ANIM_MELEE_CHARGE_ALT ? ANIM_MELEE_CHARGE_ALT_HIT : ANIM_MELEE_CHARGE_HIT;
  } else if (ps->meleeChargeResult == MELEE_CHARGE_RESULT_KEEP) {
    next = current == ANIM_MELEE_CHARGE_ALT ? ANIM_MELEE_CHARGE_ALT_KEEP : ANIM_MELEE_CHARGE;
  } else {
    return;
  }
  // Setting the animation already playing is skipped, and a weapon that lacks the follow-up keeps
  // its current one.
  if (next != current && HasViewAnim(ps, next, hand)) PM_SetWeaponAnim(ps, hand, next);
}

void PM_Weapon_MeleeChargeEnd(PlayerMoveState* pm, int hand) {
  PlayerState* ps = pm->ps;
  const uint8_t result = ps->meleeChargeResult;
  // Compares by order, so every result from FINISH upwards skips the swipe's state and ends the
  // melee at once.
  if (result >= MELEE_CHARGE_RESULT_FINISH) {
    PM_Weapon_MeleeEnd(pm, hand);
    return;
  }
  // A second hand follows the first: the event and the charge are hand 0's.
  if (result == MELEE_CHARGE_RESULT_NONE && hand == 0) PM_AddEvent(EV_FIRE_MELEE_STAB_END, 0, ps);
  if (result == MELEE_CHARGE_RESULT_HIT || result == MELEE_CHARGE_RESULT_KEEP) {
    PM_Weapon_MeleeChargeAnim(pm, hand);
  }
  // A KEEP result is left out: its charge goes on until the melee end stops it.
  if (result == MELEE_CHARGE_RESULT_HIT || result == MELEE_CHARGE_RESULT_STOP) {
    PM_EndMeleeCharge(ps);
  }
  PM_SetProneBlocked(ps);
  // Only the state changes here; the hand's time and delay are not rewritten.
  ps->hands[hand].weaponState = WEAPON_MELEE_FIRE;
}

void PM_Weapon_MeleeEnd(PlayerMoveState* pm, int hand) {
  PlayerState* ps = pm->ps;
  const bool noRecovery =
      BG_WeaponSkipsMeleeRecovery(BG_GetWeaponIndex(ps->weapon), BG_AltMode(ps));
  // Recovery needs a knife and a weapon that does not skip it; otherwise the hand idles at once.
  if (HasKnife(ps) && !noRecovery) {
    SetHand(ps, hand, WEAPON_MELEE_END, PM_Weapon_MeleeRecoveryTime(ps), 0);
    PM_SetWeaponAnim(ps, hand, ANIM_MELEE_RECOVER);
    PM_SetProneBlocked(ps);
  } else {
    PM_Weapon_Idle(pm, hand);
    if (noRecovery) PM_SetWeaponAnimBothHands(ps, ANIM_IDLE_EXPLICIT);
  }
  // Reached from both branches, so the charge is ended whether or not there is a recovery.
  PM_EndMeleeCharge(ps);
  ps->meleeChargeResult = MELEE_CHARGE_RESULT_NONE;
}

// ---- riot shield ----

bool PM_Weapon_CanStartRiotShield(PlayerMoveState* pm, PlayerMoveLocals*) {
  const PlayerState* ps = pm->ps;
  if ((ps->eFlags & (EF_SEATED | EF_FORCE_STAND)) || (ps->weapFlags & WEAPFLAG_PUT_AWAY)) {
    return false;
  }
  if (PM_Sprinting(ps) || PM_Mantling(ps) || PM_Weapon_GrenadePrimaryHeld(pm)) return false;
  const uint32_t s = ps->hands[0].weaponState;
  if (WS_Changing(s) || WS_RiotShield(s)) return false;
  // The melee check refuses these states outright; here they block the shield only while hand 0's
  // animation cannot be interrupted.
  if ((WS_In(s, WEAPON_MELEE_CHARGE, WEAPON_OFFHAND_END) || WS_StanceChange(s)) &&
      !PM_Weapon_IsAnimInterruptible(ps, 0, pm->gameModule)) {
    return false;
  }
  return true;
}

void PM_Weapon_CheckForRiotShield(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  if (!HoldsRiotShield(pm->ps) || !PM_Pressed(pm, BUTTON_ATTACK)) return;
  if (PM_Weapon_CanStartRiotShield(pm, pml)) PM_Weapon_RiotShieldPrepare(pm);
}

void PM_Weapon_RiotShieldPrepare(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const Active w = ActiveWeapon(ps);
  SetHand(ps, 0, WEAPON_RIOTSHIELD_PREPARE,
          BG_GetWeaponDefForMode(w.value, w.alt)->offhandPrepareTime, 0);
  PM_AddEvent(EV_PREP_RIOTSHIELD, w.value, ps);
  PM_SetWeaponAnimBothHands(ps, ANIM_SHIELD_PREPARE);
  PM_SetProneBlocked(ps);
}

void PM_Weapon_RiotShieldPrepareDone(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  // The weapon is checked again because it may have changed while the shield was being prepared.
  if (HoldsRiotShield(ps)) {
    SetHand(ps, 0, WEAPON_RIOTSHIELD_HOLD, 0, 0);
  } else {
    RiotShieldLower(pm, true);
  }
}

void PM_Weapon_RiotShieldHold(PlayerMoveState* pm, uint32_t* seed) {
  PlayerState* ps = pm->ps;
  if (!HoldsRiotShield(ps)) {
    // The held weapon is no longer the shield, so the previews of all owned shields are reset.
    RiotShieldLower(pm, true);
    return;
  }
  float point[3], angles[3];
  int32_t entityNum = 0;
  const bool ok = BG_CanPlaceRiotShield(ps, point, angles, &entityNum, pm->gameModule);
  // Holding needs the button down in both this command and the last. Once it is up in either, the
  // step goes on to deploy or lower the shield.
  if ((pm->cmd.buttons & BUTTON_ATTACK) && (pm->oldcmd.buttons & BUTTON_ATTACK)) {
    BG_SetRiotShieldPreview(ps, !ok);
    ps->hands[0].weaponDelay = 1;
    return;
  }
  // Cleared before the outcome is chosen, so neither deploying nor lowering leaves the preview
  // set.
  BG_SetRiotShieldPreview(ps, false);
  if (!ok) {
    RiotShieldLower(pm, false);
    return;
  }
  int32_t time = 0, delay = 0;
  // Deploying takes its time and delay from the weapon's fire timing.
  BG_GetWeaponFireTiming(ps->weapon, false, false, 0, &time, &delay);
  SetHand(ps, 0, WEAPON_RIOTSHIELD_START, time, delay);
  PM_AddEvent(EV_STARTDEPLOY_RIOTSHIELD, ps->weapon, ps);
  PM_SetWeaponAnim(ps, 0, ANIM_DEPLOY);
  BG_AnimScriptEvent(ps, ANIM_EVENT_FIREWEAPON, false, true, seed);
}

void PM_Weapon_RiotShieldDeploy(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  // With another weapon in hand nothing is deployed: no event is sent and no ammo is taken.
  if (!HoldsRiotShield(ps)) {
    PM_Weapon_Idle(pm, 0);
    BG_ResetRiotShieldPreviews(ps);
    return;
  }
  PM_AddEvent(EV_DEPLOY_RIOTSHIELD, ps->weapon, ps);
  // Tested first so that an empty clip is not reduced further; the deploy event is sent either
  // way.
  if (BG_PlayerClipAmmo(ps, ps->weapon, false, 0) > 0) {
    BG_TakeClipAmmo(ps, BG_GetWeaponClipType(ps->weapon, false), 0, 1);
  }
  // The time is 0 because the shield has left the hand, whereas lowering it enters this same state
  // with the reload time.
  SetHand(ps, 0, WEAPON_RIOTSHIELD_END, 0, 0);
}
