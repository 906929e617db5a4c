/*
 * Fires an instant beam and walks it segment by segment until something stops it. G_FireBeam
 * starts the rewind, builds one bullet with a seeded direction and hands it to G_BeamTrace, which
 * alternates between tracing a segment, applying its hit through G_BeamHit and moving the start
 * past what was hit. BulletParams carries the moving start and the last entity hit, while
 * BulletHitTrace holds the latest hit and is overwritten by the next segment. Tracing, falloff and
 * shield events come from the bullet code, so a change there also changes beams.
 */
#include "game/g_beam.h"

#include <cstring>

#include "bgame/bg_hitloc.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "game/g_ai_events.h"
#include "game/g_bullet.h"
#include "game/g_damage.h"
#include "game/g_dynent.h"
#include "game/g_entity.h"
#include "game/g_glass.h"
#include "game/g_lagcomp.h"
#include "game/g_level.h"
#include "game/g_riotshield.h"
#include "game/g_trigger.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"

namespace {

bool IsCharacter(const GameEntity* ent) { return ent && (ent->client || ent->agent); }

// The bullet trace, and the dynamic entities in front of what it hit.
bool BeamSegment(BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool alt, GameEntity* attacker) {
  Bullet_Trace(bullet, weapon, alt, attacker, trace, 0);
  const float before = trace->trace.fraction;
  DynEnt_ClipPointTrace(bullet->start, bullet->end, &trace->trace);
  // When a dynamic entity is nearer, whatever Bullet_Trace found lies behind it. The entity must
  // be dropped and the hit point recomputed, or G_BeamHit would damage something the beam did not
  // reach.
  if (trace->trace.fraction < before) {
    trace->hitEnt = nullptr;
    trace->ownHit = 0;
    for (int i = 0; i < 3; i++) {
      trace->hitPos[i] = bullet->start[i] + (bullet->end[i] - bullet->start[i]) * trace->trace.fraction;
    }
  }
  return trace->trace.hitType != TRACE_HIT_NONE;
}

// The index and brush flag are written whatever was hit; they have meaning only when this returns
// true.
bool HitDynEnt(const BulletHitTrace* trace, uint16_t* index, bool* brush) {
  int isBrush = 0;
  *index = Trace_GetDynamicEntityHit(&trace->trace, &isBrush);
  *brush = isBrush != 0;
  return trace->trace.hitType == TRACE_HIT_DYNENT_MODEL || trace->trace.hitType == TRACE_HIT_DYNENT_BRUSH;
}

}  // namespace

void G_FireBeam(GameEntity* attacker, float spread, const WeaponFireParams* params, GameEntity* weaponEnt, bool isLeft,
                int32_t time) {
  // The rewind lasts until this function returns, so the trace and the damage both run inside it.
  LagCompScope rewind(time, attacker ? attacker->s.number : ENTITYNUM_NONE);
  // The seed depends only on command time and hand, so the same shot gets the same direction
  // again. At time 5000 the right hand starts from 5000 and the left from 5010.
  uint32_t seed = static_cast<uint32_t>(time + (isLeft ? 10 : 0));
  BG_AdvanceSeed(&seed);
  BulletParams bullet = {};
  if (weaponEnt) {
    bullet.ignoreEntity = weaponEnt->s.number;
    bullet.lastHitEntity = static_cast<uint16_t>(BG_ResolveOwnerEntityNumber(0, weaponEnt->s.number));
  } else {
    bullet.ignoreEntity = ENTITYNUM_WORLD;
    bullet.lastHitEntity = ENTITYNUM_WORLD;
  }
  bullet.power = 1.0f;
  bullet.meansOfDeath = MOD_RIFLE_BULLET;
  bullet.ricochet = 1;
  std::memcpy(bullet.origin, params->muzzle, sizeof(bullet.origin));
  std::memcpy(bullet.start, params->muzzle, sizeof(bullet.start));
  Bullet_GetEndPos(&seed, 0.0f, spread, bullet.end, bullet.dir, 0.0f, 360.0f, params, BEAM_RANGE);
  BulletHitTrace trace = {};
  // Entity number 0 is valid, so no victim has to be -1 rather than the zero left by the
  // initializer.
  trace.explosiveVictim = -1;
  G_BeamTrace(&bullet, &trace, params->weapon, params->isAlternate != 0, attacker, time);
}

