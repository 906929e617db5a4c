#include "online/platform/live_session.h"

// Not built yet: there is no game session to describe or reset.
void Session_SetGameType(const char*, int) {}
uint64_t Session_GetGameSessionId() { return 0; }
void Session_Reset() {}
