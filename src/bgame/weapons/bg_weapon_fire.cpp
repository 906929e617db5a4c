// Firing: the fire decision, the shot with its ammunition and events, bursts and their trigger
// latch, double barrels, ball passes and the rechamber after a bolt-action shot.

#include <cstring>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_aim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "bgame/weapons/bg_weapon_rules.h"

namespace {

constexpr uint32_t ANIM_IDLE = 0;
constexpr uint32_t ANIM_FIRE = 2;
constexpr uint32_t ANIM_LAST_SHOT = 3;
constexpr uint32_t ANIM_RECHAMBER = 4;  // also the ball pass
constexpr uint32_t ANIM_ADS_FIRE = 5;
constexpr uint32_t ANIM_ADS_LAST_SHOT = 6;
constexpr uint32_t ANIM_ADS_RECHAMBER = 7;
constexpr uint32_t ANIM_PULLBACK = 38;

constexpr int ADS_FIRE_MODE_DELAY_UNTIL_AIMED = 1;
constexpr int ADS_FIRE_MODE_AIM_REQUIRED = 2;
constexpr float ADS_REQUIRED_FRACTION = 0.4f;
constexpr int32_t DRY_FIRE_PAUSE = 500;
constexpr uint32_t MAX_SHOT_COUNT = 31;
constexpr uint32_t TARGET_LOCKED = 0x2;
// Two bits, one of them TARGET_LOCKED (0x10 | 0x02). The test compares with the whole mask,
// because a plain non-zero test would call any locked target too close.
constexpr uint32_t TARGET_TOO_CLOSE = 0x12;
constexpr uint32_t TARGET_NO_CLEARANCE = 0x20;

#define KEY(field) static_cast<int>(offsetof(WeaponDef, field))

struct Weapon {
  WeaponValue value;
  bool alt;
  bool akimbo;
};

Weapon Current(const PlayerState* ps) { return {ps->weapon, BG_AltMode(ps), BG_Akimbo(ps)}; }

uint32_t FireType(const Weapon& w) { return BG_GetWeaponFireType(w.value, w.alt); }
bool IsBurstType(uint32_t t) {
  return t >= WEAPON_FIRETYPE_BURSTFIRE2 && t <= WEAPON_FIRETYPE_BURSTFIRE5;
}
bool IsGrenade(const Weapon& w) { return BG_GetWeaponType(w.value, w.alt) == WEAPTYPE_GRENADE; }
bool RechambersEachShot(const Weapon& w) {
  return BG_Flag(w.value, w.alt, KEY(rechamberEachShot));
}
int AdsFireMode(const Weapon& w) { return BG_GetWeaponIntField(w.value, w.alt, KEY(adsFireMode)); }
bool DoubleBarrelAlone(const PlayerState* ps, const Weapon& w) {
  return FireType(w) == WEAPON_FIRETYPE_DOUBLEBARREL && !ps->dualWield;
}

// The ball's second button, which turns a shot into a pass.
uint32_t BallPassButton(const PlayerState* ps, const Weapon& w, bool swap) {
  // These tests give the same button as PM_Weapon_FireButtonMask gives for hand 1, so a ball held
  // alone is thrown with BUTTON_ATTACK2 and passed with BUTTON_ATTACK, and the swap input turns
  // the two round. Change both functions together, or shot and pass could share a button.
  if ((IsGrenade(w) && BG_WeaponIsDetonatable(w.value, w.alt)) || swap) return BUTTON_ATTACK2;
  if (ps->dualWield) return BUTTON_ATTACK;
  return BG_IsBallWeapon(w.value, w.alt) ? BUTTON_ATTACK : BUTTON_ATTACK2;
}

bool BallPassHeld(const PlayerMoveState* pm, const Weapon& w) {
  return (pm->ps->statusFlags & PSF_CARRYING_BALL) && BG_IsCarryingBall(pm->ps, w.value, w.alt) &&
         PM_Held(pm, BallPassButton(pm->ps, w, PM_Held(pm, BUTTON_SWAP_HANDS)));
}

uint32_t HandButton(const PlayerMoveState* pm, const Weapon& w, int hand) {
  return PM_Weapon_FireButtonMask(pm->ps, w.value, hand, PM_Held(pm, BUTTON_SWAP_HANDS));
}

bool HasShotCountFireTime(const Weapon& w) {
  const float seconds = BG_GetWeaponFloatField(w.value, w.alt, KEY(fireTimeChangeSeconds));
  return BG_FloatToInt(seconds * 1000.0f) != 0 &&
         BG_GetWeaponIntField(w.value, w.alt, KEY(fireTimeChangeShots)) != 0;
}

// A clip of -1, a seated player and a beam weapon pay nothing. Otherwise the cost is limited to
// what the clip holds: with ammoPerShot 3 and 2 rounds left the shot takes 2, so the clip ends at
// 0 and not at -1, the value for a clip that never runs dry.
void TakeShotAmmo(PlayerState* ps, const Weapon& w, int hand) {
  const int32_t clip = PM_Weapon_HandClip(ps, hand);
  if (clip == -1 || (ps->eFlags & EF_SEATED) || BG_IsBeamWeapon(w.value, w.alt)) return;
  int32_t n = BG_GetWeaponDefForMode(w.value, w.alt)->ammoPerShot;
  if (n > clip) n = clip;
  if (n < 0) n = 0;
  BG_TakeClipAmmo(ps, BG_GetWeaponClipType(w.value, w.alt), hand, n);
}

// A shot refused for want of lock-on or clearance, with its hint.
bool ShotRefusedByTargeting(PlayerState* ps, const Weapon& w) {
  const uint32_t t = ps->targetingFlags;
  if (BG_Flag(w.value, w.alt, WEAPON_KEY_LOCKON_REQUIRED) && !(t & TARGET_LOCKED)) {
    PM_AddEvent(EV_LOCKON_REQUIRED_HINT, 0, ps);
    return true;
  }
  if (!BG_Flag(w.value, w.alt, WEAPON_KEY_TARGET_CLEARANCE)) return false;
  if ((t & TARGET_TOO_CLOSE) == TARGET_TOO_CLOSE) {
    PM_AddEvent(EV_TARGET_TOO_CLOSE_HINT, 0, ps);
    return true;
  }
  if (t & TARGET_NO_CLEARANCE) {
    PM_AddEvent(EV_TARGET_NOT_ENOUGH_CLEARANCE_HINT, 0, ps);
    return true;
  }
  return false;
}

// What a shot does to breath, the aim idle timer and the hip spread.
void ShotAftermath(PlayerState* ps, const Weapon& w) {
  if (BG_WeaponCanHoldBreath(ps)) {
    if (BG_HasPerk(ps, PERK_FASTSNIPE)) {
      ps->holdBreathTime =
          BG_RoundToInt(static_cast<float>(ps->holdBreathTime) / BG_FastSnipeDivisor());
    }
    ps->weapFlags &= ~WEAPFLAG_HOLDING_BREATH;
  }
  const float idleDelay = BG_GetWeaponFloatField(w.value, w.alt, WEAPON_KEY_ADS_IDLE_DELAY);
  if (!(static_cast<float>(ps->adsIdleTime) > idleDelay * 1000.0f)) ps->adsIdleTime = 0;
  if (ps->adsFraction != 1.0f) {
    const float add = BG_GetWeaponFloatField(w.value, w.alt, WEAPON_KEY_SPREAD_FIRE_ADD);
    const float spread = ps->aimSpreadScale + add * 255.0f;
    ps->aimSpreadScale = spread < 255.0f ? spread : 255.0f;
  }
}

}  // namespace

