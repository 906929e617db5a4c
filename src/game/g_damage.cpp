/*
 * Routes a hit to the code that handles its target and applies or reports the damage. Players and
 * agents get the damage scaled by hit location and passed to a script callback; their health is
 * not changed here. Vehicles, scriptables and script-damaged entities go to their own handlers,
 * and what remains loses health directly, followed by a notify and a pain or death handler.
 * Notifies can run scripts that free the target, so its identity is compared after them. The
 * details of the last pain hit are kept in shared variables for handlers whose signature lacks
 * them.
 */
#include "game/g_damage.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstring>

#include "ai/ai_enthandle.h"
#include "ai/bot/bot_reactions.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/config/dvar.h"
#include "game/g_combat.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scriptable.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_configstring.h"
#include "vehicles/veh_damage.h"

namespace {

constexpr uint32_t PMF_NO_KNOCKBACK = 0x2000;
// The turret and vehicle bits below combined (0x3800 | 0x200000), so a change to either must be
// made here too.
constexpr int32_t EF_WEAPON_OF_OTHER = 0x203800;
constexpr int32_t EF_USING_TURRET = 0x3800;
constexpr int32_t EF_RIDING_VEHICLE = 0x200000;
constexpr uint8_t PM_DEAD = 7;
constexpr int kAttachedModels = 16;

GameEntity* World() { return &G_GetEntities()[ENTITYNUM_WORLD]; }

// The weapon a hit came from when the caller gave none.
void WeaponFromInflictor(const GameEntity* inflictor, WeaponValue* weapon, bool* alt) {
  if (inflictor->client) {
    const PlayerState* ps = &inflictor->client->ps;
    // A player on a turret or vehicle hits with the weapon of the entity in use, not the one
    // carried. An entity number out of range gives weapon 0.
    if (ps->eFlags & EF_WEAPON_OF_OTHER) {
      const int used = ps->usedEntityNum;
      *weapon = used >= 0 && used < MAX_GENTITIES ? G_GetEntities()[used].s.weapon : 0;
      *alt = false;
    } else {
      *weapon = BG_GetPlayerActiveWeapon(ps);
      *alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
    }
  } else {
    *weapon = inflictor->s.weapon;
    *alt = inflictor->weaponAlt != 0;
  }
}

// Pushes exactly one value even for null, so the number of script arguments stays fixed.
void PushVectorOrZero(const float* v) {
  static const float kZero[3] = {0.0f, 0.0f, 0.0f};
  Scr_AddVector(v ? v : kZero);
}

// Null and zero-length directions come out as the zero vector. Dividing by 1 instead of 0 keeps
// NaNs out of the result: (3, 0, 4) becomes (0.6, 0, 0.8), and (0, 0, 0) stays as it is.
void UnitDirection(const float* dir, float* out) {
  if (!dir) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (len <= 0.0f) len = 1.0f;
  for (int i = 0; i < 3; i++) out[i] = dir[i] / len;
}

// The hit goes to the player's or the agent's damage callback.
void RunCharacterDamageCallback(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                                const float* point, int damage, uint32_t flags, uint32_t meansOfDeath,
                                WeaponValue weapon, bool alt, uint32_t hitLoc, int timeOffset) {
  // A target without a client is taken to be an agent, so callers must have made sure it is one of
  // the two.
  if (target->client) {
    GScr_CallbackPlayerDamage(target, inflictor, attacker, damage, flags, meansOfDeath, weapon, alt, point, dir,
                              hitLoc, timeOffset);
  } else {
    GScr_CallbackAgentDamage(target, inflictor, attacker, damage, flags, meansOfDeath, weapon, alt, point, dir,
                             hitLoc, timeOffset);
  }
}

// Steps 4 and 5 shared by players and agents: the weapon and the location multiplier.
int ScaledCharacterDamage(GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t meansOfDeath,
                          WeaponValue* weapon, bool* alt, uint32_t hitLoc) {
  // Weapon index 0 means none was given. The inflictor is asked before the attacker, and the
  // weapon found is written back so that the callback reports the same one the multiplier used.
  if (BG_GetWeaponIndex(*weapon) == 0) {
    if (inflictor) {
      WeaponFromInflictor(inflictor, weapon, alt);
    } else if (attacker) {
      WeaponFromInflictor(attacker, weapon, alt);
    }
  }
  if (meansOfDeath != MOD_MELEE) {
    // The product is cut, not rounded: 25 at a multiplier of 1.5 gives 37. A result of 0 is raised
    // to 1 below, so a hit on a weak spot of the table still counts.
    damage = static_cast<int>(static_cast<float>(damage) * G_GetWeaponHitLocMultiplier(hitLoc, *weapon, *alt));
  }
  return std::max(damage, 1);
}

// Protection can come from the entity itself, its protector or its direct link parent; parents
// further up are not asked.
bool GodModeProtects(const GameEntity* target) {
  if (target->flags & FL_GODMODE) return true;
  const GameEntity* protector = EntHandle_GetEnt(&target->protector);
  if (protector && (protector->flags & FL_GODMODE)) return true;
  const GameEntity* parent = target->tagLink ? target->tagLink->parent : nullptr;
  return parent && (parent->flags & FL_GODMODE);
}

}  // namespace

