/*
 * Holds what bots know about weapons: which to carry in hand, how far it reaches, when to reload,
 * and what to throw and at which angle. Most questions end at a definition or field that follows
 * the player's alternate mode. Ranges build on each other, from shared damage ranges through caps
 * and the spread factor to the test against the target's distance, which in turn feeds the weapon
 * score. SV_BotChooseWeapon and SV_BotReload write the results into the command, and the Bot_
 * functions wrap the same knowledge with null checks. The SV_Bot functions largely expect a valid
 * player state.
 */
#include "ai/bot/bot_weapons.h"

#include <cmath>
#include <cstring>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_perceive.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_settings_read.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"

namespace {

constexpr int kPerkFastReload = 1;
constexpr int kPerkHoldBreath = 3;
constexpr int kPerkImprovedHoldBreath = 16;
constexpr int32_t kBreathLimitMs = 4500;
constexpr uint32_t kSettingHoldBreathSeconds = 0xD8D0399A;
constexpr uint32_t kSettingImprovedHoldBreathSeconds = 0x5470B48C;
constexpr int kPerkLongerRange = 38;
constexpr float kLongerRangeScale = 1.25f;
// In these masks bit n stands for weapon class n, matching the 1u << class tests below.
constexpr uint32_t kMaskMainGuns = 0x201D;
constexpr uint32_t kMaskMainGunsAndPistol = 0x203D;
constexpr uint32_t kMaskCamper = 0x2005;
constexpr uint32_t kMaskCloseGuns = 0x38;
constexpr uint32_t kMaskLauncher = 1u << WEAPCLASS_ROCKETLAUNCHER;
constexpr uint32_t kMaskSniper = 1u << WEAPCLASS_SNIPER;
constexpr int kKickShots = 5;
constexpr int kKickStepMs = 5;
constexpr float kKickReturnDamping = 0.06f;
constexpr int32_t kShieldWantedMs = 1000;
constexpr uint32_t kMoveFlagBlocksChoice = 0x4;
constexpr int kReloadRows = 5;
// Each wait belongs to the fraction in the same row of the tables in SV_BotReload: the fuller the
// clip, the longer the quiet time asked for.
constexpr int32_t kReloadWaits[kReloadRows] = {1000, 2000, 4000, 6000, 8000};
constexpr int32_t kLongReloadMs = 3000;
constexpr float kReloadPressChance = 0.05f;
constexpr float kFastReloadDefault = 0.5f;
constexpr int kClipCountLimit = 999;
constexpr uint32_t kDifficultyQuickPistolSwitch = 0x40;
// The hip view kick of the shared rules: pitch range, yaw range and the spring back.
constexpr int kKickPitchMin = 3024;
constexpr int kKickPitchMax = 3028;
constexpr int kKickYawMin = 3032;
constexpr int kKickYawMax = 3036;
constexpr int kKickReturnRate = 3044;
constexpr uint32_t kAltGrenadeAttachment = 1;
constexpr uint32_t BOT_WEAPON_STATE_IDLE_MASK = (1u << 0) | (1u << 1) | (1u << 6) | (1u << 7) | (1u << 26) |
                                                (1u << 27) | (1u << 28);
// A subset of the idle mask above: reloading is allowed in fewer weapon states than switching.
constexpr uint32_t kReloadStateMask = (1u << 0) | (1u << 6) | (1u << 7);

bool Alt(const PlayerState* ps) { return ps && (ps->weapFlags & WEAPFLAG_ALT_MODE); }
int32_t Now() { return G_GetLevel()->time; }

// The alternate flag for w: the player's mode, for the weapon in hand only.
bool AltFor(const PlayerState* ps, WeaponValue w) {
  return Alt(ps) && BG_GetWeaponIndex(BG_GetPlayerActiveWeapon(ps)) == BG_GetWeaponIndex(w) && w;
}

// Works from the index of w, while the mode is the player's, so in alternate mode any weapon that
// has an alternate resolves to it.
const WeaponDef* Resolved(const PlayerState* ps, WeaponValue w) { return SV_BotWeaponDef(ps, BG_GetWeaponIndex(w)); }

// The value under a bot key of the resolved definition.
template <typename T>
T ResolvedField(const PlayerState* ps, WeaponValue w, int key) {
  const WeaponDef* def = Resolved(ps, w);
  if (!def) return T{};
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(def) + key, sizeof(T));
  return v;
}

// Class and type go through AltFor, so a weapon that is not in hand is judged by its main mode
// even while the one in hand is switched over.
uint32_t ClassOf(const PlayerState* ps, WeaponValue w) { return BG_GetWeaponClass(w, AltFor(ps, w)); }
uint32_t TypeOf(const PlayerState* ps, WeaponValue w) { return BG_GetWeaponType(w, AltFor(ps, w)); }

// Weapons are matched by index and not by their whole value, and the first matching slot wins.
// Without a match the result is -1, which must not be used as an index.
int SlotOf(const PlayerState* ps, WeaponValue w) {
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (ps->weapons[i] && BG_GetWeaponIndex(ps->weapons[i]) == BG_GetWeaponIndex(w)) return i;
  }
  return -1;
}

bool Carried(const PlayerState* ps, WeaponValue w) { return w && SlotOf(ps, w) >= 0; }

bool DualWielded(const PlayerState* ps, WeaponValue w) {
  const int slot = SlotOf(ps, w);
  return slot >= 0 && ps->weaponRecords[slot].dualWield;
}

// For a dual wielded weapon, state and clip are read from hand 1, otherwise from hand 0.
int ActiveHand(const PlayerState* ps) { return DualWielded(ps, BG_GetPlayerActiveWeapon(ps)) ? 1 : 0; }

// The hip spread of the standing stance, and the spread blended toward the sights by the
// player's aim fraction b with t = 3b^2 - 2b^3.
float HipSpread(WeaponValue w, bool alt) { return BG_GetWeaponFloatField(w, alt, WEAPON_KEY_SPREAD_STAND_MAX); }
float BlendedSpread(const PlayerState* ps, WeaponValue w, bool alt) {
  const float b = ps->adsFraction;
  const float ads = BG_GetWeaponAdsSpread(ps, w, alt);
  if (b <= 0.0f || ads <= 0.0f) return 0.0f;
  const float t = 3.0f * b * b - 2.0f * b * b * b;
  const float hip = HipSpread(w, alt);
  return hip + (ads - hip) * t;
}

float TargetDist(const BotBrain* brain) { return brain->combat.engageDist; }

GameEntity* EnemyOf(const BotBrain* brain) {
  return brain->sentient ? EntHandle_GetEnt(&brain->sentient->enemy) : nullptr;
}

}  // namespace

