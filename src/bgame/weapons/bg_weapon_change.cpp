/*
 * Takes a player from one weapon, or one mode of it, to the next in two halves. The begin half
 * plays the drop and sets the hand timers; the finish half takes the command's weapon and plays
 * the raise. A check on the player's state and command starts the drop, and finishes it early when
 * the command returns to the held weapon. The old weapon stays in ps->weapon until the finish, and
 * the dropping state and the quick-swap flag carry the speed of the change from one half to the
 * other.
 */
#include "bgame/weapons/bg_weapon_change.h"

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_local.h"

namespace {

// View animations of a change.
constexpr uint32_t ANIM_IDLE_EXPLICIT = 1;
constexpr uint32_t ANIM_DROP = 17;
constexpr uint32_t ANIM_RAISE = 18;
constexpr uint32_t ANIM_FIRST_RAISE = 19;
constexpr uint32_t ANIM_ALT_DROP = 25;
constexpr uint32_t ANIM_ALT_RAISE = 26;
constexpr uint32_t ANIM_QUICK_DROP = 27;
constexpr uint32_t ANIM_QUICK_RAISE = 28;
constexpr uint32_t ANIM_EMPTY_DROP = 29;
constexpr uint32_t ANIM_EMPTY_RAISE = 30;

constexpr int PLAYER_ANIM_TYPE_KILLSTREAK = 18;
// An alternate switch keeps at least this much of the spread.
constexpr float ALT_SWITCH_MIN_SPREAD = 128.0f;
constexpr float RAISE_SPREAD = 255.0f;

// The lookup returns a const record, but the record belongs to a player state the caller may
// write. The result can be null and has to be tested.
PlayerWeaponRecord* MutableRecord(PlayerState* ps, WeaponValue weapon) {
  return const_cast<PlayerWeaponRecord*>(BG_GetPlayerWeaponState(ps, weapon));
}

bool RequestsAltMode(const PlayerMoveState* pm) { return PM_Held(pm, BUTTON_ALT_MODE); }
// The perk does nothing by itself: the flag set when the drop begins must be up too. It stays up
// until the next change, so drop and raise are both halved.
bool QuickSwapHalves(const PlayerState* ps) {
  return BG_HasPerk(ps, PERK_QUICKSWAP) && (ps->weapFlags & WEAPFLAG_QUICK_SWAP);
}
// While this flag is up, a change begins as a quick one, and the finish plays a raise even when
// the weapon is the same as before.
bool FreshRaiseAsked(const PlayerState* ps) {
  return (ps->mantleState.mantleFlags & MANTLE_ENDED) != 0;
}
bool WeaponTakenByGame(const PlayerState* ps) {
  return (ps->weapFlags & WEAPFLAG_PUT_AWAY) || (ps->eFlags & EF_FORCE_STAND);
}

// The mode is kept twice: the flag is for the weapon in the hands, the record remembers it for
// when the weapon comes back. Both must change together, or the finish would see a mode switch
// nobody asked for.
void SetAltMode(PlayerState* ps, PlayerWeaponRecord* record, bool alt) {
  if (alt) {
    ps->weapFlags |= WEAPFLAG_ALT_MODE;
  } else {
    ps->weapFlags &= ~WEAPFLAG_ALT_MODE;
  }
  record->altMode = alt ? 1 : 0;
}

// Step 1 of the finish: the weapon the hands take, 0 when the command's may not be raised.
WeaponValue RaisableCommandWeapon(const PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  // Reads the command of the present move, not the weapon named when the drop began, so a
  // selection changed during the drop still counts.
  const WeaponValue w = pm->cmd.weapon;
  if ((ps->moveFlags & PMF_LADDER) || PM_Mantling(ps) || WeaponTakenByGame(ps)) return 0;
  if (!BG_PlayerHasWeapon(ps, w) || BG_GetWeaponIndex(w) >= BG_GetNumWeapons()) return 0;
  return w;
}

// The drop time of the held weapon for a hand.
int32_t DropTime(const PlayerState* ps, int hand, bool isAlt, bool quick) {
  const WeaponValue w = ps->weapon;
  const bool alt = BG_AltMode(ps), akimbo = BG_Akimbo(ps);
  // The order matters: an alternate switch ignores an empty clip, and an empty clip wins over a
  // quick drop. Each hand looks at its own clip, so two hands can get different times.
  if (isAlt) return BG_GetWeaponAltDropTime(w, alt, akimbo);
  if (PM_Weapon_HandClip(ps, hand) == 0) return BG_GetWeaponEmptyDropTime(w, alt, akimbo);
  return quick ? BG_GetWeaponQuickDropTime(w, alt, akimbo) : BG_GetWeaponDropTime(w, alt, akimbo);
}

}  // namespace

