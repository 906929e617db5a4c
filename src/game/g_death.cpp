/*
 * Turns a live player or agent into a dead body in place and tells scripts, bots and the animation
 * system about it. G_PlayerDie and the non-quiet path of G_AgentDie share one sequence: reject the
 * already dead, drop grenades, raise the "death" notify, write the animation conditions, change
 * pm_type, play the animation, run the killed callback, then reshape and relink the body. The
 * conditions must be written before the animation event, and the entity is checked again after the
 * notify because scripts may have removed it. G_AgentKill is the short route without a killer or
 * animation, and G_PlayerDeathAnim picks and plays the animation alone.
 */
#include "game/g_death.h"

#include <cmath>
#include <cstddef>

#include "ai/ai_agent.h"
#include "ai/ai_enthandle.h"
#include "ai/sv_agent_query.h"
#include "ai/sv_bot.h"
#include "anim/dobj.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_match.h"
#include "bgame/bg_perks.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_utils.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_helpers.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"
#include "script/scr_vm.h"
#include "server/server.h"

namespace {
// The online tracker counts the deaths of this machine's own player (a listen server's host).
void TrackLocalPlayerDeath(const GameEntity* self) {
  const int clientNum = self->s.clientNum;
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return;
  const uint64_t id = g_svs.clients[clientNum].playerId;
  // The zero test comes first so that a client without an id cannot match a local user whose id is
  // also 0.
  if (id != 0 && id == Live_GetXuid(0)) Tracker_RecordGameEvent();
}


constexpr uint8_t PM_NORMAL_LINKED = 1;
// Used as a threshold, not only as a value: pm_type 2 and above counts as unable to die, which
// covers both dead types, 7 and 8.
constexpr uint8_t PM_NOT_IN_PLAY = 2;
constexpr uint8_t PM_DEAD = 7;
constexpr uint8_t PM_DEAD_LINKED = 8;
constexpr uint32_t PMF_STOP_AT_DEATH = 0x10000;
constexpr uint32_t STATUS_MAY_DIE_AGAIN = 0x1000;
constexpr uint32_t STATUS_SPECTATING = 0x4000;
constexpr uint8_t ET_TURRET_TYPE = 11;
constexpr int kFieldDeathAnimKind = static_cast<int>(offsetof(WeaponDef, deathAnimKind));
constexpr float kDropRaise = 40.0f;
constexpr float kDropSpeed = 160.0f;

// Returns null for a number outside the entity array as well as for an entity with no player
// state, so the condition setters below simply do nothing in both cases.
PlayerState* PlayerStateOfNumber(int num) {
  if (num < 0 || num >= MAX_GENTITIES) return nullptr;
  return G_GetClientOrAgentState(&G_GetEntities()[num]);
}

// Takes 15 bits of the random number, 0 to 32767, and maps them to -1 up to just under 1: 0 gives
// -1, 16384 gives 0 and 32767 gives about 0.99994.
float RandomSigned() { return static_cast<float>((G_RandomNext() >> 17) & 0x7FFF) / 16384.0f - 1.0f; }

// A second death is refused here, since pm_type 7 or 8 is past the threshold. STATUS_MAY_DIE_AGAIN
// lifts that refusal, but STATUS_SPECTATING refuses regardless of pm_type.
bool AlreadyDeadOrOut(const PlayerState* ps) {
  if (ps->pm_type >= PM_NOT_IN_PLAY && !(ps->statusFlags & STATUS_MAY_DIE_AGAIN)) return true;
  return (ps->statusFlags & STATUS_SPECTATING) != 0;
}

void LaunchDropped(GameEntity* ent, WeaponValue weapon, int fuse) {
  float origin[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2] + kDropRaise};
  float velocity[3];
  // Each axis is drawn separately from -160 up to just under 160, so the grenade may start
  // downwards as well as up; the raised origin gives it room above the ground.
  for (float& v : velocity) v = RandomSigned() * kDropSpeed;
  G_LaunchGrenade(ent, origin, velocity, weapon, BG_WeaponHasAltMode(weapon), fuse);
}

// The full fuse of a grenade that cannot be cooked, else what the cook timer left.
int GrenadeFuseLeft(const PlayerState* ps, WeaponValue weapon) {
  const int full = BG_GetWeaponFuseTime(weapon, false, false);
  return ps->grenadeTimeLeft > 0 ? ps->grenadeTimeLeft : full;
}

