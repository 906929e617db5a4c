#include "online/platform/live_session.h"

// Not built yet: no matchmaking advertisement carries the game type and mode.
void Session_SetGameType(const char*, int) {}
