// Damage to vehicles goes to the scripts; what a moving vehicle does to what it meets; missiles
// shot down; the helicopter's collision report.
#include "vehicles/veh_damage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_explosion.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "collision/cm_trace.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_client.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_mover.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"
#include "vehicles/veh_control.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"

namespace {

constexpr uint32_t DAMAGE_PENETRATING = 2;
constexpr uint32_t EXPLOSION_SPECIAL_GRENADE = 6;
// Compared with squared lengths, so the real threshold is about 0.032, in units for the move and
// in degrees for the turn.
constexpr float MOVE_EPSILON_SQ = 0.001f;

GameEntity* World() { return &G_GetEntities()[ENTITYNUM_WORLD]; }

bool HasParentLink(const GameEntity* e) { return e->tagLink && e->tagLink->parent; }

bool LinkedTo(const GameEntity* e, const GameEntity* parent) { return e->tagLink && e->tagLink->parent == parent; }

void UnitVelocity(const Vehicle* v, float* out) { Vec3NormalizeTo(v->vel, out); }

void Crush(GameEntity* victim, GameEntity* vehicleEnt, int damage) {
  float dir[3];
  UnitVelocity(vehicleEnt->vehicle, dir);
  G_DamageEntity(victim, vehicleEnt, vehicleEnt, dir, victim->currentOrigin, damage, 0, MOD_CRUSH, 0, false,
                 HITLOC_NONE, 0, 0, 0);
}

// R = axes(angles) x axes(prevAngles)^T: the step's turn as a row-vector rotation.
void StepRotation(const Vehicle* v, Mat33 r) {
  // The rows of an axis matrix are the axes themselves. The transposed old axes take a world
  // offset into the vehicle's frame, and the new axes bring it back out at the new heading. With a
  // turn from yaw 0 to yaw 90, the offset (10, 0, 0) becomes (0, 10, 0).
  Mat33 now, before, beforeT;
  Math_AnglesToAxis(v->angles, now);
  Math_AnglesToAxis(v->prevAngles, before);
  Mat33_Transpose(before, beforeT);
  Mat33_Multiply(beforeT, now, r);
}

// Where a point riding the vehicle goes in this step.
void CarryPoint(const Vehicle* v, const Mat33 r, const float* point, float* out) {
  // The offset is taken from the old origin and added to the new one. If the origin goes from
  // (100, 0, 0) to (110, 0, 0) while yaw goes from 0 to 90, a point at (120, 0, 0) has the offset
  // (20, 0, 0), turned (0, 20, 0), and lands at (110, 20, 0).
  float rel[3], turned[3];
  Vec3_Sub(point, v->prevOrigin, rel);
  Mat33_TransposeTransformVector(rel, r, turned);
  Vec3_Add(v->origin, turned, out);
}

// The turn is applied to the whole axis matrix, because pitch, yaw and roll can't simply be added
// once something is tilted.
void CarryAngles(const Mat33 r, const float* angles, float* out) {
  Mat33 axis, turned;
  Math_AnglesToAxis(angles, axis);
  Mat33_Multiply(axis, r, turned);
  Math_AxisToAngles(turned, out);
}

// Where an entity riding the vehicle is taken by this step, and the step's turn r.
void CarriedPose(const Vehicle* v, const GameEntity* e, Mat33 r, float* origin, float* angles) {
  StepRotation(v, r);
  CarryPoint(v, r, e->currentOrigin, origin);
  CarryAngles(r, e->currentAngles, angles);
}

// The query has a single radius, taken from half[0]; half[1] is not read. Callers therefore square
// the box with G_SquareBox first.
bool BoxTouchesVehicle(const float* origin, const Bounds& box, const GameEntity* vehicleEnt) {
  SvTouchQuery q;
  for (int i = 0; i < 3; i++) q.origin[i] = origin[i] + box.centre[i];
  q.radius = box.half[0];
  q.halfHeight = box.half[2];
  return SV_BoundsTouchEntity(&q, vehicleEnt);
}

// Players and agents go by the mover push; this places every other kind.
void SetPlacement(GameEntity* other, const float* origin, const float* angles, const Mat33 r, bool missile) {
  // The trajectory bases are written together with the current values, since a later evaluation of
  // the trajectory starts from trBase and would put the entity back.
  Vec3_Copy(origin, other->currentOrigin);
  Vec3_Copy(origin, other->s.pos.trBase);
  Vec3_Copy(angles, other->currentAngles);
  Vec3_Copy(angles, other->s.apos.trBase);
  if (missile) {
    float turned[3];
    Mat33_TransposeTransformVector(other->s.pos.trDelta, r, turned);
    Vec3_Copy(turned, other->s.pos.trDelta);
  }
}

}  // namespace

