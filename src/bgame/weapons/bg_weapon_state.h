#pragma once
// The weapon state machine as movement runs it at the end of every step: per-hand timers and
// states, firing and bursts, rechambering, reloading, offhand items and grenades, sprint,
// forced lowering and inspection. The server and the client's prediction run it on their own
// player-state copies, so every decision reads only the player state, the two commands, the
// weapon definitions and configuration variables.

#include <cstdint>

#include "bgame/bg_state.h"

struct PlayerMoveState;
struct PlayerMoveLocals;
struct UserCmd;
struct WeaponDef;

enum WeaponState : uint32_t {
  WEAPON_READY,
  WEAPON_RAISING,
  WEAPON_RAISING_ALTSWITCH,
  WEAPON_DROPPING,
  WEAPON_DROPPING_QUICK,
  WEAPON_DROPPING_ALT,
  WEAPON_FIRING,
  WEAPON_FIRING_BALL_PASS,
  WEAPON_RECHAMBERING,
  WEAPON_RELOADING,
  WEAPON_RELOADING_INTERRUPT,
  WEAPON_RELOAD_START,
  WEAPON_RELOAD_START_INTERRUPT,
  WEAPON_RELOAD_END,
  WEAPON_MELEE_CHARGE,
  WEAPON_MELEE_FIRE,
  WEAPON_MELEE_END,
  WEAPON_OFFHAND_INIT,
  WEAPON_OFFHAND_PREPARE,
  WEAPON_OFFHAND_HOLD,
  WEAPON_OFFHAND_START,
  WEAPON_OFFHAND,
  WEAPON_OFFHAND_SWITCH,
  WEAPON_OFFHAND_DETONATE,
  WEAPON_OFFHAND_END,
  WEAPON_DETONATING,
  WEAPON_SPRINT_RAISE,
  WEAPON_SPRINT_LOOP,
  WEAPON_SPRINT_DROP,
  WEAPON_FORCED_LOWER_START,
  WEAPON_FORCED_LOWER_LOOP,
  WEAPON_FORCED_LOWER_END,
  WEAPON_STANCE_CHANGE_A,
  WEAPON_STANCE_CHANGE_B,
  WEAPON_MANTLE_A,
  WEAPON_MANTLE_B,
  WEAPON_RIOTSHIELD_PREPARE,
  WEAPON_RIOTSHIELD_HOLD,
  WEAPON_RIOTSHIELD_START,
  WEAPON_RIOTSHIELD_END,
  WEAPON_INSPECTING,
  WEAPON_STATE_COUNT
};

// weapFlags (0x2 and 0x4000 are in bg_weapons.h, 0x40 in bg_pmove.h).
constexpr uint32_t WEAPFLAG_RELOAD_REQUESTED = 0x1;
constexpr uint32_t WEAPFLAG_HOLDING_BREATH = 0x4;
constexpr uint32_t WEAPFLAG_NO_ADS = 0x20;
constexpr uint32_t WEAPFLAG_PUT_AWAY = 0x80;
constexpr uint32_t WEAPFLAG_DOUBLE_BARREL_HELD = 0x100;
constexpr uint32_t WEAPFLAG_DOUBLE_BARREL_BOTH = 0x200;
constexpr uint32_t WEAPFLAG_RELOAD_LOCKED = 0x400000;
constexpr uint32_t WEAPFLAG_OFFHAND_BLOCKED = 0x1000;
constexpr uint32_t WEAPFLAG_NO_AUTO_RELOAD = 0x10000;
constexpr uint32_t WEAPFLAG_ADS_TOGGLE_HOLD = 0x80000;
constexpr uint32_t WEAPFLAG_FIRE_BLOCKED = 0x100000;
constexpr uint32_t WEAPFLAG_TACTICAL_BLOCKED = 0x200000;
constexpr uint32_t WEAPFLAG_BALL_PASS = 0x800000;
constexpr uint32_t WEAPFLAG_QUICK_SWAP = 0x1000000;
constexpr uint32_t WEAPFLAG_NO_AMMO_REGEN = 0x2000000;
constexpr uint32_t WEAPFLAG_INSPECT_REQUESTED = 0x4000000;

// UserCmd buttons the weapon code reads besides those of bg_pmove.h.
constexpr uint32_t BUTTON_RELOAD = 0x10;
constexpr uint32_t BUTTON_HOLD_BREATH = 0x2000;
constexpr uint32_t BUTTON_LETHAL = 0x4000;
constexpr uint32_t BUTTON_TACTICAL = 0x8000;
constexpr uint32_t BUTTON_OFFHAND_CANCEL = 0x200000;
constexpr uint32_t BUTTON_ALT_MODE = 0x400000;
constexpr uint32_t BUTTON_ZOOM = 0x4000000;
constexpr uint32_t BUTTON_ADS_TOGGLE = 0x10000000;
constexpr uint32_t BUTTON_SWAP_HANDS = 0x20000000;

