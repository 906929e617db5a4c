/*
 * Launches grenades and projectiles, moves them, resolves what they strike and detonates them. A
 * launch fills the entity, its trajectory and a side record in s_missiles. G_UpdateMissileEntity
 * then drives G_RunMissile, which traces from the old to the new position and passes hits to
 * G_MissileImpact. That lets G_BounceMissile bounce or stick the missile, stops it, or explodes it
 * on the spot, while G_MissileThink leads to G_DetonateMissile. Weapon definitions are looked up
 * by weapon index and must be registered first. Damage and script calls can free the entity, so
 * inUse is tested after them.
 */
#include "game/g_missile.h"
#include "game/g_rider.h"

#include <cmath>
#include <cstring>

#include "ai/ai_events.h"
#include "ai/bot/bot_reactions.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "collision/sv_world_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_ai_events.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_glass.h"
#include "game/g_lagcomp.h"
#include "game/g_level.h"
#include "script/scr_vm.h"
#include "vehicles/veh_damage.h"

namespace {

// The pointers are borrowed, so a registered definition must outlive its entry here.
const MissileWeaponDef* s_defs[256];
// Indexed by entity number. Numbers are reused, so both launch paths reset the record before
// filling it.
MissileState s_missiles[MAX_GENTITIES];
// Answers for a weapon without a registered definition, which spares callers a null test.
const MissileWeaponDef s_noDef{};

constexpr uint32_t SURF_SKY = 0x4;
constexpr uint32_t SURF_GLASS_PASS = 0x100;
constexpr uint32_t SURF_FLESH = 0x700000;
constexpr uint32_t CONTENTS_WATER = 0x20;
constexpr uint32_t SURF_TYPE_GLASS = 9;
constexpr uint32_t SURF_TYPE_FLESH = 7;

// For a 32-bit random word, dropping the low 8 bits and dividing by 2^24 gives a value from 0 up
// to, but not including, 1. The remaining 24 bits fit a float exactly.
float RandomUnit() { return static_cast<float>(G_RandomNext() >> 8) * (1.0f / 16777216.0f); }
float RandomRange(float lo, float hi) { return lo + (hi - lo) * RandomUnit(); }

GameEntity* EntityByNum(int num) {
  if (num < 0 || num >= MAX_GENTITIES) return nullptr;
  GameEntity* ent = &G_GetEntities()[num];
  return ent->inUse ? ent : nullptr;
}
// A reference is the entity number plus one, so that 0 can mean none: entity 5 is held as 6. The
// lookup also gives null when the slot is no longer in use.
GameEntity* EntityByRef(EntityRef ref) { return ref ? EntityByNum(ref - 1) : nullptr; }
EntityRef RefOf(const GameEntity* ent) { return ent ? static_cast<EntityRef>(ent->s.number + 1) : 0; }

bool IsWater(uint32_t surface) {
  return surface == SURF_TYPE_WATER_WAIST || surface == SURF_TYPE_WATER_ANKLE || surface == SURF_TYPE_WATER_KNEE;
}
bool IsCharacter(const GameEntity* ent) { return ent && (ent->client || ent->agent); }

// The counter picks the ring slot and then advances, so a full ring overwrites its oldest event.
// The parameter keeps its low byte: 300 is stored as 44.
void AddEvent(GameEntity* ent, uint32_t event, uint32_t parm) {
  EntityEventSlot& slot = ent->s.events[ent->s.eventCounter & BG_EVENT_RING_MASK];
  slot.event = event;
  slot.parm = parm & 0xFF;
  ent->s.eventCounter++;
  ent->eventTime = G_GetLevel()->time;
}

// An event entity of its own at the point: type 20 + event, freed once every client saw it.
GameEntity* TempEvent(const float* origin, uint32_t event, uint32_t parm) {
  GameEntity* ent = G_Spawn();
  ent->s.eType = static_cast<uint8_t>(ET_EVENTS + event);
  ent->s.events[0] = {event, parm & 0xFF};
  ent->eventTime = G_GetLevel()->time;
  ent->freeAfterEvent = 1;
  G_SetEntityOrigin(ent, origin);
  SV_LinkEntity(ent);
  return ent;
}

// The direction byte of a unit vector: the nearest of the 162 byte directions is left to the
// client's table; here the vector's octant-free packing keeps the sign of each axis.
uint32_t DirToByte(const float* dir) {
  const float ax = std::fabs(dir[0]), ay = std::fabs(dir[1]), az = std::fabs(dir[2]);
  // The axis with the largest size wins and its sign picks the code; ties go to z, then x. The
  // vector (0.6, 0, -0.8) gives 1, for straight down.
  if (az >= ax && az >= ay) return dir[2] >= 0.0f ? 0 : 1;
  if (ax >= ay) return dir[0] >= 0.0f ? 2 : 3;
  return dir[1] >= 0.0f ? 4 : 5;
}

void Notify(GameEntity* ent, const char* name) {
  if (Scr_IsSystemActive()) G_NotifyEntityByName(ent, name, 0);
}
void NotifyWithEntityAndName(GameEntity* ent, const char* name, GameEntity* a, const char* text) {
  // Returns before the pushes, so no arguments are left behind for a script system that is not
  // running. The count of 2 below must match them.
  if (!Scr_IsSystemActive()) return;
  Scr_AddString(text);
  if (a) {
    Scr_PushEntity(a);
  } else {
    Scr_AddUndefined();
  }
  G_NotifyEntityByName(ent, name, 2);
}

// The notify comes first, so that waiting script is told while the entity still exists.
void ReleaseMissile(GameEntity* ent) {
  Notify(ent, "death");
  G_ReleaseEntity(ent);
}

// Used in place of ReleaseMissile when an event was just added: freeing the entity at once would
// lose the event with it.
void FreeAfterEvent(GameEntity* ent) {
  ent->freeAfterEvent = 1;
  ent->s.eFlags |= EF_FREE_AT_STATE_TIME;
}

void StopAt(GameEntity* ent, const float* origin) {
  G_SetEntityOrigin(ent, origin);
  ent->s.pos.trTime = G_GetLevel()->time;
}

// The missile's own traces skip this entity, so it does not strike its thrower on the way out. The
// handle's number is one-based, with 0 for no owner.
int OwnerNum(const GameEntity* ent) { return ent->owner.number ? ent->owner.number - 1 : ENTITYNUM_NONE; }

void SetBoundsFromMinsMaxs(GameEntity* ent, const float* mins, const float* maxs) {
  for (int i = 0; i < 3; i++) {
    ent->box.centre[i] = (mins[i] + maxs[i]) * 0.5f;
    ent->box.half[i] = (maxs[i] - mins[i]) * 0.5f;
  }
}

bool IsFinite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void TumbleAngles(GameEntity* ent, const MissileWeaponDef* def) {
  float* d = ent->s.apos.trDelta;
  // A thrown knife turns in pitch at a fixed rate of 2000. Other weapons draw a pitch rate of 320
  // to 800 and a roll rate of 180 to 540, each with a random sign.
  if (def->weaponClass == 9) {
    Vec3_Set(d, 2000.0f, 0.0f, 0.0f);
  } else {
    const float sp = (G_RandomNext() & 0x10000) ? 1.0f : -1.0f;
    const float sr = (G_RandomNext() & 0x10000) ? 1.0f : -1.0f;
    d[0] = std::trunc(sp * RandomRange(320.0f, 800.0f));
    d[1] = 0.0f;
    d[2] = std::trunc(sr * RandomRange(180.0f, 540.0f));
  }
  ent->s.apos.trType = TR_LINEAR;
  ent->s.apos.trTime = G_GetLevel()->time;
}

}  // namespace

void G_RegisterMissileWeapon(uint32_t weaponIndex, const MissileWeaponDef* def) {
  if (weaponIndex < 256) s_defs[weaponIndex] = def;
}
void G_ClearMissileWeapons() { std::memset(s_defs, 0, sizeof(s_defs)); }

const MissileWeaponDef* G_GetMissileWeaponDef(WeaponValue weapon) {
  const MissileWeaponDef* def = s_defs[BG_GetWeaponIndex(weapon)];
  return def ? def : &s_noDef;
}

MissileState* G_GetMissileState(const GameEntity* ent) { return &s_missiles[ent->s.number]; }

void G_RegisterMissileDvars() {
  Dvar_RegisterFloat(G_DVAR_SLOW_GRENADE_SPEED, "", 400.0f, 0.0f, 3.4028235e38f, 0);
}

// Faster missiles get a shorter delay, held between 20 and 50: speed 600 gives 50, 900 gives 32
// after truncation, and 1200 computes 15 and is raised to 20.
int G_RenderDelayForSpeed(float speed) {
  float delay = std::trunc(85.0f - speed * 35.0f / 600.0f);
  if (delay < 20.0f) delay = 20.0f;
  if (delay > 50.0f) delay = 50.0f;
  return static_cast<int>(delay);
}