bool BG_WeaponIsDetonatable(WeaponValue weapon, bool alt) {
  return BG_Flag(weapon, alt, WEAPON_KEY_DETONATE) ||
         BG_Flag(weapon, alt, WEAPON_KEY_DETONATE_SECOND);
}

// A detonatable grenade uses BUTTON_ATTACK2 for either hand, so that test comes before the others.
// Dual wield crosses the buttons: hand 0 fires with BUTTON_ATTACK2 and hand 1 with BUTTON_ATTACK,
// until the swap input gives each hand its own. A ball held alone is crossed the same way.
// PM_Weapon_LatchBurstTrigger repeats the dual wield crossing and must agree with it.
uint32_t PM_Weapon_FireButtonMask(const PlayerState* ps, WeaponValue weapon, int hand, bool swap) {
  const uint32_t own = hand == 1 ? BUTTON_ATTACK2 : BUTTON_ATTACK;
  const uint32_t other = hand == 1 ? BUTTON_ATTACK : BUTTON_ATTACK2;
  const bool alt = BG_AltMode(ps);
  if (BG_GetWeaponType(weapon, alt) == WEAPTYPE_GRENADE && BG_WeaponIsDetonatable(weapon, alt)) {
    return BUTTON_ATTACK2;
  }
  if (swap) return own;
  if (ps->dualWield) return other;
  return BG_IsBallWeapon(weapon, alt) ? other : own;
}

