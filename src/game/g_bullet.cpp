/*
 * Fires bullets and carries each one through the world until it stops. Bullet_Fire rewinds the
 * targets once, then gives each pellet a fresh BulletParams and BulletHitTrace and sends it down
 * PlainPath or PenetratingPath. Both repeat the same cycle: Bullet_Trace finds a hit,
 * Bullet_HitEntity applies it and says whether the bullet goes on, and Bullet_Advance moves the
 * start past it. Remaining power scales the damage, while the origin stays at the muzzle so that
 * falloff covers the whole flight. A shield hit can call Bullet_Fire again for a ricochet, which
 * shares the outer shot's rewind through s_bullet.
 */
#include "game/g_ai_events.h"
#include "game/g_bullet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "bgame/bg_bullet_spread.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_perk_bits.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_normal.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "game/g_combat.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_glass.h"
#include "game/g_lagcomp.h"
#include "game/g_level.h"
#include "game/g_radius.h"
#include "game/g_records.h"
#include "game/g_riotshield.h"
#include "game/g_trace.h"
#include "game/g_trigger.h"
#include "game/g_utils.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"
#include "sound/snd_distance.h"
#include "vehicles/veh_damage.h"

// Bullet_Trace passes this table to the trace for weapons with the rifleBullet field set, and the
// next one for the others.
const uint8_t g_rifleHitLocPriority[22] = {1, 9, 9, 9, 8, 7, 6, 6, 6, 6, 5, 5, 4, 4, 4, 4, 3, 3, 0, 201, 102, 101};
const uint8_t g_pistolHitLocPriority[22] = {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 201, 102, 101};