// Reads the weapon from the entity, so the caller must set it first. It also resets the side
// record, so whatever a launcher stores there has to come after this call.
void G_InitGrenadeEntity(GameEntity* owner, GameEntity* missile) {
  const MissileWeaponDef* def = G_GetMissileWeaponDef(missile->s.weapon);
  MissileState* m = G_GetMissileState(missile);
  *m = MissileState{};
  missile->s.eType = ET_MISSILE;
  missile->s.eFlags = 0;
  missile->groundEntityNum = ENTITYNUM_NONE;
  missile->flags |= EF_MISSILE_GRENADE;
  missile->s.time = G_GetLevel()->time;
  missile->contents = MISSILE_CONTENTS;
  if (def->weaponKind == 0 && def->hasModelBounds) {
    float mins[3], maxs[3];
    Vec3_Copy(def->modelMins, mins);
    Vec3_Copy(def->modelMaxs, maxs);
    // Collapses the box to its middle height: a model reaching from z 0 to 6 gets a box at z 3
    // with no height.
    if (mins[2] < maxs[2]) {
      const float mid = (mins[2] + maxs[2]) * 0.5f;
      mins[2] = maxs[2] = mid;
      if (maxs[0] > mid) maxs[0] = mid;
      if (maxs[1] > mid) maxs[1] = mid;
    }
    SetBoundsFromMinsMaxs(missile, mins, maxs);
  } else {
    // The fallback box runs from 0 to 4.5 on each axis and is stored as centre 2.25 and half size
    // 2.25.
    const float mins[3] = {0, 0, 0}, maxs[3] = {4.5f, 4.5f, 4.5f};
    SetBoundsFromMinsMaxs(missile, mins, maxs);
  }
  EntHandle_SetEnt(&missile->owner, owner);
  m->creditedOwner = RefOf(owner);
  missile->s.otherEntityNum = static_cast<int16_t>(owner && owner->client ? owner->s.number : ENTITYNUM_NONE);
  missile->clipmask = MISSILE_CLIP_MASK;
  missile->handlerId = MISSILE_ROW_GRENADE;
  missile->shapeKind = 4;
  // Kinds 1 and 6 replace the box chosen above with a unit one, so this has to run after it.
  if (def->weaponKind == 1 || def->weaponKind == 6) {
    const float mins[3] = {0, 0, 0}, maxs[3] = {1, 1, 1};
    SetBoundsFromMinsMaxs(missile, mins, maxs);
    missile->contents |= MISSILE_KIND_CONTENTS;
    missile->s.esMember12 = 42;
  }
  G_SetMissilePlatform(owner, missile);
  missile->team = owner && owner->client ? G_GetSessionTeam(owner->client) : 0;
  m->detonationsLeft = 1;
  m->distance = 0.0f;
}

// A cooked grenade's fuse left is the owner's, whose cook timer is not built yet: the given fuse
// holds.
void G_SetGrenadeFuse(GameEntity* ent, const MissileWeaponDef* def, int fuse) {
  const int now = G_GetLevel()->time;
  // With an arming distance, a fuse below 1 means that none was given. nextThink then stays as it
  // was, and if it is 0 the weapon's lifetime is used: 2.5 seconds becomes now + 2500.
  if (def->armingDistance == 0.0f || fuse >= 1) ent->nextThink = now + fuse;
  G_GetMissileState(ent)->launchTime = now;
  if (ent->nextThink == 0) {
    ent->nextThink =
        now + (def->lifetime > 0.0f ? static_cast<int>(def->lifetime * 1000.0f) : MISSILE_DEFAULT_LIFETIME_MSEC);
  }
  // Applied last, so the cap covers a given fuse as well as one taken from the lifetime.
  if (ent->nextThink > now + MISSILE_MAX_FUSE_MSEC) ent->nextThink = now + MISSILE_MAX_FUSE_MSEC;
}

void G_SetMissilePlatform(GameEntity* owner, GameEntity* missile) {
  MissileState* m = G_GetMissileState(missile);
  m->platform = 0;
  if (!owner) return;
  const int ground = owner->groundEntityNum;
  // Remembers the entity the owner stands on, as a one-based reference. Numbers below
  // FIRST_REUSED_ENTITY and the world itself leave the platform at 0.
  if (ground >= FIRST_REUSED_ENTITY && ground < ENTITYNUM_WORLD) m->platform = static_cast<EntityRef>(ground + 1);
}

// Returns null for a velocity or origin that is not finite, before an entity is spawned. The order
// of steps matters: the weapon is set before the shared setup reads it, the fuse before the throw
// event that carries it, and the position before the entity is linked.
GameEntity* G_LaunchGrenade(GameEntity* owner, const float* origin, const float* velocity, WeaponValue weapon,
                            bool tumble, int fuse) {
  if (!IsFinite3(origin) || !IsFinite3(velocity)) return nullptr;
  const MissileWeaponDef* def = G_GetMissileWeaponDef(weapon);
  GameLevel* level = G_GetLevel();
  GameEntity* ent = G_Spawn();
  ent->s.weapon = weapon;
  ent->weaponAlt = def->hasAlternate ? 1 : 0;
  G_InitGrenadeEntity(owner, ent);
  MissileState* m = G_GetMissileState(ent);

  ent->s.pos.trType = TR_GRAVITY;
  ent->s.pos.trTime = level->time;
  for (int i = 0; i < 3; i++) {
    ent->s.pos.trBase[i] = origin[i];
    // Velocity is cut to whole units toward zero, so -12.7 becomes -12.
    ent->s.pos.trDelta[i] = std::trunc(velocity[i]);
    ent->currentOrigin[i] = origin[i];
  }
  Vec3_Copy(origin, m->launchOrigin);
  float angles[3];
  Math_VectorToAngles(velocity, angles);
  Vec3_Copy(angles, ent->s.apos.trBase);
  Vec3_Copy(angles, ent->currentAngles);
  if (tumble && def->spins) {
    // Starts the tumble 120 degrees back and wraps the result into 0 to 360: a pitch of 30 becomes
    // -90 and then 270.
    float pitch = std::fmod(angles[0] - 120.0f, 360.0f);
    if (pitch < 0.0f) pitch += 360.0f;
    ent->s.apos.trBase[0] = pitch;
    TumbleAngles(ent, def);
  }
  // Moves the state time of a character's throw 20 to 50 ms ahead, depending on speed. The fuse
  // below counts from the level time and is not shifted.
  if (owner && IsCharacter(owner)) ent->s.time += G_RenderDelayForSpeed(Vec3_Length(velocity));

  G_SetGrenadeFuse(ent, def, fuse);

  // Replaces the single detonation of the shared setup; a weapon without a count still detonates
  // once.
  m->detonationsLeft = def->detonationCount > 0 ? def->detonationCount : 1;
  AddEvent(ent, EV_GRENADE_THROW, static_cast<uint32_t>(ent->nextThink));
  if (owner) NotifyWithEntityAndName(owner, def->armingDistance == 0.0f ? "grenade_fire" : "missile_fire", ent,
                                     def->name);
  // G_DetonateMissile compares this point with the place of the blast to tilt a grenade's effect.
  Vec3_Copy(origin, m->lastPosition);
  SV_LinkEntity(ent);
  if (owner) SV_BotAvoidMissile(owner, ent);
  return ent;
}