void NotifyDeath(GameEntity* self, GameEntity* attacker, uint32_t meansOfDeath, WeaponValue weapon, bool alt) {
  Scr_PushWeaponName(weapon, alt, true);
  Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
  if (attacker) {
    Scr_PushEntity(attacker);
  } else {
    // Undefined fills the attacker's place so that the argument count of 3 below holds with or
    // without an attacker.
    Scr_AddUndefined();
  }
  G_NotifyEntityByName(self, "death", 3);
}

// The body keeps its height, centred so that its bottom and top sum to 30.
void MakeBody(GameEntity* self, const GameEntity* inflictor, const GameEntity* attacker, PlayerState* ps) {
  self->takeDamage = 1;
  self->contents = G_DEATH_CONTENTS;
  self->currentAngles[2] = 0.0f;
  G_SetDeathYaw(self, inflictor, attacker, ps);
  // Copied after the roll is cleared, so the view loses its roll too. The yaw towards the killer
  // goes to deadYaw and does not alter these angles.
  for (int i = 0; i < 3; i++) ps->viewAngles[i] = self->currentAngles[i];
  const float lo = self->box.centre[2] - self->box.half[2];
  const float hi = self->box.centre[2] + self->box.half[2];
  // With lo 0 and hi 72, newLo is (0 + 30 - 72) / 2 = -21 and newHi is 51. The height stays 72 and
  // the centre becomes 15.
  const float newLo = (lo + G_DEATH_BOX_HEIGHT_SUM - hi) / 2.0f;
  const float newHi = G_DEATH_BOX_HEIGHT_SUM - newLo;
  self->box.centre[2] = (newLo + newHi) / 2.0f;
  self->box.half[2] = (newHi - newLo) / 2.0f;
}

int32_t PlayDeathAnim(PlayerState* ps) {
  uint32_t seed = G_RandomNext();
  return BG_AnimScriptEvent(ps, ANIM_EVENT_DEATH, false, true, &seed);
}

// Writes the four inputs of the death animation; it has to run before PlayDeathAnim, or the event
// would work from the conditions of an earlier hit.
void SetConditions(int num, GameEntity* self, const GameEntity* inflictor, uint32_t meansOfDeath, WeaponValue weapon,
                   bool alt, uint32_t hitLoc, const float* dir, const PlayerState* ps) {
  G_SetDeathAnimDamageType(num, self, inflictor, meansOfDeath, weapon, alt);
  G_SetDeathAnimInflictorMoveType(num, inflictor);
  G_SetDeathAnimHitLocation(num, hitLoc);
  G_SetDeathAnimHitDirection(num, dir, ps, meansOfDeath);
}

}  // namespace

void G_PlayerDie(GameEntity* self, GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t meansOfDeath,
                 WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc, int timeOffset) {
  if (!Com_GetServerDObjForEntity(self) || !self->client) return;
  PlayerState* ps = &self->client->ps;
  // Only the horizontal speed is cleared, so a falling player keeps falling. This happens before
  // the already-dead test and so applies to a repeated call too.
  if (ps->moveFlags & PMF_STOP_AT_DEATH) {
    ps->velocity[0] = 0.0f;
    ps->velocity[1] = 0.0f;
  }
  if (AlreadyDeadOrOut(ps)) return;
  // A turret's kill is credited to its owner when the handle still resolves; otherwise the turret
  // itself stays the attacker.
  if (attacker && attacker->s.eType == ET_TURRET_TYPE && EntHandle_GetEnt(&attacker->owner)) {
    attacker = EntHandle_GetEnt(&attacker->owner);
  }
  if (SV_BotIsBotEnt(self)) SV_BotResetBrainOnDeath(self->s.number);
  G_DropGrenadesOnDeath(self, meansOfDeath);
  NotifyDeath(self, attacker, meansOfDeath, weapon, alt);
  // The notify can run scripts that free the entity or take its client away, so both are tested
  // again before ps is used further.
  if (!self->inUse || !self->client) return;
  SV_BotsNotifyDeath(self);
  SetConditions(self->s.number, self, inflictor, meansOfDeath, weapon, alt, hitLoc, dir, ps);
  // The linked state survives death: 1 becomes 8, other types become 7. It is set before the
  // killed callback, so scripts already see a dead player.
  ps->pm_type = ps->pm_type == PM_NORMAL_LINKED ? PM_DEAD_LINKED : PM_DEAD;
  TrackLocalPlayerDeath(self);
  const int32_t duration = PlayDeathAnim(ps);
  GScr_CallbackPlayerKilled(self, inflictor, attacker, damage, meansOfDeath, weapon, alt, dir, hitLoc, timeOffset,
                            duration);
  MakeBody(self, inflictor, attacker, ps);
  // Contents and box changed in MakeBody, so the entity is linked again for the collision world to
  // pick up the new shape.
  SV_LinkEntity(self);
  self->health = 0;
  self->handlerId = ENTITY_HANDLER_DEAD_PLAYER;
}