// moveFlags and statusFlags the weapon code reads besides those of bg_pmove.h.
constexpr uint32_t PMF_NO_MELEE = 0x8000000;
constexpr uint32_t PSF_CARRYING_BALL = 0x4;
constexpr uint32_t PSF_ADS_ALLOWED = 0x8000;
constexpr uint32_t PSF_ADS_ALLOWED_ALSO = 0x1000000;
constexpr uint32_t PSF_MOUNTED_SIGHTS = 0x400000;

// The view-model animation number of a hand's weapAnim word, and its restart toggle.
constexpr uint32_t WEAP_ANIM_NUMBER_MASK = 0x7FF;
constexpr uint32_t WEAP_ANIM_TOGGLE = 0x800;

// The entity whose sights the player uses while status flag 0x400000 is set (2047 none).
inline int BG_GetMountedSightsEntity(const PlayerState* ps) {
  return static_cast<uint16_t>(ps->psMember035);
}

// ---- the move ----

void PM_UpdateWeapon(PlayerMoveState* pm, PlayerMoveLocals* pml);
// 1 when the hand's delay ran out in this move.
int PM_Weapon_UpdateTimers(PlayerMoveState* pm, PlayerMoveLocals* pml, int hand);
void PM_Weapon_UpdateHand(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone, int hand);
// Non-zero when the state's end was handled and the fire path is skipped.
int PM_Weapon_FinishState(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone, int hand);
int32_t PM_Weapon_ScaleMsec(const PlayerState* ps, int32_t msec, int hand, WeaponValue weapon);

// ---- hands and animations ----

// Stores animation n on a hand with its toggle flipped; nothing from pm type 7 on.
void PM_SetWeaponAnim(PlayerState* ps, int hand, uint32_t anim);
// Hand 0, and hand 1 while dual wielding; otherwise hand 1's word becomes 0.
void PM_SetWeaponAnimBothHands(PlayerState* ps, uint32_t anim);
void PM_SetWeaponAnimIfChanged(PlayerState* ps, int hand, uint32_t anim);
inline uint32_t PM_WeaponAnimNumber(const PlayerState* ps, int hand) {
  return ps->hands[hand].weapAnim & WEAP_ANIM_NUMBER_MASK;
}
void PM_Weapon_Idle(PlayerMoveState* pm, int hand);
void PM_ResetWeaponHand(PlayerState* ps, int hand);
// A hand's weapon state, times and delay zeroed and its animation word toggled (the prone block
// and the offhand and inspect flags cleared); both hands.
void BG_ResetHandWeaponState(PlayerState* ps, int hand);
void BG_ResetWeaponStates(PlayerState* ps, uint8_t module);
void PM_ResetWeaponState(PlayerState* ps, uint8_t module);
void PM_Weapon_SyncAnimTable(PlayerMoveState* pm);
void BG_UpdatePlayerWeaponAnimTable(PlayerState* ps, uint8_t module);
bool PM_Weapon_IsAnimInterruptible(const PlayerState* ps, int hand, uint8_t module);
void PM_Weapon_AnimEvents(PlayerMoveState* pm, PlayerMoveLocals* pml, int hand);

// ---- sprint, forced lowering, inspection, stance, mantle, turrets ----

void PM_Weapon_CheckSprint(PlayerMoveState* pm);
void PM_Weapon_SprintRaise(PlayerState* ps, int hand);
void PM_Weapon_SprintDrop(PlayerState* ps, int hand);
int32_t PM_Weapon_SprintOutTimeScaled(const PlayerState* ps);
void PM_Weapon_CheckForcedLower(PlayerMoveState* pm, uint32_t* seed);
void PM_Weapon_CheckInspect(PlayerMoveState* pm);
void PM_Weapon_ToggleNightVision(PlayerMoveState* pm);
bool PM_Weapon_ReadyForStanceChange(PlayerMoveState* pm);
// Movement calls it when a mantle starts: both hands put the weapon away quickly.
void PM_Weapon_MantleLower(PlayerState* ps, int32_t time, uint32_t anim);
int PM_Weapon_FinishMantle(PlayerMoveState* pm, int hand);
bool PM_Weapon_MantleBlendDone(PlayerMoveState* pm, int hand);
int32_t PM_Weapon_MeleeRecoveryTime(const PlayerState* ps);
void PM_Weapon_TurretFire(PlayerMoveState* pm, PlayerMoveLocals* pml);

// ---- firing, bursts and rechamber ----

uint32_t PM_Weapon_FireButtonMask(const PlayerState* ps, WeaponValue weapon, int hand, bool swap);
int PM_Weapon_ShouldFire(PlayerMoveState* pm, int delayDone, int hand, bool resetAnim,
                         bool burstTest);
void PM_Weapon_NoFire(PlayerMoveState* pm, int hand, bool resetAnim);
void PM_Weapon_Fire(PlayerMoveState* pm, int delayDone, uint32_t* seed, int hand);
void PM_Weapon_StartFiring(PlayerMoveState* pm, int delayDone, uint32_t* seed, int hand,
                           int32_t fireTime, int32_t fireDelay);
