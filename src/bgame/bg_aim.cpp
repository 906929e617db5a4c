/*
 * Advances a player's aiming state by one move: sights, spread, held breath, idle and sway.
 * PM_UpdateAimDownSightFlag decides through PM_IsAdsAllowed whether PMF_ADS is set, and
 * PM_UpdateAimDownSightLerp turns that flag into adsFraction, from 0 at the hip to 1 fully aimed.
 * Spread, breath, idle, sway and the scope controls read that fraction, so they see this move's
 * value only if they run after the lerp. PM_UpdateHoldBreath likewise writes the breathSwayScale
 * that the sway timers multiply by. All of it lives in PlayerState or in the current weapon's
 * record.
 */
#include "bgame/bg_aim.h"

#include <cmath>

#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_local.h"
#include "collision/sv_world.h"
#include "core/math/math_interp.h"

namespace {

constexpr uint32_t ANIM_IDLE_EXPLICIT = 1;
// Added to a rate that is later multiplied by 255, so being airborne alone grows the spread by
// about 653 units a second, up to the cap.
constexpr float AIR_SPREAD_PER_SECOND = 2.56f;
// This is 11 squared; comparing squared speeds saves a square root when the player is nearly
// still.
constexpr float SPREAD_MOVE_MIN_SPEED_SQ = 121.0f;
constexpr float ADS_IDLE_MAX_SPEED = 11.0f;
constexpr float BREATH_RECOVERY_SWAY = 3.5f;
constexpr float BREATH_RECOVERY_RATE = 6.0f;
// Milliseconds added to the breath timer as a penalty when the breath runs out.
constexpr int32_t BREATH_RECOVERY_TIME = 1000;
constexpr uint32_t ADS_POSITION_AIMING = 1;
constexpr uint32_t ADS_POSITION_SHIELD = 2;

#define KEY(field) static_cast<int>(offsetof(WeaponDef, field))

bool Mounted(const PlayerState* ps) {
  return (ps->eFlags & EF_SEATED) || (ps->statusFlags & PSF_MOUNTED_SIGHTS);
}

float Float(WeaponValue w, bool alt, int key) { return BG_GetWeaponFloatField(w, alt, key); }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The record can be missing, so callers check for null. The cast only lifts the const of the
// query, as ps itself is writable here.
PlayerWeaponRecord* CurrentRecord(PlayerState* ps) {
  return const_cast<PlayerWeaponRecord*>(BG_GetPlayerWeaponState(ps, ps->weapon));
}

// Whether the aim flag leads the fraction up this move.
bool WantsAds(PlayerMoveState* pm, WeaponValue w, bool alt) {
  const PlayerState* ps = pm->ps;
  const WeaponHandState* h0 = &ps->hands[0];
  const uint32_t s0 = h0->weaponState;
  bool want = (ps->moveFlags & PMF_ADS) != 0;
  if (!want) {
    // Only a pending delay-until-aimed shot holds the sights up without the aim flag.
    for (const WeaponHandState& h : ps->hands) {
      // A shot that waits for full aim needs the fraction to keep rising; if the sights dropped
      // now, it would not reach the aim it waits for.
      if (WS_Firing(h.weaponState) && h.weaponDelay > 0 &&
          BG_GetWeaponIntField(w, alt, KEY(adsFireMode)) == 1) {
        return true;
      }
    }
    return false;
  }
  // A reload keeps the sights down while weaponTime is above this margin. With a margin of 300, a
  // weaponTime of 800 blocks them and one of 300 does not. PMF_ADS itself is untouched, so the
  // sights rise again without a new press.
  const int32_t margin = BG_GetWeaponIntField(w, alt, WEAPON_KEY_ADS_RELOAD_END_MARGIN);
  if (BG_Flag(w, alt, KEY(segmentedReload))) {
    if (WS_In(s0, WEAPON_RELOADING, WEAPON_RELOAD_START_INTERRUPT)) want = false;
    if (s0 == WEAPON_RELOAD_END && h0->weaponTime > margin) want = false;
  } else if (s0 == WEAPON_RELOADING && h0->weaponTime > margin &&
             !PM_Weapon_IsAnimInterruptible(ps, 0, pm->gameModule)) {
    want = false;
  }
  if (s0 == WEAPON_RECHAMBERING && !BG_Flag(w, alt, WEAPON_KEY_ADS_IN_RECHAMBER)) want = false;
  // A delayed shot outranks the reload and rechamber blocks above.
  if (!want && BG_GetWeaponIntField(w, alt, KEY(adsFireMode)) == 1) {
    for (const WeaponHandState& h : ps->hands) {
      if (WS_Firing(h.weaponState) && h.weaponDelay > 0) want = true;
    }
  }
  return want;
}

}  // namespace