namespace {

// These are plain surface type numbers. Bullet_Trace shifts such a number left by 20 bits to store
// it in a trace's surface flags.
constexpr uint32_t kSurfaceFlesh = 7;
constexpr uint32_t kSurfaceGlass = 9;
constexpr uint32_t kSurfaceRiotShield = 29;
constexpr uint32_t kSurfNoType = 0x100;
constexpr uint32_t kSurfNoExitImpact = 0x4;
// Cosine between the bullet and the surface below which Bullet_Explode stops dividing by it. At
// exactly 0.125 the formula gives 0.25 / 0.125 = 2, the same as the fixed value, so there is no
// jump.
constexpr float kGrazing = 0.125f;
constexpr int32_t EF_MOUNTED_WEAPON = 0x2000;
constexpr uint32_t kStatusShieldUp = 0x100;

// Byte offsets into WeaponDef, handed to the generic field getters together with the weapon and
// its alternate mode.
constexpr int kFieldPellets = static_cast<int>(offsetof(WeaponDef, pelletCount));
constexpr int kFieldRicochet = static_cast<int>(offsetof(WeaponDef, ricochetChance));
constexpr int kFieldRadiusFactor = static_cast<int>(offsetof(WeaponDef, explosiveBulletRadiusFactor));
constexpr int kFieldRifle = static_cast<int>(offsetof(WeaponDef, rifleBullet));
constexpr int kFieldScripted = static_cast<int>(offsetof(WeaponDef, scriptedImpact));
constexpr int kFieldDamageFactor = 2704;

struct BulletGlobals {
  int fireDepth;  // nested fire of a ricochet runs inside the outer shot's rewind
  int superPenetrationCount;
};
BulletGlobals s_bullet = {0, BULLET_MAX_PENETRATIONS};

// Returns a zeroed perk set for a null shooter or one without player state, so callers can test
// perks without a null check.
const uint32_t* ShooterPerks(const GameEntity* shooter) {
  static const uint32_t kNone[4] = {};
  const PlayerState* ps = shooter ? G_GetClientOrAgentState(shooter) : nullptr;
  return ps ? ps->perks : kNone;
}

// The perk table is fixed for the process: its indexes are looked up once.
int SuperPenetrationPerk() {
  static const int perk = BG_GetPerkIndexForName("specialty_superbulletpenetration");
  return perk;
}

int PenetrationPerk() {
  static const int perk = BG_GetPerkIndexForName("specialty_bulletpenetration");
  return perk;
}

// A negative index is treated as a perk nobody has, before it can reach the bit test.
bool HasPerk(const GameEntity* shooter, int perk) { return perk >= 0 && BG_HasPerk(ShooterPerks(shooter), perk); }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void FastNormalize(float* v) {
  const float lenSq = Dot(v, v);
  // A zero vector is left as it is, since it has no direction and its inverse root is not finite.
  if (lenSq <= 0.0f) return;
  const float inv = Math_FastInvSqrt(lenSq);
  for (int i = 0; i < 3; i++) v[i] *= inv;
}

bool IsWater(uint32_t surface) {
  return surface == SURF_TYPE_WATER_WAIST || surface == SURF_TYPE_WATER_ANKLE || surface == SURF_TYPE_WATER_KNEE;
}

bool IsCharacter(const GameEntity* ent) { return ent && (ent->client || ent->agent); }

// Undoes the hit rewind whatever leaves the shot, an error included; a nested ricochet fire
// neither rewinds again nor restores the outer shot's rewind.
struct AntilagScope {
  // The depth is compared before it is incremented, so only the outermost shot sees 0 and owns the
  // rewind. The state is filled and read only in that case.
  AntilagScope(int shotTime, GameEntity* shooter) : outer(s_bullet.fireDepth++ == 0) {
    if (outer) G_LagCompRewind(shotTime, shooter ? shooter->s.number : ENTITYNUM_NONE, &state);
  }
  ~AntilagScope() {
    --s_bullet.fireDepth;
    if (outer) G_LagCompRestore(&state);
  }
  // A copy would lower the depth a second time and could restore the same rewind twice.
  AntilagScope(const AntilagScope&) = delete;
  AntilagScope& operator=(const AntilagScope&) = delete;
  bool outer;
  LagCompState state;
};

bool IsRifleBullet(WeaponValue weapon, bool alt) { return BG_GetWeaponBoolField(weapon, alt, kFieldRifle); }

// Gives the thickness that uses up a full power of 1 in this surface; zero or less means it cannot
// be entered. The super perk replaces the weapon's depth, even a zero one, while the lesser perk
// only scales it: a depth of 12 becomes 24 at the default factor of 2, and zero stays zero.
float SurfaceDepth(WeaponValue weapon, bool alt, uint32_t surface, const GameEntity* shooter) {
  float depth = BG_GetWeaponPenetrationDepth(weapon, alt, static_cast<int>(surface));
  if (HasPerk(shooter, SuperPenetrationPerk())) {
    depth = 256.0f;
  } else if (HasPerk(shooter, PenetrationPerk())) {
    depth *= Dvar_GetFloatByHash(G_DVAR_PENETRATION_PERK);
  }
  return depth;
}

// Pushes exactly six values, and each branch pushes a placeholder when its value is absent. The
// count passed to the callback must match, so a new value needs both changed.
void RunBulletHitCallback(GameEntity* shooter, const BulletParams* bullet, const BulletHitTrace* trace,
                          WeaponValue weapon, bool alt) {
  if (!shooter || !GScr_HasGameTypeCallback(GSCR_CB_BULLET_HIT)) return;
  if (trace->trace.partName) {
    Scr_AddConstString(trace->trace.partName);
  } else {
    Scr_AddString("");
  }
  Scr_AddVector(bullet->dir);
  if (trace->hitEnt) {
    Scr_PushEntity(trace->hitEnt);
  } else {
    Scr_AddUndefined();
  }
  Scr_AddVector(trace->trace.normal);
  Scr_AddVector(trace->hitPos);
  Scr_PushWeaponName(weapon, alt, false);
  GScr_RunGameTypeCallback(GSCR_CB_BULLET_HIT, shooter->s.number, 6);
}

void Bullet_Miss(const BulletParams* bullet, WeaponValue weapon, bool alt, GameEntity* shooter) {
  // An empty trace ending at the bullet's range lets the normal impact code run for a miss.
  // Without an entity it only notifies listeners near the line and sends no shield event.
  BulletHitTrace none = {};
  std::memcpy(none.hitPos, bullet->end, sizeof(none.hitPos));
  none.explosiveVictim = -1;
  Bullet_ImpactEvents(bullet, &none, weapon, alt, shooter);
  G_BulletAIEvents(bullet, bullet->end, weapon, alt, shooter);
}

void DamagePane(const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon, bool alt,
                const GameEntity* shooter, bool* paneHit) {
  uint32_t pane = 0;
  *paneHit = Bullet_GlassPane(trace, &pane);
  if (*paneHit) G_GlassDamage(pane, Bullet_CalcDamage(bullet, trace, weapon, alt, shooter), trace->hitPos, bullet->dir);
}

// Path for weapons that do not penetrate surfaces. The bullet still goes on through glass, through
// its own shooter and, for rifle bullets, through enemy players. Scripted weapons instead pass
// through passable contents and report their first other hit to the script callback.
void PlainPath(uint32_t* seed, BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool alt,
               GameEntity* shooter, int shotTime) {
  const bool scripted = BG_GetWeaponBoolField(weapon, alt, kFieldScripted);
  for (int segment = 0; segment < BULLET_MAX_SEGMENTS; segment++) {
    // The previous surface type is passed back in so that a hit without a type of its own inherits
    // it.
    if (!Bullet_Trace(bullet, weapon, alt, shooter, trace, trace->surfaceType)) {
      Bullet_Miss(bullet, weapon, alt, shooter);
      return;
    }
    if (!Bullet_HitEntity(seed, bullet, trace, weapon, alt, shooter, 0, shotTime, true)) return;
    if (trace->trace.contents & BULLET_CONTENTS_GLASS) {
      bool paneHit = false;
      DamagePane(bullet, trace, weapon, alt, shooter, &paneHit);
      // A scripted bullet that met glass without a valid pane is not advanced here; it falls
      // through to the scripted handling below.
      if (!scripted || paneHit) {
        if (!Bullet_Advance(bullet, trace, BULLET_ADVANCE, false)) return;
        continue;
      }
    }
    if (scripted) {
      if (trace->trace.contents & BULLET_CONTENTS_PASSABLE) {
        if (!Bullet_Advance(bullet, trace, BULLET_ADVANCE, false)) return;
        continue;
      }
      RunBulletHitCallback(shooter, bullet, trace, weapon, alt);
      return;
    }
    // Read again here because Bullet_HitEntity clears hitEnt when the damage freed the entity; the
    // bullet then stops.
    GameEntity* hit = trace->hitEnt;
    if (!hit || !hit->takeDamage) return;
    // The shooter's own body took no damage, so the bullet moves past it at full power.
    if (trace->ownHit) {
      Bullet_Advance(bullet, trace, 0.0f, false);
      continue;
    }
    if (!IsRifleBullet(weapon, alt) || !hit->client || (shooter && G_OnSameTeam(shooter, hit))) return;
    // Each enemy passed halves the power. With a flat damage of 40, three players in line take 40,
    // 20 and 10.
    bullet->power *= 0.5f;
    Bullet_Advance(bullet, trace, 0.0f, false);
  }
}

// Carries a bullet through solid surfaces. For each surface it traces forward to the next hit,
// then backward to find where the surface ends, and charges power for the thickness between. The
// path stops when power runs out, a surface has no depth, nothing lies ahead or the limit is
// reached.
void PenetratingPath(uint32_t* seed, BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool alt,
                     GameEntity* shooter, int shotTime) {
  if (!Bullet_Trace(bullet, weapon, alt, shooter, trace, 0)) {
    Bullet_Miss(bullet, weapon, alt, shooter);
    return;
  }
  if (!Bullet_HitEntity(seed, bullet, trace, weapon, alt, shooter, 0, shotTime, true)) return;
  // With the super perk the limit comes from the shared counter, which starts equal to the normal
  // maximum.
  const int limit = HasPerk(shooter, SuperPenetrationPerk()) ? s_bullet.superPenetrationCount
                                                                                : BULLET_MAX_PENETRATIONS;
  const bool strict = Dvar_GetIntByHash(G_DVAR_STRICT_EXIT) != 0;
  for (int count = 0; count < limit;) {
    float depth = SurfaceDepth(weapon, alt, trace->surfaceType, shooter);
    if (depth <= 0.0f) return;
    bool paneHit = false;
    DamagePane(bullet, trace, weapon, alt, shooter, &paneHit);
    // The start now lies just past the entry face, while trace->hitPos still holds the entry
    // itself, which the thickness is measured from.
    if (!Bullet_Advance(bullet, trace, BULLET_ADVANCE, false)) return;
    const float entry[3] = {trace->hitPos[0], trace->hitPos[1], trace->hitPos[2]};
    const uint32_t leaving = trace->surfaceType;
    // Starts as a copy because Bullet_Trace reads the previous surface flags from its output and
    // does not set explosiveVictim, which must survive the later assignment back to trace.
    BulletHitTrace next = *trace;
    const bool forwardHit = Bullet_Trace(bullet, weapon, alt, shooter, &next, leaving);
    if (forwardHit && next.ownHit) return;
    // The exit: a reverse bullet from the end of this stretch back to the entry.
    BulletParams back = *bullet;
    for (int i = 0; i < 3; i++) back.dir[i] = -bullet->dir[i];
    if (forwardHit) {
      // The reverse bullet starts a little short of the next hit, so that it does not begin inside
      // that next object.
      for (int i = 0; i < 3; i++) back.start[i] = next.hitPos[i] - bullet->dir[i] * BULLET_EXIT_ADVANCE;
    } else {
      std::memcpy(back.start, bullet->end, sizeof(back.start));
      // With nothing ahead, the reverse bullet starts at the end of the range and has no last
      // entity to skip.
      back.lastHitEntity = ENTITYNUM_NONE;
    }
    // Since back.dir points toward the shooter, this end lies slightly outside the entry face.
    for (int i = 0; i < 3; i++) back.end[i] = entry[i] + back.dir[i] * BULLET_EXIT_ADVANCE;
    BulletHitTrace exit = {};
    exit.explosiveVictim = -1;
    const bool exitHit = Bullet_Trace(&back, weapon, alt, shooter, &exit, leaving);
    // The reverse trace reports a normal that faces the reverse bullet; negated, it faces the
    // original bullet as an entry normal does.
    for (float& n : exit.trace.normal) n = -n;
    const bool water = IsWater(leaving) || (exitHit && IsWater(exit.surfaceType));
    // Stuck means no usable exit face: the reverse trace was entirely in solid, or both traces
    // began in solid. The strict dvar adds the case where no exit was found although neither trace
    // began in solid.
    bool stuck = (exitHit && exit.trace.allSolid) || (next.trace.startSolid && exit.trace.startSolid);
    if (strict && !exitHit && !next.trace.startSolid && !exit.trace.startSolid) stuck = true;
    // With no exit, no solid and no water there is no thickness to charge, so the next hit is
    // handled at unchanged power. It still counts toward the limit.
    if (!exitHit && !stuck && !water) {
      if (!forwardHit) return;
      float gap[3];
      for (int i = 0; i < 3; i++) gap[i] = next.hitPos[i] - entry[i];
      *trace = next;
      // The impact is drawn only when the next hit is far enough from the entry, so that two close
      // faces do not both show one.
      const bool goesOn = Bullet_HitEntity(seed, bullet, trace, weapon, alt, shooter, DFLAGS_PENETRATION, shotTime,
                                           Dot(gap, gap) > BULLET_EXIT_NEAR_SQ);
      if (!goesOn) return;
      count++;
      continue;
    }
    float thickness = 0.0f;
    if (stuck || water) {
      float seg[3];
      for (int i = 0; i < 3; i++) seg[i] = back.end[i] - back.start[i];
      // Without a reliable exit, or in water, the whole reverse stretch is charged as if it were
      // filled.
      thickness = std::sqrt(Dot(seg, seg));
    } else {
      float seg[3];
      for (int i = 0; i < 3; i++) seg[i] = exit.hitPos[i] - entry[i];
      thickness = std::sqrt(Dot(seg, seg));
    }
    // Even a paper-thin surface costs one unit, so crossing is never free here and the limit is
    // not the only brake.
    thickness = std::max(thickness, 1.0f);
    if (exitHit) {
      // The weaker of the entry and exit materials decides, and an exit material that cannot be
      // penetrated stops the bullet.
      depth = std::min(depth, SurfaceDepth(weapon, alt, exit.surfaceType, shooter));
      if (depth <= 0.0f) return;
    }
    const float before = bullet->power;
    // Crossing 12 units at a depth of 48 costs 0.25, so a fresh bullet leaves with power 0.75 and
    // a damage of 40 becomes 30.
    bullet->power -= thickness / depth;
    // Water cannot stop a bullet that entered with power left; it keeps at least the water
    // minimum. Any other material ends the path at zero or below.
    if (before > 0.0f && water) {
      bullet->power = std::max(bullet->power, BULLET_WATER_MIN_POWER);
    } else if (bullet->power <= 0.0f) {
      return;
    }
    if (!forwardHit) return;
    *trace = next;
    bool goesOn = true;
    if (stuck && !water) {
      // Nothing marks the exit and the entry is not handled.
    } else {
      float gap[3];
      for (int i = 0; i < 3; i++) gap[i] = next.hitPos[i] - exit.hitPos[i];
      const bool far = Dot(gap, gap) > BULLET_EXIT_NEAR_SQ;
      // The exit is marked for flesh, or when the next object is far enough behind it, unless that
      // next surface forbids exit impacts.
      if ((exit.surfaceType == kSurfaceFlesh || far) && !(next.trace.surfaceFlags & kSurfNoExitImpact)) {
        Bullet_ImpactEvents(&back, &exit, weapon, alt, shooter);
      }
      goesOn = Bullet_HitEntity(seed, bullet, trace, weapon, alt, shooter, DFLAGS_PENETRATION, shotTime,
                                exit.surfaceType == kSurfaceFlesh || far);
    }
    // Both this counter and the one above follow a completed crossing; the early returns leave the
    // loop without needing it.
    if (!goesOn) return;
    count++;
  }
}

void Bullet_Explode(BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool alt, GameEntity* shooter,
                    GameEntity* inflictor) {
  GameEntity* hit = trace->hitEnt;
  // Recorded before the blast, since Bullet_Fire returns this number to its caller. If the direct
  // hit already freed the entity, hitEnt is null and there is no victim.
  if (IsCharacter(hit)) trace->explosiveVictim = hit->s.number;
  const uint8_t type = inflictor->s.eType;  // players and agents pass by their records
  if (!inflictor->client && !inflictor->agent && type != ET_TURRET && type != ET_HELICOPTER && type != ET_AGENT) {
    Com_Error(ERR_DROP, "\x1f" "Explosive bullets are not supported for entities of type '%s'.",
              BG_GetEntityTypeName(type));
  }
  // Backs the blast off along the bullet so that it sits 0.25 units in front of the surface. A
  // cosine of 0.5 gives a step of 0.5, which is 0.25 along the normal. Grazing or reversed angles
  // use 2 units instead of an exploding quotient.
  const float c = -Dot(trace->trace.normal, bullet->dir);
  const float back = c < kGrazing ? 2.0f : 0.25f / c;
  float point[3];
  for (int i = 0; i < 3; i++) point[i] = trace->hitPos[i] - bullet->dir[i] * back;
  const float maxDamage = static_cast<float>(BG_GetWeaponDamage(weapon, alt)) *
                          BG_GetWeaponFloatField(weapon, alt, kFieldDamageFactor) *
                          Dvar_GetFloatByHash(G_DVAR_EXPLOSIVE_BULLET_DAMAGE);
  const float radius = BG_GetWeaponFloatField(weapon, alt, kFieldRadiusFactor) *
                       Dvar_GetFloatByHash(G_DVAR_EXPLOSIVE_BULLET_RADIUS);
  static const float kZero[3] = {0.0f, 0.0f, 0.0f};
  // A damageable entity was already hurt by the direct hit, so the blast leaves it out.
  GameEntity* ignore = hit && hit->takeDamage ? hit : nullptr;
  G_ApplyRadiusDamage(point, inflictor, shooter, maxDamage, 0.0f, radius, -1.0f, kZero, ignore, bullet->meansOfDeath,
                      weapon, alt, 1);
  // The radius damage may have freed the entity, hence the second inUse test before the vehicle is
  // pushed.
  if (hit && hit->inUse && hit->vehicle) VEH_ApplyDamageImpulse(hit, point, bullet->dir, MOD_EXPLOSIVE_BULLET, 1.0f);
}

bool Bullet_ShieldRicochet(uint32_t* seed, const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon,
                           bool alt, GameEntity* shooter, const float* facing, int shotTime) {
  if (bullet->meansOfDeath == MOD_EXPLOSIVE_BULLET || BG_GetWeaponType(weapon, alt) != WEAPTYPE_BULLET ||
      BG_GetWeaponClass(weapon, alt) == WEAPCLASS_SPREAD) {
    return false;
  }
  // A shield uses half the weapon's ricochet chance, so 0.4 means one hit in five.
  const float chance = BG_GetWeaponFloatField(weapon, alt, kFieldRicochet) * 0.5f;
  // The roll comes before the facing test, so a hit from behind also advances the seed that the
  // following pellets draw from.
  if (BG_SeededRandomUnit(seed) > chance) return false;
  if (Dot(facing, bullet->dir) > 0.0f) return false;
  WeaponFireParams wp = {};
  Bullet_RicochetDir(bullet->dir, facing, wp.forward);
  for (int i = 0; i < 3; i++) wp.muzzle[i] = trace->hitPos[i] + wp.forward[i];
  wp.weapon = weapon;
  wp.isAlternate = alt;
  wp.weaponDef = BG_GetWeaponDefForMode(weapon, alt);
  GameEntity* from = shooter ? shooter : trace->hitEnt;
  // The ricochet flag makes Bullet_HitShield return early for the new bullet, which limits the
  // recursion to one level. The entity hit is ignored so the bullet does not strike the same
  // shield at once, and -1 leaves the weapon's own range in force.
  Bullet_Fire(from, 0.0f, &wp, trace->hitEnt, false, shotTime, -1.0f, true);
  GameEntity* ev = G_SpawnEventEntityAt(wp.muzzle, EV_FIRE_RICOCHET);
  ev->s.weapon = weapon;
  ev->s.weaponFlag = alt ? 1 : 0;
  ev->s.esMember8 = Math_DirToByte(wp.forward);
  ev->s.otherEntityNum = static_cast<int16_t>(trace->hitEnt ? trace->hitEnt->s.number : ENTITYNUM_NONE);
  return true;
}

// Tells whether the bullet goes on. A first-generation bullet stops at a held or deployed shield
// whether or not the ricochet roll succeeds; a bullet that is itself a ricochet goes on.
bool Bullet_HitShield(uint32_t* seed, const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon,
                      bool alt, GameEntity* shooter, int shotTime) {
  if (bullet->ricochet) return true;
  GameEntity* hit = trace->hitEnt;
  if (!IsCharacter(hit) && !G_IsDeployedRiotShield(hit)) return true;
  float facing[3];
  G_GetRiotShieldNormal(hit, trace->hitPos, facing);
  Bullet_ShieldRicochet(seed, bullet, trace, weapon, alt, shooter, facing, shotTime);
  return false;
}

}  // namespace

