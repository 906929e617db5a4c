/*
 * Runs a player's weapon through one move, as a separate state machine for each hand.
 * PM_UpdateWeapon first brings aim, animation table and inspection up to date. It then runs down
 * both hands' timers, lets the checks for sprint, reload, melee and the like claim a hand, and
 * finally steps each hand. A step finishes the state whose time has run out and may then fire. The
 * parts talk through the PlayerState, chiefly state, time, delay and animation word in each hand
 * entry, so the order of calls decides which request wins. Every new state needs its time and
 * animation written along with it.
 */
#include "bgame/weapons/bg_weapon_state.h"

#include <cstring>

#include "bgame/anim/bg_anim_weapon.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_aim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_melee.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_change.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "bgame/weapons/bg_weapon_rules.h"

namespace {

// View animations this file writes.
constexpr uint32_t ANIM_IDLE = 0;
constexpr uint32_t ANIM_IDLE_EXPLICIT = 1;
constexpr uint32_t ANIM_SPRINT_IN = 31;
constexpr uint32_t ANIM_SPRINT_OUT_EARLY = 32;
constexpr uint32_t ANIM_SPRINT_LOOP = 33;
constexpr uint32_t ANIM_SPRINT_OUT = 34;
constexpr uint32_t ANIM_FORCED_LOWER = 35;
constexpr uint32_t ANIM_LOWERED_LOOP = 36;
constexpr uint32_t ANIM_FORCED_RAISE = 37;
// This pair is an inclusive range: numbers 43 to 56 all count as mantle animations in the tests
// below.
constexpr uint32_t ANIM_MANTLE_FIRST = 43;
constexpr uint32_t ANIM_MANTLE_LAST = 56;
constexpr uint32_t ANIM_INSPECT = 58;

constexpr uint32_t MOVE_FLAGS_NO_INSPECT = 0x801C;  // mantling, ladder, aiming, shell shock
constexpr uint32_t BUTTONS_NO_INSPECT = 0xC83D;
constexpr int32_t ET_FLAG_FIRE_DISABLED = 0x2000000;
constexpr int32_t MELEE_RECOVERY_MAX = 350;

PlayerState* PS(PlayerMoveState* pm) { return pm->ps; }

// Leaves weaponSequenceTime and the animation word alone, so callers set the animation in a
// separate call.
void SetHand(PlayerState* ps, int hand, uint32_t state, int32_t time, int32_t delay) {
  WeaponHandState* h = &ps->hands[hand];
  h->weaponState = state;
  h->weaponTime = time;
  h->weaponDelay = delay;
}

// The reference time of the interruptible rule by state and animation; -1 when none applies
// (the fire animation time of an emptied clip is taken as it stands).
int32_t InterruptibleDuration(const PlayerState* ps, int hand) {
  // The value has to be the full length the running state started with, because
  // PM_Weapon_IsAnimInterruptible compares a share of it with the time left. That is why the
  // animation number is consulted: one state can be entered with different lengths.
  const WeaponHandState* h = &ps->hands[hand];
  const WeaponValue w = ps->weapon;
  const bool alt = BG_AltMode(ps), akimbo = BG_Akimbo(ps);
  if (WS_Firing(h->weaponState) && PM_Weapon_HandClip(ps, hand) == 0) {
    const WeaponDef* def = BG_GetWeaponDefForMode(w, alt);
    return akimbo ? def->akimboLastShotTime : def->lastShotTime;
  }
  const uint32_t anim = PM_WeaponAnimNumber(ps, hand);
  int32_t d = -1;
  switch (h->weaponState) {
    case WEAPON_RAISING:
      if (anim == 18) d = BG_GetWeaponRaiseTime(w, alt, akimbo);
      if (anim == 19) d = BG_GetWeaponFirstRaiseTime(w, alt, akimbo);
      if (anim == 28) d = BG_GetWeaponQuickRaiseTime(w, alt, akimbo);
      if (anim == 30) d = BG_GetWeaponEmptyRaiseTime(w, alt, akimbo);
      break;
    case WEAPON_RELOADING:
    case WEAPON_RELOAD_END: {
      const bool variant = BG_GetWeaponAltReloadFlag(ps, w);
      if (anim == 20 || anim == 24) d = BG_GetWeaponReloadTime(w, alt, akimbo, variant);
      if (anim == 21) d = BG_GetWeaponReloadEmptyTime(w, alt, akimbo, variant);
      if (anim == 23) d = BG_GetWeaponReloadEndTime(w, alt, akimbo);
      break;
    }
    // The same capped time that PM_Weapon_MeleeRecoveryTime yields, not the plain quick raise
    // time.
    case WEAPON_MELEE_END:
      d = PM_Weapon_MeleeRecoveryTime(ps);
      break;
    case WEAPON_OFFHAND_END:
      d = BG_GetWeaponQuickRaiseTime(w, alt, akimbo);
      break;
    // Must carry the same perk scaling as the time PM_Weapon_SprintDrop stored; an unscaled length
    // would open the interruptible window too early for players with the perk.
    case WEAPON_SPRINT_DROP:
      d = PM_Weapon_SprintOutTimeScaled(ps);
      break;
    // Here the reference is no fixed length: it is the cook time minus grenadeTimeLeft, so it is
    // larger the less time is left.
    case WEAPON_OFFHAND_HOLD:
      d = BG_GetGrenadeCookTime(ps->offHandWeapon, false, ps) - ps->grenadeTimeLeft;
      break;
    default:
      break;
  }
  return d < 1 ? -1 : d;
}

// The order is a priority: each check sees the hand states left by those before it, so a forced
// lowering started first is already visible to the sprint and reload checks. Melee receives the
// larger of the two delay results, so a delay running out in either hand counts.
void PM_Weapon_NightVisionAndChecks(PlayerMoveState* pm, PlayerMoveLocals* pml,
                                    const int* delayDone) {
  uint32_t* seed = &pml->seed;
  PM_Weapon_CheckForcedLower(pm, seed);
  PM_Weapon_ToggleNightVision(pm);
  PM_Weapon_CheckSprint(pm);
  PM_Weapon_CheckForOffHand(pm, seed);
  PM_Weapon_CheckForRiotShield(pm, pml);
  PM_Weapon_CheckForChangeWeapon(pm, pml, seed);
  PM_Weapon_CheckForReload(pm, seed);
  PM_Weapon_CheckForMelee(pm, pml, delayDone[0] > delayDone[1] ? delayDone[0] : delayDone[1],
                          seed);
  PM_Weapon_CheckForDetonate(pm);
  PM_Weapon_CheckOffHandCancel(pm, pml);
}

// Step 9: the spread is at its widest in melee and while crawling without full aim.
void PM_Weapon_ForceSpread(PlayerMoveState* pm) {
  PlayerState* ps = PS(pm);
  // Prone alone is not enough: there must be movement input, and aim must be short of exactly 1.0.
  // At an adsFraction of 0.99 a crawling player still gets the full 255.
  const bool crawling = PM_Prone(ps) && (pm->cmd.forwardmove != 0 || pm->cmd.rightmove != 0) &&
                        ps->adsFraction != 1.0f;
  if (WS_Melee(ps->hands[0].weaponState) || crawling) ps->aimSpreadScale = 255.0f;
}

}  // namespace