// Tests run from the player's general state to the held weapon. A mounted player is answered
// entirely from the mounted weapon's flag, so none of the later tests on the held weapon apply.
// Being seated also lifts the dual wield ban.
bool PM_IsAdsAllowed(PlayerMoveState* pm) {
  const PlayerState* ps = pm->ps;
  const bool seated = (ps->eFlags & EF_SEATED) != 0;
  if (ps->dualWield && !seated) return false;
  const uint8_t type = ps->pm_type;
  if (type == PM_TYPE_NOCLIP || type == PM_TYPE_NOCLIP_LEVEL ||
      (type >= PM_TYPE_SPECTATOR && type <= PM_TYPE_HELD_LINKED)) {
    return false;
  }
  if (!(ps->statusFlags & (PSF_ADS_ALLOWED | PSF_ADS_ALLOWED_ALSO))) return false;
  if (Mounted(ps)) {
    const WeaponValue mounted = BG_GetUsedWeapon(pm->gameModule, ps);
    return BG_GetWeaponIndex(mounted) != 0 &&
           BG_Flag(mounted, false, WEAPON_KEY_MOUNTED_ALLOWS_ADS);
  }
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_AltMode(ps);
  if (!BG_WeaponHasAds(w, alt)) return false;
  // An interruptible animation skips this state test, since raising the sights may cut it short.
  if (!PM_Weapon_IsAnimInterruptible(ps, 0, pm->gameModule)) {
    const uint32_t s0 = ps->hands[0].weaponState;
    if (WS_In(s0, WEAPON_MELEE_CHARGE, WEAPON_OFFHAND_END) || WS_Changing(s0) ||
        WS_StanceChange(s0) || WS_RiotShield(s0)) {
      return false;
    }
  }
  if (ps->weapFlags & WEAPFLAG_NO_ADS) return false;
  if (BG_Flag(w, alt, KEY(noAdsWhenClipEmpty)) && BG_PlayerClipAmmo(ps, w, alt, 0) == 0) {
    return false;
  }
  return !PM_Mantling(ps);
}

void PM_UpdateAimDownSightFlag(PlayerMoveState* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->ps;
  // The flag is rebuilt from nothing on each call, so every path below that does not set it lowers
  // the sights.
  ps->moveFlags &= ~PMF_ADS;
  bool allowed = true;
  // Pressing sprint with the toggle button held cancels the aim for this move and sends a reset
  // event. Weapons that can hold breath are exempt, as is a third-person player whose sights are
  // at least partly up.
  if (PM_Held(pm, BUTTON_ADS_TOGGLE) && PM_Pressed(pm, BUTTON_SPRINT) &&
      !BG_WeaponCanHoldBreath(ps) && !(BG_IsThirdPerson(ps) && ps->adsFraction != 0.0f)) {
    PM_AddEvent(EV_RESET_ADS, 0, ps);
    allowed = false;
  }
  if (PM_Held(pm, BUTTON_ADS) && allowed && PM_IsAdsAllowed(pm)) {
    // An inspection is ended first, so that the weapon does not come up to the eye in the middle
    // of it.
    for (int hand = 0; hand < 2; ++hand) {
      if (ps->hands[hand].weaponState != WEAPON_INSPECTING) continue;
      PM_Weapon_Idle(pm, hand);
      PM_SetWeaponAnimBothHands(ps, ANIM_IDLE_EXPLICIT);
    }
    // Prone without a scope overlay, the sights need a fresh press or no movement input. Crawling
    // on with the button merely held therefore leaves the flag cleared.
    const bool proneSights = PM_Prone(ps) && !BG_IsScopeOverlayActive(ps) &&
                             !(ps->statusFlags & (PSF_VIEW_LOCKED | PSF_MOUNTED_SIGHTS));
    if (proneSights) {
      const bool still = pm->cmd.forwardmove == 0 && pm->cmd.rightmove == 0;
      if (PM_Pressed(pm, BUTTON_ADS) || still) ps->moveFlags |= PMF_ADS | PMF_PRONE_BLOCKED;
    } else {
      ps->moveFlags |= PMF_ADS;
      if (PM_Sprinting(ps)) ps->weapFlags |= WEAPFLAG_ADS_TOGGLE_HOLD;
    }
  } else {
    ps->weapFlags &= ~WEAPFLAG_ADS_TOGGLE_HOLD;
  }
  uint32_t position = 0;
  if (ps->moveFlags & PMF_ADS) {
    position = ADS_POSITION_AIMING;
  } else if (ps->hands[0].weaponState == WEAPON_RIOTSHIELD_HOLD) {
    position = ADS_POSITION_SHIELD;
  }
  BG_AnimSetCondition(ps, ANIM_COND_WEAPON_POSITION, position);
}

