#include "online/party/matchmaking_search.h"

// Not built yet: nothing probes over the network, no data centre is forced, and no probe answer
// is waited for.
void Matchmaking_StartQosProbes(int, int) {}
bool Matchmaking_GetForcedDataCenter(uint16_t*) { return false; }
void Matchmaking_StopLocalProbes() {}

// Not built yet: the server search for acquisition holds no remote task and fails at its first
// poll.
void MatchMaking_DATA_CENTRE_FIND_SERVER_TO_ALLOCATE_Query(OnlineTask*, uint32_t, uint32_t, const uint16_t*, int, int) {}
