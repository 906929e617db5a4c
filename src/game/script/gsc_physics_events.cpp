// The physics rows make their event entity first, then check the radii: a refused call still
// tells the clients. Event entity layout: typeData 0 outer radius, 1 inner radius, then the
// magnitude (sphere, cylinder), the impulse vector (jolt) or the minimum and maximum
// displacement (jitter); the entity rows carry the target's number in otherEntityNum and the
// vector in typeData 0..2.
#include "game/script/gsc_physics_events.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "game/g_bullet.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_weapon_fire.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_helpers.h"
#include "physics/phys_jitter.h"
#include "physics/phys_world.h"
#include "script/scr_vm.h"
#include "vehicles/veh_damage.h"

namespace {

// The smallest normal float: a jolt of zero would read as no jolt on the clients.
constexpr float kZeroJoltX = 1.1754944e-38f;

// Both limits are inclusive. The error is raised here, so callers just leave on false.
bool GScr_ParamCountIn(uint32_t least, uint32_t most) {
  const uint32_t n = Scr_GetNumParam();
  if (n >= least && n <= most) return true;
  Scr_Error();
  return false;
}

float GScr_RoundedRadius(float r) { return std::floor(r + 0.5f); }

// Stores the float's bit pattern, not its integer value, so 1.5 keeps its fraction; the reader
// must turn the bits back into a float.
void GScr_SetFloat(GameEntity* ev, int slot, float value) { ev->s.typeData[slot] = std::bit_cast<uint32_t>(value); }

// The radius rule of every explosion, jolt and jitter row.
bool GScr_RadiiValid(float outer, float inner) {
  // Zero radii and equal radii are allowed; only a negative one or an inner above the outer fails.
  if (outer < 0.0f || inner < 0.0f || inner > outer) {
    Scr_Error();
    return false;
  }
  return true;
}

// Fills slots 0 and 1 only. The caller writes its own values from slot 2 on and must do so before
// its radius check can return.
GameEntity* GScr_SpawnRadiusEvent(uint32_t event, const float* origin, float outer, float inner) {
  GameEntity* ev = G_SpawnEventEntityAt(origin, event);
  GScr_SetFloat(ev, 0, outer);
  GScr_SetFloat(ev, 1, inner);
  return ev;
}

// Shared by sphere and cylinder, which differ in the event and in flat. The clients act on the
// event, and the impulse at the end is the server's part for vehicles.
void GScr_PhysicsExplosion(uint32_t event, bool flat, bool mayKeepVehicles) {
  float origin[3];
  Scr_GetVector(0, origin);
  const float outer = Scr_GetFloat(1);
  const float inner = Scr_GetFloat(2);
  const float magnitude = Scr_GetFloat(3);
  GameEntity* ev = GScr_SpawnRadiusEvent(event, origin, outer, inner);
  GScr_SetFloat(ev, 2, magnitude);
  if (!GScr_RadiiValid(outer, inner)) return;
  // Only an explicit fifth argument of 0 leaves the vehicles alone; with four arguments they are
  // pushed. The event has gone out by now either way.
  if (mayKeepVehicles && Scr_GetNumParam() == 5 && Scr_GetInt(4) == 0) return;
  // The impulse takes inner before outer, the reverse of the script's argument order and of the
  // event slots.
  VEH_RadiusPhysicsImpulse(origin, inner, outer, flat, magnitude, nullptr);
}

// Sends an event only; no force is applied to the target here. Slots 0 to 2 hold the vector, so
// readers must not take them for radii as in the other rows.
void GScr_PhysicsOnEntity(uint32_t event) {
  if (!GScr_ParamCountIn(3, 3)) return;
  GameEntity* target = Scr_GetEntityArg(0);
  if (!target) return;
  float origin[3], v[3];
  Scr_GetVector(1, origin);
  Scr_GetVector(2, v);
  GameEntity* ev = G_SpawnEventEntityAt(origin, event);
  ev->s.otherEntityNum = static_cast<int16_t>(target->s.number);
  for (int i = 0; i < 3; i++) GScr_SetFloat(ev, i, v[i]);
}

}  // namespace

void GScr_PhysicsExplosionSphere() {
  if (GScr_ParamCountIn(4, 5)) GScr_PhysicsExplosion(EV_PHYS_EXPLOSION_SPHERE, false, true);
}

void GScr_PhysicsExplosionCylinder() {
  if (GScr_ParamCountIn(4, 4)) GScr_PhysicsExplosion(EV_PHYS_EXPLOSION_CYLINDER, true, false);
}

void GScr_PhysicsJolt() {
  if (!GScr_ParamCountIn(4, 4)) return;
  float origin[3], impulse[3];
  Scr_GetVector(0, origin);
  // Jolt and jitter round their radii before anything else, so the event, the check and the
  // server's effect share the same whole numbers. The explosions use theirs unrounded.
  const float outer = GScr_RoundedRadius(Scr_GetFloat(1));
  const float inner = GScr_RoundedRadius(Scr_GetFloat(2));
  Scr_GetVector(3, impulse);
  // Replaced before the event is filled, so the clients and the vehicle impulse get the same
  // vector.
  if (impulse[0] == 0.0f && impulse[1] == 0.0f && impulse[2] == 0.0f) impulse[0] = kZeroJoltX;
  GameEntity* ev = GScr_SpawnRadiusEvent(EV_PHYS_EXPLOSION_JOLT, origin, outer, inner);
  for (int i = 0; i < 3; i++) GScr_SetFloat(ev, 2 + i, impulse[i]);
  if (!GScr_RadiiValid(outer, inner)) return;
  // The vector carries the strength, hence a magnitude of 1; the explosions pass a magnitude and
  // no vector instead.
  VEH_RadiusPhysicsImpulse(origin, inner, outer, false, 1.0f, impulse);
}