// ---- hands and animations ----

bool PM_Weapon_SecondHandRuns(const PlayerState* ps) {
  // Asks about the active weapon, while PM_Weapon_HandCount asks about ps->weapon. The two can
  // differ when those values do, so they are not interchangeable.
  return BG_PlayerWeaponDualWield(ps, BG_GetPlayerActiveWeapon(ps)) != 0;
}

int PM_Weapon_HandCount(const PlayerState* ps) {
  return BG_PlayerWeaponDualWield(ps, ps->weapon) ? 2 : 1;
}

// Replaces the number and flips the toggle bit, so the word changes even when the same animation
// is set twice, and a restart can be told from one still playing. The argument must be a bare
// number, since a toggle bit inside it would be merged in and could hide the flip. From
// PM_TYPE_DEAD upward nothing is written.
void PM_SetWeaponAnim(PlayerState* ps, int hand, uint32_t anim) {
  if (ps->pm_type >= PM_TYPE_DEAD) return;
  uint32_t* word = &ps->hands[hand].weapAnim;
  *word = ((*word & WEAP_ANIM_TOGGLE) ^ WEAP_ANIM_TOGGLE) | anim;
}

// Without dualWield the second hand's whole word becomes 0, toggle included, so no old animation
// lingers there.
void PM_SetWeaponAnimBothHands(PlayerState* ps, uint32_t anim) {
  if (ps->pm_type >= PM_TYPE_DEAD) return;
  PM_SetWeaponAnim(ps, 0, anim);
  if (ps->dualWield) {
    PM_SetWeaponAnim(ps, 1, anim);
  } else {
    ps->hands[1].weapAnim = 0;
  }
}

// For callers that may ask every move: the toggle stays put while the number is unchanged, so the
// animation isn't restarted.
void PM_SetWeaponAnimIfChanged(PlayerState* ps, int hand, uint32_t anim) {
  if (PM_WeaponAnimNumber(ps, hand) != anim) PM_SetWeaponAnim(ps, hand, anim);
}

// The flags cleared here belong to the player, not to one hand, so resetting either hand also
// drops a pending inspect request and the active off-hand mark. weaponSequenceTime survives this
// reset, unlike in BG_ResetHandWeaponState.
void PM_ResetWeaponHand(PlayerState* ps, int hand) {
  ps->moveFlags &= ~PMF_PRONE_BLOCKED;
  ps->weapFlags &= ~(WEAPFLAG_OFFHAND_ACTIVE | WEAPFLAG_INSPECT_REQUESTED);
  SetHand(ps, hand, WEAPON_READY, 0, 0);
  PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
}

void BG_ResetHandWeaponState(PlayerState* ps, int hand) {
  ps->moveFlags &= ~PMF_PRONE_BLOCKED;
  ps->weapFlags &= ~(WEAPFLAG_OFFHAND_ACTIVE | WEAPFLAG_INSPECT_REQUESTED);
  WeaponHandState* h = &ps->hands[hand];
  h->weaponTime = 0;
  h->weaponDelay = 0;
  h->weaponSequenceTime = 0;
  h->weaponState = 0;
  // Flips the toggle but keeps the animation number, and does so directly, so it also takes effect
  // for dead players, where PM_SetWeaponAnim would return early.
  h->weapAnim ^= WEAP_ANIM_TOGGLE;
}

void BG_ResetWeaponStates(PlayerState* ps, uint8_t module) {
  (void)module;  // both modules reset the same words
  for (int hand = 0; hand < 2; hand++) BG_ResetHandWeaponState(ps, hand);
}

// Resets one hand, yet the table rebuilt afterwards serves both.
void PM_Weapon_Idle(PlayerMoveState* pm, int hand) {
  PM_ResetWeaponHand(PS(pm), hand);
  BG_UpdatePlayerWeaponAnimTable(PS(pm), pm->gameModule);
}

// Both hands are reset whether or not a second weapon is held, and the table is rebuilt once,
// after them.
void PM_ResetWeaponState(PlayerState* ps, uint8_t module) {
  PM_ResetWeaponHand(ps, 1);
  PM_ResetWeaponHand(ps, 0);
  BG_UpdatePlayerWeaponAnimTable(ps, module);
}

void BG_UpdatePlayerWeaponAnimTable(PlayerState* ps, uint8_t) {
  // Cleared before building so that entries of the previous weapon cannot remain, and a slot the
  // builder leaves alone reads as null.
  std::memset(ps->weaponAnimTable, 0, sizeof(ps->weaponAnimTable));
  BG_BuildWeaponAnimSet(BG_GetPlayerActiveWeapon(ps), BG_Akimbo(ps), ps->weaponAnimTable[0],
                        ps->weaponAnimTable[1], ps->weaponAnimTable[2], ps->weaponAnimTable[3]);
}

