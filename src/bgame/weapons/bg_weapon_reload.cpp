// The reload cycle: its start, the ammunition transfer at the add point, segmented reloads that
// load round by round with their interruption, automatic reloads, the ammunition regeneration
// and the removal of an emptied clip-only weapon.

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "bgame/weapons/bg_weapon_rules.h"

namespace {

constexpr uint32_t ANIM_IDLE = 0;
constexpr uint32_t ANIM_RELOAD = 20;
constexpr uint32_t ANIM_RELOAD_EMPTY = 21;
constexpr uint32_t ANIM_RELOAD_START = 22;
constexpr uint32_t ANIM_RELOAD_END = 23;
constexpr uint32_t ANIM_RELOAD_ALT_MODE = 24;
// In milliseconds: PM_Weapon_RegenAmmo hands out one portion each time this much has gathered.
constexpr int32_t REGEN_PERIOD = 5000;
// The share of the start phase that must be over before a press of fire can cut it short. With a
// start of 1000, the press counts once weaponTime is below 600.
constexpr float START_INTERRUPT_FRACTION = 0.4f;

// A definition field is named by its byte offset, which is the key BG_Flag and
// BG_GetWeaponIntField take.
#define KEY(field) static_cast<int>(offsetof(WeaponDef, field))

// A snapshot of what the reload time lookups need. It is not refreshed when the player state
// changes, so each method takes its own through Current, and one taken before
// PM_Weapon_ReloadAddAmmo flips the alternate reload still holds the old variant.
struct Weapon {
  WeaponValue value;
  bool alt;
  bool akimbo;
  bool variant;  // the record's alternate reload
};

Weapon Current(const PlayerState* ps) {
  return {ps->weapon, BG_AltMode(ps), BG_Akimbo(ps), BG_GetWeaponAltReloadFlag(ps, ps->weapon)};
}

bool Segmented(const Weapon& w) { return BG_Flag(w.value, w.alt, KEY(segmentedReload)); }
bool Rechambers(const Weapon& w) { return BG_Flag(w.value, w.alt, KEY(rechamberEachShot)); }
// The interrupted start counts as well: it is still the start phase and keeps that phase's add
// point.
bool InReloadStart(uint32_t s) {
  return s == WEAPON_RELOAD_START || s == WEAPON_RELOAD_START_INTERRUPT;
}
int32_t StartTime(const Weapon& w) {
  return BG_GetWeaponReloadStartTime(w.value, w.alt, w.akimbo);
}
int32_t StartAddTime(const Weapon& w) {
  return BG_GetWeaponReloadStartAddTime(w.value, w.alt, w.akimbo);
}

// The reload from an empty clip plays its own animation and times (bullet weapons only).
bool EmptyReload(const PlayerState* ps, const Weapon& w, int hand) {
  // PM_Weapon_StartReload tests the same flag before it asks for an empty reload. Both must agree,
  // or the add point would come from the empty times while the normal reload time is running.
  if (w.alt && BG_Flag(w.value, w.alt, WEAPON_KEY_ALT_MODE_RELOAD)) return false;
  return PM_Weapon_HandClip(ps, hand) == 0 &&
         BG_GetWeaponType(w.value, w.alt) == WEAPTYPE_BULLET;
}

// The add point: when in the reload the ammunition goes into the clip.
int32_t AddPoint(const PlayerState* ps, const Weapon& w, int hand) {
  // In the start phase 0 means that nothing is added during it. Otherwise the add time is held
  // within the phase: an add time of 700 in a start of 500 gives 500.
  if (InReloadStart(ps->hands[hand].weaponState)) {
    const int32_t add = StartAddTime(w), start = StartTime(w);
    if (add == 0) return 0;
    return add < start ? add : start;
  }
  // Emptiness is read from the clip as it is now, so the add point has to be asked for before the
  // rounds go in.
  const bool empty = EmptyReload(ps, w, hand);
  const int32_t base = empty ? BG_GetWeaponReloadEmptyTime(w.value, w.alt, w.akimbo, w.variant)
                             : BG_GetWeaponReloadTime(w.value, w.alt, w.akimbo, w.variant);
  const int32_t emptyAdd = BG_GetWeaponReloadEmptyAddTime(w.value, w.alt, w.akimbo, w.variant);
  const int32_t add = (empty && emptyAdd != 0)
                          ? emptyAdd
                          : BG_GetWeaponReloadAddTime(w.value, w.alt, w.akimbo, w.variant);
  // An add time of 0, or one at or past the end, puts the add point at the end of the reload. With
  // a reload of 2000, an add time of 1400 stays 1400, while 0 or 2500 gives 2000.
  return (add != 0 && add < base) ? add : base;
}

// True for as long as the button is down. The reload steps use this, so fire held since before the
// reload also ends a segmented one; FirePressed reacts to the press alone.
bool FireHeld(const PlayerMoveState* pm, WeaponValue weapon, int hand) {
  return PM_Held(pm, PM_Weapon_FireButtonMask(pm->ps, weapon, hand,
                                              PM_Held(pm, BUTTON_SWAP_HANDS)));
}

bool FirePressed(const PlayerMoveState* pm, WeaponValue weapon, int hand) {
  return PM_Pressed(pm, PM_Weapon_FireButtonMask(pm->ps, weapon, hand,
                                                 PM_Held(pm, BUTTON_SWAP_HANDS)));
}

// The end of a reload: its own animation when the weapon has one, else straight to ready.
int EndReload(PlayerState* ps, const Weapon& w, int hand) {
  WeaponHandState* h = &ps->hands[hand];
  const int32_t end = BG_GetWeaponReloadEndTime(w.value, w.alt, w.akimbo);
  // Without an end time nothing has been changed, and the caller has to put the hand back to ready
  // itself.
  if (end == 0) return 0;
  h->weaponState = WEAPON_RELOAD_END;
  PM_SetWeaponAnim(ps, hand, ANIM_RELOAD_END);
  h->weaponTime = end;
  PM_AddEvent(EV_RELOAD_END, 0, ps);
  return 1;
}

void ToReady(PlayerState* ps, int hand) {
  ps->hands[hand].weaponState = WEAPON_READY;
  PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
}

}  // namespace