int PM_Weapon_ShouldFire(PlayerMoveState* pm, int delayDone, int hand, bool resetAnim,
                         bool burstTest) {
  PlayerState* ps = pm->ps;
  const Weapon w = Current(ps);
  if (BG_Flag(w.value, w.alt, WEAPON_KEY_CANNOT_FIRE)) return 0;
  if (ps->dualWield && hand == 1 && pm->cmd.weapon != ps->weapon) return 0;
  const uint32_t button = HandButton(pm, w, hand);
  bool requested = PM_Held(pm, button);
  if (requested && AdsFireMode(w) == ADS_FIRE_MODE_AIM_REQUIRED) {
    // Outside full auto this mode wants a fresh press. A button that was already down in the
    // previous command returns before the hint, so holding the trigger while not aimed raises the
    // event once and not on each call.
    if (FireType(w) != WEAPON_FIRETYPE_FULLAUTO && (pm->oldcmd.buttons & button)) return 0;
    if (ps->adsFraction < ADS_REQUIRED_FRACTION) {
      PM_AddEvent(EV_ADSREQUIRED_FIREATTEMPT, 0, ps);
      return 0;
    }
  }
  if (BallPassHeld(pm, w)) requested = true;
  const uint32_t s0 = ps->hands[0].weaponState;
  if (WS_Offhand(s0) || WS_StanceChange(s0)) return 0;
  if (requested && ps->groundEntityNum == BG_ENTITY_NONE &&
      BG_Flag(w.value, w.alt, WEAPON_KEY_NEEDS_GROUND)) {
    requested = false;
  }
  if (requested || delayDone || (burstTest && PM_Weapon_BurstInProgress(ps, hand))) return 1;
  PM_Weapon_NoFire(pm, hand, resetAnim);
  return 0;
}

// Ends firing in two separate steps. The idle animation replaces a firing one only when resetAnim
// asks for it, while the state returns to ready only with no weapon time left, so a shot's
// remaining fire time is not cut short. A sprinting hand keeps its state.
void PM_Weapon_NoFire(PlayerMoveState* pm, int hand, bool resetAnim) {
  PlayerState* ps = pm->ps;
  WeaponHandState* h = &ps->hands[hand];
  if (resetAnim && WS_Firing(h->weaponState) && !(ps->weapFlags & WEAPFLAG_DOUBLE_BARREL_HELD)) {
    if (BG_IsBeamWeapon(ps->weapon, BG_AltMode(ps)) && PM_Mantling(ps)) return;
    if (PM_WeaponAnimNumber(ps, hand) != ANIM_IDLE) PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
  }
  if (h->weaponTime < 1 && !WS_Sprint(h->weaponState)) h->weaponState = WEAPON_READY;
}

// A delayed shot passes through here more than once. The first call lets PM_Weapon_StartFiring set
// weaponDelay and leaves before any ammunition is touched; a later call with delayDone that finds
// the delay at zero goes on to pay for the shot, count it and send its animation and event.
// Without a delay one call does it all.
void PM_Weapon_Fire(PlayerMoveState* pm, int delayDone, uint32_t* seed, int hand) {
  PlayerState* ps = pm->ps;
  const Weapon w = Current(ps);
  if (!PM_Weapon_CheckAmmo(ps, pm, seed, hand)) return;
  // Settled before PM_Weapon_StartFiring, which picks the hand state by this flag; the fire
  // animation and the fire event read it later.
  ps->weapFlags &= ~WEAPFLAG_BALL_PASS;
  if (BallPassHeld(pm, w)) ps->weapFlags |= WEAPFLAG_BALL_PASS;
  WeaponHandState* h = &ps->hands[hand];
  int32_t fireTime = 0, fireDelay = 0;
  BG_GetWeaponFireTiming(w.value, w.alt, w.akimbo, h->weaponShotCount, &fireTime, &fireDelay);
  if (fireTime == 0 && !BG_IsBeamWeapon(w.value, w.alt)) return;
  PM_Weapon_StartFiring(pm, delayDone, seed, hand, fireTime, fireDelay);
  if (h->weaponDelay != 0) return;

  // Comes after the fire time is set and the delay is over. A refused shot keeps that fire time
  // but costs no ammunition, adds nothing to the shot count and sends no fire event.
  if (ShotRefusedByTargeting(ps, w)) return;
  TakeShotAmmo(ps, w, hand);
  if (FireType(w) != WEAPON_FIRETYPE_FULLAUTO || HasShotCountFireTime(w)) {
    if (h->weaponShotCount < MAX_SHOT_COUNT) ++h->weaponShotCount;
  }
  if (IsGrenade(w)) h->weaponTime = fireTime;
  if (DoubleBarrelAlone(ps, w)) {
    if (PM_Held(pm, BUTTON_ATTACK2)) {
      ps->weapFlags |= WEAPFLAG_DOUBLE_BARREL_HELD;
    } else {
      ps->weapFlags &= ~WEAPFLAG_DOUBLE_BARREL_HELD;
    }
  }
  // This call and the next look for an empty clip to choose their last-shot versions, so they must
  // follow TakeShotAmmo: a clip of 1 with a cost of 1 is 0 by now.
  PM_Weapon_SetFireAnim(pm, hand);
  PM_Weapon_AddFireEvent(ps, hand);
  ShotAftermath(ps, w);
  PM_Weapon_CheckNoAmmo(ps);
}