bool VEH_RejectDamage(const GameEntity* ent, uint32_t mod, uint32_t damageFlags, WeaponValue weapon, bool alt) {
  const VehicleDef* def = VEH_GetDef(ent->vehicle);
  switch (mod) {
    case MOD_PISTOL_BULLET:
    case MOD_RIFLE_BULLET:
      // Penetrating fire has a switch of its own: with bulletDamage off and
      // penetratingBulletDamage on, flags of 2 get through while flags of 0 are rejected.
      return !def->bulletDamage && !((damageFlags & DAMAGE_PENETRATING) && def->penetratingBulletDamage);
    case MOD_EXPLOSIVE_BULLET:
    case MOD_EXPLOSIVE:
      return false;
    case MOD_GRENADE:
    case MOD_GRENADE_SPLASH:
      if (BG_GetWeaponProjectileExplosionType(weapon, alt) == EXPLOSION_SPECIAL_GRENADE) {
        return !def->specialGrenadeDamage;
      }
      return !def->grenadeDamage;
    case MOD_PROJECTILE:
      return !def->projectileDamage;
    case MOD_PROJECTILE_SPLASH:
      return !def->projectileSplashDamage;
    default:
      return true;  // 0, melee to trigger hurt, and past the explosive
  }
}

// Health isn't changed here: an accepted hit is handed to the game type's script callback, and
// VEH_FinishDamage does the subtracting.
void VEH_DamageCallback(GameEntity* ent, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                        const float* point, int damage, uint32_t damageFlags, uint32_t mod, WeaponValue weapon,
                        bool alt, uint32_t hitLoc, int number, int index, uint32_t name) {
  if (!ent->vehicle || VEH_RejectDamage(ent, mod, damageFlags, weapon, alt)) return;
  // Tested before the first push, so no arguments are left on the script stack without a call to
  // take them.
  if (!GScr_HasGameTypeCallback(GSCR_CB_VEHICLE_DAMAGE)) return;
  static const float kZero[3] = {0.0f, 0.0f, 0.0f};
  float unit[3] = {0.0f, 0.0f, 0.0f};
  if (dir) Vec3NormalizeTo(dir, unit);
  // Last value first.
  if (name) {
    Scr_AddConstString(name);
  } else {
    Scr_AddString("");
  }
  Scr_AddInt(index);
  Scr_AddInt(number);
  Scr_AddConstString(G_HitLocationName(hitLoc < HITLOC_NUM ? hitLoc : HITLOC_NONE));
  Scr_AddVector(unit);
  Scr_AddVector(point ? point : kZero);
  Scr_PushWeaponName(weapon, alt, true);
  Scr_AddConstString(G_MeansOfDeathName(mod));
  Scr_AddInt(static_cast<int32_t>(damageFlags));
  Scr_AddInt(std::max(damage, 1));
  Scr_PushEntity(attacker ? attacker : World());
  Scr_PushEntity(inflictor ? inflictor : World());
  // The 12 must match the number of values pushed above, from name to inflictor.
  GScr_RunGameTypeCallback(GSCR_CB_VEHICLE_DAMAGE, ent->s.number, 12);
}