const WeaponDef* SV_BotWeaponDef(const PlayerState* ps, uint32_t index) {
  const WeaponDef* def = BG_GetWeaponDef(index);
  // The switch happens only if the definition names an alternate weapon; index 0 means it has none
  // and the main definition stays.
  if (def && Alt(ps) && BG_GetWeaponIndex(def->altWeapon) != 0) return BG_GetWeaponDef(BG_GetWeaponIndex(def->altWeapon));
  return def;
}

// Weapon 0 gives false as well, so a false answer alone does not prove that there is a gun;
// callers test w too.
bool SV_BotWeaponNotGun(const PlayerState* ps, WeaponValue w) {
  return w && (BG_IsRiotShieldWeapon(w, Alt(ps)) || ResolvedField<uint8_t>(ps, w, WEAPON_KEY_BOT_NO_GUN));
}

// Asks whether the weapon works with ammunition at all, not whether any is left. DryButUsable
// combines it with the count.
bool SV_BotWeaponUsable(const PlayerState* ps, WeaponValue w) {
  if (!w || SV_BotWeaponNotGun(ps, w)) return false;
  const WeaponDef* def = Resolved(ps, w);
  return def && (def->startAmmo != 0 || def->maxAmmo != 0) && def->ammoPerShot != 0;
}

int32_t SV_BotWeaponAmmo(const PlayerState* ps, WeaponValue w) {
  return !w || SV_BotWeaponNotGun(ps, w) ? 0 : BG_GetTotalAmmo(ps, w, Alt(ps));
}

// Reads the player's clip records directly, keyed by weapon and mode. An unknown hand, a weapon
// that is no gun and a missing record all give 0, the same as an empty clip.
int32_t SV_BotWeaponClipAmmo(const PlayerState* ps, WeaponValue w, int hand) {
  if (!w || SV_BotWeaponNotGun(ps, w) || hand < 0 || hand > 1) return 0;
  const ClipKey key = BG_GetWeaponClipType(w, Alt(ps));
  for (const PlayerClipRecord& r : ps->clipRecords) {
    if (r.key.weapon == key.weapon && r.key.alt == key.alt) return r.clip[hand];
  }
  return 0;
}

// Ammunition outside the clip. A missing record counts as 0, which SV_BotReload takes as nothing
// to reload from.
int32_t SV_BotWeaponStockAmmo(const PlayerState* ps, WeaponValue w) {
  if (!w || SV_BotWeaponNotGun(ps, w)) return 0;
  const AmmoKey key = BG_GetWeaponAmmoType(w, Alt(ps));
  for (const PlayerAmmoRecord& r : ps->ammoRecords) {
    if (std::memcmp(&r.key, &key, sizeof(key)) == 0) return r.count;
  }
  return 0;
}

bool SV_BotWeaponIsGun(const PlayerState* ps, WeaponValue w) {
  if (!w || ResolvedField<float>(ps, w, WEAPON_KEY_BOT_NO_RANGE) == 1.0f) return false;
  const uint32_t type = TypeOf(ps, w);
  return type == WEAPTYPE_BULLET || type == WEAPTYPE_PROJECTILE;
}

bool SV_BotHasShield(const PlayerState* ps) {
  for (WeaponValue w : ps->weapons) {
    if (w && BG_IsRiotShieldWeapon(w, Alt(ps))) return true;
  }
  return false;
}

// Slot order decides between several matches. The class is checked against 32 first because
// shifting a 32 bit value that far is undefined.
WeaponValue SV_BotFindWeapon(const PlayerState* ps, uint32_t inventoryType, uint32_t classMask) {
  for (WeaponValue w : ps->weapons) {
    if (!w || BG_GetWeaponInventoryType(w, Alt(ps)) != inventoryType) continue;
    const uint32_t c = ClassOf(ps, w);
    if (c < 32 && (classMask & (1u << c))) return w;
  }
  return 0;
}

// Counts only launchers that have ammunition and carry the combat flag in their resolved
// definition.
bool SV_BotHasCombatLauncher(const BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  for (WeaponValue w : ps->weapons) {
    if (!w || SV_BotWeaponNotGun(ps, w) || BG_GetTotalAmmo(ps, w, Alt(ps)) <= 0) continue;
    const WeaponDef* def = Resolved(ps, w);
    if (def && def->weapClass == WEAPCLASS_ROCKETLAUNCHER && ResolvedField<uint8_t>(ps, w, WEAPON_KEY_COMBAT_LAUNCHER)) {
      return true;
    }
  }
  return false;
}

bool SV_BotWeaponFlagA(const PlayerState* ps, WeaponValue w) {
  return w && BG_GetWeaponBoolField(w, Alt(ps), WEAPON_KEY_MELEE_ALWAYS);
}

// Picks the weapon whose ranges stand for w. With a grenade or throwing knife that is a primary
// gun, by preference neither pistol nor launcher, then any primary at all. The result can be 0
// when no primary is carried.
WeaponValue SV_BotRangeWeapon(const PlayerState* ps, WeaponValue w) {
  const uint32_t anyClass = 0xFFFFFFFFu;
  if (!w) return SV_BotFindWeapon(ps, WEAPINVENTORY_PRIMARY, anyClass);
  const uint32_t c = ClassOf(ps, w);
  if (c != WEAPCLASS_GRENADE && c != WEAPCLASS_THROWINGKNIFE) return w;
  const WeaponValue gun =
      SV_BotFindWeapon(ps, WEAPINVENTORY_PRIMARY, anyClass & ~((1u << WEAPCLASS_PISTOL) | kMaskLauncher));
  return gun ? gun : SV_BotFindWeapon(ps, WEAPINVENTORY_PRIMARY, anyClass);
}

float SV_BotWeaponSpread(const PlayerState* ps, WeaponValue w) {
  const float blended = BlendedSpread(ps, w, Alt(ps));
  if (blended > 0.0f) return blended;
  return HipSpread(w, Alt(ps));
}

// Tighter aim stretches the usable range by 40 percent of the gain in spread. Hip 6 and current
// spread 2 give (3 - 1) * 0.4 + 1 = 1.8, and firing from the hip gives 1.0. Snipers are held at
// 1.0 whatever their spread.
float SV_BotWeaponSpreadFactor(const PlayerState* ps, WeaponValue w) {
  const WeaponDef* def = Resolved(ps, w);
  if (def && def->weapClass == WEAPCLASS_SNIPER) return 1.0f;
  const float s = SV_BotWeaponSpread(ps, w);
  // No spread at all: the ratio has no value, and the weapon counts on its plain range.
  if (s <= 0.0f) return 1.0f;
  return (HipSpread(w, Alt(ps)) / s - 1.0f) * 0.4f + 1.0f;
}