bool G_IsExplosiveMeansOfDeath(uint32_t meansOfDeath) {
  // Relies on the order of the enumeration: a value inserted between the two ends becomes
  // explosive as well.
  return (meansOfDeath >= MOD_EXPLOSIVE_BULLET && meansOfDeath <= MOD_PROJECTILE_SPLASH) ||
         meansOfDeath == MOD_EXPLOSIVE;
}

// G_ApplyKnockback reads this value by its hash. The default of 1000 works out to 4 units of speed
// per point of knockback.
void G_RegisterDamageDvars() { Dvar_RegisterFloat(G_DVAR_KNOCKBACK, "", 1000.0f, -FLT_MAX, FLT_MAX, 0); }

// Chooses one handler and returns. The order matters: players and agents leave before the world is
// substituted, so their callbacks can receive a null inflictor or attacker, while later handlers
// get the world entity.
void G_DamageEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                    const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                    bool alt, uint32_t hitLoc, uint32_t modelIndex, uint32_t partName, int timeOffset) {
  if (target->client) {
    G_DamageClientEntity(target, inflictor, attacker, dir, point, damage, flags, meansOfDeath, weapon, alt, hitLoc,
                         timeOffset);
    return;
  }
  if (target->agent) {
    G_DamageAgentEntity(target, inflictor, attacker, dir, point, damage, flags, meansOfDeath, weapon, alt, hitLoc,
                        timeOffset);
    return;
  }
  if (!target->takeDamage || hitLoc == HITLOC_SHIELD) return;
  // Must come before the weapon lookup, which dereferences the inflictor.
  if (!inflictor) inflictor = World();
  if (!attacker) attacker = World();
  if (BG_GetWeaponIndex(weapon) == 0) WeaponFromInflictor(inflictor, &weapon, &alt);
  // Only entities other than players and agents reach this test.
  if (GodModeProtects(target)) return;
  if (target->vehicle) {
    VEH_DamageCallback(target, inflictor, attacker, dir, point, damage, flags, meansOfDeath, weapon, alt, hitLoc,
                       timeOffset, static_cast<int>(modelIndex), partName);
    return;
  }
  int scriptable = 0;
  if (G_GetScriptableIndex(target, &scriptable)) {
    G_DamageScriptable(target, inflictor, attacker, scriptable, point, dir, meansOfDeath, weapon, alt, partName, damage,
                       flags, modelIndex);
    return;
  }
  // With this flag the script callback decides everything and the code leaves the health alone.
  if (target->s.eFlags & EF_SCRIPT_DAMAGE) {
    G_DamageScriptedEntity(target, inflictor, attacker, dir, point, damage, flags, meansOfDeath, weapon, alt, hitLoc,
                           modelIndex, partName, timeOffset);
  } else {
    G_DamageGenericEntity(target, inflictor, attacker, dir, point, damage, flags, meansOfDeath, weapon, alt, hitLoc,
                          modelIndex, partName, timeOffset);
  }
}