void G_RegisterBulletDvars() {
  Dvar_RegisterInt(G_DVAR_STRICT_EXIT, "", 1, 0, 1, 0);
  Dvar_RegisterInt(G_DVAR_TEAM_WHIZBY, "", 0, 0, 1, 0);
  Dvar_RegisterFloat(G_DVAR_PENETRATION_PERK, "", 2.0f, 0.0f, 30.0f, 0);
  Dvar_RegisterFloat(G_DVAR_EXPLOSIVE_BULLET_DAMAGE, "", 1.0f, 0.0f, 100.0f, 0);
  Dvar_RegisterFloat(G_DVAR_EXPLOSIVE_BULLET_RADIUS, "", 250.0f, 0.0f, 10000.0f, 0);
}

// Moves the start past the hit and remembers the entity for the next trace. The start is written
// even when the result is false, and the end and origin stay put, so range and falloff are not
// restarted.
bool Bullet_Advance(BulletParams* bullet, const BulletHitTrace* trace, float offset, bool force) {
  bullet->lastHitEntity = trace->hitEnt ? trace->hitEnt->s.number : ENTITYNUM_WORLD;
  BulletTrace bt;
  std::memcpy(bt.start, bullet->start, sizeof(bt.start));
  std::memcpy(bt.dir, bullet->dir, sizeof(bt.dir));
  BulletHit hit;
  std::memcpy(hit.position, trace->hitPos, sizeof(hit.position));
  std::memcpy(hit.normal, trace->trace.normal, sizeof(hit.normal));
  hit.surfaceFlags = trace->trace.surfaceFlags;
  // The world number stands in when no entity was hit or the caller forces it.
  hit.entityNum = (force || !trace->hitEnt) ? ENTITYNUM_WORLD : trace->hitEnt->s.number;
  const bool goesOn = BG_GetBulletPenetrationStart(&bt, &hit, offset);
  std::memcpy(bullet->start, bt.point, sizeof(bullet->start));
  return goesOn;
}