void PM_Weapon_StartFiring(PlayerMoveState* pm, int delayDone, uint32_t* seed, int hand,
                           int32_t fireTime, int32_t fireDelay) {
  PlayerState* ps = pm->ps;
  const Weapon w = Current(ps);
  WeaponHandState* h = &ps->hands[hand];
  const bool wasFiring = WS_Firing(h->weaponState);
  if (!IsGrenade(w)) {
    const int mode = AdsFireMode(w);
    // A fire delay that ran out is the shot it was set for: restarting it would hold the shot
    // back for ever. Only the delay-until-aimed mode recomputes its delay on that re-entry.
    if (!(delayDone && wasFiring && mode != ADS_FIRE_MODE_DELAY_UNTIL_AIMED)) {
      h->weaponTime = fireTime;
      h->weaponDelay = fireDelay;
    }
    if (mode == ADS_FIRE_MODE_DELAY_UNTIL_AIMED) {
      // The delay is the part of the aiming time still to go: with adsInTime 300 and adsFraction
      // 0.25 it is 225, and at full aim it is 0, which lets the shot go in this same call.
      float adsIn = static_cast<float>(BG_GetWeaponIntField(w.value, w.alt, KEY(adsInTime)));
      if (BG_HasPerk(ps, PERK_QUICKDRAW)) adsIn /= BG_QuickDrawScale(w.value, w.alt);
      h->weaponDelay = BG_FloatToInt((1.0f - ps->adsFraction) * adsIn);
    }
    if (RechambersEachShot(w)) BG_SetWeaponNeedsRechamber(ps, w.value, hand);
    if (!wasFiring && !(WS_Mantle(h->weaponState) && h->weaponShotCount != 0)) {
      const int shots = ps->adsFraction >= 1.0f
                            ? BG_GetWeaponIntField(w.value, w.alt, KEY(adsSequenceShots))
                            : BG_GetWeaponIntField(w.value, w.alt, KEY(hipSequenceShots));
      h->weaponSequenceTime =
          BG_GetWeaponFireSequenceTime(w.value, w.alt, w.akimbo, shots) + fireDelay;
    }
    if (h->weaponDelay == 0) PM_Weapon_PlayFireAnimEvent(ps, w.value, seed);
  } else if (!delayDone) {
    // First pass for a grenade: the fuse time is loaded, the pullback plays and offhandPrepareTime
    // becomes the delay. The throw animation event follows in the last branch, once that delay has
    // run out.
    if (PM_Weapon_HandClip(ps, hand) != 0) {
      ps->grenadeTimeLeft = BG_GetWeaponFuseTime(w.value, w.alt, false);
      PM_SetWeaponAnim(ps, hand, ANIM_PULLBACK);
      PM_AddEvent(EV_PULLBACK_WEAPON, w.value, ps);
    }
    h->weaponDelay = BG_GetWeaponDefForMode(w.value, w.alt)->offhandPrepareTime;
    h->weaponTime = 0;
  } else {
    PM_Weapon_PlayFireAnimEvent(ps, w.value, seed);
  }
  if (hand == 0 && WS_Raising(ps->hands[0].weaponState) &&
      WS_Raising(ps->hands[1].weaponState)) {
    ps->hands[1].weaponState = WEAPON_READY;
    ps->hands[1].weaponTime = 0;
  }
  h->weaponState = (ps->weapFlags & WEAPFLAG_BALL_PASS) ? WEAPON_FIRING_BALL_PASS : WEAPON_FIRING;
  PM_SetProneBlocked(ps);
  // Bit 0 of handFlags is the latched trigger press. Clearing it on the first shot uses up the
  // press that started this burst; a press made during the burst sets it again for the next one.
  // The count is still 0 here because PM_Weapon_Fire raises it afterwards.
  if (FireType(w) != WEAPON_FIRETYPE_FULLAUTO && h->weaponShotCount == 0) h->handFlags &= ~1u;
}