void G_DamageClientEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                          const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                          bool alt, uint32_t hitLoc, int timeOffset) {
  // Damage below 1 is dropped before scaling; after it, the minimum of 1 would turn an empty hit
  // into a real one.
  if (!target->takeDamage || damage < 1 || hitLoc == HITLOC_SHIELD) return;
  GameClient* client = target->client;
  if (client->ps.eFlags & EF_RIDING_VEHICLE) {
    // A rider is spared only while linked to a vehicle that protects its riders. Without a link
    // parent the hit goes on.
    const GameEntity* vehicle = target->tagLink ? target->tagLink->parent : nullptr;
    if (vehicle && VEH_ProtectsRiders(vehicle)) return;
  }
  if ((client->clientFlags & 3) || client->connected != 2 || client->ps.pm_type == PM_DEAD) return;
  damage = ScaledCharacterDamage(inflictor, attacker, damage, meansOfDeath, &weapon, &alt, hitLoc);
  RunCharacterDamageCallback(target, inflictor, attacker, dir, point, damage, flags,
                             meansOfDeath, weapon, alt, hitLoc, timeOffset);
}

// Follows the path for players, without the vehicle and connection tests.
void G_DamageAgentEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                         const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                         bool alt, uint32_t hitLoc, int timeOffset) {
  if (!target->takeDamage || damage < 1 || hitLoc == HITLOC_SHIELD) return;
  if (target->agent->ps.pm_type == PM_DEAD) return;
  damage = ScaledCharacterDamage(inflictor, attacker, damage, meansOfDeath, &weapon, &alt, hitLoc);
  RunCharacterDamageCallback(target, inflictor, attacker, dir, point, damage, flags,
                             meansOfDeath, weapon, alt, hitLoc, timeOffset);
}

// Reports a hit as one on the shield. The normal entries drop that location, so a shield hit
// reaches the callback only by this way, with its damage neither scaled nor raised to 1.
void G_DamageBehindShield(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                          const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                          bool alt, int timeOffset) {
  if (BG_GetWeaponIndex(weapon) == 0) {
    if (inflictor) {
      WeaponFromInflictor(inflictor, &weapon, &alt);
    } else if (attacker) {
      WeaponFromInflictor(attacker, &weapon, &alt);
    }
  }
  if (!target->client && !target->agent) return;
  RunCharacterDamageCallback(target, inflictor, attacker, dir, point, damage, flags, meansOfDeath, weapon,
                             alt, HITLOC_SHIELD, timeOffset);
}

// The pain row carries no means of death: handlers that filter by it read the hit's here.
static uint32_t s_painMeansOfDeath = MOD_UNKNOWN;
// There is one set for all entities. A handler that deals damage itself may overwrite it through
// another pain handler, so it should read what it needs first.
static float s_painDirection[3];
static WeaponValue s_painWeapon;
static bool s_painAlt;
uint32_t G_GetLastDamageMeansOfDeath() { return s_painMeansOfDeath; }
void G_GetLastDamageDirection(float* out) { std::memcpy(out, s_painDirection, sizeof(s_painDirection)); }
// The alt pointer may be null when only the weapon is wanted.
WeaponValue G_GetLastDamageWeapon(bool* alt) {
  if (alt) *alt = s_painAlt;
  return s_painWeapon;
}