int Bullet_FireWeapon(GameEntity* shooter, float spread, const WeaponFireParams* wp, GameEntity* ignore, bool leftHand,
                      int shotTime, float rangeOverride) {
  return Bullet_Fire(shooter, spread, wp, ignore, leftHand, shotTime, rangeOverride, false);
}

// Returns the number of the last character an explosive pellet hit directly, or -1. A range
// override of zero or more replaces the weapon's range, and a negative one means none.
int Bullet_Fire(GameEntity* shooter, float spread, const WeaponFireParams* wp, GameEntity* ignore, bool leftHand,
                int shotTime, float rangeOverride, bool ricochet) {
  AntilagScope antilag(shotTime, shooter);
  const WeaponValue weapon = wp->weapon;
  const bool alt = wp->isAlternate != 0;
  const uint32_t* perks = ShooterPerks(shooter);
  int pellets = 1;
  float range = BULLET_RANGE;
  if (BG_IsPelletWeapon(perks, weapon, alt)) {
    pellets = BG_GetWeaponIntField(weapon, alt, kFieldPellets);
    float minRange = 0.0f, maxRange = 0.0f;
    if (shooter && G_HasClientOrAgent(shooter)) {
      BG_GetWeaponDamageRangesForPlayer(perks, weapon, alt, &minRange, &maxRange);
    } else {
      BG_GetWeaponDamageRanges(weapon, alt, &minRange, &maxRange);
    }
    // The minimum range is the distance at which damage has fallen to its lowest, so pellets end
    // there.
    range = minRange;
  }
  if (rangeOverride >= 0.0f) range = rangeOverride;
  // One seed runs through all pellets, so they spread differently from each other, yet the same
  // shot time and hand give the same pattern again.
  uint32_t seed = static_cast<uint32_t>(shotTime + (leftHand ? 10 : 0));
  BG_ReseedRandom(&seed);
  const uint32_t meansOfDeath = BG_GetBulletMeansOfDeath(weapon, alt, perks);
  const bool penetrates = BG_CanWeaponPenetrate(perks, weapon, alt);
  int victim = -1;
  for (int p = 0; p < pellets; p++) {
    BulletParams bullet = {};
    if (shooter) {
      bullet.ignoreEntity = shooter->s.number;
      bullet.lastHitEntity = static_cast<uint16_t>(BG_ResolveOwnerEntityNumber(0, shooter->s.number));
    } else {
      bullet.ignoreEntity = ENTITYNUM_WORLD;
      bullet.lastHitEntity = ENTITYNUM_WORLD;
    }
    // The ignored entity replaces the owner as the one to skip, while ignoreEntity still names the
    // shooter.
    if (ignore) bullet.lastHitEntity = ignore->s.number;
    bullet.power = 1.0f;
    bullet.meansOfDeath = meansOfDeath;
    bullet.ricochet = ricochet ? 1 : 0;
    std::memcpy(bullet.origin, wp->muzzle, sizeof(bullet.origin));
    std::memcpy(bullet.start, wp->muzzle, sizeof(bullet.start));
    Bullet_GetEndPos(&seed, 0.0f, spread, bullet.end, bullet.dir, 0.0f, 360.0f, wp, range);
    BulletHitTrace trace = {};
    trace.explosiveVictim = -1;
    if (penetrates) {
      PenetratingPath(&seed, &bullet, &trace, weapon, alt, shooter, shotTime);
    } else {
      PlainPath(&seed, &bullet, &trace, weapon, alt, shooter, shotTime);
    }
    if (trace.explosiveVictim >= 0) victim = trace.explosiveVictim;
    // A shooter that killed itself and was freed fires no further pellets.
    if (shooter && !shooter->inUse) break;
  }
  return victim;
}

