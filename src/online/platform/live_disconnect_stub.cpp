#include "online/platform/live_disconnect.h"

// Not built yet: nothing reports the loss.
void Live_HandleDisconnect(int, const char*) {}
