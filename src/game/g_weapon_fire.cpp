/*
 * Turns a fire event of a player or agent into bullets, grenades, projectiles or beams.
 * G_FireActiveWeapon sets up the fire parameters, notifies scripts, has G_CalcWeaponFireFrame fill
 * in aim and muzzle, launches by weapon type and finally posts the event other clients see. The
 * order matters: the frame step reads the weapon from the parameters, and the launch functions
 * read the directions and muzzle it writes. Lock-on, active-use and throw-scale state lives in one
 * slot per client or agent, found by entity number.
 */
#include "game/g_weapon_fire.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "game/g_beam.h"
#include "game/g_bullet.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"

namespace {

constexpr int kWeaponNameSize = 1024;
constexpr float kDegToRad = 0.017453292f;
constexpr int16_t kViewLinkedToTag = 0x4;

WeaponFireSlot s_fireSlots[MAX_GAME_CLIENTS + MAX_GAME_AGENTS];

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The thrower's speed along the throw carries over into the grenade.
void CarryThrowerSpeed(GameEntity* grenade, const float* velocity, const PlayerState* ps) {
  // Works on a copy because the normalising is done in place and the caller keeps its velocity.
  float dir[3] = {velocity[0], velocity[1], velocity[2]};
  Math_NormalizeVec3(dir);
  // Only the part of the motion along the throw counts. Throwing along x while moving at (100, 50,
  // 0) adds (100, 0, 0); backing away gives a negative value and slows the grenade.
  const float d = Dot(dir, ps->velocity);
  for (int i = 0; i < 3; i++) grenade->s.pos.trDelta[i] += dir[i] * d;
}

void NotifyFired(GameEntity* ent, const char* name, WeaponValue weapon) {
  if (!Scr_IsSystemActive()) return;
  char text[kWeaponNameSize];
  BG_GetWeaponName(weapon, text, sizeof(text));
  // The weapon name is pushed first and becomes the one argument of the notify.
  Scr_AddString(text);
  G_NotifyEntityByName(ent, name, 1);
}

bool BuildLockOn(const WeaponFireSlot* slot, WeaponLockOnTarget* out) {
  *out = WeaponLockOnTarget{};
  // Set before the checks below, so a failed build also leaves it true; callers must go by the
  // return value.
  out->valid = true;
  out->topAttack = (slot->lockOnFlags & LOCKON_TOP_ATTACK) != 0;
  // A lock on a position needs no entity, so it is settled before the target number is looked at.
  if (slot->lockOnFlags & LOCKON_POSITION) {
    std::memcpy(out->offset, slot->lockOnPosition, sizeof(out->offset));
    return true;
  }
  // The world's number and those above it name no target that can be locked on.
  if (slot->lockOnTarget >= ENTITYNUM_WORLD) return false;
  GameEntity* target = &G_GetEntities()[slot->lockOnTarget];
  // The slot keeps a number, not a pointer, and that entity may have been freed since the lock.
  if (!target->inUse) return false;
  out->entity = target;
  std::memcpy(out->offset, slot->lockOnTargetOffset, sizeof(out->offset));
  return true;
}

}  // namespace

WeaponFireSlot* G_GetWeaponFireSlot(const GameEntity* ent) {
  // Accepts null. The result is null for anything but a client or agent, which callers use as
  // their test for a shooter.
  if (!ent || !(ent->client || ent->agent)) return nullptr;
  const int n = ent->s.number;
  return n < MAX_GAME_CLIENTS + MAX_GAME_AGENTS ? &s_fireSlots[n] : nullptr;
}

void G_ResetWeaponFireSlots() {
  for (WeaponFireSlot& slot : s_fireSlots) slot = WeaponFireSlot{};
}