void Bullet_GetEndPos(uint32_t* seed, float minSpread, float maxSpread, float* end, float* dir, float minAngle,
                      float maxAngle, const WeaponFireParams* wp, float range) {
  BG_BulletEndPoint(seed, minSpread, maxSpread, wp->muzzle, wp->forward, wp->right, wp->up, range, minAngle, maxAngle,
                    end, dir);
}

bool Bullet_GlassPane(const BulletHitTrace* trace, uint32_t* pane) {
  // A glass brush of the world carries its pane + 1.
  const uint16_t glass = Trace_GetGlassHitId(&trace->trace);
  // Zero means no glass was hit, so it must be caught before the subtraction would wrap.
  if (!glass) return false;
  *pane = glass - 1u;
  return G_GlassIsValidPane(*pane);
}

// The output must hold the previous trace, or zeros for a first one, because its surface flags are
// read before being overwritten. Besides the hit it derives the entity, the point, the own-hit
// mark and a surface type.
bool Bullet_Trace(BulletParams* bullet, WeaponValue weapon, bool alt, GameEntity* shooter, BulletHitTrace* out,
                  uint32_t previousSurface) {
  const GameEntity* last = bullet->lastHitEntity < ENTITYNUM_WORLD ? &G_GetEntities()[bullet->lastHitEntity] : nullptr;
  // Computed before the trace below, since that call overwrites out->trace.
  const bool passableGlass = last && last->s.eType == ET_SCRIPTMOVER && last->surfaceType == kSurfaceGlass &&
                             !(out->trace.surfaceFlags & kSurfNoType);
  const uint8_t* priority = IsRifleBullet(weapon, alt) ? g_rifleHitLocPriority : g_pistolHitLocPriority;
  G_PointTraceSkipOption(&out->trace, bullet->start, bullet->end, bullet->lastHitEntity, BULLET_CONTENTS, priority,
                         passableGlass ? 0 : 1);
  // A glass hit's id is its pane's, not an entity's.
  const uint16_t id = Trace_GetEntityHitId(&out->trace);
  // World and no-entity numbers both give null, so callers tell a world hit from a miss by the
  // return value.
  out->hitEnt = id < ENTITYNUM_WORLD ? &G_GetEntities()[id] : nullptr;
  for (int i = 0; i < 3; i++) out->hitPos[i] = bullet->start[i] + (bullet->end[i] - bullet->start[i]) * out->trace.fraction;
  out->ownHit = 0;
  GameEntity* hit = out->hitEnt;
  if (hit) {
    const uint32_t loc = out->trace.partIndex;
    if (loc == HITLOC_SHIELD) {
      // A shield gets its surface type whatever the trace reported; characters and corpses get
      // theirs only when the trace gave no flags.
      out->trace.surfaceFlags = kSurfaceRiotShield << 20;
    } else if ((IsCharacter(hit) || hit->s.eType == ET_CORPSE) && !out->trace.surfaceFlags) {
      out->trace.surfaceFlags = static_cast<uint32_t>(hit->surfaceType) << 20;
    }
    if (hit == shooter && shooter->client && !(shooter->client->ps.linkFlags & 4)) out->ownHit = 1;
    // A turret must not shoot the entity it is mounted on, so that parent also counts as the
    // shooter's own.
    if (shooter && shooter->s.eType == ET_TURRET && shooter->tagLink && shooter->tagLink->parent == hit) out->ownHit = 1;
  }
  out->surfaceType = BG_GetSurfaceType(out->trace.surfaceFlags);
  if (!out->surfaceType) out->surfaceType = previousSurface;
  return out->trace.hitType != 0;
}

