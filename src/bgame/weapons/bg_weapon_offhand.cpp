// Offhand items: selecting, priming, cooking, throwing and cancelling lethal and tactical items,
// throwing back a live grenade, a grenade going off in the hand, and detonating placed devices.
// All of it runs on hand 0.

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "core/platform/com_error.h"

namespace {

constexpr uint32_t ANIM_IDLE = 0;
constexpr uint32_t ANIM_IDLE_EXPLICIT = 1;
constexpr uint32_t ANIM_THROW = 2;
constexpr uint32_t ANIM_HOLD = 8;
constexpr uint32_t ANIM_THROW_START = 9;
constexpr uint32_t ANIM_HELD_RAISE = 18;
constexpr uint32_t ANIM_HELD_ALT_RAISE = 26;
constexpr uint32_t ANIM_PUT_AWAY = 27;
constexpr uint32_t ANIM_RAISE_AFTER = 28;
constexpr uint32_t ANIM_PREPARE = 38;
constexpr uint32_t ANIM_THROWBACK = 39;
constexpr uint32_t ANIM_DETONATE = 40;
constexpr uint32_t ANIM_SWITCH = 57;

// Stands in for the quick drop time when there is no primary weapon to put away.
constexpr int32_t NO_PRIMARY_PUT_AWAY_TIME = 100;
// Applied to offhand times under PERK_FASTOFFHAND: a time of 400 becomes about 260.
constexpr float FAST_OFFHAND_SCALE = 0.65f;
constexpr uint32_t BUTTONS_OFFHAND = BUTTON_LETHAL | BUTTON_TACTICAL;
constexpr int KIND_NONE = 0, KIND_LETHAL = 1, KIND_TACTICAL = 2;

// Makes a field key for BG_GetWeaponIntField from the field's byte offset in WeaponDef.
#define KEY(field) static_cast<int>(offsetof(WeaponDef, field))

// A non-zero hold time selects the cooking path: the item waits in the hand and passes through
// WEAPON_OFFHAND_START before its release.
bool Cookable(WeaponValue item) {
  return BG_GetWeaponIntField(item, false, WEAPON_KEY_COOK_HOLD_TIME) != 0;
}
bool HeldGrenade(const PlayerState* ps) { return ps->heldGrenadeEntity != BG_ENTITY_NONE; }
// The perk allows cancelling for every item, whatever the item's own flag says.
bool MayCancel(const PlayerState* ps, WeaponValue item) {
  return BG_Flag(item, false, WEAPON_KEY_CANCELABLE) || BG_HasPerk(ps, PERK_THROWBACK);
}
bool SelectionChanged(const PlayerMoveState* pm) {
  return pm->cmd.offHandWeapon != pm->oldcmd.offHandWeapon;
}
// With a mask of several buttons any one of them in each command is enough: lethal in the old
// command and tactical in the new one counts as held.
bool HeldInBoth(const PlayerMoveState* pm, uint32_t buttons) {
  return (pm->cmd.buttons & buttons) && (pm->oldcmd.buttons & buttons);
}
int32_t FastOffhand(const PlayerState* ps, int32_t time) {
  if (!BG_HasPerk(ps, PERK_FASTOFFHAND)) return time;
  return BG_FloatToInt(static_cast<float>(time) * FAST_OFFHAND_SCALE);
}

void SetHand0(PlayerState* ps, uint32_t state, int32_t time, int32_t delay) {
  ps->hands[0].weaponState = state;
  ps->hands[0].weaponTime = time;
  ps->hands[0].weaponDelay = delay;
}

// The throw of a cooked item: its start animation, then the release.
void ThrowStart(PlayerState* ps, WeaponValue item) {
  SetHand0(ps, WEAPON_OFFHAND_START, BG_GetWeaponOffhandStartTime(item, false), 0);
  ps->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE;
  PM_SetWeaponAnim(ps, 0, ANIM_THROW_START);
}

// The throw itself with the item's fire timing (shotCount of hand 0 or 0).
void Release(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t shotCount) {
  PlayerState* ps = pm->ps;
  const WeaponValue item = ps->offHandWeapon;
  int32_t time = 0, delay = 0;
  BG_GetWeaponFireTiming(item, false, false, shotCount, &time, &delay);
  // Time and delay are scaled alike, so the item leaves the hand at about the same fraction of the
  // animation.
  SetHand0(ps, WEAPON_OFFHAND, FastOffhand(ps, time), FastOffhand(ps, delay));
  ps->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE;
  // The throwback animation is used only if the player's animation table has it for this item;
  // otherwise the normal throw plays.
  const bool throwback =
      ps->throwbackWeapon != 0 &&
      BG_WeaponAnimExists(ps, BG_GetWeaponAnimTableIndex(ps, ANIM_THROWBACK, item, false, 0, true),
                          0, true);
  PM_SetWeaponAnim(ps, 0, throwback ? ANIM_THROWBACK : ANIM_THROW);
  PM_Weapon_PlayFireAnimEvent(ps, item, &pml->seed);
}

const char* ItemName(WeaponValue item, char* out, int outSize) {
  return BG_GetWeaponName(item, out, outSize);
}

// Step 7: the item goes into the hand.
void UseItem(PlayerMoveState* pm, uint32_t* seed, WeaponValue item) {
  PlayerState* ps = pm->ps;
  // An EMP refusal raises an event, while the ground check below refuses silently.
  if ((ps->statusFlags & PSF_EMP_DISABLED) && !BG_HasPerk(ps, PERK_EMPIMMUNE) &&
      BG_Flag(item, false, WEAPON_KEY_EMP_BLOCKED)) {
    PM_AddEvent(EV_EMP_OFFHAND, 0, ps);
    return;
  }
  if (BG_Flag(item, false, WEAPON_KEY_NEEDS_GROUND) && ps->groundEntityNum == BG_ENTITY_NONE) {
    return;
  }
  PM_AddEvent(EV_SWITCH_OFFHAND, item, ps);
  // Must be set before the calls below, because both start routines read the item from the player
  // state.
  ps->offHandWeapon = item;
  char name[BG_WEAPON_NAME_SIZE];
  if (BG_GetWeaponType(item, false) != WEAPTYPE_GRENADE) {
    Com_Error(ERR_DROP, "[%s] Only grenades and shields are currently supported for off hand use\n",
              ItemName(item, name, sizeof(name)));
  }
  if (BG_GetWeaponIntField(item, false, WEAPON_KEY_OFFHAND_CLASS) == 0) {
    Com_Error(ERR_DROP, "[%s] No offhand class set\n", ItemName(item, name, sizeof(name)));
  }
  // With no primary weapon, or one still coming back up in WEAPON_OFFHAND_END, there is nothing to
  // put away and preparing begins at once. A grenade to throw back, or a primary in any other
  // state, goes through PM_Weapon_OffHandStart.
  if (ps->throwbackEntity == BG_ENTITY_NONE && !(ps->weapon != 0 &&
                                                 ps->hands[0].weaponState != WEAPON_OFFHAND_END)) {
    PM_Weapon_OffHandInit(pm, seed);
  } else {
    PM_Weapon_OffHandStart(pm, seed);
  }
}

// Gathers the states in which no offhand action may begin. Shield and stance-change states refuse
// only until their animation can be interrupted; the other conditions refuse outright.
bool OffhandRefused(const PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  const int type = BG_GetWeaponPlayerAnimType(ps->weapon, BG_AltMode(ps));
  const uint32_t s0 = ps->hands[0].weaponState;
  if (type == 10 || type == 12 || type == 18) return true;
  if (s0 == WEAPON_FORCED_LOWER_START || s0 == WEAPON_FORCED_LOWER_LOOP) return true;
  if (ps->eFlags & (EF_SEATED | EF_FORCE_STAND)) return true;
  if (ps->weapFlags & (WEAPFLAG_PUT_AWAY | WEAPFLAG_OFFHAND_BLOCKED)) return true;
  if (PM_Sprinting(ps) || PM_Mantling(ps)) return true;
  const bool interruptible = PM_Weapon_IsAnimInterruptible(ps, 0, pm->gameModule);
  if (WS_RiotShield(s0) && !interruptible) return true;
  if (PM_Weapon_GrenadePrimaryHeld(pm)) return true;
  if (WS_In(s0, WEAPON_OFFHAND_INIT, WEAPON_OFFHAND_DETONATE)) return true;
  return WS_StanceChange(s0) && !interruptible;
}

}  // namespace

