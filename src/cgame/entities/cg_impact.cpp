/*
 * Turns weapon impacts and explosions into effects, sounds, pushes on physics bodies and view
 * shakes. For effect and sound, the weapon gives an impact type, the type picks an entry of a
 * constant table, and that entry indexes the shared impact media, so the media has to be filled
 * before a lookup can find anything. An explosion gathers the entities in a box, finds a movable
 * body on each and computes a push that fades with distance. A bullet pushes the part it meets, or
 * else the first movable part. Numbers that are not finite are stopped before they reach the
 * physics.
 */
#include "cgame/entities/cg_impact.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_impact_color.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/weapons/cg_bullets.h"
#include "collision/cm_trace.h"
#include "physics/phys_body.h"
#include "physics/phys_dobj.h"
#include "physics/phys_preset.h"
#include "physics/ragdoll.h"

namespace {

// Either of the two bits counts as following.
constexpr uint32_t CG_STATUS_FOLLOWING = 0x4000 | 0x8000;
// Multiplied by the body's mass, so a shot asks for the same change of speed from light and heavy
// bodies.
constexpr float CG_HIT_PUSH_STRENGTH = 1000.0f;
constexpr int CG_WEAPON_SOUND_BODY_HIT = 10;
constexpr float CG_SHIELD_SHAKE_SCALE = 0.5f;
constexpr float CG_SHIELD_SHAKE_RADIUS = 100.0f;
constexpr int CG_SHIELD_IMPACT_SHAKE_MS = 1500;
constexpr int CG_SHIELD_SPLASH_SHAKE_MS = 1250;

// How an impact type picks its sound.
enum CgImpactSoundRule {
  CG_SOUND_BY_WATER,      // special, plain case, else the surface by water
  CG_SOUND_DRY_TABLE,     // special, plain case, else the surface out of water
  CG_SOUND_ONE_TABLE,     // the surface, in or out of water alike
  CG_SOUND_WEAPON_BOUNCE,
  CG_SOUND_WEAPON_DUD,
};

// The rows select a line of the effects table, dry or in water; the rule and the family select the
// sound independently of them. Rows are signed because -1 marks a type without an impact.
struct CgImpactType {
  int8_t dryRow;
  int8_t wetRow;
  CgImpactSoundRule rule;
  CgImpactFamily family;
};

// By impact type; a dry row of -1 is a type with no impact.
constexpr CgImpactType kImpactTypes[] = {
    {-1, -1, CG_SOUND_BY_WATER, CG_IMPACT_FAMILY_1},      // 0
    {0, 1, CG_SOUND_BY_WATER, CG_IMPACT_FAMILY_1},        // 1
    {2, 3, CG_SOUND_BY_WATER, CG_IMPACT_FAMILY_2},        // 2
    {9, 10, CG_SOUND_BY_WATER, CG_IMPACT_FAMILY_3},       // 3
    {-1, -1, CG_SOUND_BY_WATER, CG_IMPACT_FAMILY_1},      // 4
    {5, 6, CG_SOUND_BY_WATER, CG_IMPACT_FAMILY_5},        // 5
    {-1, -1, CG_SOUND_BY_WATER, CG_IMPACT_FAMILY_1},      // 6
    {8, 8, CG_SOUND_DRY_TABLE, CG_IMPACT_FAMILY_5},       // 7
    {11, 11, CG_SOUND_WEAPON_BOUNCE, CG_IMPACT_FAMILY_1}, // 8
    {13, 13, CG_SOUND_ONE_TABLE, CG_IMPACT_FAMILY_9},     // 9
    {14, 14, CG_SOUND_ONE_TABLE, CG_IMPACT_FAMILY_10},    // 10
    {15, 15, CG_SOUND_WEAPON_DUD, CG_IMPACT_FAMILY_1},    // 11
    {16, 16, CG_SOUND_ONE_TABLE, CG_IMPACT_FAMILY_12},    // 12
    {17, 17, CG_SOUND_BY_WATER, CG_IMPACT_FAMILY_1},      // 13
};
// Follows the table's length, so a type added at the end is accepted by the range check at once.
// The entries are found by position and must keep their order.
constexpr uint32_t CG_IMPACT_TYPE_COUNT = sizeof(kImpactTypes) / sizeof(kImpactTypes[0]);

CgImpactMedia s_impactMedia;

}  // namespace

// Hands out the one shared, writable set, which serves all local clients; a change made through
// the pointer affects the next lookup.
CgImpactMedia* CG_GetImpactMedia() { return &s_impactMedia; }

