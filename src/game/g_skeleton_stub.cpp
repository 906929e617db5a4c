#include "game/g_skeleton.h"

// Not built yet: no entity has a model instance whose skeleton could be stale.
void G_CalcEntitySkeleton(const GameEntity*, void*) {}
