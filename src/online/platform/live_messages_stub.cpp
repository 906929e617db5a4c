#include "online/platform/live_messages.h"

// Not built yet: no acquisition or peer authentication runs, and there is no platform client.
bool ServerAcquire_DispatchMessage(int, const NetAdr&, NetMsg*) { return false; }
uint64_t SteamUser_GetSteamId() { return 0; }
int SteamUser_InitiateGameConnection(uint8_t*, int, uint64_t, uint32_t, uint16_t, bool) { return 0; }