bool PM_Weapon_GrenadePrimaryHeld(const PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  if (BG_GetWeaponType(ps->weapon, BG_AltMode(ps)) != WEAPTYPE_GRENADE) return false;
  // The swap-hands button goes into the choice of the fire mask, so the test follows whichever
  // button fires hand 0 at that moment.
  return PM_Held(pm, PM_Weapon_FireButtonMask(ps, ps->weapon, 0, PM_Held(pm, BUTTON_SWAP_HANDS)));
}

// A press picks the item, but a throwback is tried first and needs only a held button, which is
// why a call without a press can still act. If both buttons are pressed in one command, the lethal
// one wins.
void PM_Weapon_CheckForOffHand(PlayerMoveState* pm, uint32_t* seed) {
  PlayerState* ps = pm->ps;
  int kind = KIND_NONE;
  WeaponValue item = 0;
  if (PM_Pressed(pm, BUTTON_LETHAL)) {
    kind = KIND_LETHAL;
    item = ps->offHandPrimary;
  } else if (PM_Pressed(pm, BUTTON_TACTICAL)) {
    kind = KIND_TACTICAL;
    item = ps->offHandSecondary;
  }
  if (kind == KIND_NONE && !BG_PlayerHasWeapon(ps, pm->cmd.offHandWeapon) &&
      !(ps->throwbackWeapon != 0 && PM_Held(pm, BUTTON_LETHAL))) {
    return;  // nothing below would act
  }
  if (OffhandRefused(pm)) return;
  // The command's selection is taken over only if the player owns that weapon. A throwback or a
  // used item overwrites it below.
  if (BG_PlayerHasWeapon(ps, pm->cmd.offHandWeapon)) ps->offHandWeapon = pm->cmd.offHandWeapon;
  if (PM_Weapon_UseThrowback(pm, seed)) return;
  if (kind == KIND_NONE) return;
  if (kind == KIND_TACTICAL && (ps->weapFlags & WEAPFLAG_TACTICAL_BLOCKED)) return;
  if (item != 0) {
    // With a minimum of 1 and an empty clip, ammunition alone does not make the item usable.
    bool usable = BG_PlayerClipAmmo(ps, item, false, 0) >=
                  BG_GetWeaponIntField(item, false, KEY(minClipAmmoToFire));
    if (!usable) {
      // Without enough ammunition two cases remain: a throwback fuse is running and the tactical
      // button is up, or a placed device waits to be detonated.
      usable = (ps->throwbackFuseTime > 0 && !PM_Held(pm, BUTTON_TACTICAL)) ||
               (BG_WeaponIsDetonatable(item, false) && BG_HasPlacedDevice(item, ps));
    }
    if (usable) {
      UseItem(pm, seed, item);
      return;
    }
  }
  // The empty event is raised even when the slot has no item; the hint follows only when an item
  // is assigned but cannot be used.
  if (kind == KIND_LETHAL) {
    PM_AddEvent(EV_EMPTY_OFFHAND_PRIMARY, 0, ps);
    if (item) PM_AddEvent(EV_NO_PRIMARY_GRENADE_HINT, 0, ps);
  } else {
    PM_AddEvent(EV_EMPTY_OFFHAND_SECONDARY, 0, ps);
    if (item) PM_AddEvent(EV_NO_SECONDARY_GRENADE_HINT, 0, ps);
  }
}