void PM_Weapon_BeginReload(PlayerState* ps, PlayerMoveState* pm, uint32_t* seed, int hand) {
  WeaponHandState* h = &ps->hands[hand];
  const uint32_t s = h->weaponState;
  if (ps->weapFlags & WEAPFLAG_RELOAD_LOCKED) return;
  // From these states a reload may start at once. From others, such as a reload already running,
  // it starts only if the current animation can be interrupted.
  const bool mayStart = s == WEAPON_READY || WS_Firing(s) || s == WEAPON_RECHAMBERING ||
                        WS_Sprint(s);
  if (!mayStart && !PM_Weapon_IsAnimInterruptible(ps, hand, pm->gameModule)) return;
  const Weapon w = Current(ps);
  if (BG_GetWeaponIndex(w.value) >= BG_GetNumWeapons()) return;
  if (!BG_WeaponIsClipOnly(w.value, w.alt)) {
    BG_AnimScriptEvent(ps, ANIM_EVENT_RELOAD, false, true, seed);
  }
  h->weaponShotCount = 0;
  PM_AddEvent(EV_RESET_ADS, 0, ps);
  PM_AddEvent(EV_RELOAD_START_NOTIFY, 0, ps);
  // The reload cuts the shot off, so the end of firing is announced here. Only WEAPON_FIRING
  // itself counts, not the other states WS_Firing may accept.
  if (s == WEAPON_FIRING) PM_AddEvent(EV_FIRE_WEAPON_END, 0, ps);
  const int32_t start = StartTime(w);
  // A segmented reload opens with its start phase, and PM_Weapon_ReloadStartStep calls
  // PM_Weapon_StartReload when that runs out. With a start time of 0 the first segment begins
  // directly.
  if (Segmented(w) && start != 0) {
    PM_SetWeaponAnim(ps, hand, ANIM_RELOAD_START);
    h->weaponTime = start;
    h->weaponState = WEAPON_RELOAD_START;
    PM_AddEvent(EV_RELOAD_START, 0, ps);
    // This comes last because the delay is worked out from the state and weaponTime set just
    // above.
    PM_Weapon_SetReloadDelay(ps, hand);
    return;
  }
  PM_Weapon_StartReload(ps, hand);
}