bool BG_WeaponHasNoEmptyRaise(WeaponValue weapon, bool alt) {
  return BG_Flag(weapon, alt, WEAPON_KEY_NO_EMPTY_RAISE);
}

bool PM_Weapon_IsQuickSwap(const PlayerState* ps, WeaponValue oldWeapon, WeaponValue newWeapon,
                           bool isAlt) {
  if (isAlt || oldWeapon == 0 || newWeapon == 0) return false;
  const uint32_t a = BG_GetWeaponInventoryType(oldWeapon, BG_AltMode(ps));
  const uint32_t b = BG_GetWeaponInventoryType(newWeapon, false);
  if (a == WEAPINVENTORY_PRIMARY && b == WEAPINVENTORY_PRIMARY) return true;
  // Primary to primary has already passed. A swap between a primary and an alternate-inventory
  // weapon is quick only when the last change was not: the first sets the flag, the next clears it
  // and takes full time, and the one after is quick again.
  if (ps->weapFlags & WEAPFLAG_QUICK_SWAP) return false;
  return (a == WEAPINVENTORY_PRIMARY && b == WEAPINVENTORY_ALTMODE) ||
         (a == WEAPINVENTORY_ALTMODE && b == WEAPINVENTORY_PRIMARY);
}

int PM_Weapon_CanChange(PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  const WeaponHandState* h = &ps->hands[0];
  const uint32_t s = h->weaponState;
  // An interruptible animation lifts only this first bar. A melee with time left is still refused
  // by the last line.
  if (!PM_Weapon_IsAnimInterruptible(ps, 0, pm->gameModule) &&
      (WS_Melee(s) || WS_Offhand(s) || WS_StanceChange(s) || WS_RiotShield(s))) {
    return 0;
  }
  if (PM_Mantling(ps)) return 0;
  if (h->weaponTime == 0) return 1;
  // These states let a change cut in while their timer still runs.
  if (WS_In(s, WEAPON_RECHAMBERING, WEAPON_RELOAD_END)) return 1;
  // In the remaining states, time left is no bar by itself; only firing, melee or a pending delay
  // is.
  return !WS_Firing(s) && !WS_Melee(s) && h->weaponDelay == 0;
}

