#include "game/g_antilag.h"

// Not built yet: without client history the world stays as it is.
void G_RewindClientPositions(const PlayerState*) {}
void G_RestoreClientPositions(const PlayerState*) {}