void G_ClearWeaponFireState(const GameEntity* ent) {
  WeaponFireSlot* slot = G_GetWeaponFireSlot(ent);
  if (!slot) return;
  // A freshly built slot supplies the default values. Only the lock-on flags and target, the
  // active use and the melee fields go back to them; other fields, such as the grenade throw
  // scale, survive, unlike in G_ResetWeaponFireSlots.
  const WeaponFireSlot fresh;
  slot->lockOnFlags = fresh.lockOnFlags;
  slot->lockOnTarget = fresh.lockOnTarget;
  slot->activeUse = fresh.activeUse;
  slot->meleeState = fresh.meleeState;
  slot->meleeTarget = fresh.meleeTarget;
}

PlayerState* G_GetShooterState(const GameEntity* ent) {
  // The agent's state wins over the client's. Null means the entity has neither.
  if (ent->agent) return &ent->agent->ps;
  return ent->client ? &ent->client->ps : nullptr;
}

void G_InitWeaponFireParams(WeaponFireParams* params, WeaponValue weapon, bool isAlternate, uint32_t extra) {
  // Directions and muzzle stay zero until G_CalcWeaponFireFrame fills them in.
  std::memset(params, 0, sizeof(*params));
  params->weapon = weapon;
  params->isAlternate = isAlternate ? 1 : 0;
  params->extra = extra;
  params->weaponDef = BG_GetWeaponDefForMode(weapon, isAlternate);
}

void G_CalcWeaponFireFrame(GameEntity* ent, WeaponFireParams* params, int32_t commandTime) {
  const PlayerState* ps = G_GetShooterState(ent);
  // Without a player state the parameters are left as they were.
  if (!ps) return;
  // The fire angles are what the client-think step kept: in third person towards the aim point.
  float firePitch = ps->viewAngles[0], fireYaw = ps->viewAngles[1];
  if (ent->client && !ent->agent) {
    firePitch = ent->client->kickedViewAngles[0];
    fireYaw = ent->client->kickedViewAngles[1];
  }
  float ofs[3] = {0.0f, 0.0f, 0.0f};
  float yawOfs = 0.0f;
  // Only bullet weapons are shifted by the position history at the command's time; for the others
  // both offsets stay zero.
  if (BG_GetWeaponType(params->weapon, params->isAlternate) == WEAPTYPE_BULLET) {
    G_GetPositionHistoryOffset(ent, commandTime, ofs, &yawOfs);
  }
  float angles[3] = {ps->viewAngles[0], ps->viewAngles[1], ps->viewAngles[2]};
  // On foot the kept fire angles replace the view angles. In a vehicle in first person the view
  // angles stay: with view yaw 90, fire yaw 92 and offset 1 the shot goes to 93 on foot but to 91
  // in the vehicle.
  if (!(static_cast<uint32_t>(ps->eFlags) & EF_IN_VEHICLE)) {
    angles[0] = firePitch;
    angles[1] = fireYaw;
  }
  // Third person takes the fire angles even in a vehicle. The yaw is assigned anew here, so the
  // offset is added just once in either branch.
  if (BG_IsThirdPerson(ps)) {
    angles[0] = firePitch;
    angles[1] = fireYaw + yawOfs;
  } else {
    angles[1] += yawOfs;
  }
  Math_AngleVectors(angles, params->forward, params->right, params->up);
  // A view linked to a tag fires from the parent's tag_player instead of the computed view origin.
  if ((ps->linkFlags & kViewLinkedToTag) && ent->tagLink && ent->tagLink->parent) {
    G_GetTagPosOrError(ent->tagLink->parent, scr_const.tag_player, params->muzzle);
  } else {
    G_GetPlayerViewOrigin(ps, params->muzzle);
  }
  for (int i = 0; i < 3; i++) params->muzzle[i] += ofs[i];
}