void PM_Weapon_PlayFireAnimEvent(PlayerState* ps, WeaponValue weapon, uint32_t* seed) {
  PlayerAnimEvent event;
  switch (BG_GetWeaponPlayerAnimType(weapon, BG_AltMode(ps))) {
    case 18:
      event = ANIM_EVENT_KILLSTREAK_ACTIVATION;
      break;
    case 7:
      event = ps->throwbackWeapon ? ANIM_EVENT_THROWBACK_GRENADE : ANIM_EVENT_THROW_GRENADE;
      break;
    case 13:
      event = ANIM_EVENT_THROW_THROWINGKNIFE;
      break;
    default:
      event = ANIM_EVENT_FIREWEAPON;
      break;
  }
  BG_AnimScriptEvent(ps, event, false, true, seed);
}

void PM_Weapon_SetFireAnim(PlayerMoveState* pm, int hand) {
  PlayerState* ps = pm->ps;
  if (PM_Mantling(ps) && !PM_Weapon_MantleBlendDone(pm, hand)) return;
  if (ps->weapFlags & WEAPFLAG_BALL_PASS) {
    PM_SetWeaponAnim(ps, hand, ANIM_RECHAMBER);
    return;
  }
  const bool empty = PM_Weapon_HandClip(ps, hand) == 0;
  if (BG_IsAdsBeyondThreshold(ps)) {
    PM_SetWeaponAnim(ps, hand, empty ? ANIM_ADS_LAST_SHOT : ANIM_ADS_FIRE);
  } else {
    PM_SetWeaponAnim(ps, hand, empty ? ANIM_LAST_SHOT : ANIM_FIRE);
  }
}

void PM_Weapon_AddFireEvent(PlayerState* ps, int hand) {
  if (ps->weapFlags & WEAPFLAG_BALL_PASS) {
    PM_AddEvent(EV_SV_FIRE_WEAPON_BALL_PASS, 0, ps);
    return;
  }
  const bool last = PM_Weapon_HandClip(ps, hand) == 0 &&
                    BG_GetWeaponFireType(ps->weapon, BG_AltMode(ps)) != WEAPON_FIRETYPE_DOUBLEBARREL;
  if (hand == 0) {
    PM_AddEvent(last ? EV_SV_FIRE_WEAPON_LASTSHOT : EV_SV_FIRE_WEAPON, 0, ps);
  } else {
    PM_AddEvent(last ? EV_SV_FIRE_WEAPON_LASTSHOT_LEFT : EV_SV_FIRE_WEAPON_LEFT, 0, ps);
  }
}

int PM_Weapon_CheckAmmo(PlayerState* ps, PlayerMoveState* pm, uint32_t* seed, int hand) {
  const Weapon w = Current(ps);
  WeaponHandState* h = &ps->hands[hand];
  const int32_t clip = PM_Weapon_HandClip(ps, hand);
  // A clip of -1 never runs dry: the shot takes nothing from it.
  if (clip == -1) return 1;
  // Both limits are needed: a minimum of 0 in the definition must not let an empty clip fire, and
  // a minimum of 3 refuses a clip of 2.
  if (clip >= 1 && clip >= BG_GetWeaponIntField(w.value, w.alt, KEY(minClipAmmoToFire))) return 1;
  // Without this wait, a held trigger would start the reload or the empty click again on each
  // call. The dry-fire pause added below relies on it.
  if (h->weaponTime > 0) return 0;
  const bool hasStock = BG_PlayerStockAmmo(ps, w.value, w.alt) >= 1;
  const bool mayReload = BG_GetWeaponAutoReload(BG_GetWeaponIndex(w.value), w.alt) < 2 &&
                         !(ps->weapFlags & WEAPFLAG_NO_AUTO_RELOAD);
  if (IsGrenade(w)) {
    if (hasStock && mayReload) {
      PM_Weapon_BeginReload(ps, pm, seed, hand);
      return 0;
    }
  } else if (!hasStock) {
    if (BG_GetClipSize(ps, w.value, w.alt) >= 1) {
      PM_AddEvent(h->weaponState == WEAPON_INSPECTING ? EV_NOAMMO : EV_NOAMMO_FIREATTEMPT, 0, ps);
    }
  } else if (mayReload) {
    PM_Weapon_BeginReload(ps, pm, seed, hand);
    return 0;
  }
  BG_ClearWeaponNeedsRechamber(ps, w.value, hand);
  if (!IsGrenade(w)) h->weaponTime += DRY_FIRE_PAUSE;
  if (PM_WeaponAnimNumber(ps, hand) != ANIM_IDLE) PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
  return 0;
}