// Moves the fraction linearly. With an adsInTime of 250 and moves of 50 ms, each move adds 0.2 and
// full aim takes five moves; in third person the step doubles to 0.4.
void PM_UpdateAimDownSightLerp(PlayerMoveState* pm, int32_t msec) {
  PlayerState* ps = pm->ps;
  // Saved before any change, so that both ends of this move's step are known.
  ps->adsFractionPrev = ps->adsFraction;
  float t = static_cast<float>(msec);
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_AltMode(ps);
  // A melee state or a weapon without sights fails this test, and unless the player is mounted the
  // fraction drops to 0 at once instead of easing out.
  if (!Mounted(ps) && BG_WeaponHasAds(w, alt) && !WS_Melee(ps->hands[0].weaponState)) {
    const bool want = WantsAds(pm, w, alt);
    ps->adsTransitionWord = 0;
    if (!want) ps->weapFlags &= ~WEAPFLAG_ADS_TOGGLE_HOLD;
    // The exact comparison works because Clamp01 returns exactly 0 or 1 at the ends.
    if (ps->adsFraction == (want ? 1.0f : 0.0f)) return;
    if (BG_HasPerk(ps, PERK_QUICKDRAW)) t *= BG_QuickDrawScale(w, alt);
    if (BG_IsThirdPerson(ps)) t *= 2.0f;
    const int32_t time = want ? BG_GetWeaponIntField(w, alt, KEY(adsInTime))
                              : BG_GetWeaponIntField(w, alt, KEY(adsOutTime));
    const float rate = time < 1 ? 0.0f : t / static_cast<float>(time);
    ps->adsFraction = Clamp01(want ? ps->adsFraction + rate : ps->adsFraction - rate);
    return;
  }
  if (Mounted(ps)) {
    const WeaponValue mounted = BG_GetUsedWeapon(pm->gameModule, ps);
    if (BG_GetWeaponIndex(mounted) != 0) {
      const float a = Float(mounted, false, WEAPON_KEY_MOUNTED_ADS_TIME);
      const bool aiming = (ps->moveFlags & PMF_ADS) != 0;
      if (a > 0.0f) {
        ps->adsFraction = Clamp01(aiming ? ps->adsFraction + t / a : ps->adsFraction - t / a);
        ps->adsTransitionWord = 0;
        return;
      }
      // A mounted weapon without a transition time snaps: to 1 here when aiming, otherwise to 0 at
      // the end of the function.
      if (aiming) {
        ps->adsFraction = 1.0f;
        ps->adsTransitionWord = 0;
        return;
      }
    }
  }
  ps->adsFraction = 0.0f;
  ps->adsTransitionWord = 0;
}

