/*
 * Carries out a melee swing on the server, from the view direction to the damage and its
 * aftermath. G_MeleeAttack builds the fire parameters, notifies the script and runs G_MeleeHit
 * inside a rewind to the command's time. G_MeleeHit takes what G_MeleeTrace struck, spawns a hit
 * or miss event and applies the damage. Once the rewind is over, G_MeleeHitReaction stores the
 * outcome in the attacker's fire slot. That slot's meleeState and meleeTarget are the shared
 * state, and G_IsMeleeFinisherTarget reads the target back.
 */
#include "game/g_melee.h"

#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "game/g_bullet.h"
#include "game/g_configstring.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_lagcomp.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_trigger.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "script/scr_vm.h"

namespace {

// Right and up offsets as fractions of the swing's width and height, in trace order. The centre
// must stay first, because index 0 also strikes damage triggers, and the corners last, because
// kCornerTraces splits the list by index.
constexpr float kOffsets[MELEE_TRACES][2] = {{0.0f, 0.0f},  {0.5f, 0.0f}, {-0.5f, 0.0f},
                                             {0.0f, 0.5f},  {0.0f, -0.5f}, {1.0f, 1.0f},
                                             {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
constexpr int kCornerTraces = 5;  // traces from this one on are the corners
constexpr uint32_t kSurfSkipMelee = 0x10;
constexpr uint32_t kStatusShieldUp = 0x100;
constexpr uint32_t kMoveLunge = 0x10000;
constexpr uint32_t kMeleeDamageFlagsShield = 16;
constexpr uint32_t kParmAttackerIsClient = 0x8;
constexpr uint32_t kParmLunge = 0x10;
constexpr uint32_t kParmKnife = 0x1;
constexpr uint32_t kParmShield = 0x2;
constexpr uint32_t kParmKnifeOnWorld = 0x4;
constexpr float kQuadrantCos = 0.5f;  // cos 60°
constexpr int kWeaponNameSize = 1024;

bool IsCharacter(const GameEntity* ent) { return ent && (ent->client || ent->agent); }

// Null means that no entity was struck, not that nothing was: a hit on the world also comes back
// as null.
GameEntity* HitEntity(const TraceResult* tr) {
  if (tr->hitType != TRACE_HIT_ENTITY || tr->hitId >= ENTITYNUM_WORLD) return nullptr;
  return &G_GetEntities()[tr->hitId];
}

void AddSwingPositions(const float* start, const float* end, float fraction, float* out) {
  for (int i = 0; i < 3; i++) out[i] = start[i] + (end[i] - start[i]) * fraction;
}

}  // namespace

// The first trace to meet a character ends the search, even if an earlier one met a wall at a
// shorter distance. Failing that, the nearest other hit is kept. On false nothing usable was met
// and endOut has not been written.
bool G_MeleeTrace(GameEntity* ent, GameEntity* target, const WeaponFireParams* params, int damage, float range,
                  float width, float height, TraceResult* traceOut, float* endOut) {
  (void)target;  // the swing takes whatever its traces meet first
  std::memset(traceOut, 0, sizeof(*traceOut));
  traceOut->fraction = 1.0f;
  // A swing with neither width nor height is a single ray along the view.
  const int n = (width > 0.0f || height > 0.0f) ? MELEE_TRACES : 1;
  const float* muzzle = params->muzzle;
  for (int i = 0; i < n; i++) {
    float end[3];
    for (int k = 0; k < 3; k++) {
      end[k] = muzzle[k] + params->forward[k] * range;
      // With a width of 10, the second trace ends 5 units to the right and the sixth 10 units
      // right and one full height up.
      if (n > 1) end[k] += params->right[k] * (width * kOffsets[i][0]) + params->up[k] * (height * kOffsets[i][1]);
    }
    TraceResult tr;
    G_PointTrace(&tr, muzzle, end, ent->s.number, MELEE_TRACE_CONTENTS, g_rifleHitLocPriority);
    float hitPos[3];
    AddSwingPositions(muzzle, end, tr.fraction, hitPos);
    // Only the centre swing breaks damage triggers; the server keeps no dynamic entities.
    if (i == 0) G_BulletHitDamageTriggers(ent, muzzle, muzzle, hitPos, damage, MOD_MELEE);
    // A surface with the skip flag counts as no hit; the ray is not continued behind it, the next
    // one is tried.
    if (tr.fraction == 1.0f || (tr.surfaceFlags & kSurfSkipMelee)) continue;
    const GameEntity* hit = HitEntity(&tr);
    if (IsCharacter(hit)) {
      const PlayerState* ps = G_GetShooterState(hit);
      // The corner traces ignore a character whose shield status is set, so one of the first five
      // must meet it.
      if (i >= kCornerTraces && ps && (ps->statusFlags & kStatusShieldUp)) continue;
      *traceOut = tr;
      std::memcpy(endOut, hitPos, sizeof(hitPos));
      return true;
    }
    // A tie goes to the later trace, since equal fractions replace the stored hit.
    if (tr.fraction <= traceOut->fraction) {
      *traceOut = tr;
      std::memcpy(endOut, hitPos, sizeof(hitPos));
    }
  }
  return traceOut->fraction < 1.0f;
}

// Returns the entity the damage was applied to, or null. The event is spawned before the
// takeDamage test, so a wall or an entity that takes no damage still produces one, while a swing
// whose traces met nothing returns before it.
GameEntity* G_MeleeHit(GameEntity* ent, GameEntity* target, const WeaponFireParams* params, float range, float width,
                       float height, int* damageDoneOut) {
  const WeaponValue weapon = params->weapon;
  const bool alt = params->isAlternate != 0;
  int damage = BG_GetWeaponMeleeDamage(weapon, alt);
  if (damageDoneOut) *damageDoneOut = 0;
  TraceResult tr;
  float hitPos[3];
  if (!G_MeleeTrace(ent, target, params, damage, range, width, height, &tr, hitPos)) return nullptr;
  GameEntity* hitEnt = HitEntity(&tr);
  const bool shieldHit = tr.partIndex == HITLOC_SHIELD;
  // Read before the damage calls, so that the difference afterwards is the health really lost and
  // not the amount asked for.
  const int healthBefore = hitEnt ? hitEnt->health : 0;
  if (hitEnt && hitEnt->client) {
    char rumble[128];
    const char* name = BG_GetWeaponMeleeImpactRumble(weapon, alt, rumble, sizeof(rumble));
    const int index = name[0] ? G_RumbleIndex(name) : 0;
    if (index > 0) G_AddEvent(hitEnt, EV_PLAY_RUMBLE_ON_ENT, static_cast<uint32_t>(index));
  }
  // A script mover counts as struck when bit 0 of its animWord is set. Other non-characters get
  // the miss event at the attacker's origin, even though a trace met them.
  const bool struck = IsCharacter(hitEnt) || (hitEnt && hitEnt->s.eType == ET_SCRIPTMOVER && (hitEnt->s.animWord & 1));
  GameEntity* ev = G_SpawnEventEntityAt(struck ? hitPos : ent->currentOrigin, struck ? EV_MELEE_HIT : EV_MELEE_MISS);
  ev->s.otherEntityNum = static_cast<int16_t>(hitEnt ? hitEnt->s.number : ENTITYNUM_WORLD);
  ev->s.refEntityNum = static_cast<int16_t>(ent->s.number);
  ev->s.weapon = weapon;
  ev->s.weaponFlag = params->isAlternate;
  ev->s.esMember6 = 0;
  uint32_t parm = 0;
  if (ent->client) {
    parm |= kParmAttackerIsClient;
    if (ent->client->ps.moveFlags & kMoveLunge) parm |= kParmLunge;
  }
  if (IsCharacter(ent) && BG_GetWeaponKnifeModel(weapon, alt)) {
    parm |= kParmKnife;
    if (!hitEnt) {
      parm |= kParmKnifeOnWorld;
      // Carries bits 20 to 25 of the surface flags: flags of 0x700000 give 7.
      ev->s.esMember6 = static_cast<uint8_t>((tr.surfaceFlags >> 20) & 63);
    }
  }
  if (shieldHit) parm |= kParmShield;
  ev->s.esMember8 = static_cast<uint8_t>(parm);
  if (!hitEnt || !hitEnt->takeDamage) return nullptr;
  float dir[3] = {params->forward[0], params->forward[1], params->forward[2] + 0.25f};
  // The remainder varies the damage by at most 4 points. Damage triggers were struck earlier,
  // inside the trace, with the unvaried value.
  damage += G_RandomInt() % 5;
  // A shield on a character has its own damage path and returns before the blood event. A shield
  // part on anything else takes ordinary damage with the shield flag and no hit location.
  if (shieldHit && IsCharacter(hitEnt)) {
    G_DamageBehindShield(hitEnt, ent, ent, dir, hitPos, damage, kMeleeDamageFlagsShield, MOD_MELEE, weapon, alt, 0);
    if (damageDoneOut) *damageDoneOut = healthBefore - hitEnt->health;
    return hitEnt;
  }
  if (shieldHit) {
    G_DamageEntity(hitEnt, ent, ent, dir, hitPos, damage, kMeleeDamageFlagsShield, MOD_MELEE, weapon, alt, 0, 0,
                   scr_const.none, 0);
  } else {
    G_DamageEntity(hitEnt, ent, ent, dir, hitPos, damage, 0, MOD_MELEE, weapon, alt, tr.partIndex, tr.modelIndex,
                   tr.partName, 0);
  }
  const int done = healthBefore - hitEnt->health;
  if (damageDoneOut) *damageDoneOut = done;
  // The attacker may be gone after the damage call, hence the in-use test before an event is added
  // to it.
  if (IsCharacter(hitEnt) && done > 0 && ent->inUse) G_AddEvent(ent, EV_MELEE_BLOOD, 0);
  return hitEnt;
}

void G_MeleeHitReaction(const float* forward, GameEntity* ent, GameEntity* hitEnt, int damageDone) {
  WeaponFireSlot* slot = G_GetWeaponFireSlot(ent);
  const PlayerState* ps = G_GetShooterState(ent);
  if (!hitEnt || damageDone == 0 || !slot || !ps) return;
  // 2 means the target still lives, 3 that it died and has a sentient, 0 the rest. When no damage
  // was done the return above leaves the 1 that G_MeleeAttack stored.
  slot->meleeState = hitEnt->health > 0 ? 2 : (hitEnt->sentient ? 3 : 0);
  // Must be stored before the finisher test below, which compares the slot's target with this
  // entity.
  slot->meleeTarget = hitEnt->s.number;
  // A riot shield records its target but neither stops the body nor turns it.
  if (BG_IsRiotShieldWeapon(BG_GetPlayerActiveWeapon(ps), BG_PlayerInAltMode(ps))) return;
  const uint8_t type = hitEnt->s.eType;
  if (type != ET_PLAYER && type != ET_CORPSE && type != ET_AGENT && type != ET_AGENT_CORPSE) return;
  // The body stops; corpse records and the contact entity of the shared rules are not kept yet.
  for (float& d : hitEnt->s.pos.trDelta) d = 0.0f;
  if (G_IsMeleeFinisherTarget(MOD_MELEE, ent, hitEnt->s.number)) {
    const float yaw = BG_GetQuadrantYaw(hitEnt->currentAngles, forward, kQuadrantCos);
    // The yaw goes into both the current angles and the trajectory base, so that the two do not
    // disagree about the facing.
    hitEnt->currentAngles[1] = yaw;
    hitEnt->s.apos.trBase[1] = yaw;
  }
}

// True while the attacker's hand 0 is in the melee charge state and the fire slot names this
// entity as its target.
bool G_IsMeleeFinisherTarget(uint32_t meansOfDeath, const GameEntity* ent, int entityNum) {
  if (meansOfDeath != MOD_MELEE || !ent) return false;
  const WeaponFireSlot* slot = G_GetWeaponFireSlot(ent);
  const PlayerState* ps = G_GetShooterState(ent);
  return slot && ps && slot->meleeTarget == entityNum && ps->hands[0].weaponState == WEAPON_MELEE_CHARGE;
}

void G_MeleeAttack(GameEntity* ent, int32_t commandTime) {
  PlayerState* ps = G_GetShooterState(ent);
  WeaponFireSlot* slot = G_GetWeaponFireSlot(ent);
  if (!ps || !slot) return;
  if ((static_cast<uint32_t>(ps->eFlags) & EF_USES_MOUNT) && slot->activeUse != 0) return;
  slot->meleeState = 1;
  WeaponFireParams params;
  std::memset(&params, 0, sizeof(params));
  params.weapon = ent->s.weapon;
  params.weaponDef = BG_GetWeaponDef(BG_GetWeaponIndex(params.weapon));
  G_GetPlayerViewOrigin(ps, params.muzzle);
  BG_GetPlayerViewDirections(GAME_MODULE_GAME, ps, params.forward, params.right, params.up);
  if (Scr_IsSystemActive()) {
    // Both branches push exactly one value, which the argument count of the notify relies on.
    if (BG_GetWeaponIndex(params.weapon) == 0) {
      Scr_AddUndefined();
    } else {
      char name[kWeaponNameSize];
      BG_GetWeaponName(params.weapon, name, sizeof(name));
      Scr_AddString(name);
    }
    G_NotifyEntityByName(ent, "melee_fired", 1);
    // Script run by the notify can remove the attacker, and the rest of the swing needs it.
    if (!ent->inUse) return;
  }
  GameEntity* target = slot->meleeTarget <= ENTITYNUM_WORLD ? &G_GetEntities()[slot->meleeTarget] : nullptr;
  const float range = BG_GetWeaponMeleeRange(ps->perks, params.weapon, false);
  const float width = BG_GetWeaponMeleeWidth(params.weapon, false);
  const float height = BG_GetWeaponMeleeHeight(params.weapon, false);
  int damageDone = 0;
  GameEntity* hitEnt;
  {
    // The braces end the rewind before the reaction writes motion and angles to the target.
    LagCompScope rewind(commandTime, ent->s.number);
    hitEnt = G_MeleeHit(ent, target, &params, range, width, height, &damageDone);
  }
  if (!ent->inUse) return;
  G_MeleeHitReaction(params.forward, ent, hitEnt, damageDone);
}