// The surface indexes the sound tables unchecked here, so the caller must have tested its range.
static SndAliasList* CG_ImpactSound(const CgImpactType& t, uint32_t weapon, bool alt, int surface, uint32_t flags,
                                    bool water) {
  const CgImpactSounds& f = s_impactMedia.families[t.family];
  const bool plainCase = !water && surface == CG_IMPACT_SURFACE_PLAIN;
  switch (t.rule) {
    case CG_SOUND_BY_WATER:
    case CG_SOUND_DRY_TABLE:
      // Both low flag bits together win over everything else, even water and the plain surface.
      // With only one of them set, the plain or surface sound is used.
      if ((flags & 3) == 3) return f.special;
      if (plainCase) return f.plain;
      // Only the by-water rule reaches table 1. Type 7 uses the dry-table rule and so reads table
      // 0 even in water.
      return f.bySurface[t.rule == CG_SOUND_BY_WATER && water ? 1 : 0][surface];
    case CG_SOUND_ONE_TABLE: return f.bySurface[0][surface];
    case CG_SOUND_WEAPON_BOUNCE:
      // The weapon sound callbacks are optional: while one is not set, its rule gives no sound and
      // the effect is still chosen.
      return s_impactMedia.weaponBounceSound ? s_impactMedia.weaponBounceSound(weapon, alt, surface) : nullptr;
    case CG_SOUND_WEAPON_DUD: return s_impactMedia.weaponDudSound ? s_impactMedia.weaponDudSound(weapon, alt) : nullptr;
  }
  return nullptr;
}

void CG_GetImpactEffectAndSoundForType(int, int, uint32_t impactType, uint32_t weapon, bool alternate,
                                       int surfaceType, uint32_t flags, const EffectDef** outEffect,
                                       SndAliasList** outSound) {
  *outEffect = nullptr;
  *outSound = nullptr;
  // Both outputs are cleared before this point, so each early return leaves the caller with null
  // for effect and sound rather than old pointers.
  if (flags & CG_IMPACT_FLAGS_SUPPRESS) return;
  // The surface comes from the server: one past the table is skipped, never read.
  if (surfaceType < 0 || surfaceType >= CG_IMPACT_SURFACES || impactType >= CG_IMPACT_TYPE_COUNT) return;
  const CgImpactType& t = kImpactTypes[impactType];
  // Types 0, 4 and 6 end here; going on would give a negative index into the effects.
  if (t.dryRow < 0) return;
  const bool water = (flags & CG_IMPACT_FLAG_WATER) != 0;
  *outSound = CG_ImpactSound(t, weapon, alternate, surfaceType, flags, water);
  // The shooter's colour words are not kept by the client game yet: no team colour.
  static const uint32_t kNoColor[4] = {};
  BG_SetImpactTeamColor(kNoColor);
  // The effects are one flat array with CG_IMPACT_SURFACES entries to a row. Type 2 in water takes
  // row 3, so surface 4 is at 3 * CG_IMPACT_SURFACES + 4.
  const int row = water ? t.wetRow : t.dryRow;
  // The plain surface has four columns of its own, picked by the two low flag bits with bit 0
  // weighing more: flags 0, 2, 1 and 3 give offsets 0, 1, 2 and 3.
  const int column = surfaceType == CG_IMPACT_SURFACE_PLAIN
                         ? CG_IMPACT_PLAIN_COLUMN + 2 * static_cast<int>(flags & 1) + static_cast<int>((flags >> 1) & 1)
                         : surfaceType;
  *outEffect = s_impactMedia.effects[row * CG_IMPACT_SURFACES + column];
}

void CG_GetImpactEffectAndSound(int localClientNum, int entityNum, uint32_t weapon, bool alternate, int surfaceType,
                                uint32_t flags, const EffectDef** outEffect, SndAliasList** outSound) {
  // The impact type is worked out as for a shooter without perks, whoever fired.
  static const uint32_t kNoPerks[4] = {};
  const uint32_t type = BG_GetWeaponImpactType(kNoPerks, weapon, alternate);
  CG_GetImpactEffectAndSoundForType(localClientNum, entityNum, type, weapon, alternate, surfaceType, flags, outEffect,
                                    outSound);
}

bool CG_IsViewOwnerEntity(int localClientNum, int entityNum) {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  if (ps && (ps->statusFlags & CG_STATUS_FOLLOWING) && entityNum == ps->clientNum) return true;
  return localClientNum == 0;
}