// Keeps aimSpreadScale between 0 and 255. In one move it either grows from turning, moving and
// being airborne, or decays; growth suppresses the decay. A base decay of 4 over 0.05 seconds
// drops it by 4 * 0.05 * 255 = 51 units.
void PM_UpdateAimSpreadScale(PlayerMoveState* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->ps;
  const float f = pml->frametime;
  const WeaponValue w = ps->weapon;
  const bool alt = BG_AltMode(ps);
  const float baseDecay = Float(w, alt, WEAPON_KEY_SPREAD_DECAY);
  float decay = baseDecay;
  int minKey = WEAPON_KEY_SPREAD_STAND_MIN, maxKey = WEAPON_KEY_SPREAD_STAND_MAX;
  const bool supported = ps->groundEntityNum != BG_ENTITY_NONE || ps->pm_type == PM_TYPE_HELD;
  if (supported) {
    if (ps->eFlags & EF_PRONE) {
      decay *= Float(w, alt, WEAPON_KEY_SPREAD_PRONE_DECAY);
      minKey = WEAPON_KEY_SPREAD_PRONE_MIN;
      maxKey = WEAPON_KEY_SPREAD_PRONE_MAX;
    } else if (ps->eFlags & EF_CROUCHING) {
      decay *= Float(w, alt, WEAPON_KEY_SPREAD_CROUCH_DECAY);
      minKey = WEAPON_KEY_SPREAD_CROUCH_MIN;
      maxKey = WEAPON_KEY_SPREAD_CROUCH_MAX;
    }
  } else {
    decay *= 0.5f;
  }
  // The share of the stance's spread range that the game's override stands for; only an
  // override applied once reads it.
  float frac = 1.0f;
  // With a stance range of 2 to 6, an override of 4 gives a share of 0.5. An empty range keeps 1,
  // which avoids a division by zero.
  if (ps->spreadOverrideState == 1) {
    const float min = Float(w, alt, minKey), max = Float(w, alt, maxKey);
    if (max > min) frac = (static_cast<float>(ps->spreadOverride) - min) / (max - min);
  }
  // The drop of this move in spread units.
  float drop = 255.0f;
  bool onlyClamp = false;
  // A weapon with no decay rate skips growth altogether and loses the full 255, so its scale ends
  // at 0.
  if (baseDecay != 0.0f) {
    decay *= f;
    if (ps->spreadOverrideState == 1) {
      // The result is multiplied by the same share below, so dividing here lets the intended drop
      // survive: 0.5 * (scale - 2 * drop) is 0.5 * scale - drop.
      if (frac > 0.0f) decay /= frac;
    } else if (ps->adsFraction != 1.0f) {
      float add = 0.0f;
      const float turn = Float(w, alt, WEAPON_KEY_SPREAD_TURN_ADD);
      if (turn != 0.0f && f > 0.0f) {
        for (int axis = 0; axis < 2; ++axis) {
          const float d = BG_WrapAngle(
              static_cast<float>(pm->cmd.angles[axis] - pm->oldcmd.angles[axis]) *
              (360.0f / 65536.0f));
          // Dividing by the frame time cancels the multiplication below, so growth depends on the
          // angle turned and not on the move's length. Ten degrees with a turn value of 1 adds 10
          // * 0.01 * 255 = 25.5 units.
          add += std::fabs(d) * 0.01f * turn / f;
        }
      }
      const float move = Float(w, alt, WEAPON_KEY_SPREAD_MOVE_ADD);
      // The speed test also guards the division below, where the velocity counts relative to the
      // player's speed: moving at exactly that speed adds the full move value.
      if (move != 0.0f && ps->speed > 0 && (pm->cmd.forwardmove != 0 || pm->cmd.rightmove != 0)) {
        const float v2 = ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1];
        if (v2 > SPREAD_MOVE_MIN_SPEED_SQ) add += std::sqrt(v2) * move / static_cast<float>(ps->speed);
      }
      if (!supported) add += AIR_SPREAD_PER_SECOND;
      const float cap = 255.0f * ps->aimSpreadCap;
      // Above the cap the scale is not cut down at once; the move falls through to the normal
      // decay.
      if (ps->aimSpreadScale <= cap && add * f > 0.0f) {
        if (ps->aimSpreadScale != cap) {
          const float grown = ps->aimSpreadScale + add * f * 255.0f;
          ps->aimSpreadScale = grown < cap ? (grown > 0.0f ? grown : 0.0f) : cap;
        }
        onlyClamp = true;
      }
    }
    drop = decay * 255.0f;
  }
  if (!onlyClamp) {
    ps->aimSpreadScale -= drop;
    if (ps->spreadOverrideState == 1) {
      const float v = frac * ps->aimSpreadScale;
      // Once the scaled value fits the range, the override is consumed, so the next move does not
      // scale it again.
      if (v < 255.0f) {
        ps->aimSpreadScale = v;
        ps->spreadOverrideState = 0;
      }
    }
  }
  if (ps->aimSpreadScale < 0.0f) ps->aimSpreadScale = 0.0f;
  if (ps->aimSpreadScale > 255.0f) ps->aimSpreadScale = 255.0f;
}

