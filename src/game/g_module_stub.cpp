#include "game/g_module.h"

// Not built yet: a level without entities or bots.
bool G_GetEntityVelocity(int, int, float*) { return false; }
WeaponValue G_GetUsedWeapon(const PlayerState*) { return 0; }
void G_AgentPlayerMoved(const float*, const float*, const PlayerState*, float, uint32_t) {}
void G_AgentGroundState(const PlayerState*, uint32_t) {}