void GScr_PhysicsJitter() {
  if (!GScr_ParamCountIn(5, 6)) return;
  float origin[3];
  Scr_GetVector(0, origin);
  const float outer = GScr_RoundedRadius(Scr_GetFloat(1));
  const float inner = GScr_RoundedRadius(Scr_GetFloat(2));
  const float least = Scr_GetFloat(3);
  const float most = Scr_GetFloat(4);
  GameEntity* ev = GScr_SpawnRadiusEvent(EV_PHYS_JITTER, origin, outer, inner);
  GScr_SetFloat(ev, 2, least);
  GScr_SetFloat(ev, 3, most);
  if (!GScr_RadiiValid(outer, inner)) return;
  // Equal limits are fine. Reversed ones stop the server's jitter, though the event is already
  // made.
  if (least > most) {
    Scr_Error();
    return;
  }
  // Phys_AddJitter takes its four values in this order, the same as event slots 0 to 3.
  const float values[4] = {outer, inner, least, most};
  Phys_AddJitter(PHYS_WORLD_SERVER, origin, values);
}

void GScr_PhysicsApplyAcceleration() { GScr_PhysicsOnEntity(EV_PHYS_APPLY_ACCELERATION); }

void GScr_PhysicsApplyImpulse() { GScr_PhysicsOnEntity(EV_PHYS_APPLY_IMPULSE); }

// Fires a weapon from one point towards another, with or without an owner. Every refusal returns
// before a result is pushed or the fire event is made.
void GScr_FireWeaponBetweenPoints() {
  const uint32_t n = Scr_GetNumParam();
  if (n < 3 || n > 7) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  float start[3], end[3];
  Scr_GetVector(1, start);
  Scr_GetVector(2, end);
  GameEntity* owner = nullptr;
  // Undefined counts as no owner, which lets scripts reach the later options. An owner that is
  // given must be a client or an agent.
  if (n > 3 && Scr_GetType(3) != VAR_UNDEFINED) {
    owner = Scr_GetEntityArg(3);
    if (!owner) return;
    if (!owner->client && !owner->agent) {
      Scr_Error();
      return;
    }
  }
  const bool noFireEvent = n > 4 && Scr_GetInt(4) != 0;
  const bool option = n > 5 && Scr_GetInt(5) == 1;
  const bool limitRange = n > 6 && Scr_GetInt(6) != 0;
  const WeaponValue weapon = name ? G_GetWeaponForName(name) : 0;
  // A null name was turned into weapon 0 above; any weapon whose index is 0 is refused.
  if (BG_GetWeaponIndex(weapon) == 0) {
    Scr_Error();
    return;
  }

  WeaponFireParams params;
  G_InitWeaponFireParams(&params, weapon, option, 0);
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float distance = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // Equal points would divide by zero; with 1 the direction stays a zero vector. Otherwise it has
  // unit length: from (0,0,0) to (3,4,0) the distance is 5 and forward is (0.6, 0.8, 0).
  const float len = distance == 0.0f ? 1.0f : distance;
  for (int i = 0; i < 3; i++) {
    params.muzzle[i] = start[i];
    params.forward[i] = dir[i] / len;
  }

  const uint32_t type = BG_GetWeaponType(weapon, option);
  GameEntity* fired = nullptr;
  switch (type) {
    case WEAPTYPE_BULLET: {
      // A bullet needs a shooter entity, so the world stands in when there is no owner; the
      // separate owner argument stays null.
      GameEntity* shooter = owner ? owner : &G_GetEntities()[ENTITYNUM_WORLD];
      // The distance between the points becomes the range only on request; -1 is passed otherwise.
      Bullet_FireWeapon(shooter, 0.0f, &params, owner, false, G_GetLevel()->time, limitRange ? distance : -1.0f);
      break;
    }
    case WEAPTYPE_PROJECTILE: {
      const uint32_t weaponClass = BG_GetWeaponClass(weapon, option);
      // The comparison relies on the order of the class values: everything up to WEAPCLASS_PISTOL
      // fires as a plain projectile, so a class inserted below it would join them.
      if (weaponClass <= WEAPCLASS_PISTOL || weaponClass == WEAPCLASS_ROCKETLAUNCHER) {
        static const float kNoLaunchVelocity[3] = {0.0f, 0.0f, 0.0f};
        fired = G_FireProjectile(owner, weapon, 0.0f, &params, kNoLaunchVelocity, nullptr, 0);
      } else if (weaponClass == WEAPCLASS_GRENADE) {
        fired = G_FireGrenadeProjectile(owner, weapon, &params);
      } else {
        Scr_Error();
        return;
      }
      // The launch gives the missile both owner handles of the owner.
      break;
    }
    default:  // grenades are thrown, not fired between points; nothing else fires
      Scr_Error();
      return;
  }
  // Bullets leave fired null, so the script gets undefined for them and an entity for a launched
  // projectile.
  Scr_PushEntityOrUndefined(fired);
  // The fifth argument suppresses just this event; the shot itself has already been fired.
  if (!noFireEvent) {
    GameEntity* ev = G_SpawnEventEntityAt(start, EV_FIRE_WEAPON);
    ev->s.weapon = weapon;
  }
}
