#include "game/g_hit_reaction.h"

// Not built yet: no reaction, result 0.
int G_PlayerHitReaction(GameEntity*, GameEntity*, uint32_t, WeaponValue, uint32_t, const float*) { return 0; }