// The direction need not be a unit vector. The trajectory type is settled in stages, linear first
// and then overridden by ignition delay, drift and guidance, so the order of those blocks decides
// which one wins. Input that is not finite gives null before anything is spawned.
GameEntity* G_LaunchProjectile(GameEntity* owner, WeaponValue weapon, const float* start, const float* direction,
                               const float* addedVelocity, const WeaponLockOnTarget* target, bool noDelay) {
  if (!IsFinite3(start) || !IsFinite3(direction) || (addedVelocity && !IsFinite3(addedVelocity))) return nullptr;
  const MissileWeaponDef* def = G_GetMissileWeaponDef(weapon);
  GameLevel* level = G_GetLevel();
  const float speed = def->projectileSpeed;
  float dir[3];
  Vec3_Copy(direction, dir);
  // A zero direction is replaced by one along x, so the missile still has a heading to scale by
  // its speed.
  if (Math_NormalizeVec3(dir) == 0.0f) dir[0] = 1.0f;

  GameEntity* ent = G_Spawn();
  MissileState* m = G_GetMissileState(ent);
  *m = MissileState{};
  ent->s.eType = ET_MISSILE;
  ent->groundEntityNum = ENTITYNUM_NONE;
  if (def->stickKind) ent->flags |= EF_MISSILE_GRENADE;
  ent->s.weapon = weapon;
  ent->weaponAlt = 0;
  ent->s.time = level->time;
  if (owner && owner->client && !noDelay) ent->s.time += G_RenderDelayForSpeed(speed);
  EntHandle_SetEnt(&ent->owner, owner);
  m->creditedOwner = RefOf(owner);
  ent->clipmask = MISSILE_CLIP_MASK;
  ent->contents = MISSILE_CONTENTS;
  ent->handlerId = MISSILE_ROW_PROJECTILE;
  ent->shapeKind = 4;
  m->detonationsLeft = 1;
  m->launchTime = level->time;

  int fuse;
  // A fuse that restarts on sticking flies on the weapon's lifetime first, because StickMissile
  // brings the time forward on landing. Otherwise a timed weapon uses its fuse time, with a
  // separate value for agents that have no client.
  if (!def->timedFuse || def->fuseRestartsOnStick) {
    fuse = def->lifetime > 0.0f ? static_cast<int>(def->lifetime * 1000.0f) : MISSILE_DEFAULT_LIFETIME_MSEC;
  } else {
    fuse = owner && owner->agent && !owner->client ? def->fuseTimeAi : def->fuseTime;
  }
  if (fuse > MISSILE_MAX_FUSE_MSEC) fuse = MISSILE_MAX_FUSE_MSEC;
  ent->nextThink = level->time + fuse;
  m->flags |= MF_FUSE_SET;

  // A lock takes precedence over the weapon's own aim point. A locked entity is kept as a
  // reference plus offset, a locked place as a fixed point.
  if (target && target->valid) {
    m->flags |= MF_HAS_TARGET;
    if (target->entity) {
      m->flags |= MF_TARGET_ENTITY;
      m->target = RefOf(target->entity);
      Vec3_Copy(target->offset, m->targetOffset);
    } else {
      Vec3_Copy(target->offset, m->targetPoint);
    }
    m->directAttack = target->topAttack;
  } else if (def->guidanceKind == 3) {
    // Without a lock, guidance kind 3 aims 10000 units straight ahead. The point is taken before
    // the direction is raised below, so the climb does not move the target.
    Vec3_MA(start, 10000.0f, dir, m->targetPoint);
    m->flags |= MF_HAS_TARGET | MF_TARGET_POINT;
  }

  float origin[3];
  Vec3_Copy(start, origin);
  if (!target || !target->noOwnerLink) G_SetMissilePlatform(owner, ent);
  if (def->guidanceKind == 3) {
    // Launches into a climb: a level (1, 0, 0) becomes (1, 0, 0.3), about 17 degrees up, and is
    // normalised again so that the speed stays right. The start also shifts 2.5 units to the
    // owner's right.
    dir[2] += 0.3f;
    Math_NormalizeVec3(dir);
    if (owner) {
      float right[3];
      Math_AngleVectors(owner->currentAngles, nullptr, right, nullptr);
      Vec3_MA(origin, 2.5f, right, origin);
    }
  }
  ent->team = owner && owner->client ? G_GetSessionTeam(owner->client) : 0;

  ent->s.pos.trType = TR_LINEAR;
  ent->s.pos.trTime = level->time;
  for (int i = 0; i < 3; i++) {
    ent->s.pos.trBase[i] = origin[i];
    // The added velocity goes on top of the weapon's speed, while m->speed below keeps the
    // weapon's speed alone.
    ent->s.pos.trDelta[i] = std::trunc(dir[i] * speed + (addedVelocity ? addedVelocity[i] : 0.0f));
    ent->currentOrigin[i] = origin[i];
  }
  Vec3_Copy(origin, m->launchOrigin);
  m->speed = speed;
  // Until ignition the missile has no velocity of its own; its launch speed remains in m->speed.
  if (def->ignitionDelay > 0.0f) {
    ent->s.pos.trType = TR_INTERPOLATE;
    Vec3_Set(ent->s.pos.trDelta, 0.0f, 0.0f, 0.0f);
  }
  float angles[3];
  Math_VectorToAngles(dir, angles);
  G_SetEntityAngles(ent, angles);
  if (def->driftAmount > 0.0f) {
    float right[3], up[3];
    Math_AngleVectors(angles, nullptr, right, up);
    // Picks a random direction in the plane across the flight path, with a random length below
    // driftAmount.
    const float theta = RandomRange(0.0f, 360.0f) * MATH_DEG2RAD;
    const float u = RandomUnit() * def->driftAmount;
    for (int i = 0; i < 3; i++) m->driftVector[i] = (right[i] * std::cos(theta) + up[i] * std::sin(theta)) * u;
    ent->s.pos.trType = TR_INTERPOLATE;
  }
  if (def->guidanceKind >= 1 && def->guidanceKind <= 5) {
    ent->s.pos.trType = TR_INTERPOLATE;
    ent->s.apos.trType = TR_INTERPOLATE;
    // Kinds 3 and 4 fly under gravity, so this must follow the general setting for guided
    // missiles.
    if (def->guidanceKind == 3 || def->guidanceKind == 4) ent->s.pos.trType = TR_GRAVITY;
    if (def->guidanceKind == 3) m->climbStage = 0;
  }
  // The time in milliseconds to cover the wobble start distance: 1000 units at speed 2000 give
  // 500. A speed of 0 skips the division.
  m->nextWobble = speed > 0.0f ? static_cast<int>(def->wobbleStartDistance / speed * 1000.0f) : 0;
  if (!def->wobbles) {
    ent->flags |= EF_NO_WOBBLE;
  } else if (owner) {
    // A weapon that can wobble still takes over the owner's no-wobble flag.
    ent->flags |= owner->flags & EF_NO_WOBBLE;
  }
  if (owner) NotifyWithEntityAndName(owner, "missile_fire", ent, def->name);
  Vec3_Copy(start, m->lastPosition);
  SV_LinkEntity(ent);
  if (owner) SV_BotAvoidMissile(owner, ent);
  return ent;
}

// Sweeps a point, without extent, past the world and entities.
void G_MissileTrace(TraceResult* out, const float* start, const float* end, int skipEntity, uint32_t mask, bool) {
  TraceSkip skip;
  SV_SetupTraceSkip(&skip, skipEntity);
  const Bounds point{};
  SV_TraceWorldAndEntities(out, start, end, &point, &skip, mask, false, nullptr, true, nullptr);
  // A start in solid is turned into a hit at fraction 0 whose normal points back along the path.
  // Starting at z 10 and heading for z 0 gives (0, 0, 1), so the bounce code gets a usable
  // direction; a path without length uses straight up.
  if (out->startSolid) {
    out->fraction = 0.0f;
    float n[3];
    Vec3_Sub(start, end, n);
    if (Math_NormalizeVec3(n) == 0.0f) Vec3_Set(n, 0.0f, 0.0f, 1.0f);
    Vec3_Copy(n, out->normal);
  }
}

uint32_t G_GetSplashMeansOfDeath(const GameEntity* missile) {
  const MissileWeaponDef* def = G_GetMissileWeaponDef(missile->s.weapon);
  const uint32_t mod = missile->handlerId == MISSILE_ROW_PROJECTILE ? MOD_PROJECTILE_SPLASH : MOD_GRENADE_SPLASH;
  // Explosion type 6 changes the means of death for grenades; a projectile of that type keeps its
  // projectile splash.
  return def->explosionType == 6 && mod == MOD_GRENADE_SPLASH ? static_cast<uint32_t>(MOD_EXPLOSIVE) : mod;
}

void G_UpdateMissileEntity(GameEntity* missile) {
  // A missile attached to a parent is not moved or traced here, but its fuse still has to run.
  if (missile->tagLink && missile->tagLink->parent) {
    G_CallThinkIfDue(missile);
    return;
  }
  const MissileWeaponDef* def = G_GetMissileWeaponDef(missile->s.weapon);
  const bool knife = def->weaponClass == 9;
  GameEntity* owner = knife ? EntHandle_GetEnt(&missile->owner) : nullptr;
  // Kept from before the run, because the slot may be freed and taken by another entity meanwhile.
  // An equal count afterwards shows that this is still the same missile.
  const uint32_t useCount = missile->useCount;
  if (owner && (owner->client || owner->agent)) {
    // A thrown knife meets the players where its thrower saw them.
    LagCompState rewind;
    G_LagCompRewindForEntity(owner->s.number, &rewind);
    // The destructor puts the rewound players back on leaving the block, after the whole run with
    // its impact has finished.
    struct Restore {
      LagCompState* state;
      ~Restore() { G_LagCompRestore(state); }
    } restore{&rewind};
    G_RunMissile(missile, knife);
  } else {
    G_RunMissile(missile, knife);
  }
  // What it rests on carries it (unless it exploded meanwhile).
  const bool same = missile->inUse && missile->useCount == useCount && missile->s.eType == ET_MISSILE;
  if (same && def->weaponKind != 7) G_CarryOnGroundEntity(missile);
}