// Starts one reload animation: the whole reload of a plain weapon, or one segment of a segmented
// one, for which the step methods call it again until the clip needs no more.
void PM_Weapon_StartReload(PlayerState* ps, int hand) {
  WeaponHandState* h = &ps->hands[hand];
  const Weapon w = Current(ps);
  if (w.alt && BG_Flag(w.value, w.alt, WEAPON_KEY_ALT_MODE_RELOAD)) {
    PM_SetWeaponAnim(ps, hand, ANIM_RELOAD_ALT_MODE);
    h->weaponTime = BG_GetWeaponReloadTime(w.value, w.alt, w.akimbo, w.variant);
    PM_AddEvent(EV_RELOAD, 0, ps);
  } else if (EmptyReload(ps, w, hand)) {
    PM_SetWeaponAnim(ps, hand, ANIM_RELOAD_EMPTY);
    h->weaponTime = BG_GetWeaponReloadEmptyTime(w.value, w.alt, w.akimbo, w.variant);
    PM_AddEvent(EV_RELOAD_FROM_EMPTY, 0, ps);
  } else {
    PM_SetWeaponAnim(ps, hand, ANIM_RELOAD);
    h->weaponTime = BG_GetWeaponReloadTime(w.value, w.alt, w.akimbo, w.variant);
    PM_AddEvent(EV_RELOAD, 0, ps);
  }
  // An interruption during the start phase is carried over, so this segment still loads but
  // PM_Weapon_ReloadStep starts no further one.
  h->weaponState = h->weaponState == WEAPON_RELOAD_START_INTERRUPT ? WEAPON_RELOADING_INTERRUPT
                                                                   : WEAPON_RELOADING;
  // The state must be set first: while it still reads as a start state, AddPoint would return the
  // add point of the start phase.
  PM_Weapon_SetReloadDelay(ps, hand);
}

// Sets weaponDelay, whose end leads to PM_Weapon_ReloadDelayDone. If a shot still has to be
// rechambered, the delay first runs to the moment the brass is ejected, and the rest is set
// afterwards: with brass at 300 and the add point at 1200 it is 300, then 900.
void PM_Weapon_SetReloadDelay(PlayerState* ps, int hand) {
  WeaponHandState* h = &ps->hands[hand];
  const Weapon w = Current(ps);
  const int32_t a = AddPoint(ps, w, hand);
  if (Rechambers(w) && PM_Weapon_NeedsRechamber(ps, w.value, hand)) {
    const int32_t brass = BG_GetWeaponRechamberBrassTime(w.value, w.alt, w.akimbo);
    // A start phase that adds nothing has no add point, so the brass time is limited by the length
    // of the phase instead.
    const int32_t limit = a != 0 ? a : h->weaponTime;
    const int32_t delay = brass < limit ? brass : limit;
    h->weaponDelay = delay > 1 ? delay : 1;
  } else if (a != 0) {
    h->weaponDelay = a;
  }
}

