#include "game/g_utils.h"

// Not built yet: no model is registered, so no index has a name.
uint32_t G_ModelNameForIndex(uint32_t) { return 0; }

// Not built yet: no model table, every name is index 0.
uint16_t G_ModelIndexForName(const char*) { return 0; }