// holdBreathTime counts up while holding and down otherwise, in milliseconds. A new hold can start
// only at 0, so the player must first recover for as long as the breath was held.
void PM_UpdateHoldBreath(PlayerMoveState* pm, int32_t msec, float frametime) {
  PlayerState* ps = pm->ps;
  float maxTimeF = static_cast<float>(BG_HOLD_BREATH_TIME);
  if (BG_HasPerk(ps, PERK_HOLDBREATH)) {
    maxTimeF += BG_PerkSettingFloat(PERK_SETTING_HOLDBREATH, 5.0f) * 1000.0f;
  }
  if (BG_HasPerk(ps, PERK_IMPROVEDHOLDBREATH)) {
    maxTimeF += BG_PerkSettingFloat(PERK_SETTING_IMPROVEDHOLDBREATH, 10.0f) * 1000.0f;
  }
  const int32_t maxTime = BG_FloatToInt(maxTimeF);
  if (maxTime <= 0) {
    ps->weapFlags &= ~WEAPFLAG_HOLDING_BREATH;
    ps->breathSwayScale = 1.0f;
    ps->holdBreathTime = 0;
    return;
  }
  const bool canHold =
      ps->adsFraction == 1.0f && PM_Held(pm, BUTTON_HOLD_BREATH) && BG_WeaponCanHoldBreath(ps);
  // Losing full aim or letting go ends the hold; a running hold needs no branch, because its flag
  // simply stays set.
  if (!canHold) {
    ps->weapFlags &= ~WEAPFLAG_HOLDING_BREATH;
  } else if (ps->holdBreathTime == 0) {
    ps->weapFlags |= WEAPFLAG_HOLDING_BREATH;
  }
  bool holding = (ps->weapFlags & WEAPFLAG_HOLDING_BREATH) != 0;
  ps->holdBreathTime += holding ? msec : -msec;
  if (ps->holdBreathTime < 0) ps->holdBreathTime = 0;
  if (holding && ps->holdBreathTime > maxTime) {
    // Running out jumps the timer past the limit. With a limit of 4500 it becomes 5500, so the
    // next hold is 5.5 seconds away.
    ps->holdBreathTime = maxTime + BREATH_RECOVERY_TIME;
    ps->weapFlags &= ~WEAPFLAG_HOLDING_BREATH;
    holding = false;
  }
  float target = 0.0f, rate = 1.0f;
  if (!holding) {
    // Right after running out the ratio is 1 and the target is 1 + 3.5 = 4.5; it sinks back to 1
    // as the timer drains. While holding, the target stays 0 and the sway dies down.
    target = 1.0f + BREATH_RECOVERY_SWAY * static_cast<float>(ps->holdBreathTime) /
                        static_cast<float>(maxTime + BREATH_RECOVERY_TIME);
    rate = BREATH_RECOVERY_RATE;
    if (BG_HasPerk(ps, PERK_FASTSNIPE)) rate /= BG_FastSnipeDivisor();
  }
  // Blends the effect in with the sights, so at the hip the target is the neutral 1. A target of
  // 4.5 at half aim becomes 2.75.
  target = 1.0f + (target - 1.0f) * ps->adsFraction;
  ps->breathSwayScale = Math_LerpTowardsClamped(target, ps->breathSwayScale, rate, frametime);
}

void PM_UpdateAdsIdle(PlayerMoveState* pm, int32_t msec) {
  PlayerState* ps = pm->ps;
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_AltMode(ps);
  if (ps->adsFraction <= 0.0f) ps->adsIdleFraction = 0.0f;
  const float speed = BG_GetBobSpeed(ps, pm->cmd.serverTime);
  // Leaving full aim or going faster than the limit restarts the wait, after which the idle
  // fraction falls off gradually below.
  if (ps->adsFraction != 1.0f || !(Float(w, alt, WEAPON_KEY_ADS_IDLE_ENABLE) > 0.0f) ||
      speed > ADS_IDLE_MAX_SPEED) {
    ps->adsIdleTime = 0;
  } else {
    ps->adsIdleTime += msec;
  }
  const float s = static_cast<float>(msec) * 0.001f;
  if (ps->adsIdleTime == 0 && ps->adsIdleFraction == 0.0f &&
      !(Float(w, alt, WEAPON_KEY_ADS_IDLE_DELAY) < 0.0f)) {
    return;  // not aimed long enough and nothing to fall from
  }
  // The delay is in seconds and the timer in milliseconds: a delay of 0.5 needs more than 500. An
  // in time of 2 then adds 0.025 per 50 ms move, while an in time of 0 jumps straight to 1.
  if (static_cast<float>(ps->adsIdleTime) > Float(w, alt, WEAPON_KEY_ADS_IDLE_DELAY) * 1000.0f) {
    const float in = Float(w, alt, WEAPON_KEY_ADS_IDLE_IN);
    const float v = in > 0.0f ? ps->adsIdleFraction + s / in : 1.0f;
    ps->adsIdleFraction = v < 1.0f ? v : 1.0f;
  } else {
    const float out = Float(w, alt, WEAPON_KEY_ADS_IDLE_OUT);
    const float v = out > 0.0f ? ps->adsIdleFraction - s / out : 0.0f;
    ps->adsIdleFraction = v > 0.0f ? v : 0.0f;
  }
}