// Rewrites the caller's trace. After each pane that gives way the path is traced again from its
// start, so on return the trace holds whatever finally stopped the missile, or a free path.
void G_MissileHitGlass(GameEntity* missile, TraceResult* trace, const float* start, const float* newPos, uint32_t mask,
                       bool box) {
  const MissileWeaponDef* def = G_GetMissileWeaponDef(missile->s.weapon);
  float velocity[3];
  if (missile->s.pos.trType == TR_INTERPOLATE) {
    // This frame's displacement over one frame.
    for (int i = 0; i < 3; i++) velocity[i] = (newPos[i] - start[i]) / 0.05f;
  } else {
    BG_EvaluateTrajectoryVelocity(&missile->s.pos, G_GetLevel()->time, velocity);
  }
  // A missile that is too slow, with a weapon that does not break glass, leaves the pane whole.
  // The loop then ends with that pane as the hit, and the normal impact follows.
  const bool shatters = def->breaksGlass || Vec3_LengthSquared(velocity) >= MISSILE_GLASS_SPEED * MISSILE_GLASS_SPEED;
  float dir[3];
  Vec3_Copy(velocity, dir);
  Math_NormalizeVec3(dir);
  // Each pane met is left behind, so the panes of the path bound the loop.
  struct Passed {
    uint32_t pane;
    uint16_t damage;
  } passed[MISSILE_MAX_GLASS_PANES];
  int passedCount = 0;
  while (trace->fraction < 1.0f && BG_GetSurfaceType(trace->surfaceFlags) == SURF_TYPE_GLASS &&
         !(trace->surfaceFlags & SURF_GLASS_PASS) && passedCount < MISSILE_MAX_GLASS_PANES) {
    const uint16_t glass = Trace_GetGlassHitId(trace);
    // Glass ids are one-based with 0 for none, so the pane number is the id less one.
    if (!glass || !G_GlassIsValidPane(glass - 1u)) break;
    const uint32_t pane = glass - 1u;
    if (def->passesGlass) {
      // The pane is shattered to clear the way for the next trace. The value returned is kept and
      // handed back to G_GlassSetDamage after the loop.
      passed[passedCount++] = {pane, G_GlassForceShattered(pane)};
    } else if (shatters) {
      float at[3];
      for (int i = 0; i < 3; i++) at[i] = start[i] + (newPos[i] - start[i]) * trace->fraction;
      G_GlassShatter(pane, at, dir);
      passedCount++;
    } else {
      break;
    }
    G_MissileTrace(trace, start, newPos, OwnerNum(missile), mask, box);
  }
  for (int i = 0; i < passedCount && def->passesGlass; i++) G_GlassSetDamage(passed[i].pane, passed[i].damage);
}

// Runs one frame: checks the support of a resting missile, works out the new position, traces to
// it, resolves the hit and then lets the fuse act. The entity may be free on return.
void G_RunMissile(GameEntity* ent, bool box) {
  GameLevel* level = G_GetLevel();
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  MissileState* m = G_GetMissileState(ent);
  if (BG_BotsEnabled()) G_MissileAIEvents(ent, box);

  // A missile resting on an entity can lose its support. It probes 4.635 units against the normal
  // it stuck to and, finding nothing there, starts to fall from where it is with no speed.
  if (ent->s.pos.trType == TR_STATIONARY && ent->groundEntityNum != ENTITYNUM_WORLD) {
    float below[3];
    Vec3_MA(ent->currentOrigin, -4.635f, m->stuckNormal, below);
    TraceResult tr;
    G_MissileTrace(&tr, ent->currentOrigin, below, ent->s.number, ent->clipmask, box);
    if (tr.fraction == 1.0f) {
      ent->s.pos.trType = TR_GRAVITY;
      ent->s.pos.trTime = level->time;
      Vec3_Copy(ent->currentOrigin, ent->s.pos.trBase);
      Vec3_Set(ent->s.pos.trDelta, 0.0f, 0.0f, 0.0f);
      ent->groundEntityNum = ENTITYNUM_NONE;
    }
  }
  // A slider on a floor ends its frame in the interpolate type, set further down. It goes back to
  // gravity here, from its present origin and with its velocity kept, before the new position is
  // worked out.
  if (def->slides && ent->s.pos.trType == TR_INTERPOLATE) {
    ent->s.pos.trType = TR_GRAVITY;
    ent->s.pos.trTime = level->time;
    Vec3_Copy(ent->currentOrigin, ent->s.pos.trBase);
  }

  float newPos[3];
  G_MissileNewPosition(ent, newPos);
  float moved[3];
  Vec3_Sub(newPos, ent->currentOrigin, moved);
  // Moves shorter than 0.001 units skip the trace and the impact; the fuse below still runs.
  if (Vec3_LengthSquared(moved) >= 1e-6f) {
    // The vehicle code has taken over the missile, so it is not touched again.
    if (VEH_InterceptMissile(ent, ent->currentOrigin, newPos)) return;
    float velocity[3];
    if (ent->s.pos.trType == TR_INTERPOLATE) {
      Vec3_Copy(ent->s.pos.trDelta, velocity);
    } else {
      BG_EvaluateTrajectoryVelocity(&ent->s.pos, level->time, velocity);
    }
    uint32_t mask = ent->clipmask;
    // Water is made solid for this trace when the missile is outside it and moves up or down
    // faster than 30. One already under water makes no further splash.
    if (std::fabs(velocity[2]) > 30.0f && !(SV_PointContents(ent->currentOrigin, -1, CONTENTS_WATER) & CONTENTS_WATER))
      mask |= CONTENTS_WATER;
    const float start[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]};
    TraceResult tr;
    G_MissileTrace(&tr, start, newPos, OwnerNum(ent), mask, box);
    if (tr.fraction < 1.0f && IsWater(BG_GetSurfaceType(tr.surfaceFlags))) {
      float at[3];
      for (int i = 0; i < 3; i++) at[i] = start[i] + (newPos[i] - start[i]) * tr.fraction;
      GameEntity* ev = TempEvent(at, EV_GRENADE_BOUNCE, DirToByte(tr.normal));
      ev->s.esMember12 = static_cast<uint8_t>(BG_GetSurfaceType(tr.surfaceFlags));
      ev->s.otherEntityNum = static_cast<int16_t>(ent->s.number);
      ev->s.weapon = ent->s.weapon;
      ev->weaponAlt = ent->weaponAlt;
      // With the splash made, the path is traced again without water, so that the missile goes on
      // to what lies beyond the surface.
      G_MissileTrace(&tr, start, newPos, OwnerNum(ent), mask & ~CONTENTS_WATER, box);
    }
    if (tr.fraction < 1.0f && BG_GetSurfaceType(tr.surfaceFlags) == SURF_TYPE_GLASS &&
        !(tr.surfaceFlags & SURF_GLASS_PASS))
      G_MissileHitGlass(ent, &tr, start, newPos, mask, box);
    float end[3];
    for (int i = 0; i < 3; i++) end[i] = start[i] + (newPos[i] - start[i]) * tr.fraction;
    Vec3_Copy(end, ent->currentOrigin);

    const bool guided = def->guidanceKind >= 1 && def->guidanceKind <= 5;
    // Probes 1.5 units down from the end point, starting 0.135 off the surface, so that a bouncing
    // missile just above a floor settles on it. A guided missile in free flight skips this, or it
    // would be pulled down near the ground.
    if ((ent->flags & EF_BOUNCES) && !(tr.fraction == 1.0f && guided)) {
      float from[3], to[3];
      if (tr.fraction < 1.0f) {
        Vec3_MA(end, 0.135f, tr.normal, from);
      } else {
        Vec3_Copy(end, from);
        from[2] += 0.135f;
      }
      Vec3_Copy(end, to);
      to[2] -= 1.5f;
      TraceResult settle;
      G_MissileTrace(&settle, from, to, OwnerNum(ent), mask & ~CONTENTS_WATER, box);
      if (settle.startSolid) settle.fraction = 0.0f;
      if (settle.fraction < 1.0f) {
        float at[3];
        for (int i = 0; i < 3; i++) at[i] = from[i] + (to[i] - from[i]) * settle.fraction;
        // The trajectory base moves by the same correction as the missile, so the next evaluation
        // carries on from the settled point.
        for (int i = 0; i < 3; i++) ent->s.pos.trBase[i] += at[i] - end[i];
        // The floor found by the probe replaces the result of the move, so a move that was free
        // can still reach the impact branch below.
        tr.fraction = settle.fraction;
        Vec3_Copy(settle.normal, tr.normal);
        tr.surfaceFlags = settle.surfaceFlags;
        tr.hitId = settle.hitId;
        tr.startSolid = settle.startSolid;
        Vec3_Copy(at, end);
        Vec3_Copy(at, ent->currentOrigin);
      }
    }
    SV_LinkEntity(ent);
    // A negative distance marks a missile that struck before it was armed, and it must not count
    // up towards arming again.
    if (def->armingDistance > 0.0f && m->distance >= 0.0f) m->distance += Vec3_Length(moved) * (tr.fraction);

    if (tr.fraction == 1.0f) {
      if (Vec3_LengthSquared(velocity) != 0.0f) ent->groundEntityNum = ENTITYNUM_NONE;
      if (def->weaponClass == 7 && def->guidanceKind == 0) {
        G_MissileWobble(ent);
        G_ApplyMissileAttractors(ent);
      }
    } else if (tr.surfaceFlags & SURF_SKY) {
      // A missile that reaches the sky vanishes without an impact event or explosion.
      ReleaseMissile(ent);
      return;
    } else {
      G_MissileImpact(ent, &tr, velocity, end, box);
      if (!ent->inUse) return;
      // A normal with z above 0.7 is a slope of less than about 45 degrees, where the slider keeps
      // contact. Steeper surfaces leave it in the type the bounce gave it.
      if (def->slides && tr.normal[2] > 0.7f && ent->s.pos.trType != TR_STATIONARY) {
        ent->s.pos.trType = TR_INTERPOLATE;
        ent->s.pos.trTime = level->time;
        Vec3_Copy(ent->currentOrigin, ent->s.pos.trBase);
      }
    }
  }
  if (ent->inUse && ent->s.eType == ET_MISSILE) G_CallThinkIfDue(ent);
}