// The idle slot of the main table tells a filled table from an empty one.
void PM_Weapon_SyncAnimTable(PlayerMoveState* pm) {
  // Rebuilds just when having a weapon and having a filled table disagree. Going from one real
  // weapon to another leaves both sides true and is not noticed here, so code that swaps weapons
  // has to rebuild the table itself.
  PlayerState* ps = PS(pm);
  const bool hasWeapon = BG_GetWeaponIndex(BG_GetPlayerActiveWeapon(ps)) != 0;
  const bool filled = ps->weaponAnimTable[0][1] != nullptr;
  if (hasWeapon != filled) BG_UpdatePlayerWeaponAnimTable(ps, pm->gameModule);
}

// Tells whether the hand's animation has passed its "interruptible" note, which lets a new action
// begin before the timer ends. A missing animation, a note at or below 0, or no reference time all
// mean no.
bool PM_Weapon_IsAnimInterruptible(const PlayerState* ps, int hand, uint8_t) {
  const bool alt = BG_AltMode(ps);
  const int index = BG_GetWeaponAnimTableIndex(ps, PM_WeaponAnimNumber(ps, hand), ps->weapon, alt,
                                               hand, true);
  const XAnim* anim = BG_GetPlayerWeaponAnim(ps, hand, alt, index, true);
  if (!anim) return false;
  float f = BG_AnimNoteFraction(anim, "interruptible");
  if (f < 0.0f) f = 0.0f;
  if (f <= 0.0f) return false;
  const int32_t d = InterruptibleDuration(ps, hand);
  if (d < 0) return false;
  // The note's fraction is turned into time remaining. With a note at 0.75 and a length of 1000
  // ms, the hand is free once weaponTime is 250 or less.
  return (1.0f - f) * static_cast<float>(d) >= static_cast<float>(ps->hands[hand].weaponTime);
}

// Plays the matching body animation events while a grenade or similar is being readied. It runs
// before the timer test in PM_Weapon_UpdateHand, so the events are also raised in moves where the
// hand is still waiting.
void PM_Weapon_AnimEvents(PlayerMoveState* pm, PlayerMoveLocals* pml, int hand) {
  PlayerState* ps = PS(pm);
  const uint32_t s = ps->hands[hand].weaponState;
  uint32_t* seed = &pml->seed;
  if (WS_In(s, WEAPON_OFFHAND_INIT, WEAPON_OFFHAND_START)) {
    const WeaponValue off = ps->offHandWeapon;
    // A detonator with no ammo left plays the detonate event instead of a throw preparation.
    if (BG_Flag(off, false, WEAPON_KEY_DETONATE) && BG_GetTotalAmmo(ps, off, false) == 0) {
      BG_AnimScriptEvent(ps, ANIM_EVENT_DETONATE, true, false, seed);
    } else {
      const int type = BG_GetWeaponPlayerAnimType(off, false);
      if (type == 7) {
        BG_AnimScriptEvent(ps,
                           ps->throwbackWeapon ? ANIM_EVENT_PREPARE_GRENADE_THROWBACK
                                               : ANIM_EVENT_PREPARE_GRENADE,
                           true, false, seed);
      } else if (type == 13) {
        BG_AnimScriptEvent(ps, ANIM_EVENT_PREPARE_THROWINGKNIFE, true, false, seed);
      }
    }
  }
  // Covers a weapon of type 7 held as the main weapon, where no off-hand state is involved.
  if (BG_GetWeaponPlayerAnimType(ps->weapon, BG_AltMode(ps)) == 7 &&
      (s == WEAPON_READY || s == WEAPON_RAISING)) {
    BG_AnimScriptEvent(ps, ANIM_EVENT_PREPARE_GRENADE, true, false, seed);
  }
}

// ---- the move ----

void PM_UpdateWeapon(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = PS(pm);
  // The dead lose their weapon here, and none of the timers or checks below run for them.
  if (ps->pm_type >= PM_TYPE_DEAD) {
    ps->weapFlags &= ~(WEAPFLAG_OFFHAND_ACTIVE | WEAPFLAG_ALT_MODE);
    ps->weapon = 0;
    return;
  }
  // Held or seated players skip the whole hand machine: their timers stand still and just the
  // turret logic runs, with the aim fade kept going for seated ones.
  if ((ps->moveFlags & PMF_HELD) || (ps->eFlags & EF_SEATED)) {
    if (ps->eFlags & EF_SEATED) PM_UpdateAimDownSightLerp(pm, pml->msec);
    PM_Weapon_SyncAnimTable(pm);
    PM_Weapon_TurretFire(pm, pml);
    return;
  }
  PM_Weapon_SyncAnimTable(pm);
  PM_UpdateAimDownSightLerp(pm, pml->msec);
  PM_UpdateZoomLevel(pm);
  PM_UpdateAdsIdle(pm, pml->msec);
  PM_UpdateHoldBreath(pm, pml->msec, pml->frametime);
  PM_UpdateSwayTimers(ps, pml->frametime);
  PM_UpdateScopeToggle(pm);
  PM_Weapon_CheckInspect(pm);
  // A true result ends the move before any timer is touched, so hand states, delays and ammo
  // regeneration all stay as they were.
  if (PM_Weapon_UpdateGrenadeFuse(pm, pml)) return;
  PM_Weapon_LatchBurstTrigger(pm);

  // The count is taken once, before the checks. If a check changes the weapon, the loops below
  // still use this number.
  const int hands = PM_Weapon_SecondHandRuns(ps) ? 2 : 1;
  int delayDone[2] = {0, 0};
  // Both hands' timers must run before the checks, because the melee check needs both results.
  // With one hand, delayDone[1] stays 0.
  for (int h = 0; h < hands; ++h) delayDone[h] = PM_Weapon_UpdateTimers(pm, pml, h);
  // A burst in either hand holds back all the checks, so it cannot be cut short by a sprint,
  // reload or weapon change from there.
  if (!PM_Weapon_BurstInProgress(ps, 0) && !PM_Weapon_BurstInProgress(ps, 1)) {
    PM_Weapon_NightVisionAndChecks(pm, pml, delayDone);
  }
  PM_Weapon_ForceSpread(pm);
  for (int h = 0; h < hands; ++h) {
    PM_Weapon_OffHandHold(pm, pml, delayDone[h], h);
    PM_Weapon_UpdateHand(pm, pml, delayDone[h], h);
  }
  // Uses the plain move time: the fire rate and reload perks do not speed up regeneration.
  PM_Weapon_RegenAmmo(ps, pml->msec);
}

