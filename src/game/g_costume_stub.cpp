// Not built yet: nothing resolves a costume into models.
#include "game/g_costume.h"

void G_SetCostumeModels(GameEntity*, const uint32_t*, bool, int, int, int) {}