bool G_MissileHitsCharacterHard(const GameEntity* missile, const TraceResult* trace, const float* velocity) {
  if (missile->handlerId != MISSILE_ROW_PROJECTILE) return false;
  if (trace->surfaceFlags & SURF_FLESH) return true;
  const MissileWeaponDef* def = G_GetMissileWeaponDef(missile->s.weapon);
  if (def->noHardHit) return false;
  const float speed = Vec3_Length(velocity);
  if (speed < 500.0f) return false;
  // The cosine is 1 for a head-on hit and 0 for a grazing one. A velocity of (600, 0, 0) on a
  // normal of (-0.8, 0, 0.6) gives 0.8, which counts as hard, and G_MissileImpact then does not
  // bounce the projectile.
  const float cosine = -Vec3_Dot(velocity, trace->normal) / speed;
  return cosine > 0.707f;
}

// Works in two stages: the kind of entity struck can refuse, and after that the weapon's stickKind
// decides by slope, speed or angle. A hit on the world has nothing to refuse it.
bool G_MissileShouldStick(const MissileWeaponDef* def, const TraceResult* trace, const float* velocity) {
  const GameEntity* hit = trace->hitId < ENTITYNUM_WORLD ? EntityByNum(trace->hitId) : nullptr;
  if (hit) {
    if (IsCharacter(hit)) {
      if (!def->sticksToCharacters) return false;
    } else if (hit->s.eType == ET_VEHICLE || hit->s.eType == 12) {
      if (!def->sticksToVehicles) return false;
    } else if (hit->s.eType == 11) {
      if (!def->sticksToTurrets) return false;
    } else if (hit->s.eType == ET_SCRIPTMOVER && (hit->flags & 0x100000)) {
      return false;
    }
  }
  const float speed = Vec3_Length(velocity);
  const bool floor = trace->normal[2] > 0.7f;
  switch (def->stickKind) {
    case 1:
    case 2:
      return true;
    case 5: {
      float dir[3];
      Vec3_Copy(velocity, dir);
      Math_NormalizeVec3(dir);
      // Measured into the surface: a knife thrown straight at a wall sticks.
      return (floor && speed < 20.0f) || -Vec3_Dot(dir, trace->normal) > 0.7f;
    }
    case 3:
    case 4:
      return floor;
    default:
      // The remaining kinds come to rest on a floor once they are slower than 20.
      return floor && speed < 20.0f;
  }
}

// Damps a velocity the caller has already reflected. The parameter d is the incoming speed along
// the normal, negative when moving into the surface; a positive d leaves the velocity unchanged.
// True means a slider has stopped bouncing, and other weapons get false.
bool G_BounceVelocity(float* velocity, float d, const float* normal, uint32_t surface, const MissileWeaponDef* def) {
  const float speed = Vec3_Length(velocity);
  if (!(speed > 0.0f) || d > 0.0f) return false;
  // A surface type beyond the tables uses entry 0.
  if (surface >= MISSILE_SURFACE_TYPES) surface = 0;
  const float p = def->parallelBounce[surface];
  const float q = def->perpendicularBounce[surface];
  if (def->slides) {
    // A slider above speed 100 loses 40 percent at a contact, at or below that 1 percent.
    Vec3_Scale(velocity, Vec3_Length(velocity) > 100.0f ? 1.0f - 0.4f : 1.0f - 0.01f, velocity);
    // The caller has already removed the part along the normal, so a soft contact needs no further
    // push.
    if (std::fabs(d) < 25.0f) return true;
    // The rebound is q on a level floor and rises towards 1 on a wall, but is capped at the larger
    // of q and 0.3. With q at 0.2 a floor gives 0.2, while a wall computes 1 and is cut to 0.3.
    float k = 1.0f - (1.0f - q) * normal[2];
    const float floorK = q > 0.3f ? q : 0.3f;
    if (floorK < k) k = floorK;
    Vec3_MA(velocity, -k * d, normal, velocity);
    if (surface == SURF_TYPE_FLESH) Vec3_Scale(velocity, 0.1f, velocity);
    return false;
  }
  // Blends the two factors by how directly the surface was struck. With p 0.8, q 0.4, d -50 and
  // speed 100 the velocity is scaled by 0.6.
  Vec3_Scale(velocity, p + (q - p) * (-d / speed), velocity);
  return false;
}

void G_MissileLandingAngles(GameEntity* ent, const MissileWeaponDef* def, const float* normal) {
  float* a = ent->s.apos.trBase;
  if (normal[2] > 0.1f) {
    // Weapons that roll on landing are aligned by their roll, the others by their pitch.
    const int axis = def->rollsOnLanding ? 2 : 0;
    const float slope = Math_PitchOnSlope(a[1], normal);
    float delta = Math_AngleDelta(a[axis], slope);
    bool flipped = false;
    // Lying upside down is as good as upright, so a larger gap is measured against the flipped
    // slope: 170 degrees off becomes 10.
    if (std::fabs(delta) > 90.0f) {
      delta = Math_AngleDelta(a[axis], slope + 180.0f);
      flipped = true;
    }
    // Up to 45 degrees off, the missile lies flat and stops turning. Up to 80 it moves a quarter
    // of the way and its spin reverses, and beyond that it spins on at a slightly changed rate.
    if (std::fabs(delta) <= 45.0f) {
      a[axis] = flipped ? slope + 180.0f : slope;
      ent->s.apos.trType = TR_STATIONARY;
      Vec3_Set(ent->s.apos.trDelta, 0, 0, 0);
    } else if (std::fabs(delta) <= 80.0f) {
      a[axis] -= delta * 0.25f;
      Vec3_Scale(ent->s.apos.trDelta, -RandomRange(0.85f, 1.15f), ent->s.apos.trDelta);
    } else {
      Vec3_Scale(ent->s.apos.trDelta, RandomRange(0.85f, 1.15f), ent->s.apos.trDelta);
    }
  } else {
    // On a steep surface each axis gains a random whole number from -63 to 64.
    for (int i = 0; i < 3; i++) ent->s.apos.trDelta[i] += std::floor(RandomUnit() * 128.0f) - 63.0f;
  }
}