void G_RunPainHandler(GameEntity* ent, GameEntity* attacker, int damage, const float* point, uint32_t meansOfDeath,
                      const float* dir, WeaponValue weapon, bool alt) {
  const EntityCallbackSet* row = &G_GetEntityHandlers()[ent->handlerId % ENTITY_HANDLER_COUNT];
  // Without a handler nothing is stored, so the values remain those of an earlier hit.
  if (!row->pain) return;
  // Stored before the call, because the handler reads them while it runs.
  s_painMeansOfDeath = meansOfDeath;
  UnitDirection(dir, s_painDirection);
  s_painWeapon = weapon;
  s_painAlt = alt;
  row->pain(ent, attacker, damage, point);
}

// Takes the damage off the health, tells scripts, then runs the pain handler if health is left or
// the death sequence if not.
void G_DamageGenericEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                           const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                           bool alt, uint32_t hitLoc, uint32_t modelIndex, uint32_t partName, int timeOffset) {
  float unit[3];
  UnitDirection(dir, unit);
  // At least 1 is taken. Under demi god mode a fatal hit is cut to leave 1 health: at 30 health a
  // hit of 50 takes 29. At 1 health it takes 0, and the notify reports 0.
  int take = std::max(damage, 1);
  // In 64 bits: a script's damage near the int limit on a health already below zero.
  if ((target->flags & FL_DEMI_GODMODE) && int64_t{target->health} - take <= 0) take = target->health - 1;
  target->health = static_cast<int>(std::max<int64_t>(INT32_MIN, int64_t{target->health} - take));
  // Noted before the notify, as the entity may be freed and its slot reused while scripts run.
  const uint16_t number = target->s.number;
  const uint32_t useCount = target->useCount;
  G_NotifyDamage("damage", target, attacker, dir, point, take, meansOfDeath, flags, modelIndex, partName, weapon, alt);
  // A script may have freed the entity on the notify.
  if (!target->inUse || target->s.number != number || target->useCount != useCount) return;
  // Looked up after the notify, so a handler id changed by then is respected.
  const EntityCallbackSet* row = &G_GetEntityHandlers()[target->handlerId % ENTITY_HANDLER_COUNT];
  if (target->health > 0) {
    // Passes the amount actually taken, which can differ from the damage requested.
    G_RunPainHandler(target, attacker, take, point, meansOfDeath, dir, weapon, alt);
    return;
  }
  // Keeps overkill from driving the health below the floor before the death notify and handler see
  // it.
  if (target->health < G_HEALTH_FLOOR) target->health = G_HEALTH_FLOOR;
  if (Scr_IsSystemActive()) {
    // Script arguments are pushed last one first, so scripts receive attacker, means of death and
    // weapon. The 3 must match the number of pushes.
    Scr_PushWeaponName(weapon, false, true);
    Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
    Scr_PushEntityOrUndefined(attacker);
    G_NotifyEntityByName(target, "death", 3);
    // The death notify can free the entity too, and the handler must not run on whatever follows
    // in its slot.
    if (!target->inUse || target->useCount != useCount) return;
  }
  if (target->client) SV_BotsNotifyDeathSeen(target);
  // Handlers get the normalised direction. Without one the entity simply stays, its health at zero
  // or below.
  if (row->die) row->die(target, inflictor, attacker, take, meansOfDeath, weapon, alt, unit, hitLoc, timeOffset);
}