// Applies the limits in a fixed order: launcher cap, then alternate mode, then spread. Because the
// spread factor comes last, a result that is not raw can exceed the cap.
float SV_BotCapWeaponRange(const PlayerState* ps, WeaponValue w, float range, bool raw) {
  if (ResolvedField<float>(ps, w, WEAPON_KEY_BOT_NO_RANGE) == 1.0f) return 0.0f;
  if (ClassOf(ps, w) == WEAPCLASS_ROCKETLAUNCHER) {
    const float cap =
        ResolvedField<uint8_t>(ps, w, WEAPON_KEY_AIR_TARGETING) ? BOT_RANGE_LAUNCHER_AIR : BOT_RANGE_LAUNCHER;
    range = std::fmin(range, cap);
  }
  // Not a plain clamp: a range over the limit is replaced by BOT_RANGE_ALT.
  if (Alt(ps) && range > BOT_RANGE_ALT_LIMIT) range = BOT_RANGE_ALT;
  return raw ? range : range * SV_BotWeaponSpreadFactor(ps, w);
}

void SV_BotWeaponEngageRange(const PlayerState* ps, WeaponValue w, float* outMin, float* outMax, bool raw) {
  *outMin = *outMax = 0.0f;
  // Both outputs are already 0 here, so a missing weapon means a range of 0 to 0.
  const WeaponValue r = w ? SV_BotRangeWeapon(ps, w) : 0;
  if (!r) return;
  float a = 0.0f, b = 0.0f;
  BG_GetWeaponDamageRangesForPlayer(ps->perks, r, Alt(ps), &a, &b);
  // The shared rules scale once with the perk; the bots count on it once more.
  if (BG_HasPerk(ps->perks, kPerkLongerRange)) {
    a *= kLongerRangeScale;
    b *= kLongerRangeScale;
  }
  // Weighs the two damage ranges as 0.675 and 0.1. With 1000 and 2000 that is 675 + 200 = 875
  // before the caps, and the minimum becomes a quarter of the capped value.
  const float mix = a * 0.75f * 0.9f + b * 0.1f;
  *outMax = SV_BotCapWeaponRange(ps, r, mix, raw);
  *outMin = *outMax * 0.25f;
}

// Includes the spread factor, so the value grows as the player aims in; SV_BotWeaponMaxRangeRaw
// leaves that factor out and does not change with the aim.
float SV_BotWeaponMaxRange(const PlayerState* ps, WeaponValue w) {
  float lo, hi;
  SV_BotWeaponEngageRange(ps, w, &lo, &hi, false);
  return hi;
}

float SV_BotWeaponMaxRangeRaw(const PlayerState* ps, WeaponValue w) {
  float lo, hi;
  SV_BotWeaponEngageRange(ps, w, &lo, &hi, true);
  return hi;
}

float SV_BotWeaponMinRange(const PlayerState* ps, WeaponValue w) {
  float lo, hi;
  SV_BotWeaponEngageRange(ps, w, &lo, &hi, false);
  return lo;
}

// Advances the kick of two axes in steps of at most 5 ms, so 12 ms runs as 5, 5 and 2. The rate
// pulls each axis back toward zero. Velocity and position are updated in place, which lets
// SV_BotWeaponKickDrift carry the position from shot to shot.
void SV_BotStepKick(int32_t ms, float* velocity, float* position, float rate) {
  while (ms > 0) {
    const float dt = static_cast<float>(ms < kKickStepMs ? ms : kKickStepMs) / 1000.0f;
    ms -= kKickStepMs;
    for (int i = 0; i < 2; i++) {
      float& v = velocity[i];
      float& x = position[i];
      if (v == 0.0f && x == 0.0f) continue;
      // At position 0 there is no side to pull toward, so the first step of a kick runs without
      // the spring.
      if (x != 0.0f) v += (x > 0.0f ? -rate : rate) * dt;
      float d = v * dt;
      // A negative product means the axis is on its way back; only 6 percent of that movement is
      // applied, while the velocity keeps its full value.
      if (x * d < 0.0f) d *= kKickReturnDamping;
      const float next = x + d;
      // Stepping over zero ends the motion there, which prevents swinging to the other side.
      if (next * x < 0.0f) {
        x = 0.0f;
        v = 0.0f;
        continue;
      }
      x = next;
      if (next == 0.0f) {
        v = 0.0f;
      } else if (std::fabs(next) > BOT_KICK_LIMIT) {
        // At the limit the velocity is dropped too, otherwise it would keep pushing against the
        // clamp.
        x = next > 0.0f ? BOT_KICK_LIMIT : -BOT_KICK_LIMIT;
        v = 0.0f;
      }
    }
  }
}

// Simulates five shots at the weapon's fire time and returns the distance from the starting view
// as a negative number, so a stronger kick gives a lower value. The larger end of each kick range
// is used, which makes this the worst case and free of random draws.
float SV_BotWeaponKickDrift(const PlayerState* ps, WeaponValue w) {
  if (!w) return 0.0f;
  const bool alt = Alt(ps);
  // The hip view kick: pitch is the first range, yaw the second.
  const float kx = std::fmax(std::fabs(BG_GetWeaponFloatField(w, alt, kKickPitchMin)),
                             std::fabs(BG_GetWeaponFloatField(w, alt, kKickPitchMax)));
  const float ky = std::fmax(std::fabs(BG_GetWeaponFloatField(w, alt, kKickYawMin)),
                             std::fabs(BG_GetWeaponFloatField(w, alt, kKickYawMax)));
  int32_t fireTime = 0, fireDelay = 0;
  BG_GetWeaponFireTiming(w, alt, DualWielded(ps, w), 1, &fireTime, &fireDelay);
  const float rate = BG_GetWeaponFloatField(w, alt, kKickReturnRate);
  float pos[2] = {0.0f, 0.0f};
  for (int shot = 0; shot < kKickShots; shot++) {
    // A new shot sets the velocity afresh, while the position builds up over all five.
    float vel[2] = {kx, ky};
    SV_BotStepKick(fireTime, vel, pos, rate);
  }
  return -std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
}