namespace {

// Returns the stick result of a knife-like landing.
int KnifeLanding(GameEntity* ent, const MissileWeaponDef* def, const TraceResult* tr, const float* velocity) {
  const GameEntity* hit = tr->hitId < ENTITYNUM_WORLD ? EntityByNum(tr->hitId) : nullptr;
  float dir[3];
  Vec3_Copy(velocity, dir);
  const float speed = Math_NormalizeVec3(dir);
  const bool intoCharacter = IsCharacter(hit) && def->sticksToCharacters;
  // The knife falls flat when it is slow on a floor or strikes at a glancing angle. A character
  // the weapon may stick to is exempt, so there it sticks at whatever angle it arrives.
  if (!intoCharacter && ((tr->normal[2] > 0.7f && speed < 20.0f) || -Vec3_Dot(dir, tr->normal) < 0.7f)) {
    float angles[3];
    Math_VectorToAngles(tr->normal, angles);
    angles[0] += 90.0f;
    angles[1] += 90.0f;
    Vec3_Copy(angles, ent->s.apos.trBase);
    ent->currentOrigin[2] -= 1.0f;
    return MB_REST;
  }
  float angles[3];
  Math_VectorToAngles(dir, angles);
  // The pitch follows the surface with up to 15 degrees of scatter, while the yaw stays that of
  // the flight.
  angles[0] = Math_VectorToPitch(tr->normal) + 180.0f + RandomRange(-15.0f, 15.0f);
  Vec3_Copy(angles, ent->s.apos.trBase);
  // The two shifts work against each other: 1.5 units into the surface and 4.5 back along the
  // flight. Straight into a wall they leave the origin 3 units further out.
  Vec3_MA(ent->currentOrigin, -1.5f, tr->normal, ent->currentOrigin);
  Vec3_MA(ent->currentOrigin, -4.5f, dir, ent->currentOrigin);
  return MB_STICK;
}

void GrenadeDanger(GameEntity* missile, const MissileWeaponDef* def) {
  if (!Scr_IsSystemActive()) return;
  GameLevel* level = G_GetLevel();
  const float r2 = def->explosionRadius * def->explosionRadius;
  GameEntity* credited = EntityByRef(G_GetMissileState(missile)->creditedOwner);
  for (int i = 0; i < level->num_entities; i++) {
    GameEntity* other = &level->gentities[i];
    if (!other->inUse || !G_EntityWithinDistance(missile->currentOrigin, r2, other)) continue;
    Scr_AddString(def->name);
    // The credited owner may be gone by now. Undefined takes its place, so that the three pushes
    // still match the count below.
    if (credited) {
      Scr_PushEntity(credited);
    } else {
      Scr_AddUndefined();
    }
    Scr_PushEntity(missile);
    G_NotifyEntityByName(other, "grenade danger", 3);
  }
}

// Freezes the missile where it struck. The stick kind picks its orientation, and the normal and
// ground entity stored here are what G_RunMissile later uses to see whether the support is still
// there. The result tells G_MissileImpact which event to add.
int StickMissile(GameEntity* ent, const MissileWeaponDef* def, const TraceResult* tr, const float* velocity) {
  GameLevel* level = G_GetLevel();
  MissileState* m = G_GetMissileState(ent);
  int result = (def->stickKind == 0 || def->stickKind == 6) ? MB_REST : MB_STICK;
  float angles[3];
  switch (def->stickKind) {
    case 4:
      Math_VectorToAngles(tr->normal, angles);
      ent->s.apos.trBase[0] = angles[0] - 90.0f;
      ent->s.apos.trBase[2] = 0.0f;
      break;
    case 5:
      result = KnifeLanding(ent, def, tr, velocity);
      break;
    case 2:
      Math_VectorToAngles(tr->normal, angles);
      ent->s.apos.trBase[0] = angles[0] + 90.0f;
      ent->s.apos.trBase[1] = angles[1];
      ent->s.apos.trBase[2] = 0.0f;
      break;
    case 1:
      break;
    default:
      G_MissileLandingAngles(ent, def, tr->normal);
      break;
  }
  // Comes after the switch, because G_MissileLandingAngles can leave a spin running that a stuck
  // missile must not keep.
  ent->s.apos.trType = TR_STATIONARY;
  Vec3_Set(ent->s.apos.trDelta, 0, 0, 0);
  Vec3_Copy(ent->s.apos.trBase, ent->currentAngles);
  // Copied first, so the point passed on does not alias the origin that StopAt sets.
  const float at[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]};
  StopAt(ent, at);
  Vec3_Copy(tr->normal, m->stuckNormal);
  ent->groundEntityNum = tr->hitId < ENTITYNUM_WORLD ? tr->hitId : ENTITYNUM_WORLD;
  // Linking to the entity hit waits for tag links; the missile stays where it stuck.
  if (!def->timedFuse) {
    ent->nextThink = 0;
  } else if (def->fuseRestartsOnStick) {
    const int restarted = level->time + def->fuseTime;
    // Sticking can shorten the time left but not lengthen it: with 800 ms to go and a fuse of
    // 2000, the 800 stand.
    if (restarted < ent->nextThink) ent->nextThink = restarted;
  }
  GrenadeDanger(ent, def);
  if (Scr_IsSystemActive()) {
    GameEntity* stuck = tr->hitId < ENTITYNUM_WORLD ? EntityByNum(tr->hitId) : nullptr;
    if (stuck) {
      Scr_PushEntity(stuck);
    } else {
      Scr_AddUndefined();
    }
    G_NotifyEntityByName(ent, "missile_stuck", 1);
  }
  return result;
}

}  // namespace

// Reflects and damps the velocity, tries to stick the missile and otherwise sends it off again
// from the contact point. The result says which event suits the contact, with MB_NONE for none.
int G_BounceMissile(GameEntity* ent, const TraceResult* tr, const float* hitVelocity, bool box) {
  (void)hitVelocity;
  GameLevel* level = G_GetLevel();
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  MissileState* m = G_GetMissileState(ent);
  const bool inWater = (SV_PointContents(ent->currentOrigin, -1, CONTENTS_WATER) & CONTENTS_WATER) != 0;
  // The time of contact within the frame, so that the velocity is the one at the hit: a frame from
  // 1000 to 1050 with fraction 0.4 gives 1020.
  const int hitTime = level->previousTime + static_cast<int>((level->time - level->previousTime) * tr->fraction);
  float v[3];
  if (ent->s.pos.trType == TR_INTERPOLATE) {
    Vec3_Copy(ent->s.pos.trDelta, v);
  } else {
    BG_EvaluateTrajectoryVelocity(&ent->s.pos, hitTime, v);
  }
  const float d = Vec3_Dot(v, tr->normal);
  float nv[3];
  // A slider loses just its part along the normal and goes on along the surface; other weapons are
  // mirrored. Falling at 100 on a level floor gives 0 for the first and 100 upward for the second.
  Vec3_MA(v, def->slides ? -d : -2.0f * d, tr->normal, nv);

  GameEntity* hit = tr->hitId < ENTITYNUM_WORLD ? EntityByNum(tr->hitId) : nullptr;
  const bool hitMissile = hit && hit->s.eType == ET_MISSILE;
  if (hit && !hitMissile &&
      (def->stickKind == 1 || def->stickKind == 2 || def->stickKind == 5 || tr->normal[2] > 0.7f)) {
    ent->groundEntityNum = hit->s.number;
    hit->flags |= 0x800;
  }
  // Comes after the ground entity is noted, so a missile without the bounce flag records it too.
  if (!(ent->flags & EF_BOUNCES)) return MB_NONE;

  const uint32_t surface = BG_GetSurfaceType(tr->surfaceFlags);
  const bool rest = G_BounceVelocity(nv, d, tr->normal, surface, def);
  if (rest && def->weaponClass == 6) {
    const float horiz = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1]);
    // The hop is 40 percent of the horizontal speed, at most 100. It must exceed 40, so it takes a
    // horizontal speed above 100, and then happens about 3 times in 10.
    float hop = horiz * 0.4f;
    if (hop > 100.0f) hop = 100.0f;
    if (RandomUnit() < 0.3f && hop > 40.0f) Vec3_MA(nv, hop, tr->normal, nv);
    if (nv[2] < 25.0f && tr->normal[2] > 0.7f) {
      const float speed = Vec3_Length(nv);
      const float old = m->rollAngle;
      // The roll advances by 0.4 turns at speed 100. The change of its sine then sways both the
      // speed and the side position, which makes the motion uneven.
      float roll = old + speed * 0.08f * 0.05f * 2.0f * MATH_PI;
      roll = std::fmod(roll, 2.0f * MATH_PI);
      m->rollAngle = roll;
      const float s = std::sin(roll) - std::sin(old);
      if (speed > 0.01f) Vec3_Scale(nv, (10.0f * s + speed) / speed, nv);
      // Chosen once per missile, so that it keeps curving to the same side over the following
      // contacts.
      if (!m->driftChosen) {
        m->drift = RandomRange(-1.0f, 1.0f);
        m->driftChosen = true;
      }
      float hdir[3] = {nv[0], nv[1], 0.0f};
      Math_NormalizeVec3(hdir);
      float side[3];
      Vec3_Cross(hdir, tr->normal, side);
      // The side step shrinks with speed and is gone from 100 upward. It is traced before it is
      // applied, so the sway cannot push the missile through a wall.
      float step = 1.0f - speed * 0.01f;
      if (step < 0.0f) step = 0.0f;
      float to[3];
      Vec3_MA(ent->currentOrigin, step * s, side, to);
      TraceResult stepTr;
      G_MissileTrace(&stepTr, ent->currentOrigin, to, OwnerNum(ent), ent->clipmask, box);
      for (int i = 0; i < 3; i++) ent->currentOrigin[i] += (to[i] - ent->currentOrigin[i]) * stepTr.fraction;
      Vec3_MA(nv, m->drift * 4.0f, side, nv);
    }
  }
  // Judged by the incoming velocity, not the damped one, since the speed and angle of the strike
  // decide. Another missile is not something to stick to.
  if (!hitMissile && G_MissileShouldStick(def, tr, v)) return StickMissile(ent, def, tr, v);

  float lifted[3];
  // Lifts the missile 0.1 off the surface so that the next trace does not begin in contact, and
  // traces the lift itself in case something is in the way. Undersides get no lift.
  Vec3_MA(ent->currentOrigin, tr->normal[2] >= 0.0f ? 0.1f : 0.0f, tr->normal, lifted);
  TraceResult liftTr;
  G_MissileTrace(&liftTr, ent->currentOrigin, lifted, OwnerNum(ent), ent->clipmask, box);
  for (int i = 0; i < 3; i++) ent->currentOrigin[i] += (lifted[i] - ent->currentOrigin[i]) * liftTr.fraction;
  ent->s.pos.trTime = level->time;
  Vec3_Copy(ent->currentOrigin, ent->s.pos.trBase);
  Vec3_Copy(nv, ent->s.pos.trDelta);
  // A new tumble needs a real rebound, one that leaves the surface faster than 25.
  if (!rest && Vec3_Dot(nv, tr->normal) > 25.0f && def->spins) {
    Vec3_Copy(ent->currentAngles, ent->s.apos.trBase);
    TumbleAngles(ent, def);
  }
  // Contacts under water report nothing, so the caller adds no event for them.
  if (inWater) return MB_NONE;
  float change[3];
  Vec3_Sub(nv, v, change);
  // Measured as the change of velocity: falling at 80 and leaving at 40 upward is a change of 120,
  // enough for a bounce event.
  if (Vec3_Length(change) > 100.0f) return MB_BOUNCE;
  return rest ? MB_ROLL : MB_NONE;
}