void G_DamageScriptedEntity(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, const float* dir,
                            const float* point, int damage, uint32_t flags, uint32_t meansOfDeath, WeaponValue weapon,
                            bool alt, uint32_t hitLoc, uint32_t modelIndex, uint32_t partName, int timeOffset) {
  // If the game type defines no such callback, the hit has no effect at all.
  if (!GScr_HasGameTypeCallback(GSCR_CB_ENTITY_DAMAGE)) return;
  float unit[3];
  UnitDirection(dir, unit);
  // Both branches push one value; skipping it would shift the other arguments and break the count
  // of 12.
  if (partName) {
    Scr_AddConstString(partName);
  } else {
    Scr_AddString("");
  }
  Scr_AddInt(static_cast<int32_t>(modelIndex));
  Scr_AddInt(timeOffset);
  // Locations beyond the table are reported as "none" instead of indexing past it.
  Scr_AddConstString(G_HitLocationName(hitLoc < HITLOC_NUM ? hitLoc : HITLOC_NONE));
  Scr_AddVector(unit);
  Scr_PushVectorOrUndefined(point);
  Scr_PushWeaponName(weapon, alt, true);
  Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
  Scr_AddInt(static_cast<int32_t>(flags));
  Scr_AddInt(std::max(damage, 1));
  Scr_PushEntityOrUndefined(attacker);
  Scr_PushEntityOrUndefined(inflictor);
  GScr_RunGameTypeCallback(GSCR_CB_ENTITY_DAMAGE, target->s.number, 12);
}

void G_NotifyDamage(const char* notify, GameEntity* target, GameEntity* attacker, const float* dir,
                    const float* point, int damage, uint32_t meansOfDeath, uint32_t flags, uint32_t modelIndex,
                    uint32_t partName, WeaponValue weapon, bool alt) {
  // Without running scripts nobody could hear it.
  if (!Scr_IsSystemActive()) return;
  // Pushed from the last argument to the first, ten in all, so scripts read the damage first, then
  // the attacker and the direction.
  Scr_PushWeaponName(weapon, alt, true);
  Scr_AddInt(static_cast<int32_t>(flags));
  if (partName) {
    Scr_AddConstString(partName);
  } else {
    Scr_AddString("");
  }
  // The attached-model table lives with the entity's model code; without it there is no tag.
  (void)kAttachedModels;
  (void)modelIndex;
  // Two empty strings hold the places of arguments that have no value here, keeping the later ones
  // in position.
  Scr_AddString("");
  Scr_AddString("");
  Scr_AddConstString(G_MeansOfDeathName(meansOfDeath));
  PushVectorOrZero(point);
  PushVectorOrZero(dir);
  Scr_PushEntityOrUndefined(attacker);
  Scr_AddInt(damage);
  G_NotifyEntityByName(target, notify, 10);
}

// Adds the push of a hit to the player state's velocity. The direction must not be null, and its
// length scales the push, so a unit vector is expected.
void G_ApplyKnockback(GameEntity* player, int damage, const float* dir, PlayerState* ps) {
  (void)player;
  float scale = 0.3f;
  if (ps->moveFlags & PMF_PRONE) {
    scale = 0.02f;
  } else if (ps->moveFlags & PMF_DUCKED) {
    scale = 0.15f;
  }
  // Cut to a whole number: 100 damage gives 30 standing or 15 ducked, before the cap. A hit of 3
  // standing gives 0.9, which becomes 0 and pushes nobody.
  const int knockback = std::min(static_cast<int>(static_cast<float>(damage) * scale), G_KNOCKBACK_MAX);
  if (knockback == 0) return;
  if ((ps->eFlags & EF_USING_TURRET) || (ps->moveFlags & PMF_NO_KNOCKBACK)) return;
  // At the default of 1000, a knockback of 30 adds 30 * 1000 / 250 = 120 units per second.
  const float push = static_cast<float>(knockback) * Dvar_GetFloatByHash(G_DVAR_KNOCKBACK) / 250.0f;
  for (int i = 0; i < 3; i++) ps->velocity[i] += dir[i] * push;
  // A timer already running is neither extended nor replaced, though the velocity still adds up. A
  // knockback of 30 sets 60; below 25 the minimum of 50 applies, and from 100 on the maximum of
  // 200.
  if (ps->pmTime == 0) {
    ps->pmTime = std::clamp(2 * knockback, 50, 200);
    ps->moveFlags |= PMF_TIME_KNOCKBACK;
  }
}