void PM_Weapon_CheckForChangeWeapon(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t* seed) {
  PlayerState* ps = pm->ps;
  const WeaponValue w = ps->weapon;
  const bool alt = BG_AltMode(ps);
  // The button asks for a mode only a weapon with an alternate mode has: held on any other
  // weapon it would put the weapon down and up again for as long as it is held.
  bool toggle = RequestsAltMode(pm) != alt && BG_WeaponHasAltMode(w);
  // Leaving the alternate mode during a reload is done on the spot for weapons with this flag,
  // without a drop and raise that would break off the reload. Clearing the toggle keeps the code
  // below from starting a switch as well.
  if (toggle && alt && BG_Flag(w, alt, WEAPON_KEY_ALT_MODE_RELOAD) &&
      (WS_Reloading(ps->hands[0].weaponState) || WS_Reloading(ps->hands[1].weaponState))) {
    ps->weapFlags &= ~WEAPFLAG_ALT_MODE;
    if (PlayerWeaponRecord* r = MutableRecord(ps, w)) r->altMode = 0;
    toggle = false;
  }
  // Comes before PM_Weapon_CanChange, which refuses every change during a mantle. The time test
  // holds only for the move in which the mantle began: a start at 1000 and a move of 50 match a
  // command time of 1050.
  if (w != 0 && !BG_MantleAllowsWeapon(ps) &&
      ps->mantleState.mantleStartTime + pml->msec == pm->cmd.serverTime) {
    PM_BeginWeaponChange(pm, 0, false, true, seed);
    return;
  }
  if (!PM_Weapon_CanChange(pm)) return;
  // On a ladder the hands are emptied, and the return keeps any selection from being taken up
  // until the player is off it.
  if (ps->moveFlags & PMF_LADDER) {
    if (w != 0) PM_BeginWeaponChange(pm, 0, false, true, seed);
    return;
  }
  if (WeaponTakenByGame(ps)) {
    if (w != 0) PM_BeginWeaponChange(pm, 0, false, false, seed);
    return;
  }
  const WeaponValue selected = pm->cmd.weapon;
  // A held or frozen player keeps the weapon in hand, but one with empty hands may still take a
  // weapon.
  const bool held = (ps->moveFlags & (PMF_HELD | PMF_FROZEN)) && w != 0;
  // A selection of 0 is a valid request to put the weapon away; a weapon the player does not own
  // is ignored.
  if ((selected != w || toggle) && !held &&
      (selected == 0 || BG_PlayerHasWeapon(ps, selected))) {
    PM_BeginWeaponChange(pm, selected, toggle, FreshRaiseAsked(ps), seed);
    return;
  }
  // The selection went back to the weapon being dropped, so the drop is called off now. A weapon
  // raised before returns straight to ready, unless a mantle has just ended.
  if (w == selected && WS_Dropping(ps->hands[0].weaponState)) {
    PM_FinishWeaponChange(pm, ps->hands[0].weaponState, seed, false, true, true);
    BG_AnimEndTorsoOnEvent(ps, ANIM_TORSO_END_WEAPON_CHANGE);
    return;
  }
  // Covers a held weapon that has been taken from the player: it is put away though the command
  // may still name it.
  if (w != 0 && !BG_PlayerHasWeapon(ps, w)) PM_BeginWeaponChange(pm, 0, false, false, seed);
}

