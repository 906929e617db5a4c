/*
 * Sets up trigger entities when they spawn and carries out what happens when they are touched,
 * used or damaged. The SP_ functions give an entity its shape, contents and handlerId, the number
 * that later picks its callbacks, and link it into the world once its contents are final. Touches
 * and accepted hits lead to G_QueueTrigger, which stores the event on the level or, when the queue
 * is full, notifies script at once. A damage trigger uses its health as a counter: hits lower it
 * from G_DAMAGE_TRIGGER_HEALTH and firing puts it back.
 */
#include "game/g_trigger.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "game/g_configstring.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_spawn.h"
#include "game/g_utils.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

// Indices into the entity handler table, stored in handlerId; they have to agree with the order of
// that table.
constexpr uint8_t HANDLER_TRIGGER = 1;
constexpr uint8_t HANDLER_HURT_OFF = 2;
constexpr uint8_t HANDLER_HURT_ON = 3;
constexpr uint8_t HANDLER_DAMAGE = 4;
constexpr uint32_t SPAWN_KEY_ACCUMULATE = 9;
constexpr uint32_t SPAWN_KEY_HINT_TYPE = 229;
constexpr uint32_t SPAWN_KEY_HEIGHT = 488;
constexpr uint32_t SPAWN_KEY_HINT_STRING = 497;
constexpr uint32_t SPAWN_KEY_RADIUS = 849;
constexpr uint32_t SPAWN_KEY_THRESHOLD = 1205;
constexpr uint32_t SPAWN_KEY_ONCE = 1293;
constexpr uint32_t TRIGGER_FLAG_ONCE = 0x40;
// Damage triggers keep their once flag in a different bit from touch triggers, so G_ApplyOnceKey
// is told which one to set.
constexpr uint32_t DAMAGE_TRIGGER_FLAG_ONCE = 0x200;
constexpr uint32_t ENTITY_FLAG_TRIGGER = 0x1;
constexpr uint32_t ENTITY_FLAG_NO_MODEL = 0x20;
constexpr uint32_t USE_TRIGGER_CONTENTS = 0x200000;

bool G_SpawningFromMap() { return G_GetLevel()->spawnVar.valid != 0; }

// The map's key 1293 at 0 or below makes a trigger fire once.
void G_ApplyOnceKey(GameEntity* ent, uint32_t onceFlag) {
  const char* text;
  // The key must be present: a map without it leaves the trigger repeating. "0" and "-1" set the
  // flag and "0.5" does not; text that is no number reads as 0 and sets it too.
  if (G_SpawningFromMap() && G_GetSpawnValue(SPAWN_KEY_ONCE, "", &text) && std::atof(text) <= 0.0f) {
    ent->spawnFlags |= onceFlag;
  }
}

// Spawn flag 0x8 takes away the default bit and 0x1, 0x2 and 0x4 add one each. Flags 0 give
// 0x40000000, and flags 0x9 give just 0x40000.
void G_SetTouchTriggerContents(GameEntity* ent) {
  uint32_t contents = ent->spawnFlags & 0x8 ? 0 : 0x40000000u;
  if (ent->spawnFlags & 0x1) contents |= 0x40000;
  if (ent->spawnFlags & 0x2) contents |= 0x80000;
  if (ent->spawnFlags & 0x4) contents |= 0x100000;
  ent->contents = contents;
}

void G_LinkBrushModel(GameEntity* ent) {
  if (ent->shapeKind == SV_SHAPE_VOLUME || ent->shapeKind == SV_SHAPE_BRUSH_MODEL) {
    SV_SetBrushModel(ent);
  } else {
    SV_LinkEntity(ent);
  }
}

// False means the key is absent, and out then keeps the caller's value.
bool G_SpawnFloat(uint32_t key, float* out) {
  const char* text;
  if (!G_GetSpawnValue(key, "", &text)) return false;
  *out = static_cast<float>(std::atof(text));
  return true;
}

int G_SpawnInt(uint32_t key) {
  const char* text;
  G_GetSpawnValue(key, "0", &text);
  return std::atoi(text);
}

