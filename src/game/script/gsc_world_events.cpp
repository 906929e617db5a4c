/*
 * Script built-ins that read their arguments from the VM by index, check them, and then push a
 * result or change an entity. The methods resolve self from entref first and leave quietly when
 * that gives null; a refused argument usually ends in Scr_Error and a return. The spatial queries
 * and the ground drop share contents masks, and all but the path query sweep or place the same
 * player box. The two animation functions build on one helper that places the motion, and the two
 * turret methods on one that demands a turret. The plane and helicopter functions check their
 * owner before they spawn an entity.
 */
#include "game/script/gsc_world_events.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "game/g_configstring.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_spawn.h"
#include "game/g_trace.h"
#include "game/g_turret.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_spawn.h"

namespace {

// The standard player box: 30 x 30 x 70 standing on the point.
constexpr Bounds kPlayerBox = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
constexpr uint32_t kMaskPlayerSolid = 0x810011;
// Holds every bit of kMaskPlayerSolid plus 0x2004000, which includes kContentsPlayer. Traces with
// this mask can therefore be stopped by players, while traces with kMaskPlayerSolid are not
// stopped by that contents bit.
constexpr uint32_t kMaskPath = 0x2814011;
constexpr uint32_t kMaskBlankShot = 0x200;
constexpr uint32_t kMaskPathNoBodies = 0x10000;
constexpr uint32_t kContentsPlayer = 0x2000000;
constexpr uint8_t kLivingMoveTypes = 7;  // movement types below this are alive
constexpr float kDropRise = 128.0f;
constexpr float kDropFall = 262144.0f;
constexpr uint32_t kStandsOnFlag = 0x800;
constexpr uint8_t kFractionMessage = 49;
// The largest time that fits the two bytes the message has for it.
constexpr int kFractionMaxMs = 65535;
constexpr uint32_t kFractionTypeBits = 0x13;
constexpr int kDamageDirectArgs = 12;
constexpr int kMaxPlayers = 18;

// The entity of argument index when it is one, else the world.
GameEntity* GScr_EntityOrWorld(uint32_t index) {
  if (Scr_GetType(index) != VAR_POINTER) return &G_GetEntities()[ENTITYNUM_WORLD];
  GameEntity* ent = Scr_GetEntityArgOrNull(index);
  return ent ? ent : &G_GetEntities()[ENTITYNUM_WORLD];
}

// The self of the turret methods; null after the error.
GameEntity* GScr_GetTurretSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  // A null self passes through unchanged, so callers need one null test for both failures.
  if (ent && !ent->turret) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// The animation's whole motion (argument 2) from the origin and angles of arguments 0 and 1:
// the placement as an axis, the rotation and the translation; false after the error.
bool GScr_GetAnimEndMotion(float* origin, Mat33 placed, quat_t rotation, vec3_t translation) {
  float angles[3];
  Scr_GetVector(0, origin);
  Scr_GetVector(1, angles);
  int node;
  const XAnimSet* anims = Scr_GetLeafAnimArg(2, &node);
  if (!anims) return false;
  // The delta is in the animation's own frame, so callers still have to turn it by placed. The out
  // parameters hold nothing usable when the function returns false, which is why both callers
  // leave at once.
  XAnim_GetNodeDelta(anims, node, rotation, translation, 1.0f);
  Math_AnglesToAxis(angles, placed);
  return true;
}

}  // namespace

// Gathers the entities with player contents around the box, then looks for a living client among
// them. Pushes exactly one integer on either path, 1 at the first match and otherwise 0.
void GScr_IsPlayerAtPosition() {
  float point[3];
  Scr_GetVector(0, point);
  Bounds box = kPlayerBox;
  // The box centre is relative to the feet, so a point at height 100 gives a centre at 135 and a
  // box from 100 to 170.
  for (int i = 0; i < 3; i++) box.centre[i] += point[i];
  uint16_t list[MAX_GENTITIES];
  const int count = CM_AreaEntities(&box, list, MAX_GENTITIES, kContentsPlayer);
  for (int i = 0; i < count; i++) {
    const GameEntity* ent = &G_GetEntities()[list[i]];
    // The client test must come first, because the movement type is read through that pointer.
    // Dead players do not make the spot count as taken.
    if (ent->client && ent->client->ps.pm_type < kLivingMoveTypes) {
      Scr_AddInt(1);
      return;
    }
  }
  Scr_AddInt(0);
}