bool SV_BotWeaponReachesTarget(const BotBrain* brain, WeaponValue w) {
  const PlayerState* ps = brain->ps;
  if (!w || !ps) return false;
  float m = 0.0f;
  if (const WeaponValue r = SV_BotRangeWeapon(ps, w)) {
    float lo = 0.0f, hi = 0.0f;
    BG_GetWeaponDamageRangesForPlayer(ps->perks, r, Alt(ps), &lo, &hi);
    // Uses only the first of the two damage ranges, capped and scaled by spread.
    m = SV_BotCapWeaponRange(ps, r, lo, false);
  }
  const float dist = TargetDist(brain);
  if (m > dist) return true;
  // Shotguns and weapons without damage at long distance get no extension beyond that range.
  if (ClassOf(ps, w) == WEAPCLASS_SPREAD || BG_GetWeaponMinDamage(w, Alt(ps)) < 1) return false;
  const float s = SV_BotWeaponKickDrift(ps, w);
  // Steady weapons may reach further. A drift that stays 2.5 below BOT_KICK_LIMIT gives f = 0.5
  // and a factor of 2.5, so a base range of 400 counts as 1000. The factor runs from 1 at the
  // limit to at most 4.
  float f = (s + BOT_KICK_LIMIT) / 5.0f;
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  return (1.0f + 3.0f * f) * m > dist;
}

bool SV_BotActiveWeaponReachesTarget(const BotBrain* brain) {
  return brain->ps && SV_BotWeaponReachesTarget(brain, BG_GetPlayerActiveWeapon(brain->ps));
}

// Rates one carried weapon for SV_BotBestWeapon. Hard exclusions return 0 first, then points are
// added for class, type and the weapon in hand. outFlagged marks a weapon that is no gun, which
// scores 0 but may still serve when nothing else does.
int SV_BotScoreWeapon(const BotBrain* brain, WeaponValue w, const PlayerState* ps, const GameEntity* enemy, int pass,
                      int* outFlagged) {
  *outFlagged = 0;
  if (!w || BG_GetWeaponIndex(w) == 0 || !Carried(ps, w)) return 0;
  const bool alt = Alt(ps);
  const uint32_t inv = BG_GetWeaponInventoryType(w, alt);
  const uint32_t cls = BG_GetWeaponClass(w, false);
  const uint32_t typ = BG_GetWeaponType(w, false);
  const WeaponValue cur = BG_GetPlayerActiveWeapon(ps);
  const uint32_t curBit = cur ? 1u << ClassOf(ps, cur) : 0;
  const int32_t curClip = SV_BotWeaponClipAmmo(ps, cur, ActiveHand(ps));
  // Needs both a recent wish, less than 1000 ms old, and a shield among the weapons; a wish alone
  // must not zero all other scores.
  const bool shieldWanted = Now() - brain->shieldWantedTime < kShieldWantedMs && SV_BotHasShield(ps);
  // A pistol becomes the main weapon only when no other main gun is found.
  WeaponValue main = SV_BotFindWeapon(ps, WEAPINVENTORY_PRIMARY, kMaskMainGuns);
  if (!main) main = SV_BotFindWeapon(ps, WEAPINVENTORY_PRIMARY, kMaskMainGunsAndPistol);
  const uint32_t mainBit = main ? 1u << ClassOf(ps, main) : 0;
  const bool vehicle = enemy && Bot_IsVehicleTarget(enemy);
  const bool turret = enemy && enemy->turret;
  const bool high = enemy && enemy->sentient && Bot_IsAirborneVehicle(enemy->sentient);
  const bool inSight = SV_BotEnemyInSight(brain);

  uint32_t classPref = brain->settings.personality == BOT_PERSONALITY_CAMPER ? kMaskCamper : kMaskMainGuns;
  bool launcherCombat;
  // With the enemy in sight and rounds in the clip, the class of the main gun in hand is preferred
  // and launchers are not considered for combat.
  if (inSight && (curBit & mainBit) && curClip != 0) {
    classPref |= mainBit;
    launcherCombat = false;
  } else if (brain->settings.personality == BOT_PERSONALITY_CAMPER) {
    classPref |= kMaskSniper;
    launcherCombat = false;
  } else {
    launcherCombat = SV_BotHasCombatLauncher(brain);
  }

  // Pass 0 refuses a weapon that has run dry, and pass 1 lets it through, so that an empty gun
  // remains a last resort.
  if (pass == 0 && !alt && SV_BotWeaponUsable(ps, w) && BG_GetTotalAmmo(ps, w, alt) == 0) return 0;
  if (BG_IsRiotShieldWeapon(w, alt)) return shieldWanted ? 10 : 0;
  // A wanted shield shuts out every other weapon, which is why this test has to follow the
  // shield's own score.
  if (shieldWanted || typ == WEAPTYPE_GRENADE || cls == WEAPCLASS_TURRET || inv == WEAPINVENTORY_EXCLUSIVE) return 0;
  if (ResolvedField<uint8_t>(ps, w, WEAPON_KEY_LOCK_ON_WEAPON) && !vehicle) return 0;
  if (high && cls == WEAPCLASS_ROCKETLAUNCHER && !ResolvedField<uint8_t>(ps, w, WEAPON_KEY_AIR_TARGETING)) return 0;
  // Comes after the shield test, since a riot shield is also no gun and would otherwise end here.
  if (SV_BotWeaponNotGun(ps, w)) {
    *outFlagged = 1;
    return 0;
  }

  uint32_t strong = 1u << WEAPTYPE_PROJECTILE;
  uint32_t weak = (1u << WEAPTYPE_BULLET) | (1u << WEAPTYPE_ENERGY);
  if (vehicle && !turret) classPref &= ~kMaskCloseGuns;
  // The launcher's view over open ground needs the exposure sums of the nodes, which are not
  // built: a launcher is not counted on outside combat launchers, vehicles and turrets.
  if (!launcherCombat && !vehicle && !turret) {
    // By default projectiles are worth 3 points and bullets 1. The swap turns this round, so
    // without a launcher case, vehicle or turret the bullet weapon wins.
    const uint32_t swap = strong;
    strong = weak;
    weak = swap;
  } else if (!turret) {
    classPref |= kMaskLauncher;
  }

  int bonus = 0;
  // Lets a bot draw its pistol in a fight: every other usable primary with an empty clip adds 10
  // points, more than class, type and hand make up together. The pistol itself needs ammunition
  // and must reach the target.
  if ((brain->settings.difficultyFlags & kDifficultyQuickPistolSwitch) && cls == WEAPCLASS_PISTOL &&
      inv == WEAPINVENTORY_PRIMARY && inSight && BG_GetTotalAmmo(ps, w, alt) > 0 &&
      SV_BotWeaponReachesTarget(brain, w)) {
    for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
      const WeaponValue o = ps->weapons[i];
      if (!o || BG_GetWeaponIndex(o) == BG_GetWeaponIndex(w)) continue;
      if (BG_GetWeaponInventoryType(o, alt) == WEAPINVENTORY_PRIMARY &&
          SV_BotWeaponClipAmmo(ps, o, ActiveHand(ps)) < 1 && SV_BotWeaponUsable(ps, o)) {
        bonus += 10;
      }
    }
  }
  // A preferred class, a strong type and being in hand give 3 + 3 + 1 = 7. The same weapon in
  // another slot scores 6, so the point for the hand settles ties and keeps the bot from switching
  // back and forth between equals.
  int score = bonus;
  if (cls < 32 && (classPref & (1u << cls))) score += 3;
  if (typ < 32 && (strong & (1u << typ))) score += 3;
  if (typ < 32 && (weak & (1u << typ))) score += 1;
  if (BG_GetWeaponIndex(w) == BG_GetWeaponIndex(ps->weapon)) score += 1;
  if (cls == WEAPCLASS_MG && ResolvedField<uint8_t>(ps, w, WEAPON_KEY_MG_BONUS_A) &&
      ResolvedField<uint8_t>(ps, w, WEAPON_KEY_MG_BONUS_B)) {
    score += 3;
  }
  return score;
}