void PM_BeginWeaponChange(PlayerMoveState* pm, WeaponValue newWeapon, bool altSwitch, bool quick,
                          uint32_t* seed) {
  PlayerState* ps = pm->ps;
  WeaponHandState* h0 = &ps->hands[0];
  const bool wantAlt = RequestsAltMode(pm);
  // Step 1.
  if (newWeapon != 0 && !BG_PlayerHasWeapon(ps, newWeapon)) return;
  // The command names the new weapon in every move of the drop. Starting again each time would
  // reset the timer and the drop would not end.
  if (WS_Dropping(h0->weaponState)) return;
  if (BG_Flag(newWeapon, wantAlt, WEAPON_KEY_UNSELECTABLE_WHEN_EMPTY) &&
      BG_GetTotalAmmo(ps, newWeapon, wantAlt) == 0) {
    return;
  }
  // A raise of this same weapon is under way and is left to run out.
  if (WS_Raising(h0->weaponState) && h0->weaponTime >= 1 && ps->weapon == newWeapon) return;
  // Steps 2 to 5.
  altSwitch = altSwitch && BG_WeaponHasAltMode(newWeapon);
  // Has to come before dropState is chosen, because that state is how the finish learns that the
  // raise is to be quick.
  if (BG_GetWeaponClass(newWeapon, wantAlt) == WEAPCLASS_PISTOL) quick = true;
  if (WS_Reloading(h0->weaponState)) PM_AddEvent(EV_STOP_WEAPON_SOUND, h0->weaponState, ps);
  BG_AnimSetCondition(ps, ANIM_COND_NEXTWEAPON,
                      static_cast<uint32_t>(BG_GetWeaponPlayerAnimType(newWeapon, wantAlt)));
  BG_AnimSetCondition(ps, ANIM_COND_NEXTWEAPON_AKIMBO, BG_PlayerWeaponDualWield(ps, newWeapon));
  for (WeaponHandState& h : ps->hands) {
    h.weaponDelay = 0;
    if (altSwitch) h.weaponShotCount = 0;
  }
  const uint32_t dropState = quick ? WEAPON_DROPPING_QUICK : WEAPON_DROPPING;
  const WeaponValue oldWeapon = ps->weapon;
  // Step 6: nothing in the hands to put away (or a cooking grenade): the raise comes next move.
  if (oldWeapon == 0 || !BG_PlayerHasWeapon(ps, oldWeapon) || ps->grenadeTimeLeft > 0) {
    const int hands = ps->dualWield ? 2 : 1;
    for (int hand = 0; hand < hands; ++hand) {
      ps->hands[hand].weaponTime = 0;
      ps->hands[hand].weaponState = dropState;
    }
    ps->grenadeTimeLeft = 0;
    PM_SetProneBlocked(ps);
    return;
  }
  // Steps 7 and 8.
  const bool isAlt = altSwitch && BG_GetWeaponIndex(newWeapon) == BG_GetWeaponIndex(oldWeapon);
  ps->grenadeTimeLeft = 0;
  PM_AddEvent(EV_WEAPON_SWITCH_STARTED, newWeapon, ps);
  const int hands = PM_Weapon_HandCount(ps);
  if (isAlt) {
    PM_AddEvent(EV_WEAPON_ALT, 0, ps);
    PM_SetWeaponAnimBothHands(ps, ANIM_ALT_DROP);
    h0->weaponState = WEAPON_DROPPING_ALT;
  } else {
    // The end of firing must be reported before the state is overwritten below.
    if (h0->weaponState == WEAPON_FIRING) PM_AddEvent(EV_FIRE_WEAPON_END, 0, ps);
    PM_AddEvent(EV_PUTAWAY_WEAPON, 0, ps);
    for (int hand = 0; hand < hands; ++hand) {
      // An empty clip wins over quick, as in DropTime, so the animation and the timer belong to
      // the same drop.
      const bool empty = PM_Weapon_HandClip(ps, hand) == 0;
      PM_SetWeaponAnim(ps, hand, empty ? ANIM_EMPTY_DROP : quick ? ANIM_QUICK_DROP : ANIM_DROP);
    }
    if (!PM_Mantling(ps)) {
      BG_AnimUpdateConditions(pm);
      // A change to a killstreak plays its own event, and a change from one to an ordinary weapon
      // plays no drop event.
      if (BG_GetWeaponPlayerAnimType(newWeapon, wantAlt) == PLAYER_ANIM_TYPE_KILLSTREAK) {
        BG_AnimScriptEvent(ps, ANIM_EVENT_KILLSTREAK_ACTIVATION, false, false, seed);
      } else if (BG_GetWeaponPlayerAnimType(oldWeapon, BG_AltMode(ps)) !=
                 PLAYER_ANIM_TYPE_KILLSTREAK) {
        BG_AnimScriptEvent(ps, ANIM_EVENT_DROPWEAPON, false, false, seed);
      }
    }
    h0->weaponState = dropState;
  }
  // Steps 9 to 11.
  if (PM_Weapon_IsQuickSwap(ps, oldWeapon, newWeapon, isAlt)) {
    ps->weapFlags |= WEAPFLAG_QUICK_SWAP;
  } else {
    ps->weapFlags &= ~WEAPFLAG_QUICK_SWAP;
  }
  // Both branches above set only the first hand's state, so the second copies it here.
  if (ps->dualWield) ps->hands[1].weaponState = h0->weaponState;
  PM_SetProneBlocked(ps);
  for (int hand = 0; hand < hands; ++hand) {
    int32_t time = DropTime(ps, hand, isAlt, quick);
    // Reads the flag set just above, so the flag must be settled first. With the perk a quick swap
    // turns 500 into 250.
    if (QuickSwapHalves(ps)) time /= 2;
    ps->hands[hand].weaponTime = time;
  }
}