void GScr_IsPointOutsideSolid() {
  float point[3];
  Scr_GetVector(0, point);
  TraceResult tr;
  // Start and end are the same point, so this sweeps nothing and only asks whether the box is
  // embedded there. The mask lacks kContentsPlayer, so a player's contents alone do not make the
  // spot solid.
  G_TraceBox(&tr, point, point, &kPlayerBox, ENTITYNUM_NONE, kMaskPlayerSolid);
  Scr_AddInt(tr.allSolid ? 0 : 1);
}

void GScr_IsBoxPathClear() {
  const uint32_t n = Scr_GetNumParam();
  float start[3];
  Scr_GetVector(0, start);
  const float radius = Scr_GetFloat(1);
  const float height = Scr_GetFloat(2);
  const float halfHeight = height * 0.5f;
  // Written so that a NaN size is refused too.
  if (!(radius > 0.0f) || !(halfHeight >= radius)) {
    Scr_Error();
    return;
  }
  uint16_t ignore = ENTITYNUM_NONE;
  if (n > 3 && Scr_GetType(3) == VAR_POINTER) {
    if (const GameEntity* ent = Scr_GetEntityArgOrNull(3)) ignore = ent->s.number;
  }
  // An undefined optional argument is one not given.
  const auto given = [n](uint32_t index) { return n > index && Scr_GetType(index) != VAR_UNDEFINED; };
  uint32_t mask = kMaskPath;
  // This replaces the whole mask, so it has to run before the next two options, which add or
  // remove single bits. Argument 4 given as 0 takes players out of the test.
  if (given(4) && Scr_GetInt(4) == 0) mask = kMaskPlayerSolid;
  if (given(5) && Scr_GetInt(5) != 0) mask |= kMaskBlankShot;
  if (given(6) && Scr_GetInt(6) == 0) mask &= ~kMaskPathNoBodies;
  // Without argument 7 the end stays equal to the start, and the query becomes a test of whether
  // the box fits where it is.
  float end[3] = {start[0], start[1], start[2]};
  if (given(7)) Scr_GetVector(7, end);
  // The centre is raised by half the height, so start and end are points at the bottom of the box,
  // not at its middle.
  const Bounds box = {{0.0f, 0.0f, halfHeight}, {radius, radius, halfHeight}};
  TraceResult tr;
  G_TraceBox(&tr, start, end, &box, ignore, mask);
  Scr_AddBool(tr.fraction >= 1.0f);
}

void GScr_GetCurrentOrigin(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (ent) Scr_AddVector(ent->currentOrigin);
}

// Works in two sweeps: up by at most kDropRise, stopping under a ceiling, then down from the
// height reached. Self is ignored in both, as it would otherwise block its own movement.
void GScr_DropToGround(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  TraceResult tr;
  float from[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]};
  float to[3] = {from[0], from[1], from[2] + kDropRise};
  G_TraceBox(&tr, from, to, &kPlayerBox, ent->s.number, kMaskPath);
  // Moves only as far as the sweep got: a ceiling met at fraction 0.5 raises the start by 64
  // instead of 128.
  for (int i = 0; i < 3; i++) from[i] += (to[i] - from[i]) * tr.fraction;
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2] - kDropFall;
  G_TraceBox(&tr, from, to, &kPlayerBox, ent->s.number, kMaskPath);
  const uint16_t ground = Trace_GetEntityHitId(&tr);
  ent->groundEntityNum = ground;
  // The number is used as an index only below ENTITYNUM_NONE, so a sweep that reports no entity
  // marks nobody as stood upon.
  if (ground < ENTITYNUM_NONE) G_GetEntities()[ground].flags |= kStandsOnFlag;
  float point[3];
  for (int i = 0; i < 3; i++) point[i] = from[i] + (to[i] - from[i]) * tr.fraction;
  G_SetEntityOrigin(ent, point);
}