void G_FireActiveWeapon(GameEntity* ent, int32_t commandTime, uint32_t event) {
  PlayerState* ps = G_GetShooterState(ent);
  const WeaponFireSlot* slot = G_GetWeaponFireSlot(ent);
  if (!ps || !slot) return;
  // The aim spread scale of the record, 0..1.
  const float spreadScale = ps->aimSpreadScale / 255.0f;
  // The shot is dropped before scripts are notified and no event is posted.
  if ((static_cast<uint32_t>(ps->eFlags) & EF_USES_MOUNT) && slot->activeUse != 0) return;
  WeaponFireParams params;
  // Weapon and alternate mode come from the entity state, not from the player state.
  G_InitWeaponFireParams(&params, ent->s.weapon, ent->s.weaponFlag != 0, 0);
  const WeaponValue weapon = params.weapon;
  const bool alt = params.isAlternate != 0;
  if (BG_GetWeaponIndex(weapon) == 0) return;
  NotifyFired(ent, event == EV_SV_FIRE_WEAPON_BALL_PASS ? "ball_pass" : "weapon_fired", weapon);
  // The notify's script may have released the shooter.
  if (!ent->inUse) return;
  // For a ball weapon the notify is all that happens: no shot and no fire event.
  if (BG_IsBallWeapon(weapon, alt)) return;
  G_CalcWeaponFireFrame(ent, &params, commandTime);
  float minSpread = 0.0f, maxSpread = 0.0f;
  BG_GetSpreadForWeapon(ps, weapon, &minSpread, &maxSpread);
  const float ads = BG_GetWeaponAdsSpread(ps, weapon, alt);
  // The aimed spread applies only at an ads fraction of exactly 1; 0.99 still gets the hip spread.
  // With minimum 2, maximum 6, ads 0.5 and a scale of 0.2, the hip gives 2.8 and full aim 1.6.
  const float spread = ps->adsFraction == 1.0f ? (maxSpread - ads) * spreadScale + ads
                                               : (maxSpread - minSpread) * spreadScale + minSpread;
  // Stays -1, meaning no hit, unless the bullet code reports one; the other weapon types never set
  // it here.
  int hitResult = -1;
  const uint32_t type = BG_GetWeaponType(weapon, alt);
  const uint32_t weaponClass = BG_GetWeaponClass(weapon, alt);
  const bool isLeft = BG_IsLeftHandWeaponEvent(event);
  switch (type) {
    case WEAPTYPE_BULLET:
      hitResult = Bullet_FireWeapon(ent, spread, &params, ent, isLeft, commandTime, -1.0f);
      break;
    case WEAPTYPE_GRENADE:
      G_ThrowGrenade(ent, &params);
      break;
    case WEAPTYPE_PROJECTILE:
      if (weaponClass == WEAPCLASS_GRENADE) {
        // In alternate mode the alternate weapon is what gets launched, while the speeds are still
        // looked up through the parameters.
        G_FireGrenadeProjectile(ent, alt ? BG_GetAltWeapon(weapon) : weapon, &params);
      } else {
        WeaponLockOnTarget lockOn;
        // A lock that can't be built falls back to an unguided shot, as lockOn is then not passed
        // on.
        const bool locked = (slot->lockOnFlags & LOCKON_LOCKED) && BuildLockOn(slot, &lockOn);
        static const float kNoLaunchVelocity[3] = {0.0f, 0.0f, 0.0f};
        G_FireProjectile(ent, weapon, spread, &params, kNoLaunchVelocity, locked ? &lockOn : nullptr, 0);
      }
      break;
    case WEAPTYPE_ENERGY:
      // Other energy weapons fire nothing here, yet their fire event is still posted below.
      if (weaponClass != WEAPCLASS_CONE && BG_IsBeamWeapon(weapon, alt)) {
        G_FireBeam(ent, spread, &params, ent, isLeft, commandTime);
      }
      break;
    default: {
      char name[kWeaponNameSize];
      BG_GetWeaponName(weapon, name, sizeof(name));
      Com_Error(ERR_DROP, "\x1fUnknown weapon type %i for %s\n", static_cast<int>(type), name);
    }
  }
  // Firing may have released the shooter too, and the event must not land on a freed entity.
  if (!ent->inUse) return;
  G_AddWeaponFireEvent(ent, event, hitResult);
}