void PM_Weapon_CheckNoAmmo(PlayerState* ps) {
  const WeaponValue w = ps->weapon;
  if (!BG_WeaponClipAllEmpty(ps)) return;
  if (BG_PlayerStockAmmo(ps, w, BG_AltMode(ps)) != 0) return;
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(w));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(def);
  if (bytes[WEAPON_KEY_DETONATE] || bytes[WEAPON_KEY_DETONATE_SECOND]) return;
  PM_AddSecondaryEvent(EV_NOAMMO, 0, ps);
}

// ---- bursts ----

bool PM_Weapon_BurstComplete(const PlayerState* ps, WeaponValue weapon, int hand) {
  const uint32_t n = ps->hands[hand].weaponShotCount;
  const uint32_t type = BG_GetWeaponFireType(weapon, BG_AltMode(ps));
  switch (type) {
    case WEAPON_FIRETYPE_SINGLESHOT:
    case WEAPON_FIRETYPE_DOUBLEBARREL:
      return n >= 1;
    case WEAPON_FIRETYPE_BURSTFIRE2:
    case WEAPON_FIRETYPE_BURSTFIRE3:
    case WEAPON_FIRETYPE_BURSTFIRE4:
    case WEAPON_FIRETYPE_BURSTFIRE5:
      // The type value itself is the burst length, so renumbering the burst types would change how
      // many shots a burst has.
      return n >= type;
    default:
      return false;
  }
}

// True between the first and last shot of a burst. An empty clip ends it early: a burst of three
// that runs dry after two is no longer in progress. A single shot or double barrel is complete at
// a count of 1, so it is never in progress.
bool PM_Weapon_BurstInProgress(const PlayerState* ps, int hand) {
  const WeaponValue w = ps->weapon;
  if (BG_GetWeaponIndex(w) == 0 || ps->hands[hand].weaponShotCount == 0) return false;
  if (BG_PlayerClipAmmo(ps, w, BG_AltMode(ps), hand) == 0) return false;
  if (BG_GetWeaponFireType(w, BG_AltMode(ps)) == WEAPON_FIRETYPE_FULLAUTO) return false;
  return !PM_Weapon_BurstComplete(ps, w, hand);
}

// Works on new presses, not held buttons. A tap during a burst is remembered in bit 0 of the hand
// it belongs to, so PM_Weapon_EndOfShot can let another burst follow. Dual wield is crossed unless
// the hands are swapped: BUTTON_ATTACK latches hand 1.
void PM_Weapon_LatchBurstTrigger(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const bool attack = PM_Pressed(pm, BUTTON_ATTACK), attack2 = PM_Pressed(pm, BUTTON_ATTACK2);
  if (!(attack || attack2) || !IsBurstType(BG_GetWeaponFireType(ps->weapon, BG_AltMode(ps)))) {
    return;
  }
  if (ps->dualWield && !PM_Held(pm, BUTTON_SWAP_HANDS)) {
    if (attack) ps->hands[1].handFlags |= 1;
    if (attack2) ps->hands[0].handFlags |= 1;
    return;
  }
  if (attack) ps->hands[0].handFlags |= 1;
  if (ps->dualWield && attack2) ps->hands[1].handFlags |= 1;
}