// Turns a shot from argument 0 to argument 1 into an event entity. The weapon is resolved before
// the event is spawned, so an unknown name leaves no event behind.
void GScr_FireBlankShot() {
  const uint32_t n = Scr_GetNumParam();
  if (n < 3) {
    Scr_Error();
    return;
  }
  float start[3];
  float end[3];
  Scr_GetVector(0, start);
  Scr_GetVector(1, end);
  const char* name = Scr_GetString(2);
  const WeaponValue weapon = name ? G_GetWeaponForName(name) : 0;
  if (!weapon) {
    Scr_Error();
    return;
  }
  GameEntity* ev = G_SpawnEventEntityAt(start, EV_SHOOT_BLANK);
  const float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  Math_VectorToAngles(dir, ev->s.apos.trBase);
  for (int i = 0; i < 3; i++) ev->currentAngles[i] = ev->s.apos.trBase[i];
  // The end point travels as raw float bits in integer fields; a plain assignment would convert
  // the values to integers and lose the fractions.
  for (int i = 0; i < 3; i++) std::memcpy(&ev->s.typeData[i], &end[i], sizeof(float));
  ev->s.weapon = weapon;
  ev->s.esMember8 = n > 3 && Scr_GetInt(3) != 0 ? 1 : 0;
  if (n == 5 && Scr_GetType(4) != VAR_UNDEFINED) {
    GameEntity* players[kMaxPlayers];
    int count = 0;
    Scr_GetEntityListArg(4, kMaxPlayers, players, &count);
    // Starts with all bits set and clears one for each listed player: players 0 and 3 leave
    // 0xFFFFFFF6. An empty list leaves every bit set.
    ev->s.clientMask = ~0u;
    for (int i = 0; i < count; i++) {
      if (!players[i]->client) {
        Scr_Error();
        return;
      }
      ev->s.clientMask &= ~(1u << players[i]->s.number);
    }
  }
}

void GScr_UseBy(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  GameEntity* user = Scr_GetEntityArg(0);
  if (!user) return;
  // These are copied before the notify so that the entity can be recognised afterwards.
  const uint16_t number = ent->s.number;
  const uint32_t useCount = ent->useCount;
  // The user is pushed first because the notify takes one argument, the count passed as its last
  // parameter.
  Scr_AddEntityNum(user->s.number, 0);
  G_NotifyEntityByName(ent, "trigger", 1);
  // A script may have freed self on the notify.
  if (!ent->inUse || ent->s.number != number || ent->useCount != useCount) return;
  // The handler is looked up after the notify, so a handler id changed by a script takes effect in
  // this same use.
  const EntityCallbackSet* row = &G_GetEntityHandlers()[ent->handlerId % ENTITY_HANDLER_COUNT];
  if (row->use) row->use(ent, user, user);
}

void GScr_SendEntityFractionMessage(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent || !(ent->s.eType & kFractionTypeBits)) return;
  const int ms = Scr_SecondsToMsRounded(Scr_GetFloat(0));
  const float fraction = Scr_GetFloat(1);
  // The negated range test also refuses a NaN fraction, which fails both comparisons.
  if (ms < 0 || ms > kFractionMaxMs || !(fraction >= 0.0f && fraction <= 1.0f)) {
    Scr_Error();
    return;
  }
  // The fraction is rounded to a byte and the time is split low byte first: 0.5 becomes 128, and
  // 1500 ms becomes 220 followed by 5.
  const uint8_t payload[5] = {kFractionMessage, static_cast<uint8_t>(ent->s.number & 0xFF),
                              static_cast<uint8_t>(std::floor(fraction * 255.0f + 0.5f)),
                              static_cast<uint8_t>(ms & 0xFF), static_cast<uint8_t>(ms >> 8)};
  SV_SendGameDataToAll(payload, sizeof(payload));
}

void GScr_SetStateWordBit(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1 || !(ent->s.eType & 0x1)) {
    Scr_Error();
    return;
  }
  uint32_t& word = ent->s.typeData[2];
  // Values of 1 and above set the lowest bit, zero and negative ones clear it; the other 31 bits
  // keep their state.
  word = Scr_GetInt(0) >= 1 ? word | 0x1u : word & ~0x1u;
}