// Map triggers name their radius (and height) by key, script triggers by arguments 3 and 4.
bool G_GetRadiusAndHeight(GameEntity* ent, float* radius, float* height, bool needHeight) {
  if (!G_SpawningFromMap()) {
    if (Scr_GetNumParam() < 5) {
      Scr_Error();
      return false;
    }
    *radius = Scr_GetFloat(3);
    *height = Scr_GetFloat(4);
    return true;
  }
  const float* o = ent->currentOrigin;
  if (!G_SpawnFloat(SPAWN_KEY_RADIUS, radius)) {
    Com_Error(ERR_DROP, "\x1fradius not specified for trigger_radius at (%g %g %g)", o[0], o[1], o[2]);
  }
  if (needHeight && !G_SpawnFloat(SPAWN_KEY_HEIGHT, height)) {
    Com_Error(ERR_DROP, "\x1fheight not specified for trigger_radius at (%g %g %g)", o[0], o[1], o[2]);
  }
  return true;
}

// The damage so far is the distance below the starting health. With triggerAccumulate 100, a drop
// of 60 keeps waiting and a drop of 120 fires. At 0 nothing accumulates and each accepted hit
// fires.
bool G_DamageTriggerAccumulating(const GameEntity* trigger) {
  return trigger->triggerAccumulate != 0 && G_DAMAGE_TRIGGER_HEALTH - trigger->health < trigger->triggerAccumulate;
}

// Restores the counter for the next round. A once trigger is just marked here, not freed.
void G_DamageTriggerFired(GameEntity* trigger) {
  trigger->health = G_DAMAGE_TRIGGER_HEALTH;
  if (trigger->spawnFlags & DAMAGE_TRIGGER_FLAG_ONCE) trigger->flags |= G_TRIGGER_ONCE_FIRED;
}

}  // namespace

// The contents are written after the brush model is set up, so they are the ones that stand.
// Callers link the entity again afterwards, and touch triggers first replace these contents with
// their own.
bool G_InitTrigger(GameEntity* ent) {
  G_LinkBrushModel(ent);
  ent->s.eFlags |= ENTITY_FLAG_TRIGGER;
  ent->contents = G_TRIGGER_CONTENTS;
  ent->svFlags = 1;
  if (!ent->modelIndex) ent->s.eFlags |= ENTITY_FLAG_NO_MODEL;
  return true;
}

void SP_trigger_multiple(GameEntity* ent) {
  ent->handlerId = HANDLER_TRIGGER;
  G_ApplyOnceKey(ent, TRIGGER_FLAG_ONCE);
  G_InitTrigger(ent);
  G_SetTouchTriggerContents(ent);
  SV_LinkEntity(ent);
}

void SP_trigger_once(GameEntity* ent) {
  ent->spawnFlags |= TRIGGER_FLAG_ONCE;
  ent->handlerId = HANDLER_TRIGGER;
  G_InitTrigger(ent);
  G_SetTouchTriggerContents(ent);
  SV_LinkEntity(ent);
}

// Has no brush model, so it skips G_InitTrigger and sets the shape itself. The centre is raised by
// half the height so the cylinder stands on the origin: height 128 gives centre 64 and half size
// 64, which spans 0 to 128.
void SP_trigger_radius(GameEntity* ent) {
  float radius = 0.0f, height = 0.0f;
  if (!G_GetRadiusAndHeight(ent, &radius, &height, true)) return;
  ent->handlerId = HANDLER_TRIGGER;
  ent->box = {{0.0f, 0.0f, height * 0.5f}, {radius, radius, height * 0.5f}};
  ent->shapeKind = SV_SHAPE_CYLINDER;
  ent->svFlags = 1;
  G_ApplyOnceKey(ent, TRIGGER_FLAG_ONCE);
  G_SetTouchTriggerContents(ent);
  SV_LinkEntity(ent);
}

void SP_trigger_disk(GameEntity* ent) {
  float radius = 0.0f, height = 0.0f;
  if (!G_GetRadiusAndHeight(ent, &radius, &height, false)) return;
  ent->handlerId = HANDLER_TRIGGER;
  // The box reaches 64 units past the radius, so radius 200 gives 264, and 100000 units up and
  // down. The height read above plays no part.
  ent->box = {{0.0f, 0.0f, 0.0f}, {radius + 64.0f, radius + 64.0f, 100000.0f}};
  ent->shapeKind = SV_SHAPE_DISC;
  ent->svFlags = 1;
  G_ApplyOnceKey(ent, TRIGGER_FLAG_ONCE);
  G_SetTouchTriggerContents(ent);
  SV_LinkEntity(ent);
}