bool PM_Weapon_EndOfShot(PlayerMoveState* pm, int hand) {
  PlayerState* ps = pm->ps;
  WeaponHandState* h = &ps->hands[hand];
  const Weapon w = Current(ps);
  const uint32_t fireType = FireType(w);
  // A finished burst, or one cut off by an empty clip, rests for burstDelay before anything else.
  // The state goes to ready here, so the next call skips this block and reaches the trigger tests
  // below.
  if (WS_Firing(h->weaponState) && IsBurstType(fireType) && !PM_Weapon_BurstInProgress(ps, hand)) {
    h->weaponTime = BG_RoundToInt(BG_GetWeaponFloatField(w.value, w.alt, KEY(burstDelay)));
    PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
    h->weaponState = WEAPON_READY;
    return true;
  }
  // The trigger must come up when the count is complete and no new press is latched. After a burst
  // of three with the button still down the count stays 3 and the hand waits; a latched tap makes
  // this false and the count is cleared below, which opens the next burst.
  bool holdRelease = !(h->handFlags & 1) && PM_Weapon_BurstComplete(ps, w.value, hand);
  const bool grenadeHold = IsGrenade(w) && BG_Flag(w.value, w.alt, WEAPON_KEY_NO_HOLD);
  bool pressed = PM_Held(pm, HandButton(pm, w, hand));
  if (BG_IsCarryingBall(ps, w.value, w.alt)) pressed = pressed || PM_Held(pm, HandButton(pm, w, 1));
  // WEAPFLAG_DOUBLE_BARREL_HELD tells whether the last shot was taken with BUTTON_ATTACK2 down.
  // After such a shot BUTTON_ATTACK may fire without a release in between, and after a shot with
  // it up BUTTON_ATTACK2 may.
  if (DoubleBarrelAlone(ps, w)) {
    const bool held = ps->weapFlags & WEAPFLAG_DOUBLE_BARREL_HELD;
    if (held && pressed) holdRelease = false;
    if (!held && PM_Held(pm, BUTTON_ATTACK2)) holdRelease = false;
    pressed = pressed || PM_Held(pm, BUTTON_ATTACK2);
  }
  if (!WS_Offhand(h->weaponState) && !(ps->weapFlags & WEAPFLAG_FIRE_BLOCKED) &&
      (holdRelease || grenadeHold) && pressed && ps->weapon == pm->cmd.weapon &&
      PM_Weapon_HandClip(ps, hand) != 0) {
    // The trigger must be released before the next shot.
    h->weaponTime = 1;
    const uint32_t s = h->weaponState;
    if (WS_Reloading(s)) {
      h->weaponShotCount = 0;
      h->weaponTime = 0;
    } else if (s == WEAPON_RECHAMBERING) {
      h->weaponState = WEAPON_READY;
      PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
    } else if (WS_Firing(s) || WS_Melee(s)) {
      // PM_Weapon_CheckRechamber turns back while a firing hand has time left, so the 1 set above
      // is taken back to 0 and the firing state is kept. That lets the bolt work while the trigger
      // is still held.
      if (RechambersEachShot(w) && PM_Weapon_NeedsRechamber(ps, w.value, hand)) {
        h->weaponTime = 0;
      } else {
        h->weaponState = WEAPON_READY;
        PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
      }
    }
    return false;
  }
  // Clearing the count is what allows a new shot or burst. It waits while a burst is unfinished,
  // since a count of 0 would make PM_Weapon_BurstInProgress forget the shots still owed.
  if ((!pressed || (h->handFlags & 1)) && !PM_Weapon_BurstInProgress(ps, hand)) {
    h->weaponShotCount = 0;
  }
  h->weaponTime = 0;
  return false;
}

// BUTTON_ATTACK2 on a double barrel fires hand 0. With both buttons down the shot is marked as
// both barrels only if the clip holds at least 2; with 1 left it goes out unmarked. The mark is
// cleared first on each call, so an old one is not carried over.
void PM_Weapon_DoubleBarrel(PlayerMoveState* pm, int delayDone, uint32_t* seed) {
  PlayerState* ps = pm->ps;
  ps->weapFlags &= ~WEAPFLAG_DOUBLE_BARREL_BOTH;
  if (!PM_Held(pm, BUTTON_ATTACK2) || !DoubleBarrelAlone(ps, Current(ps))) return;
  if (PM_Held(pm, BUTTON_ATTACK) && PM_Weapon_HandClip(ps, 0) > 1) {
    ps->weapFlags |= WEAPFLAG_DOUBLE_BARREL_BOTH;
  }
  PM_Weapon_Fire(pm, delayDone, seed, 0);
}

// ---- rechamber ----

uint8_t PM_Weapon_NeedsRechamber(const PlayerState* ps, WeaponValue weapon, int hand) {
  const PlayerWeaponRecord* r = BG_GetPlayerWeaponState(ps, weapon);
  return r ? r->needsRechamber[hand & 1] : 0;
}

