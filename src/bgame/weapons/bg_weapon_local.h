#pragma once
// What the weapon state machine's files share: the state sets, the perks and settings they
// test, and short readers of the current weapon. Only the weapon files of bgame include this.

#include <cmath>
#include <cstdint>

#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/config/dvar.h"

// ---- state sets ----

inline bool WS_In(uint32_t s, uint32_t lo, uint32_t hi) { return s >= lo && s <= hi; }
inline bool WS_Raising(uint32_t s) { return s == WEAPON_RAISING || s == WEAPON_RAISING_ALTSWITCH; }
inline bool WS_Dropping(uint32_t s) { return WS_In(s, WEAPON_DROPPING, WEAPON_DROPPING_ALT); }
inline bool WS_Changing(uint32_t s) { return WS_In(s, WEAPON_RAISING, WEAPON_DROPPING_ALT); }
inline bool WS_Firing(uint32_t s) { return s == WEAPON_FIRING || s == WEAPON_FIRING_BALL_PASS; }
inline bool WS_Reloading(uint32_t s) { return WS_In(s, WEAPON_RELOADING, WEAPON_RELOAD_END); }
inline bool WS_Melee(uint32_t s) { return WS_In(s, WEAPON_MELEE_CHARGE, WEAPON_MELEE_END); }
inline bool WS_Offhand(uint32_t s) { return WS_In(s, WEAPON_OFFHAND_INIT, WEAPON_OFFHAND_END); }
inline bool WS_Sprint(uint32_t s) { return WS_In(s, WEAPON_SPRINT_RAISE, WEAPON_SPRINT_DROP); }
inline bool WS_ForcedLower(uint32_t s) {
  return WS_In(s, WEAPON_FORCED_LOWER_START, WEAPON_FORCED_LOWER_END);
}
inline bool WS_StanceChange(uint32_t s) {
  return s == WEAPON_STANCE_CHANGE_A || s == WEAPON_STANCE_CHANGE_B;
}
inline bool WS_Mantle(uint32_t s) { return s == WEAPON_MANTLE_A || s == WEAPON_MANTLE_B; }
inline bool WS_RiotShield(uint32_t s) {
  return WS_In(s, WEAPON_RIOTSHIELD_PREPARE, WEAPON_RIOTSHIELD_END);
}
inline bool WS_Busy(uint32_t s) {
  return WS_Firing(s) || WS_In(s, WEAPON_MELEE_CHARGE, WEAPON_OFFHAND_END) || WS_StanceChange(s) ||
         WS_RiotShield(s);
}

// ---- perks (indices of the perk name table) ----

constexpr int PERK_BULLETACCURACY = 0;
constexpr int PERK_FASTRELOAD = 1;
constexpr int PERK_ROF = 2;
constexpr int PERK_HOLDBREATH = 3;
constexpr int PERK_EXTENDEDMAGS = 12;
constexpr int PERK_LIGHTWEIGHT = 13;
constexpr int PERK_QUICKDRAW = 15;
constexpr int PERK_IMPROVEDHOLDBREATH = 16;
constexpr int PERK_FASTSPRINTRECOVERY = 17;
constexpr int PERK_FASTOFFHAND = 19;
constexpr int PERK_EXTRATACTICAL = 21;
constexpr int PERK_EXTRALETHAL = 22;
constexpr int PERK_HOLDBREATHWHILEADS = 37;
constexpr int PERK_REDUCEDSWAY = 40;
constexpr int PERK_FASTSNIPE = 58;
constexpr int PERK_QUICKSWAP = 61;
constexpr int PERK_EMPIMMUNE = 63;
constexpr int PERK_THROWBACK = 65;
constexpr int PERK_BALLCARRIER = 96;
constexpr int PERK_STOCKPILE = 101;

inline bool BG_HasPerk(const PlayerState* ps, int perk) {
  return (ps->perks[perk >> 5] >> (perk & 31)) & 1;
}

