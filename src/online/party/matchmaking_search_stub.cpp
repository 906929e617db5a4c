#include "online/party/matchmaking_search.h"

// Not built yet: nothing probes over the network, no data centre is forced, and no probe answer
// is waited for.
void Matchmaking_StartQosProbes(int, int) {}
bool Matchmaking_GetForcedDataCenter(uint16_t*) { return false; }
void Matchmaking_StopLocalProbes() {}
