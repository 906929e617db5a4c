#include "online/platform/live_loot.h"

// Not built yet: the loot service is never online, so nothing is started or sent.
void Live_LootService_HordeStart(int) {}
void Live_LootService_HordeNotify(uint64_t, char) {}
