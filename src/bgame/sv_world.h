#pragma once
// Entities in the world's area tree.

struct GameEntity;

// Not built yet: links an entity into the world (or relinks it) and sets its linked flag.
void SV_LinkEntity(GameEntity* ent);
