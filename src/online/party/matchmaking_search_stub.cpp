#include "online/party/matchmaking_search.h"

// Not built yet: no data centre is forced.
bool Matchmaking_GetForcedDataCenter(uint16_t*) { return false; }