void G_BeamTrace(BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool isAlternate, GameEntity* attacker,
                 int32_t time) {
  if (!BeamSegment(bullet, trace, weapon, isAlternate, attacker)) {
    G_BeamAIEvents(bullet, attacker, trace->hitPos, weapon, isAlternate);
    return;
  }
  G_BeamHit(bullet, trace, weapon, isAlternate, attacker, time);
  // The first hit was handled above, so eight passes allow at most nine hits in one shot.
  for (int pass = 0; pass < BEAM_MAX_PASSES; pass++) {
    uint16_t index = 0;
    bool brush = false;
    const bool dynEnt = HitDynEnt(trace, &index, &brush);
    if (!dynEnt && !(trace->trace.contents & BULLET_CONTENTS_PASSABLE)) return;
    // A dynamic entity is not a GameEntity, so G_BeamHit finds no hitEnt for it; its damage comes
    // from the dvar, not from the weapon.
    if (dynEnt) {
      G_DamageDynEnt(index, brush, attacker, Dvar_GetIntByHash(G_DVAR_GLASS_BULLET_DAMAGE), trace->hitPos,
                     bullet->dir);
    }
    if (!Bullet_Advance(bullet, trace, BEAM_ADVANCE, false)) return;
    if (!BeamSegment(bullet, trace, weapon, isAlternate, attacker)) {
      G_BeamAIEvents(bullet, attacker, trace->hitPos, weapon, isAlternate);
      return;
    }
    G_BeamHit(bullet, trace, weapon, isAlternate, attacker, time);
  }
}

void G_BeamHit(BulletParams* bullet, BulletHitTrace* trace, WeaponValue weapon, bool isAlternate, GameEntity* attacker,
               int32_t time) {
  G_BeamAIEvents(bullet, attacker, trace->hitPos, weapon, isAlternate);
  GameEntity* inflictor = Bullet_Inflictor(attacker);
  const int damage = Bullet_CalcDamage(bullet, trace, weapon, isAlternate, attacker);
  G_BulletHitDamageTriggers(attacker ? attacker : &G_GetEntities()[ENTITYNUM_WORLD], bullet->origin, bullet->start,
                            trace->hitPos, damage, bullet->meansOfDeath);
  GameEntity* hit = trace->hitEnt;
  const int timeOffset = G_GetLevel()->time - time;
  // A part index beyond the hit locations falls back to 0, so the damage code gets a value in
  // range.
  const uint32_t loc = trace->trace.partIndex < HITLOC_NUM ? static_cast<uint32_t>(trace->trace.partIndex) : 0u;
  if (!trace->ownHit && hit) {
    if (loc == HITLOC_SHIELD || G_IsDeployedRiotShield(hit)) {
      // A character takes the hit through the behind-shield path; a shield standing on its own is
      // damaged as an entity, with no hit location.
      if (IsCharacter(hit)) {
        G_DamageBehindShield(hit, attacker, attacker, bullet->dir, trace->hitPos, damage, 0, bullet->meansOfDeath,
                             weapon, isAlternate, timeOffset);
      } else if (G_IsDeployedRiotShield(hit)) {
        G_DamageEntity(hit, inflictor, attacker, bullet->dir, trace->hitPos, damage, 0, bullet->meansOfDeath, weapon,
                       isAlternate, HITLOC_NONE, trace->trace.modelIndex, trace->trace.partName, timeOffset);
      }
    } else if (hit->takeDamage) {
      // The damage code is told of no weapon: a beam hit is not a weapon's bullet hit.
      const uint32_t flags = BG_WeaponUsesDamageFlag2(weapon, isAlternate) ? DFLAGS_BULLET_FLAG : 0;
      G_DamageEntity(hit, inflictor, attacker, bullet->dir, trace->hitPos, damage, flags, bullet->meansOfDeath, 0,
                     false, loc, trace->trace.modelIndex, trace->trace.partName, timeOffset);
    }
  }
  // The damage may have freed the entity hit.
  if (hit && !hit->inUse) trace->hitEnt = nullptr;
  // This runs after the freed check because it reads trace->hitEnt, and an entity freed by the
  // damage must not get an event.
  G_BeamShieldHitEvents(bullet, trace, weapon, isAlternate, attacker);
}

void G_BeamShieldHitEvents(const BulletParams* bullet, const BulletHitTrace* trace, WeaponValue weapon,
                           bool isAlternate, GameEntity* attacker) {
  GameEntity* hit = trace->hitEnt;
  if (!IsCharacter(hit)) return;
  const uint32_t loc = trace->trace.partIndex;
  if (loc != HITLOC_SHIELD && loc != HITLOC_ARMOR) return;
  Bullet_ShieldImpactEvent(trace, EV_BEAM_HIT_SHIELD, hit, attacker, weapon, isAlternate);
  // Both locations give the impact event, but only a shield hit adds the event for its holder.
  if (loc == HITLOC_SHIELD) Bullet_ShieldHolderEvent(bullet, trace, hit, attacker, weapon, isAlternate);
}

void G_BeamAIEvents(const BulletParams* bullet, GameEntity* attacker, const float* hitPos, WeaponValue weapon,
                    bool isAlternate) {
  // A beam's damage multiplier is always 1: the bullet's shot, team and line events as they are.
  G_BulletAIEvents(bullet, hitPos, weapon, isAlternate, attacker);
}