int Bullet_CalcDamage(const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon, bool alt,
                      const GameEntity* shooter) {
  const int damage = BG_GetWeaponDamage(weapon, alt);
  const int minDamage = BG_GetWeaponMinDamage(weapon, alt);
  // Equal limits make distance irrelevant, so only power scales the result.
  if (damage == minDamage) return static_cast<int>(static_cast<float>(damage) * bullet->power);
  float minRange = 0.0f, maxRange = 0.0f;
  if (shooter && G_HasClientOrAgent(shooter)) {
    BG_GetWeaponDamageRangesForPlayer(ShooterPerks(shooter), weapon, alt, &minRange, &maxRange);
  } else {
    BG_GetWeaponDamageRanges(weapon, alt, &minRange, &maxRange);
  }
  float d[3];
  for (int i = 0; i < 3; i++) d[i] = trace->hitPos[i] - bullet->origin[i];
  const float dist = std::sqrt(Dot(d, d));
  float value;
  // The maximum range is the near limit of full damage and the minimum range the far one. With
  // damage 40 to 20 over 500 to 1500 units, a hit at 1000 gives 30, and at power 0.5 it gives 15.
  // Equal ranges skip the middle branch, so its division never sees zero.
  if (dist < maxRange) {
    value = static_cast<float>(damage);
  } else if (dist < minRange) {
    const float f = (dist - maxRange) / (minRange - maxRange);
    value = static_cast<float>(static_cast<int>((1.0f - f) * static_cast<float>(damage) +
                                                f * static_cast<float>(minDamage)));
  } else {
    value = static_cast<float>(minDamage);
  }
  return static_cast<int>(value * bullet->power);
}