static bool CG_IsFinite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Computes the push on one body and returns false when there is none to apply. Use outImpulse only
// after true: it may be unset, or hold values that are not finite, after false.
bool CG_ExplosionImpulse(bool isCylinder, const float* origin, float innerRadius, float outerRadius,
                         const float* direction, float strength, bool jolt, const float* position, float massScale,
                         float* outImpulse) {
  // Negative slope of the fade. With radii 50 and 150 it is -0.01, so a body at distance 100 gets
  // (100 - 150) * -0.01 = 0.5 of the strength. If the outer radius is not larger, zero avoids a
  // division by zero, and any body that is in reach takes full strength.
  const float k = outerRadius > innerRadius ? 1.0f / (innerRadius - outerRadius) : 0.0f;
  // A cylinder ignores height, both for the distance and for the direction away from its axis.
  float delta[3] = {position[0] - origin[0], position[1] - origin[1], isCylinder ? 0.0f : position[2] - origin[2]};
  const float d = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  if (d >= outerRadius) return false;
  const float f = d <= innerRadius ? 1.0f : std::fmax((d - outerRadius) * k, 0.0f);
  float magnitude = f * strength * massScale * (jolt ? 150.0f : 500.0f);
  // A direction that is given is used at its own length, so a vector of length 2 doubles the push.
  // All zeros asks for a direction away from the origin instead.
  float dir[3] = {direction[0], direction[1], direction[2]};
  if (dir[0] == 0.0f && dir[1] == 0.0f && dir[2] == 0.0f) {
    if (magnitude >= (jolt ? 5.0f : 40.0f)) {
      // Away from the blast and a little upward.
      const float len = d > 0.0f ? d : 1.0f;
      for (int i = 0; i < 3; i++) dir[i] = delta[i] / len;
      dir[2] += 0.5f;
      // Never shorter than 0.5, since a unit vector plus half a unit upward cannot cancel out. A
      // body exactly at the centre has a zero delta and is pushed straight up.
      const float l2 = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      for (float& v : dir) v /= l2;
    } else {
      magnitude = jolt ? 1.0f : 3.0f;
    }
  }
  // Written as a negation so that NaN is refused along with zero and negative strengths.
  if (!(magnitude > 0.0f)) return false;
  for (int i = 0; i < 3; i++) outImpulse[i] = dir[i] * magnitude;
  // Large numbers of an event can still overflow the product.
  return CG_IsFinite3(outImpulse);
}

// Finds the body to push and its mass, push scale and position. The outputs are written only on
// success. Callers make sure beforehand that the entity has a DObj.
bool CG_GetEntityPhysicsBody(int localClientNum, int entityNum, int* world, wqBodyHandle* body, float* mass,
                             float* scale, float* position) {
  // The view model's pseudo entities are never pushed.
  if (entityNum < 0 || entityNum >= CG_VIEWMODEL_RIGHT_ENTITY) return false;
  const ClientEntity* cent = CG_GetEntity(localClientNum, entityNum);
  const DObj* dobj = Com_GetClientDObj(entityNum);
  const int w = DObjPhysics_GetWorld(dobj);
  // The sum is below 2 for world 0 as well as for -1, so only worlds from 1 up pass.
  if (!cent || w + 1 < 2) return false;
  // A kinematic part follows the animation and takes no push: the first part free to move.
  const DObjPhysics* rec = dobj->physics;
  // With no parts at all the loop stops at once, and the test after it returns false.
  int part = 0;
  while (part < rec->partCount && Phys_ObjIsKinematic(w, rec->partBodies[part])) part++;
  if (part == rec->partCount) return false;
  // Without a preset, mass and scale are 0, which leaves an explosion with no impulse to apply to
  // this body.
  const PhysPreset* preset = DObj_GetPhysPreset(dobj);
  *world = w;
  *body = rec->partBodies[part];
  *mass = preset ? preset->mass : 0.0f;
  *scale = preset ? preset->explosionPushScale : 0.0f;
  for (int i = 0; i < 3; i++) position[i] = cent->lerpOrigin[i];
  return true;
}

// The search is a box with the radius as half its side, so its corners reach further than the
// radius: with radius 100, a point at 90, 90 is inside though 127 away. Callers that need a true
// radius must test the distance themselves, as the explosion impulse does. The out array must have
// room for max entries.
int CG_EntitiesInRadius(int, const float* origin, float radius, int* out, int max, uint32_t contentMask) {
  uint16_t found[CG_MAX_RADIUS_ENTITIES];
  const Bounds box = {{origin[0], origin[1], origin[2]}, {radius, radius, radius}};
  // The limit is the smaller of the caller's room and the local buffer's.
  const int count = CG_EntitiesInBox(&box, found, max < CG_MAX_RADIUS_ENTITIES ? max : CG_MAX_RADIUS_ENTITIES,
                                     contentMask);
  for (int i = 0; i < count; i++) out[i] = found[i];
  return count;
}