// Takes exactly twelve arguments and refuses clients, agents and vehicles. Inflictor and attacker
// fall back to the world entity, so the damage call gets a valid pointer for both.
void GScr_DamageDirect(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (ent->client || ent->agent || ent->vehicle || Scr_GetNumParam() != kDamageDirectArgs) {
    Scr_Error();
    return;
  }
  GameEntity* inflictor = GScr_EntityOrWorld(0);
  GameEntity* attacker = GScr_EntityOrWorld(1);
  const int damage = Scr_GetInt(2);
  // Damage below 1 ends the call without an error, and the arguments after it are not looked at.
  if (damage < 1) return;
  const uint32_t flags = static_cast<uint32_t>(Scr_GetInt(3));
  const uint32_t mod = Scr_GetMeansOfDeathArg(4);
  const char* name = Scr_GetString(5);
  if (!name) return;
  const WeaponValue weapon = G_GetWeaponForName(name);
  const bool alt = strncasecmp(name, "alt_", 4) == 0;
  // A zero weapon is accepted only for the exact lower-case name "none", whereas the "alt_" prefix
  // is matched in any case.
  if (!weapon && strcmp(name, "none") != 0) {
    Scr_Error();
    return;
  }
  float point[3];
  float dir[3];
  Scr_GetVector(6, point);
  Scr_GetVector(7, dir);
  const uint32_t hitLoc = G_HitLocationFromString(Scr_GetConstString(8));
  const int timeOffset = Scr_GetInt(9);
  const int slot = Scr_GetInt(10);
  // Must stay ahead of the cast to unsigned below, which would turn -1 into 4294967295.
  if (slot < 0) {
    Scr_Error();
    return;
  }
  const char* part = Scr_GetString(11);
  // An empty or null part name is passed on as string id 0.
  const uint32_t partName = part && part[0] ? Scr_GetConstString(11) : 0;
  G_DamageGenericEntity(ent, inflictor, attacker, dir, point, damage, flags, mod, weapon, alt, hitLoc,
                        static_cast<uint32_t>(slot), partName, timeOffset);
}

void GScr_SetTurretMode(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetTurretSelf(entref);
  if (!ent) return;
  uint32_t bits = 0;
  if (!G_TurretModeFromName(Scr_GetConstString(0), &bits)) {
    Scr_Error();
    return;
  }
  G_TurretSetMode(ent, bits);
}

void GScr_GetTurretMode(uint32_t entref, uint32_t) {
  const GameEntity* ent = GScr_GetTurretSelf(entref);
  if (!ent) return;
  uint32_t name;
  // Only the mode bits are compared, so other turret flags cannot disturb the match. Combinations
  // not listed read as manual.
  switch (ent->turret->flags & TURRET_MODE_BITS) {
    case TURRET_SENTRY | TURRET_OFFLINE: name = scr_const.sentry_offline; break;
    case TURRET_AUTO | TURRET_SENTRY: name = scr_const.sentry; break;
    case TURRET_AUTO: name = scr_const.auto_nonai; break;
    case TURRET_SENTRY: name = scr_const.sentry_manual; break;
    default: name = scr_const.manual; break;
  }
  Scr_AddConstString(name);
}

void GScr_SetLoopSound(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const char* alias = Scr_GetString(0);
  const int index = alias ? G_LoopSoundIndex(alias) : 0;
  // Index 0 leaves the entity as it was, so this call cannot be used to stop a sound.
  if (!index) return;
  ent->svFlags &= ~0x1;
  ent->s.esMember4 = static_cast<uint16_t>(index);
}

void GScr_GetAnimEndOrigin() {
  float origin[3];
  Mat33 placed;
  quat_t rotation;
  vec3_t translation;
  if (!GScr_GetAnimEndMotion(origin, placed, rotation, translation)) return;
  float end[3];
  for (int i = 0; i < 3; i++) {
    // The rows of placed are the axes of the starting pose. A translation of (10, 0, 0) moves the
    // origin 10 units along the first row, whichever way that points.
    end[i] = origin[i] + translation[0] * placed[0][i] + translation[1] * placed[1][i] + translation[2] * placed[2][i];
  }
  Scr_AddVector(end);
}

void GScr_GetAnimEndAngles() {
  float origin[3];
  Mat33 placed;
  quat_t rotation;
  vec3_t translation;
  if (!GScr_GetAnimEndMotion(origin, placed, rotation, translation)) return;
  Mat33 turn;
  Mat33 turned;
  Quat_ToAxis(rotation, turn);
  // The order matters: the animation's turn is applied first, within its own frame, and the
  // starting pose after it. Swapping the factors would turn about the world axes.
  Mat33_Multiply(turn, placed, turned);
  float angles[3];
  Math_AxisToAngles(turned, angles);
  Scr_AddVector(angles);
}