void PM_Weapon_ReloadDelayDone(PlayerState* ps, int hand) {
  WeaponHandState* h = &ps->hands[hand];
  const Weapon w = Current(ps);
  if (Rechambers(w) && PM_Weapon_NeedsRechamber(ps, w.value, hand)) {
    // Cleared before the second delay is set, so that when it ends this branch is passed over and
    // the rounds go in.
    BG_ClearWeaponNeedsRechamber(ps, w.value, hand);
    PM_AddEvent(hand == 1 ? EV_EJECT_BRASS_LEFT : EV_EJECT_BRASS, 0, ps);
    const int32_t a = AddPoint(ps, w, hand);
    const int32_t brass = BG_GetWeaponRechamberBrassTime(w.value, w.alt, w.akimbo);
    h->weaponDelay = brass < a ? a - brass : a - 1;
    if (h->weaponDelay < 1 || h->weaponTime <= 0) {
      // The add point has passed: the ammunition goes in now, and no delay is left to add it
      // a second time.
      h->weaponDelay = 0;
      PM_Weapon_ReloadAddAmmo(ps, hand);
    }
    return;
  }
  // The delay of such a start phase served the brass alone; no rounds are due.
  if (InReloadStart(h->weaponState) && StartAddTime(w) == 0) return;
  PM_Weapon_ReloadAddAmmo(ps, hand);
}

void PM_Weapon_ReloadAddAmmo(PlayerState* ps, int hand) {
  const Weapon w = Current(ps);
  const bool start = InReloadStart(ps->hands[hand].weaponState);
  // The field used here is the number of rounds loaded in the start phase; 0 means that the phase
  // loads none.
  const int32_t startCount = BG_GetWeaponIntField(w.value, w.alt, KEY(segmentedReloadAmmoAlt));
  if (start && startCount == 0) return;
  const int32_t size = BG_GetClipSize(ps, w.value, w.alt);
  const int32_t stock = BG_PlayerStockAmmo(ps, w.value, w.alt);
  // The free room limited by the stock: a clip size of 30 with 12 left and 10 in stock gives 10.
  int32_t n = size - PM_Weapon_HandClip(ps, hand);
  if (stock < n) n = stock;
  if (!start) {
    const int32_t step = BG_GetWeaponIntField(w.value, w.alt, KEY(segmentedReloadAmmo));
    // One segment loads at most a step. With a size of 8, 3 in the clip and a step of 1, one round
    // goes in. A step of 0, or one as large as the clip, sets no limit.
    if (step != 0 && step < size && n > step) n = step;
  } else if (startCount < size && startCount < n) {
    n = startCount;
  }
  if (n != 0) {
    BG_MoveStockToClip(ps, hand, n);
    PM_AddEvent(EV_RELOAD_ADDAMMO, 0, ps);
  }
  // The flip happens at the add point, so a reload broken off earlier repeats the same variant
  // next time.
  if (BG_Flag(w.value, w.alt, KEY(alternatingReload))) {
    BG_SetWeaponAltReloadFlag(ps, w.value, !BG_GetWeaponAltReloadFlag(ps, w.value));
  }
}

bool PM_Weapon_ClipNeedsAmmo(const PlayerState* ps, int hand) {
  const Weapon w = Current(ps);
  if (BG_PlayerStockAmmo(ps, w.value, w.alt) <= 0) return false;
  const int32_t clip = PM_Weapon_HandClip(ps, hand);
  const int32_t size = BG_GetClipSize(ps, w.value, w.alt);
  // A clip of -1 never runs dry, so it is never refilled.
  if (clip == -1 || clip >= size) return false;
  if (!BG_Flag(w.value, w.alt, WEAPON_KEY_RELOAD_FULL_STEPS)) return true;
  const int32_t step = BG_GetWeaponIntField(w.value, w.alt, KEY(segmentedReloadAmmo));
  // Only whole steps are loaded: with a size of 8 and a step of 4, a clip of 4 is refilled and a
  // clip of 5 is not. Without a usable step, the clip must be empty.
  if (step != 0 && step < size) return size - clip >= step;
  return clip == 0;
}