// Health still above zero after the damage notify leads to the pain handler, otherwise to the
// death notify and the die handler. With health 100, damage 30 leaves 70 and ends in pain; damage
// 150 leaves -50 and ends in death.
void VEH_FinishDamage(GameEntity* ent, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                      const float* point, int damage, uint32_t damageFlags, uint32_t mod, WeaponValue weapon,
                      bool alt, uint32_t hitLoc, uint32_t partName) {
  // Scripts woken by the notifies may free the entity. The mark tells after each of them whether
  // ent is still the same entity.
  const GEntityMark mark = G_MarkEntity(ent);
  // In 64 bits: a script's damage near the integer limit on a health already below zero.
  ent->health = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t{ent->health} - damage));
  G_NotifyDamage("damage", ent, attacker, dir, point, damage, mod, damageFlags, 0, partName, weapon, alt);
  if (!G_MarkedEntityAlive(mark)) return;
  if (ent->health > 0) {
    G_RunPainHandler(ent, attacker, damage, point, mod, dir, weapon, alt);
    return;
  }
  if (ent->health < G_HEALTH_FLOOR) ent->health = G_HEALTH_FLOOR;
  if (Scr_IsSystemActive()) {
    Scr_PushWeaponName(weapon, alt, true);
    Scr_AddConstString(G_MeansOfDeathName(mod));
    Scr_PushEntityOrUndefined(attacker);
    G_NotifyEntityByName(ent, "death", 3);
    if (!G_MarkedEntityAlive(mark)) return;
  }
  const EntityCallbackSet* row = &G_GetEntityHandlers()[ent->handlerId % ENTITY_HANDLER_COUNT];
  if (row->die) {
    float unit[3] = {0.0f, 0.0f, 0.0f};
    if (dir) Vec3NormalizeTo(dir, unit);
    row->die(ent, inflictor, attacker, damage, mod, weapon, alt, unit, hitLoc, 0);
  }
}

namespace {

// Grenades and projectiles rock the body from where they came.
void ShakeFromBlast(GameEntity* ent, const float* dir, WeaponValue weapon, bool alt) {
  if (BG_GetWeaponIndex(weapon) == 0) return;
  const uint32_t type = BG_GetWeaponType(weapon, alt);
  if (type == WEAPTYPE_GRENADE || type == WEAPTYPE_PROJECTILE) VEH_BodyShake(ent, dir, 1.0f, 0.0f, 0.0f);
}

}  // namespace

// The pain arguments carry no direction or weapon as used here, so both come from the record of
// the latest damage.
void VEH_Pain(GameEntity* ent, GameEntity*, int, const float*) {
  if (!ent->vehicle) return;
  float dir[3];
  G_GetLastDamageDirection(dir);
  bool alt = false;
  const WeaponValue weapon = G_GetLastDamageWeapon(&alt);
  ShakeFromBlast(ent, dir, weapon, alt);
}

void VEH_Die(GameEntity* ent, GameEntity*, GameEntity*, int, uint32_t, WeaponValue weapon, bool alt,
             const float* dir, uint32_t, int) {
  Vehicle* v = ent->vehicle;
  if (!v) return;
  if (GameEntity* occupant = VEH_GetOccupant(v)) VEH_UnlinkPlayer(ent, occupant);
  // Unlinking the occupant may free the entity or change its vehicle, so both are tested before
  // the body is shaken.
  if (!ent->inUse || ent->vehicle != v) return;
  ShakeFromBlast(ent, dir, weapon, alt);
}