void G_MissileImpactDamage(GameEntity* target, GameEntity* missile, uint32_t hitLoc, uint32_t mod, const float* velocity,
                         int damage, const MissileWeaponDef* def, const TraceResult* tr) {
  if (damage <= 0) return;
  float dir[3];
  Vec3_Copy(velocity, dir);
  // A missile without motion still needs a direction for the damage, so straight up is used.
  if (Vec3_LengthSquared(dir) == 0.0f) Vec3_Set(dir, 0.0f, 0.0f, 1.0f);
  const float slow = Dvar_GetFloatByHash(G_DVAR_SLOW_GRENADE_SPEED);
  // A slow grenade does no impact damage; a thrown knife is exempt from that limit.
  if (missile->handlerId == MISSILE_ROW_GRENADE && Vec3_Length(velocity) < slow && def->weaponClass != 9) return;
  G_DamageEntity(target, missile, EntHandle_GetEnt(&missile->owner), dir, missile->currentOrigin, damage, 0, mod,
                 missile->s.weapon, missile->weaponAlt != 0, hitLoc, tr->modelIndex, tr->partName, 0);
}

// Chooses between a bounce, a stop and an explosion, and deals the direct damage in each case. The
// entity may be free on return, so the caller has to test it.
void G_MissileImpact(GameEntity* ent, const TraceResult* tr, const float* velocity, const float* hitPoint, bool box) {
  GameLevel* level = G_GetLevel();
  MissileState* m = G_GetMissileState(ent);
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  if (m->flags & MF_REMOVED) {
    ReleaseMissile(ent);
    return;
  }
  if (GameEntity* owner = EntHandle_GetEnt(&ent->owner)) SV_BotAvoidMissile(owner, ent);
  ent->surfaceType = static_cast<uint8_t>(BG_GetSurfaceType(tr->surfaceFlags));
  uint32_t explosionType = def->explosionType;
  bool explodes = def->explodesOnImpact;
  uint32_t mod;
  int damage;
  // Struck before it was armed: it becomes a dud. The large negative distance keeps it one, since
  // G_RunMissile adds to distances from 0 up.
  if (def->armingDistance > 0.0f && m->distance < def->armingDistance) {
    explosionType = 4;
    explodes = false;
    m->distance = -1e10f;
    mod = MOD_IMPACT;
    damage = def->damage;
  } else if (!explodes) {
    mod = MOD_IMPACT;
    damage = def->impactDamage;
  } else {
    mod = g_entityHandlers[ent->handlerId].impactMeansOfDeath;
    damage = def->damage;
  }
  // The part struck matters for a plain impact; other means of death pass 0.
  const uint32_t hitLoc = mod == MOD_IMPACT ? tr->partIndex : 0;
  G_MissileImpactAIEvent(ent, mod, hitPoint);
  float v[3];
  if (ent->s.pos.trType == TR_INTERPOLATE) {
    Vec3_Copy(ent->s.pos.trDelta, v);
  } else {
    BG_EvaluateTrajectoryVelocity(&ent->s.pos, level->time, v);
  }
  (void)velocity;

  GameEntity* hit = tr->hitId < ENTITYNUM_WORLD ? EntityByNum(tr->hitId) : nullptr;
  bool dud = explosionType == 4;
  if ((ent->flags & EF_BOUNCES) && !explodes && !dud) {
    // A hard hit skips the bounce and goes on to the damage and stop below.
    if (!G_MissileHitsCharacterHard(ent, tr, v)) {
      const int result = G_BounceMissile(ent, tr, v, box);
      if (!ent->inUse) return;
      if (result != MB_NONE && !tr->startSolid) {
        const uint32_t ev = result == MB_BOUNCE  ? EV_GRENADE_BOUNCE
                            : result == MB_STICK ? EV_GRENADE_STICK
                            : result == MB_ROLL  ? EV_GRENADE_ROLL
                                                 : EV_GRENADE_REST;
        AddEvent(ent, ev, DirToByte(tr->normal));
        // A weapon with an arming distance that has come to rest turns into a dud and is freed
        // once its events are out.
        if (def->armingDistance > 0.0f && (result == MB_REST || result == MB_ROLL)) {
          AddEvent(ent, EV_CHANGE_TO_DUD, DirToByte(tr->normal));
          FreeAfterEvent(ent);
        }
      }
      if (hit && hit->takeDamage && hit->s.eType != ET_SCRIPTMOVER)
        G_MissileImpactDamage(hit, ent, hitLoc, mod, v, damage, def, tr);
      return;
    }
  }
  if (hit && hit->takeDamage && hit->s.eType != ET_SCRIPTMOVER)
    G_MissileImpactDamage(hit, ent, hitLoc, mod, v, damage, def, tr);
  // The damage call can free the missile.
  if (!ent->inUse) return;
  if (!explodes && !dud) {
    // A projectile that neither bounces nor explodes stops where it struck.
    if (!(ent->flags & EF_BOUNCES)) {
      AddEvent(ent, EV_DUD_IMPACT, DirToByte(tr->normal));
      StopAt(ent, hitPoint);
      Notify(ent, "death");
      FreeAfterEvent(ent);
    }
    return;
  }

  // It explodes (or strikes as a dud) now.
  float point[3];
  Vec3_Copy(hitPoint, point);
  bool underWater = false;
  // Under water the surface is sought up to 60 units above. If it is found, the explosion moves
  // there; if the missile is deeper, it becomes a dud.
  if (SV_PointContents(point, -1, CONTENTS_WATER) & CONTENTS_WATER) {
    underWater = true;
    float up[3] = {point[0], point[1], point[2] + 60.0f};
    TraceResult surf;
    G_MissileTrace(&surf, up, point, ENTITYNUM_NONE, CONTENTS_WATER, false);
    if (surf.fraction > 0.0f && !surf.startSolid) {
      for (int i = 0; i < 3; i++) point[i] = up[i] + (point[i] - up[i]) * surf.fraction;
    } else {
      dud = true;
      explosionType = 4;
      AddEvent(ent, EV_DUD_EXPLODE, DirToByte(tr->normal));
    }
  }
  float dir[3];
  // The effect faces straight up if the weapon asks for it or a missile of guidance kind 3 strikes
  // its own target. After that comes the flight direction, and last the surface normal.
  if (def->effectFacesUp || (def->guidanceKind == 3 && hit && m->target == RefOf(hit))) {
    Vec3_Set(dir, 0, 0, 1);
  } else if (def->effectFacesForward) {
    Vec3_Copy(v, dir);
    if (Math_NormalizeVec3(dir) == 0.0f) Vec3_Set(dir, 0, 0, 1);
  } else {
    Vec3_Copy(tr->normal, dir);
  }
  StopAt(ent, point);
  uint32_t ev = EV_NONE;
  switch (explosionType) {
    case 0:
    case 6:
      ev = EV_GRENADE_EXPLODE;
      break;
    case 1:
      ev = EV_ROCKET_EXPLODE;
      break;
    case 2:
      ev = EV_FLASHBANG_EXPLODE;
      break;
    case 3:
      ev = EV_CUSTOM_EXPLODE;
      break;
    case 4:
      ev = EV_DUD_IMPACT;
      if (def->guidanceKind == 3) {
        Vec3_Scale(v, -1.0f, dir);
        Math_NormalizeVec3(dir);
      }
      break;
    default:
      break;
  }
  if (ev != EV_NONE && !(underWater && dud)) AddEvent(ent, ev, DirToByte(dir));
  ent->surfaceType = underWater ? SURF_TYPE_WATER_WAIST : ent->surfaceType;
  Notify(ent, "death");
  FreeAfterEvent(ent);
  ent->s.eFlags ^= 0x2;
  ent->s.eFlags |= 0x20;

  if (explodes && !dud) {
    // Moves the blast off the surface by half of the free distance traced, 1 unit as a rule and 32
    // for a large offset, so the damage does not start inside the wall.
    const float scale = def->largeImpactOffset ? 64.0f : 2.0f;
    float off[3];
    Vec3_MA(point, scale, tr->normal, off);
    TraceResult offTr;
    G_MissileTrace(&offTr, point, off, ENTITYNUM_NONE, ent->clipmask, false);
    for (int i = 0; i < 3; i++) point[i] += (off[i] - point[i]) * offTr.fraction * 0.5f;
    StopAt(ent, point);
    GameEntity* credited = EntityByRef(m->creditedOwner);
    if (Scr_IsSystemActive()) {
      Scr_AddVector(point);
      G_NotifyEntityByName(ent, "explode", 1);
    }
    if (def->explosionInnerDamage && credited) {
      // The cone is passed as the cosine of its angle. 180 degrees or more gives -1, which leaves
      // out no direction, and 90 degrees gives 0.
      const float cone = def->explosionConeAngle >= 180.0f ? -1.0f : std::cos(def->explosionConeAngle * MATH_DEG2RAD);
      G_ApplyRadiusDamage(point, ent, credited, static_cast<float>(def->explosionInnerDamage),
                          static_cast<float>(def->explosionOuterDamage), def->explosionRadius, cone, v, hit,
                          G_GetSplashMeansOfDeath(ent), ent->s.weapon, ent->weaponAlt, 1);
      if (Scr_IsSystemActive()) {
        // Undefined stands for a hit without an entity, so that the notify below still has its
        // five arguments.
        if (hit) {
          Scr_PushEntity(hit);
        } else {
          Scr_AddUndefined();
        }
        Scr_AddVector(dir);
        Scr_AddInt(static_cast<int32_t>(def->explosionRadius));
        Scr_AddVector(point);
        Scr_AddString(def->name);
        G_NotifyEntityByName(credited, "projectile_impact", 5);
      }
    }
    if (explosionType == 2)
      G_FlashRadius(point, def->explosionRadius, def->flashInnerRadius, credited, ent, ent->team);
  }
  SV_LinkEntity(ent);
}

