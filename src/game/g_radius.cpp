/*
 * Spreads blasts and flashes over the entities around a point. Both gather candidates through
 * GatherAround into the one list in s_radius, then narrow them by distance and visibility, since
 * the gathered box is wider than the radius. A blast damages the targets that pass, pushes
 * vehicles and then goes on to glass and scriptables; a flash only notifies the target's script
 * with its strength. G_SetRadiusDamagePlayerExemption sets a switch that stays until changed and
 * spares clients from blasts, not from flashes.
 */
#include "game/g_radius.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/cm_area.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_ai_events.h"
#include "game/g_combat.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_glass.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_riotshield.h"
#include "game/g_scriptable.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "script/scr_vm.h"
#include "vehicles/veh_damage.h"

namespace {

constexpr float kSqrt2 = 1.4142135f;
constexpr uint32_t kAllContents = 0xFFFFFFFFu;
constexpr float kPushMinLength = 0.001f;

struct RadiusGlobals {
  bool playerExemption;
  uint16_t list[G_RADIUS_MAX_ENTITIES];
};
RadiusGlobals s_radius;

int GatherAround(const float* origin, float r) {
  Bounds box;
  for (int i = 0; i < 3; i++) {
    box.centre[i] = origin[i];
    // For a radius of 100 the half size is about 141, so the box holds the whole sphere and also
    // corners that the callers must reject by distance.
    box.half[i] = r * kSqrt2;
  }
  return CM_AreaEntities(&box, s_radius.list, G_RADIUS_MAX_ENTITIES, kAllContents);
}

// Per axis the part of the point outside the entity's linked box.
float BoxDistanceSquared(const float* point, const GameEntity* ent) {
  // A point inside the box gives 0. With a box from 10 to 20 on one axis, 7 adds 9 and so does 23.
  float sum = 0.0f;
  for (int i = 0; i < 3; i++) {
    const float lo = ent->absBounds.centre[i] - ent->absBounds.half[i];
    const float hi = ent->absBounds.centre[i] + ent->absBounds.half[i];
    float d = 0.0f;
    if (point[i] < lo) {
      d = lo - point[i];
    } else if (point[i] > hi) {
      d = point[i] - hi;
    }
    sum += d * d;
  }
  return sum;
}

float OriginDistanceSquared(const float* point, const GameEntity* ent) {
  float sum = 0.0f;
  for (int i = 0; i < 3; i++) {
    const float d = ent->currentOrigin[i] - point[i];
    sum += d * d;
  }
  return sum;
}

bool IsScriptMoverWithScriptable(const GameEntity* ent) {
  int index = 0;
  return ent->s.eType == ET_SCRIPTMOVER && G_GetScriptableIndex(ent, &index);
}

const char* TeamName(int team) {
  switch (team) {
    case 0:
      return "free";
    case 1:
      return "axis";
    case 2:
      return "allies";
    case 3:
      return "spectator";
    default:
      return nullptr;
  }
}

}  // namespace

float G_EntityDistanceSquared(const float* point, const GameEntity* ent) {
  // absBounds describes the linked box, so an unlinked entity is measured from its origin.
  return ent->linked ? BoxDistanceSquared(point, ent) : OriginDistanceSquared(point, ent);
}

// The limit is already squared, and a distance equal to it counts as outside.
bool G_EntityWithinDistance(const float* point, float distanceSq, const GameEntity* ent) {
  return G_EntityDistanceSquared(point, ent) < distanceSq;
}

void G_SetRadiusDamagePlayerExemption(bool on) { s_radius.playerExemption = on; }