GameEntity* G_FireProjectile(GameEntity* ent, WeaponValue weapon, float spread, const WeaponFireParams* params,
                             const float* launchVelocity, const WeaponLockOnTarget* lockOn, uint8_t flag) {
  // Radius of the spread disc 16 units ahead: a spread of 1 degree gives about 0.28.
  const float r = std::tan(spread * kDegToRad) * 16.0f;
  // Angle first, radius second: the order of the game's draws is part of the shot.
  const float a = G_RandomFloat() * 360.0f * kDegToRad;
  // An even draw of the radius, not of the area, makes shots gather near the centre of the disc.
  const float radius = G_RandomFloat();
  float dir[3];
  for (int i = 0; i < 3; i++) {
    dir[i] = params->forward[i] * 16.0f + params->right[i] * (std::cos(a) * radius * r) +
             params->up[i] * (std::sin(a) * radius * r);
  }
  float len = std::sqrt(Dot(dir, dir));
  // Keeps a zero direction from dividing by zero.
  if (len == 0.0f) len = 1.0f;
  for (float& c : dir) c /= len;
  GameEntity* missile = G_LaunchProjectile(ent, weapon, params->muzzle, dir, launchVelocity, lockOn, flag != 0);
  // The push comes after the launch, so the launch still sees the old velocity. It applies to
  // clients only, and the shooter may be null here.
  if (ent && ent->client) {
    for (int i = 0; i < 3; i++) ent->client->ps.velocity[i] -= params->forward[i] * PROJECTILE_PUSHBACK;
  }
  return missile;
}

GameEntity* G_ThrowGrenade(GameEntity* ent, const WeaponFireParams* params) {
  const WeaponValue weapon = params->weapon;
  const bool alt = params->isAlternate != 0;
  const int fuse = BG_GetGrenadeFuseTime(weapon, alt, !ent->agent && !ent->client);
  int speed = 0, upSpeed = 0;
  BG_GetProjectileSpeeds(weapon, alt, &speed, &upSpeed);
  if (const WeaponFireSlot* slot = G_GetWeaponFireSlot(ent)) {
    // A scale of 0 or less leaves the weapon's own speed. 900 scaled by 0.5 becomes 450; fractions
    // are cut off.
    if (slot->grenadeThrowScale[0] > 0.0f) speed = static_cast<int>(static_cast<float>(speed) * slot->grenadeThrowScale[0]);
    if (slot->grenadeThrowScale[1] > 0.0f) {
      upSpeed = static_cast<int>(static_cast<float>(upSpeed) * slot->grenadeThrowScale[1]);
    }
  }
  float velocity[3];
  for (int i = 0; i < 3; i++) velocity[i] = params->forward[i] * static_cast<float>(speed);
  // The upward speed goes along the world's z, however the thrower looks.
  velocity[2] += static_cast<float>(upSpeed);
  const int boost = BG_GetProjectileHorizontalBoost(weapon, alt);
  if (boost != 0) {
    const float flat[2] = {params->forward[0], params->forward[1]};
    const float lenSq = flat[0] * flat[0] + flat[1] * flat[1];
    // The boost is spread over the horizontal direction alone, so looking up doesn't weaken it:
    // forward (0.6, 0, 0.8) with boost 100 adds about 100 to x. Straight up or down there is no
    // horizontal direction and no boost.
    if (lenSq > 0.0f) {
      const float inv = Math_FastInvSqrt(lenSq);
      velocity[0] += flat[0] * inv * static_cast<float>(boost);
      velocity[1] += flat[1] * inv * static_cast<float>(boost);
    }
  }
  GameEntity* grenade = G_LaunchGrenade(ent, params->muzzle, velocity, weapon, true, fuse);
  const PlayerState* ps = G_GetShooterState(ent);
  // Must follow the launch, since it adds to the grenade's own motion. The direction includes the
  // upward speed and the boost.
  if (grenade && ps) CarryThrowerSpeed(grenade, velocity, ps);
  return grenade;
}