// Returns true once the throwback has begun, which tells the caller to leave the player's own
// items alone. It needs the lethal button, a fuse of at least 1, an entity and its weapon; if one
// is missing, nothing changes.
bool PM_Weapon_UseThrowback(PlayerMoveState* pm, uint32_t* seed) {
  PlayerState* ps = pm->ps;
  if (!PM_Held(pm, BUTTON_LETHAL) || ps->throwbackFuseTime < 1 ||
      ps->throwbackEntity == BG_ENTITY_NONE || ps->throwbackWeapon == 0) {
    return false;
  }
  PM_AddEvent(EV_SWITCH_OFFHAND, ps->throwbackWeapon, ps);
  ps->offHandWeapon = ps->throwbackWeapon;
  PM_Weapon_OffHandStart(pm, seed);
  return true;
}

void PM_Weapon_OffHandStart(PlayerMoveState* pm, uint32_t* seed) {
  PlayerState* ps = pm->ps;
  const WeaponValue item = ps->offHandWeapon;
  PM_AddEvent(EV_WEAPON_SWITCH_STARTED_OFFHAND, item, ps);
  // Both states are saved first because the next line overwrites that of hand 0, and the put-away
  // below depends on what each hand was doing.
  const uint32_t before[2] = {ps->hands[0].weaponState, ps->hands[1].weaponState};
  ps->hands[0].weaponState = WEAPON_OFFHAND_INIT;
  ps->hands[0].weaponDelay = 0;
  ps->weapFlags &= ~WEAPFLAG_OFFHAND_ACTIVE;
  ps->heldGrenadeEntity = BG_ENTITY_NONE;
  // PM_Weapon_UpdateGrenadeFuse leaves -1 behind when a fuse runs out. PM_Weapon_OffHandHold
  // ignores an item with a negative time, so the mark must not carry over to the next one.
  if (ps->grenadeTimeLeft < 0) ps->grenadeTimeLeft = 0;
  ps->moveFlags &= ~PMF_ADS;
  if (ps->weapon == 0) {
    ps->hands[0].weaponTime = NO_PRIMARY_PUT_AWAY_TIME;
  } else if (!WS_Dropping(before[0])) {
    // Reached only if hand 0 was not already dropping; in that case its remaining time is kept and
    // the running put-away simply finishes.
    const int32_t quickDrop = BG_GetWeaponQuickDropTime(ps->weapon, false, false);
    const int hands = PM_Weapon_HandCount(ps);
    for (int hand = 0; hand < hands; ++hand) {
      // A sprinting hand gets no put-away animation and no wait.
      if (WS_Sprint(before[hand])) {
        ps->hands[hand].weaponTime = 0;
      } else {
        ps->hands[hand].weaponTime = FastOffhand(ps, quickDrop);
        PM_SetWeaponAnim(ps, hand, ANIM_PUT_AWAY);
      }
    }
  }
  // These items skip the wait for the put-away: preparing starts in the same call and overwrites
  // the state and time set for hand 0 above.
  if (BG_GetWeaponClass(item, false) == WEAPCLASS_THROWINGKNIFE ||
      BG_GetWeaponPlayerAnimType(item, false) == 19) {
    PM_Weapon_OffHandInit(pm, seed);
  }
}

