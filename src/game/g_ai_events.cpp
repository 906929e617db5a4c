/*
 * Turns game happenings into AI events. The announcing functions choose an event kind, a team mask
 * and a point or line, and hand them to AI_BroadcastEvent or AI_BroadcastLineEvent. Steps and
 * bullets need an entity with a sentient, while missile impacts and explosions are announced only
 * when bots are enabled. Two helpers classify a fire event and fetch a view, and nothing is kept
 * between calls.
 */
#include "game/g_ai_events.h"

#include "ai/ai_events.h"
#include "ai/ai_sentient.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_bullet.h"
#include "game/g_trace.h"
#include "game/g_utils.h"

namespace {

constexpr uint32_t G_EFLAG_QUIET_STEPS = 0x80000;
constexpr float G_BULLET_LINE_BACK = 200.0f;

}  // namespace

void G_FootstepAIEvent(GameEntity* ent, uint32_t event) {
  Sentient* s = ent->sentient;
  if (!s || !s->brain) return;
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  int kind = AI_EVENT_FOOTSTEP;
  // Quiet is tested before sprint, so a sprint step of a ducked player, or of an entity with the
  // quiet flag, is still announced as quiet. An entity without a player state can be quiet only by
  // its event or flag.
  if (event == EV_FOOTSTEP_WALK || (ps && (ps->moveFlags & PMF_DUCKED)) || (ent->flags & G_EFLAG_QUIET_STEPS)) {
    kind = AI_EVENT_FOOTSTEP_QUIET;
  } else if (event == EV_FOOTSTEP_SPRINT) {
    kind = AI_EVENT_FOOTSTEP_SPRINT;
  }
  float origin[3];
  Sentient_GetOrigin(s, origin);
  AI_BroadcastEvent(ent, kind, 0, origin);
}

bool G_IsReportedShot(uint32_t event) {
  switch (event) {
    case EV_FIRE_WEAPON:
    case EV_FIRE_WEAPON_LASTSHOT:
    case EV_FIRE_WEAPON_LEFT:
    case EV_FIRE_WEAPON_LASTSHOT_LEFT:
    case EV_FIRE_VEH_TURRET:
    case EV_FIRE_TURRET:
    case EV_FIRE_SENTRY: return true;
    default: return false;
  }
}

bool G_GetShotView(const GameEntity* ent, float* start, float* dir) {
  const PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!ps) return false;
  G_GetPlayerViewOrigin(ps, start);
  Math_AngleVectors(ps->viewAngles, dir, nullptr, nullptr);
  return true;
}

void G_BulletAIEvents(const BulletParams* bullet, const float* hitPos, WeaponValue weapon, bool alt,
                      GameEntity* shooter) {
  if (!shooter || !shooter->sentient) return;
  const uint32_t team = shooter->sentient->team;
  // Shifting a 32-bit value by 32 or more is undefined, so such a team number gives an empty mask
  // instead. Team 2 gives 4, and that bit is then taken out of the enemies.
  const uint32_t own = team < 32 ? 1u << team : 0;
  const uint32_t enemies = AI_TEAM_MASK_AXIS_ALLIES & ~own;
  // Only a bullet of exactly full power announces the shot and the impact; one of any other power
  // still gets the line event below.
  if (bullet->power == 1.0f) {
    AI_BroadcastEvent(shooter, BG_IsWeaponSilenced(weapon, alt) ? AI_EVENT_SILENCED_SHOT : AI_EVENT_GUNSHOT, enemies,
                      bullet->start);
    AI_BroadcastEvent(shooter, AI_EVENT_GUNSHOT_TEAM, own, hitPos);
  }
  float start[3] = {bullet->start[0], bullet->start[1], bullet->start[2]};
  uint32_t mask = G_EnemyTeamMask(static_cast<int>(team));
  if (shooter->client) {
    // A player's line starts behind him, so that those at his back hear it pass too.
    float back[3];
    Vec3_Sub(bullet->start, hitPos, back);
    const float len = Vec3_Length(back);
    if (len > 0.0f) {
      // With the start at x = 100 and the hit at x = 500, back is -400 and the line starts at x =
      // -100. A zero length is skipped because it would divide by zero.
      for (int i = 0; i < 3; i++) start[i] += back[i] / len * G_BULLET_LINE_BACK;
    }
    mask = enemies;
  }
  AI_BroadcastLineEvent(shooter, AI_EVENT_BULLET, mask, start, hitPos);
}

void G_MissileImpactAIEvent(GameEntity* missile, uint32_t meansOfDeath, const float* hitPoint) {
  if (!BG_BotsEnabled() || BG_GetWeaponType(missile->s.weapon, missile->weaponAlt) != WEAPTYPE_PROJECTILE) return;
  GameEntity* owner = EntHandle_GetEnt(&missile->owner);
  if (!owner) return;
  const bool bullet = meansOfDeath == MOD_PISTOL_BULLET || meansOfDeath == MOD_RIFLE_BULLET;
  AI_BroadcastLineEvent(owner, bullet ? AI_EVENT_BULLET : AI_EVENT_PROJECTILE_IMPACT, 0, owner->currentOrigin, hitPoint);
}

void G_RadiusDamageAIEvent(const float* origin, GameEntity* inflictor, GameEntity* attacker) {
  if (!BG_BotsEnabled()) return;
  GameEntity* source = attacker;
  if (inflictor && inflictor->s.eType == ET_TURRET) {
    source = inflictor->tagLink && inflictor->tagLink->parent ? inflictor->tagLink->parent : inflictor;
  }
  AI_BroadcastEvent(source, AI_EVENT_EXPLOSION, AI_TEAM_MASK_AXIS_ALLIES, origin);
}