GameEntity* G_FireGrenadeProjectile(GameEntity* ent, WeaponValue weapon, const WeaponFireParams* params) {
  int speed = 0, upSpeed = 0;
  // Unlike a thrown grenade, this one takes no throw scale, no horizontal boost and a fuse time of
  // 0. The speeds belong to the weapon in the parameters, which may differ from the one launched.
  BG_GetProjectileSpeeds(params->weapon, params->isAlternate != 0, &speed, &upSpeed);
  float velocity[3];
  for (int i = 0; i < 3; i++) velocity[i] = params->forward[i] * static_cast<float>(speed);
  velocity[2] += static_cast<float>(upSpeed);
  GameEntity* grenade = G_LaunchGrenade(ent, params->muzzle, velocity, weapon, false, 0);
  if (!grenade) return nullptr;
  grenade->flags |= 0x100;
  if (const PlayerState* ps = G_GetShooterState(ent)) CarryThrowerSpeed(grenade, velocity, ps);
  return grenade;
}

GameEntity* G_UseOffhandWeapon(GameEntity* ent, WeaponValue weapon) {
  const PlayerState* ps = G_GetShooterState(ent);
  // Null when the entity has no player state or the weapon is none.
  if (!ps || BG_GetWeaponIndex(weapon) == 0) return nullptr;
  WeaponFireParams params;
  G_InitWeaponFireParams(&params, weapon, false, 0);
  G_CalcWeaponFireFrame(ent, &params, ps->commandTime);
  // Throws whatever the weapon's type, without the notify or fire event of G_FireActiveWeapon; a
  // caller that wants them must add them.
  return G_ThrowGrenade(ent, &params);
}

uint32_t G_PublicFireEvent(uint32_t event, bool hit) {
  switch (event) {
    case EV_SV_FIRE_WEAPON:
    case EV_SV_FIRE_WEAPON_BALL_PASS:
      // A ball pass looks like an ordinary shot to clients. Events not listed here pass through
      // unchanged, hit or not.
      return hit ? EV_HITCLIENT_FIRE_WEAPON : EV_FIRE_WEAPON;
    case EV_SV_FIRE_WEAPON_LASTSHOT:
      return hit ? EV_HITCLIENT_FIRE_WEAPON_LASTSHOT : EV_FIRE_WEAPON_LASTSHOT;
    case EV_SV_FIRE_WEAPON_LEFT:
      return hit ? EV_HITCLIENT_FIRE_WEAPON_LEFT : EV_FIRE_WEAPON_LEFT;
    case EV_SV_FIRE_WEAPON_LASTSHOT_LEFT:
      return hit ? EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT : EV_FIRE_WEAPON_LASTSHOT_LEFT;
    default:
      return event;
  }
}

void G_AddWeaponFireEvent(GameEntity* ent, uint32_t event, int hitResult) {
  // Only -1 is a miss; 0 is a valid hit result and still selects the hit event.
  const bool hit = hitResult != -1;
  G_AddEvent(ent, G_PublicFireEvent(event, hit), hit ? static_cast<uint32_t>(hitResult) : 0u);
}

void G_AddShieldSplashEvent(GameEntity* ent, float amount, float scale) {
  const int parm = static_cast<int>(amount * scale);
  // Keeps the parameter within 0 to 255: 30.5 times 2 is sent as 61, 200 times 2 as 255, a
  // negative product as 0.
  G_AddEvent(ent, EV_EXPLOSIVE_SPLASH_ON_SHIELD, static_cast<uint32_t>(parm < 0 ? 0 : (parm < 255 ? parm : 255)));
}