// The perks work by making time pass faster for the hand rather than by shortening stored times.
// With a setting of 0.5, a 50 ms move takes 100 ms off a reload.
int32_t PM_Weapon_ScaleMsec(const PlayerState* ps, int32_t msec, int hand, WeaponValue weapon) {
  const WeaponHandState* h = &ps->hands[hand];
  float m;
  if (WS_Reloading(h->weaponState) && BG_HasPerk(ps, PERK_FASTRELOAD) &&
      BG_GetWeaponBoolField(weapon, BG_AltMode(ps),
                            static_cast<int>(offsetof(WeaponDef, fastReloadApplies)))) {
    m = BG_PerkSettingFloat(PERK_SETTING_FASTRELOAD, 0.5f);
  } else if (WS_In(h->weaponState, WEAPON_FIRING, WEAPON_RECHAMBERING) &&
             BG_HasPerk(ps, PERK_ROF)) {
    m = BG_PerkSettingFloat(PERK_SETTING_ROF, 0.75f);
  } else {
    return msec;
  }
  // A setting of 0 cannot be divided by. It means instant, so the larger of the two timers is
  // returned and both run out in this move.
  if (m == 0.0f) return h->weaponTime > h->weaponDelay ? h->weaponTime : h->weaponDelay;
  return BG_RoundToInt(static_cast<float>(msec) / m);
}

// Returns 1 just in the move where weaponDelay runs out, the moment a shot or a reload's ammo add
// is due. With a delay of 30 and 50 ms passing, the delay becomes 0 and the result is 1; next move
// it is 0 again.
int PM_Weapon_UpdateTimers(PlayerMoveState* pm, PlayerMoveLocals* pml, int hand) {
  PlayerState* ps = PS(pm);
  WeaponHandState* h = &ps->hands[hand];
  const int32_t msec = pml->msec;
  // The sequence time counts real milliseconds, while the two timers below use the perk-scaled
  // step.
  if (h->weaponSequenceTime > 0) {
    h->weaponSequenceTime -= msec;
    if (h->weaponSequenceTime < 0) h->weaponSequenceTime = 0;
  }
  const int32_t t = PM_Weapon_ScaleMsec(ps, msec, hand, BG_GetPlayerActiveWeapon(ps));
  if (h->weaponTime != 0) {
    h->weaponTime -= t;
    // When PM_Weapon_EndOfShot returns true, the hand's delay is not advanced in this move and no
    // delay is reported as done.
    if (h->weaponTime <= 0 && PM_Weapon_EndOfShot(pm, hand)) return 0;
  }
  if (h->weaponDelay != 0) {
    h->weaponDelay -= t;
    if (h->weaponDelay <= 0) {
      h->weaponDelay = 0;
      return 1;
    }
  }
  return 0;
}

// Each step may end the hand's turn: rechambering, waiting on timers, finishing the old state,
// then blocks on firing. A shot is considered only when all of them let it through.
void PM_Weapon_UpdateHand(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone, int hand) {
  PlayerState* ps = PS(pm);
  if (PM_Weapon_CheckRechamber(pm, delayDone, hand)) return;
  PM_Weapon_AnimEvents(pm, pml, hand);
  const WeaponHandState* h = &ps->hands[hand];
  // A hand waits while either timer is running, except in the move its delay ended or once its
  // animation may be interrupted. So the code below can meet a state with time still left on it.
  if (!delayDone && (h->weaponTime != 0 || h->weaponDelay != 0) &&
      !PM_Weapon_IsAnimInterruptible(ps, hand, pm->gameModule)) {
    return;
  }
  // Read before PM_Weapon_FinishState, which can overwrite the state; the end-of-fire event below
  // depends on what the hand was doing on entry.
  const bool wasFiring = WS_Firing(h->weaponState);
  // A delay that ran out in a reload was its add point, not a shot: a reload ending in the
  // same move must not fire a round without the trigger.
  const bool reloadDelay = delayDone && WS_Reloading(h->weaponState);
  if (PM_Weapon_FinishState(pm, pml, delayDone, hand)) return;
  if (reloadDelay) delayDone = 0;
  // Tested after finishing the state, because a completed weapon change may have left the player
  // with nothing in hand.
  if (ps->weapon == 0) {
    ps->hands[hand].weaponState = WEAPON_READY;
    return;
  }
  if (delayDone && PM_Weapon_GrenadePrimaryHeld(pm)) {
    // Puts the delay back to 1 ms so that it runs out again in a following move and this test is
    // repeated for as long as the grenade is held. It is always written to the first hand.
    ps->hands[0].weaponDelay = 1;
    if (BG_GetWeaponPlayerAnimType(ps->weapon, BG_AltMode(ps)) != 9 &&
        BG_GetWeaponPlayerAnimType(ps->offHandWeapon, false) == 7) {
      BG_AnimScriptEvent(ps, ANIM_EVENT_PREPARE_GRENADE, false, false, &pml->seed);
    }
    return;
  }
  // Riot shields leave here too, so they never reach the normal firing path.
  if ((ps->moveFlags & (PMF_FROZEN | PMF_NO_FIRE)) || !BG_MantleAllowsWeapon(ps) ||
      BG_GetWeaponType(ps->weapon, BG_AltMode(ps)) == WEAPTYPE_RIOTSHIELD) {
    return;
  }
  PM_Weapon_DoubleBarrel(pm, delayDone, &pml->seed);
  if (PM_Weapon_ShouldFire(pm, delayDone, hand, true, true)) {
    // The end event is sent when a hand that entered this step firing does not fire again. The
    // earlier returns skip it.
    PM_Weapon_Fire(pm, delayDone, &pml->seed, hand);
  } else if (wasFiring) {
    PM_AddEvent(EV_FIRE_WEAPON_END, 0, ps);
  }
}