// The perk settings, read by hash; an unregistered setting reads its default.
constexpr uint32_t PERK_SETTING_FASTRELOAD = 0x4A988E39;
constexpr uint32_t PERK_SETTING_ROF = 0x8E202082;
constexpr uint32_t PERK_SETTING_HOLDBREATH = 0xD8D0399A;
constexpr uint32_t PERK_SETTING_IMPROVEDHOLDBREATH = 0x5470B48C;
constexpr uint32_t PERK_SETTING_EXTRALETHAL = 0x12C240A4;
constexpr uint32_t PERK_SETTING_EXTRATACTICAL = 0x2E194479;
constexpr uint32_t PERK_SETTING_LIGHTWEIGHT = 0x9CFC702C;
constexpr uint32_t PERK_SETTING_QUICKDRAW = 0x55B61FBA;
constexpr uint32_t PERK_SETTING_QUICKDRAW_SNIPER = 0x133DA9D1;
constexpr uint32_t PERK_SETTING_FASTSNIPE = 0xA0037AB1;
constexpr uint32_t PERK_SETTING_FASTSPRINTRECOVERY = 0xE9C25D3C;

inline float BG_PerkSettingFloat(uint32_t hash, float fallback) {
  const Dvar* setting = Dvar_FindByHash(hash);
  return setting ? Dvar_GetFloat(setting) : fallback;
}
inline int BG_PerkSettingInt(uint32_t hash, int fallback) {
  const Dvar* setting = Dvar_FindByHash(hash);
  return setting ? Dvar_GetInt(setting) : fallback;
}
// The quick-draw divisor of the aim-in time: the sniper class has its own.
float BG_QuickDrawScale(WeaponValue weapon, bool alt);
// The fast-snipe divisor, at least 0.1.
float BG_FastSnipeDivisor();

// ---- numbers ----

// A float result of weapon data as an int, saturating instead of overflowing.
inline int32_t BG_FloatToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}
inline int32_t BG_RoundToInt(float v) { return BG_FloatToInt(std::floor(v + 0.5f)); }

// ---- the current weapon ----

inline bool BG_AltMode(const PlayerState* ps) { return (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0; }
inline bool BG_Akimbo(const PlayerState* ps) { return ps->dualWield != 0; }
// Hand 1 runs while the active weapon is owned and dual wielded.
bool PM_Weapon_SecondHandRuns(const PlayerState* ps);
// Hand 1 counts for "each hand" while the current weapon's record is dual wielded.
int PM_Weapon_HandCount(const PlayerState* ps);
inline bool BG_Flag(WeaponValue weapon, bool alt, int key) {
  return BG_GetWeaponBoolField(weapon, alt, key);
}
inline bool PM_Mantling(const PlayerState* ps) { return (ps->moveFlags & PMF_MANTLE) != 0; }
inline bool PM_Sprinting(const PlayerState* ps) { return (ps->moveFlags & PMF_SPRINTING) != 0; }
inline bool PM_Prone(const PlayerState* ps) { return (ps->moveFlags & PMF_PRONE) != 0; }
inline bool PM_Pressed(const PlayerMoveState* pm, uint32_t button) {
  return (pm->cmd.buttons & button) && !(pm->oldcmd.buttons & button);
}
inline bool PM_Held(const PlayerMoveState* pm, uint32_t button) {
  return (pm->cmd.buttons & button) != 0;
}
// The hand's clip, -1 meaning a clip that never runs dry.
inline int32_t PM_Weapon_HandClip(const PlayerState* ps, int hand) {
  return BG_PlayerClipAmmo(ps, ps->weapon, BG_AltMode(ps), hand);
}
bool BG_WeaponIsDetonatable(WeaponValue weapon, bool alt);
// The end of a detonation: back to ready with the table refreshed.
void PM_Weapon_DetonateEnd(PlayerMoveState* pm, int delayDone);
// The offhand steps of the dispatcher (hand 0 only).
int PM_Weapon_OffHandFinishState(PlayerMoveState* pm, PlayerMoveLocals* pml, int delayDone);