void G_MissileThink(GameEntity* ent) { G_DetonateMissile(ent, 0, nullptr, nullptr); }

// Detonates the missile in place, where G_MissileImpact handles explosions on contact. Mode 1
// selects the trophy event, with an optional direction and other entity; the fuse passes mode 0.
// The missile is freed unless detonations are left.
void G_DetonateMissile(GameEntity* ent, int mode, const float* direction, GameEntity* other) {
  GameLevel* level = G_GetLevel();
  MissileState* m = G_GetMissileState(ent);
  const MissileWeaponDef* def = G_GetMissileWeaponDef(ent->s.weapon);
  if (m->flags & MF_REMOVED) {
    ReleaseMissile(ent);
    return;
  }
  if (def->weaponKind == 3 && ent->groundEntityNum == ENTITYNUM_NONE) {
    if (level->time - m->launchTime > MISSILE_MAX_FUSE_MSEC) {
      ReleaseMissile(ent);
    } else {
      ent->nextThink = 50;
    }
    return;
  }
  float origin[3];
  // Evaluated at the present time, cut to whole units and pinned there, so the effect and the
  // damage share one point.
  BG_EvaluateTrajectory(&ent->s.pos, level->time, origin);
  for (int i = 0; i < 3; i++) origin[i] = std::trunc(origin[i]);
  StopAt(ent, origin);
  bool makeEffect = true;
  bool underWater = false;
  float surfPoint[3], surfNormal[3] = {0, 0, 1};
  // Under water the effect moves to the surface if that is within 60 units. Deeper down there is
  // no effect, but the damage below still applies at the missile's own position.
  if (SV_PointContents(origin, -1, CONTENTS_WATER) & CONTENTS_WATER) {
    underWater = true;
    const float from[3] = {origin[0], origin[1], origin[2] + 60.0f};
    TraceResult tr;
    G_MissileTrace(&tr, from, origin, ENTITYNUM_NONE, CONTENTS_WATER, false);
    if (tr.fraction > 0.0f && tr.fraction < 1.0f && !tr.startSolid) {
      for (int i = 0; i < 3; i++) surfPoint[i] = from[i] + (origin[i] - from[i]) * tr.fraction;
      Vec3_Copy(tr.normal, surfNormal);
    } else {
      makeEffect = false;
    }
  }
  ent->s.eFlags |= 0x20;
  if (Scr_IsSystemActive()) {
    Scr_AddVector(origin);
    G_NotifyEntityByName(ent, "explode", 1);
  }
  if (makeEffect) {
    // The effect gets an entity of its own, since the missile may be released at the end of this
    // call or go on to detonate again.
    GameEntity* fx = G_Spawn();
    fx->s.eType = 0;
    fx->s.eFlags = 0x20;
    fx->s.weapon = ent->s.weapon;
    fx->weaponAlt = ent->weaponAlt;
    fx->contents = 0;
    float dir[3] = {0, 0, 1};
    if (underWater) {
      G_SetEntityOrigin(fx, surfPoint);
      Vec3_Copy(surfNormal, dir);
      fx->surfaceType = SURF_TYPE_WATER_WAIST;
    } else {
      G_SetEntityOrigin(fx, origin);
      float down[3];
      // A missile stuck to a surface looks 16 units into it for the effect's normal and surface
      // type; others look straight down.
      const bool stuckAxis = (def->stickKind == 1 || def->stickKind == 2 || def->stickKind == 5) &&
                             ent->groundEntityNum != ENTITYNUM_NONE;
      if (stuckAxis) {
        Vec3_MA(origin, -16.0f, m->stuckNormal, down);
      } else {
        Vec3_Set(down, origin[0], origin[1], origin[2] - 16.0f);
      }
      TraceResult tr;
      G_MissileTrace(&tr, origin, down, ent->s.number, ent->clipmask, false);
      if (def->effectFacesUp) {
        Vec3_Set(dir, 0, 0, 1);
      } else if (def->effectFacesForward) {
        Math_AngleVectors(ent->currentAngles, dir, nullptr, nullptr);
      } else if (tr.fraction < 1.0f) {
        Vec3_Copy(tr.normal, dir);
      }
      fx->surfaceType = static_cast<uint8_t>(BG_GetSurfaceType(tr.surfaceFlags));
    }
    uint32_t ev;
    if (mode == 1) {
      ev = EV_TROPHY_EXPLODE;
      if (direction) Vec3_Copy(direction, dir);
      if (other) fx->s.otherEntityNum = static_cast<int16_t>(other->s.number);
    } else {
      switch (def->explosionType) {
        case 0:
        case 6:
          ev = EV_GRENADE_EXPLODE;
          // An effect facing exactly up leans 40 degrees towards the stored last position. If the
          // two points share x and y, there is nothing to lean towards and it stays upright.
          if (dir[2] == 1.0f) {
            float away[3] = {m->lastPosition[0] - origin[0], m->lastPosition[1] - origin[1], 0.0f};
            if (Math_NormalizeVec3(away) > 0.0f) {
              const float tilt = std::tan(40.0f * MATH_DEG2RAD);
              Vec3_MA(dir, tilt, away, dir);
              Math_NormalizeVec3(dir);
            }
          }
          break;
        case 1:
          ev = EV_ROCKET_EXPLODE;
          break;
        case 2:
          ev = EV_FLASHBANG_EXPLODE;
          break;
        default:
          ev = EV_CUSTOM_EXPLODE;
          fx->s.time = level->time;
          break;
      }
    }
    AddEvent(fx, ev, DirToByte(dir));
    // Type 5 leaves its effect entity in the world for the linger time and gives it a think of its
    // own; the others are freed after their event.
    if (def->explosionType == 5 && mode != 1) {
      for (int i = 0; i < 3; i++) fx->s.pos.trBase[i] = std::trunc(fx->s.pos.trBase[i]);
      fx->s.eFlags |= 0x40 | 0x100000;
      fx->s.time = level->time;
      G_GetMissileState(fx)->lingerEndTime = level->time + MISSILE_LINGER_MSEC;
      fx->s.time2 = level->time + MISSILE_LINGER_MSEC;
      fx->handlerId = MISSILE_ROW_LINGERING;
      fx->nextThink = level->time + 1;
    } else {
      fx->freeAfterEvent = 1;
    }
    SV_LinkEntity(fx);
  }
  if (def->explosionInnerDamage) {
    float forward[3];
    // There is no strike velocity here, so the damage cone points where the missile is facing.
    Math_AngleVectors(ent->currentAngles, forward, nullptr, nullptr);
    const float cone = def->explosionConeAngle >= 180.0f ? -1.0f : std::cos(def->explosionConeAngle * MATH_DEG2RAD);
    G_ApplyRadiusDamage(origin, ent, EntityByRef(m->creditedOwner), static_cast<float>(def->explosionInnerDamage),
                        static_cast<float>(def->explosionOuterDamage), def->explosionRadius, cone, forward, ent,
                        G_GetSplashMeansOfDeath(ent), ent->s.weapon, ent->weaponAlt, 1);
  }
  if (def->explosionType == 2)
    G_FlashRadius(origin, def->explosionRadius, def->flashInnerRadius, EntityByRef(m->creditedOwner), ent, ent->team);
  // A weapon with three detonations goes off now and twice more, one interval apart. Until the
  // count runs out the missile stays linked and keeps its state.
  if (--m->detonationsLeft > 0) {
    ent->nextThink = level->time + def->detonationInterval;
    ent->s.eFlags |= 0x800000;
    AI_BroadcastEvent(ent, AI_EVENT_GRENADE_PING, AI_TEAM_MASK_ALL, origin);
    SV_LinkEntity(ent);
    return;
  }
  ReleaseMissile(ent);
}

// First runs 1 ms after the effect appears, to clear the flag set at the detonation, and then
// sleeps until time2, when the entity is released.
void G_LingeringEffectThink(GameEntity* ent) {
  ent->s.eFlags &= ~0x100000;
  // It goes when its effect ends.
  if (G_GetLevel()->time >= ent->s.time2) {
    G_ReleaseEntity(ent);
  } else {
    ent->nextThink = ent->s.time2;
  }
}