// Returns 1 when the hand is done for this move and 0 when the caller may go on to test for a
// shot. States not listed fall through to that test.
int PM_Weapon_FinishState(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone, int hand) {
  PlayerState* ps = PS(pm);
  WeaponHandState* h = &ps->hands[hand];
  switch (h->weaponState) {
    case WEAPON_RAISING:
    case WEAPON_RAISING_ALTSWITCH:
      // Time can still be left when the raise became interruptible. Returning 0 then lets a shot
      // break into the raise without first passing through ready.
      if (h->weaponTime > 0) return 0;
      // The first hand completes the raise for both, so the second must not do it again.
      if (hand == 1) return 1;
      ps->hands[0].weaponState = WEAPON_READY;
      ps->hands[1].weaponState = WEAPON_READY;
      ps->weapFlags &= ~WEAPFLAG_QUICK_SWAP;
      PM_SetWeaponAnimBothHands(ps, ANIM_IDLE);
      return 1;
    case WEAPON_DROPPING:
    case WEAPON_DROPPING_QUICK:
    case WEAPON_DROPPING_ALT:
      // One change covers both hands, so the second hand merely waits.
      if (hand == 0) PM_FinishWeaponChange(pm, h->weaponState, &pml->seed, false, false, true);
      return 1;
    case WEAPON_RELOADING:
    case WEAPON_RELOADING_INTERRUPT:
      return PM_Weapon_ReloadStep(pm, delayDone, hand);
    case WEAPON_RELOAD_START:
    case WEAPON_RELOAD_START_INTERRUPT:
      PM_Weapon_ReloadStartStep(pm, delayDone, hand);
      return 1;
    case WEAPON_RELOAD_END:
      h->weaponState = WEAPON_READY;
      PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
      // With the trigger held, a shot can follow in the same move the reload ends; otherwise the
      // hand rests until the next one.
      return PM_Weapon_ShouldFire(pm, delayDone, hand, false, false) ? 0 : 1;
    case WEAPON_MELEE_CHARGE:
      PM_Weapon_MeleeChargeEnd(pm, hand);
      return 1;
    case WEAPON_MELEE_FIRE:
      PM_Weapon_MeleeEnd(pm, hand);
      return 1;
    case WEAPON_MELEE_END:
    case WEAPON_OFFHAND_END:
    case WEAPON_FORCED_LOWER_END:
    case WEAPON_RIOTSHIELD_END:
    case WEAPON_INSPECTING:
    case WEAPON_SPRINT_DROP:
      PM_Weapon_Idle(pm, hand);
      return 1;
    case WEAPON_OFFHAND_INIT:
    case WEAPON_OFFHAND_PREPARE:
    case WEAPON_OFFHAND_START:
    case WEAPON_OFFHAND:
    case WEAPON_OFFHAND_SWITCH:
    case WEAPON_OFFHAND_DETONATE:
      // Off-hand actions belong to the first hand; the second does nothing meanwhile.
      if (hand == 1) return 1;
      return PM_Weapon_OffHandFinishState(pm, pml, delayDone);
    case WEAPON_OFFHAND_HOLD:
      if (hand == 1) return 1;
      // The hold lasts while grenadeTimeLeft is not negative and there is either an off-hand
      // weapon or time on the hand. Once that fails, the action is ended.
      if (ps->grenadeTimeLeft >= 0 && (ps->offHandWeapon != 0 || h->weaponTime != 0)) return 1;
      PM_Weapon_OffHandEnd(pm, ps);
      return 1;
    case WEAPON_DETONATING:
      PM_Weapon_DetonateEnd(pm, delayDone);
      return 1;
    case WEAPON_SPRINT_RAISE:
      // The loop states carry no time of their own, so they are looked at again each move until a
      // check moves the hand out of them.
      SetHand(ps, hand, WEAPON_SPRINT_LOOP, 0, 0);
      PM_SetWeaponAnim(ps, hand, ANIM_SPRINT_LOOP);
      return 1;
    case WEAPON_SPRINT_LOOP:
      // Sprinting blocks firing except with the ball carrier perk, where 0 lets the fire test run.
      return BG_HasPerk(ps, PERK_BALLCARRIER) ? 0 : 1;
    case WEAPON_FORCED_LOWER_START:
      SetHand(ps, hand, WEAPON_FORCED_LOWER_LOOP, 0, 0);
      PM_SetWeaponAnim(ps, hand, ANIM_LOWERED_LOOP);
      return 1;
    case WEAPON_FORCED_LOWER_LOOP:
      // Firing is blocked here; PM_Weapon_CheckForcedLower starts the raise once the lowering
      // period is over.
      return 1;
    case WEAPON_STANCE_CHANGE_A:
    case WEAPON_STANCE_CHANGE_B:
      // An interruptible animation does not shorten a stance change: the time must be exactly 0
      // before the hand becomes ready.
      if (h->weaponTime != 0) return 1;
      h->weaponState = WEAPON_READY;
      PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
      return 1;
    case WEAPON_MANTLE_A:
    case WEAPON_MANTLE_B:
      return PM_Weapon_FinishMantle(pm, hand);
    case WEAPON_RIOTSHIELD_PREPARE:
      PM_Weapon_RiotShieldPrepareDone(pm);
      return 1;
    case WEAPON_RIOTSHIELD_HOLD:
      PM_Weapon_RiotShieldHold(pm, &pml->seed);
      return 1;
    case WEAPON_RIOTSHIELD_START:
      PM_Weapon_RiotShieldDeploy(pm);
      return 1;
    default:
      return 0;
  }
}