void SP_trigger_hurt(GameEntity* ent) {
  G_InitTrigger(ent);
  // A damage of 0 counts as not set and becomes 5.
  if (!ent->dmg) ent->dmg = 5;
  ent->contents = G_TRIGGER_CONTENTS;
  SV_LinkEntity(ent);
  // Spawn flag 0x1 makes the trigger start switched off; Use_TriggerHurt can turn it on.
  ent->handlerId = ent->spawnFlags & 0x1 ? HANDLER_HURT_OFF : HANDLER_HURT_ON;
}

void SP_trigger_damage(GameEntity* ent) {
  // Missing keys read as 0, which means no accumulation and no least damage. takeDamage is set so
  // that the damage code treats the trigger as a target and its pain and die callbacks can run.
  ent->triggerAccumulate = G_SpawnInt(SPAWN_KEY_ACCUMULATE);
  ent->triggerThreshold = G_SpawnInt(SPAWN_KEY_THRESHOLD);
  ent->health = G_DAMAGE_TRIGGER_HEALTH;
  ent->takeDamage = 1;
  ent->handlerId = HANDLER_DAMAGE;
  G_ApplyOnceKey(ent, DAMAGE_TRIGGER_FLAG_ONCE);
  G_InitTrigger(ent);
  SV_LinkEntity(ent);
}

// The type is the list position plus one, so "HINT_HEALTH" at index 2 gives 3. Order therefore
// matters in the list. Unknown text gives 1, the same as "HINT_NOICON".
static uint8_t G_HintTypeFromText(const char* text) {
  if (!I_stricmp(text, "HINT_INHERIT")) return 127;
  static const char* const kTypes[] = {"HINT_NOICON", "HINT_ACTIVATE", "HINT_HEALTH", "HINT_FRIENDLY"};
  for (int i = 0; i < 4; i++) {
    if (!I_stricmp(text, kTypes[i])) return static_cast<uint8_t>(i + 1);
  }
  return 1;
}

void SP_trigger_use(GameEntity* ent) {
  G_LinkBrushModel(ent);
  // Set after the brush model and followed by another link, for the same reason as in
  // G_InitTrigger.
  ent->contents = USE_TRIGGER_CONTENTS;
  SV_LinkEntity(ent);
  ent->use.allowedUser = ENTITYNUM_NONE;
  const float origin[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]};
  G_SetEntityOrigin(ent, origin);
  ent->s.eFlags |= ENTITY_FLAG_TRIGGER;
  ent->svFlags = 1;
  if (!ent->modelIndex) ent->s.eFlags |= ENTITY_FLAG_NO_MODEL;
  const char* text;
  ent->use.hintType = G_GetSpawnValue(SPAWN_KEY_HINT_TYPE, "", &text) ? G_HintTypeFromText(text) : 1;
  ent->use.hintString = G_GetSpawnValue(SPAWN_KEY_HINT_STRING, "", &text) ? static_cast<uint8_t>(G_HintStringIndex(text)) : 0;
  // Use triggers are the player-use code's: it notifies "trigger" itself.
  ent->handlerId = 0;
}

void SP_trigger_use_touch(GameEntity* ent) { SP_trigger_use(ent); }

// Does nothing while the script system is down. With a full queue the event is not lost: script is
// notified directly, ahead of the entries still waiting.
void G_QueueTrigger(GameEntity* trigger, GameEntity* activator) {
  if (!Scr_IsSystemActive()) return;
  GameLevel* level = G_GetLevel();
  if (level->pendingTriggerCount >= MAX_PENDING_TRIGGERS) {
    Scr_PushEntity(activator);
    G_NotifyEntityByName(trigger, "trigger", 1);
    return;
  }
  PendingTrigger& p = level->pendingTriggers[level->pendingTriggerCount++];
  p.triggerNum = trigger->s.number;
  p.activatorNum = activator->s.number;
  // The use counts are stored with the numbers so that an entity slot freed and filled again
  // before the entry is handled can be told from the one meant.
  p.triggerUseCount = trigger->useCount;
  p.activatorUseCount = activator->useCount;
}