// For a player on a mounted weapon the used entity counts as the source of the damage. An entity
// number out of range falls back to the shooter, which may be null.
GameEntity* Bullet_Inflictor(GameEntity* shooter) {
  if (shooter && shooter->client && (shooter->client->ps.eFlags & EF_MOUNTED_WEAPON)) {
    const int used = shooter->client->ps.usedEntityNum;
    if (used >= 0 && used < MAX_GENTITIES) return &G_GetEntities()[used];
  }
  return shooter;
}

// Applies one hit in a fixed order: AI events, damage triggers, direct damage, explosion, then
// visible impacts. The result tells the path whether to continue.
bool Bullet_HitEntity(uint32_t* seed, BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool alt,
                      GameEntity* shooter, uint32_t flags, int shotTime, bool drawImpact) {
  G_BulletAIEvents(bullet, trace->hitPos, weapon, alt, shooter);
  GameEntity* inflictor = Bullet_Inflictor(shooter);
  const int damage = Bullet_CalcDamage(bullet, trace, weapon, alt, shooter);
  G_BulletHitDamageTriggers(shooter ? shooter : &G_GetEntities()[ENTITYNUM_WORLD], bullet->origin, bullet->start,
                            trace->hitPos, damage, bullet->meansOfDeath);
  bool goesOn = true;
  GameEntity* hit = trace->hitEnt;
  const uint32_t loc = trace->trace.partIndex < HITLOC_NUM ? static_cast<uint32_t>(trace->trace.partIndex) : 0u;
  const int timeOffset = G_GetLevel()->time - shotTime;
  if (!trace->ownHit && hit) {
    if (loc == HITLOC_SHIELD || G_IsDeployedRiotShield(hit)) {
      // The ricochet is fired before the holder's damage is applied, while the entity is still as
      // the trace found it.
      goesOn = Bullet_HitShield(seed, bullet, trace, weapon, alt, shooter, shotTime);
      if (IsCharacter(hit)) {
        G_DamageBehindShield(hit, shooter, shooter, bullet->dir, trace->hitPos, damage, flags, bullet->meansOfDeath,
                             weapon, alt, timeOffset);
      } else if (G_IsDeployedRiotShield(hit)) {
        G_DamageEntity(hit, inflictor, shooter, bullet->dir, trace->hitPos, damage, flags, bullet->meansOfDeath,
                       weapon, alt, HITLOC_NONE, trace->trace.modelIndex, trace->trace.partName, timeOffset);
      }
    } else if (hit->takeDamage) {
      const uint32_t all = flags | (BG_WeaponUsesDamageFlag2(weapon, alt) ? DFLAGS_BULLET_FLAG : 0);
      G_DamageEntity(hit, inflictor, shooter, bullet->dir, trace->hitPos, damage, all, bullet->meansOfDeath, weapon,
                     alt, loc, trace->trace.modelIndex, trace->trace.partName, timeOffset);
      // Armor stops the bullet even for penetrating weapons.
      if (loc == HITLOC_ARMOR) goesOn = false;
    }
  }
  // The damage may have freed the entity hit: nothing below reads it then.
  if (hit && !hit->inUse) trace->hitEnt = hit = nullptr;
  // Explosive bullets pass glass without going off and explode on anything else, where they stop.
  // The inflictor is checked again because the damage above may have freed it.
  if (bullet->meansOfDeath == MOD_EXPLOSIVE_BULLET && !(trace->trace.contents & BULLET_CONTENTS_GLASS)) {
    if (inflictor && inflictor->inUse) Bullet_Explode(bullet, trace, weapon, alt, shooter, inflictor);
    goesOn = false;
  }
  if (drawImpact) Bullet_ImpactEvents(bullet, trace, weapon, alt, shooter);
  return goesOn;
}

void Bullet_ImpactEvents(const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon, bool alt,
                         GameEntity* shooter) {
  // Runs for each segment and before the early return, so listeners are told of misses and wall
  // hits too.
  Bullet_WhizbyNotify(bullet, trace->hitPos, shooter);
  GameEntity* hit = trace->hitEnt;
  if (!IsCharacter(hit) || trace->ownHit) return;
  const uint32_t loc = trace->trace.partIndex;
  const PlayerState* ps = G_GetClientOrAgentState(hit);
  // The shield location alone is not enough: the holder's status must also say the shield is up.
  if (loc == HITLOC_SHIELD && (ps->statusFlags & kStatusShieldUp)) {
    Bullet_ShieldImpactEvent(trace, EV_BULLET_HIT_SHIELD, hit, shooter, weapon, alt);
    Bullet_ShieldHolderEvent(bullet, trace, hit, shooter, weapon, alt);
  } else if (loc == HITLOC_ARMOR || loc == HITLOC_SOFT) {
    Bullet_ShieldImpactEvent(trace, EV_BULLET_HIT_SHIELD, hit, shooter, weapon, alt);
  }
}