void VEH_Touch(GameEntity* vehicleEnt, GameEntity* other, int) {
  Vehicle* v = vehicleEnt->vehicle;
  if (!v) return;
  const uint32_t type = other->s.eType;
  if (type != ET_PLAYER && type != ET_SCRIPTMOVER && type != ET_AGENT) return;
  if (!other->takeDamage || HasParentLink(other)) return;
  const VehicleDef* def = VEH_GetDef(v);
  // A definition without touch damage turns off the fixed crush below as well.
  if (def->touchDamage <= 0.0f) return;
  float moved[3];
  Vec3_Sub(v->origin, v->prevOrigin, moved);
  // Both tests are needed: a blocked vehicle can have velocity without having moved, and one that
  // was placed elsewhere can have moved without velocity.
  if (Vec3_Length(moved) < 0.001f || Vec3_Length(v->vel) < 0.001f) return;
  if (type == ET_SCRIPTMOVER) {
    Crush(other, vehicleEnt, VEH_CRUSH_DAMAGE);
    return;
  }
  const PlayerState* ps = G_GetClientOrAgentState(other);
  const int ground = ps ? ps->groundEntityNum : other->groundEntityNum;
  if (ground == vehicleEnt->s.number || ground == ENTITYNUM_NONE) return;
  if (other->client && ps && (ps->moveFlags & PMF_PRONE)) {
    Crush(other, vehicleEnt, VEH_CRUSH_DAMAGE);
    return;
  }
  // The height difference is dropped here, but the velocity direction u keeps its vertical part.
  // For a vehicle falling steeply c is therefore small even when the victim stands straight ahead.
  float d[3] = {other->currentOrigin[0] - v->origin[0], other->currentOrigin[1] - v->origin[1], 0.0f};
  Vec3NormalizeTo(d, d);
  float u[3];
  UnitVelocity(v, u);
  const float c = d[0] * u[0] + d[1] * u[1];
  if (c < VEH_TOUCH_MIN_DOT) return;
  const float full = def->touchDamageFullSpeed > 0.0f ? std::min(v->speed / def->touchDamageFullSpeed, 1.0f) : 1.0f;
  // The angle factor runs from 0 at the minimum dot to 1 straight ahead. With touchDamage 80, a
  // full speed of 400 and a speed of 200, a victim straight ahead takes 0.5 * 1 * 80 = 40.
  const float amount = full * (c - VEH_TOUCH_MIN_DOT) / (1.0f - VEH_TOUCH_MIN_DOT) * def->touchDamage;
  const int damage = static_cast<int>(std::trunc(amount));
  if (damage < 1) return;
  Crush(other, vehicleEnt, damage);
}

void VEH_CarryMissile(GameEntity* vehicleEnt, GameEntity* missile) {
  Mat33 r;
  float origin[3], angles[3];
  CarriedPose(vehicleEnt->vehicle, missile, r, origin, angles);
  SetPlacement(missile, origin, angles, r, false);
}