// Flags up to 0x20 each refuse some means of death, while 0x100 admits just the two listed ranges.
// Refusals add up: 0x10 turns away grenade and projectile splash but still takes a direct
// MOD_GRENADE, which 0x4 or 0x8 would refuse.
bool G_DamageTriggerAccepts(const GameEntity* trigger, uint32_t mod) {
  const uint32_t f = trigger->spawnFlags;
  const bool grenadeOrProjectile =
      mod == MOD_GRENADE || mod == MOD_GRENADE_SPLASH || mod == MOD_PROJECTILE || mod == MOD_PROJECTILE_SPLASH;
  if ((f & 0x1) && mod == MOD_PISTOL_BULLET) return false;
  if ((f & 0x2) && mod == MOD_RIFLE_BULLET) return false;
  if ((f & 0x4) && grenadeOrProjectile) return false;
  if ((f & 0x8) && (mod == MOD_EXPLOSIVE_BULLET || grenadeOrProjectile || mod == MOD_EXPLOSIVE)) return false;
  if ((f & 0x10) && (mod == MOD_GRENADE_SPLASH || mod == MOD_PROJECTILE_SPLASH)) return false;
  if ((f & 0x20) && mod == MOD_MELEE) return false;
  if (f & 0x100) {
    const bool weapon = mod >= MOD_PISTOL_BULLET && mod <= MOD_MELEE_ALIEN;
    const bool other = mod >= MOD_EXPLOSIVE && mod <= MOD_ENERGY;
    if (!weapon && !other) return false;
  }
  return true;
}

// The threshold is tested per hit, not on the sum: at 50, a hit of 49 returns before it is
// counted. A hit with G_MOD_NO_QUEUE still resets the counter and marks a once trigger, but queues
// no event.
void G_DamageTriggerHit(GameEntity* trigger, GameEntity* attacker, int damage, uint32_t mod) {
  if (trigger->triggerThreshold >= 1 && damage < trigger->triggerThreshold) return;
  if (!G_DamageTriggerAccepts(trigger, mod)) return;
  trigger->health -= damage;
  if (G_DamageTriggerAccumulating(trigger)) return;
  if (mod != G_MOD_NO_QUEUE) G_QueueTrigger(trigger, attacker);
  G_DamageTriggerFired(trigger);
}

void Touch_Multi(GameEntity* self, GameEntity* other, int) {
  G_QueueTrigger(self, other);
  if (self->spawnFlags & TRIGGER_FLAG_ONCE) self->flags |= G_TRIGGER_ONCE_FIRED;
}

void Use_TriggerHurt(GameEntity* self, GameEntity*, GameEntity*) {
  self->handlerId = self->handlerId == HANDLER_HURT_ON ? HANDLER_HURT_OFF : HANDLER_HURT_ON;
}

void Touch_TriggerHurt(GameEntity* self, GameEntity* other, int) {
  const GameLevel* level = G_GetLevel();
  // nextHurtTime belongs to the trigger, not to the entity touching it, so one wait covers all who
  // touch it.
  if (!other->takeDamage || self->nextHurtTime > level->time) return;
  G_QueueTrigger(self, other);
  const int before = other->health;
  G_DamageEntity(other, self, self, nullptr, nullptr, self->dmg, 0, MOD_TRIGGER_HURT, 0, false, 0, 0, 0, 0);
  // The wait starts only if health really changed, so a touch that does no harm does not delay the
  // next. It lasts 1000 ms with spawn flag 0x10, else 50 ms.
  if (other->health != before) self->nextHurtTime = level->time + (self->spawnFlags & 0x10 ? 1000 : 50);
  // With 0x20 the first touch that gets this far switches the trigger off until it is used again.
  if (self->spawnFlags & 0x20) self->handlerId = HANDLER_HURT_OFF;
}

void Use_TriggerDamage(GameEntity* self, GameEntity*, GameEntity*) {
  // One more than the accumulation limit, so a single use is enough: with 100 it counts as 101 and
  // fires. A threshold above that, such as 150, makes the use do nothing. No event is queued here.
  const int damage = self->triggerAccumulate + 1;
  if (self->triggerThreshold >= 1 && damage < self->triggerThreshold) return;
  self->health -= damage;
  if (G_DamageTriggerAccumulating(self)) return;
  G_DamageTriggerFired(self);
}

static void G_DamageTriggerHandlerHit(GameEntity* self, GameEntity* attacker, int damage, uint32_t mod) {
  G_DamageTriggerHit(self, attacker, damage, mod);
  // Without accumulation the health is restored even after a refused hit; otherwise damage already
  // taken off by the damage code would wear the trigger down.
  if (self->triggerAccumulate == 0) self->health = G_DAMAGE_TRIGGER_HEALTH;
}

