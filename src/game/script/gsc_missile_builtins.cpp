/*
 * Lets scripts launch missiles, detonate them, credit them to someone and steer rockets. Most
 * functions first resolve and check self or an argument, then edit the entity or its MissileState
 * record, which the guidance reads later. The target setters share that record: flags say what
 * kind of target there is, and target, targetPoint and targetOffset hold it. Arguments are read
 * before the record is changed, so a refused target leaves the earlier one in place.
 */
#include "game/script/gsc_missile_builtins.h"

#include <cmath>
#include <cstring>

#include "ai/ai_enthandle.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_entity_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"

namespace {

// MF_PASSED_TARGET is part of all three clear masks, so setting or clearing a target also drops
// that state.
constexpr uint32_t GSC_GUIDE_TARGET_ENTITY_CLEAR = MF_TARGET_POINT | MF_PASSED_TARGET;
constexpr uint32_t GSC_GUIDE_TARGET_ENTITY_SET = MF_HAS_TARGET | MF_TARGET_ENTITY;
// A fixed position is stored as MF_HAS_TARGET alone: the setter removes both kind flags and then
// adds only that one.
constexpr uint32_t GSC_GUIDE_TARGET_POINT_CLEAR = MF_TARGET_ENTITY | MF_TARGET_POINT | MF_PASSED_TARGET;
constexpr uint32_t GSC_GUIDE_CLEAR = MF_HAS_TARGET | MF_TARGET_ENTITY | MF_PASSED_TARGET;

// Both the class name and the weapon class count: an entity named rocket is still refused when its
// weapon is a grenade. Throwing knives pass only where the caller allows them.
bool GScr_IsRocket(const GameEntity* ent, bool knifeQualifies) {
  if (ent->s.eType != ET_MISSILE) return false;
  const uint32_t weaponClass = BG_GetWeaponClass(ent->s.weapon, false);
  if (knifeQualifies && weaponClass == WEAPCLASS_THROWINGKNIFE) return true;
  return ent->classname == scr_const.rocket && weaponClass != WEAPCLASS_GRENADE;
}

// Self as a steerable rocket with its guidance record; null after the script error.
MissileState* GScr_GetRocketSelf(uint32_t entref, bool knifeQualifies, GameEntity** out) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  if (!GScr_IsRocket(ent, knifeQualifies)) {
    Scr_Error();
    return nullptr;
  }
  *out = ent;
  return G_GetMissileState(ent);
}

// A flight mode needs a target first, so a rocket without one is refused. Throwing knives are not
// accepted here, unlike in the target setters.
MissileState* GScr_GetTargetedRocketSelf(uint32_t entref) {
  GameEntity* ent;
  MissileState* m = GScr_GetRocketSelf(entref, false, &ent);
  if (m && !(m->flags & MF_HAS_TARGET)) {
    Scr_Error();
    return nullptr;
  }
  return m;
}

// References are the entity number plus one, which leaves 0 free to mean no entity: entity 5 is
// stored as 6.
EntityRef GScr_RefOf(const GameEntity* ent) { return static_cast<EntityRef>(ent->s.number + 1); }

GameEntity* GScr_GetMissileArg(uint32_t index) {
  GameEntity* ent = Scr_GetEntityArg(index);
  if (ent && ent->s.eType != ET_MISSILE) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

}  // namespace

// A missile's credit for what it does goes to its related entity while entity flag 0x200 is set.
void GScr_MissileSetCreditOwner(uint32_t entref, uint32_t) {
  constexpr uint32_t kCreditsRelated = 0x200u;
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (ent->s.eType != ET_MISSILE) {
    Scr_Error();
    return;
  }
  // Switching off only removes the flag; creditedOwner keeps its value.
  if (!Scr_GetInt(0)) {
    ent->flags &= ~kCreditsRelated;
    return;
  }
  ent->flags |= kCreditsRelated;
  const int related = ent->s.otherEntityNum;
  // The world and numbers beyond it are no valid owner. The flag is set even then, and
  // creditedOwner stays as it was.
  if (related >= 0 && related < ENTITYNUM_WORLD) G_GetMissileState(ent)->creditedOwner = static_cast<EntityRef>(related + 1);
}

void GScr_GetMissileOwner() {
  GameEntity* missile = GScr_GetMissileArg(0);
  if (!missile) return;
  Scr_PushEntityOrUndefined(EntHandle_GetEnt(&missile->owner));
}

// Without arguments the credited owner is left alone. An argument that is undefined credits the
// world, and an entity must be a client or an agent. All checks come before the first change.
bool GScr_DetonateSelf(uint32_t entref, GScrDetonatedMissile* out) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return false;
  const uint32_t type = BG_GetWeaponType(ent->s.weapon, false);
  if (ent->s.eType != ET_MISSILE || (type != WEAPTYPE_GRENADE && type != WEAPTYPE_PROJECTILE)) {
    Scr_Error();
    return false;
  }
  if (Scr_GetNumParam() > 0) {
    GameEntity* attacker = &G_GetEntities()[ENTITYNUM_WORLD];
    if (Scr_GetType(0) != VAR_UNDEFINED) {
      attacker = Scr_GetEntityArg(0);
      if (!attacker) return false;
      if (!attacker->client && !attacker->agent) {
        Scr_Error();
        return false;
      }
    }
    G_GetMissileState(ent)->creditedOwner = GScr_RefOf(attacker);
  }
  // The copy has to be made ahead of G_DetonateMissile; after that call ent must not be read.
  if (out) {
    std::memcpy(out->origin, ent->currentOrigin, sizeof(out->origin));
    out->weapon = ent->s.weapon;
    out->alternate = ent->weaponAlt;
    out->number = ent->s.number;
  }
  G_DetonateMissile(ent, 0, nullptr, nullptr);
  return true;
}