void G_ApplyRadiusDamage(const float* origin, GameEntity* inflictor, GameEntity* attacker, float maxDamage,
                         float minDamage, float radius, float coneCos, const float* coneDir, GameEntity* ignore,
                         uint32_t meansOfDeath, WeaponValue weapon, bool alt, uint32_t cover) {
  if (!attacker) return;
  G_RadiusDamageAIEvent(origin, inflictor, attacker);
  // At least 1, so that the falloff below can divide by it.
  const float r = std::max(radius, 1.0f);
  const float rSq = r * r;
  // Targets without a client are out of reach beyond this cap, however large the radius.
  const float nonClientSq = std::min(rSq, G_RADIUS_NONCLIENT_MAX_SQ);
  const int count = GatherAround(origin, r);
  GameEntity* entities = G_GetEntities();
  for (int n = 0; n < count; n++) {
    GameEntity* ent = &entities[s_radius.list[n]];
    if (!ent->inUse || ent == ignore || !ent->takeDamage || (ent->flags & FL_NO_RADIUS_DAMAGE)) continue;
    if (ent->client && s_radius.playerExemption) continue;
    // Left out here; scriptables have their own call after the loop.
    if (IsScriptMoverWithScriptable(ent)) continue;
    const float distSq = G_EntityDistanceSquared(origin, ent);
    if (distSq >= rSq || (!ent->client && distSq >= nonClientSq)) continue;
    const float scale = 1.0f - std::sqrt(distSq) / r;
    // With r 200, damage from 100 down to 20 and a distance of 50, scale is 0.75 and damage 80.
    const float damage = (maxDamage - minDamage) * scale + minDamage;
    float visible =
        G_GetRadiusDamageVisibility(ent, origin, inflictor, coneCos, coneDir, G_RADIUS_VISIBILITY_MASK, cover);
    float shield = 0.0f;
    if (cover) {
      shield = G_GetRiotShieldBlockFraction(ent, origin);
      if (shield > 0.0f) {
        // The event carries the visibility from before the shield's share is taken off. A shield
        // of 0.25 then leaves three quarters of it.
        G_AddShieldSplashEvent(ent, damage, visible);
        visible *= 1.0f - shield;
      }
    }
    if (visible <= 0.0f) continue;
    // The fraction is cut off: 80 at visibility 0.33 gives 26.
    const int amount = static_cast<int>(damage * visible);
    float dir[3];
    for (int i = 0; i < 3; i++) dir[i] = ent->currentOrigin[i] - origin[i];
    // Raises only the direction of the hit and the push; the distance is already measured.
    dir[2] += G_RADIUS_DIR_RAISE;
    const uint16_t number = ent->s.number;
    if (ent->client && shield > 0.0f) {
      G_DamageBehindShield(ent, inflictor, attacker, dir, origin, amount, DFLAGS_RADIUS | DFLAGS_NO_KNOCKBACK |
                           DFLAGS_SHIELD_SPLASH, meansOfDeath, weapon, alt, 0);
    } else {
      G_DamageEntity(ent, inflictor, attacker, dir, origin, amount, DFLAGS_RADIUS | DFLAGS_NO_KNOCKBACK, meansOfDeath,
                     weapon, alt, HITLOC_NONE, 0, 0, 0);
    }
    // The damage may have freed the target: push only what is still the same vehicle.
    if (ent->inUse && ent->s.number == number && ent->vehicle) {
      const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      if (len > kPushMinLength) {
        const float unit[3] = {dir[0] / len, dir[1] / len, dir[2] / len};
        VEH_ApplyDamageImpulse(ent, origin, unit, meansOfDeath, scale);
      }
    }
    // An inflictor or attacker freed on this hit (a script, or an attacker that killed itself)
    // is not handed on as a stale record: the rest of the blast comes from the world.
    if (inflictor && !inflictor->inUse) inflictor = nullptr;
    if (!attacker->inUse) attacker = &entities[ENTITYNUM_WORLD];
  }
  G_GlassRadiusDamage(origin, r, coneCos, coneDir, maxDamage, minDamage);
  G_ScriptableRadiusDamage(inflictor, attacker, weapon, alt, origin, r, maxDamage, minDamage, false);
}

float G_FlashDistance(const float* origin, const GameEntity* ent) {
  const float sq = ent->linkByte == 4 ? BoxDistanceSquared(origin, ent) : OriginDistanceSquared(origin, ent);
  return std::sqrt(sq);
}

void G_FlashRadius(const float* origin, float radius, float innerRadius, GameEntity* owner, GameEntity* missile,
                   int team) {
  (void)missile;
  const float inner = std::max(innerRadius, 1.0f);
  // Never below inner, so the falloff range in G_FlashEntity cannot be negative.
  const float r = std::max(radius, inner);
  const int count = GatherAround(origin, r);
  GameEntity* entities = G_GetEntities();
  for (int n = 0; n < count; n++) {
    GameEntity* ent = &entities[s_radius.list[n]];
    if (ent->inUse) G_FlashEntity(ent, origin, r, inner, owner, team);
  }
}

void G_FlashEntity(GameEntity* ent, const float* origin, float radius, float innerRadius, GameEntity* owner,
                   int team) {
  if (!G_HasClientOrAgent(ent) || !ent->takeDamage || !Scr_IsSystemActive()) return;
  const float d = G_FlashDistance(origin, ent);
  if (d > radius) return;
  if (G_GetRadiusDamageVisibility(ent, origin, owner, -1.0f, nullptr, G_FLASH_VISIBILITY_MASK, 0) <= 0.0f) return;
  // Full strength up to the inner radius, then falling to 0 at the outer one: with 100 and 500, a
  // distance of 300 gives 0.5. When both radii are equal, a distance that got past the check above
  // takes the first branch, so nothing is divided by zero.
  const float distScale = d <= innerRadius ? 1.0f : 1.0f - (d - innerRadius) / (radius - innerRadius);
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  float to[3] = {origin[0] - ps->origin[0], origin[1] - ps->origin[1],
                 origin[2] - (ps->origin[2] + ps->viewHeightCurrent)};
  const float lenSq = to[0] * to[0] + to[1] * to[1] + to[2] * to[2];
  // A flash exactly at the eye leaves the direction at zero, which gives an angleScale of 0.5.
  if (lenSq > 0.0f) {
    const float inv = Math_FastInvSqrt(lenSq);
    for (float& v : to) v *= inv;
  }
  float forward[3];
  Math_AngleVectors(ps->viewAngles, forward, nullptr, nullptr);
  // The dot product of about -1 to 1 is mapped to 0 to 1: facing the flash gives 1, side-on 0.5
  // and facing away 0.
  const float angleScale = (forward[0] * to[0] + forward[1] * to[1] + forward[2] * to[2] + 1.0f) * 0.5f;
  const char* teamName = TeamName(team);
  // Both branches push a value, undefined when there is no name, since the notify counts five
  // arguments.
  if (teamName) {
    Scr_AddString(teamName);
  } else {
    Scr_AddUndefined();
  }
  if (owner) {
    Scr_PushEntity(owner);
  } else {
    Scr_AddUndefined();
  }
  Scr_AddFloat(angleScale);
  Scr_AddFloat(distScale);
  Scr_AddVector(origin);
  G_NotifyEntityByName(ent, "flashbang", 5);
}
