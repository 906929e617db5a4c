// What the vehicles code adds around a physics vehicle: the boat bounce after each sub-step, the
// contact callback of the server physics world, and the pushes of explosions and damage. Server
// thread only.
#include <algorithm>
#include <cmath>

#include "bgame/weapons/bg_weapon_rules.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"
#include "script/scr_vm.h"
#include "vehicles/veh_damage.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_physics.h"
#include "vehicles/veh_record.h"

namespace {

// Impulses reach a physics vehicle here by three routes: its own bounce, a contact reported by the
// physics world, and a push from a blast or damage. A contact is first resolved into two sides,
// which may already wake scripts, then passed to one vehicle, and only a hard enough one goes on
// to the impact handling. Blast and damage pushes share the preset's push scale and the same dvar,
// and skip held vehicles. Speeds are handed to scripts in miles per hour, while the physics side
// works in inches per second.
constexpr float VEH_MPH = 17.6f;  // inches per second in a mile per hour
constexpr float VEH_STEEP_NORMAL_Z = 0.707f;
constexpr float VEH_BOUNCE_LEVER = 0.75f;  // share of the length ahead of the centre
constexpr float VEH_EXPLOSION_RAISE = 24.0f;
constexpr float VEH_MIN_PUSH_LENGTH = 0.01f;

float ImpactScale(const Vehicle* v) { return VEH_GetDef(v)->physics.preset->mass; }
float ImpulseScale(const Vehicle* v) { return VEH_GetDef(v)->physics.preset->explosionPushScale; }

bool TakesImpulses(const Vehicle* v) { return v->physVehicle && !PhysVehicle_IsHeld(v->physVehicle); }

// A contact side: the entity of the body, and its vehicle when it has a physics vehicle.
struct ContactSide {
  GameEntity* ent;
  Vehicle* vehicle;
};

// Resolves a body to its entity. A body without a physics vehicle gets its impact sound and the
// physics_impact notify here; one with a physics vehicle returns before that and is handled by the
// caller. Both pointers stay null when the body has no entity in use.
ContactSide Side(wqBodyHandle body, const float* point, const float* normal, int surface) {
  ContactSide side = {nullptr, nullptr};
  const int num = G_GetEntityNumForPhysBody(PHYS_WORLD_SERVER, body);
  if (num < 0 || num >= MAX_GENTITIES) return side;
  GameEntity* ent = G_GetEntityByNumber(num);
  if (!ent->inUse) return side;
  side.ent = ent;
  if (ent->vehicle && ent->vehicle->physVehicle) {
    side.vehicle = ent->vehicle;
    return side;
  }
  float velocity[3];
  Phys_ObjGetLinearVelocity(PHYS_WORLD_SERVER, body, velocity);
  for (float& c : velocity) c /= VEH_MPH;
  G_PhysicsImpactSound(point, ent, std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] +
                                             velocity[2] * velocity[2]),
                       0);
  const char* name = surface > 0 ? Com_GetSurfaceTypeName(surface) : nullptr;
  Scr_AddString(name ? name : "none");
  Scr_AddVector(velocity);
  Scr_AddVector(normal);
  Scr_AddVector(point);
  Scr_NotifyEntity(ent, scr_const.physics_impact, 4);
  return side;
}

int EntityNum(const ContactSide& side) { return side.ent ? side.ent->s.number : -1; }

// The impact of one vehicle side; false when its contact was from above or below and nothing
// more happens.
bool TakeImpact(Vehicle* v, const float* normal, float impulse, bool flag) {
  const float scale = ImpactScale(v);
  // Impulse over mass is a change of speed. The largest value is kept, so a weaker later contact
  // cannot hide a harder one, and a zero mass is left out of the division.
  if (scale != 0.0f) v->impactRatio = std::max(v->impactRatio, impulse / scale);
  // 0.707 is the cosine of 45 degrees: a normal closer to vertical than that counts as ground or
  // roof. The ratio above has been recorded by then.
  if (std::fabs(normal[2]) > VEH_STEEP_NORMAL_Z) return false;
  const uint32_t s = v->driveState;
  const bool launchable = s == VEH_DRIVE_NONE || s == VEH_DRIVE_HOLD || s == VEH_DRIVE_GOAL || s == VEH_DRIVE_PLAYER;
  // A script-held vehicle is neither launched nor told of the collision.
  if (launchable && !(flag && s == VEH_DRIVE_PLAYER) && !PhysVehicle_IsHeld(v->physVehicle) &&
      impulse >= VEH_GetDef(v)->collisionLaunchImpulse) {
    PhysVehicle_OnCollision(v->physVehicle, normal);
  }
  return true;
}

}  // namespace