// Adapter with the same parameter list as G_PlayerDie; it fixes quiet to false, so the full death
// sequence runs.
void G_AgentDieHandler(GameEntity* self, GameEntity* inflictor, GameEntity* attacker, int damage,
                       uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc,
                       int timeOffset) {
  G_AgentDie(self, inflictor, attacker, damage, meansOfDeath, weapon, alt, dir, hitLoc, timeOffset, false);
}

// Quiet skips the grenades, animation, killed callback and body reshaping, and its "death" notify
// carries no arguments. Both paths end linked, at zero health, with the dead handler set and the
// agent's slot reported as killed.
void G_AgentDie(GameEntity* self, GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t meansOfDeath,
                WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc, int timeOffset, bool quiet) {
  if (!Com_GetServerDObjForEntity(self) || !self->agent) return;
  PlayerState* ps = &self->agent->ps;
  if (ps->moveFlags & PMF_STOP_AT_DEATH) {
    ps->velocity[0] = 0.0f;
    ps->velocity[1] = 0.0f;
  }
  if (AlreadyDeadOrOut(ps)) return;
  if (quiet) {
    self->health = 0;
    G_NotifyEntityByName(self, "death", 0);
    if (self->inUse && self->agent) SV_BotsNotifyDeath(self);
    ps->pm_type = ps->pm_type == PM_NORMAL_LINKED ? PM_DEAD_LINKED : PM_DEAD;
  } else {
    if (attacker && attacker->s.eType == ET_TURRET_TYPE && EntHandle_GetEnt(&attacker->owner)) {
      attacker = EntHandle_GetEnt(&attacker->owner);
    }
    G_DropGrenadesOnDeath(self, meansOfDeath);
    NotifyDeath(self, attacker, meansOfDeath, weapon, alt);
    if (!self->inUse || !self->agent) return;
    SV_BotsNotifyDeath(self);
    SetConditions(self->s.number, self, inflictor, meansOfDeath, weapon, alt, hitLoc, dir, ps);
    ps->pm_type = ps->pm_type == PM_NORMAL_LINKED ? PM_DEAD_LINKED : PM_DEAD;
    const bool lobby = false;  // virtual-lobby levels play no death
    if (!lobby) {
      const int32_t duration = PlayDeathAnim(ps);
      GScr_CallbackAgentKilled(self, inflictor, attacker, damage, meansOfDeath, weapon, alt, dir, hitLoc,
                               timeOffset, duration);
    }
    MakeBody(self, inflictor, attacker, ps);
  }
  SV_LinkEntity(self);
  self->health = 0;
  self->handlerId = ENTITY_HANDLER_DEAD_AGENT;
  SV_AgentKilled(SV_AgentSlotForEntity(self));
}

// Ends an agent without attacker, cause or callback. An agent that is already dead skips the state
// change but is still detached from its parent and children.
void G_AgentKill(GameEntity* agent) {
  PlayerState* ps = agent->agent ? &agent->agent->ps : nullptr;
  if (ps && Com_GetServerDObjForEntity(agent) && !AlreadyDeadOrOut(ps)) {
    agent->health = 0;
    G_NotifyEntityByName(agent, "death", 0);
    ps->pm_type = ps->pm_type == PM_NORMAL_LINKED ? PM_DEAD_LINKED : PM_DEAD;
    SV_AgentKilled(SV_AgentSlotForEntity(agent));
    SV_LinkEntity(agent);
    // Set again because scripts run by the notify above may have changed the health.
    agent->health = 0;
    agent->handlerId = ENTITY_HANDLER_DEAD_AGENT;
  }
  G_EntityUnlinkFromParent(agent);
  // Bounded: a child that refuses to leave cannot hold the loop.
  for (int guard = 0; agent->firstChild && guard < MAX_GENTITIES; guard++) {
    GameEntity* child = agent->firstChild;
    G_EntityUnlinkFromParent(child);
    // If the child is still at the head after unlinking, the head is moved to its next sibling, or
    // to null without a tag link, so each pass makes progress.
    if (agent->firstChild == child) agent->firstChild = child->tagLink ? child->tagLink->nextSibling : nullptr;
  }
}