void Bullet_ShieldImpactEvent(const BulletHitTrace* trace, uint32_t event, GameEntity* victim, GameEntity* shooter,
                              WeaponValue weapon, bool alt) {
  const uint32_t loc = trace->trace.partIndex;
  if (loc != HITLOC_SHIELD && loc != HITLOC_ARMOR) return;
  GameEntity* ev = G_SpawnEventEntityAt(trace->hitPos, event);
  ev->s.eFlags = victim->agent ? 64 : 0;
  ev->s.weapon = weapon;
  ev->s.weaponFlag = alt ? 1 : 0;
  ev->s.esMember8 = Math_DirToByte(trace->trace.normal);
  ev->s.esMember6 = static_cast<uint8_t>(kSurfaceRiotShield);
  ev->s.otherEntityNum = static_cast<int16_t>(shooter ? shooter->s.number : ENTITYNUM_NONE);
  ev->s.refEntityNum = static_cast<int16_t>(victim->s.number);
}

void Bullet_ShieldHolderEvent(const BulletParams* bullet, const BulletHitTrace* trace, GameEntity* holder,
                              GameEntity* shooter, WeaponValue weapon, bool alt) {
  GameEntity* ev = G_SpawnEventEntityAt(trace->hitPos, EV_BULLET_HIT_CLIENT_SHIELD);
  ev->s.weapon = weapon;
  ev->s.weaponFlag = alt ? 1 : 0;
  ev->s.otherEntityNum = static_cast<int16_t>(shooter ? shooter->s.number : ENTITYNUM_NONE);
  // An agent holder has no client number, so -1 is sent.
  ev->s.clientNum = static_cast<int8_t>(holder->client ? holder->s.number : -1);
  ev->s.esMember8 = Bullet_ShieldHitByte(holder, bullet->start, trace->hitPos);
}

uint8_t Bullet_ShieldHitByte(GameEntity* holder, const float* segmentStart, const float* hitPos) {
  Mat43 t;
  // Without a shield transform near the hit there is nothing to measure against, and 0 is sent.
  if (!G_GetNearestRiotShieldTransform(holder, hitPos, t)) return 0;
  const float* origin = t[3];
  const float rel[3] = {hitPos[0] - origin[0], hitPos[1] - origin[1], hitPos[2] - origin[2]};
  // Dot products with the three axes turn the offset from the shield's origin into shield
  // coordinates. The sign along the first axis tells from which side the segment came.
  const float local[3] = {Dot(t[0], rel), Dot(t[1], rel), Dot(t[2], rel)};
  const float fromStart[3] = {segmentStart[0] - origin[0], segmentStart[1] - origin[1], segmentStart[2] - origin[2]};
  return BG_PackShieldHit(local, Dot(t[0], fromStart) > 0.0f);
}

void Bullet_WhizbyNotify(const BulletParams* bullet, const float* end, GameEntity* shooter) {
  if (!shooter || !G_HasClientOrAgent(shooter)) return;
  const float whizby = SND_GetDistanceTableEntry(2);
  float seg[3];
  for (int i = 0; i < 3; i++) seg[i] = end[i] - bullet->start[i];
  const float length = std::sqrt(Dot(seg, seg));
  const bool teamToo = Dvar_GetIntByHash(G_DVAR_TEAM_WHIZBY) != 0;
  GameEntity* entities = G_GetEntities();
  // Scans players and agents together; the checks below skip slots that are unused, not fully
  // connected or not in play.
  for (int n = 0; n < FIRST_AGENT_ENTITY + MAX_GAME_AGENTS; n++) {
    GameEntity* listener = &entities[n];
    if (listener == shooter || !listener->inUse) continue;
    if (listener->client) {
      if (listener->client->connected != 2 || listener->client->sessionstate != 0) continue;
    } else if (!listener->agent) {
      continue;
    }
    if (!teamToo && G_OnSameTeam(shooter, listener)) continue;
    const PlayerState* ps = G_GetClientOrAgentState(listener);
    const float eye[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + ps->viewHeightCurrent};
    float rel[3];
    for (int i = 0; i < 3; i++) rel[i] = eye[i] - bullet->start[i];
    // Distance along the bullet to the point closest to the listener's eye. Listeners behind the
    // start, too near it or past the end of the segment are skipped. An eye 300 units ahead and 40
    // to the side is reported with a distance of 40.
    const float t = Dot(rel, bullet->dir);
    if (t < BULLET_WHIZBY_MIN_DIST || t > length) continue;
    float off[3];
    for (int i = 0; i < 3; i++) off[i] = eye[i] - (bullet->start[i] + bullet->dir[i] * t);
    const float dist = std::max(std::sqrt(Dot(off, off)), 1.0f);
    // Checked before anything is pushed, so no values are left on the script stack; the count of 2
    // must match the two pushes.
    if (dist > whizby || !Scr_IsSystemActive()) continue;
    Scr_AddFloat(dist);
    Scr_PushEntity(shooter);
    G_NotifyEntityByName(listener, "bulletwhizby", 2);
  }
}

// Deflects the bullet along the shield rather than mirroring it: the result is perpendicular to
// the incoming direction, on the side the shield faces.
void Bullet_RicochetDir(const float* dir, const float* facing, float* out) {
  float n[3] = {facing[0], facing[1], facing[2]};
  if (n[2] < 0.0f) {
    // A shield tilted downward is tipped up so the ricochet does not dive into the ground: a
    // height of -0.3 becomes 0.1, and -0.8 becomes -0.3.
    n[2] = std::min(n[2] + 0.5f, 0.1f);
    FastNormalize(n);
  }
  const float a[3] = {-dir[0], -dir[1], -dir[2]};
  // a x (n x a): the part of the facing perpendicular to the bullet.
  const float c[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
  // For a bullet along (1, 0, 0) and a facing of (-0.8, 0, 0.6), the part left is (0, 0, 0.6),
  // which normalizes to straight up.
  out[0] = a[1] * c[2] - a[2] * c[1];
  out[1] = a[2] * c[0] - a[0] * c[2];
  out[2] = a[0] * c[1] - a[1] * c[0];
  FastNormalize(out);
}

