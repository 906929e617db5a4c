#include "online/platform/live_messages.h"

// Not built yet: no acquisition runs.
bool ServerAcquire_DispatchMessage(int, const NetAdr&, NetMsg*) { return false; }