// Puts hand 0 into WEAPON_OFFHAND_PREPARE and then lets the kind of item adjust the time, the
// animation or the whole state. It is reached directly when nothing has to be put away, and
// otherwise once WEAPON_OFFHAND_INIT has run out.
void PM_Weapon_OffHandInit(PlayerMoveState* pm, uint32_t* seed) {
  PlayerState* ps = pm->ps;
  const WeaponValue item = ps->offHandWeapon;
  const WeaponDef* def = BG_GetWeaponDefForMode(item, false);
  SetHand0(ps, WEAPON_OFFHAND_PREPARE, def->offhandPrepareTime, 0);
  ps->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE;
  // The offhand action runs on hand 0 alone, so the second hand is set to ready with no timers
  // left over from its weapon.
  if (ps->dualWield) {
    ps->hands[1].weaponState = WEAPON_READY;
    ps->hands[1].weaponTime = 0;
    ps->hands[1].weaponDelay = 0;
  }
  const bool heldStyle = BG_Flag(item, false, WEAPON_KEY_HELD_WEAPON_STYLE);
  if (HeldGrenade(ps)) {
    PM_SetWeaponAnim(ps, 0, ANIM_HELD_ALT_RAISE);
    if (heldStyle) ps->hands[0].weaponTime = BG_GetWeaponAltRaiseTime(item, false, false);
  } else if (BG_WeaponIsDetonatable(item, false) && BG_GetTotalAmmo(ps, item, false) == 0 &&
             BG_HasPlacedDevice(item, ps)) {
    // With no ammunition left but a device placed, the item is used to detonate instead of being
    // thrown, so the prepare state set above is replaced.
    SetHand0(ps, WEAPON_OFFHAND_DETONATE, BG_GetWeaponIntField(item, false, WEAPON_KEY_DETONATE_TIME),
             BG_GetWeaponIntField(item, false, WEAPON_KEY_DETONATE_DELAY));
    PM_SetWeaponAnim(ps, 0, ANIM_DETONATE);
  } else if (heldStyle) {
    PM_AddEvent(EV_PREP_OFFHAND, item, ps);
    ps->hands[0].weaponTime = def->raiseTime;
    PM_SetWeaponAnim(ps, 0, ANIM_HELD_RAISE);
  } else {
    PM_AddEvent(EV_PREP_OFFHAND, item, ps);
    PM_SetWeaponAnim(ps, 0, ANIM_PREPARE);
    if (BG_GetWeaponPlayerAnimType(item, false) == 19) {
      BG_AnimScriptEvent(ps, ANIM_EVENT_PULLOUT_TROPHYSYSTEM, true, false, seed);
    }
  }
  // Scaling comes last so that it covers whichever branch set the time. The detonate delay is left
  // unscaled.
  ps->hands[0].weaponTime = FastOffhand(ps, ps->hands[0].weaponTime);
  PM_SetProneBlocked(ps);
  BG_UpdatePlayerWeaponAnimTable(ps, pm->gameModule);
}

