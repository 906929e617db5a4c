#pragma once
// The online loot service of the horde game types.

#include <cstdint>

// Not built yet: starts the loot session for the controller in a horde game type.
void Live_LootService_HordeStart(int controller);
// Not built yet: tells a member with a pending loot record the code '4', '5' or '6'.
void Live_LootService_HordeNotify(uint64_t playerId, char code);