// Only a score above 0 can win, and the strict comparison leaves ties to the earlier slot. The
// first flagged weapon is returned if nothing scored, and 0 if there is none either.
WeaponValue SV_BotBestWeapon(const BotBrain* brain, const GameEntity* enemy, int pass) {
  const PlayerState* ps = brain->ps;
  WeaponValue best = 0, flagged = 0;
  int bestScore = 0;
  for (WeaponValue w : ps->weapons) {
    if (!w) continue;
    int isFlagged = 0;
    const int score = SV_BotScoreWeapon(brain, w, ps, enemy, pass, &isFlagged);
    if (score > bestScore) {
      bestScore = score;
      best = w;
    }
    if (isFlagged && !flagged) flagged = w;
  }
  return best ? best : flagged;
}

void SV_BotChooseWeapon(BotBrain* brain, UserCmd* cmd) {
  const PlayerState* ps = brain->ps;
  if (!ps) return;
  const GameEntity* enemy = EnemyOf(brain);
  // Without a wanted weapon the choice waits for an idle weapon state, and the command's weapon is
  // then left untouched. A wanted weapon skips this wait. The bound of 32 protects the shift.
  if (!brain->wantedWeapon) {
    const uint32_t state = ps->hands[ActiveHand(ps)].weaponState;
    if (state >= 32 || !(BOT_WEAPON_STATE_IDLE_MASK & (1u << state)) || (ps->moveFlags & kMoveFlagBlocksChoice)) return;
  }
  // Set before choosing, so that the current weapon stays when both passes find nothing.
  cmd->weapon = ps->weapon;
  if (brain->wantedWeapon && BG_GetWeaponIndex(brain->wantedWeapon) != 0 && Carried(ps, brain->wantedWeapon)) {
    cmd->weapon = brain->wantedWeapon;
    return;
  }
  // A wanted weapon that is not carried is forgotten here, and the normal choice takes over in the
  // same call.
  brain->wantedWeapon = 0;
  WeaponValue w = SV_BotBestWeapon(brain, enemy, 0);
  if (!w) w = SV_BotBestWeapon(brain, enemy, 1);
  if (w) cmd->weapon = w;
}

// For a weapon loaded round by round the time grows with the free space: a clip of 8 holding 3 at
// 500 ms a round takes 5 * 500 = 2500 ms. Other weapons have one fixed time.
int32_t SV_BotReloadTime(const PlayerState* ps, WeaponValue w) {
  const bool alt = Alt(ps);
  const bool dual = DualWielded(ps, w);
  const int32_t c = SV_BotWeaponClipAmmo(ps, w, ActiveHand(ps));
  const WeaponDef* def = Resolved(ps, w);
  const bool perRound = def && def->segmentedReload;
  const int32_t room = BG_GetClipSize(ps, w, alt) - c;
  // An empty bullet weapon has its own timings, but they count only if the time per round is not
  // zero; otherwise the ordinary reload times below apply.
  if (c == 0 && BG_GetWeaponType(w, alt) == WEAPTYPE_BULLET) {
    const int32_t t = BG_GetWeaponReloadEmptyTime(w, alt, dual, false);
    const int32_t p = BG_GetWeaponReloadEmptyAddTime(w, alt, dual, false);
    if (p != 0) return perRound ? room * p : t;
  }
  const int32_t t = BG_GetWeaponReloadTime(w, alt, dual, false);
  return perRound ? room * BG_GetWeaponReloadAddTime(w, alt, dual, false) : t;
}

// Presses reload at random once things have been quiet long enough for how empty the clip is. The
// early returns rule out weapons or states that cannot reload, an enemy in sight, and a clip that
// is already full.
void SV_BotReload(BotBrain* brain, UserCmd* cmd) {
  const PlayerState* ps = brain->ps;
  if (!ps) return;
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  if (!w || !SV_BotWeaponUsable(ps, w)) return;
  const bool alt = Alt(ps);
  const uint32_t state = ps->hands[ActiveHand(ps)].weaponState;
  if (state >= 32 || !(kReloadStateMask & (1u << state))) return;
  if (BG_WeaponIsClipOnly(w, alt) || SV_BotWeaponStockAmmo(ps, w) == 0) return;
  if (SV_BotEnemyInSight(brain) || SV_BotFiringAtDead(brain)) return;
  const int32_t t = SV_BotReloadTime(ps, w);
  const int32_t clipAmmo = SV_BotWeaponClipAmmo(ps, w, ActiveHand(ps));
  const int32_t c = clipAmmo < kClipCountLimit ? clipAmmo : kClipCountLimit;
  const int32_t clipSize = BG_GetClipSize(ps, w, alt);
  const int32_t n = clipSize < kClipCountLimit ? clipSize : kClipCountLimit;
  // In a helicopter the bot reloads only when the clip is completely empty.
  if (Bot_RidingHelicopter(brain) && c > 0) return;
  if (c >= n) return;
  const float f = ResolvedField<float>(ps, w, WEAPON_KEY_BOT_RELOAD_FRACTION);
  const float longRows[kReloadRows] = {0.1f, 0.1f, f, 1.5f * f, 1.0f};
  // With a clip of 30 and f = 0.5 the short rows give thresholds of 3, 15, 22, 30 and 30. A clip
  // of 10 skips the first row and qualifies from the second on, after 2000 ms of quiet times the
  // scale.
  const float shortRows[kReloadRows] = {0.1f, f, 1.5f * f, 1.0f, 1.0f};
  const float* fractions = t > kLongReloadMs ? longRows : shortRows;
  float scale = 1.0f;
  if (BG_HasPerk(ps->perks, kPerkFastReload)) {
    const float fast = BG_ReadFloatSetting(PERK_DVAR_FAST_RELOAD, kFastReloadDefault);
    // A setting of 0 is ignored, because it would remove the waits altogether.
    if (fast != 0.0f) scale = fast;
  }
  // Difficulty changes the waits for short reloads only; a reload of more than 3000 ms keeps them.
  if (t <= kLongReloadMs) scale *= brain->settings.difficultyValues[BOT_DV_INTELLIGENT_RELOAD];
  const int32_t now = Now();
  for (int i = 0; i < kReloadRows; i++) {
    // The threshold is kept between 1 and the clip size. The lower bound makes an empty clip match
    // the first row even if the fraction rounds down to 0.
    int32_t threshold = static_cast<int32_t>(static_cast<float>(n) * fractions[i]);
    threshold = threshold < n ? threshold : n;
    threshold = threshold > 1 ? threshold : 1;
    if (c >= threshold) continue;
    const int32_t wait = static_cast<int32_t>(static_cast<float>(kReloadWaits[i]) * scale);
    // Both the last tracking update and the last look search must be older than the wait. Every
    // matching row makes its own draw of 5 percent, so the chance per call rises as more waits run
    // out.
    if (now - brain->trackUpdateTime > wait && now - brain->look.lookSearchTime > wait && G_RandomFloat() < kReloadPressChance) {
      cmd->buttons |= BOT_BUTTON_RELOAD;
      return;
    }
  }
}