void PM_Weapon_OffHandPrepareDone(PlayerMoveState* pm, PlayerMoveLocals* pml, PlayerState* ps) {
  const WeaponValue item = ps->offHandWeapon;
  SetHand0(ps, WEAPON_OFFHAND_HOLD, 0, 0);
  ps->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE;
  // A live grenade keeps its grenadeTimeLeft; the assignment below would start its fuse again.
  if (HeldGrenade(ps)) return;
  ps->grenadeTimeLeft = BG_GetGrenadeCookTime(item, false, ps);
  if (Cookable(item)) {
    PM_SetWeaponAnim(ps, 0, ANIM_HOLD);
  } else if (BG_Flag(item, false, WEAPON_KEY_HELD_WEAPON_STYLE)) {
    ps->hands[0].weaponTime = 0;
    PM_SetWeaponAnim(ps, 0, ANIM_PREPARE);
    // This kind of item enters the hold check in the same call, so a button already let go
    // releases it without another step.
    PM_Weapon_OffHandHold(pm, pml, 0, 0);
  }
}

// Decides for an item in the hand whether it stays, is cancelled, is switched or is thrown. It
// acts only for hand 0 in WEAPON_OFFHAND_HOLD, and a negative grenadeTimeLeft, which marks a fuse
// that has run out, stops it.
void PM_Weapon_OffHandHold(PlayerMoveState* pm, PlayerMoveLocals* pml, int, int hand) {
  PlayerState* ps = pm->ps;
  const WeaponValue item = ps->offHandWeapon;
  if (hand != 0 || ps->hands[0].weaponState != WEAPON_OFFHAND_HOLD || ps->grenadeTimeLeft < 0 ||
      item == 0) {
    return;
  }
  if (Cookable(item)) {
    const int32_t fuse = BG_GetWeaponFuseTime(item, false, false);
    // Such an item ignores the button until it is cooked or its animation can be interrupted.
    if (BG_Flag(item, false, WEAPON_KEY_HOLD_UNTIL_COOKED) && ps->grenadeTimeLeft > fuse &&
        !PM_Weapon_IsAnimInterruptible(ps, 0, pm->gameModule)) {
      return;
    }
    // The time starts at hold plus fuse and is not counted below the fuse. With hold 500, fuse
    // 3000 and speed scale 1 it runs from 3500 to 3000, and at 3000 the throw begins even if the
    // button is still down.
    if (ps->grenadeTimeLeft <= fuse) {
      ThrowStart(ps, item);
      return;
    }
  }
  // Finds the button that keeps this item in the hand. Index 0 means there is no short frag
  // weapon, and the test for it keeps that 0 from matching.
  const bool lethal = (BG_GetFragGrenadeShortWeaponIndex() != 0 &&
                       BG_GetWeaponIndex(item) == BG_GetFragGrenadeShortWeaponIndex()) ||
                      item == ps->offHandPrimary;
  const uint32_t button = lethal ? BUTTON_LETHAL : BUTTON_TACTICAL;
  if (!BG_Flag(item, false, WEAPON_KEY_NO_HOLD) && BG_GetWeaponPlayerAnimType(item, false) != 19 &&
      !(ps->weapFlags & (WEAPFLAG_PUT_AWAY | WEAPFLAG_OFFHAND_BLOCKED)) && HeldInBoth(pm, button)) {
    // A live grenade can be neither cancelled nor switched while its button is down.
    if (HeldGrenade(ps)) return;
    if (MayCancel(ps, item) && PM_Held(pm, BUTTON_OFFHAND_CANCEL)) {
      PM_Weapon_OffHandEnd(pm, ps);
      ps->grenadeTimeLeft = 0;
    } else if (SelectionChanged(pm)) {
      PM_Weapon_OffHandSwitch(ps);
    }
    return;
  }
  if (Cookable(item)) {
    ThrowStart(ps, item);
  } else {
    PM_Weapon_OffHandRelease(pm, pml);
  }
}

void PM_Weapon_OffHandRelease(PlayerMoveState* pm, PlayerMoveLocals* pml) { Release(pm, pml, 0); }