void GScr_GetWeaponExplosionRadius() {
  const char* name = Scr_GetString(0);
  if (!name) return;
  const WeaponValue weapon = G_GetWeaponForName(name);
  const bool alt = strncasecmp(name, "alt_", 4) == 0;
  // Gets the weapon value and the alternate flag together with the name they came from, before the
  // radius is read.
  Scr_CheckWeaponNameMatches(weapon, alt ? 1 : 0, name);
  Scr_AddInt(BG_GetWeaponExplosionRadius(weapon, alt));
}

void GScr_SpawnPlane() {
  const uint32_t n = Scr_GetNumParam();
  const GameEntity* owner = Scr_GetEntityArg(0);
  if (!owner || !owner->client) {
    Scr_Error();
    return;
  }
  const uint32_t classname = Scr_GetConstString(1);
  float origin[3];
  Scr_GetVector(2, origin);
  // A missing or non-string icon argument yields index 0 instead of an error.
  const auto icon = [n](uint32_t index) {
    return n > index && Scr_GetType(index) == VAR_STRING ? G_MinimapIconIndex(Scr_GetString(index)) : 0;
  };
  const int icon1 = icon(3);
  const int icon2 = icon(4);
  const uint32_t spawnFlags = n > 5 ? static_cast<uint32_t>(Scr_GetInt(5)) : 0;
  GameEntity* plane = G_Spawn();
  // Classname, origin and spawn flags are set before the spawn by classname, so that its code can
  // read them.
  Scr_SetString(&plane->classname, classname);
  G_SetEntityOrigin(plane, origin);
  plane->spawnFlags = spawnFlags;
  if (!G_SpawnEntityByClassname(plane)) {
    // The entity was already taken from the pool, so a failed spawn has to give it back.
    G_ReleaseEntity(plane);
    Scr_Error();
    return;
  }
  // Written after the class spawn, so these values replace whatever it put there. Argument 4 goes
  // to slot 1 and argument 3 to slot 2.
  plane->s.eType = ET_PLANE;
  plane->s.typeData[0] = static_cast<uint32_t>(owner->s.number);
  plane->s.typeData[1] = static_cast<uint32_t>(icon2);
  plane->s.typeData[2] = static_cast<uint32_t>(icon1);
  Scr_AddEntityNum(plane->s.number, 0);
}

void GScr_SetModelFromPlayer(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1 || ent->s.eType != ET_SCRIPTMOVER || !ent->modelIndex) {
    Scr_Error();
    return;
  }
  const GameEntity* player = Scr_GetEntityArg(0);
  if (!player || !(player->s.eType == ET_PLAYER || (player->s.eType == ET_INVISIBLE && player->client))) {
    Scr_Error();
    return;
  }
  // Stored one higher than the player number, so player 0 becomes 1 and differs from a zeroed
  // field. The refresh comes after, as it has to see the new value.
  ent->s.typeData[2] = static_cast<uint32_t>(player->s.number + 1);
  G_RefreshEntityModel(ent, true);
}

void GScr_SpawnHelicopter() {
  GameEntity* owner = Scr_GetEntityArg(0);
  if (!owner || !owner->client) {
    Scr_Error();
    return;
  }
  float origin[3];
  float angles[3];
  Scr_GetVector(1, origin);
  Scr_GetVector(2, angles);
  const char* type = Scr_GetString(3);
  const char* model = Scr_GetString(4);
  if (!type || !model) return;
  // Checked before G_Spawn, so there is no entity to release when the answer is undefined.
  if (!VEH_CanSpawnVehicle()) {
    Scr_AddUndefined();
    return;
  }
  GameEntity* heli = G_Spawn();
  Scr_SetString(&heli->codeClassname, scr_const.script_vehicle);
  Scr_SetString(&heli->classname, scr_const.script_vehicle);
  // The placement is written first, so the entity already stands at its position when the vehicle
  // code takes over.
  G_SetEntityOrigin(heli, origin);
  G_SetEntityAngles(heli, angles);
  VEH_SpawnHelicopter(heli, owner, type, model);
  Scr_AddEntityNum(heli->s.number, 0);
}
