#include "online/platform/live_party.h"

// Not built yet: the player is never in an online party.
bool Live_IsInOnlineParty() { return false; }