// ---- sprint ----

int32_t PM_Weapon_SprintOutTimeScaled(const PlayerState* ps) {
  // Both the drop timer and the interruptible reference come from here, so the perk shortens them
  // alike. At a setting of 0.5, a 400 ms drop takes 200.
  const int32_t time = BG_GetWeaponSprintOutTime(ps->weapon, BG_AltMode(ps), BG_Akimbo(ps));
  if (!BG_HasPerk(ps, PERK_FASTSPRINTRECOVERY)) return time;
  return BG_FloatToInt(static_cast<float>(time) *
                       BG_PerkSettingFloat(PERK_SETTING_FASTSPRINTRECOVERY, 0.6f));
}

void PM_Weapon_SprintRaise(PlayerState* ps, int hand) {
  SetHand(ps, hand, WEAPON_SPRINT_RAISE,
          BG_GetWeaponSprintInTime(ps->weapon, BG_AltMode(ps), BG_Akimbo(ps)), 0);
  PM_SetWeaponAnim(ps, hand, ANIM_SPRINT_IN);
}

void PM_Weapon_SprintDrop(PlayerState* ps, int hand) {
  uint32_t anim = ANIM_SPRINT_OUT;
  // Leaving a sprint that was still being raised uses its own animation if the weapon has one. The
  // state must be read before SetHand overwrites it; the time is the same either way.
  if (ps->hands[hand].weaponState == WEAPON_SPRINT_RAISE &&
      BG_WeaponAnimExists(ps,
                          BG_GetWeaponAnimTableIndex(ps, ANIM_SPRINT_OUT_EARLY, ps->weapon,
                                                     BG_AltMode(ps), hand, true),
                          hand, true)) {
    anim = ANIM_SPRINT_OUT_EARLY;
  }
  SetHand(ps, hand, WEAPON_SPRINT_DROP, PM_Weapon_SprintOutTimeScaled(ps), 0);
  PM_SetWeaponAnim(ps, hand, anim);
}

void PM_Weapon_CheckSprint(PlayerMoveState* pm) {
  PlayerState* ps = PS(pm);
  if (pm->cmd.weapon == 0) return;
  // Once the first hand's animation is interruptible, all the busy tests are waived, including
  // those for the second hand. Otherwise either hand firing or in melee is enough to postpone the
  // sprint.
  if (!PM_Weapon_IsAnimInterruptible(ps, 0, pm->gameModule)) {
    for (const WeaponHandState& h : ps->hands) {
      if (WS_In(h.weaponState, WEAPON_FIRING, WEAPON_RECHAMBERING) || WS_Melee(h.weaponState)) {
        return;
      }
    }
    const uint32_t s0 = ps->hands[0].weaponState;
    if (WS_Changing(s0) || WS_In(s0, WEAPON_MELEE_CHARGE, WEAPON_OFFHAND_END) ||
        WS_StanceChange(s0) || WS_RiotShield(s0)) {
      return;
    }
  }
  if (PM_Mantling(ps)) return;
  const int hands = PM_Weapon_HandCount(ps);
  for (int hand = 0; hand < hands; ++hand) {
    const uint32_t s = ps->hands[hand].weaponState;
    if (PM_Sprinting(ps) && !WS_Sprint(s)) {
      PM_Weapon_SprintRaise(ps, hand);
    } else if (!PM_Sprinting(ps) && (s == WEAPON_SPRINT_RAISE || s == WEAPON_SPRINT_LOOP)) {
      PM_Weapon_SprintDrop(ps, hand);
    }
  }
}

// ---- forced lowering, night vision, inspection ----

void PM_Weapon_CheckForcedLower(PlayerMoveState* pm, uint32_t* seed) {
  // Moves the hands down while forcedLowerUntil lies ahead and up again afterwards. The end is
  // inclusive: with a value of 5000 the weapon stays down at server time 5000 and begins to rise
  // at 5001.
  PlayerState* ps = PS(pm);
  if (pm->cmd.weapon == 0) return;
  const uint32_t s0 = ps->hands[0].weaponState;
  if (WS_Changing(s0) || WS_Offhand(s0) || WS_StanceChange(s0) || WS_RiotShield(s0) ||
      (ps->weapFlags & WEAPFLAG_FIRE_BLOCKED)) {
    return;
  }
  // The rising state does not count as lowered, so a new lowering period can start in the middle
  // of a raise.
  const bool lowered = s0 == WEAPON_FORCED_LOWER_START || s0 == WEAPON_FORCED_LOWER_LOOP;
  const int hands = PM_Weapon_HandCount(ps);
  if (ps->forcedLowerUntil >= pm->cmd.serverTime) {
    // Already down or on the way: returning keeps the timer and animation from starting over each
    // move.
    if (lowered) return;
    const int32_t time = BG_GetWeaponForcedLowerTime(ps->weapon, BG_AltMode(ps), BG_Akimbo(ps));
    for (int hand = 0; hand < hands; ++hand) SetHand(ps, hand, WEAPON_FORCED_LOWER_START, time, 0);
    PM_SetWeaponAnimBothHands(ps, ANIM_FORCED_LOWER);
    BG_AnimScriptEvent(ps, ANIM_EVENT_FLINCH, false, false, seed);
  } else if (lowered) {
    const int32_t time = BG_GetWeaponForcedRaiseTime(ps->weapon, BG_AltMode(ps), BG_Akimbo(ps));
    for (int hand = 0; hand < hands; ++hand) SetHand(ps, hand, WEAPON_FORCED_LOWER_END, time, 0);
    PM_SetWeaponAnimBothHands(ps, ANIM_FORCED_RAISE);
  }
}