// Blends from hip to aimed speed by the fraction. With 1 at the hip, 0.4 aimed and the reduced
// sway perk, the aimed speed is 0.3 and half aim gives 0.65.
float BG_GetSwaySpeed(const PlayerState* ps) {
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_AltMode(ps);
  const float hipSpeed = Float(w, alt, WEAPON_KEY_SWAY_SPEED);
  if (BG_WeaponHasAds(w, alt)) {
    float adsSpeed = Float(w, alt, WEAPON_KEY_ADS_SWAY_SPEED);
    if (BG_HasPerk(ps, PERK_REDUCEDSWAY)) adsSpeed *= 0.75f;
    return hipSpeed + (adsSpeed - hipSpeed) * ps->adsFraction;
  }
  return Float(w, alt, WEAPON_KEY_SWAY_SCALE) == 0.0f ? 1.0f : hipSpeed;
}

void BG_AdvanceSwayTime(const PlayerState* ps, float frametime, uint32_t* timer) {
  float b = ps->breathSwayScale;
  // Only half of the excess over 1 counts, so a breath scale of 4.5 acts as 2.75. Values below 1
  // pass unchanged, and a scale of 0 stops the timer.
  if (b > 1.0f) b = (b - 1.0f) * 0.5f + 1.0f;
  *timer += static_cast<uint32_t>(BG_FloatToInt(b * frametime * 1000.0f * BG_GetSwaySpeed(ps)));
}

void PM_UpdateSwayTimers(PlayerState* ps, float frametime) {
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  if (BG_GetWeaponIndex(w) == 0) return;
  if (ps->adsFraction != 0.0f && BG_WeaponHasScopeOverlay(w, BG_AltMode(ps))) {
    ps->swayTime += static_cast<uint32_t>(
        BG_FloatToInt(frametime * ps->breathSwayScale * 1000.0f * BG_GetSwaySpeed(ps)));
  }
  BG_AdvanceSwayTime(ps, frametime, &ps->swayTime);
}

void PM_UpdateScopeToggle(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  const bool alt = BG_AltMode(ps);
  if (!PM_Pressed(pm, BUTTON_MELEE) || ps->adsFraction != 1.0f ||
      !BG_Flag(ps->weapon, alt, KEY(scopeToggle)) || !BG_Flag(ps->weapon, alt, KEY(scopeToggleAlt))) {
    return;
  }
  // The choice is stored in the weapon's own record, so each weapon keeps its own setting.
  if (PlayerWeaponRecord* r = CurrentRecord(ps)) r->scopeToggle = r->scopeToggle ? 0 : 1;
}

void PM_UpdateZoomLevel(PlayerMoveState* pm) {
  PlayerState* ps = pm->ps;
  if (!PM_Pressed(pm, BUTTON_ZOOM) || ps->adsFraction != 1.0f ||
      !BG_Flag(ps->weapon, BG_AltMode(ps), KEY(variableZoom))) {
    return;
  }
  PlayerWeaponRecord* r = CurrentRecord(ps);
  if (!r) return;
  // Cycles 0, 1, 2 and back to 0. The event follows only when a record exists and the level really
  // changed.
  r->zoomLevel = (r->zoomLevel + 1) % 3;
  PM_AddEvent(EV_VARIABLE_ZOOM_CHANGE, 0, ps);
}

// Holds until PM_UpdateAimDownSightFlag next rebuilds the flag; the fraction is not touched here.
void PM_ClearAdsFlag(PlayerState* ps) { ps->moveFlags &= ~PMF_ADS; }