int PM_Weapon_ReloadStep(PlayerMoveState* pm, int delayDone, int hand) {
  PlayerState* ps = pm->ps;
  WeaponHandState* h = &ps->hands[hand];
  const Weapon w = Current(ps);
  if (delayDone) {
    PM_Weapon_ReloadDelayDone(ps, hand);
    // The add point came before the end of the animation, which now plays on.
    if (h->weaponTime > 0) return 1;
  }
  if (h->weaponTime > 0 && !PM_Weapon_IsAnimInterruptible(ps, hand, pm->gameModule)) return 0;
  const bool segmented = Segmented(w);
  // The segment just played becomes the last one, since the next is started only from a state that
  // is not interrupted.
  if (segmented && FireHeld(pm, w.value, hand)) h->weaponState = WEAPON_RELOADING_INTERRUPT;
  BG_ClearWeaponNeedsRechamber(ps, w.value, hand);
  if (segmented) {
    if (h->weaponState != WEAPON_RELOADING_INTERRUPT && PM_Weapon_ClipNeedsAmmo(ps, hand)) {
      PM_Weapon_StartReload(ps, hand);
      return 1;
    }
    if (EndReload(ps, w, hand)) return 1;
  } else if (h->weaponTime > 0) {
    // An interruptible animation passes the time check above, but a plain reload still has to run
    // out before the hand is ready.
    return 0;
  }
  ToReady(ps, hand);
  return 0;
}

int PM_Weapon_ReloadStartStep(PlayerMoveState* pm, int delayDone, int hand) {
  PlayerState* ps = pm->ps;
  WeaponHandState* h = &ps->hands[hand];
  const Weapon w = Current(ps);
  if (delayDone) PM_Weapon_ReloadDelayDone(ps, hand);
  if (h->weaponTime > 0) return 1;
  if (Segmented(w) && FireHeld(pm, w.value, hand)) {
    h->weaponState = WEAPON_RELOAD_START_INTERRUPT;
  }
  // An interrupted start goes straight to the end if the clip holds something to fire. With an
  // empty clip one more segment is loaded first.
  const bool interruptedLoaded =
      h->weaponState == WEAPON_RELOAD_START_INTERRUPT && PM_Weapon_HandClip(ps, hand) != 0;
  if (!interruptedLoaded && PM_Weapon_ClipNeedsAmmo(ps, hand)) {
    PM_Weapon_StartReload(ps, hand);
    return 1;
  }
  BG_ClearWeaponNeedsRechamber(ps, w.value, hand);
  if (!EndReload(ps, w, hand)) ToReady(ps, hand);
  return 1;
}

void PM_Weapon_CheckForReload(PlayerMoveState* pm, uint32_t* seed) {
  PlayerState* ps = pm->ps;
  const uint32_t s0 = ps->hands[0].weaponState;
  // The first hand's state decides for both hands.
  if (WS_Melee(s0) || WS_Offhand(s0) || WS_In(s0, WEAPON_MANTLE_A, WEAPON_RIOTSHIELD_END) ||
      (ps->moveFlags & PMF_REMOTE_VIEW)) {
    return;
  }
  const bool requested = PM_Held(pm, BUTTON_RELOAD) || (ps->weapFlags & WEAPFLAG_RELOAD_REQUESTED);
  const Weapon w = Current(ps);
  const int hands = PM_Weapon_HandCount(ps);
  for (int hand = 0; hand < hands; ++hand) {
    WeaponHandState* h = &ps->hands[hand];
    if ((h->weaponState == WEAPON_RELOAD_START || h->weaponState == WEAPON_RELOADING) &&
        Segmented(w) && FirePressed(pm, w.value, hand)) {
      if (h->weaponState == WEAPON_RELOAD_START) {
        const int32_t start = StartTime(w);
        // Also keeps the division below from dividing by zero.
        if (start > 0 &&
            static_cast<float>(start - h->weaponTime) / static_cast<float>(start) >
                START_INTERRUPT_FRACTION) {
          h->weaponState = WEAPON_RELOAD_START_INTERRUPT;
        }
      } else if (h->weaponState == WEAPON_RELOADING) {
        h->weaponState = WEAPON_RELOADING_INTERRUPT;
      }
    }
    const uint32_t s = h->weaponState;
    const bool interruptible = PM_Weapon_IsAnimInterruptible(ps, hand, pm->gameModule);
    // Leaves the loop rather than skipping a hand, so the second hand is not checked either while
    // the first is raising or dropping.
    if (WS_Raising(s) && !interruptible) break;
    if (WS_Dropping(s)) break;
    if (WS_Reloading(s)) {
      // A reload already under way is not restarted; only its body animation is played again to
      // suit the new stance.
      if (!BG_WeaponIsClipOnly(w.value, w.alt) && pm->stanceChanged) {
        BG_AnimScriptEvent(ps, ANIM_EVENT_RELOAD, false, true, seed);
      }
      continue;
    }
    if (PM_Weapon_HandClip(ps, hand) == 0 && BG_PlayerStockAmmo(ps, w.value, w.alt) > 0) {
      // These hold back only the automatic reload of an empty clip. A nonzero
      // BG_GetWeaponAutoReload is one of them. A requested reload is still tried below.
      const bool held = (WS_Firing(s) && !interruptible) || WS_Sprint(s) ||
                        BG_GetWeaponAutoReload(BG_GetWeaponIndex(w.value), w.alt) != 0 ||
                        (ps->weapFlags & WEAPFLAG_NO_AUTO_RELOAD);
      if (!held) {
        PM_Weapon_BeginReload(ps, pm, seed, hand);
        continue;
      }
    }
    if (requested && PM_Weapon_ClipNeedsAmmo(ps, hand)) PM_Weapon_BeginReload(ps, pm, seed, hand);
  }
}