void PM_Weapon_ToggleNightVision(PlayerMoveState* pm) {
  PlayerState* ps = PS(pm);
  if (!PM_Pressed(pm, BUTTON_NIGHT_VISION)) return;
  ps->weapFlags ^= WEAPFLAG_NIGHT_VISION;
  // Chosen after the flip, so the event matches the new setting.
  PM_AddEvent((ps->weapFlags & WEAPFLAG_NIGHT_VISION) ? EV_NIGHTVISION_WEAR : EV_NIGHTVISION_REMOVE,
              0, ps);
}

static bool PM_Weapon_InspectBlocked(const PlayerMoveState* pm) {
  return (pm->ps->moveFlags & MOVE_FLAGS_NO_INSPECT) || (pm->cmd.buttons & BUTTONS_NO_INSPECT);
}

// First cancels a running inspection, then handles a new request. Cancelling through
// PM_Weapon_Idle also clears the request flag, so one cannot start again in the same move.
void PM_Weapon_CheckInspect(PlayerMoveState* pm) {
  PlayerState* ps = PS(pm);
  const uint32_t s0 = ps->hands[0].weaponState;
  if (s0 == WEAPON_INSPECTING) {
    if (PM_Weapon_InspectBlocked(pm)) {
      PM_Weapon_Idle(pm, 0);
      return;
    }
    if (PM_Prone(ps)) {
      PM_Weapon_Idle(pm, 0);
      // Overrides the idle animation that PM_Weapon_Idle has just written, and covers both hands.
      PM_SetWeaponAnimBothHands(ps, ANIM_IDLE_EXPLICIT);
      return;
    }
  }
  if (!(ps->weapFlags & WEAPFLAG_INSPECT_REQUESTED)) return;
  // The request is used up even if it is refused below, so an inspection never starts late, after
  // a reload or sprint has ended.
  ps->weapFlags &= ~WEAPFLAG_INSPECT_REQUESTED;
  const bool busy0 = WS_Firing(s0) || WS_Reloading(s0) || WS_Changing(s0) ||
                     s0 == WEAPON_RECHAMBERING || WS_In(s0, WEAPON_MELEE_CHARGE, WEAPON_OFFHAND_END) ||
                     WS_Sprint(s0) || WS_StanceChange(s0) || s0 == WEAPON_INSPECTING;
  if (pm->cmd.weapon == 0 || busy0 || WS_Firing(ps->hands[1].weaponState) ||
      PM_Weapon_InspectBlocked(pm) || PM_Prone(ps)) {
    return;
  }
  SetHand(ps, 0, WEAPON_INSPECTING, BG_GetWeaponInspectTime(ps->weapon, BG_AltMode(ps)), 0);
  PM_SetWeaponAnim(ps, 0, ANIM_INSPECT);
}

// ---- stance changes and mantles ----

bool PM_Weapon_ReadyForStanceChange(PlayerMoveState* pm) {
  // Not a pure query: when neither hand is busy but at least one is outside the calm states, it
  // resets the first hand to idle before returning true. Two calm hands are left untouched.
  const PlayerState* ps = PS(pm);
  const auto calm = [](uint32_t s) { return s <= WEAPON_DROPPING_ALT || WS_In(s, 8, 13); };
  const uint32_t s0 = ps->hands[0].weaponState, s1 = ps->hands[1].weaponState;
  if (calm(s0)) {
    if (calm(s1)) return true;
    if (WS_Busy(s1)) return false;
  } else if (WS_Busy(s0) || WS_Busy(s1)) {
    return false;
  }
  PM_Weapon_Idle(pm, 0);
  return true;
}

void PM_Weapon_MantleLower(PlayerState* ps, int32_t time, uint32_t anim) {
  const int hands = PM_Weapon_HandCount(ps);
  // Borrows the quick-drop state, so when the time runs out the first hand goes through
  // PM_FinishWeaponChange as for any other drop.
  for (int hand = 0; hand < hands; ++hand) SetHand(ps, hand, WEAPON_DROPPING_QUICK, time, 0);
  PM_SetWeaponAnimBothHands(ps, anim);
}

bool PM_Weapon_MantleBlendDone(PlayerMoveState* pm, int hand) {
  const PlayerState* ps = PS(pm);
  const uint32_t n = PM_WeaponAnimNumber(ps, hand);
  // With no mantle animation playing there is nothing to wait for, so this counts as done, while a
  // missing animation below counts as not done.
  if (!WS_In(n, ANIM_MANTLE_FIRST, ANIM_MANTLE_LAST)) return true;
  const bool alt = BG_AltMode(ps);
  const int index = BG_GetWeaponAnimTableIndex(ps, n, ps->weapon, alt, hand, true);
  const XAnim* anim = BG_GetPlayerWeaponAnim(ps, hand, alt, index, true);
  if (!anim) return false;
  float fraction = BG_AnimBlendValue(anim);
  // The "start blend" note is the fallback when the animation gives no blend value. A fraction of
  // 0.75 in an 800 ms mantle means done from 600 ms on.
  if (fraction < 0.0f) fraction = BG_AnimNoteFraction(anim, "start blend");
  if (fraction < 0.0f) return false;
  return static_cast<float>(BG_GetMantleElapsed(pm)) >=
         static_cast<float>(BG_GetMantleDuration(ps)) * fraction;
}

