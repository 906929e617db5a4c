#pragma once
// Entities linked to tags of other entities.

#include "game/g_records.h"

// Not built yet: detaches the entity from its link parent (its world position kept).
void G_EntityUnlinkFromParent(GameEntity* ent);