// Starts the bolt with its time and brass delay, then, on the call where that delay is over,
// ejects the brass and clears the mark. While bolt time remains at that point it returns 1; later
// calls find no mark and put the hand back to ready once both timers are 0.
int PM_Weapon_CheckRechamber(PlayerMoveState* pm, int delayDone, int hand) {
  PlayerState* ps = pm->ps;
  WeaponHandState* h = &ps->hands[hand];
  const Weapon w = Current(ps);
  const uint32_t s = h->weaponState;
  if (WS_Offhand(s) || WS_RiotShield(s) || !RechambersEachShot(w)) return 0;
  if (BG_GetWeaponIndex(w.value) == 0 || !PM_Weapon_NeedsRechamber(ps, w.value, hand)) {
    if (s == WEAPON_RECHAMBERING && h->weaponTime == 0 && h->weaponDelay == 0) {
      h->weaponState = WEAPON_READY;
      PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
    }
    return 0;
  }
  if (s == WEAPON_RECHAMBERING && delayDone) {
    BG_ClearWeaponNeedsRechamber(ps, w.value, hand);
    PM_AddEvent(hand == 1 ? EV_EJECT_BRASS_LEFT : EV_EJECT_BRASS, 0, ps);
    if (h->weaponTime > 0) return 1;
  }
  const bool interruptible = PM_Weapon_IsAnimInterruptible(ps, hand, pm->gameModule);
  if (WS_Raising(s) && !interruptible) return 0;
  const bool timedState = WS_Firing(s) || s == WEAPON_RECHAMBERING || WS_Melee(s);
  if (((h->weaponTime > 0 && timedState) || h->weaponDelay != 0) && !interruptible) return 0;
  if (s != WEAPON_RECHAMBERING) {
    // An empty clip with stock left is passed over with the mark kept, leaving the hand free for a
    // reload in place of the bolt.
    if (PM_Weapon_HandClip(ps, hand) == 0 && BG_PlayerStockAmmo(ps, w.value, w.alt) > 0) return 0;
    if (s != WEAPON_READY && !WS_Firing(s) && !interruptible) return 0;
    PM_SetWeaponAnim(ps, hand, BG_IsAdsBeyondThreshold(ps) ? ANIM_ADS_RECHAMBER : ANIM_RECHAMBER);
    h->weaponState = WEAPON_RECHAMBERING;
    h->weaponTime = w.akimbo ? BG_GetWeaponRechamberTimeNoOverride(w.value, w.alt, true)
                             : BG_GetWeaponRechamberTime(w.value, w.alt, false);
    const int32_t brass = BG_GetWeaponRechamberBrassTime(w.value, w.alt, w.akimbo);
    // The delay must not be 0, because this function clears the mark only when a delay has run
    // out. With a bolt time of 1000, a brass time of 400 is used as it is, while 0 or 1200 becomes
    // 1 and ejects almost at once.
    h->weaponDelay = (brass != 0 && brass < h->weaponTime) ? brass : 1;
    PM_AddEvent(EV_RECHAMBER_WEAPON, 0, ps);
    return 0;
  }
  h->weaponState = WEAPON_READY;
  PM_SetWeaponAnim(ps, hand, ANIM_IDLE);
  return delayDone;
}

// ---- mounted weapon ramps ----

float BG_GetWeaponRampFraction(const WeaponDef* def, const WeaponRamp* ramp, int32_t time) {
  const float start = static_cast<float>(ramp->startValue) / 65535.0f;
  if (time < ramp->startTime) return start;
  // Widened to 64 bits because the difference of two 32-bit times far apart could overflow. The
  // result is in seconds, the unit the rise and fall times are divided in.
  const float elapsed =
      static_cast<float>(static_cast<int64_t>(time) - ramp->startTime) * 0.001f;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(def);
  float rise, fall;
  std::memcpy(&rise, bytes + WEAPON_KEY_RAMP_RISE_TIME, sizeof(rise));
  std::memcpy(&fall, bytes + WEAPON_KEY_RAMP_FALL_TIME, sizeof(fall));
  if (ramp->direction != 0) {
    if (!(rise > 0.0f)) return 1.0f;
    // The rise time covers the full way from 0 to 1, so a ramp that starts higher arrives sooner:
    // from 0.25 with a rise of 2 seconds it is 0.75 after 1 second and reaches 1 after 1.5.
    const float v = start + elapsed / rise;
    return v < 1.0f ? v : 1.0f;
  }
  if (!(fall > 0.0f)) return 0.0f;
  const float v = start - elapsed / fall;
  return v > 0.0f ? v : 0.0f;
}
