#include "game/g_destructible.h"

// Not built yet: the level carries no destructibles, so a local client has none to set up.
void G_InitClientDestructibles(int) {}