void CG_ExplosionPushBodies(int localClientNum, bool isCylinder, const float* origin, float innerRadius,
                            float outerRadius, const float* direction, float strength, bool jolt) {
  if (localClientNum != 0 || outerRadius == 0.0f) return;
  // The event's numbers come from the server: one that is not finite pushes nothing.
  if (!CG_IsFinite3(origin) || !CG_IsFinite3(direction) || !std::isfinite(innerRadius) ||
      !std::isfinite(outerRadius) || !std::isfinite(strength)) {
    return;
  }
  // Corpses' ragdolls take the same push, or keep it until they simulate.
  Ragdoll_Explosion(localClientNum, isCylinder, origin, innerRadius, outerRadius, direction, strength, jolt);
  int entities[CG_MAX_RADIUS_ENTITIES];
  const int count =
      CG_EntitiesInRadius(localClientNum, origin, outerRadius, entities, CG_MAX_RADIUS_ENTITIES, CG_CONTENTS_CHARACTER);
  for (int i = 0; i < count; i++) {
    int world;
    wqBodyHandle body;
    float mass, scale, position[3], impulse[3];
    if (!Com_GetClientDObj(entities[i])) continue;
    if (!CG_GetEntityPhysicsBody(localClientNum, entities[i], &world, &body, &mass, &scale, position)) continue;
    // Mass times the preset's scale sets how strongly a body answers. Mass 10, scale 0.5 and
    // strength 1 at half fade give 0.5 * 5 * 500 = 1250, or 375 with jolt; a scale of 0 exempts
    // the body.
    if (CG_ExplosionImpulse(isCylinder, origin, innerRadius, outerRadius, direction, strength, jolt, position,
                            mass * scale, impulse)) {
      Phys_ObjApplyImpulse(world, body, position, impulse);
    }
  }
}

// Plays the hit and pushes the entity along the line of the shot. The body is looked up before any
// sound, so an entity with no movable part gives neither sound nor push.
void CG_PushEntityBody(int impact, int localClientNum, int entityNum, const float* start, const float* end,
                       uint32_t weapon, bool playSound, uint32_t) {
  if (impact != 1 || !CG_IsFinite3(start) || !CG_IsFinite3(end)) return;
  if (!CG_IsViewOwnerEntity(localClientNum, entityNum) || !Com_GetClientDObj(entityNum)) return;
  int world;
  wqBodyHandle body;
  float mass, scale, position[3];
  if (!CG_GetEntityPhysicsBody(localClientNum, entityNum, &world, &body, &mass, &scale, position)) return;
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // A shot of no length keeps a zero direction; dividing would put NaN into the impulse.
  if (len > 0.0f) {
    for (float& v : dir) v /= len;
  }
  // The flag chooses between two sounds, not between sound and silence: the weapon's own body hit
  // sound, or the general impact for the surface.
  if (playSound) {
    CG_PlaySoundAtPosition(localClientNum, entityNum, end, BG_GetWeaponSoundAlias(weapon, false, CG_WEAPON_SOUND_BODY_HIT),
                           1.0f, 1.0f);
  } else {
    CG_PlaySurfaceImpact(localClientNum, entityNum, start, end, weapon);
  }
  // The part the shot meets takes it when it is free to move; else the first free part.
  TraceResult part;
  // The order matters, because the part index is filled in by the trace and means something only
  // when the trace hits. If either call fails, the push below is used.
  if (CG_TraceBulletModel(localClientNum, weapon, entityNum, start, end, &part) &&
      DObj_ApplyPhysicsHit(Com_GetClientDObj(entityNum), part.partIndex, 0, end, dir, CG_HIT_PUSH_STRENGTH * mass)) {
    return;
  }
  float impulse[3];
  for (int i = 0; i < 3; i++) impulse[i] = dir[i] * CG_HIT_PUSH_STRENGTH * mass;
  // Applied at the point of the hit rather than at the entity's origin, so an off-centre shot can
  // also turn the body. A mass of 2 gives an impulse of 2000.
  Phys_ObjApplyImpulse(world, body, end, impulse);
}

static void CG_ShieldShake(int localClientNum, int durationMs) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg) return;
  // The shake is centred on the view itself, so the viewer is at distance zero, well within the
  // radius of 100, wherever the shield was struck.
  CG_AddEarthquake(localClientNum, CG_SHIELD_SHAKE_SCALE, durationMs, cg->scene.viewOrigin, CG_SHIELD_SHAKE_RADIUS);
}

// The two shakes differ only in length: 1500 ms for a direct impact, 1250 ms for splash.
void CG_ShieldImpactShake(int localClientNum) { CG_ShieldShake(localClientNum, CG_SHIELD_IMPACT_SHAKE_MS); }
void CG_ShieldSplashShake(int localClientNum) { CG_ShieldShake(localClientNum, CG_SHIELD_SPLASH_SHAKE_MS); }