// A throwable grenade outside class 6 may be used freely; anything else only for a scripted
// target. The weapon is written to out even when the answer is false, so callers must go by the
// return value.
bool SV_BotOffhandReady(const BotBrain* brain, int slot, WeaponValue* out) {
  const PlayerState* ps = brain->ps;
  if (!SV_BotOffhandInSlot(ps, slot, out) || SV_BotWeaponNotGun(ps, *out)) return false;
  const bool free = SV_BotIsThrowableGrenade(ps, *out) && !SV_BotOffhandClassIs(ps, *out, 6);
  return SV_BotWeaponAmmo(ps, *out) > 0 && (free || (brain->combat.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET));
}

bool SV_BotChooseThrowWeapon(BotBrain* brain, const PlayerState* ps, WeaponValue* out) {
  if (!ps) return false;
  // An order for a particular kind is final: if that slot is not ready, no other weapon is tried.
  const int slot = brain->combat.orderKind;
  if (slot == BOT_GRENADE_KIND_LETHAL || slot == BOT_GRENADE_KIND_TACTICAL) return SV_BotOffhandReady(brain, slot, out);
  WeaponValue lethal = 0, tactical = 0;
  const bool a = SV_BotOffhandReady(brain, 1, &lethal);
  const bool b = SV_BotOffhandReady(brain, 2, &tactical);
  const auto offhandClass = [ps](WeaponValue w) { return BG_GetWeaponIntField(w, Alt(ps), WEAPON_KEY_OFFHAND_CLASS); };
  // Class 1 goes before class 2, and the whole lethal search before the tactical one. Only when
  // neither matches is any ready offhand taken, lethal first, and last the grenade launcher of the
  // weapon in hand.
  for (int wanted = 1; wanted <= 2; wanted++) {
    if (a && offhandClass(lethal) == wanted) return *out = lethal, true;
  }
  for (int wanted = 1; wanted <= 2; wanted++) {
    if (b && offhandClass(tactical) == wanted) return *out = tactical, true;
  }
  if (a) return *out = lethal, true;
  if (b) return *out = tactical, true;
  if (!SV_BotAltGrenadeLauncherReady(ps)) return false;
  *out = BG_GetPlayerActiveWeapon(ps);
  return true;
}

// Finds the pitch for a throw to a point x away and y above, along with launch velocity and flight
// time. The outputs are written only on success. Here x must not be zero, as it is a divisor.
bool SV_BotSolveThrow(BotBrain* brain, float x, float y, const float* angles, WeaponValue w, float* outPitch,
                      int32_t* outFlightTime, float* outVelocity) {
  float forward[3], up[3];
  Math_AngleVectors(angles, forward, nullptr, up);
  if (brain->combat.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET) {
    float to[3];
    Vec3_Sub(brain->combat.orderPos, brain->ent->currentOrigin, to);
    Math_NormalizeVec3(to);
    // For a scripted target the view has to lie within about 26 degrees of it, since the arc
    // cosine of 0.9 is 25.8 degrees.
    if (Vec3_Dot(forward, to) < 0.9f) return false;
  }
  if (!w) return false;
  int speed = 0, upSpeed = 0;
  BG_GetProjectileSpeeds(w, true, &speed, &upSpeed);
  const int boost = BG_GetProjectileHorizontalBoost(w, true);
  float sf = static_cast<float>(speed), su = static_cast<float>(upSpeed);
  float v[3] = {forward[0] * sf, forward[1] * sf, forward[2] * sf};
  // The boost acts along the level part of the view only, so that part is brought to unit length
  // first.
  if (boost != 0) {
    const float flatSq = forward[0] * forward[0] + forward[1] * forward[1];
    const float inv = Math_FastInvSqrt(flatSq);
    v[0] += static_cast<float>(boost) * forward[0] * inv;
    v[1] += static_cast<float>(boost) * forward[1] * inv;
  }
  // The upward speed is kept out of v and added in v2. The speed for the arc comes from v2, and
  // the pitch difference between the two is later taken off the result.
  const float v2[3] = {v[0] + up[0] * su, v[1] + up[1] * su, v[2] + up[2] * su};
  const float k2 = Vec3_Dot(v2, v2);
  const float p1 = Math_VectorToPitch(v);
  const float p2 = Math_VectorToPitch(v2);
  const float g = BOT_THROW_GRAVITY;
  if (x * g == 0.0f) return false;
  // Solves the projectile equation for the launch angle. Subtracting the root selects the flatter
  // of the two arcs. For a target out of reach the root's argument is negative, the result is not
  // a number, and the next test turns that into a refusal.
  const float theta = std::atan((k2 - std::sqrt(k2 * k2 - g * (2.0f * y * k2 + g * x * x))) / (g * x));
  if (!std::isfinite(theta)) return false;
  // Brings an angle into the range of -180 to 180, for example 190 to -170.
  const auto wrap = [](float a) { return a - 360.0f * std::round(a / 360.0f); };
  *outPitch = wrap(wrap(-theta * (180.0f / static_cast<float>(M_PI))) - wrap(p2 - p1));
  float d[3];
  // Keeps the speed of v and its heading, but replaces the rise with that of the solved angle
  // before normalizing again.
  const float length = Vec3NormalizeTo(v, d);
  d[2] = std::tan(theta);
  Math_NormalizeVec3(d);
  for (int i = 0; i < 3; i++) outVelocity[i] = d[i] * length;
  *outFlightTime = static_cast<int32_t>(2.0f * outVelocity[2] / g * 1000.0f);
  return true;
}