// Runs when the start animation of a cooked item ends. Unlike the hold check, it accepts either
// offhand button as holding.
void PM_Weapon_OffHandStartDone(PlayerMoveState* pm, PlayerMoveLocals* pml, int) {
  PlayerState* ps = pm->ps;
  const WeaponValue item = ps->offHandWeapon;
  if (!BG_Flag(item, false, WEAPON_KEY_NO_HOLD) &&
      !(ps->weapFlags & (WEAPFLAG_PUT_AWAY | WEAPFLAG_OFFHAND_BLOCKED)) &&
      HeldInBoth(pm, BUTTONS_OFFHAND)) {
    if (MayCancel(ps, item) && !HeldGrenade(ps) && PM_Held(pm, BUTTON_OFFHAND_CANCEL)) {
      PM_Weapon_OffHandEnd(pm, ps);
      ps->grenadeTimeLeft = 0;
    } else if (!SelectionChanged(pm)) {
      // The state stays WEAPON_OFFHAND_START with a short delay, so the buttons are tested again
      // when it next finishes.
      ps->hands[0].weaponDelay = 1;
    } else {
      PM_Weapon_OffHandSwitch(ps);
    }
    return;
  }
  // Passes on the shot count of hand 0 for the fire timing, where PM_Weapon_OffHandRelease passes
  // 0.
  Release(pm, pml, ps->hands[0].weaponShotCount);
}

void PM_Weapon_OffHandSwitch(PlayerState* ps) {
  SetHand0(ps, WEAPON_OFFHAND_SWITCH,
           BG_GetWeaponDefForMode(ps->offHandWeapon, false)->offhandSwitchTime, 0);
  ps->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE;
  // Zero stops the fuse during the switch. PM_Weapon_OffHandPrepareDone follows this state and
  // sets a new cook time.
  ps->grenadeTimeLeft = 0;
  PM_SetWeaponAnim(ps, 0, ANIM_SWITCH);
}

void PM_Weapon_UseOffHand(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const WeaponValue item = ps->offHandWeapon;
  PM_AddEvent(ps->throwbackWeapon ? EV_USE_OFFHAND_THROWBACK : EV_USE_OFFHAND, item, ps);
  // A live grenade that was picked up costs no ammunition; any other item takes one round from its
  // clip, or raises the empty event if the clip has none.
  if (!HeldGrenade(ps)) {
    if (BG_PlayerClipAmmo(ps, item, false, 0) != 0) {
      BG_TakeClipAmmo(ps, BG_GetWeaponClipType(item, false), 0, 1);
    } else {
      PM_AddEvent(EV_EMPTY_OFFHAND_PRIMARY, 0, ps);
    }
  }
  ps->weapFlags |= WEAPFLAG_OFFHAND_ACTIVE;
}

// The common way out for finished throws, detonations, cancels and expired fuses. It raises the
// primary weapon again in each hand and clears the throwback and fuse fields, so anything that
// still needs them has to run before it.
void PM_Weapon_OffHandEnd(PlayerMoveState* pm, PlayerState* ps) {
  BG_AnimEndTorsoOnEvent(ps, ANIM_TORSO_END_OFFHAND);
  if (ps->weapon != 0) {
    const int32_t time = FastOffhand(
        ps, BG_GetWeaponQuickRaiseTime(ps->weapon, BG_AltMode(ps),
                                       BG_PlayerWeaponDualWield(ps, ps->weapon) != 0));
    const int hands = PM_Weapon_HandCount(ps);
    for (int hand = 0; hand < hands; ++hand) {
      ps->hands[hand].weaponState = WEAPON_OFFHAND_END;
      ps->hands[hand].weaponTime = time;
      ps->hands[hand].weaponDelay = 0;
      PM_SetWeaponAnim(ps, hand, ANIM_RAISE_AFTER);
    }
  } else {
    // Without a primary weapon there is nothing to raise, so the end state gets only a delay of 1.
    SetHand0(ps, WEAPON_OFFHAND_END, 0, 1);
  }
  ps->weapFlags &= ~WEAPFLAG_OFFHAND_ACTIVE;
  ps->moveFlags &= ~PMF_PRONE_BLOCKED;
  ps->throwbackWeapon = 0;
  ps->grenadeTimeLeft = 0;
  ps->throwbackFuseTime = 0;
  ps->heldGrenadeEntity = BG_ENTITY_NONE;
  if (ps->weapon != 0) BG_UpdatePlayerWeaponAnimTable(ps, pm->gameModule);
  PM_AddEvent(EV_OFFHAND_END_NOTIFY, 0, ps);
}