// Returns false when the entity could not be brought clear of the vehicle; its position is then
// unchanged and VEH_PushEntity may crush it. Clients and agents just get the push recorded and
// count as moved.
bool VEH_MoveEntityWith(GameEntity* other, GameEntity* vehicleEnt, const float* moveDelta, const float* angleDelta) {
  if (other->client || other->agent) {
    G_RecordMoverPush(other, vehicleEnt, moveDelta, angleDelta);
    return true;
  }
  Mat33 r;
  float target[3], angles[3];
  CarriedPose(vehicleEnt->vehicle, other, r, target, angles);
  const Bounds box = G_SquareBox(other->box);
  const uint32_t mask = other->clipmask ? other->clipmask : VEH_DEFAULT_PUSH_MASK;
  const bool missile = other->s.eType == ET_MISSILE;
  GameEntity* owner = missile ? EntHandle_GetEnt(&other->owner) : nullptr;
  const bool ownerLinked = owner && owner->linked;
  // The owner is taken out of the world so that the traces don't stop on it. An early return
  // between here and the relinking would leave it unlinked.
  if (ownerLinked) SV_UnlinkEntity(owner);
  // Nor does the box stop on itself.
  const bool selfLinked = other->linked != 0;
  if (selfLinked) SV_UnlinkEntity(other);
  float at[3];
  Vec3_Copy(other->currentOrigin, at);
  bool moved = false;
  // Each round tries the way to the target, then climbs one step if the box still touches the
  // vehicle. Running out of rounds leaves moved false.
  for (int round = 0; round < VEH_PUSH_STEP_UPS && !moved; round++) {
    TraceResult tr;
    G_TraceBox(&tr, at, target, &box, vehicleEnt->s.number, mask);
    for (int i = 0; i < 3; i++) at[i] += (target[i] - at[i]) * tr.fraction;
    // Stopping short is good enough once the box no longer touches the vehicle: an obstacle may
    // hold the entity back while the vehicle passes.
    if (tr.fraction == 1.0f || !BoxTouchesVehicle(at, box, vehicleEnt)) {
      moved = true;
      break;
    }
    float up[3] = {at[0], at[1], at[2] + VEH_PUSH_STEP_HEIGHT};
    G_TraceBox(&tr, at, up, &box, vehicleEnt->s.number, mask);
    if (tr.fraction == 0.0f) break;
    // The goal climbs with it: a goal left below would lead the next trace back into the obstacle.
    at[2] += VEH_PUSH_STEP_HEIGHT * tr.fraction;
    target[2] += VEH_PUSH_STEP_HEIGHT * tr.fraction;
  }
  if (ownerLinked) SV_LinkEntity(owner);
  // Placed before relinking, because linking files the entity in the world by its current
  // position.
  if (moved) SetPlacement(other, at, angles, r, missile);
  if (selfLinked) SV_LinkEntity(other);
  return moved;
}

void VEH_PushEntity(GameEntity* vehicleEnt, GameEntity* other, const float* moveDelta, const float* angleDelta) {
  if (!vehicleEnt->contents || HasParentLink(other)) return;
  if (Vec3_LengthSquared(moveDelta) < MOVE_EPSILON_SQ && Vec3_LengthSquared(angleDelta) < MOVE_EPSILON_SQ) return;
  if (other->s.eType == ET_MISSILE && other->groundEntityNum == vehicleEnt->s.number) {
    const WeaponDef* wd = BG_GetWeaponIndex(other->s.weapon) ? BG_GetWeaponDef(BG_GetWeaponIndex(other->s.weapon))
                                                             : nullptr;
    const uint32_t kind = wd ? wd->weapType : 0;
    // Missiles of these types resting on the vehicle are carried without a trace, so they can't
    // end in the crush below.
    if (kind == 1 || kind == 2 || kind == 5) {
      VEH_CarryMissile(vehicleEnt, other);
      return;
    }
  }
  if (!VEH_MoveEntityWith(other, vehicleEnt, moveDelta, angleDelta) && other->takeDamage) {
    Crush(other, vehicleEnt, VEH_CRUSH_DAMAGE);
  }
}

