#include "game/g_trigger.h"

#include "game/g_spawn.h"

// Not built yet: the trigger volumes, touch, hurt and damage; a trigger is a named entity with
// its handler row.
void SP_trigger_radius(GameEntity* ent) { ent->handlerId = ENTITY_HANDLER_TRIGGER; }
void SP_trigger_use_touch(GameEntity* ent) { ent->handlerId = 0; }
void SP_trigger_use(GameEntity* ent) { ent->handlerId = 0; }
void SP_trigger_multiple(GameEntity* ent) { ent->handlerId = ENTITY_HANDLER_TRIGGER; }
void SP_trigger_disk(GameEntity* ent) { ent->handlerId = ENTITY_HANDLER_TRIGGER; }
void SP_trigger_hurt(GameEntity* ent) { ent->handlerId = ENTITY_HANDLER_HURT_OFF; }
void SP_trigger_once(GameEntity* ent) { ent->handlerId = ENTITY_HANDLER_TRIGGER; }
void SP_trigger_damage(GameEntity* ent) { ent->handlerId = ENTITY_HANDLER_DAMAGE_TRIGGER; }
