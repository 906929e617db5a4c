#pragma once
// Triggers: the map's volumes that notify scripts when something touches, uses or damages
// them, the queue of pending "trigger" notifies, and damage triggers hit by bullets and
// missiles.

#include <cstdint>

#include "game/g_records.h"

constexpr int32_t G_DAMAGE_TRIGGER_HEALTH = 32000;
constexpr uint32_t G_TRIGGER_CONTENTS = 0x405C0008;
constexpr uint32_t G_TRIGGER_ONCE_FIRED = 0x8000;  // game flag
constexpr uint32_t G_DAMAGE_TRIGGER_CONTENTS = 0x400000;
constexpr uint32_t G_MOD_NO_QUEUE = 0xFFFFFFFF;

void SP_trigger_radius(GameEntity* ent);
void SP_trigger_use_touch(GameEntity* ent);
void SP_trigger_use(GameEntity* ent);
void SP_trigger_multiple(GameEntity* ent);
void SP_trigger_disk(GameEntity* ent);
void SP_trigger_hurt(GameEntity* ent);
void SP_trigger_once(GameEntity* ent);
void SP_trigger_damage(GameEntity* ent);

bool G_InitTrigger(GameEntity* ent);
// A full queue (256) notifies at once: no notify is lost.
void G_QueueTrigger(GameEntity* trigger, GameEntity* activator);
bool G_DamageTriggerAccepts(const GameEntity* trigger, uint32_t meansOfDeath);
void G_DamageTriggerHit(GameEntity* trigger, GameEntity* attacker, int damage, uint32_t meansOfDeath);
void G_BulletHitDamageTriggers(GameEntity* attacker, const float* shotStart, const float* start, const float* end,
                               int damage, uint32_t meansOfDeath);
void G_MissileHitDamageTriggers(GameEntity* attacker, const float* start, const float* end, int damage,
                                uint32_t meansOfDeath);

// Handler rows 1 to 4.
void Touch_Multi(GameEntity* self, GameEntity* other, int touched);
void Use_TriggerHurt(GameEntity* self, GameEntity* other, GameEntity* activator);
void Touch_TriggerHurt(GameEntity* self, GameEntity* other, int touched);
void Use_TriggerDamage(GameEntity* self, GameEntity* other, GameEntity* activator);
void Pain_TriggerDamage(GameEntity* self, GameEntity* attacker, int damage, const float* point);
void Die_TriggerDamage(GameEntity* self, GameEntity* inflictor, GameEntity* attacker, int damage,
                       uint32_t meansOfDeath, WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc,
                       int timeOffset);