void PM_Weapon_CheckOffHandCancel(PlayerMoveState* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->ps;
  const WeaponValue item = ps->offHandWeapon;
  const uint32_t s0 = ps->hands[0].weaponState;
  const bool cancel = !HeldGrenade(ps) && MayCancel(ps, item) && PM_Held(pm, BUTTON_OFFHAND_CANCEL);
  if (s0 == WEAPON_OFFHAND_INIT) {
    if (cancel) PM_Weapon_OffHandEnd(pm, ps);
  } else if (s0 == WEAPON_OFFHAND_PREPARE) {
    // While preparing, an item that cannot be held ends as soon as both offhand buttons are up;
    // other items end only on a permitted cancel.
    if (BG_Flag(item, false, WEAPON_KEY_NO_HOLD) ? !PM_Held(pm, BUTTONS_OFFHAND) : cancel) {
      PM_Weapon_OffHandEnd(pm, ps);
    }
  } else {
    const WeaponValue w = ps->weapon;
    const bool alt = BG_AltMode(ps);
    // Outside those two states the check concerns the primary weapon: a grenade that cannot be
    // held drops from firing back to ready when attack is released.
    if (BG_GetWeaponType(w, alt) == WEAPTYPE_GRENADE && BG_Flag(w, alt, WEAPON_KEY_NO_HOLD) &&
        WS_Firing(s0) && !PM_Held(pm, BUTTON_ATTACK)) {
      ps->hands[0].weaponState = WEAPON_READY;
      PM_SetWeaponAnim(ps, 0, ANIM_IDLE_EXPLICIT);
    }
  }
}

// Counts down the grenade in the hand. Zero means no fuse is running, a positive value is the time
// left, and -1 marks a fuse that ran out in an earlier call. Returns true when the fuse has just
// run out or when that mark ends the offhand action.
bool PM_Weapon_UpdateGrenadeFuse(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const WeaponValue active = BG_GetPlayerActiveWeapon(ps);
  // Offhand items are read without the alternate mode, whatever mode the primary weapon is in.
  const bool alt = (ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE) ? false : BG_AltMode(ps);
  if (ps->grenadeTimeLeft == 0 || BG_GetWeaponType(active, alt) != WEAPTYPE_GRENADE) return false;
  const bool inHand = BG_Flag(active, alt, WEAPON_KEY_FUSE_IN_HAND);
  if (ps->grenadeTimeLeft < 0) {
    if (!inHand) {
      ps->grenadeTimeLeft = 0;
      return false;
    }
    PM_Weapon_OffHandEnd(pm, ps);
    return true;
  }
  if (inHand || HeldGrenade(ps)) {
    // The floor keeps a cookable item with a non-zero fuse from going off here: with floor 3000,
    // 3010 less 16 becomes 3000. Otherwise the floor is 0, so 10 less 16 becomes 0 and the fuse
    // has run out.
    const int32_t floor = BG_GetGrenadeFuseFloor(active, alt);
    const int32_t left = ps->grenadeTimeLeft - pml->msec;
    ps->grenadeTimeLeft = left > floor ? left : floor;
  }
  if (ps->grenadeTimeLeft > 0) return false;
  // Leaves the mark for the next call, which then ends the offhand action if the item's fuse runs
  // in the hand.
  ps->grenadeTimeLeft = -1;
  if (BG_GetWeaponClass(active, alt) == WEAPCLASS_GRENADE) {
    PM_AddEvent(EV_GRENADE_SUICIDE, active, ps);
  }
  // The item that went off is paid for from the clip, except for a live grenade, which never came
  // out of it.
  if (!HeldGrenade(ps) && BG_PlayerClipAmmo(ps, active, alt, 0) > 0) {
    BG_TakeClipAmmo(ps, BG_GetWeaponClipType(active, alt), 0, 1);
  }
  return true;
}

// Handles a detonatable grenade carried as the primary weapon; offhand items reach their
// detonation through PM_Weapon_OffHandInit.
void PM_Weapon_CheckForDetonate(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const WeaponValue w = ps->weapon;
  const bool alt = BG_AltMode(ps);
  if (BG_GetWeaponType(w, alt) != WEAPTYPE_GRENADE || !BG_WeaponIsDetonatable(w, alt)) return;
  const uint32_t s0 = ps->hands[0].weaponState;
  if (WS_In(s0, WEAPON_RAISING, WEAPON_DETONATING) || WS_StanceChange(s0) || WS_RiotShield(s0)) {
    return;
  }
  if (!PM_Held(pm, BUTTON_ATTACK)) return;
  SetHand0(ps, WEAPON_DETONATING, BG_GetWeaponIntField(w, alt, WEAPON_KEY_DETONATE_TIME),
           BG_GetWeaponIntField(w, alt, WEAPON_KEY_DETONATE_DELAY));
  PM_SetWeaponAnim(ps, 0, ANIM_DETONATE);
}