// The two drops are independent: a player holding a live grenade and owning the perk leaves both.
// Suicide blocks only the perk grenade.
void G_DropGrenadesOnDeath(GameEntity* ent, uint32_t meansOfDeath) {
  PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!ps) return;
  if (ps->grenadeTimeLeft > 0) {
    // The active offhand flag decides which slot holds the grenade in hand. A weapon index of 0
    // means there is nothing to drop.
    const WeaponValue grenade = (ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE) ? ps->offHandWeapon : ps->offHandPrimary;
    if (BG_GetWeaponIndex(grenade)) LaunchDropped(ent, grenade, GrenadeFuseLeft(ps, grenade));
  }
  const int perk = BG_GetPerkIndexForName("specialty_grenadepulldeath");
  const uint32_t frag = BG_GetFragGrenadeShortWeaponIndex();
  if (meansOfDeath != MOD_SUICIDE && perk >= 0 && BG_HasPerk(ps->perks, perk) && frag) {
    LaunchDropped(ent, frag, BG_GetWeaponFuseTime(frag, false, false));
  }
}

// Faces the attacker first, then the inflictor, skipping either when it is the victim itself; with
// neither, the current yaw is kept. The cast drops the fraction: a killer at dx 100, dy 50 gives
// 26.57 degrees, stored as 26.
void G_SetDeathYaw(GameEntity* self, const GameEntity* inflictor, const GameEntity* attacker, PlayerState* ps) {
  const GameEntity* toward = attacker && attacker != self ? attacker : inflictor && inflictor != self ? inflictor : nullptr;
  if (toward) {
    const float dx = toward->currentOrigin[0] - self->currentOrigin[0];
    const float dy = toward->currentOrigin[1] - self->currentOrigin[1];
    const float yaw = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx) * 57.295776f;
    ps->deadYaw = static_cast<int32_t>(yaw);
  } else {
    ps->deadYaw = static_cast<int32_t>(self->currentAngles[1]);
  }
}

void G_SetDeathAnimDamageType(int clientNum, GameEntity* self, const GameEntity* inflictor, uint32_t meansOfDeath,
                              WeaponValue weapon, bool alt) {
  PlayerState* ps = PlayerStateOfNumber(clientNum);
  if (!ps) return;
  // Swapped before the lookups below, so the animation kind and weapon class are those of the
  // alternate weapon.
  if (alt && BG_WeaponHasAltMode(weapon)) weapon = BG_GetAltWeapon(weapon);
  const int kind = BG_GetWeaponIndex(weapon) ? BG_GetWeaponIntField(weapon, false, kFieldDeathAnimKind) : 0;
  uint32_t value;
  // Weapon kinds 1 and 2 are decided before the explosive test, so the means of death matters here
  // only for a direct impact.
  if (kind == 1 || kind == 2) {
    float d2 = 1e30f;
    if (inflictor) {
      d2 = 0.0f;
      for (int i = 0; i < 3; i++) {
        const float d = inflictor->currentOrigin[i] - self->currentOrigin[i];
        d2 += d * d;
      }
    }
    // The limit is 80 units squared. An offset of (60, 50, 0) gives 6100 and value 2; (60, 60, 0)
    // gives 7200 and value 1. A missing inflictor also gives 1.
    value = meansOfDeath == MOD_IMPACT ? 0u : (inflictor && d2 < 6400.0f) ? 2u : 1u;
  } else if (!G_IsExplosiveMeansOfDeath(meansOfDeath)) {
    const PlayerState* attackerPs = inflictor ? G_GetClientOrAgentState(inflictor) : nullptr;
    // The charge state is read from the inflictor, not the attacker, and must name this victim. A
    // melee hit that fails any part falls through to the weapon class test.
    if (meansOfDeath == MOD_MELEE && attackerPs && attackerPs->meleeChargeEnt == clientNum &&
        attackerPs->hands[0].weaponState == 14) {
      value = 3;
    } else if (meansOfDeath == MOD_MELEE_DOG) {
      value = 4;
    } else if (meansOfDeath == MOD_MELEE_ALIEN) {
      value = 5;
    } else {
      value = BG_GetWeaponIndex(weapon) && BG_GetWeaponClass(weapon, false) == WEAPCLASS_SPREAD ? 1u : 0u;
    }
  } else {
    value = 2;
  }
  BG_AnimSetCondition(ps, static_cast<PlayerAnimCondition>(9), value);
}

