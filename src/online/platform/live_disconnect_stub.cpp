#include "online/platform/live_disconnect.h"

#include "online/platform/live_main.h"

// Not built yet: nothing reports the loss, nothing watches, and the reset only cancels the
// bandwidth test.
void Live_HandleDisconnect(int, const char*) {}
void Live_WatchLobbyConnection(int) {}
void Live_ResetControllerOnline(int) { Live_CancelBandwidthTest(); }