// The damage code has already subtracted the damage once; the hit subtracts it again.
void Pain_TriggerDamage(GameEntity* self, GameEntity* attacker, int damage, const float*) {
  // The pain callback is not given the means of death, so it is taken from the last damage dealt.
  G_DamageTriggerHandlerHit(self, attacker, damage, G_GetLastDamageMeansOfDeath());
}

void Die_TriggerDamage(GameEntity* self, GameEntity*, GameEntity* attacker, int damage, uint32_t mod, WeaponValue,
                       bool, const float*, uint32_t, int) {
  G_DamageTriggerHandlerHit(self, attacker, damage, mod);
}

// Searches the box around the segment: from (0, 0, 0) to (100, 0, 0) the centre is 50 and the half
// size 50 on x. The direction is made unit length, and stays zero for a segment without length.
static void G_HitDamageTriggersOnSegment(GameEntity* attacker, const float* shotStart, const float* start,
                                         const float* end, int damage, uint32_t mod, bool missile) {
  Bounds box;
  float dir[3];
  for (int i = 0; i < 3; i++) {
    box.centre[i] = (start[i] + end[i]) * 0.5f;
    box.half[i] = std::fabs(end[i] - start[i]) * 0.5f;
    dir[i] = end[i] - start[i];
  }
  const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (length > 0.0f) {
    for (float& d : dir) d /= length;
  }
  static uint16_t list[MAX_GENTITIES];
  const int count = CM_AreaEntities(&box, list, MAX_GENTITIES, G_DAMAGE_TRIGGER_CONTENTS);
  const uint32_t damageClass = SL_FindString("trigger_damage");
  for (int i = 0; i < count; i++) {
    GameEntity* trigger = G_GetEntityByNumber(list[i]);
    // damageClass is 0 when no script string holds the name; no trigger can match then.
    if (!trigger->inUse || !damageClass || trigger->codeClassname != damageClass) continue;
    // Missiles count just for triggers that carry flag 0x80; bullets do not need it.
    if (missile && !(trigger->flags & 0x80)) continue;
    bool overlap = true;
    for (int a = 0; a < 3 && overlap; a++) {
      // Compares boxes, not the line itself, and boxes that merely touch count as overlapping.
      overlap = std::fabs(trigger->absBounds.centre[a] - box.centre[a]) <= trigger->absBounds.half[a] + box.half[a];
    }
    if (!overlap) continue;
    // A start that differs from shotStart marks a later piece of the same shot. If it begins
    // inside the trigger, the piece before has already reached it, and counting again would double
    // the damage.
    if (!missile && std::memcmp(start, shotStart, sizeof(float) * 3) != 0 && SV_PointTouchEntity(start, trigger)) {
      continue;
    }
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // The script sees (damage, attacker, direction, point, means of death).
    Scr_AddConstString(*g_modNames[mod < MOD_NUM ? mod : static_cast<uint32_t>(MOD_UNKNOWN)]);
    // Arguments are pushed last one first. The point is sent as zero, since no exact point of
    // impact is worked out here.
    Scr_AddVector(zero);
    Scr_AddVector(dir);
    Scr_PushEntity(attacker);
    Scr_AddInt(damage);
    G_NotifyEntityByName(trigger, "damage", 5);
    // The notification can run script that frees the trigger, so it is checked again before its
    // fields are used.
    if (!trigger->inUse) continue;
    G_DamageTriggerHit(trigger, attacker, damage, mod);
    if (trigger->triggerAccumulate == 0) trigger->health = G_DAMAGE_TRIGGER_HEALTH;
  }
}

void G_BulletHitDamageTriggers(GameEntity* attacker, const float* shotStart, const float* start, const float* end,
                               int damage, uint32_t mod) {
  G_HitDamageTriggersOnSegment(attacker, shotStart, start, end, damage, mod, false);
}

// Passes its start as the shot's start too; the test for later pieces of a shot applies to bullets
// alone.
void G_MissileHitDamageTriggers(GameEntity* attacker, const float* start, const float* end, int damage,
                                uint32_t mod) {
  G_HitDamageTriggersOnSegment(attacker, start, start, end, damage, mod, true);
}