void PM_Weapon_PlayFireAnimEvent(PlayerState* ps, WeaponValue weapon, uint32_t* seed);
void PM_Weapon_SetFireAnim(PlayerMoveState* pm, int hand);
void PM_Weapon_AddFireEvent(PlayerState* ps, int hand);
int PM_Weapon_CheckAmmo(PlayerState* ps, PlayerMoveState* pm, uint32_t* seed, int hand);
void PM_Weapon_CheckNoAmmo(PlayerState* ps);
// True when the timers must stop for this move (a burst ended and waits its delay).
bool PM_Weapon_EndOfShot(PlayerMoveState* pm, int hand);
bool PM_Weapon_BurstInProgress(const PlayerState* ps, int hand);
bool PM_Weapon_BurstComplete(const PlayerState* ps, WeaponValue weapon, int hand);
void PM_Weapon_LatchBurstTrigger(PlayerMoveState* pm);
void PM_Weapon_DoubleBarrel(PlayerMoveState* pm, int delayDone, uint32_t* seed);
int PM_Weapon_CheckRechamber(PlayerMoveState* pm, int delayDone, int hand);
uint8_t PM_Weapon_NeedsRechamber(const PlayerState* ps, WeaponValue weapon, int hand);

// The linear ramp of mounted weapons.
struct WeaponRamp {
  int32_t startTime;
  uint16_t startValue;  // a fraction of 65535
  int16_t direction;    // non-zero: rising
};
float BG_GetWeaponRampFraction(const WeaponDef* def, const WeaponRamp* ramp, int32_t time);

// ---- reload (the ammunition records are bg_weapon_ammo.h) ----

void PM_Weapon_BeginReload(PlayerState* ps, PlayerMoveState* pm, uint32_t* seed, int hand);
void PM_Weapon_StartReload(PlayerState* ps, int hand);
void PM_Weapon_SetReloadDelay(PlayerState* ps, int hand);
void PM_Weapon_ReloadDelayDone(PlayerState* ps, int hand);
void PM_Weapon_ReloadAddAmmo(PlayerState* ps, int hand);
bool PM_Weapon_ClipNeedsAmmo(const PlayerState* ps, int hand);
void PM_Weapon_CheckForReload(PlayerMoveState* pm, uint32_t* seed);
int PM_Weapon_ReloadStep(PlayerMoveState* pm, int delayDone, int hand);
int PM_Weapon_ReloadStartStep(PlayerMoveState* pm, int delayDone, int hand);
void PM_Weapon_RegenAmmo(PlayerState* ps, int32_t msec);
void PM_Weapon_DropEmptyClipOnly(PlayerState* ps, WeaponValue weapon, bool alt);

// ---- offhand items and grenades ----

void PM_Weapon_CheckForOffHand(PlayerMoveState* pm, uint32_t* seed);
bool PM_Weapon_UseThrowback(PlayerMoveState* pm, uint32_t* seed);
void PM_Weapon_OffHandStart(PlayerMoveState* pm, uint32_t* seed);
void PM_Weapon_OffHandInit(PlayerMoveState* pm, uint32_t* seed);
void PM_Weapon_OffHandPrepareDone(PlayerMoveState* pm, PlayerMoveLocals* pml, PlayerState* ps);
void PM_Weapon_OffHandHold(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone, int hand);
void PM_Weapon_OffHandRelease(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_Weapon_OffHandStartDone(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone);
void PM_Weapon_OffHandSwitch(PlayerState* ps);
void PM_Weapon_UseOffHand(PlayerMoveState* pm);
void PM_Weapon_OffHandEnd(PlayerMoveState* pm, PlayerState* ps);
void PM_Weapon_CheckOffHandCancel(PlayerMoveState* pm, PlayerMoveLocals* pml);
// True when the held grenade has gone off, in this move or earlier.
bool PM_Weapon_UpdateGrenadeFuse(PlayerMoveState* pm, PlayerMoveLocals* pml);
void PM_Weapon_CheckForDetonate(PlayerMoveState* pm);
// A grenade-type primary weapon is held with its fire button down.
bool PM_Weapon_GrenadePrimaryHeld(const PlayerMoveState* pm);
int32_t BG_GetGrenadeCookTime(WeaponValue weapon, bool alt, const PlayerState* ps);
int32_t BG_GetGrenadeFuseFloor(WeaponValue weapon, bool alt);
float BG_GetWeaponSpeedScale(const PlayerState* ps);
int32_t BG_GetGrenadeFuseForPlayer(WeaponValue weapon, bool alt, const PlayerState* ps);

// ---- small queries ----

uint8_t BG_GetWeaponItemFlag(WeaponValue weapon, const PlayerState* ps);
// The aim-assist target a command carries for the melee charge.
struct CmdTarget {
  uint16_t entityNum;
  uint8_t value;
};
void BG_ClearCmdTarget(UserCmd* cmd);
void BG_SetCmdTarget(const CmdTarget* source, UserCmd* cmd);
// Names by table index; "" beyond the tables. The inventory-type table continues with the
// fire-type names from index 7.
const char* BG_GetWeaponClassName(uint32_t index);
const char* BG_GetWeaponStatLevelNameByIndex(uint32_t index);
const char* BG_GetWeaponInventoryTypeName(uint32_t index);