// The legs move type of the inflictor comes from the animation script's move-type masks, which
// the game does not keep yet: the condition reads 0.
void G_SetDeathAnimInflictorMoveType(int clientNum, const GameEntity* inflictor) {
  (void)inflictor;
  PlayerState* ps = PlayerStateOfNumber(clientNum);
  if (ps) BG_AnimSetCondition(ps, static_cast<PlayerAnimCondition>(4), 0);
}

// The leg test is a range check, so it depends on the leg and foot locations staying contiguous in
// the enumeration. Locations outside the three groups give 0.
uint32_t G_DeathAnimHitLocationValue(uint32_t hitLoc) {
  if (hitLoc == HITLOC_HELMET || hitLoc == HITLOC_HEAD) return 1;
  if (hitLoc == HITLOC_NECK || hitLoc == HITLOC_TORSO_UPPER) return 2;
  if (hitLoc >= HITLOC_R_LEG_UPPER && hitLoc <= HITLOC_L_FOOT) return 3;
  return 0;
}

void G_SetDeathAnimHitLocation(int clientNum, uint32_t hitLoc) {
  PlayerState* ps = PlayerStateOfNumber(clientNum);
  if (ps) BG_AnimSetCondition(ps, static_cast<PlayerAnimCondition>(10), G_DeathAnimHitLocationValue(hitLoc));
}

// Expects a unit direction. The result is 0 against the view direction, 3 along it, 2 towards its
// left and 1 towards its right; a null direction also gives 0.
uint32_t G_DeathAnimHitDirectionValue(const float* dir, const float* viewAngles, uint32_t meansOfDeath) {
  if (!dir) return 0;
  static const float kCos60 = std::cos(60.0f * 0.017453292f);
  static const float kCos45 = std::cos(45.0f * 0.017453292f);
  const float yaw = viewAngles[1] * 0.017453292f;
  const float fx = std::cos(yaw), fy = std::sin(yaw);
  const float d = dir[0] * fx + dir[1] * fy;
  // Melee has narrower side sectors. A direction 50 degrees off the view has d of about 0.64:
  // below 0.71 it is a side hit, but for melee it exceeds 0.5 and gives 3.
  const float c = meansOfDeath == MOD_MELEE ? kCos60 : kCos45;
  // Squaring tests front and back together. The height of dir is left out of d, so a steep hit
  // tends to count as a side hit: at yaw 0, (0.5, 0, -0.87) gives 1.
  if (d * d < c * c) return dir[1] * fx - dir[0] * fy > 0.0f ? 2u : 1u;
  return d < 0.0f ? 0u : 3u;
}

// The view angles come from ps while the condition goes to the state found by number; the callers
// here pass the same entity for both.
void G_SetDeathAnimHitDirection(int clientNum, const float* dir, const PlayerState* ps, uint32_t meansOfDeath) {
  PlayerState* target = PlayerStateOfNumber(clientNum);
  if (target) {
    BG_AnimSetCondition(target, static_cast<PlayerAnimCondition>(11),
                        G_DeathAnimHitDirectionValue(dir, ps->viewAngles, meansOfDeath));
  }
}

// Plays the death animation without killing: health, pm_type and the body box stay as they are. It
// returns the animation event's result, or 0 for an entity without a player state, and treats the
// weapon as not in its alternate mode.
int32_t G_PlayerDeathAnim(GameEntity* player, const GameEntity* inflictor, uint32_t meansOfDeath, WeaponValue weapon,
                          uint32_t hitLoc, const float* dir) {
  PlayerState* ps = G_GetClientOrAgentState(player);
  if (!ps) return 0;
  const int num = player->s.number;
  G_SetDeathAnimDamageType(num, player, inflictor, meansOfDeath, weapon, false);
  G_SetDeathAnimInflictorMoveType(num, inflictor);
  G_SetDeathAnimHitLocation(num, hitLoc);
  G_SetDeathAnimHitDirection(num, dir, ps, meansOfDeath);
  return PlayDeathAnim(ps);
}