void PM_Weapon_DetonateEnd(PlayerMoveState* pm, int delayDone) {
  PlayerState* ps = pm->ps;
  // The end of the delay only raises the event. The hand stays in its state until a later call
  // finds the time used up and returns it to ready.
  if (delayDone && ps->weapon != 0) {
    PM_AddEvent(EV_DETONATE_BY_EMPTY_THROW, 0, ps);
    return;
  }
  if (ps->hands[0].weaponTime > 0) return;
  ps->weapFlags &= ~(WEAPFLAG_OFFHAND_ACTIVE | WEAPFLAG_INSPECT_REQUESTED);
  ps->moveFlags &= ~PMF_PRONE_BLOCKED;
  SetHand0(ps, WEAPON_READY, 0, 0);
  PM_SetWeaponAnim(ps, 0, ANIM_IDLE);
  BG_UpdatePlayerWeaponAnimTable(ps, pm->gameModule);
}

// Moves hand 0 on when a timer ends: INIT leads to PREPARE, PREPARE or SWITCH to HOLD, and START
// to the throw itself. HOLD has no case because PM_Weapon_OffHandHold decides when it is left. The
// result is 1 even for states not listed.
int PM_Weapon_OffHandFinishState(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone) {
  PlayerState* ps = pm->ps;
  switch (ps->hands[0].weaponState) {
    case WEAPON_OFFHAND_INIT:
      PM_Weapon_OffHandInit(pm, &pml->seed);
      break;
    case WEAPON_OFFHAND_PREPARE:
    case WEAPON_OFFHAND_SWITCH:
      PM_Weapon_OffHandPrepareDone(pm, pml, ps);
      break;
    case WEAPON_OFFHAND_START:
      PM_Weapon_OffHandStartDone(pm, pml, delayDone);
      break;
    case WEAPON_OFFHAND:
      // Delay and time can end in the same call. The use must come first, because
      // PM_Weapon_OffHandEnd clears the throwback weapon and the held entity that it reads.
      if (delayDone) PM_Weapon_UseOffHand(pm);
      if (ps->hands[0].weaponTime <= 0) PM_Weapon_OffHandEnd(pm, ps);
      break;
    case WEAPON_OFFHAND_DETONATE:
      if (delayDone) PM_AddEvent(EV_DETONATE_BY_EMPTY_THROW, 0, ps);
      if (ps->hands[0].weaponTime <= 0) PM_Weapon_OffHandEnd(pm, ps);
      break;
    default:
      break;
  }
  return 1;
}

// ---- grenade times ----

float BG_GetWeaponSpeedScale(const PlayerState* ps) {
  // Zero or negative counts as 1, so the cook time never divides by zero.
  return ps->weaponSpeedScale > 0.0f ? ps->weaponSpeedScale : 1.0f;
}

int32_t BG_GetGrenadeCookTime(WeaponValue weapon, bool alt, const PlayerState* ps) {
  const float r = BG_GetWeaponSpeedScale(ps);
  const int32_t fuse = BG_GetWeaponFuseTime(weapon, alt, false);
  const int32_t hold = BG_GetWeaponIntField(weapon, alt, WEAPON_KEY_COOK_HOLD_TIME);
  // The speed scale shortens only the hold part, and the fuse is added whole: hold 500, fuse 3000
  // and scale 2 give 250 + 3000 = 3250. Without a hold time the fuse itself is divided, giving
  // 1500.
  if (hold != 0) return BG_FloatToInt(std::floor(static_cast<float>(hold) / r)) + fuse;
  return BG_FloatToInt(std::floor(static_cast<float>(fuse) / r));
}

// The lowest value the countdown may reach: the whole fuse for a cookable item, 0 for others.
int32_t BG_GetGrenadeFuseFloor(WeaponValue weapon, bool alt) {
  return BG_GetWeaponIntField(weapon, alt, WEAPON_KEY_COOK_HOLD_TIME) != 0
             ? BG_GetWeaponFuseTime(weapon, alt, false)
             : 0;
}

int32_t BG_GetGrenadeFuseForPlayer(WeaponValue weapon, bool alt, const PlayerState* ps) {
  if (BG_GetWeaponIntField(weapon, alt, WEAPON_KEY_COOK_HOLD_TIME) != 0) {
    return BG_GetWeaponFuseTime(weapon, alt, false);
  }
  // Multiplies back what BG_GetGrenadeCookTime divided out: 1000 left at scale 2 is 2000 of fuse.
  // A cookable item returns its full fuse above, since holding it uses up only the hold time.
  return BG_FloatToInt(static_cast<float>(ps->grenadeTimeLeft) * BG_GetWeaponSpeedScale(ps));
}