void PM_Weapon_RegenAmmo(PlayerState* ps, int32_t msec) {
  ps->ammoRegenTime += msec;
  if (ps->ammoRegenTime < REGEN_PERIOD) return;
  // Subtracting keeps the surplus: 4990 plus 20 leaves 10 for the next period. The flag is tested
  // after this, so time spent under it earns nothing later.
  ps->ammoRegenTime -= REGEN_PERIOD;
  if (ps->weapFlags & WEAPFLAG_NO_AMMO_REGEN) return;
  for (WeaponValue w : ps->weapons) {
    if (BG_GetWeaponIndex(w) == 0) continue;
    const int32_t r = BG_GetWeaponAmmoRegen(w, false);
    if (r == 0) continue;
    if (BG_WeaponIsClipOnly(w, false)) {
      const ClipKey key = BG_GetWeaponClipType(w, false);
      const int32_t size = BG_GetClipSize(ps, w, false);
      const int hands = BG_PlayerWeaponDualWield(ps, w) ? 2 : 1;
      for (int hand = 0; hand < hands; ++hand) {
        const int32_t clip = BG_PlayerClipAmmo(ps, w, false, hand);
        const int32_t raised = clip + r < size ? clip + r : size;
        // A clip already above its size is left alone: 35 in a clip of 30 would give 30, which is
        // not more.
        if (raised > clip) BG_SetClipAmmo(ps, key, hand, raised);
      }
      continue;
    }
    const int32_t max = BG_GetMaxAmmo(ps, w, false, 0);
    const int32_t held = BG_GetCapAmmo(ps, w, false);
    if (held < max) {
      // The last portion is cut at the maximum: 118 held, a portion of 5 and a maximum of 120 give
      // 120.
      BG_SetPlayerAmmo(ps, BG_GetWeaponAmmoType(w, false), held + r < max ? held + r : max);
    }
  }
}

// Takes the weapon away only when both hands' clips and the stock are empty. A detonatable weapon
// stays even then.
void PM_Weapon_DropEmptyClipOnly(PlayerState* ps, WeaponValue weapon, bool alt) {
  if (!BG_PlayerHasWeapon(ps, weapon) || !BG_WeaponIsClipOnly(weapon, alt)) return;
  if (BG_PlayerClipAmmo(ps, weapon, alt, 0) != 0 || BG_PlayerClipAmmo(ps, weapon, alt, 1) != 0) {
    return;
  }
  if (BG_PlayerStockAmmo(ps, weapon, alt) != 0 || BG_WeaponIsDetonatable(weapon, alt)) return;
  if (ps->mantleState.mantleFlags & 0x20) return;
  BG_TakePlayerWeapon(ps, weapon);
}