// Stores the kick as five values: three angles, then two speeds, so the arrays need at least three
// and two elements. Numbers out of range, entities without a brain and dead ones are ignored.
void SV_BotRecordWeaponKick(int clientNum, const float* kickAngles, const float* kickSpeeds) {
  if (clientNum < 0 || clientNum >= BOT_THINK_TURN_ENTITIES) return;
  GameEntity* ent = G_GetEntityByNumber(clientNum);
  BotBrain* brain = ent ? BotBrain_ForEntity(ent) : nullptr;
  if (!brain || ent->health <= 0) return;
  for (int i = 0; i < 3; i++) brain->viewKick[i] = kickAngles[i];
  brain->viewKick[3] = kickSpeeds[0];
  brain->viewKick[4] = kickSpeeds[1];
}

// The bot think's weapon questions, answered from the knowledge above.
bool Bot_WeaponHasAmmo(const PlayerState* ps, WeaponValue weapon) { return ps && SV_BotWeaponAmmo(ps, weapon) > 0; }
bool Bot_ClipHasAmmo(const PlayerState* ps, WeaponValue weapon, int hand) {
  return ps && weapon && BG_GetPlayerClipAmmo(ps, weapon, Alt(ps), hand) > 0;
}
// Together with the next two functions this adds the null checks that the range functions do not
// make themselves; 0 stands for no range.
float Bot_WeaponEngageRange(const PlayerState* ps, WeaponValue weapon) {
  return ps && weapon ? SV_BotWeaponMaxRange(ps, weapon) : 0.0f;
}
float Bot_WeaponFarRange(const PlayerState* ps, WeaponValue weapon) {
  return ps && weapon ? SV_BotWeaponMaxRangeRaw(ps, weapon) : 0.0f;
}
float Bot_WeaponNearRange(const PlayerState* ps, WeaponValue weapon) {
  return ps && weapon ? SV_BotWeaponMinRange(ps, weapon) : 0.0f;
}
bool Bot_WeaponClassIs(const PlayerState* ps, WeaponValue weapon, uint32_t weaponClass) {
  return ps && weapon && ClassOf(ps, weapon) == weaponClass;
}
bool Bot_WeaponTypeIs(const PlayerState* ps, WeaponValue weapon, uint32_t type) {
  return ps && weapon && TypeOf(ps, weapon) == type;
}
const WeaponDef* Bot_WeaponDef(const PlayerState* ps, WeaponValue weapon) {
  return ps ? SV_BotWeaponDef(ps, BG_GetWeaponIndex(weapon)) : nullptr;
}
uint32_t Bot_GrenadeButton(const PlayerState* ps, WeaponValue weapon) {
  if (!ps || !weapon) return 0;
  // If the same weapon sits in both offhand slots, the lethal button wins.
  if (BG_GetWeaponIndex(ps->offHandPrimary) == BG_GetWeaponIndex(weapon)) return BOT_BUTTON_LETHAL;
  if (BG_GetWeaponIndex(ps->offHandSecondary) == BG_GetWeaponIndex(weapon)) return BOT_BUTTON_TACTICAL;
  return 0;
}
bool SV_BotIsAimingDownSight(BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  // While an offhand weapon is active the aim flag does not count.
  return ps && (ps->moveFlags & PMF_ADS) && !(ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE);
}

WeaponValue SV_BotActiveWeapon(const PlayerState* ps) { return BG_GetPlayerActiveWeapon(ps); }
WeaponValue SV_BotWeaponForName(const char* name) { return G_GetWeaponForName(name); }
bool SV_BotWeaponClassIs(const PlayerState* ps, WeaponValue w, uint32_t weaponClass) {
  return w && ClassOf(ps, w) == weaponClass;
}
bool SV_BotWeaponTypeIs(const PlayerState* ps, WeaponValue w, uint32_t type) { return w && TypeOf(ps, w) == type; }
uint32_t SV_BotWeaponClassOf(const PlayerState* ps, WeaponValue w) { return w ? ClassOf(ps, w) : 0; }
bool SV_BotWeaponIsProjectile(const PlayerState* ps, WeaponValue w) { return SV_BotWeaponTypeIs(ps, w, WEAPTYPE_PROJECTILE); }

bool SV_BotOffhandClassIs(const PlayerState* ps, WeaponValue w, int32_t offhandClass) {
  // The definition is checked separately because a missing one reads as class 0 and would match a
  // question for class 0.
  return w && Resolved(ps, w) && ResolvedField<int32_t>(ps, w, WEAPON_KEY_OFFHAND_CLASS) == offhandClass;
}

bool SV_BotIsThrowableGrenade(const PlayerState* ps, WeaponValue w) {
  if (!w) return false;
  const uint32_t c = ClassOf(ps, w);
  const int32_t k = ResolvedField<int32_t>(ps, w, WEAPON_KEY_OFFHAND_CLASS);
  // A missing definition reads as 0 and is refused along with the listed offhand classes.
  return (c == WEAPCLASS_GRENADE || c == WEAPCLASS_THROWINGKNIFE) && k != 0 && k != 7 && k != 8 && k != 9;
}

WeaponValue SV_BotEntityGunWeapon(const GameEntity* ent) {
  const PlayerState* ps = ent && ent->client ? &ent->client->ps : nullptr;
  const WeaponValue w = ps ? BG_GetPlayerActiveWeapon(ps) : 0;
  return w && SV_BotWeaponIsGun(ps, w) ? w : 0;
}

WeaponValue SV_BotEntityProjectileWeapon(const GameEntity* ent) {
  const PlayerState* ps = ent && ent->client ? &ent->client->ps : nullptr;
  const WeaponValue w = ps ? BG_GetPlayerActiveWeapon(ps) : 0;
  // The weapon is 0 whenever ps is null, and the type test stops at weapon 0 before it touches ps.
  return SV_BotWeaponIsProjectile(ps, w) ? w : 0;
}