// Gathers what the vehicle may have met in this step. Riders are pushed at once; the rest get the
// touch notifies, their touch handler and the touch damage, in that order.
void VEH_TouchEntities(Vehicle* v) {
  GameEntity* vehicleEnt = v->ent;
  if (!(vehicleEnt->contents & VEH_COLLMAP_CONTENTS)) return;
  float moveDelta[3], angleDelta[3];
  Vec3_Sub(v->origin, v->prevOrigin, moveDelta);
  for (int i = 0; i < 3; i++) angleDelta[i] = Math_AngleDelta(v->angles[i], v->prevAngles[i]);
  const Bounds& b = vehicleEnt->box;
  // The length of ext is a radius around the origin that holds the box at any rotation. With
  // centre (0, 0, 30) and half sizes (100, 50, 30), ext is (100, 50, 60) and reach about 127.
  const float ext[3] = {std::fabs(b.centre[0]) + b.half[0], std::fabs(b.centre[1]) + b.half[1],
                        std::fabs(b.centre[2]) + b.half[2]};
  const float reach = Vec3_Length(ext);
  Bounds area;
  for (int i = 0; i < 3; i++) {
    // The area spans the whole step, centred halfway and widened by half the travel, so a fast
    // vehicle doesn't skip what lay between.
    area.centre[i] = v->prevOrigin[i] + moveDelta[i] * 0.5f;
    area.half[i] = std::fabs(moveDelta[i] * 0.5f) + reach;
  }
  static uint16_t list[VEH_MAX_TOUCHED];
  int count = CM_AreaEntities(&area, list, VEH_MAX_TOUCHED, VEH_TOUCH_MASK);
  GameEntity* ents = G_GetEntities();
  // Players standing on movers are found through their player state, wherever their boxes lie.
  for (int i = 0; i < MAX_GAME_CLIENTS && count < VEH_MAX_TOUCHED; i++) {
    const GameEntity* p = &ents[i];
    if (!p->inUse || !p->client) continue;
    const int ground = p->client->ps.groundEntityNum;
    if (!G_IsMoverNumber(ground)) continue;
    if (std::find(list, list + count, static_cast<uint16_t>(i)) == list + count) list[count++] = static_cast<uint16_t>(i);
  }
  const GEntityMark self = G_MarkEntity(vehicleEnt);
  for (int n = 0; n < count; n++) {
    // The scripts and handlers run below can free the vehicle. The continues after them rely on
    // this test to end the loop.
    if (!G_MarkedEntityAlive(self) || !vehicleEnt->vehicle) return;
    GameEntity* other = &ents[list[n]];
    if (other == vehicleEnt || !other->inUse || LinkedTo(other, vehicleEnt)) continue;
    const uint32_t type = other->s.eType;
    if (type != ET_PLAYER && type != ET_MISSILE && type != ET_SCRIPTMOVER && type != ET_AGENT) continue;
    const bool onVehicle = other->groundEntityNum == vehicleEnt->s.number ||
                           (other->client && other->client->ps.groundEntityNum == vehicleEnt->s.number);
    if (onVehicle) {
      VEH_PushEntity(vehicleEnt, other, moveDelta, angleDelta);
      continue;
    }
    Bounds box;
    // absBounds is already in world space, so its query origin stays zero; the model bounds are
    // relative to the entity and need its origin.
    float origin[3] = {0.0f, 0.0f, 0.0f};
    if (other->classname == scr_const.script_model) {
      if (!other->modelIndex) continue;
      float r[5];
      SV_GetEntityModelBounds(other, r);
      box = {{0.0f, 0.0f, 0.0f}, {r[2], r[3], r[4]}};
      Vec3_Copy(other->currentOrigin, origin);
    } else {
      box = other->absBounds;
    }
    const Bounds touch = G_SquareBox(box);
    if (!BoxTouchesVehicle(origin, touch, vehicleEnt)) continue;
    const GEntityMark mark = G_MarkEntity(other);
    if (Scr_IsSystemActive()) {
      Scr_PushEntity(vehicleEnt);
      Scr_NotifyEntity(other, scr_const.touch, 1);
      if (!G_MarkedEntityAlive(self) || !G_MarkedEntityAlive(mark)) continue;
      Scr_PushEntity(other);
      Scr_NotifyEntity(vehicleEnt, scr_const.touch, 1);
      if (!G_MarkedEntityAlive(self) || !G_MarkedEntityAlive(mark)) continue;
    }
    const EntityCallbackSet* row = &G_GetEntityHandlers()[other->handlerId % ENTITY_HANDLER_COUNT];
    if (row->touch) row->touch(other, vehicleEnt, 1);
    if (!G_MarkedEntityAlive(self) || !G_MarkedEntityAlive(mark) || !vehicleEnt->vehicle) continue;
    VEH_Touch(vehicleEnt, other, 1);
    if (!G_MarkedEntityAlive(self) || !G_MarkedEntityAlive(mark) || !vehicleEnt->vehicle) continue;
    // Missiles and script movers that don't ride the vehicle stop at the touch; players and agents
    // are also pushed.
    if (v->spawned && (type == ET_PLAYER || type == ET_AGENT)) VEH_PushEntity(vehicleEnt, other, moveDelta, angleDelta);
  }
}

