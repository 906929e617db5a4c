#pragma once
// The spawn functions of the triggers.

#include "game/g_records.h"

// Not built yet: each takes its handler row and nothing else.
void SP_trigger_radius(GameEntity* ent);
void SP_trigger_use_touch(GameEntity* ent);
void SP_trigger_use(GameEntity* ent);
void SP_trigger_multiple(GameEntity* ent);
void SP_trigger_disk(GameEntity* ent);
void SP_trigger_hurt(GameEntity* ent);
void SP_trigger_once(GameEntity* ent);
void SP_trigger_damage(GameEntity* ent);