bool SV_BotHoldsGuidedLauncher(const BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  const WeaponValue w = ps ? BG_GetPlayerActiveWeapon(ps) : 0;
  return w && (ResolvedField<uint8_t>(ps, w, WEAPON_KEY_LOCK_ON_WEAPON) ||
               ResolvedField<int32_t>(ps, w, WEAPON_KEY_PROJECTILE_GUIDANCE) == 1);
}

bool SV_BotWeaponCanHitAir(const GameEntity*, const PlayerState* ps, WeaponValue w) {
  if (!w) return false;
  // Asks for the alternate flag regardless of the player's mode; only the second test follows the
  // current mode.
  if (BG_GetWeaponBoolField(w, true, WEAPON_KEY_AIR_TARGETING)) return true;
  const int32_t kind = ResolvedField<int32_t>(ps, w, WEAPON_KEY_AIR_LOCK_KIND);
  return kind == 1 || kind == 2;
}

bool SV_BotHoldsDualOrSpread(const PlayerState* ps) {
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  return w && (DualWielded(ps, w) || ClassOf(ps, w) == WEAPCLASS_SPREAD);
}

bool SV_BotHasAltGrenadeLauncher(const PlayerState* ps) {
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  return w && BG_GetWeaponAttachmentOfType(w, kAltGrenadeAttachment) && BG_IsUnderBarrelGrenadeLauncher(w);
}

bool SV_BotAltGrenadeLauncherReady(const PlayerState* ps) {
  // The count is always taken for the alternate side, so the launcher can be ready while the
  // player still uses the main mode.
  return SV_BotHasAltGrenadeLauncher(ps) && BG_GetTotalAmmo(ps, BG_GetPlayerActiveWeapon(ps), true) > 0;
}

bool SV_BotAdsNotBlocked(const BotBrain* brain) { return brain->ps && !(brain->ps->weapFlags & 0x20); }

// Classes without a value of their own and weapon 0 give -1, which callers must sort out before
// using the result as a factor.
float SV_BotWeaponClassFactor(const PlayerState* ps, WeaponValue w) {
  if (!w) return -1.0f;
  switch (ClassOf(ps, w)) {
    case WEAPCLASS_RIFLE:
    case WEAPCLASS_PISTOL:
    case WEAPCLASS_ROCKETLAUNCHER: return 0.97f;
    case WEAPCLASS_SNIPER: return 0.98f;
    case WEAPCLASS_MG:
    case WEAPCLASS_TURRET: return 0.87f;
    case WEAPCLASS_SMG: return 0.94f;
    default: return -1.0f;
  }
}

// Slots are numbered from 1. Any other number writes 0 to out and returns false, so out is always
// set.
bool SV_BotOffhandInSlot(const PlayerState* ps, int slot, WeaponValue* out) {
  *out = slot == 1 ? ps->offHandPrimary : (slot == 2 ? ps->offHandSecondary : 0);
  return *out != 0;
}

uint32_t SV_BotOffhandSlotButton(const PlayerState* ps, WeaponValue w) { return Bot_GrenadeButton(ps, w); }

bool SV_BotWeaponHasAds(const PlayerState* ps, WeaponValue w) { return w && BG_WeaponHasAds(w, Alt(ps)); }

void SV_BotCopyWeaponToCmd(UserCmd* cmd, const PlayerState* ps) {
  cmd->weapon = ps->weapon;
  cmd->offHandWeapon = 0;
}

namespace {
// The scans skip a usable weapon that has run dry; an unusable one is looked at all the same.
bool DryButUsable(const PlayerState* ps, WeaponValue w) {
  return SV_BotWeaponUsable(ps, w) && BG_GetTotalAmmo(ps, w, Alt(ps)) == 0;
}
}  // namespace

// One match in either mask is enough. Passing 0 for a mask leaves that question out.
bool SV_BotHasWeaponKind(const BotBrain* brain, uint32_t typeMask, uint32_t classMask) {
  const PlayerState* ps = brain->ps;
  for (WeaponValue w : ps->weapons) {
    if (!w || DryButUsable(ps, w)) continue;
    const uint32_t t = TypeOf(ps, w), c = ClassOf(ps, w);
    if ((t < 32 && (typeMask & (1u << t))) || (c < 32 && (classMask & (1u << c)))) return true;
  }
  return false;
}

bool SV_BotHasAirWeapon(const BotBrain* brain, const GameEntity* target) {
  const PlayerState* ps = brain->ps;
  const bool flagged = target && SV_BotTargetFlagged(target);
  const bool highMover = target && target->sentient && Bot_IsAirborneMover(target->sentient);
  for (WeaponValue w : ps->weapons) {
    if (!w || DryButUsable(ps, w)) continue;
    if (TypeOf(ps, w) != WEAPTYPE_PROJECTILE && ClassOf(ps, w) != WEAPCLASS_ROCKETLAUNCHER) continue;
    const bool lockOn = ResolvedField<uint8_t>(ps, w, WEAPON_KEY_LOCK_ON_WEAPON) != 0;
    // Each kind of launcher has its own exclusion: lock-on weapons are skipped for a flagged
    // target, the others for an airborne mover. Without a target neither applies, and any air
    // targeting weapon counts.
    if (lockOn ? flagged : highMover) continue;
    if (ResolvedField<uint8_t>(ps, w, WEAPON_KEY_AIR_TARGETING)) return true;
  }
  return false;
}

// The cast is needed because Bot_TargetSeen takes a brain that is not const.
bool SV_BotEnemyInSight(const BotBrain* brain) { return Bot_TargetSeen(const_cast<BotBrain*>(brain)); }

bool SV_BotFiringAtDead(const BotBrain* brain) { return Now() < brain->fireAtDeadUntil; }

// The limit starts at 4500 ms and each perk adds its own seconds. With both perks and settings of
// 5 and 10 it is 4500 + 5000 + 10000 = 19500 ms. Reaching the limit exactly already counts as used
// up.
bool SV_BotBreathLasts(const PlayerState* ps) {
  if (!BG_WeaponCanHoldBreath(ps)) return false;
  int32_t limit = kBreathLimitMs;
  if (BG_HasPerk(ps->perks, kPerkHoldBreath)) {
    limit += static_cast<int32_t>(1000.0f * BG_ReadFloatSetting(kSettingHoldBreathSeconds, 5.0f));
  }
  if (BG_HasPerk(ps->perks, kPerkImprovedHoldBreath)) {
    limit += static_cast<int32_t>(1000.0f * BG_ReadFloatSetting(kSettingImprovedHoldBreathSeconds, 10.0f));
  }
  return ps->holdBreathTime < limit;
}