// f is the height the bounce must build up to. It grows with speed and shrinks with steering: half
// of full speed and half of the steer scale give 0.5 * 0.5 = 0.25 of the drawn threshold. The
// accumulator climbs towards f over several sub-steps and pushes the bow up each time; once it is
// no longer below f, the bounce ends, scripts are told its size and a new threshold is drawn.
void VEH_PostPhysicsStep(Vehicle* v, float dt) {
  const VehicleDef* def = VEH_GetDef(v);
  PhysVehicle* pv = v->physVehicle;
  if (def->type != VEH_TYPE_BOAT || !pv) return;
  float f = def->bounceFullSpeed != 0.0f ? std::min(v->speed / def->bounceFullSpeed, 1.0f) : 1.0f;
  if (def->bounceSteerScale > 0.0f) {
    f *= 1.0f - std::min(std::fabs(v->physControls.steer) / def->bounceSteerScale, 1.0f);
  }
  f *= v->bounceThreshold;
  // A bounce does not start in the air; one under way runs on.
  if (f > v->bounceAccum && !(v->bounceAccum == 0.0f && PhysVehicle_ContactFlagsClear(pv))) {
    // The random factor lies around 1 by up to a fifth either way, so equal conditions do not give
    // equal bounces.
    v->bounceAccum += f * def->bounceRate * (1.0f + 0.2f * G_RandomFloatSigned()) * dt;
    float centre[3], forward[3];
    PhysVehicle_GetPivotWorld(pv, centre);
    PhysVehicle_GetForward(pv, forward);
    const float lever = PhysVehicle_GetWheelbase(pv) * VEH_BOUNCE_LEVER;
    const float point[3] = {centre[0] + forward[0] * lever, centre[1] + forward[1] * lever,
                            centre[2] + forward[2] * lever};
    // The push is the whole accumulated value, not this sub-step's share, so it strengthens while
    // the bounce builds.
    const float up[3] = {0.0f, 0.0f, v->bounceAccum};
    PhysVehicle_ApplyImpulse(pv, up, point);
    return;
  }
  if (v->bounceAccum != 0.0f) {
    Scr_AddFloat(v->bounceAccum / VEH_MPH);
    Scr_NotifyEntity(v->ent, scr_const.veh_boatbounce, 1);
    if (!v->ent) return;  // the notify freed it
  }
  v->bounceAccum = 0.0f;
  v->bounceThreshold = def->bounceThresholdMin + G_RandomFloat() * (def->bounceThresholdMax - def->bounceThresholdMin);
}

void VEH_PhysicsContact(wqBodyHandle bodyB, wqBodyHandle bodyA, const float* point, const float* normal, float impulse,
                        float secondImpulse, bool flag, int surface) {
  const ContactSide a = Side(bodyA, point, normal, surface);
  const ContactSide b = Side(bodyB, point, normal, surface);
  // A script that heard the impact may have freed a side's vehicle.
  const bool hasA = a.vehicle && a.vehicle->ent == a.ent && a.ent->inUse;
  // Tested only after both sides are resolved, since the notify for one side can free the vehicle
  // of the other.
  const bool hasB = b.vehicle && b.vehicle->ent == b.ent && b.ent->inUse;
  if (hasA) {
    // One report per contact: when both sides are vehicles, side A gets it with B's entity number,
    // which is -1 if B has no entity.
    PhysVehicle_OnContact(a.vehicle->physVehicle, EntityNum(b), point, normal, impulse, secondImpulse, surface);
  } else if (hasB) {
    PhysVehicle_OnContact(b.vehicle->physVehicle, EntityNum(a), point, normal, impulse, secondImpulse, surface);
  }
  // The dvar is scaled by VEH_MPH before the comparison. Weaker contacts have been reported above
  // but cause no impact.
  if (impulse < Dvar_GetFloatByHash(PHYS_DVAR_VEHICLE_COLLISION_IMPULSE) * VEH_MPH) return;
  // A steep normal on side A ends the contact for B as well, as both share the same normal. The
  // pointers are tested again because the calls in between may have changed them.
  if (hasA && a.vehicle->physVehicle && !TakeImpact(a.vehicle, normal, impulse, flag)) return;
  if (hasB && b.vehicle->physVehicle && b.vehicle->ent) TakeImpact(b.vehicle, normal, impulse, flag);
}