// Runs the raise half. The old state tells a quick drop from a plain one. With raise false the
// weapon changes without timers or animation, except that a mode switch still plays. Immediate
// sets the spread to 0 and uses the plain raising state for a mode switch too.
void PM_FinishWeaponChange(PlayerMoveState* pm, uint32_t oldState, uint32_t* seed,
                           bool forceQuick, bool immediate, bool raise) {
  PlayerState* ps = pm->ps;
  // Weapon and mode are saved before they are overwritten, as the last call needs those that were
  // put away.
  const WeaponValue oldWeapon = ps->weapon;
  const bool oldAlt = BG_AltMode(ps);
  // Steps 1 to 4. Weapon 0 keeps its marks on the empty slot's record.
  const WeaponValue newWeapon = RaisableCommandWeapon(pm);
  ps->weapon = newWeapon;
  PlayerWeaponRecord* record =
      const_cast<PlayerWeaponRecord*>(BG_GetPlayerWeaponStateAnyIndex(ps, newWeapon));
  if (!record) return;
  ps->dualWield = record->dualWield;
  // Read before the mark is set, since it decides between the first raise and an ordinary one.
  const bool wasRaised = record->hasBeenRaised != 0;
  record->hasBeenRaised = 1;
  const bool changed = newWeapon != oldWeapon;
  const bool hasAlt = BG_WeaponHasAltMode(newWeapon);
  const bool altWanted = RequestsAltMode(pm) && hasAlt;
  const bool remembered = record->altMode != 0;
  // A mode switch needs the same weapon and a button that differs from the remembered mode.
  // Another weapon taken with the button held is no switch: it is raised in its alternate mode
  // directly.
  const bool isAlt = altWanted != remembered && !changed && hasAlt;
  BG_UpdatePlayerWeaponAnimTable(ps, pm->gameModule);
  // Step 5.
  const bool akimbo = BG_Akimbo(ps);
  int32_t time = 0;
  uint32_t anim = ANIM_IDLE_EXPLICIT;
  float spread = RAISE_SPREAD;
  if (isAlt) {
    // The time is read before the flag flips, so it is the one for the mode being left; moving the
    // flip up would change which time is used.
    time = BG_GetWeaponAltRaiseTime(newWeapon, BG_AltMode(ps), akimbo);
    anim = ANIM_ALT_RAISE;
    record->altMode ^= 1;
    ps->weapFlags ^= WEAPFLAG_ALT_MODE;
    // A spread of 200 stays 200 and one of 50 rises to 128, while other raises begin at the full
    // 255.
    spread = ps->aimSpreadScale > ALT_SWITCH_MIN_SPREAD ? ps->aimSpreadScale
                                                        : ALT_SWITCH_MIN_SPREAD;
  } else {
    SetAltMode(ps, record, remembered || altWanted);
    const bool alt = BG_AltMode(ps);
    if (raise) {
      // Only the first hand's clip is looked at. The same weapon gets its empty raise only after a
      // mantle, so a cancelled drop falls through to the case below.
      if (PM_Weapon_HandClip(ps, 0) == 0 && !BG_WeaponHasNoEmptyRaise(newWeapon, alt) &&
          (changed || FreshRaiseAsked(ps))) {
        anim = ANIM_EMPTY_RAISE;
        time = BG_GetWeaponEmptyRaiseTime(newWeapon, alt, akimbo);
      } else if (wasRaised || forceQuick) {
        if (!changed && !forceQuick && !FreshRaiseAsked(ps)) {
          // The same weapon again (a cancelled drop): no raise at all.
          for (WeaponHandState& h : ps->hands) {
            h.weaponState = WEAPON_READY;
            h.weaponTime = 0;
          }
          PM_SetWeaponAnimBothHands(ps, ANIM_IDLE_EXPLICIT);
          return;
        }
        // Matches the raise to the drop that went before it, or to the caller's wish for a quick
        // one.
        if (oldState == WEAPON_DROPPING_QUICK || forceQuick) {
          anim = ANIM_QUICK_RAISE;
          time = BG_GetWeaponQuickRaiseTime(newWeapon, alt, akimbo);
        } else {
          anim = ANIM_RAISE;
          time = BG_GetWeaponRaiseTime(newWeapon, alt, akimbo);
        }
      } else {
        anim = ANIM_FIRST_RAISE;
        time = BG_GetWeaponFirstRaiseTime(newWeapon, alt, akimbo);
      }
    }
  }
  if (isAlt || raise) {
    if (newWeapon != 0) {
      if (wasRaised || forceQuick) {
        PM_AddSecondaryEvent(EV_RAISE_WEAPON, 0, ps);
      } else {
        PM_AddEvent(EV_FIRST_RAISE_WEAPON, 0, ps);
      }
      BG_AnimScriptEvent(ps, ANIM_EVENT_RAISEWEAPON, false, false, seed);
    }
    // Steps 6 and 7.
    if (QuickSwapHalves(ps)) time /= 2;
    if (immediate) spread = 0.0f;
    const uint32_t state = isAlt && !immediate ? WEAPON_RAISING_ALTSWITCH : WEAPON_RAISING;
    ps->aimSpreadScale = spread;
    const int hands = PM_Weapon_HandCount(ps);
    for (int hand = 0; hand < hands; ++hand) {
      ps->hands[hand].weaponState = state;
      ps->hands[hand].weaponTime = time;
      PM_SetProneBlocked(ps);
      PM_SetWeaponAnim(ps, hand, anim);
    }
  }
  // Step 8.
  const bool alt = BG_AltMode(ps);
  const uint32_t type = static_cast<uint32_t>(BG_GetWeaponPlayerAnimType(newWeapon, alt));
  // Set even when no raise was played, so that the animation conditions follow the weapon and mode
  // now in the hands.
  BG_AnimSetCondition(ps, ANIM_COND_PLAYERANIMTYPE, type);
  BG_AnimSetCondition(ps, ANIM_COND_PLAYERANIMTYPEPRIMARY, type);
  BG_AnimSetCondition(ps, ANIM_COND_WEAPONCLASS, BG_GetWeaponClass(newWeapon, alt));
  PM_Weapon_DropEmptyClipOnly(ps, oldWeapon, oldAlt);
}

// Raises the weapon already in ps->weapon with no drop before it. It uses the ordinary raise time
// and leaves the raised mark, the mode and the spread as they are. With weapon index 0 only the
// animation table is updated.
void BG_StartCurrentWeapon(PlayerState* ps, uint8_t module) {
  BG_UpdatePlayerWeaponAnimTable(ps, module);
  const WeaponValue weapon = ps->weapon;
  if (BG_GetWeaponIndex(weapon) == 0) return;
  const int32_t time = BG_GetWeaponRaiseTime(weapon, BG_AltMode(ps), BG_Akimbo(ps));
  const int hands = PM_Weapon_HandCount(ps);
  for (int hand = 0; hand < hands; ++hand) {
    ps->hands[hand].weaponState = WEAPON_RAISING;
    ps->hands[hand].weaponTime = time;
    PM_SetWeaponAnim(ps, hand, ANIM_RAISE);
  }
}