// When time is up, the hand goes to idle or into the sprint. Before that it can switch animation
// early and returns 0, leaving the decision on firing to the caller.
int PM_Weapon_FinishMantle(PlayerMoveState* pm, int hand) {
  PlayerState* ps = PS(pm);
  if (ps->hands[hand].weaponTime < 1) {
    if (!PM_Sprinting(ps)) {
      PM_Weapon_Idle(pm, hand);
    } else if (PM_WeaponAnimNumber(ps, hand) != ANIM_SPRINT_LOOP) {
      PM_Weapon_SprintRaise(ps, hand);
    } else {
      // The early switch below has already started the sprint loop, so the sprint-in animation is
      // skipped and the loop isn't restarted.
      SetHand(ps, hand, WEAPON_SPRINT_LOOP, 0, 0);
    }
    return 1;
  }
  const uint32_t n = PM_WeaponAnimNumber(ps, hand);
  if (WS_In(n, ANIM_MANTLE_FIRST, ANIM_MANTLE_LAST) && PM_Weapon_MantleBlendDone(pm, hand)) {
    // Happens once per mantle, since the new number lies outside the mantle range.
    PM_SetWeaponAnim(ps, hand, PM_Sprinting(ps) ? ANIM_SPRINT_LOOP : ANIM_IDLE_EXPLICIT);
  }
  return 0;
}

// The recovery never exceeds 350 ms: a quick raise of 500 gives 350, one of 200 stays 200.
int32_t PM_Weapon_MeleeRecoveryTime(const PlayerState* ps) {
  const int32_t t = BG_GetWeaponQuickRaiseTime(ps->weapon, BG_AltMode(ps), BG_Akimbo(ps));
  return t < MELEE_RECOVERY_MAX ? t : MELEE_RECOVERY_MAX;
}

// ---- mounted turrets ----

void PM_Weapon_TurretFire(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = PS(pm);
  // Runs in the client game module alone, and just for commands newer than the last one handled.
  // Running the same command again neither counts the timer down twice nor repeats the shot.
  if (pm->gameModule != GAME_MODULE_CGAME || pm->cmd.serverTime <= pm->lastTurretCommandTime) {
    return;
  }
  pm->lastTurretCommandTime = pm->cmd.serverTime;
  // Counted down before the turret is looked up, so the cooldown goes on even when one of the
  // returns below is taken.
  if (pm->turretFireTimer > 0) pm->turretFireTimer -= pml->msec;
  int entityNum;
  const EntityState* turret;
  if (ps->eFlags & EF_TURRET) {
    entityNum = ps->usedEntityNum;
    if (entityNum == BG_ENTITY_NONE) return;
    turret = BG_GetEntityState(pm->gameModule, entityNum);
    if (!turret || turret->eType != ET_TURRET || (turret->eFlags & ET_FLAG_FIRE_DISABLED)) return;
  } else if (ps->statusFlags & PSF_MOUNTED_SIGHTS) {
    entityNum = BG_GetMountedSightsEntity(ps);
    if (entityNum == BG_ENTITY_NONE) return;
    turret = BG_GetEntityState(pm->gameModule, entityNum);
    if (!turret) return;
    // Mounted sights may sit on an entity that is no turret; the disabled flag is read for turrets
    // alone. The branch above insists on a turret.
    if (turret->eType == ET_TURRET && (turret->eFlags & ET_FLAG_FIRE_DISABLED)) return;
  } else {
    return;
  }
  // The timer and state are passed by pointer and live in the move state, so they carry over
  // between commands.
  if (BG_TurretFireRule(ps, turret, pm->cmd.buttons, pm->cmd.serverTime, &pm->turretFireTimer,
                        &pm->turretFireState)) {
    PM_AddEvent(EV_SV_FIRE_TURRET, static_cast<uint32_t>(entityNum), ps);
  }
}

// ---- small queries ----

uint8_t BG_GetWeaponItemFlag(WeaponValue weapon, const PlayerState* ps) {
  // A weapon without a record yields 0, the same as a record whose flag is 0.
  const PlayerWeaponRecord* r = BG_GetPlayerWeaponState(ps, weapon);
  return r ? r->itemFlag : 0;
}

void BG_ClearCmdTarget(UserCmd* cmd) {
  cmd->meleeChargeEnt = BG_ENTITY_NONE;
  cmd->meleeChargeDist = 0;
}

void BG_SetCmdTarget(const CmdTarget* source, UserCmd* cmd) {
  cmd->meleeChargeEnt = source->entityNum;
  cmd->meleeChargeDist = source->value;
}

// An index past the end yields an empty string rather than a read beyond the table; being
// unsigned, a negative value converted to it fails the same test.
const char* BG_GetWeaponClassName(uint32_t index) {
  return index < WEAPCLASS_COUNT ? g_weaponClassNames[index] : "";
}

const char* BG_GetWeaponStatLevelNameByIndex(uint32_t index) {
  return index < WEAPSTATLEVEL_COUNT ? g_weaponStatLevelNames[index] : "";
}

const char* BG_GetWeaponInventoryTypeName(uint32_t index) {
  if (index < WEAPINVENTORY_COUNT) return g_weaponInventoryTypeNames[index];
  // One index covers two name tables laid end to end, so the index equal to WEAPINVENTORY_COUNT
  // becomes 0, the first fire type name.
  index -= WEAPINVENTORY_COUNT;
  return index < WEAPON_FIRETYPE_COUNT ? g_weaponFireTypeNames[index] : "";
}

// Snipers read their own setting, so the two can be tuned apart.
float BG_QuickDrawScale(WeaponValue weapon, bool alt) {
  if (BG_GetWeaponClass(weapon, alt) == WEAPCLASS_SNIPER) {
    return BG_PerkSettingFloat(PERK_SETTING_QUICKDRAW_SNIPER, 1.25f);
  }
  return BG_PerkSettingFloat(PERK_SETTING_QUICKDRAW, 1.5f);
}

float BG_FastSnipeDivisor() {
  const float d = BG_PerkSettingFloat(PERK_SETTING_FASTSNIPE, 2.0f);
  // The floor keeps a zero or negative setting from reaching a division: 0 becomes 0.1, while 2.0
  // passes unchanged.
  return d < 0.1f ? 0.1f : d;
}
