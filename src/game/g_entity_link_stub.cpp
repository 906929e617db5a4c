#include "game/g_entity_link.h"

// Not built yet: no client learns of the link.
void G_ClientFollowEntity(GameEntity*, GameEntity*, uint32_t, const float*, uint8_t) {}
void G_ClientUnfollowEntity(GameEntity*) {}