// The first vehicle in slot order able to stop the missile does so, and true means the missile has
// been detonated here.
bool VEH_InterceptMissile(GameEntity* missile, const float* prevPos, const float* newPos) {
  const int now = G_GetLevel()->time;
  const float* start = G_GetMissileState(missile)->launchOrigin;
  for (Vehicle& v : g_vehicles) {
    GameEntity* ent = v.ent;
    if (!ent) continue;
    const VehicleDef* def = VEH_GetDef(&v);
    if (!def->interceptEnabled || v.interceptsLeft <= 0 || now < v.nextInterceptTime) continue;
    const float* c = ent->currentOrigin;
    // A missile launched from within interceptRange of this vehicle is let through by it.
    if (Vec3_DistanceSquared(start, c) < def->interceptRange * def->interceptRange) continue;
    if (Vec3_DistanceSquared(newPos, c) > def->interceptRadius * def->interceptRadius) continue;
    float at[3];
    Vec3_Copy(newPos, at);
    float s[3], f[3];
    Vec3_Sub(newPos, prevPos, s);
    Vec3_Sub(prevPos, c, f);
    const float a = Vec3_LengthSquared(s);
    if (a > 0.01f) {
      // |prevPos + t s - c| = radius: the smaller root is where the step enters the sphere.
      const float b = 2.0f * Vec3_Dot(f, s);
      const float k = Vec3_LengthSquared(f) - def->interceptRadius * def->interceptRadius;
      const float disc = b * b - 4.0f * a * k;
      if (disc >= 0.0f) {
        // With radius 100 around the origin and a step from (200, 0, 0) to (50, 0, 0): a = 22500,
        // b = -60000, k = 30000, disc = 9e8, so t = 30000 / 45000 = 2/3 and the blast is at (100,
        // 0, 0).
        const float t = (-b - std::sqrt(disc)) / (2.0f * a);
        Vec3_MA(prevPos, t, s, at);
      }
    }
    float dir[3];
    Vec3_Sub(at, c, dir);
    Vec3NormalizeTo(dir, dir);
    // Spent before the detonation, so code run by the blast already sees the lower count and the
    // new waiting time.
    v.interceptsLeft -= 1;
    v.nextInterceptTime = now + static_cast<int>(def->interceptInterval * 1000.0f);
    G_SetEntityOrigin(missile, at);
    G_DetonateMissile(missile, 0, dir, nullptr);
    return true;
  }
  return false;
}

void VEH_CheckFlightCollision(Vehicle* v) {
  GameEntity* ent = v->ent;
  if (!Scr_IsSystemActive()) return;
  if (v->origin[0] == v->prevOrigin[0] && v->origin[1] == v->prevOrigin[1] && v->origin[2] == v->prevOrigin[2]) {
    return;
  }
  Bounds box = ent->box;
  const float h = std::max(box.half[0], box.half[1]);
  box.half[0] = box.half[1] = h;
  // With half sizes (100, 60, 40) and centre height 40 the bottom is at 0; the half height becomes
  // 100 and the centre moves up to 100.
  if (h > box.half[2]) {
    // Grown upward: the bottom stays where it was.
    const float bottom = box.centre[2] - box.half[2];
    box.half[2] = h;
    box.centre[2] = bottom + h;
  }
  TraceResult tr;
  G_TraceBox(&tr, v->prevOrigin, v->origin, &box, ent->s.number, VEH_FLIGHT_MASK);
  if (tr.fraction >= 1.0f || Trace_GetEntityHitId(&tr) != ENTITYNUM_WORLD) return;
  Scr_AddVector(tr.normal);
  Scr_NotifyEntity(ent, scr_const.script_vehicle_collision, 1);
}