void GScr_Detonate(uint32_t entref, uint32_t) { GScr_DetonateSelf(entref, nullptr); }

void GScr_MissileSetTargetEntity(uint32_t entref, uint32_t) {
  GameEntity* ent;
  MissileState* m = GScr_GetRocketSelf(entref, true, &ent);
  if (!m) return;
  GameEntity* target = Scr_GetEntityArg(0);
  if (!target) return;
  float offset[3] = {0, 0, 0};
  // The offset is optional and stays zero when it is not given.
  if (Scr_GetNumParam() > 1) {
    if (!Scr_GetFiniteVectorArg(1, offset)) return;
  }
  m->flags = (m->flags & ~GSC_GUIDE_TARGET_ENTITY_CLEAR) | GSC_GUIDE_TARGET_ENTITY_SET;
  m->target = GScr_RefOf(target);
  for (int i = 0; i < 3; i++) {
    // The target's present origin is stored beside the reference, so the point is already filled
    // when guidance starts.
    m->targetPoint[i] = target->currentOrigin[i];
    m->targetOffset[i] = offset[i];
  }
}

void GScr_MissileSetTargetPosition(uint32_t entref, uint32_t) {
  GameEntity* ent;
  MissileState* m = GScr_GetRocketSelf(entref, true, &ent);
  if (!m) return;
  float point[3];
  if (!Scr_GetFiniteVectorArg(0, point)) return;
  m->flags = (m->flags & ~GSC_GUIDE_TARGET_POINT_CLEAR) | MF_HAS_TARGET;
  // Drops an earlier entity target, which would otherwise stay referenced beside the new point.
  m->target = 0;
  for (int i = 0; i < 3; i++) {
    m->targetOffset[i] = 0.0f;
    m->targetPoint[i] = point[i];
  }
}

void GScr_MissileClearTarget(uint32_t entref, uint32_t) {
  GameEntity* ent;
  MissileState* m = GScr_GetRocketSelf(entref, true, &ent);
  if (!m) return;
  m->flags &= ~GSC_GUIDE_CLEAR;
  m->target = 0;
  for (int i = 0; i < 3; i++) {
    m->targetOffset[i] = 0.0f;
    m->targetPoint[i] = 0.0f;
  }
}

// The flight mode is the top-attack choice the guidance reads.
void GScr_MissileSetFlightModeA(uint32_t entref, uint32_t) {
  if (MissileState* m = GScr_GetTargetedRocketSelf(entref)) m->directAttack = true;
}

void GScr_MissileSetFlightModeB(uint32_t entref, uint32_t) {
  if (MissileState* m = GScr_GetTargetedRocketSelf(entref)) m->directAttack = false;
}

namespace {

constexpr float GSC_DEFAULT_FLIGHT_SECONDS = 5.0f;
constexpr uint32_t GSC_LAUNCH_CLIP_DROPPED = 0x4008000;

}  // namespace

// Takes the weapon name, start and end, then optionally the flight time in seconds, the owner and
// a switch that drops the clip bits. The end point gives only the direction; the speed comes from
// the weapon. From (0,0,0) to (0,30,40) at speed 1000 the length is 50 and the velocity
// (0,600,800).
void GScr_LaunchWeaponProjectile() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 3 || count > 6) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  const WeaponValue weapon = name ? G_GetWeaponForName(name) : 0;
  if (!weapon) {
    Scr_Error();
    return;
  }
  const MissileWeaponDef* def = G_GetMissileWeaponDef(weapon);
  float start[3], end[3];
  if (!Scr_GetFiniteVectorArg(1, start) || !Scr_GetFiniteVectorArg(2, end)) return;
  const int32_t flightMs = Scr_SecondsToMsTruncated(count > 3 ? Scr_GetFloat(3) : GSC_DEFAULT_FLIGHT_SECONDS);
  // The world owns the missile unless a client or an agent is named.
  GameEntity* owner = &G_GetEntities()[ENTITYNUM_WORLD];
  if (count > 4) {
    owner = Scr_GetEntityArg(4);
    if (!owner) return;
    if (!owner->client && !owner->agent) {
      Scr_Error();
      return;
    }
  }
  const bool dropClip = count > 5 && Scr_GetInt(5) != 0;
  float velocity[3];
  for (int i = 0; i < 3; i++) velocity[i] = end[i] - start[i];
  const float length = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
  // Equal start and end points give no direction, so the missile starts with zero velocity instead
  // of a division by zero.
  for (int i = 0; i < 3; i++) velocity[i] = length > 0.0f ? velocity[i] / length * def->projectileSpeed : 0.0f;
  GameEntity* missile = G_LaunchGrenade(owner, start, velocity, weapon, false, flightMs);
  if (!missile) {
    Scr_Error();
    return;
  }
  // The mask is changed on the finished missile, so the launch itself still ran with the full one.
  if (dropClip) missile->clipmask &= ~GSC_LAUNCH_CLIP_DROPPED;
  Scr_PushEntity(missile);
}