void VEH_InstallContactCallback() { Phys_SetContactCallback(PHYS_WORLD_SERVER, VEH_PhysicsContact); }

// Pushes each physics vehicle whose bounds reach into the outer radius. With dirOverride the given
// vector is used as it is, without normalising or falloff; otherwise the push points from the
// blast to the vehicle.
void VEH_RadiusPhysicsImpulse(const float* origin, float inner, float outer, bool flat, float scale,
                              const float* dirOverride) {
  const float explosion = Dvar_GetFloatByHash(PHYS_DVAR_VEHICLE_EXPLOSION_IMPULSE);
  for (Vehicle& v : g_vehicles) {
    GameEntity* ent = v.ent;
    if (!ent || !v.physVehicle) continue;
    float x = 0.0f;
    for (int i = 0; i < 3; i++) {
      // Distance to the bounding box, not to its centre: 100 units off on an axis with a half size
      // of 30 counts as 70, and inside the box it is 0. x stays squared until the falloff needs
      // the root.
      const float excess = std::max(std::fabs(origin[i] - ent->absBounds.centre[i]) - ent->absBounds.half[i], 0.0f);
      x += excess * excess;
    }
    if (x >= outer * outer) continue;
    float dir[3];
    float f = 1.0f;
    if (dirOverride) {
      for (int i = 0; i < 3; i++) dir[i] = dirOverride[i];
    } else {
      // Full strength up to inner, then linear to zero at outer: inner 100, outer 300 and distance
      // 200 give 0.5. With equal radii this division is not reached, because x is already below
      // the outer square.
      if (x > inner * inner) f = (outer - std::sqrt(x)) / (outer - inner);
      for (int i = 0; i < 3; i++) dir[i] = ent->currentOrigin[i] - origin[i];
      dir[2] = flat ? 0.0f : dir[2] + VEH_EXPLOSION_RAISE;
      const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      // A blast at the vehicle's own origin has no direction, so it pushes along +x instead of
      // dividing by nearly zero.
      if (length < VEH_MIN_PUSH_LENGTH) {
        dir[0] = 1.0f;
        dir[1] = dir[2] = 0.0f;
      } else {
        for (float& c : dir) c /= length;
      }
    }
    if (!TakesImpulses(&v)) continue;
    const float strength = f * scale * ImpulseScale(&v) * explosion;
    float push[3] = {dir[0] * strength, dir[1] * strength, dir[2] * strength};
    float centre[3];
    // Applied at the pivot, whereas VEH_ApplyDamageImpulse pushes at the point hit.
    PhysVehicle_GetPivotWorld(v.physVehicle, centre);
    PhysVehicle_ApplyImpulse(v.physVehicle, push, centre);
  }
}

void VEH_ApplyDamageImpulse(GameEntity* vehicle, const float* point, const float* dir, uint32_t meansOfDeath,
                            float strength) {
  Vehicle* v = vehicle ? vehicle->vehicle : nullptr;
  if (!v || !TakesImpulses(v)) return;
  // The range test relies on the order of the MOD_ values: whatever is placed between these two
  // also pushes.
  const bool pushes = (meansOfDeath >= MOD_EXPLOSIVE_BULLET && meansOfDeath <= MOD_PROJECTILE_SPLASH) ||
                      meansOfDeath == MOD_EXPLOSIVE;
  if (!pushes) return;
  // dir is not normalised here, so its length scales the push.
  const float s = strength * ImpulseScale(v) * Dvar_GetFloatByHash(PHYS_DVAR_VEHICLE_EXPLOSION_IMPULSE);
  float push[3] = {dir[0] * s, dir[1] * s, dir[2] * s};
  PhysVehicle_ApplyImpulse(v->physVehicle, push, point);
}
